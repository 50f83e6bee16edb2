/*
 * The whole interrupt path: a radio line of the hardware model, the
 * kernel's delivery, the interrupt controller's service thread, the
 * attachment's ISR and statistics, the WLAN thread's signal bit and the
 * handler bound to it.
 *
 * The controller's service threads live for the rest of the process, so
 * each scenario runs in a child of its own that prints what it saw and
 * ends with exit code 0.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/dal/dal_interrupt.h"
#include "core/dal/dalsys.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"

using ::testing::ExitedWithCode;

namespace {

kora_sem_t g_ran;
volatile uint32_t g_runs;
char g_ran_on[32];

/* "WLAN BE" bit 0: what the MAC's main interrupt handler does first,
 * lowering the source, then reports where it ran. */
uint32_t be_bit0(void *)
{
    hw_model::deassert_line(53);
    snprintf(g_ran_on, sizeof(g_ran_on), "%s", cmnos_thread_get_current()->name);
    g_runs = g_runs + 1;
    kora_sem_up(&g_ran);
    return CMNOS_SIG_RES_CONTINUE;
}

/* Brings up the framework, the model's routing block, one "WLAN BE"
 * thread (id 2) with its bit-0 row and the binding of interrupt 9 to it,
 * then the attachment's module init. */
cmnos_thread_blk *bring_up(void)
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
    hw_model::poke(INTR_ROUTE_GROUP_BASE, 0);

    thr_test::thread_def &d = thr_test::g_defs[2];
    d = thr_test::thread_def{};
    d.id = 2;
    d.name = "WLAN BE";
    d.own = {{0, be_bit0, nullptr}};
    cmnos_threads_init(1);
    cmnos_thread_create("WLAN BE", 2, 100, 4096, thr_test::thread_init, 0, 0);
    cmnos_threads_start_wait();
    cmnos_thread_blk *be = cmnos_thread_get_by_id(2);
    cmnos_thread_irq_bind(9, be, 0);

    hwio_write(CMNOS_INTR_ROUTE_REG(0), 0xFFFFFFFFu);
    cmnos_intr_module_init();
    return be;
}

[[noreturn]] void line53_child(void)
{
    bring_up();
    hw_model::assert_line(53);
    kora_sem_down(&g_ran);
    const cmnos_intr_stats *s = cmnos_intr_stats_get(9);
    fprintf(stderr, "runs=%u on=<%s> isr9=%u total=%u hist0=%u route0=0x%08x route3=0x%08x\n",
            (unsigned)g_runs, g_ran_on, (unsigned)s->arrivals,
            (unsigned)cmnos_intr_glob_stats_get()->total, (unsigned)cmnos_intr_glob_stats_get()->hist[0].id,
            (unsigned)hw_model::intr_route_get(0), (unsigned)hw_model::intr_route_get(3));
    /* A second arrival, after the thread acknowledged the first. */
    hw_model::assert_line(53);
    kora_sem_down(&g_ran);
    fprintf(stderr, "second: runs=%u isr9=%u mac_id=%u timer=%d\n", (unsigned)g_runs,
            (unsigned)cmnos_intr_stats_get(9)->arrivals, (unsigned)wal_intr_mac_main_id,
            cmnos_intr_time_dev_get() != nullptr);
    _exit(0);
}

TEST(CmnosIntrE2e, Line53ReachesTheWlanBeBit0HandlerThroughTheId9Isr)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(line53_child(), ExitedWithCode(0),
                "runs=1 on=<WLAN BE> isr9=1 total=1 hist0=9 route0=0xfffffffe route3=0x48418040\n"
                "second: runs=2 isr9=2 mac_id=9 timer=1\n");
}

[[noreturn]] void private_ist_child(void)
{
    bring_up();
    uint32_t route0 = hw_model::intr_route_get(0);
    int r = cmnos_intr_attach(11, nullptr);
    int32_t prio = -1;
    uint32_t stack = 0;
    for (const kora_sim::thread_info &t : kora_sim::threads()) {
        if (t.name == "WLAN_IST35") {
            prio = t.priority;
            stack = t.stack_size;
        }
    }
    uint32_t trigger = 0;
    DalInterruptController_GetInterruptTrigger(cmnos_intr_ist_handle_get(1), 35, &trigger);
    fprintf(stderr, "attach=%d ist=%u prio=%d stack=%u trigger=%u route0bit0=%u\n", r,
            (unsigned)((cmnos_intr_cfg_get(11)->flags >> 8) & 0x3F), (int)prio, (unsigned)stack,
            (unsigned)trigger, (unsigned)(route0 & 1));
    _exit(0);
}

TEST(CmnosIntrE2e, Id11RunsInAPrivateIstWithPriority1And4KStack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(private_ist_child(), ExitedWithCode(0),
                "attach=0 ist=1 prio=1 stack=4096 trigger=2 route0bit0=0\n");
}

}  // namespace
