/*
 * HTT peer and block-ack indications: the "WLAN_HIF" thread-message
 * handlers that turn WAL's peer, block-ack, ring set-up and forwarded
 * records into target-to-host HTT messages in the format the host asked
 * for.
 */
#pragma once

#include <cstdint>

/* "WLAN_HIF" thread messages served here. */
#define HTT_MSG_SRING_SETUP_DONE 62u
#define HTT_MSG_PEER_EVENT 63u
#define HTT_MSG_BA_EVENT 70u
#define HTT_MSG_FWD_PREBUILT 149u
#define HTT_MSG_PRI_PEER_MIGRATE 185u

/* T2H message types sent here. */
#define HTT_T2H_PEER_MAP 3u
#define HTT_T2H_PEER_UNMAP 4u
#define HTT_T2H_BA_ADD 5u
#define HTT_T2H_BA_DEL 6u
#define HTT_T2H_SRING_SETUP_DONE 26u
#define HTT_T2H_PEER_MAP_V2 30u
#define HTT_T2H_PEER_UNMAP_V2 31u
#define HTT_T2H_PREBUILT 40u
#define HTT_T2H_MLO_PEER_MAP 41u
#define HTT_T2H_MLO_PEER_UNMAP 42u
#define HTT_T2H_PEER_MAP_V3 43u
#define HTT_T2H_BA_ADD_LARGE 49u
#define HTT_T2H_BA_DEL_LARGE 50u

/*
 * Peer-event record (body of message 63, built by WAL): u16 peer id at
 * byte 0, u16 second id at byte 2, kind-dependent bytes after, the event
 * kind as a u32 at byte 40.  The senders read the bytes their message
 * names (see htt_peer.cpp).
 */
#define HTT_PEER_EVT_REC_BYTES 44u
#define HTT_PEER_EVT_KIND_OFF 40u
#define HTT_PEER_EVT_MAP 0u
#define HTT_PEER_EVT_UNMAP 1u
#define HTT_PEER_EVT_MLO_MAP 2u
#define HTT_PEER_EVT_MLO_UNMAP 3u
#define HTT_PEER_EVT_SAWF_AST 4u
#define HTT_PEER_MLO_LINKS_MAX 4u

/* Block-ack record (body of message 70). */
struct htt_ba_event_rec {
    uint8_t kind;          /* 5 add, 6 delete */
    uint8_t pad;
    uint16_t peer_id;
    uint16_t tid_win;      /* TID 0-3, window 4-13, delete code 14-15 */
    int16_t flag;          /* add: non-zero announces the session without a window */
};
static_assert(sizeof(htt_ba_event_rec) == 8, "block-ack record is 8 bytes");
#define HTT_BA_EVT_ADD 5u
#define HTT_BA_EVT_DEL 6u

/* Ring set-up done record (message 62): byte 0 the tag, bytes 1-3 sent. */
#define HTT_SRING_DONE_REC_BYTES 4u
#define HTT_PREBUILT_BYTES 32u
#define HTT_PRI_MIGRATE_BYTES 8u

/* What the handlers dropped or left unsent, for diagnosis. */
struct htt_peer_stats {
    uint32_t peer_events;      /* message-63 records handled */
    uint32_t ba_events;        /* message-70 records handled */
    uint32_t no_buf_drop;      /* no message buffer: the indication was dropped */
    uint32_t short_rec;        /* records shorter than their layout: ignored */
    uint32_t fmt_unsupported;  /* map/unmap under a format the image does not send */
    uint32_t prebuilt_drop;    /* message 149 without room in the ring */
};
htt_peer_stats *htt_peer_stats_get(void);

/* Thread-message handlers on "WLAN_HIF" (data messages: record, length). */
void htt_tgt_peer_event_msg(void *msg, void *record, uint16_t len);
void htt_tgt_ba_event_msg(void *msg, void *record, uint16_t len);
void htt_tgt_sring_setup_done_msg(void *msg, void *record, uint16_t len);
void htt_tgt_fwd_prebuilt_msg(void *msg, void *record, uint16_t len);
void htt_tgt_tx_pri_peer_migrate_msg_handler(void *msg, void *record, uint16_t len);

/* Sends T2H 26 for a ring set-up: bytes 1-3 of the record; tag for the log. */
void htt_tgt_sring_setup_done(const uint8_t *record, uint32_t tag);

/* Senders, one per peer message; rec is the peer-event record.  Each
 * returns 0 when sent, non-zero when dropped. */
int htt_tgt_peer_map_send(const uint8_t *rec);
int htt_tgt_peer_map_v2_send(const uint8_t *rec);
int htt_tgt_peer_map_v3_send(const uint8_t *rec);
int htt_tgt_peer_unmap_send(const uint8_t *rec);
int htt_tgt_peer_unmap_v2_send(const uint8_t *rec);
int htt_tgt_mlo_peer_map_send(const uint8_t *rec);
int htt_tgt_mlo_peer_unmap_send(const uint8_t *rec);
