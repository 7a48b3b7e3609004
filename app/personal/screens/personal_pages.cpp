/*
 * Binds each of the three personal routes to the QML page the navigator loads when that route is
 * pushed.
 */
#include "personal/screens/personal_pages.h"

#include "routes/personal_routes.h"
#include "ui/navigator.h"

namespace quorvel {

void registerPersonalRoutes()
{
    Navigator::registerPage<ProfileRoute>("Personal/qml/ProfileScreen.qml");
    Navigator::registerPage<MyNotesRoute>("Personal/qml/MyNotesScreen.qml");
    Navigator::registerPage<AppSettingsRoute>("Personal/qml/AppSettingsScreen.qml");
}

} // namespace quorvel
