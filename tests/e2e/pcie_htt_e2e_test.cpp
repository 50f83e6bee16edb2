// HTT with the PCIe-radio image, driven as the host does with wlanhost
// --pcie: the version exchange with and without the host's element (the
// element value the image keeps: 1 without one, 21 for an unknown 7), a
// ring set-up that reaches the pdev's thread and comes back as
// SRING_SETUP_DONE naming the ring, a flow-search set-up without a host
// table answered with the image's 128-entry table, twice the same table
// (it is made once per pdev), and the statistics types 4 (one TLV 0x25,
// status 1), 7 (not supported, status 2), 30 and 51 (one TLV each); and, through the image's
// binary log, what WLAN RT0 (the pdev's thread) got of each ring set-up:
// the kind and class of its ring id, the host's ring base, head and tail
// pointer addresses, MSI address and data, and its entry count; and of a
// flow-search set-up without a host table, the image's 128-entry table at
// the bus address the host was told; and the statistics types the image
// builds with the common TLV builders (3, 8, 16, 22), their TLVs in order
// with their sizes and index words, over as many confirmations as they
// need.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

TEST(PcieHtt, HostSetsUpRingsAndFlowTableAndReadsVersionAndStatistics)
{
    const std::string script = test_support::run_path("pcie_htt.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "htt version element=0\n"
             "htt version value=7\n"
             "htt version value=21\n"
             "htt sring 3\n"
             "htt sring 9 entries=4\n"
             "htt fse entries=200\n"
             "htt fse entries=16\n"
             "htt stats 4 status=1\n"
             "htt stats 7 status=2\n"
             "htt stats 30 status=0\n"
             "htt stats 51 status=0\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_htt", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"<- htc connect response service 0x300 status 0 (connected) ep 2 max 2040\n",
         "-> htt h2t 0 VERSION_REQ len 4\n",
         "<- htt t2h 0 VERSION_CONF major 3 minor 136 value 1 len 8\n",
         "-> htt h2t 0 VERSION_REQ len 8 value 7\n",
         "<- htt t2h 0 VERSION_CONF major 3 minor 136 value 21 len 8\n",
         "-> htt h2t 0 VERSION_REQ len 8 value 21\n",
         "<- htt t2h 0 VERSION_CONF major 3 minor 136 value 21 len 8\n",
         "-> htt h2t 11 SRING_SETUP len 52\n",
         "<- htt t2h 26 SRING_SETUP_DONE bytes 0 3 0 len 4\n",
         "<- htt t2h 26 SRING_SETUP_DONE bytes 0 9 0 len 4\n",
         "-> htt h2t 18 FSE_SETUP len 56\n",
         "<- htt t2h 39 FSE_TABLE entries 128 bus 0x",
         "<- htt t2h 39 FSE_TABLE entries 16 bus 0x",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 4 status 1 done 1 tlv_bytes 12 tlvs 1 cookie 0x5354 len 28\n",
         "   stats tlv 37 len 8 00000000 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 7 status 2 done 1 tlv_bytes 0 tlvs 0 cookie 0x5354 len 16\n",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 30 status 0 done 1 tlv_bytes 1100 tlvs 1 cookie 0x5354 len 1116\n",
         "   stats tlv 103 len 1096 00000000 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 51 status 0 done 1 tlv_bytes 452 tlvs 1 cookie 0x5354 len 468\n",
         "   stats tlv 167 len 448 00000000 ",
         "== WLAN is down\n",
         "== summary: passed: "}))
        << r.out;
    // One table per pdev: both answers name the same bus address.
    std::regex bus("FSE_TABLE entries \\d+ bus (0x[0-9a-f]+)");
    std::vector<std::string> seen;
    for (std::sregex_iterator i(r.out.begin(), r.out.end(), bus), e; i != e; ++i)
        seen.push_back((*i)[1]);
    ASSERT_EQ(seen.size(), 2u) << r.out;
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0], "0x0000000000000000");
}

/* Types 3, 8, 16 and 22 as the host reads them: every hardware queue of
 * the mask in two confirmations (the first saying more follows, not
 * done; a queue's views go on in the second where the first is full), the
 * queue in bits 8-15 of its counter TLV; a mask bit beyond the
 * last queue ending with status 1; the data engine's three TLVs; the SFM's
 * ring words and summary; the per-index records in kinds 0, 1 and 3 with
 * their index, over two confirmations; an absent peer refused with
 * status 2. */
TEST(PcieHtt, TheCommonBuiltStatisticsTypesComeWithTheirTlvsOverSeveralConfirmations)
{
    const std::string script = test_support::run_path("pcie_htt_stats.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "htt stats 3 status=0\n"
             "htt stats 3 p0=0x6 status=0\n"
             "htt stats 3 p0=0x40000 status=1\n"
             "htt stats 8 status=0\n"
             "htt stats 16 status=0\n"
             "htt stats 22 status=0\n"
             "htt stats 22 p0=0xB status=2\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_htt_stats", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(
        r.out,
        {"<- htt t2h 28 EXT_STATS_CONF stats_type 3 status 1 done 0 tlv_bytes 1996 tlvs 37 cookie 0x5354 len 2012\n",
         "   stats tlv 6 len 84 00000000 ",
         "   stats tlv 8 len 52 ",
         "   stats tlv 10 len 40 ",
         "   stats tlv 9 len 20 ",
         "   stats tlv 6 len 84 00000900 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 3 status 0 done 1 tlv_bytes 1820 tlvs 35 cookie 0x5354 len 1836\n",
         "   stats tlv 8 len 52 ",
         "   stats tlv 6 len 84 00000a00 ",
         "   stats tlv 6 len 84 00001100 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 3 status 0 done 1 tlv_bytes 424 tlvs 8 cookie 0x5354 len 440\n",
         "   stats tlv 6 len 84 00000100 ",
         "   stats tlv 6 len 84 00000200 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 3 status 1 done 1 tlv_bytes 0 tlvs 0 cookie 0x5354 len 16\n",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 8 status 0 done 1 tlv_bytes 92 tlvs 3 cookie 0x5354 len 108\n",
         "   stats tlv 23 len 44 ",
         "   stats tlv 21 len 12 ",
         "   stats tlv 22 len 24 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 16 status 0 done 1 tlv_bytes 56 tlvs 2 cookie 0x5354 len 72\n",
         "   stats tlv 42 len 28 ",
         "   stats tlv 26 len 20 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 22 status 1 done 0 tlv_bytes 2004 tlvs 3 cookie 0x5354 len 2020\n",
         "   stats tlv 80 len 664 00000000 ",
         "   stats tlv 80 len 664 00000001 ",
         "   stats tlv 80 len 664 00000003 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 22 status 0 done 1 tlv_bytes 2004 tlvs 3 cookie 0x5354 len 2020\n",
         "   stats tlv 80 len 664 00000100 ",
         "   stats tlv 80 len 664 00000101 ",
         "   stats tlv 80 len 664 00000103 ",
         "<- htt t2h 28 EXT_STATS_CONF stats_type 22 status 2 done 1 tlv_bytes 0 tlvs 0 cookie 0x5354 len 16\n",
         "== WLAN is down\n",
         "== summary: passed: "}))
        << r.out;
}

/* Answers over several confirmations as the host reads them: type 10's
 * two TLVs each in its own confirmation, the first saying more follows
 * without the done bit, and type 15's ring walk; each answer's TLVs all
 * there and in order, the done bit on its last confirmation only, and
 * nothing of an answer coming after its done (the next request's answer
 * is its own). */
TEST(PcieHtt, AnswersOverSeveralConfirmationsSayDoneOnTheirLastOnly)
{
    using tlv = std::pair<unsigned, unsigned>; /* tag, payload bytes */
    struct scase {
        unsigned type;
        std::vector<std::vector<tlv>> confs; /* the TLVs of each confirmation */
    };
    const scase cases[] = {
        {10, {{{0x23, 1984}}, {{0xA3, 64}}}},
        {15, {{}}}, /* a run's rings carry no SRNG records */
        {30, {{{0x67, 1096}}}},
    };
    std::string body = "wlan up\n";
    for (const scase &c : cases)
        body += "htt stats " + std::to_string(c.type) + " status=0\n";
    body += "wlan down\n";
    const std::string script = test_support::run_path("pcie_htt_more.wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    auto r = wlanhost_lines::run_pcie("pcie_htt_more", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, {"== WLAN is down\n", "== summary: passed: "})) << r.out;
    for (const scase &c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<wlanhost_lines::stats_conf> got = wlanhost_lines::stats_confs(r.out, c.type);
        ASSERT_EQ(got.size(), c.confs.size()) << r.out;
        for (size_t i = 0; i < got.size(); i++) {
            const bool last = i + 1 == got.size();
            EXPECT_EQ(got[i].done, last ? 1u : 0u) << i;
            EXPECT_EQ(got[i].status, last ? 0u : 1u) << i;
            EXPECT_EQ(got[i].tlvs, c.confs[i]) << i;
            unsigned bytes = 0;
            for (const tlv &t : got[i].tlvs)
                bytes += 4 + t.second;
            EXPECT_EQ(got[i].tlv_bytes, bytes) << i;
        }
    }
}

/* The pdev thread's record of each set-up, against what the host noted of
 * the same ring. */
TEST(PcieHtt, ThePdevThreadGetsEachRingAndTheFlowTableAsTheHostSetThemUp)
{
    const std::string script = test_support::run_path("pcie_htt_rings.wlh");
    {
        std::ofstream f(script);
        f << "wlan up\n"
             "wmi init vdevs=4 peers=32\n"
             "htt sring 3 msi=0x30000C0C data=0xD00D\n"
             "htt sring 9 entries=4\n"
             "htt sring 4 entries=16 msi=0x30000C10 data=7\n"
             "htt sring 5 entries=8\n"
             "htt sring 0 entries=8\n"
             "htt fse entries=200\n"
             "sleep 500ms\n"
             "log grep wal_htt_sring_setup\n"
             "log grep wal_htt_fse_setup\n"
             "wlan down\n";
    }
    auto r = wlanhost_lines::run_pcie("pcie_htt_rings", {"--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    struct want {
        const char *ring, *kind_class, *entries;
    };
    // Ring 5 is a host ring: the ring-0 set-up after it waits until WAL
    // has it set up, then goes.
    const want rings[] = {{"3", "kind 10 class 6", "64"},
                          {"9", "kind 0 class 0", "4"},
                          {"4", "kind 18 class 1", "16"},
                          {"5", "kind 34 class 3", "8"},
                          {"0", "kind 10 class 2", "8"}};
    std::vector<std::string> lines;
    for (const want &w : rings) {
        const std::regex noted(std::string("== htt sring ") + w.ring +
                               ": base (0x[0-9a-f]+) hp (0x[0-9a-f]+) tp (0x[0-9a-f]+) msi (0x[0-9a-f]+) data "
                               "(0x[0-9a-f]+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, noted)) << w.ring << "\n" << r.out;
        EXPECT_NE(m[1].str(), "0x0");
        const std::string text = std::string("wal_htt_sring_setup ring ") + w.ring + " " + w.kind_class + " base " +
                                 m[1].str() + " hp " + m[2].str() + " tp " + m[3].str() + " msi " + m[4].str() +
                                 " data " + m[5].str() + " entries " + w.entries + "\n";
        lines.push_back(text);
        // Written on WLAN RT0 (thread 1), the pdev's thread.
        const size_t at = r.out.find(text);
        ASSERT_NE(at, std::string::npos) << text << r.out;
        const size_t bol = r.out.rfind('\n', at);
        const std::string head = r.out.substr(bol + 1, at - bol - 1);
        EXPECT_NE(head.find("== log: "), std::string::npos) << head;
        EXPECT_NE(head.find(" T1 M3 wal_htt_pdev:"), std::string::npos) << head;
    }
    EXPECT_TRUE(wlanhost_lines::in_order(r.out, lines)) << r.out;
    // The flow search goes to the pdev's thread with the firmware's table:
    // 128 entries at the bus address the host was told.
    std::smatch t;
    ASSERT_TRUE(std::regex_search(r.out, t, std::regex("FSE_TABLE entries 128 bus 0x([0-9a-f]{16})"))) << r.out;
    const std::string fse = "wal_htt_fse_setup pdev 0 entries 128 max search 0 base 0x" + t[1].str() + "\n";
    const size_t at = r.out.find(fse);
    ASSERT_NE(at, std::string::npos) << fse << r.out;
    EXPECT_NE(r.out.substr(r.out.rfind('\n', at), at - r.out.rfind('\n', at)).find(" T1 M3 wal_htt_pdev:"),
              std::string::npos);
    EXPECT_NE(r.out.find("msi 0x30000c0c data 0xd00d entries 64\n"), std::string::npos) << r.out;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"<- htt t2h 26 SRING_SETUP_DONE bytes 0 3 0 len 4\n",
                                          "<- htt t2h 26 SRING_SETUP_DONE bytes 0 9 0 len 4\n",
                                          "<- htt t2h 26 SRING_SETUP_DONE bytes 0 4 0 len 4\n",
                                          "<- htt t2h 26 SRING_SETUP_DONE bytes 0 5 0 len 4\n",
                                          "<- htt t2h 26 SRING_SETUP_DONE bytes 0 0 0 len 4\n",
                                          "== WLAN is down\n",
                                          "== summary: passed: "}))
        << r.out;
}

}  // namespace
