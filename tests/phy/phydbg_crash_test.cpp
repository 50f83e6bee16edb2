/*
 * The debug sub-component's crash dump of the PHYDBG banks: bank size by
 * the chip version, banks by the split mode, and the capacity it needs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "phy/hca_HwComponentBb_debug.h"
#include "phy/phyrf_crash.h"
#include "rootpd/chipinfo.h"
#include "tests/support/phydev_rig.h"

namespace {

class PhydbgCrashTest : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        saved_ = *phyDevGetGlobalInput();
        phyInput *g = phyDevGetGlobalInput();
        g->phyId = 0;
        phyWr32(g->phyBase, PHY0_BASE);
        phy_.regs = PHY0_BASE;
        for (uint32_t b = 0; b < hw_phy_regs::CAP_CHAINS; b++)
            for (uint32_t e = 0; e < hw_phy_regs::CAP_ENTRIES; e++)
                hw_phy_regs::cap_entry_set(b, e, b << 24 | e, 0xC0DE0000u | b);
    }
    void TearDown() override
    {
        *phyDevGetGlobalInput() = saved_;
        g_phydbg_split_mode = 0;
        rootpd_chipinfo_reset();
        phydev_rig::fixture::TearDown();
    }
    phyInput saved_{};
    phyrf_phy_ctx phy_{};
};

TEST_F(PhydbgCrashTest, BanksAndBankSizeFollowSplitModeAndChipVersion)
{
    struct row {
        uint32_t version;
        uint8_t split;
        uint32_t bank, banks;
    };
    for (const row r : {row{2, 0, 8192, 4}, row{2, 1, 8192, 2}, row{0, 0, 16384, 4}, row{2, 9, 8192, 4}}) {
        SCOPED_TRACE(std::to_string(r.version) + "/" + std::to_string(r.split));
        rootpd_chipinfo_set_result(272, (int)r.version);
        g_phydbg_split_mode = r.split;
        std::vector<uint8_t> dst(0x10000, 0xEE);
        uint32_t out = 0;
        const uint32_t flags = debugCrashDump(&phy_, dst.data(), (uint32_t)dst.size(), &out);
        EXPECT_EQ(out, r.bank * r.banks);
        EXPECT_EQ(flags, 1u | (((1u << r.banks) - 1u) << 1));
        for (uint32_t b = 0; b < r.banks; b++) {
            EXPECT_EQ(phyRd32(&dst[b * r.bank + 8 * 700]), b << 24 | 700u);
            EXPECT_EQ(phyRd32(&dst[b * r.bank + 8 * 700 + 4]), 0xC0DE0000u | b);
            if (r.bank > 8192)
                EXPECT_EQ(phyRd32(&dst[b * r.bank + 8192]), 0u) << "the rest of a large bank is zero";
        }
        if (r.bank * r.banks < dst.size())
            EXPECT_EQ(dst[r.bank * r.banks], 0xEEu) << "nothing past the banks";
    }
}

TEST_F(PhydbgCrashTest, EntryTooSmallOrNoPhyDumpsNothing)
{
    rootpd_chipinfo_set_result(272, 2);
    std::vector<uint8_t> dst(32767, 0xEE);
    uint32_t out = 7;
    EXPECT_EQ(debugCrashDump(&phy_, dst.data(), (uint32_t)dst.size(), &out), 0u);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(dst[0], 0xEEu);
    EXPECT_EQ(debugCrashDump(nullptr, dst.data(), (uint32_t)dst.size(), &out), 0u);
    /* The platform's capture dump: the length becomes the dump's. */
    std::vector<uint8_t> big(0x10000, 0xEE);
    uint32_t len = (uint32_t)big.size();
    EXPECT_EQ(phyrf_debug_capture_dump(&phy_, big.data(), &len), 0);
    EXPECT_EQ(len, 32768u);
    len = (uint32_t)dst.size();
    EXPECT_EQ(phyrf_debug_capture_dump(&phy_, dst.data(), &len), -1);
}

}  // namespace
