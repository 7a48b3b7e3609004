#pragma once
// The persistent key-value store of learner data and settings.
//
// Reads come from the in-memory copy and never wait; writes update that copy at
// once and are persisted in order behind the caller's back.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace quorvel {

using PrefValue = std::variant<QString, qint64, double, bool, QStringList>;

enum class PrefType { Text = 0, Integer = 1, Real = 2, Boolean = 3, TextList = 4 };

PrefType prefTypeOf(const PrefValue &v);
const char *prefTypeName(PrefType t);

// Raised by the typed getters when a key holds a value of another type.
class PrefTypeError : public std::runtime_error {
public:
    PrefTypeError(const QString &key, PrefType stored, PrefType asked);
};

// Raised when the store cannot be opened at all (locked, unreadable, not a database).
class PrefOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised by callers that must have a value on disk before going on.
class PrefWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What became of the writes when the program ends.
enum class ExitSave {
    Saved,  // every write is on disk
    Kept,   // some could not reach the store; they are kept aside and applied at the next start
    Lost,   // some could neither reach the store nor be kept aside
};

// How persisting the writes goes, told to the program so it can tell the learner.
enum class WriteHealth {
    Failing,    // writes have kept failing for a while; they stay queued and are retried
    Recovered,  // everything queued meanwhile is on disk again
};
using WriteHealthHandler = std::function<void(WriteHealth health, const QString &detail)>;

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<PrefValue> value(const QString &key) const = 0;
    virtual QStringList keys() const = 0;
    virtual void setValue(const QString &key, const PrefValue &value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual void clear() = 0;
    // Blocks until every queued write is on disk. Called at normal exit.
    virtual void flush() = 0;
    // The same with a limit: true when every write accepted so far is on disk,
    // false when `timeout` passed first (the writes stay queued).
    virtual bool flushFor(std::chrono::milliseconds timeout)
    {
        (void)timeout;
        flush();
        return true;
    }
    // At the end of the program: waits at most `wait` for the writes; what is
    // not on disk by then is kept where the next start finds and applies it.
    virtual ExitSave saveForExit(std::chrono::milliseconds wait)
    {
        return flushFor(wait) ? ExitSave::Saved : ExitSave::Lost;
    }
    // Resolves true once every write accepted so far is on disk, false when
    // `timeout` passes first (the writes stay queued). Never blocks the thread.
    virtual QCoro::Task<bool> whenWritten(std::chrono::milliseconds timeout);
    // Called on the thread that opened the store: once when writes have kept
    // failing for a while, once more when they succeed again.
    virtual void setWriteHealthHandler(WriteHealthHandler handler) { (void)handler; }

    bool contains(const QString &key) const { return value(key).has_value(); }

    // Typed reads: absent gives nullopt; another stored type throws PrefTypeError.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Lenient reads for settings: another stored type reads as absent.
    template <typename T>
    std::optional<T> tryGet(const QString &key) const
    {
        const auto v = value(key);
        if (!v)
            return std::nullopt;
        if (const T *t = std::get_if<T>(&*v))
            return *t;
        return std::nullopt;
    }

    void setString(const QString &key, const QString &v) { setValue(key, PrefValue(v)); }
    void setInt(const QString &key, qint64 v) { setValue(key, PrefValue(v)); }
    void setDouble(const QString &key, double v) { setValue(key, PrefValue(v)); }
    void setBool(const QString &key, bool v) { setValue(key, PrefValue(v)); }
    void setStringList(const QString &key, const QStringList &v) { setValue(key, PrefValue(v)); }
};

} // namespace quorvel
