/*
 * The component allocator of the hardware component objects
 * (hca_MemUtils.h).  It runs on the PHY/RF initialisation thread, during
 * the creation walk.
 *
 * A null arena answer cannot come back from cmnos_allocram, which stops the
 * image on exhaustion itself; the checks below keep the assertion records
 * a crash-dump reader keys on.
 */
#include "phy/hca_MemUtils.h"

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"

namespace {
constexpr uint32_t k_arena = CMNOS_ALLOCRAM_SOC_ARENA;
}  // namespace

void *hcaMemAlloc(size_t bytes)
{
    void *ptr = cmnos_allocram(k_arena, (uint32_t)bytes, 0);
    A_ASSERT_AT(ptr, 42);
    return ptr;
}

void *hcaMemAllocFlagged(size_t bytes)
{
    void *ptr = cmnos_allocram(k_arena | HCA_MEM_FLAGGED, (uint32_t)bytes, 0);
    A_ASSERT_AT(ptr, 49);
    return ptr;
}
