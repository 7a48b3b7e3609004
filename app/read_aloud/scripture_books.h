#pragma once
// Scripture book names and abbreviations as lesson texts write them.

#include <QStringView>
#include <span>

namespace quorvel {

// 150 names in a fixed order: the reference patterns are alternations built
// from it, and an alternation takes the first name that lets the whole
// reference match, so the order decides between e.g. 約 and 約翰.
std::span<const QStringView> scriptureBooks();

// Ideographs that may stand right before a one-character abbreviation
// (參太5:3, 讀約3:16); any other ideograph there means the character is an
// ordinary word, not a book (今天可3:2).
QStringView singleCharBoundarySet();

} // namespace quorvel
