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
 * Locking: one mutex over the range array; a lookup holds it for a search
 * of at most KORA_BUS_MAP_RANGES entries.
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
bus_range g_bus[KORA_BUS_MAP_RANGES];

constexpr uint64_t k_space = 0x100000000ULL; /* the image's 32-bit space */

/* The first range that holds bus, or nullptr.  Caller holds g_bus_lock. */
const bus_range *bus_find_locked(uint64_t bus)
{
    for (const bus_range &r : g_bus) {
        if (r.size != 0 && bus >= r.bus && bus - r.bus < r.size)
            return &r;
    }
    return nullptr;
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
    g_bus[id] = size != 0 ? bus_range{bus, vaddr, size} : bus_range{};
    kora_sim::trace("bus map %u: 0x%llx -> 0x%08x, %u bytes", id, static_cast<unsigned long long>(bus), vaddr, size);
    return KORA_EOK;
}

namespace kora_sim {

bool bus_to_virt(uint64_t bus, uint32_t len, uint32_t *vaddr)
{
    uint64_t last_off = len > 1 ? len - 1 : 0;
    if (bus > UINT64_MAX - last_off)
        return false;
    std::lock_guard<std::mutex> g(g_bus_lock);
    const bus_range *first = bus_find_locked(bus);
    if (first == nullptr)
        return false;
    uint32_t v = first->vaddr + static_cast<uint32_t>(bus - first->bus);
    if (last_off != 0) {
        const bus_range *last = bus_find_locked(bus + last_off);
        if (last == nullptr || last->vaddr + (bus + last_off - last->bus) != static_cast<uint64_t>(v) + last_off)
            return false;
    }
    *vaddr = v;
    return true;
}

void bus_map_reset()
{
    std::lock_guard<std::mutex> g(g_bus_lock);
    for (bus_range &r : g_bus)
        r = bus_range{};
}

}  // namespace kora_sim
