#pragma once
// The lesson screen: one weekly lesson as a column of cards — the header with
// completion, the slides or the adapted lesson's cards, the review card on
// review lessons, the practice note and the way to the neighbouring lessons.
// Every speakable card is registered in order for read-aloud.

#include "platform/media_controls.h"
#include "read_aloud/reading_follow.h"
#include "screens/choice_judgement.h"
#include "screens/lesson_cards.h"
#include "screens/read_aloud_controls.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"
#include "ui/theme_controller.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quorvel {

class AppState;
class WaitClock;
struct Season;
struct Week;

// A speakable section as it registers for read-aloud.
struct CardSpec {
    int index = 0;  // position among the speakable sections, from 0
    QString title;
    QStringList lines;
    bool operator==(const CardSpec &) const = default;
};

// One card of the lesson's column.
struct LessonSectionRow {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(int speechIndex MEMBER speechIndex)
    Q_PROPERTY(QString sectionTitle MEMBER sectionTitle)
    Q_PROPERTY(int choiceIndex MEMBER choiceIndex)
    Q_PROPERTY(QVariant card MEMBER card)
public:
    // "header", "sparse", "slide", "opening", "choice", "action", "golden",
    // "extras", "folded", "review", "note", "nav"
    QString kind;
    int speechIndex = -1;  // -1: not a speakable section
    QString sectionTitle;
    int choiceIndex = -1;
    QVariant card;         // the card's value (slideCard, actionCard, …) where it has one
};

class LessonSectionListModel : public RowListModel<LessonSectionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The lesson screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class LessonViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seasonId READ seasonId WRITE setSeasonId NOTIFY changed)
    Q_PROPERTY(int week READ week WRITE setWeek NOTIFY changed)
    Q_PROPERTY(bool missing READ missing NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QString missingText READ missingText CONSTANT)
    Q_PROPERTY(QString phaseChip READ phaseChip NOTIFY changed)
    Q_PROPERTY(QString weekChip READ weekChip NOTIFY changed)
    Q_PROPERTY(QString lessonTitle READ lessonTitle NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(QString doneText READ doneText NOTIFY changed)
    Q_PROPERTY(QColor doneColor READ doneColor NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)
    Q_PROPERTY(QString noteText READ noteText NOTIFY noteTextChanged)
    Q_PROPERTY(QString previousText READ previousText NOTIFY changed)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed)
    Q_PROPERTY(QString nextText READ nextText NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(QString readingKey READ readingKey NOTIFY changed)
    Q_PROPERTY(quorvel::LessonSectionListModel *sections READ sections CONSTANT)
    // Read-aloud: the follow-along of this lesson's reading and its controls.
    Q_PROPERTY(quorvel::ReadingFollow *follow READ follow NOTIFY followChanged)
    Q_PROPERTY(QColor followAccent READ followAccent NOTIFY changed)
    Q_PROPERTY(QString ttsActionTip READ ttsActionTip NOTIFY ttsChanged)
    Q_PROPERTY(QString ttsActionIcon READ ttsActionIcon NOTIFY ttsChanged)
    Q_PROPERTY(bool readingThis READ readingThis NOTIFY ttsChanged)
    Q_PROPERTY(bool barVisible READ barVisible NOTIFY ttsChanged)
    Q_PROPERTY(bool barPaused READ barPaused NOTIFY ttsChanged)
    Q_PROPERTY(QString barIcon READ barIcon NOTIFY ttsChanged)
    Q_PROPERTY(QString barText READ barText NOTIFY ttsChanged)
    Q_PROPERTY(QString barCounter READ barCounter NOTIFY ttsChanged)
    Q_PROPERTY(QString barToggleText READ barToggleText NOTIFY ttsChanged)
    Q_PROPERTY(QString barToggleIcon READ barToggleIcon NOTIFY ttsChanged)
public:
    static constexpr int kNoteSaveDelayMs = 600;
    static constexpr int kConfirmMs = 2000;
    static constexpr int kSparseChars = 200;
    static constexpr QRgb kDoneColor = 0xFF31695F;
    // An engine message stays this long unless dismissed.
    static constexpr int kEngineNoticeMs = 10000;

    explicit LessonViewModel(QObject *parent = nullptr);
    explicit LessonViewModel(Session *session, QObject *parent = nullptr);
    // Leaving the screen keeps what was typed.
    ~LessonViewModel() override;

    QString seasonId() const { return m_seasonId; }
    void setSeasonId(const QString &id);
    int week() const { return m_week; }
    void setWeek(int week);

    bool missing() const { return m_missing; }
    QString pageTitle() const { return m_pageTitle; }
    QString missingText() const { return QStringLiteral("這一課的資料還沒有上傳。"); }
    QString phaseChip() const { return m_phaseChip; }
    QString weekChip() const { return m_weekChip; }
    QString lessonTitle() const { return m_lessonTitle; }
    bool done() const { return m_done; }
    QString doneText() const;
    QColor doneColor() const;
    QString infoText() const { return m_info; }
    QString noteText() const { return m_noteText; }
    QString previousText() const { return m_previousText; }
    bool hasPrevious() const { return m_previous > 0; }
    QString nextText() const { return m_nextText; }
    bool hasNext() const { return m_next > 0; }
    QString deckKey() const { return m_deckKey; }
    QString readingKey() const { return m_readingKey; }
    LessonSectionListModel *sections() { return &m_sections; }

    // The speakable sections in screen order; the read-aloud attaches here.
    const std::vector<CardSpec> &cardSpecs() const { return m_specs; }

    ReadingFollow *follow() const { return m_follow; }
    QColor followAccent() const { return followAccentColor(ThemeController::instance().dark()); }
    const SpeechPlan &plan() const { return m_plan; }
    QString ttsActionTip() const { return m_action.tip; }
    QString ttsActionIcon() const { return m_action.icon; }
    // This lesson's reading is in progress or paused.
    bool readingThis() const { return m_action.does != TtsActionView::Does::Start; }
    bool barVisible() const { return m_bar.visible; }
    bool barPaused() const { return m_bar.paused; }
    QString barIcon() const { return m_bar.icon; }
    QString barText() const { return m_bar.text; }
    QString barCounter() const { return m_bar.counter; }
    QString barToggleText() const { return m_bar.toggleText; }
    QString barToggleIcon() const { return m_bar.toggleIcon; }

    // The lesson list the follow-along scrolls (the list is its own viewport).
    Q_INVOKABLE void attachList(QQuickItem *list);
    // Every scroll the learner makes: wheel, drag, keys, scroll bar.
    Q_INVOKABLE void userScrolled();
    // The title-bar button: start, pause or resume this lesson's reading.
    Q_INVOKABLE void ttsAction();
    // The bar's buttons, for the reading of whichever key is shown.
    Q_INVOKABLE void barToggle();
    Q_INVOKABLE void barStop();
    Q_INVOKABLE void startReading();
    // The engine guide, from the audio bar's help.
    Q_INVOKABLE void openGuide();
    // Reads the lesson from this speakable section on.
    Q_INVOKABLE void startReadingAt(int section);
    // Space pauses or resumes this lesson's reading, Escape stops it; other
    // keys, or no reading of this lesson, are left to the page.
    Q_INVOKABLE bool handleReadingKey(int key);
    Q_INVOKABLE void refreshReading();
    // The section this lesson's reading is in, -1 when it is not being read;
    // the next section with something to read after it, -1 when none.
    int readingSection() const;
    int sectionAfter(int section) const;
    // Reads on from the start of the next section.
    Q_INVOKABLE void nextSection();
    // A command of the desktop's media keys: what Space, Escape and the next
    // section do on the page.
    void mediaCommand(MediaControls::Command command);
    bool notePending() const { return m_noteTimer.isActive(); }

    // The scene judgement card of judgement i (it keeps its pick while the screen lives).
    Q_INVOKABLE quorvel::ChoiceJudgement *choiceCard(int i);
    // Whether a fold is open; folds start closed each time the screen opens.
    Q_INVOKABLE bool isOpen(const QString &fold) const { return m_open.contains(fold); }
    Q_INVOKABLE void setOpen(const QString &fold, bool open);

    Q_INVOKABLE void toggleDone();
    // Each change of the note field; it is saved 600 ms after the last one.
    Q_INVOKABLE void editNote(const QString &text);
    // Saves a note still waiting for its timer, at once.
    Q_INVOKABLE void flushNote();
    Q_INVOKABLE void openPrevious();
    Q_INVOKABLE void openNext();

protected:
    void recompute(Session &session) override;

Q_SIGNALS:
    void noteTextChanged();
    void followChanged();
    void ttsChanged();

private:
    void open();
    void _preparePlan(const std::vector<SpeechBlock> &blocks);
    void _onTtsStatus(const TtsStatus &status);
    void _releaseFollow();
    void _showMedia(const TtsStatus &status);
    void _releaseMedia();
    void saveNote();
    void go(int week);

    QString m_seasonId;
    int m_week = 0;
    bool m_opened = false;
    bool m_missing = true;
    QString m_pageTitle = QStringLiteral("課程");
    QString m_phaseChip;
    QString m_weekChip;
    QString m_lessonTitle;
    bool m_done = false;
    QString m_info;
    QString m_deckKey;
    QString m_readingKey;
    QString m_previousText;
    int m_previous = 0;
    QString m_nextText;
    int m_next = 0;
    bool m_noteLoaded = false;
    QString m_noteText;
    QTimer m_noteTimer;
    QPointer<AppState> m_app;
    std::vector<CardSpec> m_specs;
    std::vector<ChoiceJudgement *> m_choices;  // children: the view must not own them
    QSet<QString> m_open;
    LessonSectionListModel m_sections;

    SpeechPlan m_plan;
    QString m_planSignature;
    QPointer<ReadingFollow> m_follow;
    QPointer<TtsService> m_tts;
    ListFollowView m_followView;
    std::shared_ptr<WaitClock> m_clock;
    QElapsedTimer m_elapsed;
    std::shared_ptr<MediaControls> m_media;
    TtsNoticeFilter m_notices;
    TtsActionView m_action;
    TtsBarView m_bar;
};

} // namespace quorvel
