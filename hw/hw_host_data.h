/*
 * The host's data rings: the TCL data ring the host fills with its frames
 * and the release ring WBM fills with the buffers it gives back.
 *
 * On the target the host driver writes transmit descriptors into a TCL
 * data ring in its own memory and rings the ring's doorbell; the TCL reads
 * each descriptor and the frame it points at, and passes the frames its
 * rules pick to the firmware on TCL2FW_OUTPUT_RING.  Buffers the firmware
 * releases (FW2WBM_REL_RING) reach the host on a WBM release ring, with an
 * interrupt.  Here both rings lie in host memory (the host link's shared
 * file) and the host describes them with a register set that only it
 * writes, over the link's CH_DOORBELL channel, beside the copy engines' set:
 *
 *   HOST_DATA_BASE + 0x00  data ring bus address (32-byte entries)
 *                  + 0x04  data ring entries (power of two, 2..4096)
 *                  + 0x08  data HP: the host's write index (entries), the doorbell
 *                  + 0x0C  release ring bus address (32-byte entries)
 *                  + 0x10  release ring entries (power of two, 2..4096)
 *                  + 0x14  release TP: the host's read index (entries)
 *                  + 0x18  shadow bus address (16 bytes, below)
 *                  + 0x1C  control: bit 0 set applies the set (rings and
 *                          shadow must lie in host memory), clear stops it
 *
 * Shadow words the model writes: 0 data TP (entries read), 1 release HP
 * (entries written), 2 data entries refused (a buffer outside host memory
 * or an empty frame), 3 data entries without the to-firmware flag.
 *
 * Data entry (8 little-endian words): word 0 the frame's bus address bits
 * 0-31; word 1 bits 0-7 address bits 32-39; word 2 bits 0-16 the host's
 * metadata, 17-18 encapsulation (0 raw 802.11, 1 Ethernet II, 2 and 3
 * further Ethernet kinds), 27-30 TID, bit 31 to-firmware; word 3 bits 0-15
 * the frame's length, bits 16-17 the link index the host names for a
 * multi-link peer's frame (3 reads as 0); words 4-7 zero.  A flagged entry becomes one
 * TCL2FW_OUTPUT_RING entry (hw_tcl::classify) and pulses the firmware's
 * line FW_LINE (interrupt 17 of the WLAN threads); so does an unflagged
 * one that a classification rule the firmware programmed picks (EAPOL,
 * ARP, DHCP: hw_tcl::rules_pick); any other unflagged one is counted and
 * takes the hardware path: it goes to TQM's MSDU queue of its peer and
 * TID (hw_tqm_msduq.h), and comes back on the release ring once the MAC
 * settled it.  While the
 * firmware holds the TCL output (control bits 3-5), or its output ring is
 * full, the model leaves the rest of the data ring where it is and goes on
 * when the hold ends, the firmware takes entries from its output ring, or
 * the host rings again.
 *
 * Release entry: the firmware's FW2WBM_REL_RING entry (8 words) as WBM
 * took it.  Each is copied to the host's release ring at its HP, which
 * then advances, and the host gets a CH_INTR frame with HOST_LINE; entries
 * that find the ring full wait in the model, in order, until the host's
 * TP makes room.  Without an applied set, WBM keeps the entries itself
 * (hw_wbm::fw_entries).
 *
 * Callers: the host link's thread (doorbells), image threads (the WBM
 * taker of ring 16 and the TCL hold's release, through hwio), tests.  One
 * lock; interrupts and the TCL output run after it is released.  Nothing
 * the host writes makes the model touch memory outside its rings or a
 * frame of a flagged entry.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"

namespace hw_host_data {

constexpr uint32_t HOST_DATA_BASE = CE_HOST_DATA_BASE;
enum : uint32_t {
    H_DATA_BASE = 0x00,
    H_DATA_ENTRIES = 0x04,
    H_DATA_HP = 0x08,
    H_REL_BASE = 0x0C,
    H_REL_ENTRIES = 0x10,
    H_REL_TP = 0x14,
    H_SHADOW = 0x18,
    H_CTRL = 0x1C,
    H_SET_SIZE = 0x20,
};
constexpr uint32_t ENTRY_BYTES = 32;
constexpr uint32_t SHADOW_BYTES = 16;
constexpr uint32_t MAX_ENTRIES = 4096;
/* The controller line of the firmware's interrupt 17 (TCL2FW_OUTPUT_RING). */
constexpr uint32_t FW_LINE = 146;
/* The host's line for release-ring entries: the one after the copy
 * engines' 225-236. */
constexpr uint32_t HOST_LINE = 237;
constexpr uint32_t DATA_TO_FW = 1u << 31;

/* Wires the WBM taker and the TCL hold's release to this model
 * (idempotent; needs hw_tcl and hw_wbm installed). */
void install();
void uninstall();
/* Serves CH_DOORBELL frames of the image's host link: the addresses of
 * this set come here, every other goes on to the copy engines' model. */
void link_attach();
void link_detach();
/* One doorbell frame (u32 address, u32 value); true when it was this
 * set's and taken. */
bool doorbell(const uint8_t *payload, size_t n);
bool owns(uint32_t addr);
/* WBM's sink of ring 16 (installed by install()): takes the entry for the
 * host's release ring and returns true, or returns false while the set is
 * stopped (WBM then keeps it). */
bool release(const uint32_t *entry, uint32_t words);
/* Release entries of n settled MSDUs (eight words each) in one go: each is
 * written to the host's release ring or waits for room, in order, and the
 * host gets one CH_INTR frame for them all.  Returns the entries taken (0
 * while the set is stopped). */
uint32_t release_bulk(const uint32_t *entries, uint32_t n);

struct counters {
    uint32_t to_fw;       /* entries passed to the firmware */
    uint32_t not_to_fw;   /* entries without the flag */
    uint32_t refused;     /* entries whose frame the model could not read */
    uint32_t released;    /* entries written to the host's release ring */
    uint32_t rel_waiting; /* release entries waiting for room */
    uint32_t host_irqs;
    uint32_t fw_pulses;
    uint32_t bad_writes; /* register writes refused */
    uint32_t rule_to_fw; /* of the entries passed, those a TCL rule picked */
    uint32_t to_hw;      /* unflagged entries queued on TQM's MSDU queues */
};
counters get_counters();
void reset();

}  // namespace hw_host_data
