// The scheduler tests' entry of a scheduling round: a double of
// sched/algo/sched_algo_run_entry.cpp (tests/sched/sched_algo_run_double.cpp,
// linked ahead of the scheduler's library) that keeps every round asked
// for, also one that a guard of the round ends, and then, as the image's,
// hands it to the round.  Every test starts with no round kept.
#pragma once

#include <cstdint>

struct sched_txq_ctxt;

/* The rounds asked for, oldest first (the last SCHED_ROUND_RECS), and how
 * many. */
struct sched_algo_round_rec {
    sched_txq_ctxt *txq;
    uint32_t txq_id; /* 0xFF without a queue */
    uint32_t source;
};
#define SCHED_ROUND_RECS 32u
uint32_t sched_algo_round_count(void);
const sched_algo_round_rec *sched_algo_round_at(uint32_t i);
