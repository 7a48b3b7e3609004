#pragma once
// Texts the recording controls share: times and sizes as the learner reads them.

#include <QString>
#include <QtGlobal>

namespace quorvel {

// 05:07 below an hour, 1:05:07 from an hour on.
QString fmtDuration(qint64 ms);
// Megabytes with one decimal: 5,033,164 bytes → "4.8".
QString sizeMb(qint64 bytes);
// Where a slider stands for position of duration: 0 to 1, 0 when the length is unknown.
double sliderFraction(qint64 positionMs, qint64 durationMs);
// The position a slider value asks for, to the nearest millisecond.
qint64 seekTarget(double fraction, qint64 durationMs);

} // namespace quorvel
