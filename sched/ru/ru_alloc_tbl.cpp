/*
 * The RU allocator's vocabulary: RU sizes and their tones and units, the
 * RUs of each size per bandwidth, the usable size lists, unit-to-size
 * rounding, and the tone map of a pattern (a bitmap of the 26-tone units
 * in use) with the operations that sizing, placement and the MRU steps
 * use.  The geometry of each RU comes from the transmit path's RU table
 * (wal_ru_table_lookup).
 *
 * Pure functions of their arguments apart from the tone map they are
 * given; "WLAN_SCHED0".  A size, generation or category outside its table
 * records an error trace and takes its default; no operation writes
 * outside the map.
 */
#include "phy/wal_ru.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_bits.h"
#include "sched/ru_alloc.h"

#include <cmath>

namespace {

constexpr uint16_t k_tones[RU_SIZES] = {
    26, 52, 78, 106, 132, 242, 484, 726, 996, 1480, 1722, 1992, 2476, 2988, 3472, 3984};
constexpr uint8_t k_full[RU_BWS] = {5, 6, 8, 11, 15};

constexpr uint8_t k_he_count[RU_BWS][RU_SIZES] = {
    {9, 4, 0, 2, 0, 1},
    {18, 8, 0, 4, 0, 2, 1},
    {37, 16, 0, 8, 0, 4, 2, 0, 1},
    {74, 32, 0, 16, 0, 8, 4, 0, 2, 0, 0, 1},
    {},
};
constexpr uint8_t k_eht_count[RU_BWS][RU_SIZES] = {
    {9, 4, 3, 2, 2, 1},
    {18, 8, 6, 4, 4, 2, 1},
    {37, 16, 12, 8, 8, 4, 2, 4, 1},
    {74, 32, 24, 16, 16, 8, 4, 8, 2, 4, 8, 1},
    {148, 64, 48, 32, 32, 16, 8, 16, 4, 8, 0, 2, 12, 4, 8, 1},
};

struct size_list {
    uint8_t sizes[RU_SIZES];
    uint8_t len[RU_BWS];
};
constexpr size_list k_lists[5] = {
    {{0, 1, 3, 5, 6, 8, 11}, {4, 5, 6, 7, 0}},
    {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}, {6, 7, 9, 11, 15}},
    {{0, 1, 3, 5, 6, 8, 11, 15}, {4, 5, 6, 7, 8}},
    {{0, 1, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}, {4, 5, 7, 9, 13}},
    {{0, 1, 2, 3, 4, 5, 6, 8, 11, 15}, {6, 7, 8, 9, 10}},
};

struct ranges {
    uint32_t n;
    uint32_t first[2], last[2];
};

ranges ru_ranges(uint32_t size, uint32_t index)
{
    uint8_t rec[WAL_RU_REC_LEN];
    ranges r{};
    r.n = wal_ru_table_lookup(size, index, rec);
    const uint32_t f = rec[0] | rec[1] << 8, l = rec[2] | rec[3] << 8;
    if (r.n == 1) {
        r.first[0] = f;
        r.last[0] = l;
    } else if (r.n == 2) {
        r.first[0] = f & 0xFFu;
        r.first[1] = f >> 8;
        r.last[0] = l & 0xFFu;
        r.last[1] = l >> 8;
    }
    return r;
}

/* The bits of units first..last (first <= last, both in one word) in
 * their word. */
uint64_t span_bits(uint32_t first, uint32_t last) { return (~0ull >> (63u - last % 64)) & (~0ull << (first % 64)); }

/* The 20 MHz channel of a unit; an 80 MHz centre unit belongs to
 * whichever middle channel the mask allows (the lower one first). */
uint32_t unit_chan(uint32_t u, uint32_t mask)
{
    const uint32_t s = u / 37, r = u % 37;
    if (r == 18) {
        const uint32_t lo = 4 * s + 1;
        return (mask & (1u << lo)) || !(mask & (2u << lo)) ? lo : lo + 1;
    }
    return 4 * s + (r < 9 ? 0u : r < 18 ? 1u : r < 28 ? 2u : 3u);
}

}  // namespace

uint32_t ru_alloc_size_tones(uint32_t size) { return size < RU_SIZES ? k_tones[size] : 0u; }
uint32_t ru_alloc_full_size(uint32_t bw) { return bw < RU_BWS ? k_full[bw] : 5u; }

uint32_t ru_alloc_ru_count(uint32_t bw, uint32_t size, uint32_t gen)
{
    if (bw >= RU_BWS || size >= RU_SIZES || gen > RU_GEN_EHT)
        return 0;
    return gen == RU_GEN_EHT ? k_eht_count[bw][size] : k_he_count[bw][size];
}

const uint8_t *ru_alloc_ru_size_list(uint32_t bw, uint32_t gen, uint32_t selector, uint32_t *len)
{
    uint32_t v = 0;
    if (gen == RU_GEN_EHT) {
        static const uint8_t k_var[4] = {2, 4, 3, 1};
        v = k_var[selector & 3u];
    } else if (gen != RU_GEN_HE) {
        cmnos_error_trace_record();
    }
    if (bw >= RU_BWS) {
        cmnos_error_trace_record();
        *len = 0;
        return k_lists[0].sizes;
    }
    *len = k_lists[v].len[bw];
    return k_lists[v].sizes;
}

uint32_t ru_alloc_ru_first_unit(uint32_t size, uint32_t index)
{
    const ranges r = ru_ranges(size, index);
    return r.n != 0 ? r.first[0] : 0xFFu;
}

uint32_t ru_alloc_ru_unit_ranges(uint32_t size, uint32_t index, int32_t first[2], int32_t last[2])
{
    const ranges r = ru_ranges(size, index);
    for (uint32_t k = 0; k < r.n && k < 2; k++)
        first[k] = (int32_t)r.first[k], last[k] = (int32_t)r.last[k];
    return r.n <= 2 ? r.n : 0u;
}

uint32_t ru_alloc_ru_chan_mask(uint32_t size, uint32_t index)
{
    const ranges r = ru_ranges(size, index);
    uint32_t mask = 0;
    for (uint32_t k = 0; k < r.n; k++) {
        const uint32_t a = unit_chan(r.first[k], 0xFFFFu), b = unit_chan(r.last[k], 0);
        for (uint32_t c = a; c <= b && c < 16; c++)
            mask |= 1u << c;
    }
    return mask;
}

void ru_alloc_tone_map_init(ru_tone_map *m, uint32_t bw, uint32_t gen)
{
    if (gen > RU_GEN_EHT || bw >= RU_BWS || (gen == RU_GEN_HE && bw == 4)) {
        cmnos_error_trace_record();
        return;
    }
    *m = ru_tone_map{};
    m->bw = bw;
    m->gen = gen;
    const uint32_t units = wal_ru26_count(bw, gen);
    m->n_words = (units + 63) / 64;
    /* The units past the bandwidth up to the end of the last word. */
    if (units % 64 != 0)
        m->bits[m->n_words - 1] |= ~0ull << (units % 64);
    uint32_t len = 0;
    const uint8_t *l = ru_alloc_ru_size_list(bw, gen, 3, &len);
    for (uint32_t i = 0; i < len; i++) {
        const uint32_t n = ru_alloc_ru_count(bw, l[i], gen);
        m->hi[l[i]] = (uint8_t)(n != 0 ? n - 1 : 0);
    }
}

uint32_t ru_alloc_tone_map_is_free(const ru_tone_map *m, uint32_t size, uint32_t index)
{
    const ranges r = ru_ranges(size, index);
    /* Each piece a word at a time: free when every unit lies inside the
     * map and none is in use. */
    for (uint32_t k = 0; k < r.n && k < 2; k++) {
        const uint32_t f = r.first[k], l = r.last[k];
        if (f > l)
            continue;
        if (l >= 64 * m->n_words)
            return 0;
        for (uint32_t a = f; a <= l; a = (a | 63u) + 1u) {
            const uint32_t b = (a | 63u) < l ? (a | 63u) : l;
            if (m->bits[a / 64] & span_bits(a, b))
                return 0;
        }
    }
    return 1;
}

void ru_alloc_tone_map_mark(ru_tone_map *m, uint32_t size, uint32_t index)
{
    const ranges r = ru_ranges(size, index);
    /* Each piece a word at a time, up to the map's end. */
    const uint32_t units = 64 * m->n_words;
    for (uint32_t k = 0; k < r.n && k < 2 && units != 0; k++) {
        const uint32_t l = r.last[k] < units ? r.last[k] : units - 1u;
        for (uint32_t a = r.first[k]; a <= l; a = (a | 63u) + 1u) {
            const uint32_t b = (a | 63u) < l ? (a | 63u) : l;
            m->bits[a / 64] |= span_bits(a, b);
        }
    }
    if (size >= RU_SIZES)
        return;
    if (m->lo[size] == index)
        m->lo[size] = (uint8_t)(index + 1);
    if (m->hi[size] == index && m->hi[size] != 0)
        m->hi[size] = (uint8_t)(index - 1);
}

int32_t ru_alloc_tone_map_claim(ru_tone_map *m, uint32_t index, uint32_t size, uint32_t *out_size)
{
    if (m->gen == RU_GEN_EHT && size == 0 && (index == 18 || index == 55 || index == 92 || index == 129))
        return -1;
    if (index >= ru_alloc_ru_count(m->bw, size, m->gen) || !ru_alloc_tone_map_is_free(m, size, index))
        return -1;
    ru_alloc_tone_map_mark(m, size, index);
    if (out_size != nullptr)
        *out_size = size;
    return (int32_t)index;
}

int32_t ru_alloc_tone_map_next_free(ru_tone_map *m, uint32_t size, int32_t start)
{
    const uint32_t n = ru_alloc_ru_count(m->bw, size, m->gen);
    if (n == 0)
        return -1;
    const bool cursor = start < 0;
    const uint32_t from = cursor ? m->lo[size] : (uint32_t)start;
    int32_t found = -1;
    if (size == 0) {
        for (uint32_t w = from / 64; w < m->n_words && found < 0; w++) {
            uint64_t free = ~m->bits[w];
            if (w == from / 64)
                free &= ~0ull << (from % 64);
            if (free != 0) {
                const uint32_t u = 64 * w + cmnos_lowest_set_bit64(free);
                if (u < n)
                    found = (int32_t)u;
            }
        }
    } else {
        for (uint32_t i = from; i < n && found < 0; i++)
            if (ru_alloc_tone_map_is_free(m, size, i))
                found = (int32_t)i;
    }
    if (cursor)
        m->lo[size] = (uint8_t)(found >= 0 ? (uint32_t)found : n - 1);
    return found;
}

int32_t ru_alloc_unit_to_ru_index(uint32_t unit, uint32_t size, uint32_t gen)
{
    if (size == 0)
        return (int32_t)unit;
    const uint32_t n = ru_alloc_ru_count(gen == RU_GEN_EHT ? 4u : 3u, size, gen);
    for (uint32_t i = 0; i < n; i++) {
        const ranges r = ru_ranges(size, i);
        for (uint32_t k = 0; k < r.n; k++)
            if (unit >= r.first[k] && unit <= r.last[k])
                return (int32_t)i;
    }
    return -1;
}

uint32_t ru_alloc_units_to_ru_size(uint32_t category, uint32_t n)
{
    struct th {
        uint8_t over, size;
    };
    static const th k_c0[] = {{147, 15}, {73, 11}, {36, 8}, {17, 6}, {8, 5}, {3, 3}, {1, 1}};
    static const th k_c1[] = {{74, 15}, {37, 11}, {18, 8}, {9, 6}, {4, 5}, {2, 3}, {1, 1}};
    static const th k_c2[] = {{111, 15}, {55, 11}, {27, 8}, {13, 6}, {6, 5}, {3, 3}, {1, 1}};
    static const th k_c3[] = {{129, 15}, {111, 14}, {92, 13}, {74, 12}, {55, 11}, {37, 9}, {27, 8}, {18, 7}};
    static const th k_c4[] = {{147, 15}, {128, 14}, {110, 13}, {91, 12}, {73, 11}, {54, 9}, {36, 8}, {26, 7}};
    if (category > 4) {
        cmnos_error_trace_record();
        category = 2;
    }
    const th *t = category == 0 ? k_c0 : category == 1 ? k_c1 : category == 2 ? k_c2 : category == 3 ? k_c3 : k_c4;
    const uint32_t len = category >= 3 ? 8u : 7u;
    for (uint32_t i = 0; i < len; i++)
        if (n > t[i].over)
            return t[i].size;
    if (category == 3)
        return ru_alloc_units_to_ru_size(1, n);
    if (category == 4)
        return ru_alloc_units_to_ru_size(0, n);
    return 0;
}

int32_t ru_alloc_tones_to_ru_size(uint32_t tones, uint32_t gen)
{
    if (gen == RU_GEN_EHT) {
        for (uint32_t s = 0; s < RU_SIZES; s++)
            if (k_tones[s] == tones)
                return (int32_t)s;
        return -1;
    }
    static const uint8_t k_he[7] = {0, 1, 3, 5, 6, 8, 11};
    if (tones < 7)
        return k_he[tones];
    for (uint32_t i = 0; i < 7; i++)
        if (k_tones[k_he[i]] == tones)
            return k_he[i];
    return -1;
}

int32_t ru_alloc_per_ru_power(int32_t power, uint32_t size, uint32_t bw)
{
    static const float k_log10[RU_SIZES] = {1.41497f,
                                            1.71600f,
                                            1.89209f,
                                            2.02531f,
                                            2.12057f,
                                            2.38382f,
                                            2.68485f,
                                            2.86094f,
                                            2.99826f,
                                            3.17026f,
                                            3.23603f,
                                            3.29929f,
                                            3.39375f,
                                            3.47538f,
                                            3.54058f,
                                            3.60032f};
    const uint32_t full = ru_alloc_full_size(bw);
    if (size > full || size >= RU_SIZES)
        return power;
    return (int32_t)((float)power + 10.0f * k_log10[full] - 10.0f * k_log10[size]);
}

namespace {

/* Builds an allowed-RU table from ranges of RU indexes per size. */
struct allowed_builder {
    ru_allowed_rus t{};
    explicit constexpr allowed_builder(uint32_t bw) { t.bw = bw; }
    constexpr allowed_builder &r(uint32_t size, uint32_t lo, uint32_t hi)
    {
        for (uint32_t i = lo; i <= hi; i++) {
            if (size == 0)
                t.ru26[i / 64] |= 1ull << (i % 64);
            else
                t.size[size < 10 ? size - 1 : size - 2] |= 1ull << i;
        }
        return *this;
    }
    /* The 78-tone (52+26) MRUs 0, the pairs 3k-1 and 3k for k = 1..n,
     * and last. */
    constexpr allowed_builder &mru78_pairs(uint32_t n, uint32_t last)
    {
        r(2, 0, 0);
        for (uint32_t k = 1; k <= n; k++)
            r(2, 3 * k - 1, 3 * k);
        return r(2, last, last);
    }
};

constexpr ru_allowed_rus k_allowed[RU_ALLOWED_TABLES] = {
    /* HE 20 MHz-only peers */
    allowed_builder(1).r(0, 0, 3).r(0, 5, 12).r(0, 14, 17).r(1, 0, 7).r(3, 0, 3).r(5, 0, 1).t,
    allowed_builder(2)
        .r(0, 0, 3)
        .r(0, 5, 8)
        .r(0, 10, 12)
        .r(0, 14, 17)
        .r(0, 19, 22)
        .r(0, 24, 26)
        .r(0, 28, 31)
        .r(0, 33, 36)
        .r(1, 0, 3)
        .r(1, 5, 10)
        .r(1, 12, 15)
        .r(3, 0, 1)
        .r(3, 3, 4)
        .r(3, 6, 7)
        .r(5, 0, 3)
        .t,
    allowed_builder(3)
        .r(0, 0, 3)
        .r(0, 5, 8)
        .r(0, 10, 12)
        .r(0, 14, 17)
        .r(0, 19, 22)
        .r(0, 24, 26)
        .r(0, 28, 31)
        .r(0, 33, 40)
        .r(0, 42, 45)
        .r(0, 47, 49)
        .r(0, 51, 54)
        .r(0, 56, 59)
        .r(0, 61, 63)
        .r(0, 65, 68)
        .r(0, 70, 73)
        .r(1, 0, 3)
        .r(1, 5, 10)
        .r(1, 12, 19)
        .r(1, 21, 26)
        .r(1, 28, 31)
        .r(3, 0, 1)
        .r(3, 3, 4)
        .r(3, 6, 9)
        .r(3, 11, 12)
        .r(3, 14, 15)
        .r(5, 0, 7)
        .t,
    /* HE 80 MHz with channel 3, 2, 1 or 0 punctured */
    allowed_builder(2).r(0, 0, 23).r(1, 0, 9).r(3, 0, 4).r(5, 0, 1).r(6, 0, 0).t,
    allowed_builder(2)
        .r(0, 0, 18)
        .r(0, 28, 36)
        .r(1, 0, 7)
        .r(1, 12, 15)
        .r(3, 0, 3)
        .r(3, 6, 7)
        .r(5, 0, 1)
        .r(5, 3, 3)
        .r(6, 0, 0)
        .t,
    allowed_builder(2)
        .r(0, 0, 8)
        .r(0, 19, 36)
        .r(1, 0, 3)
        .r(1, 8, 15)
        .r(3, 0, 1)
        .r(3, 4, 7)
        .r(5, 0, 0)
        .r(5, 2, 3)
        .r(6, 1, 1)
        .t,
    allowed_builder(2).r(0, 13, 36).r(1, 6, 15).r(3, 3, 7).r(5, 6, 7).r(6, 1, 1).t,
    /* EHT 20 MHz-only peers */
    allowed_builder(1)
        .r(0, 0, 3)
        .r(0, 5, 12)
        .r(0, 14, 17)
        .r(1, 0, 7)
        .r(2, 0, 0)
        .r(2, 2, 3)
        .r(2, 5, 5)
        .r(3, 0, 3)
        .r(5, 0, 1)
        .t,
    allowed_builder(2)
        .r(0, 0, 3)
        .r(0, 5, 12)
        .r(0, 14, 22)
        .r(0, 24, 31)
        .r(0, 33, 36)
        .r(1, 0, 15)
        .r(2, 0, 0)
        .r(2, 2, 3)
        .r(2, 5, 6)
        .r(2, 8, 9)
        .r(2, 11, 11)
        .r(3, 0, 7)
        .r(5, 0, 3)
        .t,
    allowed_builder(3)
        .r(0, 0, 3)
        .r(0, 5, 12)
        .r(0, 14, 22)
        .r(0, 24, 31)
        .r(0, 33, 40)
        .r(0, 42, 49)
        .r(0, 51, 59)
        .r(0, 61, 68)
        .r(0, 70, 73)
        .r(1, 0, 31)
        .mru78_pairs(7, 23)
        .r(3, 0, 15)
        .r(5, 0, 7)
        .t,
    allowed_builder(4)
        .r(0, 0, 3)
        .r(0, 5, 12)
        .r(0, 14, 22)
        .r(0, 24, 31)
        .r(0, 33, 40)
        .r(0, 42, 49)
        .r(0, 51, 59)
        .r(0, 61, 68)
        .r(0, 70, 77)
        .r(0, 79, 86)
        .r(0, 88, 96)
        .r(0, 98, 105)
        .r(0, 107, 114)
        .r(0, 116, 123)
        .r(0, 125, 133)
        .r(0, 135, 142)
        .r(0, 144, 147)
        .r(1, 0, 63)
        .mru78_pairs(15, 47)
        .r(3, 0, 31)
        .r(5, 0, 15)
        .t,
};

}  // namespace

const ru_allowed_rus *ru_alloc_allowed_table(uint32_t id) { return id < RU_ALLOWED_TABLES ? &k_allowed[id] : nullptr; }

uint32_t ru_alloc_allowed_has(const ru_allowed_rus *t, uint32_t size, uint32_t index)
{
    if (size == 0)
        return index < 192 ? (uint32_t)(t->ru26[index / 64] >> (index % 64) & 1u) : 0u;
    if (size == 10 || size >= RU_SIZES || index >= 64)
        return 0;
    return (uint32_t)(t->size[size < 10 ? size - 1 : size - 2] >> index & 1u);
}

uint32_t ru_alloc_ru_allowed(uint32_t bw, uint32_t size, uint32_t index, const ru_user_limits *lim, uint32_t use_group,
                             uint32_t gen)
{
    if (size == 0 && gen == RU_GEN_EHT && (index == 18 || index == 55 || index == 92 || index == 129))
        return 0;
    if (size == 0 && gen == RU_GEN_HE && (bw == 2 || bw == 3)) {
        if (index == 18 && !(lim->chan_mask & 0x6u))
            return 0;
        if (index == 55 && !(lim->chan_mask & 0x60u))
            return 0;
    }
    const uint32_t allowed = use_group ? lim->seg_mask : lim->chan_mask;
    const ranges r = ru_ranges(size, index);
    for (uint32_t k = 0; k < r.n; k++) {
        const uint32_t a = unit_chan(r.first[k], allowed), b = unit_chan(r.last[k], allowed);
        for (uint32_t c = a; c <= b && c < 16; c++)
            if (!(allowed & (1u << c)))
                return 0;
    }
    if (lim->allowed != nullptr && !ru_alloc_allowed_has(lim->allowed, size, index))
        return 0;
    if (size == 0 && !lim->centre_ok && ((bw == 0 && index == 4) || index == 18 || index == 55))
        return 0;
    return 1;
}
