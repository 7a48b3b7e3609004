#pragma once
// The course as shipped: two seasons of weekly lessons, the scene bank and the
// table of reading aids. Read-only once loaded.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvel {

class Assets;

// A season file that cannot be used; what() names the file and the JSON path.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Slide {
    int n = 0;              // 999 marks the deep-learning script
    QStringList paras;
    std::optional<QString> notes;

    bool isDeepScript() const { return n == 999; }
};

struct Checkin {
    int days = 7;
    QStringList prompts;
};

struct SceneChoice {
    QString scene;
    QString sit;
    QStringList options;
    QStringList fb;
    int ok = -1;
    QString insight;
};

struct LessonA {
    QStringList opening;
    QString promise;
    std::vector<SceneChoice> choices;
    QStringList cheatsheet;
    QStringList speedtips;  // each "k|ends|tip"
    QStringList needtoknow;
    QStringList misconceptions;
    QString mainTitle = QStringLiteral("本週動作");
    QStringList steps;
    QString bonusTitle;
    QStringList bonusText;
    Checkin checkin;
    QStringList golden;
    QString lens;
    QString eyeText;
    QString talk;

    // Length in UTF-16 code units of the lesson's main line.
    int mainChars() const;
    // Estimated study time: ceil(mainChars / 240) within 3..20.
    int minutes() const;
};

struct Week {
    int week = 0;
    QString label;
    QString title;
    int slideCount = 0;
    int chars = 0;
    std::vector<Slide> slides;
    bool missing = false;
    std::optional<LessonA> a;
};

struct Phase {
    QString name;
    QString sub;
    int from = 0;
    int to = 0;
};

struct Season {
    QString id;
    QString name;
    QString subtitle;
    std::vector<Phase> phases;
    std::vector<Week> weeks;

    const Week *weekByStart(int n) const;
};

struct SceneItem {
    QString id;
    QString season;
    int week = 0;
    QString lesson;
    SceneChoice choice;

    // The text the scene bank searches.
    QString haystack() const;
};

struct Library {
    std::vector<Season> seasons;
    std::vector<SceneItem> scenes;

    const Season *season(const QString &id) const;
};

struct Phonetics {
    // season id -> week number text -> character -> reading aid
    QHash<QString, QHash<QString, QHash<QString, QString>>> table;

    // Never throws: any problem gives an empty table.
    // An unusable table reads as empty (the program shows no annotations);
    // `problem`, when given, then says which file and path and what is wrong.
    // A strict read (the authoring check) also refuses a member given twice.
    static Phonetics load(const Assets &assets, QString *problem = nullptr, bool strict = false);
    static Phonetics fromJson(const QByteArray &json, QString *problem = nullptr, bool strict = false);
    int entryCount() const;
};

// Reads both seasons and the scene list from assets/data/. Throws ContentError.
// A strict load (the authoring check) also refuses a member given twice, a
// fraction where a whole number belongs and an unusable scene list, which the
// program does without.
Library loadLibrary(const Assets &assets, bool strict = false);

// Building blocks, exposed for the authoring tool and tests.
Season parseSeason(const QByteArray &json, const QString &fileName);
std::vector<SceneItem> parseScenes(const QByteArray &json, bool strict = false);  // throws ContentError

} // namespace quorvel
