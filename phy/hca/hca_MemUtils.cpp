/*
 * The component allocator of the hardware component objects
 * (hca_MemUtils.h).  It runs on the PHY/RF initialisation thread, during
 * the creation walk.
 *
 * Each form first asks whether the soc arena, or an arena it goes on in,
 * still has room for the request: a request none can serve stops the image
 * with the component allocator's own assertion record (this file, the
 * form's line), which a crash-dump reader keys on, rather than in the arena
 * allocator.
 */
#include "phy/hca_MemUtils.h"

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"

namespace {
constexpr uint32_t k_arena = CMNOS_ALLOCRAM_SOC_ARENA;
}  // namespace

namespace {

/* Calls fn for the component arena and the arenas it goes on in when
 * exhausted, in that order, until fn answers true; an arena never set up
 * is passed over, as the arena allocator passes it. */
template <typename F>
bool each_arena(F fn)
{
    uint32_t id = k_arena;
    for (uint32_t hops = 0; hops < 8; hops++) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(id);
        if (a == nullptr)
            return false;
        if (a->start != 0 && a->current != 0 && fn(*a))
            return true;
        if (a->fallback == id)
            return false;
        id = a->fallback;
    }
    return false;
}

/* The request's memory from the soc arena with the flag word added, or
 * null when no arena of its chain has room left for it. */
void *take_if_room(size_t bytes, uint32_t flags)
{
    if (bytes > UINT32_MAX)
        return nullptr;
    /* The arena allocator rounds a request up to the arena's alignment. */
    const bool room = each_arena([&](const cmnos_allocram_arena &a) {
        const uint64_t need = a.align > 1 ? (bytes + a.align - 1) / a.align * a.align : bytes;
        return need <= a.remaining;
    });
    return room ? cmnos_allocram(k_arena | flags, (uint32_t)bytes, 0) : nullptr;
}

}  // namespace

void *hcaMemAlloc(size_t bytes)
{
    void *ptr = take_if_room(bytes, 0);
    A_ASSERT_AT(ptr, 42);
    return ptr;
}

void *hcaMemAllocEx(size_t bytes)
{
    void *ptr = take_if_room(bytes, HCA_MEM_FLAGGED);
    A_ASSERT_AT(ptr, 49);
    return ptr;
}

void *hcaMemTryAlloc(size_t bytes) { return take_if_room(bytes, 0); }

bool hcaMemHolds(const void *p, size_t bytes)
{
    if (p == nullptr)
        return false;
    const uint32_t at = (uint32_t)(uintptr_t)p;
    return each_arena(
        [&](const cmnos_allocram_arena &a) { return at >= a.start && at - a.start + bytes <= a.current - a.start; });
}
