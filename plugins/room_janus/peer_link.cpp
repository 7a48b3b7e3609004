#include "peer_link.h"

#include "peer_link_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QTimer>
#include <dlfcn.h>
#include <mutex>

namespace quorvel::room {

namespace {

struct Loaded {
    const PeerLinkModule *module = nullptr;
    QString error;
};

// The folder of the binary this code is linked into (the room plugin, or a
// test): the module is built and installed beside it.
QString ownFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownFolder), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

// Loaded once, on first use, and kept for the rest of the run (GStreamer
// cannot be unloaded). Only from the program's own folders, never a search path.
const Loaded &module()
{
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList folders{ownFolder()};
        if (QCoreApplication::instance())
            folders << QCoreApplication::applicationDirPath();
        QStringList tried;
        for (const QString &folder : folders) {
            if (folder.isEmpty())
                continue;
            const QString path = QDir(folder).filePath(QString::fromLatin1(kPeerLinkModuleFile));
            if (tried.contains(path))
                continue;
            tried << path;
            if (!QFileInfo::exists(path))
                continue;
            auto *lib = new QLibrary(path);  // kept loaded
            auto entry = reinterpret_cast<const PeerLinkModule *(*)()>(lib->resolve(kPeerLinkModuleEntry));
            const PeerLinkModule *m = entry ? entry() : nullptr;
            if (m && m->version == kPeerLinkModuleVersion) {
                loaded.module = m;
                return;
            }
            loaded.error = entry ? QStringLiteral("%1 is of another build").arg(path) : lib->errorString();
            delete lib;
        }
        if (loaded.error.isEmpty())
            loaded.error = QStringLiteral("%1 is not installed (looked in %2)")
                               .arg(QString::fromLatin1(kPeerLinkModuleFile), tried.join(QStringLiteral(", ")));
    });
    return loaded;
}

} // namespace

struct PeerLink::Impl {
    std::unique_ptr<PeerLinkBackend> backend;
    QObject context;  // for the failure report of a link that could not be made
};

PeerLink::PeerLink(PeerLinkConfig config, PeerLinkCallbacks callbacks) : d(std::make_unique<Impl>())
{
    const Loaded &m = module();
    if (m.module) {
        d->backend.reset(m.module->create(std::move(config), std::move(callbacks)));
        return;
    }
    // Reported on the next turn, as every other callback.
    QTimer::singleShot(0, &d->context, [failed = callbacks.failed, why = m.error] {
        if (failed)
            failed(QStringLiteral("live media is unavailable: ") + why);
    });
}

PeerLink::~PeerLink() = default;

void PeerLink::createOffer()
{
    if (d->backend)
        d->backend->createOffer();
}

void PeerLink::setRemoteDescription(const QString &type, const QString &sdp)
{
    if (d->backend)
        d->backend->setRemoteDescription(type, sdp);
}

void PeerLink::addRemoteCandidate(int mlineIndex, const QString &candidate)
{
    if (d->backend)
        d->backend->addRemoteCandidate(mlineIndex, candidate);
}

void PeerLink::setSending(SendSource source, bool on)
{
    if (d->backend)
        d->backend->setSending(source, on);
}

bool PeerLink::sendText(const QString &text)
{
    return d->backend && d->backend->sendText(text);
}

QString PeerLink::missingElements()
{
    const Loaded &m = module();
    return m.module ? m.module->missingElements() : QString::fromLatin1(kPeerLinkModuleFile);
}

} // namespace quorvel::room
