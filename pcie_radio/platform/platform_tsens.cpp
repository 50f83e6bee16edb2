/*
 * The platform's thermal client of the PCIe-radio image (see
 * platform_tsens.h).  Runs on the platform thread only.
 */
#include "pcie_radio/platform/platform_tsens.h"

#include "pcie_radio/platform/platform_ctx.h"

namespace {
uint32_t g_defaults;
uint32_t g_timer;
}  // namespace

void plat_tsens_set_default_thresholds(void) { g_defaults++; }

void plat_tsens_timer_handler(void) { g_timer++; }

uint32_t plat_tsens_timer_sig(void *arg)
{
    (void)arg;
    plat_progress_set(&plat_ctx.progress, 31);
    plat_tsens_timer_handler();
    plat_progress_set(&plat_ctx.progress, 32);
    return 0;
}

uint32_t plat_tsens_default_calls(void) { return g_defaults; }
uint32_t plat_tsens_timer_calls(void) { return g_timer; }
