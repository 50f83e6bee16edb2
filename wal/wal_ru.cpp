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
