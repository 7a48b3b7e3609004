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

// The executable of ExecStart=, written so that every character systemd
// reads as syntax (quotes, backslashes, blanks, ";", "$", "%") stays literal.
// Empty for a path that cannot be an executable of a unit: not absolute, not
// normalised ("//", "/./", "/../", a trailing "/"), with a control character,
// a quote or a backslash (systemd refuses those in an executable's name), or
// not representable in UTF-8.
QString quoteExecutable(const QString &path);

QString timerUnit(int id, const QString &calendar);
// Empty when the program path cannot be written into a unit.
QString serviceUnit(const QString &program);

} // namespace quorvel::notifications
