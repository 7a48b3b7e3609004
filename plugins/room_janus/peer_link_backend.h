#pragma once
// The GStreamer side of PeerLink, built as a module of its own
// (libquorvel_room_gst.so) that PeerLink loads when the first link is made or
// the elements are checked: the program's start loads nothing of GStreamer.
// The module and its loader are built together, so the interface is C++.

#include "peer_link.h"

namespace quorvel::room {

class PeerLinkBackend {
public:
    virtual ~PeerLinkBackend() = default;
    virtual void createOffer() = 0;
    virtual void setRemoteDescription(const QString &type, const QString &sdp) = 0;
    virtual void addRemoteCandidate(int mlineIndex, const QString &candidate) = 0;
    virtual void setSending(SendSource source, bool on) = 0;
    virtual bool sendText(const QString &text) = 0;
};

struct PeerLinkModule {
    int version;  // kPeerLinkModuleVersion of the build that made it
    PeerLinkBackend *(*create)(PeerLinkConfig config, PeerLinkCallbacks callbacks);
    QString (*missingElements)();
};

inline constexpr int kPeerLinkModuleVersion = 1;
inline constexpr const char *kPeerLinkModuleFile = "libquorvel_room_gst.so";
inline constexpr const char *kPeerLinkModuleEntry = "quorvel_room_gst_module";

} // namespace quorvel::room
