#pragma once
// A player with no audio inside: it records what it was asked and lets a test
// play the part of the media pipeline (duration known, position moving, end
// reached, a file that cannot be played).

#include "platform/audio_player.h"

#include <QStringList>

namespace quorvel::fakes {

class FakeAudioPlayer final : public AudioPlayer {
public:
    void play(const QString &path) override
    {
        calls << QStringLiteral("play ") + path;
        source = path;
        m_state = State::Playing;
        if (failPlay) {
            m_state = State::Stopped;
            if (onError)
                onError(QStringLiteral("cannot decode"));
            return;
        }
        if (durationOnPlay >= 0)
            reachDuration(durationOnPlay);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        if (m_state == State::Playing)
            m_state = State::Paused;
    }
    void resume() override
    {
        calls << QStringLiteral("resume");
        if (m_state == State::Paused)
            m_state = State::Playing;
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        m_state = State::Stopped;
    }
    void seek(qint64 positionMs) override
    {
        calls << QStringLiteral("seek %1").arg(positionMs);
        moveTo(positionMs);
    }
    State state() const override { return m_state; }

    // The pipeline's side.
    void reachDuration(qint64 ms)
    {
        if (onDuration)
            onDuration(ms);
    }
    void moveTo(qint64 ms)
    {
        if (onPosition)
            onPosition(ms);
    }
    void finish()
    {
        m_state = State::Stopped;
        if (onCompleted)
            onCompleted();
    }

    QStringList calls;
    QString source;
    qint64 durationOnPlay = -1;   // a length told as soon as a file is played
    bool failPlay = false;

private:
    State m_state = State::Stopped;
};

} // namespace quorvel::fakes
