/*
 * Named statistics pools of the PCIe-radio image: each pool keeps the last
 * `entries` samples it is given (a ring of words) with their count, and
 * every pool is on one global list, newest first, for the statistics dump.
 * A pool object and its ring come from the soc arena; a pool the arena
 * cannot give is null and nothing is linked.
 */
#pragma once

#include <cstdint>

struct sm_pool {
    const char *name;
    uint32_t entries; /* ring slots */
    uint32_t limit;   /* the second count: a sample above it counts as over */
    uint32_t records; /* records of the dump (0: the default) */
    uint32_t count;   /* samples taken since the reset */
    uint32_t over;    /* of them above the limit */
    uint32_t next_slot;
    uint32_t *ring;
    sm_pool *next;
};

/* Creates and links the pool, or null when the arena refuses it. */
sm_pool *sm_pool_create(uint32_t entries, uint32_t limit, uint32_t records, const char *name);
sm_pool *sm_pool_create_default(uint32_t entries, uint32_t limit, const char *name);
/* Forgets the samples. */
void sm_pool_reset(sm_pool *pool);
/* Takes one sample (a null pool takes nothing). */
void sm_pool_add(sm_pool *pool, uint32_t value);
sm_pool *sm_pool_find(const char *name);
sm_pool *sm_pool_list_head(void);
/* Takes the pool off the list (null or an unlisted pool: nothing). */
void sm_pool_unlink(sm_pool *pool);
/* Forgets the list (the pools stay with the arena). */
void sm_pool_forget(void);
