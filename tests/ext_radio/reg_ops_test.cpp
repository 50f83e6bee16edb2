// The attached build's register operations on a register of the chip's
// own area: one read-modify-write per field, a selector or index out of
// range with no access at all, a pulse ending in its final state whatever
// came before, a masked write gated by its flags.
#include <gtest/gtest.h>

#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "tests/support/ext_chip_rig.h"

namespace ext_reg_ops {

constexpr uint32_t k_reg = EXT_HI_OFS + 0x200u;

struct RegOps : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        platform_target_reg_base_init();
        hw_ext::log_clear();
    }
    static size_t accesses() { return hw_ext::log().size(); }
};

TEST_F(RegOps, SelectorsAndIndicesOutOfRangeMakeNoAccess)
{
    const uint32_t two[2] = {k_reg, k_reg + 4};
    struct row {
        const char *name;
        int (*op)(const uint32_t *two);
        int wrote;
        uint32_t ofs, want;
    };
    const row rows[] = {
        {"selector 0", [](const uint32_t *t) { return reg_rmw_field_sel(t, 2, 0, 4, 3, 5); }, 1, k_reg, 5u << 4},
        {"selector 1", [](const uint32_t *t) { return reg_rmw_field_sel(t, 2, 1, 4, 3, 5); }, 1, k_reg + 4, 5u << 4},
        {"selector 2", [](const uint32_t *t) { return reg_rmw_field_sel(t, 2, 2, 4, 3, 5); }, 0, 0, 0},
        {"index at the limit",
         [](const uint32_t *) { return reg_rmw_field_idx(k_reg, 10, 10, 0, 8, 0xAB); },
         1,
         k_reg + 40,
         0xAB},
        {"index above the limit",
         [](const uint32_t *) { return reg_rmw_field_idx(k_reg, 10, 11, 0, 8, 0xAB); },
         0,
         0,
         0},
        {"flags sharing a bit",
         [](const uint32_t *) { return reg_write_masked(0x6, 0x2, k_reg, 0xFF00, 0x12); },
         1,
         k_reg,
         0x12},
        {"flags outside the test mask",
         [](const uint32_t *) { return reg_write_masked(0x4, 0x2, k_reg, 0, 0x12); },
         0,
         0,
         0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_ext::space_poke(k_reg, 0);
        hw_ext::space_poke(k_reg + 4, 0);
        hw_ext::space_poke(k_reg + 40, 0);
        hw_ext::log_clear();
        EXPECT_EQ(r.op(two), r.wrote);
        if (r.wrote == 0) {
            EXPECT_EQ(accesses(), 0u);
            continue;
        }
        /* One read and one write of the chosen register. */
        const std::vector<hw_ext::access> log = hw_ext::log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_FALSE(log[0].write);
        EXPECT_TRUE(log[1].write);
        EXPECT_EQ(log[1].addr, ext_rig::k_v + r.ofs);
        EXPECT_EQ(hw_ext::space_peek(r.ofs), r.want);
    }
}

TEST_F(RegOps, AFieldWriteKeepsTheOtherBitsAndAPulseEndsInItsFinalState)
{
    hw_ext::space_poke(k_reg, 0xF000000Fu);
    reg_rmw_field(k_reg, 8, 4, 0x1A); /* only the low 4 bits of the value */
    EXPECT_EQ(hw_ext::space_peek(k_reg), 0xF0000A0Fu);
    EXPECT_EQ(reg_read_field(k_reg, 8, 4), 0xAu);
    for (uint32_t before : {0u, 1u << 3}) {
        for (bool rising : {true, false}) {
            SCOPED_TRACE(before);
            SCOPED_TRACE(rising);
            hw_ext::space_poke(k_reg, before | 0x100u);
            hw_ext::log_clear();
            reg_pulse_bit(k_reg, 3, rising);
            const std::vector<hw_ext::access> log = hw_ext::log();
            ASSERT_EQ(log.size(), 4u); /* two read-modify-writes */
            EXPECT_EQ(log[1].value & 8u, rising ? 0u : 8u);
            EXPECT_EQ(hw_ext::space_peek(k_reg), (rising ? 8u : 0u) | 0x100u);
        }
    }
}

}  // namespace ext_reg_ops
