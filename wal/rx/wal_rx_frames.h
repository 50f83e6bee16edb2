/*
 * Frames the MAC hands to the firmware on the pdev's firmware receive
 * ring, and the peer receive events that consume the status buffers of a
 * completed PPDU.
 *
 * peer_rx_event runs on "WLAN BE" with each status buffer the receive
 * status walk has finished (the buffer goes back to the posting first),
 * and with none when the walk meets a buffer that holds an MSDU.  It then
 * drains the firmware receive ring: each 32-byte entry names the MPDU's
 * first link descriptor (six MSDU entries each, the next descriptor's
 * address after them), whose MSDUs lie in status buffers of the pdev
 * after their 104-byte header and the data offset.  Every buffer is
 * checked against the posting window, the frame information is taken
 * from the first MSDU's receive TLVs, a frame that runs ahead of its
 * PPDU's status is held (its entry given back to the ring), the
 * descriptors go back to the MAC on the descriptor-release ring, and the
 * frame is classified and delivered: packet-number replays are marked in
 * the frame's receive header, frames of error code 1 go to the pdev's
 * registered frame handler (the WLAN layer; those of error code 2 too while
 * the receive configuration asks for them), error frames of a known peer
 * go to its peer-event handlers (event 64), and frames not delivered give
 * their buffers back to the posting.
 *
 * A frame of error code 1 with rxdma_error_code 4, and one with value 3
 * from a peer whose queue-cache option byte has bit 5, is reported to the
 * receive-local ring (reasons 18 and 34) instead.  The frames that none of
 * these take go as message 1 to the pdev's thread in firmware mode 1, the
 * factory test's, and outside it when they are ranging frames (public
 * action 33), with a ranging receive buffer filled from the PPDU's status.
 *
 * An MPDU of several MSDUs counts a chaining error (it is delivered only
 * when its rxdma_error_code says so): a large buffer would take it only
 * when it were both shorter than 1888 bytes and longer than 4032 bytes
 * less the same offsets, which never holds.
 *
 * Everything on the ring comes from the air through the MAC: descriptor
 * and buffer addresses are translated and checked against the pdev's own
 * descriptors and buffers, MSDU counts and lengths are bounded by the
 * buffer, and frame bytes are read only within the MSDU's length.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "chips/int/rx_fw_ring.h"
#include "whal/whal_sring.h"

struct wal_pdev;
struct wal_peer;
struct wal_rx_stat_node;
struct wal_rx_status_ctx;
struct wal_rx_ppdu_status;

/* The firmware receive ring's hardware ends: register groups, the
 * firmware's tail and the release ring's head, the link-descriptor
 * block and the data offset. */
#define WAL_RX_FW_RING_GROUP LRING_RX_FW_RING_GROUP
#define WAL_RX_FW_REL_GROUP LRING_RX_FW_REL_GROUP
#define WAL_RX_FW_REGS LRING_RX_FW_REGS
#define WAL_RX_FW_TAIL_REG (WAL_RX_FW_REGS + 0x00u)
#define WAL_RX_FW_REL_HEAD_REG (WAL_RX_FW_REGS + 0x04u)
#define WAL_RX_FW_LDESC_LO_REG (WAL_RX_FW_REGS + 0x08u)
#define WAL_RX_FW_LDESC_HI_REG (WAL_RX_FW_REGS + 0x0Cu)
#define WAL_RX_FW_LDESC_CNT_REG (WAL_RX_FW_REGS + 0x10u)
#define WAL_RX_FW_DATA_OFF_REG (WAL_RX_FW_REGS + 0x14u)

#define WAL_RX_FW_RING_ENTRIES 64u
#define WAL_RX_FW_ENTRY_BYTES (4u * RX_FW_ENTRY_WORDS)
#define WAL_RX_FW_LDESCS 16u
#define WAL_RX_FW_LDESC_BYTES RX_LDESC_BYTES
#define WAL_RX_FW_LDESC_MSDUS RX_LDESC_MSDUS
#define WAL_RX_FW_MAX_MSDUS 12u
#define WAL_RX_FW_REL_ENTRIES 32u
#define WAL_RX_FW_REL_ENTRY_BYTES 8u
#define WAL_RX_FW_DESC_WAITS 5u
#define WAL_RX_FW_DESC_WAIT_US 10
/* The receive TLV area at the start of an MSDU's data, and the header the
 * frame follows (TLV area and attention word). */
#define WAL_RX_FW_TLV_LEN RX_TLV_AREA_BYTES
#define WAL_RX_FW_HDR_LEN RX_TLV_AREA_FRAME_OFS
#define WAL_RX_FW_BUF_LEN 2048u
#define WAL_RX_FW_UNWRITTEN RX_MSDU_ENTRY_UNWRITTEN
#define WAL_RX_FW_BAD_ADDR 0xDEADC0D1u
/* The longest a frame waits for its PPDU's status before it goes on
 * without it (microseconds). */
#define WAL_RX_FW_HOLD_MAX_US 100000u

/* Ring context flag word. */
#define WAL_RX_FW_F_STOP 0x000Fu
#define WAL_RX_FW_F_HELD 0x0010u
#define WAL_RX_FW_F_FILTERED 0x2000u

/* The low byte of the queue-cache entry's option word (qcache_peer::opt):
 * bit 5 the baseband reset hook, whose frames of rxdma_error_code 3 are
 * reported with reason 34. */
#define WAL_RX_QPEER_OPT_BB_RESET (1u << 5)

/* Bit 2 of the receive context's configuration byte (wal_rx_status_ctx::
 * cfg): frames of error code 2 go to the frame handler as those of error
 * code 1 do. */
#define WAL_RX_CFG_ERR2_TO_HANDLER 0x04u

/* Drop reasons (rows of the pdev statistics). */
#define WAL_RX_FW_DROP_WINDOW 7u

/* The receive header's bytes this path writes (of 104). */
#define WAL_RX_HDR_STATUS 0u   /* the receive status byte */
#define WAL_RX_HDR_PN_CHECK 1u /* 1: packet-number replay */
#define WAL_RX_HDR_KIND 2u
#define WAL_RX_HDR_ERR_CODE 3u
#define WAL_RX_HDR_TSF 8u    /* 8 bytes */
#define WAL_RX_HDR_RSSI 16u  /* combined */
#define WAL_RX_HDR_CHAIN 20u /* 4 words */
#define WAL_RX_HDR_RATE 36u
#define WAL_RX_HDR_PHYMODE 40u
#define WAL_RX_HDR_MHZ 44u
#define WAL_RX_HDR_LEN_OFF 48u
#define WAL_RX_HDR_DATA 96u   /* the data address (4 bytes) */
#define WAL_RX_HDR_DLEN 100u  /* the data length (2 bytes) */
#define WAL_RX_HDR_FLAGS 102u /* the flag byte */

/* One MSDU of a frame. */
struct wal_rx_fw_msdu {
    wal_rx_stat_node *node;
    uint32_t bus_lo;
    uint16_t len;
    uint32_t flags; /* bit 0 error, bit 1 first */
};

/* The frame information of one ring entry. */
struct wal_rx_fw_frame_info {
    wal_rx_fw_msdu msdu[WAL_RX_FW_MAX_MSDUS];
    uint8_t n_msdu;
    uint8_t err_code;
    uint8_t rxdma_err;
    uint8_t kind;
    uint16_t ast_index;
    uint16_t sw_peer_id;
    uint16_t ppdu_id;
    uint16_t tlv46;
    uint32_t value4; /* handed to the frame handler */
    uint32_t flags;  /* frame flags: bits 0-11, 12-25, 26, 27, 28 */
    uint32_t mpdu_flags;
    uint8_t ta[6];
    uint32_t rate_kbps;
    uint32_t phy_mode;
    uint16_t mhz; /* the channel the MAC heard it on (0: not given) */
    uint32_t drop_reason;
    uint8_t chain_err;
    uint32_t len;    /* bytes of the frame */
    uint8_t *frame;  /* the frame's first byte (in the first MSDU) */
    uint8_t *rx_hdr; /* the first buffer's 104-byte receive header */
};

/* The pdev's registered frame handler (the WLAN layer). */
typedef void (*wal_rx_frame_handler_t)(wal_pdev *pdev, wal_peer *peer, const wal_rx_fw_frame_info *fi,
                                       const uint8_t *rx_hdr);
/* pdev null: the handler of every pdev without one, now and later. */
void wal_rx_frame_handler_register(wal_pdev *pdev, wal_rx_frame_handler_t fn);

/* Counters of the firmware receive ring (tests, dumps). */
struct wal_rx_fw_stats {
    uint32_t entries;
    uint32_t mac_errors;   /* descriptor address 0 or untranslatable */
    uint32_t mac_err_ring; /* the same, of the MAC's ring */
    uint32_t desc_not_written;
    uint32_t invalid_mpdu;
    uint32_t held;
    uint32_t mismatches;
    uint32_t mismatch_resets;
    uint32_t desc_returned;
    uint32_t desc_third;
    uint32_t rel_nonempty;
    uint32_t drop_rows[16];
    uint32_t rxdma_err[16];
    uint32_t delivered;
    uint32_t to_handler;
    uint32_t to_filter;
    uint32_t reposted;
    uint32_t atim_dropped;
    uint32_t ta_dropped;
    uint32_t ctrl_dropped;
    uint32_t flag27_dropped;
    uint32_t pn_replays;
    uint32_t bcn_tsf_updates; /* station beacons and probe responses that set the TSF */
    uint32_t bcn_intval_zero; /* own-BSS beacons of interval 0: no target beacon time */
    uint32_t local_notes;     /* frames reported to the receive-local ring (reasons 18, 34) */
    uint32_t local_note_bytes; /* and their bytes */
    uint32_t per_code[38];
    uint32_t to_msg;     /* frames sent as message 1 */
    uint32_t msg_failed; /* message 1 not sent: no record or a full queue */
    uint32_t msdus;
    uint32_t err_stats[9]; /* total, then bits 3, 4, 16, 17, 27, 28, 29, 31 */
    uint32_t status_missing; /* frames that waited WAL_RX_FW_HOLD_MAX_US and went on without their status */
};
wal_rx_fw_stats *wal_rx_fw_stats_get(void);

/* Frames per frame-control byte (bits 2-7 of the first byte): delivered
 * frames of error codes 4-19, of 20-35, of 3, 38 and 39, and of 2; frames
 * not delivered, RTS and BlockAckReq per byte, the others per type. */
struct wal_rx_fw_fc_stats {
    uint32_t err4_19[64];
    uint32_t err20_35[64];
    uint32_t err3_38_39[64];
    uint32_t err2[64];
    uint32_t dropped_ctrl[64];
    uint32_t dropped_type[4];
};
wal_rx_fw_fc_stats *wal_rx_fw_fc_stats_get(void);

/* Message 1 of the pdev's thread: a frame of the firmware receive ring.
 * A call message whose first word is the 64-byte record (80 bytes with a
 * ranging buffer) and whose third is the record's length; its handler
 * gives it back with wal_rx_frame_msg_release, which also gives the
 * frame's buffers back to the posting. */
#define WAL_RX_FRAME_MSG 1u
#define WAL_RX_FRAME_MSG_BYTES 64u
#define WAL_RX_FRAME_MSG_RTT_BYTES 80u
struct wal_rx_frame_msg {
    uint8_t *rx_hdr;         /* the receive information: the 104-byte receive header */
    wal_rx_stat_node *chain; /* the frame's buffers (wnext), flagged 32 */
    wal_peer *peer;          /* or null */
    uint32_t count;          /* frames: 1 */
    int32_t rssi;            /* combined */
    wal_pdev *pdev;
    const uint8_t *frame; /* the frame's first byte */
    uint32_t len;
    uint8_t err_code;
    uint8_t rxdma_err;
    uint8_t kind;
    uint8_t pad0;
    uint16_t sw_peer_id;
    uint16_t pad1;
    uint32_t reserved[6];
    /* ---- the 80-byte form ---- */
    uint8_t *rtt_buf; /* the ranging receive buffer (128 bytes) */
    uint32_t reserved2[3];
};
static_assert(sizeof(void *) != 4 || sizeof(wal_rx_frame_msg) == WAL_RX_FRAME_MSG_RTT_BYTES,
              "message 1 is 64 bytes, 80 with the ranging buffer");
/* The ranging receive buffer: the combined RSSI (i32), the per-chain RSSI
 * words of chains 0-3 and 4-7, and the PPDU's 112 bytes of location
 * information when they are valid. */
#define WAL_RX_RTT_BUF_RSSI 0u
#define WAL_RX_RTT_BUF_CHAINS 4u
#define WAL_RX_RTT_BUF_LOC 12u
/* Gives the record, its ranging buffer and the frame's buffers back. */
void wal_rx_frame_msg_release(wal_rx_frame_msg *m);

/* Sets up the pdev's firmware receive ring, its link descriptors and the
 * release ring with the MAC's ends programmed; hw false (a MAC whose
 * status ring is not the receive DMA's) leaves the pdev without one. */
void wal_rx_fw_ring_attach(wal_pdev *pdev, bool hw);
/* Entries waiting on the pdev's firmware receive ring (0 without one). */
uint32_t wal_rx_fw_ring_pending(wal_pdev *pdev);

void peer_rx_event(wal_pdev *pdev, wal_rx_stat_node *node);
uint32_t peer_rx_event_filter(wal_pdev *pdev, wal_rx_ppdu_status *rec, wal_rx_fw_frame_info *fi);
void wal_rx_frame_info_parse(wal_rx_status_ctx *ctx, wal_rx_fw_frame_info *fi, wal_rx_stat_node *node);
uint32_t wal_rx_msdu_chain(wal_rx_status_ctx *ctx, wal_rx_fw_frame_info *fi, uint32_t len, uint32_t first,
                           uint32_t last);
/* rec: three words, or null. */
void wal_rx_frame_trace(uint32_t code, uint32_t arg, const void *rec);
uint32_t wal_rx_tlv_hdr_len(void);
/* Counts the error bits of an attention word. */
void wal_rx_err_stats_update(wal_pdev *pdev, uint32_t err_word);
/* ORs bits into the state word of every buffer of the chain (wnext). */
void wal_rx_peer_flag_set(wal_rx_stat_node *list, uint32_t bits);
/* Posts the pdev's deferred status buffers. */
void wal_rx_status_buf_deferred_post(wal_pdev *pdev);
/* The peer's last packet number (48 bits) of the frames delivered from
 * this ring; cleared when the peer is released and at attach. */
uint64_t wal_rx_peer_last_pn(uint16_t sw_peer_id);
/* Frames the peer counts after a receive-local report. */
uint32_t wal_rx_peer_reported_frames(uint16_t sw_peer_id);
/* Clears both. */
void wal_rx_peer_last_pn_clear(uint16_t sw_peer_id);
/* Gives a delivered frame's buffers back ("WLAN BE" message 0 from
 * another thread). */
void wal_rx_fw_frame_release(wal_pdev *pdev, wal_rx_stat_node *chain);
