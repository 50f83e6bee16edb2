/*
 * The attached chip's MAC initialisation data: the initial register table
 * of the MAC window and the registers outside the window the sequence
 * reaches (offsets from the WLSX base).
 *
 * The table covers the window words 0xF344 to 0x10538 (1150 words), written
 * in offset order.  The values this build carries are the first two
 * five-word groups of the integrated chip's table and the attached chip's
 * own words between 0x10098 and 0x10368 (its bring-up values); every other
 * word of the range is written 0.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EXT_MAC_INIT_TABLE_FIRST = 0xF344u;
constexpr uint32_t EXT_MAC_INIT_TABLE_LAST = 0x10538u;
constexpr uint32_t EXT_MAC_INIT_TABLE_WORDS = (EXT_MAC_INIT_TABLE_LAST - EXT_MAC_INIT_TABLE_FIRST) / 4 + 1;
static_assert(EXT_MAC_INIT_TABLE_WORDS == 1150, "the initial table has 1150 words");

struct ext_mac_init_word {
    uint32_t ofs;
    uint32_t value;
};

/* The table's carried words, in offset order. */
inline constexpr ext_mac_init_word EXT_MAC_INIT_WORDS[] = {
    /* The two leading groups, as the integrated chip's. */
    {0xF344, 1},
    {0xF348, 0x3F3F0000},
    {0xF34C, 1},
    {0xF350, 2048},
    {0xF354, 215u << 16 | 202u},
    {0xF358, 1},
    {0xF35C, 0x3F3F0000},
    {0xF360, 0x101},
    {0xF364, 2048},
    {0xF368, 238u << 16 | 212u},
    /* The attached chip's own words. */
    {0x10098, 0x128BC0},
    {0x100A0, 0},
    {0x100AC, 0x128BC0},
    {0x100C0, 0x128BC0},
    {0x10124, 0x128AC0},
    /* Five groups of five words from 0x10154, stride 0x14. */
    {0x10154, 0x3000004},
    {0x10158, 0x3F3F0000},
    {0x1015C, 3},
    {0x10160, 0x1809C0},
    {0x10164, 0x840064},
    {0x10168, 0x3000004},
    {0x1016C, 0x3F3F0000},
    {0x10170, 3},
    {0x10174, 0x1809C0},
    {0x10178, 0x840064},
    {0x1017C, 0x3000004},
    {0x10180, 0x3F3F0000},
    {0x10184, 3},
    {0x10188, 0x1809C0},
    {0x1018C, 0x840064},
    {0x10190, 0x3000004},
    {0x10194, 0x3F3F0000},
    {0x10198, 3},
    {0x1019C, 0x1809C0},
    {0x101A0, 0x840064},
    {0x101A4, 0x3000004},
    {0x101A8, 0x3F3F0000},
    {0x101AC, 3},
    {0x101B0, 0x1809C0},
    {0x101B4, 0x840064},
    {0x10284, 0x3F3F0000},
    {0x1028C, 0x180000},
    {0x10290, 0x600048},
    {0x10298, 0x3F3F0000},
    {0x102A0, 0x180000},
    {0x102A4, 0x600048},
    {0x102A8, 4},
    {0x102AC, 0x3F3F0000},
    {0x102B4, 0x128200},
    {0x102B8, 0x600048},
    {0x102BC, 4},
    {0x102C0, 0x3F3F0000},
    {0x102C8, 0x180200},
    {0x102CC, 0x600048},
    {0x1035C, 0x26},
    {0x10360, 0x3F3F0008},
    {0x10364, 1},
    {0x10368, 0x8000140},
};

/* Registers outside the MAC window. */
constexpr uint32_t EXT_MAC_CLK_CTRL = 0xB500CCu;     /* bit 10 PMAC 0, bit 11 PMAC 1: pulsed */
constexpr uint32_t EXT_MAC_TIMING_MODE = 0xB51048u;  /* written 2 */
constexpr uint32_t EXT_MAC_DMAC_CMN_CFG = 0x92123Cu; /* bit 22: enabled */
constexpr uint32_t EXT_MAC_REO_CFG0 = 0x94B0A0u;     /* written 1; then 0x94B0A4 to 0x94B0B4 */
constexpr uint32_t EXT_MAC_REO_CFG1 = 0x94B0A4u;
constexpr uint32_t EXT_MAC_REO_CFG2 = 0x94B0A8u;
constexpr uint32_t EXT_MAC_REO_CFG3 = 0x94B0ACu;
constexpr uint32_t EXT_MAC_REO_CFG4 = 0x94B0B0u;
constexpr uint32_t EXT_MAC_REO_CFG5 = 0x94B0B4u;

/* The MAC initialisation handshake of the MAC window. */
constexpr uint32_t EXT_MAC_HS_CTRL = 0x60F4u; /* bit 0 run, bit 1 done, bit 2 hold */
constexpr uint32_t EXT_MAC_HS_REQ = 0x6664u;
constexpr uint32_t EXT_MAC_HS_ACK = 0x6668u;
constexpr uint32_t EXT_MAC_UMAC_CFG_OFS = 0x6000u;
