#pragma once
// The room list screen: what it shows in which state, one row per class, and
// what tapping, marking, refreshing and replaying do. The logic lives in
// LiveRoomList; this binds it to the view.

#include "live/live_room_list.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quorvel {

// What one card of the list shows.
struct LiveRoomCardRow {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString classId MEMBER classId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool live MEMBER live)
    Q_PROPERTY(QString trailing MEMBER trailing)
    Q_PROPERTY(QString actionLabel MEMBER actionLabel)
    Q_PROPERTY(QString actionIcon MEMBER actionIcon)
    Q_PROPERTY(bool actionEnabled MEMBER actionEnabled)
    Q_PROPERTY(QString statusLabel MEMBER statusLabel)
    Q_PROPERTY(QString hostNote MEMBER hostNote)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    int index = 0;
    QString classId;
    QString title;
    QString subtitle;
    bool live = false;
    QString trailing;       // "replay", "remind" or "status"
    QString actionLabel;
    QString actionIcon;     // "film", "bell" or "bell-ring"
    bool actionEnabled = false;
    QString statusLabel;
    QString hostNote;
    QString accessibleName;
    bool operator==(const LiveRoomCardRow &) const = default;
};

class LiveRoomCardListModel : public RowListModel<LiveRoomCardRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The room list's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class LiveRoomListViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // "loading", "error", "empty" or "list"
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(QString centerText READ centerText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(quorvel::LiveRoomCardListModel *rooms READ rooms CONSTANT)
public:
    explicit LiveRoomListViewModel(QObject *parent = nullptr);
    explicit LiveRoomListViewModel(Session *session, QObject *parent = nullptr);
    // A given list logic (tests give one with their own clock and zone).
    LiveRoomListViewModel(Session *session, LiveRoomList::Deps deps, QObject *parent = nullptr);
    ~LiveRoomListViewModel() override;

    QString title() const { return QStringLiteral("直播課堂"); }
    QString state() const { return m_state; }
    QString centerText() const { return m_centerText; }
    bool busy() const { return m_busy; }
    LiveRoomCardListModel *rooms() { return &m_rooms; }
    LiveRoomList *list() const { return m_list.get(); }

    // Reminder marks now; the list once the first frame is drawn.
    Q_INVOKABLE void start();
    // Pull-to-refresh, the refresh button and F5.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void activate(int index);
    Q_INVOKABLE void act(int index);   // the card's trailing button

    // The list logic on the session's live client and records.
    static LiveRoomList::Deps depsOf(Session &session);

protected:
    void recompute(Session &session) override;

private:
    void wire();

    std::unique_ptr<LiveRoomList> m_list;
    LiveRoomCardListModel m_rooms;
    QString m_state = QStringLiteral("loading");
    QString m_centerText;
    bool m_busy = false;
    bool m_started = false;
};

} // namespace quorvel
