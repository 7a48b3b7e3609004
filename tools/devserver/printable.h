#pragma once
// Outside text on its way to a log or a terminal. A stored feedback text or a
// request path may carry a line break (a forged log line), an escape
// sequence (a terminal that changes its title or colours) or a bidi override
// (a line that reads differently from what it holds); all of them are shown
// as visible escapes instead.

#include <string>
#include <string_view>

namespace quorvel::devserver {

// `text` with every control character (C0, DEL, C1), every format character
// (bidi controls, zero-width characters, tags, …), the line and paragraph
// separators and every byte that is not valid UTF-8 written as an escape
// ("\n", "\x1b", "\u202e", "\U000e0001"); a backslash is doubled so escapes
// stay unambiguous. Everything else, Han characters included, is kept.
std::string printable(std::string_view text);

// Whether a code point is one `printable` escapes.
bool isHiddenCodePoint(char32_t cp);

} // namespace quorvel::devserver
