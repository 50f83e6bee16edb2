/*
 * The PHY state the PHY debug reports read, laid by a test and put back
 * after it: the current channel, the reset state, PHY 0's channel set-up
 * bit (up or off), its CCA value, a board-data image of the common section
 * only, its ANI level, and the PRDD report started afresh in mode 1.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "phy/dbg/phyrf_debug_stats.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_reset.h"

namespace phy_debug_rig {

/* Bytes of a board-data image that lays out the common section alone. */
constexpr uint32_t kBdfCommonBytes = 40960;

class rig {
public:
    rig()
        : phy_(phyrf_GetPhyCtx(0)), rs_(*phyrf_reset_struct_get()), chan_(phyrf_cs_state_get()->cur_chan),
          profile_(phyrf_reset_state_get(phy_)->cal_profile), cca_(g_ani_cca[0]), ani_(phyrf_ani_GetOfdmLevel(phy_)),
          bdf_(kBdfCommonBytes, 0)
    {
        phyrf_bdf_view_override(bdf_.data(), (uint32_t)bdf_.size());
        phyrf_debug_PrddInit(1);
        up(true);
    }
    ~rig()
    {
        phyrf_debug_PrddInit(1);
        phyrf_bdf_view_override(nullptr, 0);
        g_ani_cca[0] = cca_;
        phyrf_ani_SetOfdmLevel(phy_, ani_);
        phyrf_reset_state_get(phy_)->cal_profile = profile_;
        phyrf_cs_state_get()->cur_chan = chan_;
        *phyrf_reset_struct_get() = rs_;
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    phyrf_phy_ctx *phy() const { return phy_; }
    /* The PHY's channel set-up runs (up) or not (off). */
    void up(bool on)
    {
        uint32_t &p = phyrf_reset_state_get(phy_)->cal_profile;
        p = on ? (p | 1u) : (p & ~1u);
    }
    static void channel(uint16_t mhz, uint16_t cf1, uint16_t cf2, uint8_t mode, uint32_t flags)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c.mhz = mhz;
        c.band_center_freq1 = cf1;
        c.band_center_freq2 = cf2;
        c.phy_mode = mode;
        c.flags = flags;
    }
    /* The PHY's current ANI level. */
    void ani_level(uint32_t level) { phyrf_ani_SetOfdmLevel(phy_, level); }
    void bdf8(uint32_t off, uint8_t v) { bdf_[off] = v; }
    void bdf16(uint32_t off, uint16_t v) { memcpy(&bdf_[off], &v, 2); }

private:
    phyrf_phy_ctx *phy_;
    phyrf_reset_struct rs_;
    wal_channel chan_;
    uint32_t profile_;
    uint32_t cca_;
    uint32_t ani_;
    std::vector<uint8_t> bdf_;
};

}  // namespace phy_debug_rig
