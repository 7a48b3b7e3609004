#pragma once
// The progress ring of RingStat: a full track circle and, from the top,
// a clockwise arc for the share done.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class RingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QColor track READ track WRITE setTrack NOTIFY colorsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorsChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY valueChanged)
public:
    explicit RingPainter(QQuickItem *parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    QColor track() const { return m_track; }
    void setTrack(const QColor &c);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);

    // The value itself, not clamped: 1.5 reads "150%".
    static QString percentText(double value);
    QString percentText() const { return percentText(m_value); }

    // What paint() draws in a square of side w.
    struct Geometry {
        double stroke;
        QRectF rect;
        double sweepRadians;  // clockwise from the top, 0 to 2π
    };
    static Geometry geometry(double w, double value);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void valueChanged();
    void colorsChanged();

private:
    double m_value = 0.0;
    QColor m_track;
    QColor m_color;
};

} // namespace quorvel
