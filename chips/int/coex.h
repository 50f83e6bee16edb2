/*
 * The integrated chip: the coexistence blocks.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* CXC: the coexistence controller. */
constexpr uint32_t CXC_BASE = WLSX_BASE_ADDR + 0x0B40000u;

/* The interrupt-controller line the coexistence summary drives (the
 * parent of the interrupt multiplexer's coexistence inputs). */
constexpr uint32_t COEX_SUM_INTR_LINE = 311u;

/* CXC registers the coex engine programs: the eleven arbiter weight words,
 * the control words, the interval register (bits 16-23 weight value, 8-15
 * weight mode, 0-1 interval run and stop), the WLAN share of the BT
 * period and the two PTA interfaces' blocks. */
constexpr uint32_t CXC_WGHT_W0 = CXC_BASE + 0x28u;
constexpr uint32_t CXC_WGHT_W1 = CXC_BASE + 0x2Cu;
constexpr uint32_t CXC_WGHT_W10 = CXC_BASE + 0x50u;
constexpr uint32_t CXC_CTRL0 = CXC_BASE + 0x60u;
constexpr uint32_t CXC_CTRL1 = CXC_BASE + 0x64u;
constexpr uint32_t CXC_MCI_IFACE = CXC_BASE + 0x68u;
constexpr uint32_t CXC_SOFT_ABORT = CXC_BASE + 0x6Cu;
constexpr uint32_t CXC_INTVL = CXC_BASE + 0x100u;
constexpr uint32_t CXC_WLAN_SHARE = CXC_BASE + 0x594u;
constexpr uint32_t CXC_PTA0_CTRL = CXC_BASE + 0x14Cu;
constexpr uint32_t CXC_PTA0_WEIGHT = CXC_BASE + 0x150u;
constexpr uint32_t CXC_PTA0_THR1 = CXC_BASE + 0x154u;
constexpr uint32_t CXC_PTA0_THR2 = CXC_BASE + 0x158u;
constexpr uint32_t CXC_PTA0_ARB = CXC_BASE + 0x15Cu;
constexpr uint32_t CXC_PTA0_PRIO = CXC_BASE + 0x160u;
constexpr uint32_t CXC_PTA0_ON = CXC_BASE + 0x164u;
constexpr uint32_t CXC_PTA1_CTRL = CXC_BASE + 0x174u;
constexpr uint32_t CXC_PTA1_WEIGHT = CXC_BASE + 0x178u;
constexpr uint32_t CXC_PTA1_THR1 = CXC_BASE + 0x17Cu;
constexpr uint32_t CXC_PTA1_THR2 = CXC_BASE + 0x180u;
constexpr uint32_t CXC_PTA1_ARB = CXC_BASE + 0x184u;
constexpr uint32_t CXC_PTA1_PRIO = CXC_BASE + 0x188u;
constexpr uint32_t CXC_PTA1_ON = CXC_BASE + 0x18Cu;
constexpr uint32_t CXC_PTA1_LAST = CXC_BASE + 0x198u;
/* The PTAs' continuous-information delay and continuous NACK time (bits
 * 0-15 and 16-31 of one word per PTA). */
constexpr uint32_t CXC_PTA0_CONT = CXC_BASE + 0x168u;
constexpr uint32_t CXC_PTA1_CONT = CXC_BASE + 0x190u;
/* The concurrency counters' clear (all ones clears every counter) and the
 * counters themselves, 0x62C to 0x6C4. */
constexpr uint32_t CXC_CONC_CLEAR = CXC_BASE + 0x1DCu;
constexpr uint32_t CXC_CONC_FIRST = CXC_BASE + 0x62Cu;
constexpr uint32_t CXC_CONC_LAST = CXC_BASE + 0x6C4u;
/* The TSF the coex block counts in microseconds. */
constexpr uint32_t CXC_TSF = CXC_BASE + 0x508u;
/* The OBSS measurement: control (bit 0 on, bit 6 a counter read all
 * ones) and the two MACs' counters. */
constexpr uint32_t CXC_OBSS_CTRL = CXC_BASE + 0x570u;
constexpr uint32_t CXC_OBSS_MAC0 = CXC_BASE + 0x574u;
constexpr uint32_t CXC_OBSS_MAC1 = CXC_BASE + 0x578u;
/* The transmit and receive busy counters (microseconds). */
constexpr uint32_t CXC_TX_BUSY = CXC_BASE + 0x58Cu;
constexpr uint32_t CXC_RX_BUSY = CXC_BASE + 0x590u;
/* MAC 0's OCS-end time (bits 0-15), also the BT slot guard time, and the
 * BT bandwidth limiter (bits 22-23). */
constexpr uint32_t CXC_OCS_END = CXC_BASE + 0x5A0u;
constexpr uint32_t CXC_BW_LIM = CXC_BASE + 0x5A4u;

/* USEC_TIMER: the microsecond timer. */
constexpr uint32_t USEC_TIMER_BASE = WLSX_BASE_ADDR + 0x0B42000u;
constexpr uint32_t USEC_TIMER_LOAD = USEC_TIMER_BASE + 0x8u;

/* MCIM: the MCI link manager. */
constexpr uint32_t MCIM_BASE = WLSX_BASE_ADDR + 0x0B44000u;

/* LMH: the link message handler. */
constexpr uint32_t LMH_BASE = WLSX_BASE_ADDR + 0x0B46000u;

/* MCI: the MCI block. */
constexpr uint32_t MCI_BASE = WLSX_BASE_ADDR + 0x0B48000u;

/* PMH: the power message handler. */
constexpr uint32_t PMH_BASE = WLSX_BASE_ADDR + 0x0B4A000u;
