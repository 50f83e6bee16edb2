// The PHY debug bodies of the host's statistics through wlanhost against
// the image: after a vdev starts on 5180 MHz, type 37's reset statistics
// carry that channel and PHY 0, its reset counters and CTL power record
// are decoded, and type 52 answers complete with the four calibration
// contexts by name.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wlanhost_traced.h"

namespace {

TEST(PhyDebugStatsE2e, TheHostReadsTheResetStatisticsAndTheCalibrationTimingRecord)
{
    const auto r = wlanhost_traced::run("phy_debug_stats",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "htt stats 37 status=0\n"
                                        "htt stats 52 status=0\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_NE(r.out.find("phy reset stats: phy 0 freq 5180 cf1 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("phy reset stats bb: cck_fir "), std::string::npos) << "the baseband's read-back";
    EXPECT_NE(r.out.find("phy reset counters: phy 0 "), std::string::npos);
    EXPECT_NE(r.out.find("phy ctl power: "), std::string::npos);
    for (const char *ctx : {"COLD_BOOT_CAL", "FULL_CHAN_SWITCH", "SCAN_CHAN_SWITCH", "DPD_SPLIT_CAL"})
        EXPECT_NE(r.out.find(std::string("cal timing ") + ctx + ": "), std::string::npos) << ctx;
}

}  // namespace
