/*
 * The beacon of an access-point vdev as wlan_beacon_build_frame builds it
 * from a template the host peer's builder made and the image's template
 * command stored: the TIM of sleeping stations, group traffic and
 * multiple-BSSID members, the DTIM count it steps, the Quiet element of a
 * scheduled quiet interval, the SMPS state's Operating Mode Notification,
 * the ESP, HE RTS and MU EDCA edits, the beacon-protection test element,
 * the beacon limit, the header and its sequence number, and templates of
 * any shape (no write past the buffer).  Built frames are read back with
 * tshark.  The test thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/bip_frames.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_ac_stats.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/beacon/wlan_quiet_ie_ap.h"
#include "wlan/beacon/wlan_quiet_ie_ap_testing.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"
#include "wlan/offload/wlan_smps.h"
#include "wlan/offload/wlan_smps_testing.h"
#include "wlan/powersave/wlan_powersave_ap.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;

/* The stations that sleep with frames queued, and the vdevs whose
 * multicast queues hold frames, as the WAL would report them. */
std::set<uint32_t> g_aids[4];
bool g_mcast[4];

uint32_t fake_queued(const wal_vdev *v, uint32_t) { return v != nullptr && v->vdev_id < 4 && g_mcast[v->vdev_id]; }
void fake_deliver(wal_vdev *, uint32_t, uint32_t, uint32_t) {}
uint32_t fake_tim(wal_vdev *v, uint8_t *bm, uint32_t len)
{
    if (v == nullptr || v->vdev_id >= 4)
        return 0;
    for (uint32_t aid : g_aids[v->vdev_id])
        if (aid / 8 < len)
            bm[aid / 8] = (uint8_t)(bm[aid / 8] | 1u << (aid % 8));
    return 0;
}
const wlan_ps_ap_ops k_ops = {fake_queued, fake_deliver, fake_tim};

uint64_t g_clock_us;
uint64_t clock_now() { return g_clock_us; }

/* The elements of a beacon body {id, length, body} in frame order. */
struct elem {
    uint8_t id;
    bytes body;
};
std::vector<elem> elems_of(const bytes &f)
{
    std::vector<elem> out;
    for (size_t at = 36; at + 2 <= f.size() && at + 2 + f[at + 1] <= f.size(); at += 2u + f[at + 1])
        out.push_back({f[at], bytes(f.begin() + (long)at + 2, f.begin() + (long)at + 2 + f[at + 1])});
    return out;
}
/* The whole element (id and length included), or empty. */
bytes elem_bytes(const bytes &f, uint8_t id, int ext = -1)
{
    for (const elem &e : elems_of(f))
        if (e.id == id && (ext < 0 || (!e.body.empty() && e.body[0] == ext))) {
            bytes b{e.id, (uint8_t)e.body.size()};
            b.insert(b.end(), e.body.begin(), e.body.end());
            return b;
        }
    return {};
}
std::vector<uint8_t> ids_of(const bytes &f)
{
    std::vector<uint8_t> ids;
    for (const elem &e : elems_of(f))
        ids.push_back(e.id);
    return ids;
}

/* The RTS threshold of a frame's HE Operation element (bits 4-13 of its
 * parameters), and the same set in a template. */
uint32_t he_rts(const bytes &f)
{
    const bytes he = elem_bytes(f, 255, 36);
    return he.size() >= 6 ? (uint32_t)((he[3] | he[4] << 8) >> 4) & 0x3FFu : 0xFFFFu;
}
void set_he_rts(bytes &f, uint32_t v)
{
    for (size_t at = 36; at + 5 <= f.size(); at += 2u + f[at + 1])
        if (f[at] == 255 && f[at + 2] == 36) {
            const uint32_t p = ((uint32_t)(f[at + 3] | f[at + 4] << 8) & ~(0x3FFu << 4)) | v << 4;
            f[at + 3] = (uint8_t)p;
            f[at + 4] = (uint8_t)(p >> 8);
        }
}

class BcnBuild : public BcnEnv {
protected:
    wlan_beacon_ctx core_[4]{};

    void SetUp() override
    {
        BcnEnv::SetUp();
        for (auto &a : g_aids)
            a.clear();
        memset(g_mcast, 0, sizeof g_mcast);
        wlan_ps_ap_ops_set(&k_ops);
        *wlan_bcn_build_words_get() = wlan_bcn_build_words{};
        *wlan_bcn_pdev_cfg_get(0) = wlan_bcn_pdev_cfg{};
        pools();
    }
    void TearDown() override
    {
        for (uint32_t i = 0; i < kVdevs; i++)
            vdev(i)->bcn_core = nullptr;
        wlan_ps_ap_ops_set(nullptr);
        wlan_vdev_ops_set(nullptr);
        wlan_quiet_ie_ap_clock_set(nullptr);
        *wlan_bcn_build_words_get() = wlan_bcn_build_words{};
        *wlan_bcn_pdev_cfg_get(0) = wlan_bcn_pdev_cfg{};
        *wlan_bcn_offld_switches_get() = wlan_bcn_offld_switches{};
        wlan_vdev_up_cfg_get()->max_bcn_size = 1500;
        BcnEnv::TearDown();
    }
    /* An access point (or a vdev of opmode) with its BSSID and its beacon
     * core's interval, DTIM period and count 0. */
    wlan_vdev *ap(uint32_t id, uint32_t dtim_period = 1, uint8_t opmode = WLAN_IC_OPMODE_AP)
    {
        wlan_vdev *v = BcnEnv::ap(id);
        v->ic_opmode = opmode;
        const uint8_t bssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, (uint8_t)(0x31 + id)};
        memcpy(bss_[id].bssid, bssid, 6);
        core_[id].bcn_intval = 100;
        core_[id].dtim_period = (uint16_t)dtim_period;
        core_[id].dtim_count = 0;
        v->bcn_core = &core_[id];
        return v;
    }
    static bool bcn(uint32_t vdev_id, const bytes &frame, uint32_t tim_offset)
    {
        host::wmi_bcn_frame f;
        f.bytes = frame;
        f.tim_offset = tim_offset;
        return BcnEnv::bcn(vdev_id, f);
    }
    static host::wmi_bcn_frame beacon(uint8_t dtim_period = 1)
    {
        host::wmi_bcn_frame_params p;
        p.dtim_period = dtim_period;
        p.bssid = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31};
        return host::wmi_bcn_frame_build(p);
    }
    /* The template f for vdev id, stored. */
    void install(uint32_t id, const host::wmi_bcn_frame &f)
    {
        ASSERT_TRUE(bcn(id, f.bytes, f.tim_offset));
        ASSERT_NE(wlan_bcn_ctxt(vdev(id)), nullptr);
        ASSERT_EQ(wlan_bcn_ctxt(vdev(id))->slots[0].len, f.bytes.size());
    }
    /* Builds vdev id's beacon: the frame, and what the build reported. */
    bytes build(uint32_t id, bcn_build_result *res = nullptr)
    {
        bcn_ctxt *c = wlan_bcn_ctxt(vdev(id));
        EXPECT_NE(c, nullptr);
        if (c == nullptr)
            return {};
        bcn_build_result r{};
        EXPECT_EQ(wlan_beacon_build_frame(vdev(id), c, 0, &r), 0);
        if (res != nullptr)
            *res = r;
        const uint8_t *f = kbf_frame(c->bcn_buf);
        EXPECT_EQ(kbf_len(c->bcn_buf), r.len);
        EXPECT_LE(r.len, c->bcn_buf->payload_len);
        return bytes(f, f + r.len);
    }
    /* tshark's reading of frames: its fields, and the frames it finds
     * malformed or warns about. */
    static std::string tshark(const std::string &name, const std::vector<bytes> &frames, const std::string &args)
    {
        const std::string path = test_support::run_path(name + ".pcap");
        if (!test_support::pcap_write_80211(path, frames))
            return "(no capture)";
        return test_support::shell_output("tshark -r " + path + " " + args + " 2>/dev/null");
    }
    static std::string tshark_errors(const std::string &name, const std::vector<bytes> &frames)
    {
        return tshark(
            name, frames, "-Y '_ws.malformed || _ws.expert.severity >= 0x00800000' -T fields -e frame.number");
    }
};

/* ---- the TIM ------------------------------------------------------------------------------ */

TEST_F(BcnBuild, TimCarriesTheSleepingStationsAndGroupTraffic)
{
    struct row {
        std::set<uint32_t> aids;
        uint32_t period, count;
        bool mcast;
        bytes tim;
    };
    const row rows[] = {
        /* Nothing buffered: byte 0 alone; DTIM period 2 for 0. */
        {{}, 0, 0, false, {5, 4, 0, 2, 0x00, 0x00}},
        /* AID 20 alone: offset 2 (byte 2, even), bitmap {0x10}. */
        {{20}, 3, 2, false, {5, 4, 2, 3, 0x02, 0x10}},
        /* AID 1 with group traffic due at DTIM count 0: the group bit. */
        {{1}, 1, 0, true, {5, 4, 0, 1, 0x01, 0x02}},
        /* Group traffic buffered but not due (count 1): no group bit. */
        {{}, 3, 1, true, {5, 4, 1, 3, 0x00, 0x00}},
        {{1, 20}, 1, 0, false, {5, 6, 0, 1, 0x00, 0x02, 0x00, 0x10}},
        /* First non-zero byte 3 rounds down to 2. */
        {{24, 40}, 1, 0, false, {5, 7, 0, 1, 0x02, 0x00, 0x01, 0x00, 0x01}},
        {{2007}, 1, 0, false, {5, 4, 0, 1, 0xFA, 0x80}},
    };
    wlan_vdev *v = ap(0);
    install(0, beacon());
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.tim));
        g_aids[0] = r.aids;
        g_mcast[0] = r.mcast;
        core_[0].dtim_period = (uint16_t)r.period;
        core_[0].dtim_count = (uint16_t)r.count;
        bcn_build_result res{};
        const bytes f = build(0, &res);
        EXPECT_EQ(elem_bytes(f, 5), r.tim);
        EXPECT_EQ(res.has_tim, 1u);
        EXPECT_EQ(res.group, r.mcast && r.count == 0 ? 1u : 0u);
        EXPECT_EQ(res.dtim_count, r.count);
        /* The DTIM count steps after the beacon. */
        EXPECT_EQ(core_[0].dtim_count, r.count != 0 ? r.count - 1 : (r.period != 0 ? r.period - 1 : 0u));
    }
    (void)v;
}

/* From the second beacon on the frame is rewritten in place in the beacon
 * buffer: each beacon of a run, after TIMs that grow and shrink, DTIM
 * counts that wrap and switch counts written into the template, is byte
 * for byte the beacon that a twin access point (same template, BSSID and
 * state) builds from its whole template. */
TEST_F(BcnBuild, BeaconRewrittenInPlaceIsTheBeaconBuiltFromTheTemplate)
{
    struct row {
        std::set<uint32_t> aids;
        bool mcast;
        int csa_count; /* -1: the template's count stays */
    };
    const row rows[] = {
        {{}, false, -1},
        {{20}, false, -1},
        {{20, 700}, false, 4},
        {{}, true, -1},
        {{1}, false, 3},
        {{2007}, true, -1},
        {{}, false, -1},
        {{24, 40}, false, 2},
        {{1, 20, 2007}, false, -1},
    };
    wlan_vdev *v = ap(0, 3);
    wlan_vdev *twin = ap(1, 3);
    memcpy(bss_[1].bssid, bss_[0].bssid, 6);
    host::wmi_bcn_frame f = beacon(3);
    /* A Channel Switch Announcement right after the TIM: mode 1, channel
     * 36, count 5. */
    const uint32_t csa_at = f.tim_offset + 2u + f.bytes[f.tim_offset + 1];
    const bytes csa = {37, 3, 1, 36, 5};
    f.bytes.insert(f.bytes.begin() + csa_at, csa.begin(), csa.end());
    install(0, f);
    install(1, f);
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    bcn_ctxt *tc = wlan_bcn_ctxt(twin);
    (void)build(0);
    (void)build(1);
    ASSERT_NE(c->frame.buf, nullptr) << "the first beacon leaves its frame for the next";
    std::set<size_t> tim_sizes;
    for (const row &r : rows) {
        SCOPED_TRACE(testing::PrintToString(std::vector<uint32_t>(r.aids.begin(), r.aids.end())));
        g_aids[0] = g_aids[1] = r.aids;
        g_mcast[0] = g_mcast[1] = r.mcast;
        if (r.csa_count >= 0) {
            c->slots[0].buf[csa_at + 4] = tc->slots[0].buf[csa_at + 4] = (uint8_t)r.csa_count;
            wlan_bcn_frame_mirror(c, 0, csa_at + 4, (uint8_t)r.csa_count);
        }
        ASSERT_EQ(c->frame.buf, c->bcn_buf) << "the beacon is rewritten in place";
        bcn_build_result in_place{};
        const bytes a = build(0, &in_place);
        wlan_bcn_frame_forget(tc);
        bcn_build_result whole{};
        const bytes b = build(1, &whole);
        EXPECT_EQ(a, b);
        EXPECT_EQ(in_place.len, whole.len);
        EXPECT_EQ(in_place.group, whole.group);
        EXPECT_EQ(in_place.dtim_count, whole.dtim_count);
        tim_sizes.insert(elem_bytes(a, 5).size());
    }
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 1, 36, 2}));
    EXPECT_GE(tim_sizes.size(), 4u) << "the TIM grew and shrank";
}

TEST_F(BcnBuild, TimOfAMultipleBssidSetCarriesTheMembersGroupBits)
{
    wlan_vdev *tx = ap(0);
    tx->vdev_flags = WLAN_VDEV_FLAG_MBSSID_TX;
    const uint8_t bssid[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x30};
    memcpy(wlan_vdev_up_info_get(tx)->trans_bssid, bssid, 6);
    for (uint32_t id : {1u, 2u, 3u}) {
        wlan_vdev *m = ap(id, 2);
        m->vdev_flags = WLAN_VDEV_FLAG_MBSSID_NON_TX;
        wlan_vdev_up_info *mi = wlan_vdev_up_info_get(m);
        memcpy(mi->trans_bssid, bssid, 6);
        mi->profile_idx = id;
        mi->profile_num = 16;
    }
    /* Vdev 3 is on the other MAC: not a member here. */
    vdev(3)->mac_id = 1;
    g_mcast[2] = true;
    g_mcast[3] = true;
    g_aids[1] = {40};
    install(0, beacon());
    bcn_build_result res{};
    const bytes f = build(0, &res);
    /* 16 BSSIDs: r = 2; member 2's group bit in byte 0; AID 40 (byte 5)
     * starts the unicast part at byte 4 (even like r). */
    EXPECT_EQ(elem_bytes(f, 5), (bytes{5, 7, 0, 1, 0x02, 0x04, 0x00, 0x00, 0x01}));
    EXPECT_EQ(res.group, 0u);
    EXPECT_EQ(res.member_group, 1u);
    EXPECT_EQ(res.nontx_group, 1ull << 2);
    /* The members' DTIM counts stepped with the transmitting vdev's. */
    EXPECT_EQ(core_[1].dtim_count, 1u);
    EXPECT_EQ(core_[2].dtim_count, 1u);
    EXPECT_EQ(core_[3].dtim_count, 0u);

    /* Eight BSSIDs: r = max(1, 8 / 8) = 1; AID 40 starts at byte 5 (odd). */
    for (uint32_t id : {1u, 2u})
        wlan_vdev_up_info_get(vdev(id))->profile_num = 8;
    core_[2].dtim_count = 0;
    EXPECT_EQ(elem_bytes(build(0), 5), (bytes{5, 5, 0, 1, 0x04, 0x04, 0x01}));

    /* A station of member 1 with AID 20 (between byte 1 and byte 5):
     * reading multiple-BSSID bitmaps it changes nothing; a legacy one has
     * the whole bitmap go out from byte 0. */
    static wlan_peer sta{};
    sta.vdev = vdev(1);
    sta.aid = 20;
    sta.peer_flags = 0x1000u;
    wlan_vdev_ops ops = *wlan_vdev_ops_get();
    ops.peer_find = [](const wlan_vdev *v, uint32_t *idx) -> wlan_peer * {
        return v == sta.vdev && *idx == 0 ? &sta : nullptr;
    };
    wlan_vdev_ops_set(&ops);
    core_[2].dtim_count = 0;
    EXPECT_EQ(elem_bytes(build(0), 5), (bytes{5, 5, 0, 1, 0x04, 0x04, 0x01}));
    sta.peer_flags = 0;
    core_[2].dtim_count = 0;
    EXPECT_EQ(elem_bytes(build(0), 5), (bytes{5, 9, 0, 1, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01}));
    sta.aid = 4;
    core_[2].dtim_count = 0;
    EXPECT_EQ(elem_bytes(build(0), 5), (bytes{5, 5, 0, 1, 0x04, 0x04, 0x01})) << "AID 4 lies in the reserved byte";
    wlan_vdev_ops_set(nullptr);
}

TEST_F(BcnBuild, TimWriterKeepsTheBitmapDecodable)
{
    uint8_t full[BCN_TIM_BITMAP_BYTES];
    memset(full, 0xFF, sizeof full);
    uint8_t out[BCN_TIM_IE_MAX + 8];
    struct row {
        uint32_t r, s, total;
    };
    /* A full bitmap: at most 251 bitmap bytes, the length byte 254. */
    for (const row &w : {row{0, 0, 256}, row{1, 1, 256}, row{2, 2, 256}, row{4, 6, 256}}) {
        SCOPED_TRACE(w.r * 1000 + w.s);
        memset(out, 0xEE, sizeof out);
        ASSERT_EQ(wlan_bcn_tim_ie_write(out, sizeof out, full, w.r, w.s, 0, 1, 0), w.total);
        EXPECT_EQ(out[1], 254u);
        EXPECT_EQ(out[4], (w.s - w.r) & 0xFEu);
        EXPECT_EQ(out[w.total], 0xEEu) << "nothing past the element";
    }
    /* Too little room: nothing written. */
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(wlan_bcn_tim_ie_write(out, 100, full, 0, 0, 0, 1, 0), 0u);
    EXPECT_EQ(out[0], 0xEEu);
    /* Reserved bytes without unicast bits: no extra byte. */
    const uint8_t group_only[BCN_TIM_BITMAP_BYTES] = {0x06};
    EXPECT_EQ(wlan_bcn_tim_ie_write(out, sizeof out, group_only, 1, 1, 0, 3, 1), 6u);
    EXPECT_EQ(bytes(out, out + 6), (bytes{5, 4, 0, 3, 0x01, 0x06}));
}

TEST_F(BcnBuild, TypeZeroVdevGetsNoTimNoEspRewrite)
{
    ap(0, 3, WLAN_IC_OPMODE_IBSS);
    host::wmi_bcn_frame f = beacon();
    host::wmi_bcn_frame_add_ie(f.bytes, 255, {11, 0x11, 0x22, 0x33, 0x44});
    install(0, f);
    bcn_build_result res{};
    const bytes b = build(0, &res);
    EXPECT_EQ(res.has_tim, 0u);
    EXPECT_EQ(elem_bytes(b, 5), bytes{});
    EXPECT_EQ(elem_bytes(b, 255, 11), (bytes{255, 5, 11, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(b.size(), f.bytes.size() - 6u) << "the template's TIM is left out";
    EXPECT_EQ(core_[0].dtim_count, 0u);
}

/* ---- elements ------------------------------------------------------------------------------- */

TEST_F(BcnBuild, QuietElementCountsWholeIntervalsToTheQuietStart)
{
    const uint64_t bi = 102400;
    g_clock_us = 98 * bi - 5000; /* 5 ms before a TBTT of 100 TU */
    wlan_quiet_ie_ap_clock_set(clock_now);
    wlan_vdev *v = ap(0);
    install(0, beacon());
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(v, 20480, 3, &start, nullptr), 1u);
    std::vector<int> counts;
    for (int i = 0; i < 6; i++) {
        const bytes f = build(0);
        const bytes q = elem_bytes(f, 40);
        if (q.empty()) {
            counts.push_back(0);
        } else {
            counts.push_back(q[2]);
            /* Period 0, duration 20 TU, offset 0; right after the TIM. */
            EXPECT_EQ(bytes(q.begin() + 3, q.end()), (bytes{0, 20, 0, 0, 0}));
            const std::vector<uint8_t> ids = ids_of(f);
            EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + 5), (std::vector<uint8_t>{0, 1, 3, 5, 40}));
        }
        g_clock_us += bi;
    }
    /* The schedule starts one interval later when the TBTT is this
     * close, so the first beacon counts four. */
    EXPECT_EQ(counts, (std::vector<int>{4, 3, 2, 1, 0, 0}));
    EXPECT_EQ(wlan_quiet_ie_ap_get(v)->ie_count, 0u);
    EXPECT_FALSE(logs("QUIET IE AP: not appending quiet IE.").empty());
}

TEST_F(BcnBuild, OperatingModeNotificationComesFromTheSmpsState)
{
    wlan_vdev *v = ap(0);
    install(0, beacon());
    EXPECT_EQ(elem_bytes(build(0), 199), bytes{});
    wlan_smps_virtual_chan_reset();
    STA_SMPS_CREATE_NON_STA_INSTANCE(v);
    wlan_smps_vdev *sv = wlan_smps_vdev_get(v);
    ASSERT_NE(sv, nullptr);
    wlan_smps_inst inst{};
    inst.sm_power_control = 1;
    inst.curr.rx_chainmask = 0x3;
    inst.curr.channel_width = 2;
    sv->curr.channel_width = 2;
    sv->vc_inst = &inst;
    const bytes f = build(0);
    EXPECT_EQ(elem_bytes(f, 199), (bytes{199, 1, 0x12}));
    const std::vector<uint8_t> ids = ids_of(f);
    /* In the table's order: after VHT Operation (192), before the HE
     * elements. */
    const auto at = std::find(ids.begin(), ids.end(), 199);
    ASSERT_NE(at, ids.end());
    EXPECT_EQ(*(at - 1), 192u);
    EXPECT_EQ(*(at + 1), 255u);
    EXPECT_EQ(logs("SMPS get Operation mode notification IE length").back().args[0], 3u);
    sv->vc_inst = nullptr;
    STA_SMPS_DELETE_NON_STA_INSTANCE(v);
    wlan_smps_virtual_chan_reset();
}

TEST_F(BcnBuild, EspHeRtsAndPoolsOverAHundredBeacons)
{
    ap(0);
    host::wmi_bcn_frame f = beacon();
    /* ESP of one byte (only its extension id). */
    host::wmi_bcn_frame_add_ie(f.bytes, 255, {11});
    install(0, f);
    wlan_bcn_pdev_cfg_get(0)->he_rts_load_en = 1;
    const bcn_offld_pools *p = wlan_bcn_offld_pools();
    const uint32_t ctx0 = p->ctxt->free_count, tmpl0 = p->tmpl->free_count, mgmt0 = wlan_mgmt_buf_free_count(0),
                   smgmt0 = wlan_buf_pool_free(KBF_POOL_SMGMT);
    bytes last;
    for (int i = 0; i < 100; i++)
        last = build(0);
    EXPECT_EQ(elem_bytes(last, 255, 11), (bytes{255, 4, 11, 0xB9, 0x00, 100}));
    /* HE Operation: RTS threshold 0 (bits 4-13) becomes 1023. */
    EXPECT_EQ(he_rts(last), 1023u);
    EXPECT_EQ(p->ctxt->free_count, ctx0);
    EXPECT_EQ(p->tmpl->free_count, tmpl0);
    EXPECT_EQ(wlan_mgmt_buf_free_count(0), mgmt0);
    EXPECT_EQ(wlan_buf_pool_free(KBF_POOL_SMGMT), smgmt0);
    /* The pdev's BA window code and values: byte 0 is code x 32 + 25. */
    wlan_bcn_pdev_cfg_get(0)->esp_ba_win_code = 3;
    wlan_bcn_pdev_cfg_get(0)->esp_airtime_frac = 40;
    wlan_bcn_pdev_cfg_get(0)->esp_ppdu_dur = 60;
    EXPECT_EQ(elem_bytes(build(0), 255, 11), (bytes{255, 4, 11, 121, 40, 60}));

    /* A template with 1023 (disabled): it stays unless the pdev allows
     * the load-based threshold, whose load (the WAL keeps none) reaches
     * threshold 0: then the RTS duration / 32. */
    host::wmi_bcn_frame g = beacon();
    set_he_rts(g.bytes, 1023);
    install(0, g);
    wlan_bcn_pdev_cfg_get(0)->rts_duration = 512;
    EXPECT_EQ(he_rts(build(0)), 1023u);
    wlan_bcn_pdev_cfg_get(0)->he_rts_allow = 1;
    EXPECT_EQ(he_rts(build(0)), 16u);
    wlan_bcn_pdev_cfg_get(0)->rts_duration = 10;
    EXPECT_EQ(he_rts(build(0)), 1u);
    wlan_bcn_pdev_cfg_get(0)->he_rts_en_thresh = 1;
    EXPECT_EQ(he_rts(build(0)), 1023u);
    /* Load-based RTS off: the template's value as it is. */
    wlan_bcn_pdev_cfg_get(0)->he_rts_load_en = 0;
    install(0, f);
    EXPECT_EQ(he_rts(build(0)), 0u);
}

/* Once the scheduler reported the MAC's estimated air-time fractions the
 * ESP element carries one field per access category: ACI in bits 0-1 of
 * byte 0 beside the BA window code, the AC's fraction, the PPDU duration;
 * a fraction above 100 is carried as 100. */
TEST_F(BcnBuild, EspCarriesTheReportedFractionOfEachAc)
{
    ap(0);
    host::wmi_bcn_frame f = beacon();
    host::wmi_bcn_frame_add_ie(f.bytes, 255, {11});
    install(0, f);
    /* The pdev of MAC 0 as the scheduler's report names it. */
    wal_pdev pd{};
    wal_pdev *pdev = &pd;
    ASSERT_EQ(wal_pdev_set_esp_info(pdev, 0xC8461E21u, 1), 0u); /* VO 200, VI 70, BK 30, BE 33 */
    EXPECT_EQ(elem_bytes(build(0), 255, 11),
              (bytes{255, 13, 11, 0xB8, 33, 100, 0xB9, 30, 100, 0xBA, 70, 100, 0xBB, 100, 100}));
    wlan_bcn_pdev_cfg_get(0)->esp_ba_win_code = 3;
    wlan_bcn_pdev_cfg_get(0)->esp_ppdu_dur = 60;
    ASSERT_EQ(wal_pdev_set_esp_info(pdev, 0x00000000u, 0), 0u);
    EXPECT_EQ(elem_bytes(build(0), 255, 11), (bytes{255, 13, 11, 120, 0, 60, 121, 0, 60, 122, 0, 60, 123, 0, 60}));
    EXPECT_EQ(wal_pdev_set_esp_info(nullptr, 0, 0), 3u);
    wal_pdev_esp_info_clear(0);
    EXPECT_EQ(elem_bytes(build(0), 255, 11), (bytes{255, 4, 11, 121, 0, 60})) << "no report: one field";
}

TEST_F(BcnBuild, MuEdcaDebugLinesAndPacketLogRecord)
{
    ap(0);
    host::wmi_bcn_frame f = beacon();
    /* MU EDCA Parameter Set: QoS Info (update count 5), then BE, BK, VI,
     * VO {ACI/AIFSN, ECWmin/max, timer}. */
    host::wmi_bcn_frame_add_ie(f.bytes, 255, {38, 0x05, 0x08, 0xA4, 3, 0x29, 0xA4, 4, 0x52, 0x43, 5, 0x62, 0x32, 6});
    install(0, f);
    wlan_bcn_offld_switches_get()->mu_edca_dbg = 1;
    (void)build(0);
    (void)build(0);
    const auto head = logs("MU_EDCA_DEBUG: id: %d, update_cnt");
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[0].args, (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(head[1].args, (std::vector<uint32_t>{1, 5}));
    const auto vi = logs("MU_EDCA_DEBUG: id: %d, VI:");
    ASSERT_EQ(vi.size(), 2u);
    EXPECT_EQ(vi[0].args, (std::vector<uint32_t>{0, 3, 4, 2, 5}));

    static uint8_t room[WLAN_BCN_PKTLOG_MU_EDCA_LEN];
    wal_soc_pkt_info_provider_set([](uint32_t, uint32_t) -> void * { return room; });
    const uint32_t posts = wal_soc_pkt_info_post_ext_last()->count;
    wlan_bcn_pdev_cfg_get(0)->mu_edca_report = 1;
    (void)build(0);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts) << "the global report flag is off";
    wlan_bcn_build_words_get()->report_flags = WLAN_BCN_REPORT_MU_EDCA;
    (void)build(0);
    wal_soc_pkt_info_provider_set(nullptr);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->count, posts + 1);
    EXPECT_EQ(wal_soc_pkt_info_post_ext_last()->type, WLAN_BCN_PKTLOG_MU_EDCA);
    EXPECT_EQ(bytes(room, room + sizeof room),
              (bytes{5, 0, 0, 0, 0, 3, 8, 4, 10, 1, 4, 9, 4, 10, 2, 5, 2, 3, 4, 3, 6, 2, 2, 3}));
}

TEST_F(BcnBuild, BeaconProtectionTestElement)
{
    wlan_vdev *v = ap(0);
    host::wmi_bcn_frame f = beacon();
    host::wmi_bcn_frame_add_ie(f.bytes, 221, {0x00, 0x11, 0x22, 0x01});
    install(0, f);
    wlan_bcn_build_words *w = wlan_bcn_build_words_get();
    w->test_ie_id = 37;
    w->test_ie_len = 3;
    w->test_ie_data[0] = 1;
    w->test_ie_data[1] = 36;
    w->test_ie_data[2] = 2;
    /* Test mode off: nothing. */
    EXPECT_EQ(elem_bytes(build(0), 37), bytes{});
    w->test_mode_vdevs = 1u << v->vdev_id;
    /* No such element in the template: appended at the end. */
    const bytes a = build(0);
    EXPECT_EQ(bytes(a.end() - 5, a.end()), (bytes{37, 3, 1, 36, 2}));
    /* A template that has it: its data is replaced from the next beacon
     * on, and the count steps down to 0. */
    host::wmi_bcn_frame g = beacon();
    host::wmi_bcn_frame_add_ie(g.bytes, 37, {0, 149, 9});
    install(0, g);
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 0, 149, 9}));
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 1, 36, 2}));
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 1, 36, 1}));
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 1, 36, 0}));
    EXPECT_EQ(elem_bytes(build(0), 37), (bytes{37, 3, 1, 36, 0}));
}

/* ---- limits, header, any template --------------------------------------------------------- */

TEST_F(BcnBuild, OversizedBeaconIsCutToTheLimitWithAnErrorTrace)
{
    ap(0);
    host::wmi_bcn_frame f = beacon();
    while (f.bytes.size() + 257 <= 1600)
        host::wmi_bcn_frame_add_ie(f.bytes, 221, bytes(255, 0x5A));
    host::wmi_bcn_frame_add_ie(f.bytes, 221, bytes(1600 - f.bytes.size() - 2, 0x5A));
    ASSERT_EQ(f.bytes.size(), 1600u);
    install(0, f);
    bcn_build_result res{};
    const uint32_t t0 = trace_idx();
    EXPECT_EQ(build(0, &res).size(), 1500u);
    EXPECT_EQ(res.cut, 1u);
    EXPECT_EQ(traces_since(t0), 1u);
    /* A host maximum above 1500 is the limit. */
    wlan_vdev_up_cfg_get()->max_bcn_size = 2000;
    const uint32_t t1 = trace_idx();
    EXPECT_EQ(build(0, &res).size(), 1600u);
    EXPECT_EQ(res.cut, 0u);
    EXPECT_EQ(traces_since(t1), 0u);
}

TEST_F(BcnBuild, HeaderAndSequenceNumberWrap)
{
    wlan_vdev *v = ap(0);
    install(0, beacon());
    v->mgmt_seq = 4094;
    std::vector<uint32_t> seqs;
    std::vector<bytes> frames;
    for (int i = 0; i < 3; i++) {
        const bytes f = build(0);
        ASSERT_GE(f.size(), 24u);
        EXPECT_EQ(bytes(f.begin(), f.begin() + 4), (bytes{0x80, 0x00, 0x00, 0x00}));
        EXPECT_EQ(bytes(f.begin() + 16, f.begin() + 22), (bytes{0x02, 0x0a, 0xf5, 0x10, 0x20, 0x31}));
        seqs.push_back((uint32_t)(f[22] | f[23] << 8) >> 4);
        frames.push_back(f);
    }
    EXPECT_EQ(seqs, (std::vector<uint32_t>{4094, 4095, 0}));
    EXPECT_EQ(v->mgmt_seq, 1u);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("bcn_seq", frames), "");
    EXPECT_EQ(tshark("bcn_seq", frames, "-T fields -E separator=, -e wlan.seq -e wlan.bssid -e wlan.ssid"),
              "4094,02:0a:f5:10:20:31,776c616e686f7374\n4095,02:0a:f5:10:20:31,776c616e686f7374\n"
              "0,02:0a:f5:10:20:31,776c616e686f7374\n");
}

TEST_F(BcnBuild, BuiltBeaconDecodesWithTshark)
{
    g_clock_us = 10'000'000;
    wlan_quiet_ie_ap_clock_set(clock_now);
    wlan_vdev *v = ap(0, 3);
    host::wmi_bcn_frame f = beacon(3);
    host::wmi_bcn_frame_add_ie(f.bytes, 255, {11, 0x00});
    install(0, f);
    uint64_t start = 0;
    ASSERT_EQ(wlan_quiet_ie_ap_schedule(v, 10240, 5, &start, nullptr), 1u);
    std::vector<bytes> frames;
    for (const std::set<uint32_t> &aids : {std::set<uint32_t>{1}, std::set<uint32_t>{20, 100}, std::set<uint32_t>{}}) {
        g_aids[0] = aids;
        frames.push_back(build(0));
        g_clock_us += 102400;
    }
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("bcn_tim", frames), "");
    EXPECT_EQ(tshark("bcn_tim",
                     frames,
                     "-T fields -E separator=, -e wlan.tim.dtim_count -e wlan.tim.dtim_period "
                     "-e wlan.tim.bmapctl.offset -e wlan.tim.aid -e wlan.quiet.count"),
              "0,3,0x00,0x01,5\n2,3,0x01,0x14,0x64,4\n1,3,0x00,,3\n");
}

TEST_F(BcnBuild, ProtectedBeaconsEndWithAnMmieThatOpensslConfirms)
{
    wlan_pmf_reset();
    (void)ap(0, 3);
    const host::wmi_bcn_frame f = beacon(3);
    host::wmi_bcn_tmpl_params p;
    p.vdev_id = 0;
    p.tim_offset = f.tim_offset;
    p.frame = f.bytes;
    p.feature_flags = 1;
    wal_vdev_param_calls_clear();
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p)));
    const bytes key = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    const uint8_t ipn[8] = {0x20, 0x01, 0, 0, 0, 0, 0, 0};
    wlan_pmf_set_bip_cipher(0, 7);
    wlan_pmf_update_bigtk(0, 6, 16, ipn, key.data());
    /* The WAL vdev takes beacon protection on as its parameter 66, once
     * (the template's flag and the key each ask for it). */
    wlan_pmf_update_bigtk(0, 6, 16, ipn, key.data());
    wal_vdev_param_call calls[WAL_VDEV_PARAM_LOG];
    const uint32_t ncalls = wal_vdev_param_calls(calls, WAL_VDEV_PARAM_LOG);
    uint32_t on = 0;
    for (uint32_t i = 0; i < ncalls; i++)
        if (calls[i].param_id == 66) {
            EXPECT_EQ(calls[i].vdev, vdev(0)->wal_vdev_ptr);
            EXPECT_EQ(calls[i].value, 1u);
            on++;
        }
    EXPECT_EQ(on, 1u);
    std::vector<bytes> frames;
    for (uint64_t i = 0; i < 3; i++) {
        g_aids[0] = i == 1 ? std::set<uint32_t>{5} : std::set<uint32_t>{};
        const bytes b = build(0);
        ASSERT_GT(b.size(), f.bytes.size());
        const bytes bare(b.begin(), b.end() - 18);
        EXPECT_EQ(b, test_bip::signed_frame(bare, key, false, true, 6, 0x120 + i)) << "beacon " << i;
        frames.push_back(b);
    }
    /* A template without the flag: no MMIE. */
    p.feature_flags = 0;
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p)));
    const bytes plain = build(0);
    EXPECT_NE(plain.size() >= 18 ? plain[plain.size() - 18] : 0, 76);
    wlan_pmf_reset();
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("bcn_mmie", frames), "");
    EXPECT_EQ(tshark("bcn_mmie", frames, "-T fields -E separator=, -e wlan.mmie.keyid -e wlan.mmie.ipn"),
              "6,200100000000\n6,210100000000\n6,220100000000\n");
}

TEST_F(BcnBuild, TemplatesOfAnyShapeStayInsideTheBuffer)
{
    ap(0);
    wlan_vdev_up_cfg_get()->max_bcn_size = 4000;
    wlan_bcn_pdev_cfg_get(0)->he_rts_load_en = 1;
    wlan_bcn_offld_switches_get()->mu_edca_dbg = 1;
    const host::wmi_bcn_frame base = beacon();
    install(0, base);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev(0));
    bcn_tmpl_slot *slot = &c->slots[0];
    kbf *b = c->bcn_buf;
    struct shape {
        const char *name;
        std::vector<bytes> ies; /* appended elements {id, body...}; {id} alone is {id, 0} */
        int tim_back;           /* TIM offset this far before the end; 0 the template's */
    };
    std::vector<bytes> long_esp;
    for (int i = 0; i < 12; i++) {
        bytes e{221};
        e.insert(e.end(), 255, 0x33);
        long_esp.push_back(e);
    }
    long_esp.push_back({255, 11});
    long_esp.push_back({255, 38, 0x01});
    const shape shapes[] = {
        {"odd ESP, HE Operation and MU EDCA", {{255, 11}, {255, 36, 0x00}, {255, 38, 0x01, 0x02}, {255}}, 0},
        {"out of order", {{255, 36, 0, 0, 0}, {0, 'x'}, {5, 0}, {40, 1, 2}, {199, 3}, {216}, {1, 2}, {255, 11}}, 0},
        {"long template with growing ESP and TIM", long_esp, 0},
        {"TIM offset inside an element", {{221, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 6},
        {"TIM offset at the end", {}, 0},
    };
    /* The payload is made shorter than the data area: what lies behind
     * it must stay as it is. */
    const uint16_t cap = 2400;
    const uint16_t cap0 = b->payload_len;
    for (const shape &sh : shapes) {
        SCOPED_TRACE(sh.name);
        bytes t = base.bytes;
        for (const bytes &e : sh.ies)
            host::wmi_bcn_frame_add_ie(t, e[0], bytes(e.begin() + 1, e.end()));
        /* The last element's length may run past the template. */
        t.push_back(221);
        t.push_back(40);
        if (t.size() > BCN_TMPL_MAX_LEN)
            t.resize(BCN_TMPL_MAX_LEN);
        memcpy(slot->buf, t.data(), t.size());
        slot->len = (uint16_t)t.size();
        c->tim_offset = (uint16_t)(sh.tim_back != 0 ? t.size() - (size_t)sh.tim_back
                                                    : (sh.ies.empty() ? t.size() : base.tim_offset));
        g_aids[0] = {1, 2007};
        for (uint16_t room : {cap0, cap}) {
            b->payload_len = room;
            uint8_t *p = kbf_frame(b);
            memset(p + room, 0xEE, (size_t)(cap0 - room));
            for (int i = 0; i < 3; i++) {
                const bytes f = build(0);
                EXPECT_LE(f.size(), room);
                EXPECT_EQ(bytes(f.begin(), f.begin() + 2), (bytes{0x80, 0x00}));
            }
            for (uint32_t i = room; i < cap0; i++)
                ASSERT_EQ(p[i], 0xEEu) << "written at " << i;
        }
        b->payload_len = cap0;
    }
}

}  // namespace
