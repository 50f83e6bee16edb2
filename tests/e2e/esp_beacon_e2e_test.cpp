// The estimated air-time fractions in the beacons, end to end through
// wlanhost and tshark reading the air's capture: an access point whose
// beacon template holds an Estimated Service Parameters element (vdev
// beacon esp=1, one field of best effort).  The host's parameter 167 (the
// WAL's ESP report period, in seconds) set to 0 with the include flag
// starts the reports every 1000 ms; from the first report on the beacons
// carry one field per access category (ACI 0 to 3).  The channel is free
// above 20 percent, so every category carries the free percentage: nearly
// all of an idle channel, about 40 percent once "air noise" keeps 60
// percent of it busy.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_run.h"
#include "tests/support/frame_fields.h"
#include "tests/support/test_support.h"

namespace {

const char *const kAp = "02:0a:f5:10:20:31";

std::string scenario()
{
    std::ostringstream s;
    s << "wlan up\nwmi init vdevs=16 peers=512\nvdev create 0 ap mac=" << kAp
      << "\nvdev start 0 freq=5180 width=80\nvdev beacon 0 esp=1\npeer create 0 " << kAp << "\nvdev up 0 bssid=" << kAp
      << "\n"
      << "air beacons 0 count=3\n"
      << "pdev param 167 0\nsleep 2500ms\nair beacons 0 count=3\n"
      << "air noise 0 60\nsleep 2500ms\nair beacons 0 count=3\nair noise 0 0\n"
      << "vdev stop 0\nvdev down 0\npeer delete 0 " << kAp << "\nvdev delete 0\nwlan down\n";
    return s.str();
}

/* Per beacon of the access point: its ESP fields {ACI, air-time fraction}. */
struct esp_beacon {
    std::vector<unsigned> aci, frac;
};

std::vector<esp_beacon> esp_of(const std::string &pcap)
{
    std::vector<esp_beacon> out;
    std::istringstream in(
        wlanhost_run::tshark_fields(pcap,
                                    std::string("-E separator=';' -Y 'wlan.fc.type_subtype == 8 && wlan.ta == ") + kAp +
                                        "' -e wlan.ext_tag.estimated_service_params.access_category"
                                        " -e wlan.ext_tag.estimated_service_params.air_time_frac"));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = test_support::split_fields(line, ';');
        if (f.size() < 2)
            continue;
        esp_beacon b;
        for (const std::string &x : test_support::split_fields(f[0], ','))
            if (!x.empty())
                b.aci.push_back((unsigned)std::stoul(x, nullptr, 0));
        for (const std::string &x : test_support::split_fields(f[1], ','))
            if (!x.empty())
                b.frac.push_back((unsigned)std::stoul(x, nullptr, 0));
        out.push_back(b);
    }
    return out;
}

TEST(EspBeaconE2E, TheBeaconsCarryEachAccessCategorysFreePercentageOnceReportsRun)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const auto r = wlanhost_run::run_with_pcap(
        "esp_beacon", scenario(), {"--air-pcap", test_support::run_path("esp_beacon_air.pcap")});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    const std::vector<esp_beacon> b = esp_of(test_support::run_path("esp_beacon_air.pcap"));
    ASSERT_GE(b.size(), 9u) << out;
    /* Before any report: the template's one field, air-time fraction 0. */
    ASSERT_EQ(b[0].frac.size(), 1u);
    EXPECT_EQ(b[0].frac[0], 0u);
    /* From the first report: four fields, one per category, all the free
     * percentage. */
    size_t first = 0;
    while (first < b.size() && b[first].aci.size() != 4)
        first++;
    ASSERT_LT(first, b.size()) << "no beacon with four fields";
    for (size_t i = first; i < b.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(b[i].aci.size(), 4u);
        ASSERT_EQ(b[i].frac.size(), 4u);
        for (unsigned ac = 0; ac < 4; ac++) {
            EXPECT_EQ(b[i].aci[ac], ac);
            EXPECT_EQ(b[i].frac[ac], b[i].frac[0]) << "every category carries the free percentage";
            EXPECT_LE(b[i].frac[ac], 100u);
        }
    }
    /* The idle channel's reports, then those of the busy one. */
    EXPECT_GE(b[first].frac[0], 90u);
    const esp_beacon &last = b.back();
    EXPECT_GE(last.frac[0], 30u);
    EXPECT_LE(last.frac[0], 42u);
}

}  // namespace
