/*
 * The entry of the scheduler's completion handler (see sched_algo_compl.h):
 * it hands every call to the drain of the completion ring
 * (sched_algo_compl.cpp).  It sits in a file of its own so that a test can
 * link its own entry ahead of the scheduler's library.
 */
#include "sched/sched_algo_compl.h"

uint32_t sched_algo_completion_hdlr(wal_pdev *pdev) { return sched_algo_completion_run(pdev); }
