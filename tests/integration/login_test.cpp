// Device login of the account object against the reference service, through
// the program's own Qt HTTP client: the success and each failure path.

#include "fakes/fakes.h"
#include "platform/qt_http_client.h"
#include "server.h"
#include "local_service.h"
#include "services/entitlement.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

namespace quorvel {
namespace {

namespace ds = devserver;

class LoginAgainstServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server keeps its data in this temporary folder, so an invalid folder would leave it
        // nowhere to write.
        ASSERT_TRUE(dataDir_.isValid());
        ds::ServerOptions o = ds::localOptions(dataDir_.path());
        server_ = std::make_unique<ds::DevServer>(o);
        // localOptions asks for port 0, so the system picks a free port and start() returns it;
        // every address in these tests is built from port_.
        port_ = server_->start();
        // The account takes its client from Platform::instance(), so this puts the program's real
        // Qt client between the account and the server.
        Platform::instance().http = std::make_shared<QtHttpClient>();
    }

    void TearDown() override
    {
        // Close the client's kept-alive connections first: the server's
        // workers would otherwise wait them out before stopping.
        Platform::instance().http.reset();
        server_.reset();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

    // Whether the service accepts the token on an authenticated request.
    bool serverAccepts(const QString &token)
    {
        // A separate client from the server's HTTP library judges acceptance without the program's
        // own client; a failed connection leaves res empty and gives false.
        httplib::Client cli("127.0.0.1", port_);
        auto res = cli.Get("/api/v1/live/rooms", {{"Authorization", "Bearer " + token.toStdString()}});
        return res && res->status == 200;
    }

    // The checks read this fake platform's secure store and rely on it being the store handed to
    // the account through Platform::instance().
    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    QTemporaryDir dataDir_;
    std::unique_ptr<ds::DevServer> server_;
    int port_ = 0;
};

TEST_F(LoginAgainstServer, EnsureLoginObtainsATokenTheServerAccepts)
{
    // The configured URL ends in "/": the login address must not double it.
    Entitlement account({.prefs = prefs_,
                         .secureStore = Platform::instance().secureStore,
                         .http = Platform::instance().http,
                         .appInfo = Platform::instance().appInfo,
                         .baseUrl = baseUrl()});
    EXPECT_TRUE(QCoro::waitFor(account.ensureLogin()));

    ASSERT_TRUE(account.token());
    ASSERT_TRUE(account.deviceId());
    // The token must also be saved under "qv_jwt" in the secure store, not only held in memory.
    EXPECT_EQ(platform_.secure->values.value(QStringLiteral("qv_jwt")), *account.token());
    // The server's own signer checks the token against the current time, and the token's user must
    // be the account's device id.
    const auto claims = server_->signer().verifyApi(account.token()->toStdString(), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->userId, account.deviceId()->toStdString());
    EXPECT_TRUE(serverAccepts(*account.token()));
    // Exactly one user was registered, keyed by the device id.
    const auto users = server_->store().users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.front().userId, account.deviceId()->toStdString());
}

TEST_F(LoginAgainstServer, EveryFailedLoginKeepsTheEarlierToken)
{
    // Each case starts from a rule that matches only the device-login POST, then changes one field
    // such as status, body or a member.
    auto rule = [](auto change) {
        ds::FaultRule f;
        f.method = "POST";
        f.path = "/api/v1/auth/device-login";
        change(f);
        return f;
    };
    // "token not text" replaces the token with the JSON number 12345, and "a JSON array" sends an
    // array where an object is read.
    const struct {
        const char *what;
        ds::FaultRule fault;
    } cases[] = {
        {"500", rule([](ds::FaultRule &f) { f.status = 500; })},
        {"401", rule([](ds::FaultRule &f) { f.status = 401; })},
        {"not JSON", rule([](ds::FaultRule &f) { f.body = "<html>busy</html>"; })},
        {"no token", rule([](ds::FaultRule &f) { f.dropMember = "token"; })},
        {"token not text", rule([](ds::FaultRule &f) { f.setMember = "token", f.setValue = "12345"; })},
        {"a JSON array", rule([](ds::FaultRule &f) { f.body = "[\"token\"]"; })},
        {"connection cut", rule([](ds::FaultRule &f) { f.cut = true; })},
        {"too slow", rule([](ds::FaultRule &f) { f.delayMs = 1500; })},
    };

    Entitlement account({.prefs = prefs_,
                         .secureStore = Platform::instance().secureStore,
                         .http = Platform::instance().http,
                         .appInfo = Platform::instance().appInfo,
                         .baseUrl = baseUrl()});
    // Short enough that the 1500 ms delay of "too slow" fails by timeout, yet the first, unfaulted
    // login just below must still finish within it.
    account.loginTimeout = std::chrono::milliseconds(500);
    ASSERT_TRUE(QCoro::waitFor(account.ensureLogin()));
    const QString first = *account.token();

    for (const auto &c : cases) {
        // Clearing first leaves only the current case's fault active.
        server_->store().clearFaults();
        server_->store().addFault(c.fault);
        EXPECT_FALSE(QCoro::waitFor(account.ensureLogin())) << c.what;
        // A failed login leaves the earlier token both in memory and in the secure store.
        EXPECT_EQ(account.token(), std::optional<QString>(first)) << c.what;
        EXPECT_EQ(platform_.secure->values.value(QStringLiteral("qv_jwt")), first) << c.what;
    }
    // Without a fault, the next start logs in again.
    server_->store().clearFaults();
    // The same account object logs in again once nothing interferes.
    EXPECT_TRUE(QCoro::waitFor(account.ensureLogin()));
    // The token obtained after all the failures is one the server still honours.
    EXPECT_TRUE(serverAccepts(*account.token()));
}

} // namespace
} // namespace quorvel
