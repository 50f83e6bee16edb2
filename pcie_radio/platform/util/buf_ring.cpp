/*
 * The buffer ring (see buf_ring.h).
 *
 * Who calls: the HTT target and the WLAN control layer, on any WLAN
 * thread; every call takes the one buffer-ring mutex.
 *
 * Free space: a record needs (n + 8) rounded up to the alignment.  While
 * the read pointer trails the write pointer, the tail must be strictly
 * larger than the record, else the record wraps to the base (the marker
 * goes where the data ends).  The room before the read pointer is always
 * one byte short of it, so the write pointer never catches the read
 * pointer.
 */
#include "pcie_radio/platform/util/buf_ring.h"

#include <cstring>

#include "core/err/cmnos_callers.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "types/le_bytes.h"

namespace {

kora_mutex_t g_lock;
bool g_lock_ready;

struct guard {
    guard() { kora_mutex_lock(&g_lock); }
    ~guard() { kora_mutex_unlock(&g_lock); }
};

uint32_t round_up(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

using le::rd32;
using le::wr32;

uint8_t *last_word(const buf_ring *r) { return r->base + r->size - 4; }
uint8_t *area_end(const buf_ring *r) { return r->base + r->size; }

}  // namespace

buf_ring *buf_ring_create(uint32_t arena, uint32_t bytes, uint32_t flags)
{
    if (!g_lock_ready) {
        kora_mutex_init(&g_lock);
        g_lock_ready = true;
    }
    uint32_t align = 8;
    if (flags == 0 || (flags & BUF_RING_F_KEEP_POS)) {
        uint32_t id = arena & CMNOS_ALLOCRAM_ARENA_MASK;
        align = id < CMNOS_ALLOCRAM_ARENAS && cmnos_allocram_arenas[id].align == 4 ? 4 : 8;
    } else if (flags & BUF_RING_F_ALIGN4) {
        align = 4;
    }
    buf_ring *r = (buf_ring *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(buf_ring), 4);
    r->align = align;
    r->size = round_up(bytes < 2 * align ? 2 * align : bytes, align);
    r->flags = flags;
    r->base = (uint8_t *)cmnos_allocram_base_with_alignment_recurse(arena | 256u, r->size, align);
    r->wr = r->base;
    r->rd = last_word(r);
    wr32(r->rd, BUF_RING_WRAP_MARKER);
    return r;
}

void *buf_ring_alloc(buf_ring *r, uint32_t n)
{
    const uint32_t need = round_up(n + BUF_RING_HDR_BYTES, r->align);
    if (need < n)
        return nullptr;
    uint32_t callers[2] = {0, 0};
    cmnos_callers_get(__builtin_frame_address(0), callers, 2);
    guard g;
    uint8_t *start = r->wr;
    if (r->rd <= r->wr && (uint32_t)(area_end(r) - r->wr) <= need) {
        /* The oldest record at the base leaves no room there: the marker
         * would otherwise send the record over it. */
        if (r->rd == r->base)
            return nullptr;
        wr32(r->wr, BUF_RING_WRAP_MARKER);
        start = r->base;
    }
    int64_t free_bytes = (int64_t)(r->rd - start) - 1;
    if (free_bytes < 0)
        free_bytes += r->size;
    if ((int64_t)need > free_bytes)
        return nullptr;
    wr32(start, need);
    wr32(start + 4, callers[1]);
    r->wr = start + need;
    return start + BUF_RING_HDR_BYTES;
}

void *buf_ring_extend(buf_ring *r, void *p, uint32_t n)
{
    if (p == nullptr)
        return nullptr;
    guard g;
    uint8_t *hdr = (uint8_t *)p - BUF_RING_HDR_BYTES;
    const uint32_t size = rd32(hdr);
    if (hdr + size != r->wr)
        return nullptr;
    const uint32_t need = round_up(n + BUF_RING_HDR_BYTES, r->align);
    if (need <= size)
        return p;
    /* Up to one byte short of the read pointer, or strictly inside the
     * tail. */
    const uint8_t *limit = r->rd > hdr ? r->rd - 1 : area_end(r) - 1;
    if (hdr + need > limit)
        return nullptr;
    wr32(hdr, need);
    r->wr = hdr + need;
    return p;
}

void buf_ring_release(buf_ring *r, void *p)
{
    if (p == nullptr)
        return;
    guard g;
    uint8_t *hdr = (uint8_t *)p - BUF_RING_HDR_BYTES;
    uint8_t *end = hdr + rd32(hdr);
    if (end == r->wr) {
        const bool oldest = hdr == r->rd || (hdr == r->base && rd32(r->rd) == BUF_RING_WRAP_MARKER);
        if (!oldest) {
            r->wr = hdr;
        } else if (r->flags & BUF_RING_F_KEEP_POS) {
            r->rd = end;
        } else {
            r->wr = r->base;
            r->rd = last_word(r);
        }
        return;
    }
    r->rd = end;
}

int32_t buf_ring_largest(buf_ring *r)
{
    guard g;
    int32_t largest;
    if (r->rd > r->wr) {
        largest = (int32_t)(r->rd - r->wr);
    } else {
        int32_t tail = (int32_t)(area_end(r) - r->wr);
        int32_t head = (int32_t)(r->rd - r->base);
        largest = tail > head ? tail : head;
    }
    largest = (largest - 12) & ~(int32_t)(r->align - 1);
    if (largest > 0)
        largest -= (int32_t)r->align;
    return largest;
}

void *pool_mgr_set_desc_alloc(uint32_t bytes) { return cmnos_allocram_base_with_alignment_recurse(3, bytes, 8); }
