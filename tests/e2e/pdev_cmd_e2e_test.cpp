// The device commands against the real image, the host driving them as a
// driver does: after WMI init two access points come up on 5180 MHz with
// their own peers, the host asks the device for its MAC configuration,
// hardware mode, temperature, channel ANI levels, GPIO state, calibration
// status and the 0x1d019 word, flushes its binary log, suspends and
// resumes it (HTC answering the suspend with its completion, the WAL
// device lowering and raising its PHY) and sets its
// address; then it moves both access points to 5200 MHz with one multiple
// vdev restart carrying phy modes {5, 12}, answered by one multiple-restart
// response and no start response, and the device's pdev response reports
// the new channel.  A restart naming vdev 33 is refused with its failure
// bitmap.  The host then asks for the OFDM and CCK ANI levels, the DPD
// status and the TPC statistics (four events, each passing the image's own
// event check) and sets the MAC's channel to 5240 MHz, which the next pdev
// response reports.  Every answer is decoded by the host peer; the image's
// binary log shows each vdev restarting with its own phy mode and the
// channel's other bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/dbglog_sink.h"
#include "host/htc_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_pdev.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/step_log.h"
#include "tests/e2e/wlan_up.h"

#include "hostif/wmi/wmi_tlv.h"

namespace {

using bytes = std::vector<uint8_t>;
using e2e::le_words;

constexpr int kStepMs = 60000;
constexpr int kEventsMs = 20000;
constexpr uint32_t kLogVdev = 2;
constexpr uint32_t kChanInfo = 0x80u; /* a channel bit the restart keeps */

struct answer {
    std::string what;
    std::optional<host::wmi_event> evt;
    std::vector<host::wmi_event> before; /* other events before it */
};

struct seen {
    std::string failure;
    std::vector<answer> answers;
    std::vector<std::string> lines;
    bool off = false;
    std::optional<bytes> suspend_done; /* HTC's control message after the suspend */
    std::vector<host::wmi_event> tpc;  /* the TPC statistics events */
};

void converse(hostlink::peer &link, seen &s)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    host::wmi_host &wmi = *h.wmi;
    host::dbglog_sink sink(WLANFW_INT_PATH);
    if (!sink.ok()) {
        s.failure = "image's descriptor table: " + sink.table_error();
        return;
    }
    auto feed = [&](const host::wmi_event &x) { sink.on_event(x.id, x.payload); };
    /* Sends a command and, with an answer id, waits for it; other events
     * before it are kept (timer events aside). */
    auto step = [&](const std::string &what, uint32_t cmd, const bytes &tlvs, uint32_t answer_id) {
        answer a;
        a.what = what;
        if (wmi.send_cmd(cmd, tlvs, kStepMs) != 0) {
            s.failure = what + ": not sent";
            return false;
        }
        if (answer_id != 0) {
            host::wmi_event e;
            if (!wmi.wait_event(answer_id, e, kEventsMs, [&](const host::wmi_event &x) {
                    feed(x);
                    if (!e2e::is_timer_event(x.id) && x.id != 0x1D011)
                        a.before.push_back(x);
                })) {
                s.failure = what + ": no answer";
                return false;
            }
            a.evt = e;
        }
        s.answers.push_back(a);
        return true;
    };
    auto log_down = [&](const std::string &when) {
        host::wmi_event e;
        if (wmi.send_cmd(host::WMI_HOST_CMD_VDEV_DOWN, host::wmi_vdev_down_tlvs(kLogVdev), kStepMs) != 0 ||
            !wmi.wait_event(host::DBGLOG_HOST_EVT_FLUSH_COMPLETE, e, kEventsMs, feed)) {
            s.failure = "no log flush " + when;
            return false;
        }
        feed(e);
        return true;
    };

    using namespace host;
    for (uint32_t v = 0; v < 3; v++) {
        wmi_vdev_create_params c;
        c.vdev_id = v;
        c.mac[5] = static_cast<uint8_t>(0x31 + v);
        if (wmi.send_cmd(WMI_HOST_CMD_VDEV_CREATE, wmi_vdev_create_tlvs(c), kStepMs) != 0) {
            s.failure = "vdev create";
            return;
        }
    }
    if (!log_down("at the start"))
        return;
    for (uint32_t v = 0; v < 2; v++) {
        wmi_vdev_start_params st;
        st.vdev_id = v;
        wmi_vdev_up_params up;
        up.vdev_id = v;
        up.bssid[5] = static_cast<uint8_t>(0x31 + v);
        if (!step("start", WMI_HOST_CMD_VDEV_START, wmi_vdev_start_tlvs(st), WMI_HOST_EVT_VDEV_START_RESP) ||
            !step("up", WMI_HOST_CMD_VDEV_UP, wmi_vdev_up_tlvs(up), 0) ||
            !step("own peer",
                  WMI_HOST_CMD_PEER_CREATE,
                  wmi_peer_create_tlvs(v, up.bssid, 0),
                  WMI_HOST_EVT_PEER_CREATE_RESP))
            return;
    }
    std::vector<uint32_t> freqs = {2412, 5955, 5180};
    while (freqs.size() < 32)
        freqs.push_back(5180);
    wmi_mvr_params mvr;
    mvr.vdev_ids = {0, 1};
    mvr.flags = 3;
    mvr.mhz = 5200;
    mvr.cf1 = 5200;
    mvr.info = kChanInfo | 12;
    mvr.phymodes = {5, 12};
    wmi_mvr_params bad = mvr;
    bad.vdev_ids = {0, 33};
    const struct {
        const char *what;
        uint32_t cmd;
        bytes tlvs;
        uint32_t answer;
    } steps[] = {
        {"mac config",
         WMI_HOST_CMD_PDEV_SET_MAC_CONFIG,
         wmi_pdev_words_tlvs(0x401F, {1}),
         WMI_HOST_EVT_PDEV_SET_MAC_CONFIG_RESP},
        {"hw mode 12",
         WMI_HOST_CMD_PDEV_SET_HW_MODE,
         wmi_pdev_words_tlvs(0x401E, {1, 12}),
         WMI_HOST_EVT_PDEV_SET_HW_MODE_RESP},
        {"temperature",
         WMI_HOST_CMD_PDEV_GET_TEMPERATURE,
         wmi_pdev_words_tlvs(0x4010, {1}),
         WMI_HOST_EVT_PDEV_TEMPERATURE},
        {"channel ani",
         WMI_HOST_CMD_PDEV_GET_CHANNEL_ANI,
         wmi_pdev_chan_ani_tlvs(1, freqs),
         WMI_HOST_EVT_PDEV_CHANNEL_ANI},
        {"gpio", WMI_HOST_CMD_GPIO_STATE_REQ, wmi_pdev_words_tlvs(0x1E005, {9}), WMI_HOST_EVT_GPIO_STATE_RES},
        {"1d019", WMI_HOST_CMD_PDEV_1D019, wmi_pdev_words_tlvs(0x1D019, {0x1234}), WMI_HOST_EVT_PDEV_1D019_RESP},
        {"cal status",
         WMI_HOST_CMD_PDEV_GET_CAL_STATUS,
         wmi_pdev_words_tlvs(0x4046, {1}),
         WMI_HOST_EVT_PDEV_CAL_STATUS},
        {"log flush", WMI_HOST_CMD_DEBUG_LOG_FLUSH, wmi_debug_log_flush_tlvs(), DBGLOG_HOST_EVT_FLUSH_COMPLETE},
        {"suspend", WMI_HOST_CMD_PDEV_SUSPEND, wmi_pdev_words_tlvs(0x11001, {1, 1}), 0},
        {"resume", WMI_HOST_CMD_PDEV_RESUME, wmi_pdev_words_tlvs(0x11002, {1}), WMI_HOST_EVT_PDEV_RESUME},
        {"restart",
         WMI_HOST_CMD_PDEV_MULTIPLE_VDEV_RESTART,
         wmi_mvr_tlvs(mvr),
         WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP},
        {"pdev response", WMI_HOST_CMD_PDEV_GET_TPC_CONFIG, wmi_pdev_words_tlvs(0x400C, {1}), WMI_HOST_EVT_PDEV_RESP},
        {"refused restart",
         WMI_HOST_CMD_PDEV_MULTIPLE_VDEV_RESTART,
         wmi_mvr_tlvs(bad),
         WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP},
        {"ofdm level",
         WMI_HOST_CMD_PDEV_GET_ANI_OFDM_LEVEL,
         wmi_pdev_words_tlvs(0x4018, {1}),
         WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL},
        {"cck level",
         WMI_HOST_CMD_PDEV_GET_ANI_CCK_LEVEL,
         wmi_pdev_words_tlvs(0x4019, {1}),
         WMI_HOST_EVT_PDEV_ANI_CCK_LEVEL},
        {"dpd status",
         WMI_HOST_CMD_PDEV_GET_DPD_STATUS,
         wmi_pdev_words_tlvs(0x4043, {1}),
         WMI_HOST_EVT_PDEV_DPD_STATUS},
        {"tpc stats", WMI_HOST_CMD_PDEV_GET_TPC_STATS, wmi_pdev_words_tlvs(0x4041, {1}), WMI_HOST_EVT_PDEV_TPC_STATS},
        {"channel set", WMI_HOST_CMD_PDEV_SET_CHANNEL, wmi_pdev_words_tlvs(0x4002, {5240, 5240, 0, 12, 0, 0}), 0},
        {"pdev response after the set",
         WMI_HOST_CMD_PDEV_GET_TPC_CONFIG,
         wmi_pdev_words_tlvs(0x400C, {1}),
         WMI_HOST_EVT_PDEV_RESP},
    };
    for (const auto &st : steps) {
        if (!step(st.what, st.cmd, st.tlvs, st.answer))
            return;
        /* The control endpoint also carries credit reports (no payload). */
        host::htc_host::message m;
        while (std::string(st.what) == "suspend" && !s.suspend_done && h.htc->wait_msg(0, m, kEventsMs))
            if (!m.payload.empty())
                s.suspend_done = m.payload;
        if (std::string(st.what) == "tpc stats") {
            s.tpc.push_back(*s.answers.back().evt);
            host::wmi_event e;
            while (s.tpc.size() < 4 && wmi.wait_event(WMI_HOST_EVT_PDEV_TPC_STATS, e, kEventsMs, feed))
                s.tpc.push_back(e);
        }
    }
    if (!log_down("at the end"))
        return;
    const std::string last = "VDEV_DOWN_CMD vdev_id " + std::to_string(kLogVdev);
    (void)e2e::drain_until_lines(h, sink, kEventsMs, last, 2);
    s.lines = sink.lines();
    s.off = h.fw.mode(4).ok();
}

const answer *find(const seen &s, const std::string &what)
{
    for (const answer &a : s.answers)
        if (a.what == what)
            return &a;
    return nullptr;
}

bool has(const std::vector<std::string> &lines, const std::string &a, const std::string &b = "")
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) {
        return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
    });
}

}  // namespace

TEST(PdevCmdE2E, DeviceCommandsAnswerAndOneRestartMovesBothAccessPoints)
{
    seen s;
    e2e::image_run run;
    e2e::run_image(
        WLANFW_INT_PATH, [&s](hostlink::peer &link) { converse(link, s); }, run);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << run.log;

    const struct {
        const char *what;
        bytes want;
    } golden[] = {
        {"mac config", le_words({0x02090008, 0, 0})},
        {"hw mode 12", le_words({0x02060010, 0, 1, 12, 0})},
        {"gpio", le_words({0x049C0008, 9, 0})},
        {"1d019", le_words({0x02E60008, 0x1234, 0})},
        {"resume", le_words({0x01670004, 1})},
        {"refused restart", le_words({0x0365000C, 0, 0x4000, 3, 0x00100008, 1, 2})},
    };
    for (const auto &g : golden) {
        SCOPED_TRACE(g.what);
        const answer *a = find(s, g.what);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->evt.has_value());
        EXPECT_EQ(a->evt->payload, g.want);
    }

    std::vector<uint32_t> w;
    std::string why;
    const answer *t = find(s, "temperature");
    ASSERT_TRUE(t && t->evt);
    ASSERT_TRUE(host::wmi_pdev_words_decode(t->evt->payload.data(), t->evt->payload.size(), 0x157, 2, w, &why)) << why;
    EXPECT_EQ(t->evt->payload.size(), 12u);
    EXPECT_EQ(w[1], 1u);
    EXPECT_NE(w[0] & 0xFFFFu, 0xFF01u);

    // The host's log flush is answered with a flush-complete event of
    // reason 0 in the 52-byte event buffer.
    const answer *fl = find(s, "log flush");
    ASSERT_TRUE(fl && fl->evt);
    ASSERT_EQ(fl->evt->payload.size(), 52u);
    EXPECT_EQ(host::wmi_decode::rd32(fl->evt->payload.data()), 0x01900004u);
    EXPECT_EQ(host::wmi_decode::rd32(fl->evt->payload.data() + 4), 0u);

    const answer *c = find(s, "cal status");
    ASSERT_TRUE(c && c->evt);
    ASSERT_TRUE(host::wmi_pdev_words_decode(c->evt->payload.data(), c->evt->payload.size(), 0x3DB, 3, w, &why));
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 0x100u);

    const answer *ani = find(s, "channel ani");
    ASSERT_TRUE(ani && ani->evt);
    host::wmi_chan_ani a;
    ASSERT_TRUE(host::wmi_chan_ani_decode(ani->evt->payload.data(), ani->evt->payload.size(), a, &why)) << why;
    ASSERT_EQ(a.levels.size(), 30u);
    EXPECT_EQ(a.levels[0].first, 2412u);
    EXPECT_EQ(a.levels[1], (std::pair<uint32_t, uint32_t>{5955, 255}));
    EXPECT_EQ(a.levels[2].second, a.levels[0].second);
    EXPECT_NE(a.levels[0].second, 255u);

    // One restart response for both vdevs, and no start response.
    const answer *r = find(s, "restart");
    ASSERT_TRUE(r && r->evt);
    host::wmi_mvr_resp resp;
    ASSERT_TRUE(host::wmi_mvr_resp_decode(r->evt->payload.data(), r->evt->payload.size(), resp, &why)) << why;
    EXPECT_EQ(resp.pdev_id, 0u); /* MAC 0; the image does not number pdevs from 1 */
    EXPECT_EQ(resp.requestor, 0x4000u);
    EXPECT_EQ(resp.status, 0);
    ASSERT_FALSE(resp.bitmap.empty());
    EXPECT_EQ(resp.bitmap[0], 0x3u);
    for (const host::wmi_event &e : r->before)
        EXPECT_NE(e.id, host::WMI_HOST_EVT_VDEV_START_RESP) << "a start response came before the restart's";

    const answer *p = find(s, "pdev response");
    ASSERT_TRUE(p && p->evt);
    ASSERT_EQ(p->evt->payload.size(), 104u);
    EXPECT_EQ(host::wmi_decode::rd32(p->evt->payload.data()), 0x00250064u);
    EXPECT_EQ(host::wmi_decode::rd32(p->evt->payload.data() + 8), 5200u);
    EXPECT_EQ(host::wmi_decode::rd32(p->evt->payload.data() + 100), 1u);

    // The host's channel set moved the MAC: the next pdev response reports it.
    const answer *ps = find(s, "pdev response after the set");
    ASSERT_TRUE(ps && ps->evt);
    ASSERT_EQ(ps->evt->payload.size(), 104u);
    EXPECT_EQ(host::wmi_decode::rd32(ps->evt->payload.data() + 8), 5240u);
    EXPECT_TRUE(has(s.lines, "wlan_pdev_set_channel: mhz 5240 cf1 5240 cf2 0 phy_mode 12 flags 0x0"));

    // The OFDM level of the device's PHY, valid; the CCK query refused.
    const answer *ofdm = find(s, "ofdm level");
    ASSERT_TRUE(ofdm && ofdm->evt);
    ASSERT_TRUE(host::wmi_pdev_words_decode(ofdm->evt->payload.data(), ofdm->evt->payload.size(), 0x1DD, 2, w, &why))
        << why;
    EXPECT_EQ(w[1], 0x80000001u);
    EXPECT_EQ(w[0], a.levels[0].second) << "the level the channel query reports";
    const answer *cck = find(s, "cck level");
    ASSERT_TRUE(cck && cck->evt);
    EXPECT_EQ(cck->evt->payload, le_words({0x01DE0008, 0, 1}));
    EXPECT_TRUE(has(s.lines, "phyrf_ani_GetCckLevel : CCK feature not yet enabled"));

    // The DPD status of the device's PHY.
    const answer *dpd = find(s, "dpd status");
    ASSERT_TRUE(dpd && dpd->evt);
    ASSERT_TRUE(host::wmi_pdev_words_decode(dpd->evt->payload.data(), dpd->evt->payload.size(), 0x3C3, 2, w, &why))
        << why;
    EXPECT_EQ(w[0], 1u);
    EXPECT_TRUE(has(s.lines, "WMI_PDEV_GET_DPD_STATUS_EVENTID pdev_id 1 ev->dpd_status " + std::to_string(w[1])));

    // The TPC statistics came as four events of the first pdev, in order,
    // each passing the image's own event check: the configuration and the
    // four regulatory types, the rate arrays of kinds 0 and 1, then the CTL
    // bytes.  Every 16-bit values array is padded to a word and its length
    // counts the padding (5 regulatory powers in 12 bytes, 229 rates in 460).
    ASSERT_EQ(s.tpc.size(), 4u);
    host::wmi_tpc_stats ts[4];
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE("tpc event " + std::to_string(i));
        const bytes &pl = s.tpc[i].payload;
        ASSERT_TRUE(host::wmi_tpc_stats_decode(pl.data(), pl.size(), ts[i], &why)) << why;
        EXPECT_EQ(ts[i].pdev_id, 1u);
        EXPECT_EQ(ts[i].index, i);
        EXPECT_EQ(pl.size() % 4, 0u);
        EXPECT_EQ(wmi_tlv_check_event(pl.data(), static_cast<uint32_t>(pl.size()), s.tpc[i].id), 0)
            << host::wmi_tlv_summary(pl.data(), pl.size());
    }
    EXPECT_EQ(ts[0].config.size(), 13u);
    EXPECT_EQ(ts[0].config[6], 481u);
    ASSERT_EQ(ts[0].reg_desc.size(), 4u);
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(ts[0].reg_desc[k][0], k);
    EXPECT_EQ(ts[0].reg_power.size(), 5u);
    EXPECT_TRUE(ts[0].rates.empty() && ts[0].ctl.empty());
    EXPECT_EQ(ts[1].rate_desc, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 504}}));
    EXPECT_EQ(ts[1].rates.size(), 252u);
    EXPECT_EQ(ts[2].rate_desc, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 458}}));
    EXPECT_EQ(ts[2].rates.size(), 229u);
    EXPECT_TRUE(ts[1].config.empty() && ts[2].reg_power.empty() && ts[2].ctl.empty());
    ASSERT_EQ(ts[3].ctl_desc.size(), 1u);
    EXPECT_EQ(ts[3].ctl_desc[0][1], 224u);
    EXPECT_EQ(ts[3].ctl.size(), 224u);
    EXPECT_TRUE(ts[3].rates.empty() && ts[3].config.empty());
    EXPECT_TRUE(has(s.lines, "DISPLAY_TPC_STATS: event4 tpcEvSize"));
    EXPECT_FALSE(has(s.lines, "WMI_SEND_EVENT_WRONG_TLV CmdId/EventId = 0x4024"));

    // The suspend told the host interface: HTC's suspend completion (id 6,
    // flags 1) reached the host on the control endpoint.
    ASSERT_TRUE(s.suspend_done.has_value());
    EXPECT_EQ(*s.suspend_done, bytes({6, 0, 1, 0}));

    // The suspend with option 1 suspended the WAL device, which lowered its
    // PHY; the resume found it paused and woke it.
    EXPECT_TRUE(has(s.lines, "WAL_PDEV_SUSPEND_REQ req = 1, reason 0, is_pdev_pause = 0"));
    EXPECT_TRUE(has(s.lines, "PowerMode setting for phyId : 0x0, value : 0x0"));
    EXPECT_TRUE(has(s.lines, "WAL_PDEV_RESUME_REQ req = 1, is_pdev_pause = 1"));
    EXPECT_TRUE(has(s.lines, "PowerMode setting for phyId : 0x0, value : 0x1"));

    // Each vdev restarted with its own phy mode, the channel's other bits kept.
    EXPECT_TRUE(has(s.lines, "phymode_param: applying phymode=5 for vdev at index 0"));
    EXPECT_TRUE(has(s.lines, "phymode_param: applying phymode=12 for vdev at index 1"));
    EXPECT_TRUE(
        has(s.lines, "for vdev_id 0 opmode 0x2 subopmode 0x0 phy_mode 5 freq 5200MHz flag 0x85 restart_resp 1"));
    EXPECT_TRUE(
        has(s.lines, "for vdev_id 1 opmode 0x2 subopmode 0x0 phy_mode 12 freq 5200MHz flag 0x8c restart_resp 1"));
    // The restart carried no stream arrays: no vdev's preferred streams change.
    EXPECT_FALSE(has(s.lines, "Update Stream: vdev_id="));
    EXPECT_TRUE(has(s.lines, "wlan_pdev_handle_get_channel_ani_cmd unsupported freq:5955"));
    EXPECT_TRUE(has(s.lines, "wlan_pdev_resume_cmd: NOT expected to receive during wifi on, mac id=0"));
    EXPECT_TRUE(has(s.lines, "Multi_VDEV_START  vdev_bitmap= 0x1 Error:3"));

    EXPECT_TRUE(s.off);
    ASSERT_TRUE(run.code.has_value());
    EXPECT_EQ(*run.code, 0) << run.log;
}
