/*
 * The per-PHY contexts of the PHY/RF layer.
 *
 * For now each record carries only its PHY id; the RF transceiver object
 * and the PHY's settings join it as the PHY/RF layer lands.
 */
#include "wal/phyrf_ctx.h"

namespace {

phyrf_phy_ctx g_phyrf_phy_ctx[PHYRF_MAX_PHYS] = {{0}};

}  // namespace

/* Returns the static record of the PHY (the id is set once, here). */
phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id)
{
    if (phy_id >= PHYRF_MAX_PHYS)
        return nullptr;
    return &g_phyrf_phy_ctx[phy_id];
}
