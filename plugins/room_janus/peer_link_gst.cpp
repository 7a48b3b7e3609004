/*
 * Runs one peer-to-peer media link on a GStreamer webrtcbin pipeline for an owner that works on a
 * single Qt thread. The owner builds the link, offers or answers, feeds remote candidates and
 * toggles sending, and it gets every event back as a callback on its own thread. GStreamer's
 * signal handlers, promise replies and bus messages run on GStreamer's threads and reach the link
 * only through a shared Gate. The Gate queues closures on a QObject living on the owner's thread,
 * and the destructor cuts it (context, webrtc and impl cleared) before the pipeline stops.
 * Outgoing microphone, camera or screen sources are encoded to Opus or VP8 and fed to webrtcbin
 * sink pads. Arriving streams are decoded in onPadAdded: audio is measured by level elements and
 * video is handed out as RGBx QImages, while a timer polls statistics every two seconds while
 * connected.
 */
#include "peer_link_backend.h"

#include "peer_stats.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace quorvel::room {

struct PeerLinkImpl;
// Declared ahead so the helpers below can list the absent elements in their error texts.
QString gstMissingElements();

namespace {

// GStreamer is loaded and initialised only when the first link is made, so
// the program's start does not pay for it.
void ensureGstreamer()
{
    static std::once_flag once;
    // call_once makes concurrent first links initialise only once; the gst_is_initialized check
    // leaves alone a process that already set GStreamer up itself.
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
    });
}

// A link's state as GStreamer's threads see it. They never touch the link
// itself: they post work to the owner's thread through `context`, which is
// cleared (under the lock) when the link is released, so nothing posted
// afterwards is delivered. Every handler and promise holds a reference, so
// the gate outlives whichever of them finishes last.
struct Gate {
    // Guards context, webrtc, channel and latestFrames, which streaming threads and the owner's
    // thread both reach.
    std::mutex lock;
    QObject *context = nullptr;               // on the owner's thread; null once released
    GstElement *webrtc = nullptr;             // not owned; null once released
    GstWebRTCDataChannel *channel = nullptr;  // a reference
    // Holds at most one undelivered frame per mid; a newer frame overwrites the pending one
    // instead of queueing behind it.
    QHash<QString, QImage> latestFrames;      // per mid, not yet handed over
    // Set before the pipeline runs, then only read.
    bool muteRemoteAudio = false;
    // True when nothing is configured to send; onNewTransceiver reads it on a GStreamer thread.
    bool receiveOnly = false;
    // Owner's thread only: the link, null once released.
    PeerLinkImpl *impl = nullptr;

    // Runs when the last GateRef goes, whether that is the link's or one held by a signal closure
    // or promise, and drops the reference adoptChannel took.
    ~Gate()
    {
        if (channel)
            g_object_unref(channel);
    }
};
using GateRef = std::shared_ptr<Gate>;

// Each GLib user-data pointer is a heap-allocated shared_ptr copy, so a handler keeps the gate
// alive until GLib frees it; deleteRef fits GDestroyNotify and deleteRefClosure fits
// GClosureNotify, and gateOf only borrows.
gpointer newRef(const GateRef &g) { return new GateRef(g); }
void deleteRef(gpointer p) { delete static_cast<GateRef *>(p); }
void deleteRefClosure(gpointer p, GClosure *) { delete static_cast<GateRef *>(p); }
const GateRef &gateOf(gpointer p) { return *static_cast<GateRef *>(p); }

// webrtcbin, referenced, while the link is alive; null after release.
GstElement *webrtcOf(Gate &g)
{
    // The reference is taken under the lock, so the element stays valid for the caller even if the
    // link is released right after; the caller must unref it.
    std::lock_guard<std::mutex> l(g.lock);
    return g.webrtc ? GST_ELEMENT(gst_object_ref(g.webrtc)) : nullptr;
}

// Key under which a stream's mid is stored on a level element, so its bus messages can be traced
// back to that stream.
const char *const kMidKey = "quorvel-mid";

QString midOf(gpointer object)
{
    const auto *mid = static_cast<const char *>(g_object_get_data(G_OBJECT(object), kMidKey));
    return mid ? QString::fromUtf8(mid) : QString();
}

void tagMid(gpointer object, const QString &mid)
{
    // Stores a copy of the text that GLib frees with g_free when the key is replaced or the object
    // dies.
    g_object_set_data_full(G_OBJECT(object), kMidKey, g_strdup(mid.toUtf8().constData()), g_free);
}

QString stateWord(GstWebRTCPeerConnectionState pc, GstWebRTCICEConnectionState ice)
{
    // Worse states win: failed before closed before disconnected, with either the peer connection
    // or ICE able to trigger them. For example, pc CONNECTED with ice DISCONNECTED gives
    // "disconnected".
    if (pc == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED || ice == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        return QStringLiteral("failed");
    if (pc == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED || ice == GST_WEBRTC_ICE_CONNECTION_STATE_CLOSED)
        return QStringLiteral("closed");
    if (pc == GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED || ice == GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED)
        return QStringLiteral("disconnected");
    if (pc == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        return QStringLiteral("connected");
    // New, connecting and checking give an empty word, which callers skip.
    return {};
}

// The level element's report: the loudest channel's RMS as a fraction of full scale.
double levelOf(const GstStructure *s)
{
    const GValue *rms = gst_structure_get_value(s, "rms");
    // Starts at minus infinity so that a report with no double channels, or pure silence reported
    // as -inf dB, ends up non-finite and returns 0.
    double loudest = -HUGE_VAL;
    // The level element reports a GValueArray (its type macro is deprecated).
    static const GType valueArray = g_type_from_name("GValueArray");
    if (rms && valueArray && G_VALUE_HOLDS(rms, valueArray)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        auto *values = static_cast<GValueArray *>(g_value_get_boxed(rms));
        for (guint i = 0; values && i < values->n_values; ++i)
            if (G_VALUE_HOLDS_DOUBLE(&values->values[i]))
                loudest = std::max(loudest, g_value_get_double(&values->values[i]));
        G_GNUC_END_IGNORE_DEPRECATIONS
    } else if (rms && GST_VALUE_HOLDS_ARRAY(rms)) {
        for (guint i = 0; i < gst_value_array_get_size(rms); ++i) {
            const GValue *v = gst_value_array_get_value(rms, i);
            if (G_VALUE_HOLDS_DOUBLE(v))
                loudest = std::max(loudest, g_value_get_double(v));
        }
    }
    if (!std::isfinite(loudest))
        return 0;
    // rms is in dB, converted to amplitude by 10^(dB/20): -20 dB gives 0.1, -6 dB about 0.5, 0 dB
    // gives 1; the clamp keeps the result within 0..1.
    return std::clamp(std::pow(10.0, loudest / 20.0), 0.0, 1.0);
}

GstElement *make(const char *factory)
{
    return gst_element_factory_make(factory, nullptr);
}

// A queue that keeps the newest couple of frames and drops older ones.
GstElement *shortQueue()
{
    GstElement *queue = make("queue");
    if (queue) {
        // Zero bytes and zero time mean no limit on those, so only the two-buffer count bounds the
        // queue.
        g_object_set(queue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time", guint64(0), nullptr);
        // Leaky downstream throws away the oldest queued buffers when full, so the newest frames
        // get through.
        gst_util_set_object_arg(G_OBJECT(queue), "leaky", "downstream");
    }
    return queue;
}

// The elements of a chain, added to `bin` and linked in order; null when
// one is missing (the missing ones are then not added).
bool addChain(GstBin *bin, std::initializer_list<GstElement *> chain, QString *missing)
{
    for (GstElement *e : chain) {
        if (!e) {
            // On any null, the present elements are sunk and unreffed so their floating references
            // are freed; none of them is added to the bin.
            for (GstElement *other : chain)
                if (other)
                    gst_object_unref(gst_object_ref_sink(other));
            *missing = QStringLiteral("a GStreamer element is missing (%1)").arg(gstMissingElements());
            return false;
        }
    }
    GstElement *prev = nullptr;
    for (GstElement *e : chain) {
        // Each element enters the bin and is linked to the one before it; the first pair that will
        // not link is named in the error.
        gst_bin_add(bin, e);
        if (prev && !gst_element_link(prev, e)) {
            *missing = QStringLiteral("cannot link %1 to %2")
                           .arg(QString::fromUtf8(GST_ELEMENT_NAME(prev)), QString::fromUtf8(GST_ELEMENT_NAME(e)));
            return false;
        }
        prev = e;
    }
    return true;
}

// The default audio output; where there is none (no sound server, no
// device) the audio is still decoded and measured, just not played, rather
// than failing the whole link.
GstElement *audioOutput(bool muted)
{
    if (!muted) {
        if (GstElement *out = make("autoaudiosink")) {
            // Going to READY makes the sink open its device, which shows whether audio can be
            // played at all.
            if (gst_element_set_state(out, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
                // Returned in NULL so the pipeline brings it up together with the rest of the
                // chain.
                gst_element_set_state(out, GST_STATE_NULL);
                return out;
            }
            gst_element_set_state(out, GST_STATE_NULL);
            gst_object_unref(gst_object_ref_sink(out));
        }
    }
    GstElement *out = make("fakesink");
    if (out)
        g_object_set(out, "sync", FALSE, nullptr);
    return out;
}

bool hasDataSection(const GstSDPMessage *message)
{
    // Looks for an m=application section; setRemoteDescription makes the answer's data channel
    // only when the offer has one.
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i)
        if (g_strcmp0(gst_sdp_media_get_media(gst_sdp_message_get_media(message, i)), "application") == 0)
            return true;
    return false;
}

GstCaps *rtpCaps(SendSource source, int payload, const QString &mid)
{
    const bool audio = source == SendSource::Microphone;
    // Used both for the outgoing capsfilter and for the transceiver's codec preferences so they
    // agree. For example, index 1 as camera gives VP8 at 90000 Hz, payload 97, a-mid "1"; the
    // microphone is Opus at 48000 Hz.
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, audio ? "audio" : "video",
                               "encoding-name", G_TYPE_STRING, audio ? "OPUS" : "VP8", "clock-rate", G_TYPE_INT,
                               audio ? 48000 : 90000, "payload", G_TYPE_INT, payload, "a-mid", G_TYPE_STRING,
                               mid.toUtf8().constData(), nullptr);
}

} // namespace

struct PeerLinkImpl {
    PeerLinkConfig config;
    PeerLinkCallbacks cb;
    // Made with the link and shared with every handler and promise; it can outlive the link.
    GateRef gate = std::make_shared<Gate>();
    // A plain QObject on the owner's thread that posted closures and the stats timer run on; it is
    // the timer's parent.
    QObject *context = nullptr;
    GstElement *pipeline = nullptr;
    // Owned by the pipeline once added; the link holds no reference of its own.
    GstElement *webrtc = nullptr;
    // Its mute flag is what setSending toggles for the microphone.
    GstElement *micVolume = nullptr;
    QHash<int, GstElement *> valves;  // by SendSource, video sources only
    QList<GstPad *> sendPads;         // webrtcbin's sink pads (it owns them)
    QTimer *statsTimer = nullptr;
    // Counters from the previous poll; stats are the difference to the next reply.
    RtpCounters lastCounters;
    // The last word given to connectionState, so repeats are not reported twice.
    QString reportedState;
    bool broken = false;  // unusable: no more calls into GStreamer
    // Ensures the failed callback is given at most once, however many failures follow.
    bool failReported = false;
    bool dataOpenReported = false;
    // Limits the answering side to one data channel for the link's whole life, even if offers are
    // renegotiated.
    bool answerChannelMade = false;
    // Counts posted closures running right now, so the destructor knows whether it is called from
    // inside one of them.
    int dispatching = 0;

    PeerLinkImpl(PeerLinkConfig c, PeerLinkCallbacks callbacks) : config(std::move(c)), cb(std::move(callbacks)) {}

    // Runs `fn` on the owner's thread, unless the link is released by then.
    static void post(const GateRef &g, std::function<void(PeerLinkImpl &)> fn)
    {
        // The lock is held while queuing, so once the destructor has cleared context under the
        // same lock, no later post can be queued.
        std::lock_guard<std::mutex> l(g->lock);
        if (!g->context)
            return;
        QMetaObject::invokeMethod(
            g->context,
            [g, fn = std::move(fn)] {
                // impl is read on the owner's thread, where the destructor clears it; a closure
                // that was queued before release then does nothing.
                PeerLinkImpl *impl = g->impl;
                if (!impl)
                    return;
                // The closure captures the GateRef, so the gate stays valid here even if the
                // callback destroys the link.
                ++impl->dispatching;
                fn(*impl);
                // The callback may have released the link.
                if (g->impl)
                    --impl->dispatching;
            },
            Qt::QueuedConnection);
    }

    void fail(const QString &why)
    {
        // Set on every call so any later GStreamer use stops, even when the failure was already
        // reported.
        broken = true;
        if (failReported)
            return;
        failReported = true;
        // Stopped at once so no stats arrive after the failure report.
        if (statsTimer)
            statsTimer->stop();
        if (cb.failed)
            cb.failed(why);
    }

    // A failure found inside one of the owner's calls: the link stops at
    // once, the owner learns of it on the next turn like of any other.
    void failLater(const QString &why)
    {
        // Marks the link broken immediately, so the rest of the owner's current call and later
        // calls do nothing, while the failed callback arrives on a later turn and never inside the
        // owner's own call.
        broken = true;
        post(gate, [why](PeerLinkImpl &l) { l.fail(why); });
    }

    void reportState(const QString &word)
    {
        // Empty words mean no reportable state, and repeats are dropped.
        if (word.isEmpty() || word == reportedState)
            return;
        reportedState = word;
        // Connected starts the two-second stats polling with zeroed counters, so the first report
        // counts from the start; any other word stops it. Reconnecting after "disconnected" resets
        // the counters again.
        if (word == u"connected") {
            lastCounters = {};
            statsTimer->start();
        } else {
            statsTimer->stop();
        }
        if (cb.connectionState)
            cb.connectionState(word);
    }

    bool build(QString *error);
    bool addSendSource(int index, SendSource source, QString *error);
    void requestStats();
    void offerWhenReady(int triesLeft);

    // --- GStreamer's threads --------------------------------------------

    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
    {
        // Copied here because the candidate string belongs to the signal emission and is gone once
        // this handler returns.
        const QString text = QString::fromUtf8(candidate);
        post(gateOf(data), [mline, text](PeerLinkImpl &l) {
            if (l.cb.iceCandidate)
                l.cb.iceCandidate(int(mline), text);
        });
    }

    static void onGatheringState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        GstWebRTCICEGatheringState state;
        g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
        if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
            return;
        post(gateOf(data), [](PeerLinkImpl &l) {
            if (l.cb.iceCandidate)
                l.cb.iceCandidate(0, QString());
        });
    }

    static void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data)
    {
        GstWebRTCPeerConnectionState pc;
        GstWebRTCICEConnectionState ice;
        // Both properties are read whichever one changed, since stateWord needs the pair;
        // unchanged results are filtered out later by reportState.
        g_object_get(webrtc, "connection-state", &pc, "ice-connection-state", &ice, nullptr);
        const QString word = stateWord(pc, ice);
        if (word.isEmpty())
            return;
        post(gateOf(data), [word](PeerLinkImpl &l) { l.reportState(word); });
    }

    static void onNewTransceiver(GstElement *, GstWebRTCRTPTransceiver *trans, gpointer data)
    {
        // Nothing to send: what the far end offers is only received.
        if (gateOf(data)->receiveOnly)
            g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, nullptr);
    }

    static void failFromThread(const GateRef &g, const QString &why)
    {
        // Delivered through the gate like any other event, so a link released meanwhile gets
        // nothing.
        post(g, [why](PeerLinkImpl &l) { l.fail(why); });
    }

    // The reply to create-offer / create-answer: made our own, then handed out.
    static void handleCreated(GstPromise *promise, const GateRef &g)
    {
        // The reply belongs to the promise, so everything needed is taken out of it before the
        // unref below.
        const GstStructure *reply = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED
                                        ? gst_promise_get_reply(promise)
                                        : nullptr;
        GstWebRTCSessionDescription *desc = nullptr;
        GError *error = nullptr;
        if (reply && gst_structure_has_field(reply, "error"))
            gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        if (reply && !error) {
            // One structure holds either an "offer" or an "answer" field, depending on which was
            // requested, so both are tried.
            if (!gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr))
                gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        }
        gst_promise_unref(promise);
        // No description means no reply, an error reply or neither field; the error text is used
        // when there is one.
        if (!desc) {
            failFromThread(g, QStringLiteral("no session description could be made: %1")
                                  .arg(error ? QString::fromUtf8(error->message) : QStringLiteral("no reply")));
            g_clear_error(&error);
            return;
        }
        // Skipped when the link was released meanwhile; the post below is then dropped too,
        // because context is null.
        if (GstElement *webrtc = webrtcOf(*g)) {
            // Applied without a promise, so a failure here is not reported from this point.
            g_signal_emit_by_name(webrtc, "set-local-description", desc, nullptr);
            gst_object_unref(webrtc);
        }
        const QString type = desc->type == GST_WEBRTC_SDP_TYPE_OFFER ? QStringLiteral("offer") : QStringLiteral("answer");
        gchar *text = gst_sdp_message_as_text(desc->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(desc);
        // Only copied strings cross threads; the description itself is freed before posting.
        post(g, [type, sdp](PeerLinkImpl &l) {
            if (l.cb.localDescription)
                l.cb.localDescription(type, sdp);
        });
    }

    static void onCreated(GstPromise *promise, gpointer data) { handleCreated(promise, gateOf(data)); }

    // The error a promise was answered with (and the promise released); empty when none.
    static QString takeError(GstPromise *promise)
    {
        GError *error = nullptr;
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            const GstStructure *reply = gst_promise_get_reply(promise);
            if (reply && gst_structure_has_field(reply, "error"))
                gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        }
        gst_promise_unref(promise);
        QString text;
        // An error without a message still gives a non-empty text, "refused", so callers can tell
        // that it failed.
        if (error)
            text = QString::fromUtf8(error->message).isEmpty() ? QStringLiteral("refused") : QString::fromUtf8(error->message);
        g_clear_error(&error);
        return text;
    }

    // The far end's offer is set: answer it.
    static void onRemoteOfferSet(GstPromise *promise, gpointer data)
    {
        const GateRef &g = gateOf(data);
        if (const QString error = takeError(promise); !error.isEmpty()) {
            failFromThread(g, QStringLiteral("the offer was refused: %1").arg(error));
            return;
        }
        if (GstElement *webrtc = webrtcOf(*g)) {
            // The answer's promise gets its own GateRef, freed by GLib when the promise goes; its
            // reply is handled by onCreated like an offer.
            GstPromise *answer = gst_promise_new_with_change_func(onCreated, newRef(g), deleteRef);
            g_signal_emit_by_name(webrtc, "create-answer", nullptr, answer);
            gst_object_unref(webrtc);
        }
    }

    static void onRemoteAnswerSet(GstPromise *promise, gpointer data)
    {
        if (const QString error = takeError(promise); !error.isEmpty())
            failFromThread(gateOf(data), QStringLiteral("the answer was refused: %1").arg(error));
    }

    static void onStats(GstPromise *promise, gpointer data)
    {
        const GateRef &g = gateOf(data);
        RtpCounters counters;
        bool ok = false;
        if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
            // The conversion to counters happens here while the reply is still owned by the live
            // promise.
            counters = rtpCountersOf(gst_promise_get_reply(promise));
            ok = true;
        }
        gst_promise_unref(promise);
        if (!ok)
            return;
        post(g, [counters](PeerLinkImpl &l) {
            // A reply that arrives after the link left "connected" is dropped, as the timer was
            // already stopped.
            if (l.reportedState != u"connected")
                return;
            // The statistics are the change from the previous poll's counters to these.
            const TransportStats stats = transportStatsBetween(l.lastCounters, counters);
            l.lastCounters = counters;
            if (l.cb.stats)
                l.cb.stats(stats);
        });
    }

    // --- Data channel ----------------------------------------------------

    // Open is told once, for the channel this side sends on.
    static void onChannelOpen(GstWebRTCDataChannel *channel, gpointer data)
    {
        const GateRef &g = gateOf(data);
        {
            std::lock_guard<std::mutex> l(g->lock);
            // Only the channel this side sends on reports open; others opened by the far end still
            // deliver messages but stay silent here.
            if (g->channel != channel)
                return;
        }
        post(g, [](PeerLinkImpl &l) {
            // Checked on the owner's thread, so dataOpen is called once per link even if the
            // sending channel is swapped later.
            if (l.dataOpenReported)
                return;
            l.dataOpenReported = true;
            if (l.cb.dataOpen)
                l.cb.dataOpen();
        });
    }

    static void onChannelString(GstWebRTCDataChannel *, gchar *text, gpointer data)
    {
        const QString s = QString::fromUtf8(text);
        post(gateOf(data), [s](PeerLinkImpl &l) {
            if (l.cb.dataText)
                l.cb.dataText(s);
        });
    }

    // Binary messages are taken as UTF-8 text too: the room's messages are text.
    static void onChannelData(GstWebRTCDataChannel *, GBytes *bytes, gpointer data)
    {
        gsize size = 0;
        // A null GBytes gives a null pointer and size 0, read as an empty string.
        const auto *raw = static_cast<const char *>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
        const QString s = QString::fromUtf8(raw, qsizetype(size));
        post(gateOf(data), [s](PeerLinkImpl &l) {
            if (l.cb.dataText)
                l.cb.dataText(s);
        });
    }

    static void onChannelError(GstWebRTCDataChannel *, GError *error, gpointer data)
    {
        failFromThread(gateOf(data), QStringLiteral("the data channel broke: %1")
                                         .arg(error ? QString::fromUtf8(error->message) : QString()));
    }

    // Every channel's messages are received; this side sends on the one it
    // opened itself, else on the first the far end opened.
    static void adoptChannel(const GateRef &g, GstWebRTCDataChannel *channel, bool ours)
    {
        {
            std::lock_guard<std::mutex> l(g->lock);
            // Nothing is adopted once the link is released; no handlers are connected then.
            if (!g->context)
                return;
            // A channel this side made always becomes the sending one, replacing any earlier; a
            // far-end channel is taken only if none is set yet.
            if (ours || !g->channel) {
                if (g->channel)
                    g_object_unref(g->channel);
                g->channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel));
            }
        }
        // Handlers go on every adopted channel, each with its own GateRef freed together with the
        // closure.
        g_signal_connect_data(channel, "on-open", G_CALLBACK(onChannelOpen), newRef(g), deleteRefClosure, GConnectFlags(0));
        g_signal_connect_data(channel, "on-message-string", G_CALLBACK(onChannelString), newRef(g), deleteRefClosure,
                              GConnectFlags(0));
        g_signal_connect_data(channel, "on-message-data", G_CALLBACK(onChannelData), newRef(g), deleteRefClosure,
                              GConnectFlags(0));
        g_signal_connect_data(channel, "on-error", G_CALLBACK(onChannelError), newRef(g), deleteRefClosure,
                              GConnectFlags(0));
        // A channel the far end opened is announced already open.
        GstWebRTCDataChannelState state;
        g_object_get(channel, "ready-state", &state, nullptr);
        if (state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
            onChannelOpen(channel, const_cast<GateRef *>(&g));
    }

    static void onDataChannel(GstElement *, GstWebRTCDataChannel *channel, gpointer data)
    {
        adoptChannel(gateOf(data), channel, false);
    }

    // --- Media arriving --------------------------------------------------

    struct SinkTag {
        // Per-appsink user data: the gate to post through and the mid the frames belong to;
        // deleteSinkTag frees it when the sink drops its callbacks.
        GateRef gate;
        QString mid;
    };

    struct MappedFrame {
        // The extra buffer reference and its mapping live as long as the QImage that points into
        // the mapping.
        GstBuffer *buffer;
        GstMapInfo map;
    };

    static void releaseFrame(void *p)
    {
        auto *f = static_cast<MappedFrame *>(p);
        gst_buffer_unmap(f->buffer, &f->map);
        gst_buffer_unref(f->buffer);
        delete f;
    }

    // A decoded frame as a QImage that wraps the pipeline's buffer (no copy);
    // the buffer goes back when the last copy of the image is gone. Only the
    // newest frame per mid waits for the owner's thread: a slow owner skips
    // frames instead of piling them up.
    static GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
    {
        auto *tag = static_cast<SinkTag *>(data);
        GstSample *sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_EOS;
        GstVideoInfo info;
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        if (!buffer || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
            gst_sample_unref(sample);
            return GST_FLOW_OK;
        }
        // Taken from the caps first; a video meta on the buffer overrides them, as the producer
        // may pad rows or move the plane.
        int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        gsize offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
        if (GstVideoMeta *meta = gst_buffer_get_video_meta(buffer)) {
            stride = meta->stride[0];
            offset = meta->offset[0];
        }
        // The buffer is reffed before the sample is released, so it outlives the sample.
        auto *frame = new MappedFrame{gst_buffer_ref(buffer), {}};
        gst_sample_unref(sample);
        if (!gst_buffer_map(frame->buffer, &frame->map, GST_MAP_READ)) {
            gst_buffer_unref(frame->buffer);
            delete frame;
            return GST_FLOW_OK;
        }
        const int w = GST_VIDEO_INFO_WIDTH(&info);
        const int h = GST_VIDEO_INFO_HEIGHT(&info);
        // Rejects frames whose rows are shorter than 4 bytes per RGBx pixel or whose last row
        // would run past the mapping. For example, 640x480 at stride 2560 and offset 0 needs
        // 1,228,800 mapped bytes.
        if (offset + gsize(stride) * gsize(h) > frame->map.size || stride < w * 4) {
            releaseFrame(frame);
            return GST_FLOW_OK;
        }
        // QImage calls releaseFrame when its last copy is destroyed, which unmaps and unrefs the
        // buffer.
        QImage image(frame->map.data + offset, w, h, stride, QImage::Format_RGBX8888, releaseFrame, frame);
        const GateRef &g = tag->gate;
        const QString mid = tag->mid;
        bool notify = false;
        {
            std::lock_guard<std::mutex> l(g->lock);
            if (!g->context)
                return GST_FLOW_OK;  // released: the image (and buffer) go now
            // Only a mid with no pending frame gets a post. For example, three frames arriving
            // before the owner runs give one post, which delivers the third.
            notify = !g->latestFrames.contains(mid);
            g->latestFrames.insert(mid, image);
        }
        if (notify) {
            post(g, [mid](PeerLinkImpl &l) {
                QImage latest;
                {
                    // Taken under the lock because the streaming thread may insert a newer frame
                    // at the same moment.
                    std::lock_guard<std::mutex> lock(l.gate->lock);
                    latest = l.gate->latestFrames.take(mid);
                }
                // A null image means the entry was already taken or cleared at release.
                if (!latest.isNull() && l.cb.videoFrame)
                    l.cb.videoFrame(mid, latest);
            });
        }
        return GST_FLOW_OK;
    }

    static void deleteSinkTag(gpointer p) { delete static_cast<SinkTag *>(p); }

    // An appsink handing out RGBx frames of `mid`.
    static GstElement *frameSink(const GateRef &g, const QString &mid)
    {
        GstElement *sink = make("appsink");
        if (!sink)
            return nullptr;
        // Asking for RGBx makes the upstream videoconvert produce the 4-byte layout onNewSample
        // expects.
        GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBx", nullptr);
        // One buffer and drop mean an owner that lags loses frames instead of stalling the
        // decoder; callbacks are used instead of signals.
        g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "emit-signals", FALSE,
                     nullptr);
        gst_caps_unref(caps);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new SinkTag{g, mid}, deleteSinkTag);
        return sink;
    }

    // A stream of the far end arrived: decode it (audio measured and played,
    // video handed out as frames). Runs on a streaming thread.
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
    {
        const GateRef &g = gateOf(data);
        // webrtcbin also adds sink pads when sources are requested; only source pads carry media
        // from the far end.
        if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
            return;
        // The parent is reffed and unreffed at the end; a webrtcbin without a parent has nowhere
        // to put a decoder.
        GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
        if (!pipeline)
            return;
        QString mid;
        GstWebRTCRTPTransceiver *trans = nullptr;
        // The mid is taken from the pad's transceiver; when there is none it stays empty.
        g_object_get(pad, "transceiver", &trans, nullptr);
        if (trans) {
            gchar *m = nullptr;
            g_object_get(trans, "mid", &m, nullptr);
            mid = QString::fromUtf8(m);
            g_free(m);
            gst_object_unref(trans);
        }
        GstCaps *caps = gst_pad_get_current_caps(pad);
        const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
        // Upper-cased so the comparison does not depend on the case the caps use.
        const QString encoding = QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
        if (caps)
            gst_caps_unref(caps);

        QList<GstElement *> chain;
        if (media == u"audio" && encoding == u"OPUS") {
            GstElement *level = make("level");
            if (level) {
                // Reports every 100 ms as bus messages, which onBusMessage turns into audioLevel
                // callbacks for this mid.
                g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
                tagMid(level, mid);
            }
            GstElement *out = audioOutput(g->muteRemoteAudio);
            chain = {make("queue"), make("rtpopusdepay"), make("opusdec"), make("audioconvert"), level, out};
        } else if (media == u"video" && encoding == u"VP8") {
            // Frames are made even when no videoFrame callback is set; the posted closure checks
            // the callback.
            chain = {make("queue"), make("rtpvp8depay"), make("vp8dec"), make("videoconvert"), frameSink(g, mid)};
        } else {
            // A format we do not decode: taken and dropped, so the rest plays on.
            GstElement *sink = make("fakesink");
            if (sink)
                g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            chain = {sink};
        }
        QString error;
        bool ok = true;
        // The chain is added only when every element exists; otherwise all are discarded and the
        // failure below names the absent ones.
        for (GstElement *e : chain)
            ok = ok && e;
        if (ok) {
            for (GstElement *e : chain)
                gst_bin_add(GST_BIN(pipeline), e);
            for (int i = 0; ok && i + 1 < chain.size(); ++i)
                ok = gst_element_link(chain[i], chain[i + 1]);
            // The pipeline is already playing, so each new element is raised to its state.
            for (GstElement *e : chain)
                gst_element_sync_state_with_parent(e);
            // The new pad feeds the head of the chain.
            GstPad *sinkPad = gst_element_get_static_pad(chain.first(), "sink");
            ok = ok && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK;
            gst_object_unref(sinkPad);
        } else {
            for (GstElement *e : chain)
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
        }
        gst_object_unref(pipeline);
        if (!ok)
            failFromThread(g, QStringLiteral("cannot receive the %1 stream (%2): %3")
                                  .arg(media, encoding, gstMissingElements()));
    }

    // Errors and audio levels, straight from the posting thread.
    static GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data)
    {
        const GateRef &g = gateOf(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                                              error ? QString::fromUtf8(error->message) : QString());
            g_clear_error(&error);
            failFromThread(g, text);
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure *s = gst_message_get_structure(message);
            if (s && gst_structure_has_name(s, "level")) {
                const QString mid = midOf(GST_MESSAGE_SRC(message));
                const double level = levelOf(s);
                post(g, [mid, level](PeerLinkImpl &l) {
                    if (l.cb.audioLevel)
                        l.cb.audioLevel(mid, level);
                });
            }
            break;
        }
        default:
            break;
        }
        // Every message is dropped after handling here on the posting thread, so nothing is left
        // queued on the bus.
        return GST_BUS_DROP;
    }
};

bool PeerLinkImpl::addSendSource(int index, SendSource source, QString *error)
{
    // Mids and payload types follow the position in config.send: index 2 gives mid "2" and payload
    // 98, counting up from 96.
    const QString mid = QString::number(index);
    const int payload = 96 + index;
    GstBin *bin = GST_BIN(pipeline);
    GstElement *payCaps = make("capsfilter");
    if (payCaps) {
        GstCaps *caps = rtpCaps(source, payload, mid);
        g_object_set(payCaps, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    if (source == SendSource::Microphone) {
        // Test sources give a live 440 Hz tone at 0.3 volume; otherwise PulseAudio capture is
        // used.
        GstElement *src = config.testSources ? make("audiotestsrc") : make("pulsesrc");
        if (src && config.testSources)
            g_object_set(src, "is-live", TRUE, "freq", 440.0, "volume", 0.3, nullptr);
        micVolume = make("volume");
        // What is sent, measured after the volume: held back reads as silence.
        GstElement *level = make("level");
        if (level) {
            g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
            tagMid(level, mid);
        }
        GstElement *enc = make("opusenc");
        GstElement *pay = make("rtpopuspay");
        if (pay)
            g_object_set(pay, "pt", guint(payload), nullptr);
        // The capsfilter comes last, so the payloader's output is pinned to the caps the
        // transceiver is told.
        if (!addChain(bin, {src, make("audioconvert"), make("audioresample"), micVolume, level, enc, pay, payCaps},
                      error))
            return false;
    } else {
        GstElement *src = nullptr;
        if (config.testSources) {
            src = make("videotestsrc");
            if (src)
                g_object_set(src, "is-live", TRUE, nullptr);
            // Tells camera and screen apart in tests: bars, moving ball.
            if (src && source == SendSource::Screen)
                gst_util_set_object_arg(G_OBJECT(src), "pattern", "ball");
        } else if (source == SendSource::Camera) {
            src = make("v4l2src");
        } else {
            src = make("ximagesrc");
            if (src)
                g_object_set(src, "use-damage", FALSE, nullptr);
        }
        GstElement *rawCaps = make("capsfilter");
        if (rawCaps) {
            // Fixes size and rate for every video source; frame rates below 1 are raised to 1, and
            // square pixels with bordered scaling keep the picture's proportions.
            GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, config.videoSize.width(), "height",
                                                G_TYPE_INT, config.videoSize.height(), "framerate", GST_TYPE_FRACTION,
                                                std::max(1, config.frameRate), 1, "pixel-aspect-ratio",
                                                GST_TYPE_FRACTION, 1, 1, nullptr);
            g_object_set(rawCaps, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
        GstElement *scale = make("videoscale");
        if (scale)
            g_object_set(scale, "add-borders", TRUE, nullptr);
        GstElement *valve = make("valve");
        GstElement *tee = make("tee");
        // The valve sits before the tee, so closing it stops both the encoder and the local
        // preview.
        if (!addChain(bin, {src, make("videoconvert"), scale, make("videorate"), rawCaps, valve, tee}, error))
            return false;
        valves.insert(int(source), valve);
        // Short queues: a frame that waits behind others is late anyway.
        GstElement *queue = shortQueue();
        GstElement *enc = make("vp8enc");
        if (enc) {
            // Real time: encode each frame within its interval, a key frame
            // every few seconds so a late subscriber starts soon.
            g_object_set(enc, "deadline", gint64(1), "cpu-used", 8, "target-bitrate", 600000, "keyframe-max-dist",
                         std::max(1, config.frameRate) * 3, "threads", 2, nullptr);
            gst_util_set_object_arg(G_OBJECT(enc), "end-usage", "cbr");
            gst_util_set_object_arg(G_OBJECT(enc), "error-resilient", "default");
        }
        GstElement *pay = make("rtpvp8pay");
        if (pay)
            g_object_set(pay, "pt", guint(payload), nullptr);
        // The encoder branch gets its own short queue, off a tee request pad linked by
        // gst_element_link.
        if (!addChain(bin, {queue, enc, pay, payCaps}, error) || !gst_element_link(tee, queue))
            return false;
        if (cb.videoFrame) {
            // The local preview of what is sent.
            GstElement *previewQueue = shortQueue();
            // A second tee branch gives the owner the same frames that are sent, under the same
            // mid.
            if (!addChain(bin, {previewQueue, make("videoconvert"), frameSink(gate, mid)}, error)
                || !gst_element_link(tee, previewQueue))
                return false;
        }
    }
    // Each source gets its own webrtcbin sink pad, and so its own transceiver.
    GstPad *sinkPad = gst_element_request_pad_simple(webrtc, "sink_%u");
    GstPad *srcPad = gst_element_get_static_pad(payCaps, "src");
    const bool linked = sinkPad && gst_pad_link(srcPad, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(srcPad);
    if (sinkPad) {
        // Kept so offerWhenReady can wait until every source has caps on its pad.
        sendPads << sinkPad;
        GstWebRTCRTPTransceiver *trans = nullptr;
        g_object_get(sinkPad, "transceiver", &trans, nullptr);
        if (trans) {
            GstCaps *caps = rtpCaps(source, payload, mid);
            // Sending only, with the same caps as the capsfilter, so the offer describes this
            // stream as it is sent.
            g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", caps,
                         nullptr);
            gst_caps_unref(caps);
            gst_object_unref(trans);
        }
        gst_object_unref(sinkPad);
    }
    if (!linked) {
        *error = QStringLiteral("cannot hand the source to the peer connection");
        return false;
    }
    return true;
}

bool PeerLinkImpl::build(QString *error)
{
    // Both flags are set before any handler can run and only read afterwards.
    gate->receiveOnly = config.send.isEmpty();
    gate->muteRemoteAudio = config.muteRemoteAudio;
    // context and impl are in place before the first signal can fire, so early events are
    // delivered.
    gate->context = context;
    gate->impl = this;
    pipeline = gst_pipeline_new(nullptr);
    webrtc = make("webrtcbin");
    if (!webrtc) {
        *error = QStringLiteral("a GStreamer element is missing (%1)").arg(gstMissingElements());
        return false;
    }
    // Max-bundle puts all media and data on one transport.
    gst_util_set_object_arg(G_OBJECT(webrtc), "bundle-policy", "max-bundle");
    gst_bin_add(GST_BIN(pipeline), webrtc);
    // Host candidates only (the server is reached directly); no UPnP, whose
    // discovery multicasts on the local network, and no TCP candidates.
    GObject *ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // Properties are checked by name first, so an ICE agent without them is left as it is.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            GObject *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        g_object_unref(ice);
    }

    {
        std::lock_guard<std::mutex> l(gate->lock);
        // Written under the lock because webrtcOf reads it from GStreamer's threads.
        gate->webrtc = webrtc;
    }

    // Each handler gets its own GateRef, freed with its closure when webrtcbin goes.
    auto connect = [this](const char *signal, GCallback fn) {
        g_signal_connect_data(webrtc, signal, fn, newRef(gate), deleteRefClosure, GConnectFlags(0));
    };
    connect("on-ice-candidate", G_CALLBACK(onIceCandidate));
    connect("notify::ice-gathering-state", G_CALLBACK(onGatheringState));
    // Both state properties lead to the same handler, which combines them.
    connect("notify::connection-state", G_CALLBACK(onConnectionState));
    connect("notify::ice-connection-state", G_CALLBACK(onConnectionState));
    connect("on-new-transceiver", G_CALLBACK(onNewTransceiver));
    connect("on-data-channel", G_CALLBACK(onDataChannel));
    connect("pad-added", G_CALLBACK(onPadAdded));

    GstBus *bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    // A sync handler: messages are handled on whichever thread posts them, with no main loop
    // needed.
    gst_bus_set_sync_handler(bus, onBusMessage, newRef(gate), deleteRef);
    gst_object_unref(bus);

    // Sources are added in config order, which fixes their mids and payload types.
    for (int i = 0; i < config.send.size(); ++i)
        if (!addSendSource(i, config.send[i], error))
            return false;
    // Going to PLAYING before any offer lets sources start producing buffers, so their caps reach
    // the send pads.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("the media pipeline does not start (is the device available?)");
        return false;
    }
    return true;
}

// The offer names each stream's SSRC, which webrtcbin knows once the stream's
// caps arrived: a live source's first buffer is a few tens of ms away, so the
// offer waits for it (not for ever: a silent device must not stop the call).
void PeerLinkImpl::offerWhenReady(int triesLeft)
{
    // Also stops pending retries once the link has failed.
    if (broken)
        return;
    // With no send pads all_of is true, so a receive-only link offers at once.
    const bool ready = std::all_of(sendPads.cbegin(), sendPads.cend(), [](GstPad *p) { return gst_pad_has_current_caps(p); });
    // Retries every 20 ms; createOffer starts at 100 tries, about two seconds, after which the
    // offer is made anyway.
    if (!ready && triesLeft > 0) {
        // Through the gate: a link released meanwhile is not touched.
        QTimer::singleShot(20, context, [g = gate, triesLeft] {
            if (g->impl)
                g->impl->offerWhenReady(triesLeft - 1);
        });
        return;
    }
    // The reply goes to onCreated, which sets the local description and hands the SDP to the
    // owner.
    GstPromise *promise = gst_promise_new_with_change_func(onCreated, newRef(gate), deleteRef);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
}

void PeerLinkImpl::requestStats()
{
    if (broken)
        return;
    // A null pad in get-stats asks for statistics of the whole connection.
    GstPromise *promise = gst_promise_new_with_change_func(onStats, newRef(gate), deleteRef);
    g_signal_emit_by_name(webrtc, "get-stats", nullptr, promise);
}

// -------------------------------------------------------------------------

class GstPeerLink final : public PeerLinkBackend {
public:
    GstPeerLink(PeerLinkConfig config, PeerLinkCallbacks callbacks);
    ~GstPeerLink() override;
    void createOffer() override;
    void setRemoteDescription(const QString &type, const QString &sdp) override;
    void addRemoteCandidate(int mlineIndex, const QString &candidate) override;
    void setSending(SendSource source, bool on) override;
    bool sendText(const QString &text) override;

private:
    // Heap-held so the address stored in the gate as impl stays fixed.
    std::unique_ptr<PeerLinkImpl> d;
};

GstPeerLink::GstPeerLink(PeerLinkConfig config, PeerLinkCallbacks callbacks)
    : d(std::make_unique<PeerLinkImpl>(std::move(config), std::move(callbacks)))
{
    // GStreamer must be initialised before build creates any element.
    ensureGstreamer();
    // Created on the constructing thread, which becomes the owner's thread for every callback.
    d->context = new QObject;
    d->statsTimer = new QTimer(d->context);
    d->statsTimer->setInterval(2000);
    // The timeout goes through the gate rather than capturing this, and does nothing once impl is
    // cleared.
    QObject::connect(d->statsTimer, &QTimer::timeout, d->context, [g = d->gate] {
        if (g->impl)
            g->impl->requestStats();
    });
    QString error;
    if (!d->build(&error)) {
        // Unusable: nothing of it is touched again. Reported on the next
        // turn, as every other callback.
        d->micVolume = nullptr;
        // With these cleared, setSending finds nothing to change on a link that did not build.
        d->valves.clear();
        d->failLater(error);
    }
}

GstPeerLink::~GstPeerLink()
{
    {
        // Cut first and under the lock: from here on no GStreamer thread can post or leave a frame
        // waiting.
        std::lock_guard<std::mutex> l(d->gate->lock);
        d->gate->context = nullptr;
        d->gate->webrtc = nullptr;
        d->gate->latestFrames.clear();
    }
    // Queued closures and timers that were posted earlier find no link and do nothing.
    d->gate->impl = nullptr;
    d->statsTimer->stop();
    if (d->pipeline) {
        // NULL stops the streaming threads before the pipeline and its elements are released.
        gst_element_set_state(d->pipeline, GST_STATE_NULL);
        gst_object_unref(d->pipeline);
    }
    // Released from one of its own callbacks: the context is still delivering.
    if (d->dispatching > 0)
        d->context->deleteLater();
    else
        delete d->context;
}

void GstPeerLink::createOffer()
{
    // webrtc is null when build found no webrtcbin.
    if (d->broken || !d->webrtc)
        return;
    if (d->config.offerDataChannel) {
        GstWebRTCDataChannel *channel = nullptr;
        // Made before the offer so the offer carries a data section; the link sends on it as its
        // own channel.
        g_signal_emit_by_name(d->webrtc, "create-data-channel", "quorvel", nullptr, &channel);
        if (!channel) {
            d->failLater(QStringLiteral("the data channel cannot be made"));
            return;
        }
        PeerLinkImpl::adoptChannel(d->gate, channel, true);
        // adoptChannel took its own reference, so the one returned by the signal is dropped.
        g_object_unref(channel);
    }
    // The offer waits until each send pad has caps, for at most 100 tries.
    d->offerWhenReady(100);
}

void GstPeerLink::setRemoteDescription(const QString &type, const QString &sdp)
{
    if (d->broken || !d->webrtc)
        return;
    const bool offer = type == u"offer";
    // Only "offer" and "answer" are accepted; any other type breaks the link.
    if (!offer && type != u"answer") {
        d->failLater(QStringLiteral("unknown description type \"%1\"").arg(type));
        return;
    }
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray text = sdp.toUtf8();
    // A text that does not parse, or one with no media section at all, is refused.
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(text.constData()), guint(text.size()), message)
            != GST_SDP_OK
        || gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        d->failLater(QStringLiteral("the far end's session description cannot be read"));
        return;
    }
    // The answering side makes at most one channel, and only when a label is set and the offer has
    // a data section.
    if (offer && !d->config.answerDataChannel.isEmpty() && !d->answerChannelMade && hasDataSection(message)) {
        // Made before the offer is taken, so the answer's data section is ours to open.
        GstWebRTCDataChannel *channel = nullptr;
        g_signal_emit_by_name(d->webrtc, "create-data-channel", d->config.answerDataChannel.toUtf8().constData(),
                              nullptr, &channel);
        if (!channel) {
            gst_sdp_message_free(message);
            d->failLater(QStringLiteral("the data channel cannot be made"));
            return;
        }
        d->answerChannelMade = true;
        PeerLinkImpl::adoptChannel(d->gate, channel, true);
        g_object_unref(channel);
    }
    // The description takes the parsed message, so freeing the description also frees the message.
    GstWebRTCSessionDescription *desc =
        gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // An offer continues with onRemoteOfferSet, which creates the answer; an answer only has its
    // errors checked.
    GstPromise *promise = gst_promise_new_with_change_func(
        offer ? PeerLinkImpl::onRemoteOfferSet : PeerLinkImpl::onRemoteAnswerSet, newRef(d->gate), deleteRef);
    g_signal_emit_by_name(d->webrtc, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
}

void GstPeerLink::addRemoteCandidate(int mlineIndex, const QString &candidate)
{
    // An empty candidate only says the far end has no more.
    if (d->broken || !d->webrtc || candidate.trimmed().isEmpty() || mlineIndex < 0)
        return;
    g_signal_emit_by_name(d->webrtc, "add-ice-candidate", guint(mlineIndex), candidate.toUtf8().constData());
}

void GstPeerLink::setSending(SendSource source, bool on)
{
    // The microphone is muted rather than stopped, so silence keeps flowing and its level reads as
    // silence.
    if (source == SendSource::Microphone) {
        if (d->micVolume)
            g_object_set(d->micVolume, "mute", !on, nullptr);
    } else if (GstElement *valve = d->valves.value(int(source))) {
        g_object_set(valve, "drop", !on, nullptr);
    }
}

bool GstPeerLink::sendText(const QString &text)
{
    GstWebRTCDataChannel *channel = nullptr;
    {
        // Reffed under the lock, so a channel swap in adoptChannel cannot free it while it is in
        // use here.
        std::lock_guard<std::mutex> l(d->gate->lock);
        if (d->gate->channel)
            channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(d->gate->channel));
    }
    if (!channel)
        return false;
    GstWebRTCDataChannelState state;
    g_object_get(channel, "ready-state", &state, nullptr);
    const bool open = state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
    if (open)
        g_signal_emit_by_name(channel, "send-string", text.toUtf8().constData());
    g_object_unref(channel);
    // True only when the text was handed to an open channel; false when there is no channel or it
    // is not open.
    return open;
}

QString gstMissingElements()
{
    // Needs the registry, so it may be the first call that initialises GStreamer.
    ensureGstreamer();
    static const char *const needed[] = {
        "webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "dtlssrtpdec", "srtpenc", "srtpdec", "sctpenc", "sctpdec",
        "rtpbin", "rtpopuspay", "rtpopusdepay", "opusenc", "opusdec", "rtpvp8pay", "rtpvp8depay", "vp8enc", "vp8dec",
        "audioconvert", "audioresample", "volume", "level", "videoconvert", "videoscale", "videorate", "valve", "tee",
        "queue", "capsfilter", "appsink", "fakesink", "autoaudiosink", "audiotestsrc", "videotestsrc", "pulsesrc",
        "v4l2src", "ximagesrc"};
    QStringList missing;
    for (const char *name : needed) {
        GstElementFactory *f = gst_element_factory_find(name);
        if (!f)
            missing << QString::fromLatin1(name);
        else
            gst_object_unref(f);
    }
    // Names of the factories not found, comma-separated; empty when all are present.
    return missing.join(QStringLiteral(", "));
}

namespace {

PeerLinkBackend *createGstLink(PeerLinkConfig config, PeerLinkCallbacks callbacks)
{
    // The caller owns the returned link.
    return new GstPeerLink(std::move(config), std::move(callbacks));
}

} // namespace

} // namespace quorvel::room

// C linkage keeps the symbol's name unmangled, so it can be looked up by that name; the static
// module struct pairs kPeerLinkModuleVersion with the factory and the missing-elements probe.
extern "C" Q_DECL_EXPORT const quorvel::room::PeerLinkModule *quorvel_room_gst_module()
{
    static const quorvel::room::PeerLinkModule module{quorvel::room::kPeerLinkModuleVersion,
                                                      &quorvel::room::createGstLink,
                                                      &quorvel::room::gstMissingElements};
    return &module;
}
