/*
 * Software beacon alert (SWBA): the one hardware TBTT timer of a pdev from
 * which every beaconing vdev of the pdev sends its beacons.
 *
 * wal_swba_set_and_fire runs on the pdev's owning thread whenever the set
 * of beaconing vdevs or their timing changes (vdev up, beacon-interval
 * change, sleep configuration of an access point, restart after a stop):
 * it picks the slot period, assigns the vdevs their beacon slots, programs
 * the TBTT timer and enables the SWBA interrupt.  swba_intr runs on every
 * SWBA interrupt on the pdev's interrupt thread and publishes pdev event
 * 0x800 with the map of the vdevs that beacon now.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

/* Beacon configuration handed to wal_swba_set_and_fire (20 bytes). */
struct wal_swba_cfg {
    uint32_t mode;            /* 1 staggered, 2 burst, 3 single period; 0 off */
    uint32_t param;           /* slot period of the burst mode, µs */
    uint32_t period;          /* beacon period in µs */
    uint32_t sta_offset;      /* µs */
    uint32_t num_bcn_vdevs;   /* written back: beaconing vdevs counted */
};
static_assert(sizeof(wal_swba_cfg) == 20, "beacon configuration is 20 bytes");

#define WAL_SWBA_MODE_OFF 0u
#define WAL_SWBA_MODE_STAGGERED 1u
#define WAL_SWBA_MODE_BURST 2u
#define WAL_SWBA_MODE_SINGLE 3u

/* Vdev slots a beacon map covers, and its 32-bit words. */
#define WAL_SWBA_MAP_VDEVS 128u
#define WAL_SWBA_MAP_WORDS (WAL_SWBA_MAP_VDEVS / 32u)

#define WAL_SWBA_GUARD_US 6144u       /* a TBTT nearer than this moves one period on */
#define WAL_SWBA_DRIFT_US 5120u       /* hardware TBTT tolerance */
#define WAL_SWBA_SLOT_WINDOW_US 6143u /* a vdev's next beacon this near the slot joins it */
#define WAL_SWBA_RESYNC_MAX 10u

/* Payload of pdev event 0x800: the pdev, the map's first word, 0, then
 * the map's other words. */
struct wal_swba_evt {
    uint32_t pdev_idx;
    uint32_t map0;
    uint32_t zero;
    uint32_t map_hi[WAL_SWBA_MAP_WORDS - 1];
};
/* Payload of pdev event 0x1000: the mode, the slot period, the beacon map
 * and, in the staggered mode, the first beacon time (µs after the TBTT)
 * of vdev ids 0 to 24. */
#define WAL_SWBA_PROG_TIMES 25u
struct wal_swba_prog_evt {
    uint32_t mode;
    uint32_t slot_period;
    uint32_t map[WAL_SWBA_MAP_WORDS];
    uint32_t first_time[WAL_SWBA_PROG_TIMES];
};
static_assert(sizeof(wal_swba_prog_evt) <= 132, "fits a pdev event payload");

/* Beacon context of a pdev. */
struct wal_swba_ctx {
    wal_swba_cfg cfg;         /* the configuration last run */
    uint32_t tbtt_track_only; /* alerts only keep the TBTT timer aligned */
    uint32_t bcn_prog_direct; /* the timer follows the configuration; vdevs need not be up */
    uint32_t slot_period;     /* µs between slots (staggered) or bursts */
    uint32_t bcn_intval_min;  /* smallest interval of the beaconing vdevs, µs */
    uint32_t bcn_intval_gcd;  /* their greatest common divisor */
    uint32_t burst_restricted;
    wal_vdev *burst_owner; /* with an owner, the burst mode follows the countdowns */
    uint32_t swba_map[WAL_SWBA_MAP_WORDS];
    uint32_t last_swba_map[WAL_SWBA_MAP_WORDS];
    /* What the last wal_swba_set_and_fire was given (dumps, tests). */
    uint32_t runs;
    wal_vdev *last_vdev;
    uint32_t last_tbtt_offset;
    /* Alerts handled, and events 0x800 and 0x1000 published. */
    uint32_t intr_count;
    uint32_t swba_evts;
    /* The TBTT of the last staggered alert and the TSF it was read on.
     * Interrupt bit 16 also carries the multi-link time-sync interrupt;
     * one that comes before that TBTT, with the timer still on it, is not
     * a new alert and is only counted in not_due. */
    uint64_t alerted_tbtt;
    uint32_t alerted_tsf_id;
    uint32_t not_due;
    uint32_t prog_evts;
    wal_swba_evt last_evt;
    wal_swba_prog_evt last_prog;
};

/* The pdev's beacon context (null for no pdev or an unknown MAC). */
wal_swba_ctx *wal_swba_ctx_get(wal_pdev *pdev);

/* Whether the vdev is an access point the alert serves: beaconing and up
 * (or not up with bcn_prog_direct). */
bool wal_swba_vdev_beacons(wal_pdev *pdev, const wal_vdev *vdev);

/* Sets bcn_intval_min and bcn_intval_gcd over the beaconing vdevs (0 and
 * 0 when there are none). */
void wal_swba_bcn_intval_update(wal_pdev *pdev);

/* Takes cfg as the pdev's beacon configuration, counts the beaconing
 * vdevs into cfg->num_bcn_vdevs, chooses the slot period, assigns slots,
 * publishes pdev event 0x1000, programs the TBTT timer of the vdev's TSF
 * and enables the SWBA interrupt.  With no beaconing vdev, or a burst
 * slot period of 0 or above a vdev's interval, the interrupt stays
 * disabled and nothing is programmed. */
void wal_swba_set_and_fire(wal_vdev *vdev, wal_swba_cfg *cfg, uint32_t tbtt_offset);

/* Steps every beaconing vdev's countdown; a vdev reaching 0 reloads, is
 * marked pending and joins map.  Returns the number of vdevs due. */
uint32_t wal_swba_countdown_step(wal_pdev *pdev, uint32_t map[WAL_SWBA_MAP_WORDS]);
/* The burst mode's map: the countdowns with a burst owner, else every
 * beaconing vdev. */
void wal_swba_burst_map(wal_pdev *pdev, uint32_t *count, uint32_t map[WAL_SWBA_MAP_WORDS]);
/* Reprograms TBTT timers 0 and 1 where the hardware next TBTT differs
 * from the one the first vdev of that TSF computes. */
void wal_swba_tbtt_update(wal_pdev *pdev);

/* The SWBA interrupt handler of a pdev (interrupt bit 16). */
void swba_intr(wal_pdev *pdev);

/* The handler of pdev interrupt 16, whose one hardware source serves both
 * the beacon alert and the multi-link time sync: runs swba_intr, then the
 * time-sync handler where the pdev has multi-link time sync set up.  0. */
uint32_t wal_swba_slot16_intr(wal_pdev *pdev, uint32_t first);
/* Registers wal_swba_slot16_intr for pdev interrupt 16; both the beacon
 * and the multi-link set-up call it, so neither drops the other. */
void wal_swba_intr_register(wal_pdev *pdev);

/* Logs the weight and hands it to the MAC's beacon-RSSI average of the
 * vdev's BSS slot (0 or 1; other slots and weight 0 change nothing). */
void wal_beacon_vdev_set_rssi_weight(wal_vdev *vdev, uint32_t weight);
