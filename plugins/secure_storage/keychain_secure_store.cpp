// Secure credential storage on the desktop keyring (Secret Service on Linux,
// Credential Manager on Windows: QtKeychain's default build writes generic
// credentials there). When no keyring answers, secrets are kept in
// memory for this run only: never in a plain file.

#include "platform/platform_registry.h"
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <QHash>
#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#endif
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeyring, "quorvel.keyring", QtInfoMsg)

namespace {

constexpr auto kService = "quorvel";

// The entry's name in the keyring. On Windows QtKeychain names a Credential
// Manager entry by the key alone (the service is not part of it), so the
// program's name goes in front to keep its entries apart from other programs'.
QString entryName(const QString &key)
{
#ifdef Q_OS_WIN
    return QString::fromLatin1(kService) + QLatin1Char('/') + key;
#else
    return key;
#endif
}

class KeychainSecureStore final : public quorvel::SecureStore {
public:
    KeychainSecureStore()
    {
#if defined(Q_OS_LINUX)
        // The keyring is a service on the session bus. Without one, asking it
        // only makes the keyring library try to start a bus of its own (a
        // fork and exec of dbus-launch, hundreds of milliseconds on the
        // account's path at start-up) before it fails as it would anyway.
        if (!QDBusConnection::sessionBus().isConnected())
            fallBack(QKeychain::NoBackendAvailable, QStringLiteral("no D-Bus session bus"));
#endif
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!m_memoryOnly) {
            auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
            job->setKey(entryName(key));
            job->start();
            co_await qCoro(job, &QKeychain::Job::finished);
            const auto error = job->error();
            const QString value = job->textData();
            if (error == QKeychain::NoError)
                co_return value;
            if (error == QKeychain::EntryNotFound)
                co_return std::nullopt;
            fallBack(error, job->errorString());
        }
        const auto it = m_memory.constFind(key);
        co_return it == m_memory.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        if (!m_memoryOnly) {
            auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
            job->setKey(entryName(key));
            job->setTextData(value);
            job->start();
            co_await qCoro(job, &QKeychain::Job::finished);
            if (job->error() == QKeychain::NoError)
                co_return;
            fallBack(job->error(), job->errorString());
        }
        m_memory.insert(key, value);
    }

    QCoro::Task<void> remove(QString key) override
    {
        m_memory.remove(key);
        if (m_memoryOnly)
            co_return;
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
        job->setKey(entryName(key));
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const auto error = job->error();
        if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
            co_return;
        if (error == QKeychain::CouldNotDeleteEntry)
            throw quorvel::SecureStoreError("the keyring refused to delete the entry");
        fallBack(error, job->errorString());
    }

private:
    void fallBack(QKeychain::Error error, const QString &reason)
    {
        // The reason never contains the secret itself.
        qCInfo(lcKeyring) << "keyring unavailable (" << int(error) << reason << "); keeping secrets in memory";
        m_memoryOnly = true;
    }

    bool m_memoryOnly = false;
    QHash<QString, QString> m_memory;
};

} // namespace

extern "C" Q_DECL_EXPORT void quorvel_register_secure_storage(quorvel::PlatformRegistrar *registrar)
{
    registrar->secureStore = std::make_shared<KeychainSecureStore>();
}
