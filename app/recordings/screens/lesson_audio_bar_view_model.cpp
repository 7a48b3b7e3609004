/*
 * Drives the lesson audio bar, which offers either the lesson's downloaded recording or a speech
 * reading of the lesson. The mode (m_recording, m_modeChosen) is restored per lesson from
 * preferences whenever the season or week changes. Unless the learner has chosen, the mode
 * defaults to recording once the lesson's recording is complete. recompute derives the recording
 * half (loading, none, downloading, offer, ready, and the play button) and the reading half
 * (reading, notice, idle) separately. Starting one voice stops the other, whichever service starts
 * it.
 */
#include "recordings/screens/lesson_audio_bar_view_model.h"

#include "content/content.h"
#include "platform/preference_store.h"
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/tts_service.h"
#include "records/app_state.h"
#include "recordings/audio_pack_service.h"
#include "recordings/screens/audio_texts.h"
#include "services/entitlement.h"
#include "ui/session.h"

#include <cmath>

namespace quorvel {

namespace {
// The two stored mode values; setMode accepts only these.
const QString kRecording = QStringLiteral("recording");
const QString kAuto = QStringLiteral("auto");
} // namespace

LessonAudioBarViewModel::LessonAudioBarViewModel(QObject *parent) : ScreenViewModel(parent)
{
    attach();
    rebuild();
}

LessonAudioBarViewModel::LessonAudioBarViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    attach();
    rebuild();
}

void LessonAudioBarViewModel::attach()
{
    Session *s = session();
    // m_attached keeps a second call from connecting the signals twice.
    if (!s || m_attached)
        return;
    m_attached = true;
    AudioPackService &audio = s->recordings();
    // A finished download can switch the default mode to recording, so the mode is resolved before
    // the rebuild.
    connect(&audio, &AudioPackService::changed, this, [this] {
        resolveDefault();
        rebuild();
        Q_EMIT positionChanged();
    });
    connect(&audio, &AudioPackService::positionChanged, this, &LessonAudioBarViewModel::positionChanged);
    connect(&audio, &AudioPackService::durationChanged, this, &LessonAudioBarViewModel::positionChanged);
    connect(&s->tts(), &TtsService::statusChanged, this, &LessonAudioBarViewModel::onTtsStatus);
    audio.loadManifest();
}

void LessonAudioBarViewModel::setSeasonId(const QString &sid)
{
    if (sid == m_sid)
        return;
    m_sid = sid;
    restoreMode();
    rebuild();
}

void LessonAudioBarViewModel::setWeek(int week)
{
    if (week == m_week)
        return;
    m_week = week;
    restoreMode();
    rebuild();
}

// Season s1, week 3 gives s1-w3; this key names the stored mode preference.
QString LessonAudioBarViewModel::deckKey() const
{
    return m_sid + QStringLiteral("-w") + QString::number(m_week);
}

// Season s1, week 3 gives s1#3, so only this lesson's reading is shown as reading.
QString LessonAudioBarViewModel::readingKey() const
{
    return m_sid + QLatin1Char('#') + QString::number(m_week);
}

QString LessonAudioBarViewModel::recordingKey() const
{
    return quorvel::recordingKey(m_sid, m_week);
}

QString LessonAudioBarViewModel::baseUrl() const
{
    return session() ? session()->account().baseUrl() : QString();
}

void LessonAudioBarViewModel::restoreMode()
{
    // A fresh bar for this lesson: auto until the stored choice or a
    // complete recording says otherwise.
    m_recording = false;
    m_modeChosen = false;
    // Without a season or a positive week there is no lesson to look up, so the bar stays in auto.
    if (!session() || m_sid.isEmpty() || m_week <= 0)
        return;
    // The preference is kept per lesson, as in qv_audio_mode_s1-w3; any stored value other than
    // the two modes counts as no choice.
    const auto stored =
        session()->app().prefs().tryGet<QString>(QStringLiteral("qv_audio_mode_") + deckKey());
    if (stored == kRecording) {
        m_recording = true;
        m_modeChosen = true;
    } else if (stored == kAuto) {
        m_modeChosen = true;
    }
    resolveDefault();
}

void LessonAudioBarViewModel::resolveDefault()
{
    // The learner's choice is never overridden, and the default only ever moves from auto to
    // recording.
    if (m_modeChosen || m_recording || !session())
        return;
    const AudioPackService &audio = session()->recordings();
    const auto entry = audio.entryFor(m_sid, m_week);
    if (entry && audio.isDone(entry->key))
        m_recording = true;
}

void LessonAudioBarViewModel::recompute(Session &session)
{
    AudioPackService &audio = session.recordings();
    const auto entry = audio.entryFor(m_sid, m_week);
    const QString key = recordingKey();
    m_progress = 0;
    m_recordingText.clear();
    m_downloadText.clear();
    // Without an entry, a manifest not yet loaded reads as loading, and a loaded one means this
    // lesson has no recording.
    if (!entry && !audio.loaded()) {
        m_recordingState = QStringLiteral("loading");
        m_recordingText = QStringLiteral("音頻清單加載中…");
    } else if (!entry) {
        m_recordingState = QStringLiteral("none");
        m_recordingText = QStringLiteral("本課暫無錄音，可用「自動朗讀」收聽");
    } else if (audio.downloadingKey() == key) {
        m_recordingState = QStringLiteral("downloading");
        m_progress = audio.downloadProgress();
        // Progress 0.376 shows as 38 percent, and the size is given in MB to one decimal.
        m_recordingText = QStringLiteral("正在下載 %1%（%2 MB），完成後自動可離線收聽")
                              .arg(std::lround(m_progress * 100))
                              .arg(sizeMb(entry->bytes));
    } else if (!audio.isDone(key)) {
        m_recordingState = QStringLiteral("offer");
        m_downloadText = QStringLiteral("下載錄音（%1 MB）").arg(sizeMb(entry->bytes));
    } else {
        m_recordingState = QStringLiteral("ready");
        m_recordingText = QStringLiteral("已下載 · 可離線收聽");
    }
    // Only this lesson's recording, while it plays, turns the button to pause; a paused recording
    // offers play again.
    const bool playing = audio.currentKey() == key && audio.isPlaying();
    m_playText = playing ? QStringLiteral("暫停") : QStringLiteral("播放整課");
    m_playIcon = playing ? QStringLiteral("pause") : QStringLiteral("play");

    const TtsStatus status = session.tts().status();
    m_chunkText.clear();
    m_noticeText.clear();
    if (status.key == readingKey()) {
        m_autoState = QStringLiteral("reading");
        m_readingButtonText = status.paused ? QStringLiteral("繼續") : QStringLiteral("暫停");
        m_readingButtonIcon = status.paused ? QStringLiteral("play") : QStringLiteral("pause");
        m_chunkText = QStringLiteral("第 %1/%2 段").arg(status.index + 1).arg(status.total);
    } else if (status.message && !status.message->isEmpty()) {
        m_autoState = QStringLiteral("notice");
        m_noticeText = QStringLiteral("自動朗讀暫不可用：") + *status.message;
    } else {
        m_autoState = QStringLiteral("idle");
        m_readingButtonText = QStringLiteral("朗讀這一課");
        m_readingButtonIcon = QStringLiteral("voice");
    }
}

double LessonAudioBarViewModel::sliderValue() const
{
    if (!session())
        return 0;
    const AudioPackService &audio = session()->recordings();
    return sliderFraction(audio.position(), audio.duration());
}

bool LessonAudioBarViewModel::sliderEnabled() const
{
    return session() && session()->recordings().duration() >= 1;
}

QString LessonAudioBarViewModel::positionText() const
{
    if (!session())
        return fmtDuration(0);
    const AudioPackService &audio = session()->recordings();
    // The position is clamped to 0..duration, so an unknown length of 0 shows 00:00 whatever the
    // position is.
    return fmtDuration(std::clamp<qint64>(audio.position(), 0, std::max<qint64>(audio.duration(), 0)));
}

QString LessonAudioBarViewModel::durationText() const
{
    return fmtDuration(session() ? session()->recordings().duration() : 0);
}

// An unknown mode or a missing session is ignored. A valid choice is stored, both voices stop, and
// the bar rebuilds.
void LessonAudioBarViewModel::setMode(const QString &mode)
{
    if (!session() || (mode != kRecording && mode != kAuto))
        return;
    m_recording = mode == kRecording;
    m_modeChosen = true;
    session()->app().prefs().setString(QStringLiteral("qv_audio_mode_") + deckKey(), mode);
    session()->tts().stop();
    session()->recordings().stopAll();
    rebuild();
}

void LessonAudioBarViewModel::download()
{
    if (!session())
        return;
    AudioPackService &audio = session()->recordings();
    if (const auto entry = audio.entryFor(m_sid, m_week))
        audio.download(*entry, baseUrl());
}

void LessonAudioBarViewModel::playPause()
{
    if (!session())
        return;
    AudioPackService &audio = session()->recordings();
    const auto entry = audio.entryFor(m_sid, m_week);
    // Without a manifest entry for the lesson there is nothing to play.
    if (!entry)
        return;
    // One voice at a time: a recording that starts ends any reading.
    if (!(audio.currentKey() == entry->key && audio.isPlaying()))
        session()->tts().stop();
    audio.playPause(*entry);
}

void LessonAudioBarViewModel::stopPlayback()
{
    if (session())
        session()->recordings().stopAll();
}

void LessonAudioBarViewModel::seekTo(double fraction)
{
    if (!session())
        return;
    AudioPackService &audio = session()->recordings();
    // Seeks only while the player holds this lesson's recording and its length is known.
    if (audio.duration() < 1 || audio.currentKey() != recordingKey())
        return;
    audio.seek(seekTarget(fraction, audio.duration()));
}

void LessonAudioBarViewModel::pauseResumeReading()
{
    if (!session())
        return;
    TtsService &tts = session()->tts();
    // Pause and resume act only on this lesson's reading.
    if (tts.status().key != readingKey())
        return;
    if (tts.status().paused)
        tts.resume();
    else
        tts.pause();
}

void LessonAudioBarViewModel::stopReading()
{
    if (session())
        session()->tts().stopIf(readingKey());
}

void LessonAudioBarViewModel::retryReading()
{
    if (!session())
        return;
    // Voices are refreshed first; the read-aloud request and the rebuild wait until the refresh
    // finishes.
    auto refresh = session()->tts().refreshVoices();
    QCoro::connect(std::move(refresh), this, [this] {
        Q_EMIT readAloudRequested();
        rebuild();
    });
}

void LessonAudioBarViewModel::readAloud()
{
    if (!session())
        return;
    // Any recording stops before reading is requested; the request goes out as readAloudRequested
    // to whoever listens.
    session()->recordings().stopAll();
    Q_EMIT readAloudRequested();
    rebuild();
}

void LessonAudioBarViewModel::readLesson()
{
    if (!session())
        return;
    const Season *s = session()->app().library().season(m_sid);
    // An unknown season, a week of 0 or less, or a week marked missing reads nothing.
    const Week *w = (s && m_week > 0) ? s->weekByStart(m_week) : nullptr;
    if (!w || w->missing)
        return;
    // The lesson's speech sections become blocks, which splitForSpeech cuts into chunks; start is
    // given the chunks with empty text.
    const SpeechPlan plan = buildSpeechPlan(toSpeechBlocks(lessonSpeechSections(*w)), splitForSpeech);
    TtsService &tts = session()->tts();
    // Any current reading stops before this lesson's reading starts.
    tts.stop();
    auto start = tts.start(readingKey(), QString(), plan.chunks);
    QCoro::connect(std::move(start), this, [](const std::optional<QString> &) {
        // A reading that cannot start publishes its message in the status.
    });
}

void LessonAudioBarViewModel::onTtsStatus(const TtsStatus &status)
{
    // A reading that starts (from anywhere) ends the recording being played.
    if (status.key && !status.paused && session() && session()->recordings().isPlaying())
        session()->recordings().stopAll();
    // Every status change rebuilds, because the reading half of the bar follows the status.
    rebuild();
}

} // namespace quorvel
