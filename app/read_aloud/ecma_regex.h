#pragma once
// Regular expressions that behave as ECMAScript ones do in non-Unicode mode:
// classes match single UTF-16 code units, \s is the ECMAScript white-space set,
// \d is ASCII only, ^ and $ anchor at the ends of the whole input. Built on
// PCRE2's 16-bit library in non-UTF mode (lone surrogates are ordinary units).

#include <QString>
#include <QStringView>
#include <array>
#include <utility>

struct pcre2_real_code_16;

namespace quorvel {

class EcmaRegex {
public:
    static constexpr int kMaxGroups = 9;

    struct Match {
        QStringView subject;
        // [2g] and [2g+1] bound group g (0 is the whole match); -1 when the
        // group took no part in the match.
        std::array<qsizetype, 2 * (kMaxGroups + 1)> spans{};

        qsizetype start() const { return spans[0]; }
        qsizetype end() const { return spans[1]; }
        QStringView matched() const { return group(0); }
        bool has(int g) const { return spans[2 * g] >= 0; }
        QStringView group(int g) const
        {
            return has(g) ? subject.sliced(spans[2 * g], spans[2 * g + 1] - spans[2 * g]) : QStringView();
        }
    };

    // The pattern is ECMAScript source; a pattern that cannot be compiled is a
    // programming error and throws std::logic_error.
    explicit EcmaRegex(QStringView ecmaPattern);
    ~EcmaRegex();
    EcmaRegex(const EcmaRegex &) = delete;
    EcmaRegex &operator=(const EcmaRegex &) = delete;

    // Leftmost match at or after `from`.
    bool exec(QStringView subject, qsizetype from, Match &m) const;
    bool test(QStringView subject) const;
    // Start of the leftmost match, or -1.
    qsizetype indexIn(QStringView subject) const;

    // Global replace: non-overlapping matches from left to right; replaced
    // text is never scanned again. `f(match, out)` appends the substitute.
    template <typename F>
    QString replaceAll(const QString &subject, F &&f) const
    {
        Match m;
        if (!exec(subject, 0, m))
            return subject;
        QString out;
        out.reserve(subject.size());
        qsizetype done = 0;
        qsizetype from = 0;
        do {
            out.append(QStringView(subject).sliced(done, m.start() - done));
            f(std::as_const(m), out);
            done = m.end();
            // An empty match moves on by one code unit, as in ECMAScript.
            from = m.end() == m.start() ? m.end() + 1 : m.end();
        } while (from <= subject.size() && exec(subject, from, m));
        out.append(QStringView(subject).sliced(done));
        return out;
    }

    QString removeAll(const QString &subject) const
    {
        return replaceAll(subject, [](const Match &, QString &) {});
    }

    int groupCount() const { return m_groups; }

    // The PCRE2 source for an ECMAScript pattern (exposed for tests).
    static QString toPcre(QStringView ecmaPattern);

private:
    pcre2_real_code_16 *m_code = nullptr;
    int m_groups = 0;
};

} // namespace quorvel
