// The course as it ships, read through the program's own loaders: the shape
// rules lesson authors rely on (see docs/content-guide.md). A lesson that breaks
// one of them fails here with its season and week in the message.

#include "content/content.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

using namespace quorvel;

namespace {

const Assets &shippedAssets()
{
    // The function-local static loads the shipped asset directory once, on first use, and every
    // test below shares it. The shared_ptr keeps the Assets alive for the reference handed out.
    static const std::shared_ptr<Assets> assets = makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS));
    return *assets;
}

const Library &course()
{
    // The course is parsed once from those assets and reused by every test, so the cost of loading
    // is paid once per test binary.
    static const Library lib = loadLibrary(shippedAssets());
    return lib;
}

std::string where(const Season &s, const Week &w)
{
    // Location text for failure messages: season id, week number and title, turned into
    // std::string so gtest can stream it.
    return QStringLiteral("%1 week %2 「%3」").arg(s.id).arg(w.week).arg(w.title).toStdString();
}

// A paragraph the slide renderer shows as plain text (and so annotates).
bool isPlainParagraph(const QString &para)
{
    // Matches a paragraph that is only a markdown image. Capture 1 is the path, for example
    // "![x](img/a.png)" captures "img/a.png".
    static const QRegularExpression image(QStringLiteral(R"(^!\[[^\]]*\]\(([^)]+)\)$)"));
    const QString t = para.trimmed();
    // A paragraph is plain when, after trimming, it is non-empty and not an image, a table row
    // (both starts and ends with '|'), a "## " heading or a "- " list item. For example "- 先照顧自己"
    // is not plain, "先照顧自己" is.
    return !t.isEmpty() && !image.match(t).hasMatch() && !(t.startsWith(u'|') && t.endsWith(u'|'))
           && !t.startsWith(QLatin1String("## ")) && !t.startsWith(QLatin1String("- "));
}

// What course search scans for one lesson: season name, 第N周, title, every
// slide paragraph and every lecturer note.
QString searchText(const Season &s, const Week &w)
{
    // The order is season name, then 第N周 built from the label, then the title, then each slide's
    // paragraphs followed by its notes when present.
    QStringList lines{s.name, QStringLiteral("第%1周").arg(w.label), w.title};
    for (const Slide &slide : w.slides) {
        lines += slide.paras;
        if (slide.notes)
            lines << *slide.notes;
    }
    // Lines are joined with newlines, so a query can only match across two lines if the query
    // itself contains a newline.
    return lines.join(u'\n');
}

bool sameChoice(const SceneChoice &a, const SceneChoice &b)
{
    // Compares all six members the check relies on. It ties a scene-bank item back to the
    // judgement in its lesson.
    return a.scene == b.scene && a.sit == b.sit && a.options == b.options && a.fb == b.fb && a.ok == b.ok
           && a.insight == b.insight;
}

} // namespace

TEST(ShippedCourse, TwoSeasonsOfUsableNumberedLessons)
{
    const Library &lib = course();
    const struct {
        const char *id;
        size_t lessons;
    } seasons[] = {{"s1", 48}, {"s2", 49}};
    // Exactly two seasons with fixed lesson counts, 48 and 49 (97 in all). The hard-coded loop
    // bound of 2 below depends on this assertion.
    ASSERT_EQ(lib.seasons.size(), 2u);
    int adapted = 0, withScript = 0;
    for (size_t i = 0; i < 2; ++i) {
        const Season &s = lib.seasons[i];
        EXPECT_EQ(s.id, QLatin1String(seasons[i].id));
        EXPECT_FALSE(s.name.isEmpty());
        EXPECT_FALSE(s.subtitle.isEmpty());
        ASSERT_EQ(s.weeks.size(), seasons[i].lessons) << s.id.toStdString();
        for (size_t k = 0; k < s.weeks.size(); ++k) {
            const Week &w = s.weeks[k];
            // Weeks must be numbered 1..n in file order, with a label that is the plain decimal of
            // that number: week 7 has label "7", not "07".
            EXPECT_EQ(w.week, int(k) + 1) << where(s, w);  // numbered 1..n in file order
            EXPECT_EQ(w.label, QString::number(w.week)) << where(s, w);
            EXPECT_FALSE(w.missing) << where(s, w);
            EXPECT_FALSE(w.title.isEmpty()) << where(s, w);
            adapted += w.a ? 1 : 0;
            // any_of yields a bool, which adds 0 or 1, so withScript counts lessons that have a
            // deep-script page, not the pages themselves.
            withScript += std::any_of(w.slides.begin(), w.slides.end(), [](const Slide &sl) { return sl.isDeepScript(); });
        }
    }
    EXPECT_GE(adapted, 80);
    // About a third of the lessons carry a deep-learning script page.
    EXPECT_GE(withScript, 97 / 4);
    EXPECT_LE(withScript, 97 / 2);
}

TEST(ShippedCourse, PhasesCoverEveryWeekOnceAndCloseWithAReview)
{
    for (const Season &s : course().seasons) {
        EXPECT_GE(s.phases.size(), 4u) << s.id.toStdString();
        EXPECT_LE(s.phases.size(), 6u) << s.id.toStdString();
        for (const Week &w : s.weeks) {
            // Ranges are inclusive on both ends. Requiring exactly one containing phase per week
            // rules out both gaps and overlaps: phases 1–12 and 12–24 would count week 12 twice.
            const auto phases = std::count_if(s.phases.begin(), s.phases.end(),
                                              [&](const Phase &p) { return p.from <= w.week && w.week <= p.to; });
            EXPECT_EQ(phases, 1) << where(s, w);
        }
        for (const Phase &p : s.phases) {
            EXPECT_FALSE(p.name.isEmpty());
            EXPECT_FALSE(p.sub.isEmpty()) << p.name.toStdString();
            // weekByStart(p.to) finds the phase's last week. A null result means the phase ends on
            // a number no lesson has.
            const Week *last = s.weekByStart(p.to);
            ASSERT_NE(last, nullptr) << p.name.toStdString();
            EXPECT_TRUE(last->title.contains(QStringLiteral("覆盤"))) << where(s, *last);
        }
    }
}

TEST(ShippedCourse, SlidesFollowTheRendererAndCountTheirText)
{
    static const QRegularExpression image(QStringLiteral(R"(^!\[[^\]]*\]\(([^)]+)\)$)"));
    // A table separator row has only whitespace, colons, dashes and pipes between its outer pipes,
    // for example "| --- | :-: |".
    static const QRegularExpression separator(QStringLiteral(R"(^\|[\s:\-\|]+\|$)"));
    QSet<QString> images;
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            // chars is the UTF-16 length of every paragraph of every slide,
            // the deep-learning script included, notes not.
            int chars = 0, pages = 0;
            for (const Slide &slide : w.slides) {
                // The deep-learning script page counts toward chars but not toward pages, so the
                // 6..14 page range applies to the ordinary slides only.
                pages += slide.isDeepScript() ? 0 : 1;
                EXPECT_FALSE(slide.paras.isEmpty()) << where(s, w) << " page " << slide.n;
                for (qsizetype i = 0; i < slide.paras.size(); ++i) {
                    const QString t = slide.paras[i].trimmed();
                    // chars uses the untrimmed length in UTF-16 units, so leading and trailing
                    // spaces count. It must match the w.chars the loader stored, and it differs
                    // from characters(), which counts code points.
                    chars += int(slide.paras[i].size());
                    const std::string at = where(s, w) + " page " + std::to_string(slide.n) + ": " + t.toStdString();
                    EXPECT_FALSE(t.isEmpty()) << at;
                    // Only "## " makes a heading; "#" or "###" would show as text.
                    EXPECT_TRUE(!t.startsWith(u'#') || t.startsWith(QLatin1String("## "))) << at;
                    // The "**" bold marker is allowed only inside table rows. In any other
                    // paragraph it fails.
                    EXPECT_FALSE(t.contains(QLatin1String("**")) && !t.startsWith(u'|')) << at;
                    if (const auto m = image.match(t); m.hasMatch()) {
                        images.insert(m.captured(1));
                        // Every image path a slide references must be readable from the shipped
                        // assets. The set of distinct paths also feeds the count of at least 6
                        // images at the end.
                        EXPECT_TRUE(shippedAssets().read(m.captured(1)).has_value()) << at;
                    }
                    // A table's first row is followed by its separator row.
                    const bool row = t.startsWith(u'|') && t.endsWith(u'|') && !separator.match(t).hasMatch();
                    const bool firstRow = row && (i == 0 || !slide.paras[i - 1].trimmed().startsWith(u'|'));
                    if (firstRow) {
                        // The bounds check comes first. A table row that is the last paragraph of
                        // its slide fails here instead of reading past the list.
                        EXPECT_TRUE(i + 1 < slide.paras.size() && separator.match(slide.paras[i + 1].trimmed()).hasMatch())
                            << at;
                    }
                }
            }
            EXPECT_EQ(w.chars, chars) << where(s, w);
            EXPECT_EQ(w.slideCount, int(w.slides.size())) << where(s, w);
            EXPECT_GE(pages, 6) << where(s, w);
            EXPECT_LE(pages, 14) << where(s, w);
            // The first paragraph of the first slide is the title line. It must be plain so that
            // the renderer shows it as text and reading aids can annotate it.
            EXPECT_TRUE(isPlainParagraph(w.slides.front().paras.front())) << where(s, w) << ": the title line";
        }
    }
    EXPECT_GE(images.size(), 6);
}

TEST(ShippedCourse, AdaptedBodiesHaveEveryMember)
{
    int noFit = 0, ownPrompts = 0, fourPrompts = 0;
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            if (!w.a)
                continue;
            const LessonA &a = *w.a;
            const std::string at = where(s, w);
            EXPECT_GE(a.opening.size(), 2) << at;
            EXPECT_LE(a.opening.size(), 4) << at;
            EXPECT_FALSE(a.promise.isEmpty()) << at;
            EXPECT_GE(a.choices.size(), 2u) << at;
            EXPECT_LE(a.choices.size(), 4u) << at;
            for (const SceneChoice &c : a.choices) {
                EXPECT_FALSE(c.scene.isEmpty() || c.sit.isEmpty() || c.insight.isEmpty()) << at;
                EXPECT_GE(c.options.size(), 3) << at << " " << c.scene.toStdString();
                EXPECT_LE(c.options.size(), 4) << at << " " << c.scene.toStdString();
                EXPECT_EQ(c.fb.size(), c.options.size()) << at << " " << c.scene.toStdString();
                // ok is the index of the right option. -1 marks a judgement where no option fits,
                // so -1 up to options.size() − 1 is the valid range.
                EXPECT_TRUE(c.ok >= -1 && c.ok < c.options.size()) << at << " " << c.scene.toStdString();
                noFit += c.ok == -1 ? 1 : 0;
            }
            EXPECT_FALSE(a.cheatsheet.isEmpty()) << at;
            EXPECT_FALSE(a.speedtips.isEmpty()) << at;
            for (const QString &tip : a.speedtips) {
                const QStringList parts = tip.split(u'|');
                // A speed tip has exactly three non-empty fields split on '|'. "a|b|c" passes;
                // "a||c" and "a|b" fail.
                EXPECT_TRUE(parts.size() == 3 && !parts.contains(QString())) << at << ": " << tip.toStdString();
            }
            EXPECT_FALSE(a.needtoknow.isEmpty() || a.misconceptions.isEmpty()) << at;
            EXPECT_NE(a.mainTitle, QStringLiteral("本週動作")) << at << ": the action has its own title";
            EXPECT_GE(a.steps.size(), 3) << at;
            EXPECT_LE(a.steps.size(), 5) << at;
            EXPECT_FALSE(a.bonusTitle.isEmpty() || a.bonusText.isEmpty()) << at;
            // The check-in always spans 7 days. Prompts may be left empty to get the defaults, or
            // number 3 or 4.
            EXPECT_EQ(a.checkin.days, 7) << at;
            // No prompts means the three default ones.
            EXPECT_TRUE(a.checkin.prompts.isEmpty() || a.checkin.prompts.size() == 3 || a.checkin.prompts.size() == 4)
                << at;
            ownPrompts += a.checkin.prompts.isEmpty() ? 0 : 1;
            fourPrompts += a.checkin.prompts.size() == 4 ? 1 : 0;
            EXPECT_GE(a.golden.size(), 2) << at;
            EXPECT_LE(a.golden.size(), 4) << at;
            EXPECT_FALSE(a.lens.isEmpty() || a.eyeText.isEmpty() || a.talk.isEmpty()) << at;
        }
    }
    EXPECT_GE(noFit, 1);  // a few judgements where no first sentence fits
    EXPECT_GE(ownPrompts, 1);
    // Exactly one adapted lesson in the whole course uses four check-in prompts.
    EXPECT_EQ(fourPrompts, 1);
}

TEST(ShippedCourse, SceneBankHoldsEveryJudgementOfTheLessons)
{
    const Library &lib = course();
    EXPECT_GE(lib.scenes.size(), 80u);
    std::set<QString> ids;
    size_t judgements = 0;
    for (const Season &s : lib.seasons)
        for (const Week &w : s.weeks)
            judgements += w.a ? w.a->choices.size() : 0;
    // The bank must be exactly as large as the total number of lesson judgements. Together with
    // unique ids and the per-item match below, this keeps the scene bank in step with the lessons.
    EXPECT_EQ(lib.scenes.size(), judgements);  // taken from the lessons, none left behind
    for (const SceneItem &item : lib.scenes) {
        const std::string at = item.id.toStdString();
        EXPECT_TRUE(ids.insert(item.id).second) << at << " is not unique";
        // lib.season looks a season up by id. Null means the item names a season that does not
        // exist, and the assertion stops this test there.
        const Season *s = lib.season(item.season);
        ASSERT_NE(s, nullptr) << at;
        const Week *w = s->weekByStart(item.week);
        ASSERT_NE(w, nullptr) << at;
        EXPECT_FALSE(w->missing) << at;
        EXPECT_EQ(item.lesson, w->title) << at;
        ASSERT_TRUE(w->a) << at;
        // The item's choice must equal, member by member, one of the judgements in the lesson it
        // names.
        EXPECT_TRUE(std::any_of(w->a->choices.begin(), w->a->choices.end(),
                                [&](const SceneChoice &c) { return sameChoice(c, item.choice); }))
            << at << " differs from the lesson's judgement";
    }
}

TEST(ShippedCourse, HintWordsFindRealResults)
{
    const Library &lib = course();
    // The scene bank's search hint: plain, case-sensitive substring of the haystack.
    for (const char *word : {"飯桌", "發脾氣", "寫作業", "手機"}) {
        const QString q = QString::fromUtf8(word);
        // This uses the same case-sensitive substring test the scene bank's search applies to each
        // item's haystack. Each hint word needs at least 3 matching scenes.
        const auto hits = std::count_if(lib.scenes.begin(), lib.scenes.end(),
                                        [&](const SceneItem &it) { return it.haystack().contains(q); });
        EXPECT_GE(hits, 3) << word;
    }
    // The course search chips: lower-cased match over the lessons' search text.
    for (const char *word : {"共情", "焦慮", "零花錢", "屏幕", "家庭會議", "鼓勵", "夫妻", "AI"}) {
        // Both the query and the lesson text are lower-cased before matching. Among these words
        // that matters only for "AI", which would also match "ai".
        const QString q = QString::fromUtf8(word).toLower();
        int hits = 0;
        for (const Season &s : lib.seasons)
            for (const Week &w : s.weeks)
                hits += searchText(s, w).toLower().contains(q) ? 1 : 0;
        EXPECT_GE(hits, 3) << word;
    }
}

TEST(ShippedCourse, ManifestHasOneWellFormedEntryPerLesson)
{
    const auto text = shippedAssets().read(QStringLiteral("assets/data/recordings_manifest.json"));
    ASSERT_TRUE(text.has_value());
    // nlohmann::json throws on invalid JSON, and at() throws on a missing key. Either one fails
    // the test with an exception instead of an assertion message.
    const auto doc = nlohmann::json::parse(text->constData(), text->constData() + text->size());
    const auto &entries = doc.at("lessons");
    // A key is s1 or s2, then "_w", then two or more digits. Capture 2 is the week, and toInt
    // drops leading zeros, so "03" gives 3.
    static const QRegularExpression keyForm(QStringLiteral(R"(^(s[12])_w(\d{2,})$)"));
    std::map<QString, int> seen;
    for (const auto &e : entries) {
        const QString key = QString::fromStdString(e.at("key").get<std::string>());
        const auto m = keyForm.match(key);
        ASSERT_TRUE(m.hasMatch()) << key.toStdString();
        ++seen[key];
        const Season *s = course().season(m.captured(1));
        ASSERT_NE(s, nullptr);
        const Week *w = s->weekByStart(m.captured(2).toInt());
        ASSERT_NE(w, nullptr) << key.toStdString() << " names no lesson";
        const std::string at = key.toStdString();
        // Keys are written with at least two digits: s1_w03, never s1_w3.
        EXPECT_EQ(key, QStringLiteral("%1_w%2").arg(s->id).arg(w->week, 2, 10, QLatin1Char('0'))) << at;
        // value() supplies a default when the member is absent, so a missing sid, week or title
        // shows up as a mismatch instead of an exception.
        EXPECT_EQ(e.value("sid", ""), s->id.toStdString()) << at;
        EXPECT_EQ(e.value("week", -1), w->week) << at;
        EXPECT_EQ(e.value("title", ""), w->title.toStdString()) << at;
        EXPECT_EQ(e.at("url"), "recordings/" + at + ".mp3");
        EXPECT_TRUE(e.at("bytes").is_number_integer() && e.at("bytes").get<long>() > 0) << at;
        EXPECT_TRUE(e.at("seconds").is_number() && e.at("seconds").get<double>() > 0) << at;
        // The deep reading's url, bytes and seconds are required exactly when the lesson has an
        // adapted body. Without a body, deep_url must be absent.
        if (w->a) {
            EXPECT_EQ(e.at("deep_url"), "recordings/" + at + "_deep.mp3");
            EXPECT_TRUE(e.at("deep_bytes").is_number_integer() && e.at("deep_bytes").get<long>() > 0) << at;
            EXPECT_TRUE(e.at("deep_seconds").is_number() && e.at("deep_seconds").get<double>() > 0) << at;
        } else {
            EXPECT_FALSE(e.contains("deep_url")) << at << ": a lesson without a body has no deep reading";
        }
    }
    size_t lessons = 0;
    for (const Season &s : course().seasons)
        lessons += s.weeks.size();
    // There must be as many distinct keys as lessons, each seen once. Since every key must name an
    // existing lesson, this gives one entry per lesson.
    EXPECT_EQ(seen.size(), lessons);
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << key.toStdString();
}

TEST(ShippedCourse, ReadingAidsAnnotateCharactersTheLessonShows)
{
    const Phonetics phonetics = Phonetics::load(shippedAssets());
    int lessons = 0;
    // The reading-aid table maps season id to week number to character to its aid. Every season
    // and week key must name a lesson that exists.
    for (auto season = phonetics.table.cbegin(); season != phonetics.table.cend(); ++season) {
        const Season *s = course().season(season.key());
        ASSERT_NE(s, nullptr) << season.key().toStdString();
        for (auto week = season->cbegin(); week != season->cend(); ++week) {
            const Week *w = s->weekByStart(week.key().toInt());
            ASSERT_NE(w, nullptr) << season.key().toStdString() << " week " << week.key().toStdString();
            ++lessons;
            // Only the plain paragraphs of the lesson are gathered, because annotation applies
            // only to them.
            QString shown;
            for (const Slide &slide : w->slides)
                for (const QString &p : slide.paras)
                    if (isPlainParagraph(p))
                        shown += p;
            for (auto aid = week->cbegin(); aid != week->cend(); ++aid) {
                const std::string at = where(*s, *w) + " " + aid.key().toStdString();
                // A key must be one code point; toUcs4 counts a surrogate pair as one, so a
                // character outside the BMP still passes.
                EXPECT_EQ(aid.key().toUcs4().size(), 1) << at;
                EXPECT_FALSE(aid.value().isEmpty()) << at;
                // Annotation applies to plain paragraphs only; elsewhere it never shows.
                EXPECT_TRUE(shown.contains(aid.key())) << at;
            }
        }
    }
    EXPECT_GE(lessons, 30);
}

// ---------------------------------------------------------------------------
// The style sheet's mechanical rules (docs/style-sheet.md). The same figures are
// printed for the whole course by tools/content/report.py.

namespace {

// Every text of a lesson a learner can see or hear, with where it sits.
std::vector<std::pair<std::string, QString>> lessonTexts(const Season &s, const Week &w)
{
    // Each entry pairs a location label with one text. The word, variant and named-age checks walk
    // this list, so any member left out here escapes all three.
    std::vector<std::pair<std::string, QString>> out;
    const std::string at = where(s, w);
    out.emplace_back(at + " title", w.title);
    for (const Slide &slide : w.slides) {
        for (const QString &p : slide.paras)
            out.emplace_back(at + " page " + std::to_string(slide.n), p);
        if (slide.notes)
            out.emplace_back(at + " notes " + std::to_string(slide.n), *slide.notes);
    }
    if (!w.a)
        return out;
    const LessonA &a = *w.a;
    // Adds each string of a list under the same label. Several body members share the "action"
    // label, so failure messages there do not say which of them it was.
    const auto add = [&](const char *member, const QStringList &list) {
        for (const QString &t : list)
            out.emplace_back(at + " " + member, t);
    };
    add("opening", a.opening);
    add("promise", {a.promise});
    for (const SceneChoice &c : a.choices) {
        add("judgement", {c.scene, c.sit, c.insight});
        add("judgement option", c.options);
        add("judgement feedback", c.fb);
    }
    add("cheatsheet", a.cheatsheet);
    add("speedtips", a.speedtips);
    add("needtoknow", a.needtoknow);
    add("misconceptions", a.misconceptions);
    add("action", {a.mainTitle, a.bonusTitle});
    add("action", a.steps);
    add("action", a.bonusText);
    add("checkin", a.checkin.prompts);
    add("golden", a.golden);
    add("eye", {a.lens, a.eyeText});
    add("talk", {a.talk});
    return out;
}

int characters(const QString &text)
{
    // Counts code points, not UTF-16 units, so option lengths compare fairly when a character lies
    // outside the BMP.
    return int(text.toUcs4().size());
}

// "十二" -> 12, "兩" -> 2, "7" -> 7; -1 when it is no number.
int chineseNumber(const QString &text)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    bool isInt = false;
    // Arabic digits are read first, so "7" gives 7 without looking for Chinese numerals.
    if (const int n = text.toInt(&isInt); isInt)
        return n;
    const auto digit = [](QChar c) {
        if (c == u'兩')
            return 2;
        // An unknown character gives -1 from indexOf. 零 is at index 0, so it reads as 0.
        return int(digits.indexOf(c));
    };
    const qsizetype ten = text.indexOf(u'十');
    if (ten < 0)
        return text.size() == 1 ? digit(text.front()) : -1;
    const int tens = ten == 0 ? 1 : digit(text.front());
    const int units = ten + 1 < text.size() ? digit(text.at(ten + 1)) : 0;
    // Tens default to 1 when 十 leads, and units to 0 when nothing follows. "十二" gives 12, "十"
    // gives 10, "三十六" gives 36. Only the one character after 十 is read, and 十 at index 2 or later
    // gives -1.
    return tens < 0 || units < 0 || ten > 1 ? -1 : tens * 10 + units;
}

// The age band of a judgement: the first child's age its situation names
// (「三歲的朵朵」, 「十個月大的寶寶」). -1 when it names none in the bands.
int ageBand(const QString &sit)
{
    // Capture 1 is one to three numeral characters, capture 2 the unit: 歲, 個月 or 個多月. "幾歲" never
    // matches, because 幾 is not in the class.
    static const QRegularExpression age(QStringLiteral("([零一二兩三四五六七八九十0-9]{1,3})(歲|個多?月)"));
    // The first match with a readable number decides. So "三十六歲的爸爸，五歲的恩恩" gives -1 from the
    // parent's age and never reaches the child's.
    for (auto it = age.globalMatch(sit); it.hasNext();) {
        const auto m = it.next();
        const int n = chineseNumber(m.captured(1));
        if (n < 0)
            continue;
        // Ages given in months fall in band 0 below 48 months, otherwise -1. "十個月大" gives 10
        // months and band 0.
        if (m.captured(2) != QStringLiteral("歲"))
            return n < 48 ? 0 : -1;
        // Ages in years give bands 0–3, 4–6, 7–9 and 10–13; anything above 13 gives -1. For
        // example "十三歲" gives 13, which is band 3.
        if (n <= 3)
            return 0;
        if (n <= 6)
            return 1;
        if (n <= 9)
            return 2;
        return n <= 13 ? 3 : -1;
    }
    return -1;
}

} // namespace

TEST(ShippedCourse, AgeBandsReadTheFirstAgeOfASituation)
{
    const struct {
        const char *sit;
        int band;
    } cases[] = {
        {"一歲半的小安又醒了", 0},       {"十個月大的寶寶", 0},       {"三歲的朵朵和七歲的哥哥", 0},
        {"五歲的恩恩在公園", 1},         {"六歲的阿諾", 1},           {"下午九歲的阿丁動手", 2},
        {"十歲的小蕾", 3},               {"十三歲的曉嵐", 3},         {"十二歲的家明", 3},
        {"三十六歲的爸爸", -1},          {"孩子們都睡了", -1},        {"幾歲的孩子都一樣，八歲的小樹", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ageBand(QString::fromUtf8(c.sit)), c.band) << c.sit;
}

TEST(ShippedCourse, JudgementsCannotBeAnsweredByTheirForm)
{
    for (const Season &s : course().seasons) {
        // Positions count how often each option index is the right one, within one season.
        std::map<int, int> positions;
        int scored = 0, rightLongest = 0;
        for (const Week &w : s.weeks) {
            if (!w.a)
                continue;
            for (const SceneChoice &c : w.a->choices) {
                // Judgements with no fitting option (ok == -1) have no right option, so they count
                // toward neither check.
                if (c.ok < 0)
                    continue;
                ++scored;
                ++positions[c.ok];
                int longestOther = 0;
                for (qsizetype i = 0; i < c.options.size(); ++i)
                    if (i != c.ok)
                        longestOther = std::max(longestOther, characters(c.options[i]));
                // A tie still reads as "the long one".
                rightLongest += characters(c.options[c.ok]) >= longestOther ? 1 : 0;
            }
        }
        ASSERT_GT(scored, 0) << s.id.toStdString();
        // Integer form of "at most 40 %". With 50 scored judgements, any one position may be right
        // in at most 20 of them.
        for (const auto &[position, count] : positions)
            EXPECT_LE(count * 100, scored * 40)
                << s.id.toStdString() << ": option " << position + 1 << " is the right one in " << count << " of "
                << scored << " judgements";
        EXPECT_LE(rightLongest * 100, scored * 40)
            << s.id.toStdString() << ": the right option is the longest in " << rightLongest << " of " << scored;
    }
}

TEST(ShippedCourse, JudgementsCoverEveryAgeBandInEverySeason)
{
    static const char *bands[] = {"0–3", "4–6", "7–9", "10–13"};
    for (const Season &s : course().seasons) {
        // The denominator includes judgements that name no age in the bands. With 60 judgements,
        // each band needs at least 9, because 9 × 100 ≥ 60 × 15.
        int counts[4] = {}, judgements = 0;
        for (const Week &w : s.weeks) {
            if (!w.a)
                continue;
            for (const SceneChoice &c : w.a->choices) {
                ++judgements;
                if (const int band = ageBand(c.sit); band >= 0)
                    ++counts[band];
            }
        }
        for (int b = 0; b < 4; ++b)
            EXPECT_GE(counts[b] * 100, judgements * 15)
                << s.id.toStdString() << ": " << counts[b] << " of " << judgements << " judgements are about children aged "
                << bands[b];
    }
}

TEST(ShippedCourse, OneLocaleAndOneRuleFor着And著)
{
    // Words of one region, or not the interface's usage, and what the course says instead.
    static const char *never[][2] = {
        {"螢幕", "屏幕"},   {"網路", "網絡"},     {"影片", "視頻"},     {"軟體", "軟件"},     {"零用錢", "零花錢"},
        {"訊息", "消息"},   {"聯絡簿", "家校聯繫本"}, {"聯絡本", "家校聯繫本"}, {"段考", "考試"}, {"會考", "升學考試"},
        {"國中", "初中"},   {"國小", "小學"},     {"幼稚園", "幼兒園"}, {"安親班", "課後班"}, {"才藝班", "興趣班"},
        {"把拔", "爸爸"},   {"馬麻", "媽媽"},     {"阿公", "爺爺或外公"}, {"阿嬤", "奶奶或外婆"},
        {"姊", "姐"},       {"群組", "群"},       {"便當", "飯盒"},     {"簡訊", "短信"},     {"資訊", "信息"},
        {"短片", "短視頻"},
    };
    // 著 is read zhù only in these words; everywhere else the course writes 着,
    // the form the read-aloud's polyphone table knows.
    static const QStringList zhu = {QStringLiteral("著名"), QStringLiteral("著作"), QStringLiteral("名著"),
                                    QStringLiteral("原著"), QStringLiteral("巨著"), QStringLiteral("編著"),
                                    QStringLiteral("論著"), QStringLiteral("著述"), QStringLiteral("著稱"),
                                    QStringLiteral("顯著"), QStringLiteral("土著")};
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            for (const auto &[at, text] : lessonTexts(s, w)) {
                // Each row pairs a forbidden word with the wording the course uses. Only the first
                // is searched for; the second is there for the failure message.
                for (const auto &word : never)
                    EXPECT_FALSE(text.contains(QString::fromUtf8(word[0])))
                        << at << ": " << word[0] << " (the course says " << word[1] << "): " << text.toStdString();
                QString rest = text;
                for (const QString &word : zhu) {
                    // The 着 spelling of a zhù word is rejected, for example 着名.
                    EXPECT_FALSE(text.contains(QString(word).replace(u'著', u'着'))) << at << ": " << text.toStdString();
                    // Every zhù word is then removed from a copy of the text. Any 著 that remains
                    // sits outside those words and fails: "顯著地看著" leaves "地看著".
                    rest.replace(word, QString());
                }
                EXPECT_FALSE(rest.contains(u'著')) << at << ": 著 outside a zhù word: " << text.toStdString();
            }
        }
    }
}

TEST(ShippedCourse, PromisesFirstPagesAndReviewsFollowOneTemplate)
{
    // Phase index 0 maps to 一, index 1 to 二, and so on. Phases are checked above to number at most
    // 6, well inside these ten.
    static const QString ordinals = QStringLiteral("一二三四五六七八九十");
    std::map<QString, std::vector<std::string>> golden;
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            const std::string at = where(s, w);
            ASSERT_FALSE(w.slides.empty()) << at;
            const QStringList &first = w.slides.front().paras;
            // Page 1 must open with exactly the title and end with a 【重點】 paragraph.
            EXPECT_EQ(first.front(), w.title) << at << ": page 1 opens with the title";
            EXPECT_TRUE(first.back().startsWith(QStringLiteral("【重點】"))) << at << ": page 1 ends with 【重點】";
            if (w.title.contains(QStringLiteral("覆盤"))) {
                bool templated = w.title.startsWith(QStringLiteral("全季總覆盤："));
                // A review title is accepted when it starts with 全季總覆盤： or exactly equals
                // 第N階段覆盤：<name of phase N> for some phase. The loop stops at the first match.
                for (size_t i = 0; i < s.phases.size() && !templated; ++i)
                    templated = w.title == QStringLiteral("第%1階段覆盤：%2").arg(ordinals.at(i)).arg(s.phases[i].name);
                EXPECT_TRUE(templated) << at << ": a review is 第N階段覆盤：<phase> or 全季總覆盤：…";
            }
            if (!w.a)
                continue;
            EXPECT_TRUE(w.a->promise.startsWith(QStringLiteral("這週結束時，你能"))) << at << ": " << w.a->promise.toStdString();
            // golden is built outside the season loop, so golden sentences must be unique across
            // the whole course, compared after trimming.
            for (const QString &g : w.a->golden)
                golden[g.trimmed()].push_back(at);
        }
    }
    for (const auto &[sentence, lessons] : golden)
        EXPECT_EQ(lessons.size(), 1u) << sentence.toStdString() << " is the golden sentence of " << lessons.size()
                                      << " lessons, the first " << lessons.front();
}

namespace {

// The sentences of a text that are long enough to count as repeated when they
// come back (a short 「好。」 may well be said twice).
QStringList sentencesOf(const QString &text)
{
    // A sentence is a run ending in 。, ！ or ？. Text after the last terminator is dropped.
    static const QRegularExpression sentence(QStringLiteral("[^。！？]*[。！？]"));
    QStringList out;
    for (auto it = sentence.globalMatch(text); it.hasNext();) {
        QString s = it.next().captured(0).trimmed();
        // Only leading quote brackets are removed. In "「好。」零花錢…", the 」 that closes the first
        // quote begins the next match and is stripped there.
        s.remove(QRegularExpression(QStringLiteral("^[「」『』]+")));
        // Only sentences of at least 8 code points are kept. "好。" is 2 and drops out, while
        // "零花錢要穩定而且固定。" is 11 and stays.
        if (characters(s) >= 8)
            out << s;
    }
    return out;
}

// A lesson's texts grouped the way they are read in one go: a page, the deep
// reading, the feedback of one judgement …
std::vector<std::pair<std::string, QStringList>> lessonFields(const Season &s, const Week &w)
{
    // A repetition counts only within one group. The same sentence on two different pages, or in a
    // page and in the deep reading, passes.
    std::vector<std::pair<std::string, QStringList>> out;
    const std::string at = where(s, w);
    for (const Slide &slide : w.slides)
        out.emplace_back(at + " page " + std::to_string(slide.n), slide.paras);
    if (!w.a)
        return out;
    const LessonA &a = *w.a;
    out.emplace_back(at + " opening", a.opening);
    out.emplace_back(at + " cheatsheet", a.cheatsheet);
    out.emplace_back(at + " needtoknow", a.needtoknow);
    out.emplace_back(at + " misconceptions", a.misconceptions);
    out.emplace_back(at + " action", a.steps + a.bonusText);
    out.emplace_back(at + " golden", a.golden);
    for (const SceneChoice &c : a.choices) {
        out.emplace_back(at + " judgement 「" + c.scene.toStdString() + "」 options", c.options);
        // A judgement's feedback group also carries its situation and insight, so a feedback line
        // that repeats the insight is flagged.
        out.emplace_back(at + " judgement 「" + c.scene.toStdString() + "」 feedback",
                         c.fb + QStringList{c.sit, c.insight});
    }
    return out;
}

} // namespace

TEST(ShippedCourse, NoSentenceOrHeadingIsRepeated)
{
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            for (const auto &[at, paras] : lessonFields(s, w)) {
                // seen is reset per group, which is what limits the check to texts read in one go.
                QSet<QString> seen;
                for (const QString &p : paras)
                    for (const QString &sentence : sentencesOf(p)) {
                        EXPECT_FALSE(seen.contains(sentence)) << at << ": said twice: " << sentence.toStdString();
                        seen.insert(sentence);
                    }
            }
            // Each section once: in the slide deck (## headings across its pages) and
            // in the deep reading (### headings). The deep reading may take up a
            // section title of the slides; that is one section told twice over,
            // not a doubled one.
            QStringList slideParas;
            for (const Slide &slide : w.slides)
                slideParas += slide.paras;
            // Headings are compared after trimming. Slide "## " headings are pooled across all
            // pages of the deck, and deep-reading "### " headings come from needtoknow. The two
            // pools are checked apart.
            const auto onlyOnce = [&](const QStringList &paras, QLatin1String marker, const char *part) {
                QSet<QString> headings;
                for (const QString &p : paras) {
                    const QString t = p.trimmed();
                    if (!t.startsWith(marker))
                        continue;
                    EXPECT_FALSE(headings.contains(t)) << where(s, w) << " " << part << ": heading twice: " << t.toStdString();
                    headings.insert(t);
                }
            };
            onlyOnce(slideParas, QLatin1String("## "), "slides");
            if (w.a)
                onlyOnce(w.a->needtoknow, QLatin1String("### "), "deep reading");
        }
    }
}

TEST(ShippedCourse, RepetitionCheckReadsSentences)
{
    // The check above relies on this split: the 14-fold sentence it was written for
    // comes back as one sentence many times, short replies do not count.
    const QString s = QStringLiteral("日常家務是家人的份，不付錢。");
    const QStringList parts = sentencesOf(QStringLiteral("「好。」零花錢要穩定而且固定。") + s + s);
    EXPECT_EQ(parts, (QStringList{QStringLiteral("零花錢要穩定而且固定。"), s, s}));
}

TEST(ShippedCourse, OneFormOfEveryCharacter)
{
    // Variant forms of characters the course writes one way (the interface's
    // traditional forms): a mix would look careless and splits course search.
    static const char *variants[][2] = {
        {"卧", "臥"}, {"祕", "秘"}, {"占", "佔"}, {"裏", "裡"}, {"臺", "台"}, {"爲", "為"},
        {"够", "夠"}, {"温", "溫"}, {"啓", "啟"}, {"衆", "眾"}, {"綫", "線"}, {"峯", "峰"},
    };
    for (const Season &s : course().seasons)
        for (const Week &w : s.weeks)
            for (const auto &[at, text] : lessonTexts(s, w))
                for (const auto &v : variants)
                    EXPECT_FALSE(text.contains(QString::fromUtf8(v[0])))
                        << at << ": " << v[0] << " (the course writes " << v[1] << "): " << text.toStdString();
}

TEST(ShippedCourse, DeepReadingPagesOpenAlike)
{
    static const QString opener = QStringLiteral("深度學習稿：");
    int pages = 0;
    for (const Season &s : course().seasons)
        for (const Week &w : s.weeks)
            for (const Slide &slide : w.slides) {
                if (!slide.isDeepScript())
                    continue;
                ++pages;
                // value(0) gives an empty string on a page with no paragraphs, so such a page
                // fails here instead of reading past the list.
                const QString first = slide.paras.value(0);
                // The first paragraph must start with the opener and run at least two code points
                // past it, so an opener with one character after it still fails.
                EXPECT_TRUE(first.startsWith(opener) && characters(first) > characters(opener) + 1)
                    << where(s, w) << ": the deep-learning page opens 「" << first.left(20).toStdString() << "」";
            }
    EXPECT_GT(pages, 0);
}

TEST(ShippedCourse, JudgementOptionsQuoteWhatTheParentSays)
{
    // An option is what the parent says, in 「」 (it may lead with what they do:
    // 蹲下：「……」), or, where the parent says nothing, a stage direction in （）.
    for (const Season &s : course().seasons)
        for (const Week &w : s.weeks) {
            if (!w.a)
                continue;
            for (const SceneChoice &c : w.a->choices)
                for (const QString &o : c.options) {
                    // Quoted means a 「 with a 」 somewhere after the first 「. In "蹲下：「他累了。」" the 」
                    // follows, so it passes.
                    const bool quoted = o.contains(u'「') && o.indexOf(u'」') > o.indexOf(u'「');
                    // A stage direction is wrapped entirely in full-width parentheses and has no
                    // quotation mark at all.
                    const bool direction = o.startsWith(u'（') && o.endsWith(u'）') && !o.contains(u'「');
                    EXPECT_TRUE(quoted || direction) << where(s, w) << " 「" << c.scene.toStdString() << "」: "
                                                     << o.toStdString();
                }
        }
}

TEST(ShippedCourse, ANamedChildKeepsOneAge)
{
    // 「八歲的柏宇」 in one lesson and 「七歲的柏宇」 in another reads as a mistake.
    static const QRegularExpression named(
        QStringLiteral("([零一二兩三四五六七八九十]{1,3}(?:歲半?|個多?月大?))的(\\p{Han}{2})"));
    // Two-character words that follow an age without being a child's name. They are skipped so
    // that "三歲的孩子" and "五歲的孩子" do not clash.
    static const QSet<QString> notNames = {
        QStringLiteral("哥哥"), QStringLiteral("姐姐"), QStringLiteral("弟弟"), QStringLiteral("妹妹"),
        QStringLiteral("兒子"), QStringLiteral("女兒"), QStringLiteral("孩子"), QStringLiteral("寶寶"),
        QStringLiteral("孫子"), QStringLiteral("孫女"), QStringLiteral("老大"), QStringLiteral("老二"),
        QStringLiteral("小孩"), QStringLiteral("男孩"), QStringLiteral("女孩"), QStringLiteral("學生"),
        QStringLiteral("同學"), QStringLiteral("表哥"), QStringLiteral("表姐"), QStringLiteral("身體"),
    };
    std::map<QString, std::pair<QString, std::string>> firstSeen;  // name -> (age, where)
    for (const Season &s : course().seasons)
        for (const Week &w : s.weeks)
            for (const auto &[at, text] : lessonTexts(s, w))
                for (auto it = named.globalMatch(text); it.hasNext();) {
                    const auto m = it.next();
                    if (notNames.contains(m.captured(2)))
                        continue;
                    // try_emplace keeps the first age and place seen for a name and never
                    // overwrites them. Later uses are compared against that first one as strings,
                    // so "十個月" and "十個月大" count as different ages.
                    const auto [seen, inserted] = firstSeen.try_emplace(m.captured(2), m.captured(1), at);
                    EXPECT_TRUE(inserted || seen->second.first == m.captured(1))
                        << m.captured(2).toStdString() << " is " << seen->second.first.toStdString() << " in "
                        << seen->second.second << " but " << m.captured(1).toStdString() << " in " << at;
                }
    EXPECT_GT(firstSeen.size(), 20u);
}

namespace {

// Surface features of an option a reader could pick by without reading the
// situation. Each is a yes/no property of one option.
struct Cue {
    const char *name;
    // A captureless lambda converts to this plain function pointer, which is what lets kCues be a
    // constant array of lambdas.
    bool (*has)(const QString &);
};

bool containsAny(const QString &text, std::initializer_list<const char *> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char *w) { return text.contains(QString::fromUtf8(w)); });
}

// The order matters: the test of the guesser below reaches kCues[0] (question mark) and kCues[6]
// (two sentences) by index.
const Cue kCues[] = {
    {"question mark", [](const QString &o) { return o.contains(u'？') || o.contains(u'?'); }},
    {"negation", [](const QString &o) { return containsAny(o, {"不", "沒", "別", "無", "未", "莫", "勿"}); }},
    {"quotation", [](const QString &o) { return o.contains(u'「'); }},
    {"first person", [](const QString &o) { return o.contains(u'我'); }},
    {"softener",
     [](const QString &o) {
         return containsAny(o, {"吧", "呢", "喔", "哦", "呀", "啊", "嘛", "啦", "好嗎", "好不好", "一下"});
     }},
    {"exclamation", [](const QString &o) { return o.contains(u'！') || o.contains(u'!'); }},
    {"two sentences",
     [](const QString &o) {
         // A terminator followed later by any character other than 」, ） or whitespace. "「灑了。一起擦。」"
         // matches at the first 。; a single closing 。」 does not.
         static const QRegularExpression end(QStringLiteral("[。！？](?=.*[^」）\\s])"));
         return end.match(o).hasMatch();
     }},
};

struct CueRate {
    // Mean chance of a right guess over the judgements the cue separates, picking among options
    // with the cue (with) or without it (without).
    double with = 0, without = 0;  // expected share of right guesses
    int separated = 0;             // judgements where the cue tells the options apart
};

// A guesser that, wherever the feature tells the options apart, picks at random
// among the options that have it (or, for `without`, that lack it). By chance it
// is right in 1 of n; a rate well above that means the feature points to the
// right answer.
CueRate guessRate(const std::vector<const SceneChoice *> &judgements, const std::function<bool(const SceneChoice &, int)> &has)
{
    CueRate r;
    for (const SceneChoice *c : judgements) {
        std::vector<int> yes, no;
        // Option indices are split by whether the feature holds. Judgements where it holds for all
        // options or for none tell nothing and are skipped.
        for (int i = 0; i < int(c->options.size()); ++i)
            (has(*c, i) ? yes : no).push_back(i);
        if (yes.empty() || no.empty())
            continue;
        ++r.separated;
        const auto hit = [&](const std::vector<int> &pick) {
            // A random pick among the group is right with chance 1 / group size if the right index
            // is in the group, else 0. With options 0–2, the cue only on 0 and ok == 0, with gives
            // 1.0 and without gives 0.
            return std::count(pick.begin(), pick.end(), c->ok) ? 1.0 / double(pick.size()) : 0.0;
        };
        r.with += hit(yes);
        r.without += hit(no);
    }
    // Averaging only over separated judgements. With none, both rates stay 0, which the evidence
    // threshold in the caller ignores.
    if (r.separated > 0) {
        r.with /= r.separated;
        r.without /= r.separated;
    }
    return r;
}

} // namespace

TEST(ShippedCourse, NoSurfaceCuePointsToTheRightOption)
{
    // Read without the situation, an option's form must not give the answer away:
    // no feature may let a guesser beat 45 % (chance is about 33 %) over a season.
    constexpr double limit = 0.45;
    // Cues that separate fewer than 10 judgements are still printed but not asserted, since a few
    // lucky picks could push a rate over the limit.
    constexpr int evidence = 10;  // fewer separated judgements than this prove nothing
    for (const Season &s : course().seasons) {
        std::vector<const SceneChoice *> scored;
        for (const Week &w : s.weeks)
            if (w.a)
                for (const SceneChoice &c : w.a->choices)
                    if (c.ok >= 0)
                        scored.push_back(&c);
        ASSERT_FALSE(scored.empty()) << s.id.toStdString();
        std::vector<std::pair<std::string, CueRate>> rates;
        for (const Cue &cue : kCues)
            rates.emplace_back(cue.name, guessRate(scored, [&](const SceneChoice &c, int i) { return cue.has(c.options[i]); }));
        // The length cues mark every option tied at the extreme. With lengths 5, 9 and 9, both 9s
        // hold the feature and the guesser splits between them.
        const auto lengthIs = [](bool longest) {
            return [longest](const SceneChoice &c, int i) {
                int extreme = characters(c.options[0]);
                for (const QString &o : c.options)
                    extreme = longest ? std::max(extreme, characters(o)) : std::min(extreme, characters(o));
                return characters(c.options[i]) == extreme;
            };
        };
        rates.emplace_back("the longest", guessRate(scored, lengthIs(true)));
        rates.emplace_back("the shortest", guessRate(scored, lengthIs(false)));
        // The rates go to stdout for every cue, asserted or not, so the test log also serves as a
        // report.
        std::printf("%s: a guesser right by each surface cue (%zu scored judgements)\n", s.id.toUtf8().constData(),
                    scored.size());
        for (const auto &[name, r] : rates) {
            std::printf("  %-14s picking options with it %3.0f %%, without it %3.0f %%  (%d judgements told apart)\n",
                        name.c_str(), r.with * 100, r.without * 100, r.separated);
            if (r.separated < evidence)
                continue;
            EXPECT_LE(r.with, limit) << s.id.toStdString() << ": options with " << name << " are right too often";
            EXPECT_LE(r.without, limit) << s.id.toStdString() << ": options without " << name << " are right too often";
        }
    }
}

TEST(ShippedCourse, CueGuesserCountsOnlyJudgementsTheCueSeparates)
{
    // Three judgements: the feature is on the right option in the first, on a wrong
    // one in the second and on every option in the third (which tells nothing).
    SceneChoice a, b, c;
    a.options = {QStringLiteral("「甲？」"), QStringLiteral("「乙。」"), QStringLiteral("「丙。」")};
    a.ok = 0;
    b.options = {QStringLiteral("「甲。」"), QStringLiteral("「乙？」"), QStringLiteral("「丙。」")};
    b.ok = 0;
    c.options = {QStringLiteral("「甲？」"), QStringLiteral("「乙？」"), QStringLiteral("「丙？」")};
    c.ok = 2;
    // The predicate uses the question-mark cue. Judgement c has it on every option, so c is
    // skipped, leaving a and b.
    const CueRate r = guessRate({&a, &b, &c}, [](const SceneChoice &ch, int i) { return kCues[0].has(ch.options[i]); });
    EXPECT_EQ(r.separated, 2);
    EXPECT_DOUBLE_EQ(r.with, 0.5);             // right in a, wrong in b
    EXPECT_DOUBLE_EQ(r.without, (0 + 0.5) / 2);  // a: 乙/丙 wrong; b: 甲 or 丙, half right
    // Two sentences: a full stop inside the quotation before more words.
    EXPECT_TRUE(kCues[6].has(QStringLiteral("「灑了。一起擦。」")));
    EXPECT_FALSE(kCues[6].has(QStringLiteral("「灑了，一起擦。」")));
    EXPECT_TRUE(kCues[6].has(QStringLiteral("蹲下：「他累了。」回家再問。")));
}
