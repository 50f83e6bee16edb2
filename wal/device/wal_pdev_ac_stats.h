/*
 * The pdev's per-AC station statistics and its ESP air-time fractions.
 *
 * wal_pdev_get_ac_sta_stats counts the stations of the pdev's access-point
 * vdevs: an HE or EHT station is trigger-capable, any other is a legacy,
 * non-trigger-capable station; every access category sees the same
 * stations.  The uplink PPDU counts are the receive path's (0 while it
 * keeps none per AC).
 *
 * wal_pdev_set_esp_info keeps the four 8-bit estimated air-time fractions
 * of the scheduler's last ESP report (byte i for AC i: best effort,
 * background, video, voice) and its include flag, which the beacon
 * builder reads for the ESP element.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

struct wal_ac_sta_stats {
    uint16_t trig_capable_user_count;
    uint16_t non_trig_capable_user_count;
    uint16_t non_ulmu_trig_capable_user_count;
    int16_t num_legacy_sta;
    int16_t num_non_ulmu_cap_sta;
    uint16_t num_sta; /* every station of the AC (the UL MU disable check) */
    uint32_t ulmu_ppdu;
    uint8_t rx_loading_pct;
    uint8_t pad[3];
    uint32_t ul_ppdu;
    uint32_t ul_tcp_ppdu;
};

#define WAL_AC_STATS_ACS 4u
/* 0, or 3 for an AC above 3, no pdev or no record (out untouched). */
uint32_t wal_pdev_get_ac_sta_stats(wal_pdev *pdev, uint32_t ac, wal_ac_sta_stats *out);

/* Update kind of an ESP report. */
#define WAL_PDEV_UPDATE_ESP 0x08000000u
struct wal_pdev_esp_info {
    uint32_t packed;  /* byte i: AC i's estimated air-time fraction */
    uint32_t include; /* the element is included */
    uint32_t reports; /* reports received */
};
/* Keeps a report for pdev's beacons; returns 0 (3 without pdev). */
uint32_t wal_pdev_set_esp_info(wal_pdev *pdev, uint32_t packed, uint32_t include);
/* The last report of MAC mac (null past the soc's MACs); a pdev attach
 * clears its MAC's record. */
const wal_pdev_esp_info *wal_pdev_esp_info_get(uint32_t mac);
void wal_pdev_esp_info_clear(uint32_t mac);
