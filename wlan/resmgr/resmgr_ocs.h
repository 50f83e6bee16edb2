/*
 * The off-channel scheduler (OCS): shares one MAC's time between channels.
 *
 * Every user that needs the radio on a channel for a while (a vdev's home
 * channel, a scan dwell, a periodic absence, an offload burst) files a
 * channel request (resmgr_chreq) through the resource manager's API.  The
 * OCS groups the requests by channel into channel allocations, picks one
 * window at a time, asks the channel manager to move the MAC to the
 * window's channel, grants the requests whose time has come (callback
 * event 0), completes them when their time is over (event 1, or 2 after a
 * stop) and re-arms periodic ones.
 *
 * One instance per MAC, created by the OCM during module init; everything
 * runs on "WLAN RT0" (API calls, its two timers, the channel manager's
 * switched callback), so no locks.  Times are 32-bit microseconds of the
 * MAC's time base, always compared by signed difference so that they
 * survive the wrap.  Records come from fixed pools sized at init; a run
 * allocates nothing but allocations and schedule entries from them.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/pool_mgr_api.h"
#include "wlan/resmgr/resmgr_types.h"

struct chan_mgr;
struct wlan_pdev;
struct resmgr_ocs_chan_alloc;
struct resmgr_ocs_window;

/* Priority levels of a request (0-10, higher is more important). */
#define RESMGR_OCS_PRIO_LEVELS 11u
/* Timeout of the TSF timer while the OCS is idle. */
#define RESMGR_OCS_TSF_TIMEOUT_US 0x7FFC0000u
/* Period over which channel-time quotas are measured. */
#define RESMGR_OCS_TRACKING_INTERVAL_US 102400u
/* Default minimum catch-up duration (shortest useful visit of a channel). */
#define RESMGR_OCS_MIN_CAT_DUR_US 10240u
/* Requestor value of the OCS's own channel-switch request. */
#define RESMGR_OCS_SWITCH_REQUESTOR 265u
/* Module id of the OCS's power-management arbiter client. */
#define RESMGR_OCS_PM_MODULE_ID 7u
/* Default channel-switch time of a pdev (µs) when the WAL gives none. */
#define RESMGR_OCS_DEF_CHAN_SWITCH_US 1000u

/* Request states. */
#define RESMGR_CHREQ_STATE_CREATED 1u
#define RESMGR_CHREQ_STATE_PENDING 2u    /* started, waiting for a window */
#define RESMGR_CHREQ_STATE_SCHEDULED 3u  /* in the current window */
#define RESMGR_CHREQ_STATE_GRANTED 4u    /* the MAC is on the channel for it */
#define RESMGR_CHREQ_STATE_STOP 5u       /* stop requested */
#define RESMGR_CHREQ_STATE_DONE 6u       /* occurrence over */

/* resmgr_chreq.flags */
#define RESMGR_CHREQ_F_FIXED_START 0x0001u
#define RESMGR_CHREQ_F_CB_DONE 0x0002u        /* callback of this occurrence made */
#define RESMGR_CHREQ_F_WHOLE_DUR 0x0004u
#define RESMGR_CHREQ_F_UPDATE_PENDING 0x0008u /* parameters parked until the occurrence ends */
#define RESMGR_CHREQ_F_KEEP_FUTURE 0x0010u
#define RESMGR_CHREQ_F_DTIM_ALIGNED 0x0020u
#define RESMGR_CHREQ_F_DTIM_EXPIRED 0x0040u   /* previous occurrence expired while DTIM-aligned */
#define RESMGR_CHREQ_F_END_VALID 0x0080u

/* resmgr_chreq.marks */
#define RESMGR_CHREQ_M_PURGE 0x01u

/* One occurrence of a request in a window: a singly linked list whose
 * entries also keep the address of the link that points at them. */
struct resmgr_ocs_sch_entry {
    uint32_t start;
    uint32_t end;
    resmgr_chreq *chreq;
    resmgr_ocs_sch_entry *next;
    resmgr_ocs_sch_entry **pprev;
};

/* A channel request. */
struct resmgr_chreq {
    uint8_t marks;                     /* RESMGR_CHREQ_M_* */
    uint8_t miss_tolerance;
    uint8_t consec_miss;               /* occurrences in a row not served to their end */
    uint8_t req_id;
    uint8_t priority;                  /* 0 .. RESMGR_OCS_PRIO_LEVELS - 1 */
    uint8_t state;                     /* RESMGR_CHREQ_STATE_* (0: free) */
    uint8_t dtim_period;               /* 0: none */
    uint16_t flags;                    /* RESMGR_CHREQ_F_* */
    uint16_t sec_chan_mhz;             /* 0: none */
    uint16_t sec_band_center_freq2;
    uint32_t start_tsf;
    uint32_t occ_end_tsf;              /* end of the current occurrence */
    uint32_t duration_us;
    uint32_t interval_us;              /* 0: one shot */
    uint32_t end_tsf;                  /* valid with RESMGR_CHREQ_F_END_VALID */
    uint32_t dtim_start_tsf;
    resmgr_chan *chan;                 /* chan_mhz RESMGR_CHAN_ANY: any channel */
    resmgr_ocs_chan_alloc *alloc;      /* set when started */
    void *cb_arg;
    resmgr_chreq_cb cb;
    resmgr_ocs_sch_entry *entry;       /* the current occurrence's schedule entry */
    resmgr_chreq *next;                /* in the allocation's priority list */
    resmgr_chreq *prev;
    resmgr_chreq_params *params;       /* last create/update parameters (parked ones too) */
    uint32_t max_lateness_us;
    resmgr_ocs *ocs;                   /* the instance that owns the request */
};

/* Priority list of an allocation. */
struct resmgr_ocs_prio_list {
    resmgr_chreq *head;
    resmgr_chreq *tail;
};

/* The window of an allocation: the entries the allocation would serve
 * next, and where. */
struct resmgr_ocs_window {
    resmgr_ocs_sch_entry *head;        /* by start time */
    resmgr_ocs_sch_entry *tail;
    uint8_t occupied;
    uint8_t priority;
    uint8_t fixed_start;
    uint8_t pad;
    uint32_t start;
    uint32_t end;
    uint32_t time_word;                /* creation time, later the committed end */
    resmgr_ocs_chan_alloc *alloc;
};

/* resmgr_ocs_chan_alloc.marks */
#define RESMGR_OCS_ALLOC_M_WINDOW 0x01u    /* has a window in the current recompute */
#define RESMGR_OCS_ALLOC_M_ANY_CHAN 0x02u  /* the any-channel allocation */

/* All requests of one MAC on one channel. */
struct resmgr_ocs_chan_alloc {
    uint8_t marks;                     /* RESMGR_OCS_ALLOC_M_* */
    uint8_t cb_count;                  /* requests with callbacks */
    uint8_t vc_ref;                    /* still referenced by a virtual channel */
    uint8_t pad;
    uint32_t latency;                  /* set by the quota recalculation */
    uint32_t quota;                    /* channel time per tracking interval, µs */
    virtual_chan *vc;                  /* of the channel, or none */
    virtual_chan *sec_vc;              /* of the secondary channel, or none */
    resmgr_ocs_chan_alloc *next;
    resmgr_ocs_chan_alloc *prev;
    resmgr_ocs_window *win;
    resmgr_ocs_prio_list *prio;        /* RESMGR_OCS_PRIO_LEVELS lists */
    /* The channel itself, for channels that have no virtual channel (yet). */
    resmgr_chan chan;
    uint16_t sec_chan_mhz;
    uint16_t sec_band_center_freq2;
};

/* The scheduler's record pools (shared by the instances of a device and
 * kept in the OCM as well). */
struct resmgr_ocs_pools {
    pool_mgr_pool *chreq;              /* 15 + 3 x maximum vdevs each */
    pool_mgr_pool *chan;
    pool_mgr_pool *entry;
    pool_mgr_pool *params;
    pool_mgr_pool *alloc;              /* vdev count + 5 each */
    pool_mgr_pool *win;
    pool_mgr_pool *prio;               /* RESMGR_OCS_PRIO_LIST_BYTES elements */
};

#define RESMGR_OCS_PRIO_LIST_BYTES (RESMGR_OCS_PRIO_LEVELS * sizeof(resmgr_ocs_prio_list))

/* Trace record of an API call (type RESMGR_OCS_TRACE_*). */
struct resmgr_ocs_trace_rec {
    uint32_t type;
    uint32_t time;
    resmgr_ocs *ocs;
    resmgr_chan chan;
    uint32_t arg1;
    uint32_t arg2;
    resmgr_chreq *chreq;
};
static_assert(sizeof(resmgr_ocs_trace_rec) == 32, "trace record is 32 bytes");

#define RESMGR_OCS_TRACE_CREATE 1u
#define RESMGR_OCS_TRACE_DELETE 2u
#define RESMGR_OCS_TRACE_UPDATE 3u
#define RESMGR_OCS_TRACE_START 4u
#define RESMGR_OCS_TRACE_STOP 5u
#define RESMGR_OCS_TRACE_RECS 128u

/* resmgr_ocs.flags */
#define RESMGR_OCS_F_RECOMPUTE 0x0001u
#define RESMGR_OCS_F_PURGE 0x0002u
#define RESMGR_OCS_F_DEFER_ARMED 0x0004u
#define RESMGR_OCS_F_RECALC_QUOTA 0x0008u
#define RESMGR_OCS_F_CHAN_CHANGE 0x0040u      /* channel change pending */
#define RESMGR_OCS_F_REFRESH_CUR 0x0080u
#define RESMGR_OCS_F_IDLE 0x0100u             /* no next event */
#define RESMGR_OCS_F_PAUSE_ACK 0x0200u        /* pause to acknowledge */
#define RESMGR_OCS_F_SWITCH_REQ 0x0400u       /* switch asked of the channel manager */

/* Time source of the scheduler (32-bit µs); tests replace it. */
typedef uint32_t (*resmgr_ocs_time_fn)(void);
extern resmgr_ocs_time_fn resmgr_ocs_time;

/* One OCS instance (arena 3). */
struct resmgr_ocs {
    resmgr_chan next_chan;             /* target of a pending switch */
    uint16_t next_sec_chan_mhz;
    uint16_t next_sec_freq2;
    resmgr_chan cur_chan;              /* chan_mhz RESMGR_CHAN_ANY: none */
    uint16_t cur_sec_chan_mhz;
    uint16_t cur_sec_freq2;
    resmgr_chan prev_chan;
    uint16_t prev_sec_chan_mhz;
    uint16_t prev_sec_freq2;
    uint16_t flags;                    /* RESMGR_OCS_F_* */
    uint8_t cb_count;                  /* requests with callbacks on real channels */
    uint8_t real_alloc_count;          /* allocations of real channels */
    resmgr *rm;
    resmgr_ocm *ocm;
    resmgr_ocs_chan_alloc *alloc_head;
    resmgr_ocs_chan_alloc *alloc_tail;
    resmgr_ocs_chan_alloc *cur_alloc;  /* window being served */
    resmgr_ocs_chan_alloc *chosen_alloc;
    cmnos_timer tsf_timer;             /* runs the OCS */
    cmnos_timer defer_timer;           /* deferred run */
    uint32_t now;                      /* time of the current run */
    uint32_t next_event;
    uint32_t tracking_interval;
    resmgr_chreq switch_req;           /* the OCS's own channel-switch request */
    chan_mgr *cm;
    uint32_t pm_vote;                  /* last vote of the arbiter client: 0 may sleep, 3 awake */
    wal_pdev *pdev;
    uint8_t trace_idx;
    uint8_t mac_id;
    uint16_t min_cat_dur;              /* minimum catch-up duration, µs */
    resmgr_ocs_trace_rec trace[RESMGR_OCS_TRACE_RECS];
    uint8_t num_prio;
    uint8_t pad[3];
    uint32_t defer_recompute_time;
    /* Records of the switch request. */
    resmgr_chan switch_chan;
    resmgr_ocs_sch_entry switch_entry;
    resmgr_chreq_params switch_params;
    resmgr_ocs_pools *pools;
    uint32_t chan_switch_us;           /* the pdev's channel-switch time */
    uint32_t switch_time;              /* latency of the switch being made */
    cmnos_thread_blk *timer_blk;       /* thread whose list holds the timers ("WLAN RT0") */
    uint8_t req_id;                    /* request ids without OCM */
    uint8_t switch_call;               /* the switch request was granted: ask the channel manager */
    uint8_t pad2[2];
};

/* ---- creation (OCM) --------------------------------------------------------------- */

/* Creates the pools: requests and their channel, entry and parameter
 * records with 15 + 3 x max_vdevs entries; allocations, windows and
 * priority-list arrays with num_vdevs + 5 entries.  Once per device. */
resmgr_ocs_pools *resmgr_ocs_pools_create(uint32_t max_vdevs, uint32_t num_vdevs);

/* Creates the instance of MAC mac_id (pdev its WAL pdev), idle, with its
 * timers on the calling thread ("WLAN RT0") and, when rm has a device, its
 * channel manager (chan_mgr_create).  rm and ocm may be null (tests): then
 * the defaults of the configuration hold, the OCS is never paused and the
 * request ids come from the instance's own counter. */
resmgr_ocs *resmgr_ocs_create(resmgr *rm, resmgr_ocm *ocm, resmgr_ocs_pools *pools, wal_pdev *pdev,
                              uint8_t mac_id);

/* ---- channel-request API (what the resource manager forwards) ------------------- */
/* Each call writes its own trace record first. */

/* A new request in state 1, or null (no instance, no channel, pool empty,
 * or parameters out of range: priority >= RESMGR_OCS_PRIO_LEVELS). */
resmgr_chreq *resmgr_ocs_chreq_create(resmgr_ocs *ocs, const resmgr_chan *chan,
                                      const resmgr_chreq_params *params, resmgr_chreq_cb cb, void *arg);
/* 0, or -1 without instance or request. */
int32_t resmgr_ocs_chreq_start(resmgr_ocs *ocs, resmgr_chreq *chreq);
/* 0, or 14 (missing request or allocation, priority out of range). */
uint32_t resmgr_ocs_chreq_update(resmgr_ocs *ocs, resmgr_chreq *chreq, const resmgr_chreq_params *params);
void resmgr_ocs_chreq_stop(resmgr_ocs *ocs, resmgr_chreq *chreq);
void resmgr_ocs_chreq_delete(resmgr_ocs *ocs, resmgr_chreq *chreq);
/* 1 when the request sits in the any-channel allocation. */
uint32_t resmgr_ocs_chreq_is_any_chan(const resmgr_chreq *chreq);
/* Asks for a quota recalculation at the next recompute. */
void resmgr_ocs_recalc_quota(resmgr_ocs *ocs);

/* ---- runs and the channel manager ------------------------------------------------ */

/* One run of the scheduler (the TSF and deferred-run timers call it). */
void resmgr_ocs_run(resmgr_ocs *ocs);
/* Arms the deferred run (timeout 0) unless armed. */
void resmgr_ocs_kick(resmgr_ocs *ocs);
/* The channel manager's completion of a switch: arg is the OCS instance,
 * status 0 switched, else failed. */
void resmgr_ocs_chan_switched(void *arg, uint32_t mac_id, int32_t status);

/* A pause of the scheduler is the OCM's paused word (1) and the MAC's bit
 * in its pause-request bits: the OCS stops recomputing and switching and
 * acknowledges by clearing the bit at its next run (kick it). */

/* A virtual channel is going away: allocations that refer to it (as
 * channel or secondary channel) drop the reference and their mark. */
void resmgr_ocs_vc_freed(resmgr_ocs *ocs, const virtual_chan *vc);

/* The priority-2 gap after an occurrence of entry_len µs: the larger of
 * min((interval - duration) x entry_len / duration, interval - duration)
 * and (channel-switch time + minimum catch-up duration + 4096); a
 * duration of 0 or above the interval counts as no idle time to share. */
uint32_t resmgr_ocs_prio2_gap(const resmgr_ocs *ocs, uint32_t interval, uint32_t duration, uint32_t entry_len);

/* ---- lookups --------------------------------------------------------------------- */

wlan_pdev *resmgr_ocs_get_wlan_pdev(const resmgr_ocs *ocs);
uint8_t resmgr_ocs_mac_id(const resmgr_ocs *ocs);
/* The MAC's current channel (chan_mhz RESMGR_CHAN_ANY: none). */
const resmgr_chan *resmgr_ocs_get_cur_chan(const resmgr_ocs *ocs);
/* The allocation of the window being served, or null. */
resmgr_ocs_chan_alloc *resmgr_ocs_get_cur_alloc(const resmgr_ocs *ocs);
/* The allocation that holds requests for vc (or sec_vc as secondary), or null. */
resmgr_ocs_chan_alloc *resmgr_ocs_find_alloc_by_vc(const resmgr_ocs *ocs, const virtual_chan *vc);

/* ---- trace ring ------------------------------------------------------------------ */

/* Index of the next record to write (0 .. 127). */
uint8_t resmgr_ocs_trace_index(const resmgr_ocs *ocs);
/* Record i (0 .. 127) of the ring, or null. */
const resmgr_ocs_trace_rec *resmgr_ocs_trace_get(const resmgr_ocs *ocs, uint32_t i);
void resmgr_ocs_trace(resmgr_ocs *ocs, uint32_t type, const resmgr_chan *chan, uint32_t arg1, uint32_t arg2,
                      resmgr_chreq *chreq);
