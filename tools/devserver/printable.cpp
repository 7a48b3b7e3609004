/*
 * Makes text safe to show on one line. Valid UTF-8 is copied through, except for backslash,
 * newline, carriage return and tab, which become two-character escapes. Control and format code
 * points become hex escapes. Each byte that does not start a valid sequence becomes \xHH and only
 * that byte is consumed, so a broken sequence never hides the valid characters after it.
 */
#include "printable.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace quorvel::devserver {

namespace {
struct Range {
    char32_t first;
    char32_t last;
};

// The format characters (general category Cf) of Unicode 15 and the two
// separators (Zl, Zp), in order of code point.
constexpr std::array<Range, 21> kFormat = {{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

// The code point of the UTF-8 sequence at the start of `s` and its length;
// length 0 when the bytes there are not valid UTF-8 (overlong forms and
// surrogates included).
std::pair<char32_t, size_t> decode(std::string_view s)
{
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4
    // would exceed 0x10FFFF, so all of these are rejected here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        return {0, 0};
    }
    // A sequence truncated by the end of the view is invalid, not read past.
    if (s.size() < length)
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return {0, 0};
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // The minimum catches longer overlong forms: for example, E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0, 0};
    return {cp, length};
}

void appendHex(std::string &out, const char *prefix, unsigned value, int digits)
{
    char buf[16];
    // The largest output, "\U" plus 8 digits plus the terminator, fits in 11 bytes.
    std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
    out += buf;
}
} // namespace

bool isHiddenCodePoint(char32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
        return true;
    // The ranges are sorted and do not overlap, so cp is inside one only if it lies at or after
    // the first range ending at or past it. For example, 0x2030 lands on {0x2060, 0x2064} and is
    // not hidden.
    const auto it = std::find_if(kFormat.begin(), kFormat.end(), [cp](const Range &r) { return cp <= r.last; });
    return it != kFormat.end() && cp >= it->first;
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto [cp, length] = decode(text);
        // For example, a lone 0xFF byte becomes \xff.
        if (length == 0) {
            appendHex(out, "\\x", static_cast<unsigned char>(text.front()), 2);
            text.remove_prefix(1);
            continue;
        }
        if (cp == '\\')
            out += "\\\\";
        else if (cp == '\n')
            out += "\\n";
        else if (cp == '\r')
            out += "\\r";
        else if (cp == '\t')
            out += "\\t";
        else if (cp < 0x80 && isHiddenCodePoint(cp))
            appendHex(out, "\\x", static_cast<unsigned>(cp), 2);
        else if (isHiddenCodePoint(cp))
            appendHex(out, cp > 0xFFFF ? "\\U" : "\\u", static_cast<unsigned>(cp), cp > 0xFFFF ? 8 : 4);
        else
            out.append(text.substr(0, length));
        text.remove_prefix(length);
    }
    return out;
}

} // namespace quorvel::devserver
