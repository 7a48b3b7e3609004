#pragma once
// The pages of the personal area, as routes: any screen may open them by
// value (the home screen opens the profile) without including the pages'
// view-models. QtCore only; the folder's screens register the pages.

#include <QObject>

namespace quorvel {

// "我的": the avatar, the figures, my notes, settings and logging out.
struct ProfileRoute {
    Q_GADGET
};

// "我的記錄": the notes and check-ins kept on this device, and their export.
struct MyNotesRoute {
    Q_GADGET
};

// "設置".
struct AppSettingsRoute {
    Q_GADGET
};

} // namespace quorvel
