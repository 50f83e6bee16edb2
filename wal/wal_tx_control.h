/*
 * The TID's hardware queue descriptors and the response-time estimate of
 * a self-generated sequence.
 *
 * The builders write the fields the transmit path owns into descriptor
 * memory the caller holds (32-bit words, little-endian as the TQM reads
 * them); every other field of a TID queue descriptor is kept.  They run on
 * the caller's thread and take no lock.  The facts they need of the TID
 * and its peer come in a record, so that the TID allocation and the
 * multi-link set-up give the same answers.
 */
#pragma once

#include <cstdint>

#include "wal/wal_tx.h"

/* ---- TID queue descriptor ---------------------------------------------------------- */

#define WAL_TX_TIDQ_DESC_WORDS 17u

/* What the TID queue descriptor takes of its TID and peer. */
struct wal_tx_tidq_args {
    uint32_t tid_no;      /* 0-31 */
    uint32_t queue_id;    /* 9 bits */
    uint32_t queue_limit; /* used when limit_flag is set */
    uint8_t limit_flag;
    uint8_t own_buf;        /* the TID's own-buffer flag */
    uint8_t base_offset;    /* the peer's base-offset flag */
    uint8_t desc_opt;       /* bit 14 of the queue-cache peer's flags */
    uint16_t peer_id;       /* sw_peer_id, or the mapped ml_peer_id */
    uint8_t ml;             /* a multi-link peer: word 16 and word 1 bit 0 */
    uint8_t ml_links_n;     /* valid link records, at most 3 used */
    uint8_t ml_link_ids[3]; /* their hardware link ids (3 bits each) */
    uint8_t ml_level_ok;    /* the peer's level is within its kind's limit */
    uint64_t buf_paddr;     /* bus address of the queue buffer (40 bits used) */
};

/* Writes the transmit path's fields of a TID queue descriptor (w holds
 * WAL_TX_TIDQ_DESC_WORDS words).  WAL_TX_OK, or WAL_TX_E_NORES when the
 * TID has no queue buffer (buf_paddr 0): the descriptor is left as it was
 * and the TID allocation fails rather than hand the TQM address 0. */
uint32_t wal_tx_tid_queue_desc_write(uint32_t *w, const wal_tx_tidq_args *a);

/* ---- MSDU-queue descriptor ---------------------------------------------------------- */

#define WAL_TX_MSDUQ_DESC_WORDS 22u

struct wal_tx_msduq_args {
    uint32_t tid_no;
    uint32_t qnum; /* 20-bit queue number */
    uint8_t has_peer;
    uint8_t large_count;    /* the peer's large-count flag: M = 10238 */
    uint8_t ml;             /* a multi-link peer */
    uint8_t opt_bit3;       /* option bit 3 of the queue-cache peer */
    uint8_t extended;       /* bits 19-22 of the queue's msduq_info flags not all 0 */
    uint8_t ext_queue_byte; /* the global extended-queue byte */
    uint8_t partner_mask;   /* 4-bit partner link mask of a multi-link peer */
    uint8_t has_qcache;     /* the peer has a queue-cache entry */
    uint16_t peer_id;
};

/* Builds an 88-byte MSDU-queue descriptor in d; returns the queue number. */
uint32_t wal_tx_msduq_desc_build(uint32_t *d, const wal_tx_msduq_args *a);

/* ---- response-time estimate ------------------------------------------------------------ */

/* One response entry of a sequence's schedule result. */
struct wal_tx_resp_entry {
    uint8_t resp;      /* the entry expects a response */
    uint16_t win_size; /* its TID queue's window size */
};
/* One user of a sequence. */
struct wal_tx_resp_user {
    uint8_t valid;
    uint16_t flags;        /* bit 0: response expected */
    uint16_t resp_time_us; /* the peer's response time; 0: 500 */
};
#define WAL_TX_RESP_MAX 8u
struct wal_tx_resp_seq {
    uint8_t resp_kind;       /* K */
    uint32_t opt_word;       /* W */
    uint32_t n_users;        /* n */
    uint8_t user_count_byte; /* low 4 bits: users walked per user */
    uint16_t pos_mode;       /* the per-position mode halfword of the sequence's position */
    uint32_t n_entries;
    wal_tx_resp_entry entries[WAL_TX_RESP_MAX];
    wal_tx_resp_user users[WAL_TX_RESP_MAX];
};
/* The global response bandwidth code (0-3) and the band mask of the PHY
 * modes that take 16 µs rather than 10. */
extern uint32_t g_wal_tx_resp_bw_code;
extern uint64_t g_wal_tx_resp_band_mask;

/* The response time (µs) of a sequence in a PHY mode; per_user selects the
 * per-user estimate.  A response kind of 0 stops the image. */
uint16_t wal_tx_resp_duration_get(const wal_tx_resp_seq *s, uint32_t phy_mode, uint32_t per_user);
