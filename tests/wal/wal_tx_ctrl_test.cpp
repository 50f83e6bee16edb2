/*
 * The pdev's transmit controls: the host's WMM records reach the hardware
 * queue of their access category (or its uplink-response queue) as the
 * MAC abstraction and the register log show them; the uplink-response
 * vdev and its MU-EDCA switch-over with the count-down and at a trigger
 * PPDU's start; the abort and its
 * resume on the virtual clock; the OMI entries and the action template;
 * the debug back ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "chips/int/tx_status_tlv.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread.h"
#include "sched/sched_algo_cmd.h"
#include "sched/sched_algo_compl.h"
#include "sched/sched_algo_req.h"
#include "sched/sched_algo_trigger.h"
#include "tests/platform/plat_test_util.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_abort.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_unit_test_cmd.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_ctrl.h"
#include "whal/whal_xmit_control.h"

namespace wal_test {
namespace {

class WalTxCtrl : public WalSocTest {
protected:
    void configure() override
    {
        // The memory region and the hardware layer are prepared in this hook. Detaching before
        // attaching drops hardware state an earlier test may have left, so that the attach starts
        // afresh.
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
        whal_detach();
        whal_attach(nullptr, nullptr);
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // The uplink-response role is kept outside the fixture's objects, so it is reset both here
        // and in TearDown; otherwise a later test could find the role held by a vdev that no
        // longer exists.
        wal_tx_ul_resp_reset();
        tc = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
        ASSERT_NE(tc, nullptr);
        // An active MAC is the default for these tests: parameter changes are then programmed at
        // once. Tests of the deferred path set it to 0 themselves.
        pdev->mac_active = 1;
        vdev = wal_vdev{};
        vdev.vdev_id = 2;
        vdev.pdev = pdev;
        // Assigning a fresh wal_vdev clears the whole object, the lock included, so the mutex has
        // to be initialised after the assignment and before any control call uses the vdev.
        kora_mutex_init(&vdev.tx_lock);
        wal_vdev_mu_edca_reset(&vdev);
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        // The clock is put back here and not at the end of each test, so a test that leaves early
        // through a failed ASSERT does not hand its virtual clock to the next one.
        kora_sim::set_virtual_clock(false);
        wal_tx_ul_resp_reset();
        whal_detach();
        WalSocTest::TearDown();
        platform_mem_region_reset();
    }
    const whal_xmit_queue &hwq_at(uint32_t pos) const
    {
        // The tests speak of positions, the hardware of queue numbers. The lookup goes through the
        // pdev's table and then reads the parameters as the hardware layer recorded them,
        // independent of the copy kept in the transmit context.
        return whal_xmit_state_get(pdev->mac_id)->queue[wal_tx_hwq_of(pdev, pos)];
    }
    uint32_t writes_to_queue(uint32_t pos) const
    {
        const uint32_t q = wal_tx_hwq_of(pdev, pos);
        // Each hardware queue has one 32-bit register in this block, so the queue number times 4
        // is added to the base. Counting the logged writes tells one programming from a repeated
        // one, which the stored values cannot.
        const uint32_t addr = static_cast<uint32_t>(pdev->whal->regs + 0x150EC + 4 * q);
        uint32_t n = 0;
        for (const hw_model::hw_write &w : hw_model::write_log())
            n += w.addr == addr;
        return n;
    }
    wal_tx_pdev_ctx *tc = nullptr;
    wal_vdev vdev{};
};

TEST_F(WalTxCtrl, EachAccessCategoryProgramsItsQueueOrItsUplinkResponseQueue)
{
    struct ac_case {
        uint32_t ac, ul_resp, pos;
    };
    // Categories 0 and 1 swap places: category 0 uses position 1 and category 1 position 0, while
    // 2 and 3 map to themselves. The uplink-response queues repeat that order from position 8.
    const ac_case cases[] = {
        {0, 0, 1},
        {1, 0, 0},
        {2, 0, 2},
        {3, 0, 3},
        {0, 1, 9},
        {1, 1, 8},
        {2, 1, 10},
        {3, 1, 11},
    };
    for (const ac_case &c : cases) {
        SCOPED_TRACE(c.ac * 10 + c.ul_resp);
        // The minimum window is 31 plus the position, different for each target, so a record that
        // lands in the wrong queue is noticed. The limit of 10 units becomes 10 * 32 = 320
        // microseconds.
        const wal_wmm_params rec = {31 + c.pos, 511, 5, 10, 0, 0, c.ul_resp};
        const uint32_t seq = wlan_log_mem_written();
        hw_model::write_log_clear();
        ASSERT_EQ(update_hw_wmm_params(pdev, c.ul_resp, c.ac, &rec), WAL_TX_OK);
        EXPECT_EQ(hwq_at(c.pos).cwmin, 31 + c.pos);
        EXPECT_EQ(hwq_at(c.pos).aifs, 5u);
        EXPECT_EQ(hwq_at(c.pos).param1, 320u);
        EXPECT_EQ(writes_to_queue(c.pos), 1u);
        const auto logs = wlan_test::logs_since(seq, "update_hw_wmm_params: ");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[2], c.pos) << "the queue index logged";
        EXPECT_EQ(tc->hwqs[wal_tx_hwq_of(pdev, c.pos)].aifs, 5u);
    }
}

TEST_F(WalTxCtrl, TxopZeroProgramsZeroAndALargeTxopIsClamped)
{
    const uint32_t q = wal_tx_hwq_of(pdev, 3);
    struct txop_case {
        uint32_t txop_limit, programmed, stored;
    };
    /* 0x10000 and 0x7FFFFFF units wrap to 0 and 0xFFE0 in 16 bits. */
    const txop_case cases[] = {
        {0, 0, 0xFFFF},
        {94, 3008, 3008},
        {2047, 0xFFE0, 0xFFE0},
        {0x10000, 0xFFFE, 0xFFFE},
        {0x7FFFFFF, 0xFFFE, 0xFFFE},
    };
    for (const txop_case &c : cases) {
        SCOPED_TRACE(c.txop_limit);
        const wal_wmm_params rec = {3, 7, 2, c.txop_limit, 0, 0, 0};
        ASSERT_EQ(update_hw_wmm_params(pdev, 0, 3, &rec), WAL_TX_OK);
        EXPECT_EQ(hwq_at(3).param1, c.programmed);
        EXPECT_EQ(tc->hwqs[q].txop, c.stored);
    }
}

TEST_F(WalTxCtrl, AnAccessCategoryAbove3IsRefusedAndProgramsNothing)
{
    const wal_wmm_params rec = {3, 7, 2, 10, 0, 0, 0};
    // A copy of the whole context is taken before the refused calls, because the register log
    // alone would miss a change that reached the software queue table and not the hardware.
    const wal_tx_pdev_ctx before = *tc;
    for (uint32_t ac : {4u, 5u, 0xFFFFFFFFu}) {
        EXPECT_EQ(update_hw_wmm_params(pdev, 0, ac, &rec), WAL_TX_E_BADARG) << ac;
        EXPECT_EQ(update_hw_wmm_params(pdev, 1, ac, &rec), WAL_TX_E_BADARG) << ac;
    }
    EXPECT_TRUE(hw_model::write_log().empty());
    for (uint32_t q = 0; q < WAL_TX_HWQS; q++)
        EXPECT_EQ(tc->hwqs[q].txop, before.hwqs[q].txop) << q;
}

/* The vdev becomes the uplink-response vdev with its legacy records and
 * MU-EDCA records; MU-EDCA goes on with the MAC active. */
class WalTxMuEdca : public WalTxCtrl {
protected:
    void SetUp() override
    {
        WalTxCtrl::SetUp();
        // The last field of a record tells the sets apart: 0 stores it as the legacy set, 1 as the
        // MU-EDCA set. Both must be in the vdev before the switch is turned on, as enabling
        // programs from the stored records.
        for (uint32_t ac = 0; ac < 4; ac++) {
            const wal_wmm_params legacy = {15, 1023, 3, 20 + ac, 0, 0, 0};
            ASSERT_EQ(wal_vdev_update_wmm_params(&vdev, ac, &legacy), WAL_TX_OK);
        }
        // The role is given before MU-EDCA is enabled, since the enable call names only the pdev
        // and finds the vdev through this role.
        config_ul_resp(pdev, &vdev, 1);
        ASSERT_EQ(wal_tx_ul_resp_vdev_get(pdev), &vdev);
        for (uint32_t ac = 0; ac < 4; ac++) {
            const wal_wmm_params mu = {7, 63, 9, 40, 0, 0, 1};
            ASSERT_EQ(wal_vdev_update_wmm_params(&vdev, ac, &mu), WAL_TX_OK);
        }
        wal_tx_wmm_param_enable(pdev, 1);
        me = wal_vdev_mu_edca_get(&vdev);
        // The set-up itself writes registers; clearing the log lets the tests assert that nothing
        // was written by their own calls.
        hw_model::write_log_clear();
    }
    wal_vdev_mu_edca *me = nullptr;
};

TEST_F(WalTxMuEdca, EnablingWithTheMacActiveProgramsTheMuEdcaSetIntoTheUplinkResponseQueues)
{
    ASSERT_NE(me, nullptr);
    for (uint32_t pos = 8; pos < 12; pos++) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(hwq_at(pos).cwmin, 7u);
        EXPECT_EQ(hwq_at(pos).aifs, 9u);
        EXPECT_EQ(hwq_at(pos).flags & WHAL_XMIT_QF_BIT2, WHAL_XMIT_QF_BIT2);
    }
    /* The legacy TXOP goes with the MU-EDCA set (VO: 23 units). */
    EXPECT_EQ(hwq_at(11).param1, 23u * 32u);
    EXPECT_EQ(tc->wmm.mu_edca_timer[3], 40u);
    EXPECT_EQ(tc->wmm.update_wmm_param_ac_bmap, 0u);
}

TEST_F(WalTxMuEdca, ACountDownWithTheMacInactiveOnlyMarksItsCategory)
{
    pdev->mac_active = 0;
    // The second argument packs the category in the low byte and the MAC id from bit 8, the form
    // in which a timer passes its context.
    mu_edca_count_down_timer(nullptr, 3u | pdev->mac_id << 8);
    EXPECT_EQ(tc->wmm.update_wmm_param_ac_bmap, 1u << 3);
    // The vdev's mode goes to legacy at once while the queue still holds the MU-EDCA window of 7.
    // The bit in the bitmap is what records that the two differ until the MAC is active and the
    // parameters can be written.
    EXPECT_EQ(me->edca_mode[3], 0u);
    EXPECT_TRUE(hw_model::write_log().empty()) << "the queues stay untouched";
    EXPECT_EQ(hwq_at(11).cwmin, 7u);
    EXPECT_EQ(wal_tx_timer_count(pdev->mac_id, 3), 1u);

    /* With the MAC active the count-down switches the category back to its
     * legacy set at once. */
    pdev->mac_active = 1;
    mu_edca_count_down_timer(nullptr, 2u | pdev->mac_id << 8);
    // The mark of category 3 survives: a count-down handles its own category and does not work off
    // marks left by others, even though the MAC is active now.
    EXPECT_EQ(tc->wmm.update_wmm_param_ac_bmap, 1u << 3);
    EXPECT_EQ(hwq_at(10).cwmin, 15u);
    EXPECT_EQ(hwq_at(10).aifs, 3u);
    EXPECT_EQ(hwq_at(10).flags & WHAL_XMIT_QF_BIT2, 0u);
    /* A category above 3 changes nothing. */
    hw_model::write_log_clear();
    mu_edca_count_down_timer(nullptr, 4u | pdev->mac_id << 8);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WalTxMuEdca, DisablingWithTheMacInactiveMarksAllFourCategories)
{
    pdev->mac_active = 0;
    wal_tx_wmm_param_enable(pdev, 0);
    // Disabling affects all four categories, so bits 0 to 3 are set together. The scheduling mode
    // is software state and returns to its default without waiting for the MAC.
    EXPECT_EQ(tc->wmm.update_wmm_param_ac_bmap, 0xFu);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(me->sched_mode, WAL_TX_SCHED_MODE_DEFAULT);
}

TEST_F(WalTxMuEdca, ASecondUplinkResponseVdevIsRefusedAndTheFirstKeepsTheRole)
{
    wal_vdev other{};
    other.vdev_id = 3;
    other.pdev = pdev;
    kora_mutex_init(&other.tx_lock);
    const uint32_t traces = wlan_test::trace_idx();
    // The refusal has no return value; it shows in the unchanged holder and in one trace record.
    config_ul_resp(pdev, &other, 1);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), &vdev);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    /* Disabling another vdev changes nothing; the holder gives it up. */
    config_ul_resp(pdev, &other, 0);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), &vdev);
    config_ul_resp(pdev, &vdev, 0);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), nullptr);
    EXPECT_EQ(wal_tx_ul_mu_get(pdev), 0u);
    // Giving up the role also takes back what came with it: the uplink MU setting of the pdev and
    // the capability bit of the vdev.
    EXPECT_EQ(me->caps & WAL_VDEV_MU_CAP, 0u);
}

/* ---- abort and resume ------------------------------------------------------------------ */

TEST_F(WalTxCtrl, AnAbortWithNoCompletionSinceTheResumeWaitsForOne)
{
    kora_sim::set_virtual_clock(true);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    // This word is what the abort polls first. It is forced to 0 so that the abort has to wait,
    // whatever ran during set-up.
    __atomic_store_n(&tc->compl_seen, 0u, __ATOMIC_SEQ_CST);
    const uint32_t count = tc->abort_count;
    std::atomic<int> result{-1};
    // The abort blocks, so it runs on its own thread. It returns 0 or 1, which leaves -1 free to
    // mean that it has not returned yet.
    std::thread t([&] { result = (int)wal_tx_abort(pdev, 7); });
    while (__atomic_load_n(&tc->abort_count, __ATOMIC_SEQ_CST) == count)
        std::this_thread::yield();
    /* Without time passing the abort cannot end, and it has not aborted. */
    for (int i = 0; i < 1000; i++)
        std::this_thread::yield();
    // The counter has moved, so the abort has been entered, and the yields gave it time to go
    // wrong. With the virtual clock standing still its time-out cannot run out either; only the
    // wait for a completion can hold it here.
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(tx_ctx_flags(c) & TX_CTX_F_ABORT, 0u);
    /* A completion is seen; the abort's next look finds it. */
    __atomic_store_n(&tc->compl_seen, 1u, __ATOMIC_SEQ_CST);
    while (result.load() == -1) {
        // The abort sleeps between two looks at the word, so the clock must be moved on before it
        // looks again. Small steps of 250 microseconds let it find the completion before its bound
        // is reached.
        kora_sim::advance_ticks(kora_us_to_ticks(250));
        std::this_thread::yield();
    }
    t.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_NE(tx_ctx_flags(c) & TX_CTX_F_ABORT, 0u);
    EXPECT_EQ(tc->abort_failed, 0u);
    /* The resume clears the abort and the completion-seen word and
     * re-initialises each queue of the table. */
    hw_model::write_log_clear();
    EXPECT_EQ(wal_tx_abort_resume(pdev, 1, 7), 1u);
    EXPECT_EQ(tx_ctx_flags(c) & TX_CTX_F_ABORT, 0u);
    EXPECT_NE(tc->flags2 & WAL_TX_F2_RESUMED, 0u);
    // A command word has the operation in its upper half and the queue in its lower half;
    // operation 8 is the re-initialisation. Collecting the queues as bits and comparing with the
    // table's mask finds both a queue left out and one that should not have been touched.
    const uint32_t cmd_reg = static_cast<uint32_t>(pdev->whal->regs + 0x179E0);
    uint32_t reinit = 0;
    for (const hw_model::hw_write &w : hw_model::write_log())
        if (w.addr == cmd_reg && (w.value >> 16) == 8)
            reinit |= 1u << (w.value & 0xFFFFu);
    EXPECT_EQ(reinit, tc->hwq.mask);
}

/* The status processor holds itself at a bad status until the recovery;
 * the reset's resume ends the hold, so that the transmit path takes
 * schedule commands again instead of refusing each of them for good. */
TEST_F(WalTxCtrl, TheResumeEndsTheHoldOfTheStatusProcessor)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    // Both bits are set directly, which gives the state after a bad status without having to
    // produce one. The resume must clear them together: with only the abort bit gone the hold
    // would remain.
    __atomic_fetch_or(&c->flags, TX_CTX_F_ABORT | TX_CTX_F_HOLD, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tx_abort_resume(pdev, 1, 7), 1u);
    EXPECT_EQ(tx_ctx_flags(c) & (TX_CTX_F_ABORT | TX_CTX_F_HOLD), 0u);
}

/* With the transmit interrupt's thread serving the pdev, the abort's
 * firmware side marks every queued sequence aborted (here on the
 * sequences' own thread, in place), and the resume asks the interrupt
 * side for its resume flush with the abort still marked in progress:
 * the flush then hands the marked sequences back to the scheduler.  An
 * unmarked sequence would stop the flush, and the sequences on the air at
 * a MAC reset would keep their TIDs pending for good. */
TEST_F(WalTxCtrl, AnAbortMarksTheQueuedSequencesAndTheResumeAsksForTheResumeFlush)
{
    /* The abort's waits end by the report here, never by their time-out. */
    kora_sim::set_virtual_clock(true);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_isr_ctx *x = tx_send_isr_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(x, nullptr);
    const uint32_t q = tc->hwq.hwq[1];
    ASSERT_LT(q, WAL_TX_HWQS);
    seq_ctrl seq{};
    // The sequence lives on this test's stack and is linked in as the queue's head, so the old
    // head must be back in place before the test returns.
    seq.posted = 1;
    seq_ctrl *saved_head = tc->hwqs[q].seq_head;
    tc->hwqs[q].seq_head = &seq;
    const uint32_t saved_line = x->intr_line;
    const uint32_t saved_reg = x->registered;
    // A non-zero line and the registered mark make the abort believe that an interrupt thread
    // serves the pdev, so it sends requests to that side instead of doing the work itself. A line
    // that is already set is kept.
    x->intr_line = saved_line != 0 ? saved_line : 1u;
    x->registered = 1;
    __atomic_store_n(&tc->compl_seen, 1u, __ATOMIC_SEQ_CST);
    std::atomic<int> result{-1};
    std::thread t([&] {
        // The firmware side marks the sequences in place only when it runs on the thread that owns
        // them, so the new thread takes that thread's id before it calls the abort.
        cmnos_thread_register_current(wal_pdev_peer_thread_id(pdev, 0), "WLAN TAC0");
        result = (int)wal_tx_abort(pdev, 7);
    });
    /* The interrupt side's report of the abort done. */
    while (!(__atomic_load_n(&x->req, __ATOMIC_SEQ_CST) & TX_ISR_REQ_ABORT_DONE))
        std::this_thread::yield();
    // The test plays the interrupt side: it waits for the request, takes the request bit away and
    // then reports the end, which releases the waiting abort. The clock stands still, so a missing
    // report would hang the abort instead of passing as a time-out.
    __atomic_fetch_and(&x->req, ~TX_ISR_REQ_ABORT_DONE, __ATOMIC_SEQ_CST);
    tx_send_abort_done(pdev);
    t.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(seq.abort_seq, 1) << "marked by the firmware side";
    // All requests left from the abort are dropped first, so that a resume request seen afterwards
    // can only come from the resume.
    __atomic_fetch_and(&x->req, 0u, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_tx_abort_resume(pdev, 1, 5), 1u);
    EXPECT_NE(__atomic_load_n(&x->req, __ATOMIC_SEQ_CST) & TX_ISR_REQ_RESUME, 0u);
    EXPECT_NE(tx_ctx_flags(c) & TX_CTX_F_PAUSE_OFF, 0u) << "the abort is in progress until the flush ends";
    EXPECT_EQ(tx_ctx_flags(c) & TX_CTX_F_ABORT, 0u);
    __atomic_fetch_and(&x->req, 0u, __ATOMIC_SEQ_CST);
    // No interrupt thread exists to run the flush, so the test ends the abort in its place: it
    // clears the in-progress flag, the outstanding count and the borrowed queue head. Left as they
    // are, they would disturb the teardown.
    tx_ctx_flags_clear(c, TX_CTX_F_PAUSE_OFF);
    __atomic_store_n(&tc->outstanding, 0u, __ATOMIC_SEQ_CST);
    tc->hwqs[q].seq_head = saved_head;
    x->intr_line = saved_line;
    x->registered = saved_reg;
}

TEST_F(WalTxCtrl, EachWaitOfTheAbortIsBoundedAndAFailureIsReported)
{
    kora_sim::set_virtual_clock(true);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    struct wait_case {
        const char *what;
        bool compl_seen, step_in_progress, acked, hw_acks;
    };
    // Each row leaves one condition unmet and so stops the abort at a different wait. The rows
    // follow the order of the waits: a completion seen, the running transmit step, the completion
    // side's acknowledgement, the hardware's answer.
    const wait_case cases[] = {
        {"no completion seen", false, false, true, true},
        {"a transmit step that never ends", true, true, true, true},
        {"no acknowledgement of the completion side", true, false, false, true},
        {"a hardware abort that never completes", true, false, true, false},
    };
    for (const wait_case &w : cases) {
        SCOPED_TRACE(w.what);
        // A count left in the semaphore by an earlier row would count as an acknowledgement and
        // let the third case pass its wait, so it is drained to zero first.
        while (kora_sem_try_down(&tc->sem[WAL_TX_SEM_ABORT]) == 0) {
        }
        tx_ctx_flags_clear(c, TX_CTX_F_ABORT);
        __atomic_store_n(&tc->compl_seen, w.compl_seen ? 1u : 0u, __ATOMIC_SEQ_CST);
        if (w.step_in_progress)
            tx_ctx_flags_set(c, TX_CTX_F_ISR_DEFERRED);
        /* The completion thread (none here) is asked by message 28. */
        g_wal_tx_cfg_byte = 2;
        if (w.acked)
            kora_sem_up(&tc->sem[WAL_TX_SEM_ABORT]);
        // Holding the command acknowledgement makes the hardware model stay silent after an abort
        // command. The hold is part of the model's state and is therefore lifted after each row.
        hw_mac_xmit::hold(hw_mac_xmit::answer::cmd_ack, !w.hw_acks);
        const uint32_t seq = wlan_log_mem_written();
        std::atomic<int> result{-1};
        std::thread t([&] { result = (int)wal_tx_abort(pdev, 7); });
        // No step of the loop answers the abort; it just lets time pass. The loop ending at all is
        // the proof that each wait has a bound.
        while (result.load() == -1) {
            kora_sim::advance_ticks(kora_us_to_ticks(250));
            std::this_thread::yield();
        }
        t.join();
        hw_mac_xmit::hold(hw_mac_xmit::answer::cmd_ack, false);
        g_wal_tx_cfg_byte = 0;
        tx_ctx_flags_clear(c, TX_CTX_F_ISR_DEFERRED);
        EXPECT_EQ(result.load(), 0);
        EXPECT_NE(tc->abort_failed & 2u, 0u);
        // The log is counted from a mark taken in the same row, so each failing case must report
        // by itself, and exactly once.
        EXPECT_EQ(log_count(seq, "TX_ABORT FAILED 0x%x"), 1u);
    }
}

/* ---- OMI ---------------------------------------------------------------------------------- */

TEST_F(WalTxCtrl, OmiEntriesFollowThePeersCapabilities)
{
    ASSERT_EQ(wal_tx_omi_ctx_attach(pdev), WAL_TX_OK);
    wal_tx_omi_ctx *o = tc->omi;
    wal_peer peer{};
    peer.pdev = pdev;
    struct omi_case {
        uint32_t caps, entry, enable, pending;
    };
    // Entries map to pending bits that follow no simple formula: 0 to bit 1, 2 to bit 15, 4 to bit
    // 0. Entry 3 shares bit 0 with entry 4 but asks for an additional capability.
    const omi_case cases[] = {
        {WAL_PEER_OMI_CAP, 0, 1, 1u << 1},
        {WAL_PEER_OMI_CAP, 2, 1, 1u << 15},
        {WAL_PEER_OMI_CAP, 4, 1, 1u << 0},
        {WAL_PEER_OMI_CAP, 3, 1, 0}, /* entry 3 needs the HE OMI bit */
        {WAL_PEER_OMI_CAP | WAL_PEER_OMI_CAP_HE, 3, 1, 1u << 0},
        {0, 0, 1, 0},                /* no OMI capability */
        {WAL_PEER_OMI_CAP, 0, 0, 0}, /* not enabled */
    };
    for (const omi_case &c : cases) {
        SCOPED_TRACE(c.entry * 100 + c.caps);
        o->pending = 0;
        peer.omi_caps = c.caps;
        wal_tx_omi_config(&peer, pdev, c.entry, 0x123, c.enable);
        EXPECT_EQ(o->pending, c.pending);
        // The control word is stored in each of these cases, also when the peer lacks the
        // capability or the entry is not enabled. Only the pending bit decides whether something
        // is to be sent.
        EXPECT_EQ(o->ctrl_word[c.entry], 0x123u);
    }
    /* Entry 1 clears bits 2 and 7 and logs. */
    peer.omi_caps = WAL_PEER_OMI_CAP;
    // Bit 9 belongs to neither of the two cleared bits and must survive, which shows that the
    // entry removes single bits and does not overwrite the word. Its own bit, 20, is added.
    o->pending = 1u << 2 | 1u << 7 | 1u << 9;
    const uint32_t seq = wlan_log_mem_written();
    wal_tx_omi_config(&peer, pdev, 1, 5, 1);
    EXPECT_EQ(o->pending, 1u << 20 | 1u << 9);
    EXPECT_EQ(log_count(seq, "OMI tx: disable UPH before sending OMI"), 1u);
    /* Above entry 7 nothing changes. */
    const wal_tx_omi_ctx before = *o;
    // The entry is used as an index into arrays of eight, so 8 is the first value that must be
    // stopped. The largest value checks that the comparison is unsigned; as a signed number it
    // would be -1 and pass.
    for (uint32_t entry : {8u, 9u, 0xFFFFFFFFu})
        wal_tx_omi_config(&peer, pdev, entry, 0x777, 1);
    EXPECT_EQ(o->pending, before.pending);
    EXPECT_EQ(memcmp(o->ctrl_word, before.ctrl_word, sizeof(o->ctrl_word)), 0);
    EXPECT_EQ(memcmp(o->enable, before.enable, sizeof(o->enable)), 0);
}

TEST_F(WalTxCtrl, TheOmiActionTemplateIsKeptBehindItsHeaderAndAnOversizedOneIsRefused)
{
    ASSERT_EQ(wal_tx_omi_ctx_attach(pdev), WAL_TX_OK);
    wal_tx_omi_ctx *o = tc->omi;
    uint8_t body[240];
    for (uint32_t i = 0; i < sizeof(body); i++)
        body[i] = (uint8_t)(0x40 + i);
    // The 24-byte management header goes in front of the body, so 215 + 24 = 239 is the longest
    // frame accepted. The first byte 0xD0 is the frame control of an Action frame, and the
    // sequence number at offset 22 starts as 0.
    ASSERT_EQ(wal_tx_omi_action_template_set(pdev, body, 215, 1), WAL_TX_OK);
    EXPECT_EQ(o->tmpl_valid, 1u);
    EXPECT_EQ(o->tmpl_len, 239u);
    EXPECT_EQ(o->frames[0], 0xD0);
    EXPECT_EQ(o->frames[1], 0x01);
    EXPECT_EQ(o->frames[22], 0);
    EXPECT_EQ(memcmp(o->frames + 24, body, 215), 0);

    /* 216 + 24 reaches the block: refused, the kept template unchanged. */
    uint8_t keep[240];
    memcpy(keep, o->frames, sizeof(keep));
    const uint32_t traces = wlan_test::trace_idx();
    uint8_t other[240] = {};
    // The last length tests the arithmetic: 0xFFFFFFF0 + 24 wraps to 8 in 32 bits, so a check on
    // the sum would accept it. The length has to be compared before the header size is added.
    for (uint32_t len : {216u, 239u, 0xFFFFFFF0u})
        EXPECT_EQ(wal_tx_omi_action_template_set(pdev, other, len, 1), WAL_TX_E_BADARG) << len;
    EXPECT_EQ(wlan_test::traces_since(traces), 3u);
    EXPECT_EQ(memcmp(o->frames, keep, sizeof(keep)), 0);
    EXPECT_EQ(o->tmpl_len, 239u);
    /* Clearing it. */
    EXPECT_EQ(wal_tx_omi_action_template_set(pdev, nullptr, 0, 0), WAL_TX_OK);
    EXPECT_EQ(o->tmpl_valid, 0u);
}

/* ---- debug back ends -------------------------------------------------------------------- */

TEST_F(WalTxCtrl, ContentionWindowDebugCommandChecksItsArguments)
{
    ASSERT_EQ(wal_config_cw_param(pdev, 2, 31, 255), WAL_TX_OK);
    EXPECT_EQ(hwq_at(2).cwmin, 31u);
    EXPECT_EQ(hwq_at(2).cwmax, 255u);
    EXPECT_EQ(writes_to_queue(2), 1u);
    const whal_xmit_queue kept = hwq_at(2);
    hw_model::write_log_clear();
    struct bad {
        uint32_t txq, cw_min, cw_max;
    };
    // A window bound of 0 is refused for either end, and so are positions outside the table,
    // before any register is written. The rows keep the other arguments usable, so that each
    // refusal has one cause.
    for (const bad &b : {bad{2, 0, 255}, bad{2, 31, 0}, bad{17, 31, 255}, bad{0xFFFFFFFF, 1, 1}})
        EXPECT_EQ(wal_config_cw_param(pdev, b.txq, b.cw_min, b.cw_max), WAL_TX_E_BADARG) << b.txq;
    EXPECT_EQ(wal_config_cw_param(nullptr, 2, 31, 255), WAL_TX_E_BADARG);
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(hwq_at(2).cwmin, kept.cwmin);
    /* A position without its hardware queue. */
    wal_tx_hwq_forget(pdev);
    // Position 2 was accepted at the start of this test. After its mapping is forgotten the same
    // call fails, so the check covers the lookup's result and not only the range of the position.
    EXPECT_EQ(wal_config_cw_param(pdev, 2, 31, 255), WAL_TX_E_BADARG);
}

/* The hardware-scheduler debug command's sub-command 3 (module 3 command
 * 232): the queue's contention window goes to the MAC's queue register
 * and the CW line logs the result; a refused window writes nothing. */
TEST_F(WalTxCtrl, TheDebugCommandsCwSubCommandProgramsTheQueueAndLogsItsResult)
{
    const uint32_t q = wal_tx_hwq_of(pdev, 2);
    const uint32_t reg = static_cast<uint32_t>(pdev->whal->regs + 0x150EC + 4 * q);
    const uint32_t before = hwio_read(reg);
    const uint32_t seq = wlan_log_mem_written();
    hw_model::write_log_clear();
    // The first word carries the command in its low byte and the module from bit 8. After it come
    // the sub-command, the queue position and the two window bounds, which makes the five words
    // announced in the call.
    const uint32_t set[] = {3u << 8 | 232u, 3, 2, 47, 511};
    wal_hwsch_debug_cmd(pdev, 5, set);
    EXPECT_EQ(hwq_at(2).cwmin, 47u);
    EXPECT_EQ(hwq_at(2).cwmax, 511u);
    EXPECT_EQ(writes_to_queue(2), 1u);
    EXPECT_NE(hwio_read(reg), before) << "the MAC's register holds the new window";
    // The accepted value is read back before the second command, so that the refused one can be
    // compared with the register's actual content and not only with the write log.
    const uint32_t programmed = hwio_read(reg);
    hw_model::write_log_clear();
    const uint32_t refused[] = {3u << 8 | 232u, 3, 2, 0, 511};
    wal_hwsch_debug_cmd(pdev, 5, refused);
    EXPECT_EQ(writes_to_queue(2), 0u);
    EXPECT_EQ(hwio_read(reg), programmed);
    const auto logs =
        wlan_test::logs_since(seq, "CW_DBG: wal_config_cw_param: ret: %d, txq_id: %d, cw_min: %d, cw_max: %d");
    // Both commands log the same line, the refused one included, so whoever sends the command can
    // tell the outcome from the first argument. The third argument is the minimum window, 47 for
    // the accepted one.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].args[0], (uint32_t)WAL_TX_OK);
    EXPECT_EQ(logs[0].args[2], 47u);
    EXPECT_EQ(logs[1].args[0], (uint32_t)WAL_TX_E_BADARG);
}

TEST_F(WalTxCtrl, TsfDebugCommandsTakeTsf0And1Only)
{
    uint64_t v = 0;
    EXPECT_EQ(wal_tsf_absolute_get(pdev, 0, &v), WAL_TX_OK);
    EXPECT_EQ(wal_tsf_absolute_get(pdev, 1, &v), WAL_TX_OK);
    hw_model::write_log_clear();
    EXPECT_EQ(wal_tsf_offset_set(pdev, 1, 0x1234, 0x5), WAL_TX_OK);
    EXPECT_FALSE(hw_model::write_log().empty()) << "the offset reaches the MAC";
    EXPECT_EQ(wal_tsf_offset_get(pdev, 1, &v), WAL_TX_OK);
    hw_model::write_log_clear();
    // 77 is a marker: a refused read must leave the caller's variable alone, so one marker serves
    // all refused calls. Id 2 is the first beyond the two timers.
    v = 77;
    for (uint32_t id : {2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(wal_tsf_absolute_get(pdev, id, &v), WAL_TX_E_BADARG);
        EXPECT_EQ(wal_tsf_offset_get(pdev, id, &v), WAL_TX_E_BADARG);
        EXPECT_EQ(wal_tsf_offset_set(pdev, id, 1, 2), WAL_TX_E_BADARG);
    }
    EXPECT_EQ(v, 77u);
    EXPECT_TRUE(hw_model::write_log().empty());
}

TEST_F(WalTxCtrl, TheControlMaskBitFollowsTheOverrideByte)
{
    struct mask_case {
        uint8_t override_byte;
        uint32_t bit, want;
    };
    // With the override 0 the stored bit is returned as it is. Override 2 gives 0 although the bit
    // is 1, while 1 and 3 leave a set bit at 1.
    for (const mask_case &c :
         {mask_case{0, 1, 1}, mask_case{0, 0, 0}, mask_case{1, 1, 1}, mask_case{2, 1, 0}, mask_case{3, 1, 1}}) {
        wal_txctl_override_set(c.override_byte);
        wal_txctl_mask_bit_set(pdev->mac_id, c.bit);
        EXPECT_EQ(wal_txctl_mask_bit_get(pdev), c.want) << (int)c.override_byte << " " << c.bit;
    }
    // The override is not tied to a pdev and would carry over into later tests, so it goes back to
    // 0, where the stored bit counts again.
    wal_txctl_override_set(0);
    wal_txctl_mask_bit_set(pdev->mac_id, 0);
}

}  // namespace
}  // namespace wal_test

namespace wal_test {
namespace {

/* ---- transmit-control limits ---------------------------------------------------------------- */

class WalTxLimits : public WalTxCtrl {
protected:
    void SetUp() override
    {
        WalTxCtrl::SetUp();
        saved_chan = pdev->cur_chan;
        saved_guard = g_wal_tx_ctrl_guard_us;
    }
    void TearDown() override
    {
        // The channel is restored while the pdev is still there, that is before the base class
        // takes it down. The guard time and the companion limits are globals, so they are put back
        // as well.
        pdev->cur_chan = saved_chan;
        g_wal_tx_ctrl_guard_us = saved_guard;
        memset(g_wal_tx_ctrl_comp_limit_us, 0, sizeof(g_wal_tx_ctrl_comp_limit_us));
        WalTxCtrl::TearDown();
    }
    /* The limits register of the queue at pos: duration, burst, companion. */
    std::vector<uint32_t> limits_at(uint32_t pos) const
    {
        const uint32_t q = wal_tx_hwq_of(pdev, pos);
        const uint32_t w = hw_model::peek(static_cast<uint32_t>(pdev->whal->regs + WHAL_XMIT_QLIMIT_REG + 4 * q));
        const uint32_t c = hw_model::peek(static_cast<uint32_t>(pdev->whal->regs + WHAL_XMIT_QLIMIT2_REG + 4 * q));
        // One register packs two limits, the duration in the low half and the burst in the high
        // half. The companion limit has a register of its own at the same queue offset.
        return {w & 0xFFFFu, w >> 16, c};
    }
    uint32_t limit_writes() const
    {
        // The range covers one word for each hardware queue and excludes its upper end, so writes
        // to neighbouring registers are not counted.
        const uint32_t lo = static_cast<uint32_t>(pdev->whal->regs + WHAL_XMIT_QLIMIT_REG);
        uint32_t n = 0;
        for (const hw_model::hw_write &w : hw_model::write_log())
            n += w.addr >= lo && w.addr < lo + 4 * WAL_TX_HWQS;
        return n;
    }
    wal_channel saved_chan{};
    uint32_t saved_guard = 0;
};

TEST_F(WalTxLimits, TheHostsTestSetsTheCategorysQueueLimitsByTheChannelsFlags)
{
    g_wal_tx_ctrl_guard_us = 500;
    g_wal_tx_ctrl_comp_limit_us[3] = 77;
    tc->ctrl_enable = 1;
    struct limit_case {
        const char *what;
        uint32_t flags;
        uint16_t freq2;
        uint32_t value;
        std::vector<uint32_t> want; /* duration, burst, companion */
    };
    // The rows run in order and the last one depends on the row before it: with bit 28 the value
    // 4321 is stored as the category's override, and a later request of 0 falls back to it. In the
    // bit 30 row 9000 is asked for but 7500 - 500 = 7000 is programmed.
    const limit_case cases[] = {
        /* 5 GHz channel: the value, the context's burst limit (5 GHz: 11000) */
        {"plain", 0, 0, 3000, {3000, 11000, 0}},
        {"plain, no limit asked: the computed one", 0, 0, 0xFFFF, {11000, 11000, 0}},
        {"plain 0: none", 0, 0, 0, {0, 0, 0}},
        {"bit 30: 7500 less the guard", 1u << 30, 0, 9000, {7000, 7000, 0}},
        {"bit 31, low second frequency", 1u << 31, 100, 20000, {12500, 12500, 0}},
        {"bit 31, high second frequency", 1u << 31, 5000, 20000, {19500, 19500, 0}},
        {"bit 28 stores the override", 1u << 28, 0, 4321, {4321, 4321, 77}},
        {"bit 28 without a value keeps it", 1u << 28, 0, 0, {4321, 4321, 77}},
    };
    for (const limit_case &c : cases) {
        SCOPED_TRACE(c.what);
        pdev->cur_chan.mhz = 5180;
        tc->freq = 5180;
        pdev->cur_chan.flags = c.flags;
        pdev->cur_chan.band_center_freq2 = c.freq2;
        // The context's own limits are derived from the channel, so they are computed again after
        // the flags and frequencies of the row are in place and before the request is compared
        // with them.
        wal_tx_ctrl_limits_update(pdev);
        /* access category 3 (VO) in the top byte, as pdev parameter 80 */
        const uint32_t param = 3u << 24 | c.value;
        // The category sits in bits 24 to 31 of the parameter and the value below it. Splitting it
        // here repeats what the parameter's receiver does, so the value can use at most 24 bits.
        ASSERT_EQ(wal_tx_ctrl_unit_test(pdev, param >> 24, param & 0xFFFFFFu), WAL_TX_OK);
        EXPECT_EQ(limits_at(3), c.want);
    }
    /* With an OMI context the uplink-response queue of the category takes
     * the duration limit. */
    if (tc->omi == nullptr) {
        ASSERT_EQ(wal_tx_omi_ctx_attach(pdev), WAL_TX_OK);
    }
    ASSERT_NE(tc->omi, nullptr);
    pdev->cur_chan.flags = 0;
    ASSERT_EQ(wal_tx_ctrl_unit_test(pdev, 2, 2500), WAL_TX_OK);
    // Category 2 has position 2 for its own traffic and 10 for uplink responses. Without the
    // context attached above only the first of them would be expected to change.
    EXPECT_EQ(limits_at(2)[0], 2500u);
    EXPECT_EQ(limits_at(10)[0], 2500u);
}

TEST_F(WalTxLimits, ACategoryAbove3IsRefusedAndProgramsNothing)
{
    // Bit 28 selects the path that stores the value as an override. A category of 4 would index
    // beyond the four overrides, so the loop below checks that the array was not touched either.
    pdev->cur_chan.flags = 1u << 28;
    for (uint32_t ac : {4u, 0xFFu}) {
        EXPECT_EQ(wal_tx_ctrl_unit_test(pdev, ac, 1000), WAL_TX_E_BADARG);
        EXPECT_EQ(limit_writes(), 0u);
    }
    for (uint16_t o : tc->ac_override)
        EXPECT_EQ(o, 0u);
    EXPECT_EQ(wal_tx_ctrl_unit_test(nullptr, 0, 1000), WAL_TX_E_BADARG);
}

TEST_F(WalTxLimits, HardwareSchedulerParametersSetAndRestoreTheirQueuesDurationLimit)
{
    /* Index 0, 1, 2: positions 1, 0, 2. */
    const uint32_t pos[3] = {1, 0, 2};
    for (uint32_t i = 0; i < 3; i++) {
        ASSERT_EQ(wal_hwsch_txq_param_set(pdev, i, 1000 + i), WAL_TX_OK);
        EXPECT_EQ(limits_at(pos[i])[0], 1000 + i);
    }
    // A value of 0 is no limit of zero but the request to go back to the default duration.
    ASSERT_EQ(wal_hwsch_txq_param_set(pdev, 1, 0), WAL_TX_OK);
    EXPECT_EQ(limits_at(0)[0], WAL_TX_PPDU_DUR_DFLT_US);
    EXPECT_EQ(limits_at(1)[0], 1000u) << "the other queues keep theirs";
    hw_model::write_log_clear();
    EXPECT_EQ(wal_hwsch_txq_param_set(pdev, 3, 1000), WAL_TX_E_BADARG);
    EXPECT_EQ(limit_writes(), 0u);
}

/* The host's pdev parameters 17 (turn on) and 16 (the limit) reach the
 * transmit control. */
TEST_F(WalTxLimits, PdevParameters17And16TurnOnAndSetTheTransmitControl)
{
    pdev->cur_chan.flags = 0;
    pdev->cur_chan.mhz = 2412;
    tc->freq = 2412;
    wal_pdev_set_param(pdev, 17, 1);
    EXPECT_EQ(tc->ctrl_enable, 1u);
    wal_tx_ctrl_enable(pdev, 1);
    // The limit computed for the channel is kept as the reference: asking for 0xFFFF later means
    // no limit of the host's own and must bring this value back.
    const uint32_t enabled_limit = limits_at(0)[0];
    struct row {
        uint32_t value, want;
    };
    for (const row &r : {row{5000, 5000}, row{7000, 7000}, row{0xFFFF, enabled_limit}}) {
        wal_pdev_set_param(pdev, 16, r.value);
        for (uint32_t pos = 0; pos < WAL_TX_HWQ_POSITIONS; pos++)
            EXPECT_EQ(limits_at(pos)[0], r.want) << r.value << " at " << pos;
    }
    // Turning the control off does not keep the last limit in the hardware; the queues go to 0,
    // which stands for no limit.
    wal_pdev_set_param(pdev, 17, 0);
    EXPECT_EQ(tc->ctrl_enable, 0u);
    EXPECT_EQ(limits_at(0)[0], 0u);
}

TEST_F(WalTxLimits, EnablingTheFeatureProgramsEachQueueWhoseLimitDiffersOnce)
{
    pdev->cur_chan.flags = 0;
    pdev->cur_chan.mhz = 2412;
    tc->freq = 2412;
    wal_tx_ctrl_enable(pdev, 1);
    // The two values are the duration and the burst limit for a 2.4 GHz channel. Channel and
    // context are both set to 2412, since the computation must not work with the frequency of an
    // earlier channel.
    EXPECT_EQ(tc->tx_limit[0], 9000u);
    EXPECT_EQ(tc->tx_limit[1], 12000u);
    for (uint32_t pos = 0; pos < WAL_TX_HWQ_POSITIONS; pos++)
        EXPECT_EQ(limits_at(pos)[0], 9000u) << pos;
    EXPECT_EQ(wal_tx_ctrl_limit_get(tc), 9000u);
    hw_model::write_log_clear();
    // The request resolves to the 9000 that each queue already holds. Comparing before writing
    // saves the register accesses, so the log has to stay empty.
    wal_tx_ctrl_set_param(pdev, 0xFFFF);
    EXPECT_EQ(limit_writes(), 0u) << "every queue has the limit already";
    /* Off: the limits are 0 and go to every queue. */
    wal_tx_ctrl_enable(pdev, 0);
    EXPECT_EQ(tc->tx_limit[0], 0u);
    EXPECT_EQ(limits_at(5)[0], 0u);
}

}  // namespace
}  // namespace wal_test

namespace wal_test {
namespace {

/* ---- the scheduler's resume through the completion thread --------------------------------- */

class WalTxCtrlMsg : public WalTxCtrl {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{wal_pdev_peer_thread_id(pdev, 0), "fake", kFifoSlots}};
    }
};

TEST_F(WalTxCtrlMsg, TheCompletionThreadRunsTheResumeAndReleasesTheCaller)
{
    kora_sim::set_virtual_clock(true);
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0);
    sched_pdev_ctxt *sc = sched_pdev_ctxt_get(pdev);
    ASSERT_NE(sc, nullptr);
    const uint32_t resumes = sc->compl_stats.resumes;
    std::atomic<int> result{-1};
    // The call blocks until the message has been handled, so it needs a thread of its own; on the
    // test's thread it would wait for the handler that the same thread is to run.
    std::thread caller([&] { result = (int)wal_tx_ctrl_msg_send(pdev); });
    std::vector<msg> got;
    while (got.empty()) {
        got = take(tac);
        std::this_thread::yield();
    }
    // The message has been taken but not handled at this point, so the caller must still be
    // waiting. Virtual time stands still, which rules out a time-out.
    EXPECT_EQ(result.load(), -1) << "the caller waits for the completion thread";
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, SCHED_REQ_REPLY_MSG_ID);
    /* The completion thread's message 76 handler runs it. */
    sched_algo_req_reply_hdlr(nullptr, got[0].payload.data(), (uint16_t)got[0].payload.size());
    caller.join();
    EXPECT_EQ(result.load(), (int)WAL_TX_OK);
    EXPECT_EQ(sc->compl_stats.resumes, resumes + 1) << "the pdev's scheduling resumed";
}

/* A resume that finds the completion ring fuller than the debug word's
 * threshold has the completion thread drain it (message 29 with the drain
 * flag) and waits for that run's end before it re-arms the queues; with
 * room enough, or without a threshold, nothing is asked. */
TEST_F(WalTxCtrlMsg, AResumeWithTheCompletionRingBelowItsThresholdWaitsForItsDrain)
{
    kora_sim::set_virtual_clock(true);
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->isr_ring, nullptr);
    const uint32_t tac = wal_pdev_peer_thread_id(pdev, 0);
    ASSERT_EQ(c->compl_thread, tac);
    const uint32_t saved = g_wal_tx_dbg_word;
    /* Reserved entries that are never committed: the ring is short of
     * room, and the completion run finds nothing to process. */
    constexpr uint32_t kThresh = 40;
    // Entries are reserved one at a time until fewer than 40 are free, which puts the ring just
    // below the threshold used later whatever its size is.
    while (ring_if_num_free(c->isr_ring) >= kThresh) {
        uint32_t n = 1;
        ASSERT_NE(ring_if_reserve(c->isr_ring, &n), nullptr);
    }
    // The second threshold equals the number of free entries. It is not short then, so the
    // comparison must be strict: a drain is asked only when fewer entries are free than the
    // threshold says.
    for (uint32_t thresh : {0u, ring_if_num_free(c->isr_ring)}) {
        SCOPED_TRACE(thresh);
        g_wal_tx_dbg_word = thresh << WAL_TX_DBG_COMPL_THRESH_SHIFT;
        const uint32_t drains = tc->resume_drains;
        EXPECT_EQ(wal_tx_abort_resume(pdev, 1, 7), 1u);
        EXPECT_EQ(tc->resume_drains, drains);
        EXPECT_TRUE(take(tac).empty());
    }
    g_wal_tx_dbg_word = kThresh << WAL_TX_DBG_COMPL_THRESH_SHIFT;
    hw_model::write_log_clear();
    std::atomic<int> result{-1};
    std::thread caller([&] { result = (int)wal_tx_abort_resume(pdev, 1, 7); });
    std::vector<msg> got;
    while (got.empty()) {
        got = take(tac);
        std::this_thread::yield();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, TX_SEND_TAC_COMPL_MSG_ID);
    // The payload is a 64-bit word followed by a 32-bit one. The top four bits of the first name
    // the kind of work, and the second is the pdev's address, which the handler needs to find the
    // context.
    uint64_t p1 = 0;
    uint32_t p2 = 0;
    memcpy(&p1, got[0].payload.data(), 8);
    memcpy(&p2, got[0].payload.data() + 8, 4);
    EXPECT_EQ(p1 >> 60, TX_SEND_MSG29_DSR);
    EXPECT_EQ(p2, (uint32_t)(uintptr_t)pdev);
    // The flag links both sides: the resume sets it together with the message, and the completion
    // run clears it at its end, which lets the resume go on.
    EXPECT_NE(tx_ctx_flags(c) & TX_CTX_F_DRAIN, 0u);
    EXPECT_EQ(result.load(), -1) << "the resume waits for the drain";
    // The order matters: queues re-armed before the drain could add completions to a ring that is
    // already short of room.
    EXPECT_TRUE(hw_model::write_log().empty()) << "no queue is re-armed before it";
    /* The completion thread's message 29 handler runs the drain. */
    tx_send_tac_compl_msg_hdlr(nullptr, p1, p2, 0);
    caller.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(tx_ctx_flags(c) & TX_CTX_F_DRAIN, 0u);
    EXPECT_FALSE(hw_model::write_log().empty()) << "the queues are re-armed after it";
    g_wal_tx_dbg_word = saved;
    // The reserved entries were not committed and would block the ring for good, so it is reset,
    // together with the debug word, before the test ends.
    ring_if_reset(c->isr_ring);
}

TEST_F(WalTxCtrlMsg, AMessageThatIsNeverRunEndsTheWaitWithAnError)
{
    kora_sim::set_virtual_clock(true);
    std::atomic<int> result{-1};
    std::thread caller([&] { result = (int)wal_tx_ctrl_msg_send(pdev); });
    while (result.load() == -1) {
        // Time advances in steps of 100 ms because nothing else can end this wait.
        kora_sim::advance_ticks(kora_us_to_ticks(100000));
        std::this_thread::yield();
    }
    caller.join();
    EXPECT_EQ(result.load(), (int)WAL_TX_E_NORES);
    // The message is still in the queue after its sender has given up, so a late handler would
    // find a request whose caller no longer waits for it.
    EXPECT_EQ(take(wal_pdev_peer_thread_id(pdev, 0)).size(), 1u);
    EXPECT_EQ(wal_tx_ctrl_msg_send(nullptr), WAL_TX_E_BADARG);
}

/* ---- the MU-EDCA switch at a trigger PPDU's start ----------------------------------------------- */

/* The uplink-response vdev is up with MU-EDCA on; access category ac runs
 * its legacy set again (its count-down ran out), so a switch shows in its
 * uplink-response queue (cwmin 7 for MU-EDCA, 15 legacy). */
class WalTxTrigStart : public WalTxMuEdca {
protected:
    void SetUp() override
    {
        WalTxMuEdca::SetUp();
        // A failed ASSERT in the base class's SetUp returns from that function only. Without this
        // check the code would go on with pointers that may not have been set.
        if (HasFatalFailure())
            return;
        vdev.flags |= WAL_VDEV_FLAG_UP;
        x = tx_send_isr_ctx_get(pdev);
        ASSERT_NE(x, nullptr);
        saved_flags = x->cur.flags;
        tx_6g_bw_recipe_reset(pdev);
        ts = tx_seq_trig_edca_state_get(pdev);
        ASSERT_NE(ts, nullptr);
    }
    // TearDown also runs when SetUp ended early, so the interrupt context can still be null here.
    // Its flags are put back since the context is not part of this fixture.
    void TearDown() override
    {
        if (x != nullptr)
            x->cur.flags = saved_flags;
        tx_6g_bw_recipe_reset(pdev);
        WalTxMuEdca::TearDown();
    }
    /* The uplink-response queue of each category (BE and BK swap). */
    static uint32_t pos_of(uint32_t ac) { return 8 + (ac == 0 ? 1 : ac == 1 ? 0 : ac); }
    void to_legacy(uint32_t ac)
    {
        // The count-down with an active MAC is the regular way back to the legacy set, so vdev
        // mode and hardware queue change together and both are checked before the test proceeds.
        mu_edca_count_down_timer(nullptr, ac | pdev->mac_id << 8);
        ASSERT_EQ(me->edca_mode[ac], 0u);
        ASSERT_EQ(hwq_at(pos_of(ac)).cwmin, 15u);
    }
    /* A sequence of schedule type type whose first user's TID carries
     * access category ac. */
    struct trig_seq {
        sched_cmd cmd{};
        wal_tid tid{};
        wal_tid *users[1] = {&tid};
        seq_ctrl seq{};
        // The members point at each other: the sequence refers to the command and to the user
        // array, and that array to the TID. A copy would keep pointing into the original, so the
        // object is used in place.
        trig_seq(uint8_t type, uint32_t ac)
        {
            cmd.sched_seq_type = type;
            // The access category is a field of the TID's type word starting at bit 22; the switch
            // reads it from there and not from the TID number.
            tid.type_word = ac << 22;
            seq.sched_cmd = &cmd;
            seq.num_users = 1;
            seq.users = users;
        }
    };
    tx_send_isr_ctx *x = nullptr;
    uint16_t saved_flags = 0;
    tx_seq_trig_edca_state *ts = nullptr;
};

TEST_F(WalTxTrigStart, TheFirstUsersCategorySwitchesToMuEdcaOncePerTriggerFes)
{
    constexpr uint64_t now = 100000;
    struct row {
        const char *what;
        uint8_t type;
        uint16_t cur_flags;
        bool up, enabled;
        uint8_t hold;
        uint64_t since_ms; /* since the category's last switch */
        uint32_t tid_ac, ac;
        bool switched;
        uint16_t flags_after;
        uint8_t hold_after;
    };
    // Flag bit 0 says that the FES began in mode 1, bit 1 that its start has been taken. A start
    // counts as taken (1 becomes 3) even when the vdev is down or MU-EDCA is off; a wrong schedule
    // type leaves the flags alone. While a hold is active each start lowers it by one, here from 2
    // to 1, and after 20 ms the hold is dropped.
    const row rows[] = {
        {"schedule type 15", 15, 1, true, true, 0, 5, 2, 2, true, 3, 0},
        {"schedule type 16", 16, 1, true, true, 0, 5, 1, 1, true, 3, 0},
        {"schedule type 12 is not a trigger start", 12, 1, true, true, 0, 5, 2, 2, false, 1, 0},
        {"an FES started without mode 1", 15, 0, true, true, 0, 5, 2, 2, false, 0, 0},
        {"the FES's start was already taken", 15, 3, true, true, 0, 5, 2, 2, false, 3, 0},
        {"the vdev is down", 15, 1, false, true, 0, 5, 2, 2, false, 3, 0},
        {"MU-EDCA is off", 15, 1, true, false, 0, 5, 2, 2, false, 3, 0},
        {"held within 19 ms of the last switch", 15, 1, true, true, 2, 19, 3, 3, false, 3, 1},
        {"held, but 20 ms since the last switch", 15, 1, true, true, 2, 20, 3, 3, true, 3, 0},
        {"a category above 3 reads as 0", 16, 1, true, true, 0, 5, 9, 0, true, 3, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The row's effective category is prepared, not the one in the TID: for the TID category 9
        // the switch falls back to 0, and that is the queue to watch.
        to_legacy(r.ac);
        const uint32_t switches = ts->switches;
        tc->wmm.mu_edca_count[r.ac] = r.hold;
        ts->last_switch_ms[r.ac] = now - r.since_ms;
        if (!r.up)
            vdev.flags &= ~WAL_VDEV_FLAG_UP;
        if (!r.enabled)
            me->mu_flags &= (uint8_t)~WAL_MU_EDCA_ENABLE;
        x->cur.flags = r.cur_flags;
        trig_seq t(r.type, r.tid_ac);
        // The time is passed in, so the 19 and 20 ms cases hit the limit exactly and do not depend
        // on a clock.
        tx_seq_trigger_ppdu_start_event_isr_at(pdev, &t.seq, now);
        EXPECT_EQ(x->cur.flags, r.flags_after);
        EXPECT_EQ(me->edca_mode[r.ac], r.switched ? 1u : 0u);
        EXPECT_EQ(hwq_at(pos_of(r.ac)).cwmin, r.switched ? 7u : 15u);
        EXPECT_EQ(hwq_at(pos_of(r.ac)).aifs, r.switched ? 9u : 3u);
        EXPECT_EQ(tc->wmm.mu_edca_count[r.ac], r.hold_after);
        EXPECT_EQ(ts->switches - switches, r.switched ? 1u : 0u);
        if (r.switched)
            EXPECT_EQ(ts->last_switch_ms[r.ac], now);
        /* A second start within the same FES changes nothing. */
        if (r.switched) {
            to_legacy(r.ac);
            // 100 ms later no hold could prevent the switch, so only the taken bit in the flags
            // explains that the category stays on its legacy set.
            tx_seq_trigger_ppdu_start_event_isr_at(pdev, &t.seq, now + 100);
            EXPECT_EQ(me->edca_mode[r.ac], 0u);
        }
        // The row may have taken the vdev down or turned MU-EDCA off. Both are restored, and the
        // category is marked as being on MU-EDCA, so that the next row's count-down starts from
        // the same state.
        vdev.flags |= WAL_VDEV_FLAG_UP;
        me->mu_flags |= WAL_MU_EDCA_ENABLE;
        me->edca_mode[r.ac] = 1;
    }
}

/* A category already on MU-EDCA keeps the block's flags and takes
 * parameters again only when its update bit is set. */
TEST_F(WalTxTrigStart, ACategoryAlreadyOnMuEdcaIsReappliedOnlyWithItsUpdateBit)
{
    struct row {
        uint32_t ac;
        uint8_t update_bit;
    };
    // The update bits are not in the order of the categories: 0 has 0x08, 1 has 0x10, 2 has 0x04
    // and 3 has 0x02.
    const row rows[] = {{0, 0x08}, {1, 0x10}, {2, 0x04}, {3, 0x02}};
    for (const row &r : rows) {
        for (const bool set : {false, true}) {
            SCOPED_TRACE(std::to_string(r.ac) + (set ? " with its update bit" : " without"));
            ASSERT_EQ(me->edca_mode[r.ac], 1u);
            me->mu_flags = (uint8_t)(WAL_MU_EDCA_ENABLE | (set ? r.update_bit : 0u));
            // The flags are copied before the call because a reapplied category clears its update
            // bit. The recorded parameter must show the flags as they were at the start, with that
            // bit still set.
            const uint8_t flags = me->mu_flags;
            const uint32_t reapplied = ts->reapplied;
            hw_model::write_log_clear();
            x->cur.flags = 1;
            trig_seq t(15, r.ac);
            tx_seq_trigger_ppdu_start_event_isr_at(pdev, &t.seq, 1000);
            EXPECT_EQ(ts->param[r.ac], flags);
            EXPECT_EQ(ts->reapplied - reapplied, set ? 1u : 0u);
            EXPECT_EQ(!hw_model::write_log().empty(), set) << "only a reapplied category touches the MAC";
            EXPECT_EQ(hwq_at(pos_of(r.ac)).cwmin, 7u);
            EXPECT_EQ(me->mu_flags & r.update_bit, 0u) << "a reapplied category's update is done";
        }
    }
}

/* The bandwidth TLV of a trigger FES runs the switch through the
 * sequence's bandwidth update. */
TEST_F(WalTxTrigStart, TheBandwidthHandOffOfATriggerFesRunsTheSwitch)
{
    to_legacy(2);
    pdev->cur_chan.mhz = 5180;
    x->cur.flags = 1;
    trig_seq t(15, 2);
    const uint32_t ed[6] = {
        (uint32_t)TX_TLV_PPDU_TX_START << TX_TLV_HDR_TAG_SHIFT | 16u << TX_TLV_HDR_LEN_SHIFT, 0, 0, 0, 0, 2u << 24};
    // The event is delivered through the bandwidth hand-off and not by a direct call. The flags
    // going from 1 to 3 confirm that the same once-per-FES path was taken.
    EXPECT_EQ(tx_send_bw_status_handoff(pdev, nullptr, &t.seq, ed, nullptr, nullptr), 0);
    EXPECT_EQ(me->edca_mode[2], 1u);
    EXPECT_EQ(hwq_at(10).cwmin, 7u);
    EXPECT_EQ(x->cur.flags, 3u);
}

}  // namespace
}  // namespace wal_test
