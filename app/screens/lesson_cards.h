#pragma once
// What each card of a lesson shows, computed from the course and the
// learner's records: the slide card, the cards of an adapted lesson body and
// the season review card. Each is a value the card's view binds to.

#include "screens/lesson_paragraphs.h"

#include <QColor>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppState;
class Assets;

struct SlideCardData {
    Q_GADGET
    QML_VALUE_TYPE(slideCard)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool deep MEMBER deep)
    Q_PROPERTY(QVariantList paras READ paraList)
    Q_PROPERTY(QString notes MEMBER notes)
    Q_PROPERTY(bool hasNotes READ hasNotes)
public:
    QString label;  // "P3", or "深度學習稿" for the deep-learning script
    bool deep = false;
    std::vector<ParaRow> paras;
    QString notes;
    QVariantList paraList() const { return toVariantList(paras); }
    bool hasNotes() const { return !notes.isEmpty(); }
};

// A card of running lines: the scene opening (with its promise) and the golden sentences.
struct TextCardData {
    Q_GADGET
    QML_VALUE_TYPE(textCard)
    Q_PROPERTY(QStringList lines MEMBER lines)
    Q_PROPERTY(QString extra MEMBER extra)
public:
    QStringList lines;
    QString extra;  // the opening's promise; empty: no box
};

// One numbered step of the weekly action.
struct StepRow {
    Q_GADGET
    QML_VALUE_TYPE(stepRow)
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(QString text MEMBER text)
public:
    QString number;  // "1. "
    QString text;
};

struct ActionCardData {
    Q_GADGET
    QML_VALUE_TYPE(actionCard)
    Q_PROPERTY(QString seasonId MEMBER seasonId)
    Q_PROPERTY(int week MEMBER week)
    Q_PROPERTY(QString mainTitle MEMBER mainTitle)
    Q_PROPERTY(QVariantList steps READ stepList)
    Q_PROPERTY(QString bonusTitle MEMBER bonusTitle)
    Q_PROPERTY(QStringList bonusText MEMBER bonusText)
    Q_PROPERTY(QString punchText MEMBER punchText)
    Q_PROPERTY(QColor punchColor MEMBER punchColor)
    Q_PROPERTY(QString buttonText MEMBER buttonText)
    Q_PROPERTY(QColor buttonColor MEMBER buttonColor)
public:
    QString seasonId;
    int week = 0;
    QString mainTitle;
    std::vector<StepRow> steps;
    QString bonusTitle;     // empty: no bonus box
    QStringList bonusText;  // shown only under a bonus title
    QString punchText;      // "已打卡 2 / 7 天"
    QColor punchColor;
    QString buttonText;     // "第一天打卡" or "繼續打卡"
    QColor buttonColor;
    QVariantList stepList() const { return toVariantList(steps); }
};

struct SpeedTipRow {
    Q_GADGET
    QML_VALUE_TYPE(speedTipRow)
    Q_PROPERTY(QString head MEMBER head)
    Q_PROPERTY(QString ends MEMBER ends)
    Q_PROPERTY(QString tip MEMBER tip)
public:
    QString head;
    QString ends;
    QString tip;
};

struct ExtrasCardData {
    Q_GADGET
    QML_VALUE_TYPE(extrasCard)
    Q_PROPERTY(bool showCheatSheet MEMBER showCheatSheet)
    Q_PROPERTY(QVariantList speedTips READ speedTipList)
    Q_PROPERTY(QStringList cheatLines MEMBER cheatLines)
    Q_PROPERTY(bool showEye MEMBER showEye)
    Q_PROPERTY(QString eyeTag MEMBER eyeTag)
    Q_PROPERTY(QString eyeText MEMBER eyeText)
    Q_PROPERTY(QString talk MEMBER talk)
public:
    bool showCheatSheet = false;
    std::vector<SpeedTipRow> speedTips;
    QStringList cheatLines;  // only when there are no speed tips
    bool showEye = false;
    QString eyeTag;          // "栩岸之眼 · lens"
    QString eyeText;
    QString talk;            // empty: no talk card
    QVariantList speedTipList() const { return toVariantList(speedTips); }
};

// One courseware page inside the deep-reading card's second fold.
struct FoldPageRow {
    Q_GADGET
    QML_VALUE_TYPE(foldPageRow)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QVariantList paras READ paraList)
public:
    QString heading;  // "第 3 頁"
    std::vector<ParaRow> paras;
    QVariantList paraList() const { return toVariantList(paras); }
};

struct FoldedCardData {
    Q_GADGET
    QML_VALUE_TYPE(foldedCard)
    Q_PROPERTY(QString deepKey MEMBER deepKey)
    Q_PROPERTY(QVariantList needToKnow READ needList)
    Q_PROPERTY(bool hasMisconceptions READ hasMisconceptions)
    Q_PROPERTY(QVariantList misconceptions READ misList)
    Q_PROPERTY(QString pagesTitle MEMBER pagesTitle)
    Q_PROPERTY(QVariantList pages READ pageList)
public:
    QString deepKey;  // the key the deep-reading text is read aloud under
    std::vector<ParaRow> needToKnow;
    std::vector<ParaRow> misconceptionRows;
    bool misconceptionsGiven = false;
    QString pagesTitle;  // "課件原文（4 頁 · 已摺疊）"
    std::vector<FoldPageRow> pages;
    QVariantList needList() const { return toVariantList(needToKnow); }
    bool hasMisconceptions() const { return misconceptionsGiven; }
    QVariantList misList() const { return toVariantList(misconceptionRows); }
    QVariantList pageList() const { return toVariantList(pages); }
};

struct ReviewCardData {
    Q_GADGET
    QML_VALUE_TYPE(reviewCard)
    Q_PROPERTY(QString bloomed MEMBER bloomed)
    Q_PROPERTY(QString learned MEMBER learned)
    Q_PROPERTY(QString total MEMBER total)
    Q_PROPERTY(QString triggers MEMBER triggers)
public:
    QString bloomed;
    QString learned;
    QString total;
    QString triggers;  // "最常觸發的場景：…", or empty
};

// Fixed colours of the lesson cards.
constexpr QRgb kGold = 0xFFC29338;
constexpr QRgb kDarkGold = 0xFF8A6A20;
constexpr QRgb kDeepGreen = 0xFF31695F;
constexpr QRgb kGreen = 0xFF2E7D4F;
constexpr QRgb kPaleGreen = 0xFFE9F5EE;
constexpr QRgb kTalkColor = 0xFFC05F3C;

SlideCardData slideCard(const Slide &slide, const Annotator &annotate, const Assets *assets);
ActionCardData actionCard(const LessonA &body, const QString &seasonId, int week, const AppState &app,
                          const QColor &quiet);
ExtrasCardData extrasCard(const LessonA &body);
FoldedCardData foldedCard(const LessonA &body, const std::vector<Slide> &slides, const QString &deckKey);
// None when the season has no check-ins at all.
std::optional<ReviewCardData> reviewCard(const AppState &app, const QString &seasonId);

} // namespace quorvel
