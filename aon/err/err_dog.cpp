/*
 * The watchdog: enabled at start-up (list 1), kicked every 200 ms by the
 * defer-kick timer and by the error path.  Its bark interrupt takes the
 * error path; its final stage (the bite) is set at the end of the final
 * wait and by crash injection.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "kora/aon/aonk.h"

namespace {

aonk_timer g_defer_kick;
int g_enabled;

void defer_kick(void *) { dog_kick(); }

void bark_isr(void *) { ERR_FATAL("Dog Bark ISR fired %d ", aonk_reg_read(aon_hw::WDOG_BARK_STATUS), 0, 0); }

}  // namespace

void dog_kick(void)
{
    if (g_enabled)
        aonk_reg_write_fx(aon_hw::WDOG_KICK, 1);
}

void dog_final_stage(void)
{
    if (!g_enabled)
        return;
    dog_kick();
    aonk_reg_write_fx(aon_hw::WDOG_CTL, aon_hw::WDOG_CTL_ENABLE | aon_hw::WDOG_CTL_FINAL_STAGE);
    dog_kick();
}

void dog_init(void)
{
    if (aonk_irq_register(aon_hw::IRQ_WDOG_BARK, bark_isr, nullptr) != AONK_OK)
        ERR_FATAL("Dog failed to register with interrupt controller", 0, 0, 0);
    g_enabled = 1;
    aonk_reg_write_fx(aon_hw::WDOG_CTL, aon_hw::WDOG_CTL_ENABLE);
    dog_kick();
    if (aonk_timer_def(&g_defer_kick, "dog_defer_kick", defer_kick, nullptr) != AONK_OK)
        ERR_FATAL("Dog defer_kick_timer def failed", 0, 0, 0);
    if (aonk_timer_set(&g_defer_kick, 200000, 200000) != AONK_OK)
        ERR_FATAL("Dog defer_kick_timer set failed", 0, 0, 0);
}
