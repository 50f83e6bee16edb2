/*
 * Vdev migration between the two pdevs of an attached soc, on real WLAN
 * threads: the pre-migration's state, marks, bitmaps, messages and event;
 * an idle vdev's move by unlink and link with its station slots; an up and
 * started station torn down and brought up with a continuous TSF and its
 * beacon RSSI; the post-migration; the quiesce with scripted abort and
 * suspend answers; partial block-ack; and refused requests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/sched_trigger_fixture.h"
#include "tests/support/wal_two_pdev.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "wal/wal_beacon.h"
#include "wal/wal_concurrency.h"
#include "wal/wal_dev.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_vdev_migrate.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_tsf.h"

namespace wal_test {
namespace {

const uint8_t kBssid[6] = {0x00, 0x03, 0x7F, 0x44, 0x55, 0x66};

int error_traces() { return cmnos_error_trace_get()->index; }
using sched_trigger_test::traces_since;

/* The vdev events a test's handler saw: event and target thread. */
struct seen_evt {
    uint32_t vdev_id, event, target;
};
std::vector<seen_evt> g_evts;
kora_sem_t g_evt_sem;
void evt_cb(wal_vdev *v, wal_vdev_event *e, void *)
{
    g_evts.push_back({v->vdev_id, e->event, e->target_thread});
    kora_sem_up(&g_evt_sem);
}
/* Waits for the next event delivery (bounded: a missing one fails). */
bool next_evt() { return kora_sem_down_timeout(&g_evt_sem, kora_us_to_ticks(2000000)) == KORA_EOK; }

class VdevMigrateWal : public TwoPdevTest {
protected:
    void SetUp() override
    {
        TwoPdevTest::SetUp();
        if (HasFatalFailure())
            return;
        g_evts.clear();
        kora_sem_init(&g_evt_sem, 0);
    }
    uint32_t pre(uint32_t bitmap, wal_pdev *o, wal_pdev *n)
    {
        uint32_t r = 0;
        on_rt0([&] { r = wal_vdev_pre_migrate(&bitmap, o, n); });
        return r;
    }
    void move(wal_vdev *v, wal_pdev *n)
    {
        on_rt0([&] { (void)wal_vdev_migrate(v, n); });
    }
    void post(uint32_t bitmap, wal_pdev *o, wal_pdev *n)
    {
        on_rt0([&] { wal_vdev_post_migrate(&bitmap, o, n); });
    }
};

/* ---- the frame of a migration ---------------------------------------------------------- */

TEST_F(VdevMigrateWal, PreMigrationMarksTheSetAsksEveryThreadInTurnAndPostMigrationUndoesIt)
{
    wal_vdev *sta = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
    wal_vdev *other = vdev(pdev, 2, WAL_VDEV_TYPE_STA);
    ASSERT_NE(sta, nullptr);
    ASSERT_NE(other, nullptr);
    wal_peer *in_set = peer(sta, 3), *outside = peer(other, 4);
    /* The vdev events reach the handler on its thread ("WLAN RT0"). */
    on_rt0([&] {
        ASSERT_EQ(
            wal_vdev_register_event_handler(sta, evt_cb, nullptr, WAL_VDEV_EVT_MIGRATE_PRE | WAL_VDEV_EVT_MIGRATE_POST),
            0u);
    });
    const uint32_t seq = wlan_log_mem_written();
    const int before = error_traces();

    EXPECT_EQ(pre(1u << 1, pdev, pdev1), 2u);
    EXPECT_EQ(traces_since(before), 0) << "every thread answered in time";
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_DONE);
    EXPECT_NE(pdev->mig_flags & WAL_PDEV_MIG_F_VDEVS, 0u);
    EXPECT_EQ(pdev1->mig_flags & WAL_PDEV_MIG_F_VDEVS, 0u);
    EXPECT_NE(entry(in_set)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    EXPECT_EQ(entry(outside)->qpeer_flags & QPEER_F_MIGRATING, 0u) << "a vdev outside the set";
    EXPECT_EQ(pdev->mig_vdev_bitmap, 1u << 1);
    EXPECT_EQ(pdev1->mig_vdev_bitmap, 1u << 1);
    /* Message 36 to "WLAN_TX_DE" then "WLAN BE", then the sync message to
     * the old pdev's two control threads, each answered before the next. */
    const wal_vdev_migrate_stats *st = wal_vdev_migrate_stats_get();
    EXPECT_EQ(std::vector<uint32_t>(st->answered, st->answered + st->answered_cnt),
              (std::vector<uint32_t>{kTxDe, kBe, kTac0, kSched0}));
    /* The sync handler names the set's peers on each control thread. */
    const auto sync = logs_since(seq,
                                 "VDEV migration sync: ba_migrate, thread_id=%d, peer=%p, vdev_id=%d, vdev_type=%d, "
                                 "pdev_id=%d:%d");
    ASSERT_EQ(sync.size(), 2u);
    EXPECT_EQ(sync[0].args[0], kTac0);
    EXPECT_EQ(sync[1].args[0], kSched0);
    EXPECT_EQ(sync[0].args[2], 1u);
    EXPECT_EQ(sync[0].args[4], 0u);
    EXPECT_EQ(sync[0].args[5], 1u);
    ASSERT_TRUE(next_evt());
    ASSERT_EQ(g_evts.size(), 1u);
    EXPECT_EQ(g_evts[0].event, WAL_VDEV_EVT_MIGRATE_PRE);
    EXPECT_EQ(g_evts[0].target, kRt0) << "the control thread is the target";

    move(sta, pdev1);
    post(1u << 1, pdev, pdev1);
    /* What "WLAN RT0" posted to itself runs on its next pass. */
    on_rt0([] {});
    ASSERT_TRUE(next_evt());
    ASSERT_EQ(g_evts.size(), 2u);
    EXPECT_EQ(g_evts[1].event, WAL_VDEV_EVT_MIGRATE_POST);
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
    EXPECT_EQ(pdev->mig_flags & WAL_PDEV_MIG_F_VDEVS, 0u);
    EXPECT_EQ(entry(in_set)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    EXPECT_EQ(logs_since(seq, "wal_vdev_post_migrate - old_pdev is %d, new_pdev is = %d").size(), 1u);
}

TEST_F(VdevMigrateWal, ASecondPreMigrationWhileOneRunsIsTracedAndRunsAgain)
{
    wal_vdev *sta = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
    ASSERT_NE(sta, nullptr);
    EXPECT_EQ(pre(1u << 1, pdev, pdev1), 2u);
    const int before = error_traces();
    EXPECT_EQ(pre(1u << 1, pdev, pdev1), 2u);
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_DONE);
    post(1u << 1, pdev, pdev1);
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
}

TEST_F(VdevMigrateWal, ABitmapNamingFreeForeignAndOutOfTableIdsTouchesOnlyTheOldPdevsVdevs)
{
    wal_vdev *own = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
    wal_vdev *foreign = vdev(pdev, 2, WAL_VDEV_TYPE_STA);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(foreign, nullptr);
    /* Vdev 2 sits on MAC 1; ids 0 and 3 are free; ids from 4 on are past
     * the table. */
    move(foreign, pdev1);
    ASSERT_EQ(foreign->pdev, pdev1);
    wal_peer *a = peer(own, 5), *b = peer(foreign, 6);
    const int before = error_traces();
    EXPECT_EQ(pre(0xFFFFFFFFu, pdev, pdev1), 2u);
    EXPECT_EQ(traces_since(before), 0);
    EXPECT_NE(entry(a)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    EXPECT_EQ(entry(b)->qpeer_flags & QPEER_F_MIGRATING, 0u) << "a vdev of the new pdev is not the old one's";
    post(0xFFFFFFFFu, pdev, pdev1);
    EXPECT_EQ(entry(a)->qpeer_flags & QPEER_F_MIGRATING, 0u);
    EXPECT_EQ(pdev->mig_state, WAL_PDEV_MIG_IDLE);
}

/* ---- one vdev ------------------------------------------------------------------------------ */

TEST_F(VdevMigrateWal, AnIdleVdevMovesByUnlinkAndLinkWithItsStationSlotsAndPeers)
{
    struct row {
        const char *name;
        uint32_t defer;
        bool registered;
    } rows[] = {{"own address", 0, true}, {"deferred, registered", 1, true}, {"deferred, never registered", 1, false}};
    uint32_t id = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_vdev *v = vdev(pdev, id, WAL_VDEV_TYPE_STA, r.defer);
        ASSERT_NE(v, nullptr);
        if (r.defer && r.registered)
            wal_vdev_register_mac_addr(pdev, v);
        const uint32_t slot0 = v->sta_id[0];
        wal_peer *p = peer(v, (uint16_t)(id + 4));
        const uint32_t idle = wal_vdev_migrate_stats_get()->idle_moves;

        move(v, pdev1);
        EXPECT_EQ(v->pdev, pdev1);
        EXPECT_EQ(wal_vdev_get(pdev1, id), v);
        EXPECT_EQ(wal_vdev_get(pdev, id), nullptr);
        EXPECT_EQ(wal_vdev_migrate_stats_get()->idle_moves, idle + 1);
        if (r.registered) {
            ASSERT_LT(slot0, 3u);
            EXPECT_EQ(pdev->pdev_sta_id_map[slot0], WAL_TSF_ID_NONE) << "the old slot is free";
            ASSERT_LT(v->sta_id[1], 3u);
            EXPECT_EQ(pdev1->pdev_sta_id_map[v->sta_id[1]], id);
            EXPECT_EQ(v->flags & WAL_VDEV_FLAG_ADDR_REGISTERED, r.defer ? WAL_VDEV_FLAG_ADDR_REGISTERED : 0u);
        } else {
            EXPECT_EQ(v->sta_id[1], WAL_TSF_ID_NONE) << "no station slot without a registered address";
            EXPECT_EQ(v->flags & WAL_VDEV_FLAG_ADDR_REGISTERED, 0u);
        }
        EXPECT_EQ(p->pdev, pdev1);
        EXPECT_EQ(entry(p)->location & QPEER_LOC_PDEV_MASK, 1u);
        EXPECT_FALSE(valid_on(pdev, p));
        EXPECT_TRUE(valid_on(pdev1, p));
        id++;
    }
}

TEST_F(VdevMigrateWal, AnUpStartedVdevKeepsItsTsfContinuousAndItsBeaconRssi)
{
    /* MAC 0 counts its TSFs on the clock; MAC 1's counters are plain
     * registers the test sets. */
    ASSERT_TRUE(hw_mac_tsf::install());
    const uintptr_t saved_regs = pdev->whal->regs;
    pdev->whal->regs = WHAL_PMAC0_REGS;
    struct row {
        const char *name;
        uint32_t type;
    } rows[] = {{"station", WAL_VDEV_TYPE_STA}, {"access point", WAL_VDEV_TYPE_AP}};
    uint32_t id = 1;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        wal_vdev *v = vdev(pdev, id, r.type);
        ASSERT_NE(v, nullptr);
        const uint8_t *bssid = r.type == WAL_VDEV_TYPE_AP ? v->mac_addr : kBssid;
        ASSERT_EQ(wal_vdev_start(v), 0u);
        ASSERT_EQ(wal_vdev_up(v, bssid, r.type == WAL_VDEV_TYPE_AP ? 0 : 1), 0u);
        move(v, pdev1);
        ASSERT_EQ(v->pdev, pdev1);
        ASSERT_LE(v->tsf_id, 1u);
        /* A station's BSS slot is 0 or 1, whose beacon RSSI the move keeps;
         * an access point's is another. */
        const bool rssi_slot = v->bss_id[1] < 2u;
        ASSERT_EQ(rssi_slot, r.type == WAL_VDEV_TYPE_STA);
        /* On MAC 1 the global TSF (TSF 0) reads g1 and the vdev's TSF t1. */
        const uint64_t g1 = 0x5000ull + id, t1 = v->tsf_id == 0 ? g1 : 0x123456789ull;
        for (uint32_t t = 0; t < 2; t++) {
            const uint64_t val = t == 0 ? g1 : t1;
            hw_model::poke(kMac1Regs + WHAL_TSF_LO_OFS(t), (uint32_t)val);
            hw_model::poke(kMac1Regs + WHAL_TSF_LO_OFS(t) + 4, (uint32_t)(val >> 32));
        }
        if (rssi_slot)
            whal_beacon_set_rssi_avg(pdev1->whal, v->bss_id[1], -61);
        hw_mac_xmit::set_global_tsf(0x70000000ull);
        const uint32_t started = wal_vdev_migrate_stats_get()->started_moves;
        const uint32_t seq = wlan_log_mem_written();

        move(v, pdev);
        const uint64_t tsf_after = wal_vdev_get_bss_tsf64(v);
        const uint64_t g_after = wal_pdev_get_global_tsf64(pdev);
        EXPECT_EQ(v->pdev, pdev);
        EXPECT_EQ(v->home_pdev, pdev);
        EXPECT_EQ(v->migrating, 0u);
        EXPECT_NE(v->flags & WAL_VDEV_FLAG_UP, 0u);
        EXPECT_NE(v->flags & WAL_VDEV_FLAG_STARTED, 0u);
        EXPECT_EQ(wal_vdev_migrate_stats_get()->started_moves, started + 1);
        /* Its TSF is its TSF on MAC 1 plus the global time elapsed since
         * (MAC 1's global TSF then, MAC 0's now), to the µs between reads. */
        const uint64_t expect = t1 + (g_after - g1);
        EXPECT_LE(tsf_after, expect);
        EXPECT_GE(tsf_after + 1000u, expect);
        const auto down = logs_since(
            seq, "_wal_vdev_migrate_tear_down: vdev_id = %d sta_bss_tstamp = 0x%x time_at_sta_bss_tstamp = 0x%x");
        ASSERT_EQ(down.size(), 1u);
        EXPECT_EQ(down[0].args[1], (uint32_t)t1);
        EXPECT_EQ(down[0].args[2], (uint32_t)g1);
        const auto up = logs_since(seq,
                                   "_wal_vdev_migrate_bring_up: vdev_id = %d cur_tsf_64 = 0x%x sta_bss_tstamp = 0x%x "
                                   "time_at_sta_bss_tstamp = 0x%x");
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].args[0], id);
        const auto rssi = logs_since(seq, "_wal_vdev_migrate_bring_up: vdev_id = %d rssi_beacon = %d");
        ASSERT_EQ(rssi.size(), rssi_slot ? 1u : 0u);
        if (rssi_slot) {
            EXPECT_EQ((int32_t)rssi[0].args[1], -61);
            EXPECT_EQ(whal_beacon_get_rssi_avg(pdev->whal, v->bss_id[0]), -61);
        }
        id++;
    }
    hw_mac_xmit::reset();
    hw_mac_tsf::uninstall();
    pdev->whal->regs = saved_regs;
}

TEST_F(VdevMigrateWal, MovingAVdevToThePdevItIsOnIsTracedAndCompletes)
{
    wal_vdev *v = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
    ASSERT_NE(v, nullptr);
    const int before = error_traces();
    const uint32_t idle = wal_vdev_migrate_stats_get()->idle_moves;
    move(v, pdev);
    EXPECT_EQ(traces_since(before), 1);
    EXPECT_EQ(v->pdev, pdev);
    EXPECT_EQ(wal_vdev_get(pdev, 1), v);
    EXPECT_EQ(wal_vdev_migrate_stats_get()->idle_moves, idle + 1);
}

TEST_F(VdevMigrateWal, ARequestForAMissingPdevOrATakenSlotIsRefusedAndTheVdevStays)
{
    wal_vdev *v = vdev(pdev, 1, WAL_VDEV_TYPE_STA);
    ASSERT_NE(v, nullptr);
    /* Slot 1 of MAC 1 is another vdev's (one of another soc's table). */
    wal_vdev other{};
    wal_vdev *holder = &other;
    pdev1->vdev_table[1] = holder;
    const uint32_t slot = v->sta_id[0];
    struct row {
        const char *name;
        wal_pdev *target;
    } rows[] = {{"no target pdev", nullptr}, {"slot taken", pdev1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const int before = error_traces();
        move(v, r.target);
        EXPECT_EQ(traces_since(before), 1);
        EXPECT_EQ(v->pdev, pdev);
        EXPECT_EQ(wal_vdev_get(pdev, 1), v);
        EXPECT_EQ(wal_vdev_get(pdev1, 1), holder);
        EXPECT_EQ(v->sta_id[0], slot) << "the vdev keeps its station slot";
    }
    EXPECT_EQ(wal_vdev_migrate_stats_get()->refused, 2u);
    pdev1->vdev_table[1] = nullptr;
    /* A vdev id past the table and a null vdev are traced, not indexed. */
    const int before = error_traces();
    on_rt0([&] { (void)wal_vdev_migrate(nullptr, pdev1); });
    EXPECT_EQ(traces_since(before), 1);
    uint32_t none = 0;
    on_rt0([&] { (void)wal_vdev_pre_migrate(nullptr, pdev, pdev1); });
    on_rt0([&] { wal_vdev_post_migrate(&none, nullptr, pdev1); });
    EXPECT_EQ(traces_since(before), 3);
}

/* ---- the quiesce ------------------------------------------------------------------------------ */

TEST_F(VdevMigrateWal, AFailedQuiesceResetsEachMacWithItsCause)
{
    struct row {
        const char *name;
        uint32_t abort_ok, suspend;
        bool reset;
        uint32_t cause_old, cause_new;
    } rows[] = {
        {"abort and suspend succeed", 1, 1, false, 0, 0},
        {"receive not running", 1, 2, false, 0, 0},
        {"abort fails", 0, 1, true, 24, 10},
        {"suspend fails", 1, 3, true, 24, 10},
        {"the PHY did not go off", 1, 7, true, 24 | 0x800000u, 10 | 0x800000u},
    };
    /* The PHY behind both MACs is up: each reset writes its PHY reset line. */
    const dev_reset_seen::phy_up up(pdev->whal->phy_ctx);
    ASSERT_TRUE(up.up());
    ASSERT_EQ(pdev1->whal->phy_ctx, pdev->whal->phy_ctx);
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        pdev->mig_reset_needed = 1;
        pdev1->mig_reset_needed = 1;
        wal_tx_abort_script_get()->abort_result = r.abort_ok;
        /* A completion came since the last resume: MAC 0's stop has
         * nothing to wait for. */
        static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx)->compl_seen = 1;
        wal_rx_suspend_script_get()->suspend_result = r.suspend;
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = dev_reset_seen::mark();
        EXPECT_EQ(pre(0, pdev, pdev1), 2u);
        post(0, pdev, pdev1);
        const whal_reset_rec *rec = whal_reset_last();
        if (!r.reset) {
            EXPECT_EQ(rec->count, resets);
            EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
            continue;
        }
        /* The old MAC first, then the new one, each with its cause and
         * reason 79: the last MAC reset is the new one's, on the channel it
         * has. */
        ASSERT_EQ(rec->count, resets + 2);
        EXPECT_EQ(rec->whal, pdev1->whal);
        EXPECT_EQ(rec->cause, r.cause_new);
        EXPECT_EQ(rec->flags, 2u);
        EXPECT_EQ(rec->mhz, 0u);
        EXPECT_EQ(dev_reset_seen::since(seq),
                  (std::vector<dev_reset_seen::phy_reset>{{r.cause_old, 79u}, {r.cause_new, 79u}}));
    }
}

TEST_F(VdevMigrateWal, WithoutTheResetNeededWordNoMacIsStopped)
{
    wal_tx_abort_script_get()->abort_result = 0;
    const uint32_t aborts = wal_tx_abort_script_get()->abort_calls;
    const dev_reset_seen::phy_up up(pdev->whal->phy_ctx);
    ASSERT_TRUE(up.up());
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    EXPECT_EQ(pre(0, pdev, pdev1), 2u);
    post(0, pdev, pdev1);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, aborts);
    EXPECT_EQ(whal_reset_last()->count, resets);
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
}

/* ---- partial block-ack ----------------------------------------------------------------------- */

TEST_F(VdevMigrateWal, PartialBlockAckFollowsAnAccessPointWithAnEhtBssPeer)
{
    wal_vdev *ap = vdev(pdev, 1, WAL_VDEV_TYPE_AP);
    ASSERT_NE(ap, nullptr);
    wal_peer *bss = peer(ap, 5, QPEER_T_EHT);
    struct row {
        const char *name;
        wal_peer *bss_peer;
        uint32_t subtype;
        uint32_t type_flags;
        uint32_t expect;
    } rows[] = {{"EHT BSS peer", bss, 0, QPEER_T_EHT, 1},
                {"HE BSS peer", bss, 0, QPEER_T_HE, 0},
                {"no BSS peer", nullptr, 0, QPEER_T_EHT, 0},
                {"subtype 3", bss, 3, QPEER_T_EHT, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ap->bss_peer = r.bss_peer;
        ap->subtype = r.subtype;
        entry(bss)->type_flags = r.type_flags;
        const uint32_t seq = wlan_log_mem_written();
        wal_vdev_migrate_partial_ba_update(pdev);
        EXPECT_EQ(pdev->partial_ba, r.expect);
        const auto logs = logs_since(seq, "vdev migrate: partial BA set:%d, pdev:%d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], r.expect);
        EXPECT_EQ(logs[0].args[1], 0u);
    }
    ap->bss_peer = nullptr;
}

TEST_F(VdevMigrateWal, ThePostMigrationUpdatesPartialBlockAckOnBothPdevsOnlyWithTheFeature)
{
    wal_vdev *ap = vdev(pdev, 1, WAL_VDEV_TYPE_AP);
    ASSERT_NE(ap, nullptr);
    ap->bss_peer = peer(ap, 5, QPEER_T_EHT);
    const char fmt[] = "vdev migrate: partial BA set:%d, pdev:%d";
    for (uint32_t on : {0u, 1u}) {
        SCOPED_TRACE(on);
        wal_vdev_migrate_partial_ba_feature_set(on);
        pdev->partial_ba = 0;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(pre(0, pdev, pdev1), 2u);
        post(0, pdev, pdev1);
        const auto logs = logs_since(seq, fmt);
        ASSERT_EQ(logs.size(), on ? 2u : 0u);
        EXPECT_EQ(pdev->partial_ba, on);
        if (on) {
            /* The old pdev (MAC 0, its access point's EHT peer) first,
             * then the new one (MAC 1, none). */
            EXPECT_EQ(logs[0].args[0], 1u);
            EXPECT_EQ(logs[0].args[1], 0u);
            EXPECT_EQ(logs[1].args[0], 0u);
            EXPECT_EQ(logs[1].args[1], 1u);
        }
    }
    ap->bss_peer = nullptr;
}

}  // namespace
}  // namespace wal_test
