// The course as it ships, read through the program's own loaders: the shape
// rules lesson authors rely on (see docs/content-guide.md). A lesson that breaks
// one of them fails here with its season and week in the message.

#include "content/content.h"
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QSet>
#include <map>
#include <set>

using namespace quorvel;

namespace {

const Assets &shippedAssets()
{
    static const std::shared_ptr<Assets> assets = makeDirAssets(QStringLiteral(QUORVEL_SHIPPED_ASSETS));
    return *assets;
}

const Library &course()
{
    static const Library lib = loadLibrary(shippedAssets());
    return lib;
}

std::string where(const Season &s, const Week &w)
{
    return QStringLiteral("%1 week %2 「%3」").arg(s.id).arg(w.week).arg(w.title).toStdString();
}

// A paragraph the slide renderer shows as plain text (and so annotates).
bool isPlainParagraph(const QString &para)
{
    static const QRegularExpression image(QStringLiteral(R"(^!\[[^\]]*\]\(([^)]+)\)$)"));
    const QString t = para.trimmed();
    return !t.isEmpty() && !image.match(t).hasMatch() && !(t.startsWith(u'|') && t.endsWith(u'|'))
           && !t.startsWith(QLatin1String("## ")) && !t.startsWith(QLatin1String("- "));
}

// What course search scans for one lesson: season name, 第N周, title, every
// slide paragraph and every lecturer note.
QString searchText(const Season &s, const Week &w)
{
    QStringList lines{s.name, QStringLiteral("第%1周").arg(w.label), w.title};
    for (const Slide &slide : w.slides) {
        lines += slide.paras;
        if (slide.notes)
            lines << *slide.notes;
    }
    return lines.join(u'\n');
}

bool sameChoice(const SceneChoice &a, const SceneChoice &b)
{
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
            EXPECT_EQ(w.week, int(k) + 1) << where(s, w);  // numbered 1..n in file order
            EXPECT_EQ(w.label, QString::number(w.week)) << where(s, w);
            EXPECT_FALSE(w.missing) << where(s, w);
            EXPECT_FALSE(w.title.isEmpty()) << where(s, w);
            adapted += w.a ? 1 : 0;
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
            const auto phases = std::count_if(s.phases.begin(), s.phases.end(),
                                              [&](const Phase &p) { return p.from <= w.week && w.week <= p.to; });
            EXPECT_EQ(phases, 1) << where(s, w);
        }
        for (const Phase &p : s.phases) {
            EXPECT_FALSE(p.name.isEmpty());
            EXPECT_FALSE(p.sub.isEmpty()) << p.name.toStdString();
            const Week *last = s.weekByStart(p.to);
            ASSERT_NE(last, nullptr) << p.name.toStdString();
            EXPECT_TRUE(last->title.contains(QStringLiteral("覆盤"))) << where(s, *last);
        }
    }
}

TEST(ShippedCourse, SlidesFollowTheRendererAndCountTheirText)
{
    static const QRegularExpression image(QStringLiteral(R"(^!\[[^\]]*\]\(([^)]+)\)$)"));
    static const QRegularExpression separator(QStringLiteral(R"(^\|[\s:\-\|]+\|$)"));
    QSet<QString> images;
    for (const Season &s : course().seasons) {
        for (const Week &w : s.weeks) {
            // chars is the UTF-16 length of every paragraph of every slide,
            // the deep-learning script included, notes not.
            int chars = 0, pages = 0;
            for (const Slide &slide : w.slides) {
                pages += slide.isDeepScript() ? 0 : 1;
                EXPECT_FALSE(slide.paras.isEmpty()) << where(s, w) << " page " << slide.n;
                for (qsizetype i = 0; i < slide.paras.size(); ++i) {
                    const QString t = slide.paras[i].trimmed();
                    chars += int(slide.paras[i].size());
                    const std::string at = where(s, w) + " page " + std::to_string(slide.n) + ": " + t.toStdString();
                    EXPECT_FALSE(t.isEmpty()) << at;
                    // Only "## " makes a heading; "#" or "###" would show as text.
                    EXPECT_TRUE(!t.startsWith(u'#') || t.startsWith(QLatin1String("## "))) << at;
                    EXPECT_FALSE(t.contains(QLatin1String("**")) && !t.startsWith(u'|')) << at;
                    if (const auto m = image.match(t); m.hasMatch()) {
                        images.insert(m.captured(1));
                        EXPECT_TRUE(shippedAssets().read(m.captured(1)).has_value()) << at;
                    }
                    // A table's first row is followed by its separator row.
                    const bool row = t.startsWith(u'|') && t.endsWith(u'|') && !separator.match(t).hasMatch();
                    const bool firstRow = row && (i == 0 || !slide.paras[i - 1].trimmed().startsWith(u'|'));
                    if (firstRow) {
                        EXPECT_TRUE(i + 1 < slide.paras.size() && separator.match(slide.paras[i + 1].trimmed()).hasMatch())
                            << at;
                    }
                }
            }
            EXPECT_EQ(w.chars, chars) << where(s, w);
            EXPECT_EQ(w.slideCount, int(w.slides.size())) << where(s, w);
            EXPECT_GE(pages, 6) << where(s, w);
            EXPECT_LE(pages, 14) << where(s, w);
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
                EXPECT_TRUE(c.ok >= -1 && c.ok < c.options.size()) << at << " " << c.scene.toStdString();
                noFit += c.ok == -1 ? 1 : 0;
            }
            EXPECT_FALSE(a.cheatsheet.isEmpty()) << at;
            EXPECT_FALSE(a.speedtips.isEmpty()) << at;
            for (const QString &tip : a.speedtips) {
                const QStringList parts = tip.split(u'|');
                EXPECT_TRUE(parts.size() == 3 && !parts.contains(QString())) << at << ": " << tip.toStdString();
            }
            EXPECT_FALSE(a.needtoknow.isEmpty() || a.misconceptions.isEmpty()) << at;
            EXPECT_NE(a.mainTitle, QStringLiteral("本週動作")) << at << ": the action has its own title";
            EXPECT_GE(a.steps.size(), 3) << at;
            EXPECT_LE(a.steps.size(), 5) << at;
            EXPECT_FALSE(a.bonusTitle.isEmpty() || a.bonusText.isEmpty()) << at;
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
    EXPECT_EQ(lib.scenes.size(), judgements);  // taken from the lessons, none left behind
    for (const SceneItem &item : lib.scenes) {
        const std::string at = item.id.toStdString();
        EXPECT_TRUE(ids.insert(item.id).second) << at << " is not unique";
        const Season *s = lib.season(item.season);
        ASSERT_NE(s, nullptr) << at;
        const Week *w = s->weekByStart(item.week);
        ASSERT_NE(w, nullptr) << at;
        EXPECT_FALSE(w->missing) << at;
        EXPECT_EQ(item.lesson, w->title) << at;
        ASSERT_TRUE(w->a) << at;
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
        const auto hits = std::count_if(lib.scenes.begin(), lib.scenes.end(),
                                        [&](const SceneItem &it) { return it.haystack().contains(q); });
        EXPECT_GE(hits, 3) << word;
    }
    // The course search chips: lower-cased match over the lessons' search text.
    for (const char *word : {"共情", "焦慮", "零花錢", "屏幕", "家庭會議", "鼓勵", "夫妻", "AI"}) {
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
    const auto doc = nlohmann::json::parse(text->constData(), text->constData() + text->size());
    const auto &entries = doc.at("lessons");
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
        EXPECT_EQ(e.value("sid", ""), s->id.toStdString()) << at;
        EXPECT_EQ(e.value("week", -1), w->week) << at;
        EXPECT_EQ(e.value("title", ""), w->title.toStdString()) << at;
        EXPECT_EQ(e.at("url"), "recordings/" + at + ".mp3");
        EXPECT_TRUE(e.at("bytes").is_number_integer() && e.at("bytes").get<long>() > 0) << at;
        EXPECT_TRUE(e.at("seconds").is_number() && e.at("seconds").get<double>() > 0) << at;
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
    EXPECT_EQ(seen.size(), lessons);
    for (const auto &[key, count] : seen)
        EXPECT_EQ(count, 1) << key.toStdString();
}

TEST(ShippedCourse, ReadingAidsAnnotateCharactersTheLessonShows)
{
    const Phonetics phonetics = Phonetics::load(shippedAssets());
    int lessons = 0;
    for (auto season = phonetics.table.cbegin(); season != phonetics.table.cend(); ++season) {
        const Season *s = course().season(season.key());
        ASSERT_NE(s, nullptr) << season.key().toStdString();
        for (auto week = season->cbegin(); week != season->cend(); ++week) {
            const Week *w = s->weekByStart(week.key().toInt());
            ASSERT_NE(w, nullptr) << season.key().toStdString() << " week " << week.key().toStdString();
            ++lessons;
            QString shown;
            for (const Slide &slide : w->slides)
                for (const QString &p : slide.paras)
                    if (isPlainParagraph(p))
                        shown += p;
            for (auto aid = week->cbegin(); aid != week->cend(); ++aid) {
                const std::string at = where(*s, *w) + " " + aid.key().toStdString();
                EXPECT_EQ(aid.key().toUcs4().size(), 1) << at;
                EXPECT_FALSE(aid.value().isEmpty()) << at;
                // Annotation applies to plain paragraphs only; elsewhere it never shows.
                EXPECT_TRUE(shown.contains(aid.key())) << at;
            }
        }
    }
    EXPECT_GE(lessons, 30);
}
