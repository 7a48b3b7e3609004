#pragma once
// The room list of the live classes without its view: the cached list first,
// then the service's; reminder marks; replay addresses; every row's texts
// and decisions. The screen binds to it and shows what it says.

#include "live/live_client.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class PreferenceStore;
class UrlLauncher;

// What one card of the list shows and does.
struct LiveRoomRow {
    enum Trailing { ReplayButton, RemindButton, StatusText };

    QString classId;                    // empty: the room cannot be opened or marked
    QString title;
    QString status;                     // "live", "ended", or anything else for upcoming
    std::optional<QString> scheduledAt; // the service's text, as given
    QString subtitle;                   // time, then " · 等待開課" or " · 有回放"
    bool live = false;                  // the icon is red
    bool host = false;
    bool waiting = false;               // upcoming, with a start time still ahead
    bool hasReplay = false;
    bool reminded = false;
    QString replayUrl;
    Trailing trailing = StatusText;
    QString actionLabel;                // "看回放", "已提醒" or "開播提醒"
    QString statusLabel;                // StatusText: "🔴 進行中", "已結束" or "⏰ 即將開始"
    QString hostNote;                   // StatusText: "我主講" for the class's teacher
};

// What the classroom is opened with.
struct LiveClassArgs {
    QString classId;
    QString title;
    bool isHost = false;
    std::optional<QString> scheduledAt;
    QString status;
};

class LiveRoomList : public QObject {
    Q_OBJECT
public:
    static inline const QString kCacheKey = QStringLiteral("live_rooms_cache_v1");
    static inline const QString kRemindedKey = QStringLiteral("live_reminded_v1");
    static constexpr int kMessageMs = 3000;

    struct Deps {
        std::shared_ptr<LiveClient> client;
        // Absent (null) when the store is not available: caching is skipped.
        std::function<PreferenceStore *()> prefs;
        std::shared_ptr<UrlLauncher> urls;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    enum class View { Loading, Error, Empty, List };

    explicit LiveRoomList(Deps deps, QObject *parent = nullptr);

    // The screen's start: reminder marks, then (once the first frame is
    // drawn, which the caller waits for) `_load`.
    void _initReminded();
    // Cached list, then the service's; also the refresh gesture.
    QCoro::Task<void> _load();
    // Starts `_load` without waiting for it.
    void refresh();
    void _remind(const QString &classId);
    void _openReplay(const QString &url);
    // Tapping the card of `row`: the replay, or the classroom.
    void activate(int row);

    View view() const;
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const Json &rooms() const { return m_rooms; }
    const QStringList &reminded() const { return m_reminded; }
    // A request for the list is under way.
    bool busy() const { return m_inFlight > 0; }
    // One row per room object, in the service's order; elements that are
    // not objects are left out.
    QList<LiveRoomRow> rows() const;

    static LiveRoomRow rowFor(const Json &room, const QStringList &reminded, const QDateTime &now,
                              const QTimeZone &zone);
    static QString _statusLabel(const QString &status);
    static QString _subtitle(const Json &room, const QTimeZone &zone);
    static bool isWaiting(const Json &room, const QDateTime &now, const QTimeZone &zone);
    static bool hasReplay(const Json &room);

    // The stored marks, in the order they were added; anything unreadable
    // counts as none.
    static QStringList _readReminded(PreferenceStore *prefs);
    // Adds one mark to the stored ones (once); failures are silent.
    static void _setReminded(PreferenceStore *prefs, const QString &classId);

Q_SIGNALS:
    void changed();
    void message(const QString &text, int milliseconds);
    void openClassroom(const quorvel::LiveClassArgs &args);

private:
    void setRooms(Json rooms);

    Deps m_deps;
    Json m_rooms = Json::array();
    bool m_loading = true;
    std::optional<QString> m_error;
    QStringList m_reminded;
    int m_inFlight = 0;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::LiveClassArgs)
