/*
 * The host's receive data rings: the refill ring it posts its receive
 * buffers on (HTT ring 0, announced at WMI init) and the destination ring
 * the MAC reports each frame written into one of them on (HTT ring 2).
 *
 * The host owns the buffers.  post() writes one refill entry per free
 * buffer while the ring has room ({bus address, bits 32-39 | cookie << 8},
 * the cookie being the buffer's number) and moves the head word; the
 * firmware moves the entries to the MAC and writes its tail word, which
 * taken() counts.  reap() reads the destination ring up to the head word
 * the MAC writes (entries of hw_rx_host's layout, 32 bytes), takes each
 * frame out of its buffer, frees the buffer and moves the tail word the
 * firmware mirrors to the MAC.  All pointers are in 32-bit words.
 *
 * What the image and the MAC write is checked, never trusted: a head or
 * tail word outside its ring is ignored, an entry whose cookie is not a
 * buffer that is out on the rings, or whose address is not that buffer's,
 * is counted in unknown() and dropped, a length beyond the buffer is cut.
 * A frame's running count (entry word 3) that repeats counts in doubled(),
 * one that skips ahead in gaps().
 *
 * Callers: tests, wlanhost.  One thread per object.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "host/htt_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

namespace host {

constexpr uint32_t RX_DEST_ENTRY_BYTES = 32;
/* The most entries HTT's 16-bit ring size in bytes describes. */
constexpr uint32_t RX_DEST_MAX_ENTRIES = 0xFFFFu / RX_DEST_ENTRY_BYTES;
constexpr uint8_t HTT_HOST_RX_DEST_RING_ID = 2;

struct rx_data_frame {
    uint32_t cookie = 0;
    uint32_t count = 0; /* the MAC's running count */
    uint32_t mhz = 0;
    std::vector<uint8_t> bytes;
};

class rx_ring_host {
public:
    rx_ring_host(const hostlink::host_memory &m, host_mem_alloc &alloc) : mem_(m), alloc_(alloc) {}
    /* Takes the refill ring as announced, makes the destination ring of
     * dest_entries entries with its pointer words and `buffers` buffers of
     * buf_bytes.  False when host memory cannot hold them or the sizes
     * make no ring. */
    bool open(const htt_host_ring &refill, uint32_t dest_entries = 256, uint32_t buffers = 128,
              uint32_t buf_bytes = 2048);
    bool is_open() const { return open_; }
    /* HTT type 11 for the destination ring. */
    std::vector<uint8_t> dest_setup_msg() const;
    /* Posts free buffers while the refill ring has room; how many. */
    uint32_t post();
    /* Frames of the destination ring, in order; how many. */
    uint32_t reap(std::vector<rx_data_frame> &out);
    /* Buffers the firmware has taken from the refill ring so far. */
    uint32_t taken();
    uint32_t posted() const { return posted_; }
    uint32_t received() const { return received_; }
    uint32_t unknown() const { return unknown_; }
    uint32_t doubled() const { return doubled_; }
    uint32_t gaps() const { return gaps_; }
    uint32_t out_on_rings() const;
    uint32_t buffers() const { return (uint32_t)bufs_.size(); }
    const htt_host_ring &refill_ring() const { return refill_; }
    const htt_host_ring &dest_ring() const { return dest_; }

private:
    struct buf {
        uint32_t bus = 0;
        bool out = false;
    };
    uint32_t rd(uint32_t bus) const;
    void wr(uint32_t bus, uint32_t v) const;

    const hostlink::host_memory &mem_;
    host_mem_alloc &alloc_;
    bool open_ = false;
    htt_host_ring refill_, dest_;
    uint32_t buf_bytes_ = 0;
    std::vector<buf> bufs_;
    std::vector<uint32_t> free_;
    uint32_t hp_ = 0, dtp_ = 0, last_tp_ = 0, taken_ = 0;
    uint32_t posted_ = 0, received_ = 0, unknown_ = 0, doubled_ = 0, gaps_ = 0;
    uint32_t next_count_ = 0;
};

}  // namespace host
