// The host peer's BSS colour commands, byte for byte, and its decoding of
// the colour report: a report is read only inside its TLV, and a short or
// mistagged one says why it does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_color.h"

namespace {

TEST(WmiHostColor, TheCommandsBytes)
{
    EXPECT_EQ(host::wmi_color_offload_tlvs(3, 1),
              (std::vector<uint8_t>{0x08, 0x00, 0xA0, 0x00, 3, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(host::wmi_color_detect_tlvs(0, 2, 200, 50, 0x1234),
              (std::vector<uint8_t>{0x1C, 0x00, 0xA1, 0x00, 0,    0, 0, 0, 0,  0, 0, 0, 2,    0,    0, 0,
                                    0,    0,    0,    0,    0xC8, 0, 0, 0, 50, 0, 0, 0, 0x34, 0x12, 0, 0}));
}

TEST(WmiHostColor, TheReportDecodesOnlyWhenWhole)
{
    const std::vector<uint8_t> good = {0x10, 0x00, 0xD3, 0x02, 0, 0, 0, 0, 1, 0, 0, 0, 0x20, 0x02, 0, 0, 0, 0, 0, 0x80};
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *line; /* nullptr: does not decode */
    } cases[] = {
        {"colours 5, 9 and 63", good, "colour report: vdev 0 type 1 colours 5 9 63"},
        {"every colour",
         {0x10, 0x00, 0xD3, 0x02, 2, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "colour report: vdev 2 type 2 colours all 64"},
        {"none",
         {0x10, 0x00, 0xD3, 0x02, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "colour report: vdev 0 type 2 colours none"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), nullptr},
        {"TLV shorter than its fields", {0x0C, 0x00, 0xD3, 0x02, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"another tag", {0x10, 0x00, 0xD4, 0x02, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::wmi_color_report r;
        std::string why;
        const bool ok = host::wmi_color_report_decode(c.bytes.data(), c.bytes.size(), r, &why);
        ASSERT_EQ(ok, c.line != nullptr) << why;
        if (ok)
            EXPECT_EQ(host::wmi_color_report_line(r), c.line);
        else
            EXPECT_FALSE(why.empty());
    }
}

}  // namespace
