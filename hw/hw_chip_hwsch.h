/*
 * The MAC's hardware scheduler as the host reaches it through MAC 0's
 * window (chips/pcie/mac.h).
 *
 * A write of a command ring's head register hands the scheduler the
 * entries from its tail up to the head.  With the ring's base and size
 * programmed, the scheduler reads each 52-byte entry from the chip's
 * memory and checks its schedule id's queue field (bits 8-12): an entry of
 * another queue, an entry outside memory or a head beyond the ring pauses
 * the ring there (its pending bit set, its tail left at that entry).  Each
 * entry taken goes into the FES status ring, when one is programmed, as a
 * done TLV {schedule id, queue | done bit}; a TLV that would not fit
 * before the ring's end is preceded by a pad TLV to the end.  The FES head
 * register and the head word in memory follow each TLV.  When the FES ring
 * has no room (one word always stays free) the ring's entries wait: the
 * back-pressure counter of entering (bits 0-7 of the hysteresis register)
 * counts up, and the next write of the FES tail counts the exit (bits
 * 8-15) and takes the waiting entries.  A ring without a base or size
 * takes its entries at once without reading them.  A test may hold a ring
 * (its tail stays).
 *
 * A host write after which the scheduler has written FES status (one TLV
 * or more: a head write, or the FES tail write that lets waiting entries
 * go) raises the transmit-completion interrupt once: the interrupt
 * engine's source MAC_TX_COMPL_IE_SOURCE (hw_chip_ie.h), which the engine
 * then delivers like any other source.  A ring taken without a FES ring
 * writes no status and raises nothing.
 *
 * The pending bits acknowledge the bits written.
 */
#pragma once

#include <cstdint>

namespace hw_chip {

/* The window's hook: true when the offset is one the scheduler serves. */
bool hwsch_host_write(uint32_t offset, uint32_t value);
void hwsch_hold(uint32_t queue, bool held);
/* Entries the scheduler took from each ring, and entries that paused a
 * ring, since the reset. */
uint32_t hwsch_taken(uint32_t queue);
uint32_t hwsch_paused(void);
/* Transmit-completion interrupts raised since the reset. */
uint32_t hwsch_compl_raised(void);
/* Also the rings' registers, the FES ring's, the pending bits and the
 * back-pressure counters back to none. */
void hwsch_reset(void);

}  // namespace hw_chip
