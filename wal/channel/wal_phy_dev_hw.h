/*
 * AWGN and OBSS interference detection on the pdev's operating channel.
 *
 * While a pdev operates wider than 20 MHz on 5 or 6 GHz, a periodic timer
 * (armed by wal_pdev_awgn_timer_ctl, at vdev up) measures how busy each
 * 20 MHz segment is from the MAC's 20-bit segment busy counters and the
 * cycle, transmit and receive counters.  Wide-band noise on a segment for
 * seven passes is AWGN: the pdev drops its bandwidth, or blocks ACKs when
 * the primary is hit, and restores both once it is gone.  Busy segments
 * the pdev itself hardly uses are OBSS traffic.  Either change publishes
 * pdev event 0x10000000 (wal_pdev_intf_event), from which the WLAN layer
 * tells the host.
 *
 * The timer runs on the WLAN thread that armed it; the state is per MAC
 * and touched only there and by the configuration calls of the same
 * pdev's threads.  Counters, configuration bytes and the puncture bitmap
 * are never trusted: a pass with no time or no cycles measures nothing,
 * the history depths are clamped to 1-7.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wal_pdev;

#define WAL_INTF_HIST 7u
#define WAL_INTF_SEGS 16u
#define WAL_INTF_MACS 3u

/* Bytes of the detector settings (pdev awgn_cfg), see g_wal_awgn_det_cfg. */
#define WAL_INTF_CFG_THRES1 0u
#define WAL_INTF_CFG_THRES2 1u
#define WAL_INTF_CFG_TX_RX_PROP 3u
#define WAL_INTF_CFG_REST_MAX_TX_PROP 4u
#define WAL_INTF_CFG_REST_MIN_ED_MU 5u
#define WAL_INTF_CFG_REST_MAX_CNT 6u
#define WAL_INTF_CFG_BMAP_MAX_CNT 7u

struct wal_pdev_intf_state {
    cmnos_timer timer;
    cmnos_thread_blk *timer_blk; /* the thread whose list holds the timer */
    uint32_t stop_req;           /* disarm asked from another thread */
    /* Measurement. */
    uint32_t prev_ms;
    uint32_t prev_cycle, prev_tx, prev_rx; /* 0 until the first pass stored them */
    uint32_t prev_seg[WAL_INTF_SEGS];
    uint32_t tx_prop, rx_prop; /* 0xFFFFFFFF: invalid */
    uint32_t obss_rest_ed_mu_thres;
    uint32_t ed_mu[WAL_INTF_SEGS]; /* the last pass's busy share per segment */
    /* AWGN. */
    uint32_t awgn_hist[WAL_INTF_HIST];
    uint8_t awgn_idx;
    uint8_t awgn_seen;
    uint8_t awgn_report;
    uint32_t awgn_bitmap; /* confirmed */
    /* OBSS. */
    uint32_t obss_int_check[WAL_INTF_HIST];
    uint8_t cur_idx;
    uint8_t obss_seen;
    uint8_t obss_report;
    uint8_t obss_rest_cur_cnt;
    uint32_t obss_prv_int_seg;
    uint32_t obss_new_seg;
    uint32_t obss_rest_bitmap;
    /* Mitigations in force. */
    uint8_t ack_blocked;
    uint8_t bw_dropped;     /* for AWGN */
    uint8_t bw_cfg_dropped; /* by the bandwidth-drop setting */
    uint8_t pkt_cfg_dropped;
    /* Configuration from the WLAN layer. */
    uint32_t obss_det_enabled;
    uint32_t awgn_det_enabled;
    uint32_t awgn_tx_rx_limit; /* own share below it allows AWGN */
    uint8_t bw_drop;           /* 15: none (7 also means none) */
    uint8_t pkt_drop;
    uint16_t cca_puncture_bitmap;
    uint32_t test_bitmap; /* non-zero: forces the interference bitmap */
    uint32_t debug;       /* non-zero: the per-segment lines are logged */
    /* Counters. */
    uint32_t passes;
    uint32_t obss_not_dup;
    uint32_t obss_dup;
    uint32_t ack_restores;
    uint32_t bw_restores;
    uint32_t reports;
    uint32_t skipped; /* passes with no time or no cycles */
};

/* The state of a pdev (null for a MAC id out of range). */
wal_pdev_intf_state *wal_pdev_intf(const wal_pdev *pdev);

/* Clears the detection state (configuration kept). */
void wal_pdev_intf_reset(wal_pdev *pdev);

/* The check, run by the timer (argument: the pdev). */
void wal_pdev_interference_check(cmnos_timer *timer, uint32_t arg);
/* One measurement pass over the segments. */
void wal_pdev_interference_measure(wal_pdev *pdev);
/* Clears the PIFS-based OBSS detection state. */
void wal_pdev_obss_pifs_reset(wal_pdev *pdev, uint32_t state);

/* Arms the check on the calling WLAN thread, periodic, period_us; 0 when
 * armed (also when the caller is no WLAN thread: then no timer runs). */
void wal_pdev_intf_timer_arm(wal_pdev *pdev, uint64_t period_us);
/* Disarms it (from its own thread at once, else at its next run). */
void wal_pdev_intf_timer_disarm(wal_pdev *pdev);

/* Pdev event 0x10000000: the interference report, 24 bytes of payload. */
#define WAL_PDEV_INTF_TYPE_AWGN 0x4u
#define WAL_PDEV_INTF_TYPE_OBSS 0x10u
struct wal_pdev_intf_event {
    uint32_t seg;         /* AWGN segment bitmap */
    uint32_t intr_type;   /* WAL_PDEV_INTF_TYPE_* */
    uint32_t pkt_drop;    /* ACKs blocked */
    uint32_t bw_drop;     /* bandwidth dropped */
    uint32_t oss_cca_seg; /* OBSS segment bitmap */
    uint32_t time_ms;
};
static_assert(sizeof(wal_pdev_intf_event) == 24, "interference report is 24 bytes");
