/*
 * The PCIe radio chip's UMAC set-up registers that the MAC layer's attach
 * programs, the chip's free-running 64-bit timer and the MAC window's
 * strobe and trigger registers.
 *
 * UMAC registers and the timer are chip offsets, reached through the
 * common register window; the strobe and trigger registers are offsets in
 * MAC 0's window.  Constants only.
 */
#pragma once

#include <cstdint>

/* The chip's 64-bit timer: low and high words. */
constexpr uint32_t CHIP_TIMER64_LO = 0x1F80108u;
constexpr uint32_t CHIP_TIMER64_HI = 0x1F8010Cu;

/* The radio's top-level control pair the attach sets first. */
constexpr uint32_t RADIO_TOP_CTRL = 0x1B00080u;
constexpr uint32_t RADIO_TOP_CTRL_CLEARED = 0x51u;
constexpr uint32_t RADIO_TOP_CTRL_SET = 0x10u;
constexpr uint32_t RADIO_TOP_STATUS = 0x1B00040u;

/* The UMAC's interrupt and WBM set-up words. */
constexpr uint32_t UMAC_INTR_CFG = 0xA40004u;
constexpr uint32_t UMAC_INTR_MODE = 0xA40020u;
constexpr uint32_t UMAC_INTR_GRP = 0xA40030u;
constexpr uint32_t UMAC_WBM_IDLE = 0xA34024u; /* the debug dump's hold word too */
constexpr uint32_t UMAC_WBM_LINK = 0xA34030u;
constexpr uint32_t UMAC_WBM_RELEASE = 0xA34038u;
constexpr uint32_t UMAC_WBM_RELEASE_KEPT = 0x3u;
constexpr uint32_t UMAC_WBM_THRESH = 0xA3403Cu;
constexpr uint32_t UMAC_WBM_ERR = 0xA340E0u;
/* The four units that share one layout: a pair of ring words then a word
 * of fields (bits 1-8, 9-16, 17-19, 20-22). */
constexpr uint32_t UMAC_UNIT_WBM = 0xA340B0u;
constexpr uint32_t UMAC_UNIT_TQM = 0xA3C44Cu;
constexpr uint32_t UMAC_UNIT_TCL = 0xA449C8u;
constexpr uint32_t UMAC_UNIT_REO = 0xA38670u;
constexpr uint32_t UMAC_UNIT_WORD_A = 0x0u, UMAC_UNIT_WORD_B = 0x4u, UMAC_UNIT_FIELDS = 0x8u;
constexpr uint32_t UMAC_UNIT_A_KEPT = 0xFFFF003Fu, UMAC_UNIT_B_KEPT = 0xFFFF3F00u;
constexpr uint32_t UMAC_TCL_CTRL = 0xA44028u;
constexpr uint32_t UMAC_REO_THRESH = 0xA3855Cu;
constexpr uint32_t UMAC_REO_TIMEOUT = 0xA3867Cu;
constexpr uint32_t UMAC_TQM_AGE = 0xA3C4BCu;
constexpr uint32_t UMAC_TCL_AGE = 0xA444DCu;
constexpr uint32_t UMAC_TQM_CTRL = 0xA3C000u;
constexpr uint32_t UMAC_TQM_CACHE = 0xA3C1CCu;
constexpr uint32_t UMAC_TQM_MODE = 0xA3C1D0u;
constexpr uint32_t UMAC_TCL_UNIT_EN = 0xA449D4u;
constexpr uint32_t UMAC_CE_CTRL = 0xA22078u;

/* MAC window: the strobe register, its data and its write enable (bits
 * 8-29 of the enable dropped when it is restored); the PDG trigger. */
constexpr uint32_t MAC_STROBE_DATA = 0x4u;
constexpr uint32_t MAC_STROBE_DATA_KEPT = 0x300u; /* bits 8-9 */
constexpr uint32_t MAC_STROBE_BIT = 1u << 7;
constexpr uint32_t MAC_STROBE_VALUE = 0x7Fu;
constexpr uint32_t MAC_STROBE_EN = 0x8u;
constexpr uint32_t MAC_STROBE_EN_DROPPED = 0x3FFFFF00u;
constexpr uint32_t MAC_PDG_TRIGGER = 0x9234u;
constexpr uint32_t MAC_PDG_TRIGGER_KEPT = 0x7Bu; /* bits 0-1, 3-6 */
constexpr uint32_t MAC_PDG_TRIGGER_BIT = 1u << 2;

/* The UMAC interrupt summary's 17 sources: status of source k at
 * UMAC_SRC_STATUS + 4k, enable at UMAC_SRC_ENABLE + 4k; a write of a
 * status register acknowledges the bits written.  (The summary itself is
 * UMAC_SUMMARY of coex.h.) */
constexpr uint32_t UMAC_SRC_STATUS = 0xA4003Cu, UMAC_SRC_ENABLE = 0xA40084u;
constexpr uint32_t UMAC_SOURCES = 17u;
/* The interrupt engine's source the UMAC summary raises (the image's
 * interrupt 28). */
constexpr uint32_t UMAC_IE_SOURCE = 171u;
/* The REO state word the WAL logs with a REO3 fatal bit 3. */
constexpr uint32_t UMAC_REO_SM_IX2 = 0xA3A06Cu;
/* The rings the interrupt layer asks about: a nonzero flag word says the
 * ring has work; the low 16 bits of its count word say how much.  Rings
 * 0-3 of kind 0, rings 4 and 5 of kind 1. */
constexpr uint32_t UMAC_RING_KIND0_FLAG[4] = {0xA3C118u, 0xA3C170u, 0xA3C380u, 0xA3C3D8u};
constexpr uint32_t UMAC_RING_KIND0_COUNT[4] = {0xA3C124u, 0xA3C17Cu, 0xA3C38Cu, 0xA3C3E4u};
constexpr uint32_t UMAC_RING_KIND1_FLAG[2] = {0xA34924u, 0xA3497Cu};
constexpr uint32_t UMAC_RING_KIND1_COUNT[2] = {0xA34930u, 0xA34988u};
constexpr uint32_t UMAC_RING_COUNT_BITS = 0xFFFFu;
