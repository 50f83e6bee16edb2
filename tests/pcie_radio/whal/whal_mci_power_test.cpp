// The MCI link's power sequences against the chip model: power-up's
// event records, masks and loop bound; a failed resynchronisation; the
// refused power changes, link-offs and MAC power events; and the block's
// set-up at MCI initialisation.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

// Fixture for the power sequences. events() pairs each recorded value with its argument and stops
// at the table size, since the index may run past it.
struct CoexPower : pcie_coex::Coex {
    std::vector<std::pair<uint32_t, uint32_t>> events() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t i = 0; i < hw->evt_index && i < WHAL_COEX_EVT_ENTRIES; i++)
            out.push_back({hw->evt[i].value, hw->evt[i].arg});
        return out;
    }
    /* The link up on MAC 0 through a power-up on band 0. */
    void power_up()
    {
        state->cur_band = 0;
        _whal_mci_powerup();
        ASSERT_EQ(mci->seq_state, WHAL_MCI_SEQ_UP);
    }
};

// The sequence opens with event 6 and closes with event 7, both with argument 4. The unit
// registers must hold the default masks once it is done.
TEST_F(CoexPower, PowerUpRecordsItsEventsAndSetsTheDefaultMasks)
{
    power_up();
    ASSERT_GE(hw->evt_index, 2u);
    EXPECT_EQ(hw->evt[0].value, 6u);
    EXPECT_EQ(hw->evt[0].arg, 4u);
    // The index runs on past the table's end, so the newest record is at index - 1 modulo the
    // size. The assertion above keeps that subtraction from wrapping at 0.
    const whal_coex_evt &last = hw->evt[(hw->evt_index - 1) % WHAL_COEX_EVT_ENTRIES];
    EXPECT_EQ(last.value, 7u);
    EXPECT_EQ(last.arg, 4u);
    EXPECT_EQ(reg(SMH_EN), 910u);
    EXPECT_EQ(reg(PMH_EN), 387u);
    EXPECT_EQ(reg(LMH_EN), 256u);
    EXPECT_EQ(reg(MCIM_EN), 2303u);
    EXPECT_EQ(mci->loop_bound, 255u);
    EXPECT_EQ(state->power & 0x10u, 0x10u) << "MAC 0 powered";
    EXPECT_EQ(mci->init_done, 1u);
}

// The enable flag is tested before the first event is recorded or a coexistence MAC is chosen, so
// neither may change.
TEST_F(CoexPower, PowerUpStopsEarlyWhileCoexistenceIsEnabled)
{
    state->enable = 1;
    state->cur_band = 0;
    _whal_mci_powerup();
    EXPECT_EQ(hw->evt_index, 0u);
    EXPECT_EQ(state->coex_mac, WHAL_COEX_MAC_NONE);
}

// With a retry count of 0 the resynchronisation fails even though the block would answer. The
// override suppresses the power-down alone: the sequence still ends as failed and init_done is
// still cleared.
TEST_F(CoexPower, FailedResynchronisationPowersDownUnlessOverridden)
{
    struct kase {
        const char *name;
        uint16_t retries;
        bool answer;
        uint8_t override_flag;
        bool powered_down;
    };
    const kase cases[] = {
        {"retry count 0", 0, true, 0, true}, {"never answered", 2, false, 0, true}, {"overridden", 0, true, 1, false}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        power_up();
        mci->retry_count = c.retries;
        mci->retry_delay_us = 1;
        state->override_flag = c.override_flag;
        hw_chip::coex_mcim_sync_answer(c.answer);
        const uint32_t mark = pcie_log::mark();
        whal_mci_resync();
        EXPECT_EQ(mci->seq_state, WHAL_MCI_SEQ_FAILED);
        EXPECT_EQ(pcie_log::find(mark, "BTCOEX_DBG_MCI_2: Calling cxc power down\n").size(), c.powered_down ? 1u : 0u);
        EXPECT_EQ(mci->init_done, 0u);
        // The model's answer, the override and the sequence state are put back so that the next
        // case's power_up() starts from a link that is down.
        hw_chip::coex_mcim_sync_answer(true);
        state->override_flag = 0;
        mci->seq_state = WHAL_MCI_SEQ_DOWN;
    }
}

// The sequence must be up before a MAC can be powered. After that, argument 0 refuses a MAC that
// is already powered, while argument 1 repeats the power-up.
TEST_F(CoexPower, PowerChangeRefusals)
{
    EXPECT_EQ(whal_mci_power_change(0, 0), WHAL_MCI_ERR_NOT_UP) << "sequence not up";
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Trying to power up. due to POWERUP_FAILURE, return \n").size(), 1u);
    EXPECT_EQ(state->power & 0x30u, 0u) << "nothing powered";
    power_up();
    EXPECT_EQ(whal_mci_power_change(0, 0), WHAL_MCI_ERR_POWERED);
    EXPECT_EQ(whal_mci_power_change(0, 1), 0u) << "argument 1 powers it again";
    EXPECT_EQ(state->power & 0x10u, 0x10u);
    // The enable flag refuses the change even though the sequence is still up, and with the same
    // code as a sequence that is down.
    state->enable = 1;
    EXPECT_EQ(whal_mci_power_change(1, 1), WHAL_MCI_ERR_NOT_UP) << "coexistence enabled";
}

// Reason 2 needs a powered MAC, while 1, 4 and 8 do not. Even a refused link-off records its pair
// of events, with the refusal code in the second one's first word.
TEST_F(CoexPower, UnpoweredMacRefusesLinkOffAndPowerEvents)
{
    EXPECT_EQ(whal_mci_link_off(0, 2), WHAL_MCI_ERR_UNPOWERED);
    EXPECT_EQ(events(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2}, {1, 2}}));
    EXPECT_EQ(hw->evt[1].w[0], WHAL_MCI_ERR_UNPOWERED);
    for (uint32_t r : {1u, 4u, 8u})
        EXPECT_EQ(whal_mci_link_off(0, r), 0u) << "reason " << r << " always acts";
    EXPECT_EQ(whal_mci_mac_power_event(1, 3), WHAL_MCI_ERR_EVENT_UNPOWERED);
    power_up();
    EXPECT_EQ(whal_mci_mac_power_event(0, 1), 0u);
    EXPECT_EQ(reg(COEX_MAC0_WORD) & 1u, 1u);
}

TEST_F(CoexPower, CoexInitWritesItsSectionAndTheWords)
{
    mci->cfg_a = COEX_AB_DEFAULT_A;
    mci->cfg_b = COEX_AB_DEFAULT_B;
    whal_mci_coex_init(1);
    // Six pairs of words: the second of each pair is 28, and the first is 0x1C1A1A1C in two pairs
    // and 0x1C1E1E1E in the other four.
    const uint32_t want[12] = {
        0x1C1A1A1C, 28, 0x1C1A1A1C, 28, 0x1C1E1E1E, 28, 0x1C1E1E1E, 28, 0x1C1E1E1E, 28, 0x1C1E1E1E, 28};
    for (uint32_t i = 0; i < 12; i++)
        EXPECT_EQ(reg(COEX_AB_WORD0 + 4 * i), want[i]) << i;
    for (uint32_t i = 0; i < 11; i++)
        EXPECT_EQ(reg(COEX_PRIO0 + 4 * i), 0x10101u);
    auto w = engine_writes_in(COEX_A20074, COEX_A2011C + 4);
    std::vector<uint32_t> order;
    for (auto &p : w)
        order.push_back(p.first);
    // The order of the writes is checked as well as the addresses: the highest address comes first
    // and the rest follow downwards.
    EXPECT_EQ(order, (std::vector<uint32_t>{COEX_A2011C, COEX_A20084, COEX_A20080, COEX_A2007C, COEX_A20078}));
    EXPECT_EQ(reg(COEX_A2011C) & 0xFFFF, 100u);
    EXPECT_EQ(reg(COEX_A20080) >> 16, 500u);
    EXPECT_EQ(reg(WCI2_UART_CFG) & 0x3FF, 119u);
    EXPECT_EQ(reg(COEX_OPT_A2006C) & 0x101u, 0x101u);
    EXPECT_EQ((reg(COEX_A20074) >> 16) & 0xFF, 0xF5u);
    EXPECT_EQ(reg(BMH_A21070) & 1u, 1u);
}

// The two commands with value 1 must precede the two with value 0. In the second half the list
// must be empty, so the first reset's commands may not linger in it.
TEST_F(CoexPower, RadioLinkResetCommandsInOrder)
{
    with_radio();
    whal_mci_radio_link_reset();
    using p = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(radio_cmds(), (std::vector<p>{{0x10200, 1}, {0x10202, 1}, {0x10201, 0}, {0x10203, 0}}));
    with_radio(false);
    whal_mci_radio_link_reset();
    EXPECT_TRUE(radio_cmds().empty()) << "an invalid component gets nothing";
}

}  // namespace

namespace {

// The mask is ignored until initialisation is complete, unless the override flag is set. Once the
// link is up, a new mask repowers the MACs. With 5, bit 0 selects MAC 0, whose power bits are 0
// (requested) and 4 (powered); with 0 no MAC stays powered and a power request is noted as needed.
TEST_F(CoexPower, WlanMaskWaitsForInitialisationThenRepowers)
{
    whal_coex_set_wlan_mask(5, 0);
    EXPECT_EQ(state->wlan_mask, 0u) << "initialisation not complete";
    state->override_flag = 1;
    whal_coex_set_wlan_mask(4, 0);
    EXPECT_EQ(state->wlan_mask, 4u) << "the override takes it";
    // Cleared so that the next mask is accepted because of the completed power-up and not the
    // override.
    state->override_flag = 0;
    power_up();
    whal_coex_set_wlan_mask(5, 1);
    EXPECT_EQ(state->wlan_mask_copy, 5u);
    EXPECT_EQ(state->coex_mac, 0u) << "bit 0: MAC 0 is the coexistence MAC";
    EXPECT_EQ(state->power & 0x11u, 0x11u) << "requested and powered again";
    EXPECT_EQ(mci->need_power_req, 0u);
    whal_coex_set_wlan_mask(0, 1);
    EXPECT_EQ(mci->need_power_req, 1u) << "bit 0 clear";
    EXPECT_EQ(state->power & 0x30u, 0u);
}

// The result inverts the component's answer: 1 gives 0 and 0 gives 1. The value 255 is kept for a
// missing component.
TEST_F(CoexPower, BasebandResetAnswers)
{
    EXPECT_EQ(whal_coex_bb_reset_cfg(), 255u) << "no radio component";
    hca_radio_component *r = with_radio();
    r->bb_reset_answer = 1;
    EXPECT_EQ(whal_coex_bb_reset_cfg(), 0u);
    EXPECT_EQ(r->bb_reset_param, 16u);
    r->bb_reset_answer = 0;
    EXPECT_EQ(whal_coex_bb_reset_cfg(), 1u);
}

// Just the powered MAC's word is rewritten. All ones in MAC 0's word becomes 0x1319, and MAC 1's
// word must stay as preset.
TEST_F(CoexPower, CoexOffClearsTheOptionBitsAndThePoweredMacsWord)
{
    power_up();
    set(COEX_CTRL, 0xFFFFFFFFu);
    set(COEX_CTRL2, 0xFFFFFFFFu);
    set(COEX_MAC0_WORD, 0xFFFFFFFFu);
    set(COEX_MAC1_WORD, 0xFFFFFFFFu);
    whal_mci_coex_off();
    EXPECT_EQ(reg(COEX_CTRL) & (1u << 1 | 1u << 4 | 1u << 5 | COEX_CTRL_ALWAYS_CLEARED), 0u);
    // Bits 5-8 and 31 are the ones coexistence init clears too; bit 11 is cleared here in
    // addition, giving 0x7FFFF61F.
    EXPECT_EQ(reg(COEX_CTRL2), ~(0xFu << 5 | 1u << 11 | 1u << 31));
    EXPECT_EQ(reg(COEX_MAC0_WORD), 1u | 1u << 3 | 1u << 4 | 3u << 8 | 1u << 12) << "bit 10 too: the coexistence MAC";
    EXPECT_EQ(reg(COEX_MAC1_WORD), 0xFFFFFFFFu) << "MAC 1 not powered";
}

}  // namespace
