/*
 * Mirrors the weekly reminder held by the session's ReminderService for the sheet. recompute
 * copies the service's fields, and each action only forwards a change to the service. The
 * service's changed signal then triggers rebuild, so the copied fields catch up. Without a session
 * every action does nothing.
 */
#include "screens/reminder_sheet_view_model.h"

#include "services/reminder_service.h"
#include "ui/session.h"

namespace quorvel {

ReminderSheetViewModel::ReminderSheetViewModel(QObject *parent) : ScreenViewModel(parent)
{
    // Hooked up before the first rebuild, so every later change in the service reaches the sheet.
    if (session())
        connect(&session()->reminder(), &ReminderService::changed, this, &ReminderSheetViewModel::rebuild);
    rebuild();
}

ReminderSheetViewModel::ReminderSheetViewModel(Session *session, QObject *parent) : ScreenViewModel(session, parent)
{
    if (session)
        connect(&session->reminder(), &ReminderService::changed, this, &ReminderSheetViewModel::rebuild);
    rebuild();
}

QStringList ReminderSheetViewModel::dayNames() const
{
    QStringList out;
    for (int d = 0; d < 7; ++d)
        out << ReminderService::weekdayName(d);
    return out;
}

void ReminderSheetViewModel::recompute(Session &session)
{
    const ReminderService &r = session.reminder();
    m_loaded = r.loaded();
    m_supported = r.supported();
    m_enabled = r.enabled();
    m_day = r.day();
    m_hour = r.hour();
    m_minute = r.minute();
    m_timeLabel = r.timeLabel();
}

void ReminderSheetViewModel::open()
{
    if (session())
        session()->reminder().load();
}

void ReminderSheetViewModel::setEnabled(bool on)
{
    if (session() && on != m_enabled)
        session()->reminder().setEnabled(on);
}

void ReminderSheetViewModel::chooseDay(int day)
{
    // Keeps the shown hour and minute. chooseTime below keeps the shown day and, unlike the other
    // two actions, sends the value even when it is unchanged.
    if (session() && day != m_day)
        session()->reminder().setTime(day, m_hour, m_minute);
}

void ReminderSheetViewModel::chooseTime(int hour, int minute)
{
    if (session())
        session()->reminder().setTime(m_day, hour, minute);
}

} // namespace quorvel
