/*
 * Tests of the Kora stand-in's memory calls (K7): the heap region behind
 * sys_sbrk, pools and regions, mappings at fixed addresses inside and
 * outside the reserved windows, the window table and the cache log.
 *
 * Whether an address is free, reserved or memory is asked of the kernel
 * without touching it, so that only the one test that proves a direct
 * access faults needs a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "kora/kora_windows.h"
#include "tests/kora/kora_exit_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORA_TEST_ASAN 1
#endif
#endif
#ifdef KORA_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uintptr_t k_fail = static_cast<uintptr_t>(-1);

uintptr_t sbrk_(intptr_t incr) { return reinterpret_cast<uintptr_t>(sys_sbrk(incr)); }

uint32_t addr_of(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
volatile uint8_t *at(uint32_t a) { return reinterpret_cast<volatile uint8_t *>(static_cast<uintptr_t>(a)); }

/* What the address space holds at addr, asked without touching it (the
 * emulator's /proc/self/maps leaves inaccessible ranges out): something is
 * mapped there when a no-replace mapping of its page does not land there;
 * it is readable when the kernel can copy a byte from it. */
bool occupied(uint32_t addr)
{
    void *page = reinterpret_cast<void *>(static_cast<uintptr_t>(addr & ~0xFFFu));
    void *p = mmap(page, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED)
        return true;
    munmap(p, 4096);
    return p != page;
}

bool readable(uint32_t addr)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    ssize_t n = write(fds[1], reinterpret_cast<const void *>(static_cast<uintptr_t>(addr)), 1);
    close(fds[0]);
    close(fds[1]);
    return n == 1;
}

enum class state { free, reserved, memory };
std::ostream &operator<<(std::ostream &o, state s)
{
    return o << (s == state::free ? "free" : s == state::reserved ? "reserved" : "memory");
}
state state_at(uint32_t addr)
{
    if (!occupied(addr))
        return state::free;
    return readable(addr) ? state::memory : state::reserved;
}

kora_pool_t default_pool()
{
    kora_pool_t pool = -1;
    EXPECT_EQ(kora_physpool_attach("DEFAULT_PHYSPOOL", &pool), KORA_EOK);
    return pool;
}

struct window_row {
    const char *name;
    uint32_t base, size;
};
const window_row k_windows[] = {
    {"WLSX_BASE_ADDR", 0xE5000000, 0x1100000},
    {"GCC_CLK_CTL_REG_BASE_ADDR", 0xA1800000, 0x200000},
    {"EDPD_CAL_ACC_BASE_ADDR", 0xA0058000, 0x8000},
    {"NONSECURE_CE_REGION", 0x4C0E0000, 0x30000},
    {"SECURE_CE_REGION", 0x4C110000, 0x30000},
    {"HOST_MEMORY_WINDOW", 0xB0000000, 0x10000000},
};

}  // namespace

/* ---- heap region ------------------------------------------------------------- */

TEST(KoraHeap, GrowsShrinksAndRefusesWhatDoesNotFit)
{
    uintptr_t end = sbrk_(0);
    ASSERT_NE(end, k_fail);
    EXPECT_EQ(sbrk_(4096), end);
    EXPECT_EQ(sbrk_(0), end + 4096);
    memset(reinterpret_cast<void *>(end), 0xA5, 4096);
    EXPECT_EQ(sbrk_(-4096), end + 4096);
    EXPECT_EQ(sbrk_(0), end);

    EXPECT_EQ(sbrk_(INTPTR_MAX), k_fail);
    EXPECT_EQ(sbrk_(INTPTR_MIN), k_fail);
    EXPECT_EQ(sbrk_(0), end);
}

/* With a 1 MiB region: growth stops exactly at its end, shrinking exactly
 * at its start, and a refused call changes nothing. */
TEST(KoraHeap, RegionSizeComesFromTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("KORA_HEAP_SIZE", "0x100000", 1);
    EXPECT_EXIT(
        {
            uintptr_t end0 = sbrk_(0);
            while (sbrk_(4096) != k_fail) {
            }
            while (sbrk_(1) != k_fail) {
            }
            uintptr_t top = sbrk_(0);
            if (sbrk_(1) != k_fail || sbrk_(0) != top)
                _exit(1);
            if (sbrk_(-static_cast<intptr_t>(top - end0)) != top || sbrk_(0) != end0)
                _exit(2);
            while (sbrk_(-4096) != k_fail) {
            }
            while (sbrk_(-1) != k_fail) {
            }
            uintptr_t start = sbrk_(0);
            if (top - start != 0x100000)
                _exit(3);
            if (sbrk_(-1) != k_fail || sbrk_(0) != start)
                _exit(4);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("KORA_HEAP_SIZE");
}

TEST(KoraHeap, HeapMemoryIsItsOwnBusAddress)
{
    uintptr_t p = sbrk_(64);
    ASSERT_NE(p, k_fail);
    uint32_t pa = 0, size = 0;
    ASSERT_EQ(kora_mem_mapping_query(static_cast<uint32_t>(p), &pa, &size), KORA_EOK);
    EXPECT_EQ(pa, p);
    EXPECT_GE(size, 64u);
}

/* ---- pools and regions ----------------------------------------------------------- */

TEST(KoraPool, AttachByName)
{
    const char *names[] = {"DEFAULT_PHYSPOOL", "WLAN_USER_POOL", "HWIO_POOL", "WLAN_SRAM"};
    std::set<kora_pool_t> ids;
    for (const char *n : names) {
        kora_pool_t pool = -1;
        EXPECT_EQ(kora_physpool_attach(n, &pool), KORA_EOK) << n;
        EXPECT_GE(pool, 0) << n;
        ids.insert(pool);
        kora_pool_t again = -1;
        kora_physpool_attach(n, &again);
        EXPECT_EQ(again, pool) << n;
    }
    EXPECT_EQ(ids.size(), 4u);
    kora_pool_t pool = -1;
    EXPECT_EQ(kora_physpool_attach("NO_SUCH_POOL", &pool), KORA_ENOTFOUND);
    EXPECT_EQ(kora_physpool_attach(nullptr, &pool), KORA_EINVAL);
    EXPECT_EQ(kora_physpool_attach("DEFAULT_PHYSPOOL", nullptr), KORA_EINVAL);
}

TEST(KoraRegion, PhysicalRegionIsMemoryAtItsBusAddress)
{
    kora_region_t r = -1;
    ASSERT_EQ(kora_mem_region_create(&r, 10000, default_pool(), KORA_REGION_PHYSICAL), KORA_EOK);
    uint32_t va = 0, pa = 0, size = 0;
    ASSERT_EQ(kora_mem_region_get_info(r, &va, &pa, &size), KORA_EOK);
    EXPECT_NE(va, 0u);
    EXPECT_EQ(pa, va);
    EXPECT_EQ(size, 12288u); /* whole pages */
    EXPECT_EQ(va % 4096, 0u);
    at(va)[0] = 1;
    at(va)[size - 1] = 2;
    EXPECT_EQ(at(va)[size - 1], 2);

    uint32_t qpa = 0, qsize = 0;
    ASSERT_EQ(kora_mem_mapping_query(va + 100, &qpa, &qsize), KORA_EOK);
    EXPECT_EQ(qpa, pa + 100);
    EXPECT_EQ(qsize, size - 100);

    EXPECT_EQ(kora_mem_region_delete(r), KORA_EOK);
    EXPECT_EQ(state_at(va), state::free);
    EXPECT_EQ(kora_mem_region_get_info(r, &va, &pa, &size), KORA_EINVAL);
    EXPECT_EQ(kora_mem_region_delete(r), KORA_EINVAL);
}

TEST(KoraRegion, VirtualRegionReservesSpaceOnly)
{
    kora_region_t r = -1;
    ASSERT_EQ(kora_mem_region_create(&r, 0x10000, default_pool(), KORA_REGION_VIRTUAL), KORA_EOK);
    uint32_t va = 0, pa = 1, size = 0;
    ASSERT_EQ(kora_mem_region_get_info(r, &va, &pa, &size), KORA_EOK);
    EXPECT_EQ(pa, 0u);
    EXPECT_EQ(size, 0x10000u);
    EXPECT_EQ(state_at(va), state::reserved);
    uint32_t qpa, qsize;
    EXPECT_EQ(kora_mem_mapping_query(va, &qpa, &qsize), KORA_ENOTFOUND);
    EXPECT_EQ(kora_mem_region_delete(r), KORA_EOK);
}

TEST(KoraRegion, BadRequestsAreRefused)
{
    kora_pool_t pool = default_pool();
    struct row {
        uint32_t size;
        kora_pool_t pool;
        int type;
        int want;
    };
    const row rows[] = {
        {0, pool, KORA_REGION_PHYSICAL, KORA_EINVAL},      {4096, pool, 2, KORA_EINVAL},
        {4096, pool, 0, KORA_EINVAL},                      {4096, 0, KORA_REGION_PHYSICAL, KORA_EINVAL},
        {4096, 99, KORA_REGION_PHYSICAL, KORA_EINVAL},     {4096, -1, KORA_REGION_VIRTUAL, KORA_EINVAL},
        {0xFFFFF001, pool, KORA_REGION_VIRTUAL, KORA_ENOMEM},
    };
    for (const row &r : rows) {
        kora_region_t id = -1;
        EXPECT_EQ(kora_mem_region_create(&id, r.size, r.pool, r.type), r.want)
            << "size " << r.size << " pool " << r.pool << " type " << r.type;
        EXPECT_EQ(id, -1);
    }
    EXPECT_EQ(kora_mem_region_create(nullptr, 4096, pool, KORA_REGION_PHYSICAL), KORA_EINVAL);
    EXPECT_EQ(kora_mem_region_get_info(12345, nullptr, nullptr, nullptr), KORA_EINVAL);
}

/* ---- windows and mappings ------------------------------------------------------------ */

TEST(KoraWindows, TableNamesAndReservations)
{
    EXPECT_TRUE(kora_sim::reserve_windows());
    EXPECT_TRUE(kora_sim::reserve_windows()); /* idempotent */
    for (const window_row &w : k_windows) {
        uint32_t va = 0, size = 0;
        ASSERT_EQ(kora_mem_named_region(w.name, &va, &size), KORA_EOK) << w.name;
        EXPECT_EQ(va, w.base) << w.name;
        if (strcmp(w.name, "HOST_MEMORY_WINDOW") != 0) {
            EXPECT_EQ(size, w.size) << w.name;
        }
        EXPECT_EQ(state_at(w.base), state::reserved) << w.name;
        EXPECT_EQ(state_at(w.base + w.size - 1), state::reserved) << w.name;
    }
    uint32_t va, size;
    EXPECT_EQ(kora_mem_named_region("NO_SUCH_WINDOW", &va, &size), KORA_ENOTFOUND);
    EXPECT_EQ(kora_mem_named_region(nullptr, &va, &size), KORA_EINVAL);
    EXPECT_EQ(kora_mem_named_region("WLSX_BASE_ADDR", nullptr, &size), KORA_EINVAL);
}

/* The host window's region is the host memory the link mapped into it,
 * never more than the window: nothing before the link maps any. */
TEST(KoraWindows, HostWindowRegionIsTheMappedHostMemory)
{
    const uint32_t cases[][2] = {{0, 0}, {64u << 20, 64u << 20}, {0x10000000, 0x10000000}, {0x20000000, 0x10000000}};
    for (const auto &c : cases) {
        kora_sim::set_host_memory_bytes(c[0]);
        uint32_t va = 0, size = 1;
        ASSERT_EQ(kora_mem_named_region("HOST_MEMORY_WINDOW", &va, &size), KORA_EOK);
        EXPECT_EQ(va, 0xB0000000u);
        EXPECT_EQ(size, c[1]) << c[0];
    }
    kora_sim::set_host_memory_bytes(0);
}

TEST(KoraWindows, DirectAccessToARegisterWindowFaults)
{
    std::string p = kora_test::arm_exit_record();
    EXPECT_EXIT(
        {
            kora_sim::reserve_windows();
            (void)*reinterpret_cast<volatile uint32_t *>(0xE5000000u);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(kora_test::take_record(p).kind, kora_sim::EXIT_EXCEPTION);
}

#ifdef KORA_TEST_ASAN
/* Where the sanitizer leaves the top gigabyte out of its view (under qemu's
 * user-mode emulator), nothing but the windows may be placed there: a
 * mapping asked for up there lands where the sanitizer sees it. */
TEST(KoraWindows, MappingsStayInsideTheSanitizersView)
{
    for (uint32_t hint : {0xC0000000u, 0xD0000000u, 0xE6200000u, 0xFF000000u}) {
        void *p = mmap(reinterpret_cast<void *>(static_cast<uintptr_t>(hint)),
                       0x10000,
                       PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS,
                       -1,
                       0);
        ASSERT_NE(p, MAP_FAILED);
        /* The sanitizer answers an address outside its view with the
         * address itself. */
        EXPECT_EQ(__asan_region_is_poisoned(p, 0x10000), nullptr) << std::hex << hint << " -> " << p;
        munmap(p, 0x10000);
    }
}
#endif

TEST(KoraMapping, InsideAWindowBecomesMemoryAndReturnsToReserved)
{
    ASSERT_TRUE(kora_sim::reserve_windows());
    const uint32_t va = 0xE5100000, pa = 0x12340000;
    ASSERT_EQ(kora_mem_mapping_create(va, pa, 0x2000, KORA_MEM_READ | KORA_MEM_WRITE), KORA_EOK);
    EXPECT_EQ(state_at(va), state::memory);
    EXPECT_EQ(state_at(va - 1), state::reserved);
    EXPECT_EQ(state_at(va + 0x2000), state::reserved);
    at(va)[0x10] = 0x5A;
    at(va)[0x1FFF] = 0xA5;
    EXPECT_EQ(at(va)[0x10], 0x5A);

    uint32_t qpa = 0, qsize = 0;
    ASSERT_EQ(kora_mem_mapping_query(va + 0x10, &qpa, &qsize), KORA_EOK);
    EXPECT_EQ(qpa, pa + 0x10);
    EXPECT_EQ(qsize, 0x2000u - 0x10);
    ASSERT_EQ(kora_mem_mapping_query(va + 0x1FFF, &qpa, &qsize), KORA_EOK);
    EXPECT_EQ(qsize, 1u);
    EXPECT_EQ(kora_mem_mapping_query(va + 0x2000, &qpa, &qsize), KORA_ENOTFOUND);

    /* Overlaps of the mapping from either side. */
    EXPECT_EQ(kora_mem_mapping_create(va + 0x1000, pa, 0x1000, KORA_MEM_READ), KORA_EBUSY);
    EXPECT_EQ(kora_mem_mapping_create(va - 0x1000, pa, 0x2000, KORA_MEM_READ), KORA_EBUSY);

    EXPECT_EQ(kora_mem_mapping_delete(va, 0x1000), KORA_EINVAL);
    EXPECT_EQ(kora_mem_mapping_delete(va + 0x1000, 0x1000), KORA_ENOTFOUND);
    ASSERT_EQ(kora_mem_mapping_delete(va, 0x2000), KORA_EOK);
    EXPECT_EQ(state_at(va), state::reserved);
    EXPECT_EQ(kora_mem_mapping_query(va, &qpa, &qsize), KORA_ENOTFOUND);

    /* Mapped again, the block is fresh memory. */
    ASSERT_EQ(kora_mem_mapping_create(va, pa, 0x1800, KORA_MEM_READ | KORA_MEM_WRITE), KORA_EOK);
    EXPECT_EQ(at(va)[0x10], 0);
    ASSERT_EQ(kora_mem_mapping_query(va, &qpa, &qsize), KORA_EOK);
    EXPECT_EQ(qsize, 0x2000u); /* whole pages */
    EXPECT_EQ(kora_mem_mapping_delete(va, 0x1800), KORA_EOK);
}

TEST(KoraMapping, OutsideTheWindowsOnlyWhereNothingIs)
{
    void *probe = mmap(nullptr, 0x4000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const uint32_t va = addr_of(probe);
    munmap(probe, 0x4000);

    ASSERT_EQ(kora_mem_mapping_create(va, 0x800000, 0x4000, KORA_MEM_READ | KORA_MEM_WRITE), KORA_EOK);
    at(va)[0x3FFF] = 7;
    uint32_t qpa = 0, qsize = 0;
    ASSERT_EQ(kora_mem_mapping_query(va + 0x3000, &qpa, &qsize), KORA_EOK);
    EXPECT_EQ(qpa, 0x803000u);
    EXPECT_EQ(qsize, 0x1000u);
    ASSERT_EQ(kora_mem_mapping_delete(va, 0x4000), KORA_EOK);
    EXPECT_EQ(state_at(va), state::free);

    /* Memory someone else holds is not taken over. */
    kora_region_t r;
    ASSERT_EQ(kora_mem_region_create(&r, 0x2000, default_pool(), KORA_REGION_PHYSICAL), KORA_EOK);
    uint32_t rva, rpa, rsize;
    kora_mem_region_get_info(r, &rva, &rpa, &rsize);
    at(rva)[0] = 0x42;
    EXPECT_EQ(kora_mem_mapping_create(rva, 0, 0x1000, KORA_MEM_READ), KORA_EBUSY);
    EXPECT_EQ(at(rva)[0], 0x42);
    kora_mem_region_delete(r);
}

TEST(KoraMapping, BadRequestsAreRefused)
{
    struct row {
        uint32_t va, size, perm;
        int want;
    };
    const row rows[] = {
        {0xE5200000, 0, KORA_MEM_READ, KORA_EINVAL},           /* empty */
        {0xE5200010, 0x1000, KORA_MEM_READ, KORA_EINVAL},      /* not on a page */
        {0xE5200000, 0x1000, 8, KORA_EINVAL},                  /* unknown permission */
        {0xFFFFF000, 0x2000, KORA_MEM_READ, KORA_EINVAL},      /* past the 32-bit end */
        {0, 0x1000, KORA_MEM_READ, KORA_EINVAL},               /* page zero */
    };
    for (const row &r : rows)
        EXPECT_EQ(kora_mem_mapping_create(r.va, 0, r.size, r.perm), r.want) << std::hex << r.va;
    uint32_t pa, size;
    EXPECT_EQ(kora_mem_mapping_query(0x1000, &pa, &size), KORA_ENOTFOUND);
    EXPECT_EQ(kora_mem_mapping_query(0x1000, nullptr, &size), KORA_EINVAL);
    EXPECT_EQ(kora_mem_mapping_delete(0xE5300000, 0x1000), KORA_ENOTFOUND);
}

/* ---- cache maintenance ----------------------------------------------------------------- */

TEST(KoraCache, OperationsAreLoggedInOrder)
{
    kora_sim::cache_log_clear();
    EXPECT_EQ(kora_mem_cache_clean(0x1000, 32, KORA_CACHE_CLEAN), KORA_EOK);
    EXPECT_EQ(kora_mem_cache_clean(0x2000, 64, KORA_CACHE_INVALIDATE), KORA_EOK);
    EXPECT_EQ(kora_mem_cache_clean(0x3000, 0, KORA_CACHE_FLUSH), KORA_EOK);
    EXPECT_EQ(kora_mem_cache_clean(0x4000, 32, 3), KORA_EINVAL);
    EXPECT_EQ(kora_mem_cache_clean(0x4000, 32, -1), KORA_EINVAL);
    auto log = kora_sim::cache_log();
    ASSERT_EQ(log.size(), 3u);
    const kora_sim::cache_op want[] = {{0x1000, 32, KORA_CACHE_CLEAN},
                                       {0x2000, 64, KORA_CACHE_INVALIDATE},
                                       {0x3000, 0, KORA_CACHE_FLUSH}};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(log[i].addr, want[i].addr);
        EXPECT_EQ(log[i].size, want[i].size);
        EXPECT_EQ(log[i].op, want[i].op);
    }
    kora_sim::cache_log_clear();
    EXPECT_TRUE(kora_sim::cache_log().empty());
}

TEST(KoraCache, LogKeepsTheLast4096)
{
    kora_sim::cache_log_clear();
    for (uint32_t i = 0; i < 4100; i++)
        kora_mem_cache_clean(i, 32, KORA_CACHE_CLEAN);
    auto log = kora_sim::cache_log();
    ASSERT_EQ(log.size(), 4096u);
    EXPECT_EQ(log.front().addr, 4u);
    EXPECT_EQ(log.back().addr, 4099u);
    kora_sim::cache_log_clear();
}

namespace {
std::atomic<bool> g_held{false}, g_go_on{false};
/* Holds the thread it stops until the test lets it go on, or for a time
 * slice of 20 ms at most, as a preemption would. */
void hold_writer(int)
{
    timespec t0, t;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    g_held.store(true);
    do {
        sched_yield();
        clock_gettime(CLOCK_MONOTONIC, &t);
    } while (!g_go_on.load() && (t.tv_sec - t0.tv_sec) * 1000000000L + (t.tv_nsec - t0.tv_nsec) < 20000000L);
}
}  // namespace

/* A writer held up anywhere in its op (a signal stops it for a time
 * slice, as the scheduler may between the op's number and its write) while
 * another thread logs more than the ring holds: once it goes on, the log
 * still comes back and shows the last 4096 ops whole, each thread's in its
 * own order with none missing. */
TEST(KoraCache, AWriterHeldUpForAWholeRingLeavesTheNewerOpsInTheLog)
{
    struct sigaction sa = {}, old = {};
    sa.sa_handler = hold_writer;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &sa, &old), 0);
    constexpr uint32_t kRounds = 100, kOthers = 5000;
    for (uint32_t round = 0; round < kRounds; round++) {
        kora_sim::cache_log_clear();
        g_held.store(false);
        g_go_on.store(false);
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> ops{0};
        std::thread late([&] {
            for (uint32_t i = 0; !stop.load(); i++) {
                kora_mem_cache_clean(0xA000, i, KORA_CACHE_CLEAN);
                ops.store(i + 1);
            }
        });
        while (ops.load() < 16 + round % 64)
            sched_yield();
        pthread_kill(late.native_handle(), SIGUSR2);
        while (!g_held.load())
            sched_yield();
        for (uint32_t i = 0; i < kOthers; i++)
            kora_mem_cache_clean(0xB000, i, KORA_CACHE_CLEAN);
        stop.store(true);
        g_go_on.store(true);
        late.join();
        /* A reader that waited for ever on a slot whose stamp went back
         * would hold the log's lock for every later test. */
        auto reading = std::async(std::launch::async, [] { return kora_sim::cache_log(); });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "round " << round << ": the log's reader waits for an op that a late writer overwrote";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        const std::vector<kora_sim::cache_op> log = reading.get();
        ASSERT_EQ(log.size(), 4096u) << "round " << round;
        int64_t last[2] = {-1, -1};
        for (const kora_sim::cache_op &o : log) {
            ASSERT_TRUE(o.addr == 0xA000 || o.addr == 0xB000) << "round " << round;
            int64_t &l = last[o.addr == 0xB000];
            if (l >= 0)
                ASSERT_EQ((int64_t)o.size, l + 1) << "round " << round << ", thread 0x" << std::hex << o.addr;
            l = o.size;
        }
        ASSERT_EQ(last[1], (int64_t)kOthers - 1) << "round " << round;
    }
    sigaction(SIGUSR2, &old, nullptr);
    kora_sim::cache_log_clear();
}

TEST(KoraCache, WritersOnManyThreadsLoseNoOperationAndTearNone)
{
    /* Four threads log 3000 operations each at once: the log shows the last
     * 4096 whole (address = thread, size = the thread's count).  A thread
     * with an operation among them has all its later ones there too, in
     * its own order. */
    kora_sim::cache_log_clear();
    constexpr uint32_t threads = 4, each = 3000;
    std::vector<std::thread> t;
    for (uint32_t k = 0; k < threads; k++)
        t.emplace_back([k] {
            for (uint32_t i = 0; i < each; i++)
                kora_mem_cache_clean(0x1000 * (k + 1), i, KORA_CACHE_CLEAN);
        });
    for (auto &x : t)
        x.join();
    auto log = kora_sim::cache_log();
    ASSERT_EQ(log.size(), 4096u);
    int64_t last[threads] = {-1, -1, -1, -1};
    for (const kora_sim::cache_op &o : log) {
        ASSERT_EQ(o.op, KORA_CACHE_CLEAN);
        ASSERT_TRUE(o.addr % 0x1000 == 0 && o.addr >= 0x1000 && o.addr <= 0x1000 * threads) << std::hex << o.addr;
        uint32_t k = o.addr / 0x1000 - 1;
        if (last[k] >= 0) {
            EXPECT_EQ((int64_t)o.size, last[k] + 1) << "thread " << k;
        }
        last[k] = o.size;
    }
    for (uint32_t k = 0; k < threads; k++)
        EXPECT_TRUE(last[k] == -1 || last[k] == (int64_t)each - 1) << "thread " << k << " ends at " << last[k];
    kora_sim::cache_log_clear();
}

/* A window whose place is taken is refused, and what holds the place is
 * left alone (an emulator that moves the mapping elsewhere included). */
TEST(KoraWindows, ReservationNeverTakesWhatIsMapped)
{
    void *p = mmap(nullptr, 0x2000, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    const uint32_t va = addr_of(p);
    at(va)[0x1000] = 0x77;
    EXPECT_FALSE(kora_windows::reserve_range(va + 0x1000, 0x1000));
    EXPECT_FALSE(kora_windows::reserve_range(va - 0x1000, 0x2000)); /* overlaps the start */
    EXPECT_EQ(at(va)[0x1000], 0x77);
    EXPECT_EQ(state_at(va + 0x1000), state::memory);
    munmap(p, 0x2000);

    EXPECT_TRUE(kora_windows::reserve_range(va, 0x2000));
    EXPECT_EQ(state_at(va), state::reserved);
    munmap(p, 0x2000);
    EXPECT_FALSE(kora_windows::reserve_range(va + 1, 0x1000));
    EXPECT_FALSE(kora_windows::reserve_range(va, 0));
    EXPECT_FALSE(kora_windows::reserve_range(0xFFFFF000, 0x2000));
}
