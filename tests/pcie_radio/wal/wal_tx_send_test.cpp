// The PCIe-radio image's transmit completion DSR over its status ring: what
// each record type does to the MAC (the FES ring's tail, debug marker 8,
// the transmit-status controls of a hold) and to the counts, a run's
// budget with the signal kept pending, suspended processing, the module
// debug switch's log, the ring-room threshold and the image stops for a
// full ring or a release index on a record that releases nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/pcie/mac.h"
#include "chips/pcie/mac_timing.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_hwsch.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wal/wal_hwsch_ring.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wal/wal_tx_send.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_rri_regions.h"
#include "tests/support/pcie_tx_status.h"

namespace {

using pcie_tx_status::put;
using pcie_tx_status::put_n;
using pcie_tx_status::queued;
using pcie_tx_status::rec;

uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
void mac_set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }
int32_t dsr() { return tx_send_completion_dsr_hdlr(&wal_tx_ctx); }
uint32_t marker(uint32_t code, uint32_t value) { return MAC_DBG_MARKER_ON | code << MAC_DBG_MARKER_CODE_SHIFT | value; }

constexpr uint32_t k_unset = 0x1FFu; /* a tail no record names */

struct PcieTxSend : ::testing::Test {
    void SetUp() override
    {
        pcie_test::fresh_rri_regions();
        hw_chip::mac_reset();
        whal_hwsch_reset();
        dev_ = whal_dev_setup_mac0(0);
        ASSERT_EQ(wal_hwsch_ring_setup(dev_, 8, 30), 0);
        ASSERT_EQ(tx_send_attach(), 0);
        memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
        saved_threshold_ = cmnos_dbg_msg_threshold;
        cmnos_dbg_msg_threshold = 0;
        whal_hwsch_panic_trace_cfg = 0;
    }
    void TearDown() override
    {
        cmnos_dbg_msg_threshold = saved_threshold_;
        whal_hwsch_panic_trace_cfg = 0;
        tx_send_forget();
        whal_hwsch_reset();
        hw_chip::mac_reset();
        rootpd_pcie_reset();
        pcie_test::forget_rri_regions();
    }
    whal_dev *dev_ = nullptr;
    uint32_t saved_threshold_ = 0;
};

/* One record of each type through a run: what it writes to the MAC, the
 * count it moves, the records in flight it gives back, the error traces
 * and device resets it asks for; every record is released. */
TEST_F(PcieTxSend, EachRecordTypeDoesItsWorkAndIsReleased)
{
    static int seq;
    struct tcase {
        const char *name;
        rec r;
        uint32_t tail;   /* the FES tail after the run (k_unset: untouched) */
        uint32_t marker; /* debug marker after the run (0: none written) */
        uint32_t tx_send_stats::*count;
        int32_t in_flight; /* change of the records in flight */
        uint32_t traces, resets;
        uint32_t reset_disable = 0;
    };
    const tcase cases[] = {
        {"reaped range",
         {TX_ISR_REAP, TX_ISR_F_CLOSE | TX_ISR_F_REAP, 5, 2},
         5,
         marker(8, 5),
         &tx_send_stats::reaped,
         -1,
         0,
         0},
        {"PPDU releasing its FES words",
         {TX_ISR_PPDU, TX_ISR_F_MARKER, 7, 3, &seq},
         7,
         0,
         &tx_send_stats::ppdus,
         -1,
         0,
         0},
        {"flushed PPDU",
         {TX_ISR_PPDU, 0x20046u, TX_ISR_NO_RELEASE, 3, &seq},
         k_unset,
         0,
         &tx_send_stats::records,
         0,
         0,
         0},
        {"PPDU without a sequence",
         {TX_ISR_PPDU, TX_ISR_F_NO_RELEASE, 9, 3},
         k_unset,
         0,
         &tx_send_stats::no_seq,
         0,
         1,
         0},
        {"FES-completion notice", {TX_ISR_FES_NOTICE, TX_ISR_F_MARKER, 4}, 4, 0, &tx_send_stats::records, -1, 0, 0},
        {"status update", {TX_ISR_HWSCH_UPDATE, TX_ISR_F_MARKER, 6}, 6, 0, &tx_send_stats::records, -1, 0, 0},
        {"status update held back",
         {TX_ISR_HWSCH_UPDATE, TX_ISR_F_MARKER | TX_ISR_F_NO_RELEASE, 6},
         k_unset,
         0,
         &tx_send_stats::records,
         0,
         0,
         0},
        {"abandoned stream", {TX_ISR_ABANDON}, k_unset, 0, &tx_send_stats::abandoned, 0, 0, 1},
        {"abandoned stream, resets disabled", {TX_ISR_ABANDON}, k_unset, 0, &tx_send_stats::records, 0, 0, 0, 1},
        {"command ring resumed",
         {TX_ISR_UNPAUSE, TX_ISR_F_MARKER, TX_ISR_NO_RELEASE, 8},
         k_unset,
         0,
         &tx_send_stats::unpaused,
         0,
         0,
         0},
        {"command ring resumed, a reset asked for",
         {TX_ISR_UNPAUSE, TX_ISR_F_MARKER | TX_ISR_F_RESET, TX_ISR_NO_RELEASE, 8},
         k_unset,
         0,
         &tx_send_stats::unpaused,
         0,
         0,
         1},
        {"per-user status", {TX_ISR_USER, 0x2000u}, k_unset, 0, &tx_send_stats::users, 0, 0, 0},
        {"a type outside 1 to 8", {9}, k_unset, 0, &tx_send_stats::untyped, 0, 0, 0},
        {"a record of an abandoned FES",
         {TX_ISR_REAP, TX_ISR_F_ABANDONED | TX_ISR_F_REAP, 5},
         k_unset,
         0,
         &tx_send_stats::records,
         0,
         0,
         0},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        tx_send_ctx.reset_disable = c.reset_disable;
        tx_send_ctx.in_flight = 10;
        whal_hwsch_fes_status_set_tail_idx(dev_, k_unset);
        mac_set(MAC_DBG_MARKER, 0);
        const tx_send_stats before = tx_send_ctx.stats;
        const uint32_t traces = cmnos_error_trace.index;
        const uint32_t resets = wal_dev_reset_req()->requests;
        const uint32_t m = pcie_log::mark();
        put(c.r);
        EXPECT_EQ(dsr(), TX_SEND_DSR_EMPTY);
        EXPECT_EQ(queued(), 0u) << "released";
        EXPECT_EQ(mac(MAC_HWSCH_FES_TAIL), c.tail);
        EXPECT_EQ(mac(MAC_DBG_MARKER), c.marker);
        EXPECT_EQ(tx_send_ctx.stats.*c.count - before.*c.count, 1u);
        EXPECT_EQ(tx_send_ctx.stats.records - before.records, 1u);
        EXPECT_EQ(static_cast<int32_t>(tx_send_ctx.in_flight) - 10, c.in_flight);
        EXPECT_EQ(cmnos_error_trace.index - traces, c.traces);
        EXPECT_EQ(wal_dev_reset_req()->requests - resets, c.resets);
        if (c.resets != 0)
            EXPECT_EQ(wal_dev_reset_req()->last_reason,
                      c.r.type == TX_ISR_ABANDON ? TX_SEND_RESET_ABANDONED : TX_SEND_RESET_PAUSED);
        /* A resumed command ring's pause ends, logged with its queue and
         * whether a reset is asked for. */
        const auto ends = pcie_log::find(m, "pdev:%u, RING(%x) pause finished(%x)");
        if (c.r.type == TX_ISR_UNPAUSE) {
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].args, (std::vector<uint32_t>{0, c.r.hwq, c.resets}));
        } else {
            EXPECT_TRUE(ends.empty());
        }
    }
    EXPECT_EQ(tx_send_ctx.stats.ppdus, 2u) << "a flushed PPDU is not counted";
}

/* A run takes one record more than its budget and stops before the next
 * one with -1, which keeps TAC0's signal pending (2); the next run takes
 * the rest.  Budget 0 has no limit. */
TEST_F(PcieTxSend, ARunStopsPastItsBudgetAndItsSignalStaysPending)
{
    struct bcase {
        uint32_t budget, records;
        uint32_t first_run; /* records the first run takes */
        uint32_t first_result;
    };
    const bcase cases[] = {{25, 25, 25, 0}, {25, 26, 26, 2}, {25, 27, 26, 2}, {3, 9, 4, 2}, {0, 30, 30, 0}};
    for (const bcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.budget << " " << c.records);
        tx_send_cfg_word = c.budget << 8 | 40u;
        const uint32_t before = tx_send_ctx.stats.records;
        put_n({TX_ISR_UNPAUSE, TX_ISR_F_MARKER}, c.records);
        EXPECT_EQ(wlan_tac_tx_compl_dsr(&wal_tx_ctx), c.first_result);
        EXPECT_EQ(tx_send_ctx.stats.records - before, c.first_run);
        EXPECT_EQ(queued(), c.records - c.first_run);
        uint32_t runs = 1;
        while (wlan_tac_tx_compl_dsr(&wal_tx_ctx) != 0 && runs < 20)
            runs++;
        EXPECT_EQ(queued(), 0u);
        EXPECT_EQ(tx_send_ctx.stats.records - before, c.records);
    }
    EXPECT_EQ(wlan_tac_tx_compl_dsr(&wal_tx_ctx), 0u) << "an empty ring";
    EXPECT_EQ(wlan_tac_tx_compl_dsr(nullptr), 0u) << "no context";
}

/* Suspended processing leaves the records where they are, unless a thread
 * waits for the run's end (which is then told of it) or the pause handler
 * drains; an abort alone does not stop it. */
TEST_F(PcieTxSend, SuspendedProcessingLeavesTheRecordsUnlessTheRunIsWaitedFor)
{
    struct scase {
        uint32_t state;
        uint32_t taken;
    };
    const scase cases[] = {{TX_SEND_ST_SUSPENDED, 0},
                           {TX_SEND_ST_SUSPENDED | TX_SEND_ST_DSR_WAIT, 2},
                           {TX_SEND_ST_DSR_WAIT, 2},
                           {TX_SEND_ST_SUSPENDED | TX_SEND_ST_IN_PAUSE, 2},
                           {TX_SEND_ST_ABORT, 2}};
    for (const scase &c : cases) {
        SCOPED_TRACE(c.state);
        while (kora_sem_try_down(&tx_send_ctx.dsr_done) == KORA_EOK) {
        }
        tx_send_ctx.state = c.state;
        const uint32_t before = tx_send_ctx.stats.records, halted = tx_send_ctx.stats.halted_runs;
        put_n({TX_ISR_UNPAUSE, TX_ISR_F_MARKER}, 2);
        EXPECT_EQ(dsr(), TX_SEND_DSR_EMPTY);
        EXPECT_EQ(tx_send_ctx.stats.records - before, c.taken);
        EXPECT_EQ(tx_send_ctx.stats.halted_runs - halted, c.taken == 0 ? 1u : 0u);
        /* A thread waiting for the run's end is told once, however the
         * run ended. */
        const bool waited = (c.state & TX_SEND_ST_DSR_WAIT) != 0;
        EXPECT_EQ(kora_sem_try_down(&tx_send_ctx.dsr_done) == KORA_EOK, waited);
        EXPECT_NE(kora_sem_try_down(&tx_send_ctx.dsr_done), KORA_EOK) << "once";
        tx_send_ctx.state = 0;
        (void)dsr();
        EXPECT_EQ(queued(), 0u);
    }
    /* An empty ring too. */
    tx_send_ctx.state = TX_SEND_ST_DSR_WAIT;
    EXPECT_EQ(dsr(), TX_SEND_DSR_EMPTY);
    EXPECT_EQ(kora_sem_try_down(&tx_send_ctx.dsr_done), KORA_EOK);
    EXPECT_NE(kora_sem_try_down(&tx_send_ctx.dsr_done), KORA_EOK);
}

/* With the module's debug switch on, each record the run works on is
 * logged with its ring index, hardware queue and type (a record of an
 * abandoned FES is only released); off, nothing. */
TEST_F(PcieTxSend, TheDebugSwitchLogsEachRecordTheRunWorksOn)
{
    const char *fmt = "tx_send_completion_dsr_hdlr: queue_id=%d, txq->txqid=%d, isr_status->type=%d";
    for (uint32_t on : {1u, 0u}) {
        SCOPED_TRACE(on);
        tx_send_dbg = on;
        const uint32_t m = pcie_log::mark();
        const uint32_t first = put({TX_ISR_REAP, TX_ISR_F_REAP, 3, 2})->ring_idx;
        put({TX_ISR_REAP, TX_ISR_F_ABANDONED, 3, 4});
        put({TX_ISR_UNPAUSE, TX_ISR_F_MARKER, TX_ISR_NO_RELEASE, 11});
        EXPECT_EQ(dsr(), TX_SEND_DSR_EMPTY);
        const auto logs = pcie_log::find(m, fmt);
        if (on == 0) {
            EXPECT_TRUE(logs.empty());
            continue;
        }
        ASSERT_EQ(logs.size(), 2u);
        EXPECT_EQ(logs[0].args, (std::vector<uint32_t>{first, 2, TX_ISR_REAP}));
        EXPECT_EQ(logs[1].args,
                  (std::vector<uint32_t>{(first + 2) % (TX_SEND_STATUS_RING_ENTRIES + 1), 11, TX_ISR_UNPAUSE}));
        EXPECT_EQ(logs[0].level, 5u);
    }
}

/* An end of a resume accounts one owed PPDU (the last clears the abort
 * state) and, while the WHAL holds the FES status, lifts the hold and
 * restores the MAC's two transmit-status controls. */
TEST_F(PcieTxSend, AnEndOfAResumeLiftsAHoldAndAccountsTheOwedPpdus)
{
    struct rcase {
        uint32_t hold, owed, ends;
        uint32_t ctrl0, ctrl1; /* after the run */
        uint32_t owed_after, state_after;
    };
    const rcase cases[] = {
        {1, 1, 1, 0xF703FFFFu, 0x00000040u, 0, 0},
        {0, 1, 1, 0xFFFFFFFFu, 0xFC000000u, 0, 0},
        {1, 3, 2, 0xF703FFFFu, 0x00000040u, 1, TX_SEND_ST_ABORT},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hold << " " << c.owed << " " << c.ends);
        whal_hwsch_panic_trace_cfg = c.hold;
        mac_set(MAC_TIM_2C2E4, 0xFFFFFFFFu);
        mac_set(MAC_TX_STATUS_CTRL1, 0xFC000000u);
        tx_send_ctx.owed = c.owed;
        tx_send_ctx.owed_latch = 0;
        tx_send_ctx.state = TX_SEND_ST_ABORT;
        put_n({TX_ISR_RESUME_END, TX_ISR_F_MARKER}, c.ends);
        EXPECT_EQ(dsr(), TX_SEND_DSR_EMPTY);
        EXPECT_EQ(whal_hwsch_panic_trace_cfg & 1u, 0u);
        EXPECT_EQ(mac(MAC_TIM_2C2E4), c.ctrl0);
        EXPECT_EQ(mac(MAC_TX_STATUS_CTRL1), c.ctrl1);
        EXPECT_EQ(tx_send_ctx.owed, c.owed_after);
        EXPECT_EQ(tx_send_ctx.state, c.state_after);
        EXPECT_EQ(tx_send_ctx.owed_latch, 1u);
    }
}

/* A queue waiting for status-ring room is let go once the free entries
 * reach 4 + 40 % of (ring size - 5): 28 for this ring of 65, so at 28 and
 * not at 27.  With budget 1 a run takes two records and checks the room
 * once more before it stops. */
TEST_F(PcieTxSend, AQueueWaitingForRingRoomIsLetGoAtTheThreshold)
{
    struct wcase {
        uint32_t records; /* in the ring when the run starts */
        uint32_t pct;
        bool let_go;
    };
    /* At 100 % the threshold is the ring's 64 entries: 63 free is short. */
    const wcase cases[] = {{38, 40, true}, {39, 40, false}, {2, 40, true}, {2, 100, true}, {3, 100, false}};
    for (const wcase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.records << " " << c.pct);
        tx_send_cfg_word = 1u << 8 | c.pct;
        tx_send_ctx.state = TX_SEND_ST_RING_WAIT;
        const uint32_t resumes = tx_send_ctx.stats.ring_resumes;
        put_n({TX_ISR_UNPAUSE, TX_ISR_F_MARKER}, c.records);
        (void)dsr();
        EXPECT_EQ((tx_send_ctx.state & TX_SEND_ST_RING_WAIT) == 0, c.let_go);
        EXPECT_EQ(tx_send_ctx.stats.ring_resumes - resumes, c.let_go ? 1u : 0u);
        tx_send_ctx.state = 0;
        tx_send_cfg_word = 0;
        (void)dsr();
        ASSERT_EQ(queued(), 0u);
    }
}

/* Owed PPDUs accounted: the last one ends the abort; a thread waiting for
 * the last PPDU is told when nothing is owed, or at any count while the
 * soc's override is 0; every accounting posts the update. */
TEST_F(PcieTxSend, OwedPpdusAccountedEndTheAbortAndTellTheirWaiters)
{
    const uint32_t waiting = TX_SEND_ST_LAST_WAIT | TX_SEND_ST_LAST_WAIT2;
    struct ocase {
        uint32_t owed, count, state, override_word;
        uint32_t left, state_after;
        bool told;
    };
    const ocase cases[] = {
        {2, 2, TX_SEND_ST_ABORT | waiting, 1, 0, TX_SEND_ST_LAST_WAIT, true},
        {3, 1, TX_SEND_ST_ABORT | waiting, 0, 2, TX_SEND_ST_ABORT | TX_SEND_ST_LAST_WAIT, true},
        {3, 1, TX_SEND_ST_ABORT | waiting, 1, 2, TX_SEND_ST_ABORT | waiting, false},
        {1, 1, TX_SEND_ST_ABORT | TX_SEND_ST_LAST_WAIT2, 0, 0, TX_SEND_ST_LAST_WAIT2, false},
    };
    for (const ocase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.owed << " " << c.count << " " << c.state << " " << c.override_word);
        tx_send_ctx.owed = c.owed;
        tx_send_ctx.state = c.state;
        tx_send_owed_override = c.override_word;
        tx_send_outstanding_ppdu_done(&tx_send_ctx, c.count, 7);
        EXPECT_EQ(tx_send_ctx.owed, c.left);
        EXPECT_EQ(tx_send_ctx.state, c.state_after);
        EXPECT_EQ(kora_sem_try_down(&tx_send_ctx.last_owed) == KORA_EOK, c.told);
        EXPECT_EQ(kora_sem_try_down(&tx_send_ctx.owed_updated), KORA_EOK);
        EXPECT_NE(kora_sem_try_down(&tx_send_ctx.owed_updated), KORA_EOK) << "once";
    }
    /* Message 29's code 7 accounts the count of its low 60 bits; other
     * codes account nothing. */
    tx_send_ctx.state = TX_SEND_ST_ABORT;
    tx_send_ctx.owed = 5;
    tx_send_tac_compl_msg(TX_SEND_CODE_OWED << TX_SEND_CODE_SHIFT | 3u);
    EXPECT_EQ(tx_send_ctx.owed, 2u);
    tx_send_tac_compl_msg(3ull << TX_SEND_CODE_SHIFT | 2u);
    EXPECT_EQ(tx_send_ctx.owed, 2u);
    tx_send_tac_compl_msg(TX_SEND_CODE_OWED << TX_SEND_CODE_SHIFT | 2u);
    EXPECT_EQ(tx_send_ctx.owed, 0u);
    EXPECT_EQ(tx_send_ctx.state, 0u);
}

using PcieTxSendDeath = PcieTxSend;

TEST_F(PcieTxSendDeath, AFullStatusRingStopsTheImage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto s = pcie_test::fatal_child(
        [] {
            pcie_assert::print_on_assert();
            put_n({TX_ISR_UNPAUSE, TX_ISR_F_MARKER}, TX_SEND_STATUS_RING_ENTRIES + 1);
            _exit(0);
        },
        pcie_assert::asserted("wal_tx_send_isr", "tx_send_get_isr_status_head", 344));
    pcie_assert::expect_assert_stop(s, 344);
}

TEST_F(PcieTxSendDeath, AReleaseIndexOnARecordThatReleasesNothingStopsTheImage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto s = pcie_test::fatal_child(
        [] {
            pcie_assert::print_on_assert();
            put({TX_ISR_HWSCH_UPDATE, 0, 3});
            (void)dsr();
            _exit(0);
        },
        pcie_assert::asserted("wal_tx_send", "tx_send_update_hwsch_status", 18643));
    pcie_assert::expect_assert_stop(s, 18643);
}

}  // namespace
