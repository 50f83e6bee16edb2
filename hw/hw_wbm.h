/*
 * WBM model: the buffer manager's end of the firmware-to-WBM ring 16 and of
 * the idle link-descriptor ring 17, and the idle bits the firmware waits
 * on: the release paths' (0xE5A34034 bit 5, 0xE5A34050 bit 4) and the
 * transmit monitor's (0xE5959028 bits 4-6), which read idle unless held.
 *
 * Ring 16: WBM takes each entry the firmware publishes unless a test holds
 * the ring (then it fills up), and hands it to its sink (the host's
 * release ring) or keeps it.  Ring 17: the firmware writes its head to
 * 0xE5A370B8; WBM then takes the descriptors between its own tail and that
 * head from the ring's memory, keeping each whose entry is well formed
 * (128-byte aligned address, bit 8 set, index in bits 12-31 counting from
 * 0).  The ring's place is what the transmit path programs; here a test
 * gives it (idle_link_ring).
 *
 * Callers: image threads through hwio, tests.  One lock.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_wbm {

constexpr uint32_t IDLE_LINK_HEAD = WBM_IDLE_LINK_HEAD;
constexpr uint32_t REL_IDLE = WBM_REL_IDLE;
constexpr uint32_t REL2_IDLE = WBM_REL2_IDLE;
constexpr uint32_t TX_MON_STATUS = TXMON_STATUS;

enum class idle { release, release2, tx_mon };

void install();
void uninstall();
/* Holds an idle bit busy (true) or lets it read idle (false). */
void hold_busy(idle which, bool busy);
/* Where ring 17 lies (bus address) and its size in words. */
void idle_link_ring(uint64_t base_bus, uint32_t ring_words);
/* Bus addresses of the idle link descriptors WBM holds, in ring order. */
std::vector<uint64_t> idle_links();
/* Where ring-16 entries go once taken: a sink that returns true keeps
 * the entry (the host's release ring, hw/hw_host_data.h); without a sink,
 * or when it returns false, WBM keeps it in fw_entries.  Null removes it. */
using sink_fn = bool (*)(const uint32_t *entry, uint32_t words);
void set_sink(sink_fn fn);
/* Entries of ring 16 taken (eight words each). */
std::vector<uint32_t> fw_entries();
void clear();

/* WBM hands buffers back to the firmware on ring 13 (WBM2FW_REL_BUF_RING):
 * writes up to n entries of eight words (buffer address, cookie with the
 * buffer kind in word 1 bits 28-31 and the link id in bits 25-27, release
 * source and reason in word 2) and raises MAC interrupt 21 (line 119).  Returns the
 * entries written (never past the firmware's tail). */
constexpr uint32_t REL_BUF_LINE = 119; /* MAC interrupt 21 */
uint32_t release_to_fw(const uint32_t *words, uint32_t n);
/* The same for ring 14 (interrupt 22), whose entries the firmware never
 * expects. */
constexpr uint32_t RING14_LINE = 163; /* MAC interrupt 22 */
uint32_t ring14_post(const uint32_t *words, uint32_t n);

/* A buffer the firmware queued into the TCL or the TQM (its first two
 * words): one that asks to be returned (word 1 bit 10) and carries a
 * firmware buffer kind in bits 28-31 (6, 7, 10, 11 or 15: dummy and probe
 * frames) comes back on ring 13 with those words, at once, or when the
 * test releases it while returns are held.  Other buffers are ignored;
 * true when the buffer was one of these. */
bool fw_buffer_queued(const uint32_t *w);
void hold_fw_returns(bool held);
/* Returns the held buffers (all, or the first n) and gives the count. */
uint32_t release_held(uint32_t n = 0xFFFFFFFFu);
uint32_t held_count();
/* The same held returns for the host peer (diag access to the model):
 *   CTL_RET_HOLD  write 1: hold the returns; write 0: release the held ones
 *                 and stop holding; read: the returns held.
 *   CTL_RET_KINDS read: bit k set while a held return has buffer kind k. */
constexpr uint32_t CTL_BASE = TQM_BASE + 0x2F40u; /* a bank only the model has */
constexpr uint32_t CTL_RET_HOLD = CTL_BASE, CTL_RET_KINDS = CTL_BASE + 4;

}  // namespace hw_wbm
