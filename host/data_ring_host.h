/*
 * The host's data rings: the TCL data ring it writes its frames into and
 * the WBM release ring the buffers come back on (hw/hw_host_data.h holds
 * the register set and the two entry layouts; docs/host-link.md the wire).
 *
 * The host copies each frame into a buffer of its own in host memory,
 * writes a 32-byte data entry that points at it, and rings the data
 * doorbell.  Frames the TCL passes to the firmware come back, once the
 * firmware settles them, as release entries: the buffer's address in words
 * 0-1, what became of it in word 2 (bits 13-15: 1 released, 3 returned to
 * the host as an exception, 5 reinjected) and the reason in word 3.  The
 * host takes them from its release ring (reap), frees their buffers and
 * moves its TP.  It learns of new entries from CH_INTR frames with
 * hw_host_data::HOST_LINE (is_irq) or by reading the shadow.
 *
 * Release entries are written by the image: decode_release checks the
 * length and reads only the 32 bytes it was given.
 *
 * In one process (tests) register writes can go to a function instead of
 * the link.  Callers: tests, wlanhost.  One thread per object.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chips/int/wbm_release.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

namespace host {

constexpr size_t TCL_DATA_ENTRY_BYTES = 32;
constexpr size_t WBM_RELEASE_BYTES = 32;

/* One frame for the TCL. */
struct tcl_data_entry {
    uint64_t buf = 0;      /* bus address, 40 bits */
    uint32_t len = 0;      /* 16 bits */
    uint32_t metadata = 0; /* 17 bits */
    uint32_t encap = 1;    /* 0 raw 802.11, 1 Ethernet II, 2-3 further kinds */
    uint32_t tid = 0;      /* 4 bits */
    bool to_fw = true;
    uint32_t ml_link = 0; /* the link index of a multi-link peer, 2 bits */
};
/* Fields out of range are cut to their bits. */
void pack_tcl_data(uint8_t out[TCL_DATA_ENTRY_BYTES], const tcl_data_entry &e);

/* The metadata of word 2 bits 0-16, the layouts the host announces with
 * its HTT version (below 2): a peer by sw_peer_id (14 bits), or a vdev (8
 * bits) with or without the mark that the frame also names a valid peer.
 * peer_valid does not pick a peer: the engine finds none from this layout. */
uint32_t tcl_meta_v1_peer(uint32_t sw_peer_id, bool extra = false);
uint32_t tcl_meta_v1_vdev(uint32_t vdev_id, bool peer_valid = false, bool extra = false);

/* What word 2 bits 13-15 say became of the buffer. */
enum release_action : uint32_t {
    REL_NONE = WBM_REL_ACTION_NONE,
    REL_DROP = WBM_REL_ACTION_DROP,           /* released (dropped or done) */
    REL_EXCEPTION = WBM_REL_ACTION_EXCEPTION, /* returned to the host for inspection */
    REL_REINJECT = WBM_REL_ACTION_REINJECT,   /* taken back from its queue */
};

/* Who released the buffer (word 2 bits 0-2). */
enum release_source : uint32_t {
    REL_SRC_TQM = WBM_REL_SRC_TQM, /* a frame of the hardware path */
    REL_SRC_FW = WBM_REL_SRC_FW,   /* the firmware */
};

struct wbm_release {
    uint32_t w[8] = {};
    uint64_t buf = 0;    /* words 0-1 bits 0-7 */
    uint32_t source = 0; /* word 2 bits 0-2 (2: the firmware's poster) */
    uint32_t action = 0; /* word 2 bits 13-15 */
    uint32_t reason = 0; /* word 3 */
};
/* False when fewer than 32 bytes are given. */
bool decode_release(const uint8_t *p, size_t n, wbm_release &out);
/* "drop", "exception", "reinject", "none" or "action N". */
std::string release_action_name(uint32_t action);
/* Reason codes of exceptions: "DHCP inspection" (4), "multi-link" (7),
 * "inspection" (9); other codes print as their number. */
std::string release_reason_name(uint32_t action, uint32_t reason);
/* "tx release buffer 0x... drop (word 2 0x00002002) reason 0 ...": one
 * line for wlanhost. */
std::string release_line(const wbm_release &r);

/* Ethernet II frames a host sends: an ARP request from src (asking for
 * the address 192.168.1.20 from 192.168.1.1) addressed to dst, and an
 * IPv4 UDP datagram from port sport to dport with 8 bytes of payload
 * (the IP header checksum filled in, no UDP checksum). */
/* target_last: the last byte of the target address 192.168.1.N. */
std::vector<uint8_t> eth_arp_request(const uint8_t src[6], const uint8_t dst[6], uint8_t target_last = 20);
std::vector<uint8_t> eth_ipv4_udp(const uint8_t src[6], const uint8_t dst[6], uint16_t sport, uint16_t dport);

class data_ring_host {
public:
    /* Register writes of the in-process form. */
    using doorbell_fn = std::function<bool(uint32_t addr, uint32_t value)>;

    data_ring_host(hostlink::peer &p, host_mem_alloc &mem) : peer_(&p), mem_(p.memory()), alloc_(mem) {}
    data_ring_host(const hostlink::host_memory &m, host_mem_alloc &mem, doorbell_fn fn)
        : mem_(m), alloc_(mem), db_(std::move(fn))
    {}

    /* Makes both rings, the shadow and one buffer per data entry (once),
     * and applies the set.  Counts are powers of two, 2..4096; buffers
     * hold up to buf_bytes.  False on a bad shape, no host memory or a
     * failed doorbell. */
    bool open(uint32_t data_entries = 64, uint32_t rel_entries = 64, uint32_t buf_bytes = 2048);
    /* Stops the set; buffers stay with the host. */
    void close();
    bool is_open() const { return open_; }

    /* Copies the frame into a free buffer (one none of whose earlier
     * frames may still come back, while there is one), writes the data
     * entry at the HP and rings the doorbell.  0 sent; 2 no free entry or
     * buffer; 3 not open, an empty frame or one longer than the buffers.
     * *buf_bus gets the buffer's address, by which its release is known. */
    int send(const void *frame, uint32_t len, const tcl_data_entry &fields, uint64_t *buf_bus = nullptr);
    /* Takes every release entry up to the shadow's HP, frees the buffers
     * they name and moves the TP; returns the count.  An entry naming no
     * buffer of this host is still returned (and counted in unknown()). */
    uint32_t reap(std::vector<wbm_release> &out);
    /* A CH_INTR frame of the release ring. */
    static bool is_irq(uint8_t ch, const uint8_t *payload, size_t n);

    /* Shadow word i (0 data TP, 1 release HP, 2 refused, 3 not to the
     * firmware); 0 before open. */
    uint32_t shadow(uint32_t i) const;
    /* Buffers of flagged frames not released yet. */
    uint32_t in_flight() const;
    uint32_t unknown() const { return unknown_; }
    uint32_t data_ring_bus() const { return data_; }
    uint32_t release_ring_bus() const { return rel_; }
    uint32_t shadow_bus() const { return shadow_; }

private:
    bool doorbell(uint32_t off, uint32_t value);

    hostlink::peer *peer_ = nullptr;
    const hostlink::host_memory &mem_;
    host_mem_alloc &alloc_;
    doorbell_fn db_;
    bool open_ = false;
    uint32_t data_n_ = 0, rel_n_ = 0, buf_bytes_ = 0;
    uint32_t data_ = 0, rel_ = 0, shadow_ = 0, bufs_ = 0;
    uint32_t data_hp_ = 0, rel_tp_ = 0;
    /* Frees the buffers of unflagged frames whose entries the TCL has
     * read (the data TP is past them) and counts them in back_. */
    void settle_kept();

    std::vector<bool> busy_;
    /* Unflagged frames: {data entry, buffer slot}, busy until the TCL has
     * read the entry. */
    std::vector<std::pair<uint32_t, uint32_t>> kept_;
    /* Per slot, the unflagged frames the TCL read whose release has not
     * come: TQM copied them into its queues, or the TCL's rules passed them
     * to the firmware, and each may still be released (one TQM refused
     * never is).  A release naming the slot while it is free is one of
     * them, and no unknown one. */
    std::vector<uint32_t> back_;
    uint32_t unknown_ = 0;
};

}  // namespace host
