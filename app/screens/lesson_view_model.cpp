/*
 * Drives the lesson screen. Setting both the season and the week calls open(). Once, it loads the
 * note, creates the choice judgement cards and marks the lesson as last opened. recompute then
 * lays out the card rows, registers each speakable card as a CardSpec in screen order, and turns
 * those specs into a speech plan and its follow-along. Reading commands go to the session's
 * TtsService using chunk offsets from that plan. Each status change refreshes the title-bar
 * action, the audio bar and the desktop media controls. Note edits are saved after a delay, or at
 * once on quit, navigation and destruction.
 */
#include "screens/lesson_view_model.h"

#include "platform/platform.h"
#include "platform/wait_clock.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/sleep_timer.h"
#include "read_aloud/tts_service.h"
#include "read_aloud/reading_plan.h"
#include "records/app_state.h"
#include "screens/course_style.h"
#include "routes/course_routes.h"
#include "ui/navigator.h"
#include "ui/session.h"
#include "ui/theme_controller.h"
#include "ui/transient_messages.h"

#include <QCoreApplication>
#include <algorithm>

namespace quorvel {

// Uses the current session, which may be null.
LessonViewModel::LessonViewModel(QObject *parent) : LessonViewModel(Session::current(), parent) {}

LessonViewModel::LessonViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    // Without a session m_app stays null, so open, toggleDone and saveNote do nothing.
    if (session)
        m_app = &session->app();
    // Every accepted edit restarts this single-shot timer, so the save happens 600 ms after the
    // last keystroke.
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(kNoteSaveDelayMs);
    connect(&m_noteTimer, &QTimer::timeout, this, &LessonViewModel::saveNote);
    // Closing the window ends the program: what was typed is saved first.
    if (QCoreApplication *qapp = QCoreApplication::instance())
        connect(qapp, &QCoreApplication::aboutToQuit, this, &LessonViewModel::flushNote);
    // A theme change rebuilds the rows, so colours taken from ThemeController in recompute are
    // fetched again.
    connect(&ThemeController::instance(), &ThemeController::changed, this, &LessonViewModel::rebuild);
    m_clock = std::make_shared<QtWaitClock>();
    m_followView.setOnUserScroll([this] { userScrolled(); });
    // Maps a speech block to the index of the row whose speechIndex equals it, or -1 when no row
    // carries it.
    m_followView.setRowOfBlock([this](int block) {
        const auto &rows = m_sections.rows();
        const auto it = std::find_if(rows.cbegin(), rows.cend(), [block](const LessonSectionRow &r) { return r.speechIndex == block; });
        return it == rows.cend() ? -1 : int(it - rows.cbegin());
    });
    // ReadingFollow reads this clock through the lambda passed in _preparePlan.
    m_elapsed.start();
    if (session) {
        TtsService &tts = session->tts();
        m_tts = &tts;
        m_media = session->platform().mediaControls;
        connect(&tts, &TtsService::statusChanged, this, &LessonViewModel::_onTtsStatus);
        // Starts from the service's current status, so a screen opened during a reading shows it.
        m_action = ttsActionView(tts.status(), m_readingKey);
        m_bar = ttsBarView(tts.status());
    }
    rebuild();
}

LessonViewModel::~LessonViewModel()
{
    // Saving announces a change of the records; this screen no longer follows them.
    if (m_app)
        disconnect(m_app, nullptr, this, nullptr);
    // Saves only if an edit is still waiting for the timer.
    flushNote();
    _releaseFollow();
    _releaseMedia();
    // Leaving the lesson ends any reading in progress (the service may
    // already be gone when the program ends).
    if (m_tts) {
        disconnect(m_tts, nullptr, this, nullptr);
        // The stop is unconditional: a reading of another key ends too.
        m_tts->stop();
    }
}

void LessonViewModel::setSeasonId(const QString &id)
{
    // An unchanged value neither reopens nor rebuilds.
    if (id == m_seasonId)
        return;
    m_seasonId = id;
    open();
}

void LessonViewModel::setWeek(int week)
{
    if (week == m_week)
        return;
    m_week = week;
    open();
}

// Once both arguments are known: the lesson becomes the last one opened before
// any card is drawn (its slides' reading aids follow the last lesson).
void LessonViewModel::open()
{
    // Opening needs a non-empty season, a positive week and the records. m_opened makes it happen
    // at most once per screen; later changes to the season or week only rebuild.
    if (m_seasonId.isEmpty() || m_week <= 0 || m_opened || !m_app) {
        rebuild();
        return;
    }
    m_opened = true;
    const Season *s = m_app->library().season(m_seasonId);
    const Week *w = s ? s->weekByStart(m_week) : nullptr;
    if (w && !w->missing) {
        m_deckKey = AppState::deckKey(s->id, *w);
        // The reading key is the season id, '#', and the week number.
        m_readingKey = s->id + QLatin1Char('#') + QString::number(w->week);
        if (Session *session = this->session()) {
            m_action = ttsActionView(session->tts().status(), m_readingKey);
            Q_EMIT ttsChanged();
        }
        const auto note = m_app->notes().find(m_deckKey);
        m_noteText = note ? *note : QString();
        // Until this point editNote ignores edits, so the field's initial empty text cannot
        // overwrite a stored note.
        m_noteLoaded = true;
        if (w->a) {
            for (size_t i = 0; i < w->a->choices.size(); ++i) {
                auto *card = new ChoiceJudgement(this);
                card->setChoice(w->a->choices[i], int(i));
                m_choices.push_back(card);
            }
        }
        Q_EMIT noteTextChanged();
        m_app->setLast(m_deckKey);  // announces a change, which rebuilds
        return;
    }
    // A season or week that is not found still sets m_opened, so recompute shows the missing page.
    rebuild();
}

QString LessonViewModel::doneText() const
{
    return m_done ? QStringLiteral("已完成 · 點擊取消") : QStringLiteral("標記完成");
}

QColor LessonViewModel::doneColor() const
{
    // Not done: the kit's default filled colour.
    return m_done ? QColor::fromRgba(kDoneColor) : ThemeController::instance().role(QStringLiteral("primary"));
}

void LessonViewModel::recompute(Session &session)
{
    AppState &app = session.app();
    const Season *s = app.library().season(m_seasonId);
    const Week *w = (s && m_week > 0) ? s->weekByStart(m_week) : nullptr;
    m_specs.clear();
    // Until open() has run, the screen shows as missing and draws no rows.
    if (!w || w->missing || !m_opened) {
        m_missing = true;
        m_pageTitle = QStringLiteral("課程");
        m_sections.setRows({});
        return;
    }
    m_missing = false;
    m_done = app.isDone(m_deckKey);
    m_pageTitle = QStringLiteral("第") + w->label + QStringLiteral("周 · ") + w->title;
    const Phase *phase = app.phaseOf(*s, *w);
    m_phaseChip = phase ? phase->name : QString();
    m_weekChip = weekHeading(*w);
    m_lessonTitle = w->title;
    if (!w->a)
        m_info = QStringLiteral("%1 頁 · 約").arg(w->slideCount) + fmtChars(w->chars) + QStringLiteral("字");
    else
        m_info = QStringLiteral("A 檔改編 · 主線約 %1 分鐘 · %2 個場景判斷").arg(w->a->minutes()).arg(w->a->choices.size());

    const Neighbors nb = app.neighbors(*s, *w);
    m_previous = nb.previous ? nb.previous->week : 0;
    m_previousText = nb.previous ? QStringLiteral("← ") + weekHeading(*nb.previous) : QString();
    m_next = nb.next ? nb.next->week : 0;
    m_nextText = nb.next ? weekHeading(*nb.next) + QStringLiteral(" →") : QStringLiteral("已是最後一課");

    // The speakable sections, in the order the cards are built below.
    const std::vector<SpeechSection> speech = lessonSpeechSections(*w);
    for (size_t i = 0; i < speech.size(); ++i)
        m_specs.push_back({int(i), speech[i].title, speech[i].lines});
    // Each speakable() call takes the next CardSpec, so these calls must follow
    // lessonSpeechSections' order. The assert below checks that the counts match.
    int next = 0;
    std::vector<LessonSectionRow> rows;
    auto speakable = [&](QString kind, QVariant card = {}, int choice = -1) {
        const CardSpec &spec = m_specs.at(size_t(next));
        rows.push_back({std::move(kind), spec.index, spec.title, choice, std::move(card)});
        ++next;
    };
    // Plain rows get speechIndex -1, so the row lookup for the follow-along never lands on them.
    auto plain = [&](QString kind, QVariant card = {}) { rows.push_back({std::move(kind), -1, {}, -1, std::move(card)}); };

    speakable(QStringLiteral("header"));
    if (w->chars < kSparseChars)
        plain(QStringLiteral("sparse"));
    plain(QStringLiteral("audio"));
    if (!w->a) {
        const Phonetics &ph = app.phonetics();
        const auto last = app.lastPos();
        // The aids follow the last-opened lesson, which open() set to this one through setLast.
        // The lambda holds references to ph and last.
        const Annotator annotate = [&ph, &last](const QString &t) { return annotatePhonetics(t, ph, last); };
        const Assets *assets = session.platform().assets.get();
        for (const Slide &slide : w->slides)
            speakable(QStringLiteral("slide"), QVariant::fromValue(slideCard(slide, annotate, assets)));
    } else {
        const LessonA &a = *w->a;
        speakable(QStringLiteral("opening"), QVariant::fromValue(TextCardData{a.opening, a.promise}));
        for (size_t i = 0; i < a.choices.size(); ++i)
            speakable(QStringLiteral("choice"), {}, int(i));
        const QColor quiet = ThemeController::instance().role(QStringLiteral("onSurfaceVariant"));
        speakable(QStringLiteral("action"), QVariant::fromValue(actionCard(a, s->id, w->week, app, quiet)));
        if (!a.golden.isEmpty())
            speakable(QStringLiteral("golden"), QVariant::fromValue(TextCardData{a.golden, {}}));
        if (!a.cheatsheet.isEmpty() || !a.speedtips.isEmpty() || !a.eyeText.isEmpty() || !a.talk.isEmpty())
            speakable(QStringLiteral("extras"), QVariant::fromValue(extrasCard(a)));
        speakable(QStringLiteral("folded"), QVariant::fromValue(foldedCard(a, w->slides, m_deckKey)));
    }
    Q_ASSERT(size_t(next) == m_specs.size());
    // The review card appears only when the title contains "覆盤" and reviewCard returns a value.
    if (w->title.contains(QStringLiteral("覆盤"))) {
        if (const auto review = reviewCard(app, s->id))
            plain(QStringLiteral("review"), QVariant::fromValue(*review));
    }
    plain(QStringLiteral("note"));
    plain(QStringLiteral("nav"));
    m_sections.setRows(std::move(rows));

    std::vector<SpeechBlock> blocks;
    blocks.reserve(m_specs.size());
    for (const CardSpec &spec : m_specs)
        blocks.push_back({spec.index, spec.lines});
    _preparePlan(blocks);
}

// The plan and its follow-along are made again only when the lesson's
// sections change (another lesson, other line lengths).
void LessonViewModel::_preparePlan(const std::vector<SpeechBlock> &blocks)
{
    // When the signature is unchanged and a follow exists, both are kept. Rebuilds caused by a
    // theme change or a done toggle then leave the follow-along as it is.
    const QString signature = planSignature(m_readingKey, blocks);
    if (signature == m_planSignature && m_follow)
        return;
    m_plan = buildSpeechPlan(blocks, splitForSpeech);
    // The old follow is released before the new one is created and followChanged is emitted.
    _releaseFollow();
    m_follow = new ReadingFollow(m_readingKey, m_plan, session() ? &session()->tts() : nullptr, &m_followView,
                                 ReadingFollow::Deps{m_clock, [this] { return m_elapsed.elapsed(); }}, this);
    m_planSignature = signature;
    Q_EMIT followChanged();
}

void LessonViewModel::_releaseFollow()
{
    if (!m_follow)
        return;
    m_follow->release();
    m_follow->deleteLater();
    // Cleared at once so readingSection and startReadingAt see no follow while the deletion is
    // still pending.
    m_follow = nullptr;
}

void LessonViewModel::attachList(QQuickItem *list)
{
    m_followView.setList(list);
}

void LessonViewModel::userScrolled()
{
    // Cancels any automatic scroll in progress before the follow learns of the scroll.
    m_followView.cancel();
    if (m_follow)
        m_follow->onUserScroll();
}

void LessonViewModel::_onTtsStatus(const TtsStatus &status)
{
    m_action = ttsActionView(status, m_readingKey);
    m_bar = ttsBarView(status);
    Q_EMIT ttsChanged();
    _showMedia(status);
    // m_notices decides whether this status carries a message. Its button opens the text-to-speech
    // settings, falling back to the desktop speech settings and then to a hint.
    const std::optional<QString> message = m_notices.next(status);
    if (!message)
        return;
    TransientMessages::instance().showNow(*message, kEngineNoticeMs, QStringLiteral("語音設置"), [] {
        if (!TtsService::openTtsSettings() && !DesktopSpeechSettings::open())
            TransientMessages::instance().show(QStringLiteral("無法自動打開，請到系統設置裏找「文字轉語音輸出」"));
    });
}

void LessonViewModel::ttsAction()
{
    Session *s = session();
    if (!s || m_missing)
        return;
    // Decided from the service's current status, not from the cached m_action.
    switch (ttsActionView(s->tts().status(), m_readingKey).does) {
    case TtsActionView::Does::Start:
        startReading();
        break;
    case TtsActionView::Does::Pause:
        s->tts().pause();
        break;
    case TtsActionView::Does::Resume:
        s->tts().resume();
        break;
    }
}

void LessonViewModel::barToggle()
{
    Session *s = session();
    if (!s)
        return;
    // Acts on whatever reading the service holds, not only this lesson's.
    if (s->tts().status().paused)
        s->tts().resume();
    else
        s->tts().pause();
}

void LessonViewModel::barStop()
{
    if (Session *s = session())
        s->tts().stop();
}

void LessonViewModel::openGuide()
{
    Navigator::instance().push(TtsGuideRoute{});
}

void LessonViewModel::startReading()
{
    startReadingAt(0);
}

void LessonViewModel::startReadingAt(int section)
{
    Session *s = session();
    if (!s || m_missing || !m_follow)
        return;
    // blockOf gives each chunk's block. For example, with blockOf [0,0,1,3,3] and section 2, the
    // first match is index 3 (block 3), because block 2 has no chunks.
    const auto first = std::find_if(m_plan.blockOf.cbegin(), m_plan.blockOf.cend(), [section](int b) { return b >= section; });
    if (first == m_plan.blockOf.cend())
        return;
    const int base = int(first - m_plan.blockOf.cbegin());
    TtsService &tts = s->tts();
    tts.stop();  // a recording that plays stops itself when a reading starts
    // Status indices count from the started tail, so the base maps them back into the whole plan.
    m_follow->setChunkBase(base);
    // The sleep timer's "end of this section" goes by the lesson's sections.
    s->sleepTimer().setSections(m_readingKey, [blockOf = m_plan.blockOf, base](int index) {
        // A relative index past the end yields -1.
        return blockOf.value(base + index, -1);
    });
    tts.start(m_readingKey, QString(), m_plan.chunks.mid(base));
}

bool LessonViewModel::handleReadingKey(int key)
{
    Session *s = session();
    if (!s || !readingThis())
        return false;
    // Space and Escape act only while this lesson is being read.
    if (key == Qt::Key_Space) {
        barToggle();
        return true;
    }
    if (key == Qt::Key_Escape) {
        barStop();
        return true;
    }
    return false;
}

void LessonViewModel::refreshReading()
{
    Session *s = session();
    if (!s)
        return;
    // Reinitialises the engine, then reads again from the first section.
    s->tts().reinit();
    startReading();
}

// ---- the desktop's media keys ---------------------------------------------------------------

namespace {
// The lesson whose reading the media keys act on. Every lesson screen hears
// each status, in no set order: only the one that showed its reading lets go.
QPointer<LessonViewModel> &mediaOwner()
{
    static QPointer<LessonViewModel> owner;
    return owner;
}
} // namespace

int LessonViewModel::readingSection() const
{
    if (!m_tts || !m_follow || !readingThis())
        return -1;
    const TtsStatus status = m_tts->status();
    // An index at or past the total means nothing is left to read.
    if (status.index >= status.total)
        return -1;
    // For example, with base 3 and status index 1, chunk 4 gives its block.
    return m_plan.blockOf.value(m_follow->chunkBase() + status.index, -1);
}

int LessonViewModel::sectionAfter(int section) const
{
    if (section < 0)
        return -1;
    // With blockOf [0,0,1,3,3], the section after 1 is 3.
    const auto it = std::find_if(m_plan.blockOf.cbegin(), m_plan.blockOf.cend(), [section](int b) { return b > section; });
    return it == m_plan.blockOf.cend() ? -1 : *it;
}

void LessonViewModel::nextSection()
{
    const int next = sectionAfter(readingSection());
    if (next >= 0)
        startReadingAt(next);
}

void LessonViewModel::mediaCommand(MediaControls::Command command)
{
    Session *s = session();
    if (!s || !readingThis())
        return;
    // Play and Pause toggle only when the state differs, so a Play while playing does nothing.
    const bool paused = s->tts().status().paused;
    switch (command) {
    case MediaControls::Command::Play:
        if (paused)
            barToggle();
        break;
    case MediaControls::Command::Pause:
        if (!paused)
            barToggle();
        break;
    case MediaControls::Command::PlayPause:
        barToggle();
        break;
    case MediaControls::Command::Stop:
        barStop();
        break;
    case MediaControls::Command::Next:
        nextSection();
        break;
    }
}

void LessonViewModel::_showMedia(const TtsStatus &status)
{
    MediaControls *media = m_media.get();
    if (!media)
        return;
    // Only a status of this lesson's key claims the controls; any other status goes to
    // _releaseMedia, which acts only for the owner.
    if (!m_readingKey.isEmpty() && status.key == m_readingKey) {
        mediaOwner() = this;
        // The QPointer drops commands that arrive after this view model is gone.
        media->onCommand = [self = QPointer<LessonViewModel>(this)](MediaControls::Command c) {
            if (self)
                self->mediaCommand(c);
        };
        // The third field says whether a next section exists, and so whether Next is offered.
        media->show({true, status.paused, sectionAfter(readingSection()) >= 0,
                     m_lessonTitle.isEmpty() ? m_pageTitle : m_lessonTitle});
        return;
    }
    _releaseMedia();
}

void LessonViewModel::_releaseMedia()
{
    // Only the owner clears the controls, so a screen hearing another lesson's status leaves them
    // alone.
    if (mediaOwner() != this)
        return;
    mediaOwner() = nullptr;
    if (m_media) {
        m_media->onCommand = nullptr;
        m_media->show({});
    }
}

ChoiceJudgement *LessonViewModel::choiceCard(int i)
{
    // An out-of-range index gives nullptr.
    if (i < 0 || size_t(i) >= m_choices.size())
        return nullptr;
    return m_choices[size_t(i)];
}

void LessonViewModel::setOpen(const QString &fold, bool open)
{
    if (open)
        m_open.insert(fold);
    else
        m_open.remove(fold);
}

void LessonViewModel::toggleDone()
{
    if (m_missing || !m_app)
        return;
    // Read before toggling, so the message appears only when the lesson is being marked done.
    const bool wasDone = m_app->isDone(m_deckKey);
    m_app->toggleDone(m_deckKey);
    if (!wasDone)
        TransientMessages::instance().show(QStringLiteral("已完成 ✓ 給自己一點掌聲"), kConfirmMs);
}

void LessonViewModel::editNote(const QString &text)
{
    // Ignored until the note is loaded, and when the text is unchanged.
    if (!m_noteLoaded || text == m_noteText)
        return;
    m_noteText = text;
    m_noteTimer.start();
}

void LessonViewModel::flushNote()
{
    if (!m_noteTimer.isActive())
        return;
    m_noteTimer.stop();
    saveNote();
}

void LessonViewModel::saveNote()
{
    // The records may already be gone when the program ends.
    if (m_app)
        m_app->saveNote(m_deckKey, m_noteText.trimmed());
}

void LessonViewModel::go(int week)
{
    // A week of 0 means there is no neighbour. The flush runs before replace so the note is saved
    // under this lesson's key.
    if (week <= 0)
        return;
    flushNote();
    Navigator::instance().replace(LessonRoute{m_seasonId, week});
}

void LessonViewModel::openPrevious()
{
    go(m_previous);
}

void LessonViewModel::openNext()
{
    go(m_next);
}

} // namespace quorvel
