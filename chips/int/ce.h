/*
 * The copy engines' register window: twelve engines, each with a SRC
 * block and a DEST/STATUS block, and the common block, at these offsets
 * from the window's base (CE_BASE in the integrated chip; the PCIe radio
 * keeps the same layout behind its PCIe window).  Ring registers are
 * offsets in their engine's block; the HP and TP registers count 32-bit
 * words.  Constants only: the firmware's copy-engine driver and the
 * hardware model include this header alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t CE_ENGINES = 12u;
constexpr uint32_t CE_WINDOW_SIZE = 0x1C000u;
/* Engine n's SRC block at CE_ENGINE_STRIDE n, its DEST/STATUS block
 * CE_DST_BLOCK_OFF above; the common block at CE_COMMON_OFF. */
constexpr uint32_t CE_ENGINE_STRIDE = 0x2000u;
constexpr uint32_t CE_DST_BLOCK_OFF = 0x1000u;
constexpr uint32_t CE_COMMON_OFF = 0x18000u;

/* The SRC and DEST rings' registers (both blocks share this group): base,
 * entry count, entry size, position, control, shadow (low, high),
 * thresholds, set-up, event configuration and interrupt, head and tail. */
constexpr uint32_t CE_RING_BASE_OFF = 0x000u;
constexpr uint32_t CE_RING_SIZE_OFF = 0x004u;
constexpr uint32_t CE_RING_ESIZE_OFF = 0x008u;
constexpr uint32_t CE_RING_POS_OFF = 0x00Cu;
constexpr uint32_t CE_RING_CTRL_OFF = 0x010u;
constexpr uint32_t CE_RING_SHADOW_OFF = 0x01Cu;
constexpr uint32_t CE_RING_SHADOW_HI_OFF = 0x020u;
constexpr uint32_t CE_RING_THRESH_OFF = 0x030u;
constexpr uint32_t CE_RING_THRESH3_OFF = 0x034u;
constexpr uint32_t CE_RING_STAT38_OFF = 0x038u;
constexpr uint32_t CE_RING_SETUP_OFF = 0x040u;
constexpr uint32_t CE_RING_EVT_CFG_OFF = 0x048u;
constexpr uint32_t CE_RING_EVT_INT_OFF = 0x04Cu;
constexpr uint32_t CE_RING_EVT_CFG2_OFF = 0x050u;
constexpr uint32_t CE_RING_HP_OFF = 0x400u;
constexpr uint32_t CE_RING_TP_OFF = 0x404u;
/* The SRC block's halt control (bit 2 request, bit 3 halted, bit 4
 * reset), its miscellaneous word and its all-ones word. */
constexpr uint32_t CE_SRC_HALT_OFF = 0x058u;
constexpr uint32_t CE_SRC_MISC_OFF = 0x05Cu;
constexpr uint32_t CE_SRC_ONES_OFF = 0x060u;
/* The DEST block's own registers: destination word, largest transfer,
 * miscellaneous word and halt control (bit 0 request, bit 1 halted, bit 2
 * DEST reset, bit 3 STATUS reset). */
constexpr uint32_t CE_DST_DEST_080_OFF = 0x080u;
constexpr uint32_t CE_DST_MAXLEN_OFF = 0x0B0u;
constexpr uint32_t CE_DST_MISC_OFF = 0x0B4u;
constexpr uint32_t CE_DST_HALT_OFF = 0x0B8u;
/* The STATUS ring's registers, in the DEST/STATUS block. */
constexpr uint32_t CE_STS_BASE_OFF = 0x058u;
constexpr uint32_t CE_STS_SIZE_OFF = 0x05Cu;
constexpr uint32_t CE_STS_ESIZE_OFF = 0x060u;
constexpr uint32_t CE_STS_POS_OFF = 0x064u;
constexpr uint32_t CE_STS_CTRL_OFF = 0x068u;
constexpr uint32_t CE_STS_SHADOW_OFF = 0x06Cu;
constexpr uint32_t CE_STS_SHADOW_HI_OFF = 0x070u;
constexpr uint32_t CE_STS_THRESH_OFF = 0x07Cu;
constexpr uint32_t CE_STS_EVT_CFG_OFF = 0x0A0u;
constexpr uint32_t CE_STS_EVT_INT_OFF = 0x0A4u;
constexpr uint32_t CE_STS_EVT_CFG2_OFF = 0x0A8u;
constexpr uint32_t CE_STS_HP_OFF = 0x408u;
constexpr uint32_t CE_STS_TP_OFF = 0x40Cu;
/* Ring control bits. */
constexpr uint32_t CE_RING_CTRL_SECURE = 1u << 2;
constexpr uint32_t CE_RING_CTRL_ENABLE = 1u << 6;
constexpr uint32_t CE_RING_CTRL_IDLE = 1u << 7;

/* The common block's registers: the watchdog, the GXI valid and error
 * words, the interrupt enables (SRC bit n and DEST bit n + 12 of engine
 * n; STATUS bit n) and the first interface idle word. */
constexpr uint32_t CE_CMN_WDOG_OFF = 0x008u;
constexpr uint32_t CE_CMN_GXIVAL_OFF = 0x014u;
constexpr uint32_t CE_CMN_GXIERR_OFF = 0x018u;
constexpr uint32_t CE_CMN_INT_EN_OFF = 0x058u;
constexpr uint32_t CE_CMN_INT_EN_STS_OFF = 0x05Cu;
constexpr uint32_t CE_CMN_IDLE0_OFF = 0x078u;
