/*
 * Copy-engine register map: the window, the per-ring register offsets and
 * the common registers that the driver (ce_drv.cpp) programs through hwio.
 *
 * The window's place is a platform setting: the integrated-radio image
 * finds it inside the radio subsystem's register window ("WLSX_BASE_ADDR")
 * at offset 0xC00000 (CE_REG_WINDOW_BASE); the PCIe-radio image finds it
 * at run time behind its PCIe window and sets ce_reg_window_base before
 * the first engine starts.  The hardware model serves the same addresses.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

#define CE_MAX_ENGINES 12u
#define CE_WINDOW_REGION "WLSX_BASE_ADDR"
#define CE_WINDOW_OFFSET 0x00C00000u
#define CE_REG_WINDOW_BASE CE_BASE
#define CE_REG_WINDOW_SIZE 0x1C000u

/* The window the driver programs (CE_REG_WINDOW_BASE unless the platform
 * moved it). */
extern uint32_t ce_reg_window_base;

#define CE_SRC_BLK(n) (ce_reg_window_base + (uint32_t)(n)*0x2000u)
#define CE_DST_BLK(n) (ce_reg_window_base + (uint32_t)(n)*0x2000u + 0x1000u)
#define CE_COMMON_BASE (ce_reg_window_base + 0x18000u)
#define CE_COMMON(off) (CE_COMMON_BASE + (uint32_t)(off))

/* Ring registers of the SRC and DEST rings (offsets in their block). */
#define CE_R_BASE 0x000u
#define CE_R_SIZE 0x004u
#define CE_R_ESIZE 0x008u
#define CE_R_POS 0x00Cu
#define CE_R_CTRL 0x010u
#define CE_R_SHADOW 0x01Cu
#define CE_R_SHADOW_HI 0x020u
#define CE_R_THRESH 0x030u
#define CE_R_THRESH3 0x034u
#define CE_R_STAT38 0x038u
#define CE_R_SETUP 0x040u
#define CE_R_EVT_CFG 0x048u
#define CE_R_EVT_INT 0x04Cu
#define CE_R_EVT_CFG2 0x050u
#define CE_R_HP 0x400u
#define CE_R_TP 0x404u
/* SRC only. */
#define CE_SRC_HALT 0x058u
#define CE_SRC_MISC 0x05Cu
#define CE_SRC_ONES 0x060u
/* DEST/STATUS block only. */
#define CE_DST_DEST_080 0x080u
#define CE_DST_MAXLEN 0x0B0u
#define CE_DST_MISC 0x0B4u
#define CE_DST_HALT 0x0B8u
/* STATUS ring registers, in the DEST/STATUS block. */
#define CE_S_BASE 0x058u
#define CE_S_SIZE 0x05Cu
#define CE_S_ESIZE 0x060u
#define CE_S_POS 0x064u
#define CE_S_CTRL 0x068u
#define CE_S_SHADOW 0x06Cu
#define CE_S_SHADOW_HI 0x070u
#define CE_S_THRESH 0x07Cu
#define CE_S_EVT_CFG 0x0A0u
#define CE_S_EVT_INT 0x0A4u
#define CE_S_EVT_CFG2 0x0A8u
#define CE_S_HP 0x408u
#define CE_S_TP 0x40Cu

/* Ring control bits. */
#define CE_CTRL_SECURE (1u << 2)
#define CE_CTRL_ENABLE (1u << 6)
#define CE_CTRL_IDLE (1u << 7)
#define CE_EVT_INT_EN (1u << 8)

/* Halt and reset bits: SRC 0x058, DEST block 0x0B8. */
#define CE_SRC_HALT_REQ (1u << 2)
#define CE_SRC_HALTED (1u << 3)
#define CE_SRC_RESET (1u << 4)
#define CE_DST_HALT_REQ (1u << 0)
#define CE_DST_HALTED (1u << 1)
#define CE_DST_RESET (1u << 2)
#define CE_STS_RESET (1u << 3)

/* Common registers (offsets in the common block). */
#define CE_C_TBUS_WORD 0x000u
#define CE_C_TBUS_BYTE 0x004u
#define CE_C_WDOG 0x008u
#define CE_C_GATE0 0x010u
#define CE_C_GXIVAL 0x014u
#define CE_C_GXIERR 0x018u
#define CE_C_01C 0x01Cu
#define CE_C_020 0x020u
#define CE_C_RESET 0x024u
#define CE_C_028 0x028u
#define CE_C_034 0x034u
#define CE_C_038 0x038u
#define CE_C_SECURE 0x054u
#define CE_C_INT_EN 0x058u
#define CE_C_INT_EN_STS 0x05Cu
#define CE_C_IDLE0 0x078u
#define CE_C_GATE1 0x088u
#define CE_C_MASK_SD 0x08Cu
#define CE_C_MASK_ST 0x090u
#define CE_C_RING_GATE 0x094u
#define CE_C_TBUS_SEL 0x400u

#define CE_C_INT_EN_COMMON (1u << 24)
#define CE_WDOG_BITS ((1u << 0) | (1u << 4) | (1u << 9))
#define CE_GXIVAL_MASK 0x01010101u
#define CE_GXIERR_MASK 0x003F3F3Fu
#define CE_TBUS_SELECTS 71u

/* Interrupt routing register and the engines' interrupt numbers. */
#define CE_INTR_ROUTE_REG INTR_ROUTE_CE_ROUTE_REG
#define CE_INTR_ROUTE_BIT(id) (1u << ((id) + 15u))
#define CE_INTR_NUM_BASE 225u

/* Descriptor memory: one 64 KiB block per domain v (2 to 5), bus address
 * equal to the virtual address. */
#define CE_NONSECURE_REGION_BASE NONSECURE_CE_REGION
#define CE_SECURE_REGION_BASE SECURE_CE_REGION
#define CE_DESC_REGION_STEP CE_REGION_STEP
#define CE_DESC_REGION_SIZE 0x10000u
