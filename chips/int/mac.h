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
/* Receive-side channel-response capture control of a MAC (offset in its
 * PMAC window): bit 1 captures the channel response of the frames the MAC
 * timestamps. */
constexpr uint32_t MAC_CFIR_RX_CTRL_OFF = 0xC08Cu;
constexpr uint32_t MAC_CFIR_RX_CAPTURE_ON = 0x2u;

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
/* The ranging block's BSSID registers of trigger-based sessions: register
 * n at MAC_RTT11AZ_BSSID_OFF + 8 n, word 0 the BSSID's bytes 0-3 (byte 0
 * lowest), word 1 its bytes 4-5 and the AID or RSID in bits 16-31. */
constexpr uint32_t MAC_RTT11AZ_BSSID_OFF = 0x1D5A0u;
constexpr uint32_t MAC_RTT11AZ_BSSID_REGS = 4u;

/* The MAC's channel counters, at these offsets in its register window.
 * The fifteen CCA counters in the order of the counter record: 0
 * transmit, 1 receive, 2 CCA busy, 3 own-BSS receive, 4 pre-receive, 8
 * cycles, 12 virtual CCA.  The CCA clock; the freeze control (bit 1 holds
 * every counter at its value while set).  The cycle, transmit and receive
 * counters, and the sixteen 20-bit per-segment busy counters (segment i
 * at MAC_SEG_BUSY0_OFF + 4 i). */
constexpr uint32_t MAC_CCA_COUNTERS = 15u;
constexpr uint32_t MAC_CCA_CNT_OFF[MAC_CCA_COUNTERS] = {0x17834u,
                                                        0x17850u,
                                                        0x1782Cu,
                                                        0x17848u,
                                                        0x17830u,
                                                        0x17838u,
                                                        0x1783Cu,
                                                        0x17840u,
                                                        0x17844u,
                                                        0x1526Cu,
                                                        0x15270u,
                                                        0x15274u,
                                                        0x1784Cu,
                                                        0xC2C4u,
                                                        0xC2C8u};
constexpr uint32_t MAC_CCA_BUSY_IDX = 2u;
constexpr uint32_t MAC_CCA_PRERX_IDX = 4u;
constexpr uint32_t MAC_CCA_OWN_RX_IDX = 3u;
/* The run of CCA counters from counter 2 to the end of counter 1 (the
 * counters the air's busy time feeds). */
constexpr uint32_t MAC_CCA_RUN_LO_OFF = 0x1782Cu;
constexpr uint32_t MAC_CCA_RUN_HI_OFF = 0x17854u;
constexpr uint32_t MAC_CCA_CLOCK_OFF = 0x1764Cu;
constexpr uint32_t MAC_CCA_FREEZE_OFF = 0x178F0u;
constexpr uint32_t MAC_CCA_FREEZE_ON = 1u << 1;
constexpr uint32_t MAC_CYCLE_CNT_OFF = 0x1D040u;
constexpr uint32_t MAC_TX_CNT_OFF = 0x1D044u;
constexpr uint32_t MAC_RX_CNT_OFF = 0x1D048u;
constexpr uint32_t MAC_SEG_BUSY0_OFF = 0x1D080u;
constexpr uint32_t MAC_SEG_BUSY_COUNTERS = 16u;
constexpr uint32_t MAC_SEG_BUSY_MASK = 0xFFFFFu;

/* The MAC's per-vdev airtime counters, at these offsets in its register
 * window: the index register selects a vdev of the MAC (its MAC vdev
 * index, below MAC_VDEV_AIRTIME_VDEVS), then the 28-bit counter and the
 * 36-bit one (low 32 bits, then bits 32-35 in bits 0-3) read that vdev's
 * air time.  Both wrap at their width. */
constexpr uint32_t MAC_VDEV_AIRTIME_INDEX_OFF = 0x1D0E0u;
constexpr uint32_t MAC_VDEV_AIRTIME_CNT28_OFF = 0x1D0E4u;
constexpr uint32_t MAC_VDEV_AIRTIME_CNT36_LO_OFF = 0x1D0E8u;
constexpr uint32_t MAC_VDEV_AIRTIME_CNT36_HI_OFF = 0x1D0ECu;
constexpr uint32_t MAC_VDEV_AIRTIME_VDEVS = 48u;
constexpr uint32_t MAC_VDEV_AIRTIME_MASK28 = 0x0FFFFFFFu;
constexpr uint64_t MAC_VDEV_AIRTIME_MASK36 = 0xFFFFFFFFFull;
/* A transmission names the vdev whose airtime counters its air time feeds
 * with a tag byte: MAC_VDEV_AIRTIME_TAG_VALID set and the MAC vdev index in
 * the bits of MAC_VDEV_AIRTIME_TAG_IDX; a byte without the valid bit names
 * none.  A PPDU descriptor's header carries the tag at
 * TX_PPDU_DESC_VDEV_TAG_OFF (chips/int/tx_ppdu_desc.h). */
constexpr uint32_t MAC_VDEV_AIRTIME_TAG_VALID = 0x80u;
constexpr uint32_t MAC_VDEV_AIRTIME_TAG_IDX = 0x3Fu;

/* The MAC's beacon timers, at these offsets in its register window: each
 * timer's next expiry and its period (TBTT of TSF 0 and TSF 1, the
 * software beacon alert, the auxiliary timer), the timer control (bit 0
 * the TBTT of TSF 0, bit 1 the beacon alert, bit 4 the TBTT of TSF 1), the
 * timer binding (bit 1: the beacon alert follows TSF 1) and the beacon
 * parameter word. */
constexpr uint32_t MAC_BCN_TBTT0_NEXT_OFF = 0x175ACu;
constexpr uint32_t MAC_BCN_TBTT0_PERIOD_OFF = 0x175B4u;
constexpr uint32_t MAC_BCN_SWBA_NEXT_OFF = 0x175BCu;
constexpr uint32_t MAC_BCN_SWBA_PERIOD_OFF = 0x175C4u;
constexpr uint32_t MAC_BCN_AUX_START_OFF = 0x175CCu;
constexpr uint32_t MAC_BCN_AUX_PERIOD_OFF = 0x175D4u;
constexpr uint32_t MAC_BCN_TBTT1_NEXT_OFF = 0x175ECu;
constexpr uint32_t MAC_BCN_TBTT1_PERIOD_OFF = 0x175F4u;
constexpr uint32_t MAC_BCN_TIMER_CTRL_OFF = 0x1762Cu;
constexpr uint32_t MAC_BCN_TIMER_CTRL_TBTT0 = 1u << 0;
constexpr uint32_t MAC_BCN_TIMER_CTRL_SWBA = 1u << 1;
constexpr uint32_t MAC_BCN_TIMER_CTRL_TBTT1 = 1u << 4;
constexpr uint32_t MAC_BCN_TIMER_BIND_OFF = 0x17644u;
constexpr uint32_t MAC_BCN_TIMER_BIND_SWBA_TBTT1 = 1u << 1;
constexpr uint32_t MAC_BCN_PARAM_OFF = 0x17648u;

/* The MAC's two TSFs, at these offsets in its register window: TSF n's
 * low word at MAC_TSF0_LO_OFF + 8 n (high word 4 above), the offset to
 * load for TSF n (same layout) and the load select (writing n loads TSF
 * n's offset), the offset in force for TSF n (same layout), the global
 * TSF (low, high), the TQM timer (the global TSF's low word, read-only)
 * and the MAC's sleep status (bit 0 asleep). */
constexpr uint32_t MAC_TSF0_LO_OFF = 0x17650u;
constexpr uint32_t MAC_TSF_OFS_LOAD0_OFF = 0x17630u;
constexpr uint32_t MAC_TSF_LOAD_SEL_OFF = 0x17640u;
constexpr uint32_t MAC_TSF_OFS_IN_FORCE0_OFF = 0x17668u;
constexpr uint32_t MAC_TSF_STEP = 8u;
constexpr uint32_t MAC_GLOBAL_TSF_LO_OFF = 0x17660u;
constexpr uint32_t MAC_GLOBAL_TSF_HI_OFF = 0x17664u;
constexpr uint32_t MAC_TQM_TIMER_OFF = 0x17680u;
constexpr uint32_t MAC_SLEEP_STATUS_OFF = 0x17684u;

/* The MAC's status word, at this offset in its register window: bit 9
 * the receive path idle, bit 23 the transmit path drained (the MAC may be
 * retuned), bit 24 the receive PCU idle.  The receive SFM's word count
 * (bits 0-13) sits beside it. */
constexpr uint32_t MAC_STATUS_OFF = 0x9288u;
constexpr uint32_t MAC_STATUS_RX_IDLE = 1u << 9;
constexpr uint32_t MAC_STATUS_TX_DRAINED = 1u << 23;
constexpr uint32_t MAC_STATUS_RX_PCU_IDLE = 1u << 24;
constexpr uint32_t MAC_RX_SFM_DWORDS_OFF = 0x666Cu;
constexpr uint32_t MAC_RX_SFM_DWORDS_MASK = 0x3FFFu;

/* The hardware queues' pending words, at these offsets in the MAC's
 * register window: sub-ring s at MAC_HWQ_PENDING0_OFF + 4 s, one bit per
 * queue (write one to clear).  Sub-ring 0's word is also the MAC's idle
 * word, which reads MAC_IDLE_READY when every queue is idle. */
constexpr uint32_t MAC_HWQ_PENDING0_OFF = 0x15440u;
constexpr uint32_t MAC_IDLE_OFF = MAC_HWQ_PENDING0_OFF;
constexpr uint32_t MAC_IDLE_READY = 0x1FFFFFu;

/* The MAC's hardware scheduler, at these offsets in its register window.
 * Command ring r (sub-ring s, s < 2): head and tail indexes, base (low and
 * high words), size and queue control (MAC_HWSCH_QUEUE_STEP apart).  The
 * FES status ring's head and tail, the command status ring's head and
 * tail, the FES ring's base, size, configuration and head-pointer
 * address (low and high), the scheduler command and its status, the
 * block command, and the transmit interrupt's status and enable words
 * (bits 0-1). */
constexpr uint32_t MAC_HWSCH_HEAD0_OFF = 0x1A000u;
constexpr uint32_t MAC_HWSCH_TAIL0_OFF = 0x1A0A8u;
constexpr uint32_t MAC_HWSCH_RING_STEP = 8u;
constexpr uint32_t MAC_HWSCH_BASE_LO0_OFF = 0x152DCu;
constexpr uint32_t MAC_HWSCH_BASE_HI0_OFF = 0x1754Cu;
constexpr uint32_t MAC_HWSCH_SIZE0_OFF = 0x15330u;
constexpr uint32_t MAC_HWSCH_QUEUE0_OFF = 0x161ACu;
constexpr uint32_t MAC_HWSCH_QUEUE_STEP = 0x80u;
constexpr uint32_t MAC_HWSCH_FES_HEAD_OFF = 0x1A150u;
constexpr uint32_t MAC_HWSCH_FES_TAIL_OFF = 0x1A154u;
constexpr uint32_t MAC_HWSCH_CS_HEAD_OFF = 0x1A158u;
constexpr uint32_t MAC_HWSCH_CS_TAIL_OFF = 0x1A15Cu;
constexpr uint32_t MAC_HWSCH_RING_IDX_MASK = 0xFFFFu;
constexpr uint32_t MAC_HWSCH_FES_BASE_LO_OFF = 0x1542Cu;
constexpr uint32_t MAC_HWSCH_FES_BASE_HI_OFF = 0x175A0u;
constexpr uint32_t MAC_HWSCH_FES_SIZE_OFF = 0x15430u;
constexpr uint32_t MAC_HWSCH_FES_CFG_OFF = 0x15434u;
constexpr uint32_t MAC_HWSCH_FES_HP_LO_OFF = 0x178C0u;
constexpr uint32_t MAC_HWSCH_FES_HP_HI_OFF = 0x178BCu;
constexpr uint32_t MAC_HWSCH_CMD_OFF = 0x179E0u;
constexpr uint32_t MAC_HWSCH_CMD_STATUS_OFF = 0x179E4u;
constexpr uint32_t MAC_HWSCH_BLOCK_CMD_OFF = 0x179C4u;
constexpr uint32_t MAC_TX_INTR_OFF = 0x9258u;
constexpr uint32_t MAC_TX_INTR_EN_OFF = 0x925Cu;
constexpr uint32_t MAC_TX_INTR_BITS = 0x3u;

/* The MAC's receive addresses, at these offsets in its register window:
 * station address slot 0 (low word bytes 0-3, high word bytes 4-5) and
 * slots 1-3 (MAC_ADDR_SLOT_STEP apart from MAC_STA_ADDR1_LO_OFF), the
 * address mask (an address a is accepted through slot 3 when (a XOR slot
 * 3) AND mask is zero), BSSID slot 0, slots 1-3 and slots 4-7 (each a low
 * and high word, MAC_ADDR_SLOT_STEP apart; the high word carries the
 * slot's AID, bits 16-28 in slot 0, bits 17-29 in the others). */
constexpr uint32_t MAC_STA_ADDR0_LO_OFF = 0x920Cu;
constexpr uint32_t MAC_STA_ADDR0_HI_OFF = 0x9210u;
constexpr uint32_t MAC_STA_ADDR1_LO_OFF = 0xC038u;
constexpr uint32_t MAC_STA_ADDR1_HI_OFF = 0xC03Cu;
constexpr uint32_t MAC_STA_ADDR3_LO_OFF = 0xC048u;
constexpr uint32_t MAC_STA_ADDR3_HI_OFF = 0xC04Cu;
constexpr uint32_t MAC_ADDR_MASK_LO_OFF = 0xC050u;
constexpr uint32_t MAC_ADDR_MASK_HI_OFF = 0xC054u;
constexpr uint32_t MAC_ADDR_SLOT_STEP = 8u;
constexpr uint32_t MAC_BSSID0_LO_OFF = 0x9218u;
constexpr uint32_t MAC_BSSID1_LO_OFF = 0xC000u;
constexpr uint32_t MAC_BSSID4_LO_OFF = 0xC018u;
constexpr uint32_t MAC_BSSID_AID_MASK = 0x1FFFu;
constexpr uint32_t MAC_BSSID0_AID_SHIFT = 16u;
constexpr uint32_t MAC_BSSID_AID_SHIFT = 17u;

/* The MAC's beacon RSSI monitor, at these offsets in its register window:
 * the two BSS slots' thresholds and the running average. */
constexpr uint32_t MAC_BCN_RSSI_SLOT0_OFF = 0xC078u;
constexpr uint32_t MAC_BCN_RSSI_SLOT1_OFF = 0xC07Cu;
constexpr uint32_t MAC_BCN_RSSI_AVG_OFF = 0xC080u;

/* The MAC's packet-number snapshot, at these offsets in its register
 * window: the control word and the latched number (low, high). */
constexpr uint32_t MAC_PN_SNAP_CTRL_OFF = 0x1D0C0u;
constexpr uint32_t MAC_PN_SNAP_LO_OFF = 0x1D0C4u;
constexpr uint32_t MAC_PN_SNAP_HI_OFF = 0x1D0C8u;

/* The MAC's address search registers, at these offsets in its register
 * window (the same set as the receive DMA's search block): the table's
 * bus address (low, high), its entry count, the search word (bit 9
 * commits it), the control word (bits 6-7 hold the search), the scope,
 * the 65-bit hash key (bit 0 of the third word is key bit 64) and the
 * enable word (bit 1 turns the MAC's search on). */
constexpr uint32_t MAC_AST_TABLE_LO_OFF = 0xC1D8u;
constexpr uint32_t MAC_AST_TABLE_HI_OFF = 0xC1DCu;
constexpr uint32_t MAC_AST_COUNT_OFF = 0xC1E0u;
constexpr uint32_t MAC_AST_SEARCH_OFF = 0xC1E4u;
constexpr uint32_t MAC_AST_SEARCH_COMMIT = 1u << 9;
constexpr uint32_t MAC_AST_CTRL_OFF = 0xC1F4u;
constexpr uint32_t MAC_AST_CTRL_HOLD = 0xC0u;
constexpr uint32_t MAC_AST_SCOPE_OFF = 0xC1FCu;
constexpr uint32_t MAC_AST_KEY0_OFF = 0xC200u;
constexpr uint32_t MAC_AST_KEY1_OFF = 0xC204u;
constexpr uint32_t MAC_AST_KEY2_OFF = 0xC208u;
constexpr uint32_t MAC_AST_ENABLE_OFF = 0xC298u;
constexpr uint32_t MAC_AST_ENABLE_ON = 1u << 1;
/* The MAC's address-cache eviction: the address's bytes 0-3 (byte 0 in
 * bits 0-7) in the low word, bytes 4-5 in bits 0-15 of the high word;
 * writing the high word with its go bit drops the MAC's cached copy of
 * that address's entry, so the MAC reads the entry again from the table. */
constexpr uint32_t MAC_AST_EVICT_LO_OFF = 0xC1E8u;
constexpr uint32_t MAC_AST_EVICT_HI_OFF = 0xC1ECu;
constexpr uint32_t MAC_AST_EVICT_GO = 1u << 31;

/* The two quiesce engines, the DMAC-common one at DMCMN_BASE and the
 * MAC's at QUIESCE_MAC_OFF in the MAC's register window; registers at
 * these offsets from an engine's base: the channel words (channel i at
 * + 4 i), the control (bit 0 start, bit 1 done, bit 2 load), the total,
 * the MAC engine's arm word, and each engine's request and ready words. */
constexpr uint32_t QUIESCE_MAC_OFF = 0x6000u;
constexpr uint32_t QUIESCE_W0_OFF = 0x000u;
constexpr uint32_t QUIESCE_W1_OFF = 0x030u;
constexpr uint32_t QUIESCE_W2_OFF = 0x198u;
constexpr uint32_t QUIESCE_CTRL_OFF = 0x0F4u;
constexpr uint32_t QUIESCE_CTRL_START = 1u << 0;
constexpr uint32_t QUIESCE_CTRL_DONE = 1u << 1;
constexpr uint32_t QUIESCE_CTRL_LOAD = 1u << 2;
constexpr uint32_t QUIESCE_TOTAL_OFF = 0x0F8u;
constexpr uint32_t QUIESCE_MAC_ARM_OFF = 0x190u;
constexpr uint32_t QUIESCE_DMCMN_REQ_OFF = 0x200u;
constexpr uint32_t QUIESCE_DMCMN_READY_OFF = 0x204u;
constexpr uint32_t QUIESCE_MAC_REQ_OFF = 0x664u;
constexpr uint32_t QUIESCE_MAC_READY_OFF = 0x668u;

/* A response entry of the MAC window (five words each, from the response
 * entry block): w0 bits 0-3 the rate class (packet type; its low three
 * bits the preamble), bit 5 LDPC, bit 6 STBC, bits 8-15 chain 2's power,
 * 16-23 the smaller of chains 2 and 3, 24-31 the override chain mask; w1
 * bits 0-2 the streams, 3-5 the override index, 6-7 the guard interval,
 * 8-11 the MCS, 12-14 the spatial-stream field, 16-23 chain 0's power,
 * 24-31 the smaller of chains 0 and 1; w2 bits 0-7 the chain mask, 8-11
 * the rate code, 16-23 chain 1's power, 24-31 chain 3's power; w4 bits
 * 13-15 the bandwidth class.  Powers are signed bytes. */
constexpr uint32_t MAC_RESP_CLASS_SHIFT = 0, MAC_RESP_CLASS_WIDTH = 4, MAC_RESP_PREAMBLE_WIDTH = 3;
constexpr uint32_t MAC_RESP_LDPC_SHIFT = 5, MAC_RESP_STBC_SHIFT = 6, MAC_RESP_FLAG_WIDTH = 1;
constexpr uint32_t MAC_RESP_BYTE_WIDTH = 8;
constexpr uint32_t MAC_RESP_PWR2_SHIFT = 8, MAC_RESP_PWR23_SHIFT = 16, MAC_RESP_OVR_CHAINS_SHIFT = 24;
constexpr uint32_t MAC_RESP_STREAMS_SHIFT = 0, MAC_RESP_STREAMS_WIDTH = 3;
constexpr uint32_t MAC_RESP_OVR_INDEX_SHIFT = 3, MAC_RESP_OVR_INDEX_WIDTH = 3;
constexpr uint32_t MAC_RESP_GI_SHIFT = 6, MAC_RESP_GI_WIDTH = 2;
constexpr uint32_t MAC_RESP_MCS_SHIFT = 8, MAC_RESP_MCS_WIDTH = 4;
constexpr uint32_t MAC_RESP_NSS_SHIFT = 12, MAC_RESP_NSS_WIDTH = 3;
constexpr uint32_t MAC_RESP_PWR0_SHIFT = 16, MAC_RESP_PWR01_SHIFT = 24;
constexpr uint32_t MAC_RESP_CHAINS_SHIFT = 0;
constexpr uint32_t MAC_RESP_RATE_SHIFT = 8, MAC_RESP_RATE_WIDTH = 4;
constexpr uint32_t MAC_RESP_PWR1_SHIFT = 16, MAC_RESP_PWR3_SHIFT = 24;
constexpr uint32_t MAC_RESP_BW_SHIFT = 13, MAC_RESP_BW_WIDTH = 3;
/* The response entry block: 215 entries of five words from this offset
 * of a MAC's window. */
constexpr uint32_t MAC_RESP_ENTRY_OFF = 0xF344u;
/* The response power limits per channel offset k (0 to
 * MAC_RESP_POWER_LIMITS - 1): the word at MAC_RESP_POWER_LIMIT_A_OFF + 4k
 * holds the limits of four power modes, one byte each, and so does the
 * word at MAC_RESP_POWER_LIMIT_B_OFF + 4k for four more. */
constexpr uint32_t MAC_RESP_POWER_LIMIT_A_OFF = 0x1C0u;
constexpr uint32_t MAC_RESP_POWER_LIMIT_B_OFF = 0x1F8u;
constexpr uint32_t MAC_RESP_POWER_LIMITS = 14u;
/* The transmit PCU's response value word: bits 0-23 the value (the
 * response-mode or smart-antenna value; the receive PCU's word at
 * MAC_RXPCU_RESP_VALUE_OFF keeps the same 24 bits); bits 24-25 and bit 31
 * are set with a transmit PCU value and cleared when a response mode is
 * applied, which sets bit 31 again when it is switched off. */
constexpr uint32_t MAC_TXPCU_RESP_VALUE_OFF = 0xF028u;
constexpr uint32_t MAC_RXPCU_RESP_VALUE_OFF = 0xC0B8u;
constexpr uint32_t MAC_RESP_VALUE_MASK = 0x00FFFFFFu;
constexpr uint32_t MAC_TXPCU_RESP_VALUE_ON = 3u << 24;
constexpr uint32_t MAC_TXPCU_RESP_VALUE_BIT31 = 1u << 31;
/* The response-mode enable word: bits 0-15 set when a response mode is
 * applied. */
constexpr uint32_t MAC_RESP_MODE_EN_OFF = 0x10B44u;
constexpr uint32_t MAC_RESP_MODE_EN = 0xFFFFu;
