#pragma once
// The application module's one entry, called by the host once its window and UI
// engine exist. Everything else stays inside the module.

#include <QStringList>

class QQuickView;

namespace quorvel {
struct PlatformRegistrar;
}

struct QuorvelHostContext {
    int abiVersion;                       // kQuorvelHostAbi
    QQuickView *view;                     // created hidden by the host
    quorvel::PlatformRegistrar *registrar;
    const char *dataDir;                  // the program's data folder (assets inside)
    QStringList arguments;                // command line after the program path, UTF-8; unused
};

constexpr int kQuorvelHostAbi = 1;

// What the entry returns besides 0 (the first screen is set up) and 1 (the
// engine could not load it): another copy of the program already runs on the
// same learner data and was asked to show itself; the host ends with 0.
constexpr int kQuorvelAnotherCopyRuns = 2;

extern "C" {
// Returns 0 when the first screen was set up, kQuorvelAnotherCopyRuns when this
// copy steps aside, 1 when the engine could not load the first screen.
using QuorvelAppMainFn = int (*)(QuorvelHostContext *);
Q_DECL_EXPORT int quorvel_app_main(QuorvelHostContext *context);
}
