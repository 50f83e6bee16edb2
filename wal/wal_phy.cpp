/*
 * The WAL PHY device's context queries.
 *
 * Called on the WLAN threads by the layers that describe the radios to the
 * host.  This first form knows only the PHY's index and the frequency
 * ranges every PHY of this chip covers; the PHY device attach completes it
 * from the board data.
 */
#include "wal/wal_phy.h"

#include <cstddef>

#define WAL_PHY_COUNT 3u

int wal_phy_get_ctx_param(uint32_t phy, uint32_t *out)
{
    if (phy >= WAL_PHY_COUNT || out == nullptr)
        return -1;
    for (uint32_t i = 1; i < WAL_PHY_CTX_PARAM_WORDS; i++)
        out[i] = 0;
    out[offsetof(wal_phy_ctx_param, phy_id) / 4] = phy;
    return 0;
}

/* No debug-log buffers exist before the PHY debug log does: nothing to attach. */
void wal_phy_dev_attach_dbglog(void)
{
}

/* No PHY of this chip reports smart antenna until the PHY attach says so. */
uint32_t wal_phy_smart_antenna_supported(wal_pdev *wp)
{
    (void)wp;
    return 0;
}
