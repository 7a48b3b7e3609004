// webrtcbin's statistics report read into the room's transport figures.
#include "peer_stats.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::room;

namespace {

// One statistics object with up to two typed fields. The GType chosen decides the integer or
// double width that is stored, so the reader is exercised with several widths.
struct Object {
    GstWebRTCStatsType type;
    const char *field = nullptr;   // a counter or a time, typed below
    GType valueType = G_TYPE_NONE;
    double value = 0;
    const char *field2 = nullptr;
    GType valueType2 = G_TYPE_NONE;
    double value2 = 0;
};

// gst_structure_set takes varargs, so the value must be converted to the C type that matches the
// GType. A null field name stores nothing.
void setValue(GstStructure *s, const char *field, GType type, double value)
{
    if (!field)
        return;
    if (type == G_TYPE_UINT64)
        gst_structure_set(s, field, type, guint64(value), nullptr);
    else if (type == G_TYPE_INT64)
        gst_structure_set(s, field, type, gint64(value), nullptr);
    else if (type == G_TYPE_INT)
        gst_structure_set(s, field, type, int(value), nullptr);
    else if (type == G_TYPE_UINT)
        gst_structure_set(s, field, type, guint(value), nullptr);
    else
        gst_structure_set(s, field, type, value, nullptr);
}

// Builds a report shaped like webrtcbin's, with each object nested under its own id. The nested
// structure is copied into the report, so it is freed right after. Calling gst_init more than once
// is harmless.
RtpCounters countersOf(std::initializer_list<Object> objects)
{
    gst_init(nullptr, nullptr);
    GstStructure *report = gst_structure_new_empty("application/x-webrtc-stats");
    // Entries that are not statistics objects are skipped.
    gst_structure_set(report, "note", G_TYPE_STRING, "x", nullptr);
    int n = 0;
    for (const Object &o : objects) {
        const std::string id = "object_" + std::to_string(n++);
        GstStructure *s = gst_structure_new_empty(id.c_str());
        // The type is stored as the webrtc stats enum, which is what the reader checks to tell
        // statistics objects apart.
        gst_structure_set(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, o.type, "id", G_TYPE_STRING, id.c_str(), nullptr);
        setValue(s, o.field, o.valueType, o.value);
        setValue(s, o.field2, o.valueType2, o.value2);
        gst_structure_set(report, id.c_str(), GST_TYPE_STRUCTURE, s, nullptr);
        gst_structure_free(s);
    }
    const RtpCounters c = rtpCountersOf(report);
    gst_structure_free(report);
    return c;
}

} // namespace

TEST(PeerStats, ReportsReadIntoCounters)
{
    const auto in = GST_WEBRTC_STATS_INBOUND_RTP;
    const auto rin = GST_WEBRTC_STATS_REMOTE_INBOUND_RTP;
    // rttMs of -1 means no round trip was found.
    struct Case {
        const char *name;
        RtpCounters got;
        qint64 received, lost;
        int streams;
        double rttMs;
    } cases[] = {
        {"audio and video inbound add up",
         countersOf({{in, "packets-received", G_TYPE_UINT64, 500, "packets-lost", G_TYPE_UINT64, 5},
                     {in, "packets-received", G_TYPE_UINT64, 1500, "packets-lost", G_TYPE_UINT64, 15}}),
         2000, 20, 2, -1},
        {"loss as a signed count; duplicates (negative loss) are no loss",
         countersOf({{in, "packets-received", G_TYPE_UINT64, 100, "packets-lost", G_TYPE_INT, -3},
                     {in, "packets-received", G_TYPE_UINT, 100, "packets-lost", G_TYPE_INT64, 7}}),
         200, 7, 2, -1},
        {"a sender: round trip from the receiver's reports, the largest",
         countersOf({{rin, "round-trip-time", G_TYPE_DOUBLE, 0.012}, {rin, "round-trip-time", G_TYPE_DOUBLE, 0.031},
                     {GST_WEBRTC_STATS_OUTBOUND_RTP, "packets-sent", G_TYPE_UINT64, 900}}),
         0, 0, 0, 31},
        {"a candidate pair's current round trip",
         countersOf({{GST_WEBRTC_STATS_CANDIDATE_PAIR, "current-round-trip-time", G_TYPE_DOUBLE, 0.2}}), 0, 0, 0, 200},
        {"an inbound stream without figures yet; a negative round trip ignored",
         countersOf({{in}, {rin, "round-trip-time", G_TYPE_DOUBLE, -1}}), 0, 0, 1, -1},
        {"an empty report", countersOf({}), 0, 0, 0, -1},
    };
    // The cases work out as follows. Case one: 500 + 1500 received and 5 + 15 lost. Case two: -3
    // counts as 0, leaving 7 lost. Case three: the larger of 0.012 s and 0.031 s gives 31 ms, and
    // the outbound object adds no stream. Case four: 0.2 s gives 200 ms. Case five: an inbound
    // object with no fields still counts as a stream, and a negative round trip is dropped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.packetsReceived, c.received);
        EXPECT_EQ(c.got.packetsLost, c.lost);
        EXPECT_EQ(c.got.inboundStreams, c.streams);
        EXPECT_NEAR(c.got.roundTripMs, c.rttMs, 0.001);
    }
    // A null report yields an all-empty result, with no streams.
    EXPECT_EQ(rtpCountersOf(nullptr).inboundStreams, 0);
}

TEST(PeerStats, WindowBetweenTwoReports)
{
    auto counters = [](qint64 received, qint64 lost, int streams, double rtt = -1) {
        RtpCounters c;
        c.packetsReceived = received;
        c.packetsLost = lost;
        c.inboundStreams = streams;
        c.roundTripMs = rtt;
        return c;
    };
    // The expected rtt is an int: 12.4 rounds to 12 and 80.6 to 81.
    struct Case {
        const char *name;
        RtpCounters before, now;
        double loss;
        int rtt;
        bool receiving;
    } cases[] = {
        {"the first window starts at zero", {}, counters(300, 0, 1, 12.4), 0.0, 12, true},
        {"loss over the window, not since the start", counters(1000, 100, 1), counters(1090, 110, 1), 0.1, -1, true},
        {"nothing arrived", counters(1000, 0, 2), counters(1000, 0, 2), 0.0, -1, false},
        {"everything lost", counters(1000, 0, 1), counters(1000, 50, 1), 1.0, -1, false},
        {"totals restarted: read from zero", counters(5000, 40, 1), counters(40, 10, 1), 0.2, 30, true},
        {"nothing received at all is a sender or data link", counters(0, 0, 0), counters(0, 0, 0, 80.6), 0.0, 81, true},
    };
    // The restart case needs a round trip its counters() call does not pass, so it is set here
    // before the loop.
    cases[4].now.roundTripMs = 30;
    // The cases work out as follows. Loss is lost over received plus lost in the window: 10 / (90
    // + 10) = 0.1. When totals go down, the window starts from zero: 10 / (40 + 10) = 0.2. Inbound
    // streams with no new packets mean not receiving. A link with no inbound streams counts as
    // receiving.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TransportStats s = transportStatsBetween(c.before, c.now);
        EXPECT_NEAR(s.lossFraction, c.loss, 1e-9);
        EXPECT_EQ(s.roundTripMs, c.rtt);
        EXPECT_EQ(s.receiving, c.receiving);
    }
}
