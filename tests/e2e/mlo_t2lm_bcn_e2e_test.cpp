// A multi-link access point's beacons carry its broadcast TID-to-link map
// end to end (wlanhost --mlo, virtual clock, --pcap): the host gives link
// 0 a map with a switch time of 300 TU, an expected duration of 500 TU and
// every TID on link 1 in one-byte mappings (mlo ap-t2lm 0 switch=300
// duration=500 map=2 size1=1).  The capture of image 0 shows the
// TID-to-Link Mapping element (extension 109), which tshark 4.0 lists
// without decoding and without a malformed packet; the test reads its
// fields from the captured bytes: control with the switch-time, duration
// and one-byte bits, presence 0xFF, the switch time as the TSF >> 10, the
// duration, the eight mappings.  Once the switch time is reached its field
// goes, the duration then counts down one beacon interval per beacon, and
// after it expires the beacons carry no map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/mlo_ap_script.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace mlo_t2lm_bcn_e2e {

using bytes = std::vector<uint8_t>;

struct bcn {
    uint64_t tsf;
    bytes t2lm; /* the element's body after its extension id; empty when none */
    uint32_t count = 0;
};

std::vector<bcn> beacons(const std::string &pcap)
{
    std::vector<bcn> out;
    for (const bytes &f : test_support::pcap_frames(pcap)) {
        if (f.size() < 36 || f[0] != 0x80)
            continue;
        bcn b;
        for (int i = 7; i >= 0; i--)
            b.tsf = b.tsf << 8 | f[24 + (size_t)i];
        for (size_t p = 36; p + 2 <= f.size() && p + 2 + f[p + 1] <= f.size(); p += 2 + f[p + 1])
            if (f[p] == 255 && f[p + 1] >= 1 && f[p + 2] == 109) {
                b.t2lm.assign(f.begin() + (long)p + 3, f.begin() + (long)p + 2 + f[p + 1]);
                b.count++;
            }
        out.push_back(b);
    }
    return out;
}

TEST(MloT2lmBcnE2E, TheMapsElementCountsDownInTheBeaconsAndGoesAtExpiry)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string script = test_support::run_path("mlo_t2lm_bcn.wlh");
    const std::string pcap = test_support::run_path("mlo_t2lm_bcn.pcap");
    std::ofstream(script) << test_support::mlo_two_link_ap_script() +
                                 "@0 mlo ap-t2lm 0 switch=300 duration=500 map=2 size1=1\n"
                                 "expect event 0x48005 vdev=0 status=0\n"
                                 "expect event 0x48005 vdev=0 status=1\n"
                                 "expect event 0x48005 vdev=0 status=2\n"
                                 "sleep 400ms\n"
                                 "wlan down\n";
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("mlo_t2lm_bcn", {"--mlo", "--virtual-clock", "--pcap", pcap, "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string link0 = test_support::run_path("mlo_t2lm_bcn-link0.pcap");
    const std::vector<bcn> bs = beacons(link0);
    ASSERT_GE(bs.size(), 8u);

    const bytes maps(8, 0x02);
    size_t i = 0;
    while (i < bs.size() && bs[i].t2lm.empty())
        i++;
    ASSERT_LT(i, bs.size()) << "no beacon carries the map";
    /* Advertised: switch time, duration and one-byte bits, every TID. */
    uint32_t mst = 0, with_mst = 0;
    for (; i < bs.size() && !bs[i].t2lm.empty() && (bs[i].t2lm[0] & 0x08); i++, with_mst++) {
        const bytes &e = bs[i].t2lm;
        EXPECT_EQ(bs[i].count, 1u);
        ASSERT_EQ(e.size(), 2u + 2u + 3u + 8u);
        EXPECT_EQ(e[0], 0x38);
        EXPECT_EQ(e[1], 0xFF);
        const uint32_t m = (uint32_t)e[2] | (uint32_t)e[3] << 8;
        if (with_mst == 0) {
            mst = m;
            /* 300 TU after the map was taken, on the TSF in 1024 µs units. */
            const int64_t want = (int64_t)(bs[i].tsf >> 10) + 300;
            EXPECT_LE(std::llabs((int64_t)m - want), 110) << m << " vs " << want;
        }
        EXPECT_EQ(m, mst) << "the switch time stays while it is ahead";
        EXPECT_EQ((uint32_t)e[4] | (uint32_t)e[5] << 8 | (uint32_t)e[6] << 16, 500u);
        EXPECT_EQ(bytes(e.begin() + 7, e.end()), maps);
        EXPECT_LT(bs[i].tsf >> 10, mst) << "advertised before its switch time";
    }
    EXPECT_GE(with_mst, 2u);
    /* In effect: no switch time; the duration steps down by the 100 TU
     * interval per beacon. */
    uint32_t prev = 500, counted = 0;
    for (; i < bs.size() && !bs[i].t2lm.empty() && (bs[i].t2lm[0] & 0x10); i++, counted++) {
        const bytes &e = bs[i].t2lm;
        ASSERT_EQ(e.size(), 2u + 3u + 8u);
        EXPECT_EQ(e[0], 0x30);
        const uint32_t d = (uint32_t)e[2] | (uint32_t)e[3] << 8 | (uint32_t)e[4] << 16;
        EXPECT_EQ(d, counted == 0 ? prev : prev - 100) << counted;
        prev = d;
        EXPECT_EQ(bytes(e.begin() + 5, e.end()), maps);
    }
    EXPECT_EQ(counted, 5u) << "500 TU in 100 TU beacons";
    /* The expiring beacon names the map without a duration; later ones none. */
    if (i < bs.size() && !bs[i].t2lm.empty()) {
        EXPECT_EQ(bs[i].t2lm[0], 0x20);
        i++;
    }
    ASSERT_LT(i, bs.size()) << "no beacon after the expiry";
    for (; i < bs.size(); i++)
        EXPECT_TRUE(bs[i].t2lm.empty()) << "beacon at TSF " << bs[i].tsf;
    EXPECT_EQ(test_support::shell_output("tshark -r " + link0 +
                                         " -Y '_ws.malformed || _ws.expert.severity >= 0x00800000'"
                                         " -T fields -e frame.number 2>/dev/null"),
              "");
    EXPECT_NE(test_support::shell_output("tshark -r " + link0 +
                                         " -Y 'wlan.ext_tag.number == 109' -T fields -e frame.number 2>/dev/null"),
              "")
        << "tshark lists the element";
}

}  // namespace mlo_t2lm_bcn_e2e
