// What the home screen, the weekly card, the season screen and the check-in
// sheet show and where they lead, computed from the learner's records.
#include "content/content.h"
#include "fakes/fake_session.h"
#include "fakes/fakes.h"
#include "records/app_state.h"
#include "records/course_builder.h"
#include "records/weekly_logic.h"
#include "screens/home_view_model.h"
#include "screens/punch_sheet_view_model.h"
#include "routes/course_routes.h"
#include "screens/course_pages.h"
#include "screens/ring_painter.h"
#include "screens/season_view_model.h"
#include "ui/icon_item.h"
#include "ui/navigator.h"
#include "ui/transient_messages.h"

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::testing;

namespace {

// A local wall-clock time, so week boundaries follow the local calendar.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

class CourseScreensTest : public ::testing::Test {
protected:
    // Records live in the in-memory prefs. now reads clock on every call, so a test moves time by
    // assigning clock, then calling rebuild or saving a record.
    std::unique_ptr<AppState> load(std::shared_ptr<const Library> lib)
    {
        auto s = AppState::load(prefs, std::move(lib), std::make_shared<const Phonetics>());
        s->now = [this] { return clock; };
        return s;
    }
    std::unique_ptr<AppState> loadFixture()
    {
        return load(std::make_shared<const Library>(loadLibrary(*makeDirAssets(QStringLiteral(QUORVEL_FIXTURES "/course")))));
    }
    // Records days 1 to n of one week, each with the single answer "x".
    void punch(AppState &s, const QString &season, int week, int n)
    {
        for (int d = 1; d <= n; ++d)
            s.savePunch(season, week, d, {QStringLiteral("x")});
    }
    // The last page asked for: its name and arguments.
    std::pair<QString, QVariantMap> lastPush() const
    {
        if (pushes.isEmpty())
            return {};
        // In pushRequested's arguments, index 0 is the route name and index 2 is the argument map.
        return {pushes.last().at(0).toString(), pushes.last().at(2).toMap()};
    }

    fakes::MemoryPreferenceStore prefs;
    // Thursday 17 December; its week starts on Monday 12/14.
    qint64 clock = local(2026, 12, 17, 9).toMSecsSinceEpoch();  // a Thursday
    // The spy is made for each test, so counting starts fresh. Comparing pushes.size() before and
    // after a call shows that nothing was pushed.
    QSignalSpy pushes{&Navigator::instance(), &Navigator::pushRequested};
    static void SetUpTestSuite() { registerCourseRoutes(); }
};

} // namespace

TEST_F(CourseScreensTest, HeroStartsWithTheFirstSeasonThenContinuesTheLastLesson)
{
    auto s = loadFixture();
    fakes::FakeSession session{*s};
    HomeViewModel home(&session);
    // With no last lesson, the hero starts the first season, and openHero pushes SeasonRoute for
    // s1.
    EXPECT_EQ(home.heroButtonText(), "從第一季第 1 周開始");
    EXPECT_EQ(home.heroButtonIcon(), "trophy");
    EXPECT_EQ(home.ringValue(), 0.0);
    EXPECT_EQ(home.ringCaption(), "0/7");
    EXPECT_EQ(home.heroLine(), "兩季共 7 節課的家庭成長體系——先安頓好自己，再連接孩子，最後建立讓全家長期受益的系統。");
    home.openHero();
    EXPECT_EQ(lastPush(), (std::pair<QString, QVariantMap>{"SeasonRoute", {{"seasonId", "s1"}}}));

    QSignalSpy changed(&home, &HomeViewModel::changed);
    // setLast emits changed exactly once, and the hero switches to continuing lesson s2 week 1.
    s->setLast("s2-w1");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(home.heroButtonText(), "繼續學習 · 第1周");
    EXPECT_EQ(home.heroButtonIcon(), "play");
    home.openHero();
    EXPECT_EQ(lastPush().first, "LessonRoute");
    EXPECT_EQ(lastPush().second.value("seasonId"), "s2");
    EXPECT_EQ(lastPush().second.value("week"), 1);

    // A last lesson the course does not have: back to the first season.
    s->setLast("s1-w99");
    // A last lesson that is not in the course falls back to the first season.
    EXPECT_EQ(home.heroButtonText(), "從第一季第 1 周開始");

    s->toggleDone("s1-w1");
    s->toggleDone("s1-w4");  // missing: counts nowhere
    // The fixture has 7 lessons and s1-w4 is not one of them, so only s1-w1 counts: 1/7.
    EXPECT_EQ(home.ringCaption(), "1/7");
    EXPECT_DOUBLE_EQ(home.ringValue(), 1.0 / 7);
}

TEST_F(CourseScreensTest, ThemeToggleGoesToDarkFromSystemAndBack)
{
    auto s = loadFixture();
    fakes::FakeSession session{*s};
    HomeViewModel home(&session);
    EXPECT_EQ(s->themeMode(), ThemeMode::System);
    EXPECT_EQ(home.themeToggleIcon(), "dark_mode");
    // From System the toggle goes to Dark, then alternates between Light and Dark; it never
    // returns to System. The icon names the mode a tap would switch to.
    home.toggleThemeMode();
    EXPECT_EQ(s->themeMode(), ThemeMode::Dark);
    EXPECT_EQ(home.themeToggleIcon(), "light_mode");
    home.toggleThemeMode();
    EXPECT_EQ(s->themeMode(), ThemeMode::Light);
    EXPECT_EQ(home.themeToggleIcon(), "dark_mode");
    home.toggleThemeMode();
    EXPECT_EQ(s->themeMode(), ThemeMode::Dark);
    // Dark is stored as 2 under qv_theme.
    EXPECT_EQ(prefs.getInt("qv_theme"), 2);
}

TEST_F(CourseScreensTest, SeasonCardsFollowTheRecords)
{
    // The second-season colour goes with any id but "s1", wherever it stands.
    auto s = load(library({season("s2", {lesson(1, "甲")}), season("s1", {lesson(1, "一"), lesson(2, "二")},
                                                                {{"安頓自己", "", 1, 1}, {"看懂孩子", "", 2, 2}})}));
    fakes::FakeSession session{*s};
    HomeViewModel home(&session);
    // Fatal mode aborts on any inconsistency in the model's rows, roles or signals.
    QAbstractItemModelTester tester(home.seasons(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto &cards = home.seasons()->rows();
    ASSERT_EQ(cards.size(), 2u);
    // Cards keep the library's order, s2 before s1. Colour follows the id: s1 gets the orange, any
    // other id the green.
    EXPECT_EQ(cards[0].seasonColor, QColor(0x2F, 0x6B, 0x60));
    EXPECT_EQ(cards[1].seasonColor, QColor(0xC0, 0x5F, 0x3C));
    EXPECT_EQ(cards[1].phases, (QStringList{"安頓自己", "看懂孩子"}));
    EXPECT_EQ(cards[1].doneText, "已完成 0 / 2 課");
    // The view reads each row's properties as roles of the same names.
    auto *model = home.seasons();
    const int doneRole = model->roleNames().key("doneText");
    ASSERT_GT(doneRole, Qt::UserRole);
    EXPECT_EQ(model->data(model->index(1), doneRole), "已完成 0 / 2 課");
    EXPECT_EQ(model->data(model->index(0), model->roleNames().key("seasonColor")).value<QColor>(), QColor(0x2F, 0x6B, 0x60));

    QSignalSpy rows(home.seasons(), &QAbstractItemModel::dataChanged);
    // Marking one lesson done changes exactly one row: 1 of 2 lessons, ratio 0.5.
    s->toggleDone("s1-w2");
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(home.seasons()->rows()[1].doneText, "已完成 1 / 2 課");
    EXPECT_DOUBLE_EQ(home.seasons()->rows()[1].ratio, 0.5);
    home.openSeason("s2");
    EXPECT_EQ(lastPush(), (std::pair<QString, QVariantMap>{"SeasonRoute", {{"seasonId", "s2"}}}));
    const auto before = pushes.size();
    home.openSeason("s9");  // not in the course
    EXPECT_EQ(pushes.size(), before);
}

TEST_F(CourseScreensTest, WeeklyCardStates)
{
    auto s = load(library({season("s1", {lesson(1, "先照顧自己"), lesson(2, "暫停"), lesson(3, "觀察", true, 0)}),
                           season("s2", {lesson(1, "系統")})}));
    fakes::FakeSession session{*s};
    HomeViewModel home(&session);
    const WeeklyPracticeViewModel &card = *home.weekly();

    // Nothing recorded: on Thursday the week has not started; on Monday it kicks off.
    EXPECT_EQ(card.state(), WeeklyPracticeViewModel::State::Fresh);
    EXPECT_EQ(card.icon(), "sun");
    // Both Thursday 12/17 and Monday 12/14 belong to the week starting 12/14. The garden counts
    // all 4 lessons in the library.
    EXPECT_EQ(card.weekStartText(), "12/14 起");
    EXPECT_EQ(card.title(), "這周還沒開始練");
    EXPECT_EQ(card.subtitle(), "每週一開啓新節奏 · 花園已盛放 0 / 4 株");
    EXPECT_EQ(card.buttonText(), "開始本週動作");
    EXPECT_EQ(card.progress(), 0.0);
    // On the Monday itself the title changes but the week start stays the same.
    clock = local(2026, 12, 14, 9).toMSecsSinceEpoch();
    home.rebuild();
    EXPECT_EQ(card.title(), "新的一週 · 選一個動作練 7 天");
    EXPECT_EQ(card.weekStartText(), "12/14 起");
    // Friday 1 January 2027 belongs to the week starting Monday 28 December, so the week crosses
    // the year.
    clock = local(2027, 1, 1, 9).toMSecsSinceEpoch();  // Friday
    home.rebuild();
    EXPECT_EQ(card.weekStartText(), "12/28 起");

    // An action under way: its figures, this week's count.
    clock = local(2026, 12, 10, 20).toMSecsSinceEpoch();  // last week
    // Days 1 and 2 are saved on 12/10, in the week before. Day 3 is saved this week, so the action
    // shows 3 of 7 days but only 1 record this week.
    punch(*s, "s1", 2, 2);
    clock = local(2026, 12, 17, 9).toMSecsSinceEpoch();
    s->savePunch("s1", 2, 3, {"x"});
    EXPECT_EQ(card.state(), WeeklyPracticeViewModel::State::Practice);
    EXPECT_EQ(card.icon(), "note");
    EXPECT_EQ(card.title(), "本週動作 · 已打卡 3 / 7 天");
    EXPECT_EQ(card.subtitle(), "第2周《暫停》· 本週已記錄 1 次");
    EXPECT_EQ(card.buttonText(), "繼續打卡");
    EXPECT_DOUBLE_EQ(card.progress(), 3.0 / 7);

    // Finished (in bloom), nothing else under way: "pick the next lesson".
    // Days 1 and 2 are saved again this week: all 7 count.
    punch(*s, "s1", 2, 7);
    EXPECT_EQ(card.state(), WeeklyPracticeViewModel::State::Recorded);
    EXPECT_EQ(card.icon(), "flower");
    EXPECT_EQ(card.title(), "本週已記錄 7 次練習");
    EXPECT_EQ(card.subtitle(), "動作打滿就換下一課 · 花園已盛放 1 株");
    EXPECT_EQ(card.buttonText(), "挑下一課");
    EXPECT_EQ(card.progress(), 1.0);
    // A second full lesson gives 14 records this week and 2 in bloom. Progress stays at 1.0.
    punch(*s, "s2", 1, 7);
    EXPECT_EQ(card.title(), "本週已記錄 14 次練習");
    EXPECT_EQ(card.subtitle(), "動作打滿就換下一課 · 花園已盛放 2 株");
    EXPECT_EQ(card.progress(), 1.0);  // 14 of 7, held at full

    for (const QString &icon : {QStringLiteral("note"), QStringLiteral("sun"), QStringLiteral("flower")})
        EXPECT_TRUE(IconItem::knows(icon)) << icon.toStdString();
}

TEST_F(CourseScreensTest, WeeklyCardButtonLeadsToTheSheetTheLastLessonOrTheFirstSeason)
{
    auto s = load(library({season("s1", {lesson(1, "先照顧自己"), lesson(2, "暫停")}), season("s2", {lesson(4, "系統")})}));
    fakes::FakeSession session{*s};
    HomeViewModel home(&session);
    WeeklyPracticeViewModel &card = *home.weekly();
    QSignalSpy sheet(&card, &WeeklyPracticeViewModel::sheetRequested);

    // With no last lesson, the button opens the first season. Once a last lesson is set, it opens
    // that lesson.
    card.activate();
    EXPECT_EQ(lastPush(), (std::pair<QString, QVariantMap>{"SeasonRoute", {{"seasonId", "s1"}}}));
    s->setLast("s2-w4");
    card.activate();
    EXPECT_EQ(lastPush().first, "LessonRoute");
    EXPECT_EQ(lastPush().second.value("week"), 4);
    EXPECT_TRUE(sheet.isEmpty());

    // One check-in, even with no answers, puts s1 week 2 under way. From then on the button asks
    // for the check-in sheet with season and week, and pushes no page.
    s->savePunch("s1", 2, 1, {});
    const auto before = pushes.size();
    card.activate();
    ASSERT_EQ(sheet.size(), 1);
    EXPECT_EQ(sheet[0][0], "s1");
    EXPECT_EQ(sheet[0][1], 2);
    EXPECT_EQ(pushes.size(), before);
}

TEST_F(CourseScreensTest, SeasonScreenOfTheFixtureCourse)
{
    auto s = loadFixture();
    fakes::FakeSession session{*s};
    SeasonViewModel vm(&session);
    vm.setSeasonId("s1");
    QAbstractItemModelTester tester(vm.phases(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The fixture's first season has 6 lessons, none done, and the orange colour.
    EXPECT_EQ(vm.title(), "第一季 · 0/6 課");
    EXPECT_EQ(vm.subtitle(), "先安頓自己");
    EXPECT_EQ(vm.percentText(), "0%");
    EXPECT_EQ(vm.seasonColor(), QColor(0xC0, 0x5F, 0x3C));

    const auto &sections = vm.phases()->rows();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "安頓自己");
    EXPECT_EQ(sections[0].sub, "情緒先落地");
    EXPECT_EQ(sections[0].pillText, "0 / 3 課");
    // Weeks 4 to 6: the missing week 4 is shown but not counted; both weeks numbered 5 are shown.
    ASSERT_EQ(sections[1].weeks.size(), 4u);
    EXPECT_EQ(sections[1].pillText, "0 / 3 課");
    const auto &missing = sections[1].weeks[0];
    EXPECT_TRUE(missing.missing);
    EXPECT_EQ(missing.heading, "第4周");
    EXPECT_TRUE(missing.info.isEmpty());
    EXPECT_TRUE(missing.icon.isEmpty());

    // Courseware lessons show their pages; a lesson body its minutes and check-ins.
    EXPECT_EQ(sections[0].weeks[1].info, "9 頁");
    EXPECT_EQ(sections[0].weeks[2].info, "A 檔 · 約3 分鐘");

    // One of 6 lessons done is 16.7%, shown as 17%. Check-ins alone do not make a lesson done.
    s->toggleDone("s1-w2");
    punch(*s, "s1", 3, 3);
    EXPECT_EQ(vm.title(), "第一季 · 1/6 課");
    EXPECT_EQ(vm.percentText(), "17%");
    EXPECT_EQ(vm.phases()->rows()[0].pillText, "1 / 3 課");
    const auto &w2 = vm.phases()->rows()[0].weeks[1];
    EXPECT_EQ(w2.info, "9 頁 · 已完成");
    EXPECT_TRUE(w2.done);
    EXPECT_EQ(w2.icon, "blossom");
    EXPECT_EQ(w2.iconColor, QColor(0x31, 0x69, 0x5F));
    EXPECT_EQ(vm.phases()->rows()[0].weeks[2].info, "A 檔 · 約3 分鐘 · 打卡 3/7");

    // Five check-ins bloom without being marked complete; then complete.
    s->savePunch("s1", 3, 4, {});
    s->savePunch("s1", 3, 5, {});
    const auto &w3 = vm.phases()->rows()[0].weeks[2];
    EXPECT_EQ(w3.icon, "bloom");
    EXPECT_EQ(w3.iconSize, 19);
    EXPECT_EQ(w3.iconColor, QColor(0xC2, 0x93, 0x38));
    EXPECT_EQ(w3.info, "A 檔 · 約3 分鐘 · 打卡 5/7");
    EXPECT_FALSE(w3.done);
    s->toggleDone("s1-w3");
    EXPECT_EQ(vm.phases()->rows()[0].weeks[2].info, "A 檔 · 約3 分鐘 · 打卡 5/7 · 已完成");
    EXPECT_EQ(vm.phases()->rows()[0].weeks[2].icon, "bloom");

    for (const QString &icon : {QStringLiteral("bloom"), QStringLiteral("blossom")})
        EXPECT_TRUE(IconItem::knows(icon)) << icon.toStdString();
}

TEST_F(CourseScreensTest, SeasonScreenPhaseRangesAndTaps)
{
    Week odd = lesson(3, "自訂天數", true, 0);  // shows its own days count, 0
    auto s = load(library({season("s2", {lesson(1, "一"), lesson(2, "二"), odd, lesson(9, "不在任何階段")},
                                  {{"甲", "", 1, 2}, {"乙", "小字", 2, 3}})}));
    fakes::FakeSession session{*s};
    SeasonViewModel vm(&session);
    vm.setSeasonId("s2");
    EXPECT_EQ(vm.seasonColor(), QColor(0x2F, 0x6B, 0x60));
    EXPECT_EQ(vm.title(), "第二季 · 0/4 課");  // week 9 is in no phase but counts here
    const auto &sections = vm.phases()->rows();
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].weeks.size(), 2u);
    ASSERT_EQ(sections[1].weeks.size(), 2u);
    EXPECT_EQ(sections[1].weeks[0].week, 2);  // in both phases
    s->savePunch("s2", 3, 1, {});
    // The lesson's own day count is shown even when it is 0: "1/0".
    EXPECT_EQ(vm.phases()->rows()[1].weeks[1].info, "A 檔 · 約3 分鐘 · 打卡 1/0");

    vm.openWeek(3);
    EXPECT_EQ(lastPush().first, "LessonRoute");
    EXPECT_EQ(lastPush().second.value("seasonId"), "s2");
    EXPECT_EQ(lastPush().second.value("week"), 3);

    // A missing week and an unknown season open nothing.
    auto f = loadFixture();
    fakes::FakeSession fixtureSession{*f};
    SeasonViewModel fixture(&fixtureSession);
    fixture.setSeasonId("s1");
    const auto before = pushes.size();
    fixture.openWeek(4);
    fixture.openWeek(77);
    fixture.setSeasonId("s7");
    fixture.openWeek(1);
    EXPECT_EQ(pushes.size(), before);
    EXPECT_TRUE(fixture.title().isEmpty());
    EXPECT_EQ(fixture.phases()->rowCount(), 0);
}

TEST_F(CourseScreensTest, SheetOpensOnTheFirstFreeDay)
{
    Week own = lesson(2, "自訂", true, 0);
    own.a->mainTitle = QStringLiteral("每天暫停三秒");
    own.a->checkin.prompts = QStringList{"今天暫停了嗎", "孩子怎樣"};
    auto s = load(library({season("s1", {lesson(1, "一", false), own, lesson(3, "三")})}));
    fakes::FakeSession session{*s};
    PunchSheetViewModel sheet(&session);
    QAbstractItemModelTester tester(sheet.fields(), QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Week 1 is built without a lesson body, and week 8 does not exist, so neither opens a sheet.
    EXPECT_FALSE(sheet.openFor("s1", 1));  // no lesson body, no sheet
    EXPECT_FALSE(sheet.openFor("s1", 8));

    // Days 1 and 3 recorded: day 2. Seven days are asked for when the lesson says 0.
    s->savePunch("s1", 2, 1, {"a"});
    s->savePunch("s1", 2, 3, {"c"});
    ASSERT_TRUE(sheet.openFor("s1", 2));
    EXPECT_EQ(sheet.heading(), "第 2 / 7 天打卡");
    EXPECT_EQ(sheet.mainTitle(), "每天暫停三秒");
    EXPECT_EQ(sheet.prompts(), (QStringList{"今天暫停了嗎", "孩子怎樣"}));
    EXPECT_EQ(sheet.fields()->rowCount(), 2);
    EXPECT_EQ(sheet.fields()->rows()[0].prefill, "");

    // Saving trims the answers; a blank one is stored empty and still counts.
    sheet.setAnswer(0, QStringLiteral("  停了三秒\n"));
    sheet.setAnswer(1, QStringLiteral("\u3000 "));
    QSignalSpy saved(&sheet, &PunchSheetViewModel::saved);
    sheet.save();
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(punchAnswers(*s->punchOf("s1", 2, 2)), (QStringList{"停了三秒", ""}));
    EXPECT_EQ(TransientMessages::instance().text(), "✓ 第 2 天已記錄");
    EXPECT_EQ(TransientMessages::instance().currentDurationMs(), 2000);
    TransientMessages::instance().dismiss();

    // Every day recorded: the last day again, with its answers.
    for (int d = 4; d <= 7; ++d)
        s->savePunch("s1", 2, d, {QString::number(d), QStringLiteral("第%1天").arg(d)});
    ASSERT_TRUE(sheet.openFor("s1", 2));
    EXPECT_EQ(sheet.day(), 7);
    EXPECT_EQ(sheet.fields()->rows()[0].prefill, "7");
    EXPECT_EQ(sheet.fields()->rows()[1].prefill, "第7天");
    sheet.setAnswer(1, QStringLiteral("改過"));
    sheet.save();
    EXPECT_EQ(s->punchDays("s1", 2), 7);
    EXPECT_EQ(punchAnswers(*s->punchOf("s1", 2, 7)), (QStringList{"7", "改過"}));
    TransientMessages::instance().dismiss();

    // The general prompts when the lesson has none; nothing is saved by opening.
    ASSERT_TRUE(sheet.openFor("s1", 3));
    EXPECT_EQ(sheet.heading(), "第 1 / 7 天打卡");
    EXPECT_EQ(sheet.mainTitle(), "本週動作");
    EXPECT_EQ(sheet.fields()->rowCount(), 3);
    EXPECT_EQ(sheet.fields()->rows()[2].label, "孩子的反應");
    ASSERT_TRUE(sheet.openFor("s1", 2));
    EXPECT_EQ(s->punchDays("s1", 3), 0);
}

// The text is the unclamped value rounded to a whole percent: 0.125 gives 13% and 1.5 gives 150%.
// The sweep is 2π × value clamped to 0 to 1, so -0.2 gives 0 and 1.5 gives a full 2π.
TEST(RingPainterTest, PercentIsUnclampedTheArcIsClamped)
{
    struct Case {
        double value;
        const char *text;
        double sweep;
    } cases[] = {
        {0.0, "0%", 0.0}, {0.5, "50%", 3.14159}, {1.0 / 7, "14%", 6.28318 / 7}, {0.125, "13%", 0.7853975},
        {1.5, "150%", 6.28318}, {-0.2, "-20%", 0.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RingPainter::percentText(c.value), c.text) << c.value;
        EXPECT_NEAR(RingPainter::geometry(100, c.value).sweepRadians, c.sweep, 1e-9) << c.value;
    }
    // For size 86 the stroke is 0.085 × 86 = 7.31. The rect is inset by half the stroke plus 1,
    // that is 4.655, which leaves a width of 76.69.
    const auto g = RingPainter::geometry(86, 0.3);
    EXPECT_DOUBLE_EQ(g.stroke, 0.085 * 86);
    EXPECT_DOUBLE_EQ(g.rect.left(), 0.085 * 86 / 2 + 1);
    EXPECT_DOUBLE_EQ(g.rect.width(), 86 - 2 * (0.085 * 86 / 2 + 1));
}

TEST(RingPainterTest, ArcRunsClockwiseFromTheTop)
{
    const QColor track(Qt::blue);
    const QColor progress(Qt::red);
    // Each call paints a fresh ring on a white 100 by 100 image and reads back a single pixel.
    auto colourAt = [&](double value, QPointF p) {
        RingPainter ring;
        ring.setSize(QSizeF(100, 100));
        ring.setTrack(track);
        ring.setColor(progress);
        ring.setValue(value);
        QImage img(100, 100, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter painter(&img);
        ring.paint(&painter);
        painter.end();
        return img.pixelColor(p.toPoint());
    };
    // Points on the ring's middle line: right (3 o'clock), bottom, left.
    const QPointF right(94.5, 50), bottom(50, 94.5), left(5.5, 50);
    // Starting from the top and running clockwise, 0.3 (108°) reaches 3 o'clock but not the bottom
    // or the left. 0.8 (288°) reaches the left (270°). 2.0 is clamped to a full ring, and -1.0 to
    // no arc at all.
    EXPECT_EQ(colourAt(0.3, right), progress);
    EXPECT_EQ(colourAt(0.3, bottom), track);
    EXPECT_EQ(colourAt(0.3, left), track);
    EXPECT_EQ(colourAt(0.8, left), progress);
    EXPECT_EQ(colourAt(2.0, left), progress);
    EXPECT_EQ(colourAt(-1.0, right), track);
}
