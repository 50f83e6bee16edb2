/*
 * TQM command queues and their dispatch.
 *
 * An issuing thread owns one or more command queues (cmdq): rings of
 * 80-byte records.  It allocates a record (wal_tqm_alloc_cmd, on its own
 * thread only), fills it and commits it; the commit raises the dispatch
 * signal of the thread serving the queue's command ring ("WLAN_TQM" for
 * ring 0, "WLAN_HI_PRI_TQM" for ring 1).  That thread's dispatch loop takes
 * one record per queue per pass, builds the hardware command into the
 * command ring and keeps the record until the TQM's status completes it
 * (records without a status ride on the newest record that awaits one).
 * Queues of ring 1 release each record as soon as it is written.
 *
 * The dispatcher, the status processing and the flush completion of one
 * ring run on its serving thread, so the pending counts take no lock; the
 * record ring's indexes are the only state shared with the owner.  A full
 * command ring stops the walk; the ring's interrupt (27 or 28) resumes it.
 * Misuse (a foreign allocator, inconsistent counts) asserts.
 */
#include "wal/wal_tqm_cmn.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_stats.h"
#include "wal/wal_tqm_testing.h"
#include "wal/wal_unit_test_cmd.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"

wal_tqm_ctxt *g_wal_tqm_ctxt;
wal_tqm_cmdq_row g_wal_tqm_cmdq_tbl[WAL_TQM_GROUPS][WAL_TQM_MAX_CMDQ_ID];

namespace {

wal_tqm_ctxt g_ctxt_store;
whal_sring *g_pinned[4];

/* Ring numbers of the command and status rings in the WHAL ring table. */
constexpr uint32_t kCmdRingNo[WAL_TQM_CMD_RINGS] = {3, 4};
constexpr uint32_t kStatusRingNo[2] = {7, 6};

struct wal_tqm_cmdq_def {
    uint8_t cmdq_id;
    uint8_t owner;
    uint8_t ring;
};
/* "WLAN_TX_DE", "WLAN RT0", "WLAN BE", "WLAN_TQM"; "WLAN_SCHED0" on ring 1. */
constexpr wal_tqm_cmdq_def kTxQueues[] = {{1, 3, 0}, {2, 1, 0}, {3, 2, 0}, {4, 4, 0}, {5, 8, 1}};

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

cmnos_thread_blk *serving_thread(uint32_t ring_idx)
{
    return cmnos_thread_get_by_id(ring_idx == 0 ? WAL_TQM_THREAD : WAL_TQM_HI_PRI_THREAD);
}

uint32_t slot_add(const wal_tqm_cmdq *q, uint32_t idx, uint32_t n) { return (idx + n) % q->rif->slots; }

wal_tqm_cmd *rec_at(wal_tqm_cmdq *q, uint32_t idx) { return (wal_tqm_cmd *)ring_if_entry_addr(q->rif, idx); }

bool has_undispatched(wal_tqm_cmdq *q) { return q->next_idx != ring_if_get_commit_idx(q->rif); }

void list_append(uint32_t ring_idx, wal_tqm_cmdq *q)
{
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    q->next = nullptr;
    *c->list_tail[ring_idx] = q;
    c->list_tail[ring_idx] = &q->next;
}

/* Releases n records from the oldest held one on.  The records from the
 * release index up to the commit index are this consumer's alone; the free
 * count is not, since the queue's owner may reserve records meanwhile. */
void release(wal_tqm_cmdq *q, uint32_t n)
{
    if (n == 0)
        return;
    const uint32_t slots = q->rif->slots;
    const uint32_t held = (ring_if_get_commit_idx(q->rif) + slots - q->rel_idx) % slots;
    A_ASSERT(held >= n);
    ring_if_advance(q->rif, n, 1);
    q->rel_idx = (uint16_t)slot_add(q, q->rel_idx, n);
}

uint8_t mac_gen(uint32_t mac) { return mac < WAL_TQM_MACS_MAX ? g_wal_tqm_ctxt->mac_gen[mac] : 0; }

}  // namespace

uint32_t wal_soc_get_num_macs(void)
{
    const wal_soc *soc = wal_soc_get();
    return soc != nullptr && soc->num_pdevs != 0 ? soc->num_pdevs : 1u;
}

uint32_t cmnos_this_thread_app_id(void) { return cmnos_thread_get_current_id(); }

whal_sring *wal_tqm_status_ring(uint32_t ring_idx)
{
    if (g_wal_tqm_ctxt == nullptr || ring_idx > 1)
        return nullptr;
    whal_sring *pin = g_pinned[2 + ring_idx];
    return g_wal_tqm_ctxt->status_ring[ring_idx] = pin != nullptr ? pin : whal_ring_table_get(kStatusRingNo[ring_idx]);
}

void wal_tqm_rings_pin(whal_sring *cmd0, whal_sring *cmd1, whal_sring *status0, whal_sring *status1)
{
    g_pinned[0] = cmd0;
    g_pinned[1] = cmd1;
    g_pinned[2] = status0;
    g_pinned[3] = status1;
}

wal_tqm_ctxt *wal_tqm_ctxt_get(void) { return g_wal_tqm_ctxt; }

void wal_tqm_attach(uint32_t num_macs)
{
    wal_tqm_ctxt *ctxt = &g_ctxt_store;
    memset(ctxt, 0, sizeof(*ctxt));
    ctxt->pool_n = WAL_TQM_CMDQ_POOL_PER_MAC * ((num_macs == 0 ? 1u : num_macs) + 1u);
    ctxt->cmdq_pool = (wal_tqm_cmdq *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, ctxt->pool_n * sizeof(wal_tqm_cmdq), 8);
    A_ASSERT(ctxt->cmdq_pool);
    memset(ctxt->cmdq_pool, 0, ctxt->pool_n * sizeof(wal_tqm_cmdq));
    for (uint32_t r = 0; r < WAL_TQM_CMD_RINGS; r++) {
        ctxt->list_head[r] = nullptr;
        ctxt->list_tail[r] = &ctxt->list_head[r];
        ctxt->cmd_ring[r] = whal_ring_table_get(kCmdRingNo[r]);
        ctxt->status_ring[r] = whal_ring_table_get(kStatusRingNo[r]);
    }
    ctxt->dma_word = (uint32_t *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 4, 4);
    memset(g_wal_tqm_cmdq_tbl, 0, sizeof(g_wal_tqm_cmdq_tbl));
    wal_tqm_peer_ids_forget();
    /* No MAC's user waits for a list yet. */
    for (uint32_t mac = 0; wal_tqm_prep_list_get(mac, 0) != nullptr; mac++)
        for (uint32_t u = 0; wal_tqm_prep_list *s = wal_tqm_prep_list_get(mac, u); u++)
            *s = wal_tqm_prep_list{};
    g_wal_tqm_ctxt = ctxt;
    /* Status ring 1 is processed under the transmit-abort sync object: the
     * first call creates it, interrupt 19 runs it on its service thread. */
    wlan_thread_txabort_tqm_sync();
    cmnos_intr_pending_run(WAL_TQM_STATUS1_IRQ, wal_tqm_status1_irq);
    if (cmnos_intr_ctrl_handle_get() != nullptr)
        cmnos_intr_attach(WAL_TQM_STATUS1_IRQ, nullptr);
    cmnos_intr_enable(WAL_TQM_STATUS1_IRQ);
    /* The transmit path's queues of this chip: one per issuing thread on
     * command ring 0, and the scheduler's queue on command ring 1.  The
     * scheduler's ring-0 queues (id 0, one per MAC) come with its pdevs. */
    for (const wal_tqm_cmdq_def &d : kTxQueues)
        wal_tqm_cmdq_create(0, d.cmdq_id, 0, d.owner, d.ring, 0);
    /* The per-peer counter snapshot runs once a second from here on. */
    wal_dbg_peer_counter_snapshot_arm();
}

void wal_tqm_detach(void)
{
    g_wal_tqm_ctxt = nullptr;
    memset(g_wal_tqm_cmdq_tbl, 0, sizeof(g_wal_tqm_cmdq_tbl));
    wal_dbg_peer_counter_snapshot_stop();
}

ring_if *wal_tqm_alloc_cmd_queue(wal_tqm_cmdq_row *row, uint32_t ring_idx)
{
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    A_ASSERT(c != nullptr);
    A_ASSERT(ring_idx < WAL_TQM_CMD_RINGS);
    wal_tqm_cmdq *cmdq = c->pool_used < c->pool_n ? &c->cmdq_pool[c->pool_used++] : nullptr;
    A_ASSERT(cmdq);
    ring_if_params p = {};
    p.entry_size = WAL_TQM_CMD_REC_BYTES;
    p.entries = WAL_TQM_CMDQ_RECORDS;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    ring_if *ring = ring_if_init(&p);
    A_ASSERT(ring);
    memset(cmdq, 0, sizeof(*cmdq));
    /* The reading side is the serving TQM thread; its dispatch signal is
     * raised by every commit. */
    ring_if_set_ptr_attr(
        ring, RING_IF_CONSUMER, ring_idx == 1 ? WAL_TQM_HI_PRI_THREAD : WAL_TQM_THREAD, WAL_TQM_SIG_DISPATCH0);
    if (ring_idx == 1)
        cmdq->flags |= WAL_TQM_CMDQ_F_CONSUME;
    ring_if_set_ptr_attr(ring, RING_IF_PRODUCER, row->owner, row->blocking ? row->wait_sig : RING_IF_NO_SIG);
    if (row->blocking)
        cmdq->flags |= WAL_TQM_CMDQ_F_BLOCKING;
    cmdq->mac = row->mac;
    cmdq->link = row->link;
    cmdq->group = row->group;
    cmdq->cmdq_id = row->cmdq_id;
    cmdq->owner = row->owner;
    cmdq->ring = (uint8_t)ring_idx;
    cmdq->rif = ring;
    cmdq->cb_thread = WAL_TQM_CB_THREAD_NONE;
    cmdq->stats = (wal_tqm_cmdq_stats *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_tqm_cmdq_stats), 4);
    memset(cmdq->stats, 0, sizeof(*cmdq->stats));
    list_append(ring_idx, cmdq);
    row->cmdq = cmdq;
    row->stats = cmdq->stats;
    return ring;
}

wal_tqm_cmdq *wal_tqm_cmdq_create(uint32_t group, uint32_t cmdq_id, uint32_t mac, uint32_t owner, uint32_t ring_idx,
                                  uint32_t blocking)
{
    if (g_wal_tqm_ctxt == nullptr || group >= WAL_TQM_GROUPS || cmdq_id >= WAL_TQM_MAX_CMDQ_ID)
        return nullptr;
    wal_tqm_cmdq_row *row = &g_wal_tqm_cmdq_tbl[group][cmdq_id];
    if (row->cmdq != nullptr)
        return row->cmdq;
    row->mac = (uint8_t)mac;
    row->group = (uint8_t)group;
    row->link = 0;
    row->owner = owner;
    row->cmdq_id = cmdq_id;
    row->blocking = blocking;
    row->wait_sig = blocking ? 63u : RING_IF_NO_SIG;
    wal_tqm_alloc_cmd_queue(row, ring_idx);
    return row->cmdq;
}

wal_tqm_cmdq *wal_tqm_cmdq_of_thread(uint32_t thread, uint32_t ring_idx)
{
    if (g_wal_tqm_ctxt == nullptr)
        return nullptr;
    for (auto &grp : g_wal_tqm_cmdq_tbl)
        for (wal_tqm_cmdq_row &row : grp)
            if (row.cmdq != nullptr && row.owner == thread && row.cmdq->ring == ring_idx)
                return row.cmdq;
    return nullptr;
}

/* ---- allocation and commit ---------------------------------------------------------- */

wal_tqm_cmd *wal_tqm_alloc_cmd(wal_tqm_cmdq *cmdq, uint32_t type, uint32_t status_mask, uint32_t src_link,
                               uint32_t dst_chip, uint32_t sub_value, uint32_t mac_sel)
{
    A_ASSERT(cmnos_this_thread_app_id() == cmdq->owner);
    cmdq->link = (uint8_t)src_link;
    uint32_t n = 1;
    void *e = (cmdq->flags & WAL_TQM_CMDQ_F_BLOCKING) ? ring_if_reserve_wait(cmdq->rif, &n, RING_IF_WAIT_BLOCK)
                                                      : ring_if_reserve(cmdq->rif, &n);
    if (e == nullptr)
        return nullptr;
    auto *cmd = (wal_tqm_cmd *)e;
    memset(cmd, 0, sizeof(*cmd));
    cmd->type = (uint8_t)type;
    cmd->ring = cmdq->ring;
    cmd->gen = mac_gen(cmdq->mac);
    cmd->flags =
        (uint8_t)(((status_mask & 7u) << WAL_TQM_CMD_F_STATUS_SHIFT) | ((mac_sel & 3u) << WAL_TQM_CMD_F_MAC_SEL_SHIFT));
    uint32_t num = (cmdq->seq & WAL_TQM_NUM_SEQ_MASK) | (sub_value & 0x1Fu) << WAL_TQM_NUM_SUB_SHIFT |
                   (uint32_t)(cmdq->mac & 3u) << WAL_TQM_NUM_MAC_SHIFT |
                   (uint32_t)(cmdq->group & 3u) << WAL_TQM_NUM_GROUP_SHIFT |
                   (src_link & 7u) << WAL_TQM_NUM_SRC_LINK_SHIFT | WAL_TQM_NUM_FW |
                   (dst_chip & 7u) << WAL_TQM_NUM_DST_CHIP_SHIFT | (cmdq->cmdq_id & 0xFu) << WAL_TQM_NUM_CMDQ_SHIFT;
    if (status_mask != 0)
        num |= WAL_TQM_NUM_STATUS;
    cmd->id.word = num;
    cmdq->seq = (uint16_t)((cmdq->seq + 1) & 0x1FFFu);
    return cmd;
}

void wal_tqm_commit_cmd(wal_tqm_cmdq *cmdq) { ring_if_write(cmdq->rif, 1, 1); }

/* ---- dispatch ----------------------------------------------------------------------- */

uint32_t wal_tqm_should_yield(uint32_t yield_mask)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr || me->reserved != 0 || me->sig == nullptr)
        return 0;
    uint64_t pend = kora_signal64_get(me->sig) & yield_mask;
    if (pend & (1u << WAL_TQM_SIG_DISPATCH1)) {
        bool work = false;
        for (uint32_t r = 0; r < WAL_TQM_CMD_RINGS && !work; r++)
            for (wal_tqm_cmdq *q = g_wal_tqm_ctxt->list_head[r]; q != nullptr && !work; q = q->next)
                work = has_undispatched(q);
        if (!work)
            pend &= ~(uint64_t)(1u << WAL_TQM_SIG_DISPATCH1);
    }
    return pend != 0 ? 1u : 0u;
}

namespace {

/* Where a status is expected: the record's status-request bit of the
 * executing chip.  This chip's group has one chip, so every command
 * executes here and the bit for the local chip is used. */
uint32_t status_bit_of(const wal_tqm_cmd *cmd)
{
    if (!(cmd->id.word & WAL_TQM_NUM_STATUS))
        return 0;
    return cmd->flags & WAL_TQM_CMD_F_STATUS_LOCAL;
}

/* Writes one record into the command ring; false when the ring lacks room. */
bool write_cmd(whal_sring *ring, const wal_tqm_cmd *cmd)
{
    A_ASSERT(cmd->type < WAL_TQM_CMD_TYPE_CNT);
    const uint32_t size = wal_tqm_cmd_size(cmd->type);
    if (whal_sring_space_avail(ring, 0) < size)
        return false;
    if (whal_sring_space_avail(ring, 1) >= size) {
        auto *dst = (uint32_t *)whal_sring_write_nocopy(ring, size);
        A_ASSERT(dst);
        const uint32_t ret = wal_tqm_build_cmd(cmd, dst);
        A_ASSERT(ret == 0);
    } else {
        uint32_t local[WAL_TQM_CMD_REC_BYTES / 4];
        A_ASSERT(wal_tqm_build_cmd(cmd, local) == 0);
        const uint32_t space_req = size;
        const uint32_t ret = whal_sring_write(ring, local, space_req);
        A_ASSERT(ret == space_req);
    }
    return true;
}

/* Handles one record taken from q; returns true when the walk keeps q. */
bool dispatch_one(wal_tqm_cmdq *q, wal_tqm_cmd *cmd, whal_sring *ring)
{
    /* A record the TID rules leave unwritten expects no status. */
    const bool sent = !wal_tqm_cmd_not_sent(cmd);
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(q->mac);
    if (sent) {
        (void)write_cmd(ring, cmd);
        q->stats->dispatched++;
        g_wal_tqm_ctxt->glb.dispatched++;
        if (ps != nullptr)
            ps->cmd_by_type[cmd->type]++;
    } else {
        q->stats->not_sent++;
        g_wal_tqm_ctxt->glb.not_sent++;
        if (ps != nullptr)
            ps->not_sent++;
    }
    if (q->flags & WAL_TQM_CMDQ_F_CONSUME) {
        release(q, 1);
        return false;
    }
    const uint32_t sbit = sent ? status_bit_of(cmd) : 0;
    if (sbit != 0 && !(cmd->flags & WAL_TQM_CMD_F_NO_TRACK)) {
        q->cmd_pending++;
        q->last_status_req_cmd = cmd;
    } else if (q->cmd_pending == 0) {
        release(q, 1);
    } else {
        A_ASSERT(q->last_status_req_cmd);
        q->cmd_pending++;
        q->last_status_req_cmd->cmd_skip_count++;
    }
    if (cmd->type == WAL_TQM_SYNC_CMD || cmd->type == WAL_TQM_RAW_CMD)
        q->last_sync_ms = now_ms();
    if (cmd->type == WAL_TQM_UPDATE_MPDUQ_CMD && (cmd->u.c.arg[2] & 0x180u))
        return true;
    if (cmd->type == WAL_TQM_FLUSH_CACHE_CMD && cmd->u.c.arg[WAL_TQM_ARG_ADDR_LO] == 0 &&
        cmd->u.c.arg[WAL_TQM_ARG_ADDR_HI] == 0)
        return true;
    return false;
}

}  // namespace

void wal_tqm_dispatch_cmd(uint32_t ring_idx, uint32_t yield_mask, uint32_t *more)
{
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    if (more != nullptr)
        *more = 0;
    if (c == nullptr || ring_idx >= WAL_TQM_CMD_RINGS)
        return;
    whal_sring *ring = c->cmd_ring[ring_idx] =
        g_pinned[ring_idx] != nullptr ? g_pinned[ring_idx] : whal_ring_table_get(kCmdRingNo[ring_idx]);
    if (ring == nullptr)
        return;
    if (ring->ring_sz == 0 || ring->base == 0)
        return;
    whal_sring_start_write(ring);
    for (;;) {
        wal_tqm_cmdq *local = nullptr, **local_tail = &local;
        bool stopped = false, yielded = false;
        uint32_t handled = 0;
        wal_tqm_cmdq *q = c->list_head[ring_idx];
        while (q != nullptr) {
            bool keep = false;
            /* A flush drops the older generation's records; the current
             * ones are still written, and the flush completes with their
             * statuses. */
            if (q->flags & WAL_TQM_CMDQ_F_FLUSH)
                wal_tqm_flush_cmdq_internal(q);
            if (has_undispatched(q)) {
                if (whal_sring_space_avail(ring, 0) < WAL_TQM_CMD_REC_BYTES) {
                    stopped = true;
                    break;
                }
                if (wal_tqm_should_yield(yield_mask)) {
                    stopped = yielded = true;
                    break;
                }
                wal_tqm_cmd *cmd = rec_at(q, q->next_idx);
                A_ASSERT(cmd);
                q->next_idx = (uint16_t)slot_add(q, q->next_idx, 1);
                keep = dispatch_one(q, cmd, ring);
                handled++;
            }
            if (keep)
                continue;
            wal_tqm_cmdq *nq = q->next;
            q->next = nullptr;
            *local_tail = q;
            local_tail = &q->next;
            q = nq;
        }
        /* The rest of the list stays at the head, the visited queues go to
         * the tail: the next pass starts with the queue after the last one
         * served. */
        c->list_head[ring_idx] = q;
        if (q == nullptr)
            c->list_tail[ring_idx] = &c->list_head[ring_idx];
        if (local != nullptr) {
            *c->list_tail[ring_idx] = local;
            c->list_tail[ring_idx] = local_tail;
        }
        if (c->drain_pct != 0 && ring_idx == 0 &&
            whal_sring_space_avail(ring, 0) < ring->ring_sz * 4u * c->drain_pct / 100u) {
            c->glb.inplace_drain_cnt++;
            c->drain_in_progress = 1;
            uint32_t m = 0;
            wal_tqm_process_status_ring(0, 2, &m);
            c->drain_in_progress = 0;
        }
        if (yielded && more != nullptr)
            *more = 1;
        if (stopped || handled == 0)
            break;
    }
    whal_sring_end_write(ring);
}

/* ---- completion, flush and discard ------------------------------------------------------- */

wal_tqm_cmd *wal_tqm_oldest_held(wal_tqm_cmdq *cmdq)
{
    if (cmdq->rel_idx == cmdq->next_idx)
        return nullptr;
    return rec_at(cmdq, cmdq->rel_idx);
}

void wal_tqm_cmd_complete(wal_tqm_cmdq *cmdq, wal_tqm_cmd *cmd)
{
    const uint32_t completed_cmd = cmd->cmd_skip_count + 1;
    A_ASSERT(completed_cmd <= cmdq->cmd_pending);
    cmdq->cmd_pending = (uint16_t)(cmdq->cmd_pending - completed_cmd);
    if (cmdq->last_status_req_cmd == cmd)
        cmdq->last_status_req_cmd = nullptr;
    release(cmdq, completed_cmd);
    cmdq->stats->completed += completed_cmd;
    if (cmdq->flags & WAL_TQM_CMDQ_F_FLUSH)
        wal_tqm_flush_cmdq_internal(cmdq);
}

void wal_tqm_flush_cmdq(wal_tqm_cmdq *cmdq)
{
    if (cmdq->seq == cmdq->flush_seq)
        return;
    __atomic_store_n(&cmdq->flush_cb, nullptr, __ATOMIC_SEQ_CST);
    cmdq->flush_ctxt = nullptr;
    cmdq->cb_thread = WAL_TQM_CB_THREAD_NONE;
    __atomic_fetch_or(&cmdq->flags, WAL_TQM_CMDQ_F_FLUSH, __ATOMIC_SEQ_CST);
    cmdq->flush_req_ms = now_ms();
    cmdq->stats->flush_req++;
    cmnos_thread_blk *tqm_thread = serving_thread(cmdq->ring);
    A_ASSERT(tqm_thread);
    cmnos_thread_signal_raise(tqm_thread->sig, cmdq->ring == 0 ? WAL_TQM_SIG_FLUSH : WAL_TQM_HI_SIG_FLUSH);
}

/* The TQM thread may finish the flush before its requester names the
 * callback: whichever of the two comes second posts it, exactly once (the
 * callback pointer is taken by exchange on both sides). */
void wal_tqm_flush_cmdq_cb_set(wal_tqm_cmdq *cmdq, wal_tqm_cb_t cb, void *ctxt, uint32_t thread)
{
    cmdq->flush_ctxt = ctxt;
    cmdq->cb_thread = (uint8_t)thread;
    __atomic_store_n(&cmdq->flush_cb, cb, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&cmdq->flags, __ATOMIC_SEQ_CST) & WAL_TQM_CMDQ_F_FLUSH)
        return;
    wal_tqm_cb_t done = __atomic_exchange_n(&cmdq->flush_cb, nullptr, __ATOMIC_SEQ_CST);
    if (done != nullptr)
        wal_tqm_cb_post(thread, done, ctxt, 0, 0, 0);
}

/* Drops the undispatched records of an older MAC generation; completes the
 * flush once no record of the queue waits for dispatch or status, so the
 * notification always follows the statuses of what was allocated before. */
void wal_tqm_flush_cmdq_internal(wal_tqm_cmdq *cmdq)
{
    wal_tqm_discard_commands(cmdq);
    if (has_undispatched(cmdq) || cmdq->cmd_pending != 0)
        return;
    cmdq->flush_done_ms = now_ms();
    cmdq->flush_seq = cmdq->seq;
    g_wal_tqm_ctxt->glb.flushes_done++;
    if (wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(cmdq->mac); ps != nullptr)
        ps->flushes_done++;
    __atomic_fetch_and(&cmdq->flags, ~WAL_TQM_CMDQ_F_FLUSH, __ATOMIC_SEQ_CST);
    wal_tqm_cb_t cb = __atomic_exchange_n(&cmdq->flush_cb, nullptr, __ATOMIC_SEQ_CST);
    if (cb != nullptr)
        wal_tqm_cb_post(cmdq->cb_thread, cb, cmdq->flush_ctxt, 0, 0, 0);
}

void wal_tqm_discard_commands(wal_tqm_cmdq *cmdq)
{
    wal_tqm_ctxt *c = g_wal_tqm_ctxt;
    const uint32_t mac = cmdq->mac;
    const bool in_reset = mac < WAL_TQM_MACS_MAX && c->mac_in_reset[mac] != 0;
    uint32_t n = 0;
    while (has_undispatched(cmdq)) {
        wal_tqm_cmd *cmd = rec_at(cmdq, cmdq->next_idx);
        if (!in_reset && cmd->gen == mac_gen(mac))
            break;
        wal_tqm_discard_ent &h = c->discard_hist[c->discard_idx];
        h = {cmdq->cmdq_id, cmd->type, now_ms()};
        /* A link-ownership clear's removal that never went out is sent
         * again later. */
        if (cmd->type == WAL_TQM_REMOVE_MPDU_CMD && (cmd->u.c.arg[1] & WAL_TQM_TGT_MASK) == WAL_TQM_TGT_TID_MPDUQ &&
            (cmd->u.c.arg[5] & WAL_TQM_REMOVE_LINK_OWN))
            wal_mlo_link_ownership_discarded((wal_tid *)(uintptr_t)cmd->u.c.arg[0]);
        c->discard_idx = c->discard_idx + 1 == WAL_TQM_DISCARD_HIST ? 0 : c->discard_idx + 1;
        cmdq->next_idx = (uint16_t)slot_add(cmdq, cmdq->next_idx, 1);
        n++;
    }
    if (n == 0)
        return;
    cmdq->stats->discarded += n;
    c->glb.discarded += n;
    if (wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(cmdq->mac); ps != nullptr)
        ps->discarded += n;
    if (cmdq->cmd_pending != 0 && !(cmdq->flags & WAL_TQM_CMDQ_F_CONSUME)) {
        /* The discarded records lie behind held ones: they are released
         * together with the newest record that awaits a status. */
        A_ASSERT(cmdq->last_status_req_cmd);
        cmdq->cmd_pending = (uint16_t)(cmdq->cmd_pending + n);
        cmdq->last_status_req_cmd->cmd_skip_count += n;
    } else {
        release(cmdq, n);
    }
}

void wal_tqm_mac_reset_begin(uint32_t mac)
{
    if (g_wal_tqm_ctxt != nullptr && mac < WAL_TQM_MACS_MAX)
        g_wal_tqm_ctxt->mac_in_reset[mac] = 1;
}

void wal_tqm_mac_reset_end(uint32_t mac)
{
    if (g_wal_tqm_ctxt != nullptr && mac < WAL_TQM_MACS_MAX) {
        g_wal_tqm_ctxt->mac_in_reset[mac] = 0;
        g_wal_tqm_ctxt->mac_gen[mac]++;
    }
}

wal_pdev *wal_tqm_status_get_pdev(const wal_tqm_cmd *cmd, uint32_t status_number)
{
    uint32_t dev_id;
    if (cmd != nullptr)
        dev_id = (cmd->id.word >> WAL_TQM_NUM_MAC_SHIFT) & 3u;
    else if (status_number & WAL_TQM_NUM_FW)
        dev_id = (status_number >> WAL_TQM_NUM_MAC_SHIFT) & 3u;
    else
        dev_id = 0;
    A_ASSERT(dev_id < wal_soc_get_num_macs());
    return wal_soc_get_pdev(dev_id);
}

/* ---- callbacks ---------------------------------------------------------------------------- */

uint32_t wal_tqm_cb_post(uint32_t thread, wal_tqm_cb_t cb, void *ctxt, uint32_t data, uint32_t exec_status,
                         uint32_t code)
{
    cmnos_thread_blk *hthread = cmnos_thread_get_by_id(thread);
    A_ASSERT(hthread);
    const uint64_t p1 = (uint64_t)(uintptr_t)cb | (uint64_t)(uintptr_t)ctxt << 32;
    return cmnos_thread_msg_send(
        hthread, WAL_TQM_CB_MSG_ID, 0, p1, data, (exec_status & 0xFFu) | (code & 0xFFFFFFu) << 8);
}

void wal_tqm_cb_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    auto cb = (wal_tqm_cb_t)(uintptr_t)(uint32_t)p1;
    void *ctxt = (void *)(uintptr_t)(uint32_t)(p1 >> 32);
    if (cb != nullptr)
        cb(ctxt, p2, p3 & 0xFFu, p3 >> 8);
}

/* ---- thread rows ---------------------------------------------------------------------------- */

namespace {

uint32_t tqm_dispatch0_sig(void *)
{
    uint32_t more = 0;
    wal_tqm_dispatch_cmd(0, WAL_TQM_YIELD_RING0, &more);
    return more ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

uint32_t tqm_dispatch1_sig(void *)
{
    uint32_t more = 0;
    wal_tqm_dispatch_cmd(1, WAL_TQM_YIELD_RING1, &more);
    return more ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

uint32_t tqm_status_sig(void *)
{
    uint32_t more = 0;
    wal_tqm_process_status_ring(0, WAL_TQM_YIELD_STATUS, &more);
    return more ? CMNOS_SIG_RES_AGAIN : CMNOS_SIG_RES_CONTINUE;
}

uint32_t flush_sig(uint32_t ring_idx)
{
    if (g_wal_tqm_ctxt == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    for (wal_tqm_cmdq *q = g_wal_tqm_ctxt->list_head[ring_idx]; q != nullptr; q = q->next)
        if (q->flags & WAL_TQM_CMDQ_F_FLUSH)
            wal_tqm_flush_cmdq_internal(q);
    return CMNOS_SIG_RES_CONTINUE;
}

uint32_t tqm_flush_sig(void *) { return flush_sig(0); }
uint32_t tqm_hi_flush_sig(void *) { return flush_sig(1); }

}  // namespace

cmnos_sig_handler_t wal_tqm_sig_handler_get(uint32_t thread_id, uint32_t bit)
{
    if (thread_id == WAL_TQM_THREAD) {
        switch (bit) {
        case WAL_TQM_SIG_DISPATCH0:
        case WAL_TQM_SIG_DISPATCH1: return tqm_dispatch0_sig;
        case WAL_TQM_SIG_STATUS: return tqm_status_sig;
        case WAL_TQM_SIG_FLUSH: return tqm_flush_sig;
        default: return nullptr;
        }
    }
    if (thread_id == WAL_TQM_HI_PRI_THREAD) {
        switch (bit) {
        case WAL_TQM_SIG_DISPATCH0:
        case WAL_TQM_SIG_DISPATCH1: return tqm_dispatch1_sig;
        case WAL_TQM_HI_SIG_FLUSH: return tqm_hi_flush_sig;
        default: return nullptr;
        }
    }
    return nullptr;
}

void wal_tqm_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1, (void)p2, (void)p3;
    wal_tqm_process_status_ring(0, 0, nullptr);
    /* Ring 1 is shared with interrupt 19's service thread. */
    wlan_thread_txabort_tqm_sync();
}

void wal_tqm_status1_irq(uint32_t irq)
{
    (void)irq;
    wlan_thread_txabort_tqm_sync();
}

/* ---- queue slot map ---------------------------------------------------------------------------- */

namespace {
/* Low nibble kind (0 TID slot, 1 extra slot, other: invalid), high nibble slot. */
const uint8_t kTxqSlot[12] = {0x20, 0x01, 0x11, 0x10, 0x00, 0x0F, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
}  // namespace

void *wal_txq_id_to_tidq(wal_tqm_tidq_slots *c, uint32_t txq_id)
{
    A_ASSERT(txq_id < sizeof(kTxqSlot));
    const uint8_t e = kTxqSlot[txq_id];
    const uint32_t kind = e & 0xFu, slot = e >> 4;
    if (kind == 0)
        return c->tid_slot[slot];
    if (kind == 1)
        return c->extra_slot[slot];
    A_ASSERT(0);
    return nullptr;
}

void *wal_tqm_get_tid_msduq_info(wal_tqm_tidq_slots *c, uint32_t txq_id)
{
    void *q = wal_txq_id_to_tidq(c, txq_id);
    if (q == nullptr)
        return nullptr;
    return *(void **)q;
}
