// The congestion statistics of a scan as the host sees them: a scan with
// control flag bit 4 gets a channel-information event at the end of each
// foreign channel with the differences of the MAC's counters over the
// visit, which count the air of that channel:
//  - an access point beaconing on 5180 MHz under a CW interferer of
//    -60 dBm: the interferer keeps the channel busy the whole visit, the
//    beacons count as received, the probe response to the station as
//    received for it, the station's probes as transmitted;
//  - 5200 MHz, quiet: busy only while the station's own probes go out,
//    nothing received;
//  - the interferer removed, the 5180 MHz channel is busy only with the
//    frames on it; visits of 600 ms count as long visits, one per channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

struct chan_info {
    unsigned mhz = 0, cycle = 0, busy = 0, tx = 0, rx = 0, for_us = 0, mpdu = 0, fcs = 0, ms = 0, long_visits = 0;
    int noise = 0;
};

/* Every visit's end the host printed, in order. */
std::vector<chan_info> visits(const std::string &out)
{
    std::vector<chan_info> v;
    const std::string key = "channel info: ";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        chan_info c;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        if (sscanf(line.c_str(),
                   "channel info: %u MHz on pdev 1: cycle %u busy %u tx %u rx %u rx-for-us %u mpdu %u fcs-err %u, "
                   "noise %d dBm, %u ms, long visits %u",
                   &c.mhz,
                   &c.cycle,
                   &c.busy,
                   &c.tx,
                   &c.rx,
                   &c.for_us,
                   &c.mpdu,
                   &c.fcs,
                   &c.noise,
                   &c.ms,
                   &c.long_visits) == 11)
            v.push_back(c);
    }
    return v;
}

TEST(ScanCongestionE2e, EachForeignChannelReportsTheAirOfItsVisit)
{
    const std::string script = test_support::run_path("scan_congestion.wlh");
    std::ofstream(script) << "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "scan chanlist mhz=5180,5200\n"
                             "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                             "peer create 1 02:0a:f5:10:20:32 type=1\n"
                             "air ap 02:0a:f5:00:00:08 mhz=5180 ssid=lab interval=20\n"
                             "air cw 5180 60\n"
                             "scan start 1 dwell=100 flags=0x10\n"
                             "air cw 5180 110\n"
                             "scan start 1 dwell=600 flags=0x10\n"
                             "vdev down 1\n"
                             "log wait\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("scan_congestion", {"--script", script});
    const std::string out = r.out + r.err;
    ASSERT_EQ(r.code, 0) << out;
    const std::vector<chan_info> v = visits(out);
    ASSERT_EQ(v.size(), 4u) << out;
    for (const chan_info &c : v) {
        SCOPED_TRACE(c.mhz);
        /* The cycle counter counts the visit's microseconds. */
        EXPECT_GE(c.cycle + 2000u, c.ms * 1000u);
        EXPECT_LE(c.cycle, c.ms * 1000u + 2000u);
        EXPECT_GT(c.tx, 0u) << "the station's probes";
        EXPECT_LE(c.busy, c.cycle);
        EXPECT_EQ(c.fcs, 0u);
    }
    const chan_info &cw = v[0], &quiet = v[1], &clear = v[2], &quiet2 = v[3];
    EXPECT_EQ(cw.mhz, 5180u);
    EXPECT_EQ(quiet.mhz, 5200u);
    EXPECT_EQ(clear.mhz, 5180u);
    EXPECT_EQ(quiet2.mhz, 5200u);
    /* Under the interferer the channel is busy all the time. */
    EXPECT_EQ(cw.busy, cw.cycle);
    EXPECT_GT(cw.rx, cw.for_us) << "beacons to all and the probe response";
    EXPECT_GT(cw.for_us, 0u) << "the probe response to the station";
    EXPECT_GT(cw.mpdu, 0u);
    /* Without it, the frames alone. */
    for (const chan_info *c : {&quiet, &clear, &quiet2})
        EXPECT_EQ(c->busy, c->tx + c->rx) << c->mhz;
    EXPECT_EQ(quiet.rx, 0u);
    EXPECT_EQ(quiet.for_us, 0u);
    EXPECT_EQ(quiet.mpdu, 0u);
    EXPECT_GT(clear.rx, cw.rx) << "six times as long, as many more beacons";
    EXPECT_EQ(clear.for_us, cw.for_us) << "one probe response in each visit";
    EXPECT_LT(clear.busy * 10u, clear.cycle);
    /* Visits over 500 ms count, on the MAC, across channels. */
    EXPECT_EQ(cw.long_visits, 0u);
    EXPECT_EQ(quiet.long_visits, 0u);
    EXPECT_EQ(clear.long_visits, 1u);
    EXPECT_EQ(quiet2.long_visits, 2u);
    /* The image logs each visit's differences as it sends them. */
    const std::string log = wlanhost_lines::read_text(test_support::run_path("scan_congestion.log"));
    for (const chan_info &c : v) {
        char want[160];
        snprintf(want,
                 sizeof want,
                 "CHANNEL_CONGESTION_PRINTS cycle_cnt = %10u, busy = %10u, tx = %10u, rx = %10u, mr_rx = %10u, "
                 "chan_freq= %u cca_measure|send_stats:0x01",
                 c.cycle,
                 c.busy,
                 c.tx,
                 c.rx,
                 c.for_us,
                 c.mhz);
        EXPECT_NE(log.find(want), std::string::npos) << want;
    }
}

}  // namespace
