/*
 * The MLO manager: the multi-link view of the device.  It holds
 * what the peer manager needs of it: the multi-link BSS records
 * (one per MLD address), the pool of multi-link peers with their four
 * link records, and the teardown of a multi-link peer when one of its
 * link peers goes, with the ML_PEER_DELETE message to each partner chip
 * and the per-MAC departure history.
 *
 * Everything runs on "WLAN RT0".  Records live in static tables for the
 * life of the image; mlomgr_reset forgets them (WLAN off and tests).  The
 * ML peer pool is sized once from the resource configuration's multi-link
 * peer count; an empty pool refuses, never stops the image.
 */
#pragma once

#include <cstdint>

struct wlan_peer;

/* ML BSS operating modes. */
#define MLOMGR_OPMODE_AP 1u
#define MLOMGR_OPMODE_STA 2u

#define MLOMGR_MAX_ML_BSS 30u
#define MLOMGR_MAX_LINKS 4u
/* Records the static ML peer pool can hold at most. */
#define MLOMGR_ML_PEER_POOL_MAX 64u
/* The ML peer id of a record not yet given one. */
#define MLOMGR_ML_PEER_ID_NONE 4095u
/* Departures kept per MAC. */
#define MLOMGR_ML_HIST_RECS 5u
#define MLOMGR_NUM_MACS 6u

/* Link-record flags of a multi-link peer (mlomgr_ml_peer_link.flags). */
#define MLOMGR_PEER_LINK_F_VALID 0x01u     /* bit 0: the link is set up */
#define MLOMGR_PEER_LINK_F_ANCHOR 0x02u    /* bit 1: association (anchor) link */
#define MLOMGR_PEER_LINK_F_BRIDGE 0x10u    /* bit 4: bridge link */

struct mlomgr_ml_bss;
struct mlomgr_ml_peer;

/* One link of a multi-link peer ("peer_info"). */
struct mlomgr_ml_peer_link {
    uint32_t flags;                   /* MLOMGR_PEER_LINK_F_* */
    uint8_t hw_link_id;
    uint8_t chip_id;                  /* the chip that serves the link */
    uint8_t link_idx;                 /* 0-3 */
    uint8_t deleted;                  /* the link's peer is gone */
    wlan_peer *peer;                  /* the link peer on this chip, or null */
};

struct mlomgr_ml_peer {
    mlomgr_ml_peer *next;             /* the ML BSS's peer list */
    mlomgr_ml_bss *ml_bss;
    uint8_t mld_addr[6];
    uint16_t ml_peer_id;
    uint8_t in_use;
    uint8_t link_cnt;                 /* links not yet deleted */
    uint16_t active_links;            /* links marked active in the WAL, by index */
    mlomgr_ml_peer_link links[MLOMGR_MAX_LINKS];
};

struct mlomgr_ml_bss {
    uint8_t slot;
    uint8_t opmode;                   /* MLOMGR_OPMODE_* */
    uint8_t mld_addr[6];
    uint8_t in_use;
    uint8_t pad[3];
    uint32_t valid_link_bitmap;
    uint32_t partner_ctx_bitmap;      /* hardware link ids reachable over the multi-link IPC */
    mlomgr_ml_peer *peer_head;
    mlomgr_ml_peer *peer_tail;
};

/* A departure of a link peer, per MAC. */
struct mlomgr_ml_hist_rec {
    uint64_t time_us;
    const mlomgr_ml_peer *ml_peer;
    uint16_t ml_peer_id;
    uint8_t hw_link_id;
    uint8_t link_idx;
};

/* Forgets every record; the ML peer pool takes max(count, 1) records (at
 * most MLOMGR_ML_PEER_POOL_MAX). */
void mlomgr_reset(void);
void mlomgr_ml_peer_pool_init(uint32_t ml_peer_count);

/* ML BSS: the record of an MLD address, or null ("mlomgr_find_ml_bss_by_ml_bssid
 * not found"); a new record in the first free slot (null when full). */
mlomgr_ml_bss *mlomgr_find_ml_bss_by_ml_bssid(const uint8_t mld_addr[6]);
mlomgr_ml_bss *mlomgr_ml_bss_alloc(uint32_t opmode, const uint8_t mld_addr[6]);

/* ML peers: records the pool still holds; an existing peer of the same
 * address and id, or a new one appended to the ML BSS (priority 1 for an
 * access-point ML BSS, 4 for a station one, other modes fail); null when
 * the pool is empty. */
uint32_t mlomgr_wlan_ml_peer_avail(void);
mlomgr_ml_peer *mlomgr_wlan_ml_peer_alloc(mlomgr_ml_bss *ml_bss, const uint8_t mld_addr[6], uint32_t ml_peer_id);

/* The own chip and the hardware link id of each MAC (default: the MAC id,
 * chip 0). */
void mlomgr_chip_id_set(uint32_t chip_id);
uint32_t mlomgr_chip_id_get(void);
void mlomgr_hw_link_id_set(uint32_t mac_id, uint32_t hw_link_id);
uint32_t mlomgr_get_hw_link_id(uint32_t mac_id);

/* Sends ML_PEER_DELETE for the link index to the partner link dest. */
void resmgr_mlomgr_peer_mlo_peer_delete_ipc(const mlomgr_ml_peer *ml_peer, uint32_t src_hw_link_id,
                                            uint32_t dest_hw_link_id, uint32_t link_idx_src);
/* ML_PEER_DELETE messages sent so far: {destination chip, ML peer id}. */
struct mlomgr_ipc_sent {
    uint8_t dest_chip;
    uint8_t dest_hw_link_id;
    uint16_t ml_peer_id;
};
uint32_t mlomgr_ipc_sent_count(void);
const mlomgr_ipc_sent *mlomgr_ipc_sent_at(uint32_t i);

/* The teardown of a link peer's part of its multi-link peer (the peer's
 * free, on "WLAN RT0"): partner chips are told, the link is marked
 * deleted, the ML peer is freed with its last link, and the peer's
 * multi-link pointer is cleared. */
void mlomgr_wlan_ml_peer_teardown(wlan_peer *peer);

/* The link record of a link peer in its ML peer, or null. */
mlomgr_ml_peer_link *mlomgr_ml_peer_link_of(const wlan_peer *peer);

/* The MAC's departure ring and its next write index. */
const mlomgr_ml_hist_rec *mlomgr_ml_hist_get(uint32_t mac_id, uint32_t *next_idx);
