/*
 * Run allocator.
 *
 * Hands out runs of consecutive 128-byte units of a range that the caller
 * owns (a region of device memory, a window of a host buffer): the caller
 * creates the pool once, then any thread allocates and frees runs and adds
 * the offsets it gets to its own base.  The search is first fit from the
 * position after the last run handed out, wrapping once, which spreads use
 * over the range and keeps a freed run out of reach for a while.  Each run's
 * length is kept at its first unit, so a free needs only the address.
 *
 * Locking rule: every operation holds the pool's lock for its whole work.
 * Creation stops the image when the arena is exhausted; allocation reports
 * no room with PLAT_RUN_POOL_NONE, because offset 0 is a valid run.
 */
#include "platform/mem/plat_run_pool.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

uint32_t round32(uint32_t v) { return (uint32_t)(((uint64_t)v + 31) / 32 * 32); }

bool unit_free(const plat_run_pool *p, uint32_t u)
{
    return (p->free_map[u / 32] >> (u % 32)) & 1u;
}

void mark(plat_run_pool *p, uint32_t first, uint32_t n, bool free_it)
{
    for (uint32_t u = first; u < first + n; u++) {
        if (free_it)
            p->free_map[u / 32] |= 1u << (u % 32);
        else
            p->free_map[u / 32] &= ~(1u << (u % 32));
    }
}

/* Free units from u on, up to want. */
uint32_t free_run_at(const plat_run_pool *p, uint32_t u, uint32_t want)
{
    uint32_t n = 0;
    while (n < want && u + n < p->units && unit_free(p, u + n))
        n++;
    return n;
}

/* First unit of a run of n free units at or after from and before limit. */
bool find_run(const plat_run_pool *p, uint32_t from, uint32_t limit, uint32_t n, uint32_t *first)
{
    uint32_t u = from;
    while (u < limit) {
        uint32_t got = free_run_at(p, u, n);
        if (got == n) {
            *first = u;
            return true;
        }
        u += got + 1; /* past the taken unit that ended this try */
    }
    return false;
}

}  // namespace

plat_run_pool *plat_run_pool_create(uint32_t units, uint32_t size2)
{
    auto *p = static_cast<plat_run_pool *>(cmnos_allocram_soc_arena(sizeof(plat_run_pool)));
    memset(p, 0, sizeof(*p));
    cmnos_mutex_init(&p->lock);
    p->unit_size = PLAT_RUN_POOL_UNIT;
    p->units = round32(units);
    p->size2 = round32(size2);
    p->units2 = p->units;
    p->map_words = p->units / 32;
    if (p->units != 0) {
        p->run_len = static_cast<uint8_t *>(cmnos_allocram_soc_arena(p->units));
        p->free_map = static_cast<uint32_t *>(cmnos_allocram_soc_arena(p->map_words * 4));
        memset(p->run_len, 0, p->units);
        memset(p->free_map, 0xFF, p->map_words * 4);
    }
    return p;
}

uint32_t plat_run_pool_alloc(plat_run_pool *pool, uint32_t bytes)
{
    if (pool == nullptr || bytes == 0)
        return PLAT_RUN_POOL_NONE;
    uint32_t n = (uint32_t)(((uint64_t)bytes + pool->unit_size - 1) / pool->unit_size);
    if (n > PLAT_RUN_POOL_MAX_RUN || n > pool->units)
        return PLAT_RUN_POOL_NONE;
    kora_mutex_lock(&pool->lock);
    uint32_t first = 0;
    uint32_t from = pool->next_fit < pool->units ? pool->next_fit : 0;
    bool found = find_run(pool, from, pool->units, n, &first) || find_run(pool, 0, from, n, &first);
    uint32_t addr = PLAT_RUN_POOL_NONE;
    if (found) {
        mark(pool, first, n, false);
        pool->run_len[first] = (uint8_t)n;
        pool->next_fit = first + n < pool->units ? first + n : 0;
        addr = pool->base + first * pool->unit_size;
    }
    kora_mutex_unlock(&pool->lock);
    return addr;
}

void plat_run_pool_free(plat_run_pool *pool, uint32_t addr)
{
    if (pool == nullptr || addr < pool->base)
        return;
    uint32_t off = addr - pool->base;
    if (off % pool->unit_size != 0 || off / pool->unit_size >= pool->units)
        return;
    uint32_t first = off / pool->unit_size;
    kora_mutex_lock(&pool->lock);
    uint32_t n = pool->run_len[first];
    if (n != 0) {
        mark(pool, first, n, true);
        pool->run_len[first] = 0;
    }
    kora_mutex_unlock(&pool->lock);
}

uint32_t plat_run_pool_free_units(plat_run_pool *pool)
{
    if (pool == nullptr)
        return 0;
    kora_mutex_lock(&pool->lock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < pool->map_words; i++)
        n += (uint32_t)__builtin_popcount(pool->free_map[i]);
    kora_mutex_unlock(&pool->lock);
    return n;
}
