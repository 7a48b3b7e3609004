// Feedback service with a scripted HTTP client: what is refused before any
// request, the request itself, and which answers a flush keeps an entry for.

#include "fakes/fakes.h"
#include "services/feedback_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

using fakes::run;

// Each test gets a fresh fake platform, preference store and service, and the service reaches them
// only through these provider lambdas, which read platform_.http and prefs_ each time they are
// called.
class FeedbackServiceTest : public ::testing::Test {
protected:
    // The clock always returns the same millisecond count, which is why the queued entry in
    // WithoutAServerTheReportIsQueued ends with "ts":1765000000000.
    FeedbackServiceTest()
        : service_({[this] { return std::static_pointer_cast<HttpClient>(platform_.http); },
                    [this] { return &prefs_; }, [] { return qint64(1'765'000'000'000); }})
    {
    }

    // Builds a scripted reply; the flush test passes an empty body so that only the status and
    // timedOut decide what happens to the entry.
    static HttpResponse answer(int status, QByteArray body = "{\"ok\":true}")
    {
        HttpResponse r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

    // Returns the value of the first header with exactly this name, or an empty array when there
    // is none; QByteArray comparison is case-sensitive, so the exact spelling the service sends is
    // pinned.
    static QByteArray header(const HttpRequest &req, const QByteArray &name)
    {
        for (const auto &[n, v] : req.headers)
            if (n == name)
                return v;
        return {};
    }

    // Needed beside header() because an empty return there cannot tell a missing header from one
    // sent with an empty value; the login test checks both.
    static bool hasHeader(const HttpRequest &req, const QByteArray &name)
    {
        for (const auto &h : req.headers)
            if (h.first == name)
                return true;
        return false;
    }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    // Declared after platform_ and prefs_, so they exist before the service is built, and members
    // are destroyed in reverse, so the service goes first.
    FeedbackService service_;
};

TEST_F(FeedbackServiceTest, TooShortReportsAreRefusedWithoutQueueingOrSending)
{
    // Three characters plus white space; the limit counts UTF-16 units of the trimmed text.
    for (const QString &text : {QStringLiteral("  錯三字 \n"), QStringLiteral("abc    "), QString()}) {
        // Each of the three texts trims to fewer than 4 units ("錯三字" and "abc" are 3, the empty
        // string 0), so the refusal comes before the address is used.
        const FeedbackResult r = run(service_.submit(QStringLiteral("http://127.0.0.1:1"), text, FeedbackKind::Typo));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QStringLiteral("請寫得再具體一點（至少 4 個字）"));
    }
    EXPECT_TRUE(platform_.http->requests.isEmpty());
    EXPECT_TRUE(service_.pending().isEmpty());
    // A refused report sends nothing, queues nothing and does not even write to the store.
    EXPECT_EQ(prefs_.writeCount, 0);
}

TEST_F(FeedbackServiceTest, WithoutAServerTheReportIsQueued)
{
    // An empty base URL takes the offline path: the trimmed detail is queued instead of sent, and
    // the result still reports not ok.
    const FeedbackResult r = run(service_.submit(QString(), QStringLiteral("  這一句少了一個字  "), FeedbackKind::Content));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, QStringLiteral("當前未連接服務器，已存到本地，聯網後會自動提交"));
    ASSERT_EQ(service_.pending().size(), 1);
    // The queued form carries the clock's ts and empty stageId, sectionId and quote, and comparing
    // the whole string also fixes the member order.
    EXPECT_EQ(service_.pending().first().toStdString(),
              R"({"kind":"content","detail":"這一句少了一個字","stageId":"","sectionId":"","quote":"","ts":1765000000000})");
    EXPECT_TRUE(platform_.http->requests.isEmpty());
}

TEST_F(FeedbackServiceTest, TheReportIsPostedWithTheLoginOnlyWhenThereIsOne)
{
    // Both std::nullopt and an empty token mean no Authorization header; only a non-empty token
    // adds "Bearer " followed by the token.
    const struct {
        std::optional<QString> token;
        QByteArray authorization;   // empty: no header at all
    } cases[] = {
        {std::nullopt, {}},
        {QString(), {}},
        {QStringLiteral("tok-1"), "Bearer tok-1"},
    };
    for (const auto &c : cases) {
        // Cleared each round so first() is this round's request; one 201 reply is queued for each
        // submit.
        platform_.http->requests.clear();
        platform_.http->enqueue(answer(201));
        // The fourth argument, w7, ends up in sectionId and the fifth, s1, in stageId, as the
        // expected body shows.
        const FeedbackResult r = run(service_.submit(QStringLiteral("https://svc.example"), QStringLiteral(" 例子講錯了吧 "),
                                                     FeedbackKind::Typo, QStringLiteral("w7"), QStringLiteral("s1"),
                                                     c.token));
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(platform_.http->requests.size(), 1);
        const HttpRequest &req = platform_.http->requests.first();
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.url.toString(), QStringLiteral("https://svc.example/api/v1/feedback"));
        EXPECT_EQ(header(req, "Content-Type"), "application/json");
        EXPECT_EQ(hasHeader(req, "Authorization"), !c.authorization.isEmpty());
        EXPECT_EQ(header(req, "Authorization"), c.authorization);
        // Unlike the queued form, the posted body has no ts member.
        EXPECT_EQ(req.body.toStdString(),
                  R"({"kind":"typo","detail":"例子講錯了吧","stageId":"s1","sectionId":"w7","quote":""})");
        EXPECT_EQ(req.timeout, std::chrono::milliseconds(20000));
    }
}

TEST_F(FeedbackServiceTest, AFlushDropsAnEntryOnlyWhenDeliveredOrRefusedAsSuch)
{
    // counted means flushPending returns 1 and the last-sync key is written; kept means the entry
    // stays queued. 2xx is delivered, 400, 404 and 413 are dropped without counting, and 401, 408,
    // 429, 5xx, 302, status 0 and a timeout keep it for another try.
    const struct {
        int status;
        bool timedOut;
        bool counted;
        bool kept;
    } cases[] = {
        {200, false, true, false},  {201, false, true, false},  {400, false, false, false},
        {404, false, false, false}, {413, false, false, false}, {401, false, false, true},
        {408, false, false, true},  {429, false, false, true},  {500, false, false, true},
        {502, false, false, true},  {503, false, false, true},  {302, false, false, true},
        {0, false, false, true},    {0, true, false, true},
    };
    for (const auto &c : cases) {
        // Starts each round with an empty queue and no last-sync key.
        prefs_.clear();
        // _queue stores the entry directly, with no length check and no request.
        run(service_._queue(FeedbackKind::Other, QStringLiteral("一條待補交的建議"), QStringLiteral("s2"), QString()));
        HttpResponse res = answer(c.status, "");
        res.timedOut = c.timedOut;
        platform_.http->requests.clear();
        platform_.http->enqueue(res);
        EXPECT_EQ(run(service_.flushPending(QStringLiteral("https://svc.example"))), c.counted ? 1 : 0) << c.status;
        EXPECT_EQ(service_.pending().size(), c.kept ? 1 : 0) << c.status;
        // The last-sync key appears only when the entry was delivered.
        EXPECT_EQ(prefs_.contains(QString::fromLatin1(FeedbackService::kLastSyncKey)), c.counted) << c.status;
        // The stored time is not sent.
        ASSERT_EQ(platform_.http->requests.size(), 1);
        // Whatever the outcome, exactly one request went out, carrying the entry without its ts.
        EXPECT_EQ(platform_.http->requests.first().body.toStdString(),
                  R"({"kind":"other","detail":"一條待補交的建議","stageId":"s2","sectionId":"","quote":""})");
    }
}

TEST_F(FeedbackServiceTest, EntriesThatCannotBeReadStayAndTheRestGoOn)
{
    // Two entries that are not JSON objects, followed by an entry that lacks stageId, sectionId
    // and quote.
    prefs_.setStringList(QString::fromLatin1(FeedbackService::kPendingKey),
                         {QStringLiteral("not json"), QStringLiteral("[1,2]"),
                          QStringLiteral(R"({"kind":"typo","detail":"舊版本存的條目","ts":5})")});
    platform_.http->enqueue(answer(201));
    // Only the readable entry is posted and counted; the unreadable ones keep their place and
    // order in the queue.
    EXPECT_EQ(run(service_.flushPending(QStringLiteral("https://svc.example"))), 1);
    EXPECT_EQ(service_.pending(), (QStringList{QStringLiteral("not json"), QStringLiteral("[1,2]")}));
    // Members an older entry lacks are sent empty.
    ASSERT_EQ(platform_.http->requests.size(), 1);
    EXPECT_EQ(platform_.http->requests.first().body.toStdString(),
              R"({"kind":"typo","detail":"舊版本存的條目","stageId":"","sectionId":"","quote":""})");

    // A base URL that is not usable sends nothing and keeps everything.
    EXPECT_EQ(run(service_.flushPending(QString())), 0);
    EXPECT_EQ(service_.pending().size(), 2);
    EXPECT_EQ(platform_.http->requests.size(), 1);
}

TEST_F(FeedbackServiceTest, AQueueKeyHoldingSomethingElseCountsAsEmpty)
{
    // The queue key holds a single string instead of a list.
    prefs_.setString(QString::fromLatin1(FeedbackService::kPendingKey), QStringLiteral("garbage"));
    EXPECT_EQ(run(service_.flushPending(QStringLiteral("https://svc.example"))), 0);
    // pending() then reports only the new entry, so the stray string is not counted as a queued
    // report.
    run(service_._queue(FeedbackKind::Typo, QStringLiteral("仍然要存下來"), QString(), QString()));
    EXPECT_EQ(service_.pending().size(), 1);
}

} // namespace
} // namespace quorvel
