#pragma once
// Checks shared by the route files: what a request body and its values may be.

#include "faults.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::devserver {

// The request's JSON object body. An empty body counts as {} unless
// `required`. On failure, `error` holds the answer (400 or 415).
std::optional<nlohmann::json> jsonBody(const httplib::Request &req, Reply &error, bool required);

// Whether a Content-Type value names JSON: exactly application/json, with
// parameters or without.
bool isJsonMediaType(std::string_view value);

// Text length as the program counts it (UTF-16 code units) of valid UTF-8.
size_t utf16Length(std::string_view utf8);

// Without leading and trailing white space (ASCII and the ideographic space).
std::string trimmed(std::string_view text);

// 1..maxLength characters of [A-Za-z0-9._:@-]; ids of users, classes, identities.
bool isPlainId(std::string_view text, size_t maxLength);

Reply unauthorized();

} // namespace quorvel::devserver

namespace quorvel::devserver {

// "1.14.6+27", "v1.15" → {1, 14, 6} / {1, 15}: the dotted numbers after an
// optional "v", up to the first other character. None when there are none.
std::optional<std::vector<long>> parseVersion(std::string_view text);

// Negative, zero or positive as a is older than, equal to or newer than b;
// missing trailing parts count as 0.
int compareVersions(const std::vector<long> &a, const std::vector<long> &b);

} // namespace quorvel::devserver
