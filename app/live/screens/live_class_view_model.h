#pragma once
// The class page: the class's name, time and status, and the room address and
// kind of access token the service hands out for it. The room connection
// itself comes with the classroom; the token is never shown.

#include "live/live_client.h"
#include "live/room_connection.h"
#include "live/screens/room_video_view.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quorvel {

// One camera or screen shown on the class page.
struct VideoTileRow {
    Q_GADGET
    Q_PROPERTY(QString trackSid MEMBER trackSid)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
    Q_PROPERTY(bool local MEMBER local)
public:
    QString trackSid;
    QString label;           // the participant's name; "（我）" for this user
    QString accessibleName;  // the name, and what is shown when it is a screen
    bool local = false;
    bool operator==(const VideoTileRow &) const = default;
};

class VideoTileListModel : public RowListModel<VideoTileRow> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using RowListModel::RowListModel;
};

// A tile per video track that has something to show: this user's first,
// then the others' in the room's order; muted and not yet arriving tracks
// have none.
std::vector<VideoTileRow> videoTilesOf(const std::optional<RoomParticipant> &local,
                                       const QList<RoomParticipant> &remote);

class LiveClassViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString classId MEMBER m_classId NOTIFY argumentsChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY argumentsChanged)
    Q_PROPERTY(bool isHost MEMBER m_isHost NOTIFY argumentsChanged)
    Q_PROPERTY(QString scheduledAt MEMBER m_scheduledAt NOTIFY argumentsChanged)
    Q_PROPERTY(bool hasScheduledAt MEMBER m_hasScheduledAt NOTIFY argumentsChanged)
    Q_PROPERTY(QString status MEMBER m_status NOTIFY argumentsChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // "fetching", "granted" (no room client here), "connecting", "joined",
    // "ended" or "failed"
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString roomAddress READ roomAddress NOTIFY changed)
    Q_PROPERTY(QString tokenKind READ tokenKind NOTIFY changed)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // False where this program has no room client: the page then says so.
    Q_PROPERTY(bool liveVideoAvailable READ liveVideoAvailable NOTIFY changed)
    Q_PROPERTY(QString liveVideoText READ liveVideoText NOTIFY changed)
    // While "joined": who is in the room, and how well the link carries.
    Q_PROPERTY(QString presenceText READ presenceText NOTIFY changed)
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
    // The cameras and screens in the room, while "joined".
    Q_PROPERTY(QObject *videoTiles READ videoTiles CONSTANT)
public:
    explicit LiveClassViewModel(QObject *parent = nullptr);
    explicit LiveClassViewModel(Session *session, QObject *parent = nullptr);
    LiveClassViewModel(Session *session, std::shared_ptr<LiveClient> client, QObject *parent = nullptr);
    LiveClassViewModel(Session *session, std::shared_ptr<LiveClient> client, RoomClientMaker rooms,
                       QObject *parent = nullptr);
    ~LiveClassViewModel() override;

    void setArguments(const QString &classId, const QString &title, bool isHost,
                      const std::optional<QString> &scheduledAt, const QString &status);

    QString timeText() const { return m_timeText; }
    QString statusText() const { return m_statusText; }
    QString state() const { return m_state; }
    QString stateText() const { return m_stateText; }
    QString roomAddress() const { return m_roomAddress; }
    QString tokenKind() const { return m_tokenKind; }
    bool canRetry() const { return m_state == QLatin1String("failed"); }
    bool liveVideoAvailable() const { return bool(m_rooms); }
    QString liveVideoText() const { return m_rooms ? QString() : liveVideoUnavailableText(); }
    QString presenceText() const { return m_presenceText; }
    QString qualityText() const { return m_qualityText; }
    QObject *videoTiles() { return &m_videoTiles; }
    const VideoTileListModel &videoTileList() const { return m_videoTiles; }
    // The room this page joined, while it is joined.
    RoomConnection *room() const { return m_room.get(); }

    // Asks the service for this class's room token.
    Q_INVOKABLE void enter();
    QCoro::Task<void> enterAndWait();
    // Feeds `view` the frames of its track (and no longer those of a track
    // it showed before); called by a tile when made and when its track changes.
    Q_INVOKABLE void bindVideo(quorvel::RoomVideoView *view);

Q_SIGNALS:
    void argumentsChanged();

protected:
    void recompute(Session &session) override;

private:
    QCoro::Task<void> join(quint64 run, std::unique_ptr<RoomConnection> room, QString url, QString token);
    void onRoomEvent(const RoomEvent &event);
    void updatePresence();
    void clearVideo();

    std::shared_ptr<LiveClient> m_client;
    RoomClientMaker m_rooms;
    std::unique_ptr<RoomConnection> m_room;
    QString m_presenceText;
    VideoTileListModel m_videoTiles;
    QHash<QString, QObject *> m_videoViews;  // track sid → the view its frames go to
    QString m_qualityText = QStringLiteral("—");
    QString m_classId;
    QString m_title;
    bool m_isHost = false;
    QString m_scheduledAt;
    bool m_hasScheduledAt = false;
    QString m_status;
    QString m_timeText;
    QString m_statusText;
    QString m_state = QStringLiteral("fetching");
    QString m_stateText;
    QString m_roomAddress;
    QString m_tokenKind;
    quint64 m_run = 0;
};

} // namespace quorvel
