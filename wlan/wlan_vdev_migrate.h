/*
 * vdev migration between MACs: moves a set of vdevs (a bitmap by vdev id)
 * from their common MAC to another.  Vdev start moves a vdev to the MAC
 * that serves its channel; vdev down moves it back to MAC 0.  "WLAN RT0".
 */
#pragma once

#include <cstdint>

/* Bit (id mod 32) of word (id / 32) selects vdev id; ids past the table
 * and free slots are skipped, as is a new_mac the device does not have. */
void wlan_vdev_migrate(const uint32_t *vdev_bitmap, uint32_t words, uint32_t new_mac);

/* The last migration asked for (tests, dumps). */
struct wlan_vdev_migrate_rec {
    uint32_t count;
    uint32_t bitmap0;             /* first word of the bitmap */
    uint32_t new_mac;
};
const wlan_vdev_migrate_rec *wlan_vdev_migrate_last(void);
void wlan_vdev_migrate_reset(void);
