// The room client with its media (GStreamer), in a module of its own that the
// room plugin loads when the first class is entered: nothing of GStreamer is
// loaded at program start.

#include "janus_room_client.h"
#include "peer_media_link.h"

extern "C" {

// What the machine lacks for live media; empty when rooms can be made.
Q_DECL_EXPORT void quorvel_room_engine_missing(QString *out)
{
    *out = quorvel::room::PeerLink::missingElements();
}

// A new room client; the caller owns it.
Q_DECL_EXPORT quorvel::RoomClient *quorvel_room_engine_make(bool testSources)
{
    quorvel::room::JanusRoomOptions options;
    options.testSources = testSources;
    return new quorvel::room::JanusRoomClient(options, quorvel::room::peerLinkMaker());
}
}
