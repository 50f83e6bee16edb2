/*
 * TDMA transmit schedules of a pdev: up to 10 active schedules, each a
 * periodic slot [start, start + duration) that repeats every interval
 * for a repeat count, kept with the gap slots between them in one list
 * ordered by start time, and a 1 ms slot timer that switches slots and
 * programs their EDCA parameters.
 *
 * Driven on the pdev's owning thread: the host's TDMA commands (through
 * the WLAN layer) add schedules, the slot timer runs on the thread that
 * armed it.  Times are TSF microseconds; durations and intervals ms.
 * The transmit/receive alternation and the EDCA register writes are not
 * built here: a slot's EDCA set-up is recorded for the caller to read.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

#define WAL_TDMA_MAX_SCHEDULES 10u
#define WAL_TDMA_SLOT_POOL 24u
#define WAL_TDMA_SCHED_PLAIN 1u
#define WAL_TDMA_SCHED_EDCA 2u
#define WAL_TDMA_SLOT_GAP 0u
#define WAL_TDMA_GAP_MIN_US 201u
#define WAL_TDMA_GAP_GUARD_US 100u
#define WAL_TDMA_EDCA_LEAD_US 3000u

/* A schedule's own EDCA values per AC {aifs, cwmin, cwmax}, used for
 * kinds 1 and 2 when valid is set. */
struct wal_tdma_edca {
    uint32_t valid;
    uint16_t ac[4][3];
    uint32_t pad;
};
static_assert(sizeof(wal_tdma_edca) == 32, "EDCA block is 32 bytes");

/* One entry of the static schedule table (56 bytes; start 0 = free). */
struct alignas(8) wal_tdma_sched {
    uint64_t start;      /* TSF µs of the next occurrence */
    uint32_t repeat_cnt; /* occurrences, 0 = without end */
    uint32_t duration_ms;
    uint32_t interval_ms;
    uint32_t occurrences; /* slot field: occurrences switched to */
    struct wal_tdma_slot *slot;
    uint8_t id;
    uint8_t pdev_idx;
    uint8_t pad[2];
    uint32_t kind;       /* 1 plain, 2 with EDCA parameters */
    wal_tdma_edca *edca; /* the schedule's own values, or none */
    uint32_t pad2[3];
};
static_assert(sizeof(void *) != 4 || sizeof(wal_tdma_sched) == 56, "schedule entry is 56 bytes");

struct wal_tdma_slot {
    uint64_t start;
    uint64_t end;
    wal_tdma_slot *next;
    wal_tdma_sched *sched; /* none for a gap slot */
    uint32_t kind;         /* the schedule's kind, WAL_TDMA_SLOT_GAP for a gap */
    uint32_t idx;          /* pool index */
    uint8_t in_use;
    uint8_t edca_done;
};

struct wal_tdma_counters {
    uint32_t added;
    uint32_t added_kind[3]; /* kind 1, kind 2, other */
    uint32_t switches;
    uint32_t edca_updates;
    uint32_t edca_resets;
};

/* The pdev's slot list. */
struct wal_tdma_list {
    wal_tdma_slot pool[WAL_TDMA_SLOT_POOL];
    wal_tdma_slot *head;
    wal_tdma_slot *tail;
    wal_tdma_slot *cur;
    uint32_t slots;
    uint32_t active;
    cmnos_timer slot_timer;
    uint8_t flags; /* bit 0 slot timer armed */
    wal_tdma_counters cnt;
    uint32_t last_edca_kind; /* the kind programmed last (0 none) */
    uint16_t last_edca[4][3];
};

/* The pdev's list (by MAC id), null for a MAC beyond the table. */
wal_tdma_list *wal_tdma_list_get(wal_pdev *pdev);
/* Adds a schedule at the pdev's TSF: the table entry, or null (and its
 * log) for a duplicate id, a full table, an interval of 0 or a slot that
 * cannot be had.  edca: kind 2 with the given values (may be null for the
 * fixed ones) when non-zero, else kind 1. */
wal_tdma_sched *wal_tdma_schedule_add(wal_pdev *pdev, uint32_t edca, uint8_t id, uint64_t start, uint32_t repeat_cnt,
                                      uint32_t duration_ms, uint32_t interval_ms, wal_tdma_edca *params);
/* The same at TSF now. */
wal_tdma_sched *wal_tdma_schedule_add_at(wal_pdev *pdev, uint32_t edca, uint8_t id, uint64_t start, uint32_t repeat_cnt,
                                         uint32_t duration_ms, uint32_t interval_ms, wal_tdma_edca *params,
                                         uint64_t now);
/* One run of the slot timer at TSF now. */
void wal_tdma_slot_timer_run(wal_pdev *pdev, uint64_t now);
/* Forgets every schedule and slot of the pdev (the timer disarmed). */
void wal_tdma_reset(wal_pdev *pdev);
