/*
 * The buffer ring of the PCIe-radio image (source buf_ring): a byte ring
 * from which variable-size message buffers are taken in order and given
 * back oldest first (or the newest again).  The HTT message buffers and
 * the WLAN control layer's message queues come from it.
 *
 * Each record is an 8-byte header {record bytes rounded up to the ring's
 * alignment, the code address of the allocator's caller's caller}
 * followed by the caller's bytes; the caller's pointer points after the
 * header.  Where the next record does not fit at the tail, the wrap marker
 * 0xAA55F00F is written where the data ends and the record starts at the
 * base; the last word of the area holds the marker from creation.
 *
 * The same source allocates the pool manager's set descriptors: cleared,
 * 8-byte aligned, from arena 3.
 *
 * Locking rule: one mutex, created with the first ring, serialises every
 * buffer ring.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define BUF_RING_WRAP_MARKER 0xAA55F00Fu
#define BUF_RING_HDR_BYTES 8u
/* Flags bit 0: releasing the only record moves the read pointer to the
 * write pointer instead of resetting both. */
#define BUF_RING_F_KEEP_POS 0x01u
#define BUF_RING_F_ALIGN4 0x10u
#define BUF_RING_F_ALIGN8 0x100u

struct buf_ring {
    uint32_t align;
    uint32_t size;
    uint32_t flags;
    uint8_t *base;
    uint8_t *wr; /* next free byte */
    uint8_t *rd; /* oldest record, or the wrap marker before it */
};
static_assert(sizeof(buf_ring) == 24, "descriptor of six words");

/* The descriptor from arena 3 and the data area from arena (arena | 256);
 * never null (the allocator stops the image when it cannot serve). */
buf_ring *buf_ring_create(uint32_t arena, uint32_t bytes, uint32_t flags);
/* n bytes after a record header, or null when the ring has no room. */
void *buf_ring_alloc(buf_ring *ring, uint32_t n);
/* Grows the newest record to n bytes in place when the room allows it;
 * never shrinks.  The pointer, or null when it cannot grow. */
void *buf_ring_extend(buf_ring *ring, void *p, uint32_t n);
void buf_ring_release(buf_ring *ring, void *p);
/* The largest contiguous free space less 12, rounded down to the
 * alignment, less one alignment unit when positive. */
int32_t buf_ring_largest(buf_ring *ring);

/* A set descriptor of the pool manager's set creation: bytes from arena 3,
 * cleared and 8-byte aligned; never null (the allocator stops the image
 * when it cannot serve). */
void *pool_mgr_set_desc_alloc(uint32_t bytes);
