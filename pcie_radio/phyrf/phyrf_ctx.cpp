/*
 * The PHY records of the PCIe-radio image (see phyrf_ctx.h).
 */
#include "pcie_radio/phyrf/phyrf_ctx.h"

namespace {

phyrf_phy_ctx g_phys[PHYRF_PHYS];

}  // namespace

phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id) { return phy_id < PHYRF_PHYS ? &g_phys[phy_id] : nullptr; }
