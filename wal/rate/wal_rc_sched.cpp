/*
 * Helpers of the rate schedule: moving rates between the per-bandwidth
 * view and the series, the LPI chain limit, the per-type words, the
 * rates of firmware-generated frames and the fastest rate of a peer.
 *
 * The unicast rate query (wal_rc.cpp) and the self-generated frame path
 * call them on the scheduler's thread for the schedule they are filling;
 * they read the vdev's rate record, the pdev's masks and the PHY/RF
 * answers without locks, like the query.  Nothing here asserts on host
 * values: a rate code without a row leaves its bandwidth out.
 *
 * Firmware-generated frames: types 20 and 26 take the same flags as the
 * others (no flag words of their own), and rc_flags bit 28 is not set.
 */
#include <cstring>

#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_assert.h"
#include "sched/ratectrl.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rate.h"
#include "wal/wal_rc.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_vdev.h"

namespace {

constexpr uint32_t k_gi_ltf_3_2_4x = 0x198000u;

uint32_t row_code(uint32_t rix) { return rix <= WAL_RATE_LAST_RIX ? wal_rate_table.rows[rix].rate_code : 0xFFFFu; }

/* A rate whose MCS is below the threshold takes the limited mask. */
bool lpi_limited(uint32_t rix)
{
    return rix <= WAL_RATE_LAST_RIX && wal_rc_mcs(row_code(rix)) < g_wal_rc_cfg.lpi_mcs_thresh;
}

uint32_t with_chain(uint32_t flags, uint32_t mask) { return (flags & ~WAL_RC_FLAG_CHAINMASK_MASK) | (mask & 0xFFu); }

}  // namespace

void wal_rc_bw_from_series(rate_sched *rs, const wal_rc_bw_list *list)
{
    if (rs == nullptr)
        return;
    rs->bw_mask = 0;
    rs->widest_bw = 0;
    for (uint32_t k = 0; k < WAL_RC_SERIES_ENTRIES; k++) {
        if (!(rs->series_mask[0] & (1u << k)))
            continue;
        const uint32_t bw = list != nullptr ? list->bw[k] : wal_rc_flags_bw(rs->series_rc_flags[0][k]);
        if (bw >= BW_CNT || rs->series_rix[0][k] > WAL_RATE_LAST_RIX)
            continue;
        rate_sched_mark_bw(rs, bw, rs->series_rix[0][k], rs->series_rc_flags[0][k], rs->series_power[0][k]);
    }
}

void wal_rc_fill_series_from_list(rate_sched *rs, wal_peer *peer, uint32_t selector, uint32_t flags,
                                  const wal_rc_bw_list *list)
{
    (void)flags;
    if (rs == nullptr || list == nullptr)
        return;
    rs->series_mask[0] = 0;
    const uint32_t n = list->count < WAL_RC_SERIES_ENTRIES ? list->count : WAL_RC_SERIES_ENTRIES;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t bw = list->bw[k];
        if (!(list->mask & (1u << k)) || bw >= BW_CNT || !(rs->bw_mask & (1u << bw)))
            continue;
        rate_sched_series_take(rs, k, bw);
    }
    if (rs->num_series == 0)
        rs->num_series = 1;
    wal_rc_fill_retry_series(peer, rs, selector);
}

void wal_rc_series_from_tx_status(const wal_rc_tx_status_bw *st, rate_sched *rs)
{
    if (st == nullptr || rs == nullptr)
        return;
    uint32_t k = 0;
    rs->series_mask[0] = 0;
    for (uint32_t bw = 0; bw < BW_CNT && k < WAL_RC_SERIES_ENTRIES; bw++) {
        if (!(st->bw_mask & (1u << bw)) || !(rs->bw_mask & (1u << bw)))
            continue;
        rate_sched_series_take(rs, k, bw);
        k++;
    }
}

/* ---- the LPI chain limit ---------------------------------------------------------------- */

namespace {

/* The LPI chain limit the PHY/RF layer reports for the pdev's channel:
 * on a 6 GHz channel where the reset layer says the LPI optimisation
 * applies, the host's LPI chain mask (its pdev parameter) when it names
 * one; otherwise the answer record's.  false without a limit. */
bool lpi_chainmask_of(const wal_pdev *pdev, uint32_t *mask)
{
    const uint32_t mhz = pdev->cur_chan.mhz;
    if (mhz >= 5925 && mhz <= 7125 && pdev->phy != nullptr && phyrf_reset_LpiChainLimit(pdev->phy) != 0) {
        *mask = phyrf_reset_lpi_chain_mask(pdev->phy) & 0xFFu;
        if (*mask != 0)
            return true;
    }
    const wal_rc_phy_answers *a = wal_rc_phy_answers_get(pdev->mac_id);
    if (a == nullptr || a->lpi_chain_limit == 0)
        return false;
    *mask = a->lpi_chainmask;
    return true;
}

void lpi_apply_mask(rate_sched *rs, uint32_t mask)
{
    for (uint32_t bw = 0; bw <= rs->widest_bw && bw < BW_CNT; bw++)
        if ((rs->bw_mask & (1u << bw)) && lpi_limited(rs->rix[bw]))
            rs->rc_flags[bw] = with_chain(rs->rc_flags[bw], mask);
    for (uint32_t s = 0; s < WAL_RC_SERIES; s++)
        for (uint32_t k = 0; k < WAL_RC_SERIES_ENTRIES; k++)
            if ((rs->series_mask[s] & (1u << k)) && lpi_limited(rs->series_rix[s][k]))
                rs->series_rc_flags[s][k] = with_chain(rs->series_rc_flags[s][k], mask);
}

}  // namespace

void wal_rc_lpi_chain_limit_apply(wal_pdev *pdev, rate_sched *rs)
{
    if (pdev == nullptr || rs == nullptr)
        return;
    uint32_t m = 0;
    if (lpi_chainmask_of(pdev, &m))
        lpi_apply_mask(rs, m);
}

uint32_t wal_rc_lpi_chain_limit(wal_pdev *pdev, wal_peer *peer, rate_sched *rs, uint32_t allowed)
{
    if (pdev == nullptr || rs == nullptr || allowed == 0)
        return 0;
    uint32_t m = 0;
    if (!lpi_chainmask_of(pdev, &m))
        return 0;
    const wal_vdev_rate *vr = peer != nullptr ? wal_vdev_rate_get(peer->vdev) : nullptr;
    if (vr != nullptr && vr->lpi_opt_out != 0)
        return 0;
    rs->policy_flags = (uint8_t)(rs->policy_flags | WAL_RC_SCHED_F_LPI);
    lpi_apply_mask(rs, m);
    return 1;
}

/* ---- the per-type words ------------------------------------------------------------------ */

void wal_rc_set_per_type_words(wal_pdev *pdev, wal_tid *tidq, rate_sched *rs, const wal_rc_rate_req *req)
{
    const qcache_peer *q = tidq != nullptr ? tidq->owner : nullptr;
    const wal_peer *peer = q != nullptr ? q->peer : nullptr;
    const wal_vdev_rate *vr = peer != nullptr ? wal_vdev_rate_get(peer->vdev) : nullptr;
    if (vr == nullptr || rs == nullptr || req == nullptr)
        return;
    uint32_t w = vr->type_word_default, t = 0;
    if (req->selector <= 1 && wal_pdev_get_type_word(pdev, peer->vdev->vdev_id, &t) != 0)
        w = t;
    const uint32_t tid = WAL_TID_NO(tidq);
    if (tid > 16 && req->fixed_word == WAL_RC_FIXED_WORD_NONE)
        w = tid == 18 ? vr->type_word_tid18 : vr->type_word_other;
    else if (tid <= 16 && (req->flags & WAL_RC_REQ_F_VDEV_RATES))
        w = vr->type_word_default;
    for (uint32_t &word : rs->type_words)
        word = w;
}

/* ---- firmware-generated frames ------------------------------------------------------------ */

namespace {

enum selfgen_src : uint8_t {
    SG_FIXED,   /* the code in the table */
    SG_DEFAULT, /* the global default self-generated code */
    SG_MGMT,    /* the vdev's management rate code */
    SG_PEER,    /* the peer's and the vdev's non-data settings */
};
struct selfgen_row {
    selfgen_src src;
    uint16_t code;
};

/* Frame types 0 to 34. */
constexpr selfgen_row k_selfgen[WAL_RC_SELFGEN_TYPES] = {
    {SG_PEER, 0},      {SG_FIXED, 0x300}, {SG_DEFAULT, 0},   {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},
    {SG_FIXED, 0},     {SG_PEER, 0},      {SG_FIXED, 0x400}, {SG_PEER, 0},      {SG_PEER, 0},      {SG_FIXED, 0x003},
    {SG_FIXED, 0x400}, {SG_FIXED, 0x400}, {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},
    {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},      {SG_PEER, 0},
    {SG_MGMT, 0},      {SG_MGMT, 0},      {SG_MGMT, 0},      {SG_DEFAULT, 0},   {SG_FIXED, 0x003}, {SG_FIXED, 0x003},
    {SG_FIXED, 0x003}, {SG_FIXED, 0x400}, {SG_FIXED, 0x400}, {SG_FIXED, 0x003}, {SG_PEER, 0},
};

uint32_t selfgen_code(uint32_t type, wal_peer *peer, const wal_vdev_rate *vr)
{
    if (type >= WAL_RC_SELFGEN_TYPES)
        return 0;
    const selfgen_row &row = k_selfgen[type];
    switch (row.src) {
    case SG_FIXED: return row.code;
    case SG_MGMT: return vr != nullptr ? vr->mgmt_rc : g_wal_rc_cfg.selfgen_default_rc;
    case SG_PEER: {
        const uint32_t c = peer != nullptr ? wal_rc_peer_get_non_data_code(peer, peer->vdev, 0) : 255u;
        return c != 255u && c != 0xFFFFu ? c : g_wal_rc_cfg.selfgen_default_rc;
    }
    case SG_DEFAULT:
    default: return g_wal_rc_cfg.selfgen_default_rc;
    }
}

}  // namespace

void wal_rc_self_gen_rate_sched(wal_pdev *pdev, wal_peer *peer, rate_sched *rs, const wal_rate_tbl **table,
                                uint32_t frame_type, uint32_t desc_word, uint32_t bw_mask)
{
    (void)desc_word;
    if (pdev == nullptr || rs == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const wal_vdev_rate *vr = peer != nullptr ? wal_vdev_rate_get(peer->vdev) : nullptr;
    bw_mask &= (1u << BW_CNT) - 1;
    uint16_t tx = 0, rx = 0;
    wal_pdev_get_chainmask(pdev, &tx, &rx);
    const uint32_t chain = (tx & 0xFFu) != 0 ? (tx & 0xFFu) : wal_rc_tx_chain_mask(pdev, 0);
    uint32_t code = selfgen_code(frame_type, peer, vr);
    if (wal_rc_preamble(code) == WAL_RATE_PREAMBLE_CCK && (bw_mask & ~1u) != 0)
        code = g_wal_rc_cfg.selfgen_default_rc;
    const uint32_t pre = wal_rc_preamble(code);
    const bool keep_gi = vr != nullptr && vr->selfgen_keep_gi != 0 && g_wal_rc_cfg.selfgen_keep_gi != 0;
    memset(rs, 0, sizeof(*rs));
    rs->override_rix = WAL_RATE_NONE;
    for (uint32_t bw = 0; bw < BW_CNT; bw++) {
        if (!(bw_mask & (1u << bw)))
            continue;
        const uint16_t rix = rt_code_to_index(code, bw);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        uint32_t flags = chain;
        if (!keep_gi)
            flags |= k_gi_ltf_3_2_4x;
        if (pre == WAL_RATE_PREAMBLE_HE && (wal_rc_mcs(code) > 9 || bw != WAL_RATE_BW_20))
            flags |= WAL_RC_FLAG_LDPC;
        const int16_t p = wal_rate_get_tx_power(pdev, code, bw, 0, 0);
        rate_sched_mark_bw(rs, bw, rix, flags, (uint8_t)(p < 0 ? 0 : p > 0xFF ? 0xFF : p));
    }
    rs->num_series = 1;
    rs->tries[0] = 1;
    if (g_wal_rc_cfg.lpi_switch != 0 && frame_type < 32 && ((WAL_RC_SELFGEN_LPI_TYPES >> frame_type) & 1u))
        (void)wal_rc_lpi_chain_limit(pdev, peer, rs, 1);
    wal_rc_series_from_bw(rs);
    rs->rate_table = &wal_rate_table;
    if (table != nullptr)
        *table = &wal_rate_table;
    if (rs->bw_mask != 0)
        rs->preamble = wal_rc_preamble(row_code(rs->rix[rs->widest_bw]));
    const rc_rate_set *set = wal_rc_peer_get_ratemask(wal_rc_peer_node(peer), 0);
    rs->rts_rix = set != nullptr ? set->prot_rix : (uint16_t)WAL_RATE_NONE;
    uint32_t w = vr != nullptr ? vr->type_word_default : 0u, t = 0;
    if (peer != nullptr && peer->vdev != nullptr && wal_pdev_get_type_word(pdev, peer->vdev->vdev_id, &t) != 0)
        w = t;
    for (uint32_t &word : rs->type_words)
        word = w;
}

/* ---- the fastest rate of a peer ------------------------------------------------------------- */

uint16_t wal_rc_peer_get_tx_rate(wal_peer *peer, uint32_t tid, uint32_t selector)
{
    const qcache_peer *q = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (q == nullptr || (q->qpeer_flags & QPEER_F_DELETING))
        return WAL_RATE_NONE;
    const bool rate_tid = tid <= 16 || wal_rc_ul_tid(tid);
    const bool state_ok = !(q->type_flags & (1u << 31)) && !(q->type_flags & QPEER_T_TYPE1);
    if (rate_tid && (state_ok || (peer->vdev != nullptr && peer->vdev->vdev_type == 1)))
        return wal_rc_get_max_rix(wal_rc_peer_node(peer), selector);
    const wal_vdev_rate *vr = wal_vdev_rate_get(peer->vdev);
    if (selector > 1 || vr == nullptr)
        return WAL_RATE_NONE;
    const uint32_t codes[3] = {vr->non_data_rc, vr->mgmt_rc, vr->flagged_rc};
    uint32_t best = WAL_RATE_NONE, best_kbps = 0;
    for (uint32_t c : codes) {
        const uint16_t rix = rt_code_to_index(c, 0);
        if (rix > WAL_RATE_LAST_RIX)
            continue;
        const uint32_t kbps = wal_rate_table.rows[rix].kbps[WAL_RATE_GI_0_8];
        if (best == WAL_RATE_NONE || kbps > best_kbps) {
            best = rix;
            best_kbps = kbps;
        }
    }
    return best == WAL_RATE_NONE ? (uint16_t)WAL_RATE_NONE : (uint16_t)(best & 0xFFu);
}
