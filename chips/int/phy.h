/*
 * The integrated chip: the PHY windows.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* PHY0: PHY 0 (the PHY_HW memory region, its M3 and PCSS). */
constexpr uint32_t PHY0_BASE = WLSX_BASE_ADDR + 0x0300000u;
constexpr uint32_t PHY0_REG_00144 = PHY0_BASE + 0x144u;
constexpr uint32_t PHY0_PCSS_CRASH_REG = PHY0_BASE + 0x48020u;

/* PHY1: PHY 1. */
constexpr uint32_t PHY1_BASE = WLSX_BASE_ADDR + 0x0600000u;
constexpr uint32_t PHY1_REG_00144 = PHY1_BASE + 0x144u;
