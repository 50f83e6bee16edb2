/*
 * The scan engine and its state machine ("SCAN SM"), one handle per MAC.
 *
 * The manager starts a request on a handle (wlan_scan_eng_start): the
 * engine copies the parameters, adjusts them to the vdevs up on its MAC,
 * sorts the request's channels into the 2.4 GHz and 5/6 GHz lists (16-bit
 * counts and record indexes), arms the whole-scan timer and dispatches REQ
 * to the state machine.  The machine asks the off-channel scheduler for
 * each foreign channel, dwells there, sends probe requests, rests at home
 * and reports each step to the manager.  All on "WLAN RT0": the engine's
 * calls, the handle's timers and the channel-request callback.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/scan/wlan_scan_6g.h"
#include "wlan/scan/wlan_scan_types.h"

struct resmgr_chreq;
struct resmgr_vc_link;
struct sm_obj;
struct wlan_scan_mgr;
struct wlan_scan_sch;
struct wlan_vdev;

/* States and events of "SCAN SM". */
#define WLAN_SCAN_SM_IDLE 0u
#define WLAN_SCAN_SM_BSSCHAN 1u
#define WLAN_SCAN_SM_WAIT_FOREIGN_CHAN 2u
#define WLAN_SCAN_SM_FOREIGN_CHAN 3u
#define WLAN_SCAN_SM_TERMINATING 4u
#define WLAN_SCAN_SM_NUM_STATES 5u

#define WLAN_SCAN_SM_EV_REQ 0u
#define WLAN_SCAN_SM_EV_STOP 1u
#define WLAN_SCAN_SM_EV_BSSCHAN 2u
#define WLAN_SCAN_SM_EV_FOREIGN_CHAN 3u
#define WLAN_SCAN_SM_EV_CHECK_ACTIVITY 4u
#define WLAN_SCAN_SM_EV_REST_TIME_EXPIRE 5u
#define WLAN_SCAN_SM_EV_DWELL_TIME_EXPIRE 6u
#define WLAN_SCAN_SM_EV_PROBE_TIME_EXPIRE 7u
#define WLAN_SCAN_SM_EV_LOCAL_PROBE_TIME_EXPIRE 8u

/* Handle timers. */
#define WLAN_SCAN_T_PROBE 0u
#define WLAN_SCAN_T_ACTIVITY 1u
#define WLAN_SCAN_T_DWELL 2u
#define WLAN_SCAN_T_REST 3u
#define WLAN_SCAN_T_LOCAL_PROBE 4u
#define WLAN_SCAN_T_DWELL2 5u
#define WLAN_SCAN_T_STOP 6u
#define WLAN_SCAN_T_MIN_DWELL_6G 7u
#define WLAN_SCAN_TIMERS 8u

/* wlan_scan_handle.flags */
#define WLAN_SCAN_H_IN_PROGRESS 0x1u
#define WLAN_SCAN_H_CANCELLING 0x2u
/* wlan_scan_handle.stop_flags */
#define WLAN_SCAN_STOP_NO_HOME 0x1u
#define WLAN_SCAN_STOP_REQUESTED 0x2u
#define WLAN_SCAN_STOP_OTHER 0x4u
#define WLAN_SCAN_STOP_CHLIST_UPDATE 0x8u
#define WLAN_SCAN_STOP_FAILED 0x10u /* no channel request could be made */

/* How long a channel switch announcement bars probing on its passive
 * channel (µs). */
#define WLAN_SCAN_PROBE_BAR_US 1800000000u
/* Time of a channel stop when its completion is lost (µs). */
#define WLAN_SCAN_STOP_TIMEOUT_US 1000000u
/* Shortest channel request (µs). */
#define WLAN_SCAN_MIN_CHREQ_US 10240u
/* Refusals in a row after which a channel is skipped. */
#define WLAN_SCAN_MAX_REFUSALS 3u
/* Local-probe resume after a short round (µs). */
#define WLAN_SCAN_LOCAL_PROBE_US 6000u

/* One channel of the 6 GHz list: {frequency, record index, hint count,
 * WLAN_SCAN_6G_E_* flags}. */
#define WLAN_SCAN_6G_E_PSC 0x1u
#define WLAN_SCAN_6G_E_PASSIVE 0x2u
#define WLAN_SCAN_6G_E_HINT_MARK 0x4u
struct wlan_scan_6g_ent {
    uint16_t freq;
    uint16_t rec;
    uint8_t hints;
    uint8_t flags;
};

#define WLAN_SCAN_CC_WORDS 5u
#define WLAN_SCAN_CC_RX_WORDS 2u
#define WLAN_SCAN_CC_LONG_VISIT_MS 500u
/* The scheduler requester of the congestion statistics. */
#define WLAN_SCAN_CC_REQUESTER 9u

struct wlan_scan_handle {
    wlan_scan_mgr *mgr;
    wlan_scan_sch *sch;
    uint8_t mac_id;
    uint8_t flags; /* WLAN_SCAN_H_* */
    uint8_t rest_extended;
    uint8_t cur_from_5g; /* the current channel came from the 5/6 GHz list */
    uint32_t stop_flags; /* WLAN_SCAN_STOP_* */
    /* the current request */
    wlan_vdev *vdev;
    uint32_t requestor;
    uint32_t req_sub_id;
    uint32_t scan_id;
    uint32_t priority;
    uint32_t start_ms;
    uint32_t created_ms;
    wlan_scan_params params;
    uint8_t ie[WLAN_SCAN_IE_MAX];
    /* the lists: record indexes into the device list */
    const wlan_scan_chan *recs;
    uint16_t num_recs;
    uint16_t num_2g;
    uint16_t num_5g; /* 5 GHz active, 5 GHz passive, then 6 GHz */
    uint16_t num_5g_active;
    uint16_t num_6g;
    uint16_t pad_n;
    uint16_t idx_2g[WLAN_SCAN_MAX_CHANS];
    uint16_t idx_5g[WLAN_SCAN_MAX_CHANS];
    int32_t pos_2g; /* -1 before the first */
    int32_t pos_5g;
    /* the state machine */
    sm_obj *sm;
    uint64_t sm_hdr;
    cmnos_timer timers[WLAN_SCAN_TIMERS];
    cmnos_timer scan_timer; /* whole scan */
    resmgr_chreq *chreq;
    resmgr_vc_link *vc_link; /* the current channel's virtual-channel link */
    uint16_t cur_mhz;
    uint16_t cur_dwell; /* ms */
    int32_t burst_left; /* ms */
    uint32_t probe_rounds;
    uint32_t probes_sent; /* on the current channel */
    uint32_t probes_total;
    uint8_t spoof_full[6];
    uint8_t spoof_partial[6];
    uint16_t seq;
    uint16_t eng_counter;
    uint32_t probe_cfg_flags;
    uint32_t bcn_holdoff_us;
    uint32_t swbmiss_enable_calls; /* software beacon-miss resumes */
    uint32_t swbmiss_suspend_calls;
    uint32_t refusals; /* refusals of the current channel in a row */
    uint32_t chreq_created;
    uint32_t chreq_last_duration_us;
    uint32_t chreq_last_priority;
    uint32_t chreq_last_mhz;
    cmnos_timer mark_timer; /* ends the probe bars of channel switches */
    uint8_t mark_armed;
    uint8_t pad_m[3];
    /* 6 GHz: the list of the scan, the extra channels found by RNRs, the
     * probe slots of the current channel and what was received on it */
    wlan_scan_6g_ent list_6g[WLAN_SCAN_6G_CHANS];
    uint16_t num_6g_list;
    uint16_t num_extra_6g;
    wlan_scan_6g_slot slots[WLAN_SCAN_6G_SLOT_TBL];
    uint32_t num_slots;
    uint32_t num_slot_ents;
    uint8_t rx_6g[3]; /* beacon, probe response, other frame on the channel */
    uint8_t pad_6g;
    /* channel congestion: the MAC's counters at the foreign channel's
     * entry (cycle, busy, transmit, receive, receive-for-us) and the
     * differences at its exit */
    uint32_t cc_snap[WLAN_SCAN_CC_WORDS];
    uint32_t cc_diff[WLAN_SCAN_CC_WORDS];
    /* the MAC's good-FCS MPDU and FCS-error counts, likewise */
    uint32_t cc_mpdu_snap[WLAN_SCAN_CC_RX_WORDS];
    uint32_t cc_mpdu_diff[WLAN_SCAN_CC_RX_WORDS];
    uint32_t cc_entry_ms;
    uint32_t cc_freq;
    uint8_t cc_valid;
    uint8_t pad_cc[3];
    uint32_t cc_long_visits; /* visits over WLAN_SCAN_CC_LONG_VISIT_MS */
    uint32_t cc_sent;        /* channel-information events */
    uint32_t cc_completions;
    uint32_t cc_resets; /* the pdev's completed WAL resets at the entry */
};

/* Makes the handle of mac_id with its machine and timers (module init). */
void wlan_scan_eng_init(wlan_scan_handle *h, wlan_scan_mgr *mgr, wlan_scan_sch *sch, uint8_t mac_id);
/* 0, or 13 when a scan is in progress. */
int32_t wlan_scan_eng_start(wlan_scan_handle *h, const wlan_scan_params *params, uint32_t requestor,
                            uint32_t req_sub_id, uint32_t priority, uint32_t *scan_id, uint32_t created_ms);
/* 14 when no scan is in progress, else 0. */
int32_t wlan_scan_eng_cancel(wlan_scan_handle *h, uint32_t requestor, uint32_t scan_id);
/* Sorts the request's channels into the handle's lists. */
void wlan_scan_eng_calc_chans(wlan_scan_handle *h);
uint32_t wlan_scan_chan_is_passive(const wlan_scan_handle *h, uint32_t rec_index);
/* Dwells (ms) of an active or passive channel of freq, and the 2.4 GHz
 * active dwell of the handle's request. */
uint32_t wlan_scan_active_dwell(const wlan_scan_params *p, uint32_t freq);
uint32_t wlan_scan_passive_dwell(const wlan_scan_params *p, uint32_t freq);
uint32_t wlan_scan_active_dwell_2g(const wlan_scan_handle *h);
/* 1 when a hint names freq. */
uint32_t wlan_scan_hint_has_freq(const wlan_scan_params *p, uint32_t freq);
/* 1 when freq is a 6 GHz channel scanned only when discovered and no hint
 * names it. */
uint32_t wlan_scan_skip_non_rnr_chan(const wlan_scan_params *p, uint32_t freq);
/* Appends the channels of the RNR set not yet in the lists (active) and
 * drops the set's bits without a record: the number appended. */
uint32_t wlan_scan_eng_collect_rnr_chans(wlan_scan_handle *h);
/* The Basic Multi-Link element's fields the scan reads. */
struct wlan_scan_ml_info {
    uint8_t ml_addr[6];
    uint8_t link_id;
    uint8_t has_link_id;
    uint16_t compl_bmap; /* links with a complete per-STA profile */
};
/* Parses a Multi-Link element's bytes behind its extension id (n bytes):
 * 1 for a Basic element whose common information fits, else 0. */
uint32_t wlan_scan_ml_parse(const uint8_t *body, uint32_t n, wlan_scan_ml_info *out);
/* A beacon or probe response heard in FOREIGN_CHAN by a request with
 * multi-link probing: caches its MLD address or merges its profiles, and
 * on a known MLD with links left to learn sends a multi-link probe.  1
 * when a probe was sent. */
uint32_t wlan_scan_bcn_mlo_hdlr(wlan_scan_handle *h, const uint8_t *frame, uint32_t length);
/* Sends a probe request with a Probe Request Multi-Link element asking
 * for the links of link_bitmap, to bssid: 1 sent. */
uint32_t wlan_scan_send_ml_probe(wlan_scan_handle *h, const uint8_t *bssid, uint32_t link_bitmap);
/* Sends one probe to a slot entry (its BSSID, or broadcast with its short
 * SSID): 1 sent. */
uint32_t wlan_scan_6g_entry_probe(wlan_scan_handle *h, wlan_scan_6g_slot *e);
uint32_t wlan_scan_chan_dwell(const wlan_scan_handle *h, uint32_t rec_index);
/* A beacon heard on freq: its passive records get the heard mark. */
void wlan_scan_eng_bcn_recvd(wlan_scan_handle *h, uint32_t freq);
/* The record index of the channel at a list position (0xFFFF: none). */
uint32_t wlan_scan_eng_rec_at(const wlan_scan_handle *h, uint32_t from_5g, int32_t pos);

/* Gives the handle its instance of "SCAN SM" and its timers. */
void wlan_scan_sm_create(wlan_scan_handle *h);
void wlan_scan_sm_dispatch(wlan_scan_handle *h, uint32_t event);
void wlan_scan_sm_trans(wlan_scan_handle *h, uint32_t state);
void wlan_scan_sm_cancel(wlan_scan_handle *h);
uint32_t wlan_scan_sm_state(const wlan_scan_handle *h);
/* The channel-request callback. */
void wlan_scan_chreq_cb(resmgr_chreq *chreq, uint32_t event, void *arg);
/* The channel request's priority byte for a scan priority. */
uint32_t wlan_scan_chreq_priority(uint32_t scan_priority);
/* Sends one round of probe requests on the current channel: 0 sent (or
 * nothing due), 1 vdev gone, 3 passive scan, 5 both bands refused. */
uint32_t wlan_scan_send_probes(wlan_scan_handle *h, uint32_t timer_round);

/* The congestion statistics (scheduler requester 9, "WLAN RT0"): counter
 * snapshots at each foreign channel's entry and differences at its exit,
 * sent as a channel-information event for requests with first-word flag
 * bit 4. */
void wlan_scan_chan_stats_evt_hdlr(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
/* The 92-byte block of the channel-information event: word 0 the header
 * slot the sender writes, then {frequency, flags, noise floor, busy,
 * cycle, transmit, receive, receive-for-us, vdev id, pdev id, visit ms,
 * long visits, good-FCS MPDUs, FCS errors}, the rest 0.  The counters are
 * cnt[0..4] (cycle, busy, transmit, receive, receive-for-us) and rx[0..1]
 * (MPDUs, FCS errors): a visit's differences in the exit report (flags
 * WLAN_SCAN_CC_FLAG_EXIT), the MAC's counts at the entry in the
 * measurement report (flags WLAN_SCAN_CC_FLAG_ENTRY). */
#define WLAN_SCAN_CC_BLOCK_WORDS 23u
#define WLAN_SCAN_CC_FLAG_EXIT 1u
#define WLAN_SCAN_CC_FLAG_ENTRY 2u
void wlan_scan_cc_block(const wlan_scan_handle *h, uint32_t freq, uint32_t flags, int32_t noise, uint32_t visit_ms,
                        const uint32_t cnt[WLAN_SCAN_CC_WORDS], const uint32_t rx[WLAN_SCAN_CC_RX_WORDS], uint8_t *out);
