// Suspend and resume of a pdev on an attached soc: the transmit pause
// request for the suspend's module reaches the pdev's owner thread, the
// transmit abort and the receive suspend answer as scripted, the repair
// reset is recorded, the event record reaches a handler on "WLAN BE" and
// the PHY's power mode follows.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "phy/phyrf_ctx.h"
#include "platform/platform_init.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_pdev_suspend.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_tx_testing.h"

using namespace wal_test;

namespace {

constexpr uint32_t kBe = WAL_PDEV_EVT_BE_THREAD_ID;

// What a test compares of one event: its id, the MAC it came from and the first two words of its
// payload.
struct rec {
    uint32_t id, mac, req, last;
};

// Runs when deliver() passes a queued event on. arg is the fixture's vector, registered in SetUp,
// so the handler needs no global state.
void event_cb(void *, void *evt, void *arg)
{
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    rec r = {e->event_id, e->spare, 0, 0};
    // The payload is read as two 32-bit words with memcpy, which needs no alignment. The first is
    // the requester; the second is the reason after a suspend or the resumed marker after a
    // resume.
    memcpy(&r.req, e->payload, 4);
    memcpy(&r.last, e->payload + 4, 4);
    static_cast<std::vector<rec> *>(arg)->push_back(r);
}

// The scripts, the PHY power mode and the firmware mode are changed by the tests through globals
// or the PHY context. SetUp brings most of them to a known state and TearDown puts them back while
// the pdev still exists.
class WalPdevSuspend : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{kBe, "WLAN BE"}, {kPauseOwner, "WLAN_SCHED0"}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        // With these two answers the transmit abort and the receive suspend succeed, and no repair
        // reset follows.
        script(1, 1);
        // A suspend of a pdev whose MAC is not active is ignored in the normal firmware mode, so
        // most tests need this set.
        pdev->mac_active = 1;
        ASSERT_NE(pdev->phy, nullptr);
        phyrf_reset_SetPowerMode(pdev->phy, PHYRF_POWER_MODE_NORMAL);
        /* The PHY behind the MAC is up: a reset writes its PHY reset line. */
        phy_up_.emplace(pdev->whal->phy_ctx);
        ASSERT_TRUE(phy_up_->up());
        // The mask combines where the handler runs with the one event kind it wants. The same
        // callback and argument are passed again to unregister it.
        ASSERT_EQ(wal_pdev_register_event_handler(pdev, event_cb, &seen, WAL_PDEV_EVT_ON_BE | WAL_PDEV_EVT_SUSPEND),
                  0u);
    }
    void TearDown() override
    {
        wal_pdev_unregister_event_handler(pdev, event_cb, &seen);
        // Ends the PHY's up state before the base class takes the soc down, because it was built
        // from the soc's PHY context.
        phy_up_.reset();
        phyrf_reset_SetPowerMode(pdev->phy, PHYRF_POWER_MODE_NORMAL);
        // The firmware mode is not part of the pdev; without this the factory mode of one test
        // would change how the next one treats an idle MAC.
        platform_set_fw_mode(0);
        script(1, 1);
        WalSocTest::TearDown();
    }
    static void script(uint32_t tx, uint32_t rx)
    {
        *wal_tx_abort_script_get() = wal_tx_abort_script{tx, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{rx, 0, 0, 0, 0, 0, 0};
    }
    void deliver()
    {
        // Taking the messages empties the queue. Those with another id are dropped without being
        // handled.
        for (const msg &m : take(kBe))
            if (m.id == WAL_PDEV_EVT_MSG_ID)
                wal_pdev_event_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
    }
    /* The pdev pause requests queued for the owner: {request, module}. */
    std::vector<std::pair<uint32_t, uint32_t>> pauses()
    {
        // Reading also empties the owner's queue, so a second call shows what was queued since the
        // first. The tests rely on this when they expect no request from a repeated suspend.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const wal_tx_pause_req &r : pause_requests(threads))
            out.emplace_back(r.req_id, r.u.dev.module_id);
        return out;
    }
    std::vector<rec> seen;
    std::optional<dev_reset_seen::phy_up> phy_up_;
};

TEST_F(WalPdevSuspend, SuspendHoldsTrafficFlushesAndLowersThePhyAndResumeUndoesIt)
{
    // Resets are counted across tests, so the number before the suspend is the reference.
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = wlan_log_mem_written();
    on_thread(1, [&] { EXPECT_EQ(wal_pdev_suspend_req(pdev, 0, 9, 4), 0u); });
    // The event is queued by the suspend and reaches the callback here; without this call seen
    // stays empty.
    deliver();
    EXPECT_EQ(pdev->suspend_req, 1u);
    EXPECT_EQ(pauses(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{WAL_PDEV_TX_PAUSE_REQ, WAL_PDEV_SUSPEND_PAUSE_MODULE}}));
    // Both pointers lead to the live scripts, so the later expectations in this test read the
    // counters as they stand at that moment. SetUp wrote them as zero.
    const wal_tx_abort_script *tx = wal_tx_abort_script_get();
    const wal_rx_suspend_script *rx = wal_rx_suspend_script_get();
    EXPECT_EQ(tx->abort_calls, 1u);
    EXPECT_EQ(tx->last_abort_module, WAL_PDEV_SUSPEND_MODULE);
    EXPECT_EQ(rx->suspend_calls, 1u);
    EXPECT_EQ(rx->last_suspend_module, WAL_PDEV_SUSPEND_MODULE);
    EXPECT_EQ(tx->resume_calls, 1u) << "the hardware queues run again under the pause";
    EXPECT_EQ(tx->last_resume_module, WAL_PDEV_SUSPEND_MODULE);
    EXPECT_EQ(whal_reset_last()->count, resets) << "everything stopped: no repair";
    EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
    EXPECT_EQ(phyrf_reset_power_mode(pdev->phy), PHYRF_POWER_MODE_LOW);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, WAL_PDEV_EVT_SUSPEND);
    EXPECT_EQ(seen[0].mac, pdev->mac_id);
    EXPECT_EQ(seen[0].req, 9u);
    EXPECT_EQ(seen[0].last, 4u);
    EXPECT_EQ(logs_since(seq, "PowerMode setting for phyId : 0x%x, value : 0x%x").size(), 1u);

    /* A second suspend only logs. */
    on_thread(1, [&] { wal_pdev_suspend_req(pdev, 0, 9, 4); });
    deliver();
    EXPECT_EQ(seen.size(), 1u);
    // Still 1 from the first suspend: the repeated request stops after its log line and does not
    // abort again, pause again or send an event.
    EXPECT_EQ(tx->abort_calls, 1u);
    EXPECT_TRUE(pauses().empty());
    EXPECT_EQ(logs_since(seq,
                         "WAL_PDEV_SUSPEND_REQ req = %d, reason %d, is_pdev_pause = %d, force_sync = %d, "
                         "resume_inline = %d pdev_state = %d ")
                  .size(),
              2u);

    on_thread(1, [&] { EXPECT_EQ(wal_pdev_resume_req(pdev, 9), 0u); });
    deliver();
    EXPECT_EQ(pdev->suspend_req, 0u);
    // Receive is resumed here, at the resume, whereas the hardware transmit queues were already
    // running again during the suspend, held back by the pause alone.
    EXPECT_EQ(rx->resume_calls, 1u);
    EXPECT_EQ(rx->last_resume_module, WAL_PDEV_SUSPEND_MODULE);
    EXPECT_EQ(pauses(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{WAL_PDEV_TX_UNPAUSE_REQ, WAL_PDEV_SUSPEND_PAUSE_MODULE}}));
    EXPECT_EQ(phyrf_reset_power_mode(pdev->phy), PHYRF_POWER_MODE_NORMAL);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].req, 9u);
    EXPECT_EQ(seen[1].last, WAL_PDEV_SUSPEND_EVT_RESUMED);

    /* A resume of a running pdev only logs. */
    on_thread(1, [&] { wal_pdev_resume_req(pdev, 9); });
    deliver();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(rx->resume_calls, 1u);
    EXPECT_EQ(logs_since(seq, "WAL_PDEV_RESUME_REQ req = %d, is_pdev_pause = %d pdev_state = %d ").size(), 2u);
}

TEST_F(WalPdevSuspend, WhatWouldNotStopIsRepairedByAResetAndThePdevEndsPaused)
{
    // Any failed part leads to a reset. A receive path that was not running is no failure by
    // itself, as the last row shows, but together with a failed transmit abort it changes the
    // flags from 10 to 2. The PHY cause belongs to the one row where the PHY could not be switched
    // off.
    const struct {
        uint32_t tx, rx;
        bool reset;
        uint32_t flags, cause;
        bool phy; /* the PHY is reset too (flags 10 reset the MAC alone) */
    } cases[] = {
        {1, WAL_RX_SUSPEND_PHY_OFF_FAIL, true, 2, WAL_PDEV_SUSPEND_RESET_CAUSE_PHY, true},
        {1, WAL_RX_SUSPEND_STOP_FAIL, true, 2, WAL_PDEV_SUSPEND_RESET_CAUSE, true},
        {1, WAL_RX_SUSPEND_WRONG_THREAD, true, 2, WAL_PDEV_SUSPEND_RESET_CAUSE, true},
        {0, WAL_RX_SUSPEND_OK, true, 10, WAL_PDEV_SUSPEND_RESET_CAUSE, false},
        {0, WAL_RX_SUSPEND_NOT_RUNNING, true, 2, WAL_PDEV_SUSPEND_RESET_CAUSE, true},
        {1, WAL_RX_SUSPEND_NOT_RUNNING, false, 0, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "tx " << c.tx << " rx " << c.rx);
        // Rewriting the scripts also sets their call counters back to zero.
        script(c.tx, c.rx);
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = dev_reset_seen::mark();
        on_thread(1, [&] { wal_pdev_suspend_req(pdev, 0, 1, 0); });
        /* The MAC's reset on its current channel with the flags and cause,
         * and with flags 2 the PHY's with the cause and the suspend's
         * reason. */
        const whal_reset_rec *r = whal_reset_last();
        if (c.reset) {
            // Must be fatal: without a new reset the record still describes an earlier one, and
            // the fields below would be compared with stale values.
            ASSERT_EQ(r->count, resets + 1);
            EXPECT_EQ(r->whal, pdev->whal);
            EXPECT_EQ(r->flags, c.flags);
            EXPECT_EQ(r->cause, c.cause);
            EXPECT_EQ(r->mhz, 0u) << "the current channel";
            // The vector constructor takes a count and a value, so this expects one PHY reset with
            // that cause and reason, or an empty list when the MAC alone is reset.
            EXPECT_EQ(
                dev_reset_seen::since(seq),
                std::vector<dev_reset_seen::phy_reset>(c.phy ? 1u : 0u, {c.cause, WAL_PDEV_SUSPEND_RESET_REASON}));
        } else {
            EXPECT_EQ(r->count, resets);
            EXPECT_EQ(dev_reset_seen::count_since(seq), 0u);
        }
        EXPECT_EQ(pdev->suspend_req, 1u);
        // Each case has to end resumed, because a suspend of a pdev that is already suspended does
        // nothing but log.
        on_thread(1, [&] { wal_pdev_resume_req(pdev, 1); });
        EXPECT_EQ(pdev->suspend_req, 0u);
        (void)pauses();
        // Drains the events, as the line before drains the pause requests, so the queues do not
        // grow from case to case.
        deliver();
    }
}

TEST_F(WalPdevSuspend, AnIdleMacIsSuspendedOnlyInTheFactoryTestMode)
{
    // With an idle MAC the request leaves no trace in the state: no suspend flag, no abort, no
    // pause and no change of PHY power.
    pdev->mac_active = 0;
    on_thread(1, [&] { wal_pdev_suspend_req(pdev, 0, 1, 0); });
    EXPECT_EQ(pdev->suspend_req, 0u);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);
    EXPECT_TRUE(pauses().empty());
    EXPECT_EQ(phyrf_reset_power_mode(pdev->phy), PHYRF_POWER_MODE_NORMAL);

    // The same request now goes through, with the MAC still idle.
    platform_set_fw_mode(1);
    on_thread(1, [&] { wal_pdev_suspend_req(pdev, 0, 1, 0); });
    EXPECT_EQ(pdev->suspend_req, 1u);
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 1u);
    EXPECT_EQ(phyrf_reset_power_mode(pdev->phy), PHYRF_POWER_MODE_NORMAL) << "only the mission mode lowers the PHY";
    // Resumes so that the pdev goes into TearDown running, with its queues drained below.
    on_thread(1, [&] { wal_pdev_resume_req(pdev, 1); });
    EXPECT_EQ(pdev->suspend_req, 0u);
    (void)pauses();
    deliver();
}

}  // namespace
