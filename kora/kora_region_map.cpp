/*
 * Fixed-address mappings of the root domain's named physical regions
 * (kora_mem_region_map_fixed).
 *
 * On the target the image asks the kernel to map part of a physical region
 * that the root domain owns (a PCIe window onto a radio chip, a pool of
 * DDR) at a virtual address of its choosing, and checks that it got that
 * address.  Here the regions are registered by their owners in the
 * simulation (the chip model registers its register windows and its
 * memory, kora_sim::phys_region_add), and a mapping is:
 *  - for a memory region, the region's file mapped shared at exactly the
 *    address, so that the owner's own view of the file (DMA) and the image
 *    see the same bytes;
 *  - for a register region, the address range reserved inaccessible (a
 *    stray direct access faults), and the owner told where the range lies,
 *    so that it serves hwio there.
 * Under AddressSanitizer the runtime's shadow memory and its allocator
 * take much of the low address space (the shadow alone 0x20000000 to
 * 0x3FFFFFFF on i386); a register range that cannot be reserved there is
 * handed to its owner without a reservation, since the range is only ever
 * reached through hwio and a stray direct access then goes unnoticed in
 * that build only.  Memory regions always need their exact mapping.
 *
 * A memory region that has a physical address is part of the simulated
 * physical memory: an address mapped from it translates to its physical
 * address (for the kernel's virtual-to-physical query), and the root
 * domain's drivers read it by physical address (phys_read), as a bus
 * master reads DDR.  The stand-in owns one such region itself,
 * "USER_PD_HEAP", the temporary heaps from which protection domains hand
 * images to the root domain; it is made on first use.
 *
 * Who calls: the image's start-up steps (any thread), the process entry
 * (fixed_map_reserve, before any thread), the root domain's stand-ins
 * (phys_read) and tests.  One mutex guards the tables and the mmap calls
 * that go with them; an owner's on_map runs under it and must not map
 * regions itself.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kora/kora.h"
#include "kora/kora_internal.h"
#include "kora/kora_sim.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORA_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORA_ASAN 1
#endif

namespace {

constexpr uint32_t k_page = 4096;
constexpr uint32_t k_fail = 0xFFFFFFFFu;

struct reservation {
    uint32_t va, bytes;
};

std::mutex g_lock;
std::map<std::string, kora_sim::phys_region> g_regions;
std::vector<kora_sim::fixed_mapping> g_mappings;
/* Mapped ranges that this file placed itself (not in the shadow). */
std::vector<reservation> g_placed;
std::vector<reservation> g_reserved;
std::map<std::string, uint32_t> g_answers;

void *as_ptr(uint32_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); }

constexpr char k_user_pd_heap[] = "USER_PD_HEAP";
bool g_builtin_tried;

/* The stand-in's own regions, once.  Caller holds g_lock.  Without the
 * memory file the region stays unknown, and mapping it fails as mapping
 * any unknown region does. */
void builtin_regions_locked(void)
{
    if (g_builtin_tried)
        return;
    g_builtin_tried = true;
    int fd = memfd_create(k_user_pd_heap, MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, kora_sim::USER_PD_HEAP_SIZE) != 0) {
        if (fd >= 0)
            close(fd);
        kora_sim::trace("region \"%s\": no memory", k_user_pd_heap);
        return;
    }
    g_regions[k_user_pd_heap] = {
        k_user_pd_heap, kora_sim::USER_PD_HEAP_SIZE, fd, 0, nullptr, nullptr, kora_sim::USER_PD_HEAP_PHYS};
}

bool inside(const reservation &r, uint32_t va, uint32_t bytes)
{
    return va >= r.va && static_cast<uint64_t>(va) + bytes <= static_cast<uint64_t>(r.va) + r.bytes;
}

bool overlaps(uint32_t a, uint32_t an, uint32_t b, uint32_t bn)
{
    return static_cast<uint64_t>(a) < static_cast<uint64_t>(b) + bn &&
           static_cast<uint64_t>(b) < static_cast<uint64_t>(a) + an;
}

bool in_reservation(uint32_t va, uint32_t bytes)
{
    for (const reservation &r : g_reserved)
        if (inside(r, va, bytes))
            return true;
    return false;
}

bool overlaps_placed(uint32_t va, uint32_t bytes)
{
    for (const reservation &r : g_placed)
        if (overlaps(r.va, r.bytes, va, bytes))
            return true;
    return false;
}

/* True when a register range that cannot be reserved may still be served:
 * under AddressSanitizer only (see above). */
bool serve_unreserved(void)
{
#ifdef KORA_ASAN
    return true;
#else
    return false;
#endif
}

/* Maps at exactly va: over a reservation of this file (MAP_FIXED), else only
 * where nothing is mapped.  An emulator that takes the no-replace flag as a
 * hint places a taken range elsewhere, which is undone. */
bool map_at(uint32_t va, uint32_t bytes, int prot, int flags, int fd, uint64_t off)
{
    bool reserved = in_reservation(va, bytes);
    flags |= reserved ? MAP_FIXED : MAP_FIXED_NOREPLACE;
    void *p = mmap64(as_ptr(va), bytes, prot, flags, fd, static_cast<off64_t>(off));
    if (p == MAP_FAILED)
        return false;
    if (p != as_ptr(va)) {
        munmap(p, bytes);
        return false;
    }
    return true;
}

}  // namespace

uint32_t kora_mem_region_map_fixed(const char *name, uint32_t vaddr, uint32_t bytes, uint32_t attr, uint32_t perm,
                                   uint64_t offset)
{
    if (name == nullptr)
        return k_fail;
    std::lock_guard<std::mutex> g(g_lock);
    builtin_regions_locked();
    auto answer = g_answers.find(name);
    if (answer != g_answers.end()) {
        uint32_t a = answer->second;
        g_answers.erase(answer);
        kora_sim::trace("map \"%s\" at 0x%08x: answered 0x%08x", name, vaddr, a);
        return a;
    }
    auto it = g_regions.find(name);
    if (it == g_regions.end() || bytes == 0 || (vaddr % k_page) != 0 || (bytes % k_page) != 0 ||
        (offset % k_page) != 0 || offset + bytes > it->second.size ||
        static_cast<uint64_t>(vaddr) + bytes > 0x100000000ULL || overlaps_placed(vaddr, bytes)) {
        kora_sim::trace("map \"%s\" at 0x%08x (0x%x bytes, offset 0x%llx): refused",
                        name,
                        vaddr,
                        bytes,
                        static_cast<unsigned long long>(offset));
        return k_fail;
    }
    const kora_sim::phys_region &r = it->second;
    bool placed = true;
    if (r.fd >= 0) {
        if (!map_at(vaddr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, r.fd, r.file_offset + offset))
            return k_fail;
    } else if (!map_at(vaddr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
        if (!serve_unreserved())
            return k_fail;
        placed = false;
    }
    if (placed)
        g_placed.push_back({vaddr, bytes});
    g_mappings.push_back({name, vaddr, bytes, attr, perm, offset});
    if (r.on_map != nullptr)
        r.on_map(vaddr, bytes, offset, r.ctx);
    kora_sim::trace("map \"%s\" at 0x%08x (0x%x bytes, offset 0x%llx, attributes 0x%x, permissions 0x%x)",
                    name,
                    vaddr,
                    bytes,
                    static_cast<unsigned long long>(offset),
                    attr,
                    perm);
    return vaddr;
}

namespace kora_internal {

bool fixed_map_translate(uint32_t vaddr, uint32_t *paddr, uint32_t *size)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const kora_sim::fixed_mapping &m : g_mappings) {
        if (vaddr < m.va || vaddr - m.va >= m.bytes)
            continue;
        auto r = g_regions.find(m.name);
        if (r == g_regions.end() || r->second.fd < 0 || r->second.phys == 0)
            return false;
        uint64_t pa = r->second.phys + m.offset + (vaddr - m.va);
        if (pa + (m.bytes - (vaddr - m.va)) > 0x100000000ULL)
            return false;
        *paddr = static_cast<uint32_t>(pa);
        *size = m.bytes - (vaddr - m.va);
        return true;
    }
    return false;
}

}  // namespace kora_internal

namespace kora_sim {

void phys_region_add(const phys_region &region)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_regions[region.name] = region;
}

bool phys_read(uint64_t pa, uint32_t len, void *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    builtin_regions_locked();
    for (const auto &[name, r] : g_regions) {
        if (r.fd < 0 || r.phys == 0 || pa < r.phys || pa - r.phys > r.size || len > r.size - (pa - r.phys))
            continue;
        auto *p = static_cast<uint8_t *>(out);
        uint64_t at = r.file_offset + (pa - r.phys);
        uint32_t done = 0;
        while (done < len) {
            ssize_t n = pread64(r.fd, p + done, len - done, static_cast<off64_t>(at + done));
            if (n <= 0)
                return false;
            done += static_cast<uint32_t>(n);
        }
        return true;
    }
    return false;
}

std::vector<fixed_mapping> fixed_mappings()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_mappings;
}

bool fixed_mapping_find(const char *name, fixed_mapping *out)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (auto m = g_mappings.rbegin(); m != g_mappings.rend(); ++m) {
        if (m->name == name) {
            if (out != nullptr)
                *out = *m;
            return true;
        }
    }
    return false;
}

void fixed_map_answer_next(const char *name, uint32_t addr)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_answers[name] = addr;
}

bool fixed_map_reserve(uint32_t va, uint32_t bytes)
{
    if (bytes == 0 || (va % k_page) != 0 || (bytes % k_page) != 0 || static_cast<uint64_t>(va) + bytes > 0x100000000ULL)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    if (in_reservation(va, bytes))
        return true;
    void *p =
        mmap(as_ptr(va), bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    if (p != as_ptr(va)) {
        munmap(p, bytes);
        return false;
    }
    g_reserved.push_back({va, bytes});
    return true;
}

void fixed_map_reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    /* Each register region's owner hears that its mappings are gone. */
    for (const fixed_mapping &m : g_mappings) {
        auto it = g_regions.find(m.name);
        if (it != g_regions.end() && it->second.fd < 0 && it->second.on_map != nullptr)
            it->second.on_map(m.va, 0, m.offset, it->second.ctx);
    }
    for (const reservation &r : g_placed) {
        if (in_reservation(r.va, r.bytes))
            mmap(as_ptr(r.va), r.bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        else
            munmap(as_ptr(r.va), r.bytes);
    }
    g_placed.clear();
    g_mappings.clear();
    g_answers.clear();
}

}  // namespace kora_sim
