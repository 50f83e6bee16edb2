/*
 * The ring interface (see ring_if.h).
 *
 * Who calls: a creator (HIF's pipe configuration, the HTT target) makes the
 * ring and names each side's thread and signals; then one producer
 * reserves, fills and commits and one consumer peeks, processes and
 * releases, each on its own thread.
 *
 * The threshold signal is raised every time a commit leaves the free
 * entries at or below the consumer's threshold (or a release brings them
 * up to the producer's); the threshold stays as it was set.
 */
#include "pcie_radio/platform/util/ring_if.h"

#include <cstring>

#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"

namespace {

// Builds a ring whose entries are filled and read in place, and moves them between one producer
// and one consumer by index words alone. The producer reserves a run, fills it and commits it,
// which cleans the data from the cache, publishes the index and then signals. The consumer takes
// entries by peek or through the separate next cursor, and only a release gives the slots back.
// One slot always stays empty, so equal indices mean an empty ring and never a full one.
constexpr uint32_t k_idx_hi = 0xFFFF0000u;
constexpr uint32_t k_cache_align = 64;

// The header stores addresses in 32-bit words, so ring memory must lie where an address fits in 32
// bits.
uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

/* A remote ring's bus address as a local pointer; an address that no
 * region holds is the creator's mistake or a peer's corruption. */
uint32_t to_local(uint64_t pa)
{
    uint32_t va = convert_phys_to_virt(pa);
    if (va == MEM_REGION_BAD_VIRT)
        cmnos_assert_fail("ring_if", "ring_if_to_local", __LINE__);
    return va;
}

// Pointers good for one call; with them the code below need not tell local from remote rings.
struct view {
    uint8_t *data;
    ring_if_wblk *w;
    ring_if_rblk *r;
    ring_if_ntf *prod;
    ring_if_ntf *cons;
    uint32_t size;
};

view view_of(const ring_if_hdr *h)
{
    view v;
    if (h->remote) {
        v.data = (uint8_t *)(uintptr_t)to_local(h->data_pa);
        v.w = (ring_if_wblk *)(uintptr_t)to_local(h->wblk_pa);
        v.r = (ring_if_rblk *)(uintptr_t)to_local(h->rblk_pa);
        v.prod = (ring_if_ntf *)(uintptr_t)to_local(h->prod_ntf_pa);
        v.cons = (ring_if_ntf *)(uintptr_t)to_local(h->cons_ntf_pa);
    } else {
        v.data = (uint8_t *)(uintptr_t)h->data;
        v.w = (ring_if_wblk *)(uintptr_t)h->wblk;
        v.r = (ring_if_rblk *)(uintptr_t)h->rblk;
        v.prod = (ring_if_ntf *)(uintptr_t)h->prod_ntf;
        v.cons = (ring_if_ntf *)(uintptr_t)h->cons_ntf;
    }
    v.size = ring_if_size(h);
    return v;
}

/* An index word, reduced into the ring: the other side may be another
 * processor. */
uint32_t idx(const view &v, const uint32_t *w)
{
    // The acquire load pairs with the release store in idx_set, so whoever sees a new index also
    // sees what was written before it. The mask strips the all-ones upper half, and the remainder
    // keeps a bad index inside the data: with 5 slots, 7 becomes 2.
    uint32_t i = __atomic_load_n(w, __ATOMIC_ACQUIRE) & 0xFFFFu;
    return i < v.size ? i : i % v.size;
}
void idx_set(uint32_t *w, uint32_t i) { __atomic_store_n(w, k_idx_hi | i, __ATOMIC_RELEASE); }
// Forward distance round the ring, for indices already below the size: with 5 slots, from 4 to 1
// is 1 + 5 - 4 = 2.
uint32_t dist(const view &v, uint32_t from, uint32_t to) { return to >= from ? to - from : to + v.size - from; }

void clean(const ring_if_hdr *h, const void *p, uint32_t bytes)
{
    // Cache modes 0 and 2 do no maintenance. The zero-length case is normal: a commit that does
    // not wrap passes an empty second run.
    if (h->cache == 1 && bytes != 0)
        (void)kora_mem_cache_clean(addr_of(p), bytes, KORA_CACHE_CLEAN);
}
void inval(const ring_if_hdr *h, const void *p, uint32_t bytes)
{
    if (h->cache == 1 && bytes != 0)
        (void)kora_mem_cache_clean(addr_of(p), bytes, KORA_CACHE_INVALIDATE);
}

void raise(const ring_if_ntf *n, uint32_t which_shift)
{
    // Shift 8 picks the transfer signal and 16 the threshold signal. A new ring has 0xFF in both,
    // so it signals nobody until ring_if_set_notify has run; an id without a thread is ignored.
    uint32_t sig = (n->word >> which_shift) & 0xFFu;
    if (sig == RING_IF_NTF_NONE)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(n->word & 0xFFu);
    if (t != nullptr)
        cmnos_thread_signal_raise(t, sig);
}

uint32_t entry_align(uint32_t code)
{
    if (code == 0)
        return 8;
    if (code <= 7)
        return 1u << code;
    // Alignment 1 turns the rounding of the data address in ring_if_create into a no-op.
    return 1;
}

}  // namespace

ring_if_hdr *ring_if_create(const ring_if_params *p)
{
    const uint32_t size = p->count + 1;
    // The size has to fit the low half of size_wm, so a count of 0xFFFF is refused.
    if (p->entry_size == 0 || size > 0xFFFFu)
        cmnos_assert_fail("ring_if", "ring_init", __LINE__);
    const uint32_t align = entry_align(p->align_code);
    // Room for the 112-byte header plus the worst padding before the data: code 4 aligns to 16,
    // may need 15 bytes and gets 130 - 112 = 18.
    const uint32_t room = p->align_code == 0 ? 122u : p->align_code <= 7 ? 114u + align : 115u;
    const uint32_t bytes = size * p->entry_size + room;
    const bool cached = (p->flags & RING_IF_F_CACHED) != 0;
    const uint32_t arena = p->arena & CMNOS_ALLOCRAM_ARENA_MASK;
    uint8_t *area;
    if (p->ext_alloc != nullptr) {
        area = (uint8_t *)p->ext_alloc(p->ext_arg, bytes, p->entry_size);
        if (area == nullptr)
            cmnos_assert_fail("ring_if", "ring_init", 201);
        memset(area, 0, bytes);
    } else {
        if (arena >= CMNOS_ALLOCRAM_ARENAS)
            cmnos_assert_fail("ring_if", "ring_init", __LINE__);
        area = (uint8_t *)cmnos_allocram_base_with_alignment_recurse(arena | 256u, bytes, cached ? k_cache_align : 4);
    }
    ring_if_hdr *h = (ring_if_hdr *)area;
    memset(h, 0, sizeof *h);
    h->remote = (p->flags & (RING_IF_F_REMOTE | RING_IF_F_REMOTE_UNCACHED)) ? 1 : 0;
    h->local = h->remote ? 0 : 1;
    // The cached flag wins over the uncached remote one, and only mode 1 leads to cache
    // maintenance.
    h->cache = cached ? 1 : (p->flags & RING_IF_F_REMOTE_UNCACHED) ? 2 : 0;
    h->alloc_arg = p->ext_arg;
    h->entry_size = p->entry_size;
    // The low-water mark starts at 0xFFFF, above any possible free count, so the first commit
    // always records a real one.
    h->size_wm = 0xFFFF0000u | size;
    uintptr_t data = (uintptr_t)area + RING_IF_HDR_BYTES;
    // The mask works only for powers of two, which entry_align guarantees. An area at 0x1004 has
    // its header end at 0x1074, and 8-byte alignment moves the data to 0x1078.
    data = (data + align - 1) & ~(uintptr_t)(align - 1);
    h->data = (uint32_t)data;

    // The index blocks never come from the external allocator; in that case they are taken from
    // arena 3 (259 = 256 | 3), as p->arena was not range-checked.
    const uint32_t side_arena = p->ext_alloc != nullptr ? 259u : (arena | 256u);
    ring_if_sides *s = (ring_if_sides *)cmnos_allocram_base_with_alignment_recurse(
        side_arena, sizeof(ring_if_sides), cached ? k_cache_align : 4);
    idx_set(&s->w.commit, 0);
    idx_set(&s->w.reserve, 0);
    idx_set(&s->r.release, 0);
    idx_set(&s->r.peek, 0);
    idx_set(&s->r.next, 0);
    s->prod = {0xFFFFFF00u | 0xFFu, k_idx_hi | RING_IF_THRESH_NONE};
    s->cons = {0xFFFFFF00u | 0xFFu, k_idx_hi | RING_IF_THRESH_NONE};
    h->wblk = addr_of(&s->w);
    h->rblk = addr_of(&s->r);
    h->prod_ntf = addr_of(&s->prod);
    h->cons_ntf = addr_of(&s->cons);
    // view_of reads only these bus addresses on a remote ring, so they must be set before any
    // other ring call.
    if (h->remote) {
        h->data_pa = convert_virt_to_phys(h->data);
        h->wblk_pa = convert_virt_to_phys(h->wblk);
        h->rblk_pa = convert_virt_to_phys(h->rblk);
        h->prod_ntf_pa = convert_virt_to_phys(h->prod_ntf);
        h->cons_ntf_pa = convert_virt_to_phys(h->cons_ntf);
    }
    clean(h, s, sizeof *s);
    if (!(p->flags & RING_IF_F_NO_AUX))
        for (uint32_t &a : h->aux)
            a = addr_of(cmnos_allocram_base_with_alignment_recurse(side_arena, 64, cached ? k_cache_align : 4));
    // Cleaned last, once the bus and auxiliary addresses are in the header, so that a reader
    // outside this cache gets the finished header.
    clean(h, h, sizeof *h);
    return h;
}

void ring_if_set_notify(ring_if_hdr *r, uint32_t side, uint32_t thread_id, uint32_t sig, uint32_t thresh_sig,
                        uint32_t threshold)
{
    view v = view_of(r);
    // The producer's word is raised by releases, the consumer's by commits; any side other than 0
    // selects the consumer.
    ring_if_ntf *n = side == 0 ? v.prod : v.cons;
    n->word = 0xFF000000u | (thresh_sig & 0xFFu) << 16 | (sig & 0xFFu) << 8 | (thread_id & 0xFFu);
    n->threshold = k_idx_hi | (threshold & 0xFFFFu);
    clean(r, n, sizeof *n);
}

void *ring_if_reserve(ring_if_hdr *r, uint32_t *count)
{
    view v = view_of(r);
    const uint32_t res = idx(v, &v.w->reserve);
    const uint32_t rel = idx(v, &v.r->release);
    // Reserved but uncommitted slots count as taken. With 5 slots, release at 2 and reserve at 3,
    // three are free but the run is cut to the two before the end; a second call gets slot 0.
    uint32_t free_n = v.size - 1 - dist(v, rel, res);
    if (free_n > v.size - res)
        free_n = v.size - res;
    uint32_t n = *count < free_n ? *count : free_n;
    *count = n;
    if (n == 0)
        return nullptr;
    uint32_t next = res + n;
    idx_set(&v.w->reserve, next == v.size ? 0 : next);
    return v.data + res * r->entry_size;
}

uint32_t ring_if_write_commit(ring_if_hdr *r, uint32_t n, uint32_t notify)
{
    view v = view_of(r);
    const uint32_t at = idx(v, &v.w->commit);
    /* Never past what was reserved. */
    const uint32_t reserved = dist(v, at, idx(v, &v.w->reserve));
    if (n > reserved)
        n = reserved;
    // The data must reach memory before the index that announces it. A run across the end is
    // cleaned in two parts: with 5 slots, 3 entries from slot 4 are one at the tail and two at the
    // base.
    if (r->cache == 1 && n != 0) {
        uint32_t first = at + n > v.size ? v.size - at : n;
        clean(r, v.data + at * r->entry_size, first * r->entry_size);
        clean(r, v.data, (n - first) * r->entry_size);
    }
    uint32_t next = at + n;
    if (next >= v.size)
        next -= v.size;
    idx_set(&v.w->commit, next);
    inval(r, &v.w->commit, 4);
    // A release store alone does not stay ahead of later loads; the full barrier puts the new
    // index before the signal and before the read of the consumer's release index.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (notify)
        raise(v.cons, 8);
    const uint32_t used = dist(v, idx(v, &v.r->release), next);
    const uint32_t free_n = v.size - 1 - used;
    if (free_n < ring_if_low_water(r))
        r->size_wm = (free_n << 16) | v.size;
    const uint32_t th = v.cons->threshold & 0xFFFFu;
    // With 5 slots and 3 used, one is free, so a threshold of 1 raises the signal and a threshold
    // of 0 does not.
    if (th == RING_IF_THRESH_NONE || th < free_n)
        return used;
    raise(v.cons, 16);
    return used;
}

void *ring_if_peek(ring_if_hdr *r, uint32_t *count)
{
    view v = view_of(r);
    const uint32_t peek = idx(v, &v.r->peek);
    const uint32_t commit = idx(v, &v.w->commit);
    uint32_t avail = dist(v, peek, commit);
    if (avail > v.size - peek)
        avail = v.size - peek;
    uint32_t n = *count < avail ? *count : avail;
    *count = n;
    if (n == 0)
        return nullptr;
    // Drops cached copies so that the entries are read from memory as the producer left them.
    inval(r, v.data + peek * r->entry_size, n * r->entry_size);
    uint32_t next = peek + n;
    // Only the peek index moves; the producer cannot reuse these slots until ring_if_read_release
    // passes them.
    idx_set(&v.r->peek, next == v.size ? 0 : next);
    return v.data + peek * r->entry_size;
}

void *ring_if_get_next(ring_if_hdr *r)
{
    view v = view_of(r);
    const uint32_t next = idx(v, &v.r->next);
    if (next == idx(v, &v.w->commit))
        return nullptr;
    inval(r, v.data + next * r->entry_size, r->entry_size);
    // This cursor is separate from the peek index, so reading through one does not advance the
    // other.
    idx_set(&v.r->next, next + 1 == v.size ? 0 : next + 1);
    return v.data + next * r->entry_size;
}

bool ring_if_cursor_at_commit(const ring_if_hdr *r)
{
    view v = view_of(r);
    return idx(v, &v.r->next) == idx(v, &v.w->commit);
}

uint32_t ring_if_read_release(ring_if_hdr *r, uint32_t n, uint32_t notify)
{
    view v = view_of(r);
    const uint32_t rel = idx(v, &v.r->release);
    const uint32_t commit = idx(v, &v.w->commit);
    /* Never past what was committed. */
    if (n > dist(v, rel, commit))
        n = dist(v, rel, commit);
    const uint32_t next = (rel + n) % v.size;
    const uint32_t cursor = idx(v, &v.r->next);
    if (dist(v, cursor, commit) < dist(v, next, commit))
        idx_set(&v.r->next, next);
    // Entries may be released without having been peeked; the peek index is then pulled forward so
    // it never points at freed slots. With peek at 1, commit at 4 and the new release index at 3,
    // it moves to 3.
    if (dist(v, idx(v, &v.r->peek), commit) > dist(v, next, commit))
        idx_set(&v.r->peek, next);
    // From this store on the producer may overwrite the slots, so the consumer must be done with
    // them before it calls.
    idx_set(&v.r->release, next);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (notify)
        raise(v.prod, 8);
    const uint32_t used = dist(v, next, commit);
    const uint32_t th = v.prod->threshold & 0xFFFFu;
    if (th == RING_IF_THRESH_NONE)
        return used;
    // With 5 slots and one still used, three are free, so a producer threshold of 3 or less raises
    // the signal.
    if (v.size - 1 - used >= th)
        raise(v.prod, 16);
    return used;
}

uint32_t ring_if_num_free(ring_if_hdr *r)
{
    view v = view_of(r);
    // Measured to the reserve index, while ring_if_num_used measures to the commit index: with
    // release 0, commit 1 and reserve 3 in 5 slots, one is free and one used.
    return v.size - 1 - dist(v, idx(v, &v.r->release), idx(v, &v.w->reserve));
}

uint32_t ring_if_num_used(ring_if_hdr *r)
{
    view v = view_of(r);
    return dist(v, idx(v, &v.r->release), idx(v, &v.w->commit));
}

bool ring_if_threshold_reached(ring_if_hdr *r)
{
    view v = view_of(r);
    const uint32_t th = v.cons->threshold & 0xFFFFu;
    if (th == RING_IF_THRESH_NONE)
        return false;
    // The same test that ring_if_write_commit makes, for polling; it raises nothing.
    return v.size - 1 - dist(v, idx(v, &v.r->release), idx(v, &v.w->commit)) <= th;
}
