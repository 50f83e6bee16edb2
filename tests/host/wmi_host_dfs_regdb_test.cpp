// The host peer's DFS and regulatory codecs: the commands' golden bytes,
// the radar, CAC and channel-list events decoded from golden bytes, and
// every cut or mislabelled form refused with its reason, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_ba.h"
#include "host/wmi_host_dfs.h"
#include "host/wmi_host_regdb.h"
#include "tests/support/le_bytes.h"

namespace wmi_host_dfs_regdb_test {

using le_bytes::words;

TEST(WmiHostDfsRegdb, CommandsHaveTheirGoldenBytes)
{
    EXPECT_EQ(host::wmi_dfs_phyerr_offload_tlvs(2), words({0x425u << 16 | 4, 2}));
    EXPECT_EQ(host::wmi_dfs_filter_tlvs(0), words({0x426u << 16 | 4, 0}));
    EXPECT_EQ(host::wmi_set_init_country_tlvs(1, 0, 0x5355), words({0x427u << 16 | 12, 1, 0, 0x5355}));
    EXPECT_EQ(host::wmi_ba_neg_tlvs(3, {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40}, 5, 37, 1),
              words({0x428u << 16 | 24, 3, 0x10f50a02, 0x4020, 5, 37, 1}));
    EXPECT_EQ(host::wmi_txbf_config_tlvs(19, 5), words({0x429u << 16 | 8, 19, 5}));
}

const std::vector<uint32_t> kRadar = {0x254u << 16 | 40, 1, 0, 5260, 20, 0, 1, 123456, 0, (uint32_t)-4, 7, 0x12u << 16};

TEST(WmiHostDfsRegdb, TheRadarEventDecodesFromItsGoldenBytes)
{
    const auto b = words(kRadar);
    host::wmi_dfs_radar r;
    ASSERT_TRUE(host::wmi_dfs_radar_decode(b.data(), b.size(), r));
    EXPECT_EQ(host::wmi_dfs_radar_line(r),
              "radar: pdev 1 on 5260 MHz (20 MHz) mode 0 detector 0 segment 1 offset -4 MHz ts 123456 words 0x0 0x7");
    uint32_t vdev = 9;
    const auto cac = words({0x256u << 16 | 4, 3});
    ASSERT_TRUE(host::wmi_dfs_cac_decode(cac.data(), cac.size(), vdev));
    EXPECT_EQ(vdev, 3u);
}

TEST(WmiHostDfsRegdb, CutOrMislabelledEventsAreRefusedWithTheirReason)
{
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *why;
    };
    auto radar = words({0x254u << 16 | 40, 1, 0, 5260, 20, 0, 1, 123456, 0, 0, 7});
    const std::vector<uint8_t> cut(radar.begin(), radar.end() - 4);
    const row rows[] = {
        {"empty", {}, "no TLV header"},
        {"wrong tag", words({0x255u << 16 | 40, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "wrong tag"},
        {"short TLV", words({0x254u << 16 | 36, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "TLV shorter than its fields"},
        {"cut event", cut, "TLV runs past the event"},
    };
    for (const row &r : rows) {
        host::wmi_dfs_radar out;
        std::string why;
        EXPECT_FALSE(host::wmi_dfs_radar_decode(r.bytes.data(), r.bytes.size(), out, &why)) << r.what;
        EXPECT_EQ(why, r.why) << r.what;
    }
}

TEST(WmiHostDfsRegdb, TheChannelListDecodesItsRulesAndRefusesCutArrays)
{
    const std::vector<uint32_t> fixed = {0x261u << 16 | 56, 0, 0, 0x5355, 0, 840, 0xe7, 1, 0, 20, 40, 20, 160, 1, 1};
    std::vector<uint32_t> w = fixed;
    w.push_back(0x12u << 16 | 32);
    for (uint32_t r : {0u, 1u}) {
        w.push_back(0x260u << 16 | 12);
        w.push_back(r == 0 ? (2402u | 2472u << 16) : (5250u | 5330u << 16));
        w.push_back(r == 0 ? (40u | 20u << 16 | 3u << 24) : (80u | 23u << 16));
        w.push_back(r == 0 ? 0x1Eu : 0x18u);
    }
    const auto b = words(w);
    host::wmi_reg_chan_list l;
    ASSERT_TRUE(host::wmi_reg_chan_list_decode(b.data(), b.size(), l));
    EXPECT_EQ(std::string(l.alpha2), "US");
    ASSERT_EQ(l.rules.size(), 2u);
    EXPECT_EQ(l.rules[0].gain, 3u);
    EXPECT_EQ(l.rules[1].power, 23u);
    EXPECT_EQ(host::wmi_reg_chan_list_line(l),
              "reg rules: pdev 0 country \"US\" (840) domain 0xe7 status 0 DFS region 1 phys 0x0 2.4 GHz 1 rules "
              "20-40 MHz, 5 GHz 1 rules 20-160 MHz: 2402-2472/40@20+3:0x1e 5250-5330/80@23+0:0x18");
    /* Every cut of the event refuses or decodes fewer rules, never reads
     * past what it is given (the sanitizer watches the copy's end). */
    for (size_t n = 0; n < b.size(); n++) {
        const auto c = le_bytes::exact(b, n);
        host::wmi_reg_chan_list x;
        if (host::wmi_reg_chan_list_decode(c.get(), n, x))
            EXPECT_LT(x.rules.size(), 2u) << n;
    }
}

}  // namespace wmi_host_dfs_regdb_test
