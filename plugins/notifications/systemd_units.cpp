#include "systemd_units.h"

#include <QRegularExpression>

namespace quorvel::notifications {

QString unitBaseName(int id)
{
    return QStringLiteral("quorvel-reminder-%1").arg(id);
}

QString calendarExpression(int weekday, int hour, int minute, const QString &timeZone)
{
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const QRegularExpression zoneForm(QStringLiteral("^[A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*$"));
    if (weekday < 0 || weekday > 6 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || !zoneForm.match(timeZone).hasMatch())
        return {};
    return QStringLiteral("%1 *-*-* %2:%3:00 %4")
        .arg(QLatin1String(days[weekday]))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(timeZone);
}

QString quoteExecutable(const QString &path)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') || c == QLatin1Char('"'))
            return {};
        if (c == QLatin1Char('%'))
            out += c;   // "%%" is a literal "%"
        out += c;
    }
    return out + QLatin1Char('"');
}

QString timerUnit(int id, const QString &calendar)
{
    return QStringLiteral("[Unit]\n"
                          "Description=Quorvel weekly study reminder\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=%1\n"
                          "Persistent=true\n"
                          "Unit=%2.service\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n")
        .arg(calendar, unitBaseName(id));
}

QString serviceUnit(const QString &program)
{
    const QString quoted = quoteExecutable(program);
    if (quoted.isEmpty() || !program.startsWith(QLatin1Char('/')))
        return {};
    return QStringLiteral("[Unit]\n"
                          "Description=Quorvel weekly study reminder notification\n"
                          "\n"
                          "[Service]\n"
                          "Type=exec\n"
                          "ExecStart=%1 --remind\n")
        .arg(quoted);
}

} // namespace quorvel::notifications
