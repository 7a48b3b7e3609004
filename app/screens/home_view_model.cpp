#include "screens/home_view_model.h"

#include "platform/platform.h"
#include "records/app_state.h"
#include "screens/app_context.h"
#include "screens/course_style.h"
#include "screens/routes.h"

namespace quorvel {

int SeasonCardsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant SeasonCardsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Card &c = m_cards[size_t(index.row())];
    switch (role) {
    case SeasonIdRole: return c.seasonId;
    case NameRole: return c.name;
    case SubtitleRole: return c.subtitle;
    case SeasonColorRole: return c.color;
    case PhasesRole: return c.phases;
    case RatioRole: return c.ratio;
    case DoneTextRole: return c.doneText;
    default: return {};
    }
}

QHash<int, QByteArray> SeasonCardsModel::roleNames() const
{
    return {{SeasonIdRole, "seasonId"}, {NameRole, "name"},   {SubtitleRole, "subtitle"}, {SeasonColorRole, "seasonColor"},
            {PhasesRole, "phases"},     {RatioRole, "ratio"}, {DoneTextRole, "doneText"}};
}

void SeasonCardsModel::setCards(std::vector<Card> cards)
{
    // The course never changes while the program runs: same rows, new figures.
    if (cards.size() != m_cards.size()) {
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    m_cards = std::move(cards);
    if (!m_cards.empty())
        Q_EMIT dataChanged(index(0), index(int(m_cards.size()) - 1));
}

namespace {

QUrl shippedLogo()
{
    const auto &assets = Platform::instance().assets;
    const QString path = QString::fromLatin1(HomeViewModel::kLogoAsset);
    if (!assets || !assets->read(path))
        return {};
    return assets->url(path);
}

} // namespace

HomeViewModel::HomeViewModel(QObject *parent) : HomeViewModel(AppContext::instance().app(), parent) {}

HomeViewModel::HomeViewModel(AppState *state, QObject *parent)
    : QObject(parent), m_app(state), m_logo(shippedLogo())
{
    if (m_app)
        connect(m_app, &AppState::changed, this, &HomeViewModel::rebuild);
    rebuild();
}

void HomeViewModel::rebuild()
{
    if (!m_app)
        return;
    const AppState &app = *m_app;
    const SeasonStats all = app.statsOverall();
    m_themeToggleIcon = app.themeMode() == ThemeMode::Dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode");
    m_heroLine = QStringLiteral("兩季共 %1 節課的家庭成長體系——先安頓好自己，再連接孩子，最後建立讓全家長期受益的系統。")
                     .arg(all.total);
    if (const auto last = app.lastDeck()) {
        m_heroButtonIcon = QStringLiteral("play");
        m_heroButtonText = QStringLiteral("繼續學習 · ") + weekHeading(*last->week);
    } else {
        m_heroButtonIcon = QStringLiteral("trophy");
        m_heroButtonText = QStringLiteral("從第一季第 1 周開始");
    }
    m_ringValue = all.ratio;
    m_ringCaption = QStringLiteral("%1/%2").arg(all.done).arg(all.total);

    std::vector<SeasonCardsModel::Card> cards;
    cards.reserve(app.library().seasons.size());
    for (const Season &s : app.library().seasons) {
        const SeasonStats st = app.statsOf(s);
        QStringList phases;
        for (const Phase &p : s.phases)
            phases << p.name;
        cards.push_back({s.id, s.name, s.subtitle, seasonColor(s.id), std::move(phases), st.ratio,
                         QStringLiteral("已完成 %1 / %2 課").arg(st.done).arg(st.total)});
    }
    m_seasons.setCards(std::move(cards));
    m_weekly.rebuild(m_app);
    Q_EMIT changed();
}

void HomeViewModel::toggleThemeMode()
{
    if (m_app)
        m_app->setThemeMode(m_app->themeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

void HomeViewModel::openHero()
{
    if (!m_app)
        return;
    if (const auto last = m_app->lastDeck())
        openLessonScreen(last->season->id, *last->week);
    else
        openSeasonScreen(QStringLiteral("s1"));
}

void HomeViewModel::openSeason(const QString &seasonId)
{
    if (m_app && m_app->library().season(seasonId))
        openSeasonScreen(seasonId);
}

} // namespace quorvel
