/*
 * Ranging (RTT): measurement requests and the initiator that serves them
 * (see wlan_rtt_ctxt.h for the contexts).
 *
 * The host's request (sub-type 3) is admitted here into initiator
 * contexts; the session arbiter gives the initiator the radio; the
 * scheduler takes the used slots one after the other and the init handler
 * runs each one's measurement on the ranging channel with the radio
 * awake: one-sided measurements send null or QoS null frames through the
 * WAL's ranging send, one frame at a time, each acknowledgement giving a
 * per-frame record.  The two-sided and 802.11az frame types are refused
 * with reason 8.
 */
#pragma once

#include <cstdint>

#include "wlan/rtt/wlan_rtt_ctxt.h"

struct wlan_vdev;
struct wal_pdev;

/* The measurement request of the checked list from client. */
void wlan_oem_rtt_measreq_hdl(rtt_tlv_list *list, wlan_rtt_ctxt *rtt, uint32_t client);
/* Cancels the used slots matching vdev_type (RTT_VDEV_TYPE_ANY: any),
 * req_id (RTT_REQ_ID_ANY: any) and mac (null: any): 1 when one was. */
uint32_t cancel_measurement_req(wlan_rtt_ctxt *rtt, uint32_t vdev_type, uint32_t req_id, const uint8_t *mac,
                                uint32_t stop_frames, uint32_t send_err);
void wlan_rtt_free_init_ctxt(wlan_rtt_ctxt *rtt, init_ctxt *ic);
void wlan_rtt_exit_clean(wlan_rtt_ctxt *rtt);
void wlan_rtt_init_handler(wlan_rtt_ctxt *rtt);
void wlan_rtt_init_handler_pt2(wlan_rtt_ctxt *rtt);
void wlan_rtt_init_scheduler(wlan_rtt_ctxt *rtt);
/* Registers self, an address other than the vdev's own, with the MAC's
 * address filter: 1 ready (the vdev's own address needs nothing), 0
 * failed. */
uint32_t wlan_rtt_register_mac_addr(wlan_vdev *vdev, uint32_t pmac, const uint8_t *self);
/* Takes back a registration of self made by wlan_rtt_register_mac_addr. */
void wlan_rtt_deregister_mac_addr(wlan_vdev *vdev, const uint8_t *self);
/* The context's self address made ready for its instance (marked
 * registered when it was): 1, or 0 failed; the deregistration at the
 * instance's end undoes a registration. */
uint32_t wlan_rtt_self_addr_register(init_ctxt *ic);
void wlan_rtt_self_addr_deregister(init_ctxt *ic);

/* The multi-burst plan of the scheduler at now (µs), for a request of
 * report type 3 only: among the used 802.11mc slots whose bursts have
 * begun, the one whose next burst (last burst start + its burst period)
 * starts first, that start, and whether a burst is still within its
 * duration (250 µs x 2^(code - 2)) and how long it has left. */
struct rtt_mb_plan {
    uint32_t next_slot; /* RTT_MAX_INIT_CTXT: none */
    uint64_t next_start_us;
    uint8_t burst_running;
    uint32_t running_left_us;
};
rtt_mb_plan wlan_rtt_mb_plan(const wlan_rtt_ctxt *rtt, uint64_t now_us);
/* A slot whose multi-burst session has had a burst and waits for the
 * next (kept between its bursts). */
bool wlan_rtt_mb_begun(const init_ctxt *ic);
void wlan_rtt_burst_instance_done(init_ctxt *ic);
/* The chain of the context's next frame on the MAC: its current chain,
 * moved on to the next of the MAC's transmit chains after each
 * frames-per-chain frames while iterating (chain_iter_state). */
void wlan_rtt_init_chain_iter(wal_pdev *mac, init_ctxt *ic);
/* The streamed report at the end of ic's instance (before its slot goes):
 * ic's part closes, and the report goes to the host when the request is
 * done with it. */
void wlan_rtt_process_report_buffer(wlan_rtt_ctxt *rtt, init_ctxt *ic);
/* Opens the next aggregated report of ic's request: the next report
 * token, fragment 0, and the WAL's report buffer for the request. */
void wlan_rtt_report_buffer_open(wlan_rtt_ctxt *rtt, init_ctxt *ic);

/* The session arbiter. */
uint32_t wlan_rtt_arb_request(wlan_rtt_ctxt *rtt, uint32_t role, void (*start)(wlan_rtt_ctxt *),
                              void (*stop)(wlan_rtt_ctxt *), uint32_t grant_responder);
void wlan_rtt_arb_release(wlan_rtt_ctxt *rtt, uint32_t role);

/* Vdev type 1-5 to operating mode and sub-mode: 0, or 1 for another type. */
uint32_t wlan_rtt_vdev_type_mode(uint32_t vdev_type, uint8_t *mode, uint8_t *submode);
/* The vdev of mode and sub-mode (on mac_id, or any MAC with 0xFF). */
wlan_vdev *wlan_rtt_find_vdev(wlan_ctx *dev, uint32_t mode, uint32_t submode, uint32_t mac_id);

/* The format-and-bandwidth code of a preamble (0 legacy, 1 HT, 2 VHT, 3
 * HE) and a bandwidth code (0 20 MHz to 3 160 MHz), or 0 when the pair
 * has none. */
uint32_t wlan_rtt_chnl_format(uint32_t preamble, uint32_t bw);
/* The WAL rate word of a ranging frame of radio wp from its rate record
 * (bits 0-3 MCS, 4-7 spatial streams, 8-11 the radio's preamble code,
 * 12-15 the bandwidth code 0 20 MHz to 4 320 MHz): the rate code and
 * bandwidth of the record on the radio's transmit chains; a non-HT record
 * takes the WAL's default management rate, which is the band's non-HT
 * rate. */
uint64_t wlan_rtt_tx_rate_word(wal_pdev *wp, uint64_t rate_info);

/* The page log around every ranging handler, dir '>' on its entry and '<'
 * on its exit, caller the handler: the outermost handler's entry and exit
 * are traced while the session arbiter is idle (or always with the debug
 * switch), and its exit that finds the arbiter idle is counted as a stop;
 * a handler run inside another traces its depth instead. */
void wlan_rtt_page_log(wlan_rtt_ctxt *rtt, uint32_t dir, uint32_t caller);
void wlan_rtt_page_log_reentrancy(wlan_rtt_ctxt *rtt, uint32_t dir, uint32_t caller);
#define RTT_PAGE_LOG_CALLER(fn) ((uint32_t)(uintptr_t)(fn))

/* The one-sided frames' completion (the WAL's acknowledgement callback). */
void wlan_rtt_null_ack_cb(void *arg, uint32_t status, uint32_t len, uint64_t t1, uint64_t t4);
/* The peer timeout and the scheduler timer. */
void wlan_rtt_peer_timeout(cmnos_timer *t, uint32_t arg);
void wlan_rtt_sched_timer_fn(cmnos_timer *t, uint32_t arg);
/* The single-peer (sps) request's wait ended: curr_init goes on. */
void wlan_rtt_sps_timer_fn(cmnos_timer *t, uint32_t arg);
struct wlan_vdev;
/* Ranging's vdev notifications (registered for each vdev a context or the
 * station responder uses): the vdev going down or stopping, or pausing
 * while the ranging channel is granted, ends every ranging operation on
 * it; a migration's start ends all ranging and stops the station
 * responder, which stays enabled and restarts at the migration's end. */
void wlan_rtt_vdev_notify_handler(wlan_vdev *vdev, void *evt, void *arg);
/* Registers the notifications of v (the vdev's status). */
uint32_t wlan_rtt_vdev_notify_register(wlan_rtt_ctxt *rtt, wlan_vdev *v);
/* Unregisters the notifications of v unless a context other than ic uses it. */
void wlan_rtt_vdev_notify_release(wlan_rtt_ctxt *rtt, const init_ctxt *ic, wlan_vdev *v);
struct offldmgr_rxbuf;
/* A beacon heard on the ranging channel during curr_init's DFS dwell ends
 * the dwell and the context goes on; any other beacon changes nothing. */
void wlan_rtt_dfs_beacon_rx(wlan_rtt_ctxt *rtt, const offldmgr_rxbuf *buf);
/* The DFS dwell ended without a beacon: the context ends with reason 27. */
void wlan_rtt_dfs_timeout(cmnos_timer *t, uint32_t arg);
