/*
 * Rate control's attach.
 *
 * The WLAN module init calls rc_attach once on "WLAN RT0".  This form only
 * records the call: the descriptor, the per-vdev and per-peer pools and
 * every pdev's operation table come with rate control itself.
 */
#include "sched/ratectrl.h"

static uint32_t rc_forced_result;
static uint32_t rc_attaches;
static uint32_t rc_last_host_rc;

uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc)
{
    (void)dev;
    rc_last_host_rc = num_host_rc;
    if (rc_forced_result != 0)
        return rc_forced_result;
    rc_attaches++;
    return 0;
}

void rc_attach_result_set(uint32_t status)
{
    rc_forced_result = status;
}

uint32_t rc_attach_count(void)
{
    return rc_attaches;
}

uint32_t rc_attach_last_host_rc(void)
{
    return rc_last_host_rc;
}
