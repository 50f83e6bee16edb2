/*
 * The PCIe radio chip's statistics registers that the firmware reads for
 * the host's hardware statistics (offsets of the main register window):
 * the MAC's hardware-queue counters, a {counter, second counter} pair per
 * soc-level block and per MAC block, the MAC's hardware counters, the
 * receive PCU's two debug read registers and the SFM's three counters
 * (10, 11 and 10 bits wide).
 */
#pragma once

#include <cstdint>

constexpr uint32_t MAC_HWQ_CNT_BASE = 0xA5C000u;
constexpr uint32_t MAC_HWQ_CNTS = 48u;
constexpr uint32_t MAC_HWQ_CNT(uint32_t i) { return MAC_HWQ_CNT_BASE + 4u * i; }

constexpr uint32_t SOC_BLK_CNT_BASE = 0xA5D000u;
constexpr uint32_t SOC_BLKS = 17u;
constexpr uint32_t MAC_BLK_CNT_BASE = 0xA5D400u;
constexpr uint32_t MAC_BLKS = 25u;
/* Block i's counter, and its second counter 4 bytes after it. */
constexpr uint32_t BLK_CNT(uint32_t base, uint32_t i) { return base + 8u * i; }
constexpr uint32_t BLK_CNT2(uint32_t base, uint32_t i) { return base + 8u * i + 4u; }

constexpr uint32_t MAC_HW_CNT_BASE = 0xA5E000u;
constexpr uint32_t MAC_HW_CNTS = 158u;
constexpr uint32_t MAC_HW_CNT(uint32_t i) { return MAC_HW_CNT_BASE + 4u * i; }
constexpr uint32_t RXPCU_DBG_RD0 = 0xA5F000u;
constexpr uint32_t RXPCU_DBG_RD1 = 0xA5F004u;
constexpr uint32_t MAC_SFM_CNT0 = 0xA5F100u, MAC_SFM_CNT0_BITS = 0x3FFu;
constexpr uint32_t MAC_SFM_CNT1 = 0xA5F104u, MAC_SFM_CNT1_BITS = 0x7FFu;
constexpr uint32_t MAC_SFM_CNT2 = 0xA5F108u, MAC_SFM_CNT2_BITS = 0x3FFu;

/* Head and tail pointer registers of hardware-owned SRNG ring id (0-63). */
constexpr uint32_t SRNG_HW_PTR_BASE = 0xA60000u;
constexpr uint32_t SRNG_HW_RINGS = 64u;
constexpr uint32_t SRNG_HW_HP(uint32_t ring) { return SRNG_HW_PTR_BASE + 8u * ring; }
constexpr uint32_t SRNG_HW_TP(uint32_t ring) { return SRNG_HW_PTR_BASE + 8u * ring + 4u; }
