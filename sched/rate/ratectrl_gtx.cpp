/*
 * Green TX power stepping (see ratectrl_gtx.h).
 *
 * The pseudo-PER of a group is the running average (3 × old + sample) / 4
 * of the completions' failed-MPDU percentage while GTX is active.  Up
 * steps come first: a pseudo-PER at or above the threshold, a rise above
 * the last pseudo-PER by more than the margin, or an excessive-retry
 * completion (nothing acknowledged) raises the TPC; otherwise, after the
 * packet threshold of clean completions, the TPC steps down.
 */
#include "sched/ratectrl_gtx.h"

#include "platform/log/wlan_log.h"
#include "sched/ratectrl.h"
#include "sched/ratectrl_vdev.h"
#include "wal/wal_rate.h"

#define RC_LOG_MODULE 9u
#define RC_LOG_INFO 3u

#define GTX_FIRST_STEP 12u
#define GTX_SER_F_OFF (1u << 7)

void rc_gtx_node_reset(rc_node *node, const rc_vdev *rv)
{
    const bool cck = node->peer_params.phymode == 2;
    for (uint32_t g = 0; g < RC_GTX_GROUPS; g++) {
        node->last_tpc_used[g] = 0;
        node->gtx_pkts[g] = 0;
        node->pseudo_per[g] = 0;
        node->gtx_rate[g] = 0xFFFFu;
        if (rv == nullptr) {
            node->cur_min_tpc[g] = (uint8_t)(cck ? g_ratectrl_cfg.gtx_tpc_min_cck : g_ratectrl_cfg.gtx_tpc_min);
            continue;
        }
        node->cur_min_tpc[g] = (uint8_t)(cck ? rv->gtxTPCMinCck : (uint8_t)rv->gtxTPCMin);
        const uint32_t cls = node->rate_class;
        const bool set_a = cls == 8 || cls == 9 || cls == 10 || (cls >= 14 && cls <= 20);
        const uint8_t lim = cck ? rv->class_max_tpc[2] : rv->class_max_tpc[set_a ? 0 : 1];
        if (lim != 0)
            node->max_tpc[g] = lim;
    }
}

uint32_t rc_gtx_series_index(const rc_txcomp_info *info, uint32_t bw)
{
    uint32_t i = 0;
    for (; i < info->n_series && i < RC_SERIES_MAX; i++)
        if ((info->series[i].bw_word >> 21 & 7u) == bw)
            break;
    return i;
}

uint32_t rc_gtx_allowed(const rc_vdev *rv, const rc_node *node, const rc_txcomp_info *info, uint32_t series_flags,
                        uint32_t bw, uint32_t rix, uint32_t max_tpc, uint32_t last_tpc, uint32_t mcc)
{
    const bool log = rv != nullptr && (rv->rc_flags & RC_VDEV_F_GTX_LOG) != 0;
    const bool paused = (node->ps_flags & 0x80u) != 0;
    if (rv == nullptr || (rv->rc_flags & RC_VDEV_F_GTX_DISABLE) || paused || (series_flags & GTX_SER_F_OFF)) {
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "RATECTRL_DBGID_GTX_UPDATE: GTX disable phy:gtx_enable:8/vdev:gtx_disable:8/  0x%08x pause:%d",
                     (uint32_t)(rv->rc_flags & RC_VDEV_F_GTX_DISABLE) >> 3,
                     paused ? 1u : 0u);
        return 0;
    }
    if (info != nullptr) {
        const uint32_t si = rc_gtx_series_index(info, bw);
        if (si >= info->n_series || si >= RC_SERIES_MAX) {
            if (log)
                WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RATECTRL_DBGID_GTX_UPDATE: GTX disable, Rate not found ");
            return 0;
        }
        if (rix >= RATE_TABLE_SIZE || info->series[si].rate_code != wal_rate_table.rows[rix].rate_code) {
            if (log)
                WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RATECTRL_DBGID_GTX_UPDATE: GTX disable, Rate change ");
            return 0;
        }
        if (!(rv->gtxBWMask >> bw & 1u)) {
            if (log)
                WLAN_LOG(RC_LOG_MODULE, RC_LOG_INFO, "RATECTRL_DBGID_GTX_UPDATE: GTX disable, BW mis-match ");
            return 0;
        }
        if (mcc) {
            if (log)
                WLAN_LOG(RC_LOG_MODULE,
                         RC_LOG_INFO,
                         "RATECTRL_DBGID_GTX_UPDATE: GTX disable, MCC mode GTX not supported... ");
            return 0;
        }
    }
    if (max_tpc < last_tpc) {
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "RATECTRL_DBGID_GTX_UPDATE: GTX disable, MAX TX Power changed, last_tpc_used=0x%x "
                     "halphy_tpc=0x%x",
                     last_tpc,
                     max_tpc);
        return 0;
    }
    return 1;
}

namespace {

/* The closing record of an evaluation: the TPC before and after it. */
void gtx_exit_log(uint32_t bw, uint32_t max, uint32_t rate_code, uint32_t before, uint32_t after, uint32_t pper,
                  uint32_t old_pper, uint32_t rate_per)
{
    WLAN_LOG(RC_LOG_MODULE,
             RC_LOG_INFO,
             "GTX RATECTRL_DBGID_GTX_UPDATE: EXIT: BW:8/NSS:8/MAX_TPC:8 0x%08x / RC 0x%x / TPC_1 0x%x, TPC 0x%x / "
             "NEW_PPER 0x%x / OLD_PPER 0x%x/ NEW_RPER 0x%x",
             bw << 16 | max,
             rate_code,
             before,
             after,
             pper,
             old_pper,
             rate_per);
}

}  // namespace

uint32_t rc_gtx_update(rc_vdev *rv, rc_node *node, const rc_txcomp_info *info, uint32_t bw, uint32_t rix, uint32_t mcc)
{
    if (bw >= RC_GTX_GROUPS)
        return 0;
    const uint32_t max = node->max_tpc[bw];
    uint16_t &last = node->last_tpc_used[bw];
    uint8_t &pper = node->pseudo_per[bw];
    if (rv == nullptr || !(rv->gtxBWMask >> bw & 1u)) {
        last = 0;
        return max;
    }
    const uint32_t si = info != nullptr ? rc_gtx_series_index(info, bw) : RC_SERIES_MAX;
    const rc_txcomp_series *s =
        info != nullptr && si < info->n_series && si < RC_SERIES_MAX ? &info->series[si] : nullptr;
    const uint32_t flags = s != nullptr ? s->flags_b : 0u;
    const bool log = (rv->rc_flags & RC_VDEV_F_GTX_LOG) != 0;
    uint32_t sample = 0;
    if (s != nullptr && s->nFrames != 0)
        sample = (uint32_t)(s->nBad > s->nFrames ? s->nFrames : s->nBad) * 100u / s->nFrames;
    if (!rc_gtx_allowed(rv, node, info, flags, bw, rix, max, last, mcc)) {
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "Reset pseudo_per[%d] = %d last_tpc_used 0x%08x updated_tpc 0x%08x\n",
                     bw,
                     sample,
                     last,
                     max);
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "RATECTRL_DBGID_GTX_DISABLE: 0x%x 0x%x 0x%x 0x%08x 0x%x 0x%x",
                     bw,
                     rix,
                     flags,
                     max,
                     last,
                     mcc);
        last = 0;
        pper = (uint8_t)sample;
        node->gtx_pkts[bw] = 0;
        return max;
    }
    if (last == 0 || node->gtx_rate[bw] != rix) {
        /* A new rate starts at full power. */
        last = (uint16_t)max;
        node->gtx_rate[bw] = (uint16_t)rix;
        node->gtx_pkts[bw] = 0;
        pper = (uint8_t)sample;
    }
    if (s == nullptr)
        return last;
    const uint32_t old = pper;
    const uint32_t now = (3u * old + sample) / 4u;
    const bool xretry = s->ack == 0 && s->nFrames != 0;
    if (log) {
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "RATECTRL_DBGID_GTX_UPDATE: ENTRY: BW:8/NSS:8/MAX_TPC:8 0x%08x / RC 0x%x / TPC 0x%x  / NEW_PPER 0x%x "
                 "/ OLD_PPER 0x%x / NEW_RPER 0x%x / IS_GTX 0x%x",
                 bw << 16 | max,
                 s->rate_code,
                 last,
                 now,
                 old,
                 sample,
                 (flags & RC_SER_B_GTX) ? 1u : 0u);
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "last_tpc_used 0x%08x curr_ratePer = %d, is_GTX %d, xRetries %d packets %d",
                 last,
                 sample,
                 (flags & RC_SER_B_GTX) ? 1u : 0u,
                 xretry ? 1u : 0u,
                 node->gtx_pkts[bw]);
    }
    pper = (uint8_t)now;
    if (now >= rv->gtxPERThreshold || now > old + rv->gtxPERMargin || xretry) {
        uint32_t up = xretry ? last + 3u * rv->gtxTPCstep : (last + max + 1u) / 2u;
        if (up > max)
            up = max;
        if (node->gtx_pkts[bw] >= (uint32_t)g_ratectrl_cfg.gtx_pkt_thr * 8u && last > node->cur_min_tpc[bw]) {
            node->cur_min_tpc[bw] = (uint8_t)last;
            if (log)
                WLAN_LOG(RC_LOG_MODULE,
                         RC_LOG_INFO,
                         "cur_min_tpc updated to 0x%08x for bw_idx:%d packets:%02d",
                         last,
                         bw,
                         node->gtx_pkts[bw]);
        }
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "RATECTRL_DBGID_GTX_UPDATE: UP: tpc=0x%08x last_tpc_used=0x%08x curr_PPER:%d curr_RPER:%d "
                     "rix=0x%x ratecode:%x bw_idx=0x%x (ER,RTS) 0x%x",
                     up,
                     last,
                     now,
                     sample,
                     rix,
                     s->rate_code,
                     bw,
                     xretry ? 1u : 0u);
        const uint32_t before = last;
        last = (uint16_t)up;
        node->gtx_pkts[bw] = 0;
        if (log)
            gtx_exit_log(bw, max, s->rate_code, before, last, now, old, sample);
        return last;
    }
    if (node->gtx_pkts[bw] < 0xFFu)
        node->gtx_pkts[bw]++;
    if (node->gtx_pkts[bw] < g_ratectrl_cfg.gtx_pkt_thr) {
        if (log)
            gtx_exit_log(bw, max, s->rate_code, last, last, now, old, sample);
        return last;
    }
    const int32_t floor_a = node->cur_min_tpc[bw], floor_b = rv->gtxTPCMin;
    const int32_t floor = floor_a > floor_b ? floor_a : floor_b;
    int32_t next = last >= max ? (int32_t)max - (int32_t)GTX_FIRST_STEP : (int32_t)last - rv->gtxTPCstep;
    if (next < floor)
        next = floor;
    if (log)
        WLAN_LOG(RC_LOG_MODULE,
                 RC_LOG_INFO,
                 "TPC DOWN EVAL: last_tpc_used 0x%08x tpc_step %d, curr_min_tpc 0x%08x gtxTPCMin 0x%08x next_tpc "
                 "0x%08x packets %d",
                 last,
                 rv->gtxTPCstep,
                 node->cur_min_tpc[bw],
                 (uint32_t)rv->gtxTPCMin,
                 (uint32_t)next,
                 node->gtx_pkts[bw]);
    const uint32_t before = last;
    if (next >= 0 && (uint32_t)next != last) {
        if (log)
            WLAN_LOG(RC_LOG_MODULE,
                     RC_LOG_INFO,
                     "RATECTRL_DBGID_GTX_UPDATE TPC DOWN 0x%x 0x%x 0x%x 0x%x 0x%08x",
                     bw,
                     last,
                     (uint32_t)next,
                     now,
                     s->rate_code);
        last = (uint16_t)next;
        node->gtx_pkts[bw] = 0;
        pper = 0;
    }
    if (log)
        gtx_exit_log(bw, max, s->rate_code, before, last, now, old, sample);
    return last;
}
