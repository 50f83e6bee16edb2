/*
 * Peer fast path: small per-peer operations on hot paths of transmit,
 * receive and the multi-link protocol.  Peer event delivery itself is
 * wal_peer_notify_event (wal_tx.h).
 *
 * - Software MSDU queues (sw_msduq): the firmware's mirror of a TID's
 *   hardware MSDU queue of one queue type, made when the TQM reports the
 *   queue and released with it.
 * - The receive RSSI fold: a received PPDU's RSSI and per-chain values go
 *   into the pdev's and the peer's statistics, with 8-bit running
 *   averages avg - (avg >> 2) + (new >> 2).
 * - The key words of a PPDU descriptor and the 802.11 key-id octet.
 * - Link lookups of multi-link peers and the TID creation a partner link
 *   asks for (inter-chip type 23, wal_ml_peer_fast.cpp).
 *
 * The MSDU-queue calls run on the TQM status and queue threads, the RSSI
 * fold on the receive status thread, the key words on the PPDU poster;
 * none of them blocks.  Presence bits of a TID's MSDU queues change
 * atomically because the scheduler and TQM threads read them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_soc;
struct wal_pdev;
struct wal_peer;
struct wal_tid;
struct wal_ml_peer;

/* ---- software MSDU queues -------------------------------------------------------------- */

#define WAL_SW_MSDUQ_TYPES 5u
/* flags word. */
#define WAL_SW_MSDUQ_F_VALID (1u << 0)
#define WAL_SW_MSDUQ_F_TYPE4 (1u << 5)
#define WAL_SW_MSDUQ_F_NOT_TYPE0 (1u << 6)
#define WAL_SW_MSDUQ_TYPE_SHIFT 8 /* bits 8-11 */
/* size word: bits 0-11 the largest MSDU. */
#define WAL_SW_MSDUQ_MAX_MSDU 1518u
/* timeout word: high half the time-out; bit 4 keeps the extension buffer. */
#define WAL_SW_MSDUQ_TIMEOUT 15000u
#define WAL_SW_MSDUQ_TO_KEEP_EXT (1u << 4)
#define WAL_SW_MSDUQ_HWQ_NONE 0xFFFFu

struct sw_msduq {
    uint32_t flags;
    uint32_t size;
    uint32_t timeout;
    uint32_t create_ms;
    uint32_t count;
    wal_tid *tid;
    float weight;
    void *ext; /* extension buffer of the service classes, or none */
};
static_assert(sizeof(void *) != 4 || sizeof(sw_msduq) == 32, "software MSDU queue is eight words");

/* Makes the software MSDU queue of a TID's queue type (0-4) over the
 * hardware MSDU queue hw_msduq (its MSDU-queue information index): from
 * the soc's pool set at priority 9 for peers whose queues come first, else
 * 10.  None when the pool is empty or the arguments are out of range. */
sw_msduq *wal_peer_sw_msduq_create(wal_tid *tid, uint32_t hw_msduq, uint32_t qtype);
/* Releases a software MSDU queue: the TID's slot and presence bit, this
 * link's bit in the hardware queue's information, the flow entries that
 * named the queue once no link uses it, and the record.  A queue type
 * above 4 returns at once; a queue, TID or peer that does not exist stops
 * the image. */
void wal_peer_sw_msduq_release(sw_msduq *q);
/* The software MSDU queue of a TID's queue type, or none; the TID's
 * presence mask (bit per type). */
sw_msduq *wal_tid_sw_msduq_get(wal_tid *tid, uint32_t qtype);
uint32_t wal_tid_sw_msduq_mask(const wal_tid *tid);
/* Soc attach: the pool set of software MSDU queues, five per peer. */
void wal_peer_fast_soc_attach(uint32_t peer_entries);

/* ---- receive RSSI ------------------------------------------------------------------------ */

#define WAL_RSSI_INVALID (-128)
#define WAL_RSSI_CHAIN_ROWS 8u
#define WAL_RSSI_CHAINS 4u

/* What the receive status processing leaves of the last PPDU in the pdev,
 * and what the fold keeps there. */
struct wal_pdev_rssi {
    uint64_t chain_words[2];
    int8_t chain_a[WAL_RSSI_CHAIN_ROWS][WAL_RSSI_CHAINS];
    int8_t chain_b[WAL_RSSI_CHAIN_ROWS][WAL_RSSI_CHAINS];
    int8_t last_rssi;
    int8_t last_data_rssi;
    int8_t last_mgmt_rssi;
    uint8_t data_flag;
    uint64_t vdev_chain_words[2]; /* the chain words last passed to the vdev */
    uint32_t vdev_id;             /* ... and that vdev */
};
/* The RSSI record of a pdev (by MAC id), or none. */
wal_pdev_rssi *wal_pdev_rssi_get(const wal_pdev *pdev);

/* The peer's RSSI statistics, inside its statistics block. */
#define WAL_PEER_STATS_RSSI_OFF 64u
struct wal_peer_rssi_stats {
    uint64_t chain_words[2];
    int8_t chain_a[WAL_RSSI_CHAIN_ROWS][WAL_RSSI_CHAINS];
    int8_t chain_b[WAL_RSSI_CHAIN_ROWS][WAL_RSSI_CHAINS];
    int8_t chain_avg[2]; /* rows 0 and 1 */
    int8_t last_mgmt_rssi;
    int8_t last_data_rssi;
    int8_t data_rssi;
    int8_t data_avg;
    uint16_t data_updates;
    int8_t peer_last_mgmt_rssi; /* the peer's own copies */
    int8_t peer_last_data_rssi;
    uint16_t pad;
};
/* The RSSI statistics of a peer, or none while it has no statistics
 * block. */
wal_peer_rssi_stats *wal_peer_rssi_stats_get(wal_peer *peer);
/* Folds a received PPDU's RSSI (signed, -128 invalid: nothing changes)
 * into the pdev's record and, with a peer, its statistics; data 0 a
 * management frame; skip_vdev keeps the vdev's chain words. */
void wal_peer_rx_rssi_update(wal_pdev *pdev, wal_peer *peer, int8_t rssi, uint32_t data, uint32_t skip_vdev);
/* The 8-bit average: new when avg is 0, else avg - (avg >> 2) + (new >> 2). */
int8_t wal_rssi_avg_fold(int8_t avg, int8_t rssi);

/* ---- key words of a PPDU ------------------------------------------------------------------- */

#define WAL_PPDU_KEY_WORDS 12u
/* One key as the PPDU poster reads it. */
struct wal_ppdu_key {
    uint8_t key[32];
    uint8_t key_len;
    uint8_t cipher;
    uint8_t key_id;
    uint8_t pad;
    uint8_t mic_tx[8];
    uint8_t mic_rx[8];
};
/* Packs len bytes little-endian into ceil(len / 4) words (at most
 * nwords); the other words are left alone. */
void wal_key_words_pack(uint32_t *out, const uint8_t *in, uint32_t len, uint32_t nwords);
/* Writes the key of table[idx] into words 0-7 of out (the MIC keys into
 * 4-5 and 6-7) and returns the 802.11 key-id octet: key id << 6 with the
 * extended-IV bit for ciphers 4, 5, 6, 8, 9, 10; key id << 6 for 1, 2, 3;
 * the key id for 7 and 11; else 0.  0 and nothing written for an index
 * outside nkeys. */
uint32_t wal_ppdu_key_words(const wal_ppdu_key *table, uint32_t nkeys, uint32_t *out, uint32_t idx);
/* The key-id octet of a cipher number and key id. */
uint32_t wal_key_id_octet(uint32_t cipher, uint32_t key_id);

/* ---- multi-link lookups and partner TID creation (wal_ml_peer_fast.cpp) --------------------- */

#define WAL_ML_TID_CREATE_IPC_TYPE 23u
#define WAL_ML_TID_CREATE_IPC_MIN_BYTES 20u
/* The address a translation gives for a bus address no region holds. */
#define WAL_PHYS_TO_VIRT_NONE 0xdeadc0d1u

/* The link index (0-3) of the link of hw_link_id, or 0xFF with an error
 * trace when no link matches. */
uint32_t wal_ml_peer_link_idx_by_hw_link(const wal_ml_peer *ml, uint32_t hw_link_id);
/* The platform hook that names the multi-link peer of a received PPDU's
 * status (0xFFF: none). */
typedef uint32_t (*wal_rx_ml_peer_hook_t)(const void *rx_status);
void wal_rx_ml_peer_hook_set(wal_rx_ml_peer_hook_t hook);
/* The sw_peer_id of this chip's link (on pdev) of the multi-link peer the
 * hook finds for the status, or 0xFFFF. */
uint32_t wal_ml_rx_link_peer_get(const void *rx_status, const wal_pdev *pdev);
/* The sw_peer_id of this chip's valid link on pdev of multi-link peer
 * ml_peer_id, or 0xFFFF (no such peer, no such link). */
uint32_t wal_ast_ml_link_sw_peer_id(const wal_pdev *pdev, uint32_t ml_peer_id);
/* Type 23 from a partner: creates the TID on each named link of this chip
 * on this pdev.  Outside input: a short message, a TID above 31, an
 * unknown multi-link peer or an address no region holds is traced and
 * dropped. */
void tid_create_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len);

/* ---- a peer's own link (wal_ml_peer_fast.cpp) ------------------------------------------------ */

/* Kinds of wal_peer_link_state_get; any other kind reads the primary bit. */
#define WAL_LINK_STATE_PRIMARY 0u
#define WAL_LINK_STATE_ANCHOR 1u
#define WAL_LINK_STATE_ASSOC 2u
#define WAL_LINK_STATE_MASTER 3u
/* The hardware link id that stands for this chip's own link. */
#define WAL_LINK_THIS_CHIP 7u
/* wal_ml_peer_primary_link_field without a valid master link. */
#define WAL_ML_NO_MASTER 4u
struct wal_ml_link;
/* The multi-link peer of a queue-cache peer, or none. */
wal_ml_peer *wal_qcache_peer_get_ml_peer(uint32_t sw_peer_id);
/* The peer's own link record (by its link index, type_flags bits 28-29),
 * or none without a multi-link peer. */
wal_ml_link *wal_qcache_peer_get_ml_link(uint32_t sw_peer_id);
uint32_t wal_peer_is_ml(uint32_t sw_peer_id);
/* 1 for a peer without multi-link peer; else a bit of its own link
 * record: kind 1 anchor, 2 assoc link, 3 master, any other primary. */
uint32_t wal_peer_link_state_get(const wal_peer *peer, uint32_t kind);
uint32_t wal_peer_link_state_get_0(const wal_peer *peer);
uint32_t wal_peer_link_state_get_2(const wal_peer *peer);
uint32_t wal_peer_link_state_get_3(const wal_peer *peer);
/* The hardware link id of the first valid primary link; 7 for a
 * single-link peer or when there is none. */
uint32_t wal_peer_get_primary_link_id(uint32_t sw_peer_id);
/* The sw_peer_id of the first valid link of that link index, or 0xFFFF. */
uint32_t wal_ml_peer_link_sw_peer_id(const wal_ml_peer *ml, uint32_t link_idx);
/* Of the first valid master link: which 1 its hardware link id, 2 its
 * link index, else its chip id; 4 when there is none. */
uint32_t wal_ml_peer_primary_link_field(const wal_ml_peer *ml, uint32_t which);
uint32_t wal_ml_peer_primary_hw_link_id(const wal_ml_peer *ml);
uint32_t wal_ml_peer_primary_link_index(const wal_ml_peer *ml);
uint32_t wal_ml_peer_primary_link_field0(const wal_ml_peer *ml);
