#include "win32/win32_host.h"

#include <QAbstractNativeEventFilter>
#include <QFont>
#include <QGuiApplication>
#include <QQuickView>

#include <dwmapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace quorvel::host::win32 {

namespace {

constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

void redirect(FILE *stream, int fd)
{
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stream) != 0) {
        // Reopening failed: fall back to the descriptor standard output has.
        _dup2(_fileno(stdout), fd);
    }
}

// Re-applies the title-bar theme when the colourisation changes, and asks the
// engine to pick up installed or removed fonts.
class MessageFilter final : public QAbstractNativeEventFilter {
public:
    explicit MessageFilter(HWND window) : m_window(window) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != m_window)
            return false;
        switch (msg->message) {
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            applySystemTheme(m_window);
            break;
        case WM_FONTCHANGE:
            // Qt rebuilds its font database when the application font is set again.
            QGuiApplication::setFont(QGuiApplication::font());
            break;
        default:
            break;
        }
        return false;  // let Qt handle the message as usual
    }

private:
    HWND m_window;
};

} // namespace

void attachConsole()
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!::IsDebuggerPresent() || !::AllocConsole())
            return;
    }
    redirect(stdout, 1);
    redirect(stderr, 2);
    std::ios::sync_with_stdio();
}

std::string toUtf8(const wchar_t *utf16)
{
    if (utf16 == nullptr || *utf16 == L'\0')
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(size_t(size) - 1, '\0');  // size counts the terminating NUL
    const int written =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, out.data(), size, nullptr, nullptr);
    if (written == 0)
        return {};
    return out;
}

QStringList commandLineArguments()
{
    int argc = 0;
    wchar_t **argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr)
        return {};
    QStringList out;
    for (int i = 1; i < argc; ++i)  // the first element is the program path
        out << QString::fromStdString(toUtf8(argv[i]));
    ::LocalFree(argv);
    return out;
}

void applySystemTheme(HWND window)
{
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                      &light, &size);
    if (rc != ERROR_SUCCESS)
        return;
    const BOOL dark = light == 0 ? TRUE : FALSE;
    ::DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
}

void prepareMainWindow(QQuickView &view)
{
    const HWND window = reinterpret_cast<HWND>(view.winId());
    applySystemTheme(window);
    static MessageFilter *filter = nullptr;
    if (!filter) {
        filter = new MessageFilter(window);
        QGuiApplication::instance()->installNativeEventFilter(filter);
    }
}

} // namespace quorvel::host::win32
