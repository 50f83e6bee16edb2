/*
 * Stand-in of the root domain's time-genoff driver "/dev/time_genoff", and
 * what tests see of it.
 *
 * On the target the root domain keeps the time bases (offsets of user,
 * network and other times from the system counter) and tells each domain's
 * time client when a base changes.  This stand-in keeps only the change
 * notices: tests post one, and the client's update loop collects it with
 * method 256.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_time_genoff;

enum : uint32_t {
    /* out base word, out 64-bit offset (ms); blocks until a change is
     * posted; result 0, or 1 when woken without a change (ask again). */
    TIME_GENOFF_WAIT_UPDATE = 256,
    /* With four words {base, unit, value low, value high}: a set of the
     * base from the time service; result 0. */
};

/* Posts a change of base with its new offset and wakes the waiter. */
void rootpd_time_genoff_post(uint32_t base, uint64_t offset_ms);
/* Times the driver was opened. */
uint32_t rootpd_time_genoff_opens(void);

struct rootpd_time_genoff_set {
    uint32_t base;
    uint32_t unit;
    uint64_t value;
};
/* Every set received, oldest first. */
std::vector<rootpd_time_genoff_set> rootpd_time_genoff_sets(void);
/* Forgets received sets and pending changes. */
void rootpd_time_genoff_clear(void);
