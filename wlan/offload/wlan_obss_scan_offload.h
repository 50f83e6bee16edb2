/*
 * 20/40 MHz overlapping-BSS scan offload.
 *
 * A vdev that runs 40 MHz in 2.4 GHz has to look for overlapping BSSs that
 * are 20 MHz only or 40 MHz intolerant and tell its access point.  The host
 * enables the scan per vdev (0x2A001) and disables it (0x2A002); the
 * firmware scans the host's 2.4 GHz channels through the scan scheduler
 * (requester 18) every interval, looks at the beacons and probe responses
 * heard meanwhile, and after each completed scan sends a 20/40 BSS
 * Coexistence Management frame on each enabled vdev that has something to
 * report.
 *
 * Everything runs on "WLAN RT0": the WMI handlers, the scan scheduler's
 * callback, the offload manager's receive handler and the re-scan timer.
 * No locks.  The host's counts and arrays and the air's elements are never
 * trusted: counts are bounded by the arrays present and the tables here.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/scan/wlan_scan_types.h"

struct wlan_ctx;
struct wmi_parsed_ent;
struct wmi_dispatch_tbl;
struct offldmgr_rxbuf;
struct wlan_peer;
struct wlan_scan_sch;

#define WLAN_OBSS_SCAN_REQUESTER 18u
#define WLAN_OBSS_SCAN_PRIORITY 2u
#define WLAN_OBSS_OFLD_NAME 21u
#define WLAN_OBSS_MAX_CHANS 14u
#define WLAN_OBSS_MAX_REPORTED 50u
#define WLAN_OBSS_POOL_SIZE 16u
#define WLAN_OBSS_PARAM_WORDS 8u
#define WLAN_OBSS_REPORT_RETRY_US 5000u
#define WLAN_OBSS_REPORT_TRIES 100u
/* The scan parameter words of a record, in the host's order. */
#define WLAN_OBSS_P_ACTIVE_DWELL 0u
#define WLAN_OBSS_P_ACTIVE_DWELL_2G 1u
#define WLAN_OBSS_P_PASSIVE_DWELL 2u
#define WLAN_OBSS_P_INTERVAL 3u
#define WLAN_OBSS_P_ACTIVE_TOTAL 4u
/* The request's mode word: active (probes) or passive. */
#define WLAN_OBSS_MODE_ACTIVE 38u
#define WLAN_OBSS_MODE_PASSIVE 44u
/* Bytes of the Coexistence Management frame with n reported channels. */
#define WLAN_OBSS_COEX_FRAME_LEN(n) (24u + 2u + 3u + 3u + (n))

struct wlan_obss_vdev_rec {
    uint32_t word1;                         /* the host's second word, kept */
    uint32_t params[WLAN_OBSS_PARAM_WORDS]; /* the host's scan parameter words */
    uint8_t vdev_id;
    uint8_t intolerant; /* the vdev's own 40 MHz-intolerant flag */
    uint8_t op_class;
    uint8_t num_chan;
    uint8_t active;
    uint8_t in_use;
    uint16_t chan_mhz[WLAN_OBSS_MAX_CHANS];
};

struct wlan_obss_chan_ent {
    uint8_t chan;
    uint8_t op_class;
};

struct wlan_obss_state {
    wlan_obss_vdev_rec pool[WLAN_OBSS_POOL_SIZE];
    uint32_t enabled;      /* vdevs with a record */
    uint32_t scan_id;      /* WLAN_SCAN_ID_NONE: none running */
    uint16_t min_interval; /* shortest interval among the records (s) */
    uint8_t scan_starting; /* the next event of requester 18 names our scan */
    uint8_t rx_registered;
    cmnos_timer timer;
    uint32_t timer_interval; /* s */
    /* The reports of a completed scan wait for the MAC's return to the
     * vdevs' channel: retried every WLAN_OBSS_REPORT_RETRY_US. */
    cmnos_timer report_timer;
    uint8_t report_pending;
    uint8_t report_tries;
    uint32_t non_ht;     /* non-HT BSSs heard in this scan */
    uint32_t intolerant; /* 40 MHz-intolerant BSSs heard */
    uint32_t num_reported;
    wlan_obss_chan_ent reported[WLAN_OBSS_MAX_REPORTED];
    wlan_scan_params req;
    uint32_t req_mode; /* WLAN_OBSS_MODE_* of the last request */
    uint32_t req_rest; /* the last request's rest word */
    uint8_t ready;
};

/* Module init: the re-scan timer's handler.  Reset forgets everything
 * (tests lay the arenas afresh). */
void wlan_obss_scan_offload_init(wlan_ctx *dev);
void wlan_obss_scan_offload_reset(void);
wlan_obss_state *wlan_obss_state_get(void);

void wlan_obss_scan_enable_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_obss_scan_disable_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_obss_scan_start(void);
void wlan_obss_scan_event(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
uint32_t wlan_obss_scan_rx(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);
void wlan_obss_scan_timer(cmnos_timer *t, uint32_t arg);
/* 1 when a vdev of operating class op_class has something to report. */
uint32_t wlan_obss_report_needed(uint32_t op_class, uint32_t intolerant);
int32_t wlan_obss_coex_report(uint32_t vdev_id);
/* The Coexistence Management frame from own to the access point ap in
 * BSS bssid: its length, 0 when cap is too small. */
uint32_t wlan_obss_coex_frame_build(const uint8_t ap[6], const uint8_t own[6], const uint8_t bssid[6], uint16_t seq,
                                    uint32_t op_class, uint32_t vdev_intolerant, uint8_t *out, uint32_t cap);

void wlan_obss_scan_offload_wmi_register(void);
const wmi_dispatch_tbl *wlan_obss_scan_offload_wmi_tbl_get(void);
