// fuzz-target-links: quorvel_fuzz_speech
// The speech text pipeline and the speech plan over any UTF-16 text (lone
// surrogates, odd white space and control units included): the input's bytes
// are its code units, little-endian. Besides crashes and sanitizer reports,
// the promises the pipeline makes are checked: chunks are never empty and
// never start or end with white space, a plan's three lists stay parallel,
// and cleaned text spoken again is already clean of line breaks inside lines.
#include "read_aloud/reading_plan.h"
#include "read_aloud/speech_text.h"
#include "read_aloud/speech_text_internal.h"

#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkChunks(const QStringList &chunks)
{
    for (const QString &c : chunks) {
        check(!c.isEmpty());
        check(!isSpeechTrimSpace(c.front().unicode()) && !isSpeechTrimSpace(c.back().unicode()));
        check(!c.contains(u'\n'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));

    const QString spoken = buildSpeechText(text);
    if (!spoken.isEmpty())
        for (const QStringView line : QStringView(spoken).tokenize(u'\n'))
            check(!line.isEmpty());
    checkChunks(splitForSpeech(spoken));
    checkChunks(planChunks(text));
    (void)_expandVerseRefs(text);

    // The plan: blocks separated by blank lines, each line of a block one
    // spoken line of the screen.
    std::vector<SpeechBlock> blocks;
    int index = 0;
    for (const QStringView part : QStringView(text).split(u"\n\n")) {
        SpeechBlock b;
        b.index = index++;
        for (const QStringView line : part.split(u'\n'))
            b.lines.append(line.toString());
        blocks.push_back(std::move(b));
    }
    const SpeechPlan plan = buildSpeechPlan(blocks, splitForSpeech);
    check(plan.chunks.size() == plan.blockOf.size() && plan.chunks.size() == plan.lineOf.size());
    checkChunks(plan.chunks);
    for (qsizetype i = 0; i < plan.length(); ++i) {
        check(plan.blockOf[i] >= 0 && plan.blockOf[i] < int(blocks.size()));
        check(i == 0 || plan.blockOf[i] >= plan.blockOf[i - 1]);
        check(plan.lineOf[i] >= 0 && plan.lineOf[i] < blocks[size_t(plan.blockOf[i])].lines.size());
    }
    return 0;
}
