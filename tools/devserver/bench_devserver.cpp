// Figures of the reference service on loopback: the device login round trip
// (median of 100) and 200 feedback reports posted at the same moment.

#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

using namespace quorvel::devserver;
using Clock = std::chrono::steady_clock;

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}
} // namespace

int main()
{
    char pattern[] = "/tmp/quorvel-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path dir = pattern;
    int failures = 0;
    {
        ServerOptions o;
        o.dataDir = dir;
        o.port = 0;
        o.accessLog = false;
        DevServer server(o);
        const int port = server.start();
        const std::string login = R"({"userId":"1b4e28ba-2fa1-41d2-883f-0016d3cca427"})";

        // A login as the program makes it at start: a new connection each time.
        std::vector<double> fresh, reused;
        httplib::Client keep("127.0.0.1", port);
        keep.set_keep_alive(true);
        keep.set_tcp_nodelay(true);
        for (int i = 0; i < 105; ++i) {
            httplib::Client cli("127.0.0.1", port);
            cli.set_tcp_nodelay(true);
            auto t0 = Clock::now();
            auto r = cli.Post("/api/v1/auth/device-login", login, "application/json");
            const double a = micros(Clock::now() - t0);
            t0 = Clock::now();
            auto k = keep.Post("/api/v1/auth/device-login", login, "application/json");
            const double b = micros(Clock::now() - t0);
            if (!r || r->status != 200 || !k || k->status != 200)
                ++failures;
            if (i >= 5) {   // the first few warm up the caches
                fresh.push_back(a);
                reused.push_back(b);
            }
        }
        std::printf("device login round trip, median of %zu: %.0f us (new connection), %.0f us (kept-alive)\n",
                    fresh.size(), median(fresh), median(reused));

        auto res = keep.Post("/api/v1/auth/device-login", login, "application/json");
        const std::string token = res ? nlohmann::json::parse(res->body).value("token", "") : "";
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

        constexpr int kPosts = 200;
        const std::int64_t before = server.store().feedbackCount();
        std::atomic<int> errors{0};
        std::latch ready(kPosts + 1);
        std::vector<std::thread> threads;
        std::vector<double> each(kPosts);
        for (int i = 0; i < kPosts; ++i) {
            threads.emplace_back([&, i] {
                httplib::Client cli("127.0.0.1", port);
                cli.set_connection_timeout(30);
                cli.set_read_timeout(30);
                const std::string body = nlohmann::json{{"kind", "typo"},
                                                        {"detail", "第 " + std::to_string(i) + " 條：字寫錯了"},
                                                        {"stageId", "s1"},
                                                        {"sectionId", "w3"},
                                                        {"quote", ""}}
                                             .dump();
                ready.arrive_and_wait();
                const auto t0 = Clock::now();
                auto r = cli.Post("/api/v1/feedback", auth, body, "application/json");
                each[static_cast<size_t>(i)] = micros(Clock::now() - t0);
                if (!r || r->status != 201)
                    ++errors;
            });
        }
        const auto t0 = Clock::now();
        ready.arrive_and_wait();
        for (auto &t : threads)
            t.join();
        const double wall = micros(Clock::now() - t0) / 1000.0;
        const std::int64_t rows = server.store().feedbackCount() - before;
        std::printf("%d concurrent feedback posts: %.0f ms in all, median %.1f ms, slowest %.1f ms; "
                    "%d error(s), %lld row(s) stored\n",
                    kPosts, wall, median(each) / 1000.0, *std::max_element(each.begin(), each.end()) / 1000.0,
                    errors.load(), static_cast<long long>(rows));
        failures += errors.load() + (rows == kPosts ? 0 : 1);
        server.stop();
    }
    std::filesystem::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
