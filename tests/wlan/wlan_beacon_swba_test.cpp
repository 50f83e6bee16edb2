/*
 * The beacon offload at the software beacon alert and at the beacon's
 * completion: templates go in through the image's WMI parser and the
 * template commands, the alert is wlan_beacon_tx_offload_swba as the
 * beacon core calls it, and the hand-over is caught in place of
 * wlan_mgmt_local_send (each frame as the MAC was given it); completions
 * are delivered as the transmit path delivers them.  Time is kora's
 * virtual clock.  The test thread is "WLAN RT0".
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/wmi_host_bcn_tmpl.h"
#include "hostif/wmi/wmi_tlv.h"
#include "kora/kora_sim.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/bcn_offload_cmds.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;

constexpr uint32_t kEmaTx = 0x2 | 0x8;
constexpr uint64_t kBiUs = 100 * 1024;

/* What the MAC was handed. */
struct handed {
    uint32_t vdev_id;
    uint32_t kind;
    int32_t rate;
    bytes frame;
};
std::vector<handed> g_handed;
int32_t g_send_result = 0;
/* The MAC completes each frame before the hand-over returns (as the
 * completion thread may). */
bool g_complete_in_send = false;

int32_t fake_send(wlan_vdev *v, wlan_peer *, uint32_t kind, kbf *buf, int32_t rate, int32_t,
                  const wlan_mgmt_local_tx_params *tx)
{
    if (g_send_result != 0)
        return g_send_result;
    const uint8_t *f = kbf_frame(buf);
    g_handed.push_back({v->vdev_id, kind, rate, bytes(f, f + kbf_len(buf))});
    if (g_complete_in_send)
        tx->cmpl(tx->ctx, buf, 0, nullptr);
    return 0;
}

class BcnSwba : public WlanDevTest<4> {
protected:
    virtual_rt0::Thread rt_;
    wal_pdev wp_{};
    wlan_bss_info bss_[4]{};
    wlan_beacon_ctx core_[4]{};
    uint32_t mark_ = 0;
    bool was_virtual_ = false;
    bool pools_ = false;

    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        ASSERT_TRUE(rt_.enter());
        was_virtual_ = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        wlan_vdev_up_reset();
        /* The WAL's per-vdev beacon records (their counts) start afresh. */
        wal_vdev_bcn_state_reset();
        wlan_bcn_offload_reset();
        wlan_beacon_tx_offload_wmi_reset();
        wlan_buf_forget();
        wlan_mgmt_buf_bcn_reserve_set(0, 4);
        memset(wp_.pdev_tsf_id_map, 0xFF, sizeof(wp_.pdev_tsf_id_map));
        memset(wp_.pdev_bss_id_map, 0xFF, sizeof(wp_.pdev_bss_id_map));
        wp_.cur_chan.mhz = 5180;
        pdev_->wal_dev = &wp_;
        pools_ = false;
        g_handed.clear();
        g_send_result = 0;
        g_complete_in_send = false;
        mark_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        g_complete_in_send = false;
        for (uint32_t i = 0; i < kVdevs; i++)
            if (bcn_ctxt *c = wlan_bcn_ctxt(vdev(i))) {
                c->bcn_pending_count = 0;
                wlan_bcn_ctxt_free(vdev(i));
            }
        wlan_bcn_offload_reset();
        wlan_vdev_up_reset();
        wlan_mgmt_buf_bcn_reserve_set(0, 0);
        pdev_->wal_dev = nullptr;
        kora_sim::set_virtual_clock(was_virtual_);
        rt_.leave();
        WlanDevTest<4>::TearDown();
    }
    /* An access point up on MAC 0 at 5180 MHz, interval 100 TU, DTIM period
     * dtim. */
    wlan_vdev *ap(uint32_t id, uint32_t vdev_flags = 0, uint32_t dtim = 1)
    {
        /* The pools, sized from the device options as the first vdev finds them. */
        if (!pools_) {
            (void)wlan_beacon_offload_init(dev_, kVdevs);
            wlan_bcn_send_fn_set(fake_send);
            pools_ = true;
        }
        wlan_vdev *v = created(id, WLAN_IC_OPMODE_AP, 0);
        v->vdev_flags = vdev_flags;
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->mac_id = 0;
        v->dev = dev_;
        bss_[id].chan_mhz = 5180;
        bss_[id].bcn_intval = 100;
        bss_[id].bssid[5] = (uint8_t)(0x30 + id);
        v->bss_info = &bss_[id];
        core_[id] = wlan_beacon_ctx{};
        core_[id].bcn_intval = 100;
        core_[id].dtim_period = (uint16_t)dtim;
        v->bcn_core = &core_[id];
        wal_vdevs_[id].vdev_id = id;
        wal_vdevs_[id].pdev = &wp_;
        wal_vdevs_[id].vdev_type = WAL_VDEV_TYPE_AP;
        wal_vdevs_[id].tsf_id = WAL_VDEV_SLOT_NONE;
        wal_vdevs_[id].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21; /* up, beaconing */
        for (uint32_t &b : wal_vdevs_[id].bss_id)
            b = WAL_VDEV_SLOT_NONE;
        v->wal_vdev_ptr = &wal_vdevs_[id];
        return v;
    }
    static bool cmd(uint32_t id, bytes msg) { return bcn_offload_cmd(id, std::move(msg)); }
    static host::wmi_bcn_frame beacon(const std::string &ssid = "wlanhost") { return bcn_offload_beacon(ssid); }
    static bool bcn(const host::wmi_bcn_tmpl_params &p)
    {
        return cmd(host::WMI_HOST_CMD_BCN_TMPL, host::wmi_bcn_tmpl_tlvs(p));
    }
    static bool bcn(uint32_t vdev_id, const host::wmi_bcn_frame &f, uint32_t ema = 0)
    {
        host::wmi_bcn_tmpl_params p;
        p.vdev_id = vdev_id;
        p.tim_offset = f.tim_offset;
        p.frame = f.bytes;
        p.ema = ema;
        return bcn(p);
    }
    /* A template whose CSA element counts from count; the count byte's
     * offset in *at. */
    static bool csa_bcn(uint32_t vdev_id, uint8_t count, uint32_t event_bitmap, uint32_t *at)
    {
        host::wmi_bcn_frame f = beacon();
        const uint32_t ie = (uint32_t)f.bytes.size();
        host::wmi_bcn_frame_add_ie(f.bytes, 37, {0, 44, count});
        *at = ie + 4;
        host::wmi_bcn_tmpl_params p;
        p.vdev_id = vdev_id;
        p.tim_offset = f.tim_offset;
        p.frame = f.bytes;
        p.csa_offset = *at;
        p.csa_event_bitmap = event_bitmap;
        return bcn(p);
    }
    void alert(uint32_t map, uint32_t delay = 0)
    {
        const uint32_t m[WLAN_BCN_MAP_WORDS_MAX] = {map};
        wlan_beacon_tx_offload_swba(dev_, 0, m, delay);
    }
    /* The completion of the beacon in flight, as the transmit path gives it. */
    void complete(uint32_t id, uint32_t status)
    {
        bcn_ctxt *c = wlan_bcn_ctxt(vdev(id));
        ASSERT_NE(c, nullptr);
        wlan_beacon_tx_completion_handler(vdev(id), c->bcn_buf, status, nullptr);
    }
    static void advance_us(uint64_t us) { kora_sim::advance_ticks(us * KORA_TICKS_PER_SEC / 1000000u); }
    std::vector<log_rec> logs(const std::string &prefix) const { return logs_since(mark_, prefix); }
    /* The SSID of a handed beacon. */
    static std::string ssid_of(const bytes &f)
    {
        if (f.size() < 38 || f[36] != 0)
            return "";
        return std::string(f.begin() + 38, f.begin() + 38 + f[37]);
    }
    /* The switch-count events sent: {count, vdev ids}. */
    static std::vector<host::wmi_csa_switch_count> csa_events()
    {
        std::vector<host::wmi_csa_switch_count> out;
        for (const sent_evt &e : events(host::WMI_HOST_EVT_CSA_SWITCH_COUNT)) {
            const bytes p = e.payload();
            host::wmi_csa_switch_count d;
            EXPECT_TRUE(host::wmi_csa_switch_count_decode(p.data(), p.size(), d));
            out.push_back(d);
        }
        return out;
    }
};

TEST_F(BcnSwba, EachAlertHandsOverOneBeaconAndTheFirstCompletionReportsIt)
{
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    EXPECT_EQ(dev_->bcn_fw_tx, 1u);
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    for (uint32_t k = 0; k < 3; k++) {
        alert(0x1);
        ASSERT_EQ(g_handed.size(), k + 1);
        EXPECT_EQ(c->bcn_pending_count, 1u);
        EXPECT_FALSE(c->flags & BCN_CTXT_F_BUF_FREE);
        complete(0, 0);
        EXPECT_EQ(c->bcn_pending_count, 0u);
        EXPECT_TRUE(c->flags & BCN_CTXT_F_BUF_FREE);
    }
    for (uint32_t k = 0; k < 3; k++) {
        const handed &h = g_handed[k];
        EXPECT_EQ(h.kind, WLAN_MGMT_KIND_DISC);
        EXPECT_EQ(h.rate, -1);
        ASSERT_GE(h.frame.size(), 24u);
        EXPECT_EQ(h.frame[0], 0x80);
        EXPECT_EQ(h.frame[21], 0x30);
        EXPECT_EQ((h.frame[22] | h.frame[23] << 8) >> 4, (int)k);
    }
    /* Only the template's first beacon is reported. */
    const auto st = events(host::WMI_HOST_EVT_BCN_TX_STATUS);
    ASSERT_EQ(st.size(), 1u);
    host::wmi_bcn_tx_status d;
    const bytes p = st[0].payload();
    ASSERT_TRUE(host::wmi_bcn_tx_status_decode(p.data(), p.size(), host::WMI_HOST_TAG_BCN_TX_STATUS, d));
    EXPECT_EQ(d.vdev_id, 0u);
    EXPECT_EQ(d.status, 1u);
    EXPECT_EQ(wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats.tx_ok, 3u);
}

TEST_F(BcnSwba, CompletionStatusGivesItsCode)
{
    struct {
        uint32_t status, code;
        bool fail_logged;
    } const cases[] = {{0, 1, false}, {3, 3, true}, {1, 2, true}, {7, 2, true}};
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    wlan_bcn_vdev_diag_get(v)->mode = WLAN_BCN_DIAG_F_AFTER_FAIL;
    uint32_t fails = 0;
    for (const auto &k : cases) {
        /* A new template asks for the next beacon's status. */
        ASSERT_TRUE(bcn(0, beacon()));
        complete_all();
        const uint32_t m = wlan_log_mem_written();
        alert(0x1);
        complete(0, k.status);
        EXPECT_EQ(c->last_cmpl, k.code) << k.status;
        const auto st = events(host::WMI_HOST_EVT_BCN_TX_STATUS);
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].payload()[8], k.code);
        fails += k.status != 0;
        EXPECT_EQ(wlan_bcn_vdev_diag_get(v)->consec_fail, fails);
        EXPECT_EQ(logs_since(m, "BEACON_DIAG: TX_FAIL").size(), k.fail_logged ? 1u : 0u) << k.status;
        uint32_t next = 0;
        const wlan_bcn_diag_ent *ring = wlan_bcn_diag_ring(&next);
        EXPECT_EQ(ring[(next + WLAN_BCN_DIAG_RING - 1) % WLAN_BCN_DIAG_RING].code, k.code);
    }
    /* After the failures a success is logged in mode 1. */
    const uint32_t m = wlan_log_mem_written();
    alert(0x1);
    complete(0, 0);
    EXPECT_EQ(logs_since(m, "BEACON_DIAG: TX_OK").size(), 1u);
    EXPECT_EQ(wlan_bcn_vdev_diag_get(v)->consec_fail, 0u);
}

TEST_F(BcnSwba, DiagnosticRingWrapsAfterEightCompletions)
{
    ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    uint32_t next = 0;
    for (uint32_t k = 0; k < 9; k++) {
        alert(0x1);
        complete(0, 0);
        (void)wlan_bcn_diag_ring(&next);
        EXPECT_EQ(next, (k + 1) % 8);
    }
    const wlan_bcn_diag_ent *ring = wlan_bcn_diag_ring(&next);
    /* The ninth beacon (sequence 8) overwrote the first entry. */
    EXPECT_EQ(ring[0].seq, 8u);
    EXPECT_EQ(ring[1].seq, 1u);
    EXPECT_EQ(ring[7].seq, 7u);
    EXPECT_EQ(ring[0].vdev_id, 0u);
    EXPECT_EQ(ring[0].code, 1u);
}

TEST_F(BcnSwba, CountdownReportsTheCountsTheBitmapNames)
{
    ap(0);
    uint32_t at = 0;
    ASSERT_TRUE(csa_bcn(0, 5, 0x0000000C, &at));
    bcn_ctxt *c = wlan_bcn_ctxt(vdev(0));
    ASSERT_TRUE(c->flags & BCN_CTXT_F_CSA);
    std::vector<uint32_t> event_counts;
    for (uint32_t k = 0; k < 6; k++) {
        complete_all();
        alert(0x1);
        if (bcn_ctxt *x = wlan_bcn_ctxt(vdev(0)); x->bcn_pending_count != 0)
            complete(0, 0);
        for (const auto &e : csa_events()) {
            EXPECT_EQ(e.pdev_id, 1u);
            EXPECT_EQ(e.vdev_ids, std::vector<uint32_t>{0});
            event_counts.push_back(e.switch_count);
        }
    }
    /* Counts 5 to 1 went out; at 0 no beacon and no event. */
    ASSERT_EQ(g_handed.size(), 5u);
    for (uint32_t k = 0; k < 5; k++)
        EXPECT_EQ(g_handed[k].frame[at], 5 - k);
    EXPECT_EQ(event_counts, (std::vector<uint32_t>{3, 2}));
    EXPECT_TRUE(c->flags & BCN_CTXT_F_DO_NOT_SEND);
    EXPECT_EQ(c->csa_event_bitmap, 0x80000000u);
    /* From then on every alert repeats the count-0 event. */
    for (uint32_t k = 0; k < 2; k++) {
        complete_all();
        alert(0x1);
        const auto ev = csa_events();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].switch_count, 0u);
    }
    EXPECT_EQ(g_handed.size(), 5u);
}

TEST_F(BcnSwba, EveryCountIsReportedWithAllOnes)
{
    ap(0);
    uint32_t at = 0;
    ASSERT_TRUE(csa_bcn(0, 3, 0xFFFFFFFF, &at));
    std::vector<uint32_t> counts;
    for (uint32_t k = 0; k < 4; k++) {
        complete_all();
        alert(0x1);
        if (wlan_bcn_ctxt(vdev(0))->bcn_pending_count != 0)
            complete(0, 0);
        for (const auto &e : csa_events())
            counts.push_back(e.switch_count);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{3, 2, 1, 0}));
}

TEST_F(BcnSwba, SwitchCountByteAboveThirtyNeverNamesABit)
{
    /* Counts 40 and 31 against a bitmap with every named bit but 31 set:
     * no event, and no shift past the word. */
    ap(0);
    uint32_t at = 0;
    ASSERT_TRUE(csa_bcn(0, 40, 0x7FFFFFFF, &at));
    for (uint32_t k = 0; k < 10; k++) {
        alert(0x1);
        complete(0, 0);
    }
    EXPECT_TRUE(csa_events().empty());
    EXPECT_EQ(g_handed.back().frame[at], 31u);
}

TEST_F(BcnSwba, TwoAccessPointsCarryTheOwnersCount)
{
    ap(0);
    ap(1);
    uint32_t at0 = 0, at1 = 0;
    ASSERT_TRUE(csa_bcn(0, 5, 0, &at0));
    ASSERT_TRUE(csa_bcn(1, 8, 0, &at1));
    for (uint32_t k = 0; k < 3; k++) {
        alert(0x3);
        complete(0, 0);
        complete(1, 0);
    }
    ASSERT_EQ(g_handed.size(), 6u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(g_handed[2 * k].vdev_id, 0u);
        EXPECT_EQ(g_handed[2 * k].frame[at0], 5 - k);
        EXPECT_EQ(g_handed[2 * k + 1].vdev_id, 1u);
        EXPECT_EQ(g_handed[2 * k + 1].frame[at1], 5 - k);
    }
    EXPECT_EQ(wlan_pmac_get(0)->csa_owner, 1u);
}

TEST_F(BcnSwba, LateAlertSendsNothingButStepsTheCount)
{
    wlan_vdev *v = ap(0);
    uint32_t at = 0;
    ASSERT_TRUE(csa_bcn(0, 5, 0, &at));
    alert(0x1, 1);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(wlan_bcn_ctxt(v)->current_csa_count, 4u);
    EXPECT_EQ(logs("BEACON TX ignored, vdev id:").size(), 1u);
    alert(0x1);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].frame[at], 4u);
}

TEST_F(BcnSwba, StoppedBeaconsAndAForeignChannelHoldTheBeacon)
{
    struct {
        uint32_t param42, mac_mhz, paused, on_chan;
        bool sent;
    } const cases[] = {{1, 5180, 0, 1, true}, {0, 5180, 1, 1, false}, {1, 5200, 0, 0, false}};
    ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    for (const auto &k : cases) {
        /* Vdev parameter 42's flag: beacon transmission on. */
        if (k.param42)
            wal_vdevs_[0].flags |= WAL_VDEV_FLAG_BIT21;
        else
            wal_vdevs_[0].flags &= ~WAL_VDEV_FLAG_BIT21;
        wp_.cur_chan.mhz = (uint16_t)k.mac_mhz;
        const size_t before = g_handed.size();
        const uint32_t m = wlan_log_mem_written();
        alert(0x1);
        EXPECT_EQ(g_handed.size() - before, k.sent ? 1u : 0u) << k.param42 << " " << k.mac_mhz;
        const auto l = logs_since(m, "BEACON TX ignored, vdev id:");
        ASSERT_EQ(l.size(), k.sent ? 0u : 1u);
        if (!k.sent) {
            EXPECT_EQ(l[0].args[2], k.paused);
            EXPECT_EQ(l[0].args[6], k.on_chan);
        }
        if (k.sent)
            complete(0, 0);
    }
}

TEST_F(BcnSwba, EmaTemplatesRotateAndANewPeriodicityFollowsItsCountdown)
{
    wlan_vdev_up_cfg *cfg = wlan_vdev_up_cfg_get();
    cfg->bcn_maxpp = 3;
    cfg->ema_max_vap_cnt = 2;
    ap(0, kEmaTx);
    const char *ssids[3] = {"s0", "s1", "s2"};
    for (uint32_t i = 0; i < 3; i++)
        ASSERT_TRUE(bcn(0, beacon(ssids[i]), host::wmi_bcn_ema_word(3, i, i == 0, i == 2)));
    std::vector<std::string> seen;
    auto run = [&](uint32_t n) {
        for (uint32_t k = 0; k < n; k++) {
            alert(0x1);
            complete(0, 0);
            seen.push_back(ssid_of(g_handed.back().frame));
        }
    };
    run(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"s0", "s1", "s2", "s0"}));
    /* A set of two: announced for one beacon, then in force. */
    ASSERT_TRUE(bcn(0, beacon("n0"), host::wmi_bcn_ema_word(2, 0, true, false)));
    ASSERT_TRUE(bcn(0, beacon("n1"), host::wmi_bcn_ema_word(2, 1, false, true)));
    seen.clear();
    run(4);
    EXPECT_EQ(seen, (std::vector<std::string>{"n1", "n0", "n1", "n0"}));
}

TEST_F(BcnSwba, StuckBeaconCountsHealthAndStepsTheDtimCount)
{
    wlan_bcn_offld_switches_get()->health_count = 1;
    ap(0, 0, 3);
    ASSERT_TRUE(bcn(0, beacon()));
    alert(0x1); /* handed over, never completed */
    ASSERT_EQ(g_handed.size(), 1u);
    const uint32_t dtim0 = core_[0].dtim_count;
    std::vector<uint32_t> dtims;
    for (uint32_t k = 0; k < 5; k++) {
        advance_us(kBiUs);
        alert(0x1);
        dtims.push_back(core_[0].dtim_count);
        EXPECT_EQ(wlan_bcn_tx_state_get()->health, k < 4 ? 0u : 1u) << k;
    }
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(wlan_bcn_ctxt(vdev(0))->stuck_cnt, 5u);
    std::vector<uint32_t> want;
    uint32_t d = dtim0;
    for (uint32_t k = 0; k < 5; k++) {
        d = d == 0 ? 2 : d - 1;
        want.push_back(d);
    }
    EXPECT_EQ(dtims, want);
    /* Without health counting nothing moves. */
    wlan_bcn_offld_switches_get()->health_count = 0;
    advance_us(kBiUs);
    alert(0x1);
    EXPECT_EQ(wlan_bcn_tx_state_get()->health, 1u);
}

TEST_F(BcnSwba, RefusedHandOverIsCountedAndLogged)
{
    ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    /* MAC 0 is one of the soc's, so that its statistics count. */
    wal_soc *soc = wal_soc_get();
    const uint32_t pdevs = soc->num_pdevs;
    soc->num_pdevs = 1;
    const uint32_t mac_fail0 = wal_pdev_bcn_stats_get(0)->send_fail;
    g_send_result = -1;
    alert(0x1);
    alert(0x1);
    soc->num_pdevs = pdevs;
    const auto l = logs("WOW_RECV_MGMT frame_type = 0x%x");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[0], 0xFFFFFFFFu);
    EXPECT_EQ(wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats.send_fail, 2u);
    EXPECT_EQ(wal_pdev_bcn_stats_get(0)->send_fail, mac_fail0 + 2);
    EXPECT_EQ(wlan_bcn_tx_state_get()->consec_fail, 2u);
    bcn_ctxt *c = wlan_bcn_ctxt(vdev(0));
    /* The buffer stays with the context, free for the next alert. */
    EXPECT_NE(c->bcn_buf, nullptr);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_BUF_FREE);
    EXPECT_EQ(c->bcn_pending_count, 0u);
    g_send_result = 0;
    alert(0x1);
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(wlan_bcn_tx_state_get()->consec_fail, 0u);
}

TEST_F(BcnSwba, BeaconsThatNeverWentOutLeaveTheirSequenceNumbersToTheFirstThatDoes)
{
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    const uint16_t first = v->mgmt_seq;
    g_send_result = -1;
    alert(0x1);
    alert(0x1);
    EXPECT_EQ(v->mgmt_seq, first);
    g_send_result = 0;
    alert(0x1);
    complete(0, 0);
    alert(0x1);
    ASSERT_EQ(g_handed.size(), 2u);
    for (uint32_t k = 0; k < 2; k++) {
        ASSERT_GE(g_handed[k].frame.size(), 24u);
        EXPECT_EQ((g_handed[k].frame[22] | g_handed[k].frame[23] << 8) >> 4, first + (int)k) << "beacon " << k;
    }
}

TEST(BcnSeqUnused, OnlyTheNumberJustTakenGoesBack)
{
    struct row {
        const char *name;
        uint16_t counter;  /* the vdev's next number before the give-back */
        uint16_t seq_ctrl; /* the unsent frame's Sequence Control */
        uint16_t after;
    };
    const row rows[] = {
        {"the number just taken", 8, 7 << 4, 7},
        {"the fragment bits are not the number", 8, 7 << 4 | 0x3, 7},
        {"a later frame took the next number", 9, 7 << 4, 9},
        {"a number never taken", 7, 7 << 4, 7},
        {"the last number before the wrap", 0, 4095 << 4, 4095},
        {"the wrap already passed by another", 1, 4095 << 4, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlan_vdev v{};
        v.mgmt_seq = r.counter;
        wlan_frmgen_seq_ctrl_unused(&v, r.seq_ctrl);
        EXPECT_EQ(v.mgmt_seq, r.after);
    }
    wlan_frmgen_seq_ctrl_unused(nullptr, 0);
}

TEST_F(BcnSwba, DownWithABeaconInFlightFreesTheContextAtItsCompletion)
{
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    alert(0x1);
    wlan_bcn_ctxt_free(v);
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->flags & BCN_CTXT_F_RELEASED);
    /* A released context is not beaconed. */
    alert(0x1);
    EXPECT_EQ(g_handed.size(), 1u);
    wlan_beacon_tx_completion_handler(v, c->bcn_buf, 0, nullptr);
    EXPECT_EQ(v->bcn_ctxt, nullptr);
    uint32_t next = 0;
    const wlan_bcn_diag_ent *ring = wlan_bcn_diag_ring(&next);
    EXPECT_EQ(ring[0].released, 1u);
    EXPECT_EQ(ring[0].pending, 0u);
}

// A frame is counted in flight only through the vdev's own context as it
// is now: a pointer read before a vdev down on another thread freed the
// context (or before it was released), or another vdev's context, is
// refused and counts nothing, so nothing is built from a context that is
// back in its pool.
TEST_F(BcnSwba, AHoldCountsOnlyTheVdevsOwnContextAsItIsNow)
{
    wlan_vdev *v = ap(0);
    wlan_vdev *other = ap(1);
    enum kind { CURRENT, RELEASED, FREED, OTHER_VDEVS };
    struct row {
        const char *name;
        kind what;
        bool held;
    };
    for (const row &r : {row{"the vdev's context", CURRENT, true},
                         row{"released with a beacon in flight", RELEASED, false},
                         row{"freed by a vdev down after it was read", FREED, false},
                         row{"another vdev's context", OTHER_VDEVS, false}}) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(bcn(0, beacon()));
        ASSERT_TRUE(bcn(1, beacon()));
        bcn_ctxt *c = wlan_bcn_ctxt(v);
        ASSERT_NE(c, nullptr);
        if (r.what == RELEASED) {
            alert(0x1);
            ASSERT_EQ(g_handed.size(), 1u);
        }
        if (r.what == RELEASED || r.what == FREED)
            wlan_bcn_ctxt_free(v);
        const uint32_t before = r.what == FREED ? 0u : c->bcn_pending_count;
        EXPECT_EQ(wlan_bcn_ctxt_hold(r.what == OTHER_VDEVS ? other : v, c), r.held);
        if (r.what != FREED)
            EXPECT_EQ(c->bcn_pending_count, before + (r.held ? 1u : 0u));
        else
            EXPECT_EQ(wlan_bcn_ctxt(v), nullptr);
        if (r.held)
            EXPECT_FALSE(wlan_bcn_ctxt_unhold(v, c));
        if (r.what == RELEASED) {
            wlan_beacon_tx_completion_handler(v, c->bcn_buf, 0, nullptr);
            EXPECT_EQ(wlan_bcn_ctxt(v), nullptr) << "the beacon in flight freed it";
        }
        wlan_bcn_ctxt_free(v);
        wlan_bcn_ctxt_free(other);
        g_handed.clear();
    }
}

// A beacon whose completion comes before its hand-over returns leaves
// nothing in flight: the next alert has its buffer again, and a vdev down
// after it frees the context at once.
TEST_F(BcnSwba, ABeaconCompletedBeforeItsHandOverReturnsLeavesNothingInFlight)
{
    wlan_vdev *v = ap(0);
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    g_complete_in_send = true;
    for (uint32_t k = 0; k < 3; k++) {
        alert(0x1);
        ASSERT_EQ(g_handed.size(), k + 1) << "the buffer was free for alert " << k;
        EXPECT_EQ(c->bcn_pending_count, 0u);
        EXPECT_TRUE(c->flags & BCN_CTXT_F_BUF_FREE);
    }
    EXPECT_EQ(wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats.tx_ok, 3u);
    wlan_bcn_ctxt_free(v);
    EXPECT_EQ(v->bcn_ctxt, nullptr);
}

TEST_F(BcnSwba, HostGetsTheAlertOnlyWhenAVdevAsksForIt)
{
    ap(0);
    const uint32_t m[WLAN_BCN_MAP_WORDS_MAX] = {0x1};
    /* Before any template the host beacons. */
    EXPECT_EQ(wlan_beacon_swba_host_needed(dev_, m), 1u);
    ASSERT_TRUE(bcn(0, beacon()));
    EXPECT_EQ(wlan_beacon_swba_host_needed(dev_, m), 0u);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)));
    EXPECT_EQ(wlan_beacon_swba_host_needed(dev_, m), 1u);
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 2)));
    EXPECT_EQ(wlan_beacon_swba_host_needed(dev_, m), 0u);
    /* An id without a vdev ends the scan. */
    ASSERT_TRUE(cmd(host::WMI_HOST_CMD_BCN_OFFLOAD_CTRL, host::wmi_bcn_offload_ctrl_tlvs(0, 3)));
    const uint32_t m2[WLAN_BCN_MAP_WORDS_MAX] = {0x1 | 1u << 9};
    EXPECT_EQ(wlan_beacon_swba_host_needed(dev_, m2), 0u);
}

TEST_F(BcnSwba, CountdownWithoutBeaconsStepsTheSharedCount)
{
    ap(0);
    ap(1);
    uint32_t at = 0;
    ASSERT_TRUE(csa_bcn(0, 3, 0, &at));
    ASSERT_TRUE(bcn(1, beacon()));
    wlan_pmac_get(0)->csa_cur_sw_count = 2;
    wlan_beacon_tx_offload_swba_countdown(dev_, 0);
    auto ev = csa_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].switch_count, 1u);
    EXPECT_EQ(ev[0].vdev_ids, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(g_handed.empty());
}

TEST_F(BcnSwba, MarkUpdateSetsTheSlotsThatCarryTheVdev)
{
    wlan_vdev *tx = ap(0, 0x2);
    wlan_vdev *m = ap(1, 0x4);
    m->vdevid_trans = 0;
    ASSERT_TRUE(bcn(0, beacon()));
    bcn_ctxt *c = wlan_bcn_ctxt(tx);
    c->slots[0].flags = 0;
    wlan_beacon_tmpl_mark_update(m, 1, 1);
    EXPECT_EQ(c->slots[0].flags, 0u); /* slot 0 does not carry vdev 1 */
    c->slots[0].nontx_map = 1u << 1;
    wlan_beacon_tmpl_mark_update(m, 1, 1);
    EXPECT_EQ(c->slots[0].flags, 1u << 4);
    wlan_beacon_tmpl_mark_update(m, 2, 1);
    EXPECT_EQ(c->slots[0].flags, 1u << 4 | 1u << 5 | 1u << 6);
    wlan_beacon_tmpl_mark_update(tx, 0, 1);
    wlan_beacon_tmpl_mark_update(tx, 1, 0);
    EXPECT_EQ(c->slots[0].flags, 1u << 3 | 1u << 5 | 1u << 6);
}

TEST(BcnMlBpcc, ChangeCountGoesWhereThePresenceBitsSay)
{
    struct {
        uint8_t len, presence;
        int at; /* -1: nothing written */
    } const cases[] = {
        {20, 0x20, 12}, {20, 0x30, 13}, {20, 0x10, -1}, {1, 0x20, -1}, {11, 0x20, 12}, {10, 0x20, -1}, {11, 0x30, -1}};
    for (const auto &k : cases) {
        uint8_t e[32] = {255, k.len, 107, k.presence};
        uint8_t want[32];
        memcpy(want, e, sizeof(e));
        if (k.at >= 0)
            want[k.at] = 9;
        wlan_ml_set_bpcc(e, 9);
        EXPECT_EQ(memcmp(e, want, sizeof(e)), 0) << (int)k.len << " " << (int)k.presence;
    }
}

}  // namespace
