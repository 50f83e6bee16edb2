/*
 * Single-purpose operations on a peer's address entries for the callers
 * of the WLAN layer and the multi-link code: the TID-queue flag of the
 * peer's receive flags and entries, a peer-key entry for a MAC that a
 * ranging exchange held, and the announcement of a peer's own entry to
 * the partner links of its multi-link vdev.
 *
 * Called on the thread of the host's peer commands; the entries change
 * under the address table's own lock (wal_ast.h).
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_pdev;

/* Bits of wal_peer.rx_flags. */
#define WAL_PEER_RX_F_TIDQ (1u << 19)

/* Sets (on non-zero) or clears WAL_PEER_RX_F_TIDQ in the peer's receive
 * flags and the TID-queue flag of its address entries. */
void wal_peer_set_tidq_flag(wal_peer *peer, uint32_t on);

/* The receive path's identity encoders: each turns a multi-link peer's
 * ml_peer_id (or the first's result) into the identity its frames carry.
 * Installed at start-up; null: the id passes unchanged. */
typedef uint32_t (*wal_peer_rx_id_encoder)(uint32_t id);
void wal_peer_rx_id_encoders_set(wal_peer_rx_id_encoder first, wal_peer_rx_id_encoder second);
/* Fills the 17 per-TID identity slots of the peer's receive state: word 0
 * the sw_peer_id, or for a link of a multi-link peer its ml_peer_id through
 * the first and then the second encoder; word 1 the TID << 8.  A peer
 * without a receive state changes nothing. */
void wal_peer_rx_tid_ids_init(wal_peer *peer);

/* Removes the ranging entry of mac (on chip and in the pdev's table), then
 * adds a peer-key entry for it as wal_ast_alloc_peer does: WAL_AST_OK, or
 * WAL_AST_EEXIST when mac already has one that is not a ranging entry. */
uint32_t wal_ast_rtt_peer_key_add(wal_pdev *pdev, const uint8_t mac[6], void *sw_peer_key, uint16_t *out_index,
                                  uint16_t sw_peer_id, uint32_t ast_flags);

/* The flags of an own-entry announcement; flag adds the extra bit. */
#define WAL_AST_ML_F_OWN_PEER 0x20u
#define WAL_AST_ML_F_OWN_PEER_EXTRA 0x1000u
/* On an access point's multi-link vdev, a peer that is neither the vdev's
 * own nor a type-1 peer gets its entry marked announced and announced to
 * the partner links (an add); any other peer, or a peer without an entry,
 * changes nothing. */
void wal_peer_ast_announce(wal_peer *peer, uint32_t flag);
