/*
 * The plain ring: ring_if's index arithmetic on a caller-owned record,
 * without notification, cache maintenance or shared memory.
 *
 * Who calls it: the PHY/RF layer's component objects keep short histories
 * in it (put, then take everything at once when a dump asks) and small
 * work queues (reserve/advance on one side, peek/advance on the other),
 * on the owner's thread or under the owner's lock.  Runs are contiguous,
 * never wrapping, as in ring_if.  Never fails; an index word that a
 * caller has damaged is reduced into the slot range before use.
 */
#include "platform/util/ring_if.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"

namespace {

uint32_t pdist(const plain_ring *r, uint32_t from, uint32_t to)
{
    return (to % r->slots + r->slots - from % r->slots) % r->slots;
}

}  // namespace

void plain_ring_init(plain_ring *r, void *base, uint32_t entry_size, uint32_t slots)
{
    A_ASSERT(r != nullptr && base != nullptr && slots != 0 && entry_size != 0);
    memset(r, 0, sizeof(*r));
    r->base = (uint8_t *)base;
    r->entry_size = entry_size;
    r->slots = slots;
}

uint32_t plain_ring_put(plain_ring *r, const void *src, uint32_t n)
{
    if (n > r->slots)
        return 0;
    const uint8_t *s = (const uint8_t *)src;
    uint32_t w = r->write % r->slots;
    uint32_t first = n < r->slots - w ? n : r->slots - w;
    memcpy(r->base + w * r->entry_size, s, (size_t)first * r->entry_size);
    memcpy(r->base, s + first * r->entry_size, (size_t)(n - first) * r->entry_size);
    r->dirty = 1;
    r->write = (w + n) % r->slots;
    return n;
}

void *plain_ring_reserve(plain_ring *r, uint32_t *count)
{
    uint32_t want = *count;
    *count = 0;
    uint32_t resv = r->reserve % r->slots;
    uint32_t room = r->slots - 1 - pdist(r, r->release, resv);
    uint32_t n = want < room ? want : room;
    if (n > r->slots - resv)
        n = r->slots - resv;
    if (n == 0)
        return nullptr;
    r->reserve = (resv + n) % r->slots;
    *count = n;
    return r->base + resv * r->entry_size;
}

void *plain_ring_peek(plain_ring *r, uint32_t *count)
{
    uint32_t want = *count;
    *count = 0;
    uint32_t peek = r->peek % r->slots;
    uint32_t avail = pdist(r, peek, r->write);
    uint32_t n = want < avail ? want : avail;
    if (n > r->slots - peek)
        n = r->slots - peek;
    if (n == 0)
        return nullptr;
    r->peek = (peek + n) % r->slots;
    *count = n;
    return r->base + peek * r->entry_size;
}

void plain_ring_advance(plain_ring *r, uint32_t n, uint32_t side)
{
    if (side == PLAIN_RING_SIDE_WRITE)
        r->write = (r->write % r->slots + n % r->slots) % r->slots;
    else
        r->release = (r->release % r->slots + n % r->slots) % r->slots;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

uint32_t plain_ring_take_all(plain_ring *r, void *dst, uint32_t *out_count)
{
    size_t bytes = (size_t)r->slots * r->entry_size;
    memcpy(dst, r->base, bytes);
    memset(r->base, 0, bytes);
    r->write = 0;
    r->reserve = 0;
    r->release = 0;
    r->peek = 0;
    r->dirty = 0;
    if (out_count)
        *out_count = r->slots;
    return r->slots;
}
