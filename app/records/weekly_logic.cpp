/*
 * Calendar helpers for the weekly check-ins, plus readers for stored check-in JSON records. The
 * week helpers work in local time with Monday as day 1. The record readers clamp or default each
 * field instead of throwing.
 */
#include "records/weekly_logic.h"

#include <cmath>
#include <limits>

namespace quorvel {

QDateTime weekStartOf(const QDateTime &t)
{
    const QDate day = t.toLocalTime().date();
    // dayOfWeek() runs from 1 (Monday) to 7 (Sunday). A Thursday (4) therefore steps back 3 days,
    // and a Monday steps back 0.
    return day.addDays(1 - day.dayOfWeek()).startOfDay();
}

int countSince(qint64 since, const std::vector<qint64> &timestamps)
{
    int n = 0;
    for (const qint64 ts : timestamps)
        if (ts >= since)
            ++n;
    return n;
}

bool isWeekKickoff(const QDateTime &now, int countThisWeek)
{
    // Days 1 to 3 are Monday to Wednesday.
    return now.toLocalTime().date().dayOfWeek() <= 3 && countThisWeek == 0;
}

int checkinDayCount(const Checkin &checkin)
{
    // Zero or negative day counts become 7.
    return checkin.days < 1 ? 7 : checkin.days;
}

const QStringList &defaultCheckinPrompts()
{
    static const QStringList prompts{QStringLiteral("今天發生了什麼（只寫事實）"), QStringLiteral("我做了什麼 / 說了什麼"),
                                     QStringLiteral("孩子的反應")};
    return prompts;
}

QStringList checkinPrompts(const Checkin &checkin)
{
    return checkin.prompts.isEmpty() ? defaultCheckinPrompts() : checkin.prompts;
}

int punchDay(const nlohmann::ordered_json &record)
{
    const auto it = record.find("d");
    // A missing key or a non-integer value (string, float, null) reads as day 0.
    if (it == record.end() || !it->is_number_integer())
        return 0;
    // Unsigned values above the int maximum saturate at it, so 5000000000 reads as 2147483647.
    // Signed values are clamped into int range.
    if (it->is_number_unsigned())
        return int(std::min<quint64>(it->get<quint64>(), quint64(std::numeric_limits<int>::max())));
    return int(std::clamp<qint64>(it->get<qint64>(), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 punchTs(const nlohmann::ordered_json &record)
{
    const auto it = record.find("ts");
    if (it == record.end() || !it->is_number())
        return 0;
    if (it->is_number_unsigned())
        return qint64(std::min<quint64>(it->get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (it->is_number_integer())
        return it->get<qint64>();
    // A floating timestamp is truncated toward zero. NaN and infinity read as 0, and the ±9e18
    // clamp keeps the cast inside qint64's range of about ±9.22e18.
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return 0;
    return qint64(std::clamp(std::trunc(v), -9.0e18, 9.0e18));
}

QStringList punchAnswers(const nlohmann::ordered_json &record)
{
    QStringList out;
    const auto it = record.find("a");
    if (it == record.end() || !it->is_array())
        return out;
    for (const auto &v : *it) {
        // Non-string answers are kept as their JSON text, so the number 3 becomes "3" rather than
        // being dropped.
        const std::string s = v.is_string() ? v.get<std::string>() : v.dump();
        out << QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    return out;
}

} // namespace quorvel
