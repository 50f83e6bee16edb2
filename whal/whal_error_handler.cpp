/*
 * MAC error and panic handling.  The DMAC-common summary record exists, all
 * zero: no collector fills it, so no panic is ever pending; the per-MAC
 * error statistics count flush failures.
 */
#include "whal/whal_error_handler.h"

#include "whal/whal_dev.h"

namespace {
whal_dmcmn_int_state g_dmcmn_int_state;
whal_mac_err_stats g_mac_err_stats[WHAL_MAX_MACS];
}  // namespace

whal_mac_err_stats *whal_mac_err_stats_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_mac_err_stats[mac_id] : nullptr;
}

whal_dmcmn_int_state *whal_dmcmn_int_state_get(void)
{
    return &g_dmcmn_int_state;
}

uint32_t whal_cfg_flags2 = WHAL_CFG_FLAGS2_DEFAULT;
