// The DFS PHY-error offload and the regulatory rules as wlanhost drives
// them: the host asks for a country's rules (0x3A004) and reads them in
// the channel list (0x3A001), switches the offload on (0xA005) and has
// the PHY simulate a radar (unit-test module 0x2B), which the firmware's
// radar chain turns into a non-occupancy entry of the WAL and, with the
// offload on, into the radar-detection event 0xA001.  Ids naming no pdev
// or MAC and refused selectors change nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace dfs_offload_e2e {

using wlanhost_lines::count_of;

using wlanhost_lines::run_script;

/* The host's simulated radar is the PHY's DFS dump word (bits 3-10 the
 * signed offset, bit 2 the chirp): it needs the radar detector the DFS
 * domain of an access point's start configures, which the start does only
 * with the offload on. */
TEST(DfsOffloadE2E, RadarReachesTheHostOnlyWithTheOffloadOnForAnUpAccessPoint)
{
    const auto r = run_script("dfs_offload_radar",
                              "regdb country US\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:61\n"
                              "vdev start 0 freq=5260 centre=5260 width=20 streams=2 dfs=1 cac=100\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:61\n"
                              "pdev dfs-test 0 2016\nsleep 100ms\n" /* offload off: no detector, no event */
                              "vdev down 0\nvdev stop 0\n"
                              "dfs phyerr-offload pdev=3\n" /* names no pdev */
                              "dfs phyerr-offload\n"
                              "vdev start 0 freq=5260 centre=5260 width=20 streams=2 dfs=1 cac=100\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:61\n"
                              "pdev dfs-test 0 2016\nsleep 100ms\n"  /* offset -4 MHz */
                              "pdev dfs-test 0 0x2C\nsleep 100ms\n"  /* +5 MHz, chirp */
                              "pdev dfs-test 5 2016\n"               /* names no MAC */
                              "pdev dfs-test 0 0x800\nsleep 100ms\n" /* bit 11 without bit 12 */
                              "vdev down 0\n",
                              {"PHYERR", "nol:", "NULL", "2048"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "PHYERR offload enable: no pdev for pdev_id=3"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "PHYERR offload enable pdev_id=0"), 1u);
    EXPECT_EQ(count_of(r.out, "DFS_DUMPS : dfs structure is NULL"), 1u) << "the radar before the offload";
    /* Two radars after the offload, each a 48-byte event. */
    EXPECT_EQ(count_of(r.out, "<- wmi event 0xa001 DFS_RADAR_DETECTION_EVENTID len 48 tlvs [0x254:40 0x12:0]"), 2u)
        << r.out;
    EXPECT_EQ(count_of(r.out, "radar: pdev 1 on 5260 MHz (20 MHz) mode 2 detector 0 segment 0 offset -4 MHz"), 1u);
    EXPECT_EQ(count_of(r.out, "radar: pdev 1 on 5260 MHz (20 MHz) mode 2 detector 0 segment 0 offset 5 MHz"), 1u);
    EXPECT_EQ(count_of(r.out, "DFS_DUMPS PHYERR offload RADAR_DETECTION_EVENT pdev_id 0 wmi_pdevid 1"), 2u);
    /* The WAL's list takes the channel at every radar the PHY gave. */
    EXPECT_GE(count_of(r.out, "nol:0 channel 5260 MHz width 20 MHz"), 2u) << r.out;
    /* The unit test names MAC 5 and the command with bit 11 alone: the
     * PHY simulates nothing. */
    EXPECT_EQ(count_of(r.out, "set radar mac_id=5"), 0u);
    EXPECT_EQ(count_of(r.out, "DFS_DUMPS cmd received frm host 2048"), 0u);
}

/* An access point on a channel the start marks DFS: its channel requests
 * name the DFS virtual channel its link registered, so the channel manager
 * switches once and the start is answered at once; with the offload on, the
 * availability check's end reaches the host as 0xA002. */
TEST(DfsOffloadE2E, AnAccessPointOnADfsChannelStartsAndItsAvailabilityCheckEndsAtTheHost)
{
    const auto r = run_script("dfs_offload_cac",
                              "regdb country US\n"
                              "dfs phyerr-offload\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:62\n"
                              "vdev start 0 freq=5260 centre=5260 width=20 streams=2 dfs=1 cac=200\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:62\n"
                              "sleep 500ms\n"
                              "vdev down 0\n",
                              {"PHYERR", "CHAN_MANAGER_SM:"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "vdev start response: vdev 0 start done"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "PHYERR offload cac check, isDFSAP=1 phyerr_offloaded=1"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "<- wmi event 0xa002 DFS_CAC_COMPLETE_EVENTID len 8 tlvs [0x256:4]"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "CAC complete: vdev 0"), 1u);
    EXPECT_EQ(count_of(r.out, "PHYERR offload cac timeout vdevId=0"), 1u);
    /* One switch onto the channel: idle to pausing and back. */
    EXPECT_EQ(count_of(r.out, "CHAN_MANAGER_SM: 0 => 1"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "CHAN_MANAGER_SM: 1 => 0"), 1u);
}

/* An access point's start configures the MAC's radar detector and goes;
 * the MAC is left with a station, which is no DFS master: the simulated
 * radar reaches the offload, which sends no event. */
TEST(DfsOffloadE2E, AMacWithOnlyAStationThatIsNoDfsMasterSendsNoRadarEvent)
{
    const auto r = run_script("dfs_offload_sta",
                              "regdb country US\n"
                              "dfs phyerr-offload pdev=1\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:63\n"
                              "vdev start 0 freq=5260 centre=5260 width=20 dfs=1 cac=100\n"
                              "vdev stop 0\nvdev delete 0\n"
                              "air ap 02:0a:f5:00:00:01 mhz=5180 ssid=air-ap interval=100\n"
                              "vdev create 1 sta mac=02:0a:f5:10:20:32\n"
                              "vdev start 1 freq=5180 width=20\n"
                              "peer create 1 02:0a:f5:00:00:01 type=1\n"
                              "vdev up 1 aid=1 bssid=02:0a:f5:00:00:01\n"
                              "pdev dfs-test 0 2016\nsleep 100ms\n"
                              "vdev down 1\n",
                              {"PHYERR"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "PHYERR offload enable pdev_id=1"), 1u) << r.out;
    /* The radar reached the offload, which found no master on the MAC. */
    EXPECT_EQ(count_of(r.out, "PHYERR offload mac_id=0 enabled=1"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "DFS_RADAR_DETECTION_EVENTID"), 0u);
    EXPECT_EQ(count_of(r.out, "RADAR_DETECTION_EVENT pdev_id"), 0u);
}

TEST(DfsOffloadE2E, ACountrysRulesComeInTheChannelListAndRefusedSelectorsSendNothing)
{
    const auto r = run_script("dfs_offload_regdb",
                              "regdb country US\n"
                              "regdb country 5 type=3\n"
                              "regdb country US pdev=4\n"
                              "regdb country 840 pdev=1\n"
                              "vdev create 0 ap mac=02:0a:f5:10:20:62\nvdev start 0 freq=5180 width=20\n"
                              "vdev up 0 bssid=02:0a:f5:10:20:62\nvdev down 0\n",
                              {"REGDB"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out, "REGDB set init country command pdev_id=0, cc_type=0, cc_value=5355"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "REGDB fail - invalid country code input"), 1u);
    EXPECT_EQ(count_of(r.out, "REGDB set init country: no pdev for pdev_id=4"), 1u);
    /* The two accepted commands: 64 bytes and 16 per rule. */
    const size_t events = count_of(r.out, "<- wmi event 0x3a001 REG_CHAN_LIST_CC_EVENTID");
    EXPECT_EQ(events, 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "<- wmi event 0x3a001 REG_CHAN_LIST_CC_EVENTID len 160 tlvs [0x261:56 0x12:96]"), 2u);
    /* By letters and by number: the same country, its DFS region FCC and
     * its 5 GHz radar rules with their power. */
    EXPECT_EQ(count_of(r.out, "country \"US\" (840)"), 2u) << r.out;
    EXPECT_EQ(count_of(r.out, "DFS region 1 "), 2u);
    EXPECT_EQ(count_of(r.out, " 5250-5330/80@"), 2u);
}

}  // namespace dfs_offload_e2e
