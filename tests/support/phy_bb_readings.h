// The baseband's readings served by the hardware model for unit tests: the
// reading registers of both PHYs claimed, MAC 0 tuned on the air so its
// PHY reads the air's noise floor, and the noise-floor word a test
// chooses.  Put back (no word, no channel) when the value goes.
#pragma once

#include <cstdint>

#include "hw/hw_air.h"
#include "hw/hw_phy_bb.h"
#include "hw/hwio.h"

namespace phy_bb_readings {

class rig {
public:
    explicit rig(int32_t nf_word = 0, uint32_t mhz = 5180)
    {
        ok_ = hw_air::install() && hw_phy_bb::install();
        hwio_write(hw_air::BASE + hw_air::REG_CHAN, mhz);
        hw_phy_bb::nf_word(0, nf_word);
    }
    ~rig()
    {
        hw_phy_bb::nf_word(0, 0);
        hw_phy_bb::uninstall();
        hw_air::reset();
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;
    bool ok() const { return ok_; }
    /* The noise-floor word PHY 0 reads from now on (0: the air's again). */
    static void word(int32_t w) { hw_phy_bb::nf_word(0, w); }

private:
    bool ok_ = false;
};

}  // namespace phy_bb_readings
