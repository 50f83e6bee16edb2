/*
 * The host peer's management-frame commands and events: golden bytes of
 * the builders and of the 802.11 frames, the decoders on golden events and
 * on every cut or stretched form of them, and the readable lines.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/wmi_host_mgmt.h"
#include "tests/support/byte_cat.h"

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

using test_bytes::cat;

const uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
const uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};

TEST(WmiHostMgmt, CommandsGoldenBytes)
{
    host::wmi_mgmt_tx_params p;
    p.vdev_id = 1;
    p.desc_id = 0x22;
    p.mhz = 5180;
    p.frame = {0xB0, 0, 0, 0, 1, 2};
    p.tid = 17;
    EXPECT_EQ(host::wmi_mgmt_tx_tlvs(0x7008, p),
              cat({words({0x07080020, 1, 0x22, 5180, 6, 6, 0, 0, 17, 0x00110008}),
                   {0xB0, 0, 0, 0, 1, 2, 0, 0},
                   words({0x00120000})}));
    p.params_valid = true;
    p.rate_word = 0x123;
    p.power_word = 20;
    p.frame_len = 30;
    EXPECT_EQ(host::wmi_mgmt_tx_tlvs(0x700F, p),
              cat({words({0x070F0020, 1, 0x22, 5180, 30, 6, 1, 0, 17, 0x00110008}),
                   {0xB0, 0, 0, 0, 1, 2, 0, 0},
                   words({0x0012000C, 0x07110008, 0x123, 20})}));
    p.with_frame = false;
    EXPECT_EQ(host::wmi_mgmt_tx_tlvs(0x7009, p), words({0x07090020, 1, 0x22, 5180, 30, 6, 1, 0, 17}));

    EXPECT_EQ(host::wmi_mgmt_bcn_tlvs(0, {0x80, 0, 0, 0, 9}),
              cat({words({0x07010008, 0, 5, 0x00110008}), {0x80, 0, 0, 0, 9, 0, 0, 0}}));
    EXPECT_EQ(host::wmi_mgmt_tx_legacy_tlvs(2, kSta, 7, {0xD0, 0, 0, 0}),
              cat({words({0x07060014, 2, 0x10F50A02, 0x5020, 7, 4, 0x00110004}), {0xD0, 0, 0, 0}}));
    EXPECT_EQ(host::wmi_mgmt_words_tlvs(0x7010, {1, 2, 3}), words({0x0710000C, 1, 2, 3}));
    EXPECT_EQ(host::wmi_fd_tmpl_tlvs(3, {1, 2}, 2), cat({words({0x070E0008, 3, 2, 0x00110004}), {1, 2, 0, 0}}));
    EXPECT_EQ(host::wmi_fils_period_tlvs(1, 20, 1), words({0x0069000C, 1, 20, 1}));
}

TEST(WmiHostMgmt, FramesGoldenBytes)
{
    EXPECT_EQ(host::wlan_frame_auth(kSta, kAp, kAp, 0x123, 2, 0),
              bytes({0xB0, 0,    0,    0,    0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50, 0x02, 0x0A, 0xF5, 0x10, 0x20,
                     0x31, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31, 0x30, 0x12, 0,    0,    2,    0,    0,    0}));
    const bytes d = host::wlan_frame_deauth(kSta, kAp, kAp, 1, 3);
    ASSERT_EQ(d.size(), 26u);
    EXPECT_EQ(d[0], 0xC0);
    EXPECT_EQ(d[22], 0x10);
    EXPECT_EQ(d[24], 3);
    const bytes r = host::wlan_frame_assoc_resp(kSta, kAp, 2, 0, 1);
    EXPECT_EQ(r[0], 0x10);
    EXPECT_EQ(bytes(r.begin() + 24, r.begin() + 30), bytes({0x21, 0x04, 0, 0, 0x01, 0xC0}));
    const bytes q = host::wlan_frame_assoc_req(kSta, kAp, 3, "ab");
    EXPECT_EQ(q[0], 0x00);
    EXPECT_EQ(bytes(q.begin() + 24, q.begin() + 32), bytes({0x21, 0x04, 10, 0, 0, 2, 'a', 'b'}));
    EXPECT_EQ(host::wmi_mgmt_frame_kind(0xB0), "auth");
    EXPECT_EQ(host::wmi_mgmt_frame_kind(0xC8), "qos null");
    EXPECT_EQ(host::wmi_mgmt_frame_kind(0x60), "type 0 subtype 0x06");
}

const bytes kCompl = words({423u << 16 | 44, 0x11, 1, 2, 9, static_cast<uint32_t>(-40), 5, 0, 0, 0, 0, 0});
const bytes kBundle = words({552u << 16 | 4,
                             2,
                             16u << 16 | 8,
                             7,
                             8,
                             16u << 16 | 8,
                             0,
                             1,
                             16u << 16 | 8,
                             3,
                             4,
                             16u << 16 | 8,
                             static_cast<uint32_t>(-30),
                             static_cast<uint32_t>(-31),
                             18u << 16});
const bytes kRx =
    cat({words({44u << 16 | 68, 36, 56, 0, 0, 5, 0, 56, 54, 0x80, 0x80, 2, 0, 5180, 1, 0, 0, 0, 17u << 16 | 8}),
         {0xB0, 0, 0, 0, 1, 0, 0, 0}});

TEST(WmiHostMgmt, EventsDecodeAndCutFormsAreRefused)
{
    host::wmi_mgmt_compl c;
    ASSERT_TRUE(host::wmi_mgmt_compl_decode(0x7006, kCompl.data(), kCompl.size(), c));
    EXPECT_EQ(c.desc_id, 0x11u);
    EXPECT_EQ(c.status, 1u);
    EXPECT_EQ(c.pdev_id, 2u);
    EXPECT_EQ(c.ppdu_id, 9u);
    EXPECT_EQ(c.ack_rssi, -40);
    const bytes off = words({642u << 16 | 16, 3, 0, 1, 0});
    ASSERT_TRUE(host::wmi_mgmt_compl_decode(0x7009, off.data(), off.size(), c));
    EXPECT_EQ(c.desc_id, 3u);
    EXPECT_FALSE(host::wmi_mgmt_compl_decode(0x7006, off.data(), off.size(), c)) << "another tag";
    EXPECT_FALSE(host::wmi_mgmt_compl_decode(0x7005, kCompl.data(), kCompl.size(), c));

    std::vector<host::wmi_mgmt_compl> v;
    ASSERT_TRUE(host::wmi_mgmt_bundle_decode(kBundle.data(), kBundle.size(), v));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].desc_id, 8u);
    EXPECT_EQ(v[1].status, 1u);
    EXPECT_EQ(v[1].ppdu_id, 4u);
    EXPECT_EQ(v[1].ack_rssi, -31);

    host::wmi_mgmt_rx r;
    ASSERT_TRUE(host::wmi_mgmt_rx_decode(kRx.data(), kRx.size(), r));
    EXPECT_EQ(r.frame, bytes({0xB0, 0, 0, 0, 1}));
    EXPECT_EQ(r.chain_rssi[1], 54u);
    EXPECT_EQ(r.mhz, 5180u);

    /* Every cut of each event is refused without reading past it. */
    for (size_t n = 0; n < kCompl.size(); n++)
        EXPECT_FALSE(host::wmi_mgmt_compl_decode(0x7006, bytes(kCompl.begin(), kCompl.begin() + n).data(), n, c));
    for (size_t n = 0; n < kBundle.size(); n++) {
        const bytes cut(kBundle.begin(), kBundle.begin() + n);
        EXPECT_FALSE(host::wmi_mgmt_bundle_decode(cut.data(), n, v)) << n;
    }
    for (size_t n = 0; n < kRx.size(); n++) {
        const bytes cut(kRx.begin(), kRx.begin() + n);
        EXPECT_FALSE(host::wmi_mgmt_rx_decode(cut.data(), n, r)) << n;
    }
    /* A count the arrays do not hold; a frame length past the bytes. */
    bytes b = kBundle;
    b[4] = 3;
    EXPECT_FALSE(host::wmi_mgmt_bundle_decode(b.data(), b.size(), v));
    bytes x = kRx;
    x[4 + 16] = 9;
    EXPECT_FALSE(host::wmi_mgmt_rx_decode(x.data(), x.size(), r));
}

TEST(WmiHostMgmt, ReadableLines)
{
    host::wmi_event e;
    e.id = 0x7006;
    e.payload = kCompl;
    EXPECT_EQ(host::wmi_mgmt_event_detail(e), "mgmt tx compl: desc 17 status 1 pdev 2 ppdu 9 ack rssi -40");
    e.id = 0x7007;
    e.payload = kBundle;
    EXPECT_EQ(host::wmi_mgmt_event_detail(e), "mgmt tx bundle: 2 (desc 7 status 0, desc 8 status 1)");
    e.payload.resize(10);
    EXPECT_EQ(host::wmi_mgmt_event_detail(e).rfind("mgmt tx bundle: malformed: ", 0), 0u);
    e.id = 0x7001;
    e.payload = kRx;
    EXPECT_EQ(host::wmi_mgmt_event_detail(e), "mgmt rx: 5 bytes 5180 MHz");
    e.id = 0x6001;
    EXPECT_EQ(host::wmi_mgmt_event_detail(e), "");
}

}  // namespace
