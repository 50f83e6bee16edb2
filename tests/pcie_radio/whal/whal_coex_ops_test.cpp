// The coexistence block's single-field operations against the chip model:
// which bits each one writes and which it keeps, the band-field pulse, the
// schedule-information count, the MAC-window words, the platform flag's
// effect on the current band, the MAC power event's gate and the hooks
// around the MCI power-up.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

using pcie_coex::Coex;
using CoexOps = Coex;

// A case presets the whole register, runs one operation and compares the whole word afterwards, so
// a bit wrongly cleared fails as surely as a field wrongly written.
TEST_F(CoexOps, EachFieldWriteSetsItsBitsAndKeepsTheRest)
{
    struct kase {
        const char *name;
        uint32_t off, preset;
        std::function<void()> op;
        uint32_t want;
    };
    // The presets fill bits the operation must drop as well as bits it must keep, and some
    // arguments are wider than their field. For 0xA20068, 0x1234 is cut to 0x234, bits 12, 13 and
    // 24 of 0x01F03FFF survive and bits 20-23 go, which gives 0x01003234. For 0xA20064, only the
    // 0xA of 0x1A lands in bits 12-15, replacing the 5.
    const kase cases[] = {
        {"bit 15 on keeps 12-14, clears 10, 11, 30, 31",
         COEX_CTRL,
         0x7000u | 3u << 10 | 3u << 30 | 1u << 29,
         [] { whal_coex_set_bit15(1); },
         0xF000u | 1u << 29},
        {"bit 15 with 2 is off", COEX_CTRL, 0xF000u, [] { whal_coex_set_bit15(2); }, 0x7000u},
        {"0xA20064 bits 12-15, bit 31 cleared",
         COEX_CTRL2,
         0x80000001u | 0x5000u,
         [] { whal_coex_set_a20064(0x1A); },
         0x0000A001u},
        {"0xA20068 bits 0-11, bits 20-23 cleared",
         COEX_CTRL3,
         0x01F00FFFu | 0x3000u,
         [] { whal_coex_set_a20068(0x1234); },
         0x01003234u},
        {"band fields a then b, bits 0-1 and 24-31 kept",
         COEX_BAND_FIELDS,
         0xFF000003u,
         [] { whal_coex_set_band_fields(0x1AB, 0xCD); },
         0xFFABCD03u},
        {"schedule count 16 entries", COEX_SCHED_CNT, 0xFFFFFFC0u, [] { whal_coex_set_a20070(1); }, 0xFFFFFFCFu},
        {"schedule count off keeps 6-31", COEX_SCHED_CNT, 0xFFFFFFFFu, [] { whal_coex_set_a20070(0); }, 0xFFFFFFC0u},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        set(c.off, c.preset);
        c.op();
        EXPECT_EQ(reg(c.off), c.want);
    }
}

TEST_F(CoexOps, ScheduleCountIsTheEntryCountLessOneOr15)
{
    struct kase {
        uint32_t entries, want;
    };
    // The field holds the entry count less one in six bits. Zero entries would underflow, so 0
    // reads back as 15, the same as 16 entries, and 100 entries give 99 & 63 = 35.
    for (const kase &c : {kase{16, 15}, kase{0, 15}, kase{5, 4}, kase{1, 0}, kase{100, 99 & 63}}) {
        SCOPED_TRACE(c.entries);
        mci->sched_entries = c.entries;
        // The register is not reset between cases, so the write has to replace the field: ORing 4
        // over the earlier 15 would leave 15 and fail the third case.
        whal_coex_set_a20070(1);
        EXPECT_EQ(reg(COEX_SCHED_CNT) & 0x3F, c.want);
    }
}

TEST_F(CoexOps, PulseSetsThenClearsBitOneKeepingTheBandFields)
{
    set(COEX_BAND_FIELDS, 0x00ABCD00u);
    whal_coex_pulse_a20130();
    // The pulse ends on the value it began with, so reading the register afterwards could not show
    // it. The write log holds both steps: bit 1 set, then clear, with 0xABCD untouched in each.
    EXPECT_EQ(writes_to(COEX_BAND_FIELDS), (std::vector<uint32_t>{0x00ABCD02u, 0x00ABCD00u}));
}

TEST_F(CoexOps, MacWindowWordsOnlyForMacZero)
{
    const uint32_t b = dev->base;
    // Both words get values that differ from what the calls below would write, so a call for the
    // wrong MAC shows as a change.
    hwio_write(b + MAC_COEX_2A030, 0xFFFFu);
    hwio_write(b + MAC_COEX_2A038, 7);
    whal_coex_set_2a030(1);
    whal_coex_set_2a030(WHAL_COEX_MAC_NONE);
    whal_coex_set_mac0_word(1, 0x66);
    EXPECT_EQ(hwio_read(b + MAC_COEX_2A030), 0xFFFFu) << "MAC 1 and 255 change nothing";
    EXPECT_EQ(hwio_read(b + MAC_COEX_2A038), 7u);
    whal_coex_set_2a030(0);
    whal_coex_set_mac0_word(0, 0x55);
    // The mask drops bits 0-2, 7, 14 and 15 of the old word and bit 7 is then set again: 0xFFFF
    // becomes 0x3F78, then 0x3FF8.
    EXPECT_EQ(hwio_read(b + MAC_COEX_2A030), (0xFFFFu & 0x3F78u) | 0x80u);
    EXPECT_EQ(hwio_read(b + MAC_COEX_2A038), 0x55u);

    hwio_write(b + MAC_COEX_BLANK, 0xFFFFFFFFu);
    whal_coex_set_2c648(dev, 1);
    EXPECT_EQ(hwio_read(b + MAC_COEX_BLANK), 0x7FFu) << "bits 11-31 cleared";
    // This starts from the 0x7FF left by the call before. Only bit 1 falls, so the argument
    // reaches bit 1 while the other low bits stay.
    whal_coex_set_2c648(dev, 0);
    EXPECT_EQ(hwio_read(b + MAC_COEX_BLANK), 0x7FDu);
    // An argument of 1 would raise bit 1 again if the null device were not caught, so 0x7FD shows
    // that no write took place.
    whal_coex_set_2c648(nullptr, 1);
    EXPECT_EQ(hwio_read(b + MAC_COEX_BLANK), 0x7FDu) << "no device: nothing";
}

TEST_F(CoexOps, ThePlatformFlagTakesTheCurrentBandAway)
{
    whal_mci_set_coex_band(2);
    EXPECT_EQ(state->cur_band, 2u);
    // The flag is byte 1 of the device record and is set through a byte pointer. It changes the
    // current band only when whal_coex_refresh_band runs.
    reinterpret_cast<uint8_t *>(dev)[1] = 1; /* the platform's coexistence flag */
    whal_coex_refresh_band();
    EXPECT_EQ(state->cur_band, WHAL_COEX_BAND_NONE);
    mci->init_done = 1;
    state->power = 0;
    whal_coex_set_wlan_mask(5, 0);
    EXPECT_EQ(state->wlan_mask, 5u);
    EXPECT_EQ(state->wlan_mask_copy, 0u) << "the copy is 0 under the flag";
    reinterpret_cast<uint8_t *>(dev)[1] = 0;
    // Band 2 returns without another whal_mci_set_coex_band, so the requested band is kept apart
    // from cur_band while the flag hides it.
    whal_coex_refresh_band();
    EXPECT_EQ(state->cur_band, 2u);
}

TEST_F(CoexOps, ConfigurationBytesAndTheRadioCommand)
{
    // The word is split lowest byte first into cfg[0] to cfg[2]; the top byte is 0 here and is not
    // checked.
    whal_coex_set_cfg_bytes(0x00C0FFEEu);
    EXPECT_EQ(hw->cfg[0], 0xEEu);
    EXPECT_EQ(hw->cfg[1], 0xFFu);
    EXPECT_EQ(hw->cfg[2], 0xC0u);
    EXPECT_EQ(whal_coex_device(0), nullptr);
    // The component is added only now, because the line above needs MAC 0 to have none. From here
    // both MAC 0 and the no-MAC value can lead to a radio.
    hca_radio_component *r = with_radio();
    EXPECT_EQ(whal_coex_device(WHAL_COEX_MAC_NONE), r);
    EXPECT_EQ(whal_coex_device(1), nullptr) << "MAC 1 has no component";
    EXPECT_EQ(whal_coex_radio_cmd(0, 0x77), 0u);
    // Exactly one command may be recorded: number 12 carrying the caller's word 0x77.
    EXPECT_EQ(radio_cmds(), (std::vector<std::pair<uint32_t, uint32_t>>{{12, 0x77}}));
}

TEST_F(CoexOps, MacEventsPassOnlyWhileTheWordIsSetAndNotForEventOne)
{
    // An otherwise empty device that merely has a different address from the fixture's, so the
    // event cannot be matched to MAC 0.
    whal_dev other{};
    struct kase {
        const char *name;
        uint32_t word;
        // Null in the table means the fixture's own device, which is put in at the call.
        whal_dev *handle;
        uint32_t event;
        bool logged;
        uint32_t mac; /* the MAC the power event names */
    };
    const kase cases[] = {
        {"word clear", 0, nullptr, 2, false, 0},
        {"event 1", 1, nullptr, 1, false, 0},
        {"MAC 0's handle: the coexistence MAC", 1, nullptr, 2, true, 0},
        {"another handle: MAC 255", 1, &other, 2, true, WHAL_COEX_MAC_NONE},
    };
    // Powering up on band 0 makes MAC 0 the coexistence MAC. The third case depends on that, hence
    // the ASSERT before the loop.
    state->cur_band = 0;
    _whal_mci_powerup();
    ASSERT_EQ(state->coex_mac, 0u);
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        hw->mac_event_word = c.word;
        // The event index and the MAC 0 word are cleared for each case, so what is read below
        // comes from this event alone.
        hw->evt_index = 0;
        set(COEX_MAC0_WORD, 0);
        whal_coex_mac_event(c.handle != nullptr ? c.handle : dev, c.event, 1);
        if (!c.logged) {
            EXPECT_EQ(hw->evt_index, 0u);
            continue;
        }
        // An event that passes the gate logs two entries, 8 and then 9. The second one's w[1] is
        // the result: 0 for MAC 0, the unpowered error for MAC 255, which also leaves bit 0 of the
        // MAC 0 word clear.
        ASSERT_EQ(hw->evt_index, 2u);
        EXPECT_EQ(hw->evt[0].value, 8u);
        EXPECT_EQ(hw->evt[1].value, 9u);
        EXPECT_EQ(hw->evt[1].w[1], c.mac == 0 ? 0u : WHAL_MCI_ERR_EVENT_UNPOWERED) << "the result";
        EXPECT_EQ(reg(COEX_MAC0_WORD) & 1u, c.mac == 0 ? 1u : 0u);
    }
}

// The hooks are plain functions and cannot capture a test's locals, so they log here. The log
// outlives a test and must be cleared before each sequence.
std::vector<uint32_t> g_order;
uint32_t hook4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    g_order.push_back(4);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c, d}), (std::vector<uint32_t>{1, 0, 0, 1}));
    return 0;
}
uint32_t hook3(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    g_order.push_back(3);
    EXPECT_EQ((std::vector<uint32_t>{a, b, c, d}), (std::vector<uint32_t>{1, 0, 0, 1}));
    return 0;
}
uint32_t power_done(uint32_t, uint32_t, uint32_t, void *)
{
    // 100 stands apart from the hook numbers 3 and 4 in the shared log.
    g_order.push_back(100);
    return 0;
}

TEST_F(CoexOps, PowerUpSequenceRunsHookFourThePowerUpThenHookThree)
{
    g_order.clear();
    hw->hooks[4] = hook4;
    hw->hooks[3] = hook3;
    mci->power_done = power_done;
    state->cur_band = 0;
    whal_coex_mci_powerup_seq();
    EXPECT_EQ(g_order, (std::vector<uint32_t>{4, 100, 3}));
    EXPECT_EQ(mci->seq_state, WHAL_MCI_SEQ_UP);
    g_order.clear();
    // With hook 4 removed the sequence must pass over the null entry and still reach hook 3; with
    // no band the power-up between them must not call power_done.
    hw->hooks[4] = nullptr;
    state->cur_band = WHAL_COEX_BAND_NONE;
    state->power = 0;
    whal_coex_mci_powerup_seq();
    EXPECT_EQ(g_order, (std::vector<uint32_t>{3})) << "no band: nothing powered, no power-done";
}

}  // namespace
