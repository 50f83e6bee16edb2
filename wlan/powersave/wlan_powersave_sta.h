/*
 * Station power-save control: the inputs of the station power-save state
 * machine (wlan_powersave_sta_sm.h) and the host's power-save commands.
 *
 * The vdev manager makes a station vdev's handle at vdev create
 * (wlan_ps_sta_vdev_attach: the arbiter client of module 2, the nine
 * timers, the WAL's station power-save context and the TIM hook) and
 * gives it back at delete.  The host's commands arrive through the WMI
 * dispatcher:
 *   0x9001 power-save mode {vdev id, mode}: mode 0 holds bit 0 of the BMPS
 *          client bitmap (power save disallowed), any other releases it;
 *   0x9002 parameter {vdev id, param, value} (host params 0 to 12);
 *   0x1C004 U-APSD auto trigger {vdev id, number of ACs}, then 24-byte
 *          records {header, AC, user priority, service, suspend and delay
 *          interval};
 *   0x5035 vdev pause {vdev id, type, duration}: logged only.
 * The handle answers the vdev's events (up, down, stop, the BSS peer's
 * state and removal), the WAL's TIM beacons, the vdev pause (the pause
 * and unpause entries of wlan_vdev_pause_ops) and other modules' calls
 * (unpause, scheduled-PM pause clients, coexistence mode).  Scheduled power
 * management, when enabled, is checked at each resynchronisation of the
 * MAC's station vdevs and reported to the host in event 0x27007 when it
 * ends.  Everything runs on the vdev manager's thread; nothing from the
 * host is trusted (a missing vdev or handle changes nothing, unknown
 * parameters are logged and ignored).
 *
 * The scan scheduler's events pause and release scheduled PM's scan
 * client.  A multi-link station vdev (one with a multi-link context)
 * keeps power save allowed, its peer's authorisation and scheduled PM
 * when a link goes down.  TDLS links get no power-save handling of their
 * own here.
 */
#pragma once

#include "types/wmi_ids.h"
#include <cstdint>

#include "wlan/powersave/wlan_powersave_sta_sm.h"

struct wlan_vdev;
struct wmi_parsed_ent;

#define WMI_STA_SCHED_PM_EVT_LEN 32u
#define WMI_STA_SCHED_PM_TAG 0x34Fu
/* The status values of event 0x27007. */
#define PS_STA_SCHED_ST_LOW_BAND 0u
#define PS_STA_SCHED_ST_MULTI_VDEV 2u
#define PS_STA_SCHED_ST_NO_PS 3u
#define PS_STA_SCHED_ST_KEPT 4u
/* Host parameters above this are ignored. */
#define PS_STA_HOST_PARAM_MAX 12u
#define PS_STA_UAPSD_REC_LEN 24u

/* ---- the handle's life ------------------------------------------------------------- */

/* The station vdev's handle (null for other vdevs); a handle of the same
 * vdev id still in use is taken over. */
wlan_ps_sta_handle *wlan_ps_sta_vdev_attach(wlan_vdev *vdev);
/* Unregisters its handlers, stops its timers, deletes its arbiter client,
 * releases the WAL context and returns the handle. */
void wlan_ps_sta_vdev_detach(wlan_vdev *vdev);
wlan_ps_sta_handle *wlan_ps_sta_handle_get(const wlan_vdev *vdev);
/* The handle in use for vdev_id, or null. */
wlan_ps_sta_handle *wlan_ps_sta_handle_by_id(uint32_t vdev_id);
/* Registers the command table (WLAN module init). */
void wlan_ps_sta_wmi_register(void);
struct wmi_dispatch_tbl;
const wmi_dispatch_tbl *wlan_ps_sta_wmi_tbl_get(void);

/* ---- events -------------------------------------------------------------------------- */

/* The handle's vdev event handler (arg: the handle): 1 connected, 2 and 3
 * disconnected, 6 the BSS peer's state, 7 the BSS peer removed, 4 and 5
 * refresh the peer. */
void wlan_ps_sta_vdev_event_handler(wlan_vdev *vdev, void *evt, void *arg);
/* WAL vdev events of the TIM hook: 16, the MAC's TIM match (a beacon whose
 * TIM holds the station's association id), is counted with the vdev's TSF
 * and posts event 4 with PS_STA_TIM_BUFFERED; 8 posts event 5. */
#define PS_STA_WAL_EVT_TIM 0x10u
#define PS_STA_WAL_EVT_8 0x8u
struct wal_vdev;
struct wal_vdev_event;
void wlan_ps_sta_wal_vdev_event_handler(wal_vdev *wvdev, wal_vdev_event *evt, void *arg);
/* A WAL peer event of a station's BSS peer relayed by message 6: event 4
 * posts PS_STA_EVT_PEER_4, event 16 PS_STA_EVT_NULL_DONE; other events and
 * peers that are no handle's BSS peer change nothing. */
struct wal_peer;
void wlan_ps_sta_wal_peer_hook(wal_peer *peer, uint32_t event);
/* A received frame of a station's BSS peer relayed by message 6: event
 * PS_STA_EVT_RX_FRAME (the WAL's frame filter let it through) or
 * PS_STA_EVT_RX_DATA (the WAL's receive hook: the first frame after
 * sleeping, a leaky access point) posted with word = frame control | QoS
 * control << 16; other events and peers that are no connected handle's BSS
 * peer change nothing. */
void wlan_ps_sta_wal_rx_hook(wal_peer *peer, uint32_t event, uint32_t word);

/* ---- control ----------------------------------------------------------------------- */

/* Internal parameter id (0 to 36; others only logged). */
void PS_STA_SET_PARAM(wlan_ps_sta_handle *h, uint32_t id, uint32_t value);
/* Host parameter of 0x9002 (0 to 12). */
void wlan_ps_sta_host_param(wlan_ps_sta_handle *h, uint32_t param, uint32_t value);
/* BMPS client bit (0 the host): mode 0 holds it, other modes release it;
 * then the power-save allowed flag, the WAL, scheduled PM and the vote. */
void wlan_ps_sta_bmps_request(wlan_ps_sta_handle *h, uint32_t client, uint32_t mode);
/* -1 not connected; 24 pending; 0 completed at once. */
int32_t wlan_ps_sta_unpause(wlan_ps_sta_handle *h, uint32_t module_id);
int32_t wlan_ps_sta_force_unpause(wlan_ps_sta_handle *h, uint32_t module_id);
/* The pause request: event 2, completed in PS_STA_STATE_PAUSED.  -1 when
 * the vdev is not connected. */
int32_t wlan_ps_sta_pause(wlan_ps_sta_handle *h, uint32_t module_id, uint32_t timeout_us);
/* Coexistence mode; 24 when a transition is pending, else 0. */
int32_t wlan_ps_sta_coex_mode(wlan_ps_sta_handle *h, uint32_t enable);
/* Scheduled power management: enable (keep: stays on when its conditions
 * hold), the pause clients, the resynchronisation. */
void wlan_ps_sta_sched_pm_enable(wlan_ps_sta_handle *h, uint32_t keep);
void wlan_ps_sta_sched_pm_pause_unpause(wlan_ps_sta_handle *h, uint32_t client, uint32_t pause);
void wlan_ps_sta_sched_pm_pause_unpause_ext(wlan_vdev *vdev, uint32_t module_id, uint32_t pause);
void PS_STA_RESYNC(uint32_t mac_id);
/* The scan scheduler requester id of the scan-event handler. */
#define PS_STA_SCAN_REQUESTER 0x1Du
/* The scan scheduler's event for every connected station handle: a start
 * whose channel list reaches 3000 MHz or more pauses scheduled PM's scan
 * client and completion releases it; otherwise, while the station is at
 * or above 3000 MHz, the scans of an access-point vdev or of a vdev of
 * sub-mode 1 to 3 are ignored, and started, restarted and resumed pause
 * the client, start failed and suspended release it. */
struct wlan_scan_sch;
struct wlan_scan_event;
void wlan_ps_sta_scan_evt_handler(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
/* The owner's data pause (pause 1) and resume (0): the WAL peer's
 * parameter 49 and flag bit 13; a resume with a wake requested polls when
 * asleep (0) and answers PS_STA_DATA_RESUME_LATER in other states. */
#define PS_WAL_PEER_PARAM_DATA_PAUSE 49u
#define PS_STA_DATA_RESUME_LATER 13
int32_t wlan_ps_sta_data_pause(wlan_ps_sta_handle *h, uint32_t pause);
/* Keep-awake override (flag bit 25), then the vote. */
void wlan_ps_sta_keep_awake(wlan_ps_sta_handle *h, uint32_t enable);
/* Debug logs of a station vdev that is up (bit 21 of the second flags). */
#define PS_STA_F2_DBG_LOGS (1u << 21)
void wlan_ps_sta_enable_disable_dbg_logs(wlan_vdev *vdev, uint32_t enable);
/* The long-inactivity monitor: period (ms) and samples per round (at most
 * 10); disabling stops its timer.  It runs while the station sleeps. */
void wlan_ps_sta_check_long_inactive_duration(wlan_ps_sta_handle *h, uint32_t enable, uint32_t duration_ms,
                                              uint32_t count);
/* The force data-stall switch (bit 1 of the monitor flags). */
void wlan_ps_sta_force_data_stall_event(wlan_ps_sta_handle *h, uint32_t enable);

/* ---- the vdev pause's entries (wlan_vdev_pause_ops defaults) ------------------------- */

int32_t wlan_ps_sta_vdev_pause(wlan_vdev *vdev, uint32_t module_id, uint32_t timeout_us);
int32_t wlan_ps_sta_vdev_unpause(wlan_vdev *vdev, uint32_t module_id, uint32_t force);
uint32_t wlan_ps_sta_vdev_is_paused(const wlan_vdev *vdev);
void wlan_ps_sta_vdev_set_param(wlan_vdev *vdev, uint32_t param, uint32_t v1, uint32_t v2);

/* ---- the host's commands ------------------------------------------------------------ */

void wlan_ps_sta_mode_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_ps_sta_param_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_ps_sta_uapsd_auto_trig_cmd(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void wlan_ps_wmi_vdev_pause_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
