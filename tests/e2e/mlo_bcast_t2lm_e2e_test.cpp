// A multi-link access point's broadcast TID-to-link map against the real
// image, driven from the host peer as a driver drives it: the host
// capability names a two-chip group (multi-link mode 3), the host sets the
// group up, brings up a multi-link access point with its beacon template,
// and gives it a map with a switch time of 200 TU and an expected
// duration of 300 TU.  The image beacons itself; beacon by beacon the map
// is advertised, takes effect at its switch time and expires, and the
// host hears each step as event 0x48005 (decoded by the host peer):
// status 0, 1, 2, in that order, the first two with the same switch time
// on the BSS's TSF.  wlanhost --mlo gives an access point of a two-link
// MLD a map of a duration only: a script matches its advertisement and
// its expiry by the event's fields on both images.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wlanhost_lines.h"
#include "tests/support/mlo_ap_script.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/test_support.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint8_t kApMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x09};

struct seen {
    std::string failure;
    std::vector<host::wmi_mlo_ap_t2lm_evt> maps;
    uint32_t undecoded = 0;
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    using namespace mlo_cap_test;
    wlfw_host_cap_req_msg cap = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    cap.num_clients_valid = 1;
    cap.num_clients = 1;
    if (!(h.up(s.failure, kStepMs, &cap) && h.open_pipes(s.failure) && h.wmi_ready(s.failure, kStepMs)))
        return;
    host::wmi_host &wmi = *h.wmi;
    auto feed = [&s](const host::wmi_event &x) {
        if (x.id != host::WMI_HOST_EVT_MLO_AP_T2LM)
            return;
        host::wmi_mlo_ap_t2lm_evt d;
        if (host::wmi_mlo_ap_t2lm_evt_decode(x.payload.data(), x.payload.size(), d))
            s.maps.push_back(d);
        else
            s.undecoded++;
    };
    auto step = [&](const char *what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        if (!s.failure.empty())
            return false;
        host::wmi_event e;
        if (wmi.send_cmd(cmd, tlvs, kStepMs) != 0 || (answer != 0 && !wmi.wait_event(answer, e, kEventsMs, feed))) {
            s.failure = what;
            return false;
        }
        return true;
    };
    using namespace host;
    wmi_vdev_create_params ap;
    ap.mlo = true;
    memcpy(ap.mld, kApMld, 6);
    wmi_vdev_start_params start;
    start.mlo = true;
    start.link_param_flags = 0x3;
    start.bcn_intval = 100;
    wmi_vdev_up_params up;
    memcpy(up.bssid, ap.mac, 6);
    wmi_bcn_frame_params fp;
    memcpy(fp.bssid.data(), ap.mac, 6);
    const wmi_bcn_frame b = wmi_bcn_frame_build(fp);
    wmi_bcn_tmpl_params t;
    t.tim_offset = b.tim_offset;
    t.frame = b.bytes;
    wmi_mlo_t2lm_elem el;
    el.control = 1u << 3 | 1u << 4 | 0xFFu << 8; /* switch time, duration, every TID */
    el.switch_time = 200;
    el.exp_dur = 300;
    for (uint16_t &m : el.ieee_map)
        m = 0x1;
    step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("ready", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP);
    step("own peer", WMI_HOST_CMD_PEER_CREATE, wmi_peer_create_tlvs(0, ap.mac, 0), 0);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0);
    step("template", WMI_HOST_CMD_BCN_TMPL, wmi_bcn_tmpl_tlvs(t), WMI_HOST_EVT_BCN_TX_STATUS);
    step("map", WMI_HOST_CMD_MLO_AP_T2LM, wmi_mlo_ap_t2lm_tlvs(0, 0, {el}), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventsMs);
    while (s.failure.empty() && s.maps.size() + s.undecoded < 3 && std::chrono::steady_clock::now() < end) {
        host::wmi_event e;
        if (wmi.wait_event(WMI_HOST_EVT_MLO_AP_T2LM, e, 200, feed))
            feed(e);
    }
    step("vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED);
    (void)h.fw.mode(4);
}

}  // namespace

TEST(MloBcastT2lmE2E, TheHostHearsTheMapAdvertisedInEffectAndExpired)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    EXPECT_EQ(s.undecoded, 0u);
    std::vector<uint32_t> statuses;
    for (const auto &m : s.maps) {
        EXPECT_EQ(m.vdev_id, 0u);
        statuses.push_back(m.status);
    }
    ASSERT_EQ(statuses, (std::vector<uint32_t>{0, 1, 2})) << run.log;
    EXPECT_EQ(s.maps[0].switch_time, s.maps[1].switch_time);
}

TEST(MloBcastT2lmE2E, WlanhostMatchesTheMapsEventsByTheirFields)
{
    const std::string script = test_support::run_path("mlo_t2lm_fields.wlh");
    std::ofstream(script) << test_support::mlo_two_link_ap_script() + "@0 mlo ap-t2lm 0 duration=300\n"
                                                                      "expect event 0x48005 vdev=0 status=0\n"
                                                                      "expect event 0x48005 vdev=0 status=2\n"
                                                                      "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_t2lm_fields", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
}

/* The map reaches the partner image over the inter-chip channel: image 0's
 * host gives its access point the map, image 0 stores it and sends it to
 * the other link of the ML BSS (message 48, to hardware link 1); image 1,
 * whose host sent nothing, applies it to its own access point of the MLD
 * (vdev 0, up, no map applied yet), advertises it and tells its host the
 * map's advertisement and expiry (event 0x48005) as image 0 does. */
TEST(MloBcastT2lmE2E, ThePartnerImageTakesTheMapOverTheInterChipChannel)
{
    const std::string script = test_support::run_path("mlo_t2lm_partner.wlh");
    std::ofstream(script) << test_support::mlo_two_link_ap_script() + "@0 mlo ap-t2lm 0 duration=300\n"
                                                                      "expect event 0x48005 vdev=0 status=0\n"
                                                                      "expect event 0x48005 vdev=0 status=2\n"
                                                                      "vdev create 1 ap mac=02:4d:4c:44:00:39\n"
                                                                      "vdev down 1\n"
                                                                      "log wait\n"
                                                                      "wlan down\n";
    const wlanhost_lines::run_result r = wlanhost_lines::run("mlo_t2lm_partner", {"--mlo", "--script", script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string log[2], out[2];
    for (int k = 0; k < 2; k++) {
        log[k] =
            wlanhost_lines::read_text(test_support::run_path("mlo_t2lm_partner-link" + std::to_string(k) + ".log"));
        out[k] = wlanhost_lines::image_text(r.out, k);
    }
    using wlanhost_lines::count_of;
    const char kSend[] =
        "T2LM_DBG:  bcast_tid_to_link_sync_ipc send vdev_id = 0 sr_hw_link_id = 0 dest_hw_link_id = 1 ";
    const char kHostCmd[] = "resmgr_mlomgr_wmi_mlo_ap_vdev_t2lm_hdlr command recevied";
    const char kStored[] = "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID indx=0 link_id=";
    /* Image 0 took the host's command and sent the map once, to link 1. */
    EXPECT_EQ(count_of(log[0], kHostCmd), 1u) << log[0];
    EXPECT_EQ(count_of(log[0], kSend), 1u) << log[0];
    /* Image 1 had no command of its host and sent nothing, but stored the
     * partner's map with its duration and advertised it. */
    EXPECT_EQ(count_of(log[1], kHostCmd), 0u) << log[1];
    EXPECT_EQ(count_of(log[1], "bcast_tid_to_link_sync_ipc send"), 0u) << log[1];
    EXPECT_EQ(count_of(log[1], kStored), 1u) << log[1];
    EXPECT_EQ(count_of(log[1], "exp_dur=300 "), 1u) << log[1];
    EXPECT_EQ(count_of(log[1], "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID status = 0  vdev_id = 0"), 1u)
        << log[1];
    EXPECT_EQ(count_of(log[1], "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID status = 2  vdev_id = 0"), 1u)
        << log[1];
    for (int k = 0; k < 2; k++)
        EXPECT_EQ(count_of(out[k], "<- wmi event 0x48005 MLO_AP_VDEV_TID_TO_LINK_MAP_EVENTID"), 2u) << out[k];
}
