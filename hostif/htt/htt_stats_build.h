/*
 * HTT statistics TLV builders that every radio image shares (the common
 * layer's part of the statistics producers): they take plain values and
 * words and append TLVs through the image's own upload buffer, which each
 * image passes as a sink (its reserve operation over its request record).
 *
 * A TLV starts with one word: tag in bits 0-11, payload bytes from bit 12.
 * Each builder reserves a TLV at its full size and clears it, so the words
 * it does not write are 0; it returns false (or null) when the upload
 * buffer has no room, having written nothing.  Nothing here keeps state or
 * reads a record of an image: the images decide which values go in and
 * when to commit.
 *
 * Built here, with their tags and payload sizes:
 *  - per hardware queue (type 3): the queue's counters (tag 6, 84 bytes:
 *    the pdev field with the queue in bits 8-15, then 20 counters) and the
 *    three views of the queue's record, kind 0 (tag 8, 52 bytes), kind 1
 *    (tag 10, 40 bytes) and kind 2 (tag 9, 20 bytes), in the order the
 *    image names;
 *  - the per-index record of type 22 (tag 80, 664 bytes: the kind in the
 *    first payload word, then the kind's words);
 *  - the SFM records of type 16: the summary (tag 26, 20 bytes: pdev field,
 *    three words, the client count), a client (tag 42, 28 bytes: index,
 *    five words, the user count) and a client's users (tag 41, one word
 *    per user);
 *  - a name (tag 5: the name's bytes, NUL included, padded to 4).
 * Queue masks: 0, or more bits set than queues, asks for every queue.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* The image's upload buffer: reserve(req, n) gives n bytes or null. */
struct htt_stats_sink {
    uint8_t *(*reserve)(void *req, uint32_t bytes);
    void *req;
};

#define HTT_STATS_TLV_HDR_BYTES 4u
inline uint32_t htt_stats_tlv_word(uint32_t tag, uint32_t payload) { return (tag & 0xFFFu) | (payload << 12); }

/* A cleared TLV of tag and len payload bytes with its header written: the
 * payload, or null when it does not fit. */
uint8_t *htt_stats_tlv_open(const htt_stats_sink *sink, uint32_t tag, uint32_t len);
/* A TLV whose payload is the leading words, then as many source bytes as
 * fit; false when it does not fit. */
bool htt_stats_tlv_put(const htt_stats_sink *sink, uint32_t tag, uint32_t len, const uint32_t *lead, uint32_t nlead,
                       const void *src, size_t src_bytes);

/* The queues a mask asks for. */
uint32_t htt_stats_queue_mask(uint32_t mask, uint32_t queues);

/* ---- per hardware queue ---------------------------------------------------------------- */

#define HTT_STATS_TAG_HWQ_CNT 6u
#define HTT_STATS_LEN_HWQ_CNT 84u
#define HTT_STATS_HWQ_CNT_WORDS 20u
#define HTT_STATS_HWQ_VIEWS 3u
/* Tag and payload bytes of each view kind. */
struct htt_stats_view_shape {
    uint16_t tag;
    uint16_t len;
};
extern const htt_stats_view_shape htt_stats_hwq_view[HTT_STATS_HWQ_VIEWS];
/* One queue's words: its counters and the words of each view kind (the
 * view's TLV takes as many as its payload holds). */
struct htt_stats_hwq_words {
    const uint32_t *cnt;
    uint32_t cnt_words;
    const uint32_t *view[HTT_STATS_HWQ_VIEWS];
    uint32_t view_words[HTT_STATS_HWQ_VIEWS];
};
/* The counter TLV, then the views in the order of kinds (n of them);
 * false when one does not fit (the earlier ones stay). */
bool htt_stats_hwq_tlvs(const htt_stats_sink *sink, uint32_t pdev_field, uint32_t queue, const htt_stats_hwq_words &w,
                        const uint8_t *kinds, uint32_t n);
/* Every queue of the mask in ascending order through src(ctx, queue, out);
 * false when a TLV did not fit or the mask names a queue beyond the last
 * (the queues before it are in). */
typedef void (*htt_stats_hwq_src_fn)(void *ctx, uint32_t queue, htt_stats_hwq_words *out);
bool htt_stats_hwq_walk(const htt_stats_sink *sink, uint32_t pdev_field, uint32_t mask, uint32_t queues,
                        htt_stats_hwq_src_fn src, void *ctx, const uint8_t *kinds, uint32_t n);

/* ---- per-index records (type 22) ----------------------------------------------------------- */

#define HTT_STATS_TAG_INDEX_REC 80u
#define HTT_STATS_LEN_INDEX_REC 664u
/* The record's TLV with the kind in its first payload word: the payload,
 * or null when it does not fit. */
uint8_t *htt_stats_index_rec_open(const htt_stats_sink *sink, uint32_t kind);
/* The request's choice of one index: parameter 0 bit 0 set and bits 1-8
 * below 255 name it; else every index. */
struct htt_stats_index_sel {
    bool one;
    uint32_t idx;
};
htt_stats_index_sel htt_stats_index_selector(uint32_t param0);

/* ---- SFM records (type 16) ------------------------------------------------------------------ */

#define HTT_STATS_TAG_SFM_SUMMARY 26u
#define HTT_STATS_LEN_SFM_SUMMARY 20u
#define HTT_STATS_TAG_SFM_CLIENT 42u
#define HTT_STATS_LEN_SFM_CLIENT 28u
#define HTT_STATS_SFM_CLIENT_WORDS 5u
#define HTT_STATS_TAG_SFM_USERS 41u
#define HTT_STATS_TAG_NAME 5u
bool htt_stats_sfm_summary_tlv(const htt_stats_sink *sink, uint32_t pdev_field, const uint32_t words[3],
                               uint32_t clients);
/* The client TLV and, with users, its users TLV right after it, reserved
 * together so that both go or neither. */
bool htt_stats_sfm_client_tlvs(const htt_stats_sink *sink, uint32_t index, const uint32_t words[5],
                               const uint32_t *users, uint32_t nusers, bool with_users);
/* The name TLV of len bytes (NUL included). */
bool htt_stats_name_tlv(const htt_stats_sink *sink, const char *name, uint32_t len);
