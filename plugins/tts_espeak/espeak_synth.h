#pragma once
// espeak-ng on a thread of its own. The library is one global instance per
// process and its synthesis blocks, so one worker thread makes every call
// into it, for every engine object; results travel back to the engine's
// thread through its channel.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace quorvel::espeak {

struct VoiceEntry {
    QString name;           // shown to the user
    QString locale;         // the voice's main language tag
    QString gender;         // "female", "male" or empty
    QByteArray id;          // what espeak_SetVoiceByName takes
    QStringList languages;  // every language tag the voice speaks, best first
};

// A word as espeak reported it: code point position (1-based) and length,
// and where in the stream it is heard.
struct WordMark {
    int position;
    int length;
    qint64 sample;
};

// One piece of a synthesis, in order. `last` closes the stream; `error` is
// set when synthesis failed.
struct SynthBlock {
    quint64 generation = 0;
    QByteArray samples;  // mono int16
    QList<WordMark> words;
    bool last = false;
    QString error;
};

// The way back to one engine object. The engine closes it before it goes,
// so nothing is posted to an object that no longer exists.
class Channel {
public:
    explicit Channel(QObject *receiver) : m_receiver(receiver) {}
    void close();
    // Runs fn on the receiver's thread, unless the channel is closed by then.
    void post(std::function<void()> fn);

private:
    std::mutex m_mutex;
    QObject *m_receiver;
};

struct SynthJob {
    quint64 generation = 0;
    // The generation the engine wants now; a job of another one stops at its next block.
    std::shared_ptr<const std::atomic<quint64>> current;
    std::shared_ptr<Channel> channel;
    std::function<void(SynthBlock)> deliver;  // runs on the engine's thread
    QByteArray utf8;
    QByteArray voiceId;
    int rateWpm = 175;
    int pitch = 50;
    int volume = 100;
};

struct EngineInfo {
    int sampleRate = 22050;
    QList<VoiceEntry> voices;
    QString error;  // set when espeak-ng could not start
};

class EspeakRuntime {
public:
    // Started on first use; stopped when the application object goes.
    static EspeakRuntime &instance();

    // Hands the voices (or the failure) to `deliver` on the channel's thread
    // once the library has started.
    void describe(std::shared_ptr<Channel> channel, std::function<void(EngineInfo)> deliver);
    void submit(SynthJob job);

private:
    EspeakRuntime();
    static void shutdown();
    QThread *m_thread;
    QObject *m_worker;  // lives on m_thread
};

} // namespace quorvel::espeak
