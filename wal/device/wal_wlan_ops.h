/*
 * The WLAN layer's calls the WAL makes: its main init, which the MAC work
 * loop's start runs, the coexistence engine's attach and its MCI start at
 * the soc's attach, and what the WAL reads of the WLAN
 * peer and vdev above its own (a station's AID, whether a WAL peer has a
 * WLAN peer, the vdev's management sequence counter).  The WLAN layer
 * defines the table (wlan/vdev/wlan_wal_ops.cpp), so the WAL names none of
 * its records.
 */
#pragma once

#include <cstdint>

struct wal_soc;
struct wal_channel;
struct wal_peer;
struct wal_vdev;

struct wal_wlan_ops {
    void (*main_init)(void);
    void (*coex_attach)(wal_soc *soc, const wal_channel *chan);
    void (*coex_mci_start)(const wal_channel *chan);
    /* The AID of the WAL peer's WLAN peer, 0 without one. */
    uint32_t (*peer_aid)(const wal_peer *peer);
    /* True when the WAL peer belongs to a WLAN peer of a vdev. */
    bool (*peer_has_wlan)(const wal_peer *peer);
    /* The counter of the sequence numbers of the frames the firmware
     * builds on the WAL vdev's WLAN vdev, or null without one. */
    uint16_t *(*vdev_mgmt_seq)(const wal_vdev *vdev);
    /* The coexistence engine's hardware-mode change: the new mode, the
     * band-to-MAC map and each MAC's transmit chain count. */
    void (*coex_mode_change)(uint32_t mode, uint32_t band_mac_map, const uint8_t *chains);
};
extern const wal_wlan_ops g_wal_wlan_ops;
