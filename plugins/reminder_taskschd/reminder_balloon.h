#pragma once
// The notifier that the weekly reminder's task starts on Windows (quorvel
// --remind), in plain Win32: a notification-area icon with a balloon (shown by
// Windows 10 and 11 as a notification). Choosing it opens the program.

#include <windows.h>

#include <functional>
#include <string>

namespace quorvel::reminder::win32 {

struct BalloonOptions {
    std::wstring title = L"\u6bcf\u9031\u5b78\u7fd2\u63d0\u9192";  // 每週學習提醒
    // 這週的課在等你，抽十分鐘讀一讀吧。
    std::wstring text = L"\u9019\u9031\u7684\u8ab2\u5728\u7b49\u4f60\uff0c\u62bd\u5341\u5206\u9418\u8b80\u4e00\u8b80\u5427\u3002";
    std::wstring tip = L"\u6f84\u79be";  // 澄禾
    // How long the notification stays usable before the notifier gives up.
    DWORD waitMs = 12 * 60 * 60 * 1000;
    // Starts the program; false when it could not be started.
    std::function<bool()> openProgram;
};

enum class BalloonOutcome {
    Opened,      // chosen, and the program started
    OpenFailed,  // chosen, but the program did not start
    Closed,      // dismissed, timed out, or the wait ran out
    NoTray,      // the notification area refused the icon
};

// Shows the balloon and waits (running the thread's messages) for an answer.
BalloonOutcome showReminderBalloon(const BalloonOptions &options);

// Starts this program again without arguments; false when it did not start.
bool startThisProgram();

// quorvel --remind: 0 once the notification was shown, 1 when it could not be.
int reminderNotifierMain();

} // namespace quorvel::reminder::win32
