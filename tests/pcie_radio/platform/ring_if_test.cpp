// The PCIe-radio image's buffer ring and ring interface: a record that
// exactly fills the tail wraps, the only record released empties the
// ring, the largest free space, a ring of c entries holding c, thresholds,
// and the other side's signals on a real WLAN thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/util/buf_ring.h"
#include "pcie_radio/platform/util/ring_if.h"
#include "tests/support/pcie_assert.h"

namespace {

alignas(64) uint8_t g_mem[4][0x10000];

struct PcieRings : ::testing::Test {
    void SetUp() override
    {
        cmnos_allocram_reset();
        for (uint32_t i = 0; i < 4; i++)
            cmnos_allocram_arena_init(g_mem[i], sizeof g_mem[i], i | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
    }
};

uint32_t word_at(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

TEST_F(PcieRings, ARecordOfExactlyTheTailsBytesWrapsToTheBase)
{
    buf_ring *r = buf_ring_create(2, 256, BUF_RING_F_ALIGN8);
    ASSERT_EQ(r->align, 8u);
    EXPECT_EQ(word_at(r->base + 252), BUF_RING_WRAP_MARKER) << "the last word holds the marker from creation";
    uint8_t *a = (uint8_t *)buf_ring_alloc(r, 100); /* 112 bytes */
    uint8_t *b = (uint8_t *)buf_ring_alloc(r, 40);  /* 48 bytes: write pointer at 160 */
    ASSERT_EQ(a, r->base + 8);
    ASSERT_EQ(b, r->base + 120);
    EXPECT_EQ(word_at(a - 8), 112u);
    buf_ring_release(r, a); /* read pointer to 112 */
    EXPECT_EQ(r->rd, r->base + 112);
    /* 96 bytes are left at the tail: a 96-byte record does not stay there. */
    uint8_t *c = (uint8_t *)buf_ring_alloc(r, 88);
    ASSERT_EQ(c, r->base + 8);
    EXPECT_EQ(word_at(r->base + 160), BUF_RING_WRAP_MARKER);
    /* Room before the read pointer is one byte short of it. */
    EXPECT_EQ(buf_ring_alloc(r, 8), nullptr);
    buf_ring_release(r, b);
    EXPECT_EQ(r->rd, r->base + 160) << "the oldest record released: read pointer on the marker";
    buf_ring_release(r, c);
    EXPECT_EQ(r->wr, r->base);
    EXPECT_EQ(r->rd, r->base + 252) << "the only record, at the base behind the marker: empty again";
}

TEST_F(PcieRings, ReleasingTheOnlyRecordEmptiesTheRingAndTheNextStartsAtTheBase)
{
    buf_ring *r = buf_ring_create(2, 128, BUF_RING_F_ALIGN4);
    uint8_t *a = (uint8_t *)buf_ring_alloc(r, 20);
    buf_ring_release(r, a);
    EXPECT_EQ(r->wr, r->base);
    EXPECT_EQ(r->rd, r->base + 124);
    EXPECT_EQ(buf_ring_alloc(r, 20), a);

    buf_ring *k = buf_ring_create(2, 128, BUF_RING_F_KEEP_POS);
    uint8_t *x = (uint8_t *)buf_ring_alloc(k, 20);
    uint8_t *y = (uint8_t *)buf_ring_alloc(k, 20);
    buf_ring_release(k, y);
    EXPECT_EQ(k->wr, y - 8) << "the newest released: the write pointer steps back";
    buf_ring_release(k, x);
    EXPECT_EQ(k->rd, k->wr) << "flag bit 0: the read pointer moves to the write pointer";
    EXPECT_EQ(k->wr, x - 8 + 32);
}

TEST_F(PcieRings, ExtendGrowsTheNewestRecordOnly)
{
    buf_ring *r = buf_ring_create(2, 256, BUF_RING_F_ALIGN8);
    uint8_t *a = (uint8_t *)buf_ring_alloc(r, 16);
    uint8_t *b = (uint8_t *)buf_ring_alloc(r, 16);
    EXPECT_EQ(buf_ring_extend(r, a, 64), nullptr) << "not the newest";
    EXPECT_EQ(buf_ring_extend(r, b, 64), b);
    EXPECT_EQ(word_at(b - 8), 72u);
    EXPECT_EQ(buf_ring_extend(r, b, 8), b) << "never shrinks";
    EXPECT_EQ(word_at(b - 8), 72u);
    EXPECT_EQ(buf_ring_extend(r, b, 1000), nullptr);
}

TEST_F(PcieRings, LargestFreeSpace)
{
    struct largest_case {
        uint32_t first, second;
        bool release_first;
        int32_t want;
    } cases[] = {
        /* Fresh: read pointer on the last word, 252 bytes before it. */
        {0, 0, false, 232},
        /* 112 + 48 taken: 92 bytes up to the read pointer on the marker. */
        {100, 40, false, 72},
        /* The first released: 112 at the base vs 96 at the tail. */
        {100, 40, true, 88},
    };
    for (const largest_case &c : cases) {
        buf_ring *r = buf_ring_create(2, 256, BUF_RING_F_ALIGN8);
        void *a = c.first ? buf_ring_alloc(r, c.first) : nullptr;
        if (c.second)
            buf_ring_alloc(r, c.second);
        if (c.release_first)
            buf_ring_release(r, a);
        EXPECT_EQ(buf_ring_largest(r), c.want) << c.first << "/" << c.second;
    }
}

ring_if_hdr *make_ring(uint32_t c, uint32_t flags = 0)
{
    ring_if_params p{};
    p.entry_size = 16;
    p.count = c;
    p.arena = 3;
    p.flags = flags;
    return ring_if_create(&p);
}

TEST_F(PcieRings, PoolSetDescriptorsComeClearedFromArenaThree)
{
    memset(g_mem[3], 0x5C, sizeof g_mem[3]);
    const uint32_t used3 = cmnos_allocram_arenas[3].used, used2 = cmnos_allocram_arenas[2].used;
    auto *a = static_cast<uint8_t *>(pool_mgr_set_desc_alloc(40));
    auto *b = static_cast<uint8_t *>(pool_mgr_set_desc_alloc(13));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (uint8_t *p : {a, b}) {
        EXPECT_GE(p, g_mem[3]);
        EXPECT_LT(p, g_mem[3] + sizeof g_mem[3]);
        EXPECT_EQ((uintptr_t)p % 8, 0u);
    }
    EXPECT_GE(b, a + 40) << "two descriptors do not overlap";
    for (uint32_t i = 0; i < 40; i++)
        ASSERT_EQ(a[i], 0u) << i;
    EXPECT_GE(cmnos_allocram_arenas[3].used - used3, 53u);
    EXPECT_EQ(cmnos_allocram_arenas[2].used, used2);
}

TEST_F(PcieRings, ARingOfFifteenHoldsFifteen)
{
    ring_if_hdr *r = make_ring(15);
    EXPECT_EQ(ring_if_size(r), 16u);
    EXPECT_EQ(ring_if_low_water(r), 0xFFFFu);
    EXPECT_EQ(ring_if_num_free(r), 15u);
    uint32_t n = 20;
    uint8_t *e = (uint8_t *)ring_if_reserve(r, &n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(n, 15u);
    for (uint32_t i = 0; i < 15; i++)
        e[i * 16] = (uint8_t)i;
    EXPECT_EQ(ring_if_write_commit(r, 15, 0), 15u);
    EXPECT_EQ(ring_if_low_water(r), 0u);
    n = 1;
    EXPECT_EQ(ring_if_reserve(r, &n), nullptr);
    EXPECT_EQ(n, 0u);
    n = 4;
    uint8_t *got = (uint8_t *)ring_if_peek(r, &n);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(got[3 * 16], 3);
    EXPECT_EQ(ring_if_read_release(r, 4, 0), 11u);
    /* The reservation stops at the wrap. */
    n = 10;
    EXPECT_NE(ring_if_reserve(r, &n), nullptr);
    EXPECT_EQ(n, 1u);
    n = 10;
    EXPECT_EQ(ring_if_reserve(r, &n), (void *)(uintptr_t)r->data);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(ring_if_write_commit(r, 100, 0), 15u) << "a commit never passes the reservation";
    EXPECT_EQ(ring_if_read_release(r, 100, 0), 0u) << "a release never passes the commit";
}

/* One WLAN thread ("WLAN RT0", id 1) counting signals 20 and 21. */
std::atomic<int> g_sig[64];
uint32_t count_row(void *arg)
{
    g_sig[reinterpret_cast<uintptr_t>(arg)]++;
    return CMNOS_SIG_RES_CONTINUE;
}
const cmnos_sig_row k_rows[] = {
    {CMNOS_THREAD_SIG_EXIT, cmnos_thread_exit_sig_hdlr, nullptr},
    {20, count_row, reinterpret_cast<void *>(20)},
    {21, count_row, reinterpret_cast<void *>(21)},
};
const uint32_t k_order[] = {0, 1, 2};
void body(void *)
{
    const cmnos_thread_setup_rec rec = {cmnos_comm_fn_tbl, CMNOS_COMM_FN_ENTRIES, 32, 0, 32};
    cmnos_thread_setup(&rec);
    cmnos_thread_proc_sig_hdlr(k_rows, k_order, 3, nullptr, nullptr);
}

void wait_for(int sig, int n)
{
    for (int i = 0; i < 20000 && g_sig[sig].load() < n; i++)
        kora_sleep_ticks(kora_us_to_ticks(100));
}

TEST_F(PcieRings, CommitAndReleaseRaiseTheOtherSidesSignalsAndAThresholdOf0xFFFFNeverSignals)
{
    for (auto &s : g_sig)
        s = 0;
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN RT0", 1, 50, 4096, body, 0, 0);
    while (cmnos_thread_barrier_arrived() < 1)
        kora_sleep_ticks(kora_us_to_ticks(100));

    ring_if_hdr *r = make_ring(7);
    ring_if_set_notify(r, 1, 1, 20, 21, RING_IF_THRESH_NONE);
    ring_if_set_notify(r, 0, 1, 20, 21, RING_IF_THRESH_NONE);
    uint32_t n = 7;
    ring_if_reserve(r, &n);
    ring_if_write_commit(r, 7, 1);
    wait_for(20, 1);
    EXPECT_EQ(g_sig[20].load(), 1);
    EXPECT_FALSE(ring_if_threshold_reached(r));
    ring_if_write_commit(r, 0, 0);
    ring_if_read_release(r, 7, 1);
    wait_for(20, 2);
    EXPECT_EQ(g_sig[20].load(), 2);
    EXPECT_EQ(g_sig[21].load(), 0) << "threshold 0xFFFF: no threshold signal";

    /* Consumer threshold 2: a commit that leaves 2 or fewer free signals. */
    ring_if_set_notify(r, 1, 1, 0xFF, 21, 2);
    auto put = [r](uint32_t k) {
        for (uint32_t i = 0; i < k; i++) {
            uint32_t one = 1;
            ASSERT_NE(ring_if_reserve(r, &one), nullptr);
            ring_if_write_commit(r, 1, 0);
        }
    };
    put(4);
    EXPECT_FALSE(ring_if_threshold_reached(r));
    EXPECT_EQ(g_sig[21].load(), 0);
    put(1);
    EXPECT_TRUE(ring_if_threshold_reached(r));
    wait_for(21, 1);
    EXPECT_EQ(g_sig[21].load(), 1);
    EXPECT_EQ(g_sig[20].load(), 2) << "no transfer signal without notify";
    cmnos_threads_delete();
}

TEST(PcieRingsDeath, ARemoteRingWhoseBusAddressNoRegionHoldsStopsNamingTheConversion)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            pcie_assert::print_on_assert();
            cmnos_allocram_reset();
            cmnos_allocram_arena_init(g_mem[3], sizeof g_mem[3], 3);
            static ring_if_hdr h{};
            h.remote = 1;
            h.size_wm = 8;
            h.entry_size = 16;
            h.data_pa = 0x7000000000ull;
            ring_if_num_free(&h);
        },
        "Asserted in ring_if:ring_if_to_local:");
}

}  // namespace
