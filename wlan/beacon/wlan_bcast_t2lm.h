/*
 * The broadcast TID-to-link map of a multi-link access point at beacon
 * time.
 *
 * The host's map (up to two elements, the current and the next) is kept
 * by the MLO manager in the vdev MLO record; the first beacon after it
 * arrives loads it into the vdev's records here (each record advertised:
 * state-change bit 0) and marks the map applied.  Per beacon, before the
 * frame is built, wlan_bcast_t2lm_process_mst turns each new record's
 * switch time (TU) into a time on the BSS's TSF and, once the first record's
 * switch time is less than a beacon interval away, marks it reached
 * (bit 1); wlan_get_bcast_tid_to_link_map_exp_dur_exp counts the first
 * record's expected duration down by the beacon interval and marks it
 * expired at 0 (bit 2).  Both return the link's bit when the link stops
 * beaconing under the map (the map removes it).  After the beacon,
 * wlan_t2lm_post_process acts on the bits: the host's event 0x48005 for
 * each, the WAL vdev's TID-to-link table set when a map takes effect and
 * reset when it expires, the vdev's transmit queues paused for module 100
 * while the map removes this link; an expired record is cleared and the
 * next one takes its place.
 *
 * Runs on the thread the beacon alert runs on; the records are the beacon
 * module's, one set per vdev id.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;

#define WLAN_T2LM_MAX_RECS 2u
/* The pause module of the map's transmit pause. */
#define WLAN_T2LM_PAUSE_MODULE 100u

/* State-change bits of a record. */
#define WLAN_T2LM_SC_ADVERTISED 0x1u
#define WLAN_T2LM_SC_MST_REACHED 0x2u
#define WLAN_T2LM_SC_EXPIRED 0x4u

/* Control bits of a record (as the host's element). */
#define WLAN_T2LM_CTRL_DEFAULT (1u << 2)
#define WLAN_T2LM_CTRL_MST (1u << 3)
#define WLAN_T2LM_CTRL_EXP_DUR (1u << 4)
#define WLAN_T2LM_CTRL_SIZE1 (1u << 5)

struct wlan_bcast_t2lm_rec {
    uint8_t control;
    uint8_t presence; /* one bit per TID */
    uint8_t mst_updated;
    uint8_t active;
    uint32_t switch_time;  /* TU, as the host gave it */
    uint64_t mst_us;       /* the switch time on the BSS's TSF, once converted */
    uint32_t exp_dur;      /* TU left */
    uint16_t link_map[8];  /* per TID, link ids */
    uint32_t removed;      /* the links the map removes (link ids) */
    uint32_t state_change; /* WLAN_T2LM_SC_* */
};

struct wlan_bcast_t2lm_set {
    wlan_bcast_t2lm_rec rec[WLAN_T2LM_MAX_RECS];
    uint32_t count;    /* advertised records */
    uint8_t once_skip; /* the duration count skips one beacon */
    uint8_t events;    /* the host gets the map's events */
    uint8_t paused;    /* the vdev's queues are paused for the map */
    uint8_t pad;
};

/* Per beacon, before the frame: the link's bit when it stops beaconing. */
uint32_t wlan_bcast_t2lm_process_mst(wlan_vdev *vdev);
uint32_t wlan_get_bcast_tid_to_link_map_exp_dur_exp(wlan_vdev *vdev);
/* After the beacon. */
void wlan_t2lm_post_process(wlan_vdev *vdev);

/* The records of a vdev (null outside the vdev table). */
wlan_bcast_t2lm_set *wlan_bcast_t2lm_get(const wlan_vdev *vdev);
void wlan_bcast_t2lm_reset(void);
