/*
 * The WAL services of a UMAC recovery (see wal_umac_reset.h).
 */
#include "wal/wal_umac_reset.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "wal/umac_recovery.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {
wal_umac_reset_state g_umac_reset;
}

wal_umac_reset_state *wal_umac_reset_state_get(void) { return &g_umac_reset; }

void wal_umac_reset_state_clear(void)
{
    void (*steps)(void) = g_umac_reset.reset_steps;
    memset(&g_umac_reset, 0, sizeof(g_umac_reset));
    g_umac_reset.reset_steps = steps;
}

void wal_dev_global_reset_umac(wal_pdev *pdev)
{
    g_umac_reset.whal_global_reset_flag = 1;
    if (pdev != nullptr && pdev->mac_id < 32)
        g_umac_reset.global_reset_pdev_bitmap |= 1u << pdev->mac_id;
    g_umac_reset.global_resets++;
}

void wal_soc_global_reset_run(void)
{
    if (g_umac_reset.reset_steps != nullptr)
        g_umac_reset.reset_steps();
}

void wal_soc_reset_step_register(void (*steps)(void)) { g_umac_reset.reset_steps = steps; }

void wal_rt_pause(uint32_t reason)
{
    g_umac_reset.rt_pause_reason = reason;
    g_umac_reset.rt_pause_raised = 1;
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(WLAN_THREAD_ID_RT0);
    if (rt != nullptr)
        cmnos_thread_signal_raise(&rt->sig_obj, WAL_RT_PAUSE_SIG);
}

uint32_t wal_rt_pause_serve(void)
{
    if (g_umac_reset.rt_pause_raised == 0)
        return 0;
    g_umac_reset.rt_pause_raised = 0;
    g_umac_reset.pauses_served++;
    wal_soc_global_reset_run();
    wal_pdev_resume(wal_soc_get_pdev(0));
    return 1;
}

void wal_pdev_resume(wal_pdev *pdev)
{
    if (g_umac_reset.rt_pause_reason != WAL_RT_PAUSE_UMAC_RECOVERY)
        return;
    g_umac_reset.rt_pause_reason = 0;
    wal_umac_recovery_post_reset_start(pdev);
}

void wal_pdev_reset_resume(wal_pdev *pdev)
{
    (void)pdev;
    g_umac_reset.resumes++;
}

void wal_tx_pdev_umac_recovery_cleanup(wal_pdev *pdev)
{
    (void)pdev;
    g_umac_reset.tx_cleanups++;
}

void wal_tqm_peer_queues_reinit(wal_peer *peer)
{
    (void)peer;
    g_umac_reset.peer_reinits++;
}
