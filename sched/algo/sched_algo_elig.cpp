/*
 * The eligibility of a TID for downlink scheduling: before a round or a
 * policy puts a TID into a candidate list it asks
 * sched_algo_tid_eligibility_fake_sleep, whose answer is a TID status code
 * (SCHED_TID_*): 15, 16, 18 and 37 name an eligible class, every other
 * code a reason to skip the TID this round.
 *
 * The checks run in a fixed order, the first that decides answers: the
 * fake-sleep retry period of the peer, the TID's class
 * (tx_sched_check_tid_eligible: registration and pause, flushes,
 * data before allow-data, the class of its TID number, pending commands),
 * the pending-command limit, the manual uplink trigger of the TID's vdev
 * (an uplink TID of its AC is eligible, class 16, in scheduling modes 1
 * and 3 when its kind is 8, else refused, 38; a multi-user trigger's TIDs
 * wait, 3, while one of its peers' TIDs is not yet handed over or its
 * trigger is still in a trigger ring, so that its first Trigger serves
 * every peer it names rather than those the scheduler saw first), the
 * uplink eligibility of
 * TIDs 25-28 and the
 * downlink checks of sched_algo_dl_eligible_check (short single-MPDU
 * PPDUs, the idle counter).  With the access-category queues sharing one
 * command budget, a TID whose own queue has its command limit in flight
 * waits (3).  A peer registered for TWT is refused (9) on the TWT
 * queues outside its SPs and inside an announced SP until its station's
 * first uplink frame, and on the other queues while the TWT queues run
 * the QoS policy; its TID 0 never counts as idle on a TWT queue.  The group check and the context's downlink MU check answer
 * "no restriction"; the soc and queue blocks, the airtime-group limit,
 * queue 12's current-vdev and pre-scheduling window, the TWT responder mode, the per-AC blocks and the multi-link
 * link, migration and partner states are not kept by this image and
 * block nothing.
 *
 * Runs on "WLAN_SCHED0"; the TID state words it changes (bits of the
 * second state word, the idle counter of the TID's completion word) change
 * by atomic read-modify-write because the transmit path writes other bits
 * of the same words.
 */
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "sched/sched_algo_twt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_wmac_pm.h"

#define SCHED_LOG_MODULE 8u
#define SCHED_LOG_INFO 3u

namespace {

sched_algo_elig_cfg elig_default()
{
    sched_algo_elig_cfg c{};
    c.fake_sleep_chk = 1;
    for (uint16_t &r : c.fake_sleep_retry_ms)
        r = 50;
    c.tid_pending_limit = 2;
    c.short_ppdu_limit = 5;
    c.dbg_excluded_tid = 255;
    c.ul_sched_mode = 14;
    c.ul_period_us = 20000;
    c.ul_pending_limit = 2;
    c.small_backlog_limit = 10000;
    c.small_backlog_opt = 1;
    c.ul_ofdma_en = 1;
    c.ul_disable_opt = 1;
    c.basic_trig_floor = 1;
    c.bsr_mode2_extra_ms = 4;
    c.bsr_min_interval_us = 20000;
    c.tx_mode_opt = 0x72;
    c.dl_lowq_bytes = 20000;
    c.dl_frame_sel = 1;
    c.dl_frame_limit = 500;
    return c;
}

wal_peer *peer_of(const wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr ? e->peer : nullptr;
}

wal_tidq *tidq_of(const wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr; }

bool data_tid(uint32_t tidno) { return tidno <= SCHED_TID_DATA_LAST; }

/* A TWT peer's TID 0 without frames stays registered on a TWT queue: it
 * stands for its peer in every SP, so its idle code only waits. */
uint32_t twt_placeholder_wait(const sched_txq_ctxt *q, const wal_tid *tid, uint32_t code)
{
    if (code != SCHED_TID_IDLE || !twt_sched_txq(q->txq_id) || (tid->flags & WAL_TID_F_TWT) == 0)
        return code;
    const peer_twt_state *st = twt_sched_state_of(peer_of(tid));
    return st != nullptr && st->dl_placeholder == tid ? SCHED_TID_IDLE_WAIT : code;
}

/* The SP record of the run is announced and the station has sent nothing
 * in it yet while its vdev is awake. */
bool twt_announced_waiting(const wal_tid *tid, const sch_result *res)
{
    const wal_peer *peer = peer_of(tid);
    const qcache_peer *e = tid->owner;
    if (peer == nullptr || e == nullptr || peer->vdev == nullptr)
        return false;
    const bool sp1 = res != nullptr && (res->source & TWT_RUN_SP1) != 0;
    const uint32_t w = __atomic_load_n(&e->twt_word, __ATOMIC_RELAXED);
    const uint32_t ann = sp1 ? QPEER_TWT_ANNOUNCED_SP1 : QPEER_TWT_ANNOUNCED;
    const uint32_t ulr = sp1 ? QPEER_TWT_UL_RECEIVED_SP1 : QPEER_TWT_UL_RECEIVED;
    return (w & ann) != 0 && (w & ulr) == 0 && wal_wmac_pm_vdev_is_awake(peer->vdev) != 0;
}

uint32_t pending_cmds(const wal_tid *tid) { return __atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED); }

/* The idle counter of a TID: bits 25-31 of its completion word, counting
 * up to 127. */
constexpr uint32_t k_idle_shift = 25u, k_idle_max = 0x7Fu;

uint32_t idle_count(const wal_tidq *tq) { return tq != nullptr ? tq->sched_compl_word >> k_idle_shift : 0u; }

void idle_set(const wal_tid *tid, wal_tidq *tq, uint32_t n)
{
    if (tq == nullptr)
        return;
    uint32_t w = __atomic_load_n(&tq->sched_compl_word, __ATOMIC_RELAXED), nw;
    do {
        nw = (w & ~(k_idle_max << k_idle_shift)) | (n > k_idle_max ? k_idle_max : n) << k_idle_shift;
    } while (!__atomic_compare_exchange_n(&tq->sched_compl_word, &w, nw, true, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED));
    if (nw != w)
        wal_tid_changed(tid);
}

/* Whether a peer of the multi-user manual trigger mt is not ready for its
 * first Trigger: the command sets the record, then marks each peer's
 * uplink TID tidno and queues its trigger, and the ring's reader
 * registers the TIDs one entry at a time, running a round after each.
 * Until the record's first Trigger is sent a peer whose TID is not yet of
 * the manual kind is waited for; a manual TID whose trigger is still
 * queued is waited for always.  Peers that are gone or have no such TID
 * wait for nothing. */
bool manual_peers_pending(const wal_ul_trig_rec *mt, uint32_t tidno)
{
    if (mt->type != 1)
        return false;
    const uint32_t n = mt->num_peers < WAL_UL_TRIG_MAX_PEERS ? mt->num_peers : WAL_UL_TRIG_MAX_PEERS;
    for (uint32_t i = 0; i < n; i++) {
        const qcache_peer *e = _wal_get_qcache_peer(mt->sw_peer_id[i]);
        wal_peer *p = e != nullptr ? e->peer : nullptr;
        const wal_tid *t = p != nullptr ? wal_peer_get_tid(p, tidno) : nullptr;
        if (t == nullptr)
            continue;
        if (WAL_TID_KIND(t) != SCHED_TID_KIND_MANUAL_UL) {
            if (mt->sent == 0)
                return true;
        } else if (__atomic_load_n(&t->trig_word, __ATOMIC_SEQ_CST) & WAL_TID_TRIG_QUEUED) {
            return true;
        }
    }
    return false;
}

}  // namespace

sched_algo_elig_cfg g_sched_elig_cfg = elig_default();

void sched_algo_elig_cfg_reset(void) { g_sched_elig_cfg = elig_default(); }

bool sched_algo_dl_eligible_code(uint32_t code)
{
    return code == SCHED_TID_ELIG15 || code == SCHED_TID_ELIG16 || code == SCHED_TID_ELIG18 || code == SCHED_TID_ELIG37;
}

uint32_t sched_algo_tid_queued_frames(const wal_tid *tid, uint32_t option)
{
    (void)option;
    /* Frames an unfilled command of the TID will take are not its to
     * offer again. */
    return sched_algo_tid_unclaimed_frames(tid);
}

uint32_t tx_sched_check_tid_eligible(sched_txq_ctxt *q, wal_tid *tid)
{
    (void)q;
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const uint32_t tidno = WAL_TID_NO(tid);
    const uint32_t ss = __atomic_load_n(&tid->sched_state, __ATOMIC_RELAXED);
    /* Step 1: registered, not paused, not blocked on this link by the
     * TID-to-link handshake, not the debug-excluded TID. */
    if (!(ss & WAL_TID_SS_REGISTERED) || (ss & (WAL_TID_SS_PAUSED | WAL_TID_SS_TLT_BLOCK)) ||
        tidno == c.dbg_excluded_tid)
        return SCHED_TID_NOT_NOW;
    /* Held while its station's primary link moves. */
    if (__atomic_load_n(&tid->flags, __ATOMIC_RELAXED) & WAL_TID_F_PRI_MIG_PAUSE)
        return SCHED_TID_NOT_NOW;
    const uint32_t n_pend = pending_cmds(tid);
    /* Step 2: the re-check mark goes once nothing is pending. */
    if ((__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_RECHECK) && n_pend == 0)
        wal_tid_word_and(tid, &tid->sched_state2, ~WAL_TID_SS2_RECHECK);
    /* Step 3: a flush under way, or the re-check mark with commands
     * pending. */
    const wal_tidq *tq = tidq_of(tid);
    if (tq != nullptr && __atomic_load_n(&tq->flush_reasons, __ATOMIC_RELAXED) != 0)
        return SCHED_TID_FLUSH;
    if (__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_RECHECK)
        return SCHED_TID_FLUSH;
    if (__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_FORCED)
        return SCHED_TID_ELIG16;
    /* Step 5: data before allow-data. */
    const qcache_peer *e = tid->owner;
    const uint32_t qf = e != nullptr ? __atomic_load_n(&e->qpeer_flags, __ATOMIC_RELAXED) : 0u;
    if (data_tid(tidno) && (qf & QPEER_F_DATA_BEFORE_ALLOW)) {
        WLAN_LOG(SCHED_LOG_MODULE,
                 SCHED_LOG_INFO,
                 "tx_sched_check_tid_eligible: data before allow data tid_num %d, qpeer flags = %x",
                 tidno,
                 qf);
        return SCHED_TID_BEFORE_ALLOW;
    }
    /* Step 6: the class of the TID number. */
    uint32_t cls;
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        cls = (qf & QPEER_F_DATA_ALLOWED) ? SCHED_TID_ELIG16 : SCHED_TID_NOT_DL;
    else if (!data_tid(tidno))
        cls = n_pend != 0 ? SCHED_TID_NOT_NOW : SCHED_TID_ELIG15;
    else if (qf & QPEER_F_DATA_ALLOWED)
        cls = (tid->flags & WAL_TID_F_BA_SESSION) ? SCHED_TID_ELIG16 : SCHED_TID_ELIG15;
    else
        cls = SCHED_TID_ELIG37; /* the context's downlink MU check has no objection */
    /* Step 7: a TID not linked to its transmit queue serves one command
     * at a time. */
    if (!(__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_LINKED) && n_pend != 0)
        return SCHED_TID_PENDING;
    return cls;
}

uint32_t sched_algo_dl_eligible_check(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res)
{
    (void)q, (void)res;
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        return SCHED_TID_NO_OBJECTION;
    wal_tidq *tq = tidq_of(tid);
    const uint32_t n_pend = pending_cmds(tid);
    if (sched_algo_tid_queued_frames(tid, 0) != 0) {
        idle_set(tid, tq, 0);
        if (data_tid(tidno) && tq != nullptr && n_pend != 0) {
            const uint32_t hist = (tq->sched_compl_word >> SCHED_TCW_SHORT_SHIFT) & 0xFFu;
            if ((uint32_t)__builtin_popcount(hist) > c.short_ppdu_limit)
                return SCHED_TID_LIMIT;
        }
        return SCHED_TID_NO_OBJECTION;
    }
    const uint32_t idle = idle_count(tq) + 1u;
    idle_set(tid, tq, idle);
    if (n_pend == 0 && idle >= c.idle_limit)
        return SCHED_TID_IDLE;
    return SCHED_TID_IDLE_WAIT;
}

uint32_t sched_algo_tid_eligibility_fake_sleep(sched_txq_ctxt *q, wal_tid *tid, const sch_result *res)
{
    if (q == nullptr || tid == nullptr)
        return SCHED_TID_NOT_NOW;
    const sched_algo_elig_cfg &c = g_sched_elig_cfg;
    const uint32_t tidno = WAL_TID_NO(tid);
    /* Step 1: the fake-sleep retry period. */
    wal_peer *peer = peer_of(tid);
    if (c.fake_sleep_chk && peer != nullptr) {
        const uint32_t t = __atomic_load_n(&peer->last_fake_sleep_ms, __ATOMIC_RELAXED);
        if (t != 0) {
            const uint32_t now = (uint32_t)cmnos_time_ms();
            WLAN_LOG(SCHED_LOG_MODULE,
                     SCHED_LOG_INFO,
                     "FAKE_SLEEP_SCHED_DBG: sw_peer_id: %d, tid_num: %d curr_tstamp_ms %u dcache_peer->fake_sleep_time "
                     "%u",
                     (uint32_t)peer->sw_peer_id,
                     tidno,
                     now,
                     t);
            const uint32_t pdev_id = peer->pdev != nullptr ? peer->pdev->mac_id : 0u;
            const uint32_t retry = c.fake_sleep_retry_ms[pdev_id < SCHED_ELIG_PDEVS ? pdev_id : 0u];
            /* now <= t + retry, in wrapping 32-bit milliseconds */
            if ((int32_t)(now - t - retry) <= 0) {
                WLAN_LOG(SCHED_LOG_MODULE, SCHED_LOG_INFO, "FAKE_SLEEP_SCHED_DBG: SCHED_TID_SKIP_FAKE_SLEEP_RETRY");
                return SCHED_TID_FAKE_SLEEP;
            }
        }
    }
    /* Step 4: with the access-category queues sharing one command budget,
     * a TID whose own queue has its command limit in flight waits. */
    sched_pdev_ctxt *ctx = q->pdev_ctxt;
    if (ctx != nullptr && ctx->combined_ac && q->txq_id <= 3 && WAL_TID_TXQ(tid) <= 3) {
        const sched_txq_ctxt &own = ctx->txq[WAL_TID_TXQ(tid)];
        if (own.cmds_in_flight >= own.cmd_limit) {
            if (g_sched_cfg.debug_log)
                WLAN_LOG(SCHED_LOG_MODULE,
                         SCHED_LOG_INFO,
                         "GRP_SSID_DBG: txq_id %d sched_cmd_space %d ",
                         (uint32_t)own.txq_id,
                         (uint32_t)sched_algo_sched_cmd_space(ctx));
            return SCHED_TID_NOT_NOW;
        }
    }
    /* Step 3: on a TWT queue, whether the TID is inside its SP. */
    const bool twt_q = twt_sched_txq(q->txq_id);
    const bool in_twt = twt_q && twt_sched_tid_in_sp(tid, res) != 0;
    /* Inside its SP the peer's DL placeholder says whether the SP's end
     * may be signalled. */
    if (in_twt)
        twt_sched_eosp_update(tid, res);
    /* Steps 6 to 8: the class. */
    const uint32_t code = tx_sched_check_tid_eligible(q, tid);
    if (__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_FORCED)
        return SCHED_TID_ELIG16;
    if (!sched_algo_dl_eligible_code(code))
        return twt_placeholder_wait(q, tid, code);
    /* Step 10: the pending-command limit. */
    const uint32_t n_pend = pending_cmds(tid);
    if (n_pend >= c.tid_pending_limit) {
        if (in_twt || q->cmds_in_flight != 0 || n_pend >= c.tid_pending_limit + 1u)
            return SCHED_TID_LIMIT;
    }
    /* Step 11: an uplink TID of the AC of its vdev's manual trigger. */
    const uint32_t mode = res != nullptr ? res->sched_mode : q->sched_mode;
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST && peer != nullptr) {
        const wal_ul_trig_rec *mt = wal_vdev_ul_trig_get(peer->vdev);
        const bool of_ac = mt != nullptr && mt->ac == WAL_TID_AC(tid);
        const bool manual = WAL_TID_KIND(tid) == SCHED_TID_KIND_MANUAL_UL;
        /* In any mode a TID of a multi-user manual trigger waits for the
         * trigger's other peers. */
        if (of_ac && manual && manual_peers_pending(mt, tidno))
            return SCHED_TID_NOT_NOW;
        if (of_ac && (mode == 1 || mode == 3))
            return manual ? SCHED_TID_ELIG16 : SCHED_TID_MANUAL_WRONG_KIND;
    }
    /* Step 12: a TWT peer is served inside its SPs and on the TWT queues
     * only; inside an announced SP it first waits for the station's
     * uplink frame while its vdev is awake. */
    if (!in_twt && !twt_sched_dl_allowed(q, tid))
        return SCHED_TID_TWT_OUT;
    if (in_twt && twt_announced_waiting(tid, res))
        return SCHED_TID_TWT_OUT;
    /* Step 14: uplink TIDs. */
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        return sched_algo_ul_check_eligibility(q, tid, res);
    /* Step 15. */
    const uint32_t dl = sched_algo_dl_eligible_check(q, tid, res);
    uint32_t out = twt_placeholder_wait(q, tid, dl != SCHED_TID_NO_OBJECTION ? dl : code);
    /* A ranging peer's management TID follows its ranging SP's edges.  The
     * ranging sequence carries none of its frames: an empty queue does
     * not hold it back. */
    if (twt_q && (__atomic_load_n(&tid->sched_state2, __ATOMIC_RELAXED) & WAL_TID_SS2_RANGING)) {
        if (out == SCHED_TID_IDLE || out == SCHED_TID_IDLE_WAIT)
            out = code;
        tbr_sched_eligibility_adjust(q, tid, &out, res);
    }
    return out;
}
