/*
 * On Unix, turns SIGTERM, SIGHUP and SIGINT into QCoreApplication::quit: the handler writes the
 * signal number into a pipe, and a socket notifier on the event loop drains it, logs each number
 * and quits. Elsewhere the call does nothing.
 */
#include "platform/quit_signals.h"
#include "platform/logging.h"

#include <QCoreApplication>

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {

#if defined(Q_OS_UNIX)
namespace {

// -1 until the pipe exists; the read end also marks that setup is done.
int g_pipe[2] = {-1, -1};

// Only what is safe in a signal handler: the number goes down a pipe, and
// the event loop reads it.
extern "C" void onQuitSignal(int signo)
{
    // write may change errno under the interrupted code, so it is restored.
    const int saved = errno;
    const char byte = char(signo);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void quitOnTerminationSignals()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Needs an application to parent the notifier; a second call does nothing.
    if (!app || g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform) << "no quit on signals: cannot make a pipe";
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [] {
        char signo = 0;
        while (::read(g_pipe[0], &signo, 1) == 1)
            qCInfo(lcPlatform) << "signal" << int(signo) << "received: quitting as the window would";
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signo, &action, nullptr);
}

#else

void quitOnTerminationSignals() {}

#endif

} // namespace quorvel
