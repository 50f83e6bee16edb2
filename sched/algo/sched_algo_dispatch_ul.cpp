/*
 * The uplink extras of a schedule command, each under its own setting:
 * the adaptive RTS protection of trigger commands, early receive
 * termination (the null delimiters the stations pad a trigger-based PPDU
 * with), the duration of an uplink SU probe and the multi-BSSID mark.
 *
 * They run on "WLAN_SCHED0" inside the dispatch.  The arithmetic takes its
 * rates and settings from the peers and the settings block, so every
 * divisor is checked: a rate of 0, a guard-interval code without a symbol
 * time (code 1) or a threshold denominator at or below 0 skips the feature
 * and leaves the command as it was (the probe then takes its shortest
 * time).  The short RTS of non-repeater peers is not applied.
 */
#include <cstring>

#include "platform/log/wlan_log.h"
#include "sched/sched_algo_qos.h"
#include "sched/sched_algo_run.h"
#include "wal/wal_peer.h"
#include "wal/wal_rate.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_vdev_ctrl.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

constexpr uint32_t k_max_rix = 411;

/* The widest bandwidth of a five-bit mask, or -1. */
int32_t widest_bw(uint32_t mask)
{
    for (int32_t b = (int32_t)SCHED_BWS - 1; b >= 0; b--)
        if ((mask >> b) & 1u)
            return b;
    return -1;
}

uint32_t ceil_div(uint32_t a, uint32_t b) { return (a + b - 1u) / b; }

uint32_t mcs_of(const sched_user_rec *u, uint32_t bw)
{
    const uint32_t rix = u->rix[bw];
    return rix < RATE_TABLE_SIZE ? wal_rc_mcs(wal_rate_table.rows[rix].rate_code) : 0u;
}

uint32_t nss_of(const sched_user_rec *u, uint32_t bw)
{
    const uint32_t rix = u->rix[bw];
    const uint32_t n = rix < RATE_TABLE_SIZE ? wal_rate_table.rows[rix].caps & 0xFFu : 0u;
    return n != 0 ? n : 1u;
}

/* Data subcarriers by RU-size index (IEEE 802.11be). */
constexpr uint16_t k_nsd[WAL_RATE_RU_SIZE_CNT] = {
    24, 48, 72, 102, 126, 234, 468, 702, 980, 1448, 1682, 1960, 2428, 2940, 3408, 3920};
/* The size of each RU in 26-tone units. */
constexpr uint8_t k_ru26[WAL_RATE_RU_SIZE_CNT] = {1, 2, 3, 4, 5, 9, 18, 27, 37, 55, 64, 74, 92, 111, 129, 148};
/* Coded bits per subcarrier and 12 x coding rate of MCS 0-13. */
constexpr uint8_t k_nbpscs[14] = {1, 2, 2, 4, 4, 6, 6, 6, 8, 8, 10, 10, 12, 12};
constexpr uint8_t k_rate12[14] = {6, 6, 9, 6, 9, 8, 9, 10, 9, 10, 9, 10, 9, 10};
/* The RU sizes a type-7 command keeps (RU26, RU52, RU106, RU242, RU484,
 * RU996, 2xRU996); the others count as RU26. */
constexpr uint32_t k_type7_sizes = 1u << 0 | 1u << 1 | 1u << 3 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 11;

uint32_t n_dbps(const sched_user_rec *u, uint32_t bw, uint32_t seq_type)
{
    uint32_t ru = u->ru_size[bw] < WAL_RATE_RU_SIZE_CNT ? u->ru_size[bw] : 0u;
    if (seq_type == 7 && !((k_type7_sizes >> ru) & 1u))
        ru = 0;
    uint32_t nsd = k_nsd[ru];
    if (u->rc_flags[bw] & SCHED_RC_DCM)
        nsd /= 2;
    const uint32_t mcs = mcs_of(u, bw);
    if (mcs >= 14)
        return 0;
    return nsd * k_nbpscs[mcs] * k_rate12[mcs] * nss_of(u, bw) / 12u;
}

/* Symbol time in tenths of a microsecond by guard-interval code; 0 for
 * code 1, which has none. */
uint32_t symbol_tenths(uint32_t rc_flags)
{
    switch ((rc_flags & SCHED_RC_GI_MASK) >> SCHED_RC_GI_SHIFT) {
    case 0: return 136;
    case 2: return 144;
    case 3: return 160;
    default: return 0;
    }
}

uint32_t kbps_of_rix(uint32_t rix)
{
    if (rix > k_max_rix || rix >= RATE_TABLE_SIZE)
        rix = 7;
    return wal_rate_get_kbps_by_gi(rix, 0);
}

}  // namespace

void sched_algo_early_rx_term(sched_txq_ctxt *q, sched_cmd *cmd)
{
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    if (!c.early_term || (cmd->sched_seq_type != 7 && cmd->sched_seq_type != 8) ||
        (q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= SCHED_TXQ_TWT_LAST) || cmd->users == nullptr)
        return;
    const int32_t b = widest_bw(cmd->bw_mask & 0x1Fu);
    if (b < 0)
        return;
    const uint32_t bw = (uint32_t)b;
    /* The lowest-MCS user: the first among equals; MCS 0 ends the search. */
    const sched_user_rec *low = cmd->users;
    for (const sched_user_rec *u = cmd->users; u != nullptr && mcs_of(low, bw) != 0; u = u->next)
        if (mcs_of(u, bw) < mcs_of(low, bw))
            low = u;
    const uint32_t mult = c.delim_mult;
    uint32_t d_us, gi_flags, rate = 0;
    if (c.delim_fixed_us != 0) {
        d_us = c.delim_fixed_us * mult;
        gi_flags = cmd->users->rc_flags[bw];
    } else {
        rate = sched_algo_user_kbps(low, bw);
        if (rate == 0)
            return;
        d_us = ceil_div(32000u, rate) * mult;
        gi_flags = low->rc_flags[bw];
    }
    const uint32_t t = symbol_tenths(gi_flags);
    if (t == 0)
        return;
    const uint32_t n = (c.extra_symbols + ceil_div(10u * d_us, t)) & 0xFFu;
    uint32_t sum = 0;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        if (u == low)
            continue;
        const uint32_t nd = n_dbps(u, bw, cmd->sched_seq_type);
        const uint32_t bits = nd * n;
        sum += ceil_div(bits, 32u);
        if (c.early_term_log)
            WLAN_LOG(
                SCHED_LOG_MODULE,
                SCHED_LOG_INFO,
                "EARLY_RX_TERM: user_ru26_cnt=%d, user_ru_size=%d, rix=%x, rc_flags=%x, n_dbps=%d,total_num_bits=%d, "
                "num_data_symbols=%d, total_num_delims_across_users=%d mcs=%d\n",
                k_ru26[u->ru_size[bw] < WAL_RATE_RU_SIZE_CNT ? u->ru_size[bw] : 0],
                u->ru_size[bw],
                u->rix[bw],
                u->rc_flags[bw],
                nd,
                bits,
                n,
                sum,
                mcs_of(u, bw));
    }
    const uint32_t field = cmd->num_users == 1 ? 2u * mcs_of(low, bw) + 2u : sum & 0xFFFFu;
    cmd->prot_word = (cmd->prot_word & ~(SCHED_PROT_EARLY_CLEAR | SCHED_PROT_DELIM_MASK)) | SCHED_PROT_EARLY_TERM |
                     (field & 0xFFFFu) << SCHED_PROT_DELIM_SHIFT;
    cmd->rts_cts = 0;
    if (c.early_term_log)
        WLAN_LOG(
            SCHED_LOG_MODULE,
            SCHED_LOG_INFO,
            "EARLY_RX_TERM: total_num_delims_across_users=%d, min_mcs=%d, cmn_gi=%d, max_bw=%d,num_data_symbols=%d, "
            "ul_single_null_delim_dur_us=%d, ru_rate_kbps=%d, user_ru_size=%d, num_users=%d \n",
            field,
            c.delim_fixed_us != 0 ? 0xFFFFu : mcs_of(low, bw),
            (gi_flags & SCHED_RC_GI_MASK) >> SCHED_RC_GI_SHIFT,
            bw,
            n,
            d_us,
            rate,
            low->ru_size[bw],
            cmd->num_users);
}

void sched_algo_configure_ul_rts_protection(sched_txq_ctxt *q, sched_cmd *cmd)
{
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    const uint32_t st = cmd->sched_seq_type;
    if (st < 7 || st > 10)
        return;
    if (st >= 9) {
        if (c.ul_rts_fixed != 0)
            cmd->rts_cts = c.ul_rts_fixed;
        return;
    }
    if (!c.ul_prot || !c.ul_prot_adaptive || c.ul_prot_override ||
        (q->txq_id >= SCHED_TXQ_TWT_FIRST && q->txq_id <= SCHED_TXQ_TWT_LAST))
        return;
    const int32_t b = widest_bw(cmd->bw_mask & 0x1Fu);
    if (b < 0)
        return;
    const uint32_t fail_pct = (uint32_t)__builtin_popcountll(q->trig_fail_hist) * 100u >> 6;
    const uint32_t trig_kbps = kbps_of_rix(cmd->trig_rix), mba_kbps = kbps_of_rix(cmd->mba_rix);
    if (trig_kbps == 0 || mba_kbps == 0)
        return;
    const int64_t users = cmd->num_users;
    const int64_t trig_t = users * 480000 / trig_kbps + 20;
    const int64_t mba_t = (230000 + users * 48000) / mba_kbps;
    const int64_t d = cmd->tb_ppdu_dur[b];
    const int64_t t_fail_no_rts = mba_t + d + 52;
    const int64_t t_success_no_rts = t_fail_no_rts + trig_t;
    const bool long_rts = c.rts_dur_param > 2999;
    const int64_t t_success_rts = mba_t + d + (long_rts ? 92 : 650) + trig_t + 84;
    const int64_t t_fail_rts = long_rts ? 86 : 386;
    const int64_t num = t_success_rts - t_success_no_rts;
    const int64_t den = num + (t_fail_no_rts - t_fail_rts);
    if (den <= 0)
        return;
    const uint32_t thresh = (uint32_t)(100.0f * (float)num / (float)den);
    if (c.ul_rts_log) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_configure_ul_rts_protection: t_success_rts: %u, t_success_no_rts: %u, t_fail_no_rts: %u, "
                 "t_fail_rts: %u",
                 (uint32_t)t_success_rts,
                 (uint32_t)t_success_no_rts,
                 (uint32_t)t_fail_no_rts,
                 (uint32_t)t_fail_rts);
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "sched_algo_configure_ul_rts_protection: ac: %d, num_users: %u, tb_ppdu_duration: %u, trig_rix: %u, "
                 "mba_rix: %u, min_coll_prob_to_enable_rts_cts: %u, cur_fail_pct: %u",
                 q->category,
                 cmd->num_users,
                 (uint32_t)d,
                 cmd->trig_rix,
                 cmd->mba_rix,
                 thresh,
                 fail_pct);
    }
    cmd->rts_cts = fail_pct >= thresh ? c.ul_prot_value : 0u;
}

void sched_algo_ul_su_probe(sched_cmd *cmd)
{
    const sched_algo_round_cfg &c = g_sched_round_cfg;
    if (!cmd->probe || cmd->num_users != 1)
        return;
    uint32_t dur;
    const uint32_t kbps = kbps_of_rix(cmd->probe_rix);
    if (c.probe_dur_fixed != 0) {
        dur = c.probe_dur_fixed;
    } else {
        const uint32_t a = kbps != 0 ? (uint32_t)((uint64_t)cmd->probe_bytes * 8000u / kbps) : 0u;
        dur = (4u * a > 16u ? 4u * a : 16u) + 92u;
    }
    cmd->txtime_us = dur;
    if (c.probe_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "UL_SU_PROBE: tx_mode:%d, probe_flag:1, rix:%d, rate_kbps:%d, ppdu_dur:%d \n",
                 cmd->sched_seq_type,
                 cmd->probe_rix,
                 kbps,
                 dur);
    const uint32_t info = c.probe_mpdu_info != 0 ? c.probe_mpdu_info : (dur * 10u >> 4) & 0xFFFFu;
    const uint32_t gen = info * c.probe_entry_us;
    if (c.probe_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "UL_SU_PROBE: gen_list_worth_txtime_us=%d max_num_mpdu_info_over_wsi=%d sched_cmd->txtime_us=%d",
                 gen,
                 info,
                 cmd->txtime_us);
}

void sched_algo_mbssid_users_check(sched_cmd *cmd)
{
    const sched_user_rec *first = cmd->users;
    for (const sched_user_rec *u = first; u != nullptr; u = u->next) {
        if (u->vdev_id == first->vdev_id)
            continue;
        cmd->flags2 |= SCHED_CMD_F2_MBSSID;
        if (g_sched_round_cfg.mbssid_log)
            WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "MBSSID_CTRL_FRM_DBG MBSSID Ctrl Frame Feature is in use");
        return;
    }
}

void sched_algo_manual_ul_trig_mark(sched_cmd *cmd)
{
    if (cmd->sched_seq_type != 7 && cmd->sched_seq_type != 8)
        return;
    const sched_user_rec *u = cmd->users;
    const wal_tid *tid = u != nullptr ? u->tidq : nullptr;
    if (tid == nullptr || WAL_TID_KIND(tid) != SCHED_TID_KIND_MANUAL_UL)
        return;
    cmd->flags2 |= SCHED_CMD_F2_MANUAL_UL;
    if (g_sched_round_cfg.manual_trig_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "ULOFDMA_MANUAL_TRIG WAL_SCHED_CMD_EXT_FLAG_MANUAL_ULOFDMA_TRIG_ENABLED set");
}

void sched_algo_manual_ul_trig_sent(const sched_cmd *cmd)
{
    if (!(cmd->flags2 & SCHED_CMD_F2_MANUAL_UL))
        return;
    const sched_user_rec *first = cmd->users;
    const qcache_peer *e = first != nullptr && first->tidq != nullptr ? first->tidq->owner : nullptr;
    wal_vdev *vdev = e != nullptr && e->peer != nullptr ? e->peer->vdev : nullptr;
    if (vdev == nullptr || wal_vdev_ul_trig_sent(vdev) != 0)
        return;
    for (const sched_user_rec *u = first; u != nullptr; u = u->next)
        wal_tid_ul_manual_mark(u->tidq, 0);
}

void sched_algo_bsrp_poll_mark(sched_pdev_ctxt *ctx, sched_cmd *cmd, uint32_t now_ms)
{
    for (uint32_t i = 0; i < cmd->num_users2 && i < SCHED_BSRP_USERS_MAX; i++) {
        sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, cmd->bsrp_users[i].tidq);
        if (qt != nullptr)
            qt->poll_ms = now_ms;
    }
    if (cmd->sched_seq_type != 13 && cmd->sched_seq_type != 14)
        return;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, u->tidq);
        if (qt != nullptr)
            qt->poll_ms = now_ms;
    }
}

void sched_algo_deter_trig_mark(sched_pdev_ctxt *ctx, const sched_cmd *cmd, uint32_t now_ms)
{
    if (cmd->sched_seq_type < 7 || cmd->sched_seq_type > 10)
        return;
    for (const sched_user_rec *u = cmd->users; u != nullptr; u = u->next) {
        const wal_tid *tid = u->tidq;
        if (tid == nullptr || WAL_TID_NO(tid) < WAL_TID_UL_FIRST || WAL_TID_NO(tid) > WAL_TID_UL_LAST)
            continue;
        /* Only a Trigger sent while the TID's deterministic one is due
         * stands for it; one for the station's reported data does not. */
        if (wal_rx_ul_deter_trig_wanted(tid, nullptr) == WAL_RX_UL_DETER_NONE)
            continue;
        if (sched_qos_tid *qt = sched_algo_qos_tid_find(ctx, tid))
            qt->deter_ms = now_ms;
        wal_rx_ul_deter_trig_sent(tid);
    }
}

uint32_t sched_algo_bsrp_users_place(sched_cmd *cmd, wal_peer *const *peers, wal_tid *const *tidqs, uint32_t n,
                                     uint32_t mode)
{
    cmd->num_users2 = 0;
    memset(cmd->bsrp_users, 0, sizeof(cmd->bsrp_users));
    const uint32_t bw = cmd->bsrp_pat.top < SCHED_BWS ? cmd->bsrp_pat.top : 0u;
    const uint32_t subch = (uint32_t)__builtin_popcount(sched_algo_bw_pattern(bw));
    uint32_t k = 0;
    for (uint32_t i = 0; i < n && i < SCHED_BSRP_USERS_MAX; i++)
        if (peers[i] != nullptr && tidqs[i] != nullptr)
            k++;
    if (k == 0 || subch == 0)
        return 0;
    const uint32_t per20 = (k + subch - 1u) / subch;
    const uint32_t size = per20 <= 1 ? SCHED_RU_SIZE_242 : per20 == 2 ? SCHED_RU_SIZE_106 : SCHED_RU_SIZE_52;
    for (uint32_t i = 0; i < n && i < SCHED_BSRP_USERS_MAX; i++) {
        if (peers[i] == nullptr || tidqs[i] == nullptr)
            continue;
        sched_bsrp_user &u = cmd->bsrp_users[cmd->num_users2];
        u.peer = peers[i];
        u.tidq = tidqs[i];
        u.sw_peer_id = peers[i]->sw_peer_id;
        u.bw_idx = (uint8_t)bw;
        u.ru_size = (uint8_t)size;
        u.ru_idx = cmd->num_users2;
        cmd->num_users2++;
    }
    cmd->bsrp_mode = (uint8_t)(mode == 11 ? 11u : 10u);
    return cmd->num_users2;
}
