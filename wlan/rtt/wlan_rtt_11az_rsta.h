/*
 * Ranging (RTT): the 802.11az responding station.
 *
 * The responder (typically the access point) answers an initiator's FTM
 * request without the host: it negotiates the ranging parameters against
 * its capability and policy, admits the initiator (unsecured, PASN or PHY
 * security), answers with an FTM, registers the peer for NTB or TB
 * ranging and cleans up when the session ends.  Up to sixteen sessions,
 * one resp_ctxt each; refusals are answered with a failure FTM from the
 * spare context.  "WLAN BE"; no lock.
 */
#pragma once

#include <cstdint>

struct wlan_rtt_ctxt;
struct resp_ctxt;
struct wlan_vdev;
struct wlan_peer;
struct cmnos_timer;

/* resp_ctxt.ftm_state of an 802.11az session. */
#define RTT_AZ_RS_NEW 21u
#define RTT_AZ_RS_WAIT_HOST 22u
#define RTT_AZ_RS_ADMIT 23u
#define RTT_AZ_RS_PASN 24u
#define RTT_AZ_RS_AUTHORIZED 25u
#define RTT_AZ_RS_LTF_SEED 26u
#define RTT_AZ_RS_FTM_SENT 27u
#define RTT_AZ_RS_REGISTERED 28u

/* resp_ctxt.az_sess_flags */
#define RTT_AZ_SF_SEC_MASK 0x03u
#define RTT_AZ_SF_AST 0x04u
#define RTT_AZ_SF_STOP_AGG 0x08u
#define RTT_AZ_SF_ACTIVE 0x10u
#define RTT_AZ_SF_TB_REG 0x20u /* registered with the scheduler's trigger-based ranging */

/* Answer statuses. */
#define RTT_AZ_RESP_OK 1u
#define RTT_AZ_RESP_REFUSED 2u
#define RTT_AZ_RESP_BUSY 3u

/* The request for a peer's security parameters. */
#define RTT_AZ_SEC_EVT_ID 0x14004u
#define RTT_AZ_SEC_EVT_BYTES 36u
#define RTT_AZ_SEC_TLV_VDEV 0x41Cu
#define RTT_AZ_SEC_TLV_PEER 0x41Du
#define RTT_AZ_SEC_FROM_RSTA 0x4u

/* The responder's defaults for the times between measurements. */
#define RTT_AZ_RSTA_MIN_DEFAULT 500u
#define RTT_AZ_RSTA_MAX_DEFAULT 1000u
/* The longest TB subelement kept, and the window element it is cut to. */
#define RTT_AZ_TB_SUB_MAX 21u
#define RTT_AZ_TB_CUT_AWE_LEN 15u
#define RTT_AZ_TB_CUT_AWE_COUNT 96u

/* Clears a session keeping its slot, back-pointer and (disarmed) timers. */
void wlan_rtt_11az_resp_wipe(resp_ctxt *rc);
resp_ctxt *wlan_rtt_11az_get_new_resp_ctxt(wlan_rtt_ctxt *rtt, const uint8_t ista[6], wlan_vdev *vdev,
                                           uint32_t *session_active);
/* 0 sent, -1 send failure, 4 no buffer, 10 no peer. */
int32_t wlan_rtt_11az_send_ftm_frame(resp_ctxt *rc, uint32_t dialog_token);
void wlan_rtt_11az_reply_failure(wlan_rtt_ctxt *rtt, wlan_vdev *vdev, wlan_peer *peer, const uint8_t ista[6],
                                 uint32_t status);
uint32_t rtt_11az_resp_exit_clean(resp_ctxt *rc);
/* Asks the WAL to follow the next LMR to the initiator ista with the
 * session's end (an FTM of token 0), or withdraws that (enable 0); the
 * session's flag follows.  0, or 1 without a session or a WAL peer. */
uint32_t rtt_11az_aggregate_ftm_stop_with_lmr(wlan_rtt_ctxt *rtt, const uint8_t ista[6], uint32_t enable);
/* The host's setting of the session end carried with an LMR: the next
 * session ends with the LMR of its sequences-th sequence (0: off). */
void wlan_rtt_11az_set_ftm_stop_aggregation(wlan_rtt_ctxt *rtt, uint32_t sequences);
/* 1 sent, 0 not. */
uint32_t RTT_11AZ_RSTA_REQ_PEER_SEC_PARAMS(resp_ctxt *rc, uint32_t control);
void wlan_rtt_11az_max_time_bw_meas_timeout_handler(cmnos_timer *t, uint32_t arg);
void wlan_rtt_11az_rsta_pasn_resource_timer_handler(cmnos_timer *t, uint32_t arg);
