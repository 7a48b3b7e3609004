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
//
// Writes still queued when the store closes go to a small journal beside the
// file (<file>.journal), or into `journalFallbackDir` when the data folder
// cannot take it; the next open applies the journal and removes it once its
// writes are on disk. The journal is written whole to a new file and renamed
// into place, with a digest, so a kill or a full disk never leaves a torn one
// that would be applied.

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
        std::chrono::milliseconds closeWait{2000};
        // Where the journal goes when it cannot be written beside the file
        // (the learner's cache folder); empty for nowhere else.
        QString journalFallbackDir;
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
    ExitSave saveForExit(std::chrono::milliseconds wait) override;
    void setWriteHealthHandler(WriteHealthHandler handler) override;

    QString path() const { return m_path; }
    // Where the journal is kept: beside the file, and the fallback (empty
    // when there is none).
    QString journalPath() const;
    QString fallbackJournalPath() const;

private:
    struct Op {
        enum Kind { Set, Remove, Clear } kind;
        QString key;
        PrefValue value;
    };

    void open();
    // Applies the journals an earlier run left; their writes go to disk now
    // or, when that fails, wait in the queue like any other.
    void replayJournals();
    // Writes `ops` to the journal (beside the file, else the fallback) and
    // removes the other one; false when neither could be written.
    bool writeJournal(const std::deque<Op> &ops);
    void removeJournals();
    std::deque<Op> pendingSnapshot();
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
    std::deque<Op> m_queue;  // handed over, not yet on disk; the writer takes a copy and drops what it wrote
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
