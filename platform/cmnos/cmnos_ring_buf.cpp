/*
 * Byte ring buffer.
 *
 * A WLAN layer that queues variable-length records (log records, frames
 * waiting for a peer) creates one ring at start-up; the producer reserves a
 * chunk, fills it and tells the consumer by its own means (a signal or a
 * message); the consumer reads chunks oldest first (cmnos_ring_buf_peek) and
 * releases each when done.  Every chunk carries an 8-byte header {length,
 * reserving call site}.  Where a chunk does not fit before the end of the
 * area the producer leaves the wrap marker 0xAA55F00F and goes on at the
 * start; the area's last word holds the marker from creation on, so a reader
 * arriving there always turns back.
 *
 * One byte always stays free between the write and the read pointer, so
 * equal pointers mean an empty ring.
 *
 * Locking rule: none.  A ring is used by one thread, or by one producer
 * (reserve, shrink) and one consumer (peek, release).  Each side owns one
 * pointer and reads the other's with acquire ordering; it publishes its own
 * with release ordering after the bytes it covers are written.  Releasing the
 * only chunk of a ring without CMNOS_RING_BUF_NO_RESET moves both pointers
 * back to the start, so only rings created with that flag may have their two
 * sides on different threads.  Releasing the latest chunk while older ones
 * remain takes back the reservation: that is the producer's own undo.
 *
 * Allocation failures of the descriptor or area stop the image (the arena
 * allocator never returns null); a full ring returns null.
 */
#include "platform/cmnos/cmnos_ring_buf.h"

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"

namespace {

/* Chunk headers are words; an arena aligned to less still gets words. */
constexpr uint32_t kMinAlign = 4;
/* The area must hold the marker word and at least one smallest chunk. */
constexpr uint32_t kMinSize = 32;

uint32_t *word_at(uint32_t addr)
{
    return reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(addr));
}

uint32_t load_acq(const uint32_t *p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void store_rel(uint32_t *p, uint32_t v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

uint64_t round_up(uint64_t v, uint32_t align) { return (v + align - 1) / align * align; }

uint32_t last_word(const cmnos_ring_buf *ring) { return ring->start + ring->size - 4; }

uint32_t create_align(uint32_t arena, uint32_t flags)
{
    uint32_t align = 0;
    if (flags != 0 && !(flags & CMNOS_RING_BUF_NO_RESET)) {
        if (flags & CMNOS_RING_BUF_ALIGN4)
            align = 4;
        else if (flags & CMNOS_RING_BUF_ALIGN8)
            align = 8;
    }
    if (align == 0) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(arena & CMNOS_ALLOCRAM_ARENA_MASK);
        align = a != nullptr ? a->align : 8;
    }
    return align < kMinAlign ? kMinAlign : align;
}

/* The chunk whose caller bytes begin at chunk, or null when the address
 * cannot be one of this ring's chunks. */
cmnos_ring_buf_chunk_hdr *chunk_hdr(const cmnos_ring_buf *ring, void *chunk)
{
    uint32_t c = (uint32_t)(uintptr_t)chunk;
    if (ring == nullptr || c < ring->start + CMNOS_RING_BUF_HDR_BYTES || c > last_word(ring))
        return nullptr;
    auto *h = reinterpret_cast<cmnos_ring_buf_chunk_hdr *>(static_cast<uintptr_t>(c - CMNOS_RING_BUF_HDR_BYTES));
    uint32_t hdr = c - CMNOS_RING_BUF_HDR_BYTES;
    if (h->length < CMNOS_RING_BUF_HDR_BYTES || h->length > last_word(ring) - hdr)
        return nullptr;
    return h;
}

}  // namespace

cmnos_ring_buf *cmnos_ring_buf_create(uint32_t arena, uint32_t size, uint32_t flags)
{
    uint32_t align = create_align(arena, flags);
    A_ASSERT(size >= kMinSize && size <= 0x7FFFFFFFu);
    size = (uint32_t)round_up(size, align);
    auto *ring = static_cast<cmnos_ring_buf *>(cmnos_allocram_soc_arena(sizeof(cmnos_ring_buf)));
    void *area = cmnos_allocram(arena | CMNOS_RING_BUF_AREA_DEPTH, size, 0);
    ring->align = align;
    ring->size = size;
    ring->flags = flags;
    ring->start = (uint32_t)(uintptr_t)area;
    ring->write = ring->start;
    ring->read = ring->start;
    *word_at(last_word(ring)) = CMNOS_RING_BUF_WRAP_MARKER;
    return ring;
}

void *cmnos_ring_buf_reserve(cmnos_ring_buf *ring, uint32_t bytes)
{
    if (ring == nullptr)
        return nullptr;
    uint64_t need64 = round_up((uint64_t)bytes + CMNOS_RING_BUF_HDR_BYTES, ring->align);
    if (need64 >= ring->size)
        return nullptr;
    uint32_t need = (uint32_t)need64;
    uint32_t w = ring->write;
    uint32_t r = load_acq(&ring->read);
    uint32_t end = ring->start + ring->size;
    if (w >= r && end - w <= need) {
        /* Wrap only when the chunk then fits before the read pointer: leaving
         * the marker and moving to the start regardless would, with the read
         * pointer at the start, make a full ring look empty. */
        if (r <= ring->start || r - ring->start - 1 < need)
            return nullptr;
        *word_at(w) = CMNOS_RING_BUF_WRAP_MARKER;
        w = ring->start;
    }
    int64_t free_bytes = (int64_t)r - (int64_t)w - 1;
    if (free_bytes < 0)
        free_bytes += ring->size;
    if (free_bytes < (int64_t)need)
        return nullptr;
    auto *h = reinterpret_cast<cmnos_ring_buf_chunk_hdr *>(static_cast<uintptr_t>(w));
    h->length = need;
    h->caller = (uint32_t)(uintptr_t)__builtin_return_address(0);
    store_rel(&ring->write, w + need);
    return h + 1;
}

uint32_t cmnos_ring_buf_space(const cmnos_ring_buf *ring)
{
    if (ring == nullptr)
        return 0;
    int64_t start = ring->start, end = start + ring->size;
    int64_t w = ring->write, r = load_acq(&ring->read);
    int64_t room;
    if (r <= w) {
        int64_t tail = end - 12 - w, head = r - 12 - start;
        room = tail > head ? tail : head;
    } else {
        room = r - 12 - w;
    }
    if (room <= 0)
        return 0;
    room = room / ring->align * ring->align;
    return room > ring->align ? (uint32_t)(room - ring->align) : 0;
}

void cmnos_ring_buf_shrink(cmnos_ring_buf *ring, void *chunk, uint32_t new_bytes)
{
    cmnos_ring_buf_chunk_hdr *h = chunk_hdr(ring, chunk);
    if (h == nullptr)
        return;
    uint64_t len = round_up((uint64_t)new_bytes + CMNOS_RING_BUF_HDR_BYTES, ring->align);
    uint32_t hdr = (uint32_t)(uintptr_t)h;
    if (hdr + h->length != ring->write || len >= h->length)
        return;
    uint32_t back = h->length - (uint32_t)len;
    h->length = (uint32_t)len;
    store_rel(&ring->write, ring->write - back);
}

void cmnos_ring_buf_release(cmnos_ring_buf *ring, void *chunk)
{
    cmnos_ring_buf_chunk_hdr *h = chunk_hdr(ring, chunk);
    if (h == nullptr)
        return;
    uint32_t hdr = (uint32_t)(uintptr_t)h;
    uint32_t cend = hdr + h->length;
    uint32_t w = load_acq(&ring->write);
    uint32_t r = ring->read;
    if (cend != w) {
        store_rel(&ring->read, cend);
        return;
    }
    /* The latest chunk: the oldest too when the read pointer is at it, or on
     * a marker with the chunk at the start (a marker alone does not say the
     * ring holds nothing else). */
    bool oldest = hdr == r || (*word_at(r) == CMNOS_RING_BUF_WRAP_MARKER && hdr == ring->start);
    if (!oldest) {
        store_rel(&ring->write, hdr);
        return;
    }
    if (ring->flags & CMNOS_RING_BUF_NO_RESET) {
        store_rel(&ring->read, cend);
        return;
    }
    store_rel(&ring->write, ring->start);
    store_rel(&ring->read, last_word(ring));
}

void *cmnos_ring_buf_peek(const cmnos_ring_buf *ring, uint32_t *bytes)
{
    if (bytes != nullptr)
        *bytes = 0;
    if (ring == nullptr)
        return nullptr;
    uint32_t r = ring->read;
    uint32_t w = load_acq(&ring->write);
    if (r == w)
        return nullptr;
    if (*word_at(r) == CMNOS_RING_BUF_WRAP_MARKER) {
        r = ring->start;
        if (r == w)
            return nullptr;
    }
    auto *h = reinterpret_cast<cmnos_ring_buf_chunk_hdr *>(static_cast<uintptr_t>(r));
    if (bytes != nullptr)
        *bytes = h->length - CMNOS_RING_BUF_HDR_BYTES;
    return h + 1;
}

bool cmnos_ring_buf_contains(const cmnos_ring_buf *ring, const void *addr)
{
    uint32_t a = (uint32_t)(uintptr_t)addr;
    return ring != nullptr && a >= ring->start && a - ring->start < ring->size;
}

bool cmnos_ring_buf_in_area(const cmnos_ring_buf *ring, const void *addr)
{
    return cmnos_ring_buf_contains(ring, addr);
}
