/*
 * The integrated chip: the fixed windows of its address space.
 *
 * The image reserves these windows at start, before any thread runs; the
 * register blocks in them are reached only through hwio.  Every register of
 * the chip headers is a block base in the WLSX window plus an offset, and
 * every block base is WLSX_BASE_ADDR plus the block's offset, so the window
 * base is the one place where the chip's register space is located.
 *
 * The integrated image sees its radio's registers at the fixed window
 * below.  An image that runs the same program on an attached chip finds the
 * chip's register space at a run-time address instead; hwio relocates the
 * window to it (hwio_set_window in hw/hwio.h), so these constants stay the
 * integrated chip's and an access compiles once for both.
 *
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

/* The WLSX window: every register block of the radio subsystem, CMEM, the
 * PHY memory and the copy engines. */
constexpr uint32_t WLSX_BASE_ADDR = 0xE5000000u;
constexpr uint32_t WLSX_SIZE = 0x1100000u;

/* The clock controller's window and the DPD calibration accumulator. */
constexpr uint32_t GCC_CLK_CTL_REG_BASE_ADDR = 0xA1800000u;
constexpr uint32_t GCC_CLK_CTL_REG_SIZE = 0x100000u;
constexpr uint32_t EDPD_CAL_ACC_BASE_ADDR = 0xA0058000u;
constexpr uint32_t EDPD_CAL_ACC_SIZE = 0x8000u;

/* The copy engines' descriptor regions: one step per domain. */
constexpr uint32_t NONSECURE_CE_REGION = 0x4C0E0000u;
constexpr uint32_t SECURE_CE_REGION = 0x4C110000u;
constexpr uint32_t CE_REGION_STEP = 0x10000u;
