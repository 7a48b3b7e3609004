#pragma once
// The two systemd user units of a weekly reminder: a timer that fires on the
// chosen weekday and time of a named zone (and, with Persistent=true, at the
// next log-in when the computer was off), and the service it starts, which
// runs the program's own notifier.

#include <QString>

namespace quorvel::notifications {

// "quorvel-reminder-<id>": the timer and the service share it.
QString unitBaseName(int id);

// "Wed *-*-* 09:30:00 Asia/Shanghai"; empty when a value is out of range or
// the zone name is not a plain IANA name.
QString calendarExpression(int weekday, int hour, int minute, const QString &timeZone);

// The executable of ExecStart=, quoted so that spaces and "%" stay literal
// ("$" is literal there already). Empty for a path systemd refuses as an
// executable name (quotes, backslashes, control characters).
QString quoteExecutable(const QString &path);

QString timerUnit(int id, const QString &calendar);
// Empty when the program path cannot be written into a unit.
QString serviceUnit(const QString &program);

} // namespace quorvel::notifications
