// BT's calibration and antenna-sharing status end to end on the virtual
// clock: Bluetooth's calibration request is granted by the calibration
// timer, 250 ms on, with WLAN's TSF; a status asking for nothing sends
// nothing, one asking for the receive grant withdraws WLAN's grant with one
// ASD status indication.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::in_order;

/* The time stamp (seconds) of the first output line holding tag, or -1. */
double stamp_of(const std::string &out, const std::string &tag)
{
    const size_t at = out.find(tag);
    if (at == std::string::npos)
        return -1;
    const size_t open = out.rfind('[', at);
    return open == std::string::npos ? -1 : std::strtod(out.c_str() + open + 1, nullptr);
}

TEST(CoexCalE2e, BtsCalibrationRequestIsGrantedByTheTimerAndAnAsdStatusWithdrawsWlansGrant)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "sleep 50ms\n"
                               "bt cal\n"
                               "sleep 300ms\n"
                               "bt gpm 2 0\n"
                               "sleep 20ms\n"
                               "bt gpm 2 0\n"
                               "bt asd 1\n"
                               "sleep 20ms\n"
                               "bt asd 8\n"
                               "sleep 50ms\n"
                               "wlan down\n";
    const auto r = wlanhost_traced::run("coex_cal", script, {"--virtual-clock"}, false);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(in_order(r.out,
                         {"-> bt gpm 0x00/0x00",
                          "<- bt gpm 0x04/0x00 cal grant: value=0x",
                          "-> bt gpm 0x02/0x00",
                          "-> bt gpm 0x0c/0x41 01",
                          "-> bt gpm 0x0c/0x41 08",
                          "<- bt gpm 0x0c/0x42 asd status: grant=0 reason=0"}))
        << r.out;
    EXPECT_EQ(count_of(r.out, "<- bt gpm 0x04/0x00 cal grant"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "<- bt gpm 0x0c/0x42"), 1u) << r.out;
    /* The grant waits for the calibration timer (250 ms). */
    const double req = stamp_of(r.out, "-> bt gpm 0x00/0x00");
    const double grant = stamp_of(r.out, "<- bt gpm 0x04/0x00 cal grant");
    ASSERT_GT(req, 0);
    EXPECT_GE(grant - req, 0.24) << r.out;
    EXPECT_LE(grant - req, 0.30) << r.out;
}

}  // namespace
