// The WHAL tests' 0x507 group (see tests/support/phyrf_bb_cmd507_double.h).
#include "tests/support/phyrf_bb_cmd507_double.h"

#include <gtest/gtest.h>

#include "phy/phyrf_bb.h"

namespace {

phyrf_bb_cmd507_rec g_cmd507;

/* Each test starts with nothing asked, whatever the test before it ran. */
class cmd507_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { g_cmd507 = {}; }
};

const bool g_cmd507_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new cmd507_reset);
    return true;
}();

}  // namespace

void hcaBbCmdSel_reset_507(phyrf_phy_ctx *phy, uint32_t value, uint32_t kind)
{
    g_cmd507.calls++;
    g_cmd507.phy = phy;
    g_cmd507.value = value;
    g_cmd507.kind = kind;
}

const phyrf_bb_cmd507_rec *phyrf_bb_cmd507_get(void) { return &g_cmd507; }
