/*
 * Backs the live room list screen. The service's rooms are kept as raw JSON, and display rows are
 * derived afresh on each rows() call from the current time, the time zone and the class ids marked
 * for reminders. _load first shows a list cached in the preference store, then fetches from the
 * LiveClient; on success it replaces the list and rewrites the cache, and it shows an error only
 * when there is nothing to show. Reminder marks are kept both in the store, as a JSON array of
 * ids, and in m_reminded, which _initReminded loads. activate turns a tapped row into a replay
 * opened through the URL launcher or an openClassroom request.
 */
#include "live/live_room_list.h"

#include "live/live_time.h"
#include "live/logging.h"
#include "platform/bounded_json.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QUrl>
#include <exception>

namespace quorvel {

namespace {

std::optional<QString> stringMember(const Json &room, const char *name)
{
    // A missing member, or one that is not text, gives none; "title": 5, for example, falls back
    // to the default title.
    const auto it = room.find(name);
    if (it == room.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

QString statusOf(const Json &room)
{
    // A room without a status reads as scheduled.
    return stringMember(room, "status").value_or(QStringLiteral("scheduled"));
}

Json parseJson(const QString &text)
{
    // Unreadable stored text reads as no value (null), as a malformed one did.
    return readBoundedJson<Json>(text.toUtf8()).value_or(Json());
}

// Only web addresses that name a host are handed to the system: the address
// comes from outside.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Schemes such as mailto or file are refused, as is an http address with no host.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

LiveRoomList::LiveRoomList(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {}

void LiveRoomList::_initReminded()
{
    // A missing prefs function, or one that returns null, leaves the marks empty.
    m_reminded = _readReminded(m_deps.prefs ? m_deps.prefs() : nullptr);
    Q_EMIT changed();
}

LiveRoomList::View LiveRoomList::view() const
{
    // Loading takes precedence over an error, and an error takes precedence over the list.
    if (m_loading)
        return View::Loading;
    if (m_error)
        return View::Error;
    // Empty or List is judged on rows, which skips entries that are not objects, so an array
    // holding only non-objects reads as Empty.
    return rows().isEmpty() ? View::Empty : View::List;
}

void LiveRoomList::setRooms(Json rooms)
{
    m_rooms = std::move(rooms);
    // Any list, whether cached or fresh, ends the loading state.
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> LiveRoomList::_load()
{
    // Everything needed after the wait is copied: the screen may close meanwhile.
    QPointer<LiveRoomList> self(this);
    const auto prefsOf = m_deps.prefs;
    const auto client = m_deps.client;

    if (PreferenceStore *prefs = prefsOf ? prefsOf() : nullptr) {
        try {
            const auto cached = prefs->getString(kCacheKey);
            if (cached && !cached->isEmpty()) {
                Json rooms = parseJson(*cached);
                // A cached text that does not parse to an array is ignored, and the fetch goes
                // ahead.
                if (rooms.is_array())
                    setRooms(std::move(rooms));
            }
        } catch (const std::exception &e) {
            qCInfo(lcLive) << "room cache unreadable:" << e.what();
        }
    }

    // Counts loads that overlap, so two quick refreshes give 2. The count goes down only while the
    // object still exists.
    ++m_inFlight;
    Q_EMIT changed();
    RoomListResult result = co_await client->fetchRooms();
    if (self) {
        --m_inFlight;
        Q_EMIT changed();
    }

    if (result.kind == RoomListResult::Rooms) {
        // The text is made before the array is moved into setRooms, so the cache holds the same
        // list that is shown.
        const QString text = QString::fromStdString(result.rooms.dump(-1, ' ', false, Json::error_handler_t::replace));
        if (self)
            setRooms(std::move(result.rooms));
        // The cache is kept up to date even when nobody looks any more.
        if (PreferenceStore *prefs = prefsOf ? prefsOf() : nullptr) {
            try {
                prefs->setString(kCacheKey, text);
            } catch (const std::exception &e) {
                qCInfo(lcLive) << "room cache not written:" << e.what();
            }
        }
        co_return;
    }
    // A list already shown stays; only an empty one gives way to the error.
    if (self && m_rooms.empty()) {
        m_error = result.message();
        m_loading = false;
        Q_EMIT changed();
    }
}

void LiveRoomList::refresh()
{
    // The task is dropped and runs on its own; its effects appear through changed.
    _load();
}

void LiveRoomList::_remind(const QString &classId)
{
    if (classId.isEmpty())
        return;
    // The store is written first, then the list in memory, and both avoid duplicates.
    _setReminded(m_deps.prefs ? m_deps.prefs() : nullptr, classId);
    if (!m_reminded.contains(classId))
        m_reminded.append(classId);
    Q_EMIT changed();
    Q_EMIT message(QStringLiteral("已設置開播提醒，開播後請回到本頁加入"), kMessageMs);
}

void LiveRoomList::_openReplay(const QString &url)
{
    if (url.isEmpty())
        return;
    // StrictMode rejects malformed addresses that tolerant parsing would repair.
    const QUrl address(url, QUrl::StrictMode);
    if (!isWebAddress(address) || !m_deps.urls) {
        Q_EMIT message(QStringLiteral("無法打開回放鏈接"), kMessageMs);
        return;
    }
    try {
        // A launcher that returns false and one that throws both produce a message, the latter
        // including the exception text.
        if (!m_deps.urls->open(address))
            Q_EMIT message(QStringLiteral("無法打開回放鏈接"), kMessageMs);
    } catch (const std::exception &e) {
        Q_EMIT message(QStringLiteral("打開回放失敗：") + QString::fromUtf8(e.what()), kMessageMs);
    }
}

void LiveRoomList::activate(int row)
{
    // Rows are rebuilt here, so the index refers to the same order that rows() gives now.
    const QList<LiveRoomRow> all = rows();
    if (row < 0 || row >= all.size())
        return;
    const LiveRoomRow &r = all[row];
    // A replay takes precedence: an ended room with a recording never opens the classroom.
    if (r.hasReplay) {
        _openReplay(r.replayUrl);
        return;
    }
    if (r.classId.isEmpty())
        return;
    Q_EMIT openClassroom(LiveClassArgs{r.classId, r.title, r.host, r.scheduledAt, r.status});
}

QList<LiveRoomRow> LiveRoomList::rows() const
{
    QList<LiveRoomRow> out;
    if (!m_rooms.is_array())
        return out;
    // The time is read once, so all rows are judged against the same moment.
    const QDateTime now = m_deps.now();
    for (const Json &room : m_rooms) {
        if (room.is_object())
            out.append(rowFor(room, m_reminded, now, m_deps.zone));
    }
    return out;
}

QString LiveRoomList::_statusLabel(const QString &status)
{
    if (status == QLatin1String("live"))
        return QStringLiteral("🔴 進行中");
    if (status == QLatin1String("ended"))
        return QStringLiteral("已結束");
    // Any status other than live or ended, including unknown ones, reads as upcoming.
    return QStringLiteral("⏰ 即將開始");
}

QString LiveRoomList::_subtitle(const Json &room, const QTimeZone &zone)
{
    const auto at = stringMember(room, "scheduled_at");
    // A missing or empty time gives 時間待定.
    if (!at || at->isEmpty())
        return QStringLiteral("時間待定");
    return _formatLocalTime(*at, zone);
}

bool LiveRoomList::isWaiting(const Json &room, const QDateTime &now, const QTimeZone &zone)
{
    const QString status = statusOf(room);
    // A room is waiting only if it is neither live nor ended and its scheduled time parses and
    // lies after now; a scheduled room whose time has passed is not waiting.
    if (status == QLatin1String("live") || status == QLatin1String("ended"))
        return false;
    const auto at = stringMember(room, "scheduled_at");
    if (!at)
        return false;
    const auto when = parseIsoDateTime(*at, zone);
    return when && *when > now;
}

bool LiveRoomList::hasReplay(const Json &room)
{
    const auto url = stringMember(room, "recording_url");
    // A replay needs status "ended" and a non-empty recording_url.
    return statusOf(room) == QLatin1String("ended") && url && !url->isEmpty();
}

LiveRoomRow LiveRoomList::rowFor(const Json &room, const QStringList &reminded, const QDateTime &now,
                                 const QTimeZone &zone)
{
    LiveRoomRow r;
    r.classId = stringMember(room, "class_id").value_or(QString());
    r.title = stringMember(room, "title").value_or(QStringLiteral("直播課"));
    r.status = statusOf(room);
    r.scheduledAt = stringMember(room, "scheduled_at");
    const auto host = room.find("is_host");
    // Only a boolean true marks the host; a missing member or "is_host": 1 does not.
    r.host = host != room.end() && host->is_boolean() && host->get<bool>();
    r.live = r.status == QLatin1String("live");
    r.waiting = isWaiting(room, now, zone);
    r.hasReplay = hasReplay(room);
    // Rows without a class id are never shown as reminded.
    r.reminded = !r.classId.isEmpty() && reminded.contains(r.classId);
    if (r.hasReplay)
        r.replayUrl = *stringMember(room, "recording_url");

    r.subtitle = _subtitle(room, zone);
    if (r.waiting)
        r.subtitle += QStringLiteral(" · 等待開課");
    if (r.hasReplay)
        r.subtitle += QStringLiteral(" · 有回放");

    // The trailing element is chosen in order: a replay button, then a remind button for waiting
    // rooms, otherwise the status text with the host note.
    if (r.hasReplay) {
        r.trailing = LiveRoomRow::ReplayButton;
        r.actionLabel = QStringLiteral("看回放");
    } else if (r.waiting) {
        r.trailing = LiveRoomRow::RemindButton;
        r.actionLabel = r.reminded ? QStringLiteral("已提醒") : QStringLiteral("開播提醒");
    } else {
        r.trailing = LiveRoomRow::StatusText;
        r.statusLabel = _statusLabel(r.status);
        if (r.host)
            r.hostNote = QStringLiteral("我主講");
    }
    return r;
}

QStringList LiveRoomList::_readReminded(PreferenceStore *prefs)
{
    QStringList out;
    if (!prefs)
        return out;
    try {
        // A missing key reads as an empty array.
        const QString text = prefs->getString(kRemindedKey).value_or(QStringLiteral("[]"));
        const Json ids = parseJson(text);
        if (!ids.is_array())
            return out;
        for (const Json &id : ids) {
            // Non-string entries are skipped, and duplicates are dropped while the first order is
            // kept.
            if (!id.is_string())
                continue;
            const QString s = QString::fromStdString(id.get<std::string>());
            if (!out.contains(s))
                out.append(s);
        }
    } catch (const std::exception &e) {
        qCInfo(lcLive) << "reminder marks unreadable:" << e.what();
        // Any exception gives an empty list rather than a partial one.
        out.clear();
    }
    return out;
}

void LiveRoomList::_setReminded(PreferenceStore *prefs, const QString &classId)
{
    if (!prefs)
        return;
    // Rereads the store rather than using m_reminded, so marks already stored are kept.
    QStringList ids = _readReminded(prefs);
    if (!ids.contains(classId))
        ids.append(classId);
    Json array = Json::array();
    for (const QString &id : ids)
        array.push_back(id.toStdString());
    try {
        prefs->setString(kRemindedKey, QString::fromStdString(array.dump()));
    } catch (const std::exception &e) {
        qCInfo(lcLive) << "reminder mark not written:" << e.what();
    }
}

} // namespace quorvel
