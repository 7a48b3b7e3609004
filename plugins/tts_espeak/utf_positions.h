#pragma once
// espeak-ng reports where a word is as a 1-based count of code points of the
// UTF-8 text it was given; the application counts UTF-16 code units. These
// map one onto the other. (espeak's own UTF-16 input mode would avoid this
// but drops characters outside the Basic Multilingual Plane.)

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::espeak {

// The UTF-16 offset of every code point of `text`, plus text.size() at the
// end. A lone surrogate is one code point, as it becomes one replacement
// character in UTF-8.
inline std::vector<int> codePointOffsets(const QString &text)
{
    std::vector<int> out;
    out.reserve(std::size_t(text.size()) + 1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.push_back(int(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    out.push_back(int(text.size()));
    return out;
}

// The UTF-16 span [start, end) of a word at 1-based code point `position`
// with `length` code points; none for an empty or out-of-range word.
inline std::optional<std::pair<int, int>> wordSpan(const std::vector<int> &offsets, int position, int length)
{
    const int count = int(offsets.size()) - 1;  // code points in the text
    if (length <= 0 || position < 1 || position > count)
        return std::nullopt;
    const int first = position - 1;
    const int last = std::min(first + length, count);
    return std::make_pair(offsets[std::size_t(first)], offsets[std::size_t(last)]);
}

} // namespace quorvel::espeak
