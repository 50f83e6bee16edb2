// The received PHY signalling as the host sees it: wlanhost plays a capture
// of OFDM, HT, VHT and HE SU frames to the radio (--rx-pcap), asks for the
// receive rate statistics (HTT types 10 and 30) and prints the soc's PHY
// histograms, which must count per preamble, MCS, streams, bandwidth and
// GI exactly what tshark reads of the capture's radiotap fields.  With the
// packet log on for class 29 (event list bit 7) and the air's PPDUs
// carrying a pilot EVM report, each PPDU's 48-byte pilot EVM record with
// its analysis reaches the host.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/rx_capture.h"
#include "tests/support/rx_capture_tshark.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using counts = std::map<std::string, uint32_t>;

/* The groups of the printed line "rx phy NAME: grp k=v k=v; grp k=v":
 * group name → (key → count); empty when the line is not there. */
std::map<std::string, counts> phy_line(const std::string &out, const std::string &name)
{
    std::map<std::string, counts> g;
    const std::string key = "rx phy " + name + ": ";
    const size_t at = out.find(key);
    if (at == std::string::npos)
        return g;
    const size_t end = out.find('\n', at);
    std::string rest = out.substr(at + key.size(), end - at - key.size());
    std::istringstream groups(rest);
    for (std::string grp; std::getline(groups, grp, ';');) {
        std::istringstream words(grp);
        std::string gname, kv;
        words >> gname;
        if (gname.find('=') != std::string::npos) { /* "invalid=0": a group of its own */
            kv = gname;
            gname = kv.substr(0, kv.find('='));
            g[gname][gname] = (uint32_t)std::stoul(kv.substr(kv.find('=') + 1));
            continue;
        }
        while (words >> kv) {
            const size_t eq = kv.find('=');
            if (eq != std::string::npos)
                g[gname][kv.substr(0, eq)] = (uint32_t)std::stoul(kv.substr(eq + 1));
        }
    }
    return g;
}

/* The first token of the PPDUs line holds no group name: read it apart. */
counts ppdus_line(const std::string &out)
{
    counts c;
    const size_t at = out.find("rx phy PPDUs: ");
    if (at == std::string::npos)
        return c;
    std::istringstream words(out.substr(at + 14, out.find(';', at) - at - 14));
    for (std::string kv; words >> kv;)
        if (kv.find('=') != std::string::npos)
            c[kv.substr(0, kv.find('='))] = (uint32_t)std::stoul(kv.substr(kv.find('=') + 1));
    return c;
}

struct row {
    uint8_t pre, mcs, nss, bw, gi, ltf;
};
/* OFDM 24 Mbit/s twice and 12, HT MCS 3 and 9 (short GI, 40 MHz), VHT
 * MCS 5 on two streams at 80 MHz and MCS 8 short GI, HE SU MCS 7, 11 and
 * 2 with their GI and LTF sizes. */
const row k_rows[] = {{0, 1, 1, 0, 0, 0},
                      {0, 4, 1, 0, 0, 0},
                      {0, 1, 1, 0, 0, 0},
                      {2, 3, 1, 0, 0, 0},
                      {2, 9, 2, 1, 1, 0},
                      {3, 5, 2, 2, 0, 0},
                      {3, 8, 1, 0, 1, 0},
                      {4, 7, 1, 0, 0, 1},
                      {4, 11, 2, 2, 3, 2},
                      {4, 2, 1, 1, 2, 1}};

std::string capture(const std::string &name)
{
    static const uint8_t ta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::vector<test_support::rx_cap_frame> frames;
    for (const row &r : k_rows) {
        test_support::rx_cap_frame c;
        c.phy.preamble = r.pre, c.phy.mcs = r.mcs, c.phy.nss = r.nss, c.phy.bw = r.bw, c.phy.gi = r.gi;
        c.phy.he_ltf = r.ltf;
        c.frame = test_support::rx_cap_data_frame(ta, (uint16_t)frames.size());
        frames.push_back(c);
    }
    const std::string pcap = test_support::run_path(name);
    return test_support::rx_cap_write(pcap, frames) ? pcap : std::string();
}

TEST(RxPhyE2E, ThePhyHistogramsOfAPlayedCaptureCountWhatTsharkReads)
{
    const std::string pcap = capture("rx_phy_e2e.pcap");
    ASSERT_FALSE(pcap.empty());
    const auto r = wlanhost_lines::run("rx_phy_e2e", {"--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string &out = r.out;
    ASSERT_NE(out.find("== air: 10 PPDUs of " + pcap + " played, 10 arrived and reaped"), std::string::npos) << out;
    ASSERT_NE(out.find("stats tlv 35 len 1984"), std::string::npos) << out;
    ASSERT_NE(out.find("stats tlv 103 len 1096"), std::string::npos) << out;
    const counts pre = ppdus_line(out);
    EXPECT_EQ(pre, (counts{{"OFDM", 3}, {"HT", 2}, {"VHT", 2}, {"HE", 3}})) << out;
    EXPECT_NE(out.find("; invalid=0 bad-user=0"), std::string::npos) << out;
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/start.sh installs it)";
    const test_support::tshark_phy_counts t = test_support::tshark_phy_counts_of(pcap);
    ASSERT_EQ(t.frames, std::size(k_rows));
    static const char *const kind[5] = {"OFDM", "CCK", "HT", "VHT", "HE"};
    static const char *const bw[5] = {"20", "40", "80", "160", "320"};
    static const char *const gi[4] = {"0.8", "0.4", "1.6", "3.2"};
    static const char *const ofdm[8] = {"6M", "9M", "12M", "18M", "24M", "36M", "48M", "54M"};
    for (uint32_t k : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(kind[k]);
        EXPECT_EQ(pre.count(kind[k]) ? pre.at(kind[k]) : 0u, t.pre[k]);
        auto g = phy_line(out, kind[k]);
        for (uint32_t b = 0; b < 5; b++)
            EXPECT_EQ(g["bw"][bw[b]], t.bw[k][b]) << "bandwidth " << bw[b];
        if (k == 0) {
            for (uint32_t i = 0; i < 8; i++)
                EXPECT_EQ(g["rate"][ofdm[i]], t.ofdm[i]) << ofdm[i];
            continue;
        }
        for (uint32_t m = 0; m < 16; m++)
            EXPECT_EQ(g["mcs"][std::to_string(m)], t.mcs[k][m]) << "MCS " << m;
        for (uint32_t n = 0; n < 2; n++)
            EXPECT_EQ(g["nss"][std::to_string(n + 1)], t.nss[k][n]) << "streams " << n + 1;
        for (uint32_t c = 0; c < 4; c++)
            EXPECT_EQ(g["gi"][gi[c]], t.gi[k][c]) << "GI " << gi[c];
    }
}

TEST(RxPhyE2E, WithThePacketLogOnEachPlayedPpduSendsThePilotEvmRecordToTheHost)
{
    const std::string pcap = capture("rx_phy_pktlog.pcap");
    ASSERT_FALSE(pcap.empty());
    /* The capture once with the packet log off, once with class 29 on. */
    /* The host waits for one record per PPDU played with the log on. */
    const std::string text = "wlan up\n"
                             "wmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                             "vdev start 0 freq=5180 width=20 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "air rx-pcap\n"
                             "pktlog enable events=0x80\n"
                             "air pilot-evm 2 8 db=10 step=6 symbols=40\n"
                             "air rx-pcap\n"
                             "pktlog wait 29 subtype=0 count=" +
                             std::to_string(std::size(k_rows)) +
                             "\n"
                             "pktlog disable\n"
                             "htt stats 30\n"
                             "vdev down 0\n"
                             "vdev stop 0\n"
                             "vdev delete 0\n"
                             "wlan down\n";
    const std::string script = test_support::run_path("rx_phy_pktlog.wlh");
    {
        std::ofstream f(script, std::ios::trunc);
        f << text;
    }
    const auto r = wlanhost_lines::run("rx_phy_pktlog", {"--script", script, "--rx-pcap", pcap});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string &out = r.out;
    const size_t on = out.find("pktlog enable: pdev 1 event list 0x80");
    ASSERT_NE(on, std::string::npos) << out;
    const std::string rec = "pktlog type 29 pdev ";
    EXPECT_EQ(out.rfind(rec, on), std::string::npos) << "nothing while the packet log is off\n" << out;
    /* One 48-byte record of subtype 0 per PPDU, in one fragment each, with
     * the pdev's MAC address, the PPDU's id and the analysis of the air's
     * report: 10, 16, 22, ... dB in report order, stream 0 taking the even
     * values and stream 1 the odd ones, each limited to 50 dB. */
    std::vector<std::string> recs;
    for (const std::string &l : test_support::lines_of(out.substr(on)))
        if (l.find(rec) != std::string::npos)
            recs.push_back(l);
    ASSERT_EQ(recs.size(), std::size(k_rows)) << out;
    uint32_t last_id = 0;
    for (size_t i = 0; i < recs.size(); i++) {
        SCOPED_TRACE(recs[i]);
        EXPECT_NE(recs[i].find(" len 48 in 1 fragment, subtype 0: pilot evm mac "), std::string::npos);
        /* The means over the linear values: -10 log10 of the mean of
         * 10^(-dB/10), 18.7 and 24.7 dB. */
        EXPECT_NE(
            recs[i].find(" streams 2 pilots 8, stream 0 min 10 max 50 mean 19 dB, stream 1 min 16 max 50 mean 25 dB"),
            std::string::npos);
        const size_t at = recs[i].find(" ppdu ");
        ASSERT_NE(at, std::string::npos);
        const uint32_t id = (uint32_t)std::stoul(recs[i].substr(at + 6));
        if (i != 0) {
            EXPECT_EQ(id, last_id + 1) << "the PPDUs in the order played";
        }
        last_id = id;
    }
    /* The soc keeps the last PPDU's values, on the capture's channel. */
    EXPECT_NE(out.find("rx phy pilot evm: streams 2 pilots 8 symbols 40 channel 5180; stream 0 min 10 max 50 mean "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("drops mac0=0 mac1=0"), std::string::npos) << out;
}

}  // namespace
