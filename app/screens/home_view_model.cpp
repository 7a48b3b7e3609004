/*
 * Builds the home screen's bound values in recompute, which runs on each rebuild. It sets the
 * theme icon, the hero line and button, the overall progress ring, the scene-bank line and one
 * card row per season, then rebuilds the nested weekly view-model. The navigation methods push
 * routes through the Navigator, and those that need app state do nothing without it.
 */
#include "screens/home_view_model.h"

#include "routes/live_routes.h"
#include "routes/personal_routes.h"
#include "platform/platform.h"
#include "records/app_state.h"
#include "screens/course_style.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/screen_slots.h"
#include "ui/session.h"

namespace quorvel {

namespace {

QUrl shippedLogo(const Platform &platform)
{
    const auto &assets = platform.assets;
    const QString path = QString::fromLatin1(HomeViewModel::kLogoAsset);
    // The asset must be readable, not only named, before its URL is handed out. Without an asset
    // store the logo stays empty.
    if (!assets || !assets->read(path))
        return {};
    return assets->url(path);
}

} // namespace

HomeViewModel::HomeViewModel(QObject *parent) : HomeViewModel(Session::current(), parent) {}

HomeViewModel::HomeViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent), m_weekly(session)
{
    rebuild();
}

void HomeViewModel::recompute(Session &session)
{
    // The logo is looked up on the first recompute only, and later rebuilds keep that first
    // answer, even an empty one.
    if (!m_logoLooked) {
        m_logo = shippedLogo(session.platform());
        m_logoLooked = true;
    }
    const AppState &app = session.app();
    const SeasonStats all = app.statsOverall();
    const bool dark = app.themeMode() == ThemeMode::Dark;
    m_themeToggleIcon = dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode");
    m_heroLine = QStringLiteral("兩季共 %1 節課的家庭成長體系——先安頓好自己，再連接孩子，最後建立讓全家長期受益的系統。")
                     .arg(all.total);
    // With a last-opened lesson, the button resumes it. For a week labelled 3, it reads "繼續學習 ·
    // 第3周".
    if (const auto last = app.lastDeck()) {
        m_heroButtonIcon = QStringLiteral("play");
        m_heroButtonText = QStringLiteral("繼續學習 · ") + weekHeading(*last->week);
    } else {
        m_heroButtonIcon = QStringLiteral("trophy");
        m_heroButtonText = QStringLiteral("從第一季第 1 周開始");
    }
    m_ringValue = all.ratio;
    // With 12 of 40 lessons done, the caption reads "12/40".
    m_ringCaption = QStringLiteral("%1/%2").arg(all.done).arg(all.total);
    m_sceneCount = qsizetype(app.library().scenes.size());
    m_sceneBankLine = QString::number(m_sceneCount) + QStringLiteral(" 個真實情境，練一句今晚就能用的話");

    std::vector<SeasonCardRow> cards;
    cards.reserve(app.library().seasons.size());
    for (const Season &s : app.library().seasons) {
        const SeasonStats st = app.statsOf(s);
        QStringList phases;
        for (const Phase &p : s.phases)
            phases << p.name;
        cards.push_back({s.id, s.name, s.subtitle, seasonColor(s.id), std::move(phases), st.ratio,
                         QStringLiteral("已完成 %1 / %2 課").arg(st.done).arg(st.total)});
    }
    m_seasons.setRows(std::move(cards));
    // The weekly view-model is rebuilt from here, so it follows every change the home screen sees.
    m_weekly.rebuild();
}

void HomeViewModel::toggleThemeMode()
{
    if (AppState *a = app())
        a->setThemeMode(a->themeMode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

void HomeViewModel::openHero()
{
    const AppState *a = app();
    if (!a)
        return;
    // This makes the same choice as the hero button text: the last lesson, or else season "s1".
    if (const auto last = a->lastDeck())
        Navigator::instance().push(LessonRoute{last->season->id, last->week->week});
    else
        Navigator::instance().push(SeasonRoute{QStringLiteral("s1")});
}

void HomeViewModel::openSeason(const QString &seasonId)
{
    // A season id not found in the library pushes nothing.
    if (const AppState *a = app(); a && a->library().season(seasonId))
        Navigator::instance().push(SeasonRoute{seasonId});
}

QList<QUrl> HomeViewModel::entries() const
{
    return ScreenSlots::items(ScreenSlots::kHomeEntries);
}

void HomeViewModel::openLiveRooms()
{
    Navigator::instance().push(LiveRoomListRoute{});
}

void HomeViewModel::openProfile()
{
    Navigator::instance().push(ProfileRoute{});
}

} // namespace quorvel
