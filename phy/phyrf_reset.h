/*
 * The PHY reset state and the reset path of a channel change: the WAL's
 * channel change and device reset hand the new channel to
 * phyrf_reset_UpdateHomeChanParms, which records it with its home-channel
 * status and checks it against the board; the switch then runs software
 * profiles through the settings-sequence engine, in their fast (FCS)
 * variant when phyrf_reset_IsChannelSwitchFCS allows it.  The home-channel
 * table, the chain masks and the per-mode frequency limits live here too.
 *
 * Everything runs on the WLAN thread that owns the PHY.
 * phyrf_reset_UpdateHomeChanParms holds the PHY access mutex from its
 * first baseband command to its end.  The current channel and the current
 * and previous software profile are those of the channel-switch state
 * (phyrf_cs_state), which the settings-sequence engine reads.
 *
 * Channel content from outside (the host's vdev start) is refused by the
 * WLAN layer before it reaches this module: the assertions here guard
 * internal callers.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "types/wal_channel.h"

struct phyrf_phy_ctx;

#define MODE_UNKNOWN 33u

/* Reset flags bits this module sets. */
#define PHYRF_RESET_F_HOME 0x8u
#define PHYRF_RESET_F_CALLER_ALT 0x10u
#define PHYRF_RESET_F_BAND 0x20u
#define PHYRF_RESET_F_AGILE 0x40u
#define PHYRF_RESET_F_WIDTH 0x100u
#define PHYRF_RESET_F_R160 0x1000u
#define PHYRF_RESET_F_BAND_ALT 0x20000u
#define PHYRF_RESET_F_WIDTH_ALT 0x40000u

/* boardOpFlags */
#define WHAL_WLAN_11A_CAPABILITY 1u
#define WHAL_WLAN_11G_CAPABILITY 2u
#define WHAL_WLAN_11AG_CAPABILITY 3u

#define PHYRF_HOME_CHANS 3u
#define PHYRF_RRI_SLOTS 17u /* indexed 1 .. 16 */

struct phyrf_home_chan_ent {
    uint16_t centre;
    uint16_t primary;
    uint8_t width_class;
    uint8_t cal_state; /* 8 after a release */
    uint16_t extra[2];
};

struct phyrf_freq_limits {
    uint16_t w0, w1;
    uint16_t lo2g, hi2g, lo5g, hi5g;
};

struct phyrf_dev_caps {
    uint16_t tx_limit_2g, rx_limit_2g, tx_limit_5g, rx_limit_5g;
    uint8_t boardOpFlags;
    uint32_t maxBandwidth;
    const phyrf_freq_limits *own_limits; /* null: the default record */
};

struct phyrf_reset_input {
    uint16_t tx_mask;
    uint16_t rx_mask;
    uint8_t byte;
};

/* The history of board-data array reads. */
struct phyrf_trx_read_ent {
    uint64_t time_ms;
    uint16_t value[2];
};

struct phyrf_reset_struct {
    uint16_t maxTxPower, maxTxPowerCopy, limitBefore, limit2[2];
    uint16_t forcedTxPower;
    uint16_t chainMaskUpdating;
    phyrf_dev_caps *pDevCapsStruct;
    phyrf_freq_limits *pFreqLimits;
    phyrf_home_chan_ent home[PHYRF_HOME_CHANS];
    uint16_t cur_tbl_freq[2];
    uint8_t cur_tbl_idx;
    uint16_t curTxMask, curRxMask;
    wal_channel prevChan;
    uint32_t resetFlags, resetFlagsCopy, resetKind;
    uint32_t modeChange;
    uint32_t fcsEnableMask;
    cmnos_timer homeTimer;
    cmnos_timer calTimer[2]; /* the two reset-state timers (phyrf_reset_CalTimerHandler) */
    uint8_t homeTimerArmed;
    uint8_t rriSaveSuccess[PHYRF_RRI_SLOTS];
    uint8_t rriRestoreSuccess[PHYRF_RRI_SLOTS];
    uint32_t rriFailCount[PHYRF_RRI_SLOTS];
    phyrf_reset_input *pInput;
    uint8_t agileScan, isHome2;
    uint32_t chainLimitOff;
    uint8_t bbOption;
    uint32_t emlsrMode; /* bit 0: profile 68, bit 1: profile 67 */
    uint8_t listen;
    uint32_t eMlsrActiveCount, eMlsrListenCount;
    uint32_t timerInhibit;
    uint32_t debug;            /* non-zero: the reset's debug logs */
    uint32_t lpiChainLimitOff; /* non-zero turns the LPI optimisation off */
    uint32_t txPowerSetting, bdfPowerArg;
    uint32_t dfsOpMode;
    uint16_t dfsOpFreq;
    uint32_t defaultsWord, defaultsMode;
    uint32_t dbgOverrideWord; /* set by the host's PHY debug commands */
    uint8_t dbgOverrideByte;
    uint32_t enable_ldocal_otp;
    uint8_t pbsMode;
    /* The reset counts and the temperature recalibrations the PHY
     * statistics report (the PHY on/off counters are the PHY's reset
     * state's). */
    uint16_t chanSwitchCnt;
    uint32_t resetCnt;
    uint32_t tempReCalCnt;
    /* Temperature recalibration: on/off of the temperature-triggered and
     * of the periodic recalibration. */
    uint8_t tempReCalControl, tempPeriodicReCalControl;
    /* The user power limit's options: bit 4 takes a power up to 125 as
     * the limit itself with a forced set-up, bit 6 takes the power as the
     * packet's rather than the chain's. */
    uint32_t powerFlags;
};

/* The reset state, laid at phyrf_reset_Init. */
phyrf_reset_struct *phyrf_reset_struct_get(void);

/* The configuration word whose low 16 bits, when non-zero, are both
 * chain masks. */
extern uint32_t g_phyrf_chainmask_config;
/* The per-PHY debug record: overrides the host's PHY debug commands set
 * and the PHY layer reads at its next use (reset, calibration, transmit). */
enum phyrf_debug_flag : uint32_t {
    PHYRF_DBG_CHAINMASK_OVERRIDE = 1u << 0,
    PHYRF_DBG_THERMAL_ENABLE = 1u << 1, /* g_ThermalEnable */
    PHYRF_DBG_ANI_OVERRIDE = 1u << 2,
    PHYRF_DBG_FORCED_RX_GAIN = 1u << 3,
    PHYRF_DBG_PAPRD_MM = 1u << 4,
    PHYRF_DBG_GREENTX = 1u << 5,
    PHYRF_DBG_BT_CLOCK = 1u << 6,
    PHYRF_DBG_IMPS = 1u << 7,
    PHYRF_DBG_BMPS = 1u << 8,
    PHYRF_DBG_IMPS_WAKE_TO_SLEEP = 1u << 9,
    PHYRF_DBG_BMPS_WAKE_TO_SLEEP = 1u << 10,
    PHYRF_DBG_DFS_DISABLE = 1u << 11,
    PHYRF_DBG_DFS_ENABLE = 1u << 12,
    PHYRF_DBG_IPC_HANDLER = 1u << 13,
    PHYRF_DBG_CCA_OVERRIDE = 1u << 14,
    PHYRF_DBG_TPC_POWER_OVERRIDE = 1u << 15,
    PHYRF_DBG_CALDB_DEBUG = 1u << 16,
    PHYRF_DBG_CTL_DISABLE = 1u << 17,
    PHYRF_DBG_FCS_DISABLE = 1u << 18,
    PHYRF_DBG_FTM_MCC_DISABLE = 1u << 19,
    PHYRF_DBG_POL_DIVERSITY = 1u << 23,
    PHYRF_DBG_PAPRD_TIMER_OVERRIDE = 1u << 24,
    PHYRF_DBG_LPI_OPT_OFF = 1u << 25, /* customer LPI optimisation off */
    PHYRF_DBG_TEMP_OVERRIDE = 1u << 27,
    PHYRF_DBG_FORCED_TX_POWER = 1u << 28,
    PHYRF_DBG_TEMP_RECAL_OVERRIDE = 1u << 29,
    PHYRF_DBG_PAPRD_RECOVERY_DISABLE = 1u << 31,
};
enum phyrf_debug_flag2 : uint32_t {
    PHYRF_DBG2_DPD_ON_GLUT_CHANGE = 1u << 0,
    PHYRF_DBG2_PAPRD_DEBUG_LOG = 1u << 1,
    PHYRF_DBG2_DUMP_CHAN_CAL = 1u << 2,
};
struct phyrf_debug_config {
    uint32_t flags; /* phyrf_debug_flag bits */
    uint16_t txChainMaskOverride, rxChainMaskOverride;
    uint8_t forcedRxGainIdx;
    uint32_t debugWord; /* the PHY debug command 21's value */
    uint32_t maxEdcca;  /* g_max_edcca */
    uint32_t tpcDumpArg;
    uint32_t ccaThreshold;
    uint8_t ccaThreshold2;
    uint16_t tpcPowerOverride[2]; /* per chain, dBm */
    int32_t tpcPowerOverrideWord; /* only logged by the baseband */
    int8_t tempOverride;
    uint16_t paprdTimerOverrideMs;
    uint16_t dpdBackoffOverride; /* read by the target-power computation */
    uint8_t tempRecalOverride;
    uint32_t flags2; /* phyrf_debug_flag2 bits */
    uint16_t tpcDumpRateFirst, tpcDumpRateLast;
};
/* Bits of the debug configuration's flags. */
#define PHYRF_DBG_F_CALDB_DEBUG (1u << 16)
#define PHYRF_DBG_F_CTL_DISABLED (1u << 17)
#define PHYRF_DBG_F_CTL_POWER_MODE (1u << 21)
#define PHYRF_DBG_F_TEMP_RECAL_OVERRIDE (1u << 29)
#define PHYRF_DBG_F2_DUMP_CUR_CAL_LUTS (1u << 2)
phyrf_debug_config *phyrf_reset_GetDebugConfig(void);
/* The global PHY option word (bit 0: after an unknown mode, bit 1). */
extern uint32_t g_phyrf_phy_option;

void phyrf_reset_Init(void);
/* The handler of the two reset-state timers (arg: the PHY handle as a
 * word): with the PHY up, bit 0 of the timer-inhibit word clear and a
 * known current mode, the reset state goes to the transceiver's
 * calibration interface (0x10E05) and the time (ms) of the send is kept. */
void phyrf_reset_CalTimerHandler(cmnos_timer *timer, uint32_t arg);
uint64_t phyrf_reset_CalTimerSentMs(void);
void phyrf_reset_SetDefaults(void);
uint32_t phyrf_reset_IsHomeFreq(uint16_t freq);
void phyrf_reset_UpdateHomeChanParms(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t kind, uint32_t *flags,
                                     uint32_t *home);
uint64_t phyrf_reset_HdsReset(phyrf_phy_ctx *phy, const wal_channel *chan, uint16_t tx, uint16_t rx);
void phyrf_reset_HdsEmlsrRunSwProfile(phyrf_phy_ctx *phy, uint32_t flags, uint32_t home, uint32_t profile);
uint32_t phyrf_reset_HdsEmlsrChannelSwitch(phyrf_phy_ctx *phy, uint32_t flags, uint32_t home);
uint32_t phyrf_reset_IsChannelSwitchFCS(phyrf_phy_ctx *phy, uint32_t profile);
uint32_t phyrf_reset_IsIniReloadNotNeeded(void);
void phyrf_reset_SetHomeChannel(phyrf_phy_ctx *phy, const wal_channel *chan, uint32_t set);
void phyrf_reset_GetCurChanParams(phyrf_phy_ctx *phy, uint16_t *tx, uint16_t *rx);
void phyrf_reset_SetChainMask(phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx);
uint32_t phyrf_reset_IsFreqSupported(uint32_t freq);
/* 1 when the channel record may reach the PHY's channel record without
 * stopping the image there: a known mode that the board's bands allow
 * (boardOpFlags 1: a 5 GHz mode, 2: a 2.4 GHz mode, modes 2 and 3 counted
 * as 1, 3: any) on a primary and centre frequency the board supports; 0
 * otherwise or for a null record.  The WAL checks a channel from outside
 * with it before a change. */
uint32_t phyrf_reset_IsChanSupported(const wal_channel *chan);
void phyrf_reset_AdjustChanToMaxBw(phyrf_phy_ctx *phy, wal_channel *chan);
uint32_t phyrf_reset_GetWidthClass(uint32_t phy_mode);
/* The width class of a channel: 0 for a reduced-rate channel, 80+80 as 6. */
uint32_t phyrf_reset_ChanWidthClass(const wal_channel *chan);
uint32_t phyrf_reset_GetPairedProfile(uint32_t profile);
uint32_t phyrf_reset_GetSaveRestoreIdx(uint32_t profile);
void phyrf_reset_ClearRriFlags(uint16_t mask);
void phyrf_reset_SendResetState(phyrf_phy_ctx *phy);
/* Band of a frequency: 0 2.4 GHz, 1 5 GHz, 2 6 GHz. */
uint32_t phyrf_reset_Band(uint32_t mhz);
/* 1 when mode is one of the 5 GHz modes. */
uint32_t phyrf_reset_Is5gMode(uint32_t mode);

/* Command wrappers of the reset path. */
uint32_t phyrf_reset_TrxCmd10008_k0(phyrf_phy_ctx *phy, uint32_t value);
/* The current channel's calibration tables dump of the transceiver (mode
 * 1, or 0). */
uint32_t phyrf_reset_TrxCmd10008_k1(phyrf_phy_ctx *phy, uint32_t mode);
uint32_t phyrf_reset_BbResetCmd503_k20(phyrf_phy_ctx *phy);
uint32_t hcaBbCmd_reset_559(phyrf_phy_ctx *phy);
uint32_t phyrf_reset_IsRestricted160Supported(phyrf_phy_ctx *phy);
/* 1 when the calibration control finds a calibration due for profile
 * (phyrf_calctrl.cpp). */
uint32_t phyrf_cal_EvaluateProfile(phyrf_phy_ctx *phy, uint32_t profile);
/* Chooses the calibration table index of the current channel (0 or 1)
 * and keeps the segment-1 centre frequencies of the two tables
 * (phy/phyrf/phyrf_cal_v3.cpp). */
uint32_t phyrf_cal_DetermineAltTblIdx(phyrf_phy_ctx *phy, uint32_t home);

/* ---- reset-time routines --------------------------------------------------------------- */

struct phyrf_ppet_record {
    uint32_t numNss_m1;
    uint32_t ruMask;
    uint32_t ppet16_8ru0_3[8];
};
void phyrf_reset_UpdatePpet(uint32_t chains, uint32_t width, phyrf_ppet_record *rec);
uint8_t phyrf_reset_GetPrimaryChanPosition(const wal_channel *chan);
uint64_t phyrf_reset_RecordTrxArrayRead(const uint16_t *values, uint32_t count);
const phyrf_trx_read_ent *phyrf_reset_trx_reads(uint32_t *next);
void phyrf_reset_SetTxChanPower(phyrf_phy_ctx *phy, uint32_t power);

/* ---- 6 GHz power mode ------------------------------------------------------------------- */

/* Chooses the 6 GHz power type of the current channel from the AFC
 * response and the regulatory database's LPI, SP and VLP powers, and
 * writes the channel's maximum regulatory power (half of the best power). */
void phyrf_reset_AfcOffchanPowerSetup(phyrf_phy_ctx *phy);
void phyrf_reset_AfcScanChannelChange(phyrf_phy_ctx *phy);
void phyrf_reset_AfcScanToHome(void);
/* The current channel's maximum regulatory power byte (signed). */
int8_t phyrf_reset_MaxRegPower(void);
/* Sets it (126 at the reset state's defaults: no limit until the channel's
 * regulatory set-up or the user power limit gives one). */
void phyrf_reset_SetMaxRegPower(int8_t power);

/* ---- fixed-kind wrappers and the DFS operating channel ----------------------------------------- */

/* The reset extension record: byte 0 is the register-access state (bit 7
 * set with bit 0 clear: the PHY registers cannot be accessed). */
struct phyrf_reset_ext {
    uint8_t reg_access;
};
phyrf_reset_ext *phyrf_reset_ext_get(void);
/* BB 0x1509 with the flag (current flags & 0x104) != 0; nothing for enable 0. */
uint32_t phyrf_reset_BbDfsCmd1509(phyrf_phy_ctx *phy, uint32_t enable);
/* BB 0x56C with 1; 0 without sending while the registers cannot be accessed. */
uint32_t phyrf_reset_BbResetCmd55F_k1(phyrf_phy_ctx *phy);
uint32_t phyrf_reset_BbResetCmd501_k7(phyrf_phy_ctx *phy, uint32_t p1);              /* BB 0x52B */
uint32_t phyrf_reset_BbResetCmd501_k9(phyrf_phy_ctx *phy, uint32_t p1);              /* BB 0x51E */
uint32_t phyrf_reset_BbResetCmd54E_k1(phyrf_phy_ctx *phy, uint32_t p1, uint32_t p2); /* {phy, p1, p2, 1} */

/* The DFS programming flags word: bit 0 a DFS operating channel is set,
 * bit 1 the home channel's mode differs on 5 GHz in mission mode. */
#define PHYRF_DFS_PROG_SET 0x1u
#define PHYRF_DFS_PROG_MODE_CHANGE 0x2u
#define PHYRF_DFS_OP_F_UPDATE 0x4u
void phyrf_reset_SetDfsOperatingChan(const wal_channel *chan, uint32_t flags);
uint32_t phyrf_reset_DfsProgFlags(void);
/* The DFS operating channel's centre frequency and PHY mode. */
void phyrf_reset_DfsOperatingChan(uint16_t *freq, uint32_t *mode);

/* ---- chain translation, test chains, crystal tone, RSSI parameters, CFIR ---------------------------- */

/* The chain translation map (field i, 4 bits: the destination bit of
 * chain bit i) and its enable byte (0: masks pass unchanged). */
void phyrf_reset_SetChainTranslation(uint32_t map, uint8_t enable);
void phyrf_reset_TranslateChainMask(uint16_t *mask);
/* The test command's chain check (kind 0: BB 0x509, kind 1: BB 0x50A give
 * the supported chains): 1 when nss does not exceed the chains of mask the
 * PHY supports; 0, logged, when it does, for a null handle or another kind. */
uint32_t phyrf_reset_CheckTestChains(phyrf_phy_ctx *phy, uint16_t mask, int8_t nss, uint32_t kind);
/* The CW tone of the test transmit: mode 0x80 sets the configured
 * crystal-calibration gain index to 0, mode 1 to the gain index's low
 * byte; then TRX 0x10A02 with (handle, p1, mode, gain index). */
#define PHYRF_XTAL_MODE_RESET 0x80u
#define PHYRF_XTAL_MODE_SET 0x01u
uint32_t phyrf_reset_RunXtalCal(phyrf_phy_ctx *phy, uint8_t p1, uint8_t mode, uint16_t gain_index);
uint8_t phyrf_reset_XtalGainIndex(void);
/* The RSSI conversion word the baseband layer fills. */
void phyrf_reset_SetRssiConversionWord(uint32_t w);
/* kind 0..7 into out (at least 16 bytes; kind 6 fills 16); nothing for a
 * null out or a kind above 7. */
#define PHYRF_RSSI_PARMS_BYTES 16u
void phyrf_reset_GetRssiDbmConversionParms(phyrf_phy_ctx *phy, uint32_t kind, uint8_t *out);
/* The WHAL's CFIR enable: ADT profile 12 with the six-byte block of the
 * four-byte request, only while the PHY is up.  1 run, 0 not. */
#define PHYRF_CFIR_ADT_PROFILE 12u
uint32_t phyrf_reset_CfirEnable(phyrf_phy_ctx *phy, const uint8_t request[4]);
/* The WAL's customer LPI-optimisation parameter: bit 0 of value becomes
 * the debug record's LPI-optimisation bit and the transmit power is set
 * again. */
void phyrf_reset_SetCustomerLpiOpt(phyrf_phy_ctx *phy, uint32_t value);
/* 1 when the LPI chain-limit optimisation applies to the current channel:
 * a 6 GHz channel (5925-7125 MHz, else 0 without a log) whose power type
 * is LPI or VLP, with neither the disable word nor the customer bit set
 * and not in firmware mode 1 ("lpi_chain_limit Current LPI Optimization :
 * enabled"); the disable word, the customer bit, power type SP or 3 and
 * firmware mode 1 log "... : disabled" and give 0; any other power type
 * gives 0.  0 for a null handle. */
#define PHYRF_LPI_FIRST_MHZ 5925u
#define PHYRF_LPI_LAST_MHZ 7125u
#define PHYRF_POWER_TYPE_LPI 0u
#define PHYRF_POWER_TYPE_SP 1u
#define PHYRF_POWER_TYPE_VLP 2u
#define PHYRF_POWER_TYPE_3 3u
uint32_t phyrf_reset_LpiChainLimit(phyrf_phy_ctx *phy);
/* The GLUT channel copies: 0 and 1 the home channels' per table index, 2
 * the scan channel's. */
#define PHYRF_GLUT_COPIES 3u
wal_channel *phyrf_reset_GlutCopy(uint32_t i);
wal_channel *phyrf_reset_GetGLUTChannelCopy(phyrf_phy_ctx *phy);

/* ---- the hardware modes' capability records and their PPE thresholds -------------------------------- */

/* The capability record of a hardware-mode record (from its byte 8): two
 * u16 chain masks for 2.4 GHz, two for the other bands, the u32 width
 * class, the 2.4 GHz and 5 GHz PPE-threshold records (10 words each) and
 * the word address of a 16-byte identity block. */
#define PHYRF_HWM_CAPS_AT 8u
#define PHYRF_HWM_CAPS_MASKS_2G 0u
#define PHYRF_HWM_CAPS_MASKS_5G 4u
#define PHYRF_HWM_CAPS_WIDTH 8u
#define PHYRF_HWM_CAPS_PPET_2G 12u
#define PHYRF_HWM_CAPS_PPET_5G 52u
#define PHYRF_HWM_CAPS_IDENTITY 92u
#define PHYRF_HWM_CAPS_BYTES 96u
#define PHYRF_HWM_IDENTITY_BYTES 16u
/* The capability record of hardware mode m (0..7), or null (an error
 * trace for m above 7, or without the baseband's table). */
const uint8_t *phyrf_reset_GetHwModeCaps(uint32_t m);
/* 0 when modes a and b have equal identity blocks and capability records. */
uint32_t phyrf_reset_HwModesDiffer(uint32_t a, uint32_t b);
/* Brings each present mode's PPE thresholds to its chain count. */
void phyrf_reset_UpdatePpetForHwModes(void);
