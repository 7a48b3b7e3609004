/*
 * Runs a real DevServer for each test on a port the OS picks, with its data in a fresh temporary
 * folder. It seeds three classes hosted by kHost: one running since ten minutes ago, one due in an
 * hour, and one that ended a day ago with a recording. SetUp then logs in the host and a student
 * through the login endpoint and keeps their bearer tokens. Tests send requests through call and
 * post, which open a new client for each request and return an Answer. Subclasses may change the
 * options in configure, which runs before the server is built.
 */
#pragma once
// A reference service on an ephemeral port of 127.0.0.1 with a fresh data
// folder, and a few classes to talk about.

#include "server.h"
#include "time_util.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quorvel::devserver::test {

inline std::filesystem::path makeTempDir()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array; on
    // failure the test is marked failed and an empty path comes back.
    char pattern[] = "/tmp/quorvel-devserver-test-XXXXXX";
    const char *dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "";
}

struct Answer {
    int status = 0;   // 0: no answer
    std::string body;
    nlohmann::json json;   // discarded when the body is not JSON
    httplib::Headers headers;
};

class ServerTest : public ::testing::Test {
protected:
    static constexpr const char *kHost = "teacher-1";
    static constexpr const char *kStudent = "student-1";

    void SetUp() override
    {
        dir_ = makeTempDir();
        ServerOptions o;
        o.dataDir = dir_;
        // Port 0 lets the OS choose a free port; start returns the port actually bound, and call
        // connects to that.
        o.port = 0;
        o.accessLog = false;
        configure(o);
        server_ = std::make_unique<DevServer>(o);
        port_ = server_->start();

        const std::int64_t now = nowMs();
        // Times are offsets from now in milliseconds: 600000 is ten minutes, 3600000 is one hour
        // and 86400000 is one day.
        saveClass({"live-1", "Live class", isoUtc(now - 600000, false), "live", kHost, "", false});
        saveClass({"next-1", "Next class", isoUtc(now + 3600000, false), "scheduled", kHost, "", false});
        saveClass({"done-1", "Ended class", isoUtc(now - 86400000, false), "ended", kHost, "/recordings/r.mp3", false});
        hostToken_ = login(kHost);
        studentToken_ = login(kStudent);
    }

    // A fixture's own settings for the server it starts.
    virtual void configure(ServerOptions &) {}

    void TearDown() override
    {
        // The server is destroyed first, so it is shut down before its data folder is deleted.
        server_.reset();
        std::filesystem::remove_all(dir_);
    }

    void saveClass(const ClassRecord &c) { store().saveClass(c, isoUtc(nowMs())); }
    // The identity a user has in rooms.
    std::string idOf(const std::string &user) const { return server_->signer().publicIdentity(user); }
    Store &store() { return server_->store(); }

    Answer call(const std::string &method, const std::string &path, const std::optional<std::string> &token = {},
                const std::optional<std::string> &body = {}, const std::string &type = "application/json")
    {
        httplib::Client cli("127.0.0.1", port_);
        cli.set_read_timeout(10);
        httplib::Headers headers;
        if (token)
            headers.emplace("Authorization", "Bearer " + *token);
        // Class-control requests carry the JSON content type without a body.
        auto res = method == "GET" ? cli.Get(path, headers) : cli.Post(path, headers, body.value_or(""), type);
        Answer a;
        if (!res)
            return a;
        a.status = res->status;
        a.body = res->body;
        a.headers = res->headers;
        // Parsing without exceptions leaves a discarded value for a non-JSON body instead of
        // throwing.
        a.json = nlohmann::json::parse(res->body, nullptr, false);
        return a;
    }

    Answer post(const std::string &path, const std::optional<std::string> &token, const nlohmann::json &body)
    {
        return call("POST", path, token, body.dump());
    }

    std::string login(const std::string &user)
    {
        const Answer a = post("/api/v1/auth/device-login", std::nullopt, {{"userId", user}});
        EXPECT_EQ(a.status, 200) << a.body;
        // A failed login yields an empty token, and later requests then send it as an empty
        // bearer.
        return a.json.is_object() ? a.json.value("token", "") : "";
    }

    std::filesystem::path dir_;
    std::unique_ptr<DevServer> server_;
    int port_ = 0;
    std::string hostToken_;
    std::string studentToken_;
};

} // namespace quorvel::devserver::test
