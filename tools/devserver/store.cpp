/*
 * Keeps the service's settings, users, classes, participants, chat, feedback, update offers and
 * fault rules in one SQLite file through a Database connection. Every public call first takes
 * acquire, which holds the object's timed mutex and sets one deadline that bounds both that wait
 * and SQLite's wait for another process's file lock. Reads and writes are single prepared
 * statements whose values all go through bound parameters. Each row is copied into a plain record
 * inside the lock. The constructor runs migrate before any other call, so each later query sees
 * the current schema.
 */
#include "store.h"

#include <algorithm>

namespace quorvel::devserver {

namespace {
// The user_version a file holds once migrate is done; a file reporting more is refused.
constexpr int kSchemaVersion = 2;

// Builds every version 1 table and stamps the file as version 1; kToVersion2 then brings it to 2.
// It runs only on a file whose user_version is 0.
constexpr const char *kSchema = R"sql(
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE users(
  user_id TEXT PRIMARY KEY, first_login TEXT NOT NULL, last_login TEXT NOT NULL,
  logins INTEGER NOT NULL DEFAULT 1);
CREATE TABLE classes(
  class_id TEXT PRIMARY KEY, title TEXT NOT NULL, scheduled_at TEXT,
  status TEXT NOT NULL CHECK (status IN ('scheduled', 'live', 'ended')),
  host_user TEXT, recording_url TEXT, recording INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL);
CREATE TABLE participants(
  class_id TEXT NOT NULL REFERENCES classes(class_id) ON DELETE CASCADE,
  identity TEXT NOT NULL, role TEXT NOT NULL,
  can_speak INTEGER NOT NULL DEFAULT 0, removed INTEGER NOT NULL DEFAULT 0,
  joined_at TEXT NOT NULL, left_at TEXT,
  PRIMARY KEY (class_id, identity));
CREATE TABLE class_events(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  class_id TEXT NOT NULL REFERENCES classes(class_id) ON DELETE CASCADE,
  user_id TEXT NOT NULL, event TEXT NOT NULL, detail TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE chat(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  class_id TEXT NOT NULL REFERENCES classes(class_id) ON DELETE CASCADE,
  user_id TEXT NOT NULL, sender_name TEXT NOT NULL, text TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX chat_by_class ON chat(class_id, id);
CREATE TABLE feedback(
  id INTEGER PRIMARY KEY AUTOINCREMENT, user_id TEXT,
  kind TEXT NOT NULL CHECK (kind IN ('typo', 'pronunciation', 'content', 'other')),
  detail TEXT NOT NULL, stage_id TEXT NOT NULL, section_id TEXT NOT NULL, quote TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE update_offers(
  platform TEXT PRIMARY KEY, version TEXT NOT NULL, url TEXT NOT NULL, notes TEXT NOT NULL);
CREATE TABLE faults(
  id INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT NOT NULL, path TEXT NOT NULL,
  status INTEGER, body TEXT, drop_member TEXT, set_member TEXT, set_value TEXT,
  delay_ms INTEGER NOT NULL DEFAULT 0, cut INTEGER NOT NULL DEFAULT 0,
  no_length INTEGER NOT NULL DEFAULT 0, remaining INTEGER);
PRAGMA user_version = 1;
)sql";

// Version 2: the update offer carries the package's SHA-256 (hex).
constexpr const char *kToVersion2 = R"sql(
ALTER TABLE update_offers ADD COLUMN sha256 TEXT NOT NULL DEFAULT '';
PRAGMA user_version = 2;
)sql";

// Narrows the 64-bit column to int with static_cast; a NULL column stays none.
std::optional<int> optionalInt(const Statement &s, int col)
{
    const auto v = s.optionalInteger(col);
    return v ? std::optional<int>(static_cast<int>(*v)) : std::nullopt;
}

// Column order must match kClassColumns and the query in classById. Nullable columns come back as
// empty strings, the inverse of saveClass storing empty strings as NULL.
ClassRecord readClass(const Statement &s)
{
    ClassRecord c;
    c.id = s.text(0);
    c.title = s.text(1);
    c.scheduledAt = s.text(2);
    c.status = s.text(3);
    c.hostUser = s.text(4);
    c.recordingUrl = s.text(5);
    c.recording = s.integer(6) != 0;
    return c;
}

// Indices follow the column order of kFaultColumns; nullable columns become none rather than
// empty.
FaultRule readFault(const Statement &s)
{
    FaultRule f;
    f.id = s.integer(0);
    f.method = s.text(1);
    f.path = s.text(2);
    f.status = optionalInt(s, 3);
    f.body = s.optionalText(4);
    f.dropMember = s.optionalText(5);
    f.setMember = s.optionalText(6);
    f.setValue = s.optionalText(7);
    f.delayMs = static_cast<int>(s.integer(8));
    f.cut = s.integer(9) != 0;
    f.noLength = s.integer(10) != 0;
    f.remaining = optionalInt(s, 11);
    return f;
}

constexpr const char *kClassColumns =
    "SELECT class_id, title, scheduled_at, status, host_user, recording_url, recording FROM classes";
constexpr const char *kFaultColumns =
    "SELECT id, method, path, status, body, drop_member, set_member, set_value, delay_ms, cut, "
    "no_length, remaining FROM faults ORDER BY id";
} // namespace

bool pathMatches(std::string_view pattern, std::string_view path)
{
    while (true) {
        const size_t ps = pattern.find('/');
        const size_t qs = path.find('/');
        const std::string_view pseg = pattern.substr(0, ps);
        const std::string_view qseg = path.substr(0, qs);
        if (pseg != "*" ? pseg != qseg : qseg.empty())
            return false;
        if (ps == std::string_view::npos || qs == std::string_view::npos)
            return ps == qs;
        pattern.remove_prefix(ps + 1);
        path.remove_prefix(qs + 1);
    }
}

Store::Store(const std::filesystem::path &file, int busyTimeoutMs)
    : busyTimeout_(std::max(1, busyTimeoutMs)), db_(file)
{
    migrate();
}

std::unique_lock<std::timed_mutex> Store::acquire()
{
    // One budget for both waits: requests queued behind a call that waits
    // for the file lock must not each wait the whole time again after it.
    const auto deadline = std::chrono::steady_clock::now() + busyTimeout_;
    std::unique_lock lock(mutex_, deadline);
    if (!lock.owns_lock())
        throw DbBusy("the data file is busy");
    // The same deadline then bounds SQLite's busy handler, so time spent waiting for the mutex
    // comes off the wait for the file lock. Example: with 4000 ms and 3000 ms spent on the mutex,
    // 1000 ms remain for the file.
    db_.setBusyDeadline(deadline);
    return lock;
}

void Store::migrate()
{
    const auto lock = acquire();
    // Reading and upgrading in one write transaction means a second process migrating at the same
    // time waits and then reads the finished version. A new file (version 0) runs kSchema to reach
    // 1 and then kToVersion2 to reach 2; a version 1 file runs only the ALTER; version 2 changes
    // nothing. A newer file throws before writing, and the Transaction destructor rolls back.
    Transaction tx(db_);
    auto q = db_.prepare("PRAGMA user_version");
    q.step();
    const auto version = q.integer(0);
    if (version > kSchemaVersion)
        throw DbError("the data file was written by a newer version of this service");
    if (version == 0)
        db_.exec(kSchema);
    if (version < 2)
        db_.exec(kToVersion2);
    tx.commit();
}

std::optional<std::string> Store::setting(std::string_view key)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT value FROM settings WHERE key = ?");
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

void Store::setSetting(std::string_view key, std::string_view value)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO settings(key, value) VALUES (?, ?) "
                         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    // The upsert replaces an existing key's value within one statement.
    s.bind(1, key).bind(2, value).run();
}

void Store::recordLogin(std::string_view userId, std::string_view at)
{
    const auto lock = acquire();
    // ?2 is bound once and used twice, so a new user's first and last login are the same time; an
    // existing user keeps first_login and gains one login.
    auto s = db_.prepare("INSERT INTO users(user_id, first_login, last_login) VALUES (?1, ?2, ?2) "
                         "ON CONFLICT(user_id) DO UPDATE SET last_login = excluded.last_login, "
                         "logins = logins + 1");
    s.bind(1, userId).bind(2, at).run();
}

std::vector<UserRecord> Store::users()
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT user_id, first_login, last_login, logins FROM users "
                         "ORDER BY last_login DESC");
    std::vector<UserRecord> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.text(2), s.integer(3)});
    return out;
}

std::optional<ClassRecord> Store::classById(std::string_view id)
{
    const auto lock = acquire();
    auto s = db_.prepare(
        "SELECT class_id, title, scheduled_at, status, host_user, recording_url, recording "
        "FROM classes WHERE class_id = ?");
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    return readClass(s);
}

std::vector<ClassRecord> Store::classes()
{
    std::vector<ClassRecord> out;
    {
        // Rows are read under the lock in this block; the sort below runs after the lock is
        // released.
        const auto lock = acquire();
        auto s = db_.prepare(kClassColumns);
        while (s.step())
            out.push_back(readClass(s));
    }
    // Live ranks 0, ended 2, and scheduled or any other status 1.
    auto rank = [](const ClassRecord &c) { return c.status == "live" ? 0 : c.status == "ended" ? 2 : 1; };
    std::sort(out.begin(), out.end(), [&](const ClassRecord &a, const ClassRecord &b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // UTC texts of one form sort like the times; an unset time goes last.
        if (a.scheduledAt != b.scheduledAt) {
            if (a.scheduledAt.empty() || b.scheduledAt.empty())
                return b.scheduledAt.empty();
            // Ended classes compare in reverse so the latest comes first; the others run from
            // earliest to latest.
            return rank(a) == 2 ? a.scheduledAt > b.scheduledAt : a.scheduledAt < b.scheduledAt;
        }
        // Equal rank and time fall back to the id, so the order is the same on every call.
        return a.id < b.id;
    });
    return out;
}

void Store::saveClass(const ClassRecord &c, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare(
        "INSERT INTO classes(class_id, title, scheduled_at, status, host_user, recording_url, "
        "recording, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(class_id) DO UPDATE SET title = excluded.title, "
        "scheduled_at = excluded.scheduled_at, status = excluded.status, "
        "host_user = excluded.host_user, recording_url = excluded.recording_url, "
        "recording = excluded.recording, updated_at = excluded.updated_at");
    s.bind(1, c.id).bind(2, c.title);
    // Empty strings are stored as NULL, which readClass turns back into empty strings.
    auto orNull = [](const std::string &v) { return v.empty() ? std::nullopt : std::optional(v); };
    s.bind(3, orNull(c.scheduledAt)).bind(4, c.status).bind(5, orNull(c.hostUser));
    s.bind(6, orNull(c.recordingUrl)).bind(7, std::int64_t(c.recording ? 1 : 0)).bind(8, at);
    s.run();
}

bool Store::removeClass(std::string_view id)
{
    const auto lock = acquire();
    auto s = db_.prepare("DELETE FROM classes WHERE class_id = ?");
    s.bind(1, id).run();
    // changes counts the class rows this DELETE removed, so false means no class had that id.
    return db_.changes() > 0;
}

void Store::setClassStatus(std::string_view id, std::string_view status, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("UPDATE classes SET status = ?1, updated_at = ?2, "
                         "recording = CASE WHEN ?1 = 'live' THEN recording ELSE 0 END WHERE class_id = ?3");
    s.bind(1, status).bind(2, at).bind(3, id).run();
}

std::optional<bool> Store::startRecording(std::string_view id, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("UPDATE classes SET recording = 1, updated_at = ? "
                         "WHERE class_id = ? AND status = 'live' AND recording = 0");
    s.bind(1, at).bind(2, id).run();
    if (db_.changes() > 0)
        return true;
    // No change means the class is missing, not live, or already recording; reading the status
    // separates these, and live can only mean already recording.
    auto q = db_.prepare("SELECT status FROM classes WHERE class_id = ?");
    q.bind(1, id);
    if (!q.step() || q.text(0) != "live")
        return std::nullopt;
    return false;
}

void Store::stopRecording(std::string_view id, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("UPDATE classes SET recording = 0, updated_at = ? WHERE class_id = ?");
    s.bind(1, at).bind(2, id).run();
}

std::optional<Participant> Store::participant(std::string_view classId, std::string_view identity)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT identity, role, can_speak, removed FROM participants "
                         "WHERE class_id = ? AND identity = ?");
    s.bind(1, classId).bind(2, identity);
    if (!s.step())
        return std::nullopt;
    return Participant{s.text(0), s.text(1), s.integer(2) != 0, s.integer(3) != 0};
}

std::vector<Participant> Store::participants(std::string_view classId)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT identity, role, can_speak, removed FROM participants WHERE class_id = ?");
    s.bind(1, classId);
    std::vector<Participant> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.integer(2) != 0, s.integer(3) != 0});
    return out;
}

void Store::join(std::string_view classId, std::string_view identity, std::string_view role,
                 std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO participants(class_id, identity, role, joined_at) "
                         "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(class_id, identity) DO UPDATE SET "
                         "role = excluded.role, joined_at = excluded.joined_at, left_at = NULL");
    s.bind(1, classId).bind(2, identity).bind(3, role).bind(4, at).run();
}

bool Store::setCanSpeak(std::string_view classId, std::string_view identity, bool allow)
{
    const auto lock = acquire();
    auto s = db_.prepare("UPDATE participants SET can_speak = ? WHERE class_id = ? AND identity = ?");
    s.bind(1, std::int64_t(allow ? 1 : 0)).bind(2, classId).bind(3, identity).run();
    // True when a row for this participant exists.
    return db_.changes() > 0;
}

bool Store::markRemoved(std::string_view classId, std::string_view identity)
{
    const auto lock = acquire();
    // Removing also takes away the right to speak.
    auto s = db_.prepare("UPDATE participants SET removed = 1, can_speak = 0 "
                         "WHERE class_id = ? AND identity = ?");
    s.bind(1, classId).bind(2, identity).run();
    return db_.changes() > 0;
}

void Store::markLeft(std::string_view classId, std::string_view identity, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("UPDATE participants SET left_at = ? WHERE class_id = ? AND identity = ?");
    s.bind(1, at).bind(2, classId).bind(3, identity).run();
}

void Store::logEvent(std::string_view classId, std::string_view userId, std::string_view event,
                     std::string_view detail, std::string_view at)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO class_events(class_id, user_id, event, detail, created_at) "
                         "VALUES (?, ?, ?, ?, ?)");
    s.bind(1, classId).bind(2, userId).bind(3, event).bind(4, detail).bind(5, at).run();
}

std::int64_t Store::addChat(const ChatRecord &m)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO chat(class_id, user_id, sender_name, text, created_at) "
                         "VALUES (?, ?, ?, ?, ?)");
    s.bind(1, m.classId).bind(2, m.userId).bind(3, m.senderName).bind(4, m.text).bind(5, m.createdAt);
    s.run();
    // The last rowid belongs to the connection; reading it while still holding the lock keeps
    // another thread's insert from coming between.
    return db_.lastInsertId();
}

std::vector<ChatRecord> Store::recentChat(std::string_view classId, int limit)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT id, class_id, user_id, sender_name, text, created_at FROM chat "
                         "WHERE class_id = ? ORDER BY id DESC LIMIT ?");
    s.bind(1, classId).bind(2, std::int64_t(limit));
    std::vector<ChatRecord> out;
    while (s.step())
        out.push_back({s.integer(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
    // The query takes the newest first, so reversing gives oldest first. Example: ids 1 to 10 with
    // limit 3 are read as 10, 9, 8 and returned as 8, 9, 10.
    std::reverse(out.begin(), out.end());
    return out;
}

std::int64_t Store::addFeedback(const FeedbackRecord &f)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO feedback(user_id, kind, detail, stage_id, section_id, quote, "
                         "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, f.userId).bind(2, f.kind).bind(3, f.detail).bind(4, f.stageId).bind(5, f.sectionId);
    s.bind(6, f.quote).bind(7, f.createdAt).run();
    return db_.lastInsertId();
}

std::vector<FeedbackRecord> Store::feedback(int limit)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT id, user_id, kind, detail, stage_id, section_id, quote, created_at "
                         "FROM feedback ORDER BY id DESC LIMIT ?");
    // SQLite treats a negative LIMIT as no limit.
    s.bind(1, std::int64_t(limit));
    std::vector<FeedbackRecord> out;
    while (s.step())
        out.push_back({s.integer(0), s.optionalText(1), s.text(2), s.text(3), s.text(4), s.text(5),
                       s.text(6), s.text(7)});
    return out;
}

std::int64_t Store::feedbackCount()
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT COUNT(*) FROM feedback");
    s.step();
    return s.integer(0);
}

std::optional<UpdateOffer> Store::updateOffer(std::string_view platform)
{
    const auto lock = acquire();
    auto s = db_.prepare("SELECT platform, version, url, notes, sha256 FROM update_offers WHERE platform = ?");
    s.bind(1, platform);
    if (!s.step())
        return std::nullopt;
    return UpdateOffer{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

void Store::setUpdateOffer(const UpdateOffer &o)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO update_offers(platform, version, url, notes, sha256) VALUES (?, ?, ?, ?, ?) "
                         "ON CONFLICT(platform) DO UPDATE SET version = excluded.version, "
                         "url = excluded.url, notes = excluded.notes, sha256 = excluded.sha256");
    s.bind(1, o.platform).bind(2, o.version).bind(3, o.url).bind(4, o.notes).bind(5, o.sha256).run();
}

bool Store::clearUpdateOffer(std::string_view platform)
{
    const auto lock = acquire();
    auto s = db_.prepare("DELETE FROM update_offers WHERE platform = ?");
    s.bind(1, platform).run();
    return db_.changes() > 0;
}

std::int64_t Store::addFault(const FaultRule &f)
{
    const auto lock = acquire();
    auto s = db_.prepare("INSERT INTO faults(method, path, status, body, drop_member, set_member, "
                         "set_value, delay_ms, cut, no_length, remaining) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, f.method).bind(2, f.path);
    // Status and remaining are optional ints with no bind overload, so each picks between an int64
    // bind and bindNull; the optional strings use the overload that binds NULL for none.
    f.status ? s.bind(3, std::int64_t(*f.status)) : s.bindNull(3);
    s.bind(4, f.body).bind(5, f.dropMember).bind(6, f.setMember).bind(7, f.setValue);
    s.bind(8, std::int64_t(f.delayMs)).bind(9, std::int64_t(f.cut)).bind(10, std::int64_t(f.noLength));
    f.remaining ? s.bind(11, std::int64_t(*f.remaining)) : s.bindNull(11);
    s.run();
    return db_.lastInsertId();
}

std::vector<FaultRule> Store::faults()
{
    const auto lock = acquire();
    auto s = db_.prepare(kFaultColumns);
    std::vector<FaultRule> out;
    while (s.step())
        out.push_back(readFault(s));
    return out;
}

int Store::clearFaults()
{
    const auto lock = acquire();
    db_.exec("DELETE FROM faults");
    // changes after exec reports the rows this DELETE removed.
    return db_.changes();
}

bool Store::removeFault(std::int64_t id)
{
    const auto lock = acquire();
    auto s = db_.prepare("DELETE FROM faults WHERE id = ?");
    s.bind(1, id).run();
    return db_.changes() > 0;
}

std::optional<FaultRule> Store::takeFault(std::string_view method, std::string_view path)
{
    const auto lock = acquire();
    std::optional<FaultRule> hit;
    {
        // Rows come in id order, so the first match is the oldest rule and the loop stops there.
        // The block finalizes the query before the writes below.
        auto s = db_.prepare(kFaultColumns);
        while (!hit && s.step()) {
            FaultRule f = readFault(s);
            if ((f.method == "*" || f.method == method) && pathMatches(f.path, path))
                hit = std::move(f);
        }
    }
    // A rule with no remaining count is never used up. Example: remaining 2 becomes 1 and stays;
    // remaining 1 becomes 0 and the rule is deleted. The returned rule still holds the count from
    // before this use.
    if (hit && hit->remaining) {
        auto u = db_.prepare("UPDATE faults SET remaining = remaining - 1 WHERE id = ?");
        u.bind(1, hit->id).run();
        auto d = db_.prepare("DELETE FROM faults WHERE id = ? AND remaining <= 0");
        d.bind(1, hit->id).run();
    }
    return hit;
}

} // namespace quorvel::devserver
