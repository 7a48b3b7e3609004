#pragma once
// The live-class requests to the program's HTTP service: the room list, room
// tokens, the host's class control, chat relay and history, and the leave
// report. Every answer becomes a result value; nothing is retried and no
// new login is attempted from here.

#include "platform/http_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel {

class Entitlement;

using Json = nlohmann::ordered_json;

// Base URL and login token as the requests use them.
struct LiveAccess {
    QString baseUrl;
    std::optional<QString> token;

    static LiveAccess of(const Entitlement &account);
};

// The answer's text by the charset its Content-Type names; application/json
// without one is UTF-8, anything else without one Latin-1. None when the
// bytes are not valid in that charset.
std::optional<QString> decodeResponseText(const QByteArray &contentType, const QByteArray &body);

struct RoomListResult {
    enum Kind { Rooms, Refused, Failed };
    Kind kind = Failed;
    Json rooms = Json::array();   // the service's "rooms", in its order
    QString error;                // Failed: what went wrong

    // The text a screen shows for a refusal or failure.
    QString message() const;
};

struct RoomTokenResult {
    enum Kind { Granted, Ended, Refused, Failed };
    Kind kind = Failed;
    QString token;                 // Granted: access token of the room service
    QString wsUrl;                 // Granted: address of the room service
    std::optional<QString> status; // Granted: the class status to adopt, when given
    int httpStatus = 0;            // Refused: the answer's status code
    QString error;                 // Failed: what went wrong

    QString message() const;
};

// A class-control command's outcome: the service's answer object, or the
// text to store as the classroom's error.
struct ControlResult {
    std::optional<Json> answer;
    QString error;

    bool ok() const { return answer.has_value(); }
};

struct LiveChatMessage {
    QString senderName;
    QString text;
    qint64 createdAtMs = 0;

    bool operator==(const LiveChatMessage &) const = default;
};

class LiveClient {
public:
    struct Timeouts {
        std::chrono::milliseconds rooms{15000};
        std::chrono::milliseconds token{15000};
        std::chrono::milliseconds control{15000};
        std::chrono::milliseconds chat{8000};
        std::chrono::milliseconds chatHistory{10000};
        std::chrono::milliseconds leave{5000};
    };

    struct Deps {
        std::shared_ptr<HttpClient> http;
        // Read at the moment of each room-list, token and control request.
        std::function<LiveAccess()> access;
        // Time zone of "created_at" texts without designator.
        QTimeZone zone = QTimeZone::systemTimeZone();
        Timeouts timeouts;
    };

    explicit LiveClient(Deps deps);

    // GET /api/v1/live/rooms.
    QCoro::Task<RoomListResult> fetchRooms() const;
    // POST …/token, or …/host-token for the host.
    QCoro::Task<RoomTokenResult> fetchRoomToken(QString classId, bool host) const;

    // A class-control command: `path` follows "/api/v1/live/", for example
    // "room/<id>/start"; `body` is sent as JSON when given.
    QCoro::Task<ControlResult> _post(QString path, std::optional<Json> body = std::nullopt) const;
    QCoro::Task<ControlResult> startClass(QString classId) const;
    QCoro::Task<ControlResult> endClass(QString classId) const;
    QCoro::Task<ControlResult> startRecording(QString classId) const;
    QCoro::Task<ControlResult> stopRecording(QString classId) const;
    QCoro::Task<ControlResult> muteAll(QString classId) const;
    QCoro::Task<ControlResult> grant(QString classId, QString identity) const;
    QCoro::Task<ControlResult> revoke(QString classId, QString identity) const;
    QCoro::Task<ControlResult> remove(QString classId, QString identity) const;

    // The classroom's own copies of base URL and token go with these three;
    // with an empty base URL or no token nothing is sent. The relay and the
    // report are sent and forgotten: the caller may drop the task, and its
    // end only says whether a request went out.
    QCoro::Task<bool> sendChat(LiveAccess copied, QString classId, QString text) const;
    QCoro::Task<std::optional<QList<LiveChatMessage>>> fetchChatHistory(LiveAccess copied, QString classId) const;
    QCoro::Task<bool> reportLeave(LiveAccess copied, QString classId, std::optional<QString> identity) const;

    // "room/<id>" with the id as one path segment.
    static QString roomPath(const QString &classId);

private:
    QCoro::Task<ControlResult> command(QString classId, QString suffix, std::optional<Json> body = std::nullopt) const;

    Deps m_deps;
};

} // namespace quorvel
