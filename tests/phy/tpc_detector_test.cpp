// Each chain's power detector as the chip layer reads it from the TPC
// block: the PDADC readings of the chains of a mask in the order the RF
// side gives them, and the chain's GLUT offset word as its closed-loop
// error register holds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hw/hw_phy_tpc.h"
#include "phy/phydev_glut.h"
#include "tests/support/phydev_rig.h"

namespace {

class TpcDetector : public phydev_rig::fixture {
protected:
    phydev_rig::input in_;
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        ASSERT_TRUE(hw_phy_tpc::detector_install());
    }
    void TearDown() override
    {
        hw_phy_tpc::uninstall();
        unsetenv("HW_TPC_PDADC");
        unsetenv("HW_TPC_GLUT");
        phydev_rig::fixture::TearDown();
    }
    /* One read of the mask's chains; 0xEE marks entries left alone. */
    std::vector<int> read(uint32_t mask)
    {
        uint8_t out[2] = {0xEE, 0xEE};
        const uint32_t n = phyTpcReadPdadc_ravelx(&in_.in, mask, out);
        return {(int)n, out[0], out[1]};
    }
};

TEST_F(TpcDetector, EachReadTakesTheChainsNextReadingAndTheLastRepeats)
{
    hw_phy_tpc::pdadc_script(0, {120, 160, 210});
    hw_phy_tpc::pdadc_script(1, {90});
    const struct {
        uint32_t mask;
        std::vector<int> want; /* count, chain 0, chain 1 */
    } rows[] = {
        {1, {1, 120, 0xEE}},
        {3, {2, 160, 90}},
        {2, {1, 0xEE, 90}},
        {1, {1, 210, 0xEE}},
        {1, {1, 210, 0xEE}},
        /* Chains past the two are not read. */
        {0xC, {0, 0xEE, 0xEE}},
    };
    for (const auto &r : rows)
        EXPECT_EQ(read(r.mask), r.want) << "mask " << r.mask;
    EXPECT_EQ(hw_phy_tpc::pdadc_reads(0), 4u);
    EXPECT_EQ(hw_phy_tpc::pdadc_reads(1), 2u);
}

TEST_F(TpcDetector, AChainWithoutReadingsReadsZeroAndANewScriptStartsOver)
{
    EXPECT_EQ(read(3), (std::vector<int>{2, 0, 0}));
    hw_phy_tpc::pdadc_script(0, {7, 8});
    EXPECT_EQ(read(1)[1], 7);
    hw_phy_tpc::pdadc_script(0, {9});
    EXPECT_EQ(read(1)[1], 9);
}

TEST_F(TpcDetector, TheGlutWordIsTheClosedLoopErrorsRawTenBits)
{
    for (uint16_t w : {0, 1, 508, 512, 1020, 1023}) {
        hw_phy_tpc::glut_word(0, w);
        hw_phy_tpc::glut_word(1, (uint16_t)(1023 - w));
        EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 0), w);
        EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 1), 1023 - w);
    }
    /* Bits beyond the ten are the register's own. */
    hw_phy_tpc::glut_word(0, 0xFFFF);
    EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 0), 1023);
    EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 2), 0);
    EXPECT_EQ(phyTpcGlutWord_ravelx(nullptr, 0), 0);
}

TEST_F(TpcDetector, TheImagesReadingsComeFromItsEnvironment)
{
    const struct {
        const char *pdadc, *glut;
        bool ok;
        std::vector<int> first, second; /* two reads of both chains */
    } rows[] = {
        {"100,140", "1020,508", true, {2, 100, 100}, {2, 140, 140}},
        {"100,140;60", nullptr, true, {2, 100, 60}, {2, 140, 60}},
        {"0x20", nullptr, true, {2, 32, 32}, {2, 32, 32}},
        {"256", nullptr, false, {2, 0, 0}, {2, 0, 0}},
        {"100,,140", nullptr, false, {2, 0, 0}, {2, 0, 0}},
        {"100,", nullptr, false, {2, 0, 0}, {2, 0, 0}},
        {"100", "1024", false, {2, 0, 0}, {2, 0, 0}},
        {"100", "1,2,3", false, {2, 0, 0}, {2, 0, 0}},
    };
    for (const auto &r : rows) {
        ASSERT_TRUE(hw_phy_tpc::detector_install());
        setenv("HW_TPC_PDADC", r.pdadc, 1);
        if (r.glut != nullptr)
            setenv("HW_TPC_GLUT", r.glut, 1);
        else
            unsetenv("HW_TPC_GLUT");
        EXPECT_EQ(hw_phy_tpc::from_env(), r.ok) << r.pdadc;
        EXPECT_EQ(read(3), r.first) << r.pdadc;
        EXPECT_EQ(read(3), r.second) << r.pdadc;
        if (r.ok && r.glut != nullptr) {
            EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 0), 1020);
            EXPECT_EQ(phyTpcGlutWord_ravelx(&in_.in, 1), 508);
        }
        hw_phy_tpc::uninstall();
    }
}

}  // namespace
