/*
 * The PCIe-attached radio chip of the PCIe-radio image: its register file
 * and the memory it reaches by DMA.
 *
 * The chip's registers are the 32-bit words at chip offsets 0 to
 * 0x03FFFFFF; on the bus the chip answers at 0x10_0000_0000 + offset.  The
 * root domain lets an image map two parts of that space as PCIe windows per
 * root port (the regions "PCIE_<n>_AXI_BASE_0" and "PCIE_<n>_AXI_BASE_2");
 * the image then reaches register X through hwio at its window base + X.
 * The DDR that the image lends the chip is the physical pool "WLAN_SRAM",
 * physical addresses 0x4BE00000 to 0x4FFFFFFF.
 *
 * Both live in shared-memory files, so that another process (the chip's
 * own always-on core, a test) maps the same registers and memory: with
 * KORA_SHM_GROUP set the files are named after the group, else they are
 * private to the process.  Register words are read and written atomically,
 * read-modify-write included.  The boot interface through which the chip
 * takes its always-on core's program, and the MSIs it raises, are
 * hw_chip_bhi.h.
 */
#pragma once

#include <cstdint>

namespace hw_chip {

constexpr uint32_t REG_SPACE = 0x04000000u;
constexpr uint64_t REG_BUS = 0x1000000000ull;
constexpr uint64_t SRAM_PHYS = 0x4BE00000ull;
constexpr uint32_t SRAM_SIZE = 0x04200000u;

/* The windows of root port n (0 to 2): region 0 covers chip offsets 0 to
 * 0x03B20FFF, region 2 chip offsets 0x03B40000 to 0x03FFFFFF; the range
 * between them is no window. */
constexpr uint32_t WINDOW0_BYTES = 0x03B21000u;
constexpr uint32_t WINDOW2_OFFSET = 0x03B40000u;
constexpr uint32_t WINDOW2_BYTES = 0x004C0000u;

/* The chip's identity registers (chip offsets) and the values a fresh
 * register file starts with. */
constexpr uint32_t HWREVNUM = 0x01E21010u;
constexpr uint32_t SOC_HW_VERSION = 0x01E21000u;
constexpr uint32_t HWREVNUM_RESET = 0x20126E1u;
constexpr uint32_t SOC_HW_VERSION_RESET = 0x40170201u;

/* The pin controller: configuration register of GPIO g at TLMM_BASE +
 * g x TLMM_STEP, its input/output register 4 bytes after it. */
constexpr uint32_t TLMM_BASE = 0x03800000u;
constexpr uint32_t TLMM_STEP = 0x1000u;

/* Opens the register file and the memory and registers the windows and
 * "WLAN_SRAM" with the runtime's named regions.  Idempotent; false when a
 * file cannot be had. */
bool install();

/* Every register back to its power-on value: 0, the identity registers
 * their reset values (the register file as a fresh install finds it). */
void reset_registers();

uint32_t reg_read(uint32_t offset);
void reg_write(uint32_t offset, uint32_t value);
/* Sets the bits of mask to value's, atomically; returns the new word. */
uint32_t reg_write_masked(uint32_t offset, uint32_t mask, uint32_t value);

/* The descriptors of the register file and of the memory (-1 before a
 * successful install), for the chip's own cores' processes. */
int reg_fd();
int sram_fd();

/* The chip's view of len bytes of "WLAN_SRAM" at physical address pa, or
 * null when the range is not inside it. */
uint8_t *sram(uint64_t pa, uint32_t len);

}  // namespace hw_chip
