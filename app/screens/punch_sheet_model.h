#pragma once
// The check-in sheet of a lesson's weekly action: which day it records, the
// questions with any earlier answers, and saving the day.

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppState;
struct LessonA;

class PunchSheetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString heading READ heading NOTIFY openedChanged)
    Q_PROPERTY(QString mainTitle READ mainTitle NOTIFY openedChanged)
    Q_PROPERTY(int day READ day NOTIFY openedChanged)
    Q_PROPERTY(int days READ days NOTIFY openedChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, PrefillRole };
    static constexpr int kSavedMessageMs = 2000;

    explicit PunchSheetModel(QObject *parent = nullptr);
    explicit PunchSheetModel(AppState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Prepares the sheet for the action of a lesson body. The day is the first
    // without a record; when all have one, the last day again, with its answers.
    void open(const LessonA &body, const QString &seasonId, int week);
    // The same for a lesson by its number; false when it has no lesson body.
    Q_INVOKABLE bool openFor(const QString &seasonId, int week);

    QString heading() const;  // "第 2 / 7 天打卡"
    QString mainTitle() const { return m_mainTitle; }
    int day() const { return m_day; }
    int days() const { return m_days; }
    QStringList prompts() const { return m_prompts; }
    QStringList answers() const { return m_answers; }

    // What the learner typed into field row.
    Q_INVOKABLE void setAnswer(int row, const QString &text);
    // "保存今天": stores the trimmed answers for the day and confirms it briefly.
    Q_INVOKABLE void save();

    // The day chosen for a lesson with these records.
    static int dayToRecord(const AppState &app, const QString &seasonId, int week, int days);

Q_SIGNALS:
    void openedChanged();
    void saved();

private:
    QPointer<AppState> m_app;
    QString m_seasonId;
    int m_week = 0;
    int m_day = 1;
    int m_days = 7;
    QString m_mainTitle;
    QStringList m_prompts;
    QStringList m_prefill;
    QStringList m_answers;
};

} // namespace quorvel
