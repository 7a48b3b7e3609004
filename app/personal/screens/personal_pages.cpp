#include "personal/screens/personal_pages.h"

#include "personal/personal_routes.h"
#include "ui/navigator.h"

namespace quorvel {

void registerPersonalRoutes()
{
    Navigator::registerPage<ProfileRoute>("personal/screens/qml/ProfileScreen.qml");
    Navigator::registerPage<MyNotesRoute>("personal/screens/qml/MyNotesScreen.qml");
    Navigator::registerPage<AppSettingsRoute>("personal/screens/qml/AppSettingsScreen.qml");
}

} // namespace quorvel
