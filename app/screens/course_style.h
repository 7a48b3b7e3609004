#pragma once
// Fixed colours and small texts the course screens share.

#include "content/content.h"

#include <QColor>

namespace quorvel {

// Season 1 wears the brand colour; every other season the deep green.
constexpr QRgb kSeasonOneColor = 0xFFC05F3C;
constexpr QRgb kOtherSeasonColor = 0xFF2F6B60;
constexpr QRgb kBloomColor = 0xFFC29338;      // a lesson in bloom
constexpr QRgb kCompleteColor = 0xFF31695F;   // a lesson marked complete
constexpr QRgb kPracticeColor = 0xFF2E7D4F;   // the weekly practice card

inline QColor seasonColor(const QString &seasonId)
{
    return QColor::fromRgba(seasonId == QLatin1String("s1") ? kSeasonOneColor : kOtherSeasonColor);
}

// "第" + label + "周"
inline QString weekHeading(const Week &week)
{
    return QStringLiteral("第") + week.label + QStringLiteral("周");
}

} // namespace quorvel
