// The host peer's keep-alive commands and the two events of a quiet link:
// golden bytes of each command, the decoded report and kickout, and the
// malformed events the decoders refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_keepalive.h"

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

TEST(WmiHostKeepalive, CommandsGoldenBytes)
{
    host::wmi_keepalive_cfg c;
    c.vdev_id = 1;
    c.method = host::WMI_HOST_KA_ARP_RESP;
    c.interval_s = 10;
    c.arp_words[0] = 0x0A000001;
    c.arp_words[1] = 0x0A000002;
    const uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};
    std::copy(mac, mac + 6, c.arp_mac);
    EXPECT_EQ(host::wmi_vdev_keepalive_cfg_tlvs(c),
              words({0x006C0010, 1, 0, 4, 10, 0x006D0010, 0x0A000001, 0x0A000002, 0x00F50A02, 0x0100}));
    EXPECT_EQ(host::wmi_vdev_set_keepalive_tlvs(2, 30), words({0x006E0008, 2, 30}));
    EXPECT_EQ(host::wmi_vdev_get_keepalive_tlvs(3), words({0x006F0004, 3}));
    EXPECT_EQ(host::wmi_keepalive_cfg_line(c), "keep-alive: vdev 1 method 4 (ARP response) every 10 s");
    c.interval_s = 0;
    EXPECT_EQ(host::wmi_keepalive_cfg_line(c), "keep-alive: vdev 1 method 4 (ARP response) off");
}

TEST(WmiHostKeepalive, EventsDecodeAndMalformedOnesSayWhy)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_VDEV_KEEPALIVE;
    e.payload = words({(56u << 16) | 12u, 1, 10, 0});
    EXPECT_EQ(host::wmi_keepalive_event_detail(e), "keep-alive report: vdev 1 interval 10 s");
    e.id = host::WMI_HOST_EVT_PEER_STA_KICKOUT;
    e.payload = words({(0x2Bu << 16) | 16u, 0x10F50A02, 0x4020, 2, 0xFFFFFF80});
    EXPECT_EQ(host::wmi_keepalive_event_detail(e),
              "station kickout: 02:0a:f5:10:20:40 reason 2 (inactivity) RSSI none");
    e.payload = words({(0x2Bu << 16) | 16u, 0x10F50A02, 0x4020, 1, 40});
    EXPECT_EQ(host::wmi_keepalive_event_detail(e), "station kickout: 02:0a:f5:10:20:40 reason 1 (beacon miss) RSSI 40");
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        words({(0x2Bu << 16) | 16u, 0x10F50A02}), /* shorter than its header says */
        words({(0x2Cu << 16) | 16u, 0, 0, 0, 0}), /* another tag */
        words({(0x2Bu << 16) | 8u, 0, 0}),        /* too short a record */
    };
    for (const auto &b : bad) {
        e.payload = b;
        const std::string d = host::wmi_keepalive_event_detail(e);
        EXPECT_EQ(d.rfind("station kickout: malformed: ", 0), 0u) << d;
    }
    e.id = host::WMI_HOST_EVT_VDEV_KEEPALIVE;
    e.payload = words({(56u << 16) | 8u, 1, 10});
    EXPECT_EQ(host::wmi_keepalive_event_detail(e).rfind("keep-alive report: malformed: ", 0), 0u);
    e.id = 0x5001;
    EXPECT_EQ(host::wmi_keepalive_event_detail(e), "");
}

}  // namespace
