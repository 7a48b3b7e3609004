/*
 * Tests AppState over an in-memory preference store and the fixture course. Each change is written
 * at once under its qv_ key and announced through changed, and a fresh load reads the stored maps
 * back. Text that cannot be decoded starts empty, while values that decode with the wrong type or
 * range make load throw. Lookups, statistics, phases and neighbours leave out weeks marked
 * missing. The fixture's load replaces the clock so stored times are fixed.
 */
#include "content/content.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "records/app_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class AppStateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppState> load()
    {
        auto s = AppState::load(prefs, library, std::make_shared<const Phonetics>());
        // Every time toggleDone records is this value, which the expected JSON below spells out.
        s->now = [] { return qint64(1765800000123); };
        return s;
    }

    // Each test gets its own library, built from the fixture directory, and its own empty store.
    std::shared_ptr<const Library> library = std::make_shared<const Library>(
        loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course"))));
    fakes::MemoryPreferenceStore prefs;
};

} // namespace

TEST_F(AppStateTest, ChangesAreWrittenAndAnnounced)
{
    auto s = load();
    QSignalSpy calls(s.get(), &AppState::changed);

    s->toggleDone("s1-w1");
    EXPECT_TRUE(s->isDone("s1-w1"));
    // Progress is a JSON object mapping the deck key to the time it was marked, taken from now.
    EXPECT_EQ(prefs.getString("qv_progress"), QStringLiteral(R"({"s1-w1":1765800000123})"));
    s->toggleDone("s1-w1");
    EXPECT_FALSE(s->isDone("s1-w1"));
    // Unmarking removes the key instead of storing false, so the object goes back to empty.
    EXPECT_EQ(prefs.getString("qv_progress"), QStringLiteral("{}"));

    s->saveNote("s1-w3", "試了暫停");
    s->saveNote("s1-w1", "第一課");
    // Members keep the order they were written in, not sorted order, so s1-w3 comes first because
    // it was saved first.
    EXPECT_EQ(prefs.getString("qv_notes"), QStringLiteral(R"({"s1-w3":"試了暫停","s1-w1":"第一課"})"));
    s->saveNote("s1-w3", "");
    // An empty note deletes the entry.
    EXPECT_EQ(s->notes().find("s1-w3"), nullptr);
    s->saveNote("s1-w3", "again");  // a key set again moves to the end
    EXPECT_EQ(prefs.getString("qv_notes"), QStringLiteral(R"({"s1-w1":"第一課","s1-w3":"again"})"));

    s->setThemeMode(ThemeMode::Dark);
    EXPECT_EQ(prefs.getInt("qv_theme"), 2);
    s->clearCache();
    // Eight announcements: two toggles, four note saves, the theme and clearCache, one each, so
    // even the save that deletes a note emits.
    EXPECT_EQ(calls.size(), 8);
}

TEST_F(AppStateTest, RestoresWhatWasStored)
{
    {
        auto s = load();
        s->toggleDone("s1-w3");
        s->saveNote("s2-w1", "筆記");
        s->setLast("s1-w3");
        s->setThemeMode(ThemeMode::Light);
    }
    // Punches are written straight into the store between the two loads, so the second load reads
    // them without any savePunch.
    prefs.setString("qv_punches", R"({"punch_s1-3":[{"d":1,"a":["x"]}]})");
    auto s = load();
    EXPECT_TRUE(s->isDone("s1-w3"));
    EXPECT_EQ(*s->notes().find("s2-w1"), "筆記");
    EXPECT_EQ(s->lastKey(), QStringLiteral("s1-w3"));
    EXPECT_FALSE(s->lastPos().has_value());  // only a setLast of this run sets it
    EXPECT_EQ(s->themeMode(), ThemeMode::Light);
    ASSERT_NE(s->punches().find("punch_s1-3"), nullptr);
    EXPECT_EQ(s->punches().find("punch_s1-3")->at(0).dump(), R"({"d":1,"a":["x"]})");
}

TEST_F(AppStateTest, UndecodableMapsStartEmpty)
{
    // Three kinds of unreadable text: broken syntax, an array where an object belongs, and an
    // empty string. None of them throws.
    prefs.setString("qv_progress", "{broken");
    prefs.setString("qv_notes", "[1,2]");
    prefs.setString("qv_punches", "");
    auto s = load();
    EXPECT_TRUE(s->progress().isEmpty());
    EXPECT_TRUE(s->notes().isEmpty());
    s->toggleDone("s1-w1");  // the next change overwrites the bad text
    EXPECT_EQ(prefs.getString("qv_progress"), QStringLiteral(R"({"s1-w1":1765800000123})"));
}

TEST_F(AppStateTest, NoteValuesAndFractionalTimesAreConverted)
{
    prefs.setString("qv_progress", R"({"s1-w1": 12.9})");
    prefs.setString("qv_notes", R"({"s1-w1": 42, "s1-w3": "ok"})");
    auto s = load();
    // The fraction of 12.9 is dropped, giving 12, and the number 42 becomes the note text "42".
    EXPECT_EQ(*s->progress().find("s1-w1"), 12);
    EXPECT_EQ(*s->notes().find("s1-w1"), "42");
}

TEST_F(AppStateTest, WronglyTypedStoredValuesStopStartUp)
{
    // Each case stores one value that decodes but has the wrong type or range: a string time, a
    // punch list that is not an array, a punch record that is not an object, an integer for the
    // last key, text for the theme, a bool for progress, and times outside qint64.
    struct Case {
        const char *key;
        PrefValue value;
    } cases[] = {
        {"qv_progress", QStringLiteral(R"({"s1-w1":"yesterday"})")},
        {"qv_punches", QStringLiteral(R"({"punch_s1-1":{}})")},
        {"qv_punches", QStringLiteral(R"({"punch_s1-1":[1]})")},
        {"qv_last", qint64(3)},
        {"qv_theme", QStringLiteral("dark")},
        {"qv_progress", true},
        {"qv_progress", QStringLiteral(R"({"s1-w1":1e300})")},
        {"qv_progress", QStringLiteral(R"({"s1-w1":-1e19})")},
        {"qv_progress", QStringLiteral(R"({"s1-w1":18446744073709551615})")},
    };
    for (const auto &c : cases) {
        // Clearing first leaves exactly one stored key per case, so the throw can only come from
        // that value.
        prefs.clear();
        prefs.setValue(c.key, c.value);
        EXPECT_ANY_THROW(load()) << c.key;
    }
}

TEST_F(AppStateTest, ThemeModeIsClamped)
{
    // Stored 7 is above the range and reads as Dark, while -1 is below it and reads as System. 1
    // is read as Light.
    for (auto [stored, mode] : {std::pair{7, ThemeMode::Dark}, {-1, ThemeMode::System}, {1, ThemeMode::Light}}) {
        prefs.setInt("qv_theme", stored);
        EXPECT_EQ(load()->themeMode(), mode) << stored;
    }
}

TEST_F(AppStateTest, KeysAndLookups)
{
    auto s = load();
    const Season &s1 = library->seasons[0];
    // A deck key is the season id, then "-w", then the week number.
    EXPECT_EQ(AppState::deckKey("s1", *s1.weekByStart(3)), "s1-w3");
    EXPECT_EQ(s->weekByKey("s1-w3")->title, "暫停");
    // Rejected keys: a non-numeric week, an empty season, no separator, an unknown season, an
    // unknown week, an empty number and trailing characters.
    for (const char *bad : {"s1-wx", "-w3", "s1w3", "s3-w1", "s1-w99", "s1-w", "s1-w3x"})
        EXPECT_EQ(s->weekByKey(bad), nullptr) << bad;

    // setLast stores the position even when no lesson matches, so lastPos can name a deck that
    // lastDeck cannot resolve.
    s->setLast("s1-w99");
    EXPECT_FALSE(s->lastDeck().has_value());
    EXPECT_EQ(s->lastPos(), (LessonPos{"s1", 99}));
    s->setLast("s3-w1");
    EXPECT_FALSE(s->lastDeck().has_value());
    s->setLast("s1w3");  // malformed: the position stays as it was
    EXPECT_EQ(s->lastPos(), (LessonPos{"s3", 1}));
    EXPECT_EQ(s->lastKey(), QStringLiteral("s1w3"));
    s->setLast("s1-w3");
    ASSERT_TRUE(s->lastDeck().has_value());
    EXPECT_EQ(s->lastDeck()->week->title, "暫停");
    EXPECT_EQ(s->lastDeck()->season->id, "s1");
}

TEST_F(AppStateTest, StatisticsCountUsableLessonsOnly)
{
    auto s = load();
    const Season &s1 = library->seasons[0];
    const Season &s2 = library->seasons[1];
    // s1 has 7 weeks, one of them missing; s2 has one usable and one missing week.
    s->toggleDone("s1-w1");
    s->toggleDone("s1-w4");  // a missing week counts in neither figure
    s->toggleDone("s2-w2");
    const auto st = s->statsOf(s1);
    EXPECT_EQ(st.done, 1);
    // total counts the 6 usable weeks of s1, so the ratio is 1 done out of 6.
    EXPECT_EQ(st.total, 6);
    EXPECT_DOUBLE_EQ(st.ratio, 1.0 / 6);
    const auto all = s->statsOverall();
    EXPECT_EQ(all.done, 1);
    // The overall figure adds s2's one usable week, giving 7. s2-w2 is its missing week and adds
    // nothing to done.
    EXPECT_EQ(all.total, 7);

    Season empty;
    empty.weeks.push_back(Week{});
    empty.weeks.back().missing = true;
    // A season whose only week is missing has total 0, and its ratio is 0 rather than the result
    // of a division by zero.
    const auto none = s->statsOf(empty);
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(none.ratio, 0.0);
    EXPECT_EQ(s->statsOf(s2).done, 0);
}

TEST_F(AppStateTest, PhasesAndNeighboursSkipMissingWeeks)
{
    auto s = load();
    const Season &s1 = library->seasons[0];
    EXPECT_EQ(s->phaseOf(s1, *s1.weekByStart(3))->name, "安頓自己");
    // Week 4 is missing yet still belongs to a phase.
    EXPECT_EQ(s->phaseOf(s1, *s1.weekByStart(4))->name, "看懂孩子");

    const auto n5 = s->neighbors(s1, *s1.weekByStart(5));
    EXPECT_EQ(n5.previous->week, 3);  // week 4 is missing
    EXPECT_EQ(n5.next->week, 5);      // the second week numbered 5
    const auto n1 = s->neighbors(s1, *s1.weekByStart(1));
    EXPECT_EQ(n1.previous, nullptr);
    EXPECT_EQ(n1.next->week, 2);      // week 2 is usable: "missing": "yes" is not true
    // A missing week has no neighbours on either side.
    const auto n4 = s->neighbors(s1, *s1.weekByStart(4));
    EXPECT_EQ(n4.previous, nullptr);
    EXPECT_EQ(n4.next, nullptr);
    const auto n6 = s->neighbors(s1, *s1.weekByStart(6));
    EXPECT_EQ(n6.next, nullptr);
}

TEST_F(AppStateTest, ClearingEverythingEmptiesTheStore)
{
    auto s = load();
    s->toggleDone("s1-w1");
    s->saveNote("s1-w1", "n");
    QSignalSpy calls(s.get(), &AppState::changed);
    // The whole wipe is announced once, and afterwards the store holds no keys at all.
    s->clearAllLearnerData();
    EXPECT_TRUE(s->progress().isEmpty());
    EXPECT_TRUE(s->notes().isEmpty());
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(AppStateTest, DeeplyNestedStoredValuesReadAsUndecodable)
{
    // Written by nothing of ours: a corrupt or foreign value. Turning it into
    // text or copying it used to recurse once per level.
    const QString deep = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // 100,000 levels of nesting inside a note and inside a punch answer. Both maps read as empty,
    // while progress, stored correctly, still loads its one entry.
    prefs.setString("qv_notes", QStringLiteral(R"({"s1-w1":%1})").arg(deep));
    prefs.setString("qv_punches", QStringLiteral(R"({"punch_s1-1":[{"a":%1}]})").arg(deep));
    prefs.setString("qv_progress", QStringLiteral(R"({"s1-w1":1765800000000})"));
    auto s = load();
    EXPECT_TRUE(s->notes().isEmpty());
    EXPECT_TRUE(s->punches().isEmpty());
    EXPECT_EQ(s->progress().size(), 1);

    // The largest time there is still loads.
    prefs.setString("qv_progress", QStringLiteral(R"({"s1-w1":9223372036854775807})"));
    // qint64 max is the upper edge of the range; the earlier test rejects values past it.
    EXPECT_EQ(*load()->progress().find("s1-w1"), std::numeric_limits<qint64>::max());
}
