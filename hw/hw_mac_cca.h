/*
 * The MAC's channel counters in the hardware model: the fifteen CCA
 * counters, the cycle, transmit and receive counters and the sixteen
 * per-segment busy counters of a MAC register window.
 *
 * The counters are plain registers; tests set and advance them through
 * these functions, which wrap them as the hardware does: the CCA, cycle,
 * transmit and receive counters at 2^32, the segment busy counters at
 * 2^20 (20-bit registers).  Callers: tests, from any thread.
 */
#pragma once

#include <cstdint>

namespace hw_mac_cca {

/* Offsets in a MAC register window. */
constexpr uint32_t R_CCA0 = 0x1D000u; /* CCA counter i at R_CCA0 + 4 i, i < 15 */
constexpr uint32_t CCA_COUNT = 15;
constexpr uint32_t R_CYCLE = 0x1D040u;
constexpr uint32_t R_TX = 0x1D044u;
constexpr uint32_t R_RX = 0x1D048u;
constexpr uint32_t R_SEG_BUSY0 = 0x1D080u; /* segment i at R_SEG_BUSY0 + 4 i, i < 16 */
constexpr uint32_t SEG_COUNT = 16;
constexpr uint32_t SEG_MASK = 0xFFFFFu;

/* Each takes the window base; an index out of range changes nothing. */
void set_cca(uint32_t window, uint32_t i, uint32_t value);
void add_cca(uint32_t window, uint32_t i, uint32_t delta);
void set_seg_busy(uint32_t window, uint32_t i, uint32_t value);
void add_seg_busy(uint32_t window, uint32_t i, uint32_t delta);
/* Cycle, transmit and receive counters advance together. */
void add_cycle_tx_rx(uint32_t window, uint32_t cycle, uint32_t tx, uint32_t rx);

}  // namespace hw_mac_cca
