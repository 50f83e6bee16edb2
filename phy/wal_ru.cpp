/*
 * Resource-unit geometry: the first and last 26-tone unit of each piece
 * of an RU.
 *
 * Each 80 MHz holds 37 units: two 20 MHz channels of 9 units, the centre
 * unit 18, two more channels of 9.  The sizes below a whole channel sit
 * inside one channel: RU52 k of a channel starts at unit 0, 2, 5 or 7 of
 * it, RU106 k at 0 or 5, the three RU52+26 are RU52 0 with unit 2, RU52 1
 * with the centre unit 4 and unit 6 with RU52 3, the two RU106+26 are
 * RU106 0 with unit 4 and unit 4 with RU106 1.  An RU of 242 tones or
 * more is a set of 20 MHz channels: the multi-RU sizes are the whole
 * block less one part (484+242: an 80 MHz less channel k; 996+484: a
 * 160 MHz less 484 k; 996+484+242: a 160 MHz less channel k;
 * 2x996+484: 240 MHz block b (80s 0-2 or 1-3) less its 484 j;
 * 3x996: the 320 MHz less 80 k; 3x996+484: the 320 MHz less 484 k).
 * Every RU's record is made when the image is built; a lookup reads it.
 */
#include "phy/wal_ru.h"

#include "platform/cmnos/cmnos_assert.h"

#include <array>
#include <cstring>

#include "platform/log/wlan_log.h"

namespace {

/* RUs of each size in 320 MHz (996+484+242 exists only in 160 MHz). */
constexpr uint8_t k_count[16] = {148, 64, 48, 32, 32, 16, 8, 16, 4, 8, 8, 2, 12, 4, 8, 1};

/* First unit of 20 MHz channel c (0 to 15). */
constexpr uint32_t chan_first(uint32_t c)
{
    const uint32_t in80 = c % 4;
    return 37 * (c / 4) + 9 * in80 + (in80 >= 2 ? 1u : 0u);
}

/* The 20 MHz channels of an RU of 242 tones or more. */
constexpr uint32_t chan_mask(uint32_t size, uint32_t i)
{
    switch (size) {
    case 5: return 1u << i;
    case 6: return 3u << (2 * i);
    case 7: return (0xFu & ~(1u << (i % 4))) << (4 * (i / 4));
    case 8: return 0xFu << (4 * i);
    case 9: return (0xFFu & ~(3u << (2 * (i % 4)))) << (8 * (i / 4));
    case 10: return 0xFFu & ~(1u << i);
    case 11: return 0xFFu << (8 * i);
    case 12: {
        const uint32_t b = i / 6, j = i % 6;
        return (0xFFFu << (4 * b)) & ~(3u << (2 * j + 4 * b));
    }
    case 13: return 0xFFFFu & ~(0xFu << (4 * i));
    case 14: return 0xFFFFu & ~(3u << (2 * i));
    default: return 0xFFFFu;
    }
}

struct piece {
    uint32_t first, last;
};

/* The pieces of a small RU (sizes 0 to 4): always one. */
constexpr piece small_piece(uint32_t size, uint32_t i)
{
    constexpr uint8_t k_ru52[4] = {0, 2, 5, 7};
    constexpr uint8_t k_mru52[3][2] = {{0, 2}, {2, 4}, {6, 8}};
    switch (size) {
    case 0: return {i, i};
    case 1: {
        const uint32_t f = chan_first(i / 4) + k_ru52[i % 4];
        return {f, f + 1};
    }
    case 2: {
        const uint32_t c = chan_first(i / 3);
        return {c + k_mru52[i % 3][0], c + k_mru52[i % 3][1]};
    }
    case 3: {
        const uint32_t f = chan_first(i / 2) + (i % 2 ? 5u : 0u);
        return {f, f + 3};
    }
    default: {
        const uint32_t f = chan_first(i / 2) + (i % 2 ? 4u : 0u);
        return {f, f + 4};
    }
    }
}

/* The pieces of a channel set: adjacent channels join, and so do the two
 * middle channels of an 80 MHz across its centre unit. */
constexpr uint32_t chan_pieces(uint32_t mask, piece *out)
{
    uint32_t n = 0;
    for (uint32_t c = 0; c < 16; c++) {
        if (!(mask & (1u << c)))
            continue;
        const uint32_t f = chan_first(c);
        if (n != 0 && (out[n - 1].last + 1 == f || (c % 4 == 2 && out[n - 1].last + 2 == f))) {
            out[n - 1].last = f + 8;
            continue;
        }
        if (n == 2)
            return 3;
        out[n++] = {f, f + 8};
    }
    return n;
}

/* The record of RU index i of a size: its pieces' first and last units
 * (two pieces: the second in the high bytes) and the number of pieces; all
 * zero for an RU that does not exist. */
struct ru_rec {
    uint8_t b[WAL_RU_REC_LEN];
};

constexpr ru_rec rec_of(uint32_t ru_size, uint32_t ru_index)
{
    ru_rec r{};
    piece p[2] = {};
    uint32_t n = 1;
    if (ru_size <= 4)
        p[0] = small_piece(ru_size, ru_index);
    else
        n = chan_pieces(chan_mask(ru_size, ru_index), p);
    if (n == 0 || n > 2)
        return r;
    const uint32_t first = n == 1 ? p[0].first : (p[0].first | p[1].first << 8);
    const uint32_t last = n == 1 ? p[0].last : (p[0].last | p[1].last << 8);
    r.b[0] = static_cast<uint8_t>(first);
    r.b[1] = static_cast<uint8_t>(first >> 8);
    r.b[2] = static_cast<uint8_t>(last);
    r.b[3] = static_cast<uint8_t>(last >> 8);
    r.b[4] = static_cast<uint8_t>(n);
    return r;
}

/* Where each size's records start in the table. */
constexpr auto k_start = [] {
    std::array<uint16_t, 17> a{};
    for (uint32_t s = 0; s < 16; s++)
        a[s + 1] = static_cast<uint16_t>(a[s] + k_count[s]);
    return a;
}();

/* Every RU's record, made when the image is built: a lookup reads one. */
constexpr auto k_table = [] {
    std::array<ru_rec, k_start[16]> t{};
    for (uint32_t s = 0; s < 16; s++)
        for (uint32_t i = 0; i < k_count[s]; i++)
            t[k_start[s] + i] = rec_of(s, i);
    return t;
}();

}  // namespace

uint32_t wal_ru_table_lookup(uint32_t ru_size, uint32_t ru_index, uint8_t *rec)
{
    if (ru_size >= 16 || ru_index >= k_count[ru_size]) {
        memset(rec, 0, WAL_RU_REC_LEN);
        return 0;
    }
    const ru_rec &r = k_table[k_start[ru_size] + ru_index];
    memcpy(rec, r.b, WAL_RU_REC_LEN);
    return r.b[4];
}

uint32_t wal_ru26_count(uint32_t bw, uint32_t mode)
{
    static const uint8_t k_units[5] = {9, 18, 37, 74, 148};
    if (mode > 1 || bw > 4 || (mode == 0 && bw == 4)) {
        cmnos_error_trace_record();
        return 9;
    }
    return k_units[bw];
}

uint32_t wal_ru_size_to_type(uint32_t size26, uint32_t mode)
{
    struct map_row {
        uint8_t size, type;
    };
    static constexpr map_row k_he[] = {{2, 1}, {4, 3}, {9, 5}, {18, 6}, {37, 8}, {74, 11}};
    static constexpr map_row k_eht[] = {{2, 1},
                                        {3, 2},
                                        {4, 3},
                                        {5, 4},
                                        {9, 5},
                                        {18, 6},
                                        {27, 7},
                                        {37, 8},
                                        {55, 9},
                                        {64, 10},
                                        {74, 11},
                                        {92, 12},
                                        {111, 13},
                                        {129, 14},
                                        {148, 15}};
    const map_row *rows = mode == 0 ? k_he : mode == 1 ? k_eht : nullptr;
    const size_t n = mode == 0 ? sizeof(k_he) / sizeof(k_he[0]) : sizeof(k_eht) / sizeof(k_eht[0]);
    if (rows == nullptr)
        return 0;
    for (size_t i = 0; i < n; i++)
        if (rows[i].size == size26)
            return rows[i].type;
    return 0;
}
