/*
 * The power-management arbiter of MAC 0 over a WAL pdev record: votes move
 * clients between the wake and sleep lists, every resolution logs the
 * bitmaps of the voting modules and asks the WAL for the power state, the
 * power level follows the classes of the waking clients and the vdevs that
 * are up, and the wake monitor counts the wakes of each client on the
 * virtual clock.  The test thread plays "WLAN BE".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_timer.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wlan/offload/wlan_pm_arbiter.h"
#include "wlan/wlan_ctrl_evt_hist.h"

namespace {

using namespace wlan_test;

const std::string kResolve = "PS_STA_PM_ARB_RESOLVE:";
const std::string kSetPower = "SET_POWER_STATE pdev = %d";
constexpr uint64_t kTicksPerMs = 19200;

class PmArb : public WlanDevTest<4> {
protected:
    wal_pdev wp_{};
    wlan_pm_arbiter arb_{};

    void SetUp() override
    {
        WlanDevTest<4>::SetUp();
        wp_.mac_id = 0;
        pdev_->wal_dev = &wp_;
        wlan_pm_arb_pool_init(16);
        wlan_pm_arb_init(&arb_, 0, pdev_);
    }
    void TearDown() override
    {
        wlan_pm_arb_pool_init(WLAN_PM_ARB_CLIENTS);
        pdev_->wal_dev = nullptr;
        WlanDevTest<4>::TearDown();
    }
    wlan_pm_arb_client *client(uint32_t module) { return wlan_pm_arb_client_create(&arb_, module, 1); }
};

TEST_F(PmArb, TheMacStaysAwakeWhileAnyClientVotesWakeAndTheLogCarriesTheBitmaps)
{
    wlan_pm_arb_client *a = client(5), *b = client(40), *c = client(2);
    ASSERT_NE(c, nullptr);
    struct step {
        wlan_pm_arb_client *who;
        uint32_t request;
        uint32_t wal_state; /* what the WAL pdev was asked for */
        uint32_t set_logs;  /* SET_POWER_STATE lines the step wrote */
        uint32_t wake[2];   /* wake bitmap words 0 and 1 */
        uint32_t sleep[2];
        uint8_t strong;
    };
    const step steps[] = {
        {a, 3, 2, 1, {1u << 5, 0}, {1u << 2, 1u << 8}, 0},         /* first wake: the MAC wakes */
        {b, 3, 2, 0, {1u << 5, 1u << 8}, {1u << 2, 0}, 0},         /* a second waker: no move */
        {a, 0, 2, 0, {0, 1u << 8}, {(1u << 5) | (1u << 2), 0}, 0}, /* one withdraws: still awake */
        {b, 0, 1, 1, {0, 0}, {(1u << 5) | (1u << 2), 1u << 8}, 0}, /* the last leaves: sleep */
        {b, 0, 1, 0, {0, 0}, {(1u << 5) | (1u << 2), 1u << 8}, 0}, /* the same vote: logged, no move */
        {c, 3, 2, 1, {1u << 2, 0}, {1u << 5, 1u << 8}, 0},
        {c, 4, 2, 0, {1u << 2, 0}, {1u << 5, 1u << 8}, 1}, /* strong after ordinary */
        {c, 3, 2, 0, {1u << 2, 0}, {1u << 5, 1u << 8}, 0}, /* and back: the flag clears */
    };
    uint32_t n = 0;
    for (const step &s : steps) {
        SCOPED_TRACE(n++);
        const uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(wlan_pm_arb_vote(&arb_, s.who, s.request), 0u);
        EXPECT_EQ(wp_.power_state, s.wal_state);
        EXPECT_EQ(logs_since(mark, kSetPower).size(), s.set_logs);
        EXPECT_EQ(arb_.flags & WLAN_PM_ARB_FLAG_STRONG, s.strong);
        const auto res = logs_since(mark, kResolve);
        ASSERT_EQ(res.size(), 1u);
        const uint32_t packed = (0u << 28) | (1u << 24) | (s.wal_state << 16) | (s.request << 8) | s.who->module_id;
        EXPECT_EQ(res[0].args,
                  (std::vector<uint32_t>{packed, s.wake[0], s.wake[1], 0, 0, s.sleep[0], s.sleep[1], 0, 0}));
    }
    /* Deleting the waking client clears its bit and lets the MAC sleep. */
    const uint32_t mark = wlan_log_mem_written();
    wlan_pm_arb_client_delete(&arb_, c);
    EXPECT_EQ(wp_.power_state, 1u);
    EXPECT_EQ(arb_.wake_bitmap[0], 0u);
    EXPECT_FALSE(wlan_pm_arb_is_member(&arb_, 2));
    const auto res = logs_since(mark, kResolve);
    ASSERT_EQ(res.size(), 1u);
    EXPECT_EQ(res[0].args[0], (1u << 16) | (0xFFu << 8) | 0xFFu | (0xFu << 24));
}

/* Each vote of a module-8 client lands in the control layer's event
 * history with the vdev and MAC, the old bits, the request and the voter's
 * return address; other modules' votes do not.  The ring keeps the last
 * records. */
TEST_F(PmArb, VotesOfModule8GoToTheControlLayersEventHistory)
{
    wlan_ctrl_evt_hist *h = wlan_ctrl_evt_hist_get();
    wlan_ctrl_evt_hist_clear(h);
    arb_.mac_id = 1;
    wlan_pm_arb_client *m8 = wlan_pm_arb_client_create(&arb_, WLAN_PM_ARB_HIST_MODULE, 3);
    wlan_pm_arb_client *other = client(9);
    ASSERT_NE(other, nullptr);
    const uint64_t before = cmnos_time_us();
    (void)wlan_pm_arb_vote(&arb_, m8, 3);
    (void)wlan_pm_arb_vote(&arb_, other, 3);
    (void)wlan_pm_arb_vote(&arb_, m8, 4);
    (void)wlan_pm_arb_vote(&arb_, m8, 0);
    const uint64_t after = cmnos_time_us();
    ASSERT_EQ(h->count, 3u);
    struct want {
        uint8_t old_req, new_req;
    } const w[] = {{0x01, 3}, {0x08, 4}, {0x10, 0}};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const wlan_ctrl_evt_rec &r = h->rec[i];
        EXPECT_EQ(r.type, WLAN_CTRL_EVT_PM_VOTE);
        EXPECT_EQ(r.vdev_mac, 0x13);
        EXPECT_EQ(r.old_req, w[i].old_req);
        EXPECT_EQ(r.new_req, w[i].new_req);
        EXPECT_GE(r.ts_us, i == 0 ? before : h->rec[i - 1].ts_us);
        EXPECT_LE(r.ts_us, after);
        EXPECT_NE(r.caller, 0u);
    }
    EXPECT_NE(h->rec[0].caller, h->rec[1].caller) << "each vote has its own call site";
    /* The ring wraps: the oldest records give way. */
    for (uint32_t i = 0; i < WLAN_CTRL_EVT_HIST_LEN; i++)
        (void)wlan_pm_arb_vote(&arb_, m8, i % 2 != 0 ? 3u : 0u);
    EXPECT_EQ(h->count, 3u + WLAN_CTRL_EVT_HIST_LEN);
    EXPECT_EQ(h->idx, 3u);
    EXPECT_EQ(h->rec[2].new_req, 3u) << "the newest record sits before the write index";
    EXPECT_EQ(h->rec[3].new_req, 0u);
    wlan_ctrl_evt_hist_clear(h);
}

TEST_F(PmArb, AnExhaustedPoolGivesNoClientAndModulesAbove127HaveNoBit)
{
    std::vector<wlan_pm_arb_client *> all;
    for (wlan_pm_arb_client *c; (c = client(7)) != nullptr;)
        all.push_back(c);
    EXPECT_EQ(all.size(), 16u);
    wlan_pm_arb_client_delete(&arb_, all.back());
    /* Coex registers module 255: its vote counts, no bitmap word moves. */
    wlan_pm_arb_client *coex = client(255);
    ASSERT_NE(coex, nullptr);
    for (wlan_pm_arb_client *c : all)
        if (c != all.back())
            wlan_pm_arb_client_delete(&arb_, c);
    wlan_pm_arb_vote(&arb_, coex, 3);
    EXPECT_EQ(wp_.power_state, 2u);
    for (uint32_t w = 0; w < WLAN_PM_ARB_MAP_WORDS; w++) {
        EXPECT_EQ(arb_.wake_bitmap[w], 0u);
        EXPECT_EQ(arb_.sleep_bitmap[w], 0u);
    }
    EXPECT_FALSE(wlan_pm_arb_is_member(&arb_, 255));
    wlan_pm_arb_vote(&arb_, coex, 0);
    EXPECT_EQ(wp_.power_state, 1u);
}

TEST_F(PmArb, ThePowerLevelFollowsTheWakersClassesAndTheVdevsUp)
{
    wlan_pm_arb_client *m2 = client(2), *m5 = client(5), *m4 = client(4);
    wlan_pm_arb_vote(&arb_, m2, 3);
    wlan_pm_arb_vote(&arb_, m5, 3);
    EXPECT_EQ(arb_.power_level, 1u);
    wlan_pm_arb_vote(&arb_, m4, 3);
    EXPECT_EQ(arb_.power_level, 0u);
    for (wlan_pm_arb_client *c : {m2, m5, m4})
        wlan_pm_arb_vote(&arb_, c, 0);
    EXPECT_EQ(arb_.power_level, 3u); /* asleep, no vdev of MAC 0 up */

    wlan_vdev *v = wlan_vdev_find_vdev(dev_, 1);
    v->mac_id = 0;
    v->vdev_state |= WLAN_VDEV_STATE_UP;
    /* Vdev events 1 to 3 recompute with the WAL's state; others do not. */
    wlan_vdev_event other{16, 0, {}};
    wlan_pm_arb_vdev_event_handler(v, &other, &arb_);
    EXPECT_EQ(arb_.power_level, 3u);
    for (uint32_t code : {1u, 2u, 3u}) {
        arb_.power_level = 3;
        wlan_vdev_event e{code, 0, {}};
        wlan_pm_arb_vdev_event_handler(v, &e, &arb_);
        EXPECT_EQ(arb_.power_level, 4u) << code;
    }
    /* Pdev event 0x400 recomputes with the state it carries. */
    wlan_pm_arb_vote(&arb_, m5, 3);
    arb_.power_level = 4;
    wal_pdev_event pe{};
    pe.event_id = WAL_PDEV_EVT_POWER_UP;
    const uint32_t states[2] = {1, 2};
    memcpy(pe.payload, states, sizeof(states));
    wlan_pm_arb_pdev_event_handler(&wp_, &pe, &arb_);
    EXPECT_EQ(arb_.power_level, 1u);
    /* Vdev events 9/14 set and 10/15 clear the vdev's power flag. */
    for (const auto &[code, flag] : {std::pair{9u, 1u}, {10u, 0u}, {14u, 1u}, {15u, 0u}}) {
        wlan_vdev_event e{code, 0, {}};
        wlan_pm_arb_vdev_event_handler(v, &e, &arb_);
        EXPECT_EQ(v->pm_arb_flag, flag) << code;
    }
    v->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
}

TEST_F(PmArb, TheWakeMonitorCountsEachWakeAndRunsItsTimerOnlyWhileAClientWakes)
{
    kora_sim::set_virtual_clock(true);
    virtual_rt0::Thread rt;
    ASSERT_TRUE(rt.enter());
    wlan_pm_arb_init(&arb_, 0, pdev_);
    arb_.wm_ctrl[1] = 1;
    wlan_pm_arb_client *keep = client(2), *a = client(5);
    auto step_ms = [](uint64_t ms) {
        kora_sim::advance_ticks(ms * kTicksPerMs);
        virtual_rt0::now_us() += ms * 1000;
    };
    wlan_pm_arb_vote(&arb_, keep, 3); /* starts the window and the timer */
    EXPECT_EQ(arb_.wm_timer_armed, 1u);
    wlan_pm_arb_vote(&arb_, a, 3);
    step_ms(10);
    wlan_pm_arb_vote(&arb_, a, 0);
    step_ms(5);
    wlan_pm_arb_vote(&arb_, a, 3);
    step_ms(30);
    wlan_pm_arb_vote(&arb_, a, 0);
    /* The timer's dump, five minutes after it was armed. */
    const uint32_t mark = wlan_log_mem_written();
    step_ms(300000 - 45);
    rt.run();
    const auto dump = logs_since(mark, "wake_monitor mac:%d s_list");
    ASSERT_EQ(dump.size(), 1u);
    EXPECT_EQ(dump[0].args, (std::vector<uint32_t>{0, 5, 1, 40, 2, 30}));
    EXPECT_EQ(logs_since(mark, "wake_monitor mac:%d win_len:%dms").size(), 1u);
    EXPECT_EQ(logs_since(mark, "wake_monitor mac:%d w_list").size(), 1u);
    EXPECT_NE(rt.next_expiry(), UINT64_MAX); /* re-armed */
    /* The last waker leaves: the timer stops. */
    wlan_pm_arb_vote(&arb_, keep, 0);
    EXPECT_EQ(arb_.wm_timer_armed, 0u);
    EXPECT_EQ(rt.next_expiry(), UINT64_MAX);
    rt.leave();
}

}  // namespace
