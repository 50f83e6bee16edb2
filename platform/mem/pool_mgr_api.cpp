/*
 * Pool manager: fixed-size elements for the whole WLAN image.
 *
 * Start-up code creates pools, pool sets and size-class arrays (the thread
 * table, the state machines, the WLAN_HIF thread init); from then on any
 * thread takes and returns elements.  Each element's state is kept twice,
 * on a FIFO free list linked through the element's first word and in a
 * free bitmap, so that a double free shows in the bitmap before it can
 * corrupt the list.  A pool allocated by bitmap scan keeps no list at all:
 * its taken elements belong to their users, so no link may be written
 * into them.
 *
 * Locking rule: every pool operation that reads or changes the list, the
 * bitmap or the counters holds the pool's own mutex (none for pools
 * created with POOL_MGR_F_NO_LOCK, whose users serialise).  Set and class
 * operations take no lock of their own: they only read what creation
 * wrote.  The global lists change only during creation (single-threaded
 * start-up).
 *
 * Never fails: creation (arena exhaustion and an oversized pool stop the
 * image); a refused free leaves the pool as it was.
 */
#include "platform/mem/pool_mgr_api.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/plat_pool_tbl.h"

#define POOL_MGR_LOG_MODULE 0
#define POOL_MGR_LOG_LEVEL 5
#define POOL_MGR_ARENA_FLAGS_SET 512u

static pool_mgr_pool *pool_mgr_pools;
static pool_mgr_set *pool_mgr_sets;
static pool_mgr_dbg pool_mgr_dbg_words;

/* Arena values (flags bits 2-7) of a set's third pool, by arena class 2..13. */
static const uint8_t pool_mgr_set_class_arena[12] = {4, 4, 8, 8, 16, 4, 8, 4, 8, 0x38, 0x3C, 0x40};

/* ---- small rules ---------------------------------------------------------------- */

static uint32_t pool_mgr_addr(const void *p) { return (uint32_t)(uintptr_t)p; }

static uint32_t pool_mgr_flags_arena(uint32_t flags)
{
    uint32_t v = flags & POOL_MGR_F_ARENA_MASK;
    return v == 0 ? CMNOS_ALLOCRAM_SOC_ARENA : v / 4 - 1;
}

static uint32_t pool_mgr_depth_bits(uint32_t arena_flags)
{
    return (arena_flags + 0x100u) & CMNOS_ALLOCRAM_DEPTH_MASK;
}

static bool pool_mgr_has_list(const pool_mgr_pool *p) { return (p->mode & POOL_MGR_MODE_BITMAP) == 0; }

static void pool_mgr_lock(pool_mgr_pool *p)
{
    if (!(p->flags & POOL_MGR_F_NO_LOCK))
        kora_mutex_lock(&p->lock);
}

static void pool_mgr_unlock(pool_mgr_pool *p)
{
    if (!(p->flags & POOL_MGR_F_NO_LOCK))
        kora_mutex_unlock(&p->lock);
}

static uint8_t *pool_mgr_elem_at(const pool_mgr_pool *p, uint32_t idx) { return p->first + idx * p->elem_size; }

/* Links are read and written bytewise: an element size need not be a
 * multiple of the word size. */
static void *pool_mgr_link_get(const void *at)
{
    void *v;
    memcpy(&v, at, sizeof(v));
    return v;
}

static void pool_mgr_link_set(void *at, const void *v) { memcpy(at, &v, sizeof(v)); }

static void pool_mgr_list_clear(pool_mgr_pool *p)
{
    p->head = nullptr;
    p->link = &p->head;
}

/* Element idx becomes free: listed (list pools) and marked.  Lock held. */
static void pool_mgr_put(pool_mgr_pool *p, uint32_t idx)
{
    uint8_t *e = pool_mgr_elem_at(p, idx);
    if (p->flags & POOL_MGR_F_ZERO_ON_FREE)
        memset(e, 0, p->elem_size);
    if (pool_mgr_has_list(p)) {
        pool_mgr_link_set(e, nullptr);
        pool_mgr_link_set(p->link, e);
        p->link = (void **)e;
    }
    p->free_count++;
    pool_mgr_bitmap(p)[idx / 32] |= 1u << (idx % 32);
}

static void pool_mgr_populate(pool_mgr_pool *p)
{
    for (uint32_t i = 0; i < p->elem_count; i++)
        pool_mgr_put(p, i);
}

/* ---- creation ------------------------------------------------------------------- */

static uint32_t pool_mgr_storage_align(uint32_t flags, uint32_t options)
{
    if ((flags & POOL_MGR_F_PAGE_ALIGN) || (options & POOL_MGR_OPT_NO_LIST))
        return POOL_MGR_PAGE;
    uint32_t pow = (flags & POOL_MGR_F_ALIGN_POW_MASK) >> POOL_MGR_F_ALIGN_POW_SHIFT;
    return pow != 0 ? 1u << pow : 0;
}

static uint8_t *pool_mgr_first_elem(void *storage, uint32_t size, uint32_t flags)
{
    uint32_t s = pool_mgr_addr(storage);
    uint32_t pow = (flags & POOL_MGR_F_ALIGN_POW_MASK) >> POOL_MGR_F_ALIGN_POW_SHIFT;
    if (pow != 0)
        return (uint8_t *)(uintptr_t)((s + (1u << pow) - 1) & ~((1u << pow) - 1));
    if (flags & POOL_MGR_F_ALIGN_TO_SIZE)
        return (uint8_t *)(uintptr_t)((s + size - 1) & (0u - size));
    return (uint8_t *)storage;
}

/* The storage must stay below 2^32 bytes: a truncated product would carve
 * a short area and hand out elements beyond it. */
static uint32_t pool_mgr_storage_bytes(uint32_t size, uint32_t count, uint32_t flags)
{
    uint64_t product = (uint64_t)size * count;
    if (product > 0xFFFFFFFFull)
        WLAN_LOG(POOL_MGR_LOG_MODULE, POOL_MGR_LOG_LEVEL,
                 "product resulting in buffer overflow: num_of_elem * elem_sz = 0x%x", (uint32_t)product);
    A_ASSERT(product <= 0xFFFFFFFFull);
    uint64_t bytes = product + ((flags & POOL_MGR_F_ALIGN_TO_SIZE) ? size : 0);
    A_ASSERT(bytes <= 0xFFFFFFFFull);
    return (uint32_t)bytes;
}

static pool_mgr_pool *pool_mgr_create_core(uint32_t owner, uint32_t size, uint32_t count, uint32_t flags,
                                           uint32_t options, uint32_t arena_flags, uint32_t elem_arena,
                                           uint32_t hdr_arena)
{
    /* The free list lives in the elements' first word. */
    A_ASSERT(size >= sizeof(void *));
    uint32_t bytes = pool_mgr_storage_bytes(size, count, flags);
    uint32_t words = (count + 31) / 32;
    uint32_t depth = pool_mgr_depth_bits(arena_flags);

    auto *p = (pool_mgr_pool *)cmnos_allocram(hdr_arena | depth, sizeof(pool_mgr_pool) + (words + 1) * 4, 0);
    p->elem_size = size;
    p->elem_count = count;
    pool_mgr_list_clear(p);
    p->flags = flags;
    pool_mgr_bitmap(p)[words] = POOL_MGR_GUARD;
    if (options & (POOL_MGR_OPT_BITMAP_SCAN | POOL_MGR_OPT_NO_LIST))
        p->mode |= POOL_MGR_MODE_BITMAP;

    p->storage = cmnos_allocram(elem_arena | depth, bytes, pool_mgr_storage_align(flags, options));
    p->first = pool_mgr_first_elem(p->storage, size, flags);
    p->last = count == 0 ? p->first : p->first + (count - 1) * size;

    if (!(flags & POOL_MGR_F_NO_LOCK))
        kora_mutex_init(&p->lock);
    pool_mgr_populate(p);
    p->low_free = p->free_count > 0xFFFF ? 0xFFFF : (uint16_t)p->free_count;
    p->owner = owner;
    p->next = pool_mgr_pools;
    pool_mgr_pools = p;
    (void)plat_pool_tbl_add(p);
    return p;
}

__attribute__((noinline)) pool_mgr_pool *pool_mgr_create_ex(uint32_t elem_size, uint32_t count, uint32_t flags,
                                                            uint32_t options, uint32_t arena_flags,
                                                            uint32_t elem_arena, uint32_t hdr_arena)
{
    uint32_t owner = pool_mgr_addr(__builtin_return_address(0));
    return pool_mgr_create_core(owner, elem_size, count, flags, options, arena_flags, elem_arena, hdr_arena);
}

__attribute__((noinline)) pool_mgr_pool *pool_mgr_create(uint32_t elem_size, uint32_t count, uint32_t flags,
                                                         uint32_t options, uint32_t arena_flags)
{
    uint32_t owner = pool_mgr_addr(__builtin_return_address(0));
    uint32_t elem_arena = pool_mgr_flags_arena(flags);
    uint32_t hdr_arena = (flags & POOL_MGR_F_HDR_IN_ELEM_ARENA) ? elem_arena : CMNOS_ALLOCRAM_SOC_ARENA;
    return pool_mgr_create_core(owner, elem_size, count, flags, options, arena_flags, elem_arena, hdr_arena);
}

void *pool_mgr_arena_alloc(uint32_t bytes)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 0);
}

/* ---- take, free, reset ---------------------------------------------------------- */

/* Index of the lowest free element by the bitmap, or count when none. */
static uint32_t pool_mgr_scan(pool_mgr_pool *p)
{
    const uint32_t *bm = pool_mgr_bitmap(p);
    for (uint32_t w = 0; w < pool_mgr_bitmap_words(p); w++) {
        if (bm[w] != 0)
            return w * 32 + (uint32_t)__builtin_ctz(bm[w]);
    }
    return p->elem_count;
}

/* Unlinks and returns the list head's index, or count when the list is empty. */
static uint32_t pool_mgr_unlink_head(pool_mgr_pool *p)
{
    auto *e = (uint8_t *)p->head;
    if (e == nullptr)
        return p->elem_count;
    p->head = pool_mgr_link_get(e);
    if (p->head == nullptr)
        p->link = &p->head;
    return (uint32_t)(e - p->first) / p->elem_size;
}

static void pool_mgr_took(pool_mgr_pool *p, uint32_t idx)
{
    uint8_t *e = pool_mgr_elem_at(p, idx);
    if (p->flags & POOL_MGR_F_ZERO_ON_FREE)
        memset(e, 0, sizeof(uint32_t));
    if (p->flags & POOL_MGR_F_ZERO_ON_TAKE)
        memset(e, 0, p->elem_size);
    p->alloc_count++;
    pool_mgr_bitmap(p)[idx / 32] &= ~(1u << (idx % 32));
    uint32_t old = p->free_count--;
    if (old <= p->low_free)
        p->low_free = (uint16_t)p->free_count;
    pool_mgr_dbg_words.last_elem = e;
}

void *_pool_alloc(pool_mgr_pool *pool)
{
    pool_mgr_lock(pool);
    uint32_t idx = pool_mgr_has_list(pool) ? pool_mgr_unlink_head(pool) : pool_mgr_scan(pool);
    if (idx >= pool->elem_count) {
        pool_mgr_unlock(pool);
        A_ASSERT_AT(!(pool->flags & POOL_MGR_F_EMPTY_FATAL), 704);
        return nullptr;
    }
    pool_mgr_took(pool, idx);
    pool_mgr_unlock(pool);
    return pool_mgr_elem_at(pool, idx);
}

/* Index of an element of this pool, or count for an address that is not
 * the start of one of its elements. */
static uint32_t pool_mgr_index_of(const pool_mgr_pool *p, const void *elem)
{
    uint32_t a = pool_mgr_addr(elem);
    if (p->elem_count == 0 || a < pool_mgr_addr(p->first) || a > pool_mgr_addr(p->last))
        return p->elem_count;
    uint32_t off = a - pool_mgr_addr(p->first);
    if (off % p->elem_size != 0)
        return p->elem_count;
    return off / p->elem_size;
}

static bool pool_mgr_is_free(pool_mgr_pool *p, uint32_t idx)
{
    return (pool_mgr_bitmap(p)[idx / 32] >> (idx % 32)) & 1u;
}

void pool_mgr_free_to_pool(pool_mgr_pool *pool, void *elem)
{
    uint32_t idx = pool_mgr_index_of(pool, elem);
    pool_mgr_lock(pool);
    bool foreign = idx >= pool->elem_count;
    bool twice = !foreign && pool_mgr_is_free(pool, idx);
    if (!foreign && !twice) {
        pool_mgr_put(pool, idx);
        pool_mgr_dbg_words.last_free_pool = pool;
        pool_mgr_dbg_words.last_free_elem = elem;
        pool_mgr_dbg_words.last_elem = elem;
    }
    if (twice)
        pool_mgr_dbg_words.last_double_free = elem;
    pool_mgr_unlock(pool);
    if (foreign || twice)
        cmnos_error_trace_record();
}

__attribute__((noinline)) void pool_mgr_reset(pool_mgr_pool *pool)
{
    uint32_t owner = pool_mgr_addr(__builtin_return_address(0));
    pool_mgr_lock(pool);
    pool_mgr_list_clear(pool);
    uint32_t *bm = pool_mgr_bitmap(pool);
    uint32_t words = pool_mgr_bitmap_words(pool);
    for (uint32_t w = 0; w < words; w++) {
        if (bm[w] != 0)
            bm[w] = 0;
    }
    bm[words] = POOL_MGR_GUARD;
    pool->free_count = 0;
    pool_mgr_populate(pool);
    pool->low_free = pool->free_count > 0xFFFF ? 0xFFFF : (uint16_t)pool->free_count;
    pool->owner = owner;
    pool_mgr_unlock(pool);
}

/* ---- pool sets ------------------------------------------------------------------ */

static uint32_t pool_mgr_third_flags(uint32_t flags)
{
    uint32_t n = (flags & POOL_MGR_F_SET_CLASS_MASK) >> POOL_MGR_F_SET_CLASS_SHIFT;
    uint32_t arena = (n >= 2 && n <= 13) ? pool_mgr_set_class_arena[n - 2] : POOL_MGR_F_ARENA_SOC;
    return (flags & ~POOL_MGR_F_ARENA_MASK) | arena;
}

/* Orders the present slots by the address of their elements, so that an
 * element's pool is found with two comparisons whichever arenas the pools
 * came from.  With fewer than three pools the middle is the low one. */
static void pool_mgr_set_order(pool_mgr_set *s)
{
    uint8_t slot[POOL_MGR_SET_POOLS];
    uint32_t n = 0;
    for (uint8_t i = 0; i < POOL_MGR_SET_POOLS; i++) {
        if (s->pool[i] == nullptr)
            continue;
        uint32_t j = n++;
        while (j > 0 && pool_mgr_addr(s->pool[slot[j - 1]]->last) > pool_mgr_addr(s->pool[i]->last)) {
            slot[j] = slot[j - 1];
            j--;
        }
        slot[j] = i;
    }
    s->low = slot[0];
    s->high = slot[n - 1];
    s->mid = n == 3 ? slot[1] : slot[0];
}

pool_mgr_set *pool_mgr_pool_set_create(uint32_t elem_size, uint32_t count0, uint32_t count1, uint32_t count2,
                                       uint32_t flags)
{
    if (count0 == 0 && count1 == 0 && count2 == 0)
        return nullptr;
    auto *s = (pool_mgr_set *)pool_mgr_arena_alloc(sizeof(pool_mgr_set));
    s->owner = pool_mgr_addr(__builtin_return_address(0));
    uint32_t front = flags;
    if ((front & POOL_MGR_F_ARENA_MASK) == 0)
        front |= POOL_MGR_F_ARENA_SOC;
    const uint32_t counts[POOL_MGR_SET_POOLS] = {count0, count1, count2};
    const uint32_t slot_flags[POOL_MGR_SET_POOLS] = {front, front, pool_mgr_third_flags(flags)};
    uint32_t index = 0;
    uint32_t present = 0;
    for (uint32_t i = 0; i < POOL_MGR_SET_POOLS; i++) {
        s->first_index[i] = index;
        if (counts[i] == 0)
            continue;
        s->pool[i] = pool_mgr_create(elem_size, counts[i], slot_flags[i], 0, POOL_MGR_ARENA_FLAGS_SET);
        index += counts[i];
        present++;
    }
    pool_mgr_set_order(s);
    s->single = present == 1 ? s->pool[s->low] : nullptr;
    s->next = pool_mgr_sets;
    pool_mgr_sets = s;
    return s;
}

/* Slot of the pool whose range an address falls in (it may still be no
 * element of that pool: the pool's own checks decide). */
static uint32_t pool_mgr_slot_of(const pool_mgr_set *s, const void *elem)
{
    const pool_mgr_pool *mid = s->pool[s->mid];
    if (pool_mgr_addr(elem) < pool_mgr_addr(mid->first))
        return s->low;
    if (pool_mgr_addr(elem) > pool_mgr_addr(mid->last))
        return s->high;
    return s->mid;
}

void *pool_mgr_alloc_by_prio(pool_mgr_set *set, uint32_t prio)
{
    if (set->single != nullptr)
        return _pool_alloc(set->single);
    uint32_t slot = (prio & 1u) ? 0 : (prio & 2u) ? 1 : 2;
    bool may_fall_back = (prio & 0x9u) != 0;
    for (; slot < POOL_MGR_SET_POOLS; slot++) {
        pool_mgr_pool *p = set->pool[slot];
        if (p == nullptr)
            continue;
        void *e = _pool_alloc(p);
        if (e != nullptr)
            return e;
        if (!may_fall_back || (p->flags & POOL_MGR_F_NO_FALLBACK))
            return nullptr;
    }
    return nullptr;
}

void pool_mgr_free(pool_mgr_set *set, void *elem)
{
    pool_mgr_pool *p = set->single != nullptr ? set->single : set->pool[pool_mgr_slot_of(set, elem)];
    pool_mgr_free_to_pool(p, elem);
}

uint32_t pool_mgr_buf_to_index(pool_mgr_set *set, void *elem)
{
    uint32_t slot = pool_mgr_slot_of(set, elem);
    const pool_mgr_pool *p = set->pool[slot];
    uint32_t idx = pool_mgr_index_of(p, elem);
    if (idx >= p->elem_count) {
        cmnos_error_trace_record();
        return POOL_MGR_NO_INDEX;
    }
    pool_mgr_dbg_words.last_elem = elem;
    return idx + set->first_index[slot];
}

void *pool_mgr_elem_by_index(pool_mgr_set *set, uint32_t index)
{
    if (set == nullptr)
        return nullptr;
    /* The pool with the highest first index not above the index.  An
     * index comes from outside too (a status word the MAC wrote): one past
     * that pool's last element, or below every pool, names none, never
     * memory beyond the pools. */
    for (int slot = POOL_MGR_SET_POOLS - 1; slot >= 0; slot--) {
        const pool_mgr_pool *p = set->pool[slot];
        if (p == nullptr || set->first_index[slot] > index)
            continue;
        uint32_t local = index - set->first_index[slot];
        if (local >= p->elem_count)
            return nullptr;
        void *e = pool_mgr_elem_at(p, local);
        pool_mgr_dbg_words.last_elem = e;
        return e;
    }
    return nullptr;
}

void *pool_mgr_find_pool_for_size(pool_mgr_set *set, uint32_t index) { return pool_mgr_elem_by_index(set, index); }

bool pool_mgr_is_owned(pool_mgr_set *set, void *elem)
{
    /* A one-pool set has that pool as low, middle and high. */
    uint32_t slot = pool_mgr_slot_of(set, elem);
    return slot == 0 || slot == 1;
}

/* ---- size classes --------------------------------------------------------------- */

uint32_t pool_mgr_class_scan(const pool_mgr_class_array *array, uint32_t size)
{
    uint32_t c = 0;
    while (c < array->num && array->pools[c]->elem_size < size)
        c++;
    return c;
}

uint32_t pool_mgr_class_by_step(const pool_mgr_class_array *array, uint32_t size)
{
    uint32_t base = array->pools[0]->elem_size;
    if (size <= base)
        return 0;
    return (size - base + array->step - 1) / array->step;
}

uint32_t pool_mgr_class_search(const pool_mgr_class_array *array, uint32_t size)
{
    uint32_t lo = 0;
    uint32_t hi = array->num;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (array->pools[mid]->elem_size < size)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void pool_mgr_class_array_init(pool_mgr_class_array *array, pool_mgr_pool **pools, uint32_t num, uint32_t step)
{
    array->num = num;
    array->step = step;
    array->pools = pools;
    if (step != 0)
        array->class_fn = pool_mgr_class_by_step;
    else if (num > 4)
        array->class_fn = pool_mgr_class_search;
    else
        array->class_fn = pool_mgr_class_scan;
}

void *pool_mgr_class_alloc(const pool_mgr_class_array *array, uint32_t size)
{
    /* The pool word goes in front; a size near 2^32 would wrap to a small class. */
    if (size > 0xFFFFFFFFu - sizeof(uint32_t) || array->num == 0)
        return nullptr;
    for (uint32_t c = array->class_fn(array, size + sizeof(uint32_t)); c < array->num; c++) {
        auto *e = (uint8_t *)_pool_alloc(array->pools[c]);
        if (e == nullptr)
            continue;
        pool_mgr_link_set(e, array->pools[c]);
        return e + sizeof(uint32_t);
    }
    return nullptr;
}

void pool_mgr_class_free(void *buf)
{
    uint8_t *e = (uint8_t *)buf - sizeof(uint32_t);
    pool_mgr_free_to_pool((pool_mgr_pool *)pool_mgr_link_get(e), e);
}

/* ---- read access ---------------------------------------------------------------- */

pool_mgr_pool *pool_mgr_pool_list(void) { return pool_mgr_pools; }
pool_mgr_set *pool_mgr_set_list(void) { return pool_mgr_sets; }
const pool_mgr_dbg *pool_mgr_dbg_get(void) { return &pool_mgr_dbg_words; }

/* There is no standing pool: the init has nothing to create. */
void pool_mgr_init(void)
{
}
