/*
 * Keeps the device's identity and login token. load reads or creates the device id in the
 * preferences and reads the token from the secure store. ensureLogin posts the id to the
 * device-login endpoint and stores the returned token, and logout drops it. ensureLogin calls load
 * first when no id is known.
 */
#include "services/entitlement.h"
#include "services/logging.h"
#include "platform/bounded_json.h"

#include "platform/app_info.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {
const QString kDeviceKey = QStringLiteral("qv_device_uuid");
const QString kTokenKey = QStringLiteral("qv_jwt");
} // namespace

QString Entitlement::configuredBaseUrl()
{
    const QString fromEnv = qEnvironmentVariable("QUORVEL_BASE_URL");
    // An empty variable counts as unset, so the build default applies.
    return fromEnv.isEmpty() ? QStringLiteral(QUORVEL_DEFAULT_BASE_URL) : fromEnv;
}

Entitlement::Entitlement(Deps deps) : m_deps(std::move(deps)), m_baseUrl(m_deps.baseUrl)
{
    // Only one trailing slash is removed, so appended paths that start with "/" do not double it.
    if (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QByteArray Entitlement::bearer() const
{
    return QByteArrayLiteral("Bearer ") + m_token.value_or(QString()).toUtf8();
}

QCoro::Task<void> Entitlement::load()
{
    const auto stored = m_deps.prefs.getString(kDeviceKey);
    // An empty stored id is treated as missing and replaced.
    if (stored && !stored->isEmpty()) {
        m_deviceId = *stored;
    } else {
        const QString created = m_deps.appInfo->uuidV4();
        m_deps.prefs.setString(kDeviceKey, created);
        // The service learns this identity right after; if it were not on
        // disk, the next start would make another one.
        if (!co_await m_deps.prefs.whenWritten(deviceIdWriteWait))
            throw PrefWriteError("裝置識別碼未能寫入偏好設定數據庫");
        m_deviceId = created;
    }
    m_token = co_await m_deps.secureStore->read(kTokenKey);
    Q_EMIT changed();
}

QCoro::Task<bool> Entitlement::ensureLogin()
{
    // Taken before the first wait. After each wait, an expired reference means the account is gone
    // and no member is touched.
    const std::weak_ptr<int> alive = m_alive;
    try {
        if (!m_deviceId)
            co_await load();

        HttpRequest req;
        req.method = "POST";
        req.url = QUrl(m_baseUrl + QStringLiteral("/api/v1/auth/device-login"));
        req.headers = {{"Content-Type", "application/json"}};
        const nlohmann::json body = {{"userId", m_deviceId->toStdString()}};
        req.body = QByteArray::fromStdString(body.dump());
        req.timeout = loginTimeout;

        const HttpResponse res = co_await m_deps.http->send(std::move(req));
        if (alive.expired())
            co_return false;
        if (res.status != 200) {
            // Logs the HTTP status, or the transport error when the status is 0.
            qCInfo(lcAccount) << "device login failed:" << (res.status ? QString::number(res.status) : res.error);
            co_return false;
        }
        const auto json = readBoundedJson<nlohmann::json>(res.body).value_or(nlohmann::json(nullptr));
        if (!json.is_object() || !json.contains("token") || !json["token"].is_string()) {
            qCInfo(lcAccount) << "device login answer without a token";
            co_return false;
        }
        const QString token = QString::fromStdString(json["token"].get<std::string>());
        // The token reaches the secure store before memory. If the write throws, the catch returns
        // false and the current token stays.
        co_await m_deps.secureStore->write(kTokenKey, token);
        if (alive.expired())
            co_return false;
        m_token = token;
        Q_EMIT changed();
        co_return true;
    } catch (const std::exception &e) {
        // Storage trouble during login is not worth stopping the program for.
        qCWarning(lcAccount) << "device login error:" << e.what();
        co_return false;
    }
}

QCoro::Task<void> Entitlement::logout()
{
    // Cleared in memory first, so loggedIn reads false while the store removal is still pending.
    m_token.reset();
    co_await m_deps.secureStore->remove(kTokenKey);
    Q_EMIT changed();
}

} // namespace quorvel
