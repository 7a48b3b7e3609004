#pragma once
// How courseware text is shown: the line rules of the slide card (images,
// table rows, headings, bullets, paragraphs with reading aids) and of the
// plainer column used inside folds. Each line becomes a row saying what to
// draw; the views only place it.

#include "content/content.h"

#include <QColor>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace quorvel {

class Assets;
struct LessonPos;

// One line of courseware, as drawn.
struct ParaRow {
    Q_GADGET
    QML_VALUE_TYPE(paraRow)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(QStringList cells MEMBER cells)
    Q_PROPERTY(bool header MEMBER header)
    Q_PROPERTY(bool lead MEMBER lead)
    Q_PROPERTY(int weight MEMBER weight)
    Q_PROPERTY(int size MEMBER size)
    Q_PROPERTY(double lineHeight MEMBER lineHeight)
    Q_PROPERTY(int gapAbove MEMBER gapAbove)
    Q_PROPERTY(int gapBelow MEMBER gapBelow)
    Q_PROPERTY(QUrl image MEMBER image)
public:
    // "gap", "image", "table", "heading", "bullet", "text"; "none" draws nothing.
    QString kind;
    QString text;
    QString mark;        // the bullet's mark
    QStringList cells;   // a table row's cells, first one 2 shares, the rest 3
    bool header = false; // a table row drawn as a header
    bool lead = false;   // the opening paragraph of a slide
    int weight = 400;    // CSS-style weight: 400, 600, 700, 800
    int size = 15;       // pixels
    double lineHeight = 1.6;
    int gapAbove = 0;
    int gapBelow = 0;
    QUrl image;
    QString imagePath;   // the asset path of an image line

    bool operator==(const ParaRow &) const = default;
};

// The slide card's renderer for one paragraph. `annotate` adds the reading
// aids to plain paragraphs (none: the text as it stands).
using Annotator = std::function<QString(const QString &)>;
ParaRow paraRow(const QString &text, int index, bool deep, const Annotator &annotate = {});

// The fold column: sub-headings, bullets and text; "##" lines and empty ones are left out.
std::vector<ParaRow> parasColumn(const QStringList &paras);

// Adds "（aid）" after every character the lesson's table annotates; walks
// code points, so a character outside the BMP is matched whole.
QString annotatePhonetics(const QString &text, const Phonetics &phonetics, const std::optional<LessonPos> &lesson);

// 12345 → "1.2萬"; below 10000 the number itself.
QString fmtChars(int n);

// A speed tip split at "|": head, ends, tip; empty parts stay empty.
struct SpeedTip {
    QString head;
    QString ends;
    QString tip;  // with its "👉 " when present
    bool operator==(const SpeedTip &) const = default;
};
SpeedTip splitSpeedTip(const QString &tip);

// An image line's asset path when it is a safe path inside the shipped assets.
bool isShippedImagePath(const QString &path);

// Rows as a list for a view's repeater.
template <typename Row>
QVariantList toVariantList(const std::vector<Row> &rows)
{
    QVariantList out;
    out.reserve(qsizetype(rows.size()));
    for (const Row &r : rows)
        out << QVariant::fromValue(r);
    return out;
}

} // namespace quorvel
