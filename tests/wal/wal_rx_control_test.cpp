/*
 * Receive control and receive ring set-up of the pdev: suspend and resume
 * for requester modules against the receive model's stop answers, the
 * receive filter flags and the multicast filter in the register write log,
 * the firmware buffer ring's geometry, the host's ring set-up messages
 * through the HTT layer into the "WLAN RT0" handler, the start of receive
 * after the last pending ring, the flow-search requests against the
 * model's done bit and the flow-search statistics TLV.
 *
 * The test plays "WLAN RT0" (thread 1) on a task and "WLAN BE" (thread 2)
 * beside it: the suspend's reap request and the ring hand-overs meet it
 * at the receive context's barrier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_h2t_testing.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "hw/hw_mac_recv.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "phy/phyrf_ani.h"
#include "platform/cmnos/cmnos_assert.h"
#include "tests/support/cmnos_fifo_calls.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/hds_rig.h"
#include "tests/support/htt_link.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/wal_rx_ring_calls_double.h"
#include "tests/support/wal_rx_rt0.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/wal/wal_test_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_refill.h"
#include "wal/wal_rx_testing.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_pmm.h"
#include "whal/whal_recv.h"

namespace {

using namespace wal_test;
using hw_mac_recv::answer;
using hw_write_log::writes_to;
using wlan_test::trace_idx;
using wlan_test::traces_since;

constexpr uint32_t kRt0 = 1;
constexpr uint32_t kBe = 2;
constexpr uint32_t W = WHAL_PMAC0_REGS;
/* The status-ring reap's log on "WLAN BE". */
const char kReapLog[] = "rx_suspend_resume_msg on pdev:%d, data_value:%d, status ring flag %x, head %x, tail %x, ms:%x";

class WalRxControl : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kRt0, "WLAN RT0"}, {kBe, "WLAN BE"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_mac_recv::install());
        hw_mac_recv::reset();
        whal_hwsch_ctx_alloc();
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 1};
        pdev->whal->regs = W;
        pdev->mac_active = 1;
        pdev->owner = threads.blk(kRt0);
        rx = wal_rx_ctx_of(pdev);
        ASSERT_NE(rx, nullptr);
        htt_h2t_reset();
        g_htt_h2t_ops.post = post_to_handler;
        g_htt_h2t_ops.delay_us = [](int32_t) {};
        g_self = this;
    }
    void TearDown() override
    {
        htt_h2t_reset();
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0, 1};
        hw_mac_recv::uninstall();
        whal_hwsch_ctx_forget();
        WalSocTest::TearDown();
    }

    /* Runs fn on a task playing "WLAN RT0" while the test plays "WLAN BE":
     * the ring hand-overs (message 65) and the status-ring reaps (66) that
     * fn posts there are run on a task playing it, meeting fn at the
     * barrier.  The number of those messages served. */
    static uint32_t rt0(const std::function<void()> &fn)
    {
        std::atomic<bool> done{false};
        test_support::task t;
        t.start(
            [&] {
                cmnos_thread_register_foreign(kRt0, "test");
                fn();
                done.store(true);
            },
            "rt0");
        uint32_t served = 0;
        for (;;) {
            const bool last = done.load();
            for (const auto &m : test_support::take_call_msgs(g_self->threads.blk(kBe))) {
                if (m.id != WAL_RX_REAP_MSG_ID && m.id != WAL_RX_RING_TIMER_MSG_ID)
                    continue;
                served++;
                on_thread(kBe, [&] {
                    if (m.id == WAL_RX_REAP_MSG_ID)
                        rx_suspend_resume_msg(nullptr, m.p1, m.p2, m.p3);
                    else
                        wal_rx_ring_timer_req_hdlr(nullptr, m.p1, m.p2, m.p3);
                });
            }
            if (last)
                break;
            test_support::real_sleep_ms(1);
        }
        t.join();
        return served;
    }

    /* The HTT layer's post, delivered at once to the handler the message
     * id has on "WLAN RT0", on the task playing it. */
    static uint32_t post_to_handler(wal_pdev *p, uint32_t msg_id, const void *body, uint32_t len)
    {
        (void)p;
        std::vector<uint8_t> copy((const uint8_t *)body, (const uint8_t *)body + len);
        g_self->posted.push_back(msg_id);
        rt0([&] { (void)wal_rx_rt0::deliver(msg_id, copy.data(), (uint16_t)copy.size()); });
        return 1;
    }

    /* The rings that the WMI init and the host set up: ring 1 with 40
     * entries, then the host's ring 0 (source ring 2). */
    void bring_up()
    {
        rt0([&] { wal_rx_src_ring_req(pdev, 1, WAL_RX_HOST_RING1_BUF_BYTES, 8, nullptr, 40); });
        host_sring(0, 1, 64 * 8, 8);
        ASSERT_EQ(wal_rx_is_running(rx), 1u);
    }
    /* The host's HTT ring set-up message (type 11). */
    void host_sring(uint32_t ring_id, uint32_t pdev_id, uint32_t ring_bytes, uint32_t entry_bytes)
    {
        std::vector<uint8_t> m(64, 0);
        m[0] = HTT_H2T_SRING_SETUP;
        m[1] = (uint8_t)pdev_id;
        m[2] = (uint8_t)ring_id;
        m[4] = 0x00;
        m[5] = 0x10; /* base 0x1000 */
        m[12] = (uint8_t)ring_bytes;
        m[13] = (uint8_t)(ring_bytes >> 8);
        m[14] = (uint8_t)entry_bytes;
        htt_tgt_sring_setup(m.data(), (uint32_t)m.size());
    }
    uint32_t suspend(uint32_t module)
    {
        uint32_t r = 0;
        rt0([&] { r = wal_rx_suspend(pdev, module, 1); });
        return r;
    }
    void resume(uint32_t module)
    {
        rt0([&] { wal_rx_resume(pdev, module, 0); });
    }
    whal_recv_state *rs() { return whal_recv_state_get(0); }

    static inline WalRxControl *g_self = nullptr;
    wal_rx_ctx *rx = nullptr;
    std::vector<uint32_t> posted;
};

/* ---- suspend and resume -------------------------------------------------------------------- */

TEST_F(WalRxControl, TwoModulesSuspendAndResumeInTurn)
{
    bring_up();
    const uint32_t stops = rs()->stats.stop_count, starts = rs()->stats.start_count;
    /* Each reap on "WLAN BE" (message 66) logs its pdev and value (1:
     * suspend, 0: resume); a reap that meets the suspend signals it. */
    const uint32_t seq = wlan_log_mem_written();
    const uint32_t signals = wal_rx_refill_ctx_of(pdev)->suspend_signals;
    auto reaps = [&] {
        std::vector<uint32_t> values;
        for (const wlan_log_mem_rec &r : logs_since(seq, kReapLog)) {
            EXPECT_EQ(r.args[0], pdev->mac_id);
            values.push_back(r.args[1]);
        }
        return values;
    };
    EXPECT_EQ(suspend(3), 1u) << "the first module stops the MAC";
    EXPECT_EQ(rs()->stats.stop_count, stops + 1);
    EXPECT_EQ(reaps(), std::vector<uint32_t>{1});
    EXPECT_EQ(wal_rx_refill_ctx_of(pdev)->suspend_signals, signals + 1) << "the reap met the suspend";
    EXPECT_EQ(suspend(4), 1u) << "the second only adds its bit";
    EXPECT_EQ(rs()->stats.stop_count, stops + 1);
    EXPECT_EQ(rx->suspend_module_mask, 1u << 3 | 1u << 4);

    resume(3);
    EXPECT_NE(rx->status_flags & WAL_RX_STATUS_SUSPENDED, 0u) << "module 4 still holds receive";
    EXPECT_EQ(rs()->stats.start_count, starts);
    resume(4);
    EXPECT_EQ(rx->status_flags & WAL_RX_STATUS_SUSPENDED, 0u);
    EXPECT_EQ(rs()->stats.start_count, starts + 1);
    EXPECT_EQ(rs()->stats.start_by_reason[2], 1u) << "restart mode 2";
    EXPECT_EQ(reaps(), (std::vector<uint32_t>{1, 0})) << "the resume asks for a reap without meeting";
    EXPECT_EQ(wal_rx_refill_ctx_of(pdev)->suspend_signals, signals + 1);
    EXPECT_EQ(rx->rchk_flags, WAL_RX_RCHK_INIT | WAL_RX_RCHK_ARMED) << "the recovery check is armed";
    EXPECT_EQ(rx->rchk_enable, 1u);
    EXPECT_EQ(rx->resumes, 1u);
    EXPECT_EQ(rx->stop_attempts, 1u);
    EXPECT_EQ(rx->stop_failures, 0u);

    /* A suspend disarms the recovery check; a channel change's does not. */
    EXPECT_EQ(suspend(2), 1u);
    EXPECT_EQ(rx->rchk_flags & WAL_RX_RCHK_ARMED, WAL_RX_RCHK_ARMED);
    resume(2);
    EXPECT_EQ(suspend(3), 1u);
    EXPECT_EQ(rx->rchk_flags & WAL_RX_RCHK_ARMED, 0u);
    EXPECT_EQ(rx->rchk_due, 1u);
}

TEST_F(WalRxControl, SuspendResults)
{
    const struct {
        const char *what;
        std::vector<answer> held;
        bool phy_off_acked;
        uint32_t result;
    } cases[] = {
        {"the stop completes", {}, true, 1},
        {"PHY off fails (stop status 17)", {}, false, 7},
        {"the PMAC never drains (stop status 16)", {answer::pmac_drain}, true, 9},
        {"the PCU flush fails (stop status 15)", {answer::pcu_drain, answer::flush_done}, true, 3},
    };
    bring_up();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hw_mac_recv::reset();
        for (answer a : c.held)
            hw_mac_recv::hold(a, true);
        if (!c.phy_off_acked)
            hw_mac_recv::pmm_answer(WHAL_PMM_PHY_OFF, hw_mac_recv::pmm_mode::no_ack_no_count);
        const uint32_t failures = rx->stop_failures;
        EXPECT_EQ(suspend(6), c.result);
        EXPECT_NE(rx->status_flags & WAL_RX_STATUS_SUSPENDED, 0u) << "suspended even when the stop failed";
        EXPECT_EQ(rx->suspend_module_mask, 1u << 6);
        EXPECT_EQ(rx->stop_failures, failures + (c.result == 1 ? 0u : 1u));
        for (answer a : c.held)
            hw_mac_recv::hold(a, false);
        hw_mac_recv::reset();
        resume(6);
    }
}

TEST_F(WalRxControl, SuspendRefusals)
{
    /* Before the rings exist: 2, nothing changes. */
    const uint32_t stops = rs()->stats.stop_count;
    EXPECT_EQ(suspend(3), 2u);
    EXPECT_EQ(rx->suspend_module_mask, 0u);
    EXPECT_EQ(rx->status_flags, 0u);
    EXPECT_EQ(rx->stop_attempts, 0u);
    EXPECT_EQ(rs()->stats.stop_count, stops);

    bring_up();
    /* Off the owning thread: 0 and an error trace, nothing changes. */
    uint32_t t = trace_idx();
    EXPECT_EQ(wal_rx_suspend(pdev, 3, 1), 0u);
    EXPECT_GE(traces_since(t), 1u);
    EXPECT_EQ(rx->suspend_module_mask, 0u);
    EXPECT_EQ(rs()->stats.stop_count, stops);

    /* Module 5 may suspend again without an error trace; any other module
     * gets one. */
    EXPECT_EQ(suspend(5), 1u);
    t = trace_idx();
    EXPECT_EQ(suspend(5), 1u);
    EXPECT_EQ(traces_since(t), 0u);
    EXPECT_EQ(suspend(7), 1u);
    EXPECT_EQ(traces_since(t), 0u) << "a first suspend by another module is no error";
    EXPECT_EQ(suspend(7), 1u);
    EXPECT_EQ(traces_since(t), 1u);
    EXPECT_EQ(rs()->stats.stop_count, stops + 1);
}

/* ---- the PHY's settings around a suspend ------------------------------------------------------ */

/* A channel change (module 2) suspends receive, resets the PHY and
 * resumes; the host's receive rings, sent beside the vdev's start, may be
 * set up before the suspend, between the suspend and the resume, or only
 * after the resume.  The suspend switches ANI off for the reset whatever
 * the rings' state; whichever order the threads took, ANI is on again once
 * the last holder of receive has resumed, a holder whose suspend came
 * before receive ran as well. */
struct ring_order {
    const char *what;
    bool rings_before_suspend;
    bool rings_before_resume;
    bool other_holder; /* module 3 holds receive suspended too */
};
const ring_order k_ring_orders[] = {
    {"rings_before_the_channel_change", true, true, false},
    {"rings_between_suspend_and_resume", false, true, false},
    {"rings_after_the_resume", false, false, false},
    {"rings_before_with_a_second_holder", true, true, true},
    {"rings_between_with_a_second_holder", false, true, true},
    {"rings_after_with_a_second_holder", false, false, true},
};

class WalRxPhySettings : public WalRxControl, public ::testing::WithParamInterface<ring_order> {};

TEST_P(WalRxPhySettings, AniIsOnAgainOnceTheLastHolderResumes)
{
    const ring_order &c = GetParam();
    const hds_rig::attached engine;
    const hds_rig::platform_started started;
    dev_reset_seen::phy_up up(pdev->phy);
    ASSERT_TRUE(up.up()) << "the PHY's settings profiles run only on an active PHY";
    phyrf_ani_Enable(pdev->phy, 1);
    ASSERT_EQ(phyrf_ani_enabled(pdev->phy), 1u);

    if (c.rings_before_suspend)
        bring_up();
    if (c.other_holder)
        EXPECT_EQ(suspend(3), c.rings_before_suspend ? 1u : 2u) << "receive runs, or does not yet";
    (void)suspend(2);
    EXPECT_EQ(phyrf_ani_enabled(pdev->phy), 0u) << "ANI is off for the reset";
    if (c.rings_before_resume && !c.rings_before_suspend)
        bring_up();
    resume(2);
    if (c.other_holder) {
        EXPECT_EQ(phyrf_ani_enabled(pdev->phy), 0u) << "module 3 still holds receive";
        resume(3);
    }
    EXPECT_EQ(phyrf_ani_enabled(pdev->phy), 1u) << "ANI is on again after the channel change";
    if (!c.rings_before_resume) {
        bring_up();
        EXPECT_EQ(phyrf_ani_enabled(pdev->phy), 1u) << "the rings' later set-up leaves ANI on";
    }
}

INSTANTIATE_TEST_SUITE_P(RingOrders, WalRxPhySettings, ::testing::ValuesIn(k_ring_orders),
                         [](const ::testing::TestParamInfo<ring_order> &i) { return std::string(i.param.what); });

/* ---- filters ------------------------------------------------------------------------------- */

TEST_F(WalRxControl, FilterFlagsReachTheMacFilter)
{
    const struct {
        uint32_t flag;
        uint32_t mac_bit; /* 0: the MAC filter stays */
    } cases[] = {{0x1000, 0x08000000u}, {0x0008, 0x00000020u}, {0x2000, 0}, {0x8000, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        whal_recv_update_rx_filter(pdev->whal, 0);
        hw_model::write_log_clear();
        wal_rx_filter_set(pdev, c.flag);
        EXPECT_NE(rx->rx_filter_flags & c.flag, 0u);
        EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), c.mac_bit);
        EXPECT_EQ(writes_to(W + 0xC06C).size(), c.mac_bit != 0 ? 1u : 0u) << "the filter register is written";
        hw_model::write_log_clear();
        wal_rx_filter_clear(pdev, c.flag);
        EXPECT_EQ(rx->rx_filter_flags & c.flag, 0u);
        EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0u);
        EXPECT_EQ(writes_to(W + 0xC06C).size(), c.mac_bit != 0 ? 1u : 0u);
    }
    /* The register images differ with and without the flag. */
    whal_recv_update_rx_filter(pdev->whal, 0);
    const uint32_t off = hw_model::peek(W + 0xC06C) ^ hw_model::peek(W + 0xC070) ^ hw_model::peek(W + 0xC2EC);
    wal_rx_filter_set(pdev, 0x1000);
    EXPECT_NE(hw_model::peek(W + 0xC06C) ^ hw_model::peek(W + 0xC070) ^ hw_model::peek(W + 0xC2EC), off);
}

/* The packet log's registration takes filter flag 0x1000 on the current
 * pdev while class 23 is among its classes; its release gives it back. */
TEST_F(WalRxControl, PacketLogRegistrationHoldsFlag0x1000UntilItsRelease)
{
    ASSERT_EQ(wal_soc_get_pdev(0), pdev);
    whal_recv_update_rx_filter(pdev->whal, 0);
    const struct {
        uint32_t bitmap;
        uint32_t flag;
    } cases[] = {{0x02800400u, 0x1000u}, {0x20000000u, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitmap);
        _wal_soc_register_pkt_info_handler(c.bitmap, nullptr, 1);
        EXPECT_EQ(rx->rx_filter_flags & 0x1000u, c.flag);
        EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), c.flag != 0 ? 0x08000000u : 0u);
        wal_soc_get()->rx_filter_flags |= WAL_SOC_RXF_PKTLOG;
        _wal_soc_unregister_pkt_info_handler();
        EXPECT_EQ(rx->rx_filter_flags & 0x1000u, 0u);
        EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0u);
        EXPECT_EQ(wal_soc_get()->rx_filter_flags & WAL_SOC_RXF_PKTLOG, 0u) << "the mark goes with it";
    }
    *wal_soc_pkt_info_handler_get() = wal_soc_pkt_info_handler{};
}

TEST_F(WalRxControl, RefreshAppliesTheFlagsAgain)
{
    wal_rx_filter_set(pdev, 0x1000 | 0x0008);
    whal_recv_update_rx_filter(pdev->whal, 0x1);
    wal_pdev_refresh_rx_filter(pdev);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0x1u | 0x08000000u | 0x20u);
}

TEST_F(WalRxControl, MulticastFilterOnlyWhileOneVdevIsUp)
{
    wal_vdev v{};
    v.pdev = pdev;
    v.mcast_filter[0] = 0x12345678u;
    v.mcast_filter[1] = 0x9ABCDEF0u;
    const uint32_t lo = W + 0xC064, hi = W + 0xC068;
    for (uint32_t up : {2u, 0u}) {
        SCOPED_TRACE(up);
        pdev->vdev_up_total = up;
        hw_model::write_log_clear();
        wal_rx_set_mcast_filter_mac_addr_hash(&v);
        EXPECT_TRUE(writes_to(lo).empty());
        EXPECT_TRUE(writes_to(hi).empty());
    }
    pdev->vdev_up_total = 1;
    wal_rx_set_mcast_filter_mac_addr_hash(&v);
    EXPECT_EQ(writes_to(lo), std::vector<uint32_t>{0x12345678u});
    EXPECT_EQ(writes_to(hi), std::vector<uint32_t>{0x9ABCDEF0u});
    pdev->vdev_up_total = 3;
    hw_model::write_log_clear();
    wal_rx_mcast_filter_open(&v);
    EXPECT_EQ(writes_to(lo), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(writes_to(hi), std::vector<uint32_t>{0xFFFFFFFFu});
}

/* ---- rings ---------------------------------------------------------------------------------- */

TEST_F(WalRxControl, FirmwareBufferRingGeometry)
{
    const struct {
        uint32_t count, buffers, per_buffer;
    } cases[] = {{12, 16, 4}, {8, 8, 8}, {20, 20, 1}, {3, 4, 16}, {64, 64, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        wal_rx_buf_ring_setup(pdev, c.count, 1);
        EXPECT_EQ(rx->buf_count, c.buffers);
        EXPECT_EQ(rx->buf_entries, c.per_buffer);
    }
    wal_rx_buf_ring_setup(pdev, 0, 1);
    EXPECT_EQ(rx->buf_count, 64u) << "count 0 keeps the last count";
    EXPECT_EQ(rx->src[0].ring_sz, 64u);
}

TEST_F(WalRxControl, RingOneRequestSetsUpItsCompanions)
{
    EXPECT_EQ(rx->run_state[0], (WAL_RX_PENDING_SRC | WAL_RX_PENDING_SRC_RING2) & ~1u);
    rt0([&] { wal_rx_src_ring_req(pdev, 1, WAL_RX_HOST_RING1_BUF_BYTES, 8, nullptr, 40); });
    EXPECT_EQ(rx->src[1].ring_sz, 64u);
    EXPECT_EQ(rx->src[1].entry_sz, 8u);
    EXPECT_EQ(rx->host_ring_max[0], 40u);
    EXPECT_EQ(rx->desc_count, 40u);
    EXPECT_EQ(rx->src[3].ring_sz, 64u);
    EXPECT_EQ(rx->dst[0].ring_sz, 128u) << "81 entries rounded up";
    EXPECT_EQ(wal_rx_is_running(rx), 0u) << "source ring 2 is still pending";
    EXPECT_EQ(rx->run_state[0], WAL_RX_PENDING_SRC_RING2);
    EXPECT_EQ(rx->run_state[1], 0u);
}

TEST_F(WalRxControl, ReceiveStartsAfterTheLastPendingRing)
{
    const uint32_t starts = wal_rx_ring_calls_get()->ring2_starts;
    host_sring(0, 1, 40 * 8, 8);
    EXPECT_EQ(rx->src[2].ring_sz, 64u) << "the host's ring 0 is source ring 2, 40 entries";
    EXPECT_EQ(rx->src[2].state & WAL_RX_RING_F_ACTIVE, WAL_RX_RING_F_ACTIVE) << "\"WLAN BE\" started it";
    EXPECT_EQ(wal_rx_ring_calls_get()->ring2_starts, starts + 1);
    EXPECT_EQ(wal_rx_is_running(rx), 0u);
    rt0([&] { wal_rx_src_ring_req(pdev, 1, WAL_RX_HOST_RING1_BUF_BYTES, 8, nullptr, 40); });
    EXPECT_EQ(rx->run_state[0], WAL_RX_RUNNING_SRC);
    EXPECT_EQ(rx->run_state[1], WAL_RX_RUNNING_DST);
    EXPECT_NE(whal_mac_int_state_get(0)->requested & 1u << 4, 0u) << "receive interrupt group 4";

    /* A second set-up of a ring changes only its thresholds. */
    const wal_rx_ring_cfg keep = {0x10u, {0, 0}};
    rt0([&] { wal_rx_src_ring_setup(pdev, 1, 0, 2, 0, &keep, 1000); });
    EXPECT_EQ(rx->src[1].ring_sz, 64u);
    EXPECT_EQ(rx->run_state[0], WAL_RX_RUNNING_SRC) << "receive starts once";
}

TEST_F(WalRxControl, HostRingRequestsOutOfRange)
{
    /* Indexes past the 8 source and 7 destination records are refused. */
    htt_sring_setup_req r{};
    r.pdev = 1;
    r.entries_m1 = 15;
    const uint32_t t = trace_idx();
    for (uint32_t kind : {8u, 9u, 200u, 0xFFFFFFFFu}) {
        for (uint32_t op : {0x08u, 0x10u}) {
            r.ring_kind = kind;
            r.flags = op;
            rt0([&] { wal_rx_ring_sel_cfg_hdlr(nullptr, &r, sizeof(r)); });
        }
    }
    EXPECT_EQ(traces_since(t), 8u);
    r.ring_kind = 7;
    r.flags = 0x10;
    rt0([&] { wal_rx_ring_sel_cfg_hdlr(nullptr, &r, sizeof(r)); });
    EXPECT_EQ(rx->dst[6].state, 0u) << "destination index 7 names no record";

    /* A host ring 1 of more than 64 entries is cut to 64. */
    rt0([&] { wal_rx_src_ring_req(pdev, 1, WAL_RX_HOST_RING1_BUF_BYTES, 8, nullptr, 5000); });
    EXPECT_EQ(rx->host_ring_max[0], 64u);
    EXPECT_EQ(rx->desc_count, 64u);
    EXPECT_EQ(rx->dst[0].ring_sz, 256u);

    /* A request for a pdev the soc does not have, or a short one, is dropped. */
    r.pdev = 9;
    r.ring_kind = 4;
    r.flags = 0x08;
    rt0([&] { wal_rx_ring_sel_cfg_hdlr(nullptr, &r, sizeof(r)); });
    rt0([&] { wal_rx_ring_sel_cfg_hdlr(nullptr, &r, 10); });
    EXPECT_EQ(rx->src[4].state, 0u);
}

/* ---- flow search and classification ----------------------------------------------------------- */

TEST_F(WalRxControl, FlowSearchOperations)
{
    htt_fse_req s{};
    s.pdev = 1;
    s.kind = HTT_FSE_KIND_SETUP;
    s.u.setup.words[0] = 0x80001000u;
    s.u.setup.words[1] = 0xFFFFFFFFu;
    hwio_write(W + WAL_RX_MAC_CTRL_OFS, WAL_RX_MAC_CTRL_BYPASS);
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &s, sizeof(s)); });
    EXPECT_EQ(hw_model::peek(W + WAL_RX_FSE_BASE_LO_OFS), 0x80001000u);
    EXPECT_EQ(hw_model::peek(W + WAL_RX_FSE_BASE_HI_OFS), 0x03FFFFFFu) << "26 bits of the high word";
    EXPECT_EQ(hw_model::peek(W + WAL_RX_MAC_CTRL_OFS), WAL_RX_MAC_CTRL_FSE_EN);

    htt_fse_req op{};
    op.pdev = 1;
    op.kind = HTT_FSE_KIND_OPERATION;
    op.u.oper.src[0] = 0x0A000001u;
    op.u.oper.ports = 0x00500035u;
    op.u.oper.proto = 17;
    (void)test_support::take_call_msgs(threads.blk(kRt0));
    for (uint32_t kind : {1u, 2u}) {
        SCOPED_TRACE(kind);
        op.u.oper.op = kind << 1;
        hw_model::write_log_clear();
        rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
        const uint32_t code = kind == 2 ? 25u : 9u;
        EXPECT_EQ(writes_to(W + WAL_RX_FSE_OP_CMD_OFS), (std::vector<uint32_t>{code | 0x100u, code}));
        EXPECT_EQ(hw_model::peek(W + WAL_RX_FSE_OP_TUPLE_OFS), 0x0A000001u);
        EXPECT_EQ(hw_model::peek(W + WAL_RX_FSE_OP_TUPLE_OFS + 36), 17u);
    }
    EXPECT_EQ(rx->fse_timeouts, 0u);
    op.u.oper.op = 3u << 1;
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    EXPECT_NE(hw_model::peek(W + WAL_RX_MAC_CTRL_OFS) & WAL_RX_MAC_CTRL_BYPASS, 0u);
    op.u.oper.op = 4u << 1;
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    EXPECT_EQ(hw_model::peek(W + WAL_RX_MAC_CTRL_OFS) & WAL_RX_MAC_CTRL_BYPASS, 0u);
    EXPECT_EQ(rx->fse_kind_cnt[1] + rx->fse_kind_cnt[2] + rx->fse_kind_cnt[3] + rx->fse_kind_cnt[4], 4u);

    /* The done bit never comes: the command is cleared, the time-out
     * counted and a device reset asked for. */
    hw_mac_recv::hold(answer::fse_done, true);
    op.u.oper.op = 1u << 1;
    hw_model::write_log_clear();
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    EXPECT_EQ(writes_to(W + WAL_RX_FSE_OP_CMD_OFS), (std::vector<uint32_t>{9u | 0x100u, 0u}));
    EXPECT_EQ(rx->fse_timeouts, 1u);
    uint32_t resets = 0;
    for (const auto &m : test_support::take_call_msgs(threads.blk(kRt0)))
        if (m.id == WAL_DEV_RESET_MSG_ID && (uint32_t)m.p1 == 2 && m.p3 == 19)
            resets++;
    EXPECT_EQ(resets, 1u) << "a device reset of mode 2, reason 19";
    hw_mac_recv::hold(answer::fse_done, false);

    /* Operation kinds outside 1-4 and unknown request kinds change nothing. */
    const uint32_t t = trace_idx();
    hw_model::write_log_clear();
    for (uint32_t bad : {0u, 5u, 0x7Fu}) {
        op.u.oper.op = bad << 1;
        rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    }
    op.kind = 7;
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_EQ(traces_since(t), 4u);
}

TEST_F(WalRxControl, ClassificationRequestsFromTheHost)
{
    /* 3-tuple hash (type 22): bits 0-1 and bit 2 (to bit 10). */
    const uint8_t hash[8] = {HTT_H2T_3TUPLE_HASH, 1, 0, 0, 0x07, 0, 0, 0};
    htt_tgt_3tuple_hash_cfg(const_cast<uint8_t *>(hash), sizeof(hash));
    EXPECT_EQ(hw_model::peek(W + WAL_RX_FLOW_CLASS_OFS), 0x3u | 1u << 10);
    EXPECT_NE(std::find(posted.begin(), posted.end(), HTT_MSG_3TUPLE_HASH), posted.end());

    htt_flags_req f{};
    f.pdev = 1;
    f.value = 0x7FFu;
    rt0([&] { wal_rx_soc_flags_msg_hdlr(nullptr, &f, sizeof(f)); });
    EXPECT_EQ(hw_model::peek(W + WAL_RX_CLASS_CTRL_OFS) & 0xFu, 0xFu);
    EXPECT_EQ(hw_model::peek(W + WAL_RX_RX_CFG_OFS) & 0x7Fu, 0x7Fu);

    /* MSI is not supported: an error trace. */
    htt_msi_req m{};
    m.byte2 = 1;
    const uint32_t t = trace_idx();
    rt0([&] { wal_rx_msi_msg_hdlr(nullptr, &m, sizeof(m)); });
    EXPECT_EQ(traces_since(t), 1u);
}

/* ---- flow search statistics ------------------------------------------------------------------ */

/* The statistics TLV in the host's HTT statistics reply (T2H 28), as the
 * fake HIF saw it sent. */
class WalRxFseStats : public WalRxControl, protected htt_link::rig {
protected:
    void SetUp() override
    {
        WalRxControl::SetUp();
        if (HasFatalFailure())
            return;
        start();
        connect();
        wal_htt_stats_reset_state();
    }
    void TearDown() override
    {
        wal_htt_stats_max_len_set(0);
        wal_htt_stats_reset_state();
        stop();
        WalRxControl::TearDown();
    }
    /* The words of the first TLV of each reply. */
    std::vector<std::vector<uint32_t>> replies(uint32_t reset, uint32_t *status)
    {
        wal_htt_stats_req req{};
        req.type = 38;
        req.reset = reset;
        *status = wal_rx_fse_stats_put(pdev, &req);
        std::vector<std::vector<uint32_t>> out;
        for (const std::vector<uint8_t> &m : t2h()) {
            if (m.size() < 16 || htt_link::word(m, 0) != HTT_T2H_EXT_STATS_CONF)
                continue;
            std::vector<uint32_t> w;
            for (uint32_t k = 4; 4 * k + 4 <= m.size(); k++)
                w.push_back(htt_link::word(m, k));
            out.push_back(w);
        }
        settle();
        return out;
    }
};

TEST_F(WalRxFseStats, TheTlvCarriesTheCountersAndAResetClearsThem)
{
    htt_fse_req s{};
    s.pdev = 1;
    s.kind = HTT_FSE_KIND_SETUP;
    rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &s, sizeof(s)); });
    htt_fse_req op{};
    op.pdev = 1;
    op.kind = HTT_FSE_KIND_OPERATION;
    for (uint32_t kind : {1u, 3u, 4u, 4u}) {
        op.u.oper.op = kind << 1;
        rt0([&] { wal_rx_fse_msg_hdlr(nullptr, &op, sizeof(op)); });
    }
    uint32_t status = 0;
    auto r = replies(0, &status);
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_GE(r[0].size(), 5u);
    EXPECT_EQ(r[0][0], 98u | 180u << 12) << "tag 98, 180 bytes";
    EXPECT_EQ(r[0][1], 1u) << "set-ups";
    EXPECT_EQ(r[0][2], 2u) << "enables (kind 4)";
    EXPECT_EQ(r[0][3], 1u) << "disables (kind 3)";
    EXPECT_EQ(r[0][4], 1u) << "operations";

    EXPECT_TRUE(replies(1, &status).empty()) << "a reset pass sends nothing";
    r = replies(0, &status);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0][1] | r[0][2] | r[0][3] | r[0][4], 0u);
}

}  // namespace
