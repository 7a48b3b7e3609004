#pragma once
// The check-in sheet of a lesson's weekly action: which day it records, the
// questions with any earlier answers, and saving the day.

#include "ui/row_list_model.h"
#include "ui/screen_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppState;
struct LessonA;

// One question of the sheet with the answer it starts from.
struct PunchFieldRow {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString prefill MEMBER prefill)
public:
    QString label;
    QString prefill;
};

class PunchFieldListModel : public RowListModel<PunchFieldRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The check-in sheet's view-model owns it.")
public:
    using RowListModel::RowListModel;
};

class PunchSheetViewModel : public ScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString mainTitle READ mainTitle NOTIFY changed)
    Q_PROPERTY(int day READ day NOTIFY changed)
    Q_PROPERTY(int days READ days NOTIFY changed)
    Q_PROPERTY(quorvel::PunchFieldListModel *fields READ fields CONSTANT)
public:
    static constexpr int kSavedMessageMs = 2000;

    explicit PunchSheetViewModel(QObject *parent = nullptr);
    explicit PunchSheetViewModel(Session *session, QObject *parent = nullptr);

    // Prepares the sheet for the action of a lesson body. The day is the first
    // without a record; when all have one, the last day again, with its answers.
    void open(const LessonA &body, const QString &seasonId, int week);
    // The same for a lesson by its number; false when it has no lesson body.
    Q_INVOKABLE bool openFor(const QString &seasonId, int week);

    QString heading() const;  // "第 2 / 7 天打卡"
    QString mainTitle() const { return m_mainTitle; }
    int day() const { return m_day; }
    int days() const { return m_days; }
    PunchFieldListModel *fields() { return &m_fields; }
    QStringList prompts() const { return m_prompts; }
    QStringList answers() const { return m_answers; }

    // What the learner typed into field row.
    Q_INVOKABLE void setAnswer(int row, const QString &text);
    // "保存今天": stores the trimmed answers for the day and confirms it briefly.
    Q_INVOKABLE void save();

    // The day chosen for a lesson with these records.
    static int dayToRecord(const AppState &app, const QString &seasonId, int week, int days);

Q_SIGNALS:
    void saved();

protected:
    // An open sheet keeps what it showed: a change of the records while the
    // learner types must not replace their answers.
    void recompute(Session &) override {}

private:
    QString m_seasonId;
    int m_week = 0;
    int m_day = 1;
    int m_days = 7;
    QString m_mainTitle;
    QStringList m_prompts;
    QStringList m_answers;
    PunchFieldListModel m_fields;
};

} // namespace quorvel
