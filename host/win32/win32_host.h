#pragma once
// Windows-only behaviour of the host program. Qt owns the main window; what
// Windows adds is layered on that window's handle:
//  - the console of a parent process (or of an attached debugger) receives the
//    diagnostic output;
//  - COM is initialised single-threaded for the main thread;
//  - the title bar follows the "AppsUseLightTheme" setting through the DWM
//    dark-mode attribute, again whenever the colourisation colour changes;
//  - a font change in the system makes the engine reload its fonts;
//  - the command line reaches the module as UTF-8.

#include <QStringList>

#include <windows.h>

class QQuickView;

namespace quorvel::host::win32 {

// Attaches to the parent's console; without one, opens a console only while a
// debugger is attached. Standard output and error are redirected to it.
void attachConsole();

// The process's command line split by the shell's rules, without the program
// path, each argument converted to UTF-8; empty when splitting fails.
QStringList commandLineArguments();

// UTF-16 to UTF-8; empty for null, empty or invalid input (unpaired surrogates
// are rejected rather than replaced).
std::string toUtf8(const wchar_t *utf16);

// Sets the window's DWM dark-mode attribute from the registry value
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize\AppsUseLightTheme
// (0: dark title bar); leaves the window alone when the value cannot be read.
void applySystemTheme(HWND window);

// Installs the theme and font handling on the main window before it is shown.
void prepareMainWindow(QQuickView &view);

} // namespace quorvel::host::win32
