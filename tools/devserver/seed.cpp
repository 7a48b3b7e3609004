/*
 * Seeds a data folder with demo content: three classes with fixed offsets from the given time, an
 * Android update offer with a generated package file, and spoken MP3 recordings synthesized by
 * espeak-ng and lame run as child processes. seedDemo drives everything, first fetching or
 * creating a random host id that is kept in the store so every class gets the same one. Each step
 * checks what already exists (class rows, the package file, the offer, each recording) and only
 * adds what is missing, so running it again is cheap. Files are written under a .tmp name and
 * renamed, so an interrupted run never leaves a partial file under the final name.
 */
#include "seed.h"

#include "file_hash.h"
#include "server.h"
#include "time_util.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <stdexcept>
#include <fstream>

// Handed to posix_spawnp so the tools inherit this process's environment, including the PATH they
// are looked up on.
extern char **environ;

namespace quorvel::devserver {

namespace fs = std::filesystem;

namespace {
constexpr std::int64_t kMinute = 60 * 1000;
// The id the demo classes had before it was made random; a data folder
// seeded back then gets the random one.
constexpr const char *kOldDemoHost = "demo-teacher";
// Store setting holding the generated host id between runs.
constexpr const char *kSettingDemoHost = "demo.host_user";
constexpr const char *kOfferVersion = "1.15.0";
constexpr const char *kPackageName = "quorvel_1.15.0.apk";
constexpr const char *kReplayName = "demo_replay.mp3";

// A file name in the recordings folder and the text that is spoken into it.
struct Narration {
    const char *file;
    const char *text;
};

// Short narrations written for the demo; the full recordings are produced
// elsewhere.
constexpr Narration kNarrations[] = {
    {"s1_w01.mp3", "第一季，第一課。先戴好自己的氧氣面罩。飛機上的安全示範總會提醒我們，先照顧好自己，"
                   "再去幫身邊的孩子。養育也是這樣：大人的心先安穩下來，才有力氣接住孩子的情緒。"
                   "這一週，請每天留給自己五分鐘，什麼也不做，只是慢慢呼吸。"},
    {"s1_w01_deep.mp3", "深入閱讀。照顧自己不是自私。一個長期疲憊的大人，很難在孩子哭鬧的時候保持耐心。"
                        "先把自己放回清單上，是為了陪孩子走得更遠。"},
    {"s1_w02.mp3", "第一季，第二課。找到我的情緒按鈕。每個人都有特別容易被點燃的時刻，"
                   "也許是早上趕時間，也許是孩子頂嘴。把這些時刻寫下來，下一次它出現時，"
                   "你就能比情緒早一步看見它。"},
    {"s1_w03.mp3", "第一季，第三課。吼出口前的十秒。吼出口之前，給自己十秒鐘。轉過身，喝一口水，慢慢數到十。"
                   "這十秒不是逃避，而是讓自己回到能好好思考的狀態。"},
    {"s2_w01.mp3", "第二季，第一課。靠系統，不靠意志力。靠意志力撐起來的家，總有撐不住的一天。"
                   "把每天重複的事情變成固定的流程，大人少一點催促，孩子多一點把握。"},
    {kReplayName, "這是直播課的回放。今天我們一起練習了暫停的方法：情緒上來的時候，先停十秒，再開口。"
                  "謝謝大家的參與，我們下次見。"},
};

// Runs a program found on PATH with its stdout sent to /dev/null. Returns its exit status, or -1
// when it could not be spawned or did not exit normally, for example when killed by a signal.
int runProgram(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Retried when a signal interrupts the wait, so the child's real status is collected.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A device id is the only thing a device login shows, so the demo host's id
// must not be guessable: 128 random bits, kept in the data file so seeding
// again uses the same one.
std::string demoHost(Store &store)
{
    // An id stored earlier is reused, so seeding again never orphans the classes from their host.
    if (auto known = store.setting(kSettingDemoHost))
        return *known;
    std::array<unsigned char, 16> raw{};
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random source for the demo host id");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "host-";
    // High nibble first: byte 0xa7 gives "a7", so an id is "host-" plus 32 hex digits.
    for (unsigned char b : raw) {
        id += kHex[b >> 4];
        id += kHex[b & 15];
    }
    store.setSetting(kSettingDemoHost, id);
    return id;
}

// A stand-in installation package: deterministic bytes, large enough that
// the download shows progress.
void writePackage(const fs::path &file)
{
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // Xorshift steps from a fixed start, so every run writes the same bytes: 512 blocks of
        // 4096, or 2,097,152 bytes.
        std::uint32_t x = 2463534242u;
        std::string block(4096, '\0');
        for (int i = 0; i < 512; ++i) {
            for (char &c : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x & 0xff);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // Renamed only after the stream is closed, so the exists check in seedDemo never sees a
    // half-written package.
    fs::rename(tmp, file);
}
} // namespace

std::vector<std::string> demoRecordingKeys()
{
    // The four lesson files of kNarrations without ".mp3"; the deep-reading file and the replay
    // are not included.
    return {"s1_w01", "s1_w02", "s1_w03", "s2_w01"};
}

std::string synthesizeMp3(const std::string &text, const fs::path &out)
{
    // mkdtemp fills in the X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/quorvel-seed-XXXXXX";
    if (!mkdtemp(pattern))
        return "no temporary folder";
    const fs::path dir = pattern;
    std::string error;
    {
        std::ofstream(dir / "text.txt", std::ios::binary) << text;
    }
    // The pinyin variant reads Han characters as Mandarin; plain "cmn" does not.
    if (runProgram({"espeak-ng", "-v", "cmn-latn-pinyin", "-s", "150", "-w", (dir / "speech.wav").string(), "-f",
                    (dir / "text.txt").string()})
        != 0) {
        error = "espeak-ng failed or is not installed";
    } else if (runProgram({"lame", "--quiet", "-m", "m", "-b", "48", (dir / "speech.wav").string(),
                           (dir / "speech.mp3").string()})
               != 0) {
        error = "lame failed or is not installed";
    } else {
        std::error_code ec;
        // Copied beside the target and then renamed inside the target folder, since renaming
        // straight out of /tmp can fail across file systems.
        fs::copy_file(dir / "speech.mp3", out.string() + ".tmp", fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::rename(out.string() + ".tmp", out, ec);
        if (ec)
            error = "cannot write " + out.string() + ": " + ec.message();
    }
    // Runs on every path, success or failure; a cleanup error does not change the result.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return error;
}

SeedReport seedDemo(Store &store, const SeedOptions &o)
{
    SeedReport report;
    report.hostUser = demoHost(store);
    const std::int64_t now = o.nowMs;
    const std::string at = isoUtc(now);

    struct DemoClass {
        const char *id;
        const char *title;
        const char *status;
        std::int64_t offset;
        const char *recording;
    };
    // Offsets are in milliseconds from now: live began 10 minutes ago, next starts in 60 minutes,
    // the replay was a day ago. Only the replay has a prefix, giving recordingUrl
    // "/recordings/demo_replay.mp3".
    const DemoClass demo[] = {
        {"demo-live", "直播：孩子發脾氣時的第一句話", "live", -10 * kMinute, ""},
        {"demo-next", "直播：睡前聊天的小練習", "scheduled", 60 * kMinute, ""},
        {"demo-replay", "直播回放：暫停的力量", "ended", -24 * 60 * kMinute,
         kRecordingsPrefix},
    };
    for (const DemoClass &d : demo) {
        auto existing = store.classById(d.id);
        if (!existing) {
            ClassRecord c;
            c.id = d.id;
            c.title = d.title;
            c.status = d.status;
            c.scheduledAt = isoUtc(now + d.offset, false);
            c.hostUser = report.hostUser;
            if (*d.recording)
                c.recordingUrl = std::string(d.recording) + kReplayName;
            store.saveClass(c, at);
            ++report.classesAdded;
        } else {
            bool changed = false;
            // A row seeded with the old fixed host id is moved to the random one.
            if (existing->hostUser == kOldDemoHost) {
                existing->hostUser = report.hostUser;
                changed = true;
            }
            // Both sides come from isoUtc in the same form and are compared as strings. Seeded at
            // 10:00 for 11:00 and run again at 11:30, the class moves to 12:30.
            if (std::string(d.id) == "demo-next" && existing->status == "scheduled"
                && existing->scheduledAt < isoUtc(now, false)) {
                existing->scheduledAt = isoUtc(now + d.offset, false);
                changed = true;
            }
            if (changed)
                store.saveClass(*existing, at);
        }
    }

    fs::create_directories(o.updatesDir);
    if (!fs::exists(o.updatesDir / kPackageName))
        writePackage(o.updatesDir / kPackageName);
    // An existing Android offer is never overwritten. If hashing the package fails, the offer gets
    // an empty hash.
    if (!store.updateOffer("android")) {
        store.setUpdateOffer({"android", kOfferVersion, std::string(kUpdatesPrefix) + kPackageName,
                              "· 直播課堂可以觀看回放\n· 朗讀的斷句更自然\n· 修正了幾處錯字",
                              sha256OfFile(o.updatesDir / kPackageName).value_or("")});
        report.offerAdded = true;
    }

    if (o.recordings) {
        fs::create_directories(o.recordingsDir);
        for (const Narration &n : kNarrations) {
            const fs::path file = o.recordingsDir / n.file;
            // An existing file is kept as it is, so hand-made recordings survive reseeding.
            if (fs::exists(file))
                continue;
            const std::string error = synthesizeMp3(n.text, file);
            if (error.empty()) {
                report.recordingsMade.push_back(n.file);
            } else {
                report.warnings.push_back(std::string(n.file) + ": " + error);
                break;   // the tools are missing; the rest would fail alike
            }
        }
    }
    return report;
}

} // namespace quorvel::devserver
