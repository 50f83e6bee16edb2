/*
 * The integrated radio's RF front end outside the PHY window: the OTP/eFuse
 * block with its programming registers, the eFuse clock's controls in the
 * clock controller and the front-end pin-configuration words.
 */
#pragma once

#include <cstdint>

#include "chips/int/window.h"

/* Fuse bytes at EFUSE_BASE + byte offset; the OTP words the RF code reads
 * are named by their offsets. */
constexpr uint32_t EFUSE_BASE = 0xA00A0000u;
constexpr uint32_t EFUSE_PROG_REG = EFUSE_BASE + 0x203Cu;   /* 73: programming open */
constexpr uint32_t EFUSE_PROG2_REG = EFUSE_BASE + 0x609Cu;  /* 1: programming open */
constexpr uint32_t EFUSE_TIMING_REG = EFUSE_BASE + 0x2044u; /* programming pulse */
constexpr uint32_t EFUSE_PROG_OPEN = 73u;
constexpr uint32_t EFUSE_CLK_EN_REG = GCC_CLK_CTL_REG_BASE_ADDR + 0x1A010u;
constexpr uint32_t EFUSE_CLK_SEL_REG = GCC_CLK_CTL_REG_BASE_ADDR + 0x1A00Cu;
/* Eight front-end pin-configuration words, one per 4 KiB. */
/* The TLMM block; the pin words lie 16 MB into it. */
constexpr uint32_t RFA_TLMM_BASE = 0xA0000000u;
constexpr uint32_t RFA_PIN_CFG_BASE = RFA_TLMM_BASE + 0x01000000u;
constexpr uint32_t RFA_PIN_CFG_STEP = 0x1000u;
