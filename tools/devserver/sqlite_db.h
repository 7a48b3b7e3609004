#pragma once
// Thin RAII layer over SQLite. Statements are compiled from string literals
// only; every outside value goes through a bound parameter.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quorvel::devserver {

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file is locked by another connection past the wait we allow.
class DbBusy : public DbError {
public:
    using DbError::DbError;
};

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are 1-based, as in SQLite.
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, std::string_view value);
    Statement &bind(int index, const std::string &value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const std::optional<std::string> &value);
    Statement &bindNull(int index);

    bool step();   // true while a row is available
    void run();    // step a statement that yields no rows

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

class Database {
public:
    // Creates the file readable by its owner only.
    explicit Database(const std::filesystem::path &file);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Constant SQL without parameters (schema, pragmas, transactions).
    void exec(const char *sql);
    Statement prepare(const char *sql) { return Statement(db_, sql); }
    std::int64_t lastInsertId() const;
    int changes() const;

    // Waiting for a lock held by another connection ends at this time; the
    // statement then throws DbBusy.
    void setBusyDeadline(std::chrono::steady_clock::time_point deadline) { busyDeadline_ = deadline; }

private:
    static int onBusy(void *self, int attempts);

    sqlite3 *db_ = nullptr;
    std::chrono::steady_clock::time_point busyDeadline_;
};

// Runs BEGIN IMMEDIATE … COMMIT; rolls back when left by an exception.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &db_;
    bool done_ = false;
};

} // namespace quorvel::devserver
