/*
 * What a pdev reports to other layers beyond its TPC statistics: the
 * angle-of-arrival calibration event, the uplink traffic load per access
 * category over observation windows (and the heavy-load receive threshold
 * the scheduler's uplink OFDMA uses), the MLO mesh node table and the DFS
 * programming of a new channel.
 *
 * The load counters are updated on the receive thread and read by the
 * scheduler without locks (a read may mix two windows' values).
 */
#pragma once

#include <cstdint>

struct qcache_peer;
struct wal_channel;
struct wal_pdev;
struct wal_vdev;

/* ---- angle-of-arrival event ----------------------------------------------------------------- */

/* The event's sizes: the bytes of the phase and of the gain data. */
struct wal_pdev_aoa_sizes {
    uint32_t reserved[2];
    uint32_t phase_bytes;
    uint32_t gain_bytes;
};
#define WAL_PDEV_AOA_TLV_TAG 0x4AFu
#define WAL_PDEV_AOA_ARRAY_TAG 0x10u
/* Bytes in front of the data: the 4-byte header, two 8-byte TLVs and the
 * array's TLV header. */
#define WAL_PDEV_AOA_HDR_BYTES 24u
/* Fills buf (buf_len bytes) with the AoA event of PHY phy_idx: the bytes
 * written, or 0 when the PHY has no calibration series ("DISPLAY_AOA_EVT:
 * returned null"), the PHY does not exist or buf cannot hold the event. */
uint32_t wal_pdev_fill_aoa_event(uint32_t phy_idx, uint8_t *buf, uint32_t buf_len, const wal_pdev_aoa_sizes *sz);

/* ---- uplink traffic load -------------------------------------------------------------------- */

#define WAL_UL_LOAD_ACS 4u
/* Users a window tracks one by one (later ones are counted but not tracked). */
#define WAL_UL_LOAD_USERS 8u
/* Largest AID a peer may have. */
#define WAL_UL_LOAD_MAX_AID 2007u

/* Flags of a received PPDU (wal_pdev_ul_traffic_peer_activity): the
 * peer's capabilities as the receive path reads them from its HE/EHT
 * capabilities and its vdev, and the PPDU's kind. */
#define WAL_UL_ACT_TRIG 0x1u        /* trigger-capable (HE uplink MU) */
#define WAL_UL_ACT_NO_ULMU 0x2u     /* not uplink-MU capable */
#define WAL_UL_ACT_EHT 0x4u         /* an 11be trigger-capable peer */
#define WAL_UL_ACT_TCP 0x8u         /* a TCP PPDU */
#define WAL_UL_ACT_BASIC_TRIG 0x10u /* a response to a basic trigger */

struct wal_ul_load_user {
    uint16_t aid;
    uint16_t ppdus; /* saturating */
};

/* One access category's load. */
struct wal_ul_ac_load {
    uint32_t window_idx;
    /* The open window. */
    uint16_t users_trig, users_non_trig, users_non_ulmu, users_11be_trig;
    uint16_t win_heavy, win_light, win_heavy_tcp, win_light_tcp;
    uint32_t rx_ppdus;
    uint32_t active_us;
    uint32_t basic_trig_resp;
    uint8_t num_users;
    wal_ul_load_user users[WAL_UL_LOAD_USERS];
    /* The last closed window. */
    uint16_t last_users_trig, last_users_non_trig, last_users_non_ulmu, last_users_11be_trig;
    uint32_t last_rx_ppdus;
    uint32_t last_active_pct;
    uint32_t last_basic_trig_resp;
    /* The last window's users at or above the threshold and below it (also
     * for TCP), 0 when the window had too few PPDUs. */
    uint16_t heavy, light, heavy_tcp, light_tcp;
    /* The heavy-load receive-PPDU threshold the scheduler reads. */
    uint32_t heavy_threshold;
};

/* The tuning of the window close: the minimum received PPDUs of a window
 * whose heavy and light counts stand (500), a fixed threshold override
 * (used while override is non-zero), the window length in seconds (1) and
 * the debug logs. */
struct wal_ul_load_cfg {
    uint32_t min_rx_ppdus;
    uint32_t override;
    uint32_t override_threshold;
    uint32_t window_s;
    uint32_t debug;
};
wal_ul_load_cfg *wal_ul_load_cfg_get(void);

/* The threshold of a window without active users. */
#define WAL_UL_LOAD_DEFAULT_THRESHOLD 100u

/* Clears the pdev's load records; each category's threshold starts at the
 * default. */
void wal_pdev_ul_traffic_init(wal_pdev *pdev);
/* Records one received PPDU of a peer: its category is the highest of the
 * TID mask's; a mask without a TID, an AID above the maximum or an AID 0
 * is ignored. */
void wal_pdev_ul_traffic_peer_activity(wal_pdev *pdev, const qcache_peer *peer, uint32_t tid_mask, uint32_t ppdu_us,
                                       uint32_t aid, uint32_t flags);
/* A copy of a category's record (0), or 1 for an unknown pdev or category. */
uint32_t wal_pdev_ul_traffic_get(wal_pdev *pdev, uint32_t ac, wal_ul_ac_load *out);
/* Over the last closed windows of every category: the most active users
 * of one category and the sum of all of them. */
void wal_pdev_ul_traffic_summary(wal_pdev *pdev, uint32_t *max_users, uint32_t *total_users);

/* ---- MLO mesh nodes --------------------------------------------------------------------------- */

#define WAL_PDEV_MESH_NODES 10u
#define WAL_PDEV_MESH_NONE 0xFFFFFFFFu
/* Adds the vdev's node to the pdev's table: its slot (also when it was
 * there already), or WAL_PDEV_MESH_NONE when all 10 are taken. */
uint32_t wal_pdev_mlo_mesh_add_node(const wal_vdev *vdev, wal_pdev *pdev);
/* Removes the node of the peer's vdev: its former slot, or
 * WAL_PDEV_MESH_NONE when it had none. */
uint32_t wal_pdev_mlo_mesh_remove_node(const qcache_peer *entry, wal_pdev *pdev);
/* The vdev id in a slot, WAL_PDEV_MESH_NONE for a free one. */
uint32_t wal_pdev_mlo_mesh_node(const wal_pdev *pdev, uint32_t slot);

/* ---- DFS ------------------------------------------------------------------------------------------ */

/* Logs the operating width and hands the channel to the PHY's DFS
 * programming. */
void wal_pdev_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flags);
