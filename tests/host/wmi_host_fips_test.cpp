// The host peer's FIPS test command and its answer: the command's golden
// bytes (the key field always 32 bytes, the data padded to a word), the
// answer decoded with and without data, every malformed answer refused
// with its reason, and the readable line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host_fips.h"
#include "host/wmi_host_pdev.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t v : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

bytes cat(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WmiHostFips, TheCommandCarriesTheWholeKeyFieldAndPaddedData)
{
    host::wmi_fips_req r;
    r.pdev_id = 1;
    r.engine = 1;
    r.key = {0x01, 0x02, 0x03, 0x04, 0x05};
    r.data = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    const bytes want = cat(words({0x08170034u, 1, 0, 1, 5, 0x04030201u, 0x05, 0, 0, 0, 0, 0, 0, 5, 0x00110008u}),
                           bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0, 0, 0});
    EXPECT_EQ(host::wmi_pdev_fips_tlvs(r), want);
    EXPECT_EQ(host::wmi_pdev_cmd_tag(host::WMI_HOST_CMD_PDEV_FIPS), 0x817u);

    host::wmi_fips_req lengths = r;
    lengths.key_len = 16;
    lengths.data_len = 32;
    const bytes got = host::wmi_pdev_fips_tlvs(lengths);
    EXPECT_EQ(got[16], 16u) << "the key length word as given";
    EXPECT_EQ(got[52], 32u) << "the data length word as given";
}

TEST(WmiHostFips, AnswersDecodeAndMalformedOnesAreRefused)
{
    const bytes data(16, 0x5A);
    struct row {
        const char *name;
        bytes event;
        bool ok;
        const char *why; /* part of the reason */
    };
    const row rows[] = {
        {"a result", cat(words({0x01E0000Cu, 1, 0, 16, 0x00110010u}), data), true, ""},
        {"a refusal", words({0x01E0000Cu, 1, 2, 0, 0x00110000u}), true, ""},
        {"a short fixed part", words({0x01E00008u, 1, 0, 0x00110000u}), false, "fixed part"},
        {"another tag", words({0x01E1000Cu, 1, 0, 0, 0x00110000u}), false, "tag 0x1e1"},
        {"no result array", words({0x01E0000Cu, 1, 0, 0}), false, "result"},
        {"more named than carried", cat(words({0x01E0000Cu, 1, 0, 32, 0x00110010u}), data), false, "32 bytes named"},
        {"an array past the end", cat(words({0x01E0000Cu, 1, 0, 16, 0x00110020u}), data), false, "past the end"},
        {"data with a refusal", cat(words({0x01E0000Cu, 1, 7, 16, 0x00110010u}), data), false, "with status 7"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        host::wmi_fips_result out;
        std::string why;
        EXPECT_EQ(host::wmi_fips_result_decode(r.event.data(), r.event.size(), out, &why), r.ok) << why;
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
    host::wmi_fips_result out;
    const bytes ev = cat(words({0x01E0000Cu, 1, 0, 16, 0x00110010u}), data);
    ASSERT_TRUE(host::wmi_fips_result_decode(ev.data(), ev.size(), out));
    EXPECT_EQ(out.pdev_id, 1u);
    EXPECT_EQ(out.data, data);
    EXPECT_EQ(host::wmi_fips_event_detail({host::WMI_HOST_EVT_PDEV_FIPS, ev}),
              "fips pdev 1 status 0: 16 bytes 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
    EXPECT_EQ(host::wmi_fips_event_detail({host::WMI_HOST_EVT_PDEV_FIPS, words({0x01E0000Cu, 1, 2, 0, 0x00110000u})}),
              "fips pdev 1 status 2: 0 bytes");
    EXPECT_EQ(host::wmi_fips_event_detail({0x400D, ev}), "");
}

}  // namespace
