/*
 * Validates fault rules, applies them to a handler's Reply, and turns a Reply into the library's
 * response. A rule that sets a body or a status replaces the handler's answer through faultAnswer.
 * Member edits only touch a Reply that carries JSON. writeReply then picks the body source (a file
 * range, JSON or raw text) and the framing: whole, chunked without a length, or cut halfway with
 * the full length declared. describeFault renders one escaped line per rule for the admin listing.
 */
#include "faults.h"

#include "printable.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace quorvel::devserver {

namespace {
// Largest slice handed to the sink per provider call (16 KiB), so file and chunked bodies never
// buffer more than this at once.
constexpr size_t kPiece = 16 * 1024;

// Splits at every dot and keeps empty pieces: "a..b" gives {"a","","b"}, "a." gives {"a",""}, and
// "" gives {""}. On the last piece `dot` is npos and `dot - start` wraps, but substr clamps the
// length, so the piece runs to the end.
std::vector<std::string> splitPath(std::string_view dotted)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = dotted.find('.', start);
        parts.emplace_back(dotted.substr(start, dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Accepts 1 to 200 characters with no empty segment, so a leading, trailing or doubled dot is
// refused: "data.items" passes, "data." fails.
bool validDotted(std::string_view dotted)
{
    if (dotted.empty() || dotted.size() > 200)
        return false;
    const auto parts = splitPath(dotted);
    return std::none_of(parts.begin(), parts.end(), [](const std::string &p) { return p.empty(); });
}

// The object that holds the last segment, created on the way when `create`.
nlohmann::json *parentOf(nlohmann::json &root, const std::vector<std::string> &parts, bool create)
{
    // Walks every segment but the last. It stops with null at a non-object on the way, or at a
    // missing segment when not creating. When creating, a missing segment becomes an empty object;
    // an existing non-object is never overwritten. Example: "a.b.c" on {"a":{}} creates a.b and
    // returns it, while on {"a":5} it returns null.
    nlohmann::json *cur = &root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!cur->is_object())
            return nullptr;
        auto it = cur->find(parts[i]);
        if (it == cur->end()) {
            if (!create)
                return nullptr;
            cur = &((*cur)[parts[i]] = nlohmann::json::object());
        } else {
            cur = &*it;
        }
    }
    // The holder of the last segment must itself be an object, so a path that ends in an array or
    // a scalar leaves the answer untouched.
    return cur->is_object() ? cur : nullptr;
}
} // namespace

Reply Reply::ok(nlohmann::json body, int status)
{
    Reply r;
    r.status = status;
    r.json = std::move(body);
    return r;
}

// Extra members are laid over the two base members, so an extra "error" replaces the message.
Reply Reply::error(int status, std::string_view message, nlohmann::json extra)
{
    nlohmann::json body = {{"ok", false}, {"error", message}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body[it.key()] = it.value();
    return ok(std::move(body), status);
}

// Checks run in a fixed order and only the first failing reason is returned; nullopt means the
// rule is accepted.
std::optional<std::string> validateFault(const FaultRule &f)
{
    if (f.method != "*" && f.method != "GET" && f.method != "POST")
        return "method must be GET, POST or *";
    if (f.path.empty() || f.path.front() != '/' || f.path.size() > 500)
        return "path must start with /";
    if (f.status && (*f.status < 100 || *f.status > 599))
        return "status must be 100..599";
    if (f.body && f.body->size() > 64 * 1024)
        return "body too long";
    if (f.dropMember && !validDotted(*f.dropMember))
        return "member path must be names joined by dots";
    // A member to set and its value must come together; one without the other is refused.
    if (f.setMember.has_value() != f.setValue.has_value())
        return "a member to set needs a value";
    if (f.setMember && !validDotted(*f.setMember))
        return "member path must be names joined by dots";
    // The value must parse as JSON on its own, so a bare word like hello is refused while a quoted
    // string passes.
    if (f.setValue && !nlohmann::json::accept(*f.setValue))
        return "the value to set must be JSON (quote strings)";
    if (f.delayMs < 0 || f.delayMs > 120000)
        return "delay must be 0..120000 ms";
    // A cut answer needs a declared length to fall short of, which no-length framing does not
    // send.
    if (f.cut && f.noLength)
        return "cut and no-length exclude each other";
    if (f.remaining && *f.remaining < 1)
        return "times must be at least 1";
    // Method, path and a times count alone change nothing, so a rule must also carry at least one
    // effect.
    const bool does = f.status || f.body || f.dropMember || f.setMember || f.delayMs > 0 || f.cut
                      || f.noLength;
    if (!does)
        return "the rule changes nothing";
    return std::nullopt;
}

// A body wins over a status. A body gives a raw HTML answer with the rule's status or 200. A
// status alone gives the JSON error shape with "injected fault". With neither, the handler
// answers. Delay, cut, no-length and member edits are not handled here.
std::optional<Reply> faultAnswer(const FaultRule &f)
{
    if (f.body) {
        Reply r;
        r.status = f.status.value_or(200);
        r.raw = *f.body;
        r.contentType = "text/html; charset=utf-8";
        return r;
    }
    if (f.status)
        return Reply::error(*f.status, "injected fault");
    return std::nullopt;
}

// Raw and file answers are left alone. Drop never creates the objects on the way, and dropping an
// absent member changes nothing. Set creates the missing objects on the way. The value is parsed
// here unchecked, so the rule must have passed validateFault, since the library's parse throws on
// text that is not JSON.
void applyMemberFaults(const FaultRule &f, Reply &r)
{
    if (!r.json)
        return;
    if (f.dropMember) {
        const auto parts = splitPath(*f.dropMember);
        if (auto *parent = parentOf(*r.json, parts, false))
            parent->erase(parts.back());
    }
    if (f.setMember && f.setValue) {
        const auto parts = splitPath(*f.setMember);
        if (auto *parent = parentOf(*r.json, parts, true))
            (*parent)[parts.back()] = nlohmann::json::parse(*f.setValue);
    }
}

// Status and headers are set first. The body then comes from the file when one is set, else from
// JSON, else from the raw text.
void writeReply(httplib::Response &res, Reply r, Delivery how)
{
    res.status = r.status;
    for (auto &[k, v] : r.headers)
        res.set_header(k, v);

    if (r.file) {
        // The stream is held by shared pointer inside the providers, so it stays open after this
        // returns, for as long as the response keeps the provider.
        auto in = std::make_shared<std::ifstream>(*r.file, std::ios::binary);
        const std::uintmax_t size = r.fileSize;
        const std::uintmax_t base = r.fileOffset;
        // Offsets are relative to fileOffset. clear() resets eof and fail left by an earlier short
        // read, or the seek would be ignored. Reading nothing when bytes were asked returns false,
        // which ends the response.
        auto readAt = [in, base](size_t offset, size_t len, std::string &buf) {
            buf.resize(len);
            in->clear();
            in->seekg(static_cast<std::streamoff>(base + offset));
            in->read(buf.data(), static_cast<std::streamsize>(len));
            buf.resize(static_cast<size_t>(in->gcount()));
            return !buf.empty() || len == 0;
        };
        // Chunked framing without Content-Length: each call sends up to kPiece bytes from
        // `offset`, and a call at or past the end signals done.
        if (how.noLength) {
            res.set_chunked_content_provider(r.contentType, [=](size_t offset, httplib::DataSink &sink) {
                std::string buf;
                if (offset >= size) {
                    sink.done();
                    return true;
                }
                if (!readAt(offset, std::min<size_t>(kPiece, size - offset), buf))
                    return false;
                return sink.write(buf.data(), buf.size());
            });
        } else {
            // With cut, the full size is declared but only the first half is sent. For example,
            // size 10 gives stopAt 5: five bytes go out, then the next call runs beforeCut and
            // returns false.
            const size_t stopAt = how.cut ? size / 2 : size;
            res.set_content_provider(size, r.contentType,
                                     [=](size_t offset, size_t length, httplib::DataSink &sink) {
                                         if (offset >= stopAt) {
                                             if (how.beforeCut)
                                                 how.beforeCut();
                                             return false;   // closes the connection
                                         }
                                         std::string buf;
                                         // The slice is clamped to kPiece, to what the library
                                         // asks for and to the cut point, so no byte past stopAt
                                         // is ever read.
                                         const size_t n = std::min({kPiece, length, stopAt - offset});
                                         if (!readAt(offset, n, buf))
                                             return false;
                                         return sink.write(buf.data(), buf.size());
                                     });
        }
        return;
    }

    // The body is held by shared pointer so the providers below own it after this returns.
    auto body = std::make_shared<std::string>();
    std::string type = r.contentType;
    if (r.json) {
        *body = r.json->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        type = "application/json; charset=utf-8";
    } else {
        *body = std::move(r.raw);
    }

    if (how.noLength) {
        res.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink &sink) {
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            const size_t n = std::min(kPiece, body->size() - offset);
            return sink.write(body->data() + offset, n);
        });
    } else if (how.cut) {
        // Declare the whole length, send half of it, then hang up.
        const size_t declared = std::max<size_t>(body->size(), 1);
        const size_t stopAt = body->size() / 2;
        res.set_content_provider(declared, type,
                                 [body, stopAt, beforeCut = how.beforeCut](size_t offset, size_t,
                                                                            httplib::DataSink &sink) {
                                     if (offset >= stopAt) {
                                         if (beforeCut)
                                             beforeCut();
                                         return false;
                                     }
                                     // Everything up to the cut goes in one write; the following
                                     // call arrives at stopAt and hangs up.
                                     return sink.write(body->data() + offset, stopAt - offset);
                                 });
    } else {
        res.set_content(*body, type);
    }
}

// Parts appear in a fixed order. For example, a GET rule on /x with status 503 and two uses left
// reads "#3 GET /x: status 503 (2 more)".
std::string describeFault(const FaultRule &f)
{
    // Rules come from the command line or straight from the data file; the
    // listing escapes what a terminal would act on.
    std::string out = "#" + std::to_string(f.id) + " " + printable(f.method) + " " + printable(f.path) + ":";
    if (f.status)
        out += " status " + std::to_string(*f.status);
    if (f.body)
        out += " body \"" + printable(*f.body) + "\"";
    if (f.dropMember)
        out += " drop " + printable(*f.dropMember);
    if (f.setMember)
        out += " set " + printable(*f.setMember + "=" + f.setValue.value_or(""));
    if (f.delayMs > 0)
        out += " delay " + std::to_string(f.delayMs) + "ms";
    if (f.cut)
        out += " cut";
    if (f.noLength)
        out += " no-length";
    // A rule without a remaining count stays until it is cleared.
    out += f.remaining ? " (" + std::to_string(*f.remaining) + " more)" : " (until cleared)";
    return out;
}

} // namespace quorvel::devserver
