/*
 * K7 memory: the heap region, physical pools, regions, mappings at fixed
 * addresses, named windows and cache maintenance.
 *
 * Who calls: the allocator grows the heap with sys_sbrk; start-up and the
 * drivers' clients create regions and mappings for DMA memory and memory
 * blocks inside the fixed windows; every module that hands memory to DMA
 * cleans or invalidates caches.  Any thread.
 *
 * On the target the kernel hands out physical memory from pools and maps
 * it; here memory is anonymous host memory.  A region's "physical" address
 * is its virtual address (paddr == vaddr): the hardware model then resolves
 * a bus address without a translation of its own, and a descriptor that
 * carries a host pointer by mistake still shows up in the memory-region
 * table's checks.  A mapping keeps the
 * physical address it was given, but is fresh memory: two mappings of one
 * physical address do not alias here.  Caches are coherent on the host; a
 * maintenance call succeeds and is logged for tests.
 *
 * Locking: one mutex per table (heap, regions and mappings, cache log),
 * held only for table work and the mmap that goes with it.  Addresses are
 * 32-bit words, since the image is.
 */
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kora/kora.h"
#include "kora/kora_internal.h"
#include "kora/kora_sim.h"
#include "kora/kora_windows.h"

namespace {

constexpr uint32_t k_page = 4096;
constexpr uint64_t k_top = 0x100000000ULL; /* end of the 32-bit space */
/* The default heap clears its whole region when it is made: keep it modest
 * (KORA_HEAP_SIZE sets another size). */
constexpr size_t k_default_heap = 16u << 20;

void *as_ptr(uint32_t a) { return reinterpret_cast<void *>(static_cast<uintptr_t>(a)); }
uint32_t as_addr(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

/* Size rounded up to whole pages; 0 when it does not fit the space. */
uint32_t page_round(uint32_t size)
{
    uint64_t r = (static_cast<uint64_t>(size) + k_page - 1) & ~static_cast<uint64_t>(k_page - 1);
    return r >= k_top ? 0 : static_cast<uint32_t>(r);
}

/* ---- heap region ------------------------------------------------------- */

std::mutex g_heap_lock;
bool g_heap_tried;
uint32_t g_heap_start, g_heap_end, g_heap_limit;

size_t heap_size_from_env(void)
{
    const char *v = std::getenv("KORA_HEAP_SIZE");
    if (v == nullptr || *v == '\0')
        return k_default_heap;
    char *end = nullptr;
    unsigned long long n = std::strtoull(v, &end, 0);
    if (*end != '\0' || n == 0 || n >= 0x80000000ULL)
        return k_default_heap;
    return page_round(static_cast<uint32_t>(n));
}

/* Caller holds g_heap_lock. */
void heap_reserve_locked(void)
{
    if (g_heap_tried)
        return;
    g_heap_tried = true;
    /* The windows first, so the heap can never take their place. */
    kora_windows::reserve_all();
    size_t size = heap_size_from_env();
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) {
        kora_sim::trace("heap region of %zu bytes: no memory", size);
        return;
    }
    g_heap_start = g_heap_end = as_addr(p);
    g_heap_limit = g_heap_start + static_cast<uint32_t>(size);
}

/* ---- pools -------------------------------------------------------------- */

const char *const k_pools[] = {"DEFAULT_PHYSPOOL", "WLAN_USER_POOL", "HWIO_POOL", "WLAN_SRAM"};
constexpr int k_pool_count = sizeof(k_pools) / sizeof(k_pools[0]);
bool g_pool_attached[k_pool_count]; /* under g_mem_lock */

/* ---- regions and mappings ------------------------------------------------ */

struct region {
    uint32_t vaddr, paddr, size;
    int type;
};
struct mapping {
    uint32_t paddr, size, perm;
    bool in_window;
};

std::mutex g_mem_lock;
std::map<kora_region_t, region> g_regions;
kora_region_t g_next_region = 1;
std::map<uint32_t, mapping> g_mappings; /* by virtual address */

/* Caller holds g_mem_lock. */
bool mapping_overlaps_locked(uint32_t vaddr, uint32_t size)
{
    auto it = g_mappings.lower_bound(vaddr);
    if (it != g_mappings.end() && it->first < static_cast<uint64_t>(vaddr) + size)
        return true;
    if (it == g_mappings.begin())
        return false;
    --it;
    return static_cast<uint64_t>(it->first) + it->second.size > vaddr;
}

/* ---- ramdump file --------------------------------------------------------
 * On the target the domain's memory is DDR that the host can still read
 * after the domain stopped (its crash dump lies there).  When KORA_RAMDUMP
 * names a file, the physical regions of "WLAN_USER_POOL" are mapped shared
 * from it, so the host peer reads them after the process ended.  The file
 * is a sequence of chunks: a 4096-byte header {u32 magic "KRAM", u32
 * virtual address, u32 physical address, u32 size} and the region's bytes. */

constexpr kora_pool_t k_ramdump_pool = 2; /* "WLAN_USER_POOL" */
constexpr uint32_t k_ramdump_magic = 0x4D41524Bu;
std::mutex g_ramdump_lock;
off_t g_ramdump_end;

void *ramdump_map(uint32_t rsize)
{
    const char *path = std::getenv("KORA_RAMDUMP");
    if (path == nullptr || *path == '\0')
        return MAP_FAILED;
    std::lock_guard<std::mutex> g(g_ramdump_lock);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return MAP_FAILED;
    off_t head = g_ramdump_end;
    void *p = MAP_FAILED;
    if (ftruncate(fd, head + k_page + rsize) == 0)
        p = mmap(nullptr, rsize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, head + k_page);
    if (p != MAP_FAILED) {
        uint32_t hdr[4] = {k_ramdump_magic, as_addr(p), as_addr(p), rsize};
        if (pwrite(fd, hdr, sizeof hdr, head) != static_cast<ssize_t>(sizeof hdr)) {
            munmap(p, rsize);
            p = MAP_FAILED;
        } else {
            g_ramdump_end = head + k_page + rsize;
        }
    }
    close(fd);
    return p;
}

/* ---- cache log ---------------------------------------------------------- */

constexpr uint32_t k_cache_log = 4096;

/* The log is written on every cache clean and invalidate of the data path,
 * from any thread, without a common lock: a writer takes its op's number
 * with one atomic add, which names its slot; the slot's stamp is 0 while
 * it is filled and the number + 1 once it is whole.  Two writers meet in a
 * slot when one is held up between its number and its write while the
 * others log a whole ring's worth: the slot's busy flag lets one fill it at
 * a time, and a writer whose number is older than the stamp it finds
 * leaves the slot to the newer op (its own one has left the ring anyway).
 * So a slot's stamp only grows, and a reader waiting for number N sees N
 * or a later one come.  Readers (tests) take g_cache_lock among themselves
 * and wait for a slot being filled. */
struct cache_slot {
    uint32_t stamp;
    uint32_t busy;
    uint32_t addr;
    uint32_t size;
    int32_t op;
};

std::mutex g_cache_lock;
cache_slot g_cache_ring[k_cache_log];
uint32_t g_cache_count; /* ops ever logged (atomic access; wraps) */
uint32_t g_cache_first; /* first op still shown (under g_cache_lock) */

}  // namespace

void *sys_sbrk(intptr_t incr)
{
    std::lock_guard<std::mutex> g(g_heap_lock);
    heap_reserve_locked();
    if (g_heap_start == 0)
        return reinterpret_cast<void *>(-1);
    if (incr == 1 && g_heap_end == g_heap_start) {
        /* The whole-region hand-out of the runtime (see kora.h). */
        uint32_t size = g_heap_limit - g_heap_start;
        g_heap_end = g_heap_limit;
        *static_cast<uint32_t *>(as_ptr(g_heap_start)) = size;
        return as_ptr(g_heap_start);
    }
    int64_t want = static_cast<int64_t>(g_heap_end) + incr;
    if (want < g_heap_start || want > g_heap_limit)
        return reinterpret_cast<void *>(-1);
    uint32_t old = g_heap_end;
    g_heap_end = static_cast<uint32_t>(want);
    return as_ptr(old);
}

int kora_physpool_attach(const char *name, kora_pool_t *pool)
{
    if (name == nullptr || pool == nullptr)
        return KORA_EINVAL;
    for (int i = 0; i < k_pool_count; i++) {
        if (std::strcmp(name, k_pools[i]) != 0)
            continue;
        std::lock_guard<std::mutex> g(g_mem_lock);
        g_pool_attached[i] = true;
        *pool = i + 1;
        return KORA_EOK;
    }
    return KORA_ENOTFOUND;
}

int kora_mem_region_create(kora_region_t *out, uint32_t size, kora_pool_t pool, int type)
{
    if (out == nullptr || size == 0 || pool < 1 || pool > k_pool_count)
        return KORA_EINVAL;
    if (type != KORA_REGION_PHYSICAL && type != KORA_REGION_VIRTUAL)
        return KORA_EINVAL;
    uint32_t rsize = page_round(size);
    if (rsize == 0)
        return KORA_ENOMEM;
    {
        std::lock_guard<std::mutex> g(g_mem_lock);
        if (!g_pool_attached[pool - 1])
            return KORA_EINVAL;
    }
    kora_windows::reserve_all();
    int prot = type == KORA_REGION_PHYSICAL ? PROT_READ | PROT_WRITE : PROT_NONE;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (type == KORA_REGION_VIRTUAL ? MAP_NORESERVE : 0);
    void *p = MAP_FAILED;
    if (type == KORA_REGION_PHYSICAL && pool == k_ramdump_pool)
        p = ramdump_map(rsize);
    if (p == MAP_FAILED)
        p = mmap(nullptr, rsize, prot, flags, -1, 0);
    if (p == MAP_FAILED)
        return KORA_ENOMEM;
    region r{as_addr(p), type == KORA_REGION_PHYSICAL ? as_addr(p) : 0, rsize, type};
    std::lock_guard<std::mutex> g(g_mem_lock);
    kora_region_t id = g_next_region++;
    g_regions[id] = r;
    *out = id;
    kora_sim::trace("region %d: %u bytes at 0x%08x (type %d, pool %d)", (int)id, rsize, r.vaddr, type,
                    (int)pool);
    return KORA_EOK;
}

int kora_mem_region_delete(kora_region_t id)
{
    region r;
    {
        std::lock_guard<std::mutex> g(g_mem_lock);
        auto it = g_regions.find(id);
        if (it == g_regions.end())
            return KORA_EINVAL;
        r = it->second;
        g_regions.erase(it);
    }
    munmap(as_ptr(r.vaddr), r.size);
    return KORA_EOK;
}

int kora_mem_region_get_info(kora_region_t id, uint32_t *vaddr, uint32_t *paddr, uint32_t *size)
{
    std::lock_guard<std::mutex> g(g_mem_lock);
    auto it = g_regions.find(id);
    if (it == g_regions.end())
        return KORA_EINVAL;
    if (vaddr != nullptr)
        *vaddr = it->second.vaddr;
    if (paddr != nullptr)
        *paddr = it->second.paddr;
    if (size != nullptr)
        *size = it->second.size;
    return KORA_EOK;
}

int kora_mem_mapping_create(uint32_t vaddr, uint32_t paddr, uint32_t size, uint32_t perm)
{
    if (size == 0 || (vaddr % k_page) != 0 || (perm & ~7u) != 0)
        return KORA_EINVAL;
    uint32_t rsize = page_round(size);
    if (rsize == 0 || vaddr == 0 || static_cast<uint64_t>(vaddr) + rsize > k_top)
        return KORA_EINVAL;
    std::lock_guard<std::mutex> g(g_mem_lock);
    if (mapping_overlaps_locked(vaddr, rsize))
        return KORA_EBUSY;
    bool in_window = kora_windows::reserved_window_holding(vaddr, rsize) != nullptr;
    if (in_window) {
        /* Replaces our own inaccessible reservation, nothing else. */
        void *p = mmap(as_ptr(vaddr), rsize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED)
            return KORA_ENOMEM;
    } else {
        void *p = mmap(as_ptr(vaddr), rsize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            return KORA_EBUSY;
        if (p != as_ptr(vaddr)) { /* an emulator took the flag as a hint */
            munmap(p, rsize);
            return KORA_EBUSY;
        }
    }
    g_mappings[vaddr] = mapping{paddr, rsize, perm, in_window};
    kora_sim::trace("mapping 0x%08x -> 0x%08x, %u bytes", vaddr, paddr, rsize);
    return KORA_EOK;
}

int kora_mem_mapping_delete(uint32_t vaddr, uint32_t size)
{
    std::lock_guard<std::mutex> g(g_mem_lock);
    auto it = g_mappings.find(vaddr);
    if (it == g_mappings.end())
        return KORA_ENOTFOUND;
    if (page_round(size) != it->second.size)
        return KORA_EINVAL;
    uint32_t rsize = it->second.size;
    if (it->second.in_window)
        mmap(as_ptr(vaddr), rsize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED,
             -1, 0);
    else
        munmap(as_ptr(vaddr), rsize);
    g_mappings.erase(it);
    return KORA_EOK;
}

int kora_mem_mapping_query(uint32_t vaddr, uint32_t *paddr, uint32_t *size)
{
    if (paddr == nullptr || size == nullptr)
        return KORA_EINVAL;
    {
        std::lock_guard<std::mutex> g(g_mem_lock);
        auto it = g_mappings.upper_bound(vaddr);
        if (it != g_mappings.begin()) {
            --it;
            uint32_t off = vaddr - it->first;
            if (off < it->second.size) {
                *paddr = it->second.paddr + off;
                *size = it->second.size - off;
                return KORA_EOK;
            }
        }
        for (const auto &[id, r] : g_regions) {
            if (r.type == KORA_REGION_PHYSICAL && vaddr >= r.vaddr && vaddr - r.vaddr < r.size) {
                *paddr = r.paddr + (vaddr - r.vaddr);
                *size = r.size - (vaddr - r.vaddr);
                return KORA_EOK;
            }
        }
    }
    if (kora_internal::fixed_map_translate(vaddr, paddr, size))
        return KORA_EOK;
    std::lock_guard<std::mutex> g(g_heap_lock);
    if (g_heap_start != 0 && vaddr >= g_heap_start && vaddr < g_heap_end) {
        *paddr = vaddr;
        *size = g_heap_end - vaddr;
        return KORA_EOK;
    }
    return KORA_ENOTFOUND;
}

/* Bytes of host memory the host link mapped at the start of the host
 * window; the window's named region reports only these. */
static std::atomic<uint32_t> g_host_memory_bytes{0};
static constexpr char k_host_window[] = "HOST_MEMORY_WINDOW";
/* The copy engines' register region of protection domain 2: on the target
 * a physical region of its own; here the copy-engine part of the WLSX
 * window, where the hardware model serves the engines. */
static constexpr char k_ce_region[] = "CE_WFSS_CE_REG_BASE";
static constexpr uint32_t k_ce_region_base = 0xE5C00000u;
static constexpr uint32_t k_ce_region_size = 0x1C000u;

int kora_mem_named_region(const char *name, uint32_t *vaddr, uint32_t *size)
{
    if (name == nullptr || vaddr == nullptr || size == nullptr)
        return KORA_EINVAL;
    if (std::strcmp(name, k_ce_region) == 0) {
        *vaddr = k_ce_region_base;
        *size = k_ce_region_size;
        return KORA_EOK;
    }
    size_t n = 0;
    const kora_windows::window *w = kora_windows::table(&n);
    for (size_t i = 0; i < n; i++) {
        if (std::strcmp(w[i].name, name) == 0) {
            *vaddr = w[i].base;
            *size = w[i].size;
            if (std::strcmp(name, k_host_window) == 0)
                *size = std::min(w[i].size, g_host_memory_bytes.load());
            return KORA_EOK;
        }
    }
    return KORA_ENOTFOUND;
}

void kora_sim::set_host_memory_bytes(uint32_t bytes) { g_host_memory_bytes.store(bytes); }

/* ---- named shared-memory regions ------------------------------------------ */

/* On the target a named region is physical memory that the system's memory
 * map gives every image.  Here it is a shared file: a POSIX shared-memory
 * object "/kora-<KORA_SHM_GROUP>-<name>" when the launcher put the images
 * of one system in a group (the launcher removes it afterwards), else an
 * anonymous memory file, so that tests running side by side never meet. */
namespace {

struct shm_map {
    uint32_t vaddr, size;
    uint64_t paddr;
};
std::mutex g_shm_lock;
std::map<std::string, shm_map> g_shm;

int shm_fd_open(const char *name, uint32_t size)
{
    const char *group = std::getenv("KORA_SHM_GROUP");
    int fd;
    if (group != nullptr && *group != '\0') {
        std::string path = std::string("/kora-") + group + "-" + name;
        fd = shm_open(path.c_str(), O_RDWR | O_CREAT, 0600);
    } else {
        fd = memfd_create(name, MFD_CLOEXEC);
    }
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || (static_cast<uint64_t>(st.st_size) < size && ftruncate(fd, size) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int kora_mem_shm_map(const char *name, uint64_t paddr, uint32_t size, uint32_t attr, uint32_t *vaddr)
{
    (void)attr; /* host memory is coherent: the cache attribute changes nothing */
    if (name == nullptr || *name == '\0' || vaddr == nullptr || size == 0)
        return KORA_EINVAL;
    uint32_t rsize = page_round(size);
    if (rsize == 0)
        return KORA_ENOMEM;
    std::lock_guard<std::mutex> g(g_shm_lock);
    auto it = g_shm.find(name);
    if (it != g_shm.end()) {
        if (it->second.paddr != paddr || it->second.size < rsize)
            return KORA_EBUSY;
        *vaddr = it->second.vaddr;
        return KORA_EOK;
    }
    kora_windows::reserve_all();
    int fd = shm_fd_open(name, rsize);
    if (fd < 0)
        return KORA_ENOMEM;
    void *p = mmap(nullptr, rsize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        return KORA_ENOMEM;
    g_shm[name] = shm_map{as_addr(p), rsize, paddr};
    *vaddr = as_addr(p);
    kora_sim::trace("shared region \"%s\": %u bytes at 0x%08x", name, rsize, *vaddr);
    return KORA_EOK;
}

int kora_mem_cache_clean(uint32_t addr, uint32_t size, int op)
{
    if (op < KORA_CACHE_INVALIDATE || op > KORA_CACHE_FLUSH)
        return KORA_EINVAL;
    const uint32_t seq = __atomic_fetch_add(&g_cache_count, 1u, __ATOMIC_RELAXED);
    const uint32_t mine = seq + 1;
    cache_slot &c = g_cache_ring[seq % k_cache_log];
    while (__atomic_exchange_n(&c.busy, 1u, __ATOMIC_ACQUIRE) != 0)
        sched_yield();
    const uint32_t there = __atomic_load_n(&c.stamp, __ATOMIC_RELAXED);
    if (there == 0 || (int32_t)(mine - there) > 0) {
        __atomic_store_n(&c.stamp, 0u, __ATOMIC_RELAXED);
        __atomic_thread_fence(__ATOMIC_RELEASE);
        __atomic_store_n(&c.addr, addr, __ATOMIC_RELAXED);
        __atomic_store_n(&c.size, size, __ATOMIC_RELAXED);
        __atomic_store_n(&c.op, op, __ATOMIC_RELAXED);
        __atomic_store_n(&c.stamp, mine, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&c.busy, 0u, __ATOMIC_RELEASE);
    return KORA_EOK;
}

namespace kora_sim {

std::vector<cache_op> cache_log()
{
    std::lock_guard<std::mutex> g(g_cache_lock);
    uint32_t count = __atomic_load_n(&g_cache_count, __ATOMIC_ACQUIRE);
    uint32_t first = count - g_cache_first > k_cache_log ? count - k_cache_log : g_cache_first;
    std::vector<cache_op> out;
    out.reserve(count - first);
    for (uint32_t i = first; i != count; i++) {
        const cache_slot &c = g_cache_ring[i % k_cache_log];
        for (;;) {
            uint32_t st = __atomic_load_n(&c.stamp, __ATOMIC_ACQUIRE);
            cache_op o{__atomic_load_n(&c.addr, __ATOMIC_RELAXED),
                       __atomic_load_n(&c.size, __ATOMIC_RELAXED),
                       __atomic_load_n(&c.op, __ATOMIC_RELAXED)};
            __atomic_thread_fence(__ATOMIC_ACQUIRE);
            if (st == i + 1 && __atomic_load_n(&c.stamp, __ATOMIC_RELAXED) == st) {
                out.push_back(o);
                break;
            }
            /* Overwritten by a later op since count was read: no longer shown. */
            if (st != 0 && (int32_t)(st - (i + 1)) > 0)
                break;
            sched_yield(); /* its writer is filling it */
        }
    }
    return out;
}

void cache_log_clear()
{
    std::lock_guard<std::mutex> g(g_cache_lock);
    g_cache_first = __atomic_load_n(&g_cache_count, __ATOMIC_ACQUIRE);
}

bool shm_find(const char *name, uint32_t *vaddr, uint32_t *size, uint64_t *paddr)
{
    std::lock_guard<std::mutex> g(g_shm_lock);
    auto it = g_shm.find(name != nullptr ? name : "");
    if (it == g_shm.end())
        return false;
    if (vaddr != nullptr)
        *vaddr = it->second.vaddr;
    if (size != nullptr)
        *size = it->second.size;
    if (paddr != nullptr)
        *paddr = it->second.paddr;
    return true;
}

void shm_reset()
{
    std::lock_guard<std::mutex> g(g_shm_lock);
    for (const auto &[name, m] : g_shm)
        munmap(as_ptr(m.vaddr), m.size);
    g_shm.clear();
}

}  // namespace kora_sim

/* ---- the memory service's page mapping (method 211) ---------------------- */

namespace {
std::atomic<uint32_t> g_page_maps{0};
std::atomic<uint32_t> g_page_map_last{0};
}  // namespace

int kora_mem_map_page(uint32_t pd_id, uint32_t page_addr)
{
    (void)pd_id;
    if ((page_addr & 0xFFFu) != 0)
        return KORA_EINVAL;
    g_page_maps.fetch_add(1, std::memory_order_relaxed);
    g_page_map_last.store(page_addr, std::memory_order_relaxed);
    return KORA_EOK;
}

namespace kora_sim {

uint32_t mem_page_maps(uint32_t *last)
{
    if (last != nullptr)
        *last = g_page_map_last.load(std::memory_order_relaxed);
    return g_page_maps.load(std::memory_order_relaxed);
}

void mem_page_maps_reset()
{
    g_page_maps = 0;
    g_page_map_last = 0;
}

}  // namespace kora_sim
