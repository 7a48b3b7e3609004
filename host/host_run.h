#pragma once
// The platform-neutral part of the host: everything from the Qt application
// object to the end of the event loop. main() (or wWinMain on Windows) calls it.

#include <QStringList>
#include <functional>

class QQuickView;

namespace quorvel::host {

// What a platform adds around the main view. Without hooks the view is the
// top-level window itself, shown once the application has drawn its first frame.
struct WindowHooks {
    // The view exists, before the application module runs; false when the
    // platform's window around it could not be created.
    std::function<bool(QQuickView &)> prepare;
    // Shows the view; the platform shows its window once the first frame is drawn.
    std::function<void(QQuickView &)> show;
    // run() is returning, the view still exists: release the platform's window.
    std::function<void(QQuickView &)> finish;
};

// Exit code: 0 after the window was closed, 1 when the window or the
// application module could not be created.
int run(int argc, char *argv[], QStringList arguments, const WindowHooks &hooks);

} // namespace quorvel::host
