/*
 * The DCS event WAL's interference reports become: golden bytes of the
 * AWGN and OBSS forms, checked against the event's TLV definition.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hostif/wmi/wmi_tlv.h"
#include "wlan/scan/wlan_dcs.h"

namespace {

std::vector<uint8_t> le(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

TEST(WlanDcsEvent, AwgnAndObssGoldenBytes)
{
    uint8_t buf[WLAN_DCS_OBSS_BYTES];
    ASSERT_EQ(WLAN_DCS_AWGN_BYTES, wlan_dcs_intf_event_build(buf, 4, 1, 2, 5180, 5210, 0, 0x2));
    EXPECT_EQ(le({0x3D000C, 4, 1, 0, 0x120000, 0x120000, 0x120018, 0x3C50014, 2, 5180, 5210, 0, 0x2}),
              std::vector<uint8_t>(buf, buf + WLAN_DCS_AWGN_BYTES));
    EXPECT_EQ(0, wmi_tlv_check_event(buf, WLAN_DCS_AWGN_BYTES, WMI_DCS_INTERFERENCE_EVENTID));

    ASSERT_EQ(WLAN_DCS_OBSS_BYTES, wlan_dcs_intf_event_build(buf, 16, 2, 3, 5500, 5530, 5570, 0xF0));
    EXPECT_EQ(le({0x3D000C, 16, 2, 0, 0x120000, 0x120000, 0x120000, 0x120018, 0x4CF0014, 3, 5500, 5530, 5570, 0xF0}),
              std::vector<uint8_t>(buf, buf + WLAN_DCS_OBSS_BYTES));
    EXPECT_EQ(0, wmi_tlv_check_event(buf, WLAN_DCS_OBSS_BYTES, WMI_DCS_INTERFERENCE_EVENTID));

    EXPECT_EQ(0u, wlan_dcs_intf_event_build(buf, 1, 1, 0, 0, 0, 0, 0)) << "CW is not built here";
}

}  // namespace
