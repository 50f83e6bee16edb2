// A receive block-ack session against the real image: the host brings an
// access point up with HTT, creates and associates a QoS station (VHT, so
// it aggregates), and the station on the air asks for a session on TID 0
// with an ADDBA Request (64 buffers).  The image answers on the air with
// an ADDBA Response, and once it is transmitted the host gets HTT's
// block-ack add indication for the station's TID with the window; the
// station's DELBA (initiator) ends the session and the host gets the
// delete indication.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/htt_host.h"
#include "host/image_proc.h"
#include "host/wmi_host.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_run.h"
#include "tests/support/ba_frames.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x41};

struct seen {
    std::string failure;
    uint32_t sta_peer = 0xFFFF;
    uint32_t add = 0, del = 0;    /* the indications' first words */
    std::vector<bytes> responses; /* ADDBA Responses the image sent on the air */
};

bool command(host::wmi_host &wmi, seen &s, const char *what, uint32_t id, const bytes &tlvs, uint32_t answer)
{
    host::wmi_event e;
    if (wmi.send_cmd(id, tlvs, kStepMs) != 0 || (answer != 0 && !wmi.wait_event(answer, e, kEventsMs))) {
        s.failure = what;
        return false;
    }
    return true;
}

/* The next HTT message of type `type` (others are passed over). */
bool htt_wait(e2e::host_session &h, uint8_t type, uint32_t &w0, std::string &why)
{
    host::htc_host::message m;
    while (h.htc->wait_msg(h.htt_ep, m, kEventsMs)) {
        const bytes &p = m.payload;
        if (p.size() >= 4 && p[0] == type) {
            w0 = (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
            return true;
        }
    }
    why = "no HTT message " + std::to_string(type);
    return false;
}

bool air_send(hostlink::peer &link, const bytes &f)
{
    const bytes m = host::air_send_from(kSta, f);
    return link.send(hostlink::CH_AIR, m.data(), m.size());
}

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.up(s.failure, kStepMs) || !h.open_pipes(s.failure) || !h.wmi_ready(s.failure, kStepMs, true))
        return;
    auto on_air = [&s](uint8_t ch, const std::vector<uint8_t> &p) {
        host::air_tx_report r;
        if (ch == hostlink::CH_AIR && host::air_tx_decode(p, r) && r.frame.size() >= 26 && r.frame[0] == 0xD0 &&
            r.frame[24] == 3 && r.frame[25] == 1)
            s.responses.push_back(r.frame);
    };
    h.ce->on_other(on_air);
    host::wmi_host &wmi = *h.wmi;
    using namespace host;
    wmi_vdev_create_params ap;
    wmi_vdev_start_params start;
    wmi_vdev_up_params up;
    wmi_peer_assoc_params assoc = wmi_peer_assoc_vht80_2ss(0, kSta);
    assoc.flags |= WMI_HOST_PEER_FLAG_QOS;
    if (!command(wmi, s, "vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0) ||
        !command(
            wmi, s, "vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP) ||
        !command(wmi, s, "vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0) ||
        !command(wmi,
                 s,
                 "own peer",
                 WMI_HOST_CMD_PEER_CREATE,
                 wmi_peer_create_tlvs(0, ap.mac, 0),
                 WMI_HOST_EVT_PEER_CREATE_RESP) ||
        !command(wmi,
                 s,
                 "station",
                 WMI_HOST_CMD_PEER_CREATE,
                 wmi_peer_create_tlvs(0, kSta, 0),
                 WMI_HOST_EVT_PEER_CREATE_RESP) ||
        !command(wmi, s, "assoc", WMI_HOST_CMD_PEER_ASSOC, wmi_peer_assoc_tlvs(assoc), WMI_HOST_EVT_PEER_ASSOC_CONF))
        return;
    air_station st;
    memcpy(st.addr, kSta, 6);
    st.mhz = start.chan_mhz;
    const bytes place = air_place(st);
    if (!link.send(hostlink::CH_AIR, place.data(), place.size())) {
        s.failure = "station not placed";
        return;
    }
    using namespace ba_frames;
    if (!air_send(link, addba_req(ap.mac, kSta, {100}, 7, addba_param(0, 64), 0x10)) ||
        !htt_wait(h, HTT_HOST_T2H_BA_ADD, s.add, s.failure))
        return;
    if (!air_send(link, delba(ap.mac, kSta, {101}, 0, 1, 37)) || !htt_wait(h, HTT_HOST_T2H_BA_DEL, s.del, s.failure))
        return;
    /* The air reports a frame it sent from the sender's thread, once the
     * sender has been told it went out; that thread may report it after
     * the completion's indications have reached the host.  Read the link
     * on until the response's report came. */
    for (uint8_t ch = 0; s.responses.empty();) {
        bytes p;
        if (!link.recv(ch, p, kEventsMs))
            break;
        on_air(ch, p);
    }
    s.sta_peer = 0;
}

TEST(BlockAckE2E, AStationsAddbaRequestBringsTheHostTheSessionAndItsDelbaTheDelete)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    /* Add: window 64 as window - 1 in bits 8-15, TID 0. */
    EXPECT_EQ(s.add & 0xFFu, 5u);
    EXPECT_EQ((s.add >> 8) & 0xFFu, 63u);
    EXPECT_EQ((s.add >> 16) & 0xFu, 0u);
    const uint32_t peer_id = s.add >> 20;
    EXPECT_NE(peer_id, 0u);
    /* Delete of the same peer and TID. */
    EXPECT_EQ(s.del & 0xFFu, 6u);
    EXPECT_EQ((s.del >> 16) & 0xFu, 0u);
    EXPECT_EQ(s.del >> 20, peer_id);
    /* The ADDBA Response on the air: the request's dialog token, success,
     * immediate policy, TID 0, 64 buffers. */
    ASSERT_GE(s.responses.size(), 1u) << run.log;
    const bytes &r = s.responses[0];
    ASSERT_GE(r.size(), 33u);
    EXPECT_EQ(r[26], 7u);
    EXPECT_EQ(r[27] | r[28] << 8, 0);
    const uint32_t ps = r[29] | r[30] << 8;
    EXPECT_EQ(ps & 0x3Cu, 0u);
    EXPECT_EQ((ps >> 1) & 1u, 1u);
    EXPECT_EQ(ps >> 6, 64u);
}

}  // namespace

namespace {

using namespace std::chrono_literals;

// wlanhost's block-ack scenario: the station's ADDBA Request and DELBA on
// the air, the host's add indication with the window and the delete.
TEST(BlockAckE2E, WlanhostShowsTheStationsSessionComeAndGo)
{
    const std::string log = test_support::run_path("wlanhost_blockack.log");
    const std::string pcap = test_support::run_path("wlanhost_blockack.pcap");
    unlink(log.c_str());
    unlink(pcap.c_str());
    auto p = wlanhost_run::start({"--seconds",
                                  "0",
                                  "--timeout",
                                  "60",
                                  "--script",
                                  std::string(WLANHOST_SCRIPT_DIR) + "/blockack.wlh",
                                  "--log",
                                  log,
                                  "--pcap",
                                  pcap,
                                  WLANFW_INT_PATH});
    ASSERT_TRUE(p);
    const auto code = p->wait_exit(180s);
    const std::string out = p->out();
    ASSERT_EQ(code.value_or(-1), 0) << out << p->err();
    /* The indications arrive on their own: the add follows the request,
     * the delete follows both the add and the DELBA. */
    const size_t req = out.find("-> air ADDBA Request from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 tid 0 buffers 64");
    ASSERT_NE(req, std::string::npos) << out;
    const size_t add = out.find("<- htt t2h 5 BA_ADD peer ", req);
    ASSERT_NE(add, std::string::npos) << out;
    EXPECT_EQ(out.find(" tid 0 window 64", add), out.find(" tid ", add)) << out;
    const size_t delba = out.find("-> air DELBA from 02:0a:f5:10:20:40 to 02:0a:f5:10:20:31 tid 0 reason 37", req);
    ASSERT_NE(delba, std::string::npos) << out;
    EXPECT_NE(out.find("<- htt t2h 6 BA_DEL peer ", std::max(add, delba)), std::string::npos) << out;
    EXPECT_NE(out.find("== summary: passed: "), std::string::npos) << out;
    /* The pdev counted the session when it was set up and gave the count
     * back at the DELBA: the flushed log's two set-up records, add 1 and
     * then add 0 (the count word's low half 0, then 1). */
    std::ifstream log_file(log);
    std::stringstream l;
    l << log_file.rdbuf();
    const std::string text = l.str();
    const size_t first = text.find("WAL_DBGID_RX_BA_SETUP ");
    ASSERT_NE(first, std::string::npos) << text;
    const size_t second = text.find("WAL_DBGID_RX_BA_SETUP ", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    const std::string add_line = text.substr(first, text.find('\n', first) - first);
    const std::string del_line = text.substr(second, text.find('\n', second) - second);
    EXPECT_NE(add_line.find(" 0x1 MAC:"), std::string::npos) << add_line;
    EXPECT_NE(del_line.find(" 0x0 MAC:"), std::string::npos) << del_line;
    /* The answer on the air, as tshark reads it: ADDBA Response, success,
     * the station's token, immediate policy, TID 0, 64 buffers. */
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(test_support::shell_output("tshark -r " + pcap +
                                         " -Y 'wlan.fixed.category_code == 3' -T fields -e wlan.fixed.action_code"
                                         " -e wlan.fixed.status_code -e wlan.fixed.dialog_token"
                                         " -e wlan.fixed.baparams.policy -e wlan.fixed.baparams.tid"
                                         " -e wlan.fixed.baparams.buffersize 2>/dev/null"),
              "0x01\t0x0000\t0x01\t1\t0x0000\t64\n");
}

}  // namespace
