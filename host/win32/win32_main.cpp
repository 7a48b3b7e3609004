// The Windows entry point of the host program.

#include "host_run.h"
#include "win32/win32_host.h"

#include <objbase.h>

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t *, _In_ int)
{
    quorvel::host::win32::attachConsole();
    // Single-threaded apartment for the main thread (shell dialogs, drag and drop).
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const QStringList arguments = quorvel::host::win32::commandLineArguments();
    // Qt reads its own options from __argc/__argv; the module gets the UTF-8 list.
    const int code = quorvel::host::run(__argc, __argv, arguments,
                                        [](QQuickView &view) { quorvel::host::win32::prepareMainWindow(view); });
    if (code == 0)
        ::CoUninitialize();
    return code;
}
