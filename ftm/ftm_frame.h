/*
 * What every factory-test handler shares: the PHY check, the status
 * replies, the hand-over of a finished reply to the host, the command
 * timing record, the one-operation-at-a-time bitmap, bit access and the
 * PN sequence generator of the test payloads.
 *
 * Runs on "WLAN BE" inside the unified command path; not locked.
 */
#pragma once

#include <cstdint>

#include "ftm/tcmd.h"

/* Reply statuses (parameter 41). */
#define FTM_ST_OK 0u
#define FTM_ST_BAD_ADDR 4u
#define FTM_ST_BAD_PHY 73u
#define FTM_ST_NOT_ALLOWED 81u

/* Parameter ids with one meaning in every reply. */
#define FTM_P_STATUS 41u
#define FTM_P_CMD 52u
#define FTM_P_PHY 166u

#define FTM_RSP_CMD_STATUS 13u
#define FTM_CMD_TX 14u

/* 1 when PHY phyId is present and its pdev's PHY is up (curPhy then
 * points at it); else 0, after answering 13 {cmdId, phyId, 73} when
 * sendStatus is set (PHY 0 in the reply when the PHY is inactive). */
uint32_t ftm_check_phy_active(uint32_t phyId, uint32_t cmdId, uint32_t sendStatus);
ftm_phy_rec *ftm_IfSplitPhyId(uint32_t phyId);
ftm_phy_rec *ftm_GetPhy0Struct(void);

void ftm_send_cmd_status(uint32_t cmdId, uint32_t phyId, uint32_t status);
void ftm_send_invalid_phy_status(uint32_t cmdId, uint32_t phyId);
void ftm_send_cmd_ok(uint32_t cmdId, uint32_t phyId);
void ftm_send_cmd_ok_phy0(uint32_t cmdId);
void ftm_send_status_only(uint32_t status, uint32_t code);
void ftm_send_phy_status(uint32_t status, uint32_t code, uint32_t phyId);
/* The selector commands' answer: 1 -> 172, 2 -> 66, else 62. */
void ftm_send_status_resp(uint32_t kind);
/* Hands a reply ftm_SendRsp built to the host (length word + 28 bytes);
 * a null reply is dropped. */
void ftm_send_reply(uint32_t code, const uint8_t *reply);

/* The command timing record of PHY 0. */
#define FTM_TS_ENTRIES 1500u
#define FTM_TS_RESERVED 0xFFFFu
struct ftmTsDbgEntry {
    uint32_t delta;
    uint16_t cmdId;
    uint32_t exitPoint;
};
struct ftmTsDbgCtrl {
    uint16_t index;
    uint8_t printMask;
    int16_t printCount;
    uint32_t txVerifyPending;
};
struct ftmTsDbgTotals {
    uint64_t entryTime, lastExitTime, fpc;
    uint32_t opc, txVerify, rxGainCal, nfCal, xtalCal, rxVerify;
};
struct ftm_ts_record {
    ftmTsDbgCtrl ctrl;
    ftmTsDbgEntry entries[FTM_TS_ENTRIES];
    ftmTsDbgTotals totals;
};
extern ftm_ts_record ftmTsDbg;
void ftmTsDebugCmdEntry(uint32_t phyId, uint32_t cmdId);
void ftmTsDebugCmdExit(uint32_t phyId, uint32_t exitPoint, uint32_t cmdId);
/* The command-timing debug the host's PHY debug command reaches: option 0
 * clears the record, 1 logs the totals, 2 the entries, 3 sets the print
 * mask, 4 the print count; PHY 0 only. */
void ftmTsDebugHandler(uint32_t option, uint32_t phyId, uint32_t printMask, uint32_t printCount);

/* Bit n of PHYs that run a test transmission or reception. */
extern uint32_t ftmPhyBusyMask;
/* Clears the bitmap when it is the single bit of phyId; gives phyId. */
uint32_t ftm_clear_busy_phy(uint32_t phyId);

uint32_t ftm_bitGet(const uint8_t *array, uint32_t n);
void ftm_bitSet(uint8_t *array, uint32_t n, uint32_t value);
/* Bit n of a word pair: bits 0..31 in words[1], 32..63 in words[0]; a
 * bit above 63 is refused (0), else 1. */
uint32_t ftm_bit_set(uint32_t words[2], uint32_t n);
/* The PN sequence of order 7, 9 or 15 from seed into the first nBits bits
 * of array (array holds at least max(nBits, 32) bits). */
void ftm_pnSeqGen(uint32_t seed, uint32_t order, uint8_t *array, uint32_t nBits);
