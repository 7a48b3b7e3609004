#pragma once
// How the service holds its connections. The HTTP library reads a request
// with a time-out per read, so a client that sends a byte now and then keeps
// a worker for ever, and a kept-alive connection that sends nothing keeps
// one for the whole keep-alive time while new connections wait in the
// queue. Here every request (headers and body) has one total deadline, an
// idle connection is let go as soon as another one waits for a worker, and
// the pool can tell how many wait.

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

    // Waits for the first byte of the next request. False when the peer
    // closed, `idle` passed, or `othersWait` said so after `graceWhenBusy`
    // without a byte.
    bool waitForRequest(std::chrono::milliseconds idle, std::chrono::milliseconds graceWhenBusy,
                        const std::function<bool()> &othersWait);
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
