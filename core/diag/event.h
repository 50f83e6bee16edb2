/*
 * Diag events: a numbered occurrence with an optional small payload, written
 * straight to the diag driver as one packet, and the per-stream event masks
 * the host sets.  Every call returns 0 at once while the channel is closed.
 */
#pragma once

#include <cstdint>

#include "core/diag/diag_lsm.h"

#define EVENT_LAST_ID 3252u
#define EVENT_MASK_SIZE 407u
/* Packet: 33 bytes of header, then the payload. */
#define EVENT_PKT_HDR_SIZE 33u
#define EVENT_MAX_PAYLOAD 255u

/* Stream 1 and stream 2 masks: bit n of byte n / 8 enables event n. */
extern uint8_t diag_event_mask[2][EVENT_MASK_SIZE];

/* 1 when the packet went out whole, else 0. */
uint32_t event_report(uint32_t event_id);
uint32_t event_report_payload(uint32_t event_id, uint32_t length, const void *payload);
/* tag_kind 0: no tag; 1: the u32 at tag is sent with the event. */
uint32_t event_report_tagged(uint32_t event_id, uint32_t tag_kind, const uint32_t *tag);
uint32_t event_report_payload_ext(uint32_t event_id, uint32_t length, const void *payload,
                                  uint32_t tag_kind, const uint32_t *tag);
/* Stream mask of the event: 1, 2, 3 both, 0 neither. */
uint8_t event_status(uint32_t event_id);
/* 1 when stream 1 enables the event. */
uint32_t event_enabled(uint32_t event_id);

/* The mask reads, summaries, init and deinit are declared with the diag
 * client (diag_lsm.h): a mask read needs exactly EVENT_MASK_SIZE bytes, or
 * the old mask stays. */
