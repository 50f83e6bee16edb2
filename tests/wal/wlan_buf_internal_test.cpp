/*
 * Management buffers: the pools the buffer configuration record lays out,
 * the host receive buffers handed to the host interface and re-posted when
 * a chain comes back, the beacon reserve of the MGMT pool, the refusal of a
 * buffer or chain freed twice, and the hand-over of lists to "WLAN BE".
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/err/err_kvi_client.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/platform/plat_test_util.h"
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

TEST_F(WlanBuf, TheDefaultRecordGivesEachPoolItsCount)
{
    wlan_buf_forget();
    htc_recv_dispatch_rec_reset();
    wlan_buf_init(1);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_MGMT), 26u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_SMGMT), 35u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_MAC0), 12u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_LMGMT), 0u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_1992), 0u);
    /* The two host receive buffers went to endpoint 0 as one chain. */
    const htc_recv_dispatch_rec *r = htc_recv_dispatch_rec_get();
    EXPECT_EQ(r->calls, 1u);
    EXPECT_EQ(r->last_class, 0u);
    EXPECT_EQ(r->last_count, 2u);
    for (kbf *b = r->last_chain; b != nullptr; b = b->chain_next) {
        EXPECT_EQ(b->payload_len, KBF_RX_PAYLOAD);
        EXPECT_EQ(b->payload, b->data + KBF_RX_HEADROOM);
        EXPECT_EQ(kbf_cb_get(b)->type, KBF_TYPE_RX_CHAIN);
        EXPECT_EQ(kbf_len(b), KBF_RX_BYTES);
    }
    EXPECT_EQ(wlan_buf_rx_owed(0), 0u);
    /* Class 0 of the shared pool: low mark lowered to count - 1. */
    const cmnos_buf_pool_class *c = cmnos_buf_pool_class_get(0);
    EXPECT_EQ(c->release, wlan_buf_rx_replenish);
    EXPECT_EQ(c->low, 1u);
    EXPECT_EQ(c->high, 2u);
    /* A second MAC gets its own per-MAC buffers. */
    wlan_buf_forget();
    wlan_buf_init(2);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_MAC0 + 1), 12u);
}

TEST_F(WlanBuf, LargeAnd1992PoolsFollowTheRecord)
{
    wlan_buf_forget();
    wlan_buf_cfg_init();
    wlan_buf_cfg[WLAN_BUF_CFG_LMGMT] = 3;
    wlan_buf_cfg[WLAN_BUF_CFG_1992] = 4;
    const uint32_t seq = wlan_log_mem_written();
    wlan_buf_init(1);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_LMGMT), 3u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_1992), 4u);
    EXPECT_EQ(wlan_test::logs_since(seq, "LMGMT buf allocation auth_buf :0x%x , lmgmtBufCnt : %d").size(), 3u);
    EXPECT_EQ(wlan_test::logs_since(seq, "MGMT buf allocation auth_buf :0x%x , mgmtBufCnt : %d").size(), 26u);
}

TEST_F(WlanBuf, ARecycledReceiveChainRepostsAsManyBuffers)
{
    wlan_buf_forget();
    wlan_buf_cfg_init();
    wlan_buf_cfg[WLAN_BUF_CFG_RX] = 3;
    htc_recv_dispatch_rec_reset();
    wlan_buf_init(1);
    const htc_recv_dispatch_rec *r = htc_recv_dispatch_rec_get();
    ASSERT_EQ(r->calls, 1u);
    ASSERT_EQ(r->last_count, 3u);
    kbf *chain = r->last_chain;
    /* The host interface is done with the chain: recycled at its first
     * buffer, returned at the third, re-posted to its endpoint. */
    wlan_mgmt_buf_free(chain);
    EXPECT_EQ(r->calls, 2u);
    EXPECT_EQ(r->last_class, 0u);
    EXPECT_EQ(r->last_count, 3u);
    EXPECT_EQ(wlan_buf_rx_owed(0), 0u);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_RX_FREE), 0u);
    uint32_t n = 0;
    for (kbf *b = r->last_chain; b != nullptr; b = b->chain_next)
        n++;
    EXPECT_EQ(n, 3u);
}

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

TEST_F(WlanBuf, AReceiveChainReturnedTwiceIsLinkedOnce)
{
    wlan_buf_forget();
    htc_recv_dispatch_rec_reset();
    wlan_buf_init(1);
    const htc_recv_dispatch_rec *r = htc_recv_dispatch_rec_get();
    kbf *chain = r->last_chain;
    ASSERT_NE(chain, nullptr);
    kbf *second = chain->chain_next;
    ASSERT_NE(second, nullptr);
    wlan_mgmt_buf_free(chain);
    ASSERT_EQ(r->calls, 2u);
    /* Taken back by the host interface again, then returned a second time
     * by a confused owner: the first return is out of the receive path. */
    chain->state &= (uint8_t)~KBF_ST_ALLOCATED;
    chain->chain_next = second;
    second->chain_next = nullptr;
    const uint32_t traces = wlan_test::trace_idx();
    wlan_buf_rx_chain_return(chain, 0);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(r->calls, 2u);
    EXPECT_EQ(wlan_buf_rx_owed(0), 0u);
}

TEST_F(WlanBuf, AnUnknownControlBlockTypeStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errPdInit();
            plat_test::print_desc_on_exit();
            kbf *b = wlan_mgmt_buf_alloc(0, 0);
            kbf_cb_get(b)->type = 5;
            wlan_mgmt_buf_free(b);
        },
        ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
        "msg=<Assertion 0 failed> file=<wlan_buf_internal>");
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

namespace {

/* Buffer lists handed to "WLAN BE": the MAC index from the pool tag, the
 * message and its history ring. */
class WlanBufHandOver : public ::testing::Test {
protected:
    void SetUp() override { threads.install({WLAN_THREAD_ID_BE, "WLAN BE"}); }
    void TearDown() override { threads.restore(); }
    wal_test::stand_in_threads threads;
};

TEST_F(WlanBufHandOver, AListGoesToWlanBeOnceAndAForeignTagIsDropped)
{
    kbf b[3] = {};
    for (kbf &x : b)
        x.pool_tag = 0x81; /* per-MAC buffers of MAC 0 */
    b[0].free_next = &b[1];
    b[1].free_next = &b[2];
    b[2].free_next = &b[0]; /* a stale link past the tail */
    wlan_buf_be_word_set(0xC0FFEE);
    kbf_list l = {&b[0], &b[2], 0};
    ASSERT_EQ(wlan_buf_mac_buffer_list_dispatcher(&l), 1u);
    EXPECT_EQ(l.count, 3u);
    for (kbf &x : b)
        EXPECT_EQ(x.free_next, nullptr);
    std::vector<wal_test::msg> m = threads.take(WLAN_THREAD_ID_BE);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, KBF_BE_MSG_ID);
    ASSERT_EQ(m[0].payload.size(), KBF_BE_MSG_BYTES);
    uint32_t w[4];
    memcpy(w, m[0].payload.data(), sizeof(w));
    EXPECT_EQ(w[0], 0xC0FFEEu);
    EXPECT_EQ(w[1], (uint32_t)(uintptr_t)&b[0]);
    EXPECT_EQ(w[2], (uint32_t)(uintptr_t)&b[2]);
    EXPECT_EQ(w[3], 3u);

    /* A host receive buffer (tag 0x80) names MAC 255. */
    const uint32_t seq = wlan_log_mem_written();
    kbf rx{};
    rx.pool_tag = 0x80;
    kbf_list r = {&rx, &rx, 0};
    EXPECT_EQ(wlan_buf_mac_buffer_list_dispatcher(&r), 0u);
    EXPECT_EQ(wlan_buf_mac_buffer_dispatcher(&rx), 0u);
    EXPECT_EQ(wlan_test::logs_since(seq, "wlan_buf_mac_buffer_dispatcher oops").size(), 2u);
    EXPECT_TRUE(threads.take(WLAN_THREAD_ID_BE).empty());
    /* Tag 0x85 (the 1,992-byte pool) is MAC 0. */
    kbf big{};
    big.pool_tag = 0x85;
    kbf_list g = {&big, &big, 0};
    EXPECT_EQ(wlan_buf_mac_buffer_list_dispatcher(&g), 1u);
    EXPECT_EQ(threads.take(WLAN_THREAD_ID_BE).size(), 1u);
}

TEST_F(WlanBufHandOver, TheThirtyThirdMessageOverwritesTheOldestHistoryEntry)
{
    kbf b{};
    b.pool_tag = 0x81;
    uint32_t first = 0;
    wlan_buf_msg_hist(&first);
    std::vector<void *> posted;
    for (uint32_t i = 0; i < 33; i++) {
        ASSERT_EQ(wlan_buf_mac_buffer_dispatcher(&b), 1u);
        uint32_t next = 0;
        void *const *h = wlan_buf_msg_hist(&next);
        EXPECT_EQ(next, (first + i + 1) % 32);
        posted.push_back(h[(first + i) % 32]);
        if (i % 8 == 7)
            threads.take(WLAN_THREAD_ID_BE); /* keep the stand-in's FIFO from filling */
    }
    void *const *h = wlan_buf_msg_hist(nullptr);
    EXPECT_EQ(h[first % 32], posted[32]) << "the 33rd took the first one's entry";
    EXPECT_EQ(h[(first + 1) % 32], posted[1]);
    /* Another MAC index sends nothing and records nothing. */
    uint32_t before = 0, after = 0;
    wlan_buf_msg_hist(&before);
    kbf_list l = {&b, &b, 1};
    EXPECT_EQ(wlan_buf_mgmt_msg_post(1, &l), 0u);
    wlan_buf_msg_hist(&after);
    EXPECT_EQ(before, after);
}

}  // namespace
