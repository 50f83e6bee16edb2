/*
 * Named statistics pools (see sm_pool.h).  Pools are made on the platform
 * thread before the WLAN threads exist; the list is only read after.
 */
#include "pcie_radio/platform/util/sm_pool.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_allocram.h"

namespace {

// Keeps sample pools on a singly linked list and records samples into each pool's ring. Creation
// pushes at the head, so a search by name finds the newest of several pools with equal names.
// Nothing here takes a lock, so changes to the list must not overlap with walks over it.
sm_pool *g_pools;

/* The soc arena with the caller of sm_pool_create recorded. */
constexpr uint32_t k_pool_flags = 3u | 1u << CMNOS_ALLOCRAM_DEPTH_SHIFT | CMNOS_ALLOCRAM_MAY_REFUSE;

}  // namespace

sm_pool *sm_pool_create(uint32_t entries, uint32_t limit, uint32_t records, const char *name)
{
    // Zero entries would make the slot advance in sm_pool_add divide by zero; the upper bound
    // keeps the ring at 0x40000 bytes or less.
    if (entries == 0 || entries > 0x10000u || name == nullptr)
        return nullptr;
    auto *p = static_cast<sm_pool *>(cmnos_allocram_base_with_alignment_recurse(k_pool_flags, sizeof(sm_pool), 4));
    if (p == nullptr)
        return nullptr;
    auto *ring = static_cast<uint32_t *>(cmnos_allocram_base_with_alignment_recurse(k_pool_flags, 4 * entries, 4));
    if (ring == nullptr)
        return nullptr;
    memset(p, 0, sizeof *p);
    // Only the pointer is kept, so the string must live as long as the pool is listed.
    p->name = name;
    p->entries = entries;
    p->limit = limit;
    p->records = records;
    p->ring = ring;
    p->next = g_pools;
    g_pools = p;
    return p;
}

sm_pool *sm_pool_create_default(uint32_t entries, uint32_t limit, const char *name)
{
    return sm_pool_create(entries, limit, 0, name);
}

void sm_pool_reset(sm_pool *pool)
{
    if (pool == nullptr)
        return;
    pool->count = 0;
    pool->over = 0;
    pool->next_slot = 0;
    memset(pool->ring, 0, 4 * pool->entries);
}

void sm_pool_add(sm_pool *pool, uint32_t value)
{
    if (pool == nullptr)
        return;
    pool->ring[pool->next_slot] = value;
    // With 4 entries the fifth sample overwrites slot 0, while count goes on to 5. A sample equal
    // to the limit is not counted as over.
    pool->next_slot = (pool->next_slot + 1) % pool->entries;
    pool->count++;
    if (value > pool->limit)
        pool->over++;
}

sm_pool *sm_pool_find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (sm_pool *p = g_pools; p != nullptr; p = p->next) {
        if (strcmp(p->name, name) == 0)
            return p;
    }
    return nullptr;
}

sm_pool *sm_pool_list_head(void) { return g_pools; }

void sm_pool_unlink(sm_pool *pool)
{
    // Walking the links rather than the pools lets one assignment remove the head or a later pool.
    for (sm_pool **at = &g_pools; *at != nullptr; at = &(*at)->next) {
        if (*at == pool) {
            *at = pool->next;
            pool->next = nullptr;
            return;
        }
    }
}

void sm_pool_forget(void) { g_pools = nullptr; }
