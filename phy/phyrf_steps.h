/*
 * The PHY/RF steps the register-level settings call: the TPC steps, the
 * reset-path steps (channel programming, the reset step, the AFC
 * off-channel steps), the spectral reset, the calibration hooks and the
 * fields of the reset state these steps and the settings share.
 *
 * Each step notes its call in the step journal, and a step that is one
 * component command sends it; the others program nothing.  The
 * journal is read by the debug commands and by tests.
 */
#pragma once

#include <cstdint>

#include "types/wal_channel.h"

struct phyrf_phy_ctx;
struct phyrf_hdt_fields;

typedef void (*phyrf_reset_cb)(phyrf_phy_ctx *chanCtx, phyrf_hdt_fields *state, uint32_t resetFlags);

#define PHYRF_CAL_CONTEXTS 12u
#define PHYRF_CLPC_TABLES 8u

/* The reset-state fields of PHY 0 that the settings read and write. */
struct phyrf_hdt_fields {
    uint32_t reset_flags;
    uint32_t tpc_word;   /* bit 4: the pre-TPC flag, bit 5: skip TPC */
    uint32_t tpc_status; /* bit 9: CLPC enabled on the home channel */
    uint32_t spectral_word;
    uint32_t phy_state_word;
    uint32_t ctl_value; /* the current country's CTL value (high nibble: group) */
    uint16_t standalone_done;
    uint8_t pcss_skip;
    uint8_t standalone_cal;
    uint8_t phy_state;
    uint8_t recal;
    uint8_t cur_tbl_idx;
    uint8_t cur_hds_profile;
    uint8_t prev_hds_profile;
    uint8_t tpc_src_flags[3];
    uint8_t tpc_src;
    uint8_t tpc_result;
    uint8_t tpc_mode; /* the transceiver's TPC mode (low three bits 1: open loop) */
    const wal_channel *agile_chan;
    phyrf_reset_cb pre_reset;
    phyrf_reset_cb post_reset;
};
phyrf_hdt_fields *phyrf_hdt_fields_get(void);
/* The fields as a fresh start leaves them (the journal emptied). */
void phyrf_hdt_fields_init(void);

/* ---- the step journal ---- */
enum phyrf_step_kind : uint32_t {
    PHYRF_STEP_TPC_PRE = 1,
    PHYRF_STEP_TPC_SET_CLPC_MODE,
    PHYRF_STEP_TPC_ENABLE_CLPC,
    PHYRF_STEP_TPC_GLUT_UPDATE,
    PHYRF_STEP_TPC_CHECK_CAL,
    PHYRF_STEP_TPC_PLUT_ALUT,
    PHYRF_STEP_TPC_RESTORE_GLUT,
    PHYRF_STEP_RESET_PROGRAM_CHANNEL,
    PHYRF_STEP_RESET_STEP,
    PHYRF_STEP_AFC_SCAN_TO_HOME,
    PHYRF_STEP_AFC_CACHE_HOME_POWER,
    PHYRF_STEP_SPECTRAL_RESET,
    PHYRF_STEP_ANI_CHANNEL_CHANGE,
    PHYRF_STEP_CAL_NOTIFY_RESET_FLAGS,
    PHYRF_STEP_CAL_PRE_HOOK,
    PHYRF_STEP_CAL_POST_HOOK,
    PHYRF_STEP_CAL_SET_PENDING,
    PHYRF_STEP_CAL_SM_START,
    PHYRF_STEP_CAL_RUN_NO_START,
    PHYRF_STEP_CAL_DPD,
    PHYRF_STEP_CAL_POST_RESET_RESTORE,
    PHYRF_STEP_CAL_CACHE_TEMP,
    PHYRF_STEP_CAL_TEMP_TIMER,
    PHYRF_STEP_RECIPE_PREPARE,
    PHYRF_STEP_PRE_RESET_CB,
    PHYRF_STEP_POST_RESET_CB,
    PHYRF_STEP_RXDCO_CLEAR,
    PHYRF_STEP_TRX_PCSS_PREPARE,
    PHYRF_STEP_AOA_ENABLE,
    PHYRF_STEP_TPC_MODE,
};
#define PHYRF_STEP_JOURNAL 128u
struct phyrf_step_call {
    uint32_t kind;
    uint32_t a0, a1, a2;
};
struct phyrf_step_journal {
    uint32_t n; /* calls noted; the first PHYRF_STEP_JOURNAL are kept */
    phyrf_step_call c[PHYRF_STEP_JOURNAL];
};
phyrf_step_journal *phyrf_step_journal_get(void);
void phyrf_step_note(uint32_t kind, uint32_t a0, uint32_t a1, uint32_t a2);

/* ---- TPC ---- */
void phyrf_tpc_PreTpc(phyrf_phy_ctx *chanCtx, uint32_t flag);
void phyrf_tpc_SetClpcMode(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint8_t *mode, uint8_t *secondChain);
void phyrf_tpc_EnableClpc(phyrf_phy_ctx *chanCtx, int16_t threshold);
uint32_t phyrf_tpc_device_HdsGlutUpdate(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t resetFlags,
                                        uint32_t home);
/* The GLUT channel record of the current table index: its frequency. */
struct phyrf_tpc_glut_chan {
    uint16_t freq;
};
const phyrf_tpc_glut_chan *phyrf_tpc_GetGlutChannel(phyrf_phy_ctx *chanCtx);
uint32_t phyrf_tpc_CheckCalNeeded(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t resetFlags, uint32_t flags);
uint32_t phyrf_tpc_device_ClpcPlutAlutUpdate(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t mode,
                                             uint32_t chain, const int16_t *threshold);
void phyrf_tpc_RestoreGlut(phyrf_phy_ctx *chanCtx, uint32_t mode, uint32_t kind);

/* The transceiver's TPC mode. */
uint32_t phyrf_hds_TrxCmd_k13(phyrf_phy_ctx *chanCtx);
/* Clears the DC-offset override of both receive chains of the window at base. */
void phyrf_rxdco_ClearOverride(phyrf_phy_ctx *chanCtx, uint32_t base);
struct phyInput;
void phyrf_trx_PcssPrepare(phyrf_phy_ctx *chanCtx, phyInput *in);
/* The angle-of-arrival enable of the transceiver. */
void phyrf_aoa_Enable(phyrf_phy_ctx *chanCtx);

/* ---- reset path ---- */
void phyrf_reset_ProgramChannel(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t kind);
void phyrf_reset_ResetStep(phyrf_phy_ctx *chanCtx);
/* phyrf_reset_AfcScanToHome is the reset module's (phyrf_reset.h). */
void phyrf_reset_AfcCacheHomePower(phyrf_phy_ctx *chanCtx);
/* The channel-frequency code of a frequency (MHz). */
uint32_t phyrf_reset_FreqCode(uint32_t mhz);
void phyrf_spectral_Reset(phyrf_phy_ctx *chanCtx, uint32_t spectralWord, uint32_t resetFlags);
void phyrf_ani_ChannelChange(phyrf_phy_ctx *chanCtx, uint32_t resetFlags);
uint32_t phyrf_regulatory_GetCtlValue(phyrf_phy_ctx *chanCtx);
void phyrf_recipe_PrepareHandle(phyrf_phy_ctx *chanCtx, uint32_t on);

/* ---- calibration hooks ---- */
void phyrf_cal_NotifyResetFlags(phyrf_phy_ctx *chanCtx, uint32_t resetFlags);
void phyrf_cal_PreCalHook(phyrf_phy_ctx *chanCtx, uint32_t callingCtx);
void phyrf_cal_PostCalHook(phyrf_phy_ctx *chanCtx, uint32_t callingCtx);
void phyrf_cal_SetPending(phyrf_phy_ctx *chanCtx);
/* The calibration state machine's set-up and its run without the set-up
 * (phy/phyrf/phyrf_cal_sm_v3.cpp). */
void phyrf_cal_SmStart(phyrf_phy_ctx *chanCtx, uint32_t callingCtx);
void phyrf_cal_RunCalSmNoStart(phyrf_phy_ctx *chanCtx, uint32_t callingCtx);
void phyrf_cal_RunDPDCalibration(phyrf_phy_ctx *chanCtx);
void phyrf_cal_PostResetRestore(phyrf_phy_ctx *chanCtx, uint32_t home);
/* The temperature after a calibration and the periodic temperature
 * recalibration's timer (phy/phyrf/phyrf_cal_v3.cpp). */
void phyrf_cal_CacheTemperature(phyrf_phy_ctx *chanCtx);
void phyrf_cal_StartTempRecalTimer(phyrf_phy_ctx *chanCtx);
/* Transceiver calibration commands 0x10E03, 0x10E04, 0x11621, 0x10E07,
 * 0x10E0E and 0x1163B: each sends its command and answers its result. */
uint32_t phyrf_TrxCmd10E_k0(phyrf_phy_ctx *chanCtx, uint32_t resetFlags, uint32_t home);
uint32_t phyrf_TrxCmd10E_k3(phyrf_phy_ctx *chanCtx, uint32_t resetFlags, uint32_t home);
uint32_t phyrf_TrxCmd11621(phyrf_phy_ctx *chanCtx, const wal_channel *chan, uint32_t post);
/* Command 0x10E07 sent while the calling thread holds the PHY access
 * mutex (taken and released around it unless the caller holds it). */
uint32_t phyrf_TrxCmd10E07Locked(phyrf_phy_ctx *chanCtx);
uint32_t phyrf_TrxCmd10E0E(phyrf_phy_ctx *chanCtx, uint32_t on);
uint32_t phyrf_TrxCmd1163B_k2(phyrf_phy_ctx *chanCtx, uint32_t value);
/* The transceiver's ANI setting of kind 1 (the ANI configuration's
 * enable word). */
uint32_t phyrf_TrxCmd1163B_k1(phyrf_phy_ctx *chanCtx, uint32_t value);

/* The platform's started byte as the settings read it. */
uint32_t phyrf_platform_started(void);
