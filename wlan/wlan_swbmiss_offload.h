/*
 * Software beacon-miss detection of station vdevs.
 *
 * A station counts its access point's missed beacons with a per-vdev timer
 * that fires half a beacon interval after each expected beacon.  As the
 * count grows it reports three stages to its registered clients, pre-miss
 * (8), first miss (1) and final miss (2), and probes the access point with
 * QoS-null frames before it gives up; a beacon of its access point, or an
 * acknowledged probe, starts the count again and is reported as event 4.
 * Modules switch the detection off and on through a per-module disable
 * bitmap.  The beacon path here also keeps the vdev's beacon RSSI average.
 *
 * Who calls it, all on "WLAN RT0" (the thread that owns the vdevs):
 *   - the module init creates the device's records (wlan_swbmiss_init);
 *   - vdev create attaches a context to each station vdev
 *     (wlan_swbmiss_vdev_attach) and delete completion frees it;
 *   - the vdev's events (up, down, stop, peer deleted) start and stop the
 *     detection (wlan_swbmiss_vdev_evt_handler);
 *   - the offload manager hands every beacon and probe response to
 *     wlan_swbmiss_offload_handler;
 *   - the scan, the vdev schedule and the multi-link code disable and
 *     enable it around their absences from the home channel.
 * No locks: everything runs on the vdev's thread.  Nothing the air sends
 * (frames, RSSI) and nothing the host sets (counts, times) is trusted:
 * values out of range are bounded, never used as an index or divisor.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_swbmiss.h"
#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_peer;
struct offldmgr_rxbuf;

/* Event types, one bit each in a client's mask. */
#define WLAN_SWBMISS_EVT_FIRST 0x1u
#define WLAN_SWBMISS_EVT_FINAL 0x2u
#define WLAN_SWBMISS_EVT_BCN 0x4u
#define WLAN_SWBMISS_EVT_PRE 0x8u
#define WLAN_SWBMISS_EVT_ALL 0xFu
/* The mask the vdev manager registers its own handler with. */
#define WLAN_SWBMISS_EVT_VDEV_MASK 11u

/* Module ids of the disable bitmap (0 to 31). */
#define WLAN_SWBMISS_MODULES 32u
#define WLAN_SWBMISS_MOD_VDEV 2u /* start, stop, multi-link suspension, other stations' hunts */
#define WLAN_SWBMISS_MOD_SCAN 3u
#define WLAN_SWBMISS_MOD_CONN 5u /* association: off until the vdev is up */

/* Defaults of the two counts (beacons). */
#define WLAN_SWBMISS_FIRST_DEF 15u
#define WLAN_SWBMISS_FINAL_DEF 45u
/* Probes go while the consecutive-miss count is below this limit. */
#define WLAN_SWBMISS_CONS_LIMIT_DEF 100u
/* The last beacon RSSI before any beacon was heard. */
#define WLAN_SWBMISS_RSSI_LAST_NONE 128u

/* The packed state word. */
#define WLAN_SWBMISS_ST_FIRST_MASK 0xFFu /* bits 0-7: first-miss count */
#define WLAN_SWBMISS_ST_FINAL_SHIFT 8u   /* bits 8-15: final-miss count */
#define WLAN_SWBMISS_ST_CUR_SHIFT 16u    /* bits 16-24: beacons missed so far */
#define WLAN_SWBMISS_ST_CUR_MASK 0x1FFu
#define WLAN_SWBMISS_ST_FIRST_DET (1u << 25)
#define WLAN_SWBMISS_ST_ACTIVE (1u << 26) /* counting: the vdev is associated */
#define WLAN_SWBMISS_ST_FINAL_DET (1u << 27)
#define WLAN_SWBMISS_ST_PRE_DET (1u << 28)
#define WLAN_SWBMISS_ST_HWBMISS (1u << 29)

/* Flag byte. */
#define WLAN_SWBMISS_F_DUMP_PS (1u << 1) /* dump the power-save registers each run */
#define WLAN_SWBMISS_F_IN_USE (1u << 2)
#define WLAN_SWBMISS_F_HELD (1u << 5) /* the power-save layer holds the timer */

/* What a client receives. */
struct wlan_swbmiss_evt {
    uint32_t evt_type; /* WLAN_SWBMISS_EVT_* */
    wlan_vdev *vdev;
    uint32_t arg;            /* event 2: the probe or activity answer; event 4: 0 */
    int32_t bcn_rssi_avg;    /* dBm, -128 none */
    uint32_t bcn_rssi_last;  /* dB above the noise floor of the last beacon, 128 none */
    uint32_t cons_bmiss_cnt; /* beacons missed since the last beacon */
    uint32_t below_limit;    /* 1 while that count is below the probe limit */
};
static_assert(sizeof(void *) != 4 || sizeof(wlan_swbmiss_evt) == 28, "event record is seven words");

typedef void (*wlan_swbmiss_cb_t)(wlan_vdev *vdev, const wlan_swbmiss_evt *evt, void *arg);

/* A client record (from the device's pool). */
struct wlan_swbmiss_client {
    uint32_t evt_mask;
    wlan_swbmiss_client *next;
    wlan_swbmiss_cb_t cb;
    void *arg;
};
static_assert(sizeof(void *) != 4 || sizeof(wlan_swbmiss_client) == 16, "client record is four words");

/* One beacon RSSI history entry: RSSI + 96 (0 for -128) and the time (ms). */
struct wlan_swbmiss_hist {
    uint8_t rssi;
    uint8_t pad[3];
    uint32_t time_ms;
};
#define WLAN_SWBMISS_HIST 10u

struct wlan_swbmiss_counters {
    uint32_t pre_evts;
    uint32_t first_evts;
    uint32_t final_checks;
    uint32_t probes_first;
    uint32_t probe_fails;
    uint32_t probes_sent;
    uint32_t final_posted;
};

struct wlan_swbmiss_dev;

/* Records of a context's event ring, and the codes of its events (value
 * A the module id, value B the disable bitmap after the change). */
#define WLAN_SWBMISS_EVT_RECS 8u
#define WLAN_SWBMISS_EVT_CODE_ENABLE 1u
#define WLAN_SWBMISS_EVT_CODE_DISABLE 2u

/* The beacon-miss context of one station vdev. */
struct wlan_swbmiss_vdev {
    uint32_t disable_bitmap; /* one bit per module id; 0: detection allowed */
    wlan_vdev *vdev;
    wlan_swbmiss_dev *dev;
    uint32_t state; /* WLAN_SWBMISS_ST_* */
    uint8_t flags;  /* WLAN_SWBMISS_F_* */
    uint8_t timer_armed;
    uint8_t def_first; /* 0: 15 */
    uint8_t def_final; /* 0: 45 */
    cmnos_timer timer;
    uint32_t evt_arg;
    uint8_t final_done;
    uint8_t cons_cnt; /* beacons missed since the last beacon */
    uint8_t cons_limit;
    uint8_t assoc_evt;
    uint8_t rssi_last; /* WLAN_SWBMISS_RSSI_LAST_NONE until a beacon */
    uint8_t hist_idx;
    uint8_t pad[2];
    wlan_swbmiss_counters cnt;
    wlan_swbmiss_hist hist[WLAN_SWBMISS_HIST];
    cmnos_timer stats_timer;
    uint64_t stats_last_us;
    uint32_t stats_sum;          /* beacon intervals sampled */
    uint32_t stats_overflow;     /* samples above 256 intervals */
    uint32_t stats_overflow_rem; /* the intervals above 256 */
    uint32_t total_sec;          /* total miss time (s) */
    uint32_t total_sec_wow;      /* the same in wake-on-WLAN */
    uint32_t final_cnt_wow;
    uint32_t bcn_evts; /* beacons reported (event 4) */
    wlan_swbmiss_client *clients;
    wlan_swbmiss_client **clients_tail;
    wlan_swbmiss_vdev *next;
    /* The enable and disable events, newest at evt_ring.next - 1. */
    wlan_swbmiss_evt_ring evt_ring;
    wlan_swbmiss_evt_rec evt_recs[WLAN_SWBMISS_EVT_RECS];
};

/* The saved statistics block of vdev ids 0 to 2 (written when a context
 * is freed, read by the control-path statistics). */
struct wlan_swbmiss_stats_blk {
    uint32_t pre_evts;
    wlan_swbmiss_hist hist[WLAN_SWBMISS_HIST];
    uint32_t first_evts;
    uint32_t final_checks;
    uint32_t probes_first;
    uint32_t probe_fails;
    uint32_t probes_sent;
    uint32_t final_posted;
    uint32_t stats_sum;
    uint32_t stats_overflow;
    uint32_t stats_overflow_rem;
    uint32_t total_sec;
};
static_assert(sizeof(wlan_swbmiss_stats_blk) == 124, "saved statistics block is 124 bytes");
#define WLAN_SWBMISS_STATS_VDEVS 3u

/* ---- the device -------------------------------------------------------------------- */

/* The module init's step: the device's context and client pools (for the
 * configured vdevs), once; the MACs need nothing of their own here.  The
 * power-management arbiter is not voted. */
void wlan_swbmiss_init(wlan_ctx *dev);
/* Forgets the device's records (tests, WLAN off). */
void wlan_swbmiss_reset(void);
/* The saved block of vdev_id (0 to 2), null otherwise. */
const wlan_swbmiss_stats_blk *wlan_swbmiss_stats_blk_get(uint32_t vdev_id);
/* Clears the saved block of vdev_id (0 to 2; others are ignored). */
void wlan_swbmiss_stats_blk_clear(uint32_t vdev_id);

/* ---- contexts ----------------------------------------------------------------------- */

/* Takes a context for a station vdev at create: detection starts disabled
 * for the association module (until the vdev is up), registers the vdev
 * event handler and the vdev manager's own client
 * (wlan_vdev_swbmiss_event_hdlr, mask 11).  Null (nothing changed) without
 * the device's pools, for a vdev that is not a station, or with the pool
 * empty. */
wlan_swbmiss_vdev *wlan_swbmiss_vdev_attach(wlan_vdev *vdev);
/* Saves the statistics, gives the clients back, stops both timers,
 * unregisters the vdev event handler and frees the context. */
void wlan_swbmiss_vdev_free(wlan_swbmiss_vdev *ctx);

/* Detection allowed: the vdev up, a station, not of sub-mode 4, the
 * disable bitmap 0. */
bool wlan_swbmiss_allowed(const wlan_swbmiss_vdev *ctx);
/* Clears the module's bit (0 to 31): when it was set, logs and, when
 * detection is now allowed, arms the timer; when it was clear, only
 * checks that detection runs.  Every change is recorded in the module
 * history. */
void wlan_swbmiss_enable(wlan_swbmiss_vdev *ctx, uint32_t module_id);
/* Sets the module's bit; the first bit set stops the timer. */
void wlan_swbmiss_disable(wlan_swbmiss_vdev *ctx, uint32_t module_id);
/* When detection is allowed and the timer neither held nor armed: logs and
 * arms it.  1 when detection runs afterwards, else 0. */
uint32_t wlan_swbmiss_check_if_bmiss_enabled(wlan_swbmiss_vdev *ctx);

/* Registers a client (appended): 0, or 2 when no record is left; a second
 * registration of the same {callback, argument} changes nothing. */
uint32_t wlan_swbmiss_register_client(wlan_swbmiss_vdev *ctx, wlan_swbmiss_cb_t cb, void *arg, uint32_t evt_mask);
/* The client registered with arg gets every event (mask 15): 0, or 10
 * when there is none. */
uint32_t wlan_swbmiss_client_mask_all(wlan_swbmiss_vdev *ctx, void *arg);

/* Configuration ids. */
#define WLAN_SWBMISS_CFG_FIRST 1u
#define WLAN_SWBMISS_CFG_FINAL 2u
#define WLAN_SWBMISS_CFG_TOTAL_SEC 4u
#define WLAN_SWBMISS_CFG_TOTAL_SEC_WOW 5u
/* Sets a count (ids 1, 2; values above 255 count as 255) or a total miss
 * time (ids 4, 5, seconds; only without override, and both recompute the
 * counts).  Without override the value becomes the default and the
 * count; with override it replaces the count only, 0 restoring the
 * default (15 first, 45 final).  A new first count while counting
 * rescales the current count by new/old (kept when old is 0).  0, or 14
 * for an unknown id or an override of a time. */
uint32_t wlan_swbmiss_set_config(wlan_swbmiss_vdev *ctx, uint32_t id, uint32_t value, uint32_t override);
/* The counts from the total miss time (wake-on-WLAN's with wow), when both
 * times are set: total = seconds x 1000 / interval ms, first =
 * max(total x 33 / 100, 8), final = total - first; both saturate at 255. */
void wlan_swbmiss_set_bmiss_counts(wlan_swbmiss_vdev *ctx, uint32_t wow);
/* The counts of the state word. */
uint32_t wlan_swbmiss_first_cnt(const wlan_swbmiss_vdev *ctx);
uint32_t wlan_swbmiss_final_cnt(const wlan_swbmiss_vdev *ctx);
uint32_t wlan_swbmiss_cur_cnt(const wlan_swbmiss_vdev *ctx);

/* ---- the timer ------------------------------------------------------------------------ */

/* Timeout (ms) of the timer armed at TSF tsf (µs) for a beacon interval of
 * bi_tu TU and elapsed beacons per run: (bi_tu x 1536 - tsf mod bi_us +
 * (elapsed - 1) x bi_us) / 1000.  An interval of 0 counts as 100 TU,
 * elapsed 0 as 1. */
uint32_t wlan_swbmiss_timeout_ms(uint32_t bi_tu, uint64_t tsf, uint32_t elapsed);
/* Arms the timer for the next expected beacon (logged). */
void wlan_swbmiss_timer_set(wlan_swbmiss_vdev *ctx);
/* The timer's run (arg: the context). */
void wlan_swbmiss_timer_fn(cmnos_timer *timer, uint32_t arg);
/* The completion of a QoS-null probe (ctx: the context; status 0
 * acknowledged). */
void wlan_swbmiss_null_send_cmplt(void *ctx, uint32_t status);
/* Reports a stage: delivered at once (this image never sleeps in
 * wake-on-WLAN, so no final event waits for it). */
void wlan_swbmiss_post_bcn_evt(wlan_swbmiss_vdev *ctx, uint32_t evt, uint32_t is_qnull_success);
/* Calls every client whose mask has the event's bit, in registration order. */
void wlan_swbmiss_deliver_evt(wlan_swbmiss_vdev *ctx, uint32_t evt, uint32_t arg);
/* A beacon (or acknowledged probe): timer stopped, count and stages cleared. */
void wlan_swbmiss_bcn_reset(wlan_swbmiss_vdev *ctx);
/* Whether the vdev's BSS peer had transmit or receive activity within
 * threshold_us (1) or not (0). */
uint32_t wlan_swbmiss_check_txrx_activity(wlan_swbmiss_vdev *ctx, uint64_t threshold_us);

/* ---- the beacon path and the vdev's events --------------------------------------------- */

/* The offload manager's non-data handler (name id below) for beacons and
 * probe responses: for each station vdev with detection in use whose
 * access point sent the frame on the vdev's MAC, the state is reset, the
 * beacon RSSI average updated and event 4 delivered.  Never consumes the
 * frame (0). */
#define WLAN_SWBMISS_OFLD_NAME 31u
uint32_t wlan_swbmiss_offload_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);
/* The beacon RSSI average (dBm) after a beacon at new_dbm on a previous
 * average avg_dbm (-128: none): in 1/128 dB above -96 dBm, (new + 7 x
 * avg) / 8 rounded half up; the sample alone without an average, -128
 * without either. */
int32_t wlan_rssi_avg(int32_t avg_dbm, int32_t new_dbm);
/* vdev event handler: 1 (up) starts counting, 2 and 3 (down, stop) and 7
 * for the vdev's BSS peer stop it, 22 marks the association event. */
void wlan_swbmiss_vdev_evt_handler(wlan_vdev *vdev, void *evt, void *arg);
#define WLAN_SWBMISS_VDEV_EVT_PEER_DELETED 7u
#define WLAN_SWBMISS_VDEV_EVT_ASSOC 22u
/* The consecutive-miss statistics' sample (rearm: arm the next one). */
void wlan_swbmiss_cons_bmiss_stats_set(wlan_swbmiss_vdev *ctx, uint32_t rearm);

/* ---- neighbours ------------------------------------------------------------------------ */

/*
 * What the detector asks of its neighbours, in one table so that a test
 * can stand in for them: the beacons elapsed since the last timer run (the
 * vdev's power-save state, swbmiss_GetPsState), the vdev's TSF (µs), the
 * QoS-null probe (the local management send, rate words and completion),
 * and the BSS peer's last transmit-or-receive time with the MAC's TSF.
 * wlan_swbmiss_ops_set(null) restores them.
 */
struct wlan_swbmiss_ops {
    uint32_t (*elapsed)(wlan_vdev *vdev);
    uint64_t (*tsf)(wlan_vdev *vdev);
    int32_t (*send_qos_null)(wlan_vdev *vdev, wlan_peer *peer, uint32_t rate1, void *ctx);
    uint32_t (*last_txrx)(wlan_vdev *vdev, uint32_t *now);
};
void wlan_swbmiss_ops_set(const wlan_swbmiss_ops *ops);

/* The QoS-null rate word of a channel (2.4 GHz 0x0103, 5 and 6 GHz
 * 0x0003), with the transmit chain mask in bits 16-23 and 0x78000000. */
uint32_t wlan_swbmiss_qos_null_rate(uint32_t chan_mhz, uint32_t tx_chainmask);
