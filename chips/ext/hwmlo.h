/*
 * The attached chip's multi-link ring forwarding pairs: for each ring the
 * recipe parks and restores, the base low register of its forwarding
 * pair (the high register is the next word), as offsets of the attached
 * chip's space.  The four TQM pairs sit one word above the integrated
 * chip's; the WBM, REO and LMAC ring pairs are where the integrated chip
 * has them.  Listed in the order the recipe parks them.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

struct ext_hwmlo_pair {
    uint8_t ring_id;
    uint8_t side; /* the ring record's endpoint the pair is restored from */
    uint32_t lo;
};
constexpr uint32_t EXT_HWMLO_PAIRS = 12u;
constexpr ext_hwmlo_pair EXT_HWMLO_PAIR[EXT_HWMLO_PAIRS] = {
    {36, 0, 0xA35364u},
    {37, 0, 0xA353F4u},
    {34, 0, 0xA3C6A4u},
    {35, 0, 0xA3C734u},
    {3, 0, 0x942874u},
    {4, 0, 0x942904u},
    {40, 1, 0xA35244u},
    {41, 1, 0xA352D4u},
    {38, 1, 0xA3C584u},
    {39, 1, 0xA3C614u},
    {5, 1, 0xA3818Cu},
    {6, 1, 0xA3821Cu},
};
constexpr uint32_t EXT_HWMLO_PAIR_HI = 4u;        /* the high register's distance */
constexpr uint32_t EXT_HWMLO_PARK_OFS = 0x19114u; /* the parking register in the MAC window */
constexpr uint32_t EXT_HWMLO_PARK_MASK = 0xFFFFFFu;
constexpr uint32_t EXT_HWMLO_PARK_HI = 16u;
/* The ring ids of the main table's multi-link rings and of the second
 * table's IPC rings. */
constexpr uint32_t EXT_HWMLO_RING_FIRST = 34u, EXT_HWMLO_RING_LAST = 41u;
constexpr uint32_t EXT_HWMLO_IPC_FIRST = 3u, EXT_HWMLO_IPC_LAST = 6u;
/* The recipe's busy words in the MAC window: the WSI block (bits 0-3)
 * and the third block (bits 0-2). */
constexpr uint32_t EXT_HWMLO_WSI_BUSY = 0x24170u;
constexpr uint32_t EXT_HWMLO_THIRD_BUSY = 0x243A0u;
