/*
 * The attached chip's TSF blocks, hardware timer enables and timeout
 * counters: offsets of the attached chip's space (or of the MAC window
 * where named).  The TSF timers sit 8 bytes below the integrated chip's in
 * every TSF block.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_TSF0_BLOCK = 0xA30100u;
constexpr uint32_t EXT_TSF1_BLOCK = 0x900100u;
constexpr uint32_t EXT_TSF2_WIN_BLOCK = 0x3100u; /* in the MAC window */
/* Offsets of a TSF block. */
constexpr uint32_t EXT_TSF_CFG0 = 0x08u;
constexpr uint32_t EXT_TSF_CFG1 = 0x0Cu;
constexpr uint32_t EXT_TSF_T1_ENABLE = 0x4Cu; /* bit 0 */
constexpr uint32_t EXT_TSF_T1_VALUE = 0x64u;
constexpr uint32_t EXT_TSF_T1_PERIOD = 0x68u;
constexpr uint32_t EXT_TSF_T2_ENABLE = 0x50u;
constexpr uint32_t EXT_TSF_T2_VALUE = 0x54u;
constexpr uint32_t EXT_TSF_T2_PERIOD = 0x58u;
constexpr uint32_t EXT_TSF_TIMER_VALUE = 0x140000u;
constexpr uint32_t EXT_TSF_TIMER_PERIOD = 16u;

/* The cached 64-bit TSF. */
constexpr uint32_t EXT_TSF_CACHED_LO = 0xB51030u;
constexpr uint32_t EXT_TSF_CACHED_HI = 0xB51034u;
/* The host scratch registers the TSF offsets are published in. */
constexpr uint32_t EXT_SCRATCH_REG_BASE = 0xB500FCu;
/* The MAC index read-out. */
constexpr uint32_t EXT_MAC_IDX_SEL = 0xA3C430u;
constexpr uint32_t EXT_MAC_IDX_OUT1 = 0xA3C434u;
constexpr uint32_t EXT_MAC_IDX_OUT2 = 0xA3C438u;

/* Hardware timer enables (bit 6); 0: the id has no register.  Ids with a
 * per-MAC pair give the MAC 0 register here and the MAC 1 one below. */
constexpr uint32_t EXT_TIMER_GRP1_IDS = 23u;
constexpr uint32_t EXT_TIMER_GRP1[EXT_TIMER_GRP1_IDS] = {
    0xA388D0u, 0xA38510u, 0xA38588u, 0xA38600u, 0xA38678u, 0xA386F0u, 0xA38768u, 0u,
    0u,        0x942010u, 0u,        0xA34E18u, 0xA34E90u, 0xA34F08u, 0xA34F80u, 0xA34FF8u,
    0xA35070u, 0xA350E8u, 0xA3438Cu, 0xA44920u, 0xA44998u, 0xA44A10u, 0xA44A88u};
constexpr uint32_t EXT_TIMER_GRP1_MAC1_ID = 9u, EXT_TIMER_GRP1_MAC1 = 0x942088u;
constexpr uint32_t EXT_TIMER_GRP2_IDS = 6u;
constexpr uint32_t EXT_TIMER_GRP2[EXT_TIMER_GRP2_IDS] = {0xA3C314u, 0xA3C38Cu, 0x942178u, 0xA344F4u, 0u, 0xA44BF0u};
constexpr uint32_t EXT_TIMER_GRP2_MAC1_ID = 2u, EXT_TIMER_GRP2_MAC1 = 0x9421F0u;
constexpr uint32_t EXT_TIMER_GRP3_IDS = 4u;
constexpr uint32_t EXT_TIMER_GRP3[EXT_TIMER_GRP3_IDS] = {0xA3429Cu, 0x942B84u, 0x9425B0u, 0x942790u};
constexpr uint32_t EXT_TIMER_ENABLE_BIT = 6u;

/* The timeout counter of test-hook mask bit 1 (8 bytes above the
 * integrated chip's). */
constexpr uint32_t EXT_TIMEOUT_BIT1_REG = 0xA3E0D8u;

/* Hardware timeout counters the test hooks shorten and restore, by mask
 * bit: register (MAC 1's of a per-MAC pair; a window offset where
 * flagged), field, forced and default value.  Bit 9 has no counter on
 * this chip's map and bit 14 no default: the hooks leave them. */
struct ext_timeout_ctr {
    uint32_t ofs, ofs_mac1;
    bool window;
    uint32_t shift, width;
    uint32_t forced, dflt;
    bool restorable;
};
constexpr uint32_t EXT_TIMEOUT_BITS = 15u;
constexpr ext_timeout_ctr EXT_TIMEOUT_CTRS[EXT_TIMEOUT_BITS] = {
    {0xA446F4u, 0xA446F4u, false, 0, 16, 32, 20000, true},
    {EXT_TIMEOUT_BIT1_REG, EXT_TIMEOUT_BIT1_REG, false, 0, 16, 32, 0, true},
    {0xA340B0u, 0xA340B0u, false, 0, 12, 3450, 3616, true},
    {0xA38B18u, 0xA38B18u, false, 0, 32, 32, 65540000, true},
    {0x93A00Cu, 0x93B00Cu, false, 0, 16, 32, 26000, true},
    {0x90F010u, 0x912010u, false, 0, 16, 32, 24000, true},
    {0x9445A0u, 0x9445A0u, false, 16, 16, 32, 24000, true},
    {0x92124Cu, 0x92424Cu, false, 0, 16, 32, 26000, true},
    {0x94C008u, 0x94C008u, false, 0, 32, 32, 20480, true},
    {0u, 0u, false, 0, 16, 32, 32000, false},
    {0xF018u, 0xF018u, true, 0, 16, 32, 10000, true},
    {0xC2B0u, 0xC2B0u, true, 0, 16, 32, 30000, true},
    {0x7000u, 0x7000u, true, 0, 16, 32, 32000, true},
    {0x1024u, 0x1024u, true, 0, 16, 32, 28000, true},
    {0x15438u, 0x15438u, true, 0, 22, 32, 0, false},
};
/* Forcing mask bit 2 also sets bits 12-13 of its counter. */
constexpr uint32_t EXT_TIMEOUT_BIT2_FORCE_EXTRA = 3u << 12;
