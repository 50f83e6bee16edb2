/*
 * vdev migration between MACs, in a fixture of two device records over two
 * WAL pdev fakes (each with a WHAL handle on its own register window and
 * the record's beacon timer): the awake votes during the move, events 18
 * and 19, software beacon miss held on the old MAC's vdevs, the arbiter
 * clients and their membership bits, the WAL's calls in order, up counts,
 * peers, the beacon timers, the CCE rule migration (shared, identical,
 * last user, no free rule) with the rules as the hardware model keeps
 * them, the WAL super rule of a station's slot, the FILS period, the AST
 * vdev role and the receive-filter contributions that follow a vdev to
 * the new pdev, and the refusals.
 *
 * The test plays "WLAN RT0" on a virtual clock.  The WAL's calls are
 * recorded through the module's table, together with what the vdevs'
 * handlers and the arbiters show at that moment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_mac_cce.h"
#include "tests/support/cce_block.h"
#include "tests/support/cce_request.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/whal_recv_record.h"
#include "tests/support/wlan_vdev_double.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_cce_init_testing.h"
#include "wal/wal_fils.h"
#include "wal/wal_fils_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_migrate.h"
#include "whal/whal_cce.h"
#include "whal/whal_dev.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_swbmiss_offload.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_migrate.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wlan_vdev_tbtt.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"
#include "wlan/wlan_vdev_wmm.h"

namespace {

using namespace wlan_test;

constexpr uint32_t kWin[2] = {0xE5A80000u, 0xE5AC0000u};

/* "pre", "vdev N", "post", "evt 18 vdev N", "evt 19 vdev N"; with the
 * arbiters' states and vdev 2's beacon-miss bitmap at each WAL call. */
std::vector<std::string> g_steps;
wlan_ctx *g_dev;
wal_pdev *g_wp[2];
std::string snap()
{
    std::string s =
        " arb " + std::to_string(g_dev->pdevs[0]->pm_arb->state) + "/" + std::to_string(g_dev->pdevs[1]->pm_arb->state);
    wlan_vdev *sta = wlan_vdev_find_vdev(g_dev, 2);
    if (sta->swbmiss != nullptr)
        s += " bmiss " + std::to_string(sta->swbmiss->disable_bitmap);
    return s;
}
uint32_t fake_pre(const uint32_t *b, wal_pdev *o, wal_pdev *n)
{
    EXPECT_EQ(o, g_wp[0]);
    EXPECT_EQ(n, g_wp[1]);
    g_steps.push_back("pre " + std::to_string(b[0]) + snap());
    return 2;
}
uint32_t fake_vdev(wal_vdev *v, wal_pdev *n)
{
    EXPECT_EQ(n, g_wp[1]);
    g_steps.push_back("vdev " + std::to_string(v->vdev_id));
    return 0;
}
void fake_post(const uint32_t *b, wal_pdev *, wal_pdev *)
{
    g_steps.push_back("post " + std::to_string(b[0]) + snap());
}
const wlan_vdev_migrate_ops k_ops = {fake_pre, fake_vdev, fake_post};
void evt_rec(wlan_vdev *v, void *evt, void *)
{
    const auto *e = static_cast<wlan_vdev_event *>(evt);
    if (e->code == WLAN_VDEV_EVT_MIGRATE_START || e->code == WLAN_VDEV_EVT_MIGRATE_END)
        g_steps.push_back("evt " + std::to_string(e->code) + " vdev " + std::to_string(v->vdev_id) + " " +
                          std::to_string(e->words[0]) + ">" + std::to_string(e->words[1]));
}

wlan_peer g_peers[3];
wlan_peer *fake_peer_find(const wlan_vdev *v, uint32_t *idx)
{
    for (; *idx < 3; (*idx)++)
        if (g_peers[*idx].vdev == v)
            return &g_peers[*idx];
    return nullptr;
}

using steps = std::vector<std::string>;

/* The timer is armed: on its thread's timer list. */
bool listed(const cmnos_timer &t) { return t.next != CMNOS_TIMER_NOT_LISTED; }

class VdevMigrate : public WlanDevTest<8> {
protected:
    virtual_rt0::Thread rt_;
    wal_pdev wp_[2]{};
    whal_dev whal_[2]{};
    wlan_pdev pdev1_{};
    wal_pdev *saved_wal_ = nullptr;
    wlan_vdev_ops vdev_ops_{};
    wlan_vdev *ap_ = nullptr, *sta_ = nullptr, *sta2_ = nullptr;

    void prepare() override
    {
        wlan_vdev_migrate_ops_set(&k_ops);
        wlan_swbmiss_reset();
        wlan_vdev_up_reset();
        g_steps.clear();
    }
    void restore() override
    {
        wlan_vdev_migrate_ops_set(nullptr);
        wlan_vdev_ops_set(nullptr);
    }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(cce_block::fresh());
        ASSERT_TRUE(rt_.enter());
        virtual_rt0::now_us() = 0;
        g_dev = dev_;
        for (uint32_t m = 0; m < 2; m++) {
            whal_[m].mac_id = (uint8_t)m;
            whal_[m].regs = kWin[m];
            wp_[m].mac_id = m;
            wp_[m].whal = &whal_[m];
            g_wp[m] = &wp_[m];
        }
        saved_wal_ = pdev_->wal_dev;
        pdev_->wal_dev = &wp_[0];
        pdev1_.mac_id = 1;
        pdev1_.wal_dev = &wp_[1];
        plat_timer_init(&pdev1_.bcn_timer, wlan_vdev_bcn_timer_fn, 1);
        dev_->pdevs[1] = &pdev1_;
        dev_->dev_count = 2;
        wlan_vdev_mgr_mac_attach(dev_);
        vdev_ops_ = *wlan_vdev_ops_get();
        vdev_ops_.peer_find = fake_peer_find;
        wlan_vdev_ops_set(&vdev_ops_);
        bind_wal_vdevs();
        ap_ = up_vdev(1, WLAN_IC_OPMODE_AP);
        sta_ = up_vdev(2, WLAN_IC_OPMODE_STA);
        sta2_ = up_vdev(3, WLAN_IC_OPMODE_STA);
        wlan_swbmiss_init(dev_);
        for (wlan_vdev *v : {sta_, sta2_}) {
            v->swbmiss = wlan_swbmiss_vdev_attach(v);
            ASSERT_NE(v->swbmiss, nullptr);
        }
        memset(g_peers, 0, sizeof(g_peers));
        g_peers[0].vdev = sta_;
        g_peers[1].vdev = sta_;
        g_peers[1].state = 0x2; /* being deleted: keeps its MAC */
        g_peers[2].vdev = ap_;
        g_peers[2].peer_type = WLAN_PEER_TYPE_SELF_AP;
        wlan_vdev_bcn_timer_rearm(&pdev_->bcn_timer);
    }
    void TearDown() override
    {
        for (wlan_vdev *v : {sta_, sta2_})
            if (v != nullptr && v->swbmiss != nullptr) {
                wlan_swbmiss_vdev_free(v->swbmiss);
                v->swbmiss = nullptr;
            }
        wlan_swbmiss_reset();
        if (dev_ != nullptr) {
            (void)cmnos_timer_disarm(&pdev_->bcn_timer);
            (void)cmnos_timer_disarm(&pdev1_.bcn_timer);
            dev_->pdevs[1] = nullptr;
            dev_->dev_count = 1;
            pdev_->wal_dev = saved_wal_;
        }
        rt_.leave();
        cce_block::leave();
        WlanDevTest::TearDown();
    }
    wlan_vdev *up_vdev(uint32_t id, uint8_t opmode)
    {
        wlan_vdev *v = created(id, opmode);
        v->vdev_state |= WLAN_VDEV_STATE_ACTIVE;
        v->mac_id = 0;
        wlan_vdev_up_count(v);
        EXPECT_EQ(wlan_vdev_event_handler_register(v, evt_rec, nullptr), 0u);
        return v;
    }
    /* A rule of MAC mac in slot s (owned by vdev owner) with match words w. */
    static void rule(uint32_t mac, uint32_t s, uint32_t owner, uint32_t r, uint32_t w0, uint32_t w1)
    {
        wlan_cce_filter *f = wlan_cce_filter_get(mac);
        f->usage |= 1ull << r;
        f->ref[r] |= 1u << s;
        f->rule[r].match[0] = w0;
        f->rule[r].match[1] = w1;
        f->rule[r].srule = (uint16_t)s;
        f->srule[s].owner = (int16_t)owner;
        f->srule[s].bitmap |= 1ull << r;
        f->srule[s].rule_cnt++;
    }
    uint32_t mig(uint32_t bitmap, uint32_t to)
    {
        const uint32_t mark = trace_idx();
        wlan_vdev_migrate(&bitmap, dev_, to);
        return traces_since(mark);
    }
};

TEST_F(VdevMigrate, TheMoveIsFramedVotedAwakeAndTheWalCallsComeInOrder)
{
    wlan_pm_arbiter *a0 = pdev_->pm_arb, *a1 = pdev1_.pm_arb;
    /* Vdev 2 has two arbiter clients and a client word on MAC 0. */
    wlan_pm_arb_client *c0 = wlan_pm_arb_client_create(a0, 40, 2);
    wlan_pm_arb_client *c1 = wlan_pm_arb_client_create(a0, 41, 2);
    wlan_pm_arb_client *other = wlan_pm_arb_client_create(a0, 42, 3);
    ASSERT_NE(c1, nullptr);
    pdev_->pm_client_bitmap = 1u << 2;
    pdev_->pm_client_words[2] = 0xC11E;
    const wlan_vdev_up_counters before = *wlan_vdev_up_counters_get();
    const uint32_t bmiss = sta_->swbmiss->disable_bitmap, held = bmiss | 1u << WLAN_VDEV_MIGRATE_SWBMISS_MODULE;
    ASSERT_EQ(bmiss & (1u << WLAN_VDEV_MIGRATE_SWBMISS_MODULE), 0u);
    const uint32_t mark = wlan_log_mem_written();

    EXPECT_EQ(mig((1u << 1) | (1u << 2), 1), 0u);

    const std::string h = " arb 3/3 bmiss " + std::to_string(held);
    EXPECT_EQ(g_steps,
              (steps{"evt 18 vdev 1 0>1",
                     "evt 18 vdev 2 0>1",
                     "pre 6" + h,
                     "vdev 1",
                     "vdev 2",
                     "post 6" + h,
                     "evt 19 vdev 1 0>1",
                     "evt 19 vdev 2 0>1"}));
    /* Votes back to 0; beacon miss released on the moved station and on
     * the one that stayed. */
    EXPECT_EQ(a0->state, 0u);
    EXPECT_EQ(a1->state, 0u);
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
    auto arb = logs_since(mark, "wlan_pm_arbiter_vdev_migration: vdevid=%d, old_mac_id=%d, new_mac_id=%d");
    ASSERT_EQ(arb.size(), 2u);
    EXPECT_EQ(arb[1].args, (std::vector<uint32_t>{2, 0, 1}));
    auto mv = logs_since(mark, "wlan_vdev_migrate vdev_id[31-16]/from_mac[15-8]/to_mac[7-0] 0x%x");
    ASSERT_EQ(mv.size(), 2u);
    EXPECT_EQ(mv[0].args, (std::vector<uint32_t>{0x10001, 0x1010200}));
    /* MAC ids, up counts, peers. */
    EXPECT_EQ(ap_->mac_id, 1u);
    EXPECT_EQ(sta_->mac_id, 1u);
    EXPECT_EQ(sta2_->mac_id, 0u);
    const wlan_vdev_up_counters &after = *wlan_vdev_up_counters_get();
    EXPECT_EQ(before.mac_up[0], 3u);
    EXPECT_EQ(after.mac_up[0], 1u);
    EXPECT_EQ(after.mac_up[1], 2u);
    EXPECT_EQ(after.mac_beaconing[0], 0u);
    EXPECT_EQ(after.mac_beaconing[1], 1u);
    EXPECT_EQ(g_peers[0].mac_id, 1u);
    EXPECT_EQ(g_peers[1].mac_id, 0u);
    EXPECT_EQ(g_peers[2].mac_id, 0u);
    EXPECT_EQ(dev_->cur_wal_pdev, &wp_[1]);
    /* The last AP left MAC 0: its beacon timer stopped, MAC 1's runs. */
    EXPECT_FALSE(listed(pdev_->bcn_timer));
    EXPECT_TRUE(listed(pdev1_.bcn_timer));
    EXPECT_EQ(wlan_vdev_migrate_last()->moved, 2u);
}

TEST_F(VdevMigrate, AnApStayingOnTheOldMacKeepsItsTimerAndAStrayVdevMovesWithTheOthers)
{
    /* Vdev 3 is on MAC 1 already: traced, and moved with vdev 2 back. */
    sta2_->mac_id = 1;
    EXPECT_EQ(mig((1u << 2) | (1u << 3), 1), 1u);
    EXPECT_EQ(sta_->mac_id, 1u);
    EXPECT_EQ(sta2_->mac_id, 1u);
    EXPECT_TRUE(listed(pdev_->bcn_timer));
    EXPECT_FALSE(listed(pdev1_.bcn_timer));
}

TEST_F(VdevMigrate, RefusalsTouchNoVdevAndLeaveTheMacsFreeToSleep)
{
    const struct {
        const char *what;
        uint32_t bitmap, to;
        bool none;
    } cases[] = {
        {"the same MAC", 1u << 2, 0, false},
        {"a MAC without a record", 1u << 2, 2, false},
        {"a MAC id out of range", 1u << 2, 0xFFFFFFFF, false},
        {"an empty bitmap", 0, 1, false},
        {"free and absent vdevs only", (1u << 5) | (1u << 20), 1, false},
        {"no bitmap", 0, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_steps.clear();
        const uint32_t mark = trace_idx();
        if (c.none)
            wlan_vdev_migrate(nullptr, dev_, c.to);
        else
            (void)mig(c.bitmap, c.to);
        EXPECT_GE(traces_since(mark), 1u);
        EXPECT_TRUE(g_steps.empty());
        EXPECT_EQ(sta_->mac_id, 0u);
        EXPECT_EQ(pdev_->pm_arb->state, 0u);
        EXPECT_EQ(pdev1_.pm_arb->state, 0u);
    }
    dev_->pdevs[1] = nullptr;
    EXPECT_GE(mig(1u << 2, 1), 1u);
    EXPECT_EQ(sta_->mac_id, 0u);
    dev_->pdevs[1] = &pdev1_;
    const uint32_t bitmap = 1u << 2;
    const uint32_t mark = trace_idx();
    wlan_vdev_migrate(&bitmap, nullptr, 1);
    EXPECT_EQ(traces_since(mark), 1u);
}

TEST_F(VdevMigrate, AStationsCceRulesMoveSharedOnesStayAndIdenticalOnesAreShared)
{
    /* MAC 0: vdev 2 owns slot 4 with rules 0 (shared with vdev 3's slot 5),
     * 1 (its own) and 2 (identical to MAC 1's rule 7). */
    rule(0, 4, 2, 0, 0xA0, 0xA1);
    rule(0, 5, 3, 0, 0xA0, 0xA1);
    rule(0, 4, 2, 1, 0xB0, 0xB1);
    rule(0, 4, 2, 2, 0xC0, 0xC1);
    rule(1, 9, 7, 7, 0xC0, 0xC1);
    whal_program_rule_valid(&whal_[0], 1, 1);
    hw_model::write_log_clear();
    const uint32_t mark = wlan_log_mem_written();

    EXPECT_EQ(mig(1u << 2, 1), 0u);

    auto l = logs_since(mark, "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: rule_exist");
    ASSERT_EQ(l.size(), 3u);
    /* rule_exist, delete_src, rule_no (on the new MAC), slot bitmap there */
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0, 0, 0x1}));
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{0, 1, 1, 0x3}));
    EXPECT_EQ(l[2].args, (std::vector<uint32_t>{1, 1, 7, 0x83}));
    auto s = logs_since(mark, "_wpm_cce_migrate_vdev_filter_to_new_pdev___RAM: old:%d, new:%d, srule_no:%d\n");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args, (std::vector<uint32_t>{0, 1, 4}));
    /* The block at its own addresses: the rules created for MAC 1 hold
     * their match words (MAC 1 owns no valid bit); the station's own rule
     * is no longer valid for MAC 0 and the count did not fall; the
     * identical rule was not written.  The slot's group was released for
     * MAC 0 and the changes committed, which put the rules in force. */
    EXPECT_EQ(cce_block::at(0), (hw_mac_cce::rule{0xA0, 0xA1, false}));
    EXPECT_EQ(cce_block::at(1), (hw_mac_cce::rule{0xB0, 0xB1, false}));
    EXPECT_EQ(cce_block::at(2), hw_mac_cce::rule{});
    EXPECT_EQ(cce_block::at(7), hw_mac_cce::rule{});
    EXPECT_EQ(hw_write_log::writes_to(cce_block::kValidLo), (std::vector<uint32_t>{0x0, 0x0}));
    EXPECT_TRUE(hw_write_log::writes_to(cce_block::kRuleCount).empty());
    EXPECT_EQ(hw_write_log::writes_to(cce_block::kGroupValid), std::vector<uint32_t>{0x0});
    EXPECT_EQ(hw_mac_cce::commits(), 2u);
    EXPECT_EQ(hw_mac_cce::active(1), (hw_mac_cce::rule{0xB0, 0xB1, false}));
    const wlan_cce_filter *o = wlan_cce_filter_get(0), *n = wlan_cce_filter_get(1);
    EXPECT_EQ(o->usage, 0x1ull); /* the shared rule stays */
    EXPECT_EQ(o->ref[0], 1u << 5);
    EXPECT_EQ(o->srule[4].owner, WLAN_CCE_SRULE_FREE);
    EXPECT_EQ(o->srule[4].bitmap, 0u);
    EXPECT_EQ(n->usage, 0x83ull);
    EXPECT_EQ(n->srule[4].owner, 2);
    EXPECT_EQ(n->srule[4].rule_cnt, 3u);
    EXPECT_EQ(n->ref[7], (1u << 9) | (1u << 4));
}

TEST_F(VdevMigrate, ANewMacWithoutAFreeRuleKeepsTheRestOfTheSlot)
{
    wlan_cce_filter *n = wlan_cce_filter_get(1);
    n->usage = ~0ull & ~(1ull << 63); /* one free rule: 63 */
    rule(0, 4, 2, 0, 0xA0, 0xA1);
    rule(0, 4, 2, 1, 0xB0, 0xB1);
    EXPECT_EQ(mig(1u << 2, 1), 0u);
    const wlan_cce_filter *o = wlan_cce_filter_get(0);
    EXPECT_EQ(cce_block::at(63).lsb, 0xA0u);
    EXPECT_EQ(cce_block::at(63).msb, 0xA1u);
    /* The slot stays on MAC 0 with its group; MAC 1's group change still
     * commits the rule written. */
    EXPECT_TRUE(hw_write_log::writes_to(cce_block::kGroupValid).empty());
    EXPECT_EQ(hw_mac_cce::active(63).lsb, 0xA0u);
    EXPECT_EQ(o->srule[4].owner, 2);
    EXPECT_EQ(o->srule[4].bitmap, 1ull << 1);
    EXPECT_EQ(o->srule[4].rule_cnt, 1u);
    EXPECT_EQ(o->usage, 1ull << 1);
    EXPECT_EQ(n->srule[4].bitmap, 1ull << 63);
}

}  // namespace

namespace {

uint32_t quiet_pre(const uint32_t *, wal_pdev *, wal_pdev *) { return 2; }
uint32_t quiet_vdev(wal_vdev *, wal_pdev *) { return 0; }
void quiet_post(const uint32_t *, wal_pdev *, wal_pdev *) {}
const wlan_vdev_migrate_ops k_quiet_ops = {quiet_pre, quiet_vdev, quiet_post};

TEST_F(VdevMigrate, AStationMovingOntoMacZeroHasItsRulesValidCountedAndItsGroupCommitted)
{
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
    sta_->mac_id = 1;
    /* MAC 1: vdev 2's slot 6 with rules 0 and 1; MAC 0 already uses rule 0
     * (vdev 3's) and has MAC 1's rule 1 as its rule 0. */
    rule(1, 6, 2, 0, 0xD0, 0xD1);
    rule(1, 6, 2, 1, 0xE0, 0xE1);
    rule(0, 5, 3, 0, 0xE0, 0xE1);
    hw_model::write_log_clear();

    EXPECT_EQ(mig(1u << 2, 0), 0u);

    /* The new rule takes MAC 0's first free number, 1, valid and counted;
     * the identical one is shared, not written. */
    EXPECT_EQ(cce_block::at(1), (hw_mac_cce::rule{0xD0, 0xD1, true}));
    EXPECT_EQ(hw_write_log::writes_to(cce_block::lsb_addr(0)), std::vector<uint32_t>{});
    EXPECT_EQ(hw_write_log::writes_to(cce_block::kRuleCount), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(hw_model::peek(cce_block::kRuleCount), 2u);
    /* The group of the slot is valid and the highest; the change is in
     * force. */
    EXPECT_EQ(hw_model::peek(cce_block::kGroupValid), 1u << 6);
    EXPECT_EQ(hw_model::peek(cce_block::kGroupMax), 6u);
    EXPECT_EQ(hw_mac_cce::active(1), (hw_mac_cce::rule{0xD0, 0xD1, true}));
    EXPECT_EQ(hw_mac_cce::active_groups(), 1u << 6);
    EXPECT_EQ(sta_->mac_id, 0u);
}

}  // namespace

namespace {

/* ---- what the new MAC is given again ------------------------------------------------------ */

/* The MAC's receive filter register 0 (filter type in bits 27-28). */
constexpr uint32_t kRxFilter0 = 0xC06Cu;

TEST_F(VdevMigrate, AStartedStationsWmmParametersAreProgrammedAgainWhenTheHostSetThem)
{
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
    struct row {
        const char *name;
        uint32_t ctrl;
        uint32_t calls;
    } rows[] = {{"host WMM set", WLAN_VDEV_CTRL_WMM_SET, WLAN_WMM_ACS}, {"never set", 0, 0}};
    uint32_t to = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        sta_->ctrl_flags = (sta_->ctrl_flags & ~WLAN_VDEV_CTRL_WMM_SET) | r.ctrl;
        const uint32_t before = wal_vdev_ctrl_rec_get()->wmm_calls;
        EXPECT_EQ(mig(1u << 2, to), 0u);
        EXPECT_EQ(wal_vdev_ctrl_rec_get()->wmm_calls - before, r.calls);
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
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
    whal_recv_test::record_install();
    EXPECT_EQ(mig(1u << 1, 1), 0u);
    EXPECT_EQ(wp_[0].rx_filter_type_users & 0x2u, 0u);
    EXPECT_NE(wp_[1].rx_filter_type_users & 0x2u, 0u);
    hw_model::write_log_clear();
    EXPECT_EQ(mig(1u << 1, 0), 0u);
    EXPECT_EQ(wp_[1].rx_filter_type_users & 0x2u, 0u);
    EXPECT_NE(wp_[0].rx_filter_type_users & 0x2u, 0u);
    /* MAC 0's receive filter register takes filter type 1 again. */
    const std::vector<uint32_t> w = hw_write_log::writes_to(kWin[0] + kRxFilter0);
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w.back() >> 27 & 3u, 1u);
}

}  // namespace

namespace {

/* ---- multi-link peers ----------------------------------------------------------------------- */

/* The hardware link id of peer 0's link record when the WAL vdev moved. */
mlomgr_ml_peer_link *g_link0;
uint32_t g_link0_at_wal_move;
uint32_t link_pre(const uint32_t *, wal_pdev *, wal_pdev *) { return 2; }
uint32_t link_vdev(wal_vdev *, wal_pdev *)
{
    g_link0_at_wal_move = g_link0->hw_link_id;
    return 0;
}
void link_post(const uint32_t *, wal_pdev *, wal_pdev *) {}
const wlan_vdev_migrate_ops k_link_ops = {link_pre, link_vdev, link_post};

TEST_F(VdevMigrate, AMultiLinkStationsPeersTakeTheNewMacsHardwareLinkBeforeTheWalVdevMoves)
{
    wlan_vdev_migrate_ops_set(&k_link_ops);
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
        EXPECT_EQ(mig(1u << 2, r.to), 0u);
        EXPECT_EQ(sta_->mac_id, r.to);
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

}  // namespace

namespace {

/* ---- the host hears of the move ----------------------------------------------------------- */

/* The TSF reports (vdev id, MAC id) the host was sent. */
std::vector<std::pair<uint32_t, uint32_t>> tsf_reports()
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const sent_evt &e : g_sent)
        if (e.id() == WMI_VDEV_TSF_REPORT_EVENTID && e.data.size() >= 4 + 9 * 4)
            out.emplace_back(rd32(e.data.data() + 4 + 4), rd32(e.data.data() + 4 + 8 * 4));
    return out;
}

TEST_F(VdevMigrate, AnUpStationThatMovedReportsItsTsfFromTheNewMacAndAnAccessPointDoesNot)
{
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
    g_sent.clear();
    EXPECT_EQ(mig((1u << 1) | (1u << 2), 1), 0u);
    EXPECT_EQ(tsf_reports(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}}));
    /* A station not up moves without a report. */
    g_sent.clear();
    sta_->vdev_state &= ~WLAN_VDEV_STATE_UP;
    EXPECT_EQ(mig(1u << 2, 0), 0u);
    EXPECT_EQ(sta_->mac_id, 0u);
    EXPECT_TRUE(tsf_reports().empty());
}

TEST_F(VdevMigrate, AStartedIbssHandsItsWalVdevItsTbttBlockAgainAndAnIdleOneDoesNot)
{
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
    wal_vdev_bcn_state_reset();
    wlan_vdev *ibss = up_vdev(4, WLAN_IC_OPMODE_IBSS);
    ibss->wal_vdev_ptr->pdev = &wp_[0];
    ibss->wal_vdev_ptr->vdev_type = WAL_VDEV_TYPE_IBSS;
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
        (void)wal_sta_bt_sleep_config(ibss->wal_vdev_ptr, &other);
        EXPECT_EQ(mig(1u << 4, r.to), 0u);
        EXPECT_EQ(ibss->mac_id, r.to);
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

}  // namespace

namespace {

/* ---- what the pdevs keep per vdev: FILS, the AST vdev, the super rules -------------------- */

/* The WAL's move, as far as these tests need it: the WAL vdev is on the
 * new pdev afterwards. */
uint32_t moving_vdev(wal_vdev *v, wal_pdev *n)
{
    v->pdev = n;
    return 0;
}
const wlan_vdev_migrate_ops k_moving_ops = {quiet_pre, moving_vdev, quiet_post};

/* The image's WHAL keeps the locks of one MAC: a station's WAL vdev on
 * MAC 1 reads its TSF as 0 from a WHAL handle without registers. */
struct mac1_without_tsf {
    whal_dev *h;
    uint32_t regs;
    explicit mac1_without_tsf(whal_dev *w) : h(w), regs(w->regs) { h->regs = 0; }
    ~mac1_without_tsf() { h->regs = regs; }
};

TEST_F(VdevMigrate, AnAccessPointsFilsPeriodLeavesTheOldPdevAndTheNewOneTakesIt)
{
    wlan_vdev_migrate_ops_set(&k_moving_ops);
    wal_fils_reset();
    ap_->wal_vdev_ptr->pdev = &wp_[0];
    wlan_vdev_params_get(ap_)->fils_period_us = 20480;
    struct row {
        const char *name;
        uint32_t mode; /* ctrl_flags2 bits 14-15 */
        uint32_t to;
        uint32_t period;
    } rows[] = {{"firmware-built frames", WLAN_VDEV_CTRL2_FILS_FW, 1, 20480},
                {"host-built frames", WLAN_VDEV_CTRL2_FILS_HOST, 0, 20480}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wlan_vdev_bits_set(&ap_->ctrl_flags2, r.mode);
        wlan_vdev_fils_set_period(ap_);
        wal_pdev *from = &wp_[r.to ^ 1u], *to = &wp_[r.to];
        ASSERT_EQ(wal_fils_get(from)->vdev_id, 1u);
        EXPECT_EQ(mig(1u << 1, r.to), 0u);
        EXPECT_EQ(wal_fils_get(from)->vdev_id, WAL_FILS_NO_VDEV);
        EXPECT_EQ(wal_fils_get(from)->period_us, 0u);
        EXPECT_EQ(wal_fils_get(to)->vdev_id, 1u);
        EXPECT_EQ(wal_fils_get(to)->period_us, r.period);
        wlan_vdev_bits_clear(&ap_->ctrl_flags2, r.mode);
        wlan_vdev_fils_set_period(ap_);
    }
    /* Without a FILS mode the new pdev's FILS vdev (vdev 3 here) keeps it. */
    sta2_->wal_vdev_ptr->pdev = &wp_[1];
    wlan_vdev_params_get(sta2_)->fils_period_us = 10240;
    wlan_vdev_bits_set(&sta2_->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
    wlan_vdev_fils_set_period(sta2_);
    sta2_->wal_vdev_ptr->pdev = nullptr;
    EXPECT_EQ(mig(1u << 1, 1), 0u);
    EXPECT_EQ(wal_fils_get(&wp_[1])->vdev_id, 3u);
    EXPECT_EQ(wal_fils_get(&wp_[1])->period_us, 10240u);
    wlan_vdev_bits_clear(&sta2_->ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
    wal_fils_reset();
}

TEST_F(VdevMigrate, AnUpStationGivesTheAstVdevRoleBackOnTheOldPdevAndAsksForItOnTheNewOne)
{
    wlan_vdev_migrate_ops_set(&k_moving_ops);
    const mac1_without_tsf no_tsf(&whal_[1]);
    /* The WAL vdev with the records its parameters live in. */
    wal_vdev *wv = sta_->wal_vdev_ptr;
    wal_vdev_bss bss{};
    wal_vdev_sta_time st{};
    wal_vdev_txcfg txcfg{};
    wal_vdev_sched sched{};
    wal_vdev_tx tx{};
    wal_vdev_sr sr{};
    wv->bss = &bss;
    wv->sta_time = &st;
    wv->txcfg = &txcfg;
    wv->sched = &sched;
    wv->tx = &tx;
    wv->sr = &sr;
    wv->pdev = &wp_[0];
    sta_->bss_peer = &g_peers[0];
    /* Not the WAL's uplink-response vdev: no flag, nothing follows. */
    wlan_vdev_update_bss_peer_ast(sta_);
    EXPECT_EQ(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    EXPECT_EQ(mig(1u << 2, 1), 0u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(&wp_[1]), nullptr);
    EXPECT_EQ(mig(1u << 2, 0), 0u);

    config_ul_resp(&wp_[0], wv, 1);
    wlan_vdev_update_bss_peer_ast(sta_);
    EXPECT_NE(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    EXPECT_EQ(mig(1u << 2, 1), 0u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(&wp_[0]), nullptr);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(&wp_[1]), wv);
    EXPECT_NE(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);

    /* MAC 0's role is another station's: the one moving back gives it up
     * on MAC 1, is refused on MAC 0 (traced) and loses the flag. */
    config_ul_resp(&wp_[0], sta2_->wal_vdev_ptr, 1);
    EXPECT_EQ(mig(1u << 2, 0), 1u);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(&wp_[1]), nullptr);
    EXPECT_EQ(wal_tx_ul_resp_vdev_get(&wp_[0]), sta2_->wal_vdev_ptr);
    EXPECT_EQ(wlan_vdev_bits_get(&sta_->ctrl_flags2) & WLAN_VDEV_CTRL2_AST_VDEV, 0u);
    config_ul_resp(&wp_[0], nullptr, 0);
    sta_->bss_peer = nullptr;
    *wv = wal_vdev{};
    wv->vdev_id = 2;
}

TEST_F(VdevMigrate, AStationDetectingItsTransmittedBssMovesItsReceiveFilterContribution)
{
    wlan_vdev_migrate_ops_set(&k_quiet_ops);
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
        wp_[to ^ 1u].rx_filter_type_users = WLAN_VDEV_RXF_MBSSID;
        wp_[to].rx_filter_type_users = 0;
        EXPECT_EQ(mig(1u << 2, to), 0u);
        EXPECT_EQ(sta_->mac_id, to);
        EXPECT_EQ(wp_[to].rx_filter_type_users & WLAN_VDEV_RXF_MBSSID, r.moves ? WLAN_VDEV_RXF_MBSSID : 0u);
        EXPECT_EQ(wp_[to ^ 1u].rx_filter_type_users & WLAN_VDEV_RXF_MBSSID, r.moves ? 0u : WLAN_VDEV_RXF_MBSSID);
        to ^= 1u;
    }
    sta_->mlo_ctx = nullptr;
    info->mbssid_detect = 0;
    wp_[0].rx_filter_type_users = wp_[1].rx_filter_type_users = 0;
}

TEST_F(VdevMigrate, AStationsWalSuperRuleMovesWithItsSlotAndMacZerosEngineFollowsIt)
{
    wlan_vdev_migrate_ops_set(&k_moving_ops);
    const mac1_without_tsf no_tsf(&whal_[1]);
    for (wal_pdev &p : wp_) {
        p.cce_ctx = nullptr;
        wal_cce_init(&p);
        ASSERT_NE(p.cce_ctx, nullptr);
    }
    wal_vdev *wv = sta_->wal_vdev_ptr;
    wv->pdev = &wp_[0];
    cce_request::built req = cce_request::request(41, {cce_request::spec(13, 1, 1), cce_request::spec(11, 1, 1)});
    const int32_t at = wal_cce_super_rule_add_owned(wv, req.get(), 1);
    ASSERT_GE(at, 0);
    const hw_mac_cce::super_rule words = hw_mac_cce::active_super_rule((uint32_t)at);
    const uint64_t mask = wal_cce_super_rule_get(&wp_[0], (uint32_t)at)->rule_mask;
    /* The station's slot of the same number in the filter tables, whose
     * rule numbers stay clear of the super-rule module's. */
    for (uint32_t m = 0; m < 2; m++)
        wlan_cce_filter_get(m)->usage = (1ull << 48) - 1u;
    rule(0, (uint32_t)at, 2, 50, 0xA0, 0xA1);

    EXPECT_EQ(mig(1u << 2, 1), 0u);
    EXPECT_EQ(wal_cce_super_rule_find(wv, &wp_[0], 41), -1);
    EXPECT_EQ(wal_cce_super_rule_find(wv, &wp_[1], 41), at) << "its number is free on MAC 1";
    const wal_cce_super_rule *moved = wal_cce_super_rule_get(&wp_[1], (uint32_t)at);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->n_rules, 2u);
    EXPECT_EQ(moved->owner, 2u);
    /* MAC 0's engine released the group and the rules only it used. */
    EXPECT_EQ(hw_mac_cce::active_groups() >> at & 1u, 0u);
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        if (mask >> n & 1u)
            EXPECT_FALSE(hw_mac_cce::active(n).valid) << n;
    EXPECT_NE(wal_cce_super_rule_find(nullptr, &wp_[0], 0), -1) << "MAC 0's default rule stays";

    EXPECT_EQ(mig(1u << 2, 0), 0u);
    EXPECT_EQ(wal_cce_super_rule_find(wv, &wp_[1], 41), -1);
    ASSERT_EQ(wal_cce_super_rule_find(wv, &wp_[0], 41), at);
    EXPECT_EQ(hw_mac_cce::active_groups() >> at & 1u, 1u);
    EXPECT_EQ(hw_mac_cce::active_super_rule((uint32_t)at), words);
    for (uint32_t n = 0; n < WAL_CCE_HW_RULES; n++)
        if (mask >> n & 1u)
            EXPECT_TRUE(hw_mac_cce::active(n).valid) << n;
    wal_cce_reset();
    for (wal_pdev &p : wp_)
        p.cce_ctx = nullptr;
    wv->pdev = nullptr;
}

}  // namespace
