/*
 * The host interface's top level: the mode word, the operation table, its
 * start, and the stop when the WLAN mode goes off.
 *
 * platform_init sets the mode word to 9 on the platform thread; the MAC
 * core's work-loop init then calls htc_hif_start, which fills the
 * operation table that HTC calls through from then on.  platform_deinit
 * calls hif_stop(0) on the platform thread once the WLAN threads are
 * deleted: every pipe's copy engine is torn down there, so no copy-engine
 * interrupt stays bound to a thread that no longer exists.  It must return;
 * its result is not used.
 *
 * Locking rule: the table and the mode word are written on the platform
 * thread before any WLAN thread runs and only read afterwards.
 */
#include "hostif/hif/hif.h"

#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif_ce.h"

uint32_t plat_hif_mode;
hif_ops g_hif_ops;

void htc_hif_start(void)
{
    if (plat_hif_mode != PLAT_HIF_MODE_CE)
        return;
    hif_ce_ops_fill(&g_hif_ops);
    genpipe_register();
}

void hif_stop(uint32_t arg)
{
    (void)arg;
    hif_ctx *ctx = hif_ce_ctx_get();
    if (ctx == nullptr)
        return;
    hif_ce_shutdown(ctx);
    genpipe_clear();
}
