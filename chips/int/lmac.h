/*
 * The integrated chip: the LMAC blocks: DMA engines, receive DMA, common MAC, ring interface, monitor rings.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 *
 * The ring interface's register groups carry their ring's name as umac.h
 * describes (SW2RXDMA_BUF: software produces, the receive DMA consumes);
 * MAC1 marks the other MAC's group of a ring the receive DMA keeps per MAC,
 * and HP_REG / TP_REG are a ring's head and tail registers (bits 0-15).
 */
#pragma once

#include "chips/int/window.h"

/* DMAC: the LMAC DMA engines: watchdog unit 1 and its bus interface (DMXI) status, the per-MAC DMAC blocks. */
constexpr uint32_t DMAC_BASE = WLSX_BASE_ADDR + 0x0900000u;
constexpr uint32_t DMAC_MXI_STATUS = DMAC_BASE + 0xC4u;
constexpr uint32_t DMAC_IDLE_STATE = DMAC_BASE + 0xD4u;
constexpr uint32_t DMAC_MXI_PENDING = DMAC_BASE + 0xF8u;
constexpr uint32_t DMAC_MXI_COUNTERS = DMAC_BASE + 0x128u;
constexpr uint32_t DMAC_DMCMN_INTR_BASE = DMAC_BASE + 0x3000u;
constexpr uint32_t DMAC_DMCMN_ISR_S2 = DMAC_BASE + 0x3008u;
constexpr uint32_t DMAC_DMCMN_ISR_S7 = DMAC_BASE + 0x301Cu;
constexpr uint32_t DMAC_DMCMN_ISR_S8 = DMAC_BASE + 0x3020u;
constexpr uint32_t DMAC_CMN_IDLE = DMAC_BASE + 0x30A4u;
constexpr uint32_t DMAC_DMCMN_CH_CFG = DMAC_BASE + 0x30B8u;
constexpr uint32_t DMAC_LINK_MAC_IDS_REG = DMAC_BASE + 0x30BCu;
constexpr uint32_t DMAC_DMCMN_CLOCK_REG = DMAC_BASE + 0x30C0u;
constexpr uint32_t DMAC_PMAC0_TLV_READY = DMAC_BASE + 0x7000u;
constexpr uint32_t DMAC_TLV_READY = DMAC_BASE + 0xA000u;
constexpr uint32_t DMAC_IDLE = DMAC_BASE + 0xA004u;
constexpr uint32_t DMAC_TXOLE_CONFIG = DMAC_BASE + 0xC000u;
constexpr uint32_t DMAC_DMCMN_TIMEOUT = DMAC_BASE + 0xF00Cu;
constexpr uint32_t DMAC_TXOLE_M0_R1_SM_STATES = DMAC_BASE + 0x1000Cu;
constexpr uint32_t DMAC_REG_10018 = DMAC_BASE + 0x10018u;
constexpr uint32_t DMAC_TXOLE_M1_R1_SM_STATES = DMAC_BASE + 0x1300Cu;

/* RXDMA: receive DMA: address search, commands and the per-MAC receive DMA blocks. */
constexpr uint32_t RXDMA_BASE = WLSX_BASE_ADDR + 0x091E000u;
constexpr uint32_t RXDMA_RX_CFG = RXDMA_BASE + 0x8u;
constexpr uint32_t RXDMA_CTRL = RXDMA_BASE + 0x14u;
constexpr uint32_t RXDMA_DMCMN_CFG = RXDMA_BASE + 0x18u;
constexpr uint32_t RXDMA_AST_REG_KEY0 = RXDMA_BASE + 0x50u;
constexpr uint32_t RXDMA_AST_REG_KEY1 = RXDMA_BASE + 0x54u;
constexpr uint32_t RXDMA_AST_REG_KEY2 = RXDMA_BASE + 0x58u;
constexpr uint32_t RXDMA_CMD_W0 = RXDMA_BASE + 0xC0u;
constexpr uint32_t RXDMA_CMD_W1 = RXDMA_BASE + 0xC4u;
constexpr uint32_t RXDMA_CMD_GO = RXDMA_BASE + 0xCCu;
constexpr uint32_t RXDMA_CMD_DONE = RXDMA_BASE + 0xD0u;
constexpr uint32_t RXDMA_AST_REG_TABLE_LO = RXDMA_BASE + 0xDCu;
constexpr uint32_t RXDMA_AST_REG_TABLE_HI = RXDMA_BASE + 0xE0u;
constexpr uint32_t RXDMA_AST_REG_COUNT = RXDMA_BASE + 0xE4u;
constexpr uint32_t RXDMA_AST_REG_SEARCH = RXDMA_BASE + 0xE8u;
constexpr uint32_t RXDMA_AST_REG_EVT_BASE_LO = RXDMA_BASE + 0x100u;
constexpr uint32_t RXDMA_AST_REG_EVT_BASE_HI = RXDMA_BASE + 0x104u;
constexpr uint32_t RXDMA_AST_REG_EVT_SLOTS = RXDMA_BASE + 0x108u;
constexpr uint32_t RXDMA_AST_REG_EVT_HEAD = RXDMA_BASE + 0x10Cu;
constexpr uint32_t RXDMA_AST_REG_EVT_TAIL = RXDMA_BASE + 0x110u;
constexpr uint32_t RXDMA_DEBUG_SEL = RXDMA_BASE + 0x1004u;
constexpr uint32_t RXDMA_DEBUG_DATA = RXDMA_BASE + 0x1008u;
constexpr uint32_t RXDMA_RXOLE_R1_SM_STATES = RXDMA_BASE + 0x1030u;
constexpr uint32_t RXDMA_RECV_CAPTURE_REG = RXDMA_BASE + 0x110Cu;
/* The frame filter fields, register A of each class (the B registers
 * 0x160 higher; the other MAC 0x3000 higher): 3-bit fields in modes 1
 * and 2, 2-bit fields in mode 7. */
constexpr uint32_t RXDMA_DATA_FILTER = RXDMA_BASE + 0x3010u;
constexpr uint32_t RXDMA_MGMT_FILTER = RXDMA_BASE + 0x301Cu;
constexpr uint32_t RXDMA_CTRL_FILTER = RXDMA_BASE + 0x304Cu;
constexpr uint32_t RXDMA_DATA_FILTER_MODE7 = RXDMA_BASE + 0x3084u;
constexpr uint32_t RXDMA_MGMT_FILTER_MODE7 = RXDMA_BASE + 0x3090u;
constexpr uint32_t RXDMA_CTRL_FILTER_MODE7 = RXDMA_BASE + 0x30B0u;
constexpr uint32_t RXDMA_RING_CFG_REG = RXDMA_BASE + 0x3248u;
constexpr uint32_t RXDMA_RING_THRESHOLD_REG = RXDMA_BASE + 0x324Cu;
constexpr uint32_t RXDMA_RING_TIMEOUT_REG = RXDMA_BASE + 0x3250u;
constexpr uint32_t RXDMA_HANG_THRESH_MAC0 = RXDMA_BASE + 0xA04Cu;
constexpr uint32_t RXDMA_HANG_THRESH_MAC1 = RXDMA_BASE + 0xD04Cu;
/* The receive DMA's side of the CCE: the PPDU recipe control (bits 0 and
 * 3 pulsed by the enable, 15 written by the stop) and the five words whose
 * bit 0 is set after every rule write. */
constexpr uint32_t RXDMA_CCE_RECIPE = RXDMA_BASE + 0x1Cu;
constexpr uint32_t RXDMA_CCE_RECIPE_STOP = 15u;
constexpr uint32_t RXDMA_CCE_ARM_WORDS = 5u;
constexpr uint32_t RXDMA_CCE_ARM(uint32_t k) { return RXDMA_BASE + 0x1038u + 4u * k; }
/* Bits the receive DMA sets while a CCE rule change is owed to it; the
 * WAL writes 0 after each change. */
constexpr uint32_t RXDMA_CCE_PENDING = RXDMA_BASE + 0x20u;

/* CMAC: the common MAC: timers, routing and the DMAC flush. */
constexpr uint32_t CMAC_BASE = WLSX_BASE_ADDR + 0x0930000u;
constexpr uint32_t CMAC_CLEAR_BASE = CMAC_BASE + 0x100u;
constexpr uint32_t CMAC_TIMER_CTRL = CMAC_BASE + 0x400u;
constexpr uint32_t CMAC_TIMER_PERIOD0 = CMAC_BASE + 0x404u;
constexpr uint32_t CMAC_TIMER_PERIOD1 = CMAC_BASE + 0x408u;
constexpr uint32_t CMAC_ROUTE0 = CMAC_BASE + 0x40Cu;
constexpr uint32_t CMAC_ROUTE1 = CMAC_BASE + 0x410u;
constexpr uint32_t CMAC_ROUTE2 = CMAC_BASE + 0x414u;
constexpr uint32_t CMAC_ROUTE3 = CMAC_BASE + 0x418u;
constexpr uint32_t CMAC_ROUTE4 = CMAC_BASE + 0x41Cu;
constexpr uint32_t CMAC_DMAC_FLUSH_REQ = CMAC_BASE + 0x9008u;
constexpr uint32_t CMAC_DMCMN_TIMEOUT0 = CMAC_BASE + 0xA008u;
constexpr uint32_t CMAC_DMCMN_TIMEOUT1 = CMAC_BASE + 0xA00Cu;
constexpr uint32_t CMAC_HANG_THRESH_MAC0 = CMAC_BASE + 0x10F0Cu;
constexpr uint32_t CMAC_HANG_THRESH_MAC1 = CMAC_BASE + 0x11F0Cu;

/* CCE: the receive classification engine in the common MAC: the control
 * word (bit 0 hold while the rule set changes, bit 1 commit), the rule
 * count the block scans, the highest valid group, the rule and group valid
 * bits and the 64 rules of two words each (the words CMAC_CLEAR_BASE
 * starts at). */
constexpr uint32_t CCE_CTRL = CMAC_BASE + 0x0u;
constexpr uint32_t CCE_CTRL_HOLD = 1u << 0;
constexpr uint32_t CCE_CTRL_COMMIT = 1u << 1;
constexpr uint32_t CCE_RULE_CNT = CMAC_BASE + 0x18u;
constexpr uint32_t CCE_GROUP_MAX = CMAC_BASE + 0x1Cu;
constexpr uint32_t CCE_RULE_VALID_LO = CMAC_BASE + 0x20u; /* bit n: rule n */
constexpr uint32_t CCE_RULE_VALID_HI = CMAC_BASE + 0x24u; /* bit n: rule 32 + n */
constexpr uint32_t CCE_GROUP_VALID = CMAC_BASE + 0x28u;
constexpr uint32_t CCE_RULES = 64u;
constexpr uint32_t CCE_GROUPS = 32u;
constexpr uint32_t CCE_RULE_LSB(uint32_t n) { return CMAC_BASE + 0x100u + 8u * n; }
constexpr uint32_t CCE_RULE_MSB(uint32_t n) { return CMAC_BASE + 0x104u + 8u * n; }
/* The engine's enable word (0x2000000 switches classification on) and
 * its start register (bit 0). */
constexpr uint32_t CCE_ENABLE_WORD = CMAC_BASE + 0x4u;
constexpr uint32_t CCE_ENABLE_ON = 0x2000000u;
constexpr uint32_t CCE_START = CMAC_BASE + 0x8u;
constexpr uint32_t CCE_START_GO = 1u << 0;
/* Super-rule memory: group n's seven words at 0xE5931000 + 32 n (rule
 * mask low and high, option bits, action word, tag, ids, rule count). */
constexpr uint32_t CCE_SUPER_RULE_WORDS = 7u;
constexpr uint32_t CCE_SUPER_RULE(uint32_t n, uint32_t w) { return CMAC_BASE + 0x1000u + 32u * n + 4u * w; }

/* LRING: the LMAC ring interface: status buffers, firmware receive and release rings. */
constexpr uint32_t LRING_BASE = WLSX_BASE_ADDR + 0x0942000u;
constexpr uint32_t LRING_SW2RXDMA_BUF_BASE_HI = LRING_BASE + 0x4u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MISC = LRING_BASE + 0x10u;
constexpr uint32_t LRING_SW2RXDMA_BUF_CONS_CTRL = LRING_BASE + 0x40u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_GROUP = LRING_BASE + 0x78u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_BASE_HI = LRING_BASE + 0x7Cu;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_MISC = LRING_BASE + 0x88u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_CONS_CTRL = LRING_BASE + 0xB8u;
constexpr uint32_t LRING_SW2RXDMA_BUF2_BASE_HI = LRING_BASE + 0xF4u;
constexpr uint32_t LRING_SW2RXDMA_BUF2_MISC = LRING_BASE + 0x100u;
constexpr uint32_t LRING_SW2RXDMA_BUF2_CONS_CTRL = LRING_BASE + 0x130u;
constexpr uint32_t LRING_FW2RXDMA_GROUP = LRING_BASE + 0x168u;
constexpr uint32_t LRING_FW2RXDMA_BASE_HI = LRING_BASE + 0x16Cu;
constexpr uint32_t LRING_FW2RXDMA_MISC = LRING_BASE + 0x178u;
constexpr uint32_t LRING_FW2RXDMA_MAC1_GROUP = LRING_BASE + 0x1E0u;
constexpr uint32_t LRING_FW2RXDMA_MAC1_BASE_HI = LRING_BASE + 0x1E4u;
constexpr uint32_t LRING_FW2RXDMA_MAC1_MISC = LRING_BASE + 0x1F0u;
constexpr uint32_t LRING_RX_STATBUF_GROUP = LRING_BASE + 0x258u;
constexpr uint32_t LRING_RX_STATBUF_BASE_HI = LRING_BASE + 0x25Cu;
constexpr uint32_t LRING_RX_STATBUF_MAC1_GROUP = LRING_BASE + 0x2D0u;
constexpr uint32_t LRING_RX_STATBUF_MAC1_BASE_HI = LRING_BASE + 0x2D4u;
constexpr uint32_t LRING_WBM2RXDMA_LINK_GROUP = LRING_BASE + 0x438u;
constexpr uint32_t LRING_WBM2RXDMA_LINK_BASE_HI = LRING_BASE + 0x43Cu;
constexpr uint32_t LRING_WBM2RXDMA_LINK_CONS_CTRL = LRING_BASE + 0x478u;
constexpr uint32_t LRING_FW2RXDMA2_GROUP = LRING_BASE + 0x4B0u;
constexpr uint32_t LRING_FW2RXDMA2_BASE_HI = LRING_BASE + 0x4B4u;
constexpr uint32_t LRING_FW2RXDMA2_MAC1_GROUP = LRING_BASE + 0x528u;
constexpr uint32_t LRING_FW2RXDMA2_MAC1_BASE_HI = LRING_BASE + 0x52Cu;
constexpr uint32_t LRING_RXDMA2REO_GROUP = LRING_BASE + 0x5A0u;
constexpr uint32_t LRING_RXDMA2REO_MISC = LRING_BASE + 0x5B0u;
constexpr uint32_t LRING_RXDMA2REO_B_GROUP = LRING_BASE + 0x690u;
constexpr uint32_t LRING_RXDMA2REO_B_MAC1_GROUP = LRING_BASE + 0x708u;
constexpr uint32_t LRING_RXDMA2WBM_GROUP = LRING_BASE + 0x780u;
constexpr uint32_t LRING_RXDMA2WBM_MISC = LRING_BASE + 0x790u;
constexpr uint32_t LRING_MLO0_SRC_GROUP = LRING_BASE + 0x7F8u;
constexpr uint32_t LRING_MLO0_SRC_FWD_CTRL = LRING_BASE + 0x86Cu;
constexpr uint32_t LRING_MLO1_SRC_GROUP = LRING_BASE + 0x888u;
constexpr uint32_t LRING_MLO1_SRC_FWD_CTRL = LRING_BASE + 0x8FCu;
constexpr uint32_t LRING_RX_STATUS_GROUP = LRING_BASE + 0xB00u;
constexpr uint32_t LRING_HW_TIMER1 = LRING_BASE + 0xB84u;
constexpr uint32_t LRING_RX_FW_RING_GROUP = LRING_BASE + 0xC00u;
constexpr uint32_t LRING_RX_FW_REL_GROUP = LRING_BASE + 0xD00u;
constexpr uint32_t LRING_RECV_SRC_RING_HP_REG = LRING_BASE + 0x1000u;
constexpr uint32_t LRING_SW2RXDMA_BUF_TP_REG = LRING_BASE + 0x1004u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_HP_REG = LRING_BASE + 0x1008u;
constexpr uint32_t LRING_SW2RXDMA_BUF_MAC1_TP_REG = LRING_BASE + 0x100Cu;
constexpr uint32_t LRING_SW2RXDMA_BUF2_HP_REG = LRING_BASE + 0x1010u;
constexpr uint32_t LRING_FW2RXDMA_HP_REG = LRING_BASE + 0x1018u;
constexpr uint32_t LRING_FW2RXDMA_TP_REG = LRING_BASE + 0x101Cu;
constexpr uint32_t LRING_FW2RXDMA_MAC1_HP_REG = LRING_BASE + 0x1020u;
constexpr uint32_t LRING_FW2RXDMA_MAC1_TP_REG = LRING_BASE + 0x1024u;
constexpr uint32_t LRING_RX_STATBUF_HP_REG = LRING_BASE + 0x1028u;
constexpr uint32_t LRING_RX_STATBUF_TP_REG = LRING_BASE + 0x102Cu;
constexpr uint32_t LRING_RX_STATBUF_MAC1_HP_REG = LRING_BASE + 0x1030u;
constexpr uint32_t LRING_RX_STATBUF_MAC1_TP_REG = LRING_BASE + 0x1034u;
constexpr uint32_t LRING_WBM2RXDMA_LINK_HEAD_REG = LRING_BASE + 0x1048u;
constexpr uint32_t LRING_WBM2RXDMA_LINK_TAIL_REG = LRING_BASE + 0x104Cu;
constexpr uint32_t LRING_FW2RXDMA2_HP_REG = LRING_BASE + 0x1050u;
constexpr uint32_t LRING_FW2RXDMA2_TP_REG = LRING_BASE + 0x1054u;
constexpr uint32_t LRING_FW2RXDMA2_MAC1_HP_REG = LRING_BASE + 0x1058u;
constexpr uint32_t LRING_FW2RXDMA2_MAC1_TP_REG = LRING_BASE + 0x105Cu;
constexpr uint32_t LRING_RXDMA2REO_HEAD_REG = LRING_BASE + 0x1060u;
constexpr uint32_t LRING_RXDMA2REO_TAIL_REG = LRING_BASE + 0x1064u;
constexpr uint32_t LRING_RXDMA2REO_B_HEAD_REG = LRING_BASE + 0x1070u;
constexpr uint32_t LRING_RXDMA2REO_B_TAIL_REG = LRING_BASE + 0x1074u;
constexpr uint32_t LRING_RXDMA2REO_B_MAC1_HEAD_REG = LRING_BASE + 0x1078u;
constexpr uint32_t LRING_RXDMA2REO_B_MAC1_TAIL_REG = LRING_BASE + 0x107Cu;
constexpr uint32_t LRING_RXDMA2WBM_HEAD_REG = LRING_BASE + 0x1080u;
constexpr uint32_t LRING_RXDMA2WBM_TAIL_REG = LRING_BASE + 0x1084u;
constexpr uint32_t LRING_MLO0_PTR0 = LRING_BASE + 0x1088u;
constexpr uint32_t LRING_MLO0_PTR1 = LRING_BASE + 0x108Cu;
constexpr uint32_t LRING_MLO1_PTR0 = LRING_BASE + 0x1090u;
constexpr uint32_t LRING_MLO1_PTR1 = LRING_BASE + 0x1094u;
constexpr uint32_t LRING_RX_STATBUF_HEAD_REG = LRING_BASE + 0x1100u;
constexpr uint32_t LRING_RX_STATUS_TAIL_REG = LRING_BASE + 0x1108u;
constexpr uint32_t LRING_RX_FW_REGS = LRING_BASE + 0x1200u;
constexpr uint32_t LRING_RX_HOST_PATH_REGS = LRING_BASE + 0x1400u;

/* LREO: the LMAC receive-order and buffer-return block. */
constexpr uint32_t LREO_BASE = WLSX_BASE_ADDR + 0x0944000u;
/* The receive monitor's status configuration, one group per MAC (MAC 1's
 * 0x1C higher): the length word (bits 0-15), the control word (bit 0 and
 * bit 1 from the upload configuration) and three length-field words
 * (bits 19-27 and 3-11). */
constexpr uint32_t LREO_MON_LENGTH_MAC0 = LREO_BASE + 0x0u;
constexpr uint32_t LREO_MON_CTL_MAC0 = LREO_BASE + 0x4u;
constexpr uint32_t LREO_MON_LEN_MAC0 = LREO_BASE + 0x8u;
/* The two copies of the upload's word 56 and word 60 (bits 0-16). */
constexpr uint32_t LREO_MON_W56_A = LREO_BASE + 0x14u;
constexpr uint32_t LREO_MON_W60_A = LREO_BASE + 0x18u;
constexpr uint32_t LREO_MON_LENGTH_MAC1 = LREO_BASE + 0x1Cu;
constexpr uint32_t LREO_MON_CTL_MAC1 = LREO_BASE + 0x20u;
constexpr uint32_t LREO_MON_LEN_MAC1 = LREO_BASE + 0x24u;
constexpr uint32_t LREO_MON_W56_B = LREO_BASE + 0x4Cu;
constexpr uint32_t LREO_MON_W60_B = LREO_BASE + 0x50u;
constexpr uint32_t LREO_WBM_LINK_CFG = LREO_BASE + 0x54u;
/* Category-2 code control (bits 0-1) and its two code words. */
constexpr uint32_t LREO_MON_CAT2_CTL = LREO_BASE + 0x58u;
constexpr uint32_t LREO_MON_CAT2_CODES0 = LREO_BASE + 0x60u;
constexpr uint32_t LREO_MON_CAT2_CODES1 = LREO_BASE + 0x64u;
constexpr uint32_t LREO_CTRL = LREO_BASE + 0x78u;
/* Bits 17 and 25: status word copies on; bits 30-31: producer ring set up. */
constexpr uint32_t LREO_RING_CFG = LREO_BASE + 0x94u;
constexpr uint32_t LREO_DMCMN_CH_CFG2 = LREO_BASE + 0xD4u;
constexpr uint32_t LREO_REG_0500 = LREO_BASE + 0x500u;
constexpr uint32_t LREO_BUF_RETURN_STATUS = LREO_BASE + 0x55Cu;
constexpr uint32_t LREO_BUF_RETURN_SEL = LREO_BASE + 0x564u;
/* Receive DMA destination back-pressure: flags (bits 12, 13, 15) and
 * state (bits 0-4) of the two destinations. */
constexpr uint32_t LREO_DEST_BP_A = LREO_BASE + 0x57Cu;
constexpr uint32_t LREO_DEST_BP_STATE_A = LREO_BASE + 0x580u;
constexpr uint32_t LREO_DEST_BP_B = LREO_BASE + 0x584u;
constexpr uint32_t LREO_DEST_BP_STATE_B = LREO_BASE + 0x588u;
/* The DMA common block's time-outs (low halves, both halves of 2-4); the
 * hang detection uses the high half of LREO_TIMEOUT2. */
constexpr uint32_t LREO_TIMEOUT0 = LREO_BASE + 0x594u;
constexpr uint32_t LREO_TIMEOUT1 = LREO_BASE + 0x598u;
constexpr uint32_t LREO_TIMEOUT2 = LREO_BASE + 0x5A0u;
constexpr uint32_t LREO_TIMEOUT3 = LREO_BASE + 0x5A4u;
constexpr uint32_t LREO_TIMEOUT4 = LREO_BASE + 0x5A8u;
/* Per MAC (MAC 1's 0x1200 higher): the mode-1 length fields (three words)
 * and the monitor kick (bit 1). */
constexpr uint32_t LREO_MON_LEN1_MAC0 = LREO_BASE + 0x1508u;
constexpr uint32_t LREO_MON_KICK_MAC0 = LREO_BASE + 0x1538u;
constexpr uint32_t LREO_MON_LEN1_MAC1 = LREO_BASE + 0x2708u;
constexpr uint32_t LREO_MON_KICK_MAC1 = LREO_BASE + 0x2738u;
constexpr uint32_t LREO_REG_7020 = LREO_BASE + 0x7020u;
/* Multi-link: enable and the 2-bit link fields the MAC init sets. */
constexpr uint32_t LREO_MLO_ENABLE = LREO_BASE + 0x70A0u;
constexpr uint32_t LREO_MLO_CFG0 = LREO_BASE + 0x70A4u;
constexpr uint32_t LREO_MLO_CFG1 = LREO_BASE + 0x70A8u;
constexpr uint32_t LREO_MLO_CFG2 = LREO_BASE + 0x70ACu;
constexpr uint32_t LREO_MLO_CFG3 = LREO_BASE + 0x70B0u;
constexpr uint32_t LREO_MLO_CFG4 = LREO_BASE + 0x70B4u;
constexpr uint32_t LREO_REG_70BC = LREO_BASE + 0x70BCu;
constexpr uint32_t LREO_COUNT = LREO_BASE + 0x8004u;
constexpr uint32_t LREO_HANG_THRESH = LREO_BASE + 0x8008u;
constexpr uint32_t LREO_CRYPTO_IDLE_STATUS = LREO_BASE + 0x8018u;
constexpr uint32_t LREO_STATE = LREO_BASE + 0x801Cu;
constexpr uint32_t LREO_CRYPTO_TLV_INTF_STATE = LREO_BASE + 0x8020u;
constexpr uint32_t LREO_B_TIMEOUT0 = LREO_BASE + 0xB008u;
constexpr uint32_t LREO_B_TIMEOUT1 = LREO_BASE + 0xB014u;

/* DMCMN: the DMA common block: quiesce and halt. */
constexpr uint32_t DMCMN_BASE = WLSX_BASE_ADDR + 0x0954000u;
constexpr uint32_t DMCMN_RX_STAT_PMAC0 = DMCMN_BASE + 0x68u;
constexpr uint32_t DMCMN_RX_STAT_PMAC1 = DMCMN_BASE + 0x6Cu;
constexpr uint32_t DMCMN_HALT = DMCMN_BASE + 0xD3Cu;
constexpr uint32_t DMCMN_HANG_THRESH = DMCMN_BASE + 0x1000u;
constexpr uint32_t DMCMN_HALT2 = DMCMN_BASE + 0x144Cu;

/* TXMON: transmit monitor rings. */
constexpr uint32_t TXMON_BASE = WLSX_BASE_ADDR + 0x0957000u;
constexpr uint32_t TXMON_DEST_TP_COMPANION1 = TXMON_BASE + 0x78u;
constexpr uint32_t TXMON_SRC_HP_COMPANION = TXMON_BASE + 0xF0u;
constexpr uint32_t TXMON_DEST_TP_REG0 = TXMON_BASE + 0x1004u;
constexpr uint32_t TXMON_DEST_TP_REG1 = TXMON_BASE + 0x100Cu;
constexpr uint32_t TXMON_SRC_HP_REG = TXMON_BASE + 0x1010u;
constexpr uint32_t TXMON_CMN = TXMON_BASE + 0x2000u;
constexpr uint32_t TXMON_STATUS = TXMON_BASE + 0x2028u;
constexpr uint32_t TXMON_BUF_SIZE_REG = TXMON_BASE + 0x2030u;
constexpr uint32_t TXMON_TIMEOUT0 = TXMON_BASE + 0x2524u;
constexpr uint32_t TXMON_TIMEOUT1 = TXMON_BASE + 0x2528u;
constexpr uint32_t TXMON_TIMEOUT2 = TXMON_BASE + 0x2550u;
constexpr uint32_t TXMON_EXTRA_REG0 = TXMON_BASE + 0x357Cu;
constexpr uint32_t TXMON_PMAC1 = TXMON_BASE + 0x5000u;
constexpr uint32_t TXMON_EXTRA_REG1 = TXMON_BASE + 0x507Cu;

/* RXMON: receive monitor rings. */
constexpr uint32_t RXMON_BASE = WLSX_BASE_ADDR + 0x0960000u;
/* Per-MAC configuration (bits 14-21), the block enable (bit 0), the
 * configuration word (bits 6-7), the filter control (bits 0-1), each
 * PMAC's register group and its monitor register (bit 0 enable). */
constexpr uint32_t RXMON_MAC0_CFG = RXMON_BASE + 0x10u;
constexpr uint32_t RXMON_MAC1_CFG = RXMON_BASE + 0x88u;
constexpr uint32_t RXMON_SRC_BUFS = RXMON_BASE + 0xFCu;
constexpr uint32_t RXMON_CFG = RXMON_BASE + 0x2004u;
constexpr uint32_t RXMON_GLOBAL_ENABLE = RXMON_BASE + 0x2008u;
constexpr uint32_t RXMON_REQ = RXMON_BASE + 0x2028u;
constexpr uint32_t RXMON_FILTER_CTL = RXMON_BASE + 0x2034u;
constexpr uint32_t RXMON_DMCMN_GO = RXMON_BASE + 0x2500u;
constexpr uint32_t RXMON_PMAC0_BASE = RXMON_BASE + 0x3500u;
constexpr uint32_t RXMON_PMAC0_MON = RXMON_BASE + 0x3580u;
constexpr uint32_t RXMON_PMAC1_BASE = RXMON_BASE + 0x5000u;
constexpr uint32_t RXMON_PMAC1_MON = RXMON_BASE + 0x5080u;

/* ---- The blocks each MAC has one of: MAC 0's first, MAC 1's one step above. */
constexpr uint32_t LMAC_MAC_STEP = 0x3000u;

/* DMAC_WLAN: the MAC's DMA engine status. */
constexpr uint32_t DMAC_WLAN_BASE(uint32_t mac) { return DMAC_BASE + 0x6000u + mac * LMAC_MAC_STEP; }
constexpr uint32_t DMAC_WLAN_STATUS(uint32_t mac) { return DMAC_WLAN_BASE(mac) + 0x20u; } /* bit 24: PMAC drained */
constexpr uint32_t DMAC_WLAN_RX_WORD_B(uint32_t mac) { return DMAC_WLAN_BASE(mac) + 0x30u; }
constexpr uint32_t DMAC_WLAN_DMA_DRAIN(uint32_t mac) { return DMAC_WLAN_BASE(mac) + 0x34u; } /* bit 0: drained */
constexpr uint32_t DMAC_WLAN_RX_WORD_A(uint32_t mac) { return DMAC_WLAN_BASE(mac) + 0x54u; }
constexpr uint32_t DMAC_WLAN_RX_INTR_SNAP(uint32_t mac) { return DMAC_WLAN_BASE(mac) + 0x74u; }
/* Bit 7 of DMAC_WLAN_STATUS: the receive OLE is idle; bit 0 of
 * DMAC_WLAN_RX_WORD_B: the current PPDU has ended. */
constexpr uint32_t DMAC_WLAN_RXOLE_IDLE = 1u << 7;
constexpr uint32_t DMAC_WLAN_PPDU_END(uint32_t mac) { return DMAC_WLAN_RX_WORD_B(mac); }
constexpr uint32_t DMAC_WLAN_PPDU_END_BIT = 1u << 0;

/* DMAC_PM: the MAC's power-management control and timer. */
constexpr uint32_t DMAC_PM_BASE(uint32_t mac) { return DMAC_BASE + 0xF000u + mac * LMAC_MAC_STEP; }
constexpr uint32_t DMAC_PM_CTRL(uint32_t mac) { return DMAC_PM_BASE(mac) + 0x8u; }
constexpr uint32_t DMAC_PM_TIMER(uint32_t mac) { return DMAC_PM_BASE(mac) + 0x10u; }

/* RXDMA_MAC: the MAC's receive DMA configuration. */
constexpr uint32_t RXDMA_MAC_BASE(uint32_t mac) { return RXDMA_BASE + 0x3000u + mac * LMAC_MAC_STEP; }
constexpr uint32_t RXDMA_MAC_CMN_CFG(uint32_t mac) { return RXDMA_MAC_BASE(mac) + 0x23Cu; }
constexpr uint32_t RXDMA_MAC_MODE(uint32_t mac) { return RXDMA_MAC_BASE(mac) + 0x240u; }
constexpr uint32_t RXDMA_MAC_CFG(uint32_t mac) { return RXDMA_MAC_BASE(mac) + 0x244u; }
/* Bit 12 of the block's first word: the CCE classifies this MAC's frames. */
constexpr uint32_t RXDMA_MAC_CCE_EN(uint32_t mac) { return RXDMA_MAC_BASE(mac); }
constexpr uint32_t RXDMA_MAC_CCE_EN_BIT = 1u << 12;

/* LREO_RXDMA: the MAC's receive DMA rings: kick, flush and fill level. */
constexpr uint32_t LREO_RXDMA_BASE(uint32_t mac) { return LREO_BASE + 0xA000u + mac * LMAC_MAC_STEP; }
constexpr uint32_t LREO_RXDMA_KICK(uint32_t mac) { return LREO_RXDMA_BASE(mac); }                 /* bit 0, ack bit 1 */
constexpr uint32_t LREO_RXDMA_FLUSH_CTRL(uint32_t mac) { return LREO_RXDMA_BASE(mac) + 0x1018u; } /* bit 6 */
constexpr uint32_t LREO_RXDMA_FILL(uint32_t mac) { return LREO_RXDMA_BASE(mac) + 0x1034u; }       /* bits 0-7 */

/* The DMAC flush counters in the common MAC, one word block per MAC. */
constexpr uint32_t CMAC_DMAC_FLUSH_CNT(uint32_t mac) { return CMAC_BASE + 0xA10Cu + mac * 0x1000u; }
