/*
 * What the TWT module's files share among themselves: the session
 * machine's events and data, the host reports, the frame senders and the
 * session bookkeeping.  Everything here runs on the pdev's scheduler
 * thread.
 */
#pragma once

#include "sched/twt_ap.h"

#define TWT_LOG_MODULE 8u
#define TWT_LOG_ERR 1u
#define TWT_LOG_WARN 2u
#define TWT_LOG_INFO 3u

/* ---- session machine ---------------------------------------------------------------- */

enum twt_sm_state : uint8_t {
    TWT_SM_INIT = 0,
    TWT_SM_ACTIVE = 1,
    TWT_SM_RENEG = 2,
    TWT_SM_PAUSING = 3,
    TWT_SM_PAUSED = 4,
    TWT_SM_RESUMING = 5,
    TWT_SM_DELETING = 6,
    TWT_SM_DELETED = 7,
};
#define TWT_SM_STATES 8u

enum twt_sm_event : uint16_t {
    TWT_SM_E_SETUP = 0,
    TWT_SM_E_RENEG_HOST = 1,
    TWT_SM_E_RENEG_PEER = 2,
    TWT_SM_E_RENEG_SEND = 3,
    TWT_SM_E_RENEG_ACK = 4,
    TWT_SM_E_RENEG_NOACK = 5,
    TWT_SM_E_PAUSE_HOST = 6,
    TWT_SM_E_PAUSE_SEND = 7,
    TWT_SM_E_PAUSE_ACK = 8,
    TWT_SM_E_PAUSE_NOACK = 9,
    TWT_SM_E_PEER_SUSPEND = 10,
    TWT_SM_E_VDEV_DOWN = 11,
    TWT_SM_E_RESUME_HOST = 12,
    TWT_SM_E_RESUME_SEND = 13,
    TWT_SM_E_RESUME_ACK = 14,
    TWT_SM_E_RESUME_NOACK = 15,
    TWT_SM_E_PEER_NEXT_PAUSED = 16,
    TWT_SM_E_VDEV_UP = 17,
    TWT_SM_E_DELETE = 18,
    TWT_SM_E_TEARDOWN_SEND = 19,
    TWT_SM_E_TEARDOWN_ACK = 20,
    TWT_SM_E_TEARDOWN_NOACK = 21,
    TWT_SM_E_PEER_TEARDOWN = 22,
    TWT_SM_E_PAUSE_ALL_ACK = 23,
    TWT_SM_E_RESUME_ALL_ACK = 24,
    TWT_SM_E_PEER_NEXT = 25,
    TWT_SM_E_RESUME_TIMER = 26,
};

/* Data of events 0 to 5 (56 bytes, the machine's largest payload). */
struct twt_sm_params {
    uint8_t token;
    uint8_t unsolicited;
    uint8_t pad[6];
    d_param_set set;
};
static_assert(sizeof(twt_sm_params) == 56, "session event payload is 56 bytes");
/* Data of events 12 to 17 and 24 to 26. */
struct twt_sm_next {
    uint64_t next_twt;
    uint32_t size;
    uint32_t pad;
};

#define TWT_SM_LOG_MODULE 151u
#define TWT_SM_POOL_FULL 27u

/* Creates the MAC's session machine. */
sm_obj *twt_ap_sm_create(void);
/* Frees the MAC's sessions the deleted state marked, unless a dispatch
 * is running (then its end does). */
void twt_ap_sm_reap(twt_ap_pdev *tpd);
/* Queues an event with len bytes of data to the session's machine. */
void twt_ap_sm_post(twt_ap_twt_session_t *s, uint16_t event, const void *data, uint16_t len);
/* SP timing */
void twt_ap_sp_rearm(twt_ap_twt_session_t *s);
void twt_ap_sp_end_step(twt_ap_twt_session_t *s, uint32_t early);
/* The next SP start at or after tsf a whole number of intervals after start. */
uint64_t twt_ap_next_sp_after(uint64_t start, uint32_t intvl, uint64_t tsf);
/* The resume timer's delay for a next TWT against tsf (µs, 0 = at once). */
uint64_t twt_ap_resume_delay(uint64_t next_twt, uint64_t tsf);

/* ---- bookkeeping -------------------------------------------------------------------- */

twt_ap_pdev *twt_ap_tpdev_of_peer(const twt_peer *tp);
uint32_t twt_ap_first_free_session_id(const twt_peer *tp);
/* The SP-bearing agreements of a peer: its individual sessions and its
 * broadcast memberships.  A station holds at most MAX_TWT_SESSION_PER_STA
 * of them, the entries the service-period window query takes. */
uint32_t twt_ap_sp_agreements(const twt_peer *tp);
void twt_ap_dialog_bind(twt_peer *tp, uint32_t dialog_id, uint32_t session_id);
void twt_ap_dialog_release(twt_peer *tp, uint32_t session_id);
/* The dialog bound to a session id (TWT_AP_DIALOG_FREE when none), and
 * the session id of a dialog (TWT_AP_NO_SESSION_ID). */
uint32_t twt_ap_dialog_of_session(const twt_peer *tp, uint32_t session_id);
uint32_t twt_ap_session_of_dialog(const twt_peer *tp, uint32_t dialog_id);
twt_ap_dialog_ent *twt_ap_dialog_ent_of(twt_peer *tp, uint32_t session_id);
/* Frees a session at once (timers, ids, lists, pool) and reports it. */
void twt_ap_session_free(twt_ap_twt_session_t *s);
/* The same without the report (the caller reports once for many). */
void twt_ap_session_drop(twt_ap_twt_session_t *s);
void twt_ap_peer_free_sessions(twt_peer *tp);
void twt_ap_vdev_free_sessions(twt_ap_vdev *tv);
/* A new session record for flow id on tp, linked everywhere; null when
 * the pool is empty. */
twt_ap_twt_session_t *twt_ap_session_new(twt_peer *tp, uint32_t session_id);
/* TWT enabled on the MAC (its enable machine is in its enabled state). */
bool twt_ap_enabled(const twt_ap_pdev *tp);
bool twt_ap_vdev_beaconing(const twt_ap_vdev *tv);

/* ---- host reports ------------------------------------------------------------------- */

void twt_ap_msg_pdev_send(uint32_t kind, const twt_ap_pdev *tp);
void twt_ap_msg_session(const twt_ap_vdev *tv, const uint8_t mac[6], uint32_t type, uint32_t dialog, uint32_t status,
                        const twt_setup_details *det);
void ap_twt_send_del_event(twt_peer *tp, uint32_t dialog, uint32_t by_peer, uint32_t status);
/* Kind 1 when the MAC has no individual session and is disabled. */
void twt_ap_check_idle(twt_ap_pdev *tp);

/* ---- the adaptor -------------------------------------------------------------------- */

/* A session of the peer changed (re-evaluates the peer). */
void twt_ap_sched_notify_peer(twt_peer *tp);
/* A session entered (in_sp 1) or left its SP. */
void twt_ap_sched_sp(twt_ap_twt_session_t *s, uint32_t in_sp);
twt_ap_sched_rec *twt_ap_sched_rec_mut(void);
/* The peer goes: out of its SP, unregistered. */
void ap_twt_peer_leaves(twt_peer *tp);
/* Takes the peer off the TWT scheduler (its registration only). */
void ap_twt_peer_sched_unregister(twt_peer *tp);

/* ---- the enable machine ------------------------------------------------------------- */

#define TWT_AP_EN_EVT_ENABLE 0u
#define TWT_AP_EN_EVT_DISABLE 1u
#define TWT_AP_EN_EVT_CCA 2u
#define TWT_AP_EN_EVT_SLOTTED 4u /* an event of the slotted mode */
#define TWT_AP_EN_EVT_PEER_ADD 5u
#define TWT_AP_EN_EVT_PEER_DEL 6u
/* The machine's object: event pool of 7, 8-byte payloads. */
#define TWT_AP_EN_SM_POOL 7u
#define TWT_AP_EN_SM_LOG_MODULE 78u
sm_obj *ap_twt_en_sm_create(void);
/* An event with its two data words (enable: the mode word; disable: the
 * host's value). */
void ap_twt_en_sm_post(twt_ap_pdev *tp, uint32_t event, uint32_t w0, uint32_t w1);
/* A TWT peer added (5) or deleted (6): the event carries the peer and its id. */
void ap_twt_en_sm_post_peer(twt_ap_pdev *tp, uint32_t event, twt_peer *peer);
/* Every individual agreement of the MAC goes: a delete-all per vdev with sessions. */
void twt_ap_teardown_mac(twt_ap_pdev *tp);

/* ---- broadcast sessions -------------------------------------------------------------- */

/* The broadcast machine's object: event pool of 5, 48-byte payloads. */
#define TWT_BS_SM_POOL 5u
#define TWT_BS_SM_PAYLOAD 48u
sm_obj *ap_btwt_sm_create(void);
void ap_btwt_host_add(twt_ap_vdev *tv, const twt_ap_dialog_params *p, uint32_t persistence);
void ap_btwt_host_del(twt_ap_vdev *tv, uint32_t id, uint32_t persistence);
void ap_btwt_apply_pending(twt_ap_vdev *tv, uint32_t id);
void ap_btwt_delete_now(twt_ap_vdev *tv, uint32_t id);
void ap_btwt_vdev_mode(twt_ap_vdev *tv, uint32_t old_mode, uint32_t new_mode);
void ap_btwt_setup_frame_handler(twt_peer *tp, const twt_setup_details *rx, const d_param_set *set);
void ap_btwt_peer_leave(twt_peer *tp, uint32_t id);
void ap_btwt_peer_leave_all(twt_peer *tp);
void ap_btwt_peer_gone(twt_peer *tp);
void ap_btwt_setup_tx_completion(uint32_t ctx, twt_peer *tp, const twt_setup_details *det, uint32_t acked);

/* ---- frames ------------------------------------------------------------------------- */

/* The scratch details every frame the AP builds is built in. */
twt_setup_details *twt_ap_scratch(void);
uint32_t twt_ap_send_setup(twt_peer *tp, const twt_setup_details *det, uint32_t ctx);
uint32_t twt_ap_send_teardown(twt_peer *tp, uint32_t flow, uint32_t all);
uint32_t twt_ap_send_info(twt_peer *tp, uint32_t flow, uint32_t all, uint32_t size, uint64_t next, uint32_t ctx);
/* 1 when a teardown-all frame was handed over. */
uint32_t ap_twt_check_send_del_all_frame(twt_peer *tp);
void twt_ap_frame_rx(const twt_ap_event *evt, uint32_t len);
/* Whether the peer has U-APSD in force: the AP power save's trigger and
 * delivery ACs of the peer as they stand now, or the bit of the kind-8
 * capability word. */
bool twt_ap_peer_uapsd(const twt_peer *tp);
/* Host add dialog for an individual session without one yet. */
void ap_twt_add_i_session(twt_peer *tp, const twt_ap_dialog_params *p);
/* Fills a parameter set from the host's dialog parameters. */
void twt_ap_host_params_2_d_param_set(d_param_set *s, const twt_ap_dialog_params *p);
void twt_ap_tx_completion(uint32_t ctx, wal_peer *peer, const uint8_t *body, uint32_t len, uint32_t status);

/* Accept history */
#define TWT_AP_ACCEPT_HIST 10u
struct twt_ap_accept_ent {
    uint64_t time_us;
    uint8_t ie_flags;
    uint8_t flow_id;
    uint16_t pad;
    uint32_t peer_id;
};
const twt_ap_accept_ent *twt_ap_accept_hist(uint32_t *next);
