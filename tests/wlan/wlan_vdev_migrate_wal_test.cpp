/*
 * The WLAN layer's vdev migration between MACs through the WAL's own
 * pre-migration, vdev move and post-migration, on the two-pdev soc with its
 * real threads (tests/support/wlan_two_pdev.h): the order of the votes,
 * beacon-miss holds, the WAL's steps and the WLAN layer's per-vdev moves in
 * the log; the WAL vdevs, their peers, slots and queue-cache entries on the
 * new pdev; an up and started station torn down and brought up with its TSF
 * report; refusals that reach no WAL step; and what the pdevs keep per vdev
 * (the FILS period, the AST vdev role, the CCE super rule) following the
 * WAL vdev that really moved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_mac_cce.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "tests/support/cce_block.h"
#include "tests/support/cce_request.h"
#include "tests/support/wlan_two_pdev.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_migrate.h"
#include "whal/whal_dev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"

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

class VdevMigrateOnWal : public WlanTwoPdevTest {
protected:
    wlan_vdev *ap_ = nullptr, *sta_ = nullptr, *sta2_ = nullptr;

    void SetUp() override
    {
        WlanTwoPdevTest::SetUp();
        if (HasFatalFailure())
            return;
        g_wal_mig_evts.clear();
        ap_ = bound(1, WLAN_IC_OPMODE_AP, WAL_VDEV_TYPE_AP);
        sta_ = bound(2, WLAN_IC_OPMODE_STA, WAL_VDEV_TYPE_STA);
        sta2_ = bound(3, WLAN_IC_OPMODE_STA, WAL_VDEV_TYPE_STA);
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
        WlanTwoPdevTest::TearDown();
    }
};

TEST_F(VdevMigrateOnWal, TheMoveIsFramedVotedAwakeAndRunsTheWalsStepsInOrder)
{
    /* A peer of the moving station and one of the station that stays. */
    wal_peer *moving = peer(sta_->wal_vdev_ptr, 5), *staying = peer(sta2_->wal_vdev_ptr, 6);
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
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[0], 1u);
    EXPECT_EQ(wlan_vdev_up_counters_get()->mac_up[1], 2u);
    EXPECT_EQ(dev_->cur_wal_pdev, pdev1);
    EXPECT_FALSE(armed(pdev_->bcn_timer));
    EXPECT_TRUE(armed(pdev1_.bcn_timer));
    EXPECT_EQ(pdev_->pm_arb->state, 0u);
    EXPECT_EQ(pdev1_.pm_arb->state, 0u);
}

TEST_F(VdevMigrateOnWal, RefusedMovesReachNoWalStepAndLeaveTheMacsFreeToSleep)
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
}

TEST_F(VdevMigrateOnWal, AnUpStartedStationIsBroughtUpOnTheNewMacAndReportsItsTsfFromThere)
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
            reports.emplace_back(wmi_capture::rd32(e.data.data() + 4 + 4), wmi_capture::rd32(e.data.data() + 4 + 8 * 4));
    EXPECT_EQ(reports, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}}));
    hw_mac_xmit::reset();
    hw_mac_tsf::uninstall();
}

/* ---- what the pdevs keep per vdev ------------------------------------------------------------ */

TEST_F(VdevMigrateOnWal, AnAccessPointsFilsPeriodLeavesTheOldPdevAndTheNewOneTakesIt)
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
    } rows[] = {{"firmware-built frames", WLAN_VDEV_CTRL2_FILS_FW, 1}, {"host-built frames", WLAN_VDEV_CTRL2_FILS_HOST, 0}};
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
    wal_fils_reset();
    for (uint32_t m = 0; m < 2; m++)
        pdevs[m]->cur_chan.mhz = mhz[m];
}

TEST_F(VdevMigrateOnWal, AnUpStationGivesTheAstVdevRoleBackOnTheOldPdevAndAsksForItOnTheNewOne)
{
    wal_vdev *wv = sta_->wal_vdev_ptr;
    wlan_peer bss{};
    bss.vdev = sta_;
    sta_->bss_peer = &bss;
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
    on_rt0([&] { config_ul_resp(pdev1, nullptr, 0); });
    sta_->bss_peer = nullptr;
}

TEST_F(VdevMigrateOnWal, AStationsWalSuperRuleMovesWithItsSlotAndMacZerosEngineFollowsIt)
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
    /* The station's slot of the same number in the filter tables, whose
     * rule numbers stay clear of the super-rule module's. */
    for (uint32_t m = 0; m < 2; m++)
        wlan_cce_filter_get(m)->usage = (1ull << 48) - 1u;
    wlan_cce_filter *f = wlan_cce_filter_get(0);
    f->usage |= 1ull << 50;
    f->ref[50] = 1u << at;
    f->rule[50] = wlan_cce_rule{{0xA0, 0xA1}, (uint16_t)at, 0};
    f->srule[at].owner = 2;
    f->srule[at].bitmap = 1ull << 50;
    f->srule[at].rule_cnt = 1;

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

}  // namespace
}  // namespace wlan_test
