/*
 * The factory test's OFDMA tone plan on the attached radio.
 *
 * The host's "OFDMA TonePlan" command (129: the PHY byte, then the plan's
 * bytes) replaces the PHY's stored plan and is accepted when the users it
 * allocates are within the PHY's OFDMA user limit; the answer (130) carries
 * the status and the limit.  The limit is the baseband's reset-interface
 * answer, or, when the plan stored before the command is of kind 200 or
 * 201, the configured byte of that kind capped at eight users.
 *
 * Plan bytes: 0 the kind (bit 0 set: an EHT plan), 1 the bandwidth code b
 * (the plan covers 2^(b - 1) 20 MHz sub-channels), then the allocation
 * codes (8 bytes, or 16 little-endian 16-bit codes for an EHT plan), one
 * user count per entry and the user list, one byte per user (0xFF for a
 * place without one).  Codes 28 to 30 and entries without users allocate
 * nobody; an EHT entry of code 26 is a punctured sub-channel.  An accepted
 * EHT plan with punctured sub-channels sets the static-puncture words of
 * the tone plan (tcmd_static_punct_ext.h): ftm_punct_bw_idx b - 1 and
 * ftm_punct_allowed_mask, the sub-channels of the plan that are not
 * punctured.
 *
 * Everything here comes from the host: a plan whose user counts run past
 * the plan's bytes, or a punctured plan whose b is not 1 to 5, is refused
 * with status 81 like a plan over its limit; a PHY that is not active is
 * answered 73 and changes nothing.
 *
 * Runs on "WLAN BE" inside the TLV2 processor, one command at a time; the
 * tables are plain words of that thread.
 */
#pragma once

#include <cstdint>

#define FTM_TONE_PLAN_CMD 129u
#define FTM_TONE_PLAN_RSP 130u
#define FTM_P_TONE_PLAN_LIMIT 424u
#define FTM_TONE_PLAN_BYTES 2122u /* the command's plan parameter */
#define FTM_TONE_PLAN_PHYS 1u
#define FTM_TONE_PLAN_USER_CAP 8u
#define FTM_TONE_PLAN_KIND_CFG0 200u
#define FTM_TONE_PLAN_KIND_CFG1 201u
#define FTM_ST_TONE_PLAN_REFUSED 81u
#define FTM_ST_PHY_INACTIVE 73u
#define FTM_TONE_PLAN_CODE_PUNCT 26u

/* The PHY's stored plan and the user counts of the last accepted EHT and
 * non-EHT plans. */
struct ftm_tone_plan_rec {
    uint8_t plan[FTM_TONE_PLAN_BYTES];
    uint8_t users_eht;
    uint8_t users_non_eht;
};
extern ftm_tone_plan_rec ftm_tone_plan_tbl[FTM_TONE_PLAN_PHYS];
/* The configured user limits of plan kinds 200 and 201 (eight, the cap,
 * until configured). */
extern uint8_t ftm_tone_plan_user_cfg[2];

/* The TLV2 handler of command 129 (area: the PHY byte, then the plan). */
void ftm_ofdma_tone_plan_handler(void *area);
/* Forgets the stored plans and the tone plan's static-puncture words and
 * puts the configured limits back to eight (tests). */
void ftm_tone_plan_forget(void);
