/*
 * The pdev's data-stall monitor: a once-a-second watchdog over transmit
 * and receive progress that tells the host about a stall (WMI event
 * 0x1D013 with the stall record), may reset the pdev and then pauses for
 * 60 ticks.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

/* dstall_cfg bits. */
#define WAL_DSTALL_CFG_ON (1u << 0)
#define WAL_DSTALL_CFG_DET4 (1u << 1)
#define WAL_DSTALL_CFG_DET5 (1u << 2)
#define WAL_DSTALL_CFG_DET3 (1u << 3)
#define WAL_DSTALL_CFG_DET9 (1u << 4)
#define WAL_DSTALL_CFG_DET10 (1u << 5)
#define WAL_DSTALL_CFG_DET11 (1u << 6)
#define WAL_DSTALL_CFG_DET6 (1u << 7)
#define WAL_DSTALL_CFG_DET7 (1u << 8)
#define WAL_DSTALL_CFG_GROUP (1u << 9)
#define WAL_DSTALL_CFG_HOST31 (1u << 10)

#define WAL_DSTALL_QUEUES 21u
#define WAL_DSTALL_HW_ERR_WORDS 11u
#define WAL_DSTALL_HIST_WORDS 10u
#define WAL_DSTALL_PAUSE_TICKS 60u
#define WAL_DSTALL_TICK_US 1000000u
/* Stall types with a detection counter, in counter order. */
#define WAL_DSTALL_TYPES 8u

/* The monitor's context, one per MAC.  The per-queue arrays, the
 * detector 4, 5 and 7 counters, the failure history and the hardware
 * error words are written by the transmit and receive paths (and tests);
 * the monitor only reads them. */
struct wal_dstall_ctx {
    cmnos_timer timer;
    uint32_t armed; /* 1 while the periodic timer is armed */
    uint32_t pause_countdown;
    uint32_t active_vdev_cnt;
    uint32_t det_count[WAL_DSTALL_TYPES]; /* types 3, 4, 5, 6, 7, 9, 10, 11 */
    uint32_t type4_value, type4_count;
    uint32_t type5_count, type5_prev;
    uint32_t type7_count, type7_prev;
    uint32_t queue_idx[WAL_DSTALL_QUEUES]; /* queue index of each record */
    uint64_t t_us[4][WAL_DSTALL_QUEUES];   /* T1-T4 elapsed times */
    uint32_t n_fail[4][WAL_DSTALL_QUEUES]; /* N1-N4 failure counts */
    uint32_t hist[WAL_DSTALL_HIST_WORDS];
    uint32_t hist_len;                        /* words of hist kept (at most 10) */
    uint32_t hw_err[WAL_DSTALL_HW_ERR_WORDS]; /* the pdev's hardware error counters */
    uint32_t snapshot[WAL_DSTALL_HW_ERR_WORDS];
    uint32_t dstall_cfg;
    uint32_t registered; /* the pdev event handler is registered */
};

/* The context of MAC mac_id (null outside the soc). */
wal_dstall_ctx *wal_dstall_ctx_get(uint32_t mac_id);
/* The counter slot of a stall type (3, 4, 5, 6, 7, 9, 10, 11), or null. */
uint32_t *wal_dstall_type_count(wal_dstall_ctx *c, uint32_t type);

/* The configuration word parameter 58 gave a pdev, and how often. */
struct wal_dstall_cfg_rec {
    uint32_t count;
    uint32_t value;
};
/* The record of MAC mac_id (null outside the soc). */
const wal_dstall_cfg_rec *wal_dstall_cfg_get(uint32_t mac_id);

/* Global inputs: resets enabled (1 at start), the FDMT-calibration flag
 * (mode 17 for a forced reset after a long stall), the writable time
 * threshold (seconds) and failure threshold. */
extern uint32_t wal_dstall_reset_enable;
extern uint32_t wal_dstall_fdmt_cal;
extern uint16_t wal_dstall_time_thresh_s;
extern uint16_t wal_dstall_fail_thresh;

/* The tick (the timer's handler, argument the pdev's MAC id). */
void wal_dstall_monitor_timeout(cmnos_timer *timer, uint32_t mac_id);
/* One tick of pdev (what the timer runs). */
void wal_dstall_tick(wal_pdev *pdev);
/* Pdev events 0x200 (state 1 or 3: disarm) and 0x400 (state 2: baseline
 * and arm). */
void wal_dstall_event_cb(void *pdev, void *evt, void *arg);
void wal_dstall_pause(wal_pdev *pdev);
/* Bitmap of the ids of the pdev's up station vdevs, each logged with its
 * beacon RSSI. */
uint32_t wal_dstall_vdev_bitmap(wal_pdev *pdev);
void wal_dstall_baseline(wal_pdev *pdev);

/* The stall record the host receives: {vdev bitmap, type, reason codes
 * 1 to 3}. */
void wmi_data_stall_event_send(const uint32_t info[5]);
