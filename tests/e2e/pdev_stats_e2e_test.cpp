// The pdev's statistics types driven by wlanhost's "htt stats" line against
// the image: type 37 answers the PHY's five TLVs in their order and sizes
// in one complete confirmation, and type 38 the pdev's counter TLV, then
// one vdev TLV for each started vdev (none before the vdev starts, one for
// vdev 0 after, none again after it stops); types 18 and 20 the two
// further counter groups and type 47 the pdev's (empty) mesh-node list,
// each in one complete confirmation, and a reset of the two groups
// answers nothing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_traced.h"

namespace {

/* The "stats tlv" lines wlanhost printed after each confirmation of the
 * type, as "TAG/LEN", one string per confirmation after its status words.
 * Other lines (events, the image's own output) may come between them. */
std::vector<std::string> replies(const std::string &out, uint32_t type)
{
    std::vector<std::string> r;
    std::istringstream in(out);
    const std::string conf = "EXT_STATS_CONF stats_type " + std::to_string(type) + " ";
    bool open = false;
    for (std::string l; std::getline(in, l);) {
        const size_t c = l.find(conf);
        if (c == std::string::npos && l.find("EXT_STATS_CONF") != std::string::npos)
            open = false;
        if (c != std::string::npos) {
            const size_t st = l.find("status ", c);
            r.push_back(l.substr(st, l.find(" tlv_bytes") - st) + ":");
            open = true;
            continue;
        }
        const size_t t = l.find("stats tlv ");
        if (open && t != std::string::npos) {
            std::istringstream w(l.substr(t + 10));
            std::string tag, len_kw, len;
            w >> tag >> len_kw >> len;
            r.back() += " " + tag + "/" + len;
        }
    }
    return r;
}

TEST(PdevStatsE2e, PhyAndPdevTypesAnswerTheirTlvsInOrder)
{
    const auto r = wlanhost_traced::run("pdev_stats",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "htt stats 37 status=0\n"
                                        "vdev create 0 ap mac=02:0a:f5:10:20:31\n"
                                        "htt stats 38 status=0\n"
                                        "vdev start 0 freq=5180 width=80\n"
                                        "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                                        "htt stats 38 status=0\n"
                                        "vdev down 0\n"
                                        "vdev stop 0\n"
                                        "htt stats 38 status=0\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_EQ(replies(r.out, 37),
              (std::vector<std::string>{"status 0 done 1: 122/120 121/404 124/168 123/28 157/632"}));
    EXPECT_EQ(replies(r.out, 38),
              (std::vector<std::string>{
                  "status 0 done 1: 125/8", "status 0 done 1: 125/8 126/100", "status 0 done 1: 125/8"}));
}

TEST(PdevStatsE2e, FurtherGroupsAndTheListAnswerTheirTlvsInOrder)
{
    const auto r = wlanhost_traced::run("pdev_group_stats",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "htt stats 18 status=0\n"
                                        "htt stats 20 status=0\n"
                                        "htt stats 47 status=0\n"
                                        "htt stats 0 p0=18 p1=5\n"
                                        "wmi echo\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    EXPECT_EQ(replies(r.out, 18), (std::vector<std::string>{"status 0 done 1: 194/220 196/48 197/48 198/1204"}));
    EXPECT_EQ(replies(r.out, 20), (std::vector<std::string>{"status 0 done 1: 195/224 201/48"}));
    EXPECT_EQ(replies(r.out, 47), (std::vector<std::string>{"status 0 done 1: 202/8"}));
    EXPECT_EQ(replies(r.out, 0).size(), 0u) << "the reset answers nothing";
}

/* The tags of type 67's reply in order, and the summary's first word. */
TEST(PdevStatsE2e, LatencyProfileReportEndsWithTheNumberOfItsEntries)
{
    const auto r = wlanhost_traced::run("latency_stats",
                                        "wlan up\n"
                                        "wmi init vdevs=16 peers=512\n"
                                        "htt stats 67 status=0\n"
                                        "htt stats 0 p0=67 p1=1\n"
                                        "wmi echo\n"
                                        "wlan down\n",
                                        {},
                                        false);
    ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    std::istringstream in(r.out);
    std::vector<std::string> tags;
    std::string summary;
    for (std::string l; std::getline(in, l);) {
        const size_t t = l.find("stats tlv ");
        if (t == std::string::npos)
            continue;
        std::istringstream w(l.substr(t + 10));
        std::string tag, len_kw, len, first;
        w >> tag >> len_kw >> len >> first;
        tags.push_back(tag + "/" + len);
        if (tag == "93")
            summary = first;
    }
    ASSERT_GE(tags.size(), 3u) << r.out;
    EXPECT_EQ(tags.front(), "92/24");
    EXPECT_EQ(tags.back(), "93/4");
    for (size_t i = 1; i + 1 < tags.size(); i++)
        EXPECT_EQ(tags[i], "91/120");
    EXPECT_EQ(std::stoul(summary, nullptr, 16), tags.size() - 2);
    EXPECT_EQ(replies(r.out, 0).size(), 0u) << "the reset answers nothing";
}

}  // namespace
