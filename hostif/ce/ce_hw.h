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

#include "chips/int/ce.h"
#include "chips/int/regs.h"

#define CE_MAX_ENGINES CE_ENGINES
#define CE_WINDOW_REGION "WLSX_BASE_ADDR"
#define CE_WINDOW_OFFSET 0x00C00000u
#define CE_REG_WINDOW_BASE CE_BASE
#define CE_REG_WINDOW_SIZE CE_WINDOW_SIZE

/* The window the driver programs (CE_REG_WINDOW_BASE unless the platform
 * moved it). */
extern uint32_t ce_reg_window_base;

#define CE_SRC_BLK(n) (ce_reg_window_base + (uint32_t)(n)*CE_ENGINE_STRIDE)
#define CE_DST_BLK(n) (ce_reg_window_base + (uint32_t)(n)*CE_ENGINE_STRIDE + CE_DST_BLOCK_OFF)
#define CE_COMMON_BASE (ce_reg_window_base + CE_COMMON_OFF)
#define CE_COMMON(off) (CE_COMMON_BASE + (uint32_t)(off))

/* Ring registers of the SRC and DEST rings (offsets in their block). */
#define CE_R_BASE CE_RING_BASE_OFF
#define CE_R_SIZE CE_RING_SIZE_OFF
#define CE_R_ESIZE CE_RING_ESIZE_OFF
#define CE_R_POS CE_RING_POS_OFF
#define CE_R_CTRL CE_RING_CTRL_OFF
#define CE_R_SHADOW CE_RING_SHADOW_OFF
#define CE_R_SHADOW_HI CE_RING_SHADOW_HI_OFF
#define CE_R_THRESH CE_RING_THRESH_OFF
#define CE_R_THRESH3 CE_RING_THRESH3_OFF
#define CE_R_STAT38 CE_RING_STAT38_OFF
#define CE_R_SETUP CE_RING_SETUP_OFF
#define CE_R_EVT_CFG CE_RING_EVT_CFG_OFF
#define CE_R_EVT_INT CE_RING_EVT_INT_OFF
#define CE_R_EVT_CFG2 CE_RING_EVT_CFG2_OFF
#define CE_R_HP CE_RING_HP_OFF
#define CE_R_TP CE_RING_TP_OFF
/* SRC only. */
#define CE_SRC_HALT CE_SRC_HALT_OFF
#define CE_SRC_MISC CE_SRC_MISC_OFF
#define CE_SRC_ONES CE_SRC_ONES_OFF
/* DEST/STATUS block only. */
#define CE_DST_DEST_080 CE_DST_DEST_080_OFF
#define CE_DST_MAXLEN CE_DST_MAXLEN_OFF
#define CE_DST_MISC CE_DST_MISC_OFF
#define CE_DST_HALT CE_DST_HALT_OFF
/* STATUS ring registers, in the DEST/STATUS block. */
#define CE_S_BASE CE_STS_BASE_OFF
#define CE_S_SIZE CE_STS_SIZE_OFF
#define CE_S_ESIZE CE_STS_ESIZE_OFF
#define CE_S_POS CE_STS_POS_OFF
#define CE_S_CTRL CE_STS_CTRL_OFF
#define CE_S_SHADOW CE_STS_SHADOW_OFF
#define CE_S_SHADOW_HI CE_STS_SHADOW_HI_OFF
#define CE_S_THRESH CE_STS_THRESH_OFF
#define CE_S_EVT_CFG CE_STS_EVT_CFG_OFF
#define CE_S_EVT_INT CE_STS_EVT_INT_OFF
#define CE_S_EVT_CFG2 CE_STS_EVT_CFG2_OFF
#define CE_S_HP CE_STS_HP_OFF
#define CE_S_TP CE_STS_TP_OFF

/* Ring control bits. */
#define CE_CTRL_SECURE CE_RING_CTRL_SECURE
#define CE_CTRL_ENABLE CE_RING_CTRL_ENABLE
#define CE_CTRL_IDLE CE_RING_CTRL_IDLE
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
#define CE_C_WDOG CE_CMN_WDOG_OFF
#define CE_C_GATE0 0x010u
#define CE_C_GXIVAL CE_CMN_GXIVAL_OFF
#define CE_C_GXIERR CE_CMN_GXIERR_OFF
#define CE_C_01C 0x01Cu
#define CE_C_020 0x020u
#define CE_C_RESET 0x024u
#define CE_C_028 0x028u
#define CE_C_034 0x034u
#define CE_C_038 0x038u
#define CE_C_SECURE 0x054u
#define CE_C_INT_EN CE_CMN_INT_EN_OFF
#define CE_C_INT_EN_STS CE_CMN_INT_EN_STS_OFF
#define CE_C_IDLE0 CE_CMN_IDLE0_OFF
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
