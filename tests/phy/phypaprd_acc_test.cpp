/*
 * The eDPD accelerator against its hardware model: the registers the
 * firmware programs before and at the start, the bounded wait for the
 * done bit, the slow-read bit, a capture without a bus address, and the
 * result entries read into the least-squares workspace.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "hw/hw_edpd_acc.h"
#include "phy/phycal.h"
#include "phy/phypaprd.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/log_records.h"
#include "tests/support/phycal_rig.h"

namespace {

constexpr uint64_t kBus = 0x7A000000ull;
// The window set below covers this whole buffer. Its address is handed over as 32 bits, so the
// buffer has to lie in the low 4 GiB.
alignas(32) uint8_t g_capture[98304];

class PaprdAcc : public phycal_rig::fixture {
protected:
    void SetUp() override
    {
        phycal_rig::fixture::SetUp();
        ASSERT_TRUE(hw_edpd_acc::install());
        // Window 1 is shared platform state, so its old contents are kept here before the next
        // line replaces them, and TearDown puts them back.
        saved_ = plat_mlo_windows[1];
        platform_mlo_window_set(1, kBus, (uint32_t)(uintptr_t)g_capture, sizeof(g_capture));
        memset(&prog_, 0, sizeof(prog_));
        // The values include both ends of the six-bit signed range, 31 and -32, so a wrong field
        // width or a lost sign shows up.
        const int8_t d[6] = {-1, 2, -3, 4, 31, -32};
        memcpy(prog_.baseDelay, d, 6);
        for (uint32_t k = 0; k < 32; k++)
            for (uint32_t f = 0; f < 5; f++) {
                // Modulo 7 keeps each tap within 0 to 6, which fits a three-bit field. Kernel 5,
                // factor 1 gets (5 + 1) % 7 = 6.
                prog_.factorTap[k][f] = (int8_t)((k + f) % 7);
                // Factors 0 and 1 are in use with codes 0 to 2. The other three are -1, which a
                // two-bit field holds as 3.
                prog_.factorCode[k][f] = f < 2 ? (int8_t)(k % 3) : -1;
            }
    }
    void TearDown() override
    {
        platform_mlo_window_set(1, saved_.paddr, saved_.vaddr, saved_.size);
        hw_edpd_acc::uninstall();
        phycal_rig::fixture::TearDown();
    }
    plat_mlo_window saved_{};
    paprdAccProgram prog_{};
};

TEST_F(PaprdAcc, ProgrammingAndStart)
{
    uint64_t bus = 0;
    ASSERT_TRUE(platform_virt_to_phys_ok((uint32_t)(uintptr_t)g_capture, &bus));
    EXPECT_EQ(phy_dev_MemDpdAccRun(&prog_, g_capture), 1u);
    EXPECT_EQ(hw_edpd_acc::starts(), 1u);
    EXPECT_EQ(hw_edpd_acc::capture_bus(), (uint32_t)bus);
    EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_CTRL_0_L), (uint32_t)bus);
    EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_CTRL_0_U), 0x1B010000u);
    EXPECT_EQ(hw_edpd_acc::status_at_start(), 0x100u);
    EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_CTRL_1_L) & 2u, 2u);
    /* Base delays: six-bit two's complement fields. */
    const uint32_t lo = hw_model::peek(EDPD_CAL_ACC_BASE_DLY_CTRL_L);
    // Five six-bit fields fill bits 0 to 29 of the low word. The sixth would not fit in the two
    // bits left, so it is read from the upper word.
    const int8_t want[6] = {-1, 2, -3, 4, 31, -32};
    for (uint32_t t = 0; t < 5; t++)
        EXPECT_EQ(cal_sext(lo >> (6u * t), 6), want[t]) << t;
    EXPECT_EQ(cal_sext(hw_model::peek(EDPD_CAL_ACC_BASE_DLY_CTRL_U), 6), -32);
    /* Kernel 5's second factor tap: word 1 L, pair factor 6. */
    EXPECT_EQ((hw_model::peek(EDPD_CAL_ACC_KERNEL_IDX(1)) >> 18) & 7u, (uint32_t)prog_.factorTap[5][1]);
    /* Kernel 7's unused third factor reads 3 in the activation word 1. */
    EXPECT_EQ((hw_model::peek(EDPD_CAL_ACC_KERNEL_ACT(1)) >> (2u * 7u)) & 3u, 3u);
    EXPECT_EQ(hw_model::peek(EDPD_CAL_ACC_KERNEL3031_ACT_L) & 3u, (uint32_t)prog_.factorCode[30][0]);
}

TEST_F(PaprdAcc, BusySlowOrUnmappedCaptureFallsBack)
{
    struct row {
        uint32_t after;
        bool slow;
        bool mapped;
        uint32_t result;
    };
    const char *to = "HW ACCELERATOR TIME OUT! TRY pure SW post processing";
    // The wait succeeds when the done bit comes after 30 and gives up at 31. The slow-read row
    // fails although done comes after 1, so that bit alone forces the fallback.
    for (const row r : {row{30, false, true, 1},
                        row{31, false, true, 0},
                        row{hw_edpd_acc::NEVER, false, true, 0},
                        row{1, true, true, 0},
                        row{1, false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << r.after << " " << r.slow << " " << r.mapped);
        ASSERT_TRUE(hw_edpd_acc::install());
        hw_edpd_acc::done_after(r.after);
        hw_edpd_acc::slow_read(r.slow);
        const uint32_t m = log_records::mark();
        static uint8_t unmapped[64];
        EXPECT_EQ(phy_dev_MemDpdAccRun(&prog_, r.mapped ? (const void *)g_capture : unmapped), r.result);
        // A timeout logs the message once. An unmapped capture is turned down before the start, so
        // it leaves neither a message nor a start count.
        EXPECT_EQ(log_records::of(m, to).size(), (r.result == 0 && r.mapped) ? 1u : 0u);
        EXPECT_EQ(hw_edpd_acc::starts(), r.mapped ? 1u : 0u);
    }
    EXPECT_EQ(phy_dev_MemDpdAccRun(&prog_, nullptr), 0u);
}

TEST_F(PaprdAcc, ResultsAreSignExtendedWithImaginaryPartsNegated)
{
    // Real parts are negative up to entry 199. Odd entries get the imaginary part -2^54, the
    // lowest value 55 signed bits can hold.
    for (uint32_t e = 0; e < EDPD_CAL_ACC_ENTRIES; e++)
        hw_edpd_acc::result(e, (int64_t)e * 1000 - 200000, (e & 1) ? -((int64_t)1 << 54) : (int64_t)e);
    /* Bits above 54 set in the register are not part of the value. */
    hw_model::poke(EDPD_CAL_ACC_RESULT(3) + 4u, hw_model::peek(EDPD_CAL_ACC_RESULT(3) + 4u) | 0xFF800000u);
    phy_dev_MemDpdReadAccResults();
    const paprdLsWork *w = phy_paprd_ls();
    EXPECT_EQ(w->K, 32);
    // Entries 0 to 31 are the right-hand side, whose imaginary parts keep their sign. The negation
    // applies to the matrix entries checked further down.
    for (uint32_t i = 0; i < 32; i++) {
        EXPECT_EQ(w->b[i][0], (int64_t)i * 1000 - 200000) << i;
        EXPECT_EQ(w->b[i][1], (i & 1) ? -((int64_t)1 << 54) : (int64_t)i) << i;
    }
    /* Column order: (0,0) is entry 32, (1,0) 33, (31,0) 63, (1,1) 64. */
    struct row {
        uint32_t i, j, e;
    };
    for (const row r : {row{0, 0, 32}, row{1, 0, 33}, row{31, 0, 63}, row{1, 1, 64}, row{31, 31, 559}}) {
        // A holds the lower triangle packed by rows, while the entries arrive by columns. For
        // (31,31) the index is 31 * 32 / 2 + 31 = 527, the last of 528, and the entry is 32 + 527
        // = 559.
        const int64_t *a = w->A[r.i * (r.i + 1) / 2 + r.j];
        EXPECT_EQ(a[0], (int64_t)r.e * 1000 - 200000) << r.e;
        // For odd entries this is +2^54, which no longer fits in 55 signed bits, so the sign has
        // to be extended to 64 bits before the negation.
        EXPECT_EQ(a[1], -((r.e & 1) ? -((int64_t)1 << 54) : (int64_t)r.e)) << r.e;
    }
}

}  // namespace
