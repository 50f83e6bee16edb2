/*
 * The image's fixed address windows.
 *
 * The image reaches register blocks, copy-engine regions and host memory at
 * fixed addresses.  On the target those addresses are the hardware's; here
 * each window is reserved inaccessible before anything else of the process
 * can take its place, so that register blocks are reached only through hwio
 * (a stray direct access faults at once) and memory blocks can later be
 * mapped read-write at their own addresses.
 *
 * Who calls: the process entry (reserve_windows) and, to be sure that the
 * heap and regions never land in a window, a constructor of this file and
 * the first use of the heap.  Any thread; a mutex guards the reserved flags.
 *
 * The table is in kora_windows.h; the names are the system's own, except
 * "HOST_MEMORY_WINDOW", which only this stand-in has: it is where the host
 * link maps the host's shared memory at bus address = virtual address.
 */
#include "kora/kora_windows.h"

#include <sys/mman.h>

#include <cstring>
#include <mutex>

#include "kora/kora_sim.h"

namespace kora_windows {

namespace {

constexpr const window *k_windows = k_table;
constexpr size_t k_count = k_table_count;

std::mutex g_lock;
bool g_reserved[k_count];

constexpr uint32_t k_page = 4096;

void *as_ptr(uint32_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); }

/* Maps fresh anonymous memory at exactly addr, or nothing.  The kernel
 * refuses a taken range (MAP_FIXED_NOREPLACE); an emulator that treats the
 * flag as a hint places it elsewhere instead, which is undone here. */
bool map_exact(uint32_t addr, uint32_t size, int prot)
{
    void *p = mmap(as_ptr(addr), size, prot,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
        return false;
    if (p != as_ptr(addr)) {
        munmap(p, size);
        return false;
    }
    return true;
}

}  // namespace

const window *table(size_t *count)
{
    if (count != nullptr)
        *count = k_count;
    return k_windows;
}

bool reserve_range(uint32_t base, uint32_t size)
{
    if (size == 0 || (base % k_page) != 0 || (size % k_page) != 0 ||
        static_cast<uint64_t>(base) + size > 0x100000000ULL)
        return false;
    return map_exact(base, size, PROT_NONE);
}

bool reserve_all(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    bool all = true;
    for (size_t i = 0; i < k_count; i++) {
        if (g_reserved[i])
            continue;
        const window &w = k_windows[i];
        if (!reserve_range(w.base, w.size)) {
            kora_sim::trace("window %s at 0x%08x is taken", w.name, w.base);
            all = false;
            continue;
        }
        g_reserved[i] = true;
    }
    return all;
}

const window *reserved_window_holding(uint32_t addr, uint32_t size)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (size_t i = 0; i < k_count; i++) {
        const window &w = k_windows[i];
        if (g_reserved[i] && addr >= w.base &&
            static_cast<uint64_t>(addr) + size <= static_cast<uint64_t>(w.base) + w.size)
            return &w;
    }
    return nullptr;
}

namespace {
/* Before the C++ runtime, the test framework or any thread allocates: the
 * windows must be free then.  The entry's own reserve_windows() repeats it
 * (and reports a window that could not be had). */
__attribute__((constructor(101))) void reserve_at_load(void) { reserve_all(); }
}  // namespace

}  // namespace kora_windows
