/*
 * Sends LiveClient's HTTP requests under /api/v1/live/ and interprets their answers. Each request
 * takes a base URL and token, either from the deps' access function or from a copy the caller
 * passes in. It builds an HttpRequest with bearer headers and a timeout for its kind, awaits the
 * shared HttpClient, and turns the answer into a result value through decodeJson or decodeObject.
 * Class ids pass through roomPathOf before any request, so a refused id never reaches the network.
 * Every class-control command runs through command into _post, and every answer that is read
 * counts as a success only when its "ok" member is boolean true.
 */
#include "live/live_client.h"

#include "live/live_time.h"
#include "live/logging.h"
#include "platform/bounded_json.h"
#include "services/entitlement.h"

#include <QStringDecoder>
#include <QUrl>

namespace quorvel {

namespace {

// Each request path is appended to this prefix, and the prefix is appended to the base URL.
const QString kApi = QStringLiteral("/api/v1/live/");
const QString kNoConnection = QStringLiteral("無法連接伺服器");
const QString kTimedOut = QStringLiteral("請求超時");
const QString kBadId = QStringLiteral("課堂編號無效");

// Without a token the header value is "Bearer " followed by nothing, so the Authorization header
// is sent in every case.
QByteArray bearer(const std::optional<QString> &token)
{
    return QByteArrayLiteral("Bearer ") + token.value_or(QString()).toUtf8();
}

// Live-class headers: the bearer form even without a token, and the JSON
// content type where the request says so.
QList<QPair<QByteArray, QByteArray>> _authHeaders(const LiveAccess &access, bool json)
{
    QList<QPair<QByteArray, QByteArray>> h{{"Authorization", bearer(access.token)}};
    if (json)
        h.append(qMakePair(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")));
    return h;
}

QUrl urlOf(const LiveAccess &access, const QString &path)
{
    // Plain text concatenation with no separator added; the path supplies its own leading slash.
    return QUrl(access.baseUrl + path);
}

QString noAnswerText(const HttpResponse &res)
{
    // Status 0 means no answer arrived. A timeout gets its own text; otherwise the transport's
    // error is used, or the generic no-connection text when that error is empty.
    if (res.timedOut)
        return kTimedOut;
    return res.error.isEmpty() ? kNoConnection : res.error;
}

QByteArray jsonBytes(const Json &value)
{
    // Compact output with non-ASCII characters kept as they are; invalid UTF-8 in strings is
    // replaced instead of making dump throw.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString textOf(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

struct Decoded {
    std::optional<Json> json;
    QString error;
};

// The answer as JSON, whatever its status; the failure text otherwise.
Decoded decodeJson(const HttpResponse &res)
{
    // A missing answer is checked first. Any other status, including errors such as 500, is still
    // decoded so callers can read the service's error body.
    if (res.status == 0)
        return {std::nullopt, noAnswerText(res)};
    const auto text = decodeResponseText(res.contentType, res.body);
    if (!text)
        return {std::nullopt, QStringLiteral("回應的文字編碼無效")};
    // The decoded text is turned back into UTF-8 because readBoundedJson reads bytes; a Latin-1
    // body, for example, is converted here.
    const QByteArray utf8 = text->toUtf8();
    JsonParseFailure failure{};
    auto value = readBoundedJson<Json>(utf8, &failure);
    if (!value) {
        // The parse detail is only logged. The user sees the HTTP status alone.
        qCInfo(lcLive).noquote() << "answer not read:" << QString::fromStdString(failure.describe());
        return {std::nullopt, QStringLiteral("回應不是有效的 JSON（HTTP %1）").arg(res.status)};
    }
    return {std::move(*value), {}};
}

Decoded decodeObject(const HttpResponse &res)
{
    Decoded d = decodeJson(res);
    // Valid JSON that is not an object, such as an array or a number, becomes a failure carrying
    // the status code.
    if (d.json && !d.json->is_object())
        return {std::nullopt, QStringLiteral("回應不是 JSON 物件（HTTP %1）").arg(res.status)};
    return d;
}

bool okTrue(const Json &object)
{
    const auto it = object.find("ok");
    // Only a boolean true counts: "ok": 1 or "ok": "true" are not success.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

bool saysEnded(const Json &object)
{
    const auto it = object.find("status");
    // Only the exact string "ended" matches; other types or casings do not.
    return it != object.end() && it->is_string() && it->get<std::string>() == "ended";
}

// The class id as one path segment. Ids come from the service; one that would
// be empty or a dot segment could only name another address, so it is refused.
std::optional<QString> roomPathOf(const QString &classId)
{
    // Refuses "", "." and "..". Every other id is percent-encoded by roomPath, so "a/b" becomes
    // the single segment "a%2Fb".
    if (classId.isEmpty() || classId == QLatin1String(".") || classId == QLatin1String(".."))
        return std::nullopt;
    return LiveClient::roomPath(classId);
}

bool hasCopy(const LiveAccess &copied)
{
    // Both a non-empty base URL and a non-empty token are required.
    return !copied.baseUrl.isEmpty() && copied.token && !copied.token->isEmpty();
}

} // namespace

LiveAccess LiveAccess::of(const Entitlement &account)
{
    return {account.baseUrl(), account.token()};
}

std::optional<QString> decodeResponseText(const QByteArray &contentType, const QByteArray &body)
{
    // Example: "application/json; charset=\"UTF-8\"" gives the mime "application/json" and, after
    // the quotes are stripped, the charset UTF-8.
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // eq > 0 skips parameters with no "=" or an empty name. Only the first charset parameter
        // is used, because of the break.
        if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
            charset = param.mid(eq + 1).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            break;
        }
    }
    if (charset.isEmpty())
        charset = mime == "application/json" ? QByteArrayLiteral("utf-8") : QByteArrayLiteral("iso-8859-1");

    QStringDecoder decoder(charset.constData());
    // Latin-1 accepts every byte, so an unknown charset name always yields text here.
    if (!decoder.isValid())
        return QString::fromLatin1(body);   // an unknown charset reads as Latin-1
    QString text = decoder.decode(body);
    // Bytes that are invalid in the named charset give none, which decodeJson reports as an
    // invalid text encoding.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString RoomListResult::message() const
{
    // Rooms has no text, Refused has a fixed one, and Failed prefixes its error.
    switch (kind) {
    case Rooms:
        return {};
    case Refused:
        return QStringLiteral("加載失敗");
    case Failed:
        break;
    }
    return QStringLiteral("網絡錯誤：") + error;
}

QString RoomTokenResult::message() const
{
    switch (kind) {
    case Granted:
        return {};
    case Ended:
        return QStringLiteral("本場直播已結束。");
    case Refused:
        // The code is shown, so a 403 gives 無法進入課堂（403）.
        return QStringLiteral("無法進入課堂（%1）").arg(httpStatus);
    case Failed:
        break;
    }
    return QStringLiteral("連接失敗：") + error;
}

LiveClient::LiveClient(Deps deps) : m_deps(std::move(deps)) {}

QString LiveClient::roomPath(const QString &classId)
{
    // toPercentEncoding keeps only unreserved characters and encodes the rest, "/" included. The
    // result is ASCII, so fromLatin1 reads it exactly.
    return QStringLiteral("room/") + QString::fromLatin1(QUrl::toPercentEncoding(classId));
}

// Each request copies what it needs before its wait and touches nothing of
// the client afterwards: the screen that owns the client may close meanwhile.

QCoro::Task<RoomListResult> LiveClient::fetchRooms() const
{
    const auto http = m_deps.http;
    const LiveAccess access = m_deps.access();
    HttpRequest req;
    req.method = "GET";
    req.url = urlOf(access, kApi + QStringLiteral("rooms"));
    req.headers = _authHeaders(access, false);
    req.timeout = m_deps.timeouts.rooms;

    const HttpResponse res = co_await http->send(std::move(req));
    // out starts as Failed, and only the branches that set kind change that.
    RoomListResult out;
    Decoded d = decodeJson(res);
    // The branches are checked in order: no JSON, then not an object, then "ok" not true, which
    // gives Refused whatever the status, then a missing or non-array "rooms". The status code
    // itself is not checked; only the body decides.
    if (!d.json) {
        out.error = d.error;
    } else if (!d.json->is_object()) {
        out.error = QStringLiteral("回應不是 JSON 物件（HTTP %1）").arg(res.status);
    } else if (!okTrue(*d.json)) {
        out.kind = RoomListResult::Refused;
    } else if (auto it = d.json->find("rooms"); it == d.json->end() || !it->is_array()) {
        out.error = QStringLiteral("回應中的「rooms」不是陣列");
    } else {
        out.kind = RoomListResult::Rooms;
        // Moves the array out of the parsed answer; d is not used afterwards.
        out.rooms = std::move(*it);
    }
    if (out.kind == RoomListResult::Refused)
        qCInfo(lcLive) << "room list refused:" << res.status;
    else if (out.kind == RoomListResult::Failed)
        qCInfo(lcLive) << "room list failed:" << res.status << out.error;
    co_return out;
}

QCoro::Task<RoomTokenResult> LiveClient::fetchRoomToken(QString classId, bool host) const
{
    RoomTokenResult out;
    const auto room = roomPathOf(classId);
    // A refused id ends as Failed with kBadId, before any request is sent.
    if (!room) {
        out.error = kBadId;
        co_return out;
    }
    const auto http = m_deps.http;
    const LiveAccess access = m_deps.access();
    HttpRequest req;
    req.method = "POST";
    // The host flag picks the endpoint, for example room/<id>/host-token for a host.
    req.url = urlOf(access, kApi + *room + (host ? QStringLiteral("/host-token") : QStringLiteral("/token")));
    // No JSON content type is set, because this POST has no body.
    req.headers = _authHeaders(access, false);
    req.timeout = m_deps.timeouts.token;

    const HttpResponse res = co_await http->send(std::move(req));
    // decodeObject turns any answer that is not an object into Failed with the decode text.
    const Decoded d = decodeObject(res);
    if (!d.json) {
        out.error = d.error;
        qCInfo(lcLive) << "room token failed:" << res.status << out.error;
        co_return out;
    }
    const Json &body = *d.json;
    // An ended class wins over a grant: the service may still hand out a token.
    if (res.status == 410 || saysEnded(body)) {
        out.kind = RoomTokenResult::Ended;
        co_return out;
    }
    // A grant needs exactly status 200 and "ok" true; a 201 with "ok" true falls through to
    // Refused.
    if (res.status == 200 && okTrue(body)) {
        const auto token = body.find("token");
        const auto wsUrl = body.find("wsUrl");
        const auto status = body.find("status");
        // Even with "ok" true, a missing or non-string token or wsUrl fails the whole answer.
        if (token == body.end() || !token->is_string() || wsUrl == body.end() || !wsUrl->is_string()) {
            out.error = QStringLiteral("回應缺少「token」或「wsUrl」");
            co_return out;
        }
        // The status may be missing or null. Any other type that is not text fails the answer
        // rather than being ignored.
        if (status != body.end() && !status->is_null() && !status->is_string()) {
            out.error = QStringLiteral("回應中的「status」不是文字");
            co_return out;
        }
        out.kind = RoomTokenResult::Granted;
        out.token = textOf(token->get<std::string>());
        out.wsUrl = textOf(wsUrl->get<std::string>());
        // out.status stays none when the member is missing or null, so the caller keeps its own
        // status.
        if (status != body.end() && status->is_string())
            out.status = textOf(status->get<std::string>());
        co_return out;
    }
    // Every other case, such as a 403, or a 200 with "ok" false, is Refused and keeps its code.
    out.kind = RoomTokenResult::Refused;
    out.httpStatus = res.status;
    qCInfo(lcLive) << "room token refused:" << res.status;
    co_return out;
}

QCoro::Task<ControlResult> LiveClient::_post(QString path, std::optional<Json> body) const
{
    const auto http = m_deps.http;
    const LiveAccess access = m_deps.access();
    HttpRequest req;
    req.method = "POST";
    req.url = urlOf(access, kApi + path);
    // The JSON content type is sent even for commands that carry no body.
    req.headers = _authHeaders(access, true);
    if (body)
        req.body = jsonBytes(*body);
    req.timeout = m_deps.timeouts.control;

    const HttpResponse res = co_await http->send(std::move(req));
    ControlResult out;
    const Decoded d = decodeObject(res);
    if (!d.json) {
        out.error = QStringLiteral("網絡錯誤：") + d.error;
    } else if (res.status >= 200 && res.status <= 299 && okTrue(*d.json)) {
        out.answer = *d.json;
    } else if (res.status == 410 || saysEnded(*d.json)) {
        out.error = QStringLiteral("本場直播已結束。");
    } else {
        // Any other answer names its code, so a 500 gives 操作失敗（500）.
        out.error = QStringLiteral("操作失敗（%1）").arg(res.status);
    }
    if (!out.ok())
        qCInfo(lcLive) << "class control" << path.section(QLatin1Char('/'), 2) << "failed:" << res.status << out.error;
    co_return out;
}

QCoro::Task<ControlResult> LiveClient::command(QString classId, QString suffix, std::optional<Json> body) const
{
    const auto room = roomPathOf(classId);
    // A refused id fails without a request, and its text matches _post's failure style.
    if (!room)
        co_return ControlResult{std::nullopt, QStringLiteral("操作失敗：") + kBadId};
    co_return co_await _post(*room + suffix, std::move(body));
}

namespace {
Json identityBody(const QString &identity)
{
    // The body is {"identity": "..."} for grant, revoke and remove.
    Json body = Json::object();
    body["identity"] = identity.toStdString();
    return body;
}
} // namespace

QCoro::Task<ControlResult> LiveClient::startClass(QString classId) const
{
    // start, end, both recording commands and muteAll send no body; command passes none through to
    // _post.
    return command(std::move(classId), QStringLiteral("/start"));
}

QCoro::Task<ControlResult> LiveClient::endClass(QString classId) const
{
    return command(std::move(classId), QStringLiteral("/end"));
}

QCoro::Task<ControlResult> LiveClient::startRecording(QString classId) const
{
    return command(std::move(classId), QStringLiteral("/record/start"));
}

QCoro::Task<ControlResult> LiveClient::stopRecording(QString classId) const
{
    return command(std::move(classId), QStringLiteral("/record/stop"));
}

QCoro::Task<ControlResult> LiveClient::muteAll(QString classId) const
{
    return command(std::move(classId), QStringLiteral("/mute-all"));
}

QCoro::Task<ControlResult> LiveClient::grant(QString classId, QString identity) const
{
    return command(std::move(classId), QStringLiteral("/grant"), identityBody(identity));
}

QCoro::Task<ControlResult> LiveClient::revoke(QString classId, QString identity) const
{
    return command(std::move(classId), QStringLiteral("/revoke"), identityBody(identity));
}

QCoro::Task<ControlResult> LiveClient::remove(QString classId, QString identity) const
{
    return command(std::move(classId), QStringLiteral("/remove"), identityBody(identity));
}

QCoro::Task<bool> LiveClient::sendChat(LiveAccess copied, QString classId, QString text) const
{
    const auto room = roomPathOf(classId);
    // A false result only means nothing was sent, either because the copy lacks a URL or token or
    // because the id is refused.
    if (!hasCopy(copied) || !room)
        co_return false;
    const auto http = m_deps.http;
    HttpRequest req;
    req.method = "POST";
    req.url = urlOf(copied, kApi + *room + QStringLiteral("/chat"));
    req.headers = _authHeaders(copied, true);
    Json body = Json::object();
    body["text"] = text.toStdString();
    req.body = jsonBytes(body);
    req.timeout = m_deps.timeouts.chat;
    // The answer is of no interest: the message reaches the room by itself.
    co_await http->send(std::move(req));
    co_return true;
}

QCoro::Task<std::optional<QList<LiveChatMessage>>> LiveClient::fetchChatHistory(LiveAccess copied,
                                                                                QString classId) const
{
    const auto room = roomPathOf(classId);
    if (!hasCopy(copied) || !room)
        co_return std::nullopt;
    const auto http = m_deps.http;
    // The zone is copied before the wait, like the client, because the client must not be touched
    // afterwards.
    const QTimeZone zone = m_deps.zone;
    HttpRequest req;
    req.method = "GET";
    // The history request always asks for at most 50 messages; the limit is fixed in the query.
    req.url = urlOf(copied, kApi + *room + QStringLiteral("/chat?limit=50"));
    req.headers = _authHeaders(copied, false);
    req.timeout = m_deps.timeouts.chatHistory;

    const HttpResponse res = co_await http->send(std::move(req));
    // Any status other than exactly 200 gives none, even when the body would read well.
    if (res.status != 200)
        co_return std::nullopt;
    const Decoded d = decodeObject(res);
    if (!d.json || !okTrue(*d.json))
        co_return std::nullopt;
    const Json &body = *d.json;
    const auto messages = body.find("messages");
    // A missing or null "messages" is an empty history, not none.
    if (messages == body.end() || messages->is_null())
        co_return QList<LiveChatMessage>{};
    if (!messages->is_array())
        co_return std::nullopt;

    // A member of the wrong type spoils the whole history; a missing one has
    // its default, and a time that cannot be read is 0.
    auto textMember = [](const Json &m, const char *name, const QString &fallback) -> std::optional<QString> {
        const auto it = m.find(name);
        // A null member is treated like a missing one and gets the fallback.
        if (it == m.end() || it->is_null())
            return fallback;
        if (!it->is_string())
            return std::nullopt;
        return textOf(it->get<std::string>());
    };
    QList<LiveChatMessage> out;
    for (const Json &m : *messages) {
        // Entries that are not objects are skipped, whereas a member of the wrong type ends the
        // whole history with none.
        if (!m.is_object())
            continue;
        // For example, {"text":"hi"} gives sender 學員 and a time of 0.
        const auto sender = textMember(m, "sender_name", QStringLiteral("學員"));
        const auto text = textMember(m, "text", QString());
        if (!sender || !text)
            co_return std::nullopt;
        qint64 at = 0;
        // A non-string created_at, or one that parseIsoDateTime cannot read, leaves the time at 0.
        // Texts without a zone designator are read in the deps' zone.
        if (const auto created = m.find("created_at"); created != m.end() && created->is_string()) {
            if (const auto when = parseIsoDateTime(textOf(created->get<std::string>()), zone))
                at = when->toMSecsSinceEpoch();
        }
        out.append({*sender, *text, at});
    }
    co_return out;
}

QCoro::Task<bool> LiveClient::reportLeave(LiveAccess copied, QString classId, std::optional<QString> identity) const
{
    const auto room = roomPathOf(classId);
    if (!hasCopy(copied) || !room)
        co_return false;
    const auto http = m_deps.http;
    HttpRequest req;
    req.method = "POST";
    req.url = urlOf(copied, kApi + *room + QStringLiteral("/leave"));
    req.headers = _authHeaders(copied, true);
    Json body = Json::object();
    // A missing identity is sent as JSON null, so the member is always present.
    body["identity"] = identity ? Json(identity->toStdString()) : Json(nullptr);
    req.body = jsonBytes(body);
    req.timeout = m_deps.timeouts.leave;
    // The answer is not read. Once the request has finished, true is returned whatever the service
    // said.
    co_await http->send(std::move(req));
    co_return true;
}

} // namespace quorvel
