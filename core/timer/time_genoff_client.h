/*
 * Time-genoff client: this domain's side of the root domain's time-base
 * driver "/dev/time_genoff".  Users attach change callbacks to a time base;
 * the thread "TIME_CLIENT_<process id>" runs them when the driver reports a
 * change of that base.
 */
#pragma once

#include <cstdint>

/* Bases 0..17 are static; larger values are handles of dynamic bases. */
#define TIME_GENOFF_STATIC_BASES 18
#define TIME_GENOFF_DYNAMIC_BASES 10
#define TIME_GENOFF_MAX_CBS 18

typedef void (*time_genoff_cb_type)(uint32_t base, uint64_t offset_ms, void *data);

enum {
    TIME_GENOFF_OK = 0,
    TIME_GENOFF_BAD_HANDLE = 2,
    TIME_GENOFF_NULL_CB = 3,
    TIME_GENOFF_NO_MEM = 4,
    TIME_GENOFF_BAD_INDEX = 7,
    TIME_GENOFF_REFUSED = 9,   /* not initialised, or the base's list is full */
};

/* Opens the driver, starts the update thread and the tick service. */
void time_genoff_client_init(void);
/* 1 once time_genoff_client_init has run. */
uint32_t time_genoff_client_initialized(void);
int time_genoff_attach_cb(uint32_t base, time_genoff_cb_type cb, void *data);
/* Creates dynamic base index (0..9) and returns its handle; 0 for a bad
 * index.  The time-genoff service makes these; tests use it directly. */
uint32_t time_genoff_dynamic_base_make(uint32_t index);
