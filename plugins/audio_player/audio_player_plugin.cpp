// The audio player on Qt Multimedia. Where the machine has no audio device
// (or QUORVEL_AUDIO_NULL_OUTPUT is set, as in tests) the output is muted: the
// file still plays through its clock, silently. A media stack that cannot play
// is reported through onError on every play, never brought up.

#include "media_stack.h"
#include "platform/audio_player.h"
#include "platform/platform_registry.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <memory>

namespace quorvel::audio {

class QtAudioPlayer final : public AudioPlayer {
public:
    void play(const QString &path) override
    {
        QMediaPlayer *p = player();
        if (!p) {
            if (onError)
                onError(m_problem);
            return;
        }
        p->stop();
        p->setSource(QUrl::fromLocalFile(path));
        p->play();
    }
    void pause() override
    {
        if (m_player)
            m_player->pause();
    }
    void resume() override
    {
        if (m_player)
            m_player->play();
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }
    void seek(qint64 positionMs) override
    {
        if (m_player)
            m_player->setPosition(positionMs);
    }
    State state() const override
    {
        if (!m_player)
            return State::Stopped;
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState:
            return State::Playing;
        case QMediaPlayer::PausedState:
            return State::Paused;
        default:
            return State::Stopped;
        }
    }

private:
    // The media back end (GStreamer and its plugins, the audio devices) is
    // brought up on the first play, not at start-up: most runs never play a
    // recording, and bringing it up costs a noticeable part of the start.
    // None (and m_problem says why) when the media stack cannot play here.
    QMediaPlayer *player()
    {
        if (m_player)
            return m_player.get();
        m_problem = mediaStackProblem();
        if (!m_problem.isEmpty())
            return nullptr;
        auto created = std::make_unique<QMediaPlayer>();
        if (created->error() != QMediaPlayer::NoError) {
            m_problem = created->errorString();
            return nullptr;
        }
        m_player = std::move(created);
        // Without an output GStreamer neither times nor ends the file; a muted
        // one keeps the clock running where nothing may be heard.
        m_output = std::make_unique<QAudioOutput>();
        m_output->setMuted(qEnvironmentVariableIntValue("QUORVEL_AUDIO_NULL_OUTPUT") != 0
                           || QMediaDevices::audioOutputs().isEmpty());
        m_player->setAudioOutput(m_output.get());
        QMediaPlayer *p = m_player.get();
        QObject::connect(p, &QMediaPlayer::durationChanged, p, [this](qint64 d) {
            if (onDuration)
                onDuration(d);
        });
        QObject::connect(p, &QMediaPlayer::positionChanged, p, [this](qint64 pos) {
            if (onPosition)
                onPosition(pos);
        });
        QObject::connect(p, &QMediaPlayer::mediaStatusChanged, p, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && onCompleted)
                onCompleted();
        });
        QObject::connect(p, &QMediaPlayer::errorOccurred, p, [this](QMediaPlayer::Error, const QString &text) {
            if (onError)
                onError(text);
        });
        return p;
    }

    QString m_problem;
    // Declared before the player, so the player is destroyed first.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace quorvel::audio

extern "C" Q_DECL_EXPORT void quorvel_register_audio_player(quorvel::PlatformRegistrar *registrar)
{
    registrar->audioPlayer = std::make_shared<quorvel::audio::QtAudioPlayer>();
}
