/*
 * Run allocator: runs of consecutive 128-byte units of a range, first fit
 * from a rotating position, returned as offsets.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

#define PLAT_RUN_POOL_UNIT 128u
/* What plat_run_pool_alloc returns when no run fits (offset 0 is a run). */
#define PLAT_RUN_POOL_NONE 0xFFFFFFFFu
/* A run's length is kept in one byte. */
#define PLAT_RUN_POOL_MAX_RUN 255u

struct plat_run_pool {
    kora_mutex_t lock;
    uint32_t unit_size;    /* 128 */
    uint32_t units;        /* a multiple of 32 */
    uint32_t size2;        /* the second size given, rounded up to 32; not read here */
    uint32_t units2;       /* units once more; not read here */
    uint32_t next_fit;     /* where the next search begins */
    uint32_t base;         /* 0: results are offsets */
    uint32_t spare;
    uint32_t map_words;    /* units / 32 */
    uint8_t *run_len;      /* per unit: length of the run starting there, 0 if none */
    uint32_t *free_map;    /* bit set: unit free */
};

/* Descriptor, run lengths and bitmap from the soc arena; units is rounded
 * up to a multiple of 32.  Stops the image when the arena is exhausted. */
plat_run_pool *plat_run_pool_create(uint32_t units, uint32_t size2);
/* base + 128 * first unit of a run of ceil(bytes / 128) free units, or
 * PLAT_RUN_POOL_NONE (no room, bytes 0, or a run above 255 units). */
uint32_t plat_run_pool_alloc(plat_run_pool *pool, uint32_t bytes);
/* Frees the run that starts at addr; an address that starts no run is
 * ignored. */
void plat_run_pool_free(plat_run_pool *pool, uint32_t addr);
/* Free units (tests and diagnostics). */
uint32_t plat_run_pool_free_units(plat_run_pool *pool);
