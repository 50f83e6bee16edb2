/*
 * The factory test's PHY debug commands that hand a request to the PHY:
 * the bit width 59, the PHY debug write 84, the calibration run 86 and
 * the combined calibration group 88, the PHY debug kinds 90 and 94, the capture
 * configurations 181 and 182 and the PHY debug mode 10007.
 *
 * Each checks the PHY first: 59, 84, 86, 88, 90 and 94 answer status 73 for an
 * unusable PHY, 181, 182 and 10007 send no reply then.  Run on the
 * test-command thread; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_BIT_WIDTH 59u
#define FTM_RSP_BIT_WIDTH 60u
#define FTM_CMD_PHYDBG_WRITE 84u
#define FTM_RSP_PHYDBG_WRITE 85u
#define FTM_CMD_CAL_RUN 86u
#define FTM_RSP_CAL_RUN 87u
#define FTM_CMD_COMB_CAL_GROUP 88u
#define FTM_RSP_COMB_CAL_GROUP 89u
#define FTM_CMD_PHYDBG_KIND6 90u
#define FTM_RSP_PHYDBG_KIND6 91u
#define FTM_CMD_PHYDBG_KIND8 94u
#define FTM_RSP_PHYDBG_KIND8 95u
#define FTM_CMD_CAPTURE_CFG 181u
#define FTM_CMD_CAPTURE_CFG2 182u
#define FTM_CMD_PHYDBG_MODE 10007u
#define FTM_RSP_PHYDBG_MODE 10008u

/* Parameters. */
#define FTM_P_BW_SELECT 250u
#define FTM_P_CHAIN_MASK 55u
#define FTM_P_BW_SECOND 251u
#define FTM_P_BW_THIRD 561u
#define FTM_P_BIT_WIDTH 645u
#define FTM_P_WRITE_LEN 258u
#define FTM_P_WRITE_DATA 253u
#define FTM_P_CAL_KEEP 288u
#define FTM_P_CAL_WORDS 289u
#define FTM_P_CAL_WORD_COUNT 16u
#define FTM_P_COMB_CMD 290u
#define FTM_P_COMB_RESULT 316u
#define FTM_P_COMB_RESULT_COUNT 32u
/* The marker the combined calibration group writes into element 1 of its
 * result. */
#define FTM_COMB_RESULT_MARK 0xDEADu
#define FTM_P_KIND6_VALUE 325u
#define FTM_P_KIND8_A 328u
#define FTM_P_KIND8_B 329u
#define FTM_P_KIND8_C 42u
#define FTM_P_KIND8_D 74u
#define FTM_P_KIND8_E 657u
#define FTM_P_CAPTURE_OPT2 641u
#define FTM_P_DBG_MODE 10030u
#define FTM_P_DBG_MODE_WORD1 10031u
#define FTM_P_DBG_MODE_WORDS 5u
#define FTM_P_DBG_MODE_PHY 10035u

/* The longest PHY debug write of PHY 1 and of the others (bytes); the
 * command's data block holds the longer. */
#define FTM_PHYDBG_WRITE_MAX_PHY1 256u
#define FTM_PHYDBG_WRITE_MAX 512u

/* The PHY debug kinds of the requests. */
#define FTM_PHYDBG_KIND_BIT_WIDTH 0u
#define FTM_PHYDBG_KIND_MODE1 1u
#define FTM_PHYDBG_KIND_MODE2 2u
#define FTM_PHYDBG_KIND6 6u
#define FTM_PHYDBG_KIND8 8u

void bitWidthHandler(void *area);
void phyDbgWriteHandler(void *area);
void calRunHandler(void *area);
void combCalGroupHandler(void *area);
void phyDbgKind6Handler(void *area);
void phyDbgKind8Handler(void *area);
void phyDbgCaptureCfgHandler(void *area);
void phyDbgCaptureCfg2Handler(void *area);
void phyDebugModeHandler(void *area);
