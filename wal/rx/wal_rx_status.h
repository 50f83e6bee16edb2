/*
 * Receive status of a pdev: the MAC's per-PPDU status buffers, the status
 * ring on which it reports each filled buffer, the reaping of that ring
 * (the status interrupt's deferred handler with its budget, "WLAN BE"
 * signal 0, the reap loop), the walk over one PPDU's TLVs into the
 * per-PPDU record, and the posting of the buffers again with their
 * sequence window.
 *
 * The receive attach creates the status context (wal_rx_status_attach)
 * over the firmware buffer ring's 2048-byte buffers (source ring 0, the
 * status-buffer ring the MAC fills in posting order) and the status ring
 * (MAC 0's is programmed for the receive DMA; its tail is published in
 * WAL_RX_STATUS_TAIL_REG).  The buffers form a list in the order the MAC
 * fills them; a completed PPDU moves its buffers from the list's front to
 * its back, reaps one ring entry per buffer and hands the buffers to the
 * peer receive events, which give them back to the posting.
 *
 * Concurrency: everything runs on "WLAN BE", the owner of the pdev's
 * receive status (the interrupt's signal, the reap loop's callers, message
 * 0); no lock is taken.  Everything the MAC wrote (TLV tags, lengths, user
 * indexes, container contents, fill words, ring entries) is checked
 * before it is used: a malformed stream ends its PPDU with its outcome,
 * recycled buffers and reaped entries, never a stop or a read past a
 * buffer.
 *
 * A first buffer the MAC has not written is told apart from a stale one:
 * while the status ring holds no entry for it, or the next buffer is not
 * written either and no entry waits, the call returns without consuming
 * anything; a buffer without header whose successor is not written
 * either while entries wait is stale and dropped (outcome 9).  With the
 * debug keep option a dropped buffer stays aside, unposted and unreset,
 * until the next PPDU begins.
 *
 * What is not done here: the PHY decode (wal_rc_rx_rate_decode), the
 * per-user station updates, uplink trigger processing, the hang check
 * and the host-facing ring mirroring.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "types/fw_build_cfg.h"
#include "wal/wal_rx_phy_decode.h"
#include "whal/whal_sring.h"

struct wal_pdev;
struct wal_peer;

#define WAL_RX_STAT_BUFS 64u /* status buffers (a power of two) */
#define WAL_RX_STAT_BUF_LEN 2048u
#define WAL_RX_STAT_ENTRY_BYTES 8u
#define WAL_RX_STAT_BUDGET 64u /* PPDUs per interrupt run */
#define WAL_RX_STAT_REAP_ROUNDS 64u
#define WAL_RX_STAT_RESUME_RUNS 4u /* interrupt runs of a resume */
#define WAL_RX_STAT_THRESH_MAX 63u
#define WAL_RX_STAT_OUTCOMES 16u
#define WAL_RX_PPDU_USERS 4u /* uplink users: user-information entries and power reports */
#define WAL_RX_MPDU_TBL_ENTRIES 16u
#define WAL_RX_MPDU_SLOTS 32u
#define WAL_RX_PHYERR_ROWS 43u
/* The posting window: at most the 64 bits of its bitmap. */
#define WAL_RX_SEQ_WIN_MAX 64u
/* Debug trace event of a buffer the recovery posts again. */
#define WAL_RX_RECOVERY_TRACE_EVT 27u
/* The status interrupt (cmnos id) and its signal on "WLAN BE". */
#define WAL_RX_STATUS_INTR 9u
#define WAL_RX_STATUS_SIG 0u
/* "WLAN BE" message 0: status buffers returned. */
#define WAL_RX_STATUS_BUF_RETURN_MSG 0u
/* MAC 0's status ring: the receive DMA's register group and the register
 * the firmware publishes its tail in. */
#define WAL_RX_STATUS_GROUP LRING_RX_STATUS_GROUP
#define WAL_RX_STATUS_TAIL_REG LRING_RX_STATUS_TAIL_REG
/* The MAC's receive interrupt registers the interrupt snapshots. */
#define WAL_RX_INTR_SNAP_MAC0 DMAC_WLAN_RX_INTR_SNAP(0)
#define WAL_RX_INTR_SNAP_MAC1 DMAC_WLAN_RX_INTR_SNAP(1)
/* The latency profile point of one PPDU. */
#define WAL_RX_STATUS_LATENCY_POINT 86u
/* Debug slots of the keep option. */
#define WAL_RX_STALE_KEEP 4u
/* Debug trace codes of a completed PPDU: the status ring ran empty, an
 * outcome other than 1, and every PPDU. */
#define WAL_RX_TRACE_RING_EMPTY 0xF0004u
#define WAL_RX_TRACE_OUTCOME 0x100004u
#define WAL_RX_TRACE_PPDU 0x60004u

/* Configuration byte bits. */
#define WAL_RX_STAT_CFG_SUSPENDED 0x01u
#define WAL_RX_STAT_CFG_RECYCLE 0x10u

/* Results of wal_rx_status_intr_process and wal_rx_status_dsr. */
#define WAL_RX_STATUS_MORE 24u
#define WAL_RX_STATUS_DSR_MORE 2u

/* Outcomes of a PPDU (rows of the outcome table). */
#define WAL_RX_PPDU_OK 1u
#define WAL_RX_PPDU_HDR_FAIL 2u
#define WAL_RX_PPDU_NO_START 3u
#define WAL_RX_PPDU_NO_CONTAINER 4u
#define WAL_RX_PPDU_SHORT 5u
#define WAL_RX_PPDU_MALFORMED 8u
#define WAL_RX_PPDU_STALE 9u
#define WAL_RX_PPDU_NO_BUF 11u
#define WAL_RX_PPDU_PHY_ERR 12u
#define WAL_RX_PPDU_LEFTOVER 13u
/* Reasons of a call that consumed nothing. */
#define WAL_RX_REASON_NOT_WRITTEN 16u
#define WAL_RX_REASON_NOT_READY 17u
#define WAL_RX_REASON_HDR_WAIT 18u

/* Record flag bits. */
#define WAL_RX_PF_HDR 0x001u
#define WAL_RX_PF_START 0x002u
#define WAL_RX_PF_USER 0x004u
#define WAL_RX_PF_CONTAINER 0x010u
#define WAL_RX_PF_END 0x020u
#define WAL_RX_PF_CONTINUES 0x040u
#define WAL_RX_PF_REFILL_EMPTY 0x080u
#define WAL_RX_PF_T103 0x100u
#define WAL_RX_PF_MALFORMED 0x200u
#define WAL_RX_PHY_ERR_NONE 0xFFu

/* A status buffer that carries an MSDU of the firmware receive ring: its
 * header, then the data offset; the posting writes the buffer's sequence
 * number at data offset - 8 and its node's address at - 4. */
#define WAL_RX_BUF_HDR_LEN 104u
#define WAL_RX_BUF_DATA_OFF 16u

/* One status buffer of the list. */
struct wal_rx_stat_node {
    wal_rx_stat_node *next;
    uint8_t *buf;    /* WAL_RX_STAT_BUF_LEN bytes */
    uint32_t seq;    /* sequence number of its last posting */
    uint32_t state;  /* 2 posted; bit 12 returned by message 0 */
    uint8_t posted;  /* on the refill ring */
    uint8_t waiting; /* on the waiting list of the posting */
    uint8_t unlinked; /* taken off the list by the firmware receive ring */
    wal_rx_stat_node *wnext;
};

struct wal_rx_ppdu_user {
    uint16_t ppdu_id;
    uint16_t sw_peer_id;
    uint16_t flags_a;
    uint16_t flags_b;
    uint8_t valid;
    uint8_t user_index;
    uint16_t fc_field;
    uint16_t seq_ctrl;
    uint16_t qos_control_field;
    uint32_t ht_control_field;
    uint32_t mpdu_counts; /* bits 14-22 rx_mpdu_ok, 23-31 rx_mpdu_fail */
    uint16_t rate;        /* bits 0-3 MCS, 4-6 NSS, 7-9 bandwidth, 10 LDPC */
    uint32_t ul_rate_info;
    uint32_t rx_mpdu_bytes_count;
    uint32_t received_psdu_ok_bytes;
    uint16_t qos_data_tid_bitmap;
    uint32_t ru_size_idx; /* of an uplink trigger-based user */
    uint8_t ru_start_idx;
    uint16_t qos_data_tid_eosp_bitmap; /* TIDs whose QoS Control carries a Queue Size */
    uint8_t qsize[8];                  /* Queue Size byte of each TID 0-7 */
    uint32_t ht_control_null_field;    /* the HT Control of a QoS-Null of the PSDU */
    uint32_t null_delims;
    uint32_t word96;      /* bits 19-22: 1 or 2 when no trigger descriptor applies */
    uint16_t msdu_cnt[4]; /* the four MSDU counters; [3] tcp_ack_msdu_cnt */
    uint16_t resp_info;   /* the word at TLV offset 100 shifted right by 2 */
    uint8_t fw_field;     /* bits 21-24 of the word at TLV offset 20 */
};
/* Validity flag bits of a user. */
#define WAL_RX_UV_FC 0x01u
#define WAL_RX_UV_QOS 0x02u
#define WAL_RX_UV_HT 0x04u
#define WAL_RX_UV_HT_NULL 0x08u
#define WAL_RX_UV_TRIG_RESP 0x20u
inline uint32_t wal_rx_user_mpdu_ok(const wal_rx_ppdu_user *u) { return (u->mpdu_counts >> 14) & 0x1FFu; }
inline uint32_t wal_rx_user_mpdu_fail(const wal_rx_ppdu_user *u) { return (u->mpdu_counts >> 23) & 0x1FFu; }

/* The power-report block of a PPDU (34 bytes, copied whole). */
struct wal_rx_power_report {
    int16_t min_total_gain;
    uint8_t raw[WAL_RX_PPDU_USERS][4];    /* per user, per stream */
    uint8_t final_[WAL_RX_PPDU_USERS][4]; /* wal_ul_power_calc of raw */
};
static_assert(sizeof(wal_rx_power_report) == 34, "the power-report block is 34 bytes");

/* The per-PPDU record; zeroed after each PPDU. */
struct wal_rx_ppdu_status {
    wal_rx_stat_node *resume;
    wal_rx_stat_node *last;
    uint16_t flags_a_or;
    uint16_t flags_b_or;
    uint32_t attempt;
    uint8_t num_bufs;
    uint8_t users_done;
    uint16_t ppdu_id;
    uint32_t ppdu_dur_us;
    uint32_t flags;
    int8_t comb_rssi;
    uint64_t ppdu_timestamp;
    uint32_t chain_rssi[4];
    uint32_t phy_err_code;
    uint32_t t103[2];
    uint16_t phy_flags;
    uint8_t loc_info[112];
    uint8_t reception_kind;
    uint32_t bw;
    uint32_t rate_kbps;
    /* The decoded rate as a rate-table code (CCK, OFDM, HT and VHT
     * single-user PPDUs; WAL_RATE_NONE for any other). */
    uint16_t rate_code;
    int8_t rssi;
    uint8_t rssi_pad;
    uint8_t reception_type;
    uint8_t mpdu_tbl[WAL_RX_STATUS_USERS][WAL_RX_MPDU_TBL_ENTRIES][16];
    uint8_t mpdu_cnt[WAL_RX_STATUS_USERS];
    uint16_t mpdu_rec_cnt;
    uint8_t n310;
    uint8_t c310[4][40];
    uint16_t t126;
    uint8_t t461[24];
    uint32_t start_word;
    wal_rx_ppdu_user users[WAL_RX_STATUS_USERS];
    wal_peer *peers[WAL_RX_STATUS_USERS];
    uint8_t n_users;   /* users collected */
    uint8_t user_mask; /* bit per user record filled */
    uint64_t t_begin;
    uint64_t t_parse;
    /* The PPDU's last status buffer, where the PHY decode finds its TLVs. */
    const uint8_t *tlv_buf;
    /* PHY signalling of a VHT MU-MIMO PPDU. */
    uint8_t vht_group_id;
    uint32_t vht_sig_a[2];
    uint32_t vht_sig_b;
    /* The uplink common information (TLV 126) and the power reports. */
    wal_rx_power_report power;
    uint8_t rx_chain_mask;
    uint16_t ul_common_word;
    /* The occupied 20 MHz subchannels of an EHT PPDU (TLV 126), valid
     * when phy_flags bits 14-15 hold 1. */
    uint16_t subchan_bitmap;
    /* The ranging-NDP indication of TLV 101 (bit 31 of its value word 16),
     * taken when TLV 119 marks the PPDU (bit 6 of its eighth byte). */
    uint8_t ranging_ndp;
    uint8_t rssi_seen; /* the container carried TLV 100 */
    uint8_t t101_seen;
    uint32_t t101_word;
};

/* One row of the outcome table. */
struct wal_rx_outcome_row {
    uint64_t ms;
    uint32_t bufs;
};

/* A 16-byte slot of the MPDU-information ring. */
struct wal_rx_mpdu_slot {
    uint32_t kind;
    uint32_t key;
    uint32_t word;
    uint16_t f0;
    uint16_t f1;
};

/* The receive-status context of a pdev. */
struct wal_rx_status_ctx {
    wal_pdev *pdev;
    whal_sring ring; /* the status ring: the MAC produces, the firmware consumes */
    void *ring_mem;
    wal_rx_stat_node nodes[WAL_RX_STAT_BUFS];
    uint16_t num_bufs; /* buffers of the list */
    wal_rx_stat_node *head;
    wal_rx_stat_node *tail;
    wal_rx_ppdu_status rec;
    wal_rx_outcome_row outcomes[WAL_RX_STAT_OUTCOMES];
    uint32_t total_bufs;
    uint32_t pending_reaps;
    uint32_t reap_failures;
    uint8_t thresh;
    uint8_t cfg;
    uint8_t budget;
    uint8_t last_outcome;
    uint32_t intr_count;
    uint32_t intr_ms;
    uint32_t intr_susp_count;
    uint32_t intr_susp_ms;
    uint32_t intr_snap;
    uint16_t last_ppdu_id;
    uint16_t last_t126;
    uint32_t flow_defers;
    uint32_t flow_skips;
    uint32_t ring_empty;
    uint32_t malformed_users; /* user-indexed TLVs with an index of 4 or more */
    uint32_t reaped_entries;
    /* The debug keep option: stale buffers kept aside (off the list,
     * unposted) until the next PPDU begins; the resets of kept buffers. */
    uint8_t dbg_keep;
    uint8_t n_kept;
    wal_rx_stat_node *kept[WAL_RX_STALE_KEEP];
    wal_rx_stat_node *keep_pending;
    uint32_t stale_resets;
    uint32_t ranging_ndps; /* PPDUs with the ranging-NDP indication */
    /* The posting: the refill ring (source ring 0), the waiting list and
     * the sequence window. */
    whal_sring *refill;
    wal_rx_stat_node *wait_head;
    wal_rx_stat_node *wait_tail;
    uint8_t announced;
    uint8_t post_enabled;
    uint8_t post_blocked; /* bit 0 suspended, bit 1 stopping */
    uint16_t win_n;
    uint32_t next_seq;
    uint32_t oldest;
    uint64_t bitmap;
    wal_rx_stat_node *slots[2 * WAL_RX_SEQ_WIN_MAX];
    uint8_t wr_idx;
    uint8_t rd_idx;
    uint32_t dup_returns;
    uint32_t outside_returns;
    uint32_t slot_mismatch;
    uint32_t posts;
    uint32_t post_failures;
    uint32_t last_post_ms;
    uint32_t recovered; /* buffers posted again by the ring reset's recovery */
    /* The MPDU-information ring. */
    wal_rx_mpdu_slot mpdu_ring[WAL_RX_MPDU_SLOTS];
    uint32_t mpdu_head;
    uint32_t mpdu_tail;
    uint32_t mpdu_overflow;
    /* What the pdev statistics keep of the last PPDU. */
    int8_t pdev_rssi;
    int8_t pdev_chain_rssi[4][4];
    uint32_t ppdus;
};

/* Soc-wide receive counters the status feeds. */
struct wal_rx_soc_status_stats {
    uint32_t phyerr_hist[WAL_RX_PHYERR_ROWS];
    uint32_t phyerr_total;
    uint32_t ppdus;
    uint32_t bufs;
    uint32_t last_ppdu_ms;
    uint32_t kind_ppdus[2];
    uint32_t progress[3];
    uint32_t underruns;
    uint32_t posted;
    uint32_t returned;
    wal_rx_phy_stats phy; /* the PHY decode's histograms */
};
wal_rx_soc_status_stats *wal_rx_soc_status_stats_get(void);

/* Creates the pdev's status context over the buffer ring's buffers; null
 * when the buffer ring is missing or its geometry is not one entry per
 * buffer. */
wal_rx_status_ctx *wal_rx_status_attach(wal_pdev *pdev);
wal_rx_status_ctx *wal_rx_status_ctx_of(wal_pdev *pdev);

/* The reap loop (up to 64 PPDUs, then the pending ring reaps). */
void wal_rx_status_reap(wal_pdev *pdev);
/* The interrupt work: WAL_RX_STATUS_MORE when the budget ran out with
 * PPDUs waiting, 0 when the status ran dry. */
uint32_t wal_rx_status_intr_process(wal_pdev *pdev);
/* The resume of the status processing: reaps what the MAC wrote while it
 * was suspended (WAL_RX_STAT_RESUME_RUNS interrupt runs at most, then the
 * status interrupt is raised for the rest); nothing while suspended. */
void wal_rx_status_resume_reap(wal_pdev *pdev);
/* The status interrupt's deferred handler: WAL_RX_STATUS_DSR_MORE when
 * work is left, 0 otherwise. */
uint32_t wal_rx_status_dsr(wal_pdev *pdev);
/* "WLAN BE" signal 0 (argument: the pdev, null for the soc's first). */
uint32_t wal_rx_status_sig(void *arg);
/* The status of at most one PPDU: 1 when processing may go on at once,
 * 0 otherwise. */
uint32_t rx_process_recv_status(wal_pdev *pdev);
/* 0 when status work is waiting, 1 otherwise (need bit 0: the status
 * ring, need bit 1: the refill ring; check bit 0: the firmware receive
 * ring). */
uint32_t wal_rx_status_ring_ready(wal_pdev *pdev, uint32_t need, uint32_t check);
uint32_t wal_rx_status_more(wal_pdev *pdev);
void wal_rx_status_buf_inval(uint8_t *buf);
void wal_rx_status_hdr_inval(uint8_t *buf);
int32_t wal_rx_status_hdr_check(const uint8_t *buf);

/* Takes a buffer the firmware receive ring holds off the list; the
 * posting links it at the list's back again.  False when it is not on
 * the list. */
bool wal_rx_status_buf_unlink(wal_rx_status_ctx *ctx, wal_rx_stat_node *n);
/* The node of a buffer's address, or null. */
wal_rx_stat_node *wal_rx_status_node_of(wal_rx_status_ctx *ctx, const uint8_t *buf);

/* Appends the list (linked through wnext, or none) to the waiting
 * buffers and posts every waiting buffer the window has room for; the
 * excess keeps waiting. */
void wal_rx_status_buf_post(wal_rx_status_ctx *ctx, wal_rx_stat_node *list);
/* Mode 0: 0 when the returned buffer b of sequence seq is accepted, 1
 * when rejected (outside the window, another buffer in its slot, or a
 * duplicate).  Mode 1 (the receive ring reset; seq and b unused): every
 * buffer posted but not returned is logged, taken back and posted again
 * with a new sequence number; 0.  Other modes are refused with 1. */
uint32_t wal_rx_status_buf_seq_check(wal_rx_status_ctx *ctx, uint32_t seq, const wal_rx_stat_node *b, uint32_t mode);
/* Sets the window (bounded by the bitmap) and its position (tests,
 * dumps); the slots are cleared. */
void wal_rx_status_window_set(wal_rx_status_ctx *ctx, uint16_t n, uint32_t oldest);
/* "WLAN BE" message 0 (data form: {pdev, count, the chain's first node}). */
struct wal_rx_status_buf_return {
    wal_pdev *pdev;
    uint32_t count;
    wal_rx_stat_node *chain; /* linked through wnext */
};
void wal_rx_status_buf_return_msg(void *arg, void *payload, uint16_t len);

/* The ring pointers (head << 16 | tail) of a traced ring (table 1 the
 * refill ring table, ring 0 or 1; table 0 none traced), with their
 * hardware-tracer records; 0 when the ring is not traced. */
uint32_t wal_rx_ring_ptr_trace(wal_pdev *pdev, uint32_t table, uint32_t ring);
void wal_rx_ring_ptr_trace_record(wal_pdev *pdev, uint32_t code, uint32_t value);
/* The tag-279 TLV of the buffer, counting a PPDU in the soc statistics
 * when it is of the counted kind; null without one. */
const uint8_t *wal_rx_ppdu_kind_stats(wal_pdev *pdev, const uint8_t *buf);
/* With the debug snapshot on, keeps the second progress word. */
void wal_rx_progress_snapshot(wal_pdev *pdev);
extern uint8_t wal_rx_progress_snapshot_on;

/* Resets every buffer the debug keep option kept aside, counting each,
 * and gives them back to the posting. */
void wal_rx_stale_buf_reset(wal_rx_status_ctx *ctx);
/* A 24-byte debug trace record of the status: {argument, time in us
 * (u64), buffer address, word, MAC}. */
void wal_rx_status_trace(wal_rx_status_ctx *ctx, uint32_t code, uint32_t arg, const uint8_t *buf, uint32_t word);

/* The sw_peer_id of an address-search index (0xFFFF when unknown). */
uint16_t wal_rx_ast_to_sw_peer_id(uint32_t index);
