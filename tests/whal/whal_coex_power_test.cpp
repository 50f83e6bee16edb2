// Coexistence power and link control against the model's power message
// handler and Bluetooth peer: the MCI power-up, the CXC reset, one MAC's
// power-up, power-on and power-down, the PTA path's enable and disable,
// the reapply after a MAC reset and the bounded state waits.
#include <gtest/gtest.h>

#include "tests/support/whal_coex_fixture.h"

namespace {

using namespace whal_coex_test;

// No set-up is added to the base fixture, so a test begins with the link down, no MAC powered and
// the PTA off, and calls link_up() where it needs more. The power functions wait on the model, so
// what the model is told to answer, such as a grant, a busy MAC or a held release, has to be set
// before the call. Results are read from the state, the registers and the history ring.
class CoexPower : public CoexFixture {};

TEST_F(CoexPower, AnMciPowerUpWithTheBandUnknownPowersNoMac)
{
    cfg->coex_band = WHAL_COEX_BAND_UNKNOWN;
    _whal_mci_powerup();
    EXPECT_EQ(cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL, 0u);
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_DOWN);
    EXPECT_TRUE(calls().link_state.empty());
    EXPECT_EQ(calls().link_up_notice, 0u);
    // The controller's own set-up is complete even though no MAC follows: the loop limit, the
    // masks and the enables are in place. A later MAC power-up can rely on them.
    EXPECT_EQ(st->loop_limit, 255u);
    EXPECT_EQ(st->smh_mask, 0x38Fu);
    EXPECT_EQ(hwio_read(WHAL_PMH_EN), 0x1183u) << "the enables are restored";
}

TEST_F(CoexPower, AnMciPowerUpOn24GhzBringsMac0AndTheLinkUp)
{
    cfg->coex_band = 0;
    hw_coex::bt_awake(true);
    _whal_mci_powerup();
    EXPECT_NE(cfg->mac_state & WHAL_COEX_MAC_POWERED(0), 0u);
    // The test runs no interrupt service: the link is already up when the power-up returns, with
    // the peer's answer taken inside the call.
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_UP);
    EXPECT_EQ(st->init_complete, 1u);
    EXPECT_EQ(calls().link_up_notice, 1u);
    EXPECT_EQ(calls().link_state, (std::vector<uint32_t>{0}));
    EXPECT_EQ(sys_types(), (std::vector<uint32_t>{3, 0, 1}));
    EXPECT_EQ(cfg->coex_mac, 0u) << "the 2.4 GHz enable bits make MAC 0 the coexistence MAC";
    const auto l = logs("BTCOEX_DBG_MCI_2: _whal_mci_powerup Power up");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 2}));
    /* Primary power-on: released, bit 12 from the mask, scheduler settings. */
    EXPECT_EQ(hwio_read(WHAL_CXC(0x58u)) & 1u, 0u);
    EXPECT_NE(hwio_read(WHAL_CXC(0x58u)) & (1u << 12), 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1F8u)), 3u);
    EXPECT_EQ(hwio_read(WHAL_PMH_R2C) & 0xFFu, 0xFFu);
}

TEST_F(CoexPower, TheWlanPriorityHoldKeepsThePowerUpFromDoingAnything)
{
    cfg->wlan_prio_hold = 1;
    cfg->coex_band = 0;
    _whal_mci_powerup();
    // The power-up sets this limit to 255 even with the band unknown, so a 0 shows that the hold
    // is checked before the first piece of state is changed.
    EXPECT_EQ(st->loop_limit, 0u);
    EXPECT_EQ(cfg->coex_mac, WHAL_COEX_MAC_NONE);
    EXPECT_EQ(cfg->mac_state, 0u);
}

TEST_F(CoexPower, AMacThatNeverComesUpIsRetriedOnceThenTheControllerGoesDown)
{
    cfg->coex_band = 0;
    hw_coex::mac_wake_answer(0, false);
    // The MAC gives no answer to the wake and stays busy, so the waits inside the power-up have to
    // run out. The call returning at all depends on those waits being bounded.
    hw_coex::mac_state(0, true, 0, 0);
    _whal_mci_powerup();
    EXPECT_EQ(cfg->mac_state & WHAL_COEX_MAC_POWERED_ALL, 0u);
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Calling cxc power down").size(), 1u);
    EXPECT_NE(st->link_state, WHAL_MCI_LINK_UP);
    bool failed = false;
    // The whole ring is searched and not just its newest entry, so the check does not depend on
    // which records the power-down adds around the failure.
    for (const whal_coex_hist &h : ctx->hist)
        failed |= h.event == WHAL_COEX_EV_MCI_PUP_END && h.arg3 == WHAL_COEX_RES_PUP_FAILED;
    EXPECT_TRUE(failed);
}

TEST_F(CoexPower, PoweringDownAnUnpoweredMacRecords162AndTouchesNoRegister)
{
    /* MAC 1: the end record carries 162, which the history (MAC 0 only)
     * does not keep. */
    const uint8_t idx = ctx->hist_idx;
    whal_coex_mac_power_down(1, 2);
    EXPECT_TRUE(write_addrs().empty());
    EXPECT_EQ(ctx->hist_idx, idx);
    EXPECT_EQ(st->pwr_down_marker, 1u);
    /* MAC 0 the same way, where the history shows the code. */
    whal_coex_mac_power_down(0, 2);
    EXPECT_TRUE(write_addrs().empty());
    // hist_idx is the entry written next, so the newest one is one step back. Adding the size less
    // one before the modulo avoids going below zero: with 8 entries, index 0 gives entry 7. Other
    // tests write the same step as (hist_idx + 7) % 8.
    const whal_coex_hist &h = ctx->hist[(ctx->hist_idx + WHAL_COEX_HIST_ENTRIES - 1) % WHAL_COEX_HIST_ENTRIES];
    EXPECT_EQ(h.event, WHAL_COEX_EV_PDOWN_END);
    EXPECT_EQ(h.arg3, WHAL_COEX_RES_NOT_POWERED);
    EXPECT_EQ(h.arg1, 2u);
}

// Both reasons power the MAC down and leave bit 0 of 0x58 set. Reason 3 also sends system message
// 2, pauses the bus and strobes the sleep request; reason 8 does none of these three.
TEST_F(CoexPower, PoweringDownTheLastMacWithTheLinkUpTellsBluetoothUnlessTheReasonIs8)
{
    const struct {
        uint32_t reason;
        bool told;
    } rows[] = {{3, true}, {8, false}};
    for (const auto &r : rows) {
        // The row before has powered MAC 0 down. Without bringing the link up again, this
        // power-down would stop early with the "not powered" result.
        link_up();
        st->bus_paused = 0;
        whal_coex_mac_power_down(0, r.reason);
        EXPECT_EQ((sys_types() == std::vector<uint32_t>{2}), r.told) << r.reason;
        EXPECT_EQ(st->bus_paused != 0, r.told);
        EXPECT_EQ(hw_coex::sleep_strobes() > 0, r.told);
        EXPECT_EQ(cfg->mac_state & WHAL_COEX_MAC_POWERED(0), 0u);
        EXPECT_NE(hwio_read(WHAL_CXC(0x58u)) & 1u, 0u) << "paused";
        EXPECT_EQ(ctx->hist[(ctx->hist_idx + 7) % 8].arg3, WHAL_COEX_RES_DONE);
        // The model starts afresh for the next row, which expects no sleep strobe at all and must
        // not see those of this row.
        hw_coex::install();
    }
}

TEST_F(CoexPower, AReleaseStillPendingRaisesNoIndicationAndTheAckWaitIsBounded)
{
    link_up();
    hw_coex::release_hold(true);
    hw_coex::power_ack_busy(0, true);
    whal_coex_mac_power_down(0, 8);
    /* Bit 26 still pending: no indication 1 from the release. */
    for (const auto &i : calls().indication)
        EXPECT_NE(i.first, 1u);
    // The result 8 is the time-out code, the same one the state wait gives for a MAC that stays
    // busy. The power-down above met the same busy MAC and still returned.
    EXPECT_EQ(whal_coex_mac_power_ack(0), 8u);
    hw_coex::release_hold(false);
    hw_coex::power_ack_busy(0, false);
    calls() = layer_calls{};
    whal_coex_mac_power_down(0, 8);
    ASSERT_FALSE(calls().indication.empty());
    EXPECT_EQ(calls().indication.back().first, 1u);
}

TEST_F(CoexPower, EnableTwiceReturns1TheSecondTimeWithoutARegisterAccess)
{
    // Code 0 with grant 3 is the one combination in the state wait's table below that answers 0,
    // success. The enable needs it, and with grant 2 it returns 0 and leaves the PTA off.
    hw_coex::mac_state(0, false, 0, 3);
    EXPECT_EQ(whal_coex_enable(0), 1u);
    EXPECT_EQ(cfg->pta_enabled, 1u);
    EXPECT_EQ(cfg->coex_mac, 0u);
    // The enable powers the MAC itself, so no separate power-up has to come first.
    EXPECT_NE(cfg->mac_state & WHAL_COEX_MAC_POWERED(0), 0u);
    EXPECT_EQ(whal_pta_stats_get()->pta[0].mask, 0xFFu);
    EXPECT_EQ(hwio_read(WHAL_PTA1_EN), 0xFFu);
    EXPECT_NE(hwio_read(WHAL_CXC(0x60u)) & (1u << 7), 0u);
    EXPECT_EQ(hwio_read(WHAL_PMAC0_REGS + 0x177BCu), 0x20003u);
    hw_model::write_log_clear();
    EXPECT_EQ(whal_coex_enable(0), 1u);
    EXPECT_TRUE(write_addrs().empty());
}

TEST_F(CoexPower, EnableFailsWhileTheMacIsNotGranted)
{
    hw_coex::mac_state(0, false, 0, 2);
    EXPECT_EQ(whal_coex_enable(0), 0u);
    EXPECT_EQ(cfg->pta_enabled, 0u);
}

TEST_F(CoexPower, TheStateWaitAnswersTheCodeTheGrantOrTheTimeOut)
{
    // The columns have a precedence. A MAC number of 2 is refused with 9, and a busy MAC times out
    // with 8 even when its grant is 3. Next a code other than 0 is handed back as it is, so code 5
    // beats grant 3. With code 0 the grant decides: 3 gives 0 and 2 gives 10.
    const struct {
        uint32_t mac;
        bool busy;
        uint32_t code, grant, result;
    } rows[] = {{0, false, 0, 2, 10},
                {0, false, 0, 3, 0},
                {0, false, 5, 3, 5},
                {0, true, 0, 3, 8},
                {1, false, 0, 3, 0},
                {1, false, 6, 0, 6},
                {2, false, 0, 3, 9}};
    for (const auto &r : rows) {
        // The model is set up for MACs 0 and 1. The row for MAC 2 puts its values on MAC 0, where
        // they would mean success, so the 9 can only come from the MAC number.
        hw_coex::mac_state(r.mac < 2 ? r.mac : 0, r.busy, r.code, r.grant);
        EXPECT_EQ(whal_coex_mac_state_wait(r.mac), r.result) << r.mac << " " << r.code << " " << r.grant;
    }
}

TEST_F(CoexPower, DisableUndoesTheEnable)
{
    hw_coex::mac_state(0, false, 0, 3);
    ASSERT_EQ(whal_coex_enable(0), 1u);
    // The enable is not relied on to set this flag. It is put there by hand so that the check for
    // its removal has something to find.
    cfg->mac_state |= WHAL_COEX_MAC_WANTED(0);
    whal_coex_disable();
    EXPECT_EQ(cfg->pta_enabled, 0u);
    EXPECT_EQ(cfg->coex_mac, WHAL_COEX_MAC_NONE);
    EXPECT_EQ(cfg->mac_state & WHAL_COEX_MAC_WANTED(0), 0u);
    EXPECT_EQ(hwio_read(WHAL_PTA1_EN), 0u);
    // The mask has to go together with the enable register: whal_coex_int_restore() writes the PTA
    // enable from this mask, and a mask left at 0xFF would switch the interrupt on again.
    EXPECT_EQ(whal_pta_stats_get()->pta[0].mask, 0u);
    EXPECT_NE(hwio_read(WHAL_PMAC0_REGS + 0x15034u) & (1u << 6), 0u);
    EXPECT_EQ((hwio_read(WHAL_CXC(0x14Cu)) >> 6) & 3u, 2u);
    hw_model::write_log_clear();
    whal_coex_disable();
    EXPECT_TRUE(write_addrs().empty()) << "already disabled";
}

TEST_F(CoexPower, APowerRequestIsIgnoredWhileTheLinkIsDownAndThePtaOff)
{
    whal_coex_power_request(0x77, 0);
    EXPECT_EQ(cfg->req_mode, 0u);
    EXPECT_TRUE(write_addrs().empty());
    // One of the two conditions is enough: the PTA is still off, and with the link up the same
    // request is now stored. As 0x77 selects no PTA mode, no coexistence MAC is chosen and a link
    // reset is left pending.
    link_up();
    whal_coex_power_request(0x77, 3);
    EXPECT_EQ(cfg->req_mode, 0x77u);
    EXPECT_EQ(cfg->coex_mac, WHAL_COEX_MAC_NONE);
    EXPECT_EQ(st->link_reset_pending, 1u) << "no PTA mode flag";
}

TEST_F(CoexPower, AMacPowerUpBeforeTheLinkIsUpResetsTheControllerInstead)
{
    whal_coex_mac_power_up(0, 0);
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Trying to power up").size(), 1u);
    const whal_coex_hist &h = ctx->hist[(ctx->hist_idx + 7) % 8];
    EXPECT_EQ(h.event, WHAL_COEX_EV_PUP_END);
    EXPECT_EQ(h.arg3, WHAL_COEX_RES_LINK_NOT_UP);
    // The call does more than refuse: bit 12 of 0x58 and the value 120 below show that the
    // controller reset ran through to its end.
    EXPECT_NE(hwio_read(WHAL_CXC(0x58u)) & (1u << 12), 0u) << "the reset's last steps ran";
    EXPECT_EQ(hwio_read(WHAL_CXC(0x68u)) & 0xFFFu, 120u);
}

TEST_F(CoexPower, AMacPowerUpWithTheLinkUpPowersItOnceAndTellsBluetooth)
{
    link_up();
    // link_up() leaves MAC 0 marked as powered, and the power-up would then stop at once with the
    // "already powered" result, as the second call below does.
    cfg->mac_state = 0;
    cfg->coex_mac = 0;
    whal_coex_mac_power_up(0, 3);
    EXPECT_NE(cfg->mac_state & WHAL_COEX_MAC_POWERED(0), 0u);
    EXPECT_EQ(sys_types(), (std::vector<uint32_t>{3, 0, 1}));
    EXPECT_EQ(calls().sys_msg[2], (std::vector<uint32_t>{1, 1, 9}));
    EXPECT_NE(hwio_read(WHAL_PMAC0_REGS + 0x15034u) & (1u << 7), 0u);
    EXPECT_EQ(ctx->hist[(ctx->hist_idx + 7) % 8].arg3, WHAL_COEX_RES_DONE);
    calls() = layer_calls{};
    whal_coex_mac_power_up(0, 3);
    EXPECT_TRUE(calls().sys_msg.empty());
    EXPECT_EQ(ctx->hist[(ctx->hist_idx + 7) % 8].arg3, WHAL_COEX_RES_ALREADY_POWERED);
}

TEST_F(CoexPower, TheReapplyAfterAResetNeedsAPoweredMac)
{
    // The callback does nothing but has to be there: with a null pointer whal_coex_post_reset()
    // returns without a record, as the last step of this test shows. The result of a reapply is in
    // arg4 of its record, not in arg3 as for power-up and power-down.
    ctx->layer_cb[1] = [](uint32_t, uint32_t, uint32_t, uint32_t) {};
    cfg->coex_mac = WHAL_COEX_MAC_NONE;
    whal_coex_post_reset(dev, 0, 0);
    EXPECT_EQ(ctx->hist[(ctx->hist_idx + 7) % 8].arg4, WHAL_COEX_RES_REAPPLY_NOT_POWERED);
    cfg->mac_state |= WHAL_COEX_MAC_POWERED(0);
    whal_coex_post_reset(dev, 0, 1);
    EXPECT_NE(hwio_read(WHAL_CXC(0x58u)) & 1u, 0u) << "mode 1 pauses";
    whal_coex_post_reset(dev, 0, 0);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x58u)) & 1u, 0u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x1C0u)) & 3u, 3u) << "no coexistence MAC: 0xe5b401c0 gets 1";
    EXPECT_EQ(ctx->hist[(ctx->hist_idx + 7) % 8].arg4, WHAL_COEX_RES_DONE);
    const uint8_t idx = ctx->hist_idx;
    whal_coex_post_reset(dev, 1, 0);
    EXPECT_EQ(ctx->hist_idx, idx) << "kind 1: nothing";
    ctx->layer_cb[1] = nullptr;
    whal_coex_post_reset(dev, 0, 0);
    EXPECT_EQ(ctx->hist_idx, idx) << "no layer callback: nothing";
}

TEST_F(CoexPower, TheRestartBracketsThePowerUpAndTheReset)
{
    // Static, since the two lambdas become plain function pointers and cannot capture. Callback 1
    // runs before the restart's work and callback 0 after it, and the loop limit of 255 shows that
    // the power-up took place.
    static std::vector<uint32_t> order;
    order.clear();
    ctx->layer_cb[0] = [](uint32_t, uint32_t, uint32_t, uint32_t) { order.push_back(0); };
    ctx->layer_cb[1] = [](uint32_t, uint32_t, uint32_t, uint32_t) { order.push_back(1); };
    whal_coex_restart();
    EXPECT_EQ(order, (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(st->loop_limit, 255u);
}

TEST_F(CoexPower, TheBmhInitialisationLoadsTheBlockSlotsAndMasks)
{
    static const uint32_t block[11] = {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    whal_mci_config({block, nullptr, 0, kPollLimit, 1});
    cfg->bmh_mask_def[WHAL_COEX_BMH_SEC] = 32;
    // The top byte is given a value to show that it is kept: 0xAB000000 becomes 0xAB010101, with 1
    // in each of the three lower bytes. The eleven words of the block go to consecutive registers
    // from 0x28 to 0x50.
    hwio_write(WHAL_CXC(0xC8u), 0xAB000000u);
    whal_coex_bmh_init(1);
    for (uint32_t i = 0; i < 11; i++)
        EXPECT_EQ(hwio_read(WHAL_CXC(0x28u) + 4 * i), block[i]);
    EXPECT_EQ(hwio_read(WHAL_CXC(0xC8u)), 0xAB010101u);
    EXPECT_EQ(cfg->bmh_mask[WHAL_COEX_BMH_SEC], 32u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x80u)) >> 16, 500u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x2000u)) & 0x3FFu, 79u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x6Cu)) & 0x101u, 0x101u);
    EXPECT_EQ(hwio_read(WHAL_CXC(0x570u)) & 1u, 1u);
}

TEST_F(CoexPower, TheCalibrationHookRunsUnderTheMutex)
{
    static uint32_t hooked;
    hooked = 0;
    st->cbs.cal_hook = [](uint32_t) { hooked++; };
    whal_coex_cal_hook();
    EXPECT_EQ(hooked, 1u);
    // A try-lock that returns 0 has taken the mutex, which proves that the hook's caller gave it
    // back. The test now holds it and must unlock it itself.
    EXPECT_EQ(kora_mutex_try_lock(&st->mutex), 0) << "released";
    kora_mutex_unlock(&st->mutex);
}

}  // namespace
