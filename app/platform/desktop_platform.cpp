// The desktop implementations of the module's own platform facilities, and the
// assembly of the process-wide Platform.

#include "platform/platform.h"
#include "platform/logging.h"
#include "platform/platform_registry.h"
#include "platform/mpris_media_controls.h"
#include "platform/portal_appearance.h"
#include "platform/qt_http_client.h"
#include "platform/replace_file.h"
#include "platform/sqlite_preference_store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel {

namespace {

// A function-local static, so the Platform exists on first use whatever the order of static
// initialisation. It starts as a default-constructed Platform, and install() replaces it in place,
// so instance() returns whatever was installed last.
std::unique_ptr<Platform> &slot()
{
    static std::unique_ptr<Platform> p = std::make_unique<Platform>();
    return p;
}

// Serves assets from one folder fixed at construction. Both read and url go through resolve, so a
// path it refuses gives nullopt or an empty QUrl instead of a file outside the folder.
class DirAssets final : public Assets {
public:
    // Made absolute once, so the prefix test in resolve compares paths of the same form.
    explicit DirAssets(QString root) : m_root(QDir(root).absolutePath()) {}

    std::optional<QByteArray> read(const QString &assetPath) const override
    {
        const auto path = resolve(assetPath);
        if (path.isEmpty())
            return std::nullopt;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    QUrl url(const QString &assetPath) const override
    {
        const auto path = resolve(assetPath);
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
    }

private:
    // Asset paths come from content files: keep them inside the asset folder.
    QString resolve(const QString &assetPath) const
    {
        QString rel = assetPath;
        // A leading assets/ is dropped, so assets/img/a.png and img/a.png name the same file under
        // m_root.
        if (rel.startsWith(QLatin1String("assets/")))
            rel = rel.mid(7);
        // cleanPath folds .. away before the check: with m_root /opt/a, ../b/x becomes /opt/b/x,
        // which fails the prefix test below.
        const QString path = QDir::cleanPath(m_root + QLatin1Char('/') + rel);
        // The trailing slash stops a sibling such as /opt/ab from passing as inside /opt/a. It
        // also refuses the folder itself: an empty path cleans to m_root, which lacks the slash.
        if (!path.startsWith(m_root + QLatin1Char('/')))
            return {};
        return path;
    }
    QString m_root;
};

class QtFileSystem final : public FileSystem {
public:
    QString documentsDir() const override
    {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QString tempDir() const override { return QDir::tempPath(); }
    QString cacheDir() const override { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }
    bool makePath(const QString &dir) override { return QDir().mkpath(dir); }
    QString preparePrivateFolder(const QString &dir) override
    {
        // Nothing is checked when the folder cannot be made; the message names the folder.
        if (!makePrivateFolder(dir))
            return QStringLiteral("無法建立資料夾 %1").arg(dir);
#if defined(Q_OS_UNIX)
        // Opened without following a link, then judged by what was opened.
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Fails when dir is a link (refused by O_NOFOLLOW) or is not a folder, as well as when it
        // cannot be opened.
        if (fd < 0)
            return QStringLiteral("%1 不是本用戶的資料夾").arg(dir);
        struct stat st {};
        QString problem;
        // The checks run on the opened descriptor, so what is judged is what was opened. A folder
        // owned by another user is refused outright. A folder of our own with any group or other
        // bits (mode & 077), such as 0755, is set to 0700, and only a failing fchmod is reported.
        if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            problem = QStringLiteral("%1 不屬於本用戶").arg(dir);
        else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
            problem = QStringLiteral("%1 對其他用戶開放").arg(dir);
        ::close(fd);
        // Empty when every check passed; the descriptor is closed on both paths before returning.
        return problem;
#else
        // Off Unix, nothing beyond creating the folder is checked.
        return {};
#endif
    }
    bool writeFile(const QString &path, const QByteArray &data) override
    {
        // Renamed over the path: a link planted there is replaced, never
        // written through (QSaveFile would follow it).
        return replaceFileWith(path, data);
    }
    bool appendFile(const QString &path, const QByteArray &data) override
    {
#if defined(Q_OS_UNIX)
        const QByteArray name = QFile::encodeName(path);
        // The first open takes only an existing file. O_NOFOLLOW makes a link at the path fail,
        // and O_NONBLOCK stops a FIFO at the path from blocking the open.
        int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // Only a missing file leads to creation. O_EXCL makes that open fail if something appeared
        // at the path in between, instead of opening it.
        if (fd < 0 && errno == ENOENT)
            fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        struct stat st {};
        // Anything but a regular file, such as a FIFO or a device, is refused before a byte is
        // written.
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // write may take fewer bytes than asked, so the loop continues from done. EINTR retries
        // the same chunk, while a return of 0 or any other error ends with false.
        for (qsizetype done = 0; ok && done < data.size();) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
        ::close(fd);
        return ok;
#else
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(data) == data.size();
#endif
    }
    bool createNewFile(const QString &path) override
    {
#if defined(Q_OS_UNIX)
        // O_EXCL with O_NOFOLLOW fails when any entry, a dangling link included, is at the path.
        // So true means this call created the file, with mode 0600 before the umask.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
#else
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#endif
    }
    QStringList listFiles(const QString &dir) const override
    {
        // Only file entries are listed, sorted by name; a missing or unreadable folder gives an
        // empty list.
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }
    bool removeFile(const QString &path) override { return QFile::remove(path); }
    bool exists(const QString &path) const override { return QFile::exists(path); }
    qint64 fileSize(const QString &path) const override
    {
        // A link is no file of ours, whatever it points at.
        const QFileInfo info(path);
        // Gives -1 both for a missing path and for a link, matching the interface's "no such
        // file".
        return info.isFile() && !info.isSymLink() ? info.size() : -1;
    }
    bool replaceFile(const QString &from, const QString &to) override
    {
#ifdef Q_OS_WIN
        // Windows rename does not overwrite, so the target is removed first.
        QFile::remove(to);
        return QFile::rename(from, to);
#else
        // rename(2) replaces the target in one step; QFile::rename refuses to.
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
    }
    QCoro::Task<std::optional<QByteArray>> sha256(QString path) override
    {
        // The hashing runs on the QtConcurrent global pool, and the coroutine resumes when that
        // future finishes. path is captured by value for the worker thread.
        co_return co_await QtConcurrent::run([path]() -> std::optional<QByteArray> {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // addData reads the device to its end; a read error gives nullopt instead of a hash of
            // part of the file.
            if (!hash.addData(&f))
                return std::nullopt;
            return hash.result();
        });
    }
};

class QtAppInfo final : public AppInfo {
public:
    QString version() const override { return QStringLiteral(QUORVEL_VERSION_TEXT); }
    // createUuid gives a random version-4 UUID; the braces are dropped and the text lower-cased.
    QString uuidV4() override { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }
    quint32 randomBelow(quint32 bound) override
    {
        // bounded(0) is no valid range, so a bound of 0 returns 0; otherwise the result lies in
        // [0, bound).
        return bound == 0 ? 0 : QRandomGenerator::global()->bounded(bound);
    }
};

// Used when no keyring plugin registered: the token lives as long as the process.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = m_values.constFind(key);
        // A key never written reads as nullopt.
        co_return it == m_values.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // insert replaces an earlier value for the same key.
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }

private:
    QHash<QString, QString> m_values;
};

class AlwaysOnline final : public Connectivity {
public:
    // The answer never changes, so this class never calls onChanged.
    bool online() const override { return true; }
};

class SafeUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        // A URL that isOpenableUrl refuses is never handed to QDesktopServices.
        return isOpenableUrl(url) && QDesktopServices::openUrl(url);
    }
};

} // namespace

Platform &Platform::instance()
{
    return *slot();
}

// The Platform held until now is destroyed by this assignment.
void Platform::install(std::unique_ptr<Platform> platform)
{
    slot() = std::move(platform);
}

std::unique_ptr<Platform> Platform::makeDesktop(const PlatformRegistrar &registrar, const QString &assetRoot,
                                                const QString &dataDir)
{
    auto p = std::make_unique<Platform>();
    // A facility the registrar supplied wins. For secure storage, connectivity and URL opening, a
    // desktop default is used otherwise.
    p->secureStore = registrar.secureStore ? registrar.secureStore : std::make_shared<MemorySecureStore>();
    p->connectivity = registrar.connectivity ? registrar.connectivity : std::make_shared<AlwaysOnline>();
    p->urlLauncher = registrar.urlLauncher ? registrar.urlLauncher : std::make_shared<SafeUrlLauncher>();
    // These four are copied as the registrar holds them and stay null when no plugin registered
    // them.
    p->tts = registrar.tts;
    p->audioPlayer = registrar.audioPlayer;
    p->notifications = registrar.notifications;
    p->rooms = registrar.rooms;
    p->http = std::make_shared<QtHttpClient>();
    p->files = std::make_shared<QtFileSystem>();
    p->assets = std::make_shared<DirAssets>(assetRoot);
    p->appInfo = std::make_shared<QtAppInfo>();
    p->appearance = std::make_shared<PortalAppearance>();
    p->mediaControls = MprisMediaControls::create(QDBusConnection::sessionBus());
    const QString prefsPath = QDir(dataDir).filePath(QStringLiteral("preferences.sqlite"));
    // Each call opens a new SqlitePreferenceStore on the same path. prefsPath is captured by
    // value, so the function outlives this call.
    p->openPreferences = [prefsPath] {
        SqlitePreferenceStore::Options options;
        // Where writes that cannot reach the store at the end are kept when
        // the data folder cannot take them either.
        options.journalFallbackDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        return std::unique_ptr<PreferenceStore>(new SqlitePreferenceStore(prefsPath, options));
    };
    p->setPreferencesAside = [prefsPath](const QDateTime &now) { return setStoreAside(prefsPath, now); };
    qCDebug(lcPlatform) << "plugins:" << registrar.registered;
    return p;
}

std::shared_ptr<Assets> makeDirAssets(const QString &root)
{
    return std::make_shared<DirAssets>(root);
}

std::shared_ptr<FileSystem> makeDesktopFileSystem()
{
    return std::make_shared<QtFileSystem>();
}

} // namespace quorvel

