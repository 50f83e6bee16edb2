/*
 * A HWSCH panic end to end: the per-MAC block of the hardware model raises
 * the MAC's line, the DSR runs on "WLAN RT0" and records the panic, the
 * pdev's interrupt 31 runs wal_pdev_mac_panic_hdlr, which logs the
 * watchdog, acknowledges the block and asks the reset funnel for a pdev
 * reset, whose message 32 reaches "WLAN RT0".
 *
 * The controller's service threads live for the rest of the process, so
 * the scenario runs in a child that prints what it saw and exits 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/dal/dalsys.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_intr.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_mac_panic_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_thread.h"
#include "whal/whal_dev.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"

using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kMacLine = 36;
constexpr uint32_t kWindow = 0xE5A80000u;

kora_sem_t g_reset_msg;
volatile uint32_t g_msg_mode = 0xFFu, g_msg_reason = 0xFFu;
char g_msg_on[32];
wal_pdev g_pdev;
whal_dev g_whal;

void on_reset_msg(void *, uint64_t p1, uint32_t, uint32_t p3)
{
    snprintf(g_msg_on, sizeof(g_msg_on), "%s", cmnos_thread_get_current()->name);
    g_msg_mode = (uint32_t)p1;
    g_msg_reason = p3;
    kora_sem_up(&g_reset_msg);
}

[[noreturn]] void hwsch_panic_child(void)
{
    DALSYS_InitMod();
    cmnos_allocram_arena_set(
        CMNOS_ALLOCRAM_SOC_ARENA, thr_test::g_soc, sizeof(thr_test::g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    timer_client_user_init();
    kora_mutex_init(&thr_test::g_filter_lock);
    cmnos_thread_deinit_filter_set(thr_test::filter_lock, thr_test::filter_pass);
    kora_sem_init(&thr_test::g_seq_sem, 0);
    kora_sem_init(&g_reset_msg, 0);
    hw_model::intr_route_install();
    hw_model::mac_intr_install(0, kMacLine);
    whal_intr_forget();
    whal_intr_attach();
    wal_mac_panic_reset();

    thr_test::thread_def &d = thr_test::g_defs[WLAN_THREAD_ID_RT0];
    d = thr_test::thread_def{};
    d.id = WLAN_THREAD_ID_RT0;
    d.name = "WLAN RT0";
    d.own = {{0, wal_mac_intr_dispatch, nullptr}};
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN RT0", WLAN_THREAD_ID_RT0, 100, 4096, thr_test::thread_init, 0, 0);
    cmnos_threads_start_wait();
    cmnos_thread_msg_handler_set(WAL_DEV_RESET_MSG_ID, on_reset_msg, nullptr);
    wal_intr_bind(WAL_PDEV_INTR_LINE0, cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0), 0);
    hwio_write(CMNOS_INTR_ROUTE_REG(0), 0xFFFFFFFFu);
    cmnos_intr_module_init();

    /* The pdev attach's part: interrupt 31 runs the panic handler. */
    g_whal.mac_id = 0;
    g_whal.regs = kWindow;
    g_pdev.mac_id = 0;
    g_pdev.whal = &g_whal;
    kora_mutex_init(&g_pdev.reset_lock);
    pdev_intr_attach(&g_pdev, 32);
    wal_pdev_mac_panic_bind(&g_pdev);
    hwio_write(kWindow + WHAL_PMCMN_SUMMARY_ENABLE, 1u << WHAL_MAC_INT_HWSCH);
    hwio_write(hw_model::mac_intr_blk_enable(0, WHAL_MAC_INT_HWSCH), 0xFFFFFFFFu);
    /* The scheduler's index registers as a stuck watchdog leaves them. */
    hwio_write(kWindow + WHAL_HWSCH_R_IX0, 0x40);
    hwio_write(kWindow + WHAL_HWSCH_R_IX1, 0x86);

    const uint32_t seq = wlan_log_mem_written();
    hw_model::mac_intr_raise_block(0, WHAL_MAC_INT_HWSCH, 0x4);
    if (kora_sem_down_timeout(&g_reset_msg, kora_us_to_ticks(10u * 1000u * 1000u)) != KORA_EOK) {
        fprintf(stderr, "timeout: requests=%u\n", (unsigned)wal_dev_reset_last_req()->count);
        _exit(0);
    }
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) &&
            strcmp(wlan_log_desc_at(r.desc_index)->fmt,
                   "HWSCH WDOG error interrupt on PDEV ID-%d, mask 0x%x, reset 0x%x, total count 0x%x\n") == 0)
            fprintf(
                stderr, "log pdev=%u mask=0x%x reset=0x%x count=0x%x\n", r.args[0], r.args[1], r.args[2], r.args[3]);
    }
    fprintf(stderr,
            "msg32 on=<%s> mode=%u reason=%u inprog=0x%x ack=0x%x/0x%x line=%d hwsch=%u ix=0x%x/0x%x\n",
            g_msg_on,
            (unsigned)g_msg_mode,
            (unsigned)g_msg_reason,
            (unsigned)g_pdev.reset_inprog,
            (unsigned)whal_intr_state_get(0)->new_panic[WHAL_MAC_INT_HWSCH],
            (unsigned)whal_mac_int_state_get(0)->panic[WHAL_MAC_INT_HWSCH],
            (int)hw_model::line_asserted(kMacLine),
            (unsigned)wal_pdev_panic_stats_get(&g_pdev)->cnt[WAL_PANIC_CNT_HWSCH],
            hwio_read(kWindow + WHAL_HWSCH_R_IX0),
            hwio_read(kWindow + WHAL_HWSCH_R_IX1));
    _exit(0);
}

TEST(WalMacPanicE2e, HwschPanicRunsOnWlanRt0AndReachesTheResetFunnel)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hwsch_panic_child(),
                ExitedWithCode(0),
                "log pdev=0 mask=0x4 reset=0x5 count=0x1\n"
                "msg32 on=<WLAN RT0> mode=6 reason=0 inprog=0x40 ack=0x0/0x0 line=0 hwsch=1 ix=0x3ffff/0xffff\n");
}

}  // namespace
