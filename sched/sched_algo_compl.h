/*
 * The scheduler's side of transmit completions: descriptor credits of
 * completed schedule commands, the drain of a pdev's scheduler completion
 * ring and the re-run of its pending queues.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct sched_tx_compl_status;

/* Returns the descriptor credits of a completed schedule command to the
 * scheduler.  owner is the pdev's transmit completion context
 * (tx_send_compl_ctx, whose second word is its pdev): the completion path
 * and the sequences both pass it. */
void sched_algo_txq_credit_return(void *owner, uint32_t sched_cmd);
/* Drains the pdev's scheduler completion ring: 0 when it is empty. */
uint32_t sched_algo_completion_hdlr(wal_pdev *pdev);
/* Runs the scheduler's pending queues of the pdev again: 0. */
uint32_t sched_algo_pending_txq_rerun(wal_pdev *pdev, uint32_t zero);

/* What the scheduler was handed (tests, dumps): the credit returns, the
 * completion records drained (the last SCHED_ALGO_COMPL_KEEP kept in
 * order, oldest first) and the re-runs. */
#define SCHED_ALGO_COMPL_KEEP 32u
struct sched_algo_compl_rec {
    uint32_t credit_returns;
    void *last_owner;
    uint32_t last_cmd;
    uint32_t handler_runs;
    uint32_t records;
    uint32_t reruns;
};
sched_algo_compl_rec *sched_algo_compl_rec_get(void);
/* Record i of the kept ones (0 the oldest), or null. */
const sched_tx_compl_status *sched_algo_compl_kept(uint32_t i);
void sched_algo_compl_rec_reset(void);
