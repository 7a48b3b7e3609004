#pragma once
// The lesson recordings: the shipped manifest, downloads into the audio
// folder, which recordings are complete (remembered across runs), and the one
// player they are played with. Screens watch it through changed().

#include "recordings/recording_manifest.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class Assets;
class AudioPlayer;
class FileSystem;
class HttpClient;
class PreferenceStore;

class AudioPackService : public QObject {
    Q_OBJECT

public:
    struct Deps {
        std::function<std::shared_ptr<HttpClient>()> http;
        std::function<std::shared_ptr<FileSystem>()> files;
        std::function<std::shared_ptr<Assets>()> assets;
        std::function<PreferenceStore *()> prefs;
        // None where no audio plugin registered: recordings then do not play.
        std::function<std::shared_ptr<AudioPlayer>()> player;
        // Limits the wait for a download's answer; the body may take its time.
        std::chrono::milliseconds connectTimeout{20000};
        // Download progress is told no more often than a screen shows frames.
        std::chrono::milliseconds progressInterval{16};
    };

    static constexpr const char *kManifestAsset = "data/recordings_manifest.json";
    static constexpr const char *kDoneKey = "qv_audio_done";
    static constexpr const char *kDeepDoneKey = "qv_audio_deep_done";

    explicit AudioPackService(Deps deps, QObject *parent = nullptr);
    ~AudioPackService() override;

    // Reads the manifest and the done sets once; later calls only notify.
    void loadManifest();

    const QList<RecordingEntry> &lessons() const { return m_lessons; }
    bool loaded() const { return m_loaded; }
    std::optional<RecordingEntry> entryFor(const QString &sid, int week) const;
    bool isDone(const QString &key) const { return m_done.contains(key); }
    bool isDeepDone(const QString &key) const { return m_deepDone.contains(key); }
    int downloadedCount() const { return int(m_done.size()); }

    QString downloadingKey() const { return m_downloadingKey; }
    double downloadProgress() const { return m_downloadProgress; }
    QString deepDownloadingKey() const { return m_deepDownloadingKey; }
    double deepProgress() const { return m_deepProgress; }

    // The audio folder, created on first use.
    QString audioDir();
    // Bytes of all files in the audio folder (partial downloads included).
    qint64 audioDirBytes();
    // The file of a complete recording; none when not complete or gone.
    std::optional<QString> localPath(const QString &key);
    std::optional<QString> deepLocalPath(const QString &key);

    // The file path, or none on failure (the reason goes to the debug log).
    QCoro::Task<std::optional<QString>> download(RecordingEntry entry, QString baseUrl);
    QCoro::Task<std::optional<QString>> downloadDeep(RecordingEntry entry, QString baseUrl);
    // Deletes every recording; answers how many files went.
    int deleteAll();

    void playPause(const RecordingEntry &entry);
    void playPauseDeep(const RecordingEntry &entry);
    void stopAll();
    void seek(qint64 positionMs);

    // What the player holds: a lesson key, "deep:" + key, or empty.
    QString currentKey() const { return m_currentKey; }
    bool isPlaying() const;
    bool isPaused() const;
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }

Q_SIGNALS:
    void changed();
    void positionChanged();
    void durationChanged();
    // A recording could not be played (the media stack or the file); the
    // message is for the learner.
    void playbackFailed(const QString &message);

private:
    struct Kind;
    static const Kind &_lessonKind();
    static const Kind &_deepKind();
    QCoro::Task<std::optional<QString>> _download(const Kind &kind, RecordingEntry entry, QString baseUrl);
    std::optional<QString> _localPath(const Kind &kind, const QString &key);
    void _bindAudioHooks();
    void _play(const QString &audioKey, const QString &path, bool resetPosition);
    void _persist(const Kind &kind);

    Deps m_deps;
    QList<RecordingEntry> m_lessons;
    bool m_loaded = false;
    QSet<QString> m_done;
    QSet<QString> m_deepDone;
    QString m_downloadingKey;
    double m_downloadProgress = 0;
    QString m_deepDownloadingKey;
    double m_deepProgress = 0;
    std::shared_ptr<AudioPlayer> m_player;
    QString m_currentKey;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_hooksBound = false;
    QString m_dir;
    QElapsedTimer m_progressTold;
    QTimer m_progressFlush;   // tells a step that came too soon, a frame later
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvel
