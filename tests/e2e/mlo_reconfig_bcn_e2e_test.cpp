// A multi-link access point's beacons announce its BSS parameters change
// count and the removal of its link end to end (wlanhost --mlo, virtual
// clock, --pcap).  Link 0's template carries the AP MLD's Basic Multi-Link
// element (vdev beacon ml=1, change count 0).  The host removes the link
// with a removal timer of 8 beacon intervals (mlo reconfig), then, while
// the count-down runs, announces the removal again with a longer timer.
// Read from the captured bytes of link 0 (tshark 4.0 lists extension 107
// without decoding and reports no malformed packet):
//   - the change count is 0 before the first command and advances by one
//     per command, not per beacon;
//   - from the first command on, each beacon carries one reconfiguration
//     element {type 2, common info length 1, one per-STA profile with the
//     link id, the link's MAC address and the AP Removal Timer} whose timer
//     steps 8, 7, ... 1 (the second command's longer timer does not
//     lengthen it);
//   - after the timer's last beacon the link is removed: no beacon carries
//     the reconfiguration or the Basic Multi-Link element, and the host
//     hears the removal (event 0x48004).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/bcn_ext_elems.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace mlo_reconfig_bcn_e2e {

using bytes = std::vector<uint8_t>;

constexpr uint8_t kLink0[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x31};
constexpr uint8_t kMld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x07};

/* The change count of a Basic Multi-Link element body (after its
 * extension id): control with Link ID Info and change count present,
 * common info {length, MLD address, link id, change count, ...}. */
int change_count(const bytes &ml)
{
    if (ml.size() < 10 || (ml[0] & 7) != 0 || (ml[0] & 0x30) != 0x30)
        return -1;
    return ml[10];
}

TEST(MloReconfigBcnE2E, ChangeCountAdvancesPerChangeAndTheRemovalCountsDownToTheLinksEnd)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("mlo_reconfig_bcn.wlh");
    const std::string pcap = test_support::run_path("mlo_reconfig_bcn.pcap");
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\nmlo setup 0\nmlo ready 0\n"
                             "@0 vdev create 0 ap mac=02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07\n"
                             "@1 vdev create 0 ap mac=02:4d:4c:44:00:41 mld=02:4d:4c:44:00:07\n"
                             "@0 vdev start 0 freq=5180 width=80 mlo=3 partner=02:4d:4c:44:00:41 partner_link=1\n"
                             "@1 vdev start 0 freq=2437 width=20 mlo=1 partner=02:4d:4c:44:00:31 partner_link=0\n"
                             "vdev beacon 0 ml=1\n"
                             "@0 vdev up 0 bssid=02:4d:4c:44:00:31\n@1 vdev up 0 bssid=02:4d:4c:44:00:41\n"
                             "@0 peer create 0 02:4d:4c:44:00:31\n@1 peer create 0 02:4d:4c:44:00:41\n"
                             "sleep 350ms\n"
                             "@0 mlo reconfig 0 02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07 timer=8\n"
                             "sleep 350ms\n"
                             "@0 mlo reconfig 0 02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07 timer=20\n"
                             "@0 expect event 0x48004 vdev=0\n"
                             "sleep 350ms\n"
                             "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("mlo_reconfig_bcn", {"--mlo", "--virtual-clock", "--pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string link0 = test_support::run_path("mlo_reconfig_bcn-link0.pcap");
    const std::vector<test_support::bcn_ext> bs = test_support::bcn_ext_elems(link0, kLink0);
    ASSERT_GE(bs.size(), 14u);

    size_t i = 0;
    /* Before the removal: the Basic element with count 0, no reconfiguration. */
    for (; i < bs.size() && bs[i].ext.count(107) && bs[i].ext.at(107).size() == 1; i++) {
        EXPECT_EQ(change_count(*bs[i].first(107)), 0) << "beacon " << i;
        EXPECT_EQ(bytes(bs[i].first(107)->begin() + 3, bs[i].first(107)->begin() + 9), bytes(kMld, kMld + 6));
    }
    ASSERT_GE(i, 2u) << "beacons before the first command";
    /* The count-down: the Basic element first, then the reconfiguration. */
    int count = 1;
    uint32_t timer = 9, counted = 0;
    for (; i < bs.size() && bs[i].ext.count(107) && bs[i].ext.at(107).size() == 2; i++, counted++) {
        const bytes &basic = bs[i].ext.at(107)[0];
        const bytes &re = bs[i].ext.at(107)[1];
        const int c = change_count(basic);
        if (counted == 0)
            EXPECT_EQ(c, 1) << "the first command's change";
        EXPECT_TRUE(c == count || c == count + 1) << "beacon " << i << ": " << c << " after " << count;
        count = c;
        /* {control 2 0, common info length 1, profile {0, 11, STA control
         * (link 0, MAC and timer present), info length 9, MAC, timer}}. */
        ASSERT_EQ(re.size(), 3u + 13u) << "beacon " << i;
        EXPECT_EQ(bytes(re.begin(), re.begin() + 7), (bytes{0x02, 0x00, 0x01, 0x00, 11, 0x60, 0x00})) << i;
        EXPECT_EQ(re[7], 9);
        EXPECT_EQ(bytes(re.begin() + 8, re.begin() + 14), bytes(kLink0, kLink0 + 6));
        const uint32_t t = (uint32_t)re[14] | (uint32_t)re[15] << 8;
        EXPECT_EQ(t, timer - 1) << "beacon " << i;
        timer = t;
    }
    EXPECT_EQ(counted, 8u) << "a removal timer of 8 beacon intervals";
    EXPECT_EQ(timer, 1u);
    EXPECT_EQ(count, 2) << "one step per command";
    /* Removed: neither element. */
    ASSERT_LT(i, bs.size()) << "no beacon after the removal";
    for (; i < bs.size(); i++)
        EXPECT_EQ(bs[i].ext.count(107), 0u) << "beacon " << i;
    EXPECT_NE(r.out.find("0x48004"), std::string::npos) << r.out;
    EXPECT_EQ(test_support::shell_output("tshark -r " + link0 +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
    EXPECT_NE(test_support::shell_output("tshark -r " + link0 +
                                         " -Y 'wlan.ext_tag.number == 107' -T fields -e frame.number 2>/dev/null"),
              "")
        << "tshark lists the element";
}

}  // namespace mlo_reconfig_bcn_e2e
