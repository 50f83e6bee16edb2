/*
 * The PHY/RF layer's crash-time services: the PHY's crash capture and its
 * further crash-time call, the settings-profile runner, the debug-capture
 * dump and the per-PHY dump-enable words.
 *
 * The platform's exit handler calls them on the failing thread, in the
 * order capture, profile 41, finish, and only while PHY 0's dump-enable
 * word is non-zero; the debug-capture dump fills the "PHYDBG_A0" entry.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

/* The settings profile the exit handler runs, and the debug-capture size. */
#define PHYRF_PROFILE_CRASH 41u
#define PHYRF_DEBUG_CAPTURE_SIZE 0x10000u

/* Non-zero enables the PHY parts of the crash dump; by PHY id. */
extern uint32_t phyrf_dump_enable[PHYRF_MAX_PHYS];

/* What the crash-time calls saw (tests, dumps). */
struct phyrf_crash_state {
    uint32_t capture_calls;
    uint64_t capture_ticks;
    uint32_t capture_arg;
    uint32_t finish_calls;
    uint32_t finish_arg;
    uint32_t last_profile;
    uint32_t profile_calls;
};
const phyrf_crash_state *phyrf_crash_state_get(void);

void phyrf_crash_capture(phyrf_phy_ctx *phy, uint64_t ticks, uint32_t arg);
void phyrf_crash_finish(phyrf_phy_ctx *phy, uint32_t arg);
/* Runs settings profile `profile`; the status is ignored by its callers. */
int32_t phyrf_adt_RunProfile(void *ctx_or_table, uint32_t profile, void *params, uint32_t zero);
/* The profile table the exit handler passes. */
void *phyrf_adt_profile_table(void);
/* Copies the PHY debug-capture memories into dst (at most *len bytes) and
 * stores the bytes written in *len; 0 on success. */
int32_t phyrf_debug_capture_dump(void *ctx, void *dst, uint32_t *len);
/* The PHY debug-capture region the baseband writes a capture into: its
 * base, and its size in *bytes. */
uint8_t *phyrf_debug_CaptureRegion(uint32_t *bytes);

/* Registers PHY 0's crash-dump, capture and trace sections with the
 * platform's debug machinery (the layer's attach). */
void phyrf_dump_ops_register(void);
