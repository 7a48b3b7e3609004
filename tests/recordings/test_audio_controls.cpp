// The lesson audio bar and the deep-reading controls, computed from the
// recording service (fake files and player) and the speech service (fake
// engine): the mode per lesson and its default, the recording states, the
// read-aloud states, times and sizes, and one voice at a time.

#include "fakes/fake_session.h"
#include "fakes/fake_tts.h"
#include "fakes/fakes.h"
#include "read_aloud/tts_service.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "recordings/audio_pack_service.h"
#include "recordings/screens/audio_texts.h"
#include "recordings/screens/deep_reading_controls_view_model.h"
#include "recordings/screens/lesson_audio_bar_view_model.h"
#include "services/entitlement.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace quorvel::testing;

// The manifest covers each state the bar and deep controls can show: s1_w03 has a lesson and a
// deep recording, s1_w05 has only a lesson recording, and week 4 has no entry. The sizes and time
// give the texts checked below: 5033164 bytes shows as 4.8 MB, 1048576 deep bytes as 1.0 MB, and
// 93 deep seconds as about 1.6 minutes.
const QByteArray kManifest = R"({"lessons": [
  {"key": "s1_w03", "url": "recordings/s1_w03.mp3", "bytes": 5033164,
   "deep_url": "recordings/s1_w03_deep.mp3", "deep_bytes": 1048576, "deep_seconds": 93},
  {"key": "s1_w05", "url": "recordings/s1_w05.mp3", "bytes": 2000000}
]})";

TEST(AudioTexts, TimesAndSizesReadAsTheLearnerExpects)
{
    // Each pair is a time in milliseconds and the text fmtDuration must give. Part seconds are
    // dropped, so 65999 is still 01:05. Hours appear only from one hour up: 3599000 stays 59:59
    // and 3725000 is 1:02:05. A negative time shows as zero.
    const struct {
        qint64 ms;
        const char *shown;
    } times[] = {{0, "00:00"}, {65000, "01:05"}, {65999, "01:05"}, {3599000, "59:59"}, {3725000, "1:02:05"},
                 {36000000, "10:00:00"}, {-5, "00:00"}};
    for (const auto &t : times)
        EXPECT_EQ(fmtDuration(t.ms), QString::fromLatin1(t.shown)) << t.ms;
    // Sizes are in binary megabytes with one decimal: 5033164 / 1048576 is about 4.80, while
    // decimal megabytes would give 5.0.
    EXPECT_EQ(sizeMb(5033164), QStringLiteral("4.8"));
    EXPECT_EQ(sizeMb(0), QStringLiteral("0.0"));
    // The fraction is position over duration, held to 0..1. A zero duration gives 0 instead of a
    // division.
    EXPECT_DOUBLE_EQ(sliderFraction(30000, 60000), 0.5);
    EXPECT_DOUBLE_EQ(sliderFraction(90000, 60000), 1.0);
    EXPECT_DOUBLE_EQ(sliderFraction(-1, 60000), 0.0);
    EXPECT_DOUBLE_EQ(sliderFraction(500, 0), 0.0);
    // 0.33333 × 65000 is 21666.45, given as 21666 whole milliseconds. A fraction above 1 is held
    // to the full duration.
    EXPECT_EQ(seekTarget(0.33333, 65000), 21666);
    EXPECT_EQ(seekTarget(2.0, 65000), 65000);
}

// Every test gets a fresh fake platform, in-memory preferences, an app state over a five-lesson
// season s1, and a fake session over that state.
class AudioControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The manifest asset is in place before any session exists, so the recording service finds
        // it on its first read.
        platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), kManifest);
        // The audio directory is wiped so that files left by an earlier test do not count as
        // downloaded.
        QDir(audioDir()).removeRecursively();
        Week w3 = lesson(3, "暫停");
        w3.a->needtoknow = {"情緒先於道理。", "先連結再糾正。"};
        w3.a->misconceptions = {"以為講道理就夠。"};
        // Only slide 1 has speaker notes. Slide 999 has text that the expected deep text in
        // TheDeepTextReadsPrinciplesMisconceptionsAndPages leaves out.
        w3.slides = {slide(1, {"課件第一頁"}, QStringLiteral("講者備註")), slide(2, {"第二頁"}), slide(999, {"稿"})};
        app_ = AppState::load(prefs_, library({season("s1", {lesson(1, "一"), lesson(2, "二"), w3, lesson(4, "四"),
                                                             lesson(5, "五")})}),
                              std::make_shared<const Phonetics>());
        // The session is built over the loaded app state, so app_ must be loaded first.
        session_ = std::make_unique<fakes::FakeSession>(*app_);
    }

    static Slide slide(int n, QStringList paras, std::optional<QString> notes = std::nullopt)
    {
        Slide s;
        s.n = n;
        s.paras = std::move(paras);
        s.notes = std::move(notes);
        return s;
    }

    // This is the same folder the recording service uses for its files, under the fake documents
    // directory.
    QString audioDir() const { return platform_.files->documentsDir() + QStringLiteral("/audio"); }

    // Stands in for a download that finished in an earlier run. It writes a small file and appends
    // the key to the done list stored under doneKey. The list lives in the preferences of
    // whichever session is current at the call.
    void downloaded(const QString &fileName, const char *doneKey, const QString &key)
    {
        QDir().mkpath(audioDir());
        QFile f(audioDir() + QLatin1Char('/') + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        auto &prefs = session_->prefs();
        QStringList keys = prefs.tryGet<QStringList>(QString::fromLatin1(doneKey)).value_or(QStringList());
        keys << key;
        prefs.setStringList(QString::fromLatin1(doneKey), keys);
    }

    // Each call makes a new view model, so it reads the stored mode and the recording state as
    // they are at that moment.
    std::unique_ptr<LessonAudioBarViewModel> bar(int week)
    {
        auto vm = std::make_unique<LessonAudioBarViewModel>(session_.get());
        vm->setSeasonId(QStringLiteral("s1"));
        vm->setWeek(week);
        return vm;
    }
    std::unique_ptr<DeepReadingControlsViewModel> deep(int week)
    {
        auto vm = std::make_unique<DeepReadingControlsViewModel>(session_.get());
        vm->setSeasonId(QStringLiteral("s1"));
        vm->setWeek(week);
        return vm;
    }

    // A speech engine that accepts every text and never finishes one.
    void withEngine()
    {
        // The fake engine runs on the fixture's manual clock. With completes off and a very long
        // duration, a started reading stays active for the whole test.
        engine_ = std::make_shared<fakes::FakeTtsEngine>(clock_);
        engine_->speech.completes = false;
        engine_->speech.durationMs = 1000000;
        // It is installed on the shared Platform instance, where the session's speech service
        // finds it. Without it, starting a reading fails, as
        // AutoModeOffersReadingAndShowsTheEngineProblem shows.
        Platform::instance().tts = engine_;
    }
    void startReading(const QString &key)
    {
        // The reading is started straight through the session's speech service, not through a bar.
        // Its two paragraphs are what make the counters read 1/2.
        auto start = session_->tts().start(key, QString(), {QStringLiteral("第一段。"), QStringLiteral("第二段。")});
        // The start's result is ignored. context_ bounds the life of the connection.
        QCoro::connect(std::move(start), &context_, [](const std::optional<QString> &) {});
        // Lets the queued start run before the test checks the speech status.
        QCoreApplication::processEvents();
    }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    std::unique_ptr<AppState> app_;
    std::unique_ptr<fakes::FakeSession> session_;
    fakes::ManualClock clock_;
    QObject context_;
    std::shared_ptr<fakes::FakeTtsEngine> engine_;
};

TEST_F(AudioControlsTest, ALessonWithItsRecordingOpensInRecordingModeUntilTheLearnerChooses)
{
    // Before anything is downloaded, a lesson opens in auto mode.
    EXPECT_EQ(bar(3)->mode(), QStringLiteral("auto"));
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    auto fresh = std::make_unique<fakes::FakeSession>(*app_);
    session_.swap(fresh);
    // The fresh session gets its own done mark, because downloaded writes to the session current
    // at the call.
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));

    auto vm = bar(3);
    EXPECT_EQ(vm->mode(), QStringLiteral("recording"));
    EXPECT_FALSE(vm->modeChosen());
    // The report kind follows the mode: recording gives pronunciation, and auto gives typo.
    EXPECT_EQ(vm->reportKind(), QStringLiteral("pronunciation"));
    EXPECT_EQ(bar(5)->mode(), QStringLiteral("auto"));   // not downloaded

    vm->setMode(QStringLiteral("auto"));
    // The choice is stored per lesson under qv_audio_mode_ followed by season and week. A later
    // view model reads it back as chosen, even against a downloaded recording.
    EXPECT_EQ(prefs_.getString(QStringLiteral("qv_audio_mode_s1-w3")), QStringLiteral("auto"));
    auto again = bar(3);
    EXPECT_EQ(again->mode(), QStringLiteral("auto"));
    EXPECT_TRUE(again->modeChosen());
    EXPECT_EQ(again->reportKind(), QStringLiteral("typo"));
    EXPECT_EQ(again->sectionId(), QStringLiteral("w3"));

    prefs_.setString(QStringLiteral("qv_audio_mode_s1-w5"), QStringLiteral("recording"));
    EXPECT_EQ(bar(5)->mode(), QStringLiteral("recording"));
    // A stored value that is neither mode reads as auto.
    prefs_.setString(QStringLiteral("qv_audio_mode_s1-w5"), QStringLiteral("loud"));
    EXPECT_EQ(bar(5)->mode(), QStringLiteral("auto"));
}

TEST_F(AudioControlsTest, RecordingModeShowsEachStateOfTheRecording)
{
    // The manifest cannot be read: still loading.
    platform_.assets->files.remove(QString::fromLatin1(AudioPackService::kManifestAsset));
    {
        auto vm = bar(4);
        vm->setMode(QStringLiteral("recording"));
        EXPECT_EQ(vm->recordingState(), QStringLiteral("loading"));
        EXPECT_EQ(vm->recordingText(), QStringLiteral("音頻清單加載中…"));
    }
    platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), kManifest);
    // The service reads the manifest again when asked, so a failed first read is not final.
    session_->recordings().loadManifest();

    auto none = bar(4);
    // The scoped view model above stored recording for week 4, so a new one opens in that mode
    // even though week 4 has no entry.
    EXPECT_EQ(none->mode(), QStringLiteral("recording"));
    EXPECT_EQ(none->recordingState(), QStringLiteral("none"));
    EXPECT_EQ(none->recordingText(), QStringLiteral("本課暫無錄音，可用「自動朗讀」收聽"));
    none->setMode(QStringLiteral("auto"));   // "切換"
    EXPECT_EQ(prefs_.getString(QStringLiteral("qv_audio_mode_s1-w4")), QStringLiteral("auto"));

    auto vm = bar(3);
    vm->setMode(QStringLiteral("recording"));
    // The lesson has an entry but no done mark, so the download is offered with its size from the
    // manifest.
    EXPECT_EQ(vm->recordingState(), QStringLiteral("offer"));
    EXPECT_EQ(vm->downloadText(), QStringLiteral("下載錄音（4.8 MB）"));

    // An answer that has not come yet: the download is under way.
    platform_.http->enqueueHang();
    // The fake request never answers, so the state stays at downloading 0%.
    vm->download();
    EXPECT_EQ(vm->recordingState(), QStringLiteral("downloading"));
    EXPECT_EQ(vm->recordingText(), QStringLiteral("正在下載 0%（4.8 MB），完成後自動可離線收聽"));
    // The request goes to the account's base URL joined with the manifest's relative url.
    EXPECT_EQ(platform_.http->requests.at(0).url.toString(),
              session_->account().baseUrl() + QStringLiteral("/recordings/s1_w03.mp3"));
}

TEST_F(AudioControlsTest, ADownloadedRecordingPlaysPausesAndSeeks)
{
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    auto vm = bar(3);
    auto &player = *platform_.audioPlayer;
    ASSERT_EQ(vm->recordingState(), QStringLiteral("ready"));
    EXPECT_EQ(vm->recordingText(), QStringLiteral("已下載 · 可離線收聽"));
    EXPECT_EQ(vm->playText(), QStringLiteral("播放整課"));
    // The slider stays off, and the duration reads 00:00, until the player reports a duration.
    EXPECT_FALSE(vm->sliderEnabled());
    EXPECT_EQ(vm->durationText(), QStringLiteral("00:00"));

    vm->playPause();
    EXPECT_EQ(vm->playText(), QStringLiteral("暫停"));
    EXPECT_EQ(vm->playIcon(), QStringLiteral("pause"));
    // The fake player reports a duration and a position, as a real one would while playing.
    player.reachDuration(3725000);
    player.moveTo(65000);
    EXPECT_TRUE(vm->sliderEnabled());
    EXPECT_EQ(vm->positionText(), QStringLiteral("01:05"));
    EXPECT_EQ(vm->durationText(), QStringLiteral("1:02:05"));
    // 65000 / 3725000 is about 0.01745.
    EXPECT_NEAR(vm->sliderValue(), 65000.0 / 3725000.0, 1e-9);

    vm->seekTo(0.5);
    // Half of 3725000 ms is 1862500.
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 1862500"));
    vm->playPause();
    EXPECT_EQ(vm->playText(), QStringLiteral("播放整課"));
    vm->stopPlayback();
    // Stopping leaves no current recording in the service.
    EXPECT_EQ(session_->recordings().currentKey(), QString());
    // Nothing of this lesson is loaded: the slider moves nothing.
    player.calls.clear();
    vm->seekTo(0.2);
    EXPECT_TRUE(player.calls.isEmpty());
}

TEST_F(AudioControlsTest, AutoModeOffersReadingAndShowsTheEngineProblem)
{
    auto vm = bar(3);
    EXPECT_EQ(vm->autoState(), QStringLiteral("idle"));
    EXPECT_EQ(vm->readingButtonText(), QStringLiteral("朗讀這一課"));

    // No speech engine: the start fails with a message in the status.
    vm->readLesson();
    // The start runs asynchronously, so its failure reaches the view model only after events are
    // processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->autoState(), QStringLiteral("notice"));
    EXPECT_TRUE(vm->noticeText().startsWith(QStringLiteral("自動朗讀暫不可用："))) << vm->noticeText().toStdString();
}

TEST_F(AudioControlsTest, OneVoiceAtATime)
{
    withEngine();
    // The lesson recording is marked downloaded so that playPause below has a file to play.
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    auto vm = bar(3);
    vm->readLesson();
    QCoreApplication::processEvents();
    vm->setMode(QStringLiteral("auto"));   // a mode change ends the reading...
    EXPECT_FALSE(session_->tts().status().key.has_value());

    vm->readLesson();
    QCoreApplication::processEvents();
    // The bar reads the lesson under the key season, '#', week.
    ASSERT_EQ(session_->tts().status().key, QStringLiteral("s1#3"));
    EXPECT_EQ(vm->autoState(), QStringLiteral("reading"));
    EXPECT_EQ(vm->readingButtonText(), QStringLiteral("暫停"));
    EXPECT_TRUE(vm->chunkText().startsWith(QStringLiteral("第 1/"))) << vm->chunkText().toStdString();

    // ...a recording that starts ends it...
    vm->playPause();
    EXPECT_FALSE(session_->tts().status().key.has_value());
    EXPECT_TRUE(session_->recordings().isPlaying());

    // ...and a reading that starts, from anywhere, ends the recording.
    startReading(QStringLiteral("s1#3"));
    // Starting a reading stops the recording and clears its key, not just pauses it.
    EXPECT_FALSE(session_->recordings().isPlaying());
    EXPECT_EQ(session_->recordings().currentKey(), QString());

    // The deep text read aloud is another key: the bar offers the lesson again.
    session_->tts().stop();
    // The deep text reads under a key of its own: season, '-w', week, '#deep'.
    startReading(QStringLiteral("s1-w3#deep"));
    // The bar shows only its own key as reading, so it returns to idle.
    EXPECT_EQ(vm->autoState(), QStringLiteral("idle"));
    auto d = deep(3);
    EXPECT_EQ(d->state(), QStringLiteral("reading"));
    EXPECT_EQ(d->toggleTip(), QStringLiteral("暫停"));
    // The 1/2 comes from the two paragraphs startReading passes.
    EXPECT_EQ(d->text(), QStringLiteral("自動朗讀 · 第 1/2 段"));
    // The deep controls stop the same speech service that the bar uses.
    d->stopReading();
    EXPECT_FALSE(session_->tts().status().key.has_value());
}

TEST_F(AudioControlsTest, DeepControlsFollowTheDeepRecording)
{
    EXPECT_EQ(deep(4)->state(), QStringLiteral("plain"));   // no entry
    EXPECT_EQ(deep(5)->state(), QStringLiteral("plain"));   // no deep recording
    EXPECT_EQ(deep(5)->text(), QStringLiteral("聽讀深入閱讀"));

    auto d = deep(3);
    EXPECT_EQ(d->state(), QStringLiteral("offer"));
    // 1048576 bytes is exactly 1.0 binary MB.
    EXPECT_EQ(d->downloadText(), QStringLiteral("下載深入閱讀錄音（1.0 MB）"));

    platform_.http->enqueueHang();
    // The request hangs, so the deep download stays at 0%.
    d->download();
    EXPECT_EQ(d->state(), QStringLiteral("downloading"));
    EXPECT_EQ(d->text(), QStringLiteral("正在下載深入閱讀錄音 0%（1.0 MB）"));

    downloaded(QStringLiteral("s1_w03_deep.mp3"), AudioPackService::kDeepDoneKey, QStringLiteral("s1_w03"));
    auto fresh = std::make_unique<fakes::FakeSession>(*app_);
    session_.swap(fresh);
    downloaded(QStringLiteral("s1_w03_deep.mp3"), AudioPackService::kDeepDoneKey, QStringLiteral("s1_w03"));
    d = deep(3);
    EXPECT_EQ(d->state(), QStringLiteral("ready"));
    // 93 seconds / 60 is 1.55 minutes, shown as about 1.6.
    EXPECT_EQ(d->text(), QStringLiteral("深入閱讀錄音已就緒（約 1.6 分鐘）"));

    auto &player = *platform_.audioPlayer;
    d->playAudio();
    EXPECT_EQ(d->state(), QStringLiteral("playing"));
    EXPECT_EQ(d->text(), QStringLiteral("深入閱讀錄音播放中"));
    // Paused at the very start: not shown as paused.
    d->toggleAudio();
    EXPECT_EQ(d->state(), QStringLiteral("ready"));
    // Resumes. The duration and position are then reported, so the next toggle pauses away from
    // the start.
    d->toggleAudio();
    player.reachDuration(93000);
    player.moveTo(4000);
    d->toggleAudio();
    EXPECT_EQ(d->state(), QStringLiteral("paused"));
    EXPECT_EQ(d->text(), QStringLiteral("已暫停"));
    EXPECT_EQ(d->toggleTip(), QStringLiteral("繼續"));
    d->seekTo(0.5);
    // Half of 93000 ms is 46500.
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 46500"));
    d->stopAudio();
    // Stopping returns the controls to ready, not plain, because the file is still done.
    EXPECT_EQ(d->state(), QStringLiteral("ready"));
}

TEST_F(AudioControlsTest, TheDeepTextReadsPrinciplesMisconceptionsAndPages)
{
    const Week *w = app_->library().season(QStringLiteral("s1"))->weekByStart(3);
    // The deep text puts a heading first, then the principles, a misconceptions heading and its
    // lines, then a "第 n 頁" heading per slide with its paragraphs and notes. The lines are joined
    // by newlines with none at the end.
    EXPECT_EQ(DeepReadingControlsViewModel::deepText(*w->a, w->slides),
              QStringLiteral("深入閱讀。\n情緒先於道理。\n先連結再糾正。\n常見誤區。\n以為講道理就夠。\n"
                             "第 1 頁。\n課件第一頁\n講者備註\n第 2 頁。\n第二頁"));
    LessonA bare;
    // A lesson with nothing to read gives only the opening heading.
    EXPECT_EQ(DeepReadingControlsViewModel::deepText(bare, {}), QStringLiteral("深入閱讀。"));
}

} // namespace
} // namespace quorvel
