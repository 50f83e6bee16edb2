/*
 * Clock driver client: calls on the root domain's clock driver
 * "ClockDriver", each on a KVI handle its caller opened.
 *
 * The clock proxy (ClockProxy.cpp) and the copy-engine driver call it
 * directly.  "Clock n" is KVI method 256 + n; every result is returned as
 * the driver's signed byte, untranslated (the proxy translates).
 */
#pragma once

#include <cstdint>

#define CLOCK_DRIVER_DEV "ClockDriver"
#define CLOCK_DRIVER_CALLS 17u
/* The record "clock 8" fills: its size goes with the call as a fifth word. */
#define CLOCK_STATE_RECORD_SIZE 132u
/* Argument words of "clock 11": x, y, z and up to six more. */
#define CLOCK_CALL11_MIN_WORDS 3u
#define CLOCK_CALL11_MAX_WORDS 9u

/* Opens "ClockDriver" for client_name into *handle_out: 0, -1 when the
 * open fails, -2 for a null handle_out or name. */
int8_t ClockDriver_Open(int32_t *handle_out, const char *client_name);
/* 0, or -1 when the close fails. */
int8_t ClockDriver_Close(int32_t handle);

/* "Clock n" with its argument words: n's own count (clock 5: five, clock
 * 7: three, clock 8: four, clock 11: three to nine, the others two).  A
 * call with another count or n above 16 gives -1 without an invocation. */
int8_t ClockDriver_Call(int32_t handle, uint32_t n, const uint32_t *words, uint32_t nwords);
