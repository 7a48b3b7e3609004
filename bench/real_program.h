#pragma once
// What the benchmarks that measure the real program share: the module's entry
// with the shipped course, started in a view as the host starts it.

#include "platform/app_entry.h"
#include "shell/program_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickView>
#include <QStringList>
#include <cstdio>
#include <functional>

namespace quorvel::bench {

// Serves events until `done` holds; false when `ms` passed first.
inline bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class RealProgram {
public:
    // Opens the window (1280 wide, or as `--width W` in `args` says) and
    // waits until the program is ready; says why on stderr when it is not.
    bool start(const QStringList &args)
    {
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        int width = 1280;
        if (const qsizetype w = args.indexOf(QStringLiteral("--width")); w >= 0)
            width = args.value(w + 1).toInt();
        view.resize(width, 860);
        if (quorvel_app_main(&m_context) != 0)
            return false;
        view.setTitle(QStringLiteral("澄禾"));
        view.show();
        if (!waitUntil([] { return ProgramSession::running() != nullptr; }, 20000)) {
            std::fprintf(stderr, "the program did not start\n");
            return false;
        }
        return true;
    }

    QQuickView view;

private:
    QuorvelHostContext m_context{kQuorvelHostAbi, &view, nullptr, QUORVEL_BIN_DIR "/data", {}};
};

} // namespace quorvel::bench
