/*
 * The PHY device layer's feature switch (see phy_dev.h).  Called on the
 * pdev's WLAN thread only.
 */
#include "phy/phy_dev.h"
#include "phy/phy_dev_testing.h"

static phy_dev_feature_rec g_phy_dev_feature;

void phy_dev_feature_set(uint32_t mac_id, uintptr_t mac_base, uint32_t index, uint32_t on)
{
    g_phy_dev_feature.calls++;
    g_phy_dev_feature.mac_id = mac_id;
    g_phy_dev_feature.mac_base = mac_base;
    g_phy_dev_feature.index = index;
    g_phy_dev_feature.on = on;
}

const phy_dev_feature_rec *phy_dev_feature_last(void) { return &g_phy_dev_feature; }

void phy_dev_feature_reset(void) { g_phy_dev_feature = phy_dev_feature_rec{}; }
