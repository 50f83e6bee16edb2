/*
 * Byte ring buffer: variable-length chunks from one contiguous area, handed
 * out and given back in FIFO order.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Written where a chunk would have started: the next one is at the start. */
#define CMNOS_RING_BUF_WRAP_MARKER 0xAA55F00Fu
#define CMNOS_RING_BUF_HDR_BYTES 8u

/* Flags of cmnos_ring_buf_create and of the descriptor. */
#define CMNOS_RING_BUF_NO_RESET 0x1u    /* bit 0: an emptied ring keeps its pointers */
#define CMNOS_RING_BUF_ALIGN4 0x10u     /* bit 4: 4-byte chunks */
#define CMNOS_RING_BUF_ALIGN8 0x100u    /* bit 8: 8-byte chunks */
/* Arena-id bit the area is requested with (one caller recorded). */
#define CMNOS_RING_BUF_AREA_DEPTH 0x100u

struct cmnos_ring_buf {
    uint32_t align;    /* chunk lengths are multiples of this */
    uint32_t size;     /* bytes of the area; its last word holds the wrap marker */
    uint32_t flags;
    uint32_t start;
    uint32_t write;    /* producer's: where the next chunk goes */
    uint32_t read;     /* consumer's: the oldest chunk, or a wrap marker */
};
static_assert(sizeof(cmnos_ring_buf) == 24, "six words");
static_assert(offsetof(cmnos_ring_buf, write) == 16 && offsetof(cmnos_ring_buf, read) == 20,
              "pointer words");

/* Chunk header, in front of the caller's bytes. */
struct cmnos_ring_buf_chunk_hdr {
    uint32_t length;   /* whole chunk, header included, a multiple of the alignment */
    uint32_t caller;   /* code address of the reserving call site */
};
static_assert(sizeof(cmnos_ring_buf_chunk_hdr) == CMNOS_RING_BUF_HDR_BYTES, "two words");

/* The descriptor comes from the soc arena, the area from arena (with the
 * depth bit set); both allocations stop the image when exhausted. */
cmnos_ring_buf *cmnos_ring_buf_create(uint32_t arena, uint32_t size, uint32_t flags);
/* The address after a new chunk's header, or null when it does not fit. */
void *cmnos_ring_buf_reserve(cmnos_ring_buf *ring, uint32_t bytes);
/* The largest request that can currently succeed (0 when none can). */
uint32_t cmnos_ring_buf_space(const cmnos_ring_buf *ring);
/* Shortens the most recently reserved chunk; any other chunk is left as is. */
void cmnos_ring_buf_shrink(cmnos_ring_buf *ring, void *chunk, uint32_t new_bytes);
/* Gives back a chunk; chunks are released in the order reserved. */
void cmnos_ring_buf_release(cmnos_ring_buf *ring, void *chunk);
/* The consumer's view: the oldest unreleased chunk's bytes, or null when the
 * ring is empty; *bytes (when given) receives its length less the header. */
void *cmnos_ring_buf_peek(const cmnos_ring_buf *ring, uint32_t *bytes);
/* Whether addr lies in [start, start + size). */
bool cmnos_ring_buf_contains(const cmnos_ring_buf *ring, const void *addr);
bool cmnos_ring_buf_in_area(const cmnos_ring_buf *ring, const void *addr);
