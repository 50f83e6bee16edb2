/*
 * The pdev's hardware transmit queues: a position gets a MAC queue of its
 * kind with the position's default EDCA parameters; a kind the MAC has no
 * free queue of is refused with an error status and leaves the position
 * without a queue (never a stop); the host's WMM records reach the queue
 * that serves their access category, clamped by the MAC abstraction.
 */
#include <gtest/gtest.h>

#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "whal/whal_xmit_control.h"

namespace wal_test {
namespace {

class WalTxQueue : public WalSocTest {
protected:
    /* With the WHAL attached the soc attach sets up the UMAC rings, whose
     * memory the arenas give as DMA memory. */
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        whal_detach();
        whal_attach();
    }
    void TearDown() override
    {
        whal_detach();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    whal_xmit_state *xs() const { return whal_xmit_state_get(pdev->mac_id); }
    uint32_t reg(uint32_t off) const { return hwio_read(static_cast<uint32_t>(pdev->whal->regs + off)); }
};

TEST_F(WalTxQueue, PositionsGetAQueueOfTheirKindWithDefaultEdca)
{
    struct pos_case {
        uint32_t pos, kind, hwq, aifs, cwmin, cwmax, txop;
    };
    const pos_case cases[] = {
        {0, 3, 1, 7, 15, 1023, 0xFFFF}, /* BK */
        {1, 6, 0, 3, 15, 1023, 0xFFFF}, /* BE */
        {2, 4, 2, 1, 7, 15, 3008},      /* VI */
        {3, 1, 3, 1, 3, 7, 1504},       /* VO */
        {11, 1, 4, 1, 3, 7, 1504},      /* VO's uplink-response queue */
        {5, 9, 8, 1, 0, 0, 0xFFFF},
    };
    for (const pos_case &c : cases) {
        SCOPED_TRACE(c.pos);
        ASSERT_EQ(wal_hwsch_txq_setup(pdev, c.pos, c.kind), WAL_TX_OK);
        ASSERT_EQ(wal_tx_hwq_of(pdev, c.pos), c.hwq);
        const whal_xmit_queue &q = xs()->queue[c.hwq];
        EXPECT_EQ(q.type, c.kind);
        EXPECT_EQ(q.aifs, c.aifs);
        EXPECT_EQ(q.cwmin, c.cwmin);
        EXPECT_EQ(q.cwmax, c.cwmax);
        EXPECT_EQ(q.param1, c.txop);
        EXPECT_EQ(reg(0x150EC + 4 * c.hwq), (c.cwmin & 0xFFu) | (c.cwmax & 0xFFu) << 16);
        EXPECT_EQ(reg(0x17738 + 4 * c.hwq), 14u);
    }
    /* A position is set up once; the table has 17 positions. */
    EXPECT_EQ(wal_hwsch_txq_setup(pdev, 3, 1), WAL_TX_E_BADARG);
    EXPECT_EQ(wal_hwsch_txq_setup(pdev, 17, 1), WAL_TX_E_BADARG);
    EXPECT_EQ(wal_tx_hwq_of(pdev, 17), WAL_TX_HWQ_NONE);
}

TEST_F(WalTxQueue, AKindWithNoFreeQueueIsRefusedWithAnErrorStatus)
{
    /* Earlier set-ups (and other queue users) take queues 8 to 20. */
    for (uint32_t pos = 4; pos < 17; pos++)
        ASSERT_EQ(wal_hwsch_txq_setup(pdev, pos, 9), WAL_TX_OK) << pos;
    const uint32_t alloc = xs()->alloc_mask;
    hw_model::write_log_clear();
    const uint32_t seq = wlan_log_mem_written();

    /* The WMM records of a category whose queue could not be set up. */
    ASSERT_EQ(wal_hwsch_txq_setup(pdev, 0, 9), WAL_TX_E_NORES);
    EXPECT_EQ(wal_tx_hwq_of(pdev, 0), WAL_TX_HWQ_NONE);
    EXPECT_EQ(xs()->alloc_mask, alloc);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(log_count(seq, "wal_hwsch_txq_setup: no hardware queue, pos %d kind %d"), 1u);

    const wal_wmm_params rec = {15, 1023, 3, 0, 0, 0, 0};
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 0, &rec), WAL_TX_E_NORES);
    EXPECT_TRUE(hw_model::write_log().empty());
    /* A later kind with a free base queue still gets one. */
    EXPECT_EQ(wal_hwsch_txq_setup(pdev, 0, 3), WAL_TX_OK);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 0, &rec), WAL_TX_OK);
}

TEST_F(WalTxQueue, HostWmmRecordsAreClampedIntoTheirQueue)
{
    ASSERT_EQ(wal_hwsch_txq_setup(pdev, 3, 1), WAL_TX_OK);  /* VO: queue 3 */
    ASSERT_EQ(wal_hwsch_txq_setup(pdev, 11, 1), WAL_TX_OK); /* VO uplink response: queue 4 */

    const wal_wmm_params wild = {511, 5000, 0xFFFF, 94, 0, 0, 0};
    ASSERT_EQ(update_hw_wmm_params(pdev, 0, 3, &wild), WAL_TX_OK);
    const whal_xmit_queue &q3 = xs()->queue[3];
    EXPECT_EQ(q3.aifs, 2u);
    EXPECT_EQ(q3.cwmin, 511u);
    EXPECT_EQ(q3.cwmax, 1023u);
    EXPECT_EQ(q3.param1, 94u * 32u);
    EXPECT_EQ(reg(0x150EC + 4 * 3), 0x00FF00FFu);

    const wal_wmm_params ul = {3, 7, 300, 0, 0, 0, 1};
    const uint32_t traces = wlan_test::trace_idx();
    ASSERT_EQ(update_hw_wmm_params(pdev, 1, 3, &ul), WAL_TX_OK);
    EXPECT_EQ(wlan_test::traces_since(traces), 0u);
    EXPECT_EQ(xs()->queue[4].aifs, 255u);
    EXPECT_EQ(xs()->queue[4].param1, 0xFFFFu); /* no TXOP */
    EXPECT_EQ(xs()->queue[4].flags & WHAL_XMIT_QF_BIT2, WHAL_XMIT_QF_BIT2);

    /* An MU-EDCA record as a legacy set is traced; a category above 3 or
     * no record is refused. */
    ASSERT_EQ(update_hw_wmm_params(pdev, 0, 3, &ul), WAL_TX_OK);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 4, &wild), WAL_TX_E_BADARG);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 3, nullptr), WAL_TX_E_BADARG);
}

}  // namespace
}  // namespace wal_test
