/*
 * Draws a fixed set of one-colour vector icons inside a Qt Quick painted item. Each icon is a
 * lambda in a static table keyed by name, and it paints in a 24 by 24 unit grid using small
 * helpers for round-capped strokes, fills, circles, radial rays and rotated petals. IconItem holds
 * a name and a colour, and changing either schedules a repaint. paint() looks the name up, scales
 * the grid to fit the item and runs the matching lambda. Names with no entry paint nothing, and
 * knows() checks a name against the same table.
 */
#include "ui/icon_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <functional>

namespace quorvel {

namespace {

using Draw = std::function<void(QPainter &, const QColor &)>;

// Round caps and joins soften line ends and corners. The width is given in grid units, so it
// scales with the geometry when paint() scales the painter.
QPen line(const QColor &c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Clears the brush so closed shapes such as circles stay hollow. The default width of 2 units is a
// twelfth of the grid; for example, it becomes 4 pixels on a 48-pixel item.
void stroke(QPainter &p, const QPainterPath &path, const QColor &c, qreal width = 2.0)
{
    p.setPen(line(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Drops the pen so the shape ends exactly on its path. It does not grow by half a stroke width, as
// the play and star_rounded shapes do when they fill and stroke together.
void fill(QPainter &p, const QPainterPath &path, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// Returned as a path rather than drawn directly, so icons can combine circles with united() and
// subtracted() before painting.
QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath p;
    p.addEllipse(QPointF(cx, cy), r, r);
    return p;
}

// The bell's cup, open at the bottom edge; its clapper is drawn apart.
QPainterPath bellBody()
{
    // Starts at the bottom left and rises along the left side. It then arcs over the crown at y 5
    // through two cubic halves meeting at x 12 and comes down the right side. closeSubpath adds
    // the rim from (18,17) back to (6,17).
    QPainterPath b;
    b.moveTo(6, 17);
    b.lineTo(6, 11);
    b.cubicTo(6, 7.2, 8.6, 5, 12, 5);
    b.cubicTo(15.4, 5, 18, 7.2, 18, 11);
    b.lineTo(18, 17);
    b.closeSubpath();
    return b;
}

// Returns count separate segments radiating from (cx, cy) between radii from and to, spaced
// 2π/count radians apart starting at phase. With count 8 and phase 0, they sit every 45 degrees.
// Because y points down, 90 degrees is straight below the centre.
QPainterPath rays(qreal cx, qreal cy, qreal from, qreal to, int count, qreal phase = 0)
{
    QPainterPath p;
    for (int i = 0; i < count; ++i) {
        const qreal a = phase + 2 * M_PI * i / count;
        // moveTo on each ray starts a new subpath, so the rays are never joined to one another.
        p.moveTo(cx + from * qCos(a), cy + from * qSin(a));
        p.lineTo(cx + to * qCos(a), cy + to * qSin(a));
    }
    return p;
}

// Petals as ellipses around a centre, their long axis pointing outwards.
QPainterPath petals(qreal cx, qreal cy, int count, qreal distance, qreal rx, qreal ry, qreal phase)
{
    // Each petal is an ellipse with radii rx by ry, centred distance units above the origin. It is
    // rotated by phase plus its share of 360 degrees and then moved to (cx, cy). The petals are
    // merged with united() because QPainterPath's default odd-even rule would otherwise leave
    // holes where petals overlap.
    QPainterPath all;
    for (int i = 0; i < count; ++i) {
        QPainterPath petal;
        petal.addEllipse(QPointF(0, -distance), rx, ry);
        QTransform t;
        t.translate(cx, cy);
        // Unlike the radian phase of rays(), this rotation and phase are in degrees. With count 5,
        // petals fall every 72 degrees, and the first points straight up because the ellipse sits
        // at negative y.
        t.rotate(phase + 360.0 * i / count);
        // united() returns a new path, so the result has to be reassigned on each pass.
        all = all.united(t.map(petal));
    }
    return all;
}

// The table is built once on first call, as C++ initialises a function-local static, and every
// IconItem shares it. All coordinates below are in the 24-unit grid that paint() sets up.
const QHash<QString, Draw> &icons()
{
    static const QHash<QString, Draw> table{
        {QStringLiteral("search"),
         [](QPainter &p, const QColor &c) {
             // The lens has radius 6 at (10,10). The handle starts at (14.5,14.5), about 6.4 units
             // out along the diagonal, inside the 2-unit rim that reaches radius 7, so the stroke
             // meets the lens.
             stroke(p, circle(10, 10, 6), c);
             QPainterPath handle;
             handle.moveTo(14.5, 14.5);
             handle.lineTo(20, 20);
             stroke(p, handle, c);
         }},
        {QStringLiteral("light_mode"),
         [](QPainter &p, const QColor &c) {
             // A hollow body of radius 4.2 is ringed by eight rays running from radius 7.2 to 9.6.
             // The sun entry below uses the same layout with a filled body.
             stroke(p, circle(12, 12, 4.2), c);
             stroke(p, rays(12, 12, 7.2, 9.6, 8), c);
         }},
        {QStringLiteral("dark_mode"),
         [](QPainter &p, const QColor &c) {
             // A disc of radius 8.5 has a radius-7 disc centred up and to the right at (16.8,8)
             // cut away. What remains is a crescent lit along its lower left.
             fill(p, circle(12, 12, 8.5).subtracted(circle(16.8, 8, 7)), c);
         }},
        {QStringLiteral("sun"),
         [](QPainter &p, const QColor &c) {
             fill(p, circle(12, 12, 4.6), c);
             stroke(p, rays(12, 12, 7.4, 9.8, 8), c);
         }},
        {QStringLiteral("trophy"),
         [](QPainter &p, const QColor &c) {
             // Bowl, stem and rounded base are subpaths of one path and are filled in a single
             // call.
             QPainterPath cup;
             cup.moveTo(7, 4);
             cup.lineTo(17, 4);
             cup.lineTo(17, 9);
             cup.cubicTo(17, 12, 15, 14, 12, 14);
             cup.cubicTo(9, 14, 7, 12, 7, 9);
             cup.closeSubpath();
             cup.addRect(11, 13.5, 2, 4);
             cup.addRoundedRect(QRectF(7.5, 17.5, 9, 2.5), 1, 1);
             fill(p, cup, c);
             // The handles are open curves stroked thinner, at 1.6 units. They mirror each other
             // about x 12: 7 pairs with 17, 4.5 with 19.5, and 8 with 16.
             QPainterPath handles;
             handles.moveTo(7, 5.5);
             handles.lineTo(4.5, 5.5);
             handles.cubicTo(4.5, 8.8, 5.8, 10.4, 8, 10.6);
             handles.moveTo(17, 5.5);
             handles.lineTo(19.5, 5.5);
             handles.cubicTo(19.5, 8.8, 18.2, 10.4, 16, 10.6);
             stroke(p, handles, c, 1.6);
         }},
        {QStringLiteral("play"),
         [](QPainter &p, const QColor &c) {
             QPainterPath t;
             t.moveTo(8, 5);
             t.lineTo(19, 12);
             t.lineTo(8, 19);
             t.closeSubpath();
             // The triangle is both filled and outlined with a round-joined 1.5-unit pen. This
             // rounds its corners and makes it 0.75 units larger on every side than its path.
             p.setPen(line(c, 1.5));
             p.setBrush(c);
             p.drawPath(t);
         }},
        {QStringLiteral("broadcast"),
         [](QPainter &p, const QColor &c) {
             fill(p, circle(12, 12, 2.2), c);
             QPainterPath arcs;
             // For each radius, two 90-degree arcs are added, centred on 90 and 270 degrees, which
             // are the top and bottom quarters. Qt counts arc angles counter-clockwise from three
             // o'clock. arcMoveTo starts each arc without a line from the previous one.
             for (const qreal r : {5.5, 9.0}) {
                 const QRectF box(12 - r, 12 - r, 2 * r, 2 * r);
                 arcs.arcMoveTo(box, 45);
                 arcs.arcTo(box, 45, 90);
                 arcs.arcMoveTo(box, 225);
                 arcs.arcTo(box, 225, 90);
             }
             // Turned a quarter so the waves go left and right.
             QTransform t;
             // Translating to the centre, rotating, and translating back turns the arcs about
             // (12,12) rather than the grid origin. The transform maps only the arcs path, not the
             // painter, so the dot is untouched.
             t.translate(12, 12);
             t.rotate(90);
             t.translate(-12, -12);
             stroke(p, t.map(arcs), c);
         }},
        {QStringLiteral("account"),
         [](QPainter &p, const QColor &c) {
             // The head circle ends at y 12, and the closed shoulder curve from (4,20) over
             // (12,13.6) to (20,20) begins below that. The two do not overlap, so one fill draws
             // both.
             QPainterPath body = circle(12, 8, 4);
             body.moveTo(4, 20);
             body.cubicTo(4, 15.6, 8, 13.6, 12, 13.6);
             body.cubicTo(16, 13.6, 20, 15.6, 20, 20);
             body.closeSubpath();
             fill(p, body, c);
         }},
        {QStringLiteral("note"),
         [](QPainter &p, const QColor &c) {
             QPainterPath page;
             page.addRoundedRect(QRectF(5, 3, 14, 18), 2.5, 2.5);
             stroke(p, page, c, 1.8);
             // Three text lines at a 4-unit pitch; the last one stops at x 12.5, shorter than the
             // others.
             QPainterPath lines;
             lines.moveTo(8.5, 8);
             lines.lineTo(15.5, 8);
             lines.moveTo(8.5, 12);
             lines.lineTo(15.5, 12);
             lines.moveTo(8.5, 16);
             lines.lineTo(12.5, 16);
             stroke(p, lines, c, 1.8);
         }},
        {QStringLiteral("flower"),
         [](QPainter &p, const QColor &c) {
             // Five petals sit 3.6 units from (12,9), with a centre disc of radius 1.7 cut out.
             // The stem runs down from y 13.5 and carries one leaf that curves out to the left
             // from y 18.5.
             fill(p, petals(12, 9, 5, 3.6, 2.6, 3.2, 0).subtracted(circle(12, 9, 1.7)), c);
             QPainterPath stem;
             stem.moveTo(12, 13.5);
             stem.lineTo(12, 21);
             stem.moveTo(12, 18.5);
             stem.cubicTo(9.5, 18.5, 8, 17, 7.5, 15.2);
             stroke(p, stem, c, 1.8);
         }},
        {QStringLiteral("bloom"),
         [](QPainter &p, const QColor &c) {
             // Eight petals ring a hole of radius 3.4, and a disc of radius 2.2 is filled inside
             // that hole. This leaves a 1.2-unit transparent ring around the centre.
             fill(p, petals(12, 12, 8, 5.6, 2.6, 4.4, 0).subtracted(circle(12, 12, 3.4)), c);
             fill(p, circle(12, 12, 2.2), c);
         }},
        {QStringLiteral("blossom"),
         [](QPainter &p, const QColor &c) {
             fill(p, petals(12, 12, 5, 4.6, 3.6, 3.9, 0).subtracted(circle(12, 12, 2.0)), c);
         }},
        {QStringLiteral("arrow_forward"),
         [](QPainter &p, const QColor &c) {
             // The shaft and both head strokes end at the tip (19,12). Each head stroke spans 6
             // units across and 6 along, so it meets the shaft at 45 degrees.
             QPainterPath a;
             a.moveTo(5, 12);
             a.lineTo(19, 12);
             a.moveTo(13, 6);
             a.lineTo(19, 12);
             a.lineTo(13, 18);
             stroke(p, a, c);
         }},
        {QStringLiteral("check"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             a.moveTo(5, 12.5);
             a.lineTo(10, 17.5);
             a.lineTo(19, 7);
             // Drawn at 2.2 units, heavier than the default, like the other check marks and
             // exclamation bars.
             stroke(p, a, c, 2.2);
         }},
        {QStringLiteral("film"),
         [](QPainter &p, const QColor &c) {
             QPainterPath frame;
             frame.addRoundedRect(QRectF(4, 5, 16, 14), 2, 2);
             stroke(p, frame, c);
             // The filled triangle spans x 10 to 15.5 and y 9 to 15, well inside the frame's box
             // of 4 to 20 by 5 to 19.
             QPainterPath play;
             play.moveTo(10, 9);
             play.lineTo(15.5, 12);
             play.lineTo(10, 15);
             play.closeSubpath();
             fill(p, play, c);
         }},
        {QStringLiteral("bell"),
         [](QPainter &p, const QColor &c) {
             // bell-ring, below, fills this same body instead and adds two arcs at the upper
             // corners. Otherwise the two icons are drawn alike.
             stroke(p, bellBody(), c);
             // The clapper has radius 1.6 at y 19.5, so its top is at 17.9. That is just inside
             // the rim's stroke, which reaches y 18 at this width.
             fill(p, circle(12, 19.5, 1.6), c);
         }},
        {QStringLiteral("bell-ring"),
         [](QPainter &p, const QColor &c) {
             fill(p, bellBody(), c);
             fill(p, circle(12, 19.5, 1.6), c);
             QPainterPath waves;
             waves.moveTo(3, 9);
             waves.cubicTo(3, 6.5, 4, 4.5, 5.5, 3.5);
             waves.moveTo(21, 9);
             waves.cubicTo(21, 6.5, 20, 4.5, 18.5, 3.5);
             stroke(p, waves, c, 1.6);
         }},
        {QStringLiteral("refresh"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             const QRectF box(5, 5, 14, 14);
             // The arc runs counter-clockwise from 60 degrees for 280 degrees, to 340. This leaves
             // an 80-degree gap at the upper right, where the filled arrowhead is placed.
             a.arcMoveTo(box, 60);
             a.arcTo(box, 60, 280);
             stroke(p, a, c);
             QPainterPath head;
             head.moveTo(15.2, 3.2);
             head.lineTo(19.2, 6.2);
             head.lineTo(14.6, 8.4);
             head.closeSubpath();
             fill(p, head, c);
         }},
        // Read-aloud: a speaker, the reading's controls, the settings sliders.
        {QStringLiteral("volume_up"),
         [](QPainter &p, const QColor &c) {
             QPainterPath body;
             // The speaker is one closed outline: a box from x 4 to 8 and a cone widening to x 13.
             body.moveTo(4, 9);
             body.lineTo(8, 9);
             body.lineTo(13, 5);
             body.lineTo(13, 19);
             body.lineTo(8, 15);
             body.lineTo(4, 15);
             body.closeSubpath();
             fill(p, body, c);
             QPainterPath waves;
             // The inner wave spans y 9 to 15 and the outer one y 6.5 to 17.5. Both are centred on
             // y 12, like the speaker.
             waves.moveTo(16, 9);
             waves.cubicTo(17.4, 10.4, 17.4, 13.6, 16, 15);
             waves.moveTo(18.5, 6.5);
             waves.cubicTo(21.4, 9.6, 21.4, 14.4, 18.5, 17.5);
             stroke(p, waves, c, 1.6);
         }},
        {QStringLiteral("pause"),
         [](QPainter &p, const QColor &c) {
             QPainterPath bars;
             bars.addRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
             bars.addRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
             fill(p, bars, c);
         }},
        {QStringLiteral("stop"),
         [](QPainter &p, const QColor &c) {
             QPainterPath sq;
             sq.addRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
             fill(p, sq, c);
         }},
        {QStringLiteral("equalizer"),
         [](QPainter &p, const QColor &c) {
             QPainterPath bars;
             // The bar heights differ but all end at y 19: 10+9, 5+14 and 8+11.
             bars.addRoundedRect(QRectF(4.5, 10, 3, 9), 1, 1);
             bars.addRoundedRect(QRectF(10.5, 5, 3, 14), 1, 1);
             bars.addRoundedRect(QRectF(16.5, 8, 3, 11), 1, 1);
             fill(p, bars, c);
         }},
        {QStringLiteral("tune"),
         [](QPainter &p, const QColor &c) {
             QPainterPath lines;
             for (const qreal y : {6.0, 12.0, 18.0}) {
                 lines.moveTo(4, y);
                 lines.lineTo(20, y);
             }
             // The three knobs sit at different x positions (9, 15, 7) and are united into one
             // path. Because they are filled after the lines are stroked, they cover the lines
             // where they cross.
             stroke(p, lines, c, 1.6);
             fill(p, circle(9, 6, 2.2).united(circle(15, 12, 2.2)).united(circle(7, 18, 2.2)), c);
         }},
        {QStringLiteral("shield"),
         [](QPainter &p, const QColor &c) {
             // The shield has a pointed top at (12,3) and straight shoulders down to y 11. Two
             // curves then meet at the tip (12,21).
             QPainterPath s;
             s.moveTo(12, 3);
             s.lineTo(19, 6);
             s.lineTo(19, 11);
             s.cubicTo(19, 15.5, 16, 19, 12, 21);
             s.cubicTo(8, 19, 5, 15.5, 5, 11);
             s.lineTo(5, 6);
             s.closeSubpath();
             stroke(p, s, c, 1.6);
             QPainterPath tick;
             tick.moveTo(8.8, 12);
             tick.lineTo(11.2, 14.4);
             tick.lineTo(15.4, 9.6);
             stroke(p, tick, c, 1.6);
         }},
        // A speech bubble with an exclamation mark: something to report.
        {QStringLiteral("report"),
         [](QPainter &p, const QColor &c) {
             QPainterPath b;
             b.addRoundedRect(QRectF(3.5, 4, 17, 13), 3, 3);
             // The tail is an open two-segment stroke in the same path as the rounded body. It
             // starts and ends on the body's bottom edge at y 17, so it reads as part of one
             // outline.
             b.moveTo(8, 17);
             b.lineTo(7, 21);
             b.lineTo(12, 17);
             stroke(p, b, c);
             QPainterPath mark;
             mark.moveTo(12, 7.5);
             mark.lineTo(12, 11.5);
             stroke(p, mark, c, 2.2);
             fill(p, circle(12, 14.2, 1.2), c);
         }},
        {QStringLiteral("send"),
         [](QPainter &p, const QColor &c) {
             // The closed quadrilateral outline and the crease from the fold point (11,13) to the
             // nose (20.5,4) are two subpaths of one stroke.
             QPainterPath a;
             a.moveTo(3.5, 11.5);
             a.lineTo(20.5, 4);
             a.lineTo(14.5, 20.5);
             a.lineTo(11, 13);
             a.closeSubpath();
             a.moveTo(11, 13);
             a.lineTo(20.5, 4);
             stroke(p, a, c);
         }},
        // Two arrows chasing each other round.
        {QStringLiteral("update"),
         [](QPainter &p, const QColor &c) {
             // Two 150-degree arcs on the same circle start at 20 and 200 degrees. Each has an
             // open two-segment arrowhead near its far end. The second head mirrors the first
             // through (12,12); for example, 4.2 plus 19.8 and 6.5 plus 17.5 each sum to 24.
             QPainterPath a;
             a.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 20);
             a.arcTo(QRectF(4.5, 4.5, 15, 15), 20, 150);
             a.moveTo(4.2, 6.5);
             a.lineTo(5.3, 10.2);
             a.lineTo(9, 9.2);
             a.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 200);
             a.arcTo(QRectF(4.5, 4.5, 15, 15), 200, 150);
             a.moveTo(19.8, 17.5);
             a.lineTo(18.7, 13.8);
             a.lineTo(15, 14.8);
             stroke(p, a, c);
         }},
        {QStringLiteral("download"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // The head's apex at y 15.5 sits half a unit past the shaft's end, so the round caps
             // merge. A baseline is drawn separately at y 19.5.
             a.moveTo(12, 4);
             a.lineTo(12, 15);
             a.moveTo(7, 10.5);
             a.lineTo(12, 15.5);
             a.lineTo(17, 10.5);
             a.moveTo(5, 19.5);
             a.lineTo(19, 19.5);
             stroke(p, a, c);
         }},
        {QStringLiteral("cloud_download"),
         [](QPainter &p, const QColor &c) {
             // Each arcTo joins the previous end point with a straight line before its arc.
             // Negative sweeps run clockwise on screen, tracing the small left lobe, the large top
             // lobe and the right lobe in turn. The outline is left open along the bottom, between
             // x 7 and 18, where the arrow passes through.
             QPainterPath cloud;
             cloud.moveTo(7, 18);
             cloud.arcTo(QRectF(2.5, 10, 8, 8), 270, -180);
             cloud.arcTo(QRectF(6, 4.5, 11, 11), 160, -150);
             cloud.arcTo(QRectF(14, 9, 8, 9), 80, -170);
             stroke(p, cloud, c, 1.8);
             QPainterPath a;
             a.moveTo(12, 11);
             a.lineTo(12, 20);
             a.moveTo(9, 17);
             a.lineTo(12, 20);
             a.lineTo(15, 17);
             stroke(p, a, c, 1.8);
         }},
        {QStringLiteral("error"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 8.5), c);
             QPainterPath mark;
             // The bar stops at y 13, leaving a gap above the dot at 16.2. Both sit inside the
             // radius-8.5 ring.
             mark.moveTo(12, 7.5);
             mark.lineTo(12, 13);
             stroke(p, mark, c, 2.2);
             fill(p, circle(12, 16.2, 1.2), c);
         }},
        {QStringLiteral("schedule"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 8.5), c);
             QPainterPath hands;
             // The longer hand points up 5 units. The shorter one runs 3.5 right and 2 down,
             // towards about four o'clock.
             hands.moveTo(12, 7);
             hands.lineTo(12, 12);
             hands.lineTo(15.5, 14);
             stroke(p, hands, c);
         }},
        {QStringLiteral("edit"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // The pencil is a closed pentagon running from the tip (4.5,19.5) up the diagonal.
             // The extra segment is parallel to the far edge: both are offsets of 3.1 by 3.1. It
             // marks off the end.
             a.moveTo(4.5, 19.5);
             a.lineTo(5.3, 15.6);
             a.lineTo(15.5, 5.4);
             a.lineTo(18.6, 8.5);
             a.lineTo(8.4, 18.7);
             a.closeSubpath();
             a.moveTo(13.4, 7.5);
             a.lineTo(16.5, 10.6);
             stroke(p, a, c);
         }},
        {QStringLiteral("check_circle"),
         [](QPainter &p, const QColor &c) {
             // The tick path is built first but drawn only after the disc.
             QPainterPath tick;
             tick.moveTo(7.5, 12.3);
             tick.lineTo(10.6, 15.4);
             tick.lineTo(16.5, 9);
             fill(p, circle(12, 12, 10), c);
             // Under Clear composition the tick's stroke erases the pixels it covers instead of
             // painting. The tick therefore shows as a hole through the disc, and the colour
             // passed to stroke() has no effect.
             p.setCompositionMode(QPainter::CompositionMode_Clear);
             stroke(p, tick, c, 2.2);
         }},
        {QStringLiteral("close"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // Two diagonals of equal length crossing at (12,12).
             a.moveTo(6.5, 6.5);
             a.lineTo(17.5, 17.5);
             a.moveTo(17.5, 6.5);
             a.lineTo(6.5, 17.5);
             stroke(p, a, c);
         }},
        {QStringLiteral("help"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 9), c);
             QPainterPath q;
             // The hook is two cubic curves: a top arc from (9.3,9.6) to (14.9,9.6), then a curve
             // down to the end of the stem at (12,14). The dot sits below it at 17.2.
             q.moveTo(9.3, 9.6);
             q.cubicTo(9.3, 6.2, 14.9, 6.2, 14.9, 9.6);
             q.cubicTo(14.9, 11.6, 12, 11.8, 12, 14);
             stroke(p, q, c);
             fill(p, circle(12, 17.2, 1.2), c);
         }},
        {QStringLiteral("chevron_right"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // The chevron points are 6 units apart on each axis, the same proportions as the
             // expand_more and expand_less entries.
             a.moveTo(9.5, 6);
             a.lineTo(15.5, 12);
             a.lineTo(9.5, 18);
             stroke(p, a, c);
         }},
        {QStringLiteral("expand_more"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             a.moveTo(6, 9.5);
             a.lineTo(12, 15.5);
             a.lineTo(18, 9.5);
             stroke(p, a, c);
         }},
        {QStringLiteral("expand_less"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             a.moveTo(6, 14.5);
             a.lineTo(12, 8.5);
             a.lineTo(18, 14.5);
             stroke(p, a, c);
         }},
        {QStringLiteral("shuffle"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // Two S-curves cross at the centre and each ends at x 19. There, an open arrowhead
             // reaching 3 units back and 3 up and down points right.
             a.moveTo(4, 7);
             a.cubicTo(10, 7, 12, 17, 19, 17);
             a.moveTo(4, 17);
             a.cubicTo(10, 17, 12, 7, 19, 7);
             a.moveTo(16, 4);
             a.lineTo(19, 7);
             a.lineTo(16, 10);
             a.moveTo(16, 14);
             a.lineTo(19, 17);
             a.lineTo(16, 20);
             stroke(p, a, c);
         }},
        {QStringLiteral("search_off"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(10, 10, 6), c);
             QPainterPath a;
             a.moveTo(14.5, 14.5);
             a.lineTo(20, 20);
             // The same lens and handle as search, with a slash across the whole grid from (3,3)
             // to (21,21) drawn over them.
             a.moveTo(3, 3);
             a.lineTo(21, 21);
             stroke(p, a, c);
         }},
        {QStringLiteral("book"),
         [](QPainter &p, const QColor &c) {
             QPainterPath a;
             // One continuous stroke draws the whole book. It traces the left page from the spine
             // top, the bottoms of both pages through the spine foot (12,20), the right page back
             // up to the spine top, and finally the spine itself down to (12,20).
             a.moveTo(12, 6.5);
             a.cubicTo(9.5, 5, 6.5, 4.6, 3.5, 5);
             a.lineTo(3.5, 18.5);
             a.cubicTo(6.5, 18, 9.5, 18.5, 12, 20);
             a.cubicTo(14.5, 18.5, 17.5, 18, 20.5, 18.5);
             a.lineTo(20.5, 5);
             a.cubicTo(17.5, 4.6, 14.5, 5, 12, 6.5);
             a.lineTo(12, 20);
             stroke(p, a, c, 1.8);
         }},
        {QStringLiteral("pause"),
         [](QPainter &p, const QColor &c) {
             QPainterPath b;
             b.addRoundedRect(QRectF(6.5, 5, 3.8, 14), 1, 1);
             b.addRoundedRect(QRectF(13.7, 5, 3.8, 14), 1, 1);
             fill(p, b, c);
         }},
        {QStringLiteral("stop"),
         [](QPainter &p, const QColor &c) {
             QPainterPath b;
             b.addRoundedRect(QRectF(6, 6, 12, 12), 2, 2);
             fill(p, b, c);
         }},
        {QStringLiteral("headphones"),
         [](QPainter &p, const QColor &c) {
             QPainterPath arc;
             // The band's ends come down to y 15, inside the filled cups that begin at y 13 and
             // span x 3 to 8 and 16 to 21. The cups cover the stroke's ends.
             arc.moveTo(4, 15);
             arc.lineTo(4, 12);
             arc.cubicTo(4, 3, 20, 3, 20, 12);
             arc.lineTo(20, 15);
             stroke(p, arc, c, 1.8);
             QPainterPath cups;
             cups.addRoundedRect(QRectF(3, 13, 5, 7), 2, 2);
             cups.addRoundedRect(QRectF(16, 13, 5, 7), 2, 2);
             fill(p, cups, c);
         }},
        {QStringLiteral("voice"),
         [](QPainter &p, const QColor &c) {
             // The head is filled and the shoulders are an open stroked curve. To the right are
             // two sound arcs at 1.6 width, drawn as in volume_up.
             fill(p, circle(9, 8, 3.5), c);
             QPainterPath body;
             body.moveTo(2.5, 20);
             body.cubicTo(2.5, 14.5, 15.5, 14.5, 15.5, 20);
             stroke(p, body, c, 1.8);
             QPainterPath waves;
             waves.moveTo(17, 5.5);
             waves.cubicTo(18.5, 7, 18.5, 9.5, 17, 11);
             waves.moveTo(19.5, 3);
             waves.cubicTo(22.5, 6, 22.5, 10.5, 19.5, 13.5);
             stroke(p, waves, c, 1.6);
         }},
        {QStringLiteral("info"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 8.5), c, 1.8);
             QPainterPath i;
             // An inverted exclamation mark: the bar runs from 11 to 16.5, and the dot sits above
             // it at y 7.8.
             i.moveTo(12, 11);
             i.lineTo(12, 16.5);
             stroke(p, i, c, 2.0);
             fill(p, circle(12, 7.8, 1.2), c);
         }},
        {QStringLiteral("lock"),
         [](QPainter &p, const QColor &c) {
             QPainterPath body;
             body.addRoundedRect(QRectF(5.5, 10.5, 13, 10), 2, 2);
             // The keyhole is cut out with subtracted(), so it stays transparent. The shackle's
             // legs end at y 10.5, the body's top edge.
             fill(p, body.subtracted(circle(12, 15.5, 1.6)), c);
             QPainterPath shackle;
             shackle.moveTo(8.5, 10.5);
             shackle.lineTo(8.5, 7.5);
             shackle.cubicTo(8.5, 3.5, 15.5, 3.5, 15.5, 7.5);
             shackle.lineTo(15.5, 10.5);
             stroke(p, shackle, c);
         }},
        {QStringLiteral("settings"),
         [](QPainter &p, const QColor &c) {
             // Eight teeth are made, each a small rounded bar at the top of the grid rotated about
             // (12,12) in 45-degree steps.
             QPainterPath teeth;
             for (int i = 0; i < 8; ++i) {
                 QPainterPath tooth;
                 tooth.addRoundedRect(QRectF(10.4, 2.2, 3.2, 4.5), 0.8, 0.8);
                 QTransform t;
                 t.translate(12, 12);
                 t.rotate(45.0 * i);
                 t.translate(-12, -12);
                 teeth = teeth.united(t.map(tooth));
             }
             // Each tooth spans y 2.2 to 6.7 and overlaps the body disc, whose top is at 12 minus
             // 7.2 = 4.8. The union merges them into one outline before the radius-3 hub is cut
             // out.
             fill(p, teeth.united(circle(12, 12, 7.2)).subtracted(circle(12, 12, 3)), c);
         }},
        {QStringLiteral("logout"),
         [](QPainter &p, const QColor &c) {
             QPainterPath door;
             // The door frame is open on the right. The arrow leaves from its middle at y 12 and
             // points right to x 20.
             door.moveTo(10, 4);
             door.lineTo(5, 4);
             door.lineTo(5, 20);
             door.lineTo(10, 20);
             stroke(p, door, c);
             QPainterPath arrow;
             arrow.moveTo(10, 12);
             arrow.lineTo(20, 12);
             arrow.moveTo(16.5, 8.5);
             arrow.lineTo(20, 12);
             arrow.lineTo(16.5, 15.5);
             stroke(p, arrow, c);
         }},
        {QStringLiteral("calendar"),
         [](QPainter &p, const QColor &c) {
             QPainterPath page;
             page.addRoundedRect(QRectF(4, 5.5, 16, 14.5), 2, 2);
             stroke(p, page, c, 1.8);
             QPainterPath lines;
             lines.moveTo(4, 10);
             lines.lineTo(20, 10);
             // The binder rings start above the page top (3.5 against 5.5) and reach down into it,
             // to 7.
             lines.moveTo(8.5, 3.5);
             lines.lineTo(8.5, 7);
             lines.moveTo(15.5, 3.5);
             lines.lineTo(15.5, 7);
             stroke(p, lines, c, 1.8);
             fill(p, circle(9, 14.5, 1.2), c);
             fill(p, circle(15, 14.5, 1.2), c);
         }},
        {QStringLiteral("storage"),
         [](QPainter &p, const QColor &c) {
             // Three slabs, each 4.5 units high, are spaced 6 units apart, leaving 1.5 units
             // between them. Each has a dot centred at y plus 2.25, half the slab height.
             for (qreal y : {4.0, 10.0, 16.0}) {
                 QPainterPath slab;
                 slab.addRoundedRect(QRectF(4, y, 16, 4.5), 1.2, 1.2);
                 stroke(p, slab, c, 1.6);
                 fill(p, circle(7.2, y + 2.25, 0.9), c);
             }
         }},
        {QStringLiteral("library_music"),
         [](QPainter &p, const QColor &c) {
             QPainterPath back;
             // The back sheet is an L along the left and bottom, behind the front square. Inside
             // the square sits a note: a stem from 12.5 up to 6.5, a flag to the right, and a head
             // disc at its foot.
             back.moveTo(3.5, 7);
             back.lineTo(3.5, 20.5);
             back.lineTo(17, 20.5);
             stroke(p, back, c, 1.8);
             QPainterPath front;
             front.addRoundedRect(QRectF(7, 3.5, 13.5, 13.5), 2, 2);
             stroke(p, front, c, 1.8);
             QPainterPath stem;
             stem.moveTo(15.5, 12.5);
             stem.lineTo(15.5, 6.5);
             stem.lineTo(18, 6.5);
             stroke(p, stem, c, 1.6);
             fill(p, circle(13.8, 12.8, 1.9), c);
         }},
        {QStringLiteral("face_retouching_natural"),
         [](QPainter &p, const QColor &c) {
             // The face is centred left of the grid's middle, at (11,13). This leaves room at the
             // upper right for a four-pointed sparkle. Its tips are 3 units from (19.5,5.5) along
             // each axis, with inner corners 0.8 units off each diagonal.
             stroke(p, circle(11, 13, 7.5), c, 1.8);
             fill(p, circle(8.4, 12.5, 1.1), c);
             fill(p, circle(13.6, 12.5, 1.1), c);
             QPainterPath smile;
             smile.moveTo(8.3, 15.8);
             smile.cubicTo(9.8, 17.6, 12.2, 17.6, 13.7, 15.8);
             stroke(p, smile, c, 1.6);
             QPainterPath spark;
             spark.moveTo(19.5, 2.5);
             spark.lineTo(20.3, 4.7);
             spark.lineTo(22.5, 5.5);
             spark.lineTo(20.3, 6.3);
             spark.lineTo(19.5, 8.5);
             spark.lineTo(18.7, 6.3);
             spark.lineTo(16.5, 5.5);
             spark.lineTo(18.7, 4.7);
             spark.closeSubpath();
             fill(p, spark, c);
         }},
        {QStringLiteral("face_3"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 13.5, 7), c, 1.8);
             // The bun reaches down to y 6.6 and overlaps the head outline, which reaches up to
             // 5.6 with its stroke.
             fill(p, circle(12, 4, 2.6), c);   // the bun
             QPainterPath fringe;
             fringe.moveTo(5.5, 11.5);
             fringe.cubicTo(8, 11.5, 11, 10, 12.5, 7.2);
             stroke(p, fringe, c, 1.6);
             fill(p, circle(9.4, 13.5, 1.0), c);
             fill(p, circle(14.6, 13.5, 1.0), c);
             QPainterPath smile;
             smile.moveTo(9.6, 16.5);
             smile.cubicTo(11, 17.8, 13, 17.8, 14.4, 16.5);
             stroke(p, smile, c, 1.5);
         }},
        {QStringLiteral("face_6"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12.5, 7.5), c, 1.8);
             // The hair is one closed, filled shape: an outer arch from (4.5,12.5) over the head
             // to (19.5,12.5), and an inner line back through a parting at (12,7.5).
             QPainterPath hair;
             hair.moveTo(4.5, 12.5);
             hair.cubicTo(4.5, 6.5, 9, 4.5, 12, 4.5);
             hair.cubicTo(15, 4.5, 19.5, 6.5, 19.5, 12.5);
             hair.cubicTo(16, 11.5, 13, 9.5, 12, 7.5);
             hair.cubicTo(11, 9.5, 8, 11.5, 4.5, 12.5);
             hair.closeSubpath();
             fill(p, hair, c);
             fill(p, circle(9.4, 13.5, 1.0), c);
             fill(p, circle(14.6, 13.5, 1.0), c);
             QPainterPath smile;
             smile.moveTo(9.6, 16.3);
             smile.cubicTo(11, 17.6, 13, 17.6, 14.4, 16.3);
             stroke(p, smile, c, 1.5);
         }},
        {QStringLiteral("self_improvement"),
         [](QPainter &p, const QColor &c) {
             fill(p, circle(12, 5, 2.4), c);
             // A seated figure in strokes. It has a spine from 8.5 to 14, arms curving out from y
             // 9.5, legs fanning from the hip at (12,14), and a ground line at 19.5.
             QPainterPath body;
             body.moveTo(12, 8.5);
             body.lineTo(12, 14);
             body.moveTo(5, 11.5);
             body.cubicTo(7.5, 12.5, 9.5, 11, 12, 9.5);
             body.cubicTo(14.5, 11, 16.5, 12.5, 19, 11.5);
             body.moveTo(4, 19);
             body.cubicTo(8, 15, 10, 14, 12, 14);
             body.cubicTo(14, 14, 16, 15, 20, 19);
             body.moveTo(6.5, 19.5);
             body.lineTo(17.5, 19.5);
             stroke(p, body, c, 1.8);
         }},
        {QStringLiteral("emoji_nature"),
         [](QPainter &p, const QColor &c) {
             // The leaf is bounded by two curves between the opposite corners (5,19) and (19,5).
             // The vein runs from the stem corner to (14,10), part of the way to the tip.
             QPainterPath leaf;
             leaf.moveTo(5, 19);
             leaf.cubicTo(5, 10, 10, 5, 19, 5);
             leaf.cubicTo(19, 14, 14, 19, 5, 19);
             leaf.closeSubpath();
             stroke(p, leaf, c, 1.8);
             QPainterPath vein;
             vein.moveTo(5, 19);
             vein.lineTo(14, 10);
             stroke(p, vein, c, 1.6);
         }},
        {QStringLiteral("local_florist"),
         [](QPainter &p, const QColor &c) {
             // Built like the flower entry but with narrower petals. Two leaves branch from y 19,
             // one to each side.
             fill(p, petals(12, 9, 5, 3.6, 2.2, 3.0, 0).subtracted(circle(12, 9, 1.6)), c);
             QPainterPath stem;
             stem.moveTo(12, 13.5);
             stem.lineTo(12, 21);
             stem.moveTo(12, 19);
             stem.cubicTo(9.5, 19, 7, 17.5, 6, 15);
             stem.moveTo(12, 19);
             stem.cubicTo(14.5, 19, 17, 17.5, 18, 15);
             stroke(p, stem, c, 1.6);
         }},
        {QStringLiteral("spa"),
         [](QPainter &p, const QColor &c) {
             // A central petal is drawn as a closed loop from (12,5) to (12,18). Each side petal
             // runs from the base out to a tip at y 10.5 and back towards the centre, stopping
             // short of it at x 10.2 and 13.8.
             QPainterPath lotus;
             lotus.moveTo(12, 5);
             lotus.cubicTo(15, 8, 15, 14, 12, 18);
             lotus.cubicTo(9, 14, 9, 8, 12, 5);
             lotus.moveTo(12, 18);
             lotus.cubicTo(7, 18, 3.5, 15, 3, 10.5);
             lotus.cubicTo(6.5, 10.5, 9, 12, 10.2, 14);
             lotus.moveTo(12, 18);
             lotus.cubicTo(17, 18, 20.5, 15, 21, 10.5);
             lotus.cubicTo(17.5, 10.5, 15, 12, 13.8, 14);
             stroke(p, lotus, c, 1.7);
         }},
        {QStringLiteral("favorite"),
         [](QPainter &p, const QColor &c) {
             // The heart starts at its bottom point (12,20), runs up the left lobe to the dip at
             // (12,6.8), and comes down the right lobe. The two halves mirror about x 12.
             QPainterPath heart;
             heart.moveTo(12, 20);
             heart.cubicTo(5, 15, 3, 11.5, 3, 8.5);
             heart.cubicTo(3, 5.8, 5, 4, 7.5, 4);
             heart.cubicTo(9.3, 4, 11, 5, 12, 6.8);
             heart.cubicTo(13, 5, 14.7, 4, 16.5, 4);
             heart.cubicTo(19, 4, 21, 5.8, 21, 8.5);
             heart.cubicTo(21, 11.5, 19, 15, 12, 20);
             heart.closeSubpath();
             fill(p, heart, c);
         }},
        {QStringLiteral("star_rounded"),
         [](QPainter &p, const QColor &c) {
             // Ten vertices alternate between radius 9 and radius 4.2, 36 degrees apart, starting
             // at -90 degrees so the first points straight up. Centred at y 12.6, the star spans y
             // 3.6 to about 19.9.
             QPainterPath star;
             for (int i = 0; i < 10; ++i) {
                 const qreal r = i % 2 ? 4.2 : 9.0;
                 const qreal a = -M_PI / 2 + M_PI * i / 5;
                 const QPointF pt(12 + r * qCos(a), 12.6 + r * qSin(a));
                 if (i == 0)
                     star.moveTo(pt);
                 else
                     star.lineTo(pt);
             }
             star.closeSubpath();
             // Like the play entry, the star is filled and also stroked with a round-joined
             // 1.6-unit pen, which rounds its ten corners.
             p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
             p.setBrush(c);
             p.drawPath(star);
         }},
        {QStringLiteral("emoji_emotions"),
         [](QPainter &p, const QColor &c) {
             stroke(p, circle(12, 12, 8.5), c, 1.8);
             fill(p, circle(9, 10, 1.2), c);
             fill(p, circle(15, 10, 1.2), c);
             QPainterPath smile;
             smile.moveTo(7.8, 13.5);
             smile.cubicTo(9.5, 17.5, 14.5, 17.5, 16.2, 13.5);
             // Closing the smile back across its top lets it fill as a solid open mouth rather
             // than be stroked as a curve.
             smile.closeSubpath();
             fill(p, smile, c);
         }},
    };
    return table;
}

} // namespace

IconItem::IconItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    // The implicit size matches the 24-unit grid, so an item without an explicit size draws one
    // pixel per unit.
    setAntialiasing(true);
    setImplicitSize(24, 24);
}

void IconItem::setName(const QString &name)
{
    // Equal names return early, skipping both the repaint and nameChanged. A name missing from the
    // table is still stored, and paint() then draws nothing.
    if (name == m_name)
        return;
    m_name = name;
    update();
    Q_EMIT nameChanged();
}

void IconItem::setColor(const QColor &color)
{
    // Same early return as setName. Every lambda takes this colour as is, so its alpha carries
    // into every stroke and fill.
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

bool IconItem::knows(const QString &name)
{
    // Checks against the same table paint() uses, so a name that passes here is one paint() will
    // draw.
    return icons().contains(name);
}

void IconItem::paint(QPainter *painter)
{
    // A name with no table entry leaves the item blank.
    const auto it = icons().constFind(m_name);
    if (it == icons().cend())
        return;
    // The icon is fitted to the shorter side and centred along the longer one. For a 48 by 32
    // item, side is 32, the origin moves 8 pixels right, and a scale of 32/24, about 1.33, maps
    // the grid onto 32 pixels.
    const qreal side = std::min(width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    // Scaling the painter scales pen widths too, so a 2-unit stroke becomes about 2.67 pixels in
    // that example.
    painter->scale(side / 24.0, side / 24.0);
    (*it)(*painter, m_color);
}

} // namespace quorvel
