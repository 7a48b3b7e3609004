// The Windows entry point of the host program.

#include "host_run.h"
#include "win32/win32_host.h"
#include "win32/win32_platform.h"

#include <QStringList>

#include <cstdlib>

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t *, _In_ int)
{
    return quorvel::host::win32::runEntry([](const std::vector<std::string> &utf8) {
        QStringList arguments;
        for (const std::string &argument : utf8)
            arguments << QString::fromStdString(argument);
        // Qt reads its own options from __argc/__argv; the module gets the UTF-8 list.
        return quorvel::host::run(__argc, __argv, arguments, quorvel::host::win32::frameHooks());
    });
}
