/*
 * The PHY/RF half of a channel change: the calls the WAL channel change
 * makes around a retune (capability adjustment, DPD and spectral queries,
 * the baseband pre- and post-change steps, the home-channel record, the
 * radar commands), the settings-sequence channel switch
 * phyrf_reset_HdsChannelSwitch that the WHAL's fast channel switch runs
 * under the MAC mutex, and the calibration calls of the channel-change
 * follow-ups.
 *
 * The transceiver, the baseband and the calibration engines are not run
 * here: each call is appended to the settings-sequence call log
 * (phyrf_hds.h) with its arguments, and the answers those engines would
 * give come from phyrf_cs_state, which tests set.  The state is read and
 * written on the thread that changes the pdev's channel.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "types/wal_channel.h"

struct phyrf_phy_ctx;

/* Settings-sequence kinds of a channel switch. */
#define PHYRF_CS_KIND_HOME 3u
#define PHYRF_CS_KIND_HOME_FIXED 5u
#define PHYRF_CS_KIND_CAL 7u
#define PHYRF_CS_KIND_MODE_ALT 9u
#define PHYRF_CS_KIND_NOMINAL 0x25u
#define PHYRF_CS_KIND_HOME_ALT 0x36u
/* The calibration sequence of the channel-change follow-ups. */
#define PHYRF_CS_KIND_CAL_TRIGGER 0x1Bu
/* Retention restore status that makes the switch retake a nominal profile. */
#define PHYRF_CS_RRI_RESTORE_FAILED 3u
#define PHYRF_CS_RRI_SLOTS 16u
/* The command frame the calibration trigger sends without MCC DPD. */
#define PHYRF_CS_CMD_MCC_DPD_OFF 0x11263u
#define PHYRF_CS_CMD_MCC_DPD_OFF_WORDS 3u /* PHY id, 0, 0 */

/* The PHY/RF layer's channel-switch state and the answers of the engines
 * the calls stand for.  One record for the image's PHY. */
struct phyrf_cs_state {
    /* Globals of the layer. */
    uint8_t hds_enable;   /* 0: no settings sequence runs (1 at start) */
    uint32_t op_bw_flags; /* bit 0: operating bandwidth set */
    uint8_t emlsr_active_count;
    uint32_t phyrf_mode;                   /* the PHY/RF mode (2, 4 and 5 pick kind 9) */
    uint8_t breakdown;                     /* non-zero: the switch logs its breakdown */
    uint8_t trx_debug;                     /* bit 2: transceiver dump after the switch */
    uint32_t rri_fail[PHYRF_CS_RRI_SLOTS]; /* restore failures per slot */
    uint32_t switch_time_us;               /* the last switch's PHY time */
    uint32_t trx_cap_flag;                 /* the transceiver's band capability flag */
    /* The reset structure. */
    wal_channel cur_chan; /* the channel the PHY is on */
    uint8_t cur_sw_profile;
    uint8_t pre_sw_profile;
    uint32_t profile_word;
    uint32_t switch_kind;
    uint8_t is_emlsr;
    int8_t skip_reset;
    uint8_t fixed_home_profile;
    uint16_t home_freq[3];       /* the home-channel frequencies (MCC: more than one) */
    uint16_t saved_tx, saved_rx; /* chain masks saved by the 0x564 command */
    uint32_t saved_word;
    uint8_t force_cal; /* the force-calibration byte */
    uint16_t force_cal_cnt;
    /* Answers. */
    int32_t mac_correction;      /* the PHY's MAC correction value */
    uint32_t mac_correction_rc;  /* 0: a value is given */
    uint32_t cal_state;          /* the PHY's calibration state (5: no DPD select) */
    uint32_t spectral_on;        /* phyrf_spectral_IsEnabled */
    uint32_t cal_allowed;        /* phyrf_cal_IsCalAllowed */
};
phyrf_cs_state *phyrf_cs_state_get(void);
/* Start values: HDS on, the transceiver ready (0xFF), nothing else. */
void phyrf_cs_state_init(void);

/* ---- calls of the channel change ------------------------------------------------ */

/* Adjusts chan to the device's bandwidth capability: a phy mode above
 * the last one the radio knows (32) becomes 0 (20 MHz). */
void phyrf_reset_AdjustChanToCaps(phyrf_phy_ctx *phy, wal_channel *chan);
/* BB 0x51C (kind 10 of the 0x501 selector) with the step. */
uint32_t phyrf_reset_BbResetCmd501_k10(phyrf_phy_ctx *phy, uint32_t step);
/* The kind of the transceiver's 0x1121A selector that asks for the DPD
 * enable (0x1122D). */
#define PHYRF_CS_KIND_DPD_ENABLE 7u
/* Whether the transceiver enables DPD. */
uint32_t ftmIf_Cmd1121A_k7(phyrf_phy_ctx *phy);
void ftmIf_CmdSel_k20(phyrf_phy_ctx *phy);
uint32_t phyrf_cal_state_get(phyrf_phy_ctx *phy);
uint32_t phyrf_spectral_IsEnabled(phyrf_phy_ctx *phy, uint32_t kind);
void phyrf_reset_ReapplyChannel(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t tx, uint32_t rx);
uint8_t hcaTrxCmdSel_1161C(phyrf_phy_ctx *phy, uint32_t band, uint32_t kind);
uint32_t hcaBbCmdSel_dfs_1500(phyrf_phy_ctx *phy, uint32_t kind);

/* ---- calls of the fast channel switch ---------------------------------------------- */

/* phyrf_reset_UpdateHomeChanParms, the FCS decision and the eMLSR
 * switch are the reset module's (phyrf_reset.h). */
uint8_t hcaTrxCmd_10005(phyrf_phy_ctx *phy, const wal_channel *chan);
/* 0 and *value when the PHY has a MAC correction; non-zero otherwise. */
uint32_t phyrf_GetMacCorrection(phyrf_phy_ctx *phy, uint32_t a, uint32_t b, int32_t *value);
/* The settings-sequence switch (the PHY half).  Returns 0 when it ended
 * normally (with or without a sequence) and 0x4000 when it asks the MAC
 * half for the fallback reset (no PHY handle, or a failed eMLSR switch). */
uint32_t phyrf_reset_HdsChannelSwitch(phyrf_phy_ctx *phy, uint32_t profile, uint32_t b_home_chan);

/* Records a switch's time for the channel in the PHY/RF debug table. */
void phyrf_prdd_check_channel(uint32_t cf1, uint32_t ticks, uint32_t fast_switch_enabled, uint32_t switch_count);

/* The settings-sequence bandwidth class of a phy mode: 0 when flags bit 0
 * or 1 is set; the 160 MHz modes give 3, or 6 with a second centre
 * frequency (cf2 not 0). */
uint32_t phyrf_bw_class(uint32_t phy_mode, uint32_t chan_flags, uint32_t cf2);
/* The bandwidth code of a channel for the settings sequence and the
 * coexistence range: its class without a second centre frequency. */
uint32_t phyrf_chan_bw_code(const wal_channel *chan);

/* ---- calls of the calibration triggers --------------------------------------------- */

#define PHYRF_PAPRD_CLASSES 2u
#define PHYRF_PAPRD_CHAINS 2u
struct phyrf_paprd_status_ent {
    uint16_t freq;
    uint8_t band;
    uint8_t td;
    uint8_t status;
};
/* The calibration state the triggers read and write (the image's PHY). */
struct phyrf_cal_trig_state {
    /* Per-PHY calibration record (the DPD state, its enable, calibration
     * channel and start timer are the PAPRD context's, phyrf_mc_paprd.h;
     * the WiFi-radar start timer is the radar layer's, phyrf_wifiradar.h). */
    uint8_t mcc_in_progress;
    uint32_t cal_needed;
    /* Deferred-calibration record. */
    uint16_t deferred_channel;
    uint32_t deferred_pending;
    /* PAPRD request record and status table. */
    uint32_t paprd_tx_mask;
    uint32_t paprd_chain_class;
    uint32_t paprd_phy_id;
    uint32_t paprd_channel;
    phyrf_paprd_status_ent paprd_status[PHYRF_PAPRD_CLASSES][PHYRF_PAPRD_CHAINS];
    /* Global DPD calibration enable and the engines' answers. */
    uint8_t dpd_cal_enable;
    uint32_t chain_class;    /* phyrf_cal_GetChainClass */
    uint32_t band_state;     /* phyrf_cal_GetBandState */
    uint8_t chan_byte20;     /* byte 20 of the current channel (bit 2: no calibration) */
};
phyrf_cal_trig_state *phyrf_cal_trig_state_get(void);
/* Start values: DPD calibration enabled. */
void phyrf_cal_trig_state_init(void);
/* The WiFi-radar calibration's enable of the PHY (phyrf_wifiradar.cpp). */
uint32_t phyrf_wifiradar_IsEnabled(phyrf_phy_ctx *phy);
/* The WiFi-radar start timer's handler (arg: the PHY id): starts the
 * calibration when the PHY is still on the channel the timer was armed
 * for (phyrf_wifiradar.cpp). */
void phyrf_wifiradar_timer_hdlr(cmnos_timer *timer, uint32_t arg);
uint32_t phyrf_cal_GetChainClass(phyrf_phy_ctx *phy);
uint32_t phyrf_cal_GetBandState(phyrf_phy_ctx *phy);
void phyrf_paprd_TriggerStatus(phyrf_phy_ctx *phy, uint32_t *status);

/* The PAPRD preparation before a DPD request: with arg non-zero every
 * PHY's DPD context goes back to idle with its options cleared; 0 only
 * counts.  Each call is kept in the call log. */
void phyrf_paprd_Prepare(uint32_t arg);
void phyrf_mc_paprd_StartTempRecalTimer(phyrf_phy_ctx *phy);
/* BB 0x50B (kind 1 of the 0x509 selector), as u16. */
uint16_t phyrf_reset_BbResetCmd50A_k1(phyrf_phy_ctx *phy);
