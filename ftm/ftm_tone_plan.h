/*
 * The factory test's OFDMA tone plan (command 129, answer 130
 * {41: status, 424: the user limit}).
 *
 * The host's plan (2122 bytes) replaces the PHY's stored plan.  Its bytes:
 * 0 the flags (bit 0 set: an EHT plan), 1 the bandwidth code, then the RU
 * groups' allocation codes (8 bytes, or 16 little-endian 16-bit indices
 * for an EHT plan), one user-count code per group, and the groups' user
 * entries one after the other, one byte each (255: no user there; any
 * other value is the user's association id).
 *
 * A group's user-count code c gives its number of user entries: codes 200
 * and 201 take the configured defaults of those kinds (one user each until
 * configured), any other code is c, at most 4.  The plan's users are the
 * entries below 255 of the groups that allocate users: an HE group of
 * size code 28 to 30, or an EHT group of the special allocation codes 26,
 * 28, 29 and 30, allocates nobody (its entries are still passed over).
 *
 * The limit is the OFDMA user count the baseband answers through the
 * WAL; a plan whose users exceed it, or whose entries run past the plan's
 * bytes, is kept as the stored plan but not counted (its user count 0, no
 * association ids for the receive engine) and answered 81.  An accepted
 * plan stores its user count and hands its users' association ids, in
 * entry order, to the receive engine.  A PHY that is not active is
 * answered {73, 0} and keeps its plan; a baseband that answers no limit
 * is answered {81, 0}.
 *
 * Runs on the thread of the test commands, one command at a time.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_TONE_PLAN 129u
#define FTM_RSP_TONE_PLAN 130u
#define FTM_P_TONE_PLAN_MAX 424u
#define FTM_TONE_PLAN_LEN 2122u
#define FTM_TONE_PLAN_GROUPS_HE 8u
#define FTM_TONE_PLAN_GROUPS_EHT 16u
#define FTM_TONE_PLAN_NO_USER 255u
#define FTM_TONE_PLAN_GROUP_USERS_MAX 4u
#define FTM_TONE_PLAN_KIND_CFG0 200u
#define FTM_TONE_PLAN_KIND_CFG1 201u

/* The stored plan of a PHY and the users counted in it. */
struct ftm_tone_plan {
    uint8_t plan[FTM_TONE_PLAN_LEN];
    uint8_t users;
    uint8_t spare;
};
static_assert(sizeof(ftm_tone_plan) == 2124, "the stored plan is 2124 bytes");

void ofdmaTonePlanHandler(void *area);
/* The stored plan of PHY 0. */
const ftm_tone_plan *ftm_tone_plan_get(void);
/* Sets the user counts of group codes 200 and 201 (kind 0 or 1). */
void ftm_tone_plan_set_default_users(uint32_t kind, uint8_t users);
/* Forgets the stored plan and the configured defaults. */
void ftm_tone_plan_init(void);
