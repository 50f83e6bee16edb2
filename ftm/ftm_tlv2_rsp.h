/*
 * The TLV2 response builder: a handler opens a response for a code,
 * encodes (id, value) argument lists against the parameter dictionaries,
 * and takes the result segment by segment, each behind a 28-byte test
 * header with its checksum, to hand to ftm_SendRspSegment.  One response
 * is open at a time; a response of more than one segment stays open until
 * its last segment is built (the host fetches each with command 57).
 *
 * Runs on "WLAN BE" in the handlers; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_RSP_SEG_BYTES 1536u
#define FTM_RSP_STATIC_BYTES 2176u

/* Builder results. */
#define FTM_RSP_OK 0u
#define FTM_RSP_E_NOT_INIT 1u
#define FTM_RSP_E_OPEN 2u
#define FTM_RSP_E_CODE 3u
#define FTM_RSP_E_PARM 4u
#define FTM_RSP_E_FIT 5u
#define FTM_RSP_E_NO_BUF 7u

uint32_t ftm_RspBegin(uint32_t size, uint32_t code);
uint32_t ftm_RspBeginDefault(uint32_t code);
/* Arguments per parameter: scalar {id, value}; array {id, count, start,
 * elements}; fixed blob {id, bytes}; variable blob {id, length, bytes};
 * nwords is the number of argument words in args. */
uint32_t ftm_RspAddParms(uint32_t nparms, uint32_t nwords, const uintptr_t *args, uint32_t large);
uint32_t ftm_RspAddParmsV(uint32_t nparms, uint32_t nwords, ...);
/* The next finished segment (its test header), *len = 28 + its payload;
 * null when the factory test is not initialised or no response is open. */
uint8_t *ftm_RspNextSegment(uint16_t *len);
uint8_t *ftm_RspFinish(void);
/* Begins, encodes and builds the first segment: that segment, or null. */
uint8_t *ftm_SendRsp(uint32_t code, uint32_t nparms, uint32_t nwords, ...);
/* A response above 1,536 bytes in the large buffer; its segments are then
 * taken with ftm_RspNextSegment. */
uint32_t ftm_SendLargeRsp(void *unused, uint32_t size, uint32_t code, uint32_t nparms, uint32_t nwords, ...);
uint32_t ftm_RspChecksum(uint32_t halfwords);

/* The factory test's initialised flag, which the builder tests. */
bool ftm_rsp_initialised(void);
void ftm_rsp_initialised_set(void);
