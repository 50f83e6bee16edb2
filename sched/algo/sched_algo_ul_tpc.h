/*
 * Uplink rate and transmit-power-control update, and the manual uplink
 * OFDMA trigger events.
 *
 * The receive path writes one report per completed basic trigger into the
 * pdev's uplink rate and power ring (wal_rx_ul_report) and raises signal 7
 * of "WLAN_SCHED0"; sched_algo_ul_rate_tpc_update drains the ring there.
 * Per answering user it combines the per-chain RSSI, keeps the station's
 * uplink power references and errors as averages in hundredths of a dB
 * (sched_ul_tpc_peer, kept by sw_peer_id with the WAL peer it belongs to:
 * a record found with another peer starts again), writes a type-25 packet-log record
 * and hands the user's completion to the pdev's rate-control completion
 * operation; per report it charges the users' airtime and frees the
 * trigger's descriptor.
 *
 * The two "WLAN RT0" message handlers turn the manual trigger's results
 * into WMI events: message 187 (the feedback the scheduler's completion
 * gathered) into 0x4D001 and message 188 (the users the receive path saw
 * answer) into 0x4D002.
 *
 * Everything in a report or a message payload came from stations or from
 * another thread: counts are clamped to the arrays and the payload, errors
 * outside their windows leave the averages alone, and a payload shorter
 * than its fixed part is refused (counted), never read past.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_rx_ul_report;

/* Settings (defaults as stored). */
struct sched_ul_tpc_cfg {
    int16_t mumimo_err_hi;   /* 1000: the MU-MIMO error window's upper bound */
    int16_t mumimo_err_lo;   /* -1000 */
    uint32_t ul_tpc_log;     /* 0 */
    uint32_t pktlog_mask;    /* bit 9: the type-25 record */
    uint8_t airtime_on;      /* 1: charge the users' airtime */
    uint8_t manual_trig_log; /* 0: the event logs */
};
extern sched_ul_tpc_cfg g_sched_ul_tpc_cfg;
sched_ul_tpc_cfg *sched_ul_tpc_cfg_get(void);
void sched_ul_tpc_reset(void);
/* The record is one of the scheduler's type-25 records: its subtype is
 * the number of its gate bit, apart from the other subtypes' numbers. */
#define SCHED_UL_TPC_PKTLOG_SUBTYPE 9u
#define SCHED_UL_TPC_PKTLOG_BIT (1u << SCHED_UL_TPC_PKTLOG_SUBTYPE)
#define SCHED_UL_TPC_PKTLOG_TYPE 25u
#define SCHED_UL_TPC_PKTLOG_BYTES 28u
#define SCHED_UL_TPC_ERR_LIMIT 6400 /* |error| at or above it is not counted */
#define SCHED_UL_TPC_CNT_SLOTS 4u

/* A station's uplink power-control averages (hundredths of a dB). */
#define SCHED_UL_TPC_MAX_STA 1024u
struct sched_ul_tpc_peer {
    const wal_peer *owner;
    int16_t target_rssi_error_100x;
    int16_t target_ulmumimo_rssi_error_100x;
    int16_t rssi_ref_100x;
    int16_t ulmumimo_rssi_ref_100x;
    int16_t ulmumimo_fd_rssi_100x;
    /* The station's uplink rates: the average of its single-user answers
     * (kbit/s, 0 none yet) and when it was last updated, and when it last
     * answered a multi-user trigger (ms, 0 never). */
    uint32_t ul_su_kbps;
    uint32_t ul_su_update_ms;
    uint32_t ul_ofdma_trig_ms;
};
/* The peer's record (started at need), or null past the table. */
sched_ul_tpc_peer *sched_ul_tpc_peer_get(const wal_peer *peer);

/* What the update did (tests, dumps). */
struct sched_ul_tpc_stats {
    uint32_t reports;
    uint32_t other_kinds; /* ring elements not of kind 1 */
    uint32_t rejected;    /* reports whose flags or kind refuse them */
    uint32_t users_updated;
    uint32_t users_skipped; /* no peer, a deleted peer, no WAL peer */
    uint32_t rate_updates;
    uint32_t pktlog_records;
    uint32_t airtime_updates;
    uint32_t airtime_class_errors;
    uint32_t descs_freed;
    uint32_t type_cnt[2][SCHED_UL_TPC_CNT_SLOTS]; /* [rc mode][counter index] */
    uint32_t feedback_events;
    uint32_t userinfo_events;
    uint32_t events_refused; /* short payloads */
    uint32_t events_no_buf;
    /* The last user's rate completion handed to rate control. */
    uint32_t last_rate_code;
    uint32_t last_tried;
    uint32_t last_failed;
    uint32_t last_flags;
};
sched_ul_tpc_stats *sched_ul_tpc_stats_get(void);

/* The combined RSSI of chains 0..extra (dBm): each further chain raises
 * the larger of the two by the combining increment of their difference. */
int32_t sched_algo_ul_rssi_combine(const int8_t *chains, uint32_t extra);
/* The chain adjustment (hundredths of a dB) for a number of chains. */
int32_t sched_algo_ul_chain_adjust_100x(uint32_t chains);

/* Processes one report (signal 7's work for one ring element). */
void sched_algo_ul_report_process(wal_pdev *pdev, const wal_rx_ul_report *rep);
/* Drains the pdev's uplink rate and power ring; 0. */
uint32_t sched_algo_ul_rate_tpc_update(wal_pdev *pdev);

/* "WLAN RT0" messages 187 and 188 (data messages). */
#define SCHED_MANUAL_FB_PAYLOAD_MIN 31u
#define SCHED_MANUAL_FB_MACS 4u
#define SCHED_MANUAL_FB_TLV 0x48Eu
#define SCHED_MANUAL_FB_TLV_BYTES 24u
#define SCHED_MANUAL_UI_TLV 0x496u
#define SCHED_MANUAL_UI_TLV_BYTES 16u
#define SCHED_MANUAL_UI_PEER_TLV 0x495u
#define SCHED_MANUAL_UI_PEER_TLV_BYTES 44u
void sched_algo_manual_ul_trig_feedback_evt(void *arg, void *payload, uint16_t len);
void sched_algo_manual_ul_trig_rx_userinfo_evt(void *arg, void *payload, uint16_t len);
/* The events' bodies (the bytes after the WMI header): their length, 0
 * for a payload refused; out holds at least the largest body. */
#define SCHED_MANUAL_FB_EVT_MAX (8u + SCHED_MANUAL_FB_TLV_BYTES + 4u + 8u * SCHED_MANUAL_FB_MACS)
#define SCHED_MANUAL_UI_EVT_MAX (8u + SCHED_MANUAL_UI_TLV_BYTES + 4u + 4u * (4u + SCHED_MANUAL_UI_PEER_TLV_BYTES))
uint32_t sched_algo_manual_ul_fb_body(const uint8_t *payload, uint32_t len, uint8_t *out);
uint32_t sched_algo_manual_ul_ui_body(const uint8_t *payload, uint32_t len, uint8_t *out);
