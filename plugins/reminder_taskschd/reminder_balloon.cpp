/*
 * Shows a reminder balloon from a notification-area icon on Windows and waits for it to be
 * clicked, time out or be given up. showReminderBalloon creates a hidden window whose procedure
 * receives the icon's callback messages, and stores a pointer to its stack-held State in the
 * window's user data for windowProc to find. finish records the first outcome and sets done, which
 * ends the message loop; a window timer of waitMs gives up the wait. reminderNotifierMain installs
 * startThisProgram as the action and turns NoTray into exit code 1.
 */
#include "reminder_balloon.h"

#include <shellapi.h>

namespace quorvel::reminder::win32 {

namespace {

constexpr UINT kIconMessage = WM_APP + 2;
constexpr UINT_PTR kGiveUpTimer = 1;
constexpr wchar_t kWindowClass[] = L"QuorvelReminder";

struct State {
    // Points at the caller's options and is valid only while showReminderBalloon runs.
    const BalloonOptions *options = nullptr;
    BalloonOutcome outcome = BalloonOutcome::Closed;
    bool done = false;
};

void finish(State &state, BalloonOutcome outcome)
{
    // Only the first outcome counts; e.g. a click followed by a timeout keeps Opened.
    if (state.done)
        return;
    state.outcome = outcome;
    state.done = true;  // the message loop ends after this message
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null until SetWindowLongPtrW runs after creation, so messages sent during creation go to
    // DefWindowProcW.
    auto *state = reinterpret_cast<State *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state != nullptr && message == kIconMessage) {
        // Under NOTIFYICON_VERSION_4 the icon event is in the low word of lparam.
        switch (LOWORD(lparam)) {
        case NIN_BALLOONUSERCLICK:
        // A click on the balloon or on the icon itself both count as choosing the action.
        case WM_LBUTTONUP:
            finish(*state, state->options->openProgram && state->options->openProgram() ? BalloonOutcome::Opened
                                                                                         : BalloonOutcome::OpenFailed);
            return 0;
        case NIN_BALLOONTIMEOUT:
            finish(*state, BalloonOutcome::Closed);
            return 0;
        default:
            return 0;
        }
    }
    if (state != nullptr && message == WM_TIMER && wparam == kGiveUpTimer) {
        finish(*state, BalloonOutcome::Closed);
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void copyInto(wchar_t *target, size_t capacity, const std::wstring &text)
{
    // Truncates to capacity - 1 characters and always terminates, e.g. a 200-character text in a
    // 128-character buffer keeps 127; capacity must be at least 1.
    const size_t n = text.size() < capacity ? text.size() : capacity - 1;
    text.copy(target, n);
    target[n] = L'\0';
}

} // namespace

BalloonOutcome showReminderBalloon(const BalloonOptions &options)
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassW(&windowClass);
    // A hidden top-level window: the notification area talks to it.
    const HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return BalloonOutcome::NoTray;
    State state;
    state.options = &options;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));

    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_INFO;
    icon.uCallbackMessage = kIconMessage;
    // Icon resource 101 of this executable, falling back to the stock application icon.
    icon.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(101));
    if (icon.hIcon == nullptr)
        icon.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    copyInto(icon.szTip, ARRAYSIZE(icon.szTip), options.tip);
    copyInto(icon.szInfoTitle, ARRAYSIZE(icon.szInfoTitle), options.title);
    copyInto(icon.szInfo, ARRAYSIZE(icon.szInfo), options.text);
    // NIIF_USER shows hIcon in the balloon, at large size.
    icon.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    if (!::Shell_NotifyIconW(NIM_ADD, &icon)) {
        ::DestroyWindow(window);
        return BalloonOutcome::NoTray;
    }
    // The version is set after the icon is added; it fixes the lparam layout that windowProc
    // reads.
    icon.uVersion = NOTIFYICON_VERSION_4;
    ::Shell_NotifyIconW(NIM_SETVERSION, &icon);

    ::SetTimer(window, kGiveUpTimer, options.waitMs, nullptr);
    MSG message{};
    // The loop also ends on WM_QUIT or a GetMessageW error, in which case the outcome keeps its
    // default, Closed.
    while (!state.done && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    ::KillTimer(window, kGiveUpTimer);
    ::Shell_NotifyIconW(NIM_DELETE, &icon);
    ::DestroyWindow(window);
    return state.outcome;
}

bool startThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A length of 0 means failure, and a length of MAX_PATH means the path was truncated.
    if (length == 0 || length == MAX_PATH)
        return false;
    // The path is quoted as argv[0] so that spaces in it survive; no other arguments are passed.
    std::wstring commandLine = std::wstring(L"\"") + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Both handles are closed at once; the started program is not waited for.
    if (!::CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return true;
}

int reminderNotifierMain()
{
    BalloonOptions options;
    options.openProgram = &startThisProgram;
    // Only NoTray fails; OpenFailed and Closed both exit 0.
    return showReminderBalloon(options) == BalloonOutcome::NoTray ? 1 : 0;
}

} // namespace quorvel::reminder::win32
