// MAC 0's host data path notes the host's two rings from their ring
// set-ups and is ready once both are known; a ring or pointer word outside
// host memory, or a size outside 2 to 4096 entries, is refused and
// counted; another ring kind or another MAC's pdev is not the path's.
#include <gtest/gtest.h>

#include <cstring>

#include "hostif/htt/htt_h2t.h"
#include "kora/kora_sim.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx_host_feed.h"
#include "wal/wal_rx_host_feed_testing.h"

namespace {

htt_sring_setup_req ring(uint32_t kind, uint32_t id, uint32_t entries, uint32_t base = 0xB0001000u)
{
    htt_sring_setup_req r;
    memset(&r, 0, sizeof(r));
    r.ring_kind = kind;
    r.ring_id = id;
    r.entries_m1 = entries - 1;
    r.base[0] = base;
    r.hp_addr[0] = 0xB0000100u;
    r.tp_addr[0] = 0xB0000104u;
    return r;
}

class WalRxHostFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        wal_rx_host_feed_forget();
        memset(&pdev_, 0, sizeof(pdev_));
        /* The host's memory: the first 1 MiB of its window. */
        kora_sim::set_host_memory_bytes(kHostBytes);
    }
    void TearDown() override
    {
        kora_sim::set_host_memory_bytes(0);
        wal_rx_host_feed_forget();
    }
    static constexpr uint32_t kHostBytes = 1u << 20;
    wal_pdev pdev_;
};

TEST_F(WalRxHostFeed, ReadyOnceBothRingsAreNoted)
{
    const htt_sring_setup_req refill = ring(2, 0, 64), dest = ring(5, 2, 256, 0xB0002000u);
    EXPECT_FALSE(wal_rx_host_feed_note(&pdev_, &refill));
    EXPECT_FALSE(wal_rx_host_feed_note(&pdev_, &refill)) << "noted once";
    EXPECT_TRUE(wal_rx_host_feed_note(&pdev_, &dest));
    EXPECT_FALSE(wal_rx_host_feed_note(&pdev_, &dest)) << "ready once";
    const wal_rx_host_feed *f = wal_rx_host_feed_get();
    EXPECT_EQ(f->refill.entries, 64u);
    EXPECT_EQ(f->dest.entries, 256u);
    EXPECT_EQ(f->dest.base, 0xB0002000u);
    EXPECT_EQ(f->dest.tp_addr, 0xB0000104u);
    EXPECT_EQ(f->started, 0u) << "it starts on \"WLAN BE\"";
}

TEST_F(WalRxHostFeed, RingsThatAreNotThePathsOrMakeNoRingAreNotNoted)
{
    struct {
        htt_sring_setup_req r;
        uint32_t refused;
    } cases[] = {
        {ring(2, 0, 1), 1},
        {ring(2, 0, 4097), 1},
        {ring(5, 2, 64, 0), 1},
        {ring(5, 2, 64, 0xB00FFC00u), 1}, /* its entries run past host memory */
        {ring(2, 0, 64, 0xE5000000u), 1}, /* the image's own memory */
        {ring(2, 6, 64), 0},              /* kind 2 of another host ring */
        {ring(4, 1, 64), 0},
    };
    uint32_t refused = 0;
    for (const auto &c : cases) {
        EXPECT_FALSE(wal_rx_host_feed_note(&pdev_, &c.r));
        refused += c.refused;
        EXPECT_EQ(wal_rx_host_feed_get()->refused, refused);
    }
    EXPECT_EQ(wal_rx_host_feed_get()->refill.noted, 0u);
    EXPECT_EQ(wal_rx_host_feed_get()->dest.noted, 0u);
    pdev_.mac_id = 1;
    const htt_sring_setup_req refill = ring(2, 0, 64);
    EXPECT_FALSE(wal_rx_host_feed_note(&pdev_, &refill));
    EXPECT_EQ(wal_rx_host_feed_get()->refill.noted, 0u) << "MAC 1 has no host data path";
}

}  // namespace
