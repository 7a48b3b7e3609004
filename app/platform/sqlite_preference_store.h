#pragma once
// Preference store on SQLite. The in-memory map is the live copy; one writer
// thread persists every change in the order it was made (WAL, synchronous=FULL),
// so a crash or kill leaves a prefix of the writes on disk and the UI never waits.

#include "platform/preference_store.h"

#include <QHash>
#include <QObject>
#include <vector>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct sqlite3;

namespace quorvel {

class SqlitePreferenceStore final : public PreferenceStore {
public:
    // Opens or creates the database; throws PrefOpenError with a readable reason.
    explicit SqlitePreferenceStore(const QString &path, int busyTimeoutMs = 3000);
    ~SqlitePreferenceStore() override;

    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override;
    void setValue(const QString &key, const PrefValue &value) override;
    void remove(const QString &key) override;
    void clear() override;
    void flush() override;

    QString path() const { return m_path; }

private:
    struct Op {
        enum Kind { Set, Remove, Clear } kind;
        QString key;
        PrefValue value;
    };

    void enqueue(Op op);
    // Moves the outbox to the writer's queue; without `wait` it gives up when
    // the writer holds the lock and retries from the event loop instead.
    void handOver(bool wait);
    void writerLoop();
    bool apply(const Op &op);

    QString m_path;
    sqlite3 *m_db = nullptr;
    QHash<QString, PrefValue> m_values;  // UI thread only
    std::vector<Op> m_outbox;            // UI thread only: not yet handed over
    QObject m_retryContext;              // drops a pending retry with the store
    bool m_retryPending = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Op> m_queue;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_writer;
};

} // namespace quorvel
