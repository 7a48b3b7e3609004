#pragma once
// What a handler answers, and how a fault rule bends that answer on its way
// out: another status, a text that is not JSON, a member missing or changed,
// a delay, a connection closed halfway, a body without Content-Length.

#include "store.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
struct Response;
}

namespace quorvel::devserver {

struct Reply {
    int status = 200;
    std::optional<nlohmann::json> json;       // a JSON answer...
    std::string raw;                          // ...or raw text...
    std::string contentType = "text/plain; charset=utf-8";
    std::optional<std::filesystem::path> file;   // ...or a file streamed from disk:
    std::uintmax_t fileOffset = 0;               // the bytes from here...
    std::uintmax_t fileSize = 0;                 // ...this many of them
    std::vector<std::pair<std::string, std::string>> headers;

    static Reply ok(nlohmann::json body, int status = 200);
    // {"ok": false, "error": message} plus any extra members.
    static Reply error(int status, std::string_view message,
                       nlohmann::json extra = nlohmann::json::object());
};

// Checks a rule before it is stored; returns the reason it is refused.
std::optional<std::string> validateFault(const FaultRule &rule);

// The answer of a rule that replaces the handler (a status or a raw body), or none.
std::optional<Reply> faultAnswer(const FaultRule &rule);

// Removes or sets the rule's member in a JSON answer.
void applyMemberFaults(const FaultRule &rule, Reply &reply);

struct Delivery {
    bool cut = false;
    bool noLength = false;
    // Runs on the serving thread once a cut answer has sent what it sends, just before it hangs up.
    std::function<void()> beforeCut;
};

void writeReply(httplib::Response &res, Reply reply, Delivery how);

// One line describing a rule, for the admin listing.
std::string describeFault(const FaultRule &rule);

} // namespace quorvel::devserver
