// WDS addresses behind a station against the real image, the host driving
// them as a driver does and the air playing the station:
//  - the host adds a WDS address behind an associated station (0x6006):
//    the image answers with the added-address event 0x6009, 40 bytes
//    byte for byte, and maps the address to the station's peer over HTT;
//    adding it again answers nothing;
//  - the station sends a four-address data frame whose source address the
//    address search does not know: the MAC model reports it on the AST
//    event ring, "WLAN RT0" drains it and the host gets the new address's
//    HTT peer map on the station's peer with its own AST index; the same
//    frame again maps nothing more (a third address's map is the next
//    one);
//  - wlanhost's WDS scenario shows both.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/dbglog_sink.h"
#include "host/htt_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_peer_cmds.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/e2e/wmi_step.h"

namespace {

using bytes = std::vector<uint8_t>;
using e2e::le_words;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x40};
constexpr uint8_t kWds[6] = {0x02, 0x0A, 0xF5, 0x77, 0x00, 0x01};
constexpr uint8_t kLearned[6] = {0x02, 0x0A, 0xF5, 0x77, 0x00, 0x02};
constexpr uint8_t kLearned2[6] = {0x02, 0x0A, 0xF5, 0x77, 0x00, 0x03};

using peer_map = host::htt_peer_map;

struct seen {
    e2e::wmi_steps run;
    std::vector<peer_map> maps;
    std::vector<peer_map> learned_maps; /* after the air frames, in order */
    bool off = false;
};

/* The HTT peer maps that came so far, in whichever format the host asked
 * for. */
void take_maps(e2e::host_session &h, std::vector<peer_map> &out, int wait_ms)
{
    host::htc_host::message m;
    while (h.htc->wait_msg(h.htt_ep, m, wait_ms)) {
        peer_map x;
        if (!host::htt_peer_map_decode(m.payload.data(), m.payload.size(), x))
            continue;
        out.push_back(x);
        wait_ms = 200;
    }
}

const peer_map *map_of(const std::vector<peer_map> &maps, const uint8_t *mac)
{
    for (const peer_map &m : maps)
        if (memcmp(m.mac, mac, 6) == 0)
            return &m;
    return nullptr;
}

void converse(hostlink::peer &link, seen &s, uint32_t peer_fmt = 0)
{
    std::string &failure = s.run.failure;
    e2e::host_session h(link, kStepMs);
    h.htt_peer_fmt = peer_fmt;
    if (!h.ready(failure, kStepMs, true))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0},
        {"vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP},
        {"vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0},
        {"own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"create station", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, kSta, 0), WMI_HOST_EVT_PEER_CREATE_RESP},
        {"assoc station",
         WMI_HOST_CMD_PEER_ASSOC,
         wmi_peer_assoc_tlvs(wmi_peer_assoc_vht80_2ss(0, kSta)),
         WMI_HOST_EVT_PEER_ASSOC_CONF},
        {"add wds", 0x6006, wmi_peer_wds_tlvs(false, kWds, kSta, 0, 0), WMI_HOST_EVT_PEER_WDS_ADDR},
        {"add wds again", 0x6006, wmi_peer_wds_tlvs(false, kWds, kSta, 0, 0), 0},
    };
    for (const auto &st : steps)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    take_maps(h, s.maps, kEventsMs);

    air_station a;
    memcpy(a.addr, kSta, 6);
    a.mhz = 5180;
    const bytes place = air_place(a);
    const bytes f1 = air_send_from(kSta, air_wds_frame(kSta, ap.mac, kLearned));
    const bytes f2 = air_send_from(kSta, air_wds_frame(kSta, ap.mac, kLearned2));
    if (!link.send(hostlink::CH_AIR, place.data(), place.size()) ||
        !link.send(hostlink::CH_AIR, f1.data(), f1.size())) {
        failure = "air frames not sent";
        return;
    }
    take_maps(h, s.learned_maps, kEventsMs);
    if (!link.send(hostlink::CH_AIR, f1.data(), f1.size()) || !link.send(hostlink::CH_AIR, f2.data(), f2.size())) {
        failure = "air frames not sent";
        return;
    }
    take_maps(h, s.learned_maps, kEventsMs);
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } down[] = {
        {"delete station", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, kSta), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"delete own peer", WMI_HOST_CMD_PEER_DELETE, wmi_peer_delete_tlvs(0, ap.mac), WMI_HOST_EVT_PEER_DELETE_RESP},
        {"vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED},
        {"vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), host::DBGLOG_HOST_EVT_FLUSH_COMPLETE},
        {"vdev delete", WMI_HOST_CMD_VDEV_DELETE, wmi_vdev_delete_tlvs(0), WMI_HOST_EVT_VDEV_DELETE_RESP},
    };
    for (const auto &st : down)
        if (!s.run.run(wmi, st.what, st.cmd, st.tlvs, st.answer, kStepMs, kEventsMs))
            return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(WdsE2E, HostAndLearnedWdsAddressesAreMappedToTheirNextHop)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;

    const auto &steps = s.run.steps;
    ASSERT_GE(steps.size(), 8u);
    {
        SCOPED_TRACE("add wds");
        const e2e::wmi_step &st = steps[6];
        ASSERT_TRUE(st.answer.has_value());
        EXPECT_EQ(st.answer->payload.size(), 40u);
        EXPECT_EQ(st.answer->payload, le_words({0x01D90024, 1, 0x10F50A02, 0x4020, 0x77F50A02, 0x0100, 0, 0, 0, 0}));
        host::wmi_peer_wds_addr_evt w;
        ASSERT_TRUE(host::wmi_peer_wds_addr_evt_decode(st.answer->payload.data(), st.answer->payload.size(), w));
        EXPECT_EQ(memcmp(w.next_hop, kSta, 6), 0);
        EXPECT_EQ(memcmp(w.sta, kWds, 6), 0);
    }
    {
        SCOPED_TRACE("add wds again");
        EXPECT_TRUE(steps[7].before.empty()) << e2e::event_lines(steps[7].before);
    }
    const peer_map *sta = map_of(s.maps, kSta);
    const peer_map *wds = map_of(s.maps, kWds);
    ASSERT_NE(sta, nullptr);
    ASSERT_NE(wds, nullptr);
    EXPECT_EQ(wds->peer, sta->peer) << "the WDS address maps to its next hop";
    EXPECT_NE(wds->ast_index, sta->ast_index);
    size_t wds_maps = 0;
    for (const peer_map &m : s.maps)
        wds_maps += memcmp(m.mac, kWds, 6) == 0 ? 1 : 0;
    EXPECT_EQ(wds_maps, 1u) << "the second add maps nothing";

    /* Learned from the air: one map per new address, in order. */
    ASSERT_EQ(s.learned_maps.size(), 2u) << run.log;
    EXPECT_EQ(memcmp(s.learned_maps[0].mac, kLearned, 6), 0);
    EXPECT_EQ(s.learned_maps[0].peer, sta->peer);
    EXPECT_NE(s.learned_maps[0].ast_index, sta->ast_index);
    EXPECT_NE(s.learned_maps[0].ast_index, wds->ast_index);
    EXPECT_EQ(memcmp(s.learned_maps[1].mac, kLearned2, 6), 0);
    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

// The host asks for peer map format 2 or 3 in its WMI init: every map
// comes in that format, the station's own without the WDS flag, the
// host's WDS address and the learned one with it, each with an index of
// its own.
TEST(WdsE2E, PeerMapFormatsTwoAndThreeCarryTheWdsFlag)
{
    const struct {
        uint32_t fmt;
        uint8_t type;
    } cases[] = {{0x22, host::HTT_HOST_T2H_PEER_MAP_V2}, {0x33, host::HTT_HOST_T2H_PEER_MAP_V3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fmt);
        seen s;
        e2e::image_run run;
        e2e::run_image(
            WLANFW_INT_PATH, [&s, &c](hostlink::peer &link) { converse(link, s, c.fmt); }, run);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(s.run.failure.empty()) << s.run.failure << run.log;
        ASSERT_FALSE(s.maps.empty());
        for (const peer_map &m : s.maps)
            EXPECT_EQ(m.type, c.type);
        const peer_map *sta = map_of(s.maps, kSta);
        const peer_map *wds = map_of(s.maps, kWds);
        ASSERT_NE(sta, nullptr);
        ASSERT_NE(wds, nullptr);
        EXPECT_FALSE(sta->wds);
        EXPECT_TRUE(wds->wds);
        EXPECT_EQ(wds->peer, sta->peer);
        EXPECT_NE(wds->ast_index, sta->ast_index);
        ASSERT_EQ(s.learned_maps.size(), 2u) << run.log;
        for (const peer_map &m : s.learned_maps) {
            EXPECT_EQ(m.type, c.type);
            EXPECT_TRUE(m.wds);
            EXPECT_EQ(m.peer, sta->peer);
            EXPECT_NE(m.ast_index, sta->ast_index);
            EXPECT_NE(m.ast_index, wds->ast_index);
        }
        EXPECT_NE(s.learned_maps[0].ast_index, s.learned_maps[1].ast_index);
        ASSERT_TRUE(run.code.has_value());
        EXPECT_EQ(*run.code, 0) << run.log;
    }
}

// wlanhost's WDS scenario: the added-address event decoded, then the
// learned address's HTT peer map.
TEST(WdsE2E, WlanhostShowsTheAddedAndTheLearnedAddress)
{
    const auto r = wlanhost_lines::run("wlanhost_wds",
                                       {"--seconds", "0", "--script", std::string(WLANHOST_SCRIPT_DIR) + "/wds.wlh"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(wlanhost_lines::in_order(r.out,
                                         {"peer add wds: vdev 0 02:0a:f5:77:00:01 behind 02:0a:f5:10:20:40",
                                          "peer wds address: 02:0a:f5:77:00:01 behind 02:0a:f5:10:20:40 kind 1",
                                          "== wds 02:0a:f5:77:00:01: behind peer 02:0a:f5:10:20:40",
                                          "-> air four-address frame from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 "
                                          "source 02:0a:f5:77:00:02",
                                          "PEER_MAP_V2 peer ",
                                          " mac 02:0a:f5:77:00:02 ",
                                          " next_hop 1 ",
                                          "== summary: passed: "}));
}
