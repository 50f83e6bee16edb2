// The width the hardware scheduler's PPDUs go on the air at: the width
// asked, narrowed to the MAC's bandwidth limit register while its limit is
// in force, and to the part of the channel around the primary 20 MHz that
// the air's noise leaves free.
#include <gtest/gtest.h>

#include <vector>

#include "chips/int/mac.h"
#include "hw/hw_hwsch.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

TEST(HwHwschBw, APpduGoesNoWiderThanTheLimitAndTheFreePrimaryPart)
{
    struct row {
        const char *what;
        uint32_t limit_word;
        std::vector<uint32_t> busy_segs;
        uint8_t asked, sent;
    };
    const row rows[] = {
        {"no limit, no noise", 0, {}, 2, 2},
        {"a limit without its on bit is no limit", 1, {}, 2, 2},
        {"limit 40 MHz narrows 80", MAC_TX_MAX_BW_ON | 1, {}, 2, 1},
        {"limit 80 MHz leaves 40", MAC_TX_MAX_BW_ON | 2, {}, 1, 1},
        {"limit 20 MHz", MAC_TX_MAX_BW_ON | 0, {}, 3, 0},
        {"the secondary 20 busy: 20 MHz", 0, {1}, 2, 0},
        {"the secondary 40 busy: 40 MHz", 0, {3}, 2, 1},
        {"the secondary 80 busy: 80 MHz of 160", 0, {6}, 3, 2},
        {"the secondary 80 busy leaves an 80 MHz PPDU", 0, {5}, 2, 2},
        {"the narrower of the limit and the noise", MAC_TX_MAX_BW_ON | 1, {2, 1}, 3, 0},
        {"noise on the primary alone narrows nothing", 0, {0}, 2, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hwio_write(PMAC0_BASE + MAC_TX_MAX_BW_OFF, r.limit_word);
        for (uint32_t s : r.busy_segs)
            ASSERT_TRUE(hw_mac_cca::noise(s, 60, 1));
        EXPECT_EQ(hw_hwsch::air_bw(r.asked), r.sent);
        for (uint32_t s : r.busy_segs)
            ASSERT_TRUE(hw_mac_cca::noise(s, 0, 1));
        hw_mac_cca::noise_stop();
    }
    hwio_write(PMAC0_BASE + MAC_TX_MAX_BW_OFF, 0);
}

}  // namespace
