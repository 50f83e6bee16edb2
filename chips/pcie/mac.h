/*
 * The PCIe radio chip's MAC register window: where MAC 0's window sits in
 * the chip and the registers of its blocks that the MAC layer drives.
 *
 * Offsets of registers are from the MAC window's base; the window's own
 * place is a chip offset.  Constants only: the firmware and the hardware
 * model include this header alike.
 */
#pragma once

#include <cstdint>

/* MAC 0's register window: chip offset and the window's description word. */
constexpr uint32_t MAC_WINDOW = 0xA80000u;
constexpr uint32_t MAC_WINDOW_DESC = 0x10u;
constexpr uint32_t MAC_WINDOW_BYTES = 0x40000u;

/* The AES block engine of the known-answer test. */
constexpr uint32_t MAC_FIPS_CTRL = 0x27020u;
constexpr uint32_t MAC_FIPS_CTRL_START = 1u << 0;  /* reads 1 while busy */
constexpr uint32_t MAC_FIPS_CTRL_KEY256 = 1u << 1; /* 0: 128-bit key */
constexpr uint32_t MAC_FIPS_CTRL_ENGINE = 1u << 2; /* engine select */
constexpr uint32_t MAC_FIPS_KEY = 0x27024u;        /* 8 words */
constexpr uint32_t MAC_FIPS_KEY_WORDS = 8u;
constexpr uint32_t MAC_FIPS_DATA_IN = 0x27044u;  /* 4 words */
constexpr uint32_t MAC_FIPS_DATA_OUT = 0x27054u; /* 4 words */
constexpr uint32_t MAC_FIPS_BLOCK_WORDS = 4u;

/* The debug marker: bits 0-19 value, 20-25 code, bit 30 always set. */
constexpr uint32_t MAC_DBG_MARKER = 0xA040u;
constexpr uint32_t MAC_DBG_MARKER_ON = 1u << 30;
constexpr uint32_t MAC_DBG_MARKER_CODE_SHIFT = 20u;
constexpr uint32_t MAC_DBG_MARKER_VALUE = 0xFFFFFu;

/* The trace mux (5-bit slot fields), its enables and capture enables. */
constexpr uint32_t MAC_DBG_MUX0 = 0xA00Cu;
constexpr uint32_t MAC_DBG_MUX1 = 0xA010u;
constexpr uint32_t MAC_DBG_MUX2 = 0xA014u;
constexpr uint32_t MAC_DBG_MUX01_CLEARED = 0xC0000000u;           /* bits 30-31 */
constexpr uint32_t MAC_DBG_MUX2_CLEARED = 0x1Fu << 10 | 1u << 30; /* bits 10-14, 30 */
constexpr uint32_t MAC_DBG_MUX2_ON = 1u << 31;
constexpr uint32_t MAC_DBG_TRACE_EN = 0xA038u;
constexpr uint32_t MAC_DBG_CAP_EN = 0xA03Cu;
constexpr uint32_t MAC_DBG_CAP_EN_KEPT = 0xFEFFFu;
constexpr uint32_t MAC_DBG_CAP_EN_ON = 0x1000u;
constexpr uint32_t MAC_DBG_TRACE_EN2 = 0xA060u;
/* The blocks' debug-bus select registers. */
constexpr uint32_t MAC_DBG_SEL_B1_0 = 0x2E088u, MAC_DBG_SEL_B1_1 = 0x2E08Cu;
constexpr uint32_t MAC_DBG_SEL_B2_0 = 0x1000u, MAC_DBG_SEL_B2_1 = 0x1004u;
constexpr uint32_t MAC_DBG_SEL_B3_0 = 0x4048u, MAC_DBG_SEL_B3_1 = 0x404Cu;
constexpr uint32_t MAC_DBG_SEL_B4_0 = 0x644Cu, MAC_DBG_SEL_B4_1 = 0x6450u;
constexpr uint32_t MAC_DBG_SEL_B5_0 = 0x1F008u, MAC_DBG_SEL_B5_1 = 0x1F00Cu;
constexpr uint32_t MAC_DBG_SEL_B6_0 = 0x16018u, MAC_DBG_SEL_B6_1 = 0x1601Cu;
constexpr uint32_t MAC_DBG_SEL_B7_0 = 0x28040u, MAC_DBG_SEL_B7_1 = 0x28044u;
constexpr uint32_t MAC_DBG_SEL_B8_0 = 0x1105Cu, MAC_DBG_SEL_B8_1 = 0x11060u;
constexpr uint32_t MAC_DBG_SEL_B9_0 = 0xD168u, MAC_DBG_SEL_B9_1 = 0xD16Cu;
constexpr uint32_t MAC_DBG_SEL_B10_0 = 0x25014u;
constexpr uint32_t MAC_DBG_SEL_B11_0 = 0x13040u;
constexpr uint32_t MAC_DBG_SEL_B12_0 = 0x31004u, MAC_DBG_SEL_B12_1 = 0x31008u;
constexpr uint32_t MAC_DBG_SEL_B14_0 = 0x34004u, MAC_DBG_SEL_B14_1 = 0x34008u;
constexpr uint32_t MAC_DBG_SEL_B17_0 = 0x16020u, MAC_DBG_SEL_B17_1 = 0x16024u;
/* Block 1's 20 selector bytes (one a word) and its two words. */
constexpr uint32_t MAC_DBG_B1_SLOT_BYTES = 0x2E098u;
constexpr uint32_t MAC_DBG_B1_WORD_A = 0x2E0ECu;
constexpr uint32_t MAC_DBG_B1_WORD_B = 0x2E0E8u;
/* Block 8's bus control: bit 12 on, bit 11 off while it is selected. */
constexpr uint32_t MAC_DBG_B8_CTRL = 0xF048u;
constexpr uint32_t MAC_DBG_B8_CTRL_NEW = 1u << 12;
constexpr uint32_t MAC_DBG_B8_CTRL_OLD = 1u << 11;

/* The UMAC's debug selects, trace mux and capture enables (chip offsets,
 * reached through the common register window). */
constexpr uint32_t UMAC_DBG_SEL_TQM = 0xA3C4CCu;
constexpr uint32_t UMAC_DBG_SEL_WBM = 0xA36018u;
constexpr uint32_t UMAC_DBG_SEL_REO = 0xA386B8u;
constexpr uint32_t UMAC_DBG_SEL_TCL = 0xA4501Cu;
constexpr uint32_t UMAC_DBG_SEL_CE = 0xA210C4u;
constexpr uint32_t UMAC_DBG_MUX0 = 0xA300ACu;
constexpr uint32_t UMAC_DBG_MUX0_ON = 1u << 0;
constexpr uint32_t UMAC_DBG_MUX1 = 0xA300B0u;
constexpr uint32_t UMAC_DBG_MUX1_CLEARED = 0xFF000000u;
constexpr uint32_t UMAC_DBG_CAP_EN = 0xB5800Cu;
constexpr uint32_t UMAC_DBG_CAP_EN_ON = 1u << 24;
constexpr uint32_t UMAC_TRACE_CTRL = 0xA30000u;
constexpr uint32_t UMAC_TRACE_CTRL_START = 0x1003u;
constexpr uint32_t UMAC_TRACE_CTRL_ON = 1u << 0;

/* The register-dump engine's command words: a read of n words (1..256, 256
 * written as 0) from a 24-bit address into a 24-bit byte offset of the
 * program's dump buffer; a masked write; a plain write; the end. */
constexpr uint32_t REGDUMP_CMD_READ = 0x9u << 28;
constexpr uint32_t REGDUMP_CMD_MASKED = 0x1u << 28;
constexpr uint32_t REGDUMP_CMD_COUNT_SHIFT = 24u;
constexpr uint32_t REGDUMP_CMD_ADDR = 0xFFFFFFu;
constexpr uint32_t REGDUMP_CMD_END = 0xFF000000u;
constexpr uint32_t REGDUMP_READ_MAX = 256u;

/* The MAC blocks' and the PHY's debug buses: select, word and byte
 * registers of each capture group. */
constexpr uint32_t MAC_DBGBUS_B0_SEL = 0x11024u, MAC_DBGBUS_B0_WORD = 0x11028u, MAC_DBGBUS_B0_BYTE = 0x1102Cu;
constexpr uint32_t MAC_DBGBUS_B1_SEL = 0x4010u, MAC_DBGBUS_B1_WORD = 0x4070u, MAC_DBGBUS_B1_BYTE = 0x4074u;
constexpr uint32_t MAC_DBGBUS_B2_SEL = 0x16004u, MAC_DBGBUS_B2_WORD = 0x16008u, MAC_DBGBUS_B2_BYTE = 0x1600Cu;
constexpr uint32_t MAC_DBGBUS_B3_SEL = 0x1F000u, MAC_DBGBUS_B3_WORD = 0x1F014u, MAC_DBGBUS_B3_BYTE = 0x1F018u;
constexpr uint32_t MAC_DBGBUS_B4_SEL = 0x28004u, MAC_DBGBUS_B4_WORD = 0x28008u, MAC_DBGBUS_B4_BYTE = 0x2800Cu;
constexpr uint32_t MAC_DBGBUS_B5_SEL = 0x1008u, MAC_DBGBUS_B5_WORD = 0x100Cu, MAC_DBGBUS_B5_BYTE = 0x1010u;
constexpr uint32_t MAC_DBGBUS_B6_SEL = 0xD0A8u, MAC_DBGBUS_B6_WORD = 0xD0B0u, MAC_DBGBUS_B6_BYTE = 0xD0ACu;
constexpr uint32_t MAC_DBGBUS_PHYA_SEL = 0x64E8u, MAC_DBGBUS_PHYA_WORD = 0x7004u, MAC_DBGBUS_PHYA_BYTE = 0x7008u;
constexpr uint32_t MAC_DBGBUS_PHYA_CTRL = 0x6160u;
constexpr uint32_t MAC_DBGBUS_PHYB_SEL = 0x24008u, MAC_DBGBUS_PHYB_WORD = 0x2502Cu, MAC_DBGBUS_PHYB_BYTE = 0x25030u;
constexpr uint32_t MAC_DBGBUS_PHYC_SEL = 0x31000u, MAC_DBGBUS_PHYC_WORD = 0x30044u, MAC_DBGBUS_PHYC_BYTE = 0x30048u;
/* The UMAC's debug buses (chip offsets). */
constexpr uint32_t UMAC_DBGBUS_D_SEL = 0xA45010u, UMAC_DBGBUS_D_WORD = 0xA45014u, UMAC_DBGBUS_D_BYTE = 0xA45018u;
constexpr uint32_t UMAC_DBGBUS_E_SEL = 0xA3A058u;
constexpr uint32_t UMAC_DBGBUS_E_WORD0 = 0xA38654u, UMAC_DBGBUS_E_BYTE0 = 0xA38658u;
constexpr uint32_t UMAC_DBGBUS_E_WORD1 = 0xA3A05Cu, UMAC_DBGBUS_E_BYTE1 = 0xA3A060u;
constexpr uint32_t UMAC_DBGBUS_E_CTRL = 0xA381FCu;
constexpr uint32_t UMAC_DBGBUS_F_SEL = 0xA3C4C0u, UMAC_DBGBUS_F_WORD = 0xA3C4C4u, UMAC_DBGBUS_F_BYTE = 0xA3C4C8u;
constexpr uint32_t UMAC_DBGBUS_G_SEL = 0xA36004u;
constexpr uint32_t UMAC_DBGBUS_G_WORD0 = 0xA34094u, UMAC_DBGBUS_G_BYTE0 = 0xA34098u;
constexpr uint32_t UMAC_DBGBUS_G_WORD1 = 0xA36008u, UMAC_DBGBUS_G_BYTE1 = 0xA3600Cu;
/* The UMAC table the capture reads entry by entry (chip offsets): the
 * entry's number to the select, then its first word (23 bits) and 16
 * more. */
constexpr uint32_t UMAC_TBL_SEL = 0xA45054u, UMAC_TBL_DATA = 0xA45058u;
constexpr uint32_t UMAC_TBL_ENTRIES = 128u, UMAC_TBL_WORDS = 17u;
constexpr uint32_t UMAC_TBL_FIRST_MASK = 0x7FFFFFu;
/* Registers the capture sets and the snapshot keeps. */
constexpr uint32_t MAC_DBG_DUMP_FREEZE = 0x64A0u;
constexpr uint32_t UMAC_DBG_DUMP_HOLD = 0xA34024u;
constexpr uint32_t MAC_SNAP_A = 0x11014u, MAC_SNAP_B = 0x900Cu, MAC_SNAP_C = 0xA034u;

/* The MAC's time keeping: TSF counters, beacon timers, offsets, beacon
 * RSSI and the coexistence wait-for-beacon status. */
constexpr uint32_t MAC_TSF_COEX_WAIT = 0x2A150u;
constexpr uint32_t MAC_TSF_COEX_WAIT_SHIFT = 21u;
constexpr uint32_t MAC_TSF_COEX_WAIT_CLEARED = 1u << 18 | 1u << 19 | 3u << 21 | 0xFu << 28;
constexpr uint32_t MAC_TBTT0_NEXT = 0x2C354u; /* low, high, period low, high */
constexpr uint32_t MAC_TBTT_LEAD = 0x2C364u;  /* low, high */
constexpr uint32_t MAC_TBTT_LEAD_PERIOD = 0x2C36Cu;
constexpr uint32_t MAC_TBTT1_NEXT = 0x2C394u;
constexpr uint32_t MAC_TBTT_CTRL = 0x2C3D4u;
constexpr uint32_t MAC_TBTT_CTRL_T0 = 1u << 0, MAC_TBTT_CTRL_COMMON = 1u << 1, MAC_TBTT_CTRL_T1 = 1u << 4;
constexpr uint32_t MAC_TBTT_CTRL_B11 = 1u << 11;
constexpr uint32_t MAC_TBTT_CTRL_UPPER_SHIFT = 12u;
constexpr uint32_t MAC_TSF_OFFSET0 = 0x2C3D8u; /* low, high; timer 1's 8 bytes on */
constexpr uint32_t MAC_TSF_OFFSET_SEL = 0x2C3E8u;
constexpr uint32_t MAC_TBTT_SELECT = 0x2C3ECu;
constexpr uint32_t MAC_TSF_BSS0 = 0x2C3F8u; /* low, high */
constexpr uint32_t MAC_TSF_BSS1 = 0x2C400u;
constexpr uint32_t MAC_TSF_GLOBAL = 0x2C408u;
constexpr uint32_t MAC_BCN_RSSI = 0xC080u;
/* The free-running global timer of the common window (chip offset). */
constexpr uint32_t GLOBAL_TIMER_LO = 0xB62030u, GLOBAL_TIMER_HI = 0xB62034u;

/* The hardware scheduler: 18 command rings (head and tail per queue), the
 * pending and enable bits, the FES status ring's head and tail, the
 * time-out and the hang check's state words. */
constexpr uint32_t MAC_HWSCH_QUEUES = 18u;
constexpr uint32_t MAC_HWSCH_HEAD = 0x2F000u; /* + 4 x queue */
constexpr uint32_t MAC_HWSCH_TAIL = 0x2F050u; /* + 4 x queue */
constexpr uint32_t MAC_HWSCH_PENDING = 0x2A2ACu;
constexpr uint32_t MAC_HWSCH_ENABLE = 0x2A17Cu;
constexpr uint32_t MAC_HWSCH_FES_HEAD = 0x2F0A0u;
constexpr uint32_t MAC_HWSCH_FES_TAIL = 0x2F0A4u;
constexpr uint32_t MAC_HWSCH_FES_CFG0 = 0x2F0A8u, MAC_HWSCH_FES_CFG1 = 0x2F0ACu;
/* Where the scheduler finds its rings (bus addresses: low word, then the
 * high byte): each command ring's base and size in entries, the FES status
 * ring's base and size in words, and the word the scheduler writes the FES
 * head into. */
constexpr uint32_t MAC_HWSCH_RING_BASE = 0x2F100u; /* + 8 x queue: low, high */
constexpr uint32_t MAC_HWSCH_RING_SIZE = 0x2F1A0u; /* + 4 x queue */
constexpr uint32_t MAC_HWSCH_FES_BASE = 0x2F0B0u;  /* low, high */
constexpr uint32_t MAC_HWSCH_FES_SIZE = 0x2F0B8u;
constexpr uint32_t MAC_HWSCH_FES_SHADOW = 0x2F0BCu; /* low, high */
/* The FES status TLV of a command the scheduler took: {schedule id, queue
 * in bits 0-4 with bit 8 done}; a TLV of tag 0 pads to the ring's end. */
constexpr uint32_t MAC_FES_TLV_TAG_DONE = 1u, MAC_FES_TLV_TAG_PAD = 0u;
constexpr uint32_t MAC_FES_TLV_DONE_BYTES = 8u;
constexpr uint32_t MAC_FES_TLV_DONE_BIT = 1u << 8;
/* The transmit-completion interrupt: the interrupt engine's source the
 * scheduler raises each time it has written FES status (the image's
 * interrupt 15, which the engine's direct line 8 carries). */
constexpr uint32_t MAC_TX_COMPL_IE_SOURCE = 61u;
/* The second transmit-status control a FES-status hold changes (the first
 * is the timing block's 0x2C2E4). */
constexpr uint32_t MAC_TX_STATUS_CTRL1 = 0x2C474u;
constexpr uint32_t MAC_HWSCH_TIMEOUT = 0x2A1A0u;
constexpr uint32_t MAC_HWSCH_TIMEOUT_FORCE = 0x2C2F0u;
constexpr uint32_t MAC_HWSCH_HANG_A = 0x2C2E8u;
constexpr uint32_t MAC_HWSCH_HANG_B = 0x2B864u;
constexpr uint32_t MAC_HWSCH_HANG_STATE = 0x2AE64u; /* + 0x20 x queue */

/* The register-dump programs' UMAC blocks (chip offsets), their indirect
 * select/data pairs and the memory program's bank and address/data
 * registers. */
constexpr uint32_t UMAC_WBM_BASE = 0xA34000u, UMAC_REO_BASE = 0xA38000u, UMAC_TQM_BASE = 0xA3C000u;
constexpr uint32_t UMAC_TCL_BASE = 0xA44000u, UMAC_COEX_BASE = 0xA90000u;
constexpr uint32_t UMAC_TQM_IND_SEL = 0xA3C4C0u, UMAC_TQM_IND_DATA = 0xA3C4C8u;
constexpr uint32_t UMAC_REO_IND_SEL = 0xA3A040u, UMAC_REO_IND_DATA = 0xA3A060u;
constexpr uint32_t UMAC_TCL_IND_SEL = 0xA45000u, UMAC_TCL_IND_DATA = 0xA45018u;
constexpr uint32_t UMAC_COEX_IND_SEL = 0xA91000u, UMAC_COEX_IND_DATA = 0xA9102Cu;
constexpr uint32_t MAC_MEM_BANK = 0x8000u, MAC_MEM_ADDR = 0x8004u, MAC_MEM_DATA = 0x8008u;
constexpr uint32_t MAC_MEM_BANKS = 4u, MAC_MEM_BANK_SHIFT = 12u, MAC_MEM_PAIRS = 1280u;
/* The PHY's register window when its record names none (chip offset). */
constexpr uint32_t PHY_WINDOW = 0x200000u;

/* The UMAC's six status words the crash capture keeps (chip offsets, one
 * word apart). */
constexpr uint32_t UMAC_STATUS_FIRST = 0xA3F010u;
constexpr uint32_t UMAC_STATUS_WORDS = 6u;

/* The second beacon timer's words, the BSS configuration, STA beacon-timer,
 * slot and measurement registers of the MAC window. */
constexpr uint32_t MAC_TBTT2_WORDS = 0x2C374u; /* next low, high, period low, high */
constexpr uint32_t MAC_TBTT3_NEXT = 0x2C384u;  /* low, high */
constexpr uint32_t MAC_TSF4 = 0x2C418u, MAC_TSF5 = 0x2C420u; /* low, high */
constexpr uint32_t MAC_TBTT_CTRL_T2 = 1u << 2;
constexpr uint32_t MAC_TBTT_SELECT_T2 = 1u << 2;
constexpr uint32_t MAC_TSF_CFG = 0x2C3F0u, MAC_TSF_CFG_KEPT = 0x1FFu;
constexpr uint32_t MAC_TSF_CFG2 = 0x2A154u, MAC_TSF_CFG2_CLEARED = 0x1Fu << 24 | 1u << 31;
constexpr uint32_t MAC_BSS_CFG0 = 0xC078u, MAC_BSS_CFG1 = 0xC07Cu;
constexpr uint32_t MAC_BSS_CFG_SHARED_SHIFT = 24u, MAC_BSS_CFG_PULSE = 1u << 29;
constexpr uint32_t MAC_BSS_BCN_CFG = 0xC118u, MAC_BSS_BCN_CFG_ON = 1u << 31;
constexpr uint32_t MAC_STA_BCN_TIMER = 0xC114u;
constexpr uint32_t MAC_SLOT0 = 0xC180u, MAC_SLOTS = 8u;
constexpr uint32_t MAC_PM_CFG = 0xC1A0u, MAC_PM_CTRL = 0xC1A4u, MAC_PM_RESULTS = 0xC1A8u, MAC_PM_RESULT_WORDS = 8u;

/* The scheduler's lifetime-expiry bytes (one per queue, bit 2), its
 * back-pressure hysteresis counters and its special queue mode words. */
constexpr uint32_t MAC_HWSCH_TXOP_SEL = 0x2A2CCu; /* + 4 x (queue / 4), byte queue % 4 */
constexpr uint32_t MAC_HWSCH_TXOP_SEL_LIFETIME = 1u << 2;
constexpr uint32_t MAC_HWSCH_HYS = 0x2C768u;
constexpr uint32_t MAC_HWSCH_QUEUE_WORDS = 0x2C508u; /* + 8 x queue: two words */
constexpr uint32_t MAC_HWSCH_MODE_A = 0x2C5D0u, MAC_HWSCH_MODE_B = 0x2C5D4u;
constexpr uint32_t MAC_HWSCH_MODE_PAIRS = 0x2C6BCu; /* three pairs */
constexpr uint32_t MAC_HWSCH_QUEUE_OPT = 1u << 16;  /* in a queue's second word */
constexpr uint32_t MAC_HWSCH_QUEUE_CFG = 0x2C504u;
constexpr uint32_t MAC_HWSCH_INDIRECT_CTRL = 0x2C6E4u, MAC_HWSCH_INDIRECT_ARG0 = 0x2C6E8u,
                   MAC_HWSCH_INDIRECT_ARG1 = 0x2C6ECu;
constexpr uint32_t MAC_HWSCH_OPT_A = 0x2A148u, MAC_HWSCH_OPT_B = 0x2A14Cu, MAC_HWSCH_OPT_C = 0x2A150u;
constexpr uint32_t MAC_HWSCH_OPT_D0 = 0x2C590u, MAC_HWSCH_OPT_D1 = 0x2C594u, MAC_HWSCH_OPT_D2 = 0x2C598u,
                   MAC_HWSCH_OPT_D3 = 0x2C59Cu;
constexpr uint32_t MAC_HWSCH_ERR_REINJECT = 0x2C760u; /* bit 31 */
