/*
 * Pure formatting and slider arithmetic shared by the recording controls; inputs are clamped, so a
 * negative or unknown length gives zero rather than odd text.
 */
#include "recordings/screens/audio_texts.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// 3,907,000 ms gives 3907 s: hours 1, minutes 65 - 60 = 5, seconds 7, so "1:05:07". A negative
// time reads as 00:00.
QString fmtDuration(qint64 ms)
{
    const qint64 totalSeconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 - 60 * hours;
    const qint64 seconds = totalSeconds - 60 * (totalSeconds / 60);
    const QString ms2 = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + ms2 : ms2;
}

QString sizeMb(qint64 bytes)
{
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1);
}

double sliderFraction(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return double(std::clamp<qint64>(positionMs, 0, durationMs)) / double(durationMs);
}

qint64 seekTarget(double fraction, qint64 durationMs)
{
    if (!std::isfinite(fraction))
        return 0;
    // A non-finite fraction gives 0; other fractions are clamped to 0..1, so 0.5 of 3001 ms rounds
    // to 1501.
    return std::llround(std::clamp(fraction, 0.0, 1.0) * double(std::max<qint64>(durationMs, 0)));
}

} // namespace quorvel
