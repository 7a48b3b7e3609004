/*
 * Drives the check-in sheet for one lesson week as a flat list model whose rows are the check-in
 * prompts, each with an earlier answer to prefill. open, or openFor after it looks the lesson body
 * up by season and week, resets the model, picks the day to record from the stored punches and
 * copies the prefill into the editable answers. The view then calls setAnswer per row and finally
 * save, which writes the trimmed answers for the chosen day to the app state. The state is held
 * through a guarded pointer, so every entry point does nothing once it is gone.
 */
#include "screens/punch_sheet_model.h"

#include "records/app_state.h"
#include "records/weekly_logic.h"
#include "screens/app_context.h"
#include "ui/transient_messages.h"

namespace quorvel {

// Without an explicit state the model binds to the state of the app-wide context.
PunchSheetModel::PunchSheetModel(QObject *parent) : PunchSheetModel(AppContext::instance().app(), parent) {}

PunchSheetModel::PunchSheetModel(AppState *state, QObject *parent) : QAbstractListModel(parent), m_app(state) {}

int PunchSheetModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_prompts.size());
}

QVariant PunchSheetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case LabelRole: return m_prompts[index.row()];
    // value() yields an empty string for a missing row; open keeps prefill the same length as the
    // prompts.
    case PrefillRole: return m_prefill.value(index.row());
    default: return {};
    }
}

QHash<int, QByteArray> PunchSheetModel::roleNames() const
{
    return {{LabelRole, "label"}, {PrefillRole, "prefill"}};
}

int PunchSheetModel::dayToRecord(const AppState &app, const QString &seasonId, int week, int days)
{
    // Scans days 1 to days for the first day with no stored punch. With days 7 and days 1–2
    // recorded this returns 3; with all seven recorded it returns 7. With days 0 or less the loop
    // is skipped and days itself is returned.
    for (int d = 1; d <= days; ++d)
        if (!app.punchOf(seasonId, week, d))
            return d;
    return days;
}

void PunchSheetModel::open(const LessonA &body, const QString &seasonId, int week)
{
    if (!m_app)
        return;
    // Every field that data() reads changes inside the reset, so views never see prompts and
    // prefill of different lengths.
    beginResetModel();
    m_seasonId = seasonId;
    m_week = week;
    m_days = checkinDayCount(body.checkin);
    m_mainTitle = body.mainTitle;
    m_prompts = checkinPrompts(body.checkin);
    m_day = dayToRecord(*m_app, seasonId, week, m_days);
    // Earlier answers exist only when the last day is recorded again.
    const auto existing = m_app->punchOf(seasonId, week, m_day);
    const QStringList earlier = existing ? punchAnswers(*existing) : QStringList();
    m_prefill.clear();
    for (qsizetype i = 0; i < m_prompts.size(); ++i)
        m_prefill << earlier.value(i);
    // Answers start as copies of the prefill, so saving untouched fields stores the earlier text
    // again.
    m_answers = m_prefill;
    endResetModel();
    Q_EMIT openedChanged();
}

bool PunchSheetModel::openFor(const QString &seasonId, int week)
{
    if (!m_app)
        return false;
    const Season *season = m_app->library().season(seasonId);
    const Week *w = season ? season->weekByStart(week) : nullptr;
    if (!w || !w->a)
        return false;
    open(*w->a, seasonId, week);
    return true;
}

QString PunchSheetModel::heading() const
{
    return QStringLiteral("第 %1 / %2 天打卡").arg(m_day).arg(m_days);
}

void PunchSheetModel::setAnswer(int row, const QString &text)
{
    // Rows outside the prompts are ignored.
    if (row >= 0 && row < m_answers.size())
        m_answers[row] = text;
}

void PunchSheetModel::save()
{
    // Nothing is saved until open has set a season.
    if (!m_app || m_seasonId.isEmpty())
        return;
    QStringList answers;
    // Trimming happens only here, so m_answers keeps the text exactly as typed.
    for (const auto &a : m_answers)
        answers << a.trimmed();
    m_app->savePunch(m_seasonId, m_week, m_day, answers);
    Q_EMIT saved();
    TransientMessages::instance().show(QStringLiteral("✓ 第 %1 天已記錄").arg(m_day), kSavedMessageMs);
}

} // namespace quorvel
