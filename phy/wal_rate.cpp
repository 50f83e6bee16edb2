/*
 * Lookups on the rate table (wal_rate.h): rate_code to rix by bandwidth,
 * table classes and rate-mask positions, kbit/s by guard interval and by
 * RU, symbol times, bytes in a duration, and the legacy codes.
 *
 * Called per PPDU from the transmit, completion and receive paths, by rate
 * control and by the scheduler, on any thread: table reads and integer
 * arithmetic, with one single-precision multiplication in
 * wal_rate_code_to_kbps.  Codes and bandwidths may come from the host, a
 * peer or the air: a value outside the table gives the no-rate answer
 * (WAL_RATE_NONE, 0, -1) and never a read past a table.  Only a bandwidth
 * index of BW_CNT or more and the mask lookups assert.
 */
#include "phy/wal_rate.h"

#include <algorithm>
#include <cstdint>

#include "platform/cmnos/cmnos_assert.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_rate"

namespace {

/* Rows per table class; the classes follow each other in the table. */
constexpr uint16_t k_class_rows[WAL_RATE_CLASS_CNT] = {
    4, 8, 16, 16, 24, 24, 24, 24, 28, 28, 28, 28, 32, 32, 32, 32, 32};

struct class_firsts {
    uint16_t v[WAL_RATE_CLASS_CNT + 1];
};
constexpr class_firsts make_firsts()
{
    class_firsts f{};
    for (uint32_t c = 0; c < WAL_RATE_CLASS_CNT; c++)
        f.v[c + 1] = static_cast<uint16_t>(f.v[c] + k_class_rows[c]);
    return f;
}
/* first rix of class c at [c]; [17] is the end of the table. */
constexpr class_firsts k_first = make_firsts();
static_assert(k_first.v[WAL_RATE_CLASS_CNT] == RATE_TABLE_SIZE, "the classes fill the table");
static_assert(k_first.v[WAL_RATE_CLASS_EHT20] == EHT_20_RATE_TABLE_INDEX, "EHT starts at row 252");

/* Data subcarriers by RU-size index. */
constexpr uint16_t k_ru_subcarriers[WAL_RATE_RU_SIZE_CNT] = {
    24, 48, 72, 102, 126, 234, 468, 702, 980, 1448, 1682, 1960, 2428, 2940, 3408, 3920};
/* Bits per subcarrier and coding rate in twelfths by MCS 0 to 13. */
#define WAL_RATE_RU_MCS_CNT 14u
constexpr uint8_t k_bits_per_sc[WAL_RATE_RU_MCS_CNT] = {1, 2, 2, 4, 4, 6, 6, 6, 8, 8, 10, 10, 12, 12};
constexpr uint8_t k_coding_12ths[WAL_RATE_RU_MCS_CNT] = {6, 6, 9, 6, 9, 8, 9, 10, 9, 10, 9, 10, 9, 10};
/* Reciprocal HE/EHT symbol time (1/µs) by GI index. */
constexpr float k_he_sym_recip[WAL_RATE_GI_CNT] = {1.0f / 13.6f, 1.0f / 13.2f, 1.0f / 14.4f, 1.0f / 16.0f};

/* The legacy rates in ascending order (1, 2, 5.5, 6, 9, 11, 12, 18, 24,
 * 36, 48, 54 Mbit/s), as rix. */
constexpr uint8_t k_legacy_ascending[WAL_RATE_LEGACY_CNT] = {3, 2, 1, 7, 11, 0, 6, 10, 5, 9, 4, 8};

/* rate_code by legacy index + 12 x preamble. */
constexpr uint16_t k_legacy_code[2 * WAL_RATE_LEGACY_CNT] = {
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WIFIOFDM_6_MBPS_E,
    WIFIOFDM_9_MBPS_E,
    WIFIOFDM_12_MBPS_E,
    WIFIOFDM_18_MBPS_E,
    WIFIOFDM_24_MBPS_E,
    WIFIOFDM_36_MBPS_E,
    WIFIOFDM_48_MBPS_E,
    WIFIOFDM_54_MBPS_E,
    0x103,
    0x102,
    0x101,
    0x100,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
    WAL_RATE_LEGACY_INVALID,
};

/* The largest PPDU in bytes of a table class. */
uint32_t class_byte_cap(uint32_t table_class)
{
    if (table_class <= WAL_RATE_CLASS_OFDM)
        return 2304;
    if (table_class <= WAL_RATE_CLASS_HT40)
        return 65535;
    if (table_class < WAL_RATE_CLASS_HE20)
        return 1048575;
    if (table_class < WAL_RATE_CLASS_EHT20)
        return 4194303;
    return 15523200;
}

uint32_t mask_idx_of_class(uint32_t table_class) { return table_class <= WAL_RATE_CLASS_OFDM ? 0u : table_class - 1u; }

/* kbit/s on an RU at GI 0.8 µs by the 13.6 µs integer rule: MCS 0 to 13. */
uint32_t he_ru_kbps(uint32_t mcs, uint32_t nss_minus_1, uint32_t ru_size)
{
    const uint64_t y = static_cast<uint64_t>(nss_minus_1 + 1) * 1000u * k_bits_per_sc[mcs] * k_ru_subcarriers[ru_size] *
                       k_coding_12ths[mcs] / 12u;
    return static_cast<uint32_t>(y * 10u / 136u);
}

}  // namespace

/* ---- index lookups ---------------------------------------------------------------------------- */

uint32_t wal_rate_get_table_class(uint32_t rate_code, uint32_t bw)
{
    switch (wal_rc_preamble(rate_code)) {
    case WAL_RATE_PREAMBLE_CCK: return WAL_RATE_CLASS_CCK;
    case WAL_RATE_PREAMBLE_HT: return bw == WAL_RATE_BW_20 ? WAL_RATE_CLASS_HT20 : WAL_RATE_CLASS_HT40;
    case WAL_RATE_PREAMBLE_VHT: return bw < WAL_RATE_BW_320 ? WAL_RATE_CLASS_VHT20 + bw : WAL_RATE_CLASS_NONE;
    case WAL_RATE_PREAMBLE_HE: return bw < WAL_RATE_BW_320 ? WAL_RATE_CLASS_HE20 + bw : WAL_RATE_CLASS_NONE;
    case WAL_RATE_PREAMBLE_EHT: return bw < BW_CNT ? WAL_RATE_CLASS_EHT20 + bw : WAL_RATE_CLASS_NONE;
    default: return WAL_RATE_CLASS_OFDM;
    }
}

uint16_t rt_code_to_index(uint32_t rate_code, uint32_t width)
{
    A_ASSERT(width < BW_CNT);
    const uint32_t table_class = wal_rate_get_table_class(rate_code, width);
    if (table_class >= WAL_RATE_CLASS_CNT)
        return WAL_RATE_NONE;
    const uint32_t base = k_first.v[table_class];
    const uint32_t mcs = wal_rc_mcs(rate_code);
    const uint32_t nss = wal_rc_nss(rate_code);
    uint32_t off;
    switch (wal_rc_preamble(rate_code)) {
    case WAL_RATE_PREAMBLE_OFDM: off = mcs; break;
    case WAL_RATE_PREAMBLE_CCK: off = mcs & ~WAL_RATE_CCK_SHORT_PREAMBLE; break;
    case WAL_RATE_PREAMBLE_HT: off = nss <= 1 && mcs < 8 ? 8 * nss + mcs : WAL_RATE_NONE; break;
    case WAL_RATE_PREAMBLE_VHT: off = nss <= 1 && mcs < 12 ? 12 * nss + mcs : WAL_RATE_NONE; break;
    case WAL_RATE_PREAMBLE_HE: off = nss <= 1 && mcs < 14 ? 14 * nss + mcs : WAL_RATE_NONE; break;
    case WAL_RATE_PREAMBLE_EHT:
        /* MCS 14 and 15 open each stream's block. */
        off = nss <= 1 && mcs < 16 ? 16 * nss + (mcs + 2) % 16 : WAL_RATE_NONE;
        break;
    default: off = 0; break;
    }
    /* An offset past the class would land in another class's rows. */
    if (off >= k_class_rows[table_class])
        return WAL_RATE_NONE;
    return static_cast<uint16_t>(base + off);
}

uint16_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t width) { return rt_code_to_index(rate_code, width); }

/* ---- rate masks ------------------------------------------------------------------------------- */

uint32_t rt_get_rix_limits_from_mask_idx(uint32_t *last_rix, uint32_t *first_rix, uint32_t idx)
{
    A_ASSERT(idx < WHAL_RC_MASK_IDX_MAX);
    /* Mask 0 spans the CCK and OFDM classes, mask m the class m + 1. */
    const uint32_t first = idx == 0 ? 0u : k_first.v[idx + 1];
    const uint32_t last = k_first.v[idx + 2] - 1u;
    if (last_rix != nullptr)
        *last_rix = last;
    if (first_rix != nullptr)
        *first_rix = first;
    return first;
}

const wal_rate_row *rt_get_rc_mask_bit_idx_from_rix(const wal_rate_tbl *table, uint32_t rix, uint32_t *bit)
{
    A_ASSERT(rix < RATE_TABLE_SIZE);
    const wal_rate_row *row = &table->rows[rix];
    const uint32_t first = rt_get_rix_limits_from_mask_idx(nullptr, nullptr, mask_idx_of_class(row->table_class));
    const uint32_t bit_idx = rix - first;
    A_ASSERT(bit_idx < A_RATEMASK_NUM_BITS);
    if (bit != nullptr)
        *bit = bit_idx;
    return row;
}

void wal_rate_get_tbl_entry(const wal_rate_tbl *table, uint32_t rix, uint32_t *mask_idx, uint32_t *bit)
{
    const wal_rate_row *row = rt_get_rc_mask_bit_idx_from_rix(table, rix, bit);
    if (mask_idx != nullptr)
        *mask_idx = mask_idx_of_class(row->table_class);
}

/* ---- rates -------------------------------------------------------------------------------------- */

uint32_t wal_rate_get_bw_flags(const wal_rate_tbl *table, uint32_t rix)
{
    if (rix >= RATE_TABLE_SIZE)
        return 0;
    const uint32_t c = table->rows[rix].table_class;
    uint32_t bw;
    if (c <= WAL_RATE_CLASS_HT20)
        bw = WAL_RATE_BW_20;
    else if (c == WAL_RATE_CLASS_HT40)
        bw = WAL_RATE_BW_40;
    else if (c < WAL_RATE_CLASS_HE20)
        bw = c - WAL_RATE_CLASS_VHT20;
    else if (c < WAL_RATE_CLASS_EHT20)
        bw = c - WAL_RATE_CLASS_HE20;
    else if (c < WAL_RATE_CLASS_CNT)
        bw = c - WAL_RATE_CLASS_EHT20;
    else
        bw = WAL_RATE_BW_20;
    return bw << WAL_RC_FLAG_BW_SHIFT;
}

uint32_t wal_rate_get_kbps_by_gi(uint32_t rix, uint32_t rc_flags)
{
    if (rix >= RATE_TABLE_SIZE)
        return 0;
    const wal_rate_row &row = wal_rate_table.rows[rix];
    const uint32_t gi = wal_rc_flags_gi(rc_flags);
    if ((rc_flags & WAL_RC_FLAG_DCM) != 0 && gi != WAL_RATE_GI_0_4)
        return row.kbps[WAL_RATE_GI_0_8] / 2;
    return row.kbps[gi];
}

uint32_t wal_rate_code_to_kbps(uint32_t rix, uint32_t rc_flags, uint32_t ru_size_idx)
{
    if (rix >= RATE_TABLE_SIZE || ru_size_idx >= WAL_RATE_RU_SIZE_CNT)
        return 0;
    const uint32_t code = wal_rate_table.rows[rix].rate_code;
    uint32_t mcs = wal_rc_mcs(code);
    /* EHT MCS 14 and 15 (the only codes of the table past MCS 13) are a
     * quarter and half of MCS 0. */
    uint32_t divisor = 1;
    if (mcs >= WAL_RATE_RU_MCS_CNT) {
        divisor = mcs == WAL_RATE_EHT_MCS_DUP_DCM ? 4u : 2u;
        mcs = 0;
    }
    uint32_t s = k_ru_subcarriers[ru_size_idx];
    if ((rc_flags & WAL_RC_FLAG_DCM) != 0)
        s >>= 1;
    const uint32_t x = s * k_bits_per_sc[mcs] * k_coding_12ths[mcs] * (wal_rc_nss(code) + 1) * 1000u / 12u;
    const float kbps = static_cast<float>(x) * k_he_sym_recip[wal_rc_flags_gi(rc_flags)];
    return static_cast<uint32_t>(kbps) / divisor;
}

int32_t wal_rate_ru_alloc_to_ru_size(uint32_t ru_alloc)
{
    const uint32_t idx = (ru_alloc >> 1) & 0x7Fu;
    if (idx == 76 || idx == 81 || idx == 87 || idx == 88 || idx >= 107)
        cmnos_error_trace_record();
    if (idx <= 36)
        return 0;
    if (idx <= 52)
        return 1;
    if (idx <= 60)
        return 3;
    if (idx <= 64)
        return 5;
    if (idx <= 66)
        return 6;
    if (idx <= 69) {
        static const int8_t k_full[3] = {8, 11, 15};
        return k_full[idx - 67];
    }
    if (idx <= 80)
        return 2;
    if (idx <= 89)
        return 4;
    if (idx <= 93)
        return 7;
    if (idx <= 95)
        return 9;
    if (idx <= 99)
        return 10;
    if (idx <= 103)
        return 12;
    if (idx == 104)
        return 13;
    if (idx <= 106)
        return 14;
    return -1;
}

uint32_t wal_ru_units_get(uint32_t ru_size_idx)
{
    static const uint8_t k_units[WAL_RATE_RU_SIZE_CNT] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
    return ru_size_idx < WAL_RATE_RU_SIZE_CNT ? k_units[ru_size_idx] : 0u;
}

uint32_t wal_bw_ru_units_get(uint32_t bw_idx)
{
    static const uint8_t k_units[5] = {9, 18, 37, 74, 148};
    return bw_idx < 5 ? k_units[bw_idx] : 0u;
}

uint32_t wal_rate_ru_kbps(uint32_t mcs, uint32_t nss_minus_1, uint32_t ru_alloc)
{
    const int32_t ru_size = wal_rate_ru_alloc_to_ru_size(ru_alloc);
    if (ru_size < 0)
        return 0;
    if (mcs > WAL_RATE_EHT_MCS_DCM || nss_minus_1 > WAL_RC_NSS_MASK) {
        cmnos_error_trace_record();
        return 0;
    }
    if (mcs == WAL_RATE_EHT_MCS_DUP_DCM)
        return he_ru_kbps(0, nss_minus_1, static_cast<uint32_t>(ru_size)) / 4;
    if (mcs == WAL_RATE_EHT_MCS_DCM)
        return he_ru_kbps(0, nss_minus_1, static_cast<uint32_t>(ru_size)) / 2;
    return he_ru_kbps(mcs, nss_minus_1, static_cast<uint32_t>(ru_size));
}

uint32_t wal_rate_get_symbol_ns(uint32_t table_class, uint32_t rc_flags)
{
    const uint32_t gi = wal_rc_flags_gi(rc_flags);
    if (table_class <= WAL_RATE_CLASS_OFDM || table_class >= WAL_RATE_CLASS_CNT)
        return 4000;
    if (table_class < WAL_RATE_CLASS_HE20)
        return gi == WAL_RATE_GI_0_4 ? 3600u : 4000u;
    if (table_class < WAL_RATE_CLASS_EHT20) {
        static const uint16_t k_he_ns[WAL_RATE_GI_CNT] = {13600, 13200, 14400, 16000};
        return k_he_ns[gi];
    }
    /* EHT has no 0.4 µs GI. */
    return gi == WAL_RATE_GI_3_2 ? 16000u : gi == WAL_RATE_GI_1_6 ? 14400u : 13600u;
}

uint32_t wal_rate_bytes_in_duration(const wal_rate_tbl *table, uint32_t rix, uint32_t rc_flags, uint32_t duration_us,
                                    uint32_t scale)
{
    if (rix >= RATE_TABLE_SIZE)
        return 0;
    const wal_rate_row &row = table->rows[rix];
    const uint64_t cap = static_cast<uint64_t>(class_byte_cap(row.table_class)) * scale;
    uint64_t bytes = cap;
    if (row.table_class != WAL_RATE_CLASS_CCK) {
        const uint64_t symbols =
            static_cast<uint64_t>(duration_us) * 1000u / wal_rate_get_symbol_ns(row.table_class, rc_flags);
        bytes = std::min(symbols * row.n_dbps / 8u, cap);
    }
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

/* ---- legacy ------------------------------------------------------------------------------------- */

uint16_t wal_rate_legacy_rix_to_code(uint32_t legacy, uint32_t preamble)
{
    if (legacy >= WAL_RATE_LEGACY_CNT) {
        cmnos_error_trace_record();
        return WAL_RATE_LEGACY_BAD_INDEX;
    }
    if (preamble != WAL_RATE_PREAMBLE_OFDM && preamble != WAL_RATE_PREAMBLE_CCK)
        return WAL_RATE_LEGACY_INVALID;
    return k_legacy_code[legacy + WAL_RATE_LEGACY_CNT * preamble];
}

uint16_t wal_rate_get_legacy_rix_below(const wal_rate_tbl *table, uint32_t rix)
{
    if (rix >= RATE_TABLE_SIZE)
        return WAL_RATE_NONE;
    const uint32_t kbps = table->rows[rix].kbps[WAL_RATE_GI_0_8];
    for (uint32_t i = WAL_RATE_LEGACY_CNT; i-- > 0;) {
        const uint32_t r = k_legacy_ascending[i];
        if (table->rows[r].kbps[WAL_RATE_GI_0_8] <= kbps)
            return static_cast<uint16_t>(r);
    }
    return WAL_RATE_NONE;
}
