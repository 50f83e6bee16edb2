/*
 * The scan scheduler and the host's scan commands.
 *
 * One scheduler per image accepts scan requests from the host (requestor
 * 16) and from firmware modules, keeps them queued by absolute priority,
 * runs one at a time through the scan manager, preempts a running scan for
 * a higher one, applies suppression and suspension, times out requests
 * that wait too long, and turns the manager's reports into scan events for
 * the registered requesters and for the host.  It also owns the device
 * scan channel list, the absolute-priority table and the per-vdev
 * probe-request configuration that the host's commands (0x3001-0x3006)
 * set.
 *
 * Everything runs on "WLAN RT0": the WMI handlers, the manager's events and
 * the pending-timeout timer.  wlan_scan_sch_init runs once from the scan
 * manager's module init.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_timer.h"
#include "wlan/scan/wlan_scan_types.h"

struct wlan_scan_mgr;
struct wlan_scan_sch;
struct wmi_parsed_ent;

/* Requester callback: (scheduler, event, argument). */
typedef void (*wlan_scan_sch_cb)(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);

struct wlan_scan_requester {
    wlan_scan_sch_cb cb;
    void *arg;
    uint32_t id;
};

/* One slot of the absolute-priority table. */
struct wlan_scan_prio_slot {
    uint8_t rows;
    uint8_t pad[3];
    uint32_t row[WLAN_SCAN_PRIO_ROWS][WLAN_SCAN_PRIO_LEVELS];
};

/* One vdev's probe-request configuration (0x3006). */
struct wlan_scan_probe_cfg {
    uint32_t flags;
    uint32_t word;
    uint8_t bytes[32];
    uint32_t count;
    uint32_t entries[WLAN_SCAN_PROBE_CFG_ENTRIES][2];
};

/* The manager's side of the scheduler: start and cancel.  The scan
 * manager installs its own; tests install doubles (wlan_scan_testing.h). */
struct wlan_scan_sch_mgr_ops {
    int32_t (*start)(wlan_scan_mgr *mgr, wlan_scan_req *req);
    int32_t (*cancel)(wlan_scan_mgr *mgr, uint32_t requestor, uint32_t scan_id);
};

#define WLAN_SCAN_SUPPRESS_WORDS 5u /* 160 requestor bits */
/* The channel classes a request's list is filtered by: 2.4 GHz, 5 GHz,
 * 5 GHz active, 5 GHz passive. */
#define WLAN_SCAN_BAND_FILTERS 4u
#define WLAN_SCAN_BF_2G 0u
#define WLAN_SCAN_BF_5G 1u
#define WLAN_SCAN_BF_5G_ACTIVE 2u
#define WLAN_SCAN_BF_5G_PASSIVE 3u

struct wlan_scan_sch {
    wlan_scan_mgr *mgr;
    const wlan_scan_sch_mgr_ops *ops;
    wlan_scan_params staging; /* the start command's block */
    wlan_scan_chan chans[WLAN_SCAN_MAX_CHANS];
    uint16_t num_chans;
    uint16_t id_counter;
    wlan_scan_req *head;
    wlan_scan_req *tail;
    wlan_scan_req *active;
    wlan_scan_req reqs[WLAN_SCAN_REQS];
    wlan_scan_params params[WLAN_SCAN_REQS];
    uint8_t ie_pool[WLAN_SCAN_REQS][WLAN_SCAN_IE_MAX];
    cmnos_timer pending_timer;
    cmnos_thread_blk *timer_blk; /* thread whose list holds the timer ("WLAN RT0") */
    uint8_t pending_running;
    uint8_t timer_ready;
    uint8_t pad[2];
    uint32_t pending_period_ms;
    uint32_t notify_scan_events;
    uint32_t num_requesters;
    wlan_scan_requester requesters[WLAN_SCAN_REQUESTERS];
    wlan_scan_prio_slot prio[WLAN_SCAN_PRIO_SLOTS];
    uint32_t suppress_req[2][WLAN_SCAN_SUPPRESS_WORDS];
    uint32_t suppress_req_or[WLAN_SCAN_SUPPRESS_WORDS];
    uint32_t suppress_vdev[2];
    uint32_t suppress_vdev_or;
    uint32_t suspend_req[WLAN_SCAN_SUPPRESS_WORDS];
    uint32_t suspend_skip; /* bit 0 suspend-all, bit 1 requestor 5, bit 2 requestor 46 */
    uint8_t suspend_all_count;
    uint8_t pad2[3];
    wlan_scan_probe_cfg probe_cfg[32];
    uint32_t dwell_override[5]; /* active, active 2.4 GHz, passive, 6 GHz active, 6 GHz passive */
    uint8_t band_off[WLAN_SCAN_BAND_FILTERS]; /* 1: the channel class is left out */
    uint8_t home_chan_pause;                  /* unit-test home-channel pause bit */
    uint8_t pad_bf[3];
    uint32_t evt_sent;          /* host events sent */
    uint32_t evt_dropped;       /* host events without a buffer */
};

/* Scheduler start errors (the returned status is 14 for all). */
#define WLAN_SCAN_SCH_ERR_STATUS 14
#define WLAN_SCAN_SCH_BUSY 13
#define WLAN_SCAN_SCH_EMPTY 10
/* Cancel types (top byte of request_type). */
#define WLAN_SCAN_CANCEL_SINGLE 0u
#define WLAN_SCAN_CANCEL_VDEV 1u
#define WLAN_SCAN_CANCEL_VDEV_HOST 2u
#define WLAN_SCAN_CANCEL_ALL 4u

/* The scheduler's clock in ms (request ages); tests replace it. */
typedef uint32_t (*wlan_scan_time_fn)(void);
extern wlan_scan_time_fn wlan_scan_time_ms;

/* Makes the scheduler with the calling thread's timer list (none when the
 * thread has no clock: the pending timer then stays off). */
void wlan_scan_sch_init(wlan_scan_sch *sch, wlan_scan_mgr *mgr, const wlan_scan_sch_mgr_ops *ops);
wlan_scan_sch *wlan_scan_sch_get_ctx(void);

/* Starts a request: 0 with *scan_id set (0xC000 | counter when it was 0),
 * or 14 (logged with the error code, except when no channel is left). */
int32_t wlan_scan_sch_start(wlan_scan_sch *sch, const wlan_scan_params *params, uint32_t requestor, uint32_t req_sub_id,
                            uint32_t priority, uint32_t *scan_id);
/* Cancels the matching requests (top byte of request_type): 0 or the
 * manager's cancel status. */
int32_t wlan_scan_sch_cancel(wlan_scan_sch *sch, uint32_t vdev_id, uint32_t requestor, uint32_t request_type,
                             uint32_t scan_id);
/* Starts the next queued request: 0, 13 busy, 10 empty, -1 suspended, or
 * the manager's failure. */
int32_t wlan_scan_sch_start_next(wlan_scan_sch *sch);
/* 0, or 2 when the table is full. */
int32_t wlan_scan_sch_register(wlan_scan_sch *sch, uint32_t id, wlan_scan_sch_cb cb, void *arg);
void wlan_scan_sch_unregister(wlan_scan_sch *sch, uint32_t id, wlan_scan_sch_cb cb);
void wlan_scan_sch_suppress_req(wlan_scan_sch *sch, uint32_t cls, uint32_t id, uint32_t disable);
void wlan_scan_sch_suspend(wlan_scan_sch *sch, uint32_t requestor, uint32_t mode);
void wlan_scan_sch_resume(wlan_scan_sch *sch, uint32_t requestor, uint32_t mode);
/* The manager's report of the active request, fixed up and dispatched. */
void wlan_scan_sch_event(wlan_scan_sch *sch, wlan_scan_event *evt);
/* The active request's scan id, or 0xFFFF. */
uint32_t wlan_scan_sch_get_active_req(const wlan_scan_sch *sch, uint32_t unused);
/* Band 0 all device frequencies, 1 those below 3000 MHz; the number copied. */
uint32_t wlan_scan_sch_get_chan_freqs(const wlan_scan_sch *sch, uint32_t band, uint16_t *out, uint32_t max);
uint32_t wlan_scan_sch_chan_supported(const wlan_scan_sch *sch, uint32_t freq);
/* A channel switch announcement on freq heard by vdev_id: probing on the
 * passive record of freq is barred for 30 minutes.  0, 2 when the vdev's
 * MAC has no engine handle, 3 without a scheduler. */
uint32_t wlan_scan_sch_csa_chan_mark(uint32_t freq, uint32_t vdev_id);
/* The mark timer of a handle (arg): ends the bars that are 30 minutes old
 * and re-arms for the next one to end. */
void wlan_scan_sch_csa_mark_timer_fn(cmnos_timer *t, uint32_t arg);
/* The pending-timeout pass (the timer calls it). */
void wlan_scan_sch_pending_timeout(wlan_scan_sch *sch);
/* The absolute priority of a request of vdev at priority. */
uint32_t wlan_scan_sch_abs_priority(const wlan_scan_sch *sch, const wlan_vdev *vdev, uint32_t priority);
/* Sends the host event of evt (0x3001) when the scan id and the notify
 * mask allow it. */
void wlan_scan_event_send(wlan_scan_sch *sch, const wlan_scan_event *evt);

/* ---- host commands -------------------------------------------------------------------- */

#define WMI_SCAN_CHAN_ENTRY_LEN 28u

void wlan_scan_start_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_scan_stop_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_scan_chan_list_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_scan_prio_table_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_scan_probe_req_cfg_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Registers the scan command table (WLAN main, "WLAN RT0"). */
void wlan_scan_wmi_register(void);

/* Applies count channel entries (28 bytes each, TLV header first) to the
 * device list: append (flags bit 0) or replace, max_bd present (flags bit
 * 1).  0, or -1 when an append does not fit (the list stays). */
int32_t wlan_scan_set_chan_list(wlan_scan_sch *sch, const uint8_t *entries, uint32_t count, uint32_t flags);
/* Filters params's channels through the band switches (or takes the
 * device list when it has none); the number left. */
uint32_t wlan_scan_filter_chan_list(const wlan_scan_sch *sch, wlan_scan_params *params);
/* Fills the 2.4 GHz probe count, the 6 GHz dwells and the IE bitmap. */
void wlan_scan_params_prepare(wlan_scan_params *p);
/* Maps the host's flag words into params. */
void wlan_scan_ctrl_flags_to_params(wlan_scan_params *p, uint32_t flags, uint32_t flags_ext);
/* The radar check of a request's channels: 0 when none is in the NOL. */
uint32_t wlan_scan_nol_check(const wlan_scan_sch *sch, const wlan_scan_params *p);
/* Sends a start-failed event (0x40) for the host. */
void wlan_scan_start_failed_send(uint32_t reason, uint32_t req_id, uint32_t scan_id, uint32_t vdev_id);
