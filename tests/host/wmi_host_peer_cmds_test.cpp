// The host peer's further peer commands and the answers they draw: each
// builder's bytes, each decoder on a good answer and on answers cut short
// or of the wrong tag, and the lines wlanhost prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_peer_cmds.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint32_t kLo = 0x10F50A02, kHi = 0x4020;

TEST(WmiHostPeerCmds, BuildersGoldenBytes)
{
    using namespace host;
    EXPECT_EQ(wmi_peer_set_param_tlvs(1, kSta, 3, 1), words({0x00760014, 1, kLo, kHi, 3, 1}));
    EXPECT_EQ(wmi_peer_query_tlvs(kSta, true, 2), words({0x007B0010, kLo, kHi, 1, 2}));
    EXPECT_EQ(wmi_peer_query_tlvs(kSta, false, 2), words({0x007B0010, kLo, kHi, 0, 2}));
    EXPECT_EQ(wmi_peer_pn_request_tlvs(false, 0, kSta, 6, 1), words({0x00890014, 0, kLo, kHi, 6, 1}));
    EXPECT_EQ(wmi_peer_pn_request_tlvs(true, 0, kSta, 6, 1), words({0x008E0014, 0, kLo, kHi, 6, 1}));
    EXPECT_EQ(wmi_vdev_delete_all_peer_tlvs(3), words({0x005D000C, 3, 0, 0}));
    EXPECT_EQ(wmi_vdev_delete_all_peer_tlvs(3, {4, 0, 1}), words({0x005D0010, 3, 4, 0, 1}));
    wmi_peer_list_entry e;
    std::copy(kSta, kSta + 6, e.mac);
    e.a = 14;
    e.b = 7;
    EXPECT_EQ(wmi_peer_bulk_set_tlvs(-1, 5, {e}),
              words({0x00920010, 0xFFFFFFFF, 0, 0, 5, 0x00130014, kLo, kHi, 14, 7, 0}));
    EXPECT_EQ(wmi_peer_chan_width_tlvs(0, 1, {e}), words({0x00880008, 1, 0, 0x00130014, kLo, kHi, 14, 7, 0}));
    EXPECT_EQ(wmi_peer_unmap_tlvs(2, {7, 8}), words({0x008A0004, 2, 0x00100008, 7, 8}));
    EXPECT_EQ(wmi_vdev_multi_peer_group_tlvs(0, 1, 2, {{0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40}}),
              words({0x0063000C, 0, 1, 2, 0x00130008, kLo, kHi}));
    EXPECT_EQ(wmi_peer_twt_flush_tlvs(0, kSta, 3, 1, 4), words({0x008F0018, 0, kLo, kHi, 3, 1, 4}));
}

TEST(WmiHostPeerCmds, DecodersAndLines)
{
    using namespace host;
    wmi_event q{WMI_HOST_EVT_PEER_QUERY_RESP, words({0x01070014, kLo, kHi, 0xFFFFFFFF, 1, 3})};
    EXPECT_EQ(wmi_peer_cmd_event_detail(q), "peer query resp: 02:0a:f5:10:20:40 found 1 vdev 3");
    wmi_event tx{WMI_HOST_EVT_PEER_TX_PN_RESP, words({0x03070024, 0, kLo, kHi, 6, 0, 0x04030201, 0, 0, 0x10000000})};
    EXPECT_EQ(wmi_peer_cmd_event_detail(tx),
              "peer tx pn resp: vdev 0 02:0a:f5:10:20:40 key type 6 index 0 pn 10000000000000000000000004030201");
    wmi_event rx{WMI_HOST_EVT_PEER_RX_PN_RESP, words({0x042D001C, 0, kLo, kHi, 6, 0, 0x0201, 0})};
    EXPECT_EQ(wmi_peer_cmd_event_detail(rx),
              "peer rx pn resp: vdev 0 02:0a:f5:10:20:40 key type 6 index 0 pn 0000000000000201");
    wmi_event d{WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP, words({0x0033000C, 0, 1, 0})};
    EXPECT_EQ(wmi_peer_cmd_event_detail(d), "delete all peer resp: vdev 0 status 1");
    /* Cut short, the wrong tag, a trailing half TLV. */
    const struct {
        wmi_event e;
        const char *start;
    } bad[] = {
        {{WMI_HOST_EVT_PEER_QUERY_RESP, words({0x01070010, kLo, kHi, 0xFFFFFFFF, 1})}, "peer query resp: malformed: "},
        {{WMI_HOST_EVT_PEER_TX_PN_RESP, words({0x042D001C, 0, kLo, kHi, 6, 0, 0, 0})}, "peer tx pn resp: malformed: "},
        {{WMI_HOST_EVT_PEER_RX_PN_RESP, words({0x042D001C, 0, kLo})}, "peer rx pn resp: malformed: "},
        {{WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP, words({0x0033000C, 0, 1, 0x00000000, 0x00010008})},
         "delete all peer resp: malformed: "},
        {{WMI_HOST_EVT_VDEV_DELETE_ALL_PEER_RESP, {}}, "delete all peer resp: malformed: "},
    };
    for (const auto &b : bad) {
        const std::string s = wmi_peer_cmd_event_detail(b.e);
        EXPECT_EQ(s.rfind(b.start, 0), 0u) << s;
    }
    EXPECT_EQ(wmi_peer_cmd_event_detail(wmi_event{0x6007, {}}), "");
    EXPECT_EQ(wmi_peer_set_param_line(0, kSta, 3, 1),
              "peer set param: vdev 0 02:0a:f5:10:20:40 param 3 (authorize) value 1");
    EXPECT_EQ(wmi_peer_set_param_line(0, kSta, 4, 2), "peer set param: vdev 0 02:0a:f5:10:20:40 param 4 value 2");
    EXPECT_EQ(wmi_peer_query_line(kSta, false, 0), "peer query: 02:0a:f5:10:20:40 any vdev");
    EXPECT_EQ(wmi_vdev_delete_all_line(0, {0, 0}), "delete all peers: vdev 0 types all");
    EXPECT_EQ(wmi_vdev_delete_all_line(1, {4, 0}), "delete all peers: vdev 1 types 0x00000004 0x00000000");
    wmi_reo_queue reo;
    reo.tid = 2;
    reo.addr_lo = 0xB0001000;
    reo.queue_no = 0x42;
    reo.ba_win = 64;
    reo.ba_win_valid = 1;
    EXPECT_EQ(wmi_peer_reorder_queue_line(0, kSta, reo),
              "peer reorder queue setup: vdev 0 02:0a:f5:10:20:40 tid 2 queue 0x0:0xb0001000 number 66 window 64 "
              "valid 1");
    EXPECT_EQ(wmi_peer_reorder_remove_line(1, kSta, 7), "peer reorder queue remove: vdev 1 02:0a:f5:10:20:40 tids 0x7");
    EXPECT_EQ(wmi_peer_qdepth_line(0, kSta, {0, 0x15, 300}),
              "peer drop threshold: vdev 0 02:0a:f5:10:20:40 tid 0 queue types 0x15 threshold 300");
    EXPECT_STREQ(wmi_cmd_name(0x5024), "VDEV_DELETE_ALL_PEER_CMDID");
    EXPECT_STREQ(wmi_event_name(0x5012), "VDEV_DELETE_ALL_PEER_RESP_EVENTID");
    EXPECT_STREQ(wmi_event_name(0x6004), "PEER_QUERY_RESP_EVENTID");
}

}  // namespace
