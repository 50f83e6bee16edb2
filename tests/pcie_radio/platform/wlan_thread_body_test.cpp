// The WLAN thread bodies of a started PCIe-radio image (firmware mode 1,
// so PKTGEN runs too): each context's rows in their registration order
// with their handlers and arguments (repeated registrations leave the first
// row), the messages each body sets reaching their handlers on that
// thread, and the interrupts each body binds: raised in the interrupt
// layer, they run the handler of the signal they are bound to.  Then the
// re-binding of a signal's argument by signal number and by interrupt.
// The binary log's flushes asked for elsewhere run on WLAN_HIF, and a
// stop's hand-over waits there for the buffer it sent.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

#include "hw/hw_chip_ie.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"
#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/htt/htt_core.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_init.h"
#include "pcie_radio/platform/platform_stop.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/wal/wal_thread_hdlrs.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "pcie_radio/wal/wal_tx_send.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_tx_status.h"
#include "tests/support/pcie_wlan_start.h"

namespace {

void *const kSelf = reinterpret_cast<void *>(uintptr_t{0xFFFFFFF0u});
void *const kAnyCb = reinterpret_cast<void *>(uintptr_t{0xFFFFFFF1u});
const uint32_t kDevWord2 = 0x5150u;
const uint32_t kRxWord = 0x7170u;

template <class F>
void *fn(F *f)
{
    return reinterpret_cast<void *>(f);
}
void *word(uintptr_t v) { return reinterpret_cast<void *>(v); }

bool wait_until(bool (*cond)(void *), void *arg)
{
    for (int i = 0; i < 20000; i++) {
        if (cond(arg))
            return true;
        kora_sleep_ticks(kora_us_to_ticks(100));
    }
    return cond(arg);
}

struct PcieThreadBodies : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        pcie_test::fresh_wlan_start();
        wal_thread_sigs_reset();
        wal_dev_ctx_word2 = kDevWord2;
        wal_rx_ctx_word = kRxWord;
        plat_rri_request(); /* before RT0 runs: it waits */
        EXPECT_EQ(plat_rri_request_pending, 1u);
        plat_ctx = plat_ctx_t{};
        plat_ctx.fw_mode = 1;
        platform_init();
        ASSERT_EQ(cmnos_thread_count(), 8u);
        ASSERT_TRUE(wait_until([](void *) { return cmnos_thread_barrier_arrived() == 8; }, nullptr));
        // Each body binds its interrupts once the barrier let it go: the
        // last binding of each is there.
        ASSERT_TRUE(wait_until(
            [](void *) {
                for (uint32_t irq : {16u, 14u, 30u, 7u, 9u})
                    if (!cmnos_intr_binding_get(irq, nullptr, nullptr))
                        return false;
                return cmnos_intr_handler_get(3) != nullptr;
            },
            nullptr));
        pcie_test::map_windows(0);
        plat_main_window = pcie_axi_base;
    }
    void TearDown() override
    {
        cmnos_threads_delete();
        cmnos_intr_reset();
        hif_ce_reset();
        wal_thread_sigs_reset();
        wlan_thread_tbl_reset();
        pcie_test::fixture::TearDown();
    }
};

struct want_row {
    uint32_t signal;
    void *handler;
    void *arg;
    bool hooked;
};

std::vector<want_row> want_rows(uint32_t id)
{
    const void *dev = fn(wlan_thread_dev_ready), *note = fn(cmnos_thread_notify_sig_hdlr),
               *tmr = fn(cmnos_timer_sig_hdlr), *rx = fn(cmnos_thread_msg_rx_hdlr),
               *ex = fn(cmnos_thread_exit_sig_hdlr);
    auto H = [](uint32_t s, const void *h, void *a) { return want_row{s, const_cast<void *>(h), a, true}; };
    auto D = [](uint32_t s, const void *h, void *a) { return want_row{s, const_cast<void *>(h), a, false}; };
    switch (id) {
    case 0: {
        std::vector<want_row> r = {H(62, dev, nullptr),
                                   H(59, note, nullptr),
                                   H(57, tmr, kSelf),
                                   H(56, rx, kSelf),
                                   H(58, tmr, kSelf),
                                   D(54, ex, kAnyCb)};
        for (uint32_t sig : {15u, 17u, 13u, 14u})
            r.push_back(D(sig, fn(wlan_hif_htt_ring_sig_hdlr), nullptr));
        r.push_back(D(18, fn(evt_trace_consume), nullptr));
        return r;
    }
    case 1:
        return {H(62, dev, nullptr),
                H(59, fn(wal_rt_notify_sig_hdlr), &wal_tx_ctx),
                H(57, tmr, kSelf),
                H(5, fn(tx_send_process_compl_status_hdlr), &wal_tx_ctx),
                H(0, fn(wal_dev_sig_hdlr), word(kDevWord2)),
                H(16, fn(wal_dfs_radar_sig_hdlr), kSelf),
                H(17, fn(wal_dfs_phyerr_sig_hdlr), kSelf),
                H(19, fn(wal_spectral_scan_sig_hdlr), kSelf),
                H(20, fn(wal_spectral_report_sig_hdlr), kSelf),
                H(27, fn(wal_paprd_dpd_sig_hdlr), kSelf),
                H(3, fn(wal_core_sig_hdlr), kSelf),
                H(56, rx, kSelf),
                H(58, tmr, kSelf),
                H(24, fn(wal_dev_intr_sig_hdlr), word(17)),
                H(15, fn(wal_idle_sig_hdlr), kSelf),
                H(23, fn(wal_idle_sig_hdlr), kSelf),
                D(54, ex, fn(wal_coex_thread_exit)),
                D(22, fn(wal_rtt_sig_hdlr), nullptr),
                D(60, fn(plat_rri_request_hdlr), nullptr)};
    case 2:
        return {H(62, dev, nullptr),
                H(59, note, nullptr),
                H(57, tmr, kSelf),
                H(0, fn(wal_rx_pktgen_mode), word(kRxWord)),
                H(8, fn(hif_ce_pipe_sig_hdlr), word(6)),
                H(52, fn(hif_ce_pipe_sig_hdlr), word(8)),
                H(6, fn(wal_rtt_be_sig_hdlr), kSelf),
                H(56, rx, kSelf),
                H(58, tmr, kSelf),
                D(54, ex, kAnyCb)};
    case 4:
        return {H(62, dev, nullptr),
                H(59, note, nullptr),
                H(57, tmr, kSelf),
                H(0, fn(wal_tx_de_sig_hdlr), &wal_dev_rec_word),
                H(4, fn(wal_release_ring_sig_hdlr), &wal_dev_rec_word),
                H(1, fn(tx_send_process_compl_status_hdlr), &wal_tx_ctx),
                H(56, rx, kSelf),
                H(5, fn(wal_idle_sig_hdlr), kSelf),
                H(8, fn(wal_phy_sig_hdlr), word(17)),
                H(6, fn(wal_phy_sig_hdlr), word(11)),
                H(7, fn(whal_debug_test_panic), word(13)),
                H(58, tmr, kSelf),
                D(54, ex, kAnyCb)};
    case 5: {
        std::vector<want_row> r = {H(62, dev, nullptr),
                                   H(59, note, nullptr),
                                   H(57, tmr, kSelf),
                                   H(6, fn(wal_tqm_sig_hdlr), kSelf),
                                   H(5, fn(wal_tqm_process_status_ring_fail), kSelf)};
        for (uint32_t s : {1u, 3u, 4u, 0u, 2u})
            r.push_back(H(s, fn(wal_tqm_sig_hdlr), kSelf));
        r.push_back(D(8, fn(wal_tqm_dispatch_sig_hdlr), reinterpret_cast<void *>(wlan_thread_sig_stub(5))));
        r.push_back(H(56, rx, kSelf));
        r.push_back(H(58, tmr, kSelf));
        r.push_back(D(7, fn(htt_stats_sig_hdlr), nullptr));
        r.push_back(D(54, ex, nullptr));
        return r;
    }
    case 6: {
        std::vector<want_row> r = {H(62, dev, nullptr),
                                   H(57, tmr, kSelf),
                                   H(59, fn(wal_tac_notify_sig_hdlr), &wal_tx_ctx_word),
                                   H(1, fn(wlan_tac_tx_compl_dsr), &wal_tx_ctx)};
        for (uint32_t s : {5u, 4u, 3u, 2u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u})
            r.push_back(H(s, fn(wal_tx_tac_sig_hdlr), kSelf));
        const std::pair<uint32_t, void *> sched[] = {{24, fn(sched_tac_sig_hdlr)},
                                                     {25, fn(_ar_wal_peer_tidq_empty)},
                                                     {29, fn(sched_tac_sig_hdlr)},
                                                     {22, fn(sched_algo_tqm_trigger_hdlr)},
                                                     {34, fn(sched_tac_sig_hdlr)},
                                                     {32, fn(cbf_mimo_ctrl)},
                                                     {33, fn(sched_tac_sig_hdlr)},
                                                     {23, fn(sched_tac_sig_hdlr)},
                                                     {27, fn(sched_tac_sig_hdlr)},
                                                     {28, fn(wal_monitor_yield_trigger)},
                                                     {35, fn(wal_monitor_policy_enforce_trigger)}};
        for (const auto &p : sched)
            r.push_back(H(p.first, p.second, nullptr));
        r.push_back(D(30, fn(sched_algo_pktlog_copy_done_sig), nullptr));
        r.push_back(D(31, fn(htt_stats_sig_hdlr), word(6)));
        r.push_back(D(20, fn(wal_beacon_sig_hdlr), nullptr));
        r.push_back(D(21, fn(htt_stats_sig_hdlr), nullptr));
        r.push_back(H(55, fn(wal_tx_flush_sig_hdlr), nullptr));
        r.push_back(H(56, rx, kSelf));
        r.push_back(H(58, tmr, kSelf));
        r.push_back(D(54, ex, kAnyCb));
        return r;
    }
    case 8:
        return {H(59, note, nullptr),
                H(57, tmr, kSelf),
                H(56, rx, kSelf),
                H(58, tmr, kSelf),
                D(54, ex, kAnyCb),
                H(3, fn(wal_pktgen_tx_sig_hdlr), kSelf)};
    default: return {};
    }
}

TEST_F(PcieThreadBodies, EachBodyRegistersItsRowsInOrderAndRepeatsKeepTheFirst)
{
    for (uint32_t id : {0u, 1u, 2u, 4u, 5u, 6u, 8u}) {
        SCOPED_TRACE(id);
        cmnos_thread_blk *blk = cmnos_thread_get_by_id(id);
        ASSERT_NE(blk, nullptr);
        EXPECT_EQ(wlan_thread_handle_get(id), blk);
        const std::vector<want_row> want = want_rows(id);
        const std::vector<pcie_test::sig_row> got = pcie_test::sig_rows(id);
        ASSERT_EQ(got.size(), want.size());
        uint64_t seen = 0;
        for (size_t i = 0; i < want.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].signal, want[i].signal);
            EXPECT_EQ(got[i].handler, want[i].handler);
            EXPECT_EQ(got[i].hooked, want[i].hooked);
            if (want[i].arg == kSelf)
                EXPECT_EQ(got[i].arg, blk);
            else if (want[i].arg == kAnyCb)
                EXPECT_NE(got[i].arg, nullptr);
            else
                EXPECT_EQ(got[i].arg, want[i].arg);
            EXPECT_FALSE(seen & 1ull << got[i].signal) << "one row per signal";
            seen |= 1ull << got[i].signal;
        }
        EXPECT_EQ(wlan_thread_sig_ctxs[id].registered, seen);
    }
}

struct msg_wait {
    uint32_t id;
    uint32_t calls;
};

TEST_F(PcieThreadBodies, TheMessagesEachBodySetsRunOnItsThread)
{
    struct mcase {
        uint32_t thread;
        std::vector<uint32_t> ids;
    };
    const mcase cases[] = {
        {0, {61, 69, 101, 51}},
        {1, {4, 14, 15, 32, 30, 31, 142, 39, 9, 73, 121, 93, 83, 84, 85, 86, 87, 148, 114, 145, 124}},
        {2, {3, 4, 37, 38, 14, 15, 31, 0, 19, 45, 64, 65, 117, 66, 119, 120, 127}},
        {4, {109, 110, 79}},
        {5, {51}},
        {6, {4, 14, 15, 27, 28, 29, 51, 72, 106, 107, 108, 128, 54, 67, 68, 31, 96, 158, 76, 77, 146, 137, 139, 153}},
        {8, {80, 81}},
    };
    uint64_t value = 0x1000;
    for (const mcase &c : cases) {
        cmnos_thread_blk *blk = cmnos_thread_get_by_id(c.thread);
        ASSERT_NE(blk, nullptr);
        for (uint32_t id : c.ids) {
            SCOPED_TRACE(c.thread * 1000 + id);
            msg_wait w{id, wal_thread_msg_calls(id) + 1};
            ASSERT_EQ(cmnos_thread_msg_send(blk, id, ++value, 0, 0), 1u);
            EXPECT_TRUE(wait_until(
                [](void *p) {
                    auto *m = static_cast<msg_wait *>(p);
                    return wal_thread_msg_calls(m->id) == m->calls;
                },
                &w));
            EXPECT_EQ(wal_thread_msg_last(id), value);
        }
    }
    EXPECT_EQ(cmnos_comm_fn_tbl[29].handler, fn(tx_send_tac_compl_msg_hdlr));
    // WLAN_HIF's and RT0's own handlers.
    const std::pair<uint32_t, void *> own[] = {{20, fn(wmi_cmd_buf_return)},
                                               {58, fn(wmi_evt_send_msg_hdlr)},
                                               {62, fn(htt_tgt_rx_event_msg_hdlr)},
                                               {34, fn(cmnos_dbglog_upload_msg_hdlr)},
                                               {35, fn(cmnos_dbglog_flush_msg_hdlr)},
                                               {98, fn(htc_credit_report_msg_hdlr)},
                                               {100, fn(htc_ctrl_send_msg_hdlr)},
                                               {PLAT_MSG_STOP_STEP, fn(plat_stop_step_msg_hdlr)},
                                               {57, fn(wmi_cmd_rx_msg_hdlr)},
                                               {59, fn(wmi_event_release)}};
    for (const auto &o : own)
        EXPECT_EQ(cmnos_comm_fn_tbl[o.first].handler, o.second) << o.first;
    EXPECT_EQ(cmnos_comm_fn_tbl[80].handler, fn(pktgen_calc_aggr_size));
    EXPECT_EQ(cmnos_comm_fn_tbl[124].handler, fn(wal_hw_trace_stop_msg_hdlr));
}

/* The thread the binary log's sender ran on (the sender takes nothing). */
uint32_t g_sender_thread = 0xFFFFFFFFu;
bool sender_notes_thread(uint8_t *, uint32_t, uint32_t *)
{
    __atomic_store_n(&g_sender_thread, cmnos_thread_get_current_id(), __ATOMIC_RELEASE);
    return false;
}

/* A flush asked for on another thread runs on WLAN_HIF (message 35), which
 * hands the closed buffer to the sender there; WLAN_HIF's periodic check
 * runs there too. */
TEST_F(PcieThreadBodies, AFlushAskedForElsewhereRunsOnWlanHif)
{
    ASSERT_NE(pcie_log::open_binary(4), 0u);
    const cmnos_dbglog_send_fn saved = cmnos_dbglog.send;
    cmnos_dbglog_send_set(sender_notes_thread);
    __atomic_store_n(&g_sender_thread, 0xFFFFFFFFu, __ATOMIC_RELEASE);
    const uint32_t flushes = cmnos_dbglog.flushes;
    PCIE_LOG(3, 4, "flush elsewhere %d", 1u);
    ASSERT_NE(cmnos_thread_get_current_id(), 0u);
    dbglog_flush_req(0, nullptr);
    EXPECT_TRUE(wait_until([](void *) { return __atomic_load_n(&g_sender_thread, __ATOMIC_ACQUIRE) == 0u; }, nullptr));
    /* WLAN_HIF's periodic check may send (and flush) too, before the asked
     * flush has run there: wait for it as well. */
    uint32_t want = flushes + 1;
    EXPECT_TRUE(wait_until([](void *w) { return cmnos_dbglog.flushes >= *static_cast<uint32_t *>(w); }, &want));
    EXPECT_GE(cmnos_dbglog.flushes, flushes + 1);
    cmnos_dbglog_close();
    cmnos_dbglog_send_set(saved);
}

/* A sender that takes each buffer and keeps a copy of it; with g_give_back
 * set the host gives the buffer back at once. */
std::mutex g_taken_lock;
std::vector<std::vector<uint8_t>> g_taken;
std::atomic<bool> g_give_back{true};
bool sender_takes(uint8_t *data, uint32_t len, uint32_t *w)
{
    {
        std::lock_guard<std::mutex> l(g_taken_lock);
        g_taken.emplace_back(data, data + len);
    }
    if (g_give_back.load())
        cmnos_dbglog_buf_done(w);
    return true;
}

/* A stop's hand-over, asked for on another thread while WLAN_HIF runs:
 * WLAN_HIF sends the buffer open until then, with the record written just
 * before, and the hand-over ends once the buffer is back; while the host
 * keeps it, the hand-over ends at its budget and says so. */
TEST_F(PcieThreadBodies, AStopsHandOverWaitsForItsBufferToComeBackOrForItsBudget)
{
    ASSERT_NE(pcie_log::open_binary(4), 0u);
    const cmnos_dbglog_send_fn saved = cmnos_dbglog.send;
    /* What the open copied in from earlier tests' records goes first. */
    g_give_back = true;
    cmnos_dbglog_send_set(sender_takes);
    ASSERT_TRUE(cmnos_dbglog_stop_hand_over(kora_us_to_ticks(60000000u)));
    {
        std::lock_guard<std::mutex> l(g_taken_lock);
        g_taken.clear();
    }
    struct hcase {
        bool give_back;
        bool done;
    };
    for (const hcase c : {hcase{true, true}, hcase{false, false}}) {
        SCOPED_TRACE(c.give_back);
        g_give_back = c.give_back;
        cmnos_dbglog_send_set(sender_takes);
        const uint32_t mark = c.give_back ? 1u : 2u;
        PCIE_LOG(3, 4, "stop hand-over %d", mark);
        ASSERT_NE(cmnos_thread_get_current_id(), 0u);
        EXPECT_EQ(cmnos_dbglog_stop_hand_over(kora_us_to_ticks(c.done ? 60000000u : 20000u)), c.done);
        std::lock_guard<std::mutex> l(g_taken_lock);
        uint32_t seen = 0;
        for (const std::vector<uint8_t> &b : g_taken)
            for (const pcie_log::rec &r : pcie_log::decode(b).recs)
                seen += r.fmt == "stop hand-over %d" && !r.args.empty() && r.args[0] == mark;
        EXPECT_EQ(seen, 1u) << "the record went to the host once, before the hand-over ended";
    }
    cmnos_dbglog_send_set(saved);
    cmnos_dbglog_link_reset();
    cmnos_dbglog_close();
    g_give_back = true;
    std::lock_guard<std::mutex> l(g_taken_lock);
    g_taken.clear();
}

/* The buffers the host holds until the poll of the test's pipes gives
 * them back. */
std::vector<uint32_t *> g_held;
bool sender_holds(uint8_t *data, uint32_t len, uint32_t *w)
{
    (void)sender_takes(data, len, w);
    std::lock_guard<std::mutex> l(g_taken_lock);
    g_held.push_back(w);
    return true;
}
void poll_gives_back()
{
    std::vector<uint32_t *> back;
    {
        std::lock_guard<std::mutex> l(g_taken_lock);
        back.swap(g_held);
    }
    for (uint32_t *w : back)
        cmnos_dbglog_buf_done(w);
}
void poll_keeps() {}

/* Once the threads have ended, the platform thread stands in for WLAN_HIF
 * (never while they run, nor for an id without a block) and hands the log
 * over itself: the record written last goes to the host once, and the
 * hand-over ends when its poll has the buffer back, or at its budget
 * while the host keeps it.  Off WLAN_HIF's place it sends nothing. */
TEST_F(PcieThreadBodies, TheLastHandOverStandsInForWlanHifOnceTheThreadsHaveEnded)
{
    ASSERT_NE(pcie_log::open_binary(4), 0u);
    const cmnos_dbglog_send_fn saved = cmnos_dbglog.send;
    g_give_back = false;
    cmnos_dbglog_send_set(sender_holds);
    EXPECT_FALSE(cmnos_thread_stand_in(0)) << "the threads still run";
    cmnos_threads_stop();
    EXPECT_FALSE(cmnos_dbglog_last_hand_over(kora_us_to_ticks(60000000u), poll_gives_back));
    EXPECT_FALSE(cmnos_thread_stand_in(CMNOS_THREAD_IDS));
    ASSERT_TRUE(cmnos_thread_stand_in(0));
    EXPECT_EQ(cmnos_thread_get_current_id(), 0u);
    /* What the open copied in from earlier tests' records goes first. */
    ASSERT_TRUE(cmnos_dbglog_last_hand_over(kora_us_to_ticks(60000000u), poll_gives_back));
    {
        std::lock_guard<std::mutex> l(g_taken_lock);
        g_taken.clear();
    }
    struct hcase {
        void (*poll)(void);
        bool done;
    };
    uint32_t mark = 0;
    for (const hcase c : {hcase{poll_gives_back, true}, hcase{poll_keeps, false}}) {
        SCOPED_TRACE(c.done);
        mark++;
        PCIE_LOG(3, 4, "last hand-over %d", mark);
        EXPECT_EQ(cmnos_dbglog_last_hand_over(kora_us_to_ticks(c.done ? 60000000u : 20000u), c.poll), c.done);
        std::lock_guard<std::mutex> l(g_taken_lock);
        uint32_t seen = 0;
        for (const std::vector<uint8_t> &b : g_taken)
            for (const pcie_log::rec &r : pcie_log::decode(b).recs)
                seen += r.fmt == "last hand-over %d" && !r.args.empty() && r.args[0] == mark;
        EXPECT_EQ(seen, 1u) << "the record went to the host once, before the hand-over ended";
    }
    cmnos_thread_stand_in_end();
    EXPECT_EQ(cmnos_thread_get_current(), nullptr);
    cmnos_dbglog_send_set(saved);
    cmnos_dbglog_link_reset();
    cmnos_dbglog_close();
    g_give_back = true;
    std::lock_guard<std::mutex> l(g_taken_lock);
    g_taken.clear();
    g_held.clear();
}

struct sig_wait {
    wal_sig_kind kind;
    uint32_t calls;
};

TEST_F(PcieThreadBodies, InterruptsRaisedInTheInterruptLayerReachTheirSignals)
{
    struct ring {
        uint32_t flag, count;
    };
    struct icase {
        uint32_t irq, thread, signal;
        wal_sig_kind handler;
        ring shared; /* ids 5 to 8 arrive on a shared SRNG MSI */
    };
    const icase cases[] = {
        {0, 1, 3, WAL_SIG_CORE, {}},
        {16, 1, 0, WAL_SIG_DEV, {}},
        {14, 2, 0, WAL_SIG_RX_PKTGEN, {}},
        {1, 4, 0, WAL_SIG_TX_DE, {}},
        {2, 4, 4, WAL_SIG_RELEASE_RING, {}},
        {5, 5, 5, WAL_SIG_TQM_RING_FAIL, {0xA3C3D8, 0xA3C3E4}},
        {6, 5, 4, WAL_SIG_TQM, {0xA3C380, 0xA3C38C}},
        {8, 5, 3, WAL_SIG_TQM, {0xA3C170, 0xA3C17C}},
        {7, 5, 2, WAL_SIG_TQM, {0xA3C118, 0xA3C124}},
        {9, 8, 3, WAL_SIG_PKTGEN_TX, {}},
    };
    for (const icase &c : cases) {
        SCOPED_TRACE(c.irq);
        uint32_t thread = 99, bit = 99;
        ASSERT_TRUE(cmnos_intr_binding_get(c.irq, &thread, &bit));
        EXPECT_EQ(thread, c.thread);
        EXPECT_EQ(bit, c.signal);
        sig_wait w{c.handler, wal_sig_calls(c.handler) + 1};
        if (c.shared.flag != 0)
            hw_chip::set_ring_pending(c.shared.flag, c.shared.count, 1);
        cmnos_intr_gsli_isr(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cmnos_intr_state.slot[c.irq])), 0);
        if (c.shared.flag != 0)
            hw_chip::set_ring_pending(c.shared.flag, c.shared.count, 0);
        EXPECT_TRUE(wait_until(
            [](void *p) {
                auto *s = static_cast<sig_wait *>(p);
                return wal_sig_calls(s->kind) == s->calls;
            },
            &w));
        cmnos_thread_blk *blk = cmnos_thread_get_by_id(c.thread);
        void *arg = wal_sig_last_arg(c.handler);
        if (c.irq == 16)
            EXPECT_EQ(arg, word(kDevWord2));
        else if (c.irq == 14)
            EXPECT_EQ(arg, word(kRxWord));
        else if (c.irq == 1 || c.irq == 2)
            EXPECT_EQ(arg, &wal_dev_rec_word);
        else
            EXPECT_EQ(arg, blk);
    }
    // The WAL's MAC interrupts of RT0 and TX_DE, and PKTGEN's handler of
    // its transmit-complete interrupt (bound to no signal).
    const uint32_t wal_binds[][3] = {
        {28, 1, 24}, {26, 4, 6}, {27, 4, 7}, {25, 4, 8}, {24, 4, 8}, {29, 4, 8}, {30, 4, 8}};
    for (const auto &b : wal_binds) {
        uint32_t thread = 99, bit = 99;
        ASSERT_TRUE(cmnos_intr_binding_get(b[0], &thread, &bit)) << b[0];
        EXPECT_EQ(thread, b[1]) << b[0];
        EXPECT_EQ(bit, b[2]) << b[0];
    }
    EXPECT_EQ(cmnos_intr_handler_get(3), fn(tx_complete_intr_handler));
    EXPECT_FALSE(cmnos_intr_binding_get(3, nullptr, nullptr));
}

TEST_F(PcieThreadBodies, ARegisterDumpRequestReachesRt0AsSignal60AndOneFromBeforeIsNotLost)
{
    EXPECT_TRUE(wait_until([](void *) { return plat_rri_requests_served() == 1; }, nullptr)) << "the early one";
    EXPECT_EQ(plat_rri_request_pending, 0u);
    EXPECT_EQ(plat_rri_req_blk, cmnos_thread_get_by_id(1));
    plat_rri_request();
    EXPECT_TRUE(wait_until([](void *) { return plat_rri_requests_served() == 2; }, nullptr));
    EXPECT_EQ(plat_rri_request_pending, 0u);
}

TEST_F(PcieThreadBodies, AHandlerSetOnABoundInterruptBecomesItsSignalsArgument)
{
    int marker_a = 0, marker_b = 0;
    // RT0's signal 0 is a hooked row: its listed argument changes.
    cmnos_intr_handler_set(16, &marker_a);
    EXPECT_EQ(cmnos_intr_handler_get(16), &marker_a);
    sig_wait w{WAL_SIG_DEV, wal_sig_calls(WAL_SIG_DEV) + 1};
    cmnos_intr_gsli_isr(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&cmnos_intr_state.slot[16])), 0);
    EXPECT_TRUE(wait_until(
        [](void *p) {
            auto *s = static_cast<sig_wait *>(p);
            return wal_sig_calls(s->kind) == s->calls;
        },
        &w));
    EXPECT_EQ(wal_sig_last_arg(WAL_SIG_DEV), &marker_a);
    // TQM's signal 7 is a direct row; bit 255 and a null handler change nothing.
    cmnos_thread_signal_handler_set(5, 7, &marker_b);
    cmnos_thread_signal_handler_set(5, 0xFF, &marker_a);
    cmnos_intr_handler_set(7, nullptr);
    for (const pcie_test::sig_row &r : pcie_test::sig_rows(5)) {
        if (r.signal == 7)
            EXPECT_EQ(r.arg, &marker_b);
        else
            EXPECT_NE(r.arg, &marker_a) << r.signal;
    }
    EXPECT_EQ(cmnos_intr_handler_get(7), nullptr);
}

}  // namespace

namespace {

/* The threads WLAN start created, as the RTOS has them: the started rows
 * in table order (PKTGEN too in factory-test mode) with their names,
 * priorities and stack sizes; the rows not started have no block, no
 * thread and no place in the barrier's count. */
TEST_F(PcieThreadBodies, TheStartedRowsAreCreatedInTableOrderAndTheOthersNot)
{
    struct row {
        const char *name;
        uint32_t id;
        int32_t prio;
        uint32_t stack;
    };
    const row want[] = {{"WLAN BE", 2, 90, 3072},
                        {"WLAN RT0", 1, 80, 7168},
                        {"WLAN TAC0", 6, 90, 6144},
                        {"WLAN_HIF", 0, 80, 3584},
                        {"WLAN_TX_DE", 4, 100, 2048},
                        {"WLAN_TQM", 5, 90, 2048},
                        {"PKTGEN", 8, 110, 6144},
                        {"WLAN_MEM_DPD", 9, 110, 3072}};
    std::vector<kora_sim::thread_info> created;
    for (const kora_sim::thread_info &t : kora_sim::threads())
        if (t.live && (t.name.rfind("WLAN", 0) == 0 || t.name == "PKTGEN"))
            created.push_back(t);
    ASSERT_GE(created.size(), std::size(want));
    created.erase(created.begin(), created.end() - std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(created[i].name, want[i].name);
        EXPECT_EQ(created[i].priority, want[i].prio);
        EXPECT_EQ(created[i].stack_addr % 8, 0u);
        EXPECT_GE(created[i].stack_size + 7, want[i].stack);
        EXPECT_LE(created[i].stack_size, want[i].stack);
        const cmnos_thread_blk *b = cmnos_thread_get_by_id(want[i].id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kora_tid, static_cast<uint32_t>(created[i].id));
        if (i > 0)
            EXPECT_GT(created[i].id, created[i - 1].id);
    }
    for (uint32_t id : {3u, 7u})
        EXPECT_EQ(cmnos_thread_get_by_id(id), nullptr) << id;
    EXPECT_EQ(cmnos_thread_barrier_expected(), 8u);
}

/* The transmit completion on WLAN TAC0 itself: a record committed with
 * the DSR's signal runs the DSR there, whose resume ends go back to TAC0
 * as message 29 (code 7) when the state asks for it and account the owed
 * PPDUs; message 29 code 6 runs the DSR for a thread waiting on it, and
 * nothing without one. */
TEST_F(PcieThreadBodies, TheCompletionDsrAndItsMessage29RunOnTac0)
{
    struct forget {
        ~forget() { tx_send_forget(); }
    } f;
    ASSERT_EQ(tx_send_attach(), 0);
    cmnos_thread_blk *tac = cmnos_thread_get_by_id(6);
    ASSERT_NE(tac, nullptr);
    const uint64_t owed_word = TX_SEND_CODE_OWED << TX_SEND_CODE_SHIFT | 2u;
    tx_send_ctx.owed = 2;
    tx_send_ctx.state = TX_SEND_ST_ABORT | TX_SEND_ST_OWED_BY_MSG;
    msg_wait w{29, wal_thread_msg_calls(29) + 1};
    pcie_tx_status::put({TX_ISR_RESUME_END, TX_ISR_F_MARKER});
    (void)pcie_tx_status::put({TX_ISR_RESUME_END, TX_ISR_F_MARKER});
    /* The commit's signal: the puts committed without one. */
    cmnos_thread_signal_raise(tac, WAL_TX_DSR_SIGNAL);
    ASSERT_TRUE(wait_until(
        [](void *p) {
            auto *m = static_cast<msg_wait *>(p);
            return wal_thread_msg_calls(m->id) == m->calls;
        },
        &w));
    EXPECT_EQ(wal_thread_msg_last(29), owed_word);
    EXPECT_EQ(tx_send_ctx.stats.resume_ends, 2u);
    EXPECT_EQ(pcie_tx_status::queued(), 0u);
    EXPECT_EQ(tx_send_ctx.owed, 0u);
    EXPECT_EQ(tx_send_ctx.state, TX_SEND_ST_OWED_BY_MSG) << "the abort over";

    struct dcase {
        uint32_t state;
        uint32_t left; /* records left after the message */
    };
    for (const dcase &c : {dcase{0, 1}, dcase{TX_SEND_ST_DSR_WAIT, 0}}) {
        SCOPED_TRACE(c.state);
        tx_send_ctx.state = c.state;
        if (pcie_tx_status::queued() == 0)
            pcie_tx_status::put({TX_ISR_UNPAUSE, TX_ISR_F_MARKER});
        msg_wait d{29, wal_thread_msg_calls(29) + 1};
        ASSERT_EQ(cmnos_thread_msg_send(tac, TX_SEND_MSG_COMPL, TX_SEND_CODE_DSR << TX_SEND_CODE_SHIFT, 0, 0), 1u);
        ASSERT_TRUE(wait_until(
            [](void *p) {
                auto *m = static_cast<msg_wait *>(p);
                return wal_thread_msg_calls(m->id) == m->calls;
            },
            &d));
        EXPECT_EQ(pcie_tx_status::queued(), c.left);
        EXPECT_EQ(kora_sem_try_down(&tx_send_ctx.dsr_done) == KORA_EOK, c.state != 0);
    }
}

}  // namespace
