// Update service with a scripted HTTP client: the check's request, the
// package's file name, what is refused before any download, and install.

#include "fakes/fakes.h"
#include "services/update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using fakes::run;
using Phase = UpdateService::UpdatePhase;

// The service gets the fake HTTP client, the fake file system, an opener that records each path
// and returns openProblem (nullopt for success, otherwise the reason), and the platform name used
// in the check's query.
class UpdateServiceTest : public ::testing::Test {
protected:
    UpdateServiceTest()
        : service_({[this] { return std::static_pointer_cast<HttpClient>(platform_.http); },
                    [this] { return std::static_pointer_cast<FileSystem>(platform_.files); },
                    [this](const QString &path) -> std::optional<QString> {
                        opened << path;
                        return openProblem;
                    },
                    QStringLiteral("linux")})
    {
        // Empties the updates folder under the fake cache directory so that each test starts
        // without a package from an earlier run.
        QDir(platform_.files->cacheDir() + QStringLiteral("/updates")).removeRecursively();
    }

    static HttpResponse answer(int status, QByteArray body)
    {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

    fakes::FakePlatform platform_;
    QStringList opened;
    // Read by the opener when it is called, so a test can change it between installs.
    std::optional<QString> openProblem;
    UpdateService service_;
};

// The name is quorvel_ plus the version plus the URL's extension. "1.15.0+27" with
// setup.exe?sig=abc#x gives quorvel_1.15.0+27.exe, since the query and fragment are ignored. A
// version such as "../../etc/passwd", "1.0 beta" or "" becomes "update", and an extension with a
// hyphen or an encoded character, or none at all, is dropped.
TEST(UpdatePackageName, OnlyTameVersionsAndExtensionsReachTheFileName)
{
    const struct {
        const char *version;
        const char *url;
        const char *name;
    } cases[] = {
        {"1.15.0", "https://dl.example/quorvel-1.15.0.deb", "quorvel_1.15.0.deb"},
        {"1.15.0+27", "https://dl.example/pkg/setup.exe?sig=abc#x", "quorvel_1.15.0+27.exe"},
        {"2.0.0-rc1", "https://dl.example/Quorvel.AppImage", "quorvel_2.0.0-rc1.AppImage"},
        {"../../etc/passwd", "https://dl.example/a.deb", "quorvel_update.deb"},
        {"1.0 beta", "https://dl.example/a.deb", "quorvel_update.deb"},
        {"", "https://dl.example/a.deb", "quorvel_update.deb"},
        {"1.15.0", "https://dl.example/download", "quorvel_1.15.0"},
        {"1.15.0", "https://dl.example/a.d-b", "quorvel_1.15.0"},
        {"1.15.0", "https://dl.example/a.deb%2F..%2Fx", "quorvel_1.15.0"},
        {"1.15.0", "https://dl.example/dir.d/", "quorvel_1.15.0"},
    };
    for (const auto &c : cases) {
        UpdateInfo info;
        info.version = QString::fromUtf8(c.version);
        info.url = QString::fromUtf8(c.url);
        EXPECT_EQ(UpdateService::packageFileName(info), QString::fromUtf8(c.name)) << c.version << " " << c.url;
    }
}

// Accepted are https with a host (the scheme in any case), and plain http only to loopback:
// localhost, ::1 or any 127.x address. Other http hosts, ftp, file, https without a host and
// relative paths are refused.
TEST(UpdatePackageName, PackagesComeOnlyOverHttpsOrFromThisMachine)
{
    const struct {
        const char *url;
        bool trusted;
    } cases[] = {
        {"https://dl.example/a.deb", true},      {"HTTPS://dl.example/a.deb", true},
        {"http://127.0.0.1:8080/a.deb", true},   {"http://localhost/a.deb", true},
        {"http://[::1]:8080/a.deb", true},       {"http://127.8.0.1/a.deb", true},
        {"http://dl.example/a.deb", false},      {"http://10.0.0.1/a.deb", false},
        {"ftp://dl.example/a.deb", false},       {"file:///tmp/a.deb", false},
        {"https:///a.deb", false},               {"/downloads/a.deb", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UpdateService::isTrustedPackageUrl(QUrl(QString::fromUtf8(c.url))), c.trusted) << c.url;
}

TEST(UpdateInstall, OnLinuxThePackageGoesToTheSystemsHandler)
{
    fakes::FakeUrlLauncher launcher;
    // The launcher receives a file URL made from the path; nullopt means it opened, and a false
    // result from the launcher turns into the message below.
    EXPECT_EQ(UpdateService::openWithSystem(launcher, QStringLiteral("/tmp/updates/quorvel_1.15.0.deb")), std::nullopt);
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/updates/quorvel_1.15.0.deb"))});
    launcher.result = false;
    EXPECT_EQ(UpdateService::openWithSystem(launcher, QStringLiteral("/tmp/updates/quorvel_1.15.0.deb")),
              QStringLiteral("系統沒有可以打開這個安裝包的程式"));
}

TEST_F(UpdateServiceTest, TheCheckNamesThisPlatformAndKeepsThePlusOfTheVersion)
{
    platform_.http->enqueue(answer(200, R"({"ok":true,"update":null})"));
    QSignalSpy phases(&service_, &UpdateService::phaseChanged);
    // The version's "+" is sent as %2B, so form decoding on the other side does not read it as a
    // space.
    EXPECT_EQ(run(service_.check(QStringLiteral("https://svc.example"), QStringLiteral("1.14.6+27"))), std::nullopt);
    ASSERT_EQ(platform_.http->requests.size(), 1);
    const HttpRequest &req = platform_.http->requests.first();
    EXPECT_EQ(req.url.toString(QUrl::FullyEncoded),
              QStringLiteral("https://svc.example/api/v1/update/check?platform=linux&version=1.14.6%2B27"));
    // The check sends no headers and uses a 15-second timeout.
    EXPECT_TRUE(req.headers.isEmpty());   // no login
    EXPECT_EQ(req.timeout, std::chrono::milliseconds(15000));
    EXPECT_EQ(service_.phase(), Phase::UpToDate);
    EXPECT_EQ(service_.message(), QStringLiteral("當前已是最新版本"));
    EXPECT_EQ(phases.count(), 2);   // checking, up to date
}

// Only ok equal to boolean true is a success. After that, anything other than an update object
// with a string version (missing, null, a number, a bare string) means up to date. A string ok, ok
// false, a top-level array or text that is not JSON is an error.
TEST_F(UpdateServiceTest, AnswersThatAreNotAnOfferOrAFailure)
{
    const struct {
        QByteArray body;
        Phase phase;
        QString message;
    } cases[] = {
        {R"({"ok":true})", Phase::UpToDate, QStringLiteral("當前已是最新版本")},
        {R"({"ok":true,"update":{"version":null}})", Phase::UpToDate, QStringLiteral("當前已是最新版本")},
        {R"({"ok":true,"update":{"version":115}})", Phase::UpToDate, QStringLiteral("當前已是最新版本")},
        {R"({"ok":true,"update":"1.15.0"})", Phase::UpToDate, QStringLiteral("當前已是最新版本")},
        {R"({"ok":"true"})", Phase::Error, QStringLiteral("檢查失敗：服務返回異常")},
        {R"({"ok":false,"update":{"version":"9"}})", Phase::Error, QStringLiteral("檢查失敗：服務返回異常")},
        {R"([{"ok":true}])", Phase::Error, QStringLiteral("檢查失敗：服務返回異常")},
        {"<html>", Phase::Error, QStringLiteral("檢查失敗：服務返回異常")},
    };
    for (const auto &c : cases) {
        platform_.http->enqueue(answer(200, c.body));
        run(service_.check(QStringLiteral("https://svc.example"), QStringLiteral("1.14.6")));
        EXPECT_EQ(service_.phase(), c.phase) << c.body.constData();
        EXPECT_EQ(service_.message(), c.message) << c.body.constData();
    }
}

// Each case is refused before any request: a URL that is not https, or a digest that is missing or
// as short as "abc123". The 64-character digest passes this step.
TEST_F(UpdateServiceTest, UnsafeOffersAreRefusedBeforeAnythingIsFetched)
{
    const QString digest = QString(64, QLatin1Char('a'));
    const struct {
        const char *url;
        QString sha256;
        QString message;
    } cases[] = {
        {"http://dl.example/quorvel.deb", digest, QStringLiteral("下載失敗：安裝包地址不安全，只接受 https")},
        {"file:///tmp/quorvel.deb", digest, QStringLiteral("下載失敗：安裝包地址不安全，只接受 https")},
        {"https://dl.example/quorvel.deb", QString(), QStringLiteral("下載失敗：服務沒有提供安裝包的校驗值")},
        {"https://dl.example/quorvel.deb", QStringLiteral("abc123"), QStringLiteral("下載失敗：服務沒有提供安裝包的校驗值")},
    };
    for (const auto &c : cases) {
        // Fields in order: version, url, an empty third field, then the SHA-256 digest.
        UpdateInfo info{QStringLiteral("1.15.0"), QString::fromUtf8(c.url), QString(), c.sha256};
        EXPECT_EQ(run(service_.download(info)), std::nullopt);
        EXPECT_EQ(service_.phase(), Phase::Error);
        EXPECT_EQ(service_.message(), c.message) << c.url;
    }
    // None of the four cases reached the HTTP client, and no package path was recorded.
    EXPECT_TRUE(platform_.http->requests.isEmpty());
    EXPECT_EQ(service_.apkPath(), std::nullopt);
}

TEST_F(UpdateServiceTest, InstallChecksThePackageAgainAndReportsTheHandlersProblem)
{
    const QByteArray package(4096, 'q');
    // The digest is computed from the very bytes the fake server will return, so the download
    // passes its check.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    const UpdateInfo info{QStringLiteral("1.15.0"), QStringLiteral("https://dl.example/quorvel-1.15.0.deb"), QString(), sha};

    // Nothing downloaded yet.
    run(service_.install());
    EXPECT_EQ(service_.phase(), Phase::Error);
    EXPECT_EQ(service_.message(), QStringLiteral("安裝包不存在，請重新下載"));

    platform_.http->enqueue(answer(200, package));
    const auto path = run(service_.download(info));
    ASSERT_TRUE(path);
    // The package is saved in the cache's updates folder under the name packageFileName gives for
    // this version and URL.
    EXPECT_EQ(*path, platform_.files->cacheDir() + QStringLiteral("/updates/quorvel_1.15.0.deb"));
    EXPECT_EQ(service_.phase(), Phase::Ready);

    // On success the phase stays Ready and the opener received the downloaded path.
    run(service_.install());
    EXPECT_EQ(opened, QStringList{*path});
    EXPECT_EQ(service_.phase(), Phase::Ready);
    EXPECT_EQ(service_.message(), QStringLiteral("正在打開安裝器…"));

    // A problem from the opener turns into Error, with the opener's text after a fixed prefix.
    openProblem = QStringLiteral("沒有可以打開 .deb 的程式");
    run(service_.install());
    EXPECT_EQ(service_.phase(), Phase::Error);
    EXPECT_EQ(service_.message(), QStringLiteral("無法啓動安裝：沒有可以打開 .deb 的程式"));

    // Changed on disk after the download: never handed to the installer.
    openProblem.reset();
    // Appending one byte changes the file's digest. Install hashes the file again, refuses it,
    // deletes it and forgets the path, so the opener count stays at 2.
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("!");
    f.close();
    run(service_.install());
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(service_.message(), QStringLiteral("安裝包不存在，請重新下載"));
    EXPECT_FALSE(QFile::exists(*path));
    EXPECT_EQ(service_.apkPath(), std::nullopt);
}

} // namespace
} // namespace quorvel
