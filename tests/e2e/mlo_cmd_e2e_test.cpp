// The host's multi-link commands against the real image, driven from the
// host peer as a driver drives them: the host capability names a two-chip
// group (this image chip 0 with hardware link 0), so the image runs in
// multi-link mode 3; the host sends set-up, ready twice, a multi-link access
// point is created, started and brought up, its broadcast TID-to-link map
// a link set active that asks for nothing new, then forcing the access
// point's link active and inactive again (its vdev resumed and suspended
// through the link's state machine), one link wanted active and one wanted
// inactive are sent, and the teardown.  Every answer is read back with the host peer's decoders and
// the image's binary log (flushed by a down of a second vdev) is decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mlo.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"
#include "tests/e2e/wmi_step.h"
#include "tests/support/mlo_host_cap.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;

constexpr uint8_t kApMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x01};

struct seen {
    std::string failure;
    std::vector<std::string> lines;
    std::vector<host::wmi_event> answers;
};

uint32_t count_of(const std::vector<std::string> &lines, const std::string &text)
{
    uint32_t n = 0;
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos ? 1u : 0u;
    return n;
}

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
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    /* The multi-link answers in the order they come, the echo behind each
     * step showing any answer it should not have had. */
    auto feed = [&](const host::wmi_event &x) {
        sink.on_event(x.id, x.payload);
        if (x.id >= 0x48001 && x.id <= 0x4800B)
            s.answers.push_back(x);
    };
    e2e::wmi_steps steps;
    steps.feed = feed;
    auto step = [&](const std::string &what, uint32_t cmd, const bytes &tlvs, uint32_t answer) {
        return steps.then(wmi, what, cmd, tlvs, answer, kStepMs, kEventsMs);
    };

    using namespace host;
    wmi_vdev_create_params ap;
    ap.mlo = true;
    memcpy(ap.mld, kApMld, 6);
    wmi_vdev_start_params start;
    start.mlo = true;
    start.link_param_flags = 0x3;
    wmi_vdev_up_params up;
    wmi_mlo_link_set_active none;
    none.force_mode = 5; /* no force, nothing named: clears everything, answered at once */
    memcpy(none.mld, kApMld, 6);
    wmi_mlo_t2lm_elem el;
    el.control = 1u << 4;
    el.exp_dur = 300;
    wmi_vdev_create_params plain;
    plain.vdev_id = 1;
    plain.mac[5] = 0x39;

    step("setup", WMI_HOST_CMD_MLO_SETUP, wmi_mlo_setup_tlvs(0, 0), WMI_HOST_EVT_MLO_SETUP_COMPLETE);
    step("ready", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    step("ready again", WMI_HOST_CMD_MLO_READY, wmi_mlo_ready_tlvs(0), 0);
    step("vdev create", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(ap), 0);
    step("vdev start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(start), WMI_HOST_EVT_VDEV_START_RESP);
    step("vdev up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0);
    step("map", WMI_HOST_CMD_MLO_AP_T2LM, wmi_mlo_ap_t2lm_tlvs(0, 0, {el}), 0);
    step("map of three", WMI_HOST_CMD_MLO_AP_T2LM, wmi_mlo_ap_t2lm_tlvs(0, 0, {el, el, el}), 0);
    step("link set active",
         WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
         wmi_mlo_link_set_active_tlvs(none),
         WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    /* The access point's link starts inactive: forcing it active resumes
     * it, forcing it inactive again suspends its vdev; each answers once
     * the link settled. */
    wmi_mlo_link_set_active on = none, off = none;
    on.force_mode = 1;
    on.vdev_bitmap = {1};
    off.force_mode = 2;
    off.vdev_bitmap = {1};
    step("force active",
         WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
         wmi_mlo_link_set_active_tlvs(on),
         WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    step("force inactive",
         WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
         wmi_mlo_link_set_active_tlvs(off),
         WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    /* One active link wanted, the access point's link the candidate: it
     * is resumed again and answered once active; then one inactive link
     * wanted, which link 0 (the only one) never is: answered at once. */
    wmi_mlo_link_set_active one_active = on, one_inactive = on;
    one_active.force_mode = 3;
    one_active.link_num = {1};
    one_inactive.force_mode = 4;
    one_inactive.link_num = {1};
    step("one link active",
         WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
         wmi_mlo_link_set_active_tlvs(one_active),
         WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    step("one link inactive",
         WMI_HOST_CMD_MLO_LINK_SET_ACTIVE,
         wmi_mlo_link_set_active_tlvs(one_inactive),
         WMI_HOST_EVT_MLO_LINK_SET_ACTIVE_RESP);
    step("teardown", WMI_HOST_CMD_MLO_TEARDOWN, wmi_mlo_teardown_tlvs(0, 1, 0, 0), WMI_HOST_EVT_MLO_TEARDOWN_COMPLETE);
    step("vdev stop", WMI_HOST_CMD_VDEV_STOP, wmi_vdev_stop_tlvs(0), WMI_HOST_EVT_VDEV_STOPPED);
    step("vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(0), 0);
    step("second vdev", WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(plain), 0);
    step("second vdev down", WMI_HOST_CMD_VDEV_DOWN, wmi_vdev_down_tlvs(1), 0);
    if (!steps.failure.empty()) {
        s.failure = steps.failure;
        return;
    }
    (void)e2e::drain_until_lines(
        h, sink, kEventsMs, "resmgr_mlomgr_wmi_mlo_tear_down_hdlr: teardown completion event is sent");
    s.lines = sink.lines();
    (void)h.fw.mode(4);
}

}  // namespace

TEST(MloCmdE2E, TheHostSetsUpMapsAndTearsDownTheMultiLinkGroup)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;
    std::vector<uint32_t> ids;
    for (const host::wmi_event &e : s.answers)
        ids.push_back(e.id);
    /* Set-up, the five responses of link set active and the teardown's: no
     * other event of the group (ready, the maps and the rest answer
     * nothing). */
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x48002, 0x48001, 0x48001, 0x48001, 0x48001, 0x48001, 0x48003}));
    std::string why;
    host::wmi_mlo_setup_complete sc;
    ASSERT_FALSE(s.answers.empty());
    ASSERT_TRUE(host::wmi_mlo_setup_complete_decode(s.answers[0].payload.data(), s.answers[0].payload.size(), sc, &why))
        << why;
    EXPECT_EQ(sc.pdev_id, 0u);
    EXPECT_EQ(sc.status, 0u);
    EXPECT_EQ(s.answers[0].payload.size(), 16u);
    if (s.answers.size() >= 5) {
        host::wmi_mlo_link_set_active_resp on, off;
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(
            s.answers[2].payload.data(), s.answers[2].payload.size(), on, &why))
            << why;
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(
            s.answers[3].payload.data(), s.answers[3].payload.size(), off, &why))
            << why;
        EXPECT_EQ(on.vdev_active, 1u);
        EXPECT_NE(on.cur_active, 0u);
        EXPECT_EQ(off.vdev_inactive, 1u);
        EXPECT_EQ(off.cur_active, 0u);
        EXPECT_EQ(off.cur_inactive, on.cur_active);
    }
    if (s.answers.size() >= 7) {
        /* The wanted number: link 0 forced active and active again; the
         * inactive number around link 0 leaves it active. */
        host::wmi_mlo_link_set_active_resp one_on, one_off;
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(
            s.answers[4].payload.data(), s.answers[4].payload.size(), one_on, &why))
            << why;
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(
            s.answers[5].payload.data(), s.answers[5].payload.size(), one_off, &why))
            << why;
        EXPECT_EQ(one_on.vdev_active, 1u);
        EXPECT_EQ(one_on.vdev_inactive, 0u);
        EXPECT_NE(one_on.cur_active, 0u);
        EXPECT_EQ(one_on.cur_inactive, 0u);
        EXPECT_EQ(one_off.vdev_active, 1u);
        EXPECT_EQ(one_off.vdev_inactive, 0u);
        EXPECT_EQ(one_off.cur_active, one_on.cur_active);
    }
    if (s.answers.size() >= 3) {
        host::wmi_mlo_link_set_active_resp r;
        ASSERT_TRUE(host::wmi_mlo_link_set_active_resp_decode(
            s.answers[1].payload.data(), s.answers[1].payload.size(), r, &why))
            << why;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(s.answers[1].payload.size(), 68u);
        host::wmi_mlo_teardown_complete t;
        ASSERT_TRUE(host::wmi_mlo_teardown_complete_decode(
            s.answers.back().payload.data(), s.answers.back().payload.size(), t, &why))
            << why;
        EXPECT_EQ(t.pdev_id, 0u);
    }
    std::string all;
    for (const std::string &l : s.lines)
        all += l + "\n";
    EXPECT_EQ(count_of(s.lines, " send resmgr_mlomgr_send_teardown_complete_evt  pdev_id: 0"), 1u) << all;
    EXPECT_EQ(count_of(s.lines, "T2LM_DBG: WMI_MLO_AP_VDEV_TID_TO_LINK_MAP_CMDID indx = 0 dire = 0"), 1u) << all;
    EXPECT_EQ(count_of(s.lines, "T2LM_DBG: resmgr_mlomgr_wmi_mlo_ap_vdev_t2lm_hdlr num_tid_to_link_map_ie_info = 3"),
              1u)
        << all;
    /* Nothing to move: the request of no force and the inactive number. */
    EXPECT_EQ(count_of(s.lines, "mlomgr_wmi_link_set_active_hdlr req_state_change = 0"), 2u) << all;
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
