/*
 * The PHY/RF layer's test-command entries that the platform of the
 * PCIe-radio image calls.
 */
#pragma once

#include <cstdint>

/* The baseband reset command.  It counts its calls and resets nothing:
 * this image has no baseband class that would take it. */
void ftmIf_ResetCmd_53B(void);
uint32_t ftmIf_ResetCmd_53B_calls(void);

/* The RF counter command: argument 0 reads the two receive counters into
 * out[2] (when given), 1 clears them.  This image's counters are the two
 * words of ftmIf_rf_counters, which the receive path raises. */
extern uint32_t ftmIf_rf_counters[2];
extern uint32_t ftmIf_ResetCmd_52C_last; /* the last argument, 0xFFFFFFFF none */
void ftmIf_ResetCmd_52C(uint32_t arg, uint32_t out[2]);

/* The PHY/RF layer's two version words: the first is returned, the second
 * stored in *second (when given).  This image's PHY/RF layer reports the
 * fixed words PHYRF_FW_VERSION_WORD0 and PHYRF_FW_VERSION_WORD1. */
#define PHYRF_FW_VERSION_WORD0 0x00011000u
#define PHYRF_FW_VERSION_WORD1 0x00001001u
uint32_t phyrf_get_fw_version_info(uint32_t *second);

/* The capability queries the WLAN device init and the WMI init processing
 * read.  This image's PHY/RF layer has no classes behind them: each answers
 * from ftmIf_caps, which the board data's loader (or a test) fills; all
 * zero at start (nothing offered). */
#define FTMIF_DFS_CAP_ENTRIES 4u
struct ftmIf_cap_answers {
    uint32_t dfs_cap[FTMIF_DFS_CAP_ENTRIES]; /* ftmIf_DfsCmd_1907(i, 0) */
    uint32_t reset_505_q7;                   /* ftmIf_ResetCmd_505(7) */
    uint32_t reset_sel6;                     /* ftmIf_ResetCmdSel6() */
    uint32_t bdf_dump_q7;                    /* ftmIf_BdfBdfDump(7) */
    uint32_t dfs_190b[2];                    /* ftmIf_DfsCmd_190B(0), (1) */
    uint32_t bdf_coex_flags;                 /* the board data's coexistence flags */
    uint32_t bdf_afc_param;                  /* the board data's AFC parameter */
    uint32_t bdf_afc_io;                     /* the board data's AFC words */
    uint32_t bdf_afc_type;
};
extern ftmIf_cap_answers ftmIf_caps;
/* 0 for an index of no entry. */
uint32_t ftmIf_DfsCmd_1907(uint32_t idx, uint32_t arg);
/* 0 for any query but 7. */
uint32_t ftmIf_ResetCmd_505(uint32_t query);
uint32_t ftmIf_ResetCmdSel6(void);
uint32_t ftmIf_BdfBdfDump(uint32_t query);
/* 0 for any argument but 0 and 1. */
uint32_t ftmIf_DfsCmd_190B(uint32_t which);
uint32_t phyrf_bdf_coex_flags(void);
uint32_t phyrf_bdf_afc_param(void);
/* The AFC module's read of its board-data settings: logs them. */
void phyrf_afc_bdf_read(void);
/* The PHY debug command (command, argument): the hardware tracer's PHY
 * event trace runs (55, 1) to start and (55, 0) to stop it.  This image's
 * PHY/RF layer keeps the last call and counts them; it drives no PHY
 * debug bus. */
struct ftmIf_debug_call {
    uint32_t cmd;
    uint32_t arg;
    uint32_t count;
};
extern ftmIf_debug_call ftmIf_DebugCmd_D14_last;
void ftmIf_DebugCmd_D14(uint32_t cmd, uint32_t arg);
