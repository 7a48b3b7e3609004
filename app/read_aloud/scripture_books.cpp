/*
 * Holds the fixed table of scripture book names and abbreviations, and the set of ideographs that
 * may stand before a one-character abbreviation. Both are static data handed out as views. Callers
 * build match patterns from the table's order, so reordering or adding entries changes which name
 * a reference matches.
 */
#include "read_aloud/scripture_books.h"

#include <array>

namespace quorvel {

namespace {

// Order as in the header; 叄 is U+53C4 and 啓 is U+5553.
constexpr std::array<QStringView, 150> kBooks = {
    u"創世記", u"出埃及記", u"利未記", u"民數記", u"申命記", u"約書亞記", u"士師記", u"路得記", u"撒母耳記上", u"撒母耳記下", u"列王紀上",
    u"列王紀下", u"歷代志上", u"歷代志下", u"以斯拉記", u"尼希米記", u"以斯帖記", u"約伯記", u"詩篇", u"箴言", u"箴言書", u"傳道書",
    u"雅歌", u"哀歌", u"以賽亞書", u"耶利米書", u"耶利米哀歌", u"以西結書", u"但以理書", u"何西阿書", u"約珥書", u"阿摩司書", u"俄巴底亞書",
    u"約拿書", u"彌迦書", u"那鴻書", u"哈巴谷書", u"西番雅書", u"哈該書", u"撒迦利亞書", u"瑪拉基書", u"馬太福音", u"馬可福音", u"路加福音",
    u"約翰福音", u"使徒行傳", u"羅馬書", u"哥林多前書", u"哥林多後書", u"加拉太書", u"以弗所書", u"腓立比書", u"歌羅西書", u"帖撒羅尼迦前書",
    u"帖撒羅尼迦後書", u"提摩太前書", u"提摩太後書", u"提多書", u"腓利門書", u"希伯來書", u"雅各書", u"彼得前書", u"彼得後書", u"約翰一書",
    u"約翰二書", u"約翰三書", u"約翰壹書", u"約翰貳書", u"約翰叄書", u"猶大書", u"啓示錄", u"創", u"出", u"利", u"民", u"申",
    u"書", u"士", u"得", u"撒上", u"撒下", u"王上", u"王下", u"代上", u"代下", u"拉", u"尼", u"斯", u"伯", u"詩", u"箴",
    u"傳", u"歌", u"哀", u"賽", u"耶", u"結", u"但", u"何", u"珥", u"摩", u"俄", u"拿", u"彌", u"鴻", u"哈", u"番",
    u"該", u"亞", u"瑪", u"太", u"可", u"路", u"約", u"徒", u"馬太", u"馬可", u"路加", u"約翰", u"羅", u"林前", u"林後",
    u"哥前", u"哥後", u"加", u"弗", u"腓", u"西", u"加拉太", u"歌羅西", u"以弗所", u"腓立比", u"希伯來", u"雅各", u"猶大",
    u"帖前", u"帖後", u"提前", u"提後", u"多", u"門", u"來", u"雅", u"彼前", u"彼後", u"約壹", u"約貳", u"約叄", u"猶",
    u"啓",
};

} // namespace

// The span views static storage, so it stays valid for the program's whole run.
std::span<const QStringView> scriptureBooks()
{
    return kBooks;
}

QStringView singleCharBoundarySet()
{
    // The view points at a string literal, so it never dangles; callers test single characters
    // against it with contains.
    return u"參讀引看默翻據想在到如";
}

} // namespace quorvel
