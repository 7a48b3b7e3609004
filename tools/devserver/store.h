#pragma once
// Everything the service keeps, in one SQLite file. Safe to call from the
// server's worker threads; the admin command line may write to the same
// file from another process meanwhile.

#include "sqlite_db.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::devserver {

struct ClassRecord {
    std::string id;
    std::string title;
    std::string scheduledAt;    // ISO 8601 in UTC, or empty when not set
    std::string status = "scheduled";
    std::string hostUser;       // empty: nobody hosts
    std::string recordingUrl;   // empty: no replay
    bool recording = false;
};

struct UserRecord {
    std::string userId;
    std::string firstLogin;
    std::string lastLogin;
    std::int64_t logins = 0;
};

struct ChatRecord {
    std::int64_t id = 0;
    std::string classId;
    std::string userId;
    std::string senderName;
    std::string text;
    std::string createdAt;
};

struct FeedbackRecord {
    std::int64_t id = 0;
    std::optional<std::string> userId;
    std::string kind;
    std::string detail;
    std::string stageId;
    std::string sectionId;
    std::string quote;
    std::string createdAt;
};

struct UpdateOffer {
    std::string platform;
    std::string version;
    std::string url;
    std::string notes;
    std::string sha256;   // hex SHA-256 of the package as set; the service re-hashes a package it serves
};

struct Participant {
    std::string identity;
    std::string role;
    bool canSpeak = false;
    bool removed = false;
};

// One fault rule: the next matching requests (all of them when `remaining`
// is none) are answered as the rule says instead of normally.
struct FaultRule {
    std::int64_t id = 0;
    std::string method = "*";          // "GET", "POST" or "*"
    std::string path;                  // request path; "*" stands for one segment
    std::optional<int> status;         // answer this status (handler not run)
    std::optional<std::string> body;   // answer this raw text (handler not run)
    std::optional<std::string> dropMember;   // dotted path removed from the JSON answer
    std::optional<std::string> setMember;    // dotted path set in the JSON answer...
    std::optional<std::string> setValue;     // ...to this JSON text
    int delayMs = 0;                   // wait before answering
    bool cut = false;                  // close the connection halfway through the body
    bool noLength = false;             // send the body chunked, without Content-Length
    std::optional<int> remaining;
};

class Store {
public:
    // `busyTimeoutMs`: how long one call may wait, all told, for the data
    // file's lock (another process) and for this object (other threads);
    // past it the call throws DbBusy.
    explicit Store(const std::filesystem::path &file, int busyTimeoutMs = 4000);

    std::optional<std::string> setting(std::string_view key);
    void setSetting(std::string_view key, std::string_view value);

    void recordLogin(std::string_view userId, std::string_view at);
    std::vector<UserRecord> users();

    std::optional<ClassRecord> classById(std::string_view id);
    // Live classes first, then upcoming ones by time, then ended ones, latest first.
    std::vector<ClassRecord> classes();
    void saveClass(const ClassRecord &c, std::string_view at);
    bool removeClass(std::string_view id);
    // Single-statement changes, so concurrent commands cannot undo each
    // other. Leaving "live" also stops a recording.
    void setClassStatus(std::string_view id, std::string_view status, std::string_view at);
    // True when recording started now, false when it was already running,
    // none when the class is not live.
    std::optional<bool> startRecording(std::string_view id, std::string_view at);
    void stopRecording(std::string_view id, std::string_view at);

    std::optional<Participant> participant(std::string_view classId, std::string_view identity);
    // Everyone who asked for an entry to the class.
    std::vector<Participant> participants(std::string_view classId);
    // Records a token request; keeps the flags of an earlier one.
    void join(std::string_view classId, std::string_view identity, std::string_view role,
              std::string_view at);
    bool setCanSpeak(std::string_view classId, std::string_view identity, bool allow);
    bool markRemoved(std::string_view classId, std::string_view identity);
    void markLeft(std::string_view classId, std::string_view identity, std::string_view at);
    void logEvent(std::string_view classId, std::string_view userId, std::string_view event,
                  std::string_view detail, std::string_view at);

    std::int64_t addChat(const ChatRecord &m);
    // The newest `limit` messages, oldest first.
    std::vector<ChatRecord> recentChat(std::string_view classId, int limit);

    std::int64_t addFeedback(const FeedbackRecord &f);
    // Newest first.
    std::vector<FeedbackRecord> feedback(int limit);
    std::int64_t feedbackCount();

    std::optional<UpdateOffer> updateOffer(std::string_view platform);
    void setUpdateOffer(const UpdateOffer &offer);
    bool clearUpdateOffer(std::string_view platform);

    std::int64_t addFault(const FaultRule &rule);
    std::vector<FaultRule> faults();
    int clearFaults();
    bool removeFault(std::int64_t id);
    // The oldest rule matching the request, counted as used.
    std::optional<FaultRule> takeFault(std::string_view method, std::string_view path);

private:
    // Takes this object for one call, with the call's wait counted from now.
    std::unique_lock<std::timed_mutex> acquire();
    void migrate();

    std::timed_mutex mutex_;
    std::chrono::milliseconds busyTimeout_;
    Database db_;
};

// Whether a fault rule's path pattern matches a request path.
bool pathMatches(std::string_view pattern, std::string_view path);

} // namespace quorvel::devserver
