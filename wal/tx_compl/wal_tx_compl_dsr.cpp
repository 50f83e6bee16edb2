/*
 * The transmit completion DSR: the deferred half of the transmit interrupt.
 *
 * The transmit ISR writes one isr_status entry per transmit event into the
 * pdev's ISR status ring and raises signal 1 of "WLAN TAC0", whose handler
 * (tbl_tac0_tx_compl_sig) calls tx_send_completion_dsr_hdlr with the pdev.
 * A run resumes a ring the ISR paused for want of room, drains the entries
 * one by one (within tx_compl_dsr_budget when one is set), dispatches each
 * by its type, runs the recovery detectors on every PPDU-done entry and, at
 * the end, returns the credits of the completed schedule commands to the
 * scheduler and accounts them with tx_send_compl_notify (in place, or
 * through message 29 when the context asks for it).  A non-zero result
 * keeps the signal raised and the thread runs the DSR again after its
 * other work.  The pause request (message 107) and the factory test run
 * it inline on the same thread.
 *
 * Messages 28 (abort) and 29 (completion) of "WLAN TAC0" are served here
 * too.  tx_send_compl_notify takes the whole count of completed commands:
 * a count cut to 8 bits would leave the outstanding counter above zero for
 * good after a run that completed 256 commands, and the queues would
 * never be unpaused.
 *
 * What never happens: a reclaim from an empty ring, a user entry reclaimed
 * with MPDUs still on its lists, a moved shadow tail and a hardware-
 * scheduler status nobody took are impossible states: they stop the image.
 * The debug panic checks stop it only when their configuration asks.
 */
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_isr.h"

#include <cstring>

#include "hostif/pktlog/pktlog.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_halphy.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_recv_recovery.h"
#include "whal/whal_umac_cmn.h"

/* MAC registers the completion touches (offsets in the MAC window). */
#define TX_REG_RING_MASK 0x1752Cu
// sched_done clears this bit when a type 1 entry arrives while a hardware-scheduler recovery is
// pending.
#define TX_REG_RING_MASK_RECOVERY (1u << 27)
// detect_act sets this bit before it waits for the MAC to halt and asks for a global reset.
#define TX_REG_RING_MASK_DMAC (1u << 28)
#define TX_REG_HWSCH_CTRL 0x176CCu
#define TX_REG_HWSCH_CTRL_RESUME (1u << 6)
// Bits 1 to 9 hold the level that detect compares with TX_LEVEL_MAX.
#define TX_REG_LEVEL 0x6074u
// The low ten bits of this register are compared with those of TX_REG_F38_B once a flush 38 has
// raised flush38_flag.
#define TX_REG_F38_A 0x6078u
#define TX_REG_F38_B 0x6048u

/* Trace record ids. */
#define TX_TRACE_RUN 3u
#define TX_TRACE_TIDQ 4u
#define TX_TRACE_PPDU 5u
#define TX_TRACE_RECLAIM 7u
#define TX_TRACE_HWSCH 9u
#define TX_TRACE_STAMP 10u
#define TX_TRACE_UNPAUSE 28u

/* Device reset requests of the detectors (mode, reason). */
#define TX_RST_SCHED_MODE 9u
#define TX_RST_SCHED_REASON 0x34u
#define TX_RST_MODE1_MODE 6u
#define TX_RST_MODE1_REASON 0x33u
// The same number as TX_RST_SCHED_MODE. detect_act recognises a hang by the mode alone; this works
// because sched_reset calls request_reset directly and does not pass through detect_act.
#define TX_RST_HANG_MODE 9u
#define TX_RST_HANG_REASON 0x38u
#define TX_RST_F9_REASON 0x39u
#define TX_RST_F9_STALL_MODE 13u
#define TX_RST_F9_STALL_REASON 0x3Au
#define TX_RST_F38_REASON 0x3Bu
#define TX_RST_DEFAULT_MODE 6u

/* The MPDU lists of a user status as the assertions name them. */
#define TX_LIST_FREE 0
#define TX_LIST_REQUEUE 1
// Pasting the second argument onto TX_LIST_ selects the list. The [0] turns the chosen pointer
// back into an lvalue, so the caller can take its address. The third argument does not enter the
// expansion.
#define WAL_TX_ISR_STATUS(us, which, part)                                                                             \
    ((TX_LIST_##which == TX_LIST_FREE ? &(us)->free_list : &(us)->requeue_list)[0])
#define STAILQ_EMPTY(l) tx_mpdu_list_empty(l)

#define TX_PKTLOG_REC_RESP 14u
#define TX_FW_MODE_FTM 1u
#define TX_HANG_UCODE_PROGRESS 990000u
#define TX_HANG_CHECK_MS 1000u
#define TX_LEVEL_MAX 0x61u
// The test is "greater than", so the fifth code 3 in a row asks for the reset.
#define TX_MODE1_CODE3_LIMIT 4u
// The sixth counted flush 9 on the beacon queue passes this limit.
#define TX_BCN_FLUSH9_LIMIT 5u
#define TX_RX_STALL_LIMIT 10u

// Filled by the lambda so that the defaults are in place without a call from attach.
// tx_send_compl_cfg_get hands out a writable pointer to this one copy, which is shared by every
// pdev, and the completion code reads the fields where it needs them.
static tx_send_compl_cfg g_cfg = [] {
    tx_send_compl_cfg c{};
    tx_send_compl_cfg_defaults(&c);
    return c;
}();

/* Stamped into every tx_status while the MAC layer's debug word is set. */
static uint32_t g_compl_seq;

void tx_send_compl_cfg_defaults(tx_send_compl_cfg *c)
{
    // Fields not set below stay zero, and zero has a meaning: no entry budget for a DSR run, no
    // forced crash on a stuck beacon, no global reset on repeated flush 9.
    memset(c, 0, sizeof(*c));
    c->tx_compl_resume_pct = 40;
    // Read only while bcn_stuck_force_crash is set, which these defaults leave off.
    c->bcn_stuck_threshold = 20;
    // Reached with "at least": the fifth flush 38 in a row raises the flag. The flush 9 threshold
    // below is passed with "greater than", so 3 there means the fourth.
    c->flush38_consec_thresh = 5;
    c->flush9_consec_thresh = 3;
    // Must stay nonzero if the image is to survive a confirmed flush 38: detect asserts on this
    // value before it recovers.
    c->flush38_recover_enable = 1;
    c->tx_hang_timeout_ms = 600;
    c->tx_hang_reset_limit = 20;
    c->tx_hang_ucode_thresh = 650000;
    c->tx_recovery_timer_ms = 1000;
    c->bar_retry_limit = 250;
    c->bar_retry_limit_marked = 16;
    c->mlo_stako_enable = 1;
}

tx_send_compl_cfg *tx_send_compl_cfg_get(void) { return &g_cfg; }

uint32_t tx_send_compl_seq_get(void) { return __atomic_load_n(&g_compl_seq, __ATOMIC_SEQ_CST); }

/* ---- schedule-status rings ------------------------------------------------------------- */

bool tx_send_sched_ring_put(tx_send_sched_ring *r, uint32_t cmd, tx_ppdu *ppdu)
{
    // The head belongs to the producer, so it is read plainly; the tail is moved by run_end and
    // needs the acquire load below.
    const uint32_t head = r->head;
    const uint32_t next = (head + 1) % TX_SEND_SCHED_RING_SLOTS;
    // One slot stays unused so that head equal to tail can only mean empty. A ring of N slots
    // therefore holds N - 1 commands, and a full ring refuses the new one and stays as it was.
    if (next == __atomic_load_n(&r->tail, __ATOMIC_ACQUIRE))
        return false;
    r->e[head].cmd = cmd;
    r->e[head].ppdu = ppdu;
    // The release store publishes the slot. Moving it above the two writes would let run_end
    // return credits for a command that is not filled in yet.
    __atomic_store_n(&r->head, next, __ATOMIC_RELEASE);
    return true;
}

uint32_t tx_send_sched_ring_count(const tx_send_sched_ring *r)
{
    const uint32_t head = __atomic_load_n(&r->head, __ATOMIC_ACQUIRE);
    // Adding the slot count first keeps the difference from going below zero after the head has
    // wrapped. With N slots, head 1 and tail N - 2, the sum is 3, which is the number of filled
    // slots.
    return (head + TX_SEND_SCHED_RING_SLOTS - r->tail) % TX_SEND_SCHED_RING_SLOTS;
}

/* ---- attach ------------------------------------------------------------------------------ */

namespace {

ring_if *ring_make(uint32_t entry_size, uint32_t entries, uint32_t cons_thread, uint32_t cons_sig, uint32_t prod_thread,
                   uint32_t prod_sig)
{
    ring_if_params p = {};
    p.entry_size = entry_size;
    p.entries = entries;
    /* Rings between threads of this image: the soc arena. */
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *r = ring_if_init(&p);
    // Each side gets a thread and a signal of its own. A caller passes RING_IF_NO_SIG for a side
    // that has no signal.
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, cons_thread, cons_sig);
    ring_if_set_ptr_attr(r, RING_IF_PRODUCER, prod_thread, prod_sig);
    return r;
}

// Declared ahead because tx_send_compl_attach installs it in the timer.
void recovery_timer_fn(cmnos_timer *timer, uint32_t arg);

}  // namespace

tx_send_compl_ctx *tx_send_compl_ctx_get(const wal_pdev *pdev)
{
    // Null covers both a missing pdev and one whose transmit context does not exist yet. The entry
    // points below test for null and return without work, so they may be called before attach.
    if (pdev == nullptr || pdev->tx_ctx == nullptr)
        return nullptr;
    return static_cast<const wal_tx_pdev_ctx *>(pdev->tx_ctx)->compl_ctx;
}

uint32_t tx_send_de_status_sig(const wal_pdev *pdev)
{
    // Both pdevs share the "WLAN TX DE" consumer thread, and a signal handler holds one argument.
    // The pdev with mac_id 1 therefore uses the next signal number; a null pdev gives the base
    // number.
    return TX_SEND_DE_STATUS_SIG + (pdev != nullptr && pdev->mac_id == 1 ? 1u : 0u);
}

tx_send_compl_ctx *tx_send_compl_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->tx_ctx == nullptr)
        return nullptr;
    auto *t = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    // A second attach returns the existing context and allocates nothing, so rings, timers and
    // handlers are set up once per pdev.
    if (t->compl_ctx != nullptr)
        return t->compl_ctx;
    auto *c = static_cast<tx_send_compl_ctx *>(wal_alloc_soc_mem(sizeof(tx_send_compl_ctx)));
    // The code below sets just the fields whose starting value is not zero.
    memset(c, 0, sizeof(*c));
    c->tx_ctx = t;
    c->pdev = pdev;
    c->compl_thread = WLAN_THREAD_ID_TAC0;
    c->sched_thread = WLAN_THREAD_ID_SCHED0;
    // Management completions go to the thread that owns the pdev; without an owner they go to RT0.
    // The choice is made once here and is built into mgmt_ring below.
    c->mgmt_thread = pdev->owner != nullptr ? (uint8_t)pdev->owner->thread_id : (uint8_t)WLAN_THREAD_ID_RT0;
    c->timed_queue = -1;
    c->keep_rate_stats = 1;
    c->qosnull_check = 1;
    c->isr_ring = ring_make(TX_SEND_ISR_ENTRY_BYTES,
                            TX_SEND_ISR_ENTRIES,
                            WLAN_THREAD_ID_TAC0,
                            TX_SEND_DSR_SIG,
                            TX_SEND_ISR_THREAD,
                            RING_IF_NO_SIG);
    // One row per schedule-status ring, each tied to the hardware queue the transmit context
    // assigned to it.
    for (uint32_t r = 0; r < TX_SEND_SCHED_RINGS; r++) {
        tx_send_sched_row &row = c->sched_rows[r];
        row.ring = static_cast<tx_send_sched_ring *>(wal_alloc_soc_mem(sizeof(tx_send_sched_ring)));
        memset(row.ring, 0, sizeof(*row.ring));
        row.owner = c;
        row.hwq = t->hwq.hwq[r];
        // A queue number of WAL_TX_HWQS or more marks an unused row. Its ring is allocated all the
        // same, and the loops in run_end and tx_send_compl_notify skip it by the same test.
        row.in_use = row.hwq < WAL_TX_HWQS ? 1 : 0;
        // Row 0 uses signal 3, row 1 signal 4 and so on, which keeps clear of signal 1 of the DSR.
        // tx_send_compl_notify raises these after it has stamped a queue.
        row.sig = (uint8_t)(3 + r);
        c->ring_to_hwq[r] = row.hwq;
    }
    for (tx_mpdu_list &l : c->requeue)
        tx_mpdu_list_init(&l);
    kora_mutex_init(&c->mutex);
    kora_mutex_init(&c->data_ring_lock);
    kora_mutex_init(&c->mgmt_ring_lock);
    // Timer arguments are 32 bits wide, so the pdev travels as an address that the timer function
    // casts back.
    cmnos_timer_setfn(&c->pause_timer, tx_send_pause_timeout, (uint32_t)(uintptr_t)pdev);
    cmnos_timer_setfn(&c->recovery_timer, recovery_timer_fn, (uint32_t)(uintptr_t)pdev);
    // The consumer's signal differs per pdev; it has to match the handler registered for "WLAN TX
    // DE" at the end of this function.
    c->data_ring = ring_make(sizeof(tx_status),
                             TX_SEND_DATA_RING_ENTRIES,
                             WLAN_THREAD_ID_TX_DE,
                             tx_send_de_status_sig(pdev),
                             WLAN_THREAD_ID_TAC0,
                             TX_SEND_PRODUCER_WAIT_SIG);
    c->mgmt_ring = ring_make(sizeof(tx_status),
                             TX_SEND_MGMT_RING_ENTRIES,
                             c->mgmt_thread,
                             TX_SEND_COMPL_STATUS_SIG,
                             WLAN_THREAD_ID_TAC0,
                             TX_SEND_PRODUCER_WAIT_SIG);
    c->sched_compl_ring = ring_make(SCHED_COMPL_REC_BYTES,
                                    TX_SEND_SCHED_COMPL_ENTRIES,
                                    WLAN_THREAD_ID_SCHED0,
                                    TX_SEND_SCHED_COMPL_SIG,
                                    WLAN_THREAD_ID_TAC0,
                                    RING_IF_NO_SIG);
    (void)kora_signal_init(&c->sched_drain_sig);
    // The peer table is sized once from the soc's peer limit. With a limit of zero, peers stays
    // null and num_peers stays 0, so an index must be checked against num_peers before use.
    const uint32_t peers = wal_soc_peer_state_get()->max_sw_peer_id;
    if (peers != 0) {
        c->peers = static_cast<tx_send_peer_compl *>(wal_alloc_soc_mem(peers * sizeof(tx_send_peer_compl)));
        memset(c->peers, 0, peers * sizeof(tx_send_peer_compl));
        c->num_peers = peers;
    }
    // Published after the rings, locks and timers are ready and before the handlers are set. The
    // DSR finds its context through this pointer and would return at once if it were still null.
    t->compl_ctx = c;
    /* The DSR's signal takes the pdev: at thread start (the interrupt's
     * stored handler) or now, when "WLAN TAC0" already runs. */
    cmnos_intr_handler_set(TX_SEND_COMPL_IRQ, pdev);
    cmnos_thread_signal_handler_set(WLAN_THREAD_ID_TAC0, TX_SEND_DSR_SIG, pdev);
    cmnos_thread_signal_handler_set(WLAN_THREAD_ID_TX_DE, tx_send_de_status_sig(pdev), pdev);
    /* The interrupt side: its state, and the interrupt's trampoline. */
    (void)tx_send_isr_attach(pdev);
    return c;
}

/* ---- small operations ------------------------------------------------------------------------ */

namespace {

bool halted(const tx_send_compl_ctx *c)
{
    // An abort alone halts the DSR. A scheduler reset, a drain or an inline pause in progress
    // still needs the entries consumed: ABORT with DRAIN gives false here and the run goes on.
    const uint32_t m = TX_CTX_F_ABORT | TX_CTX_F_SCHED_RESET | TX_CTX_F_DRAIN | TX_CTX_F_PAUSE_INLINE;
    return (tx_ctx_flags(c) & m) == TX_CTX_F_ABORT;
}

void trace_run(tx_send_compl_ctx *c, uint32_t code, uint32_t count)
{
    // Code 2 marks the end of a run and code 5 a halted one. The outstanding count is sampled
    // before tx_send_compl_notify lowers it.
    const uint32_t rec[3] = {code, count, __atomic_load_n(&c->tx_ctx->outstanding, __ATOMIC_SEQ_CST)};
    tx_compl_trace(c->pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_RUN, rec, sizeof(rec));
}

uint32_t mac_rd(const wal_pdev *pdev, uint32_t off)
{
    // Without a whal the result is 0, which keeps the register detectors quiet: 0 is not above
    // TX_LEVEL_MAX, and 0 > 0 is false in the flush 38 comparison.
    return pdev->whal != nullptr ? hwio_read((uint32_t)pdev->whal->regs + off) : 0u;
}

void mac_rmw(const wal_pdev *pdev, uint32_t off, uint32_t clear, uint32_t set)
{
    if (pdev->whal == nullptr)
        return;
    const uint32_t a = (uint32_t)pdev->whal->regs + off;
    // Clear is applied before set, so a bit given in both masks ends up set.
    hwio_write(a, (hwio_read(a) & ~clear) | set);
}

/* The consumer's read index (release) of a ring of this image. */
uint32_t ring_read_idx(const ring_if *r)
{
    // The ring keeps its tail block as a 32-bit address, so the release index is read straight
    // from there. The acquire load orders it against the reads that follow.
    const auto *t = reinterpret_cast<const ring_if_tail *>((uintptr_t)r->tail);
    return __atomic_load_n(&t->release, __ATOMIC_ACQUIRE);
}

bool recovery_disabled(const wal_pdev *pdev) { return (pdev->state_flags & WAL_PDEV_SF_RESET_DIS) != 0; }

/* Stamps a queue that asked for a time stamp: stamp counter + 1, the time. */
void hwq_stamp(tx_send_compl_ctx *c, tx_send_hwq *q)
{
    uint16_t f = q->qflags;
    // The stamp counter is three bits wide and wraps: from 7 the next value is (7 + 1) & 7 = 0.
    const uint16_t n = (uint16_t)((((f & TX_HWQ_F_STAMP_MASK) >> TX_HWQ_F_STAMP_SHIFT) + 1) & 7u);
    // The request bit goes away together with the old counter, so one request gives one stamp.
    f = (uint16_t)((f & ~(TX_HWQ_F_STAMP_REQ | TX_HWQ_F_STAMP_MASK)) | n << TX_HWQ_F_STAMP_SHIFT);
    q->qflags = f;
    q->ts_us = cmnos_time_us();
    c->stats.stamps++;
    const uint32_t rec[4] = {q->hwq_num, q->qflags, (uint32_t)q->ts_us, 0};
    tx_compl_trace(c->pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_STAMP, rec, sizeof(rec));
}

/* Records and asks for a reset of the detectors. */
uint32_t request_reset(tx_send_compl_ctx *c, uint32_t mode, uint32_t reason, bool global, bool no_mac_req)
{
    // The statistics are written before the call, so they name the request even if the reset does
    // not return in the usual way. no_mac_req is recorded here and is not passed to either reset
    // function.
    c->stats.reset_requests++;
    c->stats.last_reset_mode = mode;
    c->stats.last_reset_reason = reason;
    c->stats.last_reset_global = global ? 1u : 0u;
    c->stats.last_reset_no_mac = no_mac_req ? 1u : 0u;
    if (global)
        return _wal_dev_global_reset_with_reason(mode, reason);
    // The result goes back to detect_act, which arms the recovery timer on a nonzero value when
    // the PPDU asked for a MAC reset.
    return _wal_dev_reset(c->pdev, mode, reason);
}

/* The recovery timer: the reset the detectors asked for was not started;
 * ask again with the stored mode. */
void recovery_timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)arg);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    // Set before the second request, so the expiry is on record while the reset runs. The reason
    // is given as 0; just the mode was kept from the first request.
    c->recovery_timer_done = 1;
    (void)_wal_dev_reset(pdev, c->recovery_mode, 0);
}

}  // namespace

/* ---- reclaim and hardware-scheduler status ------------------------------------------------------ */

void tx_send_reclaim_isr_status(tx_send_compl_ctx *ctx, ring_if *ring, isr_status *entry)
{
    // Taken once at entry so that the check at the end can tell whether the shadow tail moved
    // while the entry was being reclaimed.
    const uint16_t isr_ring_shadow_tail = ctx->shadow_tail;
    {
        /* The read index has caught up with what was committed when the
         * entry was taken: nothing to reclaim. */
        const uint32_t isr_ring_head = ring_read_idx(ring);
        const uint32_t isr_ring_tail = isr_ring_shadow_tail;
        A_ASSERT(isr_ring_head != isr_ring_tail);
    }
    // A type 2 entry owns a user status with two MPDU lists. tx_send_user_ppdu_done must have
    // emptied both, because after the advance nothing here leads back to those MPDUs.
    if (entry->type == TX_ISR_USER_DONE && entry->user != nullptr) {
        user_status *user_status = entry->user;
        A_ASSERT(STAILQ_EMPTY(&WAL_TX_ISR_STATUS(user_status, FREE, MPDU_HEAD)));
        A_ASSERT(STAILQ_EMPTY(&WAL_TX_ISR_STATUS(user_status, REQUEUE, MPDU_HEAD)));
    }
    // The trace accepts entries without a user or a TID queue: the TID then reads 0x1F and the
    // words from the queue read 0.
    const tx_send_tidq *tq = entry->user != nullptr ? entry->user->tidq : nullptr;
    const uint32_t tidno = tq != nullptr && tq->tid != nullptr ? WAL_TID_NO(tq->tid) : 0x1Fu;
    // The third word packs three fields: the TID in bits 0 to 4, bits 8 to 11 of queue_word in
    // place, and four flag bits at 12. TID 5, queue_word 0x300 and flags 2 give 0x2305. The record
    // is built before the advance hands the slot back to the ring.
    const uint32_t rec[7] = {8u,
                             ISR_QUEUE_ID(entry),
                             (tidno & 0x1Fu) | ((tq != nullptr ? tq->queue_word : 0u) & 0xF00u) |
                                 (uint32_t)(tq != nullptr ? tq->flags & 0xFu : 0u) << 12,
                             (uint32_t)cmnos_time_ms(),
                             tq != nullptr ? tq->peer_word : 0u,
                             entry->sched_cmd,
                             (uint32_t)(uintptr_t)tq};
    tx_compl_trace(ctx->pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_RECLAIM, rec, sizeof(rec));
    ring_if_advance(ring, 1, 1);
    // A scheduler reset must not have moved the shadow tail under the reclaim, so the context is
    // read again and compared with the copy from entry.
    if (entry->type == TX_ISR_SCHED_RESET) {
        const uint16_t isr_ring_tail = ctx->shadow_tail;
        A_ASSERT(isr_ring_tail == isr_ring_shadow_tail);
    }
}

void tx_send_update_hwsch_status(wal_pdev *pdev, isr_status *entry)
{
    const fes_status *st = entry->fes;
    // A missing status becomes a word with FES_HWSCH_NONE in its upper half, so every test below
    // treats it as having nothing to read.
    const uint32_t word = st != nullptr ? st->hwsch_word : FES_HWSCH_NONE << 16;
    const bool valid = (word >> 16) != FES_HWSCH_NONE;
    const whal_hwsch_recovery *rec = pdev->whal != nullptr ? whal_hwsch_recovery_get(pdev->mac_id) : nullptr;
    bool read = false;
    // The status is read when the entry asks for it, carries a valid word and is not marked as
    // done. A pending scheduler recovery also blocks the read.
    if ((entry->flags & TX_ISR_F_HWSCH) && valid && !(entry->flags & TX_ISR_F_HWSCH_DONE) &&
        (rec == nullptr || rec->recovery == 0) && pdev->whal != nullptr) {
        uint32_t words[6] = {};
        const uint32_t n = whal_hwsch_status_read(pdev->whal, word >> 16, word & 0xFFFFu, words, 6);
        for (uint32_t i = 0; i < n; i++)
            hw_tracer_reg_write(pdev->mac_id, 8, words[i]);
        read = true;
    }
    const uint32_t trec[4] = {st != nullptr ? st->resp_word : 0u, word >> 16, word & 0xFFFFu, read ? 1u : 0u};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_HWSCH, trec, sizeof(trec));
    // A valid status word with neither flag set means no one has read the status or will read it.
    if (!(entry->flags & (TX_ISR_F_HWSCH | TX_ISR_F_HWSCH_DONE)) && valid)
        A_ASSERT(0);
}

/* ---- queue resume and the completed-command account ------------------------------------------ */

void tx_send_ring_unpause(wal_pdev *pdev, uint32_t q)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    // While an abort is in progress or pausing is switched off, the queue stays as it is.
    // tx_send_compl_notify lifts the PAUSE_OFF state when the outstanding count reaches zero.
    if (c == nullptr || q >= WAL_TX_HWQS || (tx_ctx_flags(c) & (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF)))
        return;
    tx_send_hwq *h = &c->tx_ctx->hwqs[q];
    // Keeps the software pause state and the hardware command together, so another holder of the
    // queue's mutex cannot see one without the other.
    kora_mutex_lock(&h->mutex);
    h->pause_word = 0;
    h->qflags = (uint16_t)(h->qflags & ~TX_HWQ_F_PAUSE_PENDING);
    // The mask is shared by all queues while the mutex covers one queue, so the bit has to be
    // cleared atomically.
    __atomic_and_fetch(&c->pause_req_mask, ~(1u << q), __ATOMIC_SEQ_CST);
    // flush_byte selects the resume command that also flushes. The software state above is cleared
    // even when there is no whal.
    if (pdev->whal != nullptr)
        whal_hwsch_queue_cmd(
            pdev->whal, h->hwq_num, h->flush_byte ? WHAL_HWSCH_QCMD_RESUME_FLUSH : WHAL_HWSCH_QCMD_RESUME, 0);
    kora_mutex_unlock(&h->mutex);
    const uint32_t rec[4] = {4u | h->pause_word << 8, c->pending_pause_mask, q, h->flush_byte};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_UNPAUSE, rec, sizeof(rec));
}

void tx_send_compl_notify(wal_pdev *pdev, uint32_t count, uint32_t source)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    c->stats.notify_calls++;
    c->stats.last_notify_count = count;
    c->stats.last_notify_source = source;
    /* More completions than outstanding ones leave none: the count never
     * wraps, which would leave the abort-in-progress bit set for good. */
    uint32_t left = __atomic_load_n(&c->tx_ctx->outstanding, __ATOMIC_SEQ_CST);
    // A failed exchange reloads left with the current count, and the new value is worked out again
    // from it. With 5 outstanding, a count of 3 leaves 2; with 2 outstanding, a count of 5 leaves
    // 0.
    while (!__atomic_compare_exchange_n(
        &c->tx_ctx->outstanding, &left, left > count ? left - count : 0u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    // After a successful exchange left still holds the old count, so the subtraction is repeated
    // to get the value that was stored.
    left = left > count ? left - count : 0u;
    // Reached by a call with count 0 too, as long as nothing is outstanding; a DSR run that
    // completed no command can therefore still do this work.
    if (left == 0) {
        // With nothing outstanding no pause has anything left to wait for, so the requests are
        // dropped on every queue.
        for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
            __atomic_and_fetch(&c->pause_req_mask, ~(1u << q), __ATOMIC_SEQ_CST);
            __atomic_and_fetch(&c->tx_ctx->hwqs[q].qflags, (uint16_t)~TX_HWQ_F_PAUSE_PENDING, __ATOMIC_SEQ_CST);
        }
        // From here tx_send_ring_unpause and queue_flush act on the queues again, unless an abort
        // is set.
        tx_ctx_flags_clear(c, TX_CTX_F_PAUSE_OFF);
        // Either this block or run_end stamps the queues. STAMP_AT_END gives the job to run_end;
        // otherwise bit 1 of compl_cfg enables it here.
        if ((g_cfg.compl_cfg & 0x2u) && !(tx_ctx_flags(c) & TX_CTX_F_STAMP_AT_END)) {
            kora_mutex_lock(&c->mutex);
            cmnos_thread_blk *t = cmnos_thread_get_by_id(c->compl_thread);
            for (uint32_t r = 0; r < TX_SEND_SCHED_RINGS; r++) {
                const uint32_t hq = c->ring_to_hwq[r];
                // Unused rows carry a queue number out of range and must be skipped before it is
                // used as an index.
                if (hq >= WAL_TX_HWQS || !(c->tx_ctx->hwqs[hq].qflags & TX_HWQ_F_STAMP_REQ))
                    continue;
                hwq_stamp(c, &c->tx_ctx->hwqs[hq]);
                if (t != nullptr && t->sig != nullptr)
                    cmnos_thread_signal_raise(t->sig, c->sched_rows[r].sig);
            }
            kora_mutex_unlock(&c->mutex);
        }
        // Asks the completion thread for another DSR run through message 29.
        // tx_send_tac_compl_msg_hdlr starts that run just when a drain is in progress.
        if (c->compl_msg_word != 0) {
            cmnos_thread_blk *t = cmnos_thread_get_by_id(c->compl_thread);
            if (t != nullptr)
                (void)cmnos_thread_msg_send(
                    t, TX_SEND_TAC_COMPL_MSG_ID, 0, (uint64_t)TX_SEND_MSG29_DSR << 60, (uint32_t)(uintptr_t)pdev, 0);
        }
        // The pending queues are run again when the account came in by message. A call from within
        // the DSR leaves that out.
        if (source == TX_SEND_NOTIFY_MSG && !(tx_ctx_flags(c) & TX_CTX_F_NO_RERUN))
            (void)sched_algo_pending_txq_rerun(pdev, 0);
    }
    kora_mutex_lock(&c->mutex);
    const uint32_t both = TX_CTX_F_IDLE_A | TX_CTX_F_IDLE_B;
    // A waiter for idle needs both bits. Clearing IDLE_B under the mutex makes the semaphore go up
    // once per request; with soc_idle_word at 0 the waiter is let go even if commands are still
    // outstanding.
    if ((tx_ctx_flags(c) & both) == both &&
        (__atomic_load_n(&c->tx_ctx->outstanding, __ATOMIC_SEQ_CST) == 0 || g_cfg.soc_idle_word == 0)) {
        tx_ctx_flags_clear(c, TX_CTX_F_IDLE_B);
        kora_sem_up(&c->tx_ctx->sem[WAL_TX_SEM_IDLE]);
    }
    kora_mutex_unlock(&c->mutex);
    // Raised on every call, also when commands remain, so a waiter has to check its own condition
    // again after it wakes.
    kora_sem_up(&c->tx_ctx->sem[WAL_TX_SEM_RESUME]);
}

/* ---- the recovery detectors ------------------------------------------------------------------- */

namespace {

/* What the detectors decided for one PPDU. */
struct detect_state {
    bool want;
    // Stays set once a detector has raised it: want_reset leaves it alone, so a later mode and
    // reason still go out as a global reset.
    bool global;
    bool progress;
    uint32_t mode;
    uint32_t reason;
};

void want_reset(detect_state *d, uint32_t mode, uint32_t reason)
{
    // The last caller wins. If a hang is found and the same PPDU was flushed with reason 44, the
    // request goes out with mode 6 and reason 0.
    d->want = true;
    d->mode = mode;
    d->reason = reason;
}

/* Beacon stuck: code 3 on the beacon queue counts; any other code clears. */
void detect_beacon(tx_send_compl_ctx *c, const tx_send_hwq *h, uint32_t code)
{
    // PPDUs of other queues neither add to the beacon count nor clear it.
    if (h->txqid != TX_HWQ_TXQID_BEACON)
        return;
    if (code != FES_CODE_STUCK) {
        c->bcn_stuck_cnt = 0;
        return;
    }
    c->bcn_stuck_cnt++;
    c->stats.bcn_stuck++;
    if (c->bcn_stuck_cnt % 9 == 0)
        c->stats.bcn_stuck_9th++;
    // Without the force flag the stuck beacons are just counted.
    if (g_cfg.bcn_stuck_force_crash == 0)
        return;
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_ERR,
             "BEACON_DIAG: BEACON Stuck due to LSE reached %d on pdev id %d force crash flag %d and threshold "
             "configured is %d",
             c->bcn_stuck_cnt,
             c->pdev->mac_id,
             g_cfg.bcn_stuck_force_crash,
             g_cfg.bcn_stuck_threshold);
    // With a threshold of 20 the check still holds at 19 and fails at 20.
    const bool panic_check = c->bcn_stuck_cnt < g_cfg.bcn_stuck_threshold;
    A_ASSERT(panic_check);
}

/* The flush-code table (completion code 7). */
void detect_flush(tx_send_compl_ctx *c, const tx_send_hwq *h, uint32_t reason, detect_state *d)
{
    const bool bcn = h->txqid == TX_HWQ_TXQID_BEACON;
    switch (reason) {
    case 9: {
        // Counts flush 9 on every queue, while the run below is for the beacon queue alone; the
        // two have separate limits in detect_flush9_runs.
        c->flush9_run++;
        if (!bcn)
            break;
        c->bcn_flush9_run++;
        uint32_t state = 0;
        // The call fills in state, so the comparison has to come second. The count goes up when
        // the receive rings are reported stuck and the state is 2.
        if (c->pdev->whal != nullptr && whal_recv_check_rxdma_rings(c->pdev->whal, &state) == WHAL_RECV_RING_STUCK &&
            state == 2)
            c->rx_stall_cnt++;
        break;
    }
    case 19: c->flush19_cnt++; break;
    case 38:
        // On the beacon queue a single flush 38 already wants a reset. On other queues it is
        // counted towards the flag below.
        if (bcn) {
            want_reset(d, TX_RST_DEFAULT_MODE, TX_RST_F38_REASON);
            c->stats.flush38_bcn++;
        }
        c->flush38_cnt++;
        // One flush 38 is enough if a flush 9 run was still open before it; otherwise the
        // threshold must be reached. The flag just nominates the PPDU: detect still compares two
        // registers before it recovers.
        if (c->flush9_run != 0 || c->flush38_cnt >= g_cfg.flush38_consec_thresh)
            c->flush38_flag = 1;
        break;
    // This reason and the three below ask for the default mode with reason 0; the separate
    // counters are what tells them apart afterwards.
    case 44: want_reset(d, TX_RST_DEFAULT_MODE, 0), c->stats.flush_reset[0]++; break;
    case 45: want_reset(d, TX_RST_DEFAULT_MODE, 0), c->stats.flush_reset[1]++; break;
    case 50: want_reset(d, TX_RST_DEFAULT_MODE, 0), c->stats.flush_reset[2]++; break;
    case 51: want_reset(d, TX_RST_DEFAULT_MODE, 0), c->stats.flush_reset[3]++; break;
    default: break;
    }
}

/* Consecutive flush-9 runs past their thresholds. */
void detect_flush9_runs(tx_send_compl_ctx *c, detect_state *d)
{
    // With the default of 3, the fourth flush 9 in a row gets here. Without
    // flush9_dmac_reset_enable it is only counted.
    if (c->flush9_run > g_cfg.flush9_consec_thresh) {
        c->stats.flush9_runs_over++;
        if (g_cfg.flush9_dmac_reset_enable) {
            c->stats.dmac_resets++;
            WLAN_LOG(TX_COMPL_LOG_MODULE,
                     TX_COMPL_LOG_ERR,
                     "CONSECUTIVE_FLUSH9 dmac_reset: pdev id %d, reset_cnt=%u, flush_9_reset_cnt=%u, "
                     "res_in_progress=%u",
                     c->pdev->mac_id,
                     c->stats.reset_requests,
                     c->stats.dmac_resets,
                     c->pdev->reset_inprog);
            want_reset(d, TX_RST_DEFAULT_MODE, TX_RST_F9_REASON);
            d->global = true;
        }
    }
    // Comes second on purpose of order: its mode and reason replace those set above, while the
    // global mark stays.
    if (c->bcn_flush9_run > TX_BCN_FLUSH9_LIMIT) {
        c->stats.bcn_flush9_over++;
        // A wanted reset clears the beacon run but not the stall count. If the rings are found
        // stuck each time and nothing else resets the counters, the 6th beacon flush 9 asks for
        // mode 6 with 6 stalls, and the 12th asks for mode 13 with 12.
        if (c->rx_stall_cnt > TX_RX_STALL_LIMIT) {
            c->rx_stall_cnt = 0;
            want_reset(d, TX_RST_F9_STALL_MODE, TX_RST_F9_STALL_REASON);
        } else {
            want_reset(d, TX_RST_DEFAULT_MODE, TX_RST_F9_REASON);
        }
        // Logged after the choice so that the line shows the mode that will be requested.
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_ERR,
                 "CONSECUTIVE_FLUSH9: pdev id %d,reset_mode %d consecutive flush 9 happen for %d times.Total WAR "
                 "trigger %d times.",
                 c->pdev->mac_id,
                 d->mode,
                 c->bcn_flush9_run,
                 c->stats.bcn_flush9_over);
    }
}

/* Clears the counters the PPDU does not continue (step 10). */
void detect_clear(tx_send_compl_ctx *c, const tx_send_hwq *h, uint32_t code, uint32_t reason, const detect_state *d)
{
    const bool flush = code == FES_CODE_FLUSH;
    // The flush 38 count lives on just while PPDUs keep ending with flush 38 and no reset is
    // wanted. A wanted reset starts the count afresh.
    if (!(flush && reason == 38 && !d->want))
        c->flush38_cnt = 0;
    if (!(flush && reason == 9 && !d->want))
        c->flush9_run = 0;
    // A flush on another queue does not break the beacon run, whatever its reason. A PPDU that was
    // not flushed, on any queue, does, and so does a beacon flushed for a reason other than 9.
    if (d->want || !flush || (h->txqid == TX_HWQ_TXQID_BEACON && reason != 9))
        c->bcn_flush9_run = 0;
    // Unlike the counters above, this one survives a wanted reset; the stall limit could not be
    // reached otherwise, since the beacon run restarts at each sixth flush.
    if (!(flush && reason == 9))
        c->rx_stall_cnt = 0;
    // Any flush keeps this count, not just one with reason 19.
    if (!flush)
        c->flush19_cnt = 0;
}

/* Step 11: a wanted reset is asked for once. */
void detect_act(tx_send_compl_ctx *c, const fes_status *st, detect_state *d)
{
    wal_pdev *pdev = c->pdev;
    // With resets disabled the request is dropped, though the counters have already been cleared
    // by then.
    if (!d->want || recovery_disabled(pdev))
        return;
    if (d->mode == TX_RST_HANG_MODE) {
        c->stats.hang_resets++;
        // The count is raised before the test, so with a limit of 20 the 21st hang passes it and
        // starts the count again. The image stops there just when tx_hang_crash_on_limit is set.
        if (++c->hang_reset_cnt > g_cfg.tx_hang_reset_limit) {
            c->hang_reset_cnt = 0;
            c->stats.hang_limit++;
            const bool panic_check = g_cfg.tx_hang_crash_on_limit == 0;
            A_ASSERT(panic_check);
        }
    }
    c->stats.recoveries++;
    if (d->global) {
        // The order matters: the ring mask bit is set, the MAC gets time to halt, and then the
        // global reset is asked for. The result is not used, so this path arms no recovery timer.
        mac_rmw(pdev, TX_REG_RING_MASK, 0, TX_REG_RING_MASK_DMAC);
        if (pdev->whal != nullptr)
            (void)whal_mac_halt_wait(pdev->whal, 0x24, 0, 25);
        (void)request_reset(c, d->mode, d->reason, true, false);
        return;
    }
    // A PPDU that carries FES_F_MAC_RESET asked for the reset itself, and just that case is
    // retried below.
    const bool no_mac_req = !(st->flags & FES_F_MAC_RESET);
    const uint32_t r = request_reset(c, d->mode, d->reason, false, no_mac_req);
    if (!no_mac_req && r != 0) {
        // The mode and the done mark must be in place before the timer is armed, because
        // recovery_timer_fn uses them.
        c->recovery_mode = d->mode;
        c->recovery_timer_done = 0;
        // The timer is touched in thread context alone. It is disarmed first so that an earlier
        // request still waiting is replaced by this one.
        if (cmnos_thread_get_current() != nullptr) {
            cmnos_timer_disarm(&c->recovery_timer);
            // Widened to 64 bits before the multiplication, so a large setting cannot overflow;
            // the default of 1000 gives 1000000.
            cmnos_timer_arm(&c->recovery_timer, (uint64_t)g_cfg.tx_recovery_timer_ms * 1000u, 0);
        }
    }
}

/* The detectors of a type-3 entry, before its dispatch. */
void detect(tx_send_compl_ctx *c, const isr_status *e)
{
    const tx_send_hwq *h = tx_compl_hwq_of(c, e);
    const fes_status *st = e->fes;
    // An entry without a known queue or without a status gives the detectors nothing to judge, and
    // the counters stay as they are.
    if (h == nullptr || st == nullptr)
        return;
    const uint32_t code = FES_CODE(st);
    const uint32_t reason = FES_FLUSH_REASON(st);
    // Mode 6 with reason 0 is what goes out when a later step just sets want without naming a
    // mode.
    detect_state d = {false, false, false, TX_RST_DEFAULT_MODE, 0};

    detect_beacon(c, h, code);
    // In this mode a run of code 3 is checked first. The request ends the function, so the other
    // detectors and detect_clear are skipped for this PPDU. The count is kept, so each further
    // code 3 in the run asks again.
    if (platform_get_fw_mode() == TX_FW_MODE_FTM) {
        if (code != FES_CODE_STUCK) {
            c->consec_code3 = 0;
        } else if (++c->consec_code3 > TX_MODE1_CODE3_LIMIT) {
            c->stats.mode1_resets++;
            want_reset(&d, TX_RST_MODE1_MODE, TX_RST_MODE1_REASON);
            detect_act(c, st, &d);
            return;
        }
    }
    uint32_t ucode[8] = {};
    wal_pdev_ucode_stats_snapshot(c->pdev, ucode);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    bool level = false;
    // For example, a register value of 0xC4 gives (0xC4 >> 1) & 0x1FF = 0x62, which is just above
    // the limit of 0x61.
    if (((mac_rd(c->pdev, TX_REG_LEVEL) >> 1) & 0x1FFu) > TX_LEVEL_MAX) {
        c->stats.ucode_level++;
        level = true;
        d.progress = true;
    }
    // Zero means no time was taken yet. Stamping it on first use keeps the hang test from
    // measuring since time 0.
    if (!(st->flags & FES_F_NO_ACK_PROGRESS) || c->last_progress_ms == 0)
        c->last_progress_ms = now;
    if (h->txqid == TX_HWQ_TXQID_BEACON && (st->flags & FES_F_NO_ACK_PROGRESS) && c->bcn_armed &&
        ucode[7] > g_cfg.tx_hang_ucode_thresh)
        c->bcn_flags |= 0x4u;
    // Wants a reset with whatever mode is set at this point; the detectors below may still replace
    // it.
    if ((st->flags & FES_F_MAC_RESET) || level)
        d.want = true;
    // Queues with txqid 8 to 12 are exempt. Both times are unsigned differences, so a wrap of the
    // millisecond clock does no harm: now 0x64 and last 0xFFFFFF9C give 200. One of the two
    // microcode counters must also be high, so silence alone is not taken for a hang.
    if (!(h->txqid >= 8 && h->txqid <= 12) && now - c->last_progress_ms > g_cfg.tx_hang_timeout_ms &&
        now - c->last_hang_check_ms > TX_HANG_CHECK_MS &&
        (ucode[1] > TX_HANG_UCODE_PROGRESS || ucode[7] > TX_HANG_UCODE_PROGRESS)) {
        // Restarts the window, so a hang that lasts is reported once per timeout and not on every
        // PPDU.
        c->last_progress_ms = now;
        c->stats.no_progress++;
        want_reset(&d, TX_RST_HANG_MODE, TX_RST_HANG_REASON);
    }
    if (code == FES_CODE_FLUSH)
        detect_flush(c, h, reason, &d);
    // Must come before detect_clear, which ends the runs this PPDU does not continue.
    detect_flush9_runs(c, &d);
    bool acted = false;
    // The registers are read just when the flag is up, so an ordinary PPDU does not pay for the
    // two reads.
    if (c->flush38_flag && (mac_rd(c->pdev, TX_REG_F38_A) & 0x3FFu) > (mac_rd(c->pdev, TX_REG_F38_B) & 0x3FFu)) {
        const bool panic_check = g_cfg.flush38_recover_enable != 0;
        A_ASSERT(panic_check);
        c->stats.flush38_recover++;
        c->flush38_cnt = 0;
        c->flush9_run = 0;
        c->bcn_flush9_run = 0;
        // Keeps the mode and reason chosen so far. The three counters were cleared by hand, and
        // acted makes detect_clear stay away, so the flush 19 and stall counts are kept.
        d.want = true;
        acted = true;
    }
    // The flag is good for one PPDU; a flush 38 whose registers do not agree must raise it again.
    c->flush38_flag = 0;
    // Has to follow every detector, because it looks at the final want to decide which runs
    // survive.
    if (!acted)
        detect_clear(c, h, code, reason, &d);
    detect_act(c, st, &d);
}

}  // namespace

/* ---- the type stages of the dispatch ----------------------------------------------------------- */

namespace {

/* The logs of the response types, one descriptor each. */
void resp_log(uint32_t type)
{
    switch (type) {
    case 0: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIMU_UL_RESPONSE_TO_RESPONSE_E"); break;
    case 1: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIACK_FRAME_E"); break;
    case 2: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIBA_FRAME_E"); break;
    case 3: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFICTS_FRAME_E"); break;
    case 4: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFICBF_FRAME_E"); break;
    case 5: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIQBOOST_TRIGGER_E"); break;
    case 6: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIPSPOLL_TRIGGER_E"); break;
    case 7: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIUAPSD_FRAME_E"); break;
    case 8: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIAX_SU_TRIGGER_E"); break;
    case 9: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIAX_WILDCARD_TRIGGER_E"); break;
    case 10: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: WIFIAX_UNASSOC_WILDCARD_TRIGGER_E"); break;
    // Types 11 to 15 end here, since the type is a four-bit field.
    default: WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_DBG, "HWSelfgen_dbg: Unknown resp reason"); break;
    }
}

/* Type 4: the self-generated response statistics. */
void resp_stats(tx_send_compl_ctx *c, const isr_status *e)
{
    const fes_status *st = e->fes;
    if (st == nullptr)
        return;
    // The word packs several fields. 0x00010253 reads as type 3 (bits 0 to 3), flush reason 0x25
    // (bits 4 to 11) and bit 16 set, which counts in resp_ba.
    const uint32_t w = st->resp_word;
    const uint32_t type = w & 0xFu;
    const bool dbg = (g_cfg.selfgen_dbg_flags & 0x1u) != 0;
    // The per-type counters are kept to 16 bits: after 0xFFFF comes 0.
    if (type < 11)
        c->stats.resp[type] = (c->stats.resp[type] + 1) & 0xFFFFu;
    else
        c->stats.resp_unknown++;
    if (w & (1u << 16))
        c->stats.resp_ba++;
    if (w & (1u << 17))
        c->stats.resp_trig++;
    if ((g_cfg.pktlog_flags & 0x2u) && pktlog_pdev_enabled(c->pdev->mac_id))
        pktlog_ppdu_buffer_post(
            reinterpret_cast<const void *>((uintptr_t)st->rx_buf), e->ppdu_id, c->pdev->mac_id, TX_PKTLOG_REC_RESP);
    // The statistics above are kept in any case; just the log lines depend on the debug flag.
    if (!dbg)
        return;
    resp_log(type);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_DBG,
             "HWSelfgen_dbg :Flush Request Reason = %d ,Start Timestamp = %d,Duration = %d",
             (w >> 4) & 0xFFu,
             st->start_lo,
             st->end_lo - st->start_lo);
}

/* Type 1: a schedule command completed. */
void sched_done(tx_send_compl_ctx *c, isr_status *e, uint32_t *completed)
{
    (*completed)++;
    // Reclaims the entry itself, which is why dispatch returns straight after this function.
    tx_send_reclaim_isr_status(c, c->isr_ring, e);
    whal_hwsch_recovery *rec = c->pdev->whal != nullptr ? whal_hwsch_recovery_get(c->pdev->mac_id) : nullptr;
    if (rec == nullptr || rec->recovery == 0)
        return;
    // A completed command shows that the scheduler runs again, so the recovery ends: first the
    // mark, then the ring mask bit, and last the resume bit in the scheduler control register.
    rec->recovery = 0;
    mac_rmw(c->pdev, TX_REG_RING_MASK, TX_REG_RING_MASK_RECOVERY, 0);
    mac_rmw(c->pdev, TX_REG_HWSCH_CTRL, 0, TX_REG_HWSCH_CTRL_RESUME);
}

/* Type 5: the scheduler asks for a reset. */
void sched_reset(tx_send_compl_ctx *c, isr_status *e)
{
    // The bookkeeping is done once per announced reset; a further type 5 entry without the flag
    // still leads to a reset request below.
    if (tx_ctx_flags(c) & TX_CTX_F_SCHED_RESET) {
        whal_hwsch_recovery *rec = c->pdev->whal != nullptr ? whal_hwsch_recovery_get(c->pdev->mac_id) : nullptr;
        if (rec != nullptr) {
            rec->reset_req = 1;
            rec->reset_req_cnt++;
        }
        c->stats.sched_resets++;
        c->reset_state_byte = 15;
        c->reset_state_word &= ~3u;
        // Once this flag is gone, a pending abort can make halted true, and the run then stops
        // after this entry.
        tx_ctx_flags_clear(c, TX_CTX_F_SCHED_RESET);
    }
    // Taken off the ring before the reset is requested, so the entry is not left there while the
    // reset goes on. It also means that dispatch must not reclaim again.
    tx_send_reclaim_isr_status(c, c->isr_ring, e);
    if (recovery_disabled(c->pdev))
        return;
    if (c->pdev->mac_id == 0)
        c->stats.sched_reset_requests++;
    (void)request_reset(c, TX_RST_SCHED_MODE, TX_RST_SCHED_REASON, false, true);
}

/* Type 6 with entry flag bit 24: the queue's TIDs are flushed. */
void queue_flush(tx_send_compl_ctx *c, isr_status *e)
{
    wal_pdev *pdev = c->pdev;
    tx_send_hwq *h = tx_compl_hwq_of(c, e);
    if (h != nullptr && !(e->flags & TX_ISR_F_NO_FLUSH_WORK)) {
        // With an abort or PAUSE_OFF set, the TID queues are left alone, and tx_send_ring_unpause
        // below returns early for the same reason.
        if (!(tx_ctx_flags(c) & (TX_CTX_F_ABORT | TX_CTX_F_PAUSE_OFF))) {
            while (h->tidq_head != nullptr) {
                tx_send_tidq *tq = h->tidq_head;
                // A fresh record for each TID queue: the two list releases below take what this
                // cleanup put there, not what belongs to an earlier queue.
                tx_send_cleanup_rec scratch = {};
                tx_send_cleanup_ppdus(pdev, h, tq, &scratch);
                // Unlinked after its PPDUs are cleaned up. When the list runs empty the tail must
                // point at the head again, or the next append would write through the link of a
                // removed queue.
                h->tidq_head = tq->next;
                if (h->tidq_head == nullptr)
                    h->tidq_tail = &h->tidq_head;
                tq->next = nullptr;
                sched_algo_txq_credit_return(c, tq->sched_cmd);
                for (uint32_t l = 0; l < 2; l++) {
                    const uint32_t n = tx_send_release_mpdu_list(&scratch, &tq->list_cnt[l], &tq->lists[l]);
                    // Lowered by the number released and held at 0, because an unsigned count
                    // would otherwise wrap.
                    tq->list_cnt[l] = (uint16_t)(tq->list_cnt[l] >= n ? tq->list_cnt[l] - n : 0u);
                }
                tx_seq_trace_sched_complete(h, tq->sched_cmd, 0x8u, nullptr);
                if (h->ppdu_count != 0)
                    h->ppdu_count--;
                // Queues with txqid 13 to 15 are also counted together in the context, so that
                // count has to follow.
                if (h->txqid >= 13 && h->txqid <= 15 && c->special_q_count != 0)
                    c->special_q_count--;
                if (tq->flags & TX_TIDQ_F_SEQ_PENDING)
                    tx_send_tidq_seq_cleanup(h, tq);
                tx_send_seq_slot_done(h, tq, tq->slot);
            }
            // Done after the whole list is gone, with the pause requests as they stand at this
            // moment.
            tx_send_mark_pending_ppdus(c, __atomic_load_n(&c->pause_req_mask, __ATOMIC_SEQ_CST));
        }
        // The resume comes after the flush, so the hardware does not start on TID queues that are
        // being taken apart.
        tx_send_ring_unpause(pdev, h->hwq_num);
        (void)tx_seq_completion_drain(pdev, h);
    }
    const uint32_t w = e->flush_word;
    // The peer part is separate from the queue part: it runs even if the entry named no queue.
    if (!(w & TX_ISR_PEER_FLUSH_VALID))
        return;
    // Bits 8 to 23 carry the peer id and bits 0 to 7 the TID. Low bits of 0x001203 mean peer 0x12,
    // TID 3. An unknown peer or TID ends the work here.
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)((w >> 8) & 0xFFFFu));
    wal_tid *tid = q != nullptr ? wal_peer_get_tid(q->peer, w & 0xFFu) : nullptr;
    if (tid == nullptr || !(tid->flags & TX_TID_F_LINK_FLUSH))
        return;
    // Atomic so that other flags of the TID changed at the same time are kept.
    __atomic_and_fetch(&tid->flags, ~TX_TID_F_LINK_FLUSH, __ATOMIC_SEQ_CST);
    if (q->ml_peer != nullptr) {
        /* An ordering point with the multi-link code; nothing is done under it. */
        kora_mutex_lock(&q->ml_peer->mutex);
        kora_mutex_unlock(&q->ml_peer->mutex);
    }
}

/* The PAPRD calibration queue: the calibration completes the entry. */
void halphy_entry(tx_send_compl_ctx *c, isr_status *e, tx_send_hwq *h)
{
    const fes_status *st = e->fes;
    tx_send_halphy_compl(c->pdev, e);
    c->stats.halphy++;
    // The code is checked against the table size before it is used as an index; entries marked
    // NO_STATS are left out of the counts.
    if (st != nullptr && !(e->flags & TX_ISR_F_NO_STATS) && FES_CODE(st) < TX_SEND_CODES)
        h->code_cnt[FES_CODE(st)]++;
}

/* The end of a run: drain post, credits, notification. */
void run_end(tx_send_compl_ctx *c, uint32_t completed)
{
    wal_pdev *pdev = c->pdev;
    // A waiter for the drain is released at the end of every run, also of a halted one that took
    // no entries.
    if (tx_ctx_flags(c) & TX_CTX_F_DRAIN)
        kora_sem_up(&c->tx_ctx->sem[WAL_TX_SEM_DRAIN]);
    if (completed != 0) {
        for (uint32_t r = 0; r < TX_SEND_SCHED_RINGS; r++) {
            const uint32_t hq = c->ring_to_hwq[r];
            if (hq >= WAL_TX_HWQS)
                continue;
            tx_send_hwq *h = &c->tx_ctx->hwqs[hq];
            // Called without an entry, this tells the calibration that the run is over. The queue
            // has no part in the sequence drain or the credit return below.
            if (h->txqid == TX_HWQ_TXQID_PAPRD) {
                tx_send_halphy_compl(pdev, nullptr);
                continue;
            }
            // When the account goes out by message the sequences are not drained here.
            if (!(tx_ctx_flags(c) & TX_CTX_F_NOTIFY_MSG))
                (void)tx_seq_completion_drain(pdev, h);
            // This walk just writes trace records for queues that are still pending; it changes
            // nothing.
            for (const tx_send_tidq *tq = h->tidq_head; tq != nullptr; tq = tq->next) {
                if (!tq->pending)
                    continue;
                const uint32_t rec[3] = {hq, (uint32_t)(uintptr_t)tq, tq->flags};
                tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, TX_TRACE_TIDQ, rec, sizeof(rec));
            }
            // The counterpart of the stamp in tx_send_compl_notify, for the STAMP_AT_END case.
            if ((tx_ctx_flags(c) & TX_CTX_F_STAMP_AT_END) && (h->qflags & TX_HWQ_F_STAMP_REQ))
                hwq_stamp(c, h);
            tx_send_sched_ring *ring = c->sched_rows[r].ring;
            // The consumer side of tx_send_sched_ring_put: the acquire load makes sure the slot is
            // filled in before it is read.
            while (ring->tail != __atomic_load_n(&ring->head, __ATOMIC_ACQUIRE)) {
                // Copied out first, because the producer may overwrite the slot as soon as the
                // tail moves.
                const tx_send_sched_status s = ring->e[ring->tail];
                sched_algo_txq_credit_return(c, s.cmd);
                tx_seq_trace_sched_complete(h, s.cmd, 0, nullptr);
                __atomic_store_n(&ring->tail, (ring->tail + 1) % TX_SEND_SCHED_RING_SLOTS, __ATOMIC_RELEASE);
            }
        }
    }
    if (whal_get_global_state_word() != 0)
        __atomic_add_fetch(&g_compl_seq, 1u, __ATOMIC_SEQ_CST);
    trace_run(c, 2, completed);
    __atomic_store_n(&c->tx_ctx->compl_seen, 1u, __ATOMIC_SEQ_CST);
    if (!(tx_ctx_flags(c) & TX_CTX_F_NOTIFY_MSG)) {
        // Called even when no command completed, since its work at zero outstanding and its
        // semaphore do not depend on the count.
        tx_send_compl_notify(pdev, completed, TX_SEND_NOTIFY_DSR);
        return;
    }
    cmnos_thread_blk *t = cmnos_thread_get_by_id(c->sched_thread);
    // The top four bits name the kind and the masked rest holds the count;
    // tx_send_tac_compl_msg_hdlr takes them apart in the same way.
    const uint64_t payload = (uint64_t)TX_SEND_MSG29_COMPL << 60 | ((uint64_t)completed & TX_SEND_MSG29_COUNT_MASK);
    if (t != nullptr)
        (void)cmnos_thread_msg_send(t, TX_SEND_TAC_COMPL_MSG_ID, 0, payload, (uint32_t)(uintptr_t)pdev, 0);
}

/* Resumes a ring the ISR paused once it has room again. */
void ring_resume(tx_send_compl_ctx *c)
{
    if (!(tx_ctx_flags(c) & TX_CTX_F_RING_PAUSED))
        return;
    // A ring of n slots holds n - 1 entries.
    const uint32_t size = (uint32_t)c->isr_ring->slots - 1u;
    // With 256 slots and 40 percent: (255 - 9) * 40 / 100 + 8 = 106.4, so at least 107 entries
    // must be free. Waiting for that much room keeps the ring from pausing again at once. The
    // signed cast lets a very small ring give a negative term in place of a huge one.
    const double need = (double)((int32_t)size - 9) * g_cfg.tx_compl_resume_pct / 100.0 + 8.0;
    if ((double)ring_if_num_free(c->isr_ring) < need)
        return;
    c->paused_rings[0] &= ~(1u << TX_SEND_ISR_RING_ID);
    c->stats.ring_resumes++;
    tx_ctx_flags_clear(c, TX_CTX_F_RING_PAUSED);
    // During a drain the ring is resumed, but no held-back completions are worked off.
    if (tx_ctx_flags(c) & TX_CTX_F_DRAIN)
        return;
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        uint32_t cmd = 0;
        // Takes completions from the queue until it reports that there is none left, and traces
        // each one.
        while (tx_seq_completion(c->pdev, &c->tx_ctx->hwqs[q], &cmd) == 0)
            tx_seq_trace_sched_complete(&c->tx_ctx->hwqs[q], cmd, 0, nullptr);
    }
}

/* One entry, dispatched by its type: the DSR's result when it must stop
 * after it, else 0. */
int32_t dispatch(tx_send_compl_ctx *c, isr_status *e, tx_send_hwq *h, uint32_t *completed)
{
    wal_pdev *pdev = c->pdev;
    int32_t r = 0;
    switch (e->type) {
    // sched_done and sched_reset reclaim the entry themselves. Reaching the common reclaim below
    // would take a second entry off the ring.
    case TX_ISR_SCHED_DONE: sched_done(c, e, completed); return 0;
    case TX_ISR_USER_DONE: r = tx_send_user_ppdu_done(pdev, e); break;
    case TX_ISR_PPDU_DONE:
        // The PPDU is completed first, then its sequence, and the scheduler status last, all while
        // the entry is still on the ring.
        r = tx_send_ppdu_done(pdev, e, true);
        tx_send_seq_done(pdev, e->seq_ctrl, e);
        tx_send_update_hwsch_status(pdev, e);
        break;
    case TX_ISR_RESP_STATS:
        resp_stats(c, e);
        tx_send_update_hwsch_status(pdev, e);
        break;
    case TX_ISR_SCHED_RESET: sched_reset(c, e); return 0;
    case TX_ISR_PAUSE:
        if (e->flags & TX_ISR_F_FLUSH)
            queue_flush(c, e);
        else if (h != nullptr)
            tx_send_pause_rings_msg_hdlr(1ull << h->hwq_num, 1, pdev, (e->flags & TX_ISR_F_PAUSE_RESET) ? 1u : 0u);
        else
            tx_send_pause_rings_msg_hdlr(0, 1, pdev, (e->flags & TX_ISR_F_PAUSE_RESET) ? 1u : 0u);
        break;
    case TX_ISR_HWSCH: tx_send_update_hwsch_status(pdev, e); break;
    default: r = tx_send_ppdu_done(pdev, e, false); break;
    }
    // Comes after the handlers because they read the entry and must have emptied its MPDU lists.
    // It is done for a nonzero result too, so the next run starts with the entry that follows.
    tx_send_reclaim_isr_status(c, c->isr_ring, e);
    return r;
}

}  // namespace

/* ---- the run ---------------------------------------------------------------------------------- */

int32_t tx_send_completion_dsr_hdlr(wal_pdev *pdev)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return TX_SEND_DSR_DONE;
    c->stats.runs++;
    int32_t result = TX_SEND_DSR_DONE;
    uint32_t handled = 0;
    uint32_t completed = 0;
    // A halted run takes no entry off the ring, but it still goes through run_end so that waiters
    // are released and the account is settled.
    if (halted(c)) {
        c->stats.halted_runs++;
        trace_run(c, 5, 0);
        run_end(c, completed);
        return result;
    }
    ring_resume(c);
    // Six bits are used and 0 means no limit, so a setting of 64 also runs without one.
    const uint32_t budget = g_cfg.tx_compl_dsr_budget & 0x3Fu;
    for (;;) {
        // Tested before an entry is taken. A budget of 4 lets five entries through, since the loop
        // stops once the count is above it.
        if (budget != 0 && handled > budget) {
            result = TX_SEND_DSR_BUDGET;
            break;
        }
        auto *e = static_cast<isr_status *>(ring_if_get_next(c->isr_ring));
        if (e == nullptr)
            break;
        // Records how far the ring was committed when this entry was taken;
        // tx_send_reclaim_isr_status checks against it.
        c->shadow_tail = (uint16_t)ring_if_get_index(c->isr_ring, RING_IF_IDX_COMMIT);
        c->last_entry = e;
        // An entry marked for reclaim is taken off without dispatch and does not count towards the
        // budget.
        if (e->flags & TX_ISR_F_RECLAIM) {
            tx_send_reclaim_isr_status(c, c->isr_ring, e);
            continue;
        }
        // Has to run before the dispatch, which gives the entry back to the ring.
        if (e->type == TX_ISR_PPDU_DONE)
            detect(c, e);
        tx_send_hwq *h = tx_compl_hwq_of(c, e);
        // Calibration entries bypass the dispatch and its reclaim, and they do not use up the
        // budget.
        if (h != nullptr && h->txqid == TX_HWQ_TXQID_PAPRD) {
            halphy_entry(c, e, h);
            continue;
        }
        if (tx_compl_dbg())
            WLAN_LOG(TX_COMPL_LOG_MODULE,
                     TX_COMPL_LOG_DBG,
                     "tx_send_completion_dsr_hdlr: queue_id=%d, txq->txqid=%d, isr_status->type=%d",
                     ISR_QUEUE_ID(e),
                     h != nullptr ? h->txqid : -1,
                     e->type);
        const int32_t r = dispatch(c, e, h, &completed);
        handled++;
        c->stats.entries++;
        // The entry itself is finished at this point; the value just ends the run early, and
        // run_end still accounts for the commands completed so far.
        if (r != 0) {
            result = r;
            break;
        }
        // Checked after every entry, because a handler may have changed the flags that halted
        // looks at.
        if (halted(c)) {
            trace_run(c, 5, handled);
            break;
        }
    }
    run_end(c, completed);
    if (handled != 0)
        tx_send_isr_room_freed(pdev);
    return result;
}

/* ---- messages of "WLAN TAC0" ------------------------------------------------------------------ */

void tx_send_tac_compl_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    const uint32_t kind = (uint32_t)(p1 >> 60);
    /* a DPD packet held back while the completions were held goes now */
    wal_tx_halphy_send_deferred(pdev);
    if (kind == TX_SEND_MSG29_DSR) {
        // Outside a drain the request is ignored: the DSR's own signal takes care of the ring.
        if (tx_ctx_flags(c) & TX_CTX_F_DRAIN)
            (void)tx_send_completion_dsr_hdlr(pdev);
        return;
    }
    if (kind != TX_SEND_MSG29_COMPL)
        return;
    const uint64_t count = p1 & TX_SEND_MSG29_COUNT_MASK;
    // The count field is wider than 32 bits, so it is capped and not cut. A capped count still
    // brings the outstanding number to zero, since the subtraction stops there.
    tx_send_sched_compl(pdev, count > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)count);
}

void tx_send_sched_compl(wal_pdev *pdev, uint32_t count)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    // In this mode the scheduler's completion handler runs here, and a waiter for the drain is
    // released before the commands are accounted.
    if (tx_ctx_flags(c) & TX_CTX_F_STAMP_AT_END) {
        (void)sched_algo_completion_hdlr(pdev);
        kora_sem_up(&c->tx_ctx->sem[WAL_TX_SEM_DRAIN]);
    }
    // The message source is what lets the pending queues run again once nothing is outstanding.
    tx_send_compl_notify(pdev, count, TX_SEND_NOTIFY_MSG);
}

void tx_send_pause_rings_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    // p1 is the mask of hardware queues, p2 the pdev, and two bits of p3 become the finished and
    // reset arguments as 0 or 1.
    tx_send_pause_rings_msg_hdlr(p1,
                                 (p3 & TX_SEND_PAUSE_P3_FINISHED) ? 1u : 0u,
                                 reinterpret_cast<wal_pdev *>((uintptr_t)p2),
                                 (p3 & TX_SEND_PAUSE_P3_RESET) ? 1u : 0u);
}
