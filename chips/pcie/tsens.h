/*
 * The PCIe radio chip: its temperature-sensor controller (TSENS) and the
 * fuse words the firmware reads and programs.
 *
 * Addresses are chip offsets: the image reaches register X at its main
 * PCIe window's base + X.  Constants only: the firmware and the hardware
 * model include this header alike.  Temperatures are signed 12-bit
 * deci-degrees Celsius.
 */
#pragma once

#include <cstdint>

/* The controller's configuration (SROT) and temperature-monitor (TM)
 * regions. */
constexpr uint32_t TSENS0_SROT_BASE = 0x03BF0000u;
constexpr uint32_t TSENS0_TM_BASE = 0x03BF1000u;
constexpr uint32_t TSENS_CHANNELS = 16u;

/* ---- SROT (offsets from the region's base) ---- */
constexpr uint32_t TSENS_SROT_HW_VER = 0x000u;
constexpr uint32_t TSENS_SROT_CTRL = 0x004u;
constexpr uint32_t TSENS_SROT_CTRL_EN = 1u << 0;
constexpr uint32_t TSENS_SROT_CTRL_SW_RST = 1u << 1;
constexpr uint32_t TSENS_SROT_CTRL_B2 = 1u << 2;
constexpr uint32_t TSENS_SROT_CTRL_SENSOR_EN_SHIFT = 3u;
constexpr uint32_t TSENS_SROT_CTRL_SENSOR_EN_MASK = 0xFFFFu << TSENS_SROT_CTRL_SENSOR_EN_SHIFT;
constexpr uint32_t TSENS_SROT_CTRL_B21 = 1u << 21;
constexpr uint32_t TSENS_SROT_CTRL_B22 = 1u << 22;
constexpr uint32_t TSENS_SROT_CTRL_B24 = 1u << 24;
constexpr uint32_t TSENS_SROT_CTRL_B29 = 1u << 29;
constexpr uint32_t TSENS_SROT_CFG = 0x008u;
constexpr uint32_t TSENS_SROT_CFG_LOW_MASK = 0xFFu, TSENS_SROT_CFG_LOW_SHIFT = 0u;
constexpr uint32_t TSENS_SROT_CFG_HIGH_MASK = 0xFF00u, TSENS_SROT_CFG_HIGH_SHIFT = 8u;
constexpr uint32_t TSENS_SROT_MISC = 0x00Cu;
constexpr uint32_t TSENS_SROT_MISC_B11 = 1u << 11;
/* Per channel: the hardware minimum and maximum thresholds. */
constexpr uint32_t TSENS_SROT_MIN_MAX(uint32_t ch) { return 0x020u + 4u * ch; }
constexpr uint32_t TSENS_SROT_MIN_MASK = 0xFFFu, TSENS_SROT_MIN_SHIFT = 0u;
constexpr uint32_t TSENS_SROT_MAX_MASK = 0xFFF000u, TSENS_SROT_MAX_SHIFT = 12u;
constexpr uint32_t TSENS_SROT_MIN_OFF = 1u << 24;
constexpr uint32_t TSENS_SROT_MAX_OFF = 1u << 25;
/* Per channel: the conversion {offset, slope, shift code}. */
constexpr uint32_t TSENS_SROT_CONV(uint32_t ch) { return 0x060u + 4u * ch; }
constexpr uint32_t TSENS_SROT_CONV_OFFSET_MASK = 0x3FFu, TSENS_SROT_CONV_OFFSET_SHIFT = 0u;
constexpr uint32_t TSENS_SROT_CONV_SLOPE_MASK = 0x1FFFu << 10, TSENS_SROT_CONV_SLOPE_SHIFT = 10u;
constexpr uint32_t TSENS_SROT_CONV_SHIFT_MASK = 0x3u << 23, TSENS_SROT_CONV_SHIFT_SHIFT = 23u;
constexpr uint32_t TSENS_SROT_SENSOR_FIELD(uint32_t ch) { return 0x0A0u + 4u * ch; }
constexpr uint32_t TSENS_SROT_SENSOR_FIELD_MASK = 0xFu;
constexpr uint32_t TSENS_SROT_WORD_E0 = 0x0E0u;
constexpr uint32_t TSENS_SROT_WORD_E4 = 0x0E4u;
constexpr uint32_t TSENS_SROT_CHANNEL_MASK = 0x0E8u;
constexpr uint32_t TSENS_SROT_TABLE_PRESENT = 0x0ECu;
constexpr uint32_t TSENS_SROT_TABLE(uint32_t i) { return 0x0F0u + 4u * i; }
constexpr uint32_t TSENS_SROT_1D0 = 0x1D0u;
constexpr uint32_t TSENS_SROT_1D0_EN = 1u << 0;
constexpr uint32_t TSENS_SROT_1D0_VALUE_MASK = 0xFFFFu << 2, TSENS_SROT_1D0_VALUE_SHIFT = 2u;
constexpr uint32_t TSENS_SROT_1D0_FLAG = 1u << 18;
constexpr uint32_t TSENS_SROT_WORDS = 117u;

/* ---- TM (offsets from the region's base) ---- */
constexpr uint32_t TSENS_TM_INT_EN = 0x004u;
constexpr uint32_t TSENS_TM_INT_EN_UPPER_LOWER = 0x3u;
constexpr uint32_t TSENS_TM_INT_EN_CRITICAL = 1u << 2;
constexpr uint32_t TSENS_TM_UL_STATUS = 0x008u;
constexpr uint32_t TSENS_TM_UL_CLEAR = 0x00Cu;
constexpr uint32_t TSENS_TM_UL_MASK = 0x010u;
constexpr uint32_t TSENS_TM_LOWER_BITS = 0xFFFFu, TSENS_TM_UPPER_SHIFT = 16u;
constexpr uint32_t TSENS_TM_CRIT_STATUS = 0x014u;
constexpr uint32_t TSENS_TM_CRIT_CLEAR = 0x018u;
constexpr uint32_t TSENS_TM_CRIT_MASK = 0x01Cu;
constexpr uint32_t TSENS_TM_CRIT_BITS = 0xFFFFu;
constexpr uint32_t TSENS_TM_WDOG_BIT = 1u << 31;
constexpr uint32_t TSENS_TM_CRIT_MASK_B30 = 1u << 30;
constexpr uint32_t TSENS_TM_LOW_UP_THR(uint32_t ch) { return 0x020u + 4u * ch; }
constexpr uint32_t TSENS_TM_LOWER_THR_MASK = 0xFFFu, TSENS_TM_LOWER_THR_SHIFT = 0u;
constexpr uint32_t TSENS_TM_UPPER_THR_MASK = 0xFFF000u, TSENS_TM_UPPER_THR_SHIFT = 12u;
constexpr uint32_t TSENS_TM_CRIT_THR(uint32_t ch) { return 0x060u + 4u * ch; }
constexpr uint32_t TSENS_TM_CRIT_THR_MASK = 0xFFFu;
constexpr uint32_t TSENS_TM_STATUS(uint32_t ch) { return 0x0A0u + 4u * ch; }
constexpr uint32_t TSENS_TM_STATUS_TEMP_MASK = 0xFFFu;
constexpr uint32_t TSENS_TM_STATUS_VALID = 1u << 21;
constexpr uint32_t TSENS_TM_DEBUG_SEL = 0x130u;
constexpr uint32_t TSENS_TM_DEBUG_SEL_MASK = 0x3Eu, TSENS_TM_DEBUG_SEL_SHIFT = 1u;
constexpr uint32_t TSENS_TM_DEBUG_VALUE = 0x134u;
constexpr uint32_t TSENS_TM_WDOG_COUNT = 0x170u;
constexpr uint32_t TSENS_TM_WDOG_COUNT_MASK = 0xFFu;
constexpr uint32_t TSENS_TM_WORDS = 93u;

/* The controller's interrupt lines in the interrupt engine. */
constexpr uint32_t TSENS0_IRQ_UPPER_LOWER = 209u;
constexpr uint32_t TSENS0_IRQ_CRITICAL = 207u;

/* The 12-bit range of every temperature field. */
constexpr int32_t TSENS_TEMP_MIN = -2048, TSENS_TEMP_MAX = 2047;

/* ---- fuses ---- */
/* Calibration words W0..W2. */
constexpr uint32_t FUSE_TSENS_CALIB0 = 0x03E24230u;
constexpr uint32_t FUSE_TSENS_CALIB1 = 0x03E24234u;
constexpr uint32_t FUSE_TSENS_CALIB2 = 0x03E24238u;
constexpr uint32_t FUSE_TSENS_MODE_MASK = 0x7u, FUSE_TSENS_MODE_SHIFT = 0u;
constexpr uint32_t FUSE_TSENS_BASE1_MASK = 0x3FFu << 3, FUSE_TSENS_BASE1_SHIFT = 3u;
constexpr uint32_t FUSE_TSENS_BASE2_MASK = 0x3FFu << 13, FUSE_TSENS_BASE2_SHIFT = 13u;
constexpr uint32_t FUSE_TSENS_OFFSET0_MASK = 0x1Fu << 23, FUSE_TSENS_OFFSET0_SHIFT = 23u;
constexpr uint32_t FUSE_TSENS_OFFSET_BITS = 5u, FUSE_TSENS_OFFSET_FIELD = 0x1Fu;

/* The fused 10-bit value: bits 25-31 of the low word, 0-2 of the high. */
constexpr uint32_t FUSE_VALUE_LO = 0x03E20010u;
constexpr uint32_t FUSE_VALUE_HI = 0x03E20014u;
constexpr uint32_t FUSE_VALUE_LO_SHIFT = 25u, FUSE_VALUE_LO_MASK = 0x7Fu << 25;
constexpr uint32_t FUSE_VALUE_HI_MASK = 0x7u;
constexpr uint32_t FUSE_VALUE_BITS = 0x3FFu;
/* Either bit set: the value is protected. */
constexpr uint32_t FUSE_PROTECT0 = 0x03E24000u;
constexpr uint32_t FUSE_PROTECT1 = 0x03E24004u;
constexpr uint32_t FUSE_PROTECT_BIT = 1u << 2;
/* Programming: the timer, the mode word and the supply enable. */
constexpr uint32_t FUSE_PROG_TIMER = 0x03E22D00u;
constexpr uint32_t FUSE_PROG_TIMER_ON = 160u;
constexpr uint32_t FUSE_PROG_SAVED = 0x03E22B6Cu;
constexpr uint32_t FUSE_PROG_MODE = 0x03E22D08u;
constexpr uint32_t FUSE_PROG_MODE_A_MASK = 0xFFu, FUSE_PROG_MODE_A_SHIFT = 0u;
constexpr uint32_t FUSE_PROG_MODE_B_MASK = 0x700u, FUSE_PROG_MODE_B_SHIFT = 8u;
constexpr uint32_t FUSE_PROG_MODE_C = 1u << 11;
constexpr uint32_t FUSE_PROG_MODE_A_ON = 144u, FUSE_PROG_MODE_B_ON = 4u;
constexpr uint32_t FUSE_PROG_SUPPLY = 0x03F8031Cu;
constexpr uint32_t FUSE_PROG_SUPPLY_EN = 1u << 3;
