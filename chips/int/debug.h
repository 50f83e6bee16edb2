/*
 * The integrated chip: the trace fabric and the bus time-out blocks.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Registers that the firmware drives without a name
 * of their own carry their offset in the block (TQM_REG_03F4 is TQM_BASE +
 * 0x3F4).  Constants only: the firmware and the hardware model include this
 * header alike.
 */
#pragma once

#include "chips/int/window.h"

/* QDSS: the trace fabric. */
constexpr uint32_t QDSS_BASE = WLSX_BASE_ADDR + 0x0F00000u;
constexpr uint32_t QDSS_FUNNEL = QDSS_BASE + 0x1000u;     /* control at +0x000, bit n = port n */
constexpr uint32_t QDSS_REPLICATOR = QDSS_BASE + 0x2000u; /* ID filters at +0x000 and +0x004 */
constexpr uint32_t QDSS_ATB_ENABLE = QDSS_BASE + 0x3000u; /* four enable words at +0x000 .. +0x00C */
constexpr uint32_t QDSS_TSGEN = QDSS_BASE + 0x4000u;      /* control at +0x000 */
constexpr uint32_t QDSS_TRACE_FIFO = QDSS_BASE + 0x5000u; /* control at +0x000, four words after it */
constexpr uint32_t QDSS_MAILBOX = QDSS_BASE + 0x6000u;    /* command +0x0, flag +0x4, go +0x8 */
constexpr uint32_t QDSS_ETF = QDSS_BASE + 0x7000u;
constexpr uint32_t QDSS_ETR = QDSS_BASE + 0x8000u;
constexpr uint32_t QDSS_CX_TMC = QDSS_BASE + 0x9000u; /* the connectivity subsystem's TMC */

/* ABT: the bus time-out blocks. */
constexpr uint32_t ABT_BASE = WLSX_BASE_ADDR + 0x0F10000u;
constexpr uint32_t ABT_APB_TSLV_BASE = ABT_BASE + 0x1000u;
constexpr uint32_t ABT_DBG_TSLV_BASE = ABT_BASE + 0x2000u;
constexpr uint32_t ABT_NOCS_BASE = ABT_BASE + 0x3000u;
constexpr uint32_t ABT_STATUS0 = ABT_BASE + 0x4000u; /* status register of the monitor */
constexpr uint32_t ABT_STATUS_EN0 = ABT_BASE + 0x4004u;
constexpr uint32_t ABT_MON_ENABLE = ABT_BASE + 0x4008u; /* bit 0: monitor fused on (reads 1) */
constexpr uint32_t ABT_INTR_ENABLE = ABT_BASE + 0x400Cu;
constexpr uint32_t ABT_INTR_CLEAR = ABT_BASE + 0x4010u;

/* NOC_ERR: the NoC error logger. */
constexpr uint32_t NOC_ERR_BASE = WLSX_BASE_ADDR + 0x0F15000u;

/* MAC_EVT: the MAC event bus of the tracer. */
constexpr uint32_t MAC_EVT_BASE = WLSX_BASE_ADDR + 0x0F1F000u;
constexpr uint32_t MAC_EVT_BUS = MAC_EVT_BASE + 0x1000u;
