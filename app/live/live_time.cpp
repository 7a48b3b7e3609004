#include "live/live_time.h"

#include <QRegularExpression>

namespace quorvel {

std::optional<QDateTime> parseIsoDateTime(const QString &text, const QTimeZone &localZone)
{
    // Explicit digit classes: only ASCII digits belong to the format.
    static const QRegularExpression re(QStringLiteral(
        "^([0-9]{4})-?([0-9]{2})-?([0-9]{2})"
        "(?:[Tt ]([0-9]{2})(?::?([0-9]{2})(?::?([0-9]{2})(?:[.,]([0-9]+))?)?)?"
        "(?:([Zz])|([+-])([0-9]{2})(?::?([0-9]{2}))?)?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Milliseconds are the finest the program keeps; further digits are dropped.
    const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(hour, minute, second, ms);
    if (!time.isValid())
        return std::nullopt;

    if (!m.captured(8).isEmpty())
        return QDateTime(date, time, QTimeZone::utc());
    if (!m.captured(9).isEmpty()) {
        const int offHours = m.captured(10).toInt();
        const int offMinutes = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
        if (offHours > 23 || offMinutes > 59)
            return std::nullopt;
        const int sign = m.captured(9) == QLatin1String("-") ? -1 : 1;
        const QDateTime asUtc(date, time, QTimeZone::utc());
        return asUtc.addSecs(-sign * (offHours * 3600 + offMinutes * 60));
    }
    const QDateTime local(date, time, localZone);
    if (local.isValid())
        return local;
    // A wall-clock time skipped by a daylight-saving change: read it with the
    // offset in force before the change, which moves it forward by the gap
    // (02:30 on a spring-forward night is 03:30) instead of losing it.
    const QDateTime asUtc(date, time, QTimeZone::utc());
    const QDateTime shifted = asUtc.addSecs(-localZone.offsetFromUtc(asUtc.addDays(-1)));
    if (!shifted.isValid())
        return std::nullopt;
    return shifted.toTimeZone(localZone);
}

QString _formatLocalTime(const QString &text, const QTimeZone &localZone)
{
    const auto at = parseIsoDateTime(text, localZone);
    if (!at) {
        QString shown = text;
        const qsizetype t = shown.indexOf(QLatin1Char('T'));
        if (t >= 0)
            shown[t] = QLatin1Char(' ');
        return shown;
    }
    const QDateTime local = at->toTimeZone(localZone);
    const QDate d = local.date();
    const QTime t = local.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day())
           + QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

} // namespace quorvel
