/*
 * The WAL monitor's policy pass on its peers, cycle by cycle on the
 * virtual clock: the congestion control of a TID's MSDU queues sends its
 * updates to the TQM as update-MSDU-flow commands, which the test reads
 * from the TQM command ring the way the hardware takes them; the pdev-level
 * value follows the congestion metric; a TID without service classes ends
 * with its class flags reset; the low-latency start path runs once per
 * marked peer; a vdev counts its idle peers in each cycle.
 *
 * The TIDs' MSDU queues are made as the TQM set-up makes them (an
 * MSDU-queue information and a software queue per type), in the flow form
 * that names a TCL flow the hardware has numbered; the queues' counts are
 * given as the TQM's flow statistics give them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "hw/hw_tqm.h"
#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/support/conn_pause_fixture.h"
#include "tests/support/timer_thread.h"
#include "tests/wal/wal_test_env.h"
#include "wal/sawf.h"
#include "wal/wal_dev.h"
#include "wal/wal_monitor.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

constexpr uint32_t kUpdateFlowTag = 335;

/* One update-MSDU-flow command as the TQM reads it. */
struct flow_cmd {
    uint32_t flow_pa;
    uint32_t mask_bits; /* word 5 */
    std::vector<uint16_t> half;
};

class WalMonitorPolicy : public conn_pause_test::ConnPause {
protected:
    timer_thread_support::timer_thread tt{WAL_MONITOR_THREAD};
    dma_ring tqm_cmd, tqm_status;
    std::vector<wal_peer *> peers;
    std::vector<wal_tcl_flow *> flows;
    std::vector<uint32_t> infos;
    wal_monitor_cfg saved_cfg{};

    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        auto v = ConnPause::stand_ins();
        v.push_back({WAL_TQM_THREAD, "fake", conn_pause_test::kFifo});
        return v;
    }
    void SetUp() override
    {
        kora_sim::set_virtual_clock(true);
        saved_cfg = g_wal_monitor_cfg;
        ConnPause::SetUp();
        if (HasFatalFailure())
            return;
        attach_tqm_rings(&tqm_cmd, &tqm_status);
        ASSERT_NE(pdev->monitor, nullptr);
        sawf_init();
        if (wal_soc_get()->svc_class_max == 0)
            wal_soc_get()->svc_class_max = WAL_SVC_CLASS_MAX;
        peers.push_back(peer);
        on_sched(wal_monitor_signal_hdlr);
    }
    void TearDown() override
    {
        g_wal_monitor_cfg = saved_cfg;
        whal_detach();
        ConnPause::TearDown();
        for (uint32_t idx : infos)
            if (wal_tqm_msduq_info_at(idx) != nullptr)
                wal_tqm_free_msduq_info(idx);
    }
    wal_monitor_ctxt *m() { return pdev->monitor; }
    uint32_t on_sched(uint32_t (*fn)(void *))
    {
        uint32_t r = 0;
        tt.run([&] { r = fn(pdev); });
        return r;
    }
    /* A second QoS peer of the access point. */
    wal_peer *add_peer()
    {
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, (uint8_t)peers.size()};
        wal_peer *p = create(ap, mac);
        if (p == nullptr)
            return nullptr;
        qp(p)->type_flags |= QPEER_T_QOS;
        peers.push_back(p);
        return p;
    }
    /* A TQM-queued TID of the peer with MSDU queues of the given types; the
     * information index of each type. */
    wal_tid *tqm_tid(wal_peer *p, uint32_t tidno, std::initializer_list<uint32_t> qtypes, std::vector<uint32_t> *idx)
    {
        wal_tid *t = tid(p, tidno);
        if (t == nullptr)
            return nullptr;
        __atomic_fetch_or(&t->flags, WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
        for (uint32_t q : qtypes) {
            const uint32_t hq = wal_tqm_alloc_msduq_info(p->sw_peer_id, tidno, q);
            EXPECT_NE(hq, WAL_TQM_MSDUQ_INFO_NONE);
            EXPECT_NE(wal_peer_sw_msduq_create(t, hq, q), nullptr);
            /* The flow form: the queue is the hardware's numbered flow. */
            wal_tcl_flow *flow = wal_peer_alloc_msduq(pdev, p, tidno, q);
            EXPECT_NE(flow, nullptr);
            wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(flow);
            rec->hw_flow_no = rec->next_index;
            msduq_info *info = wal_tqm_msduq_info_at(hq);
            info->w0 = rec->next_index;
            info->w2 &= ~(1u << 31);
            flows.push_back(flow);
            t->msduq_bmap |= 1u << q;
            EXPECT_EQ(wal_monitor_msduq_get(hq)->flags, 0u) << "a new queue starts without a threshold";
            /* The index may have carried a class in an earlier test. */
            *sawf_msduq_state_get(hq) = {SAWF_CLASS_NONE, SAWF_CLASS_NONE, 0, 0};
            idx->push_back(hq);
            infos.push_back(hq);
        }
        return t;
    }
    /* One whole cycle: the timer, the statistics pass, the policy phase
     * and the policy pass's runs. */
    void cycle(const std::function<void()> &before_policy = {})
    {
        tt.advance(wal_monitor_period_ms(m()->pdev_peers, 0) * 1000ull);
        ASSERT_EQ(m()->state, WAL_MONITOR_STATS_COLLECTION);
        on_sched(wal_monitor_work);
        if (before_policy)
            before_policy();
        ASSERT_EQ(m()->state, WAL_MONITOR_WAIT_POLICY_ENFORCE);
        on_sched(wal_monitor_policy_hdlr);
        for (int i = 0; i < 20 && m()->state == WAL_MONITOR_POLICY_ENFORCE; i++)
            on_sched(wal_monitor_work);
        ASSERT_EQ(m()->state, WAL_MONITOR_TIMER_RUNNING);
    }
    /* The update-MSDU-flow commands the TQM takes from its command ring
     * (the other commands, the statistics syncs, are left aside). */
    std::vector<flow_cmd> tqm_flow_cmds()
    {
        on_thread(WAL_TQM_THREAD, [] {
            uint32_t more = 0;
            wal_tqm_dispatch_cmd(0, 0, &more);
        });
        std::vector<uint32_t> w;
        hw_tqm::consume(tqm_cmd.m, &w);
        std::vector<flow_cmd> out;
        for (size_t i = 0; i + 2 <= w.size();) {
            const uint32_t tag = (w[i] >> 1) & 0x1FFu, len = (w[i] >> 10) & 0xFFFu;
            const size_t words = 2 + (len + 3) / 4;
            const size_t entry = tqm_cmd.m.entry_words, step = (words + entry - 1) / entry * entry;
            if (tag == kUpdateFlowTag && i + words <= w.size()) {
                const uint32_t *c = &w[i];
                flow_cmd f{c[4], c[5], {}};
                for (uint32_t h = 0; h < 2 * words; h++)
                    f.half.push_back((uint16_t)(c[h / 2] >> (16 * (h & 1u))));
                out.push_back(f);
            }
            i += step;
        }
        return out;
    }
    static uint32_t flow_pa(wal_tcl_flow *f) { return platform_virt_to_phys((uint32_t)(uintptr_t)f); }
};

/* Halfword n of the command (halfword 0: the low half of its header). */
uint16_t half_at(const flow_cmd &c, uint32_t n) { return n < c.half.size() ? c.half[n] : 0; }

TEST_F(WalMonitorPolicy, AHostPairChangeIsSentOnceAndAnIdleTidSendsTheIdlePair)
{
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    wal_tid *t = tqm_tid(p, 0, {0}, &q);
    ASSERT_NE(t, nullptr);
    cycle();
    /* The first cycle found no dequeues: the idle pair 256 goes out. */
    auto cmds = tqm_flow_cmds();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].flow_pa, flow_pa(flows[0]));
    EXPECT_EQ((cmds[0].mask_bits >> 14) & 3u, 3u) << "the two halves of the host pair";
    EXPECT_EQ(half_at(cmds[0], 17), 85u);
    EXPECT_EQ(half_at(cmds[0], 18), 170u);
    /* Without dequeues anywhere the share's base is 32, not a division by 0. */
    EXPECT_EQ(WAL_MONITOR_Q_THRESH(wal_monitor_msduq_get(q[0])->flags), 32u + 5000u);
    /* The host sets 300 and the queue is busy: 100 and 200, once. */
    wal_monitor_tid_get(p->sw_peer_id, 0)->host_pair = 300;
    for (int c = 0; c < 3; c++) {
        SCOPED_TRACE(c);
        wal_monitor_msduq_count(q[0], 50, 40, 0);
        cycle();
        cmds = tqm_flow_cmds();
        if (c == 0) {
            ASSERT_EQ(cmds.size(), 1u);
            EXPECT_EQ((cmds[0].mask_bits >> 14) & 3u, 3u);
            EXPECT_EQ(half_at(cmds[0], 17), 100u);
            EXPECT_EQ(half_at(cmds[0], 18), 200u);
        } else {
            EXPECT_TRUE(cmds.empty()) << "nothing while it stays 300";
        }
    }
}

TEST_F(WalMonitorPolicy, AFirmwareThresholdChangeIsSentForQueueTypeFourOnly)
{
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    wal_tid *t = tqm_tid(p, 0, {2, 4}, &q);
    ASSERT_NE(t, nullptr);
    /* Both queues dequeue, so no host pair goes out. */
    wal_monitor_msduq_count(q[0], 100, 100, 0);
    wal_monitor_msduq_count(q[1], 100, 300, 0);
    cycle();
    const auto cmds = tqm_flow_cmds();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].flow_pa, flow_pa(flows[1])) << "the type-4 queue's flow";
    /* Flags 0x1C080: bits 7, 14, 15 and 16 of the update mask. */
    EXPECT_EQ((cmds[0].mask_bits >> 17) & 1u, 1u);
    EXPECT_EQ((cmds[0].mask_bits >> 24) & 7u, 7u);
    const uint32_t t4 = WAL_MONITOR_Q_THRESH(wal_monitor_msduq_get(q[1])->flags);
    EXPECT_EQ(half_at(cmds[0], 14), t4);
    /* The type-2 queue keeps its new threshold in its flags word. */
    const uint32_t t2 = WAL_MONITOR_Q_THRESH(wal_monitor_msduq_get(q[0])->flags);
    EXPECT_NE(t2, 0u);
    /* One TID counted: base share of 15000 by the dequeues, plus the extra. */
    EXPECT_EQ(t2, wal_monitor_fw_threshold(15000, 100, 400, 15000, 1, 0, false));
    EXPECT_EQ(t4, wal_monitor_fw_threshold(15000, 300, 400, 15000, 1, 0, false));
    /* The same counts again: no change, no command. */
    wal_monitor_msduq_count(q[0], 100, 100, 0);
    wal_monitor_msduq_count(q[1], 100, 300, 0);
    cycle();
    EXPECT_TRUE(tqm_flow_cmds().empty());
}

TEST_F(WalMonitorPolicy, DequeueCountsWhoseProductPassesThirtyTwoBitsGiveTheirShare)
{
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    ASSERT_NE(tqm_tid(p, 0, {0, 4}, &q), nullptr);
    /* 15000 x 400000 does not fit 32 bits: half the dequeues, half the maximum. */
    wal_monitor_msduq_count(q[0], 400000, 400000, 0);
    wal_monitor_msduq_count(q[1], 400000, 400000, 0);
    cycle();
    EXPECT_EQ(WAL_MONITOR_Q_THRESH(wal_monitor_msduq_get(q[1])->flags), 7500u + 5000u);
    const auto cmds = tqm_flow_cmds();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(half_at(cmds[0], 14), 7500u + 5000u);
}

TEST_F(WalMonitorPolicy, TheCongestionMetricGivesThePdevLevelValue)
{
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    ASSERT_NE(tqm_tid(p, 0, {3}, &q), nullptr);
    g_wal_monitor_cfg.pdev_level_switch = 1;
    const struct {
        uint32_t metric, value;
    } rows[] = {{12, 1000}, {7, 1600}, {5, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.metric);
        m()->pdev_level_value = 0xDEAD;
        m()->cong_metric = r.metric;
        wal_monitor_msduq_count(q[0], 10, 10, 0);
        cycle();
        EXPECT_EQ(m()->pdev_level_value, r.value);
    }
    /* With the switch off the value stays. */
    g_wal_monitor_cfg.pdev_level_switch = 0;
    m()->cong_metric = 12;
    cycle();
    EXPECT_EQ(m()->pdev_level_value, 0u);
}

TEST_F(WalMonitorPolicy, ATidWithoutClassesEndsWithItsClassFlagsReset)
{
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    ASSERT_NE(tqm_tid(p, 2, {0}, &q), nullptr);
    sawf_tid_flags_set(p->sw_peer_id, 2, 0x5F);
    cycle();
    EXPECT_EQ(sawf_tid_flags(p->sw_peer_id, 2), 0x88u) << "(byte & 0x08) | 0x80";
}

/* The start path runs when the mark is first set, however many cycles the
 * peer stays low-latency, and the end path once when it goes. */
struct ll_calls {
    static inline std::vector<qcache_peer *> start, end;
    static void on_start(qcache_peer *q) { start.push_back(q); }
    static void on_end(qcache_peer *q) { end.push_back(q); }
};

TEST_F(WalMonitorPolicy, ALowLatencyPeerIsStartedOnceAndEndedOnce)
{
    ll_calls::start.clear();
    ll_calls::end.clear();
    m()->ll_start_cb = ll_calls::on_start;
    m()->ll_end_cb = ll_calls::on_end;
    wal_peer *p = peer;
    std::vector<uint32_t> q;
    ASSERT_NE(tqm_tid(p, 5, {1}, &q), nullptr);
    /* A voice class (TID 6) followed by the TID's type-1 queue. */
    wal_sawf_svc_class *c = &wal_sawf_ctx_get()->svc_class[10];
    memset(c, 0, sizeof(*c));
    c->svc_class_id = 10;
    c->configured = 1;
    c->max_thruput_kbps = 0xFFFFFFFFu;
    c->svc_interval_ms = c->delay_bound_ms = c->time_to_live_ms = 0xFFFF;
    c->tid = 6;
    sawf_msduq_state_get(q[0])->follows = 10;
    for (int i = 0; i < 3; i++) {
        wal_monitor_msduq_count(q[0], 5, 5, 0);
        cycle();
    }
    EXPECT_TRUE(wal_monitor_peer_ll_marked(p->sw_peer_id));
    EXPECT_EQ(m()->ll_peer_cnt, 1u) << "the count does not drift";
    ASSERT_EQ(ll_calls::start.size(), 1u);
    EXPECT_EQ(ll_calls::start[0], wal_get_qcache_peer(p->sw_peer_id));
    EXPECT_TRUE(ll_calls::end.empty());
    /* The class goes: the mark is cleared once. */
    sawf_msduq_state_get(q[0])->follows = SAWF_CLASS_NONE;
    for (int i = 0; i < 2; i++)
        cycle();
    EXPECT_FALSE(wal_monitor_peer_ll_marked(p->sw_peer_id));
    EXPECT_EQ(m()->ll_peer_cnt, 0u);
    EXPECT_EQ(ll_calls::end.size(), 1u);
    memset(c, 0, sizeof(*c));
    c->svc_class_id = 10;
}

TEST_F(WalMonitorPolicy, AnIdlePeerCountsInEachCycleOnlyPastItsLimit)
{
    wal_peer *idle = add_peer();
    ASSERT_NE(idle, nullptr);
    ap->idle_limit_s = 60;
    const struct {
        uint64_t idle_ms;
        uint16_t count;
    } rows[] = {{61000, 1}, {60000, 0}, {60999, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.idle_ms);
        for (int c = 0; c < 2; c++) {
            auto stamp = [](wal_peer *pe, uint64_t v) {
                uint8_t *d = wal_get_qcache_peer(pe->sw_peer_id)->data + WAL_PEER_DATA_ACT_OFF;
                memcpy(d + WAL_PEER_ACT_TSF64_OFF, &v, 8);
                memcpy(d + WAL_PEER_ACT_TSF64_OFF + 8, &v, 8);
            };
            /* The peers' last activity, as the policy pass reads it. */
            cycle([&] {
                const uint64_t now = wal_pdev_get_global_tsf64(pdev);
                for (uint32_t id = 0; id < WAL_SW_PEER_ID_NONE; id++)
                    if (const qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
                        e != nullptr && e->peer != nullptr && e->data != nullptr && e->peer->vdev == ap)
                        stamp(e->peer, now - 1000);
                stamp(idle, now - r.idle_ms * 1000);
            });
            EXPECT_EQ(ap->idle_peer_cnt, r.count) << "cycle " << c;
        }
        if (r.count != 0) {
            EXPECT_EQ(ap->idle_peer_id, idle->sw_peer_id);
            EXPECT_EQ(ap->idle_peer_limit_s, 60u);
        }
    }
}

}  // namespace
