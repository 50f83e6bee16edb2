// The WAL tests' entry of the scheduler's completion handler: a double of
// sched/algo/sched_algo_compl_entry.cpp
// (tests/wal/sched_algo_compl_entry_double.cpp, linked ahead of the
// scheduler's library) that counts the calls the completion path made and
// then, as the image's, hands each to the drain.  Every test starts with
// the count cleared.
#pragma once

#include <cstdint>

struct wal_pdev;

struct sched_algo_compl_entry_rec {
    uint32_t runs;
    wal_pdev *pdev; /* the last one's */
};
const sched_algo_compl_entry_rec *sched_algo_compl_entry_get(void);
