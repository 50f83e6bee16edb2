/*
 * The transmit configuration words' reader the WAL registers
 * (whal_xmit_txpower.h).
 */
#include "whal/whal_xmit_txpower.h"

// Static storage starts this pointer as null. The query copies it once, so its null test and its
// call use the same reader even if registration changes it meanwhile.
static whal_xmit_txpower_cfg_fn whal_txpower_cfg_fn;

void whal_xmit_txpower_cfg_register(whal_xmit_txpower_cfg_fn fn) { whal_txpower_cfg_fn = fn; }

whal_xmit_txpower_cfg_fn whal_xmit_txpower_cfg_reader(void) { return whal_txpower_cfg_fn; }

uint32_t whal_xmit_txpower_cfg(uint32_t mac_id, uint32_t sel)
{
    const whal_xmit_txpower_cfg_fn fn = whal_txpower_cfg_fn;
    return fn != nullptr ? fn(mac_id, sel) : 0u;
}
