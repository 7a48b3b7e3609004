#pragma once
// webrtcbin's statistics in the room's words. Kept apart from the link so the
// reading of a statistics structure can be tested with structures made by hand.

#include "platform/room_client.h"

#include <QtGlobal>

typedef struct _GstStructure GstStructure;

namespace quorvel::room {

// The running totals one statistics report holds.
struct RtpCounters {
    qint64 packetsReceived = 0;  // inbound RTP, all streams
    qint64 packetsLost = 0;      // inbound RTP, all streams
    int inboundStreams = 0;
    double roundTripMs = -1;     // the largest one reported; -1: none
};

// Reads the reply of webrtcbin's "get-stats" (one field per statistics
// object, each a structure with a "type" field).
RtpCounters rtpCountersOf(const GstStructure *report);

// The figures over the window between two reports. A link that receives no
// RTP at all (a publisher, a data link) counts as receiving; whether its
// transport is up is told by its connection state.
TransportStats transportStatsBetween(const RtpCounters &before, const RtpCounters &now);

} // namespace quorvel::room
