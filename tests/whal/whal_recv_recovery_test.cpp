// The receive recovery checks on ring, status and debug words a test sets:
// which empty ring is reported and when it counts as stuck, the REO mask,
// the SFM and back-pressure checks, and what the receive PCU watchdog
// handler returns and does for each error-word case.
#include <gtest/gtest.h>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/whal_recv_fixture.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

using namespace whal_recv_test;
using hw_mac_recv::answer;

/* MAC 0's registers of one ring. */
struct rx_ring {
    const char *log;
    uint32_t type, enable, size, head, tail;
};
const rx_ring kRings[] = {
    {"SW2RXDMA_BUF ring empty", 1, 0xE5942000u, 0xE5942004u, 0xE5943000u, 0xE5943004u},
    {"FW2RXDMA_BUF ring empty", 2, 0xE5942168u, 0xE594216Cu, 0xE5943018u, 0xE594301Cu},
    {"WBM2RXDMA_LINK ring empty", 4, 0xE5942438u, 0xE594243Cu, 0xE5943048u, 0xE594304Cu},
    {"FW2RXDMA_LINK ring empty", 2, 0xE59424B0u, 0xE59424B4u, 0xE5943050u, 0xE5943054u},
};
constexpr uint32_t kThreshold = 0xE592124Cu;

class WhalRecvRecovery : public RecvFixture {
protected:
    /* The ages the tests give are exact: the clock moves only when told. */
    void SetUp() override
    {
        RecvFixture::SetUp();
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(was_virtual_);
        RecvFixture::TearDown();
    }
    bool was_virtual_ = false;
    /* Every ring set up with 64 entries and a filled look (head 5, tail 9). */
    void fill_rings()
    {
        for (const rx_ring &r : kRings) {
            hwio_write(r.enable, 1);
            hwio_write(r.size, 64u << 8);
            hwio_write(r.head, 5);
            hwio_write(r.tail, 9);
        }
    }
    void empty(const rx_ring &r, uint32_t head, uint32_t tail)
    {
        hwio_write(r.head, head);
        hwio_write(r.tail, tail);
    }
    static uint32_t now_ms() { return (uint32_t)cmnos_time_ms(); }
};

TEST_F(WhalRecvRecovery, TheFirstEmptySetUpRingIsReported)
{
    uint32_t out = 0xFFu;
    /* Nothing set up: head = tail = 0 everywhere is not empty. */
    EXPECT_EQ(whal_recv_check_rxdma_rings(dev, &out), WHAL_RECV_RING_OK);
    EXPECT_EQ(out, 0u);

    for (size_t i = 0; i < std::size(kRings); i++) {
        fill_rings();
        /* A ring before it that is empty but not set up is skipped. */
        if (i > 0) {
            hwio_write(kRings[i - 1].enable, 0);
            empty(kRings[i - 1], 0, 0);
        }
        empty(kRings[i], 7, 7);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_NE(whal_recv_check_rxdma_rings(dev, &out), WHAL_RECV_RING_OK) << i;
        EXPECT_EQ(out, kRings[i].type) << i;
        EXPECT_EQ(logs(seq, kRings[i].log).size(), 1u) << i;
        const auto wmi = logs(seq, "ring type [0x%x] wmi pending:%d, empty %x");
        EXPECT_EQ(wmi.size(), (kRings[i].type & 2u) != 0 ? 1u : 0u) << i;
    }
    /* A tail a whole ring ahead of the head is empty too; behind it is not. */
    fill_rings();
    empty(kRings[0], 10, 74);
    EXPECT_NE(whal_recv_check_rxdma_rings(dev, &out), WHAL_RECV_RING_OK);
    empty(kRings[0], 74, 10);
    EXPECT_EQ(whal_recv_check_rxdma_rings(dev, &out), WHAL_RECV_RING_OK);
}

TEST_F(WhalRecvRecovery, AnEmptyRingAtAnUnchangedHeadPastTheThresholdIsStuck)
{
    hwio_write(kThreshold, 2000); /* 1.5 x 2000 us = 3 ms */
    fill_rings();
    empty(kRings[1], 7, 7);
    whal_recv_recovery *rec = st->recovery;
    uint32_t out = 0;
    const struct {
        const char *what;
        uint32_t rec_hp;
        uint32_t age_ms;
        uint32_t result;
        bool refreshed;
    } cases[] = {
        {"unchanged head, 10 ms", 7, 10, WHAL_RECV_RING_STUCK, false},
        {"unchanged head, 3 ms", 7, 3, WHAL_RECV_RING_EMPTY, false},
        {"moved head, 10 ms", 6, 10, WHAL_RECV_RING_EMPTY, true},
        {"moved head, 2 ms", 6, 2, WHAL_RECV_RING_EMPTY, false},
        /* 4294968 ms x 1000 wraps a 32-bit product to 704 us. */
        {"unchanged head, 71.6 minutes", 7, 4294968u, WHAL_RECV_RING_STUCK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t then = now_ms() - c.age_ms;
        rec->last_empty_hp = c.rec_hp;
        rec->last_empty_ms = then;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(whal_recv_check_rxdma_rings(dev, &out), c.result);
        EXPECT_EQ(rec->last_empty_hp, c.refreshed ? 7u : c.rec_hp);
        if (c.refreshed) {
            EXPECT_GE(rec->last_empty_ms - then, c.age_ms);
        } else {
            EXPECT_EQ(rec->last_empty_ms, then);
        }
        const auto l = logs(seq, "ring type [0x%x] empty error ts-0x%x, pre hp:0x%x, ts 0x%x, hp 0x%x, tp 0x%x");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][2], c.rec_hp);
        EXPECT_EQ(l[0][3], then);
        EXPECT_EQ(l[0][4], 7u);
    }
}

TEST_F(WhalRecvRecovery, FullReoRingsReportTheirMaskBits)
{
    const uint32_t kEnable[3] = {0xE59425A0u, 0xE5942690u, 0xE5942780u};
    const struct {
        uint32_t full; /* bit i: ring i set up with status 0x10 */
        uint32_t mask;
    } cases[] = {{0, 0}, {1, 0x80}, {2, 0x10}, {4, 0x80}, {5, 0x80}, {7, 0x90}};
    for (const auto &c : cases) {
        for (uint32_t i = 0; i < 3; i++) {
            hwio_write(kEnable[i], 1);
            hwio_write(kEnable[i] + 0xC, (c.full >> i) & 1u ? 0x10u : 0x10000u);
        }
        const uint32_t seq = wlan_log_mem_written();
        uint32_t out = 0xFFFFu;
        whal_recv_check_reo_rings(dev, &out);
        EXPECT_EQ(out, c.mask) << c.full;
        EXPECT_EQ(out & 0x40u, 0u);
        EXPECT_EQ(logs(seq,
                       "ring [0x%x] full ts-0x%x, hp 0x%x, tp 0x%x, reo2sw1: 0x%x, reo2sw4:0x%x, reo2tcl:0x%x, "
                       "rxdma2sw:0x%x")
                      .size(),
                  c.mask != 0 ? 1u : 0u);
    }
    /* A ring that is not set up is never full. */
    for (uint32_t e : kEnable)
        hwio_write(e, 0);
    uint32_t out = 0xFFFFu;
    whal_recv_check_reo_rings(dev, &out);
    EXPECT_EQ(out, 0u);
}

TEST_F(WhalRecvRecovery, TheStatusBufferRingEmptyIsAStopCheck)
{
    EXPECT_EQ(whal_recv_check_statbuf_ring(dev), 0u);
    hwio_write(0xE5942258u, 1);
    hwio_write(0xE594225Cu, 32u << 8);
    hwio_write(0xE5943028u, 4);
    hwio_write(0xE594302Cu, 4);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_recv_check_statbuf_ring(dev), WHAL_RECV_RING_STATBUF);
    EXPECT_EQ(logs(seq, "FW2RXDMA_STATBUF ring empty").size(), 1u);
    hwio_write(0xE594302Cu, 5);
    EXPECT_EQ(whal_recv_check_statbuf_ring(dev), 0u);
    hwio_write(0xE5942258u, 0);
}

TEST_F(WhalRecvRecovery, SfmPendingNeedsAnUnchangedCountWithThePcuBusy)
{
    const uint32_t regs = (uint32_t)dev->regs;
    EXPECT_EQ(whal_recv_sfm_pending_check(regs, 0), 1u);
    const struct {
        uint32_t count, pcu;
        uint32_t result;
    } cases[] = {{0x20, 1u << 9, 1}, {0, 1u << 9, 0}, {0x20, 0, 0}};
    for (const auto &c : cases) {
        set_reg(0x666C, c.count);
        set_reg(0x9288, c.pcu);
        EXPECT_EQ(whal_recv_sfm_pending_check(regs, 4), c.result) << c.count << " " << c.pcu;
    }
}

TEST_F(WhalRecvRecovery, BackPressureIsRealOnlyWithBothRingsBlockedInAnActiveState)
{
    const uint32_t bp = 1u << 12 | 1u << 13 | 1u << 15;
    const struct {
        uint32_t a, b, c, d;
        uint32_t result;
    } cases[] = {
        {bp, bp, 0, 0, 9},
        {bp, bp | 1u << 16, 3, 18, 9},
        {bp, bp, 7, 0, 5},
        {bp, bp, 0, 19, 5},
        {bp & ~(1u << 13), bp, 0, 0, 5},
    };
    for (const auto &c : cases) {
        hwio_write(0xE594457Cu, c.a);
        hwio_write(0xE5944584u, c.b);
        hwio_write(0xE5944580u, c.c);
        hwio_write(0xE5944588u, c.d);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(whal_recv_rxdma_dest_backpressure_check(), c.result);
        const auto l = logs(seq, "SUNDRAONE#131 - Ignore RXDMA destination ring backpressure: [%x] [%x]");
        ASSERT_EQ(l.size(), c.result == 5 ? 1u : 0u);
        if (c.result == 5) {
            EXPECT_EQ(l[0], (std::vector<uint32_t>{(c.a >> 12) & 0x1Fu, (c.b >> 12) & 0x1Fu}));
        }
    }
    /* Real back-pressure records an error trace when the ring is set to
     * report and the recovery word is clear. */
    hwio_write(0xE594457Cu, bp);
    hwio_write(0xE5944584u, bp);
    hwio_write(0xE5944580u, 0);
    hwio_write(0xE5944588u, 0);
    hwio_write(0xE59425B0u, 1u << 6);
    st->recovery->last_empty_ms = now_ms() - 20;
    const uint32_t idx = wlan_test::trace_idx();
    EXPECT_EQ(whal_recv_rxdma_dest_backpressure_check(), 9u);
    EXPECT_EQ(wlan_test::traces_since(idx), 1u);
}

TEST_F(WhalRecvRecovery, ThePcuWatchdogHandlerByErrorWords)
{
    const struct {
        const char *what;
        uint32_t e5, e6;
        uint32_t ccac, fsm0, fsm1, fsm2, testbus;
        uint32_t result;
        uint32_t flushes; /* of reason 1 */
    } cases[] = {
        {"only bit 16", 1u << 16, 0, 0, 1, 1, 1, 0, 15, 0},
        {"long duration", 1u << 15, 1u << 16, 1u << 16, 1, 1, 1, 0, 14, 0},
        {"long duration with bit 16", 1u << 15 | 1u << 16, 0, 1u << 16, 1, 1, 1, 0, 15, 0},
        {"state machine pattern", 1u << 15, 0, 0, 1, 0x1240, 1, 0, 18, 0},
        {"state machine idle", 1u << 15, 0, 0, 0, 0, 0, 0, 18, 0},
        {"test bus state 9 flushes", 0, 1u << 16, 0, 1, 1, 1, 9, 8, 1},
        {"nothing to flush", 0, 0, 0, 1, 1, 1, 0, 9, 0},
        {"bit 15 with no case re-arms", 1u << 15, 0, 0, 1, 1, 1, 0, 17, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rec->err[WHAL_MAC_INT_RXPCU0] = c.e5;
        rec->err[WHAL_MAC_INT_RXPCU1] = c.e6;
        set_reg(0xCCAC, c.ccac);
        set_reg(0xD0C8, c.fsm0);
        set_reg(0xD0CC, c.fsm1);
        set_reg(0xD0D0, c.fsm2);
        set_reg(0xD0C4, c.testbus);
        set_reg(0xC9F4, 0x1FFFu);
        const uint32_t flushes = st->stats.flush_by_reason[1];
        EXPECT_EQ(whalRecvPcu0HangHandler(dev), c.result);
        EXPECT_EQ(st->stats.flush_by_reason[1] - flushes, c.flushes);
        if (c.result == 8 || c.result == 14) {
            EXPECT_EQ(rec->err[WHAL_MAC_INT_RXPCU1] & (1u << 16), 0u);
        }
        if (c.result == 17) {
            EXPECT_EQ(reg(0xC9F4) & 0x1FFFu, 0x200u);
        }
        if (c.result == 14 || c.result == 15) {
            EXPECT_EQ(reg(0xCCAC) & (1u << 16), 0u);
        }
        /* Every path but the flush-less error trace captures the FSM words. */
        EXPECT_EQ(st->capture->fsm_status[1], c.fsm1);
    }
    EXPECT_EQ(st->recovery->fsm_stuck_count, 1u);
    EXPECT_EQ(st->recovery->fsm_idle_count, 1u);
}

TEST_F(WhalRecvRecovery, TheRecoveryWordTurnsTheErrorTraceIntoAFlush)
{
    g_whal_recv_cfg.recover_word = 1;
    const uint32_t idx = wlan_test::trace_idx();
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whalRecvPcu0HangHandler(dev), 9u);
    EXPECT_EQ(st->stats.flush_by_reason[1], 1u);
    EXPECT_EQ(wlan_test::traces_since(idx), 0u);
    EXPECT_EQ(logs(seq, "whalRecvPcu0HangHandler WDOG ERR : issued rx flush ").size(), 1u);
}

TEST_F(WhalRecvRecovery, TheDmaHangCheckTracesAStuckDmaWithErrorBitThree)
{
    rec->err[0] = 1u << 3;
    hwio_write(0xE5954068u, 0x42u);
    const uint32_t idx = wlan_test::trace_idx();
    whal_recv_rxdma_hang_check(dev);
    EXPECT_EQ(whal_recv_rxdma_snapshot_get()->stuck, 1u);
    EXPECT_EQ(wlan_test::traces_since(idx), 1u);
    /* A DMA idle by its PMAC status bit 7 is not read. */
    hwio_write(0xE5906020u, 1u << 7);
    whal_recv_rxdma_hang_check(dev);
    EXPECT_EQ(whal_recv_rxdma_snapshot_get()->stuck, 0u);
    hwio_write(0xE5906020u, 0);
    hwio_write(0xE5954068u, 0);
    whal_recv_rxdma_hang_check(dev);
    EXPECT_EQ(whal_recv_rxdma_snapshot_get()->stuck, 0u);
}

TEST_F(WhalRecvRecovery, TheTestBusWorkaroundReadsStateNine)
{
    for (uint32_t lower : {0x9u, 0x19u, 0x8u}) {
        set_reg(0xD0C4, lower);
        EXPECT_EQ(whalIsRxpcuGseWdogWar(dev), (lower & 0xFu) == 9 ? 1u : 0u);
        EXPECT_EQ(reg(0xD0BC), 0xA0000028u);
    }
    rec->err[WHAL_MAC_INT_RXPCU1] = 0x55u;
    EXPECT_EQ(whal_recv_err6_get(dev), 0x55u);
}

}  // namespace
