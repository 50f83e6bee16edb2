/*
 * The factory test's unified command over WMI (0x1D002, both ways): the
 * host's segments, each behind a 16-byte segment header, are joined in
 * the 4,500-byte command buffer and the complete test message goes to the
 * test-command layer; each response segment goes back as one or more
 * 0x1D002 events of at most 252 data bytes.
 *
 * Runs on "WLAN BE" (the dispatch table's execution mode); not locked.
 * WLAN start-up registers the dispatch table and installs the receive and
 * send operations in the test-command context.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_defs.h"

struct tcmd_ctx;

#define FTM_UNIFIED_BUF_BYTES 4500u
#define FTM_SEG_HDR_BYTES 16u
#define FTM_EVT_SEG_BYTES 252u
#define FTM_EVT_CLASS 4u
#define FTM_EVT_PAUSE_US 100
/* The fixed-parameter structure {TLV header, pdev id} (tag
 * WMI_TLV_TAG_PDEV_UTF_FIXED); the same tag trails each event that answers
 * a command that carried it. */
#define WMI_TLV_PDEV_UTF_FIXED_BYTES 8u

void utf_wmi_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
uint32_t ftm_parse_unifiedcmd(const uint8_t *data, uint16_t dataLen, uint8_t phyId);
void ftm_unifiedcmd_complete(uint32_t length, uint8_t phyId);
void ftm_send_unified_event(tcmd_ctx *ctx, uint16_t len, const uint8_t *data);

/* The command buffer, which the test-command layer reads the message from. */
uint8_t *ftm_unified_cmd_buf(void);
/* Responses dropped for want of an event buffer. */
uint32_t ftm_unified_evt_dropped(void);

/* The one-entry dispatch table of 0x1D002. */
wmi_dispatch_tbl *wmi_ftm_dispatch_tbl(void);
/* WLAN start-up's registration: the table and the context's operations. */
void wmi_ftm_register(void);
