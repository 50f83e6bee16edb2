// The host peer's AFC codecs: the command's and the response's golden
// bytes, the power and expiry events decoded from golden bytes, and cut or
// mislabelled events refused with their reason, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_afc.h"
#include "host/wmi_host_regdb.h"
#include "tests/support/le_bytes.h"

namespace wmi_host_afc_test {

using le_bytes::words;

TEST(WmiHostAfc, TheCommandAndTheResponseHaveTheirGoldenBytes)
{
    EXPECT_EQ(host::wmi_afc_cmd_tlvs(1, host::WMI_HOST_AFC_SERV_RESP_READY), words({0x3DEu << 16 | 8, 1, 1}));
    host::afc_response r;
    r.response_id = 0x1234, r.ttl = 600, r.serv_code = 0;
    ASSERT_TRUE(host::afc_response_parse_lists("5945-6105:5.5", "131:33:30", r));
    std::vector<uint32_t> want(32, 0);
    want[1] = 1, want[2] = 600, want[3] = 24, want[4] = 1, want[8] = 0x1234, want[12] = 1, want[13] = 1;
    for (uint32_t w : {5945u | 6105u << 16, 550u, 131u, 1u, 33u, 3000u})
        want.push_back(w);
    EXPECT_EQ(host::afc_response_bytes(r), words(want));
    host::afc_response bad;
    std::string why;
    EXPECT_FALSE(host::afc_response_parse_lists("5945:5", "", bad, &why));
    EXPECT_EQ(why, "range \"5945:5\" is not START-END:PSD");
    EXPECT_FALSE(host::afc_response_parse_lists("", "131:33", bad, &why));
}

const std::vector<uint32_t> kPower = {0x3DFu << 16 | 8,
                                      0,
                                      1,
                                      0x3E0u << 16 | 12,
                                      7,
                                      0,
                                      1,
                                      0x3E1u << 16 | 24,
                                      7,
                                      0,
                                      0,
                                      0,
                                      0,
                                      600,
                                      0x12u << 16 | 16,
                                      0x3E2u << 16 | 12,
                                      5945,
                                      6105,
                                      500,
                                      0x12u << 16 | 12,
                                      0x3E3u << 16 | 8,
                                      131,
                                      1,
                                      0x12u << 16 | 12,
                                      0x3E4u << 16 | 8,
                                      33,
                                      3000};

TEST(WmiHostAfc, ThePowerAndExpiryEventsDecodeFromTheirGoldenBytes)
{
    const auto b = words(kPower);
    host::wmi_afc_event e;
    ASSERT_TRUE(host::wmi_afc_event_decode(b.data(), b.size(), e));
    EXPECT_EQ(host::wmi_afc_event_line(e),
              "afc power: pdev 0 response 7 status 0 server code 0 ttl 600: 5945-6105@500 class 131 x1 ch 33@3000");
    const auto x = words({0x3DFu << 16 | 8,
                          1,
                          2,
                          0x3E0u << 16 | 12,
                          9,
                          4,
                          1,
                          0x3E1u << 16 | 24,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0x12u << 16,
                          0x12u << 16,
                          0x12u << 16});
    host::wmi_afc_event ex;
    ASSERT_TRUE(host::wmi_afc_event_decode(x.data(), x.size(), ex));
    EXPECT_EQ(host::wmi_afc_event_line(ex), "afc expiry: pdev 1 request 9 subtype 4 (stop transmission)");
}

TEST(WmiHostAfc, CutOrMislabelledEventsAreRefusedWithTheirReason)
{
    const auto full = words(kPower);
    auto wrong_rec = kPower;
    wrong_rec[15] = 0x3E2u << 16 | 8;
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *why;
    } rows[] = {
        {"empty", {}, "no TLV header"},
        {"wrong first tag", words({0x3E0u << 16 | 8, 0, 1}), "wrong tag"},
        {"cut after the fixed TLV", std::vector<uint8_t>(full.begin(), full.begin() + 12), "no TLV header"},
        {"cut inside an array", std::vector<uint8_t>(full.begin(), full.end() - 4), "an array runs past the event"},
        {"no arrays", std::vector<uint8_t>(full.begin(), full.begin() + 56), "an array is missing"},
        {"a record of the wrong length", words(wrong_rec), "a record TLV has the wrong length"},
    };
    for (const row &r : rows) {
        host::wmi_afc_event e;
        std::string why;
        EXPECT_FALSE(host::wmi_afc_event_decode(r.bytes.data(), r.bytes.size(), e, &why)) << r.what;
        EXPECT_EQ(why, r.why) << r.what;
    }
}

}  // namespace wmi_host_afc_test

namespace wmi_host_afc_test {

/* The extended channel list from golden bytes: the fixed part, one
 * 2.4 GHz rule and one 6 GHz rule with its PSD; a cut array is refused. */
TEST(WmiHostAfc, TheExtendedChannelListDecodesFromItsGoldenBytes)
{
    std::vector<uint32_t> w(79, 0);
    w[0] = 0x3AAu << 16 | 312, w[3] = 'U' | 'S' << 8, w[13] = 1, w[15] = 1, w[16 + 1] = 1;
    for (uint32_t x : {0x12u << 16 | 16,
                       0x260u << 16 | 12,
                       2402u | 2472u << 16,
                       40u | 30u << 16,
                       0u,
                       0x12u << 16 | 16,
                       0x3ABu << 16 | 12,
                       5945u | 6425u << 16,
                       320u | 30u << 16,
                       1u << 16 | 5u << 24})
        w.push_back(x);
    const auto b = le_bytes::words(w);
    host::wmi_reg_chan_list_ext x;
    std::string why;
    ASSERT_TRUE(host::wmi_reg_chan_list_ext_decode(b.data(), b.size(), x, &why)) << why;
    EXPECT_EQ(x.superdomain, 1u);
    EXPECT_EQ(x.n_6g[1], 1u);
    ASSERT_EQ(x.base.rules.size(), 1u);
    ASSERT_EQ(x.rules_6g.size(), 1u);
    EXPECT_EQ(x.rules_6g[0].start, 5945u);
    EXPECT_EQ(x.rules_6g[0].psd, 5);
    const std::vector<uint8_t> cut(b.begin(), b.end() - 4);
    host::wmi_reg_chan_list_ext y;
    EXPECT_FALSE(host::wmi_reg_chan_list_ext_decode(cut.data(), cut.size(), y, &why));
    EXPECT_EQ(why, "a rule array runs past the event");
}

}  // namespace wmi_host_afc_test
