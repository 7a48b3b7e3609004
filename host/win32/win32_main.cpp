// The Windows entry point of the host program.

#include "host_run.h"
#include "win32/win32_host.h"
#include "win32/win32_platform.h"

#include <QStringList>

#include <cstdlib>

#ifdef QUORVEL_HAS_NOTIFICATIONS
extern "C" int quorvel_reminder_notifier_main(int argc, char **argv);
#endif

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t *, _In_ int)
{
    return quorvel::host::win32::runEntry([](const std::vector<std::string> &utf8) {
#ifdef QUORVEL_HAS_NOTIFICATIONS
        // Started by the weekly reminder's task: show the notification and end,
        // without a window.
        if (utf8.size() == 1 && utf8[0] == "--remind")
            return quorvel_reminder_notifier_main(__argc, __argv);
#endif
        QStringList arguments;
        for (const std::string &argument : utf8)
            arguments << QString::fromStdString(argument);
        // Qt reads its own options from __argc/__argv; the module gets the UTF-8 list.
        return quorvel::host::run(__argc, __argv, arguments, quorvel::host::win32::frameHooks());
    });
}
