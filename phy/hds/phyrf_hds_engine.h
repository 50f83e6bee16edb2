/*
 * The settings-sequence engine: a reset, a channel switch or a PHY/RF
 * request runs as a profile, an ordered list of small setting operations.
 *
 * The register-level (HDT) profiles are run by phyrf_hds_RunSequence
 * after phyrf_hds_SetContext has described the new situation; the
 * API-level (ADT) profiles by phyrf_adt_RunProfile.  Both read only the
 * working profile tables, which phyrf_hds_Attach copies from the read-only
 * defaults.  The sequence editor adds settings to and removes settings
 * from a profile's run without changing the tables.
 *
 * The engine takes no lock and keeps one global state: its callers
 * serialise runs (the WAL device reset holds the PHY-context mutex around
 * its run).  The editor is changed from the debug command's thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct phyrf_phy_ctx;
struct phyInput;

#define HDS_NUM_HDT_SETTINGS 183u
#define HDS_NUM_ADT_SETTINGS 106u
#define HDS_NUM_HDT_PROFILES 83u
#define HDS_NUM_ADT_PROFILES 72u
#define HDS_SEQ_END 0xFFu
#define HDS_EDITOR_SLOTS 20u
#define HDS_CATEGORIES 9u

/* A setting's status: 2 (and 3 for HDT settings) end the profile. */
#define HDS_STATUS_STOP 2u
#define HDS_STATUS_STOP_HDT 3u

typedef uint32_t (*hdsHdtOp)(phyrf_phy_ctx *chanCtx, phyInput *in);
typedef uint32_t (*hdsAdtOp)(phyrf_phy_ctx *chanCtx, void *params, uint32_t extra);

/* One setting descriptor; handler is an hdsHdtOp or an hdsAdtOp by table. */
struct hdsSetting {
    void *handler;
    int16_t rerunMask; /* 0: every run; else the change bits that rerun it */
    uint8_t ranOnce;
    uint8_t hooksOn;
};
static_assert(sizeof(hdsSetting) == 8, "a setting row is two words");

/* One profile row: its list of setting ids ended by 0xFF. */
struct hdsProfile {
    const uint8_t *sequence;
    uint8_t overrideOn;
    uint8_t pad[3];
};
static_assert(sizeof(hdsProfile) == 8, "a profile row is two words");
static_assert(offsetof(hdsProfile, overrideOn) == 4, "the override flag follows the list pointer");

struct hdsContext {
    uint8_t invalid;
    uint8_t profile;
    uint8_t is2G;
    uint8_t flags; /* bit 0 profile 0, 1 factory test, 2 agile, 3 RF-mode group, 4 profile-52 cause */
    uint16_t bwClass;
    uint16_t freq;
    uint16_t chainMask;
    uint8_t rfMode;
};

/* The current channel as a run records it. */
struct hdsChanRec {
    uint16_t mhz;
    uint16_t freq1;
    uint16_t freq2;
    uint32_t phy_mode;
    uint16_t flags; /* bit 3: home channel */
    uint32_t ext_flags;
};

struct hdsRunRecord {
    uint8_t profile;
    uint8_t is2G;
    uint32_t hdtProfileCounter;
    uint32_t adtProfileCounter;
    uint16_t bwClass;
    uint16_t freq;
    uint16_t chainMask;
    uint8_t currentSetting;
    hdsChanRec chan;
};

struct hdsDebugTrigger {
    int8_t profile;
    uint8_t action;  /* 1 before the run, 2 after it */
    int16_t freq1;   /* -1: any */
    uint8_t bwClass; /* 255: any */
};

/* Change bits of a run. */
#define HDS_CHG_PROFILE52 0x0001u
#define HDS_CHG_RFMODE 0x0002u
#define HDS_CHG_CHAINMASK 0x0004u
#define HDS_CHG_FREQ 0x0008u
#define HDS_CHG_BWCLASS 0x0010u
#define HDS_CHG_BAND 0x0020u
#define HDS_CHG_AGILE 0x0040u
#define HDS_CHG_INITIAL 0x0080u
#define HDS_CHG_FTM 0x0100u
#define HDS_CHG_SCAN 0x0200u

/* Debug-log mask bits the engine reads. */
#define HDS_DBG_SETTING_TIME (1u << 16)
#define HDS_DBG_VERBOSE (1u << 26)

/* Attaches the engine (its state cleared, the default tables copied into
 * the working ones); 0, the PHY/RF start-up's result. */
uint32_t phyrf_hds_Attach(void);
void phyrf_hds_SetContext(uint32_t profile, uint32_t bwClass, uint32_t freq, uint32_t chainMask, uint32_t ftmMode);
uint32_t phyrf_hds_RunSequence(phyrf_phy_ctx *chanCtx);
uint32_t phyrf_hds_GetProfileCallingContext(phyrf_phy_ctx *chanCtx, uint32_t profile);
uint32_t phyrf_hds_GetCallingContext(phyrf_phy_ctx *chanCtx);
/* The ADT run (phyrf_adt_RunProfile's body). */
void phyrf_hds_AdtRun(phyrf_phy_ctx *chanCtx, uint32_t profile, void *params, uint32_t extra);

/* ---- sequence editor ---- */
void phyrf_hds_SeqEditorDelete(uint16_t key);
/* 0 when the setting id has no row (logged, nothing stored), else 1. */
uint32_t phyrf_hds_SeqEditorInsert(uint16_t key, uint32_t settingId);
void phyrf_hds_SeqEditorResetDeletion(uint16_t key);
void phyrf_hds_SeqEditorResetInsertion(uint16_t key);
uint32_t phyrf_hds_SeqEditorFind(uint16_t key, uint32_t inInsertion);
uint32_t phyrf_hds_SeqEditorGetInserted(uint16_t key);
void phyrf_hds_SeqEditorDumpDeletion(void);
void phyrf_hds_SeqEditorDumpInsertion(void);
/* The unit-test command: n words in a (a[0] the command's own id). */
void phyrf_hds_debug_editor(uint32_t n, const uint32_t *a);
/* Empties both databases and disables the editor (a fresh image's state). */
void phyrf_hds_editor_forget(void);

/* ---- the engine's state (the PHY/RF debug commands and tests) ---- */
extern hdsSetting phyrf_hds_hdtSettings[HDS_NUM_HDT_SETTINGS];
extern hdsSetting phyrf_hds_adtSettings[HDS_NUM_ADT_SETTINGS];
/* The open-loop power control's temperature compensation switch (ADT
 * settings 89 and 90). */
extern uint8_t phyrf_hds_olpcTempComp;
extern hdsProfile phyrf_hds_hdtProfiles[HDS_NUM_HDT_PROFILES];
extern hdsProfile phyrf_hds_adtProfiles[HDS_NUM_ADT_PROFILES];
extern hdsHdtOp phyrf_hds_hdtPreHooks[HDS_NUM_HDT_SETTINGS];
extern hdsHdtOp phyrf_hds_hdtPostHooks[HDS_NUM_HDT_SETTINGS];
extern hdsAdtOp phyrf_hds_adtPreHooks[HDS_NUM_ADT_SETTINGS];
extern hdsAdtOp phyrf_hds_adtPostHooks[HDS_NUM_ADT_SETTINGS];
extern hdsHdtOp phyrf_hds_hdtOverrides[HDS_NUM_HDT_PROFILES];
extern hdsAdtOp phyrf_hds_adtOverrides[HDS_NUM_ADT_PROFILES];
extern uint8_t phyrf_hds_hdtCategory[HDS_NUM_HDT_SETTINGS];
extern hdsContext phyrf_hds_ctx;
extern hdsRunRecord phyrf_hds_runRecord;
extern hdsDebugTrigger phyrf_hds_debugTrigger;
extern uint8_t phyrf_hds_editorEnable;
/* The time buckets of the last run, by category (microseconds). */
extern uint32_t phyrf_hds_runStats[HDS_CATEGORIES];
/* The PHY/RF layer's debug-log mask. */
extern uint32_t phyrf_dbgLogMask;
/* The PHY/RF layer's current calibration calling context. */
extern uint8_t phyrf_curCallingCtx;
/* The reset state's forced-context byte (non-zero: context 2). */
extern uint8_t phyrf_forcedCtx;
/* The agile record's active state. */
extern uint8_t phyrf_agileActive;
