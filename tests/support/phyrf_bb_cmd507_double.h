// The WHAL tests' 0x507 group of the baseband's reset interface: a double
// of hcaBbCmdSel_reset_507 (tests/whal/phyrf_bb_cmd507_double.cpp, linked
// ahead of the PHY/RF layer's library) that keeps what it was asked and,
// as the image's, sends nothing.  Every test starts with the record cleared.
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

struct phyrf_bb_cmd507_rec {
    uint32_t calls;
    phyrf_phy_ctx *phy;
    uint32_t value, kind; /* the last call's */
};
const phyrf_bb_cmd507_rec *phyrf_bb_cmd507_get(void);
