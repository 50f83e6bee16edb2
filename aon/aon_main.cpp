/*
 * The always-on firmware's entry and start-up.
 *
 * The kernel calls main on its root context.  main registers the final
 * wait as the kernel's fatal notification handler, creates "main_task"
 * (priority 1, 1024-byte stack) and registers the exception handler;
 * "main_task" runs aon_rcinit_run and ends.  Every step's entry address
 * is stored in aon_rcinit_current_step (and the chip's progress word)
 * before the step runs; a step that fails stops the core through the
 * error path, so the word names it.  The MHI device core's step is
 * aon/mhi/, the sleep manager's aon/sleep/.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/aon_rcinit.h"
#include "aon/err/err.h"
#include "aon/mhi/mhi.h"
#include "aon/pcie/pcie_target.h"
#include "aon/sleep/nsleep.h"
#include "kora/aon/aonk.h"

uint32_t aon_rcinit_current_step;
uint32_t aon_rcinit_stage;

namespace {

int g_platform_ready;

void save_noop(void) {}
void restore_noop(void) {}

void set_stage(uint32_t stage)
{
    aon_rcinit_stage = stage;
    aonk_reg_write_fx(aon_hw::RCINIT_STAGE, stage);
}

void run_step(void (*step)(void))
{
    aon_rcinit_current_step = AON_PTR(step);
    aonk_reg_write_fx(aon_hw::RCINIT_STEP, aon_rcinit_current_step);
    step();
}

void main_task(void *)
{
    aon_rcinit_run();
    aonk_thread_exit();
}

constexpr uint32_t MSST6_LINE = aon_hw::IRQ_GPIO0 + aon_hw::GPIO_MSST6_WAKEUP;

void msst6_wakeup_isr(void *) { AON_LOG("wlsx_msst6_wakeup interrupt"); }

}  // namespace

/* The pin driver: every pin the firmware watches is an input. */
void tlmm_init(void)
{
    const uint32_t pins[] = {
        aon_hw::GPIO_PERST, aon_hw::GPIO_WAKE, aon_hw::GPIO_CLKREQ, aon_hw::GPIO_SOL, aon_hw::GPIO_MSST6_WAKEUP};
    for (uint32_t g : pins)
        aonk_reg_write(aon_hw::TLMM_BASE + g * aon_hw::TLMM_STEP, 0);
}

void timetick_Init(void)
{
    if (aonk_save_restore_register(save_noop, restore_noop) != AONK_OK)
        ERR_FATAL("timetick_Init: Kora save/restore registration failed", 0, 0, 0);
}

/* The platform's steps of list 1 and its kernel object: nothing of the
 * chip needs them in this program; each returns at once. */
void aon_platform_early_init(void) {}

void err_services_init(void) { err_noc_init(); }

void aon_platform_kobj_init(void) {}

/* The always-on interrupt controller: every line starts without handler. */
void AONInt_Init(void)
{
    int enabled;
    if (aonk_irq_state(aon_hw::IRQ_GPIO0, &enabled) < 0)
        ERR_FATAL("AONInt_Init failed", 0, 0, 0);
}

void aon_platform_mid_init(void) {}

void aon_platform_late_init(void) {}

void aon_pcie_init_step(void) { pcie_init(); }

void aon_msst6_wakeup_init(void)
{
    aonk_reg_write(aon_hw::TLMM_BASE + aon_hw::GPIO_MSST6_WAKEUP * aon_hw::TLMM_STEP, 0);
    if (aonk_irq_register(MSST6_LINE, msst6_wakeup_isr, nullptr) != AONK_OK)
        ERR_FATAL("wlsx_msst6_wakeup interrupt registration failed", 0, 0, 0);
    aonk_reg_write_fx(aon_hw::GPIO_INT_CFG0 + 4 * aon_hw::GPIO_MSST6_WAKEUP, aon_hw::TRIGGER_HIGH);
    if (aonk_irq_enable(MSST6_LINE, 0) != AONK_OK)
        ERR_FATAL("Unable to disable the interrupt wlsx_msst6_wakeup_irq", 0, 0, 0);
}

void aon_rcinit_run(void)
{
    static void (*const list1[])(void) = {
        tlmm_init,
        timetick_Init,
        aon_platform_early_init,
        dog_init,
        err_services_init,
        aon_platform_kobj_init,
        AONInt_Init,
        nSleep_init,
        aon_platform_mid_init,
        err_sol_init,
        ABT_Init,
        aon_platform_late_init,
    };
    static void (*const list2[])(void) = {aon_pcie_init_step, mhi_init};
    for (auto step : list1)
        run_step(step);
    set_stage(1);
    g_platform_ready = 1;
    set_stage(3);
    for (auto step : list2)
        run_step(step);
    set_stage(4);
    run_step(err_inject_init);
    set_stage(5);
    run_step(aon_msst6_wakeup_init);
    aon_rcinit_current_step = 0;
    aonk_reg_write_fx(aon_hw::RCINIT_STEP, 0);
    set_stage(9);
}

int main(void)
{
    if (aonk_fatal_handler_register(err_final_wait) != AONK_OK)
        ERR_FATAL("Could not register kora fatal notification handler", 0, 0, 0);
    void *stack = aonk_malloc(1024);
    if (stack == nullptr)
        ERR_FATAL("main_task stack malloc failed", 0, 0, 0);
    if (aonk_thread_create("main_task", 1, stack, 1024, main_task, nullptr) < 0)
        ERR_FATAL("main_task create failed", 0, 0, 0);
    if (aonk_exception_handler_register(err_exception_handler) != AONK_OK)
        ERR_FATAL("Failed to register exception handler", 0, 0, 0);
    return 0;
}
