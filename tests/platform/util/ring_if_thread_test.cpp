/*
 * ring_if between two WLAN threads, woken only by the ring's own
 * notifications: the producer blocks in reserve_wait (mode 2) on a ring
 * of two entries and the consumer's releases wake it; the consumer's row
 * runs on the commit notifications.  Every entry must arrive once, in
 * order, and every wait must end in a wake.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/util/ring_if.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"

using namespace thr_test;

namespace {

constexpr uint32_t kProd = 2, kCons = 3;
constexpr uint32_t kStartBit = 5;   /* producer row: run the whole transfer */
constexpr uint32_t kDataBit = 6;    /* consumer row: commit notification */
constexpr uint32_t kRoomBit = 8;    /* producer's wait bit, not a row */
constexpr uint32_t kTotal = 3000;

ring_if *g_ring;
uint32_t g_expect;   /* consumer thread only */
uint32_t g_bad;

uint32_t producer_row(void *)
{
    for (uint32_t seq = 0; seq < kTotal; seq++) {
        uint32_t n = 1;
        auto *e = (uint32_t *)ring_if_reserve_wait(g_ring, &n, RING_IF_WAIT_BLOCK);
        if (e == nullptr || n != 1) {
            note("no entry");
            return 0;
        }
        e[0] = seq;
        e[1] = ~seq;
        ring_if_write(g_ring, 1, 1);
    }
    note("sent");
    return 0;
}

uint32_t consumer_row(void *)
{
    for (;;) {
        uint32_t n = 2;
        const auto *e = (const uint32_t *)ring_if_peek(g_ring, &n);
        if (e == nullptr)
            return 0;
        for (uint32_t i = 0; i < n; i++, g_expect++)
            if (e[i * 2] != g_expect || e[i * 2 + 1] != ~g_expect)
                g_bad++;
        ring_if_advance(g_ring, n, 1);
        if (g_expect == kTotal)
            note("received");
    }
}

TEST_F(Threads, RingIfProducerBlocksOnAFullRingAndTheConsumerWakesIt)
{
    g_expect = 0;
    g_bad = 0;
    ring_if_params p{};
    p.entry_size = 8;
    p.entries = 2;
    p.arena = CMNOS_ALLOCRAM_SOC_ARENA;
    g_ring = ring_if_init(&p);
    ring_if_set_ptr_attr(g_ring, RING_IF_PRODUCER, kProd, kRoomBit);
    ring_if_set_ptr_attr(g_ring, RING_IF_CONSUMER, kCons, kDataBit);
    def(kProd, "ring_prod").own = {{kStartBit, producer_row, nullptr}};
    def(kCons, "ring_cons").own = {{kDataBit, consumer_row, nullptr}};
    start();
    cmnos_thread_signal_raise(cmnos_thread_get_by_id(kProd)->sig, kStartBit);
    std::vector<std::string> seq = wait_seq(2);
    std::sort(seq.begin(), seq.end());
    EXPECT_EQ(seq, (std::vector<std::string>{"received", "sent"}));
    EXPECT_EQ(g_expect, kTotal);
    EXPECT_EQ(g_bad, 0u);
    EXPECT_GT(g_ring->prod_stats.wait, 0u);
    EXPECT_EQ(g_ring->prod_stats.wait, g_ring->prod_stats.wake);
    EXPECT_EQ(g_ring->prod_stats.full, g_ring->prod_stats.wait);
    EXPECT_EQ(ring_if_num_free(g_ring), 2u);
}

}  // namespace
