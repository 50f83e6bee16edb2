/*
 * Station beacon tracking and the vdev's TSF: beacon RSSI histories with
 * trimmed and smoothed averages, the preferred receive chain, the hardware
 * beacon-miss delay, and the readers of a vdev's TSF.
 *
 * The receive path records samples and the WLAN layer reads the averages,
 * both on the threads that own the vdev's beacon handling; nothing is
 * locked.  Outside values (RSSI samples from received frames, sources and
 * chains) out of range are skipped, never stored or read past a ring.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_vdev;

#define WAL_RSSI_NONE (-128)
#define WAL_RSSI_RING 10u
#define WAL_RSSI_SOURCES 2u
/* The receive chains the beacon tracker keeps per source: chains 0 and 1,
 * between which it picks the preferred one (the pdev's and the peers' RSSI
 * records keep all of WAL_RSSI_CHAINS). */
#define WAL_BCN_RSSI_CHAINS 2u
#define WAL_HWBMISS_MIN_US 20480u
/* Vdev event of a change of the preferred receive chain (data[0]: 1 chain
 * 0, 2 chain 1), and of the end of a beacon-miss delay. */
#define WAL_VDEV_EVT_CHAIN_PREF 0x10000000u
#define WAL_VDEV_EVT_BMISS_DELAY_END 0x20u

/* A smoothed-average block: the scalar RSSI with its update time, and per
 * source the smoothed RSSI of each chain with its update time. */
struct wal_rssi_smooth {
    int8_t rssi;
    uint8_t has_rssi;
    uint8_t pad[2];
    uint32_t time;
    struct {
        int8_t chain[WAL_BCN_RSSI_CHAINS];
        uint8_t has_chain[WAL_BCN_RSSI_CHAINS];
        uint32_t time;
    } src[WAL_RSSI_SOURCES];
};

/* The vdev's TSF: 0 for a monitor, the MAC's TSF 1 for an access point
 * that is not up, the MAC TSF of the vdev's TSF id, a station's saved BSS
 * timestamp moved on by the global TSF, else an error trace and 0. */
uint64_t wal_vdev_get_tsf64(wal_vdev *vdev);
uint32_t wal_vdev_get_tsf32(wal_vdev *vdev);

/* A station's beacon RSSI sample of source 0 or 1 into the primary or the
 * secondary history (-128 and other vdev types: nothing). */
void wal_vdev_record_beacon_rssi(wal_vdev *vdev, uint32_t source, int32_t rssi, uint32_t secondary);
/* Per-chain samples of an access point or a station (-128: no value). */
void wal_vdev_record_chain_rssi(wal_vdev *vdev, uint32_t source, const int8_t rssi[WAL_BCN_RSSI_CHAINS]);
/* Trimmed average of the primary scalar history of a started station over
 * rssi_depth entries: -1 without samples, the mean of one or two, else the
 * mean without the smallest and the largest; 0 for anything else. */
int32_t wal_vdev_beacon_rssi_avg(wal_vdev *vdev, uint32_t source);
/* As wal_vdev_beacon_rssi_avg; with per_chain, the per-chain history's
 * averages go to per_chain_out (255 for a chain without samples). */
int32_t wal_vdev_beacon_rssi_avg_ex(wal_vdev *vdev, uint32_t source, uint8_t per_chain_out[WAL_BCN_RSSI_CHAINS],
                                    uint32_t per_chain);
/* Updates the smoothed averages: the first sample as it is, later ones
 * (3 x old + 2 + new) / 4. */
void wal_vdev_rssi_smooth(wal_vdev *vdev, uint32_t source, uint32_t per_chain, int32_t rssi,
                          const int8_t chain_rssi[WAL_BCN_RSSI_CHAINS], uint32_t secondary);
/* The smoothed-average block (primary or secondary) of a vdev; null for
 * none. */
wal_rssi_smooth *wal_vdev_rssi_smooth_get(wal_vdev *vdev, uint32_t secondary);
/* Chooses the preferred receive chain from a smoothed block's source-1
 * chains (see the module file); a change delivers vdev event 0x10000000. */
void wal_vdev_chain_pref_update(wal_vdev *vdev, const wal_rssi_smooth *smoothed);
/* Clears the histories and sets rssi_depth to 10. */
void wal_vdev_rssi_history_reset(wal_vdev *vdev);
