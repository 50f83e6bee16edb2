/*
 * The unicast rate query and the rate schedule.  See wal_rc.h for who
 * drives it.
 *
 * The query resets the schedule, fills it from one source (non-data rate,
 * vdev rates, host-fixed rates or the peer's rate set), then applies the
 * host's per-TID fixed-rate word, the legacy retry rule, the minimum
 * MPDU spacing, the protection rate, the trigger-based GI rules, the LPI
 * chain limit and the EHT puncturing mark.
 */
#include "wal/wal_rc.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_vdev.h"

#define WAL_RC_LOG_MODULE 5u
#define WAL_RC_LOG_INFO 3u

namespace {

/* Every switch off; rates of every MCS take an LPI chain limit, and
 * firmware-generated frames default to OFDM 6 Mbit/s, which every band
 * has. */
wal_rc_glob_cfg make_glob_cfg()
{
    wal_rc_glob_cfg c{};
    c.lpi_mcs_thresh = 0xFF;
    c.selfgen_default_rc = 0x003;
    return c;
}

}  // namespace

wal_rc_glob_cfg g_wal_rc_cfg = make_glob_cfg();

namespace {

rate_sched g_last_sched;

constexpr uint32_t k_gi_bits = WAL_RC_FLAG_GI_MASK << WAL_RC_FLAG_GI_SHIFT;

void sched_reset(rate_sched *rs)
{
    memset(rs, 0, sizeof(*rs));
    rs->override_rix = WAL_RATE_NONE;
    rs->rts_rix = WAL_RATE_NONE;
    rs->rate_table = &wal_rate_table;
}

uint32_t tid_no(const wal_tid *t) { return WAL_TID_NO(t); }

/* The peer's non-data rate, for a frame that may go at any bandwidth. */
void non_data_sched(wal_peer *peer, rate_sched *rs)
{
    wal_rc_nd_frame f{0, 0, 0, (uint16_t)((1u << BW_CNT) - 1)};
    (void)wal_rc_peer_non_data_rc_param_setup(peer, peer->vdev, rs, nullptr, &f, 0);
}

/* The entry's rix, or, when its NSS field is not below the request's
 * maximum NSS, the first of the same MCS's rows at fewer streams (one
 * stream less each time) that is; the entry's own rix when no such row
 * exists.  *flags takes the chosen rate's chainmask. */
uint32_t nss_candidate(const wal_peer *peer, uint32_t rix, uint32_t bw, uint32_t max_nss, uint32_t *flags)
{
    const uint32_t code = wal_rate_table.rows[rix].rate_code;
    const uint32_t pre = wal_rc_preamble(code), nss = wal_rc_nss(code);
    if (max_nss == 0 || nss < max_nss || pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK)
        return rix;
    for (uint32_t n = nss; n-- > 0;) {
        if (n >= max_nss)
            continue;
        const uint32_t c = wal_rc_make(pre, n, wal_rc_mcs(code));
        const uint16_t r = rt_code_to_index(c, bw);
        if (r > WAL_RATE_LAST_RIX || wal_rate_table.rows[r].phy_mode_mask == 0)
            continue;
        *flags = (*flags & ~WAL_RC_FLAG_CHAINMASK_MASK) | wal_pdev_get_tx_chainmask_for_nss(peer->pdev, c);
        return r;
    }
    return rix;
}

void rate_set_sched(wal_peer *peer, rate_sched *rs, const rc_rate_set *set, wal_rc_rate_req *req, bool data_q,
                    bool data_tid, bool cap_q, uint32_t *of)
{
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    const rc_node *node = wal_rc_peer_node(peer);
    rs->rts_rix = set->prot_rix;
    rs->override_rix = set->override_rix;
    rs->cck_short = (uint8_t)set->cck_short;
    rs->num_series = 1;
    const uint32_t n = set->num_entries < RC_RATE_SET_ENTRIES ? set->num_entries : RC_RATE_SET_ENTRIES;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t rix = set->rix[i];
        uint32_t flags = set->rc_flags[i];
        /* A data queue goes out at the node's current bandwidth. */
        if (data_q && node != nullptr)
            flags = rate_sched_with_bw(flags, (node->bw_byte >> 3) & 7u);
        const uint32_t bw = wal_rc_flags_bw(flags);
        if (rix > WAL_RATE_LAST_RIX || bw >= BW_CNT)
            continue;
        rix = nss_candidate(peer, rix, bw, req->max_nss, &flags);
        if (req->selector <= 1 && bw == WAL_RATE_BW_20 && (node == nullptr || node->er_data_ok == 0))
            flags &= ~WAL_RC_FLAG_HE_ER_SU;
        rate_sched_mark_bw(rs, bw, rix, flags, vr != nullptr ? vr->tx_power : 0u);
        rs->tries[0] = 1;
    }
    wal_vdev_track_peer_legacy_rate(peer, rs, &wal_rate_table, req->selector);
    if ((rs->bw_mask & 1u) && rs->rix[0] <= 11) {
        req->flags &= ~WAL_RC_REQ_F_CHANGED;
        if (req->retry != nullptr)
            *req->retry = 1;
        rs->tries[0] = 4;
    }
    const bool cfg3 = peer->pdev != nullptr && wal_pdev_is_cfg_3(peer->pdev->mac_id) != 0;
    if ((cfg3 || (g_wal_rc_cfg.cap_switch != 0 && cap_q)) &&
        wal_rc_apply_nss_mcs_cap(peer, rs, nullptr, cfg3 ? 1u : 0u) != 0) {
        /* A capped rate lowers the retries by the request's category. */
        static const uint8_t k_retry_cap[4] = {4, 8, 8, 0};
        req->flags |= WAL_RC_REQ_F_CAPPED;
        const uint8_t cap = k_retry_cap[req->category & 3u];
        if (req->retry != nullptr && *req->retry > cap)
            *req->retry = cap;
        *of |= WAL_RC_OUT_F_CAPPED;
    }
    wal_rc_series_from_bw(rs);
    wal_rc_fill_retry_series(peer, rs, req->selector, data_tid);
}

/* The protection rate: the radio's protection code when enabled, else
 * the vdev's fixed rate when enabled, else the schedule's own, else the
 * band default; never CCK at or above 3000 MHz. */
uint16_t rts_rix_of(const wal_peer *peer, const rate_sched *rs)
{
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    if (vr == nullptr)
        return rs->rts_rix;
    uint32_t code = vr->band_default_rc, prot = 0;
    if (wal_pdev_get_prot_rate(peer->pdev, &prot) != 0)
        code = prot;
    else if (vr->fixed_rate_en != 0)
        code = vr->fixed_rate;
    else if (rs->rts_rix <= WAL_RATE_LAST_RIX)
        code = wal_rate_table.rows[rs->rts_rix].rate_code;
    const uint32_t mhz = peer->pdev != nullptr ? peer->pdev->cur_chan.mhz : 0u;
    if (wal_rc_preamble(code) == WAL_RATE_PREAMBLE_CCK && mhz >= WAL_CHAN_5G_FIRST_MHZ)
        code = vr->band_default_rc;
    const uint16_t rix = rt_code_to_index(code, 0);
    return rix <= WAL_RATE_LAST_RIX ? rix : rt_code_to_index(0x003, 0);
}

/* The peer's widest bandwidth by its capability bits 28, 27, 26 (320,
 * 160, 80 MHz), else bit 25 (40 MHz). */
uint32_t peer_widest_bw(const qcache_peer *q)
{
    const uint32_t c = q->feature_word;
    if (c & (1u << 28))
        return WAL_RATE_BW_320;
    if (c & (1u << 27))
        return WAL_RATE_BW_160;
    if (c & (1u << 26))
        return WAL_RATE_BW_80;
    return (c & (1u << 25)) ? WAL_RATE_BW_40 : WAL_RATE_BW_20;
}

uint32_t punct_mode(const wal_vdev_rate *vr)
{
    const uint32_t hi = vr->mode >> 4;
    return hi == 3 || hi == 4 ? (vr->mode & 7u) : 0u;
}

/* The per-vdev fixed-rate slot: one 16-bit lane per bandwidth 0 to 3 (the
 * 64-bit word has no lane for 320 MHz).  true when a lane was used. */
bool slot_sched(wal_peer *peer, const qcache_peer *q, const wal_vdev_rate *vr, rate_sched *rs, wal_rc_rate_req *req)
{
    const uint64_t word = vr->fixed_slot[0] != 0 ? vr->fixed_slot[0] : vr->fixed_slot[1];
    uint32_t hi = peer_widest_bw(q);
    if (vr->bw < hi)
        hi = vr->bw;
    const uint32_t lo = wal_pdev_get_multi_bw(peer->pdev) != 0 ? 0u : hi;
    const uint32_t punct = punct_mode(vr);
    bool used = false;
    uint32_t code = 0;
    for (uint32_t bw = lo; bw <= hi && bw <= WAL_RATE_BW_160; bw++) {
        const uint32_t lane = (uint32_t)(word >> (16 * bw)) & 0xFFFFu;
        if (lane == 0 && !(bw == 0 && (vr->mode >> 4) == 0))
            continue;
        const uint32_t c = lane & 0x7FFu;
        const uint16_t rix = rt_code_to_index(c, bw);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        uint32_t flags = wal_pdev_get_tx_chainmask_for_nss(peer->pdev, c);
        if (punct == 1)
            flags |= 1u << 12;
        else if (punct == 2)
            flags |= 1u << 13;
        rate_sched_mark_bw(rs, bw, rix, flags, vr->tx_power);
        code = c;
        used = true;
    }
    if (!used)
        return false;
    rs->cck_short = (code & 0x71Cu) == 0x104u ? 1u : 0u;
    rs->num_series = 1;
    rs->tries[0] = 1;
    rs->override_rix = 0;
    wal_rc_series_from_bw(rs);
    req->flags = (req->flags & ~(WAL_RC_REQ_F_CHANGED | WAL_RC_REQ_F_SLOT)) | WAL_RC_REQ_F_SLOT;
    return true;
}

/* Trigger-based (selector 3) HE rates at GI 0.8 us take GI 3.2 us with 4x
 * LTF, lose STBC, and keep LDPC only where the rate set allows it in
 * trigger-based PPDUs. */
uint32_t tb_fix(uint32_t flags, uint32_t rix, bool tb_ldpc)
{
    if (rix > WAL_RATE_LAST_RIX || wal_rc_preamble(wal_rate_table.rows[rix].rate_code) != WAL_RATE_PREAMBLE_HE ||
        wal_rc_flags_gi(flags) != WAL_RATE_GI_0_8)
        return flags;
    constexpr uint32_t k_gi_ltf = WAL_RC_FLAG_GI_MASK << WAL_RC_FLAG_GI_SHIFT | WAL_RC_FLAG_LTF_MASK
                                                                                    << WAL_RC_FLAG_LTF_SHIFT;
    flags = (flags & ~(k_gi_ltf | WAL_RC_FLAG_STBC)) | (uint32_t)WAL_RATE_GI_3_2 << WAL_RC_FLAG_GI_SHIFT |
            3u << WAL_RC_FLAG_LTF_SHIFT;
    if (!tb_ldpc)
        flags &= ~WAL_RC_FLAG_LDPC;
    return flags;
}

void tb_fix_sched(rate_sched *rs, const rc_rate_set *set)
{
    const bool tb_ldpc = set != nullptr && (set->tb_flags & RC_RATE_SET_F_TB_LDPC) != 0;
    for (uint32_t bw = 0; bw < BW_CNT; bw++)
        if (rs->bw_mask & (1u << bw))
            rs->rc_flags[bw] = tb_fix(rs->rc_flags[bw], rs->rix[bw], tb_ldpc);
    for (uint32_t s = 0; s < WAL_RC_SERIES; s++)
        for (uint32_t k = 0; k < WAL_RC_SERIES_ENTRIES; k++)
            if (rs->series_mask[s] & (1u << k))
                rs->series_rc_flags[s][k] = tb_fix(rs->series_rc_flags[s][k], rs->series_rix[s][k], tb_ldpc);
}

/* The peer's MPDU density code (peer parameter 1) in microseconds. */
uint8_t density_us(const qcache_peer *q)
{
    static const uint8_t k_us[8] = {0, 1, 1, 1, 2, 4, 8, 16};
    return q->data != nullptr ? k_us[q->data[WAL_PEER_DATA_P01_OFF] & 7u] : 0u;
}

}  // namespace

const rate_sched *wal_rc_last_rate_sched(void) { return &g_last_sched; }

uint16_t wal_rate_code_to_index_20(uint32_t code) { return rt_code_to_index(code, 0); }

uint16_t wal_rc_get_max_rix(const rc_node *node, uint32_t selector)
{
    if (node == nullptr)
        return WAL_RATE_NONE;
    const rc_rate_set &set = node->rate_set[selector == 2 ? 1 : selector == 3 ? 2 : 0];
    const uint32_t n = set.num_entries < RC_RATE_SET_ENTRIES ? set.num_entries : RC_RATE_SET_ENTRIES;
    return n != 0 ? set.rix[n - 1] : (uint16_t)WAL_RATE_NONE;
}

void wal_rc_series_from_bw(rate_sched *rs, wal_rc_bw_list *list)
{
    uint32_t k = 0;
    rs->series_mask[0] = 0;
    for (uint32_t bw = 0; bw < BW_CNT && k < WAL_RC_SERIES_ENTRIES; bw++) {
        if (!(rs->bw_mask & (1u << bw)))
            continue;
        rate_sched_series_take(rs, k, bw);
        if (list != nullptr)
            list->bw[k] = (uint8_t)bw;
        k++;
    }
    if (list != nullptr) {
        list->count = (uint8_t)k;
        list->mask = (uint8_t)rs->series_mask[0];
    }
}

void wal_rc_fill_retry_series(wal_peer *peer, rate_sched *rs, uint32_t selector, bool data_tid)
{
    if (peer == nullptr || rs == nullptr || selector > 1 || rs->num_series == 0)
        return;
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    const uint32_t en = data_tid ? WAL_VDEV_RETRY_SERIES_DATA : WAL_VDEV_RETRY_SERIES_OTHER;
    if (vr != nullptr && !(vr->retry_series_en & en))
        return;
    for (uint32_t s = rs->num_series; s < WAL_RC_SERIES; s++) {
        const uint32_t prev = s - 1;
        uint16_t mask = 0;
        for (uint32_t k = 0; k < WAL_RC_SERIES_ENTRIES; k++) {
            if (!(rs->series_mask[prev] & (1u << k)))
                continue;
            const uint16_t lower = wal_rc_next_lower_rix(rs->series_rix[prev][k], peer);
            if (lower == WAL_RATE_NONE)
                continue;
            rs->series_rix[s][k] = lower;
            rs->series_rc_flags[s][k] = rs->series_rc_flags[prev][k] & ~k_gi_bits;
            rs->series_power[s][k] = vr != nullptr ? vr->tx_power : 0u;
            rs->series_last[s] = (uint8_t)k;
            mask = (uint16_t)(mask | 1u << k);
        }
        if (mask == 0 || mask != rs->series_mask[prev]) {
            memset(rs->series_rix[s], 0, sizeof(rs->series_rix[s]));
            memset(rs->series_rc_flags[s], 0, sizeof(rs->series_rc_flags[s]));
            rs->series_last[s] = 0;
            return;
        }
        rs->series_mask[s] = mask;
        rs->tries[s] = 1;
        rs->num_series = (uint8_t)(s + 1);
    }
}

uint32_t wal_rc_apply_nss_mcs_cap(wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table, uint32_t use_pdev_cap)
{
    (void)table;
    if (peer == nullptr || rs == nullptr || peer->pdev == nullptr || use_pdev_cap == 0)
        return 0;
    const uint32_t cap = wal_pdev_rate_cap_get(peer->pdev->mac_id);
    const uint32_t nss_cap = cap & 0xFFu, mcs_cap = (cap >> 8) & 0xFFu;
    uint32_t changed = 0;
    for (uint32_t bw = 0; bw <= WAL_RATE_BW_160; bw++) {
        if (!(rs->bw_mask & (1u << bw)) || rs->rix[bw] > WAL_RATE_LAST_RIX)
            continue;
        const uint32_t code = wal_rate_table.rows[rs->rix[bw]].rate_code;
        const uint32_t pre = wal_rc_preamble(code);
        if (pre == WAL_RATE_PREAMBLE_OFDM || pre == WAL_RATE_PREAMBLE_CCK)
            continue;
        uint32_t nss = wal_rc_nss(code), mcs = wal_rc_mcs(code);
        if (nss_cap != 0 && nss + 1 > nss_cap)
            nss = nss_cap - 1;
        if (mcs_cap != 0 && mcs > mcs_cap)
            mcs = mcs_cap;
        const uint32_t capped = wal_rc_make(pre, nss, mcs);
        if (capped == code)
            continue;
        const uint16_t rix = rt_code_to_index(capped, bw);
        if (rix > WAL_RATE_LAST_RIX || wal_rate_table.rows[rix].phy_mode_mask == 0)
            continue;
        rs->rix[bw] = rix;
        rs->rc_flags[bw] =
            (rs->rc_flags[bw] & ~WAL_RC_FLAG_CHAINMASK_MASK) | wal_pdev_get_tx_chainmask_for_nss(peer->pdev, capped);
        changed = 1;
    }
    return changed;
}

void wal_rc_peer_fixed_rate_per_bw(wal_peer *peer, rate_sched *rs, const wal_rc_rate_req *req,
                                   const wal_rate_tbl **table, uint32_t source)
{
    const wal_vdev_rate *vr = peer != nullptr ? wal_vdev_rate_get(peer->vdev) : nullptr;
    if (vr == nullptr || rs == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t widest = vr->bw < BW_CNT ? vr->bw : 0u;
    if (source == WAL_RC_SRC_UL_DATA && vr->ul_bw < widest)
        widest = vr->ul_bw;
    const uint32_t lowest = wal_pdev_get_multi_bw(peer->pdev) != 0 ? 0u : widest;
    const uint32_t punct = ((vr->mode >> 4) == 3 || (vr->mode >> 4) == 4) ? (vr->mode & 7u) : 0u;
    for (uint32_t bw = lowest; bw <= widest; bw++) {
        uint32_t code = 0, flags = 0;
        wal_rc_peer_fixed_rate_lookup(peer, bw, &code, &flags, req, source);
        const uint16_t rix = rt_code_to_index(code, bw);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        if (punct == 1)
            flags |= 1u << 12;
        else if (punct == 2)
            flags |= 1u << 13;
        rate_sched_mark_bw(rs, bw, rix, flags, vr->tx_power);
    }
    rs->num_series = 1;
    rs->tries[0] = 1;
    wal_rc_series_from_bw(rs);
    if (table != nullptr)
        *table = &wal_rate_table;
    wal_vdev_track_peer_legacy_rate(peer, rs, &wal_rate_table, req != nullptr ? req->selector : 0u);
}

void wal_rc_vdev_rate_sched(wal_vdev *vdev, rate_sched *rs, const wal_rate_tbl **table, uint32_t frame_flags,
                            uint32_t *out_flags)
{
    (void)out_flags;
    const wal_vdev_rate *vr = wal_vdev_rate_get(vdev);
    if (vr == nullptr || rs == nullptr || vr->non_data_bw >= BW_CNT)
        return;
    const uint32_t code = (frame_flags & 1u) ? vr->flagged_rc : vr->mgmt_rc;
    const uint16_t rix = rt_code_to_index(code, vr->non_data_bw);
    if (rix > WAL_RATE_LAST_RIX)
        return;
    uint32_t flags = wal_pdev_get_tx_chainmask_for_nss(vdev->pdev, code) | (vr->rate_flags & k_gi_bits);
    rate_sched_mark_bw(rs, vr->non_data_bw, rix, flags, vr->tx_power);
    rs->num_series = 1;
    rs->tries[0] = 1;
    wal_rc_series_from_bw(rs);
    if (table != nullptr)
        *table = &wal_rate_table;
}

uint32_t wal_rc_apply_fixed_rate_word(wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table, uint32_t selector,
                                      uint64_t word, uint32_t bw_mask)
{
    (void)selector;
    if (peer == nullptr || rs == nullptr || peer->pdev == nullptr)
        return WAL_RC_PEER_EINVAL;
    const uint32_t code = (uint32_t)(word & 0x7FFu);
    bw_mask &= (1u << BW_CNT) - 1;
    uint32_t widest = WAL_RATE_BW_320;
    if ((word >> 38 & 1u) && !(word >> 46 & 1u)) {
        widest = (uint32_t)(word >> 19 & 7u);
        if (widest >= BW_CNT)
            return WAL_RC_PEER_EINVAL;
    }
    if (word >> 37 & 1u) {
        uint32_t tries = ((uint32_t)(word >> 27 & 0xFu) | (uint32_t)(word >> 52 & 7u) << 4) + 1;
        rs->tries[0] = (uint8_t)(tries < 1 ? 1 : tries > 15 ? 15 : tries);
    }
    rs->num_series = 1;
    uint8_t power = 0;
    const bool fixed_power = (word >> 33 & 1u) != 0;
    if (fixed_power) {
        const wal_rc_phy_answers *a = wal_rc_phy_answers_get(peer->pdev->mac_id);
        const uint32_t cap = a != nullptr ? 2u * a->max_power : 0xFFu;
        const uint32_t p = (uint32_t)(word >> 47 & 0xFFu);
        power = (uint8_t)(p < cap ? p : cap);
    }
    const uint32_t tx_mask = (uint32_t)wal_rc_tx_chain_mask(peer->pdev, 0) | wal_rc_tx_chain_mask(peer->pdev, 1);
    const uint32_t mode = (uint32_t)(word >> 25 & 3u);
    for (uint32_t bw = 0; bw <= widest; bw++) {
        if (!(bw_mask & (1u << bw)))
            continue;
        const uint16_t rix = rt_code_to_index(code, bw);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        uint32_t chain = tx_mask;
        if (word >> 40 & 1u) {
            chain = (uint32_t)(word >> 11 & 0xFFu);
            if ((chain & ~tx_mask) != 0) {
                WLAN_LOG(WAL_RC_LOG_MODULE,
                         WAL_RC_LOG_INFO,
                         "CHAINMASk_DBG overwrite tx chainmask, peer%p, sw_peer_id:%d  rate_Sched_chainmask %d "
                         "tx_mask %d",
                         (uint32_t)(uintptr_t)peer,
                         peer->sw_peer_id,
                         chain,
                         tx_mask);
                chain = tx_mask;
            }
        }
        uint32_t flags = chain | (uint32_t)(word >> 22 & 3u) << WAL_RC_FLAG_GI_SHIFT;
        if (word >> 32 & 1u)
            flags |= WAL_RC_FLAG_DCM;
        if (word >> 45 & 1u)
            flags |= WAL_RC_FLAG_LDPC;
        if (mode == 1)
            flags |= 1u << 12;
        else if (mode == 2)
            flags |= 1u << 13;
        if (wal_rc_preamble(code) >= WAL_RATE_PREAMBLE_HT)
            wal_rc_peer_set_bf_flag(peer, &flags, rix);
        rate_sched_mark_bw(rs, bw, rix, flags, fixed_power ? power : rs->power[bw]);
    }
    wal_rc_series_from_bw(rs);
    rs->rate_table = &wal_rate_table;
    if (table != nullptr)
        *table = &wal_rate_table;
    if (rs->widest_bw < BW_CNT && rs->rix[rs->widest_bw] <= WAL_RATE_LAST_RIX)
        rs->preamble = wal_rc_preamble(wal_rate_table.rows[rs->rix[rs->widest_bw]].rate_code);
    return 0;
}

void wal_rc_pdev_query_rate_info_unicast(wal_pdev *pdev, rate_sched *rs, const wal_rate_tbl **table, wal_tid *tidq,
                                         wal_rc_rate_req *req, uint32_t *out_flags)
{
    qcache_peer *q = tidq != nullptr ? tidq->owner : nullptr;
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (pdev == nullptr || rs == nullptr || tidq == nullptr || peer == nullptr || req == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    uint32_t of = out_flags != nullptr ? *out_flags : 0u;
    sched_reset(rs);
    const rc_rate_set *set = wal_rc_peer_get_ratemask(wal_rc_peer_node(peer), req->selector);
    const uint32_t tid = tid_no(tidq);
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    of &= ~WAL_RC_OUT_F_CHANGED;
    const bool data_q = (tidq->byte_flags & WAL_RC_TID_BF_DATA) != 0;
    const bool set_empty = set == nullptr || set->num_entries == 0;
    /* The vdev's rate-mode bits send everything but kept fixed rates at
     * the non-data rate; so do trusted callers, the global switch and an
     * empty rate set for queues not marked as data. */
    const bool mode_nd =
        vr != nullptr && !(req->frame_flags & WAL_RC_REQ_FRAME_KEEP_FIXED) && (vr->mode & 0x30u) == 0x30u;
    const bool q_nd = !data_q && ((req->flags & WAL_RC_REQ_F_TRUSTED) || g_wal_rc_cfg.global_fixed != 0 || set_empty);
    const bool slot_on = vr != nullptr && wal_pdev_get_rate_slot_switch(pdev) != 0 && vr->slot_en != 0 &&
                         req->selector == 0 && !wal_rc_ul_tid(tid);
    if (tid > 16 && !wal_rc_ul_tid(tid) && !data_q) {
        /* Management TIDs take the non-data rate whatever was fixed. */
        non_data_sched(peer, rs);
    } else {
        if (req->flags & WAL_RC_REQ_F_VDEV_RATES)
            wal_rc_vdev_rate_sched(peer->vdev, rs, table, req->frame_flags, &of);
        else if ((q->rate_opt & QPEER_RATE_OPT_FIXED) && !wal_rc_ul_tid(tid))
            wal_rc_peer_fixed_rate_per_bw(peer, rs, req, table, WAL_RC_SRC_PEER);
        else if (wal_rc_ul_tid(tid) && vr != nullptr && vr->ul_data_rc != 0xFFFF)
            wal_rc_peer_fixed_rate_per_bw(peer, rs, req, table, WAL_RC_SRC_UL_DATA);
        else if (!wal_rc_ul_tid(tid) && vr != nullptr && vr->data_rc != 0xFFFF)
            wal_rc_peer_fixed_rate_per_bw(peer, rs, req, table, WAL_RC_SRC_DATA);
        else if (mode_nd || q_nd)
            non_data_sched(peer, rs);
        else if (!(slot_on && slot_sched(peer, q, vr, rs, req)) && !set_empty)
            rate_set_sched(peer,
                           rs,
                           set,
                           req,
                           data_q,
                           tid <= 16 || wal_rc_ul_tid(tid) || data_q,
                           (tidq->byte_flags & WAL_RC_TID_BF_CAP) != 0,
                           &of);
        if (rs->widest_bw < BW_CNT && rs->rix[rs->widest_bw] <= WAL_RATE_LAST_RIX) {
            const uint32_t cls = wal_rate_table.rows[rs->rix[rs->widest_bw]].table_class;
            if (cls == WAL_RATE_CLASS_HT20 || cls == WAL_RATE_CLASS_HT40)
                of |= WAL_RC_OUT_F_HT;
        }
        g_last_sched = *rs;
    }
    if (vr != nullptr && vr->type_words_off == 0)
        wal_rc_set_per_type_words(pdev, tidq, rs, req);
    if (req->fixed_word != WAL_RC_FIXED_WORD_NONE) {
        (void)wal_rc_apply_fixed_rate_word(peer, rs, table, req->selector, req->fixed_word, req->fixed_bw_mask);
        of &= ~WAL_RC_OUT_F_CHANGED;
    }
    if ((rs->bw_mask & 0x1Fu) != 0 && rs->rix[rs->widest_bw] <= 11) {
        req->flags &= ~WAL_RC_REQ_F_CHANGED;
        if (req->retry != nullptr)
            *req->retry = 1;
    }
    rs->rts_rix = rts_rix_of(peer, rs);
    const uint8_t dens = density_us(q);
    rs->min_spacing_us = dens > g_wal_rc_cfg.min_spacing_us ? dens : g_wal_rc_cfg.min_spacing_us;
    if (req->selector == 2 && g_wal_rc_cfg.trig_switch != 0 && g_wal_rc_cfg.trig_forbid == 0)
        for (uint32_t k = 0; k < WAL_RC_SERIES_ENTRIES; k++)
            if (rs->series_mask[0] & (1u << k))
                rs->series_rc_flags[0][k] |= 1u << 13;
    if (req->selector == 3)
        tb_fix_sched(rs, set);
    (void)wal_rc_lpi_chain_limit(pdev, peer, rs, 1);
    rs->rate_table = &wal_rate_table;
    if (table != nullptr)
        *table = &wal_rate_table;
    if ((rs->bw_mask & 0x1Fu) != 0 && rs->rix[rs->widest_bw] <= WAL_RATE_LAST_RIX) {
        rs->preamble = wal_rc_preamble(wal_rate_table.rows[rs->rix[rs->widest_bw]].rate_code);
        if (rs->preamble == WAL_RATE_PREAMBLE_EHT && vr != nullptr && punct_mode(vr) != 0)
            rs->policy_flags = (uint8_t)(rs->policy_flags | WAL_RC_SCHED_F_EHT_PUNCT);
    }
    g_last_sched = *rs;
    if (out_flags != nullptr)
        *out_flags = of;
}
