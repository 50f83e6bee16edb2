// The register-override table: its add, replace, remove and clear with
// their statuses and limits, and its entries applied by the PHY reset's
// two hooks as read-modify-writes in the register model, phase 0 before
// the reset and phase 1 after it.
#include <gtest/gtest.h>

#include <vector>

#include "chips/int/window.h"
#include "ftm/ftm_reg_override.h"
#include "ftm/ftm_regmem.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "phy/phyrf_steps.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hw_write_log.h"

namespace {

using words = std::vector<uint32_t>;

class FtmRegOverride : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        init();
        hw_model::write_log_clear();
    }
    static void reset()
    {
        phyrf_hdt_fields *f = phyrf_hdt_fields_get();
        ASSERT_NE(f->pre_reset, nullptr);
        ASSERT_NE(f->post_reset, nullptr);
        f->pre_reset(nullptr, f, 0);
        f->post_reset(nullptr, f, 0);
    }
};

TEST_F(FtmRegOverride, AddsReplaceAndRefuseAsTheyShould)
{
    struct row {
        const char *name;
        uint32_t addr, mask, flags, value;
        uint32_t status, count;
    };
    const row rows[] = {
        {"misaligned", 0x102, 0xFF, FTM_REG_OVR_ADD, 1, 4, 0},
        {"too high", 0x3F000000, 0xFF, FTM_REG_OVR_ADD, 1, 4, 0},
        {"the highest aligned", 0x3EFFFFFC, 0xFF, FTM_REG_OVR_ADD, 1, 0, 1},
        {"a new mask is a new entry", 0x3EFFFFFC, 0xF0, FTM_REG_OVR_ADD, 1, 0, 2},
        {"the same address and mask replaces", 0x3EFFFFFC, 0xFF, FTM_REG_OVR_ADD, 9, 0, 2},
        {"another phase is another entry", 0x3EFFFFFC, 0xFF, FTM_REG_OVR_ADD | FTM_REG_OVR_PHASE, 1, 0, 3},
        {"a remove of a misaligned address", 0x3EFFFFFA, 0xFF, 0, 0, 4, 3},
        {"a remove of no entry", 0x200, 0xFF, 0, 0, 0, 3},
        {"a remove", 0x3EFFFFFC, 0xF0, 0, 0, 0, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ftm_reg_override_set(r.addr, r.mask, r.flags, r.value), r.status);
        EXPECT_EQ(ftmRegOverrides.count, r.count);
    }
    EXPECT_EQ(ftmRegOverrides.entry[0].value, 9u);
    EXPECT_EQ(ftmRegOverrides.entry[1].addr, 0x3EFFFFFCu | FTM_REG_OVR_PHASE) << "later entries move down";
    /* Fill to 128: the 129th answers 8, a repeat still replaces. */
    for (uint32_t k = ftmRegOverrides.count; k < FTM_REG_OVR_ENTRIES; k++)
        ASSERT_EQ(ftm_reg_override_set(4 * k, 1, FTM_REG_OVR_ADD, 1), 0u) << k;
    EXPECT_EQ(ftm_reg_override_set(0x1000, 1, FTM_REG_OVR_ADD, 1), 8u);
    EXPECT_EQ(ftm_reg_override_set(0x3EFFFFFC, 0xFF, FTM_REG_OVR_ADD, 7), 0u);
    EXPECT_EQ(ftmRegOverrides.count, FTM_REG_OVR_ENTRIES);
    EXPECT_EQ(ftmRegOverrides.entry[0].value, 7u);
    EXPECT_EQ(ftm_reg_override_set(0, 0, FTM_REG_OVR_CLEAR_ALL, 0), 0u);
    EXPECT_EQ(ftmRegOverrides.count, 0u);
    EXPECT_EQ(phyrf_hdt_fields_get()->pre_reset, nullptr) << "no entries, no hooks";
}

/* Two entries on one register and one on another, through both address
 * forms: each reset writes the register once per entry, read-modify-write
 * at its window address, the phases in their order. */
TEST_F(FtmRegOverride, EachResetAppliesTheEntriesInTheRegisterModel)
{
    const uint32_t a = WLSX_BASE_ADDR + 0x100, b = WLSX_BASE_ADDR + 0x104;
    hwio_write(a, 0x12345678u);
    hwio_write(b, 0xFFFF0000u);
    ASSERT_EQ(ftm_reg_override_set(0x100, 0xFF, FTM_REG_OVR_ADD | FTM_REG_OVR_PHASE, 0x5A), 0u);
    ASSERT_EQ(ftm_reg_override_set(FTM_REG_ALIAS_BASE + 0x104, 0xF0F0, FTM_REG_OVR_ADD, 0x3030), 0u);
    ASSERT_EQ(ftm_reg_override_set(0x100, 0xF000, FTM_REG_OVR_ADD, 0xFFFF), 0u);
    /* Outside the window: kept, never reached. */
    ASSERT_EQ(ftm_reg_override_set(0x3EFFFFFC, 0xFF, FTM_REG_OVR_ADD, 1), 0u);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        hw_model::write_log_clear();
        hwio_write(a, 0x12345678u);
        hw_model::write_log_clear();
        reset();
        EXPECT_EQ(hw_write_log::writes_to(a), words({0x1234F678u, 0x1234F65Au})) << "phase 0 first";
        EXPECT_EQ(hw_write_log::writes_to(b), words({0xFFFF3030u}));
        EXPECT_EQ(hw_model::write_log().size(), 3u);
    }
}

}  // namespace
