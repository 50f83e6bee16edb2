/*
 * ring_if: single-producer, single-consumer rings of fixed-size entries.
 *
 * Who calls it: a creator (a WLAN layer's init, the multi-link set-up)
 * makes the ring and names each side's thread and signal bits; then one
 * producer thread reserves, fills and commits, and one consumer thread
 * peeks (or reads one at a time) and releases.  Either side may be a WLAN
 * thread of this image, the MAC, or the other radio image through shared
 * memory; a side of the other image is woken through the multi-link
 * doorbell, a local side by a signal bit of its WLAN thread.
 *
 * Locking rule: no locks.  The head record is written by the producer
 * only, the tail record by the consumer only.  Commit and release are
 * stored with release ordering after the entries they cover, and each side
 * reads the other's index with acquire ordering, so a side never sees an
 * index before the entries behind it.
 *
 * What must never fail: reserve, commit, peek and release are the data
 * path of every ring user and never block (except reserve_wait in mode 2,
 * on purpose) and never hand out a slot outside the ring.  A count beyond
 * what the side holds is cut to it, so a caller's mistake cannot make the
 * ring publish entries nobody wrote or free entries nobody read.  In a
 * shared ring the index words come from memory the other image writes:
 * every index read is reduced into the slot range before it is used.
 */
#include "platform/util/ring_if.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_allocram.h"

#include "kora/kora.h"

namespace {

constexpr uint32_t kDefaultAlign = 8;
constexpr uint32_t kCacheObjAlign = 64;
constexpr uint32_t kAttrBytes = 8;
constexpr uint32_t kIdxBytes = 12;

/* ---- addresses ------------------------------------------------------------------ */

/* A shared ring keeps physical addresses: translate on every use, since
 * the window they lie in may be mapped at another place later. */
inline void *ring_va(const ring_if *r, uint32_t addr, uint64_t pa)
{
    if (__builtin_expect(!r->shared, 1))
        return (void *)(uintptr_t)addr;
    uint32_t va = platform_phys_to_virt(pa);
    A_ASSERT(va != PLAT_PHYS_TO_VIRT_NONE);
    return (void *)(uintptr_t)va;
}

uint8_t *ring_entries(const ring_if *r) { return (uint8_t *)ring_va(r, r->base, r->base_pa); }
ring_if_head *ring_head(const ring_if *r) { return (ring_if_head *)ring_va(r, r->head, r->head_pa); }
ring_if_tail *ring_tail(const ring_if *r) { return (ring_if_tail *)ring_va(r, r->tail, r->tail_pa); }

ring_if_attr *ring_attr(const ring_if *r, uint32_t side)
{
    if (side == RING_IF_PRODUCER)
        return (ring_if_attr *)ring_va(r, r->prod_attr, r->prod_attr_pa);
    return (ring_if_attr *)ring_va(r, r->cons_attr, r->cons_attr_pa);
}

/* ---- cache ---------------------------------------------------------------------- */

void ring_clean_lines(const void *p, uint32_t bytes)
{
    cmnos_cache_clean_range(p, bytes);
}

void ring_inval_lines(const void *p, uint32_t bytes)
{
    cmnos_cache_inval_range(p, bytes);
}

/* Most rings are between threads of this image: the mode test stays
 * inline so that they pay nothing for it. */
inline void ring_clean(const ring_if *r, const void *p, uint32_t bytes)
{
    if (__builtin_expect(r->cache_mode, 0) && bytes != 0)
        cmnos_cache_clean_range(p, bytes);
}

inline void ring_inval(const ring_if *r, const void *p, uint32_t bytes)
{
    if (__builtin_expect(r->cache_mode, 0) && bytes != 0)
        ring_inval_lines(p, bytes);
}

/* Cleans or invalidates n entries from slot idx, in two ranges when they
 * wrap. */
void ring_entries_maint(const ring_if *r, uint32_t idx, uint32_t n, bool clean)
{
    if (!r->cache_mode || n == 0)
        return;
    uint8_t *e = ring_entries(r);
    uint32_t first = n;
    if (idx + n > r->slots)
        first = r->slots - idx;
    void (*op)(const void *, uint32_t) = clean ? ring_clean_lines : ring_inval_lines;
    op(e + idx * r->entry_size, first * r->entry_size);
    if (n > first)
        op(e, (n - first) * r->entry_size);
}

/* ---- indexes -------------------------------------------------------------------- */

/* An index word of the other side (or of the other image): acquire, and
 * reduced into the slot range so that a bad word cannot reach past the
 * entries. */
uint32_t idx_load(const ring_if *r, const uint32_t *w)
{
    uint32_t v = __atomic_load_n(w, __ATOMIC_ACQUIRE) & 0xFFFFu;
    return v < r->slots ? v : v % r->slots;
}

/* An index word of this side, kept in range by this side. */
uint32_t idx_own(const ring_if *r, const uint32_t *w)
{
    uint32_t v = *w;
    return v < r->slots ? v : v % r->slots;
}

uint32_t idx_add(const ring_if *r, uint32_t idx, uint32_t n)
{
    uint32_t v = idx + n;
    return v < r->slots ? v : v - r->slots;
}

void idx_publish(uint32_t *w, uint32_t v)
{
    __atomic_store_n(w, v, __ATOMIC_RELEASE);
}

/* Both indexes below the slot count. */
uint32_t ring_dist(const ring_if *r, uint32_t from, uint32_t to)
{
    return to >= from ? to - from : to + r->slots - from;
}

/* The full barrier before a notification matters where the other side is
 * the MAC or the other image; between two threads of this image the
 * release store and the signal's own ordering already publish the entries. */
void ring_barrier(const ring_if *r)
{
    if (r->cache_mode || r->shared)
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

/* ---- notification --------------------------------------------------------------- */

ring_if_doorbell_fn ring_if_doorbell;

void ring_doorbell(uint32_t producer_tid, uint32_t consumer_tid, uint32_t signal)
{
    const ring_if_doorbell_fn fn = __atomic_load_n(&ring_if_doorbell, __ATOMIC_ACQUIRE);
    if (fn != nullptr)
        fn(producer_tid, consumer_tid, signal);
}

/* Wakes the side whose attribute is given with bit; 0xFF (or any bit a
 * signal object does not have) sends nothing. */
void ring_notify(const ring_if *r, const ring_if_attr *a, uint32_t bit)
{
    if (bit == RING_IF_NO_SIG)
        return;
    if (r->notify_mode == 1) {
        ring_doorbell(ring_attr(r, RING_IF_PRODUCER)->thread_id, ring_attr(r, RING_IF_CONSUMER)->thread_id, bit);
        return;
    }
    cmnos_thread_blk *t = cmnos_thread_get_by_id(a->thread_id);
    if (t == nullptr)
        return;
    cmnos_thread_signal_raise(t->sig, bit);
}

void stats_thresh(const ring_if *r, ring_if_stats *s, uint32_t threshold)
{
    /* A threshold at or past the slot count still lands in the top bucket. */
    uint32_t b = threshold * RING_IF_THRESH_BUCKETS / r->slots;
    if (b >= RING_IF_THRESH_BUCKETS)
        b = RING_IF_THRESH_BUCKETS - 1;
    s->thresh[b]++;
}

/* ---- creation ------------------------------------------------------------------- */

uint32_t entry_align(uint32_t pow2)
{
    if (pow2 == 0)
        return kDefaultAlign;
    if (pow2 >= RING_IF_ALIGN_NONE_MIN)
        return 1;
    return 1u << pow2;
}

void *side_alloc(uint32_t arena, uint32_t bytes)
{
    return cmnos_allocram(arena, bytes, 0);
}

void attr_defaults(ring_if_attr *a)
{
    a->thresh_sig = RING_IF_NO_SIG;
    a->full_sig = RING_IF_NO_SIG;
    a->threshold = RING_IF_NO_THRESHOLD;
}

uint64_t phys_of(const void *p)
{
    return platform_virt_to_phys((uint32_t)(uintptr_t)p);
}

}  // namespace

void ring_if_doorbell_set(ring_if_doorbell_fn fn) { __atomic_store_n(&ring_if_doorbell, fn, __ATOMIC_RELEASE); }

ring_if *ring_if_init(const ring_if_params *p)
{
    A_ASSERT(p != nullptr);
    A_ASSERT(p->entries >= 1 && p->entries <= RING_IF_MAX_ENTRIES);
    A_ASSERT(p->entry_size != 0);
    uint32_t slots = p->entries + 1;
    uint64_t area64 = (uint64_t)slots * p->entry_size;
    A_ASSERT(area64 <= 0x7FFFFFFFu);

    uint32_t ealign = entry_align(p->align_pow2);
    bool cache = (p->options & RING_IF_OPT_CACHE) != 0;
    uint32_t oalign = cache ? kCacheObjAlign : kDefaultAlign;
    uint32_t lead = (uint32_t)sizeof(ring_if) + ealign - 1;
    uint32_t bytes = lead + (uint32_t)area64;

    ring_if *ring;
    if (p->arena >= RING_IF_ARENA_CALLBACK_MIN) {
        A_ASSERT(p->alloc != nullptr);
        ring = (ring_if *)p->alloc(p->alloc_ctx, bytes, oalign);
        A_ASSERT_AT(ring, 201);
        memset(ring, 0, bytes);
    } else {
        ring = (ring_if *)cmnos_allocram(p->arena, bytes, oalign);
        memset(ring, 0, sizeof(*ring));
    }

    uintptr_t ents = ((uintptr_t)(ring + 1) + ealign - 1) & ~(uintptr_t)(ealign - 1);
    uint32_t side_arena = p->arena >= RING_IF_ARENA_CALLBACK_MIN ? CMNOS_ALLOCRAM_SOC_ARENA : p->arena;
    /* The other image reaches a shared ring's words only where it maps
     * memory of this one: a creator that places the ring itself places
     * them too. */
    const bool side_cb =
        p->arena >= RING_IF_ARENA_CALLBACK_MIN && (p->options & (RING_IF_OPT_REMOTE | RING_IF_OPT_SHARED));
    auto side = [&](uint32_t bytes) {
        if (!side_cb)
            return side_alloc(side_arena, bytes);
        void *m = p->alloc(p->alloc_ctx, bytes, kDefaultAlign);
        A_ASSERT_AT(m, 201);
        return m;
    };
    auto *pa = (ring_if_attr *)side(kAttrBytes);
    auto *ca = (ring_if_attr *)side(kAttrBytes);
    auto *hd = (ring_if_head *)side(kIdxBytes);
    auto *tl = (ring_if_tail *)side(kIdxBytes);
    memset(pa, 0, kAttrBytes);
    memset(ca, 0, kAttrBytes);
    memset(hd, 0, kIdxBytes);
    memset(tl, 0, kIdxBytes);
    attr_defaults(pa);
    attr_defaults(ca);

    ring->entry_size = p->entry_size;
    ring->slots = (uint16_t)slots;
    ring->low_free = 0xFFFF;
    ring->owner = p->alloc_ctx;
    ring->no_owner = p->alloc_ctx == nullptr ? 1 : 0;
    ring->notify_mode = (p->options & RING_IF_OPT_REMOTE) ? 1 : 0;
    ring->cache_mode = cache ? 1 : 0;

    if (p->options & (RING_IF_OPT_REMOTE | RING_IF_OPT_SHARED)) {
        /* The other image reaches these through its own mapping: keep the
         * bus addresses and translate on every access. */
        ring->base_pa = phys_of((void *)ents);
        ring->prod_attr_pa = phys_of(pa);
        ring->cons_attr_pa = phys_of(ca);
        ring->head_pa = phys_of(hd);
        ring->tail_pa = phys_of(tl);
        ring->base = (uint32_t)ring->base_pa;
        ring->prod_attr = (uint32_t)ring->prod_attr_pa;
        ring->cons_attr = (uint32_t)ring->cons_attr_pa;
        ring->head = (uint32_t)ring->head_pa;
        ring->tail = (uint32_t)ring->tail_pa;
        ring->shared = 1;
    } else {
        ring->base = (uint32_t)ents;
        ring->prod_attr = (uint32_t)(uintptr_t)pa;
        ring->cons_attr = (uint32_t)(uintptr_t)ca;
        ring->head = (uint32_t)(uintptr_t)hd;
        ring->tail = (uint32_t)(uintptr_t)tl;
    }

    if (cache) {
        ring_clean(ring, pa, kAttrBytes);
        ring_clean(ring, ca, kAttrBytes);
        ring_clean(ring, hd, kIdxBytes);
        ring_clean(ring, tl, kIdxBytes);
        ring_inval(ring, (void *)ents, (uint32_t)area64);
    }
    return ring;
}

void ring_if_set_ptr_attr(ring_if *r, uint32_t side, uint32_t thread_id, uint32_t sig)
{
    ring_if_attr *a = ring_attr(r, side);
    a->thread_id = (uint8_t)thread_id;
    a->sig = (uint8_t)sig;
    ring_clean(r, a, kAttrBytes);
}

void ring_if_set_threshold_attr(ring_if *r, uint32_t side, uint32_t sig, uint32_t threshold)
{
    ring_if_attr *a = ring_attr(r, side);
    a->thresh_sig = (uint8_t)sig;
    a->threshold = (uint16_t)threshold;
    ring_clean(r, a, kAttrBytes);
}

void ring_if_set_full_attr(ring_if *r, uint32_t side, uint32_t sig)
{
    ring_if_attr *a = ring_attr(r, side);
    a->full_sig = (uint8_t)sig;
    ring_clean(r, a, kAttrBytes);
}

void ring_if_reset(ring_if *r)
{
    if (r->slots == 0)
        return;
    uint8_t *e = ring_entries(r);
    memset(e, 0, (size_t)r->slots * r->entry_size);
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    h->commit = 0;
    h->reserve = 0;
    memset(t, 0, sizeof(*t));
    ring_clean(r, e, r->slots * r->entry_size);
    ring_clean(r, h, kIdxBytes);
    ring_clean(r, t, kIdxBytes);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

/* ---- producer ------------------------------------------------------------------- */

uint32_t ring_if_num_free(ring_if *r)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, t, kIdxBytes);
    uint32_t used = ring_dist(r, idx_load(r, &t->release), idx_own(r, &h->reserve));
    return r->slots - 1u - used;
}

void *ring_if_reserve(ring_if *r, uint32_t *count)
{
    uint32_t want = *count;
    *count = 0;
    if (want == 0)
        return nullptr;
    ring_if_head *h = ring_head(r);
    uint32_t resv = idx_own(r, &h->reserve);
    uint32_t room = ring_if_num_free(r);
    if (room == 0)
        return nullptr;
    uint32_t n = want < room ? want : room;
    /* A run never wraps: callers fill it as one array. */
    if (n > r->slots - resv)
        n = r->slots - resv;
    h->reserve = idx_add(r, resv, n);
    *count = n;
    return ring_entries(r) + resv * r->entry_size;
}

void *ring_if_reserve_wait(ring_if *r, uint32_t *count, uint32_t mode)
{
    uint32_t want = *count;
    void *e = ring_if_reserve(r, count);
    if (e != nullptr || want == 0)
        return e;

    ring_if_attr *cons = ring_attr(r, RING_IF_CONSUMER);
    ring_inval(r, cons, kAttrBytes);
    r->prod_stats.full++;
    ring_notify(r, cons, cons->full_sig);
    if (mode != RING_IF_WAIT_BLOCK)
        return nullptr;

    ring_if_attr *prod = ring_attr(r, RING_IF_PRODUCER);
    cmnos_thread_blk *me = cmnos_thread_get_current();
    /* Only a WLAN thread can be woken, and only through a real bit: a
     * wait that nobody can end is refused instead. */
    if (me == nullptr || me->reserved != 0 || prod->sig >= 64)
        return nullptr;
    r->prod_stats.wait++;
    prod->thread_id = (uint8_t)me->thread_id;
    ring_clean(r, prod, kAttrBytes);
    for (;;) {
        uint32_t bit;
        cmnos_thread_signal_wait_timeout(1ULL << prod->sig, 0, &bit, nullptr);
        *count = want;
        e = ring_if_reserve(r, count);
        if (e != nullptr)
            break;
    }
    r->prod_stats.wake++;
    return e;
}

uint32_t ring_if_write(ring_if *r, uint32_t count, uint32_t notify)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    uint32_t commit = idx_own(r, &h->commit);
    uint32_t reserved = ring_dist(r, commit, idx_own(r, &h->reserve));
    if (count > reserved)
        count = reserved;

    ring_entries_maint(r, commit, count, true);
    commit = idx_add(r, commit, count);
    idx_publish(&h->commit, commit);
    ring_clean(r, h, kIdxBytes);
    ring_barrier(r);

    ring_if_attr *cons = ring_attr(r, RING_IF_CONSUMER);
    ring_inval(r, cons, kAttrBytes);
    if (notify)
        ring_notify(r, cons, cons->sig);

    ring_inval(r, t, kIdxBytes);
    uint32_t free_n = r->slots - 1u - ring_dist(r, idx_load(r, &t->release), commit);
    if (free_n < r->low_free)
        r->low_free = (uint16_t)free_n;
    if (cons->threshold != RING_IF_NO_THRESHOLD && free_n <= cons->threshold) {
        ring_notify(r, cons, cons->thresh_sig);
        stats_thresh(r, &r->prod_stats, cons->threshold);
    }
    return free_n;
}

/* ---- consumer ------------------------------------------------------------------- */

void *ring_if_peek(ring_if *r, uint32_t *count)
{
    uint32_t want = *count;
    *count = 0;
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, h, kIdxBytes);
    uint32_t peek = idx_own(r, &t->peek);
    uint32_t avail = ring_dist(r, peek, idx_load(r, &h->commit));
    if (avail == 0 || want == 0)
        return nullptr;
    uint32_t n = want < avail ? want : avail;
    if (n > r->slots - peek)
        n = r->slots - peek;
    t->peek = idx_add(r, peek, n);
    ring_entries_maint(r, peek, n, false);
    ring_inval(r, &t->peek, sizeof(t->peek));
    *count = n;
    return ring_entries(r) + peek * r->entry_size;
}

uint32_t ring_if_peek_skip(ring_if *r, uint32_t count)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, h, kIdxBytes);
    uint32_t peek = idx_own(r, &t->peek);
    uint32_t avail = ring_dist(r, peek, idx_load(r, &h->commit));
    uint32_t n = count < avail ? count : avail;
    t->peek = idx_add(r, peek, n);
    return n;
}

uint32_t ring_if_get_peek_idx(ring_if *r) { return idx_own(r, &ring_tail(r)->peek); }

uint32_t ring_if_get_release_idx(ring_if *r) { return idx_own(r, &ring_tail(r)->release); }

void ring_if_set_peek_idx(ring_if *r, uint32_t value)
{
    if (value < r->slots)
        ring_tail(r)->peek = value;
}

void ring_if_advance(ring_if *r, uint32_t count, uint32_t notify)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, h, kIdxBytes);
    uint32_t commit = idx_load(r, &h->commit);
    uint32_t rel = idx_own(r, &t->release);
    uint32_t held = ring_dist(r, rel, commit);
    if (count > held)
        count = held;
    rel = idx_add(r, rel, count);

    /* A one-at-a-time reader left behind the released run (in ring order
     * between commit and the new release index) restarts at the release
     * index: what lies behind it is free again. */
    uint32_t next = idx_own(r, &t->next);
    if (ring_dist(r, rel, next) > ring_dist(r, rel, commit))
        t->next = rel;
    idx_publish(&t->release, rel);
    ring_clean(r, t, kIdxBytes);
    ring_barrier(r);

    ring_if_attr *prod = ring_attr(r, RING_IF_PRODUCER);
    ring_inval(r, prod, kAttrBytes);
    if (notify)
        ring_notify(r, prod, prod->sig);
    uint32_t free_n = r->slots - 1u - ring_dist(r, rel, commit);
    if (prod->threshold != RING_IF_NO_THRESHOLD && free_n >= prod->threshold) {
        ring_notify(r, prod, prod->thresh_sig);
        stats_thresh(r, &r->cons_stats, prod->threshold);
    }
}

uint32_t ring_if_has_pending(ring_if *r)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, h, kIdxBytes);
    return ring_dist(r, idx_own(r, &t->next), idx_load(r, &h->commit)) != 0 ? 1 : 0;
}

uint32_t ring_if_num_pending(ring_if *r)
{
    ring_if_head *h = ring_head(r);
    ring_if_tail *t = ring_tail(r);
    ring_inval(r, h, kIdxBytes);
    return ring_dist(r, idx_own(r, &t->next), idx_load(r, &h->commit));
}

void *ring_if_get_next(ring_if *r)
{
    if (!ring_if_has_pending(r))
        return nullptr;
    ring_if_tail *t = ring_tail(r);
    uint32_t next = idx_own(r, &t->next);
    t->next = idx_add(r, next, 1);
    ring_entries_maint(r, next, 1, false);
    return ring_entries(r) + next * r->entry_size;
}

/* ---- indexes -------------------------------------------------------------------- */

uint32_t ring_if_get_index(ring_if *r, uint32_t which)
{
    ring_if_head *h = ring_head(r);
    ring_inval(r, h, kIdxBytes);
    if (which == RING_IF_IDX_COMMIT)
        return idx_load(r, &h->commit);
    if (which == RING_IF_IDX_RESERVE)
        return idx_load(r, &h->reserve);
    return 0xFFFFFFFFu;
}

uint32_t ring_if_get_commit_idx(ring_if *r) { return ring_if_get_index(r, RING_IF_IDX_COMMIT); }
uint32_t ring_if_get_reserve_idx(ring_if *r) { return ring_if_get_index(r, RING_IF_IDX_RESERVE); }

int ring_if_set_read_idx(ring_if *r, uint32_t value)
{
    if (value >= r->slots)
        return -1;
    ring_if_head *h = ring_head(r);
    idx_publish(&h->reserve, value);
    ring_clean(r, h, kIdxBytes);
    return 0;
}

void *ring_if_entry_addr(ring_if *r, uint32_t index)
{
    if (index >= r->slots)
        return nullptr;
    return ring_entries(r) + index * r->entry_size;
}

uint32_t ring_if_get_base(ring_if *r)
{
    return r->cons_attr;
}

/* ---- the other image ------------------------------------------------------------ */

void ring_if_remote_notify(ring_if *r, uint32_t sig)
{
    ring_if_attr *prod = ring_attr(r, RING_IF_PRODUCER);
    ring_if_attr *cons = ring_attr(r, RING_IF_CONSUMER);
    ring_inval(r, prod, kAttrBytes);
    ring_inval(r, cons, kAttrBytes);
    ring_doorbell(prod->thread_id, cons->thread_id, sig);
}

void ring_if_remote_notify_if_not_full(ring_if *r)
{
    if (ring_if_num_free(r) == 0)
        return;
    ring_if_attr *cons = ring_attr(r, RING_IF_CONSUMER);
    ring_inval(r, cons, kAttrBytes);
    ring_if_remote_notify(r, cons->sig);
}

/* ---- waiting for entries ------------------------------------------------------ */

#define RING_IF_WAIT_STEP_US 100u

uint32_t cmnos_ring_read_wait(ring_if *ring, uint32_t entry_bytes, uint32_t timeout_us, void *out, uint32_t *count)
{
    const uint32_t want = count != nullptr ? *count : 0;
    if (count != nullptr)
        *count = 0;
    const uint64_t start = cmnos_time_us();
    for (;;) {
        const uint32_t pending = ring != nullptr ? ring_if_num_pending(ring) : 0;
        if (pending != 0) {
            if (out == nullptr || entry_bytes == 0) {
                if (count != nullptr)
                    *count = pending;
                return 0;
            }
            uint32_t got = 0;
            uint8_t *dst = static_cast<uint8_t *>(out);
            while (got < want) {
                uint32_t n = want - got;
                const void *e = ring_if_peek(ring, &n);
                if (e == nullptr || n == 0)
                    break;
                memcpy(dst + (size_t)got * entry_bytes, e, (size_t)n * entry_bytes);
                ring_if_advance(ring, n, 0); /* the peek has moved past them */
                got += n;
            }
            if (count != nullptr)
                *count = got;
            return 0;
        }
        if (cmnos_time_us() - start >= timeout_us)
            return 1;
        cmnos_delay_us((int32_t)RING_IF_WAIT_STEP_US);
    }
}
