/*
 * The removal of an uplink TID (25-28) from the scheduler's special-queue
 * table (see sched_algo.h).  The table is not kept: the removal does no
 * work.  It sits in a file of its own so that a test can link its own
 * ahead of the scheduler's library.
 */
#include "sched/sched_algo.h"

void sched_algo_special_tid_remove(wal_pdev *pdev, wal_tid *tid) { (void)pdev, (void)tid; }
