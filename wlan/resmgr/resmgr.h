/*
 * The resource manager: one record per WLAN device that decides which
 * channel each MAC is on and for how long.
 *
 * It holds together the services that share a MAC's time: the off-channel
 * manager (one off-channel scheduler and one dynamic home-channel scheduler
 * per MAC, resmgr_ocm.h), the virtual-channel manager (resmgr_vcm.h), the
 * channel manager's state machine, the concurrency and MLO managers.  This
 * file gives the record, its configuration, the channel-request API that
 * vdevs, scan and offloads call, the event-handler list and the host's
 * quota and latency settings.
 *
 * chan_mgr_init (module init, "WLAN RT0") calls resmgr_create once; the
 * record lives for the life of the image.  Everything here runs on
 * "WLAN RT0" and takes no lock.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

#include "wlan/resmgr/resmgr_types.h"
#include "wlan/wlan_dev.h"

struct pool_mgr_pool;

/* ---- configuration ------------------------------------------------------------ */

/* The resource manager's configuration (arena 3, defaults at creation).
 * Thirteen 32-bit words; other modules read it by field, the channel
 * manager also by word (word 3 high half: leave extra time, word 11 high
 * half: CTS-to-self duration).  Percentages unless said otherwise. */
struct resmgr_cfg {
    /* word 0 */
    uint32_t min_quota : 7;          /* smallest home-channel quota the host may set: 20 */
    uint32_t total_quota : 7;        /* sum the home-channel quotas must reach: 100 */
    uint32_t single_home_quota : 7;  /* one home channel: 100 */
    uint32_t dual_home_quota : 7;    /* each of two home channels: 50 */
    uint32_t : 4;
    /* word 1 */
    uint32_t default_latency_us;     /* latency of a virtual channel without request: 102400 */
    /* word 2 */
    uint32_t val_w2;                 /* 25600 */
    /* word 3 */
    uint32_t cts_guard_us : 16;      /* 2000 */
    uint32_t leave_extra_us : 16;    /* added when leaving a channel with a link flag 0x002: 4000 */
    /* word 4 */
    uint32_t flag_w4 : 1;            /* 1 */
    uint32_t dyn_total : 7;          /* quota total of the dynamic scheduler: 100 */
    uint32_t dyn_equal : 7;          /* equal split: 50 */
    uint32_t dyn_max : 7;            /* largest dynamic quota: 70 */
    uint32_t dyn_step : 7;           /* large step: 8 */
    uint32_t : 3;
    /* word 5 */
    uint32_t dyn_small_step : 7;     /* 4 */
    uint32_t dyn_busy : 7;           /* busy threshold (utilisation): 20 */
    uint32_t dyn_both_busy : 7;      /* both-busy threshold: 75 */
    uint32_t dyn_keep : 7;           /* keep threshold: 65 */
    uint32_t : 4;
    /* word 6 */
    uint32_t dyn_diff : 8;           /* utilisation difference threshold: 15 */
    uint32_t val_w6_b : 8;           /* 15 */
    uint32_t val_w6_h : 16;          /* 300 */
    /* word 7 */
    uint32_t min_cat_dur_band0 : 16; /* minimum catch-up duration, band 0 (µs): 10240 */
    uint32_t min_cat_dur_band1 : 16; /* band 1: 10240 */
    /* word 8 */
    uint32_t val_w8_l : 16;          /* 4096 */
    uint32_t early_grant_us : 16;    /* early-grant window: 10240 */
    /* word 9 */
    uint32_t commit_horizon_us;      /* 102400 */
    /* word 10 */
    uint32_t fixed_merge_us;         /* fixed-start merge distance: 102400 */
    /* word 11 */
    uint32_t dtim_ext_us : 16;       /* added to a DTIM-aligned request: 5000 */
    uint32_t cts2s_dur_us : 16;      /* 30000 */
    /* word 12 */
    uint32_t val_w12;                /* 150 */
};
static_assert(sizeof(resmgr_cfg) == 52, "configuration is 13 words");

/* Fills cfg with the defaults above. */
void resmgr_cfg_defaults(resmgr_cfg *cfg);

/* ---- the record ------------------------------------------------------------------- */

/* Resource-manager event ids (first word of the event record; the second
 * word is the wal_pdev of the MAC). */
#define RESMGR_EVT_SCHED_RECOMPUTED 1u
#define RESMGR_EVT_QUOTAS_RECALCULATED 2u

#define RESMGR_EVT_HDLR_POOL_SIZE 10u

typedef void (*resmgr_evt_hdlr_fn)(void *arg, const uint32_t *evt);

/* One registered event handler (12 bytes, from the record's pool). */
struct resmgr_evt_hdlr {
    resmgr_evt_hdlr *next;
    resmgr_evt_hdlr_fn handler;
    void *arg;
};

#define RESMGR_PM_ARB_MODULE 6u
#define RESMGR_STATE_CREATED 3u

struct resmgr {
    uint32_t state;                   /* 3 at creation */
    resmgr_ocm *ocm;
    resmgr_vcm *vcm;
    void *chan_mgr_sm;                /* the channel manager's state machine class */
    void *conc_mgr;                   /* concurrency manager */
    wlan_ctx *dev;
    pool_mgr_pool *evt_hdlr_pool;     /* RESMGR_EVT_HDLR_POOL_SIZE records */
    resmgr_evt_hdlr *evt_head;
    resmgr_evt_hdlr **evt_tail;       /* &evt_head when the list is empty */
    void *pm_arb_client[WLAN_NUM_MACS];  /* module 6, one per MAC */
    resmgr_cfg *cfg;
    void *mlo_mgr;
    uint32_t num_vdevs;               /* vdevs the pools are sized for */
};

/* wlan_ctx.resmgr_flags */
#define WLAN_DEV_RESMGR_F_SINGLE_SCHED 0x1u   /* every lookup by MAC gives the first instance */
#define WLAN_DEV_RESMGR_F_PDEV_ID_1BASED 0x2u /* host pdev ids: 0 all MACs, n MAC n-1 */
#define WLAN_DEV_RESMGR_F_HOST_QUOTA_DIS 0x10u /* host quota command ignored */

/* The device's record; null before module init. */
resmgr *resmgr_get(void);
/* Builds the record for dev sized for num_vdevs vdevs: state 3, defaults,
 * the event-handler pool and empty list, the arbiter clients, the OCM (one
 * off-channel scheduler and one dynamic scheduler per MAC) and the VCM.
 * Makes it the device's record and returns it.  Module init only. */
resmgr *resmgr_create(wlan_ctx *dev, uint32_t num_vdevs);

/* MACs the resource manager serves (the device's MAC count, at most
 * WLAN_NUM_MACS). */
uint32_t resmgr_num_macs(const resmgr *rm);
/* The WAL pdev of MAC i, or null. */
wal_pdev *resmgr_mac_pdev(const resmgr *rm, uint32_t mac);
/* The MAC index of pdev, or -1 when it is none of the device's. */
int32_t resmgr_pdev_to_mac(const resmgr *rm, const wal_pdev *pdev);
/* The device's single-scheduler flag. */
bool resmgr_single_sched(const resmgr *rm);
/* The first pdev of the device (scan). */
wal_pdev *resmgr_get_first_pdev(const resmgr *rm);

/* ---- channel requests ------------------------------------------------------------------- */

/* Files a request for channel on pdev's MAC; null when channel is absent or
 * no scheduler instance or pool record exists. */
resmgr_chreq *resmgr_chreq_create(resmgr *rm, wal_pdev *pdev, const resmgr_chan *chan,
                                  const resmgr_chreq_params *params, resmgr_chreq_cb cb, void *arg);
/* 0, or -1 when chreq or its scheduler instance is absent. */
int32_t resmgr_chreq_start(resmgr *rm, resmgr_chreq *chreq);
/* The scheduler's update result (0, or 14); 14 without an instance. */
uint32_t resmgr_chreq_update(resmgr *rm, resmgr_chreq *chreq, const resmgr_chreq_params *params);
#define RESMGR_CHREQ_STOP 1u
/* mode 1 stops the request, any other value deletes it. */
void resmgr_chreq_stop_delete(resmgr *rm, resmgr_chreq *chreq, uint32_t mode);
/* Whether the request sits in the any-channel allocation. */
uint32_t resmgr_chreq_is_any_chan(resmgr *rm, resmgr_chreq *chreq);
/* Asks pdev's scheduler to recalculate the home-channel quotas. */
void resmgr_chreq_recalc_quota(resmgr *rm, wal_pdev *pdev);

/* ---- lookups by MAC (F-single: the first instance) ---------------------------------------- */

resmgr_ocs *resmgr_ocs_get(resmgr *rm, wal_pdev *pdev);
resmgr_dyn_sch_ctx *resmgr_dyn_sch_get(resmgr *rm, wal_pdev *pdev);

/* A module's (by_fw 1) or the host's (by_fw 0) enable of pdev's dynamic
 * scheduler. */
void resmgr_dyn_sch_module_enable(resmgr *rm, wal_pdev *pdev, uint32_t by_fw, uint32_t enable,
                                  uint32_t module_id);

/* ---- events ----------------------------------------------------------------------------------- */

/* Appends {handler, arg} unless the pair is registered: 0, 11 when present,
 * 2 when the pool is empty. */
uint32_t resmgr_register_evt_hdlr(resmgr *rm, resmgr_evt_hdlr_fn handler, void *arg);
/* Removes the pair: 0, or 10 when it is not registered. */
uint32_t resmgr_deregister_evt_hdlr(resmgr *rm, resmgr_evt_hdlr_fn handler, void *arg);
/* Calls every handler in registration order with evt. */
void resmgr_notify_evt(resmgr *rm, const uint32_t *evt);

/* The vdev pause-delay handler module init registers (arg: the record). */
void resmgr_vdev_pause_delay_evt_hdlr(void *arg, const uint32_t *evt);

/* ---- quotas and latencies --------------------------------------------------------------------- */

/* One channel-parameter entry: channel MHz and a quota (%) or latency (µs). */
struct resmgr_ch_param {
    uint16_t chan_mhz;
    uint16_t pad;
    uint32_t value;
};

#define RESMGR_CH_PARAM_QUOTA 0u
#define RESMGR_CH_PARAM_LATENCY 2u

#define RESMGR_QUOTA_EVT_SINGLE_HOME 0u   /* back to one home channel (100 %) */
#define RESMGR_QUOTA_EVT_HOST 1u          /* host quotas, dynamic scheduling inactive */
#define RESMGR_QUOTA_EVT_DYN 2u           /* quotas of the dynamic scheduler */

/* Sends event 0x21001 with count {MHz, quota} entries and mode; logs and
 * drops it when no buffer is free. */
void resmgr_send_channel_quota_changed_event_to_host(const resmgr_ch_param *entries, uint32_t count,
                                                     uint32_t mode);
/* Sets the quotas (kind 0) or latencies (kind 2) of pdev's home channels;
 * the whole request is a no-op when any entry is refused. */
void resmgr_set_ch_param(resmgr *rm, wal_pdev *pdev, const resmgr_ch_param *entries, uint32_t kind,
                         uint32_t count);

/* Stores the band-1 (half nonzero) or band-0 minimum catch-up duration
 * (4800-20480 µs, else 10240) and refreshes every scheduler instance. */
void resmgr_ocm_set_chan_time(resmgr *rm, uint32_t half, uint32_t duration);
/* A vdev stopped: a minimum quota of 10 goes back to 20. */
void resmgr_restore_min_quota(resmgr *rm);

/* ---- allocation services of module init -------------------------------------------------- */

void *resmgr_alloc(uint32_t bytes);
pool_mgr_pool *resmgr_pool_create(uint32_t elem_size, uint32_t count);
