/*
 * TQM command queues, command formats and status processing, driven
 * through the TQM model: records are allocated on their owner's thread,
 * dispatched by "WLAN_TQM" into command ring 3 (ring 4 for command ring 1),
 * read back by the model (hw/hw_tqm.h) and answered on status ring 7 (6),
 * whose statuses "WLAN_TQM" processes.  The WLAN threads are stand-in
 * blocks: the messages they receive are read from their FIFOs and run by
 * the test on the thread they were sent to.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "chips/int/tqm_cmd.h"
#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_tqm_msduq.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/log_records.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/trigger_ring.h"
#include "tests/support/wal_tx_flush_req_double.h"
#include "tests/support/wal_tx_setup_calls_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_mlo.h"
#include "wal/wal_tqm_stats.h"
#include "wal/wal_tqm_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_anchor.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_unit_test.h"
#include "wal/wal_unit_test_cmd.h"
#include "wal/wal_vdev.h"
#include "wal/whal_tqm_dbg.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"

namespace {

using namespace wal_test;

constexpr uint32_t kTxDe = 3, kTqm = 4, kSched = 8, kHiTqm = 11;
constexpr uint32_t kFifo = 1025;

/* Callbacks run through message 50 append here. */
std::vector<std::string> g_cb_log;
void record_cb(void *ctxt, uint32_t data, uint32_t exec, uint32_t code)
{
    g_cb_log.push_back(std::string((const char *)ctxt) + ":" + std::to_string(data) + ":" + std::to_string(exec) + ":" +
                       std::to_string(code));
}

class WalTqm : public WalSocTest {
protected:
    dma_ring cmd0, cmd1, st0, st1;

    /* The arena is DMA memory: the model reaches the rings in it. */
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kTxDe, "fake", kFifo}, {kTqm, "fake", kFifo}, {kSched, "fake", kFifo}, {kHiTqm, "fake", kFifo}};
    }
    void SetUp() override
    {
        errPdInit();
        plat_test::print_desc_on_exit();
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        whal_detach();
        whal_attach(nullptr, nullptr);
        cmd0 = attach_dma_ring(3, true);
        cmd1 = attach_dma_ring(4, true);
        st0 = attach_dma_ring(7, false);
        st1 = attach_dma_ring(6, false);
        ASSERT_NE(cmd0.r, nullptr);
        ASSERT_NE(st0.r, nullptr);
        wal_tqm_attach(1);
        g_cb_log.clear();
    }
    void TearDown() override
    {
        whal_detach();
        WalSocTest::TearDown();
    }

    wal_tqm_cmdq *q_txde() { return wal_tqm_cmdq_of_thread(kTxDe, 0); }

    /* Allocates a record of type on q from its owner's thread, lets fill
     * write its arguments and commits it. */
    void issue(wal_tqm_cmdq *q, uint32_t type, uint32_t status_mask, uint32_t dst_chip,
               const std::function<void(wal_tqm_cmd *)> &fill = nullptr)
    {
        on_thread(q->owner, [&] {
            wal_tqm_cmd *c = wal_tqm_alloc_cmd(q, type, status_mask, 0, dst_chip, 0, 3);
            ASSERT_NE(c, nullptr);
            if (fill)
                fill(c);
            wal_tqm_commit_cmd(q);
        });
    }
    void dispatch(uint32_t ring = 0)
    {
        on_thread(ring == 0 ? kTqm : kHiTqm, [&] {
            uint32_t more = 0;
            wal_tqm_dispatch_cmd(ring, 0, &more);
        });
    }
    /* The model takes the commands of ring 3 and answers them on ring 7. */
    std::vector<std::vector<uint32_t>> answer(uint32_t exec = 0)
    {
        std::vector<uint32_t> words;
        hw_tqm::tqm_complete(cmd0.m, st0.m, exec, &words);
        std::vector<std::vector<uint32_t>> out;
        for (size_t i = 0; i < words.size();) {
            const uint32_t h = words[i];
            const uint32_t len = (h >> 25) & 1u ? (h >> 10) & 0x1FFu : (h >> 10) & 0xFFFu;
            const size_t n = (2 + (len + 3) / 4 + 1) / 2 * 2;
            out.emplace_back(words.begin() + i, words.begin() + i + n);
            i += n;
        }
        return out;
    }
    void process_status()
    {
        on_thread(kTqm, [] {
            uint32_t more = 0;
            wal_tqm_process_status_ring(0, 0, &more);
        });
    }
    uint32_t run_callbacks(uint32_t tid) { return run_tqm_callbacks(tid); }
};

/* A TID with its transmit state, queue state and the two queue
 * descriptors in DMA memory (the arena), as the TID allocation leaves
 * them. */
struct test_tid {
    wal_tid t{};
    wal_tid_tx tx{};
    wal_tidq tq{};
    void *mpduq = nullptr, *msduq = nullptr;
    test_tid(bool with_desc)
    {
        t.tx = &tx;
        tx.tidq = &tq;
        if (with_desc) {
            mpduq = cmnos_allocram_soc_arena(WAL_TQM_QUEUE_DESC_ELEM_BYTES);
            msduq = cmnos_allocram_soc_arena(128);
            tq.tqm_desc = mpduq;
            tx.msdu_desc = (uint32_t *)msduq;
        }
    }
    static uint64_t pa(const void *p) { return platform_virt_to_phys((uint32_t)(uintptr_t)p); }
};

/* Every command type written by the dispatcher and read back by the model:
 * tag, length, command number and flags word as the hardware reads them. */
TEST_F(WalTqm, AllTwentyTypesReachTheModelWithTheirHeaders)
{
    struct row {
        uint32_t type, tag, size;
    };
    const row rows[] = {{0, 147, 64},  {1, 154, 32},  {2, 300, 80},  {3, 300, 80},  {4, 299, 24},
                        {5, 145, 48},  {6, 149, 32},  {7, 221, 64},  {8, 151, 32},  {9, 153, 40},
                        {10, 179, 24}, {11, 180, 24}, {12, 289, 24}, {13, 290, 24}, {14, 336, 80},
                        {15, 335, 56}, {16, 147, 64}, {17, 336, 80}, {18, 145, 48}, {19, 149, 32}};
    wal_tqm_cmdq *q = q_txde();
    ASSERT_NE(q, nullptr);
    std::vector<uint32_t> nums;
    for (const row &r : rows) {
        /* Even types ask a status, odd ones do not; type 11 needs a flow. */
        issue(q, r.type, r.type % 2 == 0 ? 1u : 0u, 7, [&](wal_tqm_cmd *c) {
            c->u.c.arg[0] = 0x1000u * (r.type + 1);
            nums.push_back(c->id.word);
        });
    }
    dispatch();
    auto cmds = answer();
    ASSERT_EQ(cmds.size(), 20u);
    for (const row &r : rows) {
        SCOPED_TRACE(r.type);
        const auto &c = cmds[r.type];
        EXPECT_EQ((c[0] >> 1) & 0x1FFu, r.tag);
        EXPECT_EQ((c[0] >> 10) & 0xFFFu, r.size - 8);
        EXPECT_EQ(c[0] & (1u << 25 | 1u), 0u);
        EXPECT_EQ(c[1], 0u);
        EXPECT_EQ(c[2], nums[r.type]);
        EXPECT_EQ(c[2] >> 24 & 1u, 1u);
        EXPECT_EQ(c[2] >> 28, q->cmdq_id);
        EXPECT_EQ(c[3], r.type % 2 == 0 ? 0xFF1u : 0u);
    }
    /* Ten asked a status: ten statuses complete every held record. */
    EXPECT_EQ(q->cmd_pending, 20u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(wal_tqm_oldest_held(q), nullptr);
}

/* Golden payloads of the layouts with their own fields. */
TEST_F(WalTqm, GoldenPayloads)
{
    struct golden {
        const char *name;
        uint32_t type, dst_chip, mask;
        std::vector<uint32_t> args;
        std::vector<uint32_t> words; /* the whole command */
    };
    const uint32_t base = 1u << 24 | 7u << 25 | 1u << 28; /* seq 0, queue 1 */
    const golden g[] = {
        {"acked mpdu, 8-byte bitmap",
         7,
         7,
         1,
         {0xAABBCC00u, 0x12u, 0x345u, 8, 0x11111111u, 0x22222222u, 0x33333333u},
         {221u << 1 | 56u << 10,
          0,
          base | 1u << 16,
          0xFF1u,
          0xAABBCC00u,
          0x12u | 1u << 8 | 0x345u << 12,
          0,
          0,
          0x11111111u,
          0x22222222u,
          0,
          0,
          0,
          0,
          0,
          0}},
        {"remove mpdu, count 0",
         6,
         7,
         0,
         {0x100u, 0x3u, 2, 0},
         {149u << 1 | 24u << 10, 0, base, 0, 2u | 0xFFFu << 4, 0x100u, 0x3u, 0}},
        {"remove mpdu by address, count 0",
         19,
         7,
         0,
         {0x200u, 0x4u, 0},
         {149u << 1 | 24u << 10, 0, base, 0, 0xFFFu << 4, 0x200u, 0x4u, 0}},
        {"sync, routed to chip 2",
         2,
         2,
         1,
         {0, 0, 0x55u, 0x66u, 0x77u, 0x88u, 9},
         {300u << 1 | 72u << 10 | 2u << 19 | 1u << 25,
          0,
          (base & ~(7u << 25)) | 2u << 25 | 1u << 16,
          0xFF1u,
          0x55u,
          0x66u,
          0x77u,
          9,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0}},
        {"cache control", 13, 7, 0, {}, {290u << 1 | 16u << 10, 0, base, 0, 1, 0}},
    };
    wal_tqm_cmdq *q = q_txde();
    for (const golden &x : g) {
        SCOPED_TRACE(x.name);
        issue(q, x.type, x.mask, x.dst_chip, [&](wal_tqm_cmd *c) {
            for (size_t i = 0; i < x.args.size(); i++)
                c->u.c.arg[i] = x.args[i];
            c->id.word &= ~WAL_TQM_NUM_SEQ_MASK;
        });
        dispatch();
        auto cmds = answer();
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0], x.words);
        process_status();
    }
}

/* Allocation on another thread than the owner stops the image; a full
 * non-blocking queue refuses the type-2 command with -1. */
TEST_F(WalTqm, OwnerCheckAndFullQueue)
{
    wal_tqm_cmdq *q = q_txde();
    int32_t last = 0;
    uint32_t sent = 0;
    on_thread(kTxDe, [&] {
        while ((last = wal_tqm_send_cmd(q, 4, 1, 0, 0, 0, 0, nullptr, 1, 7)) == 0)
            sent++;
    });
    EXPECT_EQ(last, -1);
    EXPECT_EQ(sent, WAL_TQM_CMDQ_RECORDS);
    EXPECT_DEATH(on_thread(kSched, [&] { wal_tqm_alloc_cmd(q, 2, 0, 0, 7, 0, 3); }),
                 "cmnos_this_thread_app_id\\(\\) == cmdq->owner");
}

/* One record with a status and two without: the pending count climbs to 3
 * and the one status releases all three; the flush notification follows
 * the status, on the issuer's thread as message 50; a status number with
 * bit 24 clear completes nothing. */
TEST_F(WalTqm, HeldRecordsCompleteTogetherAndTheFlushFollowsTheStatus)
{
    wal_tqm_cmdq *q = q_txde();
    static char tag[] = "flush";
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    EXPECT_EQ(q->cmd_pending, 1u);
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    dispatch();
    EXPECT_EQ(q->cmd_pending, 2u);
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    dispatch();
    EXPECT_EQ(q->cmd_pending, 3u);
    on_thread(kTxDe, [&] {
        wal_tqm_flush_cmdq(q);
        wal_tqm_flush_cmdq_cb_set(q, record_cb, tag, kTxDe);
    });
    EXPECT_EQ(kora_signal64_get(threads.blk(kTqm)->sig) >> WAL_TQM_SIG_FLUSH & 1u, 1u);
    /* The flush signal finds the status outstanding: no notification. */
    on_thread(kTqm, [&] { wal_tqm_flush_cmdq_internal(q); });
    EXPECT_EQ(run_callbacks(kTxDe), 0u);

    /* A hardware number (bit 24 clear) completes nothing. */
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[0] = 292u << 1 | 72u << 10;
    st[2] = (q->last_status_req_cmd->id.word) & ~WAL_TQM_NUM_FW;
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 3u);

    EXPECT_EQ(answer().size(), 3u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(run_callbacks(kTxDe), 1u);
    EXPECT_EQ(g_cb_log, std::vector<std::string>{"flush:0:0:0"});
    EXPECT_EQ(q->flags & WAL_TQM_CMDQ_F_FLUSH, 0u);
    /* Nothing allocated since: a second flush does nothing. */
    on_thread(kTxDe, [&] { wal_tqm_flush_cmdq(q); });
    EXPECT_EQ(q->flags & WAL_TQM_CMDQ_F_FLUSH, 0u);
    EXPECT_EQ(q->stats->flush_req, 1u);
}

/* Records the packet log receives: each ask gets a buffer of its own. */
std::vector<std::vector<uint8_t>> g_pkt_bufs;
std::vector<uint32_t> g_pkt_types;
void *pkt_room(uint32_t type, uint32_t len)
{
    g_pkt_types.push_back(type);
    g_pkt_bufs.emplace_back(len, 0);
    return g_pkt_bufs.back().data();
}

/* With the packet log's TQM class on, every status of a ring run goes to
 * the packet log: staged six at a time (a seventh hands the six over
 * first), the rest at the end of the run, each record {MAC timestamp,
 * bytes, the 80-byte TLVs}; a tag the filter selects stays out, and
 * without the class nothing is staged. */
TEST_F(WalTqm, StatusesGoToThePacketLogInRecordsOfSixAndTheFilterKeepsATagOut)
{
    wal_tqm_pktlog_reset();
    g_pkt_bufs.clear(), g_pkt_bufs.reserve(8), g_pkt_types.clear();
    wal_soc_pkt_info_provider_set(pkt_room);
    _wal_soc_register_pkt_info_handler(WAL_TQM_PKTLOG_CLASS, nullptr, 1);
    wal_tqm_cmdq *q = q_txde();
    for (uint32_t i = 0; i < 7; i++)
        issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(answer().size(), 7u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    ASSERT_EQ(g_pkt_bufs.size(), 2u);
    EXPECT_EQ(g_pkt_types, (std::vector<uint32_t>{WAL_TQM_PKTLOG_KIND, WAL_TQM_PKTLOG_KIND}));
    const uint32_t kStatus = hw_tqm::STATUS_WORDS * 4;
    for (size_t r = 0; r < 2; r++) {
        const std::vector<uint8_t> &b = g_pkt_bufs[r];
        const uint32_t n = r == 0 ? 6u : 1u;
        ASSERT_EQ(b.size(), WAL_TQM_PKTLOG_HEADROOM + 8u + n * kStatus);
        const uint8_t *rec = b.data() + WAL_TQM_PKTLOG_HEADROOM;
        uint32_t bytes = 0;
        memcpy(&bytes, rec + 4, 4);
        EXPECT_EQ(bytes, n * kStatus);
        for (uint32_t i = 0; i < n; i++) {
            uint32_t h = 0;
            memcpy(&h, rec + 8 + i * kStatus, 4);
            EXPECT_EQ((h >> 1) & 0x1FFu, 302u) << "the sync status of each command";
            EXPECT_EQ((h >> 10) & 0xFFFu, 72u);
        }
    }
    EXPECT_EQ(wal_tqm_pktlog_stats_get()->staged, 7u);
    /* The filter selects tag 302. */
    g_wal_tqm_pktlog_cfg.filter_tags[3] = 302;
    g_wal_tqm_pktlog_cfg.filter_mask = 1u << 3;
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(answer().size(), 1u);
    process_status();
    EXPECT_EQ(g_pkt_bufs.size(), 2u);
    EXPECT_EQ(wal_tqm_pktlog_stats_get()->filtered, 1u);
    g_wal_tqm_pktlog_cfg.filter_mask = 0;
    /* Without the class. */
    _wal_soc_register_pkt_info_handler(1u << 5, nullptr, 1);
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(answer().size(), 1u);
    process_status();
    EXPECT_EQ(g_pkt_bufs.size(), 2u);
    EXPECT_EQ(wal_tqm_pktlog_stats_get()->staged, 7u);
    /* No room: the record is dropped and logged. */
    _wal_soc_register_pkt_info_handler(WAL_TQM_PKTLOG_CLASS, nullptr, 1);
    wal_soc_pkt_info_provider_set([](uint32_t, uint32_t) -> void * { return nullptr; });
    const uint32_t seq = wlan_log_mem_written();
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(answer().size(), 1u);
    process_status();
    EXPECT_EQ(wal_tqm_pktlog_stats_get()->dropped, 1u);
    EXPECT_EQ(wlan_test::logs_since(seq, "Dropped tqm ppdu stats due to full QHEAP").size(), 1u);
    _wal_soc_unregister_pkt_info_handler();
    wal_soc_pkt_info_provider_set(nullptr);
    wal_tqm_pktlog_reset();
}

/* The transmit abort's step 6 flushes the pdev's TQM command queue (the
 * scheduler's of its MAC) only for a pdev whose completion context has the
 * flag, and not while the soc-wide multi-link switch is on. */
TEST_F(WalTqm, TheTransmitAbortFlushesThePdevsSchedulerQueueWithItsFlagAndTheSwitchOff)
{
    ASSERT_NE(pdev, nullptr);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    sched_tqm_cmdq_info *&slot = g_sched_tqm_cmdq_info[pdev->mac_id][pdev->chip_id];
    sched_tqm_cmdq_info *const saved = slot;
    sched_tqm_cmdq_info info{
        pdev->mac_id, pdev->chip_id, wal_tqm_cmdq_create(pdev->mac_id, SCHED_TQM_CMDQ_ID, pdev->mac_id, kSched, 0, 0)};
    wal_tqm_cmdq *q = info.cmdq;
    ASSERT_NE(q, nullptr);
    slot = &info;
    const uint32_t saved_flags = c->flags, saved_switch = g_tx_send_mlo_frameq_all;
    struct row {
        bool flag;
        uint32_t mlo_switch;
        bool flushed;
    };
    const row rows[] = {{false, 0, false}, {true, 1, false}, {true, 0, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::string(r.flag ? "flag" : "no flag") + (r.mlo_switch ? ", switch on" : ", switch off"));
        issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
        c->flags = r.flag ? saved_flags | TX_CTX_F_ABORT_TQM_FLUSH : saved_flags & ~TX_CTX_F_ABORT_TQM_FLUSH;
        g_tx_send_mlo_frameq_all = r.mlo_switch;
        kora_signal64_clear(threads.blk(kTqm)->sig, 1ull << WAL_TQM_SIG_FLUSH);
        const uint32_t before = q->stats->flush_req;
        tx_send_abort_step(pdev);
        EXPECT_EQ(q->stats->flush_req - before, r.flushed ? 1u : 0u);
        EXPECT_EQ((q->flags & WAL_TQM_CMDQ_F_FLUSH) != 0, r.flushed);
        EXPECT_EQ((kora_signal64_get(threads.blk(kTqm)->sig) >> WAL_TQM_SIG_FLUSH & 1u) != 0, r.flushed);
        *tx_send_abort_state_get(pdev) = tx_send_abort_state{};
    }
    /* The TQM thread completes it once the queue's records went out. */
    dispatch();
    on_thread(kTqm, [&] { wal_tqm_flush_cmdq_internal(q); });
    EXPECT_EQ(q->flags & WAL_TQM_CMDQ_F_FLUSH, 0u);
    c->flags = saved_flags;
    g_tx_send_mlo_frameq_all = saved_switch;
    slot = saved;
}

/* The TQM thread may finish a flush before its requester names the
 * callback (the threads run side by side): the callback still runs, once;
 * one named when nothing was left to flush runs at once. */
TEST_F(WalTqm, AFlushFinishedBeforeItsCallbackIsNamedStillNotifiesOnce)
{
    wal_tqm_cmdq *q = q_txde();
    static char tag[] = "late";
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    on_thread(kTxDe, [&] { wal_tqm_flush_cmdq(q); });
    EXPECT_EQ(answer().size(), 1u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(q->flags & WAL_TQM_CMDQ_F_FLUSH, 0u) << "the flush is over";
    EXPECT_EQ(run_callbacks(kTxDe), 0u);
    g_cb_log.clear();
    on_thread(kTxDe, [&] { wal_tqm_flush_cmdq_cb_set(q, record_cb, tag, kTxDe); });
    EXPECT_EQ(run_callbacks(kTxDe), 1u);
    EXPECT_EQ(g_cb_log, std::vector<std::string>{"late:0:0:0"});
    /* Nothing new to flush: the callback is posted at once, and only once. */
    g_cb_log.clear();
    on_thread(kTxDe, [&] {
        wal_tqm_flush_cmdq(q);
        wal_tqm_flush_cmdq_cb_set(q, record_cb, tag, kTxDe);
    });
    on_thread(kTqm, [&] { wal_tqm_flush_cmdq_internal(q); });
    EXPECT_EQ(run_callbacks(kTxDe), 1u);
    EXPECT_EQ(run_callbacks(kTxDe), 0u);
}

/* Two queues with records are served one record each per pass; a command
 * ring without room for another record stops the walk, and the records
 * follow once the hardware took the ring's commands. */
TEST_F(WalTqm, RoundRobinAndAFullCommandRing)
{
    wal_tqm_cmdq *a = q_txde();
    wal_tqm_cmdq *b = wal_tqm_cmdq_of_thread(1, 0);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 3; i++) {
        issue(a, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
        issue(b, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    }
    dispatch();
    auto cmds = answer();
    ASSERT_EQ(cmds.size(), 6u);
    std::vector<uint32_t> order;
    for (const auto &c : cmds)
        order.push_back(c[2] >> 28);
    EXPECT_TRUE(order == (std::vector<uint32_t>{1, 2, 1, 2, 1, 2}) ||
                order == (std::vector<uint32_t>{2, 1, 2, 1, 2, 1}));

    /* Four queues of 30 raw records each: more than the command ring holds
     * in 80-byte commands. */
    const uint32_t ring_bytes = cmd0.r->ring_sz * 4;
    const uint32_t fit = (ring_bytes - cmd0.r->entry_size * 4) / 80;
    uint32_t issued = 0;
    for (uint32_t owner : {kTxDe, 1u, 2u, kTqm}) {
        wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(owner, 0);
        ASSERT_NE(q, nullptr);
        for (int i = 0; i < 30; i++, issued++)
            issue(q, WAL_TQM_RAW_CMD, 0, 7);
    }
    ASSERT_GT(issued, fit);
    dispatch();
    /* The walk stopped with fewer than 80 bytes free. */
    EXPECT_EQ(answer().size(), fit);
    dispatch();
    EXPECT_EQ(answer().size(), issued - fit);
}

/* After a MAC reset the older generation's undispatched records are
 * dropped (each into the history) and the new ones stay. */
TEST_F(WalTqm, DiscardKeepsTheNewGeneration)
{
    wal_tqm_cmdq *q = q_txde();
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    issue(q, WAL_TQM_TID_QUEUE_CMD, 0, 7);
    wal_tqm_mac_reset_begin(0);
    wal_tqm_mac_reset_end(0);
    issue(q, WAL_TQM_QUEUE_DESC_CMD, 0, 7);
    const uint32_t idx0 = wal_tqm_ctxt_get()->discard_idx;
    on_thread(kTqm, [&] { wal_tqm_discard_commands(q); });
    EXPECT_EQ(wal_tqm_ctxt_get()->discard_idx, idx0 + 2);
    EXPECT_EQ(wal_tqm_ctxt_get()->discard_hist[idx0].type, WAL_TQM_CACHE_CTRL_CMD);
    EXPECT_EQ(wal_tqm_ctxt_get()->discard_hist[idx0 + 1].type, WAL_TQM_TID_QUEUE_CMD);
    EXPECT_EQ(wal_tqm_ctxt_get()->discard_hist[idx0].cmdq_id, q->cmdq_id);
    dispatch();
    auto cmds = answer();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ((cmds[0][0] >> 1) & 0x1FFu, 153u);
    /* The history wraps at 100. */
    for (int i = 0; i < 120; i++) {
        issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
        wal_tqm_mac_reset_end(0);
        on_thread(kTqm, [&] { wal_tqm_discard_commands(q); });
    }
    EXPECT_EQ(wal_tqm_ctxt_get()->discard_idx, (idx0 + 2 + 120) % 100);
    EXPECT_EQ(q->stats->discarded, 122u);
}

/* Discarded records behind a held one are released with it: the pending
 * count takes them in, the status frees every record of the queue. */
TEST_F(WalTqm, DiscardBehindAHeldRecordReleasesWithItsStatus)
{
    wal_tqm_cmdq *q = q_txde();
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(q->cmd_pending, 1u);
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    wal_tqm_mac_reset_begin(0);
    wal_tqm_mac_reset_end(0);
    on_thread(kTqm, [&] { wal_tqm_discard_commands(q); });
    EXPECT_EQ(q->cmd_pending, 3u);
    EXPECT_EQ(q->last_status_req_cmd->cmd_skip_count, 2u);
    EXPECT_EQ(answer().size(), 1u);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(ring_if_num_free(q->rif), (uint32_t)WAL_TQM_CMDQ_RECORDS);
}

/* A ring-1 queue releases each record when written; its status arrives on
 * status ring 1. */
TEST_F(WalTqm, RingOneQueueReleasesOnDispatch)
{
    wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(kSched, 1);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(cmd1.r, nullptr);
    on_thread(kSched, [&] { ASSERT_EQ(wal_tqm_send_cmd(q, 3, 1, 0, 0, 0, 1, nullptr, 1, 7), 0); });
    dispatch(1);
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(ring_if_num_free(q->rif), (uint32_t)WAL_TQM_CMDQ_RECORDS);
    std::vector<uint32_t> words;
    hw_tqm::tqm_complete(cmd1.m, st1.m, 0, &words);
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words[3], 0xFF1u | 1u << 12);
}

/* Statuses: generated MPDUs with execution status 3 are processed, with 1
 * or 2 only counted; every one still completes its record. */
TEST_F(WalTqm, GeneratedMpdusStatusByExecutionStatus)
{
    wal_tqm_cmdq *q = q_txde();
    for (uint32_t exec : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(exec);
        const uint32_t ok = wal_tqm_status_count(148), bad = wal_tqm_status_fail_count(148);
        issue(q, WAL_TQM_GEN_MPDUS_CMD, 1, 7);
        dispatch();
        answer(exec);
        process_status();
        const bool processed = exec == 0 || exec == 3;
        EXPECT_EQ(wal_tqm_status_count(148) - ok, processed ? 1u : 0u);
        EXPECT_EQ(wal_tqm_status_fail_count(148) - bad, processed ? 0u : 1u);
        EXPECT_EQ(q->cmd_pending, 0u);
    }
}

/* Matching: an acked-MPDU status sends the record's callback to its
 * thread as message 50; a generated-MPDUs status of the hardware's own
 * kind (word 6 bits 24-28 = 7, word 13 bit 31) names no command; a number
 * that is not the oldest held record's stops the image. */
TEST_F(WalTqm, StatusesMatchTheOldestHeldRecord)
{
    wal_tqm_cmdq *q = q_txde();
    static char tag[] = "acked";
    issue(q, WAL_TQM_ACKED_MPDU_CMD, 1, 7, [](wal_tqm_cmd *c) {
        c->u.c.arg[0] = 0x100;
        c->u.c.thread_id = kTxDe;
        c->u.c.cb = record_cb;
        c->u.c.cb_ctxt = tag;
    });
    dispatch();
    answer(2);
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(run_callbacks(kTxDe), 1u);
    EXPECT_EQ(g_cb_log, std::vector<std::string>{"acked:0:2:0"});

    issue(q, WAL_TQM_GEN_MPDUS_CMD, 1, 7);
    dispatch();
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[0] = 148u << 1 | 72u << 10;
    st[2] = q->last_status_req_cmd->id.word;
    st[6] = 7u << 24;
    st[13] = 1u << 31;
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    const uint32_t skipped = wal_tqm_ctxt_get()->glb.gen_mpdus_skipped;
    process_status();
    EXPECT_EQ(wal_tqm_ctxt_get()->glb.gen_mpdus_skipped - skipped, 1u);
    EXPECT_EQ(q->cmd_pending, 1u);

    st[2] ^= 1u; /* another sequence number */
    st[6] = 0;
    PLAT_EXPECT_STOP(wal_tqm_process_status(st), "Assertion WAL_TQM_CMD_NUMBER_MASK");
}

/* With the in-place drain on, a command ring whose free space is below its
 * share (all of it here) makes the dispatcher process status ring 0 itself. */
TEST_F(WalTqm, InPlaceDrainWhenTheCommandRingFills)
{
    wal_tqm_cmdq *q = q_txde();
    wal_tqm_ctxt_get()->drain_pct = 100;
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    answer();
    issue(q, WAL_TQM_CACHE_CTRL_CMD, 0, 7);
    dispatch();
    EXPECT_GE(wal_tqm_ctxt_get()->glb.inplace_drain_cnt, 1u);
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(wal_tqm_ctxt_get()->drain_in_progress, 0u);
}

/* The entrance ring takes 32-byte descriptors; a descriptor without a
 * buffer is refused; a full ring is tried 20 times and refused. */
TEST_F(WalTqm, EntranceRingDescriptors)
{
    dma_ring ent = attach_dma_ring(WAL_TQM_ENT_RING_NO, true);
    ASSERT_NE(ent.r, nullptr);
    const uint32_t before = wal_tqm_enqueue_count(0);
    EXPECT_EQ(wal_tqm_enqueue_frame(0x12'3456'7890ull, 1500, 0x41, 6, pdev), (uint32_t)WAL_TQM_ENQ_OK);
    std::vector<uint32_t> w;
    ASSERT_EQ(hw_tqm::consume(ent.m, &w), 1u);
    EXPECT_EQ(w, (std::vector<uint32_t>{0x34567890u, 0x12u, 1500u, 6u | 0x41u << 8, 0, 0, 0, 0}));
    EXPECT_EQ(wal_tqm_enqueue_frame(0, 1500, 0, 6, pdev), (uint32_t)WAL_TQM_ENQ_NO_BUF);
    const uint32_t room = ent.r->num_entries - 1;
    for (uint32_t i = 0; i < room; i++)
        ASSERT_EQ(wal_tqm_enqueue_frame(0x1000 + i, 64, 0, 0, pdev), (uint32_t)WAL_TQM_ENQ_OK);
    const uint64_t t0 = cmnos_time_us();
    EXPECT_EQ(wal_tqm_enqueue_frame(0x2000, 64, 0, 0, pdev), (uint32_t)WAL_TQM_ENQ_NO_ROOM);
    EXPECT_GE(cmnos_time_us() - t0, 19u * WAL_TQM_ENT_WAIT_US);
    EXPECT_EQ(wal_tqm_enqueue_count(0) - before, 1u + room);
}

/* Tag 304: the indication logs the counters, pauses the TCL rings (the
 * model sees the handshake) and arms the watch; at expiry a sum of 19200
 * re-arms it and 19199 resumes the rings and re-arms the threshold
 * register; the indication with a failed execution status stops. */
TEST_F(WalTqm, LinkDescriptorThresholdPausesTheTclRings)
{
    hw_tqm::install();
    hw_tcl::install();
    hw_tqm::load_link_desc_counters(10000, 9000, 200);
    on_thread(kTqm, [] { ASSERT_EQ(whal_tcl_srng_enable(1), 0u); });
    const uint32_t seq = wlan_log_mem_written();
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[0] = 304u << 1 | 72u << 10;
    st[5] = 3;
    hw_model::write_log_clear();
    on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    EXPECT_EQ(log_count(seq,
                        "Fired timer and paused TCL rings             ring link descriptor counters "
                        "mac0:%d mac1:%d mac2:%d sum:%d"),
              1u);
    EXPECT_EQ(wal_tqm_link_desc_watch_armed(), 1u);
    EXPECT_EQ(whal_tcl_mgmt_get()->tcl_srng_enable_bit_mask, 0u);
    bool tcl_written = false;
    for (const auto &w : hw_model::write_log())
        tcl_written |= (w.addr & 0xFFFF0000u) == 0xE5A40000u;
    EXPECT_TRUE(tcl_written);

    on_thread(kTqm, [] { wal_tqm_link_desc_watch_expiry(); });
    EXPECT_EQ(wal_tqm_link_desc_watch_armed(), 1u);
    EXPECT_EQ(log_count(seq, "Fired timer again             TQM link descriptor counter:%d"), 1u);
    hw_tqm::load_link_desc_counters(10000, 9000, 199);
    on_thread(kTqm, [] { wal_tqm_link_desc_watch_expiry(); });
    EXPECT_EQ(wal_tqm_link_desc_watch_armed(), 0u);
    EXPECT_EQ(log_count(seq, "TCL rings unpaused"), 1u);
    EXPECT_EQ(whal_tcl_mgmt_get()->tcl_srng_enable_bit_mask, 1u);
    EXPECT_EQ(hw_model::peek(WHAL_TQM_LINK_DESC_TSHD) >> 31, 1u);
    hw_tqm::uninstall();
    hw_tcl::uninstall();

    st[4] = 1u << 8;
    PLAT_EXPECT_STOP(wal_tqm_process_status(st), "Assertion exec == 0 && \\(st\\[5\\] & 3u\\) == 3u failed");
}

/* The recovery drain discards whole entries until an attempt finds the
 * ring empty; a delay of 0 or above the total stops without dividing. */
TEST_F(WalTqm, RecoveryDrainOfStatusRingZero)
{
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[0] = 292u << 1 | 72u << 10;
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    uint32_t n = 0;
    on_thread(kTqm, [&] { n = wal_tqm_drain_lowpri_status(100, 10); });
    EXPECT_EQ(n, 2u);
    for (uint32_t delay : {0u, 101u})
        PLAT_EXPECT_STOP(wal_tqm_drain_lowpri_status(100, delay), "Assertion wait failed");
}

/* The issuing operations: each record names its TID, whose descriptors the
 * builder reads when the dispatcher writes the command; the acked-MPDU
 * status brings the callback back to the issuing thread. */
TEST_F(WalTqm, IssuingOperationsWriteTheirTidsDescriptors)
{
    wal_tqm_cmdq *q = q_txde();
    test_tid tid(true);
    tid.t.msduq_bmap = 0x7u | 0x4u << 5; /* types 0-2 with data, type 2 being flushed */
    const uint64_t mpduq = test_tid::pa(tid.mpduq), msduq = test_tid::pa(tid.msduq);
    static char ack[] = "ack";
    const uint8_t bitmap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    on_thread(kTxDe, [&] {
        wal_tqm_tid_queue_cmd(q, &tid.t, 0);
        wal_tqm_gen_mpdus(q, &tid.t, 100, 4, 65000, 1, 1);
        wal_tqm_remove_mpdus(q, &tid.t, 2, 0, 0, 0, 0, 0);
        wal_tqm_acked_mpdu(q, &tid.t, 0x345, bitmap, 8, record_cb, ack, 1);
        wal_tqm_msdu_queue_cmd(q, &tid.t, 1, 0);
        wal_tqm_flush_cache(q, 0, 1, 0);
        wal_tqm_gen_list_params lp = {};
        lp.win_size = 64;
        lp.max_mpdus = 32;
        lp.stop_bytes = 5000;
        wal_tqm_gen_mpdu_list(q, &tid.t, &lp, 0);
    });
    dispatch();
    const auto cmds = answer();
    ASSERT_EQ(cmds.size(), 7u);
    struct row {
        uint32_t tag, word, lo_byte;
        uint64_t pa;
    };
    const row rows[] = {{299, 4, 20, mpduq},
                        {147, 4, 20, msduq},
                        {149, 5, 24, mpduq},
                        {221, 4, 20, mpduq},
                        {179, 4, 20, msduq},
                        {289, 4, 20, 0},
                        {145, 4, 20, mpduq}};
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const auto &c = cmds[i];
        EXPECT_EQ((c[0] >> 1) & 0x1FFu, rows[i].tag);
        EXPECT_EQ(c[rows[i].word], (uint32_t)rows[i].pa);
        EXPECT_EQ((c[rows[i].lo_byte / 4] >> 8 * (rows[i].lo_byte % 4)) & 0xFFu, (uint32_t)(rows[i].pa >> 32));
    }
    EXPECT_NE(mpduq, 0u);
    /* Generated MPDUs: two queue types with data, the first ratio of that
     * set, then the limits. */
    EXPECT_EQ((cmds[1][5] >> 8) & 0xFFu, wal_tqm_drain_ratio(2, 0));
    EXPECT_EQ(cmds[1][8], 100u | 4u << 16);
    EXPECT_EQ(cmds[1][9], 65000u | 1u << 31);
    /* Remove MPDU: sub-operation 2, count 0 = all. */
    EXPECT_EQ(cmds[2][4], 2u | 0xFFFu << 4);
    /* Acked MPDUs: start sequence and the 8-byte bitmap. */
    EXPECT_EQ(cmds[3][5] >> 12 & 0xFFFu, 0x345u);
    EXPECT_EQ(cmds[3][8], 0x04030201u);
    EXPECT_EQ(cmds[3][9], 0x08070605u);
    EXPECT_EQ(cmds[3][10], 0u);
    /* MSDU queue flag, flush of the whole cache, the list's window. */
    EXPECT_EQ(cmds[4][5], 1u << 8);
    EXPECT_EQ(cmds[5][5], 3u << 14 | 1u << 12);
    EXPECT_EQ(cmds[6][8] & 0x3FFu, 63u);
    EXPECT_EQ(cmds[6][9], 5000u);

    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(run_callbacks(kTxDe), 1u);
    EXPECT_EQ(g_cb_log, std::vector<std::string>{"ack:0:0:0"});
}

/* An ownership change of the queue head sends its remove command first. */
TEST_F(WalTqm, QueueHeadUpdateWithOwnershipChangeRemovesFirst)
{
    wal_tqm_cmdq *q = q_txde();
    test_tid tid(true);
    wal_tqm_mpduq_update u = {};
    u.mask = WAL_TQM_UPDATE_OWNERSHIP | 0x1u;
    u.ssn = 0x123;
    u.lsn = 0x456;
    u.queue_id = 0x1AB;
    on_thread(kTxDe, [&] {
        wal_tqm_update_mpdu_queue_head(q, &tid.t, &u, 1);
        u.mask = 0x1u;
        wal_tqm_update_mpdu_queue_head(q, &tid.t, &u, 1);
    });
    dispatch();
    const auto cmds = answer();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ((cmds[0][0] >> 1) & 0x1FFu, 149u);
    EXPECT_EQ((cmds[1][0] >> 1) & 0x1FFu, 336u);
    EXPECT_EQ(cmds[1][4], (uint32_t)test_tid::pa(tid.mpduq));
    EXPECT_EQ(cmds[1][5] & (1u << 9 | 1u << 14), 1u << 9 | 1u << 14);
    EXPECT_EQ(cmds[1][6], 0x123u | 0x456u << 16);
    EXPECT_EQ(cmds[1][8] >> 16 & 0x1FFu, 0x1ABu);
    EXPECT_EQ((cmds[2][0] >> 1) & 0x1FFu, 336u);
}

/* Remove and update records of a TID being removed whose queue descriptor
 * is gone, and flow records of a TID that bars their sub-operation, are
 * not written: they expect no status and ride on the record before them. */
TEST_F(WalTqm, RecordsOfRemovedTidsAreNotWritten)
{
    wal_tqm_cmdq *q = q_txde();
    test_tid gone(false), kept(true), plain(false);
    wal_tqm_tid_remove_mark(&gone.t);
    wal_tqm_tid_remove_mark(&kept.t);
    wal_tqm_tid_flow_op_block(&plain.t, 3, 1);
    auto *flow = reinterpret_cast<wal_tcl_flow *>(0x1000); /* never built */
    const uint32_t before = wal_tqm_not_sent_count();
    on_thread(kTxDe, [&] {
        wal_tqm_tid_queue_cmd(q, &kept.t, 1);               /* written, awaits its status */
        wal_tqm_remove_mpdus(q, &gone.t, 0, 0, 0, 0, 0, 1); /* not written */
        wal_tqm_mpduq_update u = {};
        u.mask = 0x2u;
        wal_tqm_update_mpdu_queue_head(q, &gone.t, &u, 1);   /* not written */
        wal_tqm_flow_cmd(q, flow, &plain.t, 3, 1);           /* not written */
        wal_tqm_remove_mpdus(q, &kept.t, 0, 0, 0, 0, 0, 0);  /* its descriptor is there: written */
        wal_tqm_remove_mpdus(q, &plain.t, 1, 0, 5, 0, 0, 0); /* not being removed: written */
    });
    dispatch();
    EXPECT_EQ(wal_tqm_not_sent_count() - before, 3u);
    EXPECT_EQ(q->cmd_pending, 6u);
    EXPECT_EQ(q->last_status_req_cmd->cmd_skip_count, 5u);
    const auto cmds = answer();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ((cmds[0][0] >> 1) & 0x1FFu, 299u);
    EXPECT_EQ(cmds[1][5], (uint32_t)test_tid::pa(kept.mpduq));
    EXPECT_EQ(cmds[2][4], 1u | 5u << 4);
    EXPECT_EQ(cmds[2][5], 0u); /* no descriptor: address 0 */
    process_status();
    EXPECT_EQ(q->cmd_pending, 0u);
    EXPECT_EQ(wal_tqm_oldest_held(q), nullptr);
    wal_tqm_tid_flow_op_block(&plain.t, 3, 0);
    EXPECT_EQ(plain.t.flag_byte5 & WAL_TQM_TID_B5_FLOW_OP3, 0u);
}

/* Ring-1 synchronisation statuses: the per-user register is written only
 * for a matching, finished, waiting entry; a MAC or user index outside the
 * image counts a lost synchronisation. */
TEST_F(WalTqm, RingOneSyncChecksItsIndexes)
{
    wal_tqm_sync_ent *e = wal_tqm_sync_ent_get(0, 5);
    ASSERT_NE(e, nullptr);
    struct tc {
        uint32_t mac, user, id, outstanding, state;
        bool written;
    };
    const tc cases[] = {
        {0, 5, 0x123, 0, 4, true},
        {0, 5, 0x124, 0, 4, false},
        {0, 5, 0x123, 1, 4, false},
        {0, 5, 0x123, 0, 3, false},
        {3, 5, 0x123, 0, 4, false},
    };
    for (const tc &c : cases) {
        *e = {0x123, c.outstanding, c.state, 0xCAFE, 0};
        const uint32_t lost = wal_tqm_ctxt_get()->glb.lost_sync, done = wal_tqm_sync_processed(0);
        uint32_t st[20] = {};
        st[6] = c.mac << 8 | c.user << 10 | c.id << 17;
        on_thread(kTqm, [&] { wal_tqm_process_hipri_status(st); });
        EXPECT_EQ(wal_tqm_sync_processed(0) - done, c.written ? 1u : 0u);
        EXPECT_EQ(wal_tqm_ctxt_get()->glb.lost_sync - lost, c.written ? 0u : 1u);
        EXPECT_EQ(e->state, c.written ? 3u : c.state);
    }
}

/* Remove statuses log what was removed from which peer and TID; an
 * update status counts for its queue, and a failed one stops the image
 * when the assert option asks it. */
TEST_F(WalTqm, RemoveAndUpdateStatusBodies)
{
    wal_tqm_cmdq *q = q_txde();
    test_tid tid(true);
    on_thread(kTxDe, [&] {
        wal_tqm_mpduq_update u = {};
        u.mask = 0x1u;
        wal_tqm_update_mpdu_queue_head(q, &tid.t, &u, 1);
    });
    dispatch();
    EXPECT_EQ(answer().size(), 1u);
    const uint32_t updates = q->stats->update_cnt;
    process_status();
    EXPECT_EQ(q->stats->update_cnt - updates, 1u);
    EXPECT_EQ(q->cmd_pending, 0u);

    const uint32_t seq = wlan_log_mem_written();
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[0] = 150u << 1 | 72u << 10;
    st[5] = 3u | 9u << 16;
    st[6] = 2;
    st[8] = WAL_TQM_QNUM_PEER_FORM | 5u << 8 | 6u << 4;
    on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    const auto drops = logs_since(seq,
                                  "DROP wal_tqm_process_remove_mpdu_status peer_id:%u tid:%u msdu_removed: %u "
                                  "mpdu_removed: %u flush_reason:%u");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(drops[0].args, drops[0].args + 5), (std::vector<uint32_t>{5, 6, 9, 3, 2}));
    st[4] = 1u << 8;
    on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    EXPECT_EQ(log_count(seq, "tqm: wal_tqm_process_remove_mpdu_status_wrapper: failure tqm_cmd_execution_status"), 1u);
    st[0] = 152u << 1 | 72u << 10;
    st[4] = 0;
    on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    EXPECT_EQ(log_count(seq, "DROP wal_tqm_process_remove_msdu_status peer_id:%u tid:%u msdu_removed: %u"), 1u);

    st[0] = 338u << 1 | 72u << 10;
    st[4] = 1u << 8;
    const uint32_t failed = wal_tqm_status_fail_count(338);
    on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    EXPECT_EQ(wal_tqm_status_fail_count(338) - failed, 1u);
    g_dbg_cmd_assert_bitmask = 1u << WAL_TQM_UPDATE_MPDUQ_CMD;
    PLAT_EXPECT_STOP(wal_tqm_process_status(st),
                     "Assertion !\\(g_dbg_cmd_assert_bitmask & \\(1 << WAL_TQM_UPDATE_MPDUQ_CMD\\)\\) failed");
    g_dbg_cmd_assert_bitmask = 0;
}

/* While multi-link operation is active, a routed status names a record
 * only when it comes from this chip or a partner. */
TEST_F(WalTqm, RoutedStatusesOfForeignChipsNameNoRecord)
{
    const wlfw_host_cap_req_msg cap =
        mlo_cap_test::cap_v1(0, 2, 0, {mlo_cap_test::chip(0, 1, 0, 1), mlo_cap_test::chip(1, 1, 1, 1)});
    platform_mlo_host_cap_parse(&cap);
    ASSERT_EQ(platform_mlo_is_enabled(), 1);
    wal_tqm_cmdq *q = q_txde();
    issue(q, WAL_TQM_SYNC_CMD, 1, 7);
    dispatch();
    ASSERT_EQ(q->cmd_pending, 1u);
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[2] = q->last_status_req_cmd->id.word;
    const uint32_t foreign = wal_tqm_ctxt_get()->glb.foreign_status;
    for (uint32_t src : {3u, 1u}) {
        SCOPED_TRACE(src);
        st[0] = 302u << 1 | 72u << 10 | src << 22 | 1u << 25;
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
        EXPECT_EQ(q->cmd_pending, src == 1 ? 0u : 1u);
    }
    EXPECT_EQ(wal_tqm_ctxt_get()->glb.foreign_status - foreign, 1u);
    platform_mlo_reset();
}

/* Interrupt 19 runs the transmit-abort synchronisation, which processes
 * status ring 1 completely; so does the transmit-abort step itself. */
TEST_F(WalTqm, InterruptNineteenProcessesStatusRingOne)
{
    uint32_t st[hw_tqm::STATUS_WORDS] = {};
    st[6] = 0 << 8 | 7u << 10 | 0x55u << 17; /* a sync status no entry waits for */
    ASSERT_EQ(hw_tqm::produce(st1.m, st, 1), 1u);
    ASSERT_EQ(hw_tqm::produce(st1.m, st, 1), 1u);
    const uint32_t lost = wal_tqm_ctxt_get()->glb.lost_sync;
    cmnos_intr_trigger(WAL_TQM_STATUS1_IRQ);
    EXPECT_EQ(wal_tqm_ctxt_get()->glb.lost_sync - lost, 2u);
    ASSERT_EQ(hw_tqm::produce(st1.m, st, 1), 1u);
    uint32_t out = 0;
    EXPECT_EQ(wal_tqm_txabort_sync(1, 0, &out), 0);
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(wlan_thread_txabort_tqm_sync(), 0);
    EXPECT_EQ(wal_tqm_ctxt_get()->glb.lost_sync - lost, 3u);
}

/* Queue numbers: the peer form, TID 31, and no number for TIDs 8-30 or a
 * queue type above 9; numbers from outside resolve to nothing unless they
 * name an allocated entry. */
TEST(WalTqmQueues, QueueNumbersEncodeAndResolve)
{
    struct tc {
        uint32_t peer, tid, qtype, qnum;
    };
    const tc cases[] = {
        {5, 0, 0, 0x80500u}, {0x7FF, 7, 9, 0xFFF79u}, {3, 31, 2, 0x800F2u}, {3, 8, 0, 0}, {3, 30, 0, 0}, {3, 1, 10, 0}};
    for (const tc &c : cases) {
        msduq_info m = {0, 0, c.peer | c.tid << 14 | c.qtype << 19 | 1u << 31};
        EXPECT_EQ(wal_tqm_msduq_id_encode(&m), c.qnum) << c.peer << "/" << c.tid << "/" << c.qtype;
    }
    msduq_info flow = {0x12345u, 0, 0};
    EXPECT_EQ(wal_tqm_msduq_id_encode(&flow), 0x12345u);

    const uint32_t idx = wal_tqm_alloc_msduq_info(9, 2, 1);
    ASSERT_NE(idx, (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    msduq_info *m = wal_tqm_msduq_info_at(idx);
    EXPECT_EQ(wal_tqm_msduq_info_get(wal_tqm_msduq_id_encode(m)), m);
    EXPECT_EQ(wal_tqm_msduq_info_get(idx), m); /* flow form: the pool index */
    const uint32_t idx31 = wal_tqm_alloc_msduq_info(9, 31, 4);
    EXPECT_EQ(wal_tqm_msduq_info_get(0x800F4u | 9u << 8), wal_tqm_msduq_info_at(idx31));
    /* TID 8, queue type 12, an unused peer and an index past the pool. */
    for (uint32_t bad : {0x80980u, 0x8092Cu, 0x80A21u, 0x7FFFFu})
        EXPECT_EQ(wal_tqm_msduq_info_get(bad), nullptr) << std::hex << bad;
    EXPECT_EQ(wal_tqm_alloc_msduq_info(9, 12, 0), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
}

/* A returned record leaves the peer-TID table and the lookups, is handed out
 * again before the pool's untouched elements, and cannot be returned twice. */
TEST(WalTqmQueues, ReturnedMsduQueueRecordsAreReused)
{
    const uint32_t free0 = wal_tqm_msduq_info_free_count();
    const uint32_t a = wal_tqm_alloc_msduq_info(40, 1, 3);
    const uint32_t b = wal_tqm_alloc_msduq_info(40, 31, 0);
    ASSERT_NE(a, (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    ASSERT_NE(b, (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    msduq_info *ma = wal_tqm_msduq_info_at(a);
    const uint32_t qnum = wal_tqm_msduq_id_encode(ma);
    EXPECT_EQ(wal_tqm_msduq_info_get(qnum), ma);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(40, 1, 3), a);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(40, 31, 0), b);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(40, 9, 0), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(WAL_TQM_PEER_TID_PEERS, 1, 3), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);

    EXPECT_FALSE(wal_tqm_msduq_info_busy(ma));
    ma->w1 = 1u << 31 | 0x5000u; /* a flag and a time, no MSDUs */
    EXPECT_FALSE(wal_tqm_msduq_info_busy(ma));
    ma->w1 |= 1u;
    EXPECT_TRUE(wal_tqm_msduq_info_busy(ma));

    wal_tqm_free_msduq_info(a);
    EXPECT_EQ(wal_tqm_msduq_info_at(a), nullptr);
    EXPECT_EQ(wal_tqm_msduq_info_get(qnum), nullptr);
    EXPECT_EQ(wal_tqm_msduq_info_get(a), nullptr); /* flow form */
    EXPECT_EQ(wal_tqm_peer_msduq_idx(40, 1, 3), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(40, 31, 0), b);
    const int trace = cmnos_error_trace_get()->index;
    wal_tqm_free_msduq_info(a);
    EXPECT_NE(cmnos_error_trace_get()->index, trace);
    EXPECT_EQ(wal_tqm_msduq_info_free_count(), free0 - 1);

    const uint32_t c = wal_tqm_alloc_msduq_info(41, 2, 2);
    EXPECT_EQ(c, a);
    EXPECT_EQ(wal_tqm_msduq_info_at(c)->w1, 0u);
    EXPECT_EQ(wal_tqm_peer_msduq_idx(41, 2, 2), c);
    wal_tqm_free_msduq_info(c);
    wal_tqm_free_msduq_info(b);
    EXPECT_EQ(wal_tqm_msduq_info_free_count(), free0);
}

/* A queue is announced once, as a trigger in the scheduler's TQM ring; a
 * trigger that finds the ring full stays listed and the drain ends after a
 * pass that takes nothing; the next drain hands it over. */
TEST_F(WalTqm, AnnouncementsToTheScheduler)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    auto take_all = [r] { return sched_trigger_test::trigger_ring_take(r); };
    uint32_t qword = 0;
    wal_tid tid{};
    wal_tqm_msduq a = {nullptr, 0, 0, 3, 2, 17, &qword, &tid};
    wal_tqm_msduq b = {nullptr, 0, 0, 3, 4, 17, &qword, &tid};
    wal_tqm_msduq_sched_trigger(&a);
    std::vector<sched_trigger_msg> got = take_all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sw_peer_id, 17u);
    EXPECT_EQ(got[0].msduq_idx, 2u);
    EXPECT_EQ(got[0].tid_num, 3u);
    EXPECT_EQ(got[0].tidq, &tid);
    EXPECT_EQ(qword, 1u << 17);
    EXPECT_EQ(a.flags & WAL_TQM_MSDUQ_F_LISTED, 0u);
    wal_tqm_msduq_sched_trigger(&a); /* announced already */
    EXPECT_TRUE(take_all().empty());

    const sched_trigger_msg filler = {1, 0, 0, nullptr, 0};
    while (sched_algo_trigger_msg_alloc(r, &filler, 0) == 0) {
    }
    wal_tqm_msduq_sched_trigger(&b);
    EXPECT_EQ(wal_tqm_trigger_list_len(0), 1u);
    EXPECT_NE(b.flags & WAL_TQM_MSDUQ_F_LISTED, 0u);
    EXPECT_EQ(take_all().size(), SCHED_TRIG_TQM_ENTRIES);
    wal_tqm_sched_trigger_drain();
    EXPECT_EQ(wal_tqm_trigger_list_len(0), 0u);
    got = take_all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msduq_idx, 4u);
}

/* A TID's first announcement names its first queue type that is active
 * and not being flushed, once: a second call while it is announced sends
 * nothing; a TID with no such queue, or without an owner, announces
 * nothing.  The peer's MAC picks the trigger list. */
TEST_F(WalTqm, ATidsFirstActiveQueueNotBeingFlushedIsAnnouncedOnce)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    (void)sched_trigger_test::trigger_ring_take(r);
    const struct {
        const char *what;
        uint32_t bmap;
        int qtype; /* -1: no trigger */
    } rows[] = {
        {"type 0 active", 0x1, 0},
        {"types 2 and 3 active", 0xC, 2},
        {"type 0 flushed, type 1 active", 0x1 | 0x20 | 0x2, 1},
        {"only type 4 active", 0x10, 4},
        {"every active type flushed", 0x3 | 0x60, -1},
        {"no active type", 0x0, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        qcache_peer e{};
        e.sw_peer_id = 23;
        wal_tid tid{};
        tid.owner = &e;
        tid.tid_info = (uint16_t)(5u << 5); /* TID 5 */
        tid.msduq_bmap = row.bmap;
        wal_tqm_tid_first_msduq_trigger(&tid);
        std::vector<sched_trigger_msg> got = sched_trigger_test::trigger_ring_take(r);
        if (row.qtype < 0) {
            EXPECT_TRUE(got.empty());
            EXPECT_EQ(tid.tqm_qword, 0u);
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].sw_peer_id, 23u);
        EXPECT_EQ(got[0].tid_num, 5u);
        EXPECT_EQ(got[0].msduq_idx, (uint32_t)row.qtype);
        EXPECT_EQ(got[0].tidq, &tid);
        EXPECT_EQ(tid.tqm_qword, 1u << (15 + row.qtype));
        wal_tqm_tid_first_msduq_trigger(&tid);
        EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty()) << "announced already";
    }
    wal_tid orphan{};
    orphan.msduq_bmap = 1;
    const uint32_t calls = wal_tqm_tid_first_msduq_trigger_count();
    wal_tqm_tid_first_msduq_trigger(&orphan);
    EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty());
    EXPECT_EQ(wal_tqm_tid_first_msduq_trigger_count(), calls);
}

/* The TQM thread announces the queues its add statuses bind while the
 * completion thread announces the queues its users left MSDUs in: two
 * threads announcing at the same moment each get every queue handed over
 * once, none lost to the other's record, list entry or ring slot. */
TEST_F(WalTqm, QueuesAnnouncedFromTwoThreadsAtOnceAreEachHandedOverOnce)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    (void)sched_trigger_test::trigger_ring_take(r);
    constexpr uint32_t kTids = 8, kRounds = 300;
    const uint32_t peers[2] = {23, 24};
    qcache_peer e[2]{};
    wal_tid tids[2][kTids]{};
    for (uint32_t s = 0; s < 2; s++) {
        e[s].sw_peer_id = (sw_peer_id_t)peers[s];
        for (uint32_t i = 0; i < kTids; i++) {
            tids[s][i].owner = &e[s];
            tids[s][i].tid_info = (uint16_t)(i << 5);
            tids[s][i].msduq_bmap = 1;
        }
    }
    for (uint32_t round = 0; round < kRounds; round++) {
        for (auto &side : tids)
            for (wal_tid &t : side)
                t.tqm_qword = 0;
        std::atomic<int> ready{0}, go{0};
        auto announce = [&](uint32_t s) {
            ready++;
            while (go.load() == 0) {
            }
            for (wal_tid &t : tids[s])
                wal_tqm_tid_first_msduq_trigger(&t);
        };
        std::thread a(announce, 0), b(announce, 1);
        while (ready.load() != 2) {
        }
        go = 1;
        a.join();
        b.join();
        std::map<std::pair<uint32_t, uint32_t>, int> seen;
        for (const sched_trigger_msg &m : sched_trigger_test::trigger_ring_take(r)) {
            EXPECT_EQ(m.tidq, &tids[m.sw_peer_id == peers[1] ? 1 : 0][m.tid_num & (kTids - 1)]) << round;
            seen[{m.sw_peer_id, m.tid_num}]++;
        }
        EXPECT_EQ(wal_tqm_trigger_list_len(0), 0u) << round;
        for (uint32_t s = 0; s < 2; s++)
            for (uint32_t i = 0; i < kTids; i++) {
                EXPECT_EQ((seen[{peers[s], i}]), 1) << "peer " << peers[s] << " TID " << i << ", round " << round;
                EXPECT_EQ(tids[s][i].tqm_qword, 1u << 15) << "peer " << peers[s] << " TID " << i << ", round " << round;
            }
        if (HasFailure())
            break;
    }
}

/* Every count of queue types with data, five included, has drain ratios. */
TEST(WalTqmQueues, DrainRatiosForOneToFiveQueueTypes)
{
    for (uint32_t n = 1; n <= WAL_TQM_TID_MSDUQ_TYPE_MAX; n++)
        for (uint32_t i = 0; i < n; i++)
            EXPECT_GT(wal_tqm_drain_ratio(n, i), 0u) << n << "/" << i;
    EXPECT_EQ(wal_tqm_drain_ratio(6, 0), 0u);
}

/* Deferred notifications: the host's peer bitmap marks and lists the TIDs
 * whose flags qualify, once; ids beyond the soc's peers are ignored;
 * message 192 re-notifies them and empties the list. */
class WalTqmDefer : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    void configure() override
    {
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_PEERS, 16);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, 32);
        cfg.max_peers = 16;
        wal_peer_create_state_get()->soc_opt &= ~0x2u;
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, vmac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
    }
    void TearDown() override
    {
        WalSocTest::TearDown();
        peer_create_restore();
    }
};

TEST_F(WalTqmDefer, HostPeerBitmapMarksQualifyingTids)
{
    wal_peer *p = nullptr, *p2 = nullptr;
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, mac2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x56};
    ASSERT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u);
    ASSERT_EQ(wal_peer_alloc(ap, &p2, mac2, nullptr, this, 0, pdev), 0u);
    ASSERT_NE(p->tid_head, nullptr);
    ASSERT_NE(p2->tid_head, nullptr);
    wal_tid *yes = p->tid_head, *no = p2->tid_head;
    __atomic_fetch_or(&yes->flags, 0x810000u | 1u << 9, __ATOMIC_SEQ_CST);
    __atomic_fetch_or(&no->flags, 0x810000u | 3u << 9, __ATOMIC_SEQ_CST); /* bits 9-10 are 3 */
    uint32_t bitmap[4] = {};
    for (wal_peer *q : {p, p2})
        bitmap[q->sw_peer_id / 32] |= 1u << (q->sw_peer_id % 32);
    bitmap[3] = 0xFFFFFFFFu; /* ids 96-127: beyond the soc's peers */
    EXPECT_EQ(wal_tqm_peers_defer_notify(bitmap, 4), 1u);
    EXPECT_NE(yes->flags & WAL_TQM_TID_DEFERRED, 0u);
    EXPECT_EQ(no->flags & WAL_TQM_TID_DEFERRED, 0u);
    EXPECT_EQ(wal_tqm_peers_defer_notify(bitmap, 4), 0u); /* listed once */
    EXPECT_EQ(wal_tqm_deferred_notify(), 1u);
    EXPECT_EQ(yes->flags & WAL_TQM_TID_DEFERRED, 0u);
    EXPECT_NE(yes->flags & WAL_TQM_TID_RENOTIFY, 0u);
    EXPECT_EQ(wal_tqm_deferred_notify(), 0u);
}

/* The queue slot map. */
TEST(WalTqmSlots, QueueIndexSelectsItsSlot)
{
    int t0, t1, t2, x0, x1;
    wal_tqm_tidq_slots c = {{&t0, &t1, &t2}, {&x0, &x1}};
    const std::pair<uint32_t, void *> rows[] = {
        {0, &t2}, {1, &x0}, {2, &x1}, {3, &t1}, {4, &t0}, {6, &t1}, {7, &t0}, {8, &t0}, {9, &t0}, {10, &t0}, {11, &t0}};
    for (const auto &r : rows)
        EXPECT_EQ(wal_txq_id_to_tidq(&c, r.first), r.second) << r.first;
    PLAT_EXPECT_STOP(wal_txq_id_to_tidq(&c, 5), "Assertion 0 failed");
}

}  // namespace

namespace {

/* Queue numbers of statuses resolve to the peers' TIDs: a real peer made
 * by the peer allocation, its TID found through the peer-form number and
 * through the flow form of an MSDU-queue record. */
class WalTqmResolve : public WalTqm {
protected:
    wal_vdev *ap = nullptr;
    wal_peer *p = nullptr;
    wal_tid *tid = nullptr;
    uint32_t tidno = 0;
    void configure() override
    {
        WalTqm::configure();
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_PEERS, 16);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, 32);
        cfg.max_peers = 16;
        wal_peer_create_state_get()->soc_opt &= ~0x2u;
    }
    void SetUp() override
    {
        WalTqm::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, vmac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x57};
        ASSERT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u);
        wal_get_qcache_peer(p->sw_peer_id)->type_flags |= QPEER_T_QOS; /* as the association leaves it */
        tidno = 3;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(p, tidno, &tid, 0), WAL_TID_ALLOC_OK);
        ASSERT_NE(tid, nullptr);
    }
    void TearDown() override
    {
        WalTqm::TearDown();
        peer_create_restore();
    }
    uint32_t qnum(uint32_t peer_id, uint32_t t, uint32_t qtype = 0) const
    {
        return WAL_TQM_QNUM_PEER_FORM | peer_id << 8 | (t == 31 ? 15u : t) << 4 | qtype;
    }
    static void status(uint32_t tag, uint32_t exec, const std::function<void(uint32_t *)> &fill)
    {
        uint32_t st[hw_tqm::STATUS_WORDS] = {};
        st[0] = tag << 1 | 72u << 10;
        st[4] = exec << 8;
        fill(st);
        on_thread(kTqm, [&] { wal_tqm_process_status(st); });
    }
};

TEST_F(WalTqmResolve, QueueNumbersResolveToTheLinksTid)
{
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    void *rec = this;
    ASSERT_EQ(wal_tqm_get_tid_info_from_flow_number(qnum(p->sw_peer_id, tidno, 2), li, &rec), 1u);
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(li[0].tid, tid);
    EXPECT_EQ(li[0].flags & WAL_TQM_TLI_VALID, WAL_TQM_TLI_VALID);
    EXPECT_EQ((li[0].flags >> 1) & 0xFFFFu, p->sw_peer_id);
    EXPECT_EQ(li[0].pdev_id, pdev->mac_id);
    EXPECT_EQ(li[0].links, 1u);
    EXPECT_EQ(li[0].qnum, qnum(p->sw_peer_id, tidno, 2));
    EXPECT_EQ(wal_tqm_last_tid_info()->tid, tid);

    /* The flow form names the pool element recorded for the peer's TID. */
    const uint32_t idx = wal_tqm_alloc_msduq_info(p->sw_peer_id, tidno, 1);
    ASSERT_NE(idx, WAL_TQM_MSDUQ_INFO_NONE);
    ASSERT_EQ(wal_tqm_get_tid_info_from_flow_number(idx, li, nullptr), 1u);
    EXPECT_EQ(li[0].tid, tid);
    EXPECT_EQ(li[0].info, wal_tqm_msduq_info_at(idx));
    wal_tqm_free_msduq_info(idx);

    /* Nothing for a TID the peer lacks, an unknown peer, a freed record,
     * or a peer being deleted. */
    const uint32_t other = tidno == 3 ? 4u : 3u;
    EXPECT_EQ(wal_tqm_get_tid_info_from_flow_number(qnum(p->sw_peer_id, other), li, nullptr),
              wal_peer_get_tid(p, other) != nullptr ? 1u : 0u);
    EXPECT_EQ(wal_tqm_get_tid_info_from_flow_number(qnum(31, tidno), li, nullptr), 0u);
    EXPECT_EQ(wal_tqm_get_tid_info_from_flow_number(idx, li, nullptr), 0u);
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tqm_get_tid_info_from_flow_number(qnum(p->sw_peer_id, tidno), li, nullptr), 0u);
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
}

/* Generated MPDUs count as pending on the TID and move its sequence base;
 * a failed status changes nothing; an unknown queue is counted and
 * logged.  A remove-MPDU status clears the removal its command set. */
TEST_F(WalTqmResolve, StatusBodiesUpdateTheResolvedTid)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint16_t pending = tid->num_mpdus_pending;
    const auto gen = [&](uint32_t tag, uint32_t exec, uint32_t qn) {
        status(tag, exec, [&](uint32_t *st) {
            st[5] = 5;
            st[6] = 9;
            st[9] = qn << 12;
            st[10] = 4094;
        });
    };
    gen(WAL_TQM_ST_GEN_MPDUS, 0, qnum(p->sw_peer_id, tidno));
    EXPECT_EQ(tid->num_mpdus_pending, pending + 5);
    EXPECT_EQ(tid->seq_base, (4094u + 5u) & 0xFFFu);
    gen(WAL_TQM_ST_GEN_MPDUS, 1, qnum(p->sw_peer_id, tidno));
    gen(WAL_TQM_ST_GEN_MPDUS_B, 3, qnum(p->sw_peer_id, tidno));
    EXPECT_EQ(tid->num_mpdus_pending, pending + 5);
    gen(WAL_TQM_ST_GEN_MPDUS, 3, qnum(p->sw_peer_id, tidno));
    EXPECT_EQ(tid->num_mpdus_pending, pending + 10);
    const uint32_t unresolved = wal_tqm_unresolved_count(WAL_TQM_ST_GEN_MPDUS);
    gen(WAL_TQM_ST_GEN_MPDUS, 0, qnum(30, tidno));
    EXPECT_EQ(wal_tqm_unresolved_count(WAL_TQM_ST_GEN_MPDUS) - unresolved, 1u);
    EXPECT_EQ(log_count(seq, "wal_tqm_process_gen_mpdus_status: Null ptid or tid->_state is NULL"), 1u);

    wal_tqm_cmdq *q = q_txde();
    on_thread(kTxDe, [&] { wal_tqm_remove_mpdus(q, tid, 0, 0, 1, 0, 0, 1); });
    EXPECT_NE(tid->flags & WAL_TQM_TID_F_REMOVE_PENDING, 0u);
    status(WAL_TQM_ST_REMOVE_MPDU, 0, [&](uint32_t *st) { st[8] = qnum(p->sw_peer_id, tidno); });
    EXPECT_EQ(tid->flags & WAL_TQM_TID_F_REMOVE_PENDING, 0u);
}

/* Generated MPDU lists on ring 0 count under their end reason (0-12);
 * the firmware's own list and an unresolved queue are counted apart. */
TEST_F(WalTqmResolve, GeneratedListsCountTheirEndReasons)
{
    const uint32_t seq = wlan_log_mem_written();
    const auto list = [&](uint32_t reason, uint32_t qn) {
        status(WAL_TQM_ST_GEN_MPDU_LIST, 0, [&](uint32_t *st) {
            st[6] = reason << 17;
            st[8] = qn;
        });
    };
    const uint32_t r12 = wal_tqm_gen_list_end_count(12), r2 = wal_tqm_gen_list_end_count(2);
    const uint32_t unresolved = wal_tqm_unresolved_count(WAL_TQM_ST_GEN_MPDU_LIST);
    list(2, qnum(p->sw_peer_id, tidno));
    list(12, qnum(p->sw_peer_id, tidno));
    list(13, qnum(p->sw_peer_id, tidno));
    EXPECT_EQ(wal_tqm_gen_list_end_count(2) - r2, 1u);
    EXPECT_EQ(wal_tqm_gen_list_end_count(12) - r12, 1u);
    EXPECT_EQ(wal_tqm_gen_list_end_count(13), 0u);
    list(2, 0xABCDu);
    list(2, qnum(30, tidno));
    EXPECT_EQ(wal_tqm_unresolved_count(WAL_TQM_ST_GEN_MPDU_LIST) - unresolved, 2u);
    EXPECT_EQ(log_count(seq, "mlo_link_ownership: failed to find ptid, can't update gen list counter, link id=%d"), 1u);
}

/* The flow helpers work on the hardware MSDU queue of a resolved context
 * once the firmware initialised it on the context's link: the update
 * tickles it unless the timestamp is within 2 of the last one (timestamps
 * below 21 always tickle), the empty mark takes it out of the pending
 * state, the clean-up mark sets bit 20.  The add-MSDU, update-flow and
 * (routed) flow-not-empty statuses drive the update. */
TEST_F(WalTqmResolve, FlowHelpersAndTheFlowStatusesTickleInitialisedQueues)
{
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t qn = qnum(p->sw_peer_id, tidno, 1);
    const uint32_t idx = wal_tqm_alloc_msduq_info(p->sw_peer_id, tidno, 1);
    ASSERT_NE(idx, WAL_TQM_MSDUQ_INFO_NONE);
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    ASSERT_EQ(wal_tqm_get_tid_info_from_flow_number(qn, li, nullptr), 1u);
    EXPECT_EQ(wal_tqm_msduq_info_index(li[0].info), idx);
    msduq_info outside = {};
    EXPECT_EQ(wal_tqm_msduq_info_index(&outside), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
    EXPECT_EQ(wal_tqm_msduq_info_index(nullptr), (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);

    const uint32_t not_init = wal_tqm_flow_not_init_count();
    EXPECT_EQ(wal_tqm_flow_update_helper(&li[0], 100), 0u);
    EXPECT_EQ(wal_tqm_flow_empty_helper(&li[0]), 0u);
    EXPECT_EQ(wal_tqm_flow_not_init_count() - not_init, 2u);
    EXPECT_EQ(log_count(seq, "wal_tqm_flow_update_helper not_init, fw_initialized:%x, counter:%x"), 1u);
    wal_tqm_msduq_link_init(idx, 0);

    const struct {
        uint32_t ts;
        uint32_t tickled;
    } ticks[] = {{100, 1}, {101, 0}, {102, 0}, {103, 1}, {10, 1}, {11, 1}, {0, 1}};
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.ts);
        const uint32_t n = wal_tx_setup_asked_get().tickle;
        EXPECT_EQ(wal_tqm_flow_update_helper(&li[0], t.ts), t.tickled);
        EXPECT_EQ(wal_tx_setup_asked_get().tickle - n, t.tickled);
        if (t.tickled) {
            EXPECT_EQ(wal_tx_setup_asked_get().tickle_msduq, idx);
        }
    }

    wal_tqm_hw_msduq *h = wal_tqm_hw_msduq_get(idx);
    ASSERT_NE(h, nullptr);
    const uint32_t mac = pdev->mac_id, pending = wal_tqm_hwq_state_count(mac, WAL_TQM_HWQ_PENDING);
    wal_tqm_hw_msduq_state_set(idx, mac, WAL_TQM_HWQ_PENDING);
    EXPECT_EQ(wal_tqm_hwq_state_count(mac, WAL_TQM_HWQ_PENDING), pending + 1);
    EXPECT_EQ(wal_tqm_flow_empty_helper(&li[0]), 1u);
    EXPECT_EQ(wal_tqm_hwq_state_count(mac, WAL_TQM_HWQ_PENDING), pending);
    EXPECT_EQ(h->word0 & WAL_TQM_HWQ_EMPTY, WAL_TQM_HWQ_EMPTY);
    EXPECT_NE(wal_tqm_msduq_info_at(idx)->w1 >> 12 & 0x7FFFFu, 0u);
    EXPECT_EQ(_set_flow_to_be_cleanup(&li[0], 0x77), 1u);
    EXPECT_EQ(h->word0 & WAL_TQM_HWQ_CLEANUP, WAL_TQM_HWQ_CLEANUP);
    EXPECT_EQ(log_count(seq, "peer_id=0x%x, _set_flow_to_be_cleanup:%x, tx_flow_number:%x,caller:%x"), 1u);

    /* The statuses: the queue number of add-MSDU and update-flow in word
     * 12, of flow-not-empty in word 13 (a partner chip's, routed). */
    const struct {
        const char *what;
        uint32_t tag, routed, refused, tickled, empty_after;
    } sts[] = {
        {"add MSDU", WAL_TQM_ST_ADD_MSDU, 0, 0, 1, 1},
        {"update refused", WAL_TQM_ST_UPDATE_FLOW, 0, 1, 0, 1},
        {"update", WAL_TQM_ST_UPDATE_FLOW, 0, 0, 1, 1},
        {"not empty, local", WAL_TQM_ST_FLOW_NOT_EMPTY, 0, 0, 0, 1},
        {"not empty, partner", WAL_TQM_ST_FLOW_NOT_EMPTY, 1, 0, 1, 0},
    };
    uint32_t ts = 1000;
    for (const auto &c : sts) {
        SCOPED_TRACE(c.what);
        ts += 10;
        const uint32_t n = wal_tx_setup_asked_get().tickle;
        status(c.tag, 0, [&](uint32_t *st) {
            if (c.routed)
                st[0] = c.tag << 1 | 72u << 10 | 1u << 25;
            st[3] = ts;
            st[5] = c.refused;
            st[12] = qn;
            st[13] = qn;
        });
        EXPECT_EQ(wal_tx_setup_asked_get().tickle - n, c.tickled);
        EXPECT_EQ(h->word0 & WAL_TQM_HWQ_EMPTY, c.empty_after);
    }
    EXPECT_EQ(log_count(seq,
                        "_wal_tqm_process_update_tx_msdu_flow_status tx_flow_number:%d "
                        "update_requirements_not_met:%d "),
              1u);
    /* A failed add-MSDU status is counted unless the debug option asks to
     * stop. */
    const uint32_t fails = wal_tqm_status_fail_count(WAL_TQM_ST_ADD_MSDU);
    status(WAL_TQM_ST_ADD_MSDU, 1, [&](uint32_t *st) { st[12] = qn; });
    EXPECT_EQ(wal_tqm_status_fail_count(WAL_TQM_ST_ADD_MSDU) - fails, 1u);
    const auto add_failed = [&](uint32_t opts, uint32_t exec) {
        g_wal_tqm_dbg_opts = opts;
        status(WAL_TQM_ST_ADD_MSDU, exec, [&](uint32_t *st) { st[12] = qn; });
    };
    PLAT_EXPECT_STOP(add_failed(WAL_TQM_FLOW_DBG_ADD_FAIL1, 1), "Assertion panic_check failed");
    PLAT_EXPECT_STOP(add_failed(WAL_TQM_FLOW_DBG_ADD_FAIL, 2), "Assertion panic_check failed");
    PLAT_EXPECT_STOP(
        {
            g_wal_tqm_dbg_opts = WAL_TQM_FLOW_DBG_UPDATE_ASSERT;
            status(WAL_TQM_ST_UPDATE_FLOW, 0, [&](uint32_t *st) {
                st[5] = 1;
                st[12] = qn;
            });
        },
        "Assertion !tlv->status.update_requirements_not_met failed");
    /* Each option stops only on its own failure. */
    add_failed(WAL_TQM_FLOW_DBG_ADD_FAIL, 1);
    EXPECT_EQ(wal_tqm_status_fail_count(WAL_TQM_ST_ADD_MSDU) - fails, 2u);
    g_wal_tqm_dbg_opts = 0;
    wal_tqm_free_msduq_info(idx);
}

/* The generated-MPDU command serves the TID's MSDU queue types with data
 * in turn from the type after the one served last, each with its drain
 * ratio of the set for the number of types with data; five types with
 * data take the set for five. */
TEST_F(WalTqmResolve, GeneratedMpduCommandsServeTheQueueTypesInTurn)
{
    ASSERT_NE(tid->tx, nullptr);
    wal_tid_tx saved = *tid->tx;
    const uint32_t saved_bmap = tid->msduq_bmap;
    sw_msduq fake[WAL_TQM_TID_MSDUQ_TYPE_MAX] = {};
    uint32_t qn[WAL_TQM_TID_MSDUQ_TYPE_MAX];
    uint32_t idx[WAL_TQM_TID_MSDUQ_TYPE_MAX];
    for (uint32_t qt = 0; qt < WAL_TQM_TID_MSDUQ_TYPE_MAX; qt++) {
        idx[qt] = wal_tqm_alloc_msduq_info(p->sw_peer_id, tidno, qt);
        ASSERT_NE(idx[qt], WAL_TQM_MSDUQ_INFO_NONE);
        qn[qt] = wal_tqm_msduq_id_encode(wal_tqm_msduq_info_at(idx[qt]));
        tid->tx->msduq[qt] = &fake[qt];
        tid->tx->msduq_hwq[qt] = (uint16_t)(idx[qt] + 1);
    }
    tid->tx->msduq_mask = 0x1F;
    const auto populate = [&](uint32_t bmap, std::vector<uint32_t> &slots) {
        tid->msduq_bmap = bmap;
        uint32_t w[16] = {};
        const uint32_t n = wal_tqm_populate_gen_mpdu_cmd(tid, 0x3FFF, 8, 60000, 1, w);
        EXPECT_EQ((w[5] >> 16) & 7u, n);
        EXPECT_EQ(w[8], 0x3FFFu | 8u << 16);
        EXPECT_EQ(w[9], 60000u | 1u << 31);
        slots.assign(w + 10, w + 10 + n);
        return w[5] >> 8 & 0xFFu;
    };
    std::vector<uint32_t> slots;
    EXPECT_EQ(populate(0x1F, slots), wal_tqm_drain_ratio(5, 0));
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < 5; i++)
        want.push_back(qn[i] | wal_tqm_drain_ratio(5, i) << 24);
    EXPECT_EQ(slots, want);
    EXPECT_EQ(wal_tqm_tid_gen_pending_types(tid), 5u);
    EXPECT_EQ(wal_tqm_tid_last_serviced_qtype(tid), 4u);

    /* Types 1 and 3 with data, type 3 being flushed too: only type 1. */
    populate(0x0A | 0x08 << 5, slots);
    EXPECT_EQ(slots, (std::vector<uint32_t>{qn[1] | wal_tqm_drain_ratio(1, 0) << 24}));
    /* Types 0, 1 and 3 with data, type 1 served last: 3, then 0, then 1. */
    populate(0x0B, slots);
    EXPECT_EQ(slots,
              (std::vector<uint32_t>{qn[3] | wal_tqm_drain_ratio(3, 0) << 24,
                                     qn[0] | wal_tqm_drain_ratio(3, 1) << 24,
                                     qn[1] | wal_tqm_drain_ratio(3, 2) << 24}));
    /* The configured maximum limits the set and the slots. */
    g_wal_tqm_drain_types_max = 2;
    populate(0x1F, slots);
    EXPECT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0] >> 24, wal_tqm_drain_ratio(2, 0));
    g_wal_tqm_drain_types_max = WAL_TQM_TID_MSDUQ_TYPE_MAX;

    *tid->tx = saved;
    tid->msduq_bmap = saved_bmap;
    for (uint32_t i : idx)
        wal_tqm_free_msduq_info(i);
}

/* A removal that moves the TID's queue ownership and an update that
 * carries the link ownership (mask bit 7 or 8) are reported to the TID's
 * scheduler thread as messages 169 and 168 once the TQM answered them;
 * ordinary removals and updates are not.  The handlers drop a message
 * whose peer is being deleted. */
TEST_F(WalTqmResolve, OwnershipStatusesReachTheTidsSchedulerThread)
{
    wal_tqm_cmdq *q = q_txde();
    const auto sched_msgs = [&](std::vector<uint32_t> &ids) {
        ids.clear();
        for (const msg &m : take(kSched)) {
            ids.push_back(m.id);
            if (m.payload.size() != 16)
                continue;
            uint64_t p1;
            uint32_t p2, p3;
            memcpy(&p1, m.payload.data(), 8);
            memcpy(&p2, m.payload.data() + 8, 4);
            memcpy(&p3, m.payload.data() + 12, 4);
            EXPECT_EQ(p1, (uint64_t)(uintptr_t)tid);
            EXPECT_EQ(p2, p->sw_peer_id);
            on_thread(kSched, [&] {
                if (m.id == WAL_ML_OWNERSHIP_CLEAR_MSG_ID)
                    ownership_clear_handler(nullptr, p1, p2, p3);
                else if (m.id == WAL_ML_TLT_UPDATE_STATUS_MSG_ID)
                    wal_ml_peer_tlt_update_status_msg_hdlr(nullptr, p1, p2, p3);
            });
        }
    };
    (void)take(kSched); /* what the peer's creation sent there */
    const uint32_t seq = wlan_log_mem_written();
    const wal_ml_peer_tlt_counts before = *wal_ml_peer_tlt_counts_get();
    std::vector<uint32_t> ids;
    on_thread(kTxDe, [&] {
        wal_tqm_remove_mpdus(q, tid, 0, 0, 0, 0, 0, 1);
        wal_tqm_remove_mpdus(q, tid, 0, WAL_TQM_REMOVE_LINK_OWN, 0, 0, 0, 1);
        wal_tqm_mpduq_update u = {};
        u.mask = 0x1;
        wal_tqm_update_mpdu_queue_head(q, tid, &u, 1);
        u.mask = 0x80;
        wal_tqm_update_mpdu_queue_head(q, tid, &u, 1);
    });
    dispatch();
    ASSERT_EQ(answer().size(), 4u);
    process_status();
    sched_msgs(ids);
    EXPECT_EQ(ids, (std::vector<uint32_t>{WAL_ML_OWNERSHIP_CLEAR_MSG_ID, WAL_ML_TLT_UPDATE_STATUS_MSG_ID}));
    const wal_ml_peer_tlt_counts &after = *wal_ml_peer_tlt_counts_get();
    EXPECT_EQ(after.ownership_clear - before.ownership_clear, 1u);
    EXPECT_EQ(after.update_status - before.update_status, 1u);
    EXPECT_EQ(log_count(seq, "tlt_dbg ownership_clear_handler (SA thread) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d"),
              1u);
    EXPECT_EQ(log_count(seq, "tlt_dbg: tqm_update_status ml_peer_id:%d, sw_peer_id=%u, tid_num:%d"), 1u);

    /* The peer starts its deletion before the handler runs: dropped. */
    on_thread(kTxDe, [&] { wal_tqm_remove_mpdus(q, tid, 0, WAL_TQM_REMOVE_OWN_UPDATE, 0, 0, 0, 1); });
    dispatch();
    ASSERT_EQ(answer().size(), 1u);
    process_status();
    qcache_peer *qp = wal_get_qcache_peer(p->sw_peer_id);
    __atomic_fetch_or(&qp->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    sched_msgs(ids);
    __atomic_fetch_and(&qp->qpeer_flags, ~QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    EXPECT_EQ(ids, (std::vector<uint32_t>{WAL_ML_OWNERSHIP_CLEAR_MSG_ID}));
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->dropped - before.dropped, 1u);
    EXPECT_EQ(wal_ml_peer_tlt_counts_get()->ownership_clear - before.ownership_clear, 1u);
}

/* Queue statistics and head updates copy what the TQM reports into the
 * resolved TID; a flow refresh answering a flow's command tickles the
 * flow's hardware queue. */
TEST_F(WalTqmResolve, QueueStatisticsHeadUpdatesAndFlowRefreshes)
{
    const uint32_t flagged = wal_tqm_mpdu_stats_flagged();
    status(WAL_TQM_ST_MPDU_STATS, 0, [&](uint32_t *st) {
        st[5] = 17;
        st[6] = 40;
        st[11] = qnum(p->sw_peer_id, tidno);
    });
    EXPECT_EQ(tid->num_mpdus_pending, 17u);
    EXPECT_EQ(tid->hw_count, 40u);
    EXPECT_EQ(wal_tqm_mpdu_stats_flagged() - flagged, 1u) << "byte 46 bit 3 is the peer form's bit 19";
    status(WAL_TQM_ST_MPDU_STATS, 1, [&](uint32_t *st) {
        st[5] = 3;
        st[11] = qnum(p->sw_peer_id, tidno);
    });
    EXPECT_EQ(tid->num_mpdus_pending, 17u) << "a failed status changes nothing";
    status(WAL_TQM_ST_HEAD_UPDATE, 0, [&](uint32_t *st) {
        st[8] = qnum(p->sw_peer_id, tidno);
        st[9] = 0x1ABC;
    });
    EXPECT_EQ(tid->seq_base, 0xABCu);
    const uint32_t unresolved = wal_tqm_unresolved_count(WAL_TQM_ST_HEAD_UPDATE);
    status(WAL_TQM_ST_HEAD_UPDATE, 0, [&](uint32_t *st) { st[8] = qnum(30, tidno); });
    EXPECT_EQ(wal_tqm_unresolved_count(WAL_TQM_ST_HEAD_UPDATE) - unresolved, 1u);

    wal_tcl_flow *flow = wal_peer_alloc_msduq(pdev, p, tidno, 1);
    ASSERT_NE(flow, nullptr);
    wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(flow);
    ASSERT_NE(rec, nullptr);
    const uint32_t idx = wal_tqm_alloc_msduq_info(p->sw_peer_id, tidno, 1);
    ASSERT_NE(idx, WAL_TQM_MSDUQ_INFO_NONE);
    wal_tqm_msduq_link_init(idx, 0);
    rec->hw_flow_no = (uint16_t)idx;
    wal_tqm_cmdq *q = q_txde();
    on_thread(kTxDe, [&] { wal_tqm_flow_cmd(q, flow, nullptr, 3, 1); });
    dispatch();
    const wal_tqm_cmd *held = wal_tqm_oldest_held(q);
    ASSERT_NE(held, nullptr);
    const uint32_t number = held->id.word, n = wal_tx_setup_asked_get().tickle;
    status(WAL_TQM_ST_FLOW_REFRESH, 0, [&](uint32_t *st) {
        st[2] = number;
        st[3] = 5000;
    });
    EXPECT_EQ(wal_tx_setup_asked_get().tickle - n, 1u);
    EXPECT_EQ(wal_tx_setup_asked_get().tickle_msduq, idx);
    EXPECT_EQ(wal_tqm_oldest_held(q), nullptr) << "the status completed the flow's command";
    wal_tqm_free_msduq_info(idx);
}

/* A list for the hardware scheduler on status ring 1 fills the prepared
 * slot its TID's user asked for, when the parity matches; the firmware's
 * own lists and lists of another kind are only recorded; a TID without a
 * waiting slot, a wrong parity or an unknown queue fill nothing. */
/* Of status ring 1, the generated lists that are only recorded (the
 * firmware's own, another kind) go to the packet log, handed over on
 * "WLAN_TQM"; a list that fills a slot does not. */
TEST_F(WalTqmResolve, RingOneListsOnlyRecordedGoToThePacketLog)
{
    wal_tqm_pktlog_reset();
    g_pkt_bufs.clear(), g_pkt_bufs.reserve(4), g_pkt_types.clear();
    wal_soc_pkt_info_provider_set(pkt_room);
    _wal_soc_register_pkt_info_handler(WAL_TQM_PKTLOG_CLASS, nullptr, 1);
    const auto list = [&](uint32_t qn, uint32_t kind) {
        uint32_t st[hw_tqm::STATUS_WORDS] = {};
        st[0] = WAL_TQM_ST_GEN_MPDU_LIST << 1 | 72u << 10;
        st[8] = qn;
        st[9] = 5;
        st[11] = kind | 1u << 3;
        /* Off "WLAN_TQM" the staged list waits for a hand-over there. */
        const size_t had = g_pkt_bufs.size();
        on_thread(kHiTqm, [&] {
            wal_tqm_process_hipri_status(st);
            wal_tqm_stats_flush();
        });
        EXPECT_EQ(g_pkt_bufs.size(), had);
        on_thread(kTqm, [] { wal_tqm_stats_flush(); });
    };
    ASSERT_TRUE(wal_tqm_prep_list_arm(pdev->mac_id, 7, tid, 1));
    list(WAL_TQM_GEN_LIST_OWN, WAL_TQM_LIST_KIND_HWSCH);
    list(qnum(p->sw_peer_id, tidno), 2);
    list(qnum(p->sw_peer_id, tidno), WAL_TQM_LIST_KIND_HWSCH);
    EXPECT_EQ(wal_tqm_prep_list_get(pdev->mac_id, 7)->state, WAL_TQM_PREP_READY);
    ASSERT_EQ(g_pkt_bufs.size(), 2u) << "the two recorded lists, one record each";
    for (size_t i = 0; i < 2; i++) {
        uint32_t qn = 0, kind = 0;
        memcpy(&qn, g_pkt_bufs[i].data() + WAL_TQM_PKTLOG_HEADROOM + 8 + 8 * 4, 4);
        memcpy(&kind, g_pkt_bufs[i].data() + WAL_TQM_PKTLOG_HEADROOM + 8 + 11 * 4, 4);
        EXPECT_EQ(qn, i == 0 ? WAL_TQM_GEN_LIST_OWN : qnum(p->sw_peer_id, tidno));
        EXPECT_EQ(kind & 7u, i == 0 ? WAL_TQM_LIST_KIND_HWSCH : 2u);
    }
    _wal_soc_unregister_pkt_info_handler();
    wal_soc_pkt_info_provider_set(nullptr);
    wal_tqm_pktlog_reset();
}

TEST_F(WalTqmResolve, RingOneListsFillThePreparedSlotOfTheirUser)
{
    const wal_tqm_ring1_list_counts before = *wal_tqm_ring1_list_counts_get();
    const auto list = [&](uint32_t qn, uint32_t kind, uint32_t parity) {
        uint32_t st[hw_tqm::STATUS_WORDS] = {};
        st[0] = WAL_TQM_ST_GEN_MPDU_LIST << 1 | 72u << 10;
        st[5] = 6000;
        st[7] = 100u | 104u << 16;
        st[8] = qn;
        st[9] = 5;
        st[11] = kind | parity << 3;
        on_thread(kTqm, [&] { wal_tqm_process_hipri_status(st); });
    };
    wal_tqm_prep_list *slot = wal_tqm_prep_list_get(pdev->mac_id, 7);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(wal_tqm_prep_list_get(WAL_TQM_MACS_MAX, 0), nullptr);
    EXPECT_EQ(wal_tqm_prep_list_get(0, WAL_TQM_SYNC_USERS), nullptr);
    ASSERT_TRUE(wal_tqm_prep_list_arm(pdev->mac_id, 7, tid, 1));
    EXPECT_FALSE(wal_tqm_prep_list_arm(pdev->mac_id, 7, tid, 1)) << "a waiting slot is not armed again";

    struct tc {
        const char *what;
        uint32_t qn, kind, parity;
    };
    const tc refused[] = {
        {"own list", WAL_TQM_GEN_LIST_OWN, WAL_TQM_LIST_KIND_HWSCH, 1},
        {"another kind", qnum(p->sw_peer_id, tidno), 2, 1},
        {"wrong parity", qnum(p->sw_peer_id, tidno), WAL_TQM_LIST_KIND_HWSCH, 0},
        {"unknown peer", qnum(30, tidno), WAL_TQM_LIST_KIND_HWSCH, 1},
    };
    for (const tc &c : refused) {
        SCOPED_TRACE(c.what);
        list(c.qn, c.kind, c.parity);
        EXPECT_EQ(slot->state, WAL_TQM_PREP_WAIT);
        EXPECT_EQ(slot->mpdu_cnt, 0u);
    }
    list(qnum(p->sw_peer_id, tidno), WAL_TQM_LIST_KIND_HWSCH, 1);
    EXPECT_EQ(slot->state, WAL_TQM_PREP_READY);
    EXPECT_EQ(slot->mpdu_cnt, 5u);
    EXPECT_EQ(slot->ssn, 100u);
    EXPECT_EQ(slot->lsn, 104u);
    EXPECT_EQ(slot->bytes, 6000u);
    /* Published once: a second list for the TID finds no waiting slot. */
    list(qnum(p->sw_peer_id, tidno), WAL_TQM_LIST_KIND_HWSCH, 1);
    const wal_tqm_ring1_list_counts &after = *wal_tqm_ring1_list_counts_get();
    EXPECT_EQ(after.filled - before.filled, 1u);
    EXPECT_EQ(after.recorded - before.recorded, 2u);
    EXPECT_EQ(after.parity - before.parity, 1u);
    EXPECT_EQ(after.unresolved - before.unresolved, 1u);
    EXPECT_EQ(after.no_slot - before.no_slot, 1u);
    EXPECT_TRUE(wal_tqm_prep_list_arm(pdev->mac_id, 7, tid, 0)) << "the reader rearms a published slot";
}

}  // namespace

namespace {

/* The host's TQM statistics count what the statuses say, per MAC named in
 * the command number (bits 17-18) and globally. */
TEST_F(WalTqmResolve, StatusesCountIntoTheBlocksOfTheirMac)
{
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(0);
    ASSERT_NE(ps, nullptr);
    memset(ps, 0, sizeof(*ps));
    wal_tqm_glb_stats *g = wal_tqm_glb_stats_get();
    const wal_tqm_glb_stats before = *g;
    const auto gen = [&](uint32_t exec, uint32_t mpdus, uint32_t qn, uint32_t mac) {
        status(WAL_TQM_ST_GEN_MPDUS, exec, [&](uint32_t *st) {
            st[2] = mac << WAL_TQM_NUM_MAC_SHIFT;
            st[5] = mpdus;
            st[6] = 2 * mpdus;
            st[9] = qn << 12;
        });
    };
    gen(0, 5, qnum(p->sw_peer_id, tidno), 0);
    gen(0, 1100, qnum(p->sw_peer_id, tidno), 0);
    gen(1, 3, qnum(p->sw_peer_id, tidno), 0);
    gen(0, 1, qnum(30, tidno), 0);
    EXPECT_EQ(ps->gen_status, 3u);
    EXPECT_EQ(ps->gen_failed, 1u);
    EXPECT_EQ(ps->gen_mpdus, 1106u);
    EXPECT_EQ(ps->gen_msdus_used, 2212u);
    EXPECT_EQ(ps->gen_unresolved, 1u);
    EXPECT_EQ(ps->gen_hist[wal_tqm_gen_hist_bucket(5)], 1u);
    EXPECT_EQ(ps->gen_hist[WAL_TQM_GEN_HIST - 1], 1u); /* 1024 and more */
    EXPECT_EQ(ps->exec_status[0], 3u);
    EXPECT_EQ(ps->exec_status[1], 1u);
    status(WAL_TQM_ST_GEN_MPDU_LIST, 0, [&](uint32_t *st) {
        st[6] = 4u << 17;
        st[8] = qnum(p->sw_peer_id, tidno);
        st[9] = 40;
    });
    EXPECT_EQ(ps->list_status, 1u);
    EXPECT_EQ(ps->list_mpdus, 40u);
    EXPECT_EQ(ps->list_end[4], 1u);
    EXPECT_EQ(ps->list_hist[3], 1u); /* 32-127 */
    status(WAL_TQM_ST_REMOVE_MPDU, 0, [&](uint32_t *st) {
        st[5] = 7u << 16 | 3u;
        st[8] = qnum(p->sw_peer_id, tidno);
    });
    EXPECT_EQ(ps->remove_mpdu_status, 1u);
    EXPECT_EQ(ps->mpdus_removed, 3u);
    EXPECT_EQ(ps->msdus_removed_mpdu, 7u);
    /* A MAC beyond the blocks counts globally only. */
    gen(0, 2, qnum(p->sw_peer_id, tidno), 3);
    EXPECT_EQ(ps->gen_status, 3u);
    EXPECT_EQ(g->mac_unknown - before.mac_unknown, 1u);
    EXPECT_EQ(g->ring0_entries - before.ring0_entries, 7u);
    EXPECT_EQ(g->failed - before.failed, 1u);
    /* The unknown queue, and the three whose TID has no MSDU queue. */
    EXPECT_EQ(g->unresolved - before.unresolved, 4u);
    EXPECT_EQ(g->by_kind[wal_tqm_st_kind_index(WAL_TQM_ST_GEN_MPDUS)] -
                  before.by_kind[wal_tqm_st_kind_index(WAL_TQM_ST_GEN_MPDUS)],
              5u);
    EXPECT_EQ(wal_tqm_st_kind_index(143), WAL_TQM_ST_KINDS);
}

/* A dispatched record counts under its type in its queue's MAC. */
TEST_F(WalTqmResolve, DispatchCountsEachRecordUnderItsType)
{
    wal_tqm_pdev_stats *ps = wal_tqm_pdev_stats_get(0);
    memset(ps, 0, sizeof(*ps));
    const uint32_t sent = wal_tqm_glb_stats_get()->dispatched;
    issue(q_txde(), WAL_TQM_TID_QUEUE_CMD, 0, WAL_TQM_DST_CHIP_NONE);
    dispatch();
    EXPECT_EQ(ps->cmd_by_type[WAL_TQM_TID_QUEUE_CMD], 1u);
    EXPECT_EQ(wal_tqm_glb_stats_get()->dispatched - sent, 1u);
}

TEST(WalTqmStatsBuckets, PowersOfTwoAndListSizes)
{
    const uint32_t gen[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {1023, 10}, {1024, 11}, {65535, 11}};
    for (const auto &c : gen)
        EXPECT_EQ(wal_tqm_gen_hist_bucket(c[0]), c[1]) << c[0];
    const uint32_t list[][2] = {{0, 0}, {1, 0}, {2, 1}, {7, 1}, {8, 2}, {31, 2}, {32, 3}, {127, 3}, {128, 4}};
    for (const auto &c : list)
        EXPECT_EQ(wal_tqm_list_hist_bucket(c[0]), c[1]) << c[0];
}

}  // namespace

namespace {

/* The debug test's acked-MPDU command: only on the TID's own thread; the
 * window's start and bitmap reach the TQM, whose status brings the
 * callback back to that thread as message 50, which releases the TID's
 * block of module 19. */
TEST_F(WalTqmResolve, AckedMpdusOfTheWindowComeBackToTheTidsThread)
{
    wal_tidq *tq = tid->tx->tidq;
    ASSERT_NE(tq, nullptr);
    void *saved = tq->tqm_desc;
    if (saved == nullptr || static_cast<wal_tqm_queue_desc *>(saved)->ba_win == nullptr) {
        EXPECT_EQ(wal_tqm_test_tqm_ack_mpdus(p, tidno), 3u) << "a TID without a window";
    }
    wal_tid_ba_win win{};
    win.start_sn = 100;
    win.bitmap = 0x00000000000000FFull;
    wal_tqm_queue_desc desc{};
    desc.ba_win = &win;
    tq->tqm_desc = &desc;
    const uint32_t owner = WAL_TID_THREAD(tid);
    const uint32_t other = owner == kTqm ? kTxDe : kTqm;
    uint32_t rc = 0;
    on_thread(other, [&] { rc = wal_tqm_test_tqm_ack_mpdus(p, tidno); });
    EXPECT_EQ(rc, 3u);
    EXPECT_EQ(wal_tqm_test_tqm_ack_mpdus(p, 30), 3u) << "a TID the peer lacks";
    const uint32_t seq = wlan_log_mem_written();
    on_thread(owner, [&] { rc = wal_tqm_test_tqm_ack_mpdus(p, tidno); });
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(log_count(seq, "TQM_DBG: wal_tqm_test_tqm_ack_mpdus: tid_tx->win_size_o: %d"), 1u);
    EXPECT_EQ(log_count(seq, "TQM_DBG: wal_tqm_ack_mpdus: sw_peer_id: %d, tid_num: %d, tid_ssn: %d(0x%x)"), 1u);
    dispatch();
    auto cmds = answer();
    ASSERT_EQ(cmds.size(), 1u);
    /* Type 7 (tag 221): the start sequence number and the bitmap's first
     * word as the model read them. */
    EXPECT_EQ(cmds[0][0] >> 1 & 0x1FFu, 221u);
    process_status();
    tq->tqm_desc = saved;
    EXPECT_EQ(run_callbacks(owner), 1u);
    EXPECT_EQ(log_count(seq,
                        "TQM_DBG: wal_tqm_cleaup_transmitted_mpdus_cb_func: curr thread_id: %d, *ctxt[ptid]: 0x%08X, "
                        "data_val: %ld, tqm_cmd_execution_status: %ld, cmd_execution_code: %ld"),
              1u);
}

}  // namespace

namespace {

/* The acked-MPDU command of the TID the debug selection names is dumped
 * with its start sequence number; another TID's, or any with the
 * selection off, is not. */
TEST_F(WalTqmResolve, AckedMpduCommandsOfTheSelectedTidAreDumped)
{
    wal_tidq *tq = tid->tx->tidq;
    ASSERT_NE(tq, nullptr);
    void *saved = tq->tqm_desc;
    wal_tid_ba_win win{};
    win.start_sn = 321;
    win.bitmap = 0x3ull;
    wal_tqm_queue_desc desc{};
    desc.ba_win = &win;
    tq->tqm_desc = &desc;
    const uint32_t owner = WAL_TID_THREAD(tid);
    const char *head = "TQM_DBG:  wal_tqm_dbg_dump_acked_mpdu TQM CMD Number: 0x%08X";
    struct sel_case {
        const char *what;
        wal_tqm_dbg_sel sel;
        uint32_t dumps;
    };
    const sel_case cases[] = {
        {"this peer and TID", {p->sw_peer_id, (uint8_t)tidno, 1}, 1},
        {"another TID", {p->sw_peer_id, (uint8_t)(tidno + 1), 1}, 0},
        {"another peer", {(uint16_t)(p->sw_peer_id + 1), (uint8_t)tidno, 1}, 0},
        {"selection off", {p->sw_peer_id, (uint8_t)tidno, 0}, 0},
    };
    for (const sel_case &c : cases) {
        SCOPED_TRACE(c.what);
        g_wal_tqm_dbg_sel = c.sel;
        const uint32_t seq = wlan_log_mem_written();
        uint32_t rc = 1;
        on_thread(owner, [&] { rc = wal_tqm_test_tqm_ack_mpdus(p, tidno); });
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(log_count(seq, head), c.dumps);
        const auto ssn = log_records::of(seq, "TQM_DBG:  acked_mpdu_info->ssn: %d");
        ASSERT_EQ(ssn.size(), c.dumps);
        if (c.dumps != 0)
            EXPECT_EQ(ssn[0][0], 321u);
        dispatch();
        (void)answer();
        process_status();
        (void)run_callbacks(owner);
    }
    g_wal_tqm_dbg_sel = wal_tqm_dbg_sel{};
    tq->tqm_desc = saved;
}

/* The WAL debug module's acked-MPDU test (module 3 command 232,
 * sub-command 1, {peer, TID}) on a TID whose TQM queue has a block-ack
 * window: the TID is blocked for module 19, and once the block is in place
 * the command logs the window's bitmap words, has the TQM mark those MPDUs
 * acknowledged on the TID's MPDU queue and flushes the TID; the TQM's
 * answer releases the block. */
class WalTqmAckedUt : public WalTqmResolve {
protected:
    void SetUp() override
    {
        WalTqmResolve::SetUp();
        if (HasFatalFailure())
            return;
        wal_ut_cmd_state_reset();
        hw_tqm::clear();
        ASSERT_EQ(WAL_TID_THREAD(tid), kTxDe) << "the TID's thread is a stand-in the test runs";
        desc = static_cast<wal_tqm_queue_desc *>(tid->tx->tidq->tqm_desc);
        ASSERT_NE(desc, nullptr);
        saved = desc->ba_win;
    }
    void TearDown() override
    {
        if (desc != nullptr)
            desc->ba_win = saved;
        wal_ut_cmd_state_reset();
        g_wal_tqm_dbg_sel = wal_tqm_dbg_sel{};
        WalTqmResolve::TearDown();
    }
    /* The host's words, sent on the TID's thread, and the pause's messages
     * run until none is left. */
    void acked_test(uint32_t sw_peer_id, uint32_t t)
    {
        std::vector<uint32_t> w = {3u << 8 | 232u, 1, 0, sw_peer_id, t};
        on_thread(kTxDe, [&] { unit_test_cmd((uint32_t)w.size(), w.data(), ap->vdev_id); });
        (void)pause_pump(threads, {kTxDe});
    }
    uint32_t blocked() const
    {
        return tid->tx->pause.block_module_id_map & wal_tx_pause_module_bit(WAL_TQM_DBG_BLOCK_MODULE);
    }
    /* The commands the TQM takes and answers, and the answers run back on
     * the TID's thread. */
    std::vector<std::vector<uint32_t>> tqm_round()
    {
        dispatch();
        auto cmds = answer();
        process_status();
        (void)run_callbacks(kTxDe);
        (void)pause_pump(threads, {kTxDe});
        return cmds;
    }
    static size_t tagged(const std::vector<std::vector<uint32_t>> &cmds, uint32_t tag)
    {
        size_t n = 0;
        for (const auto &c : cmds)
            n += ((c[0] >> 1) & 0x1FFu) == tag;
        return n;
    }

    wal_tqm_queue_desc *desc = nullptr;
    wal_tid_ba_win *saved = nullptr;
};

TEST_F(WalTqmAckedUt, TheTidIsBlockedItsBitmapMarkedAcknowledgedInTheTqmAndTheTidFlushed)
{
    /* The window wraps past sequence number 4095. */
    wal_tid_ba_win win{};
    win.start_sn = 4090;
    win.bitmap = 0x8000010000000005ull;
    desc->ba_win = &win;
    const uint32_t flushes = wal_tx_flush_req_asked_get()->count;
    const uint32_t seq = wlan_log_mem_written();
    acked_test(p->sw_peer_id, tidno);

    const auto head = log_records::of(seq, "TQM_DBG: sw_peer_id: %d, tid_num: %d BMAP: ");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0], (std::vector<uint32_t>{p->sw_peer_id, tidno}));
    const auto words = log_records::of(seq, "TQM_DBG:    0x%08X");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0][0], 0x00000005u);
    EXPECT_EQ(words[1][0], 0x80000100u);
    const auto ret = log_records::of(seq, "TQM_DBG: wal_dbg_test_acked_mpdu_cmd: ret: %d");
    ASSERT_EQ(ret.size(), 1u);
    EXPECT_EQ(ret[0][0], 0u);
    EXPECT_EQ(wal_tx_flush_req_asked_get()->count, flushes + 1);
    EXPECT_EQ(wal_tx_flush_req_asked_get()->tid, tid);
    EXPECT_NE(wal_tx_flush_req_asked_get()->reason & WAL_TID_FLUSH_R_10, 0u);
    EXPECT_NE(blocked(), 0u) << "held until the TQM answers";

    const auto cmds = tqm_round();
    EXPECT_EQ(tagged(cmds, TQM_CMD_TAG_ACKED_MPDU), 1u);
    EXPECT_EQ(hw_tqm::acked_mpdus(wal_tqm_tid_mpduq_desc_pa(tid)), (std::vector<uint32_t>{34, 57, 4090, 4092}));
    EXPECT_EQ(blocked(), 0u) << "the TQM's answer releases the block";
}

TEST_F(WalTqmAckedUt, WithoutAWindowALivePeerOrATidNothingIsAskedOfTheTqm)
{
    struct refusal {
        const char *what;
        bool window;
        uint32_t peer_off, t; /* peer: the TID's peer id + peer_off */
        bool logged;          /* the BMAP line (with ret 3) */
    };
    const refusal cases[] = {
        {"a TID without block-ack window", false, 0, 3, true},
        {"a peer id no peer has", true, 7, 3, false},
        {"a TID number past the TIDs", true, 0, 16, false},
    };
    wal_tid_ba_win win{};
    win.start_sn = 10;
    win.bitmap = 0x3ull;
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.what);
        desc->ba_win = c.window ? &win : nullptr;
        const uint32_t flushes = wal_tx_flush_req_asked_get()->count;
        const uint32_t seq = wlan_log_mem_written();
        acked_test(p->sw_peer_id + c.peer_off, c.t);
        EXPECT_EQ(log_records::of(seq, "TQM_DBG: sw_peer_id: %d, tid_num: %d BMAP: ").size(), c.logged ? 1u : 0u);
        const auto ret = log_records::of(seq, "TQM_DBG: wal_dbg_test_acked_mpdu_cmd: ret: %d");
        ASSERT_EQ(ret.size(), c.logged ? 1u : 0u);
        if (c.logged)
            EXPECT_EQ(ret[0][0], 3u);
        EXPECT_EQ(blocked(), 0u) << "no block is left behind";
        EXPECT_EQ(wal_tx_flush_req_asked_get()->count, flushes);
        EXPECT_EQ(tagged(tqm_round(), TQM_CMD_TAG_ACKED_MPDU), 0u);
        EXPECT_EQ(hw_tqm::acked_mpdus(wal_tqm_tid_mpduq_desc_pa(tid)), std::vector<uint32_t>{});
    }
}

/* The data-stall debug command's sub-command 5 on a station vdev whose
 * peer's TID has an MSDU queue active: the TID's sequence base moves by
 * the step and the TQM is given that MPDU queue's new head; value 0 moves
 * it back; without an active queue nothing changes. */
class WalTqmStallUt : public WalTqmResolve {
protected:
    void SetUp() override
    {
        WalTqmResolve::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta, vmac, WAL_VDEV_TYPE_STA, 2, 0, 1), 0u);
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x58};
        ASSERT_EQ(wal_peer_alloc(sta, &sp, mac, nullptr, this, 0, pdev), 0u);
        wal_get_qcache_peer(sp->sw_peer_id)->type_flags |= QPEER_T_QOS;
        ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(sp, 5, &stid, 0), WAL_TID_ALLOC_OK);
        ASSERT_NE(stid, nullptr);
        wal_ut_cmd_state_reset();
        hw_tqm::clear();
    }
    void TearDown() override
    {
        if (stid != nullptr)
            stid->msduq_bmap = 0;
        wal_ut_cmd_state_reset();
        WalTqmResolve::TearDown();
    }
    void stall(uint32_t value)
    {
        std::vector<uint32_t> w = {241u, 5, value};
        on_thread(kTxDe, [&] { unit_test_cmd((uint32_t)w.size(), w.data(), sta->vdev_id); });
    }
    static std::vector<std::vector<uint32_t>> updates(const std::vector<std::vector<uint32_t>> &cmds)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const auto &c : cmds)
            if (((c[0] >> 1) & 0x1FFu) == TQM_CMD_TAG_UPDATE_MPDUQ)
                out.push_back(c);
        return out;
    }

    wal_vdev *sta = nullptr;
    wal_peer *sp = nullptr;
    wal_tid *stid = nullptr;
};

TEST_F(WalTqmStallUt, SubCommandFiveMovesTheActiveTidsSequenceAndTellsTheTqm)
{
    const uint32_t s = pdev->mac_id;
    std::vector<uint32_t> allow = {239u, 5};
    unit_test_cmd((uint32_t)allow.size(), allow.data(), sta->vdev_id);
    const uint16_t seq0 = stid->seq_base;

    /* No MSDU queue active: only the log. */
    uint32_t mark = wlan_log_mem_written();
    stall(1);
    EXPECT_EQ(log_records::of(mark, "data_stall_dbg: no TID with traffic or no TQM queue, vdev %d").size(), 1u);
    EXPECT_EQ(stid->seq_base, seq0);
    EXPECT_EQ(wal_ut_cmd_state_get()->dstall_mode[s], 0u);
    dispatch();
    EXPECT_TRUE(updates(answer()).empty());

    stid->msduq_bmap |= 1u << 2;
    const struct {
        uint32_t value;
        uint16_t seq;
        uint32_t mode;
    } steps[] = {
        {1, (uint16_t)(seq0 + WAL_UT_DSTALL_SEQ_STEP), 5},
        {1, (uint16_t)(seq0 + 2 * WAL_UT_DSTALL_SEQ_STEP), 5},
        {0, (uint16_t)(seq0 + WAL_UT_DSTALL_SEQ_STEP), 0},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.value);
        mark = wlan_log_mem_written();
        stall(st.value);
        EXPECT_EQ(stid->seq_base, st.seq);
        EXPECT_EQ(wal_ut_cmd_state_get()->dstall_mode[s], st.mode);
        const auto l = log_records::of(mark, "data_stall_dbg: sw_peer_id %d tid %d seq 0x%x -> 0x%x");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][0], sp->sw_peer_id);
        EXPECT_EQ(l[0][1], 5u);
        EXPECT_EQ(l[0][3], st.seq);
        dispatch();
        const auto u = updates(answer());
        ASSERT_EQ(u.size(), 1u);
        EXPECT_EQ(u[0][TQM_CMD_UPDATE_ADDR_LO_WORD], (uint32_t)wal_tqm_tid_mpduq_desc_pa(stid));
        EXPECT_EQ(u[0][TQM_CMD_UPDATE_SN_WORD] & 0xFFFFu, st.seq & 0xFFFu);
        process_status();
    }
}

/* The WAL unit-test commands 9 and 10 send one type-2 command through
 * the calling thread's queue, asking for its status: 10 the flow query
 * {argument 1, parameter 3, second argument 1, sub-operation 1}, 9 the
 * host's sub-operation with argument 1 when its selector is 0 and 0
 * otherwise, parameter 1 and second argument 1.  9 without its
 * sub-operation sends nothing. */
TEST_F(WalTqmResolve, UnitTestCommandsNineAndTenSendTheirTqmCommand)
{
    const struct {
        const char *what;
        std::vector<uint32_t> args;
        std::vector<uint32_t> words; /* words 4-7 of the command; empty: none sent */
    } cases[] = {
        {"flow query", {10}, {1, 3, 1, 1}},
        {"flow query, arguments ignored", {10, 5, 6}, {1, 3, 1, 1}},
        {"selector 0", {9, 0, 6}, {1, 1, 1, 6}},
        {"selector 2", {9, 2, 9}, {0, 1, 1, 9}},
        {"without the sub-operation", {9, 0}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> a = c.args;
        on_thread(kTxDe, [&] { wal_unit_test((uint32_t)a.size(), a.data(), ap->vdev_id); });
        dispatch();
        const auto cmds = answer();
        if (c.words.empty()) {
            EXPECT_TRUE(cmds.empty());
            continue;
        }
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0][0] >> 1 & 0x1FFu, wal_tqm_cmd_tag(WAL_TQM_SYNC_CMD));
        EXPECT_NE(cmds[0][2] & WAL_TQM_NUM_STATUS, 0u) << "a status is asked";
        EXPECT_EQ(std::vector<uint32_t>(cmds[0].begin() + 4, cmds[0].begin() + 8), c.words);
        process_status();
    }
}

/* The routine sends nothing for a pdev other than the first MAC's, from
 * a thread without a ring-0 queue, or without a TQM context. */
TEST_F(WalTqmResolve, TqmCommandRoutineRefusesWhatItCannotSend)
{
    wal_pdev other = *pdev;
    other.mac_id = 1;
    uint32_t r[3] = {};
    on_thread(kTxDe, [&] { r[0] = wal_tqm_ctxt_cmd(wal_tqm_ctxt_get(), &other, 1, 1, 1, 1, 0); });
    on_thread(kHiTqm, [&] { r[1] = wal_tqm_ctxt_cmd(wal_tqm_ctxt_get(), pdev, 1, 1, 1, 1, 0); });
    on_thread(kTxDe, [&] { r[2] = wal_tqm_ctxt_cmd(nullptr, pdev, 1, 1, 1, 1, 0); });
    EXPECT_EQ(std::vector<uint32_t>(r, r + 3), (std::vector<uint32_t>{1, 1, 1}));
    dispatch();
    EXPECT_TRUE(answer().empty());
}

/* A multi-link peer's sync: one command per valid link, each naming the
 * multi-link peer, the link's peer and its state bits; nothing for a peer
 * without a valid primary link. */
TEST_F(WalTqm, MultiLinkPeerSyncNamesEachValidLink)
{
    wal_ml_peer ml{};
    ml.id_word = 0x123u << WAL_ML_ID_ID_SHIFT | 2u;
    ml.links[0] = {WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | WAL_ML_LINK_PRIMARY, 5u | 1u << 16, 0};
    ml.links[1] = {WAL_ML_LINK_VALID, 0x2ABCu, 0};
    ml.links[2] = {WAL_ML_LINK_ACTIVE, 7u, 0}; /* not valid */
    wal_tqm_cmdq *q = q_txde();
    uint32_t n = 0;
    on_thread(kTxDe, [&] { n = wal_tqm_mlo_peer_sync(q, &ml, pdev); });
    EXPECT_EQ(n, 2u);
    dispatch();
    auto cmds = answer();
    ASSERT_EQ(cmds.size(), 2u);
    /* Sync (tag 300): parameter words 2 and the packed word. */
    EXPECT_EQ(cmds[0][0] >> 1 & 0x1FFu, 300u);
    EXPECT_EQ(cmds[0][4], 2u);
    EXPECT_EQ(cmds[0][5], 0x123u | 5u << 12 | 7u << 26);
    EXPECT_EQ(cmds[1][5], 0x123u | 0x2ABCu << 12 | 1u << 26);
    process_status();
    /* Without a valid primary link nothing is sent. */
    ml.links[0].link_word &= ~WAL_ML_LINK_PRIMARY;
    on_thread(kTxDe, [&] { n = wal_tqm_mlo_peer_sync(q, &ml, pdev); });
    EXPECT_EQ(n, 0u);
    ml.links[0].link_word = WAL_ML_LINK_PRIMARY; /* primary but not valid */
    on_thread(kTxDe, [&] { n = wal_tqm_mlo_peer_sync(q, &ml, pdev); });
    EXPECT_EQ(n, 0u);
    dispatch();
    EXPECT_TRUE(answer().empty());
}

/* Host MSDUs on a peer's hardware queue reach the firmware as the model's
 * add-MSDU status on status ring 0: the first binds the peer's TID (made
 * when the peer has none) to the queue, marks it as one of the hardware
 * path, counts the MSDUs where the scheduler reads the TID's depth and
 * announces the queue once; a later status adds its count; a PPDU's user
 * takes MSDUs as pending MPDUs numbered from the TID's sequence base, its
 * completion settles them, and a queue still holding some is announced
 * again. */
TEST_F(WalTqmResolve, AnAddMsduStatusBindsThePeersTidToItsQueueAndAnnouncesIt)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    (void)sched_trigger_test::trigger_ring_take(r);
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    const auto post = [&](uint32_t qn, uint32_t added) {
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(qn, added, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
    };
    for (const uint32_t t : {tidno, 5u}) {
        SCOPED_TRACE(t);
        const bool had_tid = wal_peer_get_tid(p, t) != nullptr;
        const uint32_t qn = hw_tqm_msduq::queue_number(p->sw_peer_id, t);
        const uint32_t bound = wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND);
        const uint32_t free0 = wal_tqm_msduq_info_free_count();
        post(qn, 12);
        EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND), bound + 1u);
        wal_tid *b = wal_peer_get_tid(p, t);
        ASSERT_NE(b, nullptr) << (had_tid ? "kept" : "made");
        EXPECT_NE(b->flags & TX_TID_F_TQM_QUEUE, 0u);
        EXPECT_NE(b->sched_flags & WAL_TID_SF_TQM_MSDUQ, 0u);
        EXPECT_EQ(b->msduq_bmap & 0x3FFu, 1u) << "type 0 active, none flushed";
        ASSERT_NE(b->tx, nullptr);
        ASSERT_NE(b->tx->msduq[0], nullptr);
        EXPECT_EQ(b->tx->msduq[0]->count, 12u);
        ASSERT_NE(b->tx->msduq_hwq[0], 0u);
        EXPECT_EQ(wal_tqm_msduq_id_encode(wal_tqm_msduq_info_at(b->tx->msduq_hwq[0] - 1u)), qn)
            << "the record names the queue the status named";
        EXPECT_EQ(wal_tqm_msduq_info_free_count(), free0 - 1u);
        EXPECT_EQ(tx_send_tid_queue_depth(b, 0), 12u) << "the scheduler's view of the TID";
        std::vector<sched_trigger_msg> got = sched_trigger_test::trigger_ring_take(r);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].sw_peer_id, p->sw_peer_id);
        EXPECT_EQ(got[0].tid_num, t);
        EXPECT_EQ(got[0].msduq_idx, 0u);
        EXPECT_EQ(got[0].tidq, b);

        /* More MSDUs while announced: counted, not announced again. */
        post(qn, 4);
        EXPECT_EQ(b->tx->msduq[0]->count, 16u);
        EXPECT_EQ(wal_tqm_msduq_info_free_count(), free0 - 1u) << "one record per queue";
        EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty());

        /* A PPDU's user takes 10 of the 16 as MPDUs pending on the TID,
         * numbered on from its sequence base; the next takes the 6 left of
         * the 64 it could carry. */
        const uint16_t pending0 = b->num_mpdus_pending, base0 = b->seq_base;
        uint32_t ssn = 0xFFFF;
        EXPECT_EQ(wal_tqm_msduq_reserve(b, 0, 10, &ssn), 10u);
        EXPECT_EQ(ssn, base0 & 0xFFFu);
        EXPECT_EQ(b->seq_base, (base0 + 10u) & 0xFFFu);
        EXPECT_EQ(b->tx->msduq[0]->count, 6u);
        EXPECT_EQ(b->num_mpdus_pending, pending0 + 10u);
        EXPECT_EQ(tx_send_tid_queue_depth(b, 0), 16u) << "queued and pending alike";
        /* The scheduler took the trigger (its bit is clear again); the
         * completion of the 10: 6 still wait, so the queue is announced
         * again. */
        __atomic_fetch_and(&b->tqm_qword, ~(1u << 15), __ATOMIC_SEQ_CST);
        wal_tqm_msduq_taken(b, 0, 10);
        EXPECT_EQ(b->num_mpdus_pending, pending0);
        EXPECT_EQ(sched_trigger_test::trigger_ring_take(r).size(), 1u);
        __atomic_fetch_and(&b->tqm_qword, ~(1u << 15), __ATOMIC_SEQ_CST);
        EXPECT_EQ(wal_tqm_msduq_reserve(b, 0, 64, &ssn), 6u);
        EXPECT_EQ(ssn, (base0 + 10u) & 0xFFFu);
        EXPECT_EQ(wal_tqm_msduq_reserve(b, 0, 64, &ssn), 0u) << "nothing left to send";
        wal_tqm_msduq_taken(b, 0, 9); /* more than pending: none stays pending */
        EXPECT_EQ(b->num_mpdus_pending, pending0 > 3 ? pending0 - 3u : 0u);
        EXPECT_EQ(b->tx->msduq[0]->count, 0u);
        EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty());
    }
}

/* A multi-link station's link peer has its host MSDUs queued under its
 * own sw_peer_id on this chip: its queue binds as any peer's, and the
 * TID is announced to the scheduler. */
TEST_F(WalTqmResolve, AnAddMsduStatusBindsTheQueueOfAMultiLinkStationsLinkPeer)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    (void)sched_trigger_test::trigger_ring_take(r);
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED | QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    const uint32_t bound = wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND);
    uint32_t st[hw_tqm::STATUS_WORDS];
    hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(p->sw_peer_id, tidno), 3, st);
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    process_status();
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND), bound + 1u);
    wal_tid *b = wal_peer_get_tid(p, tidno);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->flags & TX_TID_F_TQM_QUEUE, 0u);
    ASSERT_NE(b->tx, nullptr);
    ASSERT_NE(b->tx->msduq[0], nullptr);
    EXPECT_EQ(b->tx->msduq[0]->count, 3u);
    const std::vector<sched_trigger_msg> got = sched_trigger_test::trigger_ring_take(r);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sw_peer_id, p->sw_peer_id);
    EXPECT_EQ(got[0].tid_num, tidno);
}

/* The queue number of a multi-link station's link peer (its own
 * sw_peer_id, under which the hardware queues the link's host MSDUs)
 * resolves to that link's TID with its link record, not to a multi-link
 * peer of that id; the add-MSDU status of that queue tickles the link's
 * flow instead of going unresolved. */
TEST_F(WalTqmResolve, TheQueueNumberOfAMultiLinkStationsLinkPeerNamesThatLink)
{
    wal_ml_peer ml{};
    ml.id_word = 0x55u << WAL_ML_ID_ID_SHIFT | 2u;
    const uint32_t chip = platform_mlo_this_chip_id() & 7u;
    ml.links[0] = {WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY | ((chip ^ 1u) << WAL_ML_LINK_CHIP_SHIFT), 9u, 0};
    ml.links[1] = {WAL_ML_LINK_VALID | chip << WAL_ML_LINK_CHIP_SHIFT, p->sw_peer_id, 0};
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    q->ml_peer = &ml;
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED | QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    wal_tqm_tid_link_info li[WAL_TQM_TID_LINKS_MAX];
    void *rec = nullptr;
    const uint32_t n = wal_tqm_get_tid_info_from_flow_number(qnum(p->sw_peer_id, tidno), li, &rec);
    const uint32_t unresolved = wal_tqm_unresolved_count(WAL_TQM_ST_ADD_MSDU);
    uint32_t st[hw_tqm::STATUS_WORDS];
    hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(p->sw_peer_id, tidno), 2, st);
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    process_status();
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    q->ml_peer = nullptr;
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(rec, &ml);
    EXPECT_EQ(li[0].tid, wal_peer_get_tid(p, tidno));
    EXPECT_EQ((li[0].flags >> 1) & 0xFFFFu, p->sw_peer_id);
    EXPECT_EQ(li[0].link, &ml.links[1]);
    EXPECT_EQ((li[0].flags >> 19) & 3u, 1u) << "the link index";
    EXPECT_EQ(li[0].links, 1u | WAL_TQM_TLI_ML);
    EXPECT_EQ(wal_tqm_unresolved_count(WAL_TQM_ST_ADD_MSDU), unresolved);
}

/* An add-MSDU status whose queue or count the firmware cannot take, or
 * whose peer cannot have data, binds nothing and changes no TID; a failed
 * status is only counted. */
TEST_F(WalTqmResolve, AnAddMsduStatusOfAMalformedQueueOrAnUnknownPeerIsRefused)
{
    ring_if *r = sched_algo_trigger_ring(SCHED_TRIG_RING_TQM);
    ASSERT_NE(r, nullptr);
    (void)sched_trigger_test::trigger_ring_take(r);
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    const uint32_t me = p->sw_peer_id;
    const uint32_t seq = wlan_log_mem_written();
    const struct {
        const char *what;
        uint32_t qnum, added, exec;
        uint32_t result; /* WAL_TQM_BIND_RESULTS: not bound at all */
        uint32_t set_flags = 0;
    } rows[] = {
        {"flow form", 7, 3, 0, WAL_TQM_BIND_RESULTS},
        {"TID 9", WAL_TQM_QNUM_PEER_FORM | me << 8 | 9u << 4, 3, 0, WAL_TQM_BIND_REFUSED},
        {"queue type 5", hw_tqm_msduq::queue_number(me, tidno) | 5u, 3, 0, WAL_TQM_BIND_REFUSED},
        {"nothing added", hw_tqm_msduq::queue_number(me, tidno), 0, 0, WAL_TQM_BIND_REFUSED},
        {"a peer id no peer has", hw_tqm_msduq::queue_number(30, tidno), 3, 0, WAL_TQM_BIND_NO_PEER},
        {"a peer id beyond the soc's", hw_tqm_msduq::queue_number(0x7FF, tidno), 3, 0, WAL_TQM_BIND_NO_PEER},
        {"the peer is being deleted",
         hw_tqm_msduq::queue_number(me, tidno),
         3,
         0,
         WAL_TQM_BIND_NO_PEER,
         QPEER_F_DELETE_IN_PROGRESS},
        {"a failed status", hw_tqm_msduq::queue_number(me, tidno), 3, 2, WAL_TQM_BIND_RESULTS},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        uint32_t before[WAL_TQM_BIND_RESULTS];
        for (uint32_t k = 0; k < WAL_TQM_BIND_RESULTS; k++)
            before[k] = wal_tqm_msduq_bind_count(k);
        const uint32_t free0 = wal_tqm_msduq_info_free_count(), flags0 = tid->flags, bmap0 = tid->msduq_bmap;
        __atomic_fetch_or(&q->qpeer_flags, row.set_flags, __ATOMIC_SEQ_CST);
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(row.qnum, row.added, st);
        st[4] = row.exec << 8;
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
        __atomic_fetch_and(&q->qpeer_flags, ~row.set_flags, __ATOMIC_SEQ_CST);
        for (uint32_t k = 0; k < WAL_TQM_BIND_RESULTS; k++)
            EXPECT_EQ(wal_tqm_msduq_bind_count(k) - before[k], k == row.result ? 1u : 0u) << k;
        EXPECT_EQ(wal_tqm_msduq_info_free_count(), free0);
        EXPECT_EQ(tid->flags, flags0);
        EXPECT_EQ(tid->msduq_bmap, bmap0);
        EXPECT_EQ(tid->tx->msduq[0], nullptr);
        EXPECT_EQ(wal_peer_get_tid(p, 9), nullptr);
        EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty());
    }
    EXPECT_EQ(log_count(seq, "tqm tickle pending due to assoc_flag=0 peer %d"), 0u);

    /* A peer not yet authorised: its queue waits, logged, nothing bound. */
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    const uint32_t pending = wal_tqm_msduq_bind_count(WAL_TQM_BIND_PENDING);
    uint32_t st[hw_tqm::STATUS_WORDS];
    hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(me, tidno), 3, st);
    ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    process_status();
    EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_PENDING), pending + 1u);
    EXPECT_EQ(tid->tx->msduq[0], nullptr);
    EXPECT_EQ(tid->sched_flags & WAL_TID_SF_TQM_MSDUQ, 0u);
    EXPECT_TRUE(sched_trigger_test::trigger_ring_take(r).empty());
    EXPECT_EQ(log_count(seq, "tqm tickle pending due to assoc_flag=0 peer %d"), 1u);
}

/* Host MSDUs the TQM announces only after their peer's delete began (the
 * add status runs on "WLAN_TQM", the delete's flushes on other threads,
 * and may have run before the MSDUs were added): no TID will take them,
 * so the status sends the peer flush of their queue itself, and the TQM
 * gives them back.  The peer flush names the queue's TID and the default
 * queue a peer without QoS keeps its MSDUs on.  A live peer's status, a
 * malformed number and an id beyond the soc's send none.  Rows: the peer
 * deleting or confirmed deleted, an id whose peer is gone, and the
 * statuses that must send nothing. */
TEST_F(WalTqmResolve, AnAddStatusAfterItsPeersDeleteBeganFlushesItsQueue)
{
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    const uint32_t me = p->sw_peer_id, gone = 30;
    ASSERT_EQ(_wal_get_qcache_peer((sw_peer_id_t)gone), nullptr) << "no peer on the gone id";
    const uint32_t non_qos = 1u << WAL_NON_QOS_TID;
    const struct {
        const char *what;
        uint32_t qnum;
        uint32_t flags;      /* the peer's state flags for the status */
        uint32_t flush_peer; /* 0: no flush */
        uint32_t flush_mask;
    } rows[] = {
        {"being deleted, TID 5", hw_tqm_msduq::queue_number(me, 5), QPEER_F_DELETE_IN_PROGRESS, me, 1u << 5 | non_qos},
        {"being deleted, authorised, its TID's queue",
         hw_tqm_msduq::queue_number(me, tidno),
         QPEER_F_DELETE_IN_PROGRESS | QPEER_F_AUTHORIZED,
         me,
         1u << tidno | non_qos},
        {"delete confirmed, TID 0", hw_tqm_msduq::queue_number(me, 0), QPEER_F_DELETE_CONFIRMED, me, 1u | non_qos},
        {"an id whose peer is gone, TID 7", hw_tqm_msduq::queue_number(gone, 7), 0, gone, 1u << 7 | non_qos},
        {"not authorised: recorded for the delete", hw_tqm_msduq::queue_number(me, 5), 0, 0, 0},
        {"authorised: bound", hw_tqm_msduq::queue_number(me, tidno), QPEER_F_AUTHORIZED, 0, 0},
        {"an id beyond the soc's", hw_tqm_msduq::queue_number(0x7FF, 5), 0, 0, 0},
        {"TID 9 of a peer being deleted", WAL_TQM_QNUM_PEER_FORM | me << 8 | 9u << 4, QPEER_F_DELETE_IN_PROGRESS, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t seq = wlan_log_mem_written(), flushes = wal_tqm_gone_peer_flush_count();
        __atomic_fetch_or(&q->qpeer_flags, row.flags, __ATOMIC_SEQ_CST);
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(row.qnum, 3, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
        __atomic_fetch_and(&q->qpeer_flags, ~row.flags, __ATOMIC_SEQ_CST);
        dispatch();
        const std::vector<std::vector<uint32_t>> got = answer();
        process_status();
        if (row.flush_peer == 0) {
            EXPECT_TRUE(got.empty()) << got.size();
            EXPECT_EQ(wal_tqm_gone_peer_flush_count(), flushes);
            continue;
        }
        EXPECT_EQ(got.size(), 1u);
        if (got.size() != 1u)
            continue;
        EXPECT_EQ((got[0][0] >> 1) & 0x1FFu, 300u);
        EXPECT_EQ(got[0][7], WAL_TQM_CMD_PEER_FLUSH);
        EXPECT_EQ(got[0][4], row.flush_peer);
        EXPECT_EQ(got[0][6], row.flush_mask);
        EXPECT_EQ(wal_tqm_gone_peer_flush_count(), flushes + 1u);
        EXPECT_EQ(log_count(seq, "tqm msduq of a departed peer flushed: sw_peer_id:%d tid_mask:0x%x"), 1u);
    }
    /* The status that came before the delete left its queue for the
     * delete's own flush, and only that one. */
    EXPECT_EQ(wal_tqm_peer_unbound_tids_take(me), 1u << 5);
}

/* A departed peer's id handed to a new peer while a host MSDU of the
 * departed station still waits on the id's TQM queue, its add status not
 * read yet ("WLAN_TQM" reads status ring 0 in order, and may read it only
 * after the delete's confirmation and the new peer's creation): the MSDU
 * never goes to the new station.  The TQM gives it back to the host as
 * dropped, the new peer's TID counts none of it, and the new station's
 * own MSDU afterwards is counted and is the one its queue gives the MAC.
 * Rows: the new peer authorised when the late status is read (the old
 * status would bind to it), and authorised only later (the MSDU would wait
 * at the head of the queue for the new station's first datagram). */
TEST_F(WalTqmResolve, AnIdsNewPeerNeverTakesTheHostMsdusOfItsDepartedPeer)
{
    const uint32_t id = p->sw_peer_id, t = 5;
    const uint32_t qn = hw_tqm_msduq::queue_number(id, t);
    struct row {
        const char *name;
        bool authorised_first;
        uint8_t mac_last;
        bool others_new; /* the other ids handed out on the way are new: they send no flush */
    };
    const row rows[] = {
        {"new peer authorised before the late status", true, 0x61, true},
        {"new peer authorised after the late status", false, 0x62, false},
    };
    wal_peer *gone = p;
    uint64_t bus = 0x48000;
    /* One host MSDU on the model's queue of the id's TID 5, addressed to
     * mac; its add status goes on status ring 0 unread. */
    const auto host_msdu = [&](const uint8_t mac[6]) {
        uint8_t bytes[60] = {};
        memcpy(bytes, mac, 6);
        ASSERT_TRUE(hw_tqm_msduq::enqueue(bus += 0x100, sizeof bytes, id << 2, 1, t, bytes));
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(qn, 1, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
    };
    const auto count = [&](wal_peer *x) {
        wal_tid *b = wal_peer_get_tid(x, t);
        return b != nullptr && b->tx != nullptr && b->tx->msduq[0] != nullptr ? b->tx->msduq[0]->count : 0u;
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_tqm_msduq::reset();
        uint8_t old_mac[6];
        memcpy(old_mac, wal_get_qcache_peer(id)->data + WAL_PEER_DATA_MAC_OFF, 6);
        /* The departed peer's records go as its delete's confirmation
         * ends them; its station's MSDU came after the delete's flushes. */
        peer_unwind(gone);
        host_msdu(old_mac);
        /* Ids go back to the end of the free list: peers come and go on
         * the others until the departed peer's id is handed out. */
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, r.mac_last};
        wal_peer *fresh = nullptr;
        const uint32_t flushes0 = wal_tqm_peer_id_reuse_flush_count();
        for (uint32_t i = 0; i < 64 && (fresh == nullptr || fresh->sw_peer_id != id); i++) {
            if (fresh != nullptr)
                peer_unwind(fresh);
            fresh = nullptr;
            uint32_t st = 0xFF;
            on_thread(kTxDe, [&] { st = wal_peer_alloc(ap, &fresh, mac, nullptr, this, 0, pdev); });
            ASSERT_EQ(st, 0u);
            ASSERT_NE(fresh, nullptr);
        }
        ASSERT_EQ(fresh->sw_peer_id, id) << "the id is handed on";
        if (r.others_new)
            EXPECT_EQ(wal_tqm_peer_id_reuse_flush_count(), flushes0 + 1u) << "only the departed peer's id is flushed";
        const uint32_t seq = wlan_log_mem_written(), departed = wal_tqm_msduq_bind_count(WAL_TQM_BIND_DEPARTED);
        qcache_peer *q = wal_get_qcache_peer(id);
        q->type_flags |= QPEER_T_QOS;
        if (r.authorised_first)
            __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
        dispatch();
        (void)answer();
        process_status();
        __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
        EXPECT_EQ(count(fresh), 0u) << "the departed station's MSDU is not counted for the new peer";
        EXPECT_EQ(hw_tqm_msduq::depth(qn), 0u);
        EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, 1u) << "given back to the host as dropped";
        EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_DEPARTED), departed + 1u);
        EXPECT_EQ(log_count(seq, "tqm msduq status of a departed peer not bound: sw_peer_id:%d tid:%d added:%d"), 1u);
        EXPECT_EQ(log_count(seq, "tqm msduq of a departed peer flushed: sw_peer_id:%d tid_mask:0x%x"), 0u)
            << "the handing-on's flush removed them: no flush after it empties the new peer's queue";

        /* The new station's own datagram: counted, and it is what the MAC
         * takes from the queue. */
        host_msdu(mac);
        process_status();
        EXPECT_EQ(count(fresh), 1u);
        wal_tid *b = wal_peer_get_tid(fresh, t);
        ASSERT_NE(b, nullptr);
        const uint32_t k = wal_tqm_msduq_reserve(b, 0, 64, nullptr);
        std::vector<hw_tqm_msduq::msdu> out;
        EXPECT_EQ(hw_tqm_msduq::take(qn, k, &out), k);
        EXPECT_EQ(out.size(), 1u);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(memcmp(out[0].bytes.data(), mac, 6), 0) << "the new station's datagram, not the departed one's";
        wal_tqm_msduq_taken(b, 0, k);
        (void)answer();
        gone = fresh;
    }
    hw_tqm_msduq::reset();
}

/* A soc sized for the sw_peer_ids a host's WMI init asks for (1,024, as
 * wlanhost sends): a peer on any id of that space, below and above 512 and
 * at its last id, gets a queue record for its host MSDUs and counts them.
 * Ids are handed out least-recently-freed first, so peers come and go
 * until one lands on the row's id. */
class WalTqmIdSpace : public WalTqmResolve {
protected:
    static constexpr uint32_t kMaxSwPeerId = 1024;
    void configure() override
    {
        WalTqmResolve::configure();
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, kMaxSwPeerId);
    }
};

TEST_F(WalTqmIdSpace, APeerOnAnyIdTheSocHandsOutBindsItsHostMsdus)
{
    const uint32_t t = 5;
    const uint32_t ids[] = {511, 512, 513, kMaxSwPeerId - 1};
    ASSERT_EQ(wal_soc_peer_state_get()->max_sw_peer_id, kMaxSwPeerId);
    peer_unwind(p);
    p = nullptr;
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x70};
    for (const uint32_t id : ids) {
        SCOPED_TRACE(id);
        for (uint32_t i = 0; i < 2 * kMaxSwPeerId && (p == nullptr || p->sw_peer_id != id); i++) {
            if (p != nullptr)
                peer_unwind(p);
            p = nullptr;
            uint32_t st = 0xFF;
            on_thread(kTxDe, [&] { st = wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev); });
            ASSERT_EQ(st, 0u);
            ASSERT_NE(p, nullptr);
        }
        ASSERT_EQ(p->sw_peer_id, id) << "the soc hands the id out";
        qcache_peer *q = wal_get_qcache_peer(id);
        q->type_flags |= QPEER_T_QOS;
        __atomic_fetch_or(&q->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
        const uint32_t seq = wlan_log_mem_written(), bound = wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND),
                       no_room = wal_tqm_msduq_bind_count(WAL_TQM_BIND_NO_ROOM);
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(id, t), 2, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
        EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_BOUND), bound + 1u);
        EXPECT_EQ(wal_tqm_msduq_bind_count(WAL_TQM_BIND_NO_ROOM), no_room);
        EXPECT_EQ(log_count(seq, "tqm msduq bind: no room for sw_peer_id:%d tid:%d type:%d added:%d"), 0u);
        wal_tid *b = wal_peer_get_tid(p, t);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->tx, nullptr);
        ASSERT_NE(b->tx->msduq[0], nullptr) << "a queue record for the id's TID";
        EXPECT_EQ(b->tx->msduq[0]->count, 2u);
        const uint32_t idx = wal_tqm_peer_msduq_idx(id, t, 0);
        ASSERT_NE(idx, (uint32_t)WAL_TQM_MSDUQ_INFO_NONE);
        EXPECT_EQ(wal_tqm_msduq_info_get(hw_tqm_msduq::queue_number(id, t)), wal_tqm_msduq_info_at(idx))
            << "the status's queue number finds the id's record";
        /* The MSDUs leave the count as the scheduler takes them. */
        const uint32_t k = wal_tqm_msduq_reserve(b, 0, 64, nullptr);
        EXPECT_EQ(k, 2u);
        wal_tqm_msduq_taken(b, 0, k);
        (void)answer();
    }
}

TEST(WalTqmMloWord, FieldsAreMaskedToTheirBits)
{
    EXPECT_EQ(wal_tqm_mlo_peer_sync_word(0xFFFFu, 0xFFFFu, 0xFFFFFFFFu), 0x1FFFFFFFu);
    EXPECT_EQ(wal_tqm_mlo_peer_sync_word(1, 0, WAL_ML_LINK_ACTIVE), 1u | 2u << 26);
}

}  // namespace

/* The flushes a TID's queues get: an MSDU-queue flush names the queue the
 * TID is bound to, and the reclaim flushes each bound queue before the
 * peer flush of the TID's MPDU queue.  A peer without QoS keeps its data
 * on TID 16, bound to the hardware queue of the TID the host classed its
 * MSDUs under; a QoS peer's TID is bound to the queue of its own number. */
/* A peer flush the TQM carried out took every MSDU off the queues of the
 * TIDs it named and gave them back to the host itself: once its status is
 * processed those TIDs' queues count none (a later add counts from there),
 * the TIDs it did not name keep theirs, and a flush the TQM refused
 * changes nothing.  Rows: the TID mask sent and which of TIDs 3 and 5 are
 * emptied. */
TEST_F(WalTqmResolve, APeerFlushStatusLeavesTheQueuesOfTheTidsItNamesCountingNone)
{
    __atomic_fetch_or(&wal_get_qcache_peer(p->sw_peer_id)->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    const auto add = [&](uint32_t t, uint32_t n) {
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(p->sw_peer_id, t), n, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
    };
    const auto count = [&](uint32_t t) {
        wal_tid *x = wal_peer_get_tid(p, t);
        return x != nullptr && x->tx != nullptr && x->tx->msduq[0] != nullptr ? x->tx->msduq[0]->count : 0xDEADu;
    };
    struct row {
        const char *name;
        uint32_t mask, exec;
        bool empties3, empties5;
    };
    const row rows[] = {
        {"TID 3", 1u << 3, 0, true, false},
        {"TID 5 and the non-QoS TID", 1u << 5 | 1u << WAL_NON_QOS_TID, 0, false, true},
        {"every TID (mask 0)", 0, 0, true, true},
        {"TIDs 3 and 5, refused", 1u << 3 | 1u << 5, 1, false, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        add(3, 12);
        add(5, 7);
        (void)answer();
        const uint32_t c3 = count(3), c5 = count(5);
        ASSERT_GE(c3, 12u);
        ASSERT_GE(c5, 7u);
        int32_t ret = -1;
        on_thread(kTxDe, [&] {
            wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
            ret =
                q == nullptr
                    ? -2
                    : wal_tqm_send_cmd(
                          q, WAL_TQM_CMD_PEER_FLUSH, p->sw_peer_id, r.mask, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE);
        });
        ASSERT_EQ(ret, 0);
        dispatch();
        ASSERT_EQ(answer(r.exec).size(), 1u);
        process_status();
        EXPECT_EQ(count(3), r.empties3 ? 0u : c3);
        EXPECT_EQ(count(5), r.empties5 ? 0u : c5);
        add(3, 4);
        EXPECT_EQ(count(3), (r.empties3 ? 0u : c3) + 4u) << "MSDUs added after the flush count";
    }
}

/* The peer flush end to end through the model's TQM as the unit tests
 * drive it (hw_tqm::tqm_complete): host MSDUs wait on the model's queues of
 * TIDs 3 and 5 and the firmware counts them from the add statuses the
 * model owes; the flush empties the queues it names (their MSDUs handed
 * to the host's release as dropped, counted as flushed), its status says
 * how many, and the firmware's count of those TIDs follows: none, then
 * what is queued after.  Rows: the TID mask sent and the TIDs whose queues empty. */
TEST_F(WalTqmResolve, APeerFlushTheModelCarriesOutEmptiesItsQueuesAndTheCountFollows)
{
    __atomic_fetch_or(&wal_get_qcache_peer(p->sw_peer_id)->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    const uint32_t id = p->sw_peer_id;
    uint8_t bytes[60];
    memset(bytes, 0x5A, sizeof bytes);
    uint64_t bus = 0x40000;
    /* n host MSDUs of TID t on the model's queue, and the add status the
     * model owes for them on the memory status ring. */
    const auto queue = [&](uint32_t t, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            ASSERT_TRUE(hw_tqm_msduq::enqueue(bus += 0x100, sizeof bytes, id << 2, 1, t, bytes));
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(hw_tqm_msduq::queue_number(id, t), n, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
    };
    const auto count = [&](uint32_t t) {
        wal_tid *x = wal_peer_get_tid(p, t);
        return x != nullptr && x->tx != nullptr && x->tx->msduq[0] != nullptr ? x->tx->msduq[0]->count : 0xDEADu;
    };
    const auto depth = [&](uint32_t t) { return hw_tqm_msduq::depth(hw_tqm_msduq::queue_number(id, t)); };
    /* The firmware sends the peer flush; the model carries it out and
     * answers; the firmware reads the answer. */
    const auto flush = [&](uint32_t mask) {
        int32_t ret = -1;
        on_thread(kTxDe, [&] {
            wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
            ret =
                q == nullptr
                    ? -2
                    : wal_tqm_send_cmd(q, WAL_TQM_CMD_PEER_FLUSH, id, mask, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE);
        });
        ASSERT_EQ(ret, 0);
        dispatch();
        ASSERT_EQ(answer().size(), 1u);
        process_status();
    };
    struct row {
        const char *name;
        uint32_t mask;
        bool empties3, empties5;
    };
    const row rows[] = {
        {"TID 3", 1u << 3, true, false},
        {"TID 5", 1u << 5, false, true},
        {"every TID (mask 0)", 0, true, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_tqm_msduq::reset();
        queue(3, 4);
        queue(5, 2);
        (void)answer();
        const uint32_t c3 = count(3), c5 = count(5);
        ASSERT_GE(c3, 4u);
        ASSERT_GE(c5, 2u);
        const uint32_t seq = wlan_log_mem_written();
        flush(r.mask);
        const uint32_t removed = (r.empties3 ? 4u : 0u) + (r.empties5 ? 2u : 0u);
        EXPECT_EQ(depth(3), r.empties3 ? 0u : 4u);
        EXPECT_EQ(depth(5), r.empties5 ? 0u : 2u);
        EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, removed) << "given back to the host as dropped";
        const auto done = logs_since(seq, "tqm peer flush done: sw_peer_id:%d tid_mask:0x%x msdus_removed:%d");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].args[2], removed) << "the status says how many";
        EXPECT_EQ(count(3), r.empties3 ? 0u : c3);
        EXPECT_EQ(count(5), r.empties5 ? 0u : c5);
        queue(3, 3);
        EXPECT_EQ(depth(3), (r.empties3 ? 0u : 4u) + 3u);
        EXPECT_EQ(count(3), (r.empties3 ? 0u : c3) + 3u) << "MSDUs queued after the flush count";
        /* A second flush finds only what came since. */
        flush(r.mask);
        EXPECT_EQ(depth(3), r.empties3 ? 0u : 7u);
        EXPECT_EQ(hw_tqm_msduq::get_counters().flushed, removed + (r.empties3 ? 3u : 0u));
    }
    hw_tqm_msduq::reset();
}

TEST_F(WalTqmResolve, FlushesNameTheQueueTheTidIsBoundTo)
{
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x58};
    wal_peer *plain = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &plain, mac, nullptr, this, 0, pdev), 0u);
    for (wal_peer *x : {p, plain})
        __atomic_fetch_or(&wal_get_qcache_peer(x->sw_peer_id)->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    struct row {
        const char *name;
        wal_peer *peer;
        uint32_t host_tid, fw_tid;
    };
    const row rows[] = {
        {"QoS peer, TID 3", p, tidno, tidno},
        {"peer without QoS, hardware TID 0", plain, 0, WAL_NON_QOS_TID},
        {"peer without QoS, hardware TID 5", nullptr, 5, WAL_NON_QOS_TID},
    };
    for (const row &r0 : rows) {
        SCOPED_TRACE(r0.name);
        row r = r0;
        if (r.peer == nullptr) {
            const uint8_t m2[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x59};
            ASSERT_EQ(wal_peer_alloc(ap, &r.peer, m2, nullptr, this, 0, pdev), 0u);
            __atomic_fetch_or(
                &wal_get_qcache_peer(r.peer->sw_peer_id)->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
        }
        const uint32_t qn = hw_tqm_msduq::queue_number(r.peer->sw_peer_id, r.host_tid);
        uint32_t st[hw_tqm::STATUS_WORDS];
        hw_tqm_msduq::add_msdu_status(qn, 3, st);
        ASSERT_EQ(hw_tqm::produce(st0.m, st, 1), 1u);
        process_status();
        wal_tid *t = wal_peer_get_tid(r.peer, r.fw_tid);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->tx, nullptr);
        ASSERT_NE(t->tx->msduq_hwq[0], 0u) << "bound";
        (void)answer();

        /* The MSDU-queue flush of queue type 0, with its flag. */
        uint32_t ret = 9;
        on_thread(kTxDe, [&] { ret = wal_tqm_queue_flush_req(pdev, t, 0, 0x2Au); });
        EXPECT_EQ(ret, 0u) << "sent";
        on_thread(kTxDe, [&] { ret = wal_tqm_queue_flush_req(pdev, t, 1, 0x2Au); });
        EXPECT_EQ(ret, 1u) << "no queue of type 1 is bound";
        dispatch();
        std::vector<std::vector<uint32_t>> got = answer();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ((got[0][0] >> 1) & 0x1FFu, 300u);
        EXPECT_EQ(got[0][7], WAL_TQM_SUB_MSDUQ_FLUSH);
        EXPECT_EQ(got[0][4], qn) << "the bound queue";
        EXPECT_EQ(got[0][6], 0x2Au);

        /* The reclaim: the bound queue, then the peer flush of the TID. */
        uint32_t sent = 0, left = 9;
        const wal_tqm_cmd_cb cb = {nullptr, nullptr, 0};
        wal_tqm_link_switch_reclaim_reset(t);
        on_thread(kTxDe, [&] { left = wal_tqm_link_switch_reclaim(pdev, t, &cb, &sent); });
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(sent, 2u);
        dispatch();
        got = answer();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0][7], WAL_TQM_SUB_MSDUQ_FLUSH);
        EXPECT_EQ(got[0][4], qn);
        EXPECT_EQ(got[0][6], 0u);
        EXPECT_EQ(got[1][7], WAL_TQM_CMD_PEER_FLUSH);
        EXPECT_EQ(got[1][4], r.peer->sw_peer_id);
        EXPECT_EQ(got[1][6], 1u << r.fw_tid);
    }
}
