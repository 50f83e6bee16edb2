/*
 * The integrated chip: the UMAC blocks: buffer manager, re-order engine, queue manager, classifier, interrupts.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 *
 * A ring's register groups are named after the ring: TCL2TQM is the ring
 * TCL produces and TQM consumes, each block holding the group of its end
 * (TCL_TCL2TQM_GROUP, TQM_TCL2TQM_GROUP), and HEAD_REG / TAIL_REG are the
 * pointer registers the two ends write each other.  A group's registers
 * carry the group's name and their place in the SRNG layout (srng.h):
 * BASE_HI holds the ring's size, MISC its enable, idle and busy bits,
 * CONS_CTRL (+0x40) the consumer's stop and restart, CONS_BUSY (+0x44) the
 * consumer's busy count, FWD_CTRL (+0x74) and FWD_PTR_VALUE (+0x78) the
 * forwarding to the partner chip.  MLO0 and MLO1 are the two multi-link
 * ring pairs (SRC the end that forwards, DST the end that takes the
 * partner's entries) with the four pointer registers a UMAC recovery
 * clears; REL_PATHn are WBM's release paths, DST_RINGn REO's destination
 * rings by the receive path's number, REL_SRCn and BUF_OUTn WBM's
 * other input and output rings by their bit in the ring enables, and RINGn
 * a ring of the ring table with no set-up of its own.
 */
#pragma once

#include "chips/int/window.h"

/* HWSCH_SYNC: hardware-scheduler sync words (bank x 0x80 + user x 4). */
constexpr uint32_t HWSCH_SYNC_BASE = WLSX_BASE_ADDR + 0x0A2F000u;

/* UMAC_WDG: the UMAC's watchdog unit and its bus interface (UMXI) status. */
constexpr uint32_t UMAC_WDG_BASE = WLSX_BASE_ADDR + 0x0A30000u;
constexpr uint32_t UMAC_WDG_MXI_STATUS = UMAC_WDG_BASE + 0xC4u;
constexpr uint32_t UMAC_WDG_MXI_PENDING = UMAC_WDG_BASE + 0xF8u;
constexpr uint32_t UMAC_WDG_MXI_COUNTERS = UMAC_WDG_BASE + 0x128u;

/* WBM: the wireless buffer manager. */
constexpr uint32_t WBM_BASE = WLSX_BASE_ADDR + 0x0A34000u;
constexpr uint32_t WBM_ENABLE_A = WBM_BASE + 0x14u;
constexpr uint32_t WBM_MLO_DST_FWD_ENABLE = WBM_BASE + 0x18u;
constexpr uint32_t WBM_ENABLE_B = WBM_BASE + 0x20u;
constexpr uint32_t WBM_LINK_GROUP1_REG = WBM_BASE + 0x24u;
constexpr uint32_t WBM_FWD_SEL_A = WBM_BASE + 0x28u;
constexpr uint32_t WBM_FWD_SEL_B = WBM_BASE + 0x2Cu;
constexpr uint32_t WBM_ENABLE_C = WBM_BASE + 0x30u;
constexpr uint32_t WBM_REL_IDLE = WBM_BASE + 0x34u;
constexpr uint32_t WBM_STATE = WBM_BASE + 0x38u;
constexpr uint32_t WBM_REL2_IDLE = WBM_BASE + 0x50u;
constexpr uint32_t WBM_BUF_OUT_SIZE_A = WBM_BASE + 0x98u;
constexpr uint32_t WBM_BUF_OUT_SIZE_B = WBM_BASE + 0xA0u;
constexpr uint32_t WBM_BUF_OUT_THRESH_A = WBM_BASE + 0xA4u;
constexpr uint32_t WBM_BUF_OUT_THRESH_B = WBM_BASE + 0xACu;
constexpr uint32_t WBM_HANG_THRESH = WBM_BASE + 0xB0u;
constexpr uint32_t WBM_TQM2WBM_GROUP = WBM_BASE + 0x28Cu;
constexpr uint32_t WBM_TQM2WBM_BASE_HI = WBM_BASE + 0x290u;
constexpr uint32_t WBM_TQM2WBM_MISC = WBM_BASE + 0x29Cu;
constexpr uint32_t WBM_TQM2WBM_CONS_CTRL = WBM_BASE + 0x2CCu;
constexpr uint32_t WBM_REO2WBM_GROUP = WBM_BASE + 0x304u;
constexpr uint32_t WBM_REO2WBM_BASE_HI = WBM_BASE + 0x308u;
constexpr uint32_t WBM_REO2WBM_CONS_CTRL = WBM_BASE + 0x344u;
constexpr uint32_t WBM_REL_SRC3_BASE_HI = WBM_BASE + 0x380u;
constexpr uint32_t WBM_REL_SRC3_MISC = WBM_BASE + 0x38Cu;
constexpr uint32_t WBM_FW_GROUP = WBM_BASE + 0x4E4u;
constexpr uint32_t WBM_FW_BASE_HI = WBM_BASE + 0x4E8u;
constexpr uint32_t WBM_FW_MISC = WBM_BASE + 0x4F4u;
constexpr uint32_t WBM_FW_CONS_CTRL = WBM_BASE + 0x524u;
constexpr uint32_t WBM_RXDMA2WBM_GROUP = WBM_BASE + 0x55Cu;
constexpr uint32_t WBM_REL_RING_SZ = WBM_BASE + 0x560u;
constexpr uint32_t WBM_RXDMA2WBM_CONS_CTRL = WBM_BASE + 0x59Cu;
constexpr uint32_t WBM_WBM2TQM_GROUP = WBM_BASE + 0x994u;
constexpr uint32_t WBM_WBM2TQM_BASE_HI = WBM_BASE + 0x998u;
constexpr uint32_t WBM_WBM2REO_GROUP = WBM_BASE + 0xA0Cu;
constexpr uint32_t WBM_WBM2REO_BASE_HI = WBM_BASE + 0xA10u;
constexpr uint32_t WBM_BUF_OUT2_BASE_HI = WBM_BASE + 0xA88u;
constexpr uint32_t WBM_WBM2RXDMA_LINK_GROUP = WBM_BASE + 0xB74u;
constexpr uint32_t WBM_REL2_RING_SZ = WBM_BASE + 0xB78u;
constexpr uint32_t WBM_INTERNAL_GROUP = WBM_BASE + 0xD3Cu;
constexpr uint32_t WBM_INTERNAL_CONS_CTRL = WBM_BASE + 0xD7Cu;
constexpr uint32_t WBM_REL_BUF_GROUP = WBM_BASE + 0xD90u;
constexpr uint32_t WBM_REL_BUF_BASE_HI = WBM_BASE + 0xD94u;
constexpr uint32_t WBM_REL_PATH1_GROUP = WBM_BASE + 0xE08u;
constexpr uint32_t WBM_REL_PATH1_BASE_HI = WBM_BASE + 0xE0Cu;
constexpr uint32_t WBM_REL_PATH1_MISC = WBM_BASE + 0xE18u;
constexpr uint32_t WBM_REL_PATH2_BASE_HI = WBM_BASE + 0xE84u;
constexpr uint32_t WBM_REL_PATH2_MISC = WBM_BASE + 0xE90u;
constexpr uint32_t WBM_REL_PATH3_BASE_HI = WBM_BASE + 0xEFCu;
constexpr uint32_t WBM_REL_PATH3_MISC = WBM_BASE + 0xF08u;
constexpr uint32_t WBM_REL_PATH4_BASE_HI = WBM_BASE + 0xF74u;
constexpr uint32_t WBM_REL_PATH4_MISC = WBM_BASE + 0xF80u;
constexpr uint32_t WBM_REL_PATH5_BASE_HI = WBM_BASE + 0xFECu;
constexpr uint32_t WBM_REL_PATH5_MISC = WBM_BASE + 0xFF8u;
constexpr uint32_t WBM_REL_PATH7_BASE_HI = WBM_BASE + 0x1064u;
constexpr uint32_t WBM_REL_PATH7_MISC = WBM_BASE + 0x1070u;
constexpr uint32_t WBM_REL_PATH8_BASE_HI = WBM_BASE + 0x10DCu;
constexpr uint32_t WBM_REL_PATH8_MISC = WBM_BASE + 0x10E8u;
constexpr uint32_t WBM_REL_RING14_GROUP = WBM_BASE + 0x1150u;
constexpr uint32_t WBM_REL_RING14_BASE_HI = WBM_BASE + 0x1154u;
constexpr uint32_t WBM_MLO0_DST_GROUP = WBM_BASE + 0x11C8u;
constexpr uint32_t WBM_MLO0_DST_FWD_CTRL = WBM_BASE + 0x123Cu;
constexpr uint32_t WBM_MLO0_DST_FWD_PTR_VALUE = WBM_BASE + 0x1240u;
constexpr uint32_t WBM_MLO1_DST_GROUP = WBM_BASE + 0x1258u;
constexpr uint32_t WBM_MLO1_DST_FWD_CTRL = WBM_BASE + 0x12CCu;
constexpr uint32_t WBM_MLO1_DST_FWD_PTR_VALUE = WBM_BASE + 0x12D0u;
constexpr uint32_t WBM_MLO0_SRC_GROUP = WBM_BASE + 0x12E8u;
constexpr uint32_t WBM_MLO0_SRC_FWD_CTRL = WBM_BASE + 0x135Cu;
constexpr uint32_t WBM_MLO0_SRC_FWD_PTR_VALUE = WBM_BASE + 0x1360u;
constexpr uint32_t WBM_MLO1_SRC_GROUP = WBM_BASE + 0x1378u;
constexpr uint32_t WBM_MLO1_SRC_FWD_CTRL = WBM_BASE + 0x13ECu;
constexpr uint32_t WBM_MLO1_SRC_FWD_PTR_VALUE = WBM_BASE + 0x13F0u;
constexpr uint32_t WBM_TQM2WBM_HEAD_REG = WBM_BASE + 0x3000u;
constexpr uint32_t WBM_REO2WBM_HEAD_REG = WBM_BASE + 0x3008u;
constexpr uint32_t WBM_FW_HEAD_REG = WBM_BASE + 0x3028u;
constexpr uint32_t WBM_RXDMA2WBM_HEAD_REG = WBM_BASE + 0x3030u;
constexpr uint32_t WBM_WBM2TQM_TAIL_REG = WBM_BASE + 0x307Cu;
constexpr uint32_t WBM_WBM2REO_TAIL_REG = WBM_BASE + 0x3084u;
constexpr uint32_t WBM_WBM2RXDMA_LINK_TAIL_REG = WBM_BASE + 0x309Cu;
constexpr uint32_t WBM_IDLE_LINK_HEAD = WBM_BASE + 0x30B8u;
constexpr uint32_t WBM_REL_BUF_TAIL_REG = WBM_BASE + 0x30C4u;
constexpr uint32_t WBM_REL_PATH1_TAIL_REG = WBM_BASE + 0x30CCu;
constexpr uint32_t WBM_REL_RING14_TAIL_REG = WBM_BASE + 0x3104u;
constexpr uint32_t WBM_MLO0_PTR0 = WBM_BASE + 0x3108u;
constexpr uint32_t WBM_MLO0_PTR1 = WBM_BASE + 0x310Cu;
constexpr uint32_t WBM_MLO1_PTR0 = WBM_BASE + 0x3110u;
constexpr uint32_t WBM_MLO1_PTR1 = WBM_BASE + 0x3114u;
constexpr uint32_t WBM_MLO0_PTR2 = WBM_BASE + 0x3118u;
constexpr uint32_t WBM_MLO0_PTR3 = WBM_BASE + 0x311Cu;
constexpr uint32_t WBM_MLO1_PTR2 = WBM_BASE + 0x3120u;
constexpr uint32_t WBM_MLO1_PTR3 = WBM_BASE + 0x3124u;

/* REO: the receive re-order engine. */
constexpr uint32_t REO_BASE = WLSX_BASE_ADDR + 0x0A38000u;
constexpr uint32_t REO_RXDMA2REO_GROUP = REO_BASE + 0x98u;
constexpr uint32_t REO_RING_SIZE_REG = REO_BASE + 0x9Cu;
constexpr uint32_t REO_RXDMA2REO_CONS_CTRL = REO_BASE + 0xD8u;
constexpr uint32_t REO_MLO0_DST_GROUP = REO_BASE + 0x110u;
constexpr uint32_t REO_MLO0_DST_FWD_CTRL = REO_BASE + 0x184u;
constexpr uint32_t REO_MLO1_DST_GROUP = REO_BASE + 0x1A0u;
constexpr uint32_t REO_MLO1_DST_FWD_CTRL = REO_BASE + 0x214u;
constexpr uint32_t REO_WBM2REO_GROUP = REO_BASE + 0x230u;
constexpr uint32_t REO_WBM2REO_CONS_CTRL = REO_BASE + 0x270u;
constexpr uint32_t REO_RING31_CONS_CTRL = REO_BASE + 0x2E8u;
constexpr uint32_t REO_RING_STATUS_BASE = REO_BASE + 0x504u;
constexpr uint32_t REO_DST_RING1_MISC = REO_BASE + 0x510u;
constexpr uint32_t REO_DST_RING2_MISC = REO_BASE + 0x588u;
constexpr uint32_t REO_DST_RING3_MISC = REO_BASE + 0x600u;
constexpr uint32_t REO_DST_RING4_MISC = REO_BASE + 0x678u;
constexpr uint32_t REO_DST_RING5_MISC = REO_BASE + 0x6F0u;
constexpr uint32_t REO_DST_RING6_MISC = REO_BASE + 0x768u;
constexpr uint32_t REO_DST_RING9_MISC = REO_BASE + 0x8D0u;
constexpr uint32_t REO_STATUS_GROUP = REO_BASE + 0x9B0u;
constexpr uint32_t REO_REO2WBM_GROUP = REO_BASE + 0xA28u;
constexpr uint32_t REO_HANG_THRESH = REO_BASE + 0xB18u;
constexpr uint32_t REO_BUSY_REG = REO_BASE + 0x20A4u;
constexpr uint32_t REO_RXDMA2REO_HEAD_REG = REO_BASE + 0x3000u;
constexpr uint32_t REO_MLO0_PTR2 = REO_BASE + 0x3008u;
constexpr uint32_t REO_MLO0_PTR3 = REO_BASE + 0x300Cu;
constexpr uint32_t REO_MLO1_PTR2 = REO_BASE + 0x3010u;
constexpr uint32_t REO_MLO1_PTR3 = REO_BASE + 0x3014u;
constexpr uint32_t REO_WBM2REO_HEAD_REG = REO_BASE + 0x3018u;
constexpr uint32_t REO_RING_HP_BASE = REO_BASE + 0x3048u;
constexpr uint32_t REO_STATUS_TAIL_REG = REO_BASE + 0x309Cu;
constexpr uint32_t REO_REO2WBM_TAIL_REG = REO_BASE + 0x30A4u;

/* TQM: the transmit queue manager. */
constexpr uint32_t TQM_BASE = WLSX_BASE_ADDR + 0x0A3C000u;
constexpr uint32_t TQM_LINK_OWN0_REG = TQM_BASE + 0xCu;
constexpr uint32_t TQM_LINK_OWN1_REG = TQM_BASE + 0x10u;
constexpr uint32_t TQM_TCL2TQM_GROUP = TQM_BASE + 0x34u;
constexpr uint32_t TQM_TCL2TQM_CONS_CTRL = TQM_BASE + 0x74u;
constexpr uint32_t TQM_TCL2TQM_CONS_BUSY = TQM_BASE + 0x78u;
constexpr uint32_t TQM_GROUP5 = TQM_BASE + 0xACu;
constexpr uint32_t TQM_CMD5_CONS_CTRL = TQM_BASE + 0xECu;
constexpr uint32_t TQM_CMD5_CONS_BUSY = TQM_BASE + 0xF0u;
constexpr uint32_t TQM_GROUP4 = TQM_BASE + 0x124u;
/* The TQM's microsecond counter the multi-link timer offsets read. */
constexpr uint32_t TQM_MLO_COUNTER = TQM_BASE + 0x4C4u;
constexpr uint32_t TQM_CMD4_CONS_CTRL = TQM_BASE + 0x164u;
constexpr uint32_t TQM_CMD4_CONS_BUSY = TQM_BASE + 0x168u;
constexpr uint32_t TQM_GROUP3 = TQM_BASE + 0x19Cu;
constexpr uint32_t TQM_CMD3_CONS_CTRL = TQM_BASE + 0x1DCu;
constexpr uint32_t TQM_CMD3_CONS_BUSY = TQM_BASE + 0x1E0u;
constexpr uint32_t TQM_WBM2TQM_GROUP = TQM_BASE + 0x214u;
constexpr uint32_t TQM_WBM2TQM_CONS_CTRL = TQM_BASE + 0x254u;
constexpr uint32_t TQM_TQM2WBM_GROUP = TQM_BASE + 0x28Cu;
constexpr uint32_t TQM_GROUP7 = TQM_BASE + 0x304u;
constexpr uint32_t TQM_STATUS7_MISC = TQM_BASE + 0x314u;
constexpr uint32_t TQM_GROUP6 = TQM_BASE + 0x37Cu;
constexpr uint32_t TQM_STATUS6_MISC = TQM_BASE + 0x38Cu;
constexpr uint32_t TQM_REG_03F4 = TQM_BASE + 0x3F4u;
constexpr uint32_t TQM_CAPTURE_SEL = TQM_BASE + 0x430u;
constexpr uint32_t TQM_CAPTURE_FIRST = TQM_BASE + 0x434u;
constexpr uint32_t TQM_CAPTURE_SECOND = TQM_BASE + 0x438u;
constexpr uint32_t TQM_BUSY_A = TQM_BASE + 0x458u;
constexpr uint32_t TQM_BUSY_B = TQM_BASE + 0x45Cu;
constexpr uint32_t TQM_IDLE = TQM_BASE + 0x460u;
constexpr uint32_t TQM_BUSY_C = TQM_BASE + 0x464u;
constexpr uint32_t TQM_ATTACH_A = TQM_BASE + 0x468u;
constexpr uint32_t TQM_ATTACH_C = TQM_BASE + 0x46Cu;
constexpr uint32_t TQM_LINK_DESC_TSHD = TQM_BASE + 0x48Cu;
constexpr uint32_t TQM_LINK_DESC_CNT = TQM_BASE + 0x4A0u;
constexpr uint32_t TQM_ATTACH_B = TQM_BASE + 0x4C8u;
constexpr uint32_t TQM_REG_04D0 = TQM_BASE + 0x4D0u;
constexpr uint32_t TQM_MLO0_DST_GROUP = TQM_BASE + 0x504u;
constexpr uint32_t TQM_MLO0_DST_CONS_BUSY = TQM_BASE + 0x548u;
constexpr uint32_t TQM_MLO0_DST_FWD_CTRL = TQM_BASE + 0x578u;
constexpr uint32_t TQM_MLO0_DST_FWD_PTR_VALUE = TQM_BASE + 0x57Cu;
constexpr uint32_t TQM_MLO1_DST_GROUP = TQM_BASE + 0x594u;
constexpr uint32_t TQM_MLO1_DST_CONS_BUSY = TQM_BASE + 0x5D8u;
constexpr uint32_t TQM_MLO1_DST_FWD_CTRL = TQM_BASE + 0x608u;
constexpr uint32_t TQM_MLO1_DST_FWD_PTR_VALUE = TQM_BASE + 0x60Cu;
constexpr uint32_t TQM_MLO0_SRC_GROUP = TQM_BASE + 0x624u;
constexpr uint32_t TQM_MLO0_SRC_FWD_CTRL = TQM_BASE + 0x698u;
constexpr uint32_t TQM_MLO0_SRC_FWD_PTR_VALUE = TQM_BASE + 0x69Cu;
constexpr uint32_t TQM_MLO1_SRC_GROUP = TQM_BASE + 0x6B4u;
constexpr uint32_t TQM_MLO1_SRC_FWD_CTRL = TQM_BASE + 0x728u;
constexpr uint32_t TQM_MLO1_SRC_FWD_PTR_VALUE = TQM_BASE + 0x72Cu;
constexpr uint32_t TQM_LINK_GROUP_REG = TQM_BASE + 0x75Cu;
constexpr uint32_t TQM_E038 = TQM_BASE + 0x2038u;
constexpr uint32_t TQM_REG_INDEX_ADDR = TQM_BASE + 0x204Cu;
constexpr uint32_t TQM_REG_DATA_ADDR = TQM_BASE + 0x2050u;
constexpr uint32_t TQM_HANG_THRESH = TQM_BASE + 0x20D0u;
constexpr uint32_t TQM_TCL2TQM_HEAD_REG = TQM_BASE + 0x3000u;
constexpr uint32_t TQM_HEAD_REG5 = TQM_BASE + 0x3008u;
constexpr uint32_t TQM_HEAD_REG4 = TQM_BASE + 0x3010u;
constexpr uint32_t TQM_HEAD_REG3 = TQM_BASE + 0x3018u;
constexpr uint32_t TQM_WBM2TQM_HEAD_REG = TQM_BASE + 0x3020u;
constexpr uint32_t TQM_TQM2WBM_TAIL_REG = TQM_BASE + 0x302Cu;
constexpr uint32_t TQM_TAIL_REG7 = TQM_BASE + 0x3034u;
constexpr uint32_t TQM_TAIL_REG6 = TQM_BASE + 0x303Cu;
constexpr uint32_t TQM_MLO0_PTR0 = TQM_BASE + 0x3040u;
constexpr uint32_t TQM_MLO0_PTR1 = TQM_BASE + 0x3044u;
constexpr uint32_t TQM_MLO1_PTR0 = TQM_BASE + 0x3048u;
constexpr uint32_t TQM_MLO1_PTR1 = TQM_BASE + 0x304Cu;
constexpr uint32_t TQM_MLO0_PTR2 = TQM_BASE + 0x3050u;
constexpr uint32_t TQM_MLO0_PTR3 = TQM_BASE + 0x3054u;
constexpr uint32_t TQM_MLO1_PTR2 = TQM_BASE + 0x3058u;
constexpr uint32_t TQM_MLO1_PTR3 = TQM_BASE + 0x305Cu;

/* UMAC_INTR: UMAC interrupt, soft reset and link registers. */
constexpr uint32_t UMAC_INTR_BASE = WLSX_BASE_ADDR + 0x0A40000u;
constexpr uint32_t UMAC_INTR_SOFT_RESET = UMAC_INTR_BASE + 0x8u;
constexpr uint32_t UMAC_INTR_LINK_IDS_REG = UMAC_INTR_BASE + 0x16Cu;
constexpr uint32_t UMAC_INTR_LINK_FLAGS_REG = UMAC_INTR_BASE + 0x170u;

/* TCL: the transmit classifier. */
constexpr uint32_t TCL_BASE = WLSX_BASE_ADDR + 0x0A44000u;
constexpr uint32_t TCL_CTRL = TCL_BASE + 0x20u;
constexpr uint32_t TCL_DEBUG_REG = TCL_BASE + 0x24u;
constexpr uint32_t TCL_SEARCH_CFG0 = TCL_BASE + 0x6C4u;
constexpr uint32_t TCL_SEARCH_CFG1 = TCL_BASE + 0x6C8u;
constexpr uint32_t TCL_SEARCH_FLAG = TCL_BASE + 0x6CCu;
constexpr uint32_t TCL_HANG_THRESH = TCL_BASE + 0x6F4u;
constexpr uint32_t TCL_LCE_RULE0 = TCL_BASE + 0x6FCu;
constexpr uint32_t TCL_DATA_GROUP1 = TCL_BASE + 0x910u;
constexpr uint32_t TCL_DATA1_MISC = TCL_BASE + 0x920u;
constexpr uint32_t TCL_DATA1_CONS_CTRL = TCL_BASE + 0x950u;
constexpr uint32_t TCL_RING19_MISC = TCL_BASE + 0x998u;
constexpr uint32_t TCL_RING19_CONS_CTRL = TCL_BASE + 0x9C8u;
constexpr uint32_t TCL_RING20_MISC = TCL_BASE + 0xA10u;
constexpr uint32_t TCL_RING20_CONS_CTRL = TCL_BASE + 0xA40u;
constexpr uint32_t TCL_RING21_MISC = TCL_BASE + 0xA88u;
constexpr uint32_t TCL_RING21_CONS_CTRL = TCL_BASE + 0xAB8u;
constexpr uint32_t TCL_DATA_GROUP0 = TCL_BASE + 0xBE0u;
constexpr uint32_t TCL_DATA0_MISC = TCL_BASE + 0xBF0u;
constexpr uint32_t TCL_DATA0_CONS_CTRL = TCL_BASE + 0xC20u;
constexpr uint32_t TCL_TCL2TQM_GROUP = TCL_BASE + 0xCD0u;
constexpr uint32_t TCL_RING_STATUS_A = TCL_BASE + 0xCDCu;
constexpr uint32_t TCL_STATUS_GROUP0 = TCL_BASE + 0xD48u;
constexpr uint32_t TCL_RING_STATUS_B = TCL_BASE + 0xD54u;
constexpr uint32_t TCL_STATUS_GROUP1 = TCL_BASE + 0xE38u;
constexpr uint32_t TCL_RING_STATUS_C = TCL_BASE + 0xE44u;
constexpr uint32_t TCL_AST_BASE_LO = TCL_BASE + 0xEB0u;
constexpr uint32_t TCL_AST_BASE_HI = TCL_BASE + 0xEB4u;
constexpr uint32_t TCL_AST_COUNT = TCL_BASE + 0xEB8u;
constexpr uint32_t TCL_AST_CTRL = TCL_BASE + 0xEBCu;
constexpr uint32_t TCL_SUB_STATUS = TCL_BASE + 0x1004u;
constexpr uint32_t TCL_SUB_VALID = TCL_BASE + 0x1010u;
constexpr uint32_t TCL_CREDIT = TCL_BASE + 0x102Cu;
constexpr uint32_t TCL_CREDIT_STAT_A = TCL_BASE + 0x1030u;
constexpr uint32_t TCL_CREDIT_STAT_B = TCL_BASE + 0x1034u;
constexpr uint32_t TCL_HEAD_REG1 = TCL_BASE + 0x2000u;
constexpr uint32_t TCL_HEAD_REG0 = TCL_BASE + 0x2030u;
constexpr uint32_t TCL_TCL2TQM_TAIL_REG = TCL_BASE + 0x2044u;
constexpr uint32_t TCL_TAIL_REG0 = TCL_BASE + 0x204Cu;
constexpr uint32_t TCL_TAIL_REG1 = TCL_BASE + 0x205Cu;
