/*
 * The PHY/RF layer's per-PHY context: the record the MAC handle points at
 * (whal_dev phy_ctx) and through which the WHAL and the coexistence
 * commands reach the RF transceiver of a PHY.
 *
 * The records are static, one per PHY, and live for the life of the image.
 * Their first byte is the PHY id; the PHY/RF layer keeps the rest.
 */
#pragma once

#include <cstdint>

/* PHYs of this image: the one behind MAC 0. */
#define PHYRF_MAX_PHYS 1u

struct phyrf_phy_ctx {
    uint8_t phy_id;   /* indexes the PHY layer's per-PHY settings */
};

/* The context of PHY phy_id, or null for a PHY this image does not have. */
phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id);
