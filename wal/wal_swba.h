/*
 * Software beacon alert (SWBA): the one hardware TBTT timer of a pdev from
 * which every beaconing vdev of the pdev sends its beacons.
 *
 * wal_swba_set_and_fire runs on the pdev's owning thread whenever the set
 * of beaconing vdevs or their timing changes (vdev up, beacon-interval
 * change, sleep configuration of an access point, restart after a stop).
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

/* Beacon configuration handed to wal_swba_set_and_fire (20 bytes). */
struct wal_swba_cfg {
    uint32_t mode;            /* 1 staggered, 2 burst, 3 single period; 0 off */
    uint32_t param;           /* period for modes without a computed one */
    uint32_t period;          /* beacon period in µs */
    uint32_t sta_offset;      /* µs */
    uint32_t num_bcn_vdevs;   /* written back: beaconing vdevs counted */
};
static_assert(sizeof(wal_swba_cfg) == 20, "beacon configuration is 20 bytes");

#define WAL_SWBA_MODE_OFF 0u
#define WAL_SWBA_MODE_STAGGERED 1u
#define WAL_SWBA_MODE_BURST 2u
#define WAL_SWBA_MODE_SINGLE 3u

/* Beacon context of a pdev. */
struct wal_swba_ctx {
    wal_swba_cfg cfg;         /* the configuration last run */
    uint32_t tbtt_track_only; /* alerts only keep the TBTT timer aligned */
    uint32_t bcn_prog_direct;
    /* What the last wal_swba_set_and_fire was given (dumps, tests). */
    uint32_t runs;
    wal_vdev *last_vdev;
    uint32_t last_tbtt_offset;
};

/* The pdev's beacon context (null for no pdev or an unknown MAC). */
wal_swba_ctx *wal_swba_ctx_get(wal_pdev *pdev);
/* Forgets every pdev's beacon context (tests, WLAN off). */
void wal_swba_ctx_reset(void);

/* Takes cfg as the pdev's beacon configuration, counts the pdev's
 * beaconing vdevs into cfg->num_bcn_vdevs and enables the SWBA interrupt
 * when there is at least one (disables it otherwise). */
void wal_swba_set_and_fire(wal_vdev *vdev, wal_swba_cfg *cfg, uint32_t tbtt_offset);
