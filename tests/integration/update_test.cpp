// The update service against the reference service over real HTTP: the
// check, and the download with and without a declared length, broken off
// and resumed, with a digest that does not match, and already on disk.

#include "fakes/fakes.h"
#include "platform/qt_http_client.h"
#include "server.h"
#include "local_service.h"
#include "observing_client.h"
#include "services/update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

namespace quorvel {
namespace {

namespace ds = devserver;
using fakes::run;
using Phase = UpdateService::UpdatePhase;

// Exact, case-sensitive match on "Range"; returns empty when the request had none.
QByteArray rangeOf(const HttpRequest &req)
{
    for (const auto &[name, value] : req.headers)
        if (name == "Range")
            return value;
    return {};
}

// Each test serves a 3145851-byte package from a fresh data folder, offers it for "linux" with its
// real SHA-256, and gives an UpdateService the ObservingClient that records requests and body
// bytes.
class UpdateAgainstServer : public ::testing::Test {
protected:
    // The served name; the service saves the download under its own name, as expectedFile shows.
    static constexpr const char *kPackage = "quorvel-1.15.0.deb";

    void SetUp() override
    {
        ASSERT_TRUE(dataDir_.isValid());
        // A package big enough to arrive in many pieces.
        package_.resize(3 * 1024 * 1024 + 123);
        QRandomGenerator gen(7);
        // Fills size/4 whole 32-bit words from a fixed seed, so the package and its digest are the
        // same on every run.
        gen.fillRange(reinterpret_cast<quint32 *>(package_.data()), package_.size() / 4);
        // Lowercase hex, as QByteArray::toHex produces it.
        sha_ = QString::fromLatin1(QCryptographicHash::hash(package_, QCryptographicHash::Sha256).toHex());
        const QString updates = dataDir_.filePath(QStringLiteral("updates"));
        ASSERT_TRUE(QDir().mkpath(updates));
        QFile f(updates + QLatin1Char('/') + QString::fromLatin1(kPackage));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(package_);
        f.close();

        ds::ServerOptions o = ds::localOptions(dataDir_.path());
        o.updatesDir = updates.toStdString();
        http_ = std::make_shared<ObservingClient>(std::make_shared<QtHttpClient>());
        // As in the recording tests, the server's cut fault waits until this client has received
        // some body before hanging up.
        o.beforeCut = ObservingClient::cutAfterFirstBytes(http_);
        server_ = std::make_unique<ds::DevServer>(o);
        port_ = server_->start();
        // Offered as "v1.15.0" with an address relative to the server; the check test expects
        // "1.15.0" back with an absolute address.
        offer("v1.15.0", std::string("/downloads/updates/") + kPackage);
        // The digest goes with every answer to the check.
        ds::FaultRule withDigest;
        withDigest.method = "GET";
        withDigest.path = "/api/v1/update/check";
        withDigest.setMember = "update.sha256";
        withDigest.setValue = "\"" + sha_.toStdString() + "\"";
        server_->store().addFault(withDigest);

        // Removes packages left by an earlier test so each test starts with an empty update
        // folder.
        QDir(platform_.files->cacheDir() + QStringLiteral("/updates")).removeRecursively();
        service_ = makeService();
    }

    void TearDown() override
    {
        service_.reset();
        http_.reset();
        server_.reset();
    }

    std::unique_ptr<UpdateService> makeService()
    {
        // The third getter answers nullopt for every string; "linux" must match the platform the
        // offer is stored for.
        auto s = std::make_unique<UpdateService>(UpdateService::Deps{
            [this] { return std::static_pointer_cast<HttpClient>(http_); },
            [this] { return std::static_pointer_cast<FileSystem>(platform_.files); },
            [](const QString &) -> std::optional<QString> { return std::nullopt; },
            QStringLiteral("linux")});
        s->connectTimeout = std::chrono::milliseconds(3000);
        return s;
    }

    void offer(const std::string &version, const std::string &url)
    {
        // The offer's fields in order: platform, version, address, notes and the real digest.
        server_->store().setUpdateOffer({"linux", version, url, "修正了幾處錯字", sha_.toStdString()});
    }

    // The "*" lets the rule match the package request under /downloads/updates/; remaining = 1
    // limits it to one request, so the next download gets a normal answer.
    void fault(std::function<void(ds::FaultRule &)> change, const char *path = "/downloads/updates/*")
    {
        ds::FaultRule f;
        f.method = "GET";
        f.path = path;
        f.remaining = 1;
        change(f);
        server_->store().addFault(f);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString updatesDir() const { return platform_.files->cacheDir() + QStringLiteral("/updates"); }
    // Saved with an underscore where the served name has a hyphen.
    QString expectedFile() const { return updatesDir() + QStringLiteral("/quorvel_1.15.0.deb"); }

    QByteArray fileContent(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    fakes::FakePlatform platform_;
    QTemporaryDir dataDir_;
    QByteArray package_;
    QString sha_;
    std::unique_ptr<ds::DevServer> server_;
    int port_ = 0;
    std::shared_ptr<ObservingClient> http_;
    std::unique_ptr<UpdateService> service_;
};

TEST_F(UpdateAgainstServer, TheCheckReportsTheOfferWithOneVAndAnAbsoluteAddress)
{
    QSignalSpy phases(service_.get(), &UpdateService::phaseChanged);
    // An update is reported because the running 1.14.6 is older than the offered 1.15.0.
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->version, QStringLiteral("1.15.0"));
    // The offer's relative address is prefixed with the base URL.
    EXPECT_EQ(info->url, baseUrl() + QStringLiteral("/downloads/updates/") + QString::fromLatin1(kPackage));
    EXPECT_EQ(info->notes, QStringLiteral("修正了幾處錯字"));
    EXPECT_EQ(info->sha256, sha_);
    EXPECT_EQ(service_->phase(), Phase::Available);
    EXPECT_EQ(service_->message(), QStringLiteral("發現新版本 v1.15.0"));
    // The check changes phase exactly twice and ends at Available.
    EXPECT_EQ(phases.count(), 2);

    // An absolute address is kept as it is.
    const std::string absolute = "http://localhost:" + std::to_string(port_) + "/downloads/updates/" + kPackage;
    offer("1.15.0", absolute);
    // This offer's version has no leading v, and the message still shows exactly one.
    const auto again = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->url.toStdString(), absolute);
    EXPECT_EQ(service_->message(), QStringLiteral("發現新版本 v1.15.0"));

    // The running version is the newest.
    EXPECT_EQ(run(service_->check(baseUrl(), QStringLiteral("1.15.0"))), std::nullopt);
    EXPECT_EQ(service_->phase(), Phase::UpToDate);
    EXPECT_EQ(service_->message(), QStringLiteral("當前已是最新版本"));
}

TEST_F(UpdateAgainstServer, CheckFailuresSayWhatWentWrong)
{
    // Drops the standing digest rule so each case answers only with its own fault.
    server_->store().clearFaults();
    const struct {
        const char *what;
        std::function<void(ds::FaultRule &)> fault;
        QString message;
    } cases[] = {
        {"503", [](auto &f) { f.status = 503; }, QStringLiteral("檢查失敗：服務返回 503")},
        {"ok false", [](auto &f) { f.setMember = "ok", f.setValue = "false"; }, QStringLiteral("檢查失敗：服務返回異常")},
        {"not JSON", [](auto &f) { f.body = "<html>maintenance</html>"; }, QStringLiteral("檢查失敗：服務返回異常")},
    };
    for (const auto &c : cases) {
        // With remaining = 1, each case's fault is used up by its own check.
        fault(c.fault, "/api/v1/update/check");
        EXPECT_EQ(run(service_->check(baseUrl(), QStringLiteral("1.14.6"))), std::nullopt) << c.what;
        EXPECT_EQ(service_->phase(), Phase::Error) << c.what;
        EXPECT_EQ(service_->message(), c.message) << c.what;
    }
    // Nobody answers at all.
    run(service_->check(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("1.14.6")));
    EXPECT_EQ(service_->phase(), Phase::Error);
    EXPECT_TRUE(service_->message().startsWith(QStringLiteral("檢查失敗："))) << service_->message().toStdString();
    // The expected prefix is 5 characters, so a longer message carries a reason after it.
    EXPECT_GT(service_->message().size(), 5);
}

TEST_F(UpdateAgainstServer, ADownloadShowsProgressAndEndsReadyWithTheCheckedPackage)
{
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    QList<double> progress;
    // The three lambdas record every progress, phase and message change in order.
    QObject::connect(service_.get(), &UpdateService::progressChanged, [&] { progress << service_->progress(); });
    QList<Phase> phases;
    QObject::connect(service_.get(), &UpdateService::phaseChanged, [&] { phases << service_->phase(); });
    QStringList messages;
    QObject::connect(service_.get(), &UpdateService::messageChanged, [&] { messages << service_->message(); });

    const auto path = run(service_->download(*info));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, expectedFile());
    EXPECT_EQ(fileContent(*path), package_);
    EXPECT_EQ(QDir(updatesDir()).entryList(QDir::Files), QStringList{QStringLiteral("quorvel_1.15.0.deb")});
    // The download changes phase only twice: Downloading, then Ready.
    EXPECT_EQ(phases, (QList<Phase>{Phase::Downloading, Phase::Ready}));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("正在下載 v1.15.0…"), QStringLiteral("下載完成，點擊安裝")}));
    ASSERT_GE(progress.size(), 3);
    // A next-to-last value above zero shows progress was reported before the end, not only the
    // final 1.0.
    EXPECT_GT(progress[progress.size() - 2], 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1.0);
    // apkPath is the path install works from.
    EXPECT_EQ(service_->apkPath(), path);
}

TEST_F(UpdateAgainstServer, WithoutAContentLengthTheBarStaysAtZeroUntilTheEnd)
{
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    // Without Content-Length there is no fraction to report, so the only progress change is the
    // final 1.0.
    fault([](auto &f) { f.noLength = true; });
    QList<double> progress;
    QObject::connect(service_.get(), &UpdateService::progressChanged, [&] { progress << service_->progress(); });
    ASSERT_TRUE(run(service_->download(*info)));
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_EQ(fileContent(expectedFile()), package_);
}

TEST_F(UpdateAgainstServer, ABrokenDownloadIsNotOfferedAndTheNextOneResumes)
{
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    fault([](auto &f) { f.cut = true; });
    // Zeroed so the count covers only the two downloads below, and the cut waits for this
    // download's first bytes.
    http_->bodyBytes = 0;
    EXPECT_EQ(run(service_->download(*info)), std::nullopt);
    EXPECT_EQ(service_->phase(), Phase::Error);
    EXPECT_TRUE(service_->message().startsWith(QStringLiteral("下載失敗："))) << service_->message().toStdString();
    EXPECT_GT(service_->message().size(), 5);
    EXPECT_EQ(service_->apkPath(), std::nullopt);
    // Nothing sits under the final name after a broken download.
    EXPECT_FALSE(QFile::exists(expectedFile()));
    // Install has nothing to offer.
    run(service_->install());
    EXPECT_EQ(service_->message(), QStringLiteral("安裝包不存在，請重新下載"));

    // What arrived before the cut is what the resume must skip.
    const qint64 firstBytes = http_->bodyBytes.load();
    // Cleared so a failure message below shows only the resumed answer's head.
    http_->heads.clear();
    ASSERT_GT(firstBytes, 0);
    ASSERT_LT(firstBytes, package_.size());
    // Cleared so the resumed request is the first and only one in the list.
    http_->requests.clear();
    const auto path = run(service_->download(*info));
    ASSERT_TRUE(path) << service_->message().toStdString() << " " << http_->heads.join(',').toStdString();
    EXPECT_EQ(fileContent(*path), package_);
    EXPECT_EQ(service_->phase(), Phase::Ready);
    ASSERT_EQ(http_->requests.size(), 1);
    // Asks from the bytes already held: 1048576 held bytes would give "bytes=1048576-".
    EXPECT_EQ(rangeOf(http_->requests.first()), "bytes=" + QByteArray::number(firstBytes) + "-");
    // Only the missing part came over the wire.
    EXPECT_EQ(http_->bodyBytes.load(), package_.size());
    EXPECT_EQ(QDir(updatesDir()).entryList(QDir::Files), QStringList{QStringLiteral("quorvel_1.15.0.deb")});
}

TEST_F(UpdateAgainstServer, APackageThatDoesNotMatchItsDigestIsRemoved)
{
    // The offer names the digest of another file.
    ds::FaultRule wrong;
    wrong.method = "GET";
    wrong.path = "/api/v1/update/check";
    wrong.setMember = "update.sha256";
    // 64 hex characters, a well-formed SHA-256 that is not this package's; clearFaults and
    // remaining = 1 make this the only rule, and only for one check.
    wrong.setValue = "\"" + std::string(64, 'e') + "\"";
    wrong.remaining = 1;
    server_->store().clearFaults();
    server_->store().addFault(wrong);
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);

    EXPECT_EQ(run(service_->download(*info)), std::nullopt);
    EXPECT_EQ(service_->phase(), Phase::Error);
    EXPECT_EQ(service_->message(), QStringLiteral("下載失敗：安裝包校驗不符（SHA-256），已刪除"));
    EXPECT_EQ(service_->apkPath(), std::nullopt);
    // A package that fails its digest is deleted, leaving the folder empty.
    EXPECT_TRUE(QDir(updatesDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(UpdateAgainstServer, ACompletePackageIsNotDownloadedAgain)
{
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    ASSERT_TRUE(run(service_->download(*info)));
    run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    // Cleared so the checks below see only what the repeated downloads ask for.
    http_->requests.clear();

    // The same run: straight to ready.
    EXPECT_EQ(run(service_->download(*info)), expectedFile());
    EXPECT_EQ(service_->phase(), Phase::Ready);
    // The same service still holds the finished package and makes no request.
    EXPECT_TRUE(http_->requests.isEmpty());

    // The next run of the program finds the checked file in the folder.
    service_ = makeService();
    EXPECT_EQ(run(service_->download(*info)), expectedFile());
    EXPECT_EQ(service_->phase(), Phase::Ready);
    EXPECT_EQ(service_->message(), QStringLiteral("下載完成，點擊安裝"));
    EXPECT_TRUE(http_->requests.isEmpty());

    // A file of the same name that is not the package is replaced.
    QFile f(expectedFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not the package");
    f.close();
    service_ = makeService();
    // The wrong content fails the digest, so the package is fetched again in one request and
    // overwrites it.
    EXPECT_EQ(run(service_->download(*info)), expectedFile());
    EXPECT_EQ(fileContent(expectedFile()), package_);
    EXPECT_EQ(http_->requests.size(), 1);
}

TEST_F(UpdateAgainstServer, AMissingPackageIsAnHttpFailure)
{
    // Named by its full address, so the service passes the offer on without
    // hashing a file it does not have.
    offer("1.15.0", "http://localhost:" + std::to_string(port_) + "/downloads/updates/quorvel-9.9.9.deb");
    const auto info = run(service_->check(baseUrl(), QStringLiteral("1.14.6")));
    ASSERT_TRUE(info);
    EXPECT_EQ(run(service_->download(*info)), std::nullopt);
    // The server's 404 for the absent package becomes the download's error message.
    EXPECT_EQ(service_->message(), QStringLiteral("下載失敗：下載失敗 HTTP 404"));
}

} // namespace
} // namespace quorvel
