// The PCIe-radio image's WLAN start and stop: the threads each firmware
// mode starts with their names, priorities, stacks and the start barrier,
// the invalid mode, and the order of platform_deinit's steps, a stop
// while WLAN_HIF still sets its pipes up leaving no engine set up; the GPIO
// table over the pin controller; the copy-engine service map and pipe
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "pcie_radio/phyrf/ftm_if.h"
#include "pcie_radio/phyrf/phyrf_bdf.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_assert_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/hif/hif_ce_testing.h"
#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_gpio.h"
#include "pcie_radio/platform/platform_init.h"
#include "pcie_radio/platform/platform_stop.h"
#include "pcie_radio/platform/trace/hw_trc_cfg.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread_testing.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "pcie_radio/whal/whal_dbg_hooks.h"
#include "pcie_radio/wlan/wlan_main.h"
#include "pcie_radio/wlan/wlan_wmi_module.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_ce.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_wlan_start.h"

namespace {

struct PcieWlanStart : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        pcie_test::fresh_wlan_start();
        plat_ctx = plat_ctx_t{};
    }
    void TearDown() override
    {
        hif_ce_pipe_config_hook = nullptr;
        cmnos_threads_delete();
        cmnos_intr_reset();
        hif_ce_reset();
        pcie_test::fixture::TearDown();
    }
    static void wait_barrier(uint32_t n)
    {
        for (int i = 0; i < 20000 && cmnos_thread_barrier_arrived() < n; i++)
            kora_sleep_ticks(kora_us_to_ticks(100));
    }
};

struct thread_row {
    uint32_t id;
    uint32_t priority;
    uint32_t stack;
};
const std::map<std::string, thread_row> k_expected = {
    {"WLAN BE", {2, 90, 3072}},
    {"WLAN RT0", {1, 80, 7168}},
    {"WLAN TAC0", {6, 90, 6144}},
    {"WLAN_HIF", {0, 80, 3584}},
    {"WLAN_TX_DE", {4, 100, 2048}},
    {"WLAN_TQM", {5, 90, 2048}},
    {"WLAN_MEM_DPD", {9, 110, 3072}},
    {"PKTGEN", {8, 110, 6144}},
};

/* The RTOS's create records of one WLAN start: the started rows in table
 * order, each with its row's name, priority and whole stack (the soc
 * arena's 8-byte alignment takes nothing), block and stack in the soc
 * arena, and the start barrier counting only them. */
TEST_F(PcieWlanStart, TheRtosCreatesTheStartedRowsInTableOrderFromTheSocArena)
{
    struct row {
        const char *name;
        int32_t priority;
        uint32_t stack;
    };
    const row want[] = {{"WLAN BE", 90, 3072},
                        {"WLAN RT0", 80, 7168},
                        {"WLAN TAC0", 90, 6144},
                        {"WLAN_HIF", 80, 3584},
                        {"WLAN_TX_DE", 100, 2048},
                        {"WLAN_TQM", 90, 2048},
                        {"WLAN_MEM_DPD", 110, 3072}};
    wlan_thread_tbl_reset();
    plat_ctx.fw_mode = 0;
    const size_t before = kora_sim::threads().size();
    testing::internal::CaptureStdout();
    platform_init();
    (void)testing::internal::GetCapturedStdout();
    /* The timer service's own thread, which the first timer starts, is not
     * one of them. */
    std::vector<kora_sim::thread_info> t;
    const auto all = kora_sim::threads();
    for (size_t i = before; i < all.size(); i++) {
        if (all[i].name.rfind("TIMER_CLIENT", 0) != 0)
            t.push_back(all[i]);
    }
    ASSERT_EQ(t.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
        SCOPED_TRACE(want[i].name);
        const kora_sim::thread_info &r = t[i];
        EXPECT_EQ(r.name, want[i].name);
        EXPECT_EQ(r.priority, want[i].priority);
        EXPECT_EQ(r.stack_size, want[i].stack);
        EXPECT_EQ(r.stack_addr % 8, 0u);
        cmnos_thread_blk *b = cmnos_thread_find_by_name(want[i].name);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(pcie_test::in_soc_arena(b, sizeof *b));
        EXPECT_TRUE(pcie_test::in_soc_arena(b->stack, b->stack_bytes));
        EXPECT_EQ(r.stack_addr, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b->stack)));
    }
    EXPECT_EQ(cmnos_thread_barrier_expected(), 7u);
    wait_barrier(7);
    EXPECT_EQ(cmnos_thread_barrier_arrived(), 7u);
}

uint32_t other_hook(uint32_t prev) { return prev; }

/* Every WLAN start finds the tracer's crash stop in the debug ring, which
 * holds it once however often the WLAN starts. */
TEST_F(PcieWlanStart, TheTracersCrashStopIsInTheDebugRingOnce)
{
    cmnos_assert_reset();
    for (int i = 0; i < 3; i++) {
        wlan_thread_tbl_reset();
        testing::internal::CaptureStdout();
        platform_init();
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(cmnos_assert_hook_has(hw_trc_crash_stop), 1) << i;
        cmnos_threads_delete();
    }
    /* The WLAN start adds the MAC layer's three crash hooks, each once: with
     * the tracer's stop they fill the ring. */
    for (cmnos_assert_hook_fn h : {whal_dbg_fatal_hook, whal_dbg_dump_hook, whal_dbg_stamp_hook})
        EXPECT_EQ(cmnos_assert_hook_has(h), 1);
    uint32_t taken = 0;
    for (int i = 0; i < 4; i++)
        taken += (uint32_t)cmnos_dbg_ring_push(other_hook);
    EXPECT_EQ(taken, 0u) << "one tracer stop and three MAC hooks, after three starts";
    cmnos_assert_reset();
}

int g_frame;

/* Every WLAN start fills the WMI module record: the WMI-ready flag, the
 * query, the completion (a frame goes to the management path, a null one
 * only leaves an error trace) and the recovery-delay timer, set up afresh
 * and unarmed whatever the last start left in it. */
TEST_F(PcieWlanStart, TheWmiModuleRecordAndItsRecoveryTimerComeWithEachStart)
{
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        wlan_thread_tbl_reset();
        wlan_wmi_recovery.type = 1;
        wlan_wmi_recovery.fired = 1;
        wlan_wmi_recovery.timer.handler = nullptr;
        testing::internal::CaptureStdout();
        platform_init();
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(wmi_module_desc.ready, &wlan_wmi_ready);
        ASSERT_NE(wmi_module_desc.ops.query, nullptr);
        EXPECT_EQ(wmi_module_desc.ops.query(), 2u);
        EXPECT_EQ(wlan_wmi_recovery.type, 0u);
        EXPECT_EQ(wlan_wmi_recovery.fired, 0u);
        EXPECT_EQ(wlan_wmi_recovery.timer.handler, recovery_delay_timer_handle);
        EXPECT_EQ(wlan_wmi_recovery.timer.arg, &wlan_wmi_recovery);
        EXPECT_EQ(wlan_wmi_recovery.timer.next, CMNOS_TIMER_UNARMED);

        const uint32_t traces = cmnos_error_trace.index;
        const uint32_t done = wlan_mgmt_rx_host_completed;
        wmi_module_desc.ops.rx_complete(nullptr);
        EXPECT_EQ(cmnos_error_trace.index, traces + 1);
        EXPECT_EQ(wlan_mgmt_rx_host_completed, done);
        wmi_module_desc.ops.rx_complete(&g_frame);
        EXPECT_EQ(cmnos_error_trace.index, traces + 1);
        EXPECT_EQ(wlan_mgmt_rx_host_completed, done + 1);
        cmnos_threads_delete();
    }
}

/* The counted start objects of a WLAN start: the interrupt layer's and
 * the two made after the spawn, each on the circular list once with count
 * 2, nothing arrived and no waiter, however many starts there are. */
TEST_F(PcieWlanStart, TheCountedStartObjectsAreOnTheListOnceAfterEveryStart)
{
    cmnos_counted_start *const objs[] = {
        &cmnos_intr_start_obj, &cmnos_thread_start_objs[0], &cmnos_thread_start_objs[1]};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        for (cmnos_counted_start *o : objs)
            o->remaining = o->waiters = 7;
        wlan_thread_tbl_reset();
        testing::internal::CaptureStdout();
        platform_init();
        (void)testing::internal::GetCapturedStdout();
        cmnos_counted_start *head = cmnos_counted_start_list();
        ASSERT_NE(head, nullptr);
        std::map<cmnos_counted_start *, int> seen;
        cmnos_counted_start *o = head;
        for (int n = 0; n < 64; n++) {
            seen[o]++;
            o = o->next;
            if (o == head)
                break;
        }
        ASSERT_EQ(o, head) << "the list closes on itself";
        for (cmnos_counted_start *want : objs) {
            EXPECT_EQ(seen[want], 1);
            EXPECT_EQ(want->count, 2u);
            EXPECT_EQ(want->remaining, 2u);
            EXPECT_EQ(want->waiters, 0u);
        }
        cmnos_threads_delete();
    }
}

/* A WLAN start reads the board data's noise-floor maximum CCA power and
 * FEM/LNA mode into the platform context, whatever they are. */
TEST_F(PcieWlanStart, TheBoardDataParametersReachThePlatformContext)
{
    struct bdf_case {
        int32_t nf;
        uint32_t lna;
    };
    for (const bdf_case &c : {bdf_case{-62, 2}, bdf_case{-90, 0}}) {
        SCOPED_TRACE(c.nf);
        wlan_thread_tbl_reset();
        phyrf_bdf_reset();
        phyrf_bdf.nf_max_cca = c.nf;
        phyrf_bdf.fem_lna = c.lna;
        plat_ctx.nf_max_cca_pwr = 1;
        plat_ctx.fem_lna_mode = 99;
        testing::internal::CaptureStdout();
        platform_init();
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(plat_ctx.nf_max_cca_pwr, c.nf);
        EXPECT_EQ(plat_ctx.fem_lna_mode, c.lna);
        const uint32_t *j = phyrf_bdf.journal;
        const uint32_t n = std::min(phyrf_bdf.ops, PHYRF_BDF_JOURNAL);
        EXPECT_NE(std::find(j, j + n, static_cast<uint32_t>(PHYRF_BDF_NF_MAX_CCA)), j + n);
        cmnos_threads_delete();
    }
    phyrf_bdf_reset();
}

/* The DFS phyerr offload's registration line comes at each WLAN start
 * while the log threshold lets level 1 through, and not above it. */
TEST_F(PcieWlanStart, TheDfsPhyerrRegistrationIsLoggedUpToThreshold1)
{
    const uint32_t saved = cmnos_dbg_msg_threshold;
    for (uint32_t threshold : {0u, 1u, 2u}) {
        SCOPED_TRACE(threshold);
        wlan_thread_tbl_reset();
        cmnos_dbg_msg_threshold = threshold;
        const uint32_t m = pcie_log::mark();
        testing::internal::CaptureStdout();
        platform_init();
        (void)testing::internal::GetCapturedStdout();
        cmnos_dbg_msg_threshold = saved;
        EXPECT_EQ(pcie_log::find(m, " register - WMI_SERVICE_DFS_PHYERR_OFFLOAD ").size(), threshold <= 1 ? 1u : 0u);
        cmnos_threads_delete();
    }
}

/* The recovery-delay timer's expiry marks the record fired; with test
 * type 1 it stops the image naming the WMI layer. */
TEST(PcieWmiRecoveryTimer, ItsExpiryMarksTheRecordAndStopsTheImageForType1)
{
    for (uint32_t type : {0u, 2u}) {
        wlan_wmi_module_init_op();
        wlan_wmi_recovery.type = type;
        wlan_wmi_recovery.timer.handler(&wlan_wmi_recovery.timer, wlan_wmi_recovery.timer.arg);
        EXPECT_EQ(wlan_wmi_recovery.fired, 1u) << type;
    }
    wlan_wmi_module_init_op();
    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            wlan_wmi_module_init_op();
            wlan_wmi_recovery.type = 1;
            wlan_wmi_recovery.timer.handler(&wlan_wmi_recovery.timer, wlan_wmi_recovery.timer.arg);
        },
        "assert message: Asserted in wlan_wmi:recovery_delay_timer_handle:[0-9]+");
    EXPECT_EQ(s.file, "cmnos_assert");
    EXPECT_EQ(wlan_wmi_recovery.fired, 0u) << "the child's stop leaves this process's record";
}

TEST_F(PcieWlanStart, EachFirmwareModeStartsItsThreads)
{
    struct mode_case {
        uint8_t mode;
        uint32_t threads;
        bool pktgen;
    } cases[] = {{0, 7, false}, {1, 8, true}, {5, 7, false}, {2, 0, false}};
    for (const mode_case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        /* Each mode is a start of its own: its threads, dump programs and
         * pools come from arenas laid afresh, not from what the modes
         * before it left. */
        pcie_test::fresh_wlan_start();
        plat_ctx.fw_mode = c.mode;
        uint32_t from = pcie_log::mark();
        testing::internal::CaptureStdout();
        platform_init();
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("==> platform_init:79 \n"), std::string::npos);
        EXPECT_EQ(pcie_log::find(from, "WLAN Platform: Starting wlan tasks...").size(), 1u);
        EXPECT_EQ(plat_ctx.wlan_started, 1u);
        EXPECT_NE(plat_ctx.wlan_ctx, nullptr);
        ASSERT_EQ(cmnos_thread_count(), c.threads);
        if (c.threads != 0) {
            EXPECT_EQ(cmnos_thread_barrier_expected(), c.threads);
            wait_barrier(c.threads);
            EXPECT_EQ(cmnos_thread_barrier_arrived(), c.threads);
        }
        EXPECT_EQ(cmnos_thread_find_by_name("PKTGEN") != nullptr, c.pktgen);
        EXPECT_EQ(cmnos_thread_find_by_name("WLAN_OFFLOADS"), nullptr);
        EXPECT_EQ(cmnos_thread_find_by_name("WLAN_TX_COMPL0"), nullptr);
        for (cmnos_thread_blk *b = cmnos_thread_list_head(); b != nullptr; b = b->next) {
            SCOPED_TRACE(b->name);
            auto it = k_expected.find(b->name);
            ASSERT_NE(it, k_expected.end());
            EXPECT_EQ(b->thread_id, it->second.id);
            EXPECT_EQ(b->stack_bytes, it->second.stack);
            EXPECT_EQ(kora_thread_get_priority(static_cast<kora_thread_t>(b->kora_tid)),
                      static_cast<int>(it->second.priority));
            uint32_t marked = 0;
            for (uint32_t i = 0; i < b->stack_bytes; i++)
                marked += b->stack[i] == CMNOS_THREAD_STACK_MARKER;
            EXPECT_EQ(marked, b->stack_bytes);
            EXPECT_EQ(wlan_thread_handle_get(b->thread_id), b);
        }
        cmnos_threads_delete();
    }
}

TEST_F(PcieWlanStart, AnUnknownModeIsLoggedAndStartsNothing)
{
    plat_ctx.fw_mode = 7;
    uint32_t from = pcie_log::mark();
    platform_init();
    auto r = pcie_log::find(from, "mac_core_work_loop_init: invalid wlan_driver_mode 0x%x");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(pcie_log::text(r[0]), "mac_core_work_loop_init: invalid wlan_driver_mode 0x7");
    EXPECT_EQ(cmnos_thread_count(), 0u);
}

/* What platform_deinit had done when each thread took its exit signal and
 * when the stop routine ran. */
std::atomic<int> g_exits_with_21_parked;
std::atomic<int> g_exits_with_others_parked;
bool g_stop_after_threads;
void *const k_marker = reinterpret_cast<void *>(1);

void on_exit_signal(uint32_t, uint32_t signal)
{
    if (signal != CMNOS_THREAD_SIG_EXIT)
        return;
    bool others = true;
    for (uint32_t id = 0; id < CMNOS_INTR_MAP_ENTRIES; id++)
        if (id != 21 && cmnos_intr_handler_get(id) != k_marker)
            others = false;
    g_exits_with_others_parked += others ? 1 : 0;
    g_exits_with_21_parked += cmnos_intr_handler_get(21) == k_marker ? 1 : 0;
}

void stop_routine(uint32_t)
{
    g_stop_after_threads = cmnos_thread_count() == 0 && cmnos_intr_handler_get(21) == k_marker;
}

TEST_F(PcieWlanStart, DeinitParksTheInterruptsThenDeletesTheThreadsThenParks21)
{
    plat_ctx.fw_mode = 0;
    platform_init();
    wait_barrier(7);
    g_exits_with_21_parked = 0;
    g_exits_with_others_parked = 0;
    g_stop_after_threads = false;
    cmnos_thread_pre_hdlr_hook = on_exit_signal;
    plat_ctx.wlan_stop = stop_routine;
    uint32_t resets = ftmIf_ResetCmd_53B_calls();
    uint32_t from = pcie_log::mark();
    platform_deinit();
    EXPECT_EQ(g_exits_with_others_parked.load(), 7);
    EXPECT_EQ(g_exits_with_21_parked.load(), 0);
    EXPECT_TRUE(g_stop_after_threads);
    EXPECT_EQ(ftmIf_ResetCmd_53B_calls(), resets + 1);
    EXPECT_EQ(pcie_log::find(from, "ZEPH Platform: Threads killed...").size(), 1u);
    EXPECT_EQ(plat_ctx.init_progress, 10u);
    cmnos_thread_pre_hdlr_hook = nullptr;
}

/* RT0 held in a message of the test's until the stop asks RT0 for its
 * step, or RT0's exit signal comes first; the commands RT0 handled, in
 * their order. */
constexpr uint32_t k_hold_msg = 151;
std::mutex g_cmds_lock;
std::vector<uint32_t> g_cmds;
uint32_t g_rt0_steps_before;
void rt0_hold(void *, uint64_t, uint64_t, uint64_t)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    const uint64_t until = kora_timer_get_ticks() + kora_us_to_ticks(20000000);
    while (__atomic_load_n(&plat_stop_stats.steps[1], __ATOMIC_SEQ_CST) == g_rt0_steps_before &&
           !(kora_signal64_get(&me->sig) & (1ull << CMNOS_THREAD_SIG_EXIT)) && kora_timer_get_ticks() < until)
        kora_sleep_ticks(1);
}
int note_cmd(void *, uint32_t id, const uint8_t *, uint32_t)
{
    std::lock_guard<std::mutex> l(g_cmds_lock);
    g_cmds.push_back(id);
    return 0;
}

/* Commands queued for RT0 (message 57, as WLAN_HIF queues what it takes
 * from the pipes) while RT0 is busy, then the stop: RT0 handles every one
 * of them, in the order queued, before the threads end, and the stop's
 * rounds end within their budget. */
TEST_F(PcieWlanStart, DeinitHandlesEveryCommandQueuedBeforeItInOrderBeforeTheThreadsEnd)
{
    plat_ctx.fw_mode = 0;
    platform_init();
    wait_barrier(7);
    /* As many as RT0's queue takes beside the hold: more than one drain of
     * the queue runs. */
    constexpr uint32_t n = 36, first = 0xABC100;
    static wmi_pcie_entry entries[n];
    for (uint32_t i = 0; i < n; i++)
        entries[i] = {first + i, note_cmd, 0};
    static wmi_pcie_dispatch_tbl tbl;
    tbl = {nullptr, 0, n, entries, 0};
    wmi_register_dispatch_table(&tbl);
    static uint8_t data[n][8];
    static hif_buf bufs[n];
    struct restore {
        cmnos_comm_fn saved = cmnos_comm_fn_tbl[k_hold_msg];
        ~restore()
        {
            cmnos_threads_delete();
            cmnos_comm_fn_tbl[k_hold_msg] = saved;
            wmi_ctx = wmi_pcie_ctx{};
            htc_pipe_reset();
        }
    } restore;
    wlan_thread_comm_func_register(k_hold_msg, reinterpret_cast<void *>(rt0_hold));
    g_cmds.clear();
    g_rt0_steps_before = plat_stop_stats.steps[1];
    const uint32_t timeouts = plat_stop_stats.timeouts;
    cmnos_thread_blk *rt0 = cmnos_thread_get_by_id(1);
    ASSERT_NE(rt0, nullptr);
    ASSERT_EQ(cmnos_thread_msg_send(rt0, k_hold_msg, 0, 0, 0), 1u);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t id = first + i;
        memcpy(data[i], &id, 4);
        memset(data[i] + 4, 0xA5, 4);
        bufs[i] = hif_buf{};
        bufs[i].data = data[i];
        bufs[i].len = 8;
        bufs[i].buf_end = data[i] + sizeof data[i];
        ASSERT_EQ(cmnos_thread_msg_send(rt0, WMI_PCIE_MSG_CMD_RX, (uint64_t)(uintptr_t)&bufs[i], 1, 0), 1u) << i;
    }
    platform_deinit();
    EXPECT_EQ(cmnos_thread_count(), 0u);
    std::vector<uint32_t> want;
    for (uint32_t i = 0; i < n; i++)
        want.push_back(first + i);
    {
        std::lock_guard<std::mutex> l(g_cmds_lock);
        EXPECT_EQ(g_cmds, want);
        g_cmds.clear();
    }
    EXPECT_EQ(plat_stop_stats.timeouts, timeouts);
}

/* Work passed on from thread to thread: hop i of the chain runs on its
 * thread and passes hop i + 1 on to the next, as message k_hop_msg or, for
 * an entry with k_by_signal, as that thread's signal 59 (the hop then runs
 * in the signal's handler).  Every hop but the first first waits until the
 * stop has asked its own thread for a step it has not answered yet (that
 * step is then queued behind the hop), so each hop is passed on only
 * after a step of the thread it runs on: only rounds that go on until
 * nothing moves see the chain's end.  A hop that sees its thread's exit
 * signal first passes nothing on. */
constexpr uint32_t k_hop_msg = 152;
constexpr uint32_t k_by_signal = 0x100;
std::vector<uint32_t> g_chain;
std::vector<uint32_t> g_hops_ran;
/* The hop passed on as a signal, and the thread it went to. */
std::atomic<uint32_t> g_sig_hop{~0u};
std::atomic<uint32_t> g_sig_hop_to{~0u};
/* Steps asked of thread id and not answered; a stop that ran out of its
 * budget earlier leaves some unanswered for good, counted in the case's
 * base (steps_base_take). */
uint32_t g_unanswered_base[CMNOS_THREAD_IDS];
uint32_t unanswered(uint32_t id)
{
    return __atomic_load_n(&plat_stop_stats.steps[id], __ATOMIC_SEQ_CST) -
           __atomic_load_n(&plat_stop_stats.answered[id], __ATOMIC_SEQ_CST) - g_unanswered_base[id];
}
void steps_base_take(void)
{
    for (uint32_t id = 0; id < CMNOS_THREAD_IDS; id++) {
        g_unanswered_base[id] = 0;
        g_unanswered_base[id] = unanswered(id);
    }
}
bool own_step_asked_or_exit(cmnos_thread_blk *me)
{
    const uint64_t until = kora_timer_get_ticks() + kora_us_to_ticks(20000000);
    for (;;) {
        if (kora_signal64_get(&me->sig) & (1ull << CMNOS_THREAD_SIG_EXIT) || kora_timer_get_ticks() >= until)
            return false;
        if (unanswered(me->thread_id) != 0)
            return true;
        kora_sleep_ticks(1);
    }
}
void hop_run(uint64_t i)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (i > 0 && !own_step_asked_or_exit(me))
        return;
    {
        std::lock_guard<std::mutex> l(g_cmds_lock);
        g_hops_ran.push_back(me->thread_id);
    }
    if (++i >= g_chain.size())
        return;
    const uint32_t to = g_chain[i] & ~k_by_signal;
    if (g_chain[i] & k_by_signal) {
        g_sig_hop = (uint32_t)i;
        g_sig_hop_to = to;
        cmnos_thread_signal_raise(cmnos_thread_get_by_id(to), CMNOS_THREAD_SIG_NOTIFY);
    } else {
        (void)cmnos_thread_msg_send(cmnos_thread_get_by_id(to), k_hop_msg, i, 0, 0);
    }
}
void hop(void *, uint64_t i, uint64_t, uint64_t) { hop_run(i); }
void hop_by_signal(uint32_t thread_id, uint32_t signal)
{
    if (signal != CMNOS_THREAD_SIG_NOTIFY || thread_id != g_sig_hop_to)
        return;
    const uint32_t i = g_sig_hop.exchange(~0u);
    if (i != ~0u)
        hop_run(i);
}

/* The threads' message handlers of the test put back, and the threads
 * gone, at the end of a case. */
struct stop_msgs_restore {
    cmnos_comm_fn hold = cmnos_comm_fn_tbl[k_hold_msg];
    cmnos_comm_fn hop = cmnos_comm_fn_tbl[k_hop_msg];
    ~stop_msgs_restore()
    {
        cmnos_threads_delete();
        cmnos_thread_pre_hdlr_hook = nullptr;
        cmnos_comm_fn_tbl[k_hold_msg] = hold;
        cmnos_comm_fn_tbl[k_hop_msg] = hop;
    }
};

/* Work that a message queued before the stop passes on over two or more
 * threads, each hop only after the stop's step of the thread it runs on:
 * the stop's rounds go on until every hop has run, in the chain's order,
 * before the threads end, and end within their budget and bound. */
TEST_F(PcieWlanStart, DeinitWaitsForWorkPassedOnOverThreadsAfterEachStep)
{
    struct tcase {
        const char *what;
        std::vector<uint32_t> chain; /* thread ids; the first is RT0's */
    };
    constexpr uint32_t S = k_by_signal;
    const tcase cases[] = {
        {"RT0 to WLAN_HIF", {1, 0}},
        {"RT0, WLAN_HIF, RT0", {1, 0, 1}},
        {"over every thread and back", {1, 0, 2, 4, 5, 6, 9, 0, 1}},
        {"down the ids", {1, 9, 6, 5, 4, 2, 0}},
        {"to and fro", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {"through a signal's handler", {1, 0 | S, 1}},
        {"messages and signals", {1, 2 | S, 0, 4 | S, 5 | S, 1}},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        pcie_test::fresh_wlan_start();
        plat_ctx = plat_ctx_t{};
        plat_ctx.fw_mode = 0;
        platform_init();
        wait_barrier(7);
        stop_msgs_restore restore;
        wlan_thread_comm_func_register(k_hold_msg, reinterpret_cast<void *>(rt0_hold));
        wlan_thread_comm_func_register(k_hop_msg, reinterpret_cast<void *>(hop));
        cmnos_thread_pre_hdlr_hook = hop_by_signal;
        g_chain = c.chain;
        g_hops_ran.clear();
        steps_base_take();
        g_rt0_steps_before = plat_stop_stats.steps[1];
        const uint32_t timeouts = plat_stop_stats.timeouts, gave_up = plat_stop_stats.gave_up;
        cmnos_thread_blk *rt0 = cmnos_thread_get_by_id(1);
        ASSERT_NE(rt0, nullptr);
        ASSERT_EQ(cmnos_thread_msg_send(rt0, k_hold_msg, 0, 0, 0), 1u);
        ASSERT_EQ(cmnos_thread_msg_send(rt0, k_hop_msg, 0, 0, 0), 1u);
        platform_deinit();
        EXPECT_EQ(cmnos_thread_count(), 0u);
        std::vector<uint32_t> want;
        for (uint32_t to : c.chain)
            want.push_back(to & ~k_by_signal);
        {
            std::lock_guard<std::mutex> l(g_cmds_lock);
            EXPECT_EQ(g_hops_ran, want);
        }
        EXPECT_EQ(plat_stop_stats.timeouts, timeouts);
        EXPECT_EQ(plat_stop_stats.gave_up, gave_up);
    }
}

/* A signal raised on WLAN_HIF (its second timer signal, served after its
 * messages) by a hop on BE once WLAN_HIF has answered its step of the
 * round, with WLAN_HIF held after that drain until it is asked for its
 * next step: WLAN_HIF then takes the next step before it serves the
 * signal, having run nothing in between.  The signal's handler passes on
 * only after a step of WLAN_HIF asked later still. */
std::atomic<bool> g_hif_held_armed;
std::atomic<bool> g_raised_on_hif;
std::atomic<bool> g_raised_ran;
bool all_asked_answered(uint32_t id) { return unanswered(id) == 0; }
void hif_hold_after_drain(uint32_t thread_id, uint32_t signal)
{
    if (thread_id != 0 || signal != CMNOS_THREAD_SIG_MSG || !g_hif_held_armed || !all_asked_answered(0))
        return;
    if (own_step_asked_or_exit(cmnos_thread_get_current()) && g_raised_on_hif)
        g_hif_held_armed = false;
}
void raised_on_hif_runs(uint32_t thread_id, uint32_t signal)
{
    if (thread_id != 0 || signal != CMNOS_THREAD_SIG_TIMER_B || !g_raised_on_hif.exchange(false))
        return;
    if (own_step_asked_or_exit(cmnos_thread_get_current()))
        g_raised_ran = true;
}
void raise_on_hif(void *, uint64_t, uint64_t, uint64_t)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (!own_step_asked_or_exit(me))
        return;
    const uint64_t until = kora_timer_get_ticks() + kora_us_to_ticks(20000000);
    while (!all_asked_answered(0) && kora_timer_get_ticks() < until)
        kora_sleep_ticks(1);
    g_raised_on_hif = true;
    cmnos_thread_signal_raise(cmnos_thread_get_by_id(0), CMNOS_THREAD_SIG_TIMER_B);
}

TEST_F(PcieWlanStart, DeinitWaitsForASignalRaisedBeforeAStepItsThreadTakesFirst)
{
    plat_ctx.fw_mode = 0;
    platform_init();
    wait_barrier(7);
    stop_msgs_restore restore;
    struct hooks_off {
        ~hooks_off() { cmnos_thread_post_hdlr_hook = nullptr; }
    } hooks_off;
    wlan_thread_comm_func_register(k_hop_msg, reinterpret_cast<void *>(raise_on_hif));
    const uint32_t timeouts = plat_stop_stats.timeouts, gave_up = plat_stop_stats.gave_up;
    g_raised_on_hif = false;
    g_raised_ran = false;
    steps_base_take();
    g_hif_held_armed = true;
    cmnos_thread_pre_hdlr_hook = raised_on_hif_runs;
    cmnos_thread_post_hdlr_hook = hif_hold_after_drain;
    ASSERT_EQ(cmnos_thread_msg_send(cmnos_thread_get_by_id(2), k_hop_msg, 0, 0, 0), 1u);
    platform_deinit();
    EXPECT_EQ(cmnos_thread_count(), 0u);
    EXPECT_TRUE(g_raised_ran) << "the stop ended before the signal raised on WLAN_HIF was served";
    EXPECT_EQ(plat_stop_stats.timeouts, timeouts);
    EXPECT_EQ(plat_stop_stats.gave_up, gave_up);
}

/* Two threads that pass one message to and fro for ever: the stop gives
 * up after its bound of rounds with its record, well within its budget,
 * and goes on; the threads end. */
std::atomic<bool> g_ping_on;
void ping(void *, uint64_t to, uint64_t from, uint64_t)
{
    if (g_ping_on)
        (void)cmnos_thread_msg_send(cmnos_thread_get_by_id((uint32_t)to), k_hop_msg, from, to, 0);
}

TEST_F(PcieWlanStart, DeinitGivesUpAfterItsBoundWhenThreadsKeepPassingWorkOn)
{
    plat_ctx.fw_mode = 0;
    platform_init();
    wait_barrier(7);
    stop_msgs_restore restore;
    wlan_thread_comm_func_register(k_hop_msg, reinterpret_cast<void *>(ping));
    const uint32_t timeouts = plat_stop_stats.timeouts, gave_up = plat_stop_stats.gave_up;
    g_ping_on = true;
    ASSERT_EQ(cmnos_thread_msg_send(cmnos_thread_get_by_id(2), k_hop_msg, 4, 2, 0), 1u);
    const uint32_t from = pcie_log::mark();
    platform_deinit();
    g_ping_on = false;
    EXPECT_EQ(cmnos_thread_count(), 0u);
    EXPECT_EQ(plat_stop_stats.gave_up, gave_up + 1);
    EXPECT_EQ(plat_stop_stats.timeouts, timeouts);
    std::vector<std::string> texts;
    for (const pcie_log::rec &r : pcie_log::since(from))
        if (r.fmt.rfind("ZEPH Platform: ", 0) == 0)
            texts.push_back(pcie_log::text(r));
    const std::vector<std::string> want = {
        "ZEPH Platform: Deinit started...",
        "ZEPH Platform: Deinit: work still passing between threads, rounds = " + std::to_string(PLAT_STOP_ROUNDS_MAX),
        "ZEPH Platform: Threads killed...",
    };
    EXPECT_EQ(texts, want);
}

/* WLAN_HIF held in its start's set-up of the first copy pipe, once the
 * pipe's record holds its settings, until its exit signal is raised: the
 * host's stop comes while the thread still sets its pipes up. */
std::atomic<bool> g_hif_config_saw_exit;
void copy_pipe_config_until_exit(uint32_t pipe)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (pipe != HIF_COPY_PIPE_A || me == nullptr || me->thread_id != 0)
        return;
    for (int i = 0; i < 100000; i++) {
        if (kora_signal64_get(&me->sig) & (1ull << CMNOS_THREAD_SIG_EXIT)) {
            g_hif_config_saw_exit = true;
            return;
        }
        kora_sleep_ticks(kora_us_to_ticks(100));
    }
}

/* The WLAN start over the copy engines' HIF, as the image runs it. */
struct PcieWlanStartOverCe : PcieWlanStart {
    void SetUp() override
    {
        PcieWlanStart::SetUp();
        /* The engines' rings and the HIF's records besides the start's. */
        alignas(64) static uint8_t dma[3][0x20000];
        pcie_test::soc_arena_lay();
        for (uint32_t i = 0; i < 3; i++)
            cmnos_allocram_arena_init(dma[i], sizeof dma[i], i | (2u << CMNOS_ALLOCRAM_ATTR_CLASS_SHIFT));
        pcie_ce::up();
        plat_ce_defaults_load();
        plat_host_if_type = HIF_PLAT_TYPE_CE;
    }
    void TearDown() override
    {
        PcieWlanStart::TearDown();
        plat_host_if_type = 0;
        pcie_ce::down();
    }
};

TEST_F(PcieWlanStartOverCe, AStopWhileHifStillSetsItsPipesUpLeavesNoEngineSetUp)
{
    /* The host stops WLAN as soon as the calibration start is done, whether
     * WLAN_HIF got through its start or not. */
    plat_ctx.fw_mode = 5;
    g_hif_config_saw_exit = false;
    hif_ce_pipe_config_hook = copy_pipe_config_until_exit;
    platform_init();
    wait_barrier(7);
    platform_deinit();
    EXPECT_TRUE(g_hif_config_saw_exit.load()) << "the stop came while WLAN_HIF set a copy pipe up";
    const hif_inst *h = hif_ce_inst_find();
    ASSERT_NE(h, nullptr);
    for (uint32_t p = 0; p < HIF_PIPES; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(h->pipe[p].ce, nullptr);
    }
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ce_dev_get(id), nullptr);
    }
    EXPECT_EQ(cmnos_thread_count(), 0u);
}

/* ---- GPIO ------------------------------------------------------------------- */

struct PcieGpio : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        plat_ctx = plat_ctx_t{};
        platform_init_gpio_ctrl();
    }
    void TearDown() override
    {
        platform_deinit_gpio_ctrl();
        pcie_test::fixture::TearDown();
    }
};

TEST_F(PcieGpio, TheSamePinTwiceIsTheSameEntry)
{
    plat_gpio_req out = {40, 0, 1, 0, 2, 7, 1};
    plat_gpio_req in = {41, 0, 0, 1, 2, 0, 0};
    uint32_t a = plat_gpio_attach(&out);
    uint32_t b = plat_gpio_attach(&in);
    EXPECT_NE(a, b);
    EXPECT_EQ(plat_gpio_attach(&out), a);
    EXPECT_EQ(platform_gpio_get_entry(41), b);
    EXPECT_EQ(plat_ctx.gpio_used, 2u);
    EXPECT_EQ(plat_ctx.gpio[a].cfg, (40u << 4) | (1u << 14) | (2u << 17));
    EXPECT_EQ(plat_ctx.gpio[a].word2, 7u);
    uint32_t from = pcie_log::mark();
    plat_gpio_set_output(41, 1);
    auto r = pcie_log::find(from, "ERR: setting output for input GPIO %d");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args[0], 41u);
    plat_gpio_set_output(40, 0);
    EXPECT_EQ(pcie_log::since(from).size(), 1u) << "an output pin is driven without a log";
}

TEST_F(PcieGpio, TheFixedListLeavesEveryEntryFree)
{
    plat_gpio_apply_list(plat_gpio_fixed_list, 4);
    EXPECT_EQ(plat_ctx.gpio_used, 0u);
    for (const plat_gpio_entry &e : plat_ctx.gpio)
        EXPECT_EQ(e.in_use, 0u);
}

TEST_F(PcieGpio, AThirteenthPinStops)
{
    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            for (uint32_t pin = 0; pin < 13; pin++)
                platform_gpio_get_entry(pin);
        },
        pcie_assert::asserted("platform_gpio", "platform_gpio_get_entry", 238));
    pcie_assert::expect_assert_stop(s, 238);
}

/* ---- copy-engine service map ------------------------------------------------- */

TEST(PcieCeMap, AnIndexPastTheMapIsLoggedAndChangesNothing)
{
    plat_ce_defaults_load();
    plat_ce_cfg_t before = plat_ce_cfg;
    uint32_t from = pcie_log::mark();
    plat_set_one_ce_service_map_cfg(32, 0x100, 2, 3);
    auto r = pcie_log::find(from, "plat_set_one_ce_service_map_cfg: ERROR - idx %d > PIPE_TO_CE_MAP_CNT %d");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].args, (std::vector<uint32_t>{32, 32}));
    EXPECT_EQ(memcmp(&before, &plat_ce_cfg, sizeof before), 0);
    plat_set_one_ce_service_map_cfg(31, 0x101, 1, 7);
    EXPECT_EQ(plat_ce_cfg.map[31].service_id, 0x101u);
    EXPECT_EQ(plat_ce_cfg.map[31].pipe, 7u);
}

TEST(PcieCeMap, AServiceGivesItsPipeAnAttributeAndAServicingThread)
{
    struct svc_case {
        uint32_t service, dir, attr, thread;
    } cases[] = {{0x100, 2, 0x20, 1},
                 {0x100, 1, 0x10, 0},
                 {0x302, 2, 0x40, 2},
                 {0x001, 1, 0x10, 0},
                 {0x600, 1, 0x10, 0},
                 {0xFE00, 2, 0x10, 0}};
    for (const svc_case &c : cases) {
        SCOPED_TRACE(c.service);
        memset(&plat_ce_cfg, 0, sizeof plat_ce_cfg);
        plat_ce_pipe_attr_from_service(c.service, c.dir, 4);
        EXPECT_EQ(plat_ce_cfg.attr[4], c.attr);
        EXPECT_EQ(plat_ce_cfg.thread[4], c.thread);
        EXPECT_EQ(plat_ce_cfg.pipe[4].flags, c.attr);
    }
    /* Services that leave the pipe alone. */
    for (uint32_t svc : {0x000u, 0x105u, 0x303u, 0x700u, 0x601u}) {
        memset(&plat_ce_cfg, 0, sizeof plat_ce_cfg);
        plat_ce_pipe_attr_from_service(svc, 2, 4);
        EXPECT_EQ(plat_ce_cfg.pipe[4].flags, 0u) << svc;
    }
}

TEST(PcieCeMap, PlatformStartLoadsTheDefaultMapAndPipeTable)
{
    plat_ce_defaults_load();
    EXPECT_EQ(plat_ce_cfg.map[8].service_id, 0x100u);
    EXPECT_EQ(plat_ce_cfg.map[16].service_id, 0x600u);
    EXPECT_EQ(plat_ce_cfg.map[17].service_id, 0u) << "the map ends after 17 entries";
    struct pipe_case {
        uint32_t pipe, dir, nentries, nbytes, flags, thread;
    } pipes[] = {{0, 2, 32, 2048, 0x10, 0},
                 {1, 1, 32, 2048, 0x10, 0},
                 {2, 1, 64, 2048, 0x10, 0},
                 {3, 2, 32, 2048, 0x20, 1},
                 {4, 2, 256, 256, 0x10, 0},
                 {5, 1, 32, 2048, 0x10, 0},
                 {6, 3, 32, 65535, 0x40, 10},
                 {8, 3, 32, 65535, 0x70, 10}};
    for (const pipe_case &p : pipes) {
        SCOPED_TRACE(p.pipe);
        const plat_ce_pipe_row &r = plat_ce_cfg.pipe[p.pipe];
        EXPECT_EQ(r.pipe, p.pipe);
        EXPECT_EQ(r.dir, p.dir);
        EXPECT_EQ(r.nentries, p.nentries);
        EXPECT_EQ(r.nbytes_max, p.nbytes);
        EXPECT_EQ(r.flags, p.flags);
        EXPECT_EQ(plat_ce_cfg.thread[p.pipe], p.thread);
    }
    EXPECT_EQ(plat_ce_cfg.pipe[7].dir, 0u);
}

}  // namespace
