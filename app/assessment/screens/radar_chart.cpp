/*
 * Paints a radar chart of integer scores with their names as a Qt Quick item. RadarLayout::compute
 * turns the drawing area and the scores into a centre, a radius and points for each axis, and the
 * painter recomputes that layout on every paint. QuotientRadarChart keeps the scores, names and
 * colours in its painter, and any setter that changes one of them schedules a repaint and emits
 * chartChanged.
 */
#include "assessment/screens/radar_chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace quorvel {

RadarLayout RadarLayout::compute(double w, double h, const QList<int> &scores)
{
    RadarLayout l;
    l.centre = QPointF(w / 2, h / 2);
    // Only the width sets the radius, leaving 40 for labels. A 300-wide area gives a centre at
    // (150, h/2) and a radius of 110. A width of 80 or less gives no positive radius.
    l.radius = w / 2 - 40;
    const qsizetype n = scores.size();
    const auto at = [&](double angle, double d) {
        return l.centre + QPointF(d * std::cos(angle), d * std::sin(angle));
    };
    for (qsizetype i = 0; i < n; ++i) {
        // Axis 0 points straight up and the rest go clockwise on screen, because Qt's y grows
        // downwards. With four scores the axes point up, right, down and left.
        const double angle = 2 * std::numbers::pi * double(i) / double(n) - std::numbers::pi / 2;
        l.angles << angle;
        l.axisEnds << at(angle, l.radius);
        // A score of 10 reaches the axis end. A score of 5 at radius 110 sits 55 from the centre.
        l.dataPoints << at(angle, l.radius * scores.at(i) / 10.0);
        l.labelCentres << at(angle, l.radius + 20);
    }
    return l;
}

void _RadarChartPainter::paint(QPainter &p, double w, double h) const
{
    const RadarLayout l = RadarLayout::compute(w, h, scores);
    p.setRenderHint(QPainter::Antialiasing);

    QPen gridPen(gridColor, 1);
    p.setPen(gridPen);
    p.setBrush(Qt::NoBrush);
    // Draws five rings at fifths of the radius. The r > 0 check skips all of them when the width
    // leaves no positive radius.
    for (int k = 1; k <= 5; ++k) {
        const double r = l.radius * k / 5;
        if (r > 0)
            p.drawEllipse(l.centre, r, r);
    }
    for (const QPointF &end : l.axisEnds)
        p.drawLine(l.centre, end);

    if (!l.dataPoints.isEmpty()) {
        QColor fill = dataColor;
        fill.setAlphaF(0.2f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPolygon(QPolygonF(l.dataPoints));
        QColor point = dataColor;
        point.setAlphaF(1.0f);
        p.setBrush(point);
        for (const QPointF &pt : l.dataPoints)
            p.drawEllipse(pt, 4.0, 4.0);
    }

    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(labelColor);
    const QFontMetricsF metrics(font);
    for (qsizetype i = 0; i < l.labelCentres.size() && i < names.size(); ++i) {
        const QSizeF size = metrics.size(Qt::TextSingleLine, names.at(i));
        const QRectF box(l.labelCentres.at(i) - QPointF(size.width() / 2, size.height() / 2), size);
        p.drawText(box, Qt::AlignCenter, names.at(i));
    }
}

QuotientRadarChart::QuotientRadarChart(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    m_painter.gridColor = QColor(0x9E, 0x9E, 0x9E);
    m_painter.gridColor.setAlphaF(0.3f);
    m_painter.dataColor = QColor(0x21, 0x96, 0xF3);
    m_painter.labelColor = Qt::black;
    setImplicitHeight(kHeight);
    setAntialiasing(true);
}

void QuotientRadarChart::paint(QPainter *painter)
{
    painter->save();
    painter->translate(kMargin, kMargin);
    // The margin is taken off both sides, so a 332-wide item lays out a 300-wide area.
    m_painter.paint(*painter, width() - 2 * kMargin, height() - 2 * kMargin);
    painter->restore();
}

void QuotientRadarChart::_changed()
{
    update();
    Q_EMIT chartChanged();
}

void QuotientRadarChart::setScores(const QList<int> &v)
{
    if (v != m_painter.scores) {
        m_painter.scores = v;
        _changed();
    }
}

void QuotientRadarChart::setNames(const QStringList &v)
{
    if (v != m_painter.names) {
        m_painter.names = v;
        _changed();
    }
}

void QuotientRadarChart::setGridColor(const QColor &c)
{
    if (c != m_painter.gridColor) {
        m_painter.gridColor = c;
        _changed();
    }
}

void QuotientRadarChart::setDataColor(const QColor &c)
{
    if (c != m_painter.dataColor) {
        m_painter.dataColor = c;
        _changed();
    }
}

void QuotientRadarChart::setLabelColor(const QColor &c)
{
    if (c != m_painter.labelColor) {
        m_painter.labelColor = c;
        _changed();
    }
}

} // namespace quorvel
