// One lesson read aloud by the real engine (espeak-ng against the null output,
// at real time): the reading starts under the lesson's key, the highlight
// moves from the first section to the second as the voice does, and stopping
// removes it.
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "platform/platform.h"
#include "platform/platform_registry.h"
#include "read_aloud/tts_service.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "screens/lesson_view_model.h"

#include <QTest>
#include <gtest/gtest.h>

extern "C" void quorvel_register_text_to_speech(quorvel::PlatformRegistrar *registrar);

using namespace quorvel;
using namespace quorvel::testing;

TEST(EspeakLesson, TheHighlightFollowsTheVoiceAndStopClearsIt)
{
    qputenv("QUORVEL_TTS_NULL_AUDIO", "1");
    fakes::FakePlatform platform;
    PlatformRegistrar registrar;
    quorvel_register_text_to_speech(&registrar);
    ASSERT_TRUE(registrar.tts);
    Platform::instance().tts = registrar.tts;

    // A short lesson: the header card, then two slides of one line each.
    Week week = lesson(1, QString::fromUtf8("短課"), false);
    week.chars = 20;
    week.slideCount = 2;
    week.slides = {Slide{1, {QString::fromUtf8("你好。")}, std::nullopt},
                   Slide{2, {QString::fromUtf8("再見。")}, std::nullopt}};
    fakes::MemoryPreferenceStore prefs;
    auto app = AppState::load(prefs, library({season(QStringLiteral("s1"), {week})}), std::make_shared<const Phonetics>());
    fakes::FakeSession session(*app);
    session.prefs().setDouble(QString::fromLatin1(TtsService::kRateKey), TtsService::kMaxRate);

    LessonViewModel vm(&session);
    vm.setSeasonId(QStringLiteral("s1"));
    vm.setWeek(1);
    ASSERT_NE(vm.follow(), nullptr);
    QList<int> blocks;
    QObject::connect(vm.follow(), &ReadingFollow::stateChanged, [&] {
        if (blocks.isEmpty() || blocks.last() != vm.follow()->block())
            blocks << vm.follow()->block();
    });

    vm.ttsAction();
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.follow()->block() == 0; }, 15000));
    EXPECT_EQ(session.tts().status().key, QStringLiteral("s1#1"));
    EXPECT_TRUE(vm.barVisible());
    // The voice is heard: its word events move the progress within a chunk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return session.tts().progress() > 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.follow()->block() == 1; }, 30000)) << session.tts().status().index;
    EXPECT_EQ(blocks.mid(0, 2), (QList<int>{0, 1}));
    EXPECT_EQ(session.tts().status().index, int(vm.plan().blockOf.indexOf(1)));

    vm.barStop();
    EXPECT_EQ(vm.follow()->block(), -1);
    EXPECT_FALSE(vm.barVisible());
    EXPECT_FALSE(session.tts().status().active());
    Platform::instance().tts.reset();
}
