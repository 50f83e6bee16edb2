/*
 * The PHY device's capability block of the PCIe-radio image (see
 * wal_phy_dev.h).
 */
#include "pcie_radio/wal/wal_phy_dev.h"

#include <cstring>

// A global model of the board's radio is filled in before main runs and copied out on request, so
// changes to the model reach later callers but not blocks already filled.
wal_phy_cap_blk wal_phy_dev_model;

namespace {

wal_phy_mac_caps board_mac(uint32_t flags, uint32_t low, uint32_t high, uint32_t chains)
{
    wal_phy_mac_caps m = {};
    m.band_flags = flags;
    // The 2 GHz flag alone decides band group and bandwidth; flags without it give 2 and 3.
    m.band_group = flags & WAL_PHY_BAND_2G ? 1u : 2u;
    for (wal_phy_band_caps &g : m.grp) {
        g.max_bw = flags & WAL_PHY_BAND_2G ? 1u : 3u;
        g.cap[0] = 0x339239B2u;
        g.tx_chainmask = chains;
        g.rx_chainmask = chains;
        g.he_phy = 0x1C;
    }
    m.low_mhz = low;
    m.high_mhz = high;
    return m;
}

}  // namespace

void wal_phy_dev_model_reset(void)
{
    wal_phy_cap_blk &b = wal_phy_dev_model;
    // Clearing first matters: fields not set below, such as ppet and feature_word, must read 0.
    memset(&b, 0, sizeof b);
    b.mac_count = 2;
    b.phy_count = 2;
    b.dfs_count = 1;
    for (uint32_t i = 0; i < WAL_PHY_HW_MODES; i++)
        b.hw_modes[i].id = i;
    // Mode 0 uses MAC 0 alone, mode 1 both MACs and mode 7 MAC 1 alone; the other modes keep mask
    // 0, meaning unused.
    b.hw_modes[0].mac_mask = 0x1;
    b.hw_modes[1].mac_mask = 0x3;
    b.hw_modes[7].mac_mask = 0x2;
    b.mac[0] = board_mac(WAL_PHY_BAND_2G | WAL_PHY_BAND_GROUP0 | WAL_PHY_BAND_HE, 2312, 2732, 0x3);
    b.mac[1] =
        board_mac(WAL_PHY_BAND_5G | WAL_PHY_BAND_GROUP0 | WAL_PHY_BAND_GROUP1 | WAL_PHY_BAND_HE, 5150, 7125, 0x3);
    b.mac[0].id_word = 0;
    b.mac[1].id_word = 1;
    // The 21 characters are copied without a terminator; the cleared last 3 of the 24 bytes end
    // the string.
    memcpy(b.identity, "PCIE-RADIO-BOARD-0001", 21);
    b.ident[0] = 0x00000400u;
    b.ident[1] = 0x00000001u;
}

namespace {

struct model_init {
    model_init() { wal_phy_dev_model_reset(); }
} g_model_init;

}  // namespace

void wal_phy_dev_attach_dbglog(wal_phy_cap_blk *blk)
{
    if (blk == nullptr)
        return;
    *blk = wal_phy_dev_model;
    // Only the copy is cut: a model count of 5 is handed out as 2 and stays 5 in the model.
    if (blk->mac_count > WAL_PHY_MAX_MACS)
        blk->mac_count = WAL_PHY_MAX_MACS;
    if (blk->phy_count > WAL_PHY_MAX_MACS)
        blk->phy_count = WAL_PHY_MAX_MACS;
}
