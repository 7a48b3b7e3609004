#pragma once
// The SHA-256 of a file, as the program checks a downloaded package against it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

// Lower-case hex of the file's SHA-256; none when it cannot be read.
std::optional<std::string> sha256OfFile(const std::filesystem::path &file);

// 64 hex digits.
bool isSha256Hex(std::string_view text);

} // namespace quorvel::devserver
