/*
 * Bitmap pool: a variable-length blob stored across up to 32 fixed 32-byte
 * elements that need not be adjacent, named by the mask of its elements.
 */
#pragma once

#include <cstdint>

#define PLAT_BITMAP_POOL_ELEMS 32u
#define PLAT_BITMAP_POOL_ELEM_SIZE 32u

struct plat_bitmap_pool {
    uint32_t in_use;      /* bit i: element i holds part of a blob */
    uint32_t elem_count;  /* 32 */
    uint32_t elem_size;   /* 32 bytes */
    uint8_t *storage;     /* elem_count * elem_size bytes */
};
static_assert(sizeof(plat_bitmap_pool) == 16, "four words");

/* Descriptor and storage from the soc arena (which never returns null). */
plat_bitmap_pool *plat_bitmap_pool_init(void);
/* Copies length bytes of src into free elements, lowest first; returns their
 * mask, or 0 when length is 0, pool or src is null, or too few are free. */
uint32_t plat_bitmap_pool_alloc(plat_bitmap_pool *pool, const void *src, uint32_t length);
/* Copies the elements of mask, lowest first, to consecutive elem_size
 * places of dst (dst must hold popcount(mask) * elem_size bytes). */
void plat_bitmap_pool_copy(const plat_bitmap_pool *pool, void *dst, uint32_t mask);
/* Zeroes the elements of mask and frees them. */
void plat_bitmap_pool_free(plat_bitmap_pool *pool, uint32_t mask);
