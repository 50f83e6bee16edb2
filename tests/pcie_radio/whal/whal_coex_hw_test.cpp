// The coexistence block's control against the chip model: the transmit
// power limits per band, the event log's wrap, the band byte, the pin
// words, the priority registers with their option bits, the reset and the
// scheduler's coexistence fields.
#include <gtest/gtest.h>

#include "pcie_radio/whal/coex/whal_hwsch_coex.h"
#include "tests/support/pcie_coex.h"

namespace {

using pcie_coex::Coex;
using CoexControl = Coex;

TEST_F(CoexControl, PowerLimitIsTheLowestMarkedModuleOfTheBand)
{
    struct kase {
        const char *name;
        uint32_t band, power, set;
        uint16_t other_mask; /* modules 1-3 marked beforehand */
        uint16_t module2;
        uint16_t want[3];
    };
    const kase cases[] = {
        {"module 2 lower", 1, 10, 1, 1u << 2, 16, {32767, 16, 32767}},
        {"module 0 lower", 1, 5, 1, 1u << 2, 16, {32767, 10, 32767}},
        {"none marked", 1, 10, 0, 0, 16, {32767, 32767, 32767}},
        {"all bands", 3, 7, 1, 0, 16, {14, 14, 14}},
        {"band 0 only", 0, 9, 1, 0, 0, {18, 32767, 32767}},
    };
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        whal_coex_ctx_alloc();
        for (whal_coex_tpc_band &b : hw->tpc) {
            b.mask = c.other_mask;
            b.entry[2] = c.module2;
        }
        whal_coex_tpc_set(c.band, c.power, c.set);
        for (uint32_t b = 0; b < 3; b++)
            EXPECT_EQ(hw->tpc[b].limit, c.want[b]) << "band " << b;
    }
    ASSERT_FALSE(logs("WHAL_COEX_TPC: [update] set:%d, band:%d, module:%d").empty());
}

TEST_F(CoexControl, PowerLimitLowersTransmitPowerOnTheCurrentBandOnly)
{
    hw->tpc[1].mask = 1;
    hw->tpc[1].limit = 16;
    int32_t p = 40;
    whal_coex_tpc_limit(&p, 0);
    EXPECT_EQ(p, 40) << "no current band";
    state->cur_band = 1;
    whal_coex_tpc_limit(&p, 1);
    EXPECT_EQ(p, 40) << "MAC 1";
    whal_coex_tpc_limit(&p, 0);
    EXPECT_EQ(p, 16);
}

TEST_F(CoexControl, TheNinthEventOverwritesTheFirst)
{
    for (uint32_t i = 0; i < 9; i++)
        whal_coex_log_event(100 + i, i, 0, i, 0, 0);
    whal_coex_log_event(500, 0, 1, 0, 0, 0);
    whal_coex_log_event(501, 0, 2, 0, 0, 0);
    EXPECT_EQ(hw->evt[0].value, 108u);
    EXPECT_EQ(hw->evt[1].value, 101u);
    EXPECT_EQ(hw->evt[7].value, 107u);
    EXPECT_EQ(hw->evt_index, 1u) << "points past the newest; MAC 1 is not logged";
}

TEST_F(CoexControl, SettingTheBandByteToItsValueChangesNothing)
{
    whal_mci_set_coex_band(1);
    EXPECT_EQ(state->cur_band, 1u);
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Coex Band setting. WLAN1(%d)\n").size(), 1u);
    state->cur_band = 200;
    whal_mci_set_coex_band(1);
    EXPECT_EQ(state->cur_band, 200u) << "no refresh";
    EXPECT_EQ(logs("BTCOEX_DBG_MCI_2: Coex Band setting. WLAN1(%d)\n").size(), 1u) << "no second log";
}

TEST_F(CoexControl, PinWordsOnAndOff)
{
    whal_coex_set_pin_words(1);
    EXPECT_EQ(reg(COEX_PIN0), 524u);
    EXPECT_EQ(reg(COEX_PIN1), 524u);
    EXPECT_EQ(reg(COEX_PIN2), 521u);
    whal_coex_set_pin_words(0);
    for (uint32_t r : {COEX_PIN0, COEX_PIN1, COEX_PIN2})
        EXPECT_EQ(reg(r), 5u);
}

TEST_F(CoexControl, PriorityRegistersThenTheirOptionBits)
{
    set(COEX_CTRL, 0xFFFFFFFFu);
    set(COEX_PRIO0 + 8, 0xAB000000u);
    whal_coex_prio_regs(1);
    for (uint32_t i = 0; i < 11; i++)
        EXPECT_EQ(reg(COEX_PRIO0 + 4 * i), 0x101214u) << i;
    EXPECT_EQ(reg(COEX_PRIO_ON), 255u);
    EXPECT_EQ(reg(COEX_CTRL) & (1u << 10 | 1u << 11 | 1u << 30 | 1u << 31), 0u);
    whal_coex_prio_regs(0);
    for (uint32_t i = 0; i < 11; i++)
        EXPECT_EQ(reg(COEX_PRIO0 + 4 * i), 0u) << i;
    EXPECT_EQ(reg(COEX_PRIO_ON), 0u);
    /* The last three control writes are bits 5, 3 and 1, in that order. */
    std::vector<uint32_t> w = writes_to(COEX_CTRL);
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[w.size() - 3] & 0x2Au, 0x0Au) << "bit 5 cleared first";
    EXPECT_EQ(w[w.size() - 2] & 0x2Au, 0x02u) << "then bit 3";
    EXPECT_EQ(w[w.size() - 1] & 0x2Au, 0x00u) << "then bit 1";
}

TEST_F(CoexControl, EnableCachesOnlyWithTheCacheFlag)
{
    set(COEX_CTRL, 1u << 10 | 1u << 31 | 1u << 3);
    whal_coex_enable(1, 0);
    EXPECT_EQ(reg(COEX_CTRL), COEX_CTRL_ENABLE | 1u << 3);
    EXPECT_EQ(state->enable, 0u);
    EXPECT_EQ(whal_coex_get_idle_word(), 0u);
    whal_coex_enable(0, 1);
    EXPECT_EQ(reg(COEX_CTRL), 1u << 3);
    mci->in_blanking = 1;
    EXPECT_EQ(whal_coex_get_idle_word(), 1u);
}

TEST_F(CoexControl, ResetPulsesTheResetWordAndClearsMciStatus)
{
    mci->blank_total = 77;
    mci->in_blanking = 1;
    hw_chip::coex_raise(hw_chip::COEX_SMH, 0x3FF);
    hw_chip::coex_raise(hw_chip::COEX_MCIM, 0xFFFFF);
    hw_chip::coex_raise(hw_chip::COEX_BMH_MSG, 0xFFC);
    hwio_write(dev->base + MAC_COEX_BLANK, 2);
    whal_coex_reset();
    EXPECT_EQ(writes_to(COEX_RESET), (std::vector<uint32_t>{0x400001u, 0u}));
    EXPECT_EQ(reg(SMH_RAW), 0u);
    EXPECT_EQ(reg(MCIM_RAW), 0u);
    EXPECT_EQ(reg(BMH_MSG_RAW), 0u);
    EXPECT_EQ(hwio_read(dev->base + MAC_COEX_BLANK) & 2u, 0u);
    EXPECT_EQ(mci->blank_total, 0u);
    EXPECT_EQ(mci->in_blanking, 0u);
}

TEST_F(CoexControl, SchedulerFieldsAndSelectors)
{
    hw->sched_coex_a = 0x1234;
    hw->sched_coex_b = 0x5678;
    hw->sched_coex_byte = 0x9A;
    hwio_write(dev->base + HWSCH_COEX_PRIO_B, 0xFFC00000u);
    set(COEX_SCHED_SEL, 0xFFFFFFFFu & ~(1u << 6));
    set(COEX_A211D4, 0xFF);
    whal_coex_sched_cfg_init(0);
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_CFG_A), 0x1234u);
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_CFG_B), 0x5678u);
    EXPECT_EQ((hwio_read(dev->base + HWSCH_COEX_BYTE) >> 8) & 0xFF, 0x9Au);
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_PRIO_B), 1u | 1u << 6) << "selectors 13 and 25, bits 22-31 cleared";
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_PRIO_A), 1u << 6 | 1u << 4) << "selectors 31 and 69";
    EXPECT_EQ(reg(COEX_SCHED_SEL) & (0xFFFFu << 12 | 1u << 6), 1u << 6);
    EXPECT_EQ(reg(COEX_A211D4), 0xF9u);
    EXPECT_EQ(reg(COEX_A20238), 3u);
    EXPECT_EQ(reg(COEX_A2023C), 3u);

    /* Option bit 1 alone: only selector 13. */
    hwio_write(dev->base + HWSCH_COEX_PRIO_A, 0);
    hwio_write(dev->base + HWSCH_COEX_PRIO_B, 0);
    hw->sched_opt = 2;
    whal_coex_sched_cfg_init(0);
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_PRIO_B), 1u);
    EXPECT_EQ(hwio_read(dev->base + HWSCH_COEX_PRIO_A), 0u);
}

TEST_F(CoexControl, WeightsAreOneSequencedSectionInOrder)
{
    uint32_t w[11];
    for (uint32_t i = 0; i < 11; i++)
        w[i] = 0xC0DE0000u + i;
    whal_coex_set_weights(w);
    auto writes = engine_writes_in(COEX_WEIGHT0, COEX_WEIGHT0 + 44);
    ASSERT_EQ(writes.size(), 11u);
    for (uint32_t i = 0; i < 11; i++) {
        EXPECT_EQ(writes[i].first, COEX_WEIGHT0 + 4 * i);
        EXPECT_EQ(reg(COEX_WEIGHT0 + 4 * i), w[i]);
    }
    EXPECT_EQ(hw_chip::rri_runs(), 1u);
}

TEST_F(CoexControl, NothingBeforeTheContextsExist)
{
    whal_coex_forget();
    whal_coex_tpc_set(1, 10, 1);
    whal_coex_log_event(1, 2, 0, 0, 0, 0);
    whal_mci_set_coex_band(2);
    whal_coex_sched_cfg_init(0);
    int32_t p = 50;
    whal_coex_tpc_limit(&p, 0);
    EXPECT_EQ(p, 50);
    EXPECT_EQ(whal_coex_radio_cmd(0, 5), 0xFFFFFFFFu) << "no radio component";
}

}  // namespace
