/*
 * Packet log: records about transmitted and received PPDUs, rate control
 * and PHY events that producer threads build and "WLAN_HIF" sends to the
 * host as HTT packet-log messages (type 8; type 29 for PPDU-statistics
 * indications).
 *
 * Who drives it: the device WMI commands (enable 0x4004, disable 0x4005,
 * filter 0x4036, on "WLAN RT0") switch it; producers reach the buffer
 * provider and the commit through the packet-information posts
 * (wal_soc_pkt_info_post / _ext, pktlog_info.h), which call _pktlog_getbuf and
 * _pktlog_commit through the handler record.  "WLAN_HIF" sends: thread
 * message 100 (pool blocks), ring-channel entries with the packet-log
 * flag, and fragments of large records straight on copy-engine pipe 5
 * (service 0x600, no HTC header), whose completions come back to
 * pktlog_hif_send_done.
 *
 * What must never fail: host values (pdev id, event list, filter type and
 * MAC count) are refused with an error status, never asserted on; a full
 * channel drops and counts.  Only producer mistakes (wrong thread, subtype
 * or count out of range) stop the image.
 *
 * Locking rule: none.  The handler record changes only on "WLAN RT0"; the
 * missed counters are plain u16 read-and-reset words.
 */
#pragma once

#include <cstdint>

struct htt_chan_entry;
struct hif_nbuf;
struct pool_mgr_pool;

#define PKTLOG_TYPES 32u
#define PKTLOG_PIPE 5u
#define PKTLOG_HEADROOM 80u   /* descriptor 28, HTT word 4, header 16, time-sync 32 */
#define PKTLOG_HTT_HDROOM 52u /* HTT word, packet-log header, time-sync block */
#define PKTLOG_HDR_BYTES 16u
#define PKTLOG_TSYNC_BYTES 32u
#define PKTLOG_POOL_BLOCKS 14u
#define PKTLOG_POOL_BLOCK_BYTES 924u
#define PKTLOG_MAX_EVT_SUB_TYPES 255u
#define PKTLOG_MAX_NUM_AGGR_EVTS 255u
#define PKTLOG_HTT_MSG 8u
#define PKTLOG_HTT_PPDU_IND 29u
#define PKTLOG_HIF_MSG 100u /* "WLAN_HIF": send a pool block */
#define PKTLOG_REAP_MSG 21u /* "WLAN TAC0": reap a channel */
#define PKTLOG_CHAN_NONE 4u

/* Event classes always on after an enable, and an empty list's bitmap. */
#define PKTLOG_EVT_DEFAULT 0x02800400u
#define PKTLOG_EVT_ON (1u << 29)
#define PKTLOG_EVT_TRACE (1u << 27)

/* Result codes of the host commands. */
#define PKTLOG_OK 0
#define PKTLOG_EINVAL (-1)

/* The send blocks: two 28-byte buffer descriptors and the header bytes. */
#define PKTLOG_FRAG_BLOCK_BYTES (2u * 28u + PKTLOG_HTT_HDROOM)
#define PKTLOG_MGMT_HDR_BYTES 32u
#define PKTLOG_MGMT_BLOCK_BYTES (2u * 28u + PKTLOG_MGMT_HDR_BYTES)

/* Queue word of a buffer handed to the send path. */
#define PKTLOG_Q_RELEASE 0x1u
#define PKTLOG_Q_CHAN_SHIFT 1
#define PKTLOG_Q_PENDING_SHIFT 8
#define PKTLOG_Q_STATE_SHIFT 12
#define PKTLOG_Q_CHAN_RELEASE (1u << 16)

struct pktlog_ctx {
    pool_mgr_pool *pool;           /* 14 blocks of 924 bytes */
    uint16_t missed[PKTLOG_TYPES]; /* records lost for lack of a buffer since the last sent */
    void *hif;                     /* the HIF handle for pipe 5 */
    uint32_t evlist_bit9;          /* set by event-list bit 9 */
    /* diagnosis */
    uint32_t full_drops;   /* type-1/2 records dropped on a full channel */
    uint32_t mac_drops[3]; /* type-1 fragments without a send block, per MAC */
    uint32_t frags_sent;
    uint32_t frag_send_fail;
    uint32_t hif_msgs_sent;
    uint32_t dropped_types; /* commits of an unknown type */
};
/* The context (null before pktlog_init). */
pktlog_ctx *pktlog_ctx_get(void);
/* "WLAN_HIF" init: creates the context once and sets pipe 5 up with
 * pktlog_hif_send_done as its send completion (again after each WLAN
 * start); registers the HTT completion of packet-log messages. */
void pktlog_init(void);

/* The event-bitmap override: non-zero replaces the bitmap an enable
 * builds (the transmit path's debug parameter stores it). */
extern uint32_t g_pktlog_evt_override;

/* ---- host commands ("WLAN RT0") ------------------------------------------------------- */

/* cmd: {TLV header, pdev id, event list, enable}.  pdev_count bounds the
 * pdev id: PKTLOG_EINVAL, with nothing changed, at or above it. */
int _pktlog_enable(const uint32_t *cmd, uint32_t pdev_count);
/* Clears bit (pdev id mod 32); unregisters while classes remain on. */
void _pktlog_disable(uint32_t pdev_id);
/* cmd: {TLV header, pdev id, enable, filter type, number of MAC
 * addresses}; mac_words the first address (two words), may be null when
 * the count is 0.  PKTLOG_EINVAL for a pdev id at or above pdev_count, a
 * count other than 1, a filter type other than 0 or no address. */
int pktlog_filter_set(const uint32_t *cmd, const uint32_t *mac_words, uint32_t pdev_count);

/* ---- producers ------------------------------------------------------------------------ */

uint32_t _pktlog_getbuf(void *handler_ctx, void **out_buf, uint32_t type, uint32_t size, uint32_t flags);
void _pktlog_commit(void *handler_ctx, uint32_t one, void **pbuf, uint32_t type, uint32_t *plen, uint32_t reserved,
                    uint32_t meta, uint32_t mac_id);
bool pktlog_is_enabled(void);
bool pktlog_is_event_enabled(uint32_t class_mask);
/* The receive path's question for a record of its own type: the packet
 * log takes event event_id of bytes bytes when the handler record exists,
 * the event bitmap holds the class of that number (the host's event list
 * turns class 29 on with its bit 7) and the record fits one pool block
 * behind the head room. */
bool pktlog_is_event_enabled(uint32_t event_id, uint32_t bytes);

/* ---- "WLAN_HIF" ----------------------------------------------------------------------- */

/* Sends a record in fragments on pipe 5: 0 sent (or nothing to send),
 * -1 stopped for lack of a send block or a refused send. */
int pktlog_send_fragments(uint32_t type, uint8_t *pbuf, uint32_t plen, uint32_t channel, uint32_t count,
                          uint32_t subtype, uint32_t mac_id);
/* Thread message 100: sends the pool block p1 as an HTT message. */
void pktlog_hif_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Thread message 21 on "WLAN TAC0": reaps channel p1. */
void pktlog_ring_reap_msg_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);
/* Pipe 5's send completion (once per piece sent). */
void pktlog_hif_send_done(hif_nbuf *desc, void *arg);
/* "WLAN_HIF": sends the packet-log record a ring-channel entry points at. */
void pktlog_htt_ring_entry_send(htt_chan_entry *entry, uint32_t channel);

/* The packet-log decode-information record (the body of WMI event
 * 0x402a): the image's version (NUL-terminated, at most 39 characters) at
 * 8, the chip's codename at 48, 32 at 88.  The fill zeroes the record,
 * keeps its address (pktlog_decode_info_last) and flips bit 9 of the
 * soc's debug toggles; bytes 0-7 are the sender's. */
#define PKTLOG_DECODE_INFO_BYTES 92u
#define PKTLOG_DECODE_VERSION_OFS 8u
#define PKTLOG_DECODE_VERSION_BYTES 40u
#define PKTLOG_DECODE_CHIP_OFS 48u
#define PKTLOG_DECODE_WORD_OFS 88u
void pktlog_decode_info_fill(uint8_t *record);
const uint8_t *pktlog_decode_info_last(void);

/* Entries handed over that could not be sent (bad kind). */
uint32_t pktlog_ring_entries_dropped(void);

/* The PPDU-buffer hand-over of the transmit completion: the pdevs whose
 * PPDU buffers it takes (bit per MAC id), whether it is ready and whether
 * it wants PPDU buffers; and what was handed to it (tests, dumps).  All 0
 * at start: no host request sets them. */
struct pktlog_state {
    uint32_t pdev_mask;
    uint32_t ready;
    uint32_t ppdu_bufs;
    uint32_t ppdu_posts;
    const void *last_buf;
    uint32_t last_id;
    uint32_t last_pdev;
    uint32_t last_type;
};
pktlog_state *pktlog_state_get(void);
/* The pdev's PPDU buffers are taken: its bit in the mask and ready. */
bool pktlog_pdev_enabled(uint32_t mac_id);
/* Hands a PPDU buffer to the packet log as record type (3, 10 or 14). */
void pktlog_ppdu_buffer_post(const void *buf, uint32_t id, uint32_t pdev_id, uint32_t type);

/* ---- transmit status digest ------------------------------------------------------------ */

#define PKTLOG_DIGEST_TYPE 29u
#define PKTLOG_DIGEST_SUBTYPE 5u
#define PKTLOG_DIGEST_BYTES 32u
/* Reduces a transmit-status TLV of kind 3, 10 or 14 to the 32-byte digest
 * and posts it as a type-29, subtype-5 record; a null TLV posts nothing,
 * another kind posts words 1 to 7 = 0 after a log. */
void pktlog_tx_status_digest(const uint8_t *tlv, uint32_t value, uint32_t mac_id, uint32_t kind);
