/*
 * Tests Entitlement against a FakePlatform and a MemoryPreferenceStore shared by every instance a
 * test builds, so a later instance sees what an earlier one stored. Coroutines such as load,
 * ensureLogin and logout are driven to completion with fakes::run. The device id lives in
 * preferences under qv_device_uuid, and the token in the secure store under qv_jwt. The tests
 * check that the id is made once and written before use, that login sends one JSON POST, and that
 * any failed login leaves the earlier token in place.
 */
#include "fakes/fakes.h"
#include "services/entitlement.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

HttpResponse answer(int status, QByteArray body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

class EntitlementTest : public ::testing::Test {
protected:
    // Each call wires the same prefs and fake services, differing only in the base URL.
    Entitlement::Deps deps(const QString &baseUrl)
    {
        return {.prefs = prefs, .secureStore = platform.secure, .http = platform.http, .appInfo = platform.appInfo, .baseUrl = baseUrl};
    }

    fakes::FakePlatform platform;
    fakes::MemoryPreferenceStore prefs;
};

} // namespace

TEST_F(EntitlementTest, BaseUrlDropsOneTrailingSlash)
{
    EXPECT_EQ(Entitlement(deps("https://api.example.org/")).baseUrl(), "https://api.example.org");
    // Only one slash is removed: a URL ending in two slashes keeps one.
    EXPECT_EQ(Entitlement(deps("https://api.example.org//")).baseUrl(), "https://api.example.org/");
    EXPECT_EQ(Entitlement(deps("https://api.example.org")).baseUrl(), "https://api.example.org");
}

TEST_F(EntitlementTest, DeviceIdIsCreatedOnceAndReused)
{
    Entitlement first(deps("https://x"));
    QSignalSpy changed(&first, &Entitlement::changed);
    fakes::run(first.load());
    ASSERT_TRUE(first.deviceId());
    EXPECT_EQ(first.deviceId()->size(), 36);
    EXPECT_EQ(prefs.getString("qv_device_uuid"), first.deviceId());
    EXPECT_EQ(changed.count(), 1);

    Entitlement second(deps("https://x"));
    fakes::run(second.load());
    EXPECT_EQ(second.deviceId(), first.deviceId());
    // The second instance reads the stored id, so the UUID source was used once for both.
    EXPECT_EQ(platform.appInfo->uuidCount, 1);

    prefs.setString("qv_device_uuid", "");
    Entitlement third(deps("https://x"));
    fakes::run(third.load());
    EXPECT_NE(third.deviceId(), first.deviceId());
    EXPECT_EQ(third.deviceId()->size(), 36);
}

TEST_F(EntitlementTest, LoginStoresTheNewToken)
{
    platform.http->enqueue(answer(200, R"({"token":"tok-1"})"));
    Entitlement ent(deps("https://api.example.org/"));
    EXPECT_TRUE(fakes::run(ent.ensureLogin()));  // loads first when needed
    EXPECT_EQ(ent.token(), QStringLiteral("tok-1"));
    EXPECT_EQ(platform.secure->values.value("qv_jwt"), "tok-1");
    EXPECT_EQ(ent.bearer(), "Bearer tok-1");

    ASSERT_EQ(platform.http->requests.size(), 1);
    const HttpRequest &req = platform.http->requests[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.url.toString(), "https://api.example.org/api/v1/auth/device-login");
    EXPECT_EQ(req.timeout, 15000ms);
    ASSERT_EQ(req.headers.size(), 1);  // no Authorization header
    EXPECT_EQ(req.headers[0].first, "Content-Type");
    EXPECT_EQ(req.headers[0].second, "application/json");
    // The body is a JSON object whose userId is the device id, which ensureLogin loaded first.
    EXPECT_EQ(req.body, QByteArray(R"({"userId":")") + ent.deviceId()->toUtf8() + "\"}");
}

TEST_F(EntitlementTest, FailedLoginsKeepTheEarlierToken)
{
    // Covers error statuses with or without a token, a missing or non-string token, a body that is
    // not JSON or not an object, and an empty response.
    struct Case {
        const char *what;
        HttpResponse response;
    } cases[] = {
        {"500", answer(500, R"({"token":"x"})")},
        {"401", answer(401, "")},
        {"no token", answer(200, R"({"jwt":"x"})")},
        {"token not text", answer(200, R"({"token":7})")},
        {"not JSON", answer(200, "<html>")},
        {"array", answer(200, R"(["token"])")},
        {"no answer", HttpResponse{}},
    };
    for (auto &c : cases) {
        // The old token is put back for each case, so every case starts from the same stored
        // token.
        platform.secure->values.insert("qv_jwt", "old");
        platform.http->enqueue(c.response);
        Entitlement ent(deps("https://x"));
        fakes::run(ent.load());
        EXPECT_FALSE(fakes::run(ent.ensureLogin())) << c.what;
        EXPECT_EQ(ent.token(), QStringLiteral("old")) << c.what;
        EXPECT_EQ(platform.secure->values.value("qv_jwt"), "old") << c.what;
    }
}

TEST_F(EntitlementTest, LoginTimesOut)
{
    platform.http->enqueueHang();
    Entitlement ent(deps("https://x"));
    // Lowered from the request's 15 s so the hanging request fails within the test.
    ent.loginTimeout = 50ms;
    EXPECT_FALSE(fakes::run(ent.ensureLogin()));
    EXPECT_FALSE(ent.token().has_value());
}

TEST_F(EntitlementTest, KeyringFailureDuringLoginIsNotFatal)
{
    platform.http->enqueue(answer(200, R"({"token":"t"})"));
    Entitlement ent(deps("https://x"));
    fakes::run(ent.load());
    // When the new token cannot be stored, the login fails and the token is not kept in memory
    // either.
    platform.secure->failWrites = true;
    EXPECT_FALSE(fakes::run(ent.ensureLogin()));
    EXPECT_FALSE(ent.token().has_value());
}

TEST_F(EntitlementTest, LoadPassesKeyringErrorsOn)
{
    platform.secure->failReads = true;
    Entitlement ent(deps("https://x"));
    EXPECT_THROW(fakes::run(ent.load()), SecureStoreError);
}

TEST_F(EntitlementTest, TheFirstDeviceIdIsOnDiskBeforeLoadFinishes)
{
    // A store that takes writes but cannot persist them: the new identity
    // must not be used, or every start would make another one.
    prefs.failWrites = true;
    Entitlement failing(deps("https://x"));
    EXPECT_THROW(fakes::run(failing.load()), PrefWriteError);
    EXPECT_FALSE(failing.deviceId().has_value());
    // load waits once for the new id to be written. With writes failing, it throws and keeps no
    // id, so the next start does not use an identity that was never saved.
    EXPECT_EQ(prefs.whenWrittenCalls, 1);

    prefs.failWrites = false;
    prefs.clear();
    Entitlement ent(deps("https://x"));
    fakes::run(ent.load());
    EXPECT_EQ(prefs.whenWrittenCalls, 2);
    EXPECT_EQ(prefs.getString("qv_device_uuid"), ent.deviceId());

    // A stored identity is only read: nothing to wait for.
    Entitlement again(deps("https://x"));
    fakes::run(again.load());
    EXPECT_EQ(prefs.whenWrittenCalls, 2);
}

TEST_F(EntitlementTest, LogoutForgetsTheTokenOnly)
{
    platform.secure->values.insert("qv_jwt", "t");
    Entitlement ent(deps("https://x"));
    fakes::run(ent.load());
    const auto device = ent.deviceId();
    QSignalSpy changed(&ent, &Entitlement::changed);
    fakes::run(ent.logout());
    EXPECT_FALSE(ent.token().has_value());
    EXPECT_FALSE(platform.secure->values.contains("qv_jwt"));
    EXPECT_EQ(ent.deviceId(), device);
    EXPECT_EQ(changed.count(), 1);
    // With no token, bearer() gives the prefix alone.
    EXPECT_EQ(ent.bearer(), "Bearer ");
}
