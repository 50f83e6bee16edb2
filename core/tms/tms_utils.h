/*
 * Small services of the TMS layer (error, crash and watchdog services):
 * the task launcher, a bounded formatter and the system-tick read.
 */
#pragma once

#include <cstdint>

/* Init group 0: the thread-local key of the TMS message routines. */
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
