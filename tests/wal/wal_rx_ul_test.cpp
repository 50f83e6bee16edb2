// Each user of a received PPDU updates its station, and the stations'
// uplink queue depths are kept: the per-user updates on crafted records,
// and the queue depths through trigger-based responses that the hardware
// model's stations write into the receive status.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/phy.h"
#include "chips/int/tx_mpdu.h"
#include "hw/hw_air.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_tb_resp.h"
#include "kora/kora_sim.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_pcss.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/util/ring_if.h"
#include "sched/ratectrl.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_ul_tpc.h"
#include "tests/support/air_uplink.h"
#include "tests/support/mlo_host_cap.h"
#include "tests/support/mlo_ipc_far_end.h"
#include "tests/support/timer_thread.h"
#include "tests/support/trigger_ring.h"
#include "tests/support/tx_isr_double.h"
#include "tests/support/ul_fdrssi_report.h"
#include "tests/support/wal_rx_user_entry_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_dev.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev_reports.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_rx_ul_fdrssi.h"
#include "wal/wal_rx_ul_stats.h"
#include "wal/wal_rx_user.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_thread.h"

namespace {

using namespace wal_test;
using hw_tb_resp::station;

const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kStaMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kSta2Mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x66};

struct evt_count {
    uint32_t data = 0, trig = 0;
};
evt_count g_evts;

void count_event(wal_peer *, wal_peer_event *evt)
{
    uint64_t id;
    memcpy(&id, evt, 8);
    if (id == WAL_RX_PEER_EVT_DATA)
        g_evts.data++;
    if (id == WAL_RX_PEER_EVT_TRIG)
        g_evts.trig++;
}

class WalRxUl : public WalSocTest {
protected:
    void configure() override { peer_records_configure(*this); }
    /* "WLAN BE" (0), "WLAN RT0" (1), the events' thread (2) and
     * "WLAN_SCHED0" (8) are stand-ins whose queues the tests read. */
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", 513}, {1, "fake", 513}, {kEvtThread, "fake", 513}, {kSchedThread, "fake", 513}};
    }
    static constexpr uint32_t kEvtThread = 2, kSchedThread = 8;
    /* Runs the peer events queued for the events' thread; the other
     * messages of that thread are dropped. */
    void pump()
    {
        for (msg &m : threads.take(kEvtThread))
            if (m.id == WAL_PEER_EVT_MSG_ID)
                on_thread(kEvtThread,
                          [&] { wal_peer_event_msg_hdlr(nullptr, m.payload.data(), (uint16_t)m.payload.size()); });
    }
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        ASSERT_TRUE(hw_rx_status::install());
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(wal_peer_alloc(ap, &sta[0], kStaMac, nullptr, this, 0, pdev), 0u);
        ASSERT_EQ(wal_peer_alloc(ap, &sta[1], kSta2Mac, nullptr, this, 0, pdev), 0u);
        for (uint32_t i = 0; i < 2; i++) {
            ast[i] = wal_ast_find_index(pdev, i == 0 ? kStaMac : kSta2Mac);
            ASSERT_NE(ast[i], 0xFFFFu);
            qcache_peer *q = _wal_get_qcache_peer(sta[i]->sw_peer_id);
            ASSERT_NE(q, nullptr);
            /* authorised: the station's data is taken */
            __atomic_fetch_or(&q->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
            ASSERT_EQ(wal_peer_update_event_registration(
                          sta[i], nullptr, count_event, WAL_RX_PEER_EVT_DATA | WAL_RX_PEER_EVT_TRIG, kEvtThread),
                      0u);
        }
        wal_rx_ul_reset();
        wal_rx_user_reset();
        g_evts = {};
        ASSERT_TRUE(wal_tx_selfgen_attach(pdev, 4, 256, 8));
    }
    void TearDown() override
    {
        for (wal_peer *p : sta)
            if (p != nullptr) {
                (void)wal_peer_unregister_event(p, nullptr, count_event);
                peer_unwind(p);
            }
        if (ap != nullptr) {
            ap->peer_head = ap->peer_tail = nullptr;
            wal_vdev_detach(ap);
        }
        WalSocTest::TearDown();
        hw_rx_status::uninstall();
        platform_mem_region_reset();
        peer_create_restore();
        kora_sim::set_virtual_clock(false);
    }

    /* A trigger descriptor of type for two users, as the transmit path
     * keeps it, and the trigger that names it. */
    hw_tb_resp::trigger trigger(uint32_t type, uint32_t extra_word = 0)
    {
        /* The trigger before is complete: its descriptor goes back. */
        if (desc != nullptr)
            wal_tx_selfgen_desc_free(pdev, desc, 0);
        wal_tx_selfgen_seq sg{};
        sg.num_users = 2;
        wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_alloc(pdev, &sg, 0, type);
        EXPECT_NE(d, nullptr);
        d->trig_word |= extra_word;
        desc = d;
        hw_tb_resp::trigger t;
        t.type = type;
        t.desc_index = (uint8_t)wal_tx_selfgen_desc_index(pdev, d);
        t.check = (uint8_t)d->id;
        t.tsf = tsf += 1000;
        return t;
    }
    /* The response is written and processed as the status interrupt's work. */
    void answer(const hw_tb_resp::trigger &t, const std::vector<station> &s)
    {
        ASSERT_TRUE(hw_tb_resp::answer(t, s));
        (void)wal_rx_status_dsr(pdev);
        pump();
    }
    void answer_users(const hw_tb_resp::trigger &t, const std::vector<hw_rx_status::tb_user> &u, uint8_t bw = 0)
    {
        hw_rx_status::air_rx rx;
        rx.tb_users = u;
        rx.tsf = t.tsf;
        rx.frame = std::vector<uint8_t>(30, 0);
        rx.has_phy = true;
        rx.phy.preamble = 4, rx.phy.he_format = 3;
        rx.phy.bw = bw;
        ASSERT_TRUE(hw_rx_status::air_ppdu(rx));
        (void)wal_rx_status_dsr(pdev);
        pump();
    }
    station st(uint32_t i) const
    {
        station s;
        s.ast_index = ast[i];
        return s;
    }
    uint16_t id(uint32_t i) const { return sta[i]->sw_peer_id; }
    /* The manual uplink OFDMA reports queued for the scheduler thread (its
     * other messages dropped). */
    std::vector<msg> reports()
    {
        std::vector<msg> out;
        for (msg &m : threads.take(wal_rx_manual_ul_thread(pdev)))
            if (m.id == WAL_RX_MANUAL_UL_MSG_ID)
                out.push_back(m);
        return out;
    }
    const ul_tid_state *rec(uint32_t i, uint32_t ac) const
    {
        const peer_ul_state *s = wal_rx_ul_state_of(id(i));
        return s != nullptr ? s->ac[ac] : nullptr;
    }
    static void advance_ms(uint32_t ms) { kora_sim::advance_ticks((uint64_t)ms * 19200u); }

    /* A record of one data user of station i (sw_peer_id as the walk
     * found it) for the direct per-user updates. */
    wal_rx_ppdu_status one_user(int i, uint16_t fc, uint32_t dur)
    {
        wal_rx_ppdu_status r{};
        r.ppdu_dur_us = dur;
        r.phy_err_code = WAL_RX_PHY_ERR_NONE;
        r.user_mask = 1;
        r.n_users = 1;
        wal_rx_ppdu_user &u = r.users[0];
        u.sw_peer_id = i < 0 ? (uint16_t)0xFFFF : id((uint32_t)i);
        u.fc_field = fc;
        u.valid = WAL_RX_UV_FC;
        u.mpdu_counts = 1u << 14;
        r.peers[0] = i < 0 ? nullptr : sta[i];
        return r;
    }

    wal_vdev *ap = nullptr;
    wal_peer *sta[2] = {};
    uint16_t ast[2] = {0xFFFF, 0xFFFF};
    wal_tx_selfgen_desc *desc = nullptr;
    uint64_t tsf = 0;
};

/* ---- the per-user updates --------------------------------------------------------------- */

TEST_F(WalRxUl, AManagementFrameAboveTheLongestDurationAddsNoAirtime)
{
    const wal_rx_user_pdev_stats before = *wal_rx_user_pdev_stats_get(pdev);
    wal_rx_ppdu_status r = one_user(0, 0x00D0, 64001);
    wal_rx_ppdu_user_update(pdev, &r, 0);
    const wal_rx_user_pdev_stats &now = *wal_rx_user_pdev_stats_get(pdev);
    EXPECT_EQ(r.ppdu_dur_us, 0u);
    EXPECT_EQ(now.airtime_us, before.airtime_us);
    EXPECT_EQ(now.overall_non_ac_dur_ul, before.overall_non_ac_dur_ul);
    wal_rx_ppdu_status m = one_user(0, 0x00D0, 64000);
    wal_rx_ppdu_user_update(pdev, &m, 0);
    EXPECT_EQ(now.airtime_us - before.airtime_us, 64000u) << "64000 us still counts";
    EXPECT_EQ(now.overall_non_ac_dur_ul - before.overall_non_ac_dur_ul, 64000u);
}

TEST_F(WalRxUl, UplinkAirtimeUnitsAndTheEffectiveAcLimit)
{
    const struct {
        uint32_t dur; /* the PPDU's; 80 us are added */
        uint32_t start;
        uint32_t units;
        uint32_t effective;
    } rows[] = {
        {69, 0, 1, 0},     /* 149 us */
        {71, 0, 2, 0},     /* 151 us */
        {19, 0, 1, 0},     /* 99 us */
        {0, 0, 1, 0},      /* 80 us */
        {920, 195, 10, 1}, /* 1000 us: 195 -> 205 crosses 200 */
        {920, 201, 10, 0}, /* already above */
        {920, 190, 10, 0}, /* 190 -> 200 does not exceed it */
    };
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    for (const auto &k : rows) {
        SCOPED_TRACE(k.dur);
        sta[0]->sched_pmlo_est[WAL_RX_UL_AC_BE] = 0xABCD0000u | k.start;
        const uint32_t eff = ps->n_effective_ul_ac[WAL_RX_UL_AC_BE];
        const uint32_t dur0 = ps->overall_dur_ac_ul[WAL_RX_UL_AC_BE];
        wal_rx_ppdu_status r = one_user(0, 0x0008, k.dur);
        wal_rx_ppdu_user_update(pdev, &r, 0);
        EXPECT_EQ(wal_rx_ul_units(sta[0]->sched_pmlo_est[WAL_RX_UL_AC_BE]) - k.start, k.units);
        EXPECT_EQ(sta[0]->sched_pmlo_est[WAL_RX_UL_AC_BE] >> 16, 0xABCDu) << "the upper half is kept";
        EXPECT_EQ(ps->n_effective_ul_ac[WAL_RX_UL_AC_BE] - eff, k.effective);
        EXPECT_EQ(ps->overall_dur_ac_ul[WAL_RX_UL_AC_BE] - dur0, k.dur + 80);
    }
}

TEST_F(WalRxUl, AUserWithoutAnAddressEntryGrowsOnlyTheSocCounters)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    const uint32_t ok0 = ps->mpdu_ok;
    const uint32_t pmlo = sta[0]->sched_pmlo_est[0];
    wal_rx_ppdu_status r = one_user(-1, 0x0088, 300);
    r.users[0].valid |= WAL_RX_UV_QOS | WAL_RX_UV_TRIG_RESP;
    r.users[0].mpdu_counts = 3u << 14;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    pump();
    EXPECT_EQ(ps->mpdu_ok - ok0, 3u);
    EXPECT_EQ(g_evts.data + g_evts.trig, 0u) << "no peer events";
    EXPECT_EQ(sta[0]->sched_pmlo_est[0], pmlo);
    EXPECT_EQ(wal_rx_ul_stats_get()->updates, 0u) << "no per-peer uplink update";
    /* The same frame of a known station reaches its peer. */
    pump();
    EXPECT_EQ(g_evts.data + g_evts.trig, 0u);
    wal_rx_ppdu_status k = one_user(0, 0x0088, 300);
    wal_rx_ppdu_user_update(pdev, &k, 0);
    pump();
    EXPECT_EQ(g_evts.data, 1u);
}

TEST_F(WalRxUl, TheErrorCountReturnsToZeroWithReceivedMpdus)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    ps->rx_err_cnt = 0;
    wal_rx_ppdu_status f = one_user(0, 0x0008, 100);
    f.users[0].mpdu_counts = 7u << 23;
    wal_rx_ppdu_user_update(pdev, &f, 0);
    EXPECT_EQ(ps->rx_err_cnt, 7u);
    wal_rx_ppdu_status ok = one_user(0, 0x0008, 100);
    ok.users[0].mpdu_counts = 3u << 14;
    wal_rx_ppdu_user_update(pdev, &ok, 0);
    EXPECT_EQ(ps->rx_err_cnt, 0u);
}

TEST_F(WalRxUl, AQosDataFrameOfTidTwelveCountsInAcZero)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    const uint32_t row = ps->ac_mpdus[0];
    wal_rx_ppdu_status r = one_user(0, 0x0088, 100);
    r.users[0].valid |= WAL_RX_UV_QOS;
    r.users[0].qos_control_field = 12;
    r.users[0].mpdu_counts = 2u << 14;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    EXPECT_EQ(ps->ac_mpdus[0] - row, 2u);
    EXPECT_EQ(wal_rx_ul_units(sta[0]->sched_pmlo_est[0]), 2u);
}

TEST_F(WalRxUl, ATriggerResponseWithOnlyAnEospBitmapGetsTheTriggerEvent)
{
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
    hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(0)})[0];
    u.qos_valid = false;
    u.tid_bitmap = 0;
    u.eosp_bitmap = 0x1;
    answer_users(t, {u});
    EXPECT_EQ(g_evts.trig, 1u);
    /* Neither bitmap and no QoS Control: no event. */
    u.eosp_bitmap = 0;
    answer_users(trigger(hw_tb_resp::TRIG_BASIC), {u});
    EXPECT_EQ(g_evts.trig, 1u);
}

TEST_F(WalRxUl, APhyErrorIsLoggedForItsFrameClassesMaskAndAlwaysForABeacon)
{
    const char *fmt = "RX PhyErr: dev=%d, pkt_type=%x, err=%x, rx_err_cnt=%x";
    auto logged = [&](uint16_t fc, uint32_t err) {
        const uint32_t seq = wlan_log_mem_written();
        wal_rx_ppdu_status r = one_user(0, fc, 100);
        r.phy_err_code = err;
        wal_rx_ppdu_user_update(pdev, &r, 0);
        uint32_t n = 0;
        for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec rec;
            if (wlan_log_mem_read(i, &rec) && strcmp(wlan_log_desc_at(rec.desc_index)->fmt, fmt) == 0)
                n++;
        }
        return n;
    };
    EXPECT_EQ(logged(0x0080, 5), 1u) << "a beacon, whatever the masks hold";
    EXPECT_EQ(logged(0x0008, 5), 0u) << "a data frame with its class's mask clear";
    g_wal_rx_phyerr_dbg_mask[WAL_RX_FC_DATA] = 1ull << 5;
    EXPECT_EQ(logged(0x0008, 5), 1u);
    EXPECT_EQ(logged(0x0008, 6), 0u) << "another error code";
    EXPECT_EQ(logged(0x00D0, 5), 0u) << "a management frame: its own mask";
    EXPECT_EQ(logged(0x0008, WAL_RX_PHY_ERR_NONE), 0u);
    g_wal_rx_phyerr_dbg_mask[WAL_RX_FC_DATA] = 0;
}

TEST_F(WalRxUl, TheFirstTwoUsersMoveTheVdevsAverageRssiAnEighthTowardsThePpdus)
{
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    ps->vdev_avg_rssi[ap->vdev_id] = 0;
    wal_rx_ppdu_status r = one_user(0, 0x0008, 100);
    r.rssi = -40;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    EXPECT_EQ(ps->vdev_avg_rssi[ap->vdev_id], -5);
    r.users_done = 1;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    EXPECT_EQ(ps->vdev_avg_rssi[ap->vdev_id], -9) << "-5 + (-40 >> 3) - (-5 >> 3)";
    r.users_done = 2;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    EXPECT_EQ(ps->vdev_avg_rssi[ap->vdev_id], -9) << "the third user leaves it";
}

TEST_F(WalRxUl, FlagWordBSortsAFramesMpdusAndMsdusIntoItsAcsPairs)
{
    const struct {
        uint16_t flags_b;
        int row; /* -1: neither */
    } rows[] = {{0x1, 0}, {0x1 | 0x4, -1}, {0x8, 1}, {0x10, 1}, {0x0, -1}, {0x2, -1}};
    wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.flags_b);
        uint32_t mpdus[2], msdus[2];
        for (int k = 0; k < 2; k++)
            mpdus[k] = ps->ac_pair_mpdus[k][WAL_RX_UL_AC_VI], msdus[k] = ps->ac_pair_msdus[k][WAL_RX_UL_AC_VI];
        wal_rx_ppdu_status f = one_user(0, 0x0088, 100);
        f.users[0].valid |= WAL_RX_UV_QOS;
        f.users[0].qos_control_field = 5; /* VI */
        f.users[0].mpdu_counts = 3u << 14;
        f.users[0].msdu_cnt[0] = 4, f.users[0].msdu_cnt[3] = 2;
        f.users[0].flags_b = r.flags_b;
        wal_rx_ppdu_user_update(pdev, &f, 0);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(ps->ac_pair_mpdus[k][WAL_RX_UL_AC_VI] - mpdus[k], r.row == k ? 3u : 0u) << k;
            EXPECT_EQ(ps->ac_pair_msdus[k][WAL_RX_UL_AC_VI] - msdus[k], r.row == k ? 6u : 0u) << k;
        }
    }
}

TEST_F(WalRxUl, TheThirdChangedSequenceNumberInARowEndsTheTracking)
{
    g_wal_rx_mpdu_track = {1, 1, 1};
    uint16_t seq = 100;
    auto frame = [&](uint16_t s) {
        wal_rx_ppdu_status r = one_user(0, 0x0008, 100);
        r.users[0].seq_ctrl = (uint16_t)(s << 4);
        wal_rx_ppdu_user_update(pdev, &r, 0);
    };
    frame(seq);
    frame(++seq);
    frame(seq); /* unchanged: the count starts again */
    frame(++seq);
    frame(++seq);
    EXPECT_EQ(g_wal_rx_mpdu_track.tracking, 1u);
    EXPECT_EQ(wal_rx_user_pdev_stats_get(pdev)->last_seq, seq);
    frame(++seq);
    EXPECT_EQ(g_wal_rx_mpdu_track.tracking, 0u);
    /* With the switch off the number is only kept. */
    g_wal_rx_mpdu_track = {1, 0, 1};
    for (int i = 0; i < 4; i++)
        frame(++seq);
    EXPECT_EQ(g_wal_rx_mpdu_track.tracking, 1u);
    g_wal_rx_mpdu_track = {};
}

/* ---- queue depths through answered triggers -------------------------------------------- */

TEST_F(WalRxUl, QueueSizeBytesOfABsrpResponseAreStoredWhole)
{
    station s = st(0);
    s.queue[0] = 1008; /* Queue Size 0x3F, scale 0 */
    s.queue[6] = 300000;
    answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
    ASSERT_NE(rec(0, WAL_RX_UL_AC_BE), nullptr);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 1008u);
    EXPECT_EQ(wal_rx_ul_ac_qdepth(id(0), WAL_RX_UL_AC_VO), wal_rx_ul_qsize_decode(hw_tb_resp::qsize_byte(300000)));
    const peer_ul_state *p = wal_rx_ul_state_of(id(0));
    EXPECT_EQ(p->ul_resp_type, UL_RESP_BSRP);
    EXPECT_EQ(p->ul_ofdma_estimated_max_ppdu_bytes, 0u) << "a BSRP response leaves the estimate";
    EXPECT_EQ(p->bsr_reported_acs & 0x9u, 0x9u);
    /* 0xFF is unknown: the TID keeps its value. */
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
    hw_rx_status::tb_user u = hw_tb_resp::users(t, {s})[0];
    u.qsize[0] = 0xFF;
    answer_users(t, {u});
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 1008u);
}

/* The categories a station's answer reports are marked on its peer,
 * where the scheduler counts the polls that leave some silent; a later
 * answer adds its own. */
TEST_F(WalRxUl, TheCategoriesAStationReportsAreMarkedForItsPollCount)
{
    wal_peer *peer = wal_get_qcache_peer(id(0))->peer;
    ASSERT_NE(peer, nullptr);
    peer->sched_bsr_ac_bmap = 0;
    station s = st(0);
    s.queue[0] = 1008;   /* BE */
    s.queue[6] = 300000; /* VO */
    answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
    EXPECT_EQ(peer->sched_bsr_ac_bmap, 1u << WAL_RX_UL_AC_BE | 1u << WAL_RX_UL_AC_VO);
    station v = st(0);
    v.queue[4] = 2000; /* VI */
    answer(trigger(hw_tb_resp::TRIG_BSRP), {v});
    EXPECT_EQ(peer->sched_bsr_ac_bmap, 1u << WAL_RX_UL_AC_BE | 1u << WAL_RX_UL_AC_VI | 1u << WAL_RX_UL_AC_VO);
    peer->sched_bsr_ac_bmap = 0;
}

/* The air's stations answer a Trigger the radio sends by themselves: the
 * Trigger's PPDU names its descriptor, and the answer the firmware reaps
 * names it back for each station the Trigger named, with what the
 * station holds and, for a Basic Trigger, its data, whose HT Control
 * carries its power headroom; a silent station and one the Trigger does
 * not name stay out. */
TEST_F(WalRxUl, StationsOfTheAirAnswerTheTriggersThatNameThem)
{
    hw_air::reset();
    const uint8_t *macs[2] = {kStaMac, kSta2Mac};
    for (uint32_t i = 0; i < 2; i++)
        air_uplink::place_with_aid(macs[i], kApMac, (uint16_t)(1 + i));
    ASSERT_TRUE(hw_air::set_uplink(kStaMac, 17, false));
    ASSERT_TRUE(hw_air::set_ul_queue(kStaMac, 0, 1008));
    ASSERT_TRUE(hw_air::set_ul_queue(kSta2Mac, 6, 4000));
    struct row {
        const char *what;
        uint32_t type;
        std::vector<uint16_t> aids;
        bool silent2, names_desc;
        uint32_t answered; /* bit per station */
        uint32_t queue_sta0, queue_sta2;
        bool headroom0; /* the first station's data carries its headroom */
    };
    const std::vector<row> rows = {
        {"a BSRP to both", hw_tb_resp::TRIG_BSRP, {1, 2}, false, true, 0x3, 1008, 4000, false},
        {"a BSRP naming no descriptor", hw_tb_resp::TRIG_BSRP, {1, 2}, false, false, 0, 1008, 4000, false},
        {"a Basic Trigger to the first", hw_tb_resp::TRIG_BASIC, {1}, false, true, 0x1, 0, 4000, true},
        {"a Basic Trigger to both, the second silent", hw_tb_resp::TRIG_BASIC, {1, 2}, true, true, 0x1, 0, 4000, false},
        {"a Basic Trigger to the second", hw_tb_resp::TRIG_BASIC, {2}, false, true, 0x2, 0, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(hw_air::silence(kSta2Mac, r.silent2));
        const hw_tb_resp::trigger t = trigger(r.type);
        const wal_rx_ul_stats before = *wal_rx_ul_stats_get();
        const uint32_t answers = hw_air::tb_answers();
        hw_air::tx_frame f;
        f.bytes = air_uplink::trigger(kApMac, r.type, 2, r.aids);
        if (r.names_desc)
            f.trig_desc =
                TX_PPDU_HDR_TRIG_DESC_VALID | t.desc_index | (uint32_t)t.check << TX_PPDU_HDR_TRIG_DESC_CHECK_SHIFT;
        hw_air::transmitted(f);
        (void)wal_rx_status_dsr(pdev);
        pump();
        EXPECT_EQ(hw_air::tb_answers(), answers + (r.answered != 0 ? 1u : 0u));
        EXPECT_EQ(wal_rx_ul_stats_get()->trig_check_mismatch, before.trig_check_mismatch);
        /* The PPDU's users in the Trigger's order, each named answered. */
        uint32_t user = 0;
        for (uint32_t i = 0; i < 2; i++) {
            if (!(r.answered & (1u << i)))
                continue;
            EXPECT_EQ(wal_rx_ul_trig_user_resp(pdev, desc, user) & 1u, 1u) << i;
            const uint32_t uph = wal_rx_ul_trig_user_uph(pdev, desc, user);
            EXPECT_EQ(uph & 0x3FE00u, i == 0 && r.headroom0 ? (1u << 9 | 17u << 10) : 0u) << "headroom of " << i;
            user++;
        }
        EXPECT_EQ(wal_rx_ul_trig_user_resp(pdev, desc, user) & 1u, 0u) << "no further user";
        EXPECT_EQ(hw_air::ul_queue_of(kStaMac, 0), r.queue_sta0);
        EXPECT_EQ(hw_air::ul_queue_of(kSta2Mac, 6), r.queue_sta2);
        if (r.type == hw_tb_resp::TRIG_BASIC)
            EXPECT_EQ(wal_rx_ul_stats_get()->smart_updates - before.smart_updates,
                      (uint32_t)__builtin_popcount(r.answered));
    }
    /* What the BSRP reported stays the stations' queue depths. */
    ASSERT_NE(rec(0, WAL_RX_UL_AC_BE), nullptr);
    EXPECT_EQ(wal_rx_ul_state_of(id(1))->ul_resp_type, UL_RESP_BASIC);
    hw_air::reset();
}

TEST_F(WalRxUl, ABasicTriggerResponseStoresTheQueueLessWhatItCarried)
{
    station s = st(0);
    s.queue[0] = 4096;
    s.sent_bytes = 1500; /* quantises to 1536 */
    answer(trigger(hw_tb_resp::TRIG_BASIC), {s, st(1)});
    EXPECT_EQ(wal_rx_ul_ac_qdepth(id(0), WAL_RX_UL_AC_BE), 4096u - 1536u);
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->ul_resp_type, UL_RESP_BASIC);
    EXPECT_EQ(wal_rx_ul_trig_user_resp(pdev, desc, 0) & 1u, 1u) << "the user's response is marked";
    EXPECT_EQ(wal_rx_ul_stats_get()->smart_updates, 2u);
}

TEST_F(WalRxUl, ABsrOfAllTidsSpreadsQueueSizeAllOverTheFourAcs)
{
    station s = st(0);
    s.bsr = true;
    s.qos_null_only = true;
    s.queue[0] = 40000; /* Queue Size All 157 of 256 bytes */
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
    hw_rx_status::tb_user u = hw_tb_resp::users(t, {s})[0];
    u.tid_bitmap = 0;                 /* no Queue Size in a QoS Control */
    u.ht_control_null |= 0x55u << 16; /* Queue Size High is ignored */
    answer_users(t, {u});
    for (uint32_t ac = 0; ac < 4; ac++) {
        SCOPED_TRACE(ac);
        ASSERT_NE(rec(0, ac), nullptr);
        EXPECT_EQ(rec(0, ac)->bytes_ac, 256u * 157u / 4u);
    }
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->bsr_ctrl_qsize_valid_ac_bitmask, 0xFu);
}

TEST_F(WalRxUl, ABsrWithAnotherDeltaTidSetsOnlyTheAciHighAc)
{
    /* First every AC holds a BSR value. */
    station s = st(0);
    s.bsr = true;
    s.qos_null_only = true;
    s.queue[0] = 8000;
    answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
    ASSERT_NE(rec(0, WAL_RX_UL_AC_VI), nullptr);
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
    hw_rx_status::tb_user u = hw_tb_resp::users(t, {s})[0];
    /* ACI bitmap 0, Delta TID 1, ACI High 2 (VI), scale 1, Queue Size High 7, All 99. */
    u.ht_control_null = 3u | 3u << 2 | 1u << 10 | 2u << 12 | 1u << 14 | 7u << 16 | 99u << 24;
    answer_users(t, {u});
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_VI)->bytes_ac, 256u * 7u);
    for (uint32_t ac : {WAL_RX_UL_AC_BE, WAL_RX_UL_AC_BK, WAL_RX_UL_AC_VO})
        EXPECT_EQ(rec(0, ac)->bytes_ac, 0u) << ac;
}

TEST_F(WalRxUl, ThePpduEstimateDecaysAfterAPaddedPpduWithQueueLeft)
{
    station s = st(0);
    s.queue[0] = 20000;
    s.sent_bytes = 9000;
    answer(trigger(hw_tb_resp::TRIG_BASIC), {s});
    peer_ul_state *p = wal_rx_ul_state_of(id(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ul_ofdma_estimated_max_ppdu_bytes, 9000u) << "a larger PPDU raises it at once";
    p->ul_ofdma_estimated_max_ppdu_bytes = 8000;
    s.sent_bytes = 3000;
    s.mpdus = 2;         /* average MPDU 1500 */
    s.null_delims = 413; /* 1652 bytes of padding: at least 110 % */
    s.queue[0] = 8000;   /* 5000 left: more than one MPDU */
    answer(trigger(hw_tb_resp::TRIG_BASIC), {s});
    EXPECT_EQ(p->ul_ofdma_estimated_max_ppdu_bytes, 7600u);
    /* Too little padding: unchanged. */
    s.null_delims = 400;
    answer(trigger(hw_tb_resp::TRIG_BASIC), {s});
    EXPECT_EQ(p->ul_ofdma_estimated_max_ppdu_bytes, 7600u);
    /* No MPDU length (no bytes counted): the padding step is skipped. */
    s.sent_bytes = 0;
    s.null_delims = 50;
    answer(trigger(hw_tb_resp::TRIG_BASIC), {s});
    EXPECT_EQ(p->average_mpdu_len, 0u);
}

TEST_F(WalRxUl, ZeroReportsPastTheTimeoutDoubleItOncePerPpdu)
{
    station s = st(0);
    s.queue[0] = 2000;
    answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
    ASSERT_NE(rec(0, WAL_RX_UL_AC_BE), nullptr);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bsr_timeout, 20u);
    /* A zero Queue Size and a zero BSR for BE in each PPDU. */
    const hw_tb_resp::trigger t0 = trigger(hw_tb_resp::TRIG_BSRP);
    hw_rx_status::tb_user u = hw_tb_resp::users(t0, {s})[0];
    u.qsize[0] = 0;
    u.ht_null_valid = true;
    u.ht_control_null = 3u | 3u << 2 | 1u << 6 | 0u << 24;
    uint32_t want = 20;
    for (uint32_t i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        advance_ms(want + 5);
        const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
        u.ul_rate_info = 1u << 30 | t.desc_index | (uint32_t)t.check << 8;
        answer_users(t, {u});
        want = want * 2 > 2000 ? 2000 : want * 2;
        EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bsr_timeout, want);
    }
    EXPECT_EQ(want, 2000u);
}

TEST_F(WalRxUl, ADescriptorIndexOrCheckByteOfAStationIsBounded)
{
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
    hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(0)})[0];
    const uint32_t before = wal_rx_ul_stats_get()->trig_check_mismatch;
    u.ul_rate_info = 1u << 30 | 0xFF | (uint32_t)t.check << 8; /* past the pool */
    answer_users(t, {u});
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->ul_resp_type, UL_RESP_HE) << "no descriptor";
    EXPECT_EQ(wal_rx_ul_stats_get()->trig_check_mismatch, before) << "no descriptor is named there";
    u.ul_rate_info = 1u << 30 | t.desc_index | (uint32_t)(uint8_t)(t.check + 1) << 8;
    answer_users(t, {u});
    /* Each user's descriptor is looked up by several steps of the PPDU;
     * the refusal counts once. */
    EXPECT_EQ(wal_rx_ul_stats_get()->trig_check_mismatch, before + 1);
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->ul_resp_type, UL_RESP_HE);
}

TEST_F(WalRxUl, TheAControlListGivesTheUserItsPowerHeadroomAndIsBounded)
{
    const struct {
        const char *what;
        uint32_t ht;
        uint32_t uph; /* bit 9 and the headroom at bits 10-17 */
        uint32_t refused;
    } rows[] = {
        {"UL power headroom first", 3u | 4u << 2 | 0xA5u << 6, 1u << 9 | 0xA5u << 10, 0},
        {"after a 12-bit control", 3u | 1u << 2 | 4u << 18 | 0x3Cu << 22, 1u << 9 | 0x3Cu << 10, 0},
        {"control ID 2 ends the walk", 3u | 2u << 2 | 4u << 6 | 0xFFu << 10, 0, 0},
        {"one 26-bit control fills the field", 3u | 0u << 2, 0, 0},
        {"a control running past the field", 3u | 7u << 2 | 0u << 12, 0, 1},
        {"not the HE variant", 1u | 4u << 2 | 0xA5u << 6, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
        hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(0)})[0];
        u.ht_valid = true;
        u.ht_control = r.ht;
        const uint32_t refused0 = wal_rx_ul_stats_get()->acs_refused;
        answer_users(t, {u});
        EXPECT_EQ(wal_rx_ul_trig_user_uph(pdev, desc, 0) & (0x1FFu << 9), r.uph);
        EXPECT_EQ(wal_rx_ul_stats_get()->acs_refused - refused0, r.refused);
    }
}

/* A user's power headroom goes into the descriptor's entry that names its
 * station, as its answer record does, whatever place the PPDU gives it:
 * the PPDU may list its users in another order than the Trigger, and
 * leaves out a station that did not answer. */
TEST_F(WalRxUl, APowerHeadroomGoesToTheEntryOfTheStationThatSentIt)
{
    struct row {
        const char *what;
        uint16_t entry_id[2];         /* the descriptor's entries, in the Trigger's order */
        std::vector<uint32_t> answer; /* the PPDU's users: the station index of each */
        uint32_t uph[2];              /* bits 9-17 of each entry after the answer */
    };
    const uint16_t a = id(0), b = id(1);
    const uint8_t headroom[2] = {5, 9};
    const auto has = [](uint32_t hr) { return 1u << 9 | hr << 10; };
    const row rows[] = {
        {"in the Trigger's order", {a, b}, {0, 1}, {has(5), has(9)}},
        {"the reverse of the Trigger's order", {b, a}, {0, 1}, {has(9), has(5)}},
        {"the Trigger's first station silent", {b, a}, {0}, {0, has(5)}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
        ASSERT_EQ(desc->num_users, 2u);
        wal_rx_ul_trig_user_clear(pdev, desc);
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_NE(desc->user_buf[i], nullptr);
            memset(desc->user_buf[i], 0, WAL_SELFGEN_USER_BUF_LEN);
            desc->user_buf[i][0] = (uint8_t)r.entry_id[i];
            desc->user_buf[i][1] = (uint8_t)(r.entry_id[i] >> 8);
        }
        std::vector<hw_rx_status::tb_user> users;
        for (uint32_t s : r.answer) {
            hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(s)})[0];
            u.ht_valid = true;
            u.ht_control = 3u | 4u << 2 | (uint32_t)headroom[s] << 6;
            users.push_back(u);
        }
        answer_users(t, users);
        for (uint32_t i = 0; i < 2; i++)
            EXPECT_EQ(wal_rx_ul_trig_user_uph(pdev, desc, i) & (0x1FFu << 9), r.uph[i]) << "entry " << i;
    }
}

/* ---- the manual uplink OFDMA report ------------------------------------------------------ */

TEST_F(WalRxUl, TwoUsersOfOnePeerGiveOneManualReportEntryToThePdevsThread)
{
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC, 1u << 22);
    answer_users(t, hw_tb_resp::users(t, {st(0), st(0), st(1)}));
    std::vector<msg> q = reports();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].id, WAL_RX_MANUAL_UL_MSG_ID);
    ASSERT_EQ(q[0].payload.size(), WAL_RX_MANUAL_UL_LEN);
    const std::vector<uint8_t> &m = q[0].payload;
    EXPECT_EQ(m[168], 2u) << "the second user of the same peer adds no entry";
    EXPECT_EQ(m[8], 2u);
    EXPECT_EQ(m[32 + 0], kStaMac[0]);
    EXPECT_EQ(m[32 + 4 * 5 + 0], kStaMac[5]);
    EXPECT_EQ(m[32 + 4 * 5 + 2], kSta2Mac[5]) << "its column is its user index";
    /* Whichever getter registers message 188, "WLAN RT0"'s or the
     * scheduler thread's, the report reaching the pdev's thread sends the
     * user-information event. */
    const cmnos_comm_fn saved = cmnos_comm_fn_tbl[WAL_RX_MANUAL_UL_MSG_ID];
    struct getter {
        const char *thread;
        cmnos_msg_fn_t (*get)(uint32_t);
    };
    const getter getters[] = {{"WLAN RT0", wal_thread_msg_handler_get}, {"WLAN_SCHED0", sched_thread_msg_handler_get}};
    for (const getter &g : getters) {
        SCOPED_TRACE(g.thread);
        cmnos_thread_msg_fn_set(WAL_RX_MANUAL_UL_MSG_ID, g.get(WAL_RX_MANUAL_UL_MSG_ID), nullptr);
        const uint32_t before = sched_ul_tpc_stats_get()->userinfo_events;
        answer_users(t, hw_tb_resp::users(t, {st(0), st(1)}));
        on_thread(wal_rx_manual_ul_thread(pdev), [&] { threads.drain(wal_rx_manual_ul_thread(pdev)); });
        EXPECT_EQ(sched_ul_tpc_stats_get()->userinfo_events - before, 1u);
    }
    cmnos_comm_fn_tbl[WAL_RX_MANUAL_UL_MSG_ID] = saved;
    /* A trigger that is not of the manual kind reports nothing. */
    const hw_tb_resp::trigger b = trigger(hw_tb_resp::TRIG_BASIC);
    answer_users(b, hw_tb_resp::users(b, {st(0)}));
    EXPECT_TRUE(reports().empty());
}

/* The answering stations' rate and RSSI, as the MAC received their parts
 * of the trigger-based PPDU, reach message 188 and the user-information
 * event built from it (golden bytes of both). */
TEST_F(WalRxUl, TheManualReportCarriesTheRateAndChainRssiTheStationsAnsweredWith)
{
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC, 1u << 22);
    station a = st(0), b = st(1);
    a.mcs = 7, a.nss = 1; /* MCS 7 on two streams */
    b.mcs = 4, b.nss = 0;
    a.rssi[0] = -51, a.rssi[1] = -53, a.rssi[2] = -128, a.rssi[3] = -60;
    answer(t, {a, b});
    std::vector<msg> q = reports();
    ASSERT_EQ(q.size(), 1u);
    const std::vector<uint8_t> &m = q[0].payload;
    ASSERT_EQ(m.size(), WAL_RX_MANUAL_UL_LEN);
    /* Words 1 (RSSI) and 3 (bandwidth) of the head, then the MCS, NSS and
     * the four chains of columns 0 and 1; chain 2 has no reading. */
    const uint8_t head[] = {0xCD, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(m.data() + 4, head, sizeof(head)));
    const uint8_t mcs_nss[] = {7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(m.data() + 56, mcs_nss, sizeof(mcs_nss)));
    const uint8_t chains[] = {
        0xCD, 0xFF, 0xFF, 0xFF, 0xCD, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, /* chain 0 */
        0xCB, 0xFF, 0xFF, 0xFF, 0xCB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, /* chain 1 */
        0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, /* chain 2 */
        0xC4, 0xFF, 0xFF, 0xFF, 0xC4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, /* chain 3 */
    };
    EXPECT_EQ(0, memcmp(m.data() + 104, chains, sizeof(chains)));
    /* The event's first peer record: its MAC, then answered (bit 0) | MCS 7
     * (bits 1-5) | NSS + 1 = 2 (bits 6-9), and its four chains. */
    uint8_t out[SCHED_MANUAL_UI_EVT_MAX];
    const uint32_t n = sched_algo_manual_ul_ui_body(m.data(), (uint32_t)m.size(), out);
    ASSERT_EQ(n, 4u + 16u + 4u + 2u * 48u);
    const uint8_t peer0[] = {0x2C, 0x00, 0x95, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00,
                             0x00, 0x8F, 0x00, 0x00, 0x00, 0xCD, 0xFF, 0xFF, 0xFF, 0xCB, 0xFF,
                             0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xC4, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0, memcmp(out + 24, peer0, sizeof(peer0)));
    const uint8_t word1[] = {0x49, 0x00, 0x00, 0x00}; /* MCS 4, NSS + 1 = 1 */
    EXPECT_EQ(0, memcmp(out + 24 + 48 + 12, word1, sizeof(word1)));
}

TEST_F(WalRxUl, AFullPdevQueueDropsTheManualReport)
{
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC, 1u << 22);
    const std::vector<hw_rx_status::tb_user> u = hw_tb_resp::users(t, {st(0)});
    const wal_rx_user_pdev_stats *ps = wal_rx_user_pdev_stats_get(pdev);
    ASSERT_NE(ps, nullptr);
    const uint32_t dropped0 = ps->manual_ul_dropped;
    uint32_t answers = 0;
    while (answers < 600 && ps->manual_ul_dropped == dropped0) {
        answer_users(t, u);
        answers++;
    }
    EXPECT_EQ(ps->manual_ul_dropped, dropped0 + 1) << "stations fill the queue: dropped, no stop";
    EXPECT_GT(answers, 1u);
    EXPECT_EQ(reports().size(), answers - 1) << "every answer before the drop posted its report";
}

/* ---- multi-link ------------------------------------------------------------------------------- */

uint32_t le32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24;
}

std::vector<uint8_t> qdepth_msg(uint16_t sw_peer_id, uint8_t qmask, uint8_t bmask, uint64_t ts, uint32_t be1)
{
    std::vector<uint8_t> m(WAL_RX_UL_MLO_QDEPTH_LEN, 0);
    m[0] = WAL_RX_UL_MLO_QDEPTH_MSG;
    m[1] = 1;
    m[2] = 1;
    m[4] = (uint8_t)sw_peer_id;
    m[5] = (uint8_t)(sw_peer_id >> 8);
    m[6] = qmask;
    m[7] = bmask;
    m[10] = UL_RESP_BASIC;
    for (uint32_t i = 0; i < 8; i++)
        m[16 + i] = (uint8_t)(ts >> (8 * i));
    for (uint32_t i = 0; i < 4; i++)
        m[24 + i] = (uint8_t)(be1 >> (8 * i));
    return m;
}

TEST_F(WalRxUl, APartnerMessageWithoutAGroupOrPeerIsDroppedAndCounted)
{
    /* This chip is in no multi-link group: the timestamp cannot be converted. */
    std::vector<uint8_t> m = qdepth_msg(id(0), 0xF1, 0, 5000, 3000);
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_no_group, 1u);
    EXPECT_EQ(wal_rx_ul_ac_qdepth(id(0), 0), 0u);
    m = qdepth_msg(0x7FF, 1, 0, 5000, 3000);
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    m = qdepth_msg(0xFFFF, 1, 0, 5000, 3000);
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_bad_peer, 2u);
    ul_mlo_proc_qdepth_params(pdev, m.data(), 40);
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_bad_len, 1u);
}

/* A multi-link station: station 0 on hardware link 2 of chip 0 (this
 * chip), its link on hardware link 0 (this pdev's) is station 1, one on
 * hardware link 1 of partner chip 1 is sw_peer_id 0x42 there, and a
 * fourth link has no peer.  The far end of the "WLAN BE" kind towards
 * link 1 keeps what goes to the partner image. */
class WalRxUlMlo : public WalRxUl {
protected:
    void SetUp() override
    {
        WalRxUl::SetUp();
        if (HasFatalFailure())
            return;
        const wlfw_host_cap_req_msg cap =
            mlo_cap_test::cap_v1(0, 2, 0, {mlo_cap_test::chip(0, 2, 0, 1, 2, 1), mlo_cap_test::chip(1, 1, 1, 1)});
        platform_mlo_host_cap_parse(&cap);
        ASSERT_EQ(platform_mlo_is_enabled(), 1);
        saved_hw_ = pdev->whal->hw_link_id;
        pdev->whal->hw_link_id = 0;
        ml.flags_byte = 1u << 1;
        link(0, 0, 2, id(0));
        link(1, 0, 0, id(1));
        link(2, 1, 1, kPartnerId);
        link(3, 1, 1, 0xFFFF);
        q0 = _wal_get_qcache_peer(id(0));
        q0->ml_peer = &ml;
        __atomic_fetch_or(&q0->qpeer_flags, QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
        far.open(pdev, WAL_RX_UL_MLO_IPC_KIND, 1);
    }
    void TearDown() override
    {
        far.close();
        if (q0 != nullptr) {
            __atomic_fetch_and(&q0->qpeer_flags, ~QPEER_F_ML_LINK, __ATOMIC_SEQ_CST);
            q0->ml_peer = nullptr;
        }
        if (pdev != nullptr && pdev->whal != nullptr)
            pdev->whal->hw_link_id = saved_hw_;
        platform_mlo_reset();
        WalRxUl::TearDown();
    }
    void link(uint32_t i, uint32_t chip, uint32_t hw, uint16_t sw_peer_id)
    {
        ml.links[i].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE | chip << WAL_ML_LINK_CHIP_SHIFT |
                                hw << WAL_ML_LINK_HW_SHIFT | i << WAL_ML_LINK_IDX_SHIFT;
        ml.links[i].peer_word = sw_peer_id;
    }
    static constexpr uint16_t kPartnerId = 0x42;
    wal_ml_peer ml{};
    qcache_peer *q0 = nullptr;
    mlo_ipc_test::far_end far;
    uint8_t saved_hw_ = 0;
};

TEST_F(WalRxUlMlo, AStationsQueueDepthsReachItsLinkHereAndItsPartnerImagesLink)
{
    station s = st(0);
    s.queue[0] = 1008; /* BE, first TID */
    s.queue[4] = 4096; /* VI, second TID */
    hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
    t.tsf = 0x123456789ull;
    answer(t, {s});
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_sent, 2u) << "two links with a peer";
    /* The link of this image applied them at once. */
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_applied, 1u);
    ASSERT_NE(rec(1, WAL_RX_UL_AC_BE), nullptr);
    EXPECT_EQ(rec(1, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 1008u);
    EXPECT_EQ(rec(1, WAL_RX_UL_AC_VI)->qdepth_bytes_tid2, 4096u);
    /* The partner image's link gets message 65 on the inter-chip channel. */
    const auto got = far.take();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), WAL_RX_UL_MLO_QDEPTH_LEN);
    const std::vector<uint8_t> &m = got[0];
    const uint16_t ppdu = wal_rx_status_ctx_of(pdev)->last_ppdu_id;
    const uint8_t head[16] = {65,
                              1u << 1,
                              2,
                              0,
                              (uint8_t)kPartnerId,
                              0,
                              0x5, /* QoS mask: BE, VI */
                              0,
                              (uint8_t)ppdu,
                              (uint8_t)(ppdu >> 8),
                              UL_RESP_BSRP,
                              1, /* QoS Control valid */
                              0,
                              0,
                              0,
                              0};
    EXPECT_EQ(memcmp(m.data(), head, 12), 0);
    EXPECT_EQ(le32(m, 16), 0x23456789u);
    EXPECT_EQ(le32(m, 20), 0x1u);
    const uint32_t tid1[4] = {1008, 0, 0, 0}, tid2[4] = {0, 0, 4096, 0};
    for (uint32_t ac = 0; ac < 4; ac++) {
        EXPECT_EQ(le32(m, 24 + 4 * ac), tid1[ac]) << ac;
        EXPECT_EQ(le32(m, 40 + 4 * ac), tid2[ac]) << ac;
    }
}

TEST_F(WalRxUlMlo, APartnerChipsLinkWithTheStationsOwnIdIsStillThePartners)
{
    link(2, 1, 1, id(0)); /* the partner chip gave the station the same id */
    station s = st(0);
    s.queue[0] = 3000;
    answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
    const auto got = far.take();
    ASSERT_EQ(got.size(), 1u) << "the partner image's link gets it";
    EXPECT_EQ(got[0][2], 2u) << "from the station's link of this chip";
    EXPECT_EQ(le32(got[0], 4) & 0xFFFFu, id(0));
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_applied, 1u) << "applied once here: on station 1's link, not its own";
}

TEST_F(WalRxUlMlo, OnlyAReportingSharedResponseOfANonEmlsrLinkIsSent)
{
    station s = st(0);
    s.queue[0] = 2000;
    const struct {
        const char *what;
        uint8_t flags_byte;
        uint32_t own_extra;
        uint8_t share;
        bool sent;
    } rows[] = {
        {"shared", 1u << 1, 0, 1, true},
        {"the multi-link peer's bit 1 clear", 0, 0, 1, false},
        {"the own link's top bit set", 1u << 1, 1u << 31, 1, false},
        {"sharing off", 1u << 1, 0, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ml.flags_byte = r.flags_byte;
        link(0, 0, 2, id(0));
        ml.links[0].link_word |= r.own_extra;
        wal_rx_ul_cfg_get()->mlo_share = r.share;
        const uint32_t before = wal_rx_ul_stats_get()->mlo_sent;
        answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
        EXPECT_EQ(wal_rx_ul_stats_get()->mlo_sent - before, r.sent ? 2u : 0u);
        EXPECT_EQ(far.take().size(), r.sent ? 1u : 0u);
    }
    wal_rx_ul_cfg_get()->mlo_share = 1;
    /* A response that reports no AC sends nothing. */
    ml.flags_byte = 1u << 1;
    link(0, 0, 2, id(0));
    station quiet = st(0);
    const uint32_t before = wal_rx_ul_stats_get()->mlo_sent;
    answer(trigger(hw_tb_resp::TRIG_BSRP), {quiet});
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_sent, before);
}

/* ---- the fake queue depth ------------------------------------------------------------------- */

TEST_F(WalRxUl, APartnerMessageNotNewerThanTheLastLocalPpduIsStale)
{
    /* Two chips of one group, one link each: hardware links 0 and 1. */
    const wlfw_host_cap_req_msg cap =
        mlo_cap_test::cap_v1(0, 2, 0, {mlo_cap_test::chip(0, 1, 0, 1), mlo_cap_test::chip(1, 1, 1, 1)});
    platform_mlo_host_cap_parse(&cap);
    ASSERT_EQ(platform_mlo_is_enabled(), 1);
    station s = st(0);
    s.queue[0] = 1008;
    hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BSRP);
    t.tsf = 50000;
    answer(t, {s});
    ASSERT_EQ(wal_rx_ul_state_of(id(0))->last_ul_ppdu_ts, 50000u);
    /* Link 1's group offset equals this chip's: the converted time is the
     * sender's. */
    std::vector<uint8_t> m = qdepth_msg(id(0), 0x1, 0, 50000, 7000);
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_stale, 1u);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 1008u);
    m = qdepth_msg(id(0), 0xF1, 0, 50001, 7000); /* the AC mask's upper bits name no AC */
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    EXPECT_EQ(wal_rx_ul_stats_get()->mlo_applied, 1u);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 7000u);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bytes_ac, 0u);
    /* A BSR-mask value goes to bytes_ac and clears the TID values. */
    m = qdepth_msg(id(0), 0, 0x1, 50002, 9000);
    ul_mlo_proc_qdepth_params(pdev, m.data(), (uint32_t)m.size());
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bytes_ac, 9000u);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->qdepth_bytes_tid1, 0u);
    platform_mlo_reset();
}

/* ---- the fake queue depth ------------------------------------------------------------------- */

TEST_F(WalRxUl, TheFakeQueueDepthInjectsOnItsTimerUntilDisabled)
{
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_UL_FAKE_QDEPTH_MSG_ID), cmnos_msg_fn_data(ul_dbg_fake_qdepth_config))
        << "\"WLAN BE\" message 115 runs the configuration with its payload";
    timer_thread_support::timer_thread be(0);
    qcache_peer *q = _wal_get_qcache_peer(id(0));
    __atomic_fetch_or(&q->type_flags, QPEER_T_UL, __ATOMIC_SEQ_CST);
    EXPECT_EQ(ul_dbg_fake_qdepth_period(), 1000u) << "the smallest per-AC period";
    uint8_t on[8] = {0, 0, 0, 0, 1, 0, 0, 0};
    be.run([&] { ul_dbg_fake_qdepth_config(nullptr, on, sizeof(on)); });
    EXPECT_TRUE(ul_dbg_fake_qdepth_armed(0));
    be.advance(1000 * 1000);
    ASSERT_NE(rec(0, WAL_RX_UL_AC_BE), nullptr) << "the first expiry creates the AC's uplink TID";
    be.advance(1000 * 1000);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bytes_ac, 1000u);
    EXPECT_EQ(wal_rx_ul_stats_get()->fake_injected, 1u);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BK), nullptr) << "an AC without fake depth gets no record";
    EXPECT_EQ(rec(1, WAL_RX_UL_AC_BE), nullptr) << "a station without the uplink bit is left alone";
    uint8_t off[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    be.run([&] { ul_dbg_fake_qdepth_config(nullptr, off, sizeof(off)); });
    EXPECT_FALSE(ul_dbg_fake_qdepth_armed(0));
    wal_rx_ul_ac_qdepth_reset(id(0), WAL_RX_UL_AC_BE);
    be.advance(3000 * 1000);
    EXPECT_EQ(rec(0, WAL_RX_UL_AC_BE)->bytes_ac, 0u) << "stopped";
}

/* The receive unit-test command 23 posts message 115 to "WLAN BE" with the
 * primary pdev and an enable word, and the framework delivers it to the
 * handler "WLAN BE" registers for 115: the enable arms the pdev's fake
 * queue-depth timer and a disable stops it. */
TEST_F(WalRxUl, TheRecoveryRequestReachesTheFakeQueueDepthOnWlanBe)
{
    const cmnos_comm_fn saved = cmnos_comm_fn_tbl[WAL_RX_RECOVERY_REQ_MSG_ID];
    cmnos_thread_msg_fn_set(
        WAL_RX_RECOVERY_REQ_MSG_ID, wlan_thread_msg_handler_get(WAL_RX_RECOVERY_REQ_MSG_ID), nullptr);
    timer_thread_support::timer_thread timers(0);
    struct step {
        uint32_t enable;
        bool armed;
    };
    const step steps[] = {{1, true}, {0, false}, {7, true}, {0, false}};
    for (const step &c : steps) {
        SCOPED_TRACE(c.enable);
        const uint32_t cmd[] = {23, 0, c.enable};
        ASSERT_EQ(wal_rx_unit_test_cmd(3, cmd), 0);
        timers.run([&] { threads.drain(kEvtThread); });
        EXPECT_EQ(ul_dbg_fake_qdepth_armed(pdev->mac_id), c.armed);
        EXPECT_EQ(wal_rx_ul_stats_get()->fake_bad_pdev, 0u) << "the payload names the pdev";
    }
    cmnos_comm_fn_tbl[WAL_RX_RECOVERY_REQ_MSG_ID] = saved;
}

TEST_F(WalRxUl, TheFakeQueueDepthRefusesAnUnknownPdev)
{
    uint8_t p[8] = {7, 0, 0, 0, 1, 0, 0, 0};
    ul_dbg_fake_qdepth_config(nullptr, p, sizeof(p));
    ul_dbg_fake_qdepth_config(nullptr, p, 4);
    EXPECT_EQ(wal_rx_ul_stats_get()->fake_bad_pdev, 2u);
    EXPECT_FALSE(ul_dbg_fake_qdepth_armed(7));
}

/* ---- uplink triggers chosen and completed ------------------------------------------------- */

class WalRxUlTrig : public WalRxUl {
protected:
    void SetUp() override
    {
        /* The pdev's global TSF counts on the virtual clock. */
        ASSERT_TRUE(hw_mac_tsf::install());
        WalRxUl::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(pdev->whal, nullptr);
        saved_regs = pdev->whal->regs;
        if (saved_regs == 0)
            pdev->whal->regs = WHAL_PMAC0_REGS;
        const uint64_t t0 = wal_pdev_get_global_tsf64(pdev);
        advance_us(1000000);
        ASSERT_EQ(wal_pdev_get_global_tsf64(pdev) - t0, 1000000u);
        /* Enough descriptors for a full rate and power ring. */
        ASSERT_TRUE(wal_tx_selfgen_attach(pdev, 4, 256, 32));
        /* Rings of this test's arena, whatever an earlier test left. */
        wal_rx_ul_trig_pdev_init(pdev);
        ctx = wal_rx_ul_trig_pdev_get(pdev);
        ASSERT_NE(ctx, nullptr);
        sched = sched_pdev_ctxt_get(pdev);
        ASSERT_NE(sched, nullptr);
        free0 = wal_tx_selfgen_ctx(pdev)->free_recs;
    }
    void TearDown() override
    {
        (void)wal_rx_ul_rate_pwr_drain(pdev);
        if (pdev != nullptr && pdev->whal != nullptr)
            pdev->whal->regs = saved_regs;
        WalRxUl::TearDown();
        hw_mac_tsf::uninstall();
    }
    uint32_t now32() const { return (uint32_t)wal_pdev_get_global_tsf64(pdev); }
    static void advance_us(uint64_t us) { kora_sim::advance_ticks(kora_us_to_ticks(us)); }
    std::vector<sched_trigger_msg> requests()
    {
        return sched_trigger_test::trigger_ring_take(sched->ring[SCHED_TRIG_RING_BE]);
    }
    void fill_sched_ring()
    {
        const sched_trigger_msg filler = {1, 0, 0, nullptr, 0};
        while (sched_algo_trigger_msg_alloc(sched->ring[SCHED_TRIG_RING_BE], &filler, 0) == 0) {
        }
    }
    /* A Trigger frame's descriptor of type naming stations users (their
     * uplink TID tid and NSS field nss at 20 MHz), as the transmit path
     * writes it. */
    wal_tx_selfgen_desc *make_desc(uint32_t type, const std::vector<uint32_t> &users, uint32_t tid = 26,
                                   uint32_t nss = 1)
    {
        wal_tx_selfgen_seq sg{};
        sg.num_users = (uint8_t)users.size();
        wal_tx_selfgen_desc *d = wal_tx_selfgen_desc_alloc(pdev, &sg, 0, type);
        EXPECT_NE(d, nullptr);
        if (d == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < users.size() && i < 4; i++) {
            const uint32_t w0 = id(users[i]) | tid << 17 | i << 22;
            memcpy(d->user_buf[i], &w0, 4);
            const uint32_t w1 = nss << 4;
            memcpy(d->user_buf[i] + 4, &w1, 4);
        }
        return d;
    }
    /* Sent: posted by the transmit path as sent age_us ago. */
    void sent(wal_tx_selfgen_desc *d, uint32_t age_us = 0, int32_t cmd_result = 0, uint32_t flags = 0)
    {
        ASSERT_TRUE(wal_rx_ul_trig_desc_post(pdev, d, now32() - age_us, cmd_result, 0, flags));
    }
    hw_tb_resp::trigger trig_of(wal_tx_selfgen_desc *d, uint32_t type)
    {
        hw_tb_resp::trigger t;
        t.type = type;
        t.desc_index = (uint8_t)wal_tx_selfgen_desc_index(pdev, d);
        t.check = (uint8_t)d->id;
        t.tsf = tsf += 1000;
        return t;
    }
    /* One trigger of type to both stations, sent and answered by s. */
    void round(uint32_t type, const std::vector<station> &s)
    {
        wal_tx_selfgen_desc *d = make_desc(type, {0, 1});
        sent(d);
        answer(trig_of(d, type), s);
        (void)wal_rx_ul_rate_pwr_drain(pdev);
    }
    /* A basic Trigger to both stations, built and posted by the selfgen
     * post (its PPDU kept in flight); the descriptor its PPDU names. */
    struct trig_post {
        seq_ctrl seq{};
        wal_tx_selfgen_seq sg{};
    };
    wal_tx_selfgen_desc *post_basic(trig_post &t)
    {
        wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(pdev);
        sgc->ops.post_to_hw = [](wal_pdev *, wal_txq *, tx_ppdu *, uint8_t *) {};
        t.seq.selfgen = &t.sg;
        for (uint32_t i = 0; i < 2; i++) {
            wal_tx_selfgen_user &u = t.sg.users[i];
            u.valid = 1;
            memcpy(u.addr, i == 0 ? kStaMac : kSta2Mac, 6);
            u.aid = (uint16_t)(1 + i);
            u.sw_peer_id = id(i);
            u.tid = 26;
        }
        t.sg.num_users = 2;
        t.seq.cmds[0][0] = 14 | SG_CMD_SOLICIT; /* soliciting a basic Trigger's answers */
        EXPECT_EQ(tx_send_selfgen_post(pdev, &t.seq, nullptr, 0), 0u);
        EXPECT_EQ(t.sg.rec, nullptr) << "the descriptor goes with its PPDU";
        if (sgc->last_desc == nullptr)
            return nullptr;
        uint32_t w;
        memcpy(&w, sgc->last_desc + TX_PPDU_HDR_TRIG_DESC_OFF, 4);
        return (w & TX_PPDU_HDR_TRIG_DESC_VALID) ? wal_tx_selfgen_desc_by_index(pdev, w & 0xFFu) : nullptr;
    }
    /* The transmit completion of a PPDU (ppdu, or none) whose status
     * summary names d (none: what the PPDU hands over), as the ISR writes
     * it for the DSR of "WLAN TAC0". */
    void tx_done(wal_tx_selfgen_desc *d, tx_ppdu *ppdu = nullptr, uint32_t code = FES_CODE_OK)
    {
        tx_send_compl_ctx *cc = tx_send_compl_ctx_get(pdev);
        ASSERT_NE(cc, nullptr);
        isr_status *e = tx_isr::reserve(cc, TX_ISR_PPDU_DONE, 0);
        ASSERT_NE(e, nullptr);
        fes_status *f = tx_isr::fes(e);
        tx_isr::set_code(f, code);
        f->selfgen_desc = d;
        e->ppdu = ppdu;
        tx_isr::commit(cc);
        (void)tx_send_completion_dsr_hdlr(pdev);
    }
    ul_tid_state *mrec(uint32_t i, uint32_t ac) { return const_cast<ul_tid_state *>(rec(i, ac)); }
    /* Station i with a record for every AC (queues on TIDs 0, 1, 5, 6). */
    void four_records(uint32_t i)
    {
        station s = st(i);
        s.queue[0] = s.queue[1] = s.queue[5] = s.queue[6] = 4096;
        answer(trigger(hw_tb_resp::TRIG_BSRP), {s});
        wal_tx_selfgen_desc_free(pdev, desc, 0);
        desc = nullptr;
        for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
            ASSERT_NE(rec(i, ac), nullptr);
    }
    void smart(uint32_t i, uint32_t ac)
    {
        wal_rx_ul_smart_basic_trig_update(_wal_get_qcache_peer(id(i)), UL_RESP_BASIC, 1, 1u << ac, 0, 1, 0);
    }
    /* One smart-trigger measurement of the AC: seen empty, then bytes after
     * interval_us. */
    void measure(uint32_t i, uint32_t ac, uint64_t interval_us, uint32_t bytes)
    {
        ul_tid_state *r = mrec(i, ac);
        r->bytes_ac = r->qdepth_bytes_tid1 = r->qdepth_bytes_tid2 = 0;
        smart(i, ac);
        advance_us(interval_us);
        r->bytes_ac = bytes;
        smart(i, ac);
    }
    wal_rx_ul_trig_pdev *ctx = nullptr;
    sched_pdev_ctxt *sched = nullptr;
    uintptr_t saved_regs = 0;
    int32_t free0 = 0;
};

TEST_F(WalRxUlTrig, OnlyFillIntervalsInsideTheWindowAreSampled)
{
    four_records(0);
    /* Intervals of whole 5 µs steps are whole counter ticks (96 of the
     * 19.2 MHz counter), so the firmware reads each exactly whatever the
     * counter's phase. */
    const struct {
        uint64_t interval;
        uint32_t samples;
    } rows[] = {{9995, 0}, {10000, 1}, {40000, 1}, {40005, 0}};
    for (const auto &row : rows) {
        ul_tid_state *r = mrec(0, WAL_RX_UL_AC_BE);
        wal_rx_ul_smart_trig_reset(r);
        measure(0, WAL_RX_UL_AC_BE, row.interval, 5000);
        EXPECT_EQ(UL_TID_SAMPLES(r), row.samples) << row.interval;
        EXPECT_EQ(r->flags & UL_TID_F_DEPL_VALID, 0u) << "the measurement is closed";
        if (row.samples != 0) {
            EXPECT_EQ(r->buff_filling_interval_bytes, 5000u);
            EXPECT_EQ(r->buff_filling_interval_us, row.interval);
        }
    }
}

TEST_F(WalRxUlTrig, SamplesAverageFortyOneToNine)
{
    four_records(0);
    ul_tid_state *r = mrec(0, WAL_RX_UL_AC_BE);
    wal_rx_ul_smart_trig_reset(r);
    measure(0, WAL_RX_UL_AC_BE, 20000, 5000);
    ASSERT_EQ(UL_TID_SAMPLES(r), 1u);
    measure(0, WAL_RX_UL_AC_BE, 30000, 10000);
    EXPECT_EQ(r->buff_filling_interval_bytes, (41u * 5000u + 9u * 10000u) / 50u);
    EXPECT_EQ(r->buff_filling_interval_bytes, 5900u);
    EXPECT_EQ(r->buff_filling_interval_us, (41u * 20000u + 9u * 30000u) / 50u);
    EXPECT_EQ(UL_TID_SAMPLES(r), 2u);
}

TEST_F(WalRxUlTrig, TheTenthSmallSampleListsTheTidOnceAndALargerAverageResets)
{
    four_records(0);
    (void)requests();
    ul_tid_state *r = mrec(0, WAL_RX_UL_AC_BE);
    wal_rx_ul_smart_trig_reset(r);
    for (uint32_t n = 0; n < 9; n++)
        measure(0, WAL_RX_UL_AC_BE, 20000, 90000);
    EXPECT_EQ(r->flags & UL_TID_F_SMART, 0u);
    EXPECT_TRUE(requests().empty()) << "nine samples mark nothing";
    measure(0, WAL_RX_UL_AC_BE, 20000, 90000);
    EXPECT_EQ(UL_TID_SAMPLES(r), 10u);
    EXPECT_NE(r->flags & UL_TID_F_SMART, 0u);
    const std::vector<sched_trigger_msg> got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sw_peer_id, id(0));
    EXPECT_EQ(got[0].tid_num, 26u);
    EXPECT_EQ(got[0].tidq, r->tid);
    EXPECT_EQ(r->flags & UL_TID_F_LISTED, 0u) << "the ring took it";

    /* An average of 90001 bytes resets the AC. */
    wal_rx_ul_smart_trig_reset(r);
    for (uint32_t n = 0; n < 9; n++)
        measure(0, WAL_RX_UL_AC_BE, 20000, 90001);
    (void)requests();
    measure(0, WAL_RX_UL_AC_BE, 20000, 90001);
    EXPECT_EQ(UL_TID_SAMPLES(r), 0u);
    EXPECT_EQ(r->flags & (UL_TID_F_SMART | UL_TID_F_DEPL_ARMED), 0u);
    EXPECT_EQ(r->buff_filling_interval_bytes, 0u);
    EXPECT_TRUE(requests().empty());
}

TEST_F(WalRxUlTrig, TheTenthConsecutiveNullResponseResetsEveryAc)
{
    four_records(0);
    station n = st(0);
    n.null_resp = true;
    auto primed = [&] {
        for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
            mrec(0, ac)->sample_null = 3;
    };
    for (uint32_t k = 1; k <= 8; k++)
        answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)});
    primed();
    answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)}); /* the ninth */
    const peer_ul_state *p = wal_rx_ul_state_of(id(0));
    EXPECT_EQ(p->null_resp0, 9);
    EXPECT_EQ(UL_TID_SAMPLES(rec(0, WAL_RX_UL_AC_VO)), 3u) << "the ninth resets nothing";
    EXPECT_EQ(ctx->unreliable_r0, 0u);
    answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)}); /* the tenth */
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        EXPECT_EQ(UL_TID_SAMPLES(rec(0, ac)), 0u) << ac;
    EXPECT_EQ(ctx->unreliable_r0, 1u) << "the station counts as unreliable";
    EXPECT_NE(p->null_counted & UL_STA_NULL_R0, 0);
    EXPECT_EQ(wal_rx_ul_ac_qdepth(id(0), WAL_RX_UL_AC_BE), 0u) << "each null response empties the queue depth";
    EXPECT_EQ((p->trig_outcome >> 8) & 0xFFFFu, 10u) << "ten queue-depth resets";
    /* A response with data uncounts it. */
    station d = st(0);
    d.queue[0] = 2048;
    answer(trigger(hw_tb_resp::TRIG_BASIC), {d, st(1)});
    EXPECT_EQ(ctx->unreliable_r0, 0u);
    EXPECT_EQ(p->null_resp0, 9);
}

TEST_F(WalRxUlTrig, FiveConsecutiveQosNullsResetEveryAcAndDataRestartsTheCount)
{
    four_records(0);
    station n = st(0);
    n.null_resp = true;
    station d = st(0);
    d.queue[0] = 2048;
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        mrec(0, ac)->sample_null = 3;
    const uint32_t resets0 = wal_rx_ul_trig_stats_get()->smart_resets;
    for (uint32_t k = 0; k < 4; k++)
        answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)});
    answer(trigger(hw_tb_resp::TRIG_BASIC), {d, st(1)});
    for (uint32_t k = 0; k < 4; k++)
        answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)});
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->smart_resets, resets0) << "data in between restarts the count";
    EXPECT_EQ(UL_TID_SAMPLES(rec(0, WAL_RX_UL_AC_VO)), 3u);
    answer(trigger(hw_tb_resp::TRIG_BASIC), {n, st(1)});
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->smart_resets - resets0, 4u) << "the fifth resets the four ACs";
    EXPECT_EQ(UL_TID_SAMPLES(rec(0, WAL_RX_UL_AC_VO)), 0u);
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->qos_null_cnt, 0u);
}

TEST_F(WalRxUlTrig, ADeterministicTriggerSpendsItsNullBudgetAndBacksOff)
{
    four_records(0);
    ctx->deter_on = 1;
    qcache_peer *q = _wal_get_qcache_peer(id(0));
    peer_ul_state *p = const_cast<peer_ul_state *>(wal_rx_ul_state_of(id(0)));
    ul_tid_state *r = mrec(0, WAL_RX_UL_AC_BE);
    r->service_interval_ms = 100;
    r->bytes_ac = 5000;
    p->qos_ctrl_qsize_valid_ac_bitmask = 1;
    auto now = [&] { return wal_pdev_get_global_tsf64(pdev); };
    r->last_deter_basic_trig_tstamp_us = now();
    /* Switched on with the budget of five. */
    wal_rx_ul_latency_metric_update(q, UL_RESP_BASIC, 0, now(), now());
    ASSERT_NE(r->flags & UL_TID_F_DETER_ON, 0u);
    EXPECT_EQ(UL_TID_NULL_BUDGET(r), 5u);
    /* A due null response with one unit left stays on with none. */
    r->sample_null = (uint8_t)(r->sample_null & 0xF) | 1u << 4;
    __atomic_fetch_or(&r->flags, UL_TID_F_DETER_OUT, __ATOMIC_SEQ_CST); /* the scheduler sent one */
    advance_us(100000);
    wal_rx_ul_deter_unreliable_check(q, now());
    EXPECT_NE(r->flags & UL_TID_F_DETER_ON, 0u);
    EXPECT_EQ(r->flags & UL_TID_F_DETER_OUT, 0u);
    EXPECT_EQ(UL_TID_NULL_BUDGET(r), 0u);
    EXPECT_EQ(r->last_deter_basic_trig_tstamp_us, now());
    EXPECT_EQ(r->bytes_ac, 0u);
    /* Not due yet: nothing. */
    __atomic_fetch_or(&r->flags, UL_TID_F_DETER_OUT, __ATOMIC_SEQ_CST);
    advance_us(99000);
    wal_rx_ul_deter_unreliable_check(q, now());
    EXPECT_NE(r->flags & UL_TID_F_DETER_OUT, 0u);
    /* The next due null response switches it off. */
    advance_us(1000);
    wal_rx_ul_deter_unreliable_check(q, now());
    EXPECT_EQ(r->flags & (UL_TID_F_DETER_ON | UL_TID_F_DETER_OUT), 0u);
    EXPECT_NE(r->flags & UL_TID_F_DETER_OFF, 0u);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->deter_off, 1u);
    /* It cannot switch on again for 2000 ms from its last stamp. */
    r->bytes_ac = 5000;
    advance_us(1899000);
    wal_rx_ul_latency_metric_update(q, UL_RESP_BASIC, 0, now(), now());
    EXPECT_EQ(r->flags & UL_TID_F_DETER_ON, 0u);
    advance_us(1000);
    wal_rx_ul_latency_metric_update(q, UL_RESP_BASIC, 0, now(), now());
    EXPECT_NE(r->flags & UL_TID_F_DETER_ON, 0u);
    EXPECT_EQ(r->flags & UL_TID_F_DETER_OFF, 0u);
}

/* The host's uplink latency parameters reach the AC's record (made with
 * the station's uplink TID when missing) and start its deterministic
 * trigger again; the scheduler reads it as off, due or outstanding. */
TEST_F(WalRxUlTrig, HostLatencyParametersDriveTheDeterministicTriggerTheSchedulerSees)
{
    ctx->deter_on = 0;
    ul_tid_state *r = wal_rx_ul_deter_cfg(sta[0], WAL_RX_UL_AC_VI, 20, 500);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->tid, nullptr);
    EXPECT_EQ(WAL_TID_NO(r->tid), 27u) << "the VI uplink TID";
    EXPECT_EQ(r->service_interval_ms, 20u);
    EXPECT_EQ(r->sawf_ul_min_tput_cfg, 500);
    EXPECT_EQ(ctx->deter_on, 1u) << "the pdev's deterministic triggers are on";
    EXPECT_EQ(wal_rx_ul_deter_cfg(sta[0], 4, 20, 500), nullptr) << "no AC 4";
    auto now = [&] { return wal_pdev_get_global_tsf64(pdev); };
    uint32_t si = 0;
    struct row {
        const char *name;
        uint32_t flags;
        uint64_t stamp_ago_us; /* 0: no stamp */
        uint32_t want;
    };
    const row rows[] = {
        {"off", 0, 30000, WAL_RX_UL_DETER_NONE},
        {"on, never stamped", UL_TID_F_DETER_ON, 0, WAL_RX_UL_DETER_NONE},
        {"on, not due", UL_TID_F_DETER_ON, 19999, WAL_RX_UL_DETER_NONE},
        {"on, due", UL_TID_F_DETER_ON, 20000, WAL_RX_UL_DETER_DUE},
        {"on, due, one outstanding", UL_TID_F_DETER_ON | UL_TID_F_DETER_OUT, 20000, WAL_RX_UL_DETER_OUTSTANDING},
    };
    r->tput_kbps_sch_win = 1000; /* above the minimum: only the interval decides */
    for (const row &w : rows) {
        r->flags = w.flags;
        r->last_deter_basic_trig_tstamp_us = w.stamp_ago_us != 0 ? now() - w.stamp_ago_us : 0u;
        EXPECT_EQ(wal_rx_ul_deter_trig_wanted(r->tid, &si), w.want) << w.name;
        EXPECT_EQ(si, 20u) << w.name;
    }
    /* A Basic Trigger sent makes an on trigger outstanding, never an off one. */
    r->flags = 0;
    wal_rx_ul_deter_trig_sent(r->tid);
    EXPECT_EQ(r->flags & UL_TID_F_DETER_OUT, 0u);
    r->flags = UL_TID_F_DETER_ON;
    wal_rx_ul_deter_trig_sent(r->tid);
    EXPECT_NE(r->flags & UL_TID_F_DETER_OUT, 0u);
    /* New parameters start the trigger again; all zero ones leave it off. */
    r->flags |= UL_TID_F_DETER_OFF;
    ASSERT_EQ(wal_rx_ul_deter_cfg(sta[0], WAL_RX_UL_AC_VI, 0, 0), r);
    EXPECT_EQ(r->flags & (UL_TID_F_DETER_ON | UL_TID_F_DETER_OUT | UL_TID_F_DETER_OFF), 0u);
    EXPECT_EQ(r->service_interval_ms, 0u);
    EXPECT_EQ(r->sawf_ul_min_tput_cfg, 0);
    EXPECT_EQ(wal_rx_ul_deter_trig_wanted(nullptr, &si), WAL_RX_UL_DETER_NONE);
    /* The host's 16-bit fields stay at the largest value they hold. */
    (void)wal_rx_ul_deter_cfg(sta[0], WAL_RX_UL_AC_VI, 100000, 100000);
    EXPECT_EQ(r->service_interval_ms, 0xFFFFu);
    EXPECT_EQ(r->sawf_ul_min_tput_cfg, 0x7FFF);
}

TEST_F(WalRxUlTrig, ADelayOfOneAndAHalfIntervalsPullsTheStampBackByHalfAnInterval)
{
    four_records(0);
    ctx->deter_on = 1;
    qcache_peer *q = _wal_get_qcache_peer(id(0));
    const_cast<peer_ul_state *>(wal_rx_ul_state_of(id(0)))->qos_ctrl_qsize_valid_ac_bitmask = 1;
    ul_tid_state *r = mrec(0, WAL_RX_UL_AC_VI);
    r->service_interval_ms = 20;
    r->bytes_ac = 5000;
    r->last_deter_basic_trig_tstamp_us = 1000000;
    wal_rx_ul_latency_metric_update(q, UL_RESP_BASIC, 0, 1000000 + 30000, 1030000);
    EXPECT_EQ(r->last_deter_basic_trig_tstamp_us, 1030000u - 10000u);
    /* Two intervals or more: the stamp stays. */
    r->flags = 0;
    r->last_deter_basic_trig_tstamp_us = 1000000;
    wal_rx_ul_latency_metric_update(q, UL_RESP_BASIC, 0, 1000000 + 40000, 1040000);
    EXPECT_EQ(r->last_deter_basic_trig_tstamp_us, 1040000u);
    /* A minimum throughput makes it due while the window's throughput is below it. */
    r->service_interval_ms = 0;
    r->sawf_ul_min_tput_cfg = 500;
    r->tput_kbps_sch_win = 499;
    EXPECT_EQ(wal_rx_ul_deter_trig_due(r->tid, r, 0), 1u);
    r->tput_kbps_sch_win = 500;
    EXPECT_EQ(wal_rx_ul_deter_trig_due(r->tid, r, 0), 0u);
    EXPECT_EQ(wal_rx_ul_deter_trig_due(nullptr, r, 0), 0u);
}

TEST_F(WalRxUlTrig, TheListHoldsATidOnceUntilTheRingTakesItAndAPeerDeleteRemovesIt)
{
    four_records(0);
    (void)requests();
    fill_sched_ring();
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        wal_rx_ul_tid_list_add(rec(0, ac)->tid);
    const uint32_t adds = wal_rx_ul_stats_get()->list_adds;
    wal_rx_ul_tid_list_add(rec(0, WAL_RX_UL_AC_BE)->tid);
    EXPECT_EQ(wal_rx_ul_stats_get()->list_adds, adds) << "listed once";
    EXPECT_EQ(wal_rx_ul_tid_list_len(pdev), 4u) << "a full ring leaves them listed";
    (void)requests();
    EXPECT_EQ(wal_rx_ul_tid_list_sig_handler(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    std::vector<sched_trigger_msg> got = requests();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].tid_num, 26u);
    EXPECT_EQ(got[1].tid_num, 25u);
    EXPECT_EQ(got[2].tid_num, 27u);
    EXPECT_EQ(got[3].tid_num, 28u);
    EXPECT_EQ(wal_rx_ul_tid_list_len(pdev), 0u);

    /* The next enqueue flushes too. */
    fill_sched_ring();
    wal_rx_ul_tid_list_add(rec(0, WAL_RX_UL_AC_BK)->tid);
    (void)requests();
    wal_rx_ul_tid_list_add(rec(0, WAL_RX_UL_AC_BK)->tid);
    EXPECT_EQ(requests().size(), 1u);

    /* A deleted peer's records come off the list. */
    fill_sched_ring();
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        wal_rx_ul_tid_list_add(rec(0, ac)->tid);
    EXPECT_EQ(wal_rx_ul_tid_list_len(pdev), 4u);
    wal_rx_ul_peer_list_remove(sta[0]);
    EXPECT_EQ(wal_rx_ul_tid_list_len(pdev), 0u);
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        EXPECT_EQ(rec(0, ac)->flags & UL_TID_F_LISTED, 0u);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->list_check_errors, 0u);
    /* A listed TID the peer's records no longer name is found and traced. */
    wal_rx_ul_tid_list_add(rec(0, WAL_RX_UL_AC_VO)->tid);
    peer_ul_state *p = const_cast<peer_ul_state *>(wal_rx_ul_state_of(id(0)));
    ul_tid_state *vo = p->ac[WAL_RX_UL_AC_VO];
    p->ac[WAL_RX_UL_AC_VO] = nullptr;
    wal_rx_ul_peer_list_remove(sta[0]);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->list_check_errors, 1u);
    p->ac[WAL_RX_UL_AC_VO] = vo;
    wal_rx_ul_tid_list_unlink(vo);
    (void)requests();
}

/* Mended: the flush served only the soc's first pdev, so a TID of another
 * pdev stayed listed for good. */
TEST_F(WalRxUlTrig, TheFlushServesTheListOfEveryPdev)
{
    four_records(1);
    (void)requests();
    wal_pdev other{};
    other.mac_id = 1;
    fill_sched_ring();
    sta[1]->pdev = &other;
    wal_rx_ul_tid_list_add(rec(1, WAL_RX_UL_AC_VI)->tid);
    sta[1]->pdev = pdev;
    EXPECT_EQ(wal_rx_ul_tid_list_len(&other), 1u) << "on the list of the TID's own pdev";
    EXPECT_EQ(wal_rx_ul_tid_list_len(pdev), 0u);
    (void)requests();
    (void)wal_rx_ul_tid_list_sig_handler(nullptr);
    const std::vector<sched_trigger_msg> got = requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sw_peer_id, id(1));
    EXPECT_EQ(got[0].tid_num, 27u);
    EXPECT_EQ(wal_rx_ul_tid_list_len(&other), 0u);
    EXPECT_EQ(rec(1, WAL_RX_UL_AC_VI)->flags & UL_TID_F_LISTED, 0u);
    wal_rx_ul_trig_pdev_init(&other);
}

TEST_F(WalRxUlTrig, RxDoneForTheThirdMarksTheFirstTwoAndAllCompleteInOrder)
{
    wal_tx_selfgen_desc *d[3];
    for (auto &x : d) {
        x = make_desc(SG_TRIG_BASIC, {0});
        sent(x);
    }
    wal_rx_ul_trig_ring_handler(pdev);
    for (auto *x : d)
        EXPECT_EQ(wal_rx_ul_trig_flags(pdev, x) & (UL_TRIG_F_STATUS_DONE | UL_TRIG_F_IPC_DONE),
                  UL_TRIG_F_STATUS_DONE | UL_TRIG_F_IPC_DONE);
    EXPECT_EQ(ctx->pend_count, 3u);
    wal_rx_ul_trig_status_process(pdev, d[2], nullptr);
    EXPECT_EQ(ctx->pend_count, 1u) << "the third waits for its own rx done";
    for (uint32_t i = 0; i < 2; i++)
        EXPECT_EQ(wal_rx_ul_trig_flags(pdev, d[i]) & (UL_TRIG_F_RX_DONE | UL_TRIG_F_NO_RESP),
                  UL_TRIG_F_RX_DONE | UL_TRIG_F_NO_RESP);
    EXPECT_EQ(wal_rx_ul_trig_flags(pdev, d[2]) & UL_TRIG_F_RX_DONE, 0u) << "the given one is not changed";
    wal_rx_ul_trig_mark(pdev, d[2], UL_TRIG_F_RX_DONE);
    wal_rx_ul_trig_status_process(pdev, d[2], nullptr);
    EXPECT_EQ(ctx->pend_count, 0u);
    EXPECT_EQ(wal_rx_ul_trig_flags(pdev, d[2]) & UL_TRIG_F_NO_RESP, 0u);
    /* In transmit order on the scheduler's rate and power ring. */
    EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), 3u);
    const wal_rx_ul_trig_stats *s = wal_rx_ul_trig_stats_get();
    ASSERT_EQ(s->rate_pwr_taken_n, 3u);
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(s->rate_pwr_taken[i], d[i]) << i;
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0) << "every descriptor back once";
}

TEST_F(WalRxUlTrig, ADescriptorPostedTwiceOrNotOfThePoolIsTakenOnceOrNotAtAll)
{
    wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0});
    sent(d);
    /* The ring carries pointers: the same one twice, one inside the
     * descriptor, one of no pool. */
    wal_tx_selfgen_desc stray{};
    const uint32_t bogus[3] = {(uint32_t)(uintptr_t)d, (uint32_t)(uintptr_t)d + 4, (uint32_t)(uintptr_t)&stray};
    for (uint32_t v : bogus) {
        uint32_t n = 1;
        void *slot = ring_if_reserve(ctx->desc_ring, &n);
        ASSERT_NE(slot, nullptr);
        memcpy(slot, &v, 4);
        (void)ring_if_write(ctx->desc_ring, 1, 0);
    }
    EXPECT_FALSE(wal_rx_ul_trig_desc_post(pdev, &stray, 0, 0, 0, 0));
    wal_rx_ul_trig_ring_handler(pdev);
    EXPECT_EQ(ctx->pend_count, 1u);
    wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
    wal_rx_ul_trig_status_process(pdev, d, nullptr);
    EXPECT_EQ(ctx->pend_count, 0u);
    EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), 1u);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->released, 1u) << "released once";
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

/* ---- from the transmit completion ---------------------------------------------------------------- */

TEST_F(WalRxUlTrig, ASentBasicTriggerGoesFromItsTransmitCompletionThroughItsAnswersToTheRateRing)
{
    /* A basic Trigger to both stations, built by the selfgen post. */
    wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(pdev);
    trig_post post;
    wal_tx_selfgen_desc *d = post_basic(post);
    ASSERT_NE(d, nullptr);
    tx_ppdu *p = sgc->last_ppdu;
    ASSERT_NE(p, nullptr);
    const uint32_t posted0 = wal_rx_ul_trig_stats_get()->posted;

    /* Its PPDU completes: its status names the descriptor, which goes on
     * the trigger ring, the PPDU's slot back. */
    tx_done(nullptr, p);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->posted, posted0 + 1);
    EXPECT_TRUE(wal_rx_ul_trig_held(pdev, d));
    EXPECT_FALSE(wal_rx_ul_trig_pending(pdev, d));
    EXPECT_EQ(sgc->ppdu_busy, 0u);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0 - 1) << "not released by the transmit completion";

    /* "WLAN BE" runs signal 8: the trigger waits for its answers. */
    on_thread(WLAN_THREAD_ID_BE, [] { (void)wal_rx_ul_trig_ring_sig(nullptr); });
    EXPECT_TRUE(wal_rx_ul_trig_pending(pdev, d));
    EXPECT_EQ(ctx->pend_count, 1u);

    /* Both stations answer; the trigger completes and goes to the
     * scheduler's rate and power ring, whose consumer releases it. */
    station busy = st(0);
    busy.queue[0] = 4096;
    answer(trig_of(d, SG_TRIG_BASIC), {busy, st(1)});
    EXPECT_EQ(ctx->pend_count, 0u);
    EXPECT_FALSE(wal_rx_ul_trig_held(pdev, d));
    const wal_rx_ul_trig_stats *s = wal_rx_ul_trig_stats_get();
    EXPECT_EQ(s->last_desc, d);
    EXPECT_EQ(s->last_flags & (UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT), 0u);
    EXPECT_EQ(s->user_hist[0][0][1], 1u) << "two users answered an uplink-TID basic trigger";
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->basic_sent, 1u);
    EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), 1u);
    ASSERT_EQ(s->rate_pwr_taken_n, 1u);
    EXPECT_EQ(s->rate_pwr_taken[0], d);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0) << "released once";
}

/* Each Trigger's descriptor is released exactly once, whatever comes
 * first: its PPDU's status or its answers, a second status of the same
 * PPDU, no answer at all, or no status because the sequence let its PPDU
 * go. */
TEST_F(WalRxUlTrig, ATriggersDescriptorIsReleasedOnceWhateverTheOrderOfItsStatusAndAnswers)
{
    enum step { STATUS, STATUS_AGAIN, RING, ANSWER, LET_GO, AGE };
    struct row {
        const char *what;
        std::vector<step> steps;
        bool posted;
        uint32_t flags; /* of the completion (NO_RESP, TIMED_OUT) */
    };
    const std::vector<row> rows = {
        {"status, then its answers", {STATUS, RING, ANSWER}, true, 0},
        {"status twice", {STATUS, STATUS_AGAIN, RING, ANSWER}, true, 0},
        /* Answers reaped before the status (they come a SIFS after the
         * Trigger, the status after the exchange) are kept for it: it
         * completes with them once the status is taken. */
        {"answers before the status", {ANSWER, STATUS, RING}, true, 0},
        {"nobody answers", {STATUS, RING, AGE}, true, UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT},
        {"the sequence lets the PPDU go without a status", {LET_GO, STATUS}, false, 0},
    };
    wal_tx_selfgen_pdev *sgc = wal_tx_selfgen_ctx(pdev);
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t freed0 = wal_tx_selfgen_desc_freed();
        const uint32_t posted0 = wal_rx_ul_trig_stats_get()->posted;
        trig_post post;
        wal_tx_selfgen_desc *d = post_basic(post);
        ASSERT_NE(d, nullptr);
        tx_ppdu *p = sgc->last_ppdu;
        ASSERT_NE(p, nullptr);
        for (step x : r.steps) {
            switch (x) {
            case STATUS:
            case STATUS_AGAIN: tx_done(nullptr, p); break;
            case RING: on_thread(WLAN_THREAD_ID_BE, [] { (void)wal_rx_ul_trig_ring_sig(nullptr); }); break;
            case ANSWER: answer(trig_of(d, SG_TRIG_BASIC), {st(0), st(1)}); break;
            case LET_GO: EXPECT_TRUE(wal_tx_selfgen_ppdu_done(pdev, p)); break;
            case AGE:
                advance_us(UL_TRIG_MAX_AGE_US + 2);
                wal_rx_ul_trig_status_process(pdev, nullptr, nullptr);
                break;
            }
        }
        (void)wal_rx_ul_rate_pwr_drain(pdev);
        EXPECT_EQ(ctx->pend_count, 0u);
        EXPECT_EQ(wal_rx_ul_trig_stats_get()->posted - posted0, r.posted ? 1u : 0u);
        if (r.posted) {
            EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_desc, d);
            EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_flags & (UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT), r.flags);
        }
        EXPECT_EQ(sgc->ppdu_busy, 0u);
        EXPECT_EQ(wal_tx_selfgen_desc_freed() - freed0, 1u) << "released once";
        EXPECT_EQ(sgc->free_recs, free0);
    }
}

/* Answers reaped before a descriptor was handed over belong to that use
 * of it: marks kept for another use (another id) do not complete it. */
TEST_F(WalRxUlTrig, AnswersReapedBeforeTheStatusCompleteOnlyTheirOwnUseOfTheDescriptor)
{
    wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0});
    ASSERT_NE(d, nullptr);
    wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
    d->id += 0x100;
    sent(d);
    wal_rx_ul_trig_ring_handler(pdev);
    EXPECT_EQ(ctx->pend_count, 1u) << "waits for its own answers";
    EXPECT_EQ(wal_rx_ul_trig_flags(pdev, d) & UL_TRIG_F_RX_DONE, 0u);
    wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
    wal_rx_ul_trig_status_process(pdev, d, nullptr);
    EXPECT_EQ(ctx->pend_count, 0u);
    EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), 1u);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

TEST_F(WalRxUlTrig, TheTransmitCompletionHandsEachDescriptorOverOnceOrReleasesIt)
{
    const tx_send_compl_ctx *cc = tx_send_compl_ctx_get(pdev);
    ASSERT_NE(cc, nullptr);
    /* A BFRP Trigger's descriptor goes straight back to its pool. */
    tx_done(make_desc(SG_TRIG_BFRP, {0, 1}));
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->posted, 0u);

    /* A BSRP Trigger's completes twice: handed over once. */
    wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BSRP, {0, 1});
    tx_done(d);
    tx_done(d);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->posted, 1u);
    EXPECT_EQ(cc->stats.selfgen_held, 1u);

    /* A descriptor of no pool is left alone. */
    wal_tx_selfgen_desc stray{};
    tx_done(&stray);
    EXPECT_EQ(cc->stats.selfgen_foreign, 1u);

    /* With the trigger ring full, a basic Trigger's descriptor is released. */
    for (;;) {
        uint32_t n = 1;
        void *slot = ring_if_reserve(ctx->desc_ring, &n);
        if (slot == nullptr || n == 0)
            break;
        const uint32_t v = (uint32_t)(uintptr_t)&stray;
        memcpy(slot, &v, 4);
        (void)ring_if_write(ctx->desc_ring, 1, 0);
    }
    tx_done(make_desc(SG_TRIG_BASIC, {0}));
    EXPECT_EQ(cc->stats.selfgen_ring_full, 1u);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0 - 1) << "only the BSRP descriptor is out";

    /* The ring handler takes the posted one only; unanswered, it completes
     * after 50 ms and is released (2 us past it: the TSF reads whole
     * microseconds of a 19.2 MHz clock, so one microsecond more can read
     * as none). */
    wal_rx_ul_trig_ring_handler(pdev);
    EXPECT_EQ(ctx->pend_count, 1u);
    advance_us(UL_TRIG_MAX_AGE_US + 2);
    wal_rx_ul_trig_status_process(pdev, nullptr, nullptr);
    EXPECT_EQ(ctx->pend_count, 0u);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_flags & UL_TRIG_F_TIMED_OUT, UL_TRIG_F_TIMED_OUT);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

TEST_F(WalRxUlTrig, ACommandResultSevenWaitsFiftyMillisecondsUnlessAborted)
{
    const struct {
        uint32_t age;
        uint32_t flags;
        bool done;
    } rows[] = {{50000, 0, false}, {50001, 0, true}, {10, UL_TRIG_F_ABORTED, true}};
    for (const auto &row : rows) {
        wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0});
        sent(d, row.age, 7, row.flags);
        wal_rx_ul_trig_ring_handler(pdev);
        wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE); /* its responses make no difference */
        wal_rx_ul_trig_status_process(pdev, d, nullptr);
        EXPECT_EQ(wal_rx_ul_trig_pending(pdev, d), !row.done) << row.age;
        if (!row.done) {
            advance_us(10);
            wal_rx_ul_trig_status_process(pdev, nullptr, nullptr);
            EXPECT_FALSE(wal_rx_ul_trig_pending(pdev, d)) << "older than 50000 us";
            EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_desc, d);
        }
        EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0) << "released, not posted: result 7";
    }
    /* Without its responses, a timed-out trigger carries bits 11 and 13. */
    wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0});
    sent(d, 50001, 7);
    wal_rx_ul_trig_ring_handler(pdev);
    EXPECT_FALSE(wal_rx_ul_trig_pending(pdev, d));
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_flags & (UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT | UL_TRIG_F_NO_STATUS),
              UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT);
}

TEST_F(WalRxUlTrig, TheCompletionTimerFollowsTheOldestPendingTrigger)
{
    timer_thread_support::timer_thread be(0);
    auto listed = [&] { return ctx->compl_timer.next != CMNOS_TIMER_NOT_LISTED; };
    auto left_us = [&] { return kora_ticks_to_us(ctx->compl_timer.expiry - kora_timer_get_ticks()); };
    wal_tx_selfgen_desc *a = make_desc(SG_TRIG_BASIC, {0});
    sent(a, 12345);
    be.run([&] { wal_rx_ul_trig_ring_handler(pdev); });
    ASSERT_TRUE(listed());
    EXPECT_EQ(left_us(), 37000u);
    wal_tx_selfgen_desc *b = make_desc(SG_TRIG_BASIC, {0});
    sent(b);
    be.run([&] { wal_rx_ul_trig_ring_handler(pdev); });
    EXPECT_EQ(left_us(), 37000u) << "the oldest counts";
    /* Whole milliseconds: the expiry finds it 49345 us old, and the
     * remaining 655 us wait for one more millisecond. */
    be.advance(37000);
    EXPECT_TRUE(wal_rx_ul_trig_pending(pdev, a));
    EXPECT_EQ(left_us(), 1000u);
    be.advance(1000);
    EXPECT_FALSE(wal_rx_ul_trig_pending(pdev, a));
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->last_flags & (UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT),
              UL_TRIG_F_NO_RESP | UL_TRIG_F_TIMED_OUT);
    ASSERT_TRUE(wal_rx_ul_trig_pending(pdev, b));
    EXPECT_EQ(left_us(), 12000u) << "b is 38000 us old";
    be.advance(12000);
    EXPECT_TRUE(wal_rx_ul_trig_pending(pdev, b)) << "50000 us is not older than 50000 us";
    EXPECT_EQ(left_us(), 1000u) << "at 50000 us or older: 1 ms";
    be.advance(1000);
    EXPECT_FALSE(wal_rx_ul_trig_pending(pdev, b));
    EXPECT_FALSE(listed()) << "an empty list leaves it unarmed";
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->released, 2u) << "timed out: released";
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

TEST_F(WalRxUlTrig, NineBasicTriggersWithoutAnswerResetAStationThatFailsFromTheFourth)
{
    station busy = st(0);
    busy.queue[0] = 4096;
    round(SG_TRIG_BASIC, {busy, st(1)}); /* the station's queue is known */
    ASSERT_NE(wal_rx_ul_ac_qdepth(id(0), WAL_RX_UL_AC_BE), 0u);
    mrec(0, WAL_RX_UL_AC_BE)->sample_null = 4;
    const peer_ul_state *p = wal_rx_ul_state_of(id(0));
    station silent = st(0);
    silent.silent = true;
    for (uint32_t k = 1; k <= 8; k++) {
        round(SG_TRIG_BASIC, {silent, st(1)});
        EXPECT_EQ(p->trig_outcome & 0xFu, k);
        EXPECT_EQ(p->trig_outcome >> 24, k) << "the failure copy";
        EXPECT_EQ(ctx->failing_sta, k >= 4 ? 1u : 0u) << k;
        EXPECT_EQ((p->flags & UL_STA_F_FAILING) != 0, k >= 4) << k;
    }
    EXPECT_EQ((p->trig_outcome >> 8) & 0xFFFFu, 0u);
    round(SG_TRIG_BASIC, {silent, st(1)}); /* the ninth */
    EXPECT_EQ(p->trig_outcome & 0xFu, 0u) << "failures start again";
    EXPECT_EQ((p->trig_outcome >> 8) & 0xFFFFu, 1u) << "one queue-depth reset";
    EXPECT_EQ(wal_rx_ul_ac_qdepth(id(0), WAL_RX_UL_AC_BE), 0u);
    EXPECT_EQ(UL_TID_SAMPLES(rec(0, WAL_RX_UL_AC_BE)), 0u) << "the smart trigger starts again";
    EXPECT_EQ(ctx->failing_sta, 0u);
    EXPECT_EQ(p->basic_sent, 10u);
    /* A success clears the failures. */
    round(SG_TRIG_BASIC, {silent, st(1)});
    round(SG_TRIG_BASIC, {silent, st(1)});
    EXPECT_EQ(p->trig_outcome & 0xFu, 2u);
    round(SG_TRIG_BASIC, {busy, st(1)});
    EXPECT_EQ(p->trig_outcome & 0xFu, 0u);
    EXPECT_EQ((p->trig_outcome >> 4) & 0xFu, 1u) << "one success";
    const peer_ul_state *p1 = wal_rx_ul_state_of(id(1));
    EXPECT_EQ((p1->trig_outcome >> 4) & 0xFu, 13u) << "the answering station succeeded every time";
    /* Answers of one and two users, counted in the uplink-TID histogram. */
    const wal_rx_ul_trig_stats *s = wal_rx_ul_trig_stats_get();
    EXPECT_EQ(s->user_hist[0][0][0], 11u);
    EXPECT_EQ(s->user_hist[0][0][1], 2u);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0) << "no descriptor lost or released twice";
}

TEST_F(WalRxUlTrig, ABsrpTriggerTheStationDoesNotAnswerStampsItsReportTime)
{
    four_records(0);
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        mrec(0, ac)->last_report_ms = 0;
    advance_ms(500);
    station silent = st(0);
    silent.silent = true;
    round(SG_TRIG_BSRP, {silent, st(1)});
    const uint32_t now = (uint32_t)cmnos_time_ms();
    for (uint32_t ac = 0; ac < WAL_RX_UL_ACS; ac++)
        EXPECT_EQ(rec(0, ac)->last_report_ms, now) << ac;
    EXPECT_EQ(wal_rx_ul_state_of(id(0))->bsrp_sent, 1u);
    EXPECT_EQ(wal_rx_ul_trig_stats_get()->rate_pwr_posted, 0u) << "a BSRP trigger is released";
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

/* The rate and power report of a completed basic trigger gives each user
 * the per-chain power its entry holds (the baseband's FDRSSI report), else
 * the RSSI its answer was received with, else marks it invalid; chains
 * without a reading hold the lowest RSSI. */
TEST_F(WalRxUlTrig, TheRateReportGivesEachUserItsOwnPowerOrItsAnswersRssi)
{
    wal_rx_ul_trig_reset();
    ctx = wal_rx_ul_trig_pdev_get(pdev);
    wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0, 1}, 26, 1);
    ASSERT_NE(d, nullptr);
    d->user_buf[0][26] = (uint8_t)-47;
    d->user_buf[0][27] = (uint8_t)-49;
    sent(d);
    wal_rx_ul_trig_ring_handler(pdev);
    wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
    wal_rx_ul_trig_status_process(pdev, d, nullptr);
    ring_if *ring = wal_rx_ul_rate_pwr_ring(pdev);
    ASSERT_NE(ring, nullptr);
    const auto *r = static_cast<const wal_rx_ul_report *>(ring_if_get_next(ring));
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->num_users, 2u);
    const int8_t lowest = -128;
    EXPECT_EQ(r->users[0].chain_rssi[0], -47);
    EXPECT_EQ(r->users[0].chain_rssi[1], -49);
    EXPECT_EQ(r->users[0].chain_rssi[2], lowest);
    EXPECT_EQ(r->users[0].flags & UL_REPORT_U_RSSI_INVALID, 0u);
    /* The second user has no power and did not answer. */
    EXPECT_NE(r->users[1].flags & UL_REPORT_U_RSSI_INVALID, 0u);
    EXPECT_EQ(r->users[1].word0 & 0xFFFFu, id(1));
    ring_if_advance(ring, 1, 0);
    wal_rx_ul_trig_release(pdev, d);
}

TEST_F(WalRxUlTrig, PowersLandInTheirRssiBinsAndABasicTriggerGoesToTheRateRing)
{
    const struct {
        int8_t power;
        int32_t bin; /* -1: none */
    } rows[] = {{-30, 10}, {-84, -1}, {-21, 1}, {-83, 63}, {-20, -1}, {10, -1}};
    for (const auto &row : rows) {
        wal_rx_ul_trig_reset();
        ctx = wal_rx_ul_trig_pdev_get(pdev);
        wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0}, 26, 2);
        d->trig_word |= 1u << 4; /* reason 1 */
        d->user_buf[0][26] = (uint8_t)row.power;
        d->user_buf[0][27] = (uint8_t)-40;
        wal_rx_ul_trig_user_aid_set(pdev, d, 0, 3);
        sent(d);
        wal_rx_ul_trig_ring_handler(pdev);
        wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
        wal_rx_ul_trig_status_process(pdev, d, nullptr);
        const wal_rx_ul_trig_stats *s = wal_rx_ul_trig_stats_get();
        uint32_t total = 0;
        for (uint32_t b = 0; b < 64; b++)
            total += s->rssi_pos[0][0][b];
        EXPECT_EQ(total, row.bin < 0 ? 0u : 1u) << (int)row.power;
        if (row.bin >= 0) {
            EXPECT_EQ(s->rssi_pos[0][0][row.bin], 1u);
            EXPECT_EQ(s->rssi_aid[2][0][row.bin], 1u) << "AID 3 has its own histogram";
        }
        EXPECT_EQ(s->rssi_pos[0][1][20], 1u) << "the second stream";
        EXPECT_EQ(s->rate_pwr_posted, 1u);
        EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), 1u);
    }
    /* A full ring releases the descriptor; a result other than 0 or 4 does too. */
    const uint32_t posted0 = wal_rx_ul_trig_stats_get()->rate_pwr_posted;
    for (uint32_t i = 0; i <= UL_TRIG_RATE_PWR_ENTRIES + 1; i++) {
        wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, {0});
        sent(d, 0, i == 0 ? 3 : 4);
        wal_rx_ul_trig_ring_handler(pdev);
        wal_rx_ul_trig_mark(pdev, d, UL_TRIG_F_RX_DONE);
        wal_rx_ul_trig_status_process(pdev, d, nullptr);
    }
    const wal_rx_ul_trig_stats *s = wal_rx_ul_trig_stats_get();
    EXPECT_EQ(s->rate_pwr_posted - posted0, UL_TRIG_RATE_PWR_ENTRIES);
    EXPECT_EQ(s->rate_pwr_full, 1u);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0 - (int32_t)UL_TRIG_RATE_PWR_ENTRIES);
    EXPECT_EQ(wal_rx_ul_rate_pwr_drain(pdev), UL_TRIG_RATE_PWR_ENTRIES);
    EXPECT_EQ(wal_tx_selfgen_ctx(pdev)->free_recs, free0);
}

TEST_F(WalRxUlTrig, TheLoadTickUpdatesEveryAcEveryPeriodthTick)
{
    /* Each update closes the AC's load window: its index moves on. */
    const auto windows = [&] {
        std::vector<uint32_t> w;
        for (uint32_t ac = 0; ac < 4; ac++) {
            wal_ul_ac_load l{};
            EXPECT_EQ(wal_pdev_ul_traffic_get(pdev, ac, &l), 0u);
            w.push_back(l.window_idx);
        }
        return w;
    };
    const std::vector<uint32_t> before = windows();
    ctx->load_period = 3;
    for (uint32_t k = 0; k < 7; k++)
        wal_rx_ul_load_update_tick(pdev);
    std::vector<uint32_t> now = windows();
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(now[ac] - before[ac], 2u) << ac;
    /* On its 1 s timer. */
    timer_thread_support::timer_thread be(0);
    const std::vector<uint32_t> at = windows();
    be.run([&] { wal_rx_ul_load_tick_start(pdev); });
    be.run([&] { wal_rx_ul_load_tick_start(pdev); }); /* runs already */
    for (uint32_t s = 0; s < 5; s++)
        be.advance(UL_TRIG_LOAD_TICK_US);
    now = windows();
    for (uint32_t ac = 0; ac < 4; ac++)
        EXPECT_EQ(now[ac] - at[ac], 2u) << "ticks 9 and 12 of period 3";
    be.run([&] { wal_rx_ul_trig_pdev_init(pdev); });
}

/* ---- per-user uplink statistics and robust responses through the per-user update ------------- */

TEST_F(WalRxUl, TheResponseModeGoesIntoTheStationsAddressSearchEntryOnceChanged)
{
    wal_rx_ul_stats_reset();
    wal_ast_entry *e = wal_ast_peer_entry(sta[0]);
    ASSERT_NE(e, nullptr);
    const uint32_t low = e->w[6] & 0xFFFFFFu;
    const uint32_t p0 = wal_rx_ul_stats_counts_get()->ast_pushes;
    EXPECT_EQ(wal_peer_ast_resp_mode_set(sta[0], WAL_RX_ROBUST_AST_ER), 1u);
    EXPECT_EQ(e->w[6] >> 24, WAL_RX_ROBUST_AST_ER);
    EXPECT_EQ(e->w[6] & 0xFFFFFFu, low) << "the rest of the word stays";
    EXPECT_EQ(wal_peer_ast_resp_mode_set(sta[0], WAL_RX_ROBUST_AST_ER), 0u) << "unchanged: not pushed";
    EXPECT_EQ(wal_peer_ast_resp_mode_set(sta[0], 0), 1u);
    EXPECT_EQ(e->w[6] >> 24, 0u);
    EXPECT_EQ(wal_rx_ul_stats_counts_get()->ast_pushes, p0 + 2);
    EXPECT_EQ(wal_peer_ast_resp_mode_set(nullptr, 35), 0u);
}

TEST_F(WalRxUl, AnHeUsersRateIsCountedAndItsLowRateRepeatsApplyTheRobustMode)
{
    wal_rx_ul_stats_reset();
    const wal_rx_robust_cfg saved = g_wal_rx_robust_cfg;
    g_wal_rx_robust_cfg.dcm = 0;
    wal_rx_robust_sta *rs = wal_rx_robust_sta_get(sta[0]->sw_peer_id);
    ASSERT_NE(rs, nullptr);
    rs->capable = 1, rs->needed = 1, rs->has_slots = 1;
    auto he_ppdu = [&](uint32_t mcs) {
        wal_rx_ppdu_status r = one_user(0, 0x0088, 100);
        r.reception_kind = 4;
        r.bw = 1;
        r.users[0].rate = (uint16_t)mcs;
        r.users[0].valid |= WAL_RX_UV_QOS;
        r.users[0].seq_ctrl = 0x0450; /* the same sequence number each time */
        wal_rx_ppdu_user_update(pdev, &r, 0);
    };
    he_ppdu(5);
    const wal_rc_rate_hist *h = wal_rx_ul_rx_hist_get(pdev->mac_id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->rate[0][1][5], 1u) << "one stream, 40 MHz, MCS 5";
    for (uint32_t i = 0; i < 16; i++)
        he_ppdu(0);
    wal_ast_entry *e = wal_ast_peer_entry(sta[0]);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->w[6] >> 24, WAL_RX_ROBUST_AST_ER) << "detected on the 17th sample";
    EXPECT_EQ(wal_rx_ul_stats_counts_get()->ast_pushes, 1u) << "pushed once";
    he_ppdu(0);
    EXPECT_EQ(wal_rx_ul_stats_counts_get()->ast_pushes, 1u);
    EXPECT_EQ(h->rate[0][1][0], 17u);
    EXPECT_EQ(rs->ul_share_us, 18u * 100u) << "no trigger: each PPDU's whole duration";
    g_wal_rx_robust_cfg = saved;
    wal_rx_ul_stats_reset();
}

/* The robust response mode of HE stations that answer Triggers, through
 * the air's answering stations and the MAC's address-search entries: an
 * HE station (its association's HE flag) is checked; a station whose
 * answers are mostly low-rate, the last repeating a sequence number seen
 * five times before, is answered in extended-range SU (35, the DCM switch
 * off), pushed into its entry once; the mode ends when the low-rate share
 * falls to 4 percent, and with both switches off an applied station is
 * reset to 0.  Rows run in order on the stations given. */
TEST_F(WalRxUl, LowRateRepeatedAnswersOfAnHeStationTurnTheRobustModeOnAndOff)
{
    const wal_rx_robust_cfg saved = g_wal_rx_robust_cfg;
    wal_rx_ul_stats_reset();
    /* The MAC's register window, where its address cache is evicted. */
    const uintptr_t regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    ASSERT_TRUE(hw_model::ast_push_install(WHAL_PMAC0_REGS));
    /* The stations' rate-control nodes, as their association sets up. */
    wlan_peer owners[2]{};
    rc_node *nodes[2] = {};
    for (uint32_t i = 0; i < 2; i++) {
        nodes[i] = rc_node_alloc(&owners[i], id(i), RC_RATE_LIMIT_NONE);
        ASSERT_NE(nodes[i], nullptr);
        ASSERT_EQ(wal_rc_peer_node(sta[i]), nodes[i]);
        nodes[i]->peer_params.ni_flags |= 1u << 10; /* associated as HE */
    }
    g_wal_rx_robust_cfg.dcm = 0;
    /* Station i answers a Basic Trigger at MCS mcs with sequence number seq. */
    auto answer_at = [&](uint32_t i, uint8_t mcs, uint16_t seq) {
        const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
        hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(i)})[0];
        u.mcs = mcs;
        u.nss = 0;
        u.seq = (uint16_t)(seq << 4);
        answer_users(t, {u});
    };
    auto resp_byte = [&](uint32_t i) {
        const wal_ast_entry *e = wal_ast_peer_entry(sta[i]);
        return e != nullptr ? e->w[6] >> 24 : 0xFFFFu;
    };
    auto pushes_of = [&](uint32_t i) {
        std::vector<uint32_t> v;
        for (const hw_model::ast_push &p : hw_model::ast_pushes())
            if (p.index == (int32_t)ast[i])
                v.push_back(p.w[6] >> 24);
        return v;
    };
    hw_model::ast_pushes_clear();
    /* Station 0: 16 low-rate answers of one sequence number are not
     * enough; the 17th turns the mode on. */
    for (uint32_t n = 0; n < 16; n++)
        answer_at(0, 0, 7);
    EXPECT_EQ(resp_byte(0), 0u) << "not before the 17th sample";
    EXPECT_TRUE(pushes_of(0).empty());
    answer_at(0, 0, 7);
    EXPECT_EQ(resp_byte(0), 35u);
    EXPECT_EQ(pushes_of(0), std::vector<uint32_t>{35u});
    /* Station 1: 5 answers at MCS 7, 14 low-rate of new numbers and 6 of
     * one number: 20 of 25 low-rate, on at the sixth of the repeated
     * number (seen 5 times before), not at the fifth. */
    for (uint16_t n = 0; n < 5; n++)
        answer_at(1, 7, n);
    for (uint16_t n = 0; n < 14; n++)
        answer_at(1, 1, (uint16_t)(100 + n));
    for (uint32_t n = 0; n < 5; n++)
        answer_at(1, 0, 500);
    EXPECT_EQ(resp_byte(1), 0u) << "seen 4 times before";
    answer_at(1, 0, 500);
    EXPECT_EQ(resp_byte(1), 35u) << "seen 5 times before";
    const wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(1));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->samples, 25u);
    EXPECT_EQ(rs->ones, 20u);
    /* More answers at the same low rate keep it, pushing nothing more. */
    answer_at(1, 0, 500);
    EXPECT_EQ(pushes_of(1), std::vector<uint32_t>{35u}) << "pushed once";
    /* Station 0 at MCS 7 until its 64-sample history holds 3 low-rate
     * samples of 64 (4 %): then the mode goes and 0 is pushed. */
    const wal_rx_robust_sta *r0 = wal_rx_robust_sta_get(id(0));
    uint32_t guard = 0;
    while (r0->ones * 100u / (r0->samples ? r0->samples : 1u) > 4u && guard++ < 200)
        answer_at(0, 7, (uint16_t)(1000 + guard));
    EXPECT_EQ(r0->samples, 64u);
    EXPECT_EQ(r0->ones, 3u) << "3 of 64: 4 %";
    EXPECT_EQ(resp_byte(0), 0u);
    EXPECT_EQ(pushes_of(0), (std::vector<uint32_t>{35u, 0u}));
    /* Both switches off: the applied station 1 is reset to 0. */
    g_wal_rx_robust_cfg.er_su = 0;
    answer_at(1, 0, 500);
    EXPECT_EQ(resp_byte(1), 0u);
    EXPECT_EQ(pushes_of(1), (std::vector<uint32_t>{35u, 0u}));
    /* A station not associated as HE is not checked. */
    nodes[1]->peer_params.ni_flags &= ~(1u << 10);
    wal_rx_ul_stats_peer_clear(id(1));
    g_wal_rx_robust_cfg = saved;
    for (uint32_t n = 0; n < 20; n++)
        answer_at(1, 0, 500);
    EXPECT_EQ(resp_byte(1), 0u);
    EXPECT_EQ(wal_rx_robust_sta_get(id(1))->samples, 0u);
    for (wlan_peer &o : owners)
        rc_node_free(&o);
    hw_model::ast_push_uninstall();
    pdev->whal->regs = regs;
    wal_rx_ul_stats_reset();
}

/* The answers' final power bytes go into the descriptor's user entries:
 * into the entry that names the user's station whatever the order, into
 * the entry of the same index when it names none; a user without power
 * bytes, or whose station no entry names while its own index names
 * another, leaves the entries. */
TEST_F(WalRxUl, TheAnswersPowersGoIntoTheirStationsEntriesOfTheDescriptor)
{
    constexpr uint32_t kPwr = 26; /* the entry's per-chain power bytes */
    struct row {
        const char *what;
        uint16_t entry_id[2]; /* 0: the entry names no station */
        uint16_t user_id[2];
        uint8_t power[2][4];
        uint32_t written;
        uint8_t want[2][4];
    };
    const uint16_t a = id(0), b = id(1);
    const row rows[] = {
        {"by station, reversed", {b, a}, {a, b}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2, {{5, 6, 7, 8}, {1, 2, 3, 4}}},
        {"by index without stations", {0, 0}, {a, b}, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"no power bytes", {a, b}, {a, b}, {{0, 0, 0, 0}, {9, 0, 0, 0}}, 1, {{0, 0, 0, 0}, {9, 0, 0, 0}}},
        {"a station no entry names", {b, b}, {a, 0x7F}, {{1, 1, 1, 1}, {2, 2, 2, 2}}, 0, {{0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        (void)trigger(hw_tb_resp::TRIG_BASIC);
        ASSERT_NE(desc, nullptr);
        ASSERT_EQ(desc->num_users, 2u);
        for (uint32_t i = 0; i < 2; i++) {
            ASSERT_NE(desc->user_buf[i], nullptr);
            memset(desc->user_buf[i], 0, WAL_SELFGEN_USER_BUF_LEN);
            desc->user_buf[i][0] = (uint8_t)r.entry_id[i];
            desc->user_buf[i][1] = (uint8_t)(r.entry_id[i] >> 8);
        }
        wal_rx_ppdu_status rec{};
        rec.n_users = 2;
        for (uint32_t j = 0; j < 2; j++) {
            rec.users[j].sw_peer_id = r.user_id[j];
            memcpy(rec.power.final_[j], r.power[j], 4);
        }
        EXPECT_EQ(wal_rx_ul_rssi_to_trig(desc, &rec), r.written);
        for (uint32_t i = 0; i < 2; i++)
            EXPECT_EQ(std::vector<uint8_t>(desc->user_buf[i] + kPwr, desc->user_buf[i] + kPwr + 4),
                      std::vector<uint8_t>(r.want[i], r.want[i] + 4))
                << "entry " << i;
    }
    /* A descriptor of no users, a record past its users, no record. */
    wal_rx_ppdu_status rec{};
    rec.n_users = 200;
    rec.power.final_[0][0] = 1;
    desc->num_users = 0;
    EXPECT_EQ(wal_rx_ul_rssi_to_trig(desc, &rec), 0u);
    desc->num_users = 2;
    EXPECT_EQ(wal_rx_ul_rssi_to_trig(desc, nullptr), 0u);
    EXPECT_EQ(wal_rx_ul_rssi_to_trig(nullptr, &rec), 0u);
}

/* A station's PPDUs that no Trigger solicited move its average rate of
 * such PPDUs by an eighth each and stamp the last one; an answer to a
 * Trigger moves neither. */
TEST_F(WalRxUl, UnsolicitedPpdusAverageTheStationsUplinkRate)
{
    wal_rx_ul_stats_reset();
    peer_ul_state *ul = wal_rx_ul_state_get(sta[0]);
    ASSERT_NE(ul, nullptr);
    ul->avg_unsol_rate_kbps = 0;
    /* HE MCS 7, one stream, 20 MHz, 0.8 us GI: 86 Mbit/s. */
    constexpr uint32_t kKbps = 86000;
    auto he_ppdu = [&](uint64_t ts) {
        wal_rx_ppdu_status r = one_user(0, 0x0088, 100);
        r.reception_kind = 4;
        r.bw = 0;
        r.users[0].rate = 7;
        r.ppdu_timestamp = ts;
        wal_rx_ppdu_user_update(pdev, &r, 0);
    };
    he_ppdu(0x1'0000'1234ull);
    EXPECT_EQ(ul->avg_unsol_rate_kbps, kKbps / 8);
    EXPECT_EQ(ul->last_unsol_ts, 0x1234u) << "the timestamp's low word";
    he_ppdu(0x5678);
    EXPECT_EQ(ul->avg_unsol_rate_kbps, (kKbps / 8 * 7 + kKbps) / 8);
    EXPECT_EQ(ul->last_unsol_ts, 0x5678u);
    const uint32_t avg = ul->avg_unsol_rate_kbps;
    const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
    answer_users(t, {hw_tb_resp::users(t, {st(0)})[0]});
    EXPECT_EQ(ul->avg_unsol_rate_kbps, avg) << "an answer to a Trigger";
    EXPECT_EQ(ul->last_unsol_ts, 0x5678u);
    wal_rx_ul_stats_reset();
}

/* What a station sends is counted per station and in the soc, in order:
 * data frames with their MPDUs, MSDUs and payload estimate (the MPDUs'
 * 30 header and FCS bytes and the cipher's, 8 bytes per MSDU; never
 * below 0), durations in 250 us bins, bandwidths and preamble types, and
 * the bandwidths of the last data and non-data PPDUs. */
TEST_F(WalRxUl, AStationsPpdusAreCountedByPayloadDurationBandwidthAndPreamble)
{
    wal_rx_ul_stats_reset();
    wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(0));
    ASSERT_NE(rs, nullptr);
    rs->key_set = 1, rs->key_type = 6; /* 16 cipher bytes per MPDU */
    struct row {
        const char *what;
        uint16_t fc;
        uint32_t dur, bw, kind, mpdus, bytes, msdus;
        uint64_t payload;         /* the station's total after the row */
        uint32_t frames, bin;     /* data frames after the row; the row's duration bin */
        uint8_t toggle;           /* after the row */
        uint8_t data_bw, mgmt_bw; /* the soc's after the row */
    };
    const row rows[] = {
        {"1000 bytes in 2 MPDUs with 3 MSDUs", 0x0088, 100, 1, 4, 2, 1000, 3, 884, 1, 0, 1, 1, 0},
        {"a negative estimate adds 0", 0x0088, 3749, 2, 4, 2, 100, 3, 884, 2, 14, 0, 2, 0},
        {"one MPDU: the toggle stays", 0x0088, 250, 0, 5, 1, 200, 1, 884 + 200 - 46 - 8, 3, 1, 0, 0, 0},
        {"a management frame", 0x00D0, 4000, 3, 0, 1, 60, 0, 884 + 146, 3, 15, 0, 0, 3},
    };
    uint64_t total = 0;
    uint32_t kinds[WAL_RX_UL_PREAMBLES] = {}, bws[WAL_RX_UL_BWS] = {};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t hist0 = wal_rx_ul_stats_counts_get()->dur_hist[r.bin];
        wal_rx_ppdu_status rec = one_user(0, r.fc, r.dur);
        rec.bw = r.bw;
        rec.reception_kind = r.kind;
        rec.users[0].mpdu_counts = r.mpdus << 14;
        rec.users[0].received_psdu_ok_bytes = r.bytes;
        rec.users[0].msdu_cnt[1] = (uint16_t)r.msdus;
        wal_rx_ppdu_user_update(pdev, &rec, 0);
        total += r.dur;
        kinds[r.kind]++, bws[r.bw]++;
        EXPECT_EQ(rs->payload_bytes, r.payload);
        EXPECT_EQ(rs->data_frames, r.frames);
        EXPECT_EQ(rs->last_dur_us, r.dur);
        EXPECT_EQ(rs->total_dur_us, total);
        EXPECT_EQ(rs->mpdu2_toggle, r.toggle);
        const wal_rx_ul_stats_counts *c = wal_rx_ul_stats_counts_get();
        EXPECT_EQ(c->dur_hist[r.bin], hist0 + 1);
        EXPECT_EQ(c->total_dur_us, total);
        EXPECT_EQ(c->last_data_bw, r.data_bw);
        EXPECT_EQ(c->last_mgmt_bw, r.mgmt_bw);
    }
    EXPECT_EQ(rs->mpdus, 5u);
    EXPECT_EQ(rs->msdus, 7u);
    for (uint32_t k = 0; k < WAL_RX_UL_PREAMBLES; k++)
        EXPECT_EQ(rs->preamble[k], kinds[k]) << "preamble " << k;
    for (uint32_t b = 0; b < WAL_RX_UL_BWS; b++)
        EXPECT_EQ(rs->bw[b], bws[b]) << "bandwidth " << b;
    wal_rx_ul_stats_reset();
}

/* Each PPDU of a station is counted by its rate, for the station and for
 * its vdev, as the PHY flags and the user's rate halfword give it: GI by
 * MCS, streams (one or two; more are not counted), LDPC, STBC by MCS and
 * in total, beamforming; the vdev by MCS, by bandwidth and beamformed by
 * MCS up to 11 unless the soc's option leaves that count alone. */
TEST_F(WalRxUl, AStationsPpdusAreCountedByTheirRateForTheStationAndItsVdev)
{
    wal_rx_ul_stats_reset();
    const wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(0));
    ASSERT_NE(rs, nullptr);
    const wal_rx_ul_vdev_counts *vc = wal_rx_ul_vdev_counts_get(ap->vdev_id);
    ASSERT_NE(vc, nullptr);
    constexpr uint16_t bf = 1u << 6, stbc = 1u << 9, ldpc = 1u << 10;
    auto gi = [](uint32_t g) { return (uint16_t)(g << 7); };
    struct row {
        const char *what;
        uint32_t kind, mcs, nss, bw;
        uint16_t phy_flags;
        uint8_t no_bf_count;
        bool by_streams; /* counted by its streams */
        bool vdev_bf;    /* counted in the vdev's beamformed by MCS */
    };
    const row rows[] = {
        {"HE MCS 7 on two streams, GI 2, LDPC", 4, 7, 1, 2, (uint16_t)(gi(2) | ldpc), 0, true, false},
        {"VHT MCS 9 short GI, beamformed, STBC", 3, 9, 0, 1, (uint16_t)(gi(1) | bf | stbc), 0, true, true},
        {"EHT MCS 13 beamformed: above the vdev's beamformed MCS", 5, 13, 0, 4, (uint16_t)(gi(3) | bf), 0, true, false},
        {"HE MCS 11 beamformed, GI 0", 4, 11, 0, 0, bf, 0, true, true},
        {"three streams", 4, 5, 2, 3, stbc, 0, false, false},
        {"beamformed with the vdev's count off", 4, 3, 0, 1, bf, 1, true, false},
    };
    uint32_t gi_mcs[WAL_RX_UL_GIS][WAL_RX_UL_MCS] = {}, nss[WAL_RX_UL_NSS] = {}, stbc_mcs[WAL_RX_UL_MCS] = {};
    uint32_t n_ldpc = 0, n_stbc = 0, n_bf = 0;
    uint32_t v_mcs[WAL_RX_UL_MCS] = {}, v_bw[WAL_RX_UL_BWS] = {}, v_bf[WAL_RX_UL_BF_MCS] = {};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        g_wal_rx_ul_no_bf_count = r.no_bf_count;
        wal_rx_ppdu_status rec = one_user(0, 0x0088, 100);
        rec.reception_kind = (uint8_t)r.kind;
        rec.bw = r.bw;
        rec.phy_flags = r.phy_flags;
        rec.users[0].rate = (uint16_t)(r.mcs | r.nss << 4);
        wal_rx_ppdu_user_update(pdev, &rec, 0);
        gi_mcs[r.phy_flags >> 7 & 3u][r.mcs]++;
        if (r.by_streams)
            nss[r.nss]++;
        n_ldpc += (r.phy_flags & ldpc) ? 1u : 0u;
        if (r.phy_flags & stbc)
            stbc_mcs[r.mcs]++, n_stbc++;
        n_bf += (r.phy_flags & bf) ? 1u : 0u;
        v_mcs[r.mcs]++, v_bw[r.bw]++;
        if (r.vdev_bf)
            v_bf[r.mcs]++;
    }
    g_wal_rx_ul_no_bf_count = 0;
    for (uint32_t g = 0; g < WAL_RX_UL_GIS; g++)
        for (uint32_t m = 0; m < WAL_RX_UL_MCS; m++)
            EXPECT_EQ(rs->gi_mcs[g][m], gi_mcs[g][m]) << "GI " << g << " MCS " << m;
    for (uint32_t n = 0; n < WAL_RX_UL_NSS; n++)
        EXPECT_EQ(rs->nss[n], nss[n]) << "streams " << n + 1;
    for (uint32_t m = 0; m < WAL_RX_UL_MCS; m++) {
        EXPECT_EQ(rs->stbc_mcs[m], stbc_mcs[m]) << "STBC MCS " << m;
        EXPECT_EQ(vc->mcs[m], v_mcs[m]) << "vdev MCS " << m;
    }
    for (uint32_t m = 0; m < WAL_RX_UL_BF_MCS; m++)
        EXPECT_EQ(vc->bf_mcs[m], v_bf[m]) << "vdev beamformed MCS " << m;
    for (uint32_t b = 0; b < WAL_RX_UL_BWS; b++)
        EXPECT_EQ(vc->bw[b], v_bw[b]) << "vdev bandwidth " << b;
    EXPECT_EQ(rs->ldpc, n_ldpc);
    EXPECT_EQ(rs->stbc, n_stbc);
    EXPECT_EQ(rs->bf, n_bf);
    /* The other station's vdev counts are its vdev's: the same here, so
     * a PPDU of the second station adds to them. */
    wal_rx_ppdu_status rec = one_user(1, 0x0088, 100);
    rec.reception_kind = 4;
    rec.users[0].rate = 6;
    wal_rx_ppdu_user_update(pdev, &rec, 0);
    EXPECT_EQ(vc->mcs[6], v_mcs[6] + 1u);
    EXPECT_EQ(wal_rx_robust_sta_get(id(0))->gi_mcs[0][6], gi_mcs[0][6]) << "not the first station's";
    wal_rx_ul_stats_reset();
}

/* The stations' answers to triggers, through the air's answers: an OFDMA
 * basic trigger (reason 0) counts the rate it signalled to each answering
 * user, and for users with received MPDUs the answer by the user's
 * position, RU size, frame, bandwidth and the rate it answered at, with
 * its MPDUs; failed MPDUs of any trigger count by the same keys.  A BSRP
 * and a basic trigger of reason 1 count only failures; nothing lands in
 * the EHT counts of an HE answer. */
TEST_F(WalRxUl, TriggerAnswersAreCountedByTheSignalledAndAnsweredRate)
{
    wal_rx_ul_stats_reset();
    /* A user entry's signalled word for bandwidth index 0. */
    auto set_word = [](wal_tx_selfgen_desc *d, uint32_t u, uint32_t w) {
        ASSERT_NE(d->user_buf[u], nullptr);
        memcpy(d->user_buf[u] + 4, &w, 4);
    };
    constexpr uint32_t ldpc = 1u << 10;
    auto word = [](uint32_t mcs, uint32_t nss, uint32_t ru) { return mcs | nss << 4 | ru << 11; };
    struct answer {
        uint32_t mcs, nss, ok, fail;
    };
    auto send = [&](uint32_t type, uint32_t extra, std::vector<uint32_t> words, std::vector<answer> a) {
        const hw_tb_resp::trigger t = trigger(type, extra);
        for (uint32_t i = 0; i < words.size(); i++)
            set_word(desc, i, words[i]);
        std::vector<hw_rx_status::tb_user> us = hw_tb_resp::users(t, {st(0), st(1)});
        us.resize(a.size());
        for (uint32_t i = 0; i < a.size(); i++) {
            us[i].mcs = (uint8_t)a[i].mcs, us[i].nss = (uint8_t)a[i].nss;
            us[i].mpdu_ok = a[i].ok, us[i].mpdu_fail = a[i].fail;
        }
        answer_users(t, us);
    };
    send(hw_tb_resp::TRIG_BASIC, 0, {word(5, 1, 3) | ldpc, word(9, 0, 5)}, {{4, 1, 3, 1}, {9, 0, 0, 2}});
    send(hw_tb_resp::TRIG_BSRP, 0, {word(2, 0, 7)}, {{1, 0, 1, 1}});
    send(hw_tb_resp::TRIG_BASIC, 1u << 4, {word(3, 0, 3)}, {{3, 0, 2, 0}});
    const wal_rx_ul_trig_rate_counts &he = wal_rx_ul_stats_counts_get()->trig[0];
    const wal_rx_ul_trig_rate_counts &eht = wal_rx_ul_stats_counts_get()->trig[1];
    /* What the reason-0 trigger signalled to both. */
    EXPECT_EQ(he.sig_mcs[5], 1u);
    EXPECT_EQ(he.sig_mcs[9], 1u);
    EXPECT_EQ(he.sig_mcs[3] + he.sig_mcs[2], 0u) << "nor the BSRP's nor reason 1's";
    EXPECT_EQ(he.sig_nss[0], 1u);
    EXPECT_EQ(he.sig_nss[1], 1u);
    EXPECT_EQ(he.sig_bw[0], 2u);
    EXPECT_EQ(he.sig_gi_mcs[0][5] + he.sig_gi_mcs[0][9], 2u);
    EXPECT_EQ(he.sig_ldpc, 1u);
    EXPECT_EQ(he.sig_stbc, 0u);
    /* The answer with received MPDUs: user 0 only. */
    EXPECT_EQ(he.resp_pos[0], 1u);
    EXPECT_EQ(he.resp_pos[1], 0u);
    EXPECT_EQ(he.mpdu_pos[0], 3u);
    EXPECT_EQ(he.resp_ru[3], 1u);
    EXPECT_EQ(he.mpdu_ru[3], 3u);
    EXPECT_EQ(he.resp_frame[0] + he.resp_frame[1], 1u);
    EXPECT_EQ(he.resp_bw[0], 1u);
    EXPECT_EQ(he.mpdu_bw[0], 3u);
    EXPECT_EQ(he.resp_mcs[4], 1u);
    EXPECT_EQ(he.mpdu_mcs[4], 3u);
    EXPECT_EQ(he.resp_nss[1], 1u);
    EXPECT_EQ(he.mpdu_nss[1], 3u);
    /* Failures of every trigger: 1 and 2 of the first, 1 of the BSRP. */
    EXPECT_EQ(he.fail_pos[0], 2u);
    EXPECT_EQ(he.fail_pos[1], 2u);
    EXPECT_EQ(he.fail_ru[3], 1u);
    EXPECT_EQ(he.fail_ru[5], 2u);
    EXPECT_EQ(he.fail_ru[7], 1u);
    EXPECT_EQ(he.fail_mcs[4], 1u);
    EXPECT_EQ(he.fail_mcs[9], 2u);
    EXPECT_EQ(he.fail_mcs[1], 1u);
    EXPECT_EQ(he.fail_nss[0], 3u);
    EXPECT_EQ(he.fail_nss[1], 1u);
    EXPECT_EQ(he.fail_bw[0], 4u);
    const wal_rx_robust_sta *s0 = wal_rx_robust_sta_get(id(0)), *s1 = wal_rx_robust_sta_get(id(1));
    ASSERT_NE(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s0->trig_ofdma_resp, 1u);
    EXPECT_EQ(s0->trig_mpdus, 3u);
    EXPECT_EQ(s0->trig_mpdus_failed, 2u);
    EXPECT_EQ(s1->trig_ofdma_resp, 0u);
    EXPECT_EQ(s1->trig_mpdus_failed, 2u);
    wal_rx_ul_trig_rate_counts none{};
    EXPECT_EQ(memcmp(&eht, &none, sizeof(none)), 0) << "an HE answer counts nothing as EHT";
    wal_rx_ul_stats_reset();
}

/* The rate a basic trigger signalled to an answering user is read at the
 * answer's bandwidth when a Trigger of the descriptor was built at that
 * bandwidth, else at the bandwidth the descriptor went at (20 MHz here):
 * the blocks are written by the Trigger build's parameter computation,
 * and each bandwidth's user word carries its own MCS. */
TEST_F(WalRxUl, TheSignalledRateIsReadAtTheAnswersBandwidthWhenATriggerWasBuiltThere)
{
    struct row {
        const char *what;
        std::vector<uint8_t> built; /* bandwidths the Trigger build wrote */
        uint8_t answer_bw;
        uint32_t read_bw; /* whose word and block are counted */
    };
    const row rows[] = {
        {"built at 80 MHz, answered at 80", {2}, 2, 2},
        {"built at 80 MHz, answered at 40", {2}, 1, 0},
        {"built at 40 and 80 MHz, answered at 40", {1, 2}, 1, 1},
        {"nothing built, answered at 160", {}, 3, 0},
        {"built at 160 MHz, answered at 20", {3}, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wal_rx_ul_stats_reset();
        const hw_tb_resp::trigger t = trigger(hw_tb_resp::TRIG_BASIC);
        ASSERT_NE(desc->user_buf[0], nullptr);
        for (uint8_t b : r.built) {
            wal_tx_selfgen_seq sg{};
            sg.bw = b;
            sg.target_dur[0] = 100;
            (void)wal_tx_selfgen_compute_lsig_length(pdev, &sg, 14, SG_TRIG_BASIC, &desc->params[b]);
        }
        /* MCS b + 1 and one stream more than the bandwidth's index in the
         * word of each bandwidth. */
        for (uint32_t b = 0; b < WAL_SELFGEN_BWS; b++) {
            const uint32_t w = (b + 1u) | (b & 1u) << 4;
            memcpy(desc->user_buf[0] + 4 + 4 * b, &w, 4);
        }
        std::vector<hw_rx_status::tb_user> us = hw_tb_resp::users(t, {st(0)});
        us[0].mcs = 4, us[0].mpdu_ok = 1;
        answer_users(t, us, r.answer_bw);
        const wal_rx_ul_trig_rate_counts &he = wal_rx_ul_stats_counts_get()->trig[0];
        for (uint32_t b = 0; b < WAL_SELFGEN_BWS; b++) {
            EXPECT_EQ(he.sig_mcs[b + 1u], b == r.read_bw ? 1u : 0u) << "MCS of bandwidth " << b;
            EXPECT_EQ(he.sig_bw[b], b == r.read_bw ? 1u : 0u) << "bandwidth " << b;
        }
        EXPECT_EQ(he.sig_nss[r.read_bw & 1u], 1u);
        EXPECT_EQ(he.resp_bw[r.answer_bw], 1u) << "the answer counts at its own bandwidth";
    }
    wal_rx_ul_stats_reset();
}

/* Without a key type given, the payload estimate takes the key type of
 * the station's transmit cipher: a station without a key costs 8 bytes
 * per MPDU beside the header's 30. */
TEST_F(WalRxUl, ThePayloadEstimateTakesTheStationsCipher)
{
    wal_rx_ul_stats_reset();
    const wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(0));
    ASSERT_NE(rs, nullptr);
    wal_rx_ppdu_status rec = one_user(0, 0x0088, 100);
    rec.users[0].mpdu_counts = 2u << 14;
    rec.users[0].received_psdu_ok_bytes = 1000;
    rec.users[0].msdu_cnt[1] = 3;
    wal_rx_ppdu_user_update(pdev, &rec, 0);
    EXPECT_EQ(rs->payload_bytes, 1000u - 2u * (30u + 8u) - 3u * 8u);
    wal_rx_ul_stats_reset();
}

/* A deleted station's robust state does not pass to the next peer of its
 * sw_peer_id. */
TEST_F(WalRxUl, ADeletedStationsRobustStateIsForgotten)
{
    wal_rx_ul_stats_reset();
    wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(0));
    ASSERT_NE(rs, nullptr);
    rs->samples = 40, rs->ones = 30, rs->resp_word = WAL_RX_ROBUST_DETECTED | WAL_RX_ROBUST_APPLIED;
    rs->capable = 1;
    wal_rx_peer_delete(sta[0]);
    EXPECT_EQ(rs->samples, 0u);
    EXPECT_EQ(rs->ones, 0u);
    EXPECT_EQ(rs->resp_word, 0u);
    EXPECT_EQ(rs->capable, 0u);
    wal_rx_ul_stats_reset();
}

/* A station's answers count by the type of the Trigger they answer:
 * a basic trigger's answers, those without received MPDUs and those with
 * both received and failed ones; a BSRP's answers, those with received
 * MPDUs and those with failures only. */
TEST_F(WalRxUl, AStationsAnswersCountByTheirTriggersType)
{
    wal_rx_ul_stats_reset();
    wal_rx_robust_sta *rs = wal_rx_robust_sta_get(id(0));
    ASSERT_NE(rs, nullptr);
    struct row {
        uint32_t type;
        uint32_t ok, fail;
    };
    const row rows[] = {{hw_tb_resp::TRIG_BASIC, 2, 0},
                        {hw_tb_resp::TRIG_BASIC, 0, 1},
                        {hw_tb_resp::TRIG_BASIC, 1, 1},
                        {hw_tb_resp::TRIG_BSRP, 1, 0},
                        {hw_tb_resp::TRIG_BSRP, 0, 1},
                        {hw_tb_resp::TRIG_BSRP, 0, 0}};
    for (const row &c : rows) {
        const hw_tb_resp::trigger t = trigger(c.type);
        hw_rx_status::tb_user u = hw_tb_resp::users(t, {st(0)})[0];
        u.mpdu_ok = c.ok;
        u.mpdu_fail = c.fail;
        answer_users(t, {u});
    }
    const wal_rx_trig_resp_counts &b = rs->trig[WAL_RX_TRIG_COUNT_BASIC];
    EXPECT_EQ(b.resp, 3u);
    EXPECT_EQ(b.resp_no_mpdu, 1u);
    EXPECT_EQ(b.resp_ok_and_fail, 1u);
    const wal_rx_trig_resp_counts &q = rs->trig[WAL_RX_TRIG_COUNT_BSRP];
    EXPECT_EQ(q.resp, 3u);
    EXPECT_EQ(q.resp_ok, 1u);
    EXPECT_EQ(q.resp_fail_only, 1u);
    EXPECT_EQ(rs->trig[WAL_RX_TRIG_COUNT_MUBAR].resp, 0u);
    wal_rx_ul_stats_reset();
}

/* A station's PPDU reaches the pdev's uplink activity window of the
 * highest category of its QoS data TIDs, by the station's AID: without a
 * Trigger a station that is not shown trigger-capable, the PPDU's whole
 * duration, and its MSDU classes (TCP-dominated here). */
TEST_F(WalRxUl, AStationsPpduReachesThePdevsUplinkActivityWindow)
{
    wal_rx_ul_stats_reset();
    wal_pdev_ul_traffic_init(pdev);
    wal_peer_set_param_active(sta[0], WAL_PEER_PARAM_AID, 7);
    ASSERT_EQ(wal_rx_ul_peer_aid(sta[0]->sw_peer_id), 7u);
    struct row {
        const char *what;
        uint16_t tids;
        uint32_t ac;
        uint16_t tcp; /* TCP MSDUs beside 2 UDP */
        bool counted;
    };
    const row rows[] = {
        {"TIDs 0 and 5: video, TCP-dominated", (1u << 0) | (1u << 5), 2, 4, true},
        {"TID 1: background, not TCP-dominated", 1u << 1, 1, 1, true},
        {"no QoS data TID: not counted", 0, 0, 4, false},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        wal_ul_ac_load before{};
        ASSERT_EQ(wal_pdev_ul_traffic_get(pdev, c.ac, &before), 0u);
        wal_rx_ppdu_status r = one_user(0, 0x0088, 100);
        r.users[0].qos_data_tid_bitmap = c.tids;
        r.users[0].msdu_cnt[0] = 2;
        r.users[0].msdu_cnt[2] = c.tcp;
        wal_rx_ppdu_user_update(pdev, &r, 0);
        wal_ul_ac_load l{};
        ASSERT_EQ(wal_pdev_ul_traffic_get(pdev, c.ac, &l), 0u);
        if (!c.counted) {
            EXPECT_EQ(l.rx_ppdus, before.rx_ppdus);
            continue;
        }
        EXPECT_EQ(l.rx_ppdus, before.rx_ppdus + 1);
        EXPECT_EQ(l.active_us, before.active_us + 100u);
        EXPECT_EQ(l.basic_trig_resp, before.basic_trig_resp) << "no Trigger";
        ASSERT_EQ(l.num_users, 1u);
        EXPECT_EQ(l.users[0].aid, 7u);
        EXPECT_EQ(l.users_non_trig, 1u);
        EXPECT_EQ(l.users_trig, 0u);
        EXPECT_EQ(l.win_light_tcp, c.tcp > 2 ? 1u : 0u);
    }
    wal_pdev_ul_traffic_init(pdev);
    wal_rx_ul_stats_reset();
}

/* ---- the baseband's uplink FDRSSI and EVM reports on ring 11 ------------------------------------ */

class WalRxUlFdrssi : public WalRxUlTrig {
protected:
    void SetUp() override
    {
        WalRxUlTrig::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_pcss::install());
        /* Rings of this test's arena, whatever an earlier test left. */
        wal_rx_ul_trig_pdev_init(pdev);
        ctx = wal_rx_ul_trig_pdev_get(pdev);
        if (pdev->phy == nullptr)
            pdev->phy = phyrf_GetPhyCtx(0);
        ASSERT_NE(pdev->phy, nullptr);
        wal_rx_ul_fdrssi_reset();
        fs = wal_rx_ul_fdrssi_stats_get(pdev);
        ASSERT_NE(fs, nullptr);
    }
    void TearDown() override
    {
        wal_rx_ul_fdrssi_reset();
        /* The reports written raised ring 11's line with nobody
         * registered: the pulses wait no more. */
        (void)kora_intr_clear(PHY_PCSS_UL_RPT_LINE);
        WalRxUlTrig::TearDown();
    }
    void lend()
    {
        wal_rx_ul_fdrssi_mode_set(pdev, 1);
        ASSERT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS);
    }
    /* A basic trigger of n users with NSS field nss, sent at bandwidth
     * code bw. */
    wal_tx_selfgen_desc *trig(uint32_t n, uint32_t nss = 0, uint32_t bw = 0)
    {
        std::vector<uint32_t> u(n, 0);
        for (uint32_t i = 0; i < n; i++)
            u[i] = i % 2;
        wal_tx_selfgen_desc *d = make_desc(SG_TRIG_BASIC, u, 26, nss);
        if (d != nullptr) {
            /* make_desc writes the NSS field at 20 MHz; the word of bw too. */
            for (uint32_t i = 0; i < n && i < 4; i++)
                d->user_buf[i][4 + 4 * bw] = (uint8_t)(nss << 4);
            EXPECT_TRUE(wal_rx_ul_trig_desc_post(pdev, d, now32(), 0, bw, 0));
        }
        return d;
    }
    static uint32_t log_count(uint32_t seq, const char *fmt)
    {
        uint32_t n = 0;
        for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec rec;
            if (wlan_log_mem_read(i, &rec) && strcmp(wlan_log_desc_at(rec.desc_index)->fmt, fmt) == 0)
                n++;
        }
        return n;
    }
    hw_pcss::ul_report rep_for(wal_tx_selfgen_desc *d, uint32_t users)
    {
        return ul_fdrssi_test::report(wal_tx_selfgen_desc_index(pdev, d), d->id & 0xFFu, users);
    }
    void process() { wal_rx_ul_fdrssi_process(pdev); }
    wal_rx_ul_fdrssi_stats *fs = nullptr;
};

TEST_F(WalRxUlFdrssi, ACheckByteThatDiffersIsLoggedAndTheBufferGoesBackUncompleted)
{
    lend();
    wal_tx_selfgen_desc *d = trig(2);
    ASSERT_NE(d, nullptr);
    hw_pcss::ul_report r = rep_for(d, 2);
    r.check = (uint8_t)(r.check + 1);
    ASSERT_TRUE(hw_pcss::ul_report_write(0, r));
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t done0 = wal_rx_user_asked_get().ppdus_done;
    process();
    EXPECT_EQ(fs->reports, 1u);
    EXPECT_EQ(fs->check_fail, 1u);
    EXPECT_EQ(fs->processed, 0u);
    EXPECT_EQ(log_count(seq,
                        "FDRSSI Skip: Alloc count check failed - Alloc cnt : %x Alloc cnt from uCode : %x, "
                        "num_ul_user = %u \n"),
              1u);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS) << "the buffer is lent again";
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).filled, 0u);
    EXPECT_TRUE(wal_rx_ul_trig_flags(pdev, d) & UL_TRIG_F_FDRSSI_RX) << "the report arrived";
    EXPECT_EQ(wal_rx_user_asked_get().ppdus_done, done0) << "the trigger completion is not run";
}

TEST_F(WalRxUlFdrssi, AProcessedReportStoresPowersAndCompletesItsDescriptor)
{
    lend();
    wal_tx_selfgen_desc *d = trig(2);
    ASSERT_NE(d, nullptr);
    fs->mu_power[1] = 0xDEADBEEFu;
    hw_pcss::ul_report r = rep_for(d, 2);
    for (uint32_t c = 0; c < 4; c++)
        r.fdrssi[1][c] = 0; /* the second user measured on no chain */
    ASSERT_TRUE(hw_pcss::ul_report_write(0, r));
    const uint32_t done0 = wal_rx_user_asked_get().ppdus_done;
    process();
    EXPECT_EQ(fs->processed, 1u);
    EXPECT_EQ(fs->mu_power[1], 0u) << "no active chain clears the user's power word";
    const uint32_t want = (uint8_t)wal_ul_power_calc(pdev, r.pwr_ref, 0, r.fdrssi[0][0], pdev->rx_chainmask, 0);
    EXPECT_EQ(fs->mu_power[0] & 0xFFu, want);
    EXPECT_EQ(d->user_buf[0][26], (uint8_t)want) << "the descriptor's user entry holds the chain power";
    EXPECT_TRUE(wal_rx_ul_trig_flags(pdev, d) & UL_TRIG_F_IPC_DONE) << "relayed to the trigger completion";
    EXPECT_EQ(wal_rx_user_asked_get().ppdus_done, done0 + 1) << "the trigger completion ran once";
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS);
}

TEST_F(WalRxUlFdrssi, MultiUserEvmMeanPerStream)
{
    lend();
    wal_tx_selfgen_desc *d = trig(2, 0);
    ASSERT_NE(d, nullptr);
    hw_pcss::ul_report r = rep_for(d, 2);
    r.sig_pwr = 2000; /* S = -12 */
    r.evm = ul_fdrssi_test::evm_words(2 * 8, 0x100);
    ASSERT_TRUE(hw_pcss::ul_report_write(0, r));
    process();
    /* round((204 - (-12)) / 4) = 54 for every pilot, so the mean is 54. */
    EXPECT_EQ(fs->mu_evm[0][0], 54);
    EXPECT_EQ(fs->mu_evm[1][0], 54);
    EXPECT_EQ(fs->mu_evm[0][1], 0) << "one stream each";
    EXPECT_EQ(fs->evm_cut, 0u);
}

TEST_F(WalRxUlFdrssi, EvmSignalReferenceAndRawWordPower)
{
    struct row {
        uint32_t sig;
        int32_t s;
    };
    for (const row &r : {row{2000, -12}, row{1992, -12}, row{1991, -11}, row{0, 87}, row{1, 87}})
        EXPECT_EQ(wal_rx_ul_evm_sig_ref(r.sig), r.s) << r.sig;
    struct raw_row {
        uint32_t raw, db4;
    };
    /* 0x100: n = 8, m = 128: 12 + 12 x 16; 0x80: n = 7, m = 128; 0xFF:
     * m = 255, 40 log10(255/256) rounds to 0; 0: no bits, m at least 128. */
    for (const raw_row &r :
         {raw_row{0x100, 204}, raw_row{0x80, 216}, raw_row{0xFF, 204}, raw_row{0, 300}, raw_row{0xFFFFFFFFu, 0}})
        EXPECT_EQ(wal_rx_ul_evm_sig_pwr_db4(r.raw), r.db4) << std::hex << r.raw;
}

/* A report the baseband returns on ring 11 raises the ring's interrupt:
 * the controller line that the interrupt configuration gives the ring's
 * interrupt id, which the image binds to signal 11 of "WLAN BE". */
TEST_F(WalRxUlFdrssi, AReturnedReportRaisesRingElevensInterrupt)
{
    const cmnos_intr_cfg *row = cmnos_intr_cfg_get(PHYRF_PCSS_UL_RPT_IRQ);
    ASSERT_NE(row, nullptr);
    const uint32_t line = row->line;
    ASSERT_NE(line, 0u) << "the ring's interrupt has a line";
    lend();
    wal_tx_selfgen_desc *d = trig(1);
    ASSERT_NE(d, nullptr);
    kora_signal_t sig;
    kora_signal_init(&sig);
    (void)kora_intr_clear(line);
    ASSERT_EQ(kora_intr_register(line, &sig, 0x4), KORA_EOK);
    EXPECT_EQ(kora_signal_get(&sig), 0u);
    ASSERT_TRUE(hw_pcss::ul_report_write(0, rep_for(d, 1)));
    EXPECT_EQ(kora_signal_get(&sig), 0x4u) << "the report raised the line";
    kora_signal_clear(&sig, 0x4);
    kora_intr_ack(line);
    EXPECT_EQ(kora_intr_deregister(line), KORA_EOK);
    kora_signal_destroy(&sig);
    /* Signal 11's handler takes the report and completes the descriptor. */
    const uint32_t done0 = wal_rx_user_asked_get().ppdus_done;
    (void)wal_rx_ul_fdrssi_sig(nullptr);
    EXPECT_EQ(fs->processed, 1u);
    EXPECT_EQ(wal_rx_user_asked_get().ppdus_done, done0 + 1);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS) << "the buffer is lent again";
}

TEST_F(WalRxUlFdrssi, NoElementReturnsAtOnce)
{
    lend();
    const wal_rx_ul_fdrssi_stats before = *fs;
    const uint32_t done0 = wal_rx_user_asked_get().ppdus_done;
    process();
    EXPECT_EQ(memcmp(&before, fs, sizeof(before)), 0);
    EXPECT_EQ(wal_rx_user_asked_get().ppdus_done, done0);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).give_backs, 0u);
}

TEST_F(WalRxUlFdrssi, ReportsTheBasebandGetsWrongAreRefusedWithinTheBuffer)
{
    struct row {
        const char *what;
        uint32_t users, nss;
        bool wrong_index, no_trig, su, no_fdrssi;
        uint32_t evm_words;
        uint32_t wal_rx_ul_fdrssi_stats::*counter;
    };
    const row rows[] = {
        {"more users than the descriptor",
         200,
         0,
         false,
         false,
         false,
         false,
         0,
         &wal_rx_ul_fdrssi_stats::too_many_users},
        {"no users", 0, 0, false, false, false, false, 0, &wal_rx_ul_fdrssi_stats::no_users},
        {"an index naming no descriptor", 2, 0, true, false, false, false, 0, &wal_rx_ul_fdrssi_stats::no_desc},
        {"no trigger descriptor", 2, 0, false, true, false, false, 0, &wal_rx_ul_fdrssi_stats::no_trig},
        {"the descriptor asks for no FDRSSI",
         2,
         0,
         false,
         false,
         false,
         true,
         0,
         &wal_rx_ul_fdrssi_stats::no_fdrssi_opt},
        /* Four users of eight streams (NSS field 7) at 80 MHz ask for
         * 4 x 4 x 32 words: the buffer holds 148. */
        {"EVM words past the buffer", 4, 7, false, false, false, false, 512, &wal_rx_ul_fdrssi_stats::evm_cut},
    };
    for (const row &r : rows) {
        wal_rx_ul_fdrssi_reset();
        fs = wal_rx_ul_fdrssi_stats_get(pdev);
        ASSERT_TRUE(hw_pcss::install());
        lend();
        wal_tx_selfgen_desc *d = trig(4, r.nss, r.evm_words != 0 ? 3u : 0u);
        ASSERT_NE(d, nullptr);
        if (r.no_fdrssi)
            d->seq_byte |= 1u << 4;
        hw_pcss::ul_report rep = rep_for(d, r.users);
        if (r.wrong_index)
            rep.desc_index = 0x7F;
        rep.trig = !r.no_trig;
        rep.su = r.su;
        if (r.evm_words != 0) {
            rep.sig_pwr = 900;
            rep.evm = ul_fdrssi_test::evm_words(r.evm_words, 0x1234);
        }
        ASSERT_TRUE(hw_pcss::ul_report_write(0, rep));
        process();
        EXPECT_EQ(fs->*r.counter, 1u) << r.what;
        EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS) << r.what;
        (void)wal_rx_ul_rate_pwr_drain(pdev);
    }
}

TEST_F(WalRxUlFdrssi, AnAnsweredTriggerBringsItsStationsChainPowersThroughRingEleven)
{
    lend();
    wal_tx_selfgen_desc *d = trig(2);
    ASSERT_NE(d, nullptr);
    station a = st(0), b = st(1);
    a.fdrssi[0] = 0x28, a.fdrssi[1] = 0x2C;
    b.fdrssi[0] = 0x31, b.fdrssi[1] = 0;
    answer(trig_of(d, SG_TRIG_BASIC), {a, b});
    EXPECT_EQ(fs->reports, 1u);
    EXPECT_EQ(fs->processed, 1u) << "the end of the uplink PPDU took the report";
    const uint32_t mask = pdev->rx_chainmask;
    EXPECT_EQ(d->user_buf[0][26], (uint8_t)wal_ul_power_calc(pdev, 0x40, 0, 0x28, mask, 0));
    EXPECT_EQ(d->user_buf[0][27], (uint8_t)wal_ul_power_calc(pdev, 0x40, 0, 0x2C, mask, 0));
    EXPECT_EQ(d->user_buf[1][26], (uint8_t)wal_ul_power_calc(pdev, 0x40, 0, 0x31, mask, 1))
        << "one active chain of a multi-user report counts the chains";
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).posted, PHY_UL_RPT_BUFS);
    /* With the report mode off the report waits on the ring. */
    wal_rx_ul_fdrssi_mode_set(pdev, 0);
    wal_tx_selfgen_desc *d2 = trig(2);
    ASSERT_NE(d2, nullptr);
    answer(trig_of(d2, SG_TRIG_BASIC), {a, b});
    EXPECT_EQ(fs->reports, 1u);
    EXPECT_EQ(hw_pcss::state(0, PHY_PCSS_RING_UL_REPORT).filled, 1u);
}

TEST_F(WalRxUlFdrssi, AnElementAtNoLentBufferIsNotRead)
{
    /* A foreign element goes first; the lent buffers fill the rest. */
    const uint64_t foreign = 0x12345678ull | PHY_PCSS_ELEM_HANDED;
    hcaBbCmd_pcssIf_1104(pdev->phy, PHY_PCSS_RING_UL_REPORT, &foreign, 1);
    wal_rx_ul_fdrssi_mode_set(pdev, 1);
    wal_tx_selfgen_desc *d = trig(2);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(hw_pcss::ul_report_write(0, rep_for(d, 2)));
    ASSERT_TRUE(hw_pcss::ul_report_write(0, rep_for(d, 2)));
    process();
    EXPECT_EQ(fs->bad_elems, 1u);
    EXPECT_EQ(fs->reports, 1u) << "the lent buffer behind it is read";
}

}  // namespace

/* ---- the ranging peers' location information -------------------------------------------------- */

namespace {

TEST_F(WalRxUl, EachReceivedUsersLocationInformationReachesItsRangingEntry)
{
    rtt_peer_entry *e = wal_rtt_find_peer_entry(pdev, kStaMac, 1);
    ASSERT_NE(e, nullptr) << "the ranging peer is known";
    EXPECT_EQ(wal_rtt_find_peer_entry(pdev, kSta2Mac, 0), nullptr);
    const struct {
        const char *what;
        uint32_t kind; /* bits 2-3 of the first word */
        uint16_t phy_flags;
        uint32_t flags;
    } cases[] = {
        {"kind 1, valid", 1, 1, 0x0Du},
        {"kind 2, valid, PHY flag bit 1", 2, 3, 0x0Fu},
        {"kind 0 copies nothing", 0, 1, 0},
        {"kind 3 copies nothing", 3, 1, 0},
        {"location information not valid", 1, 2, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        memset(e->loc_info, 0, sizeof(e->loc_info));
        e->flags = 0;
        wal_rx_ppdu_status r = one_user(0, 0x0088, 300);
        for (uint32_t i = 0; i < sizeof(r.loc_info); i++)
            r.loc_info[i] = (uint8_t)(0x40 + i);
        r.loc_info[0] = (uint8_t)(k.kind << 2 | 1u);
        for (uint32_t i = 0; i < sizeof(r.t461); i++)
            r.t461[i] = (uint8_t)(0xA0 + i);
        r.phy_flags = k.phy_flags;
        wal_rx_ppdu_user_update(pdev, &r, 0);
        pump();
        EXPECT_EQ(e->flags, k.flags);
        if (k.flags != 0) {
            EXPECT_EQ(0, memcmp(e->loc_info, r.loc_info, sizeof(r.loc_info)));
            EXPECT_EQ(0, memcmp(e->t461, r.t461, sizeof(r.t461)));
        } else {
            EXPECT_EQ(e->loc_info[5], 0u);
        }
    }
    /* a user of a station without a ranging entry changes no entry */
    e->flags = 0;
    wal_rx_ppdu_status r = one_user(1, 0x0088, 300);
    r.loc_info[0] = 1u << 2 | 1u;
    r.phy_flags = 1;
    wal_rx_ppdu_user_update(pdev, &r, 0);
    pump();
    EXPECT_EQ(e->flags, 0u);
}

}  // namespace
