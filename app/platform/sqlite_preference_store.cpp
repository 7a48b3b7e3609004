#include "platform/sqlite_preference_store.h"

#include "platform/replace_file.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <tuple>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <sqlite3.h>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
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

bool exec(sqlite3 *db, const char *sql, bool quiet = false)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        if (!quiet)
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

// An empty file is a new, empty database to SQLite; made here, it gets our mode.
void createPrivateFile(const QString &path)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
#else
    Q_UNUSED(path);
#endif
}

// An existing store of ours (and its journal files) made private, in case an
// earlier version created it readable by others.
void makePrivate(const QString &path)
{
#if defined(Q_OS_UNIX)
    for (const QString &f : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
        if (QFileInfo::exists(f))
            ::chmod(QFile::encodeName(f).constData(), 0600);
#else
    Q_UNUSED(path);
#endif
}

// What besides our one table the database holds ("" when nothing): a file
// another program keeps at our path must not be changed by us.
QString foreignContent(sqlite3 *db)
{
    QStringList others;
    bool ours = false;
    {
        Stmt st(db, "SELECT type, name FROM sqlite_master");
        if (!st)
            return QStringLiteral("無法讀取的結構");
        while (sqlite3_step(st.s) == SQLITE_ROW) {
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 1)));
            if (type == u"table" && name == u"prefs")
                ours = true;
            else
                others << QStringLiteral("%1 %2").arg(type, name);
        }
    }
    if (!others.isEmpty()) {
        if (others.size() > 3)
            others = others.first(3) << QStringLiteral("…");
        return others.join(QStringLiteral("、"));
    }
    if (!ours)
        return {};
    // A table of that name with other columns is someone else's too.
    QStringList columns;
    Stmt st(db, "SELECT name FROM pragma_table_info('prefs')");
    while (st && sqlite3_step(st.s) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
    if (columns != QStringList{QStringLiteral("key"), QStringLiteral("type"), QStringLiteral("value")})
        return QStringLiteral("table prefs(%1)").arg(columns.join(QStringLiteral(", ")));
    return {};
}

} // namespace

// Only the last write of each key matters inside one transaction, and nothing
// before a clear: a batch that waited through a long failure stays small.
void SqlitePreferenceStore::coalesce(std::deque<Op> &batch)
{
    if (batch.size() < 2)
        return;
    std::deque<Op> kept;
    QSet<QString> seen;
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
        if (it->kind == Op::Clear) {
            kept.push_front(std::move(*it));
            break;
        }
        if (seen.contains(it->key))
            continue;
        seen.insert(it->key);
        kept.push_front(std::move(*it));
    }
    batch.swap(kept);
}

SqlitePreferenceStore::SqlitePreferenceStore(const QString &path, int busyTimeoutMs)
    : SqlitePreferenceStore(path, Options{busyTimeoutMs})
{
}

SqlitePreferenceStore::SqlitePreferenceStore(const QString &path, const Options &options)
    : m_path(path), m_options(options)
{
    open();
    replayJournals();
    m_writer = std::thread([this] { writerLoop(); });
}

void SqlitePreferenceStore::open()
{
    const QFileInfo info(m_path);
    if (!makePrivateFolder(info.absolutePath()))
        throw PrefOpenError(QStringLiteral("無法建立資料夾 %1").arg(info.absolutePath()).toStdString());
    // The learner's data is for the learner's eyes: the file, and the journal
    // files SQLite creates with the file's own mode, are 0600.
    const bool existed = info.exists();
    if (!existed)
        createPrivateFile(m_path);

    int rc = sqlite3_open_v2(m_path.toUtf8().constData(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    auto fail = [this](const QString &what, int code) {
        const QString reason = QStringLiteral("偏好設定數據庫 %1 %2：%3").arg(m_path, what, sqliteMessage(m_db, code));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw PrefOpenError(reason.toStdString());
    };
    if (rc != SQLITE_OK)
        fail(QStringLiteral("無法打開"), rc);
    sqlite3_busy_timeout(m_db, m_options.busyTimeoutMs);

    // Only read until we know the file is ours: empty, or holding our one
    // table. Anything else is another program's database and stays untouched
    // (no journal mode, no version, no table of ours added).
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
    if (const QString foreign = foreignContent(m_db); !foreign.isEmpty()) {
        const QString reason =
            QStringLiteral("偏好設定數據庫 %1 不是本程式的檔案（其中有 %2），未作任何更改").arg(m_path, foreign);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw PrefOpenError(reason.toStdString());
    }
    if (existed)
        makePrivate(m_path);

    // A store that cannot be written would lose every change of this run:
    // say so now rather than fail quietly at the first write. SQLite opens a
    // file it may not write (read-only, immutable) read-only without a word,
    // and then even takes a write lock, so ask the connection itself.
    if (sqlite3_db_readonly(m_db, "main") != 0) {
        const QString reason =
            QStringLiteral("偏好設定數據庫 %1 無法寫入：檔案是唯讀的或不可更改").arg(m_path);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw PrefOpenError(reason.toStdString());
    }
    if (!exec(m_db, "BEGIN IMMEDIATE"))
        fail(QStringLiteral("無法寫入"), sqlite3_errcode(m_db));
    exec(m_db, "ROLLBACK");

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
}

SqlitePreferenceStore::~SqlitePreferenceStore()
{
    const bool written = flushFor(m_options.closeWait);
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
    // The writer has stopped: what is queued now is exactly what is not on disk.
    if (written || m_queue.empty()) {
        removeJournals();
    } else {
        std::deque<Op> rest = m_queue;
        coalesce(rest);
        if (writeJournal(rest))
            qCWarning(lcStore) << rest.size() << "writes kept in the journal for the next start";
        else
            qCCritical(lcStore) << rest.size() << "writes could neither be saved nor kept in a journal";
    }
    sqlite3_close(m_db);
}

std::deque<SqlitePreferenceStore::Op> SqlitePreferenceStore::pendingSnapshot()
{
    handOver(true);
    std::deque<Op> ops;
    {
        std::lock_guard lock(m_mutex);
        ops = m_queue;
    }
    coalesce(ops);
    return ops;
}

ExitSave SqlitePreferenceStore::saveForExit(std::chrono::milliseconds wait)
{
    if (flushFor(wait)) {
        removeJournals();
        return ExitSave::Saved;
    }
    const std::deque<Op> ops = pendingSnapshot();
    if (ops.empty()) {
        removeJournals();
        return ExitSave::Saved;
    }
    // The writer keeps trying until the store closes, which writes the
    // journal again with whatever is still missing then.
    return writeJournal(ops) ? ExitSave::Kept : ExitSave::Lost;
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
    flushFor(std::chrono::milliseconds::max());
}

bool SqlitePreferenceStore::flushFor(std::chrono::milliseconds timeout)
{
    handOver(true);
    std::unique_lock lock(m_mutex);
    const auto written = [this] { return m_queue.empty() && !m_busy; };
    if (timeout == std::chrono::milliseconds::max()) {
        m_drained.wait(lock, written);
        return true;
    }
    return m_drained.wait_for(lock, timeout, written);
}

QCoro::Task<bool> SqlitePreferenceStore::whenWritten(std::chrono::milliseconds timeout)
{
    // Looked at every few milliseconds from the event loop: the writer is
    // never waited for on this thread.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        handOver(true);
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty() && !m_busy)
                co_return true;
        }
        if (clock.elapsed() >= timeout.count())
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

void SqlitePreferenceStore::setWriteHealthHandler(WriteHealthHandler handler)
{
    m_health = std::move(handler);
}

void SqlitePreferenceStore::tellHealth(WriteHealth health, const QString &detail)
{
    // From the writer thread to the thread that owns the store; dropped if
    // the store is gone by then.
    QMetaObject::invokeMethod(
        &m_uiContext,
        [this, health, detail] {
            if (m_health)
                m_health(health, detail);
        },
        Qt::QueuedConnection);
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
            QTimer::singleShot(0, &m_uiContext, [this] {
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
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> failingSince;
    bool reported = false;
    std::chrono::milliseconds pause{0};

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) {
            if (!m_queue.empty())
                qCWarning(lcStore) << m_queue.size() << "writes not saved at close";
            m_drained.notify_all();
            return;
        }
        // Everything queued so far goes into one transaction, in order; a crash
        // therefore loses at most a suffix of the writes. The queue keeps its
        // ops until they are on disk, so it always shows what is not.
        std::deque<Op> batch = m_queue;
        const std::size_t taken = batch.size();
        m_busy = true;
        lock.unlock();

        coalesce(batch);
        const Clock::time_point attempt = Clock::now();
        QString error;
        const bool ok = commit(batch, error);
        if (ok)
            batch.clear();  // freed before taking the lock the UI thread waits on

        lock.lock();
        m_busy = false;
        if (ok) {
            m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(taken));
            if (failingSince)
                qCInfo(lcStore) << "writes succeed again";
            failingSince.reset();
            pause = {};
            if (reported) {
                reported = false;
                tellHealth(WriteHealth::Recovered, {});
            }
            if (m_queue.empty())
                m_drained.notify_all();
            continue;
        }

        // Nothing of the batch is on disk: it stays at the front of the queue,
        // ahead of what was queued meanwhile, in its coalesced form (a long
        // failure keeps it small), and is tried again after a pause.
        m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(taken));
        m_queue.insert(m_queue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
        if (!failingSince) {
            failingSince = attempt;
            qCWarning(lcStore) << "write failed, kept for retrying:" << error;
        }
        if (!reported && Clock::now() - *failingSince >= m_options.reportAfter) {
            reported = true;
            tellHealth(WriteHealth::Failing, error);
        }
        pause = pause == std::chrono::milliseconds{} ? m_options.firstRetry : std::min(pause * 2, m_options.longestRetry);
        m_wake.wait_for(lock, pause, [this] { return m_stop; });
    }
}

bool SqlitePreferenceStore::commit(const std::deque<Op> &batch, QString &error)
{
    if (!exec(m_db, "BEGIN IMMEDIATE", true)) {
        error = sqliteMessage(m_db, sqlite3_errcode(m_db));
        return false;
    }
    for (const Op &op : batch) {
        if (!apply(op, error)) {
            exec(m_db, "ROLLBACK", true);
            return false;
        }
    }
    if (!exec(m_db, "COMMIT", true)) {
        error = sqliteMessage(m_db, sqlite3_errcode(m_db));
        exec(m_db, "ROLLBACK", true);
        return false;
    }
    return true;
}

bool SqlitePreferenceStore::apply(const Op &op, QString &error)
{
    int rc = SQLITE_OK;
    switch (op.kind) {
    case Op::Clear:
        if (exec(m_db, "DELETE FROM prefs", true))
            return true;
        error = sqliteMessage(m_db, sqlite3_errcode(m_db));
        return false;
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
        error = QStringLiteral("%1: %2").arg(op.key, sqliteMessage(m_db, rc));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- journal
//
// "QVJ1", the payload's length (4 bytes, big-endian), the payload (a
// QDataStream of the ops) and its SHA-256. Anything else is not applied.

namespace {

constexpr char kJournalMagic[] = "QVJ1";
constexpr qint64 kJournalLimit = qint64(64) << 20;

} // namespace

QString SqlitePreferenceStore::journalPath() const
{
    return m_path + QStringLiteral(".journal");
}

QString SqlitePreferenceStore::fallbackJournalPath() const
{
    if (m_options.journalFallbackDir.isEmpty())
        return {};
    // Named after the store's path: one cache folder may serve several stores.
    const QString absolute = QFileInfo(m_path).absoluteFilePath();
    const QByteArray tag = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(m_options.journalFallbackDir)
        .filePath(QFileInfo(m_path).completeBaseName() + QLatin1Char('-') + QString::fromLatin1(tag)
                  + QStringLiteral(".journal"));
}

bool SqlitePreferenceStore::writeJournal(const std::deque<Op> &ops)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(ops.size());
        for (const Op &op : ops) {
            out << quint8(op.kind) << op.key;
            if (op.kind != Op::Set)
                continue;
            out << quint8(prefTypeOf(op.value));
            std::visit([&out](const auto &v) { out << v; }, op.value);
        }
    }
    QByteArray bytes(kJournalMagic, 4);
    const quint32 size = quint32(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((size >> shift) & 0xff));
    bytes += payload;
    bytes += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);

    const QString beside = journalPath();
    const QString fallback = fallbackJournalPath();
    if (replaceFileWith(beside, bytes)) {
        if (!fallback.isEmpty())
            QFile::remove(fallback);
        return true;
    }
    qCWarning(lcStore) << "cannot write the journal beside the store; trying the cache folder";
    if (!fallback.isEmpty() && makePrivateFolder(QFileInfo(fallback).absolutePath())
        && replaceFileWith(fallback, bytes)) {
        QFile::remove(beside);
        return true;
    }
    return false;
}

void SqlitePreferenceStore::removeJournals()
{
    for (const QString &p : {journalPath(), fallbackJournalPath()})
        if (!p.isEmpty() && QFileInfo::exists(p) && !QFile::remove(p))
            qCWarning(lcStore) << "cannot remove the applied journal" << p;
}

namespace {

// The ops of a journal file, or nothing when it is not a whole journal of ours.
std::optional<std::vector<std::tuple<int, QString, PrefValue>>> readJournal(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kJournalLimit)
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 8 + 32 || !bytes.startsWith(QByteArray(kJournalMagic, 4)))
        return std::nullopt;
    quint32 size = 0;
    for (int i = 4; i < 8; ++i)
        size = (size << 8) | quint8(bytes[i]);
    if (qint64(size) != bytes.size() - 8 - 32)
        return std::nullopt;
    const QByteArray payload = bytes.mid(8, size);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != bytes.right(32))
        return std::nullopt;

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    in >> count;
    std::vector<std::tuple<int, QString, PrefValue>> ops;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        quint8 kind = 0;
        QString key;
        in >> kind >> key;
        PrefValue value;
        if (kind == 0) {
            quint8 type = 0;
            in >> type;
            switch (PrefType(type)) {
            case PrefType::Text: { QString v; in >> v; value = v; break; }
            case PrefType::Integer: { qint64 v = 0; in >> v; value = v; break; }
            case PrefType::Real: { double v = 0; in >> v; value = v; break; }
            case PrefType::Boolean: { bool v = false; in >> v; value = v; break; }
            case PrefType::TextList: { QStringList v; in >> v; value = v; break; }
            default: return std::nullopt;
            }
        } else if (kind > 2) {
            return std::nullopt;
        }
        ops.emplace_back(int(kind), std::move(key), std::move(value));
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return ops;
}

} // namespace

void SqlitePreferenceStore::replayJournals()
{
    QList<QFileInfo> found;
    for (const QString &p : {journalPath(), fallbackJournalPath()})
        if (!p.isEmpty() && QFileInfo::exists(p))
            found << QFileInfo(p);
    if (found.isEmpty())
        return;
    // The older one first: the newer was written after it was applied.
    std::sort(found.begin(), found.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() < b.lastModified(); });
    std::deque<Op> replayed;
    for (const QFileInfo &file : found) {
        const auto ops = readJournal(file.filePath());
        if (!ops) {
            // Kept for a person to look at, never applied half.
            const QString aside = file.filePath() + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::rename(file.filePath(), aside);
            qCWarning(lcStore) << "journal unreadable, set aside as" << aside;
            continue;
        }
        for (const auto &[kind, key, value] : *ops) {
            switch (kind) {
            case Op::Set: m_values.insert(key, value); break;
            case Op::Remove: m_values.remove(key); break;
            default: m_values.clear(); break;
            }
            replayed.push_back(Op{Op::Kind(kind), key, value});
        }
    }
    if (replayed.empty()) {
        return;
    }
    std::deque<Op> batch = replayed;
    coalesce(batch);
    QString error;
    if (commit(batch, error)) {
        qCInfo(lcStore) << replayed.size() << "writes of the journal applied";
        removeJournals();
    } else {
        // Still not writable: they wait in the queue, and the journal stays
        // until they are on disk.
        qCWarning(lcStore) << "journal applied in memory, its writes wait:" << error;
        m_queue = std::move(replayed);
    }
}

} // namespace quorvel

namespace quorvel {

// Creates the folder and any missing parents, each readable by the user only.
// A folder that exists already is left as it is: it may be shared.
bool makePrivateFolder(const QString &folder)
{
    QStringList missing;
    for (QString d = QDir(folder).absolutePath(); !QFileInfo::exists(d);) {
        missing.prepend(d);
        const QString parent = QFileInfo(d).absolutePath();
        if (parent == d)
            break;
        d = parent;
    }
    for (const QString &m : missing) {
        if (!QDir().mkdir(m) && !QFileInfo(m).isDir())
            return false;
#if defined(Q_OS_UNIX)
        ::chmod(QFile::encodeName(m).constData(), 0700);
#endif
    }
    return QFileInfo(folder).isDir();
}

QString setStoreAside(const QString &path, const QDateTime &now)
{
    const QFileInfo info(path);
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString suffix = info.completeSuffix().isEmpty() ? QString() : QLatin1Char('.') + info.completeSuffix();
    QString target;
    for (int n = 1;; ++n) {
        const QString name = info.baseName() + QLatin1Char('.') + stamp
                             + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + suffix;
        target = info.dir().filePath(name);
        if (!QFileInfo::exists(target) && !QFileInfo::exists(target + QStringLiteral("-wal")))
            break;
    }
    // The journal files go with the file: without its WAL the copy would
    // miss the last writes.
    QStringList moved;
    for (const QString &tail : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString from = path + tail;
        if (!QFileInfo::exists(from))
            continue;
        if (!QFile::rename(from, target + tail)) {
            for (const QString &t : moved)
                QFile::rename(target + t, path + t);
            throw PrefOpenError(QStringLiteral("無法把 %1 移到 %2").arg(from, target + tail).toStdString());
        }
        moved << tail;
    }
    if (moved.isEmpty())
        throw PrefOpenError(QStringLiteral("找不到 %1").arg(path).toStdString());
    return target;
}

} // namespace quorvel
