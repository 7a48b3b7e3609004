// Temporary stand-in until the GStreamer media layer lands: no media, and
// missingElements() says so, so no room is made.
#include "peer_link.h"

namespace quorvel::room {

struct PeerLink::Impl {
    PeerLinkCallbacks callbacks;
};

PeerLink::PeerLink(PeerLinkConfig, PeerLinkCallbacks callbacks) : d(std::make_unique<Impl>(Impl{std::move(callbacks)})) {}
PeerLink::~PeerLink() = default;
void PeerLink::createOffer() {}
void PeerLink::setRemoteDescription(const QString &, const QString &) {}
void PeerLink::addRemoteCandidate(int, const QString &) {}
void PeerLink::setSending(SendSource, bool) {}
bool PeerLink::sendText(const QString &) { return false; }
QString PeerLink::missingElements() { return QStringLiteral("the media layer is not built in"); }

} // namespace quorvel::room
