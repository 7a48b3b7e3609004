/*
 * Drives the class page: setting arguments re-derives its time and status texts, and enterAndWait
 * asks the live client for a room token, then, where a room-client maker is available, makes a
 * RoomConnection and joins it. Each attempt bumps a run counter, and every await is followed by a
 * check of that counter and a QPointer to the model, so a stale or orphaned attempt drops its
 * answer. Once joined, room events update the state text, the quality label and presence, and
 * presence rebuilds the video tile list. bindVideo routes each track's frames to one view through
 * a hash that clearVideo empties whenever the room goes.
 */
#include "live/screens/live_class_view_model.h"

#include "live/live_room_list.h"
#include "live/screens/live_room_list_view_model.h"
#include "live/live_time.h"
#include "live/screens/room_video_view.h"
#include "ui/session.h"

#include <QPointer>

namespace quorvel {

std::vector<VideoTileRow> videoTilesOf(const std::optional<RoomParticipant> &local,
                                       const QList<RoomParticipant> &remote)
{
    std::vector<VideoTileRow> rows;
    auto add = [&rows](const RoomParticipant &p, bool isLocal) {
        // A blank or whitespace-only name falls back to the identity; a name that is not blank is
        // used untrimmed.
        const QString name = p.name.trimmed().isEmpty() ? p.identity : p.name;
        for (const TrackPublication &t : p.tracks) {
            if (t.kind != TrackKind::Video || !t.hasTrack || t.muted)
                continue;
            const bool screen = t.source == TrackSource::ScreenShare;
            VideoTileRow row;
            row.trackSid = t.sid;
            row.local = isLocal;
            // For a local screen share of participant X the label is "X（我） · 螢幕分享" and the
            // accessible name is "X的螢幕分享", without the local mark.
            row.label = isLocal ? name + QStringLiteral("（我）") : name;
            if (screen)
                row.label += QStringLiteral(" · 螢幕分享");
            row.accessibleName = screen ? name + QStringLiteral("的螢幕分享") : name;
            rows.push_back(row);
        }
    };
    if (local)
        add(*local, true);
    for (const RoomParticipant &p : remote)
        add(p, false);
    return rows;
}

// Without a session the client and maker stay empty, so enter does nothing and liveVideoAvailable
// is false; rebuild is tied to argument changes and also run once now.
LiveClassViewModel::LiveClassViewModel(QObject *parent) : ScreenViewModel(parent)
{
    if (session()) {
        m_client = session()->liveClient();
        m_rooms = session()->roomClients();
    }
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

LiveClassViewModel::LiveClassViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    if (session) {
        m_client = session->liveClient();
        m_rooms = session->roomClients();
    }
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

// Here the room-client maker stays empty, so a granted token ends at "granted" without joining a
// room.
LiveClassViewModel::LiveClassViewModel(Session *session, std::shared_ptr<LiveClient> client, QObject *parent)
    : ScreenViewModel(session, parent), m_client(std::move(client))
{
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

LiveClassViewModel::LiveClassViewModel(Session *session, std::shared_ptr<LiveClient> client, RoomClientMaker rooms,
                                       QObject *parent)
    : ScreenViewModel(session, parent), m_client(std::move(client)), m_rooms(std::move(rooms))
{
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

// Releasing the connection leaves the room.
LiveClassViewModel::~LiveClassViewModel() = default;

// An absent time is stored as an empty string plus a false flag, so recompute can still tell an
// absent time from a given one.
void LiveClassViewModel::setArguments(const QString &classId, const QString &title, bool isHost,
                                      const std::optional<QString> &scheduledAt, const QString &status)
{
    m_classId = classId;
    m_title = title;
    m_isHost = isHost;
    m_scheduledAt = scheduledAt.value_or(QString());
    m_hasScheduledAt = scheduledAt.has_value();
    m_status = status;
    Q_EMIT argumentsChanged();
}

void LiveClassViewModel::recompute(Session &)
{
    // An absent or empty time reads 時間待定; an unreadable one shows as its raw text with the first T
    // replaced by a space.
    m_timeText = m_hasScheduledAt && !m_scheduledAt.isEmpty() ? _formatLocalTime(m_scheduledAt)
                                                               : QStringLiteral("時間待定");
    m_statusText = LiveRoomList::_statusLabel(m_status);
    if (m_isHost)
        m_statusText += QStringLiteral(" · 我主講");
}

void LiveClassViewModel::enter()
{
    // The returned task is dropped, so the fetch runs on its own; callers that must wait use
    // enterAndWait.
    enterAndWait();
}

QCoro::Task<void> LiveClassViewModel::enterAndWait()
{
    if (!m_client)
        co_return;
    // Bumping the counter makes every earlier attempt fail its later checks, so only the newest
    // attempt writes state.
    const quint64 run = ++m_run;
    QPointer<LiveClassViewModel> self(this);
    m_state = QStringLiteral("fetching");
    m_stateText = QStringLiteral("正在取得進入課堂的通行證…");
    m_roomAddress.clear();
    m_tokenKind.clear();
    m_presenceText.clear();
    m_qualityText = qualityLabel(ConnectionQuality::Unknown);
    // Sinks are detached while the old room still exists; only then is the connection released,
    // which leaves the room.
    clearVideo();
    m_room.reset();
    Q_EMIT changed();

    // Copied before the await, so this attempt keeps its client and host flag whatever happens to
    // the page meanwhile.
    const auto client = m_client;
    const bool host = m_isHost;
    const RoomTokenResult r = co_await client->fetchRoomToken(m_classId, host);
    // A closed page, or a newer attempt, takes no notice of this answer.
    if (!self || run != m_run)
        co_return;
    switch (r.kind) {
    case RoomTokenResult::Granted:
        m_state = QStringLiteral("granted");
        m_stateText = QStringLiteral("已取得通行證，課堂連線將在此頁開始。");
        m_roomAddress = r.wsUrl;
        m_tokenKind = host ? QStringLiteral("主講老師通行證") : QStringLiteral("學員通行證");
        // A status from the service replaces the one the page was opened with, and the texts are
        // rebuilt from it.
        if (r.status) {
            m_status = *r.status;
            rebuild();
        }
        // With no maker, or one that makes nothing, the state stays "granted" and changed is
        // emitted below.
        if (m_rooms) {
            auto room = RoomConnection::create(m_rooms);
            if (room) {
                // join emits changed itself, so this path returns before the final emission.
                co_await join(run, std::move(room), r.wsUrl, r.token);
                co_return;
            }
        }
        break;
    case RoomTokenResult::Ended:
        m_state = QStringLiteral("ended");
        m_stateText = r.message();
        m_status = QStringLiteral("ended");
        rebuild();
        break;
    // Refused and Failed both end in "failed", which is what makes canRetry true.
    case RoomTokenResult::Refused:
    case RoomTokenResult::Failed:
        m_state = QStringLiteral("failed");
        m_stateText = r.message();
        break;
    }
    Q_EMIT changed();
}

QCoro::Task<void> LiveClassViewModel::join(quint64 run, std::unique_ptr<RoomConnection> room, QString url,
                                           QString token)
{
    QPointer<LiveClassViewModel> self(this);
    m_room = std::move(room);
    RoomConnection *conn = m_room.get();
    // Connected before connecting, so events raised during the connect already reach onRoomEvent.
    connect(conn, &RoomConnection::roomEvent, this, &LiveClassViewModel::onRoomEvent);
    m_state = QStringLiteral("connecting");
    m_stateText = QStringLiteral("正在連接課堂…");
    Q_EMIT changed();

    const RoomResult joined = co_await conn->connectTo(url, token);
    // The connection must also still be this one: a Disconnected event during the connect releases
    // it, and its result then belongs to nothing.
    if (!self || run != m_run || m_room.get() != conn)
        co_return;
    if (!joined.ok()) {
        // clearVideo runs before the reset because it needs the room to detach the sinks.
        clearVideo();
        m_room.reset();
        m_state = QStringLiteral("failed");
        m_stateText = QStringLiteral("連接失敗：") + joined.error;
    } else {
        m_state = QStringLiteral("joined");
        m_stateText = QStringLiteral("已連接");
        // Presence and tiles are filled at once rather than waiting for the next room event.
        updatePresence();
    }
    Q_EMIT changed();
}

void LiveClassViewModel::onRoomEvent(const RoomEvent &event)
{
    // Events that arrive after the room was released are ignored.
    if (!m_room)
        return;
    switch (event.kind) {
    case RoomEvent::Disconnected:
        // The room is gone; the page offers to enter again.
        clearVideo();
        // Released and deleted later, not reset: this runs inside the connection's own signal, so
        // deleting it now would destroy the emitter mid-emission.
        m_room.release()->deleteLater();
        m_state = QStringLiteral("failed");
        m_stateText = event.reason.isEmpty() ? QStringLiteral("已離開課堂。")
                                             : QStringLiteral("與課堂的連線中斷：") + event.reason;
        m_presenceText.clear();
        break;
    case RoomEvent::ConnectionQualityChanged:
        // Only this user's quality is shown, though changed is still emitted for others'.
        if (event.local)
            m_qualityText = qualityLabel(event.quality);
        break;
    case RoomEvent::Reconnecting:
        m_stateText = QStringLiteral("正在重新連接…");
        break;
    case RoomEvent::Reconnected:
        m_stateText = QStringLiteral("已連接");
        break;
    default:
        // Every other event kind recomputes presence and tiles from the room's current
        // participants.
        updatePresence();
        break;
    }
    Q_EMIT changed();
}

void LiveClassViewModel::updatePresence()
{
    // Before joining or after a drop, the existing texts are left as they are.
    if (!m_room || !m_room->isConnected())
        return;
    const QList<RoomParticipant> remote = m_room->remoteParticipants();
    // Remote count plus one for this user: two remote participants read 在線 3 人.
    m_presenceText = QStringLiteral("在線 %1 人").arg(remote.size() + 1);
    // Rows are keyed by track sid when the list is updated.
    m_videoTiles.updateRows(videoTilesOf(m_room->localParticipant(), remote),
                            [](const VideoTileRow &r) { return r.trackSid; });
}

void LiveClassViewModel::clearVideo()
{
    // Each sink is detached from the client first, so no frames keep going to views the map no
    // longer tracks.
    if (m_room)
        for (auto it = m_videoViews.cbegin(); it != m_videoViews.cend(); ++it)
            m_room->client().setVideoSink(it.key(), {});
    // No destroyed handler of a dropped view stays connected to this model.
    for (QObject *view : std::as_const(m_videoViews))
        QObject::disconnect(view, &QObject::destroyed, this, nullptr);
    m_videoViews.clear();
    m_videoTiles.setRows({});
}

void LiveClassViewModel::bindVideo(RoomVideoView *view)
{
    // Nothing is bound while there is no room.
    if (!view || !m_room)
        return;
    const QString sid = view->trackSid();
    // What the view showed before stops going to it.
    for (auto it = m_videoViews.begin(); it != m_videoViews.end();) {
        if (it.value() == view && it.key() != sid) {
            m_room->client().setVideoSink(it.key(), {});
            it = m_videoViews.erase(it);
        } else {
            ++it;
        }
    }
    // A view with no track is only unbound from what it showed before.
    if (sid.isEmpty())
        return;
    // The sink is set even when the view is already mapped to this sid, so a repeat call hands the
    // client the view's current sink.
    m_room->client().setVideoSink(sid, view->sink());
    if (m_videoViews.value(sid) == view)
        return;
    // Another view that held this sid loses its handler; the sink just set has replaced its own.
    if (QObject *previous = m_videoViews.value(sid))
        QObject::disconnect(previous, &QObject::destroyed, this, nullptr);
    m_videoViews.insert(sid, view);
    // When the view dies, its entry and sink go only if it still holds that sid, so a newer
    // mapping for the sid is left alone.
    connect(view, &QObject::destroyed, this, [this, sid, view] {
        if (m_videoViews.value(sid) != view)
            return;
        m_videoViews.remove(sid);
        if (m_room)
            m_room->client().setVideoSink(sid, {});
    });
}

} // namespace quorvel
