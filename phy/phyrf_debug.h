/*
 * The PHY/RF layer's debug-trace services: the cold-boot calibration state
 * block (whose word 10 selects the PHY trace path), the programming of one
 * PHY sub-block's trace selection, and the baseband debug command that
 * stops PHY trace.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

#define PHYRF_COLD_BOOT_CAL_STATE_WORDS 16u

/* Address of the cold-boot calibration state block (16 words). */
uint32_t *phyrf_debug_GetColdBootCalState(void);
/* Programs one sub-block trace selection from its 16-byte entry {in use,
 * three values}. */
void phyrf_debug_trace_entry_program(uint32_t phy_id, const void *entry, phyrf_phy_ctx *phy, uint8_t in_use);
/* Baseband debug command (0, 5 stops PHY trace). */
void hcaBbCmdSel_debug_D00(uint32_t a, uint32_t b);

/* The baseband debug command with selector 0xD0C for the PHY of phy (the
 * MAC's RXPCU1 PMI-error recovery): counted with its selector and PHY id;
 * no PHY register is programmed. */
#define PHYRF_BB_DEBUG_SEL_D0C 0xD0Cu
void phyrf_debug_BbDebugCmdD00_k2(phyrf_phy_ctx *phy);

/* What the calls saw (tests, dumps). */
struct phyrf_debug_trace_state {
    uint32_t entries_programmed;
    uint32_t last_values[3];
    uint32_t d00_calls;
    uint32_t bb_debug_calls;
    uint32_t bb_debug_sel;
    uint32_t bb_debug_phy; /* 0xFF for no PHY context */
};
const phyrf_debug_trace_state *phyrf_debug_trace_state_get(void);

/* The host's PHY debug command: n argument words in a, a[0] the
 * sub-command.  Logs the sub-command and runs its handler; one without a
 * handler is logged as unsupported. */
void phyrf_debug_HalphyDebugDispatch(uint32_t n, const uint32_t *a);

/* 1 when provided equals min (the callers pass min = max); otherwise logs
 * the counts and returns 0. */
uint32_t phyrf_debug_CheckNumArgs(uint32_t min, uint32_t max, uint32_t provided);
/* 1 for PHY 0; otherwise logs the id and returns 0. */
uint32_t phyrf_debug_CheckPhyId(uint32_t phy_id);
