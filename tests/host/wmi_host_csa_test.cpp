// The host peer's channel-switch commands, byte for byte, and its decoding
// of the switch event: read only inside its TLV, a short or mistagged one
// says why it does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_csa.h"

namespace {

TEST(WmiHostCsa, TheCommandsBytes)
{
    EXPECT_EQ(host::wmi_csa_offload_tlvs(1, 1), (std::vector<uint8_t>{0x08, 0x00, 0x92, 0x00, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(host::wmi_csa_resp_tlvs(2, 1), (std::vector<uint8_t>{0x08, 0x00, 0xB6, 0x04, 2, 0, 0, 0, 1, 0, 0, 0}));
}

std::vector<uint8_t> report(uint32_t present, uint8_t tag = 0x3A, uint16_t len = 104)
{
    std::vector<uint8_t> b(4 + 104, 0);
    b[0] = (uint8_t)len;
    b[1] = (uint8_t)(len >> 8);
    b[2] = tag;
    const uint8_t ap[6] = {0x02, 0x0a, 0xf5, 0, 0, 1}, csa[5] = {37, 3, 1, 40, 10}, ecsa[6] = {60, 4, 0, 131, 37, 4};
    for (int i = 0; i < 6; i++)
        b[4 + 12 + i] = ap[i];
    for (int i = 0; i < 5; i++)
        b[4 + 20 + i] = csa[i];
    for (int i = 0; i < 6; i++)
        b[4 + 28 + i] = ecsa[i];
    b[4 + 48] = (uint8_t)present;
    b[4 + 80] = 15;
    return b;
}

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t n)
{
    b.resize(n);
    return b;
}

TEST(WmiHostCsa, TheSwitchEventDecodesOnlyWhenWhole)
{
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *line;
    } cases[] = {
        {"CSA",
         report(0x1),
         "channel switch: from 02:0a:f5:00:00:01 CSA mode 1 channel 40 count 10, present 0x1, link 15"},
        {"ECSA",
         report(0x2),
         "channel switch: from 02:0a:f5:00:00:01 ECSA mode 0 class 131 channel 37 count 4, present 0x2, link 15"},
        {"cut short", cut(report(1), 100), nullptr},
        {"TLV shorter than the record", report(1, 0x3A, 100), nullptr},
        {"another tag", report(1, 0x3B), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_csa_report r;
        std::string why;
        const bool ok = host::wmi_csa_report_decode(c.bytes.data(), c.bytes.size(), r, &why);
        ASSERT_EQ(ok, c.line != nullptr) << why;
        if (ok)
            EXPECT_EQ(host::wmi_csa_report_line(r), c.line);
    }
}

}  // namespace
