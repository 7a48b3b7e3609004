#pragma once
// Entitlement: the server base URL and the device's login token. The device is
// identified by a random UUID created on first run; a device login at every
// start exchanges it for a bearer token kept in the secure credential store.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class PreferenceStore;
class SecureStore;
class HttpClient;
class AppInfo;

class Entitlement : public QObject {
    Q_OBJECT
    // The token itself is never handed to the views.
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
    Q_PROPERTY(QString deviceId READ deviceIdText NOTIFY changed)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
public:
    // The configured server base URL: QUORVEL_BASE_URL from the environment, or
    // the build's default.
    static QString configuredBaseUrl();

    // What the account uses; all of it outlives the account.
    struct Deps {
        PreferenceStore &prefs;
        std::shared_ptr<SecureStore> secureStore;
        std::shared_ptr<HttpClient> http;
        std::shared_ptr<AppInfo> appInfo;
        QString baseUrl = Entitlement::configuredBaseUrl();
    };

    explicit Entitlement(Deps deps);

    QCoro::Task<void> load();
    // Safe to leave running in the background: an account that goes away
    // meanwhile is not touched when the answer comes. Emits changed() when
    // it logs in.
    QCoro::Task<bool> ensureLogin();
    QCoro::Task<void> logout();

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    const std::optional<QString> &token() const { return m_token; }
    QString deviceIdText() const { return m_deviceId.value_or(QString()); }
    bool loggedIn() const { return m_token.has_value(); }
    // "Bearer <token>", with an empty token when there is none.
    QByteArray bearer() const;

    std::chrono::milliseconds loginTimeout{15000};
    // How long the first start waits for the new device id to be on disk.
    std::chrono::milliseconds deviceIdWriteWait{5000};

Q_SIGNALS:
    void changed();

private:
    Deps m_deps;
    QString m_baseUrl;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_token;
    // Waiting coroutines hold a weak reference: it expires with the account.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace quorvel
