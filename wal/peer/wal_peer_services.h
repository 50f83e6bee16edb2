/*
 * Small peer services other layers call on a peer (wal_peer_services.cpp):
 * the last-activity stamps, the per-peer filter records, the masked option
 * setters, the statistics-block rate words, the HE A-Control handling of a
 * received frame (operating mode indication) and the matching of a pdev's
 * peer statistics request; and the per-frame link and context lookups and
 * event handlers of the transmit path, the scheduler and the multi-link
 * layer (wal_peer_link.cpp).
 *
 * The getters read without locks on the threads that own the peer.  The
 * A-Control handling runs on the receive thread, the only writer of the
 * feature-word bits 18 and 19 it keeps.  Frame information comes from the
 * air: a frame shorter than what a field needs is ignored, never read past.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_pdev;
struct wal_vdev;
struct wal_peer;
struct wal_tid;
struct qcache_peer;
struct wal_ml_peer;

/* ---- the vdev's peer list ---------------------------------------------------------------- */

/* Empties the vdev's peer list (head and tail) and initialises the mutex
 * under which peers are linked into it and taken off it (vdev attach). */
void wal_vdev_peer_list_init(wal_vdev *vdev);
/* Under the list's mutex, takes every peer the vdev still lists off it
 * and hands them to the peer layer's drain, which frees them (vdev
 * delete); nothing for an empty list. */
void wal_vdev_peer_list_flush(wal_vdev *vdev);

/* ---- last-activity stamps ----------------------------------------------------------------- */

/* Per activity index the transmit entry keeps one record (160 bytes apart):
 * 64-bit stamps of kinds 0 and 1, 32-bit stamps of kinds 0 and 1, a 64-bit
 * stamp of the third kind and, per kind 0 and 1, four per-class stamps. */
#define WAL_PEER_ACT_INDEXES 2u
#define WAL_PEER_ACT_REC_BYTES 160u
#define WAL_PEER_DATA_ACT_OFF 0x900u /* the activity records in the entry's data */
#define WAL_PEER_ACT_TSF64_OFF 0u  /* 2 x u64 */
#define WAL_PEER_ACT_TSF32_OFF 16u /* 2 x u32 */
#define WAL_PEER_ACT_OTHER_OFF 24u /* u64 */
#define WAL_PEER_ACT_AC_OFF 32u    /* 2 kinds x 4 classes x u64 */
#define WAL_PEER_ACT_ACS 4u

/* The stamp of an index and kind of a peer; with peer null, the most
 * recent stamp over the peers of vdev.  Kinds: 0 the first stamp, 1 the
 * second, 2 the more recent of the two (ties go to the second), any other
 * 0.  0 for an index out of range, a peer without transmit entry or a vdev
 * without peers. */
uint64_t wal_peer_last_activity_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind);
uint32_t wal_peer_last_activity_tsf32(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind);
/* The more recent of the 64-bit stamp's low word and the 32-bit stamp,
 * measured from the current 32-bit global TSF. */
uint32_t wal_peer_last_activity_tsf(wal_peer *peer, uint32_t index, uint32_t kind);
/* Over the classes of ac_mask (bit per class) and the peers: the most
 * recent per-class stamp of kind 0 or 1; kinds 2 and 3 the more recent of
 * the two kinds. */
uint64_t wal_peer_last_activity_ac_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind,
                                         uint32_t ac_mask);
/* The third-kind stamp; kind 1 and kinds above 3 give 0. */
uint64_t wal_peer_last_activity_other_tsf64(wal_peer *peer, wal_vdev *vdev, uint32_t index, uint32_t kind);
/* Sets every stamp of every index to tsf (peer creation). */
void wal_peer_last_activity_init(uint8_t *txe, uint64_t tsf);

/* ---- filter records --------------------------------------------------------------------------- */

#define WAL_PEER_FILTER_BYTES 120u
/* Offsets shared by the configuration and the record. */
#define WAL_PEER_FILTER_ADDR1_OFF 0u  /* 16 bytes (4 short) */
#define WAL_PEER_FILTER_ADDR2_OFF 16u /* 32 bytes (8 short) */
#define WAL_PEER_FILTER_ADDR3_OFF 48u /* 32 bytes (8 short) */
#define WAL_PEER_FILTER_PROTO_OFF 80u
#define WAL_PEER_FILTER_PORT0_OFF 81u
#define WAL_PEER_FILTER_PORT1_OFF 82u
/* Record only. */
#define WAL_PEER_FILTER_COUNT_OFF 84u /* u32 */
#define WAL_PEER_FILTER_CLASS_OFF 88u /* u8 address class 0-4 */
#define WAL_PEER_FILTER_CFG_BYTES 84u
/* type_flags bit: the filter is enabled. */
#define QPEER_T_FILTER_EN (1u << 19)

/* The pdev's filter feature byte and its short-address byte. */
void wal_pdev_peer_filter_cfg(wal_pdev *pdev, uint8_t enabled, uint8_t short_addr);
/* The peer's 120-byte record, or none without the feature. */
uint8_t *wal_peer_filter_rec(const wal_peer *peer);
/* cfg holds WAL_PEER_FILTER_CFG_BYTES bytes. */
void wal_peer_filter_cfg_set(wal_peer *peer, const uint8_t *cfg, uint32_t enable);
void wal_peer_filter_addr_set(wal_peer *peer, const uint8_t addr[16]);
void wal_peer_filter_clear(wal_peer *peer);

/* ---- masked option setters and rate words ------------------------------------------------- */

/* Applying a value is peer parameter arg := value.  value 0 is applied
 * only where the option word (the vdev's, or each peer's) lacks mask. */
void wal_peer_apply_masked(wal_peer *peer, uint32_t value, uint32_t arg, uint32_t mask);
void wal_vdev_peers_apply_masked(wal_vdev *vdev, uint32_t value, uint32_t arg, uint32_t mask);
/* Word 0 (which != 1) or word 144 (which 1) of the statistics block; 0
 * without peer, entry or block, or with rate-option bit 28 set. */
#define WAL_PEER_STATS_RATE_WORD1 144u
#define QPEER_RATE_OPT_NO_STATS (1u << 28)
uint32_t wal_peer_rate_word_get(const wal_peer *peer, uint32_t which);
uint32_t wal_peer_rate_word_get_0(const wal_peer *peer);
uint32_t wal_peer_rate_word_get_1(const wal_peer *peer);

/* Asks the TQM of the peer's scheduler context on pdev 0 for its flows;
 * nothing for an id without entry. */
void wal_peer_tqm_flow_query(uint32_t sw_peer_id);

/* ---- HE A-Control ------------------------------------------------------------------------------ */

/* Frame information of a received frame, as the receive path hands it. */
#define WAL_RX_FI_MGMT 0x40u        /* a management frame */
#define WAL_RX_FI_DATA 0x80u        /* a QoS data frame */
#define WAL_RX_FI_ACTRL 0x40000000u /* only an A-Control word (a_ctrl) */
#define WAL_RX_FI_F_4ADDR (1u << 0) /* data: four-address header */
struct wal_rx_frame_info {
    uint32_t type;
    uint32_t flags;
    const uint8_t *frame; /* the 802.11 frame from its header */
    uint32_t len;
    uint32_t a_ctrl;
};
/* Feature-word bits the A-Control handling keeps. */
#define QPEER_FEAT_OM_UL_MU_DIS (1u << 18)
#define QPEER_FEAT_OM_UL_MU_DATA_DIS (1u << 19)
/* Word 352's bits that say UL MU is enabled. */
#define WAL_TXE_UL_MU_BITS ((1u << 27) | (1u << 29) | (1u << 30))
/* Peer parameter the UL MU change applies. */
#define WAL_PEER_PARAM_UL_MU 80u
#define WAL_PEER_EVT_OMI 0x40000000u
/* The HE A-Control word of a received frame: the operating mode (id 1)
 * and id 7 subfields; frames without a word, or whose word is not HE, are
 * ignored. */
void wal_peer_a_control_rx(wal_peer *peer, const wal_rx_frame_info *fi);
/* Runs the A-Control handling on word and notifies event 0x40000000. */
void wal_peer_omi_event(wal_peer *peer, uint32_t a_ctrl);

/* ---- statistics request of a pdev's peers -------------------------------------------------- */

struct wal_htt_stats_req;
/* The peer selection of a host statistics request and the request it
 * answers. */
struct wal_peer_stats_req {
    wal_htt_stats_req *htt; /* the host's request, committed here */
    uint8_t all_peers;      /* non-zero: not a single-peer request */
    uint8_t by_mac;         /* mac names the peer, else sw_peer_id */
    uint16_t sw_peer_id;
    uint8_t mac[6];
    wal_peer *peer; /* the matching peer, or none */
};
/* A single-peer request: the first peer of any vdev of the pdev that is
 * not special (type_flags bit 15) and matches commits the open part of
 * the reply with status 1, the peer's statistics to follow (not closed);
 * no match commits status 0 and closes the reply; a pdev without vdevs
 * completes it as empty (status 2).  All-peer requests are not handled
 * here. */
void wal_pdev_peer_stats_req_match(wal_pdev *pdev, wal_peer_stats_req *req);

/* ---- the TQM statistics of a peer for a host request ---------------------------------------- */

struct wal_htt_stats_ring;
/* Request kinds (bits 1-8 of the request's flags word, its first
 * parameter word). */
#define WAL_PEER_HTT_STATS_KIND_SHIFT 1
#define WAL_PEER_HTT_STATS_KIND_TQM 1u
#define WAL_PEER_HTT_STATS_KIND_TQM_FLOWS 2u
/* Scheduler contexts whose flush totals go to a statistics ring. */
#define WAL_PEER_SCHED_CTXS 4u
/* A request of kind 1 or 2 for the peer of q (kind 2 first asks the TQM
 * for the peer's flows): under the peer's TID mutex, for each TID that
 * counts (flags2 bits 22 and 23 clear) and has a TQM queue, the frames the
 * scheduler flushes for it go to the total of its thread's scheduler
 * context, and its queue statistics are written into the request; each
 * non-zero total goes to its context's statistics ring; then a TQM peer
 * statistics command carries the request, whose completion commits it.
 * A missing entry or peer, one being deleted, or a command that cannot be
 * sent commits the request at once.  Other kinds are left to their
 * callers. */
void wal_peer_htt_stats_req_handler(wal_pdev *pdev, wal_htt_stats_req *req, qcache_peer *q);
/* The statistics ring of a scheduler context (0-3), or none. */
wal_htt_stats_ring *wal_peer_sched_stats_ring(uint32_t ctx);

/* ---- scheduler synchronisation ---------------------------------------------------------------- */

/* Peer lifecycle trace steps around the synchronisation. */
#define WAL_PEER_TRACE_STEP_SCHED_SYNC 3u
#define WAL_PEER_TRACE_STEP_SCHED_SYNCED 4u
#define WAL_PEER_SCHED_SYNC_BA 2u
/* Synchronises the peer with the pdev's scheduler and waits for the
 * completion on the transmit context's drain semaphore; mode 2 also
 * registers the block-ack peer event handler on the pdev.  3 for a pdev
 * without transmit context or no peer, else 0. */
uint32_t wal_peer_sched_sync(wal_pdev *pdev, wal_peer *peer, uint32_t mode);

/* ---- lookups of the transmit path and the scheduler (wal_peer_link.cpp) ------------------- */

/* The thread index of a hardware link: 7 this chip (the soc's own index,
 * -1 without soc); else the chip the platform maps the link to, -1 for a
 * link out of range. */
int32_t wal_get_thread_id(uint32_t link);
/* Single-link peer: the soc's own index (all ones without soc); multi-link
 * peer: its primary chip (identity word bits 17-18). */
uint32_t wal_qcache_peer_sched_ctx(const qcache_peer *q);
/* The 27th word of the multi-link peer record of ml_peer_id, or 0. */
uint32_t wal_ml_peer_word26_get(uint32_t ml_peer_id);
/* Bits 3-4 of the stored operating mode; a peer with feature bit 0 adds 4
 * when bit 1 of its stored id-7 field is set. */
uint32_t wal_peer_om_bandwidth(const qcache_peer *q);
/* Parameters 101 := 0, 68 := value, 101 := value >> shift (a negative
 * 7-bit shift shifts left). */
void wal_peer_apply_rate_option(wal_peer *peer, uint32_t value, uint32_t shift);
/* Hands the peer's AST index with value to the entry attribute setter. */
void wal_peer_ast_update(wal_peer *peer, uint32_t value);
/* One 20-byte trace record {code, time, three words of rec}. */
void wal_peer_trace_record_20(uint32_t code, uint32_t time, const uint32_t rec[3]);
/* A received frame's information for the peer (type 0x40 only): a
 * category 31, action 1 action frame whose third body byte is non-zero
 * hands that byte to the transmit path's migration message. */
void wal_peer_rx_event_dispatch(wal_peer *peer, const wal_rx_frame_info *fi);
/* Multi-link message type of a link update. */
#define WAL_ML_LINK_UPDATE_TYPE 9u
#define WAL_ML_LINK_UPDATE_LAST 0x200000u
/* Type 9 from a partner (bytes 4-5 ml_peer_id, byte 6 bits 0-1 the
 * record number, bits 2-3 the link index): records the link in the
 * context's link map, hands the change to the TID-to-link layer and, for
 * the primary record once every expected link has reported (or during a
 * multi-link recovery), requeues the record peer's TIDs that wait for the
 * link set.  A short message or an unknown multi-link peer changes
 * nothing. */
#define WAL_ML_LINK_UPDATE_MIN_BYTES 7u
void wal_ml_peer_link_update_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* Tells each other valid link of the peer's multi-link peer that this
 * link goes (type 9); decrements the context's local link count. */
void wal_ml_peer_broadcast_link_update(qcache_peer *q);

/* The PDG transmit-notify parameters of the peer's self-generated frames
 * (the scheduler's thread): the non-data rate parameters, the
 * coexistence priority of self-generated frames (with coexistence
 * attached), the descriptor type, the current channel's chain parameters
 * and the per-rate power and chain settings, packed into eight words
 * written at the peer's notify register index of the MAC's eight notify
 * tables: {rate word, rc_flags, chain and power word, control word,
 * 0x40000000, power, the control's low 4 bits, 0}.  The control word is
 * the descriptor type (bits 0-1), the tries (bits 2-3), the coexistence
 * priority (bits 4-7), the channel's transmit chain mask (bits 8-15) and
 * the low byte of its second parameter (bits 16-23).  Returns the rate
 * word; 0 for a peer without pdev.  A zero default transmit chain mask
 * stops the image. */
#define WAL_PDG_NOTIFY_WORD4 0x40000000u
uint32_t whalUpdatePdgTxNotifyParams(wal_peer *peer);
