/*
 * The send-N of a held TID (see sched_algo.h): it installs the TID's
 * allowance (at most 255 frames), puts the TID on its queue's list and
 * runs a round on the queue, which sends what the allowance lets through.
 * A TID on the list already, or without a queue, is refused.  The
 * allowance does not expire here, and the flags are not read yet.  It sits
 * in a file of its own so that a test can link its own ahead of the
 * scheduler's library.
 */
#include "sched/sched_algo.h"
#include "sched/sched_algo_run.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_peer.h"

uint32_t sched_algo_tid_send_n(wal_tid *tid, uint32_t num_frames, uint32_t flags)
{
    (void)flags;
    sched_txq_ctxt *q = tid != nullptr ? sched_algo_tid_txq(tid) : nullptr;
    if (q == nullptr || (tid->sched_state & (WAL_TID_SS_REGISTERED | WAL_TID_SS_DELETE)))
        return 1;
    tid->sendn_frms_allowed = (uint16_t)(num_frames < 255u ? num_frames : 255u);
    /* The allowance's frames go although the TID is held. */
    wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_PAUSED);
    sched_algo_tid_insert(q, tid);
    sched_algo_tid_empty_list_add(tid);
    /* The round serves the main list first, where the TID now is. */
    q->list_sel = 0;
    sched_algo_run_scheduler(q, SCHED_SRC_UNPAUSE);
    return 0;
}
