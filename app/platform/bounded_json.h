#pragma once
// The one JSON reader for input we did not write: course files, stored learner
// values, service answers and files handed to the tools. Every text goes
// through the same limits while it is parsed:
//   - size: a text longer than `maxBytes` is not parsed at all;
//   - depth: containers nest at most `maxDepth` levels, so no later walk over
//     the value (text form, copy, comparison) can recurse without end;
//   - count: at most `maxValues` values in all, and `maxMembers` in any one
//     object or array.
// Objects are built in time linear in their members (a member is placed by
// a hash look-up, never by a walk over the members before it), and a finished
// value is moved into its parent, never copied. Failures say where: the JSON
// path of the value at fault, or the line and column of a syntax error.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvel {

// Deep enough for every format we read (course files nest about eight levels).
inline constexpr int kMaxJsonDepth = 64;

struct JsonLimits {
    int maxDepth = kMaxJsonDepth;
    std::size_t maxBytes = std::size_t(64) << 20;
    std::size_t maxValues = 4'000'000;
    std::size_t maxMembers = 1'000'000;
    // A member named twice in one object is an error (authoring checks) rather
    // than the last value winning in the first one's place.
    bool rejectDuplicateKeys = false;
};

struct JsonParseFailure {
    enum class Kind { Syntax, TooDeep, TooLarge, TooMany, DuplicateKey } kind;
    // Syntax: nlohmann's description, which gives the line and column.
    // TooDeep, TooMany, DuplicateKey: the path of the value at fault, e.g.
    // weeks[0].a.golden[0][0]. TooLarge: the size of the text.
    std::string detail;

    // One line for a log, an error message or a tool's output.
    std::string describe(const JsonLimits &limits = {}) const
    {
        switch (kind) {
        case Kind::Syntax:
            return "invalid JSON (" + detail + ")";
        case Kind::TooDeep:
            return detail + ": nested deeper than " + std::to_string(limits.maxDepth) + " levels";
        case Kind::TooLarge:
            return "text of " + detail + " bytes is larger than " + std::to_string(limits.maxBytes);
        case Kind::TooMany:
            return detail + ": more values than the limit (" + std::to_string(limits.maxMembers) + " in one container, "
                   + std::to_string(limits.maxValues) + " in all)";
        case Kind::DuplicateKey:
            return detail + ": member given more than once";
        }
        return detail;
    }
};

namespace detail_json {

// A DOM builder for nlohmann's SAX interface that keeps the path it stands on.
template <typename Json>
class BoundedDomSax {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;
    using object_t = typename Json::object_t;

    BoundedDomSax(Json &root, const JsonLimits &limits) : m_root(root), m_limits(limits) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return put(Json(v)); }
    bool string(string_t &v) { return put(Json(std::move(v))); }
    // JSON text has no binary values; the SAX interface asks for the hook anyway.
    bool binary(binary_t &) { return put(Json()); }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t &k)
    {
        Level &l = m_levels.back();
        l.key = std::move(k);
        l.keyed = true;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        if (const auto at = what.find("] "); what.rfind("[json.exception.", 0) == 0 && at != std::string::npos)
            what.erase(0, at + 2);
        fail(JsonParseFailure::Kind::Syntax, std::move(what));
        return false;
    }

    std::optional<JsonParseFailure> &failure() { return m_failure; }

private:
    struct Level {
        bool isArray;
        std::size_t count = 0;  // values placed so far
        string_t key;           // member being read (objects)
        bool keyed = false;
        Json array;                                      // arrays
        std::vector<std::pair<string_t, Json>> members;  // objects, in first-seen order
        std::unordered_map<string_t, std::size_t> index; // member name -> place in `members`
    };

    void fail(JsonParseFailure::Kind kind, std::string detail)
    {
        if (!m_failure)
            m_failure = JsonParseFailure{kind, std::move(detail)};
    }

    // Counts the value about to be placed at the current level.
    bool admit()
    {
        if (++m_values > m_limits.maxValues
            || (!m_levels.empty() && m_levels.back().count + 1 > m_limits.maxMembers)) {
            fail(JsonParseFailure::Kind::TooMany, pathHere());
            return false;
        }
        return true;
    }

    bool place(Json &&v)
    {
        if (m_levels.empty()) {
            m_root = std::move(v);
            return true;
        }
        Level &l = m_levels.back();
        ++l.count;
        if (l.isArray) {
            l.array.template get_ref<typename Json::array_t &>().push_back(std::move(v));
            return true;
        }
        const auto [it, fresh] = l.index.try_emplace(l.key, l.members.size());
        if (fresh) {
            l.members.emplace_back(std::move(l.key), std::move(v));
        } else if (m_limits.rejectDuplicateKeys) {
            --l.count;
            fail(JsonParseFailure::Kind::DuplicateKey, pathHere());
            return false;
        } else {
            // A repeated member keeps its first place and takes the last value.
            l.members[it->second].second = std::move(v);
        }
        l.keyed = false;
        return true;
    }

    bool put(Json &&v) { return admit() && place(std::move(v)); }

    bool open(bool isArray)
    {
        if (!admit())
            return false;
        if (int(m_levels.size()) >= m_limits.maxDepth) {
            fail(JsonParseFailure::Kind::TooDeep, pathHere());
            return false;
        }
        Level l{isArray};
        if (isArray)
            l.array = Json::array();
        m_levels.push_back(std::move(l));
        return true;
    }

    bool close()
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        Json value;
        if (done.isArray) {
            value = std::move(done.array);
        } else {
            value = Json::object();
            auto &obj = value.template get_ref<object_t &>();
            if constexpr (requires { obj.reserve(std::size_t()); }) {
                // An insertion-ordered object is a vector of members: with room
                // made first, appending moves nothing already placed, and no
                // member is looked up among the others (the index did that).
                using Members = typename object_t::Container;
                obj.reserve(done.members.size());
                for (auto &[k, v] : done.members)
                    static_cast<Members &>(obj).emplace_back(std::move(k), std::move(v));
            } else {
                for (auto &[k, v] : done.members)
                    obj.emplace(std::move(k), std::move(v));
            }
        }
        return place(std::move(value));
    }

    // The path of the value being read at the innermost level.
    std::string pathHere() const
    {
        std::string p;
        for (std::size_t i = 0; i < m_levels.size(); ++i) {
            const Level &l = m_levels[i];
            const bool inner = i + 1 == m_levels.size();
            if (l.isArray) {
                // A container is placed in its parent when it closes, so every
                // level's count is the index of the element being read.
                p += '[';
                p += std::to_string(l.count);
                p += ']';
            } else {
                if (!inner || l.keyed) {
                    if (!p.empty())
                        p += '.';
                    p += l.key;
                }
            }
        }
        return p.empty() ? std::string("$") : p;
    }

    Json &m_root;
    const JsonLimits &m_limits;
    std::size_t m_values = 0;
    std::vector<Level> m_levels;
    std::optional<JsonParseFailure> m_failure;
};

} // namespace detail_json

// Parses [first, last) as one JSON text within `limits`. On failure `out` is
// left null and the failure returned.
template <typename Json, typename It>
std::optional<JsonParseFailure> parseBoundedJson(It first, It last, Json &out, const JsonLimits &limits = {})
{
    out = Json();
    const auto size = std::size_t(std::distance(first, last));
    if (size > limits.maxBytes)
        return JsonParseFailure{JsonParseFailure::Kind::TooLarge, std::to_string(size)};
    detail_json::BoundedDomSax<Json> sax(out, limits);
    bool ok = false;
    try {
        ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true);
    } catch (const nlohmann::json::exception &e) {
        // sax_parse reports through parse_error(); anything else is still a bad text.
        if (!sax.failure())
            sax.failure() = JsonParseFailure{JsonParseFailure::Kind::Syntax, e.what()};
    } catch (const std::bad_alloc &) {
        if (!sax.failure())
            sax.failure() = JsonParseFailure{JsonParseFailure::Kind::TooLarge, std::to_string(size)};
    }
    if (ok && !sax.failure())
        return std::nullopt;
    out = Json();
    if (!sax.failure())
        sax.failure() = JsonParseFailure{JsonParseFailure::Kind::Syntax, "unreadable JSON"};
    return sax.failure();
}

// The same for a whole byte container (std::string, QByteArray, …): the value,
// or nothing with `failure` (when given) saying why.
template <typename Json, typename Bytes>
std::optional<Json> readBoundedJson(const Bytes &bytes, JsonParseFailure *failure = nullptr,
                                    const JsonLimits &limits = {})
{
    Json out;
    const char *data = bytes.data();
    if (auto f = parseBoundedJson(data, data + bytes.size(), out, limits)) {
        if (failure)
            *failure = std::move(*f);
        return std::nullopt;
    }
    return out;
}

} // namespace quorvel
