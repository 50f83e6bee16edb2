/*
 * The entry of a scheduling round (see sched_algo.h): it hands every
 * request to the round (sched_algo.cpp).  It sits in a file of its own so
 * that a test can link its own entry ahead of the scheduler's library.
 */
#include "sched/sched_algo.h"

void sched_algo_run_scheduler(sched_txq_ctxt *txq, uint32_t source) { sched_algo_run_round(txq, source); }
