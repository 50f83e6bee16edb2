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
 * A slot's EDCA set-up is recorded for the caller to read.
 *
 * The transmit/receive alternation switches the pdev between receive and
 * transmit periods with TDMA switch sequences (composite local sequences
 * of kind WAL_LOCAL_COMPOSITE_SEQ_TDMA_TXRX_SWITCH, wal_local_frames.h):
 * each completion queues the next switch, a guard after the last one plus
 * the period's duration.  While it runs bit 19 of the WAL-wide flag word
 * (wal_tdma_flags) is set.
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

/* States of the alternation. */
#define WAL_TDMA_STATE_RX 1u
#define WAL_TDMA_STATE_TX 2u
#define WAL_TDMA_STATE_NONE 3u
/* Flags of a switch sequence (its parameters and its completion). */
#define WAL_TDMA_SWITCH_TO_TX 0x200000u
#define WAL_TDMA_SWITCH_TO_RX 0x400000u
/* The guard of a single switch (µs); the WAL-wide TDMA bit. */
#define WAL_TDMA_SINGLE_GUARD_US 200u
#define WAL_TDMA_WAL_FLAG (1u << 19)
/* The parameters of a switch sequence. */
struct wal_tdma_switch_params {
    uint64_t at; /* TSF µs */
    uint32_t flags;
    uint32_t queue;
};
/* The pdev's alternation state. */
struct wal_tdma_txrx {
    uint64_t next; /* the next switch (TSF µs) */
    uint32_t tx_ms;
    uint32_t rx_ms;
    uint32_t guard_us;
    uint32_t queue; /* the transmit queue TDMA uses */
    uint32_t state; /* WAL_TDMA_STATE_*, 0 before the first switch */
    uint8_t stop;
    uint8_t single; /* a single switch is queued */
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
    wal_tdma_txrx txrx;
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
/* The host's slot entries of a schedule (four, each one byte and two
 * half-words) and its ready mark, kept beside the schedule table. */
#define WAL_TDMA_SLOT_ENTRIES 4u
struct wal_tdma_slot_cfg {
    uint8_t b[WAL_TDMA_SLOT_ENTRIES];
    uint16_t h1[WAL_TDMA_SLOT_ENTRIES];
    uint16_t h2[WAL_TDMA_SLOT_ENTRIES];
    uint8_t ready;
};
/* The entries of a schedule of the table, or null for another record. */
wal_tdma_slot_cfg *wal_tdma_sched_cfg(const wal_tdma_sched *sched);
/* The pdev's active schedules in table order (up to max), their count. */
uint32_t wal_tdma_schedules_of(const wal_pdev *pdev, wal_tdma_sched **out, uint32_t max);
/* One run of the slot timer at TSF now. */
void wal_tdma_slot_timer_run(wal_pdev *pdev, uint64_t now);
/* Forgets every schedule and slot of the pdev (the timer disarmed). */
void wal_tdma_reset(wal_pdev *pdev);

/* ---- the transmit/receive alternation ----------------------------------------------------- */

/* The WAL-wide flag word (bit 19: TDMA runs). */
uint32_t wal_tdma_flags(void);
/* Stores the periods and the guard; with enable, records the transmit
 * queue of TID 17 of the first vdev's BSS peer, sets the TDMA bit and
 * queues a switch to transmit at TSF now + the receive period.  A switch
 * that cannot be queued stops the image.  0, or 3 for a pdev without a
 * TDMA state. */
uint32_t wal_tdma_txrx_start(wal_pdev *pdev, uint32_t enable, uint32_t tx_ms, uint32_t rx_ms, uint32_t guard_us);
/* The completion of a switch (ctx: the pdev): a switch to receive sets
 * state 1 and queues the switch to transmit at the last switch + guard +
 * the receive period; a switch to transmit sets state 2 and queues the
 * switch to receive after the transmit period. */
void wal_tdma_switch_complete(void *ctx, uint32_t flags);
/* One switch (kind 2 to transmit, 1 to receive, 3 to neither) at TSF now
 * + delay ms, with the single-switch guard.  0 queued, 2 not, 3 a bad
 * kind or pdev. */
uint32_t wal_tdma_single_switch(wal_pdev *pdev, uint32_t kind, uint32_t delay_ms);
/* Its completion: state 2 or 1; with the stop flag set it then ends in
 * state 3 and clears the flag. */
void wal_tdma_single_switch_complete(void *ctx, uint32_t flags);
/* Asks the next single-switch completion to end in state 3. */
void wal_tdma_stop_request(wal_pdev *pdev);
