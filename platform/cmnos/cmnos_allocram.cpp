/*
 * Arena allocator of the WLAN code.
 *
 * The platform's region set-up describes the 17 arenas (start, size,
 * alignment, fallback arena) before the first allocation, through
 * cmnos_allocram_arena_init.  From then on any thread allocates: a request
 * is carved off the front of its arena (bump allocation, nothing is ever
 * freed), zeroed unless the caller asks not to, cleaned from the cache for
 * arena 1 (memory shared with DMA), and recorded with its callers in a
 * history ring of 5500 records that survives into the crash dump.  An
 * exhausted arena passes the request on: the soc arena (3) to its
 * fallback, any other arena to the soc arena when the request allows it
 * (flag bit 6, once), else to its fallback.  An arena whose fallback is
 * itself ends the chain; running out there stops the image, so callers
 * never test for null.
 *
 * Locking rule: each arena has its own mutex, held while its descriptor is
 * read and changed, and released before the request moves on to the next
 * arena, so allocations from different arenas run in parallel and no two
 * arena locks are ever held at once.  The history ring has its own mutex,
 * taken after the arena's is released.  The failure slot and the logging
 * switch are written without a lock: the first is written only on the way
 * to a stop, the second is a single word set once.
 */
#include "platform/cmnos/cmnos_allocram.h"

#include <cstring>

#include "core/err/cmnos_callers.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"

#define CMNOS_ALLOCRAM_EARLY_MS 0x7CFu      /* "at start": the first 1999 ms */
#define CMNOS_ALLOCRAM_LOG_MODULE 0
#define CMNOS_ALLOCRAM_INIT_ROUND 64u

static cmnos_allocram_arena cmnos_allocram_arenas[CMNOS_ALLOCRAM_ARENAS];
/* A zero-filled mutex is a free lock, so an arena never set up still locks. */
static kora_mutex_t cmnos_allocram_locks[CMNOS_ALLOCRAM_ARENAS];
static uint32_t cmnos_allocram_shortfall[CMNOS_ALLOCRAM_ARENAS];
static cmnos_allocram_hist cmnos_allocram_history;
static cmnos_allocram_hist_rec cmnos_allocram_fail;
static uint32_t cmnos_allocram_log_each;
/* System tick of the first allocation, plus one (0: none yet). */
static uint64_t cmnos_allocram_start_tick1;

/* What one request carries from arena to arena. */
struct cmnos_allocram_req {
    uint32_t flags;        /* bit 6 is cleared once used */
    uint32_t bytes;
    uint32_t align;
    uint32_t depth;
    uint32_t callers[CMNOS_ALLOCRAM_CALLERS];
};

/* ---- small rules ---------------------------------------------------------------- */

static uint64_t cmnos_allocram_round_up(uint64_t v, uint32_t align)
{
    if (align <= 1)
        return v;
    return (v + align - 1) / align * align;
}

/* A requested alignment above the arena's pads the start to it; a start
 * already aligned pads a whole alignment, not nothing. */
static uint32_t cmnos_allocram_pad(uint32_t current, uint32_t req_align, uint32_t arena_align)
{
    if (req_align <= arena_align)
        return 0;
    return req_align - current % req_align;
}

/* The start is the first system tick the allocator sees, which is the
 * image's start-up: the first allocations come from the start-up code. */
static bool cmnos_allocram_early(void)
{
    uint64_t now = kora_timer_get_ticks();
    uint64_t unset = 0;
    __atomic_compare_exchange_n(&cmnos_allocram_start_tick1, &unset, now + 1, false,
                                __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    uint64_t start = __atomic_load_n(&cmnos_allocram_start_tick1, __ATOMIC_SEQ_CST) - 1;
    uint64_t ms = (now - start) / (KORA_TICKS_PER_SEC / 1000);
    return ms <= CMNOS_ALLOCRAM_EARLY_MS;
}

static uint32_t cmnos_allocram_packed(const cmnos_allocram_req *req, uint32_t served)
{
    uint32_t w = req->flags & CMNOS_ALLOCRAM_ARENA_MASK;
    w |= (served & 0xFFu) << CMNOS_ALLOCRAM_PK_SERVED_SHIFT;
    w |= (req->depth & 7u) << CMNOS_ALLOCRAM_PK_DEPTH_SHIFT;
    if (cmnos_allocram_early())
        w |= CMNOS_ALLOCRAM_PK_EARLY;
    return w;
}

/* ---- callers ---------------------------------------------------------------------- */

/* Depth 0 or 1 records three callers, 2 or 3 five; a larger depth is not
 * one the system knows: it is logged and only the innermost is kept. */
static void cmnos_allocram_callers(cmnos_allocram_req *req, const void *frame)
{
    uint32_t want = req->depth == 2 || req->depth == 3 ? CMNOS_ALLOCRAM_CALLERS : 3;
    cmnos_callers_get(frame, req->callers, want);
    for (uint32_t i = want; i < CMNOS_ALLOCRAM_CALLERS; i++)
        req->callers[i] = 0;
    if (req->depth <= 3)
        return;
    WLAN_LOG(CMNOS_ALLOCRAM_LOG_MODULE, 4, "unknown proxy_flag:0x%x, ret:0x%x, ret1:0x%x,ret2:0x%x",
             req->flags & CMNOS_ALLOCRAM_DEPTH_MASK, req->callers[0], req->callers[1],
             req->callers[2]);
    for (uint32_t i = 1; i < CMNOS_ALLOCRAM_CALLERS; i++)
        req->callers[i] = 0;
}

/* ---- history and failure ---------------------------------------------------------- */

static void cmnos_allocram_hist_write(const cmnos_allocram_req *req, uint32_t served, uint32_t addr)
{
    cmnos_allocram_hist *h = &cmnos_allocram_history;
    uint32_t packed = cmnos_allocram_packed(req, served);
    kora_mutex_lock(&h->lock);
    if (h->recs == nullptr) {
        kora_mutex_unlock(&h->lock);
        return;  /* the soc arena, which holds the ring, is not set up yet */
    }
    cmnos_allocram_hist_rec *r = &h->recs[h->index];
    r->addr = addr;
    r->bytes = req->bytes;
    r->packed = packed;
    memcpy(r->callers, req->callers, sizeof(r->callers));
    h->count++;
    h->total_bytes += req->bytes;
    h->index = h->index + 1 >= CMNOS_ALLOCRAM_HIST_RECS ? 0 : h->index + 1;
    kora_mutex_unlock(&h->lock);
}

static void cmnos_allocram_fail_record(const cmnos_allocram_req *req, uint32_t arena, uint32_t size)
{
    cmnos_allocram_hist_rec *f = &cmnos_allocram_fail;
    f->addr = size;
    f->bytes += size;
    f->packed = cmnos_allocram_packed(req, arena);
    memcpy(f->callers, req->callers, sizeof(f->callers));
}

[[noreturn]] static void cmnos_allocram_stop(uint32_t size, uint32_t arena)
{
    kora_console_printf("RAM allocation (%d bytes) failed! arena :: %d\n", (int)size, (int)arena);
    A_ASSERT_AT(0, 553);
    __builtin_unreachable();
}

/* ---- one arena ---------------------------------------------------------------------- */

enum cmnos_allocram_step { CMNOS_ALLOCRAM_TAKEN, CMNOS_ALLOCRAM_NEXT };

/* Called with the arena's lock held.  On success *out is the address;
 * otherwise *size is what the message names if the chain ends here. */
static cmnos_allocram_step cmnos_allocram_try(uint32_t id, const cmnos_allocram_req *req,
                                              uint32_t *out, uint32_t *size)
{
    cmnos_allocram_arena *a = &cmnos_allocram_arenas[id];
    *size = req->bytes;
    if (a->start == 0) {
        /* Counted against an arena never set up, so the dump shows demand. */
        a->num_allocs++;
        a->current += req->bytes;
        return CMNOS_ALLOCRAM_NEXT;
    }
    if (a->current == 0) {
        cmnos_allocram_shortfall[id] += req->bytes;
        return CMNOS_ALLOCRAM_NEXT;
    }
    uint32_t pad = cmnos_allocram_pad(a->current, req->align, a->align);
    uint64_t total = pad + cmnos_allocram_round_up(req->bytes, a->align);
    if (total > a->remaining) {
        cmnos_allocram_shortfall[id] += (uint32_t)total;
        *size = (uint32_t)total;
        return CMNOS_ALLOCRAM_NEXT;
    }
    uint32_t addr = a->current + pad;
    a->remaining -= (uint32_t)total;
    a->used += (uint32_t)total;
    a->current += (uint32_t)total;
    uint32_t body = (uint32_t)total - pad;
    if ((req->flags & CMNOS_ALLOCRAM_NO_ZERO) == 0)
        memset((void *)(uintptr_t)addr, 0, body);
    if (id == 1)
        cmnos_cache_clean_range((const void *)(uintptr_t)addr, body);
    a->num_allocs++;
    *out = addr;
    return CMNOS_ALLOCRAM_TAKEN;
}

/* The arena after id, clearing the request's bit 6 when it is used. */
static uint32_t cmnos_allocram_next(uint32_t id, cmnos_allocram_req *req)
{
    if (id == CMNOS_ALLOCRAM_SOC_ARENA)
        return cmnos_allocram_arenas[id].fallback;
    if (req->flags & CMNOS_ALLOCRAM_SOC_FALLBACK) {
        req->flags &= ~CMNOS_ALLOCRAM_SOC_FALLBACK;
        return CMNOS_ALLOCRAM_SOC_ARENA;
    }
    return cmnos_allocram_arenas[id].fallback;
}

/* ---- the allocator ------------------------------------------------------------------ */

/* Kept out of line: the callers are read from its own frame. */
__attribute__((noinline)) void *cmnos_allocram(uint32_t flags, uint32_t bytes, uint32_t align)
{
    cmnos_allocram_req req;
    req.flags = flags;
    req.bytes = bytes;
    req.align = align;
    req.depth = (flags & CMNOS_ALLOCRAM_DEPTH_MASK) >> CMNOS_ALLOCRAM_DEPTH_SHIFT;
    cmnos_allocram_callers(&req, __builtin_frame_address(0));

    uint32_t id = flags & CMNOS_ALLOCRAM_ARENA_MASK;
    for (;;) {
        if (__atomic_load_n(&cmnos_allocram_log_each, __ATOMIC_RELAXED))
            WLAN_LOG(CMNOS_ALLOCRAM_LOG_MODULE, 4, "arena_flags: 0x%x, bytes:%d, call1:0x%x, call2:0x%x\n",
                     req.flags & ~CMNOS_ALLOCRAM_ARENA_MASK, req.bytes, req.callers[0],
                     req.callers[1]);
        if (id >= CMNOS_ALLOCRAM_ARENAS)
            cmnos_allocram_stop(req.bytes, id);
        kora_mutex_lock(&cmnos_allocram_locks[id]);
        uint32_t addr = 0;
        uint32_t size = 0;
        if (cmnos_allocram_try(id, &req, &addr, &size) == CMNOS_ALLOCRAM_TAKEN) {
            kora_mutex_unlock(&cmnos_allocram_locks[id]);
            cmnos_allocram_hist_write(&req, id, addr);
            return (void *)(uintptr_t)addr;
        }
        uint32_t next = cmnos_allocram_next(id, &req);
        kora_mutex_unlock(&cmnos_allocram_locks[id]);
        if (next == id) {
            cmnos_allocram_fail_record(&req, id, size);
            cmnos_allocram_stop(size, id);
        }
        id = next;
    }
}

void *cmnos_allocram_soc_arena(uint32_t bytes)
{
    return cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, bytes, 0);
}

/* Flags per class: arena and depth 1. */
static const uint32_t cmnos_allocram_class_flags[] = {0x101, 0x101, 0x101, 0x103, 0x10F};

void *cmnos_allocram_by_class(uint32_t bytes, uint32_t cls)
{
    if (cls >= sizeof(cmnos_allocram_class_flags) / sizeof(cmnos_allocram_class_flags[0]))
        return nullptr;
    return cmnos_allocram(cmnos_allocram_class_flags[cls], bytes, 0);
}

void cmnos_allocram_info_dump(void)
{
    WLAN_LOG(CMNOS_ALLOCRAM_LOG_MODULE, 1, "BEGIN: cmnos_allocram_info_dump()");
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++) {
        kora_mutex_lock(&cmnos_allocram_locks[i]);
        cmnos_allocram_arena a = cmnos_allocram_arenas[i];
        kora_mutex_unlock(&cmnos_allocram_locks[i]);
        WLAN_LOG(CMNOS_ALLOCRAM_LOG_MODULE, 1,
                 "arena: %d, start: 0x%p, current: 0x%p, used = %d, remaining: %d, num_allocs: %d\n",
                 i, a.start, a.current, a.current - a.start, a.remaining, a.num_allocs);
    }
    WLAN_LOG(CMNOS_ALLOCRAM_LOG_MODULE, 1, "END: cmnos_allocram_info_dump()");
    __atomic_store_n(&cmnos_allocram_log_each, 1, __ATOMIC_RELAXED);
}

/* ---- arena set-up -------------------------------------------------------------------- */

static uint32_t cmnos_allocram_init_align(uint32_t id_word)
{
    switch ((id_word >> CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT) & 7u) {
    case 1:
        return 4;
    case 2:
        return 8;
    default:
        return 64;
    }
}

static uint32_t cmnos_allocram_init_parent(uint32_t id_word)
{
    if (id_word & CMNOS_ALLOCRAM_INIT_HAS_PARENT)
        return (id_word >> CMNOS_ALLOCRAM_INIT_PARENT_SHIFT) & CMNOS_ALLOCRAM_ARENA_MASK;
    return id_word & CMNOS_ALLOCRAM_ARENA_MASK;
}

static void cmnos_allocram_fill(uint32_t id, uint32_t start, uint32_t size, uint32_t align,
                                uint32_t fallback)
{
    cmnos_allocram_arena *a = &cmnos_allocram_arenas[id];
    kora_mutex_init(&cmnos_allocram_locks[id]);
    kora_mutex_lock(&cmnos_allocram_locks[id]);
    a->size = size;
    a->used = 0;
    a->remaining = size;
    a->start = start;
    a->current = start;
    a->num_allocs = 0;
    a->align = align;
    a->fallback = fallback;
    cmnos_allocram_shortfall[id] = 0;
    kora_mutex_unlock(&cmnos_allocram_locks[id]);
}

void cmnos_allocram_arena_init(void *base, uint32_t size, uint32_t id_word)
{
    uint32_t id = id_word & CMNOS_ALLOCRAM_ARENA_MASK;
    if (id >= CMNOS_ALLOCRAM_ARENAS || cmnos_allocram_arenas[id].start != 0)
        return;
    uint32_t b = (uint32_t)(uintptr_t)base;
    uint64_t end = (uint64_t)b + size;
    uint64_t start = cmnos_allocram_round_up(b, CMNOS_ALLOCRAM_INIT_ROUND);
    if (id == CMNOS_ALLOCRAM_SOC_ARENA) {
        /* The history ring sits in front of the soc arena; a region too
         * small to hold it would put records over allocations. */
        if (start + CMNOS_ALLOCRAM_HIST_AREA >= end)
            return;
        kora_mutex_init(&cmnos_allocram_history.lock);
        kora_mutex_lock(&cmnos_allocram_history.lock);
        cmnos_allocram_history.recs = (cmnos_allocram_hist_rec *)(uintptr_t)start;
        kora_mutex_unlock(&cmnos_allocram_history.lock);
        start += CMNOS_ALLOCRAM_HIST_AREA;
    }
    if (start >= end)
        return;
    cmnos_allocram_fill(id, (uint32_t)start, (uint32_t)(end - start), cmnos_allocram_init_align(id_word),
                        cmnos_allocram_init_parent(id_word));
}

void cmnos_allocram_arena_set(uint32_t id, void *start, uint32_t size, uint32_t align,
                              uint32_t fallback)
{
    if (id >= CMNOS_ALLOCRAM_ARENAS)
        return;
    cmnos_allocram_fill(id, (uint32_t)(uintptr_t)start, size, align == 0 ? 1 : align, fallback);
}

/* ---- read access ----------------------------------------------------------------------- */

const cmnos_allocram_arena *cmnos_allocram_arena_get(uint32_t id)
{
    return id < CMNOS_ALLOCRAM_ARENAS ? &cmnos_allocram_arenas[id] : nullptr;
}

uint32_t cmnos_allocram_shortfall_get(uint32_t id)
{
    return id < CMNOS_ALLOCRAM_ARENAS ? cmnos_allocram_shortfall[id] : 0;
}

const cmnos_allocram_hist *cmnos_allocram_hist_get(void)
{
    return &cmnos_allocram_history;
}

const cmnos_allocram_hist_rec *cmnos_allocram_fail_slot_get(void)
{
    return &cmnos_allocram_fail;
}
