/*
 * Fills the home screen's weekly card from the app state and the store's clock. It picks one of
 * three states: an action under way, a week with nothing recorded, or a week with records but no
 * action. It connects to nothing itself and is rebuilt by its owner, and activate turns the button
 * into a sheet request or a navigation.
 */
#include "screens/weekly_practice_view_model.h"

#include "records/app_state.h"
#include "records/weekly_logic.h"
#include "screens/course_style.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"

#include <algorithm>

namespace quorvel {

WeeklyPracticeViewModel::WeeklyPracticeViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, RebuiltByOwner{}, parent)
{
}

QColor WeeklyPracticeViewModel::accentColor() const
{
    return QColor::fromRgba(kPracticeColor);
}

void WeeklyPracticeViewModel::recompute(Session &session)
{
    const AppState *app = &session.app();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(app->now());
    const QDate weekStart = weekStartOf(now).date();
    const int n = app->thisWeekPunchCount();
    const auto practice = app->activePractice();
    const CourseGarden garden = app->gardenTotal();

    m_weekStartText = QStringLiteral("%1/%2 起").arg(weekStart.month()).arg(weekStart.day());
    // With no action the bar counts this week's punches over 7; with an action, its own count over
    // its days. The count is clamped into 0..d and a d of 0 gives 0, e.g. 3 of 5 gives 0.6 and 9
    // of 7 gives 1.
    int c = n;
    int d = 7;
    if (practice) {
        m_state = State::Practice;
        m_icon = QStringLiteral("note");
        m_title = QStringLiteral("本週動作 · 已打卡 %1 / %2 天").arg(practice->count).arg(practice->days);
        m_subtitle = weekHeading(*practice->week) + QStringLiteral("《") + practice->week->title
                     + QStringLiteral("》· 本週已記錄 %1 次").arg(n);
        m_buttonText = QStringLiteral("繼續打卡");
        c = practice->count;
        d = practice->days;
    } else if (n == 0) {
        m_state = State::Fresh;
        m_icon = QStringLiteral("sun");
        // Whether this is the week's kick-off is decided by isWeekKickoff from the same time and
        // count.
        m_title = isWeekKickoff(now, n) ? QStringLiteral("新的一週 · 選一個動作練 7 天") : QStringLiteral("這周還沒開始練");
        m_subtitle = QStringLiteral("每週一開啓新節奏 · 花園已盛放 %1 / %2 株").arg(garden.bloomed).arg(garden.total);
        m_buttonText = QStringLiteral("開始本週動作");
    } else {
        m_state = State::Recorded;
        m_icon = QStringLiteral("flower");
        m_title = QStringLiteral("本週已記錄 %1 次練習").arg(n);
        m_subtitle = QStringLiteral("動作打滿就換下一課 · 花園已盛放 %1 株").arg(garden.bloomed);
        m_buttonText = QStringLiteral("挑下一課");
    }
    m_progress = d > 0 ? std::clamp(double(std::clamp(c, 0, d)) / d, 0.0, 1.0) : 0.0;
}

void WeeklyPracticeViewModel::activate()
{
    const AppState *a = app();
    if (!a)
        return;
    if (const auto practice = a->activePractice()) {
        // The sheet is requested by signal, which leaves its display to the listener, unlike the
        // routes pushed below.
        Q_EMIT sheetRequested(practice->season->id, practice->week->week);
        return;
    }
    if (const auto last = a->lastDeck()) {
        Navigator::instance().push(LessonRoute{last->season->id, last->week->week});
        return;
    }
    Navigator::instance().push(SeasonRoute{QStringLiteral("s1")});
}

} // namespace quorvel
