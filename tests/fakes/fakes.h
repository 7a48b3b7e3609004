#pragma once
// Fakes of the platform for tests: in-memory, scriptable, deterministic.

#include "fakes/fake_audio_player.h"
#include "fakes/fake_room_client.h"
#include "platform/platform.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <deque>
#include <functional>

namespace quorvel::fakes {

class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override { return m_values.keys(); }
    void setValue(const QString &key, const PrefValue &value) override;
    void remove(const QString &key) override;
    void clear() override;
    void flush() override {}
    QCoro::Task<bool> whenWritten(std::chrono::milliseconds timeout) override;
    void setWriteHealthHandler(WriteHealthHandler handler) override { health = std::move(handler); }

    int writeCount = 0;  // set, remove and clear calls so far
    // Writes change the map but never reach "disk": whenWritten() answers false.
    bool failWrites = false;
    int whenWrittenCalls = 0;
    WriteHealthHandler health;  // what the program registered, for tests to call

private:
    QHash<QString, PrefValue> m_values;
};

class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    bool failReads = false;   // read() throws SecureStoreError
    bool failWrites = false;  // write() throws SecureStoreError
};

// Answers requests from a script: a handler, or queued responses in order.
class FakeHttpClient final : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override;

    void enqueue(HttpResponse response, std::chrono::milliseconds delay = {});
    // A request that never gets an answer until its own time-out.
    void enqueueHang();

    std::function<HttpResponse(const HttpRequest &)> handler;
    QList<HttpRequest> requests;

private:
    struct Scripted {
        HttpResponse response;
        std::chrono::milliseconds delay{0};
        bool hang = false;
    };
    std::deque<Scripted> m_queue;
};

class FakeAppInfo final : public AppInfo {
public:
    QString version() const override { return versionText; }
    QString uuidV4() override;
    quint32 randomBelow(quint32 bound) override { return bound ? nextRandom % bound : 0; }

    QString versionText = QStringLiteral("1.14.6+27");
    quint32 nextRandom = 0;
    int uuidCount = 0;
};

class MemoryAssets final : public Assets {
public:
    std::optional<QByteArray> read(const QString &assetPath) const override;
    QUrl url(const QString &assetPath) const override { return QUrl(QStringLiteral("memory:/") + assetPath); }
    QHash<QString, QByteArray> files;  // asset path -> content
};

class FakeFileSystem final : public FileSystem {
public:
    explicit FakeFileSystem(QString root);
    QString documentsDir() const override;
    QString tempDir() const override;
    QString cacheDir() const override;
    bool makePath(const QString &dir) override;
    QString preparePrivateFolder(const QString &dir) override;
    bool createNewFile(const QString &path) override;
    bool writeFile(const QString &path, const QByteArray &data) override;
    bool appendFile(const QString &path, const QByteArray &data) override;
    QStringList listFiles(const QString &dir) const override;
    bool removeFile(const QString &path) override;
    bool exists(const QString &path) const override;
    qint64 fileSize(const QString &path) const override;
    bool replaceFile(const QString &from, const QString &to) override;
    QCoro::Task<std::optional<QByteArray>> sha256(QString path) override;

    bool failAppends = false;   // appendFile() answers false

private:
    QString m_root;
};

// A notification scheduler that records what it was asked and fails on request.
class FakeNotificationScheduler final : public NotificationScheduler {
public:
    QCoro::Task<SchedulerResult> initialize() override;
    QCoro::Task<SchedulerResult> scheduleWeekly(WeeklyNotification notification) override;
    QCoro::Task<SchedulerResult> cancel(int id) override;

    // Set to a reason to make that operation fail.
    QString failInit;
    QString failSchedule;
    QString failScheduleLearnerText;   // what the failure tells the learner
    QString failCancel;

    int initCalls = 0;
    QList<WeeklyNotification> scheduled;   // every schedule call, in order
    QList<int> cancelled;
    // What is scheduled now, by id.
    QHash<int, WeeklyNotification> active;
};

class FakeConnectivity final : public Connectivity {
public:
    bool online() const override { return isOnline; }
    bool isOnline = true;
};

class FakeUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

class FakeAppearance final : public SystemAppearance {
public:
    bool prefersDark() const override { return dark; }
    void setDark(bool d)
    {
        dark = d;
        Q_EMIT prefersDarkChanged();
    }
    bool dark = false;
};

// A complete fake platform, installed process-wide for the lifetime of the object.
struct FakePlatform {
    FakePlatform();
    ~FakePlatform();

    std::shared_ptr<FakeSecureStore> secure;
    std::shared_ptr<FakeHttpClient> http;
    std::shared_ptr<FakeAppInfo> appInfo;
    std::shared_ptr<MemoryAssets> assets;
    std::shared_ptr<FakeConnectivity> connectivity;
    std::shared_ptr<FakeUrlLauncher> urlLauncher;
    std::shared_ptr<FakeAppearance> appearance;
    std::shared_ptr<FakeFileSystem> files;
    std::shared_ptr<FakeNotificationScheduler> notifications;
    std::shared_ptr<FakeAudioPlayer> audioPlayer;
    // Not installed until a test calls enableRooms(): by default the program
    // runs without a room client plugin.
    std::shared_ptr<FakeRoomFactory> rooms = std::make_shared<FakeRoomFactory>();
    void enableRooms() { Platform::instance().rooms = rooms; }
    // The store handed out by openPreferences (ownership moves to the caller).
    std::function<std::unique_ptr<PreferenceStore>()> openPreferences;
    // What setting the store aside does (by default: nothing to move).
    std::function<QString(const QDateTime &now)> setPreferencesAside;
    int setAsideCalls = 0;
};

QByteArray readFixture(const QString &relativePath);

// Runs a coroutine to its end in a nested event loop and passes on what it
// threw (QCoro::waitFor alone would wait forever after an exception).
inline void run(QCoro::Task<void> task)
{
    std::exception_ptr error;
    QCoro::waitFor([](QCoro::Task<void> t, std::exception_ptr &e) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}

template <typename T>
T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> out;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr &e, std::optional<T> &o) -> QCoro::Task<void> {
        try {
            o = co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), error, out));
    if (error)
        std::rethrow_exception(error);
    return std::move(*out);
}

} // namespace quorvel::fakes
