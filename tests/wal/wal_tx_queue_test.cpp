/*
 * The pdev's hardware transmit queues: a position gets a MAC queue of its
 * kind with the position's default EDCA parameters; a kind the MAC has no
 * free queue of is refused with an error status and leaves the position
 * without a queue (never a stop); the host's WMM records reach the queue
 * that serves their access category, clamped by the MAC abstraction.
 */
#include <gtest/gtest.h>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_xmit_control.h"

namespace wal_test {
namespace {

/* The attached pdev, for the children of the death tests. */
wal_pdev *g_child_pdev;
wal_pdev *soc_env_pdev() { return g_child_pdev; }

class WalTxQueue : public WalSocTest {
protected:
    /* With the WHAL attached the soc attach sets up the UMAC rings, whose
     * memory the arenas give as DMA memory. */
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        whal_detach();
        whal_attach(nullptr, nullptr);
    }
    /* The cases below set their positions up themselves. */
    void SetUp() override
    {
        WalSocTest::SetUp();
        wal_tx_hwq_forget(pdev);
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

    /* Access category 1 (BK) is served by position 0. */
    const wal_wmm_params rec = {15, 1023, 3, 0, 0, 0, 0};
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 1, &rec), WAL_TX_E_NORES);
    EXPECT_TRUE(hw_model::write_log().empty());
    /* A later kind with a free base queue still gets one. */
    EXPECT_EQ(wal_hwsch_txq_setup(pdev, 0, 3), WAL_TX_OK);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 1, &rec), WAL_TX_OK);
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
    EXPECT_EQ(xs()->queue[4].param1, 0u); /* no TXOP: 0 programmed, 0xFFFF kept */
    EXPECT_EQ(static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->hwqs[4].txop, 0xFFFFu);
    EXPECT_EQ(xs()->queue[4].flags & WHAL_XMIT_QF_BIT2, WHAL_XMIT_QF_BIT2);

    /* An MU-EDCA record as a legacy set is traced; a category above 3 or
     * no record is refused. */
    ASSERT_EQ(update_hw_wmm_params(pdev, 0, 3, &ul), WAL_TX_OK);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 4, &wild), WAL_TX_E_BADARG);
    EXPECT_EQ(update_hw_wmm_params(pdev, 0, 3, nullptr), WAL_TX_E_BADARG);
}

/* The attach itself, watched through the register writes it makes. */
class WalTxAttach : public WalSocTest {
protected:
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        whal_detach();
        whal_attach(nullptr, nullptr);
        cfg.tid_budget = 40; /* the descriptors of buffer id 4 */
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_detach();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    /* The last value the attach wrote to a MAC register, or ~0. */
    uint32_t last_write(uint32_t off) const
    {
        const uint32_t addr = static_cast<uint32_t>(pdev->whal->regs + off);
        uint32_t v = ~0u;
        for (const hw_model::hw_write &w : hw_model::write_log())
            if (w.addr == addr)
                v = w.value;
        return v;
    }
    uint32_t cfg_desc_count() const { return cfg.tid_budget < 4096 ? cfg.tid_budget : 4096; }
};

TEST_F(WalTxAttach, EveryPositionGetsAQueueWithItsDefaultEdca)
{
    struct edca {
        uint32_t aifs, cwmin, cwmax, txop;
    };
    const edca bk = {7, 15, 1023, 0xFFFF}, be = {3, 15, 1023, 0xFFFF}, vi = {1, 7, 15, 3008}, vo = {1, 3, 7, 1504},
               p5 = {1, 0, 0, 0xFFFF}, p7 = {1, 15, 15, 0xFFFF}, p13 = {1, 3, 7, 0xFFFF};
    const edca want[WAL_TX_HWQ_POSITIONS] = {bk, be, vi, vo, vi, p5, vo, p7, bk, be, vi, vo, be, p13, p13, p13, vo};
    const auto *tc = static_cast<const wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->hwq_setup_fail, 0u);
    uint32_t seen = 0;
    for (uint32_t pos = 0; pos < WAL_TX_HWQ_POSITIONS; pos++) {
        SCOPED_TRACE(pos);
        const uint32_t q = wal_tx_hwq_of(pdev, pos);
        ASSERT_LT(q, WAL_TX_HWQS);
        EXPECT_EQ(seen & (1u << q), 0u) << "one queue per position";
        seen |= 1u << q;
        EXPECT_EQ(tc->hwq.pos_of[q], pos);
        const whal_xmit_queue &r = whal_xmit_state_get(pdev->mac_id)->queue[q];
        EXPECT_EQ(r.aifs, want[pos].aifs);
        EXPECT_EQ(r.cwmin, want[pos].cwmin);
        EXPECT_EQ(r.cwmax, want[pos].cwmax);
        EXPECT_EQ(r.param1, want[pos].txop);
        /* The contention windows reached the MAC's register (8 bits each). */
        EXPECT_EQ(last_write(0x150EC + 4 * q), (want[pos].cwmin & 0xFFu) | (want[pos].cwmax & 0xFFu) << 16);
    }
    EXPECT_EQ(tc->hwq.mask, seen);
    /* The four access categories keep the MAC's base queues. */
    EXPECT_EQ(wal_tx_hwq_of(pdev, 0), 1u);
    EXPECT_EQ(wal_tx_hwq_of(pdev, 1), 0u);
    EXPECT_EQ(wal_tx_hwq_of(pdev, 2), 2u);
    EXPECT_EQ(wal_tx_hwq_of(pdev, 3), 3u);
}

TEST_F(WalTxAttach, EachBufferIdGetsItsPools)
{
    const auto *tc = static_cast<const wal_tx_pdev_ctx *>(pdev->tx_ctx);
    const wal_tx_pool_tbl &t = tc->pools;
    struct row {
        uint32_t id, descs, comps;
    };
    const uint32_t cfg = cfg_desc_count();
    const row rows[] = {
        {0, 64, 88}, {1, 24, 88}, {2, 16, 16}, {3, 32, 64}, {4, cfg, cfg}, {5, 4096, 4096}, {8, 32, 64}, {12, 96, 96}};
    uint32_t with_pool = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        with_pool |= 1u << r.id;
        ASSERT_NE(t.desc[r.id], nullptr);
        EXPECT_EQ(t.desc[r.id]->elem_count, r.descs);
        EXPECT_EQ(t.desc[r.id]->elem_size, 64u);
        ASSERT_NE(t.comp[r.id], nullptr);
        EXPECT_EQ(t.comp[r.id]->elem_count, r.comps);
        EXPECT_EQ(t.comp[r.id]->elem_size, 20u);
    }
    /* Ids 0 and 1 share their companion pool, as do 3 and 8. */
    EXPECT_EQ(t.comp[0], t.comp[1]);
    EXPECT_EQ(t.comp[3], t.comp[8]);
    EXPECT_NE(t.comp[0], t.comp[2]);
    for (uint32_t id = 0; id < WAL_TX_BUFFER_IDS; id++)
        if (!(with_pool & (1u << id))) {
            EXPECT_EQ(t.desc[id], nullptr) << id;
            EXPECT_EQ(t.comp[id], nullptr) << id;
        }
}

TEST_F(WalTxAttach, QueueRecordsSemaphoresTimersAndPowerSaveQueues)
{
    auto *tc = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->pdev, pdev);
    EXPECT_NE(tc->per_mac, nullptr);
    EXPECT_EQ(tc->compl_seen, 1u);
    const uint16_t txop[WAL_TX_HWQ_POSITIONS] = {0xFFFF,
                                                 0xFFFF,
                                                 3008,
                                                 1504,
                                                 3008,
                                                 0xFFFF,
                                                 1504,
                                                 0xFFFF,
                                                 0xFFFF,
                                                 0xFFFF,
                                                 3008,
                                                 1504,
                                                 0xFFFF,
                                                 0xFFFF,
                                                 0xFFFF,
                                                 0xFFFF,
                                                 1504};
    uint32_t ps_want = 0;
    for (uint32_t pos = 0; pos < WAL_TX_HWQ_POSITIONS; pos++) {
        SCOPED_TRACE(pos);
        const uint32_t q = wal_tx_hwq_of(pdev, pos);
        ASSERT_LT(q, WAL_TX_HWQS);
        const tx_send_hwq &r = tc->hwqs[q];
        EXPECT_EQ(r.owner, tc);
        EXPECT_EQ(r.txqid, (int8_t)pos);
        EXPECT_EQ(r.hwq_num, q);
        EXPECT_EQ(r.txop, txop[pos]);
        EXPECT_EQ(r.tidq_head, nullptr);
        EXPECT_EQ(r.tidq_tail, &r.tidq_head);
        if ((0x1001Fu >> pos) & 1u)
            ps_want |= 1u << q;
    }
    /* The pdev has no power-save flag: the queues of mask 0x1001F. */
    EXPECT_EQ(tc->ps_queue_mask, ps_want);
    EXPECT_EQ(whal_xmit_state_get(pdev->mac_id)->ps_queue_mask, ps_want);
    EXPECT_EQ(tc->hwq_desc_bytes, WAL_TX_HWQ_POSITIONS * 64u + 256u);
    EXPECT_NE(tc->hwq_desc_mem, nullptr);
    for (pool_mgr_set *p : tc->own_pool)
        EXPECT_NE(p, nullptr);
    /* The resume semaphore starts at 1, the others at 0. */
    EXPECT_EQ(kora_sem_try_down(&tc->sem[WAL_TX_SEM_RESUME]), 0);
    EXPECT_EQ(kora_sem_try_down(&tc->sem[WAL_TX_SEM_RESUME]), KORA_EBUSY);
    for (uint32_t i = 1; i < WAL_TX_SEMS; i++)
        EXPECT_EQ(kora_sem_try_down(&tc->sem[i]), KORA_EBUSY) << i;
    for (uint32_t ac = 0; ac < WAL_TX_MU_EDCA_TIMERS; ac++) {
        EXPECT_EQ(tc->mu_edca_timer[ac].handler, mu_edca_count_down_timer);
        EXPECT_EQ(tc->mu_edca_timer[ac].arg, ac | pdev->mac_id << 8);
        EXPECT_EQ(tc->mu_edca_timer[ac].next, CMNOS_TIMER_NOT_LISTED) << "not armed";
    }
    for (uint32_t r = 0; r < WAL_TX_RING_PAUSE_TIMERS; r++) {
        EXPECT_EQ(tc->ring_pause_timer[r].handler, wal_tx_ring_pause_war);
        EXPECT_EQ(tc->ring_pause_timer[r].arg, pdev->mac_id << 16 | r);
    }
    EXPECT_EQ(tc->ul_trig_timer.handler, wal_tx_ul_trig_cfg_check);
    EXPECT_EQ(tc->ul_trig_timer.next, CMNOS_TIMER_NOT_LISTED) << "the pdev does not ask for the check";
    /* The handlers count what they are handed. */
    const uint32_t before = wal_tx_ring_pause_war_count(pdev->mac_id, 2);
    tc->ring_pause_timer[2].handler(&tc->ring_pause_timer[2], tc->ring_pause_timer[2].arg);
    EXPECT_EQ(wal_tx_ring_pause_war_count(pdev->mac_id, 2), before + 1);
    const uint32_t mu = wal_tx_timer_count(pdev->mac_id, 1);
    tc->mu_edca_timer[1].handler(&tc->mu_edca_timer[1], tc->mu_edca_timer[1].arg);
    EXPECT_EQ(wal_tx_timer_count(pdev->mac_id, 1), mu + 1);

    /* The deferred reset runs on the context. */
    EXPECT_EQ(tc->dev_reset_timer.handler, wal_tx_dev_reset_retry);
    EXPECT_EQ(tc->dev_reset_timer.arg, (uint32_t)(uintptr_t)tc);
}

TEST_F(WalTxAttach, TheCompletionWorksOnTheContextsOwnQueueRecords)
{
    auto *tc = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(tc, nullptr);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tx_ctx, tc);
    /* Queues no position took are laid out unused. */
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++) {
        SCOPED_TRACE(q);
        const tx_send_hwq &r = tc->hwqs[q];
        EXPECT_EQ(r.owner, tc);
        EXPECT_EQ(r.hwq_num, q);
        EXPECT_EQ(r.txqid, tc->hwq.pos_of[q] == WAL_TX_HWQ_NONE ? -1 : (int)tc->hwq.pos_of[q]);
    }
    /* The schedule-status rings map to the positions' queues. */
    for (uint32_t r = 0; r < TX_SEND_SCHED_RINGS; r++)
        EXPECT_EQ(c->ring_to_hwq[r], wal_tx_hwq_of(pdev, r)) << r;
    /* A pause requested while the context is halted marks the transmit
     * context's record of the queue, and its outstanding count and resume
     * semaphore are the ones the completion notify works on. */
    const uint32_t q = wal_tx_hwq_of(pdev, 2);
    __atomic_or_fetch(&c->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    tx_send_pause_rings_msg_hdlr(1ull << q, 0, pdev, 0);
    EXPECT_NE(tc->hwqs[q].qflags & TX_HWQ_F_PAUSED, 0u);
    __atomic_and_fetch(&c->flags, ~TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    ASSERT_EQ(kora_sem_try_down(&tc->sem[WAL_TX_SEM_RESUME]), 0);
    tc->outstanding = 5;
    tx_send_compl_notify(pdev, 2, TX_SEND_NOTIFY_DSR);
    EXPECT_EQ(tc->outstanding, 3u);
    EXPECT_EQ(kora_sem_try_down(&tc->sem[WAL_TX_SEM_RESUME]), 0);
}

TEST_F(WalTxAttach, OmiContextControlPoolsAndDescriptorPoolsOfAConfiguration)
{
    auto *tc = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_EQ(wal_tx_omi_ctx_attach(pdev), WAL_TX_OK);
    const wal_tx_omi_ctx *o = tc->omi;
    ASSERT_NE(o, nullptr);
    const uint16_t codes[WAL_TX_OMI_CODES] = {0x548F, 0x648F, 0x748F, 0x644F, 0x744F, 0x750F};
    for (uint32_t i = 0; i < WAL_TX_OMI_CODES; i++) {
        EXPECT_EQ(o->ctrl[i], codes[i]) << i;
        EXPECT_EQ(*o->list_ref[i][0], codes[i] & 0xFFu);
        EXPECT_EQ(*o->list_ref[i][1], codes[i] >> 8);
    }
    EXPECT_EQ(*o->group_ref[2][0][1], 0x75u) << "the third group starts at step 3";
    for (uint32_t i = 0; i < WAL_TX_OMI_SLOTS; i++)
        EXPECT_EQ(o->slot[i], o->frames + 30 * i);
    EXPECT_EQ(o->block_units, 30u);
    const uint8_t order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    EXPECT_EQ(memcmp(o->order, order, 8), 0);
    wal_pdev bare{};
    EXPECT_EQ(wal_tx_omi_ctx_attach(&bare), WAL_TX_E_NORES);

    wal_tx_ctrl_pools_attach(pdev);
    ASSERT_NE(tc->ctrl_pool116, nullptr);
    ASSERT_NE(tc->ctrl_pool36, nullptr);
    EXPECT_EQ(tc->ctrl_pool116->pool[1]->elem_count, 16u);
    EXPECT_EQ(tc->ctrl_pool116->pool[2]->elem_count, 112u);
    EXPECT_EQ(tc->ctrl_pool36->pool[1]->elem_count, 400u);
    EXPECT_EQ(g_wal_tx_ctrl_tbl[6], 0xFFu);

    /* Pools 0 and 2 of a configuration; 1 has no count and loses its bit. */
    wal_tx_pool_cfg c{};
    c.mask = 0x7;
    c.pool[0] = {{10, 6}, 3, 0, 0, nullptr};
    c.pool[2] = {{4, 4}, 9, 0, 0, nullptr};
    wal_tx_desc_pools_size(&c);
    EXPECT_EQ(c.mask, 0x5u);
    ASSERT_NE(c.pool[0].set, nullptr);
    EXPECT_EQ(c.pool[0].size % 128u, 0u);
    EXPECT_EQ(c.pool[0].size, 384u) << "the largest class within limit 3";
    EXPECT_EQ(c.pool[0].set->pool[0]->elem_count, 6u) << "pool 0 keeps a reserve of 6";
    EXPECT_EQ(c.pool[0].set->pool[2]->elem_count, 10u);
    ASSERT_NE(c.pool[2].set, nullptr);
    EXPECT_EQ(c.pool[2].size, 1024u) << "the largest class within limit 9";
    EXPECT_EQ(c.pool[2].set->pool[2]->elem_count, 8u);
    pool_mgr_set *kept = c.pool[0].set;
    wal_tx_desc_pools_size(&c);
    EXPECT_EQ(c.pool[0].set, kept) << "a created pool is kept";
}

TEST_F(WalTxAttach, InterThreadRingsAndTheirNotifications)
{
    wal_tx_inter_thread_rings_init();
    for (uint32_t id = 0; id < WAL_TX_IT_RINGS; id++)
        EXPECT_NE(wal_tx_inter_thread_ring(id), nullptr) << id;
    EXPECT_EQ(wal_tx_inter_thread_ring(WAL_TX_IT_RINGS), nullptr);
    EXPECT_EQ(wal_tx_inter_thread_ring(1)->entry_size, 16u);
    ring_if *kept = wal_tx_inter_thread_ring(3);
    wal_tx_inter_thread_rings_init();
    EXPECT_EQ(wal_tx_inter_thread_ring(3), kept);
    wal_tx_ring_notify_setup(pdev);
    /* The schedule-command ring of each queue position is ring 1 +
     * position: "WLAN TAC0" reads it on signal 3 + position, and its writer
     * is never signalled; the other rings notify the completion signal. */
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0), sched = wal_pdev_peer_thread_id(pdev, 1);
    auto attr = [](const ring_if *r, uint32_t side) {
        return reinterpret_cast<const ring_if_attr *>(
            (uintptr_t)(side == RING_IF_PRODUCER ? r->prod_attr : r->cons_attr));
    };
    for (uint32_t pos = 0; pos < WAL_TX_HWQ_POSITIONS; pos++) {
        const ring_if *r = wal_tx_sched_cmd_ring(pos);
        ASSERT_EQ(r, wal_tx_inter_thread_ring(1 + pos)) << pos;
        EXPECT_EQ(r->entry_size, 16u);
        EXPECT_EQ(attr(r, RING_IF_CONSUMER)->thread_id, tac);
        EXPECT_EQ(attr(r, RING_IF_CONSUMER)->sig, 3u + pos) << pos;
        EXPECT_EQ(attr(r, RING_IF_PRODUCER)->thread_id, sched);
        EXPECT_EQ(attr(r, RING_IF_PRODUCER)->sig, RING_IF_NO_SIG) << pos;
    }
    EXPECT_EQ(wal_tx_sched_cmd_ring(WAL_TX_HWQ_POSITIONS), nullptr);
    for (uint32_t id : {0u, 18u, 21u})
        EXPECT_EQ(attr(wal_tx_inter_thread_ring(id), RING_IF_CONSUMER)->sig, WAL_TX_COMPL_SIG) << id;
}

/* The transmit attach makes the rings and sets their readers; a new soc
 * starts without them. */
TEST_F(WalTxAttach, TheAttachMakesTheScheduleCommandRings)
{
    ring_if *r = wal_tx_sched_cmd_ring(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<const ring_if_attr *>((uintptr_t)r->cons_attr)->sig, 5u);
    ASSERT_EQ(wal_tx_soc_queues_attach(nullptr, 0, 0), WAL_TX_OK);
    EXPECT_EQ(wal_tx_sched_cmd_ring(2), nullptr);
    EXPECT_EQ(wal_tx_inter_thread_ring(0), nullptr);
}

void queue_21_child()
{
    errPdInit();
    plat_test::print_desc_on_exit();
    g_wal_tx_hwq_ops.alloc = [](const whal_dev *, uint32_t) -> uint32_t { return 21; };
    wal_tx_hwq_forget(soc_env_pdev());
    wal_hwsch_txq_setup(soc_env_pdev(), 0, 3);
}

TEST_F(WalTxAttach, AQueueIndexOf21FromTheMacStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_child_pdev = pdev;
    EXPECT_EXIT(queue_21_child(),
                ::testing::ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "msg=<Assertion ring_indx < 21 failed> file=<wal_tx>");
}

/* The soc's MSDU-queue block is sized from the host's multi-link peer
 * count; a count whose queues reach 0xFFFF refuses the attach instead of
 * stopping. */
class WalTxSocQueues : public ::testing::Test, protected soc_env {
protected:
    void SetUp() override { soc_prepare(); }
    void TearDown() override { soc_restore(); }
};

TEST_F(WalTxSocQueues, ThePeerCountSizesTheBlockOrRefusesTheAttach)
{
    res.put(WAL_RES_OFF_ML_PEERS, 8);
    ASSERT_EQ(soc_attach(), 0u);
    const wal_tx_soc_queues *q = wal_tx_soc_queues_get();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->count, 240u);
    EXPECT_EQ(q->msduq128->elem_count, 240u);
    EXPECT_EQ(q->msduq4->elem_count, 240u);
    EXPECT_EQ(q->msduq20->elem_count, 240u);
    EXPECT_EQ((uintptr_t)_pool_alloc(q->msduq128) % 128u, 0u);
    EXPECT_EQ(q->tbl_a[0], 0xFFu);
    EXPECT_EQ(q->tbl_a[WAL_TX_SOC_TBL_A_BYTES - 1], 0xFFu);
    EXPECT_EQ(q->tbl_b[WAL_TX_SOC_TBL_B_BYTES - 1], 0xFFu);

    /* 2185 x 30 = 65550; and a count that wraps 32 bits when multiplied. */
    for (uint32_t peers : {2185u, 0x8888889u}) {
        SCOPED_TRACE(peers);
        soc_restore();
        soc_prepare();
        res.put(WAL_RES_OFF_ML_PEERS, peers);
        EXPECT_EQ(soc_attach(), 2u);
        EXPECT_EQ(pdev, nullptr);
        EXPECT_EQ(wal_tx_soc_queues_get(), nullptr);
    }
    EXPECT_EQ(wal_tx_soc_queues_attach(nullptr, 2185, 0), WAL_TX_E_BADARG);
    EXPECT_EQ(wal_tx_soc_queues_attach(nullptr, 0xFFFFFFFFu, 0), WAL_TX_E_BADARG);
}

}  // namespace
}  // namespace wal_test
