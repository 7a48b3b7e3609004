#pragma once
// The platform's text-to-speech engine. Implemented by a plugin, so it is a
// plain interface: operations take a completion callback, events are plain
// callbacks, and no QObject crosses the library boundary.
//
// Every callback is invoked on the UI thread. An operation's callback is
// called at most once, possibly before the operation returns, possibly never
// (an engine that stopped answering); callers put their own time-outs on it.

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace quorvel {

// What an engine operation answered.
struct TtsReply {
    bool ok = true;
    QVariant value;  // the result of a query; invalid for commands
    QString error;   // a description when !ok

    static TtsReply success(QVariant v = {}) { return {true, std::move(v), {}}; }
    static TtsReply failure(QString e) { return {false, {}, std::move(e)}; }
};

class TtsEngine {
public:
    using Done = std::function<void(const TtsReply &)>;

    virtual ~TtsEngine() = default;

    // With waiting off, speak answers as soon as the text is accepted and the
    // end of speaking is told only through onCompletion; with it on, speak
    // answers when the text has been spoken (or stopped).
    virtual void awaitSpeakCompletion(bool wait, Done done) = 0;
    // Rate 0 to 1 (0.5 is the engine's normal speed); pitch 0.5 to 2 (1 is
    // normal); volume 0 to 1.
    virtual void setSpeechRate(double rate, Done done) = 0;
    virtual void setVolume(double volume, Done done) = 0;
    virtual void setPitch(double pitch, Done done) = 0;
    // A list of language texts (BCP 47 style, as the engine names them).
    virtual void getLanguages(Done done) = 0;
    // A list of maps with "name", "locale" and, where known, "gender"
    // ("female" or "male").
    virtual void getVoices(Done done) = 0;
    virtual void setLanguage(const QString &language, Done done) = 0;
    // voice holds "name" and "locale" as getVoices reported them.
    virtual void setVoice(const QVariantMap &voice, Done done) = 0;
    // Back to the language's default voice.
    virtual void clearVoice(Done done) = 0;
    // Replaces whatever is being spoken.
    virtual void speak(const QString &text, Done done) = 0;
    // Silences the engine and forgets the text; onCancel follows when
    // something was being spoken.
    virtual void stop(Done done) = 0;
    // Silences the engine at once, keeping its place; the next speak or stop
    // discards what was left.
    virtual void pause(Done done) = 0;

    // Events. The first audio of a text is being heard.
    std::function<void()> onStart;
    // The text given to speak has been heard to its end.
    std::function<void()> onCompletion;
    // Speaking failed; the argument describes it (may be invalid).
    std::function<void(const QVariant &error)> onError;
    // A word is being heard: start and end are UTF-16 offsets into the text
    // given to speak.
    std::function<void(const QString &text, int start, int end, const QString &word)> onProgress;
    // stop ended a text before its end.
    std::function<void()> onCancel;
};

} // namespace quorvel
