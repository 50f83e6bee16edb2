/*
 * The integrated chip: the UMAC and SoC registers whose defaults the PHY's
 * board-data attach writes last, after the board data and the radar
 * detector are attached.
 *
 * Every register is its block's base plus its offset (the blocks are those
 * of umac.h and soc.h); those the firmware drives without a name of their
 * own carry the offset in the block.  Constants only: the firmware and the
 * hardware model include this header alike.
 */
#pragma once

#include "chips/int/coex.h"
#include "chips/int/soc.h"
#include "chips/int/umac.h"

/* WBM block. */
constexpr uint32_t PHYATT_WBM_REG_0040 = WBM_BASE + 0x40u;
constexpr uint32_t PHYATT_WBM_REG_0044 = WBM_BASE + 0x44u;
constexpr uint32_t PHYATT_WBM_REG_0058 = WBM_BASE + 0x58u;
constexpr uint32_t PHYATT_WBM_REG_0074 = WBM_BASE + 0x74u;
constexpr uint32_t PHYATT_WBM_REG_007C = WBM_BASE + 0x7Cu;
constexpr uint32_t PHYATT_WBM_REG_0090 = WBM_BASE + 0x90u;
constexpr uint32_t PHYATT_WBM_REG_0094 = WBM_BASE + 0x94u;
constexpr uint32_t PHYATT_WBM_REG_00A8 = WBM_BASE + 0xA8u;
constexpr uint32_t PHYATT_WBM_REG_00B4 = WBM_BASE + 0xB4u;

/* UMAC interrupt block. */
constexpr uint32_t PHYATT_UMAC_INTR_REG_0030 = UMAC_INTR_BASE + 0x30u;

/* The UMAC watchdog unit's bus-interface settings. */
constexpr uint32_t PHYATT_UMAC_WDG_REG_00E4 = UMAC_WDG_BASE + 0xE4u;
constexpr uint32_t PHYATT_UMAC_WDG_REG_00E8 = UMAC_WDG_BASE + 0xE8u;
constexpr uint32_t PHYATT_UMAC_WDG_REG_00EC = UMAC_WDG_BASE + 0xECu;
constexpr uint32_t PHYATT_UMAC_WDG_REG_00F0 = UMAC_WDG_BASE + 0xF0u;

/* TQM block. */
constexpr uint32_t PHYATT_TQM_REG_0000 = TQM_BASE;
constexpr uint32_t PHYATT_TQM_REG_0004 = TQM_BASE + 0x4u;
constexpr uint32_t PHYATT_TQM_REG_0030 = TQM_BASE + 0x30u;

/* REO block. */
constexpr uint32_t PHYATT_REO_REG_0D7C = REO_BASE + 0xD7Cu;

/* TCL block. */
constexpr uint32_t PHYATT_TCL_REG_06F0 = TCL_BASE + 0x6F0u;
constexpr uint32_t PHYATT_TCL_REG_0EC4 = TCL_BASE + 0xEC4u;
constexpr uint32_t PHYATT_TCL_REG_0EC8 = TCL_BASE + 0xEC8u;

/* The second instance block of the window. */
constexpr uint32_t PHYATT_WLSX_INST1_REG_0020 = WLSX_INST1_BASE + 0x20u;

/* The microsecond timer's control word: bits 0-9 its setting. */
constexpr uint32_t PHYATT_USEC_TIMER_CTRL = USEC_TIMER_BASE;
constexpr uint32_t PHYATT_USEC_TIMER_SETTING_MASK = 0x3FFu;
