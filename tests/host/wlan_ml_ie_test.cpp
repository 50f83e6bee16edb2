// The Basic Multi-Link elements of a multi-link station's association:
// the station's and the AP MLD's answer, each with its bytes for two links
// against the standard's layout, the shapes it takes for other links and
// the ones it refuses, and the frame that carries it as tshark reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wlan_ml_ie.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mgmt.h"
#include "tests/support/frame_fields.h"
#include "tests/support/le_bytes.h"
#include "tests/support/ml_element.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

const uint8_t kAp[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x31};
const uint8_t kSta0[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x10};
const uint8_t kSta1[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x11};
const uint8_t kMld[6] = {0x02, 0x4d, 0x53, 0x00, 0x00, 0x07};
const uint8_t kApMld[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x07};
const uint8_t kAp1[6] = {0x02, 0x4d, 0x4c, 0x44, 0x00, 0x41};

host::wlan_ml_sta two_links(uint32_t partner_mhz)
{
    host::wlan_ml_sta s;
    memcpy(s.mld, kMld, 6);
    host::wlan_ml_link l;
    l.link_id = 1;
    memcpy(l.addr, kSta1, 6);
    l.mhz = partner_mhz;
    s.others.push_back(l);
    return s;
}

TEST(WlanMlIe, TwoLinkStationsElementHasTheStandardsBytes)
{
    /* Hand-assembled from IEEE 802.11be: Element ID 255, Length 41, Ext
     * 107; control Type 0 with MLD Capabilities And Operations Present
     * (bit 8); Common Info length 9, the MLD address, capabilities: 2
     * links (1) and TID-to-link negotiation 1 (bit 5); one Per-STA Profile
     * (27 octets): control link 1, complete, MAC present; STA Info length
     * 7 and the link's address; capability 0x0421; the 2.4 GHz link's
     * Supported Rates (1, 2, 5.5, 11, 6, 9, 12, 18 Mb/s) and Extended
     * Supported Rates (24, 36, 48, 54). */
    const bytes want = {0xFF, 0x29, 0x6B, 0x00, 0x01, 0x09, 0x02, 0x4d, 0x53, 0x00, 0x00, 0x07, 0x21, 0x00, 0x00,
                        0x1B, 0x31, 0x00, 0x07, 0x02, 0x4d, 0x53, 0x00, 0x00, 0x11, 0x21, 0x04, 0x01, 0x08, 0x02,
                        0x04, 0x0B, 0x16, 0x0C, 0x12, 0x18, 0x24, 0x32, 0x04, 0x30, 0x48, 0x60, 0x6C};
    EXPECT_EQ(host::wlan_ml_basic_element(two_links(2437)), want);
}

struct shape_case {
    const char *name;
    std::vector<host::wlan_ml_link> others;
    bool built;
    size_t links;         /* the capability's link count */
    size_t profile_bytes; /* of the first profile's STA Profile */
};

TEST(WlanMlIe, ElementShapesFollowTheLinksAndRefuseWhatDoesNotFit)
{
    auto link = [](uint8_t id, uint32_t mhz) {
        host::wlan_ml_link l;
        l.link_id = id;
        memcpy(l.addr, kSta1, 6);
        l.addr[5] = (uint8_t)(0x20 + id);
        l.mhz = mhz;
        return l;
    };
    std::vector<host::wlan_ml_link> nine;
    for (uint8_t i = 0; i < 9; i++)
        nine.push_back(link(i, 2412));
    std::vector<host::wlan_ml_link> eight(nine.begin(), nine.begin() + 8);
    const shape_case cases[] = {
        {"no other link", {}, true, 1, 0},
        {"a 5 GHz partner inherits the rates", {link(1, 5745)}, true, 2, 2},
        {"a 6 GHz partner inherits the rates", {link(2, 5975)}, true, 2, 2},
        {"a 2.4 GHz partner carries its own", {link(1, 2437)}, true, 2, 2 + 10 + 6},
        {"link id 14 is the last", {link(14, 5180)}, true, 2, 2},
        {"link id 15 is refused", {link(15, 5180)}, false, 0, 0},
        {"eight 2.4 GHz partners fit", eight, true, 9, 18},
        {"nine do not fit in 255 octets", nine, false, 0, 0},
    };
    for (const shape_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::wlan_ml_sta s;
        memcpy(s.mld, kMld, 6);
        s.others = c.others;
        const bytes e = host::wlan_ml_basic_element(s);
        if (!c.built) {
            EXPECT_TRUE(e.empty());
            EXPECT_TRUE(host::wlan_frame_assoc_req_ml(kSta0, kAp, 1, "x", s).empty());
            continue;
        }
        ASSERT_GE(e.size(), 3u);
        EXPECT_EQ(e[0], 255);
        EXPECT_EQ((size_t)e[1] + 2, e.size());
        EXPECT_EQ(e[2], 107);
        test_support::ml_basic m;
        std::string why;
        ASSERT_TRUE(test_support::ml_basic_read(bytes(e.begin() + 3, e.end()), m, why)) << why;
        EXPECT_EQ(m.type, 0u);
        EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kMld, kMld + 6));
        ASSERT_TRUE(m.has_mld_caps);
        EXPECT_EQ((m.mld_caps & 0xFu) + 1, c.links);
        ASSERT_EQ(m.profiles.size(), c.others.size());
        for (size_t i = 0; i < c.others.size(); i++) {
            EXPECT_EQ(m.profiles[i].link_id, c.others[i].link_id);
            EXPECT_TRUE(m.profiles[i].complete);
            ASSERT_TRUE(m.profiles[i].has_mac);
            EXPECT_EQ(bytes(m.profiles[i].mac, m.profiles[i].mac + 6), bytes(c.others[i].addr, c.others[i].addr + 6));
        }
        if (!m.profiles.empty())
            EXPECT_EQ(m.profiles[0].profile.size(), c.profile_bytes);
    }
}

TEST(WlanMlIe, TsharkReadsTheRequestAndItsMultiLinkElement)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const bytes f = host::wlan_frame_assoc_req_ml(kSta0, kAp, 3, "wlanhost", two_links(2437));
    ASSERT_FALSE(f.empty());
    const std::string pcap = test_support::run_path("wlan_ml_ie_assoc.pcap");
    ASSERT_TRUE(test_support::pcap_write_80211(pcap, {f}));
    std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator='|' -E occurrence=a -E aggregator=, -e wlan.fc.type_subtype -e wlan.sa -e wlan.ssid "
        "-e wlan.ext_tag.number -e wlan.ext_tag.length -e wlan.ext_tag.data -e _ws.malformed");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::vector<std::string> v = test_support::split_fields(out, '|');
    ASSERT_EQ(v.size(), 7u) << out;
    EXPECT_EQ(v[0], "0x0000");
    EXPECT_EQ(v[1], "02:4d:53:00:00:10");
    EXPECT_EQ(v[2], "776c616e686f7374"); /* "wlanhost" */
    EXPECT_EQ(v[3], "107");
    EXPECT_EQ(v[6], "") << "tshark finds the frame malformed";
    const bytes data = test_support::unhex(v[5]);
    EXPECT_EQ(v[4], std::to_string(data.size()));
    test_support::ml_basic m;
    std::string why;
    ASSERT_TRUE(test_support::ml_basic_read(data, m, why)) << why;
    EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kMld, kMld + 6));
    ASSERT_EQ(m.profiles.size(), 1u);
    EXPECT_EQ(m.profiles[0].link_id, 1u);
    EXPECT_EQ(bytes(m.profiles[0].mac, m.profiles[0].mac + 6), bytes(kSta1, kSta1 + 6));
}

host::wlan_ml_ap ap_two_links(uint16_t status)
{
    host::wlan_ml_ap a;
    memcpy(a.mld, kApMld, 6);
    a.link_id = 0;
    host::wlan_ml_ap_link l;
    l.link_id = 1;
    memcpy(l.bssid, kAp1, 6);
    l.mhz = 2437;
    l.status = status;
    a.others.push_back(l);
    return a;
}

TEST(WlanMlIe, ApMldsAnswerHasTheStandardsBytes)
{
    /* Hand-assembled from IEEE 802.11be: Element ID 255, Length 58, Ext
     * 107; control Type 0 with Link ID Info, BSS Parameters Change Count
     * and MLD Capabilities And Operations present (bits 4, 5, 8); Common
     * Info length 11, the AP MLD address, link 0, change count 0,
     * capabilities 2 links and TID-to-link negotiation 1; one Per-STA
     * Profile (42 octets): control link 1, complete, MAC, beacon interval,
     * TSF offset, DTIM info and change count present (0x09f1); STA Info
     * length 20: the link's BSSID, 100 TU, TSF offset 0, DTIM count 0
     * period 1, change count 0; the profile: capability ESS, status 0,
     * the 2.4 GHz BSS's rates (1, 2, 5.5, 11 Mb/s basic, 6-18) and
     * extended rates (24-54). */
    const bytes want = {0xFF, 0x3A, 0x6B, 0x30, 0x01, 0x0B, 0x02, 0x4d, 0x4c, 0x44, 0x00, 0x07, 0x00, 0x00, 0x21,
                        0x00, 0x00, 0x2A, 0xF1, 0x09, 0x14, 0x02, 0x4d, 0x4c, 0x44, 0x00, 0x41, 0x64, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                        0x08, 0x82, 0x84, 0x8B, 0x96, 0x0C, 0x12, 0x18, 0x24, 0x32, 0x04, 0x30, 0x48, 0x60, 0x6C};
    EXPECT_EQ(host::wlan_ml_ap_element(host::wlan_bss{}, ap_two_links(0)), want);
}

TEST(WlanMlIe, ApMldsAnswerReadsBackPerLinkAndRefusesWhatDoesNotFit)
{
    struct ap_case {
        const char *name;
        uint8_t own_link, other_link;
        uint32_t mhz;
        uint16_t status;
        bool rsn;
        bool built;
        uint16_t capability; /* of the profile */
    } cases[] = {
        {"a 2.4 GHz partner", 0, 1, 2437, 0, false, true, 0x0001},
        {"a 5 GHz partner, protected", 1, 0, 5180, 0, true, true, 0x0011},
        {"a partner refused", 0, 2, 5975, 1, false, true, 0x0001},
        {"the own link's id past 14", 15, 1, 2437, 0, false, false, 0},
        {"the partner's id past 14", 0, 15, 2437, 0, false, false, 0},
    };
    for (const ap_case &c : cases) {
        SCOPED_TRACE(c.name);
        host::wlan_ml_ap a = ap_two_links(c.status);
        a.link_id = c.own_link;
        a.others[0].link_id = c.other_link;
        a.others[0].mhz = c.mhz;
        a.others[0].bcn_intval = 200;
        a.others[0].dtim_period = 3;
        host::wlan_bss b;
        b.rsn = c.rsn;
        const bytes e = host::wlan_ml_ap_element(b, a);
        if (!c.built) {
            EXPECT_TRUE(e.empty());
            EXPECT_TRUE(host::wlan_assoc_resp_ml(b, kSta0, kAp, 1, 0, 1, a).empty());
            continue;
        }
        ASSERT_GE(e.size(), 3u);
        test_support::ml_basic m;
        std::string why;
        ASSERT_TRUE(test_support::ml_basic_read(bytes(e.begin() + 3, e.end()), m, why)) << why;
        EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kApMld, kApMld + 6));
        ASSERT_TRUE(m.has_link_id);
        EXPECT_EQ(m.link_id, c.own_link);
        ASSERT_EQ(m.profiles.size(), 1u);
        const test_support::ml_profile &p = m.profiles[0];
        EXPECT_EQ(p.link_id, c.other_link);
        EXPECT_TRUE(p.complete && p.has_mac && p.has_bcn && p.has_tsf && p.has_dtim && p.has_change);
        EXPECT_EQ(bytes(p.mac, p.mac + 6), bytes(kAp1, kAp1 + 6));
        EXPECT_EQ(p.bcn_intval, 200u);
        EXPECT_EQ(p.dtim_period, 3u);
        ASSERT_GE(p.profile.size(), 4u);
        EXPECT_EQ(p.profile[0] | p.profile[1] << 8, c.capability);
        EXPECT_EQ(p.profile[2] | p.profile[3] << 8, c.status);
        /* The link's rates follow: Supported Rates first. */
        ASSERT_GE(p.profile.size(), 6u);
        EXPECT_EQ(p.profile[4], 1);
    }
}

TEST(WlanMlIe, TsharkReadsTheAnswerAndItsMultiLinkElement)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed";
    const bytes f = host::wlan_assoc_resp_ml(host::wlan_bss{}, kSta0, kAp, 4, 0, 1, ap_two_links(0));
    ASSERT_FALSE(f.empty());
    const std::string pcap = test_support::run_path("wlan_ml_ie_resp.pcap");
    ASSERT_TRUE(test_support::pcap_write_80211(pcap, {f}));
    std::string out = test_support::shell_output(
        "tshark -r " + pcap +
        " -T fields -E separator='|' -E occurrence=a -E aggregator=, -e wlan.fc.type_subtype -e wlan.fixed.status_code "
        "-e wlan.fixed.aid -e wlan.ext_tag.number -e wlan.ext_tag.data -e _ws.malformed");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::vector<std::string> v = test_support::split_fields(out, '|');
    ASSERT_EQ(v.size(), 6u) << out;
    EXPECT_EQ(v[0], "0x0001");
    EXPECT_EQ(v[1], "0x0000");
    EXPECT_EQ(v[2], "0x0001");
    /* The HE Capabilities and Operation come before it: the element is the
     * last of the extension elements. */
    const std::vector<std::string> ids = test_support::split_fields(v[3], ',');
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), "107");
    EXPECT_EQ(v[5], "") << "tshark finds the frame malformed";
    const std::vector<std::string> data = test_support::split_fields(v[4], ',');
    test_support::ml_basic m;
    std::string why;
    ASSERT_TRUE(test_support::ml_basic_read(test_support::unhex(data.back()), m, why)) << why;
    EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kApMld, kApMld + 6));
    ASSERT_EQ(m.profiles.size(), 1u);
    EXPECT_EQ(bytes(m.profiles[0].mac, m.profiles[0].mac + 6), bytes(kAp1, kAp1 + 6));
}

/* The station's element from its Multi-Link Control on. */
bytes station_body(const host::wlan_ml_sta &s)
{
    const bytes e = host::wlan_ml_basic_element(s);
    return bytes(e.begin() + 3, e.end());
}

TEST(WlanMlIe, TheHostReadsTheStationsElementAndEveryCutFormIsRefused)
{
    const bytes good = station_body(two_links(2437));
    host::wlan_ml_sta m;
    std::string why;
    ASSERT_TRUE(host::wlan_ml_sta_parse(good.data(), good.size(), m, &why)) << why;
    EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kMld, kMld + 6));
    EXPECT_EQ(m.t2lm, 1u);
    ASSERT_EQ(m.others.size(), 1u);
    EXPECT_EQ(m.others[0].link_id, 1u);
    EXPECT_EQ(bytes(m.others[0].addr, m.others[0].addr + 6), bytes(kSta1, kSta1 + 6));
    EXPECT_EQ(m.others[0].mhz, 0u) << "the element names no channel";
    /* Every shorter form, in a block of exactly its size: refused, but the
     * one that ends with the common info, which holds no profile. */
    const size_t common_end = 2 + good[2];
    for (size_t k = 0; k < good.size(); k++) {
        SCOPED_TRACE(k);
        const auto cut = le_bytes::exact(good, k);
        const bool ok = host::wlan_ml_sta_parse(cut.get(), k, m, &why);
        EXPECT_EQ(ok, k == common_end) << why;
        if (ok)
            EXPECT_TRUE(m.others.empty());
    }
}

TEST(WlanMlIe, TheHostRefusesElementsWhoseFieldsDoNotFit)
{
    const bytes good = station_body(two_links(2437));
    const size_t sub = 2 + good[2]; /* the profile subelement's id */
    auto with = [&](size_t at, uint8_t v) {
        bytes b = good;
        b[at] = v;
        return b;
    };
    bytes vendor_first = bytes(good.begin(), good.begin() + (long)sub);
    vendor_first.insert(vendor_first.end(), {221, 3, 0x00, 0x50, 0xF2});
    vendor_first.insert(vendor_first.end(), good.begin() + (long)sub, good.end());
    bytes sixteen = bytes(good.begin(), good.begin() + (long)sub);
    for (int i = 0; i < 16; i++)
        sixteen.insert(sixteen.end(), {0, 9, (uint8_t)(i | 0x30), 0, 7, 2, 0, 0, 0, 0, (uint8_t)i});
    const struct {
        const char *name;
        bytes b;
        bool ok;
        size_t links;
    } cases[] = {
        {"a probe request element (type 1)", with(0, 0x01), false, 0},
        {"common info of 6 octets", with(2, 6), false, 0},
        {"common info past the element", with(2, (uint8_t)good.size()), false, 0},
        {"EML capabilities said present, no room", with(0, 0x80), false, 0},
        {"a profile longer than the element", with(sub + 1, (uint8_t)(good.size() - sub)), false, 0},
        {"a profile of 2 octets", with(sub + 1, 2), false, 0},
        {"STA info of length 0", with(sub + 4, 0), false, 0},
        {"STA info past its profile", with(sub + 4, good[sub + 1]), false, 0},
        {"STA info too short for its address", with(sub + 4, 6), false, 0},
        {"a vendor subelement first is skipped", vendor_first, true, 1},
        {"sixteen profiles keep fifteen", sixteen, true, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto copy = le_bytes::exact(c.b, c.b.size());
        host::wlan_ml_sta m;
        std::string why;
        EXPECT_EQ(host::wlan_ml_sta_parse(copy.get(), c.b.size(), m, &why), c.ok) << why;
        if (c.ok)
            EXPECT_EQ(m.others.size(), c.links);
        else
            EXPECT_FALSE(why.empty());
    }
}

TEST(WlanMlIe, TheHostFindsTheElementInAnAssociationRequestOnly)
{
    const bytes req = host::wlan_frame_assoc_req_ml(kSta0, kAp, 3, "wlanhost", two_links(2437));
    bytes reassoc = req;
    reassoc[0] = 0x20;
    reassoc.insert(reassoc.begin() + 28, kAp, kAp + 6); /* the current AP */
    bytes probe = req;
    probe[0] = 0x40;
    /* The element is the request's last: its length one past the frame. */
    const size_t elem = host::wlan_ml_basic_element(two_links(2437)).size();
    bytes overlong = req;
    overlong[req.size() - elem + 1]++;
    const struct {
        const char *name;
        bytes f;
        bool ok;
    } cases[] = {
        {"an association request", req, true},
        {"a reassociation request", reassoc, true},
        {"a probe request", probe, false},
        {"an association request without it", host::wlan_frame_assoc_req(kSta0, kAp, 3, "wlanhost"), false},
        {"its length past the frame", overlong, false},
        {"an empty frame", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::wlan_ml_sta m;
        std::string why;
        EXPECT_EQ(host::wlan_ml_sta_of_frame(c.f, m, &why), c.ok) << why;
        if (c.ok)
            EXPECT_EQ(bytes(m.mld, m.mld + 6), bytes(kMld, kMld + 6));
    }
}

/* A received-frame event (0x7001) of frame f on 5180 MHz, RSSI -40. */
host::wmi_event mgmt_rx_of(const bytes &f)
{
    bytes p;
    auto w = [&p](uint32_t v) {
        for (int i = 0; i < 4; i++)
            p.push_back((uint8_t)(v >> (8 * i)));
    };
    w(44u << 16 | 68);
    /* Channel, RSSI, two words, the frame's length, status, four chains'
     * RSSI, the TSF, MHz, pdev, three words. */
    const uint32_t hdr[17] = {36, 56, 0, 0, (uint32_t)f.size(), 0, 56, 0x80, 0x80, 0x80, 0, 0, 5180, 1, 0, 0, 0};
    for (uint32_t v : hdr)
        w(v);
    w(0x11u << 16 | (uint32_t)((f.size() + 3) & ~3u));
    p.insert(p.end(), f.begin(), f.end());
    p.resize(p.size() + (((f.size() + 3) & ~3u) - f.size()), 0);
    return host::wmi_event{0x7001, p};
}

TEST(WlanMlIe, TheHostsReceivedFrameLineNamesTheStationsMld)
{
    const bytes ml = host::wlan_frame_assoc_req_ml(kSta0, kAp, 3, "wlanhost", two_links(2437));
    /* The profile's STA Info length (after the element's ID, length and
     * extension ID, the control, the common info and the subelement's
     * ID, length and STA Control) past its profile. */
    bytes broken = ml;
    broken[ml.size() - host::wlan_ml_basic_element(two_links(2437)).size() + 3 + 2 + 9 + 2 + 2] = 40;
    const struct {
        const char *name;
        bytes f;
        const char *tail;
    } cases[] = {
        {"a plain request", host::wlan_frame_assoc_req(kSta0, kAp, 3, "wlanhost"), "(chains -40)"},
        {"a multi-link request", ml, "(chains -40), multi-link: MLD 02:4d:53:00:00:07, link 1 02:4d:53:00:00:11"},
        {"its element malformed",
         broken,
         "(chains -40), multi-link element malformed: a per-STA profile's STA info does not fit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = host::wmi_mgmt_event_detail(mgmt_rx_of(c.f));
        EXPECT_EQ(line.rfind("mgmt rx: assoc req 02:4d:53:00:00:10 -> 02:4d:4c:44:00:31 5180 MHz rssi -40 ", 0), 0u)
            << line;
        const std::string tail = c.tail;
        EXPECT_EQ(line.size() >= tail.size() ? line.substr(line.size() - tail.size()) : line, tail);
    }
}

TEST(WlanMlIe, TheStationIsNamedReadably)
{
    EXPECT_EQ(host::wlan_ml_sta_text(two_links(2437)), "MLD 02:4d:53:00:00:07, link 1 02:4d:53:00:00:11 (2437 MHz)");
}

}  // namespace
