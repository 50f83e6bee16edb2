/*
 * Ranging (RTT): the 802.11az initiating station.
 *
 * For an initiator context the host's request made, the ISTA negotiates a
 * non-trigger-based (NTB) or trigger-based (TB) session with the responder
 * by FTM request and FTM, then runs the NTB measurement loop (sounding
 * sequence, the responder's LMR, the minimum time between measurements)
 * num_meas times, or lets the MAC answer the responder's triggers for a TB
 * session until its time runs out.  Secured requests first wait for PASN
 * and the LTF key seed.  Every failure ends the instance with its error to
 * the host.  "WLAN BE"; timers run there too; no lock.
 */
#pragma once

#include <cstdint>

struct wlan_rtt_ctxt;
struct init_ctxt;
struct wlan_vdev;
struct wlan_peer;
struct cmnos_timer;

/* curr_state of an 802.11az initiator context. */
#define RTT_AZ_ST_WAIT_PEER 11u
#define RTT_AZ_ST_READY 12u
#define RTT_AZ_ST_PASN 13u
#define RTT_AZ_ST_WAIT_LTF_SEED 14u
#define RTT_AZ_ST_READY_SEC 15u
#define RTT_AZ_ST_FTMR_BUILD 16u
#define RTT_AZ_ST_FTMR_SENT 17u
#define RTT_AZ_ST_NEGOTIATED 18u
#define RTT_AZ_ST_TB_RUNNING 19u
#define RTT_AZ_ST_TB_PREPARE 20u
#define RTT_AZ_ST_SEQ 21u
#define RTT_AZ_ST_WAIT_LMR 22u
#define RTT_AZ_ST_ENDING 23u
#define RTT_AZ_ST_ENDED_BY_RSTA 24u

/* Errors to the host. */
#define RTT_AZ_ERR_FRAME 4u
#define RTT_AZ_ERR_NEGOTIATION 7u
#define RTT_AZ_ERR_STATE 10u
#define RTT_AZ_ERR_FTMR_TX 11u
#define RTT_AZ_ERR_PASN_TIMEOUT 40u
#define RTT_AZ_ERR_PASN_FAIL 41u
#define RTT_AZ_ERR_NOT_SECURABLE 42u
#define RTT_AZ_ERR_SESSION_TIME 43u

/* init_ctxt.az_rng_flags */
#define RTT_AZ_RF_SEC_MASK 0x03u
#define RTT_AZ_RF_PRIO_SHIFT 2u
#define RTT_AZ_RF_I2R_LMR_FB 0x10u
#define RTT_AZ_RF_IMM_I2R 0x20u
#define RTT_AZ_RF_IMM_R2I 0x40u

/* init_ctxt.az_req_flags */
#define RTT_AZ_REQ_LCI 0x0001u
#define RTT_AZ_REQ_CIVIC 0x0002u
#define RTT_AZ_REQ_ENDED_BY_RSTA 0x0004u /* the responder ended the session during a sequence */
#define RTT_AZ_REQ_RPT_OPENED 0x0008u    /* the streamed report's peer part was opened */
#define RTT_AZ_REQ_LAST_SENT 0x0010u     /* a per-frame report carried the request's last bit */
#define RTT_AZ_REQ_LMR_LATE 0x0020u      /* the last sequence ended without its LMR; none started since */
#define RTT_AZ_REQ_SOUND_LATE 0x0040u    /* the last sequence ended before its sounding reported; none since */
#define RTT_AZ_REQ_SELF_REG 0x0100u
#define RTT_AZ_REQ_WAL_CTX 0x0400u
#define RTT_AZ_REQ_FREED 0x0800u
#define RTT_AZ_REQ_RPT_BUF 0x1000u
#define RTT_AZ_REQ_AUTHORIZED 0x2000u
#define RTT_AZ_REQ_TB_DUR_EXPIRED 0x4000u

/* init_ctxt.az_tb_word */
#define RTT_AZ_TB_EXP_SHIFT 4u
#define RTT_AZ_TB_BSS_REG_SHIFT 9u
#define RTT_AZ_TB_BSS_REG_NONE 15u
#define RTT_AZ_TB_ACTIVE 0x2000u

/* The radio's ranging capability word (rtt_11az_core.cap). */
#define RTT_AZ_CAP_ISTA_I2R_LMR 0x00000001u /* initiators may ask for I2R LMR feedback */
#define RTT_AZ_CAP_RSTA_I2R_LMR 0x00000002u
#define RTT_AZ_CAP_IMM_I2R 0x00000004u
#define RTT_AZ_CAP_RX_WINDOW 0x00000008u
#define RTT_AZ_CAP_TX_WINDOW 0x00000010u
#define RTT_AZ_CAP_TX_REP_SHIFT 8u  /* 3 bits */
#define RTT_AZ_CAP_RX_REP_SHIFT 11u /* 3 bits */
#define RTT_AZ_CAP_R2I_TXP 0x00004000u
#define RTT_AZ_CAP_I2R_TXP 0x00008000u
#define RTT_AZ_CAP_RX_SHIFT 16u /* STS <= 80, STS > 80 (3 bits each), LTF total (2 bits) */
#define RTT_AZ_CAP_TX_SHIFT 24u

/* Timers (ms). */
#define RTT_AZ_PASN_ASSOC_MS 500u
#define RTT_AZ_PASN_HOST_MS 5000u
#define RTT_AZ_FTMR_RESP_MS 50u
#define RTT_AZ_FTMR_RETRIES 2u

/* Transmit identifiers and rate codes of the ranging frames. */
#define RTT_AZ_TID_ASSOC 17u
#define RTT_AZ_TID_RANGING_PEER 19u
#define RTT_AZ_RATE_2G 0x0103u
#define RTT_AZ_RATE_5G 0x0003u
#define RTT_AZ_RATE_6G 0x0003u
#define RTT_AZ_RATE_WORD 28u

/* The peer node flag that says the peer exchanges protected frames. */
#define RTT_AZ_NODE_PROTECTED (1u << 27)

/* The peer TLV's words (from the TLV's first byte). */
#define RTT_AZ_PEER_W_MIN 36u
#define RTT_AZ_PEER_W_MAX 40u
#define RTT_AZ_PEER_W_TB_PERIOD 44u
#define RTT_AZ_PEER_W_TB_DURATION 48u
#define RTT_AZ_PEER_W_PRIO 60u
#define RTT_AZ_PEER_TLV_BYTES 64u
#define RTT_AZ_TB_PERIOD_MAX 96u

/* The rate code of the ranging frames on mhz. */
uint32_t wlan_rtt_11az_rate_code(uint32_t mhz);
/* The peer's transmit identifier: 19 for a ranging (PASN) peer, else 17. */
uint32_t wlan_rtt_11az_tid(const wlan_peer *peer);
/* Bandwidth code 0-4 of a format-and-bandwidth code. */
uint32_t wlan_rtt_11az_fmt_to_bw(uint32_t code);

/* Request intake: fills the 11az fields of a new context from its peer
 * TLV (tlv_len bytes); 0 or the error reason (4, 40, 42). */
uint32_t wlan_rtt_update_11az_init_contex(wlan_rtt_ctxt *rtt, init_ctxt *ic, const uint8_t *tlv, uint32_t tlv_len,
                                          wlan_vdev *vdev);
/* One request to the host for the security parameters of every context
 * still without its peer (11) or its PASN (13); their PASN timers run. */
void wlan_rtt_11az_ista_req_peer_sec_params(wlan_rtt_ctxt *rtt);
#define RTT_AZ_REQ_SEC_ASKED 0x0200u
/* 1 when the context may be served now (state 12 unsecured, 15 secured). */
uint32_t wlan_rtt_11az_ready(const init_ctxt *ic);
void wlan_rtt_11az_init_scheduler(wlan_rtt_ctxt *rtt);
/* The continuation after the channel grant. */
void wlan_rtt_11az_tmr_post_ch_switch_handler(wlan_rtt_ctxt *rtt);
/* 0 sent, 2 no frame, -1 send failed, 14 bad context.  A sent request's
 * transmit completion calls wlan_rtt_11az_ftmr_ack_hdl once with its
 * status, unless a later request of the context was queued since. */
int32_t wlan_rtt_send_11az_ftmr(init_ctxt *ic, uint32_t tmr_subtype, uint32_t trigger);
/* The FTM request's completion status (0 acknowledged; 1, 2, 3, 6 failed):
 * in state 17 it starts the 50 ms wait for the answer, and a failure ends
 * the context with RTT_AZ_ERR_FTMR_TX. */
void wlan_rtt_11az_ftmr_ack_hdl(init_ctxt *ic, uint32_t status);

/* The measurement loop. */
void wlan_rtt_11az_start_ranging(init_ctxt *ic, uint32_t timeout_ms);
void wlan_rtt_11az_ista_sequence_completion(init_ctxt *ic, uint32_t status);
/* The status of a sounding whose sequence's wait ran out before it: the
 * next sequence keeps the negotiated minimum from this sounding. */
void wlan_rtt_11az_ista_late_sounding(init_ctxt *ic, uint32_t status);
/* The sounding of the sequence under way reported its end: an LMR that
 * came ahead of that status and was held is taken now (its measurement,
 * the sequence's end). */
void wlan_rtt_11az_take_held_lmr(wlan_rtt_ctxt *rtt, init_ctxt *ic);
void rtt_11az_process_chan_grant_completion(init_ctxt *ic);
void wlan_rtt_11az_ranging_instance_done(init_ctxt *ic);
/* Disarms the context's 11az timers and drops its vdev's ranging count
 * (the initiator's free of the slot). */
void wlan_rtt_11az_free_init_ctxt(wlan_rtt_ctxt *rtt, init_ctxt *ic);

/* PASN hooks (the vdev notification handler) and the host's answer. */
void wlan_rtt_11az_ista_peer_create(wlan_rtt_ctxt *rtt, wlan_peer *peer);
void wlan_rtt_11az_ista_peer_update(wlan_rtt_ctxt *rtt, wlan_peer *peer);
void wlan_rtt_11az_ista_peer_set_ltf_keyseed(wlan_rtt_ctxt *rtt, wlan_peer *peer);
void wlan_rtt_11az_ista_set_peer_authorized(init_ctxt *ic, uint32_t authorized);
void wlan_11az_ista_ptk_done(init_ctxt *ic);

/* Timer handlers. */
void wlan_rtt_11az_pasn_resource_timer_handler(cmnos_timer *t, uint32_t arg);
void wlan_rtt_11az_ftmr_resp_timer_handler(cmnos_timer *t, uint32_t arg);
void rtt_11az_measurement_start_timer_handler(cmnos_timer *t, uint32_t arg);
void rtt_11az_max_time_bw_meas_timeout_handler(cmnos_timer *t, uint32_t arg);
void wlan_rtt_11az_wait_for_lmr_timeout_hdlr(cmnos_timer *t, uint32_t arg);
