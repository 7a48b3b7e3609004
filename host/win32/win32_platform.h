#pragma once
// The Windows side of the host program in plain Win32, with no Qt: the console,
// the command line, COM, the main frame window (its DPI scaling, its title bar
// following the system's light or dark app mode, font changes, closing) and the
// exit codes. The Qt glue (win32_host.cpp) embeds the UI engine's view in the
// frame and runs the engine; everything here builds and is tested without it.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::host::win32 {

// ---- console ---------------------------------------------------------------

enum class ConsoleAttach {
    None,       // no parent console and no debugger: no console window is created
    Parent,     // attached to the console of the process that started this one
    Allocated,  // a debugger is attached: a console of our own was opened
};

// Attaches to the parent's console; without one, opens a console only while a
// debugger is attached. Once attached, standard output and error are reopened
// on the console ("CONOUT$"); where reopening fails, the descriptor standard
// output has is duplicated instead.
ConsoleAttach attachConsole();

// ---- command line ----------------------------------------------------------

// UTF-16 to UTF-8; empty for null, empty or invalid input (unpaired surrogates
// are rejected rather than replaced).
std::string toUtf8(const wchar_t *utf16);
std::string toUtf8(const std::wstring &utf16);

// A command line split by the shell's rules, without the first element (the
// program path), each argument in UTF-8 (invalid ones as empty texts); empty
// when splitting fails.
std::vector<std::string> splitCommandLine(const wchar_t *commandLine);

// splitCommandLine of this process's command line.
std::vector<std::string> commandLineArguments();

// ---- title-bar theme -------------------------------------------------------

// The window attribute that turns the title bar dark (Windows 10 20H1 and later).
constexpr DWORD kDarkModeAttribute = 20;
// The attribute that hides a shown window from the screen until it is cleared.
constexpr DWORD kCloakAttribute = 13;

// DwmSetWindowAttribute's shape; tests pass a recorder in its place.
using SetWindowAttributeFn = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// The desktop window manager's own attribute setter (dwmapi.dll).
SetWindowAttributeFn systemSetWindowAttribute();

// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
// \AppsUseLightTheme as a 32-bit value; nullopt when it cannot be read.
std::optional<DWORD> appsUseLightTheme();

// Sets the window's dark-mode attribute: true when the value is 0, false
// otherwise. Leaves the window alone (false) when the value cannot be read.
bool applySystemTheme(HWND window, SetWindowAttributeFn setAttribute);

// ---- DPI -------------------------------------------------------------------

// The DPI of the monitor nearest to the point (96 where the system cannot tell).
UINT monitorDpiNearest(POINT point);

// The window rectangle for a logical origin and size at a DPI: each coordinate
// multiplied by dpi / 96 and truncated.
RECT scaledWindowRect(POINT origin, SIZE size, UINT dpi);

// The window size (frame included) that leaves a client area of the logical
// size at a DPI.
SIZE minimumWindowSize(SIZE client, UINT dpi);

// ---- COM and exit codes ----------------------------------------------------

// What the engine start answered and, after that, how its run ended.
using StartProgram = std::function<int(const std::vector<std::string> &arguments)>;

// The program's entry: attaches the console, initialises COM single-threaded
// for the main thread, splits the command line and runs the program. A start
// that fails (non-zero) ends with exit code 1 and leaves COM as it is; a run
// that ended normally uninitialises COM and ends with 0.
int runEntry(const StartProgram &start);

// Gets, translates and dispatches messages until the quit message; its code.
int runMessageLoop();

// ---- the main frame window --------------------------------------------------

// The program's top-level window. Created hidden and scaled for the monitor
// nearest its origin; the UI engine's view is embedded as its child and fills
// the client area. Its title bar follows the system's app mode, again on every
// colourisation change; when the quit-on-close flag is set, destroying it posts
// the quit message (exit code 0).
class MainWindow {
public:
    struct Events {
        // The window exists (hidden): start the engine and embed its view.
        // false: the engine could not start and create() fails.
        std::function<bool(MainWindow &)> onCreate;
        // Fonts were installed or removed in the system.
        std::function<void()> onFontsChanged;
        // The window is going away: release the engine.
        std::function<void()> onDestroy;
    };

    explicit MainWindow(Events events, SetWindowAttributeFn setAttribute = systemSetWindowAttribute());
    virtual ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Closes any window this object has, registers the window class (arrow
    // cursor, icon resource 101, full redraw on resizing) and creates the
    // hidden window at origin and size (logical units) scaled for the monitor
    // nearest the origin; then applies the title-bar theme and runs onCreate.
    bool create(const std::wstring &title, POINT origin, SIZE size);
    // Closes the window (onDestroy first) and unregisters the window class
    // once no MainWindow is left.
    void destroy();

    // Makes the view's window a child of this window filling the client area,
    // with the keyboard focus.
    void setContent(HWND content);
    // Smallest client area the user can drag the window to (logical units).
    void setMinimumSize(SIZE size) { m_minimumSize = size; }
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }

    // Shows the window hidden from the screen (cloaked), so the engine draws
    // into it; reveal() then uncovers it. Where cloaking is not available the
    // window is simply shown.
    void showCloaked();
    void reveal();

    HWND handle() const { return m_window; }
    HWND content() const { return m_content; }

    static const wchar_t *className();
    static int liveCount();

protected:
    virtual LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void fitContent();

    Events m_events;
    SetWindowAttributeFn m_setAttribute;
    HWND m_window = nullptr;
    HWND m_content = nullptr;
    bool m_open = false;  // created, and onDestroy not yet told
    bool m_quitOnClose = false;
    bool m_cloaked = false;
    SIZE m_minimumSize{0, 0};
};

} // namespace quorvel::host::win32
