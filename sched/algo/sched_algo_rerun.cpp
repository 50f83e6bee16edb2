/*
 * The rerun of a pdev's pending scheduler queues after the completion
 * path accounted a batch (see sched_algo_compl.h).  The queues are not
 * kept pending, so it runs none.  It sits in a file of its own so that a
 * test can link its own ahead of the scheduler's library.
 */
#include "sched/sched_algo_compl.h"

uint32_t sched_algo_pending_txq_rerun(wal_pdev *pdev, uint32_t zero)
{
    (void)pdev, (void)zero;
    return 0;
}
