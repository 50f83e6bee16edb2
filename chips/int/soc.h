/*
 * The integrated chip: SoC blocks of the WLSX window: instance blocks, timers, power, reset and configuration, interrupt routing, copy engines, the front end.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* WLSX_INST0: first instance block of the window (debug and exit state). */
constexpr uint32_t WLSX_INST0_BASE = WLSX_BASE_ADDR + 0x0008000u;

/* CMEM: CMEM, memory shared with the MAC. */
constexpr uint32_t CMEM_BASE = WLSX_BASE_ADDR + 0x0100000u;

/* WLSX_INST1: second instance block of the window. */
constexpr uint32_t WLSX_INST1_BASE = WLSX_BASE_ADDR + 0x0140000u;
constexpr uint32_t WLSX_INST1_DMAC_BUSY = WLSX_INST1_BASE + 0x10u;

/* ZTIMER: free-running timers and the random-number counter. */
constexpr uint32_t ZTIMER_BASE = WLSX_BASE_ADDR + 0x01C0000u;
constexpr uint32_t ZTIMER_LO_ADDR = ZTIMER_BASE + 0x40u;
constexpr uint32_t ZTIMER_RNG_COUNTER_ADDR = ZTIMER_BASE + 0x50u;

/* WSIB: the WSI bus of multi-link. */
constexpr uint32_t WSIB_BASE = WLSX_BASE_ADDR + 0x0B3C000u;
constexpr uint32_t WSIB_MASTER_SYNC = WSIB_BASE + 0x4u;
constexpr uint32_t WSIB_REG_1010 = WSIB_BASE + 0x1010u;
constexpr uint32_t WSIB_STATUS = WSIB_BASE + 0x101Cu;

/* SOC_CMN: SoC common: power management, host scratch, global time. */
constexpr uint32_t SOC_CMN_BASE = WLSX_BASE_ADDR + 0x0B50000u;
constexpr uint32_t SOC_CMN_PMM_REQ = SOC_CMN_BASE + 0x20u;
constexpr uint32_t SOC_CMN_CTRL = SOC_CMN_BASE + 0xCCu;
constexpr uint32_t SOC_CMN_PMM_PHY_RESET0 = SOC_CMN_BASE + 0xF0u;
constexpr uint32_t SOC_CMN_SCRATCH_REG_BASE = SOC_CMN_BASE + 0xFCu;
constexpr uint32_t SOC_CMN_MAC_GLOBAL_TIME_LO = SOC_CMN_BASE + 0x160u;
constexpr uint32_t SOC_CMN_MAC_GLOBAL_TIME_HI = SOC_CMN_BASE + 0x164u;
constexpr uint32_t SOC_CMN_TQM_TIME_REG = SOC_CMN_BASE + 0x168u;
constexpr uint32_t SOC_CMN_PMM_PHY_RESET1 = SOC_CMN_BASE + 0x214u;
constexpr uint32_t SOC_CMN_PTA_CTRL_MAC0 = SOC_CMN_BASE + 0x254u;
constexpr uint32_t SOC_CMN_PTA_CTRL_MAC1 = SOC_CMN_BASE + 0x258u;
constexpr uint32_t SOC_CMN_PMM_STATUS = SOC_CMN_BASE + 0x1020u;
constexpr uint32_t SOC_CMN_TQM_REF_TS_REG = SOC_CMN_BASE + 0x1030u;
/* The 64-bit hardware counter the multi-link timer offsets use: low word
 * (the TQM reference time's register), then high word. */
constexpr uint32_t SOC_CMN_HW_COUNTER_LO = SOC_CMN_TQM_REF_TS_REG;
constexpr uint32_t SOC_CMN_HW_COUNTER_HI = SOC_CMN_BASE + 0x1034u;

/* SOC_RESET: SoC reset control. */
constexpr uint32_t SOC_RESET_BASE = WLSX_BASE_ADDR + 0x0B60000u;
constexpr uint32_t SOC_RESET_WSIB_RESET_REG = SOC_RESET_BASE + 0x120u;
constexpr uint32_t SOC_RESET_PMAC0_RESET = SOC_RESET_BASE + 0x140u;
constexpr uint32_t SOC_RESET_DMAC_PULSE_CTRL = SOC_RESET_BASE + 0x190u;
constexpr uint32_t SOC_RESET_PMAC0_DONE = SOC_RESET_BASE + 0x1E4u;

/* SOC_CFG: SoC configuration: MAC control, coexistence summary, WSI. */
constexpr uint32_t SOC_CFG_BASE = WLSX_BASE_ADDR + 0x0B68000u;
constexpr uint32_t SOC_CFG_PMAC0_CTRL = SOC_CFG_BASE + 0x28u;
constexpr uint32_t SOC_CFG_COEX_SUM_STATUS = SOC_CFG_BASE + 0x2C4u;
constexpr uint32_t SOC_CFG_HW_DBG_REG0 = SOC_CFG_BASE + 0x2C8u;
constexpr uint32_t SOC_CFG_HW_DBG_REG1 = SOC_CFG_BASE + 0x2CCu;
constexpr uint32_t SOC_CFG_COEX_SUM_TOP = SOC_CFG_BASE + 0x2D0u;
constexpr uint32_t SOC_CFG_REG_02F8 = SOC_CFG_BASE + 0x2F8u;
constexpr uint32_t SOC_CFG_WSI_S1_STATUS = SOC_CFG_BASE + 0x350u;
constexpr uint32_t SOC_CFG_WSI_S1_ENABLE = SOC_CFG_BASE + 0x354u;
constexpr uint32_t SOC_CFG_WSI_P_ENABLE = SOC_CFG_BASE + 0x358u;
constexpr uint32_t SOC_CFG_WSI_P_STATUS = SOC_CFG_BASE + 0x35Cu;
/* The controller line of the WSI interrupt: the configuration table gives
 * the interrupt none, the hardware multi-link recovery binds it. */
constexpr uint32_t SOC_CFG_WSI_INTR_LINE = 37u;
constexpr uint32_t SOC_CFG_LINK_CLK_REG = SOC_CFG_BASE + 0x368u;

/* INTR_ROUTE: interrupt routing. */
constexpr uint32_t INTR_ROUTE_BASE = WLSX_BASE_ADDR + 0x0BA0000u;
/* The routing words, one per interrupt group. */
constexpr uint32_t INTR_ROUTE_GROUP_BASE = INTR_ROUTE_BASE + 0x80u;
constexpr uint32_t INTR_ROUTE_CE_ROUTE_REG = INTR_ROUTE_BASE + 0x9Cu;

/* CE: the copy engines. */
constexpr uint32_t CE_BASE = WLSX_BASE_ADDR + 0x0C00000u;

/* CE_HOST: the copy engines' host side and the host data path. */
constexpr uint32_t CE_HOST_BASE = WLSX_BASE_ADDR + 0x0C20000u;
constexpr uint32_t CE_HOST_DATA_BASE = CE_HOST_BASE + 0x800u;

/* AIR: the radio front end. */
constexpr uint32_t AIR_BASE = WLSX_BASE_ADDR + 0x0F40000u;
