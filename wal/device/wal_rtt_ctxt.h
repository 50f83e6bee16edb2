/*
 * The WAL's fine timing measurement (RTT) state: the soc's one
 * measurement context, the per-pdev record, the double-buffered report
 * area in which measurement reports for the host are built, the sample
 * list with the distance it gives, the two saved-burst slots and the
 * hand-over of receive indications to the MAC's "WLAN RT0" (message 38).
 *
 * The ranging offload layer drives a measurement: _wal_rtt_ctxt_init, the
 * frames and their records, then wal_rtt_ctxt_clean.  A streamed report is
 * built as TLVs (header word (tag << 16) | length, the length counting the
 * header) in the current 2048-byte half of the report area; a record that
 * does not fit any more flushes the half to the report callback with
 * more-follows 1 and goes on in the other half from offset 40.
 *
 * The context has no lock: the offload layer, the transmit completion and
 * "WLAN RT0" call in on their threads, as the measurement sequence orders
 * them.  What the offload layer asks for is checked: a record larger than
 * a half gives no buffer, a sample out of range is not recorded, a full
 * message queue drops the indication and counts it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "wal/wal_cfir.h"

struct wal_pdev;
struct wal_soc;

/* ---- sizes ----------------------------------------------------------------------------- */

#define WAL_RTT_REPORT_AREA_BYTES 4096u
#define WAL_RTT_REPORT_HALF_BYTES 2048u
#define WAL_RTT_REPORT_START 12u      /* the sender's headers go before it */
#define WAL_RTT_REPORT_CONT_START 40u /* records of a continuation half */
#define WAL_RTT_REPORT_MAX_RECORD (WAL_RTT_REPORT_HALF_BYTES - WAL_RTT_REPORT_CONT_START)
#define WAL_RTT_MAX_SAMPLES 31u
#define WAL_RTT_MIN_RTT_PS (-150000)
#define WAL_RTT_PEER_HDR_BYTES 44u
#define WAL_RTT_FRAME_REC_BYTES 64u
#define WAL_RTT_BURST_SLOTS 2u
#define WAL_RTT_DEBUG_COUNTERS 8u
#define WAL_RTT_IND_MSG_ID 38u
#define WAL_RTT_IND_MSG_BYTES 20u
#define WAL_RTT_FTM_PARAMS_BYTES 11u
#define WAL_RTT_TM_BODY_BYTES 20u
#define WAL_RTT_TX_POOL_BUFS 2u
#define WAL_RTT_TX_BUF_BYTES 144u
#define WAL_RTT_11AZ_BUFS 8u
#define WAL_RTT_11AZ_BUF_BYTES 248u

/* TLV tags and their fixed header words. */
#define WAL_RTT_TLV(tag, len) (((uint32_t)(tag) << 16) | (uint32_t)(len))
#define WAL_RTT_TAG_LIST_START 0x10u
#define WAL_RTT_TAG_LIST_END 0x11u
#define WAL_RTT_TAG_IE 0x12u
#define WAL_RTT_TAG_VALUE 0x13u
#define WAL_RTT_TAG_FIXED 0x21u
#define WAL_RTT_TAG_REPORT 0x29u
#define WAL_RTT_TAG_PEER 0x2au
#define WAL_RTT_TAG_FRAME 0x2bu
/* The measurement kind of a two-sided session in a peer's report header. */
#define WAL_RTT_PEER_A_TWO_SIDED 3u

/* Indices of debug_cnt. */
enum {
    WAL_RTT_CNT_RXOFLD_UNDER = 0,
    WAL_RTT_CNT_RXOFLD_ALLOC,
    WAL_RTT_CNT_RXIND_UNDER,
    WAL_RTT_CNT_RXIND_ALLOC,
    WAL_RTT_CNT_RXOFLD_DROP,
    WAL_RTT_CNT_RXIND_DROP,
    WAL_RTT_CNT_TM_RX_COMP,
};

/* Context flags. */
#define WAL_RTT_F_HT_VHT_ACK 0x01u
#define WAL_RTT_F_TOLMAR 0x02u
#define WAL_RTT_F_TM_DONE 0x08u
#define WAL_RTT_F_IE_ADDED 0x10u

/* Frame flags of the last timing-measurement frame. */
#define WAL_RTT_FF_FTM_PARAMS 0x01u
#define WAL_RTT_FF_EXT 0x02u

/* Acknowledgement modes. */
#define WAL_RTT_ACK_NORMAL 0u
#define WAL_RTT_ACK_FORCE_LEGACY 1u
#define WAL_RTT_ACK_HT_VHT 2u

/* The report callback: (argument, 1 = more follows, half, report length). */
typedef void (*wal_rtt_report_cb)(void *arg, uint32_t more, uint8_t *half, uint32_t len);
/* The timing-measurement indication callback: (argument, report length,
 * flags, parameters element or null, extension word, receive word). */
typedef void (*wal_rtt_ind_cb)(void *arg, uint32_t len, uint32_t flags, const uint8_t *params, uint32_t ext,
                               uint32_t rx_word);
typedef void (*wal_rtt_az_status_cb)(void *arg, uint32_t id, void *data);

struct rtt_sample {
    int32_t rtt_ps;
    uint8_t bw; /* bits 0-1 tx_bw, bits 2-3 rx_bw (codes 0 to 3) */
    uint8_t tx_ch_idx;
    uint8_t rx_ch_idx;
    uint8_t pad;
};

struct rtt_burst_save {
    uint64_t t1, t2, t3, t4;
    uint8_t expect_token;
    uint8_t ftms_per_burst;
    uint8_t flags;
    uint8_t ack_mode;
    uint8_t num_bursts_exp;
    uint8_t extra;
    uint16_t burst_idx;
    uint8_t in_use;
    uint8_t pad[7];
};
static_assert(sizeof(rtt_burst_save) == 48, "a saved burst is 48 bytes");

struct wal_rtt_ack_rec;

/* A ranging peer of the 802.11az part: what the receive path gives it of
 * each PPDU the peer sent. */
#define WAL_RTT_PEER_ENTRIES 8u
#define WAL_RTT_LOC_INFO_BYTES 112u
#define WAL_RTT_T461_BYTES 24u
#define WAL_RTT_PE_LOC 0x01u       /* location information copied */
#define WAL_RTT_PE_PHY_B1 0x02u    /* PHY flag bit 1 of the PPDU */
#define WAL_RTT_PE_LOC_VALID 0x04u /* location_info_valid of the PPDU */
#define WAL_RTT_PE_COPIED 0x08u
#define WAL_RTT_PE_RSSI 0x10u
struct rtt_peer_entry {
    uint8_t mac[6];
    uint8_t used;
    uint8_t pad;
    uint32_t flags;
    uint8_t loc_info[WAL_RTT_LOC_INFO_BYTES];
    uint8_t t461[WAL_RTT_T461_BYTES];
};

struct rtt_ctxt {
    /* the last timing-measurement frame */
    uint8_t tm_body[WAL_RTT_TM_BODY_BYTES];
    uint8_t rx_chain;
    uint8_t frame_flags;
    void *pending_frame; /* from rtt_rx_ofld_pool */
    void *pending_ind;   /* from rtt_rx_pool */
    uint8_t ftm_params[WAL_RTT_FTM_PARAMS_BYTES];
    uint64_t t1, t2, t3, t4; /* picoseconds */
    uint32_t debug_flags;
    uint16_t debug_cnt[WAL_RTT_DEBUG_COUNTERS];
    /* the report area */
    uint8_t *cur_buf;
    uint8_t *work_area; /* the second 4096-byte area */
    uint8_t *alloc_buff;
    uint16_t max_buff_len;
    uint8_t cur_idx;
    uint8_t *wr;
    uint8_t *peer_head;
    void *cb_arg;
    uint8_t cont;
    uint8_t add_ie_data; /* a per-peer header whose frame list is not open */
    uint8_t **report_desc;
    uint8_t self_mac[6];
    uint8_t peer_mac[6];
    uint16_t tod_err, toa_err;
    uint8_t meas_count;
    int64_t rtt_sum;
    uint8_t sample_count;
    rtt_sample samples[WAL_RTT_MAX_SAMPLES];
    uint8_t expect_token;
    uint32_t report_type;
    uint8_t ack_mode;
    uint8_t flags;
    wal_rtt_ind_cb ind_cb;
    wal_rtt_report_cb report_cb;
    uint16_t freq;
    uint8_t ftms_per_burst;
    uint32_t ext_word;
    uint32_t start_ms;
    uint16_t num_frms_rx;
    uint8_t retry_after;
    uint8_t extra;
    uint8_t num_bursts_exp;
    uint16_t burst_idx;
    uint32_t start_ts;
    uint8_t last_dialog_token;
    uint8_t last_follow_token;
    uint8_t saved_rate[64];
    /* The chains (transmit, receive) the MAC ranged on when the exchange
     * saved_rate describes was taken: its sample is that chain's. */
    uint8_t saved_chain[2];
    /* one-frame reports */
    wal_rtt_ack_rec *null_rec;
    wal_rtt_ack_rec *tm_rec;
    uint32_t one_frame_len;
    uint8_t one_frame_kind;
    /* The received FTM whose one-frame report waits for its
     * acknowledgement's departure was its burst's last (dialog token 0):
     * the report's hand-over carries the mark. */
    uint8_t one_frame_last;
    uint8_t resp_kind;
    uint8_t resp_type;
    uint8_t cfr_pending;
    uint64_t cfr_addr;
    /* The CFR ring's commit index when the frame whose capture is awaited
     * was sent (cfr_from_set): its capture is fed at or after it. */
    uint32_t cfr_from;
    uint8_t cfr_from_set;
    uint16_t no_meas_frames;
    wal_rtt_az_status_cb az_status_cb;
    /* counted rejections of what came from the air or the MAC */
    uint32_t rx_bad;
    /* the 802.11az part's peer table */
    rtt_peer_entry peers[WAL_RTT_PEER_ENTRIES];
    /* the 802.11az sounding sequences (wal_rtt_11az.cpp) */
    struct rtt_11az_ctxt *az;
};

/* The per-pdev record: at the same time the pdev's RTT capture request
 * (its low configuration byte is the RTT frame state). */
struct rtt_pdev_ctxt {
    wal_cfir_req req;
    wal_pdev *pdev;
    rtt_ctxt *ctxt;
};

struct rtt_psoc_handle {
    rtt_ctxt *ctxt;
};

/* Message 38, 20 bytes on the 32-bit target. */
struct wal_rtt_rx_ind_msg {
    uint32_t id;
    uint8_t s_thr;
    uint8_t pad[3];
    wal_pdev *pdev;
    void *data;
    uint16_t sw_peer_id;
    uint8_t a, b;
};
static_assert(sizeof(void *) != 4 || sizeof(wal_rtt_rx_ind_msg) == WAL_RTT_IND_MSG_BYTES, "message 38 size");

/* ---- attach and set-up ------------------------------------------------------------------ */

/* Soc attach: the context, its pools, work buffers and report area. */
void _wal_rtt_psoc_init(wal_soc *soc);
rtt_psoc_handle *wal_rtt_psoc_handle_get(void);
/* Pdev attach: the pdev record, registered as a capture request; 0. */
uint32_t _wal_rtt_attach(wal_pdev *pdev);
rtt_pdev_ctxt *wal_rtt_pdev_ctxt_get(const wal_pdev *pdev);
rtt_ctxt *wal_rtt_ctxt_get(const wal_pdev *pdev);
/* WLAN module init: the callbacks, the first half as current buffer
 * (written into *report_desc when given). */
void _wal_rtt_init(wal_pdev *pdev, wal_rtt_ind_cb indication_cb, wal_rtt_report_cb report_cb, void *cb_arg,
                   uint8_t **report_desc, wal_rtt_az_status_cb az_status_cb);
void _wal_rtt_ctxt_init(wal_pdev *pdev, const uint8_t *peer_mac, const uint8_t *self_mac, uint32_t report_type,
                        uint16_t freq, uint32_t is_tolmar, uint32_t ack_mode, uint8_t ftms_per_burst);
void wal_rtt_set_start_ts(rtt_ctxt *ctxt);
void wal_rtt_ctxt_clean(wal_pdev *pdev);
/* Clears the measurement state: timestamps, counts and samples. */
void wal_rtt_clear_measurement(rtt_ctxt *ctxt);
/* Words 4 to 7 of the current per-peer header from the context. */
void wal_rtt_peer_head_refresh(rtt_ctxt *ctxt);
void wal_rtt_resp_frame_recover(wal_pdev *pdev);

/* ---- saved bursts ----------------------------------------------------------------------- */

/* 0 and the slot taken, or 1 when both are in use. */
uint32_t wal_rtt_save_burst_params(wal_pdev *pdev, uint32_t *slot);
void wal_rtt_restore_burst_params(wal_pdev *pdev, uint32_t slot);
void wal_rtt_free_burst_params(uint32_t slot);

/* ---- receive indications ---------------------------------------------------------------- */

void wal_rtt_deliver_rx_ind(wal_pdev *pdev, uint32_t id, uint16_t sw_peer_id, uint8_t a, uint8_t b, void *data);
/* Message 38 on "WLAN RT0". */
void _wal_rtt_mt_cb(void *arg, void *payload, uint16_t length);
/* The 802.11az sequence statuses (ids 2 to 4) go to the offload layer's
 * status callback (wal_rtt_11az.cpp): (argument, kind, status record). */
void rtt_11az_process_sequence_status(const wal_rtt_rx_ind_msg *m);
/* The pending frame with its receive indication: both buffers freed and
 * the completion counted. */
void wal_rtt_tm_rx_complete(wal_pdev *pdev);
/* 17 without arguments or for another command, 14 for command 1 without
 * its value, else 0. */
uint32_t wal_rtt_unit_test(rtt_ctxt *ctxt, uint32_t argc, const uint32_t *argv);

/* ---- the report buffer ------------------------------------------------------------------ */

uint32_t wal_rtt_report_len(const rtt_ctxt *ctxt);
/* n zeroed bytes at the write pointer, the half flushed first when they
 * do not fit; null when n exceeds WAL_RTT_REPORT_MAX_RECORD. */
uint8_t *_wal_rtt_get_buffer_ptr(rtt_ctxt *ctxt, uint32_t n);
void _wal_report_type2_buffer_init(wal_pdev *pdev, uint32_t value, uint32_t chan, uint32_t report_type);
void wal_report_type2_per_peer_report_buff_init(wal_pdev *pdev, const uint8_t *mac, uint32_t a, uint32_t b, uint32_t c);
/* Opens the current peer's frame list when still open (the location
 * elements TLV or its empty marker, then the list start). */
void wal_rtt_open_frame_list(rtt_ctxt *ctxt);
/* A 64-byte frame record counted in the per-peer header; null when the
 * report area refuses it. */
uint8_t *wal_rtt_frame_record(rtt_ctxt *ctxt);
void wal_report_type2_buffer_update_loop_info(wal_pdev *pdev);
void wal_rtt_update_last_meas(wal_pdev *pdev, uint32_t is_last_meas);
void _wal_report_type2_update_start_ts(wal_pdev *pdev);
void _wal_report_type2_buffer_done(wal_pdev *pdev);

/* ---- samples and distance --------------------------------------------------------------- */

void wal_rtt_add_sample(rtt_ctxt *ctxt, int32_t rtt_ps, uint32_t tx_bw, uint32_t rx_bw, uint32_t tx_ch_idx,
                        uint32_t rx_ch_idx);
/* The chains the MAC's ranging frames and self-generated responses use
 * now: the transmit and receive chain index of the MAC's chain record (0
 * and 0 without one). */
void wal_rtt_chain_now(wal_pdev *pdev, uint32_t *tx_ch_idx, uint32_t *rx_ch_idx);
/* The MAC ranges on chain chain_idx (transmit and receive) from its next
 * frame; WAL_RTT_CHAIN_RESET gives the chain back to the MAC's own
 * choice. */
#define WAL_RTT_CHAIN_RESET 0xFFFFFFFFu
void wal_rtt_set_chain(wal_pdev *pdev, uint32_t chain_idx);
/* 0 with *distance_cm, or -1 when no sample counts. */
int32_t rtt_compute_distance(rtt_ctxt *ctxt, uint32_t mode, int32_t *distance_cm);
uint32_t wal_rtt_pack_rssi(const int8_t rssi[4]);

/* ---- ranging peers and the location information of received PPDUs -------------------- */

/* The entry of mac, taken from the free ones when add is set; null when
 * there is none (or no room). */
rtt_peer_entry *wal_rtt_find_peer_entry(wal_pdev *pdev, const uint8_t *mac, uint32_t add);
/* loc_word0: the first word of the location information; only bits 2-3
 * of 1 or 2 copy it (with the 24 bytes of tag 461) into the entry. */
void wal_rx_loc_info_copy(uint32_t loc_word0, rtt_peer_entry *entry, uint32_t phy_flags, const uint8_t *loc_info,
                          const uint8_t *t461);
