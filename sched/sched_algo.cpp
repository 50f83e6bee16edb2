/*
 * The scheduler's entry points on the "WLAN_SCHED0" thread: the signal
 * dispatch that the thread's rows call, its park handler and its message
 * handlers; the scheduler's soc, pdev, vdev and TID set-up; the scheduling
 * round and the TID registration.
 *
 * All of them run on "WLAN_SCHED0" from its loop and return the loop's
 * result codes.  A lookup never returns null.
 *
 * Signals 0, 1, 2 and 12 drain the trigger rings and 11 runs the periodic
 * round (sched_algo_trigger.cpp); messages 68 and 164 are the multi-link
 * block-ack trigger and the round on one transmit queue.  Every other
 * signal and message is served with nothing to do.  The round records
 * what it was asked and picks no users.
 */
#include "sched/sched_algo.h"

#include "platform/cmnos/cmnos_assert.h"

namespace {

void sched_thread_msg_idle(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
}

}  // namespace

uint32_t sched_algo_sig_dispatch(void *arg, uint32_t flags)
{
    (void)flags;
    void *pdev = sched_algo_served_pdev();
    switch ((uint32_t)(uintptr_t)arg) {
    case SCHED_SIG_TQM_TRIGGER: return sched_algo_tqm_trigger_hdlr(pdev);
    case SCHED_SIG_DE_TRIGGER: return sched_algo_de_trigger_hdlr(pdev);
    case SCHED_SIG_RT_TRIGGER: return sched_algo_rt_trigger_hdlr(pdev);
    case SCHED_SIG_PERIODIC: return sched_algo_periodic_hdlr(pdev);
    case SCHED_SIG_BE_TRIGGER: return sched_algo_be_trigger_hdlr(pdev);
    default: return CMNOS_SIG_RES_CONTINUE;
    }
}

uint32_t sched_park_handler(void *arg)
{
    return cmnos_thread_park_handler(arg);
}

cmnos_msg_fn_t sched_thread_msg_handler_get(uint32_t msg_id)
{
    switch (msg_id) {
    case SCHED_ML_BA_MSG_ID: return cmnos_msg_fn_data(sched_algo_ml_ba_msg_hdlr);
    case SCHED_RUN_TXQ_MSG_ID: return cmnos_msg_fn_call(sched_algo_run_txq_msg_hdlr);
    default: return cmnos_msg_fn_call(sched_thread_msg_idle);
    }
}

/* ---- soc and pdev attach ------------------------------------------------------ */

/* The WAL soc and pdev attach call these on "WLAN BE" during the host's WMI
 * init.  The pdev's context holds its trigger rings and transmit-queue
 * contexts; no scheduling policy is set up. */

#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm_cmn.h"

sched_tqm_cmdq_info *g_sched_tqm_cmdq_info[SCHED_TQM_CMDQ_MACS][SCHED_TQM_CMDQ_CHIPS];

/* A new soc starts without command-queue records: the pdev attaches
 * create them with their queues. */
void *wal_sched_soc_init(wal_soc *soc)
{
    (void)soc;
    for (auto &row : g_sched_tqm_cmdq_info)
        for (sched_tqm_cmdq_info *&q : row)
            q = nullptr;
    return wal_alloc_soc_mem(64);
}

/* The pdev context, and the TQM command-queue record of the MAC on this
 * chip with the scheduler's command queue of that MAC (owned by
 * "WLAN_SCHED0", on command ring 0). */
void *wal_sched_pdev_attach(wal_pdev *pdev)
{
    const uint32_t mac = pdev->mac_id, chip = pdev->chip_id;
    if (mac < SCHED_TQM_CMDQ_MACS && chip < SCHED_TQM_CMDQ_CHIPS && g_sched_tqm_cmdq_info[mac][chip] == nullptr) {
        sched_tqm_cmdq_info *q = (sched_tqm_cmdq_info *)wal_alloc_soc_mem(sizeof(*q));
        q->mac_id = mac;
        q->chip_id = chip;
        q->cmdq = wal_tqm_cmdq_create(mac, SCHED_TQM_CMDQ_ID, mac, SCHED_TQM_THREAD, 0, 0);
        g_sched_tqm_cmdq_info[mac][chip] = q;
    }
    return sched_algo_pdev_ctxt_create(pdev);
}

/* ---- vdevs ---------------------------------------------------------------------- */

/* The scheduler keeps no per-vdev state: the init records that it ran. */
static sched_algo_vdev_rec sched_algo_vdev_calls;

void sched_algo_vdev_init(wal_vdev *vdev)
{
    sched_algo_vdev_calls.count++;
    sched_algo_vdev_calls.last = vdev;
}

const sched_algo_vdev_rec *sched_algo_vdev_rec_get(void)
{
    return &sched_algo_vdev_calls;
}

void sched_algo_vdev_rec_reset(void)
{
    sched_algo_vdev_calls = sched_algo_vdev_rec{};
}

/* ---- TIDs ------------------------------------------------------------------------- */

/* A new TID gets the transmit queue of its access category (TIDs above 16:
 * queue 4); the call is recorded. */
static sched_algo_tid_rec sched_algo_tid_calls;

void sched_algo_tid_init(wal_tid *tid)
{
    sched_algo_tid_calls.count++;
    sched_algo_tid_calls.last = tid;
    if (tid != nullptr)
        sched_algo_tid_txq_set(tid);
}

const sched_algo_tid_rec *sched_algo_tid_rec_get(void)
{
    return &sched_algo_tid_calls;
}

void sched_algo_tid_rec_reset(void)
{
    sched_algo_tid_calls = sched_algo_tid_rec{};
}

/* ---- special queues ----------------------------------------------------------------- */

static sched_algo_special_rec sched_algo_special_calls;

/* Records the removal; there is no special-queue table. */
void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid)
{
    (void)pdev;
    sched_algo_special_calls.count++;
    sched_algo_special_calls.last = tid;
}

const sched_algo_special_rec *sched_algo_special_rec_get(void)
{
    return &sched_algo_special_calls;
}

void sched_algo_special_rec_reset(void)
{
    sched_algo_special_calls = sched_algo_special_rec{};
}

/* ---- peer deletion ------------------------------------------------------------ */

/* No per-peer scheduler state is kept: it only counts. */
static uint32_t sched_algo_peer_detach_calls;

void sched_algo_peer_detach(wal_peer *peer)
{
    (void)peer;
    sched_algo_peer_detach_calls++;
}

uint32_t sched_algo_peer_detach_count(void)
{
    return sched_algo_peer_detach_calls;
}

static sched_algo_pdev_susp_rec sched_algo_pdev_susp;

void sched_algo_pdev_suspend(void *pdev, uint32_t mask)
{
    sched_algo_pdev_susp.suspends++;
    sched_algo_pdev_susp.last_mask = mask;
    sched_algo_pdev_susp.last_pdev = pdev;
}

void sched_algo_pdev_resume(void *pdev, uint32_t mask)
{
    sched_algo_pdev_susp.resumes++;
    sched_algo_pdev_susp.last_mask = mask;
    sched_algo_pdev_susp.last_pdev = pdev;
}

sched_algo_pdev_susp_rec *sched_algo_pdev_susp_get(void) { return &sched_algo_pdev_susp; }

/* ---- rounds and TID registration ---------------------------------------------------- */

namespace {
sched_algo_round_rec g_rounds[SCHED_ROUND_RECS];
uint32_t g_round_count;
}  // namespace

void sched_algo_run_scheduler(sched_txq_ctxt *txq, uint32_t source)
{
    sched_algo_round_rec &r = g_rounds[g_round_count % SCHED_ROUND_RECS];
    r.txq = txq;
    r.txq_id = txq != nullptr ? txq->txq_id : 0xFFu;
    r.source = source;
    g_round_count++;
}

uint32_t sched_algo_round_count(void) { return g_round_count; }

const sched_algo_round_rec *sched_algo_round_at(uint32_t i)
{
    const uint32_t n = g_round_count < SCHED_ROUND_RECS ? g_round_count : SCHED_ROUND_RECS;
    return i < n ? &g_rounds[(g_round_count - n + i) % SCHED_ROUND_RECS] : nullptr;
}

void sched_algo_round_rec_reset(void) { g_round_count = 0; }

/* The TID's peer entry and the context of its transmit queue (either may
 * be null). */
static void sched_tid_owner(const wal_tid *tid, qcache_peer **e, sched_txq_ctxt **q)
{
    *e = tid->owner;
    *q = nullptr;
    wal_peer *peer = *e != nullptr ? (*e)->peer : nullptr;
    sched_pdev_ctxt *ctx = peer != nullptr ? sched_pdev_ctxt_get(peer->pdev) : nullptr;
    if (ctx != nullptr && WAL_TID_TXQ(tid) < SCHED_TXQS)
        *q = &ctx->txq[WAL_TID_TXQ(tid)];
}

void sched_algo_tid_register(wal_tid *tid)
{
    if (tid == nullptr ||
        (__atomic_fetch_or(&tid->sched_state, WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST) & WAL_TID_SS_REGISTERED))
        return;
    tid->q_state |= WAL_TID_Q_SCHEDULED;
    qcache_peer *e;
    sched_txq_ctxt *q;
    sched_tid_owner(tid, &e, &q);
    if (e != nullptr)
        __atomic_fetch_add(&e->sched_tid_word, 1u << QPEER_SCHED_TIDS_SHIFT, __ATOMIC_SEQ_CST);
    if (q == nullptr)
        return;
    q->num_tids++;
    sched_algo_idle_sweep_arm(q->pdev_ctxt);
}

void sched_algo_tid_unregister(wal_tid *tid, uint32_t reason)
{
    (void)reason;
    if (tid == nullptr ||
        !(__atomic_fetch_and(&tid->sched_state, ~WAL_TID_SS_REGISTERED, __ATOMIC_SEQ_CST) & WAL_TID_SS_REGISTERED))
        return;
    tid->q_state &= (uint16_t)~WAL_TID_Q_SCHEDULED;
    qcache_peer *e;
    sched_txq_ctxt *q;
    sched_tid_owner(tid, &e, &q);
    if (e != nullptr && (e->sched_tid_word & QPEER_SCHED_TIDS_MASK) != 0)
        __atomic_fetch_sub(&e->sched_tid_word, 1u << QPEER_SCHED_TIDS_SHIFT, __ATOMIC_SEQ_CST);
    if (q != nullptr && q->num_tids != 0)
        q->num_tids--;
}
