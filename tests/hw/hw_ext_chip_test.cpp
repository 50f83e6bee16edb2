// The attached chip model: an access at V + x reaches the integrated
// block at its offset, the attached-only areas and the PCIe window are its
// own storage, every access is logged in order, the strict mode counts
// each access outside the chip's space, its window and the host's own
// blocks, and the version field takes a value only in an armed cycle.
#include <gtest/gtest.h>

#include "chips/ext/regs.h"
#include "chips/int/window.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace hw_ext_chip_test {

constexpr uint32_t k_v = 0x6A000000u, k_w = 0x18000000u;

struct ExtChip : ::testing::Test {
    void SetUp() override
    {
        hw_ext::uninstall();
        hw_model::reset();
        hw_ext::slot_cfg c;
        c.v = k_v;
        c.p = 0x7A000000ull;
        c.window = k_w;
        c.strict = true;
        c.reserve = false;
        std::string why;
        ASSERT_TRUE(hw_ext::install(c, &why)) << why;
    }
    void TearDown() override
    {
        hw_ext::uninstall();
        hw_model::reset();
    }
};

TEST_F(ExtChip, EachRangeReachesWhatServesIt)
{
    struct row {
        const char *name;
        uint32_t addr;
        bool outside;
    };
    const row rows[] = {
        {"integrated block at V", k_v + 0xA0040u, false},
        {"attached-only area", k_v + EXT_EFUSE_OFS, false},
        {"last word of the space", k_v + EXT_REG_SPACE_SIZE - 4, false},
        {"PCIe window", k_w + EXT_PCIE_BOOT_MARKER, false},
        {"host memory window", 0xB0000100u, false},
        {"just past the space", k_v + EXT_REG_SPACE_SIZE, true},
        {"the clock controller", 0xA1800000u, true},
        {"the bus address", 0x7A000040u, true},
    };
    uint32_t outside = 0;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_ext::log_clear();
        hwio_write(r.addr, 0x1234u);
        EXPECT_EQ(hwio_read(r.addr), 0x1234u);
        const std::vector<hw_ext::access> log = hw_ext::log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_TRUE(log[0].write);
        EXPECT_EQ(log[0].addr, r.addr);
        EXPECT_FALSE(log[1].write);
        outside += r.outside ? 2 : 0;
        EXPECT_EQ(hw_ext::violations(), outside);
    }
    // The integrated model holds V + x at its own address.
    EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + 0xA0040u), 0x1234u);
    EXPECT_EQ(hw_ext::space_peek(EXT_EFUSE_OFS), 0x1234u);
    EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_BOOT_MARKER), 0x1234u);
}

TEST_F(ExtChip, ThePhyAreaIsTheChipsOwnWithItsReadBackWords)
{
    const uint32_t phy = k_v + EXT_PHY_HW_OFS;
    // Words of the area are kept as written, not in the integrated model.
    hwio_write(phy + 0x2D6000u, 0xABCDu);
    EXPECT_EQ(hwio_read(phy + 0x2D6000u), 0xABCDu);
    EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + EXT_PHY_HW_OFS + 0x2D6000u), 0u);
    hwio_write_masked(phy + 0x2D6000u, 0xFF00u, 0x1200u);
    EXPECT_EQ(hw_ext::phy_peek(0x2D6000u), 0x12CDu);
    // The defaults: a valid 153.6 MHz reference and the supported module.
    EXPECT_EQ(hwio_read(phy + hw_ext::PHY_REFCLK_STATUS), 0xFu);
    EXPECT_EQ(hwio_read(phy + hw_ext::PHY_CHIP_VERSION), hw_ext::PHY_CHIP_VERSION_DEFAULT);
    struct row {
        uint32_t cmd, answer;
    };
    for (const row &r : {row{0x8C000020u, 8u}, row{0x8C000021u, 2u << 4}, row{0x8C000022u, 0u}}) {
        hwio_write(phy + hw_ext::PHY_FEM_CMD, r.cmd);
        EXPECT_EQ(hwio_read(phy + hw_ext::PHY_FEM_READ), r.answer) << r.cmd;
    }
    hw_ext::phy_fem_ids_set(3, 9);
    hwio_write(phy + hw_ext::PHY_FEM_CMD, 0x8C000021u);
    EXPECT_EQ(hwio_read(phy + hw_ext::PHY_FEM_READ), 9u << 4);
    hw_ext::phy_refclk_set(0xB);
    EXPECT_EQ(hwio_read(phy + hw_ext::PHY_REFCLK_STATUS), 0xBu);
    // Every access is logged, and none counts as outside.
    hw_ext::log_clear();
    hwio_write(phy + 0x10u, 1u);
    (void)hwio_read(phy + 0x10u);
    ASSERT_EQ(hw_ext::log().size(), 2u);
    EXPECT_EQ(hw_ext::log()[0].addr, phy + 0x10u);
    EXPECT_EQ(hw_ext::violations(), 0u);
}

TEST_F(ExtChip, TheVersionFieldTakesAValueOnlyInAnArmedCycle)
{
    hw_ext::window_poke(EXT_PCIE_BDF_VER, 0x11u);
    hwio_write(k_w + EXT_PCIE_BDF_VER, 0x22u);
    EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_BDF_VER), 0x11u);
    EXPECT_EQ(hwio_read(k_w + EXT_PCIE_PROG_STATUS), 0u);
    hwio_write(k_w + EXT_PCIE_PROG_ENABLE, EXT_PCIE_PROG_ENABLE_BIT);
    hwio_write(k_w + EXT_PCIE_PROG_CMD, EXT_PCIE_PROG_CMD_START);
    hwio_write(k_w + EXT_PCIE_PROG_CFG,
               EXT_PCIE_PROG_CFG_LOW_ARMED | EXT_PCIE_PROG_CFG_MID_ARMED << 8 | EXT_PCIE_PROG_CFG_ARM_BIT);
    hwio_write(k_w + EXT_PCIE_BDF_VER, 0x33u);
    EXPECT_EQ(hw_ext::window_peek(EXT_PCIE_BDF_VER), 0x33u);
    EXPECT_EQ(hwio_read(k_w + EXT_PCIE_PROG_STATUS), EXT_PCIE_PROG_DONE_BIT);
}

TEST(ExtChipInstall, APlacementThatCannotServeIsRefused)
{
    struct row {
        const char *name;
        uint32_t v, w;
    };
    const row rows[] = {
        {"no address", 0, k_w},
        {"not a page", k_v + 4, k_w},
        {"over the integrated window", WLSX_BASE_ADDR, k_w},
        {"the window inside the space", k_v, k_v + 0x1000},
        {"past the 32-bit space", 0xFF000000u, k_w},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        hw_ext::slot_cfg c;
        c.v = r.v;
        c.window = r.w;
        c.reserve = false;
        std::string why;
        EXPECT_FALSE(hw_ext::install(c, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(hw_ext::installed());
    }
}

}  // namespace hw_ext_chip_test
