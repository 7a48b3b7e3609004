#pragma once
// The platform's player of local audio files. Implemented by a plugin, so it
// is a plain interface: events are plain callbacks, invoked on the UI thread,
// and no QObject crosses the library boundary. Times are in milliseconds.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace quorvel {

class AudioPlayer {
public:
    enum class State { Stopped, Playing, Paused };

    virtual ~AudioPlayer() = default;

    // Loads the file and plays it from its start.
    virtual void play(const QString &path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual State state() const = 0;

    // The loaded file's length became known (or changed).
    std::function<void(qint64 durationMs)> onDuration;
    std::function<void(qint64 positionMs)> onPosition;
    // The file has been played to its end.
    std::function<void()> onCompleted;
    // The file could not be played; the text describes why.
    std::function<void(const QString &error)> onError;
};

} // namespace quorvel
