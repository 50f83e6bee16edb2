/*
 * Framing, naming and the host peer's end of the host link (see hostlink.h).
 *
 * The socket is a byte stream, so a frame is read as its 5-byte header,
 * then exactly the payload it announces.  The bytes of a frame begun stay
 * in the endpoint across calls, so a frame that arrives in pieces, however
 * far apart in time, is never cut.  A peer that sends a length of 0 or a
 * payload above its channel's largest message is broken, hostile or out of
 * step: the connection ends, with the reason in error(), rather than a
 * wait for (or an allocation of) whatever it asked for.
 */
#include "hostlink/hostlink.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hostlink {

const char *channel_name(uint8_t ch)
{
    switch (ch) {
    case CH_SVC: return "svc";
    case CH_DOORBELL: return "doorbell";
    case CH_INTR: return "intr";
    case CH_EXIT: return "exit";
    case CH_CLOCK: return "clock";
    case CH_FATAL: return "fatal";
    case CH_HTC: return "htc";
    case CH_AIR: return "air";
    case CH_BT: return "bt";
    case CH_DIAG: return "diag";
    default: return "?";
    }
}

size_t max_payload(uint8_t ch)
{
    switch (ch) {
    case CH_DOORBELL: return 8;
    case CH_INTR: return 4;
    case CH_CLOCK: return 8;
    case CH_FATAL: return 0;
    case CH_EXIT:
    case CH_HTC: return HOSTLINK_MAX_FRAME - 1;
    default: return 64u << 10; /* service packets, the air, unknown channels */
    }
}

std::string default_instance()
{
    const char *env = getenv("WLANFW_LINK");
    if (env != nullptr && env[0] != '\0')
        return env;
    return "wlanfw-" + std::to_string(getpid());
}

static std::string link_dir()
{
    const char *t = getenv("TMPDIR");
    return (t != nullptr && t[0] != '\0') ? t : "/tmp";
}

std::string socket_path(const std::string &instance)
{
    return link_dir() + "/" + instance + ".sock";
}

std::string memory_path(const std::string &instance)
{
    return link_dir() + "/" + instance + ".mem";
}

void remove_files(const std::string &instance)
{
    unlink(socket_path(instance).c_str());
    unlink(memory_path(instance).c_str());
}

static void put_u32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

std::vector<uint8_t> encode_frame(uint8_t ch, const void *payload, size_t n)
{
    std::vector<uint8_t> f(5 + n);
    put_u32(f.data(), (uint32_t)(n + 1));
    f[4] = ch;
    if (n != 0)
        memcpy(f.data() + 5, payload, n);
    return f;
}

/* ---- endpoint ---------------------------------------------------------------- */

endpoint::~endpoint()
{
    close();
}

void endpoint::shutdown()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void endpoint::adopt(int fd)
{
    close();
    fd_ = fd;
}

void endpoint::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    rx_hdr_have_ = 0;
    rx_body_.clear();
    rx_body_have_ = 0;
    rx_broken_ = false;
    error_.clear();
}

bool endpoint::send(uint8_t ch, const void *payload, size_t n)
{
    if (fd_ < 0 || n > max_payload(ch))
        return false;
    std::vector<uint8_t> f = encode_frame(ch, payload, n);
    std::lock_guard<std::mutex> g(send_lock_);
    size_t off = 0;
    while (off < f.size()) {
        ssize_t w = ::send(fd_, f.data() + off, f.size() - off, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        off += (size_t)w;
    }
    return true;
}

bool endpoint::recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    if (timed_out != nullptr)
        *timed_out = false;
    if (fd_ < 0 || rx_broken_)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        /* A whole frame is in: hand it over and start the next one. */
        if (rx_hdr_have_ == sizeof rx_hdr_ && rx_body_have_ == rx_body_.size()) {
            ch = rx_hdr_[4];
            payload.swap(rx_body_);
            rx_body_.clear();
            rx_body_have_ = 0;
            rx_hdr_have_ = 0;
            return true;
        }
        if (timeout_ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd = {fd_, POLLIN, 0};
            int r = poll(&pfd, 1, left.count() > 0 ? (int)left.count() : 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r == 0) {
                if (timed_out != nullptr)
                    *timed_out = true;
                return false;
            }
            if (r < 0)
                return false;
        }
        /* Only the bytes of this frame: the next one stays in the socket. */
        uint8_t *dst;
        size_t want;
        if (rx_hdr_have_ < sizeof rx_hdr_) {
            dst = rx_hdr_ + rx_hdr_have_;
            want = sizeof rx_hdr_ - rx_hdr_have_;
        } else {
            dst = rx_body_.data() + rx_body_have_;
            want = rx_body_.size() - rx_body_have_;
        }
        ssize_t got = ::recv(fd_, dst, want, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            if (rx_hdr_have_ != 0)
                error_ = "the stream ended inside a frame";
            rx_broken_ = true;
            return false;
        }
        if (rx_hdr_have_ < sizeof rx_hdr_) {
            rx_hdr_have_ += (size_t)got;
            if (rx_hdr_have_ < sizeof rx_hdr_)
                continue;
            uint32_t n = (uint32_t)rx_hdr_[0] | (uint32_t)rx_hdr_[1] << 8 | (uint32_t)rx_hdr_[2] << 16 |
                         (uint32_t)rx_hdr_[3] << 24;
            size_t largest = max_payload(rx_hdr_[4]);
            if (n == 0 || n - 1 > largest) {
                error_ = "frame of " + std::to_string(n) + " bytes on channel " + std::to_string(rx_hdr_[4]) + " (" +
                         channel_name(rx_hdr_[4]) + ") refused: its payload may be " + std::to_string(largest) +
                         " bytes at most; connection closed";
                rx_broken_ = true;
                return false;
            }
            rx_body_.assign(n - 1, 0);
            rx_body_have_ = 0;
        } else {
            rx_body_have_ += (size_t)got;
        }
    }
}

/* ---- host memory ------------------------------------------------------------ */

uint8_t *host_memory::at(uint32_t bus, uint32_t len) const
{
    if (base == nullptr || bus < HOST_MEM_BUS_BASE)
        return nullptr;
    uint64_t off = (uint64_t)bus - HOST_MEM_BUS_BASE;
    if (off + len > size)
        return nullptr;
    return base + off;
}

uint32_t host_memory::bus_of(const void *p) const
{
    return HOST_MEM_BUS_BASE + (uint32_t)(static_cast<const uint8_t *>(p) - base);
}

/* ---- the host peer ------------------------------------------------------------ */

peer::~peer()
{
    disconnect();
}

static int connect_once(const std::string &path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) {
        ::close(fd);
        return -1;
    }
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

static bool map_memory(const std::string &path, host_memory &mem)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        ::close(fd);
        return false;
    }
    void *p = mmap(nullptr, (size_t)st.st_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return false;
    mem.base = static_cast<uint8_t *>(p);
    mem.size = (uint32_t)st.st_size;
    return true;
}

bool peer::connect(const std::string &instance, int timeout_ms)
{
    disconnect();
    closed_.store(false);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int fd = connect_once(socket_path(instance));
        if (fd >= 0) {
            ep_.adopt(fd);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    /* The image creates the memory file before it listens. */
    if (!map_memory(memory_path(instance), mem_)) {
        disconnect();
        return false;
    }
    return true;
}

void peer::shutdown()
{
    closed_.store(true);
    ep_.shutdown();
}

void peer::disconnect()
{
    ep_.close();
    if (mem_.base != nullptr)
        munmap(mem_.base, mem_.size);
    mem_ = host_memory{};
}

bool peer::clock_step(uint64_t ticks)
{
    uint8_t b[8];
    for (int i = 0; i < 8; i++)
        b[i] = static_cast<uint8_t>(ticks >> (8 * i));
    if (tap_)
        tap_(true, CH_CLOCK, b, sizeof b);
    /* The step counts as unanswered before it goes out: another thread
     * reading the link may take the image's answer before this one runs
     * on, and an answer read while no step is counted would leave the
     * count one above the answers still to come for good. */
    unanswered_++;
    if (!ep_.send(CH_CLOCK, b, sizeof b)) {
        unanswered_--;
        return false;
    }
    sent_ticks_ += ticks;
    if (lockstep_thread())
        dirty_ = false;
    return true;
}

void peer::set_lockstep(std::function<uint64_t()> step)
{
    step_ = std::move(step);
    lockstep_owner_ = std::this_thread::get_id();
    /* What the image did so far on its own settles first. */
    dirty_ = true;
    lockstep_.store(true);
}

bool peer::lockstep_thread() const { return lockstep_.load() && std::this_thread::get_id() == lockstep_owner_; }

bool peer::send(uint8_t ch, const void *payload, size_t n)
{
    if (ch == CH_CLOCK && n == 8) {
        uint64_t ticks = 0;
        for (int i = 7; i >= 0; i--)
            ticks = ticks << 8 | static_cast<const uint8_t *>(payload)[i];
        return clock_step(ticks);
    }
    if (lockstep_thread()) {
        /* The image settles at what it was given before it gets more. */
        drain_steps();
        if (dirty_ && clock_step(0))
            drain_steps();
        dirty_ = true;
    }
    if (tap_)
        tap_(true, ch, static_cast<const uint8_t *>(payload), n);
    return ep_.send(ch, payload, n);
}

bool peer::take_frame(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    bool late = false;
    if (!ep_.recv(ch, payload, timeout_ms, &late)) {
        if (timed_out != nullptr)
            *timed_out = late;
        if (!late && !closed_.exchange(true) && !ep_.error().empty())
            fprintf(stderr, "host link: %s\n", ep_.error().c_str());
        return false;
    }
    if (timed_out != nullptr)
        *timed_out = false;
    /* The image answers every step in order with its now (8 bytes). */
    if (ch == CH_CLOCK && payload.size() == 8 && unanswered_.load() > 0)
        unanswered_--;
    return true;
}

void peer::drain_steps()
{
    /* The frames one step brought come over the socket in the order the
     * image's threads wrote them, which the machine's scheduling sets when
     * two threads write within one step (a WMI event's interrupt and a
     * frame on the air).  They are kept in the order of their channels,
     * each channel's in the order it came, before the step's answer: so a
     * step hands over the same frames in the same order in every run. */
    size_t step_from = held_.size();
    while (unanswered_.load() > 0 && !closed_.load()) {
        uint8_t ch = 0;
        std::vector<uint8_t> payload;
        bool late = false;
        if (!take_frame(ch, payload, LOCKSTEP_GUARD_MS, &late))
            return;
        const bool answer = ch == CH_CLOCK && payload.size() == 8;
        if (answer)
            std::stable_sort(held_.begin() + (std::ptrdiff_t)step_from, held_.end(), [](const auto &a, const auto &b) {
                return a.first < b.first;
            });
        held_.emplace_back(ch, std::move(payload));
        if (answer)
            step_from = held_.size();
    }
}

void peer::pass_ms(int ms)
{
    if (lockstep_thread() && step_ && step_() != 0) {
        drain_steps();
        if (clock_step((uint64_t)(ms < 0 ? 0 : ms) * CLOCK_TICKS_PER_MS))
            drain_steps();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool peer::recv_lockstep(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    if (timed_out != nullptr)
        *timed_out = false;
    /* The wait's time on the image's clock (19.2 MHz ticks). */
    const uint64_t budget = timeout_ms < 0 ? UINT64_MAX : (uint64_t)timeout_ms * CLOCK_TICKS_PER_MS;
    uint64_t moved = 0;
    for (;;) {
        if (closed_.load())
            return false;
        /* A frame is handed over only once the image has answered the
         * step it came in (or settled at what the host sent): whatever the
         * host then reads of the image's state (the rings in host memory)
         * is what the image left at a time of the clock, not what it is
         * writing meanwhile. */
        if (unanswered_.load() > 0)
            drain_steps();
        if (!held_.empty()) {
            ch = held_.front().first;
            payload = std::move(held_.front().second);
            held_.erase(held_.begin());
            return true;
        }
        if (unanswered_.load() > 0) {
            if (timed_out != nullptr)
                *timed_out = true;
            return false;
        }
        if (dirty_) {
            if (!clock_step(0))
                return false;
            continue;
        }
        bool late = false;
        if (take_frame(ch, payload, 0, &late))
            return true;
        if (!late)
            return false;
        const uint64_t step = step_ ? step_() : 0;
        if (step == 0) {
            /* The clock stands: a wait of real time. */
            if (take_frame(ch, payload, timeout_ms, &late))
                return true;
            if (timed_out != nullptr)
                *timed_out = late;
            return false;
        }
        if (moved >= budget) {
            if (timed_out != nullptr)
                *timed_out = true;
            return false;
        }
        if (!clock_step(step))
            return false;
        moved += step;
    }
}

bool peer::recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    bool got = false;
    if (lockstep_thread() && !held_.empty()) {
        ch = held_.front().first;
        payload = std::move(held_.front().second);
        held_.erase(held_.begin());
        if (timed_out != nullptr)
            *timed_out = false;
        got = true;
    } else if (lockstep_thread()) {
        got = recv_lockstep(ch, payload, timeout_ms, timed_out);
    } else {
        got = take_frame(ch, payload, timeout_ms, timed_out);
    }
    if (got && tap_)
        tap_(false, ch, payload.data(), payload.size());
    return got;
}

}  // namespace hostlink
