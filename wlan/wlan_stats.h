/*
 * The statistics processor and link statistics.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/wlan_dev.h"

struct wlan_ctx;
struct wmi_parsed_ent;

/* The statistics module's attach (WLAN module init, "WLAN RT0"): the
 * per-device request records, their report timers and the 4096-byte
 * report buffer; returns the module's context. */
void *wlan_stats_init(wlan_ctx *dev);

/* ---- wire numbers ------------------------------------------------------------ */

#define WLAN_STATS_REQ_CMDID 0x16001u
#define WLAN_LINK_STATS_REQ_CMDID 0x16004u
#define WLAN_STATS_EVENTID 0x1D004u
#define WLAN_STATS_EXT_EVENTID 0x1D00Fu /* parameter 58: five device counters */
#define WLAN_STATS_CONGESTION_EVENTID 0x1D010u
#define WLAN_IFACE_LINK_STATS_EVENTID 0x16002u
#define WLAN_PEER_LINK_STATS_EVENTID 0x16003u
#define WLAN_RADIO_LINK_STATS_EVENTID 0x16004u
#define WLAN_PEER_RSSI_EVENTID 0x16007u

#define WLAN_STATS_FIXED_TAG 0x46u
#define WLAN_STATS_FIXED_BYTES 64u /* header + 15 words */
#define WLAN_STATS_EVT_BUDGET 372u
#define WLAN_STATS_EVT_OVERHEAD 104u /* fixed part and the section headers */
#define WLAN_STATS_DEV_REC_BYTES 240u
#define WLAN_STATS_VDEV_REC_BYTES 164u
#define WLAN_STATS_SHORT_VDEV_BYTES 12u
#define WLAN_STATS_PEER_REC_BYTES 20u
#define WLAN_STATS_PEER_EXT_BYTES 44u
#define WLAN_STATS_CHAIN_REC_BYTES 80u
#define WLAN_STATS_XPEER_REC_BYTES 44u
#define WLAN_STATS_B15_REC_BYTES 20u
#define WLAN_STATS_B16_REC_BYTES 32u
#define WLAN_STATS_B18_REC_BYTES 28u
#define WLAN_STATS_LAST_FLAG 0x80000000u

/* Result codes of the last report. */
#define WLAN_STATS_RES_BAD_DEV 'e'
#define WLAN_STATS_RES_NO_VDEV 'f'
#define WLAN_STATS_RES_NO_BUF 'g'
#define WLAN_STATS_RES_LAST 1u
#define WLAN_STATS_RES_MORE 2u

/* The statistics device parameters. */
#define WLAN_STATS_PARAM_DEV 30u
#define WLAN_STATS_PARAM_VDEV 31u
#define WLAN_STATS_PARAM_PEER 32u
#define WLAN_STATS_PARAM_33 33u
#define WLAN_STATS_PARAM_EXT_EVT 58u
#define WLAN_STATS_PARAM_CONGESTION 59u
#define WLAN_STATS_PARAM_RETRY_BUMP 213u

/* ---- the counters the processor reads -------------------------------------------- */

/*
 * The WAL device, vdev and peer counter blocks and the rate-control rate
 * index that the reports copy.  The WAL keeps no such blocks in this
 * image: these hold what it would report, settable through
 * wlan_stats_src_get (the simulation's counters stand still at their
 * initial values).  Peer entries are by peer-table index.
 */
#define WLAN_STATS_DEV_WORDS (WLAN_STATS_DEV_REC_BYTES / 4u)
#define WLAN_STATS_SRC_PEERS 64u
#define WLAN_STATS_SNR_UNKNOWN 127 /* a stored value the SNR words report as 255 */
#define WLAN_STATS_RIX_MAX 411u
struct wlan_stats_src_vdev {
    int32_t fw_snr;            /* -1: not measured (the stored value stands) */
    int32_t stored_snr;        /* the vdev's value while it connects */
    int32_t data_rssi;         /* WLAN_STATS_SNR_UNKNOWN: not known */
    int32_t chain_bcn_rssi[2]; /* chains 0 and 1 */
    int32_t chain_data_rssi[2];
    uint32_t tx_frames[4]; /* per access category */
    uint32_t ac_other[4];  /* summed into word 7 */
    uint32_t retries[4];
    uint32_t short_words[2]; /* the short record's two counters */
    uint32_t ctx_words[4];   /* the bit-15 record */
    uint32_t stats_flag;     /* the bit-16 record is reported */
    uint32_t blk_words[4];   /* the bit-16 record's counters */
    uint32_t cp_counters[8]; /* the control-path bit-18 record, in its order */
    /* The big-data summary's numbers. */
    uint32_t tsf_out_of_sync;
    uint32_t ani_level;
    int32_t tx_pwr_data, tx_pwr_dss, tx_pwr_ofdm;
    uint32_t bd_counter; /* the summary's further counter */
    uint32_t kbps;
};
struct wlan_stats_src_peer {
    int32_t rssi;       /* dBm, WLAN_RSSI_NONE unknown */
    uint32_t rix;       /* rate index of the current rate */
    uint32_t rate_kbps; /* the rate table's entry for rix and the bandwidth */
    uint32_t rx_rate;   /* reported times 100 */
};
struct wlan_stats_src {
    uint32_t dev_words[WLAN_NUM_MACS][WLAN_STATS_DEV_WORDS];
    uint32_t phy_words[WLAN_NUM_MACS][5]; /* four PHY counters and one device word */
    uint32_t busy_avg[WLAN_NUM_MACS];     /* channel-congestion running average */
    uint32_t awgn_words[WLAN_NUM_MACS][29]; /* the control-path AWGN record */
    uint32_t scan_blank[WLAN_NUM_MACS][7];  /* the control-path scan-blanking record */
    wlan_stats_src_vdev vdev[WLAN_MAX_VDEVS];
    wlan_stats_src_peer peer[WLAN_STATS_SRC_PEERS];
};
wlan_stats_src *wlan_stats_src_get(void);
/* Puts the counters back to their initial values (unknown SNRs, no rates). */
void wlan_stats_src_reset(void);

/* The null-frame send of the RSSI refresh, in a table so that a test can
 * stand in for the local transmit path (the default is
 * wlan_mgmt_send_null_frame); null puts the default back. */
struct wlan_vdev;
struct wlan_peer;
struct wlan_mgmt_txrx_cmpl;
struct wlan_stats_ops {
    int32_t (*send_null)(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_txrx_cmpl *cmpl);
};
void wlan_stats_ops_set(const wlan_stats_ops *ops);

/* ---- the request record ------------------------------------------------------------ */

#define WLAN_STATS_PEND_DONE 0xFFFFFFFFu
struct wlan_stats_req {
    uint32_t bitmap;
    uint32_t pdev_id;
    uint32_t vdev_id;
    uint32_t peer_mac[2];
    uint32_t period_ms;
    uint32_t retry_limit; /* the RSSI refresh's */
    /* Section cursors: devices or vdev ids done, the next peer-table
     * index (WLAN_STATS_PEND_DONE when the section is through), or a
     * done flag. */
    uint32_t pend_dev, pend_vdev, pend_short, pend_peer;
    uint32_t pend_chain, pend_xpeer, pend_b15, pend_b16;
    uint32_t pend_b18;
    uint32_t in_report; /* an event of the report went out */
    uint32_t restart;
    uint32_t retry_bump_pct; /* parameter 213 */
    uint32_t param[4];       /* parameters 30-33 */
    uint32_t ext_evt;        /* parameter 58 */
    uint32_t congestion;     /* parameter 59 */
    cmnos_timer timer;       /* the periodic report */
};

struct wlan_stats_ctx {
    wlan_ctx *dev;
    uint8_t *buf; /* 4096 bytes */
    wlan_stats_req req[WLAN_NUM_MACS];
    uint8_t result; /* WLAN_STATS_RES_* of the last report */
    uint8_t pad[3];
    uint32_t capture;   /* non-zero: built reports are not sent */
    uint32_t rssi_reqs; /* RSSI refresh requests stored */
    /* The per-AC air-time estimate a device's report carries while set. */
    const uint8_t *pmlo_est[WLAN_NUM_MACS];
    uint32_t pmlo_sent;    /* reports that carried an estimate */
    uint32_t pmlo_refused; /* estimates too short, of no device, or without a buffer */
};
/* The module's context (null before the attach). */
wlan_stats_ctx *wlan_stats_ctx_get(void);

/* A request that reached the statistics entry points: the command id (or
 * 0x10000 + a device parameter id), the pdev id and the value. */
struct wlan_stats_call {
    uint32_t id;
    uint32_t pdev_id;
    uint32_t value;
};
#define WLAN_STATS_CALLS_KEPT 8u
struct wlan_stats_calls {
    uint32_t count;
    wlan_stats_call last[WLAN_STATS_CALLS_KEPT]; /* by count % WLAN_STATS_CALLS_KEPT */
};

/* The device table's statistics and link-statistics requests (0x16001,
 * 0x16004), the fixed part first.  0x16001: {bitmap, vdev id, peer MAC
 * (two words), pdev id (one-based, 0 every device), report period (ms),
 * RSSI refresh retry limit}.  0x16004: {request id, type bitmap, vdev id}. */
void wlan_stats_wmi_cmd(wlan_ctx *dev, uint32_t cmd_id, const wmi_parsed_ent *tlvs);
/* The statistics device parameters (30-33, 58, 59, 213) for one device. */
void wlan_stats_pdev_param(wlan_ctx *dev, uint32_t param_id, uint32_t pdev_id, uint32_t value);
/* Runs the processor for device index d until no section is pending: one
 * or more 0x1D004 events; the result code is kept. */
void wlan_stats_process(wlan_ctx *dev, uint32_t d);
/* The processor's steps, for callers that build a report themselves:
 * the begin clears device index d's section cursors; each build plans the
 * next event from them and writes it at out (WLAN_STATS_EVT_BUDGET
 * bytes), *last set when no section remains.  Returns the event's length;
 * nothing is sent. */
void wlan_stats_report_begin(uint32_t d);
uint32_t wlan_stats_event_build(wlan_ctx *dev, uint32_t d, uint8_t *out, uint32_t *last);
/* The big-data statistics request of a created vdev (command 0x502A):
 * recorded as {0x502A, vdev id, 0}, then the vdev's big-data summary goes
 * as event 0x5016 (48 bytes): TLV 0x374 {vdev id, TSF out-of-sync count,
 * ANI level}, an empty TLV 0x10, and an array (TLV 0x12) holding one TLV
 * 0x3C1 {data, DSSS and OFDM transmit power, a further counter,
 * throughput in kbit/s}.  A vdev id past the table sends nothing. */
#define WLAN_STATS_BIGDATA_REQ 0x502Au
#define WLAN_STATS_BIGDATA_EVENTID 0x5016u
#define WLAN_STATS_BIGDATA_BYTES 48u
#define WLAN_STATS_BIGDATA_TAG 0x374u
#define WLAN_STATS_BIGDATA_PWR_TAG 0x3C1u
void wlan_stats_bigdata_req(wlan_ctx *dev, uint32_t vdev_id);
/* The calls recorded so far (tests); the reset forgets them. */
const wlan_stats_calls *wlan_stats_calls_get(void);
void wlan_stats_call_record(uint32_t id, uint32_t pdev_id, uint32_t value);

/*
 * The per-AC air-time estimate of a pdev: message 172 on "WLAN RT0" carries
 * the scheduler's 112-byte estimate, its second word the pdev id.  While
 * the device points at it, one report 0x1D004 goes to the host with the
 * device's record and, after the report's sections, TLV 0x4C1 holding
 * the 112 bytes as they came; the pointer is cleared after the send.  A
 * message shorter than the estimate, a pdev id past the devices or no
 * event buffer sends nothing and is counted in pmlo_refused.
 */
#define WLAN_STATS_PMLO_MSG_ID 172u
#define WLAN_STATS_PMLO_TAG 0x4C1u
#define WLAN_STATS_PMLO_BYTES 112u
void wlan_stats_pmlo_estimate_msg(void *arg, void *payload, uint16_t length);

/* Radio, interface and peer link statistics of command 0x16004. */
void wlan_link_stats_process(wlan_ctx *dev, uint32_t req_id, uint32_t type, uint32_t vdev_id);
