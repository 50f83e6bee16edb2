// Pin control of the radio chip through the PCIe window: a configured pin
// reads back as the word that configured it, bit 12 follows the old bit 11,
// and disabling an output drives it low before the pin goes to its
// disabled setting.
#include <gtest/gtest.h>

#include "hw/hwio.h"
#include "pcie_radio/platform/pcie/pcie_tlmm.h"
#include "tests/support/pcie_chip.h"

using pcie_test::fixture;
using pcie_test::map_windows;

namespace {

uint32_t cfg_word(uint32_t func, uint32_t gpio, uint32_t out, uint32_t pull, uint32_t drive)
{
    return func | gpio << 4 | out << 14 | pull << 15 | drive << 17;
}
uint32_t cfg_off(uint32_t gpio) { return 0x03800000u + gpio * 0x1000u; }
uint32_t io_off(uint32_t gpio) { return 0x03800004u + gpio * 0x1000u; }

struct PcieTlmm : fixture {
    void SetUp() override
    {
        fixture::SetUp();
        map_windows(0);
    }
};

TEST_F(PcieTlmm, ReadingAConfiguredPinRebuildsEveryField)
{
    const uint32_t words[] = {
        cfg_word(0, 0, 0, 0, 0),
        cfg_word(15, 1, 1, 3, 7),
        cfg_word(5, 57, 0, 2, 3),
        cfg_word(9, 800, 1, 1, 4),
        cfg_word(1, 300, 0, 3, 1),
    };
    for (uint32_t w : words) {
        SCOPED_TRACE(testing::Message() << std::hex << w);
        ASSERT_EQ(tlmm_config_pin(w, 1), 0);
        EXPECT_EQ(tlmm_read_config(tlmm_gpio_number(w)), w);
    }
    // The register layout as the chip sees it: pull, function, drive, direction.
    EXPECT_EQ(hw_chip::reg_read(cfg_off(1)), 3u | 15u << 2 | 7u << 6 | 1u << 9);
}

TEST_F(PcieTlmm, Bit12ComesFromTheOldBit11)
{
    hw_chip::reg_write(cfg_off(12), 1u << 11);
    ASSERT_EQ(tlmm_config_pin(cfg_word(2, 12, 0, 1, 0), 1), 0);
    EXPECT_EQ(hw_chip::reg_read(cfg_off(12)), 1u | 2u << 2 | 1u << 12);
    // Bit 11 is now clear: the next configuration clears bit 12.
    ASSERT_EQ(tlmm_config_pin(cfg_word(2, 12, 0, 1, 0), 1), 0);
    EXPECT_EQ(hw_chip::reg_read(cfg_off(12)), 1u | 2u << 2);
}

TEST_F(PcieTlmm, DisablingAnOutputDrivesItLowThenWritesTheDisabledSetting)
{
    uint32_t out = cfg_word(3, 40, 1, 0, 2);
    ASSERT_EQ(tlmm_config_pin(out, 1), 0);
    ASSERT_EQ(tlmm_drive_pin(out, 1), 0);
    EXPECT_EQ(hw_chip::reg_read(io_off(40)), 2u);
    EXPECT_EQ(tlmm_read_output(40), 1u);
    hw_chip::reg_write(cfg_off(40), hw_chip::reg_read(cfg_off(40)) | 1u << 11);
    hw_model::write_log_clear();
    ASSERT_EQ(tlmm_config_pin(out, 0), 0);
    auto log = hw_model::write_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (hw_model::hw_write{pcie_axi_base + io_off(40), 0}));
    EXPECT_EQ(log[1], (hw_model::hw_write{pcie_axi_base + cfg_off(40), 5u | 1u << 12}));
    // An input is not driven first.
    hw_model::write_log_clear();
    ASSERT_EQ(tlmm_config_pin(cfg_word(3, 41, 0, 0, 2), 0), 0);
    log = hw_model::write_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (hw_model::hw_write{pcie_axi_base + cfg_off(41), 5u}));
}

TEST_F(PcieTlmm, ListsAndInputs)
{
    const uint32_t list[] = {cfg_word(1, 7, 1, 0, 0), cfg_word(1, 8, 1, 0, 0)};
    EXPECT_EQ(tlmm_config_pin_list(nullptr, 2, 1), -1);
    EXPECT_EQ(tlmm_drive_pin_list(nullptr, 2, 1), -1);
    EXPECT_EQ(tlmm_config_pin_list(list, 0, 1), 0);
    EXPECT_EQ(hw_chip::reg_read(cfg_off(7)), 0u) << "count 0 does nothing";
    ASSERT_EQ(tlmm_config_pin_list(list, 2, 1), 0);
    ASSERT_EQ(tlmm_drive_pin_list(list, 2, 1), 0);
    EXPECT_EQ(hw_chip::reg_read(io_off(7)), 2u);
    EXPECT_EQ(hw_chip::reg_read(io_off(8)), 2u);
    ASSERT_EQ(tlmm_drive_pin_list(list, 2, 0), 0);
    EXPECT_EQ(hw_chip::reg_read(io_off(8)), 0u);
    hw_chip::reg_write(io_off(9), 1);
    EXPECT_EQ(tlmm_read_input(cfg_word(0, 9, 0, 0, 0)), 1u);
    EXPECT_EQ(tlmm_read_output(9), 0u);
}

}  // namespace
