/*
 * MAC 0's register window of the PCIe radio chip (chips/pcie/mac.h), as
 * the host reaches it through its window.
 *
 * The AES block engine: the key and data-in words are plain storage; a
 * write of the control register with the start bit enciphers the data-in
 * block under the key (eight words when the key-size bit is set, else the
 * first four; each word's bytes in little-endian order) into the data-out
 * words, and the start bit then reads 1 for as many reads of the control
 * register as a test set (0 by default), then 0.
 *
 * The debug buses of the MAC blocks, the PHY and the UMAC: each word
 * register answers the current value of its bus's select register with
 * mac_dbg_bus_word, each byte register with mac_dbg_bus_byte (above the
 * low 8 bits all ones), so a capture can be checked row by row.  The
 * UMAC table's 17 data words answer its select the same way.
 *
 * The TSF counters of the two BSS timers, the global TSF and the chip's
 * 64-bit timer (a chip offset outside the window) hold what a
 * test set, or, the first three, run on the Kora clock once a test starts
 * them; a test may arm one so that its next low-word read carries: the
 * low word reads MAC_TSF_WRAP_LOW and the high word one more from then on.
 *
 * The UMAC interrupt sources' status words (chip offsets, but for the
 * coexistence source's) and the summary: a write acknowledges the bits
 * written (they clear); a test raises bits by writing the register file
 * directly, or with umac_raise (the host through the link's bench
 * writes), which also raises the UMAC's interrupt.
 *
 * The MAC blocks' panic and error summaries and per-block status words
 * (chips/pcie/mac_blk_intr.h) acknowledge the bits written; a test raises
 * bits by writing the register file directly.
 *
 * The memory initialisation: a write of its start word is echoed in the
 * echo word; a control write with the go bit clears the done bit, which
 * the next control read finds set, unless a test chose the never-done
 * mode.
 *
 * The UMAC set-up words the MAC layer's attach programs (chips/pcie/umac.h)
 * are storage whose every write the chip log shows as "hw_chip: umac write
 * 0xOFFSET = 0xVALUE".
 *
 * The scheduler's command rings, pending bits and FES status ring are
 * hw_chip_hwsch.h's; mac_sched_hold holds a ring there.  Every other
 * register is plain storage.
 */
#pragma once

#include <cstdint>

namespace hw_chip {

/* The window's hooks: true when the offset is one the MAC model serves. */
bool mac_host_read(uint32_t offset, uint32_t *value);
bool mac_host_write(uint32_t offset, uint32_t value);
/* After each start the AES engine's start bit reads 1 this many times. */
void mac_fips_set_busy_reads(uint32_t reads);
/* Blocks the AES engine enciphered since the last reset. */
uint32_t mac_fips_blocks(void);
/* What a debug bus's word register (chip offset) and byte register read
 * while the bus's select register holds select. */
uint32_t mac_dbg_bus_word(uint32_t word_reg, uint32_t select);
uint32_t mac_dbg_bus_byte(uint32_t select);
/* Holds a command ring's tail where it is (true) or lets it move. */
void mac_sched_hold(uint32_t queue, bool held);
constexpr uint32_t MAC_TSF_WRAP_LOW = 5u;
/* A TSF counter (its low word's MAC register) set to value; armed to
 * carry at its next low-word read. */
void mac_tsf_set(uint32_t low_reg, uint64_t value);
void mac_tsf_wrap_next(uint32_t low_reg);
/* A TSF counter on the Kora clock (true): from its value then on it
 * counts microseconds, a set moving it to the value set; false freezes it
 * where it reads. */
void mac_tsf_run(uint32_t low_reg, bool on);
/* A broken TSF counter: its high word reads one more at every read
 * (false: a counter again). */
void mac_tsf_broken(uint32_t low_reg, bool on);
/* The chip's 64-bit timer set to value; armed to carry at its next
 * low-word read like the TSF counters. */
void mac_timer64_set(uint64_t value);
void mac_timer64_wrap_next(void);
/* The memory initialisation never finishes (true) or finishes at the
 * first read of its control word after a start. */
void mac_mem_init_never_done(bool never);
/* The TXPCU's debug byte (chips/pcie/mac_recovery.h) carries its
 * recovering flag whatever the selection (true) or not. */
void mac_txpcu_recovering(bool on);
/* UMAC source raises bits (0-16; others ignored): its status and enable
 * get them, the summary its bit, and the interrupt engine the UMAC's
 * source. */
void umac_raise(uint32_t source, uint32_t bits);
/* The host link's bench writes (hostlink::BENCH_UMAC_RAISE) go to
 * umac_raise; every other doorbell to the copy engines. */
void bench_link_attach(void);
/* Busy reads 0, no blocks counted (tests). */
void mac_reset(void);

}  // namespace hw_chip
