/*
 * TID-to-link mapping of multi-link peers.  Each TID of a multi-link
 * station is transmitted on a subset of the station's links, its TLT
 * bitmap (bit i: link index i, three bits wide, link indexes 0-2).  The
 * master link chooses the bitmap of every TID on the scheduler thread of
 * its pdev ("WLAN_SCHED0"); a link leaving a TID's bitmap first blocks the
 * TID and confirms; then the master hands the chosen hardware links to
 * the scheduler and, once the scheduler applied them (message 168), tells
 * every other link the new bitmap (inter-chip type 16).
 *
 * Thread messages of the scheduler thread: 167 a TID's activation, 168
 * the scheduler applied a TID's tuple, 169 a TID's commands drained, 170
 * every TID of a peer, 171 every peer of a vdev.  Inter-chip types (kind
 * 0, on "WLAN_SCHED0"): 16 the new bitmap to a non-master link, 17 block a
 * TID, 18 its confirmation, 20 a link asks the master for a selection.
 */
#pragma once

#include <cstdint>

struct wal_tid;
struct wal_peer;
struct wal_pdev;
struct wal_vdev;
struct qcache_peer;
struct wal_ml_peer;

#define WAL_ML_TLT_TID_INIT_MSG_ID 167u
#define WAL_ML_TLT_UPDATE_STATUS_MSG_ID 168u
#define WAL_ML_OWNERSHIP_CLEAR_MSG_ID 169u
#define WAL_ML_TLT_PEER_UPDATE_MSG_ID 170u
#define WAL_ML_TLT_VDEV_UPDATE_MSG_ID 171u

/* Inter-chip types (kind 0). */
#define WAL_ML_TLT_STATUS_TYPE 16u
#define WAL_ML_TLT_BLOCK_TYPE 17u
#define WAL_ML_TLT_BLOCK_CONF_TYPE 18u
#define WAL_ML_TLT_TRIGGER_TYPE 20u
#define WAL_ML_TLT_IPC_KIND 0u

/* ---- the TID-to-link state word (wal_ml_peer_mlo.tlt_state) ---------------------------------- */

#define WAL_TLT_CUR_MASK 0x7u /* bits 0-2: in use by the scheduler */
#define WAL_TLT_NEXT_SHIFT 3  /* bits 3-5: chosen, not yet applied */
#define WAL_TLT_SEL (1u << 6) /* a selection runs */
#define WAL_TLT_PEND_SHIFT 7  /* bits 7-9: links that must confirm the block */
#define WAL_TLT_HW0_SHIFT 10  /* bits 10-12: first hw_link_id handed to the scheduler */
#define WAL_TLT_HW1_SHIFT 13  /* bits 13-15: the second */
#define WAL_TLT_ACTIVE (1u << 16)
#define WAL_TLT_AGAIN (1u << 17)  /* another selection was asked for during one */
#define WAL_TLT_POSTED (1u << 18) /* the tuple is with the scheduler, its status awaited */
#define WAL_TLT_HW_NONE 7u
#define WAL_TLT_LINKS 3u        /* link indexes a TLT bitmap holds */
#define WAL_TLT_SHARED_STATE 8u /* the state word of TIDs above 7 */
#define WAL_TLT_SPECIAL_TID 31u /* TIDs above 7 use the peer's TID 31 */

inline uint32_t wal_tlt_cur(uint32_t st) { return st & WAL_TLT_CUR_MASK; }
inline uint32_t wal_tlt_next(uint32_t st) { return (st >> WAL_TLT_NEXT_SHIFT) & 7u; }
inline uint32_t wal_tlt_pend(uint32_t st) { return (st >> WAL_TLT_PEND_SHIFT) & 7u; }
inline uint32_t wal_tlt_hw0(uint32_t st) { return (st >> WAL_TLT_HW0_SHIFT) & 7u; }
inline uint32_t wal_tlt_hw1(uint32_t st) { return (st >> WAL_TLT_HW1_SHIFT) & 7u; }
inline uint32_t wal_tlt_state_idx(uint32_t tidno) { return tidno < 8 ? tidno : WAL_TLT_SHARED_STATE; }

/* Priority word bits (wal_ml_peer_mlo.prio_word). */
#define WAL_TLT_PRIO_VALID (1u << 8)
#define WAL_TLT_PRIO_BW_PENDING (1u << 9)

/* The global TID-to-link configuration word: bit 8 load-based weights and
 * the load-balance check, bit 9 the idle test of the weights. */
#define WAL_TLT_CFG_DEFAULT 0x0B15u
#define WAL_TLT_CFG_LOAD (1u << 8)
#define WAL_TLT_CFG_IDLE (1u << 9)
uint32_t wal_ml_peer_tlt_cfg_word(void);
void wal_ml_peer_tlt_cfg_word_set(uint32_t word);

/* Link attributes of the shared attribute table read here: 7 the link's
 * maximum bandwidth code (15 not known yet), 9 discard time-outs pending. */
#define WAL_TLT_ATTR_BW 7u
#define WAL_TLT_ATTR_DISCARD 9u
#define WAL_TLT_BW_UNKNOWN 15u
#define WAL_TLT_ASSOC_WEIGHT 0xFFFFu

/* ---- thread messages ------------------------------------------------------------------------- */

/* Posts message id {tid, its sw_peer_id, the multi-link peer id} to the
 * scheduler thread of the TID's pdev; false without a TID, its peer or
 * that thread. */
bool wal_ml_peer_tlt_post(uint32_t msg_id, wal_tid *tid);
/* Message 167: activates the TID (once) and runs its selection. */
void tid_init_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 168: the scheduler applied the TID's tuple: the master takes the
 * next bitmap as current and tells the other links. */
void wal_ml_peer_tlt_update_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 169: the TID's commands drained: its block is confirmed. */
void ownership_clear_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 170 {peer, its sw_peer_id}: every TID of the peer. */
void wal_ml_peer_tlt_peer_update_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Message 171 {vdev, its vdev id}: every multi-link peer of the vdev. */
void wal_ml_peer_tlt_vdev_update_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Posts message 170 for the peer to its pdev's scheduler thread; false
 * when it could not be posted. */
bool wal_ml_peer_post_tlt_update(wal_peer *peer);

/* ---- selection ------------------------------------------------------------------------------- */

/* The link priority order of the entry's station (prio_order, highest
 * first) from link weights; sets the order-valid bit. */
void compute_link_priority(qcache_peer *e);
/* The links usable for TID tidno (bit per link index) and their count. */
uint32_t wal_ml_peer_tlt_prep(const wal_ml_peer *ml, uint32_t tidno, uint32_t *count);
/* The links a TID should use (at most three). */
uint32_t wal_ml_peer_tlt_shortlist(wal_peer *peer, const wal_ml_peer *ml, uint32_t tidno);
/* Chooses the next bitmap of one TID and starts the blocking handshake. */
void tuple_update_per_tid(wal_tid *tid);
/* Hands the first and second hardware links of the next bitmap to the
 * scheduler once no confirmation is pending. */
void tuple_select(wal_tid *tid);
/* Every set-up TID of the peer, under the peer's lock. */
void wal_ml_peer_tlt_update_all_tids(wal_peer *peer);
/* On the master: every TID; elsewhere: type 20 to the master link. */
void trigger_master_tlt_selection(wal_peer *peer);

/* ---- inter-chip handlers (kind 0, "WLAN_SCHED0") --------------------------------------------- */

void tlt_update_status(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void block_sched_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void block_sched_conf_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
void trigger_master_tlt_selection_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);

/* ---- host configuration ---------------------------------------------------------------------- */

#define WAL_ML_TLT_E_NO_PEER 3u
#define WAL_ML_TLT_E_NO_VDEV 8u
/* The host's priority order of the station's links (hardware link ids):
 * enable stores it and marks it valid, 0 clears the mark.  0, or
 * WAL_ML_TLT_E_NO_PEER for a peer that is no link of a multi-link peer. */
uint32_t wal_ml_peer_tlt_cfg(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t enable);
/* The host's transmit selection: bit i of selection picks hw_link_ids[i];
 * on the master of a station that spans chips the link indexes of the
 * picked links become the host transmit bitmap, and a bitmap that differs
 * from TID 0's current one posts message 170.  WAL_ML_TLT_E_NO_PEER
 * (nothing stored) elsewhere. */
uint32_t process_wmi_tlt_update(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t selection);
/* On the master of a station that spans chips and whose partners all
 * reported, posts message 170. */
void wal_ml_peer_tlt_trigger(wal_peer *peer);

/* The preferred-link bytes of a link peer (wal_peer.pref_*): 15 none. */
#define WAL_ML_PREF_NONE 15u
/* The host's ranking of the station's links (count hw_link_ids, at most
 * four, with four values kept beside them) as seen from the link on
 * own_hw_link_id: the list is kept up to the own link, whose successor
 * becomes the next preferred hw_link_id; the links ranked above the own
 * one are kept as link indexes; the preferred flag is 0 when the own link
 * is first, else 15, and a station of three links with a preferred
 * transmit bitmap recomputes it (wal_ml_peer_pref_link_check).  Count 0
 * clears the flags, the ranking and its count. */
void wal_ml_peer_link_prio_set(wal_peer *peer, uint32_t count, const uint8_t hw_link_ids[4], const uint16_t vals[4],
                               uint32_t own_hw_link_id);
/* Type 21 (kind 0): bytes 4-5 the receiver's sw_peer_id, byte 8 its link
 * peer's preferred transmit bitmap. */
#define WAL_ML_TLT_PREF_LINK_TYPE 21u
/* After a selection of TID 0 on a link of this pdev: every valid and
 * active link of the station learns bitmap as its preferred transmit
 * bitmap, this pdev's own link in place (its preferred flag recomputed),
 * the others by type 21; a partner link without its sw_peer_id is left
 * out with an error trace. */
void wal_ml_peer_pref_link_update(wal_tid *tid, uint32_t bitmap);

/* ---- vdev-wide link changes ------------------------------------------------------------------ */

void wal_ml_peer_set_tid_link_mask(wal_peer *peer, uint32_t tidno, uint32_t mask);
void wal_mlo_vdev_update_peer_tid_link_map(wal_vdev *vdev, uint32_t mask);
/* Disables the links of disabled_link_mask (link indexes) for TIDs 0-7 of
 * every multi-link peer of the vdev that spans chips, then posts message
 * 171; WAL_ML_TLT_E_NO_VDEV without a vdev. */
uint32_t wal_vdev_trigger_tlt_udpate(wal_vdev *vdev, uint32_t disabled_link_mask);
void vdev_tqm_tx_link_tuple_update(wal_vdev *vdev);

/* ---- the transmit link of a TID -------------------------------------------------------------- */

/* The TID's transmit hw_link_id (7: none), also kept in the TID's
 * scheduler word; for a multi-link TID the queue descriptor's local bit
 * (word 0 bit 25) follows. */
uint32_t wal_ml_peer_tid_tx_link(wal_tid *tid);
/* The TLT bitmap bits of a TQM queue descriptor's word 0, and its local
 * delivery bit. */
#define WAL_TQM_QDESC_W0_TLT_SHIFT 26
#define WAL_TQM_QDESC_W0_LOCAL (1u << 25)

/* ---- link deletion ---------------------------------------------------------------------------- */

/* Type 36 (kind 1, "WLAN RT0"): a partner deleted a link of a station. */
#define WAL_ML_LINK_DELETE_TYPE 36u
void link_delete_trigger(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
