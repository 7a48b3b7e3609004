/*
 * Backs the search page. Each change of the query reruns recompute through rebuild, which turns
 * AppState search hits into rows of the results model. A file-level pointer records which page is
 * on screen, so navigation can focus that page again. Opening a row hands its season and week to
 * CourseNavigation, which replaces the search page with the lesson.
 */
#include "screens/course_search_view_model.h"

#include "records/app_state.h"
#include "records/course_search.h"
#include "screens/course_navigation.h"
#include "screens/course_style.h"
#include "ui/session.h"

#include <QPointer>

namespace quorvel {

namespace {
QPointer<CourseSearchViewModel> &shownSearch()
{
    // A QPointer clears itself when its view-model is destroyed, so shown() cannot hand out a
    // deleted page even if setOnScreen(false) never ran.
    static QPointer<CourseSearchViewModel> p;
    return p;
}
} // namespace

CourseSearchViewModel::CourseSearchViewModel(QObject *parent) : CourseSearchViewModel(Session::current(), parent) {}

CourseSearchViewModel::CourseSearchViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, parent), m_results(this)
{
    rebuild();
}

CourseSearchViewModel::~CourseSearchViewModel() = default;

QStringList CourseSearchViewModel::hints()
{
    return {QStringLiteral("共情"), QStringLiteral("焦慮"), QStringLiteral("零花錢"), QStringLiteral("屏幕"),
            QStringLiteral("家庭會議"), QStringLiteral("鼓勵"), QStringLiteral("夫妻"), QStringLiteral("AI")};
}

void CourseSearchViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void CourseSearchViewModel::setOnScreen(bool on)
{
    auto &p = shownSearch();
    // Leaving clears the pointer only for the page currently recorded, so an older page going off
    // screen after a newer one registered leaves the newer one in place.
    if (on)
        p = this;
    else if (p == this)
        p = nullptr;
    Q_EMIT changed();
}

CourseSearchViewModel *CourseSearchViewModel::shown()
{
    return shownSearch().data();
}

void CourseSearchViewModel::recompute(Session &session)
{
    AppState &app = session.app();
    // A query of only blanks counts as empty: the hints show and no search runs.
    m_showHints = course_search::trimBlanks(m_query).isEmpty();
    std::vector<SearchResultRow> rows;
    if (!m_showHints) {
        const std::vector<SearchHit> hits = app.search(m_query);
        rows.reserve(hits.size());
        for (const SearchHit &h : hits) {
            const Season *season = app.library().season(h.s);
            const Week *week = nullptr;
            for (const Week &w : season->weeks)
                if (w.week == h.w && !w.missing) {
                    week = &w;
                    break;
                }
            SearchResultRow r;
            r.seasonId = h.s;
            r.week = h.w;
            r.title = weekHeading(*week) + QStringLiteral(" · ") + week->title;
            r.line = season->name + QStringLiteral(" · ") + h.snip + QStringLiteral("…");
            r.done = app.isDone(AppState::deckKey(h.s, h.w));
            r.accessibleName = r.title + (r.done ? QStringLiteral("，已完成") : QString());
            rows.push_back(std::move(r));
        }
    }
    // Typing changes the results while they are shown: keep what stays.
    m_results.updateRows(std::move(rows), [](const SearchResultRow &r) {
        // Rows are matched by season id and week, so a hit for season s1, week 3 is keyed "s1/3".
        return r.seasonId + QLatin1Char('/') + QString::number(r.week);
    });
}

void CourseSearchViewModel::open(int row)
{
    const auto &rows = m_results.rows();
    // A missing session, or a row index from QML outside the current results, does nothing.
    if (!session() || row < 0 || size_t(row) >= rows.size())
        return;
    CourseNavigation::openLesson(rows[size_t(row)].seasonId, rows[size_t(row)].week,
                                 CourseNavigation::ReplaceTop);
}

} // namespace quorvel
