/*
 * Exposes the library's seasons as list rows for QML, each with a completion text and ratio, plus
 * an overall line and the theme mode. The AppState is taken from AppContext once at construction.
 * A listener registered there makes every state change call reload, and the destructor removes it.
 * With no AppState the model has no rows and the texts are empty.
 */
#include "screens/season_list_model.h"

#include "records/app_state.h"
#include "screens/app_context.h"

namespace quorvel {

SeasonListModel::SeasonListModel(QObject *parent) : QAbstractListModel(parent)
{
    m_state = AppContext::instance().app();
    if (m_state)
        m_listener = m_state->addListener([this] { reload(); });
}

SeasonListModel::~SeasonListModel()
{
    if (m_state)
        m_state->removeListener(m_listener);
}

int SeasonListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_state)
        return 0;
    return int(m_state->library().seasons.size());
}

QVariant SeasonListModel::data(const QModelIndex &index, int role) const
{
    if (!m_state || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Season &s = m_state->library().seasons[size_t(index.row())];
    switch (role) {
    case SeasonIdRole: return s.id;
    case NameRole: return s.name;
    case SubtitleRole: return s.subtitle;
    case ProgressTextRole: {
        const auto st = m_state->statsOf(s);
        // With 3 of 10 lessons done this reads "已完成 3 / 10 課".
        return QStringLiteral("已完成 %1 / %2 課").arg(st.done).arg(st.total);
    }
    case RatioRole: return m_state->statsOf(s).ratio;
    default: return {};
    }
}

QHash<int, QByteArray> SeasonListModel::roleNames() const
{
    return {{SeasonIdRole, "seasonId"}, {NameRole, "name"}, {SubtitleRole, "subtitle"},
            {ProgressTextRole, "progressText"}, {RatioRole, "ratio"}};
}

QString SeasonListModel::overallText() const
{
    if (!m_state)
        return {};
    const auto st = m_state->statsOverall();
    // The ratio is rounded to a whole percent: 0.456 shows 46%.
    return QStringLiteral("全部課程 %1 / %2 · %3%").arg(st.done).arg(st.total).arg(qRound(st.ratio * 100));
}

QString SeasonListModel::themeModeText() const
{
    if (!m_state)
        return {};
    switch (m_state->themeMode()) {
    case ThemeMode::System: return QStringLiteral("跟隨系統");
    case ThemeMode::Light: return QStringLiteral("淺色");
    case ThemeMode::Dark: return QStringLiteral("深色");
    }
    return {};
}

void SeasonListModel::cycleThemeMode()
{
    if (!m_state)
        return;
    // Steps the mode's integer value up by one and wraps 2 + 1 back to 0.
    m_state->setThemeMode(static_cast<ThemeMode>((int(m_state->themeMode()) + 1) % 3));
}

void SeasonListModel::reload()
{
    // Every row is reported changed with all roles, since any state change may alter any season's
    // progress. overallChanged refreshes both properties.
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    Q_EMIT overallChanged();
}

} // namespace quorvel
