#pragma once
// Where synthesised speech goes: the system's audio output through Qt
// Multimedia, or, on a machine without one, a null output that consumes the
// samples at the pace a device would. Either way the engine learns how much
// of the stream has been heard, and raises its word events from that.
//
// Streams are mono 16-bit at the synthesiser's rate; positions count those
// samples.

#include <QAudioFormat>
#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;

namespace quorvel::espeak {

class PcmOutput {
public:
    virtual ~PcmOutput() = default;
    // Starts a new stream; whatever the last one held is dropped.
    virtual void begin() = 0;
    // Offers samples; answers how many were taken (the rest is offered
    // again). `final`: nothing follows these.
    virtual qsizetype feed(const int16_t *samples, qsizetype count, bool final) = 0;
    // Samples of this stream heard so far.
    virtual qint64 heard() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Silences at once and drops what was queued.
    virtual void end() = 0;
    // The device failed; the stream cannot go on.
    virtual bool failed() const { return false; }
};

// Takes everything at once and plays it against the monotonic clock: the
// heard position runs at real time while there is something to play and
// stalls when the stream runs dry, as a device would.
class NullOutput final : public PcmOutput {
public:
    explicit NullOutput(int sampleRate) : m_rate(sampleRate) {}
    void begin() override;
    qsizetype feed(const int16_t *samples, qsizetype count, bool final) override;
    qint64 heard() override;
    void suspend() override;
    void resume() override;
    void end() override;

private:
    void advance();
    int m_rate;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_playedNs = 0;  // heard time, kept in nanoseconds to lose nothing to rounding
    qint64 m_taken = 0;
    bool m_running = false;
};

// Linear resampling of mono 16-bit samples into a device format (any rate,
// channel count and sample type). Keeps its place between calls.
class PcmConverter {
public:
    PcmConverter(int sourceRate, const QAudioFormat &target);
    void reset();
    // Converts as many source samples as fit in `maxFrames` device frames and
    // are available (one sample of look-ahead is kept back for the
    // interpolation unless `final`). Answers the source samples consumed.
    qsizetype convert(const int16_t *src, qsizetype count, qsizetype maxFrames, bool final, QByteArray &out);
    int bytesPerFrame() const { return m_target.bytesPerFrame(); }

private:
    void putFrame(float value, QByteArray &out) const;
    int m_sourceRate;
    QAudioFormat m_target;
    double m_step;        // source samples per device frame
    double m_pos = 0.0;   // read position relative to the next unconsumed source sample
};

// The system's default audio output. Samples are written as the device frees
// room; the heard position is what was written less what the device still
// holds.
class QtAudioOutput final : public PcmOutput {
public:
    explicit QtAudioOutput(int sampleRate);
    ~QtAudioOutput() override;
    // Whether the system has an audio output at all.
    static bool available();

    void begin() override;
    qsizetype feed(const int16_t *samples, qsizetype count, bool final) override;
    qint64 heard() override;
    void suspend() override;
    void resume() override;
    void end() override;
    bool failed() const override { return m_failed; }

private:
    int m_rate;
    QAudioFormat m_format;
    std::unique_ptr<PcmConverter> m_converter;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    qint64 m_sourceTaken = 0;   // source samples handed to the device
    qint64 m_framesWritten = 0; // device frames written
    bool m_failed = false;
};

} // namespace quorvel::espeak
