/*
 * Parses the devserver command line into positional words, value options and flags, then
 * dispatches on the first positional word, running serve when there is none. Each admin handler
 * opens the store in the data folder, then lists or changes classes, users, update offers,
 * feedback, fault rules or settings. Handlers validate their input by throwing UsageError, which
 * runCommandLine turns into exit 2 with a pointer to --help; any other exception gives exit 1.
 * serve blocks SIGINT and SIGTERM, raises the descriptor limit, optionally seeds demo data, starts
 * the server and waits for a stop signal. Stored text is passed through printable() before it is
 * printed.
 */
#include "admin.h"

#include "faults.h"
#include "file_hash.h"
#include "manifest_sync.h"
#include "printable.h"
#include "route_util.h"
#include "seed.h"
#include "server.h"
#include "time_util.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::devserver {

namespace fs = std::filesystem;

namespace {
constexpr const char *kUsage = R"(quorvel-devserver: the local reference HTTP service of the program.

Usage: quorvel-devserver [--data DIR] [COMMAND] [OPTIONS]

  --data DIR               data folder (default $XDG_DATA_HOME/quorvel-devserver)

serve (the default command)
  --port N                 port (default 8787; 0 picks a free one)
  --bind ADDR              address to listen on (default 127.0.0.1)
  --public-url URL         base URL used in answers (default http://ADDR:PORT)
  --recordings-dir DIR     folder served under /recordings/ (default DATA/recordings)
  --updates-dir DIR        folder served under /downloads/updates/ (default DATA/updates)
  --seed-demo              add the demo data first (see seed-demo)
  --quiet                  no access log

seed-demo [--no-recordings]    demo classes, update offer and package, spoken
                               recordings of a few lessons (espeak-ng, lame)
class list
class set ID [--title T] [--time ISO-8601|none] [--status scheduled|live|ended]
             [--host USER|none] [--recording-url URL|none]
class remove ID
users                          device users that have logged in
update show [--platform P]
update set --version V --url URL [--notes TEXT] [--platform P] [--sha256 HEX]
          (platform: android) the package's SHA-256 is computed when the
          URL is /downloads/updates/NAME; --sha256 is needed otherwise
update clear [--platform P]
feedback list [--limit N]
fault add --path PATH [--method GET|POST|*] [--status N] [--body TEXT]
          [--drop MEMBER] [--set MEMBER=JSON] [--delay MS] [--cut] [--no-length]
          [--times N]
          PATH may use * for one segment (/api/v1/live/room/*/token); MEMBER is
          a dotted path (update.version). --cut closes the connection halfway
          through the body; --no-length sends it without Content-Length.
fault list | fault remove ID | fault clear
config get [KEY] | config set KEY VALUE
          keys: room.ws_url, token.ttl_seconds, room.token_ttl_seconds
manifest-sync --manifest PATH [--url-prefix recordings/]
          set bytes/seconds of the manifest entries whose files are served
)";

// A separate type lets runCommandLine tell bad input (exit 2) from other failures (exit 1).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names that take a value, given as "--name V" or "--name=V". kFlags lists the names that take
// none, and parse rejects any name in neither set.
const std::set<std::string> kValueOptions = {
    "data", "port", "bind", "public-url", "recordings-dir", "updates-dir", "title", "time", "status",
    "host", "recording-url", "version", "url", "notes", "platform", "limit", "path", "method", "body",
    "drop", "set", "delay", "times", "manifest", "url-prefix", "sha256"};
const std::set<std::string> kFlags = {"seed-demo", "quiet", "cut", "no-length", "no-recordings", "help"};

struct Args {
    std::vector<std::string> positional;
    // A value option given twice keeps its last value.
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    std::optional<std::string> value(const std::string &name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    bool flag(const std::string &name) const { return flags.count(name) > 0; }
    std::string need(const std::string &name) const
    {
        if (auto v = value(name))
            return *v;
        throw UsageError("--" + name + " is required");
    }
    std::string positionalAt(size_t i, const char *what) const
    {
        if (i >= positional.size())
            throw UsageError(std::string(what) + " is required");
        return positional[i];
    }
};

Args parse(int argc, char **argv)
{
    Args a;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Words not starting with "--", single-dash words like "-x", and a bare "--" are all
        // positional. A bare "--" given first would therefore be read as the command name.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            a.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        // "--port=8080" splits into name "port" and value "8080". "--title=" gives an empty inline
        // value.
        if (const size_t eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // A flag written with "=value" fails both tests, because no flag name is also a value
        // option. "--quiet=1" is therefore reported as an unknown option.
        if (kFlags.count(name) && !inlineValue) {
            a.flags.insert(name);
        } else if (kValueOptions.count(name)) {
            if (!inlineValue && i + 1 >= argc)
                throw UsageError("--" + name + " needs a value");
            // A separate value is taken verbatim even if it starts with "--", so "--title --x"
            // sets the title to "--x".
            a.values[name] = inlineValue ? *inlineValue : argv[++i];
        } else {
            throw UsageError("unknown option --" + name);
        }
    }
    return a;
}

long number(const std::string &text, const char *what, long min, long max)
{
    long v = 0;
    // from_chars accepts a leading minus but no plus sign or spaces. Overflow, trailing text or a
    // value out of range all become one usage error. With a range of 0 to 65535, "80x" fails on
    // the end check and "70000" fails on the range.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        throw UsageError(std::string(what) + " must be a number from " + std::to_string(min) + " to "
                         + std::to_string(max));
    return v;
}

fs::path dataDir(const Args &a)
{
    if (auto d = a.value("data"))
        return *d;
    // An empty XDG_DATA_HOME or HOME counts as unset and falls through to the next choice.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "quorvel-devserver";
    if (const char *home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local/share/quorvel-devserver";
    throw UsageError("--data is required (no HOME)");
}

// Every admin command goes through here, so a bad --port or other server option fails the command
// even when it is not a serve.
ServerOptions serverOptions(const Args &a)
{
    ServerOptions o;
    o.dataDir = dataDir(a);
    if (auto p = a.value("port"))
        o.port = static_cast<int>(number(*p, "--port", 0, 65535));
    if (auto b = a.value("bind"))
        o.bindAddress = *b;
    if (auto u = a.value("public-url"))
        o.publicUrl = *u;
    if (auto r = a.value("recordings-dir"))
        o.recordingsDir = *r;
    if (auto u = a.value("updates-dir"))
        o.updatesDir = *u;
    o.accessLog = !a.flag("quiet");
    return resolveOptions(std::move(o));
}

Store openStore(const ServerOptions &o)
{
    return Store(databaseFile(o.dataDir));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal returns false when the lengths differ, so a prefix never
    // matches.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isUrl(const std::string &u)
{
    if (u.empty() || u.size() > 2000)
        return false;
    for (unsigned char c : u)
        if (c <= ' ' || c == 0x7f)
            return false;
    return u.front() == '/' || u.rfind("http://", 0) == 0 || u.rfind("https://", 0) == 0;
}

void printSeed(const SeedReport &r)
{
    // Counts and warnings go to stderr while the host id alone goes to stdout, flushed at once. A
    // script capturing stdout therefore gets just that line.
    std::fprintf(stderr, "demo: %d class(es) added, update offer %s, %zu recording(s) made\n", r.classesAdded,
                 r.offerAdded ? "added" : "kept", r.recordingsMade.size());
    // The only way to host the demo classes: log in with this device id.
    std::printf("demo host: %s\n", printable(r.hostUser).c_str());
    std::fflush(stdout);
    for (const auto &w : r.warnings)
        std::fprintf(stderr, "demo: warning: %s\n", printable(w).c_str());
}

int serve(const Args &a)
{
    const ServerOptions options = serverOptions(a);
    // Only these three loopback spellings avoid the warning. Any other address still serves.
    if (options.bindAddress != "127.0.0.1" && options.bindAddress != "::1" && options.bindAddress != "localhost")
        std::fprintf(stderr, "warning: listening on %s, reachable from other machines\n", options.bindAddress.c_str());

    // Block the stop signals in every thread, then wait for them here.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask is set before DevServer exists, so threads it creates inherit the blocked set. Stop
    // signals are then left pending for sigwait here instead of reaching a worker thread.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every waiting connection is a descriptor; the usual soft limit of
    // 1024 would refuse new ones long before the service is busy.
    rlimit files{};
    // The soft limit is raised to the hard limit only when it is lower. A failed getrlimit or
    // setrlimit is ignored, and serving goes on with the old limit.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    DevServer server(options);
    if (a.flag("seed-demo"))
        printSeed(seedDemo(server.store(), {options.recordingsDir, options.updatesDir, true, nowMs()}));
    server.start();
    std::printf("quorvel-devserver serving %s (data in %s)\n", server.baseUrl().c_str(),
                options.dataDir.c_str());
    std::fflush(stdout);
    int sig = 0;
    // This blocks until SIGINT or SIGTERM is pending; which one arrived is not used.
    sigwait(&stopSignals, &sig);
    server.stop();
    return 0;
}

// Every stored text goes through printable(): the admin reads these lines
// in a terminal.
void printClass(const ClassRecord &c)
{
    // An empty time or host prints a placeholder, and the replay column appears only when a
    // recording URL is set.
    std::printf("%s\t%s\t%s\thost=%s\t%s%s%s\n", printable(c.id).c_str(), printable(c.status).c_str(),
                c.scheduledAt.empty() ? "(no time)" : printable(c.scheduledAt).c_str(),
                c.hostUser.empty() ? "-" : printable(c.hostUser).c_str(), printable(c.title).c_str(),
                c.recordingUrl.empty() ? "" : "\treplay=", printable(c.recordingUrl).c_str());
}

int classCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    const std::string sub = a.positionalAt(1, "class list|set|remove");
    if (sub == "list") {
        for (const auto &c : store.classes())
            printClass(c);
        return 0;
    }
    const std::string id = a.positionalAt(2, "class id");
    // The id must be 1 to 64 characters of letters, digits, underscore and hyphen, so "room_1"
    // passes and "a b" is refused. list needs no id, so this check runs after it.
    if (id.size() > 64 || id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-")
                              != std::string::npos || id.empty())
        throw UsageError("class id must be 1 to 64 characters of A-Z a-z 0-9 _ -");
    if (sub == "remove") {
        // Removing an unknown id prints a message and exits 1, which is a failure, not a usage
        // error.
        if (!store.removeClass(id)) {
            std::fprintf(stderr, "no class %s\n", id.c_str());
            return 1;
        }
        return 0;
    }
    if (sub != "set")
        throw UsageError("class list|set|remove");

    // An existing class is edited in place, and only the options given change it. A default record
    // with an empty id marks a new class, which must have --title.
    ClassRecord c = store.classById(id).value_or(ClassRecord{});
    const bool created = c.id.empty();
    c.id = id;
    if (auto t = a.value("title")) {
        if (t->empty() || t->size() > 200)
            throw UsageError("--title must be 1 to 200 bytes");
        c.title = *t;
    } else if (created) {
        throw UsageError("--title is required for a new class");
    }
    if (auto t = a.value("time")) {
        if (*t == "none") {
            c.scheduledAt.clear();
        } else {
            const auto ms = parseIso8601(*t);
            if (!ms)
                throw UsageError("--time must be an ISO 8601 date and time, e.g. 2025-05-01T19:30+08:00");
            // The time is stored as the same instant in UTC, so a time with an offset such as
            // +08:00 is converted.
            c.scheduledAt = isoUtc(*ms, false);
        }
    }
    if (auto s = a.value("status")) {
        if (*s != "scheduled" && *s != "live" && *s != "ended")
            throw UsageError("--status must be scheduled, live or ended");
        c.status = *s;
        // Any status other than live clears the recording flag.
        if (*s != "live")
            c.recording = false;
    }
    if (auto h = a.value("host")) {
        if (*h != "none" && !isPlainId(*h, 128))
            throw UsageError("--host must be a user id (see the users command) or none");
        // "none" clears the host. Any other value must pass isPlainId with at most 128 characters.
        c.hostUser = *h == "none" ? "" : *h;
    }
    if (auto r = a.value("recording-url")) {
        if (*r != "none" && !isUrl(*r))
            throw UsageError("--recording-url must start with /, http:// or https://");
        c.recordingUrl = *r == "none" ? "" : *r;
    }
    store.saveClass(c, isoUtc(nowMs()));
    printClass(c);
    return 0;
}

int usersCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    for (const auto &u : store.users())
        std::printf("%s\tfirst %s\tlast %s\t%lld login(s)\n", printable(u.userId).c_str(),
                    printable(u.firstLogin).c_str(), printable(u.lastLogin).c_str(), static_cast<long long>(u.logins));
    return 0;
}

int updateCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    const std::string sub = a.positionalAt(1, "update show|set|clear");
    // Every update subcommand uses android when --platform is absent.
    const std::string platform = a.value("platform").value_or("android");
    if (sub == "show") {
        if (auto o = store.updateOffer(platform))
            std::printf("%s\t%s\t%s\tsha256 %s\n%s\n", printable(o->platform).c_str(), printable(o->version).c_str(),
                        printable(o->url).c_str(), o->sha256.empty() ? "-" : printable(o->sha256).c_str(),
                        printable(o->notes).c_str());
        else
            std::printf("no update offered for %s\n", printable(platform).c_str());
        return 0;
    }
    if (sub == "clear") {
        store.clearUpdateOffer(platform);
        return 0;
    }
    if (sub != "set")
        throw UsageError("update show|set|clear");
    // version and url are required, and notes default to empty. The hash field starts empty and is
    // filled below.
    UpdateOffer o{platform, a.need("version"), a.need("url"), a.value("notes").value_or(""), ""};
    if (!parseVersion(o.version) || o.version.size() > 64)
        throw UsageError("--version must be a version number such as 1.15.0");
    if (!isUrl(o.url))
        throw UsageError("--url must start with /, http:// or https://");
    if (o.notes.size() > 4000)
        throw UsageError("--notes is too long");
    const auto given = a.value("sha256");
    if (given && !isSha256Hex(*given))
        throw UsageError("--sha256 must be 64 hex digits");
    // The program installs only a package whose hash it was given: one we
    // serve is hashed here, one served elsewhere needs --sha256.
    if (o.url.rfind(kUpdatesPrefix, 0) == 0) {
        const ServerOptions options = serverOptions(a);
        const std::string name = o.url.substr(std::string_view(kUpdatesPrefix).size());
        const auto file = servedFile(options.updatesDir, name);
        // A file that is not served, or cannot be hashed, gives no hash and so a usage error.
        const auto hash = file ? sha256OfFile(*file) : std::nullopt;
        if (!hash)
            throw UsageError("the package " + name + " is not served from " + options.updatesDir.string());
        if (given && !equalsIgnoringCase(*given, *hash))
            throw UsageError("--sha256 does not match " + file->string() + " (" + *hash + ")");
        o.sha256 = *hash;
    } else if (!given) {
        throw UsageError("--sha256 is required for a package served elsewhere");
    } else {
        // A hash for a package served elsewhere is stored lower-cased, so both paths store one
        // case.
        o.sha256 = *given;
        for (char &c : o.sha256)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    store.setUpdateOffer(o);
    std::printf("%s\t%s\tsha256 %s\n", printable(o.platform).c_str(), printable(o.version).c_str(), o.sha256.c_str());
    return 0;
}

int feedbackCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    if (a.positionalAt(1, "feedback list") != "list")
        throw UsageError("feedback list");
    // The limit defaults to 50 entries and is bounded to 1 to 100000.
    const int limit = static_cast<int>(number(a.value("limit").value_or("50"), "--limit", 1, 100000));
    for (const auto &f : store.feedback(limit))
        std::printf("#%lld\t%s\t%s\t%s\t%s/%s\t%s%s%s\n", static_cast<long long>(f.id),
                    printable(f.createdAt).c_str(), f.userId ? printable(*f.userId).c_str() : "(anonymous)",
                    printable(f.kind).c_str(), printable(f.stageId).c_str(), printable(f.sectionId).c_str(),
                    printable(f.detail).c_str(), f.quote.empty() ? "" : "\tquote=", printable(f.quote).c_str());
    return 0;
}

int faultCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    const std::string sub = a.positionalAt(1, "fault add|list|remove|clear");
    if (sub == "list") {
        for (const auto &f : store.faults())
            std::printf("%s\n", describeFault(f).c_str());
        return 0;
    }
    if (sub == "clear") {
        std::printf("%d rule(s) removed\n", store.clearFaults());
        return 0;
    }
    if (sub == "remove") {
        // Rule ids run from 1 to 2^40. Removing an id with no rule exits 1 silently.
        const long id = number(a.positionalAt(2, "rule id"), "rule id", 1, 1L << 40);
        return store.removeFault(id) ? 0 : 1;
    }
    if (sub != "add")
        throw UsageError("fault add|list|remove|clear");
    FaultRule f;
    f.path = a.need("path");
    // When --method is absent, "*" is stored.
    f.method = a.value("method").value_or("*");
    if (auto s = a.value("status"))
        f.status = static_cast<int>(number(*s, "--status", 100, 599));
    f.body = a.value("body");
    f.dropMember = a.value("drop");
    if (auto s = a.value("set")) {
        // The split is at the first '=', so the JSON part may contain '=' itself. For example,
        // "a.b=\"x=y\"" gives member "a.b" and value "\"x=y\"".
        const size_t eq = s->find('=');
        if (eq == std::string::npos)
            throw UsageError("--set takes MEMBER=JSON, e.g. status=\"ended\"");
        f.setMember = s->substr(0, eq);
        f.setValue = s->substr(eq + 1);
    }
    if (auto d = a.value("delay"))
        f.delayMs = static_cast<int>(number(*d, "--delay", 0, 120000));
    f.cut = a.flag("cut");
    f.noLength = a.flag("no-length");
    if (auto t = a.value("times"))
        f.remaining = static_cast<int>(number(*t, "--times", 1, 1000000));
    // validateFault makes the final checks, and its message becomes the usage error.
    if (auto why = validateFault(f))
        throw UsageError(*why);
    // The store assigns the id before the rule is described, so the printed line carries it.
    f.id = store.addFault(f);
    std::printf("%s\n", describeFault(f).c_str());
    return 0;
}

int configCommand(const Args &a)
{
    Store store = openStore(serverOptions(a));
    const std::string sub = a.positionalAt(1, "config get|set");
    // These three keys are the only ones get prints and set accepts. get shows the stored value or
    // else the default.
    const std::map<std::string, std::string> defaults = {
        {kSettingRoomUrl, kDefaultRoomUrl},
        {kSettingTokenTtl, std::to_string(kDefaultTokenTtl)},
        {kSettingRoomTokenTtl, std::to_string(kDefaultRoomTokenTtl)}};
    if (sub == "get") {
        // Without a key, all three are printed in the map's sorted key order. An unknown key
        // prints nothing and still exits 0.
        for (const auto &[key, def] : defaults)
            if (a.positional.size() < 3 || a.positional[2] == key)
                std::printf("%s\t%s\n", key.c_str(), printable(store.setting(key).value_or(def)).c_str());
        return 0;
    }
    if (sub != "set")
        throw UsageError("config get|set");
    const std::string key = a.positionalAt(2, "key");
    const std::string value = a.positionalAt(3, "value");
    if (!defaults.count(key))
        throw UsageError("unknown key " + key);
    if (key == kSettingRoomUrl) {
        if ((value.rfind("ws://", 0) != 0 && value.rfind("wss://", 0) != 0) || !isUrl("/" + value))
            throw UsageError("room.ws_url must start with ws:// or wss://");
    } else {
        // Both TTL keys must be whole seconds from 60 to 366 days (31622400). The parsed number is
        // discarded, and the text is stored as given.
        number(value, key.c_str(), 60, 366L * 24 * 3600);
    }
    store.setSetting(key, value);
    return 0;
}

int seedCommand(const Args &a)
{
    const ServerOptions o = serverOptions(a);
    Store store = openStore(o);
    const SeedReport r = seedDemo(store, {o.recordingsDir, o.updatesDir, !a.flag("no-recordings"), nowMs()});
    printSeed(r);
    // Seeding that produced warnings exits 1 after printing them.
    return r.warnings.empty() ? 0 : 1;
}

int manifestCommand(const Args &a)
{
    const ServerOptions o = serverOptions(a);
    const fs::path manifest = a.need("manifest");
    // The default prefix is kRecordingsPrefix with its first character dropped.
    const std::string prefix = a.value("url-prefix").value_or(std::string(kRecordingsPrefix).substr(1));
    const ManifestSyncReport r = syncManifest(manifest, o.recordingsDir, prefix);
    // The verb agrees with the count: 1 gives "entry" and any other number "entries".
    std::printf("%d recording(s) named, %d entr%s updated%s\n", r.checked, r.updated, r.updated == 1 ? "y" : "ies",
                r.written ? "" : " (file unchanged)");
    for (const auto &m : r.missing)
        std::printf("not served: %s\n", printable(m).c_str());
    // Recordings that are not served are listed but do not change the exit code.
    return 0;
}
} // namespace

int runCommandLine(int argc, char **argv)
{
    try {
        const Args a = parse(argc, argv);
        // --help wins over any command, but only once parsing succeeded, so an unknown option is
        // still reported first.
        if (a.flag("help")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // With no positional word the command is serve, so a bare run starts the service.
        const std::string command = a.positional.empty() ? "serve" : a.positional.front();
        if (command == "serve")
            return serve(a);
        if (command == "seed-demo")
            return seedCommand(a);
        if (command == "class")
            return classCommand(a);
        if (command == "users")
            return usersCommand(a);
        if (command == "update")
            return updateCommand(a);
        if (command == "feedback")
            return feedbackCommand(a);
        if (command == "fault")
            return faultCommand(a);
        if (command == "config")
            return configCommand(a);
        if (command == "manifest-sync")
            return manifestCommand(a);
        throw UsageError("unknown command " + command);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "quorvel-devserver: %s (see --help)\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quorvel-devserver: %s\n", e.what());
        return 1;
    }
}

} // namespace quorvel::devserver
