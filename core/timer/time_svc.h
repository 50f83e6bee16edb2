/*
 * Time reads of the diag services: the 64-bit diag timestamp.
 *
 * A timestamp counts units of 1.25 ms in bits 16-63 and sub-units (0 to
 * 49151 per unit) in bits 0-15.  Messages, events and logs are stamped
 * through the diag client's diag_time_fn, which is one of these two.
 */
#pragma once

#include <cstdint>

typedef uint64_t time_type;

/* The current time as a diag timestamp. */
void time_get(time_type *ts);
/* The alternative diag time source (chosen by the diag driver). */
void time_get_sclk(time_type *ts);

/* ---- time reads on the time-of-day bases (time services) ---- */
struct time_julian_type;

/* time_get, re-read at most once per millisecond of the tick counter. */
void time_get_cached(time_type *ts);
void time_get_ms(uint64_t *ms);
void time_get_us(uint64_t *us);
uint32_t time_get_secs(void);
void time_get_julian(time_julian_type *date);
uint64_t time_get_uptime_ms(void);
/* Not implemented on this target: sends a diag message. */
void time_set_ms(void);

/* Units of a time value: 0 timestamp, 1 ms, 2 s, 3 us, 4 ticks. */
enum { TIME_UNIT_STAMP = 0, TIME_UNIT_MSEC = 1, TIME_UNIT_SECS = 2, TIME_UNIT_USEC = 3,
       TIME_UNIT_TICKS = 4 };
enum { TIME_GENOFF_OPR_SET = 0x1, TIME_GENOFF_OPR_GET = 0x2 };
#define TIME_GENOFF_PUBLIC_BASES 18
#define TIME_GENOFF_PRIVATE_BASES 10
#define TIME_GENOFF_KVI_SET 256   /* base, unit, value low, value high */

struct time_genoff_args_struct_type {
    uint32_t base;
    void *ts_val;        /* a time_type or uint64_t, by unit */
    uint8_t unit;
    uint16_t operation;
};

/* One time base: its offset from uptime, in milliseconds. */
struct time_genoff_struct {
    uint64_t offset_ms;
    uint32_t seq;
    uint8_t kind;
    uint64_t last_value;
};

void time_genoff_opr(time_genoff_args_struct_type *args);
uint64_t time_genoff_get_sum(uint32_t base);
/* The record of a public base or a valid private handle; null otherwise. */
time_genoff_struct *time_genoff_get_base(uint32_t handle);
/* Stores a new offset into a public base (the update loop's store). */
void time_genoff_store(uint32_t base, uint64_t offset_ms);
typedef void (*time_genoff_tod_cb)(void *arg, uint64_t new_value);
int time_genoff_register_cb(time_genoff_tod_cb cb, void *arg);
