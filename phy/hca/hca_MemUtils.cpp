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

namespace {

/* Calls fn for the component arena and the arenas it goes on in when
 * exhausted, in that order, until fn answers true. */
template <typename F>
bool each_arena(F fn)
{
    uint32_t id = k_arena;
    for (uint32_t hops = 0; hops < 8; hops++) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(id);
        if (a == nullptr || a->start == 0)
            return false;
        if (fn(*a))
            return true;
        if (a->fallback == id)
            return false;
        id = a->fallback;
    }
    return false;
}

}  // namespace

void *hcaMemTryAlloc(size_t bytes)
{
    const bool room = each_arena([&](const cmnos_allocram_arena &a) { return a.remaining >= bytes + a.align; });
    return room ? cmnos_allocram(k_arena, (uint32_t)bytes, 0) : nullptr;
}

bool hcaMemHolds(const void *p, size_t bytes)
{
    if (p == nullptr)
        return false;
    const uint32_t at = (uint32_t)(uintptr_t)p;
    return each_arena(
        [&](const cmnos_allocram_arena &a) { return at >= a.start && at - a.start + bytes <= a.current - a.start; });
}

void *hcaMemAllocFlagged(size_t bytes)
{
    void *ptr = cmnos_allocram(k_arena | HCA_MEM_FLAGGED, (uint32_t)bytes, 0);
    A_ASSERT_AT(ptr, 49);
    return ptr;
}
