/*
 * Implements the plain Win32 layer: console attachment, UTF-16 to UTF-8 command-line splitting,
 * the title-bar theme read from the registry, DPI lookups, the COM-wrapped program entry and the
 * main frame window. Calls that older systems may lack are looked up at run time through
 * systemFunction and kept in function-local statics, with older calls or 96 DPI as fallbacks. All
 * MainWindow objects share a live count and a class-registered flag: the first create() registers
 * the window class, and the destructor that brings the count to zero unregisters it. windowProc
 * finds its MainWindow through the pointer given to CreateWindowExW and stored in the window's
 * user data at WM_NCCREATE.
 */
#include "win32_platform.h"

#include "resource.h"

#include <dwmapi.h>
#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

namespace quorvel::host::win32 {

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
constexpr wchar_t kWindowClass[] = L"QuorvelMainWindow";

// Constructed MainWindow objects not yet destroyed; with g_classRegistered it decides when the
// window class is unregistered.
int g_liveWindows = 0;
bool g_classRegistered = false;

// Reopens a standard stream (descriptor fd) on the console. Where that fails,
// the descriptor takes over whatever standard output has.
void reopenOnConsole(FILE *stream, int fd, DWORD stdHandle)
{
#ifdef _MSC_VER
    // freopen_s reports failure through its return value; a null result sends the code on to the
    // fallbacks.
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        reopened = nullptr;
#else
    // MinGW's freopen_s answers with a new stream rather than the one given.
    FILE *reopened = std::freopen("CONOUT$", "w", stream);
#endif
    // The same FILE object now writes to the console; SetStdHandle makes Win32 code that writes to
    // the standard handle reach the console as well.
    if (reopened == stream && _fileno(stream) >= 0) {
        ::SetStdHandle(stdHandle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
        return;
    }
#if !defined(_MSC_VER) && !defined(_UCRT)
    // The older C runtime (msvcrt.dll) cannot reopen a stream that was never
    // open, as a graphical program's are: open the console as a descriptor and
    // put a stream on it in the standard stream's place.
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_TEXT);
        // _dup2 places a copy of the console descriptor at fd (1 or 2), so the temporary
        // descriptor is closed once the copy exists.
        if (opened >= 0 && _dup2(opened, fd) == 0) {
            _close(opened);
            if (FILE *fresh = _fdopen(fd, "w")) {
                *stream = *fresh;
                // Unbuffered, so each write reaches the console at once.
                std::setvbuf(stream, nullptr, _IONBF, 0);
                ::SetStdHandle(stdHandle, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
                return;
            }
        } else if (opened >= 0) {
            // Closing the descriptor also closes the console handle it took over; only when
            // _open_osfhandle failed is the handle closed directly.
            _close(opened);
        } else {
            ::CloseHandle(console);
        }
    }
#endif
    _dup2(_fileno(stdout), fd);
}

// An already loaded module is used as it is; otherwise the DLL is loaded from System32 only. Null
// when the DLL or the export is missing, so each caller tests for null and falls back.
template <typename Fn>
Fn systemFunction(const wchar_t *library, const char *name)
{
    HMODULE module = ::GetModuleHandleW(library);
    if (module == nullptr)
        module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
}

// The window's own DPI where GetDpiForWindow exists and answers non-zero, else the DPI of the
// monitor nearest its top-left corner.
UINT windowDpi(HWND window)
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = systemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow != nullptr) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi != 0)
            return dpi;
    }
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return monitorDpiNearest(POINT{rect.left, rect.top});
}

} // namespace

// Scales the logical client size to pixels, then grows the rectangle by an overlapped window's
// frame and title bar at that DPI, or at the system metrics when the DPI-aware call is missing or
// fails. Example: 360 by 480 at 144 DPI becomes a 540 by 720 client before the frame is added.
SIZE minimumWindowSize(SIZE client, UINT dpi)
{
    RECT rect = scaledWindowRect(POINT{0, 0}, client, dpi);
    using AdjustForDpiFn = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = systemFunction<AdjustForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    if (adjustForDpi == nullptr || !adjustForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi))
        ::AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// ---- console ---------------------------------------------------------------

ConsoleAttach attachConsole()
{
    // Started from a console, the program uses it; otherwise a console is opened only under a
    // debugger, and a plain launch returns None with the streams left untouched.
    ConsoleAttach how = ConsoleAttach::Parent;
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!::IsDebuggerPresent() || !::AllocConsole())
            return ConsoleAttach::None;
        how = ConsoleAttach::Allocated;
    }
    reopenOnConsole(stdout, 1, STD_OUTPUT_HANDLE);
    reopenOnConsole(stderr, 2, STD_ERROR_HANDLE);
    // The C++ streams follow the reopened C streams.
    std::ios::sync_with_stdio();
    return how;
}

// ---- command line ----------------------------------------------------------

std::string toUtf8(const wchar_t *utf16)
{
    if (utf16 == nullptr || *utf16 == L'\0')
        return {};
    // With a length of -1 both calls include the terminating NUL, so the first call answers the
    // byte count plus one.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(size_t(size), '\0');  // size counts the terminating NUL
    if (::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, out.data(), size, nullptr, nullptr) == 0)
        return {};
    // Example: L"ab" gives a size of 3, the buffer holds "ab" and a NUL, and resizing to 2 drops
    // the NUL.
    out.resize(size_t(size) - 1);
    return out;
}

std::string toUtf8(const std::wstring &utf16)
{
    return toUtf8(utf16.c_str());
}

std::vector<std::string> splitCommandLine(const wchar_t *commandLine)
{
    int argc = 0;
    // One block holds all arguments and LocalFree releases it; an invalid argument becomes an
    // empty string in its place, so positions are kept.
    wchar_t **argv = ::CommandLineToArgvW(commandLine, &argc);
    if (argv == nullptr)
        return {};
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)  // the first element is the program path
        out.push_back(toUtf8(argv[i]));
    ::LocalFree(argv);
    return out;
}

std::vector<std::string> commandLineArguments()
{
    return splitCommandLine(::GetCommandLineW());
}

// ---- title-bar theme -------------------------------------------------------

SetWindowAttributeFn systemSetWindowAttribute()
{
    // Taken from the import directly rather than looked up with systemFunction.
    return &::DwmSetWindowAttribute;
}

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 1;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD accepts only a DWORD value; another type or a missing key gives nullopt.
    if (::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                       &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool applySystemTheme(HWND window, SetWindowAttributeFn setAttribute)
{
    const std::optional<DWORD> light = appsUseLightTheme();
    if (!light || setAttribute == nullptr)
        return false;
    // The registry value is 0 for dark app mode, so 0 turns the dark title bar on and any other
    // value turns it off; the setter's result is not checked, and true only says a value was
    // passed on.
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    setAttribute(window, kDarkModeAttribute, &dark, sizeof(dark));
    return true;
}

// ---- DPI -------------------------------------------------------------------

UINT monitorDpiNearest(POINT point)
{
    // MONITOR_DEFAULTTONEAREST yields a monitor even for a point outside every screen.
    HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpiForMonitor = systemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
    if (monitor != nullptr && getDpiForMonitor != nullptr) {
        UINT x = 0;
        UINT y = 0;
        // The effective horizontal DPI is preferred; failing that, the screen device context's
        // horizontal DPI, and 96 when neither answers.
        if (SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x != 0)
            return x;
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

RECT scaledWindowRect(POINT origin, SIZE size, UINT dpi)
{
    // Example at 120 DPI (scale 1.25): origin 10,10 and size 1280 by 720 give left and top 12,
    // right 1612 and bottom 912; each value is truncated on its own.
    const double scale = double(dpi) / 96.0;
    const LONG left = LONG(origin.x * scale);
    const LONG top = LONG(origin.y * scale);
    return RECT{left, top, left + LONG(size.cx * scale), top + LONG(size.cy * scale)};
}

// ---- COM and exit codes ----------------------------------------------------

int runEntry(const StartProgram &start)
{
    // The console comes first so that output written while starting already reaches it.
    attachConsole();
    // Single-threaded apartment for the main thread (shell dialogs, drag and
    // drop, the speech and scheduler interfaces).
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int code = start(commandLineArguments());
    if (code != 0)
        return 1;
    ::CoUninitialize();
    return 0;
}

int runMessageLoop()
{
    MSG message{};
    BOOL got = FALSE;
    // GetMessageW answers 0 for the quit message and -1 on error; the quit message's wParam
    // carries the code given to PostQuitMessage.
    while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1)
            return 1;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return int(message.wParam);
}

// ---- the main frame window --------------------------------------------------

MainWindow::MainWindow(Events events, SetWindowAttributeFn setAttribute)
    : m_events(std::move(events)), m_setAttribute(setAttribute)
{
    ++g_liveWindows;
}

MainWindow::~MainWindow()
{
    destroy();
    --g_liveWindows;
    // The class is unregistered only when the last window goes and only if a create() registered
    // it.
    if (g_liveWindows == 0 && g_classRegistered) {
        ::UnregisterClassW(kWindowClass, ::GetModuleHandleW(nullptr));
        g_classRegistered = false;
    }
}

const wchar_t *MainWindow::className()
{
    return kWindowClass;
}

int MainWindow::liveCount()
{
    return g_liveWindows;
}

bool MainWindow::create(const std::wstring &title, POINT origin, SIZE size)
{
    // A second create() first tears down the earlier window, telling onDestroy for it.
    destroy();
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    if (!g_classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &MainWindow::windowProc;
        windowClass.hInstance = instance;
        // The program's icon, for the title bar and the taskbar.
        windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
        windowClass.lpszClassName = kWindowClass;
        if (::RegisterClassW(&windowClass) == 0)
            return false;
        g_classRegistered = true;
    }
    // Position and size are scaled with the DPI of the monitor under the logical origin, since the
    // window does not exist yet.
    const RECT rect = scaledWindowRect(origin, size, monitorDpiNearest(origin));
    // this travels in lpCreateParams to windowProc, whose WM_NCCREATE sets m_window during this
    // call; without WS_VISIBLE the window starts hidden.
    const HWND window = ::CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                          rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance,
                                          this);
    if (window == nullptr)
        return false;
    // From here on destroy() tells onDestroy, also after an onCreate that answered false.
    m_open = true;
    // m_window was already set by WM_NCCREATE inside CreateWindowExW.
    applySystemTheme(m_window, m_setAttribute);
    if (m_events.onCreate && !m_events.onCreate(*this))
        return false;
    return true;
}

void MainWindow::destroy()
{
    // Cleared before onDestroy runs, so a destroy() reached again from onDestroy or from
    // WM_DESTROY does not tell it twice.
    if (m_open) {
        m_open = false;
        if (m_events.onDestroy)
            m_events.onDestroy();
    }
    m_content = nullptr;
    m_cloaked = false;
    // m_window is cleared before DestroyWindow, so windowProc no longer passes this window's
    // messages to handleMessage, and closing from code does not post the quit message.
    if (m_window != nullptr) {
        const HWND window = m_window;
        m_window = nullptr;
        ::DestroyWindow(window);
    }
}

void MainWindow::setContent(HWND content)
{
    // The view's popup style is replaced by WS_CHILD before SetParent, so it lives inside the
    // frame's client area.
    m_content = content;
    if (m_content == nullptr || m_window == nullptr)
        return;
    ::SetWindowLongPtrW(m_content, GWL_STYLE,
                        (::GetWindowLongPtrW(m_content, GWL_STYLE) & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
    ::SetParent(m_content, m_window);
    fitContent();
    ::SetFocus(m_content);
}

void MainWindow::showCloaked()
{
    if (m_window == nullptr)
        return;
    const BOOL cloak = TRUE;
    // Records whether cloaking took effect, so reveal() uncloaks only what was cloaked.
    m_cloaked = m_setAttribute != nullptr &&
                SUCCEEDED(m_setAttribute(m_window, kCloakAttribute, &cloak, sizeof(cloak)));
    ::ShowWindow(m_window, SW_SHOWNORMAL);
    ::UpdateWindow(m_window);
}

void MainWindow::reveal()
{
    if (m_window == nullptr)
        return;
    if (m_cloaked) {
        const BOOL cloak = FALSE;
        m_setAttribute(m_window, kCloakAttribute, &cloak, sizeof(cloak));
        m_cloaked = false;
    }
    // Also shows a window that was never shown, as when reveal() comes without showCloaked().
    if (!::IsWindowVisible(m_window))
        ::ShowWindow(m_window, SW_SHOWNORMAL);
}

void MainWindow::fitContent()
{
    if (m_content == nullptr || m_window == nullptr)
        return;
    // Client coordinates start at 0,0, so the content covers the whole client area; WM_SIZE calls
    // this on every resize.
    RECT client{};
    ::GetClientRect(m_window, &client);
    ::MoveWindow(m_content, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Messages that arrive before this one find no pointer in the user data and go to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *self = static_cast<MainWindow *>(create->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // The title bar and the frame follow the monitor's DPI (Windows 10 1607
        // without per-monitor v2 in the manifest; harmless otherwise).
        using EnableScalingFn = BOOL(WINAPI *)(HWND);
        static const auto enableScaling = systemFunction<EnableScalingFn>(L"user32.dll", "EnableNonClientDpiScaling");
        if (enableScaling != nullptr)
            enableScaling(window);
        self->m_window = window;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    auto *self = reinterpret_cast<MainWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // The check turns away messages once m_window no longer names this window, as during
    // destroy().
    if (self != nullptr && self->m_window == window)
        return self->handleMessage(window, message, wparam, lparam);
    return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT MainWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        destroy();
        if (m_quitOnClose)
            ::PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // lparam carries the rectangle Windows suggests for the new DPI; applying it resizes the
        // window to match.
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        fitContent();
        return 0;
    case WM_ACTIVATE:
        if (m_content != nullptr)
            ::SetFocus(m_content);
        return 0;
    case WM_GETMINMAXINFO:
        // Without a minimum both sides stay 0 and the system's default minimum applies.
        if (m_minimumSize.cx > 0 && m_minimumSize.cy > 0) {
            auto *info = reinterpret_cast<MINMAXINFO *>(lparam);
            // Converted at the window's current DPI, so the minimum follows the monitor the window
            // is on.
            const SIZE outer = minimumWindowSize(m_minimumSize, windowDpi(window));
            info->ptMinTrackSize = POINT{outer.cx, outer.cy};
            return 0;
        }
        break;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        // Each colourisation change reads the app mode again and reapplies it to the title bar.
        applySystemTheme(window, m_setAttribute);
        return 0;
    case WM_FONTCHANGE:
        if (m_events.onFontsChanged)
            m_events.onFontsChanged();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

} // namespace quorvel::host::win32
