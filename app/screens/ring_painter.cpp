#include "screens/ring_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {
constexpr double kFullTurn = 6.28318;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
}

RingPainter::RingPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RingPainter::setValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    Q_EMIT valueChanged();
}

// Unlike the value, a colour change repaints too: otherwise a theme switch
// would leave the old colours on screen.
void RingPainter::setTrack(const QColor &c)
{
    if (c == m_track)
        return;
    m_track = c;
    update();
    Q_EMIT colorsChanged();
}

void RingPainter::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
    Q_EMIT colorsChanged();
}

QString RingPainter::percentText(double value)
{
    const double pct = value * 100.0;
    if (!std::isfinite(pct))
        return QStringLiteral("0%");
    // Half away from zero.
    return QString::number(qint64(std::round(std::clamp(pct, -1e15, 1e15)))) + QLatin1Char('%');
}

RingPainter::Geometry RingPainter::geometry(double w, double value)
{
    const double s = 0.085 * w;
    const double inset = s / 2 + 1;
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return {s, QRectF(inset, inset, w - 2 * inset, w - 2 * inset), v * kFullTurn};
}

void RingPainter::paint(QPainter *painter)
{
    const double w = std::min(width(), height());
    if (w <= 0)
        return;
    const Geometry g = geometry(w, m_value);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_track, g.stroke));
    painter->drawEllipse(g.rect);
    if (g.sweepRadians <= 0)
        return;
    // Qt counts angles anticlockwise from three o'clock: the top is 90°, and
    // a clockwise sweep is negative.
    QPainterPath arc;
    arc.arcMoveTo(g.rect, 90);
    arc.arcTo(g.rect, 90, -g.sweepRadians * kRadToDeg);
    painter->setPen(QPen(m_color, g.stroke, Qt::SolidLine, Qt::RoundCap));
    painter->drawPath(arc);
}

} // namespace quorvel
