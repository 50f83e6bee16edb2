// The fused 10-bit value against the chip model's fuse block: the bits it
// reads, the protect bits, the programming sequence (the model keeps a
// value write only while programming is on), and protection domain 2,
// which forwards both operations to the root domain.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/prd/wlsx_pd_user.h"
#include "kora/kora.h"
#include "pcie_radio/platform/pcie/wlsx_pd_fuse.h"
#include "rootpd/prd.h"
#include "tests/support/tsens_chip.h"

namespace wlsx_pd_fuse_cases {

struct FuseValue : tsens_test::fixture {};

using write_log = std::vector<std::pair<uint32_t, uint32_t>>;

// The ten bits straddle two words: bits 25 to 31 of the low word are value bits 0 to 6, and bits 0
// to 2 of the high word are value bits 7 to 9.
TEST_F(FuseValue, ReadsBitsTwentyFiveToThirtyFour)
{
    // In the last row, bit 31 of lo gives 0x40 and bit 2 of hi gives 0x200, together 0x240. The
    // third row sets every bit outside the field, so a missing mask shows.
    struct read_case {
        uint32_t lo, hi, value;
    } cases[] = {
        {0xFE000000u, 0x7u, 0x3FFu},
        {0x02000000u, 0, 1},
        {0x01FFFFFFu, 0xFFFFFFF8u, 0},
        {0, 1, 0x80u},
        {0x80000000u, 0x4u, 0x240u},
    };
    for (const read_case &c : cases) {
        hw_chip::reg_write(FUSE_VALUE_LO, c.lo);
        hw_chip::reg_write(FUSE_VALUE_HI, c.hi);
        // Wider than ten bits, so a get that reports success without storing cannot match a row.
        uint32_t v = 0xDEAD;
        EXPECT_EQ(wlsx_pd_fuse_value_get(&v), 0);
        EXPECT_EQ(v, c.value) << std::hex << c.lo << " " << c.hi;
    }
    EXPECT_EQ(wlsx_pd_fuse_value_get(nullptr), WLSX_PD_FUSE_BAD_ARG);
}

TEST_F(FuseValue, ProtectBitsRefuseBoth)
{
    // Either word's bit alone is enough to refuse. The last row sets all the other bits, which
    // must not count.
    struct protect_case {
        uint32_t p0, p1;
        bool is_protected;
    } cases[] = {
        {FUSE_PROTECT_BIT, 0, true}, {0, FUSE_PROTECT_BIT, true}, {~FUSE_PROTECT_BIT, ~FUSE_PROTECT_BIT, false}};
    for (const protect_case &c : cases) {
        hw_chip::tsens_reset();
        hw_chip::reg_write(FUSE_PROTECT0, c.p0);
        hw_chip::reg_write(FUSE_PROTECT1, c.p1);
        uint32_t v = 0;
        int want = c.is_protected ? WLSX_PD_FUSE_PROTECTED : 0;
        EXPECT_EQ(wlsx_pd_fuse_value_get(&v), want);
        EXPECT_EQ(wlsx_pd_fuse_value_set(0x155), want);
        // A refused set must stop before its first register write, not just return the code.
        EXPECT_EQ(hw_chip::fuse_writes().empty(), c.is_protected);
    }
}

TEST_F(FuseValue, ProgramsInsideTheProgrammingState)
{
    // The field's bits start clear and their neighbours hold a pattern that must survive. 0x2A5
    // splits into 0x25 for the low word and 5 for the high one, giving 0x4B55AAAA and 0xFFFFFFF5.
    hw_chip::reg_write(FUSE_VALUE_LO, 0x0155AAAAu);
    hw_chip::reg_write(FUSE_VALUE_HI, 0xFFFFFFF0u);
    hw_chip::reg_write(FUSE_PROG_MODE, 0xFFFFF000u);
    ASSERT_EQ(wlsx_pd_fuse_value_set(0x2A5), 0);
    EXPECT_EQ(hw_chip::reg_read(FUSE_VALUE_LO), 0x0155AAAAu | (0x2A5u & 0x7F) << 25);
    EXPECT_EQ(hw_chip::reg_read(FUSE_VALUE_HI), 0xFFFFFFF0u | 0x2A5u >> 7);
    uint32_t v = 0;
    EXPECT_EQ(wlsx_pd_fuse_value_get(&v), 0);
    EXPECT_EQ(v, 0x2A5u);
    const uint32_t outside = 0xFFFFF000u | FUSE_PROG_MODE_C;
    const uint32_t inside = outside | 144u | 4u << 8;
    // The whole log is compared, so order counts: both value writes fall between supply on and
    // supply off, and the four opening writes come again at the end.
    write_log want = {
        {FUSE_PROG_SUPPLY, 0},
        {FUSE_PROG_TIMER, 0},
        {FUSE_PROG_MODE, outside},
        {FUSE_PROG_SAVED, 0},
        {FUSE_PROG_TIMER, 160},
        {FUSE_PROG_MODE, inside},
        {FUSE_PROG_SUPPLY, FUSE_PROG_SUPPLY_EN},
        {FUSE_VALUE_LO, 0x0155AAAAu | (0x2A5u & 0x7F) << 25},
        {FUSE_VALUE_HI, 0xFFFFFFF0u | 0x2A5u >> 7},
        {FUSE_PROG_SUPPLY, 0},
        {FUSE_PROG_TIMER, 0},
        {FUSE_PROG_MODE, outside},
        {FUSE_PROG_SAVED, 0},
    };
    EXPECT_EQ(hw_chip::fuse_writes(), want);
    /* A value above 10 bits keeps its low ten. */
    ASSERT_EQ(wlsx_pd_fuse_value_set(0xFC01), 0);
    EXPECT_EQ(wlsx_pd_fuse_value_get(&v), 0);
    EXPECT_EQ(v, 1u);
    // The 5 left by 0x2A5 is cleared, not merged; without the ten-bit mask, 0xFC01 would also set
    // bit 3 here.
    EXPECT_EQ(hw_chip::reg_read(FUSE_VALUE_HI), 0xFFFFFFF0u);
}

TEST_F(FuseValue, DomainTwoForwardsToTheRootDomain)
{
    rootpd_prd_reset();
    kora_sim::set_process_id(2);
    wlsx_pd_user_init();
    ASSERT_GE(wlsx_pd_handle, 0);
    // Only the get is given a result, and 7 must come back to the caller unchanged.
    rootpd_prd_set_result(WLSX_PD_KVI_FUSE_GET, 7);
    uint32_t v = 0;
    EXPECT_EQ(wlsx_pd_fuse_value_get(&v), 7);
    EXPECT_EQ(wlsx_pd_fuse_value_set(0x155), 0);
    auto calls = rootpd_prd_calls();
    ASSERT_EQ(calls.size(), 2u);
    // Arguments travel as 32-bit words, so addresses are compared by their low halves.
    uint32_t handle_addr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&wlsx_pd_handle));
    EXPECT_EQ(calls[0].method, 263u);
    EXPECT_EQ(calls[0].args,
              (std::vector<uint32_t>{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&v)), handle_addr}));
    EXPECT_EQ(calls[1].method, 264u);
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{0x155u, handle_addr}));
    EXPECT_TRUE(hw_chip::fuse_writes().empty());
    // The handle is global, so it is closed and set back to -1 for later tests.
    kora_kvi_close(wlsx_pd_handle);
    wlsx_pd_handle = -1;
    rootpd_prd_reset();
}

}  // namespace wlsx_pd_fuse_cases
