// The host peer's decoder of the peer rate report: a report built byte by
// byte decodes to its fields and line, and malformed reports say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_rate.h"

namespace {

void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

/* A legacy station's report: the eight OFDM rates slowest first. */
std::vector<uint8_t> report()
{
    std::vector<uint8_t> b(host::WMI_HOST_RATE_REPORT_BYTES, 0);
    put32(b, 0, 0x1DAu << 16 | 20);
    put32(b, 4, 0x10f50a02);
    put32(b, 8, 0x4020);
    put32(b, 12, 2);
    put32(b, 20, 1u | 1u << 16);
    put32(b, 24, 0x12u << 16 | 48);
    put32(b, 76, 0x1E9u << 16);
    put32(b, 80, 0x12u << 16 | 1152);
    b[85] = 8;
    put32(b, 88, 0xFF0);
    const uint16_t slowest_first[8] = {7, 11, 6, 10, 5, 9, 4, 8};
    for (int i = 0; i < 8; i++)
        put16(b, 96 + 2 * i, slowest_first[i]);
    put32(b, 1236, 0x1EAu << 16 | 16);
    put16(b, 1240, 4);
    for (int g = 1; g < 5; g++)
        put16(b, 1240 + 2 * g, 0xFFFF);
    put16(b, 1250, 0x3);
    put16(b, 1252, 7);
    return b;
}

TEST(WmiHostRate, AReportDecodesToItsRatesAndLine)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PEER_RATECODE_LIST;
    e.payload = report();
    host::wmi_peer_rate_report r;
    std::string why;
    ASSERT_TRUE(host::wmi_peer_rate_report_decode(e.payload.data(), e.payload.size(), r, &why)) << why;
    EXPECT_EQ(r.sw_peer_id, 2u);
    EXPECT_EQ(r.phymode, 1u);
    ASSERT_EQ(r.lists.size(), 1u);
    EXPECT_EQ(r.lists[0].mask, 0xFF0u);
    EXPECT_EQ(r.lists[0].rix, (std::vector<uint16_t>{7, 11, 6, 10, 5, 9, 4, 8}));
    EXPECT_EQ(r.rts_rix, 7);
    EXPECT_EQ(host::wmi_rate_event_detail(e),
              "rate report: 02:0a:f5:10:20:40 peer 2 phymode 1 nss 1 lead rix 4 non-data 0x3 RTS rix 7 rates idx0 8");
}

TEST(WmiHostRate, MalformedReportsSayWhy)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_PEER_RATECODE_LIST;
    e.payload = report();
    e.payload.resize(1250);
    EXPECT_EQ(host::wmi_rate_event_detail(e).rfind("rate report: malformed: ", 0), 0u);
    e.payload = report();
    put32(e.payload, 76, 0x1E8u << 16);
    EXPECT_EQ(host::wmi_rate_event_detail(e).rfind("rate report: malformed: TLV at 76", 0), 0u)
        << host::wmi_rate_event_detail(e);
    e.payload = report();
    e.payload[85] = 31;
    EXPECT_EQ(host::wmi_rate_event_detail(e), "rate report: malformed: index 0 lists 31 rates");
    e.payload.clear();
    EXPECT_EQ(host::wmi_rate_event_detail(e).rfind("rate report: malformed: ", 0), 0u);
    e.id = 0x6009;
    EXPECT_EQ(host::wmi_rate_event_detail(e), "");
}

}  // namespace
