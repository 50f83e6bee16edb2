/*
 * The PHY records of the PCIe-radio image: one per PHY, naming the base of
 * its register window (0 until the PHY is attached).  The MAC layer's
 * register-dump programs read PHY 0's base.
 */
#pragma once

#include <cstdint>

#define PHYRF_PHYS 1u

struct phyrf_phy_ctx {
    uint32_t reg_base; /* chip offset of the PHY's register window, 0: none */
};

/* The record of phy_id, or null for an id without one. */
phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id);
