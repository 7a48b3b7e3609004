#pragma once
// Registers the pages of every feature folder with the navigation stack.

namespace quorvel {

void registerAllPages();

} // namespace quorvel
