/*
 * The host's beacon, probe-response and FILS templates and the beacon
 * control commands, as the host peer builds them and the image's WMI
 * parser hands them to the beacon offload: what a template leaves in the
 * vdev's beacon context, what a refused one leaves (nothing), EMA sets,
 * the switch countdown (the mesh timer on the test's virtual clock), the
 * quiet setting, the events as the host peer decodes them, and the
 * context's pools across vdev down.  The test thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_stop.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;

constexpr uint32_t kEmaTx = 0x2 | 0x8;

/* The scan scheduler the scan-event test registers with. */
wlan_scan_sch g_bcn_sch;

class BcnTmpl : public BcnEnv {
protected:
    static host::wmi_bcn_frame beacon(const std::string &ssid = "wlanhost") { return bcn_offload_beacon(ssid); }
    static bytes slot_bytes(const bcn_ctxt *c, uint32_t s)
    {
        return bytes(c->slots[s].buf, c->slots[s].buf + c->slots[s].len);
    }
    bool logged(const std::string &fmt) const
    {
        for (const log_rec &r : logs_since(mark_, fmt))
            if (r.fmt == fmt)
                return true;
        return false;
    }
};

TEST_F(BcnTmpl, TemplateIsStoredWithItsTimOffsetAndLogged)
{
    pools();
    wlan_vdev *v = ap(0);
    const host::wmi_bcn_frame f = beacon();
    ASSERT_TRUE(bcn(0, f));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->tim_offset, f.tim_offset);
    EXPECT_EQ(c->pp, 1u);
    EXPECT_EQ(c->cur_idx, 0xFFu);
    EXPECT_EQ(slot_bytes(c, 0), f.bytes);
    EXPECT_TRUE(c->slots[0].flags & BCN_SLOT_F_REPORT);
    EXPECT_NE(c->bcn_buf, nullptr);
    EXPECT_EQ(kbf_cb_get(c->bcn_buf)->cb_flags, BCN_BUF_FLAGS);
    EXPECT_TRUE(logged("beacon_sanity: valid beacon template"));
    auto l = logs("BCN_TMPL_CMDID: vdevid:");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 0u);
}

TEST_F(BcnTmpl, LengthLimitsOfTheTemplate)
{
    pools();
    wlan_vdev *v = ap(0);
    /* A frame of exactly 3452 bytes is accepted; 3453 is refused. */
    for (uint32_t total : {3452u, 3453u}) {
        host::wmi_bcn_frame f = beacon();
        uint32_t left = total - (uint32_t)f.bytes.size();
        while (left > 0) {
            const uint32_t body = left - 2 > 255 ? 255 : left - 2;
            host::wmi_bcn_frame_add_ie(f.bytes, 221, bytes(body, 0x11));
            left -= body + 2;
        }
        ASSERT_EQ(f.bytes.size(), total);
        ASSERT_TRUE(bcn(0, f));
        bcn_ctxt *c = wlan_bcn_ctxt(v);
        if (total == 3452u) {
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->slots[0].len, 3452u);
        } else {
            EXPECT_EQ(c->slots[0].len, 3452u);
            EXPECT_TRUE(logged("Beacon template length is %d and is greater than max size %d"));
        }
    }
}

TEST_F(BcnTmpl, BadTemplatesChangeNothing)
{
    pools();
    wlan_vdev *v = ap(0);
    const host::wmi_bcn_frame good = beacon("first");
    ASSERT_TRUE(bcn(0, good));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    const uint16_t tim = c->tim_offset;

    /* The last element overruns the stated length. */
    host::wmi_bcn_frame over = beacon("second");
    host::wmi_bcn_tmpl_params p;
    p.vdev_id = 0;
    p.tim_offset = over.tim_offset;
    p.frame = over.bytes;
    p.len = (uint32_t)over.bytes.size() - 1;
    mark_ = wlan_log_mem_written();
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p)));
    auto inv = logs("beacon_sanity: invalid beacon len:%d");
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0].args[0], p.len);
    EXPECT_EQ(c->slots[0].invalid_cnt, 1u);
    EXPECT_EQ(slot_bytes(c, 0), good.bytes);

    /* Length 0: the bytes are missing. */
    p.frame.clear();
    p.len = 0;
    p.tim_offset = 0;
    mark_ = wlan_log_mem_written();
    host::wmi_bcn_tmpl_params z = p;
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(z)));
    EXPECT_TRUE(logged("beacon_sanity: invalid param :%p %d"));
    EXPECT_EQ(c->slots[0].invalid_cnt, 2u);

    /* A stated length beyond the bytes sent, a TIM or switch-count offset
     * at or past the length: refused before anything is read. */
    struct bad {
        uint32_t len_extra, tim, csa, ecsa;
    } cases[] = {{8, 0, 0, 0}, {0, 9999, 0, 0}, {0, 0, 4000, 0}, {0, 0, 0, (uint32_t)over.bytes.size()}};
    for (const bad &b : cases) {
        host::wmi_bcn_tmpl_params q;
        q.vdev_id = 0;
        q.frame = over.bytes;
        q.len = (uint32_t)over.bytes.size() + b.len_extra;
        q.tim_offset = b.tim ? b.tim : over.tim_offset;
        q.csa_offset = b.csa;
        q.ecsa_offset = b.ecsa;
        const uint32_t t0 = trace_idx();
        ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(q)));
        EXPECT_EQ(traces_since(t0), 1u);
        EXPECT_EQ(slot_bytes(c, 0), good.bytes);
        EXPECT_EQ(c->tim_offset, tim);
        EXPECT_FALSE(c->flags & BCN_CTXT_F_CSA);
    }
}

TEST_F(BcnTmpl, VdevKindsThatGetNoTemplate)
{
    pools();
    wlan_vdev_up_cfg_get()->bcn_maxpp = 0;
    created(1, WLAN_IC_OPMODE_STA);
    ap(2, 0x4);    /* non-transmitting member of a multiple-BSSID set */
    ap(3, kEmaTx); /* EMA transmitting vdev without EMA options */
    const host::wmi_bcn_frame f = beacon();
    for (uint32_t id : {1u, 9u, 40u}) {
        const uint32_t t0 = trace_idx();
        ASSERT_TRUE(bcn(id, f));
        EXPECT_EQ(traces_since(t0), 0u);
    }
    EXPECT_EQ(vdev(1)->bcn_ctxt, nullptr);
    for (uint32_t id : {2u, 3u}) {
        const uint32_t t0 = trace_idx();
        ASSERT_TRUE(bcn(id, f));
        EXPECT_EQ(traces_since(t0), 1u);
        EXPECT_EQ(vdev(id)->bcn_ctxt, nullptr);
    }
    /* The EMA transmitting vdev needs both options: either one 0 refuses. */
    struct ema_opts {
        uint32_t maxpp, vaps;
    } opts[] = {{3, 0}, {0, 2}};
    for (const ema_opts &o : opts) {
        wlan_vdev_up_cfg_get()->bcn_maxpp = o.maxpp;
        wlan_vdev_up_cfg_get()->ema_max_vap_cnt = o.vaps;
        const uint32_t t0 = trace_idx();
        ASSERT_TRUE(bcn(3, f, host::wmi_bcn_ema_word(1, 0, true, true)));
        EXPECT_EQ(traces_since(t0), 1u) << o.maxpp << " " << o.vaps;
        EXPECT_EQ(vdev(3)->bcn_ctxt, nullptr);
    }
}

TEST_F(BcnTmpl, EmaSetComesIntoForceWithItsLastTemplate)
{
    wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    cfg->bcn_maxpp = 3;
    cfg->ema_max_vap_cnt = 2;
    pools();
    wlan_vdev *v = ap(0, kEmaTx);
    const host::wmi_bcn_frame t[3] = {beacon("s0"), beacon("s1"), beacon("s2")};
    ASSERT_TRUE(bcn(0, t[0], host::wmi_bcn_ema_word(3, 0, true, false)));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->slot_count, 5u);
    ASSERT_TRUE(bcn(0, t[1], host::wmi_bcn_ema_word(3, 1, false, false)));
    /* Nothing is in force before the set's last template. */
    EXPECT_EQ(c->pp, 0u);
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(c->slots[s].len, 0u);
    /* A refused last template leaves the staged ones where they are. */
    host::wmi_bcn_frame bad = t[2];
    ASSERT_TRUE(bcn(0, bad, host::wmi_bcn_ema_word(3, 2, false, true), 0, 0, (uint32_t)bad.bytes.size() - 3));
    EXPECT_EQ(c->pp, 0u);
    EXPECT_EQ(c->slots[2].invalid_cnt, 1u);
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(c->slots[s].len, 0u);
    ASSERT_TRUE(bcn(0, t[2], host::wmi_bcn_ema_word(3, 2, false, true)));
    EXPECT_EQ(c->pp, 3u);
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(slot_bytes(c, s), t[s].bytes) << "slot " << s;
    for (uint32_t s = 3; s < 5; s++)
        EXPECT_FALSE(c->slots[s].flags & BCN_SLOT_F_STAGED);

    /* Index 3 of a set of 3, and a set above maxpp, are refused. */
    mark_ = wlan_log_mem_written();
    ASSERT_TRUE(bcn(0, t[0], host::wmi_bcn_ema_word(3, 3, false, true)));
    auto l = logs("tmplt_idx %d >= profile_period %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{3, 3}));
    const uint32_t t0 = trace_idx();
    ASSERT_TRUE(bcn(0, t[0], host::wmi_bcn_ema_word(4, 0, true, true)));
    EXPECT_EQ(traces_since(t0), 1u);
    EXPECT_EQ(c->pp, 3u);

    /* A beacon went out: a new periodicity waits for its countdown. */
    c->cur_idx = 1;
    ASSERT_TRUE(bcn(0, t[0], host::wmi_bcn_ema_word(2, 0, true, false)));
    ASSERT_TRUE(bcn(0, t[1], host::wmi_bcn_ema_word(2, 1, false, true)));
    EXPECT_EQ(c->pp, 3u);
    EXPECT_EQ(c->pending_pp, 2u);
    EXPECT_EQ(c->pp_countdown, 1u);
}

TEST_F(BcnTmpl, SwitchCountOffsetsStartAndEndTheCountdown)
{
    pools();
    wlan_vdev *v = ap(0);
    host::wmi_bcn_frame f = beacon();
    const uint32_t csa_ie = (uint32_t)f.bytes.size();
    host::wmi_bcn_frame_add_ie(f.bytes, 37, {0, 44, 7});
    const uint32_t ecsa_ie = (uint32_t)f.bytes.size();
    host::wmi_bcn_frame_add_ie(f.bytes, 60, {0, 115, 44, 9});
    /* The extended offset is read first. */
    ASSERT_TRUE(bcn(0, f, 0, csa_ie + 4, ecsa_ie + 5));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_CSA);
    EXPECT_EQ(c->current_csa_count, 9u);
    EXPECT_EQ(c->slots[0].csa_offset, csa_ie + 4);
    EXPECT_EQ(c->slots[0].ecsa_offset, ecsa_ie + 5);
    ASSERT_TRUE(bcn(0, beacon()));
    EXPECT_FALSE(c->flags & BCN_CTXT_F_CSA);
    ASSERT_TRUE(bcn(0, f, 0, csa_ie + 4));
    EXPECT_EQ(c->current_csa_count, 7u);
}

TEST_F(BcnTmpl, MeshCountdownTimerSendsTheCountZeroEvent)
{
    pools();
    struct mesh_case {
        uint8_t count;
        uint32_t us;
    } cases[] = {{5, 5 * 2048u}, {0x83, 3 * 102400u}};
    for (const mesh_case &m : cases) {
        wlan_bcn_offload_reset();
        pools();
        ap(0, 0, 6);
        ap(1, 0, 6);
        ap(2);
        host::wmi_bcn_frame f = beacon();
        const uint32_t csa_ie = (uint32_t)f.bytes.size();
        host::wmi_bcn_frame_add_ie(f.bytes, 37, {0, 44, m.count});
        mark_ = wlan_log_mem_written();
        g_sent.clear();
        ASSERT_TRUE(bcn(0, f, 0, csa_ie + 4));
        auto l = logs("mesh VAP channel switch countdown timer in microseconds=%u");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], m.us);
        EXPECT_EQ(rt_.next_expiry() - virtual_rt0::now_us(), m.us);
        EXPECT_TRUE(events(host::WMI_HOST_EVT_CSA_SWITCH_COUNT).empty());
        virtual_rt0::now_us() = rt_.next_expiry();
        rt_.run();
        EXPECT_TRUE(logged("CSA_SWITCH_COUNT_STATUS_EVENT for mesh VAP is initiated"));
        auto e = events(host::WMI_HOST_EVT_CSA_SWITCH_COUNT);
        ASSERT_EQ(e.size(), 1u);
        const bytes pl = e[0].payload();
        host::wmi_csa_switch_count sc;
        std::string why;
        ASSERT_TRUE(host::wmi_csa_switch_count_decode(pl.data(), pl.size(), sc, &why)) << why;
        EXPECT_EQ(sc.pdev_id, 1u);
        EXPECT_EQ(sc.switch_count, 0u);
        EXPECT_EQ(sc.vdev_ids, (std::vector<uint32_t>{0, 1}));
        for (uint32_t id = 0; id < 3; id++)
            wlan_bcn_ctxt_free(vdev(id));
        complete_all();
    }
}

TEST_F(BcnTmpl, EventsHaveTheirLayouts)
{
    pools();
    wlan_vdev *v = ap(2);
    const uint32_t ids[] = {2, 3};
    wlan_beacon_send_switch_count_event(0, 2, ids, 4);
    EXPECT_EQ(wlan_beacon_send_tx_status_event(v, 1, 0), 0);
    EXPECT_EQ(wlan_beacon_send_tx_status_event(v, 9, 1), 0);
    wlan_beacon_send_link_removal_event(v);
    ASSERT_EQ(g_sent.size(), 4u);
    /* Golden bytes of the switch-count status. */
    EXPECT_EQ(g_sent[0].payload(), le_words({0x271u << 16 | 12, 1, 4, 2, 0x10u << 16 | 8, 2, 3}));
    EXPECT_EQ(g_sent[1].payload(), le_words({0xDEu << 16 | 8, 2, 1}));
    EXPECT_EQ(g_sent[2].payload(), le_words({0x10Fu << 16 | 8, 2, 3}));
    const bytes lr = g_sent[3].payload();
    ASSERT_EQ(lr.size(), 32u);
    EXPECT_EQ(bytes(lr.begin(), lr.begin() + 12), le_words({0x463u << 16 | 4, 2, 0x462u << 16 | 20}));
    std::vector<std::string> lines;
    for (const auto &e : g_sent) {
        host::wmi_event he;
        he.id = e.id();
        he.payload = e.payload();
        lines.push_back(host::wmi_bcn_tmpl_event_detail(he));
    }
    EXPECT_EQ(lines[0], "switch count: pdev 1, count 4, vdevs 2 3");
    EXPECT_EQ(lines[1], "beacon status: vdev 2, status 1");
    EXPECT_EQ(lines[2], "probe-response status: vdev 2, status 3");
    EXPECT_EQ(lines[3].rfind("link removal: vdev 2, TBTT count 0", 0), 0u) << lines[3];
}

TEST_F(BcnTmpl, OffloadControlSetsWalParameterAndTimRequest)
{
    pools();
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)));
    EXPECT_EQ(*wlan_bcn_swba_req(v), 0u); /* no context: nothing */
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    for (uint32_t value : {1u, 0u}) {
        wal_vdev_param_calls_clear();
        ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, value)));
        wal_vdev_param_call calls[WAL_VDEV_PARAM_LOG];
        ASSERT_EQ(wal_vdev_param_calls(calls, WAL_VDEV_PARAM_LOG), 1u);
        EXPECT_EQ(calls[0].vdev, v->wal_vdev_ptr);
        EXPECT_EQ(calls[0].param_id, 42u);
        EXPECT_EQ(calls[0].value, value);
    }
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)));
    EXPECT_EQ(*wlan_bcn_swba_req(v), 1u);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_SWBA_EVT);
    EXPECT_TRUE(logged("QUIET IE AP_swba: TIM  Enable value = %x"));
    /* Another request holds: 2 leaves both. */
    *wlan_bcn_swba_req(v) |= 2;
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 2)));
    EXPECT_EQ(*wlan_bcn_swba_req(v), 3u);
    *wlan_bcn_swba_req(v) = 1;
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 2)));
    EXPECT_EQ(*wlan_bcn_swba_req(v), 0u);
    EXPECT_FALSE(c->flags & BCN_CTXT_F_SWBA_EVT);
    EXPECT_TRUE(logged("QUIET IE AP_swba: TIM  Disable value = %x"));
}

TEST_F(BcnTmpl, QuietSettingStartsTheQuietPeriod)
{
    pools();
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_QUIET_AP, host::wmi_quiet_ap_tlvs(0, 5, 20, 2, 0x5)));
    const wlan_quiet_ap_cfg *q = wlan_quiet_ie_ap_cfg(v);
    EXPECT_EQ(q->configured, 1u);
    EXPECT_EQ(q->period, 5u);
    EXPECT_EQ(q->duration_ms, 20u);
    EXPECT_EQ(q->offset_ms, 2u);
    auto l = logs("QUIET IE AP: vdev_id= %x period = %x duration = %x off = %x flag = %x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 5, 20, 2, 5}));
    const wlan_quiet_ap *a = wlan_quiet_ie_ap_get(v);
    EXPECT_EQ(a->state, WLAN_QUIET_AP_WAIT);
    EXPECT_EQ(a->duration_us, 20000u);
    EXPECT_EQ(*wlan_bcn_swba_req(v), 2u);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_SWBA_EVT);
    EXPECT_TRUE(logged("QUIET IE AP_swba: SWBA  Enable value = %x"));
    /* Without bit 0 the schedule ends; without bit 2 the request goes. */
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_QUIET_AP, host::wmi_quiet_ap_tlvs(0, 5, 20, 2, 0)));
    EXPECT_EQ(a->state, WLAN_QUIET_AP_IDLE);
    EXPECT_EQ(*wlan_bcn_swba_req(v), 0u);
    EXPECT_FALSE(c->flags & BCN_CTXT_F_SWBA_EVT);
    /* 30 s is the longest quiet period; a duration whose µs would wrap
     * 32 bits is refused before it is multiplied, and nothing is kept. */
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_QUIET_AP, host::wmi_quiet_ap_tlvs(0, 5, 30000, 0, 1)));
    EXPECT_EQ(a->duration_us, 30000000u);
    for (uint32_t ms : {30001u, 4295000u}) {
        const uint32_t t0 = trace_idx();
        ASSERT_TRUE(cmd(host::WMI_HOST_CMD_QUIET_AP, host::wmi_quiet_ap_tlvs(0, 6, ms, 0, 1)));
        EXPECT_EQ(traces_since(t0), 1u);
        EXPECT_EQ(q->duration_ms, 30000u);
        EXPECT_EQ(a->duration_us, 30000000u);
    }
}

TEST_F(BcnTmpl, ProbeResponseAndFilsTemplates)
{
    pools();
    wlan_vdev *v = ap(0);
    host::wmi_bcn_frame_params pp;
    pp.probe_response = true;
    host::wmi_bcn_frame pr = host::wmi_bcn_frame_build(pp);
    const uint32_t csa = (uint32_t)pr.bytes.size();
    host::wmi_bcn_frame_add_ie(pr.bytes, 37, {0, 44, 5});
    const uint32_t ecsa = (uint32_t)pr.bytes.size();
    host::wmi_bcn_frame_add_ie(pr.bytes, 60, {0, 115, 44, 5});
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, pr.bytes, (uint32_t)pr.bytes.size())));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->prb_csa_off, csa + 4);
    EXPECT_EQ(c->prb_ecsa_off, ecsa + 5);
    EXPECT_EQ(c->prb_flags[0], 1u);
    EXPECT_EQ(c->prb_flags[1], 3u);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_PRB_STATUS);
    EXPECT_EQ(bytes(c->prb_buf, c->prb_buf + c->prb_len), pr.bytes);
    auto l = logs("WOW_PROBE_RESP_TX: PRB TMPL CMDID, probe_resp_len=%d flags=%x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], pr.bytes.size());
    /* Without the switch elements both offsets are 0; a length beyond the
     * bytes is refused and keeps the template. */
    const host::wmi_bcn_frame plain = host::wmi_bcn_frame_build(pp);
    ASSERT_TRUE(
        cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, plain.bytes, (uint32_t)plain.bytes.size())));
    EXPECT_EQ(c->prb_csa_off, 0u);
    EXPECT_EQ(c->prb_ecsa_off, 0u);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, pr.bytes, 3000)));
    EXPECT_EQ(c->prb_len, plain.bytes.size());

    const bytes fils(40, 0x5A);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_FILS_TMPL, host::wmi_fils_tmpl_tlvs(0, fils, 40)));
    const bcn_fils_ctxt *fc = wlan_bcn_fils_ctxt(v);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(bytes(fc->buf, fc->buf + fc->len), fils);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_FILS_TMPL, host::wmi_fils_tmpl_tlvs(0, bytes(8, 1), 48)));
    EXPECT_EQ(fc->len, 40u);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_FILS_TMPL, host::wmi_fils_tmpl_tlvs(0, bytes(260, 1), 257)));
    EXPECT_EQ(fc->len, 40u);
}

TEST_F(BcnTmpl, MapRecordsJoinTheContextsMapsAndACutRecordIsNotRead)
{
    pools();
    wlan_vdev *v = ap(0);
    const host::wmi_bcn_frame f = beacon();
    host::wmi_bcn_tmpl_params p;
    p.vdev_id = 0;
    p.tim_offset = f.tim_offset;
    p.frame = f.bytes;
    p.maps = {{0x6, 0x1ull << 40}, {0x1ull << 33, 0x8}};
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p)));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->nontx_map[0], 0x6ull | 1ull << 33);
    EXPECT_EQ(c->nontx_map[1], 0x8ull | 1ull << 40);
    /* The probe-response template's maps join the partner-link map. */
    const std::vector<host::wmi_bcn_map_rec> pm = {{0x10, 0x20}};
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, f.bytes, (uint32_t)f.bytes.size(), pm)));
    EXPECT_EQ(c->partner_map, 0x30u);

    /* A map array one word short of its two records: only the whole
     * record is read, nothing of the cut one or past the command. */
    const host::wmi_bcn_frame g = beacon("other");
    p.frame = g.bytes;
    p.tim_offset = g.tim_offset;
    p.maps = {{0xF0, 0}, {0xF00, 0xF00}};
    bytes msg = host::wmi_bcn_tmpl_tlvs(p);
    const size_t arr = msg.size() - 2 * 24 - 4; /* the array's TLV header */
    ASSERT_EQ(msg[arr] | msg[arr + 1] << 8, 48);
    msg[arr] = 44;
    msg.resize(msg.size() - 4);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, msg));
    EXPECT_EQ(slot_bytes(c, 0), g.bytes);
    EXPECT_EQ(c->nontx_map[0], 0xF6ull | 1ull << 33);
    EXPECT_EQ(c->nontx_map[1], 0x8ull | 1ull << 40);
}

TEST_F(BcnTmpl, MaxChannelSwitchTimeSuspendsBeacons)
{
    pools();
    struct chan_case {
        uint32_t mhz;
        bool suspends;
    } cases[] = {{5180, true}, {2412, false}};
    for (const chan_case &k : cases) {
        wp_.bcn_suspend = wp_.bcn_suspend_tsf = 0;
        wal_vdev_bcn_state_reset();
        wlan_vdev *v = ap(0, 0, 0, k.mhz);
        bss_[0].bcn_intval = 200;
        const uint32_t intval0 = wal_vdev_beacon_intval(&wal_vdevs_[0]);
        host::wmi_bcn_frame f = beacon();
        host::wmi_bcn_frame_add_ie(f.bytes, 255, {52, 0x10, 0x27, 0x00});
        ASSERT_TRUE(bcn(0, f));
        EXPECT_EQ(wp_.bcn_suspend != 0, k.suspends) << k.mhz;
        EXPECT_EQ(wp_.bcn_suspend_tsf != 0, k.suspends) << k.mhz;
        EXPECT_EQ(wal_vdevs_[0].tsf_id != WAL_VDEV_SLOT_NONE, k.suspends) << k.mhz;
        /* The WAL vdev's TBTT interval: the beacon interval in µs. */
        EXPECT_EQ(wal_vdev_beacon_intval(&wal_vdevs_[0]), k.suspends ? 200u * 1024u : intval0) << k.mhz;
        wlan_bcn_ctxt_free(v);
        EXPECT_EQ(wal_vdevs_[0].tsf_id, WAL_VDEV_SLOT_NONE);
    }
}

TEST_F(BcnTmpl, VdevDownReturnsTheContextUnlessABeaconIsInFlight)
{
    pools();
    const bcn_offld_pools *p = wlan_bcn_offld_pools();
    const uint32_t ctx0 = p->ctxt->free_count, slot0 = p->slot1->free_count, tmpl0 = p->tmpl->free_count,
                   prb0 = p->prb->free_count, mgmt0 = wlan_mgmt_buf_free_count(0);
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, beacon().bytes, 60)));
    EXPECT_EQ(p->ctxt->free_count, ctx0 - 1);
    EXPECT_EQ(p->prb->free_count, prb0 - 1);
    wlan_vdev_down(v);
    EXPECT_EQ(v->bcn_ctxt, nullptr);
    EXPECT_EQ(p->ctxt->free_count, ctx0);
    EXPECT_EQ(p->slot1->free_count, slot0);
    EXPECT_EQ(p->tmpl->free_count, tmpl0);
    EXPECT_EQ(p->prb->free_count, prb0);
    EXPECT_EQ(wlan_mgmt_buf_free_count(0), mgmt0);

    /* A beacon in flight keeps the context, marked released; the next
     * template clears the mark. */
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    c->bcn_pending_count = 1;
    wlan_vdev_down(v);
    ASSERT_EQ(v->bcn_ctxt, c);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_RELEASED);
    ASSERT_TRUE(bcn(0, beacon()));
    EXPECT_FALSE(c->flags & BCN_CTXT_F_RELEASED);
}

}  // namespace

TEST_F(BcnTmpl, ScanEventsOfASubtypeOneAccessPointSetTheProbeResponseMode)
{
    wlan_scan_sch_init(&g_bcn_sch, nullptr, nullptr);
    wlan_beacon_tx_offload_events_register(dev_);
    const wlan_scan_requester *q = nullptr;
    for (uint32_t i = 0; i < g_bcn_sch.num_requesters; i++)
        if (g_bcn_sch.requesters[i].cb == wlan_beacon_tmpl_check)
            q = &g_bcn_sch.requesters[i];
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->id, 17u);
    ap(0, 0, 1);
    ap(1, 0, 0);
    created(2, WLAN_IC_OPMODE_STA, 1);
    wlan_vdev *deleting = ap(3, 0, 1);
    wlan_vdev_bits_set(&deleting->ctrl_flags, WLAN_VDEV_CTRL_DEL_PENDING);
    struct step {
        uint32_t vdev, type, active, mode; /* mode: the probe-response mode after the event */
    } steps[] = {
        {0, WLAN_SCAN_EVT_FOREIGN_CHAN, 0, 1},
        {0, WLAN_SCAN_EVT_BSS_CHAN, 0, 0},
        {0, WLAN_SCAN_EVT_FOREIGN_CHAN, 1, 0}, /* an active word leaves it */
        {0, WLAN_SCAN_EVT_FOREIGN_CHAN, 0, 1},
        {1, WLAN_SCAN_EVT_COMPLETED, 0, 1},   /* sub-type 0 */
        {2, WLAN_SCAN_EVT_COMPLETED, 0, 1},   /* a station */
        {3, WLAN_SCAN_EVT_COMPLETED, 0, 1},   /* being deleted */
        {9, WLAN_SCAN_EVT_COMPLETED, 0, 1},   /* no such vdev */
        {200, WLAN_SCAN_EVT_COMPLETED, 0, 1}, /* out of the table */
        {0, WLAN_SCAN_EVT_COMPLETED, 0, 0},
    };
    for (const step &k : steps) {
        wlan_scan_event e{};
        e.type = k.type;
        e.vdev_id = k.vdev;
        e.active = k.active;
        q->cb(&g_bcn_sch, &e, q->arg);
        EXPECT_EQ(dev_->prb_resp_mode, k.mode) << k.vdev << " " << k.type << " " << k.active;
    }
    wlan_vdev_bits_clear(&deleting->ctrl_flags, WLAN_VDEV_CTRL_DEL_PENDING);
    wlan_scan_sch_unregister(&g_bcn_sch, 17, wlan_beacon_tmpl_check);
}

TEST_F(BcnTmpl, PdevSchedulerEventStoresItsThirdWordInTheWlanPdev)
{
    pdev_->wal_dev = &wp_;
    wal_pdev other{};
    wal_pdev_event e{};
    e.event_id = WAL_PDEV_EVT_SCHED_REQ;
    const uint32_t w = 0x12345678u;
    memcpy(e.payload, &w, sizeof(w));
    wlan_beacon_pdev_event_cb(&other, &e, dev_); /* not a pdev of the device */
    EXPECT_EQ(pdev_->bcn_sched_word, 0u);
    wlan_beacon_pdev_event_cb(&wp_, &e, dev_);
    EXPECT_EQ(pdev_->bcn_sched_word, w);
    wlan_beacon_pdev_event_cb(&wp_, nullptr, dev_);
    EXPECT_EQ(pdev_->bcn_sched_word, w);
    pdev_->wal_dev = nullptr;
}

/* Each of sixteen access points gets its beacon buffer when its context
 * is made, beyond those the beacon reserve holds, and the other
 * management frames still get buffers; the buffers go back at the end. */
TEST_F(BcnTmpl, SixteenAccessPointsEachGetTheirBeaconBuffer)
{
    constexpr uint32_t kAps = 16;
    wlan_mgmt_buf_bcn_reserve_set(0, 0);
    const uint32_t pool = wlan_mgmt_buf_free_count(0);
    (void)wlan_beacon_offload_init(dev_, kAps);
    std::vector<wlan_vdev> aps(kAps);
    for (uint32_t i = 0; i < kAps; i++) {
        aps[i].vdev_id = (uint8_t)i;
        ASSERT_EQ(wlan_bcn_ctxt_alloc(&aps[i]), 1) << i;
        ASSERT_NE(wlan_bcn_ctxt(&aps[i]), nullptr);
        EXPECT_NE(wlan_bcn_ctxt(&aps[i])->bcn_buf, nullptr) << "access point " << i;
    }
    kbf *other = wlan_mgmt_buf_alloc(0, 0);
    EXPECT_NE(other, nullptr) << "a management frame still gets a buffer";
    if (other != nullptr)
        wlan_mgmt_buf_free(other);
    for (wlan_vdev &v : aps)
        wlan_bcn_ctxt_free(&v);
    EXPECT_EQ(wlan_mgmt_buf_free_count(0), pool);
    wlan_mgmt_buf_bcn_reserve_set(0, 0);
}

TEST_F(BcnTmpl, OffloadInitKeepsTheBeaconReserveForTheContexts)
{
    wlan_mgmt_buf_bcn_reserve_set(0, 0);
    pools();
    EXPECT_EQ(wlan_mgmt_buf_bcn_reserve_get(0), kVdevs);
    ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    const bcn_ctxt *c = wlan_bcn_ctxt(vdev(0));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->bcn_buf, nullptr);
    EXPECT_EQ(wlan_mgmt_buf_bcn_reserve_get(0), kVdevs - 1);
    wlan_bcn_ctxt_free(vdev(0));
    EXPECT_EQ(wlan_mgmt_buf_bcn_reserve_get(0), kVdevs);
}
