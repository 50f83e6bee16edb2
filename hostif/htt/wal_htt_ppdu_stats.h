/*
 * HTT PPDU and stream statistics: the host's PPDU-statistics selection
 * (H2T 17) with the per-class staging buffers that carry PPDU-statistics
 * TLVs to the host as T2H 29 messages through the ring channels, and the
 * stream statistics (H2T 32) whose records go up as T2H 47 messages from a
 * pair of staging buffers.
 *
 * H2T 17 word 0: bits 8-15 the MAC bitmap (bit 0 every MAC, bit n the MAC
 * of id n - 1), bits 16-31 the tag bitmap.  H2T 32 word 0: bits 16-23 the
 * stream type (43 or 44), bit 31 enable.
 *
 * A T2H 29 message: word 0 type 29, bits 8-15 the PMAC id for MAC 0 (0xFF
 * otherwise) OR-ed with (MAC id + 1) << 10, bits 16-31 the TLV bytes; word
 * 1 the class's word-1 bits; word 2 the MAC's time register; word 3 zero;
 * then TLVs.  A T2H 47 message: word 0 type 47, then records.
 *
 * Threads: the H2T handlers, the stream timer and the sends run on
 * "WLAN_HIF"; staging TLVs are written by the thread that produces a
 * channel's statistics; stream records are reserved on any thread under
 * the stream lock, and a full buffer filled elsewhere reaches "WLAN_HIF"
 * as thread message 155.  Host input: messages shorter than their layouts
 * are counted and ignored, MAC bits beyond the pdevs are passed over, a
 * stream type other than 43 and 44 is logged and ignored.
 */
#pragma once

#include <cstdint>

#include "hostif/hif/hif.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

#define HTT_H2T_PPDU_STATS_CFG 17u
#define HTT_H2T_STRM_STATS_REQ 32u
#define HTT_T2H_PKTLOG 8u
#define HTT_T2H_PPDU_STATS 29u
#define HTT_T2H_STRM_STATS 47u
#define HIF_MSG_HTT_STRM_STATS 155u

#define WAL_HTT_PPDU_STATS_MACS 3u
#define WAL_HTT_STRM_TYPE_A 43u
#define WAL_HTT_STRM_TYPE_B 44u
#define WAL_HTT_STRM_BUDGET 2560u
#define WAL_HTT_STRM_PERIOD_MS 500u
/* Offset of the MAC's 32-bit time register in its register window. */
#define WAL_HTT_PPDU_TIME_REG 0x17658u

/* ---- PPDU statistics --------------------------------------------------------------------- */

/* The configuration word of a MAC (0 for a MAC the soc lacks). */
uint32_t wal_htt_ppdu_stats_cfg_word(uint32_t mac_id);
void htt_tgt_ppdu_stats_cfg(uint8_t *msg, uint32_t len);
void htt_tgt_ppdu_stats_done(hif_nbuf *buf);
/* Installs H2T 17 and the completion of T2H 29 and 8; clears the words. */
void wal_htt_ppdu_stats_init(void);

/* Per-class staging state of T2H 29 (classes 1 to 5). */
struct wal_htt_stage {
    uint8_t buf_count;
    hif_nbuf *cur_buf;
    uint8_t *wr_ptr;
    uint16_t buf_size;
    uint16_t hdr_len;
    int16_t remaining;
    uint32_t word1_bits;
    uint32_t drop_cnt;        /* TLVs dropped for want of a buffer (producers) */
    uint8_t *ext_mem;         /* the open external buffer (ext_buf set), else null */
    uint32_t ring_full_drops; /* staging buffers dropped for want of a channel entry */
    uint32_t ext_buf;
};
wal_htt_stage *wal_htt_stage_get(uint32_t cls);

/* A cleared TLV of length bytes (a multiple of 4, header included) whose
 * header is written, in the channel's open staging buffer; null when the
 * length or channel is refused or no buffer can be had. */
uint8_t *wal_htt_stats_tlv_alloc(wal_pdev *pdev, uint32_t length, uint32_t tag, uint32_t channel);
/* Hands the channel's open staging buffer to the channel ring. */
void wal_htt_stats_chan_buf_commit(wal_pdev *pdev, uint32_t channel);
/* Staging buffers the allocation could not get, counted per pdev. */
uint32_t wal_htt_stats_stage_alloc_drops(void);
/* Opens a staging buffer for the channel's class (the open one is
 * committed first) able to take a TLV of length bytes; max_len is the
 * message length wanted.  With the soc's external-buffer option the buffer
 * is a 776-byte packet-information record of kind 26 instead of a class
 * message.  0 when none could be had (a drop counted on the pdev). */
uint32_t wal_htt_stats_chan_buf_open(wal_pdev *pdev, uint32_t max_len, uint32_t length, uint32_t channel);
#define WAL_HTT_STATS_EXT_BUF_KIND 26u
#define WAL_HTT_STATS_EXT_BUF_LEN 776u

/* ---- PPDU-statistics TLVs of the transmit path ------------------------------------------- */

/* What the transmit completion hands to the tag-9 producer: the PPDU's and
 * the user's fields the TLV carries. */
struct wal_htt_ppdu_rec {
    uint32_t flags; /* bit 0: the first flag (the PPDU is reported when the MAC's option asks for it) */
    uint8_t field5; /* 5-bit field: tag 9 word 3 bits 25-31 */
};
struct wal_htt_user_rec {
    uint32_t user_word;  /* bits 0-5 the kind; bits 1-5 the frame kind */
    uint16_t peer_id;    /* 0xFFFF: no peer */
    uint8_t peer_flags;  /* bit 3: the peer's kind-3 frames are not reported */
    uint16_t tx_val;     /* word 3 bits 9-24, its low 9 bits again in bits 0-8 */
    uint16_t tx_val2;    /* word 4 bits 16-31 */
    uint16_t queue_val;  /* word 4 bits 0-15 (the queue record's value) */
    uint16_t sel_val[2]; /* word 5: chosen by the caller's flag */
};
/* The soc option bit that reports only the PPDUs with their first flag
 * set, per MAC (MAC id 0 to 2). */
#define WAL_SOC_OPT_PPDU_FIRST_ONLY(mac) (1u << (9u + (mac)))
#define WAL_HTT_PPDU_TAG_COMPL 9u
#define WAL_HTT_PPDU_TAG_FLUSH 10u
/* The pdev's statistics channel: ring channel 0. */
#define WAL_HTT_PPDU_STATS_CHAN 0u

/* Tag 9 (24 bytes) for one user of a completed PPDU when the MAC's word
 * has bit 9; a TLV that cannot be had is counted on the channel's class
 * and logged "Dropped ppdu stats due to full QHEAP". */
void wal_htt_ppdu_stats_compl_tlv(wal_pdev *pdev, const uint32_t *status, const wal_htt_ppdu_rec *ppdu,
                                  const wal_htt_user_rec *user, uint32_t flag);

/* What the TQM status handler hands to the tag-10 producer. */
struct wal_htt_flush_ctx {
    uint16_t peer_id; /* 0xFFFF: no peer */
    uint8_t code5;    /* 5-bit completion code: word 3 bits 0-4, mapped into bits 8-15 */
};
/* Tag 10 (16 bytes) for one TQM flush status (status words 0 to 6) on
 * channel 0, committed at once, when the MAC's word has bit 10 and channel
 * 0 is not full.  Runs only on channel 0's producer thread. */
void wal_htt_flush_stats_tlv(wal_pdev *pdev, const uint32_t *status, const wal_htt_flush_ctx *ctx);
/* Word 2 and word 1 of tag 10 from the status words (word 1 the flush
 * reason). */
uint32_t wal_htt_flush_word2(const uint32_t *status);
uint32_t wal_htt_flush_reason(const uint32_t *status);

/* 1 when multi-link is off (either configuration byte 0), else whether the
 * chip id in bits 22-24 of status word 0 is a partner of this chip's
 * group. */
uint32_t wal_htt_mlo_partner_check(const uint32_t *status);

/* The rate source of a statistics record: its 16-bit rate code (0xFFFF:
 * none) and its flags word (bits 21-23 the bandwidth index, bits 15-16 the
 * guard-interval kind). */
struct wal_htt_rate_src {
    uint16_t rate_code;
    uint32_t flags;
};
/* Word 3 of record becomes the data rate of the source's rate-table row
 * (rows 0 to 155): the rate of guard-interval kind 1 when bits 15-16 of
 * the flags are 01, else that of kind 0.  Without a rate code, with a
 * bandwidth index the table has no rows for, or with a row above 155 the
 * record is left as it is. */
void wal_htt_rate_word_fill(uint32_t *record, const wal_htt_rate_src *src);
#define WAL_HTT_RATE_WORD_ROWS 156u

/* What the rate module answers for a completed PPDU: the rate index of its
 * rate (a row of the WAL rate table), its rate flags and the per-user
 * table of the PPDU's users, each with a byte and a 16-bit value. */
struct wal_htt_rate_user {
    uint8_t byte;
    uint16_t value;
};
struct wal_htt_rate_info {
    uint16_t rix;
    uint32_t flags;
    const wal_htt_rate_user *users;
    uint32_t num_users;
};
/* The type byte of a user below which its rate is reported. */
#define WAL_HTT_RATE_FILL_TYPES 5u
/* The rate fields of a completion-statistics record (eight words) for user
 * of the PPDU, whose type byte is user_types[user] (user_types has an
 * entry for each user of the per-user table): word 5 bit 0 set, word
 * 2 bits 12-15 = 1, word 7 built from the rate flags, the type byte and the
 * rix's rate code (its bits 4-7 kept), word 4 the user's byte and its value
 * when it lies in 1 to 15.  Nothing is written for a type byte of 5 or
 * more, a user past the per-user table or a rix past the rate table; 1
 * when the record was filled, else 0. */
uint32_t wal_htt_ppdu_stats_rate_fill(uint32_t *record, const uint8_t *user_types, uint32_t user,
                                      const wal_htt_rate_info *info);

/* Test seam: whether the caller is channel 0's producer thread. */
struct wal_htt_ppdu_ops {
    uint32_t (*on_chan0_producer)(void);
};
extern wal_htt_ppdu_ops g_wal_htt_ppdu_ops;
extern const wal_htt_ppdu_ops g_wal_htt_ppdu_ops_default;

/* ---- stream statistics ------------------------------------------------------------------- */

struct wal_htt_strm_buf {
    uint8_t *mem; /* prefix, message header, records */
    int16_t remaining;
    uint8_t busy;
};

struct wal_htt_strm_state {
    wal_htt_strm_buf buf[2];
    uint32_t buf_size; /* bytes of each buffer */
    uint32_t budget;   /* ring bytes the sent messages may still take */
    kora_mutex_t lock;
    uint32_t current;
    uint32_t enabled; /* bit 0 type 43, bit 1 type 44 */
    uint8_t timer_created;
    uint8_t written; /* a record since the last tick */
    cmnos_timer timer;
    uint32_t sent, dropped, post_fail, send_fail;
    uint32_t short_msg;
};
wal_htt_strm_state *wal_htt_strm_state_get(void);

/* Once: the lock, the budget, the two buffers, H2T 32 and the completion
 * of T2H 47. */
void wal_htt_strm_stats_init(void);
void htt_tgt_strm_stats_req(uint8_t *msg, uint32_t len);
void htt_tgt_strm_stats_done(hif_nbuf *buf);
void wal_htt_strm_stats_timer(cmnos_timer *timer, uint32_t arg);
/* length bytes in the current stream buffer, or null (counted as dropped). */
uint8_t *wal_htt_strm_stats_reserve(uint32_t length);
/* Thread message 155 on "WLAN_HIF": sends buffer p1. */
void htt_tgt_strm_stats_send_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3);

/* Neighbours, in a table so that a test can stand in for them. */
struct wal_htt_strm_ops {
    void (*arm)(cmnos_timer *timer, uint64_t timeout_us, uint32_t periodic);
    uint32_t (*disarm)(cmnos_timer *timer);
    /* 1 when the caller runs on "WLAN_HIF". */
    uint32_t (*on_hif)(void);
    /* 1 when message 155 with the buffer index reached "WLAN_HIF". */
    uint32_t (*post)(uint32_t index);
};
extern wal_htt_strm_ops g_wal_htt_strm_ops;
extern const wal_htt_strm_ops g_wal_htt_strm_ops_default;

/* ---- the PPDU-statistics copy rings (16-byte entries towards the host) --------------------- */

#define HTT_PPDU_STATS_COPY_RINGS 4u
/* Names ring_if r (16-byte entries) as copy ring id; null forgets it. */
void htt_ppdu_stats_ring_attach(uint32_t id, struct ring_if *r);
/* A 16-byte entry, or null; marks the ring full and counts it when this
 * was the last free entry. */
uint8_t *htt_ppdu_stats_ring_reserve(uint32_t id);
void htt_ppdu_stats_ring_commit(uint32_t id);
/* Non-zero while the ring is marked full (0 for an unknown id); clears
 * the mark and counts a recovery when more than one entry is free again. */
uint32_t htt_ppdu_stats_ring_full(uint32_t id);
/* How often the ring was marked full and recovered (0 for an unknown id). */
void htt_ppdu_stats_ring_counts(uint32_t id, uint32_t *full_cnt, uint32_t *recover_cnt);
