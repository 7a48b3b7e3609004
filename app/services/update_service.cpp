/*
 * Checks the service for a newer package, downloads it and hands it to the system's installer,
 * reporting each stage through phase, progress and message setters that emit only on a real
 * change. check parses the service's answer into an UpdateInfo and keeps it in m_info. download
 * takes such an offer, refuses untrusted addresses and missing digests, fetches into a
 * digest-named partial file, verifies its SHA-256 and renames it into place, remembering path and
 * offer in m_apkPath and m_apkInfo. install reads those two back, verifies the digest again and
 * passes the path to openPackage. Every failure, including a caught exception, goes through fail
 * and ends in phase Error.
 */
#include "services/update_service.h"

#include "platform/file_download.h"
#include "services/logging.h"
#include "platform/bounded_json.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

// Used by install both when the file is gone and when it no longer matches its digest.
const QString kPackageMissing = QStringLiteral("安裝包不存在，請重新下載");

bool isHexDigest(const QString &s)
{
    // Exactly 64 lower-case hex characters, the length of a SHA-256 digest in hex; upper case and
    // the empty string fail.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(s).hasMatch();
}

} // namespace

UpdateService::UpdateService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

// Chosen at compile time; any system other than Windows or macOS reports linux.
QString UpdateService::runningPlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString UpdateService::packageFileName(const UpdateInfo &info)
{
    // Both parts come from the service: only tame characters reach the file name.
    static const QRegularExpression versionForm(QStringLiteral("^[0-9A-Za-z.+-]+$"));
    static const QRegularExpression extensionForm(QStringLiteral("^[0-9A-Za-z]{1,16}$"));
    // A version failing the character set or longer than 64 characters becomes "update", e.g.
    // "1.2/../x" gives quorvel_update.
    const QString version =
        versionForm.match(info.version).hasMatch() && info.version.size() <= 64 ? info.version : QStringLiteral("update");
    const QString last = QUrl(info.url).path().section(QLatin1Char('/'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? last.mid(dot + 1) : QString();
    QString name = QStringLiteral("quorvel_") + version;
    // No dot, or an extension with other characters or over 16 long, leaves the name without any
    // extension.
    if (extensionForm.match(extension).hasMatch())
        name += QLatin1Char('.') + extension;
    return name;
}

bool UpdateService::isTrustedPackageUrl(const QUrl &url)
{
    // A URL without a host is refused whatever its scheme.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http only from this machine (the reference service).
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> UpdateService::openWithSystem(UrlLauncher &launcher, const QString &path)
{
#ifdef Q_OS_WIN
    // An .exe is started detached with no arguments; std::nullopt means the hand-off worked.
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        if (QProcess::startDetached(path, {}))
            return std::nullopt;
        return QStringLiteral("安裝程式無法啓動");
    }
#endif
    if (launcher.open(QUrl::fromLocalFile(path)))
        return std::nullopt;
    return QStringLiteral("系統沒有可以打開這個安裝包的程式");
}

void UpdateService::setPhase(UpdatePhase phase)
{
    // Comparing first keeps observers from hearing a signal when the value did not change;
    // progress is compared exactly.
    if (phase == m_phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void UpdateService::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void UpdateService::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void UpdateService::fail(const QString &message)
{
    qCInfo(lcUpdate).noquote() << message;
    // Phase is set before the message, so phaseChanged fires before messageChanged.
    setPhase(UpdatePhase::Error);
    setMessage(message);
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::check(QString baseUrl, QString version)
{
    setPhase(UpdatePhase::Checking);
    setMessage(QStringLiteral("正在檢查更新…"));
    QString failure;
    try {
        // The version is a query value: "+" must not turn into a space.
        HttpRequest req;
        // Both values are percent-encoded, so version "1.0+beta" is sent as "1.0%2Bbeta";
        // StrictMode parses the assembled address as it stands.
        req.url = QUrl(baseUrl + QStringLiteral("/api/v1/update/check?platform=")
                           + QString::fromLatin1(QUrl::toPercentEncoding(m_deps.platform))
                           + QStringLiteral("&version=") + QString::fromLatin1(QUrl::toPercentEncoding(version)),
                       QUrl::StrictMode);
        req.timeout = connectTimeout;
        QByteArray body;
        // Every head is accepted; the status is judged only once the stream has ended, and each
        // piece is appended to body in memory.
        HttpClient::HeadFn onHead = [](const HttpStreamResult &) { return true; };
        HttpClient::PieceFn onPiece = [&body](const QByteArray &piece) {
            body += piece;
            return true;
        };
        const auto http = m_deps.http();
        const HttpStreamResult res = co_await http->stream(std::move(req), std::move(onHead), std::move(onPiece));

        // Status 0 means no answer arrived; an empty error text falls back to a general message.
        if (res.status == 0) {
            failure = res.error.isEmpty() ? QStringLiteral("無法連接服務") : res.error;
        } else if (res.status != 200) {
            failure = QStringLiteral("服務返回 %1").arg(res.status);
        } else if (!res.complete) {
            failure = res.error;
        } else {
            // Unparsable input becomes a JSON null, which fails the object test below and is
            // reported as an abnormal answer.
            const auto json = readBoundedJson<nlohmann::json>(body).value_or(nlohmann::json(nullptr));
            const auto ok = json.is_object() ? json.find("ok") : json.end();
            // The answer must be an object whose "ok" is the boolean true; a missing, non-boolean
            // or false "ok" is a failure.
            if (json.is_discarded() || !json.is_object() || ok == json.end() || !ok->is_boolean()
                || !ok->get<bool>()) {
                failure = QStringLiteral("服務返回異常");
            } else {
                const auto update = json.find("update");
                // With ok true, a missing "update" or one without a string "version" counts as up
                // to date.
                if (update != json.end() && update->is_object() && update->contains("version")
                    && (*update)["version"].is_string()) {
                    // A missing or non-string field reads as an empty string.
                    auto text = [&update](const char *name) {
                        const auto it = update->find(name);
                        return it != update->end() && it->is_string()
                                   ? QString::fromStdString(it->get<std::string>())
                                   : QString();
                    };
                    UpdateInfo info;
                    info.version = text("version");
                    // Only one leading "v" is dropped: "v2.0" becomes "2.0".
                    if (info.version.startsWith(QLatin1Char('v')))
                        info.version.remove(0, 1);
                    const QString url = text("url");
                    // An address not starting with "http" is joined to baseUrl, so "/files/a.deb"
                    // becomes baseUrl + "/files/a.deb".
                    info.url = url.startsWith(QLatin1String("http")) ? url : baseUrl + url;
                    info.notes = text("notes");
                    // Lower-cased so that an upper-case digest still passes isHexDigest and
                    // matches the lower-case hex of matchesDigest.
                    info.sha256 = text("sha256").toLower();
                    m_info = info;
                    setPhase(UpdatePhase::Available);
                    setMessage(QStringLiteral("發現新版本 v") + info.version);
                    co_return info;
                }
                setPhase(UpdatePhase::UpToDate);
                setMessage(QStringLiteral("當前已是最新版本"));
                co_return std::nullopt;
            }
        }
    } catch (const std::exception &e) {
        // Exceptions from the request or the parsing end in the same fail call as an error answer.
        failure = QString::fromUtf8(e.what());
    }
    fail(QStringLiteral("檢查失敗：") + failure);
    co_return std::nullopt;
}

QCoro::Task<bool> UpdateService::matchesDigest(QString path, QString sha256)
{
    const auto files = m_deps.files();
    const std::optional<QByteArray> digest = co_await files->sha256(path);
    // An unreadable file (no digest) is a mismatch; toHex gives lower case, so the expected text
    // must be lower case, and an empty expectation never matches.
    co_return digest && QString::fromLatin1(digest->toHex()) == sha256;
}

QCoro::Task<std::optional<QString>> UpdateService::download(UpdateInfo info)
{
    // One download at a time: two would write the same file.
    if (m_downloading)
        co_return std::nullopt;
    // A repeated request for an equal offer (all four fields compared) whose file still exists is
    // answered without fetching or hashing; install hashes it before use.
    if (m_apkPath && m_apkInfo == info && m_deps.files()->exists(*m_apkPath)) {
        setPhase(UpdatePhase::Ready);
        co_return m_apkPath;
    }
    // Set before the first suspension, so a second call arriving while this one waits is turned
    // away by the guard above.
    m_downloading = true;
    setPhase(UpdatePhase::Downloading);
    setProgress(0.0);
    setMessage(QStringLiteral("正在下載 v") + info.version + QStringLiteral("…"));

    QString failure;
    try {
        const auto files = m_deps.files();
        // The learner's own cache folder, checked before use: a shared folder
        // would let another user plant a file or a link under the package's name.
        const QString folder = files->cacheDir() + QStringLiteral("/updates");
        const QString file = folder + QLatin1Char('/') + packageFileName(info);
        // Named after the digest too, so bytes of another package under the
        // same version are never resumed.
        const QString part = file + QLatin1Char('.') + info.sha256.left(16) + QStringLiteral(".part");

        // Checks run in order: trusted address, announced digest, private folder, then an already
        // complete file.
        if (!isTrustedPackageUrl(QUrl(info.url))) {
            failure = QStringLiteral("安裝包地址不安全，只接受 https");
        } else if (!isHexDigest(info.sha256)) {
            failure = QStringLiteral("服務沒有提供安裝包的校驗值");
        } else if (const QString unfit = files->preparePrivateFolder(folder); !unfit.isEmpty()) {
            qCWarning(lcUpdate).noquote() << "download folder unfit:" << unfit;
            failure = QStringLiteral("無法建立下載資料夾：") + unfit;
        } else if (files->exists(file) && co_await matchesDigest(file, info.sha256)) {
            // Downloaded completely by an earlier run.
            qCInfo(lcUpdate) << "package already downloaded:" << file;
        } else {
            // Only reached when no complete, matching file is present; bytes go to the partial
            // file named above.
            FileDownload job;
            job.url = QUrl(info.url);
            job.part = part;
            job.connectTimeout = connectTimeout;
            job.writeFailure = QStringLiteral("無法寫入安裝包");
            job.rangeFailure = QStringLiteral("服務不接受續傳");
            // A redirect may not lead the package anywhere but where it may come from.
            job.checkHead = [](const HttpStreamResult &head) {
                // An empty string lets the transfer go on; a message stops it.
                return isTrustedPackageUrl(head.url) ? QString() : QStringLiteral("安裝包地址不安全");
            };
            job.onProgress = [this](qint64 have, qint64 total) {
                // An unknown size (total below 1) leaves the bar where it is; min caps it at 1.0,
                // e.g. 3 of 4 MB shows 0.75.
                if (total >= 1)
                    setProgress(std::min(1.0, double(have) / double(total)));
            };
            // The package is checked before it takes its name, so only the partial file is fetched.
            auto fetch = fetchPart(m_deps.http(), files, std::move(job));
            const FileDownloadResult fetched = co_await std::move(fetch);
            if (!fetched.ok)
                failure = fetched.failure;
            else if (!co_await matchesDigest(part, info.sha256)) {
                // Deleting the rejected partial file keeps its bytes from being resumed by the
                // next attempt.
                files->removeFile(part);
                failure = QStringLiteral("安裝包校驗不符（SHA-256），已刪除");
            } else if (!files->replaceFile(part, file)) {
                failure = QStringLiteral("無法保存安裝包");
            }
        }
        // Also reached when an earlier run's complete file matched, which skips the fetch and
        // jumps the progress to 1.0.
        if (failure.isEmpty()) {
            m_downloading = false;
            setProgress(1.0);
            m_apkPath = file;
            m_apkInfo = info;
            setPhase(UpdatePhase::Ready);
            setMessage(QStringLiteral("下載完成，點擊安裝"));
            co_return file;
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Cleared on every failure path, including a caught exception, so a later download may start.
    m_downloading = false;
    fail(QStringLiteral("下載失敗：") + failure);
    co_return std::nullopt;
}

QCoro::Task<void> UpdateService::install()
{
    try {
        const auto files = m_deps.files();
        if (!m_apkPath || !files->exists(*m_apkPath)) {
            fail(kPackageMissing);
            co_return;
        }
        // The file sat in a shared folder since the download: check it again
        // right before it is run.
        const QString path = *m_apkPath;
        // Without a remembered offer the expected digest is empty, which never matches, so such a
        // file is removed.
        const QString sha256 = m_apkInfo ? m_apkInfo->sha256 : QString();
        if (!co_await matchesDigest(path, sha256)) {
            // Both remembered values are dropped too, so the next download fetches again instead
            // of reusing this path.
            files->removeFile(path);
            m_apkPath.reset();
            m_apkInfo.reset();
            fail(kPackageMissing);
            co_return;
        }
        setMessage(QStringLiteral("正在打開安裝器…"));
        // On success the phase stays Ready and only the message has changed.
        const std::optional<QString> problem = m_deps.openPackage(path);
        if (problem)
            fail(QStringLiteral("無法啓動安裝：") + *problem);
    } catch (const std::exception &e) {
        fail(QStringLiteral("無法啓動安裝：") + QString::fromUtf8(e.what()));
    }
}

} // namespace quorvel
