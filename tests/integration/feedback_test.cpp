// The feedback service against the reference service over real HTTP: what
// each answer means for the learner and for the queue, the queue's cap, a
// flush overlapping a submit, and a kill in the middle of a flush.

#include "fakes/fakes.h"
#include "platform/qt_http_client.h"
#include "platform/sqlite_preference_store.h"
#include "server.h"
#include "local_service.h"
#include "services/feedback_service.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <map>

namespace quorvel {
namespace {

namespace ds = devserver;
using fakes::run;

const QString kQueued500 = QStringLiteral("服務器暫時沒響應（500），已存到本地稍後補交");
const QString kNetwork = QStringLiteral("網絡異常，已存到本地，聯網後會自動提交");

ds::FaultRule feedbackFault(std::function<void(ds::FaultRule &)> change)
{
    ds::FaultRule f;
    f.method = "POST";
    f.path = "/api/v1/feedback";
    change(f);
    return f;
}

class FeedbackAgainstServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir_.isValid());
        ds::ServerOptions o = ds::localOptions(dataDir_.path());
        server_ = std::make_unique<ds::DevServer>(o);
        port_ = server_->start();
        http_ = std::make_shared<QtHttpClient>();
        service_ = std::make_unique<FeedbackService>(FeedbackService::Deps{
            [this] { return http_; },
            [this] { return &prefs_; },
            [this] { return ++clock_; },
        });
        service_->requestTimeout = std::chrono::milliseconds(2000);
    }

    void TearDown() override
    {
        service_.reset();
        // The client's kept-alive connections go first, or the server waits them out.
        http_.reset();
        server_.reset();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Nothing listens there.
    static QString offlineUrl() { return QStringLiteral("http://127.0.0.1:9"); }

    // How often the service stored each detail text.
    std::map<std::string, int> delivered()
    {
        std::map<std::string, int> out;
        for (const auto &f : server_->store().feedback(1000))
            ++out[f.detail];
        return out;
    }

    QStringList queuedDetails() const
    {
        QStringList out;
        for (const QString &e : service_->pending())
            out << QString::fromStdString(nlohmann::json::parse(e.toStdString()).value("detail", ""));
        return out;
    }

    fakes::FakePlatform platform_;
    fakes::MemoryPreferenceStore prefs_;
    QTemporaryDir dataDir_;
    std::unique_ptr<ds::DevServer> server_;
    int port_ = 0;
    std::shared_ptr<QtHttpClient> http_;
    std::unique_ptr<FeedbackService> service_;
    qint64 clock_ = 1'700'000'000'000;
};

TEST_F(FeedbackAgainstServer, EachAnswerGivesItsMessageAndQueuesWhatWasNotDelivered)
{
    const struct {
        const char *what;
        std::optional<ds::FaultRule> fault;
        bool offline;
        FeedbackKind kind;
        bool ok;
        QString message;
    } cases[] = {
        {"delivered", std::nullopt, false, FeedbackKind::Typo, true, QStringLiteral("已提交，謝謝！")},
        {"delivered pronunciation", std::nullopt, false, FeedbackKind::Pronunciation, true,
         QStringLiteral("已提交，讀音反饋最寶貴！")},
        {"401", feedbackFault([](auto &f) { f.status = 401; }), false, FeedbackKind::Content, false,
         QStringLiteral("登錄狀態過期，已存到本地，重新進入 App 後會自動提交")},
        {"500", feedbackFault([](auto &f) { f.status = 500; }), false, FeedbackKind::Typo, false, kQueued500},
        {"503", feedbackFault([](auto &f) { f.status = 503; }), false, FeedbackKind::Other, false,
         QStringLiteral("服務器暫時沒響應（503），已存到本地稍後補交")},
        {"200 with an empty body", feedbackFault([](auto &f) { f.body = ""; }), false, FeedbackKind::Typo, false,
         kNetwork},
        {"offline", std::nullopt, true, FeedbackKind::Typo, false, kNetwork},
    };
    for (const auto &c : cases) {
        prefs_.clear();
        server_->store().clearFaults();
        if (c.fault) {
            auto once = *c.fault;
            once.remaining = 1;
            server_->store().addFault(once);
        }
        const auto before = server_->store().feedbackCount();
        const QString detail = QStringLiteral("第 3 課第二段少了一個字 ") + QString::fromLatin1(c.what);
        const FeedbackResult r = run(service_->submit(c.offline ? offlineUrl() : baseUrl(), detail, c.kind,
                                                      QStringLiteral("w3"), QStringLiteral("s1")));
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        EXPECT_EQ(server_->store().feedbackCount() - before, c.ok ? 1 : 0) << c.what;
        EXPECT_EQ(queuedDetails(), c.ok ? QStringList() : QStringList{detail}) << c.what;
    }
    // The queued entry holds the report as it would have been sent, with its time.
    const auto entry = nlohmann::json::parse(service_->pending().constFirst().toStdString());
    EXPECT_EQ(entry["kind"], "typo");
    EXPECT_EQ(entry["stageId"], "s1");
    EXPECT_EQ(entry["sectionId"], "w3");
    EXPECT_EQ(entry["quote"], "");
    EXPECT_TRUE(entry["ts"].is_number_integer());
}

TEST_F(FeedbackAgainstServer, AReportQueuedOfflineIsDeliveredOnceByTheNextFlush)
{
    const QString detail = QStringLiteral("朗讀把「重了」讀成了 chóng");
    EXPECT_FALSE(run(service_->submit(offlineUrl(), detail, FeedbackKind::Pronunciation, QStringLiteral("w12"),
                                      QStringLiteral("s2")))
                     .ok);
    ASSERT_EQ(service_->pending().size(), 1);
    EXPECT_FALSE(prefs_.contains(QString::fromLatin1(FeedbackService::kLastSyncKey)));

    EXPECT_EQ(run(service_->flushPending(baseUrl())), 1);
    EXPECT_TRUE(service_->pending().isEmpty());
    EXPECT_EQ(prefs_.getInt(QString::fromLatin1(FeedbackService::kLastSyncKey)), clock_);
    const auto stored = server_->store().feedback(10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].kind, "pronunciation");
    EXPECT_EQ(stored[0].detail, detail.toStdString());
    EXPECT_EQ(stored[0].stageId, "s2");
    EXPECT_EQ(stored[0].sectionId, "w12");
    EXPECT_FALSE(stored[0].userId.has_value());

    // Nothing left: a second flush sends nothing.
    EXPECT_EQ(run(service_->flushPending(baseUrl())), 0);
    EXPECT_EQ(server_->store().feedbackCount(), 1);
}

TEST_F(FeedbackAgainstServer, AFlushKeepsReportsThroughOutagesAndDropsOnlyRefusedOnes)
{
    for (const char *d : {"第一條：伺服器出錯", "第二條：登錄過期", "第三條：太慢", "第四條：正常送達"})
        run(service_->_queue(FeedbackKind::Typo, QString::fromUtf8(d), QString(), QString()));
    // A report the service refuses as such (its detail is far too long).
    run(service_->_queue(FeedbackKind::Other, QString(600, QChar(u'長')), QString(), QString()));

    // The first three requests of the flush meet an outage of some kind.
    for (auto fault : {feedbackFault([](auto &f) { f.status = 500; }),
                       feedbackFault([](auto &f) { f.status = 401; }),
                       // answered only after the client gave up waiting
                       feedbackFault([](auto &f) { f.delayMs = 2500, f.status = 503; })}) {
        fault.remaining = 1;
        server_->store().addFault(fault);
    }
    EXPECT_EQ(run(service_->flushPending(baseUrl())), 1);
    EXPECT_EQ(queuedDetails(), (QStringList{QStringLiteral("第一條：伺服器出錯"), QStringLiteral("第二條：登錄過期"),
                                            QStringLiteral("第三條：太慢")}));

    // The outage is over: everything kept is delivered, once.
    EXPECT_EQ(run(service_->flushPending(baseUrl())), 3);
    EXPECT_TRUE(service_->pending().isEmpty());
    const auto counts = delivered();
    EXPECT_EQ(counts.size(), 4u);
    for (const auto &[detail, n] : counts)
        EXPECT_EQ(n, 1) << detail;
}

TEST_F(FeedbackAgainstServer, AStaleLoginKeepsTheQueueAndNoLoginIsAccepted)
{
    run(service_->_queue(FeedbackKind::Content, QStringLiteral("例子和結論對不上"), QStringLiteral("s1"),
                         QStringLiteral("w5")));
    // The service checks a token that is sent: a stale one is refused with 401.
    EXPECT_EQ(run(service_->flushPending(baseUrl(), QStringLiteral("stale-token"))), 0);
    EXPECT_EQ(service_->pending().size(), 1);
    // An empty token is not sent at all, so the report goes in without a login.
    EXPECT_EQ(run(service_->flushPending(baseUrl(), QString())), 1);
    EXPECT_TRUE(service_->pending().isEmpty());
}

TEST_F(FeedbackAgainstServer, TheQueueKeepsTheOldestFifty)
{
    for (int i = 0; i < FeedbackService::kMaxQueued + 3; ++i) {
        const FeedbackResult r = run(service_->submit(offlineUrl(), QStringLiteral("第 %1 條離線反饋").arg(i),
                                                      FeedbackKind::Typo));
        EXPECT_FALSE(r.ok);
    }
    const QStringList queued = queuedDetails();
    ASSERT_EQ(queued.size(), FeedbackService::kMaxQueued);
    EXPECT_EQ(queued.first(), QStringLiteral("第 0 條離線反饋"));
    EXPECT_EQ(queued.last(), QStringLiteral("第 49 條離線反饋"));

    EXPECT_EQ(run(service_->flushPending(baseUrl())), FeedbackService::kMaxQueued);
    EXPECT_EQ(server_->store().feedbackCount(), FeedbackService::kMaxQueued);
}

TEST_F(FeedbackAgainstServer, OverlappingFlushesAndQueueWritesNeitherLoseNorDuplicate)
{
    for (int i = 0; i < 4; ++i)
        run(service_->_queue(FeedbackKind::Typo, QStringLiteral("早先離線的第 %1 條").arg(i), QString(), QString()));
    // Slow answers, so the flush started when the sheet opened is still running...
    auto slow = feedbackFault([](auto &f) { f.delayMs = 150; });
    slow.remaining = 6;
    server_->store().addFault(slow);

    auto sheetOpened = service_->flushPending(baseUrl());
    // ...when a new report is delivered (and starts a flush of its own), and
    // another one is queued offline.
    auto submitted = service_->submit(baseUrl(), QStringLiteral("剛寫的這一條"), FeedbackKind::Content);
    const FeedbackResult offline =
        run(service_->submit(offlineUrl(), QStringLiteral("離線時又寫了一條"), FeedbackKind::Other));
    EXPECT_FALSE(offline.ok);
    auto secondSheet = service_->flushPending(baseUrl());

    const int first = run(std::move(sheetOpened));
    const FeedbackResult result = run(std::move(submitted));
    const int second = run(std::move(secondSheet));
    EXPECT_TRUE(result.ok) << qPrintable(result.message);
    // The first flush delivered what was queued when it started; the later
    // ones found only what was queued meanwhile.
    EXPECT_EQ(first, 4);
    EXPECT_LE(second, 1);
    EXPECT_TRUE(service_->pending().isEmpty()) << qPrintable(service_->pending().join('\n'));
    const auto counts = delivered();
    EXPECT_EQ(counts.size(), 6u);
    for (const auto &[detail, n] : counts)
        EXPECT_EQ(n, 1) << detail;
}

// A flush in a separate process, killed while it runs; the queue lives in a
// real preference store file.
constexpr const char *kChildEnv = "QUORVEL_FEEDBACK_FLUSH_CHILD";

// Not a test of its own: the child process of the next test.
TEST(FeedbackKill, DISABLED_Child)
{
    const QStringList args = qEnvironmentVariable(kChildEnv).split(QLatin1Char('|'));
    ASSERT_EQ(args.size(), 2) << "runs only as the child of FeedbackKill.QueueSurvivesAKillDuringAFlush";
    SqlitePreferenceStore prefs(args[0]);
    auto http = std::make_shared<QtHttpClient>();
    FeedbackService service({[http] { return http; }, [&prefs] { return &prefs; },
                             [] { return QDateTime::currentMSecsSinceEpoch(); }});
    std::fprintf(stdout, "flushing\n");
    std::fflush(stdout);
    run(service.flushPending(args[1]));
    // Not reached: the parent kills the flush in the middle.
    prefs.flush();
}

TEST(FeedbackKill, QueueSurvivesAKillDuringAFlush)
{
    fakes::FakePlatform platform;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ds::ServerOptions o = ds::localOptions(dir.filePath(QStringLiteral("server")));
    ds::DevServer server(o);
    const int port = server.start();

    const QString storePath = dir.filePath(QStringLiteral("prefs.sqlite"));
    constexpr int kReports = 12;
    QStringList details;
    {
        SqlitePreferenceStore prefs(storePath);
        FeedbackService service({nullptr, [&prefs] { return &prefs; }, [] { return qint64(1); }});
        for (int i = 0; i < kReports; ++i) {
            details << QStringLiteral("斷電前的第 %1 條反饋").arg(i);
            run(service._queue(FeedbackKind::Typo, details.last(), QString(), QString()));
        }
        prefs.flush();
    }
    // Every report takes a while, so the kill lands in the middle of the flush.
    ds::FaultRule slow;
    slow.method = "POST";
    slow.path = "/api/v1/feedback";
    slow.delayMs = 200;
    server.store().addFault(slow);

    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildEnv), storePath + QStringLiteral("|http://127.0.0.1:%1").arg(port));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FeedbackKill.DISABLED_Child"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (server.store().feedbackCount() < 4 && waited.elapsed() < 20000)
        QThread::msleep(20);
    ASSERT_GE(server.store().feedbackCount(), 4) << child.readAllStandardError().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    server.store().clearFaults();
    std::map<std::string, int> counts;
    for (const auto &f : server.store().feedback(1000))
        ++counts[f.detail];
    const auto deliveredBeforeKill = counts.size();
    EXPECT_LT(deliveredBeforeKill, size_t(kReports)) << "the flush ended before the kill";

    // The next run of the program: every report was delivered or is still queued.
    SqlitePreferenceStore prefs(storePath);
    auto http = std::make_shared<QtHttpClient>();
    FeedbackService service({[http] { return http; }, [&prefs] { return &prefs; }, [] { return qint64(2); }});
    const QStringList left = service.pending();
    EXPECT_GE(qsizetype(deliveredBeforeKill) + left.size(), kReports);
    // At most the report in flight at the kill is sent again.
    EXPECT_LE(qsizetype(deliveredBeforeKill) + left.size(), kReports + 1);
    run(service.flushPending(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    EXPECT_TRUE(service.pending().isEmpty());
    counts.clear();
    for (const auto &f : server.store().feedback(1000))
        ++counts[f.detail];
    for (const QString &d : details)
        EXPECT_GE(counts[d.toStdString()], 1) << d.toStdString();
    http.reset();
}

} // namespace
} // namespace quorvel
