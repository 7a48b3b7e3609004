#include "sqlite_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace quorvel::devserver {

namespace {
// Extended result codes keep the primary code in the low byte, so masking folds every busy or
// locked variant into the two primary codes.
bool isBusy(int rc)
{
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    const std::string message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database");
    // Choosing by the connection's extended code lets callers tell a lock timeout from any other
    // failure.
    if (db && isBusy(sqlite3_extended_errcode(db)))
        throw DbBusy(message);
    throw DbError(message);
}
} // namespace

Statement::Statement(sqlite3 *db, const char *sql) : db_(db)
{
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        fail(db_, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement &Statement::bind(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view's buffer need not outlive
    // the bind; the explicit size keeps embedded NULs.
    if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8)
        != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::string> &value)
{
    return value ? bind(index, std::string_view(*value)) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other code, including SQLITE_BUSY once the busy handler gives up, throws through fail,
    // which never returns.
    fail(db_, "step");
}

void Statement::run()
{
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
    // A NULL column gives a null pointer and so an empty string; the byte count is read after the
    // text call, so it measures that UTF-8 text.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optionalInteger(int column) const
{
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return integer(column);
}

Database::Database(const std::filesystem::path &file)
{
    // SQLite would create the file with the umask's permissions (and its
    // journal files after it); it holds who logged in and what they wrote.
    if (const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR); fd >= 0) {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
    }
    // NOMUTEX drops SQLite's own locking of the connection; Store serializes its calls with its
    // mutex instead.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // sqlite3_open_v2 can return a handle even on failure, and that handle still has to be closed;
    // a null handle means allocation failed.
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("cannot open " + file.string() + ": " + msg);
    }
    // The admin command line writes while the server runs: wait for the lock
    // (until the deadline the caller set) instead of failing at once.
    busyDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    sqlite3_busy_handler(db_, &Database::onBusy, this);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Foreign key enforcement is per connection and off unless set, and the schema's ON DELETE
    // CASCADE clauses depend on it.
    exec("PRAGMA foreign_keys=ON");
}

Database::~Database()
{
    sqlite3_close(db_);
}

void Database::exec(const char *sql)
{
    char *err = nullptr;
    if (const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        const std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        if (isBusy(rc))
            throw DbBusy(msg);
        throw DbError(msg);
    }
}

int Database::onBusy(void *self, int attempts)
{
    using namespace std::chrono;
    const auto deadline = static_cast<Database *>(self)->busyDeadline_;
    const auto now = steady_clock::now();
    if (now >= deadline)
        return 0;
    // Short naps first: most locks are held for a moment only.
    const milliseconds nap(attempts < 4 ? 1 << attempts : 20);
    // Returning 0 makes SQLite stop and the statement fails with a busy code; 1 asks for another
    // try. Attempts 0 to 3 nap 1, 2, 4 and 8 ms, later ones 20 ms, each capped at the time left so
    // the last nap ends at the deadline.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(nap, deadline - now));
    return 1;
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

int Database::changes() const
{
    return sqlite3_changes(db_);
}

Transaction::Transaction(Database &db) : db_(db)
{
    // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here
    // under the busy handler rather than partway through the work.
    db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!done_) {
        try {
            // A destructor must not throw, so a failing rollback is swallowed.
            db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds, so a failed commit still gets rolled back by the destructor.
    done_ = true;
}

} // namespace quorvel::devserver
