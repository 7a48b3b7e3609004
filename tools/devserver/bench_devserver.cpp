// Figures of the reference service on loopback: the device login round trip
// (median of 100), eight 100 MB chunked uploads (time to the refusal and the
// service's memory), a login while 8 + 8 and 150 + 150 slow and idle clients
// hold connections, and 200 feedback reports posted at the same moment.

#include "server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <latch>
#include <thread>
#include <vector>

using namespace quorvel::devserver;
using Clock = std::chrono::steady_clock;

namespace {
// Sorts its own copy. For an even count it averages the two middle values, so {3, 1, 4, 2} gives
// (2 + 3) / 2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Converts any steady-clock duration to microseconds as a double, keeping fractions.
double micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Resident memory of this process (service and clients), in MB.
double residentMb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    // The VmRSS line gives kilobytes after its 6-character label. "VmRSS:   20480 kB" parses as
    // 20480, since stod skips the spaces and stops at " kB", and yields 20 MB. If no such line is
    // found, the result is 0.
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Makes a blocking TCP connection to the service on loopback. Returns -1 when connect fails, after
// closing the socket.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because one send may take only part of the bytes. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the benchmark.
bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// One 100 MB chunked upload; returns the status answered (0: none) and the
// time from its first byte to the answer.
std::pair<int, double> chunkedUpload(int port)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {0, 0};
    // Taken after the connect, so the time covers the request from its first byte to the answer.
    const auto t0 = Clock::now();
    std::atomic<bool> answered = false;
    // The body goes out from a second thread, so this one can wait for an answer that may come
    // long before the body ends.
    std::thread sender([&] {
        // Each piece is one chunk of 0x10000 = 65,536 spaces under the hex size line "10000". 1600
        // of them make 104,857,600 bytes, 100 MB.
        const std::string piece = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
        if (!sendAll(fd, "POST /api/v1/feedback HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                         "Transfer-Encoding: chunked\r\n\r\n"))
            return;
        for (int i = 0; i < 1600 && !answered; ++i)   // 100 MB
            if (!sendAll(fd, piece))
                return;
        sendAll(fd, "0\r\n\r\n");
    });
    std::string head;
    pollfd p{fd, POLLIN, 0};
    // Waits up to 30 s. Only the first 256 bytes are read, which is enough for the status line.
    if (::poll(&p, 1, 30000) > 0) {
        char buf[256];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n > 0)
            head.assign(buf, static_cast<size_t>(n));
    }
    const double ms = micros(Clock::now() - t0) / 1000.0;
    // The flag ends the sender's loop, and the shutdown makes a send that is blocked fail. Without
    // both, join would wait out the rest of the 100 MB.
    answered = true;
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    // "HTTP/1.1 413 Payload Too Large" gives substr(9, 3) = "413". No answer, or one of another
    // form, counts as 0.
    const int status = head.rfind("HTTP/1.1 ", 0) == 0 && head.size() >= 12 ? std::stoi(head.substr(9, 3)) : 0;
    return {status, ms};
}
} // namespace

int main()
{
    // mkdtemp fills in the X's in place, so pattern then names the new directory. The service
    // keeps its data there, and the directory is removed at the end.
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
        // One client is kept for all rounds, so its posts reuse a single connection. The Client
        // made in each round connects anew, and the two medians compare these cases.
        httplib::Client keep("127.0.0.1", port);
        keep.set_keep_alive(true);
        keep.set_tcp_nodelay(true);
        // 105 rounds less the 5 warm-up ones leave 100 samples in each median.
        for (int i = 0; i < 105; ++i) {
            httplib::Client cli("127.0.0.1", port);
            cli.set_tcp_nodelay(true);
            auto t0 = Clock::now();
            auto r = cli.Post("/api/v1/auth/device-login", login, "application/json");
            const double a = micros(Clock::now() - t0);
            t0 = Clock::now();
            auto k = keep.Post("/api/v1/auth/device-login", login, "application/json");
            const double b = micros(Clock::now() - t0);
            // A failed login adds to failures, and its time is still kept if past the warm-up.
            if (!r || r->status != 200 || !k || k->status != 200)
                ++failures;
            if (i >= 5) {   // the first few warm up the caches
                fresh.push_back(a);
                reused.push_back(b);
            }
        }
        std::printf("device login round trip, median of %zu: %.0f us (new connection), %.0f us (kept-alive)\n",
                    fresh.size(), median(fresh), median(reused));

        {
            // Eight uploads of 100 MB each, chunked so no length announces them.
            const double before = residentMb();
            std::atomic<bool> sampling = true;
            double peak = before;
            // Samples memory every 5 ms while the uploads run. peak is read only after the join,
            // so the printout sees the sampler's last value.
            std::thread sampler([&] {
                while (sampling) {
                    peak = std::max(peak, residentMb());
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
            std::vector<std::thread> uploads;
            std::vector<std::pair<int, double>> results(8);
            for (size_t i = 0; i < results.size(); ++i)
                uploads.emplace_back([&, i] { results[i] = chunkedUpload(port); });
            for (auto &t : uploads)
                t.join();
            sampling = false;
            sampler.join();
            std::vector<double> ms;
            int refused = 0;
            for (const auto &[status, t] : results) {
                ms.push_back(t);
                refused += status == 413;
            }
            std::printf("8 chunked 100 MB uploads: %d answered 413, median %.1f ms, slowest %.1f ms to the answer; "
                        "memory %.1f MB before, %.1f MB at most, %.1f MB after\n",
                        refused, median(ms), *std::max_element(ms.begin(), ms.end()), before, peak, residentMb());
            // Every one of the eight must be answered 413, or the run counts a failure.
            failures += refused == 8 ? 0 : 1;
        }
        // Clients that send a request a byte at a time and clients that
        // connect and send nothing, then logins on new connections.
        for (const int load : {8, 150}) {
            // Each slow client sends a head that never ends and then one byte every 200 ms. Each
            // idle client only connects. Both kinds stay open through the logins.
            std::vector<int> slow, idle;
            for (int i = 0; i < load; ++i) {
                slow.push_back(connectTo(port));
                sendAll(slow.back(), "POST /api/v1/feedback HTTP/1.1\r\nHost: x\r\n");
                idle.push_back(connectTo(port));
            }
            std::atomic<bool> stop = false;
            std::thread trickle([&] {
                while (!stop) {
                    for (int fd : slow)
                        sendAll(fd, "X");
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                }
            });
            // Gives the service 300 ms to take in the new connections before anything is timed.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::vector<double> waits;
            for (int i = 0; i < 21; ++i) {
                httplib::Client cli("127.0.0.1", port);
                // A stall then shows as a time of up to 30 s, not as an early error.
                cli.set_read_timeout(30);
                const auto t0 = Clock::now();
                auto r = cli.Post("/api/v1/auth/device-login", login, "application/json");
                waits.push_back(micros(Clock::now() - t0) / 1000.0);
                if (!r || r->status != 200)
                    ++failures;
            }
            // Read while the slow and idle clients are still connected.
            const size_t held = server.heldConnections();
            stop = true;
            trickle.join();
            // Closed before the next load, so the 150-client round does not start with these still
            // held.
            for (int fd : slow)
                ::close(fd);
            for (int fd : idle)
                ::close(fd);
            std::printf("device login with %d slow and %d idle clients connected (%zu held waiting): "
                        "median %.2f ms, slowest %.2f ms\n",
                        load, load, held, median(waits), *std::max_element(waits.begin(), waits.end()));
        }

        auto res = keep.Post("/api/v1/auth/device-login", login, "application/json");
        // value("token", "") yields an empty token if the field is missing. The posts below then
        // fail and count as errors.
        const std::string token = res ? nlohmann::json::parse(res->body).value("token", "") : "";
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

        constexpr int kPosts = 200;
        const std::int64_t before = server.store().feedbackCount();
        std::atomic<int> errors{0};
        // Counts the 200 posting threads plus main. Each thread builds its client and body first,
        // and all are released together, so the posts arrive at once.
        std::latch ready(kPosts + 1);
        std::vector<std::thread> threads;
        std::vector<double> each(kPosts);
        for (int i = 0; i < kPosts; ++i) {
            threads.emplace_back([&, i] {
                httplib::Client cli("127.0.0.1", port);
                cli.set_connection_timeout(30);
                cli.set_read_timeout(30);
                // The detail carries the index, so no two of the 200 bodies are alike.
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
        // The wall time starts just before main releases the latch.
        const auto t0 = Clock::now();
        ready.arrive_and_wait();
        for (auto &t : threads)
            t.join();
        const double wall = micros(Clock::now() - t0) / 1000.0;
        // The rise in the stored feedback count must equal 200 for the run to pass.
        const std::int64_t rows = server.store().feedbackCount() - before;
        std::printf("%d concurrent feedback posts: %.0f ms in all, median %.1f ms, slowest %.1f ms; "
                    "%d error(s), %lld row(s) stored\n",
                    kPosts, wall, median(each) / 1000.0, *std::max_element(each.begin(), each.end()) / 1000.0,
                    errors.load(), static_cast<long long>(rows));
        // Each failed post counts, and a wrong row count adds one more.
        failures += errors.load() + (rows == kPosts ? 0 : 1);
        server.stop();
    }
    std::filesystem::remove_all(dir);
    // Exits 1 if any check above failed.
    return failures == 0 ? 0 : 1;
}
