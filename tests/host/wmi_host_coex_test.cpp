// The host peer's coex configuration commands, byte for byte, the record
// text wlanhost reads, and its decoding of the BT-profile report: a report
// is read only inside its TLV, and a short or mistagged one says why it
// does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_coex.h"

namespace {

using bytes = std::vector<uint8_t>;

TEST(WmiHostCoex, TheCommandsBytes)
{
    host::wmi_coex_rec r;
    r.vdev_id = 1;
    r.type = 23;
    r.words = {0x11223344, 5};
    const bytes one = {0x20, 0x00, 0xF8, 0x01, 1, 0, 0, 0, 23, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 0,
                       0,    0,    0,    0,    0, 0, 0, 0, 0,  0, 0, 0, 0,    0,    0,    0,    0, 0};
    EXPECT_EQ(host::wmi_coex_config_tlvs(r), one);
    bytes multi = {0x04, 0x00, 0x30, 0x02, 1, 0, 0, 0, 0x24, 0x00, 0x12, 0x00};
    multi.insert(multi.end(), one.begin(), one.end());
    EXPECT_EQ(host::wmi_coex_multi_config_tlvs({r}), multi);
    multi[4] = 9;
    EXPECT_EQ(host::wmi_coex_multi_config_tlvs({r}, 9), multi) << "the count word as given";
    /* More than six words: the record keeps six. */
    r.words = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(host::wmi_coex_config_tlvs(r).size(), 36u);
}

TEST(WmiHostCoex, RecordTextIsTypeAndUpToSixWords)
{
    const struct {
        const char *text;
        bool ok;
        uint32_t type;
        std::vector<uint32_t> words;
    } cases[] = {
        {"48", true, 48, {}},
        {"5:1,3", true, 5, {1, 3}},
        {"16:0x2,0,9,4,6,7", true, 16, {2, 0, 9, 4, 6, 7}},
        {"16:1,2,3,4,5,6,7", false, 0, {}},
        {"5:", false, 0, {}},
        {"5:1,,2", false, 0, {}},
        {":1", false, 0, {}},
        {"x:1", false, 0, {}},
        {"5:4294967296", false, 0, {}},
        {"5:1;2", false, 0, {}},
    };
    for (const auto &c : cases) {
        host::wmi_coex_rec r;
        EXPECT_EQ(host::wmi_coex_rec_parse(c.text, r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(r.type, c.type) << c.text;
            EXPECT_EQ(r.words, c.words) << c.text;
        }
    }
}

TEST(WmiHostCoex, TheReportDecodesOnlyWhenWhole)
{
    const struct {
        const char *what;
        bytes b;
        const char *line; /* nullptr: does not decode */
    } cases[] = {
        {"active", {0x04, 0x00, 0x7F, 0x02, 7, 0, 0, 0}, "coex bt info: 7 (a BT profile is active)"},
        {"none", {0x04, 0x00, 0x7F, 0x02, 8, 0, 0, 0}, "coex bt info: 8 (no BT profile)"},
        {"other", {0x04, 0x00, 0x7F, 0x02, 3, 0, 0, 0}, "coex bt info: 3 (unknown)"},
        {"cut short", {0x04, 0x00, 0x7F, 0x02, 7, 0, 0}, nullptr},
        {"TLV shorter than its field", {0x00, 0x00, 0x7F, 0x02}, nullptr},
        {"another tag", {0x04, 0x00, 0x80, 0x02, 7, 0, 0, 0}, nullptr},
    };
    for (const auto &c : cases) {
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_COEX_BT_INFO;
        e.payload = c.b;
        const std::string line = host::wmi_coex_event_detail(e);
        if (c.line != nullptr)
            EXPECT_EQ(line, c.line) << c.what;
        else
            EXPECT_EQ(line.rfind("coex bt info: malformed: ", 0), 0u) << c.what << ": " << line;
    }
    host::wmi_event other;
    other.id = 0x2A001;
    EXPECT_EQ(host::wmi_coex_event_detail(other), "");
}

}  // namespace
