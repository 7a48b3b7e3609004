/*
 * Drives the deep-reading card's controls, choosing between the speech engine reading the lesson's
 * deep-reading text and the downloaded recording of it. attach subscribes to both the recording
 * service and the speech service, and each change goes through rebuild into recompute. recompute
 * derives state, text, icon and progress from both services. This card's own reading wins over any
 * recording state, and a lesson without a manifest entry carrying a deep URL stays plain. Starting
 * either voice stops the other, and the slider only seeks a recording whose key starts with
 * "deep:".
 */
#include "recordings/screens/deep_reading_controls_view_model.h"

#include "content/content.h"
#include "read_aloud/tts_service.h"
#include "records/app_state.h"
#include "recordings/audio_pack_service.h"
#include "recordings/screens/audio_texts.h"
#include "services/entitlement.h"
#include "ui/session.h"

#include <cmath>

namespace quorvel {

DeepReadingControlsViewModel::DeepReadingControlsViewModel(QObject *parent) : ScreenViewModel(parent)
{
    attach();
    rebuild();
}

DeepReadingControlsViewModel::DeepReadingControlsViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, parent)
{
    attach();
    rebuild();
}

// Without a session, no signal is connected and the manifest is not loaded.
void DeepReadingControlsViewModel::attach()
{
    Session *s = session();
    if (!s)
        return;
    AudioPackService &audio = s->recordings();
    connect(&audio, &AudioPackService::changed, this, [this] {
        // A service change can move both the card's state and the slider, so both are refreshed.
        rebuild();
        Q_EMIT positionChanged();
    });
    connect(&audio, &AudioPackService::positionChanged, this, [this] {
        // Paused at the very start reads as not playing: the state follows the position.
        if (session()->recordings().currentKey().startsWith(QLatin1String("deep:")))
            rebuild();
        Q_EMIT positionChanged();
    });
    connect(&audio, &AudioPackService::durationChanged, this, &DeepReadingControlsViewModel::positionChanged);
    // A reading that starts unpaused stops any recording that is playing, so only one voice
    // sounds. Every status change rebuilds because the reading state is shown on this card.
    connect(&s->tts(), &TtsService::statusChanged, this, [this](const TtsStatus &status) {
        if (status.key && !status.paused && session()->recordings().isPlaying())
            session()->recordings().stopAll();
        rebuild();
    });
    // Called after the connections are made, so a change it signals is already heard.
    audio.loadManifest();
}

// An equal value returns early so the card is not rebuilt for nothing.
void DeepReadingControlsViewModel::setSeasonId(const QString &sid)
{
    if (sid == m_sid)
        return;
    m_sid = sid;
    rebuild();
}

void DeepReadingControlsViewModel::setWeek(int week)
{
    if (week == m_week)
        return;
    m_week = week;
    rebuild();
}

// Season s1, week 3 gives s1-w3#deep, which keeps this reading apart from the lesson bar's reading
// key s1#3.
QString DeepReadingControlsViewModel::deepKey() const
{
    return m_sid + QStringLiteral("-w") + QString::number(m_week) + QStringLiteral("#deep");
}

void DeepReadingControlsViewModel::recompute(Session &session)
{
    AudioPackService &audio = session.recordings();
    const TtsStatus status = session.tts().status();
    const auto entry = audio.entryFor(m_sid, m_week);
    // Fields that the chosen branch does not set must read empty or zero, so all of them are
    // cleared first.
    m_progress = 0;
    m_downloadText.clear();
    m_toggleTip.clear();
    m_toggleIcon.clear();
    // Only this card's own reading takes the reading state; readings under other keys fall through
    // to the recording states.
    if (status.key == deepKey()) {
        m_state = QStringLiteral("reading");
        m_toggleTip = status.paused ? QStringLiteral("繼續") : QStringLiteral("暫停");
        m_toggleIcon = status.paused ? QStringLiteral("play") : QStringLiteral("pause");
        // index counts from zero, so the first of 12 parts shows 1/12.
        m_text = QStringLiteral("自動朗讀 · 第 %1/%2 段").arg(status.index + 1).arg(status.total);
        return;
    }
    // With no entry, or an entry without a deep URL, reading aloud is the only thing on offer.
    if (!entry || entry->deepUrl.isEmpty()) {
        m_state = QStringLiteral("plain");
        m_text = QStringLiteral("聽讀深入閱讀");
        return;
    }
    const QString audioKey = QStringLiteral("deep:") + entry->key;
    const bool mine = audio.currentKey() == audioKey;
    const bool playing = mine && audio.isPlaying();
    // A recording held at position 0 does not count as paused, so it falls through to ready
    // instead of offering to resume.
    const bool paused = mine && !audio.isPlaying() && audio.position() >= 1;
    const QString size = sizeMb(entry->deepBytes);
    if (playing || paused) {
        m_state = playing ? QStringLiteral("playing") : QStringLiteral("paused");
        m_toggleTip = playing ? QStringLiteral("暫停") : QStringLiteral("繼續");
        m_toggleIcon = playing ? QStringLiteral("pause") : QStringLiteral("play");
        m_text = playing ? QStringLiteral("深入閱讀錄音播放中") : QStringLiteral("已暫停");
    } else if (audio.deepDownloadingKey() == entry->key) {
        m_state = QStringLiteral("downloading");
        m_progress = audio.deepProgress();
        // Progress runs from 0 to 1 and is shown as a whole percent, so 0.376 shows 38.
        m_text = QStringLiteral("正在下載深入閱讀錄音 %1%（%2 MB）").arg(std::lround(m_progress * 100)).arg(size);
    } else if (audio.isDeepDone(entry->key)) {
        m_state = QStringLiteral("ready");
        // deepSeconds is shown in minutes to one decimal: 390 seconds shows 6.5.
        m_text = QStringLiteral("深入閱讀錄音已就緒（約 %1 分鐘）").arg(QString::number(entry->deepSeconds / 60.0, 'f', 1));
    } else {
        m_state = QStringLiteral("offer");
        m_text = QStringLiteral("聽讀深入閱讀");
        m_downloadText = QStringLiteral("下載深入閱讀錄音（%1 MB）").arg(size);
    }
}

double DeepReadingControlsViewModel::sliderValue() const
{
    if (!session())
        return 0;
    const AudioPackService &audio = session()->recordings();
    return sliderFraction(audio.position(), audio.duration());
}

bool DeepReadingControlsViewModel::sliderEnabled() const
{
    return session() && session()->recordings().duration() >= 1;
}

// Builds newline-joined text: a heading, the need-to-know part, misconceptions under their own
// heading when there are any, then each page's number, paragraphs and non-empty notes. Slides that
// are deep scripts are skipped.
QString DeepReadingControlsViewModel::deepText(const LessonA &a, const std::vector<Slide> &slides)
{
    QStringList lines{QStringLiteral("深入閱讀。")};
    lines << a.needtoknow;
    if (!a.misconceptions.isEmpty())
        lines << QStringLiteral("常見誤區。") << a.misconceptions;
    for (const Slide &slide : slides) {
        if (slide.isDeepScript())
            continue;
        lines << QStringLiteral("第 %1 頁。").arg(slide.n) << slide.paras;
        if (slide.notes && !slide.notes->isEmpty())
            lines << *slide.notes;
    }
    return lines.join(QLatin1Char('\n'));
}

QString DeepReadingControlsViewModel::_deepText() const
{
    // An unknown season, a week of 0 or less, or a week without a lesson gives empty text.
    const Season *s = session()->app().library().season(m_sid);
    const Week *w = (s && m_week > 0) ? s->weekByStart(m_week) : nullptr;
    if (!w || !w->a)
        return {};
    return deepText(*w->a, w->slides);
}

// Acts only on this card's reading; a reading under another key is left alone.
void DeepReadingControlsViewModel::toggleReading()
{
    if (!session())
        return;
    TtsService &tts = session()->tts();
    if (tts.status().key != deepKey())
        return;
    if (tts.status().paused)
        tts.resume();
    else
        tts.pause();
}

void DeepReadingControlsViewModel::stopReading()
{
    if (session())
        session()->tts().stopIf(deepKey());
}

void DeepReadingControlsViewModel::toggleAudio()
{
    if (!session())
        return;
    if (const auto entry = session()->recordings().entryFor(m_sid, m_week))
        session()->recordings().playPauseDeep(*entry);
}

void DeepReadingControlsViewModel::stopAudio()
{
    if (session())
        session()->recordings().stopAll();
}

void DeepReadingControlsViewModel::download()
{
    if (!session())
        return;
    // Any reading stops before the download starts. The download task is not awaited; its progress
    // reaches the card through the service's change signals.
    session()->tts().stop();
    AudioPackService &audio = session()->recordings();
    if (const auto entry = audio.entryFor(m_sid, m_week))
        audio.downloadDeep(*entry, session()->account().baseUrl());
    rebuild();
}

void DeepReadingControlsViewModel::playAudio()
{
    if (!session())
        return;
    session()->tts().stop();
    AudioPackService &audio = session()->recordings();
    if (const auto entry = audio.entryFor(m_sid, m_week))
        audio.playPauseDeep(*entry);
    rebuild();
}

void DeepReadingControlsViewModel::startReading()
{
    if (!session())
        return;
    // The recording stops first so that the reading does not overlap it.
    session()->recordings().stopAll();
    auto start = session()->tts().start(deepKey(), _deepText());
    // A returned message means the reading could not start; it goes out as a notice.
    QCoro::connect(std::move(start), this, [this](const std::optional<QString> &message) {
        if (message)
            Q_EMIT notice(*message);
    });
}

void DeepReadingControlsViewModel::seekTo(double fraction)
{
    if (!session())
        return;
    AudioPackService &audio = session()->recordings();
    // Seeking is ignored until the length is known, and while the player holds anything other than
    // a deep recording.
    if (audio.duration() < 1 || !audio.currentKey().startsWith(QLatin1String("deep:")))
        return;
    audio.seek(seekTarget(fraction, audio.duration()));
}

} // namespace quorvel
