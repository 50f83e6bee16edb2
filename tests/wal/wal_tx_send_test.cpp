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
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx_compl.h"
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

/* ---- descriptors of partner chips -------------------------------------------------------- */

class WalTxSendShared : public WalTxSend {
protected:
    void configure() override
    {
        WalTxSend::configure();
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    void TearDown() override
    {
        for (uint32_t l = 0; l < WAL_SOC_HW_LINKS; l++)
            wal_tx_lframe_shared_link_set(l, 0, nullptr);
        wal_soc_get()->mlo_flags &= ~WAL_MLO_F_SHMEM_AREAS;
        WalTxSend::TearDown();
        platform_mem_region_reset();
    }
};

TEST_F(WalTxSendShared, SharedIdsAreReadFromTheirLinksTableThisChipsOwnIncluded)
{
    /* The partner's descriptors of buffer id 12 and its table, as the
     * partner publishes them in the shared region. */
    auto *theirs = static_cast<lframe_desc *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, 8 * sizeof(lframe_desc), 64));
    auto *tbl = static_cast<wal_tx_lframe_shared_tbl *>(
        cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_tx_lframe_shared_tbl), 0));
    const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)theirs);
    tbl->ent[wal_tx_lframe_shared_slot(WAL_BUFFERID_TX_MLO_MGMT_EXP)] = {(uint32_t)pa, (uint32_t)(pa >> 32), 64, 8};
    wal_tx_lframe_shared_link_set(2, 1, tbl);
    /* This chip's own link publishes its pools the same way. */
    auto *own = static_cast<wal_tx_lframe_shared_tbl *>(
        cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_tx_lframe_shared_tbl), 0));
    wal_tx_lframe_shared_publish(pdev, own);
    EXPECT_EQ(own->ent[2].elem_count, 96u);
    EXPECT_EQ(own->ent[0].elem_count, ctx()->pools.desc[4]->elem_count);
    wal_tx_lframe_shared_link_set(0, 0, own);

    /* Outside shared mode the own pools answer, whatever the link. */
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 3, WAL_BUFFERID_TX_MLO_MGMT_EXP, 2),
              wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_MLO_MGMT_EXP, 0) + 3);
    wal_soc_get()->mlo_flags |= WAL_MLO_F_SHMEM_AREAS;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 3, WAL_BUFFERID_TX_MLO_MGMT_EXP, 2), theirs + 3);
    EXPECT_EQ(log_count(seq,
                        "Accessing shared WAL_BUFFERID_TX_MLO_MGMT_EXP wal_tx_get_lframe_desc: msdu_id:0x%x, "
                        "hw_link_id:%d, my_chip_id:%d, src_chip_id:%d\n"),
              1u);
    /* The own link's table is read too, and gives the own pool. */
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 5, WAL_BUFFERID_TX_MLO_MGMT_EXP, 0),
              reinterpret_cast<lframe_desc *>(ctx()->pools.desc[12]->first) + 5);
    /* Ids that are not shared keep their own pool in shared mode. */
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 1, WAL_BUFFERID_LOCAL_MGMT, 2),
              reinterpret_cast<lframe_desc *>(ctx()->pools.desc[0]->first) + 1);
    /* What a partner's table cannot be trusted for: null, never an address. */
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 8, WAL_BUFFERID_TX_MLO_MGMT_EXP, 2), nullptr) << "past its count";
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_MLO_MGMT_EXP, 5), nullptr) << "a link without table";
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_MLO_MGMT_EXP, 9), nullptr) << "no such link";
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_HOST_DATA_EXP, 2), nullptr) << "nothing published";
    tbl->ent[2].paddr_hi = 0x77;
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_MLO_MGMT_EXP, 2), nullptr) << "no region holds it";
    tbl->ent[2] = {(uint32_t)pa, (uint32_t)(pa >> 32), 16, 8};
    EXPECT_EQ(wal_tx_get_lframe_desc(pdev, 0, WAL_BUFFERID_TX_MLO_MGMT_EXP, 2), nullptr) << "elements too small";
}

/* ---- a peer's deletion and its local frames --------------------------------------------- */

TEST_F(WalTxSend, APeersDeletionWaitsForItsLastLocalFrame)
{
    wal_lframe::rig rig;
    rig.use(pdev);
    wal_vdev v{};
    v.vdev_id = 1;
    wal_peer *busy = rig.add_peer(3, &v, {17});
    wal_peer *idle = rig.add_peer(4, &v, {17});
    wal_tid *tid = wal_peer_get_tid(busy, 17);
    wal_vdev_del_all_tid_rec *rec = wal_vdev_del_all_tid_rec_get(&v);
    rec->confirm_mask = 0;
    lframe_desc *d = tx_send_lframe_desc_alloc(busy, tid, ctx(), WAL_BUFFERID_LOCAL_MGMT);
    ASSERT_NE(d, nullptr);
    busy->flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    idle->flags |= WAL_PEER_F_DELETE_IN_PROGRESS;
    /* Nothing in flight: the step is done at once. */
    EXPECT_TRUE(tx_send_lframe_peer_delete_wait(idle));
    EXPECT_EQ(v.lframe_del_peers, 0);
    /* One frame in flight: the vdev counts the peer, the step waits. */
    EXPECT_FALSE(tx_send_lframe_peer_delete_wait(busy));
    EXPECT_EQ(v.lframe_del_peers, 1);
    EXPECT_EQ(rig.qpeer(busy)->qpeer_flags & QPEER_F_DEL_STEP3, 0u);
    tx_send_lframe_desc_release(busy, nullptr, ctx(), d);
    EXPECT_NE(rig.qpeer(busy)->qpeer_flags & QPEER_F_DEL_STEP3, 0u) << "the last frame took the step";
    EXPECT_EQ(v.lframe_del_peers, 0);
    EXPECT_NE(rec->confirm_mask & (1u << 6), 0u) << "the vdev's last such peer confirms its free event";
    EXPECT_EQ(busy->lframe_out, 0);
    tid->sw_count = 0;
    rec->confirm_mask = 0;
}

/* ---- drops, management descriptors, trace records ------------------------------------ */

TEST_F(WalTxSend, TidThirtyOneDescriptorsAreDroppedWhileTheDebugStateIsSet)
{
    wal_tid t31{}, t17{};
    t31.tid_info = (uint16_t)(31u << 5);
    t17.tid_info = (uint16_t)(17u << 5);
    const uint32_t drops = tx_send_lframe_dbg_drops();
    g_wal_tx_dbg_state = 1;
    EXPECT_EQ(tx_send_lframe_desc_alloc(nullptr, &t31, ctx(), WAL_BUFFERID_TX_MLO_MGMT_EXP), nullptr);
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, &t17, ctx(), WAL_BUFFERID_LOCAL_MGMT);
    g_wal_tx_dbg_state = 0;
    EXPECT_EQ(tx_send_lframe_dbg_drops(), drops + 1);
    ASSERT_NE(d, nullptr);
    tx_send_lframe_desc_release(nullptr, &t17, ctx(), d);
}

TEST_F(WalTxSend, AManagementDescriptorIndexIsGivenBackWithItsDescriptor)
{
    const uint8_t ra[6] = {1, 2, 3, 4, 5, 6}, ta[6] = {6, 5, 4, 3, 2, 1};
    const uint32_t used = wal_tx_mgmt_desc_used();
    lframe_desc *d = tx_send_lframe_desc_alloc(nullptr, nullptr, ctx(), WAL_BUFFERID_LOCAL_MGMT);
    const uint32_t m = wal_tx_mgmt_desc_alloc(ra, ta);
    ASSERT_LT(m, WAL_TX_MGMT_DESCS);
    EXPECT_EQ(wal_tx_mgmt_desc_used(), used + 1);
    d->seq = (d->seq & ~(WAL_LFRAME_MGMT_IDX_NONE << WAL_LFRAME_MGMT_IDX_SHIFT)) | m << WAL_LFRAME_MGMT_IDX_SHIFT;
    tx_send_lframe_desc_release(nullptr, nullptr, ctx(), d);
    EXPECT_EQ(wal_tx_mgmt_desc_used(), used);
    /* An index out of the pool is traced, not a stop. */
    const uint32_t traces = wlan_test::trace_idx();
    wal_tx_mgmt_desc_free(200);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
}

TEST_F(WalTxSend, TraceRecordsCarryTheirWordsAndTheContextsState)
{
    wlan_dbg_trace_init();
    wlan_dbg_trace_set_module_mask(0, 0xFFFFFFFFu);
    wlan_dbg_trace_set_category_mask(WAL_TX_TRACE_MODULE, 0xFFu);
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_NE(c->recs, nullptr);
    ctx()->state = 5;
    ctx()->outstanding = 9;
    ctx()->pause_state = 0x77;
    const auto last = [c](uint32_t *words, uint32_t n) {
        const uint8_t *r = c->recs + c->last_slot * WLAN_DBG_TRACE_REC_SIZE;
        memcpy(words, r, n * 4);
    };
    tx_send_trace_isr(pdev, 0x11, 0x22, 0x33);
    uint32_t w[9] = {};
    last(w, 7);
    EXPECT_EQ(w[0] & 0xFFu, WAL_TX_TRACE_MODULE);
    EXPECT_EQ(w[1], WAL_TX_TRACE_ISR);
    EXPECT_EQ(w[2], 0x11u);
    EXPECT_EQ(w[3], 0x22u);
    EXPECT_EQ(w[4], 0x33u);
    EXPECT_EQ(w[5], 5u << 24 | 9u);
    EXPECT_EQ(w[6], 0x77u);
    tx_send_trace_hwq_state(pdev, 1, 2, 3, 4, 5);
    last(w, 6);
    EXPECT_EQ(w[1], WAL_TX_TRACE_HWQ_STATE);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3], 2u | 4u << 8);
    EXPECT_EQ(w[4], 3u);
    EXPECT_EQ(w[5], 5u);
    /* A queue with nothing on it writes nothing. */
    tx_send_hwq q{};
    q.hwq_num = 7;
    q.tidq_tail = &q.tidq_head;
    const uint32_t written = c->wr_cnt;
    tx_send_trace_hwq(pdev, &q);
    EXPECT_EQ(c->wr_cnt, written);
    /* Two TIDs on its list and PPDUs on both counters; then five TIDs,
     * of which the first four are named. */
    tx_send_tidq tq[5] = {};
    for (uint32_t i = 0; i + 1 < 5; i++)
        tq[i].next = &tq[i + 1];
    tq[1].next = nullptr;
    q.tidq_head = &tq[0];
    q.ppdu_count = 3;
    q.ppdu_pending = 1;
    tx_send_trace_hwq(pdev, &q);
    last(w, 7);
    EXPECT_EQ(w[1], WAL_TX_TRACE_HWQ);
    EXPECT_EQ(w[2], 7u | 2u << 8 | 4u << 16);
    EXPECT_EQ(w[3], (uint32_t)(uintptr_t)&tq[0]);
    EXPECT_EQ(w[4], (uint32_t)(uintptr_t)&tq[1]);
    EXPECT_EQ(w[5], 0u);
    tq[1].next = &tq[2];
    q.ppdu_count = q.ppdu_pending = 0;
    tx_send_trace_hwq(pdev, &q);
    last(w, 7);
    EXPECT_EQ(w[2], 7u | 5u << 8);
    EXPECT_EQ(w[6], (uint32_t)(uintptr_t)&tq[3]);
}

TEST_F(WalTxSend, DebugWindowsTakeTheEventTimesInTheirUnit)
{
    for (uint32_t i = 0; i < WAL_TX_DBG_EVENTS; i++)
        ctx()->dbg_evt[i] = 100 * (i + 1);
    g_wal_tx_dbg_window_unit = 10;
    ctx()->dbg_last_ts = 0;
    tx_send_dbg_time_window(ctx());
    g_wal_tx_dbg_window_unit = 0;
    for (uint32_t w = 0; w < WAL_TX_DBG_WINDOWS; w++) {
        EXPECT_EQ(ctx()->dbg_win[w].start, 10u * (w + 1));
        EXPECT_EQ(ctx()->dbg_win[w].end, 10u * (w + 2));
    }
    EXPECT_NE(ctx()->dbg_last_ts, 0u);
    /* A user count no descriptor type has. */
    EXPECT_EQ(tx_send_hwq_max_rate_word(99), 0u);
    EXPECT_NE(tx_send_hwq_max_rate_word(1), 0u);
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
