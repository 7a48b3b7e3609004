// The season review's situation count.
#include "course_builder.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "records/reflection_logic.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

TEST(ReflectionTest, EachTextCountsOncePerWord)
{
    const auto top = topTriggers({"手機手機，又是手機", "搶手機", "睡前哭鬧", "沒有場景"});
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], (TriggerCount{2, "手機"}));
    // 睡前 and 哭鬧 once each; equal counts by UTF-16 code units (哭 U+54ED < 睡 U+7761).
    EXPECT_EQ(top[1], (TriggerCount{1, "哭鬧"}));
    EXPECT_EQ(top[2], (TriggerCount{1, "睡前"}));
    EXPECT_TRUE(topTriggers({"今天很平靜", ""}).empty());
    EXPECT_TRUE(topTriggers({}).empty());
}

TEST(ReflectionTest, EqualCountsFollowCodeUnitsNotTheWordList)
{
    // The word list has 飯桌 before 寫作業 and 手機, but 飯 (U+98EF) sorts after
    // 寫 (U+5BEB) and 手 (U+624B); only three are kept.
    const auto top = topTriggers({"寫作業", "寫作業 手機", "手機 飯桌", "飯桌", "睡前"});
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], (TriggerCount{2, "寫作業"}));
    EXPECT_EQ(top[1], (TriggerCount{2, "手機"}));
    EXPECT_EQ(top[2], (TriggerCount{2, "飯桌"}));
    EXPECT_EQ(describeTriggers(top), "寫作業（2 次）、手機（2 次）、飯桌（2 次）");
    EXPECT_EQ(describeTriggers(topTriggers({"手機 寫作業", "寫作業 手機 睡前"})), "寫作業（2 次）、手機（2 次）、睡前（1 次）");
    EXPECT_EQ(describeTriggers({}), "");
}

TEST(ReflectionTest, SeasonTriggersReadEveryWeeksAnswers)
{
    fakes::MemoryPreferenceStore prefs;
    auto lib = library({season("s1", {lesson(1, "一"), lesson(2, "缺", true, 7, true)}), season("s2", {lesson(1, "甲")})});
    auto s = AppState::load(prefs, lib, std::make_shared<const Phonetics>());
    s->savePunch("s1", 1, 1, {"睡前講故事", "他說要玩具"});
    s->savePunch("s1", 1, 2, {"手", "機"});       // answers are joined with a space: no 手機
    s->savePunch("s1", 2, 1, {"睡前又鬧"});       // a missing week still counts here
    s->savePunch("s2", 1, 1, {"手機"});           // another season does not
    const auto top = s->seasonTriggers(lib->seasons[0]);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], (TriggerCount{2, "睡前"}));
    EXPECT_EQ(top[1], (TriggerCount{1, "玩具"}));
    EXPECT_TRUE(s->seasonTriggers(lib->seasons[1])[0] == (TriggerCount{1, "手機"}));
}
