#pragma once
// The radar chart of the ten scores: painted in C++ at the item's size and the
// screen's pixel ratio, so it stays crisp at any scale.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quorvel {

// Where everything of the chart goes, for an area of w × h (inside the margin).
struct RadarLayout {
    QPointF centre;
    double radius = 0;           // w / 2 − 40: only the width counts
    QList<double> angles;        // entry i: 2π·i/n − π/2, the first straight up
    QList<QPointF> axisEnds;     // at the radius
    QList<QPointF> dataPoints;   // at radius × score / 10
    QList<QPointF> labelCentres; // at radius + 20

    static RadarLayout compute(double w, double h, const QList<int> &scores);
};

// Draws the chart: grid circles, axes, the data polygon and points, the names.
struct _RadarChartPainter {
    QList<int> scores;
    QStringList names;
    QColor gridColor;
    QColor dataColor;
    QColor labelColor;

    void paint(QPainter &painter, double w, double h) const;
};

class QuotientRadarChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<int> scores READ scores WRITE setScores NOTIFY chartChanged)
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY chartChanged)
    // Grey at 30 %, blue and black by default; the view passes its theme's
    // colours so the names stay readable on a dark card.
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY chartChanged)
    Q_PROPERTY(QColor dataColor READ dataColor WRITE setDataColor NOTIFY chartChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY chartChanged)
public:
    static constexpr double kHeight = 300;
    static constexpr double kMargin = 16;

    explicit QuotientRadarChart(QQuickItem *parent = nullptr);

    void paint(QPainter *painter) override;

    QList<int> scores() const { return m_painter.scores; }
    void setScores(const QList<int> &v);
    QStringList names() const { return m_painter.names; }
    void setNames(const QStringList &v);
    QColor gridColor() const { return m_painter.gridColor; }
    void setGridColor(const QColor &c);
    QColor dataColor() const { return m_painter.dataColor; }
    void setDataColor(const QColor &c);
    QColor labelColor() const { return m_painter.labelColor; }
    void setLabelColor(const QColor &c);

Q_SIGNALS:
    void chartChanged();

private:
    void _changed();
    _RadarChartPainter m_painter;
};

} // namespace quorvel
