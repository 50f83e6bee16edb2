/*
 * The MAC's channel counters in the hardware model: the fifteen CCA
 * counters, the cycle, transmit and receive counters and the sixteen
 * per-segment busy counters of a MAC register window.
 *
 * The counters are plain registers; tests set and advance them through
 * these functions, which wrap them as the hardware does: the CCA, cycle,
 * transmit and receive counters at 2^32, the segment busy counters at
 * 2^20 (20-bit registers).  Here a real MAC counts air time; the model's
 * counters move only when a test moves them, unless the air counts them
 * (air_counting below) or the noise source runs (noise below).
 *
 * install() also claims the two busy counters of MAC 0's window (CCA
 * counters 2 and 4), which a test can make read all ones for a number of
 * reads (as the hardware does while it updates them) and whose reads it
 * counts.  Callers: tests, from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_mac_cca {

/* The counters' registers are the chip header's (chips/int/mac.h):
 * MAC_CCA_CNT_OFF, MAC_CCA_FREEZE_OFF, MAC_CYCLE_CNT_OFF, MAC_TX_CNT_OFF,
 * MAC_RX_CNT_OFF and MAC_SEG_BUSY0_OFF, offsets in a MAC register window. */
constexpr uint32_t CCA_COUNT = MAC_CCA_COUNTERS;
constexpr uint32_t SEG_COUNT = MAC_SEG_BUSY_COUNTERS;
constexpr uint32_t SEG_MASK = MAC_SEG_BUSY_MASK;
constexpr uint32_t MAC_WINDOW = PMAC0_BASE;

/* Each takes the window base; an index out of range changes nothing. */
void set_cca(uint32_t window, uint32_t i, uint32_t value);
void add_cca(uint32_t window, uint32_t i, uint32_t delta);
void set_seg_busy(uint32_t window, uint32_t i, uint32_t value);
void add_seg_busy(uint32_t window, uint32_t i, uint32_t delta);
/* Cycle, transmit and receive counters advance together. */
void add_cycle_tx_rx(uint32_t window, uint32_t cycle, uint32_t tx, uint32_t rx);

/* Interference on the air of MAC 0: from this call on, the cycle counter
 * of its window counts microseconds of the system clock (while the air
 * does not count it already), the transmit and receive counters own_pct
 * percent of them each more, and the busy counter of segment seg busy_pct
 * percent more (0 stops that segment's noise).  The counters advance as
 * they are read.  Here a real MAC counts the energy it detects; the model
 * counts the share it is told.  False for a segment or share out of
 * range. */
bool noise(uint32_t seg, uint32_t busy_pct, uint32_t own_pct);
/* Removes the noise source (the counters keep their values: what it
 * counted goes into the stored registers). */
void noise_stop();
/* The widest bandwidth code (0 20 MHz ... 4 320 MHz) whose part of MAC
 * 0's channel around the primary is free of the noise: segment 0 is the
 * primary 20 MHz, 1 the secondary 20, 2-3 the secondary 40, 4-7 the
 * secondary 80 and 8-15 the secondary 160 MHz.  4 without noise. */
uint32_t free_primary_bw();

/* The air's counting of MAC 0's counters (the integrated radio's model
 * turns it on; the unit tests move the counters themselves): from then on
 * the cycle counters (CCA counter 8 and MAC_CYCLE_CNT_OFF) count the
 * microseconds the MAC is tuned to a channel; the busy counter (2) those
 * of them during which a CW interferer of at least CW_BUSY_DBM is on that
 * channel, else the noise source's share of them on the primary 20 MHz
 * (segment 0), and the air time of every PPDU on it; the transmit counters
 * (CCA counter 0 and MAC_TX_CNT_OFF) the air time of the PPDUs MAC 0 sends
 * (with its control answers); the receive counters (CCA counter 1 and
 * MAC_RX_CNT_OFF) that of the PPDUs others send on its channel and the
 * receive-for-us counter (3) that of those among them addressed to the MAC
 * (its slot-3 address).  Segment i's busy counter counts the air time of
 * the PPDUs on the channel that span it (a PPDU of bandwidth code b spans
 * segments 0 to 2^b - 1) and the noise source's share; a CW interferer,
 * a tone the PHY's CW detection reads, counts only in counter 2.  A PPDU MAC 0 sends with a vdev tag (MAC_VDEV_AIRTIME_TAG_VALID)
 * adds its air time to both airtime counters of that vdev
 * (hw_mac_airtime).  What happens on other channels counts nothing.
 * While the freeze bit (MAC_CCA_FREEZE_OFF bit 1) is set the time-counted
 * parts stand still, so the counters read together agree.  A read gives
 * the stored register plus the counted part, so a test's or the
 * firmware's writes still set the base.  Callers: the air's model with its
 * locks held (this module's lock is taken inside them, never around
 * them). */
constexpr int32_t CW_BUSY_DBM = -62;
bool air_counting(bool on);
/* MAC 0 is tuned to mhz (0: none); cw_dbm the CW level there (-110 for
 * none). */
void air_tuned(uint32_t mhz, int32_t cw_dbm);
/* The CW interferer level on mhz changed to dbm. */
void air_cw(uint32_t mhz, int32_t dbm);
/* Air time on mhz: the microseconds by which a PPDU occupies the medium
 * (a further frame of one PPDU gives only what it adds: a further
 * subframe of an A-MPDU its airtime without the preamble, a further user
 * of a multi-user PPDU what it lasts beyond the others), its bandwidth code (0 20 MHz ... 4 320 MHz), whether MAC 0 sent
 * it (own; then vdev_tag names the vdev it counts for, 0 none), else
 * whether it is addressed to MAC 0.  The one routine that steps the
 * counters with what happens on the air. */
struct air_use {
    uint32_t mhz = 0;
    uint32_t us = 0;
    uint32_t bw = 0;
    bool own = false;
    bool for_us = false;
    uint8_t vdev_tag = 0;
};
void air_frame(const air_use &u);
/* The MAC's reset pulse: the counted parts start again from 0, unfrozen
 * (the pulse clears the stored registers). */
void air_restart();

/* Claims CCA counters 2 and 4 of MAC 0's window (idempotent); no pending
 * all-ones reads, read counts 0. */
bool install();
void uninstall();
/* The next n reads of CCA counter i (2 or 4) of MAC 0 read all ones;
 * false for another counter or when not installed. */
bool invalid_reads(uint32_t i, uint32_t n);
/* Reads of CCA counter i (2 or 4) of MAC 0 since install. */
uint32_t reads(uint32_t i);

}  // namespace hw_mac_cca
