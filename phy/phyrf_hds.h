/*
 * The PHY's reset state and the settings-sequence (HDS) entry points the
 * device reset's hardware step uses: the calibration profile test, the
 * channel set-up, the calibration state machine's profile application,
 * the sequence context and run.
 *
 * The calibration state machine and the channel set-up are not run here:
 * each call is appended to a call log with its arguments, and the reset
 * state holds what those calls would read (tests set it).  The sequence
 * context and run also append their calls to the log.  Called on the
 * thread that resets the MAC.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* What the PHY keeps about its resets. */
struct phyrf_reset_state {
    uint32_t cal_profile;  /* current calibration profile (bit 0: channel set-up runs) */
    uint32_t cal_word;     /* calibration word of the channel set-up (0: none needed) */
    uint32_t cal_allowed;  /* calibration is allowed (the calibration-database check runs) */
    uint8_t reset_profile; /* current reset-profile byte */
    uint8_t prev_reset_profile;
    uint8_t override_byte; /* calibration-database override */
    uint8_t force_cal_req; /* 1: the next reset forces calibration */
    uint8_t force_cal_state;
    uint8_t pad[3];
    uint32_t force_cal_count;
    uint16_t chan_word; /* current channel word */
    uint16_t prev_chan_word;
    uint32_t phy_mode;   /* current PHY mode value */
    uint32_t chan_flags; /* the channel's flags (bits 0-1: class 0) */
    uint32_t cf2;        /* second centre frequency */
    uint64_t per_reset_counter;
    uint32_t rec_flags; /* the last reset as recorded */
    uint32_t rec_profile;
    uint32_t rec_cause;
    uint32_t rec_reason;
    uint16_t cal_valid; /* per-chain calibration-valid bits (16 slots) */
    uint16_t pad2;
    uint32_t cal_pending;
    /* The PHY on/off counters: CF active-low failures and passes, and the
     * PHY-offs through the register interface. */
    uint32_t cfActiveLow_Fail_cnt;
    uint32_t cfActiveLow_Pass_cnt;
    uint32_t phyOffThroughVregCnt;
};

/* The reset state of phy, null for a PHY this image does not have. */
phyrf_reset_state *phyrf_reset_state_get(phyrf_phy_ctx *phy);

/* 1 when bit of the current calibration profile is set; for bit 0 the
 * PHY is also present in the current RF mode (phyrf_HwModeIsPresent of
 * the mode's hardware-mode record).  0 without a PHY. */
uint32_t phyrf_IsCalProfileBitSet(phyrf_phy_ctx *phy, uint32_t bit);
/* The calibration mode of a reset profile: 2 with the override set, 0
 * for profile 1 in firmware mode 5, else the profile. */
uint32_t phy_cal_profile_mode(phyrf_phy_ctx *phy, uint32_t profile);
void phyrf_calsm_configure(phyrf_phy_ctx *phy, uint32_t cal_mode, uint32_t profile);
void phyrf_cal_db_check(phyrf_phy_ctx *phy);
/* Baseband reset command 0x564 with the chain parameters (kept in the
 * call log too); the baseband's answer (non-zero: the chain masks are put
 * back after the switch), 0 without a PHY. */
uint32_t phyrf_reset_BbResetCmd564(phyrf_phy_ctx *phy, uint32_t tx, uint32_t rx);
/* Re-runs the channel set-up for the two saved channel words. */
void phyrf_reset_ReapplyChannel(phyrf_phy_ctx *phy, uint16_t w0, uint16_t w1);
/* The settings-sequence engine: phyrf_hds_Attach, phyrf_hds_SetContext,
 * phyrf_hds_RunSequence and the calling context of a profile. */
#include "phy/phyrf_hds_engine.h"

/* The call log. */
enum phyrf_hds_call_kind : uint32_t {
    PHYRF_HDS_SET_CONTEXT = 1,
    PHYRF_HDS_RUN_SEQUENCE,
    PHYRF_HDS_CALSM_CONFIGURE,
    PHYRF_HDS_CAL_DB_CHECK,
    PHYRF_HDS_BB_RESET_564,
    PHYRF_HDS_REAPPLY_CHANNEL,
    /* The channel change's and the channel switch's PHY/RF calls
     * (phyrf_chan_switch.h). */
    PHYRF_CS_ADJUST_TO_CAPS,  /* mhz, phy mode, cf1 after */
    PHYRF_CS_BB_RESET_501,    /* step (0 before, 1 after) */
    PHYRF_CS_DPD_QUERY,       /* ftmIf_Cmd1121A_k7 */
    PHYRF_CS_DPD_SEL,         /* ftmIf_CmdSel_k20 */
    PHYRF_CS_REAPPLY_CHAN,    /* mhz, tx, rx */
    PHYRF_CS_RADAR_RESET_503, /* command */
    PHYRF_CS_DFS_1500,        /* command */
    PHYRF_CS_TRX_10005,       /* mhz, answer */
    PHYRF_CS_BB_RESET_544,
    PHYRF_CS_SET_CHAIN_MASKS, /* tx, rx */
    PHYRF_CS_TPC_DUMP,
    PHYRF_CS_TRX_10E17,     /* i */
    PHYRF_CS_PAPRD_PREPARE, /* arg */
    PHYRF_CS_PAPRD_TEMP_TIMER,
    PHYRF_CS_BB_RESET_50A,
    PHYRF_CS_PRDD_CHECK, /* cf1, switch ticks, fast switch on, switch count */
};
struct phyrf_hds_call {
    uint32_t kind;
    uint32_t arg[5];
};
#define PHYRF_HDS_LOG_CALLS 64u
struct phyrf_hds_log {
    uint32_t n; /* calls logged (the log keeps the first 64) */
    phyrf_hds_call calls[PHYRF_HDS_LOG_CALLS];
};
const phyrf_hds_log *phyrf_hds_log_get(void);
/* Appends a call of kind with its arguments (the PHY/RF modules beside
 * this one log here, so that one log keeps their order). */
void phyrf_hds_log_append(uint32_t kind, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4);
void phyrf_hds_log_clear(void);
