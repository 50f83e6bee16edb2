// The host peer's Multiple BSSID elements of a transmitting access point's
// template, byte for byte (IEEE 802.11 9.4.2.45): the element {71, length,
// Max BSSID Indicator}, each profile a Nontransmitted BSSID Profile
// subelement {0, length, Capability {83, 2, cap}, SSID, Multiple
// BSSID-Index {85, 3, index, DTIM period, DTIM Count}}; a profile that does
// not fit the element's 255 bytes opens the next element; and how the
// template's description names the set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(WmiMbssidElements, ProfilesGoIntoElementsOfAtMost255Bytes)
{
    host::wmi_mbssid_profile a;
    a.index = 1;
    a.ssid = "ab";
    a.dtim_period = 2;
    host::wmi_mbssid_profile b;
    b.index = 2;
    b.ssid = "c";
    b.dtim_period = 3;
    b.dtim_count = 0;
    b.cap = 0x0411;
    EXPECT_EQ(host::wmi_mbssid_elements(2, {a, b}),
              (bytes{71, 30, 2,                                                    /* element, indicator 2 */
                     0,  13, 83, 2, 0x01, 0x00, 0, 2, 'a', 'b', 85, 3, 1, 2, 0xFF, /* profile 1 */
                     0,  12, 83, 2, 0x11, 0x04, 0, 1, 'c', 85,  3,  2, 3, 0}));    /* profile 2 */

    /* Seven 45-byte profiles: five fill an element (226 bytes), the sixth
     * opens the next. */
    std::vector<host::wmi_mbssid_profile> many;
    for (uint8_t i = 1; i <= 7; i++) {
        host::wmi_mbssid_profile p;
        p.index = i;
        p.ssid = std::string(32, (char)('a' + i));
        many.push_back(p);
    }
    const bytes e = host::wmi_mbssid_elements(3, many);
    ASSERT_EQ(e.size(), (size_t)(3 + 5 * 45 + 3 + 2 * 45));
    EXPECT_EQ(e[0], 71);
    EXPECT_EQ(e[1], 1 + 5 * 45);
    EXPECT_EQ(e[2], 3);
    const size_t second = 3 + 5 * 45;
    EXPECT_EQ(e[second], 71);
    EXPECT_EQ(e[second + 1], 1 + 2 * 45);
    EXPECT_EQ(e[second + 3 + 2 + 4 + 2 + 32 + 2], 6) << "the next element starts with profile 6";

    EXPECT_TRUE(host::wmi_mbssid_elements(2, {}).empty());
}

TEST(WmiMbssidElements, TheTemplatesDescriptionNamesTheSet)
{
    host::wmi_bcn_frame_params p;
    host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
    host::wmi_mbssid_profile a;
    a.index = 1;
    a.dtim_period = 2;
    const bytes set = host::wmi_mbssid_elements(2, {a});
    f.bytes.insert(f.bytes.end(), set.begin(), set.end());
    const std::string d = host::wmi_bcn_frame_describe(f.bytes.data(), f.bytes.size(), f.tim_offset);
    EXPECT_NE(d.find(", multiple BSSID (max indicator 2: profile 1 DTIM 255 of 2)"), std::string::npos) << d;
    /* A profile running past its element ends the description's walk of
     * it, not the frame's. */
    bytes bad = f.bytes;
    bad[bad.size() - set.size() + 4] = 0xF0;
    const std::string db = host::wmi_bcn_frame_describe(bad.data(), bad.size(), f.tim_offset);
    EXPECT_NE(db.find(", multiple BSSID (max indicator 2:)"), std::string::npos) << db;
}

}  // namespace
