// The PCIe-radio image's platform thread: its whole start in a child (the
// block, the thread, the context, the service's instance, the signal rows
// and what bits 1, 12, 13 and 17 reach); the clock bring-up against the
// chip model, with a PLL that locks only on a later setting, and a stop for
// each register that never settles; the platform thread's loop and its
// handler results; the service's client slots; the error callbacks; and a
// heap that cannot hold the thread's block.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "core/dal/dalsys.h"
#include "core/err/err_kvi_client.h"
#include "core/ipc_router/ipc_router_client.h"
#include "core/memheap/malloc.h"
#include "core/zeph/zeph_csi_xport_ipc.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_clk.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_assert_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_clk.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_init.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/platform_tsens.h"
#include "pcie_radio/platform/service/zeph_platform.h"
#include "pcie_radio/platform/wlan_thread/wlan_thread.h"
#include "pcie_radio/wal/wal_thread_sigs.h"
#include "platform/mhi/mhi_kvi_client.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_wlan_start.h"
#include "tests/support/test_support.h"

namespace {

// Polls at 5 ms intervals for at least 30 seconds (6000 × 5 ms), then looks one last time so that
// a condition met during the final sleep still counts. The parameter is a plain function pointer,
// so the lambdas passed in cannot capture; values they compare with have to be static or global.
bool wait_for(bool (*cond)())
{
    for (int i = 0; i < 6000; i++) {
        if (cond())
            return true;
        test_support::real_sleep_ms(5);
    }
    return cond();
}

/* ---- the whole start, in a child ------------------------------------------------------ */

void child_PlatformThreadStart()
{
    // The death test collects the child's stderr, while gtest prints failed expectations to
    // stdout. Joining the two makes a failure inside the child visible in the parent's report.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    errPdInit();
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    ASSERT_EQ(ipc_router_client_start(), KORA_EOK);
    zeph_csi_xport_ipc_init();
    mhi_kvi_open();
    plat_ctx = plat_ctx_t{};
    platform_thread_init();
    // The start goes on in another thread, so the context and its table may still be null while
    // this polls; both are checked before the count is read. Ten rows is also the length of the
    // bit list compared further down.
    ASSERT_TRUE(wait_for([] {
        return plat_thread_context != nullptr && plat_thread_context->sig_tbl != nullptr &&
               plat_thread_context->sig_tbl->count == 10;
    })) << "progress "
        << plat_ctx.progress;

    // The block and the RTOS thread.
    const plat_thread_blk *b = plat_thread_info;
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "wlan_platform");
    EXPECT_EQ(b->priority, 50u);
    uint32_t filled = 0;
    // Each byte must still hold the fill value 0x5A although the thread is already running, so the
    // count has to equal the full stack size.
    for (uint8_t byte : b->stack)
        filled += byte == 0x5A;
    EXPECT_EQ(filled, PLAT_THREAD_STACK_BYTES);
    bool seen = false;
    for (const auto &t : kora_sim::threads()) {
        if (t.name != "wlan_platform")
            continue;
        seen = true;
        EXPECT_EQ(t.priority, 50);
        EXPECT_EQ(t.stack_size, PLAT_THREAD_STACK_BYTES);
        EXPECT_EQ(static_cast<uint32_t>(t.id), b->thread_id);
    }
    EXPECT_TRUE(seen);

    // The start steps.
    EXPECT_EQ(plat_ctx.progress, 12u);
    EXPECT_EQ(plat_ctx.device_index, 3u);
    EXPECT_EQ(platform_get_fw_mode(), 5u);
    EXPECT_EQ(plat_main_window, pcie_axi_base);
    EXPECT_NE(plat_ctx.system_timer, nullptr);
    EXPECT_NE(plat_ctx.gpio_handle, nullptr);
    EXPECT_EQ(plat_ctx.gpio_used, 0u);
    EXPECT_EQ(plat_ctx.ready, 1u);
    EXPECT_EQ(plat_ctx.cold_cal_expected, 0u);
    EXPECT_EQ(plat_tsens_limits.limit[0], 0x43u) << "the thermal defaults of mode 0";
    EXPECT_EQ(hw_chip::reg_read(0x5D4828), 0xA8800080u) << "the clocks were brought up";
    EXPECT_EQ(plat_ce_cfg.thread[6], PLAT_CE_NO_THREAD);
    EXPECT_EQ(plat_ce_cfg.thread[8], PLAT_CE_NO_THREAD);
    EXPECT_NE(plat_ce_cfg.map[0].service_id, 0u) << "the default service map";
    for (const plat_bdf_slot &s : plat_bdf_slots)
        EXPECT_EQ(s.marker, PLAT_BDF_SLOT_UNUSED);
    EXPECT_EQ(plat_cal_upload_marker, PLAT_BDF_SLOT_UNUSED);

    // The service and the rows.
    EXPECT_NE(wlfw_state.handle, 0u);
    EXPECT_EQ(wlfw_state.instance_id, 0x51u);
    EXPECT_EQ(wlfw_state.cfg_word, 0xEA600019u);
    EXPECT_EQ(wlfw_state.os_params.signal, &plat_thread_context->sig);
    EXPECT_EQ(wlfw_state.os_params.mask, 1u);
    EXPECT_EQ(plat_thread_context->priority, 50u);
    // Listed in table order, because the index into rows is compared with the index here. A row
    // added, removed or moved in the start changes this list and the count of 10 awaited above.
    const uint32_t bits[] = {0, 1, 5, 12, 13, 14, 15, 17, 20, 21};
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(plat_thread_context->sig_tbl->rows[i].signal, bits[i]) << i;

    // Bit 21 sends the event tracer's file-save indication of its ready half.
    static uint32_t save_mark;
    // Taken before the raise, so an older log line with the same text cannot satisfy the search.
    save_mark = pcie_log::mark();
    cmnos_thread_signal_raise32(21);
    EXPECT_TRUE(wait_for(
        [] { return !pcie_log::find(save_mark, "ZEPH Platform: sending ZEPH_WLFW_VDSS_TRACE_SAVE_IND_V01").empty(); }));

    // Bits 1 and 17 reach their work on the platform thread.
    cmnos_thread_signal_raise32(PLAT_SIG_COLD_CAL_DONE);
    // A raise only posts the bit and the work follows on the platform thread, so the effect is
    // polled for instead of being read straight after the raise.
    EXPECT_TRUE(wait_for([] { return platform_cold_cal_done_count() == 1 && plat_ctx.progress2 == 22; }));
    cmnos_thread_signal_raise32(PLAT_SIG_TSENS_TIMER);
    EXPECT_TRUE(wait_for([] { return plat_ctx.progress == 32; }));

    // Bit 12 raises 59 on thread 1, bit 13 on every other WLAN thread.
    pcie_test::fresh_wlan_start();
    platform_init();
    // The seven are the five ids whose notify counts are read below, plus RT0 and TAC0, whose
    // notifications are counted by the WAL.
    ASSERT_EQ(cmnos_thread_count(), 7u) << "firmware mode 5";
    ASSERT_TRUE(wait_for([] { return cmnos_thread_barrier_arrived() == 7; }));
    // Firmware mode 5 runs the cold-boot calibration, which ends on the
    // platform thread's bit 1.
    ASSERT_TRUE(wait_for([] { return plat_cal_state.state == PLAT_CAL_FINISHED && plat_ctx.progress2 == 22; }));
    // RT0's and TAC0's 59 run the WAL's handlers, the others the core one.
    static uint32_t rt_before, tac_before;
    // The checks below use the difference from these two values, so calls counted during the start
    // and the calibration do not disturb them.
    rt_before = wal_sig_calls(WAL_SIG_RT_NOTIFY);
    tac_before = wal_sig_calls(WAL_SIG_TAC_NOTIFY);
    cmnos_thread_signal_raise32(PLAT_SIG_RT_NOTIFY);
    EXPECT_TRUE(wait_for([] { return wal_sig_calls(WAL_SIG_RT_NOTIFY) == rt_before + 1 && plat_ctx.progress2 == 2; }));
    // The wait above has seen bit 12 finish, so a zero here means that its notification did not
    // spread to these threads.
    for (uint32_t id : {0u, 2u, 4u, 5u, 9u})
        EXPECT_EQ(cmnos_thread_notify_count(id), 0u) << id;
    EXPECT_EQ(wal_sig_calls(WAL_SIG_TAC_NOTIFY), tac_before);
    cmnos_thread_signal_raise32(PLAT_SIG_THREADS_NOTIFY);
    // Each of the five counts must be exactly 1. A thread notified twice would keep the condition
    // false until the wait runs out, so duplicates fail as well as omissions.
    EXPECT_TRUE(wait_for([] {
        for (uint32_t id : {0u, 2u, 4u, 5u, 9u})
            if (cmnos_thread_notify_count(id) != 1)
                return false;
        return wal_sig_calls(WAL_SIG_TAC_NOTIFY) == tac_before + 1 && plat_ctx.progress2 == 4;
    }));
    EXPECT_EQ(wal_sig_calls(WAL_SIG_RT_NOTIFY), rt_before + 1) << "thread 1 is not among the others";

    // Bit 20 stops the service.
    cmnos_thread_signal_raise32(PLAT_SIG_SVC_STOP);
    // Progress 30 marks the end of the stop, so the handle is read only after it has been seen.
    EXPECT_TRUE(wait_for([] { return plat_ctx.progress == 30; }));
    EXPECT_EQ(wlfw_state.handle, 0u);
    cmnos_threads_delete();
    fflush(stdout);
    // _exit runs no static destructors or exit handlers and does not flush stdio, hence the fflush
    // before it. The exit code is the only verdict the parent gets. An ASSERT that fails earlier
    // returns from this function instead, and the parent then fails the test because the child
    // never exited by itself.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// The start leaves threads running and global state filled, so it runs in a child process and the
// other tests in this binary begin without either.
TEST(PciePlatformThread, StartsRegistersTheServiceUnder0x51AndServesItsBits)
{
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(child_PlatformThreadStart(), ::testing::ExitedWithCode(0), "");
}

TEST(PciePlatformThread, AHeapWithoutRoomForTheBlockStopsTheImage)
{
    auto s = pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            kora_sim::set_process_id(3);
            // Each size from 1 MiB down to 64 bytes is allocated until it fails, and nothing is
            // freed. After the last pass no request of 64 bytes or more fits, and the thread's
            // block, which contains its stack, is larger than that.
            for (uint32_t bytes = 1u << 20; bytes >= 64; bytes /= 2)
                while (fw_malloc(bytes) != nullptr) {
                }
            platform_thread_init();
        },
        pcie_assert::asserted("platform_thread", "platform_thread_init", 1803));
    pcie_assert::expect_assert_stop(s, 1803);
}

/* ---- the clock bring-up ---------------------------------------------------------------- */

struct PcieClk : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        pcie_test::map_windows(0);
        // No platform thread runs in these tests, so the fixture gives the window the value that
        // the whole start is seen to leave in it.
        plat_main_window = pcie_axi_base;
        hw_chip::clk_reset();
    }
    void TearDown() override
    {
        // The additions of this fixture are undone before the base fixture's TearDown, the reverse
        // of the order in SetUp.
        hw_chip::clk_reset();
        kora_sim::fixed_map_reset();
        pcie_test::fixture::TearDown();
    }
};

TEST_F(PcieClk, TheBringUpWritesTheBankPowersTheSwitchLocksThePllAndProgramsTheWindowTable)
{
    plat_clk_init();
    // The model keeps the port writes as address and value pairs in the order they were made, so
    // the size, first and last entry pin down the sequence without listing all twelve.
    auto port = hw_chip::clk_port_writes();
    ASSERT_EQ(port.size(), 12u);
    EXPECT_EQ(port.front(), std::make_pair(0x5D4828u, 0xA8800080u));
    EXPECT_EQ(port.back(), std::make_pair(0x5D4118u, 0x00800080u));
    EXPECT_EQ(hw_chip::reg_read(0x5D4000), 0xDEADBEEFu);
    // 0x11 selects bits 0 and 4; the other bits of the register are left out of the comparison.
    EXPECT_EQ(hw_chip::reg_read(hw_chip::CLK_GDSC) & 0x11u, 0x11u) << "the switch ends with bits 0 and 4 set";
    EXPECT_EQ(hw_chip::reg_read(0xB7008C) & 0xFFFFu, 0x690u);
    EXPECT_EQ(hw_chip::clk_pll_enables(), 1u);
    EXPECT_NE(hw_chip::reg_read(hw_chip::CLK_PLL) & hw_chip::CLK_PLL_LOCK, 0u);
    // 0x107 splits into 1 from bit 8 upwards, the source, and 7 in the low bits, the divider.
    EXPECT_EQ(hw_chip::reg_read(0xCB01E0), 0x107u) << "root 2: source 1, divider 7";
    EXPECT_EQ(hw_chip::reg_read(0xCB01DC) & 1u, 0u) << "its update done";
    EXPECT_EQ(hw_chip::reg_read(0xCB0158), 7u);
    EXPECT_EQ(hw_chip::reg_read(0xCB0060) & 1u, 1u) << "a branch clock on";
    EXPECT_EQ(hw_chip::reg_read(0x1E100C4), 0xFF033000u);
    EXPECT_EQ(hw_chip::reg_read(0x1E1000C), 0xFFFFFFFDu);
}

TEST_F(PcieClk, APllThatDoesNotLockIsTriedWithEachAlternativeSetting)
{
    // One miss needs two enables and two misses need three. Three misses stop the image, as the
    // next test shows, so the first setting and its alternatives make three tries in all.
    for (uint32_t misses : {1u, 2u}) {
        SCOPED_TRACE(misses);
        hw_chip::clk_reset();
        // The PLL register starts each round at 0, so the lock bit checked at the end has to come
        // from this round's bring-up.
        hw_chip::reg_write(hw_chip::CLK_PLL, 0);
        hw_chip::clk_set_pll_misses(misses);
        plat_clk_init();
        EXPECT_EQ(hw_chip::clk_pll_enables(), misses + 1);
        EXPECT_NE(hw_chip::reg_read(hw_chip::CLK_PLL) & hw_chip::CLK_PLL_LOCK, 0u);
    }
}

TEST_F(PcieClk, ARegisterThatNeverSettlesStopsTheImage)
{
    // One way for the bring-up to hang, and the function whose assert must end it. An offset of 0
    // forces no register and leaves the stop to pll_misses; the mask of the port case is not used.
    struct stop_case {
        const char *what;
        uint32_t offset;
        uint32_t mask;
        uint32_t pll_misses;
        const char *function;
    } cases[] = {
        {"switch bit 4 stays set", hw_chip::CLK_GDSC, 1u << 4, 0, "plat_clk_power_switch"},
        {"switch status bit 31 stays set", hw_chip::CLK_GDSC, 1u << 31, 0, "plat_clk_power_switch"},
        {"the port never completes", hw_chip::CLK_PORT_CTL, 0, 0, "plat_clk_port_write"},
        {"the PLL locks on no setting", 0, 0, 3, "plat_clk_pll_lock"},
        {"a clock root never updates", 0xCB00F4, 1u, 0, "plat_clk_root_update"},
        {"a divider's status stays set", 0xCB0204, 1u << 31, 0, "plat_clk_branch_wait"},
    };
    // Each case ends in an assert that stops the image, so each one gets a child of its own.
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                pcie_assert::print_on_assert();
                // The port waits for its done bit to appear, so that bit is held at 0. The other
                // forced registers are waited on until a bit clears, so their mask is passed as
                // the value too, which holds the bit at 1.
                if (c.offset == hw_chip::CLK_PORT_CTL)
                    hw_chip::clk_force(c.offset, hw_chip::CLK_PORT_DONE, 0);
                else if (c.offset != 0)
                    hw_chip::clk_force(c.offset, c.mask, c.mask);
                // Three misses use up each setting. The other cases pass 0, so the PLL locks at
                // the first try and the forced register is what stops them.
                hw_chip::clk_set_pll_misses(c.pll_misses);
                plat_clk_init();
            },
            "assert message: Asserted in platform_clk:" + std::string(c.function) + ":[0-9]+");
        EXPECT_EQ(s.file, "cmnos_assert");
    }
}

/* ---- the platform thread's loop --------------------------------------------------------- */

std::string g_ran;
// Indexed by signal bit, one entry for each of the 32 bits, and read by note_row when that bit's
// row runs.
uint32_t g_results[32];

// The argument is the bit number itself, cast to a pointer, not an address. The row appends the
// number to g_ran, which records the order of the walk, and returns the result chosen for that
// bit.
uint32_t note_row(void *arg)
{
    uint32_t bit = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
    g_ran += std::to_string(bit) + " ";
    return g_results[bit];
}

// The table order 4, 2, 9 differs from both the numeric order and the order of the raises, 9, 2,
// 4, so the recorded string can only come from walking the table.
TEST(PcieCmnosPlatLoop, RowsRunInTableOrderAndTheirResultsSteerTheWalk)
{
    // The results are given by table position, not by bit. For {0, 4, 0}, bit 4 is finished, bit 2
    // returns 4 and keeps itself, and bit 9 is never reached, so bits 2 and 9 are carried: 0x204.
    // With a 3 in the same place bit 2 is dropped and 0x200 remains.
    struct walk_case {
        const char *what;
        uint32_t results[3]; /* of the rows for bits 4, 2, 9 (table order) */
        const char *ran;
        uint32_t carried;
    } cases[] = {
        {"all go on", {0, 0, 0}, "4 2 9 ", 0},
        {"2 keeps its bit and goes on", {0, 2, 0}, "4 2 9 ", 1u << 2},
        {"1 ends the walk, the rest stays pending", {1, 0, 0}, "4 ", (1u << 2) | (1u << 9)},
        {"3 ends it as 1", {0, 3, 0}, "4 2 ", 1u << 9},
        {"4 keeps its bit and ends the walk", {0, 4, 0}, "4 2 ", (1u << 2) | (1u << 9)},
    };
    for (const walk_case &c : cases) {
        SCOPED_TRACE(c.what);
        cmnos_sig_tbl tbl = {};
        // The zeroed table has a null rows pointer, so it must be aimed at the table's own storage
        // before the first row is added.
        tbl.rows = tbl.area;
        const uint32_t order[3] = {4, 2, 9};
        for (uint32_t i = 0; i < 3; i++) {
            cmnos_thread_sig_tbl_add(
                &tbl, order[i], note_row, reinterpret_cast<void *>(static_cast<uintptr_t>(order[i])));
            g_results[order[i]] = c.results[i];
        }
        /* The raise finds the context through a pointer that outlives the
         * test, so the context does too. */
        static cmnos_plat_thread_ctx ctx;
        // Cleared for each case, because the static context would otherwise still hold the bits
        // carried over from the case before.
        ctx = {};
        ctx.sig_tbl = &tbl;
        // Has to come before the raises, since it makes ctx the context that they set their bits
        // in.
        cmnos_thread_plat_signal_init(&ctx);
        cmnos_thread_signal_raise32(9);
        cmnos_thread_signal_raise32(2);
        cmnos_thread_signal_raise32(4);
        cmnos_thread_signal_raise32(7); /* no row: never served, never carried */
        g_ran.clear();
        // One pass is run directly on the test's thread, so g_ran and g_results need no lock, and
        // the return value is the set of bits still pending.
        EXPECT_EQ(cmnos_thread_loop_once(&ctx), c.carried);
        EXPECT_EQ(g_ran, c.ran);
    }
}

TEST(PcieCmnosPlatLoop, AFullTableStopsTheImage)
{
    pcie_test::fatal_child(
        [] {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            pcie_assert::print_on_assert();
            static cmnos_sig_tbl tbl = {};
            tbl.rows = tbl.area;
            // The bound is inclusive, so the loop adds one row more than the table holds and the
            // last call has to assert. The remainder keeps the bit number below 32 whatever the
            // capacity is.
            for (uint32_t i = 0; i <= CMNOS_PLAT_SIG_ROWS; i++)
                cmnos_thread_sig_tbl_add(&tbl, i % 32, note_row, nullptr);
        },
        "assert message: Asserted in cmnos_thread:cmnos_thread_sig_tbl_add:");
}

/* ---- the service's clients ------------------------------------------------------------- */

TEST(PcieWlfwClients, FiveSlotsTakeClientsAndAnUnknownConnectionIsRefused)
{
    // The callbacks work on this global state, so the test starts from an empty one and leaves an
    // empty one behind.
    wlfw_state = wlfw_state_t{};
    void *conn[WLFW_CLIENT_SLOTS] = {};
    for (uint32_t i = 0; i < WLFW_CLIENT_SLOTS; i++) {
        ASSERT_EQ(wlfw_client_connect_cb(0x100 + i, &wlfw_state, &conn[i]), 0);
        // Slots are handed out from the front, and the connection handle is the address of the
        // slot itself.
        EXPECT_EQ(conn[i], &wlfw_state.clients[i]);
    }
    void *none = nullptr;
    EXPECT_EQ(wlfw_client_connect_cb(0x200, &wlfw_state, &none), 2) << "all five slots taken";
    EXPECT_EQ(wlfw_process_req_cb(conn[1], 0, 0x20, nullptr, 0, &wlfw_state), ZEPH_CSI_CB_NO_ERR);
    // A known connection with message 0x5C is answered as unsupported, whereas an unknown
    // connection gets the internal error below, so the two refusals can be told apart.
    EXPECT_EQ(wlfw_process_req_cb(conn[1], 0, 0x5C, nullptr, 0, &wlfw_state), ZEPH_CSI_CB_UNSUPPORTED_ERR);

    // A client that registered as the modem keeps its slot when it leaves.
    wlfw_state.clients[1].ind_reg[10] = 1;
    const uint32_t modem = WLFW_MODEM_CLIENT_ID;
    memcpy(&wlfw_state.clients[1].ind_reg[12], &modem, sizeof modem);
    wlfw_state.modem_client = 1;
    wlfw_state.num_clients = 1;
    wlfw_client_disconnect_cb(conn[1], &wlfw_state);
    EXPECT_EQ(wlfw_state.modem_client, 0u);
    EXPECT_EQ(wlfw_state.num_clients, 0u);
    // The slot's memory still exists after the disconnect, but its old handle must no longer be
    // accepted.
    EXPECT_EQ(wlfw_process_req_cb(conn[1], 0, 0x20, nullptr, 0, &wlfw_state), ZEPH_CSI_CB_INTERNAL_ERR);
    int stranger = 0;
    // A pointer that is not one of the slots, and a null one, get the same answer as the closed
    // connection.
    EXPECT_EQ(wlfw_process_req_cb(&stranger, 0, 0x20, nullptr, 0, &wlfw_state), ZEPH_CSI_CB_INTERNAL_ERR);
    EXPECT_EQ(wlfw_process_req_cb(nullptr, 0, 0x20, nullptr, 0, &wlfw_state), ZEPH_CSI_CB_INTERNAL_ERR);
    // The other four clients are still connected, so the slot just left is the only candidate, and
    // a new client must not receive it.
    EXPECT_EQ(wlfw_client_connect_cb(0x300, &wlfw_state, &none), 2) << "the modem's slot stays its own";
    wlfw_state = wlfw_state_t{};
}

/* ---- the error callbacks ---------------------------------------------------------------- */

uint32_t g_hook_macs;
// Sets one bit for each MAC. It shows which MACs were visited, not how often, since a repeated
// call sets the same bit again.
void mac_hook(uint32_t mac, uint32_t, uint32_t) { g_hook_macs |= 1u << mac; }
uint32_t g_exit_runs;
void exit_hook(uint32_t, uint32_t) { g_exit_runs++; }

TEST(PciePlatErr, TheErrorCallbackRunsSlot2ForEachMacAndTheExitHandlerRunsTheExitHooks)
{
    // Hooks are registered globally, so they are cleared before the test and again after it.
    cmnos_assert_reset();
    ASSERT_EQ(cmnos_err_hook_register(mac_hook, 2), 1);
    g_hook_macs = 0;
    plat_err_cb(0);
    // 0xF is bits 0 to 3, one call for each of the MACs 0, 1, 2 and 3.
    EXPECT_EQ(g_hook_macs, 0xFu);

    ASSERT_EQ(cmnos_pd_exit_hook_add(exit_hook), 1);
    // Cleared first, so that the 1 found afterwards must have been written by the handler.
    plat_ctx.pd_exit = 0;
    g_exit_runs = 0;
    plat_pd_exit_err_handler(0);
    EXPECT_EQ(plat_ctx.pd_exit, 1u);
    EXPECT_EQ(g_exit_runs, 1u);
    cmnos_assert_reset();
}

}  // namespace
