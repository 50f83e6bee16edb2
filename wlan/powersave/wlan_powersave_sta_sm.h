/*
 * The station power-save state machine of a station vdev: it tells the
 * access point through null frames whether the station dozes, keeps the
 * MAC awake through the handle's power-management arbiter client while the
 * station must be awake, watches inactivity and answers a TIM that
 * announces buffered traffic with a PS-Poll or a return to the active
 * state.
 *
 * One handle per station vdev (wlan_powersave_sta.h makes it at vdev
 * create and gives it back at delete); one state-machine object
 * (platform/util/sm.h) serves every handle.  Events come from the control
 * part (configuration, pause, unpause), the handle's nine timers, the
 * WAL's vdev events (TIM beacons) and the completions of the machine's own
 * null frames.  Everything runs on the vdev manager's thread, which owns
 * the handle, its timers and the machine: no lock is taken.  Timer
 * expiries and completions reach the machine only as dispatched events.
 *
 * In PS_STA_STATE_SLEEP the speculative PS-poll timer (speculative mode or
 * the user-defined speculative wake) sends a PS-Poll without a TIM; each
 * speculative poll waits one wake window for its answer, and a poll
 * exchange keeps the receive accounting of sleep_awake_event_rx (More
 * Data, frames without data, polls sent) that decides whether the
 * exchange goes on, ends in sleep or ends in a wake.  The long-inactivity
 * monitor samples the TSF and the MAC's transmit activity; the health
 * monitor asks for the BSS peer's state until it is authorised.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_vdev;
struct wlan_peer;
struct wal_peer;
struct wal_ps_sta_ctx;
struct wlan_pm_arb_client;
struct sm_obj;

/* ---- states and events ---------------------------------------------------- */

#define PS_STA_STATE_EVAL 0u
#define PS_STA_STATE_ACTIVE 1u
#define PS_STA_STATE_SLEEP_PENDING 3u
#define PS_STA_STATE_PAUSED 4u
#define PS_STA_STATE_SLEEP 5u
#define PS_STA_STATE_POLL 6u
#define PS_STA_STATE_WAKE_PENDING 8u
#define PS_STA_STATE_SLEEP_PENDING_ALT 10u
#define PS_STA_STATE_WAKE_PENDING_ALT 12u
#define PS_STA_NUM_STATES 13u

#define PS_STA_EVT_PS_OK 0u
#define PS_STA_EVT_STAY_AWAKE 1u
#define PS_STA_EVT_PAUSE 2u
#define PS_STA_EVT_UNPAUSE 3u
#define PS_STA_EVT_TIM 4u
#define PS_STA_EVT_WAL_8 5u
#define PS_STA_EVT_RX_DATA 6u
#define PS_STA_EVT_RX_QUEUE 7u
#define PS_STA_EVT_RX_FRAME 8u
#define PS_STA_EVT_PEER_4 9u
#define PS_STA_EVT_REEVAL_TMO 10u
#define PS_STA_EVT_INACTIVE 11u
#define PS_STA_EVT_WAKE_WIN_TMO 12u
#define PS_STA_EVT_DELIVERY_TMO 13u
#define PS_STA_EVT_PAUSE_TMO 14u
#define PS_STA_EVT_NULL_DONE 15u
#define PS_STA_EVT_RESUME_A 16u
#define PS_STA_EVT_RESUME_B 17u
#define PS_STA_EVT_SPEC_TMO 18u
#define PS_STA_EVT_WAKE_REQ 19u
#define PS_STA_EVT_WAKE_REQ_B 20u
#define PS_STA_EVT_SPEC_TMO_B 21u
#define PS_STA_EVT_COEX_OFF 27u
#define PS_STA_EVT_FORCE_UNPAUSE 42u
#define PS_STA_EVT_KEEPALIVE 43u
#define PS_STA_EVT_LEAVE_ACTIVE 44u

/* The word of event 4: the TIM announces traffic buffered for the
 * station (0: it does not). */
#define PS_STA_TIM_BUFFERED 1u
/* The word of events 6 and 8: the received frame's frame control (bits 0
 * to 15, More Data in bit 13) and QoS control (bits 16 to 31).  Event 7's
 * word: the number of frames the WAL reports queued. */
#define PS_STA_RX_WORD(fc, qos) (((uint32_t)(fc)&0xFFFFu) | ((uint32_t)(qos)&0xFFFFu) << 16)
#define PS_STA_FC_MORE_DATA 0x2000u
/* Outcome of a PS-poll sequence closed by the wake window. */
#define PS_STA_PSPOLL_TIMEOUT 4u
#define PS_STA_PSPOLL_ANSWERED 0u

/* Module id of the framework's records of this machine and of the
 * handle's arbiter client. */
#define PS_STA_SM_MODULE 2u

/* ---- the handle's words ------------------------------------------------- */

/* flags */
#define PS_STA_F_CONNECTED (1u << 0)
#define PS_STA_F_AUTH (1u << 1)
#define PS_STA_F_PS_ALLOWED (1u << 2)
#define PS_STA_F_COEX (1u << 3)
#define PS_STA_F_BIT4 (1u << 4)
#define PS_STA_F_ALT_INACT (1u << 5)
#define PS_STA_F_PAUSE_REQ (1u << 8)
#define PS_STA_F_UNPAUSE_PENDING (1u << 9)
#define PS_STA_F_WAKE_REQ (1u << 10)
#define PS_STA_F_POLL_OUT (3u << 11)
#define PS_STA_F_DATA_PAUSED (1u << 13)
#define PS_STA_F_SPEC (1u << 14)
#define PS_STA_F_SPEC_MODE (1u << 15)
#define PS_STA_F_PAUSE_TIMER (1u << 16)
#define PS_STA_F_MUST_WAKE (1u << 17)
#define PS_STA_F_TRIG_ARMED (1u << 18)
#define PS_STA_F_AUTO_TRIG (1u << 20)
#define PS_STA_F_BIT21 (1u << 21)
#define PS_STA_F_POLL_REFUSED (1u << 22)
#define PS_STA_F_BIT23 (1u << 23)
#define PS_STA_F_BLOCKED (1u << 24)
#define PS_STA_F_KEEP_AWAKE (1u << 25)
#define PS_STA_F_NO_DOZE (1u << 26)
#define PS_STA_F_FORCE_PS (1u << 28)
#define PS_STA_F_VOWIFI (1u << 29) /* a voice call runs (wlan_vowifi_notify) */
#define PS_STA_F_SPEC30 (1u << 30)
/* Any of these is a PS condition. */
#define PS_STA_F_PS_CONDITIONS (PS_STA_F_PS_ALLOWED | PS_STA_F_COEX | PS_STA_F_BIT4 | PS_STA_F_BIT21)

/* Monitor flags. */
#define PS_STA_MON_ENABLED (1u << 0)
#define PS_STA_MON_DATA_STALL (1u << 1)
#define PS_STA_MON_STAY_AWAKE (1u << 3)
#define PS_STA_MON_NULL_REFUSED (1u << 5)
#define PS_STA_MON_USER_SPEC (1u << 9)

/* Null-frame control word: the outcome of the last null frame. */
#define PS_STA_NULL_OUTCOME_SHIFT 20u
#define PS_STA_NULL_OUTCOME_MASK (3u << PS_STA_NULL_OUTCOME_SHIFT)
#define PS_STA_NULL_OK 0u
#define PS_STA_NULL_RESEND 1u
#define PS_STA_NULL_FAILED 2u
#define PS_STA_NULL_TRIG_AC_SHIFT 16u

/* The nine timers. */
#define PS_STA_TMR_REEVAL 0u
#define PS_STA_TMR_INACT 1u
#define PS_STA_TMR_WAKE_WIN 2u
#define PS_STA_TMR_DELIVERY 3u
#define PS_STA_TMR_PAUSE 4u
#define PS_STA_TMR_SPEC 5u
#define PS_STA_TMR_POLL 6u
#define PS_STA_TMR_HEALTH 7u
#define PS_STA_TMR_LONG_INACT 8u
#define PS_STA_TIMERS 9u

#define PS_STA_POLL_PERIOD_US 5000u
/* How long a PS-Poll or a U-APSD trigger waits for its answer. */
#define PS_STA_SPEC_WAKE_WIN_US 10000u
/* The speculative period speculative mode sets on entry to SLEEP. */
#define PS_STA_SPEC_PERIOD_US 30000u
/* BSS TSF ahead of the vdev's by more than this: internal param 12 := 3. */
#define PS_STA_TSF_AHEAD_US 204800u
#define PS_STA_LONG_INACT_SAMPLES 10u
#define PS_STA_NO_BUF_RETRY_US 5000u
#define PS_STA_UC_INACT_FLOOR_US 200000u
#define PS_STA_HEALTH_US 10000000u

/* Null-frame history. */
#define PS_STA_NULL_HIST 10u
#define PS_STA_NULL_KIND_REFUSED 4u
#define PS_STA_NULL_KIND_SENT 5u
struct wlan_ps_sta_null_rec {
    uint8_t state;
    uint8_t kind;
    uint8_t ac;
    uint8_t pwr_mgt;
    uint32_t send_ms;
    uint32_t status;
    uint32_t cmpl_ms; /* 0 while outstanding and for a refused send */
};

/* Internal parameters (PS_STA_SET_PARAM). */
#define PS_STA_PARAM_NULL_RETRY 0u
#define PS_STA_PARAM_PAUSE_WAIT 1u
#define PS_STA_PARAM_INACT 2u
#define PS_STA_PARAM_RX_WAKE_THRESH 3u
#define PS_STA_PARAM_TRIG_INTVL 4u
#define PS_STA_PARAM_UAPSD 5u
#define PS_STA_PARAM_RATIO_DIV 6u
#define PS_STA_PARAM_PSPOLL_LIMIT 7u
#define PS_STA_PARAM_RX_WAKE_POLICY 8u
#define PS_STA_PARAM_PAUSE_DUR 9u
#define PS_STA_PARAM_PENDING_PERIOD 10u
#define PS_STA_PARAM_SPEC_PERIOD 11u
#define PS_STA_PARAM_12 12u
#define PS_STA_PARAM_ALT_INACT 13u
#define PS_STA_PARAM_PSPOLL_LIMIT_ALT 14u
#define PS_STA_PARAM_MODE_BYTE 16u
#define PS_STA_PARAM_RATIO_NUM 18u
#define PS_STA_PARAM_KEEP_AWAKE 20u
#define PS_STA_PARAM_SCHED_INACT 21u
#define PS_STA_PARAM_USER_SPEC 36u
#define PS_STA_PARAMS 37u

/* Scheduled power management. */
#define PS_STA_SCHED_ENABLED (1u << 0)
#define PS_STA_SCHED_PAUSED (1u << 1)
#define PS_STA_SCHED_KEEP (1u << 2)
#define PS_STA_SCHED_CLI_SCAN 0u
#define PS_STA_SCHED_CLI_MOD28 3u
#define PS_STA_SCHED_CLI_UNPAUSE 4u

#define PS_STA_ACS 4u
#define PS_STA_BMPS_HOST 0x1u
#define PS_STA_BMPS_MASK 0xFu

/* A PS-poll sequence as the owner hears of it (times in µs). */
struct wlan_ps_sta_pspoll_seq {
    uint32_t queue_us;    /* the PS-Poll handed to the MAC */
    uint32_t complete_us; /* the sequence closed */
    uint32_t resp_us;     /* the answer arrived (0: none) */
    uint32_t resp_dur_us; /* queue to answer */
    uint32_t resp_ctrl;   /* the answer's frame control | QoS control << 16 */
};

/* The owner's notifications; each may be null. */
struct wlan_ps_sta_owner_cb {
    void (*doze)(void *ctx, uint32_t dozing); /* 1 entered a doze state, 0 left it */
    void (*data_pause)(void *ctx, uint32_t pause);
    void (*pspoll_done)(void *ctx, const wlan_ps_sta_pspoll_seq *seq, uint32_t outcome);
    uint32_t (*sleep_allowed)(void *ctx); /* 1: stay in the poll exchange */
    void (*params_changed)(void *ctx);
    void *ctx;
};

struct wlan_ps_sta_handle {
    uint8_t in_use;
    uint8_t vdev_id;
    uint8_t prev_state;
    uint8_t prev2_state;
    wlan_vdev *vdev;
    wlan_peer *peer;
    wal_peer *bss_wal_peer;
    wal_ps_sta_ctx *wal_ctx;
    wlan_pm_arb_client *pm_client;
    wlan_ps_sta_owner_cb owner;
    uint64_t sm_hdr;
    uint32_t flags;
    uint32_t flags2;
    uint32_t mon_flags;
    uint32_t null_ctrl;
    uint8_t null_retry;
    uint8_t tim_wake_reason; /* 0-5 */
    uint8_t vote;            /* the last request voted */
    uint8_t ratio;           /* min(param 18 / param 6, 255) */
    uint32_t null_seq;       /* identifies the null frame in flight */
    uint32_t null_sent_us;
    uint32_t null_delay_us; /* send to completion of the last null frame */
    cmnos_timer timers[PS_STA_TIMERS];
    wlan_ps_sta_null_rec hist[PS_STA_NULL_HIST];
    uint8_t hist_idx;
    uint8_t pause_pending;   /* the vdev pause waits for PS_STA_STATE_PAUSED */
    uint8_t unpause_waiting; /* the vdev pause waits for the unpause */
    uint8_t fail_backoff;    /* a sleep handshake failed: the next inactivity check waits */
    uint32_t param[PS_STA_PARAMS];
    uint16_t uapsd_intv[PS_STA_ACS][3]; /* service, suspend, delay (ms) */
    uint32_t bmps_bitmap;
    uint32_t sched_flags;
    uint32_t sched_pause_bitmap;
    uint32_t resync_hold_bitmap;
    uint32_t tim_bcn_total;
    uint32_t tim_bcn_err;
    uint64_t tim_tsf;
    uint64_t last_txrx_us;    /* any data */
    uint64_t last_uc_txrx_us; /* unicast data */
    uint64_t active_entry_us;
    uint64_t active_exit_us;
    uint32_t poll_count;
    uint32_t paused_rx;
    uint32_t pspolls_sent;
    uint32_t long_inact_period_ms;
    uint8_t long_inact_limit;
    uint8_t long_inact_idx;
    uint8_t health_done; /* the health monitor ran once */
    uint8_t ratio_count; /* wake windows counted against the ratio */
    uint64_t long_inact_tsf[PS_STA_LONG_INACT_SAMPLES];
    uint32_t long_inact_tx[PS_STA_LONG_INACT_SAMPLES];
    /* Speculative PS-polls: this connection's polls and timeouts, the
     * answers without data, and the running total. */
    uint32_t spec_polls;
    uint32_t spec_timeouts;
    uint32_t spec_nodata;
    uint32_t spec_total;
    /* The receive accounting of a poll exchange. */
    uint32_t poll_entry_us;
    uint32_t rx_count;
    uint32_t nodata_count;
    uint32_t nodata_max;
    uint8_t last_more_data;
    uint8_t last_qos_null;
    uint8_t spec_out; /* the outstanding PS-Poll is speculative */
    uint8_t scan_registered;
    wlan_ps_sta_pspoll_seq seq;
};

/* The neighbours the machine uses, in one table so that tests can stand
 * in.  A null entry uses the default:
 *   null_send:   builds a QoS Null (access category ac, Power Management
 *                when pwr_mgt) to the BSS peer with the frame builders and
 *                hands it to the control layer's local send; cmpl(ctx,
 *                status) follows once.  0 sent, -1 refused.
 *   ps_poll:     a PS-Poll through the control layer (kind 5 or 0).
 *   tx_blocked:  1 when the peer has transmit data blocked in the MAC
 *                (default: never).
 *   peer_queued: frames the MAC holds for the peer (default: the WAL
 *                peer's pending frames).
 *   mac_queued:  frames the MAC holds at all (default: as peer_queued).
 *   null_buf:    1 when a null-frame buffer is free (default: 1).
 *   now_us:      the time activity is measured in (default: cmnos_time_us).
 *   tsf_us:      the BSS's TSF (bss 1) or the vdev's (bss 0), in µs
 *                (default: both now_us).
 *   ac_last_us:  the last transmit or receive on access category ac
 *                (default: the handle's last data activity).
 *   ac_queued:   frames queued on the TIDs of access category ac
 *                (default: as peer_queued).
 *   peer_state:  the BSS peer's state as the WAL keeps it, 2 authorised
 *                (default: 2 while the peer record says authorised).
 *   tx_activity: the MAC's transmit-activity value (default: the last
 *                transmit TSF of the BSS peer).
 */
typedef void (*wlan_ps_sta_cmpl_fn)(void *ctx, uint32_t status);
struct wlan_ps_sta_ops {
    int32_t (*null_send)(wlan_ps_sta_handle *h, uint32_t ac, uint32_t pwr_mgt, wlan_ps_sta_cmpl_fn cmpl, void *ctx);
    int32_t (*ps_poll)(wlan_ps_sta_handle *h, uint32_t kind);
    uint32_t (*tx_blocked)(wlan_ps_sta_handle *h);
    uint32_t (*peer_queued)(wlan_ps_sta_handle *h);
    uint32_t (*mac_queued)(wlan_ps_sta_handle *h);
    uint32_t (*null_buf)(wlan_ps_sta_handle *h);
    uint64_t (*now_us)(void);
    uint64_t (*tsf_us)(wlan_ps_sta_handle *h, uint32_t bss);
    uint64_t (*ac_last_us)(wlan_ps_sta_handle *h, uint32_t ac);
    uint32_t (*ac_queued)(wlan_ps_sta_handle *h, uint32_t ac);
    uint32_t (*peer_state)(wlan_ps_sta_handle *h);
    uint32_t (*tx_activity)(wlan_ps_sta_handle *h);
};
/* null restores the defaults. */
void wlan_ps_sta_ops_set(const wlan_ps_sta_ops *ops);

/* ---- the machine ----------------------------------------------------------- */

/* The machine's object (made on first use, then kept). */
sm_obj *wlan_ps_sta_sm_obj(void);
/* Drops the object (tests: its arena is laid afresh); the next use makes
 * a new one. */
void wlan_ps_sta_sm_forget(void);
/* Prepares a zeroed handle's machine and timers: the instance starts in
 * PS_STA_STATE_EVAL. */
void wlan_ps_sta_sm_init(wlan_ps_sta_handle *h);
/* (Re)arms timer t of the handle (a running one is stopped first). */
void wlan_ps_sta_timer_arm(wlan_ps_sta_handle *h, uint32_t t, uint32_t us, uint32_t periodic);
/* Stops every timer of the handle. */
void wlan_ps_sta_sm_stop_timers(wlan_ps_sta_handle *h);
uint8_t wlan_ps_sta_sm_state(const wlan_ps_sta_handle *h);
/* The state being entered while a change runs, else the current one (for
 * the owner's notifications, which run inside a change). */
uint8_t wlan_ps_sta_sm_target(const wlan_ps_sta_handle *h);
/* Posts an event (data: up to 8 bytes). */
void wlan_ps_sta_sm_post(wlan_ps_sta_handle *h, uint32_t event, uint32_t word);
/* The vote and re-evaluation: request 0 or 3 to the arbiter, then event 0
 * or 1. */
void wlan_ps_sta_vote(wlan_ps_sta_handle *h);
/* The outcome of the last null frame (PS_STA_NULL_*). */
uint32_t wlan_ps_sta_null_outcome(const wlan_ps_sta_handle *h);
/* The completion of the machine's null frame (ctx: the one the send was
 * given). */
void wlan_ps_sta_null_cmpl(void *ctx, uint32_t status);
/* The inactivity check of PS_STA_STATE_ACTIVE. */
void PS_STA_INACTIVITY_INFO(wlan_ps_sta_handle *h);
/* The time activity is measured in (µs). */
uint64_t wlan_ps_sta_now_us(void);
/* Microseconds since the last data (kind 2) or unicast data (kind 1)
 * activity; 0 when none is recorded. */
uint32_t wlan_ps_sta_get_inactive_time_us(wlan_ps_sta_handle *h, uint32_t kind);
/* The U-APSD auto trigger of the delivery timer: re-arms for the rest of
 * the trigger interval, or sends the trigger frame. */
void wlan_ps_sta_uapsd_trigger(wlan_ps_sta_handle *h);
/* The receive accounting of a poll exchange (event, its word): true when
 * the station must wake. */
bool sleep_awake_event_rx(wlan_ps_sta_handle *h, uint32_t event, uint32_t word);
/* The health monitor's expiry (the timer calls it). */
void wlan_ps_sta_health_monitor_timeout(wlan_ps_sta_handle *h);
/* The long-inactivity monitor's expiry (the timer calls it). */
void wlan_ps_sta_long_inactive_monitor_timeout(wlan_ps_sta_handle *h);
/* The event handler of state s (what sm_dispatch calls in that state;
 * benchmarks call it directly). */
typedef int (*wlan_ps_sta_evt_fn)(void *arg, uint16_t event, uint16_t length, void *data);
wlan_ps_sta_evt_fn wlan_ps_sta_sm_state_handler(uint32_t s);
