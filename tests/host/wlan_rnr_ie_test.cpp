// The Reduced Neighbor Report the air's access points carry: its bytes for
// a BSSID-only, a short-SSID and a multi-link neighbour against the
// standard's layout, the operating classes of the bands' 20 MHz channels,
// and the neighbour lists a script gives that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wlan_rnr_ie.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(WlanRnrIe, NeighboursByTheirTbttInformationLayout)
{
    std::vector<host::wlan_rnr_ap> aps;
    std::string why;
    ASSERT_TRUE(host::wlan_rnr_parse(
        "5995/02:0a:f5:00:00:06,5955/02:0a:f5:00:00:07/air-ap-6,6115/02:4d:4c:44:00:41/ml/2", aps, &why))
        << why;
    ASSERT_EQ(aps.size(), 3u);
    const bytes want = {201,
                        4 + 7 + 4 + 13 + 4 + 16,
                        /* BSSID alone: header {type 0, one field, length 7}, class 131,
         * channel 9, TBTT offset unknown, BSSID. */
                        0x00,
                        7,
                        131,
                        9,
                        0xFF,
                        0x02,
                        0x0A,
                        0xF5,
                        0x00,
                        0x00,
                        0x06,
                        /* With the short SSID (CRC-32 of "air-ap-6", little-endian), BSS
         * parameters and PSD: length 13, channel 1. */
                        0x00,
                        13,
                        131,
                        1,
                        0xFF,
                        0x02,
                        0x0A,
                        0xF5,
                        0x00,
                        0x00,
                        0x07,
                        0x45,
                        0x06,
                        0x0D,
                        0x20,
                        0,
                        0,
                        /* A link of a multi-link device: then the MLD parameters {MLD ID
         * 0, link 2, change count 0}, length 16, channel 33. */
                        0x00,
                        16,
                        131,
                        33,
                        0xFF,
                        0x02,
                        0x4D,
                        0x4C,
                        0x44,
                        0x00,
                        0x41,
                        0x66,
                        0x2A,
                        0x8E,
                        0xD5,
                        0,
                        0,
                        0,
                        2,
                        0};
    EXPECT_EQ(host::wlan_rnr_element(aps), want);
    EXPECT_EQ(host::wlan_rnr_text(aps[1]), "5955 MHz 02:0a:f5:00:00:07 \"air-ap-6\" (short SSID 0x200d0645)");
    EXPECT_TRUE(host::wlan_rnr_element({}).empty());
}

TEST(WlanRnrIe, OperatingClassesOfTheTwentyMegahertzChannels)
{
    const struct {
        uint32_t mhz;
        uint8_t cls;
    } cases[] = {{2412, 81},
                 {2472, 81},
                 {5180, 115},
                 {5240, 115},
                 {5260, 118},
                 {5500, 121},
                 {5720, 121},
                 {5745, 124},
                 {5805, 124},
                 {5825, 125},
                 {5955, 131},
                 {7115, 131},
                 {5190, 0},
                 {5965, 0},
                 {5340, 0},
                 {2484, 0},
                 {5000, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(host::wlan_rnr_op_class(c.mhz), c.cls) << c.mhz;
}

TEST(WlanRnrIe, ListsThatDoNotReadAreRefused)
{
    std::string many;
    for (int i = 0; i < 16; i++)
        many += (many.empty() ? "" : ",") + std::string("5995/02:0a:f5:00:00:06/s");
    const struct {
        std::string text;
        const char *why;
    } cases[] = {
        {"5995", "is not MHZ/BSSID"},
        {"5995/02:0a:f5:00:00:06/a/1/x", "is not MHZ/BSSID"},
        {"5990/02:0a:f5:00:00:06", "not the MHz of a 20 MHz channel"},
        {"99999/02:0a:f5:00:00:06", "not the MHz of a 20 MHz channel"},
        {"5995/02:0a:f5:00:00", "not six hex pairs"},
        {"5995/02:0a:f5:00:00:06/", "not 1 to 32 characters"},
        {"5995/02:0a:f5:00:00:06/" + std::string(33, 'a'), "not 1 to 32 characters"},
        {"5995/02:0a:f5:00:00:06/a/15", "not a link id"},
        {"5995/02:0a:f5:00:00:06,", "is not MHZ/BSSID"},
        {many, "more neighbours than one element holds"},
    };
    for (const auto &c : cases) {
        std::vector<host::wlan_rnr_ap> aps;
        std::string why;
        EXPECT_FALSE(host::wlan_rnr_parse(c.text, aps, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
    /* Fifteen short-SSID neighbours (17 bytes each) fill the element. */
    std::vector<host::wlan_rnr_ap> aps;
    ASSERT_TRUE(host::wlan_rnr_parse(many.substr(0, many.rfind(',')), aps));
    EXPECT_EQ(host::wlan_rnr_element(aps).size(), 2u + 15u * 17u);
}

}  // namespace
