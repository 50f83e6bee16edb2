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
 * (air_counting below).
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
 * of its window counts microseconds of the system clock, the transmit and
 * receive counters own_pct percent of them each, and the busy counter of
 * segment seg busy_pct percent (0 stops that segment's noise; segments
 * without noise keep what tests set).  The counters advance as they are
 * read.  Here a real MAC counts the energy it detects; the model counts
 * the share it is told.  False for a segment or share out of range. */
bool noise(uint32_t seg, uint32_t busy_pct, uint32_t own_pct);
/* Removes the noise source (the counters keep their values). */
void noise_stop();
/* The widest bandwidth code (0 20 MHz ... 4 320 MHz) whose part of MAC
 * 0's channel around the primary is free of the noise: segment 0 is the
 * primary 20 MHz, 1 the secondary 20, 2-3 the secondary 40, 4-7 the
 * secondary 80 and 8-15 the secondary 160 MHz.  4 without noise. */
uint32_t free_primary_bw();

/* The air's counting of MAC 0's CCA counters (the integrated radio's model
 * turns it on; the unit tests move the counters themselves): from then on
 * the cycle counter (8) counts the microseconds the MAC is tuned to a
 * channel; the busy counter (2) those of them during which a CW interferer
 * of at least CW_BUSY_DBM is on that channel, else the noise source's share
 * of them on the primary 20 MHz (segment 0), and the air time of every
 * frame on it; the transmit counter (0) the air time of the frames MAC 0
 * sends (with its control answers); the receive counter (1) that of the
 * frames others send on its channel and the receive-for-us counter (3)
 * that of those among them addressed to the MAC (its slot-3 address).
 * What happens on other channels counts nothing.  While the freeze bit
 * (MAC_CCA_FREEZE_OFF bit 1) is set the time-counted parts stand still, so the
 * counters read together agree.  A read gives the stored
 * register plus the counted part, so a test's or the firmware's writes
 * still set the base.  Callers: the air's model with its locks held (this
 * module's lock is taken inside them, never around them). */
constexpr int32_t CW_BUSY_DBM = -62;
bool air_counting(bool on);
/* MAC 0 is tuned to mhz (0: none); cw_dbm the CW level there (-110 for
 * none). */
void air_tuned(uint32_t mhz, int32_t cw_dbm);
/* The CW interferer level on mhz changed to dbm. */
void air_cw(uint32_t mhz, int32_t dbm);
/* A frame of airtime_us on mhz: sent by MAC 0 (own), else by another
 * party, addressed to MAC 0 or not. */
void air_frame(uint32_t mhz, uint32_t airtime_us, bool own, bool for_us);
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
