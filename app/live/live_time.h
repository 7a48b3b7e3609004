#pragma once
// Date-times of the live-class service: ISO 8601 texts, with or without a
// zone designator, shown as local date and time to the minute.

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace quorvel {

// The instant an ISO 8601 date-time names. A text without zone designator is
// a wall-clock time in `localZone`; "Z" or an offset fixes the instant.
// Accepted: YYYY-MM-DD, optionally followed by "T" (or a space) and hh:mm,
// hh:mm:ss or hh:mm:ss.fraction, then optionally "Z", ±hh, ±hhmm or ±hh:mm;
// the basic forms without "-" and ":" too. None when it is not such a text or
// names a day or time that does not exist.
std::optional<QDateTime> parseIsoDateTime(const QString &text, const QTimeZone &localZone);

// "2026-12-20 09:05" in `localZone`; an unreadable text comes back with its
// first "T" replaced by a space.
QString _formatLocalTime(const QString &text, const QTimeZone &localZone = QTimeZone::systemTimeZone());

} // namespace quorvel
