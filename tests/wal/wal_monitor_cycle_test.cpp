/*
 * The WAL monitor's cycle on the virtual clock: signal 5 starts the timer
 * (state 1); its expiry starts the statistics pass (state 2, signal 6);
 * the pass ends in state 3 and raises signal 13 (at once without TQM
 * statistics, else on the last link's response); the policy pass (state 4)
 * handles 20 peers per run and ends the cycle in state 1, and the timer is
 * armed again for a period that grows with the peers.  Peers are made by
 * peer creation; the handlers run on a WLAN thread block of id 8
 * ("WLAN_SCHED0") with a timer list, whose raised signals the test reads
 * from the log the raise writes.  A peer whose delete has been pending for
 * the peer-delete time-out stops the image (a child process).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/pktlog_info_sink.h"
#include "tests/support/timer_thread.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_monitor.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_vdev.h"
#include "whal/whal_wbm.h"

namespace {

using namespace wal_test;

class WalMonitorCycle : public WalSocTest {
protected:
    timer_thread_support::timer_thread tt{WAL_MONITOR_THREAD};
    wal_vdev *ap = nullptr;
    std::vector<wal_peer *> peers;

    void configure() override
    {
        peer_create_configure(*this);
        res.put(WAL_RES_OFF_PEERS, 160);
        res.put(WAL_RES_OFF_MAX_SW_PEER_ID, 200);
        res.put(WAL_RES_OFF_SW_KEYS, 170);
        cfg.max_peers = 160;
        wal_peer_create_state_get()->soc_opt &= ~0x2u;
    }
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        const uint8_t vmac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, vmac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_NE(pdev->monitor, nullptr);
    }
    void TearDown() override
    {
        WalSocTest::TearDown();
        peer_create_restore();
    }
    void add_peers(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t k = (uint32_t)peers.size();
            const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, (uint8_t)(k >> 8), (uint8_t)k};
            wal_peer *p = nullptr;
            ASSERT_EQ(wal_peer_alloc(ap, &p, mac, nullptr, this, 0, pdev), 0u) << k;
            peers.push_back(p);
        }
    }
    wal_monitor_ctxt *m() { return pdev->monitor; }
    uint32_t on_sched(uint32_t (*fn)(void *))
    {
        uint32_t r = 0;
        tt.run([&] { r = fn(pdev); });
        return r;
    }
    /* The signals the monitor raised since seq, in order. */
    static std::vector<uint32_t> raised(uint32_t seq)
    {
        std::vector<uint32_t> v;
        for (const wlan_log_mem_rec &r :
             logs_since(seq, "wal_monitor_signal_set: %d send signal=%d to thread=%d to yield \n"))
            v.push_back(r.args[1]);
        return v;
    }
    /* Runs the cycle from the timer's expiry to its end; the work
     * handler's results of each run. */
    std::vector<uint32_t> one_cycle(uint64_t until_expiry_us)
    {
        tt.advance(until_expiry_us);
        EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
        std::vector<uint32_t> rc;
        rc.push_back(on_sched(wal_monitor_work));
        EXPECT_EQ(m()->state, WAL_MONITOR_WAIT_POLICY_ENFORCE);
        on_sched(wal_monitor_policy_hdlr);
        EXPECT_EQ(m()->state, WAL_MONITOR_POLICY_ENFORCE);
        rc.clear();
        for (int i = 0; i < 20 && m()->state == WAL_MONITOR_POLICY_ENFORCE; i++)
            rc.push_back(on_sched(wal_monitor_work));
        return rc;
    }
};

TEST_F(WalMonitorCycle, StatesFollowOneAnotherWithTheirLogs)
{
    add_peers(3);
    const uint32_t seq = wlan_log_mem_written();
    on_sched(wal_monitor_signal_hdlr);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    EXPECT_EQ(log_count(seq, "dev-%d:INIT_STATE  --> MONITOR_TIMER_RUNNING_STATE"), 1u);
    EXPECT_EQ(log_count(seq, "%wal_monitor_signal_hdlr %d send signal=%d to thread=%d to start timer \n"), 1u);
    /* Nothing before the monitor period. */
    tt.advance(999000);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    tt.advance(1000);
    EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
    EXPECT_EQ(log_count(seq, "dev-%d:TIMER_RUNNING_STATE  --> MONITOR_STATS_COLLECTION_STATE"), 1u);
    EXPECT_EQ(raised(seq), (std::vector<uint32_t>{WAL_MONITOR_SIG_WORK}));
    EXPECT_EQ(m()->cycle_count, 1u);
    /* The statistics pass asks for no TQM statistics: signal 13 at once. */
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    EXPECT_EQ(m()->state, WAL_MONITOR_WAIT_POLICY_ENFORCE);
    EXPECT_EQ(log_count(seq, "dev-%d:STATS_COLLECTION_STATE -->                 MONITOR_WAIT_POLICY_ENFORCE_STATE"),
              1u);
    EXPECT_EQ(raised(seq), (std::vector<uint32_t>{WAL_MONITOR_SIG_WORK, WAL_MONITOR_SIG_POLICY}));
    on_sched(wal_monitor_policy_hdlr);
    EXPECT_EQ(m()->state, WAL_MONITOR_POLICY_ENFORCE);
    EXPECT_EQ(log_count(seq, "dev-%d:WAIT_POLICY_ENFORCE_STATE -->                 MONITOR_POLICY_ENFORCE_STATE"), 1u);
    EXPECT_EQ(raised(seq).back(), WAL_MONITOR_SIG_WORK);
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    EXPECT_EQ(log_count(seq, "dev-%d:POLICY_ENFORCE_STATE --> MONITOR_TIMER_RUNNING_STATE"), 1u);
    /* The next cycle starts one monitor period later. */
    tt.advance(999000);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    tt.advance(1000);
    EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
    EXPECT_EQ(m()->cycle_count, 2u);
}

TEST_F(WalMonitorCycle, ThePeriodAfterACycleGrowsWithThePeers)
{
    on_sched(wal_monitor_signal_hdlr);
    struct step {
        uint32_t peers;  /* peers in all */
        uint64_t period; /* ms */
    };
    const step steps[] = {{10, 1000}, {100, 1500}, {150, 2500}};
    uint64_t wait_us = 1000000;
    for (const step &s : steps) {
        SCOPED_TRACE(s.peers);
        add_peers(s.peers - (uint32_t)peers.size());
        one_cycle(wait_us);
        ASSERT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
        EXPECT_EQ(m()->pdev_peers, s.peers);
        EXPECT_EQ(m()->timer.period, kora_us_to_ticks(s.period * 1000));
        /* One millisecond short of the period nothing happens. */
        tt.advance(s.period * 1000 - 1000);
        EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
        wait_us = 1000;
    }
}

TEST_F(WalMonitorCycle, ThePolicyPassHandlesTwentyPeersPerRun)
{
    add_peers(45);
    on_sched(wal_monitor_signal_hdlr);
    tt.advance(1000000);
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    on_sched(wal_monitor_policy_hdlr);
    const uint32_t seq = wlan_log_mem_written();
    std::vector<uint32_t> rc, handled;
    while (m()->state == WAL_MONITOR_POLICY_ENFORCE && rc.size() < 5) {
        rc.push_back(on_sched(wal_monitor_work));
        handled.push_back(m()->run_peers);
    }
    EXPECT_EQ(rc, (std::vector<uint32_t>{2, 2, 0}));
    EXPECT_EQ(handled, (std::vector<uint32_t>{20, 20, 5}));
    EXPECT_EQ(m()->policy_runs, 3u);
    /* The cycle ends only after the third run. */
    EXPECT_EQ(log_count(seq, "dev-%d:POLICY_ENFORCE_STATE --> MONITOR_TIMER_RUNNING_STATE"), 1u);
    EXPECT_EQ(m()->last_peer_idx, WAL_SW_PEER_ID_NONE);
}

TEST_F(WalMonitorCycle, TheStatisticsPassYieldsAfterTwentyPeersWhileTheTqmIsBusy)
{
    add_peers(45);
    auto *info = static_cast<sched_tqm_cmdq_info *>(m()->tqm_cmdq[pdev->chip_id]);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->cmdq, nullptr);
    on_sched(wal_monitor_signal_hdlr);
    tt.advance(1000000);
    const uint16_t pending = info->cmdq->cmd_pending;
    info->cmdq->cmd_pending = 1;
    EXPECT_EQ(wal_monitor_tqm_pressure(m()), 1u);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(on_sched(wal_monitor_work), 2u);
    EXPECT_EQ(on_sched(wal_monitor_work), 2u);
    info->cmdq->cmd_pending = pending;
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    const auto yields = logs_since(seq,
                                   "dev-%d:STATS_COLLECTION_STATE -->                 MONITOR_STATS_COLLECTION_STATE "
                                   "last_peer_idx:%d");
    ASSERT_EQ(yields.size(), 2u);
    /* Each run resumes after the last peer it handled. */
    EXPECT_EQ(yields[0].args[1], (uint32_t)peers[19]->sw_peer_id);
    EXPECT_EQ(yields[1].args[1], (uint32_t)peers[39]->sw_peer_id);
    EXPECT_EQ(m()->pdev_peers, 45u);
    EXPECT_EQ(m()->state, WAL_MONITOR_WAIT_POLICY_ENFORCE);
}

TEST_F(WalMonitorCycle, ATqmStatisticsRoundRaisesThePolicySignalOnTheLastResponse)
{
    on_sched(wal_monitor_signal_hdlr);
    tt.advance(1000000);
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    ASSERT_EQ(m()->state, WAL_MONITOR_WAIT_POLICY_ENFORCE);
    /* Two links asked. */
    m()->tqm_stats_round = 0x3;
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { wal_monitor_tqm_stats_done(m(), 0, 0, 0); });
    EXPECT_TRUE(raised(seq).empty());
    tt.run([&] { wal_monitor_tqm_stats_done(m(), 0, 0, 0); });
    EXPECT_EQ(raised(seq), (std::vector<uint32_t>{WAL_MONITOR_SIG_POLICY}));
    EXPECT_EQ(m()->tqm_stats_round, 0x23u);
    /* The next cycle waits for its own responses. */
    on_sched(wal_monitor_policy_hdlr);
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    tt.advance(1000000);
    EXPECT_EQ(m()->tqm_stats_round, 0u);
}

TEST_F(WalMonitorCycle, APauseStopsTheTimerAndAResumeArmsItAgain)
{
    on_sched(wal_monitor_signal_hdlr);
    tt.run([&] { wal_monitor_signal_set(pdev, 1); });
    EXPECT_NE(m()->flags & WAL_MONITOR_F_PAUSED, 0u);
    tt.advance(3000000);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    EXPECT_EQ(m()->cycle_count, 0u);
    /* While paused the work does nothing. */
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    tt.run([&] { wal_monitor_signal_set(pdev, 0); });
    EXPECT_EQ(m()->flags & WAL_MONITOR_F_PAUSED, 0u);
    tt.advance(1000000);
    EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
    /* The pdev's power events pause and resume it. */
    wal_pdev_event e{};
    e.event_id = 0x200;
    e.payload[0] = 1;
    tt.run([&] { wal_monitor_pdev_event(pdev, &e, m()); });
    EXPECT_NE(m()->flags & WAL_MONITOR_F_PAUSED, 0u);
    e.event_id = 0x400;
    e.payload[0] = 1; /* not sub-type 2 */
    tt.run([&] { wal_monitor_pdev_event(pdev, &e, m()); });
    EXPECT_NE(m()->flags & WAL_MONITOR_F_PAUSED, 0u);
    e.payload[0] = 2;
    const uint32_t seq = wlan_log_mem_written();
    tt.run([&] { wal_monitor_pdev_event(pdev, &e, m()); });
    EXPECT_EQ(m()->flags & WAL_MONITOR_F_PAUSED, 0u);
    /* Outside state 1 the resume raises the work signal again. */
    EXPECT_EQ(raised(seq), (std::vector<uint32_t>{WAL_MONITOR_SIG_WORK}));
}

/* The device going to sleep or waking starts the packet log's samples
 * again, which turns a packet log the traffic had turned off on. */
TEST_F(WalMonitorCycle, ThePowerEventsOfAPauseTurnThePacketLogOnAgain)
{
    const struct {
        uint32_t event, sub;
        uint32_t on;
    } cases[] = {{0x200, 1, 1}, {0x200, 3, 1}, {0x400, 2, 1}, {0x200, 2, 0}, {0x400, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " " << c.sub);
        pktlog_info_sink::install(1u << 29);
        const wal_soc_pkt_info_sample heavy = {0, 0, 5000, 0, 10, 0};
        for (uint32_t i = 0; i < WAL_SOC_PKT_INFO_SAMPLES; i++)
            _wal_soc_pkt_info_run_algo(WAL_SOC_PKT_INFO_SAMPLE_STORE, &heavy);
        ASSERT_EQ(wal_soc_pkt_info_state(), 0u);
        const uint32_t seq = wlan_log_mem_written();
        wal_pdev_event e{};
        e.event_id = c.event;
        e.payload[0] = (uint8_t)c.sub;
        tt.run([&] { wal_monitor_pdev_event(pdev, &e, m()); });
        EXPECT_EQ(wal_soc_pkt_info_state(), c.on);
        EXPECT_EQ(logs_since(
                      seq, "_wal_soc_pkt_info_run_algo: No monitored phy mode or device in sleep mode, enabled pktlog.")
                      .size(),
                  c.on);
        pktlog_info_sink::remove();
    }
}

TEST_F(WalMonitorCycle, APeriodOverrideRunsQuickPassesUntilAMonitorPeriodHasPassed)
{
    add_peers(2);
    on_sched(wal_monitor_signal_hdlr);
    m()->period_override_ms = 300;
    one_cycle(1000000);
    ASSERT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    EXPECT_EQ(m()->timer.period, kora_us_to_ticks(300000));
    const uint32_t cycles = m()->cycle_count;
    /* 300, 600 and 900 ms after the cycle's start: quick passes, the
     * state stays 1 and each re-arms once for the override. */
    for (int i = 1; i <= 3; i++) {
        tt.advance(300000);
        EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING) << i;
        EXPECT_EQ(m()->cycle_count, cycles + i);
        EXPECT_EQ(m()->timer.period, 0u) << "armed once";
    }
    /* 1200 ms: a whole monitor period has passed, a cycle starts. */
    tt.advance(300000);
    EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
}

TEST_F(WalMonitorCycle, ElevenShortRunsStartACycleAtOnce)
{
    on_sched(wal_monitor_signal_hdlr);
    m()->period_override_ms = 500;
    tt.run([&] { wal_monitor_signal_set(pdev, 1); });
    tt.advance(4000000);
    ASSERT_EQ(m()->cycle_count, 0u);
    /* Resumes 10 ms apart, each followed by a pause. */
    for (int i = 0; i < 11; i++) {
        tt.run([&] { wal_monitor_signal_set(pdev, 0); });
        tt.run([&] { wal_monitor_signal_set(pdev, 1); });
        tt.advance(10000);
    }
    EXPECT_EQ(m()->short_runs, 10u);
    EXPECT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    tt.run([&] { wal_monitor_signal_set(pdev, 0); });
    EXPECT_EQ(m()->short_runs, 11u);
    tt.advance(0);
    EXPECT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION) << "the timer expired at once";
}

TEST_F(WalMonitorCycle, APeerDeletePendingTenSecondsStopsTheImage)
{
    add_peers(2);
    wal_peer *p = peers[1];
    qcache_peer *q = wal_get_qcache_peer(p->sw_peer_id);
    ASSERT_NE(q, nullptr);
    kora_sim::advance_ticks(kora_us_to_ticks(20000000));
    const uint32_t now = (uint32_t)cmnos_time_ms();
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_DELETE_IN_PROGRESS, __ATOMIC_SEQ_CST);
    p->delete_time_ms[WAL_PEER_DEL_T_START] = now - 9900;
    EXPECT_EQ(wal_monitor_get_peer_from_sw_peer_id(p->sw_peer_id), nullptr);
    EXPECT_EQ(wal_monitor_get_peer_from_sw_peer_id(peers[0]->sw_peer_id), peers[0]);
    EXPECT_EQ(wal_monitor_get_peer_from_sw_peer_id(WAL_SW_PEER_ID_NONE), nullptr);
    /* A pass skips it and goes on. */
    on_sched(wal_monitor_signal_hdlr);
    tt.advance(1000000);
    p->delete_time_ms[WAL_PEER_DEL_T_START] = (uint32_t)cmnos_time_ms() - 9900;
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    EXPECT_EQ(m()->pdev_peers, 1u);
    /* A confirmed delete is not watched. */
    p->delete_time_ms[WAL_PEER_DEL_T_START] = (uint32_t)cmnos_time_ms() - 10000;
    __atomic_fetch_or(&q->qpeer_flags, QPEER_F_DELETE_CONFIRMED, __ATOMIC_SEQ_CST);
    EXPECT_EQ(wal_monitor_get_peer_from_sw_peer_id(p->sw_peer_id), nullptr);
    __atomic_fetch_and(&q->qpeer_flags, ~QPEER_F_DELETE_CONFIRMED, __ATOMIC_SEQ_CST);
    /* The stop path's waits need the real clock: the delete began 10 s
     * before now on it. */
    const uint32_t id = p->sw_peer_id;
    PLAT_EXPECT_STOP(
        {
            kora_sim::set_virtual_clock(false);
            p->delete_time_ms[WAL_PEER_DEL_T_START] = (uint32_t)cmnos_time_ms() - 10000;
            wal_monitor_get_peer_from_sw_peer_id(id);
        },
        "Assertion !\\(peer_delete_monitor_time_delta >= "
        "g_wal_mac_core_ctrl.param.peer_delete_timeout\\) failed");
}

/* The class scheduler's idle records are aged after the pass's last peer
 * only: a record timing idle for more than 3000 ms is reset (exactly 3000
 * is not), and the optimisation bit follows the candidates (bit 9, a
 * count of at most 25) the pass left, logged when it changes. */
TEST_F(WalMonitorCycle, TheLastPolicyRunResetsIdleClassRecordsAndTheOptimisationFollowsTheCandidatesLeft)
{
    add_peers(45);
    on_sched(wal_monitor_signal_hdlr);
    tt.advance(1000000);
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    on_sched(wal_monitor_policy_hdlr);
    const uint32_t now = (uint32_t)cmnos_time_ms();
    wal_monitor_sawf_sched *r = m()->sawf_sched;
    r[0] = {now - 3001, 5, 0x3FF, 0};  /* idle too long: reset, though a candidate */
    r[1] = {now, 25, 0x200, 0};        /* a candidate */
    r[2] = {now - 3000, 30, 0x300, 0}; /* not yet idle too long, count too high */
    r[3] = {now, 26, 0x200, 0};
    const uint32_t seq = wlan_log_mem_written();
    const char *const reset = "SAWF_SCHED_OPT: idx %u Idle time exhausted reset! curr delta %d";
    const char *const opt = "SAWF_SCHED_OPT: Enable/Disable: %d";
    EXPECT_EQ(on_sched(wal_monitor_work), 2u);
    EXPECT_EQ(on_sched(wal_monitor_work), 2u);
    EXPECT_EQ(log_count(seq, reset), 0u) << "not before the bitmap is exhausted";
    EXPECT_EQ(on_sched(wal_monitor_work), 0u);
    const auto resets = logs_since(seq, reset);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(resets[0].args, resets[0].args + 2), (std::vector<uint32_t>{0, 5}));
    EXPECT_EQ(r[0].count, 0u);
    EXPECT_EQ(r[0].flags, 0u);
    EXPECT_EQ(r[2].count, 30u);
    EXPECT_EQ(r[2].flags, 0x300u);
    EXPECT_EQ(m()->sawf_sched_opt, 1u);
    auto opts = logs_since(seq, opt);
    ASSERT_EQ(opts.size(), 1u);
    EXPECT_EQ(opts[0].args[0], 1u);
    /* The next cycle: the candidate's count rose past 25, the bit goes. */
    r[1].count = 26;
    const uint32_t seq2 = wlan_log_mem_written();
    one_cycle(1000000);
    opts = logs_since(seq2, opt);
    ASSERT_EQ(opts.size(), 1u);
    EXPECT_EQ(opts[0].args[0], 0u);
    EXPECT_EQ(m()->sawf_sched_opt, 0u);
}

TEST(WalMonitorRing, FreeEntriesCountAcrossTheWrapAndNeedASizeAndAnEntrySize)
{
    struct row {
        uint32_t hp, tp, size, esz, free;
    } rows[] = {
        {40, 8, 64, 8, 4},
        {8, 40, 64, 8, 4},
        {16, 16, 64, 8, 0},
        {40, 8, 0, 8, 0},
        {40, 8, 64, 0, 0},
    };
    for (const row &r : rows)
        EXPECT_EQ(wal_monitor_ring_free(r.hp, r.tp, r.size, r.esz), r.free) << r.hp << " " << r.tp;
}

/* Every second cycle with a ring-log divisor of 2, the log gives the ring's
 * pointers as the WHAL reads them (TxDeWbm.* reads them from the WBM
 * model's ring); with 0 it never runs. */
TEST_F(WalMonitorCycle, TheWbmRingIsLoggedEveryNthCycle)
{
    const char *const fmt = "wal_monitor, wbm2sw2 monitor: pdev %d: timestamp(ms)=%d ring hp=%d tp=%d free_buf_cnt=%d";
    const whal_wbm_ring_ptrs p = whal_wbm_rel_buf_ring_ptrs();
    const uint8_t saved = g_wal_monitor_cfg.ring_log_cycles;
    on_sched(wal_monitor_signal_hdlr);
    uint32_t seq = wlan_log_mem_written();
    one_cycle(1000000);
    EXPECT_EQ(log_count(seq, fmt), 0u) << "off by default";
    g_wal_monitor_cfg.ring_log_cycles = 2;
    std::vector<uint32_t> logged;
    for (int c = 0; c < 4; c++) {
        seq = wlan_log_mem_written();
        one_cycle(1000000);
        logged.push_back(log_count(seq, fmt));
        if (logged.back() == 1) {
            const wlan_log_mem_rec rec = logs_since(seq, fmt)[0];
            EXPECT_EQ(rec.args[0], pdev->mac_id);
            EXPECT_EQ(rec.args[1], (uint32_t)cmnos_time_ms());
            EXPECT_EQ(rec.args[2], p.hp);
            EXPECT_EQ(rec.args[3], p.tp);
            EXPECT_EQ(rec.args[4], wal_monitor_ring_free(p.hp, p.tp, p.size, p.entry_size));
        }
    }
    g_wal_monitor_cfg.ring_log_cycles = saved;
    /* Cycles 2 to 5: the even ones log. */
    EXPECT_EQ(logged, (std::vector<uint32_t>{1, 0, 1, 0}));
}

/* The stuck-queue check: a watched queue whose sub-ring holds two PPDUs
 * is too old once its last post is more than 1200 ms ago (1000 + 100 per
 * PPDU); an unwatched type, a masked queue, an aborting completion or the
 * switch off find nothing.  The pass's end runs it. */
TEST_F(WalMonitorCycle, AHardwareQueueWhosePendingPpdusOutliveTheirAllowanceIsRecorded)
{
    auto *ctx = static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx);
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->compl_ctx, nullptr);
    kora_sim::advance_ticks(kora_us_to_ticks(5000000));
    const wal_monitor_cfg saved = g_wal_monitor_cfg;
    constexpr uint32_t kQ = 5;
    tx_send_hwq *q = &ctx->hwqs[kQ];
    const int8_t saved_id = q->txqid;
    const uint32_t saved_post = q->last_post_ms[1];
    q->txqid = 4;
    q->num_queued_ppdus[1] = 2;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    q->last_post_ms[1] = now - 1200;
    EXPECT_FALSE(wal_monitor_stuck_q_check(m())) << "switched off";
    g_wal_monitor_cfg.stuck_q_switch = 1;
    EXPECT_FALSE(wal_monitor_stuck_q_check(m())) << "exactly its allowance";
    q->last_post_ms[1] = now - 1201;
    struct row {
        const char *what;
        int8_t type;
        uint32_t mask;
        uint32_t ctx_flags;
        bool found;
    } rows[] = {
        {"type 4", 4, 0, 0, true},
        {"type 16", 16, 0, 0, true},
        {"type 9 (mask 0xF0F)", 9, 0, 0, true},
        {"type 5: not watched", 5, 0, 0, false},
        {"masked for the MAC", 4, 1u << kQ, 0, false},
        {"aborting", 4, 0, TX_CTX_F_ABORT, false},
        {"deferred", 4, 0, 1u << 11, false},
    };
    for (const row &r : rows) {
        q->txqid = r.type;
        g_wal_monitor_cfg.stuck_q_hwq_mask = r.mask;
        const uint32_t f = ctx->compl_ctx->flags;
        ctx->compl_ctx->flags |= r.ctx_flags;
        m()->stuck_q = {};
        EXPECT_EQ(wal_monitor_stuck_q_check(m()), r.found) << r.what;
        ctx->compl_ctx->flags = f;
        if (r.found) {
            EXPECT_EQ(m()->stuck_q.hwq, kQ) << r.what;
            EXPECT_EQ(m()->stuck_q.sub_ring, 1u);
            EXPECT_EQ(m()->stuck_q.age_ms, 1201u);
            EXPECT_EQ(m()->stuck_q.allowed_ms, 1200u);
            EXPECT_EQ(m()->stuck_q.time_ms, now);
        }
    }
    /* The end of a cycle's policy pass finds it. */
    q->txqid = 4;
    g_wal_monitor_cfg.stuck_q_hwq_mask = 0;
    m()->stuck_q = {};
    on_sched(wal_monitor_signal_hdlr);
    one_cycle(1000000);
    EXPECT_EQ(m()->stuck_q.found, 1u);
    EXPECT_EQ(m()->stuck_q.hwq, kQ);
    q->num_queued_ppdus[1] = 0;
    q->last_post_ms[1] = saved_post;
    q->txqid = saved_id;
    g_wal_monitor_cfg = saved;
}

}  // namespace
