/*
 * Frequency BSRP, ranging NTBR bandwidth and MBSSID control-frame
 * grouping.  See sched_algo_freq_bsrp.h.
 *
 * Locking rule: none; "WLAN_SCHED0" only.
 */
#include "sched/sched_algo_freq_bsrp.h"

#include <cstring>

#include "platform/log/wlan_log.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

const sched_freq_bsrp_cfg k_cfg_default = {0, 0, 0, 0, 0, 1, 0, 0};
sched_freq_bsrp_cfg g_cfg = k_cfg_default;

constexpr uint16_t k_bw_pattern[SCHED_BSRP_BWS] = {0x0001, 0x0003, 0x000F, 0x00FF, 0xFFFF};

bool drops_bit3(uint32_t t) { return t == 4 || t == 5 || (t >= 8 && t <= 11); }

uint32_t bits_to(uint32_t b) { return (2u << b) - 1u; }

uint32_t min_u(uint32_t a, uint32_t b) { return a < b ? a : b; }

void ru_override(sched_bsrp_seq *s, uint32_t n)
{
    if (!g_cfg.ru_override || !drops_bit3(s->seq_type))
        return;
    for (uint32_t i = 0; i < n && i < SCHED_BSRP_PAT_ENTRIES; i++)
        if (s->pat.ent[i].pattern == g_cfg.ru_match) {
            s->pat.ent[i].pattern = g_cfg.ru_replace;
            s->override_flag = 1;
        }
}

}  // namespace

sched_freq_bsrp_cfg *sched_freq_bsrp_cfg_get(void) { return &g_cfg; }
void sched_freq_bsrp_reset(void) { g_cfg = k_cfg_default; }

uint16_t sched_algo_bw_pattern(uint32_t bw) { return bw < SCHED_BSRP_BWS ? k_bw_pattern[bw] : 0u; }

uint32_t sched_algo_freq_bsrp_bw_mask(const sched_bsrp_seq *s)
{
    uint32_t vmax = s->vdev_bw_limit;
    if (s->seq_type == 10 || s->seq_type == 11)
        vmax = min_u(vmax, s->vdev_bw_limit2);
    uint32_t users = 0;
    for (uint32_t i = 0; i < s->num_users && i < SCHED_BSRP_SEQ_USERS; i++)
        if (s->user_bw[i] > users)
            users = s->user_bw[i];
    const uint32_t usable = min_u(vmax, users);
    if (g_cfg.dbg)
        WLAN_LOG(
            SCHED_LOG_MODULE, SCHED_LOG_INFO, "freq_bsrp_dbg: check_bw : pri_max_bw : %d sec_max_bw : %d", vmax, users);
    const uint32_t b = s->pri_bw;
    if (b >= SCHED_BSRP_BWS || usable < b)
        return 0;
    uint32_t mask = s->multi_bw ? bits_to(b) : 1u << b;
    if (drops_bit3(s->seq_type))
        mask &= ~(1u << 3);
    return mask & 0xFFu;
}

uint32_t sched_algo_bsrp_pattern_build(uint32_t mask, sched_bsrp_pattern *p)
{
    uint32_t top = 255;
    for (int32_t i = 4; i >= 0; i--)
        if (mask & (1u << i)) {
            top = (uint32_t)i;
            break;
        }
    const uint32_t count = top == 255 ? 0u : min_u(top + 1u, SCHED_BSRP_PAT_ENTRIES);
    for (uint32_t i = 0; i < count; i++) {
        p->ent[i].pattern = k_bw_pattern[i];
        p->ent[i].idx_a = p->ent[i].idx_b = (uint8_t)i;
        p->ent[i].end = 255;
        p->idx_list[i] = (uint8_t)i;
    }
    p->mask = p->mask_b = (uint16_t)mask;
    p->top = top;
    p->count_a = p->count_b = (uint8_t)count;
    return count;
}

void sched_algo_seq_user_pattern_apply(sched_bsrp_seq *s)
{
    /* Each user takes the widest subchannel pattern of the record. */
    const uint32_t n = s->pat.count_a < SCHED_BSRP_PAT_ENTRIES ? s->pat.count_a : SCHED_BSRP_PAT_ENTRIES;
    const uint16_t pat = n != 0 ? s->pat.ent[n - 1].pattern : 0u;
    s->pattern = pat;
    for (uint32_t i = 0; i < s->num_users && i < SCHED_BSRP_SEQ_USERS; i++)
        s->user_pattern[i] = pat;
}

uint32_t sched_algo_combined_freq_bsrp(sched_bsrp_seq *s)
{
    memset(&s->pat, 0, sizeof(s->pat));
    const uint32_t mask = sched_algo_freq_bsrp_bw_mask(s);
    if (mask == 0)
        return 3;
    s->override_flag = 0;
    const uint32_t n = sched_algo_bsrp_pattern_build(mask, &s->pat);
    ru_override(s, n);
    if (s->pri_punc == s->override_flag && (s->pat.mask & s->sec_pat_mask) == s->sec_pat_mask) {
        sched_algo_seq_user_pattern_apply(s);
        return 0;
    }
    if (g_cfg.dbg)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "freq_bsrp_dbg: Combined_Freq_BSRP_Disabled due to Pattern mismatch : pri_punc : %d sec_punc : %d "
                 "pri_pat_mask : %d sec_pat_mask : %d",
                 s->pri_punc,
                 s->override_flag,
                 s->pat.mask,
                 s->sec_pat_mask);
    return 3;
}

void sched_algo_ru_pattern_copy(sched_bsrp_pattern *dst, const sched_bsrp_pattern *src)
{
    memset(dst, 0, sizeof(*dst));
    const uint32_t n = min_u(src->count_a, SCHED_BSRP_PAT_ENTRIES);
    for (uint32_t i = 0; i < n; i++) {
        dst->ent[i] = src->ent[i];
        dst->idx_list[i] = src->idx_list[i];
    }
    dst->mask = src->mask;
    dst->mask_b = src->mask_b;
    dst->top = src->top;
    dst->count_a = dst->count_b = (uint8_t)n;
}

void sched_algo_rtt_ntbr_select_bw(sched_bsrp_seq *s)
{
    memset(&s->pat, 0, sizeof(s->pat));
    const uint32_t t = s->seq_type;
    uint32_t vmax = s->vdev_bw_limit;
    if (t >= 6 && t <= 11)
        vmax = min_u(vmax, s->vdev_bw_limit2);
    uint32_t bw = 0;
    const uint32_t n = s->num_users < SCHED_BSRP_SEQ_USERS ? s->num_users : SCHED_BSRP_SEQ_USERS;
    if (t == 12 || t == 13) {
        bw = min_u(s->pdev_bw, s->peer_rtt_bw);
        if (g_cfg.rtt_bw_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "RTT ntbr sequence bw rtt_bw: %d full_bw: %d selected_bw: %d",
                     s->peer_rtt_bw,
                     s->pdev_bw,
                     bw);
    } else if (t == 2) {
        bw = 4;
        for (uint32_t i = 0; i < n; i++)
            bw = min_u(bw, min_u(s->user_bw[i], s->user_rtt_bw[i]));
    } else {
        for (uint32_t i = 0; i < n; i++)
            if (s->user_bw[i] > bw)
                bw = s->user_bw[i];
    }
    if ((s->tid_num == 17 || s->tid_num == 19) && (s->first_mpdu_flag & (1u << 6)) && t != 12 && t != 13)
        s->flags |= SCHED_BSRP_SEQ_F_NO_VDEV_LIMIT;
    else
        bw = min_u(bw, vmax);
    if (t == 6 && bw == 3)
        bw = 2;
    if (bw >= SCHED_BSRP_BWS)
        bw = SCHED_BSRP_BWS - 1;
    s->chosen_bw = (uint8_t)bw;
    uint32_t mask = s->multi_bw ? bits_to(bw) : 1u << bw;
    if (drops_bit3(t))
        mask &= ~(1u << 3);
    uint32_t cnt = sched_algo_bsrp_pattern_build(mask, &s->pat);
    ru_override(s, cnt);
    if (g_cfg.rtt_single_sub && cnt > 1) {
        s->pat.count_a = s->pat.count_b = 1;
        cnt = 1;
    }
    sched_algo_seq_user_pattern_apply(s);
}

uint32_t sched_algo_mbssid_ctrl_frm_check(const sched_mbssid_peer *a, sched_mbssid_peer *b)
{
    if (g_cfg.mbssid_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MBSSID_CTRL_FRM_DBG peer_a RXCFM cap = %u, peer_b RXCFM cap = %u",
                 a->rxcfm,
                 b->rxcfm);
    if (a->set_id != b->set_id)
        return 0;
    const bool same_vdev = a->vdev == b->vdev;
    if (!a->rxcfm) {
        if (same_vdev)
            return 1;
        if (!a->tx_bss || !b->rxcfm)
            return 0;
        if (g_cfg.mbssid_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Using MBSSID Control Frame - Triggering peers on different vdevs");
        return 1;
    }
    if (a->tx_bss) {
        if (b->tx_bss)
            return 1;
        if (!b->rxcfm)
            return 0;
        if (g_cfg.mbssid_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Using MBSSID Control Frame - Triggering peers on different vdevs");
        return 1;
    }
    if (!b->rxcfm && !b->tx_bss) {
        if (!same_vdev)
            return 0;
        b->ctrl_mode = 2;
        if (g_cfg.mbssid_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Primary Peer and candidate peer are on the same non TX BSS \n");
        return 1;
    }
    if (!b->rxcfm) {
        b->ctrl_mode = 1;
        return 1;
    }
    if (same_vdev) {
        b->ctrl_mode = 3;
        if (g_cfg.mbssid_log)
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "MBSSID_CTRL_FRM_DBG Primary Peer not on TX BSS and candidate peer supports this feature and on "
                     "the same non TX BSS \n");
        return 1;
    }
    b->ctrl_mode = 1;
    if (g_cfg.mbssid_log)
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "MBSSID_CTRL_FRM_DBG Primary Peer not on TX BSS and candidate peer supports this feature and "
                 "connected to the TX BSS \n");
    return 1;
}

uint32_t sched_algo_peer_group_compat(const sched_mbssid_peer *a, sched_mbssid_peer *b, uint32_t seq_type,
                                      uint32_t params)
{
    if (!(g_cfg.ul_state_bypass & (1u << 4)) && ((a->ul_state >> 21) & 7u) != ((b->ul_state >> 21) & 7u))
        return 0;
    const bool enabled = (seq_type == 8 || seq_type == 9)     ? (params & 1u) != 0
                         : (seq_type == 10 || seq_type == 11) ? (params & 2u) != 0
                                                              : false;
    if (enabled)
        return sched_algo_mbssid_ctrl_frm_check(a, b);
    return a->vdev == b->vdev ? 1u : 0u;
}

uint32_t sched_algo_rtt_peer_pair_compat(const sched_rtt_peer *a, const sched_rtt_peer *b)
{
    if (a->emlsr)
        return 0;
    if ((a->mode & 3u) != (b->mode & 3u) || ((a->mode >> 3) & 7u) > ((b->mode >> 3) & 7u))
        return 0;
    return ((a->byte3 >> 3) & 7u) + ((b->byte3 >> 3) & 7u) < 3u ? 1u : 0u;
}
