// The room list without its view: cache first, then the service; refusals
// and failures that keep a list already shown; the rows' texts and
// decisions; reminder marks; replays; the classroom's arguments.

#include "fakes/fakes.h"
#include "live/live_room_list.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Google Test finds this PrintTo overload for QString by argument-dependent lookup, so a failing
// EXPECT_EQ on texts prints them quoted and readable instead of as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Builds a reply from literal JSON. The status defaults to 200 and the content type names UTF-8
// explicitly, so the Chinese titles in the bodies decode as UTF-8 when the client reads them.
HttpResponse answer(const char *json, int status = 200)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray(json);
    r.contentType = "application/json; charset=utf-8";
    return r;
}

// A transport failure: only the error text is set, with no status or body. The list is expected to
// show it after its network-error prefix, as the first test checks.
HttpResponse noConnection()
{
    HttpResponse r;
    r.error = QStringLiteral("Connection refused");
    return r;
}

// One live room the user hosts, then one scheduled room. Tests rely on this order, with "a" at row
// 0 and "b" at row 1.
const char *kTwoRooms = R"({"ok":true,"rooms":[
    {"class_id":"a","title":"情緒教練","status":"live","is_host":true},
    {"class_id":"b","title":"睡前對話","status":"scheduled","scheduled_at":"2026-12-20T12:00:00Z"}]})";
// Stored under the cache key as a bare array, the same shape the list writes back: the rooms array
// alone, without the ok envelope, as the caching test compares.
const char *kCachedRoom = R"([{"class_id":"old","title":"上週的課","status":"ended"}])";

// Its open throws instead of returning false, so the replay test can check that the list catches
// the exception and reports its text in a message.
class ThrowingLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &) override { throw std::runtime_error("no handler for this address"); }
};

class LiveRoomListTest : public ::testing::Test {
protected:
    // The client is rebuilt for each test with the token "tok", which the caching test finds in
    // the Bearer header. A test that needs other client settings replaces client_ before calling
    // makeList, because each list takes client_ when it is made.
    void SetUp() override
    {
        LiveClient::Deps c;
        c.http = platform_.http;
        c.access = [] { return LiveAccess{QStringLiteral("http://service.test"), QStringLiteral("tok")}; };
        client_ = std::make_shared<LiveClient>(c);
    }

    // The store, clock and availability flag are read through lambdas when the list uses them, so
    // a test can change storeAvailable_ or now_ after making a list. A prefs lambda returning
    // nullptr stands for a missing store.
    std::unique_ptr<LiveRoomList> makeList(std::shared_ptr<UrlLauncher> urls = {})
    {
        LiveRoomList::Deps d;
        d.client = client_;
        d.prefs = [this] { return storeAvailable_ ? &prefs_ : nullptr; };
        d.urls = urls ? urls : platform_.urlLauncher;
        d.now = [this] { return now_; };
        d.zone = QTimeZone("Asia/Shanghai");
        auto list = std::make_unique<LiveRoomList>(d);
        // Every message the list emits must ask for 3000 ms. Texts are collected in order, so
        // tests can compare whole sequences, repeats included.
        QObject::connect(list.get(), &LiveRoomList::message, [this](const QString &t, int ms) {
            messages_ << t;
            EXPECT_EQ(ms, 3000);
        });
        QObject::connect(list.get(), &LiveRoomList::openClassroom,
                         [this](const LiveClassArgs &a) { opened_.append(a); });
        return list;
    }

    QString cache() const { return prefs_.tryGet<QString>(LiveRoomList::kCacheKey).value_or(QStringLiteral("<none>")); }
    QString marks() const { return prefs_.tryGet<QString>(LiveRoomList::kRemindedKey).value_or(QStringLiteral("<none>")); }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    bool storeAvailable_ = true;
    std::shared_ptr<LiveClient> client_;
    // A fixed clock, 08:00 UTC and so 16:00 in the zone given to the list, keeps every
    // past-or-future decision in the row tests stable.
    QDateTime now_ = QDateTime(QDate(2026, 12, 15), QTime(8, 0), QTimeZone::utc());
    QStringList messages_;
    QList<LiveClassArgs> opened_;
};

TEST_F(LiveRoomListTest, FirstOpenOfflineWithoutCacheShowsTheNetworkError)
{
    auto list = makeList();
    // Before any load the view is Loading. With no cache and a refused connection it must end in
    // Error, and nothing may be written to the cache.
    EXPECT_EQ(list->view(), LiveRoomList::View::Loading);
    platform_.http->enqueue(noConnection());
    fakes::run(list->_load());
    EXPECT_EQ(list->view(), LiveRoomList::View::Error);
    EXPECT_EQ(list->error(), std::optional<QString>(QStringLiteral("網絡錯誤：Connection refused")));
    EXPECT_EQ(cache(), QStringLiteral("<none>"));
}

TEST_F(LiveRoomListTest, CachedListAtOnceThenTheServiceListWhichIsCached)
{
    prefs_.setString(LiveRoomList::kCacheKey, QString::fromUtf8(kCachedRoom));
    auto list = makeList();
    // The 50 ms delay keeps the answer pending after _load returns, so the checks below see the
    // state between showing the cache and receiving the service's list.
    platform_.http->enqueue(answer(kTwoRooms), 50ms);

    // _load must show the cached rows before its first wait, and busy stays true until the answer
    // is handled.
    auto loading = list->_load();
    // The cached list is there before the service answers.
    EXPECT_EQ(list->view(), LiveRoomList::View::List);
    EXPECT_TRUE(list->busy());
    ASSERT_EQ(list->rows().size(), 1);
    EXPECT_EQ(list->rows()[0].title, QStringLiteral("上週的課"));

    fakes::run(std::move(loading));
    EXPECT_FALSE(list->busy());
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(list->rows()[0].classId, QStringLiteral("a"));
    EXPECT_EQ(list->rows()[1].classId, QStringLiteral("b"));
    // The cache now holds exactly the service's rooms array, replacing the old cached room.
    const Json cached = Json::parse(cache().toStdString());
    EXPECT_EQ(cached, Json::parse(kTwoRooms)["rooms"]);
    // The first request's first header must carry the token set in SetUp.
    EXPECT_EQ(platform_.http->requests.at(0).headers.at(0).second, QByteArray("Bearer tok"));
}

TEST_F(LiveRoomListTest, RefusalOrFailureKeepsAListAlreadyShown)
{
    // Each failure kind is checked three ways. With no cache it becomes the given error text. With
    // a cache, the cached list stays shown without an error. After a good answer, it leaves that
    // answer in place. The 500 case shows a generic text, not the service's own error field, and
    // the non-JSON case names the HTTP status.
    const struct {
        const char *what;
        HttpResponse response;
        QString errorWithoutCache;
    } cases[] = {
        {"500 with ok false", answer(R"({"ok":false,"error":"down"})", 500), QStringLiteral("加載失敗")},
        {"200 not JSON", answer("<html>"), QStringLiteral("網絡錯誤：回應不是有效的 JSON（HTTP 200）")},
        {"no connection", noConnection(), QStringLiteral("網絡錯誤：Connection refused")},
    };
    for (const auto &c : cases) {
        // Clearing the store keeps the previous iteration's cache from turning the bare case into
        // the cached one.
        prefs_.clear();
        auto bare = makeList();
        platform_.http->enqueue(c.response);
        fakes::run(bare->_load());
        EXPECT_EQ(bare->error(), std::optional<QString>(c.errorWithoutCache)) << c.what;
        EXPECT_FALSE(bare->loading()) << c.what;

        prefs_.setString(LiveRoomList::kCacheKey, QString::fromUtf8(kCachedRoom));
        auto cached = makeList();
        platform_.http->enqueue(c.response);
        fakes::run(cached->_load());
        EXPECT_EQ(cached->view(), LiveRoomList::View::List) << c.what;
        EXPECT_FALSE(cached->error()) << c.what;
        // A failed load must leave the stored cache exactly as it was.
        EXPECT_EQ(cache(), QString::fromUtf8(kCachedRoom)) << c.what;

        // A refresh that fails after a good answer leaves that answer.
        platform_.http->enqueue(answer(kTwoRooms));
        // Queued answers are consumed in order: the first load gets the two rooms and the second
        // gets the failure. The rows from the first must survive.
        platform_.http->enqueue(c.response);
        fakes::run(cached->_load());
        fakes::run(cached->_load());
        EXPECT_EQ(cached->rows().size(), 2) << c.what;
        EXPECT_FALSE(cached->error()) << c.what;
    }
}

TEST_F(LiveRoomListTest, TimeOutOfTheServiceWithoutCache)
{
    // A client without a token and with a 100 ms rooms timeout. The queued request never gets an
    // answer, so only the timeout can end it, and the request itself must carry that timeout.
    LiveClient::Deps c;
    c.http = platform_.http;
    c.access = [] { return LiveAccess{QStringLiteral("http://service.test"), std::nullopt}; };
    c.timeouts.rooms = 100ms;
    client_ = std::make_shared<LiveClient>(c);
    auto list = makeList();
    platform_.http->enqueueHang();
    fakes::run(list->_load());
    EXPECT_EQ(list->error(), std::optional<QString>(QStringLiteral("網絡錯誤：請求超時")));
    EXPECT_EQ(platform_.http->requests.at(0).timeout, 100ms);
}

TEST_F(LiveRoomListTest, DamagedOrMissingCacheIsSkipped)
{
    // Four damaged stored values. In each, the list must skip the cache rather than show it as an
    // empty list, which is why the view is still Loading while the 20 ms answer is pending. The
    // service's rooms must then overwrite the damaged value.
    const struct {
        const char *what;
        std::function<void(PreferenceStore &)> store;
    } cases[] = {
        {"not JSON", [](PreferenceStore &p) { p.setString(LiveRoomList::kCacheKey, QStringLiteral("[{broken")); }},
        {"an object", [](PreferenceStore &p) { p.setString(LiveRoomList::kCacheKey, QStringLiteral("{\"rooms\":[]}")); }},
        {"empty text", [](PreferenceStore &p) { p.setString(LiveRoomList::kCacheKey, QString()); }},
        {"another type", [](PreferenceStore &p) { p.setInt(LiveRoomList::kCacheKey, 7); }},
    };
    for (const auto &c : cases) {
        prefs_.clear();
        c.store(prefs_);
        auto list = makeList();
        platform_.http->enqueue(answer(kTwoRooms), 20ms);
        auto loading = list->_load();
        EXPECT_EQ(list->view(), LiveRoomList::View::Loading) << c.what;
        fakes::run(std::move(loading));
        EXPECT_EQ(list->rows().size(), 2) << c.what;
        EXPECT_EQ(Json::parse(cache().toStdString()), Json::parse(kTwoRooms)["rooms"]) << c.what;
    }
    // Without a store the list still comes.
    storeAvailable_ = false;
    // With storeAvailable_ false the prefs lambda gives nullptr, so the cache can be neither read
    // nor written, yet the rows must still come from the service.
    auto list = makeList();
    platform_.http->enqueue(answer(kTwoRooms));
    fakes::run(list->_load());
    EXPECT_EQ(list->rows().size(), 2);
}

TEST_F(LiveRoomListTest, AnAnswerAfterTheScreenClosedIsStillCached)
{
    auto list = makeList();
    // The result of _load is discarded and the list destroyed while the answer is still 50 ms
    // away. The wait polls for up to two seconds until the cache appears, so the request must keep
    // running and caching after its list is gone.
    platform_.http->enqueue(answer(kTwoRooms), 50ms);
    (void)list->_load();
    list.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache() != QStringLiteral("<none>"); }, 2000));
    EXPECT_EQ(Json::parse(cache().toStdString()), Json::parse(kTwoRooms)["rooms"]);

    // A failure after closing changes nothing and touches nothing.
    auto other = makeList();
    // The 60 ms wait is longer than the 30 ms delay, so the failure has arrived before the cache
    // is compared again.
    platform_.http->enqueue(noConnection(), 30ms);
    (void)other->_load();
    other.reset();
    QTest::qWait(60);
    EXPECT_EQ(Json::parse(cache().toStdString()), Json::parse(kTwoRooms)["rooms"]);
}

TEST_F(LiveRoomListTest, AnEmptyListSaysSo)
{
    auto list = makeList();
    // An empty rooms array gives the Empty view and is cached as "[]". In the second answer no
    // element is an object, so all are dropped and the view is Empty again.
    platform_.http->enqueue(answer(R"({"ok":true,"rooms":[]})"));
    fakes::run(list->_load());
    EXPECT_EQ(list->view(), LiveRoomList::View::Empty);
    EXPECT_EQ(cache(), QStringLiteral("[]"));
    // Elements that are not rooms are not shown.
    platform_.http->enqueue(answer(R"({"ok":true,"rooms":[1,"x",null]})"));
    fakes::run(list->_load());
    EXPECT_EQ(list->view(), LiveRoomList::View::Empty);
}

TEST_F(LiveRoomListTest, WhatEachRowShows)
{
    // now_ is 2026-12-15 08:00 UTC, 16:00 in Shanghai.
    const struct {
        const char *what;
        const char *room;
        QString subtitle;
        LiveRoomRow::Trailing trailing;
        QString label;      // action label, or status label
        QString hostNote;
        bool live;
    } cases[] = {
        {"ended, empty replay address", R"({"class_id":"e","status":"ended","recording_url":""})", "時間待定",
         LiveRoomRow::StatusText, "已結束", "", false},
        {"ended with replay", R"({"class_id":"e","status":"ended","scheduled_at":"2026-12-01T02:00:00Z","recording_url":"https://r.test/1.mp4"})",
         "2026-12-01 10:00 · 有回放", LiveRoomRow::ReplayButton, "看回放", "", false},
        {"scheduled in the past", R"({"class_id":"p","status":"scheduled","scheduled_at":"2026-12-15T07:59:00Z"})",
         "2026-12-15 15:59", LiveRoomRow::StatusText, "⏰ 即將開始", "", false},
        {"scheduled exactly now", R"({"class_id":"p","scheduled_at":"2026-12-15T16:00:00"})", "2026-12-15 16:00",
         LiveRoomRow::StatusText, "⏰ 即將開始", "", false},
        {"scheduled ahead", R"({"class_id":"w","status":"scheduled","scheduled_at":"2026-12-15T16:01:00+08:00"})",
         "2026-12-15 16:01 · 等待開課", LiveRoomRow::RemindButton, "開播提醒", "", false},
        {"unknown status ahead", R"({"class_id":"w","status":"postponed","scheduled_at":"2026-12-16T00:00:00Z"})",
         "2026-12-16 08:00 · 等待開課", LiveRoomRow::RemindButton, "開播提醒", "", false},
        {"no time", R"({"class_id":"n","status":"scheduled"})", "時間待定", LiveRoomRow::StatusText, "⏰ 即將開始", "",
         false},
        {"unreadable time", R"({"class_id":"n","scheduled_at":"下週二晚上"})", "下週二晚上", LiveRoomRow::StatusText,
         "⏰ 即將開始", "", false},
        {"live, hosted", R"({"class_id":"l","status":"live","is_host":true,"scheduled_at":"2026-12-16T00:00:00Z"})",
         "2026-12-16 08:00", LiveRoomRow::StatusText, "🔴 進行中", "我主講", true},
        {"live, host only when true", R"({"class_id":"l","status":"live","is_host":"true"})", "時間待定",
         LiveRoomRow::StatusText, "🔴 進行中", "", true},
        {"live with a replay address", R"({"class_id":"l","status":"live","recording_url":"https://r.test/x"})",
         "時間待定", LiveRoomRow::StatusText, "🔴 進行中", "", true},
        {"status null", R"({"class_id":"s","status":null,"is_host":true})", "時間待定", LiveRoomRow::StatusText,
         "⏰ 即將開始", "我主講", false},
    };
    // Each room becomes a row with no reminder marks, the fixed clock and a zone eight hours ahead
    // of UTC. For example, 02:00Z shows as 10:00 with the replay suffix. A time one minute before
    // now, or a time with no designator equal to now (16:00 read as local), gives the status
    // label. Only a time strictly after now, such as 16:01+08:00, gives the reminder button, even
    // for an unknown status. Unreadable times show as given, and is_host counts only as JSON true.
    for (const auto &c : cases) {
        const LiveRoomRow r = LiveRoomList::rowFor(Json::parse(c.room), {}, now_, QTimeZone("Asia/Shanghai"));
        EXPECT_EQ(r.subtitle, c.subtitle) << c.what;
        EXPECT_EQ(r.trailing, c.trailing) << c.what;
        // The compared label depends on the trailing kind: status-text rows are checked on
        // statusLabel, button rows on actionLabel.
        EXPECT_EQ(r.trailing == LiveRoomRow::StatusText ? r.statusLabel : r.actionLabel, c.label) << c.what;
        EXPECT_EQ(r.hostNote, c.hostNote) << c.what;
        EXPECT_EQ(r.live, c.live) << c.what;
    }
    // An empty object still yields a row, with a default title, the status "scheduled" and an
    // empty class id.
    const LiveRoomRow bare = LiveRoomList::rowFor(Json::parse("{}"), {}, now_, QTimeZone::utc());
    EXPECT_EQ(bare.title, QStringLiteral("直播課"));
    EXPECT_EQ(bare.status, QStringLiteral("scheduled"));
    EXPECT_TRUE(bare.classId.isEmpty());
}

TEST_F(LiveRoomListTest, ReminderMarksAreStoredOnceInTheOrderAdded)
{
    auto list = makeList();
    platform_.http->enqueue(answer(kTwoRooms));
    // _initReminded reads the stored marks before the load. Row 1 is room "b", the scheduled one,
    // so it starts with the reminder action.
    list->_initReminded();
    fakes::run(list->_load());
    EXPECT_EQ(list->rows()[1].actionLabel, QStringLiteral("開播提醒"));

    // Marking "b" twice and then "z", a room not in the list, stores each id once, in the order
    // first added. A message is still emitted for every call, three in all, and row 1 changes to
    // the reminded label without another load.
    list->_remind(QStringLiteral("b"));
    list->_remind(QStringLiteral("b"));
    list->_remind(QStringLiteral("z"));
    EXPECT_EQ(marks(), QStringLiteral(R"(["b","z"])"));
    EXPECT_EQ(list->reminded(), (QStringList{"b", "z"}));
    EXPECT_EQ(list->rows()[1].actionLabel, QStringLiteral("已提醒"));
    EXPECT_TRUE(list->rows()[1].reminded);
    EXPECT_EQ(messages_, QStringList(3, QStringLiteral("已設置開播提醒，開播後請回到本頁加入")));

    // A fresh screen reads them back.
    auto again = makeList();
    // A new list sees the marks only after _initReminded reads them back from the store.
    again->_initReminded();
    EXPECT_EQ(again->reminded(), (QStringList{"b", "z"}));
}

TEST_F(LiveRoomListTest, UnreadableReminderMarks)
{
    // Stored marks that are not a JSON array, or not a string at all, read as none. In a mixed
    // array only strings are kept, with the repeated "a" kept once in first-seen order. A new mark
    // is appended to what was read and the whole list is written back, replacing the damaged text.
    const struct {
        const char *what;
        std::function<void(PreferenceStore &)> store;
        QStringList read;
        QString afterMark;
    } cases[] = {
        {"not JSON", [](PreferenceStore &p) { p.setString(LiveRoomList::kRemindedKey, QStringLiteral("[\"a\"")); },
         {}, R"(["m"])"},
        {"an object", [](PreferenceStore &p) { p.setString(LiveRoomList::kRemindedKey, QStringLiteral("{\"a\":1}")); },
         {}, R"(["m"])"},
        {"mixed elements", [](PreferenceStore &p) { p.setString(LiveRoomList::kRemindedKey, QStringLiteral("[1,\"a\",null,\"a\",\"b\"]")); },
         {"a", "b"}, R"(["a","b","m"])"},
        {"another type", [](PreferenceStore &p) { p.setBool(LiveRoomList::kRemindedKey, true); }, {}, R"(["m"])"},
        {"absent", [](PreferenceStore &) {}, {}, R"(["m"])"},
    };
    for (const auto &c : cases) {
        prefs_.clear();
        c.store(prefs_);
        auto list = makeList();
        list->_initReminded();
        EXPECT_EQ(list->reminded(), c.read) << c.what;
        list->_remind(QStringLiteral("m"));
        EXPECT_EQ(marks(), c.afterMark) << c.what;
        EXPECT_TRUE(list->reminded().contains(QStringLiteral("m"))) << c.what;
    }
}

TEST_F(LiveRoomListTest, TappingOpensTheReplayOrTheClassroom)
{
    // Row 0 has a replay address, so tapping it hands that address to the launcher and opens no
    // classroom. Rows 1 and 2 open the classroom. The ended room without a replay keeps its status
    // and has no time. The room with no status gets "scheduled", and its time is passed on as the
    // raw text, not the formatted subtitle.
    auto list = makeList();
    platform_.http->enqueue(answer(R"({"ok":true,"rooms":[
        {"class_id":"r","title":"回顧","status":"ended","recording_url":"https://media.test/r.mp4"},
        {"class_id":"e","title":"無回放","status":"ended","recording_url":""},
        {"class_id":"w","title":"下週","scheduled_at":"2026-12-20T12:00:00Z","is_host":true},
        {"title":"沒有編號","status":"live"}]})"));
    fakes::run(list->_load());

    list->activate(0);
    ASSERT_EQ(platform_.urlLauncher->opened.size(), 1);
    EXPECT_EQ(platform_.urlLauncher->opened[0], QUrl(QStringLiteral("https://media.test/r.mp4")));
    EXPECT_TRUE(opened_.isEmpty());

    list->activate(1);
    list->activate(2);
    ASSERT_EQ(opened_.size(), 2);
    EXPECT_EQ(opened_[0].classId, QStringLiteral("e"));
    EXPECT_EQ(opened_[0].status, QStringLiteral("ended"));
    EXPECT_FALSE(opened_[0].scheduledAt);
    EXPECT_EQ(opened_[1].classId, QStringLiteral("w"));
    EXPECT_EQ(opened_[1].title, QStringLiteral("下週"));
    EXPECT_TRUE(opened_[1].isHost);
    EXPECT_EQ(opened_[1].scheduledAt, std::optional<QString>(QStringLiteral("2026-12-20T12:00:00Z")));
    EXPECT_EQ(opened_[1].status, QStringLiteral("scheduled"));

    // Without an id there is nothing to open; out of range neither.
    list->activate(3);
    list->activate(9);
    list->activate(-1);
    EXPECT_EQ(opened_.size(), 2);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(LiveRoomListTest, OnlyWebAddressesAreOpenedAsReplays)
{
    // Only http and https addresses with a host, in either letter case, reach the launcher. Every
    // other address, including one without a scheme, gets the failure message and is not opened;
    // an empty address does nothing at all.
    auto list = makeList();
    const struct {
        const char *url;
        bool handedOver;
    } cases[] = {
        {"https://media.test/r.mp4", true},
        {"HTTP://media.test/r.mp4?t=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://media.test/r.mp4", false},
        {"http:///no-host", false},
        {"smb://share/r.mp4", false},
        {"media.test/r.mp4", false},
    };
    for (const auto &c : cases) {
        platform_.urlLauncher->opened.clear();
        messages_.clear();
        list->_openReplay(QString::fromUtf8(c.url));
        EXPECT_EQ(platform_.urlLauncher->opened.size(), c.handedOver ? 1 : 0) << c.url;
        EXPECT_EQ(messages_, c.handedOver ? QStringList() : QStringList{QStringLiteral("無法打開回放鏈接")}) << c.url;
    }
    messages_.clear();
    list->_openReplay(QString());
    EXPECT_TRUE(messages_.isEmpty());

    // The fake launcher now reports failure, which must give the same message as a rejected
    // address.
    platform_.urlLauncher->result = false;
    list->_openReplay(QStringLiteral("https://media.test/r.mp4"));
    EXPECT_EQ(messages_, QStringList{QStringLiteral("無法打開回放鏈接")});

    // A list built with the throwing launcher must report the exception text inside a different
    // message.
    auto throwing = makeList(std::make_shared<ThrowingLauncher>());
    messages_.clear();
    throwing->_openReplay(QStringLiteral("https://media.test/r.mp4"));
    EXPECT_EQ(messages_, QStringList{QStringLiteral("打開回放失敗：no handler for this address")});
}

} // namespace
} // namespace quorvel
