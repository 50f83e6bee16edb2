/*
 * The set-up the transmit completion tests share: the hand-laid peer 7 of
 * WalHandPeerTest on a pdev that has a transmit context (position p
 * served by hardware queue p) and its completion context, the MAC abstraction attached over the hardware
 * scheduler and SRNG models, arenas 1 and 0 on DMA memory the models
 * reach, and
 * builders of TIDs, their queue states and hardware queue attachments.
 * The ISR double (tests/support/tx_isr_double.h) writes the entries.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_thread_testing.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_compl_testing.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/tx_isr_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_compl_testing.h"
#include "wal/wal_tx_isr.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"

namespace tx_compl_test {

/* Arena 1 (rings) and arena 0 (small DMA records) end to end, in one
 * region row the models reach. */
constexpr uint32_t kArena1Bytes = 3u << 20;
constexpr uint32_t kArena0Bytes = 512u << 10;
constexpr uint32_t kDmaBytes = kArena1Bytes + kArena0Bytes;
alignas(4096) inline uint8_t g_dma[kDmaBytes];

/* Runs body in a child that stops through the assertion path with the
 * assertion text msg (a regular expression) of source file src. */
#define EXPECT_COMPL_STOPS(body, msg, src)                                                                             \
    PLAT_EXPECT_STOP(body, std::string("msg=<") + (msg) + "> file=<" + (src) + ">")

class TxComplTest : public wal_test::WalHandPeerTest {
protected:
    void configure() override
    {
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_dma, sizeof(g_dma));
        cmnos_allocram_arena_set(1, g_dma, kArena1Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_dma + kArena1Bytes, kArena0Bytes, 8, CMNOS_ALLOCRAM_SOC_ARENA);
    }

    void SetUp() override
    {
        wal_test::WalHandPeerTest::SetUp();
        saved_fw_mode_ = platform_get_fw_mode();
        hw_model::reset();
        hw_srng::install();
        hw_hwsch::install();
        hw_hwsch::mac_reset();
        hw_hwsch::set_status_writer(nullptr, nullptr);
        whal_detach();
        platform_mlo_reset();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
        dev = &whal_get_soc_ctx()[0];
        *whal_hwsch_recovery_get(0) = whal_hwsch_recovery{};
        tx_send_compl_cfg_defaults(tx_send_compl_cfg_get());
        tx_send_compl_status_reset();
        memset(&tx_, 0, sizeof(tx_));
        memset(tx_.hwq.hwq, WAL_TX_HWQ_NONE, sizeof(tx_.hwq.hwq));
        memset(tx_.hwq.pos_of, WAL_TX_HWQ_NONE, sizeof(tx_.hwq.pos_of));
        /* Position p is served by hardware queue p. */
        for (uint32_t p = 0; p < WAL_TX_HWQ_POSITIONS; p++) {
            tx_.hwq.hwq[p] = (uint8_t)p;
            tx_.hwq.pos_of[p] = (uint8_t)p;
        }
        /* The attach's records and semaphores (the resume one at 1). */
        tx_send_hwqs_init(&tx_);
        for (uint32_t i = 0; i < WAL_TX_SEMS; i++)
            kora_sem_init(&tx_.sem[i], i == WAL_TX_SEM_RESUME ? 1u : 0u);
        tx_.compl_seen = 1;
        tx_.pdev = &pdev_;
        pdev_.whal = dev;
        pdev_.tx_ctx = &tx_;
        wal_soc *soc = wal_soc_get();
        saved_num_pdevs_ = soc->num_pdevs;
        saved_pdev0_ = soc->pdevs[0];
        soc->num_pdevs = 1;
        soc->pdevs[0] = &pdev_;
        /* An interrupt an earlier test left pending would run isr_hdlr in
         * the attach, on this thread, and register it as the interrupt
         * thread: it is dropped first. */
        cmnos_intr_pending_run(TX_SEND_COMPL_IRQ, nullptr);
        c = tx_send_compl_attach(&pdev_);
        ASSERT_NE(c, nullptr);
        /* The test's thread is no interrupt thread: it never registers,
         * and a trigger of the interrupt runs no handler on it (tests call
         * isr_hdlr themselves). */
        ASSERT_NE(c->isr, nullptr);
        c->isr->req = c->isr->req & ~TX_ISR_REQ_REGISTER;
        cmnos_intr_pending_run(TX_SEND_COMPL_IRQ, nullptr);
        q_.tid_created_tidmask = 0xFFFFFFFFu;
    }

    void TearDown() override
    {
        /* The pdev goes with the test: nothing may keep it, and no timer
         * of its completion context may stay armed (a pause's expiry
         * would run on the next test's pdev). */
        if (c != nullptr)
            (void)cmnos_timer_disarm(&c->pause_timer);
        cmnos_intr_handler_set(TX_SEND_COMPL_IRQ, nullptr);
        /* The interrupts the test triggered found no handler and stay
         * pending: they go with the test's pdev. */
        cmnos_intr_pending_forget();
        cmnos_thread_signal_handler_set(WLAN_THREAD_ID_TAC0, TX_SEND_DSR_SIG, nullptr);
        cmnos_thread_signal_handler_set(WLAN_THREAD_ID_TX_DE, TX_SEND_DE_STATUS_SIG, nullptr);
        wal_soc *soc = wal_soc_get();
        soc->num_pdevs = saved_num_pdevs_;
        soc->pdevs[0] = saved_pdev0_;
        platform_set_fw_mode(saved_fw_mode_);
        tx_send_compl_cfg_defaults(tx_send_compl_cfg_get());
        hw_hwsch::uninstall();
        whal_detach();
        platform_mlo_reset();
        wal_test::WalHandPeerTest::TearDown();
    }

    /* A TID tidno of peer 7, linked into its TID list, with a queue state
     * whose window starts at ssn. */
    struct tid_rec {
        wal_tid tid{};
        tx_send_tidq tq{};
    };
    tx_send_tidq *tid(uint32_t tidno, uint16_t ssn = 0)
    {
        auto r = std::make_unique<tid_rec>();
        r->tid.tid_info = (uint16_t)(tidno << 5);
        r->tid.owner = &q_;
        kora_mutex_init(&r->tid.mutex);
        r->tid.next = peer_.tid_head;
        peer_.tid_head = &r->tid;
        r->tq.tid = &r->tid;
        r->tq.slot = TX_TIDQ_NO_SLOT;
        r->tq.ssn = ssn;
        tx_mpdu_list_init(&r->tq.lists[0]);
        tx_mpdu_list_init(&r->tq.lists[1]);
        tids_.push_back(std::move(r));
        return &tids_.back()->tq;
    }
    /* Attaches tq to hardware queue q's list. */
    void attach(uint32_t q, tx_send_tidq *tq)
    {
        tx_send_hwq &h = tx_.hwqs[q];
        tq->next = nullptr;
        *h.tidq_tail = tq;
        h.tidq_tail = &tq->next;
    }
    /* An MPDU with sequence number seq. */
    wal_tid_frame *mpdu(uint16_t seq)
    {
        frames_.push_back(std::make_unique<wal_tid_frame>());
        frames_.back()->seqno = seq;
        return frames_.back().get();
    }
    /* A type-3 entry of queue q with completion code and flush reason. */
    isr_status *ppdu_done(uint32_t q, uint32_t code, uint32_t reason = 0, uint32_t st_flags = 0)
    {
        isr_status *e = tx_isr::reserve(c, TX_ISR_PPDU_DONE, q);
        fes_status *st = tx_isr::fes(e);
        tx_isr::set_code(st, code, reason);
        st->flags = st_flags;
        tx_isr::commit(c);
        return e;
    }
    /* A type-2 entry of tq with the user's completion status. */
    user_status *user_done(tx_send_tidq *tq, uint32_t compl_status, tx_ppdu *ppdu = nullptr, uint32_t flags = 0)
    {
        isr_status *e = tx_isr::reserve(c, TX_ISR_USER_DONE, 1);
        e->flags = flags;
        e->ppdu = ppdu;
        user_status *u = tx_isr::user(e, tq);
        u->compl_status = compl_status;
        last_entry_ = e;
        return u;
    }
    int32_t dsr() { return tx_send_completion_dsr_hdlr(&pdev_); }
    uint32_t resets() const { return wal_dev_reset_last_req()->count; }
    uint32_t pending() { return ring_if_num_free(c->isr_ring); }
    /* The tx_status ring thread reads: the data engine's, or the
     * management thread's. */
    ring_if *status_ring(uint32_t thread) { return thread == WLAN_THREAD_ID_TX_DE ? c->data_ring : c->mgmt_ring; }
    /* The tx_status records waiting on ring r for their owner thread,
     * copied in order; the ring is left as it is. */
    static std::vector<tx_status> waiting(ring_if *r)
    {
        std::vector<tx_status> out;
        const uint32_t n = ring_if_num_pending(r);
        const uint32_t first = ring_if_get_release_idx(r);
        for (uint32_t i = 0; i < n; i++)
            out.push_back(*static_cast<const tx_status *>(ring_if_entry_addr(r, (first + i) % r->slots)));
        return out;
    }

    whal_dev *dev = nullptr;
    tx_send_compl_ctx *c = nullptr;
    wal_tx_pdev_ctx tx_{};
    isr_status *last_entry_ = nullptr;

private:
    uint8_t saved_fw_mode_ = 0;
    uint32_t saved_num_pdevs_ = 0;
    wal_pdev *saved_pdev0_ = nullptr;
    std::vector<std::unique_ptr<tid_rec>> tids_;
    std::vector<std::unique_ptr<wal_tid_frame>> frames_;
};

}  // namespace tx_compl_test
