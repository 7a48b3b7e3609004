#pragma once
// JSON parsing for input we did not write (course files, stored learner maps):
// nesting is bounded while parsing, so a hostile or corrupt file cannot make a
// later walk over the value (text form, copy, comparison) recurse without end.
// Failures say where: the JSON path of a too-deep value, or the line and
// column of a syntax error.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Deep enough for every format we read (course files nest about eight levels).
inline constexpr int kMaxJsonDepth = 64;

struct JsonParseFailure {
    enum class Kind { Syntax, TooDeep } kind;
    // Syntax: nlohmann's description, which gives the line and column.
    // TooDeep: the path of the container that goes too deep, e.g. weeks[0].a.golden[0][0].
    std::string detail;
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

    BoundedDomSax(Json &root, int maxDepth) : m_root(root), m_maxDepth(maxDepth) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t &) { return put(Json(v)); }
    bool string(string_t &v) { return put(Json(std::move(v))); }
    // JSON text has no binary values; the SAX interface asks for the hook anyway.
    bool binary(binary_t &) { return put(Json()); }

    bool start_object(std::size_t) { return open(Json::object(), false); }
    bool start_array(std::size_t) { return open(Json::array(), true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t &k)
    {
        m_levels.back().key = k;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 5: ..."
        if (const auto at = what.find("] "); what.rfind("[json.exception.", 0) == 0 && at != std::string::npos)
            what.erase(0, at + 2);
        m_failure = JsonParseFailure{JsonParseFailure::Kind::Syntax, std::move(what)};
        return false;
    }

    std::optional<JsonParseFailure> &failure() { return m_failure; }

private:
    struct Level {
        Json *container;
        bool isArray;
        std::size_t count = 0;  // elements so far (arrays)
        string_t key;           // member being read (objects)
    };

    // Where the next value goes; nullptr for the root.
    Json *slot()
    {
        if (m_levels.empty())
            return &m_root;
        Level &l = m_levels.back();
        if (l.isArray) {
            ++l.count;
            l.container->push_back(Json());
            return &l.container->back();
        }
        // A repeated member keeps its first place and takes the last value.
        return &(*l.container)[l.key];
    }

    bool put(Json &&v)
    {
        *slot() = std::move(v);
        return true;
    }

    bool open(Json &&empty, bool isArray)
    {
        if (int(m_levels.size()) >= m_maxDepth) {
            m_failure = JsonParseFailure{JsonParseFailure::Kind::TooDeep, pathOfNext()};
            return false;
        }
        Json *s = slot();
        *s = std::move(empty);
        m_levels.push_back(Level{s, isArray, 0, {}});
        return true;
    }

    bool close()
    {
        m_levels.pop_back();
        return true;
    }

    // The path of the value being opened (the one that is one level too deep).
    std::string pathOfNext() const
    {
        std::string p;
        for (std::size_t i = 0; i < m_levels.size(); ++i) {
            const Level &l = m_levels[i];
            if (l.isArray) {
                // Outer levels already count the element we are inside.
                p += '[';
                p += std::to_string(i + 1 < m_levels.size() ? l.count - 1 : l.count);
                p += ']';
            } else {
                if (!p.empty())
                    p += '.';
                p += l.key;
            }
        }
        return p.empty() ? std::string("$") : p;
    }

    Json &m_root;
    int m_maxDepth;
    std::vector<Level> m_levels;
    std::optional<JsonParseFailure> m_failure;
};

} // namespace detail_json

// Parses [first, last) as one JSON text whose containers nest at most
// `maxDepth` levels. On failure `out` is left null and the failure returned.
template <typename Json, typename It>
std::optional<JsonParseFailure> parseBoundedJson(It first, It last, Json &out, int maxDepth = kMaxJsonDepth)
{
    out = Json();
    detail_json::BoundedDomSax<Json> sax(out, maxDepth);
    bool ok = false;
    try {
        ok = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json, true);
    } catch (const nlohmann::json::exception &e) {
        // sax_parse reports through parse_error(); anything else is still a bad text.
        sax.failure() = JsonParseFailure{JsonParseFailure::Kind::Syntax, e.what()};
    }
    if (ok && !sax.failure())
        return std::nullopt;
    out = Json();
    if (!sax.failure())
        sax.failure() = JsonParseFailure{JsonParseFailure::Kind::Syntax, "unreadable JSON"};
    return sax.failure();
}

} // namespace quorvel
