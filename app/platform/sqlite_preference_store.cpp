#include "platform/sqlite_preference_store.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <sqlite3.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace quorvel {

namespace {

constexpr int kSchemaVersion = 1;

QString sqliteMessage(sqlite3 *db, int rc)
{
    const char *msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
}

bool exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        qCWarning(lcStore) << "sqlite:" << sql << (err ? err : "");
        sqlite3_free(err);
        return false;
    }
    return true;
}

QByteArray encodeList(const QStringList &list)
{
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> decodeList(const QByteArray &text)
{
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const auto &v : doc.array()) {
        if (!v.isString())
            return std::nullopt;
        out << v.toString();
    }
    return out;
}

// RAII statement so every early return finalises.
struct Stmt {
    sqlite3_stmt *s = nullptr;
    Stmt(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

} // namespace

SqlitePreferenceStore::SqlitePreferenceStore(const QString &path, int busyTimeoutMs) : m_path(path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw PrefOpenError(QStringLiteral("無法建立資料夾 %1").arg(info.absolutePath()).toStdString());

    int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    auto fail = [this](const QString &what, int code) {
        const QString reason = QStringLiteral("偏好設定數據庫 %1 %2：%3").arg(m_path, what, sqliteMessage(m_db, code));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw PrefOpenError(reason.toStdString());
    };
    if (rc != SQLITE_OK)
        fail(QStringLiteral("無法打開"), rc);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);

    // Touch the file for real: a foreign or corrupt file fails here, before we
    // change anything in it.
    int version = 0;
    {
        Stmt st(m_db, "PRAGMA user_version");
        if (!st)
            fail(QStringLiteral("無法讀取"), sqlite3_errcode(m_db));
        rc = sqlite3_step(st.s);
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("無法讀取"), rc);
        version = sqlite3_column_int(st.s, 0);
    }
    if (version > kSchemaVersion)
        fail(QStringLiteral("來自更新的版本"), SQLITE_ERROR);

    {
        Stmt st(m_db, "PRAGMA journal_mode=WAL");
        rc = st ? sqlite3_step(st.s) : sqlite3_errcode(m_db);
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("無法啟用日誌"), rc);
    }
    if (!exec(m_db, "PRAGMA synchronous=FULL"))
        fail(QStringLiteral("無法初始化"), sqlite3_errcode(m_db));
    // A new file gets its schema once; an existing one is only read here.
    if (version < kSchemaVersion
        && (!exec(m_db, "CREATE TABLE IF NOT EXISTS prefs("
                        "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID")
            || !exec(m_db, "PRAGMA user_version=1")))
        fail(QStringLiteral("無法初始化"), sqlite3_errcode(m_db));

    Stmt st(m_db, "SELECT key, type, value FROM prefs");
    if (!st)
        fail(QStringLiteral("無法讀取"), sqlite3_errcode(m_db));
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        const auto key = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
        const int type = sqlite3_column_int(st.s, 1);
        switch (static_cast<PrefType>(type)) {
        case PrefType::Text:
            m_values.insert(key, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 2)),
                                                   sqlite3_column_bytes(st.s, 2)));
            break;
        case PrefType::Integer:
            m_values.insert(key, qint64(sqlite3_column_int64(st.s, 2)));
            break;
        case PrefType::Real:
            m_values.insert(key, sqlite3_column_double(st.s, 2));
            break;
        case PrefType::Boolean:
            m_values.insert(key, sqlite3_column_int(st.s, 2) != 0);
            break;
        case PrefType::TextList: {
            const QByteArray raw(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 2)),
                                 sqlite3_column_bytes(st.s, 2));
            if (auto list = decodeList(raw))
                m_values.insert(key, *list);
            else
                qCWarning(lcStore) << "undecodable list under" << key << "ignored";
            break;
        }
        default:
            qCWarning(lcStore) << "unknown value type" << type << "under" << key << "ignored";
        }
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("無法讀取"), rc);

    m_writer = std::thread([this] { writerLoop(); });
}

SqlitePreferenceStore::~SqlitePreferenceStore()
{
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    sqlite3_close(m_db);
}

std::optional<PrefValue> SqlitePreferenceStore::value(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return *it;
}

QStringList SqlitePreferenceStore::keys() const
{
    return m_values.keys();
}

void SqlitePreferenceStore::setValue(const QString &key, const PrefValue &value)
{
    m_values.insert(key, value);
    enqueue({Op::Set, key, value});
}

void SqlitePreferenceStore::remove(const QString &key)
{
    m_values.remove(key);
    enqueue({Op::Remove, key, {}});
}

void SqlitePreferenceStore::clear()
{
    m_values.clear();
    enqueue({Op::Clear, {}, {}});
}

void SqlitePreferenceStore::flush()
{
    handOver(true);
    std::unique_lock lock(m_mutex);
    m_drained.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void SqlitePreferenceStore::enqueue(Op op)
{
    m_outbox.push_back(std::move(op));
    handOver(false);
}

void SqlitePreferenceStore::handOver(bool wait)
{
    if (m_outbox.empty())
        return;
    std::unique_lock lock(m_mutex, std::defer_lock);
    if (wait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        // The writer is swapping its queue (or was preempted while doing so):
        // never make the UI thread wait for it.
        if (!m_retryPending && QCoreApplication::instance()) {
            m_retryPending = true;
            QTimer::singleShot(0, &m_retryContext, [this] {
                m_retryPending = false;
                handOver(false);
            });
        }
        return;
    }
    for (Op &op : m_outbox)
        m_queue.push_back(std::move(op));
    lock.unlock();
    m_outbox.clear();
    m_wake.notify_one();
}

void SqlitePreferenceStore::writerLoop()
{
    // Below the UI thread's priority: on a busy machine the scheduler should
    // let the writer wait rather than take a time slice from the UI.
#if defined(__linux__)
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#elif defined(_WIN32)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty() && m_stop)
            return;
        // Everything queued so far goes into one transaction, in order; a crash
        // therefore loses at most a suffix of the writes.
        std::deque<Op> batch;
        batch.swap(m_queue);
        m_busy = true;
        lock.unlock();

        exec(m_db, "BEGIN IMMEDIATE");
        for (const Op &op : batch)
            apply(op);
        if (!exec(m_db, "COMMIT"))
            exec(m_db, "ROLLBACK");
        batch.clear();  // freed before taking the lock the UI thread waits on

        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

bool SqlitePreferenceStore::apply(const Op &op)
{
    int rc = SQLITE_OK;
    switch (op.kind) {
    case Op::Clear:
        return exec(m_db, "DELETE FROM prefs");
    case Op::Remove: {
        Stmt st(m_db, "DELETE FROM prefs WHERE key = ?1");
        const QByteArray k = op.key.toUtf8();
        sqlite3_bind_text(st.s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st.s);
        break;
    }
    case Op::Set: {
        Stmt st(m_db, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value");
        const QByteArray k = op.key.toUtf8();
        sqlite3_bind_text(st.s, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st.s, 2, int(prefTypeOf(op.value)));
        QByteArray text;
        std::visit([&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                text = v.toUtf8();
                sqlite3_bind_text(st.s, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, qint64>) {
                sqlite3_bind_int64(st.s, 3, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(st.s, 3, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int(st.s, 3, v ? 1 : 0);
            } else {
                text = encodeList(v);
                sqlite3_bind_text(st.s, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }, op.value);
        rc = sqlite3_step(st.s);
        break;
    }
    }
    if (rc != SQLITE_DONE) {
        // Reported nowhere but the log: the in-memory value stays authoritative.
        qCWarning(lcStore) << "write of" << op.key << "failed:" << sqliteMessage(m_db, rc);
        return false;
    }
    return true;
}

} // namespace quorvel
