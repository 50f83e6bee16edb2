// wlanhost's live link: the air socket (see air_socket.h).
#include "tools/wlanhost/air_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wlanhost {

namespace {

/* The most programs served at once; a further one is closed at once. */
constexpr size_t kMaxPrograms = 8;
/* Room each program's socket keeps for the frames it has not read yet. */
constexpr int kSendBuffer = 4 << 20;
/* The MHz of a frame given none, before the air carried any. */
constexpr uint32_t kDefaultMhz = 5180;

// The two bytes print in frame order, not as a little-endian number: 0x88 then 0x01 gives
// "0x8801". A missing byte prints as 00.
std::string hex_fc(const std::vector<uint8_t> &f)
{
    char b[16];
    snprintf(b, sizeof b, "0x%02x%02x", f.size() > 0 ? f[0] : 0, f.size() > 1 ? f[1] : 0);
    return b;
}

}  // namespace

// The thread is joined before any descriptor is closed, since loop() polls and reads them until it
// returns.
air_socket::~air_socket()
{
    quit_.store(true);
    if (wake_[1] >= 0) {
        // One byte in the pipe ends the poll at once, instead of after its timeout of up to 200
        // ms.
        const char c = 0;
        (void)!write(wake_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : clients_)
        close(fd);
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        unlink(path_.c_str());
    }
    for (int fd : wake_)
        if (fd >= 0)
            close(fd);
}

// Builds the listening socket in a local and sets listen_fd_ and path_ only when every step has
// worked, so that carry(), summary() and the destructor can take listen_fd_ as the sign of an open
// socket.
bool air_socket::open(const std::string &path, std::string *why)
{
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    // A path that fills sun_path exactly is refused too: one byte stays for the terminating zero,
    // which the zeroed struct supplies.
    if (path.empty() || path.size() >= sizeof a.sun_path) {
        *why = "the path is empty or longer than " + std::to_string(sizeof a.sun_path - 1) + " bytes";
        return false;
    }
    memcpy(a.sun_path, path.c_str(), path.size());
    struct stat st;
    // lstat judges a symbolic link itself, so a link is refused even when it points to a socket. A
    // socket left at the path is removed, as bind fails on a name that exists.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *why = "it names a file that is not a socket";
            return false;
        }
        unlink(path.c_str());
    }
    // SOCK_SEQPACKET keeps each datagram whole, so one recv is one frame, and still has
    // connections, so a program's leaving is noticed.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        *why = strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        *why = strerror(errno);
        close(fd);
        // bind has already made the name in the file system, and closing the descriptor does not
        // remove it.
        unlink(path.c_str());
        return false;
    }
    listen_fd_ = fd;
    path_ = path;
    // Started last, because loop() reads wake_ and listen_fd_ from its first round.
    thread_ = std::thread([this] { loop(); });
    return true;
}

// Runs on thread_ and does all the accepting and receiving. Each round rebuilds the poll list:
// slot 0 is the wake pipe, slot 1 the listener, and the programs follow from slot 2.
void air_socket::loop()
{
    std::vector<uint8_t> buf(host::AIR_DGRAM_MAX + 1);
    while (!quit_.load()) {
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
        {
            // carry() walks clients_ under the same lock. Copying the descriptors here lets the
            // poll below wait without holding it.
            std::lock_guard<std::mutex> g(lock_);
            for (int fd : clients_)
                fds.push_back({fd, POLLIN, 0});
        }
        // A timeout and an interrupted poll both lead back to the test of quit_.
        if (poll(fds.data(), fds.size(), 200) <= 0)
            continue;
        if (fds[1].revents & POLLIN) {
            const int c = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                std::lock_guard<std::mutex> g(lock_);
                // With 8 programs connected a ninth is accepted and closed, and does not count in
                // programs.
                if (clients_.size() >= kMaxPrograms) {
                    close(c);
                } else {
                    (void)setsockopt(c, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
                    clients_.push_back(c);
                    counts_.programs++;
                }
            }
            if (c >= 0)
                con_.note("== air socket: a program connected");
        }
        // fds was filled before the accept above, so a program that has just connected is first
        // read in the next round.
        for (size_t i = 2; i < fds.size(); i++) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            /* MSG_TRUNC: the datagram's whole length, however much fits. */
            const ssize_t n = recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC);
            if (n > 0) {
                // With MSG_TRUNC n can be larger than buf, so the length has to be tested before
                // take() is given it as the number of bytes to read.
                if ((size_t)n > host::AIR_DGRAM_MAX)
                    refuse(host::air_dgram_refusal::long_datagram, (size_t)n);
                else
                    take(buf.data(), (size_t)n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            /* 0 bytes on a closed connection (a datagram of 0 bytes reads
             * the same, and is no frame either). */
            if (n == 0 && (fds[i].revents & POLLHUP) == 0) {
                refuse(host::air_dgram_refusal::short_datagram, 0);
                continue;
            }
            /* A program that closes with frames of ours unread resets the
             * connection, and the reset is reported ahead of the datagrams
             * it sent before it closed: those still go on the air. */
            ssize_t left;
            while ((left = recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT | MSG_TRUNC)) > 0) {
                if ((size_t)left > host::AIR_DGRAM_MAX)
                    refuse(host::air_dgram_refusal::long_datagram, (size_t)left);
                else
                    take(buf.data(), (size_t)left);
            }
            {
                std::lock_guard<std::mutex> g(lock_);
                // Taken off the list before the close: carry() sends under this lock, and could
                // otherwise write to a descriptor number already reused for something else.
                clients_.erase(std::remove(clients_.begin(), clients_.end(), fds[i].fd), clients_.end());
            }
            close(fds[i].fd);
            con_.note("== air socket: a program disconnected");
        }
    }
}

void air_socket::refuse(host::air_dgram_refusal r, size_t n)
{
    bool first;
    {
        std::lock_guard<std::mutex> g(lock_);
        counts_.refused++;
        // The old count is what is compared, so only the first refusal of a reason prints. The
        // printing itself waits until the lock is released.
        first = counts_.by_reason[(size_t)r]++ == 0;
    }
    if (first)
        con_.note(
            "== air socket: a datagram of " + std::to_string(n) + " bytes refused: " +
            (r == host::air_dgram_refusal::none ? "the image's link is not up yet" : host::air_dgram_refusal_text(r)) +
            " (each reason printed once, all counted)");
}

// Parses the datagram, picks its MHz, places its transmitter if needed and then sends the frame to
// the image. A refusal or a failed send ends it at that step.
void air_socket::take(const uint8_t *p, size_t n)
{
    host::air_dgram_in f;
    const host::air_dgram_refusal r = host::air_dgram_parse(p, n, &f);
    if (r != host::air_dgram_refusal::none) {
        refuse(r, n);
        return;
    }
    if (!link_.connected() || link_.closed()) {
        // The datagram parsed well, so `none` is free to stand for a link that is not up; refuse()
        // and summary() word slot 0 that way.
        refuse(host::air_dgram_refusal::none, n);
        return;
    }
    const uint32_t last = last_mhz_.load();
    // The frame's own MHz wins, then the last one carry() saw, then the default. A frame given 0
    // after carry() saw 2437 goes out on 2437.
    const uint32_t mhz = f.mhz != 0 ? f.mhz : last != 0 ? last : kDefaultMhz;
    uint8_t ta[6];
    const bool has_ta = host::air_frame_ta(f.frame, ta);
    if (has_ta) {
        const std::string key = host::air_mac_str(ta);
        bool known;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto at = placed_.find(key);
            // An address placed on another MHz counts as unknown, and is placed again on the new
            // one.
            known = at != placed_.end() && at->second == mhz;
        }
        if (!known) {
            host::air_station s;
            memcpy(s.addr, ta, 6);
            s.mhz = mhz;
            // An entry of -128 is skipped and keeps the value air_station starts with.
            if (f.has_signal)
                for (int i = 0; i < 4; i++)
                    if (f.rssi[i] != -128)
                        s.rssi[i] = f.rssi[i];
            const std::vector<uint8_t> b = host::air_place(s);
            if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
                return;
            {
                // Recorded after the link took the placement; had it refused, the next frame from
                // this address would place it again.
                std::lock_guard<std::mutex> g(lock_);
                placed_[key] = mhz;
            }
            con_.story("-> air socket: " + host::air_place_line(s),
                       {},
                       json_obj()
                           .str("dir", "to_image")
                           .str("channel", "air_socket")
                           .str("kind", "place")
                           .str("addr", key)
                           .num("mhz", mhz));
        }
    }
    const std::vector<uint8_t> b = host::air_dgram_send(f, mhz);
    if (!link_.send(hostlink::CH_AIR, b.data(), b.size()))
        return;
    {
        std::lock_guard<std::mutex> g(lock_);
        counts_.taken++;
    }
    // The receiver's address starts at byte 4, after two bytes of frame control and two of
    // duration.
    con_.story("-> air socket: frame fc " + hex_fc(f.frame) + " from " + (has_ta ? host::air_mac_str(ta) : "-") +
                   " to " + host::air_mac_str(f.frame.data() + 4) + " on " + std::to_string(mhz) + " MHz, " +
                   std::to_string(f.frame.size()) + " bytes",
               {},
               json_obj()
                   .str("dir", "to_image")
                   .str("channel", "air_socket")
                   .str("kind", "frame")
                   .str("fc", hex_fc(f.frame))
                   .num("mhz", mhz)
                   .num("bytes", f.frame.size()));
}

void air_socket::carry(const std::vector<uint8_t> &dgram, uint32_t mhz)
{
    if (listen_fd_ < 0)
        return;
    // A datagram with no MHz leaves the last known one in place for take() to fall back on.
    if (mhz != 0)
        last_mhz_.store(mhz);
    std::lock_guard<std::mutex> g(lock_);
    for (int fd : clients_) {
        // MSG_DONTWAIT makes a program that does not read cost a count in unread rather than stall
        // the caller, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. The
        // counts are per program: one frame sent to three programs adds three.
        if (send(fd, dgram.data(), dgram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == (ssize_t)dgram.size())
            counts_.carried++;
        else
            counts_.unread++;
    }
}

bool air_socket::placed(const uint8_t a[6])
{
    std::lock_guard<std::mutex> g(lock_);
    // True for an address placed on whatever MHz; the key is the same text take() stores.
    return placed_.count(host::air_mac_str(a)) != 0;
}

air_socket::counts air_socket::totals()
{
    std::lock_guard<std::mutex> g(lock_);
    return counts_;
}

void air_socket::summary()
{
    if (listen_fd_ < 0)
        return;
    // Works on a copy, so the lock is not held while the text is built.
    const counts c = totals();
    std::string reasons;
    // Slot 0 is left for last because it has its own wording. Counts of 2 in slot 0 and 1 in slot
    // 1 read as " (1 <reason>, 2 before the image's link was up)".
    for (size_t i = 1; i < host::AIR_DGRAM_REFUSALS; i++)
        if (c.by_reason[i] != 0)
            reasons += std::string(reasons.empty() ? " (" : ", ") + std::to_string(c.by_reason[i]) + " " +
                       host::air_dgram_refusal_text((host::air_dgram_refusal)i);
    if (c.by_reason[0] != 0)
        reasons += std::string(reasons.empty() ? " (" : ", ") + std::to_string(c.by_reason[0]) +
                   " before the image's link was up";
    if (!reasons.empty())
        reasons += ")";
    con_.note("== air socket: " + std::to_string(c.programs) + " programs, " + std::to_string(c.taken) +
              " frames put on the air, " + std::to_string(c.refused) + " datagrams refused" + reasons + ", " +
              std::to_string(c.carried) + " frames carried to the programs, " + std::to_string(c.unread) +
              " left unread");
}

}  // namespace wlanhost
