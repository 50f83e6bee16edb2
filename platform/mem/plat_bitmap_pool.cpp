/*
 * Bitmap pool.
 *
 * A WLAN layer keeps small blobs of varying length (key material, saved
 * information elements) without a heap: the blob is cut into 32-byte pieces
 * placed in whichever of the pool's 32 elements are free, and the 32-bit mask
 * of those elements is the blob's name.  Reading it back copies the pieces in
 * element order, which is the order they were written.  Free elements are
 * always zero, so a blob's last partial piece reads back zero-padded.
 *
 * Locking rule: none; a pool belongs to one thread.  Nothing here fails
 * except an allocation that does not fit, which leaves the pool unchanged.
 */
#include "platform/mem/plat_bitmap_pool.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"

namespace {

uint8_t *elem(const plat_bitmap_pool *pool, uint32_t i)
{
    return pool->storage + i * pool->elem_size;
}

}  // namespace

plat_bitmap_pool *plat_bitmap_pool_init(void)
{
    auto *pool = static_cast<plat_bitmap_pool *>(cmnos_allocram_soc_arena(sizeof(plat_bitmap_pool)));
    pool->in_use = 0;
    pool->elem_count = PLAT_BITMAP_POOL_ELEMS;
    pool->elem_size = PLAT_BITMAP_POOL_ELEM_SIZE;
    pool->storage = static_cast<uint8_t *>(
        cmnos_allocram_soc_arena(PLAT_BITMAP_POOL_ELEMS * PLAT_BITMAP_POOL_ELEM_SIZE));
    memset(pool->storage, 0, PLAT_BITMAP_POOL_ELEMS * PLAT_BITMAP_POOL_ELEM_SIZE);
    return pool;
}

uint32_t plat_bitmap_pool_alloc(plat_bitmap_pool *pool, const void *src, uint32_t length)
{
    if (pool == nullptr || src == nullptr || length == 0)
        return 0;
    const uint8_t *s = static_cast<const uint8_t *>(src);
    uint32_t left = length;
    uint32_t taken = 0;
    for (uint32_t i = 0; i < pool->elem_count && left != 0; i++) {
        if (pool->in_use & (1u << i))
            continue;
        uint32_t n = left < pool->elem_size ? left : pool->elem_size;
        memcpy(elem(pool, i), s, n);
        s += n;
        left -= n;
        taken |= 1u << i;
    }
    if (left != 0) {
        /* Did not fit: the pieces written so far go, so free elements stay zero. */
        for (uint32_t i = 0; i < pool->elem_count; i++)
            if (taken & (1u << i))
                memset(elem(pool, i), 0, pool->elem_size);
        return 0;
    }
    pool->in_use |= taken;
    return taken;
}

void plat_bitmap_pool_copy(const plat_bitmap_pool *pool, void *dst, uint32_t mask)
{
    if (pool == nullptr || dst == nullptr)
        return;
    uint8_t *d = static_cast<uint8_t *>(dst);
    for (uint32_t i = 0; i < pool->elem_count; i++) {
        if (!(mask & (1u << i)))
            continue;
        memcpy(d, elem(pool, i), pool->elem_size);
        d += pool->elem_size;
    }
}

void plat_bitmap_pool_free(plat_bitmap_pool *pool, uint32_t mask)
{
    if (pool == nullptr)
        return;
    for (uint32_t i = 0; i < pool->elem_count; i++) {
        if (!(mask & pool->in_use & (1u << i)))
            continue;
        memset(elem(pool, i), 0, pool->elem_size);
    }
    pool->in_use &= ~mask;
}
