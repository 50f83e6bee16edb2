// The PHY tests' cal DB look-ups (see tests/support/phyrf_caldb_lookup_double.h).
#include "tests/support/phyrf_caldb_lookup_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_caldb.h"

namespace {

// Answers the cal DB look-ups from three file-level variables: the final case to report, a flag
// that hides the entries and a log of validity reports. With the flag clear, the pointer look-ups
// pass through to the phyrf_caldb entry functions; with it set they give null pointers. Tests
// steer this through the setters at the end.
uint32_t g_final_case = 1;
uint32_t g_hidden;
std::vector<uint8_t> g_fcs_valids;

/* Each test starts as the image does, whatever the test before it set. */
class caldb_lookup_reset : public ::testing::EmptyTestEventListener {
    // Fires before the fixture is constructed, so a value that SetUp sets still holds in the test
    // body.
    void OnTestStart(const ::testing::TestInfo &) override
    {
        g_final_case = 1;
        g_hidden = 0;
        g_fcs_valids.clear();
    }
};

// Runs during static initialisation, ahead of any test. The listener list owns the appended
// object.
const bool g_caldb_lookup_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new caldb_lookup_reset);
    return true;
}();

}  // namespace

uint32_t phyrf_caldb_GetFinalCase(phyrf_phy_ctx *phy, uint32_t rx_mask, uint32_t *result, uint32_t cal_type)
{
    (void)phy, (void)rx_mask, (void)cal_type;
    if (result != nullptr)
        *result = g_final_case;
    return g_final_case;
}

uint16_t *getTablePtrAdc(phyrf_phy_ctx *phy, uint32_t chain)
{
    (void)phy;
    return g_hidden != 0 ? nullptr : phyrf_caldb_adc_entry(chain);
}

uint8_t *getTablePtrDac(phyrf_phy_ctx *phy, uint32_t chain)
{
    (void)phy;
    return g_hidden != 0 ? nullptr : phyrf_caldb_dac_entry(chain);
}

void phyrf_caldb_GetCombTablePtrs(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx, phyrf_caldb_comb_ptrs *out)
{
    (void)phy;
    if (out == nullptr)
        return;
    *out = g_hidden != 0 ? phyrf_caldb_comb_ptrs{nullptr, nullptr, nullptr} : phyrf_caldb_comb_entries(chain, tbl_idx);
}

uint16_t *getTablePtrRxdco(phyrf_phy_ctx *phy, uint32_t chain, uint32_t tbl_idx)
{
    (void)phy;
    return g_hidden != 0 ? nullptr : phyrf_caldb_rxdco_entry(chain, tbl_idx);
}

void ValidateRxdcoCurChSwForFCS(phyrf_phy_ctx *phy, uint32_t rx_mask, uint8_t valid)
{
    (void)phy, (void)rx_mask;
    // Reports pile up within a test, so callers note the size before a run.
    g_fcs_valids.push_back(valid);
}

void phyrf_caldb_final_case_set(uint32_t fc) { g_final_case = fc; }
void phyrf_caldb_entries_hide(uint32_t hide) { g_hidden = hide; }
const std::vector<uint8_t> &phyrf_caldb_fcs_valids(void) { return g_fcs_valids; }
