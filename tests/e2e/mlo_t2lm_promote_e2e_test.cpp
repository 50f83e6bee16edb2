// A multi-link access point's two broadcast TID-to-link maps end to end
// (wlanhost --mlo, virtual clock, --pcap).  The host gives link 0 two maps
// that remove link 0 (every TID on link 1, disabled=1): the first with a
// switch time of 300 TU and an expected duration of 300 TU, the second
// with a duration of 200 TU switching in at the first one's expiry (mlo
// ap-t2lm count=2 duration2=200).  The map reaches link 1 over the
// inter-chip channel.  Read from link 1's captured bytes (tshark 4.0 lists
// extension 109 without decoding and reports no malformed packet):
//   - both elements are advertised, the second's switch time 300 TU after
//     the first's;
//   - once the first takes effect its duration counts down one beacon
//     interval per beacon alert while the second stays as advertised;
//   - at the first one's expiry the second is promoted: the beacons carry
//     it alone, then its duration counts down, then no map.
// Link 0, which the maps remove, pauses its TIDs ("T2LM_DBG: TIDs pasused
// link_id:0" and its queues for module 100) once per map taking effect,
// resumes them at each expiry, stops beaconing while a map is in force and
// beacons again, without a map, after the second expires;
// link 1 unpauses its own TIDs as each map takes effect.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/bcn_ext_elems.h"
#include "tests/support/mlo_ap_script.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace mlo_t2lm_promote_e2e {

using bytes = std::vector<uint8_t>;
using test_support::bcn_ext;

constexpr uint8_t kLink0[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x31};
constexpr uint8_t kLink1[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x41};
constexpr uint32_t kIntervalTu = 100;

/* A TID-to-Link Mapping element body (after its extension id) with every
 * TID present and one-byte mappings: control, presence, the switch time
 * (TSF >> 10, control bit 3), the duration (control bit 4), 8 mappings. */
struct t2lm {
    uint8_t control = 0;
    int64_t mst = -1, dur = -1;
    bytes maps;
};

t2lm decode(const bytes &e)
{
    t2lm t;
    EXPECT_GE(e.size(), 2u + 8u);
    if (e.size() < 2)
        return t;
    t.control = e[0];
    EXPECT_EQ(e[1], 0xFF);
    size_t at = 2;
    if ((t.control & 0x08) && at + 2 <= e.size()) {
        t.mst = e[at] | e[at + 1] << 8;
        at += 2;
    }
    if ((t.control & 0x10) && at + 3 <= e.size()) {
        t.dur = e[at] | e[at + 1] << 8 | e[at + 2] << 16;
        at += 3;
    }
    t.maps.assign(e.begin() + (long)std::min(at, e.size()), e.end());
    EXPECT_EQ(t.maps, bytes(8, 0x02)) << "every TID on link 1, one byte each";
    return t;
}

std::vector<t2lm> maps_of(const bcn_ext &b)
{
    std::vector<t2lm> out;
    auto it = b.ext.find(109);
    if (it != b.ext.end())
        for (const bytes &e : it->second)
            out.push_back(decode(e));
    return out;
}

TEST(MloT2lmPromoteE2E, TheSecondMapTakesTheFirstsPlaceAtItsExpiry)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("mlo_t2lm_promote.wlh");
    const std::string pcap = test_support::run_path("mlo_t2lm_promote.pcap");
    std::ofstream(script) << test_support::mlo_two_link_ap_script() +
                                 "@0 mlo ap-t2lm 0 switch=300 duration=300 map=2 size1=1 disabled=1 count=2 "
                                 "duration2=200\n"
                                 "@0 expect event 0x48005 vdev=0 status=2\n"
                                 "sleep 700ms\n"
                                 "log wait\n"
                                 "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("mlo_t2lm_promote", {"--mlo", "--virtual-clock", "--pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string cap1 = test_support::run_path("mlo_t2lm_promote-link1.pcap");
    const std::vector<bcn_ext> bs = test_support::bcn_ext_elems(cap1, kLink1);
    ASSERT_GE(bs.size(), 12u);

    size_t i = 0;
    while (i < bs.size() && maps_of(bs[i]).empty())
        i++;
    ASSERT_LT(i, bs.size()) << "no beacon of link 1 carries the maps";
    /* Both advertised. */
    int64_t mst2 = -1;
    uint32_t advertised = 0;
    for (; i < bs.size(); i++, advertised++) {
        const std::vector<t2lm> m = maps_of(bs[i]);
        if (m.size() != 2 || m[0].mst < 0)
            break;
        EXPECT_EQ(m[0].control, 0x38);
        EXPECT_EQ(m[0].dur, 300);
        EXPECT_EQ(m[1].control, 0x38);
        EXPECT_EQ(m[1].mst - m[0].mst, 300) << "the second switches at the first's expiry";
        EXPECT_EQ(m[1].dur, 200);
        mst2 = m[1].mst;
    }
    EXPECT_GE(advertised, 1u);
    /* The first in force, counting down one interval per beacon interval,
     * its expiring beacon without a duration; the second as advertised. */
    int64_t prev = -1;
    size_t prev_at = 0;
    bool expired = false;
    for (; i < bs.size() && !expired; i++) {
        const std::vector<t2lm> m = maps_of(bs[i]);
        if (m.size() != 2)
            break;
        EXPECT_EQ(m[1].mst, mst2);
        EXPECT_EQ(m[1].dur, 200);
        if (m[0].control == 0x20) {
            EXPECT_TRUE(prev >= 0 && test_support::bcn_step_ok(prev, bs[prev_at], bs[i], kIntervalTu))
                << "expired after its last interval: " << prev;
            expired = true;
            continue;
        }
        EXPECT_EQ(m[0].control, 0x30) << "beacon " << i;
        if (prev >= 0)
            EXPECT_TRUE(test_support::bcn_step_ok(prev - m[0].dur, bs[prev_at], bs[i], kIntervalTu))
                << "beacon " << i << ": " << m[0].dur << " after " << prev;
        else
            EXPECT_LE(m[0].dur, 300);
        prev = m[0].dur;
        prev_at = i;
    }
    EXPECT_GE(prev, 0) << "no beacon with the first map in force";
    /* Promoted: the second alone, as advertised until its switch, then
     * counting down from at most 200 one interval per beacon interval. */
    prev = -1;
    for (; i < bs.size(); i++) {
        const std::vector<t2lm> m = maps_of(bs[i]);
        if (m.size() != 1)
            break;
        if (m[0].control & 0x08) {
            EXPECT_EQ(m[0].mst, mst2) << "beacon " << i;
            continue;
        }
        if (m[0].control & 0x10) {
            if (prev >= 0)
                EXPECT_TRUE(test_support::bcn_step_ok(prev - m[0].dur, bs[prev_at], bs[i], kIntervalTu))
                    << "beacon " << i << ": " << m[0].dur << " after " << prev;
            else
                EXPECT_LE(m[0].dur, 200);
            prev = m[0].dur;
            prev_at = i;
        } else {
            EXPECT_EQ(m[0].control, 0x20) << "the expiring beacon names the map alone";
            if (prev >= 0)
                EXPECT_TRUE(test_support::bcn_step_ok(prev, bs[prev_at], bs[i], kIntervalTu)) << prev;
        }
    }
    EXPECT_GE(prev, 0) << "no beacon with the second map in force";
    ASSERT_LT(i, bs.size()) << "no beacon after the second map";
    for (; i < bs.size(); i++)
        EXPECT_TRUE(maps_of(bs[i]).empty()) << "beacon " << i;

    /* Link 0: a gap while the maps remove it, then beacons without a map. */
    const std::vector<bcn_ext> b0 =
        test_support::bcn_ext_elems(test_support::run_path("mlo_t2lm_promote-link0.pcap"), kLink0);
    ASSERT_GE(b0.size(), 4u);
    uint64_t gap = 0;
    for (size_t k = 1; k < b0.size(); k++)
        gap = std::max(gap, (b0[k].tsf - b0[k - 1].tsf) >> 10);
    EXPECT_GE(gap, 300u + kIntervalTu) << "link 0 is silent while a map removes it";
    EXPECT_TRUE(maps_of(b0.back()).empty());

    using wlanhost_lines::count_of;
    const std::string log0 = wlanhost_lines::read_text(test_support::run_path("mlo_t2lm_promote-link0.log"));
    const std::string log1 = wlanhost_lines::read_text(test_support::run_path("mlo_t2lm_promote-link1.log"));
    EXPECT_EQ(count_of(log0, "T2LM_DBG: TIDs pasused link_id:0"), 2u) << log0;
    EXPECT_EQ(count_of(log0, "T2LM_DBG: TIDs unpaused"), 0u);
    EXPECT_EQ(count_of(log1, "T2LM_DBG: TIDs unpaused link_id:1"), 2u) << log1;
    EXPECT_EQ(count_of(log1, "T2LM_DBG: TIDs pasused"), 0u);
    /* Link 0's queues: paused as each map takes effect, resumed as each
     * expires, in that order, and left resumed. */
    std::string pauses;
    for (size_t at = 0; (at = log0.find("Tx_Pause: WAL_VDEV_", at)) != std::string::npos; at++) {
        const size_t eol = log0.find('\n', at);
        const std::string line = log0.substr(at, eol - at);
        if (line.find(" comp: vdev_id:0, module_id:100") == std::string::npos)
            continue;
        pauses += line.find("UNPAUSE_REQ") != std::string::npos ? 'u' : 'p';
    }
    EXPECT_EQ(pauses, "pupu") << log0;
    for (const std::string *l : {&log0, &log1})
        EXPECT_EQ(count_of(*l, "T2LM_DBG: wlan_get_bcast_tid_to_link_map_exp_dur_exp bcast T2LM index 0 updated"), 1u);
    EXPECT_EQ(test_support::shell_output("tshark -r " + cap1 +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
}

}  // namespace mlo_t2lm_promote_e2e
