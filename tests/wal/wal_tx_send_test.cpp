/*
 * Local frame descriptors: their byte layout, the pools of each buffer id
 * with the per-peer and per-TID counts, the bounded look-up of a
 * descriptor named by the hardware or a partner chip, and the completion
 * drain that stops where a handler asks it to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "tests/platform/plat_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx_send.h"

namespace wal_test {
namespace {

using ::testing::ExitedWithCode;

class WalTxSend : public WalSocTest {
protected:
    void configure() override { cfg.tid_budget = 8; }
    wal_tx_pdev_ctx *ctx() const { return static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx); }
};

TEST(LframeDesc, FieldsSitAtTheirByteOffsets)
{
    lframe_desc d;
    memset(&d, 0, sizeof(d));
    d.flags = 0x11223344;
    d.id = 0x5566;
    d.kind = 0x778899AA;
    d.word0c = 0x03000000;
    d.rate_lo = 0xCAFEBABE;
    d.rate_hi = 0x01020304;
    d.value24 = 0x00ABCDEF;
    d.fc = 0x00D0;
    d.cookie = 0x1234;
    d.seq = 0x01FC0040;
    d.sw_peer_id = 0x0BEE;
    d.cb = reinterpret_cast<wal_local_cmpl_fn>(uintptr_t{0x40506070});
    d.cb_arg = reinterpret_cast<void *>(uintptr_t{0x8090A0B0});
    d.buf = reinterpret_cast<kbf *>(uintptr_t{0xC0D0E0F0});
    d.caller_byte = 0x5A;
    const uint8_t golden[64] = {
        0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x00, 0x00, 0xAA, 0x99, 0x88, 0x77, 0x00, 0x00, 0x00, 0x03,
        0xBE, 0xBA, 0xFE, 0xCA, 0x04, 0x03, 0x02, 0x01, 0xEF, 0xCD, 0xAB, 0x00, 0x00, 0x00, 0x00, 0x00,
        0xD0, 0x00, 0x34, 0x12, 0x40, 0x00, 0xFC, 0x01, 0xEE, 0x0B, 0x00, 0x00, 0x70, 0x60, 0x50, 0x40,
        0xB0, 0xA0, 0x90, 0x80, 0xF0, 0xE0, 0xD0, 0xC0, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(memcmp(&d, golden, sizeof(golden)), 0);
}

TEST_F(WalTxSend, APoolHandsOutItsDescriptorsAndThenNone)
{
    std::vector<lframe_desc *> got;
    for (;;) {
        lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_DATA);
        if (d == nullptr)
            break;
        ASSERT_LT(got.size(), 100u);
        EXPECT_EQ(WAL_LFRAME_ID_BUF(d), WAL_BUFFERID_LOCAL_DATA);
        got.push_back(d);
    }
    EXPECT_EQ(got.size(), 16u);
    /* Management descriptors start without a management index. */
    lframe_desc *m = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((m->seq >> WAL_LFRAME_MGMT_IDX_SHIFT) & 0x7Fu, WAL_LFRAME_MGMT_IDX_NONE);
    /* Ids without a pool give none. */
    for (uint32_t id : {6u, 7u, 9u, 10u, 11u, 13u, 15u, 16u, 31u})
        EXPECT_EQ(tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), id), nullptr) << id;
    tx_send_lframe_desc_free(ctx(), got.back());
    EXPECT_NE(tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_DATA), nullptr);
}

TEST_F(WalTxSend, ALookUpFromOutsideIsBoundedByThePool)
{
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_TX_MLO_MGMT_EXP);
    ASSERT_NE(d, nullptr);
    const uint32_t idx = wal_tx_lframe_desc_index(ctx(), d);
    ASSERT_LT(idx, 96u);
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, idx, WAL_BUFFERID_TX_MLO_MGMT_EXP, 0), d);
    struct probe {
        uint32_t index, id;
        bool found;
    };
    const probe probes[] = {
        {0, 0, true},    {63, 0, true},    {64, 0, false}, {23, 1, true},      {24, 1, false},
        {4095, 5, true}, {4096, 5, false}, {95, 12, true}, {96, 12, false},    {0, 6, false},
        {0, 7, false},   {0, 9, false},    {0, 10, false}, {0, 11, false},     {0, 13, false},
        {0, 14, false},  {0, 15, false},   {0, 16, false}, {0xFFFF, 3, false},
    };
    for (const probe &p : probes) {
        SCOPED_TRACE(testing::Message() << "id " << p.id << " index " << p.index);
        lframe_desc *got = wal_tx_get_lframe_desc(pdev, p.index, p.id, 0);
        EXPECT_EQ(got != nullptr, p.found);
        if (got != nullptr) {
            EXPECT_EQ(got, wal_tx_get_lframe_desc(pdev, 0, p.id, 0) + p.index);
        }
    }
    EXPECT_EQ(wal_tx_get_lframe_desc(nullptr, 0, 0, 0), nullptr);
    /* A pointer into no pool has no index. */
    lframe_desc stray{};
    EXPECT_EQ(wal_tx_lframe_desc_index(ctx(), &stray), 0xFFFFFFFFu);
}

TEST_F(WalTxSend, PeerAndTidCountFramesInFlight)
{
    auto *peer = static_cast<wal_peer *>(calloc(1, sizeof(wal_peer)));
    wal_tid tid31{}, tid17{};
    tid31.tid_info = (uint16_t)(31u << 5);
    tid17.tid_info = (uint16_t)(17u << 5);
    lframe_desc *a = tx_send_lframe_desc_alloc(peer, &tid31, ctx(), WAL_BUFFERID_TX_MLO_MGMT_EXP);
    lframe_desc *b = tx_send_lframe_desc_alloc(peer, &tid17, ctx(), WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(peer->lframe_out, 2);
    EXPECT_EQ(peer->lframe_out_tid31, 1);
    EXPECT_EQ(tid31.sw_count, 1u);
    EXPECT_EQ(wal_tid_pending_frames(&tid17, 1), 1u);
    tx_send_lframe_desc_release(peer, &tid31, ctx(), a);
    EXPECT_EQ(peer->lframe_out, 1);
    EXPECT_EQ(peer->lframe_out_tid31, 0);
    EXPECT_EQ(tid31.sw_count, 0u);
    tx_send_lframe_desc_release(peer, &tid17, ctx(), b);
    EXPECT_EQ(peer->lframe_out, 0);
    EXPECT_EQ(tid17.sw_count, 0u);
    free(peer);
}

std::vector<lframe_desc *> g_handled;
uint32_t g_stop_at = 0xFFFFFFFFu;

uint32_t record_handler(lframe_desc *d, wal_pdev *)
{
    if (g_handled.size() == g_stop_at)
        return 1;
    g_handled.push_back(d);
    return 0;
}

TEST_F(WalTxSend, AHandlerThatStopsLeavesTheRestForTheNextDrain)
{
    ASSERT_TRUE(tx_send_lframe_compl_handler_set(WAL_BUFFERID_LOCAL_MGMT, record_handler));
    EXPECT_FALSE(tx_send_lframe_compl_handler_set(16, record_handler));
    lframe_desc *d[3];
    wal_tx_compl_entry e[4] = {};
    for (uint32_t i = 0; i < 3; i++) {
        d[i] = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_MGMT);
        ASSERT_NE(d[i], nullptr);
        e[i].w2 = WAL_BUFFERID_LOCAL_MGMT << 16 | wal_tx_lframe_desc_index(ctx(), d[i]);
        tx_send_lframe_compl_add(pdev, 1, &e[i]);
    }
    /* An index no pool has: traced and dropped, the drain goes on. */
    e[3].w2 = WAL_BUFFERID_LOCAL_MGMT << 16 | 0xFFFF;
    tx_send_lframe_compl_add(pdev, 1, &e[3]);

    g_handled.clear();
    g_stop_at = 1;
    const uint32_t done = tx_send_lframe_compl_count();
    EXPECT_NE(tx_send_lframe_compl_drain(pdev, 1), 0u);
    ASSERT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(g_handled[0], d[0]);
    EXPECT_EQ(tx_send_lframe_compl_count(), done + 1);

    g_stop_at = 0xFFFFFFFFu;
    const uint32_t traces = wlan_test::trace_idx();
    EXPECT_EQ(tx_send_lframe_compl_drain(pdev, 1), 0u);
    ASSERT_EQ(g_handled.size(), 3u);
    EXPECT_EQ(g_handled[1], d[1]);
    EXPECT_EQ(g_handled[2], d[2]);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(tx_send_lframe_compl_drain(pdev, 1), 0u);
    /* The completed descriptors are back in their pool. */
    uint32_t n = 0;
    while (tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_MGMT) != nullptr)
        n++;
    EXPECT_EQ(n, 64u);
    tx_send_lframe_compl_handler_set(WAL_BUFFERID_LOCAL_MGMT, nullptr);
}

/* ---- impossible states stop the image ----------------------------------------------- */

wal_tx_pdev_ctx *child_ctx()
{
    errPdInit();
    plat_test::print_desc_on_exit();
    static uint8_t mem[2][1 << 20];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, mem[0], sizeof(mem[0]), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    cmnos_allocram_arena_set(0, mem[1], sizeof(mem[1]), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    static wal_tx_pdev_ctx c;
    wal_tx_pools_attach(&c.pools, 4);
    return &c;
}

void release_twice_child()
{
    wal_tx_pdev_ctx *c = child_ctx();
    static wal_tid tid;
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, &tid, c, WAL_BUFFERID_LOCAL_MGMT);
    lframe_desc *d2 = tx_send_lframe_desc_alloc(nullptr, nullptr, c, WAL_BUFFERID_LOCAL_MGMT);
    tx_send_lframe_desc_release(nullptr, &tid, c, d);
    tx_send_lframe_desc_release(nullptr, &tid, c, d2);
}

void free_live_bin_child()
{
    wal_tx_pdev_ctx *c = child_ctx();
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, c, WAL_BUFFERID_TX_TCL_DATA_EXP);
    reinterpret_cast<uint8_t *>(d)[0x30] = 0x03; /* bin 3 still held */
    tx_send_lframe_desc_free(c, d);
}

TEST(WalTxSendDeath, ACountBelowZeroStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(release_twice_child(),
                ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "msg=<Assertion 0 failed> file=<wal_tx_send>");
}

TEST(WalTxSendDeath, ADescriptorWithALiveBinCannotBeFreed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(free_live_bin_child(),
                ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "msg=<Assertion exp_desc->hcm_bin_idx == WAL_TX_HCM_INVALID_BIN_IDX failed> file=<wal_tx_send>");
}

}  // namespace
}  // namespace wal_test
