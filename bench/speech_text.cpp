// Speech text preparation: throughput of planChunks on lesson-like text, and
// the cost of preparing one whole lesson's speech plan.
#include "content/content.h"
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <random>

using namespace quorvel;

namespace {

// Converts a UTF-8 literal. Every text in these benchmarks is built from UTF-8 source strings.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Lesson-like lines: mostly prose, with the markup, decoration, symbols and
// references that course texts carry in realistic proportions.
class LessonTextGen {
public:
    // The same seed yields the same text on every run, so figures compare across builds.
    explicit LessonTextGen(unsigned seed) : m_rng(seed) {}

    QString sentence()
    {
        static const char *const parts[] = {
            "孩子在情緒上來的時候", "父母先讓自己慢下來", "蹲下來看着孩子的眼睛", "用平靜的語氣說出你看見的",
            "不急着講道理", "給彼此一點時間", "晚餐時可以聊一聊今天", "把注意力放回關係上", "記得肯定孩子的努力",
            "這一週試着每天做一次", "如果做不到也沒關係", "慢慢地孩子會感受到被理解", "我們一起練習等待",
            "先聽完再回應", "睡前留十分鐘陪伴", "孩子興奮的時候也需要引導",
        };
        // The first two entries are clause breaks. A sentence's final ending is drawn from indices
        // 2 to 6.
        static const char *const ends[] = {"，", "，", "。", "。", "！", "？", "；"};
        QString s;
        // Two to five clauses per sentence.
        const int n = 2 + int(m_rng() % 4);
        for (int i = 0; i < n; ++i) {
            s += q(parts[m_rng() % std::size(parts)]);
            s += q(i + 1 == n ? ends[2 + m_rng() % 5] : ends[m_rng() % 2]);
        }
        return s;
    }

    QString line()
    {
        const unsigned r = m_rng() % 100;
        if (r < 50)
            return sentence();
        if (r < 60)  // a long paragraph that the packer has to cut
            return sentence() + sentence() + sentence() + sentence() + sentence();
        if (r < 66)
            return q("## ") + sentence();
        if (r < 74)
            return q("- ") + sentence();
        if (r < 78)
            return QString::number(1 + m_rng() % 9) + q(". ") + sentence();
        if (r < 81)
            return q("| 情境 | 做法 | 說明 |");
        if (r < 83)
            return q("|---|---|---|");
        if (r < 85)
            return q("────────────");
        if (r < 88)
            return q("【重點】") + sentence();
        if (r < 91)
            return q("🌱 ") + sentence() + q(" ✅");
        if (r < 94)
            return q("**") + sentence() + q("**") + sentence();
        if (r < 97)
            return sentence() + q("（參《約翰福音》3:16-18、20；又見羅馬書8:28）");
        return QString();
    }

    // Appends whole lines until the UTF-8 size, counting each newline, reaches utf8Bytes. The
    // result therefore never stops mid-line and overshoots by less than one line.
    QString text(qsizetype utf8Bytes)
    {
        QString out;
        qsizetype bytes = 0;
        while (bytes < utf8Bytes) {
            const QString l = line();
            bytes += l.toUtf8().size() + 1;
            out += l;
            out += u'\n';
        }
        return out;
    }

private:
    std::mt19937 m_rng;
};

void BM_PlanChunks(benchmark::State &state)
{
    // range(0) is in MiB: Arg(4) gives a target of 4 << 20 = 4,194,304 bytes.
    const QString text = LessonTextGen(7).text(state.range(0) << 20);
    // Measured after generation because the text overshoots its target; the throughput figure uses
    // this size.
    const qsizetype bytes = text.toUtf8().size();
    planChunks(text.left(2000));  // compile the patterns outside the timing
    qsizetype chunks = 0;
    for (auto _ : state) {
        const QStringList out = planChunks(text);
        // The count from the last iteration is the one reported.
        chunks = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["utf16_units"] = double(text.size());
    state.counters["chunks"] = double(chunks);
}
BENCHMARK(BM_PlanChunks)->Arg(4)->Unit(benchmark::kMillisecond);

// Lines full of references: the expensive pass on its own.
void BM_CleanLineWithReferences(benchmark::State &state)
{
    const QStringList lines = {
        q("參《約翰福音》3:16-18、20，又見羅馬書8:28；詩篇23:1、4，（5:3）也可以讀。"),
        q("今天可3:2，晚上10:30一起讀哥林多前書13:4~7、13，再看4:2。"),
        q("孩子問：爸爸，什麼是愛？我們讀了林前13:4-7，然後聊了很久。"),
    };
    // A first call outside the timing, as in BM_PlanChunks.
    _cleanLine(lines.first());
    qsizetype units = 0;
    for (const QString &l : lines)
        units += l.size();
    for (auto _ : state)
        for (const QString &l : lines)
            benchmark::DoNotOptimize(_cleanLine(l));
    // kIsIterationInvariantRate multiplies units by the iteration count and divides by the elapsed
    // time, which gives UTF-16 units per second over all three lines.
    state.counters["units/s"] = benchmark::Counter(double(units), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CleanLineWithReferences);

Week slideLesson()
{
    // Seed 11 means every call yields the same 24 slides of 6 lines each, with notes on every
    // third slide (8 notes).
    LessonTextGen gen(11);
    Week w;
    w.week = 5;
    w.label = q("5");
    w.title = q("情緒來的時候");
    for (int n = 1; n <= 24; ++n) {
        Slide s;
        s.n = n;
        for (int i = 0; i < 6; ++i)
            s.paras.append(gen.line());
        if (n % 3 == 0)
            s.notes = gen.sentence();
        w.slides.push_back(s);
    }
    w.slideCount = int(w.slides.size());
    return w;
}

Week adaptedLesson()
{
    // The slides come from slideLesson's own seed, so they match BM_LessonPlanSlides. The
    // difference between the two benchmarks is therefore the added part.
    LessonTextGen gen(13);
    Week w = slideLesson();
    LessonA a;
    for (int i = 0; i < 6; ++i)
        a.opening.append(gen.sentence());
    a.promise = gen.sentence();
    for (int i = 0; i < 4; ++i) {
        SceneChoice c;
        c.sit = gen.sentence();
        c.options = QStringList{gen.sentence(), gen.sentence(), gen.sentence()};
        // fb is a copy of the options, and ok runs 0, 1, 2, 0 over the four choices.
        c.fb = c.options;
        c.ok = i % 3;
        c.insight = gen.sentence();
        a.choices.push_back(c);
    }
    a.mainTitle = q("每天等三秒");
    for (int i = 0; i < 5; ++i)
        a.steps.append(gen.sentence());
    a.golden = QStringList{gen.sentence(), gen.sentence(), gen.sentence()};
    a.talk = gen.sentence();
    w.a = a;
    return w;
}

// Sums the UTF-16 lengths of every line in every section.
qsizetype spokenUnits(const std::vector<SpeechSection> &sections)
{
    qsizetype n = 0;
    for (const auto &s : sections)
        for (const QString &l : s.lines)
            n += l.size();
    return n;
}

// What the lesson screen does when a lesson opens: its sections' lines, then the plan.
void preparePlan(benchmark::State &state, const Week &week)
{
    // A call outside the timing on a short text that includes a digit-colon reference.
    planChunks(q("預熱 3:16"));
    for (auto _ : state) {
        // Each iteration redoes the whole chain: the sections, the blocks, then the plan.
        const SpeechPlan plan = buildSpeechPlan(toSpeechBlocks(lessonSpeechSections(week)), splitForSpeech);
        benchmark::DoNotOptimize(plan);
    }
    // Computed once after the loop, so it costs nothing in the timing.
    state.counters["utf16_units"] = double(spokenUnits(lessonSpeechSections(week)));
}

void BM_LessonPlanSlides(benchmark::State &state)
{
    preparePlan(state, slideLesson());
}
BENCHMARK(BM_LessonPlanSlides)->Unit(benchmark::kMicrosecond);

void BM_LessonPlanAdapted(benchmark::State &state)
{
    preparePlan(state, adaptedLesson());
}
BENCHMARK(BM_LessonPlanAdapted)->Unit(benchmark::kMicrosecond);


// One very long line of a given shape, through the whole pipeline, in MB/s
// of UTF-8. Every shape must take time linear in its length (the same MB/s
// at both lengths): a line of rule signs, of markup or of reference-like
// digits as long as a whole course file is still prepared in milliseconds.
struct LineShape {
    const char *name;
    const char *head;    // once at the start
    const char *unit;    // repeated to the length
    const char *tail;    // once at the end
};

const LineShape kLineShapes[] = {
    {"rule", "", "─", ""},
    {"title_then_rule", "標題", "─", ""},
    {"rule_then_word", "", "─", "字"},
    {"rule_broken_at_end", "", "─", " ─"},
    {"rule_runs_with_gaps", "", "──x", "──"},
    {"mixed_rule_signs", "", "═_=－—━", ""},
    {"rule_line_chars_then_word", "", "-·?>", "字"},
    {"table_rule_then_word", "|", "-|", "字"},
    {"table_spaces_then_word", "|", " :", "|字"},
    {"bold_openers", "", "**字", ""},
    {"stars", "", "*", "字"},
    {"heading_hashes", "", "#", "字"},
    {"labels_unclosed", "", "【字", ""},
    {"labels_closed", "", "【字】", ""},
    {"bare_verses", "（", "1:2", ""},
    {"bare_verses_spaced", "（", "1 : 2 ", ""},
    {"colons_and_digits", "羅馬書", "12:", ""},
    {"verse_ref_tails", "羅馬書1:1", "-2、", ""},
    {"verse_ref_tail_spaces", "羅馬書1:1", "- ", ""},
    {"books_no_colon", "", "羅馬書", "1:1"},
    {"book_marks", "", "《創", "》1:1"},
    {"digits", "", "1234567890", ""},
    {"spaces_then_word", "字", "\u3000 ", "字"},
    {"emoji_and_spaces", "", "🌱 ", "字"},
    {"polyphones", "", "着重着急", ""},
    {"sentence_ends", "", "。", ""},
    {"one_sentence", "", "字", ""},
    {"one_symbol_emoji", "", "🌱", ""},
    {"one_symbol_pipe", "", "|", ""},
    {"one_symbol_colon", "", "：", ""},
    {"one_symbol_bracket", "", "【", ""},
    {"one_symbol_digit", "（", "1", ":1"},
    {"one_symbol_comma", "約3:16", "，", ""},
};

QString shapeLine(const LineShape &shape, qsizetype length)
{
    const QString unit = q(shape.unit);
    QString line = q(shape.head);
    const QString tail = q(shape.tail);
    // Length is in UTF-16 units, and the unit repeats only while one more unit and the tail still
    // fit. For example, unit "🌱 " is 3 units and tail "字" is 1. At length 20000 this gives 6666
    // units (19998), since 19998 + 3 + 1 > 20000, and the tail makes 19999. If head and tail alone
    // exceed length, the line is just head and tail.
    while (line.size() + unit.size() + tail.size() <= length)
        line += unit;
    line += tail;
    return line;
}

void BM_LongLine(benchmark::State &state)
{
    // range(0) is an index into kLineShapes, so the table's order fixes each argument number.
    const LineShape &shape = kLineShapes[state.range(0)];
    const QString line = shapeLine(shape, state.range(1));
    planChunks(q("預熱 3:16"));
    for (auto _ : state)
        benchmark::DoNotOptimize(planChunks(line));
    state.SetLabel(shape.name);
    // Throughput counts UTF-8 bytes, which differ from UTF-16 units: "─" is one unit but 3 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * line.toUtf8().size());
    state.counters["utf16_units"] = double(line.size());
}

void longLineArgs(benchmark::internal::Benchmark *b)
{
    // 33 shapes × 3 lengths gives 99 runs. Each length is 4× the one before, so linear time shows
    // the same MB/s at all three. Quadratic time would lose 4× of MB/s at each step.
    for (int i = 0; i < int(std::size(kLineShapes)); ++i)
        for (const int64_t length : {20000, 80000, 320000})
            b->Args({i, length});
}
BENCHMARK(BM_LongLine)->Apply(longLineArgs)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
