/*
 * Coexistence limits on WLAN transmit power: the per-band limits the
 * coexistence layer sets and the clamp the transmit power set-up applies.
 */
#include "whal/whal_coex.h"

namespace {

whal_coex_ctx g_coex_ctx;
whal_coex_cfg g_coex_cfg = {WHAL_COEX_BAND_UNKNOWN};

}  // namespace

whal_coex_ctx *whal_coex_ctx_get(void) { return &g_coex_ctx; }
whal_coex_cfg *whal_coex_cfg_get(void) { return &g_coex_cfg; }

void whal_coex_limit_tx_power(int16_t *power, uint32_t flag)
{
    const uint32_t band = g_coex_cfg.coex_band;
    if (flag != 0 || power == nullptr || band >= WHAL_COEX_BANDS || g_coex_ctx.tx_limit_en[band] == 0)
        return;
    if (g_coex_ctx.tx_limit[band] < *power)
        *power = g_coex_ctx.tx_limit[band];
}

void whal_coex_limits_reset(void)
{
    g_coex_ctx = whal_coex_ctx{};
    g_coex_cfg.coex_band = WHAL_COEX_BAND_UNKNOWN;
}
