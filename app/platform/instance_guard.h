#pragma once
// One running copy of the program per data folder: two copies would each keep
// their own in-memory maps and overwrite each other's writes.
//
// The first copy holds a lock file in the data folder and listens on a local
// socket named after the folder; a second copy finds the lock taken, asks the
// first to show its window and steps aside.

#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QLocalServer;

namespace quorvel {

class InstanceGuard {
public:
    enum class Outcome {
        First,        // this copy runs; the guard holds the folder
        RaisedOther,  // another copy runs and was asked to show its window
        OtherRuns,    // another copy runs but could not be reached
        Unavailable,  // the lock could not be taken for another reason (the folder is not writable, …)
    };

    ~InstanceGuard();

    // Tries to become the one copy for `dataFolder`. `activate` runs on this
    // thread whenever a later copy asks this one to show itself.
    static std::unique_ptr<InstanceGuard> acquire(const QString &dataFolder, std::function<void()> activate,
                                                  Outcome &outcome);

    // The local socket name for a folder: the same for every copy that uses it.
    static QString serverName(const QString &dataFolder);

private:
    InstanceGuard() = default;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace quorvel
