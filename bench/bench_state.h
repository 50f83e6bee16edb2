/*
 * Global state a benchmark changes, put back as it found it: the binary
 * log's state and level table, and the allocator's arena descriptors.  A
 * benchmark that turns the log on or points an arena at its own memory
 * holds a state_guard for its whole run, so that the next benchmark meets
 * the process as it was and results do not depend on order.
 *
 * Descriptors are copied back whole (the next free byte included), so
 * memory handed out before the benchmark is never handed out again.
 */
#pragma once

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/dbglog.h"
#include "platform/log/wlan_log.h"

namespace bench {

/* Every arena descriptor, as a snapshot. */
struct arenas {
    cmnos_allocram_arena a[CMNOS_ALLOCRAM_ARENAS];

    static arenas save()
    {
        arenas s;
        for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
            s.a[i] = *cmnos_allocram_arena_get(i);
        return s;
    }
    void restore() const
    {
        for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
            put(i, a[i]);
    }
    /* The allocator offers no setter of a whole descriptor: benchmarks
     * write it in place. */
    static void put(uint32_t id, const cmnos_allocram_arena &d)
    {
        *const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(id)) = d;
    }
};

struct state_guard {
    wlan_log_state_t log;
    wlan_log_level_tbl *levels;
    arenas arena = arenas::save();

    state_guard() : levels(wlan_log_levels) { memcpy((void *)&log, (const void *)&wlan_log_state, sizeof log); }
    ~state_guard()
    {
        memcpy((void *)&wlan_log_state, (const void *)&log, sizeof log);
        wlan_log_levels = levels;
        arena.restore();
    }
    state_guard(const state_guard &) = delete;
    state_guard &operator=(const state_guard &) = delete;
};

/* The binary log on (initialised, every level at its default) or off
 * (its state zeroed): a benchmark measures its path both ways. */
inline void log_set(bool on)
{
    if (on)
        wlan_log_init();
    else
        memset((void *)&wlan_log_state, 0, sizeof wlan_log_state);
}

}  // namespace bench
