// TDMA schedules from the host, as wlanhost sends them: `tdma add 1 ...`
// gives the image's pdev a schedule starting the offset's seconds after
// the MAC's TSF with its four slot entries, pdev ids that name no pdev
// are refused, schedule word 255 (`tdma remove`) removes every schedule
// of the pdev, and the WAL refuses an eleventh active schedule.  The
// image's binary log, flushed by a vdev going down, shows each step.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace tdma_e2e {

TEST(TdmaE2E, TheHostsSchedulesReachTheWalTdmaModule)
{
    const std::string script = test_support::run_path("tdma.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\nwmi init vdevs=16 peers=512\n"
             "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=5180 width=80 streams=2\n"
             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
             "tdma add 1 7 start=2 duration=10 interval=100 slots=1:33:49,2:34:50,3:35:51,4:36:52\n"
             "tdma add 0 8\ntdma add 3 8\n"
             "tdma remove 1\n";
        for (int id = 20; id < 31; id++)
            f << "tdma add 1 " << id << " start=1\n";
        f << "tdma remove 1\nvdev stop 0\nvdev down 0\nlog wait\nlog grep tdma\nwlan down\n";
    }
    const auto r = wlanhost_lines::run("tdma", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    /* The commands as the host peer decodes them. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "-> wmi cmd 0x4c001 TDMA_SCHEDULE_REQUEST_CMDID len 52"), 16u) << r.out;
    /* The first schedule: start = TSF + 2 s, its entries from the three arrays. */
    const std::regex added("wlan_tdma_schedule_cmd: pdev 1 schedule 7 tsf 0x([0-9a-f]+) start 0x([0-9a-f]+) entries "
                           "([0-9a-f]{8}) ([0-9a-f]{8})");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, added)) << r.out;
    const uint64_t tsf = std::stoull(m[1].str(), nullptr, 16), start = std::stoull(m[2].str(), nullptr, 16);
    EXPECT_EQ(start - tsf, 2000000u);
    EXPECT_NE(tsf, 0u);
    EXPECT_EQ(m[3].str(), "04030201");
    EXPECT_EQ(m[4].str(), "00210031"); /* entry 0: half-words 33 and 49 */
    /* Pdev ids naming no pdev. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_tdma_schedule_cmd: no pdev for pdev id 0"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_tdma_schedule_cmd: no pdev for pdev id 3"), 1u);
    /* Removal twice, ten schedules added after the first removal and the
     * eleventh refused by the WAL. */
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_tdma_schedule_cmd: pdev 1: every schedule removed"), 2u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "TDMA: Schedule added"), 11u) << r.out;
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "TDMA: Cannot add beyond a maximum of 10 active schedules"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_tdma_schedule_cmd: pdev 1 schedule 30 refused"), 1u);
    EXPECT_EQ(wlanhost_lines::count_of(r.out, "wlan_tdma_schedule_cmd: pdev 1 schedule 29 tsf"), 1u);
}

}  // namespace tdma_e2e
