/*
 * Diag logs: binary records with a 16-bit log code, put into the diag
 * buffer, and the per-stream log masks the host sets.  Every call returns
 * none or 0 at once while the channel is closed.
 *
 * A log code is (equipment id << 12) | item; equipment ids 0 to 13 exist.
 * The caller gets a pointer to the log header {u16 length, u16 code,
 * 8-byte timestamp} and fills the body behind it.
 */
#pragma once

#include <cstdint>

#include "core/diag/diag_lsm.h"

#define LOG_MASK_SIZE 918u
#define LOG_EQUIP_ID_COUNT 14u
#define LOG_HDR_SIZE 12u            /* u16 length, u16 code, timestamp */
#define LOG_MIN_LEN (LOG_HDR_SIZE + 1u)
#define LOG_MAX_RECORD 15904u       /* length + 4 may not exceed this */

extern uint8_t diag_log_mask[2][LOG_MASK_SIZE];
/* The log committed last (its header). */
extern void *last_log;

/* With an id prefix, maps the id to the 10 bits that replace the low bits
 * of the first timestamp word. */
typedef uint32_t (*diag_log_ts_hook_type)(uint32_t id);
extern diag_log_ts_hook_type diag_log_ts_hook;

void *log_alloc(uint16_t code, uint32_t length);
/* prefix_kind 0 none, 1 id (param points to the u32 id), 2 name (param is
 * the ULog handle). */
void *log_alloc_ext(uint16_t code, uint32_t length, uint32_t prefix_kind, void *param);
void log_commit(void *log);
/* pkt starts with the log header; it is copied whole. 1 when queued. */
uint32_t log_submit(const void *pkt);
uint32_t log_submit_ext(const void *pkt, uint32_t prefix_kind, void *param);
void log_shorten(void *log, uint32_t length);
void log_free(void *log);
void log_set_length(void *log, uint16_t length);
void log_set_code(void *log, uint16_t code);
uint16_t log_get_length(const void *log);
uint16_t log_get_code(const void *log);
void log_set_timestamp(void *log);
/* 1 when either stream enables the code. */
uint32_t log_status(uint16_t code);
/* 1 when the bit of (equip_id, item) is set in the mask array. */
uint32_t log_mask_test(const uint8_t *mask, uint32_t equip_id, uint32_t item);

/* The mask reads, summaries, init (which computes the equipment ids'
 * offsets) and deinit are declared with the diag client (diag_lsm.h). */
