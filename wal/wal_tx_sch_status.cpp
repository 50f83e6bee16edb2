/*
 * Schedule status of the transmit interrupt (see wal_tx_isr.h): the
 * current status context that an FES start names, the PPDU map, and the
 * handlers of the schedule-status entries that name one PPDU (command
 * status, flushed schedule, catch-up read, uplink response container).
 *
 * They run inside tx_send_status_process, on the interrupt side of the
 * pdev, under its run lock.
 *
 * What they do: the current status context takes the schedule id, queue
 * and sequence of an FES start; the command status (tag 0xEA) is counted
 * and consumed, and remembers its schedule id as the last one; a flushed
 * schedule, a catch-up status and an uplink response container are
 * counted.  What they do not do: match a command status to its PPDU and
 * users (the PPDU map stays clear, so no status here asks for the
 * PPDU-done processing), read a PPDU's TLVs from the positions a status
 * names, or complete a flushed schedule's sequence.
 */
#include "wal/wal_tx_isr.h"

#include <cstring>

#include "wal/wal_tx.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_hwsch.h"

void tx_send_reset_cur_sch_ctxt(tx_send_isr_ctx *x)
{
    x->cur.queue_id = TX_ST_NO_QUEUE;
    x->cur.schedule_id = 0xFFFFFFFFu;
    x->cur.last_schedule_id = 0xFFFFFFFFu;
    x->cur.flags = 0;
    x->cur.seq = nullptr;
    x->cur.txq = nullptr;
}

void tx_send_clear_ppdu_map(tx_send_isr_ctx *x)
{
    memset(x->map.tlv, 0, sizeof(x->map.tlv));
    x->map.presence = 0;
    x->map.valid &= ~TX_ISR_MAP_VALID;
    x->map.cur = nullptr;
    x->user_bmap = 0;
}

void tx_send_set_cur_sch_ctxt(tx_send_isr_ctx *x, tx_send_compl_ctx *c, uint32_t schedule_id)
{
    const uint32_t q = WHAL_HWSCH_SCHID_GET_RINGIDX(schedule_id);
    x->cur.last_schedule_id = x->cur.schedule_id;
    x->cur.schedule_id = schedule_id;
    x->cur.flags = 0;
    x->cur.seq = nullptr;
    x->cur.txq = nullptr;
    if (q >= WAL_TX_HWQS) {
        x->cur.queue_id = TX_ST_NO_QUEUE;
        return;
    }
    x->cur.queue_id = (uint8_t)q;
    tx_send_hwq *txq = &c->tx_ctx->hwqs[q];
    x->cur.txq = txq;
    const uint32_t slot = (schedule_id >> 13) & 3u;
    if (txq->pool != nullptr && slot < WAL_TX_SEQ_POOL_ELEMS)
        x->cur.seq = &txq->pool[slot];
}

uint32_t tx_send_get_num_users_from_sched_id(tx_send_compl_ctx *c, uint32_t schedule_id)
{
    tx_send_isr_ctx *x = c->isr;
    if (x->map.schedule_id == schedule_id && (x->map.valid & TX_ISR_MAP_VALID))
        return x->map.users;
    return 0;
}

uint32_t tx_send_proc_cmd_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    const uint32_t *pl = entry + 2;
    x->st.cmd_status++;
    st->schedule_id = pl[0];
    const uint32_t q = (pl[1] >> 17) & 0x1Fu;
    st->queue_id = q < WAL_TX_HWQS ? (uint8_t)q : (uint8_t)TX_ST_NO_QUEUE;
    /* The FES end waits for its command status: this one pairs with it. */
    if (x->guard & 1u)
        x->guard &= ~1u;
    else
        x->guard |= 2u;
    x->cur.last_schedule_id = pl[0];
    return 0;
}

void tx_send_proc_flushed_sched(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    (void)entry;
    (void)st;
    tx_send_isr_ctx_get(pdev)->st.flushed_sched++;
}

uint32_t tx_send_catchup_read(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    (void)entry;
    (void)st;
    (void)pdev;
    return 0;
}

void tx_send_proc_rx_sifs_resp_trigger_status_tlv(wal_pdev *pdev, const uint32_t *entry, tx_status_rec *st)
{
    (void)entry;
    (void)st;
    tx_send_isr_ctx_get(pdev)->st.events++;
}
