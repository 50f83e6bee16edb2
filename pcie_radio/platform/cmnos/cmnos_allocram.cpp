/*
 * The arena allocator of the PCIe-radio image (see cmnos_allocram.h).
 *
 * Who calls: every module at its set-up, on any thread; the platform
 * thread hands the regions over (cmnos_allocram_arena_init, from
 * plat_arena_register) and asks for the dump; the firmware service pulls
 * the file through the writer.  Each arena has its own lock and the record
 * ring its own; no call holds both.  A request no arena can serve is the
 * image's own mistake and stops it through the assertion path.
 *
 * The writer is resumable: it keeps the next record, the next arena and
 * how many bytes of the line it is in were already handed out, so that a
 * call whose buffer ends inside a line continues at the same byte.
 */
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"

#include <cstdio>
#include <cstring>

#include "core/err/cmnos_callers.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/platform_file.h"

cmnos_allocram_arena cmnos_allocram_arenas[CMNOS_ALLOCRAM_ARENAS];
char cmnos_allocram_names[CMNOS_ALLOCRAM_ARENAS][CMNOS_ALLOCRAM_NAME_BYTES];
cmnos_allocram_hist cmnos_allocram_recs;
uint64_t cmnos_allocram_startup_mark = 1999ull * (KORA_TICKS_PER_SEC / 1000);

namespace {

constexpr uint32_t k_arena3 = 3;
constexpr uint32_t k_line_bytes = 255;
bool g_debug;
bool g_locks_made;

struct writer_state {
    uint32_t arena;
    uint32_t rec;
    uint32_t line_done;
};
writer_state g_wr;

void locks_once(void)
{
    if (__atomic_exchange_n(&g_locks_made, true, __ATOMIC_ACQ_REL))
        return;
    for (cmnos_allocram_arena &a : cmnos_allocram_arenas)
        kora_mutex_init(&a.lock);
    kora_mutex_init(&cmnos_allocram_recs.lock);
}

uint32_t align_up(uint32_t v, uint32_t a) { return a <= 1 ? v : (v + a - 1) & ~(a - 1); }

void record(uint32_t addr, uint32_t bytes, uint32_t flags, uint32_t arena, uint32_t caller)
{
    cmnos_allocram_hist &h = cmnos_allocram_recs;
    kora_mutex_lock(&h.lock);
    cmnos_allocram_rec &r = h.rec[h.index];
    r = {};
    r.addr = addr;
    r.bytes = bytes;
    r.packed = (flags & 0xFF) | (arena & 0xFF) << CMNOS_ALLOCRAM_PK_ARENA_SHIFT;
    if (kora_timer_get_ticks() < cmnos_allocram_startup_mark)
        r.packed |= CMNOS_ALLOCRAM_PK_EARLY;
    r.caller = caller;
    h.index = h.index + 1 >= CMNOS_ALLOCRAM_RECS ? 0 : h.index + 1;
    h.count++;
    h.total_bytes += bytes;
    kora_mutex_unlock(&h.lock);
}

/* Step 3: the block from arena a, or 0 when it does not fit. */
uint32_t take(uint32_t a, uint32_t flags, uint32_t bytes, uint32_t alignment)
{
    cmnos_allocram_arena &ar = cmnos_allocram_arenas[a];
    kora_mutex_lock(&ar.lock);
    if (ar.start == 0) {
        kora_mutex_unlock(&ar.lock);
        return 0;
    }
    uint32_t al = alignment > ar.align ? alignment : ar.align;
    uint32_t addr = align_up(ar.current, al);
    uint32_t size = align_up(bytes, al);
    uint32_t end = ar.start + ar.used + ar.remaining;
    if (addr < ar.current || size < bytes || addr > end || end - addr < size) {
        kora_mutex_unlock(&ar.lock);
        return 0;
    }
    uint32_t took = addr - ar.current + size;
    ar.remaining -= took;
    ar.used += took;
    ar.current = addr + size;
    ar.num_allocs++;
    kora_mutex_unlock(&ar.lock);
    if ((flags & CMNOS_ALLOCRAM_NO_CLEAR) == 0)
        memset(reinterpret_cast<void *>(static_cast<uintptr_t>(addr)), 0, bytes);
    if (a == 1)
        kora_mem_cache_clean(addr, size, KORA_CACHE_CLEAN);
    return addr;
}

void count_short(uint32_t a, uint32_t bytes)
{
    cmnos_allocram_arena &ar = cmnos_allocram_arenas[a];
    kora_mutex_lock(&ar.lock);
    ar.shortfall += bytes;
    kora_mutex_unlock(&ar.lock);
}

[[noreturn]] void fail(uint32_t bytes, uint32_t arena)
{
    kora_console_printf(
        "RAM allocation (%d bytes) failed! arena :: %d\n", static_cast<int>(bytes), static_cast<int>(arena));
    cmnos_assert_fail("cmnos_allocram", "cmnos_allocram_base_with_alignment_recurse", 553);
}

/* One line of the file: arena lines first, then the records. */
bool next_line(char *line, uint32_t *len)
{
    if (g_wr.arena < CMNOS_ALLOCRAM_ARENAS) {
        const cmnos_allocram_arena &a = cmnos_allocram_arenas[g_wr.arena];
        *len = static_cast<uint32_t>(
            snprintf(line,
                     k_line_bytes,
                     "arena: %s, start: 0x%lx, current: 0x%lx, used: %lu, remaining: %lu, allocs: %lu\n",
                     cmnos_allocram_names[g_wr.arena],
                     static_cast<unsigned long>(a.start),
                     static_cast<unsigned long>(a.current),
                     static_cast<unsigned long>(a.used),
                     static_cast<unsigned long>(a.remaining),
                     static_cast<unsigned long>(a.num_allocs)));
        return true;
    }
    uint32_t n = cmnos_allocram_recs.count < CMNOS_ALLOCRAM_RECS ? cmnos_allocram_recs.count : CMNOS_ALLOCRAM_RECS;
    if (g_wr.rec >= n)
        return false;
    const cmnos_allocram_rec &r = cmnos_allocram_recs.rec[g_wr.rec];
    *len = static_cast<uint32_t>(snprintf(line,
                                          k_line_bytes,
                                          "%08lX%08lX%01X%01X%p\n",
                                          static_cast<unsigned long>(r.addr),
                                          static_cast<unsigned long>(r.bytes),
                                          (r.packed >> CMNOS_ALLOCRAM_PK_ARENA_SHIFT) & 0xF,
                                          (r.packed >> 16) & 0xF,
                                          reinterpret_cast<void *>(static_cast<uintptr_t>(r.caller))));
    if (*len >= k_line_bytes)
        *len = k_line_bytes - 1;
    return true;
}

void line_advance(void)
{
    g_wr.line_done = 0;
    if (g_wr.arena < CMNOS_ALLOCRAM_ARENAS)
        g_wr.arena++;
    else
        g_wr.rec++;
}

}  // namespace

__attribute__((noinline)) void *cmnos_allocram_base_with_alignment_recurse(uint32_t flags, uint32_t bytes,
                                                                           uint32_t alignment)
{
    locks_once();
    uint32_t callers[4];
    cmnos_callers_get(__builtin_frame_address(0), callers, 4);
    uint32_t depth = (flags & CMNOS_ALLOCRAM_DEPTH_MASK) >> CMNOS_ALLOCRAM_DEPTH_SHIFT;
    uint32_t caller = callers[0];
    if (depth > 3)
        kora_console_printf(
            "unknown proxy_flag:0x%x, ret:0x%x, ret1:0x%x,ret2:0x%x", flags, callers[0], callers[1], callers[2]);
    else
        caller = callers[depth];
    if (g_debug)
        kora_console_printf("arena_flags: 0x%x, bytes:%d, call1:0x%x, call2:0x%x\n",
                            flags,
                            static_cast<int>(bytes),
                            caller,
                            callers[depth < 3 ? depth + 1 : 3]);
    uint32_t a = flags & CMNOS_ALLOCRAM_ARENA_MASK;
    for (;;) {
        if (a >= CMNOS_ALLOCRAM_ARENAS) {
            if ((flags & CMNOS_ALLOCRAM_MAY_REFUSE) != 0)
                return nullptr;
            fail(bytes, a);
        }
        uint32_t addr = take(a, flags, bytes, alignment);
        if (addr != 0) {
            record(addr, bytes, flags, a, caller);
            return reinterpret_cast<void *>(static_cast<uintptr_t>(addr));
        }
        count_short(a, bytes);
        uint32_t next;
        if ((flags & CMNOS_ALLOCRAM_TRY_ARENA3) != 0 && a != k_arena3) {
            flags &= ~CMNOS_ALLOCRAM_TRY_ARENA3;
            next = k_arena3;
        } else {
            next = cmnos_allocram_arenas[a].fallback;
        }
        if (next == a) {
            if ((flags & CMNOS_ALLOCRAM_MAY_REFUSE) != 0)
                return nullptr;
            fail(bytes, a);
        }
        a = next;
    }
}

__attribute__((noinline)) void *cmnos_allocram_default(uint32_t bytes)
{
    return cmnos_allocram_base_with_alignment_recurse(k_arena3 | 1u << CMNOS_ALLOCRAM_DEPTH_SHIFT, bytes, 0);
}

__attribute__((noinline)) void *cmnos_allocram_soc_arena(uint32_t bytes)
{
    return cmnos_allocram_base_with_alignment_recurse(k_arena3 | 1u << CMNOS_ALLOCRAM_DEPTH_SHIFT, bytes, 0);
}

__attribute__((noinline)) void *cmnos_allocram_class(uint32_t bytes, uint32_t cls)
{
    if (cls > 2)
        return nullptr;
    return cmnos_allocram_base_with_alignment_recurse(1u | 1u << CMNOS_ALLOCRAM_DEPTH_SHIFT, bytes, 0);
}

void cmnos_allocram_arena_init(void *base, uint32_t size, uint32_t attr)
{
    locks_once();
    uint32_t id = attr & CMNOS_ALLOCRAM_ARENA_MASK;
    if (id >= CMNOS_ALLOCRAM_ARENAS || base == nullptr)
        return;
    cmnos_allocram_arena &a = cmnos_allocram_arenas[id];
    kora_mutex_lock(&a.lock);
    if (a.start == 0) {
        uint32_t cls = (attr >> CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT) & 7;
        a.align = cls == 1 ? 4 : cls == 2 ? 8 : 64;
        a.start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base));
        a.current = a.start;
        a.used = 0;
        a.remaining = size;
        a.num_allocs = 0;
        a.fallback = id;
    }
    kora_mutex_unlock(&a.lock);
}

void cmnos_allocram_info_dump(void)
{
    kora_console_printf("BEGIN: cmnos_allocram_info_dump()\n");
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++) {
        const cmnos_allocram_arena &a = cmnos_allocram_arenas[i];
        kora_console_printf("arena: %d, start: 0x%p, current: 0x%p, used = %d, remaining: %d, num_allocs: %d\n",
                            static_cast<int>(i),
                            reinterpret_cast<void *>(static_cast<uintptr_t>(a.start)),
                            reinterpret_cast<void *>(static_cast<uintptr_t>(a.current)),
                            static_cast<int>(a.used),
                            static_cast<int>(a.remaining),
                            static_cast<int>(a.num_allocs));
    }
    kora_console_printf("END: cmnos_allocram_info_dump()\n");
    g_debug = true;
}

int cmnos_allocram_file_save(void)
{
    g_wr = {};
    kora_console_printf("Creating file...\n");
    uint32_t total = 0;
    cmnos_allocram_file_write(nullptr, &total, 0);
    return plat_file_save_ind("allocram.txt", cmnos_allocram_file_write, total);
}

int cmnos_allocram_file_write(char *buffer, uint32_t *out_len, uint32_t capacity)
{
    kora_console_printf("Dumping allocram info into buffer...\n");
    if (buffer == nullptr && capacity != 0) {
        g_wr = {};
        if (out_len != nullptr)
            *out_len = 0;
        return 0;
    }
    uint32_t written = 0;
    char line[k_line_bytes];
    uint32_t len = 0;
    while (next_line(line, &len)) {
        uint32_t rest = len - g_wr.line_done;
        if (buffer != nullptr) {
            uint32_t room = capacity - written;
            uint32_t n = rest < room ? rest : room;
            memcpy(buffer + written, line + g_wr.line_done, n);
            written += n;
            if (n < rest) {
                g_wr.line_done += n;
                if (out_len != nullptr)
                    *out_len = written;
                return 1;
            }
        } else {
            written += rest;
        }
        line_advance();
    }
    kora_console_printf("Wrote: %d bytes\n", static_cast<int>(written));
    g_wr = {};
    if (out_len != nullptr)
        *out_len = written;
    return 0;
}

void cmnos_allocram_reset(void)
{
    locks_once();
    for (cmnos_allocram_arena &a : cmnos_allocram_arenas) {
        kora_mutex_lock(&a.lock);
        a.used = a.remaining = a.start = a.current = a.num_allocs = a.align = a.fallback = a.shortfall = 0;
        kora_mutex_unlock(&a.lock);
    }
    kora_mutex_lock(&cmnos_allocram_recs.lock);
    cmnos_allocram_recs.index = cmnos_allocram_recs.count = cmnos_allocram_recs.total_bytes = 0;
    kora_mutex_unlock(&cmnos_allocram_recs.lock);
    g_wr = {};
    g_debug = false;
}
