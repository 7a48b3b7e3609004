/*
 * Binds the room list and classroom route types to their QML pages in the Navigator.
 */
#include "live/screens/live_pages.h"

#include "routes/live_routes.h"
#include "ui/navigator.h"

namespace quorvel {

void registerLiveRoutes()
{
    Navigator::registerPage<LiveRoomListRoute>("Live/qml/LiveRoomListPage.qml");
    Navigator::registerPage<LiveClassRoute>("Live/qml/LiveClassPage.qml");
}

} // namespace quorvel
