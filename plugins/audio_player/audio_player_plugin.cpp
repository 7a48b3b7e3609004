// The audio player on Qt Multimedia. Where the machine has no audio device
// (or QUORVEL_AUDIO_NULL_OUTPUT is set, as in tests) the player runs without
// an output: the file still plays through its clock, silently.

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
    QtAudioPlayer()
    {
        const bool silent = qEnvironmentVariableIntValue("QUORVEL_AUDIO_NULL_OUTPUT") != 0
                            || QMediaDevices::audioOutputs().isEmpty();
        if (!silent) {
            m_output = std::make_unique<QAudioOutput>();
            m_player.setAudioOutput(m_output.get());
        }
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player, [this](qint64 d) {
            if (onDuration)
                onDuration(d);
        });
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, [this](qint64 p) {
            if (onPosition)
                onPosition(p);
        });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && onCompleted)
                onCompleted();
        });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &text) {
                             if (onError)
                                 onError(text);
                         });
    }

    void play(const QString &path) override
    {
        m_player.stop();
        m_player.setSource(QUrl::fromLocalFile(path));
        m_player.play();
    }
    void pause() override { m_player.pause(); }
    void resume() override { m_player.play(); }
    void stop() override { m_player.stop(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }
    State state() const override
    {
        switch (m_player.playbackState()) {
        case QMediaPlayer::PlayingState:
            return State::Playing;
        case QMediaPlayer::PausedState:
            return State::Paused;
        default:
            return State::Stopped;
        }
    }

private:
    QMediaPlayer m_player;
    std::unique_ptr<QAudioOutput> m_output;
};

} // namespace quorvel::audio

extern "C" Q_DECL_EXPORT void quorvel_register_audio_player(quorvel::PlatformRegistrar *registrar)
{
    registrar->audioPlayer = std::make_shared<quorvel::audio::QtAudioPlayer>();
}
