// The MCI message path against the coexistence model and its Bluetooth
// peer: GPM send and its completion wait, the receive ring, the ring
// reset, the link bring-up and recovery, the status byte and the event
// history.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "phy/phyrf_hds.h"
#include "tests/support/whal_coex_fixture.h"

namespace {

using namespace whal_coex_test;

class CoexGpm : public CoexFixture {};

constexpr uint32_t kRingHw = WHAL_MCI_RING_HW_IDX;
constexpr uint32_t kRingSw = WHAL_MCI_RING_SW_IDX;

TEST_F(CoexGpm, ASendWritesW0W3W2W1ThenStartsAndThePeerTakesTheMessage)
{
    link_up();
    hwio_write(WHAL_MCI_TX_CTRL, 0xCu);
    hw_model::write_log_clear();
    const hw_coex::gpm m = msg(0x10);
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 1u);
    const std::vector<uint32_t> order = write_addrs();
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(
        order,
        (std::vector<uint32_t>{WHAL_MCI_TX_W0, WHAL_MCI_TX_W3, WHAL_MCI_TX_W2, WHAL_MCI_TX_W1, WHAL_MCI_TX_CTRL}));
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W0)[0], 0x13121110u);
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W3)[0], 0x1F1E1D1Cu);
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W2)[0], 0x1B1A1918u);
    EXPECT_EQ(writes_to(WHAL_MCI_TX_W1)[0], 0x17161514u);
    EXPECT_EQ(writes_to(WHAL_MCI_TX_CTRL)[0], 1u) << "bits 2 and 3 cleared, bit 0 set";
    ASSERT_EQ(hw_coex::gpms_received().size(), 1u);
    EXPECT_EQ(hw_coex::gpms_received()[0], m);
    EXPECT_EQ(st->tx_busy, 1u);
}

TEST_F(CoexGpm, ASendWhileBluetoothSleepsIsDroppedAndLogsTheStateLine)
{
    link_up();
    hw_coex::bt_awake(false);
    const hw_coex::gpm m = msg(1);
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 0u);
    EXPECT_TRUE(hw_coex::gpms_received().empty());
    EXPECT_TRUE(writes_to(WHAL_MCI_TX_CTRL).empty());
    const auto l = logs("ERROR_COEX_MCI_GPM: AnyMacPowerUp");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0x10u, 0, 0, 0, 0, 1, 0, WHAL_MCI_LINK_UP}));

    /* Link not up: only the short line, and only while coexistence is active. */
    st->init_complete = 0;
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 0u);
    EXPECT_TRUE(logs("ERROR_COEX_MCI_GPM: ERROR").empty());
    st->coex_active = 1;
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 0u);
    const auto s = logs("ERROR_COEX_MCI_GPM: ERROR - MCI Init is NOT complete");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].args[0], 0x04030201u);
}

TEST_F(CoexGpm, NoPoweredMacOrAPausedBusDropsTheMessage)
{
    link_up();
    const hw_coex::gpm m = msg(1);
    st->bus_paused = 1;
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 0u);
    st->bus_paused = 0;
    cfg->mac_state = 0;
    EXPECT_EQ(whal_mci_send_gpm(m.data()), 0u);
    EXPECT_TRUE(hw_coex::gpms_received().empty());
}

TEST_F(CoexGpm, APollLimitOfZeroTimesEveryWaitAndEveryRecoveryOut)
{
    link_up();
    st->coex_active = 1;
    cfg->pta_enabled = 1; /* the controller stays up after a failure */
    whal_mci_config({nullptr, nullptr, 0, 0, 1});
    /* The transmitter is idle, yet the wait times out and recovers. */
    whal_mci_wait_send_done();
    EXPECT_EQ(logs("COEX_GENERIC_ERROR: MCI_BT_IntfTimeout").size(), 1u);
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_FAILED);
    EXPECT_EQ(calls().link_state, (std::vector<uint32_t>{1}));
    /* The link sync is answered, yet the recovery fails. */
    calls() = layer_calls{};
    whal_mci_link_recover();
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_FAILED);
    EXPECT_EQ(st->init_complete, 0u);
    EXPECT_EQ(calls().link_state, (std::vector<uint32_t>{1}));
    EXPECT_EQ(hwio_read(WHAL_MCIM_LINK_SYNC) & 1u, 0u) << "the request is withdrawn";
}

TEST_F(CoexGpm, AStuckTransmitterIsRecoveredAndTheNewMessageStillGoesOut)
{
    link_up();
    hw_coex::tx_hold_busy(true);
    const hw_coex::gpm a = msg(1), b = msg(0x40);
    EXPECT_EQ(whal_mci_send_gpm(a.data()), 1u);
    EXPECT_EQ(whal_mci_send_gpm(b.data()), 1u);
    EXPECT_EQ(hw_coex::gpms_received(), (std::vector<hw_coex::gpm>{a, b}));
    /* The recovery brought the link up again: link sync, then link up. */
    EXPECT_FALSE(writes_to(WHAL_MCIM_LINK_SYNC).empty());
    EXPECT_EQ(st->init_complete, 1u);
    /* A released transmitter ends the wait without a recovery. */
    hw_coex::tx_done();
    hw_model::write_log_clear();
    whal_mci_wait_send_done();
    EXPECT_EQ(st->tx_busy, 0u);
    EXPECT_TRUE(writes_to(WHAL_MCIM_LINK_SYNC).empty());
}

TEST_F(CoexGpm, ASecondSenderWaitsUntilTheFirstSendersMessageIsWholeAndStarted)
{
    link_up();
    const hw_coex::gpm a = msg(0x10), b = msg(0x40);
    /* The first sender stops after its first transmit word until released. */
    std::mutex mu;
    std::condition_variable cv;
    std::thread::id first_id;
    bool first_stopped = false, release = false;
    hw_coex::on_tx_word([&](uint32_t) {
        std::unique_lock<std::mutex> l(mu);
        if (std::this_thread::get_id() != first_id || first_stopped)
            return;
        first_stopped = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    std::thread first([&] {
        {
            std::lock_guard<std::mutex> l(mu);
            first_id = std::this_thread::get_id();
        }
        whal_mci_send_gpm(a.data());
    });
    {
        std::unique_lock<std::mutex> l(mu);
        cv.wait(l, [&] { return first_stopped; });
    }
    /* The second sender either writes its words over the half-written
     * message or waits for the transmit lock (its futex word contended). */
    std::atomic<bool> second_done{false};
    std::thread second([&] {
        whal_mci_send_gpm(b.data());
        second_done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!second_done && __atomic_load_n(&st->tx_lock.state, __ATOMIC_ACQUIRE) != 2u &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool waits = __atomic_load_n(&st->tx_lock.state, __ATOMIC_ACQUIRE) == 2u;
    EXPECT_FALSE(second_done.load()) << "the second message went out while the first was half written";
    EXPECT_TRUE(waits) << "the second sender waits for the transmit lock";
    {
        std::lock_guard<std::mutex> l(mu);
        release = true;
    }
    cv.notify_all();
    first.join();
    second.join();
    hw_coex::on_tx_word(nullptr);
    EXPECT_EQ(hw_coex::gpms_received(), (std::vector<hw_coex::gpm>{a, b}));
    EXPECT_EQ(st->tx_busy, 1u);
}

TEST_F(CoexGpm, ALinkRecoveryBringsTheLinkUpWithItsSystemMessages)
{
    link_up();
    st->init_complete = 0;
    cfg->wlan1_band = 0;
    whal_mci_link_recover();
    EXPECT_EQ(st->init_complete, 1u);
    EXPECT_EQ(sys_types(), (std::vector<uint32_t>{3, 0, 1}));
    EXPECT_EQ(calls().sys_msg[2], (std::vector<uint32_t>{1, 1, 7}));
    EXPECT_EQ(writes_to(WHAL_MCI_LINK_RESET), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(hwio_read(WHAL_CXC(0x68u)) & 0xFFFu, 20u);
    EXPECT_EQ(hw_coex::wake_strobes(), 1u);
    ASSERT_FALSE(calls().indication.empty());
    EXPECT_EQ(calls().indication.back().first, 0u);
    /* WLAN 1 on another band: no type-1 word. */
    calls() = layer_calls{};
    cfg->wlan1_band = 1;
    whal_mci_link_recover();
    EXPECT_EQ(sys_types(), (std::vector<uint32_t>{3, 0}));
}

TEST_F(CoexGpm, AnUnansweredLinkSyncFailsAndReportsToTheTransceiver)
{
    link_up();
    phyrf_reset_state *rs = phyrf_reset_state_get(dev->phy_ctx);
    if (rs != nullptr)
        rs->cal_profile |= 1u;
    hw_coex::link_sync_answer(false);
    whal_mci_link_recover();
    EXPECT_EQ(st->link_state, WHAL_MCI_LINK_FAILED);
    EXPECT_EQ(calls().link_state.back(), 1u);
    EXPECT_EQ(hca_rig::frames(HCA_COMP_TRX, 0x10204u).size(), 1u) << "the link failure goes to the transceiver";
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Calling cxc power down").size(), 1u) << "PTA off: the controller goes down";
}

TEST_F(CoexGpm, ReadIndex38AndWriteIndex2ProcessFourEntriesAcrossTheEnd)
{
    link_up();
    hwio_write_masked(kRingHw, 0xFFu, 38);
    hwio_write(kRingSw, 38);
    for (uint8_t k = 0; k < 4; k++)
        ASSERT_TRUE(hw_coex::peer_send_gpm(msg((uint8_t)(0x10 * (k + 1)))));
    EXPECT_EQ(hwio_read(kRingHw) & 0xFFu, 2u);
    whal_coex_gpm_rx();
    ASSERT_EQ(calls().gpm.size(), 4u);
    for (uint8_t k = 0; k < 4; k++)
        EXPECT_EQ(calls().gpm[k], msg((uint8_t)(0x10 * (k + 1))));
    EXPECT_EQ(hwio_read(kRingSw) & 0xFFu, 2u);
    /* Each processed entry is marked empty again. */
    for (uint32_t e : {38u, 39u, 0u, 1u})
        EXPECT_EQ(rd32(st->gpm_ring + 16 * e + 4), WHAL_MCI_GPM_EMPTY);
}

TEST_F(CoexGpm, EqualIndexesProcessNothingUnlessTheRingOverflowed)
{
    link_up();
    for (uint32_t i = 0; i < 40; i++)
        ASSERT_TRUE(hw_coex::peer_send_gpm(msg((uint8_t)i)));
    EXPECT_EQ(hwio_read(kRingHw) & 0xFFu, 0u) << "the peer's index wrapped";
    whal_coex_gpm_rx();
    EXPECT_TRUE(calls().gpm.empty());
    EXPECT_EQ(hwio_read(kRingSw) & 0xFFu, 0u);

    whal_coex_gpm_rx_overflow();
    EXPECT_EQ(calls().gpm.size(), 40u);
    EXPECT_EQ(calls().batch_done, 1u);
    EXPECT_EQ(hwio_read(kRingSw) & 0xFFu, 39u) << "one below a write index of 0";

    /* Taken as full at write index 7: the read index becomes 6. */
    hwio_write_masked(kRingHw, 0xFFu, 7);
    hwio_write(kRingSw, 7);
    whal_coex_gpm_rx_overflow();
    EXPECT_EQ(hwio_read(kRingSw) & 0xFFu, 6u);
    EXPECT_EQ(st->empty_slots, 40u) << "the second pass found every entry empty";
}

TEST_F(CoexGpm, AnEntryStillMarkedEmptyIsCountedAndNotPassedOn)
{
    link_up();
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(1)));
    hw_coex::gpm hole = msg(2);
    hole[4] = hole[5] = hole[6] = hole[7] = 0xFE;
    ASSERT_TRUE(hw_coex::peer_send_gpm(hole));
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(3)));
    whal_coex_gpm_rx();
    EXPECT_EQ(calls().gpm, (std::vector<std::array<uint8_t, 16>>{msg(1), msg(3)}));
    EXPECT_EQ(st->empty_slots, 1u);
}

TEST_F(CoexGpm, DuringARecoveryReceivedMessagesAreDroppedButTheIndexMoves)
{
    link_up();
    st->coex_active = 1;
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(1)));
    ASSERT_TRUE(hw_coex::peer_send_gpm(msg(2)));
    st->recovery = 1;
    whal_coex_gpm_rx();
    st->recovery = 0;
    EXPECT_TRUE(calls().gpm.empty());
    EXPECT_EQ(hwio_read(kRingSw) & 0xFFu, 2u);
    const auto l = logs("ERROR_COEX_MCI_GPM: Drop GPM");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 2}));
}

TEST_F(CoexGpm, TheRingResetArmsTheRingAtItsBusAddress)
{
    memset(st->gpm_ring, 0, WHAL_MCI_RING_BYTES);
    hwio_write(kRingSw, 9);
    hwio_write(WHAL_MCI_RING_BASE_LO, 3);
    whal_coex_gpm_ring_reset();
    const uint64_t bus = bus_of(st->gpm_ring);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(st->gpm_ring) % 64, 0u);
    EXPECT_EQ(hwio_read(WHAL_MCI_RING_BASE_LO), (uint32_t)bus | 3u) << "the low two bits are kept";
    EXPECT_EQ(hwio_read(WHAL_MCI_RING_BASE_HI) & 0x1Fu, (uint32_t)(bus >> 32));
    EXPECT_EQ(hwio_read(kRingHw), 1u << 8);
    EXPECT_EQ(hwio_read(kRingSw), 0u);
    EXPECT_EQ(hwio_read(WHAL_MCI_RING_SIZE) & 0xFFu, 40u);
    for (uint32_t i = 0; i < WHAL_MCI_RING_BYTES; i++)
        ASSERT_EQ(st->gpm_ring[i], 0xFEu) << i;
}

TEST_F(CoexGpm, AWriteIndexAboveTheRingStopsTheImage)
{
    EXPECT_UMAC_STOPS(
        {
            hwio_write(kRingHw, 41);
            whal_coex_gpm_rx();
        },
        "Assertion NumGPMIndex <= MCI_NUM_OF_GPM_EXT failed",
        "whal_coex_gpm",
        "[0-9]+");
}

TEST_F(CoexGpm, TheStatusByteIsZeroOnlyWithCoexistenceOnMac0)
{
    const struct {
        uint8_t coex_mac;
        uint32_t byte;
    } rows[] = {{0, 0}, {1, 255}, {WHAL_COEX_MAC_NONE, 255}};
    for (const auto &r : rows) {
        cfg->coex_mac = r.coex_mac;
        EXPECT_EQ(whal_coex_get_status_byte(), r.byte) << (int)r.coex_mac;
    }
}

TEST_F(CoexGpm, TheHistoryKeepsTheLastEightEventsOfMac0Only)
{
    for (uint32_t e = 0; e < 11; e++)
        whal_coex_history_add(e, 100 + e, 0, e, 0, 0);
    whal_coex_history_add(99, 0, 1, 0, 0, 0);
    /* Events 8, 9 and 10 replaced 0, 1 and 2; MAC 1's event is not kept. */
    const uint32_t expect[8] = {8, 9, 10, 3, 4, 5, 6, 7};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(ctx->hist[i].event, expect[i]) << i;
        EXPECT_EQ(ctx->hist[i].arg1, 100 + expect[i]);
    }
    EXPECT_EQ(ctx->hist_idx, 3u);
}

TEST_F(CoexGpm, IndicationsWrapAfterSixteenAndReachTheLayer)
{
    for (uint32_t i = 0; i < 18; i++)
        whal_mci_sys_indication(i & 1u, 0x1000 + i);
    EXPECT_EQ(st->ind[0].timestamp, 0x1010u);
    EXPECT_EQ(st->ind[1].timestamp, 0x1011u);
    EXPECT_EQ(st->ind[2].timestamp, 0x1002u);
    EXPECT_EQ(calls().indication.size(), 18u);
    EXPECT_EQ(logs("COEX_SYS_INDICATION").size(), 18u);
}

TEST_F(CoexGpm, AMacWakeRaisesAnIndicationOnlyWhenThePeerAnswers)
{
    whal_mci_mac_wake(0);
    EXPECT_EQ(calls().indication.size(), 1u);
    hw_coex::mac_wake_answer(1, false);
    whal_mci_mac_wake(1);
    EXPECT_EQ(calls().indication.size(), 1u);
    hw_model::write_log_clear();
    whal_mci_mac_wake(2);
    EXPECT_TRUE(write_addrs().empty());
}

TEST_F(CoexGpm, ABusyStrobeIsNotPulsedButTheIndicationIsRaised)
{
    hw_coex::strobe_busy(true, true);
    whal_mci_wake_pulse();
    whal_mci_sleep_pulse();
    EXPECT_EQ(hw_coex::wake_strobes(), 0u);
    EXPECT_EQ(hw_coex::sleep_strobes(), 0u);
    ASSERT_EQ(calls().indication.size(), 2u);
    EXPECT_EQ(calls().indication[1].first, 1u);
    hw_coex::strobe_busy(false, false);
    whal_mci_sleep_pulse();
    EXPECT_EQ(hw_coex::sleep_strobes(), 1u);
}

TEST_F(CoexGpm, ABluetoothWakeRunsTheFollowUpAfterSystemMessage3)
{
    static uint32_t followups;
    followups = 0;
    st->cbs.wake_followup = [] { followups++; };
    hw_coex::bt_awake(true);
    EXPECT_EQ(whal_coex_sync_bt_state(), 1u);
    EXPECT_EQ(followups, 1u);
    EXPECT_EQ(sys_types(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(whal_coex_sync_bt_state(), 1u) << "unchanged: no second follow-up";
    EXPECT_EQ(followups, 1u);
}

TEST_F(CoexGpm, TheConfigurationKeepsItsPointersLimitsAndDelay)
{
    static const uint32_t block[11] = {1};
    int layer = 0;
    whal_mci_config({block, &layer, 0xABCDu, 0x00420007u, 3});
    EXPECT_EQ(st->cxc_cfg, block);
    EXPECT_EQ(st->layer_cfg, &layer);
    EXPECT_EQ(st->cfg_word, 0xABCDu);
    EXPECT_EQ(st->poll_limit, 7);
    EXPECT_EQ(st->limits_hi, 0x42u);
    EXPECT_EQ(st->poll_delay, 3u);
}

}  // namespace
