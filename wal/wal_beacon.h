/*
 * Vdev beacon timing, beacon RSSI thresholds, the pdev receive-filter mode
 * and the pdev's home-channel record.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_channel;

#define WAL_BCN_INTVAL_DEFAULT 102400u   /* µs, when a vdev has none */

/* Status words of the beacon-timer configuration. */
#define WAL_BT_OK 0u
#define WAL_BT_EBADARG 2u       /* no vdev, configuration or pdev */
#define WAL_BT_EINVAL 3u        /* a sleep duration the timer cannot take */

/* A station's beacon-timer (sleep) configuration from power save. */
struct wal_sta_bt_cfg {
    uint64_t next_tsf;      /* TSF of the next wake-up */
    uint32_t first_word;
    uint32_t sleep_dur;     /* µs, non-zero */
    uint32_t kind;          /* 4: period = sleep_dur; 3: period2; else cfg_period */
    uint32_t period2;
    uint32_t cfg_period;
    uint32_t sleep_count;
    uint8_t flags;          /* bit 1: duration in TUs of listen interval */
};

/* Arms the vdev's station beacon timer.  A station on TSF slot 0 or 1
 * needs a non-zero duration that divides any larger duration already
 * programmed: anything else returns WAL_BT_EINVAL and changes nothing. */
uint32_t wal_sta_bt_sleep_config(wal_vdev *vdev, const wal_sta_bt_cfg *cfg);

/* Keeps the three values and programs them for the vdev's TSF slot. */
void wal_vdev_bcn_rssi_thresh_set(wal_vdev *vdev, int32_t value, int32_t lo, int32_t hi);
/* The vdev's beacon interval, WAL_BCN_INTVAL_DEFAULT when none is set. */
uint32_t wal_vdev_beacon_intval(const wal_vdev *vdev);
/* Sets the vdev's beacon interval (µs; 0 unsets it). */
void wal_vdev_beacon_intval_set(wal_vdev *vdev, uint32_t us);
/* The last sleep duration the vdev's beacon timer accepted. */
uint32_t wal_vdev_sleep_dur(const wal_vdev *vdev);
/* Forgets the beacon state of every vdev (tests, WLAN off). */
void wal_vdev_bcn_state_reset(void);

/* Changes one bit of the MAC's receive filter by mode: 1 clears bit 21,
 * 2 clears bit 22, 3 sets bit 22, 4 sets bit 21, 5 clears bit 15, any
 * other mode sets bit 15. */
void wal_pdev_set_rx_filter(wal_pdev *pdev, uint32_t mode);
/* Mode 0 when the pdev's receive flag word has bit 2 or 8, else mode 5. */
void wal_pdev_rx_filter_restore(wal_pdev *pdev);
#define WAL_PDEV_RX_FLAG_KEEP_BIT15 0x104u

/* Home-channel history of a MAC: 10 entries of 56 bytes. */
#define WAL_HOME_CHAN_HIST 10u
struct wal_home_chan_ent {
    uint8_t chan[28];       /* the channel record (zero-padded) */
    uint32_t time_ms;
    uint32_t caller[3];
    uint8_t reserved[12];
};
static_assert(sizeof(wal_home_chan_ent) == 56, "home-channel entry is 56 bytes");

/* Records a home channel (flag 1 also marks the pdev as on a home channel). */
void wal_set_home_channel(wal_pdev *pdev, const wal_channel *chan, uint32_t flag);
/* The MAC's history, its next write index and home flag (tests). */
const wal_home_chan_ent *wal_home_chan_hist(uint32_t mac_id, uint32_t *next_idx, uint8_t *home_flag);
void wal_home_chan_reset(void);
