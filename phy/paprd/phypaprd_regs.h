/*
 * PAPRD register offsets in a PHY window, shared by the PAPRD routines.
 */
#pragma once

#include <cstdint>

/* Per chain, 0x10000 apart: control (bit 0 enable and, read, training done). */
constexpr uint32_t PAPRD_CTRL_L(uint32_t chain) { return 0x2A0000u + 0x10000u * chain; }
constexpr uint32_t PAPRD_EDPD_CTRL_9_L(uint32_t chain) { return 0x2A0080u + 0x10000u * chain; }
constexpr uint32_t PAPRD_TEMP_SCALE(uint32_t chain) { return 0x2A0088u + 0x10000u * chain; }
constexpr uint32_t PAPRD_TRAIN_EN = 0x290158u;
constexpr uint32_t PAPRD_TRAIN_PWR = 0x290160u;
constexpr uint32_t PAPRD_TPC_FORCE_CTRL_L = 0x290250u;
constexpr uint32_t PAPRD_TRAIN_CTRL = 0x2902C8u;
constexpr uint32_t PAPRD_TRAIN_GAIN = 0x2902D0u;
constexpr uint32_t PAPRD_XPA_GC0 = 0x2E10F4u;
constexpr uint32_t PAPRD_XPA_GC1 = 0x2E90F4u;
/* Loop-back attenuation forcing: chain 0 bits 19-22 (force bit 23), chain
 * 1 in the second word bits 4-7 (force bit 8). */
constexpr uint32_t PAPRD_ATTN0 = 0x2E21CCu;
constexpr uint32_t PAPRD_ATTN1 = 0x2EA0A4u;
constexpr uint32_t PAPRD_CAL_MODE(uint32_t chain) { return 0x2E0008u + 0x8000u * chain; }
constexpr uint32_t PAPRD_PA_CFG(uint32_t chain) { return 0x2E000Cu + 0x8000u * chain; }
constexpr uint32_t PAPRD_XPA_FLAG = 0x2E0030u;
constexpr uint32_t PAPRD_LOOPBACK(uint32_t chain) { return 0x2E0400u + 0x8000u * chain; }
constexpr uint32_t PAPRD_FEM_CTRL0 = 0x2D4244u;
constexpr uint32_t PAPRD_FEM_CTRL1 = 0x2D424Cu;
constexpr uint32_t PAPRD_CAL_SPARE = 0x290228u;
constexpr uint32_t PAPRD_CFR_EN_LUT2_U = 0x1C31B4u;
constexpr uint32_t PAPRD_PEF_SELECTS_L = 0x1C33C0u;
constexpr uint32_t PAPRD_DYN_BW = 0x48000u;
constexpr uint32_t PAPRD_RFCAL_WR(uint32_t block) { return 0x2A9598u + 0x10000u * block; }
constexpr uint32_t PAPRD_RFCAL_WR_RB(uint32_t block) { return 0x2A95C0u + 0x10000u * block; }
constexpr uint32_t PAPRD_SQ_CTRL = 0x29185Cu;
constexpr uint32_t PAPRD_MEAS_L = 0x291870u;
constexpr uint32_t PAPRD_MEMCAP = 0x291874u;
constexpr uint32_t PAPRD_RX_DOWNRT = 0x291864u;
constexpr uint32_t PAPRD_ADC_OVRD = 0x291918u;
constexpr uint32_t PAPRD_GAIN_TARGET = 0x291A90u;
