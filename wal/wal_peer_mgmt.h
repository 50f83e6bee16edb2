/*
 * Small peer operations of the device core.
 */
#pragma once

#include <cstdint>

struct wal_soc;

/* The soc's debug transmit peer record. */
struct wal_peer_dbg_special {
    wal_soc *soc;
    uint32_t in_use;
};

/* Allocates the soc's debug transmit peer; 0 on success. */
uint32_t wal_peer_dbg_special_alloc(wal_soc *soc);
wal_peer_dbg_special *wal_peer_dbg_special_get(void);

/* ---- peer release and small peer operations ------------------------------------------ */

struct wal_pdev;
struct wal_vdev;
struct wal_peer;

/* Releases the peer's unicast (mcast 0) or multicast (1) address entry for
 * mac, putting its hardware peer record back on the handle's chain so the
 * final free gives it back; nothing when release is 0 or there is no entry. */
void wal_peer_free_ast_entry(wal_pdev *pdev, wal_peer *peer, const uint8_t mac[6], uint32_t mcast,
                             uint32_t release);
/* Releases every address entry of the peer and tells the host it is unmapped. */
void wal_peer_free_ast_entries(wal_peer *peer);
/* The final free, in two halves: what the peer holds (flows, hardware
 * peer records, bitmaps, counts, scheduler and statistics records), then
 * its records (entry, slot, data block, extension, handle).  Both accept a
 * half-made peer: what was never taken is skipped. */
void wal_peer_free_resources(wal_peer *peer);
void wal_peer_free_records(wal_peer *peer);
/* Gives back the entry, its data block and its slot. */
void wal_qcache_peer_free(wal_pdev *pdev, uint16_t sw_peer_id);

/* Applies peer parameter id with value; creation uses it for 0x36. */
void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value);
/* Refreshes the MAC's address entry for a peer being created. */
void wal_peer_ast_refresh(wal_peer *peer, const uint8_t mac[6]);
/* What the two above were asked so far (tests, dumps). */
struct wal_peer_small_rec {
    uint32_t set_param;
    uint32_t last_param_id;
    uint32_t last_param_value;
    uint32_t ast_refresh;
};
wal_peer_small_rec *wal_peer_small_rec_get(void);
void wal_peer_small_rec_reset(void);

