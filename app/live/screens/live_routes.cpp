#include "live/live_routes.h"

#include "live/live_room_list.h"
#include "ui/navigator.h"

namespace quorvel {

LiveClassRoute LiveClassRoute::of(const LiveClassArgs &a)
{
    return {a.classId, a.title, a.isHost, a.scheduledAt.value_or(QString()), a.scheduledAt.has_value(), a.status};
}

void registerLiveRoutes()
{
    Navigator::registerPage<LiveRoomListRoute>("live/qml/LiveRoomListPage.qml");
    Navigator::registerPage<LiveClassRoute>("live/qml/LiveClassPage.qml");
}

} // namespace quorvel
