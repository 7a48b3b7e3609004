/*
 * Builds the scene bank's rows from the library's scenes. filtered applies the season chip and the
 * trimmed query, and recompute orders the result with any pinned scene first and fills the tile
 * and chip models. setOpen keeps the single open tile and its judgement in step. Every state
 * change ends in rebuild, so the models are redone from the stored query, filter, open id and pin.
 * randomBelow is the only random source and can be swapped after construction.
 */
#include "screens/scene_bank_view_model.h"

#include "records/app_state.h"
#include "records/course_search.h"
#include "screens/course_navigation.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

#include <QRandomGenerator>
#include <algorithm>

namespace quorvel {

SceneBankViewModel::SceneBankViewModel(QObject *parent) : SceneBankViewModel(Session::current(), parent) {}

SceneBankViewModel::SceneBankViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, parent), m_judgement(this), m_filters(this), m_tiles(this)
{
    // Gives a number below `bound`; a test may replace it before calling drawRandom.
    randomBelow = [](quint32 bound) { return QRandomGenerator::system()->bounded(bound); };
    rebuild();
}

void SceneBankViewModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

void SceneBankViewModel::setFilter(const QString &filter)
{
    // Unchanged or unknown values return early without a rebuild.
    if (filter == m_filter
        || (filter != QLatin1String("all") && filter != QLatin1String("s1") && filter != QLatin1String("s2")))
        return;
    m_filter = filter;
    rebuild();
}

std::vector<const SceneItem *> SceneBankViewModel::filtered(const Library &library) const
{
    // An empty or blank query keeps every scene of the chosen season. The result follows library
    // order and points into library.scenes.
    const QString q = course_search::trimBlanks(m_query);
    std::vector<const SceneItem *> out;
    for (const SceneItem &item : library.scenes) {
        if (m_filter != QLatin1String("all") && item.season != m_filter)
            continue;
        if (!q.isEmpty() && !item.haystack().contains(q))
            continue;
        out.push_back(&item);
    }
    return out;
}

const SceneItem *SceneBankViewModel::sceneById(const QString &id) const
{
    if (!session())
        return nullptr;
    for (const SceneItem &item : session()->app().library().scenes)
        if (item.id == id)
            return &item;
    return nullptr;
}

void SceneBankViewModel::recompute(Session &session)
{
    const Library &library = session.app().library();
    m_hasScenes = !library.scenes.empty();

    std::vector<const SceneItem *> list = filtered(library);
    if (m_pinned) {
        // The pinned scene moves to the front and the others keep their order: [a, b, c, d] with c
        // pinned becomes [c, a, b, d]. It stays first on each rebuild while it passes the filter.
        const auto it = std::find_if(list.begin(), list.end(), [&](const SceneItem *s) { return s->id == *m_pinned; });
        if (it != list.end() && it != list.begin())
            std::rotate(list.begin(), it, it + 1);
    }
    m_countText = QStringLiteral("共 %1 個場景 · 來自 97 課").arg(list.size());

    std::vector<SceneTileRow> rows;
    rows.reserve(list.size());
    for (const SceneItem *s : list) {
        SceneTileRow r;
        r.sceneId = s->id;
        // Any season other than s1 is labelled the second season, e.g. "第二季 · 第3周 · " followed by
        // the lesson.
        r.source = (s->season == QLatin1String("s1") ? QStringLiteral("第一季") : QStringLiteral("第二季"))
                   + QStringLiteral(" · 第%1周 · ").arg(s->week) + s->lesson;
        r.scene = s->choice.scene;
        r.situation = s->choice.sit;
        r.open = m_open == s->id;
        r.arrowIcon = r.open ? QStringLiteral("expand_less") : QStringLiteral("expand_more");
        r.accessibleName = r.scene + QStringLiteral("，") + r.source + (r.open ? QStringLiteral("，已展開") : QStringLiteral("，已收起"));
        rows.push_back(std::move(r));
    }
    m_tiles.setRows(std::move(rows));

    const std::pair<const char *, const char *> chips[] = {{"全部", "all"}, {"第一季", "s1"}, {"第二季", "s2"}};
    std::vector<SeasonFilterRow> filterRows;
    for (const auto &[label, value] : chips)
        filterRows.push_back({QString::fromUtf8(label), QString::fromLatin1(value), m_filter == QLatin1String(value)});
    m_filters.setRows(std::move(filterRows));
}

QStringList SceneBankViewModel::visibleIds() const
{
    QStringList ids;
    for (const SceneTileRow &r : m_tiles.rows())
        ids << r.sceneId;
    return ids;
}

void SceneBankViewModel::setOpen(std::optional<QString> id)
{
    if (id != m_open) {
        m_open = std::move(id);
        // The judgement is reset only when a different scene that exists opens, but rebuild runs
        // even when the id is unchanged.
        if (const SceneItem *s = m_open ? sceneById(*m_open) : nullptr)
            m_judgement.setChoice(s->choice, 0, QString::fromUtf8(kPracticeTag));
    }
    rebuild();
}

void SceneBankViewModel::toggle(const QString &sceneId)
{
    if (m_open == sceneId)
        setOpen(std::nullopt);
    else if (sceneById(sceneId))
        setOpen(sceneId);
}

void SceneBankViewModel::collapse()
{
    setOpen(std::nullopt);
}

void SceneBankViewModel::drawRandom()
{
    if (!session())
        return;
    const std::vector<const SceneItem *> candidates = filtered(session()->app().library());
    if (candidates.empty()) {
        TransientMessages::instance().show(QString::fromUtf8(kNothingToDraw));
        return;
    }
    // The modulo keeps the index in range should a replaced randomBelow return too large a number.
    const SceneItem *picked = candidates[randomBelow(quint32(candidates.size())) % candidates.size()];
    // Query and filter are set directly rather than through the setters, so the single rebuild in
    // setOpen shows the drawn scene among all scenes, pinned and open, before drawn is emitted.
    m_query.clear();
    m_filter = QStringLiteral("all");
    m_pinned = picked->id;
    setOpen(picked->id);
    Q_EMIT drawn();
}

void SceneBankViewModel::openLesson(const QString &sceneId)
{
    // Unknown ids do nothing.
    if (const SceneItem *s = sceneById(sceneId))
        CourseNavigation::openLesson(s->season, s->week, CourseNavigation::Push);
}

} // namespace quorvel
