/*
 * vdev migration between MACs, on the two-pdev soc with its real WAL and
 * threads under a WLAN device of two MAC records
 * (tests/support/wlan_two_pdev.h): the order of the awake votes, events 18
 * and 19, the beacon-miss holds, the WAL's pre-migration, vdev moves and
 * post-migration and the WLAN layer's per-vdev moves, read from the log;
 * the WAL vdevs, their peers, slots and queue-cache entries on the new
 * pdev; the arbiter clients and their membership bits, up counts, peers,
 * the beacon timers; a station's CCE super rules moving through the WAL's
 * classification contexts (rules shared on either MAC, released only when
 * no other super rule uses them, a super rule without room on the new MAC
 * staying whole) and the engine as the chip model keeps it; an up and
 * started station brought up on the new MAC with its TSF report; the FILS
 * period, the AST vdev role, the WMM parameters and the receive-filter
 * contributions that follow a vdev to the new pdev; and the refusals,
 * which reach no WAL step.
 *
 * One test looks at the WAL's vdev move from inside: the WLAN layer's
 * table of the WAL's calls takes a spy in front of the real move, to see
 * a multi-link peer's link record at the moment the WAL vdev moves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_mac_cce.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "tests/support/cce_block.h"
#include "tests/support/cce_request.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/whal_recv_record.h"
#include "tests/support/wlan_two_pdev.h"
#include "tests/support/wlan_vdev_double.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_migrate.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_wmm.h"

namespace wlan_test {
namespace {

/* Migration events 18 and 19 as the vdevs' handlers saw them, each with the
 * log position it came at. */
struct wal_mig_evt {
    uint32_t at;
    std::string what;
};
std::vector<wal_mig_evt> g_wal_mig_evts;
void wal_mig_evt_rec(wlan_vdev *v, void *evt, void *)
{
    const auto *e = static_cast<wlan_vdev_event *>(evt);
    if (e->code == WLAN_VDEV_EVT_MIGRATE_START || e->code == WLAN_VDEV_EVT_MIGRATE_END)
        g_wal_mig_evts.push_back({wlan_log_mem_written(),
                                  "evt " + std::to_string(e->code) + " vdev " + std::to_string(v->vdev_id) + " " +
                                      std::to_string(e->words[0]) + ">" + std::to_string(e->words[1])});
}

/* The steps of a migration since log position seq, in order: the vdev
 * manager's votes ("vote M awake|sleep"), the migration's beacon-miss holds
 * ("bmiss off|on N"), the WAL's steps ("wal pre", "wal vdev N", "wal post"),
 * the WLAN layer's vdev moves ("wlan vdev N") and events 18 and 19. */
std::vector<std::string> wal_mig_steps(uint32_t seq)
{
    std::vector<std::string> out;
    size_t e = 0;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        for (; e < g_wal_mig_evts.size() && g_wal_mig_evts[e].at <= i; e++)
            out.push_back(g_wal_mig_evts[e].what);
        wlan_log_mem_rec r;
        if (!wlan_log_mem_read(i, &r))
            continue;
        const std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        auto starts = [&](const char *p) { return fmt.compare(0, strlen(p), p) == 0; };
        if (starts("PS_STA_PM_ARB_RESOLVE") && (r.args[0] & 0xFFu) == WLAN_VDEV_MGR_PM_KIND)
            out.push_back("vote " + std::to_string(r.args[0] >> 28) + " " +
                          ((r.args[0] >> 16 & 0xFFu) == WLAN_PM_ARB_PWR_AWAKE ? "awake" : "sleep"));
        else if ((starts("SWBMISS_DISABLED") || starts("SWBMISS_ENABLED")) &&
                 r.args[1] == WLAN_VDEV_MIGRATE_SWBMISS_MODULE)
            out.push_back(std::string(starts("SWBMISS_DISABLED") ? "bmiss off " : "bmiss on ") +
                          std::to_string(r.args[0]));
        else if (starts("wal_vdev_pre_migrate - "))
            out.push_back("wal pre " + std::to_string(r.args[0]) + ">" + std::to_string(r.args[1]));
        else if (starts("wal_vdev_migrate ("))
            out.push_back("wal vdev " + std::to_string(r.args[0]));
        else if (starts("wal_vdev_post_migrate - "))
            out.push_back("wal post " + std::to_string(r.args[0]) + ">" + std::to_string(r.args[1]));
        else if (starts("wlan_vdev_migrate vdev_id"))
            out.push_back("wlan vdev " + std::to_string(r.args[0] >> 16));
    }
    for (; e < g_wal_mig_evts.size(); e++)
        out.push_back(g_wal_mig_evts[e].what);
    return out;
}

using steps = std::vector<std::string>;

bool armed(const cmnos_timer &t) { return t.next != CMNOS_TIMER_NOT_LISTED; }

/* MAC 0's WHAL handle on MAC 0's register window, where the chip model's
 * TSF counters and classification engine answer, for one test. */
struct mac0_window {
    whal_dev *h;
    uintptr_t regs;
    explicit mac0_window(whal_dev *w) : h(w), regs(w->regs) { h->regs = WHAL_PMAC0_REGS; }
    ~mac0_window() { h->regs = regs; }
};

wlan_peer g_peers[3];
wlan_peer *fake_peer_find(const wlan_vdev *v, uint32_t *idx)
{
    for (; *idx < 3; (*idx)++)
        if (g_peers[*idx].vdev == v)
            return &g_peers[*idx];
    return nullptr;
}

/* The test's WLAN peers: two of the station (one being deleted, which
 * keeps its MAC) and the access point's own entry. */
class VdevMigrate : public WlanTwoPdevTest {
protected:
    wlan_vdev_ops vdev_ops_{};
    wlan_vdev *ap_ = nullptr, *sta_ = nullptr, *sta2_ = nullptr;

    void SetUp() override
    {
        WlanTwoPdevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(cce_block::fresh());
        g_wal_mig_evts.clear();
        vdev_ops_ = *wlan_vdev_ops_get();
        vdev_ops_.peer_find = fake_peer_find;
        wlan_vdev_ops_set(&vdev_ops_);
        ap_ = bound(1, WLAN_IC_OPMODE_AP, WAL_VDEV_TYPE_AP);
        sta_ = bound(2, WLAN_IC_OPMODE_STA, WAL_VDEV_TYPE_STA);
        sta2_ = bound(3, WLAN_IC_OPMODE_STA, WAL_VDEV_TYPE_STA);
        memset(g_peers, 0, sizeof(g_peers));
        g_peers[0].vdev = sta_;
        g_peers[1].vdev = sta_;
        g_peers[1].state = 0x2; /* being deleted: keeps its MAC */
        g_peers[2].vdev = ap_;
        g_peers[2].peer_type = WLAN_PEER_TYPE_SELF_AP;
        on_rt0([this] {
            for (wlan_vdev *v : {ap_, sta_, sta2_})
                EXPECT_EQ(wlan_vdev_event_handler_register(v, wal_mig_evt_rec, nullptr), 0u);
            for (wlan_vdev *v : {sta_, sta2_})
                v->swbmiss = wlan_swbmiss_vdev_attach(v);
            wlan_vdev_bcn_timer_rearm(&pdev_->bcn_timer);
        });
        ASSERT_NE(sta_->swbmiss, nullptr);
        ASSERT_NE(sta2_->swbmiss, nullptr);
    }
    void TearDown() override
    {
        g_wal_mig_evts.clear();
        wlan_vdev_migrate_ops_set(nullptr);
        wlan_vdev_ops_set(nullptr);
        memset(g_peers, 0, sizeof(g_peers));
        WlanTwoPdevTest::TearDown();
        cce_block::leave();
    }
};

TEST_F(VdevMigrate, TheMoveIsFramedVotedAwakeAndRunsTheWalsStepsInOrder)
{
    /* A WAL peer of the moving station and one of the station that stays. */
    wal_peer *moving = peer(sta_->wal_vdev_ptr, 5), *staying = peer(sta2_->wal_vdev_ptr, 6);
    wlan_pm_arbiter *a0 = pdev_->pm_arb, *a1 = pdev1_.pm_arb;
    /* Vdev 2 has two arbiter clients and a client word on MAC 0. */
    wlan_pm_arb_client *c0 = nullptr, *c1 = nullptr, *other = nullptr;
    on_rt0([&] {
        c0 = wlan_pm_arb_client_create(a0, 40, 2);
        c1 = wlan_pm_arb_client_create(a0, 41, 2);
        other = wlan_pm_arb_client_create(a0, 42, 3);
    });
    ASSERT_NE(c0, nullptr);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(other, nullptr);
    pdev_->pm_client_bitmap = 1u << 2;
    pdev_->pm_client_words[2] = 0xC11E;
    const uint32_t bmiss = sta_->swbmiss->disable_bitmap;
    const wlan_vdev_up_counters up_before = *wlan_vdev_up_counters_get();
    const uint32_t idle = wal_vdev_migrate_stats_get()->idle_moves;
    const uint32_t seq = wlan_log_mem_written();

    EXPECT_EQ(migrate((1u << 1) | (1u << 2), 1), 0u);

    EXPECT_EQ(wal_mig_steps(seq),
              (steps{"vote 0 awake",
                     "vote 1 awake",
                     "evt 18 vdev 1 0>1",
                     "evt 18 vdev 2 0>1",
                     "bmiss off 2",
                     "bmiss off 3",
                     "wal pre 0>1",
                     "wlan vdev 1",
                     "wal vdev 1",
                     "wlan vdev 2",
                     "wal vdev 2",
                     "wal post 0>1",
                     "bmiss on 2",
                     "bmiss on 3",
                     "vote 0 sleep",
                     "vote 1 sleep",
                     "evt 19 vdev 1 0>1",
                     "evt 19 vdev 2 0>1"}));
    /* The WAL asked its threads in turn and ended its migration. */
    const wal_vdev_migrate_stats *st = wal_vdev_migrate_stats_get();
    EXPECT_EQ(std::vector<uint32_t>(st->answered, st->answered + st->answered_cnt),
              (std::vector<uint32_t>{kTxDe, kBe, kTac0, kSched0}));
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
    EXPECT_EQ(pdev->mig_flags & WAL_PDEV_MIG_F_VDEVS, 0u);
    /* The WAL vdevs and the moving station's peer are on MAC 1; the
     * station that stayed and its peer on MAC 0. */
    EXPECT_EQ(st->idle_moves, idle + 2);
    for (wlan_vdev *v : {ap_, sta_}) {
        EXPECT_EQ(v->wal_vdev_ptr->pdev, pdev1);
        EXPECT_EQ(wal_vdev_get(pdev1, v->vdev_id), v->wal_vdev_ptr);
        EXPECT_EQ(wal_vdev_get(pdev, v->vdev_id), nullptr);
    }
    EXPECT_EQ(sta2_->wal_vdev_ptr->pdev, pdev);
    EXPECT_EQ(moving->pdev, pdev1);
    EXPECT_TRUE(valid_on(pdev1, moving));
    EXPECT_FALSE(valid_on(pdev, moving));
    EXPECT_EQ(entry(moving)->location & QPEER_LOC_PDEV_MASK, 1u);
    EXPECT_EQ(entry(moving)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    EXPECT_EQ(staying->pdev, pdev);
    EXPECT_TRUE(valid_on(pdev, staying));
    /* The station's slot on MAC 1 holds it; its slot on MAC 0 is free. */
    ASSERT_LT(sta_->wal_vdev_ptr->sta_id[1], 3u);
    EXPECT_EQ(pdev1->pdev_sta_id_map[sta_->wal_vdev_ptr->sta_id[1]], 2u);
    /* The WLAN side: MAC ids, up counts, the current WAL pdev, the beacon
     * timers (the last AP left MAC 0). */
    EXPECT_EQ(ap_->mac_id, 1u);
    EXPECT_EQ(sta_->mac_id, 1u);
    EXPECT_EQ(sta2_->mac_id, 0u);
    EXPECT_EQ(up_before.mac_up[0], 3u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[0], 1u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[1], 2u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_beaconing[0], 0u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_beaconing[1], 1u);
    EXPECT_EQ(dev_->cur_wal_pdev, pdev1);
    EXPECT_FALSE(armed(pdev_->bcn_timer));
    EXPECT_TRUE(armed(pdev1_.bcn_timer));
    EXPECT_EQ(pdev_->pm_arb->state, 0u);
    EXPECT_EQ(pdev1_.pm_arb->state, 0u);
    EXPECT_EQ(sta_->swbmiss->disable_bitmap, bmiss);
    EXPECT_EQ(sta2_->swbmiss->disable_bitmap, bmiss);
    /* Clients and membership moved, the other vdev's stayed. */
    EXPECT_EQ(c0->owner, a1);
    EXPECT_EQ(c1->owner, a1);
    EXPECT_EQ(other->owner, a0);
    EXPECT_TRUE(wlan_pm_arb_is_member(a1, 40));
    EXPECT_TRUE(wlan_pm_arb_is_member(a1, 41));
    EXPECT_FALSE(wlan_pm_arb_is_member(a0, 40));
    EXPECT_FALSE(wlan_pm_arb_is_member(a0, 41));
    EXPECT_TRUE(wlan_pm_arb_is_member(a0, 42));
    EXPECT_EQ(pdev1_.pm_client_bitmap, 1u << 2);
    EXPECT_EQ(pdev1_.pm_client_words[2], 0xC11Eu);
    EXPECT_EQ(pdev_->pm_client_bitmap, 0u);
    auto arb = logs_since(seq, "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d");
    ASSERT_EQ(arb.size(), 2u);
    EXPECT_EQ(arb[1].args, (std::vector<uint32_t>{2, 0, 1}));
    auto mv = logs_since(seq, "wlan_vdev_migrate vdev_id[31-16]/from_mac[15-8]/to_mac[7-0] 0x%x");
    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv[0].args, (std::vector<uint32_t>{0x10001, 0x1010200}));
    /* The WLAN peers: the station's moved, the one being deleted and the
     * access point's own entry kept MAC 0. */
    EXPECT_EQ(g_peers[0].mac_id, 1u);
    EXPECT_EQ(g_peers[1].mac_id, 0u);
    EXPECT_EQ(g_peers[2].mac_id, 0u);
}

TEST_F(VdevMigrate, AnApStayingOnTheOldMacKeepsItsTimerAndAStrayVdevMovesWithTheOthers)
{
    /* Vdev 3 is on MAC 1 already: the WLAN layer traces it and moves it
     * with vdev 2; the WAL traces the move to the pdev it is on and
     * completes it. */
    EXPECT_EQ(migrate(1u << 3, 1), 0u);
    ASSERT_EQ(sta2_->wal_vdev_ptr->pdev, pdev1);
    EXPECT_EQ(migrate((1u << 2) | (1u << 3), 1), 2u);
    EXPECT_EQ(sta_->mac_id, 1u);
    EXPECT_EQ(sta2_->mac_id, 1u);
    EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdev1);
    EXPECT_EQ(sta2_->wal_vdev_ptr->pdev, pdev1);
    EXPECT_EQ(wal_vdev_get(pdev1, 3), sta2_->wal_vdev_ptr);
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
    EXPECT_TRUE(armed(pdev_->bcn_timer));
    EXPECT_FALSE(armed(pdev1_.bcn_timer));
}

TEST_F(VdevMigrate, RefusedMovesReachNoWalStepAndLeaveTheMacsFreeToSleep)
{
    const struct {
        const char *what;
        uint32_t bitmap, to;
    } cases[] = {
        {"the same MAC", 1u << 2, 0},
        {"a MAC without a record", 1u << 2, 2},
        {"a MAC id out of range", 1u << 2, 0xFFFFFFFF},
        {"an empty bitmap", 0, 1},
        {"free and absent vdevs only", (1u << 0) | (1u << 20), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_GE(migrate(c.bitmap, c.to), 1u);
        for (const std::string &s : wal_mig_steps(seq))
            EXPECT_NE(s.rfind("wal ", 0), 0u) << s;
        EXPECT_EQ(sta_->mac_id, 0u);
        EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdev);
        EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
        EXPECT_EQ(pdev_->pm_arb->state, 0u);
        EXPECT_EQ(pdev1_.pm_arb->state, 0u);
    }
    const uint32_t bitmap = 1u << 2;
    uint32_t mark = trace_idx();
    on_rt0([&] { wlan_vdev_migrate(nullptr, dev_, 1); });
    EXPECT_EQ(traces_since(mark), 1u) << "no bitmap";
    mark = trace_idx();
    on_rt0([&] { wlan_vdev_migrate(&bitmap, nullptr, 1); });
    EXPECT_EQ(traces_since(mark), 1u) << "no manager";
    dev_->pdevs[1] = nullptr;
    EXPECT_GE(migrate(bitmap, 1), 1u) << "MAC 1 without its record";
    dev_->pdevs[1] = &pdev1_;
    EXPECT_EQ(sta_->mac_id, 0u);
    EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdev);
}

/* ---- what the new MAC is given again ------------------------------------------------------ */

/* The MAC's receive filter register 0 (filter type in bits 27-28). */
constexpr uint32_t kRxFilter0 = 0xC06Cu;

TEST_F(VdevMigrate, AStartedStationsWmmParametersAreProgrammedAgainWhenTheHostSetThem)
{
    struct row {
        const char *name;
        uint32_t ctrl;
        uint32_t calls;
    } rows[] = {{"host WMM set", WLAN_VDEV_CTRL_WMM_SET, WLAN_WMM_ACS}, {"never set", 0, 0}};
    uint32_t to = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        sta_->ctrl_flags = (sta_->ctrl_flags & ~WLAN_VDEV_CTRL_WMM_SET) | r.ctrl;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(migrate(1u << 2, to), 0u);
        /* Given to the WAL vdev on the new pdev. */
        const auto wmm = logs_since(seq, "update pdev(%d) vdev(%p) wmm params");
        ASSERT_EQ(wmm.size(), r.calls);
        for (const log_rec &l : wmm)
            EXPECT_EQ(l.args[0], to);
        for (uint32_t ac = 0; ac < r.calls; ac++)
            EXPECT_EQ(memcmp(&wal_vdev_ctrl_rec_get()->wmm[2][0][ac],
                             wlan_vdev_wmm_entry(sta_, 0, ac),
                             sizeof(wal_wmm_params)),
                      0)
                << ac;
        to ^= 1u;
    }
}

TEST_F(VdevMigrate, AStartedAccessPointsReceiveFilterTypeMovesToTheNewMac)
{
    const mac0_window mac0(pdev->whal);
    whal_recv_test::record_install();
    EXPECT_EQ(migrate(1u << 1, 1), 0u);
    EXPECT_EQ(ap_->wal_vdev_ptr->pdev, pdev1);
    EXPECT_EQ(pdev->rx_filter_type_users & 0x2u, 0u);
    EXPECT_NE(pdev1->rx_filter_type_users & 0x2u, 0u);
    hw_model::write_log_clear();
    EXPECT_EQ(migrate(1u << 1, 0), 0u);
    EXPECT_EQ(ap_->wal_vdev_ptr->pdev, pdev);
    EXPECT_EQ(pdev1->rx_filter_type_users & 0x2u, 0u);
    EXPECT_NE(pdev->rx_filter_type_users & 0x2u, 0u);
    /* MAC 0's receive filter register takes filter type 1 again. */
    const std::vector<uint32_t> w = hw_write_log::writes_to(WHAL_PMAC0_REGS + kRxFilter0);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back() >> 27 & 3u, 1u);
}

TEST_F(VdevMigrate, AnUpStartedStationIsBroughtUpOnTheNewMacAndReportsItsTsfFromThere)
{
    /* MAC 0 counts its TSFs on the clock; MAC 1's are registers. */
    ASSERT_TRUE(hw_mac_tsf::install());
    const mac0_window mac0(pdev->whal);
    wal_vdev *wv = sta_->wal_vdev_ptr;
    static const uint8_t kBss[6] = {0x00, 0x03, 0x7F, 0x44, 0x55, 0x66};
    on_rt0([&] {
        ASSERT_EQ(wal_vdev_start(wv), 0u);
        ASSERT_EQ(wal_vdev_up(wv, kBss, 1), 0u);
    });
    const uint32_t started = wal_vdev_migrate_stats_get()->started_moves;
    wmi_capture::g_sent.clear();
    const uint32_t seq = wlan_log_mem_written();

    EXPECT_EQ(migrate((1u << 1) | (1u << 2), 1), 0u);

    EXPECT_EQ(wv->pdev, pdev1);
    EXPECT_EQ(wv->migrating, 0u);
    EXPECT_NE(wv->flags & WAL_VDEV_FLAG_UP, 0u);
    EXPECT_NE(wv->flags & WAL_VDEV_FLAG_STARTED, 0u);
    EXPECT_EQ(wal_vdev_migrate_stats_get()->started_moves, started + 1);
    EXPECT_EQ(logs_since(seq, "_wal_vdev_migrate_tear_down: vdev_id = %d sta_bss_tstamp").size(), 1u);
    const auto up = logs_since(seq, "_wal_vdev_migrate_bring_up: vdev_id = %d cur_tsf_64");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].args[0], 2u);
    /* The station (not the access point) reports its TSF, from MAC 1. */
    std::vector<std::pair<uint32_t, uint32_t>> reports;
    for (const wmi_capture::sent_evt &e : wmi_capture::g_sent)
        if (e.id() == WMI_VDEV_TSF_REPORT_EVENTID && e.data.size() >= 4 + 9 * 4)
            reports.emplace_back(wmi_capture::rd32(e.data.data() + 4 + 4),
                                 wmi_capture::rd32(e.data.data() + 4 + 8 * 4));
    EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}}));
    /* A station not up moves without a report. */
    wmi_capture::g_sent.clear();
    sta_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    EXPECT_EQ(migrate(1u << 2, 0), 0u);
    EXPECT_EQ(wv->pdev, pdev);
    for (const wmi_capture::sent_evt &e : wmi_capture::g_sent)
        EXPECT_NE(e.id(), WMI_VDEV_TSF_REPORT_EVENTID);
    hw_mac_xmit::reset();
    hw_mac_tsf::uninstall();
}

TEST_F(VdevMigrate, AStartedIbssHandsItsWalVdevItsTbttBlockAgainAndAnIdleOneDoesNot)
{
    wal_vdev_bcn_state_reset();
    wlan_vdev *ibss = bound(0, WLAN_IC_OPMODE_IBSS, WAL_VDEV_TYPE_IBSS);
    struct row {
        const char *name;
        bool started;
        uint32_t to;
    } rows[] = {{"started", true, 1}, {"not started", false, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        if (!r.started)
            ibss->vdev_state &= (uint16_t) ~(WLAN_VDEV_STATE_ACTIVE | WLAN_VDEV_STATE_UP);
        /* The WAL vdev holds another configuration before the move. */
        wal_sta_bt_cfg other{};
        other.next_tsf = 77;
        other.kind = 1;
        on_rt0([&] { (void)wal_sta_bt_sleep_config(ibss->wal_vdev_ptr, &other); });
        EXPECT_EQ(migrate(1u << 0, r.to), 0u);
        EXPECT_EQ(ibss->mac_id, r.to);
        EXPECT_EQ(ibss->wal_vdev_ptr->pdev, pdevs[r.to]);
        const wal_sta_bt_cfg *c = wal_sta_bt_sleep_config_last(ibss->wal_vdev_ptr);
        ASSERT_NE(c, nullptr);
        if (r.started) {
            EXPECT_EQ(c->next_tsf, 0u);
            EXPECT_EQ(c->kind, 4u) << "the period is the beacon interval";
            EXPECT_EQ(c->sleep_dur, wlan_vdev_tbtt_intval_tu(ibss) << 10);
        } else {
            EXPECT_EQ(c->next_tsf, 77u);
            EXPECT_EQ(c->kind, 1u);
        }
    }
    wal_vdev_bcn_state_reset();
}

/* ---- multi-link peers ----------------------------------------------------------------------- */

/* The hardware link id of peer 0's link record when the WAL vdev moved:
 * a spy in front of the WAL's own move. */
mlomgr_ml_peer_link *g_link0;
uint32_t g_link0_at_wal_move;
uint32_t link_spy_vdev(wal_vdev *v, wal_pdev *n)
{
    g_link0_at_wal_move = g_link0->hw_link_id;
    return wal_vdev_migrate(v, n);
}
const wlan_vdev_migrate_ops k_link_spy_ops = {wal_vdev_pre_migrate, link_spy_vdev, wal_vdev_post_migrate};

TEST_F(VdevMigrate, AMultiLinkStationsPeersTakeTheNewMacsHardwareLinkBeforeTheWalVdevMoves)
{
    wlan_vdev_migrate_ops_set(&k_link_spy_ops);
    /* Peer 0 moves with the station; peer 1 is being deleted.  Each is
     * link 1 of its own multi-link peer, on hardware link 2. */
    mlomgr_ml_peer ml[2]{};
    for (uint32_t i = 0; i < 2; i++) {
        ml[i].links[1].peer = &g_peers[i];
        ml[i].links[1].hw_link_id = 2;
        ml[i].links[1].link_idx = 1;
        g_peers[i].ml_peer = &ml[i];
    }
    g_link0 = &ml[0].links[1];
    const uint8_t saved_link = pdev_->hw_link_id;
    pdev1_.hw_link_id = 5;
    pdev_->hw_link_id = 4;
    mlomgr_vdev_mlo_info info{};
    sta_->mlo_ctx = &info;
    struct row {
        const char *name;
        bool multi_link;
        uint32_t to, link;
    } rows[] = {{"a station of one link keeps its peers' links", false, 1, 2},
                {"a multi-link station's moving peer takes MAC 0's", true, 0, 4},
                {"and then MAC 1's", true, 1, 5}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        info.flags = r.multi_link ? WLAN_VDEV_MLO_F_IS_MLO : 0u;
        g_link0_at_wal_move = 0;
        EXPECT_EQ(migrate(1u << 2, r.to), 0u);
        EXPECT_EQ(sta_->mac_id, r.to);
        EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdevs[r.to]);
        EXPECT_EQ(ml[0].links[1].hw_link_id, r.link);
        EXPECT_EQ(g_link0_at_wal_move, r.link) << "set before the WAL vdev moves";
        EXPECT_EQ(ml[1].links[1].hw_link_id, 2u) << "a peer being deleted keeps its link";
        EXPECT_EQ(ml[0].links[0].hw_link_id, 0u) << "another link of the peer is not touched";
    }
    sta_->mlo_ctx = nullptr;
    for (wlan_peer &p : g_peers)
        p.ml_peer = nullptr;
    pdev_->hw_link_id = saved_link;
}

/* ---- what the pdevs keep per vdev: FILS, the AST vdev, the super rules -------------------- */

TEST_F(VdevMigrate, AnAccessPointsFilsPeriodLeavesTheOldPdevAndTheNewOneTakesIt)
{
    wal_fils_reset();
    /* Of two MACs only those on the 6 GHz band send discovery frames. */
    const uint32_t mhz[2] = {pdev->cur_chan.mhz, pdev1->cur_chan.mhz};
    for (wal_pdev *p : pdevs)
        p->cur_chan.mhz = 5975;
    wlan_vdev_params_get(ap_)->fils_period_us = 20480;
    struct row {
        const char *name;
        uint32_t mode; /* ctrl_flags2 bits 14-15 */
        uint32_t to;
    } rows[] = {{"firmware-built frames", WLAN_VDEV_CTRL2_FILS_FW, 1},
                {"host-built frames", WLAN_VDEV_CTRL2_FILS_HOST, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        on_rt0([&] {
            wlan_vdev_bits_set(&ap_->ctrl_flags2, r.mode);
            wlan_vdev_fils_set_period(ap_);
        });
        wal_pdev *from = pdevs[r.to ^ 1u], *to = pdevs[r.to];
        ASSERT_EQ(wal_fils_get(from)->vdev_id, 1u);
        EXPECT_EQ(migrate(1u << 1, r.to), 0u);
        EXPECT_EQ(ap_->wal_vdev_ptr->pdev, to);
        EXPECT_EQ(wal_fils_get(from)->vdev_id, WAL_FILS_NO_VDEV);
        EXPECT_EQ(wal_fils_get(from)->period_us, 0u);
        EXPECT_EQ(wal_fils_get(to)->vdev_id, 1u);
        EXPECT_EQ(wal_fils_get(to)->period_us, 20480u);
        on_rt0([&] {
            wlan_vdev_bits_clear(&ap_->ctrl_flags2, r.mode);
            wlan_vdev_fils_set_period(ap_);
        });
    }
    /* Without a FILS mode the new pdev's FILS vdev (vdev 3 here) keeps it. */
    EXPECT_EQ(migrate(1u << 3, 1), 0u);
    wlan_vdev_params_get(sta2_)->fils_period_us = 10240;
    on_rt0([&] {
        wlan_vdev_bits_set(&sta2_->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
        wlan_vdev_fils_set_period(sta2_);
    });
    ASSERT_EQ(wal_fils_get(pdev1)->vdev_id, 3u);
    EXPECT_EQ(migrate(1u << 1, 1), 0u);
    EXPECT_EQ(wal_fils_get(pdev1)->vdev_id, 3u);
    EXPECT_EQ(wal_fils_get(pdev1)->period_us, 10240u);
    wlan_vdev_bits_clear(&sta2_->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
    wal_fils_reset();
    for (uint32_t m = 0; m < 2; m++)
        pdevs[m]->cur_chan.mhz = mhz[m];
}

TEST_F(VdevMigrate, AnUpStationGivesTheAstVdevRoleBackOnTheOldPdevAndAsksForItOnTheNewOne)
{
    wal_vdev *wv = sta_->wal_vdev_ptr;
    wlan_peer bss{};
    bss.vdev = sta_;
    sta_->bss_peer = &bss;
    /* Not the WAL's uplink-response vdev: no flag, nothing follows. */
    on_rt0([&] { wlan_vdev_update_bss_peer_ast(sta_); });
    EXPECT_EQ(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    EXPECT_EQ(migrate(1u << 2, 1), 0u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev1), nullptr);
    EXPECT_EQ(migrate(1u << 2, 0), 0u);

    on_rt0([&] {
        config_ul_resp(pdev, wv, 1);
        wlan_vdev_update_bss_peer_ast(sta_);
    });
    ASSERT_NE(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    EXPECT_EQ(migrate(1u << 2, 1), 0u);
    EXPECT_EQ(wv->pdev, pdev1);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), nullptr);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev1), wv);
    EXPECT_NE(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);

    /* MAC 0's role is another station's: the one moving back gives it up
     * on MAC 1, is refused on MAC 0 (traced) and loses the flag. */
    on_rt0([&] { config_ul_resp(pdev, sta2_->wal_vdev_ptr, 1); });
    EXPECT_EQ(migrate(1u << 2, 0), 1u);
    EXPECT_EQ(wv->pdev, pdev);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev1), nullptr);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(pdev), sta2_->wal_vdev_ptr);
    EXPECT_EQ(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    on_rt0([&] { config_ul_resp(pdev, nullptr, 0); });
    sta_->bss_peer = nullptr;
}

TEST_F(VdevMigrate, AStationDetectingItsTransmittedBssMovesItsReceiveFilterContribution)
{
    wlan_vdev_up_info *info = wlan_vdev_up_info_get(sta_);
    ASSERT_NE(info, nullptr);
    mlomgr_vdev_mlo_info mlo{};
    struct row {
        const char *name;
        uint8_t detect;
        uint32_t mlo_flags; /* with a multi-link context */
        bool moves;
    } rows[] = {
        {"detecting", WLAN_VDEV_MBSSID_DETECT_NON_TX, 0, true},
        {"detected", 0, 0, false},
        {"a suspended link", WLAN_VDEV_MBSSID_DETECT_NON_TX, WLAN_VDEV_MLO_F_IS_MLO | WLAN_VDEV_MLO_F_SUSPENDED, false},
        {"an active link", WLAN_VDEV_MBSSID_DETECT_NON_TX, WLAN_VDEV_MLO_F_IS_MLO, true}};
    uint32_t to = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        info->mbssid_detect = r.detect;
        mlo.flags = r.mlo_flags;
        sta_->mlo_ctx = r.mlo_flags != 0 ? &mlo : nullptr;
        pdevs[to ^ 1u]->rx_filter_type_users = WLAN_VDEV_RXF_MBSSID;
        pdevs[to]->rx_filter_type_users = 0;
        EXPECT_EQ(migrate(1u << 2, to), 0u);
        EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdevs[to]);
        EXPECT_EQ(sta_->mac_id, to);
        EXPECT_EQ(pdevs[to]->rx_filter_type_users & WLAN_VDEV_RXF_MBSSID, r.moves ? WLAN_VDEV_RXF_MBSSID : 0u);
        EXPECT_EQ(pdevs[to ^ 1u]->rx_filter_type_users & WLAN_VDEV_RXF_MBSSID, r.moves ? 0u : WLAN_VDEV_RXF_MBSSID);
        to ^= 1u;
    }
    sta_->mlo_ctx = nullptr;
    info->mbssid_detect = 0;
    pdev->rx_filter_type_users = 0;
    pdev1->rx_filter_type_users = 0;
}

TEST_F(VdevMigrate, AStationsWalSuperRuleMovesWithItsSlotAndMacZerosEngineFollowsIt)
{
    /* The chip model's classification engine, fresh. */
    ASSERT_TRUE(cce_block::fresh());
    /* Each pdev has a super-rule context of its own. */
    for (wal_pdev *p : pdevs) {
        p->cce_ctx = nullptr;
        wal_cce_init(p);
        ASSERT_NE(p->cce_ctx, nullptr);
    }
    wal_vdev *wv = sta_->wal_vdev_ptr;
    cce_request::built req = cce_request::request(41, {cce_request::spec(13, 1, 1), cce_request::spec(11, 1, 1)});
    int32_t at = -1;
    on_rt0([&] { at = wal_cce_super_rule_add_owned(wv, req.get(), 1); });
    ASSERT_GE(at, 0);
    const hw_mac_cce::super_rule words = hw_mac_cce::active_super_rule((uint32_t)at);
    const uint64_t mask = wal_cce_super_rule_get(pdev, (uint32_t)at)->rule_mask;
    EXPECT_EQ(migrate(1u << 2, 1), 0u);
    EXPECT_EQ(wv->pdev, pdev1);
    EXPECT_EQ(wal_cce_super_rule_find(wv, pdev, 41), -1);
    EXPECT_EQ(wal_cce_super_rule_find(wv, pdev1, 41), at) << "its number is free on MAC 1";
    const wal_cce_super_rule *moved = wal_cce_super_rule_get(pdev1, (uint32_t)at);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->n_rules, 2u);
    EXPECT_EQ(moved->owner, 2u);
    /* MAC 0's engine released the group and the rules only it used. */
    EXPECT_EQ(hw_mac_cce::active_groups() >> at & 1u, 0u);
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        if (mask >> n & 1u)
            EXPECT_FALSE(hw_mac_cce::active(n).valid) << n;

    EXPECT_EQ(migrate(1u << 2, 0), 0u);
    EXPECT_EQ(wv->pdev, pdev);
    EXPECT_EQ(wal_cce_super_rule_find(wv, pdev1, 41), -1);
    ASSERT_EQ(wal_cce_super_rule_find(wv, pdev, 41), at);
    EXPECT_EQ(hw_mac_cce::active_groups() >> at & 1u, 1u);
    EXPECT_EQ(hw_mac_cce::active_super_rule((uint32_t)at), words);
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        if (mask >> n & 1u)
            EXPECT_TRUE(hw_mac_cce::active(n).valid) << n;
    wal_cce_reset();
    for (wal_pdev *p : pdevs)
        p->cce_ctx = nullptr;
    cce_block::leave();
}

/* ---- CCE super rules through the WAL's contexts ---------------------------------------------- */

/* Each pdev with a classification context of its own, fresh. */
void cce_contexts_on(wal_pdev *const (&ps)[2])
{
    for (wal_pdev *p : ps) {
        p->cce_ctx = nullptr;
        wal_cce_init(p);
    }
}
void cce_contexts_off(wal_pdev *const (&ps)[2])
{
    wal_cce_reset();
    for (wal_pdev *p : ps)
        p->cce_ctx = nullptr;
}

TEST_F(VdevMigrate, AStationsSuperRuleSharesTheRulesTheNewMacHasAndReleasesOnlyItsOwnOnTheOldOne)
{
    cce_contexts_on(pdevs);
    ASSERT_NE(pdev1->cce_ctx, nullptr);
    /* Rule a is the access point's too (it stays on MAC 0); rule c is the
     * other station's, which moves to MAC 1 first; rule b is the station's
     * alone. */
    const wal_cce_spec a = cce_request::spec(13, 1, 1), b = cce_request::spec(11, 1, 1), c = cce_request::spec(3, 1, 1);
    cce_request::built ap_req = cce_request::request(50, {a}), sta2_req = cce_request::request(51, {c}),
                       sta_req = cce_request::request(41, {a, b, c});
    int32_t at = -1;
    on_rt0([&] {
        ASSERT_GE(wal_cce_super_rule_add_owned(ap_->wal_vdev_ptr, ap_req.get(), 1), 0);
        ASSERT_GE(wal_cce_super_rule_add_owned(sta2_->wal_vdev_ptr, sta2_req.get(), 1), 0);
        at = wal_cce_super_rule_add_owned(sta_->wal_vdev_ptr, sta_req.get(), 1);
    });
    ASSERT_GE(at, 0);
    const uint64_t old_mask = wal_cce_super_rule_get(pdev, (uint32_t)at)->rule_mask;
    EXPECT_EQ(migrate(1u << 3, 1), 0u);
    const int32_t other = wal_cce_super_rule_find(sta2_->wal_vdev_ptr, pdev1, 51);
    ASSERT_GE(other, 0) << "the other station's super rule moved with it";
    const uint32_t seq = wlan_log_mem_written();

    EXPECT_EQ(migrate(1u << 2, 1), 0u);

    const int32_t now = wal_cce_super_rule_find(sta_->wal_vdev_ptr, pdev1, 41);
    ASSERT_GE(now, 0);
    EXPECT_EQ(wal_cce_super_rule_find(sta_->wal_vdev_ptr, pdev, 41), -1);
    const uint64_t new_mask = wal_cce_super_rule_get(pdev1, (uint32_t)now)->rule_mask;
    const auto s = logs_since(seq, "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: old:%d, new:%d, srule_no:%d\n");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, (std::vector<uint32_t>{0, 1, (uint32_t)at}));
    /* Per rule, in old rule order: whether MAC 1 had it, whether only this
     * super rule used it on MAC 0, its number on MAC 1 and the super
     * rule's rules there so far.  Rule a was shared on MAC 0, rule c
     * exists on MAC 1, rule b is neither. */
    const auto l = logs_since(seq, "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: rule_exist");
    ASSERT_EQ(l.size(), 3u);
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    uint64_t so_far = 0;
    for (const log_rec &r : l) {
        ASSERT_LT(r.args[2], WAL_CCE_HW_RULES);
        so_far |= 1ull << r.args[2];
        EXPECT_EQ(r.args[3], (uint32_t)so_far);
        flags.emplace_back(r.args[0], r.args[1]);
        /* MAC 1's rule serves this super rule; rule c the other station's
         * too. */
        const uint32_t users = r.args[0] ? (1u << now) | (1u << other) : 1u << now;
        EXPECT_EQ(wal_cce_rule_usage(pdev1, r.args[2]), users) << r.args[2];
    }
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {0, 1}, {1, 1}}));
    EXPECT_EQ(so_far, new_mask);
    /* MAC 0 keeps rule a for the access point and gave up b and c. */
    const int32_t ap_at = wal_cce_super_rule_find(ap_->wal_vdev_ptr, pdev, 50);
    ASSERT_GE(ap_at, 0);
    const uint64_t a_mask = wal_cce_super_rule_get(pdev, (uint32_t)ap_at)->rule_mask;
    EXPECT_EQ(__builtin_popcountll(old_mask & a_mask), 1);
    EXPECT_EQ(wal_cce_rule_bitmap(pdev) & old_mask, old_mask & a_mask);
    cce_contexts_off(pdevs);
}

TEST_F(VdevMigrate, ASuperRuleTheNewMacHasNoRoomForStaysOnTheOldMacWhole)
{
    cce_contexts_on(pdevs);
    /* MAC 1's super-rule slots all taken. */
    std::vector<cce_request::built> fill;
    for (uint32_t k = 0; k < WAL_CCE_SUPER_RULES; k++)
        fill.push_back(cce_request::request((uint16_t)(100 + k), {cce_request::spec(13, 1, 1, 0x100 + k)}));
    on_rt0([&] {
        for (cce_request::built &f : fill)
            (void)wal_cce_super_rule_add(pdev1, f.get(), 1);
    });
    ASSERT_EQ(wal_cce_super_rule_bitmap(pdev1), 0xFFFFFFFFu);
    cce_request::built req = cce_request::request(41, {cce_request::spec(13, 1, 1, 0x22)});
    int32_t at = -1;
    on_rt0([&] { at = wal_cce_super_rule_add_owned(sta_->wal_vdev_ptr, req.get(), 1); });
    ASSERT_GE(at, 0);
    const wal_cce_super_rule before = *wal_cce_super_rule_get(pdev, (uint32_t)at);
    const uint32_t seq = wlan_log_mem_written();

    EXPECT_EQ(migrate(1u << 2, 1), 1u) << "the super rule that could not move";
    EXPECT_EQ(sta_->wal_vdev_ptr->pdev, pdev1) << "the vdev moved";
    ASSERT_EQ(wal_cce_super_rule_find(sta_->wal_vdev_ptr, pdev, 41), at);
    EXPECT_EQ(wal_cce_super_rule_get(pdev, (uint32_t)at)->rule_mask, before.rule_mask);
    EXPECT_EQ(wal_cce_super_rule_find(sta_->wal_vdev_ptr, pdev1, 41), -1);
    EXPECT_EQ(hw_mac_cce::active_groups() >> at & 1u, 1u) << "still classifying on MAC 0";
    EXPECT_TRUE(logs_since(seq, "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM").empty());
    cce_contexts_off(pdevs);
}

}  // namespace
}  // namespace wlan_test
