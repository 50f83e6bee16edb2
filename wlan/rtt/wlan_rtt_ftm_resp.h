/*
 * Ranging (RTT): the responder of 802.11mc fine timing measurement.
 *
 * An access point, or a station given the responder role, answers FTM
 * requests without the host:
 * up to sixteen sessions (resp_ctxt), each placed in one of the seven
 * slots of a repeating 900 ms cycle, answered with the responder's FTM
 * parameters (ASAP, or a partial TSF in the session's slot), then the
 * FTMs of each burst paced by the minimum delta FTM; sessions that stop,
 * fail or go stale end.  What an initiator sends is not trusted: a
 * malformed request is dropped, a refused one answered with a failure
 * FTM, and the host hears only of a vdev without the role (reason 36).
 * Runs on the ranging thread; timers and completions arrive there.
 */
#pragma once

#include <cstdint>

#include "wlan/rtt/wlan_rtt_ctxt.h"

/* resp_ctxt.ftm_state */
#define RTT_RESP_ST_FREE 0u
#define RTT_RESP_ST_REFUSING 1u
#define RTT_RESP_ST_FTM1 2u
#define RTT_RESP_ST_WAIT_SLOT 3u
#define RTT_RESP_ST_BURST 4u
#define RTT_RESP_ST_BETWEEN 5u

#define RTT_RESP_CYCLE_US 900000u
#define RTT_RESP_SLOT_US 128571u
#define RTT_RESP_STALE_US 900001u
#define RTT_RESP_RETRIES 5u
#define RTT_RESP_DEFAULT_FTMS 2u
/* An FTM request holds at least its header, category, action and trigger
 * (the receive path's lengths count no FCS). */
#define RTT_RESP_MIN_FRAME 27u
#define RTT_ERR_NO_RESP_ROLE 36u

/* What the receive path gives with an FTM request. */
struct rtt_ftmr_rx {
    uint32_t mac_id;
    uint64_t rx_tsf; /* the receive TSF, us */
};

/* Every 802.11mc FTM request (frame of len bytes from its header) heard
 * on the radio. */
void rtt_tmr_rx_hdl(const rtt_ftmr_rx *rx, const uint8_t *frame, uint32_t len);
/* 1 when the elements of an initial request are acceptable. */
uint32_t wlan_rtt_check_iftmr_ie(const uint8_t *ie, uint32_t len);
/* The element id of the elements (a Measurement Request of type subtype,
 * an extension element of extension subtype, a vendor element of vendor
 * type subtype), or null; only whole elements are returned. */
const uint8_t *wlan_rtt_get_ie(const uint8_t *ie, uint32_t len, uint32_t id, uint32_t subtype);

/* Sends the session's next FTM: 0 sent. */
uint32_t wlan_rtt_send_tm_frame(resp_ctxt *rc);
/* An FTM's transmit completion (the WAL acknowledgement callback): the
 * frame's departure and its acknowledgement's arrival. */
void wlan_rtt_tm_ack_handle_completion(void *arg, uint32_t status, uint32_t len, uint64_t tod, uint64_t toa);

void wlan_rtt_terminate_resp_context(resp_ctxt *rc);
/* The FTMs' rate and bandwidth of rc from its vdev's channel and the
 * request's format-and-bandwidth code: a request wider than the channel
 * marks a session that is not ASAP to move its bursts to a wider channel
 * of the vdev's family (wlan_rtt_resp_wider_chan); otherwise the FTMs go
 * on the channel's width. */
void wlan_rtt_resp_init_rate(resp_ctxt *rc, uint32_t chnl_format);
/* The wider channel of rc's session is granted: the burst its trigger
 * holds starts. */
void wlan_rtt_resp_wide_chan_granted(resp_ctxt *rc);
void wlan_rtt_terminate_all_ftm_resp_context(wlan_rtt_ctxt *rtt);
void wlan_rtt_resp_exit_clean(resp_ctxt *rc);
/* Ends the stale sessions (no burst for 900,001 us while waiting). */
void wlan_rtt_resp_house_keeping(wlan_rtt_ctxt *rtt);

/* The responder role of a station vdev (by id); access points hold it. */
void wlan_rtt_resp_role_set(wlan_rtt_ctxt *rtt, uint32_t vdev_id, uint32_t on);
/* The responder's TSF (us). */
uint64_t wlan_rtt_resp_now_tsf(void);
/* The partial TSF (TU, TSF bits 10 to 25) of the first start of slot at
 * least lead_us after now, with the cycle's reference ref. */
uint64_t wlan_rtt_resp_slot_start(uint64_t ref, uint64_t now, uint32_t slot, uint64_t lead_us);

/* Sets up and stops the responder's timers. */
void wlan_rtt_resp_timers_init(wlan_rtt_ctxt *rtt);
void wlan_rtt_resp_timers_stop(wlan_rtt_ctxt *rtt);
