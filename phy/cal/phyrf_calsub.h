/*
 * The transceiver's calibration sub-component as the PHY/RF layer runs
 * it: the calibration profile a PHY's calibration run is selected by, the
 * noise-floor settings and register reads, and the ADC calibration gate.
 *
 * The noise-floor settings are per channel kind (home or off channel, bit
 * 3 of the current channel's flags).  The reads go to the chip layer
 * (operation 162), which writes one 16-bit value per chain and 20 MHz
 * segment; a read never writes past the output the caller names.
 */
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

/* Selects the calibration profile by the firmware mode (the stored one in
 * modes that keep it), forces both chains for the run, and restores the
 * chains and the profile "none" after it.  Returns the profile chosen. */
uint32_t phyrf_cal_SelectCalProfile(phyrf_phy_ctx *phy, uint32_t a, uint32_t mode, uint32_t chan_flags);
/* The profile the last selection chose (tests, dumps). */
uint32_t phyrf_cal_LastSelectedProfile(void);

/* Noise-floor settings (flags as the calibration layer sends them). */
#define PHYRF_NF_CHAN_HOME_FLAG (1u << 3)
void phyrf_cal_NfCalSettings(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t flags, uint32_t *value);
/* Non-zero turns the periodic noise-floor calibration off. */
extern uint32_t g_periodicNFcalDisable;
/* Reads the noise-floor registers: 0 with count values in out (at most
 * out_words written), -1 for a null handle, a count too small for the
 * segments of the bandwidth class, or a read the chip layer refused. */
int32_t phyrf_cal_NfRegRead(phyrf_phy_ctx *phy, uint32_t type, uint32_t bw_class, uint32_t count, uint32_t *out,
                            uint32_t out_words);
/* The register read of the noise-floor command (0x10E0D): the bandwidth
 * class of the PHY mode, and the output taken to hold the largest read
 * (PHYRF_NF_CHAIN_VALUES x PHYRF_NF_SEGMENTS_MAX words), whatever the
 * count asks. */
int32_t phyrf_cal_NfRegReadForMode(phyrf_phy_ctx *phy, uint32_t phy_mode, uint32_t type, uint32_t count, uint32_t *out);
/* The noise floor of chain 0 or 1 in dB ((value - 1024) / 2); 0 for
 * another chain or a failed read. */
int16_t phyrf_cal_GetNf(phyrf_phy_ctx *phy, uint32_t chain);
#define PHYRF_NF_CHAIN_VALUES 2u
#define PHYRF_NF_SEGMENTS_MAX 16u
#define PHYRF_NF_CHIP_OP 162u
/* The chip layer's noise-floor request: 44 bytes, the read type word at
 * byte 20; the result record's second word addresses the registers read,
 * PHYRF_NF_ROW_WORDS words per chain. */
#define PHYRF_NF_REQ_BYTES 44u
#define PHYRF_NF_REQ_TYPE_AT 20u
#define PHYRF_NF_ROW_WORDS 8u

/* The ADC calibration gate: record byte 0 = type, byte 1 = the run command
 * (0 no run); byte 2 is the calibration type variance id.  Type 10 always
 * prepares a request, other types only with variance id 0 or 1. */
struct phyrf_cal_prep_rec {
    uint8_t type;
    uint8_t run;
    uint8_t calTypeVarianceId;
};
void PrepareAdcCal(phyrf_phy_ctx *phy, uint32_t event, uint8_t type, phyrf_cal_prep_rec *rec);
/* The PHY's calibration request as the preparation left it. */
struct phyrf_cal_context {
    uint32_t prepared; /* requests prepared so far */
    uint8_t type;
    uint32_t event;
};
const phyrf_cal_context *phyrf_cal_GetCalContext(uint32_t phy_id);
/* Fills the PHY's calibration request for type and marks rec for a run. */
void phyrf_cal_PrepareCalContext(phyrf_phy_ctx *phy, uint32_t event, uint8_t type, phyrf_cal_prep_rec *rec);

/* Ends each list of a 5 GHz PHY at its first channel above 5920 MHz
 * (0xFFFF); n lists of len entries each, 0xFFFF ending a shorter one. */
void phyrf_cal_ApplyCalDbBandGroups5g(uint16_t *lists, uint32_t n, uint32_t len);

/* The current channel's signature, compared for equality between two
 * calibrations of a channel: its primary frequency. */
uint16_t phyrf_cal_GetChanSig(void);

/* Puts the settings and the requests back as at start (tests). */
void phyrf_calsub_reset(void);
/* Saves the PHY's chain masks, sets both to 3 and applies them through
 * the baseband; the restore puts the saved ones back the same way.  A
 * null PHY does nothing. */
void phyrf_cal_ForceBothChains(phyrf_phy_ctx *phy);
void phyrf_cal_RestoreChains(phyrf_phy_ctx *phy);
/* The masks the last ForceBothChains saved. */
void phyrf_cal_SavedChains(uint32_t *tx, uint32_t *rx);
/* Logs the mask and hands the chip layer's table dump (operation 60) the
 * mask's low and high nibble; a null PHY is logged and dumps nothing. */
#define PHYRF_CAL_DUMP_LUTS_OP 60u
/* Hands the chip layer's operation 161 the PHY input with bytes 26 and 27
 * set to a and b; a null PHY does nothing. */
#define PHYRF_CAL_NF_INPUT_OP 161u
void phyrf_cal_SetNfInputBytes(phyrf_phy_ctx *phy, uint32_t a, uint32_t b);
void phyrf_cal_DumpCalLuts(phyrf_phy_ctx *phy, uint8_t mask);
/* NF desense (command 0x10E0E), only when the current channel kind's NF
 * setting has bit 3: enable 1 reads the chip's NF settings into the saved
 * copy (operation 86, work area in, saved copy out) and loads the work
 * area with the chip's desense settings; enable 0 puts the saved copy back
 * into the work area; either way the work area is marked applied and
 * handed to operation 86.  A null PHY does nothing. */
#define PHYRF_NF_SETTINGS_BYTES 56u
#define PHYRF_NF_SETTINGS_OP 86u
#define PHYRF_NF_DESENSE_SETTING_BIT (1u << 3)
void phyrf_cal_NfDesense(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t enable);
/* The work area, its saved copy and the applied mark (tests, dumps). */
const uint8_t *phyrf_cal_NfSettingsWork(void);
const uint8_t *phyrf_cal_NfSettingsSaved(void);
uint32_t phyrf_cal_NfSettingsApplied(void);
/* The chip's fixed NF-desense settings, in its NF-settings format. */
extern const uint8_t kPhyrfNfDesenseSettings[PHYRF_NF_SETTINGS_BYTES];
/* The sub-component's construction: one NF iteration on either channel
 * kind, no read type; in mission and factory-test mode NF settings
 * 0x40000 and control words 130 (mission) or 0 (factory test). */
void phyrf_calsub_Construct(uint32_t fw_mode);
/* Triggers the NF calibration of a type on the chip (operation 362) with
 * the channel kind's iteration count, the type's mode and the control
 * words (input bytes 0, 1 and words at 4 and 8); type 0 triggers nothing.
 * The trigger's outcome is logged with NF logging on; returns 1. */
#define PHYRF_NF_CAL_INPUT_BYTES 12u
#define PHYRF_NF_CHIP_CAL_OP 362u
uint32_t phyrf_cal_NfCalibration(phyrf_phy_ctx *phy, uint32_t chan_flags, uint32_t type);
