/*
 * The WAL monitor's work on one peer: the queue statistics step's sums
 * over a TID's MSDU queues, and the policy pass's congestion control of
 * those queues, low-latency notification and idle count.
 *
 * Both run on the pdev's scheduler thread ("WLAN_SCHED0") from the cycle
 * in wal_monitor.cpp, under the peer's TID-list lock.  A TID's MSDU queues
 * are the queue types 0 to 4 its queue bitmap marks present (bit q) and
 * not being flushed (bit 5 + q); each is a hardware MSDU queue whose
 * MSDU-queue information index the TID's transmit state keeps.  The
 * monitor keeps its own record per queue (the drop threshold in the upper
 * half of its flags word, the counts since the last pass) and per peer's
 * TID (the host's pair value and the last one sent), because the peer, TID
 * and queue records have no room for them.  The queue flags change with
 * atomic AND and OR: the transmit path reads the threshold from other
 * threads.
 *
 * A queue's update goes to the TQM as one update-MSDU-flow command on the
 * monitor's command queue of its own chip, naming the queue's TCL flow (the
 * flow pool's element at the queue's hardware index); a queue in the peer
 * form has no flow of its own, and the issuing skips a flow the hardware
 * has not numbered.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/sawf.h"
#include "wal/wal_dev.h"
#include "wal/wal_monitor.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_vdev.h"

#define WAL_MONITOR_LOG_MODULE 5u
#define WAL_MONITOR_LOG_INFO 2u

wal_monitor_cfg g_wal_monitor_cfg = {1, 0, 0, 1, 0, 0, 0, 10, 5, WAL_MONITOR_MAX_THRESHOLD};

namespace {

constexpr uint32_t kQueueTypes = 5;
constexpr uint32_t kTids = 17;
constexpr uint32_t kPeers = SAWF_PEERS;
constexpr uint32_t kAcVi = 2;

wal_monitor_msduq g_q[WAL_TQM_MSDUQ_INFO_POOL];
wal_monitor_tid g_tid[kPeers][kTids];
uint8_t g_ll_mark[kPeers];

/* The information index of a present and enabled queue type of the TID,
 * or none. */
uint32_t queue_info_idx(const wal_tid *t, uint32_t q)
{
    const uint32_t bm = t->msduq_bmap;
    if (!((bm >> q) & 1u) || ((bm >> (5 + q)) & 1u))
        return WAL_TQM_MSDUQ_INFO_NONE;
    if (t->tx == nullptr || t->tx->msduq_hwq[q] == 0)
        return WAL_TQM_MSDUQ_INFO_NONE;
    return (uint32_t)t->tx->msduq_hwq[q] - 1u;
}

/* The TCL flow of a queue in the flow form, or none. */
wal_tcl_flow *queue_flow(const msduq_info *info)
{
    if (info == nullptr || (info->w2 >> 31))
        return nullptr;
    return wal_tcl_flow_by_index(info->w0 & 0x3FFFFu);
}

wal_tqm_cmdq *monitor_cmdq(const wal_monitor_ctxt *m)
{
    const uint32_t chip = m->pdev->chip_id < WAL_MAX_CHIPS ? m->pdev->chip_id : 0u;
    const auto *info = static_cast<const sched_tqm_cmdq_info *>(m->tqm_cmdq[chip]);
    return info != nullptr ? info->cmdq : nullptr;
}

uint32_t max_threshold(const wal_monitor_ctxt *m)
{
    return m->max_threshold != 0 ? m->max_threshold : g_wal_monitor_cfg.max_threshold;
}

void set_threshold(wal_monitor_msduq *r, uint32_t thresh)
{
    const uint32_t t = thresh > 0xFFFFu ? 0xFFFFu : thresh;
    __atomic_fetch_and(&r->flags, 0xFFFFu, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&r->flags, t << 16, __ATOMIC_SEQ_CST);
}

void set_flag(wal_monitor_msduq *r, uint32_t f, bool on)
{
    if (on)
        __atomic_fetch_or(&r->flags, f, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&r->flags, ~f, __ATOMIC_SEQ_CST);
}

/* What the class step saw over a TID's queues. */
struct class_seen {
    bool any = false;
    uint8_t out = 0;
    uint32_t min_tier = 4;
};

/* Service class of one queue: a queue marked for the default class goes
 * back to it and is left for this pass; otherwise the class it follows
 * refreshes the TID's flags.  Returns false when the queue is left. */
bool class_step(uint32_t sw, wal_tid *t, uint32_t q, uint32_t idx, wal_monitor_msduq *r, class_seen *seen)
{
    const uint32_t tidno = WAL_TID_NO(t);
    sawf_msduq_state *st = sawf_msduq_state_get(idx);
    if (tidno > 16 || st == nullptr || st->follows == SAWF_CLASS_NONE)
        return true;
    if (r->flags & WAL_MONITOR_QF_DEFAULT_CLASS) {
        st->follows = SAWF_CLASS_NONE;
        set_flag(r, WAL_MONITOR_QF_DEFAULT_CLASS, false);
        return false;
    }
    uint8_t out = 0x20;
    const uint32_t tier = sawf_tid_derive(sw, tidno, st->follows, &out);
    if (q == 1 || q == 2)
        sawf_tid_flags_set(sw, tidno, (uint8_t)(sawf_tid_flags(sw, tidno) | SAWF_F_QUEUE_CLASS));
    seen->any = true;
    seen->out |= out;
    if (tier < seen->min_tier)
        seen->min_tier = tier;
    return true;
}

/* The queue's new drop threshold: the host's when it has one, else the
 * firmware's from the queue's share of the dequeues. */
void threshold_step(wal_monitor_ctxt *m, uint32_t sw, wal_tid *t, wal_monitor_msduq *r, const wal_monitor_tid *ht)
{
    const uint32_t tidno = WAL_TID_NO(t), ac = WAL_TID_AC(t) & 3u;
    const uint32_t old = WAL_MONITOR_Q_THRESH(__atomic_load_n(&r->flags, __ATOMIC_SEQ_CST));
    const uint32_t host = ht != nullptr && ht->host_thresh != 0 ? ht->host_thresh : m->ac_host_ctrl[ac];
    if (host != 0) {
        if (old == host) {
            set_flag(r, WAL_MONITOR_QF_UPDATE, false);
            return;
        }
        set_threshold(r, host);
        set_flag(r, WAL_MONITOR_QF_HOST_THRESH, true);
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL HOST_CONTROL peer_id:%d tid_num:%d traffic_enq:%d drop:%d deq:%d old_threshold:%d "
                 "new_threshold:%d",
                 sw,
                 tidno,
                 r->enq,
                 r->drops,
                 r->deq,
                 old,
                 host);
        return;
    }
    const uint32_t mx = max_threshold(m);
    uint32_t thresh = wal_monitor_fw_threshold(mx, r->deq, m->deq_total, mx, m->tids_counted, m->vi_floor, ac == kAcVi);
    if (g_wal_monitor_cfg.override_switch)
        thresh = g_wal_monitor_cfg.override_thresh != 0 ? g_wal_monitor_cfg.override_thresh : old;
    if (g_wal_monitor_cfg.cc_log_switch)
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL FW_CONTROL peer_id:%d tid_num__qtype__msduq_masks:0x%08x traffic_enq:%d drop:%d deq:%d "
                 "tot_deq:%d rate_max_allowed:%d old_threshold:%d max_extra:%d",
                 sw,
                 tidno | t->msduq_bmap << 8,
                 r->enq,
                 r->drops,
                 r->deq,
                 m->deq_total,
                 mx,
                 old,
                 thresh);
    const uint32_t stored = thresh > 0xFFFFu ? 0xFFFFu : thresh;
    set_flag(r, WAL_MONITOR_QF_UPDATE, stored != old);
    if (stored != old)
        set_threshold(r, stored);
}

/* Collects the queue's command flags and sends them in one command. */
void update_step(wal_monitor_ctxt *m, uint32_t sw, wal_tid *t, uint32_t q, const msduq_info *info, wal_monitor_msduq *r,
                 wal_monitor_tid *ht)
{
    const uint32_t tidno = WAL_TID_NO(t);
    uint32_t flags = __atomic_load_n(&r->flags, __ATOMIC_SEQ_CST);
    const uint32_t thresh = WAL_MONITOR_Q_THRESH(flags);
    uint16_t pair = ht != nullptr ? ht->host_pair : 0, sent = ht != nullptr ? ht->host_pair_sent : 0;
    const wal_monitor_q_update u = wal_monitor_queue_update(
        q, pair, &sent, &flags, thresh, g_wal_monitor_cfg.host_pair_switch != 0 && ht != nullptr);
    if (ht != nullptr)
        ht->host_pair_sent = sent;
    set_flag(r, WAL_MONITOR_QF_UPDATE | WAL_MONITOR_QF_HOST_THRESH, false);
    if ((u.flags & WAL_MONITOR_CMD_HOST_PAIR) && g_wal_monitor_cfg.pair_log_switch)
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL HOST_CONTROL UPDATE aid:%d tid_num:%d threshold_1:%d threshold_2:%d\n",
                 sw,
                 tidno,
                 u.threshold_1,
                 u.threshold_2);
    if ((u.flags & WAL_MONITOR_CMD_HOST_THRESH) == WAL_MONITOR_CMD_HOST_THRESH)
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL HOST_CONTROL UPDATE aid:%d tid_num:%d new drop_threshold:%d ",
                 sw,
                 tidno,
                 thresh);
    if ((u.flags & WAL_MONITOR_CMD_FW_THRESH) == WAL_MONITOR_CMD_FW_THRESH)
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL FW_CONTROL UPDATE aid:%d tid_num:%d new drop_threshold:%d ",
                 sw,
                 tidno,
                 thresh);
    if (q == 3 && g_wal_monitor_cfg.pdev_level_switch && m->cong_metric != 0)
        m->pdev_level_value =
            wal_monitor_pdev_level_value(m->cong_metric, g_wal_monitor_cfg.pair_high, g_wal_monitor_cfg.pair_low);
    if (u.flags == 0)
        return;
    /* Halfwords 0-2 carry the drop threshold of its three levels, 3 and 4
     * the host pair. */
    const uint16_t halves[6] = {
        (uint16_t)thresh, (uint16_t)thresh, (uint16_t)thresh, (uint16_t)u.threshold_1, (uint16_t)u.threshold_2, 0};
    wal_tqm_cmdq *cmdq = monitor_cmdq(m);
    if (cmdq != nullptr)
        (void)wal_tqm_update_msdu_txflow(cmdq, queue_flow(info), u.flags, 0, 0, halves, tidno, 0);
}

/* Congestion control of one TID's queues; true when the TID had a
 * low-latency queue. */
bool tid_congestion_control(wal_monitor_ctxt *m, uint32_t sw, wal_tid *t)
{
    const uint32_t tidno = WAL_TID_NO(t);
    wal_monitor_tid *ht = wal_monitor_tid_get(sw, tidno);
    class_seen seen;
    bool info_missing = false, any_present = false;
    for (uint32_t q = 0; q < kQueueTypes; q++) {
        if (!((t->msduq_bmap >> q) & 1u) || ((t->msduq_bmap >> (5 + q)) & 1u))
            continue;
        any_present = true;
        const uint32_t idx = queue_info_idx(t, q);
        const msduq_info *info = idx != WAL_TQM_MSDUQ_INFO_NONE ? wal_tqm_msduq_info_at(idx) : nullptr;
        wal_monitor_msduq *r = wal_monitor_msduq_get(idx);
        info_missing = info == nullptr || r == nullptr;
        if (info_missing) {
            cmnos_error_trace_record();
            continue;
        }
        if (!class_step(sw, t, q, idx, r, &seen))
            continue;
        if (WAL_MONITOR_Q_THRESH(r->flags) == WAL_MONITOR_MAX_THRESHOLD && r->drops == 0)
            continue;
        threshold_step(m, sw, t, r, ht);
        update_step(m, sw, t, q, info, r, ht);
        r->enq = r->deq = r->drops = 0;
    }
    if (tidno <= 16 && sw < kPeers)
        sawf_tid_flags_set(
            sw, tidno, wal_monitor_sawf_flags_cleanup(sawf_tid_flags(sw, tidno), seen.any, seen.out, seen.min_tier));
    if (!any_present || info_missing)
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "CONGCTRL peer_id:%d tid_num:%d msduq_mask:0x%08x",
                 sw,
                 tidno,
                 t->msduq_bmap);
    return (seen.out & SAWF_OUT_LOW_LATENCY) != 0 ||
           (tidno <= 16 && (sawf_tid_flags(sw, tidno) & SAWF_F_LOW_LATENCY) != 0);
}

/* The low-latency mark of a peer: the start path runs when the mark is
 * set, the end path when it is cleared, so the pdev's count follows the
 * marked peers. */
void low_latency_step(wal_monitor_ctxt *m, uint32_t sw, bool ll)
{
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw);
    if (q == nullptr || sw >= kPeers || !g_wal_monitor_cfg.ll_notify_switch)
        return;
    if (ll && !g_ll_mark[sw]) {
        g_ll_mark[sw] = 1;
        m->ll_peer_cnt++;
        if (m->ll_start_cb != nullptr)
            m->ll_start_cb(q);
    } else if (!ll && g_ll_mark[sw]) {
        g_ll_mark[sw] = 0;
        if (m->ll_peer_cnt != 0)
            m->ll_peer_cnt--;
        if (m->ll_end_cb != nullptr)
            m->ll_end_cb(q);
    }
}

/* Counts the peer into its vdev's idle peers when it has been idle for
 * more whole seconds than the vdev's limit; the count starts again in
 * each cycle. */
void idle_step(wal_monitor_ctxt *m, wal_peer *peer)
{
    wal_vdev *v = peer->vdev;
    if (v == nullptr || v->idle_limit_s == 0)
        return;
    if (v->idle_cycle != m->cycle_count) {
        v->idle_cycle = m->cycle_count;
        v->idle_peer_cnt = 0;
    }
    /* Both stamps are pdev TSF in microseconds; the difference is taken
     * before the division, so that a wrap of the TSF changes nothing. */
    const uint64_t now = wal_pdev_get_global_tsf64(m->pdev);
    const uint64_t last = wal_peer_last_activity_tsf64(peer, nullptr, 0, 2);
    const uint64_t idle_ms64 = (now - last) / 1000u;
    const uint32_t idle_ms = idle_ms64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)idle_ms64;
    const uint32_t last_ms = (uint32_t)(last / 1000u);
    if (!wal_monitor_peer_idle(idle_ms, 0, v->idle_limit_s))
        return;
    v->idle_peer_cnt++;
    v->idle_peer_id = peer->sw_peer_id;
    v->idle_peer_last_ms = last_ms;
    v->idle_peer_limit_s = v->idle_limit_s;
}

}  // namespace

wal_monitor_msduq *wal_monitor_msduq_get(uint32_t info_idx)
{
    return info_idx < WAL_TQM_MSDUQ_INFO_POOL ? &g_q[info_idx] : nullptr;
}

void wal_monitor_msduq_count(uint32_t info_idx, uint32_t enq, uint32_t deq, uint32_t drops)
{
    wal_monitor_msduq *r = wal_monitor_msduq_get(info_idx);
    if (r == nullptr)
        return;
    r->enq += enq;
    r->deq += deq;
    r->drops += drops;
}

wal_monitor_tid *wal_monitor_tid_get(uint32_t sw_peer_id, uint32_t tidno)
{
    return sw_peer_id < kPeers && tidno < kTids ? &g_tid[sw_peer_id][tidno] : nullptr;
}

void wal_monitor_peer_reset(uint32_t sw_peer_id)
{
    if (sw_peer_id >= kPeers)
        return;
    memset(g_tid[sw_peer_id], 0, sizeof(g_tid[sw_peer_id]));
    g_ll_mark[sw_peer_id] = 0;
}

bool wal_monitor_peer_ll_marked(uint32_t sw_peer_id) { return sw_peer_id < kPeers && g_ll_mark[sw_peer_id] != 0; }

void wal_monitor_tid_queue_stats(wal_monitor_ctxt *m, wal_tid *t, uint32_t sw_peer_id)
{
    uint32_t deq = 0;
    for (uint32_t q = 0; q < kQueueTypes; q++) {
        const wal_monitor_msduq *r = wal_monitor_msduq_get(queue_info_idx(t, q));
        if (r == nullptr)
            continue;
        m->enq_total += r->enq;
        m->deq_total += r->deq;
        deq += r->deq;
    }
    if (deq == 0) {
        if (wal_monitor_tid *ht = wal_monitor_tid_get(sw_peer_id, WAL_TID_NO(t)); ht != nullptr)
            ht->host_pair = WAL_MONITOR_IDLE_HOST_PAIR;
        m->idle_tids++;
    }
    m->tids_counted++;
}

void wal_monitor_policy_peer(wal_monitor_ctxt *m, wal_peer *peer)
{
    const uint32_t sw = peer->sw_peer_id;
    bool ll = false;
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (__atomic_load_n(&t->flags, __ATOMIC_SEQ_CST) & WAL_TID_F_TQM_FLUSH)
            ll = tid_congestion_control(m, sw, t) || ll;
    low_latency_step(m, sw, ll);
    idle_step(m, peer);
}
