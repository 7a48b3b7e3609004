#pragma once
// The desktop's media keys and media controls (a panel's player applet, a
// headset's buttons). The program shows what it is reading and hears the
// commands; it never owns the keys when nothing is being read.

#include <QString>
#include <functional>

namespace quorvel {

class MediaControls {
public:
    enum class Command { Play, Pause, PlayPause, Stop, Next };

    struct State {
        bool active = false;   // a reading the commands act on
        bool paused = false;
        bool canNext = false;  // a later section to go to
        QString title;
        bool operator==(const State &) const = default;
    };

    virtual ~MediaControls() = default;
    // What the desktop shows; an inactive state offers no command.
    virtual void show(const State &state) = 0;

    // Called on the UI thread for each command the desktop sends while a
    // reading is active.
    std::function<void(Command)> onCommand;
};

} // namespace quorvel
