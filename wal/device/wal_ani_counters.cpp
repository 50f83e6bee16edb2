/*
 * The MAC counters the PHY/RF layer's ANI loop polls: the pdev attach
 * hands the loop a read of the WHAL's counters (cycles, transmit and
 * receive time) for the pdev's PHY.  One pdev per image; the read runs
 * on the PHY/RF thread like the loop.
 */
#include "wal/wal_ani_counters.h"

#include "phy/phyrf_ani.h"
#include "whal/whal_cca.h"

namespace {

const whal_dev *g_ani_whal;

/* Indices of the WHAL's CCA counter record. */
constexpr uint32_t k_tx = 0, k_rx = 1, k_cycles = 8;

uint32_t read_counters(phyrf_phy_ctx *phy, phyrf_ani_mac_counters *out)
{
    (void)phy;
    uint32_t c[WHAL_CCA_COUNTERS];
    if (g_ani_whal == nullptr || whalGetCCACounters_itr(g_ani_whal, c) != 0)
        return 1;
    out->cycle = c[k_cycles];
    out->tx = c[k_tx];
    out->rx = c[k_rx];
    return 0;
}

}  // namespace

void wal_ani_counters_attach(const whal_dev *whal)
{
    g_ani_whal = whal;
    phyrf_ani_set_mac_reader(whal != nullptr ? read_counters : nullptr);
}
