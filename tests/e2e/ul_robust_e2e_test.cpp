// The robust response mode of an HE station end to end: an access point
// with an HE station (peer assoc he=1) hears the station's HE SU data
// frames at MCS 0 on one stream, all retries of one sequence number (the
// air plays them from a capture).  From its 17th such PPDU the image
// answers the station in robust mode: with both switches on (their
// defaults) value 34 goes into the top byte of word 6 of the station's
// address-search entry, and the hardware model logs that entry pushed to
// the MAC once.  Frames at MCS 7 of the same station push nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/rx_capture.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";
const uint8_t kApMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
const char *const kSta = "02:0a:f5:10:20:40";
const uint8_t kStaMac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};

/* A QoS data frame of TID 0 from the station to the access point with
 * sequence number seq and the Retry bit after the first. */
std::vector<uint8_t> to_ap(uint16_t seq, bool retry)
{
    std::vector<uint8_t> f = {0x88, (uint8_t)(0x01 | (retry ? 0x08 : 0x00)), 0, 0};
    f.insert(f.end(), kApMac, kApMac + 6);
    f.insert(f.end(), kStaMac, kStaMac + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    f.push_back((uint8_t)(seq << 4));
    f.push_back((uint8_t)(seq >> 4));
    f.push_back(0), f.push_back(0);
    const uint8_t llc[8] = {0xAA, 0xAA, 0x03, 0, 0, 0, 0x08, 0x00};
    f.insert(f.end(), llc, llc + 8);
    f.resize(f.size() + 64, 0x5A);
    return f;
}

std::string capture(const std::string &name, uint8_t mcs, uint32_t n)
{
    std::vector<test_support::rx_cap_frame> frames;
    for (uint32_t i = 0; i < n; i++) {
        test_support::rx_cap_frame c;
        c.phy.preamble = 4; /* HE SU */
        c.phy.mcs = mcs;
        c.phy.nss = 1;
        c.frame = to_ap(77, i != 0);
        c.antennas = {-80};
        frames.push_back(c);
    }
    const std::string pcap = test_support::run_path(name);
    return test_support::rx_cap_write(pcap, frames) ? pcap : std::string();
}

std::string scenario()
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=20\nvdev up 0 bssid=" << kAp << "\npeer create 0 " << kAp << "\npeer create 0 "
      << kSta << "\npeer assoc 0 " << kSta << " aid=1 qos=1 he=1\nwmi echo\n"
      << "air rx-pcap\nsleep 100ms\nwmi echo\n"
      << "peer delete 0 " << kSta << "\npeer delete 0 " << kAp
      << "\nvdev stop 0\nvdev down 0\nvdev delete 0\nwlan down\n";
    return s.str();
}

/* The response-mode bytes of the station's entries the model logged
 * pushed, in order. */
std::vector<uint32_t> pushed_modes(const std::string &err)
{
    static const std::regex re("hw_ast: push entry (-?\\d+) addr ([0-9a-f:]+) word6 0x([0-9a-f]{8})");
    std::vector<uint32_t> v;
    for (std::sregex_iterator it(err.begin(), err.end(), re), end; it != end; ++it)
        if ((*it)[2] == kSta && std::stol((*it)[1]) >= 0)
            v.push_back((uint32_t)(std::stoul((*it)[3], nullptr, 16) >> 24));
    return v;
}

TEST(UlRobustE2E, LowRateRetriesOfAnHeStationPushTheRobustModeIntoItsEntryOnce)
{
    struct run_case {
        const char *name;
        uint8_t mcs;
        uint32_t frames;
        std::vector<uint32_t> modes; /* the non-zero modes pushed */
    };
    const run_case cases[] = {{"ul_robust_low", 0, 20, {34}}, {"ul_robust_high", 7, 20, {}}};
    setenv("HW_AST_LOG", "1", 1);
    for (const run_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pcap = capture(std::string(c.name) + ".pcap", c.mcs, c.frames);
        ASSERT_FALSE(pcap.empty());
        wlanhost_run::options o;
        o.extra = {"--rx-pcap", pcap};
        const auto r = wlanhost_run::run(c.name, scenario(), o);
        const std::string all = r.out + r.err;
        ASSERT_EQ(r.code, 0) << all.substr(all.size() > 4000 ? all.size() - 4000 : 0);
        ASSERT_NE(r.out.find(" PPDUs of " + pcap + " played"), std::string::npos) << r.out;
        std::vector<uint32_t> modes;
        for (uint32_t m : pushed_modes(all))
            if (m != 0)
                modes.push_back(m);
        EXPECT_EQ(modes, c.modes) << all.substr(all.size() > 4000 ? all.size() - 4000 : 0);
    }
    unsetenv("HW_AST_LOG");
}

}  // namespace
