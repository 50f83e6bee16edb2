// The MCI link's interrupt masks and debug settings against the chip
// model: disabling and enabling every unit, each unit's enable step with
// its registers and default mask, the debug settings' bits, and the
// interrupt poll that runs only while SMH or PMH has its bits pending.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/pcie_coex.h"

namespace {

// The poll hook is a plain function pointer, so its calls are collected here; the fixture empties
// the list before each test.
std::vector<uint32_t> g_polls;
void on_poll(uint32_t arg) { g_polls.push_back(arg); }

struct CoexMasks : pcie_coex::Coex {
    void SetUp() override
    {
        Coex::SetUp();
        g_polls.clear();
    }
};

// Disabling writes zeros to the registers but leaves the stored masks alone, which is why enabling
// can write them back. The units take their values from two places: the three BMH masks from state
// and the other four from the act_ fields.
TEST_F(CoexMasks, DisableZeroesEveryEnableAndEnableWritesTheMasks)
{
    // The order must match want[] below, since the two are compared by index.
    const uint32_t enables[] = {BMH_INT_EN, BMH_MSG_EN, BMH_INT1_EN, SMH_EN, PMH_EN, LMH_EN, MCIM_EN};
    for (uint32_t r : enables)
        set(r, 0xFFFFFFFFu);
    // This mask is what MWS_CTL0 must show again after the enable.
    with_mws()->mask_a = 0xFF;
    for (uint32_t r : {MWS_CTL0, MWS_CTL1, MWS_CTL2, MWS_CTL3})
        set(r, 0xFFFFFFFFu);
    whal_mci_int_disable_all();
    for (uint32_t r : enables)
        EXPECT_EQ(reg(r), 0u) << std::hex << r;
    for (uint32_t r : {MWS_CTL0, MWS_CTL1, MWS_CTL2, MWS_CTL3})
        EXPECT_EQ(reg(r), 0u) << std::hex << r;

    state->bmh_int_mask = 0x11;
    state->bmh_msg_mask = 0x22;
    state->bmh_int1_mask = 0x33;
    mci->act_smh = 0x44;
    mci->act_pmh = 0x55;
    mci->act_lmh = 0x66;
    mci->act_mcim = 0x77;
    whal_mci_int_enable_all();
    const uint32_t want[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    for (size_t i = 0; i < sizeof enables / sizeof enables[0]; i++)
        EXPECT_EQ(reg(enables[i]), want[i]) << std::hex << enables[i];
    EXPECT_EQ(reg(MWS_CTL0), 0xFFu) << "the MWS masks come back";
}

// Each step copies the unit's mask_ default into its act_ field, the one that
// whal_mci_int_enable_all() writes out.
TEST_F(CoexMasks, EachUnitsEnableStepCopiesItsDefault)
{
    mci->mask_lmh = 256;
    mci->mask_mcim = 2303;
    mci->mask_pmh = 387;
    set(MCIM_BUS0, 0xFFFFFFFFu);
    set(MCIM_BUS1, 0xFFFFFFFFu);
    whal_mci_lmh_enable(1);
    whal_mci_mcim_enable(1);
    whal_mci_pmh_enable(1);
    EXPECT_EQ(mci->act_lmh, 256u);
    EXPECT_EQ(mci->act_mcim, 2303u);
    EXPECT_EQ(mci->act_pmh, 387u);
    EXPECT_EQ(reg(LNA_A26004), 5000u);
    EXPECT_EQ(reg(LNA_A26008), 5000u);
    // The preset already has bits 5-9 at 31, so the clearing of the upper bits is the visible
    // change.
    EXPECT_EQ(reg(MCIM_BUS0), 0x1FFFFu) << "bits 5-9 = 31, bits 17-31 cleared";
    // All ones becomes 0x001FF887.
    EXPECT_EQ(reg(MCIM_BUS1), (0xFFFFFFFFu & ~(0xFFu << 3 | 0x7FFu << 21)) | 16u << 3)
        << "bits 3-10 = 16, bits 21-31 cleared";
    EXPECT_EQ(reg(MCIM_A25008), 2303u);
    EXPECT_EQ(reg(MCI_PWR_A2A008), 255u);
}

// Each bit of the value is independent: 1 turns on message bits 2-4 and the detailed log, 2 the
// schedule log, 4 LMH bit 1 and 8 the second flag. The log flags are not reset between cases, so
// the call must also turn off those whose bit is clear.
TEST_F(CoexMasks, DebugSettingsByBit)
{
    struct kase {
        uint32_t value;
        uint32_t msg_bits, lmh_bit, detailed, sched, second;
    };
    const kase cases[] = {{0, 0, 0, 0, 0, 0},
                          {1, 0x1C, 0, 1, 0, 0},
                          {2, 0, 0, 0, 1, 0},
                          {4, 0, 2, 0, 0, 0},
                          {8, 0, 0, 0, 0, 1},
                          {15, 0x1C, 2, 1, 1, 1}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.value);
        // These base masks share no bits with the added ones, so the OR shows that they are kept:
        // 15 gives 0xBC here and 0x102 for LMH.
        state->bmh_msg_mask = 0xA0;
        mci->act_lmh = 0x100;
        whal_coex_dbg_init(c.value);
        EXPECT_EQ(reg(BMH_MSG_EN), 0xA0u | c.msg_bits);
        EXPECT_EQ(reg(LMH_EN), 0x100u | c.lmh_bit);
        EXPECT_EQ(hw->detailed_log, c.detailed);
        EXPECT_EQ(mci->sched_log, c.sched);
        EXPECT_EQ(mci->dbg2, c.second);
    }
}

// Bits 1 and 2 count for SMH, bits 0 and 1 for PMH. The neighbouring bits are tried to pin both
// edges of each pair.
TEST_F(CoexMasks, ThePollRunsOnlyWithSmhOrPmhBitsPending)
{
    struct kase {
        const char *name;
        hw_chip::coex_unit unit;
        uint32_t bits;
        bool polled;
    };
    const kase cases[] = {{"nothing", hw_chip::COEX_SMH, 0, false},
                          {"SMH bit 0", hw_chip::COEX_SMH, 1u << 0, false},
                          {"SMH bit 1", hw_chip::COEX_SMH, 1u << 1, true},
                          {"SMH bit 2", hw_chip::COEX_SMH, 1u << 2, true},
                          {"SMH bit 3", hw_chip::COEX_SMH, 1u << 3, false},
                          {"PMH bit 0", hw_chip::COEX_PMH, 1u << 0, true},
                          {"PMH bit 1", hw_chip::COEX_PMH, 1u << 1, true},
                          {"PMH bit 2", hw_chip::COEX_PMH, 1u << 2, false}};
    mci->int_poll = on_poll;
    for (const kase &c : cases) {
        SCOPED_TRACE(c.name);
        // Pending bits would otherwise carry over from the case before and cause a poll.
        whal_mci_int_clear_all();
        g_polls.clear();
        if (c.bits != 0)
            hw_chip::coex_raise(c.unit, c.bits);
        whal_coex_bt_cal_ctrl();
        // {0} is a list with one element: a single call with argument 0, unlike the empty list.
        EXPECT_EQ(g_polls, c.polled ? std::vector<uint32_t>{0} : std::vector<uint32_t>{});
    }
    whal_mci_int_clear_all();
}

}  // namespace
