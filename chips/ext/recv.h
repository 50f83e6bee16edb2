/*
 * The attached chip's receive command block, receive rings, hold bits,
 * filter words and DMAC level counters: offsets of the attached chip's
 * space (or of the MAC window where named).  The command block sits 16
 * bytes above the integrated chip's; the DMAC level fields are 10 bits.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_RX_CMD_WINDOW = 0x91E014u; /* bit 7: the command window is open */
constexpr uint32_t EXT_RX_CMD_WINDOW_BIT = 7u;
constexpr uint32_t EXT_RX_CMD = 0x91E0D0u;
constexpr uint32_t EXT_RX_CMD_FIELDS = 0x91E0D4u; /* bits 16-17 set, bits 0-15 the field */
constexpr uint32_t EXT_RX_CMD_START = 0x91E0DCu;
constexpr uint32_t EXT_RX_CMD_START_VALUE = 9u;
constexpr uint32_t EXT_RX_CMD_STATUS = 0x91E0E0u; /* bit 0 done, bit 1 response */
constexpr uint32_t EXT_RX_CMD_DONE = 1u << 0;
constexpr uint32_t EXT_RX_CMD_RESP = 1u << 1;
constexpr uint32_t EXT_RX_CMD_RESP0 = 0x91E0E4u;
constexpr uint32_t EXT_RX_CMD_RESP1 = 0x91E0E8u;
/* PMAC status words (MAC 0, MAC 1) and the busy status and enable. */
constexpr uint32_t EXT_PMAC_STATUS[2] = {0x906020u, 0x909020u};
constexpr uint32_t EXT_PMAC_BUSY_STATUS[2] = {0x906030u, 0x909030u};
constexpr uint32_t EXT_PMAC_BUSY_ENABLE[2] = {0x906054u, 0x909054u};
constexpr uint32_t EXT_PMAC_BUSY_BIT = 1u << 8;

/* Receive rings 0 to 2 of the firmware. */
constexpr uint32_t EXT_RX_RINGS = 3u;
constexpr uint32_t EXT_RX_RING_STRIDE = 120u;
constexpr uint32_t EXT_RX_RING_COUNT = 0x942004u; /* pending entries in bits 8-23 */
constexpr uint32_t EXT_RX_RING_CTRL = 0x942010u;  /* bit 6 enable, bit 7 idle */
constexpr uint32_t EXT_RX_RING_VALUE = 0x942040u;
constexpr uint32_t EXT_RX_RING_PTRS = 0x943000u; /* + 8 n, two words */

/* Receive hold and option bits. */
constexpr uint32_t EXT_RX_HOLD = 0x944078u;                     /* bit 0 */
constexpr uint32_t EXT_RX_HOLD_MAC[2] = {0x945538u, 0x946738u}; /* bit 1 */
constexpr uint32_t EXT_RX_OPT = 0x944098u;                      /* bit 0 */
/* The filter words of MAC 0 and MAC 1. */
constexpr uint32_t EXT_RX_FILTER_CTRL[2] = {0x921240u, 0x924240u}; /* bit 2 */
constexpr uint32_t EXT_RX_FILTER_MODE[2] = {0x92123Cu, 0x92423Cu}; /* bit 16, mode bits 0-1, bit 6 */
constexpr uint32_t EXT_RX_FILTER_BASE[2] = {0x921000u, 0x924000u};
constexpr uint32_t EXT_RX_FILTER_BASE_VALUE = 0x232020u;
/* The DMAC level counters (bits 0-9). */
constexpr uint32_t EXT_DMAC_LEVEL[2] = {0x954068u, 0x95406Cu};
constexpr uint32_t EXT_DMAC_LEVEL_BITS = 10u;

/* MAC window words of the post-reset receive configuration. */
constexpr uint32_t EXT_WIN_RX_ERR_MASK = 0xC5B4u; /* and the four words from 0xC5B8 */
constexpr uint32_t EXT_WIN_RX_ERR_MASKS = 5u;
constexpr uint32_t EXT_RX_ERR_MASK = 0x944500u;
constexpr uint32_t EXT_WIN_RX_CFG_A = 0xC0F4u;
constexpr uint32_t EXT_WIN_RX_CFG_A_BITS = 0x108030u;
constexpr uint32_t EXT_WIN_RX_CFG_B = 0xC2A4u;
constexpr uint32_t EXT_WIN_RX_CFG_B_BITS = 0x0A000000u; /* bits 25 and 27 */
constexpr uint32_t EXT_WIN_RX_CFG_C = 0xC08Cu;
constexpr uint32_t EXT_WIN_RX_CFG_C_VALUE = 0x04001000u;
constexpr uint32_t EXT_WIN_RX_CFG_D = 0xC090u;
constexpr uint32_t EXT_WIN_RX_CFG_D_VALUE = 0xFF000000u;
constexpr uint32_t EXT_WIN_RX_CFG_KEEP = 0x00FF00FFu; /* bits 0-7 and 16-23 kept */
constexpr uint32_t EXT_WIN_RX_CFG_E = 0xC0BCu;
constexpr uint32_t EXT_WIN_RX_CFG_E_BITS = 0x04000000u;
constexpr uint32_t EXT_WIN_RX_TIMER_A = 0xC0A4u;
constexpr uint32_t EXT_WIN_RX_TIMER_B = 0xC0A8u;
constexpr uint32_t EXT_WIN_RX_TIMER_VALUE = 375u;
