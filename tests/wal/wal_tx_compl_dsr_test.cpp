/*
 * The transmit completion DSR: run control, the ring resume through the
 * hardware scheduler model, the recovery detectors, the end-of-run
 * accounting and the messages of "WLAN TAC0".
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "hostif/pktlog/pktlog.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/sched_algo_credit_return_double.h"
#include "tests/support/sched_algo_rerun_double.h"
#include "tests/wal/wal_tx_compl_env.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_xmit_desc.h"

namespace {

using tx_compl_test::TxComplTest;

class TxComplDsr : public TxComplTest {
protected:
    void sched_done(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            tx_isr::reserve(c, TX_ISR_SCHED_DONE, 2);
            tx_isr::commit(c);
        }
    }
    bool sem_ready(kora_sem_t *s) { return kora_sem_try_down(s) == 0; }
};

/* ---- run control ------------------------------------------------------------------------- */

TEST_F(TxComplDsr, AnEmptyRingReturnsZeroAndStillAccountsACountOfZero)
{
    tx_.compl_seen = 0;
    tx_.outstanding = 3;
    ASSERT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_RESUME])); /* the attach's count */
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(tx_.compl_seen, 1u);
    EXPECT_EQ(c->stats.notify_calls, 1u);
    EXPECT_EQ(c->stats.last_notify_count, 0u);
    EXPECT_EQ(c->stats.last_notify_source, TX_SEND_NOTIFY_DSR);
    EXPECT_EQ(tx_.outstanding, 3u);
    EXPECT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_RESUME]));
    EXPECT_FALSE(sem_ready(&tx_.sem[WAL_TX_SEM_RESUME]));
}

TEST_F(TxComplDsr, ABudgetStopsARunAfterOneEntryMoreAndTheSignalStaysRaised)
{
    tx_send_compl_cfg_get()->tx_compl_dsr_budget = 3;
    tx_.outstanding = 9;
    sched_done(9);
    EXPECT_EQ(dsr(), TX_SEND_DSR_BUDGET);
    EXPECT_EQ(c->stats.entries, 4u);
    EXPECT_EQ(c->stats.last_notify_count, 4u);
    EXPECT_EQ(tx_.outstanding, 5u);
    EXPECT_EQ(tbl_tac0_tx_compl_sig(&pdev_), (uint32_t)CMNOS_SIG_RES_AGAIN);
    EXPECT_EQ(c->stats.entries, 8u);
    EXPECT_EQ(tbl_tac0_tx_compl_sig(&pdev_), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(c->stats.entries, 9u);
    EXPECT_EQ(tx_.outstanding, 0u);
    /* A signal without its pdev has nothing to do. */
    EXPECT_EQ(tbl_tac0_tx_compl_sig(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
}

TEST_F(TxComplDsr, AReclaimOnlyEntryIsConsumedWithNoOtherEffect)
{
    tx_send_tidq *tq = tid(3);
    attach(4, tq);
    isr_status *e = tx_isr::reserve(c, TX_ISR_PAUSE, 4);
    e->flags = TX_ISR_F_RECLAIM | TX_ISR_F_FLUSH;
    tx_isr::commit(c);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(c->stats.entries, 0u);
    EXPECT_EQ(tx_.hwqs[4].tidq_head, tq);
    EXPECT_TRUE(hw_hwsch::sched_cmds().empty());
    EXPECT_EQ(pending(), TX_SEND_ISR_ENTRIES);
    EXPECT_EQ(c->stats.last_notify_count, 0u);
}

TEST_F(TxComplDsr, AHaltedContextOnlyAccounts)
{
    sched_done(2);
    __atomic_or_fetch(&c->flags, TX_CTX_F_ABORT, __ATOMIC_SEQ_CST);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(c->stats.halted_runs, 1u);
    EXPECT_EQ(c->stats.entries, 0u);
    EXPECT_EQ(c->stats.notify_calls, 1u);
    /* A drain request lifts the halt. */
    __atomic_or_fetch(&c->flags, TX_CTX_F_DRAIN, __ATOMIC_SEQ_CST);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(c->stats.entries, 2u);
    EXPECT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_DRAIN]));
}

/* ---- the end of a run ---------------------------------------------------------------------- */

TEST_F(TxComplDsr, CompletedCommandsReturnTheirCreditsAndStampWaitingQueues)
{
    tx_send_sched_ring *r2 = c->sched_rows[2].ring;
    tx_ppdu p{};
    ASSERT_TRUE(tx_send_sched_ring_put(r2, 0x1201, &p));
    ASSERT_TRUE(tx_send_sched_ring_put(r2, 0x1202, &p));
    tx_.hwqs[2].qflags = TX_HWQ_F_STAMP_REQ;
    __atomic_or_fetch(&c->flags, TX_CTX_F_STAMP_AT_END, __ATOMIC_SEQ_CST);
    tx_.outstanding = 1;
    sched_done(1);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(sched_algo_credit_return_get()->count, 2u);
    EXPECT_EQ(sched_algo_credit_return_get()->cmd, 0x1202u);
    EXPECT_EQ(sched_algo_credit_return_get()->owner, c); /* the pdev word is its second */
    EXPECT_EQ(tx_send_sched_ring_count(r2), 0u);
    EXPECT_EQ(tx_.hwqs[2].sched_complete, 2u);
    EXPECT_EQ(tx_.hwqs[2].qflags & TX_HWQ_F_STAMP_REQ, 0u);
    EXPECT_EQ((tx_.hwqs[2].qflags & TX_HWQ_F_STAMP_MASK) >> TX_HWQ_F_STAMP_SHIFT, 1u);
    EXPECT_EQ(c->stats.stamps, 1u);

    /* A run that completed nothing leaves the rings alone. */
    ASSERT_TRUE(tx_send_sched_ring_put(r2, 0x1203, &p));
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(tx_send_sched_ring_count(r2), 1u);
}

TEST_F(TxComplDsr, ANotificationByMessageCarriesTheWholeCount)
{
    wal_test::stand_in_threads th;
    th.install({WLAN_THREAD_ID_SCHED0});
    __atomic_or_fetch(&c->flags, TX_CTX_F_NOTIFY_MSG, __ATOMIC_SEQ_CST);
    tx_.outstanding = 3;
    sched_done(3);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(c->stats.notify_calls, 0u);
    const auto msgs = th.take(WLAN_THREAD_ID_SCHED0);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].id, TX_SEND_TAC_COMPL_MSG_ID);
    uint64_t p1;
    uint32_t p2;
    memcpy(&p1, msgs[0].payload.data(), 8);
    memcpy(&p2, msgs[0].payload.data() + 8, 4);
    EXPECT_EQ(p1, (uint64_t)TX_SEND_MSG29_COMPL << 60 | 3u);
    EXPECT_EQ(p2, (uint32_t)(uintptr_t)&pdev_);
    /* On the scheduler's thread the message accounts the three. */
    tx_send_tac_compl_msg_hdlr(nullptr, p1, p2, 0);
    EXPECT_EQ(tx_.outstanding, 0u);
    EXPECT_EQ(c->stats.last_notify_source, TX_SEND_NOTIFY_MSG);
    EXPECT_EQ(sched_algo_rerun_get()->count, 1u);
    EXPECT_EQ(sched_algo_rerun_get()->pdev, &pdev_);
}

/* A run that completed 256 commands accounts all 256: the queues are
 * unpaused and the idle waiter woken (a count cut to 8 bits left the
 * outstanding counter at 256). */
TEST_F(TxComplDsr, TwoHundredFiftySixCompletedCommandsEndTheOutstandingCount)
{
    tx_.outstanding = 256;
    __atomic_or_fetch(&c->pause_req_mask, 0x14u, __ATOMIC_SEQ_CST);
    tx_.hwqs[2].qflags = TX_HWQ_F_PAUSE_PENDING;
    tx_.hwqs[4].qflags = TX_HWQ_F_PAUSE_PENDING;
    __atomic_or_fetch(&c->flags, TX_CTX_F_IDLE_A | TX_CTX_F_IDLE_B | TX_CTX_F_PAUSE_OFF, __ATOMIC_SEQ_CST);
    tx_send_compl_cfg_get()->soc_idle_word = 1;
    tx_send_tac_compl_msg_hdlr(nullptr, (uint64_t)TX_SEND_MSG29_COMPL << 60 | 256u, (uint32_t)(uintptr_t)&pdev_, 0);
    EXPECT_EQ(tx_.outstanding, 0u);
    EXPECT_EQ(c->stats.last_notify_count, 256u);
    EXPECT_EQ(c->pause_req_mask, 0u);
    EXPECT_EQ(tx_.hwqs[2].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    EXPECT_EQ(tx_.hwqs[4].qflags & TX_HWQ_F_PAUSE_PENDING, 0u);
    EXPECT_EQ(c->flags & (TX_CTX_F_PAUSE_OFF | TX_CTX_F_IDLE_B), 0u);
    EXPECT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_IDLE]));
}

TEST_F(TxComplDsr, MessageTwentyNineRunsTheDsrOnlyForADrain)
{
    sched_done(1);
    const uint64_t p1 = (uint64_t)TX_SEND_MSG29_DSR << 60;
    tx_send_tac_compl_msg_hdlr(nullptr, p1, (uint32_t)(uintptr_t)&pdev_, 0);
    EXPECT_EQ(c->stats.runs, 0u);
    __atomic_or_fetch(&c->flags, TX_CTX_F_DRAIN, __ATOMIC_SEQ_CST);
    tx_send_tac_compl_msg_hdlr(nullptr, p1, (uint32_t)(uintptr_t)&pdev_, 0);
    EXPECT_EQ(c->stats.runs, 1u);
    EXPECT_EQ(c->stats.entries, 1u);
    /* Message 28's abort step is one report of the abort handshake; the
     * second report posts the abort semaphore. */
    tx_send_abort_state_get(&pdev_)->done_cnt = 0;
    tx_send_abort_msg_hdlr(nullptr, (uint64_t)TX_SEND_ABORT_STEP_ABORT << 60, (uint32_t)(uintptr_t)&pdev_, 0);
    tx_send_abort_done(&pdev_);
    EXPECT_TRUE(sem_ready(&tx_.sem[WAL_TX_SEM_ABORT]));
}

TEST_F(TxComplDsr, TheFactoryTestRunsTheDsrOnRequest)
{
    sched_done(2);
    /* Message 24 on a WLAN thread: kind 2 is another step, kind 3 runs the
     * DSR and then the transmit interrupt handler. */
    /* The sender meets the handler at the global synchronisation object. */
    kora_barrier_init(&cmnos_global_barrier()->barrier, 2);
    const auto msg24 = [this](uint64_t kind) {
        std::thread t([&] {
            cmnos_thread_register_current(WLAN_THREAD_ID_BE, "WLAN BE");
            tx_rx_sync_msg_hdlr(nullptr, kind, (uint32_t)(uintptr_t)&pdev_, 0);
        });
        cmnos_global_obj_sync();
        t.join();
    };
    msg24(2);
    EXPECT_EQ(c->stats.entries, 0u);
    msg24(3);
    EXPECT_EQ(c->stats.entries, 2u);
    EXPECT_EQ(c->isr->st.msg24_runs, 1u);
    EXPECT_EQ(c->isr->st.runs, 1u);
}

TEST_F(TxComplDsr, TheThreadTableServesTheCompletionsMessagesAndRings)
{
    EXPECT_EQ(wal_thread_msg_handler_get(TX_SEND_ABORT_MSG_ID), cmnos_msg_fn_call(tx_send_abort_msg_hdlr));
    EXPECT_EQ(wal_thread_msg_handler_get(TX_SEND_TAC_COMPL_MSG_ID), cmnos_msg_fn_call(tx_send_tac_compl_msg_hdlr));
    EXPECT_EQ(wal_thread_msg_handler_get(TX_SEND_PAUSE_RINGS_MSG_ID), cmnos_msg_fn_call(tx_send_pause_rings_msg));
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_TX_DE, TX_SEND_DE_STATUS_SIG),
              tx_send_process_compl_status_hdlr);
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_TX_DE, TX_SEND_DE_STATUS_SIG + 1u),
              tx_send_process_compl_status_hdlr);
    /* "WLAN RT0" serves the management thread's ring on the same bit as
     * the hand-off port. */
    tx_send_tidq *tq = tid(18);
    user_status *u = user_done(tq, 0);
    tx_mpdu_list_append(&u->free_list, mpdu(1));
    tx_isr::commit(c);
    (void)dsr();
    ASSERT_EQ(waiting(c->mgmt_ring).size(), 1u);
    wal_tx_air_reset();
    cmnos_sig_handler_t rt0 = wal_thread_sig_handler_get(WLAN_THREAD_ID_RT0, TX_SEND_COMPL_STATUS_SIG);
    wal_test::on_thread(WLAN_THREAD_ID_RT0, [&] { (void)rt0(nullptr); });
    EXPECT_EQ(ring_if_num_pending(c->mgmt_ring), 0u);
}

/* ---- entries of the scheduler and the MAC ------------------------------------------------- */

TEST_F(TxComplDsr, ACompletedCommandEndsTheSchedulerRecovery)
{
    whal_hwsch_recovery_get(0)->recovery = 1;
    hwio_write((uint32_t)dev->regs + 0x1752C, 0xFFFFFFFFu);
    hwio_write((uint32_t)dev->regs + 0x176CC, 0);
    sched_done(1);
    (void)dsr();
    EXPECT_EQ(whal_hwsch_recovery_get(0)->recovery, 0u);
    EXPECT_EQ(hwio_read((uint32_t)dev->regs + 0x1752C), ~(1u << 27));
    EXPECT_NE(hwio_read((uint32_t)dev->regs + 0x176CC) & (1u << 6), 0u);
}

TEST_F(TxComplDsr, ASchedulerResetRequestAsksForOneDeviceReset)
{
    __atomic_or_fetch(&c->flags, TX_CTX_F_SCHED_RESET, __ATOMIC_SEQ_CST);
    const uint32_t before = resets();
    tx_isr::reserve(c, TX_ISR_SCHED_RESET);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(whal_hwsch_recovery_get(0)->reset_req, 1u);
    EXPECT_EQ(c->reset_state_byte, 15u);
    EXPECT_EQ(c->flags & TX_CTX_F_SCHED_RESET, 0u);
    EXPECT_EQ(resets(), before + 1);
    EXPECT_EQ(wal_dev_reset_last_req()->mode, 9u);
    EXPECT_EQ(wal_dev_reset_last_req()->reason, 0x34u);
    /* With the pdev's recovery disabled, no reset. */
    pdev_.state_flags |= WAL_PDEV_SF_RESET_DIS;
    tx_isr::reserve(c, TX_ISR_SCHED_RESET);
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(resets(), before + 1);
}

TEST_F(TxComplDsr, ResponseStatisticsCountTheResponseType)
{
    tx_send_compl_cfg_get()->selfgen_dbg_flags = 1;
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t type : {2u, 2u, 9u, 13u}) {
        isr_status *e = tx_isr::reserve(c, TX_ISR_RESP_STATS);
        tx_isr::fes(e)->resp_word = type | (1u << 16);
        tx_isr::commit(c);
    }
    (void)dsr();
    EXPECT_EQ(c->stats.resp[2], 2u);
    EXPECT_EQ(c->stats.resp[9], 1u);
    EXPECT_EQ(c->stats.resp_unknown, 1u);
    EXPECT_EQ(c->stats.resp_ba, 4u);
    EXPECT_EQ(wal_test::log_count(seq, "HWSelfgen_dbg: WIFIBA_FRAME_E"), 2u);
    EXPECT_EQ(wal_test::log_count(seq, "HWSelfgen_dbg: Unknown resp reason"), 1u);
    /* With the packet log on, the response's receive buffer goes to it. */
    pktlog_state *ps = pktlog_state_get();
    ps->pdev_mask = 1;
    ps->ready = 1;
    tx_send_compl_cfg_get()->pktlog_flags = 0x2;
    isr_status *e = tx_isr::reserve(c, TX_ISR_RESP_STATS);
    tx_isr::fes(e)->rx_buf = 0x1234;
    e->ppdu_id = 0x77;
    tx_isr::commit(c);
    (void)dsr();
    EXPECT_EQ(ps->last_type, 14u);
    EXPECT_EQ(ps->last_buf, reinterpret_cast<const void *>(0x1234));
    EXPECT_EQ(ps->last_id, 0x77u);
    *ps = pktlog_state{};
}

TEST_F(TxComplDsr, ThePaprdQueueHandsItsEntriesToTheCalibration)
{
    tx_.hwqs[7].txqid = TX_HWQ_TXQID_PAPRD;
    /* The calibration's context on this pdev, put back as an image start
     * leaves it when the test ends. */
    wal_tx_halphy_attach(&pdev_, nullptr, 0);
    halphy_send_ctx *h = wal_tx_halphy_ctx_get(&pdev_);
    ASSERT_NE(h, nullptr);
    const std::unique_ptr<halphy_send_ctx, void (*)(halphy_send_ctx *)> clear(
        h, [](halphy_send_ctx *x) { *x = halphy_send_ctx{}; });
    (void)ppdu_done(7, 5);
    (void)dsr();
    EXPECT_EQ(h->status_ppdu, 1u) << "the calibration took the status";
    EXPECT_EQ(h->completions, 1u);
    EXPECT_EQ(tx_.hwqs[7].code_cnt[5], 1u);
    EXPECT_EQ(c->stats.entries, 0u);
    EXPECT_EQ(pending(), TX_SEND_ISR_ENTRIES);
}

/* ---- the ring resume, through the hardware scheduler model --------------------------------- */

class TxComplRingResume : public TxComplDsr {
protected:
    void SetUp() override
    {
        TxComplDsr::SetUp();
        whal_hwsch_fes_ring_init(dev);
        whal_hwsch_cmd_status_ring_init(dev);
        whal_hwsch_ring_cfg *cfg = whal_hwsch_ctx_get(0)->ring_cfg[0];
        cfg->sub_ring_info[0].base = static_cast<uint8_t *>(cmnos_allocram(1, 16 * WHAL_HWSCH_CMD_LEN, 64));
        cfg->sub_ring_info[0].size = 16;
        whal_hwsch_ring_program(dev, 0, 0);
        desc_ = static_cast<uint8_t *>(cmnos_allocram(1, whal_ppdu_desc_size[1], 64));
        whal_xmit_ppdu_desc_init(dev, desc_, 1, 0, 1);
    }
    /* n commands through the scheduler model, each completed at once and
     * its FES train consumed. */
    void transmit(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            (void)whal_hwsch_set_schedule_id(desc_, 0, dev->hw_link_id, 0, 0, i & 0x3Fu, 0, 0);
            _whal_hwsch_post_cmd(dev, 0, desc_, 0);
            whal_hwsch_trig_cmd_ring(dev, 0, 0);
            /* The FES train is taken at once (a page per command). */
            hwio_write((uint32_t)dev->regs + WHAL_HWSCH_R_FES_TAIL, hw_hwsch::fes_head());
        }
    }
    uint8_t *desc_ = nullptr;
    tx_ppdu ppdus_[4] = {};
};

TEST_F(TxComplRingResume, APausedRingResumesOnceItHasThePercentageOfItsRoomFree)
{
    struct row {
        uint32_t pct;
        uint32_t free;
        bool resumes;
    };
    /* A ring of 180 entries: (180 - 9) x pct / 100 + 8 free entries. */
    const row rows[] = {{40, 77, true}, {40, 76, false}, {50, 94, true}, {50, 93, false}};
    for (const row &r : rows) {
        SCOPED_TRACE("pct " + std::to_string(r.pct) + " free " + std::to_string(r.free));
        tx_send_compl_cfg_get()->tx_compl_resume_pct = r.pct;
        c->stats.ring_resumes = 0;
        const uint32_t entries = TX_SEND_ISR_ENTRIES - r.free;
        transmit(entries + 1);
        ASSERT_EQ(tx_isr::from_hwsch(c, dev, r.free, ppdus_, 4), entries);
        ASSERT_EQ(pending(), r.free);
        ASSERT_NE(c->flags & TX_CTX_F_RING_PAUSED, 0u);
        EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
        EXPECT_EQ(c->stats.ring_resumes, r.resumes ? 1u : 0u);
        EXPECT_EQ((c->flags & TX_CTX_F_RING_PAUSED) == 0, r.resumes);
        EXPECT_EQ((c->paused_rings[0] >> TX_SEND_ISR_RING_ID) & 1u, r.resumes ? 0u : 1u);
        /* Every entry of the run was taken either way; the one still in
         * the hardware ring follows. */
        EXPECT_EQ(pending(), TX_SEND_ISR_ENTRIES);
        EXPECT_EQ(tx_isr::from_hwsch(c, dev, 0, ppdus_, 4), 1u);
        EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
        EXPECT_EQ(c->flags & TX_CTX_F_RING_PAUSED, 0u);
        EXPECT_EQ(c->stats.ring_resumes, 1u);
    }
}

TEST_F(TxComplRingResume, DetectorsReadWhatTheSchedulerModelReports)
{
    hw_hwsch::set_result({FES_CODE_FLUSH, 9});
    transmit(4);
    ASSERT_EQ(tx_isr::from_hwsch(c, dev, 0, ppdus_, 4), 4u);
    EXPECT_EQ(dsr(), TX_SEND_DSR_DONE);
    EXPECT_EQ(c->stats.flush9_runs_over, 1u);
    EXPECT_EQ(c->stats.reset_requests, 0u);
    /* Each entry's status words were read between its FES offsets. */
    EXPECT_GE(hw_hwsch::taken().size(), 4u);
    tx_send_compl_cfg_get()->flush9_dmac_reset_enable = 1;
    transmit(4);
    ASSERT_EQ(tx_isr::from_hwsch(c, dev, 0, ppdus_, 4), 4u);
    (void)dsr();
    EXPECT_EQ(c->stats.reset_requests, 1u);
    EXPECT_EQ(c->stats.last_reset_global, 1u);
}

/* ---- the recovery detectors --------------------------------------------------------------------- */

TEST_F(TxComplDsr, RecoveryDetectorsAskForResetsOnlyWhenTheyFire)
{
    struct row {
        const char *name;
        uint8_t fw_mode;
        uint32_t q;
        uint32_t code;
        uint32_t reason;
        uint32_t st_flags;
        uint32_t n;
        uint32_t dmac;
        uint32_t want; /* reset requests */
        uint32_t mode;
        uint32_t rsn;
        uint32_t global;
    };
    const row rows[] = {
        {"firmware mode 1, four code-3 completions only count", 1, 2, 3, 0, 0, 4, 0, 0, 0, 0, 0},
        {"firmware mode 1, the fifth asks for the reset", 1, 2, 3, 0, 0, 5, 0, 1, 6, 0x33, 0},
        {"four flush-9 completions with the DMAC reset off only count", 0, 2, 7, 9, 0, 4, 0, 0, 0, 0, 0},
        {"four flush-9 completions with the DMAC reset on reset every pdev", 0, 2, 7, 9, 0, 4, 1, 1, 6, 0x39, 1},
        {"a stuck beacon queue only counts", 0, 5, 3, 0, 0, 25, 0, 0, 0, 0, 0},
        {"a flush 38 on the beacon queue", 0, 5, 7, 38, 0, 1, 0, 1, 6, 0x3B, 0},
        {"a flush 44", 0, 2, 7, 44, 0, 1, 0, 1, 6, 0, 0},
        {"the MAC asks for a reset", 0, 2, 0, 0, FES_F_MAC_RESET, 1, 0, 1, 6, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        TearDown();
        SetUp();
        platform_set_fw_mode(r.fw_mode);
        tx_send_compl_cfg_get()->flush9_dmac_reset_enable = r.dmac;
        const uint32_t before = resets();
        const uint32_t halts = whal_mac_halt_requests();
        for (uint32_t i = 0; i < r.n; i++)
            (void)ppdu_done(r.q, r.code, r.reason, r.st_flags);
        (void)dsr();
        EXPECT_EQ(c->stats.reset_requests, r.want);
        EXPECT_EQ(resets() - before, r.want && !r.global ? 1u : 0u);
        if (r.want) {
            EXPECT_EQ(c->stats.last_reset_mode, r.mode);
            EXPECT_EQ(c->stats.last_reset_reason, r.rsn);
            EXPECT_EQ(c->stats.last_reset_global, r.global);
        }
        EXPECT_EQ(whal_mac_halt_requests() - halts, r.global);
        if (r.global) {
            EXPECT_NE(hwio_read((uint32_t)dev->regs + 0x1752C) & (1u << 28), 0u);
        }
    }
    /* What the counting rows counted. */
    TearDown();
    SetUp();
    for (uint32_t i = 0; i < 4; i++)
        (void)ppdu_done(2, 7, 9);
    (void)dsr();
    EXPECT_EQ(c->stats.flush9_runs_over, 1u);
    for (uint32_t i = 0; i < 25; i++)
        (void)ppdu_done(5, 3);
    (void)dsr();
    EXPECT_EQ(c->stats.bcn_stuck, 25u);
    EXPECT_EQ(c->stats.bcn_stuck_9th, 2u);
    /* Another code clears the beacon count. */
    (void)ppdu_done(5, 0);
    (void)dsr();
    EXPECT_EQ(c->bcn_stuck_cnt, 0u);
}

TEST_F(TxComplDsr, NoProgressPastTheTimeoutAsksForAHangReset)
{
    const uint32_t busy[WAL_PDEV_UCODE_STATS_WORDS] = {0, 990001, 0, 0, 0, 0, 0, 0};
    wal_pdev_ucode_stats_store(0, busy);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    c->last_progress_ms = now - 700;
    c->last_hang_check_ms = now - 2000;
    (void)ppdu_done(2, 0, 0, FES_F_NO_ACK_PROGRESS);
    (void)dsr();
    EXPECT_EQ(c->stats.no_progress, 1u);
    EXPECT_EQ(c->stats.last_reset_mode, 9u);
    EXPECT_EQ(c->stats.last_reset_reason, 0x38u);
    EXPECT_EQ(c->stats.hang_resets, 1u);
    /* Queues 8 to 12 are not timed. */
    c->last_progress_ms = now - 700;
    (void)ppdu_done(9, 0, 0, FES_F_NO_ACK_PROGRESS);
    (void)dsr();
    EXPECT_EQ(c->stats.no_progress, 1u);
    const uint32_t idle[WAL_PDEV_UCODE_STATS_WORDS] = {};
    wal_pdev_ucode_stats_store(0, idle);
}

TEST_F(TxComplDsr, AStuckBeaconQueueStopsTheImageWhenTheConfigurationAsks)
{
    tx_send_compl_cfg_get()->bcn_stuck_force_crash = 1;
    tx_send_compl_cfg_get()->bcn_stuck_threshold = 3;
    (void)ppdu_done(5, 3);
    (void)ppdu_done(5, 3);
    (void)dsr();
    (void)ppdu_done(5, 3);
    EXPECT_COMPL_STOPS((void)dsr(), "Assertion panic_check failed", "wal_tx_compl_dsr");
}

TEST_F(TxComplDsr, AHardwareSchedulerStatusNobodyTookStopsTheImage)
{
    isr_status *e = tx_isr::reserve(c, TX_ISR_HWSCH, 2);
    tx_isr::fes(e)->hwsch_word = 4u << 16 | 8u;
    tx_isr::commit(c);
    EXPECT_COMPL_STOPS((void)dsr(), "Assertion 0 failed", "wal_tx_compl_dsr");
}

TEST_F(TxComplDsr, AUserEntryReclaimedWithMpdusStopsTheImage)
{
    isr_status *e = tx_isr::reserve(c, TX_ISR_USER_DONE, 1);
    user_status *u = tx_isr::user(e, nullptr);
    tx_mpdu_list_append(&u->free_list, mpdu(3));
    tx_isr::commit(c);
    EXPECT_COMPL_STOPS((void)dsr(),
                       "Assertion STAILQ_EMPTY\\(&WAL_TX_ISR_STATUS\\(user_status, FREE, MPDU_HEAD\\)\\) failed",
                       "wal_tx_compl_dsr");
}

}  // namespace
