/*
 * The arena allocator.
 *
 * Arenas are laid over buffers of this test: the soc arena (3), which also
 * holds the history ring, is set up once through the arena set-up; other
 * arenas are filled afresh by each test through the descriptor setter, so
 * tests do not depend on each other's leftovers.  Stops (exhaustion, a bad
 * arena id) and the start-time flag, which needs the virtual clock from
 * the first tick on, run in children.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// Room for allocations behind the history ring. The extra 64 bytes in g_soc cover what is lost
// when the start is rounded up.
constexpr uint32_t kSocSpace = 0x40000;
alignas(64) uint8_t g_soc[CMNOS_ALLOCRAM_HIST_AREA + kSocSpace + 64];
alignas(64) uint8_t g_arena0[4096];
alignas(64) uint8_t g_arena1[4096];
alignas(64) uint8_t g_arena15[4096];

// Cuts a pointer to 32 bits, the width in which descriptors and history records hold addresses.
// Comparisons made through it therefore see the low 32 bits alone.
uint32_t addr_of(const void *p) { return (uint32_t)(uintptr_t)p; }

/* The soc arena begins one byte into its buffer, so the set-up rounds it. */
void set_up_soc_arena()
{
    /* Other tests of this process may have set arena 3 up over their own
     * memory: forget it, so that the set-up runs again here and the history
     * ring moves in front of this test's arena. */
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, nullptr, 0, 1, CMNOS_ALLOCRAM_SOC_ARENA);
    // Passing one byte less keeps the end of the arena at the end of g_soc. The id word holds
    // arena 3 and the alignment code 1, which stands for 4 bytes.
    cmnos_allocram_arena_init(g_soc + 1, sizeof(g_soc) - 1, 3 | (1u << CMNOS_ALLOCRAM_INIT_ALIGN_SHIFT));
}

// Reads the bounds from the live descriptor, so the answer follows the latest set-up of arena 3.
// The end itself is outside.
bool in_soc(const void *p)
{
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(3);
    return addr_of(p) >= a->start && addr_of(p) < a->start + a->size;
}

bool in_buf(const void *p, const uint8_t *buf, size_t size)
{
    return (const uint8_t *)p >= buf && (const uint8_t *)p < buf + size;
}

const cmnos_allocram_hist_rec &last_hist()
{
    const cmnos_allocram_hist *h = cmnos_allocram_hist_get();
    // index is the slot to be written next, so the newest record is the one before it. Adding the
    // ring size first keeps index 0 from going below zero; it gives the last slot. The reference
    // points into the ring itself and holds its contents until that slot is reused.
    return h->recs[(h->index + CMNOS_ALLOCRAM_HIST_RECS - 1) % CMNOS_ALLOCRAM_HIST_RECS];
}

// The packed word has the requested arena in bits 0 to 5, the serving arena in bits 8 to 15 and
// the caller depth in bits 16 to 18. 0x10B0A reads as requested 10, served by 11, depth 1.
uint32_t pk_requested(uint32_t w) { return w & 0x3F; }
uint32_t pk_served(uint32_t w) { return (w >> 8) & 0xFF; }
uint32_t pk_depth(uint32_t w) { return (w >> 16) & 7; }

class CmnosAllocram : public ::testing::Test {
protected:
    // Gives each test an empty soc arena and an empty arena 0, which ends the chain of an arena
    // whose fallback word is 0. Counters of the history are not assumed to be zero, so tests
    // compare against values read beforehand.
    void SetUp() override
    {
        set_up_soc_arena();
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 4, 0);
    }
};

/* ---- arena set-up ------------------------------------------------------------------ */

TEST_F(CmnosAllocram, SocArenaSetUpKeepsTheHistoryRingInFront)
{
    const cmnos_allocram_hist *h = cmnos_allocram_hist_get();
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(3);
    // The set-up was given g_soc + 1 and rounds it up to the next multiple of 64; the ring starts
    // there and the arena follows behind it.
    EXPECT_EQ((const void *)h->recs, (const void *)(g_soc + 64));
    EXPECT_EQ(a->start, addr_of(g_soc + 64) + CMNOS_ALLOCRAM_HIST_AREA);
    // Rounding takes space from the arena's size and does not push its end outwards.
    EXPECT_EQ(a->start + a->size, addr_of(g_soc) + sizeof(g_soc));
    EXPECT_EQ(a->align, 4u);
    EXPECT_EQ(a->fallback, 3u);
}

// The word handed to the set-up and the descriptor fields expected from it.
struct InitCase {
    uint32_t id_word;
    uint32_t id;
    uint32_t align;
    uint32_t fallback;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a
// failing case.
void PrintTo(const InitCase &c, std::ostream *os) { *os << "id word 0x" << std::hex << c.id_word; }

// One buffer for each of the ids 5 to 8, because an arena that is set up keeps its first buffer. A
// case with another id needs this array and the index below changed too.
alignas(64) uint8_t g_init_bufs[4][1024];

class CmnosAllocramInit : public ::testing::TestWithParam<InitCase> {};

TEST_P(CmnosAllocramInit, RoundsTheBaseAndTakesAlignmentAndParentFromTheId)
{
    const InitCase &c = GetParam();
    uint8_t *buf = g_init_bufs[c.id - 5];
    cmnos_allocram_arena_init(buf + 3, 1000, c.id_word);
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(c.id);
    // buf + 3 goes up to buf + 64, which costs 61 of the 1000 bytes and leaves 939. The size is
    // not rounded to the alignment.
    EXPECT_EQ(a->start, addr_of(buf + 64));
    EXPECT_EQ(a->current, a->start);
    EXPECT_EQ(a->size, 1000u + 3 - 64);
    EXPECT_EQ(a->remaining, a->size);
    EXPECT_EQ(a->used, 0u);
    EXPECT_EQ(a->align, c.align);
    EXPECT_EQ(a->fallback, c.fallback);

    /* A second set-up of the same arena changes nothing. */
    cmnos_allocram_arena_init(buf + 128, 512, c.id_word);
    // a points to the live descriptor, so these lines see the state after the second call.
    EXPECT_EQ(a->start, addr_of(buf + 64));
    EXPECT_EQ(a->size, 1000u + 3 - 64);
}

// Codes 1, 2 and 3 in bits 11 and 12 give alignments 4, 8 and 64, and code 0 gives 64 as well. The
// parent number from bit 17 up counts only with 0x10000 set: the second case gets fallback 9, the
// third stays its own fallback. Bits 6 and 7 in the last case do not change the id.
INSTANTIATE_TEST_SUITE_P(
    Ids, CmnosAllocramInit,
    ::testing::Values(InitCase{5 | 1u << 11, 5, 4, 5},
                      InitCase{6 | 2u << 11 | 0x10000 | 9u << 17, 6, 8, 9},
                      InitCase{7 | 3u << 11 | 9u << 17, 7, 64, 7},
                      InitCase{8 | 0x40 | 0x80, 8, 64, 8}));

TEST(CmnosAllocramInitIgnored, IdsAbove16AreIgnored)
{
    alignas(64) static uint8_t buf[256];
    // Copies and not pointers, since the descriptors themselves are what the ignored calls might
    // change.
    std::vector<cmnos_allocram_arena> before;
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
        before.push_back(*cmnos_allocram_arena_get(i));
    // 17 is the first id past the last arena and 63 the largest that six id bits can hold.
    cmnos_allocram_arena_init(buf, sizeof(buf), 17);
    cmnos_allocram_arena_init(buf, sizeof(buf), 63);
    EXPECT_EQ(cmnos_allocram_arena_get(17), nullptr);
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++)
        EXPECT_EQ(memcmp(&before[i], cmnos_allocram_arena_get(i), sizeof(before[i])), 0) << i;
}

/* ---- carving ------------------------------------------------------------------------- */

TEST_F(CmnosAllocram, ExactFillLeavesNothingAndTheNextRequestGoesToTheFallback)
{
    // The buffers are static because the descriptors keep their addresses after the test has
    // returned.
    alignas(64) static uint8_t a10[256];
    alignas(64) static uint8_t a11[128];
    cmnos_allocram_arena_set(10, a10, sizeof(a10), 4, 11);
    cmnos_allocram_arena_set(11, a11, sizeof(a11), 4, 11);

    // A request equal to the space left is served, leaving remaining at 0 and current at the very
    // end.
    EXPECT_EQ(cmnos_allocram(10, 256, 0), (void *)a10);
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(10);
    EXPECT_EQ(a->remaining, 0u);
    EXPECT_EQ(a->used, 256u);
    EXPECT_EQ(a->current, addr_of(a10) + 256);
    EXPECT_EQ(a->num_allocs, 1u);

    // Six bytes round up to 8. Arena 10 is full, so arena 11 serves them and keeps 128 - 8 = 120
    // bytes, while the 8 are noted as the shortfall of arena 10.
    EXPECT_EQ(cmnos_allocram(10, 6, 0), (void *)a11);
    EXPECT_EQ(cmnos_allocram_shortfall_get(10), 8u);  /* rounded to the arena's 4 */
    // A try that finds no room in an arena with a buffer is not counted there.
    EXPECT_EQ(a->num_allocs, 1u);
    EXPECT_EQ(cmnos_allocram_arena_get(11)->remaining, 120u);
    EXPECT_EQ(pk_requested(last_hist().packed), 10u);
    EXPECT_EQ(pk_served(last_hist().packed), 11u);
}

// pad is the gap expected in front of the block, and total all that the arena gives up for it.
struct PadCase {
    uint32_t arena_align;
    uint32_t offset;     /* of the arena's start from a 64-byte boundary */
    uint32_t req_align;
    uint32_t bytes;
    uint32_t pad;
    uint32_t total;
};

void PrintTo(const PadCase &c, std::ostream *os)
{
    *os << "arena align " << c.arena_align << " offset " << c.offset << " align " << c.req_align
        << " bytes " << c.bytes;
}

// Uses no fixture set-up: the test lays arena 13 itself and makes it its own fallback.
class CmnosAllocramPad : public ::testing::TestWithParam<PadCase> {};

TEST_P(CmnosAllocramPad, PadsOnlyForALargerAlignmentAndAWholeOneWhenAligned)
{
    const PadCase &c = GetParam();
    alignas(64) static uint8_t buf[512];
    // The pattern tells untouched bytes from zeroed ones.
    memset(buf, 0xAA, sizeof(buf));
    // The arena covers 256 of the 512 bytes, so the offset and the byte checked past the total
    // stay within the buffer.
    cmnos_allocram_arena_set(13, buf + c.offset, 256, c.arena_align, 13);
    uint8_t *p = (uint8_t *)cmnos_allocram(13, c.bytes, c.req_align);
    EXPECT_EQ(p, buf + c.offset + c.pad);
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(13);
    EXPECT_EQ(a->used, c.total);
    EXPECT_EQ(a->remaining, 256 - c.total);
    // current moves by pad and rounded size together, so the next block starts behind both.
    EXPECT_EQ(a->current, addr_of(buf + c.offset) + c.total);
    /* The pad keeps its contents; the rest of the total is zeroed. */
    for (uint32_t i = 0; i < c.pad; i++)
        EXPECT_EQ(buf[c.offset + i], 0xAA) << i;
    for (uint32_t i = c.pad; i < c.total; i++)
        EXPECT_EQ(buf[c.offset + i], 0) << i;
    // Zeroing must end with the total, as the byte after it belongs to the next block.
    EXPECT_EQ(buf[c.offset + c.total], 0xAA);
}

// A pad is added when the requested alignment exceeds the arena's, and is the distance to the next
// boundary, a full one if already on it. At offset 4 with alignment 16 that is 12, and 12 + 10 =
// 22 rounds up to 24 in an arena of alignment 4.
INSTANTIATE_TEST_SUITE_P(Rules, CmnosAllocramPad,
                         ::testing::Values(PadCase{4, 0, 16, 10, 16, 28},   /* aligned: a whole 16 */
                                           PadCase{4, 4, 16, 10, 12, 24},
                                           PadCase{4, 12, 32, 4, 20, 24},
                                           PadCase{8, 0, 8, 5, 0, 8},      /* not larger: none */
                                           PadCase{8, 0, 4, 9, 0, 16},
                                           PadCase{4, 0, 0, 5, 0, 8}));

TEST_F(CmnosAllocram, Bit23LeavesOldContentsAndOtherwiseTheMemoryReadsZero)
{
    alignas(64) static uint8_t buf[128];
    memset(buf, 0xAA, sizeof(buf));
    // Laying the arena leaves the buffer's contents alone; without that, the kept block could not
    // read 0xAA.
    cmnos_allocram_arena_set(13, buf, sizeof(buf), 4, 13);
    uint8_t *kept = (uint8_t *)cmnos_allocram(13 | CMNOS_ALLOCRAM_NO_ZERO, 32, 0);
    uint8_t *zeroed = (uint8_t *)cmnos_allocram(13, 32, 0);
    ASSERT_EQ(kept, buf);
    ASSERT_EQ(zeroed, buf + 32);
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(kept[i], 0xAA) << i;
        EXPECT_EQ(zeroed[i], 0) << i;
    }
    // The first byte past both blocks still has the pattern.
    EXPECT_EQ(buf[64], 0xAA);
}

TEST_F(CmnosAllocram, Bit6MovesAnExhaustedArenaToTheSocArena)
{
    alignas(64) static uint8_t buf[16];
    // The arena is its own fallback, which would end in a stop; the flag in the request sends it
    // to arena 3 instead.
    cmnos_allocram_arena_set(12, buf, sizeof(buf), 4, 12);
    // The shortfall adds up over requests, so the check uses the difference.
    uint32_t shortfall = cmnos_allocram_shortfall_get(12);
    void *p = cmnos_allocram(12 | CMNOS_ALLOCRAM_SOC_FALLBACK, 64, 0);
    EXPECT_TRUE(in_soc(p));
    EXPECT_EQ(cmnos_allocram_shortfall_get(12), shortfall + 64);
    EXPECT_EQ(last_hist().addr, addr_of(p));
    EXPECT_EQ(last_hist().bytes, 64u);
    // The history keeps both ends of the move: the arena asked for and the one that served.
    EXPECT_EQ(pk_requested(last_hist().packed), 12u);
    EXPECT_EQ(pk_served(last_hist().packed), 3u);
}

TEST_F(CmnosAllocram, AnArenaNeverSetUpCountsTheRequestAndPassesItOn)
{
    /* Arena 9 is never set up: its fallback word is 0. */
    const cmnos_allocram_arena *a9 = cmnos_allocram_arena_get(9);
    uint32_t allocs = a9->num_allocs;
    uint32_t current = a9->current;
    // The request counts on arena 9, whose current moves by 24 although it has no memory, and is
    // then served by arena 0. This holds as long as no test sets arena 9 up.
    void *p = cmnos_allocram(9, 24, 0);
    EXPECT_TRUE(in_buf(p, g_arena0, sizeof(g_arena0)));
    EXPECT_EQ(a9->start, 0u);
    EXPECT_EQ(a9->num_allocs, allocs + 1);
    EXPECT_EQ(a9->current, current + 24);
    EXPECT_EQ(pk_served(last_hist().packed), 0u);
}

/* ---- classes ------------------------------------------------------------------------- */

struct ClassCase {
    uint32_t cls;
    uint32_t arena;
};

void PrintTo(const ClassCase &c, std::ostream *os) { *os << "class " << c.cls; }

// The fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class CmnosAllocramClass : public CmnosAllocram, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(CmnosAllocramClass, ClassPicksArenaWithDepthOne)
{
    const ClassCase &c = GetParam();
    // The fixture lays arenas 3 and 0; the classes also lead to 1 and 15.
    cmnos_allocram_arena_set(1, g_arena1, sizeof(g_arena1), 4, 1);
    cmnos_allocram_arena_set(15, g_arena15, sizeof(g_arena15), 4, 15);
    // Cleared right before the allocation, so that the log holds nothing but its cache operations.
    kora_sim::cache_log_clear();
    uint32_t count = cmnos_allocram_hist_get()->count;
    uint8_t *p = (uint8_t *)cmnos_allocram_by_class(40, c.cls);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cmnos_allocram_hist_get()->count, count + 1);
    EXPECT_EQ(pk_requested(last_hist().packed), c.arena);
    EXPECT_EQ(pk_served(last_hist().packed), c.arena);
    EXPECT_EQ(pk_depth(last_hist().packed), 1u);

    /* Only arena 1, the one shared with DMA, is cleaned: the lines of the
     * 40 bytes handed out. */
    std::vector<kora_sim::cache_op> ops = kora_sim::cache_log();
    if (c.arena != 1) {
        EXPECT_TRUE(ops.empty());
        return;
    }
    EXPECT_TRUE(in_buf(p, g_arena1, sizeof(g_arena1)));
    ASSERT_EQ(ops.size(), 1u);
    uint32_t a = addr_of(p);
    EXPECT_EQ(ops[0].op, KORA_CACHE_CLEAN);
    EXPECT_EQ(ops[0].addr, a & ~31u);
    // The range grows to whole 32-byte lines at both ends. 40 bytes from a line boundary take 64
    // bytes; starting 28 bytes into a line they would take 96.
    EXPECT_EQ(ops[0].size, (40 + (a & 31) + 31) & ~31u);
}

// Classes 0 to 2 share arena 1, class 3 takes the soc arena and class 4 arena 15.
INSTANTIATE_TEST_SUITE_P(Table, CmnosAllocramClass,
                         ::testing::Values(ClassCase{0, 1}, ClassCase{1, 1}, ClassCase{2, 1},
                                           ClassCase{3, 3}, ClassCase{4, 15}));

TEST_F(CmnosAllocram, ClassAboveFourAllocatesNothing)
{
    uint32_t count = cmnos_allocram_hist_get()->count;
    // An unknown class returns null and leaves no history record, unlike a bad arena id, which
    // stops the image.
    EXPECT_EQ(cmnos_allocram_by_class(40, 5), nullptr);
    EXPECT_EQ(cmnos_allocram_by_class(40, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(cmnos_allocram_hist_get()->count, count);
}

TEST_F(CmnosAllocram, SocArenaShorthandServesFromArena3)
{
    void *p = cmnos_allocram_soc_arena(12);
    EXPECT_TRUE(in_soc(p));
    // The mask keeps bits 0 to 18, so this also requires depth 0; the early flag above them
    // depends on the time and is left out.
    EXPECT_EQ(last_hist().packed & 0x7FFFF, 3u | 3u << 8);
}

/* ---- callers ------------------------------------------------------------------------- */

/* A chain of four callers above cmnos_allocram; each notes its own return
 * address, the value the history must hold one slot further out. */
uint32_t g_ret[5];

// noinline gives the function a frame and a return address of its own. The empty asm after the
// call uses the result, so the call cannot become a tail call, which would drop that frame from
// the recorded chain.
__attribute__((noinline)) void *call4(uint32_t flags)
{
    g_ret[4] = addr_of(__builtin_return_address(0));
    void *p = cmnos_allocram(flags, 8, 0);
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

__attribute__((noinline)) void *call3(uint32_t flags)
{
    g_ret[3] = addr_of(__builtin_return_address(0));
    void *p = call4(flags);
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

__attribute__((noinline)) void *call2(uint32_t flags)
{
    g_ret[2] = addr_of(__builtin_return_address(0));
    void *p = call3(flags);
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

// The outermost link: its return address lies in the test body and is the fifth caller expected in
// the history.
__attribute__((noinline)) void *call1(uint32_t flags)
{
    g_ret[1] = addr_of(__builtin_return_address(0));
    void *p = call2(flags);
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

class CmnosAllocramDepth : public CmnosAllocram, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CmnosAllocramDepth, RecordsThreeOrFiveCallersOrOnlyTheFirst)
{
    uint32_t depth = GetParam();
    uint32_t logged = wlan_log_mem_written();
    void *p = call1(3 | depth << CMNOS_ALLOCRAM_DEPTH_SHIFT);
    const cmnos_allocram_hist_rec &r = last_hist();
    ASSERT_EQ(r.addr, addr_of(p));
    EXPECT_EQ(pk_depth(r.packed), depth);
    // The address just after the call inside call4 cannot be noted from outside, so it is checked
    // to be within 0x400 bytes of the function's start. The subtraction is unsigned, so an address
    // before call4 becomes huge and fails as well.
    uint32_t into_call4 = r.callers[0] - addr_of((void *)call4);
    EXPECT_LT(into_call4, 0x400u) << "first caller is not inside call4";

    const uint32_t full[5] = {r.callers[0], g_ret[4], g_ret[3], g_ret[2], g_ret[1]};
    // Depths 0 and 1 keep three callers, 2 and 3 keep five, and other values just the first; the
    // slots not kept must read 0.
    uint32_t kept = depth <= 1 ? 3 : depth <= 3 ? 5 : 1;
    for (uint32_t i = 1; i < 5; i++)
        EXPECT_EQ(r.callers[i], i < kept ? full[i] : 0u) << "caller " << i;

    /* Only an unknown depth is logged, with the first three callers. */
    std::vector<wlan_log_mem_rec> proxy;
    for (uint32_t s = logged; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec rec;
        // Selecting by the format's first 18 characters keeps other records out, such as the line
        // per allocation that an earlier info dump has switched on.
        if (wlan_log_mem_read(s, &rec) &&
            strncmp(wlan_log_desc_at(rec.desc_index)->fmt, "unknown proxy_flag", 18) == 0)
            proxy.push_back(rec);
    }
    if (depth <= 3) {
        EXPECT_TRUE(proxy.empty());
        return;
    }
    ASSERT_EQ(proxy.size(), 1u);
    EXPECT_STREQ(wlan_log_desc_at(proxy[0].desc_index)->fmt,
                 "unknown proxy_flag:0x%x, ret:0x%x, ret1:0x%x,ret2:0x%x");
    EXPECT_EQ(proxy[0].code, wlan_log_code(0, 4, 4));
    // The log shows the depth still in its place in the flags, and three callers, although the
    // history record keeps just one at such a depth.
    const uint32_t want[4] = {depth << 8, full[0], full[1], full[2]};
    ASSERT_EQ(proxy[0].nargs, 4u);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(proxy[0].args[i], want[i]) << "arg " << i;
}

// 4 and 7 are the unknown depths.
INSTANTIATE_TEST_SUITE_P(Depths, CmnosAllocramDepth, ::testing::Values(0u, 1u, 2u, 3u, 4u, 7u));

/* ---- history ring ----------------------------------------------------------------------- */

TEST_F(CmnosAllocram, The5501stAllocationOverwritesRecordZero)
{
    // Enough for the worst case: up to one ring less one of 4-byte blocks to reach index 0, then a
    // full ring and one more, with 8 and 12 bytes in two of them.
    alignas(64) static uint8_t buf[2 * CMNOS_ALLOCRAM_HIST_RECS * 4 + 64];
    cmnos_allocram_arena_set(14, buf, sizeof(buf), 4, 14);
    const cmnos_allocram_hist *h = cmnos_allocram_hist_get();
    /* Bring the ring to index 0 first. */
    while (h->index != 0)
        cmnos_allocram(14, 4, 0);

    uint32_t count = h->count;
    uint32_t bytes = h->total_bytes;
    void *first = cmnos_allocram(14, 8, 0);
    EXPECT_EQ(h->index, 1u);
    // Together with the 8-byte block this fills all slots but the last.
    for (uint32_t i = 1; i < CMNOS_ALLOCRAM_HIST_RECS - 1; i++)
        cmnos_allocram(14, 4, 0);
    EXPECT_EQ(h->index, CMNOS_ALLOCRAM_HIST_RECS - 1);
    cmnos_allocram(14, 4, 0);
    EXPECT_EQ(h->index, 0u);  /* 5499 wraps to 0 */
    // The wrap moves the index alone; the oldest record stays until the next allocation writes
    // over it.
    EXPECT_EQ(h->recs[0].addr, addr_of(first));
    EXPECT_EQ(h->recs[0].bytes, 8u);

    void *last = cmnos_allocram(14, 12, 0);
    EXPECT_EQ(h->index, 1u);
    EXPECT_EQ(h->recs[0].addr, addr_of(last));
    EXPECT_EQ(h->recs[0].bytes, 12u);
    // Just slot 0 was replaced; slot 1 still holds its record from the last round.
    EXPECT_EQ(h->recs[1].bytes, 4u);
    // Both totals go on counting past the wrap and are not limited to what the ring still holds.
    EXPECT_EQ(h->count, count + CMNOS_ALLOCRAM_HIST_RECS + 1);
    EXPECT_EQ(h->total_bytes, bytes + 8 + 4 * (CMNOS_ALLOCRAM_HIST_RECS - 1) + 12);
}

/* ---- dump and per-allocation log ---------------------------------------------------------- */

std::vector<wlan_log_mem_rec> log_since(uint32_t seq)
{
    // Gathers the records from seq up to now, leaving out those that cannot be read back; the
    // callers check the size, so a lost record is noticed.
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r))
            out.push_back(r);
    }
    return out;
}

const char *fmt_of(const wlan_log_mem_rec &r) { return wlan_log_desc_at(r.desc_index)->fmt; }

TEST_F(CmnosAllocram, InfoDumpLogsEveryArenaAndThenEveryAllocation)
{
    cmnos_allocram(3, 16, 0);
    uint32_t seq = wlan_log_mem_written();
    cmnos_allocram_info_dump();
    std::vector<wlan_log_mem_rec> recs = log_since(seq);
    // One line for each arena between a first and a last line, whether the arena is set up or not.
    ASSERT_EQ(recs.size(), 2u + CMNOS_ALLOCRAM_ARENAS);
    EXPECT_STREQ(fmt_of(recs[0]), "BEGIN: cmnos_allocram_info_dump()");
    EXPECT_STREQ(fmt_of(recs.back()), "END: cmnos_allocram_info_dump()");
    for (const wlan_log_mem_rec &r : recs)
        EXPECT_EQ(r.code & ~0xFu, wlan_log_code(0, 1, 0)) << fmt_of(r);
    for (uint32_t i = 0; i < CMNOS_ALLOCRAM_ARENAS; i++) {
        const wlan_log_mem_rec &r = recs[1 + i];
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(i);
        EXPECT_STREQ(fmt_of(r),
                     "arena: %d, start: 0x%p, current: 0x%p, used = %d, remaining: %d, num_allocs: %d\n");
        // The used figure in the line is current - start, so an arena never set up shows the bytes
        // requested from it.
        const uint32_t want[6] = {i, a->start, a->current, a->current - a->start, a->remaining,
                                  a->num_allocs};
        ASSERT_EQ(r.nargs, 6u);
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(r.args[k], want[k]) << "arena " << i << " arg " << k;
    }

    /* From now on each arena tried logs a line, bit 6 showing until used. */
    alignas(64) static uint8_t buf[16];
    cmnos_allocram_arena_set(12, buf, sizeof(buf), 4, 12);
    seq = wlan_log_mem_written();
    cmnos_allocram(12 | CMNOS_ALLOCRAM_SOC_FALLBACK | 0x100, 32, 0);
    recs = log_since(seq);
    ASSERT_EQ(recs.size(), 2u);
    const cmnos_allocram_hist_rec &h = last_hist();
    // The first line is for arena 12, too small for 32 bytes, and the second for the soc arena.
    // The arena id is not shown, and bit 6 goes once it has been used: 0x140, then 0x100.
    const uint32_t flags_seen[2] = {0x140, 0x100};
    for (int i = 0; i < 2; i++) {
        EXPECT_STREQ(fmt_of(recs[i]), "arena_flags: 0x%x, bytes:%d, call1:0x%x, call2:0x%x\n");
        EXPECT_EQ(recs[i].code, wlan_log_code(0, 4, 4));
        const uint32_t want[4] = {flags_seen[i], 32, h.callers[0], h.callers[1]};
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(recs[i].args[k], want[k]) << "line " << i << " arg " << k;
    }
}

/* ---- start-time flag ---------------------------------------------------------------------- */

TEST_F(CmnosAllocram, Bit20MarksAllocationsOfTheFirst1999Ms)
{
    // In this style the child starts the test program anew and runs the test from its beginning,
    // so the virtual clock is set in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One tick before 2000 ms just 1999 whole milliseconds have passed and the flag is still set;
    // the next tick clears it for later allocations.
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            constexpr uint64_t ms = KORA_TICKS_PER_SEC / 1000;
            int early[3];
            cmnos_allocram(3, 4, 0);
            early[0] = (last_hist().packed & CMNOS_ALLOCRAM_PK_EARLY) != 0;
            kora_sim::advance_ticks(2000 * ms - 1);
            cmnos_allocram(3, 4, 0);
            early[1] = (last_hist().packed & CMNOS_ALLOCRAM_PK_EARLY) != 0;
            kora_sim::advance_ticks(1);
            cmnos_allocram(3, 4, 0);
            early[2] = (last_hist().packed & CMNOS_ALLOCRAM_PK_EARLY) != 0;
            fprintf(stderr, "early=%d,%d,%d\n", early[0], early[1], early[2]);
            exit(0);
        },
        ExitedWithCode(0), "early=1,1,0\n");
}

/* ---- stops ---------------------------------------------------------------------------------- */

void print_desc_and_fail_slot(const uint8_t *rec, size_t len)
{
    // The fail slot reuses the history record's type: its addr field carries the size of the
    // failed request and bytes the sum, not an address and a block size.
    const cmnos_allocram_hist_rec *f = cmnos_allocram_fail_slot_get();
    fprintf(stderr, "slot size=%u sum=%u requested=%u served=%u caller=%s;", f->addr, f->bytes,
            pk_requested(f->packed), pk_served(f->packed), f->callers[0] != 0 ? "set" : "none");
    print_desc(rec, len);
}

/* In the child: stdout into the death test's view, the stop's report. */
void child_prepare()
{
    // The error module is set up first, so the stop can produce the descriptor that the hook
    // prints.
    errPdInit();
    kora_sim::set_exit_hook(print_desc_and_fail_slot);
    // Text still buffered must go out before the redirection; otherwise it would land in stderr
    // and break the patterns anchored at the start.
    fflush(stdout);
    // A death test matches stderr alone, while the failure message goes to stdout.
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST_F(CmnosAllocram, ExhaustedChainStopsAtTheArenaWhoseFallbackIsItself)
{
    // Armed in the parent before the child starts, because the parent reads the record back once
    // the child has ended.
    std::string rec = arm_exit_record();
    // The 57 bytes are rounded afresh for each arena's alignment, so the report names 64, the size
    // in arena 14, and not the 60 tried in arena 13. Neither the 16 nor the 32 bytes suffice, and
    // arena 14 has no further fallback.
    EXPECT_EXIT(
        {
            child_prepare();
            alignas(64) static uint8_t a13[16];
            alignas(64) static uint8_t a14[32];
            cmnos_allocram_arena_set(13, a13, sizeof(a13), 4, 14);
            cmnos_allocram_arena_set(14, a14, sizeof(a14), 8, 14);
            cmnos_allocram(13, 57, 0);  /* 60 bytes in arena 13, 64 in arena 14 */
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^RAM allocation \\(64 bytes\\) failed! arena :: 14\n"
        "slot size=64 sum=64 requested=13 served=14 caller=set;"
        "desc line=553 msg=<Assertion 0 failed> file=<cmnos_allocram>\n");
    expect_fatal_record(read_record(rec));
}

// The id is refused before an arena is tried, so the fail slot still reads zero and has no caller.
// The stops run in children, so no earlier one has filled the slot in this process.
TEST_F(CmnosAllocram, ArenaIdAbove16StopsWithTheRequestedSize)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_prepare();
            cmnos_allocram(17, 8, 0);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "^RAM allocation \\(8 bytes\\) failed! arena :: 17\n"
        "slot size=0 sum=0 requested=0 served=0 caller=none;"
        "desc line=553 msg=<Assertion 0 failed> file=<cmnos_allocram>\n");
    expect_fatal_record(read_record(rec));
}

}  // namespace
