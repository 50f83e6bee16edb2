/*
 * The integrated chip: the eDPD calibration accelerator, a register block
 * in its reserved window.  It reads the capture buffer by the bus address
 * in CTRL_0_L and leaves the kernel correlation in the result memory.
 * Constants only: the firmware and the hardware model include this header
 * alike.
 */
#pragma once

#include <cstdint>

constexpr uint32_t EDPD_CAL_ACC_BASE = 0xA0058000u;
constexpr uint32_t EDPD_CAL_ACC_CTRL_0_L = EDPD_CAL_ACC_BASE + 0x00u;
constexpr uint32_t EDPD_CAL_ACC_CTRL_0_U = EDPD_CAL_ACC_BASE + 0x04u;
constexpr uint32_t EDPD_CAL_ACC_CTRL_1_L = EDPD_CAL_ACC_BASE + 0x08u;
constexpr uint32_t EDPD_CAL_ACC_STATUS_L = EDPD_CAL_ACC_BASE + 0x10u;
constexpr uint32_t EDPD_CAL_ACC_DC_CTRL_L = EDPD_CAL_ACC_BASE + 0x18u;
constexpr uint32_t EDPD_CAL_ACC_RXIQ_CTRL0_L = EDPD_CAL_ACC_BASE + 0x20u;
constexpr uint32_t EDPD_CAL_ACC_RXIQ_CTRL0_U = EDPD_CAL_ACC_BASE + 0x24u;
constexpr uint32_t EDPD_CAL_ACC_RXIQ_CTRL1_L = EDPD_CAL_ACC_BASE + 0x28u;
constexpr uint32_t EDPD_CAL_ACC_RXIQ_CTRL1_U = EDPD_CAL_ACC_BASE + 0x2Cu;
constexpr uint32_t EDPD_CAL_ACC_BASE_DLY_CTRL_L = EDPD_CAL_ACC_BASE + 0x30u;
constexpr uint32_t EDPD_CAL_ACC_BASE_DLY_CTRL_U = EDPD_CAL_ACC_BASE + 0x34u;
constexpr uint32_t EDPD_CAL_ACC_KERNEL_IDX(uint32_t p) { return EDPD_CAL_ACC_BASE + 0x38u + 8u * p; }
constexpr uint32_t EDPD_CAL_ACC_KERNEL_ACT(uint32_t p) { return EDPD_CAL_ACC_BASE + 0x78u + 8u * p; }
constexpr uint32_t EDPD_CAL_ACC_KERNEL3031_ACT_L = EDPD_CAL_ACC_BASE + 0xA0u;
constexpr uint32_t EDPD_CAL_ACC_RESULT(uint32_t e) { return EDPD_CAL_ACC_BASE + 0xB0u + 16u * e; }
constexpr uint32_t EDPD_CAL_ACC_DBG_CTRL_L = EDPD_CAL_ACC_BASE + 0x2488u;
constexpr uint32_t EDPD_CAL_ACC_ENTRIES = 560u;
/* CTRL_1_L bit 1 starts; STATUS_L bit 8 done, bit 0 the memory read was slow. */
constexpr uint32_t EDPD_CAL_ACC_ACTIVE = 1u << 1;
constexpr uint32_t EDPD_CAL_ACC_DONE = 1u << 8;
constexpr uint32_t EDPD_CAL_ACC_SLOW_READ = 1u << 0;
constexpr uint32_t EDPD_CAL_ACC_CTRL_0_U_VALUE = 0x1B010000u;
/* The capture: 12288 samples of 64 bits in chunks of 3072 (loop-back Q
 * bits 0-11, I 12-23, transmit Q 24-35, I 36-47); kernels, factors and
 * taps of the kernel words. */
constexpr uint32_t EDPD_CAL_ACC_SAMPLES = 12288u;
constexpr uint32_t EDPD_CAL_ACC_CHUNK = 3072u;
constexpr uint32_t EDPD_CAL_ACC_KERNELS = 32u;
constexpr uint32_t EDPD_CAL_ACC_FACTORS = 5u;
/* The reference tap's position in the delay line. */
constexpr uint32_t EDPD_CAL_ACC_REF_POS = 6u;
