// The set-up the PHY layer's fuzz targets share: the 2.4 GHz radio on the
// virtual clock with the PHY's register model.  lay_once() does it on the
// first call of the process and answers whether it did, so a target lays
// its own models behind it once too.
#pragma once

#include "hw/hw_phy_regs.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "phy/phydev.h"

namespace phy_fuzz_rig {

inline bool lay_once()
{
    static bool done = false;
    if (done)
        return false;
    done = true;
    kora_ucb_set(KORA_UCB_BAND, PHYDEV_BAND_24G);
    kora_sim::set_virtual_clock(true);
    hw_phy_regs::install();
    return true;
}

}  // namespace phy_fuzz_rig
