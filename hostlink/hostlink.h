/*
 * The host link: the wire between an image process and the host peer.
 *
 * On the target the host driver and the radio meet over PCIe or the SoC
 * fabric: messages travel through the IPC router, doorbells are register
 * writes, interrupts are lines, and the host's DMA memory is host RAM.  Here
 * the image and the host peer are two processes (or two sides of one test
 * process) joined by
 *   - an AF_UNIX stream socket that carries frames, each on one channel
 *     (service-message packets, doorbells, interrupts, the exit record,
 *     clock steps, fatal-error injection), and
 *   - a shared-memory file that is the host's memory: the image maps it at
 *     bus address = virtual address in the window reserved for host memory,
 *     the host peer maps it wherever it likes and translates.
 *
 * Frame on the socket, little-endian: u32 n = 1 + payload length, u8
 * channel, payload.  A frame longer than HOSTLINK_MAX_FRAME ends the
 * connection: neither side trusts the other's lengths.
 *
 * The image listens and the host peer connects; both files are named from an
 * instance name (argument or WLANFW_LINK, default from the process id), so
 * that parallel tests never meet.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace hostlink {

enum channel : uint8_t {
    CH_SVC = 1,      /* service-message packets of the IPC router stand-in */
    CH_DOORBELL = 2, /* host register writes: u32 address, u32 value */
    CH_INTR = 3,     /* an interrupt line: u32 line */
    CH_EXIT = 4,     /* the image's exit record, as KORA_EXIT_RECORD holds it */
    CH_CLOCK = 5,    /* host->image: u64 ticks to advance; image->host: u64 now */
    CH_FATAL = 6,    /* host->image: inject a fatal error on an image thread */
    CH_HTC = 7,      /* reserved for the host side's own decoding of HTC traffic */
};
constexpr uint32_t HOSTLINK_MAX_FRAME = 1u << 20;

/* Bus address of the first byte of host memory, and the size the image
 * gives the shared file. */
constexpr uint32_t HOST_MEM_BUS_BASE = 0xB0000000u;
constexpr uint32_t HOST_MEM_SIZE = 64u << 20;

/* Short name of a channel for printing ("svc", "doorbell", ...). */
const char *channel_name(uint8_t ch);

/* The instance name: WLANFW_LINK when set, else "wlanfw-<pid>". */
std::string default_instance();
std::string socket_path(const std::string &instance);
std::string memory_path(const std::string &instance);
/* Removes both files of an instance (after the image has ended). */
void remove_files(const std::string &instance);

/* Packs one frame (exposed for tests of the framing). */
std::vector<uint8_t> encode_frame(uint8_t ch, const void *payload, size_t n);

/* One connected end of the socket.  send() may be called from any thread;
 * recv() from one thread at a time. */
class endpoint {
public:
    endpoint() = default;
    explicit endpoint(int fd) : fd_(fd) {}
    endpoint(const endpoint &) = delete;
    endpoint &operator=(const endpoint &) = delete;
    ~endpoint();

    bool valid() const { return fd_ >= 0; }
    bool send(uint8_t ch, const void *payload, size_t n);
    /* Blocks for one frame; timeout_ms < 0 waits for ever.  False on end of
     * stream, a bad frame or the time-out (timed_out tells which). */
    bool recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms = -1,
              bool *timed_out = nullptr);
    /* Shuts the socket down both ways: a blocked recv() returns false. */
    void shutdown();
    void close();
    /* Takes over a connected socket (closing the one held). */
    void adopt(int fd);

private:
    bool read_all(void *dst, size_t n, int timeout_ms, bool *timed_out);
    int fd_ = -1;
    std::mutex send_lock_;
};

/* A mapping of an instance's shared-memory file. */
struct host_memory {
    uint8_t *base = nullptr;
    uint32_t size = 0;
    /* Pointer of a bus address inside host memory, or nullptr (also when
     * [bus, bus + len) leaves it). */
    uint8_t *at(uint32_t bus, uint32_t len = 1) const;
    uint32_t bus_of(const void *p) const;
};

/* ---- the image's side ------------------------------------------------------ */

using handler = std::function<void(const uint8_t *payload, size_t n)>;

/* Creates the shared-memory file, maps it at HOST_MEM_BUS_BASE (inside the
 * window reserve_windows() holds), listens on the socket and serves one host
 * connection at a time on a thread of its own.  Also hands the exit record to
 * the host when the image stops.  False when a file cannot be made. */
bool image_start(const std::string &instance);
/* Stops listening, drops the connection and removes the files. */
void image_stop();
/* Frames of a channel from the host go to h, on the link's thread (one at a
 * time, in arrival order); a handler must not block for long. */
void image_on(uint8_t ch, handler h);
/* Sends a frame to the connected host; false when none is connected. */
bool image_send(uint8_t ch, const void *payload, size_t n);
bool image_connected();
/* Host memory as the image maps it (base == HOST_MEM_BUS_BASE), or empty
 * before image_start. */
host_memory image_host_memory();

/* ---- the host peer's side ---------------------------------------------------- */

class peer {
public:
    using tap_fn = std::function<void(bool to_image, uint8_t ch, const uint8_t *p, size_t n)>;

    peer() = default;
    peer(const peer &) = delete;
    peer &operator=(const peer &) = delete;
    ~peer();

    /* Connects to the instance's socket, retrying until timeout_ms passes
     * (the image may still be starting), and maps its host memory. */
    bool connect(const std::string &instance, int timeout_ms);
    void disconnect();
    bool connected() const { return ep_.valid(); }

    bool send(uint8_t ch, const void *payload, size_t n);
    bool recv(uint8_t &ch, std::vector<uint8_t> &payload, int timeout_ms = -1,
              bool *timed_out = nullptr);
    /* Ends the connection from any thread: a recv() blocked on another
     * thread returns false, and so does every later one. */
    void shutdown();
    /* True once the connection ended: the image closed it (or sent a frame
     * that does not parse), or shutdown() was called.  Waits that loop on
     * recv() stop at once then instead of running out their time. */
    bool closed() const { return closed_.load(); }
    /* Sees every frame that crosses, in order, before it is sent or after it
     * is received (wlanhost --raw prints them). */
    void set_tap(tap_fn tap) { tap_ = std::move(tap); }
    const host_memory &memory() const { return mem_; }

private:
    endpoint ep_;
    host_memory mem_;
    tap_fn tap_;
    std::atomic<bool> closed_{false};
};

}  // namespace hostlink
