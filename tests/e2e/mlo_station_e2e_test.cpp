// A multi-link station of the air against two images, as wlanhost --mlo
// --station-mld drives them: the station has a link address on each
// image's air and one MLD address; it authenticates and associates on link
// 0 with a Basic Multi-Link element that names its station on link 1; the
// host answers over the air (the AP MLD's element accepting link 1),
// creates the station's peer on both images as links of one multi-link
// peer, associates each with its multi-link record, installs its pairwise
// key on both links and deletes the peer from both.
//
// What each image does with it today: the create, association, key and
// delete answers on both; each image's log shows the multi-link peer of
// ML peer id 1 set up with its own link (link index and hardware link of
// its chip), freed once both links went.  On the air (tshark on each image's
// capture): the exchange is on link 0's air only, and the request's
// extension element 107 reads back, by a reader of the standard's layout,
// as the station's MLD address with a complete profile of link 1 carrying
// its link-1 address, and the response's as the AP MLD's address, link 0
// and link 1's BSSID with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/frame_fields.h"
#include "tests/support/ml_element.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;
using wlanhost_lines::count_of;
using wlanhost_lines::image_text;

/* The scenario's station and access points (mlo_station.wlh). */
struct link_case {
    int link;
    const char *sta, *bssid;
    /* The image's multi-link peer link: link index, vdev and hardware
     * link, the top three bytes of the log's packed word (its low byte
     * counts the links the image knows of). */
    const char *ml_link_word;
};
const link_case kLinks[] = {
    {0, "02:4d:53:00:00:10", "02:4d:4c:44:00:31", "link_id|vdev_id|hw_link_id|peer_num = 0x000000"},
    {1, "02:4d:53:00:00:11", "02:4d:4c:44:00:41", "link_id|vdev_id|hw_link_id|peer_num = 0x010001"},
};
const uint8_t kMld[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x07};
const uint8_t kSta1[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x11};
const uint8_t kApMld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x07};
const uint8_t kAp1[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x41};

std::vector<std::string> tshark_rows(const std::string &pcap, const std::string &fields)
{
    return test_support::tshark_lines(pcap, "-T fields -E separator='|' -E occurrence=a -E aggregator=, " + fields);
}

TEST(MloStationE2E, AMultiLinkStationJoinsOnLinkZeroAndItsPeerLivesAndGoesOnBothImages)
{
    const std::string pcap = test_support::run_path("mlo_station.pcap");
    for (int k = 0; k < 2; k++)
        unlink(test_support::run_path("mlo_station-link" + std::to_string(k) + ".pcap").c_str());
    const wlanhost_lines::run_result r =
        wlanhost_lines::run("mlo_station", {"--mlo", "--station-mld", "--pcap", pcap, "--pcap-stations"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("== summary: passed: "), std::string::npos) << r.out;

    for (const link_case &c : kLinks) {
        SCOPED_TRACE("link " + std::to_string(c.link));
        const std::string l = image_text(r.out, c.link);
        const std::string sta = c.sta;
        EXPECT_TRUE(wlanhost_lines::in_order(
            l,
            {("peer create: vdev 0 " + sta + " type 0 (default), a multi-link peer's link").c_str(),
             ("peer create resp: vdev 0 " + sta + " status 0").c_str(),
             ("peer assoc conf: vdev 0 " + sta + " status 0").c_str(),
             ("install key complete: vdev 0 " + sta + " key 0 flags 0x2 status 0").c_str(),
             ("peer delete resp: vdev 0 " + sta).c_str()}));
        // The multi-link peer of ML peer id 1 reached the WAL with the
        // image's own link, then again with the partner's parameters, and
        // went once both links had gone: on link 0's image the partner's
        // delete message comes after its own teardown, on link 1's before.
        EXPECT_EQ(count_of(l, "wal_peer_init_ml_peer peer = "), 2u) << l;
        EXPECT_GE(count_of(l, "sw_peer_id|ml_peer_id=0x00020001"), 1u) << l;
        EXPECT_TRUE(wlanhost_lines::in_order(l, {c.ml_link_word, "mlomgr_wlan_ml_peer_free ml_peer = "}));
        // Only link 0's host saw the station's requests.
        EXPECT_EQ(count_of(l, "mgmt rx: assoc req " + sta + " -> " + c.bssid), c.link == 0 ? 1u : 0u) << l;
        EXPECT_EQ(count_of(l, "mgmt rx: "), c.link == 0 ? 2u : 0u) << l;
        // The host read the station's MLD and its other link from the
        // request the image passed up.
        EXPECT_EQ(count_of(l, ", multi-link: MLD 02:4d:53:00:00:07, link 1 02:4d:53:00:00:11\n"), c.link == 0 ? 1u : 0u)
            << l;
    }

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const std::string link0 = test_support::run_path("mlo_station-link0.pcap");
    const std::string link1 = test_support::run_path("mlo_station-link1.pcap");
    // Link 0's air: authentication both ways, the request, the response
    // (in name order: the capture places the station's frames at the
    // image's last transmission).
    const std::string joining = "-Y 'wlan.fc.type_subtype <= 3 || wlan.fc.type_subtype == 0x0b' ";
    std::vector<std::string> kinds = tshark_rows(link0, joining + "-e wlan.fc.type_subtype -e wlan.sa -e wlan.da");
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"0x0000|02:4d:53:00:00:10|02:4d:4c:44:00:31",
                                        "0x0001|02:4d:4c:44:00:31|02:4d:53:00:00:10",
                                        "0x000b|02:4d:4c:44:00:31|02:4d:53:00:00:10",
                                        "0x000b|02:4d:53:00:00:10|02:4d:4c:44:00:31"}));
    const std::vector<std::string> req = tshark_rows(
        link0, "-Y 'wlan.fc.type_subtype == 0' -e wlan.ext_tag.number -e wlan.ext_tag.data -e _ws.malformed");
    ASSERT_EQ(req.size(), 1u);
    const std::vector<std::string> f = test_support::split_fields(req[0], '|');
    ASSERT_EQ(f.size(), 3u) << req[0];
    EXPECT_EQ(f[0], "107");
    EXPECT_EQ(f[2], "") << "tshark finds the request malformed";
    test_support::ml_basic ml;
    std::string why;
    ASSERT_TRUE(test_support::ml_basic_read(test_support::unhex(f[1]), ml, why)) << why << ": " << f[1];
    EXPECT_EQ(ml.type, 0u);
    EXPECT_EQ(bytes(ml.mld, ml.mld + 6), bytes(kMld, kMld + 6));
    ASSERT_EQ(ml.profiles.size(), 1u);
    EXPECT_EQ(ml.profiles[0].link_id, 1u);
    EXPECT_TRUE(ml.profiles[0].complete);
    EXPECT_EQ(bytes(ml.profiles[0].mac, ml.profiles[0].mac + 6), bytes(kSta1, kSta1 + 6));
    // The AP MLD's answer names its MLD address, link 0 as the link it
    // answers on, and accepts link 1 with that link's BSSID.
    const std::vector<std::string> resp =
        tshark_rows(link0,
                    "-Y 'wlan.fc.type_subtype == 1' -e wlan.fixed.status_code -e wlan.ext_tag.number "
                    "-e wlan.ext_tag.data");
    ASSERT_EQ(resp.size(), 1u);
    const std::vector<std::string> rf = test_support::split_fields(resp[0], '|');
    ASSERT_EQ(rf.size(), 3u) << resp[0];
    EXPECT_EQ(rf[0], "0x0000");
    /* tshark decodes the HE elements before it and gives their data no
     * field: the last data is element 107's. */
    const std::vector<std::string> ids = test_support::split_fields(rf[1], ','),
                                   datas = test_support::split_fields(rf[2], ',');
    ASSERT_EQ(ids.back(), "107") << resp[0];
    test_support::ml_basic ap;
    ASSERT_TRUE(test_support::ml_basic_read(test_support::unhex(datas.back()), ap, why)) << why;
    EXPECT_EQ(bytes(ap.mld, ap.mld + 6), bytes(kApMld, kApMld + 6));
    ASSERT_TRUE(ap.has_link_id);
    EXPECT_EQ(ap.link_id, 0u);
    ASSERT_EQ(ap.profiles.size(), 1u);
    EXPECT_EQ(ap.profiles[0].link_id, 1u);
    EXPECT_EQ(bytes(ap.profiles[0].mac, ap.profiles[0].mac + 6), bytes(kAp1, kAp1 + 6));
    ASSERT_GE(ap.profiles[0].profile.size(), 4u);
    EXPECT_EQ(ap.profiles[0].profile[2] | ap.profiles[0].profile[3] << 8, 0) << "link 1's status";
    // Link 1's air carries no association of the station.
    EXPECT_TRUE(tshark_rows(link1, joining + "-e wlan.sa").empty());
    // ... where its access point's beacons go (the scenario waits for two).
    const std::vector<std::string> beacons = tshark_rows(link1, "-Y 'wlan.fc.type_subtype == 8' -e wlan.sa");
    ASSERT_FALSE(beacons.empty());
    EXPECT_EQ(beacons.front(), "02:4d:4c:44:00:41");
}

}  // namespace
