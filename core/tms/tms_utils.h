/*
 * Small services of the TMS layer (error, crash and watchdog services):
 * the task launcher, a bounded formatter and the system-tick read.
 */
#pragma once

#include <cstdint>

#include "core/diag/diagpkt.h"
#include "kora/kora.h"

/* Init group 0: the thread-local key of the TMS message routines; a
 * failure stops the image. */
extern kora_tls_key_t tms_utils_msg_key;
void tms_utils_msg_init(void);

/* Starts entry(arg) on a new thread with a zeroed stack block of stack_bytes
 * from the heap.  0 on success; -1 when the stack or the thread cannot be
 * had.  With fatal_on_failure == 1 a failure stops the image instead, with
 * the task's name in coredump.err.aux_msg. */
int tms_utils_task_launch(const char *name, uint32_t stack_bytes, int32_t priority,
                          void (*entry)(void *), void *arg, int fatal_on_failure);

/* Formats into buf, never past size bytes, always terminated.  Returns the
 * length of the complete output, so a result >= size means it was cut;
 * 0 for a null buffer or size <= 0. */
int tms_utils_fmt(char *buf, int32_t size, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

/* Stores the 64-bit system tick (two words, low first). */
void tms_utils_get_ticks(uint64_t *record);

/* Compares a (at most a_len bytes) with b (at most b_len): the difference
 * of the first differing bytes (unsigned), or 0.  A string ends at its
 * terminator or its bound, whichever comes first. */
int tms_utils_strcmp_bounded(const char *a, uint32_t a_len, const char *b, uint32_t b_len);

/* This image's diag command number from the "tms_diag" configuration:
 * code = prefix | id << 8, where id is "image_id", or "wlan_pd_1" in
 * process 3 and "wlan_pd_2" in process 4; returns code in both halves of a
 * word and, when out is given, sets its code range to code.  0 when an
 * entry is missing (logged). */
uint32_t tms_diag_get_image_id(uint8_t prefix, diagpkt_user_table_entry_type *out);
/* As above with "image_id" only and id + 1. */
uint32_t tms_diag_get_image_id_only(uint8_t prefix, diagpkt_user_table_entry_type *out);
/* Answers a diag subsystem command with its 4-byte header. */
void tms_diag_rsp_ack(const void *request);
/* Answers a diag command with error 19 and the request's bytes. */
void tms_diag_rsp_error(const void *request, uint16_t length);
