/*
 * Implements the platform fakes that tests script through public fields. Preferences and secure
 * values live in hashes, HTTP answers come from a handler or a FIFO queue, files go under one
 * temporary folder per process, and the notification scheduler records every call. FakePlatform
 * builds one of each, wraps them in a Platform and installs it process-wide. Its destructor
 * installs an empty Platform, even if another FakePlatform is still alive. Counters such as
 * writeCount, initCalls and setAsideCalls let tests check how often the program used each service.
 */
#include "fakes/fakes.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quorvel::fakes {

std::optional<PrefValue> MemoryPreferenceStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? std::nullopt : std::optional<PrefValue>(*it);
}

void MemoryPreferenceStore::setValue(const QString &key, const PrefValue &value)
{
    // Every set, remove and clear bumps writeCount, even when nothing changes, such as removing an
    // absent key.
    ++writeCount;
    m_values.insert(key, value);
}

void MemoryPreferenceStore::remove(const QString &key)
{
    ++writeCount;
    m_values.remove(key);
}

// The timeout is ignored: the answer comes at once and is false only while failWrites is set.
QCoro::Task<bool> MemoryPreferenceStore::whenWritten(std::chrono::milliseconds)
{
    ++whenWrittenCalls;
    co_return !failWrites;
}

void MemoryPreferenceStore::clear()
{
    ++writeCount;
    m_values.clear();
}

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    // The throw happens inside the coroutine, so the error reaches the caller when it awaits the
    // task.
    if (failReads)
        throw SecureStoreError("keyring locked");
    const auto it = values.constFind(key);
    co_return it == values.cend() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    if (failWrites)
        throw SecureStoreError("keyring locked");
    values.insert(key, value);
    co_return;
}

// Never fails, even while failWrites is set.
QCoro::Task<void> FakeSecureStore::remove(QString key)
{
    values.remove(key);
    co_return;
}

// Every request is logged first. A handler takes over entirely and leaves the queue untouched.
// Otherwise each queued response is used once, in order, and an empty queue yields an error
// response rather than a wait.
QCoro::Task<HttpResponse> FakeHttpClient::send(HttpRequest request)
{
    requests << request;
    if (handler)
        co_return handler(request);
    if (m_queue.empty()) {
        HttpResponse r;
        r.error = QStringLiteral("no scripted response");
        co_return r;
    }
    Scripted s = m_queue.front();
    m_queue.pop_front();
    // A scripted delay at or above the request's own timeout behaves like a hang: the coroutine
    // sleeps the full timeout and returns a timed-out response, never the scripted one. Example: a
    // 2500 ms delay against a 2000 ms timeout gives timedOut after 2000 ms.
    if (s.hang || s.delay >= request.timeout) {
        co_await QCoro::sleepFor(request.timeout);
        HttpResponse r;
        r.timedOut = true;
        r.error = QStringLiteral("timed out");
        co_return r;
    }
    if (s.delay.count() > 0)
        co_await QCoro::sleepFor(s.delay);
    co_return s.response;
}

void FakeHttpClient::enqueue(HttpResponse response, std::chrono::milliseconds delay)
{
    m_queue.push_back({std::move(response), delay, false});
}

void FakeHttpClient::enqueueHang()
{
    m_queue.push_back({{}, {}, true});
}

QString FakeAppInfo::uuidV4()
{
    // The count starts at 1 and is zero-padded into the last 12 digits, so ids are distinct and
    // repeat across fresh instances: the third call ends in 000000000003.
    ++uuidCount;
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(uuidCount, 12, 10, QLatin1Char('0'));
}

std::optional<QByteArray> MemoryAssets::read(const QString &assetPath) const
{
    const auto it = files.constFind(assetPath);
    return it == files.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

FakeFileSystem::FakeFileSystem(QString root) : m_root(std::move(root)) {}
// The three folders sit under the root passed in, and nothing here creates them.
QString FakeFileSystem::documentsDir() const { return m_root + QStringLiteral("/Documents"); }
QString FakeFileSystem::tempDir() const { return m_root + QStringLiteral("/tmp"); }
QString FakeFileSystem::cacheDir() const { return m_root + QStringLiteral("/cache"); }
bool FakeFileSystem::makePath(const QString &dir) { return QDir().mkpath(dir); }
QString FakeFileSystem::preparePrivateFolder(const QString &dir)
{
    // An empty string means success; otherwise the text names the folder that could not be made.
    return QDir().mkpath(dir) ? QString() : QStringLiteral("cannot make %1").arg(dir);
}
bool FakeFileSystem::createNewFile(const QString &path)
{
    QFile f(path);
    // NewOnly makes this fail when the file already exists.
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}
bool FakeFileSystem::writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}
bool FakeFileSystem::appendFile(const QString &path, const QByteArray &data)
{
    if (failAppends)
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(data) == data.size();
}
QStringList FakeFileSystem::listFiles(const QString &dir) const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
bool FakeFileSystem::removeFile(const QString &path) { return QFile::remove(path); }
bool FakeFileSystem::exists(const QString &path) const { return QFile::exists(path); }
qint64 FakeFileSystem::fileSize(const QString &path) const
{
    const QFileInfo info(path);
    // Folders and missing paths give -1.
    return info.isFile() ? info.size() : -1;
}
bool FakeFileSystem::replaceFile(const QString &from, const QString &to)
{
    // Uses the C library rename on the encoded names, so replacing an existing target follows the
    // host system's rules.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
QCoro::Task<std::optional<QByteArray>> FakeFileSystem::sha256(QString path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    // The result is the raw 32-byte digest, not hex. A file that cannot be opened gives nullopt.
    co_return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QCoro::Task<SchedulerResult> FakeNotificationScheduler::initialize()
{
    ++initCalls;
    // An empty failInit means success.
    co_return failInit.isEmpty() ? SchedulerResult::success() : SchedulerResult::failure(failInit);
}

QCoro::Task<SchedulerResult> FakeNotificationScheduler::scheduleWeekly(WeeklyNotification notification)
{
    // The call is recorded before the failure check, so a failed schedule appears in scheduled but
    // not in active.
    scheduled << notification;
    if (!failSchedule.isEmpty()) {
        SchedulerResult r = SchedulerResult::failure(failSchedule);
        r.learnerText = failScheduleLearnerText;
        co_return r;
    }
    active.insert(notification.id, notification);
    co_return SchedulerResult::success();
}

QCoro::Task<SchedulerResult> FakeNotificationScheduler::cancel(int id)
{
    // A failed cancel is still recorded but leaves the notification in active.
    cancelled << id;
    if (!failCancel.isEmpty())
        co_return SchedulerResult::failure(failCancel);
    active.remove(id);
    co_return SchedulerResult::success();
}

namespace {
// The folder is created on the first call, shared by every FakeFileSystem in the process, and
// removed when the static is destroyed at exit.
QString tempRoot()
{
    static QTemporaryDir dir;
    return dir.path();
}
} // namespace

FakePlatform::FakePlatform()
    : secure(std::make_shared<FakeSecureStore>()), http(std::make_shared<FakeHttpClient>()),
      appInfo(std::make_shared<FakeAppInfo>()), assets(std::make_shared<MemoryAssets>()),
      connectivity(std::make_shared<FakeConnectivity>()), urlLauncher(std::make_shared<FakeUrlLauncher>()),
      appearance(std::make_shared<FakeAppearance>()), files(std::make_shared<FakeFileSystem>(tempRoot())),
      notifications(std::make_shared<FakeNotificationScheduler>()), audioPlayer(std::make_shared<FakeAudioPlayer>())
{
    // By default each opening hands out a fresh empty store, so nothing persists between openings.
    openPreferences = [] { return std::unique_ptr<PreferenceStore>(new MemoryPreferenceStore); };
    auto p = std::make_unique<Platform>();
    p->secureStore = secure;
    p->http = http;
    p->appInfo = appInfo;
    p->assets = assets;
    p->connectivity = connectivity;
    p->urlLauncher = urlLauncher;
    p->appearance = appearance;
    p->files = files;
    p->notifications = notifications;
    p->audioPlayer = audioPlayer;
    // Forwarding through this lets a test replace openPreferences or setPreferencesAside after
    // installation. The lambdas capture this, so they rely on the destructor swapping this
    // Platform out.
    p->openPreferences = [this] { return openPreferences(); };
    // Each call is counted. With no test function set, it throws PrefOpenError.
    p->setPreferencesAside = [this](const QDateTime &now) -> QString {
        ++setAsideCalls;
        if (!setPreferencesAside)
            throw PrefOpenError("找不到偏好設定數據庫");
        return setPreferencesAside(now);
    };
    Platform::install(std::move(p));
}

FakePlatform::~FakePlatform()
{
    Platform::install(std::make_unique<Platform>());
}

QByteArray readFixture(const QString &relativePath)
{
    // Paths are relative to the QUORVEL_FIXTURES folder. A file that cannot be opened gives an
    // empty array, the same as an empty file.
    QFile f(QStringLiteral(QUORVEL_FIXTURES "/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace quorvel::fakes
