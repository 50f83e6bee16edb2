/*
 * The entry of a schedule command's credit return (see sched_algo_compl.h):
 * it hands the word to the return (sched_algo_dispatch.cpp).  It sits in a
 * file of its own so that a test can link its own entry ahead of the
 * scheduler's library.
 */
#include "sched/sched_algo_compl.h"

void sched_algo_txq_credit_return(void *owner, uint32_t sched_cmd)
{
    sched_algo_txq_credit_return_run(owner, sched_cmd);
}
