/*
 * wlanhost's live link (--air-socket PATH): a local SOCK_SEQPACKET socket
 * on which outside programs join the air around the radio.
 *
 * Each program that connects gets every frame the air carries, one
 * datagram each (host/air_dgram.h: radiotap, then the 802.11 frame), from
 * the conversation's thread as the image reports them (carry).  What a
 * program sends goes on the air as the station at the frame's transmitter
 * address: the first frame of an address, or one on another MHz, places
 * that station on the air (so that it acknowledges what the image sends
 * it), and each frame then reaches the radio on the datagram's MHz (its
 * radiotap Channel field, else the MHz the air last carried a frame on,
 * else 5180).  A frame without a transmitter (ACK, CTS) goes on the air as
 * it is.  Frames go out when they come, on whatever clock the image runs:
 * the virtual one moves on by itself outside "clock stop".
 *
 * A datagram that does not read is refused: counted by reason, the first
 * of each reason printed, the program's connection kept.  A program that
 * does not read loses the datagrams its socket has no room for (counted).
 *
 * Threads: one thread of its own accepts and reads the programs and sends
 * to the image over the host link (whose send may be called from any
 * thread); carry() is called by the conversation's thread.  One lock
 * guards the connections and the counters.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/air_dgram.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/console.h"

namespace wlanhost {

class air_socket {
public:
    air_socket(hostlink::peer &link, console &con) : link_(link), con_(con) {}
    ~air_socket();
    air_socket(const air_socket &) = delete;
    air_socket &operator=(const air_socket &) = delete;

    /* Binds path (a stale socket file there is replaced) and starts the
     * thread; false with why. */
    bool open(const std::string &path, std::string *why);
    bool is_open() const { return listen_fd_ >= 0; }
    /* One frame the air carried, to every connected program; mhz is the
     * channel it went on. */
    void carry(const std::vector<uint8_t> &dgram, uint32_t mhz);
    /* Whether a program's frames placed the station of address a. */
    bool placed(const uint8_t a[6]);
    /* The closing line: datagrams taken and refused, by reason, and those
     * the programs did not read. */
    void summary();

    struct counts {
        uint64_t taken = 0, refused = 0, carried = 0, unread = 0, programs = 0;
        uint64_t by_reason[host::AIR_DGRAM_REFUSALS] = {};
    };
    counts totals();

private:
    void loop();
    void take(const uint8_t *p, size_t n);
    void refuse(host::air_dgram_refusal r, size_t n);

    hostlink::peer &link_;
    console &con_;
    std::string path_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<uint32_t> last_mhz_{0};
    std::mutex lock_;
    std::vector<int> clients_;
    counts counts_;
    /* The stations placed for the programs: address (as text) to MHz. */
    std::map<std::string, uint32_t> placed_;
};

}  // namespace wlanhost
