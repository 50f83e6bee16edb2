/*
 * The MAC's reset pulses and its latched counters in the hardware model.
 *
 * Reset pulses (SoC control register 0xE5B68028):
 *  - bit 1 rising is the PMAC reset: every plain register of MAC 0's window
 *    (0xE5A80000, 0x40000 bytes) reads 0 again, except the TSF counters
 *    (0x17650-0x1765F) and their offsets (0x17630-0x1763F, 0x17668-0x17677),
 *    which the TSF model keeps counting.  Registers a model block serves keep that block's state.  A
 *    real PMAC reset clears every flop of the MAC; here what the firmware
 *    does not write again after the pulse is visibly lost.
 *  - bit 5 rising is the DMAC reset (the firmware then pulses bits 2 and 0
 *    of 0xE5B60190): the receive DMA ring registers (0xE594E000-0xE5952FFF)
 *    read 0 again.
 * Each pulse is counted.
 *
 * Latched counters (MAC window 0x10E84): writing bit 1 latches the 12-bit
 * counter into 0x11108, bit 0 the packet-number counter into 0x11100 and
 * 0x11104, bit 2 the ranging sequence counter into 0x1D300; the bit clears
 * again at once, unless a test holds the latch, when it stays set.  The latched values are plain registers a test
 * presets (as are the CFR capture registers 0xC700-0xC9DF and the ranging
 * counter block 0x1110C-0x11148).
 *
 * install() adds the blocks (idempotent); the image installs them at
 * start.  Callers: image threads through hwio, tests from any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/mac.h"
#include "chips/int/regs.h"

namespace hw_mac_reset {

constexpr uint32_t SOC_RESET_CTRL = SOC_CFG_PMAC0_CTRL;
constexpr uint32_t PMAC_RESET_BIT = 1u << 1;
constexpr uint32_t DMAC_RESET_BIT = 1u << 5;
constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t MAC_WINDOW_SIZE = 0x40000u;
constexpr uint32_t RXDMA_RINGS = LREO_RXDMA_KICK(0);
constexpr uint32_t RXDMA_RINGS_SIZE = 0x5000u;
constexpr uint32_t LATCH_CTRL = MAC_LATCH_CTRL_OFF;
constexpr uint32_t LATCH_PN = 1u << 0;
constexpr uint32_t LATCH_CNT12 = 1u << 1;
constexpr uint32_t LATCH_RANGING_SEQ = MAC_LATCH_RANGING_SEQ;

bool install();
void uninstall();
/* Holds the latch bits (LATCH_PN, LATCH_CNT12, LATCH_RANGING_SEQ) set after a write (true) or
 * lets them clear at once again (false). */
void hold_latch(uint32_t bits, bool held);
/* Pulses seen since install. */
uint32_t pmac_pulses();
uint32_t dmac_pulses();

}  // namespace hw_mac_reset
