/*
 * ring_if and the plain ring.
 *
 * Every test lays arena 3 afresh over a buffer of this file.  Notification
 * targets are stand-in thread blocks put into the signal tables' slots for
 * the test and taken out again after it, so the test reads the bits a
 * ring raised.  Shared rings get a multi-link window over the arena at a
 * bus address above 4 GiB, so a missed translation cannot pass.  Two real
 * kora threads run the producer/consumer tests, woken by the ring's own
 * notifications.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/test_support.h"
#include "wal/ar_wal_mlo_ipc.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

alignas(4096) uint8_t g_ring_arena[0x40000];
constexpr uint64_t kBusBase = 0x140000000ull;
constexpr uint32_t kProdTid = 6;
constexpr uint32_t kConsTid = 7;

uint32_t a32(const void *p) { return (uint32_t)(uintptr_t)p; }

class RingIf : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_ring_arena, sizeof(g_ring_arena), 4,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        for (uint32_t i = 0; i < 2; i++) {
            uint32_t tid = i == 0 ? kProdTid : kConsTid;
            blk_[i] = std::make_unique<cmnos_thread_blk>();
            memset(blk_[i].get(), 0, sizeof(cmnos_thread_blk));
            blk_[i]->thread_id = tid;
            kora_signal64_init(&blk_[i]->sig_obj);
            blk_[i]->sig = &blk_[i]->sig_obj;
            saved_[i] = cmnos_sig_tbls[tid].blk;
            cmnos_sig_tbls[tid].blk = blk_[i].get();
        }
        saved_win_ = plat_mlo_windows[1];
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < 2; i++) {
            uint32_t tid = i == 0 ? kProdTid : kConsTid;
            cmnos_sig_tbls[tid].blk = saved_[i];
            kora_signal64_destroy(&blk_[i]->sig_obj);
        }
        platform_mlo_window_set(1, saved_win_.paddr, saved_win_.vaddr, saved_win_.size);
    }

    static ring_if *make(uint32_t entries, uint32_t entry_size = 16, uint32_t options = 0)
    {
        ring_if_params p{};
        p.entry_size = entry_size;
        p.entries = entries;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        p.options = options;
        return ring_if_init(&p);
    }
    /* The arena seen at a bus address above 4 GiB. */
    static void map_arena_high()
    {
        platform_mlo_window_set(1, kBusBase, a32(g_ring_arena), sizeof(g_ring_arena));
    }
    static void bind_sides(ring_if *r, uint32_t prod_sig = 20, uint32_t cons_sig = 21)
    {
        ring_if_set_ptr_attr(r, RING_IF_PRODUCER, kProdTid, prod_sig);
        ring_if_set_ptr_attr(r, RING_IF_CONSUMER, kConsTid, cons_sig);
    }
    uint64_t bits(uint32_t side) { return kora_signal64_get(blk_[side]->sig); }
    void clear_bits()
    {
        kora_signal64_clear(blk_[0]->sig, ~0ull);
        kora_signal64_clear(blk_[1]->sig, ~0ull);
    }
    static uint32_t slot_of(ring_if *r, const void *e)
    {
        if (e == nullptr)
            return 0xFFFFFFFFu;
        return (uint32_t)(((const uint8_t *)e - (const uint8_t *)ring_if_entry_addr(r, 0)) / r->entry_size);
    }

    std::unique_ptr<cmnos_thread_blk> blk_[2];
    cmnos_thread_blk *saved_[2] = {};
    plat_mlo_window saved_win_{};
};

/* ---- creation ------------------------------------------------------------------- */

TEST_F(RingIf, CreationGivesOneSlotMoreThanEntriesAndDefaultAttributes)
{
    ring_if *r = make(4);
    EXPECT_EQ(r->slots, 5u);
    EXPECT_EQ(r->low_free, 0xFFFFu);
    EXPECT_EQ(r->shared, 0u);
    EXPECT_EQ(r->notify_mode, 0u);
    EXPECT_EQ(r->no_owner, 1u);
    EXPECT_EQ(ring_if_num_free(r), 4u);
    /* The entries follow the object, 8-aligned by default. */
    EXPECT_GE(r->base, a32(r) + sizeof(ring_if));
    EXPECT_EQ(r->base % 8, 0u);
    for (uint32_t side : {RING_IF_PRODUCER, RING_IF_CONSUMER}) {
        const auto *a = (const ring_if_attr *)(uintptr_t)(side ? r->cons_attr : r->prod_attr);
        EXPECT_EQ(a->thresh_sig, 0xFFu);
        EXPECT_EQ(a->full_sig, 0xFFu);
        EXPECT_EQ(a->threshold, 0xFFFFu);
    }
    EXPECT_EQ(ring_if_get_base(r), r->cons_attr);
}

struct align_case {
    uint32_t pow2;
    uint32_t align;
};

TEST_F(RingIf, EntryAlignmentFollowsThePowerOfTwo)
{
    /* Entries of 3 bytes after a 136-byte object: only the alignment moves
     * the area. */
    const align_case cases[] = {{0, 8}, {1, 2}, {3, 8}, {6, 64}, {7, 128}, {8, 1}, {200, 1}};
    for (const align_case &c : cases) {
        ring_if_params p{};
        p.entry_size = 3;
        p.entries = 2;
        p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
        p.align_pow2 = c.pow2;
        ring_if *r = ring_if_init(&p);
        uint32_t end = a32(r) + sizeof(ring_if);
        EXPECT_EQ(r->base % c.align, 0u) << c.pow2;
        EXPECT_LT(r->base - end, c.align) << c.pow2;
        if (c.align == 1) {
            EXPECT_EQ(r->base, end);
        }
    }
}

struct cb_arena {
    alignas(64) uint8_t mem[1024];
    uint32_t calls = 0;
    uint32_t last_bytes = 0;
    uint32_t last_align = 0;
};

void *cb_alloc(void *ctx, uint32_t bytes, uint32_t align)
{
    auto *a = (cb_arena *)ctx;
    a->calls++;
    a->last_bytes = bytes;
    a->last_align = align;
    memset(a->mem, 0xA5, sizeof(a->mem));
    return bytes <= sizeof(a->mem) ? a->mem : nullptr;
}

TEST_F(RingIf, ObjectFromTheCallbackIsZeroedAndKeepsItsOwner)
{
    cb_arena arena;
    ring_if_params p{};
    p.entry_size = 8;
    p.entries = 3;
    p.arena = 17;
    p.alloc = cb_alloc;
    p.alloc_ctx = &arena;
    p.options = RING_IF_OPT_CACHE;
    ring_if *r = ring_if_init(&p);
    EXPECT_EQ((void *)r, (void *)arena.mem);
    EXPECT_EQ(arena.calls, 1u);
    EXPECT_EQ(arena.last_align, 64u);
    EXPECT_GE(arena.last_bytes, sizeof(ring_if) + 4 * 8);
    EXPECT_EQ(r->owner, &arena);
    EXPECT_EQ(r->no_owner, 0u);
    EXPECT_EQ(r->cache_mode, 1u);
    for (uint32_t i = 0; i < 4; i++) {
        const uint8_t *e = (const uint8_t *)ring_if_entry_addr(r, i);
        for (uint32_t b = 0; b < 8; b++)
            EXPECT_EQ(e[b], 0u);
    }
    /* The side records came from arena 3, not from the callback's memory. */
    EXPECT_TRUE(r->head >= a32(g_ring_arena) && r->head < a32(g_ring_arena) + sizeof(g_ring_arena));
}

TEST_F(RingIf, NullFromTheCallbackStopsTheImage)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            cb_arena arena;
            ring_if_params p{};
            p.entry_size = 2048;
            p.entries = 4;
            p.arena = 30;
            p.alloc = cb_alloc;
            p.alloc_ctx = &arena;
            ring_if_init(&p);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=201 msg=<Assertion ring failed> file=<ring_if>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- index arithmetic, as a table of scripts -------------------------------------- */

/* R reserve(arg) -> count, slot; W write(arg) -> free; P peek(arg) -> count,
 * slot; S peek_skip(arg) -> count; A advance(arg); F num_free -> count;
 * N get_next -> slot (~0 none); H has_pending -> count. */
struct ring_op {
    char op;
    uint32_t arg;
    uint32_t count;
    uint32_t slot;
};
struct ring_script {
    const char *name;
    uint32_t entries;
    std::vector<ring_op> ops;
};
std::ostream &operator<<(std::ostream &os, const ring_script &s) { return os << s.name; }

constexpr uint32_t NONE = 0xFFFFFFFFu;

const ring_script kScripts[] = {
    {"FourEntriesFillFiveSlots", 4,
     {{'R', 1, 1, 0}, {'W', 1, 3, 0}, {'R', 1, 1, 1}, {'W', 1, 2, 0}, {'R', 1, 1, 2}, {'W', 1, 1, 0},
      {'R', 1, 1, 3}, {'W', 1, 0, 0}, {'F', 0, 0, 0}, {'R', 1, 0, NONE}, {'R', 4, 0, NONE}}},
    {"ReservationOfThreeAtSlotThreeGetsTwo", 4,
     {{'R', 3, 3, 0}, {'W', 3, 1, 0}, {'P', 3, 3, 0}, {'A', 3, 0, 0}, {'F', 0, 4, 0},
      {'R', 3, 2, 3}, {'R', 3, 2, 0}, {'R', 1, 0, NONE}}},
    {"ReservationStopsBeforeTheReleaseIndex", 4,
     {{'R', 4, 4, 0}, {'W', 4, 0, 0}, {'P', 2, 2, 0}, {'A', 2, 0, 0}, {'R', 9, 1, 4}, {'R', 9, 1, 0},
      {'R', 9, 0, NONE}}},
    {"PeekStopsAtTheEndOfTheArray", 4,
     {{'R', 3, 3, 0}, {'W', 3, 1, 0}, {'P', 9, 3, 0}, {'A', 3, 0, 0}, {'R', 2, 2, 3}, {'R', 2, 2, 0},
      {'W', 4, 0, 0}, {'P', 9, 2, 3}, {'P', 9, 2, 0}, {'P', 9, 0, NONE}}},
    {"EmptyRingGivesNothingToReaders", 4,
     {{'P', 1, 0, NONE}, {'N', 0, 0, NONE}, {'H', 0, 0, 0}, {'S', 3, 0, 0}, {'F', 0, 4, 0}}},
    {"OneAtATimeReaderWrapsAndReleasesTheRun", 2,
     {{'R', 2, 2, 0}, {'W', 2, 0, 0}, {'H', 0, 1, 0}, {'N', 0, 0, 0}, {'N', 0, 0, 1}, {'N', 0, 0, NONE},
      {'A', 2, 0, 0}, {'R', 2, 1, 2}, {'W', 1, 1, 0}, {'N', 0, 0, 2}, {'A', 1, 0, 0}, {'R', 2, 2, 0},
      {'W', 2, 0, 0}, {'N', 0, 0, 0}}},
    {"CommitBeyondTheReservationIsCut", 4,
     {{'R', 2, 2, 0}, {'W', 9, 2, 0}, {'P', 9, 2, 0}, {'P', 9, 0, NONE}, {'W', 1, 2, 0}}},
    {"ReleaseBeyondTheCommittedIsCut", 4,
     {{'R', 2, 2, 0}, {'W', 2, 2, 0}, {'A', 7, 0, 0}, {'F', 0, 4, 0}, {'R', 9, 3, 2}}},
    {"SkipMovesThePeekIndexOnly", 4,
     {{'R', 3, 3, 0}, {'W', 3, 1, 0}, {'S', 2, 2, 0}, {'P', 9, 1, 2}, {'F', 0, 1, 0}, {'S', 5, 0, 0}}},
    {"ReaderBehindTheReleasedRunRestartsAtRelease", 4,
     {{'R', 3, 3, 0}, {'W', 3, 1, 0}, {'P', 3, 3, 0}, {'A', 2, 0, 0}, {'N', 0, 0, 2}, {'N', 0, 0, NONE}}},
};

class RingScript : public RingIf, public ::testing::WithParamInterface<ring_script> {};

TEST_P(RingScript, Runs)
{
    const ring_script &s = GetParam();
    ring_if *r = make(s.entries);
    for (size_t i = 0; i < s.ops.size(); i++) {
        const ring_op &o = s.ops[i];
        uint32_t n = o.arg;
        switch (o.op) {
        case 'R': {
            void *e = ring_if_reserve(r, &n);
            EXPECT_EQ(n, o.count) << "step " << i;
            EXPECT_EQ(slot_of(r, e), o.slot) << "step " << i;
            break;
        }
        case 'W':
            EXPECT_EQ(ring_if_write(r, n, 0), o.count) << "step " << i;
            break;
        case 'P': {
            void *e = ring_if_peek(r, &n);
            EXPECT_EQ(n, o.count) << "step " << i;
            EXPECT_EQ(slot_of(r, e), o.slot) << "step " << i;
            break;
        }
        case 'S':
            EXPECT_EQ(ring_if_peek_skip(r, n), o.count) << "step " << i;
            break;
        case 'A':
            ring_if_advance(r, n, 0);
            break;
        case 'F':
            EXPECT_EQ(ring_if_num_free(r), o.count) << "step " << i;
            break;
        case 'N':
            EXPECT_EQ(slot_of(r, ring_if_get_next(r)), o.slot) << "step " << i;
            break;
        case 'H':
            EXPECT_EQ(ring_if_has_pending(r), o.count) << "step " << i;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RingScript, ::testing::ValuesIn(kScripts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RingIf, EntriesComeOutAsTheyWentInAcrossTheWrap)
{
    ring_if *r = make(6, 12);
    uint32_t next_in = 0, next_out = 0;
    for (uint32_t round = 0; round < 40; round++) {
        uint32_t want = round % 5 + 1;
        uint32_t n = want;
        auto *e = (uint32_t *)ring_if_reserve(r, &n);
        for (uint32_t i = 0; i < n; i++) {
            e[i * 3] = next_in;
            e[i * 3 + 1] = ~next_in;
            e[i * 3 + 2] = round;
            next_in++;
        }
        ring_if_write(r, n, 0);
        uint32_t m = (round * 7) % 4 + 1;
        auto *c = (const uint32_t *)ring_if_peek(r, &m);
        for (uint32_t i = 0; i < m; i++) {
            ASSERT_EQ(c[i * 3], next_out);
            ASSERT_EQ(c[i * 3 + 1], ~next_out);
            next_out++;
        }
        ring_if_advance(r, m, 0);
    }
    EXPECT_GT(next_out, 40u);
    EXPECT_LE(next_in - next_out, 6u);
}

/* The waited read hands every entry out once, in order, however the
 * caller splits its reads. */
TEST_F(RingIf, WaitedReadTakesEachEntryOnceInOrder)
{
    ring_if *r = make(8, 4);
    uint32_t n = 5;
    auto *e = (uint32_t *)ring_if_reserve(r, &n);
    ASSERT_EQ(n, 5u);
    for (uint32_t i = 0; i < n; i++)
        e[i] = 100 + i;
    ring_if_write(r, n, 0);
    uint32_t out[8] = {};
    uint32_t count = 2;
    ASSERT_EQ(cmnos_ring_read_wait(r, 4, 0, out, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[0], 100u);
    EXPECT_EQ(out[1], 101u);
    count = 8;
    ASSERT_EQ(cmnos_ring_read_wait(r, 4, 0, out, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(out[0], 102u);
    EXPECT_EQ(out[1], 103u);
    EXPECT_EQ(out[2], 104u);
    EXPECT_EQ(ring_if_num_pending(r), 0u);
}

TEST_F(RingIf, IndexesAndSlotAddressesRefuseWhatIsNotASlot)
{
    ring_if *r = make(4, 16);
    uint32_t n = 3;
    ring_if_reserve(r, &n);
    ring_if_write(r, 2, 0);
    EXPECT_EQ(ring_if_get_commit_idx(r), 2u);
    EXPECT_EQ(ring_if_get_reserve_idx(r), 3u);
    EXPECT_EQ(ring_if_get_index(r, 0), 2u);
    EXPECT_EQ(ring_if_get_index(r, 1), 3u);
    EXPECT_EQ(ring_if_get_index(r, 2), 0xFFFFFFFFu);
    EXPECT_EQ(ring_if_set_read_idx(r, 4), 0);
    EXPECT_EQ(ring_if_get_reserve_idx(r), 4u);
    EXPECT_EQ(ring_if_set_read_idx(r, 5), -1);
    EXPECT_EQ(ring_if_set_read_idx(r, 0xFFFF), -1);
    EXPECT_EQ(ring_if_get_reserve_idx(r), 4u);
    EXPECT_EQ(ring_if_entry_addr(r, 4), (void *)(uintptr_t)(r->base + 64));
    EXPECT_EQ(ring_if_entry_addr(r, 5), nullptr);
    EXPECT_EQ(ring_if_entry_addr(r, 0xFFFFFFFFu), nullptr);
}

TEST_F(RingIf, DamagedIndexWordsNeverReachOutsideTheEntries)
{
    ring_if *r = make(4, 16);
    auto *tail = (ring_if_tail *)(uintptr_t)r->tail;
    auto *head = (ring_if_head *)(uintptr_t)r->head;
    const uint32_t junk[] = {5, 0xFFFF, 0x12345678, 0xFFFFFFFF, 9};
    uint32_t lo = r->base, hi = r->base + 5 * 16;
    for (uint32_t j : junk) {
        ring_if_reset(r);
        tail->release = j;
        head->commit = j;
        EXPECT_LE(ring_if_num_free(r), 4u) << j;
        for (uint32_t k = 0; k < 6; k++) {
            uint32_t n = 4;
            void *e = ring_if_reserve(r, &n);
            if (e != nullptr) {
                EXPECT_GE(a32(e), lo);
                EXPECT_LE(a32(e) + n * 16, hi) << j;
            }
            n = 4;
            e = ring_if_peek(r, &n);
            if (e != nullptr) {
                EXPECT_LE(a32(e) + n * 16, hi) << j;
            }
            e = ring_if_get_next(r);
            if (e != nullptr) {
                EXPECT_LT(a32(e), hi) << j;
            }
        }
    }
}

TEST_F(RingIf, ResetEmptiesTheRingAndZeroesTheEntries)
{
    ring_if *r = make(4, 8);
    uint32_t n = 4;
    memset(ring_if_reserve(r, &n), 0x5A, 4 * 8);
    ring_if_write(r, 4, 0);
    n = 1;
    ring_if_peek(r, &n);
    ring_if_get_next(r);
    ring_if_reset(r);
    EXPECT_EQ(ring_if_num_free(r), 4u);
    EXPECT_EQ(ring_if_has_pending(r), 0u);
    auto *t = (const ring_if_tail *)(uintptr_t)r->tail;
    EXPECT_EQ(t->peek, 0u);
    EXPECT_EQ(t->next, 0u);
    for (uint32_t i = 0; i < 5 * 8; i++)
        EXPECT_EQ(((const uint8_t *)ring_if_entry_addr(r, 0))[i], 0u);
}

/* ---- notifications --------------------------------------------------------------- */

TEST_F(RingIf, CommitAndReleaseWakeTheOtherSideOnlyWhenAsked)
{
    ring_if *r = make(4);
    bind_sides(r, 20, 21);
    uint32_t n = 2;
    ring_if_reserve(r, &n);
    ring_if_write(r, 1, 0);
    EXPECT_EQ(bits(1), 0u);
    ring_if_write(r, 1, 1);
    EXPECT_EQ(bits(1), 1ull << 21);
    EXPECT_EQ(bits(0), 0u);
    ring_if_advance(r, 1, 0);
    EXPECT_EQ(bits(0), 0u);
    ring_if_advance(r, 1, 1);
    EXPECT_EQ(bits(0), 1ull << 20);
}

TEST_F(RingIf, ThresholdCrossingOnCommitNotifiesTheConsumerOnce)
{
    ring_if *r = make(4);
    bind_sides(r);
    ring_if_set_threshold_attr(r, RING_IF_CONSUMER, 9, 2);
    uint32_t n = 4;
    ring_if_reserve(r, &n);
    EXPECT_EQ(ring_if_write(r, 1, 0), 3u);
    EXPECT_EQ(bits(1), 0u);
    EXPECT_EQ(r->prod_stats.thresh[0] + r->prod_stats.thresh[1] + r->prod_stats.thresh[2], 0u);
    EXPECT_EQ(ring_if_write(r, 1, 0), 2u);
    EXPECT_EQ(bits(1), 1ull << 9);
    /* Bucket 2 x 3 / 5 = 1. */
    EXPECT_EQ(r->prod_stats.thresh[1], 1u);
    EXPECT_EQ(r->prod_stats.thresh[0] + r->prod_stats.thresh[2], 0u);
    EXPECT_EQ(bits(0), 0u);
    EXPECT_EQ(r->low_free, 2u);
}

TEST_F(RingIf, ThresholdCrossingOnReleaseNotifiesTheProducerOnce)
{
    ring_if *r = make(4);
    bind_sides(r);
    ring_if_set_threshold_attr(r, RING_IF_PRODUCER, 11, 3);
    uint32_t n = 4;
    ring_if_reserve(r, &n);
    ring_if_write(r, 4, 0);
    ring_if_advance(r, 1, 0);
    ring_if_advance(r, 1, 0);
    EXPECT_EQ(bits(0), 0u);
    ring_if_advance(r, 1, 0);
    EXPECT_EQ(bits(0), 1ull << 11);
    EXPECT_EQ(r->cons_stats.thresh[3 * 3 / 5], 1u);
    EXPECT_EQ(bits(1), 0u);
}

TEST_F(RingIf, ThresholdAtOrPastTheSlotCountCountsInTheTopBucket)
{
    ring_if *r = make(4);
    bind_sides(r);
    ring_if_set_threshold_attr(r, RING_IF_CONSUMER, 9, 0xFFFE);
    uint32_t n = 1;
    ring_if_reserve(r, &n);
    ring_if_write(r, 1, 0);
    EXPECT_EQ(r->prod_stats.thresh[2], 1u);
    EXPECT_EQ(r->prod_stats.full, 0u);
}

TEST_F(RingIf, FullRingSendsTheConsumerItsFullNotificationAndCounts)
{
    ring_if *r = make(2);
    bind_sides(r);
    ring_if_set_full_attr(r, RING_IF_CONSUMER, 13);
    uint32_t n = 2;
    ring_if_reserve(r, &n);
    ring_if_write(r, 2, 0);
    n = 1;
    EXPECT_EQ(ring_if_reserve_wait(r, &n, 0), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bits(1), 1ull << 13);
    EXPECT_EQ(r->prod_stats.full, 1u);
    /* Mode 2 off a WLAN thread cannot be woken: it gives up, not hangs. */
    n = 1;
    EXPECT_EQ(ring_if_reserve_wait(r, &n, RING_IF_WAIT_BLOCK), nullptr);
    EXPECT_EQ(r->prod_stats.full, 2u);
    EXPECT_EQ(r->prod_stats.wait, 0u);
}

TEST_F(RingIf, CacheModeCleansCommittedEntriesInTwoRangesWhenTheyWrap)
{
    ring_if_params p{};
    p.entry_size = 32;
    p.entries = 4;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    p.align_pow2 = 5;   /* whole lines, so the ranges are the entries' own */
    p.options = RING_IF_OPT_CACHE;
    ring_if *r = ring_if_init(&p);
    EXPECT_EQ(a32(r) % 64, 0u);
    uint32_t n = 3;
    ring_if_reserve(r, &n);
    ring_if_write(r, 3, 0);
    n = 3;
    ring_if_peek(r, &n);
    ring_if_advance(r, 3, 0);
    n = 2;
    ring_if_reserve(r, &n);
    n = 2;
    ring_if_reserve(r, &n);
    kora_sim::cache_log_clear();
    ring_if_write(r, 3, 0);   /* slots 3, 4, 0 */
    std::vector<kora_sim::cache_op> log = kora_sim::cache_log();
    bool saw_tail = false, saw_head = false;
    for (const auto &o : log) {
        if (o.op != KORA_CACHE_CLEAN)
            continue;
        if (o.addr == r->base + 3 * 32 && o.size == 64)
            saw_tail = true;
        if (o.addr == r->base && o.size == 32)
            saw_head = true;
    }
    EXPECT_TRUE(saw_tail);
    EXPECT_TRUE(saw_head);

    /* The reader invalidates what it is handed before it reads it. */
    kora_sim::cache_log_clear();
    n = 9;
    ring_if_peek(r, &n);
    ASSERT_EQ(n, 2u);
    bool saw_inval = false;
    for (const auto &o : kora_sim::cache_log())
        if (o.op == KORA_CACHE_INVALIDATE && o.addr == r->base + 3 * 32 && o.size == 64)
            saw_inval = true;
    EXPECT_TRUE(saw_inval);
}

/* ---- the other image ------------------------------------------------------------- */

TEST_F(RingIf, SharedRingKeepsBusAddressesAndTranslatesThem)
{
    map_arena_high();
    ring_if *r = make(4, 16, RING_IF_OPT_SHARED);
    EXPECT_EQ(r->shared, 1u);
    EXPECT_EQ(r->notify_mode, 0u);
    EXPECT_GE(r->head_pa, kBusBase);
    EXPECT_EQ(r->head, (uint32_t)r->head_pa);
    EXPECT_EQ(platform_phys_to_virt(r->base_pa), a32(ring_if_entry_addr(r, 0)));
    EXPECT_EQ(ring_if_get_base(r), (uint32_t)r->cons_attr_pa);
    uint32_t n = 2;
    auto *e = (uint32_t *)ring_if_reserve(r, &n);
    ASSERT_NE(e, nullptr);
    e[0] = 0xC0FFEE;
    ring_if_write(r, 1, 0);
    n = 4;
    auto *c = (const uint32_t *)ring_if_peek(r, &n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(c[0], 0xC0FFEEu);
    /* The head record's bus address reads the commit this side wrote. */
    const auto *h = (const ring_if_head *)(uintptr_t)platform_phys_to_virt(r->head_pa);
    EXPECT_EQ(h->commit, 1u);
}

TEST_F(RingIf, RemoteNotifyReachesTheDoorbell)
{
    map_arena_high();
    ring_if *r = make(2, 16, RING_IF_OPT_REMOTE);
    EXPECT_EQ(r->notify_mode, 1u);
    EXPECT_EQ(r->shared, 1u);
    ring_if_set_ptr_attr(r, RING_IF_PRODUCER, 3, 0xFF);
    ring_if_set_ptr_attr(r, RING_IF_CONSUMER, 8, 16);
    /* The WAL's multi-link IPC registers its doorbell as it builds such rings. */
    ring_if_doorbell_set(wal_mlo_doorbell_notify);
    wal_mlo_doorbell_stats before, after;
    wal_mlo_doorbell_stats_get(&before);
    ring_if_remote_notify(r, 7);
    wal_mlo_doorbell_stats_get(&after);
    EXPECT_EQ(after.rings, before.rings + 1);
    EXPECT_EQ(after.sig7_rings, before.sig7_rings + 1);
    EXPECT_EQ(after.last_producer, 3u);
    EXPECT_EQ(after.last_consumer, 8u);
    EXPECT_EQ(after.last_signal, 7u);

    /* A commit with notify rings with the consumer's bit, not a thread. */
    uint32_t n = 1;
    ring_if_reserve(r, &n);
    ring_if_write(r, 1, 1);
    wal_mlo_doorbell_stats_get(&after);
    EXPECT_EQ(after.rings, before.rings + 2);
    EXPECT_EQ(after.last_signal, 16u);
    EXPECT_EQ(after.sig7_rings, before.sig7_rings + 1);
    EXPECT_EQ(bits(0) | bits(1), 0u);

    ring_if_remote_notify_if_not_full(r);
    wal_mlo_doorbell_stats_get(&after);
    EXPECT_EQ(after.rings, before.rings + 3);
    n = 1;
    ring_if_reserve(r, &n);
    ring_if_write(r, 1, 0);  /* now full */
    ring_if_remote_notify_if_not_full(r);
    wal_mlo_doorbell_stats_get(&after);
    EXPECT_EQ(after.rings, before.rings + 3);
}

/* ---- two real threads ------------------------------------------------------------ */

struct xfer {
    ring_if *r;
    kora_signal64_t *prod_sig;
    kora_signal64_t *cons_sig;
    uint32_t total;
    bool one_at_a_time;
    std::vector<uint32_t> got;
    uint32_t bad = 0;
};

constexpr uint32_t kProdBit = 20;
constexpr uint32_t kConsBit = 21;

void producer(xfer *x)
{
    uint32_t seq = 0;
    while (seq < x->total) {
        kora_signal64_clear(x->prod_sig, 1ull << kProdBit);
        uint32_t n = seq % 7 + 1;
        if (n > x->total - seq)
            n = x->total - seq;
        auto *e = (uint32_t *)ring_if_reserve(x->r, &n);
        if (e == nullptr) {
            kora_signal64_wait(x->prod_sig, 1ull << kProdBit);
            continue;
        }
        for (uint32_t i = 0; i < n; i++, seq++) {
            e[i * 4] = seq;
            e[i * 4 + 1] = ~seq;
            e[i * 4 + 2] = seq * 2654435761u;
        }
        ring_if_write(x->r, n, 1);
    }
}

void check_entry(xfer *x, const uint32_t *e)
{
    if (e[1] != ~e[0] || e[2] != e[0] * 2654435761u)
        x->bad++;
    x->got.push_back(e[0]);
}

void consumer(xfer *x)
{
    uint32_t k = 0;
    while (x->got.size() < x->total) {
        kora_signal64_clear(x->cons_sig, 1ull << kConsBit);
        uint32_t n = 0;
        if (x->one_at_a_time) {
            const uint32_t *e;
            while ((e = (const uint32_t *)ring_if_get_next(x->r)) != nullptr) {
                check_entry(x, e);
                n++;
            }
        } else {
            n = k++ % 5 + 1;
            const auto *e = (const uint32_t *)ring_if_peek(x->r, &n);
            for (uint32_t i = 0; i < n; i++)
                check_entry(x, e + i * 4);
        }
        if (n == 0) {
            kora_signal64_wait(x->cons_sig, 1ull << kConsBit);
            continue;
        }
        ring_if_advance(x->r, n, 1);
    }
}

class RingThreads : public RingIf, public ::testing::WithParamInterface<bool> {};

TEST_P(RingThreads, EveryEntryArrivesOnceAndInOrder)
{
    xfer x;
    x.r = make(7, 16);
    bind_sides(x.r, kProdBit, kConsBit);
    x.prod_sig = blk_[0]->sig;
    x.cons_sig = blk_[1]->sig;
    x.total = 20000;
    x.one_at_a_time = GetParam();
    x.got.reserve(x.total);
    test_support::task p, c;
    c.start([&] { consumer(&x); }, "ring_cons");
    p.start([&] { producer(&x); }, "ring_prod");
    p.join();
    c.join();
    ASSERT_EQ(x.got.size(), x.total);
    EXPECT_EQ(x.bad, 0u);
    uint32_t out_of_order = 0;
    for (uint32_t i = 0; i < x.total; i++)
        out_of_order += x.got[i] != i;
    EXPECT_EQ(out_of_order, 0u);
    EXPECT_EQ(ring_if_num_free(x.r), 7u);
    EXPECT_LT(x.r->low_free, 7u);
}

INSTANTIATE_TEST_SUITE_P(Readers, RingThreads, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "GetNext" : "Peek"); });

/* ---- plain ring ------------------------------------------------------------------ */

TEST(PlainRing, PutWrapsAndTakeAllEmptiesTheRing)
{
    uint16_t mem[5] = {};
    plain_ring r;
    plain_ring_init(&r, mem, 2, 5);
    const uint16_t a[] = {1, 2, 3, 4};
    EXPECT_EQ(plain_ring_put(&r, a, 4), 4u);
    EXPECT_EQ(r.dirty, 1u);
    const uint16_t b[] = {5, 6, 7};
    EXPECT_EQ(plain_ring_put(&r, b, 3), 3u);   /* slots 4, 0, 1 */
    EXPECT_EQ(r.write, 2u);
    const uint16_t six[6] = {};
    EXPECT_EQ(plain_ring_put(&r, six, 6), 0u);
    EXPECT_EQ(r.write, 2u);
    uint16_t out[5];
    uint32_t cnt = 0;
    EXPECT_EQ(plain_ring_take_all(&r, out, &cnt), 5u);
    EXPECT_EQ(cnt, 5u);
    const uint16_t want[] = {6, 7, 3, 4, 5};
    EXPECT_EQ(memcmp(out, want, sizeof(want)), 0);
    for (uint16_t v : mem)
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(r.dirty, 0u);
    EXPECT_EQ(r.write + r.reserve + r.release + r.peek, 0u);
}

TEST(PlainRing, RunsStopAtTheArrayEndAndTheOtherSide)
{
    uint32_t mem[5] = {};
    plain_ring r;
    plain_ring_init(&r, mem, 4, 5);
    uint32_t n = 3;
    EXPECT_EQ(plain_ring_reserve(&r, &n), &mem[0]);
    EXPECT_EQ(n, 3u);
    plain_ring_advance(&r, 3, PLAIN_RING_SIDE_WRITE);
    n = 9;
    EXPECT_EQ(plain_ring_peek(&r, &n), &mem[0]);
    EXPECT_EQ(n, 3u);
    n = 1;
    EXPECT_EQ(plain_ring_peek(&r, &n), nullptr);
    plain_ring_advance(&r, 3, 0);
    n = 3;
    EXPECT_EQ(plain_ring_reserve(&r, &n), &mem[3]);
    EXPECT_EQ(n, 2u);
    n = 3;
    EXPECT_EQ(plain_ring_reserve(&r, &n), &mem[0]);
    EXPECT_EQ(n, 2u);
    n = 1;
    EXPECT_EQ(plain_ring_reserve(&r, &n), nullptr);
    EXPECT_EQ(n, 0u);
    /* Advances wrap, however large. */
    plain_ring_advance(&r, 5 * 1000 + 1, PLAIN_RING_SIDE_WRITE);
    EXPECT_EQ(r.write, 4u);
}

}  // namespace
