// The WAL tests' entry into the scheduler's triggers: a double of
// sched/algo/sched_algo_trigger_entry.cpp (tests/wal/sched_algo_trigger_double.cpp,
// linked ahead of the scheduler's library) that keeps how many triggers it
// was asked for, the last one's TID and message, and then, as the image's,
// hands each on to the scheduler.  Every test starts with it cleared.
#pragma once

#include <cstdint>

#include "sched/sched_algo_trigger.h"

struct sched_algo_trigger_asked {
    uint32_t count;
    wal_tid *tid;          /* the last one's */
    sched_trigger_msg msg; /* zero for none */
};
const sched_algo_trigger_asked *sched_algo_trigger_asked_get(void);
