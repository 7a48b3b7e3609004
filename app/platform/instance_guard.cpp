/*
 * Keeps one running copy per data folder, using a lock file and a local socket. acquire takes the
 * lock; the winner removes any leftover socket and listens on a name derived from the folder. A
 * copy that loses connects to that name and writes a raise line, which makes the winner call its
 * activate callback. Outcome tells the caller which of these happened.
 */
#include "platform/instance_guard.h"

#include "platform/logging.h"
#include "platform/sqlite_preference_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace quorvel {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr int kReachMs = 1000;
} // namespace

InstanceGuard::~InstanceGuard() = default;

QString InstanceGuard::serverName(const QString &dataFolder)
{
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    // The canonical path gives one name for different spellings of, or links to, one folder. It is
    // empty for a missing folder, so the absolute path is used then; 24 hex digits of the SHA-256
    // keep the name short.
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? QDir(dataFolder).absolutePath() : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24);
    return QStringLiteral("quorvel-") + QString::fromLatin1(hash);
}

std::unique_ptr<InstanceGuard> InstanceGuard::acquire(const QString &dataFolder, std::function<void()> activate,
                                                      Outcome &outcome)
{
    // A folder that cannot be made shows up below as a lock error and gives Unavailable.
    makePrivateFolder(dataFolder);
    auto lock = std::make_unique<QLockFile>(QDir(dataFolder).filePath(QStringLiteral("quorvel.lock")));
    // A lock left by a copy that died is taken over (QLockFile checks its process).
    lock->setStaleLockTime(0);
    // tryLock(0) does not wait. LockFailedError means another live process holds the lock; any
    // other error gives Unavailable.
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError) {
            qCWarning(lcInstance) << "cannot take the lock in" << dataFolder;
            outcome = Outcome::Unavailable;
            return nullptr;
        }
        QLocalSocket socket;
        socket.connectToServer(serverName(dataFolder));
        // RaisedOther requires both the connection and the write to finish, each within kReachMs;
        // otherwise the result is OtherRuns.
        if (socket.waitForConnected(kReachMs)) {
            socket.write(kRaise);
            if (socket.waitForBytesWritten(kReachMs)) {
                socket.disconnectFromServer();
                outcome = Outcome::RaisedOther;
                return nullptr;
            }
        }
        outcome = Outcome::OtherRuns;
        return nullptr;
    }

    std::unique_ptr<InstanceGuard> guard(new InstanceGuard);
    guard->m_lock = std::move(lock);
    guard->m_server = std::make_unique<QLocalServer>();
    // UserAccessOption restricts the socket to the same user.
    guard->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverName(dataFolder);
    // We hold the lock, so a socket of that name is a leftover of a crash.
    QLocalServer::removeServer(name);
    // A failure to listen still returns the guard, since the lock alone keeps other copies out.
    if (!guard->m_server->listen(name))
        qCWarning(lcInstance) << "later copies cannot reach this one:" << guard->m_server->errorString();
    QLocalServer *server = guard->m_server.get();
    // Every pending connection is drained. Each socket deletes itself on disconnect, and a read
    // containing raise calls activate.
    QObject::connect(server, &QLocalServer::newConnection, server, [server, activate = std::move(activate)] {
        while (QLocalSocket *s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s, activate] {
                if (s->readAll().contains("raise") && activate)
                    activate();
            });
        }
    });
    outcome = Outcome::First;
    return guard;
}

} // namespace quorvel
