/*
 * Turns a webrtcbin get-stats reply into summed RTP counters, and derives per-window transport
 * figures from two such readings. rtpCountersOf walks every field of the report with addObject.
 * That callback sums received and lost packets over inbound RTP objects and keeps the largest
 * round-trip time found in remote-inbound and candidate-pair objects. transportStatsBetween then
 * takes the difference between an earlier reading and a later one.
 */
#include "peer_stats.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <cmath>

namespace quorvel::room {
namespace {

// The counters' integer types differ between statistics objects and
// GStreamer releases (int, uint, int64, uint64): read any of them.
bool readCount(const GstStructure *s, const char *field, qint64 *out)
{
    const GValue *v = gst_structure_get_value(s, field);
    if (!v)
        return false;
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_INT: *out = g_value_get_int(v); return true;
    case G_TYPE_UINT: *out = g_value_get_uint(v); return true;
    case G_TYPE_INT64: *out = g_value_get_int64(v); return true;
    // Unsigned 64-bit totals above INT64_MAX are capped at INT64_MAX, so they never wrap to a
    // negative count.
    case G_TYPE_UINT64: *out = qint64(std::min<guint64>(g_value_get_uint64(v), guint64(INT64_MAX))); return true;
    default: return false;
    }
}

gboolean addObject(GQuark, const GValue *value, gpointer data)
{
    auto *c = static_cast<RtpCounters *>(data);
    if (!GST_VALUE_HOLDS_STRUCTURE(value))
        return TRUE;
    const GstStructure *o = gst_value_get_structure(value);
    GstWebRTCStatsType type;
    // Fields that are not structures, or that have no readable type, are skipped. Returning TRUE
    // keeps gst_structure_foreach going over the remaining fields.
    if (!o || !gst_structure_get_enum(o, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint *>(&type)))
        return TRUE;
    qint64 n = 0;
    double rtt = 0;
    switch (type) {
    case GST_WEBRTC_STATS_INBOUND_RTP:
        ++c->inboundStreams;
        if (readCount(o, "packets-received", &n))
            c->packetsReceived += std::max<qint64>(n, 0);
        // Negative loss (duplicates) is no loss.
        if (readCount(o, "packets-lost", &n))
            c->packetsLost += std::max<qint64>(n, 0);
        break;
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
    case GST_WEBRTC_STATS_CANDIDATE_PAIR:
        // Both field names are tried on each object. The time arrives in seconds, so 0.025 becomes
        // 25 ms, and the largest value over all objects is kept.
        for (const char *field : {"round-trip-time", "current-round-trip-time"})
            if (gst_structure_get_double(o, field, &rtt) && std::isfinite(rtt) && rtt >= 0)
                c->roundTripMs = std::max(c->roundTripMs, rtt * 1000.0);
        break;
    default:
        break;
    }
    return TRUE;
}

} // namespace

RtpCounters rtpCountersOf(const GstStructure *report)
{
    RtpCounters c;
    if (report)
        gst_structure_foreach(report, addObject, &c);
    return c;
}

TransportStats transportStatsBetween(const RtpCounters &before, const RtpCounters &now)
{
    TransportStats s;
    // A round trip of -1 stays -1, and 24.6 ms rounds to 25.
    s.roundTripMs = now.roundTripMs < 0 ? -1 : int(std::lround(now.roundTripMs));
    // With no inbound streams, every figure except the round trip keeps its TransportStats
    // default.
    if (now.inboundStreams == 0)
        return s;
    // Totals can restart (a stream renegotiated, a new SSRC): a window whose
    // totals went down is read as starting from zero.
    const bool restarted = now.packetsReceived < before.packetsReceived || now.packetsLost < before.packetsLost;
    const qint64 received = restarted ? now.packetsReceived : now.packetsReceived - before.packetsReceived;
    const qint64 lost = restarted ? now.packetsLost : now.packetsLost - before.packetsLost;
    s.receiving = received > 0;
    // Example: before 1000 received and 10 lost, now 1090 and 20, gives 90 received and 10 lost.
    // That is 100 expected, so the loss fraction is 0.1.
    const qint64 expected = received + lost;
    s.lossFraction = expected > 0 ? std::clamp(double(lost) / double(expected), 0.0, 1.0) : 0.0;
    return s;
}

} // namespace quorvel::room
