// Date-times of the live classes: reading ISO 8601 texts and showing them as
// local time, across date lines, time-zone offsets and daylight-saving
// changes; and the charset rule for the service's answers.

#include "live/live_client.h"
#include "live/live_time.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel {
namespace {

QTimeZone zone(const char *id)
{
    const QTimeZone z(id);
    EXPECT_TRUE(z.isValid()) << id;
    return z;
}

TEST(LiveTime, FormatLocalTime)
{
    const struct {
        const char *text;
        const char *zone;
        QString shown;
    } cases[] = {
        // Instants in UTC or with an offset, shown where the learner is.
        {"2026-12-20T01:30:00Z", "Asia/Shanghai", "2026-12-20 09:30"},
        {"2026-12-19T20:00:00Z", "Asia/Shanghai", "2026-12-20 04:00"},           // next day
        {"2026-12-31T23:30:00Z", "Pacific/Kiritimati", "2027-01-01 13:30"},      // next year, UTC+14
        {"2026-01-01T00:30:00+08:00", "America/Los_Angeles", "2025-12-31 08:30"},  // back a year
        // Two sides of the date line, the same instant.
        {"2026-06-15T10:00:00Z", "Pacific/Pago_Pago", "2026-06-14 23:00"},
        {"2026-06-15T10:00:00Z", "Pacific/Tongatapu", "2026-06-15 23:00"},
        // Daylight saving: the hour skipped in spring, the hour repeated in autumn.
        {"2026-03-08T06:59:59Z", "America/New_York", "2026-03-08 01:59"},
        {"2026-03-08T07:00:00Z", "America/New_York", "2026-03-08 03:00"},
        {"2026-11-01T05:30:00Z", "America/New_York", "2026-11-01 01:30"},
        {"2026-11-01T06:30:00Z", "America/New_York", "2026-11-01 01:30"},
        {"2026-03-29T01:00:00Z", "Europe/Berlin", "2026-03-29 03:00"},
        {"2026-03-29T00:59:00Z", "Europe/Berlin", "2026-03-29 01:59"},
        // Offsets in their other spellings, fractions, the basic form.
        {"2026-12-20T09:30:00+0530", "UTC", "2026-12-20 04:00"},
        {"2026-12-20T09:30-05", "UTC", "2026-12-20 14:30"},
        {"2026-12-20T01:30:00.123456Z", "Asia/Shanghai", "2026-12-20 09:30"},
        {"2026-12-20t01:30:59,9z", "Asia/Shanghai", "2026-12-20 09:30"},
        {"20261220T013000Z", "Asia/Shanghai", "2026-12-20 09:30"},
        // Without designator: already local, seconds dropped.
        {"2026-07-01T10:05:59", "America/New_York", "2026-07-01 10:05"},
        {"2026-07-01 10:05", "Asia/Shanghai", "2026-07-01 10:05"},
        {"2026-12-20", "Asia/Shanghai", "2026-12-20 00:00"},
        {"0999-01-02T03:04:00", "UTC", "999-01-02 03:04"},   // the year without leading zeros
        // Unreadable: the text itself, its first "T" made a space.
        {"2026-13-01T10:00", "UTC", "2026-13-01 10:00"},
        {"2026-02-30T10:00:00Z", "UTC", "2026-02-30 10:00:00Z"},
        {"2026-12-20T25:00:00", "UTC", "2026-12-20 25:00:00"},
        {"2026-12-20T10:00+24:00", "UTC", "2026-12-20 10:00+24:00"},
        {"TBD, Tuesday", "UTC", " BD, Tuesday"},
        {"２０２６-12-20T10:00", "UTC", "２０２６-12-20 10:00"},   // only ASCII digits count
        {"", "UTC", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_formatLocalTime(QString::fromUtf8(c.text), zone(c.zone)), c.shown) << c.text << " in " << c.zone;
}

TEST(LiveTime, LocalTimesAroundDaylightSavingChanges)
{
    const QTimeZone ny = zone("America/New_York");
    // 02:30 does not exist in New York that night: it moves forward by the
    // gap, as clocks do, rather than becoming unreadable.
    EXPECT_EQ(_formatLocalTime(QStringLiteral("2026-03-08T02:30:00"), ny), QStringLiteral("2026-03-08 03:30"));
    const auto skipped = parseIsoDateTime(QStringLiteral("2026-03-08T02:30:00"), ny);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->toMSecsSinceEpoch(),
              QDateTime(QDate(2026, 3, 8), QTime(7, 30), QTimeZone::utc()).toMSecsSinceEpoch());
    // An hour that happens twice is one real instant of that hour.
    const auto twice = parseIsoDateTime(QStringLiteral("2026-11-01T01:30:00"), ny);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->toTimeZone(ny).time(), QTime(1, 30));
    EXPECT_EQ(_formatLocalTime(QStringLiteral("2026-11-01T01:30:00"), ny), QStringLiteral("2026-11-01 01:30"));
}

TEST(LiveTime, InstantsCompareAcrossZones)
{
    const QTimeZone sh = zone("Asia/Shanghai");
    const auto a = parseIsoDateTime(QStringLiteral("2026-12-20T09:30:00"), sh);
    const auto b = parseIsoDateTime(QStringLiteral("2026-12-20T01:30:00Z"), sh);
    const auto c = parseIsoDateTime(QStringLiteral("2026-12-19T20:30:00-05:00"), sh);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->toMSecsSinceEpoch(), b->toMSecsSinceEpoch());
    EXPECT_EQ(b->toMSecsSinceEpoch(), c->toMSecsSinceEpoch());
    const auto ms = parseIsoDateTime(QStringLiteral("1970-01-01T00:00:01.25Z"), sh);
    ASSERT_TRUE(ms);
    EXPECT_EQ(ms->toMSecsSinceEpoch(), 1250);
}

TEST(LiveText, CharsetOfTheAnswer)
{
    const QByteArray utf8 = QStringLiteral("{\"title\":\"親子\"}").toUtf8();
    const QByteArray latin1 = QByteArray("{\"title\":\"caf\xe9\"}");
    const struct {
        const char *what;
        QByteArray type;
        QByteArray body;
        std::optional<QString> text;
    } cases[] = {
        {"json with charset", "application/json; charset=utf-8", utf8, QStringLiteral("{\"title\":\"親子\"}")},
        {"json without charset is UTF-8", "application/json", utf8, QStringLiteral("{\"title\":\"親子\"}")},
        {"json, other case and spacing", "Application/JSON ;Charset=\"UTF-8\"", utf8,
         QStringLiteral("{\"title\":\"親子\"}")},
        {"named Latin-1", "application/json; charset=iso-8859-1", latin1, QStringLiteral("{\"title\":\"café\"}")},
        {"text without charset is Latin-1", "text/plain", latin1, QStringLiteral("{\"title\":\"café\"}")},
        {"no type at all is Latin-1", "", latin1, QStringLiteral("{\"title\":\"café\"}")},
        {"UTF-8 read as Latin-1 without charset", "text/html", QByteArray("\xc3\xa9"), QStringLiteral("Ã©")},
        {"unknown charset falls back to Latin-1", "text/plain; charset=x-nothing", latin1,
         QStringLiteral("{\"title\":\"café\"}")},
        {"broken UTF-8", "application/json", QByteArray("{\"a\":\"\xe8\xa6\"}"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeResponseText(c.type, c.body), c.text) << c.what;
}

} // namespace
} // namespace quorvel
