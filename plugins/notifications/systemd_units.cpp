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
    // systemd takes the executable as a normalised absolute path in UTF-8.
    if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return {};
    for (const QString &part : path.mid(1).split(QLatin1Char('/')))
        if (part.isEmpty() || part == u"." || part == u"..")
            return {};
    if (!QStringView(path).isValidUtf16())
        return {};
    // One unquoted word in which every ASCII character other than letters,
    // digits and "/._-+,:@=" is a C escape, so quotes, backslashes, blanks,
    // ";", "$" and the rest are never read as syntax; "%" is doubled, the
    // specifier escape, which is resolved before the C escapes.
    QString out;
    for (const QChar c : path) {
        const char16_t u = c.unicode();
        // systemd refuses an executable whose name holds these, however written.
        if (u < 0x20 || u == 0x7f || u == u'\'' || u == u'"' || u == u'\\')
            return {};
        if (u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
            || QStringView(u"/._-+,:@=").contains(c))
            out += c;
        else if (u == u'%')
            out += QStringLiteral("%%");
        else
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    }
    return out;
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
