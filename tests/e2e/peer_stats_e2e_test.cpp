// A peer's statistics (HTT statistics type 11) driven by wlanhost's "htt
// stats" line against the image, for an associated station named by its
// sw_peer_id and by its MAC address: the details TLV comes first with the
// station's id, vdev, MAC id, address entry and single-link word, then the
// TLVs of the mask in their order and lengths; an unknown id and a deleted
// peer log "qpeer is NULL for sw_peer_id: %u" and get an empty reply; the
// host's reset of the station's counters, on the statistics thread or on
// the peer's, and of an unknown id, are each answered complete.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"
#include "tests/support/test_support.h"

namespace {

struct reply {
    std::string status;            /* "status N" of the last confirmation */
    std::vector<std::string> tlvs; /* "TAG/LEN" over all its confirmations */
    std::string details;           /* the tag-61 line from "peer kind=" on */
};

std::vector<reply> replies(const std::string &out)
{
    std::vector<reply> r;
    std::istringstream in(out);
    bool open = false, ended = true;
    for (std::string l; std::getline(in, l);) {
        if (l.find("EXT_STATS_CONF") != std::string::npos) {
            open = l.find("stats_type 11 ") != std::string::npos;
            if (!open)
                continue;
            if (ended)
                r.emplace_back();
            const size_t st = l.find("status ");
            r.back().status = l.substr(st, 8);
            ended = l.find("done 1") != std::string::npos;
            continue;
        }
        const size_t t = l.find("stats tlv ");
        if (!open || t == std::string::npos)
            continue;
        std::istringstream w(l.substr(t + 10));
        std::string tag, len_kw, len;
        w >> tag >> len_kw >> len;
        r.back().tlvs.push_back(tag + "/" + len);
        const size_t d = l.find("peer kind=");
        if (tag == "61" && d != std::string::npos)
            r.back().details = l.substr(d);
    }
    return r;
}

size_t count_in(const std::string &path, const std::string &what)
{
    std::ifstream in(path);
    size_t n = 0;
    for (std::string l; std::getline(in, l);)
        n += l.find(what) != std::string::npos;
    return n;
}

TEST(PeerStatsE2e, AnAssociatedStationsStatisticsFollowTheMask)
{
    const std::string log = test_support::run_path("peer_stats.log");
    const auto r = wlanhost_traced::run("peer_stats",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:44:55:66\n"
                                        "peer assoc 0 02:0a:f5:44:55:66 aid=1\n"
                                        "htt stats 11 p0=2 p1=0x38d status=0\n"
                                        "htt stats 11 p0=1 p2=0x44f50a02 p3=0x6655 p1=0x201 status=0\n"
                                        "htt stats 11 p0=2 p1=0x10 status=0\n"
                                        "htt stats 11 p0=0x200 p1=1 status=2\n"
                                        "htt stats 11 p0=0x20002 p1=0x204 status=0\n"
                                        "htt stats 11 p0=0x60002 p1=0x8 status=0\n"
                                        "htt stats 11 p0=0x60200 p1=0x8 status=0\n"
                                        "peer delete 0 02:0a:f5:44:55:66\n"
                                        "htt stats 11 p0=2 p1=1 status=2\n"
                                        "vdev down 0\n"
                                        "log wait\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    const std::vector<reply> rs = replies(r.out);
    ASSERT_EQ(rs.size(), 8u) << r.out;

    const std::string details = "peer kind=0 sw_peer_id=1 vdev=0 mac_id=0 ast=";
    /* By id, mask bits 0, 2, 3, 7, 8 and 9. */
    EXPECT_EQ(rs[0].status, "status 0");
    EXPECT_EQ(rs[0].tlvs,
              (std::vector<std::string>{"61/36", "60/128", "62/600", "63/672", "99/32", "174/96", "180/12"}));
    EXPECT_EQ(rs[0].details.substr(0, details.size()), details);
    EXPECT_NE(rs[0].details.find(" addr=02:0a:f5:44:55:66 "), std::string::npos) << rs[0].details;
    EXPECT_NE(rs[0].details.find(" ml_link=0 ml_peer_id=0xfff ml_link_idx=3"), std::string::npos) << rs[0].details;
    /* By address, bits 0 and 9. */
    EXPECT_EQ(rs[1].tlvs, (std::vector<std::string>{"61/36", "60/128", "180/12"}));
    EXPECT_EQ(rs[1].details, rs[0].details);
    /* Bit 4: a pair per TID of the station. */
    ASSERT_GE(rs[2].tlvs.size(), 3u);
    EXPECT_EQ(rs[2].tlvs[0], "61/36");
    EXPECT_EQ(rs[2].tlvs.size() % 2, 1u);
    for (size_t i = 1; i < rs[2].tlvs.size(); i += 2) {
        EXPECT_EQ(rs[2].tlvs[i], "69/112");
        EXPECT_EQ(rs[2].tlvs[i + 1], "64/44");
    }
    /* An unknown id and the deleted station: nothing but the log line. */
    EXPECT_EQ(rs[3].status, "status 2");
    EXPECT_TRUE(rs[3].tlvs.empty());
    /* Resets by id, on "WLAN_HIF" and on the peer's thread, and of an
     * unknown id: each answered complete without TLVs. */
    for (size_t i = 4; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rs[i].status, "status 0");
        EXPECT_TRUE(rs[i].tlvs.empty());
    }
    EXPECT_NE(r.out.find("stats_type 11 pdevs 0x02 params 0x20002 0x204 0x0 0x0 cookie 0x5354 peer sw_peer_id 1 "
                         "mask 0x204 reset"),
              std::string::npos);
    EXPECT_NE(r.out.find("peer sw_peer_id 1 mask 0x8 reset on the peer's thread"), std::string::npos);
    EXPECT_EQ(rs[7].status, "status 2");
    EXPECT_TRUE(rs[7].tlvs.empty());
    EXPECT_EQ(count_in(log, "qpeer is NULL for sw_peer_id: 256"), 1u);
    EXPECT_EQ(count_in(log, "qpeer is NULL for sw_peer_id: 1"), 1u);
}

/* The value after " name=" on a line, or -1. */
long named(const std::string &line, const std::string &name)
{
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + name.size() + 2), nullptr, 0);
}

TEST(PeerStatsE2e, EachTidOfTheStationReportsTheFramesSentToIt)
{
    const auto r = wlanhost_traced::run("peer_stats_tids",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:10:20:31\n"
                                        "peer create 0 02:0a:f5:10:20:40\n"
                                        "peer assoc 0 02:0a:f5:10:20:40 aid=1 qos=1\n"
                                        "peer set 0 02:0a:f5:10:20:40 3 1\n"
                                        "air place 02:0a:f5:10:20:40\n"
                                        "htt stats 11 p0=4 p1=0x10 status=0\n"
                                        "data arp 0 02:0a:f5:10:20:31 02:0a:f5:10:20:40 expect=completed target=1 "
                                        "count=3\n"
                                        "air wait 02:0a:f5:10:20:40 count=3\n"
                                        "wmi echo\n"
                                        "htt stats 11 p0=4 p1=0x10 status=0\n"
                                        "peer delete 0 02:0a:f5:10:20:40\n"
                                        "peer delete 0 02:0a:f5:10:20:31\n"
                                        "vdev down 0\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    /* The per-TID lines of each reply, in order. */
    std::vector<std::vector<std::string>> tids;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) {
        if (l.find("EXT_STATS_CONF") != std::string::npos && l.find("stats_type 11 ") != std::string::npos)
            tids.emplace_back();
        else if (!tids.empty() &&
                 (l.find("stats tlv 69 ") != std::string::npos || l.find("stats tlv 64 ") != std::string::npos))
            tids.back().push_back(l);
    }
    ASSERT_EQ(tids.size(), 2u) << r.out;
    /* The MSDUs and bytes enqueued on TID 0, where the frames go. */
    long msdus[2] = {-1, -1}, bytes[2] = {-1, -1};
    for (size_t k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(tids[k].empty());
        ASSERT_EQ(tids[k].size() % 2, 0u);
        for (size_t i = 0; i < tids[k].size(); i += 2) {
            const std::string &fig = tids[k][i], &st = tids[k][i + 1];
            ASSERT_NE(fig.find("stats tlv 69 len 112"), std::string::npos) << fig;
            ASSERT_NE(st.find("stats tlv 64 len 44"), std::string::npos) << st;
            /* The pair names the same TID of the station. */
            EXPECT_EQ(named(fig, "tid"), named(st, "tid")) << fig << "\n" << st;
            EXPECT_EQ(named(fig, "sw_peer_id"), named(st, "sw_peer_id"));
            EXPECT_GT(named(fig, "sw_peer_id"), 0);
            if (named(fig, "tid") == 0) {
                msdus[k] = named(fig, "msdus");
                bytes[k] = named(fig, "bytes");
            }
        }
    }
    EXPECT_EQ(msdus[0], 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(msdus[1], 3) << "the three frames sent to the station";
    EXPECT_EQ(bytes[1] % 3, 0) << "three frames of one length";
    EXPECT_GE(bytes[1], 3 * 28) << "each carries at least an ARP body";
}

}  // namespace
