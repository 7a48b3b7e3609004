// The parts around the endpoints: demo seeding with real MP3 recordings, the
// manifest sync, MP3 timing, date parsing and the class administration.

#include "admin.h"
#include "devserver_fixture.h"
#include "manifest_sync.h"
#include "mp3_info.h"
#include "seed.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace quorvel::devserver::test {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Takes the arguments by value so inserting "prog" as argv[0] leaves the caller's vector alone;
// the parser then sees options where a real launch puts them. The argv pointers point into args,
// which outlives the runCommandLine call.
int runTool(std::vector<std::string> args)
{
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    for (auto &s : args)
        argv.push_back(s.data());
    return runCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Returns std::system's raw status, so a command that is not installed also fails the callers'
// comparison with 0.
int shell(const std::string &command)
{
    return std::system(command.c_str());
}

// One demo seeding for the whole suite: speaking and encoding take a moment.
class SeededDemo : public ::testing::Test {
protected:
    // Runs once for every test in the suite. seedAt_ is taken before seeding so tests can measure
    // scheduled times against it, and the same time is passed to seedDemo as its notion of now.
    static void SetUpTestSuite()
    {
        dir_ = new fs::path(makeTempDir());
        store_ = new Store(*dir_ / "data.sqlite3");
        seedAt_ = nowMs();
        report_ = new SeedReport(seedDemo(*store_, {*dir_ / "recordings", *dir_ / "updates", true, seedAt_}));
    }
    // Report and store are freed before remove_all so the database file is closed when the
    // directory goes; dir_ is freed last because remove_all still reads it.
    static void TearDownTestSuite()
    {
        delete report_;
        delete store_;
        fs::remove_all(*dir_);
        delete dir_;
    }
    static fs::path recordings() { return *dir_ / "recordings"; }

    // Static state shared by all the suite's tests: changes one test makes to the store, such as
    // moving demo-next, are still there for the tests that follow.
    static inline fs::path *dir_ = nullptr;
    static inline Store *store_ = nullptr;
    static inline SeedReport *report_ = nullptr;
    static inline std::int64_t seedAt_ = 0;
};

// Expects the seed to produce three classes in the order live, scheduled, ended.
TEST_F(SeededDemo, HasALiveAnUpcomingAndAnEndedClassWithReplay)
{
    ASSERT_TRUE(report_->warnings.empty()) << report_->warnings.front();
    EXPECT_EQ(report_->classesAdded, 3);
    const auto classes = store_->classes();
    ASSERT_EQ(classes.size(), 3u);
    EXPECT_EQ(classes[0].status, "live");
    EXPECT_EQ(classes[1].status, "scheduled");
    // Scheduled time minus seed time should be one hour (3,600,000 ms); the 1,000 ms margin
    // absorbs sub-second loss in the stored text.
    const auto inAnHour = *parseIso8601(classes[1].scheduledAt) - seedAt_;
    EXPECT_NEAR(static_cast<double>(inAnHour), 3600000.0, 1000.0);
    EXPECT_EQ(classes[2].status, "ended");
    // rfind(prefix, 0) == 0 is a starts-with test; the rest of the URL after the prefix is then
    // opened as a file under the recordings directory.
    ASSERT_EQ(classes[2].recordingUrl.rfind(kRecordingsPrefix, 0), 0u);
    EXPECT_TRUE(readMp3Info(recordings() / classes[2].recordingUrl.substr(std::string(kRecordingsPrefix).size())));

    const auto offer = store_->updateOffer("android");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->url.rfind(kUpdatesPrefix, 0), 0u);
    // The offer's URL must start with the updates prefix, and the package it names must be larger
    // than 100,000 bytes.
    EXPECT_GT(fs::file_size(*dir_ / "updates" / offer->url.substr(std::string(kUpdatesPrefix).size())), 100000u);
}

TEST_F(SeededDemo, RecordingsAreRealMp3Speech)
{
    for (const std::string &key : demoRecordingKeys()) {
        const auto info = readMp3Info(recordings() / (key + ".mp3"));
        ASSERT_TRUE(info) << key;
        EXPECT_EQ(info->sampleRate, 22050) << key;
        EXPECT_GT(info->seconds, 5.0) << key;   // a few sentences of speech
        EXPECT_LT(info->seconds, 60.0) << key;
    }
    // The deep variant is also checked by its file name.
    EXPECT_TRUE(readMp3Info(recordings() / "s1_w01_deep.mp3"));
}

// Backdates demo-next one minute before the seed and gives it another host, then seeds again 5 s
// later.
TEST_F(SeededDemo, SeedingAgainAddsNothingButMovesAPassedUpcomingClass)
{
    ClassRecord next = *store_->classById("demo-next");
    next.scheduledAt = isoUtc(seedAt_ - 60000, false);
    next.hostUser = "someone";
    store_->saveClass(next, isoUtc(seedAt_));
    const std::int64_t later = seedAt_ + 5000;
    const SeedReport again = seedDemo(*store_, {recordings(), *dir_ / "updates", true, later});
    EXPECT_EQ(again.classesAdded, 0);
    EXPECT_FALSE(again.offerAdded);
    EXPECT_TRUE(again.recordingsMade.empty());
    const ClassRecord moved = *store_->classById("demo-next");
    // The expected time is later cut to whole seconds plus one hour, e.g. later = 1,000,006,234
    // gives 1,000,006,000 + 3,600,000.
    EXPECT_EQ(*parseIso8601(moved.scheduledAt), later / 1000 * 1000 + 3600000);
    EXPECT_EQ(moved.hostUser, "someone");   // the admin's changes stay
}

TEST_F(SeededDemo, ManifestSyncMatchesTheServedFilesAndLeavesTheRestAlone)
{
    const fs::path manifest = *dir_ / "recordings_manifest.json";
    // The five lessons cover a served file with deep fields, a leading-slash URL with zero bytes,
    // a local file that is not served, a remote https URL and a path that climbs out with "..".
    const auto original = nlohmann::ordered_json::parse(R"({
      "version": 3,
      "lessons": [
        {"sid": "s1", "week": 1, "key": "s1_w01", "title": "一", "url": "recordings/s1_w01.mp3",
         "bytes": 1, "seconds": 1, "deep_url": "recordings/s1_w01_deep.mp3", "deep_bytes": 2, "deep_seconds": 2.5},
        {"sid": "s1", "week": 2, "key": "s1_w02", "url": "/recordings/s1_w02.mp3", "bytes": 0},
        {"sid": "s1", "week": 9, "key": "s1_w09", "url": "recordings/s1_w09.mp3", "bytes": 77, "seconds": 7},
        {"sid": "s1", "week": 4, "key": "s1_w04", "url": "https://cdn.example/s1_w04.mp3", "bytes": 5},
        {"sid": "s1", "week": 5, "key": "s1_w05", "url": "recordings/../signing.key", "bytes": 5}
      ]})");
    std::ofstream(manifest) << original.dump(2);

    const ManifestSyncReport r = syncManifest(manifest, recordings(), "recordings/");
    // All five are counted as checked, but only the first two are rewritten. Missing lists the
    // unserved and the climbing paths in manifest order, and the remote URL appears in neither.
    EXPECT_EQ(r.checked, 5);
    EXPECT_EQ(r.updated, 2);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.missing, (std::vector<std::string>{"recordings/s1_w09.mp3", "recordings/../signing.key"}));

    std::ifstream in(manifest);
    std::stringstream text;
    text << in.rdbuf();
    const auto synced = nlohmann::ordered_json::parse(text.str());
    const auto &lessons = synced["lessons"];
    const auto w01 = *readMp3Info(recordings() / "s1_w01.mp3");
    const auto deep = *readMp3Info(recordings() / "s1_w01_deep.mp3");
    EXPECT_EQ(lessons[0]["bytes"], w01.bytes);
    EXPECT_EQ(lessons[0]["bytes"], fs::file_size(recordings() / "s1_w01.mp3"));
    EXPECT_NEAR(lessons[0]["seconds"].get<double>(), w01.seconds, 0.006);
    EXPECT_EQ(lessons[0]["deep_bytes"], deep.bytes);
    EXPECT_NEAR(lessons[0]["deep_seconds"].get<double>(), deep.seconds, 0.006);
    EXPECT_EQ(lessons[1]["bytes"], fs::file_size(recordings() / "s1_w02.mp3"));
    // Lesson 1 had no seconds member, so sync adds one.
    EXPECT_TRUE(lessons[1].contains("seconds"));
    // Lessons that were not rewritten must match the original exactly, member for member.
    EXPECT_EQ(lessons[2], original["lessons"][2]);
    EXPECT_EQ(lessons[3], original["lessons"][3]);
    EXPECT_EQ(lessons[4], original["lessons"][4]);
    // ordered_json keeps insertion order, so the first keys show that sync did not reorder
    // members.
    EXPECT_EQ(synced.begin().key(), "version");   // member order kept
    EXPECT_EQ(lessons[0].begin().key(), "sid");

    // A second run over the synced file finds nothing to change and does not rewrite the file.
    const ManifestSyncReport again = syncManifest(manifest, recordings(), "recordings/");
    EXPECT_EQ(again.updated, 0);
    EXPECT_FALSE(again.written);
}

TEST_F(SeededDemo, ShippedManifestAlreadyMatchesTheDemoRecordings)
{
    // The program ships the sizes of the recordings this service serves; after
    // changing a demo narration, run manifest-sync on the shipped manifest.
    const fs::path manifest = *dir_ / "shipped_manifest.json";
    // Works on a copy so the shipped file is never altered by the sync.
    fs::copy_file(QUORVEL_SHIPPED_ASSETS "/data/recordings_manifest.json", manifest);
    const ManifestSyncReport r = syncManifest(manifest, recordings(), "recordings/");
    EXPECT_EQ(r.updated, 0);
    EXPECT_FALSE(r.written);
    // Other entries may still be missing; only the demo keys and the deep file must be found.
    for (const std::string &key : demoRecordingKeys())
        EXPECT_EQ(std::count(r.missing.begin(), r.missing.end(), "recordings/" + key + ".mp3"), 0) << key;
    EXPECT_EQ(std::count(r.missing.begin(), r.missing.end(), "recordings/s1_w01_deep.mp3"), 0);
}

// Needs sox and lame on the PATH. It makes a 2.5 s, 440 Hz mono tone at 22050 Hz and encodes it at
// 48 kbps twice; -t leaves out the info tag, so the bare file must be timed from its frames alone.
TEST(Mp3Info, TimesAKnownToneWithAndWithoutTheInfoFrame)
{
    const fs::path dir = makeTempDir();
    const std::string wav = (dir / "tone.wav").string();
    ASSERT_EQ(shell("sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth 2.5 sine 440 2>/dev/null"), 0);
    ASSERT_EQ(shell("lame --quiet -m m -b 48 '" + wav + "' '" + (dir / "tagged.mp3").string() + "'"), 0);
    ASSERT_EQ(shell("lame --quiet -t -m m -b 48 '" + wav + "' '" + (dir / "bare.mp3").string() + "'"), 0);
    for (const char *name : {"tagged.mp3", "bare.mp3"}) {
        const auto info = readMp3Info(dir / name);
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->sampleRate, 22050);
        EXPECT_NEAR(info->seconds, 2.5, 0.1) << name;   // the encoder pads up to a frame or two
        EXPECT_EQ(info->bytes, fs::file_size(dir / name));
    }
    // A text file with an .mp3 name and a path that does not exist must both give no info.
    std::ofstream(dir / "text.mp3") << "this is not audio";
    EXPECT_FALSE(readMp3Info(dir / "text.mp3"));
    EXPECT_FALSE(readMp3Info(dir / "absent.mp3"));
    fs::remove_all(dir);
}

// The first four cases are the same instant, 2025-05-01 11:30:00 UTC: +08:00 subtracts eight
// hours, seconds may be omitted, and -05:00 adds five hours with .250 adding 250 ms.
TEST(Iso8601, ParsesZonesAndRefusesImpossibleDates)
{
    const struct {
        const char *text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2025-05-01T11:30:00Z", 1746099000000},
        {"2025-05-01T19:30:00+08:00", 1746099000000},
        {"2025-05-01T19:30+08:00", 1746099000000},
        {"2025-05-01T06:30:00.250-05:00", 1746099000250},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-05-01T24:00:00Z", std::nullopt},
        {"2025-05-01", std::nullopt},
        {"2025-05-01T11:30:00+0800", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseIso8601(c.text), c.ms) << c.text;
    // By default the output keeps milliseconds; false drops them, so 250 ms disappears rather than
    // rounding.
    EXPECT_EQ(isoUtc(1746099000250), "2025-05-01T11:30:00.250Z");
    EXPECT_EQ(isoUtc(1746099000250, false), "2025-05-01T11:30:00Z");
}

TEST(AdminCommandLine, SetsClassesAndOffersOnlyFromValidValues)
{
    const fs::path dir = makeTempDir();
    const std::string data = dir.string();
    EXPECT_EQ(runTool({"--data", data, "class", "set", "c-1", "--title", "親子共讀", "--time", "2025-05-01T19:30+08:00",
                       "--host", "u-1"}),
              0);
    // Only status and recording URL are given here; the title, time and host from the first call
    // must survive (checked below).
    EXPECT_EQ(runTool({"--data", data, "class", "set", "c-1", "--status", "ended", "--recording-url",
                       "/recordings/x.mp3"}),
              0);
    const struct {
        std::vector<std::string> args;
        int exit;
    } refused[] = {
        {{"class", "set", "c-2"}, 2},                                            // a new class needs a title
        {{"class", "set", "c 2", "--title", "x"}, 2},
        {{"class", "set", "c-1", "--time", "tomorrow"}, 2},
        {{"class", "set", "c-1", "--status", "paused"}, 2},
        {{"class", "set", "c-1", "--host", "u 1"}, 2},
        {{"class", "set", "c-1", "--recording-url", "javascript:alert(1)"}, 2},
        {{"update", "set", "--version", "next", "--url", "/downloads/updates/p.apk"}, 2},
        {{"update", "set", "--version", "1.15.0", "--url", "ftp://host/p.apk"}, 2},
        {{"update", "set", "--version", "1.15.0"}, 2},
        {{"config", "set", "room.ws_url", "http://x"}, 2},
        {{"config", "set", "token.ttl_seconds", "0"}, 2},
        {{"config", "set", "secret", "x"}, 2},
        {{"class", "set", "c-1", "--colour", "red"}, 2},
        {{"class", "remove", "nope"}, 1},
    };
    // Each case is copied, so prefixing "--data" does not change the table; after the prefix,
    // args[2] and args[3] are the command and its verb.
    for (auto c : refused) {
        c.args.insert(c.args.begin(), {"--data", data});
        EXPECT_EQ(runTool(c.args), c.exit) << c.args[2] << " " << c.args[3];
    }
    // The package file is written before the offer that names it is set.
    fs::create_directories(dir / "updates");
    std::ofstream(dir / "updates" / "p.apk", std::ios::binary) << "package";
    EXPECT_EQ(runTool({"--data", data, "update", "set", "--version", "1.15.0", "--url", "/downloads/updates/p.apk",
                       "--notes", "改進"}),
              0);
    EXPECT_EQ(runTool({"--data", data, "config", "set", "room.ws_url", "wss://rooms.example.test"}), 0);
    {
        Store store(databaseFile(dir));
        const auto c = store.classById("c-1");
        ASSERT_TRUE(c);
        EXPECT_EQ(c->title, "親子共讀");
        // The +08:00 time given on the command line is stored as UTC, 19:30 − 8 h = 11:30:00Z,
        // without milliseconds.
        EXPECT_EQ(c->scheduledAt, "2025-05-01T11:30:00Z");
        EXPECT_EQ(c->status, "ended");
        EXPECT_EQ(c->hostUser, "u-1");
        EXPECT_EQ(c->recordingUrl, "/recordings/x.mp3");
        EXPECT_FALSE(store.classById("c-2"));
        EXPECT_EQ(store.updateOffer("android")->notes, "改進");
        EXPECT_EQ(store.setting(kSettingRoomUrl), "wss://rooms.example.test");
    }
    EXPECT_EQ(runTool({"--data", data, "class", "remove", "c-1"}), 0);
    EXPECT_FALSE(Store(databaseFile(dir)).classById("c-1"));
    fs::remove_all(dir);
}

} // namespace
} // namespace quorvel::devserver::test
