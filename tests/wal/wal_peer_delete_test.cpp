/*
 * Peer deletion: the per-pdev throttle (ten at once, then FIFO), the
 * delete message on each WLAN thread, the five step bits and the one
 * confirmation, the final free, the TQM flush of a peer without TIDs
 * (and its bypass), the transmit classifier's bounded command ring, the
 * trace records and the fatal paths.
 *
 * A whole soc is attached on static arenas with peers made by creation.
 * The WLAN threads are stand-in thread blocks whose FIFOs the test reads:
 * each delete message is run by the test on a task that plays the thread
 * it was posted to, so the order of the steps is the test's.  The TCL
 * command ring and the TQM command and status rings (3 and 7) are
 * ring-table rings in DMA memory whose hardware end is the TQM model
 * (hw/hw_tqm.h); "WLAN_TQM" dispatches and processes statuses when the
 * test runs it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_tqm.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_req.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/wal_peer_param_call_double.h"
#include "tests/support/wal_tqm_desc_post_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rx.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "wlan/wlan_peer.h"

namespace {

using namespace wal_test;

constexpr uint32_t kBe = 2, kTxDe = 3, kTqm = 4, kTac = 6, kSched = 8, kHif = 0;
constexpr uint32_t kFifo = 1025;
const uint8_t kVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};

uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

/* A call message as the FIFO holds it. */
struct call {
    uint32_t id;
    uint64_t p1;
    uint32_t p2 = 0, p3 = 0;
};

/* Message 10 as the WLAN layer's handler receives it. */
std::vector<wal_peer *> g_conf;
void conf_recorder(void *, uint64_t p1, uint32_t, uint32_t)
{
    g_conf.push_back((wal_peer *)(uintptr_t)p1);
}

class WalPeerDelete : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    dma_ring tcl, tqm_cmd, tqm_status, tqm_ent;
    uint32_t posts_base = 0; /* TQM descriptors posted before the test */
    cmnos_comm_fn saved_fn[2] = {};

    void configure() override
    {
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_PEERS, 16);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, 32);
        cfg.max_peers = 16;
        /* Peers without creation-time TIDs unless a test makes some. */
        wal_peer_create_state_get()->soc_opt |= 0x2u;
        wal_peer_tcl_cmd_reset();
        posts_base = wal_tqm_desc_posted_get()->count;
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kHif, "fake", kFifo},
                {kBe, "fake", kFifo},
                {kTxDe, "fake", kFifo},
                {kTac, "fake", kFifo},
                {kSched, "fake", kFifo},
                {kTqm, "fake", kFifo}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        whal_detach();
        whal_attach(nullptr, nullptr);
        tcl = attach_dma_ring(0, true);
        tqm_cmd = attach_dma_ring(3, true);
        tqm_status = attach_dma_ring(7, false);
        tqm_ent = attach_dma_ring(WAL_TQM_ENT_RING_NO, true);
        ASSERT_NE(tcl.r, nullptr);
        ASSERT_NE(tqm_ent.r, nullptr);
        ASSERT_NE(tqm_cmd.r, nullptr);
        ASSERT_NE(tqm_status.r, nullptr);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kVdevMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        wlan_dbg_trace_init();
        saved_fn[0] = cmnos_comm_fn_tbl[WAL_PEER_DEL_MSG];
        saved_fn[1] = cmnos_comm_fn_tbl[WAL_PEER_DEL_CONF_MSG];
        cmnos_thread_msg_handler_set(WAL_PEER_DEL_MSG, _wal_peer_del_msg_hdlr, nullptr);
        cmnos_thread_msg_handler_set(WAL_PEER_DEL_CONF_MSG, conf_recorder, nullptr);
        g_conf.clear();
        for (uint32_t t : {kHif, kBe, kTxDe, kTac, kSched, kTqm})
            calls(t);
    }
    void TearDown() override
    {
        cmnos_comm_fn_tbl[WAL_PEER_DEL_MSG] = saved_fn[0];
        cmnos_comm_fn_tbl[WAL_PEER_DEL_CONF_MSG] = saved_fn[1];
        whal_detach();
        wal_soc_get()->tqm_flush_bypass = 0;
        WalSocTest::TearDown();
        peer_create_restore();
    }

    /* Takes every message queued for thread tid (call messages with their
     * first argument; data messages with p1 0). */
    std::vector<call> calls(uint32_t tid)
    {
        std::vector<call> out;
        cmnos_thread_blk *b = threads.blk(tid);
        if (b == nullptr)
            return out;
        cmnos_msg_fifo *f = &b->main_fifo;
        uint32_t r = f->read_idx;
        while (r != f->write_idx) {
            const uint64_t head = f->buf[r];
            const uint32_t lo = (uint32_t)head;
            const uint32_t kind = lo >> 24;
            if (kind == 0xFF) {
                r = 0;
                continue;
            }
            if (kind == CMNOS_THREAD_MSG_KIND_CALL) {
                out.push_back({lo & 0xFFFFFFu,
                               f->buf[(r + 1) % f->size],
                               (uint32_t)f->buf[(r + 2) % f->size],
                               (uint32_t)f->buf[(r + 3) % f->size]});
                r = (r + 4) % f->size;
            } else {
                out.push_back({lo & 0xFFFFFFu, 0});
                r = r + 1 + (uint32_t)(((head >> 32) + 7) / 8);
                if (r >= f->size)
                    r = 0;
            }
        }
        f->read_idx = f->saved_read_idx = r;
        return out;
    }
    /* The peers of the delete messages queued for thread tid, in order;
     * TQM callbacks (message 50) queued there run on that thread. */
    std::vector<wal_peer *> del_msgs(uint32_t tid)
    {
        std::vector<wal_peer *> out;
        for (const call &c : calls(tid))
            if (c.id == WAL_TQM_CB_MSG_ID)
                on_thread(tid, [&] { wal_tqm_cb_msg_hdlr(nullptr, c.p1, c.p2, c.p3); });
            else if (c.id == WAL_PEER_DEL_MSG)
                out.push_back((wal_peer *)(uintptr_t)c.p1);
            else if (c.id == WAL_PEER_DEL_CONF_MSG)
                g_conf.push_back((wal_peer *)(uintptr_t)c.p1);
        return out;
    }
    void run_del(uint32_t tid, wal_peer *p)
    {
        on_thread(tid, [&] { _wal_peer_del_msg_hdlr(nullptr, (uint64_t)(uintptr_t)p, 0, 0); });
    }
    /* The WBM hands the peer's TCL (kind 6) and TQM (kind 7) dummy frames
     * back to "WLAN_TX_DE", as ring 13 does. */
    void dummies_back(wal_peer *p)
    {
        for (uint32_t kind : {6u, 7u}) {
            const uint32_t e[8] = {0, kind << 28 | (uint32_t)p->sw_peer_id << 12, 0, 0, 0, 0, 0, 0};
            on_thread(kTxDe, [&] { EXPECT_EQ(wal_tx_de_wbm_complete_handler(e), 0u); });
        }
    }
    /* Runs every delete message queued on the four threads until none is
     * left; the confirmations are collected, not run. */
    void pump()
    {
        for (bool more = true; more;) {
            more = false;
            for (uint32_t t : {kBe, kTxDe, kTac, kSched}) {
                for (wal_peer *p : del_msgs(t)) {
                    run_del(t, p);
                    if (t == kTxDe)
                        dummies_back(p);
                    /* The TQM takes its commands as they come. */
                    if (t == kSched)
                        tqm_answer();
                    more = true;
                }
            }
            if (drain_status())
                more = true;
        }
    }
    /* The completion threads take the status records waiting on their
     * rings (a flushed TID's memory release among them); whether any was
     * taken. */
    bool drain_status()
    {
        const tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
        if (c == nullptr)
            return false;
        const bool waiting = ring_if_num_pending(c->data_ring) + ring_if_num_pending(c->mgmt_ring) != 0;
        for (uint32_t t : {(uint32_t)kTxDe, (uint32_t)c->mgmt_thread})
            on_thread(t, [&] { (void)tx_send_process_compl_status_hdlr(pdev); });
        return waiting;
    }
    /* "WLAN_TQM" dispatches the committed commands, the TQM answers every
     * command and "WLAN_TQM" processes the statuses; the callbacks they
     * send to "WLAN_SCHED0" run there. */
    uint32_t tqm_answer(std::vector<uint32_t> *cmds = nullptr)
    {
        on_thread(kTqm, [] {
            uint32_t more = 0;
            wal_tqm_dispatch_cmd(0, 0, &more);
        });
        const uint32_t n = hw_tqm::tqm_complete(tqm_cmd.m, tqm_status.m, 0, cmds);
        on_thread(kTqm, [] {
            uint32_t more = 0;
            wal_tqm_process_status_ring(0, 0, &more);
        });
        del_msgs(kSched);
        return n;
    }
    void confirm(wal_peer *p)
    {
        on_thread(kBe, [&] { wlan_peer_delete_conf_msg_hdlr(nullptr, (uint64_t)(uintptr_t)p, 0, 0); });
    }
    wal_peer *create(uint32_t n)
    {
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t)(0x10 + n)};
        wal_peer *p = nullptr;
        EXPECT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u);
        return p;
    }
    qcache_peer *entry(const wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    /* The classifier commands the hardware takes off the ring now, in
     * order: each entry's command code and peer-id field (bits 28-31 and
     * 12-27 of its second word). */
    std::vector<std::pair<uint32_t, uint32_t>> tcl_taken()
    {
        std::vector<uint32_t> w;
        const uint32_t n = hw_tqm::consume(tcl.m, &w);
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t w1 = w[i * tcl.m.entry_words + 1];
            out.emplace_back(w1 >> 28, (w1 >> 12) & 0xFFFFu);
        }
        return out;
    }
    /* The peer-id field of a peer's classifier command: its id with the
     * chip's id at bits 13-15. */
    static uint32_t tcl_id(const wal_peer *p)
    {
        return ((uint32_t)p->sw_peer_id & ~(7u << 13)) | (whal_get_chip_id(0) & 7u) << 13;
    }
    pool_mgr_set *set(uint32_t slot) { return (pool_mgr_set *)wal_soc_peer_state_get()->pools->slot[slot]; }
    uint32_t free_in(uint32_t slot)
    {
        uint32_t n = 0;
        for (pool_mgr_pool *p : set(slot)->pool)
            n += p != nullptr ? p->free_count : 0;
        return n;
    }
};

/* Eleven deletions at once: ten resume, each with message 9 to "WLAN BE",
 * "WLAN_TX_DE" and "WLAN TAC0" and transmit classifier command 6; the
 * eleventh waits and resumes when the first confirms. */
TEST_F(WalPeerDelete, ElevenDeletionsTenRunTheEleventhWhenTheFirstConfirms)
{
    std::vector<wal_peer *> peers;
    for (uint32_t i = 0; i < 11; i++)
        peers.push_back(create(i));
    for (wal_peer *p : peers)
        _wal_peer_free(p);
    const std::vector<wal_peer *> ten(peers.begin(), peers.begin() + 10);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 10u);
    EXPECT_EQ(pdev->peer_del_q_head, peers[10]);
    EXPECT_EQ(pdev->peer_del_q_tail, peers[10]);
    std::vector<std::pair<uint32_t, uint32_t>> tcl_ten;
    for (const wal_peer *p : std::vector<wal_peer *>(peers.begin(), peers.begin() + 10))
        tcl_ten.emplace_back(WAL_PEER_TCL_CMD_RESUME, tcl_id(p));
    EXPECT_EQ(tcl_taken(), tcl_ten);
    std::vector<wal_peer *> be = del_msgs(kBe), tx_de = del_msgs(kTxDe), tac = del_msgs(kTac);
    EXPECT_EQ(be, ten);
    EXPECT_EQ(tx_de, ten);
    EXPECT_EQ(tac, ten);
    EXPECT_TRUE(del_msgs(kSched).empty());   /* "WLAN_TX_DE" hands it on */
    for (wal_peer *p : ten)
        EXPECT_TRUE(p->life_flags & WAL_PEER_LIFE_TCL_CMD);
    EXPECT_EQ(peers[10]->life_flags, 0u);

    /* Every step of the ten, every TQM flush: ten confirmations wait. */
    for (uint32_t i = 0; i < 10; i++) {
        run_del(kBe, be[i]);
        run_del(kTxDe, tx_de[i]);
        dummies_back(tx_de[i]);
        run_del(kTac, tac[i]);
    }
    pump();
    del_msgs(kBe);
    ASSERT_EQ(g_conf, ten);
    EXPECT_TRUE(del_msgs(kBe).empty());

    confirm(peers[0]);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 10u);
    EXPECT_EQ(pdev->peer_del_q_head, nullptr);
    EXPECT_EQ(pdev->peer_del_q_tail, nullptr);
    EXPECT_EQ(del_msgs(kBe), std::vector<wal_peer *>{peers[10]});
    EXPECT_EQ(del_msgs(kTxDe), std::vector<wal_peer *>{peers[10]});
    EXPECT_EQ(del_msgs(kTac), std::vector<wal_peer *>{peers[10]});
    for (uint32_t i = 1; i < 10; i++)
        confirm(peers[i]);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 1u);
}

/* A non-primary multi-link link runs at once, uncounted, even with the
 * throttle full; a peer deleted during its vdev's delete-all is not
 * counted and waits on the vdev's delete list. */
TEST_F(WalPeerDelete, NonPrimaryLinksAndDeleteAllPeersAreNotThrottled)
{
    for (uint32_t i = 0; i < 10; i++)
        _wal_peer_free(create(i));
    ASSERT_EQ(pdev->pdev_peer_deletes_in_progress, 10u);
    calls(kBe), calls(kTxDe), calls(kTac);

    wal_ml_peer ml{}; /* primary link index 0 */
    wal_peer *link = create(10);
    qcache_peer *e = entry(link);
    e->ml_peer = &ml;
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
    e->type_flags |= 1u << QPEER_T_ML_LINK_IDX_SHIFT;   /* link index 1 */
    EXPECT_EQ(tcl_taken().size(), 10u);
    _wal_peer_free(link);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 10u);
    EXPECT_EQ(pdev->peer_del_q_head, nullptr);
    EXPECT_EQ(del_msgs(kBe), std::vector<wal_peer *>{link});
    EXPECT_EQ(del_msgs(kTac), std::vector<wal_peer *>{link});
    EXPECT_TRUE(tcl_taken().empty()); /* the primary link's command only */

    wal_peer *during = create(11);
    wal_vdev_peer_bk *bk = ap->peer_bk;
    bk->flags |= 0x1u;
    during->delete_pending = 1;   /* counted in the vdev's delete bookkeeping */
    _wal_peer_free(during);
    bk->flags &= (uint8_t)~0x1u;
    EXPECT_EQ(during->not_counted, 1);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 10u);
    EXPECT_EQ(pdev->peer_del_q_head, nullptr);
    EXPECT_EQ(bk->delete_head, during);
    EXPECT_EQ(bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 1u);
    EXPECT_EQ(bk->delete_all_words[WAL_VDEV_DEL_ALL_W_TID_RELEASE], 0u);
    EXPECT_EQ(bk->delete_all_words[WAL_VDEV_DEL_ALL_W_COUNTED], 1u);
    EXPECT_TRUE(del_msgs(kBe).empty());
    for (wal_peer *p = ap->peer_head; p != nullptr; p = p->next)
        EXPECT_NE(p, during);
}

/* Message 10 goes out once, when the last of the five steps comes in,
 * whichever it is. */
TEST_F(WalPeerDelete, TheLastOfTheFiveStepsPostsTheConfirmationOnce)
{
    const uint32_t bits[5] = {QPEER_F_DEL_STEP0, QPEER_F_DEL_STEP1, QPEER_F_DEL_STEP2, QPEER_F_DEL_STEP3,
                              QPEER_F_DEL_STEP4};
    for (uint32_t last = 0; last < 5; last++) {
        SCOPED_TRACE(last);
        wal_peer *p = create(last);
        qcache_peer *e = entry(p);
        for (uint32_t i = 0; i < 5; i++) {
            if (i == last)
                continue;
            wal_peer_del_step_done(p, bits[i]);
            ASSERT_TRUE(del_msgs(kBe).empty());
        }
        EXPECT_NE(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
        wal_peer_del_step_done(p, bits[last]);
        del_msgs(kBe);
        EXPECT_EQ(g_conf, std::vector<wal_peer *>{p});
        EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
        /* A step reported again, or the partner link's report, posts nothing. */
        wal_peer_del_step_done(p, bits[last]);
        EXPECT_EQ(wal_peer_delete_conf_post(p), 0u);
        del_msgs(kBe);
        EXPECT_EQ(g_conf.size(), 1u);
        g_conf.clear();
    }
}

/* The five steps and a second poster racing on their own threads: one
 * confirmation each round. */
TEST_F(WalPeerDelete, RacingStepsAndPartnerReportPostOneConfirmation)
{
    const uint32_t bits[5] = {QPEER_F_DEL_STEP0, QPEER_F_DEL_STEP1, QPEER_F_DEL_STEP2, QPEER_F_DEL_STEP3,
                              QPEER_F_DEL_STEP4};
    wal_peer *p = create(0);
    qcache_peer *e = entry(p);
    for (uint32_t round = 0; round < 20; round++) {
        __atomic_fetch_and(&e->qpeer_flags, ~(WAL_PEER_DEL_STEPS_ALL | QPEER_F_DEL_CONF_POSTED), __ATOMIC_SEQ_CST);
        std::atomic<uint32_t> go{0};
        std::vector<std::thread> ts;
        for (uint32_t b : bits)
            ts.emplace_back([&, b] {
                while (go.load() == 0) {
                }
                wal_peer_del_step_done(p, b);
            });
        ts.emplace_back([&] {
            while (go.load() == 0) {
            }
            if ((e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL) == WAL_PEER_DEL_STEPS_ALL)
                wal_peer_delete_conf_post(p);
        });
        go = 1;
        for (auto &t : ts)
            t.join();
        del_msgs(kBe);
        ASSERT_EQ(g_conf.size(), 1u) << "round " << round;
        g_conf.clear();
    }
}

/* The whole handshake of one peer without TIDs: step bits by thread, the
 * TQM flush command for the peer, one confirmation, and everything given
 * back, the host told of the unmap. */
TEST_F(WalPeerDelete, OnePeerRunsToTheConfirmationAndIsFreed)
{
    wal_peer *stays = create(9);   /* the first creation keeps id 0's slot for good */
    const uint32_t detach_before = sched_algo_peer_delete_count();
    const uint32_t free_before[] = {free_in(WAL_PEER_POOL_HANDLE), free_in(WAL_PEER_POOL_QCACHE),
                                    free_in(WAL_PEER_POOL_DATA), free_in(WAL_PEER_POOL_SW_KEY)};
    const uint32_t slots_before =
        ((pool_mgr_pool *)wal_soc_peer_state_get()->pools->slot[WAL_PEER_POOL_SLOT_TABLE])->free_count;
    wal_peer *p = create(0);
    const uint16_t id = p->sw_peer_id;
    const uint16_t ast = p->ast_index;
    ASSERT_NE(ast, WAL_AST_INDEX_NONE);
    ASSERT_TRUE(wal_ast_entry_valid(pdev->ast, ast));
    calls(kHif);
    qcache_peer *e = entry(p);
    __atomic_fetch_or(&p->peer_flgs, WAL_PEER_FLGS_DEL_PARAM30, __ATOMIC_SEQ_CST);
    const uint32_t params = wal_peer_param_asked_get()->count;

    _wal_peer_free(p);
    EXPECT_TRUE(p->flags & WAL_PEER_F_DELETE_IN_PROGRESS);
    EXPECT_TRUE(e->qpeer_flags & QPEER_F_DELETE_IN_PROGRESS);
    EXPECT_EQ(ap->peer_head, stays);
    EXPECT_EQ(stays->next, nullptr);
    struct step {
        uint32_t thread;
        uint32_t bits;   /* step bits set once it ran */
    };
    const step steps[] = {{kBe, QPEER_F_DEL_STEP1},
                          {kTac, QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP4},
                          {kTxDe, QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP4 | QPEER_F_DEL_STEP3},
                          {kSched, QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP4 | QPEER_F_DEL_STEP3 | QPEER_F_DEL_STEP2}};
    for (const step &s : steps) {
        SCOPED_TRACE(s.thread);
        const std::vector<wal_peer *> m = del_msgs(s.thread);
        ASSERT_EQ(m, std::vector<wal_peer *>{p});
        run_del(s.thread, p);
        if (s.thread == kTxDe) {
            /* The step ends when the dummy frames come back; until then the
             * TQM's dummy frame for the peer is pending. */
            EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, s.bits & ~QPEER_F_DEL_STEP3);
            ASSERT_TRUE(del_msgs(kSched).empty());
            const wal_tx_de_pending_slot &tqm_slot = wal_tx_de_mgmt_rec_get()->slot[WAL_TX_DE_SLOT_PEER_TQM];
            EXPECT_EQ(tqm_slot.kind, WAL_TX_DE_BUF_PEER_TQM_DUMMY);
            EXPECT_EQ(tqm_slot.obj, (void *)p);
            dummies_back(p);
            EXPECT_EQ(tqm_slot.obj, nullptr) << "its return cleared the pending slot";
            EXPECT_EQ(e->tx_del_state & (QPEER_TX_DEL_TCL_DONE | QPEER_TX_DEL_TQM_DONE),
                      QPEER_TX_DEL_TCL_DONE | QPEER_TX_DEL_TQM_DONE);
        }
        EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, s.bits);
        EXPECT_TRUE(g_conf.empty());
    }
    /* "WLAN_TX_DE" submitted command 7 as a 32-byte descriptor on the TQM's
     * entrance ring. */
    EXPECT_EQ(get32(wal_tqm_desc_posted_get()->desc + 4) >> 28, WAL_PEER_TCL_CMD_TX_DE);
    std::vector<uint32_t> ent;
    ASSERT_EQ(hw_tqm::consume(tqm_ent.m, &ent), 1u);
    ASSERT_EQ(ent.size(), 8u);
    EXPECT_EQ(memcmp(ent.data(), wal_tqm_desc_posted_get()->desc, 32), 0);
    EXPECT_EQ(sched_algo_peer_delete_count(), detach_before + 1);
    /* Every delete message first applied peer parameter 0x30 = 0. */
    EXPECT_EQ(wal_peer_param_asked_get()->count - params, 4u);
    EXPECT_EQ(wal_peer_param_asked_get()->peer, p);
    EXPECT_EQ(wal_peer_param_asked_get()->id, 0x30u);
    EXPECT_EQ(wal_peer_param_asked_get()->value, 0u);
    EXPECT_NE(e->qpeer_flags & QPEER_F_DEL_STEP1, 0u) << "the receive path's release reported its step";
    EXPECT_TRUE(p->life_flags & WAL_PEER_LIFE_TQM_FLUSH);

    /* The scheduler step sent a sync command with sub-operation 4 for the
     * peer on the scheduler's queue of MAC 0, asking a status; its flush
     * notification waits for that status. */
    std::vector<uint32_t> cmds;
    ASSERT_EQ(tqm_answer(&cmds), 1u);
    ASSERT_EQ(cmds.size(), 20u);
    EXPECT_EQ((cmds[0] >> 1) & 0x1FFu, 300u);
    EXPECT_EQ(cmds[2] >> 28, (uint32_t)SCHED_TQM_CMDQ_ID);
    EXPECT_EQ((cmds[2] >> 17) & 3u, pdev->mac_id);
    EXPECT_EQ(cmds[3] & 1u, 1u);
    EXPECT_EQ(cmds[4], id);
    EXPECT_EQ(cmds[7], WAL_TQM_CMD_PEER_FLUSH);
    EXPECT_FALSE(p->life_flags & WAL_PEER_LIFE_TQM_FLUSH);
    del_msgs(kBe);
    ASSERT_EQ(g_conf, std::vector<wal_peer *>{p});
    EXPECT_EQ(tqm_answer(), 0u);   /* nothing more outstanding */

    confirm(p);
    EXPECT_EQ(_wal_get_qcache_peer(id), nullptr);
    EXPECT_EQ(wal_soc_peer_state_get()->slots[id].entry, nullptr);
    EXPECT_FALSE(wal_ast_entry_valid(pdev->ast, ast));
    EXPECT_EQ(free_in(WAL_PEER_POOL_HANDLE), free_before[0]);
    EXPECT_EQ(free_in(WAL_PEER_POOL_QCACHE), free_before[1]);
    EXPECT_EQ(free_in(WAL_PEER_POOL_DATA), free_before[2]);
    EXPECT_EQ(free_in(WAL_PEER_POOL_SW_KEY), free_before[3]);
    EXPECT_EQ(((pool_mgr_pool *)wal_soc_peer_state_get()->pools->slot[WAL_PEER_POOL_SLOT_TABLE])->free_count,
              slots_before);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 0u);
    /* The host's unmap: message 63 to "WLAN_HIF", the unmap flag at byte 40. */
    uint32_t unmaps = 0;
    for (const msg &m : take(kHif))
        if (m.id == 63 && m.payload.size() >= 44 && get32(m.payload.data() + 40) == 1)
            unmaps++;
    EXPECT_EQ(unmaps, 1u);
}

/* A peer without TIDs under the soc's TQM-flush bypass: no classifier
 * command, no TQM command, step 10 at once from the scheduler step. */
TEST_F(WalPeerDelete, TqmFlushBypassSetsTheFlushStepAtOnce)
{
    wal_soc_get()->tqm_flush_bypass = 1;
    wal_peer *p = create(0);
    qcache_peer *e = entry(p);
    _wal_peer_free(p);
    EXPECT_TRUE(p->peer_flgs & WAL_PEER_FLGS_TQM_FLUSH_BYPASS);
    EXPECT_TRUE(tcl_taken().empty());
    EXPECT_FALSE(p->life_flags & WAL_PEER_LIFE_TCL_CMD);
    for (uint32_t t : {kBe, kTac, kTxDe, kSched})
        for (wal_peer *q : del_msgs(t)) {
            run_del(t, q);
            if (t == kTxDe)
                dummies_back(q);
        }
    EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
    EXPECT_EQ(wal_tqm_desc_posted_get()->count - posts_base, 0u); /* no command 7 either */
    std::vector<uint32_t> cmds;
    EXPECT_EQ(hw_tqm::consume(tqm_cmd.m, &cmds), 0u);
    del_msgs(kBe);
    EXPECT_EQ(g_conf, std::vector<wal_peer *>{p});
    confirm(p);
}

/* A peer whose TIDs exist: the scheduler step flushes them for their
 * release, the TQM reclaims their queues (pump() answers it), the last one
 * freed sets step 10. */
TEST_F(WalPeerDelete, APeerWithTidsHasThemReleasedByTheSchedulerStep)
{
    wal_peer_create_state_get()->soc_opt &= ~0x2u;
    wal_peer *p = create(0);
    qcache_peer *e = entry(p);
    const uint32_t created = e->tid_created_tidmask;
    ASSERT_NE(created, 0u);
    const uint32_t tids_free = free_in(WAL_PEER_POOL_TID);
    _wal_peer_free(p);
    for (uint32_t t : {kBe, kTac, kTxDe})
        for (wal_peer *q : del_msgs(t)) {
            run_del(t, q);
            if (t == kTxDe)
                dummies_back(q);
        }
    /* Before the scheduler step the TIDs are all there. */
    EXPECT_NE(p->tid_head, nullptr);
    EXPECT_EQ(e->qpeer_flags & (QPEER_F_DEL_STEP0 | QPEER_F_DEL_STEP2), 0u);
    EXPECT_TRUE(g_conf.empty());
    pump();
    EXPECT_EQ(p->tid_head, nullptr);
    EXPECT_EQ(p->deleted_tidmask, created);
    EXPECT_EQ(e->delete_requested_tidmask, created);
    EXPECT_EQ(free_in(WAL_PEER_POOL_TID), tids_free + (uint32_t)__builtin_popcount(created))
        << "each TID released once went back to its pool";
    EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
    EXPECT_EQ(tqm_answer(), 0u);
    del_msgs(kBe);
    EXPECT_EQ(g_conf, std::vector<wal_peer *>{p});
    /* The confirmation's TID checks hold: it frees the peer, no stop. */
    confirm(p);
    EXPECT_EQ(pdev->pdev_peer_deletes_in_progress, 0u);
}

/* The scheduler step sends the TQM one reclaim command per TID and frees
 * no TID before the TQM has answered them all: the deletion stays short of
 * its TID step until then, and completes with the answers. */
TEST_F(WalPeerDelete, TidsAreFreedOnlyOnceTheTqmAnsweredTheirFlushes)
{
    wal_peer_create_state_get()->soc_opt &= ~0x2u;
    wal_peer *p = create(0);
    qcache_peer *e = entry(p);
    const uint32_t created = e->tid_created_tidmask;
    const uint32_t tids = (uint32_t)__builtin_popcount(created);
    ASSERT_GT(tids, 0u);
    const uint32_t ends = wal_tx_flush_stats_get()->ends;
    _wal_peer_free(p);
    for (uint32_t t : {kBe, kTac, kTxDe, kSched})
        for (wal_peer *q : del_msgs(t)) {
            run_del(t, q);
            if (t == kTxDe)
                dummies_back(q);
        }
    /* Flushed, not freed: each TID's reclaim is on the TQM's queue. */
    EXPECT_NE(p->tid_head, nullptr);
    EXPECT_EQ(e->delete_requested_tidmask, created);
    EXPECT_EQ(e->qpeer_flags & QPEER_F_DEL_STEP0, 0u);
    EXPECT_EQ(wal_tx_flush_stats_get()->ends, ends);
    for (const wal_tid *t = p->tid_head; t != nullptr; t = t->next) {
        ASSERT_NE(t->tx, nullptr);
        EXPECT_EQ(t->tx->tidq->flush_reasons, WAL_TID_FREE_REASON) << WAL_TID_NO(t);
        EXPECT_EQ(t->tx->tidq->reclaim_pending, 1u) << WAL_TID_NO(t);
    }
    del_msgs(kBe);
    EXPECT_TRUE(g_conf.empty());
    /* The TQM takes one command per TID and answers them. */
    std::vector<uint32_t> cmds;
    EXPECT_EQ(tqm_answer(&cmds), tids);
    /* The flushes have ended; each TID's memory release waits behind its
     * completions on its completion ring and goes as the ring is read. */
    EXPECT_EQ(wal_tx_flush_stats_get()->ends - ends, tids);
    EXPECT_NE(p->tid_head, nullptr);
    EXPECT_EQ(e->qpeer_flags & QPEER_F_DEL_STEP0, 0u);
    EXPECT_TRUE(drain_status());
    EXPECT_EQ(p->tid_head, nullptr);
    EXPECT_EQ(p->deleted_tidmask, created);
    EXPECT_EQ(wal_tx_flush_stats_get()->ends - ends, tids);
    EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
    del_msgs(kBe);
    EXPECT_EQ(g_conf, std::vector<wal_peer *>{p});
    confirm(p);
}

/* Trace records: header 0x1000A | thread << 8 | pdev << 28, then step,
 * life_flags, sw_peer_id, qpeer_flags, time and thread. */
TEST_F(WalPeerDelete, TraceRecordsCarryThreadAndPdevInTheHeader)
{
    wal_peer *p = create(0);
    const uint32_t before = wlan_dbg_trace_ctl_get()->wr_cnt;
    on_thread(kBe, [&] { _wal_peer_free(p); });
    for (uint32_t t : {kBe, kTac})
        for (wal_peer *q : del_msgs(t)) {
            run_del(t, q);
            if (t == kTxDe)
                dummies_back(q);
        }
    struct want {
        uint32_t thread;
        uint32_t step;
    };
    const want wants[] = {{kBe, WAL_PEER_TRACE_STEP_RESUME}, {kBe, WAL_PEER_TRACE_STEP_MSG}, {kTac, WAL_PEER_TRACE_STEP_MSG}};
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    for (const want &w : wants) {
        SCOPED_TRACE(w.step);
        const uint32_t code = 0x1000Au | w.thread << 8 | (pdev->mac_id & 3u) << 28;
        uint32_t found = 0;
        for (uint32_t n = before; n < c->wr_cnt; n++) {
            const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
            if (get32(r + 4) != code || get32(r + 8) != w.step)
                continue;
            found++;
            EXPECT_EQ(get32(r) & WLAN_DBG_TRACE_W0_MODULE_MASK, code & WLAN_DBG_TRACE_W0_MODULE_MASK);
            EXPECT_EQ(get32(r + 16), p->sw_peer_id);
            EXPECT_TRUE(get32(r + 20) & QPEER_F_DELETE_IN_PROGRESS);
            EXPECT_EQ(get32(r + 28), w.thread);
        }
        EXPECT_EQ(found, 1u);
    }
}

/* Classifier command 6 in the ring: buffer address, then the command
 * word with the code, the peer's id and the notify bit. */
TEST_F(WalPeerDelete, ResumePostsClassifierCommandSixGoldenWords)
{
    wal_peer *p = create(0);
    _wal_peer_free(p);
    std::vector<uint32_t> w;
    ASSERT_EQ(hw_tqm::consume(tcl.m, &w), 1u);
    ASSERT_EQ(w.size(), tcl.m.entry_words);
    const uint32_t chip = whal_get_chip_id(0) & 7u;
    const uint32_t id = ((uint32_t)p->sw_peer_id & ~(7u << 13)) | chip << 13;
    EXPECT_NE(w[0], 0u);
    EXPECT_EQ(w[1] & ~0xFFu, 6u << 28 | id << 12 | 1u << 10);
    for (uint32_t i = 2; i < w.size(); i++)
        EXPECT_EQ(w[i], 0u) << i;
    const wal_tx_de_pending_slot &tcl_slot = wal_tx_de_mgmt_rec_get()->slot[WAL_TX_DE_SLOT_PEER_TCL];
    EXPECT_EQ(tcl_slot.kind, WAL_TX_DE_BUF_PEER_TCL_DUMMY);
    EXPECT_EQ(tcl_slot.obj, (void *)p) << "the classifier's dummy frame for the peer is pending";
}

/* A classifier ring that never frees an entry: the command gives up after
 * its tries, logs and reports the failure, and the lock is free again. */
TEST_F(WalPeerDelete, AFullClassifierRingIsWaitedForABoundedTime)
{
    /* Fill the ring: the hardware end takes nothing. */
    const char *const full = "wal_peer_tcl_cmd: TCL ring full after %d tries, cmd=%d sw_peer_id=%d";
    const uint32_t seq = wlan_log_mem_written();
    uint32_t n = 0;
    while (wal_peer_tcl_cmd(nullptr, WAL_PEER_TCL_CMD_ALL_PEERS) == 0 && n < 64)
        n++;
    ASSERT_EQ(n, tcl.r->num_entries - 1u);
    wal_peer *p = create(0);
    EXPECT_EQ(wal_peer_tcl_cmd(p, WAL_PEER_TCL_CMD_RESUME), WAL_PEER_TCL_CMD_RING_FULL);
    /* The filling call that failed, and this one: each after every try. */
    const std::vector<wlan_log_mem_rec> gave_up = logs_since(seq, full);
    ASSERT_EQ(gave_up.size(), 2u);
    EXPECT_EQ(gave_up[0].args[0], WAL_PEER_TCL_CMD_TRIES);
    EXPECT_EQ(gave_up[0].args[1], WAL_PEER_TCL_CMD_ALL_PEERS);
    EXPECT_EQ(gave_up[1].args[0], WAL_PEER_TCL_CMD_TRIES);
    EXPECT_EQ(gave_up[1].args[1], WAL_PEER_TCL_CMD_RESUME);
    EXPECT_EQ(gave_up[1].args[2], (uint32_t)p->sw_peer_id);
    /* Once the hardware takes the entries, commands go through again. */
    std::vector<uint32_t> w;
    EXPECT_EQ(hw_tqm::consume(tcl.m, &w), n);
    EXPECT_EQ(w[1] & ~0xFFu, WAL_PEER_TCL_CMD_ALL_PEERS << 28 | 0x0FFFF000u);
    EXPECT_EQ(wal_peer_tcl_cmd(p, WAL_PEER_TCL_CMD_RESUME), 0u);
}

/* A full scheduler command queue: a peer without TIDs has no queue to
 * flush, so its flush step completes at once (logged).  With the queue
 * served, the flush notification waits for the status of its command: a
 * command taken but not yet answered, and a status that names no command
 * of this firmware (bit 24 clear), complete nothing. */
TEST_F(WalPeerDelete, TqmQueueFullAndTheFlushWaitsForItsStatus)
{
    wal_tqm_cmdq *q = wal_tqm_cmdq_of_thread(kSched, 0);
    ASSERT_NE(q, nullptr);
    uint32_t n = 0;
    on_thread(kSched, [&] {
        while (wal_tqm_send_cmd(q, 0x55, 0, 0, 0, 0, 0, nullptr, 1, WAL_TQM_DST_CHIP_NONE) == 0)
            n++;
    });
    ASSERT_EQ(n, (uint32_t)WAL_TQM_CMDQ_RECORDS);
    const uint32_t seq = wlan_log_mem_written();
    wal_peer *p = create(0);
    qcache_peer *e = entry(p);
    _wal_peer_free(p);
    for (uint32_t t : {kBe, kTac, kTxDe, kSched})
        for (wal_peer *r : del_msgs(t)) {
            run_del(t, r);
            if (t == kTxDe)
                dummies_back(r);
        }
    EXPECT_EQ(log_count(seq, "wal_peer_del_sched_step: TQM flush not sent, sw_peer_id=%d"), 1u);
    EXPECT_EQ(e->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
    del_msgs(kBe);
    EXPECT_EQ(g_conf, std::vector<wal_peer *>{p});
    confirm(p);
    EXPECT_EQ(tqm_answer(), n);
    EXPECT_EQ(q->cmd_pending, 0u);

    /* A second peer: its flush command is taken by the TQM, which does not
     * answer yet. */
    g_conf.clear();
    wal_peer *p2 = create(1);
    qcache_peer *e2 = entry(p2);
    _wal_peer_free(p2);
    for (uint32_t t : {kBe, kTac, kTxDe, kSched})
        for (wal_peer *r : del_msgs(t)) {
            run_del(t, r);
            if (t == kTxDe)
                dummies_back(r);
        }
    on_thread(kTqm, [] {
        uint32_t more = 0;
        wal_tqm_dispatch_cmd(0, 0, &more);
    });
    std::vector<uint32_t> taken;
    ASSERT_EQ(hw_tqm::consume(tqm_cmd.m, &taken), 10u); /* 80 bytes in 8-byte entries */
    std::vector<uint32_t> st(tqm_status.m.entry_words, 0);
    st[0] = 302u << 1 | 72u << 10;
    st[2] = taken[2] & ~(1u << 24);
    ASSERT_EQ(hw_tqm::produce(tqm_status.m, st.data(), 1), 1u);
    on_thread(kTqm, [] {
        uint32_t more = 0;
        wal_tqm_process_status_ring(0, 0, &more);
        wal_tqm_flush_cmdq_internal(wal_tqm_cmdq_of_thread(kSched, 0));
    });
    del_msgs(kSched);
    EXPECT_EQ(e2->qpeer_flags & QPEER_F_DEL_STEP0, 0u);
    EXPECT_TRUE(p2->life_flags & WAL_PEER_LIFE_TQM_FLUSH);
    /* The answer completes the command and the flush: step 0 on "WLAN_SCHED0". */
    st[2] = taken[2];
    ASSERT_EQ(hw_tqm::produce(tqm_status.m, st.data(), 1), 1u);
    EXPECT_EQ(tqm_answer(), 0u);
    EXPECT_EQ(e2->qpeer_flags & WAL_PEER_DEL_STEPS_ALL, WAL_PEER_DEL_STEPS_ALL);
    del_msgs(kBe);
    EXPECT_EQ(g_conf, std::vector<wal_peer *>{p2});
    confirm(p2);
}

void child_setup()
{
    errPdInit();
    plat_test::print_desc_on_exit();
}

TEST_F(WalPeerDelete, ASecondFreeOfTheSamePeerStops)
{
    wal_peer *p = create(0);
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            _wal_peer_free(p);
            _wal_peer_free(p);
        },
        ::testing::ExitedWithCode(3),
        "desc line=4709 msg=<Assertion 0 failed> file=<wal_peer_mgmt>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

TEST_F(WalPeerDelete, AConfirmationWithATidCreatedButNotDeletedStops)
{
    wal_peer *p = create(0);
    std::string rec = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            _wal_peer_free(p);
            entry(p)->tid_created_tidmask = 1u << 17;
            wal_peer_delete_conf_msg_hdlr(p);
        },
        ::testing::ExitedWithCode(3),
        "desc line=4586 msg=<Assertion peer->deleted_tidmask == qpeer->tid_created_tidmask failed> "
        "file=<wal_peer_mgmt>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec));
}

/* ---- the delete-all of a vdev ---------------------------------------------------------- */

/* A delete-all as the WLAN layer starts it: the state reset, each peer
 * deleted onto the vdev's delete list (holding frames on TID 0 when busy)
 * and the resume on "WLAN BE".  Message 124 is run on the thread it was
 * posted to by the test; the TID flushes posted to "WLAN TAC0" are held
 * there (the air holding the completions) until the test frees the TIDs,
 * as the flush's end does. */
class WalVdevDeleteAll : public WalPeerDelete {
protected:
    static constexpr uint32_t kPeers = 25;
    std::vector<wal_peer *> peers;
    std::vector<wal_tid *> tids;

    void configure() override
    {
        WalPeerDelete::configure();
        res.put(WAL_RES_OFF_PEERS, 32);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, 64);
        res.put(WAL_RES_OFF_SW_KEYS, 32);
        cfg.max_peers = 32;
    }
    wal_vdev_del_all_tid_rec *rec(wal_vdev *v) { return wal_vdev_del_all_tid_rec_get(v); }
    void start(wal_vdev *v, uint32_t n, bool busy)
    {
        wal_vdev_delete_all_peer_state_reset(v, 1);
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x55, (uint8_t)(0x10 + i)};
            wal_peer *p = nullptr;
            ASSERT_EQ(wal_peer_alloc(v, &p, mac, nullptr, this, 0, pdev), 0u) << "peer " << i;
            wal_tid *t = nullptr;
            if (busy) {
                qpeer_type_update(entry(p), 0, QPEER_T_QOS);
                ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(p, 0, &t, 0), WAL_TID_ALLOC_OK);
            }
            peers.push_back(p);
            tids.push_back(t);
            _wal_peer_free(p);
        }
        on_thread(kBe, [&] { wal_vdev_delete_all_peer_resume(v); });
    }
    /* Runs the messages 124 queued for thread tid; how many there were. */
    uint32_t run124(uint32_t tid)
    {
        uint32_t n = 0;
        for (const call &c : calls(tid))
            if (c.id == WAL_VDEV_DEL_ALL_PEER_MSG) {
                on_thread(tid, [&] { wal_vdev_delete_all_peer_msg_hdlr(nullptr, c.p1, 0, 0); });
                n++;
            }
        return n;
    }
    /* The messages 125 queued for thread tid. */
    uint32_t conf125(uint32_t tid)
    {
        uint32_t n = 0;
        for (const call &c : calls(tid))
            n += c.id == WAL_VDEV_DEL_ALL_PEER_CONF_MSG ? 1u : 0u;
        return n;
    }
    /* The completions of peers [from, to): their TIDs are freed. */
    void complete(uint32_t from, uint32_t to)
    {
        calls(kTac);
        for (uint32_t i = from; i < to; i++)
            on_thread(kTac, [&] { wal_peer_tid_free_mem(peers[i], tids[i]); });
    }
    uint32_t conf_thread() const { return pdev->owner != nullptr ? pdev->owner->thread_id : kBe; }
    bool bit(wal_vdev *v, uint32_t b) { return (rec(v)->confirm_mask >> b) & 1u; }
};

/* 25 peers holding frames: the scheduler thread takes ten, marks the tenth
 * and waits; each batch's TID release resumes it; the last peer marks the
 * end and confirms bit 5, the last TID release bit 2, and message 125 goes
 * out once. */
TEST_F(WalVdevDeleteAll, TwentyFiveBusyPeersGoInBatchesOfTenResumedByTheirCompletions)
{
    start(ap, kPeers, true);
    ASSERT_FALSE(HasFatalFailure());
    wal_vdev_del_all_tid_rec *r = rec(ap);
    EXPECT_EQ(r->progress[0], 0xDEADBEEFu);
    EXPECT_EQ(r->progress[1], 0xDEADBEEFu);
    EXPECT_TRUE(bit(ap, 6)) << "no local frame queued";
    EXPECT_EQ(run124(kBe), 1u);
    EXPECT_TRUE(bit(ap, 1));
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_BE], kPeers);
    EXPECT_EQ(run124(kTxDe), 1u);
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_TX_DE], kPeers);
    /* The dummy frames' return hands message 124 to the scheduler thread. */
    on_thread(kSched, [&] { wal_vdev_delete_all_peer_msg_hdlr(nullptr, (uint64_t)(uintptr_t)ap, 0, 0); });

    struct stage {
        uint32_t complete_to; /* completions of peers up to here come back first */
        uint32_t sched_msgs;  /* messages 124 the completions posted to the scheduler */
        uint32_t processed, released;
        uint32_t mark0, mark1;
        bool bit5, bit2;
        uint32_t conf;
    };
    const stage stages[] = {
        {0, 0, 10, 0, 0xDEADBEEFu, 0xCCCCCCCCu, false, false, 0},
        {5, 0, 10, 0, 0xDEADBEEFu, 0xCCCCCCCCu, false, false, 0},
        {10, 1, 20, 0, 0xDEADBEEFu, 0xCCCCCCCCu, false, false, 0},
        {20, 1, 25, 0, 0xBBBBBBBBu, 0xCCCCCCCCu, true, false, 0},
        {25, 0, 25, 0, 0xBBBBBBBBu, 0xCCCCCCCCu, true, true, 1},
    };
    uint32_t done = 0;
    for (const stage &st : stages) {
        SCOPED_TRACE(st.complete_to);
        complete(done, st.complete_to);
        done = st.complete_to;
        EXPECT_EQ(run124(kSched), st.sched_msgs);
        EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], st.processed);
        EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_TQM], st.released);
        EXPECT_EQ(r->progress[0], st.mark0);
        EXPECT_EQ(r->progress[1], st.mark1);
        EXPECT_EQ(bit(ap, 5), st.bit5);
        EXPECT_EQ(bit(ap, 2), st.bit2);
        EXPECT_EQ(conf125(conf_thread()), st.conf);
    }
    for (uint32_t i = 0; i < kPeers; i++)
        EXPECT_TRUE(entry(peers[i])->qpeer_flags & QPEER_F_TIDS_RELEASED) << i;
    /* A late confirmation of a bit already in sends nothing more. */
    wal_vdev_free_event_confirmation(ap, 2);
    EXPECT_EQ(conf125(conf_thread()), 0u);
}

/* Peers without frames: the scheduler thread releases every one itself
 * (pending counts down), confirms bit 2 and bit 5, and the exchange
 * completes once. */
TEST_F(WalVdevDeleteAll, IdlePeersAreReleasedByTheSchedulerThreadItself)
{
    start(ap, 12, false);
    ASSERT_FALSE(HasFatalFailure());
    wal_vdev_del_all_tid_rec *r = rec(ap);
    EXPECT_EQ(ap->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 12u);
    run124(kBe);
    run124(kTxDe);
    on_thread(kSched, [&] { wal_vdev_delete_all_peer_msg_hdlr(nullptr, (uint64_t)(uintptr_t)ap, 0, 0); });
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], 12u);
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_TQM], 12u);
    EXPECT_EQ(ap->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING], 0u);
    EXPECT_EQ(r->progress[0], 0xBBBBBBBBu);
    EXPECT_EQ(r->progress[1], 0xCCCCCCCCu) << "after the tenth, another followed";
    EXPECT_EQ(r->confirm_mask, 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6);
    EXPECT_EQ(conf125(conf_thread()), 1u);
    for (uint32_t i = 0; i < 12; i++)
        EXPECT_EQ(entry(peers[i])->qpeer_flags & (QPEER_F_DEL_ALL_SCHED_DONE | QPEER_F_TIDS_RELEASED),
                  QPEER_F_DEL_ALL_SCHED_DONE | QPEER_F_TIDS_RELEASED)
            << i;
}

/* Two busy peers ahead of ten idle ones: the first batch waits for the two
 * TID releases, the last of which both confirms bit 2 and resumes the
 * scheduler thread for the idle peers behind it. */
TEST_F(WalVdevDeleteAll, TheLastTidReleaseStillResumesIdlePeersBehindItsBatch)
{
    start(ap, 2, true);
    ASSERT_FALSE(HasFatalFailure());
    for (uint32_t i = 0; i < 10; i++) {
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x66, (uint8_t)(0x10 + i)};
        wal_peer *p = nullptr;
        ASSERT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u);
        peers.push_back(p);
        tids.push_back(nullptr);
        _wal_peer_free(p);
    }
    wal_vdev_del_all_tid_rec *r = rec(ap);
    /* The resume ran before the idle peers were queued: count them in. */
    r->expected = 2;
    run124(kBe);
    run124(kTxDe);
    on_thread(kSched, [&] { wal_vdev_delete_all_peer_msg_hdlr(nullptr, (uint64_t)(uintptr_t)ap, 0, 0); });
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], 10u) << "the batch waits for its two busy peers";
    EXPECT_FALSE(bit(ap, 5));
    complete(0, 2);
    EXPECT_TRUE(bit(ap, 2));
    EXPECT_EQ(run124(kSched), 1u) << "the last release resumed the scheduler thread";
    EXPECT_EQ(r->dbg[WAL_VDEV_DEL_ALL_DBG_SCHED], 12u);
    EXPECT_TRUE(bit(ap, 5));
}

/* The confirmation's rules: which bits complete an access point and a
 * monitor vdev, and that a bit set twice sends nothing more. */
TEST_F(WalVdevDeleteAll, TheCompletionNeedsItsBitsOnceAndAMonitorNeedsNoBitTwo)
{
    wal_vdev *mon = nullptr;
    const uint8_t mon_mac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
    ASSERT_EQ(wal_vdev_attach_ex(pdev, &mon, mon_mac, WAL_VDEV_TYPE_MONITOR, 2, 0, 1), 0u);
    struct row {
        const char *name;
        bool monitor;
        std::vector<uint32_t> flags;
        uint32_t conf;
    };
    const row rows[] = {
        {"access point without bit 2", false, {1, 5, 6}, 0},
        {"access point, all four", false, {1, 5, 6, 2}, 1},
        {"access point, bits again", false, {6, 1, 2, 5, 5, 2, 1}, 1},
        {"other bits do not count", false, {0, 3, 4, 7, 30}, 0},
        {"monitor without bit 2", true, {5, 1, 6}, 1},
        {"flag past the mask sets nothing", false, {31, 40, 1, 5, 6}, 0},
    };
    for (const row &rw : rows) {
        SCOPED_TRACE(rw.name);
        wal_vdev *v = rw.monitor ? mon : ap;
        wal_vdev_delete_all_peer_state_reset(v, 1);
        for (uint32_t f : rw.flags)
            wal_vdev_free_event_confirmation(v, f);
        EXPECT_EQ(conf125(conf_thread()), rw.conf);
        wal_vdev_delete_all_peer_state_reset(v, 0);
    }
    EXPECT_EQ(wal_vdev_detach(mon), 0u);
}

/* The resume confirms bit 6 at once only when no local frame is queued. */
TEST_F(WalVdevDeleteAll, TheResumeConfirmsTheLocalFramesBitOnlyWithNoneQueued)
{
    for (int32_t queued : {0, 1}) {
        SCOPED_TRACE(queued);
        wal_vdev_delete_all_peer_state_reset(ap, 1);
        ap->lframe_del_peers = queued;
        on_thread(kBe, [&] { wal_vdev_delete_all_peer_resume(ap); });
        EXPECT_EQ(bit(ap, 6), queued == 0);
        /* Message 124 goes to "WLAN BE" and "WLAN_TX_DE" either way. */
        EXPECT_EQ(conf125(kBe) + run124(kTxDe), 1u);
        ap->lframe_del_peers = 0;
        wal_vdev_delete_all_peer_state_reset(ap, 0);
    }
}

/* The resume leaves the scheduler's state to its thread: it posts one
 * flush of the vdev to the scheduler thread, and that thread, running it,
 * takes out the TIDs of the queued peers only. */
TEST_F(WalVdevDeleteAll, TheResumePostsTheSchedulerFlushToItsThread)
{
    sched_algo_vdev_flush_stats_reset();
    calls(kSched);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x66, 0x01};
    wal_peer *kept = nullptr;
    ASSERT_EQ(wal_peer_alloc(ap, &kept, mac, nullptr, this, 0, pdev), 0u);
    qpeer_type_update(entry(kept), 0, QPEER_T_QOS);
    wal_tid *kept_tid = nullptr;
    ASSERT_EQ(ar_wal_peer_alloc_tid_with_flags(kept, 0, &kept_tid, 0), WAL_TID_ALLOC_OK);
    start(ap, 3, true);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->flushes, 0u) << "nothing runs on the resume's thread";
    uint32_t posted = 0;
    for (const call &c : calls(kSched)) {
        if (c.id != SCHED_VDEV_PEER_FLUSH_MSG_ID)
            continue;
        posted++;
        EXPECT_EQ(c.p1, (uint64_t)(uintptr_t)ap);
        on_thread(kSched, [&] { sched_algo_vdev_peer_flush_msg_hdlr(nullptr, c.p1, c.p2, c.p3); });
    }
    EXPECT_EQ(posted, 1u);
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->flushes, 1u);
    EXPECT_EQ(sched_algo_vdev_flush_stats_get()->tids, 3u) << "the three queued peers' TIDs, not the kept one's";
    sched_algo_vdev_flush_stats_reset();
}

/* pending counts the peers still to release: releasing one more stops the
 * image in the vdev module. */
TEST_F(WalVdevDeleteAll, APendingCountGoingBelowZeroStops)
{
    std::string rec_path = plat_test::arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            start(ap, 1, false);
            ap->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_PENDING] = 0;
            on_thread(kSched, [&] { wal_vdev_delete_all_peer_msg_hdlr(nullptr, (uint64_t)(uintptr_t)ap, 0, 0); });
        },
        ::testing::ExitedWithCode(3),
        "msg=<Assertion 0 failed> file=<wal_vdev>\n");
    plat_test::expect_fatal_record(plat_test::read_record(rec_path));
}

}  // namespace
