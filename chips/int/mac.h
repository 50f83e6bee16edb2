/*
 * The integrated chip: the per-MAC register window.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* PMAC0: MAC 0's register window (whal_dev regs). */
constexpr uint32_t PMAC0_BASE = WLSX_BASE_ADDR + 0x0A80000u;

/* The MAC's transmit bandwidth limit, at this offset in its register
 * window: bits 0-2 the widest bandwidth code the MAC transmits at (0 20
 * MHz ... 4 320 MHz), bit 3 the limit in force (clear: no limit). */
constexpr uint32_t MAC_TX_MAX_BW_OFF = 0x1D100u;
constexpr uint32_t MAC_TX_MAX_BW_CODE_MASK = 0x7u;
constexpr uint32_t MAC_TX_MAX_BW_ON = 1u << 3;

/* The MAC's power-management block, at these offsets in its register
 * window (each MAC's window is MAC_WINDOW_STEP above the one before):
 * the capability word (bit 0: the block is present), the status word
 * (bits 31-24 and 15-8: the block's two state bytes) and eight activity
 * words, one bit per activity slot. */
constexpr uint32_t MAC_WINDOW_STEP = 0x40000u;
constexpr uint32_t MAC_PM_CAP_OFF = 0x1D200u;
constexpr uint32_t MAC_PM_CAP_PRESENT = 1u << 0;
constexpr uint32_t MAC_PM_STATUS_OFF = 0x1D204u;
constexpr uint32_t MAC_PM_STATE_A_SHIFT = 24;
constexpr uint32_t MAC_PM_STATE_B_SHIFT = 8;
constexpr uint32_t MAC_PM_ACT0_OFF = 0x1D220u;
constexpr uint32_t MAC_PM_ACT_WORDS = 8;
