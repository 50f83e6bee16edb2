/*
 * The pool manager: pools, pool sets and size classes.
 *
 * Every test lays arena 3 (and the arenas it names) afresh over buffers of
 * this test, so pools of earlier tests never meet.  Stops (an empty pool
 * that is fatal, an element size x count beyond 32 bits) run in children.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// The page alignment lets the placement tests ask for page-aligned storage. Pools are not given
// back to the arena; the space is used again only because SetUp lays the arena afresh.
alignas(4096) uint8_t g_pool_arena[0x40000];
/* Three arenas one after the other, for pools whose order by address is chosen. */
alignas(4096) uint8_t g_split[3 * 4096];

// Keeps the low 32 bits of a pointer. That is enough for alignment, and it is right for order as
// long as pointers of the image fit in 32 bits.
uint32_t addr(const void *p) { return (uint32_t)(uintptr_t)p; }

// Each test builds its pools in arena 3, which SetUp lays out again, so pools, sets and elements
// from an earlier test must not be used. The tests work out the address an element should have
// from the pool's first element, and count refused operations through the error trace.
class PoolMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_pool_arena, sizeof(g_pool_arena), 4,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
    }

    // Works out the address without a bounds check: element 39 of a pool of 24-byte elements is
    // first + 936. An index equal to the element count gives the address just past the pool.
    static uint8_t *elem(const pool_mgr_pool *p, uint32_t i) { return p->first + i * p->elem_size; }

    /* Error-trace entries written since the last call. */
    static int trace_delta()
    {
        int now = cmnos_error_trace_get()->index;
        // The trace index runs in a circle, so the size is added before the remainder is taken.
        // With N entries, a mark of N - 1 and an index of 1 this gives (1 - (N - 1) + N) % N = 2.
        // A full round of N entries reads as 0.
        int d = (now - trace_mark_ + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES;
        trace_mark_ = now;
        return d;
    }
    // Shared by all tests and not reset in SetUp. A test therefore calls trace_delta() once and
    // drops the result before the step it wants to measure.
    static inline int trace_mark_ = 0;
};

/* ---- single pools --------------------------------------------------------------- */

TEST_F(PoolMgr, CreationFillsTheHeaderAndListsEveryElementInAddressOrder)
{
    // Read before the creation, because a new pool goes to the front of the list. It is only
    // compared: an earlier pool's memory may already have been laid out again.
    pool_mgr_pool *before = pool_mgr_pool_list();
    pool_mgr_pool *p = pool_mgr_create(24, 40, 0, 0, 0);
    EXPECT_EQ(pool_mgr_pool_list(), p);
    EXPECT_EQ(p->next, before);
    EXPECT_EQ(p->elem_size, 24u);
    EXPECT_EQ(p->elem_count, 40u);
    EXPECT_EQ(p->free_count, 40u);
    EXPECT_EQ(p->low_free, 40u);
    EXPECT_EQ(p->mode, 0u);
    EXPECT_EQ(p->first, p->storage);
    EXPECT_EQ(p->last, p->first + 39 * 24);
    EXPECT_NE(p->owner, 0u);
    /* 40 elements: two bitmap words, the second with 8 bits, then the guard. */
    EXPECT_EQ(pool_mgr_bitmap(p)[0], 0xFFFFFFFFu);
    // A set bit means free. 40 elements need 32 bits in the first word and 8 in the second, and
    // the guard comes right after the last word in use, so its place moves with the element count.
    EXPECT_EQ(pool_mgr_bitmap(p)[1], 0xFFu);
    EXPECT_EQ(pool_mgr_bitmap(p)[2], POOL_MGR_GUARD);
    EXPECT_EQ(p->head, p->first);
    for (uint32_t i = 0; i < 40; i++)
        EXPECT_EQ(_pool_alloc(p), elem(p, i)) << i;
    EXPECT_EQ(_pool_alloc(p), nullptr);
    EXPECT_EQ(p->head, nullptr);
    // With nothing left to hand out, the tail link points back at the head field, so there is no
    // last element to append to. The bitmap has to agree: both words are 0.
    EXPECT_EQ(p->link, &p->head);
    EXPECT_EQ(pool_mgr_bitmap(p)[0], 0u);
    EXPECT_EQ(pool_mgr_bitmap(p)[1], 0u);
    EXPECT_EQ(p->alloc_count, 40u);
}

TEST_F(PoolMgr, FreedElementsComeBackInTheOrderTheyWereFreed)
{
    pool_mgr_pool *p = pool_mgr_create(16, 4, 0, 0, 0);
    void *e[4];
    for (void *&x : e)
        x = _pool_alloc(p);
    // The order 2, 0, 3, 1 is neither by address nor the same backwards. It tells a queue, which
    // hands out the oldest freed element, from a stack and from a search by lowest address.
    for (int i : {2, 0, 3, 1})
        pool_mgr_free_to_pool(p, e[i]);
    EXPECT_EQ(p->free_count, 4u);
    for (int i : {2, 0, 3, 1})
        EXPECT_EQ(_pool_alloc(p), e[i]) << "element " << i;
    EXPECT_EQ(_pool_alloc(p), nullptr);
}

TEST_F(PoolMgr, LowestFreeCountIsTheLowWaterMark)
{
    // The free count goes 3, 2, 1, then back to 2 with the free. The low mark stays at 1 then,
    // stays there on the next take, which again leaves 1, and falls to 0 with the last one.
    pool_mgr_pool *p = pool_mgr_create(8, 3, 0, 0, 0);
    void *a = _pool_alloc(p);
    _pool_alloc(p);
    pool_mgr_free_to_pool(p, a);
    EXPECT_EQ(p->free_count, 2u);
    EXPECT_EQ(p->low_free, 1u);
    _pool_alloc(p);
    EXPECT_EQ(p->low_free, 1u);
    _pool_alloc(p);
    EXPECT_EQ(p->low_free, 0u);
}

/* A refused free changes nothing: counters, bitmap and list stay as they
 * were, and the error trace gets exactly one entry. */
struct BadFree {
    // The offset is signed because one case points 16 bytes below the first element. The flag
    // decides whether element 1 is still in use when the bad pointer is freed.
    const char *name;
    int32_t offset;    /* from the first element; the pool has 4 elements of 16 bytes */
    bool taken;        /* element 1 is taken before */
};

// Gtest finds this by the argument's type, so it has to stay in the same namespace as the struct.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const BadFree &c, std::ostream *os) { *os << c.name; }

class PoolMgrBadFree : public PoolMgr, public ::testing::WithParamInterface<BadFree> {};

TEST_P(PoolMgrBadFree, IsRefusedWithOneErrorTraceEntry)
{
    const BadFree &c = GetParam();
    pool_mgr_pool *p = pool_mgr_create(16, 4, 0, 0, 0);
    // Elements 0 and 1 are taken and 0 is given back, which leaves 3 free and the bitmap at 0xD.
    // If 1 is given back too, 4 are free and the bitmap is 0xF. So offset 0 is an element that
    // went out and came back, and offset 32 is one that was not taken at all.
    void *e0 = _pool_alloc(p);
    void *e1 = _pool_alloc(p);
    pool_mgr_free_to_pool(p, e0);
    if (!c.taken)
        pool_mgr_free_to_pool(p, e1);
    const uint32_t free_before = p->free_count;
    const uint32_t bitmap_before = pool_mgr_bitmap(p)[0];
    // Drops the entries written so far, so that the count after the bad free is that free's alone.
    trace_delta();

    pool_mgr_free_to_pool(p, p->first + c.offset);

    EXPECT_EQ(trace_delta(), 1);
    EXPECT_EQ(p->free_count, free_before);
    EXPECT_EQ(pool_mgr_bitmap(p)[0], bitmap_before);
    /* The list still hands out each free element once. */
    std::set<void *> seen;
    // Drains the pool. An element that the bad free had linked a second time would come up again,
    // and one it had dropped would make the set smaller than the free count.
    for (void *x = _pool_alloc(p); x != nullptr; x = _pool_alloc(p))
        EXPECT_TRUE(seen.insert(x).second) << "handed out twice: " << x;
    EXPECT_EQ(seen.size(), free_before);
}

// In the last two cases the address lies within the pool but not at the start of an element, once
// in a taken element and once in a free one. The tests are named by index because the case names
// contain spaces, which gtest does not allow in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, PoolMgrBadFree,
                         ::testing::Values(BadFree{"double free of a listed element", 2 * 16, true},
                                           BadFree{"double free of a re-freed element", 0, true},
                                           BadFree{"below the first element", -16, true},
                                           BadFree{"past the last element", 4 * 16, true},
                                           BadFree{"inside element 1", 16 + 4, true},
                                           BadFree{"one byte into element 0", 1, false}),
                         [](const auto &info) { return std::to_string(info.index); });

TEST_F(PoolMgr, DoubleFreeIsKeptForCrashAnalysis)
{
    // The first free is a good one and is kept as the last free, with its pool. The second is
    // refused, as the count stays at 2 of 2, but its address is recorded separately.
    pool_mgr_pool *p = pool_mgr_create(16, 2, 0, 0, 0);
    void *a = _pool_alloc(p);
    pool_mgr_free_to_pool(p, a);
    EXPECT_EQ(pool_mgr_dbg_get()->last_free_pool, p);
    EXPECT_EQ(pool_mgr_dbg_get()->last_free_elem, a);
    pool_mgr_free_to_pool(p, a);
    EXPECT_EQ(pool_mgr_dbg_get()->last_double_free, a);
    EXPECT_EQ(p->free_count, 2u);
}

TEST_F(PoolMgr, ResetMakesEveryElementFreeInAddressOrder)
{
    // At the reset, four elements are still taken and only element 3 is listed. Afterwards all
    // five are free, those in use too, so elements taken before a reset must not be used after it.
    pool_mgr_pool *p = pool_mgr_create(12, 5, 0, 0, 0);
    for (int i = 0; i < 5; i++)
        _pool_alloc(p);
    pool_mgr_free_to_pool(p, elem(p, 3));
    pool_mgr_reset(p);
    EXPECT_EQ(p->free_count, 5u);
    // The reset also lifts the low mark, which had fallen to 0, back to 5. The record of earlier
    // shortage is lost with it.
    EXPECT_EQ(p->low_free, 5u);
    EXPECT_EQ(pool_mgr_bitmap(p)[0], 0x1Fu);
    EXPECT_EQ(pool_mgr_bitmap(p)[1], POOL_MGR_GUARD);
    for (uint32_t i = 0; i < 5; i++)
        EXPECT_EQ(_pool_alloc(p), elem(p, i)) << i;
    EXPECT_EQ(_pool_alloc(p), nullptr);
}

TEST_F(PoolMgr, BitmapScanTakesTheLowestFreeIndexAndNeverWritesIntoTakenElements)
{
    // With 40 elements the scan has to cross from the first bitmap word into the second, where
    // element 35 is bit 3.
    pool_mgr_pool *p = pool_mgr_create(16, 40, 0, POOL_MGR_OPT_BITMAP_SCAN, 0);
    EXPECT_EQ(p->mode & POOL_MGR_MODE_BITMAP, POOL_MGR_MODE_BITMAP);
    std::vector<uint8_t *> e;
    for (int i = 0; i < 40; i++) {
        e.push_back((uint8_t *)_pool_alloc(p));
        EXPECT_EQ(e.back(), elem(p, i));
        memset(e.back(), 0xA5, 16);
    }
    pool_mgr_free_to_pool(p, e[35]);
    pool_mgr_free_to_pool(p, e[2]);
    pool_mgr_free_to_pool(p, e[20]);
    // These are the neighbours of the freed elements 2, 20 and 35 and the two ends of the pool. A
    // write that missed its freed element by one would change the 0xA5 pattern there.
    for (int i : {0, 1, 3, 19, 21, 34, 36, 39})
        for (int b = 0; b < 16; b++)
            ASSERT_EQ(e[i][b], 0xA5) << "element " << i << " byte " << b;
    // The elements were freed in the order 35, 2, 20 but come back as 2, 20, 35. The lowest index
    // wins, unlike the list, which goes by the order of the frees.
    EXPECT_EQ(_pool_alloc(p), e[2]);
    EXPECT_EQ(_pool_alloc(p), e[20]);
    EXPECT_EQ(_pool_alloc(p), e[35]);
    EXPECT_EQ(_pool_alloc(p), nullptr);
}

TEST_F(PoolMgr, NoListOptionAllocatesByBitmapOnPageAlignedStorage)
{
    // The head is null here although three elements are free. A null head therefore does not mean
    // an empty pool in this mode; the free count does tell.
    pool_mgr_pool *p = pool_mgr_create(32, 3, 0, POOL_MGR_OPT_NO_LIST, 0);
    EXPECT_EQ(addr(p->storage) % POOL_MGR_PAGE, 0u);
    EXPECT_EQ(p->head, nullptr);
    EXPECT_EQ(p->free_count, 3u);
    EXPECT_EQ(_pool_alloc(p), elem(p, 0));
    EXPECT_EQ(_pool_alloc(p), elem(p, 1));
    pool_mgr_free_to_pool(p, elem(p, 0));
    EXPECT_EQ(_pool_alloc(p), elem(p, 0));
}

TEST_F(PoolMgr, ZeroingFlags)
{
    // The pool has two elements, so the freed one goes behind the other in the list and its link
    // is null. With a further free element behind it, the first 4 bytes would hold that element's
    // address and the check for zeros would fail.
    pool_mgr_pool *p = pool_mgr_create(16, 2, POOL_MGR_F_ZERO_ON_FREE, 0, 0);
    auto *a = (uint8_t *)_pool_alloc(p);
    memset(a, 0x77, 16);
    pool_mgr_free_to_pool(p, a);
    /* Freed: zero except the link, which is null as the list's tail. */
    for (int b = 0; b < 16; b++)
        EXPECT_EQ(a[b], 0) << b;

    pool_mgr_pool *q = pool_mgr_create(16, 1, POOL_MGR_F_ZERO_ON_TAKE, 0, 0);
    // Starts at byte 4 because the first 4 bytes of a free element hold the link of the list.
    // Writing over them would send the list to a bad address.
    memset(elem(q, 0) + 4, 0x77, 12);
    auto *c = (uint8_t *)_pool_alloc(q);
    for (int b = 0; b < 16; b++)
        EXPECT_EQ(c[b], 0) << b;

    /* Without a zeroing flag the user's bytes after the link stay. */
    pool_mgr_pool *r = pool_mgr_create(16, 1, 0, 0, 0);
    memset(elem(r, 0) + 4, 0x77, 12);
    auto *d = (uint8_t *)_pool_alloc(r);
    EXPECT_EQ(d[15], 0x77);
}

// One expected alignment for the first element and one for the storage, since the flags treat them
// differently. With ALIGN_TO_SIZE the storage needs only 4 bytes and the first element may lie
// further in.
struct Placement {
    uint32_t size;
    uint32_t flags;
    uint32_t first_align;   /* the first element's address is a multiple of this */
    uint32_t storage_align;
};

void PrintTo(const Placement &c, std::ostream *os) { *os << "size " << c.size << " flags 0x" << std::hex << c.flags; }

class PoolMgrPlacement : public PoolMgr, public ::testing::WithParamInterface<Placement> {};

TEST_P(PoolMgrPlacement, FirstElementAndStorageAreAligned)
{
    const Placement &c = GetParam();
    /* Shift the arena's front so that alignment has to be made. */
    cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 4, 0);
    // Only the first element is aligned, and the others follow at the element size without gaps.
    // With size 24 and alignment 32 the second element is at +24 and is not aligned; with size 64
    // aligned to 64 each one is.
    pool_mgr_pool *p = pool_mgr_create(c.size, 3, c.flags, 0, 0);
    EXPECT_EQ(addr(p->first) % c.first_align, 0u);
    EXPECT_EQ(addr(p->storage) % c.storage_align, 0u);
    EXPECT_GE(addr(p->first), addr(p->storage));
    EXPECT_EQ(p->last, p->first + 2 * c.size);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(_pool_alloc(p), elem(p, i));
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolMgrPlacement,
                         ::testing::Values(Placement{64, POOL_MGR_F_ALIGN_TO_SIZE, 64, 4},
                                           Placement{24, 5u << POOL_MGR_F_ALIGN_POW_SHIFT, 32, 32},
                                           Placement{24, POOL_MGR_F_PAGE_ALIGN, 4096, 4096},
                                           Placement{20, 0, 4, 4}));

TEST_F(PoolMgr, ElementAndHeaderArenasFollowTheFlags)
{
    // Static because the arena, and the pools in it, still refer to the buffer after the test has
    // returned. A buffer on the stack would be gone by then.
    alignas(64) static uint8_t a1[4096];
    cmnos_allocram_arena_set(1, a1, sizeof(a1), 4, 1);
    auto in_a1 = [](const void *x) { return x >= (void *)a1 && x < (void *)(a1 + sizeof(a1)); };
    /* Arena field 8 = arena 1; the header goes to arena 3 unless bit 13. */
    pool_mgr_pool *p = pool_mgr_create(16, 2, 8, 0, 0);
    EXPECT_TRUE(in_a1(p->storage));
    EXPECT_FALSE(in_a1(p));
    pool_mgr_pool *q = pool_mgr_create(16, 2, 8 | POOL_MGR_F_HDR_IN_ELEM_ARENA, 0, 0);
    EXPECT_TRUE(in_a1(q->storage));
    EXPECT_TRUE(in_a1(q));
}

TEST_F(PoolMgr, EmptyPoolWithoutTheFatalFlagReturnsNull)
{
    pool_mgr_pool *p = pool_mgr_create(16, 1, 0, 0, 0);
    EXPECT_NE(_pool_alloc(p), nullptr);
    EXPECT_EQ(_pool_alloc(p), nullptr);
}

TEST_F(PoolMgr, EmptyPoolWithTheFatalFlagStopsTheImage)
{
    // The pool has one element, so the first take succeeds and the second finds it empty. The same
    // pair of takes gives null when the flag is not set.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            pool_mgr_pool *p = pool_mgr_create(16, 1, POOL_MGR_F_EMPTY_FATAL, 0, 0);
            _pool_alloc(p);
            _pool_alloc(p);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=704 msg=<Assertion .*POOL_MGR_F_EMPTY_FATAL.* failed> file=<pool_mgr_api>\n");
    expect_fatal_record(read_record(rec));
}

TEST_F(PoolMgr, SizeTimesCountBeyond32BitsLogsAndStopsTheImage)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            /* 0x10000 x 0x10001 = 0x1'0001'0000: a truncated product of 0x10000. */
            kora_sim::set_exit_hook([](const uint8_t *rec, size_t len) {
                // The process ends at the stop, so the hook is the last place where the log can be
                // read. It takes the newest record, number n - 1, and prints its argument only if
                // it has exactly one. The expected 0x10000 is the product cut to 32 bits, which
                // shows that the log entry was written before the stop.
                wlan_log_mem_rec r{};
                uint32_t n = wlan_log_mem_written();
                if (n > 0 && wlan_log_mem_read(n - 1, &r) && r.nargs == 1)
                    fprintf(stderr, "log arg=0x%x ", r.args[0]);
                print_desc(rec, len);
            });
            pool_mgr_create(0x10000, 0x10001, 0, 0, 0);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "log arg=0x10000 desc line=[0-9]+ msg=<Assertion product <= 0xFFFFFFFFull failed> file=<pool_mgr_api>");
    expect_fatal_record(read_record(rec));
}

/* ---- pool sets ------------------------------------------------------------------ */

/* An element index read from a status word: each pool's own range, and
 * none past the last element of the set's last pool or for no set. */
TEST_F(PoolMgr, ElemByIndexBoundsTheIndexToThePoolsElements)
{
    // Indexes run through the set by slot: 0 to 3 are in pool 0, 4 to 6 in pool 1, and 7 is the
    // first that belongs to none. A lookup in a null set gives null.
    pool_mgr_set *s = pool_mgr_pool_set_create(24, 4, 3, 0, 0);
    ASSERT_NE(s, nullptr);
    const struct {
        uint32_t index;
        int pool; /* -1: none */
        uint32_t local;
    } rows[] = {{0, 0, 0}, {3, 0, 3}, {4, 1, 0}, {6, 1, 2}, {7, -1, 0}, {0xFF, -1, 0}, {0xFFFFFFFFu, -1, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.index);
        void *want = r.pool < 0 ? nullptr : elem(s->pool[r.pool], r.local);
        EXPECT_EQ(pool_mgr_elem_by_index(s, r.index), want);
        // Where an element exists, turning its address back into an index has to give the same
        // number, so the two directions cannot drift apart.
        if (want != nullptr)
            EXPECT_EQ(pool_mgr_buf_to_index(s, want), r.index);
    }
    EXPECT_EQ(pool_mgr_elem_by_index(nullptr, 0), nullptr);
}

TEST_F(PoolMgr, SetWithAnEmptyMiddlePoolIndexesAcrossPoolsZeroAndTwo)
{
    pool_mgr_set *s = pool_mgr_pool_set_create(32, 10, 0, 5, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pool_mgr_set_list(), s);
    ASSERT_NE(s->pool[0], nullptr);
    // A count of 0 makes no pool, so a slot can be null between two that are filled. The index
    // range has no gap for it: pool 2 starts at 10, right after pool 0. The shortcut for a single
    // pool stays unset, since there are two.
    EXPECT_EQ(s->pool[1], nullptr);
    ASSERT_NE(s->pool[2], nullptr);
    EXPECT_EQ(s->single, nullptr);
    EXPECT_EQ(s->first_index[0], 0u);
    EXPECT_EQ(s->first_index[2], 10u);
    for (uint32_t i = 0; i < 10; i++) {
        EXPECT_EQ(pool_mgr_buf_to_index(s, elem(s->pool[0], i)), i);
        // Despite its name this call takes an element index and returns the element's address.
        EXPECT_EQ(pool_mgr_find_pool_for_size(s, i), elem(s->pool[0], i));
    }
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(pool_mgr_buf_to_index(s, elem(s->pool[2], i)), 10 + i);
        EXPECT_EQ(pool_mgr_find_pool_for_size(s, 10 + i), elem(s->pool[2], i));
    }
    /* An index from outside the set finds nothing. */
    EXPECT_EQ(pool_mgr_find_pool_for_size(s, 15), nullptr);
    EXPECT_EQ(pool_mgr_find_pool_for_size(s, 0xFFFFFFFFu), nullptr);
    trace_delta();
    // The address is one byte into an element, so it has no index. The miss is also written to the
    // error trace, as a single entry.
    EXPECT_EQ(pool_mgr_buf_to_index(s, elem(s->pool[2], 0) + 1), POOL_MGR_NO_INDEX);
    EXPECT_EQ(trace_delta(), 1);
}

TEST_F(PoolMgr, PriorityBitOneTakesFromPoolTwoWhenSlotOneIsAbsent)
{
    pool_mgr_set *s = pool_mgr_pool_set_create(32, 10, 0, 5, 0);
    for (uint32_t i = 0; i < 5; i++) {
        // Priority 2 is bit 1, which stands for slot 1. That slot has no pool here, so the request
        // goes to pool 2, and once pool 2 is used up it gets null and does not turn back to pool
        // 0.
        void *e = pool_mgr_alloc_by_prio(s, 2);
        EXPECT_EQ(e, elem(s->pool[2], i));
        EXPECT_GE(pool_mgr_buf_to_index(s, e), 10u);
        EXPECT_FALSE(pool_mgr_is_owned(s, e));
    }
    EXPECT_EQ(pool_mgr_alloc_by_prio(s, 2), nullptr);
    EXPECT_EQ(s->pool[0]->free_count, 10u);
    void *e = pool_mgr_alloc_by_prio(s, 1);
    EXPECT_EQ(e, elem(s->pool[0], 0));
    // Only elements of slots 0 and 1 count as owned, so an element of pool 2 is not, although it
    // belongs to the set.
    EXPECT_TRUE(pool_mgr_is_owned(s, e));
    // The set finds the pool by the element's address, so the caller need not know it: pool 0 goes
    // back to 10 free and pool 2 from 0 to 1.
    pool_mgr_free(s, e);
    pool_mgr_free(s, elem(s->pool[2], 3));
    EXPECT_EQ(s->pool[0]->free_count, 10u);
    EXPECT_EQ(s->pool[2]->free_count, 1u);
}

struct Fallback {
    uint32_t prio;
    uint32_t flags;
    int slot;   /* slot the element comes from once slot 1 is empty; -1 none */
};

void PrintTo(const Fallback &c, std::ostream *os) { *os << "prio " << c.prio << " flags 0x" << std::hex << c.flags; }

class PoolMgrFallback : public PoolMgr, public ::testing::WithParamInterface<Fallback> {};

TEST_P(PoolMgrFallback, AnEmptyPoolPassesOnOnlyWhenTheRequesterAndThePoolAllowIt)
{
    const Fallback &c = GetParam();
    pool_mgr_set *s = pool_mgr_pool_set_create(16, 2, 1, 2, c.flags);
    // Slot 1 has a single element, and it is taken straight from the pool, past the priority
    // rules. The request that follows then meets an empty slot 1.
    ASSERT_NE(_pool_alloc(s->pool[1]), nullptr);
    void *e = pool_mgr_alloc_by_prio(s, c.prio);
    if (c.slot < 0) {
        EXPECT_EQ(e, nullptr);
        return;
    }
    EXPECT_EQ(e, elem(s->pool[c.slot], 0));
}

// Bit 3 is the requester's leave to go on: priority 2 fails, while 2 | 8 gets an element of slot
// 2, unless the NO_FALLBACK flag forbids it. Priority 1 is served by slot 0, and without either of
// the low two bits the request goes to slot 2.
INSTANTIATE_TEST_SUITE_P(Cases, PoolMgrFallback,
                         ::testing::Values(Fallback{2, 0, -1}, Fallback{2 | 8, 0, 2},
                                           Fallback{2 | 8, POOL_MGR_F_NO_FALLBACK, -1}, Fallback{1, 0, 0},
                                           Fallback{0, 0, 2}, Fallback{8, 0, 2}));

TEST_F(PoolMgr, SlotZeroFallsThroughToTheLastPool)
{
    // Priority 1 passes through all three slots without bit 3, so slot 0 needs no leave to pass a
    // request on, unlike slot 1.
    pool_mgr_set *s = pool_mgr_pool_set_create(16, 1, 1, 1, 0);
    EXPECT_EQ(pool_mgr_alloc_by_prio(s, 1), elem(s->pool[0], 0));
    EXPECT_EQ(pool_mgr_alloc_by_prio(s, 1), elem(s->pool[1], 0));
    EXPECT_EQ(pool_mgr_alloc_by_prio(s, 1), elem(s->pool[2], 0));
    EXPECT_EQ(pool_mgr_alloc_by_prio(s, 1), nullptr);
}

TEST_F(PoolMgr, SetOfOnePoolUsesTheShortcutAndAllZeroCountsMakeNone)
{
    EXPECT_EQ(pool_mgr_pool_set_create(16, 0, 0, 0, 0), nullptr);
    pool_mgr_set *s = pool_mgr_pool_set_create(16, 0, 3, 0, 0);
    ASSERT_NE(s, nullptr);
    // With one pool the choice by priority is skipped. Priority 0 would go to slot 2 in a full
    // set, yet here it gets an element of slot 1. The index starts at 0, because no pool comes
    // before it.
    EXPECT_EQ(s->single, s->pool[1]);
    /* Any priority takes from the only pool. */
    void *e = pool_mgr_alloc_by_prio(s, 0);
    EXPECT_EQ(e, elem(s->pool[1], 0));
    EXPECT_TRUE(pool_mgr_is_owned(s, e));
    EXPECT_EQ(pool_mgr_buf_to_index(s, e), 0u);
    pool_mgr_free(s, e);
    EXPECT_EQ(s->pool[1]->free_count, 3u);
}

TEST_F(PoolMgr, ThirdPoolArenaComesFromTheArenaClass)
{
    alignas(64) static uint8_t a0[4096];
    cmnos_allocram_arena_set(0, a0, sizeof(a0), 4, 0);
    /* Arena class 2 -> arena field 4 -> arena 0; pools 0 and 1 go to arena 3. */
    pool_mgr_set *s = pool_mgr_pool_set_create(16, 1, 1, 1, 2u << POOL_MGR_F_SET_CLASS_SHIFT);
    EXPECT_EQ(s->pool[2]->flags & POOL_MGR_F_ARENA_MASK, 4u);
    EXPECT_EQ(s->pool[0]->flags & POOL_MGR_F_ARENA_MASK, POOL_MGR_F_ARENA_SOC);
    EXPECT_GE(s->pool[2]->first, a0);
    EXPECT_LT(s->pool[2]->first, a0 + sizeof(a0));
    EXPECT_GE(s->pool[0]->first, g_pool_arena);
    EXPECT_LT(s->pool[0]->first, g_pool_arena + sizeof(g_pool_arena));
}

/* Pool 0 low, pool 2 in the middle, pool 1 highest: the pools of pool 0 and 1
 * share an arena that is full after pool 0 and passes pool 1 on to a higher
 * arena.  Every element must still be found in its own pool. */
TEST_F(PoolMgr, ElementsAreFoundWhateverTheOrderOfThePoolsInMemory)
{
    // 64 bytes hold exactly pool 0's 4 elements of 16 bytes, as the headers go to arena 3. Pool 1
    // no longer fits and is passed on to arena 15, named by the last argument. An arena that names
    // itself there has nowhere to pass a request on to.
    cmnos_allocram_arena_set(1, g_split, 64, 4, 15);
    cmnos_allocram_arena_set(0, g_split + 4096, 4096, 4, 0);
    cmnos_allocram_arena_set(15, g_split + 8192, 4096, 4, 15);
    pool_mgr_set *s = pool_mgr_pool_set_create(16, 4, 4, 4, 8 | (2u << POOL_MGR_F_SET_CLASS_SHIFT));
    // These stop the test if the pools are not in the order it is about. In the usual order by
    // slot the checks below would pass without trying anything new.
    ASSERT_LT(addr(s->pool[0]->last), addr(s->pool[2]->first));
    ASSERT_LT(addr(s->pool[2]->last), addr(s->pool[1]->first));
    EXPECT_EQ(s->low, 0);
    EXPECT_EQ(s->mid, 2);
    EXPECT_EQ(s->high, 1);
    for (uint32_t slot = 0; slot < 3; slot++) {
        for (uint32_t i = 0; i < 4; i++) {
            uint8_t *e = elem(s->pool[slot], i);
            // The index follows the slot and not the address: pool 2 lies in the middle of memory,
            // yet its elements are 8 to 11. A search by address has to go through low, mid and
            // high to reach the right slot.
            EXPECT_EQ(pool_mgr_buf_to_index(s, e), slot * 4 + i);
            EXPECT_EQ(pool_mgr_is_owned(s, e), slot < 2);
        }
    }
    void *e = pool_mgr_alloc_by_prio(s, 0);
    EXPECT_EQ(e, elem(s->pool[2], 0));
    trace_delta();
    pool_mgr_free(s, e);
    EXPECT_EQ(trace_delta(), 0);
    EXPECT_EQ(s->pool[2]->free_count, 4u);
}

/* ---- size classes --------------------------------------------------------------- */

struct ClassCase {
    uint32_t size;
    uint32_t cls;
};

TEST_F(PoolMgr, ClassFunctionsAgreeOnTheSmallestClassThatFits)
{
    pool_mgr_pool *pools[6];
    // The element sizes are 32, 64 and so on up to 192, in rising order. For the array with a step
    // each size has to be a multiple of that step, here 32.
    for (uint32_t i = 0; i < 6; i++)
        pools[i] = pool_mgr_create(32 + 32 * i, 1, 0, 0, 0);
    const ClassCase cases[] = {{0, 0}, {1, 0}, {32, 0}, {33, 1}, {64, 1}, {65, 2}, {192, 5}, {193, 6}, {100000, 6}};
    pool_mgr_class_array scan;
    pool_mgr_class_array search;
    pool_mgr_class_array step;
    pool_mgr_class_array_init(&scan, pools, 4, 0);
    pool_mgr_class_array_init(&search, pools, 6, 0);
    pool_mgr_class_array_init(&step, pools, 6, 32);
    // The function is chosen when the array is set up: 4 classes get the scan, 6 get the search,
    // and a step other than 0 gets the direct calculation whatever the count.
    EXPECT_EQ(scan.class_fn, pool_mgr_class_scan);
    EXPECT_EQ(search.class_fn, pool_mgr_class_search);
    EXPECT_EQ(step.class_fn, pool_mgr_class_by_step);
    for (const ClassCase &c : cases) {
        // A class equal to the number of classes means that nothing fits. So 193 gives 6 in the
        // full array, and 192 already gives 4 in the array of four. By step the result for a size
        // too large need only be 6 or more, so callers have to compare with >= and not with ==.
        EXPECT_EQ(pool_mgr_class_scan(&search, c.size), c.cls) << c.size;
        EXPECT_EQ(pool_mgr_class_search(&search, c.size), c.cls) << c.size;
        if (c.cls < 6)
            EXPECT_EQ(pool_mgr_class_by_step(&step, c.size), c.cls) << c.size;
        else
            EXPECT_GE(pool_mgr_class_by_step(&step, c.size), 6u) << c.size;
        EXPECT_EQ(pool_mgr_class_scan(&scan, c.size), c.cls < 4 ? c.cls : 4) << c.size;
    }
}

TEST_F(PoolMgr, ClassAllocKeepsThePoolInFrontAndMovesToLargerClasses)
{
    pool_mgr_pool *pools[3] = {pool_mgr_create(16, 1, 0, 0, 0), pool_mgr_create(32, 1, 0, 0, 0),
                               pool_mgr_create(64, 1, 0, 0, 0)};
    pool_mgr_class_array a;
    pool_mgr_class_array_init(&a, pools, 3, 0);
    /* 13 + 4 > 16: class 1. */
    auto *b = (uint8_t *)pool_mgr_class_alloc(&a, 13);
    ASSERT_NE(b, nullptr);
    // The 4 bytes in front of the returned address hold the pool's address, and they count towards
    // the size: 13 bytes need 17, which no longer fit in 16.
    EXPECT_EQ(b - 4, pools[1]->first);
    pool_mgr_pool *front;
    memcpy(&front, b - 4, sizeof(front));
    EXPECT_EQ(front, pools[1]);
    // Class 1 is empty now, so the request moves up to the 64-byte pool. The next one gets null
    // although the 16-byte pool still has an element, because the search goes only to larger
    // classes.
    auto *c = (uint8_t *)pool_mgr_class_alloc(&a, 13);
    EXPECT_EQ(c - 4, pools[2]->first);
    EXPECT_EQ(pool_mgr_class_alloc(&a, 13), nullptr);
    EXPECT_EQ(pool_mgr_class_alloc(&a, 12), pools[0]->first + 4);
    // Takes just the address: the pool is read from the 4 bytes before it. A caller that writes in
    // front of its buffer would send the element to a wrong pool.
    pool_mgr_class_free(b);
    EXPECT_EQ(pools[1]->free_count, 1u);
    EXPECT_EQ(pool_mgr_class_alloc(&a, 28), pools[1]->first + 4);
    /* A size near 2^32 must not wrap into a small class. */
    pool_mgr_class_free(c);
    // 0xFFFFFFFE + 4 wraps to 2, which would fit any class. The 64-byte element was freed just
    // before so that a wrapped size would find something to take; with all pools empty a null
    // would prove nothing.
    EXPECT_EQ(pool_mgr_class_alloc(&a, 0xFFFFFFFEu), nullptr);
    // The limit is the largest element less the 4 bytes in front: 61 + 4 = 65 is too much for 64,
    // and 60 + 4 fits exactly.
    EXPECT_EQ(pool_mgr_class_alloc(&a, 61), nullptr);
    EXPECT_EQ(pool_mgr_class_alloc(&a, 60), pools[2]->first + 4);
}

}  // namespace
