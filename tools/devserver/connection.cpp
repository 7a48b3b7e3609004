#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvel::devserver {

namespace {
using std::chrono::milliseconds;

// How often a wait looks at the stop flag and at the queue.
constexpr milliseconds kSlice{20};
constexpr size_t kReadBuffer = 16 * 1024;
// What drainBeforeClose() is prepared to read and drop.
constexpr milliseconds kDrainTime{500};
constexpr size_t kDrainBytes = 4 * 1024 * 1024;

thread_local ConnectionControl *tCurrent = nullptr;

void addressOf(const sockaddr_storage &addr, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto &a = reinterpret_cast<const sockaddr_in &>(addr);
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        port = ntohs(a.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto &a = reinterpret_cast<const sockaddr_in6 &>(addr);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        port = ntohs(a.sin6_port);
    }
    ip = text;
}
} // namespace

WorkerPool::WorkerPool(size_t threads)
{
    threads_.reserve(threads);
    for (size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto &t : threads_)
        if (t.joinable())
            t.join();
}

size_t WorkerPool::waiting() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void WorkerPool::run()
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;   // stopping, and nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

ConnectionControl *currentConnection()
{
    return tCurrent;
}

CurrentConnectionScope::CurrentConnectionScope(ConnectionControl &control) : previous_(tCurrent)
{
    tCurrent = &control;
}

CurrentConnectionScope::~CurrentConnectionScope()
{
    tCurrent = previous_;
}

SocketConnection::SocketConnection(int fd, milliseconds writeTimeout, std::function<bool()> stopping)
    : fd_(fd), writeTimeout_(writeTimeout), stopping_(std::move(stopping)), buffer_(kReadBuffer)
{
}

bool SocketConnection::waitFor(short events, SteadyClock::time_point until) const
{
    while (true) {
        if (stopping_ && stopping_())
            return false;
        const auto now = SteadyClock::now();
        if (now >= until)
            return false;
        const auto left = std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1);
        pollfd p{fd_, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (n > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool SocketConnection::is_readable() const
{
    return begin_ < end_ || waitFor(POLLIN, std::min(deadline_, SteadyClock::now() + kSlice));
}

bool SocketConnection::is_writable() const
{
    return waitFor(POLLOUT, SteadyClock::now() + writeTimeout_);
}

ssize_t SocketConnection::read(char *ptr, size_t size)
{
    if (begin_ == end_) {
        if (!waitFor(POLLIN, deadline_))
            return -1;
        ssize_t n = 0;
        do {
            n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return n;
        begin_ = 0;
        end_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t SocketConnection::write(const char *ptr, size_t size)
{
    if (!waitFor(POLLOUT, SteadyClock::now() + writeTimeout_))
        return -1;
    ssize_t n = 0;
    do {
        n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void SocketConnection::get_remote_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        addressOf(addr, ip, port);
}

void SocketConnection::get_local_ip_and_port(std::string &ip, int &port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        addressOf(addr, ip, port);
}

bool SocketConnection::waitForRequest(milliseconds idle, milliseconds graceWhenBusy,
                                      const std::function<bool()> &othersWait)
{
    if (begin_ < end_)
        return true;   // the next request came with the last one
    const auto start = SteadyClock::now();
    while (true) {
        const auto now = SteadyClock::now();
        if (now - start >= idle || (now - start >= graceWhenBusy && othersWait && othersWait()))
            return false;
        if (waitFor(POLLIN, std::min(start + idle, now + kSlice)))
            return true;
        if (stopping_ && stopping_())
            return false;
    }
}

void SocketConnection::drainBeforeClose()
{
    ::shutdown(fd_, SHUT_WR);
    const auto until = SteadyClock::now() + kDrainTime;
    size_t dropped = 0;
    char sink[16 * 1024];
    while (dropped < kDrainBytes && waitFor(POLLIN, until)) {
        const ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        dropped += static_cast<size_t>(n);
    }
}

MemoryConnection::MemoryConnection(std::string_view input, size_t maxOutput) : input_(input), maxOutput_(maxOutput)
{
}

ssize_t MemoryConnection::read(char *ptr, size_t size)
{
    const size_t n = std::min(size, input_.size());
    if (n > 0)
        std::memcpy(ptr, input_.data(), n);
    input_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

ssize_t MemoryConnection::write(const char *ptr, size_t size)
{
    if (output_.size() >= maxOutput_)
        return -1;
    const size_t n = std::min(size, maxOutput_ - output_.size());
    output_.append(ptr, n);
    return static_cast<ssize_t>(n);
}

void MemoryConnection::get_remote_ip_and_port(std::string &ip, int &port) const
{
    ip = "127.0.0.1";
    port = 1;
}

void MemoryConnection::get_local_ip_and_port(std::string &ip, int &port) const
{
    ip = "127.0.0.1";
    port = 8787;
}

} // namespace quorvel::devserver
