// fuzz-target-links: quorvel_fuzz_content
// The bounded JSON reader that every stored value, service answer and tool
// input goes through, over any bytes and any limits. The first four bytes
// pick the limits (depth, members, values) and whether a repeated member is
// refused; the rest is the text. What it answers must then survive what the
// program does with a value: copying it, adding a member after it, writing
// it out and reading that back to the same value.
#include "platform/bounded_json.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvel;

namespace {

template <typename Json>
void readAndUse(const std::string &text, const JsonLimits &limits)
{
    JsonParseFailure failure{};
    const auto value = readBoundedJson<Json>(text, &failure, limits);
    if (!value) {
        if (failure.describe(limits).empty())
            std::abort();
        return;
    }
    Json copy = *value;
    Json holder = Json::object();
    holder["first"] = copy;
    holder["after"] = 1;   // a member after a deep value
    if (holder["first"] != *value)
        std::abort();
    const std::string written = value->dump();
    const auto again = readBoundedJson<Json>(written, nullptr, JsonLimits{.maxDepth = limits.maxDepth,
                                                                          .maxValues = limits.maxValues,
                                                                          .maxMembers = limits.maxMembers});
    // Written out and read back it is the same value (NaN aside, which JSON
    // text cannot hold, and a repeated member, which the text no longer has).
    if (!again || *again != *value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    JsonLimits limits;
    limits.maxDepth = 1 + data[0] % 80;
    limits.maxMembers = data[1] == 0 ? limits.maxMembers : data[1];
    limits.maxValues = data[2] == 0 ? limits.maxValues : std::size_t(data[2]) * 8;
    limits.rejectDuplicateKeys = data[3] & 1;
    const std::string text(reinterpret_cast<const char *>(data) + 4, size - 4);
    if (data[3] & 2)
        readAndUse<nlohmann::json>(text, limits);
    else
        readAndUse<nlohmann::ordered_json>(text, limits);
    return 0;
}
