/*
 * The platform's pool table: the first 36 pools the pool manager creates,
 * by creation order, each with room for two small debug blocks its users
 * may keep beside it.
 *
 * The pool manager fills an entry for each pool it creates while the
 * table has room (start-up, single-threaded); the WAL's unit-test command
 * 241 keeps two 24-byte blocks in an entry.  Entries are never removed.
 */
#pragma once

#include <cstdint>

struct pool_mgr_pool;

#define PLAT_POOL_TBL_ENTRIES 36u
#define PLAT_POOL_TBL_BLOCKS 2u
#define PLAT_POOL_TBL_BLOCK_BYTES 24u

struct plat_pool_tbl_entry {
    pool_mgr_pool *pool; /* null: entry not present */
    void *blk[PLAT_POOL_TBL_BLOCKS];
};
static_assert(sizeof(plat_pool_tbl_entry) == 12, "pool table entry is three words");

/* Puts pool into the next free entry; its index, or PLAT_POOL_TBL_ENTRIES
 * when the table is full. */
uint32_t plat_pool_tbl_add(pool_mgr_pool *pool);
/* Entry idx, or null for an index at or above PLAT_POOL_TBL_ENTRIES. */
plat_pool_tbl_entry *plat_pool_tbl_get(uint32_t idx);
