/*
 * Ranging (RTT): the two-sided fine timing measurement session of the
 * initiator (frame type 2, 802.11mc).
 *
 * Once the ranging channel is granted the current context sends an FTM
 * request with its FTM Parameters element; the responder's first FTM
 * gives the parameters the session adopts (ASAP or a burst start at the
 * responder's partial TSF), and the FTMs of each burst come back through
 * the WAL's timing-measurement indication.  Each burst ends when its
 * frames are in, its burst timer fires or the responder ends it; a
 * multi-burst context waits for its burst-period timer between bursts.
 * Runs on the ranging thread with the rest of the initiator.
 */
#pragma once

#include <cstdint>

#include "wlan/rtt/wlan_rtt_ctxt.h"

/* init_ctxt.curr_state of an FTM session. */
#define RTT_FTM_ST_NEW 0u
#define RTT_FTM_ST_WAIT_FTM1 1u
#define RTT_FTM_ST_REQ_SENT 3u
#define RTT_FTM_ST_WAIT_BURST 4u
#define RTT_FTM_ST_BURST 5u
#define RTT_FTM_ST_STOPPED 6u
#define RTT_FTM_ST_RESP_ENDED 7u
#define RTT_FTM_ST_TIMED_OUT 8u
#define RTT_FTM_ST_FAILED 9u

/* Kinds of wlan_rtt_send_tmr_frame. */
#define RTT_TMR_STOP 0u
#define RTT_TMR_INITIAL 1u
#define RTT_TMR_TRIGGER 2u

/* Errors of the FTM session told to the host: 7 also when the
 * responder's answer cannot be accepted (a negotiation failure). */
#define RTT_ERR_NO_FTM 7u
#define RTT_ERR_NEGOTIATION 7u
#define RTT_ERR_FTMR_TX 11u
#define RTT_ERR_TM_TOKEN 12u
#define RTT_ERR_TM_BAD 13u

/* Burst-duration codes: 2 to 11 are 250 us x 2^(code - 2); 15 no
 * preference. */
#define RTT_FTM_BD_MIN 2u
#define RTT_FTM_BD_MAX 11u
#define RTT_FTM_BD_NO_PREF 15u

/* The partial TSF counts TSF bits 10 to 25; bursts start at most 2^26 us
 * ahead. */
#define RTT_PTSF_SHIFT 10u
#define RTT_PTSF_SPAN_US (1ull << 26)

/* The radio's wait for a first FTM after an acknowledged request. */
#define RTT_FTM1_WAIT_MS 50u

/* The radio's HT/VHT acknowledgement setting: 128 and above send no
 * vendor element asking for them. */
#define RTT_FTM_ACK_SETTING 128u

/* The FTM Parameters element (ID 206, length 9) as sent and received. */
#define RTT_EID_FTM_PARAMS 206u
#define RTT_FTM_PARAMS_LEN 9u
#define RTT_FTM_PARAMS_BYTES (RTT_FTM_PARAMS_LEN + 2u)

/* The fields of an FTM Parameters element. */
struct rtt_ftm_params {
    uint8_t status; /* status indication, 2 bits (1 successful) */
    uint8_t value;  /* 5 bits */
    uint8_t num_burst_exp;
    uint8_t burst_duration;
    uint8_t min_delta_ftm;
    uint16_t partial_tsf;
    uint8_t ptsf_no_pref;
    uint8_t asap_capable;
    uint8_t asap;
    uint8_t ftm_per_burst;
    uint8_t chnl_format;
    uint16_t burst_period; /* 100 ms units */
};
/* The element's 11 bytes (header included) from p and back. */
void rtt_ftm_params_write(const rtt_ftm_params *f, uint8_t *p);
/* 0 and *f from an element of len bytes (header included), -1 when it is
 * not an FTM Parameters element of length 9. */
int32_t rtt_ftm_params_read(const uint8_t *p, uint32_t len, rtt_ftm_params *f);

/* The burst duration of a code in microseconds (0 outside 2 to 11). */
uint32_t rtt_ftm_burst_duration_us(uint32_t code);
/* The burst start of a partial TSF at or after now_tsf and the wait for
 * it: ((start - now) mod 2^26), plus 1000 us when the burst lasts longer
 * than 1000 us, plus a fifth of a thousandth of that. */
uint64_t rtt_ftm_ptsf_start(uint64_t now_tsf, uint16_t partial_tsf);
uint64_t rtt_ftm_ptsf_wait_us(uint64_t now_tsf, uint16_t partial_tsf, uint32_t burst_duration_us);
/* The time between burst starts of a burst period (100 ms units), in 64
 * bits: a 16-bit period of 100,000 us units exceeds 32 bits. */
uint64_t rtt_ftm_burst_period_us(uint16_t burst_period);

/* The channel is granted for curr_init (frame type 2): the session's
 * WAL context and its next request. */
void wlan_rtt_tmr_post_ch_switch_handler(wlan_rtt_ctxt *rtt);
/* Sends an FTM request of kind (RTT_TMR_*) for ic: 0 sent. */
uint32_t wlan_rtt_send_tmr_frame(init_ctxt *ic, uint32_t kind);
/* The FTM request's transmit status (the WAL acknowledgement callback). */
void wlan_rtt_tmr_tx_status(void *arg, uint32_t status, uint32_t len, uint64_t tx_ts, uint64_t t4);
/* An FTM for curr_init: its dialog token, the WAL's status bits
 * (WAL_RTT_RXS_*), the responder's FTM Parameters element (11 bytes) or
 * null, the responder's TSF sync information (0 none), its receive
 * timestamp and the WAL's report length. */
void wlan_rtt_tm_rx_hdl(wlan_rtt_ctxt *rtt, uint32_t dialog_token, uint32_t status, const uint8_t *params,
                        uint32_t tsf_sync, uint32_t rx_ts, uint32_t report_len);
/* The WAL's timing-measurement indication (registered at attach). */
void wlan_rtt_wal_tm_ind(void *arg, uint32_t len, uint32_t flags, const uint8_t *params, uint32_t ext,
                         uint32_t rx_word);
/* The responder's TSF as the initiator estimates it (us). */
uint64_t wlan_rtt_resp_tsf(const init_ctxt *ic);

/* Timers of the session. */
void wlan_rtt_ftm1_timeout(cmnos_timer *t, uint32_t arg);
void wlan_rtt_ptsf_timeout(cmnos_timer *t, uint32_t arg);
void wlan_rtt_ftm_burst_timeout(cmnos_timer *t, uint32_t arg);
void wlan_rtt_ftm_init_burst_periodic_timeout(cmnos_timer *t, uint32_t arg);
/* With no context current, starts the burst of the first context (round
 * robin from the one served last) whose burst fell due while another
 * context ran: 1 when one started. */
uint32_t wlan_rtt_ftm_run_due_burst(wlan_rtt_ctxt *rtt);
/* Sets up and stops the session timers of every initiator context. */
void wlan_rtt_ftm_timers_init(wlan_rtt_ctxt *rtt);
void wlan_rtt_ftm_timers_stop(wlan_rtt_ctxt *rtt);
void wlan_rtt_ftm_timers_disarm(init_ctxt *ic);

/* The end of an FTM burst (inside the instance's end): 1 when the
 * context stays for a later burst. */
uint32_t wlan_rtt_ftm_burst_end(init_ctxt *ic);
