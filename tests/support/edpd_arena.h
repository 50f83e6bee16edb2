// The memory-DPD capture buffer of a test process: the image takes it from
// arena 1, which a test process does not set up by itself.  ensure() lays a
// block as arena 1 once per process and takes the buffer from it, so that
// every PAPRD training set-up of the process finds the same buffer.
#pragma once

#include <cstdint>

#include "phy/phyrf/phyrf_caldb_v3.h"
#include "platform/cmnos/cmnos_allocram.h"

namespace edpd_arena {

inline uint64_t *ensure()
{
    alignas(32) static uint8_t arena[CALDB_EDPD_BUFFER_BYTES + 64];
    static uint64_t *buf = [] {
        cmnos_allocram_arena_set(1u, arena, sizeof arena, 32, 1u);
        return (uint64_t *)phyrf_caldb_GetEdpdBuffer();
    }();
    return buf;
}

}  // namespace edpd_arena
