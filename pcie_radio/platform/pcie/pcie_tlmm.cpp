/*
 * Pin control of the radio chip (see pcie_tlmm.h).
 *
 * Called by the GPIO driver of the core services, which serialises its
 * calls: this layer takes no lock of its own.  A configuration keeps bit 12
 * of the register equal to the register's old bit 11, as the hardware
 * expects; disabling an output pin first drives it low.  The GPIO number
 * of a word is 10 bits, so every register lies inside the chip's window.
 */
#include "pcie_radio/platform/pcie/pcie_tlmm.h"

#include "hw/hwio.h"
#include "platform/pcie/pcie_osal.h"

namespace {

constexpr uint32_t k_output = 1u << 14;
/* Disabled: pull 1, function 1, drive 0, input. */
constexpr uint32_t k_disabled = 5;

uint32_t bits(uint32_t v, uint32_t lo, uint32_t n) { return (v >> lo) & ((1u << n) - 1); }

uint32_t cfg_reg(uint32_t gpio) { return pcie_axi_base + PCIE_TLMM_CFG + gpio * PCIE_TLMM_STEP; }
uint32_t io_reg(uint32_t gpio) { return pcie_axi_base + PCIE_TLMM_IO + gpio * PCIE_TLMM_STEP; }

/* Bit 12 of a new configuration value: the register's old bit 11. */
uint32_t kept_bit12(uint32_t gpio) { return bits(hwio_read(cfg_reg(gpio)), 11, 1) << 12; }

}  // namespace

uint32_t tlmm_gpio_number(uint32_t cfg) { return bits(cfg, 4, 10); }

int tlmm_config_pin(uint32_t cfg, uint32_t enable)
{
    uint32_t gpio = tlmm_gpio_number(cfg);
    if (enable == 1) {
        uint32_t v = bits(cfg, 15, 2) | bits(cfg, 0, 4) << 2 | bits(cfg, 17, 3) << 6 | bits(cfg, 14, 1) << 9;
        hwio_write(cfg_reg(gpio), v | kept_bit12(gpio));
        return 0;
    }
    if (cfg & k_output)
        hwio_write(io_reg(gpio), 0);
    hwio_write(cfg_reg(gpio), k_disabled | kept_bit12(gpio));
    return 0;
}

int tlmm_config_pin_list(const uint32_t *list, uint32_t count, uint32_t enable)
{
    if (list == nullptr)
        return -1;
    for (uint32_t i = 0; i < count; i++)
        tlmm_config_pin(list[i], enable);
    return 0;
}

int tlmm_drive_pin(uint32_t cfg, uint32_t high)
{
    hwio_write(io_reg(tlmm_gpio_number(cfg)), high ? 2u : 0u);
    return 0;
}

int tlmm_drive_pin_list(const uint32_t *list, uint32_t count, uint32_t high)
{
    if (list == nullptr)
        return -1;
    for (uint32_t i = 0; i < count; i++)
        tlmm_drive_pin(list[i], high);
    return 0;
}

uint32_t tlmm_read_input(uint32_t cfg) { return hwio_read(io_reg(tlmm_gpio_number(cfg))) & 1u; }

uint32_t tlmm_read_output(uint32_t gpio) { return bits(hwio_read(io_reg(gpio & 0x3FFu)), 1, 1); }

uint32_t tlmm_read_config(uint32_t gpio)
{
    gpio &= 0x3FFu;
    uint32_t r = hwio_read(cfg_reg(gpio));
    return bits(r, 2, 4) | gpio << 4 | bits(r, 9, 1) << 14 | bits(r, 0, 2) << 15 | bits(r, 6, 3) << 17;
}
