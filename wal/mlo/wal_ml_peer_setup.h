/*
 * Multi-link peer set-up steps that the multi-link peer initialisation
 * hands on: a TID's creation sent to the partner links, the MLD-address
 * entry of the station, the host's multi-link peer map notification and
 * the completion of the association's security block, and a link's key
 * header update with its partner notice.
 * Each records its request (what it was given and how often); none of
 * them sends an inter-chip message, touches the address search table or
 * sends a host event.
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct qcache_peer;

void tid_create_send(wal_peer *peer, wal_tid *tid);
void wal_ml_peer_mld_ast_update(wal_peer *peer, const uint8_t peer_mld[6], const uint8_t own_mld[6]);
void wal_ml_peer_map_notify(wal_peer *peer, uint32_t kind);
/* Type 42 (kind 1): a multi-link key installation from a partner link;
 * records the message (wal_mlo_ipc_msg_record) and installs no key. */
void wal_ml_set_key_ipc_handler(struct wal_pdev *pdev, const uint8_t *msg, uint32_t len);

/* Completion of the security block an association sends once all its
 * partners have reported (module 79): records the completion and its
 * sw_peer_id; the security counters do not move. */
void wal_ml_peer_sec_block_cb(const struct wal_tx_pause_rsp *rsp);

/* The key header update of a multi-link link after the TQM took its new
 * key (cookie: the confirmation's, sw_peer_id in its low half). */
void wal_ml_peer_set_key_header_update(struct qcache_peer *e, uint32_t cookie);
/* The partner links are told that this link's transmit headers were
 * updated and its transmission released. */
void wal_ml_peer_hdr_update_partner_notify(wal_peer *peer);

/* Type 33 (kind 1, 24 bytes) to every other valid link of the peer's
 * multi-link peer: bytes 4-9 the station's MLD address; word 3 the
 * ml_peer_id (bits 0-11) and the sender's sw_peer_id (16-31); word 4 the
 * sender's link index (0-1), num_links (5-6), the vdev id the sender's
 * record holds for the destination link (7-14) and the flags byte's bit 0
 * (15); word 5 the sender's link word bits 0-17, master (18), anchor (19)
 * and the sender's vdev id (20-27).  Returns the messages sent. */
uint32_t wal_ml_peer_send_assoc_ipc(wal_peer *peer, const uint8_t mld[6]);

struct wal_ml_peer_setup_rec {
    uint32_t tid_create_send;
    uint32_t last_tid_create_tidno;
    uint32_t mld_ast_update;
    uint8_t last_peer_mld[6];
    uint8_t last_own_mld[6];
    uint32_t map_notify;
    uint32_t last_map_kind;
    uint32_t last_map_sw_peer_id;
    uint32_t sec_block_cb;
    uint32_t last_sec_block_sw_peer_id;
    uint32_t key_hdr_update;
    uint32_t last_key_hdr_cookie;
    uint32_t hdr_partner_notify;
    uint32_t last_hdr_notify_sw_peer_id;
};
const wal_ml_peer_setup_rec *wal_ml_peer_setup_rec_get(void);
