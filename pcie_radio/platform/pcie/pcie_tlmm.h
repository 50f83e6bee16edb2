/*
 * Pin control of the radio chip (TLMM): the hardware layer under the GPIO
 * driver, writing the chip's pin registers through the PCIe window.
 *
 * A pin configuration word: bits 0-3 function, bits 4-13 GPIO number, bit
 * 14 direction (1 output), bits 15-16 pull, bits 17-19 drive strength.
 * Every operation returns 0 on success and -1 for a null list.
 */
#pragma once

#include <cstdint>

/* Configuration register of GPIO g at chip offset PCIE_TLMM_CFG + g x
 * PCIE_TLMM_STEP, its input/output register at PCIE_TLMM_IO + g x PCIE_TLMM_STEP. */
#define PCIE_TLMM_CFG 0x03800000u
#define PCIE_TLMM_IO 0x03800004u
#define PCIE_TLMM_STEP 0x1000u

int tlmm_config_pin(uint32_t cfg, uint32_t enable);
int tlmm_config_pin_list(const uint32_t *list, uint32_t count, uint32_t enable);
/* Writes 2 (high) or 0 (low) to the pin's input/output register. */
int tlmm_drive_pin(uint32_t cfg, uint32_t high);
int tlmm_drive_pin_list(const uint32_t *list, uint32_t count, uint32_t high);
/* Bit 0 of the pin's input/output register. */
uint32_t tlmm_read_input(uint32_t cfg);
/* Bit 1 of GPIO gpio's input/output register. */
uint32_t tlmm_read_output(uint32_t gpio);
/* The configuration word rebuilt from GPIO gpio's configuration register. */
uint32_t tlmm_read_config(uint32_t gpio);
uint32_t tlmm_gpio_number(uint32_t cfg);
