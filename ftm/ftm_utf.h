/*
 * The factory test's commands that reach the PHY/RF layer's debug and
 * unit-test facilities: the generic unit-test command 78 with its
 * sub-commands (9 hands an argument list to the PHY debug dispatcher), the
 * PHY/RF mode switch 69, the capture dumps 82 and 184 (4096-byte chunks,
 * one per command, status 80 while more follow; each its own stream), the acknowledgement 63
 * and the loopback 10005.
 *
 * Run on the test-command thread; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_ACK 63u
#define FTM_CMD_PHY_RF_MODE 69u
#define FTM_CMD_GENERIC_UTF 78u
#define FTM_RSP_GENERIC_UTF 79u
#define FTM_CMD_PHYDBG_DUMP 82u
#define FTM_RSP_PHYDBG_DUMP 83u
#define FTM_CMD_PHYDBG_DUMP2 184u
#define FTM_RSP_PHYDBG_DUMP2 185u
#define FTM_CMD_PHYDBG_READ 92u
#define FTM_RSP_PHYDBG_READ 93u
#define FTM_CMD_CAPTURE_TRIG 183u
#define FTM_CMD_LOOPBACK 10005u
#define FTM_RSP_LOOPBACK 10006u

/* Parameters of the commands and their replies. */
#define FTM_P_ACK_VALUE 200u
#define FTM_P_PHY_RF_MODE 228u
#define FTM_P_PHY_RF_MODE_EXTRA 706u
#define FTM_P_UTF_WORD 242u
#define FTM_P_UTF_ARGS 243u
#define FTM_P_UTF_CMD 244u
#define FTM_P_UTF_DONE 245u
#define FTM_P_UTF_RESULT_LEN 246u
#define FTM_P_UTF_STATUS 247u
#define FTM_P_UTF_RESULT 248u
#define FTM_P_DUMP_OPTION 252u
#define FTM_P_DUMP_DATA 253u
#define FTM_P_CAPTURE_BANK 547u
#define FTM_P_DUMP2_OPTION 548u
#define FTM_P_READ_WHAT 326u
#define FTM_P_READ_WORDS 327u
#define FTM_P_TRIG_LENGTH 538u
#define FTM_P_LOOPBACK_FIRST 10019u
#define FTM_LOOPBACK_VALUES 11u

/* Argument and result words of command 78. */
#define FTM_UTF_WORDS 32u
/* The most arguments sub-command 9 hands on. */
#define FTM_UTF_DEBUG_ARGS_MAX 31u

/* Sub-commands of command 78. */
#define FTM_UTF_BDF_FIELD 1u
#define FTM_UTF_RX_STOP 2u
#define FTM_UTF_RX_RESUME 3u
#define FTM_UTF_CHANGE_CHAINMASK 4u
#define FTM_UTF_WARM_RESET 7u
#define FTM_UTF_SET_MM_SEQID 8u
#define FTM_UTF_PHY_DEBUG 9u
#define FTM_UTF_TRX_ARRAY 11u
#define FTM_UTF_MCC_LITE 12u
#define FTM_UTF_SUB_MAX 21u

/* Words of the PHY debug read's reply. */
#define FTM_READ_WORDS 320u
/* The longest capture trigger length of PHY 0 and of PHY 1. */
#define FTM_TRIG_LEN_MAX_PHY0 512u
#define FTM_TRIG_LEN_MAX_PHY1 256u

/* Dump chunk statuses. */
#define FTM_DUMP_CHUNK_BYTES 4096u
#define FTM_DUMP_ST_MORE 80u

/* PHY/RF modes (0..7) and the soc modes they switch to. */
#define FTM_PHY_RF_MODES 8u
#define FTM_PHY_RF_MODE_DBS 1u
#define FTM_PHY_RF_MODE_SBS 2u
#define FTM_PHY_RF_MODE_DBS_OR_SINGLE 3u

void genericUtfCmdHandler(void *area);
void setPhyRfModeHandler(void *area);
void PHYDBGdumpHandler(void *area);
void PHYDBGdump2Handler(void *area);
void ackHandler(void *area);
void loopbackHandler(void *area);
void phyDbgReadHandler(void *area);
void phyDbgCaptureTrigHandler(void *area);

/* Prepares the test engine's per-mode defaults for PHY/RF mode m. */
void ftm_setPhyRfMode(uint32_t m);

/* What the commands keep (tests, dumps). */
struct ftm_utf_state {
    uint32_t specialCmds;
    uint32_t mmSeqId;
    uint32_t mccLiteMask;
    uint32_t phyRfMode;
    /* Command 184's stream: chunks in the capture and the last sent. */
    uint32_t dump2_total;
    uint32_t dump2_count;
    /* Command 82's stream, kept apart from 184's. */
    uint32_t dump_total;
    uint32_t dump_count;
    /* The per-mode defaults of the last ftm_setPhyRfMode. */
    uint16_t dflt_freq, dflt_freq2;
    uint16_t dflt_tx_mask, dflt_rx_mask;
    uint16_t dflt_chan_word;
    uint8_t dflt_valid;
};
const ftm_utf_state *ftm_utf_state_get(void);
void ftm_utf_testing_reset(void);
