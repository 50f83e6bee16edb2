/*
 * The PHY power-off and power-on around PAPRD (the resets a failed abort
 * or suspend asks for, as one table), the memory-DPD exchange across
 * "WLAN RT0" and "WLAN_MEM_DPD" (signals, arguments, PHY commands), the
 * receive unit-test commands, the recovery request and the remote timer
 * restart on "WLAN BE".  Transmit abort and receive suspend answer what
 * their scripts say; the PHY command entry records.
 */
#include <gtest/gtest.h>

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_wal_cmd.h"
#include "phy/phyrf_wal_cmd_testing.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_cce_init.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_recovery.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thread.h"
#include "wal/wal_tx_testing.h"
#include "whal/whal_recv.h"
#include "wlan/wlan_thread.h"

namespace {

using wal_test::on_thread;
using wal_test::stand_in_threads;
using wal_test::WalSocTest;

class WalRxRecovery : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {
            {WLAN_THREAD_ID_BE, "WLAN BE"}, {WLAN_THREAD_ID_RT0, "WLAN RT0"}, {WLAN_THREAD_ID_MEM_DPD, "WLAN_MEM_DPD"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        phyrf_wal_cmd_rec_reset();
        wlan_dbg_trace_init();
    }
    uint64_t pending(uint32_t tid) { return kora_signal64_get(threads.blk(tid)->sig); }
};

TEST_F(WalRxRecovery, PhyOffResets)
{
    struct c {
        uint32_t tx, rx;
        uint32_t resets;
        uint32_t kind, reason;
        uint32_t tx_fail, rx_fail;
        uint32_t phy_resets; /* the transmit kind resets the MAC alone */
    };
    const c cases[] = {
        {1, 1, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, WAL_PHY_RESET_KIND_TX, WAL_PHY_RESET_REASON, 1, 0, 0},
        {1, 7, 1, WAL_PHY_RESET_KIND_RX, WAL_PHY_RESET_REASON_DRAIN, 0, 1, 1},
        {1, 9, 1, WAL_PHY_RESET_KIND_RX, WAL_PHY_RESET_REASON, 0, 1, 1},
        {0, 3, 1, WAL_PHY_RESET_KIND_RX, WAL_PHY_RESET_REASON, 1, 1, 1},
        {0, 7, 1, WAL_PHY_RESET_KIND_RX, WAL_PHY_RESET_REASON_DRAIN, 1, 1, 1},
    };
    /* The PHY behind the MAC is up: a reset writes its PHY reset line. */
    const dev_reset_seen::phy_up up(pdev->whal->phy_ctx);
    ASSERT_TRUE(up.up());
    for (const c &k : cases) {
        SCOPED_TRACE(testing::Message() << "tx " << k.tx << " rx " << k.rx);
        wal_tx_abort_script_get()->abort_result = k.tx;
        wal_rx_suspend_script_get()->suspend_result = k.rx;
        const wal_paprd_phy_off_cnt before = *wal_paprd_phy_off_cnt_get(0);
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = dev_reset_seen::mark();
        const uint32_t sus = wal_rx_suspend_script_get()->suspend_calls;
        wal_phy_TurnPhyOff(0);
        EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, sus + 1);
        EXPECT_EQ(wal_rx_suspend_script_get()->last_suspend_module, WAL_PHY_PAPRD_MODULE);
        EXPECT_EQ(wal_rx_suspend_script_get()->last_suspend_wait, 1u);
        EXPECT_EQ(wal_tx_abort_script_get()->last_abort_module, WAL_PHY_PAPRD_MODULE);
        /* The MAC's reset with the kind as its flags and the reason as
         * its cause, and with the receive kind the PHY's with the cause
         * and reason 79. */
        EXPECT_EQ(whal_reset_last()->count, resets + k.resets);
        if (k.resets != 0) {
            EXPECT_EQ(whal_reset_last()->whal, pdev->whal);
            EXPECT_EQ(whal_reset_last()->flags, k.kind);
            EXPECT_EQ(whal_reset_last()->cause, k.reason);
        }
        EXPECT_EQ(dev_reset_seen::since(seq),
                  std::vector<dev_reset_seen::phy_reset>(k.phy_resets, {k.reason, WAL_PHY_RESET_TAG}));
        const wal_paprd_phy_off_cnt *after = wal_paprd_phy_off_cnt_get(0);
        EXPECT_EQ(after->phy_off, before.phy_off + 1);
        EXPECT_EQ(after->tx_fail, before.tx_fail + k.tx_fail);
        EXPECT_EQ(after->rx_fail, before.rx_fail + k.rx_fail);
    }
    /* on again: receive resumes and transmission resumes for module 20 */
    const uint32_t res = wal_rx_suspend_script_get()->resume_calls;
    wal_phy_TurnPhyOn(0);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, res + 1);
    EXPECT_EQ(wal_rx_suspend_script_get()->last_resume_module, WAL_PHY_PAPRD_MODULE);
    EXPECT_EQ(wal_tx_abort_script_get()->last_resume_module, WAL_PHY_PAPRD_MODULE);
    EXPECT_EQ(wal_tx_abort_script_get()->last_resume_kind, 1u);
}

TEST_F(WalRxRecovery, OtherPhysDoNothing)
{
    const uint32_t sus = wal_rx_suspend_script_get()->suspend_calls;
    const uint32_t errs = wal_mem_dpd_state_get()->errors;
    wal_phy_TurnPhyOff(1);
    wal_phy_TurnPhyOn(1);
    schedule_mem_dpd_post_processing(1);
    EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, sus);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, 0u);
    EXPECT_EQ(wal_mem_dpd_state_get()->errors, errs + 3);
    EXPECT_EQ(wal_phy_mac_id_get(1), 0u);
    EXPECT_EQ(wal_phy_tsf32_get(1), 0u);
    wal_phy_rx_start(1);
    EXPECT_EQ(wal_mem_dpd_state_get()->errors, errs + 6);
    EXPECT_EQ(pending(WLAN_THREAD_ID_MEM_DPD), 0u);
}

TEST_F(WalRxRecovery, MemDpdExchange)
{
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_MEM_DPD, WAL_MEM_DPD_SIG), wal_mem_dpd_thread_hdlr);
    EXPECT_EQ(wal_thread_sig_handler_get(WLAN_THREAD_ID_RT0, WAL_MEM_DPD_RT_SIG), wal_mem_dpd_rt_exchange);
    void *phy = phyrf_GetPhyCtx(0);
    ASSERT_NE(phy, nullptr);
    const uint8_t status0 = wal_mem_dpd_state_get()->timing[0].status;

    on_thread(WLAN_THREAD_ID_RT0, [] { schedule_mem_dpd_post_processing(0); });
    EXPECT_EQ(wal_mem_dpd_state_get()->rt_thread_id[0], WLAN_THREAD_ID_RT0);
    EXPECT_EQ(wal_mem_dpd_state_get()->active, 1u);
    EXPECT_EQ(wal_mem_dpd_state_get()->timing[0].status & 1u, (status0 ^ 1u) & 1u);
    EXPECT_EQ(pending(WLAN_THREAD_ID_MEM_DPD), 1ull << WAL_MEM_DPD_SIG);
    EXPECT_EQ(pending(WLAN_THREAD_ID_RT0), 0u);

    /* "WLAN_MEM_DPD" serves signal 0 with the PHY's context */
    on_thread(WLAN_THREAD_ID_MEM_DPD, [&] { EXPECT_EQ(wal_mem_dpd_thread_hdlr(phy), 0u); });
    const phyrf_wal_cmd_rec *r = phyrf_wal_cmd_rec_get();
    ASSERT_EQ(r->calls, 1u);
    EXPECT_EQ(r->last[0].cmd, PHYRF_WAL_CMD_MEM_DPD_POST);
    EXPECT_EQ(r->last[0].args, phy);
    EXPECT_EQ(r->last[0].thread_id, WLAN_THREAD_ID_MEM_DPD);
    EXPECT_EQ(wal_mem_dpd_state_get()->active, 0u);
    EXPECT_EQ(pending(WLAN_THREAD_ID_RT0), 1ull << WAL_MEM_DPD_RT_SIG) << "signal 27 of the scheduling thread";

    /* the scheduling thread continues PAPRD with the result */
    on_thread(WLAN_THREAD_ID_RT0, [&] { wal_mem_dpd_rt_exchange(phy); });
    ASSERT_EQ(r->calls, 2u);
    EXPECT_EQ(r->last[1].cmd, PHYRF_WAL_CMD_PAPRD_CONTINUE);
    EXPECT_EQ(r->last[1].thread_id, WLAN_THREAD_ID_RT0);
}

/* Without a context the exchange records an error and runs no PHY
 * command. */
TEST_F(WalRxRecovery, RtExchangeWithoutContext)
{
    const uint32_t errs = wal_mem_dpd_state_get()->errors;
    wal_mem_dpd_rt_exchange(nullptr);
    EXPECT_EQ(phyrf_wal_cmd_rec_get()->calls, 0u);
    EXPECT_EQ(wal_mem_dpd_state_get()->errors, errs + 1);
}

TEST_F(WalRxRecovery, UnitTestCommands)
{
    wal_rx_ut_words *w = wal_rx_ut_words_get();
    const uint32_t routes = w->route_reqs;
    struct c {
        std::vector<uint32_t> args;
        int32_t result;
    };
    const c cases[] = {
        {{30, 0, 1, 18}, 0},  /* type 18 is taken */
        {{30, 0, 1, 19}, -1}, /* above 18: ignored */
        {{30, 5, 1, 3}, -1},  /* no such pdev */
        {{30, 0xFFFFFFFFu, 0, 3}, -1},
        {{3, 0}, 0},
        {{3, 9}, -1},
        {{24, 4, 1, 2}, -1},
        {{24, 3, 11, 12}, 0},
        {{11, 5, 6}, 0},
        {{11, 5}, -1},
        {{2}, -1},
        {{60}, -1},
        {{17, 0x80000000u, 9, 0}, 0},
        {{17, 5, 9, 0}, 0},
        {{51, 1}, 0},
        {{52, 1}, 0},
        {{51, 0}, 0},
    };
    for (const c &k : cases)
        EXPECT_EQ(wal_rx_unit_test_cmd((uint32_t)k.args.size(), k.args.data()), k.result) << k.args[0];
    EXPECT_EQ(wal_rx_unit_test_cmd(0, nullptr), -1);
    EXPECT_EQ(w->route_reqs, routes + 1);
    EXPECT_EQ(w->route_last_type, 18u);
    EXPECT_EQ(w->per_index[3][0], 11u);
    EXPECT_EQ(w->per_index[3][1], 12u);
    EXPECT_EQ(w->thresh[0], 5u);
    EXPECT_EQ(w->thresh[1], 6u);
    EXPECT_EQ(w->word17, 9u);
    EXPECT_EQ(w->recovery_mode, 0x80000005u) << "bits 0-30 zero leave the mode";
    EXPECT_EQ(w->cfg & 0x30000u, 1u << 17);
}

/* The commands that act on the pdev's receive control: each names its pdev
 * by index, and an index the soc does not have refuses the command with
 * nothing changed. */
TEST_F(WalRxRecovery, UnitTestCommandsReachTheReceiveControl)
{
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    ASSERT_NE(rx, nullptr);
    const auto ut = [](std::vector<uint32_t> a) { return wal_rx_unit_test_cmd((uint32_t)a.size(), a.data()); };
    const auto rules = [&] {
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id < WAL_CCE_ROUTE_RULES; id++)
            if (wal_cce_rule_get(pdev, id)->valid)
                ids.push_back(id);
        return ids;
    };
    whal_recv_update_rx_filter(pdev->whal, 0);

    /* 7: the receive context's test flag. */
    EXPECT_EQ(ut({7, 0, 1}), 0);
    EXPECT_EQ(rx->status_flags & WAL_RX_STATUS_TEST, WAL_RX_STATUS_TEST);
    EXPECT_EQ(ut({7, 0, 0}), 0);
    EXPECT_EQ(rx->status_flags & WAL_RX_STATUS_TEST, 0u);

    /* 13: filter flag 0x100 and its MAC bit; 21: MAC filter bit 3 alone. */
    EXPECT_EQ(ut({13, 0, 1}), 0);
    EXPECT_EQ(rx->rx_filter_flags & 0x100u, 0x100u);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0x02000000u);
    EXPECT_EQ(ut({21, 0, 1}), 0);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0x02000008u);
    EXPECT_EQ(rx->rx_filter_flags & 0x8u, 0u) << "a direct MAC write keeps the flags";
    EXPECT_EQ(ut({21, 0, 0}), 0);
    EXPECT_EQ(ut({13, 0, 0}), 0);
    EXPECT_EQ(rx->rx_filter_flags & 0x100u, 0u);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), 0u);

    /* 25: host ring 1 shrinks to one entry and comes back. */
    rx->host_ring_max[0] = rx->host_ring_max[1] = 40;
    EXPECT_EQ(ut({25, 0, 1}), 0);
    EXPECT_EQ(rx->host_ring_max[0], 1u);
    EXPECT_EQ(ut({25, 0, 0}), 0);
    EXPECT_EQ(rx->host_ring_max[0], 40u);

    /* 18: the receive context's two recovery thresholds, cut to 16 bits. */
    EXPECT_EQ(ut({18, 0, 0x12345, 7}), 0);
    EXPECT_EQ(rx->rchk_thresh[0], 0x2345u);
    EXPECT_EQ(rx->rchk_thresh[1], 7u);

    /* 30: routing type 1 installs (operation 0) and deletes (1) rules 1 and
     * 2 with ring 0 and value 0x1CED; type 19 is not taken.  54: a whole
     * request for pdev 0. */
    EXPECT_EQ(ut({30, 0, 0, 1}), 0);
    EXPECT_EQ(rules(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(wal_cce_rule_get(pdev, 1)->action, 6u | 0x400u | 0x1CEDu << 16);
    EXPECT_EQ(ut({30, 0, 0, 19}), -1);
    EXPECT_EQ(rules(), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(ut({30, 0, 1, 1}), 0);
    EXPECT_TRUE(rules().empty());
    EXPECT_EQ(ut({54, 1u << 0, 0, 0xE3, 0x7, 0x10077}), 0);
    EXPECT_EQ(rules(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(wal_cce_rule_get(pdev, 0)->action, (3u * 8 + 6) | 0x400u | 0x77u << 16) << "cut to 5 and 16 bits";
    EXPECT_EQ(wal_cce_rule_get(pdev, 0)->meta, 3u);
    EXPECT_EQ(ut({54, 1u << 0, 1, 0, 0, 0}), 0);

    /* Pdev indexes the soc does not have, and short commands. */
    const uint32_t flags = rx->status_flags, filter = whal_recv_get_rx_filter(pdev->whal);
    for (uint32_t idx : {wal_soc_pdev_count(), 5u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(idx);
        EXPECT_EQ(ut({7, idx, 1}), -1);
        EXPECT_EQ(ut({13, idx, 1}), -1);
        EXPECT_EQ(ut({21, idx, 1}), -1);
        EXPECT_EQ(ut({25, idx, 1}), -1);
        EXPECT_EQ(ut({30, idx, 0, 1}), -1);
        EXPECT_EQ(ut({18, idx, 1, 2}), -1);
    }
    for (uint32_t c : {7u, 13u, 21u, 25u})
        EXPECT_EQ(ut({c, 0}), -1) << c;
    EXPECT_EQ(ut({18, 0, 1}), -1);
    EXPECT_EQ(rx->rchk_thresh[0], 0x2345u) << "refused commands change nothing";
    EXPECT_EQ(ut({54, 1, 0, 0, 0}), -1);
    EXPECT_EQ(rx->status_flags, flags);
    EXPECT_EQ(whal_recv_get_rx_filter(pdev->whal), filter);
    EXPECT_EQ(rx->host_ring_max[0], 40u);
    EXPECT_TRUE(rules().empty());
}

/* The pdev's 2-byte parameter word: made once, the value replaced by a
 * second call; the management receive path's two words of the MAC. */
TEST_F(WalRxRecovery, ThePdevParameterWordAndTheManagementReceiveWords)
{
    EXPECT_EQ(wal_rx_pdev_param_alloc(nullptr, 1), nullptr);
    uint16_t *w = wal_rx_pdev_param_alloc(pdev, 0x10005);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(pdev->rx_param_word, w);
    EXPECT_EQ(*w, 5u) << "two bytes";
    EXPECT_EQ(wal_rx_pdev_param_alloc(pdev, 9), w);
    EXPECT_EQ(*w, 9u);

    wal_rx_mac_cfg_set(pdev, 0xA1, 0xB2);
    EXPECT_EQ(whal_recv_state_get(pdev->mac_id)->mgmt_rx_cfg[0], 0xA1u);
    EXPECT_EQ(whal_recv_state_get(pdev->mac_id)->mgmt_rx_cfg[1], 0xB2u);
    wal_rx_mac_cfg_set(nullptr, 1, 2);
    EXPECT_EQ(whal_recv_state_get(pdev->mac_id)->mgmt_rx_cfg[0], 0xA1u);
}

TEST_F(WalRxRecovery, RecoveryRequestAndRemoteTimers)
{
    EXPECT_EQ(wal_rx_recovery_req_post(0x11, 0x22), 1u);
    auto m = take(WLAN_THREAD_ID_BE);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, WAL_RX_RECOVERY_REQ_MSG_ID);
    /* a data message of two little-endian words */
    EXPECT_EQ(m[0].payload, (std::vector<uint8_t>{0x11, 0, 0, 0, 0x22, 0, 0, 0}));
    /* command 23 posts the primary pdev's MAC id */
    const uint32_t a[] = {23, 0, 0x33};
    EXPECT_EQ(wal_rx_unit_test_cmd(3, a), 0);
    m = take(WLAN_THREAD_ID_BE);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].payload, (std::vector<uint8_t>{(uint8_t)pdev->mac_id, 0, 0, 0, 0x33, 0, 0, 0}));

    /* "WLAN BE" resolves messages 117 and 127 to the WAL's handlers */
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_REMOTE_TIMERS_MSG_ID),
              cmnos_msg_fn_call(wal_rx_remote_timers_restart));
    EXPECT_EQ(wlan_thread_msg_handler_get(WAL_RX_RINGS_RESET_MSG_ID), cmnos_msg_fn_call(wal_rx_rings_reset));
    wal_rx_remote_timers_restart(nullptr, 0, 0xFFu, (uint32_t)(uintptr_t)pdev);
    EXPECT_EQ(wal_rx_ut_words_get()->remote_mask, 0x1Fu);
}

/* Message 117: the reset is counted and leaves a trace record (module 4,
 * event 21) with the MAC id and the count. */
TEST_F(WalRxRecovery, RingsResetTrace)
{
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    ASSERT_NE(c->recs, nullptr);
    const uint32_t from = c->wr_cnt;
    const uint32_t cnt0 = pdev->rx_rings_reset_cnt;
    wal_rx_rings_reset(nullptr, 3u | (uint64_t)40u << 32, (uint32_t)(uintptr_t)pdev, 0);
    EXPECT_EQ(pdev->rx_rings_reset_cnt, cnt0 + 1);
    EXPECT_EQ(pdev->rx_rings_reset_reason, 3u);
    uint32_t seen = 0;
    for (uint32_t n = from; n < c->wr_cnt; n++) {
        const uint8_t *r = c->recs + (n % WLAN_DBG_TRACE_NUM_RECS) * WLAN_DBG_TRACE_REC_SIZE;
        uint32_t w0, ev, mac, cnt;
        memcpy(&w0, r, 4);
        memcpy(&ev, r + 4, 4);
        memcpy(&mac, r + 16, 4);
        memcpy(&cnt, r + 20, 4);
        if ((w0 & 0xFFu) == 4u && ev == 21u) {
            seen++;
            EXPECT_EQ(mac, pdev->mac_id);
            EXPECT_EQ(cnt, 40u);
        }
    }
    EXPECT_EQ(seen, 1u);
}

}  // namespace
