/*
 * Adapts PeerLink to the MediaLink interface by forwarding every call to a PeerLink held by value,
 * and provides a MediaLinkMaker that builds one such link for each config and set of callbacks.
 * Each link lives exactly as long as the PeerMediaLink that holds it.
 */
#pragma once
// The room's media links on PeerLink (GStreamer), for the plugin, the live
// tests and the benchmarks.

#include "janus_room_client.h"
#include "peer_link.h"

namespace quorvel::room {

class PeerMediaLink final : public MediaLink {
public:
    PeerMediaLink(const PeerLinkConfig &config, PeerLinkCallbacks callbacks) : m_link(config, std::move(callbacks)) {}
    void createOffer() override { m_link.createOffer(); }
    void setRemoteDescription(const QString &type, const QString &sdp) override { m_link.setRemoteDescription(type, sdp); }
    void addRemoteCandidate(int mlineIndex, const QString &candidate) override
    {
        m_link.addRemoteCandidate(mlineIndex, candidate);
    }
    void setSending(SendSource source, bool on) override { m_link.setSending(source, on); }
    bool sendText(const QString &text) override { return m_link.sendText(text); }

private:
    PeerLink m_link;
};

// The returned lambda captures nothing, so the maker can be copied and called any number of times.
// Each call builds an independent link and hands it back as a MediaLink.
inline MediaLinkMaker peerLinkMaker()
{
    return [](const PeerLinkConfig &c, PeerLinkCallbacks cb) {
        return std::unique_ptr<MediaLink>(std::make_unique<PeerMediaLink>(c, std::move(cb)));
    };
}

} // namespace quorvel::room
