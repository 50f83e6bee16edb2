/*
 * vdev channel-time requests and schedule events.
 *
 * A vdev that shares its MAC with vdevs on other channels gets its channel
 * time from the off-channel scheduler through channel requests: a
 * high-priority (HP) request around each beacon, a low-priority (LP)
 * background request, the critical start request (the HP-start window of
 * wlan_vdev_hp_start, kept in wlan_vdev.hp_chreq) and a critical
 * beacon-miss request while a station hunts for its AP's beacons.  This
 * module sets their timings, reacts to the schedule events that release
 * the start request, switches a MAC's two stations into and out of
 * low-latency mode, and runs the start completion when the start request
 * is granted.
 *
 * Everything runs on "WLAN RT0" (the vdev manager's thread); no locks.
 */
#pragma once

#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"

struct wlan_vdev;
struct wal_pdev;
struct resmgr;

/* ---- request descriptions ------------------------------------------------------ */

/* Request kinds (how the start time is read). */
#define WLAN_VDEV_CHREQ_PERIODIC 2u      /* periodic from a start time */
#define WLAN_VDEV_CHREQ_WINDOW 8u        /* once within [start, start2] */
#define WLAN_VDEV_CHREQ_ASAP 9u          /* as soon as possible */
/* Priorities. */
#define WLAN_VDEV_CHREQ_PRIO_LP 0u
#define WLAN_VDEV_CHREQ_PRIO_HP 3u
#define WLAN_VDEV_CHREQ_PRIO_CRIT 9u

/* A channel request as the vdev manager describes it. */
struct wlan_vdev_chreq_desc {
    uint32_t type;                        /* WLAN_VDEV_CHREQ_* kind */
    uint32_t priority;
    uint32_t start_us;                    /* local clock */
    uint32_t start2_us;                   /* window end (type 8) or DTIM start */
    uint32_t duration_us;
    uint32_t interval_us;                 /* 0: once */
    uint16_t chan_mhz;
    uint16_t band_center_freq2;
    uint32_t chan_flags; /* RESMGR_CHAN_F_* (the DFS mark) */
};

/* ---- per-vdev and per-MAC schedule state -------------------------------------- */

struct wlan_vdev_sched {
    void *hp_req;                         /* periodic HP request (resmgr_chreq) */
    void *lp_req;                         /* LP request */
    void *bmiss_req;                      /* beacon-miss critical request */
    void *crit_req;                       /* wlan_vdev_crit_chreq_start's request */
    wlan_vdev_chreq_desc hp_desc;         /* last HP request posted */
    wlan_vdev_chreq_desc lp_desc;         /* last LP request posted */
    wlan_vdev_chreq_desc bmiss_desc;      /* last beacon-miss request posted */
    int32_t sta_offset_us;                /* added to a station's TBTT (TBTT placement) */
    uint32_t tbtt_link_type;              /* an AP's TBTT link type (TBTT placement) */
    uint32_t sub3_rule;                   /* the AP's gap follows the sub-opmode-3 rule (X = 25600) */
    uint32_t start_status;                /* bits 15-17: start-request callback kinds seen */
    uint32_t bmiss_reposts;
    uint32_t bmiss_swbmiss_disabled;      /* other stations' software beacon-miss held off */
    uint32_t mvr_queued;                  /* started by a multiple vdev restart */
    uint32_t start_us;                    /* when the start request was opened */
    uint32_t start_pf;                    /* page-fault count then */
    uint32_t tbtt_passes;                 /* TBTT placement passes asked for */
    uint32_t link_update1;                /* resource-manager link updates 1 (start ended) */
    uint32_t ll_link_update;              /* link update 8 value: 30000 in low latency, else 0 */
    uint32_t conc_state;                  /* last concurrency-manager state */
    uint32_t cac_timer_us;                /* CAC timer armed for this long (0: not armed) */
    uint32_t dpd_pauses;                  /* module-8 pauses of a station after DPD */
};

/* vdev_state bits of the schedule and of the start completion. */
#define WLAN_VDEV_STATE_FIRST_BCN (1u << 7)
#define WLAN_VDEV_STATE_AUTHORIZED (1u << 8)
#define WLAN_VDEV_STATE_RESTART (1u << 9)
#define WLAN_VDEV_STATE_FIRST_BCN_PEND (1u << 10)
#define WLAN_VDEV_STATE_RESP_SENT (1u << 12)
#define WLAN_VDEV_STATE_BMISS_CRIT (1u << 13)
/* ctrl_flags2 bits of the schedule. */
#define WLAN_VDEV_CTRL2_LP_X3 (1u << 1)
#define WLAN_VDEV_CTRL2_LP_X5 (1u << 2)
#define WLAN_VDEV_CTRL2_HP_REBUILD (1u << 3)
/* offload_flags bit of low-latency mode. */
#define WLAN_VDEV_OFFLD_LL_MODE (1u << 24)

/* Per MAC. */
struct wlan_vdev_sched_mac {
    uint32_t tbtt_timing_us;              /* T of the TBTT placement */
    uint32_t ctx_flags;                   /* bit 3 low-latency mode active */
    uint32_t ll_block_active;             /* the vdev manager's low-latency block */
    uint32_t vdev_bitmap;                 /* vdevs counted for an AP's HP interval */
    uint32_t ll_capable;                  /* low-latency-capable concurrency (pdev flag bit 4, multi-channel) */
    uint32_t max_pause_delay_2g;          /* maximum pause delay below 3000 MHz */
    uint32_t max_pause_delay_5g;          /* and from 3000 MHz */
    /* multiple vdev restart */
    uint32_t mvr_done;
    uint32_t mvr_failed;
    uint32_t mvr_expected;
    uint32_t mvr_bitmap;
    uint32_t mvr_requester;
    int32_t mvr_status;                   /* first failure status, 0 while all succeed */
};
#define WLAN_VDEV_SCHED_MAC_LL (1u << 3)

/* The records (null for an id outside the table / a MAC the device lacks). */
wlan_vdev_sched *wlan_vdev_sched_get(const wlan_vdev *vdev);
wlan_vdev_sched_mac *wlan_vdev_sched_mac_get(uint32_t mac_id);

/* ---- beacon interval -------------------------------------------------------------- */

/* The vdev's beacon interval `ni_intval` (TU): the BSS record's, else the
 * start command's; 0 (never configured, or set to 0 by the host) reads as
 * 100 TU so that no divide or modulo sees it. */
uint32_t wlan_vdev_ni_intval(const wlan_vdev *vdev);
/* B: ni_intval, raised below 51 TU to the smallest multiple reaching
 * 100 TU. */
uint32_t wlan_vdev_sched_bi_tu(const wlan_vdev *vdev);

/* ---- interfaces ------------------------------------------------------------------------ */

void wlan_vdev_post_hp_lp_chreq(wlan_vdev *vdev);
void wlan_vdev_post_monitor_chreq(wlan_vdev *vdev);
void *wlan_vdev_chreq_create(resmgr *rm, wal_pdev *pdev, const wlan_vdev_chreq_desc *d, wlan_vdev *vdev);
void wlan_vdev_drop_lp_chreq(wlan_vdev *vdev, wal_pdev *pdev);
void wlan_vdev_end_start_chreq(wlan_vdev *vdev);
void wlan_vdev_retry_terminated_chreq(wlan_vdev *vdev);

/* 0 or -1. */
int32_t wlan_vdev_ll_mode_set(uint32_t mac_id, uint32_t enable);
void wlan_vdev_sta_ll_on(wlan_vdev *vdev);
void wlan_vdev_sta_ll_off(wlan_vdev *vdev);
void wlan_vdev_sta_pause_delay_set_all(uint32_t mac_id, uint32_t restore);
void wlan_vdev_restore_max_pause_delay_by_band(wlan_vdev *vdev);

/* Schedule events. */
#define WLAN_VDEV_SCHED_EV_FIRST_BCN 0u
#define WLAN_VDEV_SCHED_EV_AUTHORIZED 1u
#define WLAN_VDEV_SCHED_EV_TBTT 2u
#define WLAN_VDEV_SCHED_EV_DPD_START 3u
void wlan_vdev_schedule_event_hdlr(wlan_vdev *vdev, uint32_t event);

/* The start request's callback (kinds RESMGR_CHREQ_EV_*; arg the vdev). */
void wlan_vdev_start_chreq_cb(resmgr_chreq *chreq, uint32_t kind, void *arg);

void wlan_vdev_bmiss_crit_chreq(wlan_vdev *vdev, uint32_t delay_us);
void vdev_bmiss_crit_ch_req_cb(resmgr_chreq *chreq, uint32_t kind, void *arg);
/* Ends a running beacon-miss critical request (the access point was heard
 * again, or given up): deleted, vdev_state bit 13 cleared and the other
 * stations' detection enabled again.  1 when there was one, else 0. */
uint32_t wlan_vdev_bmiss_crit_chreq_end(wlan_vdev *vdev);
void wlan_vdev_sta_concurrency_event_handler(wlan_vdev *vdev, uint32_t event);
/* The station's listener of the concurrency manager (station up), with its
 * concurrency check; and its removal (stop). */
void wlan_vdev_sta_concurrency_register(wlan_vdev *vdev);
void wlan_vdev_sta_concurrency_deregister(wlan_vdev *vdev);
void wlan_vdev_crit_chreq_start(void *handle, wlan_vdev *vdev);

/* ---- start completion and responses --------------------------------------------------- */

#define WLAN_PDEV_MULTIPLE_VDEV_RESTART_RESP_EVENTID 0x4023u
#define WLAN_MVR_RESP_LEN 24u
#define WLAN_MVR_RESP_TAG 869u
#define WLAN_DFS_CAC_COMPLETE_EVENTID 0xA002u

void wlan_vdev_start_done(wlan_vdev *vdev);
void wlan_vdev_send_start_resp(wlan_vdev *vdev);
void wlan_vdev_send_multiple_restart_resp(wlan_vdev *vdev, int32_t status);
/* A vdev of a multiple restart finished (status 0) or failed (status != 0):
 * counts it and sends the one response once every vdev is accounted for. */
void wlan_vdev_multiple_restart_account(wlan_vdev *vdev, int32_t status);
/* The multiple restart expects count vdevs of the MAC. */
void wlan_vdev_multiple_restart_expect(uint32_t mac_id, uint32_t count, uint32_t requester);

/*
 * Neighbours, in one table so that tests stand in:
 *   now:      the local clock (µs);
 *   ttnt:     time to the vdev's next TBTT (µs);
 *   cac_due:  whether the DFS AP's channel-availability check is due;
 *   pf_count: the page-fault counter;
 *   tbtt_pass: the TBTT placement pass of the vdev's MAC (default: counted
 *             in tbtt_passes, then wlan_vdev_ap_tbtt_config).
 * wlan_vdev_sched_ops_set(null) restores the defaults.
 */
struct wlan_vdev_sched_ops {
    uint32_t (*now)(void);
    uint32_t (*ttnt)(wlan_vdev *vdev);
    uint32_t (*cac_due)(wlan_vdev *vdev);
    uint32_t (*pf_count)(void);
    void (*tbtt_pass)(wlan_vdev *vdev);
};
void wlan_vdev_sched_ops_set(const wlan_vdev_sched_ops *ops);
uint32_t wlan_vdev_sched_now(void);
uint32_t wlan_vdev_sched_ttnt(wlan_vdev *vdev);
uint32_t wlan_vdev_sched_cac_due(wlan_vdev *vdev);
uint32_t wlan_vdev_sched_pf_count(void);
