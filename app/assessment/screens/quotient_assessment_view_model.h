#pragma once
// The questionnaire screen: settings, one question at a time, saving and
// submitting, then the result with the chart, the score tiles, the written
// interpretation, earlier assessments and the export. Every text and decision
// is made here; the page only binds.

#include "assessment/quotient_storage.h"
#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QColor>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

struct QuotientOptionRow {
    Q_GADGET
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
public:
    int index = 0;
    QString text;
    QString label;  // getOptionLabel
    bool selected = false;
    bool operator==(const QuotientOptionRow &) const = default;
};

class QuotientOptionListModel : public RowListModel<QuotientOptionRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The assessment screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

struct QuotientScoreTileRow {
    Q_GADGET
    Q_PROPERTY(QString scoreText MEMBER scoreText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString countText MEMBER countText)
    Q_PROPERTY(QColor bandColor MEMBER bandColor)
    Q_PROPERTY(QString changeText MEMBER changeText)
public:
    QString scoreText;
    QString name;
    QString countText;  // "answered/total"
    QColor bandColor;   // the score's band
    QString changeText; // since the last assessment of the same child; empty when none
    bool operator==(const QuotientScoreTileRow &) const = default;
};

class QuotientScoreTileListModel : public RowListModel<QuotientScoreTileRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The assessment screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

struct QuotientHistoryRow {
    Q_GADGET
    Q_PROPERTY(QString dateText MEMBER dateText)
    Q_PROPERTY(QString detailText MEMBER detailText)
public:
    QString dateText;
    QString detailText;
    bool operator==(const QuotientHistoryRow &) const = default;
};

class QuotientHistoryListModel : public RowListModel<QuotientHistoryRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The assessment screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

// A lesson of the course for one of the weakest quotients, found through the
// course search by the quotient's theme words.
struct QuotientLessonRow {
    Q_GADGET
    Q_PROPERTY(QString quotient MEMBER quotient)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
public:
    QString quotient;  // "情商 4 分"
    QString title;     // "第一季 · 第3周 · 暫停"
    QString accessibleName;
    QString seasonId;
    int week = 0;
    bool operator==(const QuotientLessonRow &) const = default;
};

class QuotientLessonListModel : public RowListModel<QuotientLessonRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The assessment screen's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class QuotientAssessmentViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showingResult READ showingResult NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // Settings box
    Q_PROPERTY(QStringList ageGroups READ ageGroups CONSTANT)
    Q_PROPERTY(int ageGroupIndex READ ageGroupIndex NOTIFY changed)
    Q_PROPERTY(bool parentVersion READ parentVersion NOTIFY changed)
    Q_PROPERTY(QString versionHint READ versionHint NOTIFY changed)
    // Progress box
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(QString progressCaption READ progressCaption NOTIFY changed)
    // Question card
    Q_PROPERTY(QString questionTag READ questionTag NOTIFY changed)
    Q_PROPERTY(QString quotientName READ quotientName NOTIFY changed)
    Q_PROPERTY(QString stem READ stem NOTIFY changed)
    Q_PROPERTY(quorvel::QuotientOptionListModel *options READ options CONSTANT)
    Q_PROPERTY(bool guidanceShown READ guidanceShown NOTIFY changed)
    Q_PROPERTY(QString guidance READ guidance NOTIFY changed)
    // Navigation and title actions
    Q_PROPERTY(bool previousShown READ previousShown NOTIFY changed)
    Q_PROPERTY(bool submitShown READ submitShown NOTIFY changed)
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY changed)
    Q_PROPERTY(bool saveShown READ saveShown NOTIFY changed)
    // Result view
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString infoAgeGroup READ infoAgeGroup NOTIFY changed)
    Q_PROPERTY(QString infoVersion READ infoVersion NOTIFY changed)
    Q_PROPERTY(QString infoChildName READ infoChildName NOTIFY changed)
    Q_PROPERTY(QString infoDate READ infoDate NOTIFY changed)
    Q_PROPERTY(QList<int> chartScores READ chartScores NOTIFY changed)
    Q_PROPERTY(QStringList chartNames READ chartNames NOTIFY changed)
    Q_PROPERTY(QString chartNote READ chartNote NOTIFY changed)
    Q_PROPERTY(quorvel::QuotientScoreTileListModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(QString interpretation READ interpretation NOTIFY changed)
    Q_PROPERTY(QString changeCaption READ changeCaption NOTIFY changed)
    Q_PROPERTY(quorvel::QuotientHistoryListModel *history READ history CONSTANT)
    Q_PROPERTY(quorvel::QuotientLessonListModel *lessons READ lessons CONSTANT)
    Q_PROPERTY(QString exportedPath READ exportedPath NOTIFY changed)
    Q_PROPERTY(QString lastMessage READ lastMessage NOTIFY changed)
public:
    explicit QuotientAssessmentViewModel(QObject *parent = nullptr);
    explicit QuotientAssessmentViewModel(Session *session, QObject *parent = nullptr);

    // The tile colour of a score (ARGB): green from 8, blue 6–7, orange 4–5, red below.
    static QColor scoreBandColor(int score);
    // A file name for the exported report: only fixed texts and digits, so
    // nothing from the stored record can change where the file goes.
    static QString exportFileName(const QuotientAssessment &record);

    bool loading() const { return m_loading; }
    bool showingResult() const { return m_showingResult; }
    QString title() const;
    QStringList ageGroups() const { return QuotientQuestions::getAgeGroups(); }
    int ageGroupIndex() const { return int(ageGroups().indexOf(m_ageGroup)); }
    bool parentVersion() const { return m_version == QLatin1String("parent"); }
    QString versionHint() const;
    QString progressText() const;
    double progressValue() const;
    QString progressCaption() const;
    QString questionTag() const;
    QString quotientName() const;
    QString stem() const;
    QuotientOptionListModel *options() { return &m_options; }
    bool guidanceShown() const;
    QString guidance() const;
    bool previousShown() const { return m_position > 0; }
    bool submitShown() const;
    bool nextShown() const { return m_position < m_questions.size() - 1; }
    bool saveShown() const { return !m_answers.empty(); }
    bool hasResult() const { return m_record.has_value(); }
    QString infoAgeGroup() const { return m_ageGroup; }
    QString infoVersion() const;
    QString infoChildName() const;
    QString infoDate() const;
    QList<int> chartScores() const;
    QStringList chartNames() const;
    // The one line under the chart on what the result is and is not; empty
    // without a result.
    QString chartNote() const;
    QuotientScoreTileListModel *tiles() { return &m_tiles; }
    QString interpretation() const;
    QString changeCaption() const { return m_changeCaption; }
    QuotientHistoryListModel *history() { return &m_history; }
    QuotientLessonListModel *lessons() { return &m_lessons; }
    QString exportedPath() const { return m_exportedPath; }
    QString lastMessage() const { return m_lastMessage; }

    // What the screen holds, for tests.
    const QuotientAnswers &answers() const { return m_answers; }
    int position() const { return m_position; }
    int questionCount() const { return int(m_questions.size()); }
    const std::optional<QuotientAssessment> &record() const { return m_record; }

    Q_INVOKABLE void chooseAgeGroup(int index);
    Q_INVOKABLE void chooseVersion(bool parent);
    Q_INVOKABLE void selectOption(int index);
    // Arrow keys: the option before or after the selected one.
    Q_INVOKABLE void moveSelection(int step);
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    // Enter: on to the next question once this one is answered, or to the
    // submission when every question is.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void requestSubmit();
    Q_INVOKABLE void saveProgress();
    Q_INVOKABLE void restart();
    // After the two dialogs: blank texts count as not given.
    Q_INVOKABLE void submit(const QString &childName, const QString &note);
    Q_INVOKABLE void retake();
    Q_INVOKABLE void exportResult();
    // Opens the lesson of a row of `lessons` on top of this page.
    Q_INVOKABLE void openLesson(int row);
    Q_INVOKABLE void openExportedFile();
    Q_INVOKABLE void openExportedFolder();

Q_SIGNALS:
    void submitRequested();

protected:
    void recompute(Session &session) override;

private:
    QCoro::Task<void> _startUp();
    QCoro::Task<void> _save();
    QCoro::Task<void> _submit(std::optional<QString> childName, std::optional<QString> note);
    QCoro::Task<void> _export();
    void _message(const QString &text);
    void _setQuestions(const QString &ageGroup);
    void _refresh();
    void _fillResult();
    std::vector<QuotientLessonRow> _lessonsForWeakest() const;
    const QuotientQuestion *_current() const;

    QuotientStorage &m_storage;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    QString m_ageGroup;
    QString m_version = QStringLiteral("parent");
    QList<QuotientQuestion> m_questions;
    QuotientAnswers m_answers;
    int m_position = 0;
    bool m_showingResult = false;
    std::optional<QuotientAssessment> m_record;
    QString m_changeCaption;
    QString m_exportedPath;
    QString m_lastMessage;
    QuotientOptionListModel m_options;
    QuotientScoreTileListModel m_tiles;
    QuotientHistoryListModel m_history;
    QuotientLessonListModel m_lessons;
};

} // namespace quorvel
