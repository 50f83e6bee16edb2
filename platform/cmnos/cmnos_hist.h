/*
 * Event history recorder: named, fixed-size histories of recent events with
 * running statistics per slot, kept for crash analysis and debugging.
 *
 * The image keeps four: "timers" (the expiries of the WLAN threads' timer
 * runs), "DSR durations" and "ISR durations" (interrupt handling) and
 * "thread messages" (inter-thread messages).  Each record holds an event
 * id, a 64-bit value and the system-timer count; each statistics slot keeps
 * count, minimum, maximum, a moving average, sum and sum of squares of the
 * values recorded into it.  Histories live for the life of the image and
 * are linked, newest first, from cmnos_hist_list for the crash dump.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct cmnos_hist_stats {
    uint32_t count;
    uint32_t spare;
    uint64_t min;
    uint64_t max;
    uint64_t avg;
    uint64_t sum;
    uint64_t sum_sq;
};
static_assert(sizeof(cmnos_hist_stats) == 48, "statistics slot is 48 bytes");

#define CMNOS_HIST_COUNTDOWN 0x1u          /* flags: interval countdown running */
#define CMNOS_HIST_REC_OVERWRITE 0x1u      /* record flags: drop the oldest when full */
#define CMNOS_HIST_REC_NONE 0x2u           /* record flags: keep no records */
#define CMNOS_HIST_REC_CAP_PER_ID 0x4u     /* record flags: cap the records per id */
#define CMNOS_HIST_STAT_RECORDED_ONLY 0x1u /* statistics flags: only recorded events */
#define CMNOS_HIST_AVG_WEIGHT 51u          /* of 1024 */

struct cmnos_hist {
    const char *name;
    cmnos_hist *next;
    uint32_t n_slots;
    kora_mutex_t lock;
    uint32_t flags;
    uint32_t intervals_left;
    uint32_t interval_ms;
    uint64_t last_interval_ms;
    uint32_t rec_flags;
    uint32_t entries;
    uint32_t oldest;
    uint32_t write;
    uint64_t *stamps;
    uint64_t *values;
    uint32_t *ids;
    uint32_t n_ids;
    uint32_t *id_counts; /* never allocated by this recorder */
    uint32_t id_share;
    uint32_t stat_flags;
    uint32_t avg_weight;
    cmnos_hist_stats *slots; /* null when there are none */
};

/* Every history, newest first. */
extern cmnos_hist *cmnos_hist_list;

/* One allocation from the soc arena holds the record and its arrays.  The
 * id capacity is not used (no per-id counts are kept). */
cmnos_hist *cmnos_hist_create(uint32_t entries, uint32_t id_capacity, uint32_t n_slots, const char *name);
/* Overwrite when full, average weight 51/1024, statistics for every event. */
void cmnos_hist_enable(cmnos_hist *h);
/* For a history with one writer at a time. */
void cmnos_hist_record(cmnos_hist *h, uint32_t id, uint32_t slot, uint64_t value);
/* The same under the history's lock, for several writers. */
void cmnos_hist_record_locked(cmnos_hist *h, uint32_t id, uint32_t slot, uint64_t value);
/* Records held now, oldest first: the index of the k-th. */
uint32_t cmnos_hist_count(const cmnos_hist *h);
uint32_t cmnos_hist_index(const cmnos_hist *h, uint32_t k);
