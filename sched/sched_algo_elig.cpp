/*
 * The eligibility of a TID for downlink scheduling and the transmit-mode
 * selector of a context's second list, as the round asks them.
 *
 * A TID is eligible while it has frames queued (skip reason 16, take it)
 * and not eligible without (reason 12, which takes it out of the
 * scheduler).  The per-peer power-save, TWT, block-ack and multi-link
 * rules of the full eligibility are not applied.  The selector never
 * picks a transmit mode for the second list.  Both run on "WLAN_SCHED0".
 */
#include "sched/sched_algo_run.h"
#include "wal/wal_tx_tid_acct.h"

uint32_t sched_algo_tid_eligibility_fake_sleep(sched_txq_ctxt *q, wal_tid *tid)
{
    (void)q;
    return tx_send_tid_queue_depth(tid, 0) != 0 ? SCHED_SKIP_TAKE : SCHED_SKIP_NOT_ELIGIBLE;
}

uint32_t sched_algo_sched_mode_select(sched_txq_ctxt *q, sch_result *res)
{
    (void)q, (void)res;
    return SCHED_MODE_SELECT_NONE;
}
