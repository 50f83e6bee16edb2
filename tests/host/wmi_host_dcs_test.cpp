/*
 * The host's decoder of the DCS interference event: the AWGN and OBSS
 * forms the image sends, and the faults it names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_dcs.h"

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> ws)
{
    std::vector<uint8_t> b;
    for (uint32_t w : ws)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

const std::vector<uint8_t> kAwgn =
    words({0x3D000C, 4, 1, 0, 0x120000, 0x120000, 0x120018, 0x3C50014, 2, 5180, 5210, 0, 0x2});
const std::vector<uint8_t> kObss =
    words({0x3D000C, 16, 2, 0, 0x120000, 0x120000, 0x120000, 0x120018, 0x4CF0014, 3, 5500, 5530, 5570, 0xF0});

TEST(WmiHostDcs, DecodesTheAwgnAndObssForms)
{
    host::wmi_dcs d;
    std::string why;
    ASSERT_TRUE(host::wmi_dcs_decode(kAwgn.data(), kAwgn.size(), d, &why)) << why;
    EXPECT_EQ(4u, d.type);
    EXPECT_EQ(1u, d.pdev_id);
    ASSERT_TRUE(d.have_chan);
    EXPECT_EQ(2u, d.chan.width);
    EXPECT_EQ(5180u, d.chan.mhz);
    EXPECT_EQ(5210u, d.chan.cfreq0);
    EXPECT_EQ(0x2u, d.chan.bitmap);

    ASSERT_TRUE(host::wmi_dcs_decode(kObss.data(), kObss.size(), d, &why)) << why;
    EXPECT_EQ(16u, d.type);
    EXPECT_EQ(5570u, d.chan.cfreq1);
    EXPECT_EQ(0xF0u, d.chan.bitmap);

    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_DCS;
    e.payload = kObss;
    EXPECT_EQ("interference: OBSS on pdev 2, 5500 MHz width 3 (centre 5530/5570), segments 0xf0",
              host::wmi_dcs_event_detail(e));
    e.id = 0x7002;
    EXPECT_EQ("", host::wmi_dcs_event_detail(e));
}

TEST(WmiHostDcs, NamesWhyAnEventDoesNotDecode)
{
    const struct {
        const char *what;
        std::vector<uint8_t> event;
        const char *why_starts;
    } cases[] = {
        {"short fixed part", words({0x3D0008, 4, 1}), "interference: 8 bytes, 12 needed"},
        {"AWGN record of another tag",
         words({0x3D000C, 4, 1, 0, 0x120000, 0x120000, 0x120018, 0x4CF0014, 2, 5180, 5210, 0, 0x2}),
         "AWGN records: record 0: tag 0x4cf where 0x3c5 belongs"},
        {"short record",
         words({0x3D000C, 4, 1, 0, 0x120000, 0x120000, 0x120014, 0x3C50010, 2, 5180, 5210, 0}),
         "AWGN records: record 0: 16 bytes, 20 needed"},
        {"cut short", std::vector<uint8_t>(kAwgn.begin(), kAwgn.end() - 4), ""},
    };
    for (const auto &c : cases) {
        host::wmi_dcs d;
        std::string why;
        EXPECT_FALSE(host::wmi_dcs_decode(c.event.data(), c.event.size(), d, &why)) << c.what;
        EXPECT_EQ(0u, why.rfind(c.why_starts, 0)) << c.what << ": " << why;
    }
    host::wmi_dcs d;
    EXPECT_FALSE(host::wmi_dcs_decode(nullptr, 0, d));
}

}  // namespace
