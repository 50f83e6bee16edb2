// The PHY/RF reset layer's state that decides whether the LPI chain-limit
// optimisation applies (phyrf_reset_LpiChainLimit): the PHY's current
// channel, the 6 GHz power type and the disable word, set as a test needs
// and put back, with the host's LPI chain mask, when the value goes.
#pragma once

#include <cstdint>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"

namespace lpi_rig {

class state {
public:
    /* The PHY on mhz with the LPI optimisation on (power type LPI) or off
     * (the disable word set). */
    explicit state(uint16_t mhz, bool on = true)
        : mhz_(phyrf_cs_state_get()->cur_chan.mhz), type_(g_phyrf_power_type6G),
          off_(phyrf_reset_struct_get()->lpiChainLimitOff), mask_(phyrf_reset_lpi_chain_mask(phyrf_GetPhyCtx(0)))
    {
        chan(mhz);
        g_phyrf_power_type6G = PHYRF_POWER_TYPE_LPI;
        optimisation(on);
    }
    ~state()
    {
        phyrf_cs_state_get()->cur_chan.mhz = mhz_;
        g_phyrf_power_type6G = type_;
        phyrf_reset_struct_get()->lpiChainLimitOff = off_;
        phyrf_reset_lpi_chain_limit(phyrf_GetPhyCtx(0), mask_);
    }
    state(const state &) = delete;
    state &operator=(const state &) = delete;
    static void chan(uint16_t mhz) { phyrf_cs_state_get()->cur_chan.mhz = mhz; }
    static void optimisation(bool on) { phyrf_reset_struct_get()->lpiChainLimitOff = on ? 0u : 1u; }
    static void power_type(uint8_t t) { g_phyrf_power_type6G = t; }

private:
    uint16_t mhz_;
    uint8_t type_;
    uint32_t off_, mask_;
};

}  // namespace lpi_rig
