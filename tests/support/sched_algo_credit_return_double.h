// The WAL tests' credit return of the scheduler: a double of
// sched/algo/sched_algo_credit_return.cpp
// (tests/wal/sched_algo_credit_return_double.cpp, linked ahead of the
// scheduler's library) that keeps the words the completion path and the
// sequences handed back and then, as the image's, hands each to the
// return.  Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct sched_algo_credit_return_rec {
    uint32_t count;
    /* the last one's */
    void *owner;
    uint32_t cmd;
};
const sched_algo_credit_return_rec *sched_algo_credit_return_get(void);
