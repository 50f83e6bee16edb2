/*
 * The WAL's record of one virtual device (vdev) of a pdev.
 *
 * Least form: only the fields the peer records and lookups use.  The vdev
 * code grows it to the whole record.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;

/* Vdev flag bits (flags). */
#define WAL_VDEV_FLAG_PROXY_STA (1u << 14)   /* proxy station */

struct wal_vdev {
    uint32_t vdev_id;             /* 0-63 */
    wal_pdev *pdev;
    uint32_t vdev_type;           /* 0 access point, 1 station, 2 IBSS, 3 monitor, 4 other */
    uint32_t flags;               /* WAL_VDEV_FLAG_* */
    uint8_t mac_addr[6];          /* the vdev's own address */
    uint8_t pad[2];
    wal_peer *peer_head;          /* first peer of the vdev's peer list */
    /* Bit i set while the peer with sw_peer_id i exists on the vdev; the
     * soc's bitmap size (one element of the soc's vdev bitmap pool). */
    uint64_t *vdev_peer_bitmap;
};
