// The WAL tests' removal of an uplink TID from the scheduler's
// special-queue table: a double of sched/algo/sched_algo_special.cpp
// (tests/wal/sched_algo_special_double.cpp, linked ahead of the
// scheduler's library) that keeps what it was asked and, as the image's,
// keeps no table.  Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_tid;

struct sched_algo_special_rec {
    uint32_t count;
    /* the last call's */
    wal_pdev *pdev;
    wal_tid *tid;
};
const sched_algo_special_rec *sched_algo_special_get(void);
