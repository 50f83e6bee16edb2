/*
 * Ranging (RTT): the ranging channel, the power votes and the host's
 * configuration sub-types (capabilities, location, responder channel,
 * station responder, direct-DMA reports, configuration parameters).
 */
#pragma once

#include <cstdint>

#include "wlan/rtt/wlan_rtt_ctxt.h"

struct wlan_vdev;

#define RTT_PM_STATE_RELEASE 0u
#define RTT_PM_STATE_HOLD 3u
#define RTT_PM_STATE_STRONG_WAKE 4u
#define RTT_PM_CLIENT_INIT 0u
#define RTT_PM_CLIENT_STA_RESP 1u
#define RTT_PM_CLIENT_PASN 2u
#define RTT_PM_NOT_VOTED 255u

/* Votes state for client on mac_id: the arbiter's result, or 255 when
 * another client's hold keeps the vote (or the MAC is out of range). */
uint32_t wlan_rtt_pm_arb_req(wlan_rtt_ctxt *rtt, uint32_t mac_id, uint32_t state, uint32_t client);
/* The initiator's vote of ic released. */
void wlan_rtt_chan_pm_release(wlan_rtt_ctxt *rtt, init_ctxt *ic);
/* The context's vote (state 4, client 0) held on MAC mac_id, a vote it
 * held on another MAC released first. */
void wlan_rtt_chan_pm_hold(wlan_rtt_ctxt *rtt, init_ctxt *ic, uint32_t mac_id);

/* Asks for the ranging channel for ic: 0 placed (or granted at once when
 * ic's vdev is on it), -1 failed. */
int32_t wlan_rtt_chan_request(wlan_rtt_ctxt *rtt, init_ctxt *ic);
/* The same from start_us on (µs clock; 0 now): the request of a
 * multi-burst session for its next burst, which ic owns while no context
 * is current. */
int32_t wlan_rtt_chan_request_at(wlan_rtt_ctxt *rtt, init_ctxt *ic, uint64_t start_us);
/* The initiator's grant handler (the channel request's callback). */
void RTT_CHANNEL_SWITCH_GRANT(wlan_rtt_ctxt *rtt, uint32_t event, uint32_t mac_id);
/* A grant on a channel narrower than ic asked for: ic's bandwidth,
 * format-and-bandwidth code and rate word follow the granted width. */
void wlan_rtt_grant_bw_downgrade(init_ctxt *ic, const wlan_vdev *v);
/* Cancels the radio's channel request. */
void wlan_rtt_chan_req_stop(wlan_rtt_ctxt *rtt);

/* A channel request of the PASN sessions and the temporary link of the
 * radio on its channel. */
struct resmgr_chreq;
struct resmgr_ocs;
struct resmgr_vc_link;
struct rtt_chan_hold {
    resmgr_chreq *chreq;
    resmgr_ocs *ocs;
    resmgr_vc_link *link;
};
typedef void (*rtt_chan_cb)(resmgr_chreq *chreq, uint32_t event, void *arg);
/* Asks v's MAC for chan for duration_us from now at the initiator's
 * priority, ending by now + 2048 ms; cb gets the request's events with
 * arg (a grant may come before the call returns).  0 placed (out holds the
 * request and the link), -1 none placed (no scheduler on the radio, no
 * link, or refused) and nothing held. */
int32_t wlan_rtt_pasn_chan_request(wlan_rtt_ctxt *rtt, wlan_vdev *v, const rtt_chan_rec *chan, uint32_t duration_us,
                                   rtt_chan_cb cb, void *arg, rtt_chan_hold *out);
/* Cancels the request and releases the link of h; h is cleared. */
void wlan_rtt_chan_hold_release(rtt_chan_hold *h);

/* The responder's channel for rc's next burst: the wider channel record
 * of a session that asked for one (30000 µs at once), else the vdev's
 * channel at the next burst's TSF for the burst duration; a vdev already
 * on it is granted at once.  0 placed or granted, -1 failed (the context
 * is then ended). */
int32_t wlan_rtt_resp_chan_switch(resp_ctxt *rc);
/* The responder's grant handler: a grant lets the session's burst go on
 * the channel; a refusal or loss ends the session it serves. */
void wlan_rtt_resp_chan_switch_hdl(wlan_rtt_ctxt *rtt, uint32_t event);
/* The 802.11az responder's hold of rc's vdev channel for its session:
 * unless the station responder holds the channel, a pending responder
 * request is cancelled and one placed for 300 ms at priority 3 (granted
 * at once without a scheduler on the radio).  0 placed or granted, -1
 * none placed (no channel, or the scheduler refused it). */
int32_t wlan_rtt_11az_resp_chan_request(resp_ctxt *rc);
/* Cancels the responder's channel request. */
void wlan_rtt_resp_chan_req_stop(wlan_rtt_ctxt *rtt);
/* The vdev's channel v raised to bandwidth bw (1 40 MHz .. 3 160 MHz) in
 * out: its phy mode of the same VHT or HE family and the centre of that
 * width; false when the family or the band has no such width. */
bool wlan_rtt_resp_wider_chan(const wlan_vdev *v, uint32_t bw, rtt_chan_rec *out);

/* The centre frequency of chan for bandwidth bw (1 40 MHz, 2 80, 3 160),
 * or 0 for a band and bandwidth that do not go together. */
uint32_t wlan_rtt_get_band_center_freq(const rtt_chan_rec *chan, uint32_t bw);

/* The sub-type handlers (the checked list of the message, the client). */
void wlan_rtt_cap_msg_req_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void wlan_rtt_civic_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void wlan_rtt_lci_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void wlan_rtt_resp_query_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void wlan_rtt_sta_resp_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void wlan_rtt_ddma_cfg_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
void rtt_set_config_param_req_hdl(wlan_rtt_ctxt *rtt, rtt_tlv_list *list, uint32_t client);
/* The station responder's disable (command, timer). */
void wlan_internal_disable_responder(wlan_rtt_ctxt *rtt);
/* Stops and forgets the station responder's channel request, if any. */
void wlan_rtt_sta_resp_chan_stop(wlan_rtt_ctxt *rtt);
/* Stops (on false) an enabled station responder, which stays enabled with
 * the rest of its duration, or restarts it (on true) on its vdev's channel. */
void wlan_rtt_sta_resp_hold(wlan_rtt_ctxt *rtt, bool on);
void wlan_rtt_sta_resp_timer_fn(cmnos_timer *t, uint32_t arg);
