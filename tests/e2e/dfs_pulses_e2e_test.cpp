// Radar pulses on the air, played by the host with "air pulses": the PCSS
// writes a PHY-error buffer per pulse into the radar ring, the ring's
// interrupt raises signal 16 of "WLAN RT0", and the firmware's own
// detector decides: an FCC type 0 burst on the DFS channel 5260 MHz is a
// radar (the detector's "RADAR FOUND" and the WAL's NOL line), the same
// burst on 5180 MHz only reaches the non-DFS-channel line, and pulses of
// no radar type are nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct pulses_case {
    const char *what;
    uint32_t mhz;
    const char *pulses;                 /* the air pulses command */
    std::vector<const char *> seen;     /* lines the decoded log shows */
    std::vector<const char *> not_seen; /* lines it does not show */
};

class DfsPulsesE2e : public ::testing::TestWithParam<pulses_case> {};

TEST_P(DfsPulsesE2e, TheFirmwaresDetectorJudgesThePlayedPulses)
{
    const pulses_case &c = GetParam();
    const std::string name = std::string("dfs_pulses_") + c.what;
    const std::vector<uint8_t> img = host::bdf_image(3);
    const std::string bdf = test_support::run_path(name + ".bdf");
    std::ofstream(bdf, std::ios::binary).write(reinterpret_cast<const char *>(img.data()), (std::streamsize)img.size());
    const std::string script = test_support::run_path(name + ".wlh");
    const std::string mhz = std::to_string(c.mhz);
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                             "vdev start 0 freq="
                          << mhz << " centre=" << mhz
                          << " width=20 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:61\n"
                          << c.pulses << "\n"
                          << "sleep 1s\n"
                             "vdev down 0\n"
                             "log wait\n"
                             "log grep DFS\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run(name, {"--script", script, "--bdf", bdf});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    for (const char *s : c.seen)
        EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
    for (const char *s : c.not_seen)
        EXPECT_EQ(out.find(s), std::string::npos) << s << "\n" << out;
}

const pulses_case kCases[] = {
    {"fcc0_on_5260",
     5260,
     "air pulses 5260 dur=1 pri=1428 count=18",
     {"DFS_DUMPS  RADAR FOUND ON CHANNEL 52 (5260 MHz),seg_id=0", "DFS segment Id 0 offset 0 use_nol = "},
     {"radar event on non-DFS chan"}},
    {"fcc0_on_5180",
     5180,
     "air pulses 5180 dur=1 pri=1428 count=18",
     {"DFS_DUMPS  radar event on non-DFS chan 5180"},
     {"RADAR FOUND", "DFS segment Id"}},
    {"no_type_on_5260", 5260, "air pulses 5260 dur=1 pri=30000 count=18", {}, {"RADAR FOUND", "DFS segment Id"}},
};

INSTANTIATE_TEST_SUITE_P(Trains, DfsPulsesE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<pulses_case> &i) { return std::string(i.param.what); });

}  // namespace
