// Statistics against the real image, the host asking as a driver does:
// after WMI init two access points come up on 5180 MHz and twelve peers
// join the first.  The host asks for vdev and peer statistics (0x16001:
// the 372-byte events split the report, five peers at most per event, the
// last event marked), for link statistics (0x16004: the radio, interface
// and peer events; one peer event per two peers, numbered from 1), for
// control-path statistics (0x1600f: the memory arenas, the peer snapshot,
// nothing for a bitmap of bit 0, nothing for a pdev id of 0) and for the
// PHY's TPC statistics (0x16012, answered by 0x1600f), and sends the
// thermal table's three commands.  Every answer is decoded by the host
// peer's decoders; wlanhost's --stats prints the same exchange decoded,
// with the access point's big-data summary (0x502a answered by 0x5016),
// and a script matches the link statistics events by their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/wmi_host.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_stats.h"
#include "host/wmi_host_thermal.h"
#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kPeers = 12;

struct seen {
    std::string failure;
    std::vector<host::wmi_event> report; /* 0x1d004 up to the last */
    std::optional<host::wmi_event> radio, iface, rssi, rssi_acked;
    std::vector<host::wmi_event> peer_link; /* 0x16003 */
    std::vector<host::wmi_event> cp_arenas, cp_peer, cp_bit0;
    std::optional<host::wmi_event> tpc;
    std::vector<uint32_t> after_bad_pdev; /* events between the refused request and the echo */
    bool off = false;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    auto send = [&](const char *what, uint32_t id, const bytes &t) {
        if (wmi.send_cmd(id, t, kStepMs) == 0)
            return true;
        s.failure = std::string(what) + ": not sent";
        return false;
    };
    /* Waits for one event of id, others dropped. */
    auto wait = [&](const char *what, uint32_t id, wmi_event &e) {
        if (wmi.wait_event(id, e, kEventsMs, [](const wmi_event &) {}))
            return true;
        s.failure = std::string(what) + ": no answer";
        return false;
    };
    for (uint32_t v = 0; v < 2; v++) {
        wmi_vdev_create_params c;
        c.vdev_id = v;
        c.mac[5] = static_cast<uint8_t>(0x31 + v);
        wmi_vdev_start_params st;
        st.vdev_id = v;
        wmi_vdev_up_params up;
        up.vdev_id = v;
        up.bssid[5] = static_cast<uint8_t>(0x31 + v);
        wmi_event e;
        if (!send("create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(c)) ||
            !send("start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(st)) ||
            !wait("start", WMI_HOST_EVT_VDEV_START_RESP, e) || !send("up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up)))
            return;
    }
    for (uint32_t i = 0; i < kPeers; i++) {
        const uint8_t mac[6] = {0x02, 0x0a, 0xf5, 0x00, 0x01, static_cast<uint8_t>(i + 1)};
        wmi_event e;
        if (!send("peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, mac, 0)) ||
            !wait("peer", WMI_HOST_EVT_PEER_CREATE_RESP, e))
            return;
    }

    wmi_stats_req q;
    q.bitmap = 1u << 0 | 1u << 3;
    q.pdev_id = 1;
    if (!send("stats", WMI_HOST_CMD_REQUEST_STATS, wmi_stats_req_tlvs(q)))
        return;
    for (int i = 0; i < 16; i++) {
        wmi_event e;
        if (!wait("stats", WMI_HOST_EVT_STATS, e))
            return;
        s.report.push_back(e);
        wmi_stats_report r;
        if (!wmi_stats_report_decode(e.payload.data(), e.payload.size(), r) || r.last())
            break;
    }

    /* The RSSI refresh of a peer the air does not know: its null frame
     * is sent twice, then RSSI 0 answers. */
    wmi_stats_req rr;
    rr.bitmap = 1u << 6;
    rr.peer[0] = 0x02, rr.peer[1] = 0x0a, rr.peer[2] = 0xf5, rr.peer[4] = 0x01, rr.peer[5] = 0x03;
    rr.retry_limit = 2;
    wmi_event e;
    if (!send("rssi", WMI_HOST_CMD_REQUEST_STATS, wmi_stats_req_tlvs(rr)) || !wait("rssi", WMI_HOST_EVT_PEER_RSSI, e))
        return;
    s.rssi = e;
    /* A station of the air acknowledges: its stored RSSI answers (none
     * is kept in this image: -128). */
    host::air_station st;
    memcpy(st.addr, rr.peer, 6);
    st.addr[5] = 0x05;
    st.mhz = 5180;
    const bytes place = host::air_place(st);
    rr.peer[5] = 0x05;
    if (!link.send(hostlink::CH_AIR, place.data(), place.size()) ||
        !send("rssi acked", WMI_HOST_CMD_REQUEST_STATS, wmi_stats_req_tlvs(rr)) ||
        !wait("rssi acked", WMI_HOST_EVT_PEER_RSSI, e))
        return;
    s.rssi_acked = e;
    if (!send("link stats", WMI_HOST_CMD_LINK_STATS, wmi_link_stats_tlvs(0x77, 0xF, 0)))
        return;
    if (!wait("radio", WMI_HOST_EVT_RADIO_LINK_STATS, e))
        return;
    s.radio = e;
    if (!wait("interface", WMI_HOST_EVT_IFACE_LINK_STATS, e))
        return;
    s.iface = e;
    for (uint32_t i = 0; i < kPeers / 2; i++) {
        if (!wait("peer link stats", WMI_HOST_EVT_PEER_LINK_STATS, e)) {
            s.failure += " after " + std::to_string(i);
            return;
        }
        s.peer_link.push_back(e);
    }

    /* A request that comes while the image still waits for the send
     * completion of the last response is dropped: the host asks again. */
    auto cp = [&](const char *what, const wmi_cp_stats_req &r, std::vector<wmi_event> &out) {
        wmi_event x;
        bool got = false;
        for (int attempt = 0; attempt < 10 && !got; attempt++) {
            if (!send(what, WMI_HOST_CMD_CP_STATS, wmi_cp_stats_tlvs(r)))
                return false;
            got = wmi.wait_event(WMI_HOST_EVT_CP_STATS, x, kEventsMs / 10, [](const wmi_event &) {});
        }
        if (!got) {
            s.failure = std::string(what) + ": no answer";
            return false;
        }
        for (int i = 0; i < 8; i++) {
            if (i > 0 && !wait(what, WMI_HOST_EVT_CP_STATS, x))
                return false;
            out.push_back(x);
            wmi_cp_stats c;
            if (!wmi_cp_stats_decode(x.payload.data(), x.payload.size(), c) || !c.more)
                return true;
        }
        return true;
    };
    wmi_cp_stats_req a;
    a.bitmap = 1u << 3;
    a.req_id = 3;
    wmi_cp_stats_req p;
    p.bitmap = 1u << 16;
    p.req_id = 16;
    p.peers = {{0x02, 0x0a, 0xf5, 0x00, 0x01, 0x05}};
    wmi_cp_stats_req z;
    z.bitmap = 1;
    z.req_id = 1;
    if (!cp("cp arenas", a, s.cp_arenas) || !cp("cp peer", p, s.cp_peer) || !cp("cp bit 0", z, s.cp_bit0))
        return;
    /* A pdev id of 0 names no MAC: refused, the echo behind it comes
     * first. */
    wmi_cp_stats_req bad = a;
    bad.pdev_ids = {0};
    if (!send("cp pdev 0", WMI_HOST_CMD_CP_STATS, wmi_cp_stats_tlvs(bad)))
        return;
    wmi_tlv_builder echo;
    echo.add_u32(WMI_HOST_TAG_ECHO, {0x5354});
    if (!send("echo", WMI_HOST_ECHO, echo.bytes()) ||
        !wmi.wait_event(WMI_HOST_ECHO, e, kEventsMs, [&](const wmi_event &x) { s.after_bad_pdev.push_back(x.id); })) {
        s.failure = "echo after the refused request";
        return;
    }

    if (!send("tpc", WMI_HOST_CMD_HALPHY_STATS, wmi_halphy_stats_tlvs(1, 0x51, 1, {1})) ||
        !wait("tpc", WMI_HOST_EVT_TPC_STATS_EXT, e))
        return;
    s.tpc = e;

    /* The thermal table takes its three commands; an echo behind them
     * says they were taken. */
    if (!send("thermal conf",
              WMI_HOST_CMD_THERM_THROT_SET_CONF,
              wmi_thermal_conf_tlvs(1, 1, 100, -1, 1, {wmi_thermal_level{0, 90, 0, 0, 0}})) ||
        !send("1d00a", WMI_HOST_CMD_THERMAL_1D00A, wmi_pdev_words_tlvs(WMI_HOST_CMD_THERMAL_1D00A, {1})) ||
        !send("16011", WMI_HOST_CMD_THERMAL_16011, wmi_pdev_words_tlvs(WMI_HOST_CMD_THERMAL_16011, {1})) ||
        !send("echo", WMI_HOST_ECHO, echo.bytes()) || !wait("echo after thermal", WMI_HOST_ECHO, e))
        return;
    s.off = h.fw.mode(4).ok();
}

}  // namespace

TEST(WmiStatsE2E, StatisticsReportsLinkAndControlPathStatistics)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    std::string why;

    // The report: several events of at most 372 bytes, five peers at most
    // each, only the last marked; every created peer reported once.
    ASSERT_GE(s.report.size(), 3u);
    std::set<uint8_t> peers;
    uint32_t vdevs = 0;
    for (size_t i = 0; i < s.report.size(); i++) {
        SCOPED_TRACE(i);
        const bytes &b = s.report[i].payload;
        EXPECT_LE(b.size(), 372u);
        host::wmi_stats_report r;
        ASSERT_TRUE(host::wmi_stats_report_decode(b.data(), b.size(), r, &why)) << why;
        EXPECT_EQ(host::wmi_decode::rd32(b.data()), 0x0046003Cu);
        EXPECT_EQ(r.last_word, 0x80000000u | (i + 1 == s.report.size() ? 1u : 0u));
        EXPECT_LE(r.n_peer, 5u);
        EXPECT_LE(r.n_vdev, 2u);
        vdevs += r.n_vdev;
        for (const auto &p : r.peers) {
            if (p.mac[4] == 0x01) {
                EXPECT_TRUE(peers.insert(p.mac[5]).second);
            }
        }
        for (const auto &v : r.vdevs)
            EXPECT_EQ(v.bcn_snr, -50) << "an up vdev of unknown SNR";
    }
    EXPECT_EQ(vdevs, 2u);
    EXPECT_EQ(peers.size(), kPeers);

    // The RSSI refresh of a peer that never acknowledges.
    ASSERT_TRUE(s.rssi);
    host::wmi_peer_rssi pr;
    ASSERT_TRUE(host::wmi_peer_rssi_decode(s.rssi->payload.data(), s.rssi->payload.size(), pr, &why)) << why;
    EXPECT_EQ(s.rssi->payload.size(), 20u);
    EXPECT_EQ(pr.rssi, 0);
    EXPECT_EQ(pr.mac[5], 0x03);
    ASSERT_TRUE(s.rssi_acked);
    ASSERT_TRUE(host::wmi_peer_rssi_decode(s.rssi_acked->payload.data(), s.rssi_acked->payload.size(), pr, &why))
        << why;
    EXPECT_EQ(pr.rssi, -128);
    EXPECT_EQ(pr.mac[5], 0x05);

    // Link statistics.
    ASSERT_TRUE(s.radio && s.iface);
    EXPECT_EQ(s.radio->payload.size(), 380u);
    EXPECT_EQ(host::wmi_decode::rd32(s.radio->payload.data()), 0x01200014u);
    EXPECT_EQ(s.iface->payload.size(), 592u);
    host::wmi_link_stats l;
    ASSERT_TRUE(host::wmi_link_stats_decode(s.iface->id, s.iface->payload.data(), s.iface->payload.size(), l, &why))
        << why;
    EXPECT_EQ(l.req_id, 0x77u);
    ASSERT_EQ(s.peer_link.size(), kPeers / 2);
    std::set<uint8_t> linked;
    for (size_t i = 0; i < s.peer_link.size(); i++) {
        SCOPED_TRACE(i);
        const bytes &b = s.peer_link[i].payload;
        EXPECT_EQ(b.size(), 32u + 600u * 2);
        ASSERT_TRUE(host::wmi_link_stats_decode(s.peer_link[i].id, b.data(), b.size(), l, &why)) << why;
        EXPECT_EQ(l.a, 2u);
        EXPECT_EQ(l.b, i + 1);
        EXPECT_EQ(l.c, i + 1 < s.peer_link.size() ? 1u : 0u);
        EXPECT_EQ(l.rate_recs, 32u);
        for (const auto &m : l.peer_macs)
            linked.insert(m[5]);
    }
    EXPECT_EQ(linked.size(), kPeers);

    // Control-path statistics.
    ASSERT_EQ(s.cp_arenas.size(), 1u);
    host::wmi_cp_stats c;
    ASSERT_TRUE(host::wmi_cp_stats_decode(s.cp_arenas[0].payload.data(), s.cp_arenas[0].payload.size(), c, &why))
        << why;
    EXPECT_EQ(c.req_id, 3u);
    EXPECT_EQ(c.more, 0u);
    ASSERT_EQ(c.recs.size(), 17u);
    uint32_t sized = 0;
    for (const auto &r : c.recs) {
        EXPECT_EQ(r.first, 0x3ABu);
        if (r.second[1] != 0) {
            sized++;
            EXPECT_LE(r.second[2], r.second[1]);
            EXPECT_LE(r.second[0], 25u);
        }
    }
    EXPECT_GE(sized, 1u);
    ASSERT_EQ(s.cp_peer.size(), 1u);
    ASSERT_TRUE(host::wmi_cp_stats_decode(s.cp_peer[0].payload.data(), s.cp_peer[0].payload.size(), c, &why)) << why;
    ASSERT_EQ(c.recs.size(), 1u);
    EXPECT_EQ(c.recs[0].first, 0x499u);
    EXPECT_EQ(c.recs[0].second.size(), 120u);
    EXPECT_EQ(c.recs[0].second[0], 0x00f50a02u); /* the peer's address, first word */
    ASSERT_EQ(s.cp_bit0.size(), 1u);
    ASSERT_TRUE(host::wmi_cp_stats_decode(s.cp_bit0[0].payload.data(), s.cp_bit0[0].payload.size(), c, &why));
    EXPECT_TRUE(c.recs.empty());
    for (uint32_t id : s.after_bad_pdev)
        EXPECT_NE(id, host::WMI_HOST_EVT_CP_STATS);

    // The PHY's TPC statistics under the request id.
    ASSERT_TRUE(s.tpc);
    ASSERT_GE(s.tpc->payload.size(), 20u);
    EXPECT_EQ(host::wmi_decode::rd32(s.tpc->payload.data()), 0x04430010u);
    EXPECT_EQ(host::wmi_decode::rd32(s.tpc->payload.data() + 4), 0x51u);

    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}

TEST(WmiStatsE2E, WlanhostStatsShowsTheDecodedStatistics)
{
    const auto r = wlanhost_lines::run("wlanhost_wmi_stats", {"--stats", "15"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(
        wlanhost_lines::in_order(r.out,
                                 {"== peer 02:0a:f5:00:00:07: associated (aid 1)",
                                  "   wmi stats: bitmap 0x40d, pdev 1",
                                  "   stats: pdev 1, more follow, 1 device",
                                  "   stats: pdev 1, last, ",
                                  "; vdev 0 snr -50/255 tx 0/0/0/0",
                                  "; peer 02:0a:f5:00:00:07 rssi -128 tx 0 kbps rx 0",
                                  "   cp stats: request 17232, 17 records; ",
                                  "   wmi bigdata: vdev 0",
                                  "   bigdata: vdev 0 tsf out of sync 0 ani 0 tx power data 0 dss 0 ofdm 0, 0 kbps",
                                  "== WLAN is down\n"}))
        << r.out;
}

TEST(WmiStatsE2E, WlanhostMatchesTheLinkStatisticsEventsByTheirFields)
{
    // A script asks for link statistics of request 119 (0x16004 as raw
    // bytes: the request, every kind, vdev 0) with four peers on the
    // access point: the radio, interface and two peer events are matched
    // by their fields, each peer event by its number, whether more follow
    // and its first peer.  In --json each event's fields say what its
    // decoded line says.
    const std::string script = test_support::run_path("link_stats_fields.wlh");
    std::ofstream(script) << "wlan up\nwmi init vdevs=16 peers=512\n"
                             "vdev create 0 ap mac=02:0a:f5:10:20:31\nvdev start 0 freq=5180 width=80 streams=2\n"
                             "vdev up 0 bssid=02:0a:f5:10:20:31\n"
                             "peer create 0 02:0a:f5:10:20:40\npeer create 0 02:0a:f5:10:20:41\n"
                             "peer create 0 02:0a:f5:10:20:42\npeer create 0 02:0a:f5:10:20:43\n"
                             "wmi raw 0x16004 0c002409770000000f00000000000000\n"
                             "expect event 0x16004 request=119 radios=1\n"
                             "expect event 0x16002 request=119 vdev=0\n"
                             "expect event 0x16003 request=119 peers=2 event=1 more=1 mac=02:0a:f5:10:20:40\n"
                             "expect event 0x16003 request=119 peers=2 event=2 more=0 mac=02:0a:f5:10:20:42\n"
                             "vdev stop 0\nwlan down\n";
    const auto r = wlanhost_lines::run("link_stats_fields", {"--json", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const struct {
        const char *fields, *detail;
    } want[] = {
        {R"("fields":{"request":119,"radios":1})", "link stats: request 119, 1 radio"},
        {R"("fields":{"request":119,"vdev":0,"peer_events":0,)",
         "link stats: request 119, vdev 0 interface, 0 peer events"},
        {R"("fields":{"request":119,"peers":2,"event":1,"more":1,)",
         "link stats: request 119, 2 peers, event 1, more follow"},
        {R"("fields":{"request":119,"peers":2,"event":2,"more":0,)", "link stats: request 119, 2 peers, event 2\""},
    };
    for (const auto &w : want) {
        bool found = false;
        size_t at = 0;
        for (size_t end; !found && (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = r.out.substr(at, end - at);
            found = line.find(w.fields) != std::string::npos && line.find(w.detail) != std::string::npos;
        }
        EXPECT_TRUE(found) << w.fields << " with " << w.detail << "\n" << r.out;
    }
}
