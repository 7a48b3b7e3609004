#include "screens/season_view_model.h"

#include "records/app_state.h"
#include "screens/app_context.h"
#include "screens/course_style.h"
#include "screens/ring_painter.h"
#include "screens/routes.h"

namespace quorvel {

QVariantMap PhaseSectionsModel::WeekCard::toMap() const
{
    return {{QStringLiteral("week"), week},   {QStringLiteral("missing"), missing}, {QStringLiteral("heading"), heading},
            {QStringLiteral("title"), title}, {QStringLiteral("info"), info},       {QStringLiteral("done"), done},
            {QStringLiteral("icon"), icon},   {QStringLiteral("iconColor"), iconColor}, {QStringLiteral("iconSize"), iconSize}};
}

int PhaseSectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant PhaseSectionsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Section &s = m_sections[size_t(index.row())];
    switch (role) {
    case NameRole: return s.name;
    case SubRole: return s.sub;
    case PillTextRole: return s.pillText;
    case WeeksRole: {
        QVariantList weeks;
        weeks.reserve(qsizetype(s.weeks.size()));
        for (const auto &w : s.weeks)
            weeks << w.toMap();
        return weeks;
    }
    default: return {};
    }
}

QHash<int, QByteArray> PhaseSectionsModel::roleNames() const
{
    return {{NameRole, "name"}, {SubRole, "sub"}, {PillTextRole, "pillText"}, {WeeksRole, "weeks"}};
}

void PhaseSectionsModel::setSections(std::vector<Section> sections)
{
    if (sections.size() != m_sections.size()) {
        beginResetModel();
        m_sections = std::move(sections);
        endResetModel();
        return;
    }
    m_sections = std::move(sections);
    if (!m_sections.empty())
        Q_EMIT dataChanged(index(0), index(int(m_sections.size()) - 1));
}

SeasonViewModel::SeasonViewModel(QObject *parent) : SeasonViewModel(AppContext::instance().app(), parent) {}

SeasonViewModel::SeasonViewModel(AppState *state, QObject *parent) : QObject(parent), m_app(state)
{
    if (m_app)
        connect(m_app, &AppState::changed, this, &SeasonViewModel::rebuild);
}

void SeasonViewModel::setSeasonId(const QString &id)
{
    if (id == m_seasonId)
        return;
    m_seasonId = id;
    rebuild();
}

const Season *SeasonViewModel::season() const
{
    return m_app ? m_app->library().season(m_seasonId) : nullptr;
}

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

void SeasonViewModel::rebuild()
{
    const Season *s = season();
    if (!s) {
        // Only ids of the course reach this screen; anything else shows an empty page.
        m_title.clear();
        m_subtitle.clear();
        m_ratio = 0.0;
        m_percentText.clear();
        m_color = quorvel::seasonColor(m_seasonId);
        m_phases.setSections({});
        Q_EMIT changed();
        return;
    }
    const AppState &app = *m_app;
    const SeasonStats st = app.statsOf(*s);
    m_title = s->name + QStringLiteral(" · %1/%2 課").arg(st.done).arg(st.total);
    m_subtitle = s->subtitle;
    m_ratio = st.ratio;
    m_percentText = RingPainter::percentText(st.ratio);
    m_color = quorvel::seasonColor(s->id);

    std::vector<PhaseSectionsModel::Section> sections;
    sections.reserve(s->phases.size());
    for (const Phase &phase : s->phases) {
        PhaseSectionsModel::Section sec{phase.name, phase.sub, {}, {}};
        int usable = 0;
        int done = 0;
        for (const Week &w : s->weeks) {
            if (w.week < phase.from || w.week > phase.to)
                continue;
            PhaseSectionsModel::WeekCard card;
            card.week = w.week;
            card.missing = w.missing;
            card.heading = weekHeading(w);
            if (!w.missing) {
                ++usable;
                card.done = app.isDone(AppState::deckKey(s->id, w));
                if (card.done)
                    ++done;
                card.title = w.title;
                card.info = weekInfo(app, s->id, w);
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
    m_phases.setSections(std::move(sections));
    Q_EMIT changed();
}

void SeasonViewModel::openWeek(int week)
{
    const Season *s = season();
    if (!s)
        return;
    const Week *w = s->weekByStart(week);
    if (w && !w->missing)
        openLessonScreen(s->id, *w);
}

} // namespace quorvel
