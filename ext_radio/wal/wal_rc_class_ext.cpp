/*
 * Rate control by bandwidth class (wal_rc_class_ext.h).
 */
#include "ext_radio/wal/wal_rc_class_ext.h"

#include <cstdint>

#include "ext_radio/ftm/tcmd_static_punct_ext.h"

namespace {

// An unpunctured class passes for any rate code. A punctured one needs both an EHT code and the
// active static puncture configuration, so an HE code never reaches a punctured lookup from the
// fill.
bool class_admitted(uint32_t punct, uint16_t rate_code)
{
    return punct == WAL_PUNCT_NONE || (wal_rc_preamble(rate_code) == WAL_RATE_PREAMBLE_EHT && static_punct_active != 0);
}

}  // namespace

uint32_t wal_rc_class_of_flags(uint32_t rc_flags)
{
    return wal_rate_bw_class_get(wal_rc_flags_bw(rc_flags), wal_rc_flags_punct(rc_flags));
}

void wal_rc_class_mark(wal_rc_class_sched *rs, uint32_t c, uint16_t rix, uint32_t rc_flags, uint8_t power)
{
    if (rs == nullptr || c >= BW_CLASS_CNT)
        return;
    uint32_t bw, punct;
    wal_rate_bw_class_split(c, &bw, &punct);
    rs->rix[c] = rix;
    rs->rc_flags[c] = wal_rc_flags_set_bw_punct(rc_flags, bw, punct);
    rs->power[c] = power;
    // With an empty mask cur_class may still hold a value from earlier use, so the first mark
    // overwrites it whatever it was. After that it only rises: marking 3, then 1, then 6 gives 3,
    // 3, 6.
    if (rs->class_mask == 0 || c > rs->cur_class)
        rs->cur_class = c;
    rs->class_mask = static_cast<uint16_t>(rs->class_mask | 1u << c);
}

uint32_t wal_rc_peer_sched_class_fill(wal_rc_class_sched *rs, uint16_t rate_code, uint32_t lo_bw, uint32_t hi_bw,
                                      uint32_t rc_flags, uint8_t power)
{
    if (rs == nullptr || lo_bw > hi_bw || lo_bw >= BW_CNT)
        return 0;
    // The upper bound is clamped rather than refused, while a lower bound outside the range fills
    // nothing.
    if (hi_bw >= BW_CNT)
        hi_bw = WAL_RATE_BW_320;
    uint32_t filled = 0;
    // The walk goes by class number between two unpunctured classes. For lo_bw 2 and hi_bw 3 it
    // visits classes 3 to 6; class 2, the punctured 80 MHz one, lies below the start and is left
    // out. Without puncturing only 3 and 6 are filled.
    for (uint32_t c = wal_rate_bw_class_full(lo_bw); c <= wal_rate_bw_class_full(hi_bw); c++) {
        uint32_t bw, punct;
        wal_rate_bw_class_split(c, &bw, &punct);
        if (!class_admitted(punct, rate_code))
            continue;
        const uint16_t rix = wal_rate_lookup_by_bw(rate_code, bw, punct);
        // A skipped class keeps its old entry and mask bit; nothing here clears them.
        if (rix > WAL_RATE_EXT_LAST_RIX)
            continue;
        wal_rc_class_mark(rs, c, rix, rc_flags, power);
        filled++;
    }
    return filled;
}

void wal_rc_sched_series_compact(wal_rc_class_sched *rs, wal_rc_class_series_list *list)
{
    if (rs == nullptr)
        return;
    uint32_t k = 0;
    for (uint32_t c = 0; c < BW_CLASS_CNT; c++) {
        if (!(rs->class_mask >> c & 1u))
            continue;
        rs->series_rc_flags[k] = rs->rc_flags[c];
        rs->series_rix[k] = rs->rix[c];
        rs->series_power[k] = rs->power[c];
        if (list != nullptr)
            list->bw[k] = static_cast<uint8_t>(wal_rate_bw_class_to_bw(c));
        k++;
    }
    // A class_mask of 0x4A (classes 1, 3 and 6) fills slots 0 to 2 and gives a series mask of 0x7.
    // Slots from k on keep their old contents, so a reader must go by the count or the mask.
    rs->series_mask = static_cast<uint16_t>((1u << k) - 1u);
    rs->series_count = static_cast<uint8_t>(k);
    if (list != nullptr)
        list->count = static_cast<uint8_t>(k);
}

uint32_t wal_rc_peer_rate_cap_apply(wal_rc_class_sched *rs, uint32_t nss_cap, uint32_t mcs_cap)
{
    // A cap of 0 streams is refused because nss_cap - 1 below would wrap.
    if (rs == nullptr || nss_cap == 0)
        return 0;
    uint32_t changed = 0;
    for (uint32_t c = 0; c <= WAL_BW_CLASS_LAST_160; c++) {
        if (!(rs->class_mask >> c & 1u) || rs->rix[c] > WAL_RATE_EXT_LAST_RIX)
            continue;
        const uint16_t code = wal_rate_table_ext.rows[rs->rix[c]].rate_code;
        const uint32_t pre = wal_rc_preamble(code);
        if (pre < WAL_RATE_PREAMBLE_HT)
            continue;
        uint32_t nss = wal_rc_nss(code), mcs = wal_rc_mcs(code);
        if (nss + 1 > nss_cap)
            nss = nss_cap - 1;
        // MCS 14 and 15 are modes of their own, not steps above MCS 13, so the MCS cap passes them
        // by; the stream cap still applies. With caps of 1 stream and MCS 9, two streams at MCS 11
        // become one stream at MCS 9.
        if (mcs > mcs_cap && mcs < WAL_RATE_EHT_MCS_DUP_DCM)
            mcs = mcs_cap;
        const uint16_t capped = wal_rc_make(pre, nss, mcs);
        if (capped == code)
            continue;
        uint32_t bw, punct;
        wal_rate_bw_class_split(c, &bw, &punct);
        const uint16_t rix = wal_rate_lookup_by_bw(capped, bw, punct);
        if (rix > WAL_RATE_EXT_LAST_RIX)
            continue;
        // Only the rate index changes, as bandwidth, puncture and power stay the same. Series
        // already compacted keep the old index until wal_rc_sched_series_compact runs again.
        rs->rix[c] = rix;
        changed = 1;
    }
    return changed;
}

uint16_t wal_rc_eht_fixed_code_adjust(uint32_t c, uint16_t rate_code)
{
    if (wal_rc_preamble(rate_code) != WAL_RATE_PREAMBLE_EHT)
        return rate_code;
    uint32_t mcs = wal_rc_mcs(rate_code), nss = wal_rc_nss(rate_code);
    if (mcs == WAL_RATE_EHT_MCS_DUP_DCM || mcs == WAL_RATE_EHT_MCS_DCM)
        nss = 0;
    // The streams were cut to one before this test, so the fallback is MCS 0 with one stream. MCS
    // 14 stays on classes 3, 6 and 10 and becomes MCS 0 on class 4.
    if (mcs == WAL_RATE_EHT_MCS_DUP_DCM && (c <= 2 || wal_rate_bw_class_to_punct(c) != WAL_PUNCT_NONE))
        mcs = 0;
    return wal_rc_make(WAL_RATE_PREAMBLE_EHT, nss, mcs);
}
