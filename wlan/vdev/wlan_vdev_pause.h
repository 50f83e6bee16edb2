/*
 * Pause and unpause of a vdev's transmission, per module.
 *
 * Any module that needs a vdev silent for a while (channel change, vdev
 * stop, quiet period, coexistence slot, multi-link suspension) pauses it
 * under its own module id and later unpauses it under the same id; the vdev
 * transmits again only when no module holds a pause.  An AP or IBSS vdev
 * pauses its WAL transmit queues, a connected station first tells its AP
 * through the station power-save machine (and measures how long the AP keeps
 * sending, the "leaky AP"), a monitor vdev is paused at once.
 *
 * Everything runs on "WLAN RT0", the vdev manager's thread: the calls, the
 * WAL transmit-pause completions, the power-save completions and the pause
 * timer.  No lock is taken here; the module-to-bit map has its own.
 *
 * Callbacks are never lost: a waiter that cannot be queued (pool empty) is
 * called at once with -1.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_ctx;
struct cmnos_timer;
struct wal_tx_pause_rsp;
struct wal_vdev;

/* Module ids (0-150) that pause vdevs and that the pause treats specially. */
#define WLAN_MODULE_ID_MAX 150u
#define WLAN_PAUSE_MOD_PM 6u          /* power-management vote held while paused */
#define WLAN_PAUSE_MOD_VDEV_START 8u
#define WLAN_PAUSE_MOD_VDEV_STOP 16u
#define WLAN_PAUSE_MOD_QUIET 17u      /* always kicks TID 18 of an AP */
#define WLAN_PAUSE_MOD_NO_PS 28u      /* a station never pauses through power save */
#define WLAN_PAUSE_MOD_MLO_SUSPEND 87u

/* Results of pause and unpause (the layer's status codes). */
#define WLAN_VDEV_PAUSE_OK 0
#define WLAN_VDEV_PAUSE_PENDING 24
#define WLAN_VDEV_PAUSE_REJECTED (-1)

/* Vdev events of the pause (wlan_vdev_event_notify; data: the vdev's
 * channel frequency). */
#define WLAN_VDEV_EVT_PAUSE_STARTED 8u
#define WLAN_VDEV_EVT_PAUSED 9u
#define WLAN_VDEV_EVT_UNPAUSED 10u
#define WLAN_VDEV_EVT_PAUSE_DELAY 26u

/* ctrl_flags bits of the pause. */
#define WLAN_VDEV_CTRL_WAL_PAUSED (1u << 1)      /* paused through the WAL, not power save */
#define WLAN_VDEV_CTRL_COEX_AP_PAUSE (1u << 4)
#define WLAN_VDEV_CTRL_LEAKYAP_CTS2S (1u << 10)  /* leakyAp_cts2s_enable */
/* offload_flags bits read by the pause. */
#define WLAN_VDEV_OFFLD_STA_PS_ACTIVE (1u << 27)
#define WLAN_VDEV_OFFLD_FORCE_UNPAUSE (1u << 29)
/* pause_flags (the pause's own flag byte in wlan_vdev). */
#define WLAN_VDEV_PAUSE_F_TID18_KICK 0x1u        /* TID 18 handed to the scheduler at pause */
#define WLAN_VDEV_PAUSE_F_SKIP_LEAK 0x2u         /* no leak measurement for this vdev */
/* enable_null_leaky_ap_pause: requester bits. */
#define WLAN_NULL_LEAKY_REQ_HOST 1u              /* owns bit 3 */
#define WLAN_NULL_LEAKY_REQ_COEX 4u              /* owns bit 1 */

/* Pause timeout of a station and of an AP sharing a paired vdev's channel. */
#define WLAN_VDEV_PAUSE_DURATION_US 12000u
#define WLAN_VDEV_PAUSE_DELAY_MAX_US 12000u

/* callback(vdev, argument, status): status 0 done, -1 failed. */
typedef void (*wlan_vdev_pause_cb_t)(wlan_vdev *vdev, void *arg, int32_t status);

/* A waiter of a pause or an unpause: a 16-byte record of the vdev
 * manager's small-record pool (wlan_vdev_aux_pool). */
struct wlan_vdev_pause_waiter {
    wlan_vdev_pause_waiter *next;
    wlan_vdev_pause_cb_t cb;
    void *arg;
    uint32_t module_id;
};

/* ---- the module-id map ---------------------------------------------------- */

/* No bit: module id above 150, map used up, or an index of 32 or above. */
#define WLAN_MODULE_BIT_NONE 0xFFu
/* The bit of module_id in the 32-bit per-module bitmaps (vdev pause, WAL
 * transmit pause, the resource manager's veto bitmap): the platform's
 * module index map gives each id an index on first use; indexes that do not
 * fit a 32-bit word are refused. */
uint32_t wlan_module_id_to_bit(uint32_t module_id);
/* 1 << wlan_module_id_to_bit(module_id), or 0 when there is no bit. */
uint32_t wlan_module_id_to_mask(uint32_t module_id);

/* ---- pause and unpause ------------------------------------------------------ */

/* 0 paused now (callback already called), 24 pending (callback queued),
 * -1 module without a bit (nothing done), or -1 when a station's power-save
 * context is inactive (the vdev is then marked paused and the callback gets
 * -1).  cb may be null. */
int32_t _wlan_vdev_pause(wlan_vdev *vdev, uint32_t timeout_us, uint32_t module_id, wlan_vdev_pause_cb_t cb,
                         void *arg);
/* 0 done, 24 pending, -1 module without a bit, or the power-save unpause
 * status. */
int32_t _wlan_vdev_unpause(wlan_vdev *vdev, uint32_t module_id, wlan_vdev_pause_cb_t cb, void *arg);

/* 12000 for a station; 12000 for an AP when a paired vdev shares its
 * channel frequency; else 0. */
uint32_t wlan_vdev_pause_duration_us(const wlan_vdev *vdev);
uint32_t wlan_vdev_is_paused(const wlan_vdev *vdev);
/* 1 when module 6 holds a pause (0 for no vdev). */
uint32_t wlan_vdev_is_module6_paused(const wlan_vdev *vdev);
/* 1 when a vdev that is up, not free and uses leaky-AP CTS-to-self lies on
 * the MAC (any MAC when the device runs a single MAC). dev null: g_pdev_p. */
uint32_t wlan_vdev_any_cts2s_on_mac(wlan_ctx *dev, uint32_t mac_id);
/* requester 4 (coexistence) owns bit 1, requester 1 (host) bit 3 of
 * enable_null_leaky_ap_pause; others are ignored. */
void wlan_vdev_set_null_leaky_ap_pause(wlan_vdev *vdev, uint32_t enable, uint32_t requester);
/* AP vdevs only: sets or clears ctrl_flags bit 4. */
void wlan_vdev_set_coex_ap_pause_flag(wlan_vdev *vdev, uint32_t set);
/* The largest pause_delay_us of the active, non-free vdevs, capped at 12000.
 * dev null: g_pdev_p. */
uint32_t wlan_vdev_max_sta_pause_delay(wlan_ctx *dev);
/* Prepares a vdev record's pause state (create; also the tests). */
void wlan_vdev_pause_init(wlan_vdev *vdev);
/* Delete (on the vdev manager's thread): the pauses the vdev still holds go
 * with it, so that the next vdev of the slot starts unpaused: the pause
 * timer is disarmed, the waiters are dropped uncalled, the bitmap, the
 * paused mark and the pause flags are cleared.  The sequence number steps
 * on, so a late WAL completion of an old pause matches nothing. */
void wlan_vdev_pause_release(wlan_vdev *vdev);

/* ---- completions --------------------------------------------------------------- */

/* The WAL transmit-pause completion (response 2 pause, 3 unpause), on the
 * vdev manager's thread. */
void wlan_vdev_tx_pause_cb(const wal_tx_pause_rsp *rsp);
/* Pause timer expiry (arg: the vdev). */
void wlan_vdev_pause_timer_handler(cmnos_timer *timer, uint32_t arg);
/* Station power-save pause completion (WAL vdev event 0), with the null
 * frame's transmit delay and the leak window the power-save machine saw. */
void wlan_vdev_ps_pause_complete(wlan_vdev *vdev, int32_t status, uint32_t data_null_tx_delay,
                                 uint32_t actual_leak_window);
/* Station power-save unpause completion (WAL vdev event 1). */
void wlan_vdev_ps_unpause_complete(wlan_vdev *vdev, int32_t status);

/* ---- pause history --------------------------------------------------------------- */

#define WLAN_VDEV_PAUSE_HIST_LEN 64u
/* Step codes. */
#define WLAN_PAUSE_HIST_PAUSE_REQ 1u
#define WLAN_PAUSE_HIST_TIMER 2u
#define WLAN_PAUSE_HIST_WAL_PAUSED 3u
#define WLAN_PAUSE_HIST_PS_PAUSED 4u
#define WLAN_PAUSE_HIST_UNPAUSE_REQ 5u
#define WLAN_PAUSE_HIST_PS_UNPAUSED 6u
#define WLAN_PAUSE_HIST_WAL_UNPAUSED 7u
#define WLAN_PAUSE_HIST_ALREADY 8u
#define WLAN_PAUSE_HIST_JOIN 9u
/* Values of a and b for the unpause steps. */
#define WLAN_PAUSE_HIST_NOTHING_PAUSED 65530u
#define WLAN_PAUSE_HIST_OTHERS_HOLD 65531u
#define WLAN_PAUSE_HIST_UNPAUSE_DONE 65535u

/* 16 bytes, little-endian as stored. */
struct wlan_vdev_pause_hist_rec {
    uint32_t ts;                      /* low word of the microsecond clock */
    uint32_t bitmap;                  /* pause_bitmap after the step */
    uint8_t step;
    uint8_t vdev_id;                  /* bit 6: station power save paused; 255 no vdev */
    uint8_t state;                    /* bit 0 ifPaused, bit 4 ctrl_flags bit 1 */
    uint8_t module_id;
    uint16_t a;
    uint16_t b;
};
static_assert(sizeof(wlan_vdev_pause_hist_rec) == 16, "pause history record is 16 bytes");

struct wlan_vdev_pause_hist {
    uint8_t idx;                      /* next slot, wraps after 63 */
    uint8_t pad[3];
    wlan_vdev_pause_hist_rec rec[WLAN_VDEV_PAUSE_HIST_LEN];
};
const wlan_vdev_pause_hist *wlan_vdev_pause_hist_get(void);

/* Post-mortem words: the last pause and unpause (bitmap | module << 24) and
 * their microsecond time stamps. */
struct wlan_vdev_pause_dbg {
    uint32_t last_pause;
    uint32_t last_unpause;
    uint64_t last_pause_ts;
    uint64_t last_unpause_ts;
};
const wlan_vdev_pause_dbg *wlan_vdev_pause_dbg_get(void);

/* ---- neighbours ---------------------------------------------------------------- */

/*
 * The services of other layers the pause drives, in one table so that tests
 * can stand in.  A null link_update / link_flags / cts2s_dur / timer_*
 * entry uses the resource manager (the vdev's link, its configuration) and
 * the thread's timer list; a null ps_* entry uses the station's power-save
 * handle (wlan/powersave/wlan_powersave_sta.h: a station without one, or
 * not connected, that would pause through power save gets -1); any other
 * null entry means the service is not in this build: no two-channel
 * schedule (one channel), no arbiter vote.
 *   ps_pause:      station power-save pause of the vdev for the module
 *                  (24 pending, completion through wlan_vdev_ps_pause_complete;
 *                  -1 when the power-save context is inactive).
 *   ps_unpause:    its unpause (forced when force); 24 pending, else status.
 *   ps_is_paused:  1 when the power-save machine is in its paused state.
 *   ps_set_param:  power-save parameter (9: leak window, pause delay).
 *   pm_vote:       vote of the vdev's power-management client (0 or 3); null:
 *                  the vote goes to the vdev's own arbiter client.
 *   two_chan:      the MAC's two-channel schedule: 1 when two channels run,
 *                  with their frequencies, flag words and durations.
 *   set_split:     time split of the two channels (percent, first/second).
 *   link_update:   resource-manager link update (1 clear, 4 delay, 16 leaky).
 *   ocm_cts2s:     the off-channel manager learns that the MAC's CTS-to-self
 *                  use starts (1) or ends (0); returns its MAC flag word.
 *   cts2s_dur:     the channel manager's CTS-to-self duration (µs).
 *   link_flags:    the vdev's resource-manager link flag word.
 *   timer_*:       the pause timer (null: the thread's own timer list).
 */
struct wlan_vdev_two_chan {
    uint16_t freq[2];
    uint16_t center[2];
    uint32_t flags[2];
    uint32_t dur_us[2];
    uint32_t split[2];                /* current percentages */
    uint32_t mode[2];                 /* channel mode values (above 15: leak capped) */
    uint32_t ocm_mac_flags;           /* bit 0: leak counts on two channels */
};
struct wlan_vdev_pause_ops {
    int32_t (*ps_pause)(wlan_vdev *vdev, uint32_t module_id, uint32_t timeout_us);
    int32_t (*ps_unpause)(wlan_vdev *vdev, uint32_t module_id, uint32_t force);
    uint32_t (*ps_is_paused)(const wlan_vdev *vdev);
    void (*ps_set_param)(wlan_vdev *vdev, uint32_t param, uint32_t v1, uint32_t v2);
    void (*pm_vote)(wlan_vdev *vdev, uint32_t vote);
    uint32_t (*two_chan)(wlan_vdev *vdev, wlan_vdev_two_chan *out);
    void (*set_split)(wlan_vdev *vdev, uint32_t first_pct, uint32_t second_pct);
    void (*link_update)(wlan_vdev *vdev, uint32_t kind, uint32_t value, uint32_t chan_mhz);
    void (*ocm_cts2s)(wlan_vdev *vdev, uint32_t start);
    void (*cts2s_dur)(wlan_vdev *vdev, uint32_t dur_us);
    uint32_t (*link_flags)(const wlan_vdev *vdev);
    /* The vdev's pause timer (default: plat_timer_arm / cmnos_timer_disarm
     * on the calling thread's list). */
    void (*timer_arm)(wlan_vdev *vdev, uint32_t timeout_us);
    void (*timer_disarm)(wlan_vdev *vdev);
};
/* null restores the defaults. */
void wlan_vdev_pause_ops_set(const wlan_vdev_pause_ops *ops);
/* The vdev's power-management client votes (0 or 3) through pm_vote. */
void wlan_vdev_pm_client_vote(wlan_vdev *vdev, uint32_t vote);

struct wlan_pm_arbiter;
struct wlan_pm_arb_client;
/* Votes 3 (awake) and 0 for a vdev's client on arb; nothing without
 * either. */
void wlan_vdev_pm_arb_client_set(wlan_pm_arbiter *arb, wlan_pm_arb_client *client);
void wlan_vdev_pm_arb_client_clear(wlan_pm_arbiter *arb, wlan_pm_arb_client *client);
/* Makes timer the vdev's pause timer: its expiry runs
 * wlan_vdev_pause_timer_handler with the vdev as argument. */
void wlan_vdev_timer_setfn(cmnos_timer *timer, wlan_vdev *vdev);
/* Arms a vdev timer once (not periodic) for time_us on the calling
 * thread's list. */
void wlan_vdev_timer_arm_oneshot(cmnos_timer *timer, uint32_t time_us);
