/*
 * Fetches lesson and deep-reading recordings into an "audio" folder under the documents directory,
 * remembers in the preference store which downloads completed, and plays them through one audio
 * player. Both kinds of recording share one code path, which a static Kind record of member
 * pointers steers to its own done set, download slot, progress value, URL field, file suffix and
 * preference key. loadManifest fills the lesson list and the done sets. A key becomes done only
 * after its fetch succeeds, and a local path is given only for a done key whose file exists.
 * Playback state comes from player hooks that are bound on first play and cleared in the
 * destructor.
 */
#include "recordings/audio_pack_service.h"

#include "platform/assets.h"
#include "platform/audio_player.h"
#include "platform/file_download.h"
#include "platform/file_system.h"
#include "platform/preference_store.h"
#include "recordings/logging.h"

#include <QDir>
#include <cmath>

namespace quorvel {

// What tells a lesson recording from a deep-reading one.
struct AudioPackService::Kind {
    // Member pointers, used as this->*done, let one function read and write whichever set and
    // fields the chosen kind names.
    QSet<QString> AudioPackService::*done;
    QString AudioPackService::*downloadingKey;
    double AudioPackService::*progress;
    QString RecordingEntry::*url;
    const char *suffix;
    const char *prefKey;
    const char *failureLog;
};

namespace {
// Deep playback uses this prefix plus the key as the current key, so the two recordings of one key
// never count as the same track in _play.
const QString kDeepPrefix = QStringLiteral("deep:");
// Downloads write to the target name plus this suffix; deleteAll removes such leftovers without
// counting them.
const QString kPartSuffix = QStringLiteral(".part");
} // namespace

AudioPackService::AudioPackService(Deps deps, QObject *parent) : QObject(parent), m_deps(std::move(deps))
{
    // The player is asked for once; it may be null, and every later use checks m_player.
    if (m_deps.player)
        m_player = m_deps.player();
    m_progressFlush.setSingleShot(true);
    // Fires when a throttled progress change is due, restarting the interval and telling the
    // views.
    connect(&m_progressFlush, &QTimer::timeout, this, [this] {
        m_progressTold.start();
        Q_EMIT changed();
    });
}

AudioPackService::~AudioPackService()
{
    *m_alive = false;
    // Hooks are cleared only if they were bound, so the player cannot call into this object after
    // it is gone.
    if (m_player && m_hooksBound) {
        m_player->stop();
        m_player->onDuration = nullptr;
        m_player->onPosition = nullptr;
        m_player->onCompleted = nullptr;
        m_player->onError = nullptr;
    }
}

void AudioPackService::loadManifest()
{
    // Loading happens once. On a failure m_loaded stays false, so the next call tries again;
    // changed is emitted either way.
    if (!m_loaded) {
        try {
            const auto assets = m_deps.assets();
            const std::optional<QByteArray> data =
                assets ? assets->read(QString::fromLatin1(kManifestAsset)) : std::nullopt;
            // A missing asset source or an unreadable file ends in the same catch as a manifest
            // that cannot be parsed.
            if (!data)
                throw ManifestError("the file cannot be read");
            m_lessons = parseRecordingManifest(*data);
            m_loaded = true;
            PreferenceStore *prefs = m_deps.prefs();
            // Without a preference store both done sets start empty.
            auto readSet = [prefs](const char *key) {
                const QStringList keys = prefs ? prefs->tryGet<QStringList>(QString::fromLatin1(key)).value_or(QStringList())
                                               : QStringList();
                return QSet<QString>(keys.begin(), keys.end());
            };
            m_done = readSet(kDoneKey);
            m_deepDone = readSet(kDeepDoneKey);
        } catch (const std::exception &e) {
            qCWarning(lcAudio).noquote() << QStringLiteral("錄音清單加載失敗：") + QString::fromUtf8(e.what());
        }
    }
    Q_EMIT changed();
}

std::optional<RecordingEntry> AudioPackService::entryFor(const QString &sid, int week) const
{
    // Only the first entry with a matching key is looked at; if its key is unusable the answer is
    // none even though it is listed.
    const QString key = recordingKey(sid, week);
    for (const RecordingEntry &e : m_lessons)
        if (e.key == key)
            return isUsableRecordingKey(e.key) ? std::optional(e) : std::nullopt;
    return std::nullopt;
}

QString AudioPackService::audioDir()
{
    // The directory is cached only once makePath succeeds; on failure the path is returned
    // uncached, so the next call tries to create it again.
    if (m_dir.isEmpty()) {
        const auto files = m_deps.files();
        // Qt's "/" is the separator on every platform; the system's own form
        // is only for showing a path.
        const QString dir = QDir(files->documentsDir()).filePath(QStringLiteral("audio"));
        if (files->makePath(dir))
            m_dir = dir;
        else
            return dir;
    }
    return m_dir;
}

qint64 AudioPackService::audioDirBytes()
{
    const auto files = m_deps.files();
    const QString dir = audioDir();
    qint64 total = 0;
    for (const QString &name : files->listFiles(dir))
        total += std::max<qint64>(files->fileSize(QDir(dir).filePath(name)), 0);
    return total;
}

std::optional<QString> AudioPackService::_localPath(const Kind &kind, const QString &key)
{
    // A file on disk is trusted only once its download was complete.
    if (!isUsableRecordingKey(key) || !(this->*kind.done).contains(key))
        return std::nullopt;
    // For a key "w3" this is "w3.mp3" for a lesson and "w3_deep.mp3" for deep reading.
    const QString path = QDir(audioDir()).filePath(key + QLatin1String(kind.suffix));
    if (!m_deps.files()->exists(path))
        return std::nullopt;
    return path;
}

std::optional<QString> AudioPackService::localPath(const QString &key)
{
    return _localPath(_lessonKind(), key);
}

std::optional<QString> AudioPackService::deepLocalPath(const QString &key)
{
    return _localPath(_deepKind(), key);
}

QCoro::Task<std::optional<QString>> AudioPackService::download(RecordingEntry entry, QString baseUrl)
{
    return _download(_lessonKind(), std::move(entry), std::move(baseUrl));
}

QCoro::Task<std::optional<QString>> AudioPackService::downloadDeep(RecordingEntry entry, QString baseUrl)
{
    // A deep entry with no URL answers none without touching any download state.
    if (entry.deepUrl.isEmpty())
        co_return std::nullopt;
    co_return co_await _download(_deepKind(), std::move(entry), std::move(baseUrl));
}

void AudioPackService::_persist(const Kind &kind)
{
    if (PreferenceStore *prefs = m_deps.prefs()) {
        // Sorting keeps the stored list from depending on the set's iteration order.
        QStringList keys((this->*kind.done).begin(), (this->*kind.done).end());
        keys.sort();
        prefs->setStringList(QString::fromLatin1(kind.prefKey), keys);
    }
}

QCoro::Task<std::optional<QString>> AudioPackService::_download(const Kind &kind, RecordingEntry entry, QString baseUrl)
{
    const QString key = entry.key;
    const QString logPrefix = QString::fromUtf8(kind.failureLog);
    if (!isUsableRecordingKey(key)) {
        qCWarning(lcAudio).noquote() << logPrefix + QStringLiteral("錄音鍵不可用作文件名：") + key;
        co_return std::nullopt;
    }
    if ((this->*kind.done).contains(key)) {
        if (auto path = _localPath(kind, key))
            co_return path;
        // The file has gone since: fetch it again rather than never again.
        (this->*kind.done).remove(key);
        _persist(kind);
    }
    // The same file twice at once would write one partial file from two answers.
    if (this->*kind.downloadingKey == key)
        co_return std::nullopt;

    // A kind has only one download slot: a second key replaces the first, whose progress callback
    // then stops updating because it checks the slot.
    this->*kind.downloadingKey = key;
    this->*kind.progress = 0;
    Q_EMIT changed();

    const QString dir = audioDir();
    const QString target = QDir(dir).filePath(key + QLatin1String(kind.suffix));
    if (baseUrl.endsWith(QLatin1Char('/')))
        baseUrl.chop(1);

    FileDownload job;
    job.url = QUrl(baseUrl + QLatin1Char('/') + entry.*kind.url);
    job.target = target;
    job.part = target + kPartSuffix;
    job.connectTimeout = m_deps.connectTimeout;
    std::weak_ptr<bool> alive = m_alive;
    int shownPercent = 0;
    // kind is one of the two static Kind records, so holding it by reference stays valid.
    job.onProgress = [this, alive, &kind, key, &shownPercent](qint64 have, qint64 total) {
        // A total of zero or less means the size is unknown, so the progress is not moved.
        if (alive.expired() || total <= 0 || this->*kind.downloadingKey != key)
            return;
        this->*kind.progress = std::min(1.0, double(have) / double(total));
        // The bar shows whole percents, a frame at a time: more notifications
        // would only redraw it, and on a fast line they would come by the hundred a second.
        const int percent = int(std::floor(this->*kind.progress * 100));
        // Example: 512 of 2048 bytes gives 0.25, so 25; if 25 was already shown, nothing is
        // emitted.
        if (percent == shownPercent)
            return;
        const qint64 interval = m_deps.progressInterval.count();
        // Before the first report the timer is invalid, which counts as a whole interval gone, so
        // the first change is told at once.
        const qint64 since = m_progressTold.isValid() ? m_progressTold.elapsed() : interval;
        // With a 100 ms interval and 40 ms gone, the flush fires in 60 ms and shows whatever
        // progress is stored by then; shownPercent is left alone, so the next callback tries
        // again.
        if (since < interval) {
            if (!m_progressFlush.isActive())
                m_progressFlush.start(int(interval - since));
            return;
        }
        shownPercent = percent;
        m_progressFlush.stop();
        m_progressTold.start();
        Q_EMIT changed();
    };

    const auto http = m_deps.http();
    const auto files = m_deps.files();
    auto fetch = downloadFile(http, files, std::move(job));
    const FileDownloadResult result = co_await std::move(fetch);
    // The service is gone, so none of its members may be touched.
    if (alive.expired())
        co_return std::nullopt;
    if (!result.ok) {
        qCWarning(lcAudio).noquote() << logPrefix + result.failure;
        // The slot is cleared only if it still holds this key; another download may have taken it.
        if (this->*kind.downloadingKey == key)
            (this->*kind.downloadingKey).clear();
        Q_EMIT changed();
        co_return std::nullopt;
    }
    (this->*kind.done).insert(key);
    _persist(kind);
    if (this->*kind.downloadingKey == key)
        (this->*kind.downloadingKey).clear();
    this->*kind.progress = 1;
    Q_EMIT changed();
    co_return target;
}

int AudioPackService::deleteAll()
{
    // The player is stopped first, so the file being played is not held open while it is removed.
    if (m_player)
        m_player->stop();
    m_currentKey.clear();
    int count = 0;
    const auto files = m_deps.files();
    const QString dir = audioDir();
    for (const QString &name : files->listFiles(dir)) {
        const QString path = QDir(dir).filePath(name);
        // Both suffixes end in ".mp3", so lesson and deep recordings are both removed and counted.
        if (name.endsWith(QLatin1String(".mp3"))) {
            if (files->removeFile(path))
                ++count;
        } else if (name.endsWith(QLatin1String(".mp3") + kPartSuffix)) {
            // Partial downloads take room too; they are not recordings, so not counted.
            files->removeFile(path);
        }
    }
    // Both done sets are emptied even where a removal failed, so no leftover file is used again
    // until it is downloaded again.
    m_done.clear();
    m_deepDone.clear();
    _persist(_lessonKind());
    _persist(_deepKind());
    Q_EMIT changed();
    return count;
}

void AudioPackService::_bindAudioHooks()
{
    // Hooks are bound once; they capture this, which is why the destructor clears them.
    if (m_hooksBound || !m_player)
        return;
    m_hooksBound = true;
    m_player->onDuration = [this](qint64 d) {
        m_duration = std::max<qint64>(d, 0);
        Q_EMIT durationChanged();
        Q_EMIT changed();
    };
    m_player->onPosition = [this](qint64 p) {
        m_position = std::max<qint64>(p, 0);
        Q_EMIT positionChanged();
    };
    m_player->onCompleted = [this] {
        // Moving the position to the end and clearing the key makes the next playPause start the
        // file again instead of resuming.
        m_position = m_duration;
        m_currentKey.clear();
        Q_EMIT positionChanged();
        Q_EMIT changed();
    };
    m_player->onError = [this](const QString &error) {
        const QString message = QStringLiteral("錄音播放失敗：") + error;
        qCWarning(lcAudio).noquote() << message;
        // A pipeline may name several errors for one failed file: the learner hears of the first.
        if (m_currentKey.isEmpty())
            return;
        m_currentKey.clear();
        Q_EMIT changed();
        Q_EMIT playbackFailed(message);
    };
}

bool AudioPackService::isPlaying() const
{
    return m_player && m_player->state() == AudioPlayer::State::Playing;
}

bool AudioPackService::isPaused() const
{
    return m_player && m_player->state() == AudioPlayer::State::Paused;
}

void AudioPackService::_play(const QString &audioKey, const QString &path, bool resetPosition)
{
    // Same track playing: pause. Same track paused: resume. Otherwise the player stops and the new
    // file plays from the start.
    if (m_currentKey == audioKey && isPlaying()) {
        m_player->pause();
    } else if (m_currentKey == audioKey && isPaused()) {
        m_player->resume();
    } else {
        m_player->stop();
        m_currentKey = audioKey;
        // Lesson playback leaves m_position as it was until the player reports a new one; deep
        // playback shows 0 at once.
        if (resetPosition) {
            m_position = 0;
            Q_EMIT positionChanged();
        }
        Q_EMIT changed();
        m_player->play(path);
    }
    // This is emitted in all three branches, so a new track causes two changed signals.
    Q_EMIT changed();
}

void AudioPackService::playPause(const RecordingEntry &entry)
{
    _bindAudioHooks();
    // Nothing plays unless the download completed and its file still exists.
    const auto path = localPath(entry.key);
    if (!path || !m_player)
        return;
    _play(entry.key, *path, false);
}

void AudioPackService::playPauseDeep(const RecordingEntry &entry)
{
    _bindAudioHooks();
    const auto path = deepLocalPath(entry.key);
    if (!path || !m_player)
        return;
    _play(kDeepPrefix + entry.key, *path, true);
}

void AudioPackService::stopAll()
{
    if (m_player)
        m_player->stop();
    m_currentKey.clear();
    m_position = 0;
    Q_EMIT positionChanged();
    Q_EMIT changed();
}

void AudioPackService::seek(qint64 positionMs)
{
    if (m_player && !m_currentKey.isEmpty())
        m_player->seek(std::clamp<qint64>(positionMs, 0, std::max<qint64>(m_duration, 0)));
}

const AudioPackService::Kind &AudioPackService::_lessonKind()
{
    // Built once on first use and never destroyed before the program ends, so references to it
    // stay valid for any download still in progress.
    static const Kind k{&AudioPackService::m_done, &AudioPackService::m_downloadingKey,
                        &AudioPackService::m_downloadProgress, &RecordingEntry::url, ".mp3", kDoneKey,
                        "錄音下載失敗："};
    return k;
}

const AudioPackService::Kind &AudioPackService::_deepKind()
{
    static const Kind k{&AudioPackService::m_deepDone, &AudioPackService::m_deepDownloadingKey,
                        &AudioPackService::m_deepProgress, &RecordingEntry::deepUrl, "_deep.mp3", kDeepDoneKey,
                        "深入閱讀下載失敗："};
    return k;
}

} // namespace quorvel
