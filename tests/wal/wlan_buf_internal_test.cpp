/*
 * Management buffers: the beacon reserve of the MGMT pool and the refusal
 * of a buffer freed twice.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx.h"
#include "wal/wlan_buf_internal.h"

namespace {

class WlanBuf : public ::testing::Test {
protected:
    void SetUp() override
    {
        wal_test::arenas_install();
        saved_rsv = wlan_mgmt_buf_bcn_reserve_get(0);
        wlan_mgmt_buf_bcn_reserve_set(0, 0);
    }
    void TearDown() override
    {
        for (kbf *b : taken)
            wlan_mgmt_buf_free(b);
        wlan_mgmt_buf_bcn_reserve_set(0, saved_rsv);
    }
    kbf *take(uint32_t flags, uint32_t small)
    {
        kbf *b = wlan_mgmt_buf_alloc(flags, small);
        if (b != nullptr)
            taken.push_back(b);
        return b;
    }
    void give(kbf *b)
    {
        std::erase(taken, b);
        wlan_mgmt_buf_free(b);
    }
    uint32_t saved_rsv = 0;
    std::vector<kbf *> taken;
};

TEST_F(WlanBuf, ThePoolsHoldTheirConfiguredCounts)
{
    wlan_buf_init(1);
    ASSERT_NE(wlan_buf_ctx_get(), nullptr);
    const uint32_t mgmt = wlan_mgmt_buf_free_count(0), smgmt = wlan_mgmt_buf_free_count(1);
    while (take(0, 0) != nullptr) {
    }
    while (take(0, 1) != nullptr) {
    }
    EXPECT_EQ(wlan_mgmt_buf_free_count(0), 0u);
    EXPECT_EQ(wlan_mgmt_buf_free_count(1), 0u);
    /* Every buffer the pools hold was free or is now taken. */
    uint32_t m = 0, s = 0;
    for (kbf *b : taken)
        (kbf_cb_get(b)->type == KBF_TYPE_MGMT ? m : s)++;
    EXPECT_EQ(m, mgmt);
    EXPECT_EQ(s, smgmt);
    EXPECT_LE(m, 26u);
    EXPECT_LE(s, 35u);
}

TEST_F(WlanBuf, TheLastBuffersStayForBeacons)
{
    wlan_mgmt_buf_bcn_reserve_set(0, 2);
    while (wlan_mgmt_buf_free_count(0) > 2)
        ASSERT_NE(take(0, 0), nullptr);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(take(0, 0), nullptr) << "an ordinary request leaves the reserve";
    kbf *bcn = take(KBF_CB_BCN_RSV, 0);
    ASSERT_NE(bcn, nullptr);
    EXPECT_EQ(wlan_mgmt_buf_bcn_reserve_get(0), 1u);
    EXPECT_EQ(wlan_test::logs_since(seq, "MGMT_BUF_GET_BCN_REQ  mac_id:%d, rsvd:%d").size(), 1u);
    give(bcn);
    EXPECT_EQ(wlan_mgmt_buf_bcn_reserve_get(0), 2u);
    EXPECT_EQ(wlan_test::logs_since(seq, "free beacon kbf:0x%x, thread:%d, cb flags:0x%x,rsvd:%d").size(), 1u);

    /* With a reserve of 0 a beacon request gets nothing. */
    wlan_mgmt_buf_bcn_reserve_set(0, 0);
    while (take(0, 0) != nullptr) {
    }
    wlan_mgmt_buf_bcn_reserve_set(0, 0);
    EXPECT_EQ(take(KBF_CB_BCN_RSV, 0), nullptr);
}

TEST_F(WlanBuf, ABufferFreedTwiceIsLinkedOnce)
{
    kbf *b = take(0, 1);
    ASSERT_NE(b, nullptr);
    const uint32_t before = wlan_mgmt_buf_free_count(1);
    give(b);
    const uint32_t traces = wlan_test::trace_idx();
    wlan_mgmt_buf_free(b);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(wlan_mgmt_buf_free_count(1), before + 1);
    /* The list still hands out distinct buffers. */
    kbf *x = take(0, 1), *y = take(0, 1);
    EXPECT_NE(x, y);
}

}  // namespace
