/*
 * The radio window's status registers in the model: each raises its ready
 * bits after the command that asks for them, keeps its other bits, drops
 * what the image writes into its status bits; a power domain held off never
 * reports on.  Every other window register is plain storage.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

constexpr uint32_t W = hw_model::WLSS_BASE;

struct status_case {
    const char *name;
    uint32_t off;
    uint32_t before_cmd;   /* a write that does not ask yet */
    uint32_t cmd;          /* the command */
    uint32_t want;         /* what the register reads after the command */
};

class WlssStatus : public ::testing::TestWithParam<status_case> {
protected:
    void SetUp() override { hw_model::reset(); }
    void TearDown() override { hw_model::reset(); }
};

TEST_P(WlssStatus, ReadyBitsFollowTheCommand)
{
    const status_case &c = GetParam();
    ASSERT_TRUE(hw_model::wlss_installed());
    EXPECT_EQ(hwio_read(W + c.off), 0u) << "reads 0 until written";
    hwio_write(W + c.off, c.before_cmd);
    EXPECT_EQ(hwio_read(W + c.off), c.before_cmd);
    hwio_write(W + c.off, c.cmd);
    EXPECT_EQ(hwio_read(W + c.off), c.want);
    /* The write log keeps what the image wrote. */
    std::vector<hw_model::hw_write> log = hw_model::write_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], (hw_model::hw_write{W + c.off, c.cmd}));
}

const status_case k_cases[] = {
    {"pll_locks_with_enable", 0xB901C4, 0x2, 0x3, 0x80000003u},
    {"pll_status_is_read_only", 0xB901C4, 0x2, 0x80000002u, 0x2},
    {"gate_ready_with_all_five_enables", 0xB90308, 0x0F, 0x1F, 0x1F | (1u << 15) | (1u << 16) | (1u << 18) | (1u << 19)},
    {"clock_update_bit_clears", 0xB80040, 0x100, 0x80000013u, 0x80000012u},
    {"second_clock_update_bit_clears", 0xB800B8, 0x10, 0x11, 0x10},
    {"power_domain_on_when_collapse_bits_clear", 0xB60220, 0x6001, 0x6000, 0x80006000u},
    {"power_domain_status_is_read_only", 0xB6012C, 0x1, 0x80000001u, 0x1},
    {"other_power_domain", 0xB6017C, 0x3, 0x800, 0x80000800u},
    {"fourth_power_domain", 0xB60264, 0x2, 0x0, 0x80000000u},
    {"plain_register_keeps_what_is_written", 0xB60224, 0x1, 0x80000000u, 0x80000000u},
};

INSTANTIATE_TEST_SUITE_P(Registers, WlssStatus, ::testing::ValuesIn(k_cases),
                         [](const auto &i) { return std::string(i.param.name); });

TEST(Wlss, PowerDomainHeldOffNeverReportsOn)
{
    hw_model::reset();
    const uint32_t reg = W + 0xB6017Cu;
    ASSERT_TRUE(hw_model::wlss_power_hold_off(reg, true));
    hwio_write(reg, 0x800);
    EXPECT_EQ(hwio_read(reg), 0x800u);
    ASSERT_TRUE(hw_model::wlss_power_hold_off(reg, false));
    hwio_write(reg, 0x800);
    EXPECT_EQ(hwio_read(reg), 0x80000800u);
    EXPECT_FALSE(hw_model::wlss_power_hold_off(W + 0xB60224u, true)) << "not a power domain";
    hw_model::reset();
}

}  // namespace
