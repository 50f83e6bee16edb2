/*
 * Multi-Link elements as a station reads them: the Basic element's common
 * information, the per-STA profile of a link (fragmented profiles joined up
 * to their limit, STA Info Length checks, link and MAC selection), the
 * inheritance of elements with the Non-Inheritance element, and the Basic
 * element of a non-transmitted BSSID found by its AP MLD ID; over frames
 * built from the standard's layout (tests/support/ml_frames.h,
 * tests/support/mbssid_frames.h).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/mbssid_frames.h"
#include "tests/support/ml_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/offload/wlan_multilink.h"

namespace ml_rx_test {

using test_ml::basic_element;
using test_ml::bytes;
using test_ml::common;
using test_ml::filler_elements;
using test_ml::sta;
using test_ml::sta_profile;
using wlan_test::logs_since;

const test_mbssid::mac kAp{{0x02, 0x0a, 0xf5, 0x00, 0x00, 0x01}};
const uint8_t kLinkMac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x01, 0x01};

/* A beacon of kAp with SSID "ap", a DS Parameter Set and the elements. */
bytes beacon_with(const std::vector<bytes> &elements)
{
    std::vector<bytes> e{test_mbssid::ssid_element("ap"), test_mbssid::element(3, {36})};
    e.insert(e.end(), elements.begin(), elements.end());
    return test_mbssid::frame(kAp, kAp, e);
}

/* A complete profile of link 1 with its MAC: capability, then elements. */
sta link1(const bytes &elements)
{
    sta s;
    s.control = 1 | 0x10 | 0x20;
    memcpy(s.mac, kLinkMac, 6);
    s.profile = {0x01, 0x04};
    s.profile.insert(s.profile.end(), elements.begin(), elements.end());
    return s;
}

struct ci_case {
    const char *name;
    common c;
    bool valid;
};

TEST(WlanMultilinkRx, CommonInfoParsesThePresentFieldsOrNothing)
{
    common all;
    all.presence = 0x7F0;
    all.link_id = 0x23; /* the link id is the low 4 bits */
    all.change_count = 9;
    all.msd = 0x1234;
    all.eml = 0x5678;
    all.mld_cap = 0x9ABC;
    all.ap_mld_id = 3;
    all.ext_mld_cap = 0xDEF0;
    common probe_type;
    probe_type.type = 1;
    common short_ci;
    short_ci.presence = 0;
    short_ci.ci_len = 6;
    common field_outside;
    field_outside.presence = 0x10 | 0x20 | 0x40;
    field_outside.ci_len = 9; /* the medium synchronization delay does not fit */
    common longer_than_element;
    longer_than_element.ci_len = 40;
    const ci_case cases[] = {
        {"every field", all, true},
        {"probe request type", probe_type, false},
        {"common info of 6 bytes", short_ci, false},
        {"a present field outside the common info", field_outside, false},
        {"common info past the element", longer_than_element, false},
    };
    for (const ci_case &c : cases) {
        const bytes e = basic_element(c.c, {});
        wlan_ml_common_info ci;
        const uint8_t *after = wlan_ml_parse_common_info(e.data(), &ci);
        EXPECT_EQ(after != nullptr, c.valid) << c.name;
        EXPECT_EQ(ci.valid != 0, c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(after, e.data() + e.size()) << c.name;
        EXPECT_EQ(0, memcmp(ci.mld_mac, c.c.mld, 6)) << c.name;
    }
    const bytes e = basic_element(all, {});
    wlan_ml_common_info ci;
    ASSERT_NE(wlan_ml_parse_common_info(e.data(), &ci), nullptr);
    EXPECT_EQ(ci.control, 0x7F0);
    EXPECT_EQ(ci.link_id, 3);
    EXPECT_EQ(ci.bss_chg_cnt, 9);
    EXPECT_EQ(ci.msd, 0x1234);
    EXPECT_EQ(ci.eml_cap, 0x5678);
    EXPECT_EQ(ci.mld_cap, 0x9ABC);
    EXPECT_EQ(ci.ap_mld_id, 3);
    EXPECT_EQ(ci.ext_mld_cap, 0xDEF0);
    common no_link;
    no_link.presence = 0;
    const bytes n = basic_element(no_link, {});
    ASSERT_NE(wlan_ml_parse_common_info(n.data(), &ci), nullptr);
    EXPECT_EQ(ci.link_id, WLAN_ML_LINK_ANY);
}

struct prof_case {
    const char *name;
    bytes frame;
    uint32_t link_id;
    const uint8_t *mac;
    bool found;
    uint32_t elements_len; /* when found */
    bool defrag_logged;
};

TEST(WlanMultilinkRx, StaProfileIsJoinedCheckedAndSelected)
{
    /* 300 bytes of profile body: STA Control 2, STA Info 7, capability 2,
     * elements 289; the last element ends with 0xA5. */
    const bytes big = sta_profile(link1(filler_elements(300 - 11, 0xA5)));
    const bytes huge = sta_profile(link1(filler_elements(600 - 11, 0xA5)));
    sta short_info = link1({});
    short_info.info_len = 6; /* below its length byte and the MAC address */
    sta long_info = link1({});
    long_info.info_len = 40; /* past the subelement */
    sta with_tsf = link1({});
    with_tsf.control |= 0x80 | 0x100;
    with_tsf.info_extra = {1, 2, 3, 4, 5, 6, 7, 8, 2, 3};
    sta link2 = link1(test_mbssid::ssid_element("two"));
    link2.control = (uint16_t)((link2.control & ~0xFu) | 2u);
    const uint8_t other_mac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x01, 0x09};
    const common c;
    const prof_case cases[] = {
        {"300 bytes in fragments", beacon_with({basic_element(c, {big})}), 1, nullptr, true, 289 + 2, false},
        {"600 bytes is refused", beacon_with({basic_element(c, {huge})}), 1, nullptr, false, 0, true},
        {"STA Info Length too short",
         beacon_with({basic_element(c, {sta_profile(short_info)})}),
         1,
         nullptr,
         false,
         0,
         false},
        {"STA Info Length past the profile",
         beacon_with({basic_element(c, {sta_profile(long_info)})}),
         1,
         nullptr,
         false,
         0,
         false},
        {"TSF and DTIM fields", beacon_with({basic_element(c, {sta_profile(with_tsf)})}), 1, nullptr, true, 2, false},
        {"the second link",
         beacon_with({basic_element(c, {sta_profile(link1({})), sta_profile(link2)})}),
         2,
         nullptr,
         true,
         2 + 5,
         false},
        {"any link", beacon_with({basic_element(c, {sta_profile(link2)})}), 15, nullptr, true, 2 + 5, false},
        {"no such link", beacon_with({basic_element(c, {sta_profile(link2)})}), 3, nullptr, false, 0, false},
        {"its MAC", beacon_with({basic_element(c, {sta_profile(link1({}))})}), 1, kLinkMac, true, 2, false},
        {"another MAC", beacon_with({basic_element(c, {sta_profile(link1({}))})}), 1, other_mac, false, 0, false},
        {"no Basic element", beacon_with({}), 1, nullptr, false, 0, false},
    };
    for (const prof_case &k : cases) {
        const uint32_t mark = wlan_log_mem_written();
        wlan_ml_sta_profile *p = wlan_ml_find_sta_profile(k.frame.data(), (uint32_t)k.frame.size(), k.link_id, k.mac);
        EXPECT_EQ(p != nullptr, k.found) << k.name;
        EXPECT_EQ(logs_since(mark, "wlan_ml_defrag_sub_element %d").size(), k.defrag_logged ? 1u : 0u) << k.name;
        if (p != nullptr) {
            EXPECT_EQ(p->elements_len, k.elements_len) << k.name;
            wlan_ml_sta_profile_free(p);
        }
        EXPECT_EQ(wlan_ml_sta_profiles_in_use(), 0u) << k.name;
    }
    /* The joined profile holds the last fragment's bytes. */
    const bytes f = beacon_with({basic_element(c, {big})});
    wlan_ml_sta_profile *p = wlan_ml_find_sta_profile(f.data(), (uint32_t)f.size(), 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->elements[p->elements_len - 1], 0xA5);
    wlan_ml_sta_profile_free(p);
    const bytes t = beacon_with({basic_element(c, {sta_profile(with_tsf)})});
    p = wlan_ml_find_sta_profile(t.data(), (uint32_t)t.size(), 1, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tsf_offset, 0x0807060504030201ull);
    EXPECT_EQ(p->dtim_count, 2);
    EXPECT_EQ(p->dtim_period, 3);
    wlan_ml_sta_profile_free(p);
}

TEST(WlanMultilinkRx, ProfileElementsInheritUnlessListed)
{
    const bytes ni_ssid = test_mbssid::element(255, {56, 1, 0, 0});
    const bytes ni_other = test_mbssid::element(255, {56, 1, 61, 0});
    const bytes ni_bad = test_mbssid::element(255, {56, 9, 0});
    sta partial = link1({});
    partial.control &= (uint16_t)~0x10u;
    partial.profile = {};
    struct inh_case {
        const char *name;
        sta s;
        uint32_t eid;
        int want; /* the found element's first body byte, -1 none */
    };
    const inh_case cases[] = {
        {"own element", link1(test_mbssid::element(3, {40})), 3, 40},
        {"inherited from the frame", link1({}), 3, 36},
        {"listed: not inherited", link1(ni_ssid), 0, -1},
        {"another listed: inherited", link1(ni_other), 3, 36},
        {"a malformed list inherits nothing", link1(ni_bad), 3, -1},
        {"an incomplete profile inherits nothing", partial, 3, -1},
        {"absent everywhere", link1({}), 61, -1},
    };
    const common c;
    for (const inh_case &k : cases) {
        const bytes f = beacon_with({basic_element(c, {sta_profile(k.s)})});
        wlan_ml_sta_profile *p = wlan_ml_find_sta_profile(f.data(), (uint32_t)f.size(), 1, nullptr);
        ASSERT_NE(p, nullptr) << k.name;
        const uint8_t *ie = wlan_ml_profile_find_ie(f.data(), (uint32_t)f.size(), p, k.eid);
        if (k.want < 0) {
            EXPECT_EQ(ie, nullptr) << k.name;
        } else {
            ASSERT_NE(ie, nullptr) << k.name;
            EXPECT_EQ(ie[2], k.want) << k.name;
        }
        wlan_ml_sta_profile_free(p);
    }
}

TEST(WlanMultilinkRx, BasicElementByApMldId)
{
    common own;
    own.presence = 0x10;
    common with_id;
    with_id.presence = 0x10 | 0x200;
    with_id.ap_mld_id = 4;
    with_id.mld[5] = 4;
    common nontx = with_id;
    nontx.ap_mld_id = 2;
    nontx.mld[5] = 2;
    using namespace test_mbssid;
    bytes prof2 = profile_elements(2, "two");
    const bytes ml2 = basic_element(nontx, {});
    prof2.insert(prof2.end(), ml2.begin(), ml2.end());
    const bytes f = beacon_with(
        {basic_element(own, {}),
         basic_element(with_id, {}),
         mbssid_element(3, {test_mbssid::profile(profile_elements(1, "one")), test_mbssid::profile(prof2)})});
    struct id_case {
        const char *name;
        uint32_t fc0, id;
        int mld_last; /* the found element's MLD address last byte, -1 none */
    };
    const id_case cases[] = {
        {"any: the first valid", 0x80, 255, 1},
        {"none: the one without an AP MLD ID", 0x80, 0, 1},
        {"by its AP MLD ID", 0x80, 4, 4},
        {"a non-transmitted profile's", 0x80, 2, 2},
        {"no profile of that index", 0x80, 3, -1},
        {"another subtype", 0x50, 255, -1},
    };
    for (const id_case &k : cases) {
        const uint8_t *ie = wlan_ml_find_basic_ie(f.data(), (uint32_t)f.size(), k.fc0, k.id);
        if (k.mld_last < 0) {
            EXPECT_EQ(ie, nullptr) << k.name;
            continue;
        }
        ASSERT_NE(ie, nullptr) << k.name;
        wlan_ml_common_info ci;
        ASSERT_NE(wlan_ml_parse_common_info(ie, &ci), nullptr) << k.name;
        EXPECT_EQ(ci.mld_mac[5], k.mld_last) << k.name;
    }
}

}  // namespace ml_rx_test
