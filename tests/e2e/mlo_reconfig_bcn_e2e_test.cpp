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
// The partner link 1 hears of the removal over the inter-chip channel: its
// beacons carry a reconfiguration element with link 0's profile whose
// timer steps down to 1 with link 1's own beacons, after its Basic
// Multi-Link element (change count 0), and none once link 0 is gone.
// The count-downs step at every beacon alert, at most one per beacon
// interval between two captured beacons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/bcn_ext_elems.h"
#include "tests/support/mlo_ap_script.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace mlo_reconfig_bcn_e2e {

using bytes = std::vector<uint8_t>;

constexpr uint8_t kLink0[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x31};
constexpr uint8_t kLink1[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x41};
constexpr uint8_t kMld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x07};

/* The change count of a Basic Multi-Link element body (after its
 * extension id): control with Link ID Info and change count present,
 * common info {length, MLD address, link id, change count, ...}. */
int change_count(const bytes &ml)
{
    if (ml.size() < 11 || (ml[0] & 7) != 0 || (ml[0] & 0x30) != 0x30)
        return -1;
    return ml[10];
}

/* The AP Removal Timer of a reconfiguration element body with one per-STA
 * profile of link 0's address: {control 2 0, common info length 1,
 * profile {0, 11, STA control (link 0, MAC and timer present), info length
 * 9, MAC, timer}}; -1 (with a failure) for another layout. */
int removal_timer(const bytes &re)
{
    EXPECT_EQ(re.size(), 3u + 13u);
    if (re.size() != 3u + 13u)
        return -1;
    EXPECT_EQ(bytes(re.begin(), re.begin() + 7), (bytes{0x02, 0x00, 0x01, 0x00, 11, 0x60, 0x00}));
    EXPECT_EQ(re[7], 9);
    EXPECT_EQ(bytes(re.begin() + 8, re.begin() + 14), bytes(kLink0, kLink0 + 6));
    return re[14] | re[15] << 8;
}

TEST(MloReconfigBcnE2E, ChangeCountAdvancesPerChangeAndTheRemovalCountsDownToTheLinksEnd)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("mlo_reconfig_bcn.wlh");
    const std::string pcap = test_support::run_path("mlo_reconfig_bcn.pcap");
    std::ofstream(script) << test_support::mlo_two_link_ap_script("vdev beacon 0 ml=1") +
                                 "sleep 350ms\n"
                                 "@0 mlo reconfig 0 02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07 timer=8\n"
                                 "sleep 350ms\n"
                                 "@0 mlo reconfig 0 02:4d:4c:44:00:31 mld=02:4d:4c:44:00:07 timer=20\n"
                                 "@0 expect event 0x48004 vdev=0\n"
                                 "sleep 350ms\n"
                                 "log wait\n"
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
    /* The count-down: the Basic element first, then the reconfiguration;
     * the timer steps one per beacon interval. */
    int count = 1, timer = -1;
    size_t prev = 0, first = i;
    for (; i < bs.size() && bs[i].ext.count(107) && bs[i].ext.at(107).size() == 2; i++) {
        const bytes &basic = bs[i].ext.at(107)[0];
        const bytes &re = bs[i].ext.at(107)[1];
        const int c = change_count(basic);
        if (timer < 0)
            EXPECT_EQ(c, 1) << "the first command's change";
        EXPECT_TRUE(c == count || c == count + 1) << "beacon " << i << ": " << c << " after " << count;
        count = c;
        const int t = removal_timer(re);
        if (timer < 0)
            EXPECT_EQ(t, 8) << "the first command's timer";
        else
            EXPECT_TRUE(test_support::bcn_step_ok(timer - t, bs[prev], bs[i]))
                << "beacon " << i << ": " << t << " after " << timer;
        timer = t;
        prev = i;
    }
    EXPECT_EQ(count, 2) << "one step per command";
    /* Removed when the timer runs out: neither element. */
    ASSERT_LT(i, bs.size()) << "no beacon after the removal";
    EXPECT_EQ(timer, 1) << "the last beacon before the removal";
    const int64_t span = test_support::bcn_intervals(bs[first], bs[i]);
    EXPECT_TRUE(span == 7 || span == 8) << span << " beacon intervals from the first announcement to the removal";
    for (; i < bs.size(); i++)
        EXPECT_EQ(bs[i].ext.count(107), 0u) << "beacon " << i;
    EXPECT_NE(r.out.find("0x48004"), std::string::npos) << r.out;

    /* Link 1: link 0's removal announced with link 1's beacons. */
    const std::string link1 = test_support::run_path("mlo_reconfig_bcn-link1.pcap");
    const std::vector<test_support::bcn_ext> b1 = test_support::bcn_ext_elems(link1, kLink1);
    std::vector<int> timers;
    std::vector<size_t> at;
    size_t last = 0;
    for (size_t k = 0; k < b1.size(); k++) {
        auto it = b1[k].ext.find(107);
        ASSERT_TRUE(it != b1[k].ext.end() && !it->second.empty()) << "link 1 keeps its Basic element";
        EXPECT_EQ(change_count(it->second[0]), 0);
        if (it->second.size() < 2)
            continue;
        EXPECT_TRUE(timers.empty() || last + 1 == k) << "one run of beacons, beacon " << k;
        last = k;
        timers.push_back(removal_timer(it->second[1]));
        at.push_back(k);
    }
    ASSERT_GE(timers.size(), 6u) << "link 1 announces the removal";
    EXPECT_LE(timers.front(), 8);
    for (size_t k = 1; k < timers.size(); k++)
        EXPECT_TRUE(test_support::bcn_step_ok(timers[k - 1] - timers[k], b1[at[k - 1]], b1[at[k]]))
            << k << ": " << timers[k] << " after " << timers[k - 1];
    ASSERT_LT(last + 1, b1.size()) << "link 1 beacons on without the announcement";
    EXPECT_EQ(timers.back(), 1) << "until the timer's end";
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
