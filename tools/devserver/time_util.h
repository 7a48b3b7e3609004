#pragma once
// Times on the wire are ISO 8601 texts; inside they are milliseconds since
// the Unix epoch.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::devserver {

std::int64_t nowMs();

// "2025-05-01T11:30:00.000Z", or without the milliseconds.
std::string isoUtc(std::int64_t ms, bool withMillis = true);

// Accepts YYYY-MM-DDTHH:MM[:SS[.fff]] with "Z", "+HH:MM", "-HH:MM" or no zone
// (local time). A space is accepted in place of "T".
std::optional<std::int64_t> parseIso8601(std::string_view text);

} // namespace quorvel::devserver
