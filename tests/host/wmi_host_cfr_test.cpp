// The host peer's decoder of the peer CFR capture event (0x6019): a
// capture with the engine's record and a refused one decode from golden
// bytes into their lines, a longer event with angle-of-arrival data
// decodes the same, and every cut or mislabelled form is refused with its
// reason, never read past.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host_cfr.h"
#include "tests/support/le_bytes.h"

namespace wmi_host_cfr_test {

using le_bytes::words;

const std::vector<uint32_t> kCapture = {0x317u << 16 | 108,
                                        1,
                                        2,
                                        0x10f50a02,
                                        0x4120,
                                        5180,
                                        2,
                                        10,
                                        5210,
                                        0,
                                        1,
                                        0x80001000u,
                                        0x00BC0003u,
                                        0x80000001u,
                                        0x01020304u,
                                        7,
                                        (uint32_t)-40,
                                        (uint32_t)-42,
                                        (uint32_t)-128,
                                        (uint32_t)-128,
                                        (uint32_t)-128,
                                        (uint32_t)-128,
                                        (uint32_t)-128,
                                        (uint32_t)-128,
                                        0x201,
                                        0x00030040u,
                                        0x00020000u,
                                        0};

TEST(WmiHostCfr, ACaptureWithItsRecordDecodesFromItsGoldenBytes)
{
    const auto b = words(kCapture);
    host::wmi_peer_cfr_evt e;
    ASSERT_TRUE(host::wmi_peer_cfr_evt_decode(b.data(), b.size(), e));
    EXPECT_EQ(host::wmi_peer_cfr_evt_line(e),
              "peer cfr capture: vdev 2 peer 02:0a:f5:10:20:41 method 1 status 1 on 5180 MHz bw class 2 mode 10 "
              "cfreq1 5210 cfreq2 0 valid 1 capture 0x380001000 ppdu 0xbc ts 16909060 seq 7 len 256 rssi -40 -42 "
              "-128 -128 -128 -128 -128 -128 tones 64 chains 0x3 (2) type 0");
    EXPECT_TRUE(e.record);
    EXPECT_EQ(e.addr, 0x380001000ull);

    /* Angle-of-arrival data after the record changes nothing here. */
    auto aoa = kCapture;
    aoa.push_back(0x33Bu << 16 | 48);
    aoa.resize(aoa.size() + 12, 0xFFFF);
    const auto b2 = words(aoa);
    host::wmi_peer_cfr_evt e2;
    ASSERT_TRUE(host::wmi_peer_cfr_evt_decode(b2.data(), b2.size(), e2));
    EXPECT_EQ(host::wmi_peer_cfr_evt_line(e2), host::wmi_peer_cfr_evt_line(e));

    /* Without a length: "len none". */
    auto nolen = kCapture;
    nolen[24] = 0;
    const auto b3 = words(nolen);
    ASSERT_TRUE(host::wmi_peer_cfr_evt_decode(b3.data(), b3.size(), e2));
    EXPECT_NE(host::wmi_peer_cfr_evt_line(e2).find(" len none rssi "), std::string::npos);
}

TEST(WmiHostCfr, ARefusedCaptureNamesOnlyThePeerAndItsFlagWord)
{
    for (uint32_t flags : {0x40000000u, 0u}) {
        std::vector<uint32_t> w(28, 0);
        w[0] = 0x317u << 16 | 108;
        w[2] = 3;
        w[3] = 0x10f50a02;
        w[4] = 0x4020;
        w[13] = flags;
        const auto b = words(w);
        host::wmi_event ev;
        ev.id = host::WMI_HOST_EVT_PEER_CFR;
        ev.payload = b;
        EXPECT_EQ(host::wmi_cfr_event_detail(ev),
                  "peer cfr capture: vdev 3 peer 02:0a:f5:10:20:40 method 0 no record flags 0x" +
                      std::string(flags != 0 ? "40000000" : "0"));
    }
    host::wmi_event other;
    other.id = 0x6018;
    other.payload = words(kCapture);
    EXPECT_EQ(host::wmi_cfr_event_detail(other), "");
}

TEST(WmiHostCfr, CutOrMislabelledEventsAreRefusedWithTheirReason)
{
    auto full = words(kCapture);
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *why;
    };
    auto wrong = kCapture;
    wrong[0] = 0x318u << 16 | 108;
    auto shorter = kCapture;
    shorter[0] = 0x317u << 16 | 104;
    shorter.pop_back();
    const row rows[] = {
        {"empty", {}, "no TLV header"},
        {"wrong tag", words(wrong), "wrong tag"},
        {"short TLV", words(shorter), "TLV shorter than its fields"},
        {"cut event", std::vector<uint8_t>(full.begin(), full.end() - 4), "TLV runs past the event"},
    };
    for (const row &r : rows) {
        host::wmi_event ev;
        ev.id = host::WMI_HOST_EVT_PEER_CFR;
        ev.payload = r.bytes;
        EXPECT_EQ(host::wmi_cfr_event_detail(ev), std::string("peer cfr capture: malformed: ") + r.why) << r.what;
    }
}

}  // namespace wmi_host_cfr_test
