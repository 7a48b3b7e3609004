/*
 * Builds the season screen from the shared app state: setSeasonId stores an id and asks for a
 * rebuild, and recompute looks the season up in the library, sets the title, subtitle, ring ratio
 * and colour, then groups the weeks into one section per phase with a card for each week. A
 * missing week gets a greyed heading and no title, info or icon. Theme changes also trigger a
 * rebuild, since card colours come from the theme, and openWeek turns a card tap into a lesson
 * route.
 */
#include "screens/season_view_model.h"

#include "records/app_state.h"
#include "screens/course_style.h"
#include "screens/ring_painter.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/theme_controller.h"

namespace quorvel {

QVariantList PhaseSectionRow::weekList() const
{
    QVariantList out;
    out.reserve(qsizetype(weeks.size()));
    for (const WeekCardRow &w : weeks)
        out << QVariant::fromValue(w);
    return out;
}

SeasonViewModel::SeasonViewModel(QObject *parent) : SeasonViewModel(Session::current(), parent) {}

SeasonViewModel::SeasonViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    // Colours that follow the theme are part of what the screen shows.
    connect(&ThemeController::instance(), &ThemeController::changed, this, &SeasonViewModel::rebuild);
}

void SeasonViewModel::setSeasonId(const QString &id)
{
    // Setting the same id again does nothing; any new id rebuilds the screen, even one the library
    // lacks.
    if (id == m_seasonId)
        return;
    m_seasonId = id;
    rebuild();
}

const Season *SeasonViewModel::season() const
{
    const AppState *a = app();
    return a ? a->library().season(m_seasonId) : nullptr;
}

// Without an A file only the slide count shows. With one, the line shows its minutes, plus punched
// days over check-in days once at least one day is punched, e.g. 3 of 7 gives "A 檔 · 約5 分鐘 · 打卡
// 3/7". The completed mark is appended either way.
QString SeasonViewModel::weekInfo(const AppState &app, const QString &seasonId, const Week &week)
{
    const bool done = app.isDone(AppState::deckKey(seasonId, week));
    QString info;
    if (!week.a) {
        info = QStringLiteral("%1 頁").arg(week.slideCount);
    } else {
        info = QStringLiteral("A 檔 · 約%1 分鐘").arg(week.a->minutes());
        const int punched = app.punchDays(seasonId, week.week);
        if (punched >= 1)
            info += QStringLiteral(" · 打卡 %1/%2").arg(punched).arg(week.a->checkin.days);
    }
    if (done)
        info += QStringLiteral(" · 已完成");
    return info;
}

void SeasonViewModel::recompute(Session &session)
{
    const Season *s = season();
    if (!s) {
        // Only ids of the course reach this screen; anything else shows an empty page.
        m_title.clear();
        m_subtitle.clear();
        m_ratio = 0.0;
        m_percentText.clear();
        m_color = quorvel::seasonColor(m_seasonId);
        m_phases.setRows({});
        return;
    }
    const AppState &app = session.app();
    const QColor quiet = ThemeController::instance().role(QStringLiteral("onSurfaceVariant"));
    const SeasonStats st = app.statsOf(*s);
    m_title = s->name + QStringLiteral(" · %1/%2 課").arg(st.done).arg(st.total);
    m_subtitle = s->subtitle;
    m_ratio = st.ratio;
    m_percentText = RingPainter::percentText(st.ratio);
    m_color = quorvel::seasonColor(s->id);

    std::vector<PhaseSectionRow> sections;
    sections.reserve(s->phases.size());
    // Each phase scans every week and keeps those in its inclusive from..to range, so a week
    // outside all ranges appears nowhere and a week inside two ranges appears in both.
    for (const Phase &phase : s->phases) {
        PhaseSectionRow sec{phase.name, phase.sub, {}, {}};
        // Missing weeks get a card but count in neither figure: 5 weeks with one missing and two
        // done read "2 / 4 課".
        int usable = 0;
        int done = 0;
        for (const Week &w : s->weeks) {
            if (w.week < phase.from || w.week > phase.to)
                continue;
            WeekCardRow card;
            card.week = w.week;
            card.missing = w.missing;
            card.heading = weekHeading(w);
            card.headingColor = w.missing ? quiet : m_color;
            card.accessibleName = w.missing ? card.heading + QStringLiteral("，本課資料待補齊") : card.heading + QStringLiteral(" ") + w.title;
            if (!w.missing) {
                ++usable;
                card.done = app.isDone(AppState::deckKey(s->id, w));
                if (card.done)
                    ++done;
                card.title = w.title;
                card.info = weekInfo(app, s->id, w);
                card.infoColor = card.done ? QColor::fromRgba(kCompleteColor) : quiet;
                // Five or more punched days takes precedence over completion, so bloom can show on
                // a week that is not done.
                if (app.punchDays(s->id, w.week) >= 5) {
                    card.icon = QStringLiteral("bloom");
                    card.iconColor = QColor::fromRgba(kBloomColor);
                    card.iconSize = 19;
                } else if (card.done) {
                    card.icon = QStringLiteral("blossom");
                    card.iconColor = QColor::fromRgba(kCompleteColor);
                    card.iconSize = 18;
                }
            }
            sec.weeks.push_back(std::move(card));
        }
        sec.pillText = QStringLiteral("%1 / %2 課").arg(done).arg(usable);
        sections.push_back(std::move(sec));
    }
    m_phases.setRows(std::move(sections));
}

void SeasonViewModel::openWeek(int week)
{
    const Season *s = season();
    if (!s)
        return;
    const Week *w = s->weekByStart(week);
    if (w && !w->missing)
        Navigator::instance().push(LessonRoute{s->id, w->week});
}

} // namespace quorvel
