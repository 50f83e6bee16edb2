/*
 * Fixed-size buffer pools of the WLAN code.
 *
 * A pool hands out equal elements carved from one arena allocation; a pool
 * set groups up to three pools of one element size as priority levels with
 * one index space; a size-class array picks the smallest pool that fits.
 * Any thread allocates and frees.  Pools and sets are created during the
 * single-threaded start-up and live as long as the image.
 *
 * What must never fail: creation (arena exhaustion stops the image, and so
 * does an element size x count that does not fit in 32 bits); a free of a
 * foreign, misaligned or already free element changes nothing and leaves an
 * error-trace entry.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "kora/kora.h"

/* Creation flags. */
#define POOL_MGR_F_ZERO_ON_FREE 0x1u          /* first word on take, whole element on free */
#define POOL_MGR_F_ALIGN_TO_SIZE 0x2u
#define POOL_MGR_F_ARENA_SHIFT 2              /* bits 2-7: arena = value / 4 - 1; 0 = arena 3 */
#define POOL_MGR_F_ARENA_MASK 0xFCu
#define POOL_MGR_F_ZERO_ON_TAKE 0x400u        /* bit 10 */
#define POOL_MGR_F_NO_LOCK 0x800u             /* bit 11 */
#define POOL_MGR_F_HDR_IN_ELEM_ARENA 0x2000u  /* bit 13 */
#define POOL_MGR_F_EMPTY_FATAL 0x4000u        /* bit 14 */
#define POOL_MGR_F_ALIGN_POW_SHIFT 15         /* bits 15-17: first element aligned to 2^n */
#define POOL_MGR_F_ALIGN_POW_MASK 0x38000u
#define POOL_MGR_F_PAGE_ALIGN 0x100000u       /* bit 20: storage on 4096 bytes */
#define POOL_MGR_F_SET_CLASS_SHIFT 24         /* bits 24-27: arena class of a set's pool 2 */
#define POOL_MGR_F_SET_CLASS_MASK 0xF000000u
#define POOL_MGR_F_NO_FALLBACK 0x10000000u    /* bit 28 */

/* The arena field's value for the soc arena (16 / 4 - 1 = 3). */
#define POOL_MGR_F_ARENA_SOC 16u

/* Creation options. */
#define POOL_MGR_OPT_BITMAP_SCAN 0x1u
#define POOL_MGR_OPT_NO_LIST 0x2u

/* Mode word. */
#define POOL_MGR_MODE_BITMAP 0x1u

#define POOL_MGR_GUARD 0xAA55F00Du
#define POOL_MGR_PAGE 4096u
#define POOL_MGR_SET_POOLS 3
/* pool_mgr_buf_to_index of an element that belongs to no pool of the set. */
#define POOL_MGR_NO_INDEX 0xFFFFFFFFu

struct pool_mgr_pool {
    uint32_t owner;            /* call site that created or last reset the pool */
    pool_mgr_pool *next;       /* global list of pools, newest first */
    uint32_t elem_size;
    uint32_t elem_count;
    uint32_t free_count;
    uint16_t low_free;         /* low-water mark, capped at 0xFFFF */
    uint16_t mode;
    uint32_t alloc_count;
    uint32_t flags;
    uint8_t *first;
    uint8_t *last;
    void *storage;
    void *head;                /* free list, linked through the first word */
    void **link;               /* last link; &head when the list is empty */
    uint32_t spare;
    kora_mutex_t lock;         /* not initialised with POOL_MGR_F_NO_LOCK */
    /* free bitmap of (count + 31) / 32 words, then the guard word */
};
static_assert(offsetof(pool_mgr_pool, low_free) == 20, "pool header layout");
static_assert(offsetof(pool_mgr_pool, first) == 32, "pool header layout");
static_assert(offsetof(pool_mgr_pool, head) == 44, "pool header layout");
static_assert(offsetof(pool_mgr_pool, lock) == 56, "pool header layout");
static_assert(sizeof(pool_mgr_pool) == 72, "pool header is 72 bytes before its bitmap");

inline uint32_t *pool_mgr_bitmap(pool_mgr_pool *p) { return (uint32_t *)(p + 1); }
inline uint32_t pool_mgr_bitmap_words(const pool_mgr_pool *p) { return (p->elem_count + 31) / 32; }

struct pool_mgr_set {
    uint32_t owner;
    pool_mgr_set *next;        /* global list of sets, newest first */
    pool_mgr_pool *pool[POOL_MGR_SET_POOLS];
    pool_mgr_pool *single;     /* the only pool of a one-pool set, else null */
    uint32_t first_index[POOL_MGR_SET_POOLS];
    uint8_t mid;               /* slots by address of their elements */
    uint8_t low;
    uint8_t high;
};
static_assert(sizeof(pool_mgr_set) == 40, "pool set is 40 bytes");

struct pool_mgr_class_array;
typedef uint32_t (*pool_mgr_class_fn)(const pool_mgr_class_array *array, uint32_t size);

struct pool_mgr_class_array {
    uint32_t num;              /* number of classes */
    uint32_t step;             /* element-size step between classes; 0 = irregular */
    pool_mgr_pool **pools;     /* ascending element size */
    pool_mgr_class_fn class_fn;
};
static_assert(sizeof(pool_mgr_class_array) == 16, "size-class array is four words");

/* Words kept for crash analysis. */
struct pool_mgr_dbg {
    pool_mgr_pool *last_free_pool;
    void *last_free_elem;
    void *last_double_free;
    void *last_elem;           /* last element taken, freed or indexed */
};

pool_mgr_pool *pool_mgr_create(uint32_t elem_size, uint32_t count, uint32_t flags, uint32_t options,
                               uint32_t arena_flags);
/* elem_arena and hdr_arena are arena ids (0..16); both get the record depth
 * bits 8-10 of (arena_flags + 0x100). */
pool_mgr_pool *pool_mgr_create_ex(uint32_t elem_size, uint32_t count, uint32_t flags, uint32_t options,
                                  uint32_t arena_flags, uint32_t elem_arena, uint32_t hdr_arena);
void *_pool_alloc(pool_mgr_pool *pool);
void pool_mgr_free_to_pool(pool_mgr_pool *pool, void *elem);
void pool_mgr_reset(pool_mgr_pool *pool);

/* Null when all three counts are 0. */
pool_mgr_set *pool_mgr_pool_set_create(uint32_t elem_size, uint32_t count0, uint32_t count1,
                                       uint32_t count2, uint32_t flags);
/* Priority flags: bit 0 start at slot 0, bit 1 at slot 1, else slot 2;
 * bits 0 and 3 allow falling back to the next slot. */
void *pool_mgr_alloc_by_prio(pool_mgr_set *set, uint32_t prio);
void pool_mgr_free(pool_mgr_set *set, void *elem);
uint32_t pool_mgr_buf_to_index(pool_mgr_set *set, void *elem);
/* Element of a set-wide index: base + size x (index - first) of the pool
 * with the highest first index not above it; null for a null set and for
 * an index past that pool's last element (callers take it as no
 * element). */
void *pool_mgr_elem_by_index(pool_mgr_set *set, uint32_t index);
/* The same lookup under its other name. */
void *pool_mgr_find_pool_for_size(pool_mgr_set *set, uint32_t index);
bool pool_mgr_is_owned(pool_mgr_set *set, void *elem);

uint32_t pool_mgr_class_scan(const pool_mgr_class_array *array, uint32_t size);
uint32_t pool_mgr_class_by_step(const pool_mgr_class_array *array, uint32_t size);
uint32_t pool_mgr_class_search(const pool_mgr_class_array *array, uint32_t size);
/* Fills an array over pools of ascending element size and picks its class function. */
void pool_mgr_class_array_init(pool_mgr_class_array *array, pool_mgr_pool **pools, uint32_t num,
                               uint32_t step);
void *pool_mgr_class_alloc(const pool_mgr_class_array *array, uint32_t size);
void pool_mgr_class_free(void *buf);

void *pool_mgr_arena_alloc(uint32_t bytes);

/* Creates the pool manager's standing pools; the WLAN module init calls it
 * first, once. */
void pool_mgr_init(void);

/* Read access for the crash dump and tests. */
pool_mgr_pool *pool_mgr_pool_list(void);
pool_mgr_set *pool_mgr_set_list(void);
const pool_mgr_dbg *pool_mgr_dbg_get(void);
