// The memory-DPD capture buffer of a test process: the image takes it from
// arena 1, which a test process may not have set up yet.  ensure() lays a
// block as arena 1 once per process, takes the buffer from it and puts the
// arena back as it was, so that every PAPRD training set-up of the process
// finds the same buffer and other tests their own arena 1.
#pragma once

#include <cstdint>

#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace edpd_arena {

inline uint64_t *ensure()
{
    alignas(32) static uint8_t arena[CALDB_EDPD_BUFFER_BYTES + 64];
    static uint64_t *buf = [] {
        /* Arena 1 is the process's: the block stands in for it only while
         * the buffer is taken, and the arena's descriptor is put back as it
         * was (not set up, or set up with what it already handed out), so
         * that the tests after still find their own arena 1. */
        cmnos_allocram_arena *a = const_cast<cmnos_allocram_arena *>(cmnos_allocram_arena_get(1u));
        const cmnos_allocram_arena saved = *a;
        cmnos_allocram_arena_set(1u, arena, sizeof arena, 32, 1u);
        uint64_t *b = (uint64_t *)phyrf_caldb_GetEdpdBuffer();
        *a = saved;
        return b;
    }();
    return buf;
}

}  // namespace edpd_arena
