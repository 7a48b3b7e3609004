/*
 * Binds a LiveRoomList to the QML room list screen. Each constructor builds the list from a
 * session's dependencies, or takes given ones, and then calls wire, which connects the list's
 * changed, message and openClassroom signals and runs a first rebuild. recompute turns the list's
 * view into a state string and centre text, and copies its rows into LiveRoomCardRow values for
 * the card model, keyed by class id. start runs once: it sets up the reminder marks at once and
 * defers the first refresh to the next event loop turn. Taps go to activate; trailing buttons go
 * to act, which sends "remind" cards to _remind and every other card to activate.
 */
#include "live/screens/live_room_list_view_model.h"

#include "routes/live_routes.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QTimer>

namespace quorvel {

namespace {

// scheduledAt is split into its text (empty when absent) and a presence flag, so that an empty
// schedule and no schedule stay distinct in the route.
LiveClassRoute classRouteOf(const LiveClassArgs &a)
{
    return {a.classId, a.title, a.isHost, a.scheduledAt.value_or(QString()), a.scheduledAt.has_value(), a.status};
}

} // namespace

// prefs is a lambda over the AppState pointer, so the list fetches the prefs each time it needs
// them; the session's AppState must outlive the list.
LiveRoomList::Deps LiveRoomListViewModel::depsOf(Session &session)
{
    LiveRoomList::Deps d;
    d.client = session.liveClient();
    AppState *app = &session.app();
    d.prefs = [app] { return &app->prefs(); };
    d.urls = session.platform().urlLauncher;
    return d;
}

LiveRoomListViewModel::LiveRoomListViewModel(QObject *parent) : ScreenViewModel(parent)
{
    // Without a current session m_list stays null, and every method below then returns early.
    if (session())
        m_list = std::make_unique<LiveRoomList>(depsOf(*session()));
    wire();
}

LiveRoomListViewModel::LiveRoomListViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    if (session)
        m_list = std::make_unique<LiveRoomList>(depsOf(*session));
    wire();
}

LiveRoomListViewModel::LiveRoomListViewModel(Session *session, LiveRoomList::Deps deps, QObject *parent)
    : ScreenViewModel(session, parent), m_list(std::make_unique<LiveRoomList>(std::move(deps)))
{
    wire();
}

LiveRoomListViewModel::~LiveRoomListViewModel() = default;

// Connections are made only when a list exists; the closing rebuild runs either way, so the first
// state is in place before the view reads it.
void LiveRoomListViewModel::wire()
{
    if (m_list) {
        connect(m_list.get(), &LiveRoomList::changed, this, &LiveRoomListViewModel::rebuild);
        connect(m_list.get(), &LiveRoomList::message, this,
                [](const QString &text, int ms) { TransientMessages::instance().show(text, ms); });
        // Opening a classroom pushes a LiveClassRoute built by classRouteOf onto the global
        // navigator.
        connect(m_list.get(), &LiveRoomList::openClassroom, this,
                [](const LiveClassArgs &args) { Navigator::instance().push(classRouteOf(args)); });
    }
    rebuild();
}

void LiveRoomListViewModel::start()
{
    // m_started makes any second call a no-op.
    if (!m_list || m_started)
        return;
    m_started = true;
    // This runs synchronously, ahead of the deferred refresh below.
    m_list->_initReminded();
    // After the first frame, so the cached list is not in the way of showing the page.
    QTimer::singleShot(0, this, [this] { m_list->refresh(); });
}

void LiveRoomListViewModel::refresh()
{
    if (m_list)
        m_list->refresh();
}

void LiveRoomListViewModel::activate(int index)
{
    if (m_list)
        m_list->activate(index);
}

void LiveRoomListViewModel::act(int index)
{
    // The bounds come from the card model built at the last recompute, not from the list itself.
    if (!m_list || index < 0 || size_t(index) >= m_rooms.rows().size())
        return;
    const LiveRoomCardRow &row = m_rooms.rows()[size_t(index)];
    // A "remind" card toggles its reminder by class id; "replay" and "status" cards do the same as
    // a tap. Card index equals the row's position in m_list->rows() (c.index = i++), so
    // activate(index) names the same row.
    if (row.trailing == QLatin1String("remind"))
        m_list->_remind(row.classId);
    else
        m_list->activate(index);
}

void LiveRoomListViewModel::recompute(Session &)
{
    if (!m_list)
        return;
    // Only Error and Empty set centre text: Error shows the list's error or nothing, and Empty
    // shows the fixed notice.
    switch (m_list->view()) {
    case LiveRoomList::View::Loading:
        m_state = QStringLiteral("loading");
        m_centerText.clear();
        break;
    case LiveRoomList::View::Error:
        m_state = QStringLiteral("error");
        m_centerText = m_list->error().value_or(QString());
        break;
    case LiveRoomList::View::Empty:
        m_state = QStringLiteral("empty");
        m_centerText = QStringLiteral("暫無排課。老師開設直播課後會顯示在這裏。");
        break;
    case LiveRoomList::View::List:
        m_state = QStringLiteral("list");
        m_centerText.clear();
        break;
    }
    m_busy = m_list->busy();

    std::vector<LiveRoomCardRow> cards;
    int i = 0;
    for (const LiveRoomRow &r : m_list->rows()) {
        LiveRoomCardRow c;
        c.index = i++;
        c.classId = r.classId;
        c.title = r.title;
        c.subtitle = r.subtitle;
        c.live = r.live;
        // A StatusText row leaves actionIcon empty and actionEnabled false, from the card's
        // defaults.
        switch (r.trailing) {
        case LiveRoomRow::ReplayButton:
            c.trailing = QStringLiteral("replay");
            c.actionIcon = QStringLiteral("film");
            c.actionEnabled = true;
            break;
        case LiveRoomRow::RemindButton:
            c.trailing = QStringLiteral("remind");
            c.actionIcon = r.reminded ? QStringLiteral("bell-ring") : QStringLiteral("bell");
            // A remind button for a row with no class id is shown disabled.
            c.actionEnabled = !r.classId.isEmpty();
            break;
        case LiveRoomRow::StatusText:
            c.trailing = QStringLiteral("status");
            break;
        }
        c.actionLabel = r.actionLabel;
        c.statusLabel = r.statusLabel;
        c.hostNote = r.hostNote;
        // The accessible name joins title, subtitle, then status and host note only when
        // non-empty, with a full-width comma: title "A", subtitle "B", status "C" and no note give
        // "A，B，C".
        QStringList name{r.title, r.subtitle};
        if (!r.statusLabel.isEmpty())
            name << r.statusLabel;
        if (!r.hostNote.isEmpty())
            name << r.hostNote;
        c.accessibleName = name.join(QStringLiteral("，"));
        cards.push_back(std::move(c));
    }
    // Each card's classId is passed as its key.
    m_rooms.updateRows(std::move(cards), [](const LiveRoomCardRow &r) { return r.classId; });
}

} // namespace quorvel
