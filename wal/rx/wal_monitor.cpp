/*
 * The WAL monitor: per pdev, a periodic cycle on its scheduler thread
 * ("WLAN_SCHED0") that walks the pdev's peers in two passes.
 *
 * The pdev attach on "WLAN BE" builds the monitor block (the pdev and the
 * TQM command-queue record of its MAC on this chip and on every chip of
 * the multi-link group the soc knows; a known chip without a record is an
 * impossible state) and binds the pdev as the context of the scheduler
 * thread's signals 5, 6 and 13.  Signal 5 starts the cycle: the timer runs
 * every monitor period (state 1); its expiry starts the statistics pass
 * (signal 6, state 2), which marks the links whose TQM statistics its TIDs
 * want and ends in state 3; the statistics commands' completions (or the
 * pass itself when none was sent) raise signal 13, which starts the policy
 * pass (state 4, signal 6 again); that pass ends the cycle (state 1) and
 * the timer is armed again for a period that grows with the peers.  Both
 * passes handle a bounded number of peers per run and yield the thread
 * (the work handler returns 2) until the peer bitmap is exhausted.  Every
 * pass filters its peers through the peer-delete watchdog: a peer whose
 * delete has been pending for peer_delete_timeout stops the image, so that
 * the crash dump shows the stuck delete.
 *
 * All handlers run on the scheduler thread except the pdev-event callback
 * and the TQM completion, which only change flags, arm or disarm the timer
 * and raise signals.  Peers are read under their TID-list lock.
 *
 * The per-queue and per-peer decisions of the policy pass (wal_monitor.h)
 * are pure functions here.  The passes visit peers and their TIDs: the
 * statistics pass marks the link of every TQM-queued TID, the queue
 * statistics step sums and counts the TIDs' queues, and the policy pass
 * runs each peer's congestion control, low-latency notification and idle
 * count (wal_monitor_policy.cpp); after its last peer the pass ages the
 * class scheduler's idle records and, every configured number of cycles,
 * logs the WBM ring's pointers, and, when switched on, checks the
 * transmit hardware queues for stuck PPDUs.  The lifetime check and the
 * multi-link link statistics are not run by the passes.
 */
#include "wal/wal_monitor.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo.h"
#include "wal/sawf.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"
#include "whal/whal_wbm.h"

#define WAL_MONITOR_LOG_MODULE 5u
#define WAL_MONITOR_LOG_INFO 2u

/* "WLAN_SCHED0": the scheduler thread of MAC 0. */
#define WAL_MONITOR_SCHED_THREAD_ID WAL_MONITOR_THREAD

wal_mac_core_ctrl g_wal_mac_core_ctrl = {{WAL_MONITOR_PERIOD_MS, 10000u}};
uint32_t g_wal_monitor_stop;
static const uint8_t wal_monitor_sched_sigs[] = {5, 6, 13};
static_assert(WAL_MAX_CHIPS == SCHED_TQM_CMDQ_CHIPS, "one record per chip of the group");

void wal_pdev_monitor_init(wal_pdev *pdev)
{
    wal_pdev_monitor *m = (wal_pdev_monitor *)wal_alloc_soc_mem(sizeof(*m));
    memset(m, 0, sizeof(*m));
    m->pdev = pdev;
    m->state = WAL_MONITOR_INIT;
    m->last_peer_idx = WAL_SW_PEER_ID_NONE;
    cmnos_timer_init(&m->timer);
    const uint32_t dev_id = pdev->mac_id;
    A_ASSERT(dev_id < SCHED_TQM_CMDQ_MACS);
    for (uint32_t chip_id = 0; chip_id < WAL_MAX_CHIPS; chip_id++) {
        m->tqm_cmdq[chip_id] = nullptr;
        if (chip_id != pdev->chip_id && wal_soc_find_chip_entry(chip_id) == nullptr)
            continue;
        A_ASSERT_AT(g_sched_tqm_cmdq_info[dev_id][chip_id], 237);
        m->tqm_cmdq[chip_id] = g_sched_tqm_cmdq_info[dev_id][chip_id];
    }
    pdev->monitor = m;
    for (uint8_t sig : wal_monitor_sched_sigs)
        cmnos_thread_signal_handler_set(WAL_MONITOR_SCHED_THREAD_ID, sig, pdev);
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    int32_t cur_id = cur != nullptr ? (int32_t)cur->thread_id : -1;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE, WAL_MONITOR_LOG_INFO,
             "wal_monitor_signal_set: %d send signal=%d to thread=%d to yield \n", (uint32_t)cur_id, 5u,
             WAL_MONITOR_SCHED_THREAD_ID);
    /* The scheduler thread starts the cycle once it runs its signals. */
    if (cmnos_thread_blk *b = cmnos_thread_get_by_id(WAL_MONITOR_SCHED_THREAD_ID); b != nullptr && b->reserved == 0)
        cmnos_thread_signal_raise(&b->sig_obj, WAL_MONITOR_SIG_START);
}

/* ---- decisions of the passes ---------------------------------------------------------------- */

uint32_t wal_monitor_period_ms(uint32_t peers, uint32_t override_ms)
{
    if (override_ms != 0)
        return override_ms;
    return peers > 128 ? 2500u : peers > 64 ? 1500u : WAL_MONITOR_PERIOD_MS;
}

wal_monitor_q_update wal_monitor_queue_update(uint32_t qtype, uint16_t host_pair, uint16_t *last_sent,
                                              uint32_t *q_flags, uint32_t threshold, bool host_pair_switch)
{
    wal_monitor_q_update u = {0, 0, 0, threshold};
    if (host_pair_switch && last_sent != nullptr && host_pair != *last_sent) {
        *last_sent = host_pair;
        u.flags |= WAL_MONITOR_CMD_HOST_PAIR;
        u.threshold_1 = host_pair / 3u;
        u.threshold_2 = 2u * host_pair / 3u;
    }
    if (*q_flags & WAL_MONITOR_QF_HOST_THRESH) {
        u.flags |= WAL_MONITOR_CMD_HOST_THRESH;
        *q_flags &= ~WAL_MONITOR_QF_HOST_THRESH;
    }
    if (qtype == 4 && (*q_flags & WAL_MONITOR_QF_UPDATE))
        u.flags |= WAL_MONITOR_CMD_FW_THRESH;
    *q_flags &= ~WAL_MONITOR_QF_UPDATE;
    return u;
}

uint32_t wal_monitor_fw_threshold(uint32_t max_thresh, uint32_t q_deq, uint32_t tot_deq, uint32_t rate_allow,
                                  uint32_t tids_counted, uint32_t vi_floor, bool is_vi)
{
    uint64_t share = tot_deq != 0 ? (uint64_t)max_thresh * q_deq / tot_deq : 32u;
    if (share < 32)
        share = 32;
    uint32_t base = share > max_thresh ? max_thresh : (uint32_t)share;
    if (base > rate_allow)
        base = rate_allow;
    uint32_t extra;
    if (tids_counted > 2) {
        extra = base / tids_counted;
    } else {
        const uint32_t third = max_thresh / 3 < 5000 ? max_thresh / 3 : 5000u;
        extra = base / 2 > third ? base / 2 : third;
    }
    if (base < 1000 && tids_counted < 10 && 1000 - base > extra)
        extra = 1000 - base;
    if (is_vi && vi_floor > base && vi_floor - base > extra)
        extra = vi_floor - base;
    if (extra < 32)
        extra = 32;
    return base + extra;
}

uint32_t wal_monitor_pdev_level_value(uint32_t metric, uint32_t high, uint32_t low)
{
    if (metric >= high && high != 0)
        return 1000;
    if (high == 0 || metric <= low)
        return 0;
    if (high > low)
        return 1000 + (1000 / (high - low)) * (high - metric);
    return 0;
}

uint8_t wal_monitor_sawf_flags_cleanup(uint8_t flags, bool any_class_queue, uint8_t seen, uint32_t min_tier)
{
    if (!any_class_queue)
        return (uint8_t)((flags & 0x08u) | 0x80u);
    uint8_t f = flags;
    if (seen & SAWF_OUT_DELAY_BOUND) {
        f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | (min_tier & 7u) << SAWF_F_TIER_SHIFT);
    } else {
        f = (uint8_t)(f & ~SAWF_F_DELAY_BOUND);
        if (!(seen & SAWF_OUT_UNTIERED))
            f = (uint8_t)((f & ~SAWF_F_TIER_MASK) | 4u << SAWF_F_TIER_SHIFT);
    }
    if (!(seen & SAWF_OUT_LOW_LATENCY))
        f = (uint8_t)(f & ~SAWF_F_LOW_LATENCY);
    if (!(seen & SAWF_OUT_MIN_THRUPUT))
        f = (uint8_t)(f & ~SAWF_F_MIN_THRUPUT);
    return f;
}

bool wal_monitor_peer_idle(uint32_t now_ms, uint32_t last_ms, uint32_t limit_s)
{
    return (now_ms - last_ms) / 1000u > limit_s;
}

/* ---- the cycle ------------------------------------------------------------------------------ */

namespace {

wal_monitor_ctxt *ctxt_of(void *pdev) { return pdev != nullptr ? static_cast<wal_pdev *>(pdev)->monitor : nullptr; }

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

/* The scheduler thread's block: the calling one when it is that thread. */
cmnos_thread_blk *sched_blk(void)
{
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    if (cur != nullptr && cur->thread_id == WAL_MONITOR_SCHED_THREAD_ID && cmnos_thread_has_timers(cur))
        return cur;
    cmnos_thread_blk *b = cmnos_thread_get_by_id(WAL_MONITOR_SCHED_THREAD_ID);
    return b != nullptr && cmnos_thread_has_timers(b) ? b : nullptr;
}

void timer_arm(wal_monitor_ctxt *m, uint32_t ms, uint32_t periodic)
{
    m->timer.flags |= CMNOS_TIMER_F_ARM_REARM;
    if (cmnos_thread_blk *b = sched_blk(); b != nullptr)
        cmnos_timer_arm_on(b, &m->timer, (uint64_t)ms * 1000u, periodic);
}

void timer_disarm(wal_monitor_ctxt *m)
{
    if (cmnos_thread_blk *b = sched_blk(); b != nullptr)
        (void)cmnos_timer_disarm_on(b, &m->timer);
}

int32_t this_thread_id(void)
{
    cmnos_thread_blk *cur = cmnos_thread_get_current();
    return cur != nullptr ? (int32_t)cur->thread_id : -1;
}

/* Raises a signal of the scheduler thread (atomic OR of its mask). */
void raise(uint32_t sig)
{
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "wal_monitor_signal_set: %d send signal=%d to thread=%d to yield \n",
             (uint32_t)this_thread_id(),
             sig,
             WAL_MONITOR_SCHED_THREAD_ID);
    if (cmnos_thread_blk *b = cmnos_thread_get_by_id(WAL_MONITOR_SCHED_THREAD_ID); b != nullptr && b->reserved == 0)
        cmnos_thread_signal_raise(&b->sig_obj, sig);
}

void lower_work(void) { cmnos_thread_signal_clear_current(1ull << WAL_MONITOR_SIG_WORK); }

const wal_pdev_peer_state *peers_of(const wal_monitor_ctxt *m) { return wal_pdev_peer_state_get(m->pdev->mac_id); }

/* The next peer id after last_peer_idx in the pdev's bitmap, or none. */
uint32_t next_peer_id(const wal_monitor_ctxt *m, uint32_t after)
{
    const wal_pdev_peer_state *ps = peers_of(m);
    if (ps == nullptr || ps->pdev_peer_bitmap == nullptr)
        return WAL_SW_PEER_ID_NONE;
    const uint32_t start = after == WAL_SW_PEER_ID_NONE ? 0u : after + 1u;
    return wal_peer_bitmap_next(ps->pdev_peer_bitmap, start, WAL_PEER_BITMAP_SW);
}

/* The TIDs of a peer the TQM queues, visited under its TID-list lock. */
template <typename F>
void for_tqm_tids(wal_peer *peer, F fn)
{
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (__atomic_load_n(&t->flags, __ATOMIC_SEQ_CST) & WAL_TID_F_TQM_FLUSH)
            fn(t);
    kora_rmutex_unlock(&peer->lock);
}

/* Sums the MSDU queues' counts of the TQM-queued TIDs of every peer and
 * counts those TIDs (no yield). */
void queue_stats_step(wal_monitor_ctxt *m)
{
    m->idle_tids = 0;
    for (uint32_t id = next_peer_id(m, WAL_SW_PEER_ID_NONE); id != WAL_SW_PEER_ID_NONE; id = next_peer_id(m, id)) {
        wal_peer *peer = wal_monitor_get_peer_from_sw_peer_id(id);
        if (peer == nullptr)
            continue;
        for_tqm_tids(peer, [m, id](wal_tid *t) { wal_monitor_tid_queue_stats(m, t, id); });
    }
}

/* Sends the statistics command to each requested link; a link whose
 * command cannot be sent is no longer waited for. */
void stats_round_send(wal_monitor_ctxt *m)
{
    uint32_t links = m->tqm_stats_round & WAL_MONITOR_ROUND_LINKS;
    for (uint32_t l = 0; l < WAL_MAX_CHIPS; l++) {
        if (!((links >> l) & 1u))
            continue;
        const auto *info = static_cast<const sched_tqm_cmdq_info *>(m->tqm_cmdq[l]);
        const wal_tqm_cmd_cb cb = {wal_monitor_tqm_stats_done, m, WAL_MONITOR_SCHED_THREAD_ID};
        if (info == nullptr || info->cmdq == nullptr ||
            wal_tqm_send_cmd_cb(info->cmdq,
                                WAL_MONITOR_TQM_STATS_SUBOP,
                                0,
                                0,
                                WAL_MONITOR_TQM_STATS_PARAM,
                                1u << l,
                                0,
                                m->pdev,
                                1,
                                WAL_TQM_DST_CHIP_NONE,
                                &cb) != 0) {
            links &= ~(1u << l);
            continue;
        }
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "wal_monitor: dev-%d TQM statistics command to link %d",
                 m->pdev->mac_id,
                 l);
    }
    m->tqm_stats_round = (m->tqm_stats_round & ~WAL_MONITOR_ROUND_LINKS) | links;
    if (links == 0)
        raise(WAL_MONITOR_SIG_POLICY);
}

void stats_pass(wal_monitor_ctxt *m)
{
    m->run_peers = 0;
    for (uint32_t id = next_peer_id(m, m->last_peer_idx); id != WAL_SW_PEER_ID_NONE; id = next_peer_id(m, id)) {
        wal_peer *peer = wal_monitor_get_peer_from_sw_peer_id(id);
        if (peer == nullptr)
            continue;
        if (m->run_peers > WAL_MONITOR_STATS_SLICE && wal_monitor_tqm_pressure(m) != 0) {
            m->last_peer_idx = (uint16_t)(id == 0 ? WAL_SW_PEER_ID_NONE : id - 1);
            WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                     WAL_MONITOR_LOG_INFO,
                     "dev-%d:STATS_COLLECTION_STATE -->                 MONITOR_STATS_COLLECTION_STATE "
                     "last_peer_idx:%d",
                     m->pdev->mac_id,
                     m->last_peer_idx);
            return;
        }
        m->run_peers++;
        m->cycle_peers++;
        const uint32_t link = m->pdev->chip_id < WAL_MAX_CHIPS ? m->pdev->chip_id : 0u;
        for_tqm_tids(peer, [m, link](wal_tid *) { m->tqm_stats_round |= 1u << link; });
    }
    m->pdev_peers = m->cycle_peers;
    m->last_peer_idx = WAL_SW_PEER_ID_NONE;
    m->state = WAL_MONITOR_WAIT_POLICY_ENFORCE;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "dev-%d:STATS_COLLECTION_STATE -->                 MONITOR_WAIT_POLICY_ENFORCE_STATE",
             m->pdev->mac_id);
    if (m->tqm_stats_round & WAL_MONITOR_ROUND_LINKS)
        stats_round_send(m);
    else
        raise(WAL_MONITOR_SIG_POLICY);
}

void policy_pass(wal_monitor_ctxt *m)
{
    if (m->last_peer_idx == WAL_SW_PEER_ID_NONE)
        m->policy_runs = 0;
    m->policy_runs++;
    m->run_peers = 0;
    for (uint32_t id = next_peer_id(m, m->last_peer_idx); id != WAL_SW_PEER_ID_NONE; id = next_peer_id(m, id)) {
        wal_peer *peer = wal_monitor_get_peer_from_sw_peer_id(id);
        if (peer == nullptr)
            continue;
        kora_rmutex_lock(&peer->lock);
        wal_monitor_policy_peer(m, peer);
        kora_rmutex_unlock(&peer->lock);
        m->run_peers++;
        if (m->run_peers == WAL_MONITOR_POLICY_SLICE) {
            m->last_peer_idx = (uint16_t)id;
            return;
        }
    }
    wal_monitor_sawf_sched_idle(m);
    if (g_wal_monitor_cfg.ring_log_cycles != 0 && m->cycle_count % g_wal_monitor_cfg.ring_log_cycles == 0)
        wal_monitor_wbm_ring_log(m);
    (void)wal_monitor_stuck_q_check(m);
    m->last_peer_idx = WAL_SW_PEER_ID_NONE;
    m->enq_total = m->deq_total = 0;
    m->state = WAL_MONITOR_TIMER_RUNNING;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "dev-%d:POLICY_ENFORCE_STATE --> MONITOR_TIMER_RUNNING_STATE",
             m->pdev->mac_id);
}

}  // namespace

void wal_monitor_sawf_sched_idle(wal_monitor_ctxt *m)
{
    const uint32_t now = now_ms();
    bool opt = false;
    for (uint32_t i = 0; i < WAL_MONITOR_SAWF_SCHED; i++) {
        wal_monitor_sawf_sched *r = &m->sawf_sched[i];
        if ((r->flags & 0x100u) && now - r->time_ms > WAL_MONITOR_SAWF_IDLE_MS) {
            WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                     WAL_MONITOR_LOG_INFO,
                     "SAWF_SCHED_OPT: idx %u Idle time exhausted reset! curr delta %d",
                     i,
                     r->count);
            r->count = 0;
            r->flags &= (uint16_t)~0x3FFu;
            continue;
        }
        if ((r->flags & 0x200u) && r->count <= WAL_MONITOR_SAWF_OPT_COUNT)
            opt = true;
    }
    if ((m->sawf_sched_opt != 0) != opt) {
        m->sawf_sched_opt = opt ? 1u : 0u;
        WLAN_LOG(WAL_MONITOR_LOG_MODULE, WAL_MONITOR_LOG_INFO, "SAWF_SCHED_OPT: Enable/Disable: %d", m->sawf_sched_opt);
    }
}

bool wal_monitor_stuck_q_check(wal_monitor_ctxt *m)
{
    if (!g_wal_monitor_cfg.stuck_q_switch || m->pdev == nullptr)
        return false;
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(m->pdev->tx_ctx);
    if (ctx == nullptr || ctx->compl_ctx == nullptr ||
        (ctx->compl_ctx->flags & (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF | TX_CTX_F_ISR_DEFERRED)))
        return false;
    const uint32_t now = now_ms();
    for (uint32_t i = 0; i < WAL_TX_HWQS; i++) {
        const tx_send_hwq *q = &ctx->hwqs[i];
        if (q->txqid < 0 || ((g_wal_monitor_cfg.stuck_q_hwq_mask >> i) & 1u))
            continue;
        const uint32_t type = (uint32_t)q->txqid;
        if (type != 4 && type != 16 && !(type < 32 && ((WAL_MONITOR_STUCK_Q_TYPES >> type) & 1u)))
            continue;
        for (uint32_t sub = 0; sub < WAL_TX_SEQ_POOL_ELEMS; sub++) {
            const uint32_t queued = __atomic_load_n(&q->num_queued_ppdus[sub], __ATOMIC_SEQ_CST);
            if (queued == 0)
                continue;
            const uint32_t age = now - q->last_post_ms[sub];
            const uint32_t allowed = WAL_MONITOR_STUCK_Q_BASE_MS + WAL_MONITOR_STUCK_Q_PER_PPDU_MS * queued;
            if (age <= allowed)
                continue;
            wal_monitor_stuck_q *r = &m->stuck_q;
            r->hwq = i;
            r->sub_ring = sub;
            r->age_ms = age;
            r->allowed_ms = allowed;
            r->time_ms = now;
            r->found++;
            return true;
        }
    }
    return false;
}

uint32_t wal_monitor_ring_free(uint32_t hp, uint32_t tp, uint32_t size, uint32_t entry_size)
{
    if (size == 0 || entry_size == 0)
        return 0;
    return (hp + (tp > hp ? size : 0u) - tp) / entry_size;
}

void wal_monitor_wbm_ring_log(wal_monitor_ctxt *m)
{
    const whal_wbm_ring_ptrs p = whal_wbm_rel_buf_ring_ptrs();
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "wal_monitor, wbm2sw2 monitor: pdev %d: timestamp(ms)=%d ring hp=%d tp=%d free_buf_cnt=%d",
             m->pdev->mac_id,
             now_ms(),
             p.hp,
             p.tp,
             wal_monitor_ring_free(p.hp, p.tp, p.size, p.entry_size));
}

uint32_t wal_monitor_tqm_pressure(const wal_monitor_ctxt *m)
{
    uint32_t n = 0;
    for (uint32_t l = 0; m != nullptr && l < WAL_MAX_CHIPS; l++) {
        const auto *info = static_cast<const sched_tqm_cmdq_info *>(m->tqm_cmdq[l]);
        if (info != nullptr && info->cmdq != nullptr)
            n += info->cmdq->cmd_pending;
    }
    return n;
}

wal_peer *wal_monitor_get_peer_from_sw_peer_id(uint32_t sw_peer_id)
{
    if (sw_peer_id == WAL_SW_PEER_ID_NONE)
        return nullptr;
    qcache_peer *q = wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return nullptr;
    const uint32_t qflags = __atomic_load_n(&q->qpeer_flags, __ATOMIC_SEQ_CST);
    if (qflags & QPEER_F_DELETE_IN_PROGRESS) {
        const wal_peer *peer = q->peer;
        const uint32_t peer_delete_monitor_time_delta = now_ms() - peer->delete_time_ms[WAL_PEER_DEL_T_START];
        if (peer_delete_monitor_time_delta < g_wal_mac_core_ctrl.param.peer_delete_timeout ||
            (qflags & QPEER_F_DELETE_CONFIRMED))
            return nullptr;
        WLAN_LOG(WAL_MONITOR_LOG_MODULE,
                 WAL_MONITOR_LOG_INFO,
                 "PEER_DELETE_QUEUED_UP peer_id = %u peer_delete_sm_state = %d  qpeer->flags = %d "
                 "del_all_peer_sched_batched = %u ",
                 sw_peer_id,
                 peer->life_flags,
                 qflags,
                 0u);
        if (q->ml_peer != nullptr)
            A_ASSERT_CHECK_(false,
                            "Assertion qcache_peer->ml_peer_ptr && !(peer_delete_monitor_time_delta >= "
                            "g_wal_mac_core_ctrl.param.peer_delete_timeout) failed",
                            FW_SRC_NAME,
                            __LINE__);
        A_ASSERT(!(peer_delete_monitor_time_delta >= g_wal_mac_core_ctrl.param.peer_delete_timeout));
        return nullptr;
    }
    if (qflags & QPEER_F_DELETE_CONFIRMED)
        return nullptr;
    return q->peer;
}

uint32_t wal_monitor_signal_hdlr(void *pdev)
{
    wal_monitor_ctxt *m = ctxt_of(pdev);
    if (m == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    cmnos_timer_setfn(&m->timer, wal_monitor_timer_hdlr, (uint32_t)(uintptr_t)m);
    timer_arm(m, g_wal_mac_core_ctrl.param.monitor_period_ms, 1);
    m->state = WAL_MONITOR_TIMER_RUNNING;
    (void)wal_pdev_register_event_handler(
        m->pdev, wal_monitor_pdev_event, m, WAL_PDEV_EVT_POWER_DOWN | WAL_PDEV_EVT_POWER_UP);
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "dev-%d:INIT_STATE  --> MONITOR_TIMER_RUNNING_STATE",
             m->pdev->mac_id);
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "%wal_monitor_signal_hdlr %d send signal=%d to thread=%d to start timer \n",
             m->pdev->mac_id,
             WAL_MONITOR_SIG_START,
             WAL_MONITOR_SCHED_THREAD_ID);
    return CMNOS_SIG_RES_CONTINUE;
}

void wal_monitor_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *m = (wal_monitor_ctxt *)(uintptr_t)arg;
    A_ASSERT(m->state == WAL_MONITOR_TIMER_RUNNING);
    if ((m->flags & WAL_MONITOR_F_PAUSED) || g_wal_monitor_stop == 1)
        return;
    const uint32_t now = now_ms();
    m->cycle_count++;
    if (m->period_override_ms != 0 && now - m->last_cycle_ms < g_wal_mac_core_ctrl.param.monitor_period_ms) {
        /* A short period: the queue statistics only, and once more after
         * the override. */
        timer_disarm(m);
        m->tids_counted = 0;
        queue_stats_step(m);
        timer_arm(m, m->period_override_ms, 0);
        return;
    }
    m->last_cycle_ms = now;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "dev-%d:TIMER_RUNNING_STATE  --> MONITOR_STATS_COLLECTION_STATE",
             m->pdev->mac_id);
    m->state = WAL_MONITOR_STATS_COLLECTION;
    /* A new round waits for this cycle's responses only. */
    m->tqm_stats_round = 0;
    m->flags &= ~0x7Fu;
    m->cycle_peers = 0;
    timer_disarm(m);
    raise(WAL_MONITOR_SIG_WORK);
}

uint32_t wal_monitor_work(void *pdev)
{
    wal_monitor_ctxt *m = ctxt_of(pdev);
    if (m == nullptr || (m->flags & WAL_MONITOR_F_PAUSED) || g_wal_monitor_stop != 0)
        return CMNOS_SIG_RES_CONTINUE;
    A_ASSERT(m->state != WAL_MONITOR_INIT);
    if (m->state == WAL_MONITOR_STATS_COLLECTION)
        stats_pass(m);
    else if (m->state == WAL_MONITOR_POLICY_ENFORCE)
        policy_pass(m);
    switch (m->state) {
    case WAL_MONITOR_TIMER_RUNNING:
        timer_arm(m, wal_monitor_period_ms(m->pdev_peers, m->period_override_ms), 1);
        return CMNOS_SIG_RES_CONTINUE;
    case WAL_MONITOR_STATS_COLLECTION:
    case WAL_MONITOR_POLICY_ENFORCE: return CMNOS_SIG_RES_AGAIN;
    default: return CMNOS_SIG_RES_CONTINUE;
    }
}

uint32_t wal_monitor_policy_hdlr(void *pdev)
{
    wal_monitor_ctxt *m = ctxt_of(pdev);
    if (m == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    if (m->state != WAL_MONITOR_WAIT_POLICY_ENFORCE)
        A_ASSERT(0);
    m->state = WAL_MONITOR_POLICY_ENFORCE;
    WLAN_LOG(WAL_MONITOR_LOG_MODULE,
             WAL_MONITOR_LOG_INFO,
             "dev-%d:WAIT_POLICY_ENFORCE_STATE -->                 MONITOR_POLICY_ENFORCE_STATE",
             m->pdev->mac_id);
    m->last_peer_idx = WAL_SW_PEER_ID_NONE;
    m->tids_counted = 0;
    queue_stats_step(m);
    raise(WAL_MONITOR_SIG_WORK);
    return CMNOS_SIG_RES_CONTINUE;
}

void wal_monitor_tqm_stats_done(void *ctxt, uint32_t data, uint32_t exec_status, uint32_t code)
{
    (void)data;
    (void)exec_status;
    (void)code;
    auto *m = static_cast<wal_monitor_ctxt *>(ctxt);
    const uint32_t rsp = ((m->tqm_stats_round >> WAL_MONITOR_ROUND_RSP_SHIFT) + 1u) & 7u;
    m->tqm_stats_round = (m->tqm_stats_round & ~WAL_MONITOR_ROUND_RSP) | rsp << WAL_MONITOR_ROUND_RSP_SHIFT;
    if (rsp != (uint32_t)__builtin_popcount(m->tqm_stats_round & WAL_MONITOR_ROUND_LINKS))
        return;
    A_ASSERT(m->state == WAL_MONITOR_WAIT_POLICY_ENFORCE);
    raise(WAL_MONITOR_SIG_POLICY);
}

void wal_monitor_signal_set(wal_pdev *pdev, uint32_t pause)
{
    wal_monitor_ctxt *m = ctxt_of(pdev);
    if (m == nullptr || m->state == WAL_MONITOR_INIT)
        return;
    const uint32_t now = now_ms();
    if (pause) {
        if (m->flags & WAL_MONITOR_F_PAUSED)
            return;
        m->flags |= WAL_MONITOR_F_PAUSED;
        m->last_pause_ms = now;
        if (m->state == WAL_MONITOR_TIMER_RUNNING) {
            timer_disarm(m);
        } else {
            A_ASSERT((int32_t)WAL_MONITOR_SCHED_THREAD_ID == this_thread_id());
            lower_work();
        }
        return;
    }
    m->flags &= ~WAL_MONITOR_F_PAUSED;
    if (m->period_override_ms != 0 && now - m->last_resume_ms < m->period_override_ms)
        m->short_runs++;
    else
        m->short_runs = 0;
    m->last_resume_ms = now;
    if (m->short_runs > WAL_MONITOR_SHORT_RUNS && now - m->last_cycle_ms > WAL_MONITOR_SHORT_RUN_GAP_MS &&
        m->state == WAL_MONITOR_TIMER_RUNNING) {
        timer_arm(m, 0, 0);
        return;
    }
    if (m->state == WAL_MONITOR_TIMER_RUNNING)
        timer_arm(m, g_wal_mac_core_ctrl.param.monitor_period_ms, 1);
    else
        raise(WAL_MONITOR_SIG_WORK);
}

void wal_monitor_pdev_event(void *pdev, void *evt, void *arg)
{
    (void)arg;
    const auto *e = static_cast<const wal_pdev_event *>(evt);
    if (pdev == nullptr || e == nullptr)
        return;
    uint32_t sub;
    memcpy(&sub, e->payload, 4);
    /* The packet information's on/off algorithm starts its samples again
     * across a sleep: the device asleep keeps the packet log on. */
    if (e->event_id == WAL_PDEV_EVT_POWER_DOWN && (sub == 1 || sub == 3)) {
        _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_SLEEP, nullptr);
        wal_monitor_signal_set(static_cast<wal_pdev *>(pdev), 1);
    } else if (e->event_id == WAL_PDEV_EVT_POWER_UP && sub == 2) {
        _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_WAKE, nullptr);
        wal_monitor_signal_set(static_cast<wal_pdev *>(pdev), 0);
    }
}
