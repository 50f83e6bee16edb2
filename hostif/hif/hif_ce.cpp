/*
 * HIF over copy engines: the operations table of the copy-engine layer.
 *
 * The copy-engine layer registers its operations when it starts; the
 * "WLAN_HIF", "WLAN RT0" and "WLAN BE" thread inits call the service-handler
 * query once per pipe they serve, on their own thread during start-up, and
 * bind the result to the pipe's signal bit.  The query must never return
 * null: a null row handler would fault inside the thread loop.
 *
 * This first form serves every pipe with one handler that has nothing to
 * move yet; the copy-engine layer's own work completes this module.
 */
#include "hostif/hif/hif_ce.h"

namespace {

cmnos_sig_handler_t hif_ce_builtin_query(uint32_t pipe)
{
    (void)pipe;
    return hif_ce_pipe_service;
}

const hif_ce_ops g_hif_ce_builtin_ops = {hif_ce_builtin_query};
const hif_ce_ops *g_hif_ce_ops = &g_hif_ce_builtin_ops;

}  // namespace

uint32_t hif_ce_pipe_service(void *pipe)
{
    (void)pipe;
    return CMNOS_SIG_RES_CONTINUE;
}

void hif_ce_ops_register(const hif_ce_ops *ops)
{
    g_hif_ce_ops = ops != nullptr ? ops : &g_hif_ce_builtin_ops;
}

const hif_ce_ops *hif_ce_ops_get(void)
{
    return g_hif_ce_ops;
}

cmnos_sig_handler_t hif_ce_service_handler_get(uint32_t pipe)
{
    return g_hif_ce_ops->service_handler_get(pipe);
}
