#pragma once
// Keeps the assessment being answered, files completed ones away and builds the
// plain-text report. All state lives in the preference store.

#include "assessment/quotient_assessment.h"
#include "assessment/quotient_questions.h"

#include <QCoroTask>
#include <functional>

namespace quorvel {

class PreferenceStore;

// A failure of a storage operation; the text is shown after the screen's
// "…失敗: ".
class QuotientStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class QuotientStorage {
public:
    static constexpr const char *kCurrentKey = "quotient_current";
    static constexpr const char *kCompletedKey = "quotient_completed";
    static constexpr const char *kRecordPrefix = "quotient_";
    static constexpr int kCompletedLimit = 10;

    struct Deps {
        // The learner's preference store; may answer null when it is not open.
        std::function<PreferenceStore *()> prefs;
        // Microseconds since the Unix epoch; the system clock when empty.
        std::function<qint64()> nowMicros;
    };

    explicit QuotientStorage(Deps deps);

    // Scores the answers against the bank and stores the record as the
    // assessment in progress, with a new id. Fails with the store's error.
    QCoro::Task<void> saveCurrentAssessment(QString ageGroup, QString version, QuotientAnswers answers,
                                            std::optional<QString> childName, std::optional<QString> notes);
    // The assessment in progress, or nothing when there is none or it cannot
    // be read (the stored text is left as it is). Never fails.
    QCoro::Task<std::optional<QuotientAssessment>> getCurrentAssessment();
    // Files the record under its id, puts the id first in the list of the last
    // ten completed ones and removes the assessment in progress.
    QCoro::Task<void> completeAssessment(QuotientAssessment assessment);
    QCoro::Task<void> clearCurrentAssessment();
    // The report text of the record.
    QCoro::Task<QString> exportAssessmentResult(QuotientAssessment assessment);

    // Ids of the completed assessments, newest first (empty when the list is
    // absent or unreadable).
    QStringList completedIds() const;
    // A completed record by id, or nothing when it is absent or unreadable.
    std::optional<QuotientAssessment> completedRecord(const QString &id) const;

    // The message for the learner when the last getCurrentAssessment() set a
    // stored record aside (empty otherwise); reading it clears it.
    QString takeSetAsideNotice();

    // What keeps the record from being shown with the bank: an age group the
    // bank does not have, more answers than it has questions, an answer to a
    // question it does not have. Nothing when it fits.
    static std::optional<QString> mismatchWithBank(const QuotientAssessment &assessment,
                                                   const QList<QuotientQuestion> &bank);

    // The report text; throws QuotientStorageError when an answer names an
    // option its question does not have.
    static QString buildReport(const QuotientAssessment &assessment,
                               const QList<QuotientQuestion> &bank = QuotientQuestions::allQuestions());

    QString _generateAssessmentId(const QString &ageGroup, const QString &version) const;

private:
    PreferenceStore &_prefs() const;
    qint64 _nowMicros() const;

    Deps m_deps;
    QString m_setAsideNotice;
};

} // namespace quorvel
