/*
 * HIF event back-pressure: watches how full the "WLAN_HIF" message queue
 * is with WMI events and HTT indications, per priority, and refuses
 * low-priority WMI events while the low-priority share is over its
 * threshold.  Shares move between the two priorities as load changes.
 *
 * Threads: admission runs on the sending threads (through the WMI event
 * send hook, and WAL before it posts a peer event); completions run on
 * "WLAN_HIF".  Nothing here may fail: a queue of no capacity counts as
 * full, never as a division.
 *
 * Locking rule: none.  Outstanding counts change atomically; shares,
 * thresholds, flags and history are heuristics updated without a lock by
 * whichever thread admits (a lost update shifts a threshold by one step).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostif/wmi/wmi_evt.h"

#define WAL_HIF_PRIO_HIST_RECS 10u
#define WAL_HIF_PRIO_DROP_RECS 30u
#define WAL_HIF_PRIO_MSG_KINDS 6u
#define WAL_HIF_PRIO_START_SHARE 40u
#define WAL_HIF_PRIO_SHARE_STEP 10u
#define WAL_HIF_PRIO_HP_SHARE_MAX 90u
/* The "WLAN_HIF" queue length, used when its thread does not exist. */
#define WAL_HIF_PRIO_QUEUE_LEN 80u
/* What the send hook answers for a refused event. */
#define WAL_HIF_PRIO_STATUS_DROP 28u
/* The name the offload manager registers the hook under. */
#define WAL_HIF_PRIO_HOOK_NAME 3u

/* Message kinds of the posted and handled counter blocks. */
#define WAL_HIF_PRIO_MSG_BP 0u
#define WAL_HIF_PRIO_MSG_STATS 1u
#define WAL_HIF_PRIO_MSG_ADD_DEL_BA 2u
#define WAL_HIF_PRIO_MSG_RING_SETUP 3u
#define WAL_HIF_PRIO_MSG_PEER_ADD_DEL 4u
#define WAL_HIF_PRIO_MSG_UNKNOWN 5u

/* Back-pressure notification (0 begins, 1 ends), one per thread class. */
typedef void (*wal_hif_prio_notify_fn)(uint32_t state);

struct wal_hif_prio_hist {
    uint64_t duration;
    uint32_t drops;
    uint16_t hp_offers;
    uint16_t lp_offers;
    uint16_t hp_wmi_start;
    uint16_t lp_wmi_start;
    uint16_t hp_htt_start;
    uint16_t lp_htt_start;
    uint16_t ce1_free;
    uint16_t ce2_free;
    uint16_t peak_in_use;
    uint16_t peak_fill;
};

struct wal_hif_prio_drop {
    uint32_t event_id;
    uint8_t count;
};

struct wal_hif_prio_state {
    uint8_t hist_idx;
    uint64_t episode_start;
    uint8_t hp_on;
    uint8_t hp_off;
    uint8_t lp_on;
    uint8_t lp_off;
    uint8_t lp_share;
    uint8_t hp_share;
    uint32_t lp_wmi;            /* outstanding, atomic */
    uint32_t hp_wmi;
    uint32_t lp_htt;
    uint32_t hp_htt;
    uint32_t htt_offers;
    uint32_t htt_drops;
    uint32_t wmi_drops;
    uint16_t capacity;
    uint16_t peak_in_use;
    uint16_t peak_fill;
    uint32_t lp_pressure;
    uint32_t hp_pressure;
    uint32_t active;            /* either flag, as last seen */
    wal_hif_prio_hist hist[WAL_HIF_PRIO_HIST_RECS];
    wal_hif_prio_drop drop[WAL_HIF_PRIO_DROP_RECS];
    uint32_t drop_idx;
    uint32_t posted[WAL_HIF_PRIO_MSG_KINDS];
    uint32_t handled[WAL_HIF_PRIO_MSG_KINDS];
};

/* The state (always present). */
wal_hif_prio_state *wal_hif_prio_mgr_get(void);

/* "WLAN_HIF" set-up: capacity = the "WLAN_HIF" queue length, shares
 * (40, 40), counters and history cleared. */
void wal_hif_prio_mgr_init(void);
/* Capacity in queue elements (0 makes every fill count as full). */
void wal_hif_prio_mgr_set_capacity(uint32_t capacity);
/* Stores the shares (a low, b high) and derives the thresholds. */
void wal_hif_prio_mgr_set_shares(uint32_t a, uint32_t b);

/* 1 to drop, 0 to queue.  item is not read. */
uint32_t wal_hif_prio_mgr_admit(uint32_t high_priority, void *item);
/* WAL, before it posts a peer event: never drops (returns 0). */
uint32_t wal_hif_prio_mgr_htt_admit(void *item);
/* Completion of a queued WMI event (the event's completion callback):
 * arg is the class (1 high priority, 0 low). */
void wal_hif_prio_mgr_event_done(void *arg, uint32_t status);
void wal_hif_prio_mgr_record_drop(uint32_t event_id);
void wal_hif_prio_mgr_dump(void);
void wal_hif_prio_mgr_notify(uint32_t state);
/* The WMI pdev layer's notification for real-time (rt 1) or other
 * threads; null removes it. */
void wal_hif_prio_mgr_notify_register(uint32_t rt, wal_hif_prio_notify_fn fn);
/* A peer event handled on "WLAN_HIF": counts it and takes one high-priority
 * HTT indication off the outstanding count. */
void wal_hif_prio_mgr_peer_event_handled(void);

/* 1 when the WMI event id belongs to a high-priority group. */
uint32_t wal_hif_prio_mgr_event_is_high(uint32_t event_id);

/* The WMI event send hook: admission of an event leaving a thread other
 * than "WLAN_HIF".  WAL_HIF_PRIO_STATUS_DROP refuses it; 0 queues it with
 * its completion counting it back. */
uint32_t wmi_event_send_hook(void *arg, uint32_t event_id, wmi_evt_buf *evt, uint32_t len);
