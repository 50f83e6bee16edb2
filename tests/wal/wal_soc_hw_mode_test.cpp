// The soc's hardware-mode switch on a two-MAC soc: the repeated mode, the
// quiesce of each active pdev, the periodic timers, the coexistence MAC
// map and MAC count, the PHY/RF layer's mode value, MAC 0's activation by
// a channel change, the modes that keep hw_mode, the refused modes; the
// capability record and the single-pdev lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_mac_state.h"
#include "phy/phyrf_init.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/chan_switch_state.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/wal_second_mac.h"
#include "tests/support/wal_tx_abort_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_soc_hw_mode.h"
#include "whal/whal_dev.h"

using namespace wal_test;

namespace {

// Log records are picked out by their format text, so these constants must equal the logged
// formats character for character. The arguments come back in the order of the conversions: {2, 0}
// under kLogStart reads as new mode 2, current mode 0.
constexpr char kLogStart[] = "wal_soc_switch_mode: Start switching to mode = %d, current mode = %d";
constexpr char kLogPdev[] = "wal_soc_switch_mode: mac_id=%d Tx/Rx chainmask: %d %d pdev_state = %d";
constexpr char kLogDur[] = "MODE_SWITCH: chan_change_dur = %d, pf_cnt = %d";
constexpr char kLogNss[] = "wal_soc_set_mac_active: nss applied for mac0 -  %d and %d";
constexpr char kLogActive[] = "wal_soc_set_mac_active: mhz=%d mac_id=%d  tx_resumed=%d last_pdev_state=%d dpd_cal=%d";
constexpr char kLogCoex[] = "WAL_COEX_MODE_CHANGE: new_mode(%u) old_mode(%u) band_mac_map(0x%06x) mac0_settings(0x%x) "
                            "mac1_settings(0x%x) mac0_2x2(%u) mac1_2x2(%u)";
constexpr char kLogCxc[] =
    "WLAN_COEX_CXC_TLV: PAUSE:%d, WMAC1_DIS:%d, WMAC2_DIS:%d, R0_CTRL:0x%x, TLV_M1:0x%x, TLV_M2:0x%x, Time:0x%x";
constexpr char kLogNumMacs[] = "whal_set_num_macs: num_macs = %d";

/* The error trace ring's write index. */
int trace_index() { return cmnos_error_trace_get()->index; }
// The trace index wraps at CMNOS_ERROR_TRACE_ENTRIES, so the expected index is taken modulo the
// ring size. With before on the last entry and n = 1 the result is 0, where a plain before + 1
// would fail.
int trace_after(int before, uint32_t n) { return (before + (int)n) % (int)CMNOS_ERROR_TRACE_ENTRIES; }

// Fields other than the frequency and its centre stay zero.
wal_channel chan(uint16_t mhz)
{
    wal_channel c = {};
    c.mhz = mhz;
    c.band_center_freq1 = mhz;
    return c;
}

// Builds on the single-pdev soc of the base fixture and adds MAC 1 as pdev1. The first field of
// both scripts is the result the double returns, and 1 is success; the zeros after it clear the
// call counts and the last modules seen.
class WalSocHwMode : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{WAL_PDEV_EVT_BE_THREAD_ID, "WLAN BE"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone. Without this
        // check the lines below would use a pdev that may not exist.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(hw_mac_state::install());
        // Neither register is held at not ready, so waits on them in the quiesce and the channel
        // change can end.
        hw_mac_state::hold_not_ready(hw_mac_state::R_STATUS, false);
        hw_mac_state::hold_not_ready(hw_mac_state::R_IDLE, false);
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        /* MAC 0's activation is a channel change: what it reaches below
         * the WAL starts afresh. */
        switch_state.lay();
        // The PHY context is set before MAC 1 is added. The quiesce test asserts that MAC 1's
        // device points at this same context and counts PHY resets through it.
        saved_phy = pdev->whal->phy_ctx;
        pdev->whal->phy_ctx = pdev->phy;
        pdev1 = mac1.add(soc, pdev);
        soc->hw_mode = 0;
        phyrf_set_hw_mode(0);
        pdev->cur_chan = chan(2412);
    }
    // Undoes SetUp roughly backwards. The PHY context goes back while pdev->whal can still be
    // reached, so the base TearDown has to come last. The scripts return to success so that a
    // failure set by one test does not reach the next.
    void TearDown() override
    {
        mac1.remove();
        pdev->whal->phy_ctx = saved_phy;
        switch_state.clear();
        hw_mac_state::uninstall();
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        WalSocTest::TearDown();
    }
    second_mac mac1;
    chan_switch_state switch_state;
    // Points at a usable pdev from mac1.add() in SetUp until mac1.remove() in TearDown.
    wal_pdev *pdev1 = nullptr;
    phyrf_phy_ctx *saved_phy = nullptr;
};

TEST_F(WalSocHwMode, SwitchingToTheCurrentModeLogsTheStartAndChangesNothing)
{
    soc->hw_mode = 2;
    // The mode table test shows that modes 0 to 3 give the values 0, 3, 1 and 2. A 7 that is still
    // there afterwards therefore proves that the PHY/RF layer was not written.
    phyrf_set_hw_mode(7);
    pdev->mac_active = pdev1->mac_active = 1;
    // The requests carry a channel other than the current 2412, so an activation by mistake would
    // show in cur_chan.
    wal_channel c = chan(5180);
    const wal_soc_mode_req reqs[2] = {{&c, 3, 3}, {&c, 3, 3}};
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_soc_switch_mode(2, reqs, 2), WAL_SOC_SWITCH_OK);
    // Compares the whole list of formats, not just one of them, so any further message from the
    // switch fails the test.
    EXPECT_EQ(log_records::formats(seq), (std::vector<std::string>{kLogStart}));
    EXPECT_EQ(log_records::of(seq, kLogStart)[0], (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);
    EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, 0u);
    EXPECT_EQ(pdev->mac_active, 1u);
    EXPECT_EQ(pdev1->mac_active, 1u);
    EXPECT_EQ(pdev->cur_chan.mhz, 2412u);
    EXPECT_EQ(phyrf_get_hw_mode(), 7u);
    EXPECT_EQ(wal_soc_current_mode(), 2u);
}

TEST_F(WalSocHwMode, ModeTwoQuiescesActivatesMacZeroAndStoresTheMode)
{
    // With MAC 0 active and MAC 1 not, the test sees both the quiesced and the untouched pdev in
    // one switch.
    pdev->mac_active = 1;
    pdev1->mac_active = 0;
    wal_channel c0 = chan(5180), c1 = chan(2437);
    const wal_soc_mode_req reqs[2] = {{&c0, 0x3, 0x7}, {&c1, 0x1, 0x1}};
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_soc_switch_mode(2, reqs, 2), WAL_SOC_SWITCH_OK);

    EXPECT_EQ(log_records::of(seq, kLogStart), (std::vector<std::vector<uint32_t>>{{2, 0}}));
    // One line per MAC with its id, the requested Tx and Rx masks and its state. MAC 0 shows state
    // 1 although the quiesce clears mac_active, so the value is the one from before the quiesce.
    EXPECT_EQ(log_records::of(seq, kLogPdev), (std::vector<std::vector<uint32_t>>{{0, 3, 7, 1}, {1, 1, 1, 0}}));
    /* Both MACs of the mode have their periodic timer active. */
    for (wal_pdev *p : {pdev, pdev1})
        EXPECT_NE(wal_pdev_cu(p)->timer_flags & WAL_MON_TIMER_ACTIVE, 0u) << p->mac_id;
    /* The PHY/RF layer's value of mode 2. */
    EXPECT_EQ(phyrf_get_hw_mode(), 1u);
    // The MAC count follows the mode, not the number of pdevs that were active: MAC 1 was inactive
    // here.
    EXPECT_EQ(whal_get_num_macs(), 2u);
    /* MAC 0 runs again, on its requested channel, with its chain masks. */
    EXPECT_EQ(pdev->mac_active, 1u);
    // MAC 1 has a channel and masks in its request too, yet the switch leaves it inactive;
    // activating it is not part of this call.
    EXPECT_EQ(pdev1->mac_active, 0u);
    EXPECT_EQ(pdev->cur_chan.mhz, 5180u);
    // The log gives the number of chains in each mask: 0x3 has two bits set and 0x7 has three,
    // hence {2, 3}.
    EXPECT_EQ(log_records::of(seq, kLogNss), (std::vector<std::vector<uint32_t>>{{2, 3}}));
    EXPECT_EQ(log_records::of(seq, kLogDur).size(), 1u);
    const auto active = log_records::of(seq, kLogActive);
    ASSERT_EQ(active.size(), 1u);
    // In order: 5180 MHz, MAC 0, transmit resumed, active before the switch, no DPD calibration.
    EXPECT_EQ(active[0], (std::vector<uint32_t>{5180, 0, 1, 1, 0}));
    /* Resumed after the change because the pdev was active before. */
    EXPECT_EQ(wal_rx_suspend_script_get()->last_resume_module, 3u);
    EXPECT_EQ(wal_soc_current_mode(), 2u);
    EXPECT_EQ(wal_soc_mode_switching(), 0u);
}

TEST_F(WalSocHwMode, AnInactiveMacZeroIsActivatedWithoutResumingAndWithoutChainMasks)
{
    // Nothing is active, so the switch has no quiesce of its own to lift. That is why both
    // tx_resumed and last_pdev_state are expected as 0 below.
    pdev->mac_active = 0;
    pdev1->mac_active = 0;
    wal_channel c0 = chan(5955);
    const wal_soc_mode_req reqs[1] = {{&c0, 0, 0}};
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_soc_switch_mode(3, reqs, 1), WAL_SOC_SWITCH_OK);
    // Masks of 0 mean that the request names none; the step that applies them is skipped and logs
    // nothing.
    EXPECT_TRUE(log_records::of(seq, kLogNss).empty());
    const auto active = log_records::of(seq, kLogActive);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0], (std::vector<uint32_t>{5955, 0, 0, 0, 0}));
    EXPECT_EQ(pdev->mac_active, 1u);
    EXPECT_EQ(pdev->cur_chan.mhz, 5955u);
    EXPECT_EQ(wal_soc_current_mode(), 3u);
}

TEST_F(WalSocHwMode, WithoutAChannelForMacZeroItRunsAgainOnTheOneItHad)
{
    wal_channel c1 = chan(5180);
    // MAC 1's channel stands here to show that it is not lent to MAC 0, which has to come back on
    // 5805 rather than 5180.
    const wal_soc_mode_req no_chan[2] = {{nullptr, 0x3, 0x3}, {&c1, 1, 1}};
    const wal_soc_mode_req zero_chan_second[1] = {{nullptr, 0, 0}};
    const struct {
        const char *what;
        uint32_t mode;
        const wal_soc_mode_req *reqs;
        uint32_t n;
        uint16_t had_mhz;
        bool started;
    } cases[] = {
        {"no requests at all", 2, nullptr, 0, 2437, true},
        {"MAC 0's request without a channel", 3, no_chan, 2, 5805, true},
        {"one request without a channel", 5, zero_chan_second, 1, 2412, false}, /* mode 5: coexistence only */
        {"never tuned: nothing to start on", 2, nullptr, 0, 0, false},
    };
    // Mode, activity and both scripts are laid afresh for each row. No row then counts as a repeat
    // of the current mode, and last_resume_module cannot hold a 3 left by the row before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        soc->hw_mode = 0;
        pdev->mac_active = 1;
        pdev1->mac_active = 0;
        pdev->cur_chan = chan(c.had_mhz);
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{1, 0, 0, 0, 0, 0, 0};
        *wal_tx_abort_script_get() = wal_tx_abort_script{1, 0, 0, 0, 0, 0};
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(wal_soc_switch_mode(c.mode, c.reqs, c.n), WAL_SOC_SWITCH_OK);
        const auto active = log_records::of(seq, kLogActive);
        // The second row does carry masks of 0x3. They are applied together with a requested
        // channel, so without one they are ignored as well.
        EXPECT_TRUE(log_records::of(seq, kLogNss).empty()) << "the PHY keeps its chain masks";
        if (c.started) {
            ASSERT_EQ(active.size(), 1u);
            EXPECT_EQ(active[0], (std::vector<uint32_t>{c.had_mhz, 0, 1, 1, 0}));
            EXPECT_EQ(pdev->mac_active, 1u);
            EXPECT_EQ(pdev->cur_chan.mhz, c.had_mhz);
            EXPECT_EQ(wal_rx_suspend_script_get()->last_resume_module, 3u) << "the switch's quiesce is lifted";
            EXPECT_EQ(wal_tx_abort_script_get()->last_resume_module, 3u);
            EXPECT_EQ(wal_soc_current_mode(), c.mode);
        } else {
            EXPECT_TRUE(active.empty());
            // MAC 0 was active on entry, so the 0 shows that the quiesce ran and that nothing
            // started it again, although the switch still returned OK.
            EXPECT_EQ(pdev->mac_active, 0u);
        }
        // A missing channel is reported in the mode that tries to start MAC 0. The mode 5 row also
        // ends inactive but does not get that far, so it expects no message.
        EXPECT_EQ(log_records::of(seq, "wal_soc_switch_mode: mac_id=%d has no channel to start on").size(),
                  c.mode == 2 && c.had_mhz == 0 ? 1u : 0u);
    }
}

TEST_F(WalSocHwMode, EachActivePdevIsQuiescedAndAFailedStopResetsItsMac)
{
    /* Mode 4 runs no channel change: what stops is the switch's quiesce.
     * A failed abort with reception stopped resets the MAC alone (flags
     * 10); a failed suspend resets the PHY too (flags 2), with reason 79. */
    const struct {
        // The number of aborts equals active0 + active1. With a failing result, each abort is
        // followed by one reset: {1, 1, 0, 1} gives 2 aborts and 2 resets. The flags and cause
        // pairs are those that wal_pdev_quiesce_reset_args() yields in the soc tests, where they
        // are called kind and flags.
        uint32_t active0, active1, abort_result, rx_result, aborts, resets;
        uint32_t flags, cause, phy_resets;
    } cases[] = {
        {1, 1, 1, 1, 2, 0, 0, 0, 0},
        {1, 0, 1, 1, 1, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 0, 0, 0, 0},
        {0, 0, 1, 1, 0, 0, 0, 0, 0},
        {0, 1, 0, 1, 1, 1, 10, 0x18, 0},
        {1, 1, 0, 1, 2, 2, 10, 0x18, 0},
        {0, 1, 1, 3, 1, 1, 2, 0x18, 1},
        {1, 1, 0, 7, 2, 2, 2, 0x800018, 2},
    };
    /* The PHY behind both MACs is up: a reset of it writes its PHY reset
     * line. */
    const dev_reset_seen::phy_up up(pdev->phy);
    // If the PHY were not up, its reset would leave no trace and the phy_resets column would mean
    // nothing.
    ASSERT_TRUE(up.up());
    ASSERT_EQ(pdev1->whal->phy_ctx, pdev->phy);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active0 << c.active1 << " abort " << c.abort_result << " rx "
                                        << c.rx_result);
        soc->hw_mode = 0;
        pdev->mac_active = c.active0;
        pdev1->mac_active = c.active1;
        *wal_tx_abort_script_get() = wal_tx_abort_script{c.abort_result, 0, 0, 0, 0, 0};
        *wal_rx_suspend_script_get() = wal_rx_suspend_script{c.rx_result, 0, 0, 0, 0, 0, 0};
        // The reset count runs on across rows and tests, so the check below works on the
        // difference.
        const uint32_t resets = whal_reset_last()->count;
        const uint32_t seq = dev_reset_seen::mark();
        ASSERT_EQ(wal_soc_switch_mode(4, nullptr, 0), WAL_SOC_SWITCH_OK);
        EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, c.aborts);
        // The suspend count equals the abort count even in the rows with abort result 0: a failed
        // abort does not keep reception from being stopped.
        EXPECT_EQ(wal_rx_suspend_script_get()->suspend_calls, c.aborts);
        if (c.aborts != 0) {
            EXPECT_EQ(wal_tx_abort_script_get()->last_abort_module, 3u);
            EXPECT_EQ(wal_rx_suspend_script_get()->last_suspend_module, 3u);
        }
        EXPECT_EQ(whal_reset_last()->count - resets, c.resets);
        // The record holds just the latest reset. With both MACs active, MAC 0's reset has been
        // overwritten by MAC 1's at this point; the count above covers it.
        if (c.resets != 0) {
            /* The last pdev quiesced is MAC 1. */
            EXPECT_EQ(whal_reset_last()->whal, pdev1->whal);
            EXPECT_EQ(whal_reset_last()->flags, c.flags);
            EXPECT_EQ(whal_reset_last()->cause, c.cause);
        }
        // Expects phy_resets equal entries. The last row has a failed suspend on both MACs and so
        // gives {0x800018, 79} twice.
        EXPECT_EQ(dev_reset_seen::since(seq), std::vector<dev_reset_seen::phy_reset>(c.phy_resets, {c.cause, 79u}));
        EXPECT_EQ(pdev->mac_active, 0u);
        EXPECT_EQ(pdev1->mac_active, 0u);
    }
}

TEST_F(WalSocHwMode, CoexistenceMapTakesEachMacsBand)
{
    // The bit is the band's base plus the MAC number, with bases 0, 4 and 8 for 2.4, 5 and 6 GHz:
    // MAC 1 on 5180 gives 4 + 1 = 5. The rows also pin the edges, since 5920 still counts as 5 GHz
    // while 5922 lies in no band and gives 0.
    const struct {
        uint32_t mac;
        uint16_t mhz;
        uint32_t bit;
    } cases[] = {
        {0, 2412, 1u << 0},
        {1, 5180, 1u << 5},
        {0, 5955, 1u << 8},
        {1, 2484, 1u << 1},
        {0, 4900, 1u << 4},
        {0, 5920, 1u << 4},
        {1, 7125, 1u << 9},
        {0, 3500, 0},
        {0, 5922, 0},
        {1, 7200, 0},
    };
    // A switch to mode 2 stores mode 2. Without the return to mode 0 in the loop, the second row
    // would be a repeated mode and would log no coexistence change.
    for (const auto &c : cases) {
        EXPECT_EQ(wal_soc_mode_band_bit(c.mac, c.mhz), c.bit) << c.mac << "@" << c.mhz;
        /* The same bit reaches the coexistence engine through a switch. */
        soc->hw_mode = 0;
        pdev->mac_active = pdev1->mac_active = 0;
        // 3500 MHz belongs to no band, so the other MAC adds nothing and the logged map must equal
        // the one bit under test.
        wal_channel ch = chan(c.mhz), other = chan(3500);
        wal_soc_mode_req reqs[2] = {{&other, 1, 1}, {&other, 1, 1}};
        // A request belongs to the MAC whose number is its index in the array.
        reqs[c.mac].chan = &ch;
        const uint32_t seq = log_records::mark();
        ASSERT_EQ(wal_soc_switch_mode(2, reqs, 2), WAL_SOC_SWITCH_OK);
        const auto coex = log_records::of(seq, kLogCoex);
        ASSERT_EQ(coex.size(), 1u) << c.mhz;
        EXPECT_EQ(coex[0][0], 2u);
        // Argument 2 of the record is band_mac_map; argument 0 above it is the new mode.
        EXPECT_EQ(coex[0][2], c.bit) << c.mac << "@" << c.mhz;
    }
}

TEST_F(WalSocHwMode, ModesAboveThreeReconfigureCoexistenceAndKeepTheMode)
{
    for (uint32_t mode : {4u, 5u, 6u, 7u}) {
        // Mode 1, the PHY/RF value 0x55 and a MAC count of 1 all differ from what a switch would
        // write, so a kept value and a written one can be told apart.
        soc->hw_mode = 1;
        phyrf_set_hw_mode(0x55);
        pdev->mac_active = 1;
        pdev1->mac_active = 0;
        whal_set_num_macs(1);
        wal_channel c0 = chan(2412);
        const wal_soc_mode_req reqs[2] = {{&c0, 1, 1}, {&c0, 1, 1}};
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(wal_soc_switch_mode(mode, reqs, 2), WAL_SOC_SWITCH_OK);
        /* The MAC count is set while the controller's TLVs are paused. */
        std::vector<std::string> order;
        // Other messages of the switch are dropped from the list, as the order of these two
        // formats is all that matters.
        for (const std::string &f : log_records::formats(seq))
            if (f == kLogCxc || f == kLogNumMacs)
                order.push_back(f);
        EXPECT_EQ(order, (std::vector<std::string>{kLogCxc, kLogNumMacs, kLogCxc})) << mode;
        const auto cxc = log_records::of(seq, kLogCxc);
        ASSERT_EQ(cxc.size(), 2u);
        // Argument 0 is PAUSE: the first line sets the pause and the second lifts it, with the MAC
        // count set in between.
        EXPECT_EQ(cxc[0][0], 1u);
        EXPECT_EQ(cxc[1][0], 0u);
        EXPECT_EQ(log_records::of(seq, kLogNumMacs), (std::vector<std::vector<uint32_t>>{{2}})) << mode;
        EXPECT_EQ(log_records::of(seq, kLogCoex).size(), 1u) << mode;
        /* No PHY/RF value, no activation, the previous mode kept. */
        EXPECT_EQ(phyrf_get_hw_mode(), 0x55u) << mode;
        // MAC 0 was active and its request has a channel, but these modes quiesce it without
        // starting it again.
        EXPECT_EQ(pdev->mac_active, 0u) << mode;
        EXPECT_TRUE(log_records::of(seq, kLogActive).empty()) << mode;
        EXPECT_EQ(wal_soc_current_mode(), 1u) << mode;
        EXPECT_EQ(wal_soc_mode_switching(), 0u) << mode;
    }
}

TEST_F(WalSocHwMode, EachModeGivesThePhyRfLayerItsValueAndStoresItself)
{
    /* Mode 1 carries no band requests: MAC 0 stays inactive. */
    const struct {
        // The row for mode 0 comes last on purpose: the row before leaves 2 in the PHY/RF layer,
        // so the expected 0 must have been written.
        uint32_t mode, phyrf;
        bool activated;
    } cases[] = {{1, 3, false}, {2, 1, true}, {3, 2, true}, {0, 0, true}};
    for (const auto &c : cases) {
        // Starts from a mode other than the target, since an equal one would end the switch right
        // after its start message.
        soc->hw_mode = c.mode == 0 ? 1u : 0u;
        pdev->mac_active = 0;
        wal_channel c0 = chan(5180);
        const wal_soc_mode_req reqs[1] = {{&c0, 0, 0}};
        const uint32_t seq = log_records::mark();
        ASSERT_EQ(wal_soc_switch_mode(c.mode, reqs, 1), WAL_SOC_SWITCH_OK);
        EXPECT_EQ(phyrf_get_hw_mode(), c.phyrf) << c.mode;
        EXPECT_EQ(log_records::of(seq, kLogActive).size(), c.activated ? 1u : 0u) << c.mode;
        EXPECT_EQ(wal_soc_current_mode(), c.mode);
    }
}

TEST_F(WalSocHwMode, ModesBeyondTheTableAreRefusedBeforeAnythingChanges)
{
    soc->hw_mode = 1;
    // No mode maps to 9, so a write by a refused switch would show.
    phyrf_set_hw_mode(9);
    pdev->mac_active = 1;
    whal_set_num_macs(1);
    wal_channel c0 = chan(5180);
    const wal_soc_mode_req reqs[2] = {{&c0, 1, 1}, {&c0, 1, 1}};
    // 8 is the first value past the last accepted mode, 7. 0x80000000 would be negative as a
    // signed number and would pass a signed upper bound, so it holds the comparison to unsigned.
    for (uint32_t mode : {8u, 9u, 10u, 255u, 0x80000000u}) {
        const uint32_t seq = log_records::mark();
        const int traces = trace_index();
        EXPECT_EQ(wal_soc_switch_mode(mode, reqs, 2), WAL_SOC_SWITCH_EINVAL) << mode;
        // The refusal comes even before the start message; its trace is the single error entry
        // checked next.
        EXPECT_TRUE(log_records::of(seq, kLogStart).empty()) << mode;
        EXPECT_EQ(trace_index(), trace_after(traces, 1)) << mode;
        EXPECT_EQ(wal_tx_abort_script_get()->abort_calls, 0u);
        EXPECT_EQ(pdev->mac_active, 1u);
        EXPECT_EQ(whal_get_num_macs(), 1u);
        EXPECT_EQ(phyrf_get_hw_mode(), 9u);
        EXPECT_EQ(wal_soc_current_mode(), 1u);
    }
}

TEST_F(WalSocHwMode, AGlobalQuiesceDuringTheSwitchResumesPdevZerosReceive)
{
    // An inactive pdev keeps the switch from suspending anything itself, so a resume could stem
    // from the flag alone.
    pdev->mac_active = 0;
    soc->reset_state |= WAL_SOC_RESET_GLOBAL_QUIESCED;
    /* Cleared at the start: a quiesce from before the switch is not resumed. */
    const uint32_t resumes = wal_rx_suspend_script_get()->resume_calls;
    EXPECT_EQ(wal_soc_switch_mode(1, nullptr, 0), WAL_SOC_SWITCH_OK);
    EXPECT_EQ(wal_rx_suspend_script_get()->resume_calls, resumes);
    EXPECT_EQ(soc->reset_state & WAL_SOC_RESET_GLOBAL_QUIESCED, 0u);
}

/* ---- capability record and single-pdev lookup ----------------------------------------------- */

TEST_F(WalSocHwMode, CapabilityRecordWords)
{
    // The fill pattern makes a word that was not written stand out.
    uint32_t rec[4] = {0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu};
    wal_soc_hw_mode_caps_fill(rec);
    /* 48; then per mode: bit 0, twice chains A from bit 1, bit 16, chains B
     * from bit 17 and the mode identifier: (8, 5), (2, 3) and (6, 1). */
    EXPECT_EQ(rec[0], 48u);
    // Worked for chains (8, 5): the low half is 1 + (16 << 1) = 0x21, and the low byte of the
    // upper half is 1 + (5 << 1) = 0x0B.
    EXPECT_EQ(rec[1], 0x020B0021u);
    EXPECT_EQ(rec[2], 0x05470349u);
    EXPECT_EQ(rec[3], 0x060303D9u);
}

TEST_F(WalSocHwMode, SinglePdevOnlyForACountOfOne)
{
    // The argument is a count, not an index: 1 gives pdev 0. The other counts give null and leave
    // one entry in the error trace, which the second check in the loop sees.
    const struct {
        uint32_t count;
        bool pdev0;
    } cases[] = {{1, true}, {0, false}, {2, false}, {0xFFFFFFFFu, false}};
    for (const auto &c : cases) {
        const int traces = trace_index();
        EXPECT_EQ(wal_soc_get_single_pdev(c.count), c.pdev0 ? pdev : nullptr) << c.count;
        EXPECT_EQ(trace_index(), trace_after(traces, c.pdev0 ? 0u : 1u)) << c.count;
    }
}

}  // namespace
