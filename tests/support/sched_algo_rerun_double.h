// The WAL tests' rerun of a pdev's pending scheduler queues: a double of
// sched/algo/sched_algo_rerun.cpp (tests/wal/sched_algo_rerun_double.cpp,
// linked ahead of the scheduler's library) that keeps what it was asked
// and, as the image's, runs no queue.  Every test starts with the record
// cleared.
#pragma once

#include <cstdint>

struct wal_pdev;

struct sched_algo_rerun_rec {
    uint32_t count;
    wal_pdev *pdev; /* the last one's */
};
const sched_algo_rerun_rec *sched_algo_rerun_get(void);
