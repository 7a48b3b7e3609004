#include "read_aloud/ecma_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QtGlobal>
#include <cstdint>
#include <stdexcept>

namespace quorvel {

namespace {

// Members of the ECMAScript \s set, written for use inside a PCRE2 class.
// PCRE2's own \s differs (no U+FEFF, locale-dependent), so it is never used.
constexpr QStringView kSpaceMembers =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// Every rejection in this file ends here, so a bad pattern fails when the regex is constructed,
// naming both the problem and the pattern.
[[noreturn]] void unsupported(QStringView pattern, const char *what)
{
    throw std::logic_error(std::string("EcmaRegex: ") + what + " in " + pattern.toString().toStdString());
}

// Per-thread match state: a match block large enough for every pattern we
// compile, and room for long backtracking runs (a reference followed by
// thousands of verse numbers). An ECMAScript engine has no such limits worth
// speaking of, so ours are set far above anything a line of text needs.
struct MatchState {
    // Built once per thread on the first exec; the match data holds kMaxGroups + 1 offset pairs,
    // room for group 0 and every capture the constructor allows.
    MatchState()
        : data(pcre2_match_data_create(EcmaRegex::kMaxGroups + 1, nullptr)),
          context(pcre2_match_context_create(nullptr)),
          jitStack(pcre2_jit_stack_create(64 * 1024, 32 * 1024 * 1024, nullptr))
    {
        // The JIT stack starts at 64 KiB and may grow to 32 MiB. Both limits are set to the
        // maximum, so long backtracking runs end in a result rather than a limit error.
        pcre2_jit_stack_assign(context, nullptr, jitStack);
        pcre2_set_match_limit(context, UINT32_MAX);
        pcre2_set_depth_limit(context, UINT32_MAX);
    }
    ~MatchState()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    MatchState(const MatchState &) = delete;
    MatchState &operator=(const MatchState &) = delete;
    pcre2_match_data *data;
    pcre2_match_context *context;
    pcre2_jit_stack *jitStack;
};

// Gives pcre2_match a real pointer even for an empty view, whose utf16() may be null.
PCRE2_SPTR subjectPtr(QStringView s)
{
    static constexpr char16_t empty[] = u"";
    return reinterpret_cast<PCRE2_SPTR>(s.isEmpty() ? empty : s.utf16());
}

} // namespace

QString EcmaRegex::toPcre(QStringView p)
{
    QString out;
    out.reserve(p.size() + 64);
    bool inClass = false;
    // One pass; inClass matters because an escape expands differently inside brackets. For
    // example, "\d+" becomes "[0-9]+", while "[\d.]" becomes "[0-9.]", the dot copied as it
    // stands.
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\') {
            if (i + 1 >= p.size())
                unsupported(p, "trailing backslash");
            const QChar d = p[++i];
            if (d == u's') {
                out += inClass ? kSpaceMembers.toString() : QLatin1Char('[') + kSpaceMembers.toString() + QLatin1Char(']');
            } else if (d == u'd') {
                out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]");
            } else if (d == u'S' || d == u'D') {
                // A negated set cannot be written as members of the class around it.
                if (inClass)
                    unsupported(p, "negated class escape inside a class");
                out += d == u'S' ? QLatin1String("[^") + kSpaceMembers.toString() + QLatin1Char(']') : QStringLiteral("[^0-9]");
            } else if (d == u'u') {
                if (i + 4 >= p.size())
                    unsupported(p, "short \\u escape");
                out += QStringLiteral("\\x{");
                out += p.sliced(i + 1, 4);
                out += u'}';
                i += 4;
            } else {
                out += c;
                out += d;
            }
            continue;
        }
        if (inClass) {
            if (c == u']')
                inClass = false;
            out += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            out += c;
            // The caret is copied now, so the next check sees "[^]" as well as "[]".
            if (i + 1 < p.size() && p[i + 1] == u'^')
                out += p[++i];
            // ECMAScript reads "[]" and "[^]" differently from PCRE2.
            if (i + 1 < p.size() && p[i + 1] == u']')
                unsupported(p, "empty class");
        } else if (c == u'.') {
            // As in ECMAScript, the dot excludes only the four line terminators.
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
        } else {
            out += c;
        }
    }
    if (inClass)
        unsupported(p, "unterminated class");
    return out;
}

EcmaRegex::EcmaRegex(QStringView ecmaPattern)
{
    const QString src = toPcre(ecmaPattern);
    int err = 0;
    PCRE2_SIZE errAt = 0;
    // DOLLAR_ENDONLY keeps $ from matching before a final newline; NEVER_UTF and NEVER_UCP keep
    // code units separate and classes ASCII.
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(src.utf16()), PCRE2_SIZE(src.size()),
                           PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C,
                           &err, &errAt, nullptr);
    if (!m_code) {
        // With 16-bit units the message comes back as UTF-16 and is turned into UTF-8 for the
        // exception.
        PCRE2_UCHAR msg[256];
        pcre2_get_error_message(err, msg, 256);
        unsupported(ecmaPattern, QString::fromUtf16(reinterpret_cast<const char16_t *>(msg)).toUtf8().constData());
    }
    uint32_t groups = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &groups);
    if (groups > uint32_t(kMaxGroups)) {
        // Freed here because no destructor runs when a constructor throws.
        pcre2_code_free(m_code);
        unsupported(ecmaPattern, "too many groups");
    }
    m_groups = int(groups);
    // Without JIT support the interpreter gives the same results, only slower.
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
}

EcmaRegex::~EcmaRegex()
{
    pcre2_code_free(m_code);
}

bool EcmaRegex::exec(QStringView subject, qsizetype from, Match &m) const
{
    // from may equal the length, so an empty match at the very end can still be found; replaceAll
    // relies on this.
    if (from < 0 || from > subject.size())
        return false;
    // Per-thread state lets several threads call this const method on one regex without sharing
    // match data.
    thread_local MatchState ms;
    int rc = pcre2_match(m_code, subjectPtr(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), 0, ms.data,
                         ms.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The interpreter keeps its backtracking frames on the heap.
        rc = pcre2_match(m_code, subjectPtr(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), PCRE2_NO_JIT,
                         ms.data, ms.context);
    }
    // A result of 0 would mean the offset vector is too small, which the group cap rules out.
    if (rc <= 0) {
        if (rc != PCRE2_ERROR_NOMATCH)
            qWarning("EcmaRegex: match failed with PCRE2 error %d", rc);
        return false;
    }
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(ms.data);
    m.subject = subject;
    // Every slot is written, so a reused Match keeps nothing from an earlier match. Groups past
    // m_groups, or at or past rc (one more than the highest group set), get -1.
    for (int g = 0; g <= kMaxGroups; ++g) {
        const bool set = g <= m_groups && g < rc && ov[2 * g] != PCRE2_UNSET;
        m.spans[2 * g] = set ? qsizetype(ov[2 * g]) : -1;
        m.spans[2 * g + 1] = set ? qsizetype(ov[2 * g + 1]) : -1;
    }
    return true;
}

bool EcmaRegex::test(QStringView subject) const
{
    Match m;
    return exec(subject, 0, m);
}

qsizetype EcmaRegex::indexIn(QStringView subject) const
{
    Match m;
    return exec(subject, 0, m) ? m.start() : -1;
}

} // namespace quorvel
