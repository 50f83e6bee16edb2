/*
 * The integrated chip: the coexistence blocks.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* CXC: the coexistence controller. */
constexpr uint32_t CXC_BASE = WLSX_BASE_ADDR + 0x0B40000u;

/* The interrupt-controller line the coexistence summary drives (the
 * parent of the interrupt multiplexer's coexistence inputs). */
constexpr uint32_t COEX_SUM_INTR_LINE = 311u;

/* USEC_TIMER: the microsecond timer. */
constexpr uint32_t USEC_TIMER_BASE = WLSX_BASE_ADDR + 0x0B42000u;
constexpr uint32_t USEC_TIMER_LOAD = USEC_TIMER_BASE + 0x8u;

/* MCIM: the MCI link manager. */
constexpr uint32_t MCIM_BASE = WLSX_BASE_ADDR + 0x0B44000u;

/* LMH: the link message handler. */
constexpr uint32_t LMH_BASE = WLSX_BASE_ADDR + 0x0B46000u;

/* MCI: the MCI block. */
constexpr uint32_t MCI_BASE = WLSX_BASE_ADDR + 0x0B48000u;

/* PMH: the power message handler. */
constexpr uint32_t PMH_BASE = WLSX_BASE_ADDR + 0x0B4A000u;
