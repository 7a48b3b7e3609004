#pragma once
// One WebRTC peer connection on GStreamer's webrtcbin, as the room client
// needs it against the media server: a publisher that offers the local
// microphone, camera and screen; a subscriber that answers the server's offer
// and hands out the remote audio's level and video frames; a data link that
// answers an offer carrying a data channel. Signalling is not its business:
// descriptions and candidates go out and come in through plain calls and
// callbacks, so the signalling layer can be tested without media and this
// without a server.
//
// Every callback is invoked on the thread that made the link (it must run a
// Qt event loop); GStreamer's own threads never reach the caller. Releasing
// the link stops its pipeline and calls nothing more.

#include "platform/room_client.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace quorvel::room {

enum class SendSource { Microphone, Camera, Screen };

struct PeerLinkConfig {
    // Local media to send, one m-line each in this order: the first is mid
    // "0" (the server's moderation names the microphone by that mid).
    QList<SendSource> send;
    // Test sources (audiotestsrc, videotestsrc) instead of the devices
    // (PulseAudio/PipeWire, V4L2, the X screen).
    bool testSources = false;
    QSize videoSize{640, 360};
    int frameRate = 15;
    // Remote audio is played on the default output unless this is set
    // (tests, benchmarks: decoded and measured, not played).
    bool muteRemoteAudio = false;
    // createOffer also offers a data channel (the side that opens the data
    // link; against the server it answers and this stays off).
    bool offerDataChannel = false;
    // Not empty: when answering an offer with a data section, this side
    // opens a data channel under this label (the server's text room waits
    // for the client to open one, and answers on the channel of its own
    // label, "JanusDataChannel").
    QString answerDataChannel;
};

struct PeerLinkCallbacks {
    // Our offer or answer, to send to the server. `type` is "offer" or "answer".
    std::function<void(const QString &type, const QString &sdp)> localDescription;
    // A local ICE candidate; an empty candidate when gathering is complete.
    std::function<void(int mlineIndex, const QString &candidate)> iceCandidate;
    // The transport is up ("connected") or gone ("failed", "disconnected", "closed").
    std::function<void(const QString &state)> connectionState;
    // A video frame of the m-line `mid`: decoded remote video, or for a
    // publisher the local preview of what it sends. The image may share the
    // pipeline's buffer: it stays valid for as long as it is held.
    std::function<void(const QString &mid, const QImage &frame)> videoFrame;
    // The level of the audio of `mid` over the last ~100 ms, 0 (silence) .. 1
    // (full scale): remote audio, or for a publisher the microphone it sends.
    std::function<void(const QString &mid, double level)> audioLevel;
    // The data channel is open / a text message arrived on it.
    std::function<void()> dataOpen;
    std::function<void(const QString &text)> dataText;
    // The transport's figures, every ~2 s while connected.
    std::function<void(const TransportStats &stats)> stats;
    // Something broke (a missing element, a refused description); the link is unusable.
    std::function<void(const QString &error)> failed;
};

class PeerLink {
public:
    PeerLink(PeerLinkConfig config, PeerLinkCallbacks callbacks);
    ~PeerLink();
    PeerLink(const PeerLink &) = delete;
    PeerLink &operator=(const PeerLink &) = delete;

    // Publisher: makes the offer for the configured sources (localDescription follows).
    void createOffer();
    // The server's answer to our offer, or its offer, which is answered
    // (localDescription follows with the answer).
    void setRemoteDescription(const QString &type, const QString &sdp);
    void addRemoteCandidate(int mlineIndex, const QString &candidate);
    // Holds a configured source back (silence / no frames) or lets it through
    // again, without renegotiating.
    void setSending(SendSource source, bool on);
    // Sends text on the data channel; false while it is not open.
    bool sendText(const QString &text);

    // Empty when every GStreamer element a link needs is installed; else what is missing.
    static QString missingElements();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace quorvel::room
