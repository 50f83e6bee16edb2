/*
 * The MAC interrupt end to end: a block of the hardware model's MAC
 * interrupt registers raises the MAC's line, the kernel delivers it to the
 * interrupt controller's service thread, the attachment's ISR raises the
 * bound signal bit of "WLAN RT0", whose row runs the pdev's DSR, and the
 * handler registered for the pdev's WAL bits sees them.
 *
 * The controller's service threads live for the rest of the process, so
 * the scenario runs in a child that prints what it saw and exits 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "core/dal/dalsys.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_thread.h"
#include "whal/whal_intr.h"

using ::testing::ExitedWithCode;

namespace {

/* The controller line of interrupt 15, MAC 0's first source. */
constexpr uint32_t kMacLine = 36;

kora_sem_t g_ran;
volatile uint32_t g_runs;
volatile uint32_t g_first;
char g_ran_on[32];
wal_pdev g_pdev;

uint32_t on_error(wal_pdev *pdev, uint32_t first)
{
    snprintf(g_ran_on, sizeof(g_ran_on), "%s", cmnos_thread_get_current()->name);
    g_first = first + (pdev == &g_pdev ? 10 : 0);
    return 0;
}

uint32_t on_panic(wal_pdev *, uint32_t)
{
    g_runs = g_runs + 1;
    kora_sem_up(&g_ran);
    return 0;
}

/* Waits for the panic handler; a path that never delivers ends the child
 * with what it saw instead of hanging. */
void wait_ran(void)
{
    if (kora_sem_down_timeout(&g_ran, kora_us_to_ticks(10u * 1000u * 1000u)) != KORA_EOK) {
        fprintf(stderr, "timeout: runs=%u line=%d isr15=%u\n", (unsigned)g_runs,
                (int)hw_model::line_asserted(kMacLine), (unsigned)cmnos_intr_stats_get(15)->arrivals);
        _exit(0);
    }
}

[[noreturn]] void mac_line_child(void)
{
    DALSYS_InitMod();
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, thr_test::g_soc, sizeof(thr_test::g_soc), 8,
                             CMNOS_ALLOCRAM_SOC_ARENA);
    timer_client_user_init();
    kora_mutex_init(&thr_test::g_filter_lock);
    cmnos_thread_deinit_filter_set(thr_test::filter_lock, thr_test::filter_pass);
    kora_sem_init(&thr_test::g_seq_sem, 0);
    kora_sem_init(&g_ran, 0);
    hw_model::intr_route_install();
    hw_model::mac_intr_install(0, kMacLine);
    whal_intr_forget();
    whal_intr_attach();

    /* "WLAN RT0" with the thread table's row for the MAC's first line. */
    thr_test::thread_def &d = thr_test::g_defs[WLAN_THREAD_ID_RT0];
    d = thr_test::thread_def{};
    d.id = WLAN_THREAD_ID_RT0;
    d.name = "WLAN RT0";
    d.own = {{0, wal_mac_intr_dispatch, nullptr}};
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN RT0", WLAN_THREAD_ID_RT0, 100, 4096, thr_test::thread_init, 0, 0);
    cmnos_threads_start_wait();
    wal_intr_bind(WAL_PDEV_INTR_LINE0, cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0), 0);
    hwio_write(CMNOS_INTR_ROUTE_REG(0), 0xFFFFFFFFu);
    cmnos_intr_module_init();

    /* The pdev attach's part. */
    g_pdev.mac_id = 0;
    pdev_intr_attach(&g_pdev, 32);
    wal_pdev_register_intr_handler(&g_pdev, 1u << 9, on_error);
    wal_pdev_register_intr_handler(&g_pdev, 1u << 31, on_panic);
    hwio_write(0xE5A89204u, 1u << 7);
    hwio_write(hw_model::mac_intr_blk_enable(0, 7), 0xFFFFFFFFu);

    /* PDG's status in the MAC window's PMCMN family. */
    if (!hw_model::raise(0xE5A8901Cu, 0x0004))
        _exit(1);
    wait_ran();
    /* the DSR acknowledged the block: the model lowered the line */
    fprintf(stderr,
            "runs=%u on=<%s> first=%u panic7=0x%x rec7=0x%x/0x%x line=%d isr15=%u\n",
            (unsigned)g_runs,
            g_ran_on,
            (unsigned)g_first,
            (unsigned)whal_intr_state_get(0)->new_panic[7],
            (unsigned)whal_mac_int_state_get(0)->panic[7],
            (unsigned)whal_mac_int_state_get(0)->err[7],
            (int)hw_model::line_asserted(kMacLine),
            (unsigned)cmnos_intr_stats_get(15)->arrivals);
    /* a second arrival, after the first was served */
    hw_model::mac_intr_raise_block(0, 7, 0x2000);
    wait_ran();
    fprintf(stderr, "second: runs=%u acc7=0x%x count7=%u\n", (unsigned)g_runs,
            (unsigned)whal_intr_state_get(0)->acc_panic[7], (unsigned)whal_intr_state_get(0)->panic_count[7]);
    _exit(0);
}

TEST(WalIntrE2e, MacLineRunsTheDsrOnWlanRt0AndThePdevHandlersSeeTheirBits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(mac_line_child(),
                ExitedWithCode(0),
                "runs=1 on=<WLAN RT0> first=11 panic7=0x4 rec7=0x4/0x4 line=0 isr15=1\n"
                "second: runs=2 acc7=0x2004 count7=2\n");
}

}  // namespace
