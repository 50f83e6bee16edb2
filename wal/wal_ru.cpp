/*
 * Resource-unit geometry: the first and last 26-tone unit of an RU.
 *
 * Each 80 MHz holds 37 units: two 20 MHz channels of 9 units, the centre
 * unit 18, two more channels of 9.  The sizes below a whole channel sit
 * inside one channel: RU52 k of a channel starts at unit 0, 2, 5 or 7 of
 * it, RU106 k at 0 or 5, RU52+26 at 2 or 4, RU106+26 at 0 or 4.  Larger
 * sizes start at their 40, 80 or 160 MHz boundary.
 */
#include "wal/wal_ru.h"

#include <cstring>

#include "platform/log/wlan_log.h"

namespace {

struct ru_size_row {
    uint8_t width; /* units covered */
    uint8_t count; /* RUs of the size in 320 MHz */
};

/* Single-piece sizes; width 0 marks the multi-piece ones. */
constexpr ru_size_row k_rows[16] = {
    {1, 148},
    {2, 64},
    {3, 32},
    {4, 32},
    {5, 32},
    {9, 16},
    {18, 8},
    {0, 0},
    {37, 4},
    {0, 0},
    {0, 0},
    {74, 2},
    {0, 0},
    {0, 0},
    {0, 0},
    {148, 1},
};

/* First unit of 20 MHz channel c (0 to 15). */
uint32_t chan_first(uint32_t c)
{
    const uint32_t in80 = c % 4;
    return 37 * (c / 4) + 9 * in80 + (in80 >= 2 ? 1u : 0u);
}

uint32_t first_unit(uint32_t size, uint32_t i)
{
    static const uint8_t k_ru52[4] = {0, 2, 5, 7};
    switch (size) {
    case 0: return i;
    case 1: return chan_first(i / 4) + k_ru52[i % 4];
    case 2: return chan_first(i / 2) + (i % 2 ? 4u : 2u);
    case 3: return chan_first(i / 2) + (i % 2 ? 5u : 0u);
    case 4: return chan_first(i / 2) + (i % 2 ? 4u : 0u);
    case 5: return chan_first(i);
    case 6: return 37 * (i / 2) + (i % 2 ? 19u : 0u);
    case 8: return 37 * i;
    case 11: return 74 * i;
    default: return 0;
    }
}

}  // namespace

uint32_t wal_ru_table_lookup(uint32_t ru_size, uint32_t ru_index, uint8_t *rec)
{
    memset(rec, 0, WAL_RU_REC_LEN);
    if (ru_size >= 16 || k_rows[ru_size].width == 0 || ru_index >= k_rows[ru_size].count)
        return 0;
    const uint32_t first = first_unit(ru_size, ru_index);
    const uint32_t last = first + k_rows[ru_size].width - 1;
    rec[0] = static_cast<uint8_t>(first);
    rec[1] = static_cast<uint8_t>(first >> 8);
    rec[2] = static_cast<uint8_t>(last);
    rec[3] = static_cast<uint8_t>(last >> 8);
    rec[4] = 1;
    return 1;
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

uint32_t wal_ru26_count(uint32_t bw, uint32_t mode)
{
    static constexpr uint8_t k_units[5] = {9, 18, 37, 74, 148};
    if (mode > 1) {
        WLAN_LOG(2u, 1u, "wal_ru26_count: mode %d bw %d", mode, bw);
        return 9;
    }
    const uint32_t max_bw = mode == 1 ? 4u : 3u;
    return bw <= max_bw ? k_units[bw] : 9u;
}
