// The air, two processes: the host brings WLAN up, creates an access-point
// vdev (0), starts it on 5180 MHz and creates its own peer, places a
// station on the air beside
// it and makes the station send a null data frame to the vdev's address.
// The image has no peer for the station: it answers with a
// deauthentication (reason 7) that the host hears on the air channel,
// acknowledged by the station; the frames decode with tshark from the
// capture the host writes of what it heard.
//
// The host's air client is checked first, in process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "tests/e2e/wlan_up.h"
#include "tests/support/shell.h"

namespace {

constexpr int kStepMs = 60000;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};

using bytes = std::vector<uint8_t>;

TEST(AirHost, PlaceAndSendFromGoldenBytesAndTxReportDecodes)
{
    host::air_station s;
    std::copy(kSta, kSta + 6, s.addr);
    s.mhz = 5180;
    s.ssid = "ab";
    EXPECT_EQ(host::air_place(s),
              (bytes{hostlink::AIR_PLACE,
                     0x02,
                     0x0A,
                     0xF5,
                     0x10,
                     0x20,
                     0x50,
                     0x3C,
                     0x14,
                     0xD8,
                     0xD6,
                     0x80,
                     0x80,
                     0,
                     100,
                     0,
                     2,
                     'a',
                     'b'}));
    EXPECT_EQ(host::air_send_from(kSta, {0x48, 0x01}),
              (bytes{hostlink::AIR_SEND_FROM, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50, 0x48, 0x01}));

    bytes rep = {hostlink::AIR_TX,
                 0,
                 0x3C,
                 0x14,
                 17,
                 1,
                 0,
                 0,
                 0,
                 9,
                 0,
                 0,
                 0,
                 0xD8,
                 0xFF,
                 0xFF,
                 0xFF,
                 3,
                 0,
                 0,
                 0x40,
                 0,
                 0,
                 0,
                 0,
                 0x10,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0,
                 0xC0,
                 0x00};
    host::air_tx_report r;
    ASSERT_TRUE(host::air_tx_decode(rep, r));
    EXPECT_EQ(r.mhz, 5180u);
    EXPECT_EQ(r.tid, 17u);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.ppdu_id, 9u);
    EXPECT_EQ(r.ack_rssi, -40);
    EXPECT_EQ(r.rate_lo, 0x40000003u);
    EXPECT_EQ(r.tsf, 0x10u);
    EXPECT_EQ(r.frame, (bytes{0xC0, 0x00}));
    for (size_t n = 0; n < 33; n++)
        EXPECT_FALSE(host::air_tx_decode(bytes(rep.begin(), rep.begin() + (long)n), r)) << n;
    rep[0] = hostlink::AIR_RX;
    EXPECT_FALSE(host::air_tx_decode(rep, r));
}

struct seen {
    std::string failure;
    std::vector<host::air_tx_report> tx;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    h.ce->on_other([&s](uint8_t ch, const bytes &p) {
        host::air_tx_report r;
        if (ch == hostlink::CH_AIR && host::air_tx_decode(p, r))
            s.tx.push_back(r);
    });
    host::wmi_host &wmi = *h.wmi;
    host::wmi_vdev_create_params ap;
    host::wmi_vdev_start_params start;
    if (!e2e::vdev_create_start(wmi, ap, start, kStepMs)) {
        s.failure = "vdev 0 not started";
        return;
    }
    /* The access point's own peer: the receive path hands frames over with it. */
    if (wmi.send_cmd(host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(0, ap.mac, 0), kStepMs) != 0 ||
        !e2e::wmi_echo(wmi, 0x0FFF, kStepMs)) {
        s.failure = "own peer not created";
        return;
    }
    host::air_station sta;
    std::copy(kSta, kSta + 6, sta.addr);
    sta.mhz = 5180;
    bytes null_frame = {0x48, 0x01, 0, 0};
    null_frame.insert(null_frame.end(), ap.mac, ap.mac + 6);
    null_frame.insert(null_frame.end(), kSta, kSta + 6);
    null_frame.insert(null_frame.end(), ap.mac, ap.mac + 6);
    null_frame.insert(null_frame.end(), {0x10, 0x00});
    const bytes place = host::air_place(sta), send = host::air_send_from(kSta, null_frame);
    if (!link.send(hostlink::CH_AIR, place.data(), place.size()) ||
        !link.send(hostlink::CH_AIR, send.data(), send.size())) {
        s.failure = "air frames not sent";
        return;
    }
    /* Echoes pump the link until the image's transmission is reported. */
    if (!e2e::echo_until(
            wmi, [&s] { return !s.tx.empty(); }, 0x1000u, kStepMs))
        s.failure = "echo";
}

TEST(AirE2E, NullFrameFromAStrangerOnTheAirDrawsADeauthentication)
{
    seen s;
    e2e::image_run img;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, img);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << img.log;
    ASSERT_EQ(s.tx.size(), 1u) << img.log;
    const host::air_tx_report &r = s.tx[0];
    EXPECT_EQ(r.mhz, 5180u);
    EXPECT_EQ(r.status, 0u) << "the station acknowledges";
    ASSERT_EQ(r.frame.size(), 26u) << host::air_tx_line(r);
    EXPECT_EQ(r.frame[0], 0xC0);
    EXPECT_EQ(bytes(r.frame.begin() + 4, r.frame.begin() + 10), bytes(kSta, kSta + 6));
    EXPECT_EQ(r.frame[24], 7);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    std::vector<hw_air::tx_frame> frames(1);
    frames[0].mhz = r.mhz;
    frames[0].tsf = r.tsf;
    frames[0].bytes = r.frame;
    const bytes cap = hw_air::pcap_bytes(frames);
    const std::string path = ::testing::TempDir() + "/air_e2e.pcap";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(cap.data()), (long)cap.size());
    EXPECT_EQ(test_support::shell_output("tshark -r " + path +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.ra -e wlan.ta"
                                         " -e wlan.fixed.reason_code 2>/dev/null"),
              "0x000c,02:0a:f5:10:20:50,02:0a:f5:10:20:31,0x0007\n");

    /* The host's own capture of the report: a frame of the MAC's port, at
     * the band's lowest rate and not taken for a scheduler frame. */
    const bytes host_cap = host::air_pcap_bytes({r});
    const std::string host_path = ::testing::TempDir() + "/air_e2e_host.pcap";
    std::ofstream(host_path, std::ios::binary)
        .write(reinterpret_cast<const char *>(host_cap.data()), (long)host_cap.size());
    EXPECT_EQ(test_support::shell_output("tshark -r " + host_path +
                                         " -T fields -E separator=, -e radiotap.datarate -e radiotap.present.ampdu"
                                         " -e radiotap.present.he -e radiotap.mactime 2>/dev/null"),
              "6,0,0," + std::to_string(r.tsf) + "\n");
}

}  // namespace
