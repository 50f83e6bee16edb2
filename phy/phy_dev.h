/*
 * The PHY device layer's feature switch, as the pdev monitor uses it.
 *
 * The pdev monitor's pass on the pdev's WLAN thread switches the PHY
 * feature on when asked and off again once the channel has been idle; the
 * switch records each call (the MAC, its register base, the feature index
 * and the state) and programs no PHY register.
 */
#pragma once

#include <cstdint>

void phy_dev_feature_set(uint32_t mac_id, uintptr_t mac_base, uint32_t index, uint32_t on);

struct phy_dev_feature_rec {
    uint32_t calls;
    uint32_t mac_id;
    uintptr_t mac_base;
    uint32_t index;
    uint32_t on;
};
const phy_dev_feature_rec *phy_dev_feature_last(void);
