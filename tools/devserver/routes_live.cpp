// Live classes: the room list, room tokens, the host's class control, chat
// relay and history, and the leave report.

#include "route_util.h"
#include "server.h"
#include "time_util.h"

#include <charconv>

namespace quorvel::devserver {

namespace {
// Capture group 1 is the class id that classRoute reads from req.matches[1].
constexpr const char *kRoom = "/api/v1/live/room/([A-Za-z0-9_-]{1,64})";
// Counted in UTF-16 units by utf16Length, after trimming.
constexpr size_t kMaxChatLength = 500;   // as the chat field allows
// Both the default page size and the largest limit a reader may ask for.
constexpr int kChatPage = 50;

// What others see: taken from the room identity, never from the user id
// (which is what a device logs in with).
std::string displayName(const ClassRecord &c, const std::string &user, const std::string &identity)
{
    // The host gets a fixed label. Anyone else gets a prefix plus the four characters of the room
    // identity that follow its first character.
    return c.hostUser == user ? "主講老師" : "學員 " + identity.substr(1, 4);
}

// The media server could not do what was asked; nothing was changed here.
Reply mediaFailed(const std::string &why)
{
    // 502 tells the caller the refusal came from the media server; every caller returns before it
    // changes the store.
    return Reply::error(502, "the room service did not carry this out: " + why);
}

Reply ended()
{
    // The extra "status": "ended" member lets a client tell an ended class apart from other
    // errors.
    return Reply::error(410, "the class has ended", {{"status", "ended"}});
}

// The "identity" member of a host command's body.
std::optional<std::string> identityOf(const httplib::Request &req, Reply &error)
{
    const auto body = jsonBody(req, error, true);
    if (!body)
        return std::nullopt;
    const auto it = body->find("identity");
    // The identity must be a string that passes isPlainId with at most 128 characters; otherwise
    // the shared 400 is set.
    if (it == body->end() || !it->is_string() || !isPlainId(it->get<std::string>(), 128)) {
        error = Reply::error(400, "identity must be a participant identity");
        return std::nullopt;
    }
    return it->get<std::string>();
}

struct Access {
    // The default Access is any logged-in user, with ended classes refused.
    bool hostOnly = false;
    bool refuseEnded = true;
};
} // namespace

void DevServer::addLiveRoutes()
{
    using Req = const httplib::Request &;
    using Action = std::function<Reply(Req, const std::string &user, const ClassRecord &cls)>;

    // Login, then the class, then the host check, then the class's state.
    auto classRoute = [this](Access access, Action action) -> Handler {
        // The checks run in a fixed order: 401, then 404, then 403, then 410. A caller who is not
        // logged in therefore learns nothing of whether a class exists.
        return [this, access, action](Req req) -> Reply {
            const auto user = authenticatedUser(req);
            if (!user)
                return unauthorized();
            auto cls = store_->classById(req.matches[1].str());
            if (!cls)
                return Reply::error(404, "no such class");
            if (access.hostOnly && cls->hostUser != *user)
                return Reply::error(403, "only the class's host may do this");
            if (access.refuseEnded && cls->status == "ended")
                return ended();
            return action(req, *user, *cls);
        };
    };

    get("/api/v1/live/rooms", [this](Req req) {
        const auto user = authenticatedUser(req);
        if (!user)
            return unauthorized();
        nlohmann::json rooms = nlohmann::json::array();
        for (const ClassRecord &c : store_->classes()) {
            nlohmann::json room = {{"class_id", c.id},
                                   {"title", c.title},
                                   {"status", c.status},
                                   {"is_host", !c.hostUser.empty() && c.hostUser == *user}};
            if (!c.scheduledAt.empty())
                room["scheduled_at"] = c.scheduledAt;
            // recording_url is passed through absoluteUrl; an empty value leaves the member out,
            // as with scheduled_at.
            if (!c.recordingUrl.empty())
                room["recording_url"] = absoluteUrl(c.recordingUrl);
            rooms.push_back(std::move(room));
        }
        return Reply::ok({{"ok", true}, {"rooms", std::move(rooms)}});
    });

    auto issueToken = [this](const std::string &user, const ClassRecord &cls, const char *role) {
        const std::int64_t now = nowMs();
        // The join is stored before any token is made, and this happens on both paths below.
        store_->join(cls.id, user, role, isoUtc(now));
        const std::string identity = signer_->publicIdentity(user);
        // The display name is built from the room identity, and the expiry uses the room-token TTL
        // in epoch seconds.
        RoomClaims claims{cls.id, identity, displayName(cls, user, identity), role,
                          now / 1000 + settingInt(kSettingRoomTokenTtl, kDefaultRoomTokenTtl)};
        // When a media server is present, its own credential and address are returned. Without
        // one, a room token signed here and roomUrl() are returned.
        if (MediaServer *media = mediaServer()) {
            // The media server's own credential for this user in this room,
            // carrying the entry the service signed for this identity and role.
            std::string error;
            const auto credential = media->admit(
                {cls.id, identity, claims.name, role == std::string("host"), signer_->issueEntry(claims)}, error);
            if (!credential)
                return mediaFailed(error);
            return Reply::ok({{"ok", true}, {"token", *credential}, {"wsUrl", media->address()}, {"status", cls.status}});
        }
        return Reply::ok({{"ok", true},
                          {"token", signer_->issueRoom(claims)},
                          {"wsUrl", roomUrl()},
                          {"status", cls.status}});
    };

    post(std::string(kRoom) + "/token",
         classRoute({}, [this, issueToken](Req, const std::string &user, const ClassRecord &cls) {
             const auto p = store_->participant(cls.id, user);
             // Only a removed participant is refused; a user with no participant record yet may
             // join.
             if (p && p->removed)
                 return Reply::error(403, "removed from this class");
             return issueToken(user, cls, "student");
         }));

    post(std::string(kRoom) + "/host-token",
         classRoute({.hostOnly = true}, [issueToken](Req, const std::string &user, const ClassRecord &cls) {
             return issueToken(user, cls, "host");
         }));

    // Class control: each changes the class and notes who did what.
    auto control = [this, classRoute](const char *suffix, Access access, Action action) {
        post(std::string(kRoom) + suffix,
             classRoute(access, [this, suffix, action](Req req, const std::string &user, const ClassRecord &cls) {
                 // The event is logged only after a 200 answer, so refused commands leave no
                 // entry.
                 Reply r = action(req, user, cls);
                 if (r.status == 200) {
                     const auto body = nlohmann::json::parse(req.body, nullptr, false);
                     // The body is read again because Action does not pass it on. A body that is
                     // not an object, or that has no identity, logs an empty detail.
                     const std::string detail = body.is_object() ? body.value("identity", "") : "";
                     // suffix + 1 drops the leading slash, so "/record/start" is logged as
                     // "record/start".
                     store_->logEvent(cls.id, user, suffix + 1, detail, isoUtc(nowMs()));
                 }
                 return r;
             }));
    };
    const Access host{.hostOnly = true};

    // refuseEnded is false here, so an ended class can be set back to live.
    control("/start", {.hostOnly = true, .refuseEnded = false}, [this](Req, const std::string &, const ClassRecord &cls) {
        store_->setClassStatus(cls.id, "live", isoUtc(nowMs()));
        return Reply::ok({{"ok", true}});
    });
    control("/end", host, [this](Req, const std::string &, const ClassRecord &cls) {
        store_->setClassStatus(cls.id, "ended", isoUtc(nowMs()));
        return Reply::ok({{"ok", true}});
    });
    control("/record/start", host, [this](Req, const std::string &, const ClassRecord &cls) {
        // The live check comes before the media server is asked, so a class that is not live never
        // has its recording switched there.
        if (cls.status != "live")
            return Reply::error(409, "the class is not live");
        if (MediaServer *media = mediaServer())
            if (const MediaOutcome m = media->setRecording(cls.id, true); !m.ok())
                return mediaFailed(m.error);
        // The store checks again. nullopt means it did not start, and false means recording was
        // already on, which is reported as "already": true.
        const auto started = store_->startRecording(cls.id, isoUtc(nowMs()));
        if (!started)
            return Reply::error(409, "the class is not live");
        return Reply::ok({{"ok", true}, {"already", !*started}});
    });
    control("/record/stop", host, [this](Req, const std::string &, const ClassRecord &cls) {
        // There is no state check, so stopping is allowed in any status that is not ended.
        if (MediaServer *media = mediaServer())
            if (const MediaOutcome m = media->setRecording(cls.id, false); !m.ok())
                return mediaFailed(m.error);
        store_->stopRecording(cls.id, isoUtc(nowMs()));
        return Reply::ok({{"ok", true}});
    });
    control("/mute-all", host, [this](Req, const std::string &user, const ClassRecord &cls) {
        if (MediaServer *media = mediaServer())
            if (const MediaOutcome m = media->muteAll(cls.id, signer_->publicIdentity(user)); !m.ok())
                return mediaFailed(m.error);
        return Reply::ok({{"ok", true}});
    });

    // A command on one participant: checked, carried out on the media
    // server, and only then noted here.
    using Change = std::function<bool(const std::string &classId, const std::string &identity)>;
    using OnMedia = std::function<MediaOutcome(MediaServer &, const std::string &classId, const std::string &identity)>;
    auto onParticipant = [this](OnMedia onMedia, Change change) {
        return [this, onMedia, change](Req req, const std::string &user, const ClassRecord &cls) {
            Reply error;
            const auto identity = identityOf(req, error);
            if (!identity)
                return error;
            // The body names a room identity, so the host's own is found by deriving it from the
            // host's user id.
            if (*identity == signer_->publicIdentity(user))
                return Reply::error(400, "the host cannot do this to themselves");
            // The room knows participants by their room identity only.
            std::optional<std::string> target;
            // Participant records hold user ids. Each one is turned into its room identity to find
            // the match, and the last match wins.
            for (const Participant &p : store_->participants(cls.id))
                if (signer_->publicIdentity(p.identity) == *identity)
                    target = p.identity;
            if (!target)
                return Reply::error(404, "no such participant");
            // The media server works on the room identity, and the store is changed only after the
            // media server succeeds.
            if (MediaServer *media = mediaServer())
                if (const MediaOutcome m = onMedia(*media, cls.id, *identity); !m.ok())
                    return mediaFailed(m.error);
            // The store change uses the stored user id. If it finds nothing, the answer is still
            // 404, even though the media server has already acted.
            if (!change(cls.id, *target))
                return Reply::error(404, "no such participant");
            return Reply::ok({{"ok", true}});
        };
    };
    control("/grant", host,
            onParticipant([](MediaServer &m, const std::string &c, const std::string &i) { return m.setSpeaking(c, i, true); },
                          [this](const std::string &c, const std::string &i) { return store_->setCanSpeak(c, i, true); }));
    control("/revoke", host,
            onParticipant([](MediaServer &m, const std::string &c, const std::string &i) { return m.setSpeaking(c, i, false); },
                          [this](const std::string &c, const std::string &i) { return store_->setCanSpeak(c, i, false); }));
    control("/remove", host,
            onParticipant([](MediaServer &m, const std::string &c, const std::string &i) { return m.remove(c, i); },
                          [this](const std::string &c, const std::string &i) { return store_->markRemoved(c, i); }));

    post(std::string(kRoom) + "/chat", classRoute({}, [this](Req req, const std::string &user, const ClassRecord &cls) {
             Reply error;
             const auto body = jsonBody(req, error, true);
             if (!body)
                 return error;
             const auto it = body->find("text");
             if (it == body->end() || !it->is_string())
                 return Reply::error(400, "text must be a string");
             const std::string text = trimmed(it->get<std::string>());
             // The emptiness and length checks use the trimmed text, so a message of only spaces
             // counts as empty.
             if (text.empty() || utf16Length(text) > kMaxChatLength)
                 return Reply::error(400, "text must be 1 to 500 characters");
             const auto p = store_->participant(cls.id, user);
             if (p && p->removed)
                 return Reply::error(403, "removed from this class");
             // The sender's display name is computed and stored at send time, with the text as
             // trimmed.
             store_->addChat({0, cls.id, user, displayName(cls, user, signer_->publicIdentity(user)), text, isoUtc(nowMs())});
             return Reply::ok({{"ok", true}});
         }));

    get(std::string(kRoom) + "/chat",
        classRoute({.refuseEnded = false}, [this](Req req, const std::string &, const ClassRecord &cls) {
            int limit = kChatPage;
            if (req.has_param("limit")) {
                const std::string v = req.get_param_value("limit");
                // The whole value must parse as an int: "10x" and "+5" are refused, and "50" is
                // the largest allowed.
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), limit);
                if (ec != std::errc() || end != v.data() + v.size() || limit < 1 || limit > kChatPage)
                    return Reply::error(400, "limit must be 1 to 50");
            }
            nlohmann::json messages = nlohmann::json::array();
            for (const ChatRecord &m : store_->recentChat(cls.id, limit))
                messages.push_back({{"sender_name", m.senderName}, {"text", m.text}, {"created_at", m.createdAt}});
            return Reply::ok({{"ok", true}, {"messages", std::move(messages)}});
        }));

    // Sent on every departure and every lost connection: repeats are fine,
    // and only the caller's own presence is changed.
    post(std::string(kRoom) + "/leave",
         classRoute({.refuseEnded = false}, [this](Req req, const std::string &user, const ClassRecord &cls) {
             Reply error;
             // The body may be empty, for departures sent without one.
             const auto body = jsonBody(req, error, false);
             if (!body)
                 return error;
             const auto it = body->find("identity");
             // identity is only type-checked and is otherwise unused; markLeft always acts on the
             // caller's own user.
             if (it != body->end() && !it->is_string() && !it->is_null())
                 return Reply::error(400, "identity must be a string or null");
             store_->markLeft(cls.id, user, isoUtc(nowMs()));
             return Reply::ok({{"ok", true}});
         }));
}

} // namespace quorvel::devserver
