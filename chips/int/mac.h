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

/* The MAC's latch requests, at this offset in its register window: bit 0
 * the packet-number counter, bit 1 the 12-bit counter, bit 2 the ranging
 * sequence counter.  A request bit reads 1 until the latch is done. */
constexpr uint32_t MAC_LATCH_CTRL_OFF = 0x10E84u;
constexpr uint32_t MAC_LATCH_RANGING_SEQ = 1u << 2;

/* The MAC's ranging (802.11az) block, at these offsets in its register
 * window: the latched ranging sequence counter (bits 0-11), the per-MAC
 * ranging state (bit 0: ranging sessions active), the BSS registrations
 * (bit n: registration id n in use, ids 0-7), the 16-bit ranging context
 * field, the ranging peer programming (two words), the eleven ranging
 * state words, the two six-entry chain delay tables and the six groups of
 * nine delay pairs (group g, entry e, pair half h at word (g*9+e)*2+h). */
constexpr uint32_t MAC_RTT11AZ_SEQ_CNT_OFF = 0x1D300u;
constexpr uint32_t MAC_RTT11AZ_SEQ_CNT_MASK = 0xFFFu;
constexpr uint32_t MAC_RTT11AZ_STATE_OFF = 0x1D304u;
constexpr uint32_t MAC_RTT11AZ_STATE_ACTIVE = 1u << 0;
constexpr uint32_t MAC_RTT11AZ_BSS_REG_OFF = 0x1D308u;
constexpr uint32_t MAC_RTT11AZ_PARAM_OFF = 0x1D30Cu;
constexpr uint32_t MAC_RTT11AZ_PEER_PROG0_OFF = 0x1D310u;
constexpr uint32_t MAC_RTT11AZ_PEER_PROG1_OFF = 0x1D314u;
constexpr uint32_t MAC_RTT11AZ_MAC_STATE_OFF = 0x1D320u;
constexpr uint32_t MAC_RTT11AZ_MAC_STATE_WORDS = 11u;
constexpr uint32_t MAC_RTT11AZ_CHAIN_DELAY_OFF = 0x1D360u;
constexpr uint32_t MAC_RTT11AZ_CHAIN_DELAY_TABLES = 2u;
constexpr uint32_t MAC_RTT11AZ_CHAIN_DELAY_ENTRIES = 6u;
constexpr uint32_t MAC_RTT11AZ_DELAY_GROUP_OFF = 0x1D3A0u;
constexpr uint32_t MAC_RTT11AZ_DELAY_GROUPS = 6u;
constexpr uint32_t MAC_RTT11AZ_DELAY_GROUP_PAIRS = 9u;
/* The radio's ranging configuration row (bits 0-7 the setting's low byte,
 * bits 8-15 its one-shot flag) and the ranging peer table: sixteen rows of
 * one control word (bit 8 and bit 9 are the row's flags). */
constexpr uint32_t MAC_RTT11AZ_PDEV_CFG_OFF = 0x1D318u;
constexpr uint32_t MAC_RTT11AZ_PEER_TBL_OFF = 0x1D560u;
constexpr uint32_t MAC_RTT11AZ_PEER_TBL_ROWS = 16u;
constexpr uint32_t MAC_RTT11AZ_PEER_TBL_FLAG8 = 1u << 8;
constexpr uint32_t MAC_RTT11AZ_PEER_TBL_FLAG9 = 1u << 9;
