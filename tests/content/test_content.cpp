/*
 * Tests how the course library is loaded from assets: the two season files with their defaults and
 * fallback names, the scene bank and phonetic table that fall back to empty instead of failing,
 * and the character and minute counts of a lesson. Most cases build an in-memory asset set with
 * season(), load it, and compare the ContentError text that loadError returns, which names the
 * file and the JSON path. Separate tests pin the 64-level nesting limit, the 32-bit integer range
 * and the parse error positions reported when no fallback file exists.
 */
#include "content/content.h"
#include "fakes/fakes.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

Library fixtureLibrary()
{
    // Loads the fixture course from disk through makeDirAssets, the same way the check command
    // tests load the shipped course.
    return loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course")));
}

// A minimal valid season whose weeks are given as JSON text.
QByteArray season(const char *id, const char *weeks)
{
    // id and weeks are pasted in without escaping, so weeks must be valid JSON array elements; an
    // empty string gives an empty weeks list.
    return QByteArray("{\"id\":\"") + id + "\",\"name\":\"n\",\"weeks\":[" + weeks + "]}";
}

// Only ContentError is caught; any other exception escapes and fails the test, and a successful
// load returns the text (no error).
QString loadError(fakes::MemoryAssets &assets)
{
    try {
        loadLibrary(assets);
    } catch (const ContentError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(Content, FixtureCourseLoadsWithDefaults)
{
    const Library lib = fixtureLibrary();
    ASSERT_EQ(lib.seasons.size(), 2u);
    const Season &s1 = lib.seasons[0];
    EXPECT_EQ(s1.id, "s1");
    EXPECT_EQ(lib.seasons[1].id, "s2");  // read from the fallback name season2.json
    EXPECT_EQ(lib.seasons[1].subtitle, "");
    ASSERT_EQ(s1.phases.size(), 2u);
    EXPECT_EQ(s1.phases[1].sub, "");

    // weekByStart looks a week up by its week number and returns nullptr when there is none.
    const Week *w1 = s1.weekByStart(1);
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->label, "1");                 // no label: the week number's text
    EXPECT_EQ(w1->slideCount, 2);              // defaults to the number of slides
    EXPECT_EQ(w1->slides[0].paras.last(), "7"); // numbers in text lists give their text
    EXPECT_EQ(w1->slides[0].notes, QStringLiteral("請先分享"));
    EXPECT_FALSE(w1->slides[1].notes.has_value());  // null notes count as absent
    EXPECT_TRUE(w1->slides[1].isDeepScript());
    EXPECT_FALSE(w1->a.has_value());

    const Week *w2 = s1.weekByStart(2);
    EXPECT_EQ(w2->label, "2");
    EXPECT_EQ(w2->slideCount, 9);
    EXPECT_FALSE(w2->missing);  // only the literal true marks a lesson missing
    EXPECT_TRUE(s1.weekByStart(4)->missing);
    EXPECT_EQ(s1.weekByStart(5)->title, "觀察");  // the first week with the number wins
    EXPECT_FALSE(s1.weekByStart(5)->a.has_value());
    EXPECT_EQ(s1.weekByStart(99), nullptr);
    EXPECT_EQ(lib.season(QStringLiteral("s3")), nullptr);

    const LessonA &a = *s1.weekByStart(3)->a;
    EXPECT_EQ(a.mainTitle, "本週動作");
    EXPECT_EQ(a.checkin.days, 7);
    EXPECT_EQ(a.checkin.prompts, QStringList{"今天暫停了嗎"});
    EXPECT_EQ(a.choices[0].ok, 1);
    EXPECT_EQ(a.choices[1].ok, -1);
    EXPECT_TRUE(a.choices[1].fb.isEmpty());
    // In the file a speed tip must be an object (a plain string is rejected, see
    // LoadErrorsNameFileAndPath); loaded, each one comes out as text with its parts joined by '|'.
    EXPECT_EQ(a.speedtips, (QStringList{"暫停||", "k|3|"}));
    EXPECT_EQ(a.bonusTitle, "");

    ASSERT_EQ(lib.scenes.size(), 1u);
    EXPECT_EQ(lib.scenes[0].choice.ok, 1);
    // haystack joins the scene's texts with single spaces.
    EXPECT_EQ(lib.scenes[0].haystack(), "飯桌 孩子不吃飯 暫停 快吃 你還不餓嗎");
}

TEST(Content, MainCharsAndMinutes)
{
    struct Case {
        int chars;
        int minutes;
    } cases[] = {{0, 3}, {241, 3}, {720, 3}, {721, 4}, {961, 5}, {4800, 20}, {10000, 20}};
    // The table is consistent with minutes = ceil(chars / 240) held between 3 and 20: 721 / 240 is
    // just over 3 and gives 4, 961 gives 5, 241 would give 2 but is raised to 3, and 10000 is
    // capped at 20.
    for (const auto &c : cases) {
        LessonA a;
        // The main title also counts toward mainChars, so it is emptied to make the count the
        // opening's length alone.
        a.mainTitle.clear();
        a.opening << QString(c.chars, QChar(u'字'));
        EXPECT_EQ(a.mainChars(), c.chars);
        EXPECT_EQ(a.minutes(), c.minutes) << c.chars;
    }
    // Counted: opening, each choice's sit and options, golden, eye text, talk,
    // the main title and steps. Not counted: promise, feedback, insight, folds, bonus.
    LessonA a;
    a.opening << "ab";
    // Positional fields; of these only sit and the two options count, so the texts scene, feedback
    // and insight add nothing.
    a.choices.push_back({"scene", "sit", {"o1", "o22"}, {"feedback"}, 0, "insight"});
    a.golden << "g";
    a.eyeText = "eye";
    a.talk = "tk";
    a.steps << "s1";
    a.promise = "not counted";
    a.bonusText << "not counted";
    a.needtoknow << "not counted";
    // 2 for ab, 3 for sit, 2 and 3 for the options, 1 for g, 3 for eye, 2 for tk, 4 for the
    // default main title left in place here, and 2 for s1.
    EXPECT_EQ(a.mainChars(), 2 + 3 + 2 + 3 + 1 + 3 + 2 + 4 + 2);
}

TEST(Content, LoadErrorsNameFileAndPath)
{
    struct Case {
        const char *s2;
        const char *expected;
    } cases[] = {
        {R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1},{"week":2,"weekEnd":2},{"week":3,"weekEnd":3},{"week":4,"weekEnd":4},{"weekEnd":5}]})",
         "s2.json: weeks[4].week: required integer missing"},
        {R"({"name":"n"})", "s2.json: id: required text missing"},
        {R"({"id":"s2","name":"n","weeks":[{"week":1}]})", "s2.json: weeks[0].weekEnd: required number missing"},
        {R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1,"title":5}]})", "s2.json: weeks[0].title: text expected"},
        {R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1,"slides":[{"paras":[]}]}]})", "s2.json: weeks[0].slides[0].n: required integer missing"},
        {R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1,"a":{"action":{"checkin":{"days":"7"}}}}]})",
         "s2.json: weeks[0].a.action.checkin.days: integer expected"},
        {R"({"id":"s2","name":"n","weeks":[{"week":1,"weekEnd":1,"a":{"speedtips":["k|e|t"]}}]})", "s2.json: weeks[0].a.speedtips[0]: object expected"},
        {R"({"id":"s2","name":"n","phases":[{"name":"p","from":1}]})", "s2.json: phases[0].to: required integer missing"},
        {R"({"id":"s2","name":"n","weeks":{}})", "s2.json: weeks: list expected"},
    };
    for (const auto &c : cases) {
        fakes::MemoryAssets assets;
        // s1 is a valid empty season, so each error comes from s2.json; paths use dots for members
        // and [i] for list items, as in weeks[4].week for the fifth week.
        assets.files["assets/data/s1.json"] = season("s1", "");
        assets.files["assets/data/s2.json"] = c.s2;
        EXPECT_EQ(loadError(assets), QString::fromUtf8(c.expected)) << c.s2;
    }
}

TEST(Content, FallbackFileNames)
{
    fakes::MemoryAssets assets;
    // A broken main file falls back to the second name; a broken fallback is the error.
    assets.files["assets/data/s1.json"] = "{not json";
    assets.files["assets/data/season1.json"] = season("s1", R"({"week":1,"weekEnd":1,"title":"from fallback"})");
    assets.files["assets/data/s2.json"] = "[1,2]";
    assets.files["assets/data/season2.json"] = season("s2", "");
    // s1.json is not JSON and s2.json is an array rather than an object; both send the loader to
    // the fallback name, whose content is what gets loaded.
    const Library lib = loadLibrary(assets);
    EXPECT_EQ(lib.seasons[0].weeks[0].title, "from fallback");
    EXPECT_TRUE(lib.scenes.empty());  // no scenes.json: an empty scene bank

    // Without the fallback, the error is about the file that is there.
    assets.files.remove("assets/data/season2.json");
    // When a broken main file has no fallback, the error describes the main file and says the
    // fallback was missing.
    EXPECT_EQ(loadError(assets), "s2.json: $: object expected (and no season2.json to fall back on)");
    assets.files.remove("assets/data/s2.json");
    // With neither name present, the error names the fallback season2.json and mentions that
    // s2.json was tried too.
    EXPECT_EQ(loadError(assets), "season2.json: file missing or unreadable (also tried s2.json)");

    assets.files["assets/data/season2.json"] = "{\"id\": \"s2\", \"name\": ";
    // A fallback that is present but broken is itself the error, reported as invalid JSON.
    EXPECT_TRUE(loadError(assets).startsWith("season2.json: invalid JSON")) << loadError(assets).toStdString();
}

TEST(Content, GeneratedAtMustBeText)
{
    fakes::MemoryAssets assets;
    // A number is rejected for generatedAt rather than being turned into text.
    assets.files["assets/data/s1.json"] = R"({"id":"s1","name":"n","generatedAt":20261201})";
    assets.files["assets/data/s2.json"] = season("s2", "");
    EXPECT_EQ(loadError(assets), "s1.json: generatedAt: text expected");
}

TEST(Content, BrokenScenesGiveAnEmptyBank)
{
    // Each input is broken at a different level: not JSON, scenes not a list, an element not an
    // object, week as text, options as text; every one gives an empty bank and none an error.
    const char *broken[] = {"nope", R"({"scenes":{}})", R"({"scenes":[1]})", R"({"scenes":[{"week":"3"}]})",
                            R"({"scenes":[{"options":"x"}]})"};
    for (const char *scenes : broken) {
        fakes::MemoryAssets assets;
        assets.files["assets/data/s1.json"] = season("s1", "");
        assets.files["assets/data/s2.json"] = season("s2", "");
        assets.files["assets/data/scenes.json"] = scenes;
        EXPECT_TRUE(loadLibrary(assets).scenes.empty()) << scenes;
    }
}

TEST(Content, PhoneticsNeverThrow)
{
    const Phonetics p = Phonetics::load(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course")));
    // The file's hard level is folded away, so table[season][key][character] gives the reading; a
    // character outside the Basic Multilingual Plane works as a key too.
    EXPECT_EQ(p.table["s1"]["1"]["嗔"], "chēn");
    EXPECT_EQ(p.table["s1"]["1"][QStringLiteral("𠀋")], "7");
    EXPECT_EQ(p.entryCount(), 2);

    // The last input has one valid entry next to a number, yet the count is 0: any broken part
    // drops the whole table, not just that part.
    const char *broken[] = {"[1,2]", "{", R"({"s1":[]})", R"({"s1":{"1":{"hard":[]}}})", R"({"s1":{"1":{"hard":{"a":"x"}},"2":5}})"};
    for (const char *json : broken)
        EXPECT_EQ(Phonetics::fromJson(json).entryCount(), 0) << json;
}

namespace {

// `depth` nested arrays around a string, as text.
QByteArray nestedArrays(int depth)
{
    // depth counts the arrays only; the string inside adds no level.
    return QByteArray(depth, '[') + "\"x\"" + QByteArray(depth, ']');
}

} // namespace

TEST(Content, DeepNestingIsAContentErrorNamingFileAndPath)
{
    // Members taken in their text form: a deep value there used to recurse
    // without bound while being turned into text.
    const QByteArray deep = nestedArrays(100000);
    struct Case {
        QByteArray weeks;
        const char *path;
    } cases[] = {
        {R"({"week":1,"weekEnd":1,"a":{"golden":[)" + deep + "]}}", "weeks[0].a.golden[0]"},
        {R"({"week":1,"weekEnd":1,"label":)" + deep + "}", "weeks[0].label"},
        {R"({"week":1,"weekEnd":1},{"week":2,"weekEnd":2,"a":{"folded":{"needtoknow":)" + deep + "}}}",
         "weeks[1].a.folded.needtoknow"},
    };
    for (const auto &c : cases) {
        fakes::MemoryAssets assets;
        assets.files["assets/data/s1.json"] = season("s1", c.weeks.constData());
        assets.files["assets/data/s2.json"] = season("s2", "");
        const QString error = loadError(assets);
        // s1.json is too deep and there is no season1.json: the message is about s1.json.
        EXPECT_TRUE(error.startsWith(QStringLiteral("s1.json: %1").arg(QLatin1String(c.path)))) << error.left(200).toStdString();
        // The path starts at the member holding the deep value, and the message names the limit.
        EXPECT_TRUE(error.contains(QStringLiteral("nested deeper than 64 levels"))) << error.left(200).toStdString();
    }

    // The limit itself: 64 levels load, 65 do not.
    fakes::MemoryAssets assets;
    assets.files["assets/data/s2.json"] = season("s2", "");
    assets.files["assets/data/s1.json"] = season("s1", R"({"week":1,"weekEnd":1,"label":)" + nestedArrays(61) + "}");
    EXPECT_EQ(loadError(assets), "(no error)");  // root, weeks, week object and 61 arrays
    // 62 arrays make 65 levels, one over; the path adds [0] 61 times, down to the 62nd array, the
    // one that crosses the limit.
    assets.files["assets/data/s1.json"] = season("s1", R"({"week":1,"weekEnd":1,"label":)" + nestedArrays(62) + "}");
    EXPECT_EQ(loadError(assets),
              "s1.json: weeks[0].label" + QString(QStringLiteral("[0]")).repeated(61)
                  + ": nested deeper than 64 levels (and no season1.json to fall back on)");

    // The files that fail softly stay soft: an empty scene bank, an empty table.
    fakes::MemoryAssets soft;
    soft.files["assets/data/s1.json"] = season("s1", "");
    soft.files["assets/data/s2.json"] = season("s2", "");
    soft.files["assets/data/scenes.json"] = R"({"scenes":[{"options":[)" + deep + "]}]}";
    EXPECT_TRUE(loadLibrary(soft).scenes.empty());
    EXPECT_EQ(Phonetics::fromJson(R"({"s1":{"1":{"hard":{"a":)" + deep + "}}}}").entryCount(), 0);
}

// Integers must fit 32 bits; an out-of-range value is an error naming its path rather than being
// wrapped, and the message writes the value out in full, even 1e10 as 10000000000.
TEST(Content, IntegersOutsideThe32BitRangeAreErrors)
{
    struct Case {
        const char *week;
        const char *expected;  // the error, or nullptr when it loads
        int value;
    } cases[] = {
        {R"("week":4294967299)", "s2.json: weeks[0].week: integer out of range (4294967299)", 0},
        {R"("week":18446744073709551615)", "s2.json: weeks[0].week: integer out of range (18446744073709551615)", 0},
        {R"("week":-2147483649)", "s2.json: weeks[0].week: integer out of range (-2147483649)", 0},
        {R"("week":1e10)", "s2.json: weeks[0].week: integer out of range (10000000000)", 0},
        {R"("week":1,"chars":2147483648)", "s2.json: weeks[0].chars: integer out of range (2147483648)", 1},
        {R"("week":1,"a":{"choices":[{"ok":-9223372036854775808}]})",
         "s2.json: weeks[0].a.choices[0].ok: integer out of range (-9223372036854775808)", 1},
        {R"("week":2147483647)", nullptr, 2147483647},
        {R"("week":-2147483648)", nullptr, -2147483648},
        {R"("week":2147483647.9)", nullptr, 2147483647},  // the fraction is dropped first
        {R"("week":-2147483648.9)", nullptr, -2147483648},
    };
    // Fractions are dropped before the range check, so 2147483647.9 loads as 2147483647 and
    // -2147483648.9 as -2147483648, while 2147483648 given as chars is one over; value is checked
    // only when expected is nullptr.
    for (const auto &c : cases) {
        fakes::MemoryAssets assets;
        assets.files["assets/data/s1.json"] = season("s1", "");
        // Each case becomes the only week of s2, with weekEnd 1 appended.
        assets.files["assets/data/s2.json"] = season("s2", (QByteArray("{") + c.week + ",\"weekEnd\":1}").constData());
        if (c.expected) {
            EXPECT_EQ(loadError(assets), QString::fromUtf8(c.expected)) << c.week;
        } else {
            // seasons[1] is s2, the season under test.
            EXPECT_EQ(loadLibrary(assets).seasons[1].weeks[0].week, c.value) << c.week;
        }
    }

    fakes::MemoryAssets assets;
    assets.files["assets/data/s1.json"] = season("s1", "");
    assets.files["assets/data/s2.json"] = season("s2", "");
    assets.files["assets/data/scenes.json"] = R"({"scenes":[{"week":4294967299}]})";
    EXPECT_TRUE(loadLibrary(assets).scenes.empty());  // the scene bank fails softly, never wraps
}

// Parse errors report the line and column within the file, and s2 stays valid so s1.json is the
// only file that can fail.
TEST(Content, ABrokenFileWithoutFallbackSaysWhatIsWrongWithIt)
{
    struct Case {
        QByteArray s1;
        const char *expected;
    } cases[] = {
        {"{\"id\": \"s1\",\n \"name\": }", "s1.json: invalid JSON (parse error at line 2, column 10: "},
        {"{\"id\": \"s1\", \"name\": \"\xff\xfe\"}", "s1.json: invalid JSON (parse error at line 1, column 23: "},
        {R"({"id": "s1", "name": "\ud800"})", "s1.json: invalid JSON (parse error at line 1, column 29: "},
        {R"({"id": "s1", "name": "\udc00 "})", "s1.json: invalid JSON (parse error at line 1, column 28: "},
        {"[]", "s1.json: $: object expected (and no season1.json to fall back on)"},
    };
    for (const auto &c : cases) {
        fakes::MemoryAssets assets;
        assets.files["assets/data/s1.json"] = c.s1;
        assets.files["assets/data/s2.json"] = season("s2", "");
        const QString error = loadError(assets);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expected))) << error.toStdString();
        // Every message ends by saying no season1.json exists, the JSON syntax errors included.
        EXPECT_TRUE(error.endsWith(QStringLiteral("(and no season1.json to fall back on)"))) << error.toStdString();
    }

    // With both files there, the fallback decides, as before.
    fakes::MemoryAssets assets;
    assets.files["assets/data/s1.json"] = "{";
    assets.files["assets/data/season1.json"] = "{\"id\":";
    assets.files["assets/data/s2.json"] = season("s2", "");
    // When both are broken, the error names season1.json, the fallback, rather than s1.json.
    EXPECT_TRUE(loadError(assets).startsWith(QStringLiteral("season1.json: invalid JSON (parse error at line 1"))) << loadError(assets).toStdString();
}
