/*
 * Implements the two PcmOutput sinks and the resampler that sits between synthesiser samples and a
 * real device. NullOutput adds elapsed monotonic-clock time to a played duration while it runs,
 * and caps that duration at the length of the samples taken, so heard() stalls when feeding stops.
 * QtAudioOutput sends mono 16-bit source through a PcmConverter into whatever format the default
 * device accepts. It writes only as many frames as the sink has free, and takes the heard position
 * from frames written minus frames still buffered, scaled back to the source rate. A stream runs
 * from begin(), which resets counters and converter position, to end(), which stops the sink and
 * zeroes the counters.
 */
#include "pcm_output.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::espeak {

// ---- NullOutput ------------------------------------------------------------

void NullOutput::begin()
{
    // The clock is started once and kept running across streams; each begin only notes where this
    // stream starts on it.
    if (!m_clock.isValid())
        m_clock.start();
    m_lastNs = m_clock.nsecsElapsed();
    m_playedNs = 0;
    m_taken = 0;
    m_running = true;
}

void NullOutput::advance()
{
    const qint64 now = m_clock.isValid() ? m_clock.nsecsElapsed() : 0;
    if (m_running) {
        // Example at 22050 Hz: with 11025 samples taken, availableNs is 500,000,000, so after 0.8
        // s of clock time the played duration is held at 0.5 s, and later samples resume from
        // there.
        m_playedNs += now - m_lastNs;
        // A device plays nothing while it has nothing: time spent starved is lost.
        const qint64 availableNs = m_taken * 1'000'000'000 / m_rate;
        m_playedNs = std::min(m_playedNs, availableNs);
    }
    m_lastNs = now;
}

qsizetype NullOutput::feed(const int16_t *, qsizetype count, bool)
{
    // Time is settled against the samples taken before these arrive, so a starved gap is never
    // credited to the new samples.
    advance();
    m_taken += count;
    return count;
}

qint64 NullOutput::heard()
{
    advance();
    // Played time is turned back into samples, e.g. 0.5 s at 22050 Hz gives 11025; the min keeps
    // rounding from reporting more than was taken.
    return std::min(m_taken, m_playedNs * m_rate / 1'000'000'000);
}

void NullOutput::suspend()
{
    // Time up to the pause is accounted before stopping, so the paused interval is never added.
    advance();
    m_running = false;
}

void NullOutput::resume()
{
    // The interval restarts from now, so the time spent suspended is skipped rather than later
    // clamped away.
    if (m_clock.isValid())
        m_lastNs = m_clock.nsecsElapsed();
    m_running = true;
}

void NullOutput::end()
{
    // m_lastNs is left as is; begin and resume both reset it before time counts again.
    m_running = false;
    m_taken = 0;
    m_playedNs = 0;
}

// ---- PcmConverter ------------------------------------------------------------

PcmConverter::PcmConverter(int sourceRate, const QAudioFormat &target)
    : m_sourceRate(sourceRate), m_target(target),
      m_step(double(sourceRate) / double(std::max(1, target.sampleRate())))
{
}

void PcmConverter::reset()
{
    // Only the fractional read position carries between streams; the format and step are fixed at
    // construction.
    m_pos = 0.0;
}

void PcmConverter::putFrame(float value, QByteArray &out) const
{
    value = std::clamp(value, -1.0f, 1.0f);
    const int channels = std::max(1, m_target.channelCount());
    // The one mono value is written into every channel of the frame.
    for (int c = 0; c < channels; ++c) {
        switch (m_target.sampleFormat()) {
        case QAudioFormat::UInt8: {
            // UInt8 is offset binary: -1 becomes 1, 0 becomes 128, 1 becomes 255.
            const auto v = static_cast<uint8_t>(std::lround(value * 127.0f) + 128);
            out.append(reinterpret_cast<const char *>(&v), 1);
            break;
        }
        case QAudioFormat::Int32: {
            const auto v = static_cast<int32_t>(std::lround(double(value) * 2147483647.0));
            out.append(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        case QAudioFormat::Float: {
            out.append(reinterpret_cast<const char *>(&value), sizeof value);
            break;
        }
        // Int16 and any format not listed above, Unknown included, get signed 16-bit output.
        case QAudioFormat::Int16:
        default: {
            const auto v = static_cast<int16_t>(std::lround(value * 32767.0f));
            out.append(reinterpret_cast<const char *>(&v), sizeof v);
            break;
        }
        }
    }
}

qsizetype PcmConverter::convert(const int16_t *src, qsizetype count, qsizetype maxFrames, bool final, QByteArray &out)
{
    qsizetype frames = 0;
    while (frames < maxFrames) {
        // i is the source sample at or just before the read position; m_pos counts from src[0] of
        // this call.
        const auto i = qsizetype(m_pos);
        if (i >= count)
            break;
        const float a = src[i];
        float b = a;
        if (i + 1 < count)
            b = src[i + 1];
        else if (!final)
            break;  // wait for the next sample to interpolate towards
        // Example: from 22050 to 48000 Hz the step is about 0.459, and a position of 1.4 gives
        // src[1] plus 0.4 of the way to src[2].
        const float f = float(m_pos - double(i));
        putFrame((a + (b - a) * f) / 32768.0f, out);
        m_pos += m_step;
        ++frames;
    }
    // Samples wholly passed are consumed and m_pos keeps only the remainder: ending at 3.2 with
    // count 10 consumes 3 and leaves 0.2, so the caller's next src starts at the sample still
    // needed.
    const qsizetype consumed = std::min(qsizetype(m_pos), count);
    m_pos -= double(consumed);
    return consumed;
}

// ---- QtAudioOutput ---------------------------------------------------------------

bool QtAudioOutput::available()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

QtAudioOutput::QtAudioOutput(int sampleRate) : m_rate(sampleRate)
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    m_format.setSampleRate(sampleRate);
    m_format.setChannelCount(1);
    m_format.setSampleFormat(QAudioFormat::Int16);
    // Mono Int16 at the synthesiser's rate is tried first; otherwise the device's preferred format
    // is taken and the converter handles rate, channels and sample type.
    if (!device.isFormatSupported(m_format))
        m_format = device.preferredFormat();
    m_converter = std::make_unique<PcmConverter>(sampleRate, m_format);
    m_sink = new QAudioSink(device, m_format);
    // Small enough that pause and stop are heard at once, large enough to ride out a busy UI thread.
    m_sink->setBufferSize(m_format.bytesForDuration(150'000));
}

QtAudioOutput::~QtAudioOutput()
{
    if (m_sink) {
        m_sink->stop();
        delete m_sink;
    }
}

void QtAudioOutput::begin()
{
    // Stopping a running sink drops whatever the last stream left queued.
    if (m_sink->state() != QAudio::StoppedState)
        m_sink->stop();
    m_converter->reset();
    m_sourceTaken = 0;
    m_framesWritten = 0;
    // Push mode: the sink hands back a QIODevice that feed writes into.
    m_io = m_sink->start();
    m_failed = !m_io || m_sink->error() == QAudio::OpenError || m_sink->error() == QAudio::FatalError;
}

qsizetype QtAudioOutput::feed(const int16_t *samples, qsizetype count, bool final)
{
    if (!m_io || m_failed)
        return 0;
    const QAudio::Error error = m_sink->error();
    // The sink's error is checked on every feed; once failed stays set, feed takes nothing until
    // the next begin.
    if (error == QAudio::OpenError || error == QAudio::FatalError || error == QAudio::IOError) {
        m_failed = true;
        return 0;
    }
    const int bpf = std::max(1, m_format.bytesPerFrame());
    // Only as many frames as fit in the sink's free bytes are converted, so write is not asked to
    // take more than the sink has room for.
    const qsizetype room = m_sink->bytesFree() / bpf;
    if (room <= 0 || count <= 0)
        return 0;
    QByteArray buffer;
    buffer.reserve(room * bpf);
    const qsizetype consumed = m_converter->convert(samples, count, room, final, buffer);
    const qint64 written = buffer.isEmpty() ? 0 : m_io->write(buffer);
    if (written < 0) {
        m_failed = true;
        return 0;
    }
    m_framesWritten += written / bpf;
    m_sourceTaken += consumed;
    return consumed;
}

qint64 QtAudioOutput::heard()
{
    if (!m_io)
        return 0;
    const int bpf = std::max(1, m_format.bytesPerFrame());
    // Example: a 7200-frame buffer with 4800 frames free holds 2400 queued; with 48000 frames
    // written, 45600 are heard, which at 22050/48000 is 20947 source samples.
    const qint64 queued = std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree()) / bpf;
    const qint64 frames = std::max<qint64>(0, m_framesWritten - queued);
    const qint64 source = frames * m_rate / std::max(1, m_format.sampleRate());
    // Capped at the source samples actually handed over, since the resampler may write frames
    // ahead of whole consumed samples.
    return std::min(source, m_sourceTaken);
}

void QtAudioOutput::suspend()
{
    if (m_io)
        m_sink->suspend();
}

void QtAudioOutput::resume()
{
    if (m_io)
        m_sink->resume();
}

void QtAudioOutput::end()
{
    if (m_sink->state() != QAudio::StoppedState)
        m_sink->stop();
    // Clearing m_io makes feed and heard answer 0 until the next begin.
    m_io = nullptr;
    m_sourceTaken = 0;
    m_framesWritten = 0;
}

} // namespace quorvel::espeak
