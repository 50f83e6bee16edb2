/*
 * Uplink queue depths of the stations: per station and access category
 * (AC), the bytes a station still holds for uplink as it reports them in
 * HE BSR controls (HT Control, control ID 3) and in the Queue Size of its
 * QoS Control fields, the age of each report with its adaptive timeout,
 * the estimate of the largest uplink OFDMA PPDU the station fills without
 * padding, and its average MPDU length.  The scheduler reads the per-AC
 * values to choose basic and BSRP triggers.
 *
 * Driven by the per-user receive updates (wal_rx_user.cpp) on "WLAN BE":
 * wal_rx_ul_peer_stats_update once per user of each received PPDU.  A
 * partner link's queue depths arrive as inter-chip message 65 and are
 * applied by ul_mlo_proc_qdepth_params; "WLAN BE" message 115 runs the
 * debug fake queue depth on a timer of that thread.
 *
 * The records (peer_ul_state, and ul_tid_state per AC, attached to the
 * station's uplink TID of the AC) are kept here by sw_peer_id, each with
 * the WAL peer it belongs to: a record found with another peer is started
 * again.  A station whose sw_peer_id is past the table gets no uplink
 * statistics (counted).  Queue-depth words are plain 32-bit stores the
 * scheduler reads as a snapshot; flag words change only with atomic
 * single-bit operations.
 *
 * Everything a station or a partner image wrote (Queue Size bytes, A-Control
 * lists, the trigger descriptor's index and check byte, sw_peer_id, AC masks,
 * source link, timestamp) is bounded; what is refused is counted, never a
 * stop.  The trigger-list, smart-trigger and latency updates of the uplink
 * trigger tracking are called here; the multi-link send reaches a partner
 * link of this image directly and another image through the inter-chip
 * IPC.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_tid;
struct qcache_peer;
struct wal_rx_ppdu_status;
struct wal_tx_selfgen_desc;

#define WAL_RX_UL_ACS 4u
#define WAL_RX_UL_MAX_STA 512u /* sw_peer_ids with uplink records */
/* AC indexes of the per-AC arrays. */
#define WAL_RX_UL_AC_BE 0u
#define WAL_RX_UL_AC_BK 1u
#define WAL_RX_UL_AC_VI 2u
#define WAL_RX_UL_AC_VO 3u
/* "WLAN BE" message 115: the fake queue depth (payload {pdev index, enable}). */
#define WAL_RX_UL_FAKE_QDEPTH_MSG_ID 115u
/* Inter-chip message 65: a station's queue depths for a partner link. */
#define WAL_RX_UL_MLO_QDEPTH_MSG 65u
#define WAL_RX_UL_MLO_QDEPTH_LEN 56u
/* The queue-cache peer's second flags word: the station takes uplink triggers. */
#define QPEER_T_UL (1u << 4)

/* ul_resp_type values. */
#define UL_RESP_NONE 0u
#define UL_RESP_BASIC 1u
#define UL_RESP_MUBAR 3u
#define UL_RESP_BSRP 5u
#define UL_RESP_HIGH 8u
#define UL_RESP_HE 9u
#define UL_RESP_EHT 10u
#define UL_RESP_OTHER 11u

struct ul_tid_state {
    uint8_t stale_count;
    uint8_t sample_null; /* bits 0-3 sample_count, 4-7 null_resp_count */
    uint16_t avg_mpdu_len;
    uint16_t bsr_timeout; /* ms */
    int16_t sawf_ul_min_tput_cfg;
    uint16_t tput_kbps_sch_win;
    volatile uint32_t rx_bytes_acc;
    uint32_t implicit_start;
    uint32_t implicit_pair;
    uint32_t qsize_avg;
    wal_tid *tid;
    volatile uint32_t flags;
    uint32_t last_report_ms;
    uint32_t last_bsr_ms; /* the station's own last report: an unanswered BSRP leaves it */
    uint32_t qdepth_bytes_tid1;
    uint32_t qdepth_bytes_tid2;
    uint32_t bytes_ac;
    uint32_t fake_stamp_ms;
    uint32_t last_non_zero_qdepth_ts;
    /* ---- basic-trigger tracking (wal_rx_ul_trig.cpp) ---- */
    uint16_t sw_peer_id;
    uint8_t ac;
    uint8_t svc_class;            /* service-class index 1-15, 0 none */
    uint16_t service_interval_ms; /* 0: none */
    uint16_t pad;
    uint32_t byte_target; /* bytes the latency metric aims at */
    uint32_t buff_filling_interval_bytes;
    uint32_t buff_filling_word;
    alignas(8) uint64_t buffer_depletion_time; /* TSF us */
    alignas(8) uint64_t buff_filling_interval_us;
    alignas(8) volatile uint64_t last_deter_basic_trig_tstamp_us;
    ul_tid_state *list_next; /* the pdev's uplink trigger list */
};
/* ul_tid_state flags: the smart basic trigger's depletion measurement
 * (armed, depletion time valid), the smart basic trigger wanted, the
 * deterministic trigger (on, outstanding: set by the scheduler, recently
 * switched off); the TID is in implicit-uplink mode; it takes no place on
 * the uplink trigger list; it is on that list; the scheduler uses its
 * smart trigger. */
#define UL_TID_F_DEPL_ARMED (1u << 0)
#define UL_TID_F_DEPL_VALID (1u << 1)
#define UL_TID_F_SMART (1u << 2)
#define UL_TID_F_DETER_ON (1u << 7)
#define UL_TID_F_DETER_OUT (1u << 8)
#define UL_TID_F_DETER_OFF (1u << 9)
/* The uplink TID's service classes forbid uplink OFDMA and BSRP (modes 8
 * to 11) and uplink MU-MIMO (modes 6 and 7). */
#define UL_TID_F_SAWF_NO_UL_OFDMA (1u << 5)
#define UL_TID_F_SAWF_NO_UL_MUMIMO (1u << 6)
#define UL_TID_F_IMPLICIT (1u << 19)
#define UL_TID_F_LIST_EXEMPT (1u << 20)
#define UL_TID_F_LISTED (1u << 21)
#define UL_TID_F_SMART_USED (1u << 22)
#define UL_TID_SAMPLES(r) ((uint32_t)((r)->sample_null & 0xFu))
#define UL_TID_NULL_BUDGET(r) ((uint32_t)((r)->sample_null >> 4))

struct peer_ul_state {
    uint32_t last_basic_trig_ms;
    uint64_t last_ul_ppdu_ts;
    uint32_t trig_outcome;
    uint16_t basic_sent;
    uint16_t bsrp_sent;
    uint32_t ul_ofdma_estimated_max_ppdu_bytes;
    uint32_t average_mpdu_len;
    uint16_t bsrp_resp_len;
    uint8_t bsr_reported_acs;
    uint32_t avg_unsol_rate_kbps;
    uint32_t last_unsol_ts;
    ul_tid_state *ac[WAL_RX_UL_ACS];
    uint32_t pad_acc;
    uint32_t max_psdu_bytes;
    int8_t null_resp0;
    int8_t null_resp1;
    int8_t null_counted;
    uint32_t null_hist;
    uint32_t last_qos_ctrl_ms;
    uint8_t qos_null_cnt;
    uint8_t ul_resp_type;
    uint8_t qos_ctrl_qsize_valid_ac_bitmask;
    uint8_t bsr_ctrl_qsize_valid_ac_bitmask;
    uint16_t flags; /* bits 9-12: AC 0-3 had its timeout doubled in this PPDU */
    uint16_t aid;   /* the association id the host gave the station (0 none) */
};
/* peer_ul_state flags: counted among the pdev's failing stations. */
#define UL_STA_F_FAILING (1u << 8)
/* null_counted bits: counted among stations with unreliable basic
 * triggers of reason 0, of a non-zero reason. */
#define UL_STA_NULL_R0 0x1
#define UL_STA_NULL_RN 0x2

/* Module tunables (defaults as stored). */
struct wal_rx_ul_cfg {
    uint8_t quantize;                       /* 1 */
    uint8_t floor_1000;                     /* 0 */
    uint8_t keep_large;                     /* 0 */
    uint32_t keep_large_min;                /* 400000 */
    uint16_t timeout_reset_ms;              /* 20 */
    uint16_t timeout_ceiling_ms;            /* 2000 */
    uint32_t implicit_life_us;              /* 8000 */
    uint32_t pad_pct;                       /* 110 */
    uint32_t est_floor;                     /* 4800 */
    uint8_t qos_ctrl_time;                  /* 1 */
    uint8_t mlo_share;                      /* 1 */
    uint8_t mlo_dbg;                        /* 0 */
    uint32_t fake_period_ms[WAL_RX_UL_ACS]; /* BE 1000, others 0 (never) */
    uint32_t fake_depth[WAL_RX_UL_ACS];     /* BE 1000, others 0 */
};
wal_rx_ul_cfg *wal_rx_ul_cfg_get(void);

/* Refusals and events, soc-wide. */
struct wal_rx_ul_stats {
    uint32_t updates;
    uint32_t trig_check_mismatch; /* a named descriptor whose check byte differs */
    uint32_t no_record;           /* sw_peer_id past the table */
    uint32_t tid_alloc_fail;
    uint32_t acs_refused; /* A-Control lists cut short */
    uint32_t mlo_sent;
    uint32_t mlo_send_fail; /* the inter-chip channel took no message */
    uint32_t mlo_rx;
    uint32_t mlo_applied;
    uint32_t mlo_stale;
    uint32_t mlo_bad_peer;
    uint32_t mlo_no_group; /* this chip or the source link in no group */
    uint32_t mlo_bad_len;
    uint32_t fake_bad_pdev;
    uint32_t fake_injected;
    uint32_t list_adds;     /* TIDs put on the uplink trigger list */
    uint32_t smart_updates; /* basic-trigger responses handed to the smart trigger */
    uint32_t latency_updates;
};
wal_rx_ul_stats *wal_rx_ul_stats_get(void);

/* The whole per-user update (pdev, record, user index 0-3). */
void wal_rx_ul_peer_stats_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
/* The trigger descriptor the user's ul_rate_info names, or null.  The
 * lookup runs several times per user and PPDU; the one the per-user
 * updates run for every user (_check) counts a descriptor named by a
 * check byte it does not hold, once per user. */
wal_tx_selfgen_desc *wal_rx_ul_trig_desc_get(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
wal_tx_selfgen_desc *wal_rx_ul_trig_desc_check(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
bool wal_rx_ul_bsr_received(const wal_rx_ppdu_status *rec, uint32_t user);
/* A Queue Size byte in bytes (255: unknown, returned as 0xFFFFFFFF). */
uint32_t wal_rx_ul_qsize_decode(uint8_t qs);
/* Received bytes on the Queue Size grid. */
uint32_t wal_rx_ul_quantize(uint32_t bytes);
void wal_rx_ul_ac_post_update(qcache_peer *q, uint32_t resp_type, uint32_t rx_type, uint32_t qos_mask,
                              uint32_t bsr_mask, uint32_t mpdu_ok, uint32_t mpdu_fail, uint32_t mpdu_bytes,
                              uint32_t rx_bytes, uint32_t full);
/* Creates the station's uplink TID tidno (25-28); 0 on success. */
uint32_t wal_rx_ul_tid_alloc(wal_peer *peer, uint32_t tidno, wal_tid **out);
void wal_rx_ul_ac_qdepth_reset(uint16_t sw_peer_id, uint32_t ac);

/* A trigger descriptor's record of user (0-3): its response halfword (bit
 * 0 response received) and power-headroom word (bit 9 valid, bits 10-17
 * the UL power headroom control of the user's A-Control). */
uint32_t wal_rx_ul_trig_user_resp(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user);
uint32_t wal_rx_ul_trig_user_uph(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user);

/* The station's records (none for an unknown or past-the-table id). */
peer_ul_state *wal_rx_ul_state_of(uint16_t sw_peer_id);
/* The association id of a station (peer parameter 0x1D, bits 0-10 of the
 * value), which its Triggers name; 0 for a station without one. */
void wal_rx_ul_peer_aid_set(wal_peer *peer, uint32_t aid);
uint16_t wal_rx_ul_peer_aid(uint16_t sw_peer_id);
/* The AC's queue depth: max(bytes_ac, tid1 + tid2); 0 without a record. */
uint32_t wal_rx_ul_ac_qdepth(uint16_t sw_peer_id, uint32_t ac);
/* Forgets every record (tests, a soc detach). */
void wal_rx_ul_reset(void);

/* ---- multi-link ------------------------------------------------------------------ */

/* The inter-chip kind that carries message 65 (served on "WLAN BE"), and
 * the latency-profile ids of the whole send and of each direct delivery. */
#define WAL_RX_UL_MLO_IPC_KIND 2u
#define WAL_RX_UL_LP_MLO_SEND 78u
#define WAL_RX_UL_LP_MLO_DIRECT 79u

/* Sends the station's queue depths of this PPDU to its other links: a
 * multi-link station with sharing on, a response of type 1, 3, 5, 9 or
 * 10 that reported an AC; each valid link with a sw_peer_id is counted
 * and gets the message, a link of this image at once, a partner image's
 * over the inter-chip channel. */
void ul_mlo_send_qdepth_params(wal_pdev *pdev, qcache_peer *q, const wal_rx_ppdu_status *rec, uint32_t user);
/* Lays message 65 for dest_link (56 bytes at m). */
void wal_rx_ul_mlo_qdepth_build(uint8_t *m, const peer_ul_state *st, const wal_rx_ppdu_status *rec, uint32_t user,
                                uint32_t src_link, uint32_t dest_link, uint16_t dest_sw_peer_id);
/* Applies a partner link's message (56 bytes). */
void ul_mlo_proc_qdepth_params(wal_pdev *pdev, const uint8_t *msg, uint32_t len);
/* The TSF offset of an MLO group (0-3) that converts a partner's PPDU
 * timestamp; kept by the multi-link context. */
void wal_rx_ul_mlo_group_tsf_set(uint32_t group, int64_t offset);

/* ---- the fake queue depth ------------------------------------------------------- */

/* "WLAN BE" message 115 (data form: payload {u32 pdev index, u32 enable}). */
void ul_dbg_fake_qdepth_config(void *arg, void *payload, uint16_t len);
uint32_t ul_dbg_fake_qdepth_period(void);
bool ul_dbg_fake_qdepth_armed(uint32_t pdev_index);

/* The station's records, created for the WAL peer when missing (none
 * for an id past the table). */
peer_ul_state *wal_rx_ul_state_get(wal_peer *peer);
/* The host's uplink latency parameters of the station's AC (its record
 * and uplink TID created when missing): the service interval (ms) and the
 * minimum throughput (kbit/s) the deterministic basic trigger follows,
 * with its state started again (off, nothing outstanding, no back-off);
 * non-zero parameters turn the deterministic triggers of the station's
 * pdev on.  Null when the station has no records or the AC is past 3. */
ul_tid_state *wal_rx_ul_deter_cfg(wal_peer *peer, uint32_t ac, uint32_t si_ms, uint32_t min_tput);
/* The peer whose records these are (null for none). */
wal_peer *wal_rx_ul_owner_of(uint16_t sw_peer_id);

/* A trigger descriptor's user records, cleared when the descriptor goes
 * back; the AID the trigger named for a user. */
void wal_rx_ul_trig_user_clear(wal_pdev *pdev, wal_tx_selfgen_desc *d);
/* Sets a user's response halfword (bit 0 answered, bits 1-9 MPDUs). */
void wal_rx_ul_trig_user_resp_set(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, uint32_t resp);
void wal_rx_ul_trig_user_aid_set(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, uint32_t aid);
uint32_t wal_rx_ul_trig_user_aid(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user);
/* The user's MPDUs received in error, and its RSSI per chain (dBm) into
 * chains (WAL_RX_UL_USER_CHAINS): the number of chains kept, 0 when its
 * response carried no RSSI. */
#define WAL_RX_UL_USER_CHAINS 4u
uint32_t wal_rx_ul_trig_user_fail(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user);
uint32_t wal_rx_ul_trig_user_rssi(wal_pdev *pdev, wal_tx_selfgen_desc *d, uint32_t user, int8_t *chains);

#include "wal/wal_rx_ul_trig.h"
