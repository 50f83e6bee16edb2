/*
 * MAC error and panic handling.  For now only the DMAC-common summary record
 * exists, all zero: no collector fills it yet, so no panic is ever pending.
 */
#include "whal/whal_error_handler.h"

namespace {
whal_dmcmn_int_state g_dmcmn_int_state;
}

whal_dmcmn_int_state *whal_dmcmn_int_state_get(void)
{
    return &g_dmcmn_int_state;
}

uint32_t whal_cfg_flags2 = WHAL_CFG_FLAGS2_DEFAULT;
