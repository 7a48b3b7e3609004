#pragma once
// How the service holds its connections. The HTTP library gives each
// connection a worker for as long as it is open, so a few hundred clients
// that send slowly or not at all would hold every worker while a normal
// request waits in the queue. Here one thread watches every connection
// (poll) while it is idle and while a request arrives; a worker gets a
// connection only with the whole request (headers and body) in hand, and
// gives it back after the answer. Each request has one total deadline, each
// idle connection an idle time-out.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::devserver {

using SteadyClock = std::chrono::steady_clock;

// A fixed set of worker threads taking accepted connections in order.
class WorkerPool : public httplib::TaskQueue {
public:
    explicit WorkerPool(size_t threads);
    ~WorkerPool() override;
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

    // Accepted connections that no worker has taken up yet.
    size_t waiting() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// What a handler can ask of the connection its request came on.
struct ConnectionControl {
    bool closeAfterReply = false;   // answer, then close
    bool unreadInput = false;       // a body was refused before it was read
};

// The connection the calling thread is serving a request of, if any.
ConnectionControl *currentConnection();

// Marks `control` as the calling thread's connection while it lives.
class CurrentConnectionScope {
public:
    explicit CurrentConnectionScope(ConnectionControl &control);
    ~CurrentConnectionScope();
    CurrentConnectionScope(const CurrentConnectionScope &) = delete;
    CurrentConnectionScope &operator=(const CurrentConnectionScope &) = delete;

private:
    ConnectionControl *previous_;
};

// A connected socket as the library's stream. Reads give up at the deadline
// of the request being read; writes give up after `writeTimeout` without
// progress; both give up as soon as `stopping` says so.
class SocketConnection : public httplib::Stream {
public:
    SocketConnection(int fd, std::chrono::milliseconds writeTimeout, std::function<bool()> stopping);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    int socket() const override { return fd_; }

    // Bytes that were read already, served before anything from the socket.
    void preload(std::string_view bytes);
    // What was read and not used yet (the start of the next request).
    std::string takeBuffered();
    // Every read from now on ends at `deadline`.
    void setReadDeadline(SteadyClock::time_point deadline) { deadline_ = deadline; }

    // Before closing a connection whose request body was left unread: what
    // the peer still sends is read and dropped for a short while, so that
    // our close does not reset the connection before the peer has read the
    // answer.
    void drainBeforeClose();

private:
    // Polls for `events` until `until`; false on time-out, stop or error.
    bool waitFor(short events, SteadyClock::time_point until) const;

    int fd_;
    std::chrono::milliseconds writeTimeout_;
    std::function<bool()> stopping_;
    SteadyClock::time_point deadline_ = SteadyClock::time_point::max();
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

// Holds connections between requests and while a request arrives, on one
// thread. Hands a connection to `ready` once it holds a whole request, or
// once what it holds will be refused anyway (too large, badly framed):
// the request's own handling answers that. Closes a connection that stays
// idle past `idle` or whose request is not complete within `requestDeadline`.
class RequestGate {
public:
    struct Limits {
        std::chrono::milliseconds idle{3000};
        std::chrono::milliseconds requestDeadline{10000};
        size_t maxBody = 64 * 1024;
        size_t maxHead = 64 * 1024;
        size_t maxConnections = 4096;   // beyond, the longest idle are let go
    };
    // The connection, the bytes read so far, how many requests it had.
    using Ready = std::function<void(int fd, std::string buffered, size_t served)>;

    RequestGate(Limits limits, Ready ready);
    ~RequestGate();
    RequestGate(const RequestGate &) = delete;
    RequestGate &operator=(const RequestGate &) = delete;

    // Takes `fd` over (closes it once stopped). Any thread.
    void add(int fd, std::string buffered, size_t served);
    // Closes every connection held; later ones are closed as they come.
    void stop();
    size_t held() const;

    enum class Completeness { Partial, Whole };
    // Whether `bytes` (the start of a connection's input) hold a request
    // the handling can take as it is. May rewrite `bytes` (an expectation
    // of "100-continue" is answered here and removed); `reply` gets what
    // to send the client first.
    static Completeness examine(std::string &bytes, const Limits &limits, std::string &reply);

private:
    struct Held {
        int fd = -1;
        std::string bytes;
        size_t served = 0;
        SteadyClock::time_point idleUntil;
        SteadyClock::time_point requestUntil = SteadyClock::time_point::max();
        bool answeredContinue = false;
    };
    void run();
    void wake();
    // True when `h` went to a worker.
    bool handOverIfWhole(Held &h);

    Limits limits_;
    Ready ready_;
    mutable std::mutex mutex_;
    std::vector<Held> incoming_;
    bool stopping_ = false;
    size_t held_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
};

// A request given as bytes, its answers collected as bytes: the service's
// request handling without a socket (the fuzz target drives it this way).
class MemoryConnection : public httplib::Stream {
public:
    explicit MemoryConnection(std::string_view input, size_t maxOutput = 1 << 20);

    bool is_readable() const override { return !input_.empty(); }
    bool is_writable() const override { return output_.size() < maxOutput_; }
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    int socket() const override { return -1; }

    bool exhausted() const { return input_.empty(); }
    const std::string &output() const { return output_; }

private:
    std::string_view input_;
    std::string output_;
    size_t maxOutput_;
};

} // namespace quorvel::devserver
