/*
 * Drives one live classroom page. setArguments stores the class id, title, host flag, schedule and
 * status, then emits argumentsChanged, which every constructor connects to rebuild; recompute
 * derives the time and status texts from those fields. enter starts enterAndWait, which asks the
 * LiveClient for a room token and moves m_state from "fetching" to "granted", "ended" or "failed",
 * emitting changed at the start and at the end. A run counter and a guarded pointer make sure that
 * only the latest attempt on a page still open applies its answer.
 */
#include "live/live_class_view_model.h"

#include "live/live_room_list.h"
#include "live/live_room_list_view_model.h"
#include "live/live_time.h"

#include <QPointer>

namespace quorvel {

LiveClassViewModel::LiveClassViewModel(QObject *parent) : ScreenViewModel(parent)
{
    // The client is taken from the room list's dependencies of the session. Without a session it
    // stays null, and enter then does nothing.
    if (session())
        m_client = LiveRoomListViewModel::depsOf(*session()).client;
    // Connected before the first rebuild, so each later setArguments refreshes the texts. The
    // first rebuild runs with empty arguments.
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

LiveClassViewModel::LiveClassViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    if (session)
        m_client = LiveRoomListViewModel::depsOf(*session).client;
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

// Takes the client as given and does not look it up through the session.
LiveClassViewModel::LiveClassViewModel(Session *session, std::shared_ptr<LiveClient> client, QObject *parent)
    : ScreenViewModel(session, parent), m_client(std::move(client))
{
    connect(this, &LiveClassViewModel::argumentsChanged, this, &LiveClassViewModel::rebuild);
    rebuild();
}

LiveClassViewModel::~LiveClassViewModel() = default;

void LiveClassViewModel::setArguments(const QString &classId, const QString &title, bool isHost,
                                      const std::optional<QString> &scheduledAt, const QString &status)
{
    m_classId = classId;
    m_title = title;
    m_isHost = isHost;
    // The time is kept as text plus a flag, so an absent time and an empty one both show as 時間待定
    // in recompute.
    m_scheduledAt = scheduledAt.value_or(QString());
    m_hasScheduledAt = scheduledAt.has_value();
    m_status = status;
    Q_EMIT argumentsChanged();
}

void LiveClassViewModel::recompute(Session &)
{
    m_timeText = m_hasScheduledAt && !m_scheduledAt.isEmpty() ? _formatLocalTime(m_scheduledAt)
                                                               : QStringLiteral("時間待定");
    // For a host the suffix is added, so "live" reads "🔴 進行中 · 我主講".
    m_statusText = LiveRoomList::_statusLabel(m_status);
    if (m_isHost)
        m_statusText += QStringLiteral(" · 我主講");
}

void LiveClassViewModel::enter()
{
    // The returned task is dropped. The coroutine runs on its own, and its outcome reaches the
    // page only through changed.
    enterAndWait();
}

QCoro::Task<void> LiveClassViewModel::enterAndWait()
{
    // With no client the state and texts stay as they were.
    if (!m_client)
        co_return;
    // Each call takes a new run number. For example, two taps give runs 1 and 2; when the answer
    // to run 1 arrives after run 2 has started, run != m_run and that answer is dropped.
    const quint64 run = ++m_run;
    QPointer<LiveClassViewModel> self(this);
    m_state = QStringLiteral("fetching");
    m_stateText = QStringLiteral("正在取得進入課堂的通行證…");
    // Clears what a former grant left, so it does not show while the new fetch runs.
    m_roomAddress.clear();
    m_tokenKind.clear();
    Q_EMIT changed();

    // The shared pointer and the flag are copied before the wait, which keeps the client alive
    // even if the page goes away meanwhile.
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
        // A status sent by the service replaces the one from the arguments, and rebuild refreshes
        // the status label.
        if (r.status) {
            m_status = *r.status;
            rebuild();
        }
        break;
    case RoomTokenResult::Ended:
        m_state = QStringLiteral("ended");
        m_stateText = r.message();
        // Setting "ended" makes the status label read 已結束 after the rebuild.
        m_status = QStringLiteral("ended");
        rebuild();
        break;
    case RoomTokenResult::Refused:
    // Refused and Failed share one state; only message() tells them apart, for example by naming
    // the refused HTTP code.
    case RoomTokenResult::Failed:
        m_state = QStringLiteral("failed");
        m_stateText = r.message();
        break;
    }
    Q_EMIT changed();
}

} // namespace quorvel
