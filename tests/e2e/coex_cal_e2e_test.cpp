// BT's calibration and antenna-sharing status end to end on the virtual
// clock: Bluetooth's calibration request is granted by the calibration
// timer, 250 ms on, with WLAN's TSF; a status asking for nothing sends
// nothing, one asking for the receive grant withdraws WLAN's grant with one
// ASD status indication.  While BT calibrates, the coex policy's arbiter
// client holds the coex MAC awake, and BT's done lets it sleep again (the
// arbiter's resolution lines in the binary log).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wlanhost_run.h"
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

/* An arbiter resolution: its packed word and its wake and sleep bitmaps. */
struct arb_resolve {
    uint32_t packed = 0;
    uint32_t wake[4] = {}, sleep[4] = {};
    uint32_t mac() const { return packed >> 28; }
    uint32_t vdev_nibble() const { return packed >> 24 & 0xFu; }
    uint32_t power_state() const { return packed >> 16 & 0xFFu; }
    uint32_t request() const { return packed >> 8 & 0xFFu; }
    uint32_t module() const { return packed & 0xFFu; }
    bool wakes(uint32_t m) const { return (wake[m / 32] >> (m % 32) & 1u) != 0; }
};

/* The resolutions in the log between from and to, in order. */
std::vector<arb_resolve> resolutions(const std::string &log, size_t from, size_t to)
{
    std::vector<arb_resolve> out;
    std::istringstream in(log.substr(from, to - from));
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("PS_STA_PM_ARB_RESOLVE: ");
        arb_resolve a;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at,
                        "PS_STA_PM_ARB_RESOLVE: mac/vdev/power_state/request/mod_id=0x%x wake : "
                        "bitmask[0-1-2-3]=0x%x-0x%x-0x%x-0x%x sleep : bitmask[0-1-2-3]=0x%x-0x%x-0x%x-0x%x ",
                        &a.packed,
                        &a.wake[0],
                        &a.wake[1],
                        &a.wake[2],
                        &a.wake[3],
                        &a.sleep[0],
                        &a.sleep[1],
                        &a.sleep[2],
                        &a.sleep[3]) == 9)
            out.push_back(a);
    }
    return out;
}

TEST(CoexCalE2e, TheCoexClientHoldsTheCoexMacAwakeWhileBtCalibratesAndLetsItSleepAtItsDone)
{
    const std::string script = "wlan up\n"
                               "bt on\n"
                               "wmi init vdevs=16 peers=512\n"
                               "sleep 20ms\n"
                               "bt cal\n"
                               "sleep 300ms\n"
                               "bt gpm 2 0\n"
                               "sleep 20ms\n"
                               "log wait\n"
                               "wlan down\n";
    wlanhost_run::options o;
    o.before = {"--virtual-clock"};
    const wlanhost_run::result r = wlanhost_run::run("coex_cal_arb", script, o);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string log = wlanhost_lines::read_text(r.log);
    /* The policy's votes: stay awake at BT's request, allow sleep at its
     * done; each one resolves the arbiter before it is logged. */
    const size_t awake = log.find("WLAN_COEX_SLEEP: status(1) enable(0) mac(0)");
    ASSERT_NE(awake, std::string::npos) << log;
    const size_t allow = log.find("WLAN_COEX_SLEEP: status(1) enable(1) mac(0)", awake);
    ASSERT_NE(allow, std::string::npos) << log;
    const std::vector<arb_resolve> before = resolutions(log, 0, awake);
    ASSERT_FALSE(before.empty()) << log;
    const arb_resolve w = before.back();
    EXPECT_EQ(w.mac(), 0u);
    EXPECT_EQ(w.vdev_nibble(), 0xFu) << "the client is bound to no vdev (255)";
    EXPECT_EQ(w.request(), 3u);
    EXPECT_EQ(w.power_state(), 2u) << "awake";
    EXPECT_TRUE(w.wakes(w.module())) << std::hex << w.packed;
    const std::vector<arb_resolve> held = resolutions(log, awake, allow);
    ASSERT_FALSE(held.empty()) << log;
    for (size_t i = 0; i + 1 < held.size(); i++)
        EXPECT_EQ(held[i].power_state(), 2u)
            << "the MAC stays awake while BT calibrates: " << std::hex << held[i].packed;
    const arb_resolve s = held.back();
    EXPECT_EQ(s.module(), w.module());
    EXPECT_EQ(s.vdev_nibble(), 0xFu);
    EXPECT_EQ(s.request(), 0u);
    EXPECT_FALSE(s.wakes(s.module()));
    EXPECT_EQ(s.power_state(), 1u) << "nothing else holds the MAC awake: it may sleep again";
    EXPECT_EQ(s.wake[0] | s.wake[1] | s.wake[2] | s.wake[3], 0u);
}

}  // namespace
