/*
 * Provides the socket layer under the HTTP handling. A fixed WorkerPool runs queued jobs.
 * SocketConnection reads and writes one descriptor through its own buffer, and every wait is
 * bounded by a deadline and by a stop callback. RequestGate holds connections on its own thread
 * and gathers their bytes until examine() finds a request complete, or one the handling refuses at
 * once; it then passes the descriptor and the bytes to its Ready callback. MemoryConnection serves
 * a request held in a string, and a thread-local pointer names the connection the current thread
 * is serving.
 */
#include "connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <cctype>

namespace quorvel::devserver {

namespace {
using std::chrono::milliseconds;

// How often a wait looks at the stop flag and at the queue.
constexpr milliseconds kSlice{20};
// Each SocketConnection starts with a buffer of this size; preload() can make it larger, and
// nothing shrinks it.
constexpr size_t kReadBuffer = 16 * 1024;
// What drainBeforeClose() is prepared to read and drop.
constexpr milliseconds kDrainTime{500};
constexpr size_t kDrainBytes = 4 * 1024 * 1024;

// Per thread, so each worker sees only the connection it is handling itself.
thread_local ConnectionControl *tCurrent = nullptr;

// Leaves ip empty and port unchanged for a family other than IPv4 or IPv6.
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

// The threads start at once, and each blocks in run() until a job arrives.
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

// Queued jobs still run before the threads exit, because run() returns only once the queue is
// empty. A second call only finds nothing left to join.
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

// Counts jobs that no thread has taken yet; jobs already running are not included.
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
            // The predicate guards against spurious wakeups and against a notify sent before this
            // thread waited.
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;   // stopping, and nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs outside the lock, so enqueue() and the other workers are not held up by a long job.
        job();
    }
}

ConnectionControl *currentConnection()
{
    return tCurrent;
}

// Saves the previous pointer and restores it in the destructor, so scopes can nest on one thread.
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

// Polls in slices of at most 20 ms, so a raised stop flag is seen within one slice even on a long
// deadline. Returns false on stop, on timeout or on a poll error.
bool SocketConnection::waitFor(short events, SteadyClock::time_point until) const
{
    while (true) {
        if (stopping_ && stopping_())
            return false;
        const auto now = SteadyClock::now();
        if (now >= until)
            return false;
        // The added millisecond keeps the timeout from rounding down to 0 just before the
        // deadline, which would make poll return at once and spin.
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
    // Bytes already buffered count as readable at once. Otherwise it waits at most one slice, or
    // less if deadline_ comes sooner, so callers can poll it often.
    return begin_ < end_ || waitFor(POLLIN, std::min(deadline_, SteadyClock::now() + kSlice));
}

bool SocketConnection::is_writable() const
{
    return waitFor(POLLOUT, SteadyClock::now() + writeTimeout_);
}

// Refills only when the buffer is empty and then hands out up to size bytes from it. Returns -1 on
// timeout or stop, 0 when the peer closed, or the raw recv error.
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

// Makes one send, which may write fewer than size bytes; the caller must loop. MSG_NOSIGNAL makes
// a closed peer give an error rather than SIGPIPE.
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

// Replaces anything unread, so the next read() returns these bytes before touching the socket.
void SocketConnection::preload(std::string_view bytes)
{
    if (bytes.size() > buffer_.size())
        buffer_.resize(bytes.size());
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    begin_ = 0;
    end_ = bytes.size();
}

// Hands over the bytes read from the socket but not yet consumed, for example the start of a
// pipelined next request, and leaves the buffer empty.
std::string SocketConnection::takeBuffered()
{
    std::string out(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_ = 0;
    return out;
}

// Closing a socket while unread data waits in its receive buffer makes TCP send a reset, which can
// destroy a reply the peer has not read yet. Half-closing and draining first lets the reply
// arrive. The limits are 500 ms or 4 MB.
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

namespace {
// Compares byte by byte with a tolower that ignores the locale, and is false when the lengths
// differ.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view trimmedView(std::string_view v)
{
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// A chunk-size line longer than this is refused by the handling anyway.
constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kGateRead = 16 * 1024;
constexpr milliseconds kGateTick{1000};
} // namespace

// Decides whether bytes hold one whole request. Whole also covers requests the handling will
// refuse, so they are passed on rather than read any further. Partial means more bytes are needed.
// reply receives an interim answer to send now.
RequestGate::Completeness RequestGate::examine(std::string &bytes, const Limits &limits, std::string &reply)
{
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos)
        return bytes.size() > limits.maxHead ? Completeness::Whole : Completeness::Partial;
    const size_t bodyStart = headEnd + 4;

    std::optional<std::uint64_t> length;
    int lengths = 0, encodings = 0;
    bool chunked = false, refused = false;
    size_t expectBegin = std::string::npos, expectEnd = 0;
    // Starts at the end of the request line, so only header lines are parsed. A line without a
    // colon is skipped.
    for (size_t pos = bytes.find("\r\n"); pos < headEnd;) {
        const size_t begin = pos + 2;
        const size_t end = bytes.find("\r\n", begin);
        const std::string_view line(bytes.data() + begin, end - begin);
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view name = trimmedView(line.substr(0, colon));
            const std::string_view value = trimmedView(line.substr(colon + 1));
            if (equalsIgnoringCase(name, "content-length")) {
                ++lengths;
                std::uint64_t n = 0;
                const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // Only a non-empty run of decimal digits is accepted, so "12abc", "-1" or an empty
                // value marks the request refused.
                if (value.empty() || ec != std::errc() || p != value.data() + value.size())
                    refused = true;
                else
                    length = n;
            } else if (equalsIgnoringCase(name, "transfer-encoding")) {
                ++encodings;
                // Any coding other than exactly "chunked", such as "gzip, chunked", is refused.
                chunked = equalsIgnoringCase(value, "chunked");
                refused = refused || !chunked;
            } else if (equalsIgnoringCase(name, "expect") && equalsIgnoringCase(value, "100-continue")) {
                expectBegin = begin;
                // The span includes the line's CRLF, so erasing it leaves a well-formed head.
                expectEnd = end + 2;
            }
        }
        pos = end;
    }
    // What the handling refuses (and answers at once) needs no body.
    if (refused || lengths > 1 || encodings > 1 || (lengths > 0 && encodings > 0)
        || length.value_or(0) > limits.maxBody)
        return Completeness::Whole;
    if (!chunked && length.value_or(0) == 0)
        return Completeness::Whole;
    if (expectBegin != std::string::npos) {
        // Answered here, so that the body comes while the connection waits
        // here and not on a worker.
        bytes.erase(expectBegin, expectEnd - expectBegin);
        reply = "HTTP/1.1 100 Continue\r\n\r\n";
        std::string again;
        // The Expect line is gone by now, so the second pass cannot take this branch again. Its
        // own reply stays empty and is dropped.
        return examine(bytes, limits, again);
    }
    if (!chunked)
        return bytes.size() - bodyStart >= *length ? Completeness::Whole : Completeness::Partial;

    std::uint64_t total = 0;
    for (size_t at = bodyStart;;) {
        const size_t eol = bytes.find("\r\n", at);
        if (eol == std::string::npos)
            return bytes.size() - at > kMaxChunkLine ? Completeness::Whole : Completeness::Partial;
        std::string_view sizeText(bytes.data() + at, eol - at);
        // A chunk extension after ';' is ignored; "1a;x=y" reads as 0x1a = 26.
        sizeText = trimmedView(sizeText.substr(0, sizeText.find(';')));
        std::uint64_t size = 0;
        const auto [p, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        if (sizeText.empty() || ec != std::errc() || p != sizeText.data() + sizeText.size())
            return Completeness::Whole;
        // For "5\r\nhello\r\n0\r\n\r\n", the first round reads size 5 and needs eol + 2 + 5 + 2
        // bytes. The second round reads 0, and the trailer loop finds the empty line at once and
        // returns Whole.
        if (size == 0) {
            // Trailer lines up to an empty one.
            for (size_t t = eol + 2;;) {
                const size_t e = bytes.find("\r\n", t);
                if (e == std::string::npos)
                    return bytes.size() - t > limits.maxHead ? Completeness::Whole : Completeness::Partial;
                if (e == t)
                    return Completeness::Whole;
                t = e + 2;
            }
        }
        total += size;
        // Checking size alone as well stops a huge chunk size from being waited for, and keeps
        // total from being pushed past maxBody without notice.
        if (size > limits.maxBody || total > limits.maxBody)
            return Completeness::Whole;
        if (bytes.size() < eol + 2 + size + 2)
            return Completeness::Partial;
        at = eol + 2 + size + 2;
    }
}

// The pipe lets other threads interrupt the gate's poll. The thread starts last, once both pipe
// ends exist for run() to use.
RequestGate::RequestGate(Limits limits, Ready ready) : limits_(limits), ready_(std::move(ready))
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the connection watcher's pipe");
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    thread_ = std::thread([this] { run(); });
}

RequestGate::~RequestGate()
{
    stop();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void RequestGate::wake()
{
    const char one = 1;
    // A full pipe already wakes the thread.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &one, 1);
}

// Takes ownership of fd. When the gate is stopping, the connection is closed here instead. Bytes
// already read start the request deadline at once.
void RequestGate::add(int fd, std::string buffered, size_t served)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            const auto now = SteadyClock::now();
            Held h;
            h.fd = fd;
            h.bytes = std::move(buffered);
            h.served = served;
            h.idleUntil = now + limits_.idle;
            if (!h.bytes.empty())
                h.requestUntil = now + limits_.requestDeadline;
            incoming_.push_back(std::move(h));
            // Marks the descriptor as queued, so it is not closed below.
            fd = -1;
        }
    }
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        return;
    }
    // Woken outside the lock, so run() can take the queue at once.
    wake();
}

// Only the first call acts. Connections queued but not yet taken by run() are closed here, and
// run() closes the ones it held.
void RequestGate::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    for (const Held &h : incoming_)
        ::close(h.fd);
    incoming_.clear();
}

// Gives the count run() published on its latest pass.
size_t RequestGate::held() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

bool RequestGate::handOverIfWhole(Held &h)
{
    std::string reply;
    const Completeness c = examine(h.bytes, limits_, reply);
    // The interim 100 Continue is sent without blocking; its result is ignored.
    if (!reply.empty()) {
        // Small, on a connection whose buffer is empty: it fits.
        [[maybe_unused]] const ssize_t n = ::send(h.fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (c == Completeness::Partial)
        return false;
    // The descriptor now belongs to the callback, and the caller must drop h without closing it.
    ready_(h.fd, std::move(h.bytes), h.served);
    return true;
}

void RequestGate::run()
{
    std::vector<Held> held, arriving;
    std::vector<pollfd> fds;
    std::vector<char> chunk(kGateRead);
    // Closes entry i and fills its slot from the back, so the order of held changes.
    auto drop = [&](size_t i) {
        ::shutdown(held[i].fd, SHUT_RDWR);
        ::close(held[i].fd);
        std::swap(held[i], held.back());
        held.pop_back();
    };
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                break;
            arriving.swap(incoming_);
        }
        // A returned connection may hold the next request whole already.
        for (Held &h : arriving)
            if (h.bytes.empty() || !handOverIfWhole(h))
                held.push_back(std::move(h));
        arriving.clear();
        // Too many at once: the ones idle longest make way.
        if (held.size() > limits_.maxConnections) {
            // Sorted latest idle deadline first, so repeated drops from the back remove the
            // earliest deadlines first.
            std::sort(held.begin(), held.end(), [](const Held &a, const Held &b) { return a.idleUntil > b.idleUntil; });
            while (held.size() > limits_.maxConnections)
                drop(held.size() - 1);
        }
        {
            std::lock_guard lock(mutex_);
            // Published for held(), which other threads read under the same lock.
            held_ = held.size();
        }

        auto now = SteadyClock::now();
        auto next = now + kGateTick;
        fds.assign(1, pollfd{wakeRead_, POLLIN, 0});
        for (const Held &h : held) {
            fds.push_back(pollfd{h.fd, POLLIN, 0});
            // The poll wakes by the nearest deadline, which is the idle one for an empty buffer
            // and the request one otherwise, and waits no longer than 1 s.
            next = std::min(next, h.bytes.empty() ? h.idleUntil : h.requestUntil);
        }
        // One extra millisecond makes sure the nearest deadline has passed when poll returns.
        const auto wait = std::max<std::int64_t>(0, std::chrono::duration_cast<milliseconds>(next - now).count() + 1);
        const int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait));
        if (n < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char sink[64];
            // Empties the pipe, so one wakeup is not seen again on the next pass.
            while (::read(wakeRead_, sink, sizeof sink) > 0) {
            }
        }
        now = SteadyClock::now();
        // Walks backwards: drop() and hand-over move the last entry into slot i, and that entry is
        // already checked. fds[i + 1] still matches held[i] for every index not yet visited.
        for (size_t i = held.size(); i-- > 0;) {
            Held &h = held[i];
            if (n > 0 && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(h.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
                if (got > 0) {
                    // The request deadline starts with the first byte of a request, not when the
                    // connection arrived.
                    if (h.bytes.empty())
                        h.requestUntil = now + limits_.requestDeadline;
                    h.bytes.append(chunk.data(), static_cast<size_t>(got));
                    if (handOverIfWhole(h)) {
                        std::swap(held[i], held.back());
                        held.pop_back();
                        continue;
                    }
                } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    drop(i);
                    continue;
                }
            }
            // A connection with nothing read is held until its idle limit. A partial request must
            // be complete by its request deadline, however slowly its bytes come.
            if (now >= (h.bytes.empty() ? h.idleUntil : h.requestUntil))
                drop(i);
        }
    }
    // Reached on stop or when poll fails; every connection still held is closed.
    for (const Held &h : held) {
        ::shutdown(h.fd, SHUT_RDWR);
        ::close(h.fd);
    }
    std::lock_guard lock(mutex_);
    held_ = 0;
}

MemoryConnection::MemoryConnection(std::string_view input, size_t maxOutput) : input_(input), maxOutput_(maxOutput)
{
}

// Returns 0 once the input is used up, which reads as end of stream.
ssize_t MemoryConnection::read(char *ptr, size_t size)
{
    const size_t n = std::min(size, input_.size());
    if (n > 0)
        std::memcpy(ptr, input_.data(), n);
    input_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

// Keeps at most maxOutput_ bytes. A write that does not fit is cut short, and each one after the
// limit gets -1.
ssize_t MemoryConnection::write(const char *ptr, size_t size)
{
    if (output_.size() >= maxOutput_)
        return -1;
    const size_t n = std::min(size, maxOutput_ - output_.size());
    output_.append(ptr, n);
    return static_cast<ssize_t>(n);
}

// Reports fixed loopback addresses, since no socket lies behind it.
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
