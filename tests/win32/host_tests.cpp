// The Windows layer of the host program, run under Wine: command line,
// title-bar theme, DPI scaling, the main frame window, COM and exit codes, and
// the resources (icon, manifest, version) of the executable that carries the
// host's resource script.

#include "check.h"
#include "resource.h"
#include "win32_platform.h"

#include <objbase.h>
#include <shellapi.h>

#include <io.h>

#include <cstring>
#include <fstream>
#include <sstream>

using namespace quorvel::host::win32;

namespace {

// ---- helpers ---------------------------------------------------------------

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// Frames are created with this title, and the exit test finds the child's window by it with
// FindWindowW, so the two uses must match.
constexpr wchar_t kTestTitle[] = L"\u6f84\u79be \u00b7 test window";

// Creates the Personalize key under the current user if needed, then writes AppsUseLightTheme as a
// DWORD, or deletes it when given nullopt.
void setLightTheme(std::optional<DWORD> value)
{
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (value)
        ::RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&*value),
                         sizeof(DWORD));
    else
        ::RegDeleteValueW(key, L"AppsUseLightTheme");
    ::RegCloseKey(key);
}

// The attribute calls the window layer made, in order.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    // -1 marks a call whose data was null or not BOOL-sized, so it is never mistaken for TRUE or
    // FALSE.
    BOOL value;
};
// Filled by recordAttribute; each test clears it before the calls it counts, as the cases run one
// after another in this process.
std::vector<AttributeCall> g_calls;

// Stands in for the window-attribute setter handed to applySystemTheme and MainWindow: it records
// each call instead of changing the window and always reports S_OK.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size)
{
    BOOL value = -1;
    if (data != nullptr && size == sizeof(BOOL))
        std::memcpy(&value, data, sizeof(BOOL));
    g_calls.push_back({window, attribute, value});
    return S_OK;
}

// Keeps only the calls for one attribute, in their original order, so a test can read the latest
// value with back().
std::vector<AttributeCall> callsOf(DWORD attribute)
{
    std::vector<AttributeCall> out;
    for (const auto &c : g_calls)
        if (c.attribute == attribute)
            out.push_back(c);
    return out;
}

std::wstring ownPath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Starts this program with the arguments; the process handle, or null.
HANDLE startSelf(const std::wstring &arguments, DWORD flags = 0)
{
    // The path is quoted so spaces in it cannot split it; CreateProcessW may write into its
    // command-line buffer, which is why a mutable data() is passed.
    std::wstring commandLine = L"\"" + ownPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                          &info))
        return nullptr;
    ::CloseHandle(info.hThread);
    // Only the thread handle is closed here; the caller owns the process handle, and exitCodeOf
    // closes it.
    return info.hProcess;
}

// Waits for the process to end; its exit code, or -1 when it did not end in time.
int exitCodeOf(HANDLE process, DWORD timeoutMs = 20000)
{
    // A child still running after the timeout is killed with code 99 so it does not outlive its
    // case, and -1 tells the caller it hung.
    if (::WaitForSingleObject(process, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process, 99);
        ::CloseHandle(process);
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    return int(code);
}

// GetTempPathW returns a folder ending in a backslash, so the name is appended with no separator.
std::wstring tempFile(const wchar_t *name)
{
    wchar_t dir[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + name;
}

// A plain window standing in for the UI engine's view.
HWND makeContentStandIn()
{
    // A 50 by 50 popup with no parent; setContent has to turn it into a child of the frame, as the
    // frame test checks.
    return ::CreateWindowExW(0, L"STATIC", L"view", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

// Writes each byte as two lower-case hex digits, so bytes 0x61 and 0x0A give "610a" and failure
// messages show multi-byte or empty text without ambiguity.
std::string hex(const std::string &s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// ---- command line ----------------------------------------------------------

TEST_CASE("utf16 to utf8: valid text converts, anything invalid becomes empty")
{
    struct Row {
        const wchar_t *in;
        std::string out;
    };
    // Each array breaks UTF-16 in its own way: a high surrogate before a plain letter, a low
    // surrogate with no high one before it, a high surrogate at the very end, and a low before a
    // high; every one must convert to an empty string, not to a partial one.
    const wchar_t loneHigh[] = {L'a', wchar_t(0xD800), L'b', 0};
    const wchar_t loneLow[] = {wchar_t(0xDC00), L'x', 0};
    const wchar_t highAtEnd[] = {L'x', wchar_t(0xDBFF), 0};
    const wchar_t swapped[] = {wchar_t(0xDE00), wchar_t(0xD83D), 0};
    // Null and empty input both give an empty string, the same result as invalid text.
    const Row rows[] = {
        {nullptr, ""},
        {L"", ""},
        {L"plain", "plain"},
        {L"\u6f84\u79be", "\xe6\xbe\x84\xe7\xa6\xbe"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},  // a surrogate pair
        {loneHigh, ""},
        {loneLow, ""},
        {highAtEnd, ""},
        {swapped, ""},
    };
    for (const Row &row : rows)
        CHECK_MSG(toUtf8(row.in) == row.out, hex(toUtf8(row.in)) + " vs " + hex(row.out));
}

TEST_CASE("command line: split by the shell's rules, program path dropped")
{
    // The lone high surrogate forms its own argument between two valid ones, so the check can show
    // that only that argument turns empty.
    const wchar_t surrogateArg[] = {L'p', L'r', L'o', L'g', L' ', L'\u6f84', L' ', wchar_t(0xD801), L' ', L'z', 0};
    struct Row {
        const wchar_t *line;
        std::vector<std::string> args;
    };
    // The rows cover a bare program path with no arguments left, a quoted path with spaces,
    // non-ASCII arguments, a quoted argument containing a space, and a backslash-escaped quote
    // that ends up as a literal quote inside a"b.
    const Row rows[] = {
        {L"quorvel.exe", {}},
        {L"\"C:\\Program Files\\Quorvel\\quorvel.exe\" --x", {"--x"}},
        {L"q.exe \u6f84\u79be \"\u53cc\u5b63 \u8bfe\u7a0b\" a\\\"b",
         {"\xe6\xbe\x84\xe7\xa6\xbe", "\xe5\x8f\x8c\xe5\xad\xa3 \xe8\xaf\xbe\xe7\xa8\x8b", "a\"b"}},
        // The unpaired surrogate is passed as an empty text; its neighbours survive.
        {surrogateArg, {"\xe6\xbe\x84", "", "z"}},
    };
    for (const Row &row : rows) {
        const auto got = splitCommandLine(row.line);
        std::string shown;
        for (const auto &a : got) {
            shown += '[';
            shown += hex(a);
            shown += ']';
        }
        CHECK_MSG(got == row.args, shown);
    }
}

TEST_CASE("command line: the process's own arguments arrive as UTF-8 in the started program")
{
    // The child writes its arguments to this file, which is deleted first so a file left from an
    // earlier run cannot make the check pass.
    const std::wstring out = tempFile(L"quorvel-args.txt");
    ::DeleteFileW(out.c_str());
    // L"\xD83D" alone is an unpaired high surrogate.
    std::wstring arguments = L"--child-args \"" + out + L"\" \u6f84\u79be \"\u4e00 \u4e8c\" ";
    arguments += wchar_t(0xD83D);
    arguments += L" \U0001F600";
    // The child reads its arguments through runEntry, so this covers the real process command line
    // rather than a string handed straight to splitCommandLine.
    const HANDLE child = startSelf(arguments);
    CHECK(child != nullptr);
    if (child == nullptr)
        return;
    CHECK(exitCodeOf(child) == 0);
    std::ifstream in(out.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Every argument after the mode and the path is bracketed; the unpaired surrogate arrives as
    // the empty pair [].
    CHECK_MSG(text.str() == "[\xe6\xbe\x84\xe7\xa6\xbe][\xe4\xb8\x80 \xe4\xba\x8c][][\xf0\x9f\x98\x80]", text.str());
    ::DeleteFileW(out.c_str());
}

// ---- title-bar theme -------------------------------------------------------

TEST_CASE("title bar: dark when AppsUseLightTheme is 0, light otherwise, untouched without the value")
{
    const HWND window = makeContentStandIn();
    struct Row {
        std::optional<DWORD> value;
        bool applied;
        BOOL dark;
    };
    // Any non-zero value counts as light, as the row for 7 shows; with the value deleted,
    // applySystemTheme returns false and makes no call.
    const Row rows[] = {{0, true, TRUE}, {1, true, FALSE}, {7, true, FALSE}, {std::nullopt, false, FALSE}};
    for (const Row &row : rows) {
        setLightTheme(row.value);
        g_calls.clear();
        CHECK(applySystemTheme(window, &recordAttribute) == row.applied);
        if (row.applied) {
            CHECK(g_calls.size() == 1);
            // The emptiness test comes first so g_calls[0] is never read when the size check above
            // has already failed.
            CHECK(!g_calls.empty() && g_calls[0].attribute == 20 && g_calls[0].value == row.dark &&
                  g_calls[0].window == window);
        } else {
            CHECK(g_calls.empty());
        }
    }
    ::DestroyWindow(window);
}

TEST_CASE("title bar: applied when the window is created and again on every colourisation change")
{
    // Dark at the start, so the call made on create has to carry TRUE.
    setLightTheme(0);
    g_calls.clear();
    {
        // Scoped so the frame is destroyed before the registry value is set back at the end.
        MainWindow frame({}, &recordAttribute);
        CHECK(frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}));
        auto dark = callsOf(kDarkModeAttribute);
        CHECK(dark.size() == 1 && dark[0].value == TRUE && dark[0].window == frame.handle());

        setLightTheme(1);
        ::SendMessageW(frame.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        // Each WM_DWMCOLORIZATIONCOLORCHANGED makes the frame apply the current registry value
        // again, one call per message, so the count goes 1, 2, 3 with the value following the
        // registry.
        dark = callsOf(kDarkModeAttribute);
        CHECK(dark.size() == 2 && dark.back().value == FALSE);

        setLightTheme(0);
        ::SendMessageW(frame.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        dark = callsOf(kDarkModeAttribute);
        CHECK(dark.size() == 3 && dark.back().value == TRUE);

        // Without the value the title bar is left as the system draws it.
        setLightTheme(std::nullopt);
        ::SendMessageW(frame.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        CHECK(callsOf(kDarkModeAttribute).size() == 3);
    }
    setLightTheme(1);
}

// ---- DPI -------------------------------------------------------------------

TEST_CASE("dpi: origin and size scaled and truncated")
{
    struct Row {
        UINT dpi;
        RECT rect;
    };
    // Rows trace origin 10,10 and size 1280x720: at 144 DPI the factor 1.5 gives 15,15 and
    // 1920x1080, so right = 15+1920 = 1935 and bottom = 15+1080 = 1095; at 120 DPI, 1.25 × 10 =
    // 12.5 truncates to 12 and 1600x900 gives 1612 and 912.
    const Row rows[] = {
        {96, {10, 10, 1290, 730}},
        {144, {15, 15, 1935, 1095}},  // 150 %: (15, 15), 1920 x 1080
        {120, {12, 12, 1612, 912}},   // 125 %: 12.5 truncated
        {192, {20, 20, 2580, 1460}},
    };
    for (const Row &row : rows) {
        const RECT r = scaledWindowRect(POINT{10, 10}, SIZE{1280, 720}, row.dpi);
        CHECK_MSG(std::memcmp(&r, &row.rect, sizeof r) == 0, std::to_string(row.dpi) + " dpi: " +
                                                                 std::to_string(r.left) + "," +
                                                                 std::to_string(r.top) + " " +
                                                                 std::to_string(r.right) + "," +
                                                                 std::to_string(r.bottom));
    }
}

TEST_CASE("dpi: at 144 DPI the main window opens at (15, 15) with 1920 x 1080 pixels")
{
    // The system DPI is read when a process starts: set it, start a copy of
    // this program that opens the window and reports its rectangle.
    HKEY key = nullptr;
    ::RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                      nullptr, &key, nullptr);
    // The old LogPixels value is saved so it can be put back once the child has ended, keeping the
    // change from reaching later cases.
    DWORD old = 0;
    DWORD size = sizeof(old);
    const bool hadOld = ::RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE *>(&old),
                                           &size) == ERROR_SUCCESS;
    const DWORD dpi = 144;
    ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dpi), sizeof(dpi));

    const std::wstring out = tempFile(L"quorvel-dpi.txt");
    ::DeleteFileW(out.c_str());
    // The child opens its frame at 10,10 with 1280x720 and writes the nearest monitor's DPI and
    // the window rectangle it got.
    const HANDLE child = startSelf(L"--child-dpi \"" + out + L"\"");
    // The child is waited for before the registry is restored, since it reads 144 only when it
    // starts.
    const int code = child ? exitCodeOf(child) : -1;

    if (hadOld)
        ::RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&old), sizeof(old));
    else
        ::RegDeleteValueW(key, L"LogPixels");
    ::RegCloseKey(key);

    CHECK(code == 0);
    std::ifstream in(out.c_str());
    std::string line;
    std::getline(in, line);
    ::DeleteFileW(out.c_str());
    // A reported 96 means the setting never reached the monitor DPI, so the case is skipped, not
    // failed; SKIP throws and ends the case here.
    if (line.rfind("dpi 96 ", 0) == 0)
        SKIP("this Wine does not report the LogPixels setting as the monitor's DPI");
    // 144 DPI scales 10,10 and 1280x720 by 1.5, as in the table of the case above.
    CHECK_MSG(line == "dpi 144 rect 15,15 1920x1080", line);
}

// ---- the main frame window --------------------------------------------------

TEST_CASE("frame: the view fills the client area, follows resizing and gets the focus")
{
    MainWindow frame({}, &recordAttribute);
    CHECK(frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}));
    const HWND view = makeContentStandIn();
    frame.setContent(view);
    CHECK(::GetParent(view) == frame.handle());
    CHECK((::GetWindowLongPtrW(view, GWL_STYLE) & WS_CHILD) != 0);

    // Client rectangles always start at 0,0, so right and bottom are width and height; the
    // child.right > 0 test rejects a view that was never sized.
    auto sameSize = [&] {
        RECT client{};
        RECT child{};
        ::GetClientRect(frame.handle(), &client);
        ::GetClientRect(view, &child);
        return client.right == child.right && client.bottom == child.bottom && child.right > 0;
    };
    CHECK(sameSize());
    ::SetWindowPos(frame.handle(), nullptr, 0, 0, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    // After the frame is resized to 900x700 outside any frame call, the view has to have followed.
    CHECK(sameSize());

    g_calls.clear();
    // showCloaked makes the window visible while cloaked, with the cloak attribute set to TRUE;
    // reveal sets it to FALSE, giving two cloak calls in that order.
    frame.showCloaked();
    CHECK(::IsWindowVisible(frame.handle()));
    auto cloak = callsOf(kCloakAttribute);
    CHECK(cloak.size() == 1 && cloak[0].value == TRUE);
    frame.reveal();
    cloak = callsOf(kCloakAttribute);
    CHECK(cloak.size() == 2 && cloak.back().value == FALSE);
    ::SendMessageW(frame.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    // Activating the frame has to pass the keyboard focus on to the content window.
    CHECK(::GetFocus() == view);
}

TEST_CASE("frame: a DPI change moves the window to the suggested rectangle; the minimum size is scaled")
{
    MainWindow frame({}, &recordAttribute);
    // Set before create; the checks at the end show that the minimum is a client size, scaled with
    // DPI and enlarged by the frame.
    frame.setMinimumSize(SIZE{360, 480});
    CHECK(frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}));
    // WM_DPICHANGED carries the new DPI in both halves of wParam and a suggested window rectangle
    // in lParam; the frame has to move exactly onto that rectangle.
    RECT suggested{40, 50, 40 + 960, 50 + 540};
    ::SendMessageW(frame.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT now{};
    ::GetWindowRect(frame.handle(), &now);
    CHECK_MSG(std::memcmp(&now, &suggested, sizeof now) == 0,
              std::to_string(now.left) + "," + std::to_string(now.top) + " " + std::to_string(now.right) + "," +
                  std::to_string(now.bottom));
    MINMAXINFO info{};
    ::SendMessageW(frame.handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The expected minimum uses the DPI of the monitor nearest the moved window's top-left corner.
    const SIZE expected = minimumWindowSize(SIZE{360, 480}, monitorDpiNearest(POINT{40, 50}));
    CHECK(info.ptMinTrackSize.x == expected.cx && info.ptMinTrackSize.y == expected.cy);
    // The frame comes on top of the client area, scaled with it.
    const SIZE at96 = minimumWindowSize(SIZE{360, 480}, 96);
    const SIZE at144 = minimumWindowSize(SIZE{360, 480}, 144);
    CHECK(at96.cx > 360 && at96.cy > 480);
    // At 144 DPI the client minimum alone is 360x480 × 1.5 = 540x720, so the tracked minimum, with
    // the frame added, is at least that.
    CHECK(at144.cx >= 540 && at144.cy >= 720 && at144.cx > at96.cx);
}

TEST_CASE("frame: a font change reaches the engine; closing releases it once")
{
    int fontChanges = 0;
    int destroyed = 0;
    {
        // The second and third callbacks count font changes and releases; the first is left empty.
        MainWindow frame({{}, [&] { ++fontChanges; }, [&] { ++destroyed; }}, &recordAttribute);
        CHECK(frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}));
        ::SendMessageW(frame.handle(), WM_FONTCHANGE, 0, 0);
        CHECK(fontChanges == 1);
        ::SendMessageW(frame.handle(), WM_CLOSE, 0, 0);
        // WM_CLOSE destroys the window, which has to run the release callback once and clear
        // handle().
        CHECK(destroyed == 1);
        CHECK(frame.handle() == nullptr);
    }
    // The count is still 1 after the frame object is destroyed, so a window that is already closed
    // is not released a second time.
    CHECK(destroyed == 1);
    // Quit-on-close was not set: nothing was posted.
    MSG message{};
    // PM_REMOVE also takes any stray WM_QUIT out of the queue, so later cases cannot receive it.
    CHECK(!::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_CASE("frame: the class carries the program's icon and goes away with the last window")
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    {
        // Both frames share one registered window class, which has to stay while any of its
        // windows lives.
        MainWindow first({}, &recordAttribute);
        MainWindow second({}, &recordAttribute);
        CHECK(first.create(kTestTitle, POINT{10, 10}, SIZE{320, 240}));
        CHECK(second.create(kTestTitle, POINT{30, 30}, SIZE{320, 240}));
        // LoadIconW returns the shared handle for this resource, so equal handles show that the
        // class icon is that resource.
        const HICON icon = ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        CHECK(icon != nullptr);
        CHECK(reinterpret_cast<HICON>(::GetClassLongPtrW(first.handle(), GCLP_HICON)) == icon);
        // A second create replaces the first window.
        const HWND old = first.handle();
        CHECK(first.create(kTestTitle, POINT{10, 10}, SIZE{320, 240}));
        CHECK(!::IsWindow(old));
        // After first is destroyed, second still holds a window, so the class must still be
        // registered.
        first.destroy();
        CHECK(::GetClassInfoExW(instance, MainWindow::className(), &info));
    }
    // Both destructors have run by now, so no window of the class is left and the class must be
    // gone.
    CHECK(MainWindow::liveCount() == 0);
    CHECK(!::GetClassInfoExW(instance, MainWindow::className(), &info));
}

TEST_CASE("exit: the window closed by WM_CLOSE ends the program with 0 and COM uninitialised")
{
    // The child opens a revealed frame with quit-on-close set and runs the message loop; it
    // returns 9 if COM is still initialised afterwards.
    const HANDLE child = startSelf(L"--child-window");
    CHECK(child != nullptr);
    if (child == nullptr)
        return;
    HWND window = nullptr;
    // Polls for the child's window by class and title: 200 tries 50 ms apart, about 10 seconds.
    for (int i = 0; i < 200 && window == nullptr; ++i) {
        window = ::FindWindowW(MainWindow::className(), kTestTitle);
        if (window == nullptr)
            ::Sleep(50);
    }
    CHECK(window != nullptr);
    if (window != nullptr)
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    // Exit 0 needs the loop to end normally after the posted WM_CLOSE and COM to be uninitialised
    // once runEntry returns, because childWindow otherwise returns 9.
    CHECK(exitCodeOf(child) == 0);
}

TEST_CASE("exit: an engine that does not start ends the program with 1, COM left initialised")
{
    // In this mode the engine-start callback fails, and the child returns 9 unless its thread is
    // still in a single-threaded apartment.
    const HANDLE child = startSelf(L"--child-engine-fails");
    CHECK(child != nullptr);
    if (child != nullptr)
        CHECK(exitCodeOf(child) == 1);
}

// ---- console ---------------------------------------------------------------

std::string consoleProbe(const wchar_t *mode)
{
    const std::wstring out = tempFile(L"quorvel-console.txt");
    ::DeleteFileW(out.c_str());
    // The host child sets up its console, or drops it, and starts the probe detached; the probe's
    // result line comes back through the shared file.
    const HANDLE child = startSelf(std::wstring(L"--child-console-host ") + mode + L" \"" + out + L"\"");
    CHECK(child != nullptr);
    if (child == nullptr)
        return {};
    CHECK(exitCodeOf(child) == 0);
    std::ifstream in(out.c_str());
    std::string line;
    std::getline(in, line);
    ::DeleteFileW(out.c_str());
    return line;
}

TEST_CASE("console: started from a console, output goes to it; otherwise no console is created")
{
    // A program started by one with a console attaches to it and its standard
    // output writes to that console.
    const std::string fromConsole = consoleProbe(L"with-console");
    // parent means the probe joined the host's console and both standard streams are character
    // devices; seen means its printed line reached that console's screen.
    CHECK_MSG(fromConsole == "parent console-window stdout-console stderr-console seen", fromConsole);
    // Started without one (and without a debugger): nothing is created.
    const std::string withoutConsole = consoleProbe(L"without-console");
    // Without a console the probe reports none and non-console streams, and the host adds nothing,
    // which leaves the trailing space.
    CHECK_MSG(withoutConsole == "none no-console-window stdout-other stderr-other ", withoutConsole);
}

// ---- resources of the built executable ----------------------------------------

#pragma pack(push, 2)
struct IconDirEntry {
    // Packing to 2 lays the entry out in 14 bytes (4 + 2 + 2 + 4 + 2) with no padding before id,
    // matching the entries stored in a group icon resource.
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
struct IconDir {
    WORD reserved, type, count;
    IconDirEntry entries[1];
};
#pragma pack(pop)

// Returns a resource's bytes as a string, or empty when it is missing; loaded resources are not
// freed or unlocked, so nothing is released here.
std::string resourceText(LPCWSTR type, LPCWSTR name)
{
    const HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC found = ::FindResourceW(self, name, type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = ::LoadResource(self, found);
    const char *data = static_cast<const char *>(::LockResource(loaded));
    return data ? std::string(data, ::SizeofResource(self, found)) : std::string();
}

TEST_CASE("resources: icon group 101 with seven sizes")
{
    // Resource types are given as numbers; 6 bytes is the directory header that precedes the
    // entries.
    const std::string group = resourceText(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(IDI_APP_ICON));
    CHECK(group.size() >= 6);
    if (group.size() < 6)
        return;
    const auto *dir = reinterpret_cast<const IconDir *>(group.data());
    CHECK(dir->type == 1);
    CHECK_MSG(dir->count == 7, std::to_string(dir->count));
    std::vector<int> widths;
    for (int i = 0; i < dir->count; ++i) {
        // In an icon directory a width byte of 0 stands for 256 pixels.
        widths.push_back(dir->entries[i].width == 0 ? 256 : dir->entries[i].width);
        // Each entry's id has to name an RT_ICON resource that has data.
        CHECK(!resourceText(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(dir->entries[i].id)).empty());
    }
    for (int w : {16, 24, 32, 48, 64, 128, 256})
        CHECK_MSG(std::find(widths.begin(), widths.end(), w) != widths.end(), std::to_string(w));
}

TEST_CASE("resources: manifest asks for the caller's rights, per-monitor DPI v2 and Windows 10")
{
    // The manifest is resource id 1 and is checked by substring, so attribute order and layout do
    // not matter.
    const std::string manifest = resourceText(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
    CHECK(!manifest.empty());
    CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(manifest.find("uiAccess=\"false\"") != std::string::npos);
    CHECK(manifest.find(">PerMonitorV2<") != std::string::npos);
    CHECK(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

TEST_CASE("resources: version block 1.14.6.27, texts 1.14.6+27 and the program's name")
{
    const std::wstring path = ownPath();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    CHECK(size > 0);
    if (size == 0)
        return;
    std::vector<char> block(size);
    CHECK(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) && fixed);
    if (fixed) {
        // Major sits in the high 16 bits and minor in the low: 1.14 is (1<<16)|14 = 0x0001000E and
        // 6.27 is (6<<16)|27 = 0x0006001B.
        CHECK(fixed->dwFileVersionMS == ((1u << 16) | 14u) && fixed->dwFileVersionLS == ((6u << 16) | 27u));
        CHECK(fixed->dwProductVersionMS == ((1u << 16) | 14u) && fixed->dwProductVersionLS == ((6u << 16) | 27u));
        CHECK(fixed->dwFileType == VFT_APP);
    }
    struct Row {
        const wchar_t *field;
        std::string value;
    };
    const Row rows[] = {{L"FileVersion", "1.14.6+27"},  {L"ProductVersion", "1.14.6+27"},
                        {L"ProductName", "quorvel"},    {L"FileDescription", "quorvel"},
                        {L"InternalName", "quorvel"},   {L"OriginalFilename", "quorvel.exe"}};
    for (const Row &row : rows) {
        wchar_t *value = nullptr;
        // Each string field is looked up only in the block named 040904e4, so a field stored under
        // another block name would count as missing.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + row.field;
        const bool found = ::VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length);
        CHECK_MSG(found && value && toUtf8(value) == row.value, toUtf8(row.field));
    }
}

// ---- child modes -------------------------------------------------------------

bool inSingleThreadedApartment()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // Either single-threaded kind counts; a failed query, as when COM is not initialised, gives
    // false.
    return SUCCEEDED(::CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}

bool comInitialised()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // Any result other than CO_E_NOTINITIALIZED, whether success or another error, counts as
    // initialised.
    return ::CoGetApartmentType(&type, &qualifier) != CO_E_NOTINITIALIZED;
}

int childArgs(const std::wstring &out)
{
    // runEntry hands the lambda the split UTF-8 arguments that the parent's check is about; a
    // failed write gives exit code 1.
    return runEntry([&](const std::vector<std::string> &arguments) {
        std::ofstream file(out.c_str(), std::ios::binary);
        for (size_t i = 2; i < arguments.size(); ++i)  // after the mode and the output path
            file << "[" << arguments[i] << "]";
        return file ? 0 : 1;
    });
}

int childDpi(const std::wstring &out)
{
    return runEntry([&](const std::vector<std::string> &) {
        MainWindow frame({}, &recordAttribute);
        if (!frame.create(kTestTitle, POINT{10, 10}, SIZE{1280, 720}))
            return 1;
        RECT r{};
        ::GetWindowRect(frame.handle(), &r);
        std::ofstream file(out.c_str());
        // The parent compares this DPI with 144 and the outer rectangle, written as origin and
        // width by height, with the scaled values.
        file << "dpi " << monitorDpiNearest(POINT{10, 10}) << " rect " << r.left << "," << r.top << " "
             << (r.right - r.left) << "x" << (r.bottom - r.top) << "\n";
        return 0;
    });
}

int childWindow()
{
    const int code = runEntry([](const std::vector<std::string> &) {
        // This runs inside runEntry, where COM is expected to be in a single-threaded apartment;
        // afterwards the same child requires it to be gone.
        if (!inSingleThreadedApartment())
            return 0;  // no window: the parent reports it
        MainWindow frame({[](MainWindow &w) {
            w.setContent(makeContentStandIn());
            return true;
        }});
        if (!frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}))
            return 1;
        frame.setQuitOnClose(true);
        frame.showCloaked();
        frame.reveal();
        // With quit-on-close set, closing the window ends the loop, and the loop's result becomes
        // the entry's result.
        return runMessageLoop();
    });
    // 9 signals that COM was still initialised after runEntry returned, and it replaces any code
    // the entry gave.
    return comInitialised() ? 9 : code;
}

int childEngineFails()
{
    const int code = runEntry([](const std::vector<std::string> &) {
        // The engine-start callback always fails; 3 is returned only when create reports false.
        MainWindow frame({[](MainWindow &) { return false; }});
        return frame.create(kTestTitle, POINT{10, 10}, SIZE{640, 360}) ? runMessageLoop() : 3;
    });
    // Here COM must still be initialised after the failed start, so 9 is returned if the thread is
    // no longer in a single-threaded apartment.
    return inSingleThreadedApartment() ? code : 9;
}

// Sets up the console situation (its own console, or none) and starts the
// probe detached from it, as a program started from a shell or a shortcut.
int childConsoleHost(const std::wstring &mode, const std::wstring &out)
{
    ::FreeConsole();
    // FreeConsole drops any inherited console first, so without-console really has none and
    // with-console gets a new one of its own; if allocation fails the mode ends with 2.
    if (mode == L"with-console" && !::AllocConsole())
        return 2;
    // DETACHED_PROCESS starts the probe without this console, so it can reach the console only by
    // attaching to its parent's.
    const HANDLE probe = startSelf(L"--child-console-probe \"" + out + L"\"", DETACHED_PROCESS);
    const int code = probe ? exitCodeOf(probe) : 3;
    if (mode == L"with-console") {
        // What the probe printed must be on this console's screen.
        const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
        // Reads the first 80 × 25 cells from the top-left of the screen buffer, which is enough to
        // hold the probe's one short line.
        std::wstring text(80 * 25, L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, text.data(), DWORD(text.size()), COORD{0, 0}, &read);
        ::CloseHandle(screen);
        std::ofstream file(out.c_str(), std::ios::app);
        // Appended after the probe has exited and its file was closed, which completes the single
        // line the parent reads.
        file << (text.find(L"diagnostic line from the probe") != std::wstring::npos ? "seen" : "unseen");
    }
    return code;
}

const char *consoleKind(int fd)
{
    // _get_osfhandle maps a C runtime descriptor to its OS handle, and a character-type file is
    // taken to be a console.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR ? "console" : "other";
}

int childConsoleProbe(const std::wstring &out)
{
    // attachConsole reports whether it joined the parent's console, allocated a new one or did
    // neither.
    const ConsoleAttach how = attachConsole();
    std::ofstream file(out.c_str());
    file << (how == ConsoleAttach::Parent ? "parent" : how == ConsoleAttach::Allocated ? "allocated" : "none")
         << (::GetConsoleWindow() != nullptr ? " console-window" : " no-console-window") << " stdout-"
         << consoleKind(1) << " stderr-" << consoleKind(2) << " ";
    // The host child searches its console screen for this exact text.
    std::printf("diagnostic line from the probe\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // The first argument picks a child mode; a mode given without its required arguments falls
    // through to running the cases, like any other argument.
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"--child-args" && argc > 2)
        return childArgs(argv[2]);
    if (mode == L"--child-dpi" && argc > 2)
        return childDpi(argv[2]);
    if (mode == L"--child-window")
        return childWindow();
    if (mode == L"--child-engine-fails")
        return childEngineFails();
    if (mode == L"--child-console-host" && argc > 3)
        return childConsoleHost(argv[2], argv[3]);
    if (mode == L"--child-console-probe" && argc > 2)
        return childConsoleProbe(argv[2]);
    // Any other first argument filters the cases by substring of their names, and with none every
    // case runs.
    return quorvel::wintest::runAll(argc > 1 ? toUtf8(argv[1]) : std::string());
}
