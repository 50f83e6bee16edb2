/*
 * Multi-link peer set-up steps that the multi-link peer initialisation
 * hands on: a TID's creation sent to the partner links, the MLD-address
 * entry of the station, the host's multi-link peer map notification and
 * the completion of the association's security block, and a link's key
 * header update with its partner notice; and the security handshake of a
 * station's keys (below).
 */
#pragma once

#include <cstdint>

struct wal_peer;
struct wal_tid;
struct qcache_peer;

/* A set-up TID announced to the partner links (TQM path type 23, 60
 * bytes), one message per partner chip: byte 1 the destination hw links,
 * byte 2 this link's; word 1 ml_peer_id (bits 0-11), the TID (16-20) and
 * the link-index bitmap (24-27) of the links whose association parameters
 * arrived; words 2-3 the bus address of the TID's receive reorder record;
 * word 4 1 when the TID's flag bit 4 is set.  A sent announcement sets
 * WAL_TID_F_ML_CREATED.  The messages sent (0 for a TID without receive
 * record, with an error trace, or a peer that is no multi-link link). */
#define WAL_TID_F_ML_CREATED (1u << 7)
uint32_t tid_create_send(wal_peer *peer, wal_tid *tid);
/* The station's MLD-address entry in the link's pdev address table: the
 * vdev's own MLD address on a station vdev, the peer's on any other; an
 * entry a partner link installed for the address is removed first.  The
 * index goes into the context's mld_ast_index (0xFFFF until added); an
 * access point's link with partner links announces the entry to them.
 * The address table's status (WAL_AST_EINVAL for a peer that is no
 * multi-link link). */
uint32_t wal_ml_peer_mld_ast_update(wal_peer *peer, const uint8_t peer_mld[6], const uint8_t own_mld[6]);
/* The host's multi-link peer map (kind 2) or unmap (kind 3): message 63
 * (44 bytes) to "WLAN_HIF".  Map: bytes 0-1 ml_peer_id, byte 2 num_links
 * (bits 0-1) and the primary chip (3-4), bytes 3-8 the MLD address, 9-10
 * the MLD entry's AST index, byte 11 bit 0 set and the primary chip
 * (1-2), bytes 12-15 the entry's 4-bit hash in bits 8-11, bytes 22-37 one
 * {sw_peer_id, vdev id, chip id} per valid link index; unmap only the
 * ml_peer_id; bytes 40-43 the kind.  A map without the MLD entry, or an
 * address the host-interface flow check declines, is not sent; no message
 * left records an error trace.  1 when posted. */
#define WAL_ML_MAP_KIND_MAP 2u
#define WAL_ML_MAP_KIND_UNMAP 3u
uint32_t wal_ml_peer_map_notify(wal_peer *peer, uint32_t kind);

/* ---- the security handshake --------------------------------------------------------------
 *
 * A station's pairwise key is installed on every link by that link's own
 * host command.  Each link sets its hardware link's bit in its record's
 * set_key_pending_bmap and hands the key to the master link: a link on
 * another chip sends type 42, the master link itself takes the same step
 * in place.  Once the master's bitmap holds num_links bits, the master
 * link's peer blocks module 19 (TIDs 0-16 and 24) with the unicast key
 * completion, once per installation.  When that completion's TQM update
 * is confirmed, the master tells every partner link (type 39 with
 * WAL_ML_KEY_ASPECTS_KEYS) that the key is in effect; each applies its
 * own key's transmit half and reports kind 2 (type 40).  The last
 * partner's report lifts module 19, clears the bitmap and logs "security:
 * unblock connection through master link".
 *
 * Reports of kinds 1-3 count each reporting link once (a bit per link
 * index), so a repeated report never completes a step nor spills into
 * another count; a kind-2 report without a pending installation lifts
 * nothing.  Every field of a partner's message is checked: an unknown
 * ml_peer_id, a link that is not the station's or not the master, a key
 * id above 3, a key type or set-key type out of range, a short message:
 * dropped with an error trace.  The handlers run on "WLAN RT0"; the
 * pending bitmap and the security word change by atomic operations
 * because the key path on "WLAN BE" changes them too. */

/* Type 42 (kind 1, 16 bytes): byte 2 bits 0-2 the source hw_link_id;
 * bytes 4-5 the receiver's sw_peer_id (0xFFFF: the sender does not know
 * it); word 1 bits 16-18 the set-key type, 19-26 the key id, 27 the
 * set-key-id flag; word 2 the peer-key flag; bytes 12-13 the key type;
 * bytes 14-15 the ml_peer_id. */
#define WAL_ML_SET_KEY_IPC_TYPE 42u
#define WAL_ML_SET_KEY_IPC_BYTES 16u
#define WAL_ML_SET_KEY_UCAST 0u
#define WAL_ML_SET_KEY_MCAST 1u
/* Type 39 (kind 1, 12 bytes): bytes 4-5 ml_peer_id; word 1 bits 16-17 the
 * sender's link index, 18-19 the receiver's, 20-22 three key-aspect
 * flags, 23 the master's key is in effect (word 2 then carries its key
 * flags: kind bits 0-7, key id 8-9, transmit key 10, valid 16). */
#define WAL_ML_KEY_ASPECTS_TYPE 39u
#define WAL_ML_KEY_ASPECTS_BYTES 12u
#define WAL_ML_KEY_ASPECTS_KEYS (1u << 23)
/* Type 40 (kind 1, 12 bytes): word 1 bits 0-11 ml_peer_id, 16-17 the
 * sender's link index, 18-19 the master's; word 2 the report kind. */
#define WAL_ML_KEY_REPORT_TYPE 40u
#define WAL_ML_KEY_REPORT_BYTES 12u
#define WAL_ML_KEY_REPORT_KIND_ASPECTS 0u
#define WAL_ML_KEY_REPORT_KIND_PARTNER 1u
#define WAL_ML_KEY_REPORT_KIND_KEYS 2u
#define WAL_ML_KEY_REPORT_KIND_FLUSH 3u

struct wal_ml_set_key_fields {
    uint32_t set_key_type; /* WAL_ML_SET_KEY_* */
    uint32_t key_id;
    uint32_t key_id_flag;
    uint32_t peer_key;
    uint32_t key_type;
};
struct wal_ml_peer;

void wal_ml_set_key_ipc_handler(struct wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* The master link's own key: the step a type 42 takes, for this link. */
void wal_ml_peer_set_key_local(qcache_peer *e, const wal_ml_set_key_fields *k);
void wal_ml_peer_key_aspects_hdlr(struct wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void wal_ml_peer_key_report_hdlr(struct wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Type 40 of kind from link own_idx (one of this chip's) to target_idx;
 * false when it could not be sent. */
bool wal_ml_peer_send_key_report(wal_ml_peer *ml, uint32_t own_idx, uint32_t target_idx, uint32_t kind);
/* The completion step of report kind on the master link. */
void wal_ml_peer_sec_progress(wal_ml_peer *ml, uint32_t kind);
/* A link's partner keys of kind 1: the master link runs the kind-1
 * completion step itself; another link marks its entry
 * (WAL_ML_QF_PARTNER_KEYS) and reports kind 1 to the master. */
#define WAL_ML_QF_PARTNER_KEYS (1u << 24)
void wal_ml_peer_partner_keys_kind1(qcache_peer *e);
/* A partner link learns that the master's key is in effect: its own key's
 * transmit half is applied and kind 2 reported (the master link runs the
 * kind-2 step itself). */
void wal_ml_peer_partner_keys_kind2(qcache_peer *e, uint32_t key_flags);
/* On the master link with an installation blocked: tells every partner
 * link, once, that the key is in effect; true when the entry's key
 * installation belongs to the multi-link handshake (its module-19 block
 * is lifted by the last kind-2 report, not by the caller). */
bool wal_ml_peer_partner_keys_tell(qcache_peer *e);
/* True while the entry is the master link of a station whose key
 * installation waits for its partner links' reports. */
bool wal_ml_peer_key_handshake_open(const qcache_peer *e);

/* Fills m's body as type 42: the key k of station ml for the link whose
 * sw_peer_id is rx_sw_peer_id (WAL_SW_PEER_ID_NONE: the master link of
 * the receiving chip, whichever link that is); the caller sets the
 * header's type and links. */
union wal_mlo_ipc_msg;
void wal_ml_set_key_msg_fill(wal_mlo_ipc_msg *m, const wal_ml_peer *ml, uint32_t rx_sw_peer_id,
                             const wal_ml_set_key_fields *k);
/* The entry's link has just stopped being the master (the primary link
 * moved): the key handshake it gathered goes to the new master.  Every
 * hardware link marked in its pending bitmap is handed on as a type 42
 * from that link (the receiver unnamed), the bitmap and the block and
 * notice flags clear, a block whose completion already told the partners
 * is lifted (a completion still to come lifts its own), and the kind-2
 * reports counted here are forgotten.  The new master then
 * completes the handshake with the keys still to come.  Nothing when
 * the entry is still the master or no handshake is open.  Runs after the
 * move's notice to the new master left, on the same channel, so that the
 * new master knows its role when the keys arrive.  A type 42 naming this
 * chip's link that is no longer the master is relayed the same way to
 * the master (wal_ml_set_key_ipc_handler). */
void wal_ml_peer_key_handover(qcache_peer *e);

/* Completion of the security block an association sends once all its
 * partners have reported (module 79): nothing follows it; the security
 * counters do not move. */
void wal_ml_peer_sec_block_cb(const struct wal_tx_pause_rsp *rsp);

/* The key header update of a multi-link link after the TQM took its new
 * key (cookie: the confirmation's, sw_peer_id in its low half). */
void wal_ml_peer_set_key_header_update(struct qcache_peer *e, uint32_t cookie);
/* The partner links are told that this link's transmit headers were
 * updated and its transmission released.  No message carries it in this
 * image, so the entry does nothing; it sits in a file of its own
 * (wal/mlo/wal_ml_hdr_notify_call.cpp) so that a test can link its own
 * entry ahead of the WAL's library. */
void wal_ml_peer_hdr_update_partner_notify(wal_peer *peer);

/* Type 33 (kind 1, 24 bytes) to every other valid link of the peer's
 * multi-link peer: bytes 4-9 the station's MLD address; word 3 the
 * ml_peer_id (bits 0-11) and the sender's sw_peer_id (16-31); word 4 the
 * sender's link index (0-1), num_links (5-6), the vdev id the sender's
 * record holds for the destination link (7-14) and the flags byte's bit 0
 * (15); word 5 the sender's link word bits 0-17, master (18), anchor (19)
 * and the sender's vdev id (20-27).  Returns the messages sent. */
uint32_t wal_ml_peer_send_assoc_ipc(wal_peer *peer, const uint8_t mld[6]);
