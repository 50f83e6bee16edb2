/*
 * Framing, naming and the host peer's end of the host link (see hostlink.h).
 *
 * The socket is a byte stream, so a frame is read as its length word, then
 * exactly that many bytes.  A peer that sends a length of 0 or one above
 * HOSTLINK_MAX_FRAME is broken or hostile: the connection ends rather than
 * an allocation of whatever it asked for.
 */
#include "hostlink/hostlink.h"

#include <cerrno>
#include <chrono>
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
    default: return "?";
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
}

bool endpoint::send(uint8_t ch, const void *payload, size_t n)
{
    if (fd_ < 0 || n + 1 > HOSTLINK_MAX_FRAME)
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

bool endpoint::read_all(void *dst, size_t n, int timeout_ms, bool *timed_out)
{
    uint8_t *p = static_cast<uint8_t *>(dst);
    size_t off = 0;
    while (off < n) {
        if (timeout_ms >= 0) {
            pollfd pfd = {fd_, POLLIN, 0};
            int r = poll(&pfd, 1, timeout_ms);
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
        ssize_t got = ::recv(fd_, p + off, n - off, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        off += (size_t)got;
    }
    return true;
}

bool endpoint::recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    if (timed_out != nullptr)
        *timed_out = false;
    if (fd_ < 0)
        return false;
    uint8_t hdr[5];
    if (!read_all(hdr, sizeof hdr, timeout_ms, timed_out))
        return false;
    uint32_t n = (uint32_t)hdr[0] | (uint32_t)hdr[1] << 8 | (uint32_t)hdr[2] << 16 |
                 (uint32_t)hdr[3] << 24;
    if (n == 0 || n > HOSTLINK_MAX_FRAME)
        return false;
    ch = hdr[4];
    payload.resize(n - 1);
    /* Once the header is in, the rest follows at once: wait for it without
     * the caller's time-out, so that a frame is never cut in two. */
    return n == 1 || read_all(payload.data(), n - 1, -1, nullptr);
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

bool peer::send(uint8_t ch, const void *payload, size_t n)
{
    if (tap_)
        tap_(true, ch, static_cast<const uint8_t *>(payload), n);
    return ep_.send(ch, payload, n);
}

bool peer::recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms, bool *timed_out)
{
    bool late = false;
    if (!ep_.recv(ch, payload, timeout_ms, &late)) {
        if (timed_out != nullptr)
            *timed_out = late;
        if (!late)
            closed_.store(true);
        return false;
    }
    if (timed_out != nullptr)
        *timed_out = false;
    if (tap_)
        tap_(false, ch, payload.data(), payload.size());
    return true;
}

}  // namespace hostlink
