#pragma once
// Secrets (the login token) kept by the platform's credential store.

#include <QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

namespace quorvel {

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // nullopt when nothing is stored under the key. Throws SecureStoreError on failure.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace quorvel
