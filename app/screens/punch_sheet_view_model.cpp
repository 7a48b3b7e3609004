/*
 * Runs the same check-in sheet as a screen view-model: the session supplies the app state, and the
 * prompts with their prefill go into an owned row model that the view binds to. open picks the
 * day, fills the rows and the editable answers, and emits changed. setAnswer edits the answers,
 * and save writes them trimmed for the chosen day. Because recompute is empty, a change of the
 * records while the sheet is open does not rebuild it.
 */
#include "screens/punch_sheet_view_model.h"

#include "records/app_state.h"
#include "records/weekly_logic.h"
#include "ui/session.h"
#include "ui/transient_messages.h"

namespace quorvel {

PunchSheetViewModel::PunchSheetViewModel(QObject *parent) : PunchSheetViewModel(Session::current(), parent) {}

PunchSheetViewModel::PunchSheetViewModel(Session *session, QObject *parent)
    : ScreenViewModel(session, RebuiltByOwner{}, parent)
{
}

// Works like the list model's version: with days 5 and only day 1 missing it returns 1, even when
// later days are recorded.
int PunchSheetViewModel::dayToRecord(const AppState &app, const QString &seasonId, int week, int days)
{
    for (int d = 1; d <= days; ++d)
        if (!app.punchOf(seasonId, week, d))
            return d;
    return days;
}

void PunchSheetViewModel::open(const LessonA &body, const QString &seasonId, int week)
{
    // Without an app state open leaves every field as it was.
    const AppState *a = app();
    if (!a)
        return;
    m_seasonId = seasonId;
    m_week = week;
    m_days = checkinDayCount(body.checkin);
    m_mainTitle = body.mainTitle;
    m_prompts = checkinPrompts(body.checkin);
    m_day = dayToRecord(*a, seasonId, week, m_days);
    // Earlier answers exist only when the last day is recorded again.
    const auto existing = a->punchOf(seasonId, week, m_day);
    const QStringList earlier = existing ? punchAnswers(*existing) : QStringList();
    std::vector<PunchFieldRow> rows;
    m_answers.clear();
    // Rows and answers are built in one pass, so row i of the field list and m_answers[i] refer to
    // the same prompt.
    for (qsizetype i = 0; i < m_prompts.size(); ++i) {
        rows.push_back({m_prompts[i], earlier.value(i)});
        m_answers << earlier.value(i);
    }
    // The whole field list is replaced at once rather than edited row by row.
    m_fields.resetRows(std::move(rows));
    Q_EMIT changed();
}

bool PunchSheetViewModel::openFor(const QString &seasonId, int week)
{
    const AppState *a = app();
    if (!a)
        return false;
    const Season *season = a->library().season(seasonId);
    const Week *w = season ? season->weekByStart(week) : nullptr;
    if (!w || !w->a)
        return false;
    open(*w->a, seasonId, week);
    return true;
}

QString PunchSheetViewModel::heading() const
{
    return QStringLiteral("第 %1 / %2 天打卡").arg(m_day).arg(m_days);
}

void PunchSheetViewModel::setAnswer(int row, const QString &text)
{
    if (row >= 0 && row < m_answers.size())
        m_answers[row] = text;
}

void PunchSheetViewModel::save()
{
    AppState *a = app();
    if (!a || m_seasonId.isEmpty())
        return;
    QStringList answers;
    // This loop variable hides the state pointer a; the call after the loop uses the pointer
    // again.
    for (const auto &a : m_answers)
        answers << a.trimmed();
    a->savePunch(m_seasonId, m_week, m_day, answers);
    // saved is emitted before the brief confirmation is shown.
    Q_EMIT saved();
    TransientMessages::instance().show(QStringLiteral("✓ 第 %1 天已記錄").arg(m_day), kSavedMessageMs);
}

} // namespace quorvel
