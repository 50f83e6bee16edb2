/*
 * The SOL line ("err_sol"): a low level on the SOL GPIO means the system
 * wants the core stopped.  The handler runs on the idle context; a low
 * line marks that SOL fired (the final wait then ends at once) and takes
 * the error path; a high line changes nothing.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "kora/aon/aonk.h"

namespace {

int g_fired;

void sol_isr(void *)
{
    uint32_t level = aonk_reg_read(aon_hw::gpio_in(aon_hw::GPIO_SOL));
    if (level > 1u)
        ERR_FATAL("SOL GPIO status read failure", level, 0, 0);
    if (level != 0)
        return;
    g_fired = 1;
    ERR_FATAL("SOL GPIO ISR triggered", 0, 0, 0);
}

}  // namespace

int err_sol_fired(void) { return g_fired; }

void err_sol_init(void)
{
    if (aonk_irq_register(aon_hw::IRQ_GPIO0 + aon_hw::GPIO_SOL, sol_isr, nullptr) != AONK_OK)
        ERR_FATAL("GPIO ISR reg failed", 0, 0, 0);
    aonk_reg_write_fx(aon_hw::GPIO_INT_CFG0 + 4 * aon_hw::GPIO_SOL, aon_hw::TRIGGER_LOW);
}
