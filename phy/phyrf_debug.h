/*
 * The PHY/RF layer's debug-trace services: the cold-boot calibration state
 * block (whose word 10 selects the PHY trace path), the programming of one
 * PHY sub-block's trace selection, and the baseband debug command that
 * stops PHY trace; the host's PHY debug command's dispatcher and the
 * debug state its sub-commands set.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_ctx.h"

struct phyrf_debug_config;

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

/* ---- the PHY debug state the host's debug commands set ---- */

/* PHY 0's debug record (phyrf_reset.h), as the reset reads it. */
phyrf_debug_config *phyrf_debug_GetDebugConfig(void);
/* The Bluetooth clock flag of the record := on bit 0. */
void phyrf_debug_SetBtClock(uint32_t on);
/* PHY 0's context. */
phyrf_phy_ctx *phyrf_debug_GetPhyHandle(void);

/* A PHY's debug configuration block (20 bytes, allocated at init): the
 * skip-cal-DB-restore bitmap first. */
struct halphyDebugConfigStruct {
    uint32_t skipCalDbRestore;
    uint32_t spare[4];
};
static_assert(sizeof(halphyDebugConfigStruct) == 20, "debug configuration block is 20 bytes");
halphyDebugConfigStruct *phyrf_debug_GetConfigBlock(uint32_t phy_id);

/* The register override list the reset applies after each PHY reset. */
#define PHYRF_DEBUG_ADDRVAL_ROWS 10u
struct phyrf_debug_addrval {
    uint32_t addr, val;
    uint8_t en;
};
extern phyrf_debug_addrval ADDRVAL[PHYRF_DEBUG_ADDRVAL_ROWS];

extern uint16_t g_XtalCalPPM[PHYRF_MAX_PHYS];
extern uint32_t g_halphy_debug_mask;
extern uint32_t phyDebugMask;
extern uint32_t g_halphy_debug_cal_mask[PHYRF_MAX_PHYS];
extern uint32_t g_phydbg_phy_disable[PHYRF_MAX_PHYS];
extern uint32_t g_periodicNFcalDisable;
extern uint32_t g_ani_cca[PHYRF_MAX_PHYS];

/* The rest of the debug commands' settings, read by the PHY layer at its
 * next use. */
#define PHYRF_DEBUG_CUST_TX_BYTES 12u
#define PHYRF_DEBUG_GAIN_ROWS 16u
struct phyrf_debug_settings {
    uint8_t chanChangeBreakdown;
    uint32_t tpcRegDumpMask, tpcPhyLogMask, tpcGlutDumpMask;
    uint32_t hdsCrashSwProfile, hdsCrashPrePost, hdsCrashChan, hdsCrashBw;
    uint32_t synthControl[PHYRF_MAX_PHYS];
    uint32_t dssCfoThreshold[PHYRF_MAX_PHYS], dssCfoEnable[PHYRF_MAX_PHYS];
    uint32_t debugWord65;
    uint32_t rxEvmDebugMask;
    uint32_t perPktChainMask;
    uint32_t phyDbgEvent, phyDbgMode;
    uint32_t opModeOverride, opModeValue;
    uint8_t verbose[PHYRF_MAX_PHYS], agileVerbose[PHYRF_MAX_PHYS];
    uint8_t rxEnabled[PHYRF_MAX_PHYS], rxDeaf[PHYRF_MAX_PHYS];
    uint8_t rfatDisabled[PHYRF_MAX_PHYS];
    uint8_t rxEvmEnable[PHYRF_MAX_PHYS];
    /* The reset gain table the PHY reset applies: its word, rows of pairs
     * and two 16-bit values. */
    uint32_t resetGainWord;
    uint32_t resetGainTable[PHYRF_DEBUG_GAIN_ROWS][2];
    uint16_t resetGainValues[2];
    uint8_t custTxPower[PHYRF_DEBUG_CUST_TX_BYTES]; /* last table handed to the transceiver */
};
phyrf_debug_settings *phyrf_debug_settings_get(void);

/* The command-timing debug of the factory test (installed by it): the
 * action and its words; null until installed. */
typedef void (*phyrf_debug_ts_fn)(uint32_t action, uint32_t phy_id, uint32_t v1, uint32_t v2);
void phyrf_debug_SetTsDebugHandler(phyrf_debug_ts_fn fn);
phyrf_debug_ts_fn phyrf_debug_ts_handler(void);

/* The PHY-debug settings record of a PHY (111 words handed whole to the
 * baseband): word 0 flags, words 1 to 110 values. */
#define PHYRF_PHYDBG_SETTING_WORDS 111u
#define PHYRF_PHYDBG_SETTING_IDS 49u /* ids 0..48; any other restores the defaults */
struct phyrf_phydbg_entry {
    uint32_t id, x, y;
};
uint32_t *phyrf_debug_PhyDebugSettings(uint32_t phy_id);
void phyrf_debug_SetPhyDebugSetting(uint32_t phy_id, const phyrf_phydbg_entry *entry);
/* The record's defaults (also its state after init). */
void phyrf_debug_PhyDebugSettingDefaults(uint32_t phy_id);

/* Baseband debug entry points: the arguments go unchanged to the
 * baseband's debug interface; its answer comes back. */
uint32_t phyrf_debug_BbDebugCmdD02_k0(uint32_t a, uint32_t b);
uint32_t phyrf_debug_BbDebugCmdD02_k2(uint32_t a, uint32_t b);

/* The baseband's PHY debug capture configuration, as the factory test's
 * capture-configuration commands (181, 182) lay it: the command it came
 * from, the PHY id, the scalar settings by number (word k holds setting
 * 501 + k, settings 501 to 532), the ten-entry setting lists 514 to 528,
 * settings 687 to 689 and three byte options. */
#define PHYRF_CAPTURE_CFG_FIRST 501u
#define PHYRF_CAPTURE_CFG_SETTINGS 32u
#define PHYRF_CAPTURE_CFG_LIST_FIRST 514u
#define PHYRF_CAPTURE_CFG_LISTS 15u
#define PHYRF_CAPTURE_CFG_LIST_LEN 10u
#define PHYRF_CAPTURE_CFG_EXTRA 3u
struct phyrf_debug_capture_cfg {
    uint32_t source_cmd;
    uint32_t phy_id;
    uint32_t settings[PHYRF_CAPTURE_CFG_SETTINGS];
    uint32_t lists[PHYRF_CAPTURE_CFG_LISTS][PHYRF_CAPTURE_CFG_LIST_LEN];
    uint32_t extra[PHYRF_CAPTURE_CFG_EXTRA];
    uint8_t options[3];
};
/* The capture configuration request to the baseband's debug interface
 * (kind 6): the request is kept as the PHY's capture configuration and
 * counted; no capture register is programmed.  A null request does
 * nothing. */
void phyrf_debug_BbDebugCmdD00_k6(const phyrf_debug_capture_cfg *req);
/* The last capture configuration taken and how many were taken. */
const phyrf_debug_capture_cfg *phyrf_debug_CaptureCfg(uint32_t *taken);
