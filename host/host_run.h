#pragma once
// The platform-neutral part of the host: everything from the Qt application
// object to the end of the event loop. main() (or wWinMain on Windows) calls it.

#include <QStringList>
#include <functional>

class QQuickView;

namespace quorvel::host {

// Called once the main window exists, before it is shown (Windows adds its
// title-bar theming there).
using WindowHook = std::function<void(QQuickView &)>;

// Exit code: 0 after the window was closed, 1 when the window or the
// application module could not be created.
int run(int argc, char *argv[], QStringList arguments, const WindowHook &onWindowCreated);

} // namespace quorvel::host
