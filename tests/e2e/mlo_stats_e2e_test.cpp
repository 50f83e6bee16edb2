// The multi-link station of wlanhost --mlo --station-mld's scenario in the
// host's HTT statistics: after its association, keys and the move of its
// primary link to link 1, the host asks each image for type 41 and
// wlanhost decodes the reply: the station's multi-link peer (ML peer 1,
// its MLD address, two links, the primary on link 1 of chip 1) and each of
// its links with its chip, hardware link and roles, in one complete reply.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* The scenario up to the station's peer delete, then the request. */
std::string stats_script()
{
    std::string s = wlanhost_lines::read_text(std::string(WLANHOST_SCRIPT_DIR) + "/mlo_station.wlh");
    const size_t cut = s.find("# The station's peer goes from both images.");
    if (cut == std::string::npos)
        return "";
    return s.substr(0, cut) + "htt stats 41 status=0\nmlo teardown 0\nwlan down\n";
}

TEST(MloStatsE2E, EachImageReportsTheStationsMultiLinkPeerAndBothLinks)
{
    const std::string body = stats_script();
    ASSERT_FALSE(body.empty());
    const std::string script = test_support::run_path("mlo_stats.wlh");
    {
        std::ofstream f(script);
        f << body;
    }
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_stats", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE("image " + std::to_string(k));
        const std::string l = image_text(r.out, k);
        EXPECT_EQ(count_of(l, "EXT_STATS_CONF stats_type 41 status 0 done 1 "), 1u) << l;
        EXPECT_TRUE(wlanhost_lines::in_order(
            l,
            {"stats tlv 159 len 20 ",
             "ml peer 1: mld 02:4d:53:00:00:07 links 2 primary 1 chip 1 configured 2 local 1 in_use 1",
             "stats tlv 160 len 4 ",
             "ml peer ext: ",
             "stats tlv 161 len 12 ",
             "ml link 0: sw_peer_id 2 vdev 0 chip 0 hw_link 0 active 1 primary 0 assoc 1 master 0",
             "stats tlv 161 len 12 ",
             "ml link 1: sw_peer_id 2 vdev 0 chip 1 hw_link 1 active 1 primary 1 assoc 0 master 1"}))
            << l;
        EXPECT_EQ(count_of(l, "stats tlv 161 "), 2u) << l;
    }
}

}  // namespace
