/*
 * Converts between epoch milliseconds and ISO 8601 text. nowMs reads the system clock and isoUtc
 * formats a millisecond count as UTC. parseIso8601 reads fields at fixed positions, checks their
 * ranges and then applies the zone suffix, using local time only when no zone is given.
 */
#include "time_util.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace quorvel::devserver {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoUtc(std::int64_t ms, bool withMillis)
{
    // Division rounds down rather than toward zero, so the fraction stays in 0..999. For ms = -1,
    // secs is (-1 - 999) / 1000 = -1 and frac is -1 + 1000 = 999.
    const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int frac = static_cast<int>(ms - static_cast<std::int64_t>(secs) * 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
    if (!withMillis)
        return std::string(buf, 19) + "Z";
    return buf;
}

namespace {
// Reads exactly n decimal digits at pos into out. It returns false when the digits would run past
// the end or any character is not a digit.
bool digits(std::string_view s, size_t pos, size_t n, int &out)
{
    if (pos + n > s.size())
        return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}
} // namespace

std::optional<std::int64_t> parseIso8601(std::string_view s)
{
    int y, mo, d, h, mi, sec = 0, ms = 0;
    if (!digits(s, 0, 4, y) || s.size() < 16 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h)
        || s[13] != ':' || !digits(s, 14, 2, mi))
        return std::nullopt;
    size_t pos = 16;
    if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, sec))
            return std::nullopt;
        pos += 3;
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            int scale = 100;
            const size_t start = pos;
            // Any number of fraction digits is read, but scale reaches 0 at the fourth digit, so
            // later digits add nothing: ".5" gives 500 ms and ".123456" gives 123.
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                ms += (s[pos] - '0') * scale;
                scale /= 10;
                ++pos;
            }
            if (pos == start)
                return std::nullopt;
        }
    }
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || sec > 59 || d < 1
        || d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0))
        return std::nullopt;

    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;

    std::int64_t secs;
    if (pos == s.size()) {
        // With no zone the fields are local time, and -1 lets mktime decide whether daylight
        // saving applies.
        tm.tm_isdst = -1;
        secs = std::mktime(&tm);
    } else if (s[pos] == 'Z' && pos + 1 == s.size()) {
        secs = timegm(&tm);
    } else if ((s[pos] == '+' || s[pos] == '-') && pos + 6 == s.size() && s[pos + 3] == ':') {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        const int offset = (oh * 60 + om) * 60;
        // A positive offset means the text is ahead of UTC. For 10:00+02:00, timegm first reads
        // 10:00 as UTC, then 7200 seconds are taken off, giving 08:00 UTC.
        secs = timegm(&tm) - (s[pos] == '+' ? offset : -offset);
    } else {
        return std::nullopt;
    }
    return secs * 1000 + ms;
}

} // namespace quorvel::devserver
