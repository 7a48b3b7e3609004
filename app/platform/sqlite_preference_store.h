#pragma once
// Preference store on SQLite. The in-memory map is the live copy; one writer
// thread persists every change in the order it was made (WAL, synchronous=FULL),
// so a crash or kill leaves a prefix of the writes on disk and the UI never waits.
//
// A batch that cannot be written (the database is locked by another process,
// the file became read-only, the disk is full) is kept, in order, and tried
// again with growing pauses; later writes queue behind it, so the newest value
// of a key is still the one that ends up on disk. After `reportAfter` of
// failing the health handler hears about it once, and once more on recovery.

#include "platform/preference_store.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;

namespace quorvel {

class SqlitePreferenceStore final : public PreferenceStore {
public:
    struct Options {
        int busyTimeoutMs = 3000;
        std::chrono::milliseconds firstRetry{100};
        std::chrono::milliseconds longestRetry{2000};
        std::chrono::milliseconds reportAfter{10000};
        // How long closing the store waits for writes that keep failing.
        std::chrono::milliseconds closeWait{5000};
    };

    // Opens or creates the database; throws PrefOpenError with a readable
    // reason when it cannot be opened, is not ours (a file holding anything
    // but our table is left exactly as it was) or cannot be written.
    explicit SqlitePreferenceStore(const QString &path, int busyTimeoutMs = 3000);
    SqlitePreferenceStore(const QString &path, const Options &options);
    ~SqlitePreferenceStore() override;

    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override;
    void setValue(const QString &key, const PrefValue &value) override;
    void remove(const QString &key) override;
    void clear() override;
    void flush() override;
    bool flushFor(std::chrono::milliseconds timeout) override;
    QCoro::Task<bool> whenWritten(std::chrono::milliseconds timeout) override;
    void setWriteHealthHandler(WriteHealthHandler handler) override;

    QString path() const { return m_path; }

private:
    struct Op {
        enum Kind { Set, Remove, Clear } kind;
        QString key;
        PrefValue value;
    };

    void open();
    void enqueue(Op op);
    // Moves the outbox to the writer's queue; without `wait` it gives up when
    // the writer holds the lock and retries from the event loop instead.
    void handOver(bool wait);
    void writerLoop();
    static void coalesce(std::deque<Op> &batch);
    // One transaction; on failure nothing of it is on disk and `error` says why.
    bool commit(const std::deque<Op> &batch, QString &error);
    bool apply(const Op &op, QString &error);
    void tellHealth(WriteHealth health, const QString &detail);

    QString m_path;
    Options m_options;
    sqlite3 *m_db = nullptr;
    QHash<QString, PrefValue> m_values;  // UI thread only
    std::vector<Op> m_outbox;            // UI thread only: not yet handed over
    QObject m_uiContext;                 // runs retries and health reports on the UI thread
    bool m_retryPending = false;
    WriteHealthHandler m_health;         // UI thread only

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Op> m_queue;  // handed over, not yet on disk (a failed batch waits at its front)
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_writer;
};

// Creates a folder of learner data and any missing parents, each 0700 (a
// folder that exists is left as it is: it may be shared). False on failure.
bool makePrivateFolder(const QString &folder);

// Moves a store that cannot be used (its file and the journal files beside
// it) to a dated name in the same folder, so the program can start afresh
// without deleting anything: preferences.sqlite becomes
// preferences.2026-12-15_18-12-00.sqlite. Returns the new path of the file;
// throws PrefOpenError when it cannot be moved (then nothing was moved).
// The store must not be open.
QString setStoreAside(const QString &path, const QDateTime &now);

} // namespace quorvel
