/*
 * Ranging (RTT): secured 802.11az ranging's secure-LTF keys.
 *
 * From a peer's LTF key seed (kept by the host in the vdev's key-seed
 * table) and a 48-bit secure-LTF counter the firmware derives 34 bytes
 * with the 802.11 key derivation function over HMAC-SHA-256: a 16-bit
 * SAC (bytes 0-1, little-endian) and two 16-byte LTF keys (bytes 2-17,
 * 18-33).  The derived bytes exist only in the caller's buffers and are
 * never logged.  Runs on "WLAN BE"; no lock.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;
struct resp_ctxt;

#define RTT_SEC_LTF_KEY_BUF 34u
#define RTT_SEC_LTF_KEY_LEN 16u
#define RTT_SEC_LTF_REC_BYTES 32u
#define RTT_SEC_LTF_COUNTER_MASK 0xFFFFFFFFFFFFull
/* The most counters the next-counter derivation tries before it gives up. */
#define RTT_SEC_LTF_NEXT_TRIES 16u

/* The 34 bytes of seed and the 48-bit counter into out: the SAC, or 0
 * with out zeroed for a missing seed. */
uint32_t rtt_11az_sec_ltf_derive(const uint8_t *seed, uint32_t seed_len, uint64_t counter,
                                 uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* The same from the vdev's key-seed table for the peer (a missing seed is
 * logged as "sec_ltf_key_seed_len is 0" and derives from an empty key);
 * returns the SAC.  The ranging unit test's forced counter replaces the
 * counter given, and its forced key both derived keys. */
uint32_t wlan_rtt_11az_get_ista_rsta_tlf_keys(wlan_vdev *vdev, wlan_peer *peer, uint32_t ctr_lo, uint32_t ctr_hi16,
                                              uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* From *counter on: the counter is incremented and the keys derived again
 * until the SAC is nonzero; *counter, *sac and out are the result.  0, or
 * -1 when RTT_SEC_LTF_NEXT_TRIES counters in a row give SAC 0. */
int32_t wlan_rtt_11az_next_sec_ltf_counter(wlan_vdev *vdev, wlan_peer *peer, uint64_t *counter, uint16_t *sac,
                                           uint8_t out[RTT_SEC_LTF_KEY_BUF]);
/* The two 32-byte key records: {key, station address, counter (6 bytes,
 * big-endian), 4 zero bytes}, key bytes 2-17 with the ISTA address in
 * rec1 and 18-33 with the RSTA address in rec2, each 16-byte half stored
 * in reverse byte order. */
void wlan_rtt_11az_build_sec_ltf_records(uint8_t rec1[RTT_SEC_LTF_REC_BYTES], const uint8_t ista[6],
                                         uint8_t rec2[RTT_SEC_LTF_REC_BYTES], const uint8_t rsta[6],
                                         const uint8_t counter_be[6], const uint8_t keys[RTT_SEC_LTF_KEY_BUF]);

/* The responder's secure parameters for its LMR to rc's initiator, from
 * the initiator's Secure LTF Parameters element ie ({255, 12, 94, counter
 * (6 bytes), validation SAC, measurement SAC, LTF offset}, little-endian):
 * the keys of the element's counter go into the peer's MAC ranging entry
 * with the initiator's measurement SAC; from that counter the next one
 * with a nonzero SAC is derived and the LMR's element {255, 12, 94, new
 * counter, validation SAC = its SAC, measurement SAC = the initiator's,
 * LTF offset 0} is kept in rc and programmed for the peer's LMR.  0, or
 * -1 for a malformed element, a context without a keyed WAL peer or its
 * ranging entry, or no usable counter (nothing is programmed then). */
#define RTT_SEC_LTF_IE_LEN 12u
int32_t wlan_rtt_11az_rsta_lmr_sec_params(resp_ctxt *rc, const uint8_t *ie, uint32_t ie_len);

/* ---- PASN sessions ---------------------------------------------------------------------------- */
/*
 * The host runs PASN authentication itself; the firmware passes the
 * authentication frames up, keeps one session per ranging peer of a
 * radio (sixteen), answers and sends SA Query frames, sends
 * deauthentication on the host's request, reacts to a peer's
 * deauthentication and asks the host to delete a peer whose PASN
 * association is gone (event 0x14005).  One session per radio is served
 * at a time.  "WLAN BE"; no lock.
 */
#include "platform/cmnos/cmnos_timer.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ctxt.h"

struct offldmgr_rxbuf;
struct wmi_parsed_ent;

#define RTT_PASN_SESSIONS 16u
#define RTT_PASN_F_IN_USE 0x01u
#define RTT_PASN_F_ROLE_SHIFT 2u
#define RTT_PASN_F_SELF_REG 0x10u
#define RTT_PASN_ROLE_ISTA 1u
#define RTT_PASN_ROLE_RSTA 0u
#define RTT_PASN_AUTHORIZED 1u
#define RTT_PASN_DELETE_REQ 2u
#define RTT_PASN_FS_NONE 0u
#define RTT_PASN_FS_DEAUTH 2u
#define RTT_PASN_FS_SA_QUERY 3u
#define RTT_PASN_SAQ_IDLE 0u
#define RTT_PASN_SAQ_WAIT 1u
#define RTT_PASN_SAQ_TIMED_OUT 2u
#define RTT_PASN_SAQ_TIMEOUT_MS 100u
#define RTT_PASN_DEAUTH_REASON 3u
#define RTT_PASN_AUTH_ALG 7u
#define RTT_PASN_DEL_EVT_ID 0x14005u
#define RTT_PASN_DEL_EVT_BYTES 28u
#define RTT_PASN_TLV_VDEV 0x420u
#define RTT_PASN_TLV_PEER 0x421u
#define RTT_PASN_STATUS_ENTRY 24u
#define RTT_PASN_TLV_STATUS 0x422u
/* wlan_rtt_auth_frame_rx_handler's results. */
#define RTT_AUTH_NOT_PASN 0u
#define RTT_AUTH_DROP 1u
#define RTT_AUTH_TO_HOST 2u

struct pasn_session {
    uint8_t flags;
    uint32_t pasn_state;
    uint32_t frame_state;
    wlan_vdev *vdev;
    wlan_peer *peer;
    rtt_chan_rec chan;
    void (*cmpl)(void *);
    void *cmpl_arg;
    uint8_t self_addr[6];
    uint8_t peer_addr[6];
    uint32_t sa_query_state;
    uint8_t trans_id;
    uint8_t answered; /* the last query was answered */
    cmnos_timer sa_query_timer;
};

struct pasn_ctxt {
    pasn_session s[RTT_PASN_SESSIONS];
    pasn_session *curr;
    cmnos_timer sched_timer;
    /* The channel asked for the session chan_for (RTT_CHAN_*): held from
     * the request until the scheduler ends it or another session asks. */
    rtt_chan_hold chan;
    uint32_t chan_state;
    pasn_session *chan_for;
    uint32_t sa_query_sent;
    uint32_t deauth_sent;
    uint32_t del_events;
    uint32_t drops; /* malformed PASN, SA Query or deauthentication frames */
};

/* The radio's PASN context (mac 0 or 1), null beyond. */
pasn_ctxt *wlan_rtt_pasn_ctxt(uint32_t mac_id);
/* Forgets every session and stops the timers (module attach, tests). */
void wlan_rtt_pasn_init(void);
void wlan_rtt_pasn_deinit(void);
/* 0, or 2 (error trace) for a peer address already in a session or a
 * full table. */
uint32_t wlan_rtt_pasn_add_session(pasn_ctxt *pc, wlan_vdev *vdev, wlan_peer *peer, const uint8_t self[6],
                                   const uint8_t peer_addr[6], uint32_t role, const rtt_chan_rec *chan);
pasn_session *wlan_rtt_pasn_find_session(pasn_ctxt *pc, const uint8_t peer_addr[6]);
void wlan_rtt_pasn_delete_session(wlan_peer *peer);
/* The channel request's events for the radio's current session: a grant
 * sends its frame; a refusal or the request's end (1, 3, 4) before that
 * completes the session unsent and cancels the request. */
void wlan_rtt_pasn_channel_switch_hdlr(pasn_ctxt *pc, uint32_t event);
/* Receive side (the ranging core's non-data handler). */
uint32_t wlan_rtt_auth_frame_rx_handler(const uint8_t *frame, uint32_t len);
uint32_t wlan_rtt_deauth_frame_rx_handler(wlan_peer *peer, offldmgr_rxbuf *buf);
uint32_t wlan_rtt_sa_query_rx_handler(wlan_peer *peer, uint32_t iv_len, offldmgr_rxbuf *buf);
/* The host's commands 0x14003 and 0x14004. */
void wlan_rtt_pasn_auth_status_cmd_hdlr(const wmi_parsed_ent *tlvs, uint32_t n);
void wlan_rtt_pasn_deauth_cmd_hdlr(const wmi_parsed_ent *tlvs, uint32_t n);
/* The deletion request: PASN state 2, frame state 0, then (unless the
 * radio's configuration bit 2 suppresses it) the peer deleted first when
 * delete_peer is set and event 0x14005 with bit 0 = delete_peer. */
void wlan_rtt_pasn_delete_req(pasn_session *s, uint32_t delete_peer);
void wlan_rtt_pasn_sa_query_timeout_hdlr(cmnos_timer *t, uint32_t arg);
void wlan_rtt_pasn_scheduler_timeout(cmnos_timer *t, uint32_t arg);
