/*
 * Bandwidth classes, rate modes and the rate lookup of the attached radio
 * (wal_rate_ext.h).
 *
 * Called per PPDU by the receive rate decode and by rate control, on any
 * thread: table reads and integer arithmetic.  Classes, modes and rate
 * codes may come from the host or the air, so every table here is read
 * only after its index is bounded; only the rate lookup asserts, on a
 * bandwidth index above 4 (callers with an outside bandwidth use
 * wal_rate_lookup_checked).
 */
#include "ext_radio/wal/wal_rate_ext.h"

#include <cstdint>

#include "platform/cmnos/cmnos_assert.h"

#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_rate_ext"

namespace {

constexpr uint8_t k_class_bw[BW_CLASS_CNT] = {0, 1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
constexpr uint8_t k_class_punct[BW_CLASS_CNT] = {0, 0, 1, 0, 2, 1, 0, 4, 3, 2, 0};
/* EHT rate mode by class. */
constexpr uint8_t k_eht_mode[BW_CLASS_CNT] = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

/* Rows per mode; the modes follow each other in the table. */
constexpr uint16_t k_mode_rows[RATE_MODE_CNT] = {4,  8,  16, 16, 24, 24, 24, 24, 28, 28, 28, 28,
                                                 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32};
struct mode_firsts {
    uint16_t v[RATE_MODE_CNT + 1];
};
constexpr mode_firsts make_firsts()
{
    mode_firsts f{};
    for (uint32_t m = 0; m < RATE_MODE_CNT; m++)
        f.v[m + 1] = static_cast<uint16_t>(f.v[m] + k_mode_rows[m]);
    return f;
}
constexpr mode_firsts k_first = make_firsts();
static_assert(k_first.v[RATE_MODE_CNT] == WAL_RATE_EXT_TABLE_SIZE, "the modes fill the table");
static_assert(k_first.v[WAL_RATE_MODE_EHT_FIRST] == EHT_20_RATE_TABLE_INDEX, "EHT starts at row 252");

/* Bandwidth index in the flags word of modes 3 to 22. */
#define WAL_RATE_PRE_TBL_FIRST 3u
constexpr uint8_t k_mode_bw[RATE_MODE_CNT - WAL_RATE_PRE_TBL_FIRST] = {1, 0, 1, 2, 3, 0, 1, 2, 3, 0,
                                                                       1, 2, 2, 3, 3, 3, 4, 4, 4, 4};

/* VHT and HE modes by bandwidth index 0-3. */
constexpr uint8_t k_vht_mode[WAL_RATE_BW_320] = {4, 5, 6, 7};
constexpr uint8_t k_he_mode[WAL_RATE_BW_320] = {8, 9, 10, 11};

/* The row of rate_code within its mode, or -1 when the code's streams or
 * MCS lie outside the mode's rows. */
int32_t offset_in_mode(uint32_t preamble, uint32_t rate_code)
{
    const uint32_t mcs = wal_rc_mcs(rate_code);
    const uint32_t nss = wal_rc_nss(rate_code);
    switch (preamble) {
    case WAL_RATE_PREAMBLE_OFDM: return mcs < 8 ? static_cast<int32_t>(mcs) : -1;
    case WAL_RATE_PREAMBLE_CCK: {
        const uint32_t m = mcs & ~WAL_RATE_CCK_SHORT_PREAMBLE;
        return m < 4 ? static_cast<int32_t>(m) : -1;
    }
    case WAL_RATE_PREAMBLE_HT: return nss <= 1 && mcs < 8 ? static_cast<int32_t>(8 * nss + mcs) : -1;
    case WAL_RATE_PREAMBLE_VHT: return nss <= 1 && mcs < 12 ? static_cast<int32_t>(12 * nss + mcs) : -1;
    case WAL_RATE_PREAMBLE_HE: return nss <= 1 && mcs < 14 ? static_cast<int32_t>(14 * nss + mcs) : -1;
    case WAL_RATE_PREAMBLE_EHT: return nss <= 1 && mcs < 16 ? static_cast<int32_t>(16 * nss + (mcs + 2) % 16) : -1;
    default: return -1;
    }
}

}  // namespace

const uint32_t wal_rate_preamble_tbl_punct[RATE_MODE_CNT] = {0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             0,
                                                             /* modes 14 to 21: classes 2 to 9 */
                                                             WAL_PUNCT_20 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             0,
                                                             WAL_PUNCT_40 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             WAL_PUNCT_20 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             0,
                                                             WAL_PUNCT_120 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             WAL_PUNCT_80 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             WAL_PUNCT_40 << WAL_RC_FLAG_PUNCT_SHIFT,
                                                             0};

uint32_t wal_rate_bw_class_to_bw(uint32_t bw_class)
{
    return bw_class < BW_CLASS_CNT ? (uint32_t)k_class_bw[bw_class] : (uint32_t)WAL_RATE_BW_320;
}

uint32_t wal_rate_bw_class_to_punct(uint32_t bw_class)
{
    return bw_class < BW_CLASS_CNT ? (uint32_t)k_class_punct[bw_class] : (uint32_t)WAL_PUNCT_NONE;
}

void wal_rate_bw_class_split(uint32_t bw_class, uint32_t *bw, uint32_t *punct)
{
    if (bw != nullptr)
        *bw = wal_rate_bw_class_to_bw(bw_class);
    if (punct != nullptr)
        *punct = wal_rate_bw_class_to_punct(bw_class);
}

uint32_t wal_rate_bw_class_get(uint32_t bw, uint32_t punct)
{
    switch (bw) {
    case WAL_RATE_BW_20:
    case WAL_RATE_BW_40: return bw;
    case WAL_RATE_BW_80: return punct == WAL_PUNCT_20 ? 2u : 3u;
    case WAL_RATE_BW_160: return punct == WAL_PUNCT_40 ? 4u : punct == WAL_PUNCT_20 ? 5u : 6u;
    case WAL_RATE_BW_320:
        return punct == WAL_PUNCT_120 ? 7u : punct == WAL_PUNCT_80 ? 8u : punct == WAL_PUNCT_40 ? 9u : 10u;
    default: return WAL_BW_CLASS_NONE;
    }
}

uint32_t wal_rate_bw_class_full(uint32_t bw) { return wal_rate_bw_class_get(bw, WAL_PUNCT_NONE); }

uint32_t wal_rate_eht_mode_get(uint32_t bw, uint32_t punct)
{
    const uint32_t c = wal_rate_bw_class_get(bw, punct);
    return c < BW_CLASS_CNT ? k_eht_mode[c] : WAL_RATE_MODE_NONE;
}

uint32_t wal_rate_mode_get(uint32_t rate_code, uint32_t bw, uint32_t punct)
{
    switch (wal_rc_preamble(rate_code)) {
    case WAL_RATE_PREAMBLE_CCK: return 0;
    case WAL_RATE_PREAMBLE_HT: return bw == WAL_RATE_BW_20 ? 2u : 3u;
    case WAL_RATE_PREAMBLE_VHT: return bw < WAL_RATE_BW_320 ? k_vht_mode[bw] : WAL_RATE_MODE_NONE;
    case WAL_RATE_PREAMBLE_HE: return bw < WAL_RATE_BW_320 ? k_he_mode[bw] : WAL_RATE_MODE_NONE;
    case WAL_RATE_PREAMBLE_EHT: return wal_rate_eht_mode_get(bw, punct);
    default: return 1;
    }
}

uint32_t wal_rate_mode_first_rix(uint32_t mode)
{
    return mode < RATE_MODE_CNT ? k_first.v[mode] : WAL_RATE_EXT_TABLE_SIZE;
}

uint16_t wal_rate_lookup_by_bw(uint32_t rate_code, uint32_t width, uint32_t punct)
{
    A_ASSERT(width < BW_CNT);
    const uint32_t preamble = wal_rc_preamble(rate_code);
    const uint32_t mode = wal_rate_mode_get(rate_code, width, punct);
    if (mode >= RATE_MODE_CNT || preamble > WAL_RATE_PREAMBLE_EHT)
        return WAL_RATE_NONE;
    const int32_t ofs = offset_in_mode(preamble, rate_code);
    if (ofs < 0 || static_cast<uint32_t>(ofs) >= k_mode_rows[mode])
        return WAL_RATE_NONE;
    return static_cast<uint16_t>(k_first.v[mode] + ofs);
}

uint16_t wal_rate_lookup_unpunctured(uint32_t rate_code, uint32_t width)
{
    return wal_rate_lookup_by_bw(rate_code, width, WAL_PUNCT_NONE);
}

uint16_t wal_rate_lookup_checked(uint32_t rate_code, uint32_t width, uint32_t punct)
{
    return width < BW_CNT ? wal_rate_lookup_by_bw(rate_code, width, punct) : static_cast<uint16_t>(WAL_RATE_NONE);
}

uint32_t wal_rate_mode_symbol_ns(uint32_t mode, uint32_t rc_flags)
{
    const uint32_t gi = wal_rc_flags_gi(rc_flags);
    if (mode < 2 || mode >= RATE_MODE_CNT)
        return 4000;
    if (mode < 8)
        return gi == WAL_RATE_GI_0_4 ? 3600u : 4000u;
    if (mode < WAL_RATE_MODE_EHT_FIRST) {
        static const uint16_t k_he_ns[WAL_RATE_GI_CNT] = {13600, 13200, 14400, 16000};
        return k_he_ns[gi];
    }
    return gi == WAL_RATE_GI_3_2 ? 16000u : gi == WAL_RATE_GI_1_6 ? 14400u : 13600u;
}

uint32_t wal_rate_preamble_tbl(const wal_rate_ext_tbl *table, uint32_t rix)
{
    if (table == nullptr || rix >= WAL_RATE_EXT_TABLE_SIZE)
        return 0;
    const uint32_t mode = table->rows[rix].table_class;
    if (mode < WAL_RATE_PRE_TBL_FIRST || mode >= RATE_MODE_CNT)
        return 0;
    return static_cast<uint32_t>(k_mode_bw[mode - WAL_RATE_PRE_TBL_FIRST]) << WAL_RC_FLAG_BW_SHIFT |
           wal_rate_preamble_tbl_punct[mode];
}
