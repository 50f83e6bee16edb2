/*
 * The MAC's packet-number snapshot register in the hardware model: a
 * control word (offset 0x1D0C0 of a MAC register window) and the two
 * words of the number (0x1D0C4 low, 0x1D0C8 high).
 *
 * Writing bit 0 of the control word takes a snapshot: the two words get
 * the number the test set, and the busy bit (bit 0) reads 1 for the next
 * polls reads of the control word the test set, then 0.  Here a real MAC
 * copies its crypto engine's counter; the model gives what it is told.
 * Callers: tests, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"

namespace hw_mac_pn {

constexpr uint32_t R_CTRL = MAC_PN_SNAP_CTRL_OFF;
constexpr uint32_t R_LO = MAC_PN_SNAP_LO_OFF;
constexpr uint32_t R_HI = MAC_PN_SNAP_HI_OFF;

/* Claims the three registers of the MAC window at window (idempotent for
 * the same window); number 0, no busy polls, no snapshots. */
bool install(uint32_t window);
void uninstall();
/* The number the next snapshots give. */
void set_pn(uint64_t pn);
/* Reads of the control word that show the busy bit after each request. */
void set_busy_polls(uint32_t polls);
/* Snapshots asked for since install. */
uint32_t snapshots();
/* Reads of the control word since install. */
uint32_t ctrl_reads();

}  // namespace hw_mac_pn
