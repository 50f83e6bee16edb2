/*
 * K7 bus map: the ranges of image memory that DMA reaches by bus address.
 *
 * Who calls: the image's memory-region table announces each row and
 * multi-link window it sets (kora_bus_map_set, platform thread); the
 * hardware model resolves every bus address of a descriptor or a host
 * transfer through bus_to_virt, on the thread of the engine it plays.
 *
 * On the target the bus reaches memory by its physical address; here the
 * image's memory lies elsewhere in the process, and this map is the one
 * place that says where.  The model never reads the firmware's own table.
 *
 * Locking: setting a range takes the mutex and moves a sequence count
 * (odd while a range is written); a lookup takes no lock: it reads the
 * ranges between two reads of the count and looks again when the count
 * moved or was odd.  A lookup tries the ranges of the last four hits first
 * (the model moves most transfers through a few ranges: rings and
 * buffers), then searches all KORA_BUS_MAP_RANGES.  Before either, each
 * thread keeps the range of its last hit with the count it was read
 * under: while the count has not moved, an address inside that range
 * resolves from it without reading the map (only when no two ranges
 * overlap, so the range is the one any search would find).
 */
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

struct bus_range {
    uint64_t bus;
    uint32_t vaddr;
    uint32_t size; /* 0: unused */
};

std::mutex g_bus_lock;
bus_range g_bus[KORA_BUS_MAP_RANGES]; /* fields read and written atomically */
uint32_t g_bus_seq;                   /* odd while a range is written */
uint32_t g_bus_hint = ~0u;            /* the ranges of the last four hits, a byte each, latest in bits 0-7 */
uint32_t g_bus_overlap;               /* two ranges share bus addresses */

constexpr uint64_t k_space = 0x100000000ULL; /* the image's 32-bit space */

bus_range range_read(uint32_t i)
{
    const bus_range &r = g_bus[i];
    const volatile uint32_t *b = reinterpret_cast<const volatile uint32_t *>(&r.bus);
    return bus_range{(uint64_t)__atomic_load_n(&b[1], __ATOMIC_RELAXED) << 32 |
                         __atomic_load_n(&b[0], __ATOMIC_RELAXED),
                     __atomic_load_n(&r.vaddr, __ATOMIC_RELAXED),
                     __atomic_load_n(&r.size, __ATOMIC_RELAXED)};
}

void range_write(uint32_t i, const bus_range &v)
{
    bus_range &r = g_bus[i];
    volatile uint32_t *b = reinterpret_cast<volatile uint32_t *>(&r.bus);
    __atomic_store_n(&b[0], (uint32_t)v.bus, __ATOMIC_RELAXED);
    __atomic_store_n(&b[1], (uint32_t)(v.bus >> 32), __ATOMIC_RELAXED);
    __atomic_store_n(&r.vaddr, v.vaddr, __ATOMIC_RELAXED);
    __atomic_store_n(&r.size, v.size, __ATOMIC_RELAXED);
}

inline bool holds(const bus_range &r, uint64_t bus) { return r.size != 0 && bus >= r.bus && bus - r.bus < r.size; }

/* The range of the lowest id that holds bus; its index, or -1. */
int bus_find(uint64_t bus, bus_range *out)
{
    for (uint32_t i = 0; i < KORA_BUS_MAP_RANGES; i++) {
        bus_range r = range_read(i);
        if (holds(r, bus)) {
            *out = r;
            return (int)i;
        }
    }
    return -1;
}

/* As bus_find when no two ranges overlap (then one range at most holds
 * bus): the ranges of the recent hits first.  A hit moves to the front. */
int bus_find_recent(uint64_t bus, bus_range *out)
{
    uint32_t h = __atomic_load_n(&g_bus_hint, __ATOMIC_RELAXED);
    for (uint32_t k = 0; k < 4; k++) {
        uint32_t i = (h >> (8 * k)) & 0xFFu;
        if (i >= KORA_BUS_MAP_RANGES)
            break;
        bus_range r = range_read(i);
        if (holds(r, bus)) {
            if (k != 0) {
                /* i to the front, the ones before it one place back. */
                uint32_t below = h & ((1u << (8 * k)) - 1);
                uint32_t above = k == 3 ? 0 : h & ~((1u << (8 * (k + 1))) - 1);
                __atomic_store_n(&g_bus_hint, above | below << 8 | i, __ATOMIC_RELAXED);
            }
            *out = r;
            return (int)i;
        }
    }
    int at = bus_find(bus, out);
    if (at >= 0)
        __atomic_store_n(&g_bus_hint, h << 8 | (uint32_t)at, __ATOMIC_RELAXED);
    return at;
}

/* Whether two ranges share an address: then a lookup takes the range of
 * the lowest id, searching from id 0.  Caller holds g_bus_lock. */
bool any_overlap_locked()
{
    for (uint32_t i = 0; i < KORA_BUS_MAP_RANGES; i++) {
        const bus_range &a = g_bus[i];
        for (uint32_t j = i + 1; a.size != 0 && j < KORA_BUS_MAP_RANGES; j++) {
            const bus_range &b = g_bus[j];
            if (b.size != 0 && a.bus <= b.bus + (b.size - 1) && b.bus <= a.bus + (a.size - 1))
                return true;
        }
    }
    return false;
}

/* A thread's last hit: the range that held it and the count it was read
 * under (odd: none). */
struct bus_hit {
    uint32_t seq = 1;
    bus_range r{};
};
thread_local bus_hit t_hit;

/* One lookup against the ranges as read (the caller checks the count):
 * the range of the lowest id that holds the first byte, and the one that
 * holds the last.  *hit gets the first byte's range when no two ranges
 * overlap and it holds the last byte too (size 0 otherwise). */
bool lookup(uint64_t bus, uint64_t last_off, uint32_t *vaddr, bus_range *hit)
{
    bool overlap = __atomic_load_n(&g_bus_overlap, __ATOMIC_RELAXED) != 0;
    bus_range first;
    int at = overlap ? bus_find(bus, &first) : bus_find_recent(bus, &first);
    if (at < 0)
        return false;
    if (!overlap && holds(first, bus + last_off))
        *hit = first;
    uint32_t v = first.vaddr + static_cast<uint32_t>(bus - first.bus);
    if (last_off != 0 && (overlap || !holds(first, bus + last_off))) {
        /* The transfer ends in another range: only one that continues the
         * first one's addresses will do. */
        bus_range last;
        if (bus_find(bus + last_off, &last) < 0 ||
            last.vaddr + (bus + last_off - last.bus) != static_cast<uint64_t>(v) + last_off)
            return false;
    }
    *vaddr = v;
    return true;
}

}  // namespace

int kora_bus_map_set(uint32_t id, uint64_t bus, uint32_t vaddr, uint32_t size)
{
    if (id >= KORA_BUS_MAP_RANGES)
        return KORA_EINVAL;
    /* The last byte of the range must lie on the bus and in the space. */
    if (size != 0 && (bus > UINT64_MAX - (size - 1) || static_cast<uint64_t>(vaddr) + size > k_space))
        return KORA_EINVAL;
    std::lock_guard<std::mutex> g(g_bus_lock);
    __atomic_store_n(&g_bus_seq, g_bus_seq + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    range_write(id, size != 0 ? bus_range{bus, vaddr, size} : bus_range{});
    __atomic_store_n(&g_bus_overlap, any_overlap_locked() ? 1u : 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bus_seq, g_bus_seq + 1, __ATOMIC_RELEASE);
    kora_sim::trace("bus map %u: 0x%llx -> 0x%08x, %u bytes", id, static_cast<unsigned long long>(bus), vaddr, size);
    return KORA_EOK;
}

namespace kora_sim {

bool bus_to_virt(uint64_t bus, uint32_t len, uint32_t *vaddr)
{
    uint64_t last_off = len > 1 ? len - 1 : 0;
    if (bus > UINT64_MAX - last_off)
        return false;
    for (;;) {
        uint32_t s = __atomic_load_n(&g_bus_seq, __ATOMIC_ACQUIRE);
        bus_hit &h = t_hit;
        if (h.seq == s && bus >= h.r.bus && bus - h.r.bus < h.r.size && last_off < h.r.size - (bus - h.r.bus)) {
            *vaddr = h.r.vaddr + static_cast<uint32_t>(bus - h.r.bus);
            return true;
        }
        uint32_t v = 0;
        bus_range hit{};
        bool found = (s & 1) == 0 && lookup(bus, last_off, &v, &hit);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if ((s & 1) == 0 && __atomic_load_n(&g_bus_seq, __ATOMIC_RELAXED) == s) {
            if (found) {
                *vaddr = v;
                if (hit.size != 0)
                    h = bus_hit{s, hit};
            }
            return found;
        }
        /* A range is being set: look again once it is. */
        std::lock_guard<std::mutex> g(g_bus_lock);
    }
}

void bus_map_reset()
{
    std::lock_guard<std::mutex> g(g_bus_lock);
    __atomic_store_n(&g_bus_seq, g_bus_seq + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    for (uint32_t i = 0; i < KORA_BUS_MAP_RANGES; i++)
        range_write(i, bus_range{});
    __atomic_store_n(&g_bus_overlap, 0u, __ATOMIC_RELAXED);
    __atomic_store_n(&g_bus_seq, g_bus_seq + 1, __ATOMIC_RELEASE);
}

}  // namespace kora_sim
