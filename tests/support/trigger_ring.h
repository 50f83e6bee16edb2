// Takes every entry of one of the scheduler's trigger rings, as its reader
// would, so a test sees what the producers wrote.
#pragma once

#include <cstring>
#include <vector>

#include "sched/sched_algo.h"

namespace sched_trigger_test {

inline std::vector<sched_trigger_msg> trigger_ring_take(ring_if *r)
{
    std::vector<sched_trigger_msg> out;
    while (const void *e = ring_if_get_next(r)) {
        sched_trigger_msg m;
        memcpy(&m, e, sizeof(m));
        out.push_back(m);
    }
    ring_if_advance(r, (uint32_t)out.size(), 0);
    return out;
}

}  // namespace sched_trigger_test
