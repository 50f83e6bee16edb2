/*
 * Baseband component commands of the PHY/RF layer.
 *
 * platform_deinit resets the baseband on the platform thread after the
 * WLAN threads are gone; the call must return.  This first form has no
 * baseband object to hand the command to, so it returns at once; the
 * PHY/RF layer's own work completes it.
 */
#include "wal/phyrf_bb.h"

void hcaBbCmd_reset_52E(void)
{
}

/* Until the baseband object answers queries, it reports no capability. */
uint32_t hca_bb_query_caps(void)
{
    return 0;
}
