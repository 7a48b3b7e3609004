#pragma once
// Another program's connection to a preference store's file: it can hold the
// write lock, and it reads what is really on disk. Tests using it link SQLite.

#include <QString>
#include <sqlite3.h>

namespace quorvel::fakes {

class OtherConnection {
public:
    explicit OtherConnection(const QString &path) { sqlite3_open(path.toUtf8().constData(), &m_db); }
    ~OtherConnection() { sqlite3_close(m_db); }
    OtherConnection(const OtherConnection &) = delete;
    OtherConnection &operator=(const OtherConnection &) = delete;

    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The stored text of a key as this connection sees the file, or "(absent)".
    QString stored(const QString &key)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr);
        const QByteArray k = key.toUtf8();
        sqlite3_bind_text(st, 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
        QString out = QStringLiteral("(absent)");
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace quorvel::fakes
