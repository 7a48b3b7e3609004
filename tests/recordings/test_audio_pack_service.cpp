// The recording service with fake files, store and player: the manifest's
// strict reading, keys and files, the done sets across runs, and the player's
// state as the bars see it. Downloads over real HTTP are in tests/integration.

#include "fakes/fakes.h"
#include "recordings/audio_pack_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

using fakes::run;

// Only the first entry has sid and week. The others are found by their keys alone, so entryFor
// matches s1 week 12 to s1_w12. The first entry's fractional bytes test truncation, and its
// deep_seconds tests fractions. The "../x" key does not stop the manifest from loading; it is
// turned away later, at download and at lookup.
const QByteArray kManifest = R"({"lessons": [
  {"sid": "s1", "week": 3, "key": "s1_w03", "title": "t", "url": "recordings/s1_w03.mp3", "bytes": 5033164.9,
   "seconds": 30, "deep_url": "recordings/s1_w03_deep.mp3", "deep_bytes": 1000, "deep_seconds": 90.5},
  {"key": "s1_w12", "url": "recordings/s1_w12.mp3"},
  {"key": "s1_w100", "url": "recordings/s1_w100.mp3"},
  {"key": "s2_w01", "url": "recordings/s2_w01.mp3"},
  {"key": "../x", "url": "recordings/x.mp3"}
]})";

class AudioPackTest : public ::testing::Test {
protected:
    AudioPackTest()
    {
        platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), kManifest);
        QDir(audioDir()).removeRecursively();
        // The manifest asset is set before the service is made, though nothing is read until
        // loadManifest.
        service_ = make();
    }

    std::unique_ptr<AudioPackService> make()
    {
        // Deps holds callbacks, not objects. Each service made here reaches the same fakes held by
        // platform_ and prefs_, so services in one test share files, store and player.
        return std::make_unique<AudioPackService>(AudioPackService::Deps{
            [this] { return std::static_pointer_cast<HttpClient>(platform_.http); },
            [this] { return std::static_pointer_cast<FileSystem>(platform_.files); },
            [this] { return std::static_pointer_cast<Assets>(platform_.assets); }, [this] { return &prefs_; },
            [this] { return std::static_pointer_cast<AudioPlayer>(platform_.audioPlayer); }});
    }

    QString audioDir() const { return platform_.files->documentsDir() + QStringLiteral("/audio"); }

    // A recording that downloaded completely in an earlier run.
    void downloaded(const QString &fileName, const char *doneKey, const QString &key)
    {
        QDir().mkpath(audioDir());
        QFile f(audioDir() + QLatin1Char('/') + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The nine bytes written here count toward audioDirBytes in
        // DoneSetsComeBackAndOnlyFilesInThemPlay.
        f.write("ID3 audio");
        QStringList keys = prefs_.tryGet<QStringList>(QString::fromLatin1(doneKey)).value_or(QStringList());
        keys << key;
        prefs_.setStringList(QString::fromLatin1(doneKey), keys);
    }

    // Reports the season and week of a missing entry, then returns an empty entry so that the test
    // can go on.
    RecordingEntry entry(const QString &sid, int week) const
    {
        const auto e = service_->entryFor(sid, week);
        EXPECT_TRUE(e.has_value()) << sid.toStdString() << " " << week;
        return e.value_or(RecordingEntry{});
    }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    std::unique_ptr<AudioPackService> service_;
};

TEST_F(AudioPackTest, EntriesAreFoundUnderTwoDigitWeeks)
{
    service_->loadManifest();
    ASSERT_TRUE(service_->loaded());
    // A single-digit week is padded to two digits in the key.
    EXPECT_EQ(entry(QStringLiteral("s1"), 3).key, QStringLiteral("s1_w03"));
    EXPECT_EQ(entry(QStringLiteral("s1"), 12).key, QStringLiteral("s1_w12"));
    // A week above 99 keeps all three digits.
    EXPECT_EQ(entry(QStringLiteral("s1"), 100).key, QStringLiteral("s1_w100"));
    // A week with no entry is no match at all, so std::nullopt.
    EXPECT_FALSE(service_->entryFor(QStringLiteral("s1"), 4));
    EXPECT_TRUE(service_->entryFor(QStringLiteral("s2"), 1).has_value());

    const RecordingEntry e = entry(QStringLiteral("s1"), 3);
    EXPECT_EQ(e.bytes, 5033164);   // truncated
    EXPECT_EQ(e.deepUrl, QStringLiteral("recordings/s1_w03_deep.mp3"));
    // The fractional deep time is kept as is, unlike the byte count.
    EXPECT_DOUBLE_EQ(e.deepSeconds, 90.5);
}

TEST_F(AudioPackTest, AManifestOfTheWrongShapeLoadsNothingAndIsTriedAgain)
{
    struct Case {
        const char *name;
        QByteArray json;
    } cases[] = {
        {"not JSON", "{lessons"},
        {"not an object", "[]"},
        {"lessons not a list", R"({"lessons": {}})"},
        {"entry not an object", R"({"lessons": ["s1_w01"]})"},
        {"week as text", R"({"lessons": [{"key": "s1_w01", "week": "1"}]})"},
        {"title as number (not stored, still checked)", R"({"lessons": [{"key": "s1_w01", "title": 5}]})"},
        {"bytes null", R"({"lessons": [{"key": "s1_w01", "bytes": null}]})"},
        {"deep_url as bool", R"({"lessons": [{"key": "s1_w01", "deep_url": false}]})"},
    };
    // Each case gets a new service, so no earlier success can mask a failure.
    for (const auto &c : cases) {
        platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), c.json);
        auto s = make();
        QSignalSpy changed(s.get(), &AudioPackService::changed);
        s->loadManifest();
        EXPECT_FALSE(s->loaded()) << c.name;
        EXPECT_TRUE(s->lessons().isEmpty()) << c.name;
        // A failed read still signals changed, exactly once.
        EXPECT_EQ(changed.count(), 1) << c.name;
    }
    // Fixed on disk: the next call reads it.
    auto s = make();
    // This first read still sees the last broken case, "deep_url as bool", so it fails. The second
    // read, after the fix, loads: a failure is not remembered.
    s->loadManifest();
    platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), kManifest);
    s->loadManifest();
    EXPECT_TRUE(s->loaded());

    // A top-level object with no lessons field loads as an empty manifest, unlike a lessons field
    // of the wrong type.
    platform_.assets->files.insert(QString::fromLatin1(AudioPackService::kManifestAsset), QByteArray("{}"));
    auto empty = make();
    empty->loadManifest();
    EXPECT_TRUE(empty->loaded());
    EXPECT_TRUE(empty->lessons().isEmpty());
}

TEST_F(AudioPackTest, AKeyThatIsNoPlainNameIsNoRecording)
{
    service_->loadManifest();
    RecordingEntry evil;
    evil.key = QStringLiteral("../x");
    evil.url = QStringLiteral("recordings/x.mp3");
    // A key that is not a plain file name is refused before any request. No file or .part file
    // appears outside the audio folder, and no download is marked as under way.
    EXPECT_EQ(run(service_->download(evil, QStringLiteral("http://127.0.0.1:1"))), std::nullopt);
    EXPECT_TRUE(platform_.http->requests.isEmpty());
    EXPECT_FALSE(QFile::exists(platform_.files->documentsDir() + QStringLiteral("/x.mp3")));
    EXPECT_FALSE(QFile::exists(platform_.files->documentsDir() + QStringLiteral("/x.mp3.part")));
    EXPECT_EQ(service_->downloadingKey(), QString());
    // Even listed as done it is never played.
    prefs_.setStringList(QString::fromLatin1(AudioPackService::kDoneKey), {evil.key});
    auto s = make();
    s->loadManifest();
    // Being in the done list is not enough: localPath still refuses the key.
    EXPECT_EQ(s->localPath(evil.key), std::nullopt);
}

TEST_F(AudioPackTest, DoneSetsComeBackAndOnlyFilesInThemPlay)
{
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    downloaded(QStringLiteral("s1_w03_deep.mp3"), AudioPackService::kDeepDoneKey, QStringLiteral("s1_w03"));
    // On disk, but its download never completed.
    QFile stray(audioDir() + QStringLiteral("/s1_w12.mp3"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("half");
    stray.close();
    // Marked done, file gone.
    prefs_.setStringList(QString::fromLatin1(AudioPackService::kDoneKey), {QStringLiteral("s1_w03"), QStringLiteral("s1_w100")});

    // The done sets are read only when the manifest loads.
    EXPECT_EQ(service_->downloadedCount(), 0);   // not read yet
    service_->loadManifest();
    EXPECT_EQ(service_->downloadedCount(), 2);
    EXPECT_TRUE(service_->isDone(QStringLiteral("s1_w03")));
    EXPECT_TRUE(service_->isDeepDone(QStringLiteral("s1_w03")));
    EXPECT_EQ(service_->localPath(QStringLiteral("s1_w03")), audioDir() + QStringLiteral("/s1_w03.mp3"));
    EXPECT_EQ(service_->deepLocalPath(QStringLiteral("s1_w03")), audioDir() + QStringLiteral("/s1_w03_deep.mp3"));
    // s1_w12 has a file but no done mark, and s1_w100 has a mark but no file. Either way there is
    // no local path.
    EXPECT_EQ(service_->localPath(QStringLiteral("s1_w12")), std::nullopt);
    EXPECT_EQ(service_->localPath(QStringLiteral("s1_w100")), std::nullopt);

    service_->playPause(entry(QStringLiteral("s1"), 12));
    // A lesson without a local path makes no player call and does not become current.
    EXPECT_TRUE(platform_.audioPlayer->calls.isEmpty());
    EXPECT_EQ(service_->currentKey(), QString());

    // The count covers every file in the folder: two 9-byte "ID3 audio" files plus the 4-byte
    // stray "half".
    EXPECT_EQ(service_->audioDirBytes(), 9 + 9 + 4);
}

TEST_F(AudioPackTest, PlayPausesResumesAndSwitchesLessons)
{
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    downloaded(QStringLiteral("s1_w12.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w12"));
    service_->loadManifest();
    auto &player = *platform_.audioPlayer;
    // The fake player reports this duration as soon as it plays.
    player.durationOnPlay = 65000;
    const RecordingEntry w3 = entry(QStringLiteral("s1"), 3);
    const RecordingEntry w12 = entry(QStringLiteral("s1"), 12);

    service_->playPause(w3);
    EXPECT_EQ(service_->currentKey(), QStringLiteral("s1_w03"));
    EXPECT_TRUE(service_->isPlaying());
    EXPECT_EQ(service_->duration(), 65000);
    player.moveTo(20000);
    EXPECT_EQ(service_->position(), 20000);

    service_->playPause(w3);
    EXPECT_TRUE(service_->isPaused());
    service_->playPause(w3);
    EXPECT_TRUE(service_->isPlaying());
    // The same lesson toggles pause and resume on the player without reloading the file.
    EXPECT_EQ(player.calls.mid(player.calls.size() - 2), (QStringList{QStringLiteral("pause"), QStringLiteral("resume")}));

    player.calls.clear();
    service_->playPause(w12);
    // Switching lessons stops the current one first, then plays the new one's local file.
    EXPECT_EQ(player.calls, (QStringList{QStringLiteral("stop"), QStringLiteral("play ") + audioDir() + QStringLiteral("/s1_w12.mp3")}));
    EXPECT_EQ(service_->currentKey(), QStringLiteral("s1_w12"));

    service_->seek(30500);
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 30500"));
    service_->seek(999999);
    // A seek past the end is held to the 65000 ms duration.
    EXPECT_EQ(player.calls.last(), QStringLiteral("seek 65000"));

    QSignalSpy changed(service_.get(), &AudioPackService::changed);
    player.finish();
    EXPECT_EQ(service_->currentKey(), QString());
    // On finish, the current key is cleared but the position stays at the end.
    EXPECT_EQ(service_->position(), 65000);
    EXPECT_GE(changed.count(), 1);

    service_->playPause(w3);
    service_->stopAll();
    EXPECT_EQ(service_->currentKey(), QString());
    // stopAll, unlike a finish, resets the position to zero.
    EXPECT_EQ(service_->position(), 0);
    EXPECT_FALSE(service_->isPlaying());
}

TEST_F(AudioPackTest, ADeepRecordingStartsFromZeroAndAnUnplayableFileLetsGo)
{
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    downloaded(QStringLiteral("s1_w03_deep.mp3"), AudioPackService::kDeepDoneKey, QStringLiteral("s1_w03"));
    service_->loadManifest();
    auto &player = *platform_.audioPlayer;
    const RecordingEntry w3 = entry(QStringLiteral("s1"), 3);
    service_->playPause(w3);
    player.moveTo(40000);

    service_->playPauseDeep(w3);
    // A deep recording plays under its key with a "deep:" prefix. It starts from zero, not from
    // the lesson's 40000 ms.
    EXPECT_EQ(service_->currentKey(), QStringLiteral("deep:s1_w03"));
    EXPECT_EQ(service_->position(), 0);
    EXPECT_EQ(player.source, audioDir() + QStringLiteral("/s1_w03_deep.mp3"));

    // The fake player now fails to play. The service clears the current recording and reports the
    // player's reason after its own prefix.
    player.failPlay = true;
    QSignalSpy failed(service_.get(), &AudioPackService::playbackFailed);
    service_->playPause(w3);
    EXPECT_EQ(service_->currentKey(), QString());
    EXPECT_FALSE(service_->isPlaying());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), QStringLiteral("錄音播放失敗：cannot decode"));
    // A second error of the same failed file is not news.
    player.onError(QStringLiteral("Internal data stream error."));
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(AudioPackTest, DeleteAllTakesBothKindsAndForgetsThem)
{
    downloaded(QStringLiteral("s1_w03.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w03"));
    downloaded(QStringLiteral("s1_w12.mp3"), AudioPackService::kDoneKey, QStringLiteral("s1_w12"));
    downloaded(QStringLiteral("s1_w03_deep.mp3"), AudioPackService::kDeepDoneKey, QStringLiteral("s1_w03"));
    QFile part(audioDir() + QStringLiteral("/s1_w100.mp3.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half");
    part.close();
    QFile other(audioDir() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    service_->loadManifest();
    service_->playPause(entry(QStringLiteral("s1"), 3));

    // The 3 counts the three finished recordings. The final check shows that the .part file is
    // removed too, while notes.txt stays. Deleting also stops the lesson that was playing.
    EXPECT_EQ(service_->deleteAll(), 3);
    EXPECT_EQ(service_->currentKey(), QString());
    EXPECT_EQ(service_->downloadedCount(), 0);
    EXPECT_FALSE(service_->isDeepDone(QStringLiteral("s1_w03")));
    EXPECT_EQ(prefs_.getStringList(QString::fromLatin1(AudioPackService::kDoneKey)), QStringList());
    EXPECT_EQ(prefs_.getStringList(QString::fromLatin1(AudioPackService::kDeepDoneKey)), QStringList());
    EXPECT_EQ(QDir(audioDir()).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
}

} // namespace
} // namespace quorvel
