/*
 * Ranging (RTT): the 802.11az elements of the ranging action frames, how
 * they are found, checked, built and logged.
 *
 * Frame bodies are given from their category byte.  Everything here reads
 * what a peer sent: a field is read only where the element's and the
 * frame's lengths cover it, and a walk that would run past either ends
 * with nothing found.  All multi-byte fields are little-endian.
 */
#pragma once

#include <cstdint>

/* Element IDs and extensions. */
#define RTT_EID_EXT 255u
#define RTT_EXT_RANGING_PARAMS 101u
#define RTT_EXT_ISTA_AWE 98u
#define RTT_EXT_RSTA_AWE 99u
#define RTT_EXT_SEC_LTF 94u
#define RTT_EXT_FTM_SYNC 9u

/* Subelements of the Ranging Parameters element. */
#define RTT_SUB_NTB 0u
#define RTT_SUB_TB 1u
#define RTT_SUB_SEC_LTF 2u

/* Fixed parts. */
#define RTT_RP_FIXED_BYTES 10u  /* the Ranging Parameters element up to its subelements */
#define RTT_FTMR_FIXED_BYTES 3u /* category, action, trigger */
#define RTT_FTM_FIXED_BYTES 20u
#define RTT_LMR_FIXED_BYTES 21u
#define RTT_FRAME_HDR_BYTES 24u
#define RTT_LMR_MIN_FRAME 45u
#define RTT_LMR_SEC_MIN_FRAME 59u
#define RTT_NTB_SUB_BYTES 8u
#define RTT_SEC_LTF_SUB_BYTES 3u
#define RTT_FTM_SYNC_IE_BYTES 7u
#define RTT_SEC_LTF_IE_BYTES 14u

/* Format-and-bandwidth codes. */
#define RTT_11AZ_FMT_HE20 0u
#define RTT_11AZ_FMT_HE40 1u
#define RTT_11AZ_FMT_HE80 2u
#define RTT_11AZ_FMT_HE80P80 3u
#define RTT_11AZ_FMT_HE160_TWO_LO 4u
#define RTT_11AZ_FMT_HE160_ONE_LO 5u
#define RTT_11AZ_FMT_INVALID 63u
#define RTT_PREAMBLE_HE 4u

/* The Ranging Parameters element of an FTM request (action 32 or
 * protected 1) or FTM (action 33 or protected 2) of len bytes, or null. */
const uint8_t *wlan_rtt_get_ranging_params_ie(const uint8_t *body, uint32_t len);
/* The subelement id of a Ranging Parameters element (its length in
 * *out_len when given), or null. */
const uint8_t *wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(const uint8_t *elem, uint32_t id,
                                                                      uint32_t *out_len);
/* 1 when the element's subelements fill it exactly and each TB
 * subelement is well formed; the element is longer than 10 bytes. */
uint32_t wlan_rtt_11az_check_ranging_param_sub_ie_len(const uint8_t *elem);
/* 1 when a TB subelement (inside its element) is well formed. */
uint32_t wlan_rtt_11az_check_tb_sub_elem(const uint8_t *sub);

/* The format-and-bandwidth code of an RTT bandwidth index (0 to 4), a
 * preamble and a phy mode; *is_err set when the code is not usable. */
uint32_t wlan_rtt_get_11az_ftm_chnl_code(uint32_t bw_idx, uint32_t preamble, uint32_t phy_mode, uint32_t *is_err);
/* The radio's count of RF local oscillators (160 MHz with one or two). */
void wlan_rtt_11az_rf_lo_count_set(uint32_t n);
uint32_t wlan_rtt_11az_rf_lo_count_get(void);

/* Builders: the bytes written to out, which has room for them. */
struct rtt_11az_rsta_window {
    uint16_t partial_tsf; /* TSF bits 10 to 25 */
    uint8_t duration;     /* 7 bits */
    uint8_t periodicity;
    uint8_t passive_tb; /* with the broadcast format only */
};
uint32_t wlan_rtt_11az_build_ntb_sub_elem(uint8_t *out, uint32_t min_100us, uint32_t max_10ms, uint32_t r2i_txp,
                                          uint32_t i2r_txp);
uint32_t wlan_rtt_11az_build_rsta_awe(uint8_t *out, const rtt_11az_rsta_window *w, uint32_t count, uint32_t broadcast);
/* count slots (9 bits), bitmap of ceil(count / 8) bytes with the bits
 * beyond the count cleared. */
uint32_t wlan_rtt_11az_build_ista_awe(uint8_t *out, uint32_t count, const uint8_t *bitmap);
uint32_t wlan_rtt_11az_build_ftm_sync_ie(uint8_t *out, uint32_t tsf_sync);

/* Loggers: role 1 ISTA, 2 RSTA. */
void log_ranging_param(const uint8_t *elem, uint32_t role);
void log_sec_ltf_IE(const uint8_t *elem);
/* A received LMR of len bytes (header included): 0 logged, -1 too short;
 * the LMRs marked invalid are counted. */
int32_t wlan_rtt_11az_log_lmr(const uint8_t *frame, uint32_t len);
uint32_t wlan_rtt_11az_invalid_lmr_count(void);
void wlan_rtt_11az_stats_reset(void);

/* ---- the 802.11az ranging core ------------------------------------------------------------- */
/*
 * Every frame 802.11az ranging cares about passes here on "WLAN BE" (the
 * WLAN management thread): it is checked against its length, its
 * protection, the vdev's security configuration and the peer's packet
 * numbers, and handed to the initiating or responding role.  Drops are
 * silent towards the peer, logged and counted.  The core also keeps the
 * radio's virtual-register indexes and RSIDs, the per-radio ranging
 * setting and the 11az timers.
 */
struct wlan_rtt_ctxt;
struct wlan_vdev;
struct wlan_peer;
struct offldmgr_rxbuf;
struct init_ctxt;
struct resp_ctxt;
struct cmnos_timer;

#define RTT_11AZ_DROP 14u
#define RTT_11AZ_NO_CTXT 10u
#define RTT_11AZ_VREG_FULL 4u
#define RTT_11AZ_AW_FAIL 2u
#define RTT_11AZ_BAD_PDEV 3u
#define RTT_11AZ_NDPA_MIN 21u
#define RTT_11AZ_TRIG_MIN 25u
#define RTT_11AZ_TRIG_SEC_MIN 30u
#define RTT_11AZ_ACTION_MIN 26u
#define RTT_11AZ_TRIG_RANGING 8u
#define RTT_11AZ_LMR_TIMER_MS 10u
/* From an NTB trigger to its sequence status and report. */
#define RTT_11AZ_SEQ_WAIT_MS 20u
#define RTT_11AZ_ST_WAIT_SEQ 21u
#define RTT_11AZ_ST_WAIT_LMR 22u

/* The non-data receive path's frames (cls: the offload manager's frame
 * class): 1 when ranging consumed the frame. */
uint32_t wlan_rtt_nondata_rx_handler(wlan_peer *peer, uint32_t cls, offldmgr_rxbuf *buf);
/* A public or protected-dual action frame whose header and IV are iv
 * bytes before its body: 1 handled, 0 not a ranging frame. */
uint32_t wlan_rtt_action_frame_rx_handler(wlan_peer *peer, uint32_t iv_len, offldmgr_rxbuf *buf);
/* An 802.11az FTM request, FTM or LMR: the role handler's status, or
 * RTT_11AZ_DROP. */
uint32_t wlan_rtt_11az_rx_handler(wlan_peer *peer, wlan_rtt_ctxt *rtt, offldmgr_rxbuf *buf);
/* 0 accept, RTT_11AZ_DROP drop. */
uint32_t wlan_rtt_11az_check_security_config(wlan_peer *peer, uint32_t is_protected, wlan_rtt_ctxt *rtt,
                                             const uint8_t *hdr, uint32_t len, uint32_t frame_type,
                                             uint32_t decrypt_err, wlan_vdev *vdev);
/* The CCMP header after the 24-byte header of hdr (len bytes): 0 accepted
 * (stored), RTT_11AZ_NO_CTXT, or -1 replayed, short or a bad type. */
int32_t wlan_rtt_11az_validate_pn(wlan_rtt_ctxt *rtt, const uint8_t *hdr, uint32_t len, uint32_t frame_type);
/* value bit 0 URNM_MFPR, 1 MFPC, 2 MFPR, 3 URNM_MFPR_X20, 4 RSTA I2R LMR
 * feedback, into the vdev's RTT_11AZ_SEC_* byte. */
void wlan_rtt_11az_set_security_config(wlan_vdev *vdev, uint32_t value);
/* The vdev's ranging record (null for an id beyond the table). */
struct rtt_11az_vdev *wlan_rtt_11az_vdev_rec(wlan_rtt_ctxt *rtt, const wlan_vdev *vdev);

/* The record of a sounding sequence's end that the WAL reports. */
struct rtt_11az_seq_ind {
    uint16_t sw_peer_id;
    uint8_t frame_type;
    uint8_t status;
    uint8_t peer_mac[6];
    void *report;
};
#define RTT_11AZ_IND_ISTA 0u
void wlan_rtt_11az_process_sequence_status(uint32_t ind_type, wlan_rtt_ctxt *rtt, const rtt_11az_seq_ind *rec);
/* The WAL's sequence statuses (its status callback, arg the RTT
 * context): a status of a known peer becomes the record above, of the
 * initiator for a sequence's end (kind 0) and of the responder for its
 * results and indications. */
void wlan_rtt_11az_wal_seq_status(void *arg, uint32_t kind, void *data);

/* Pools. */
uint32_t rtt_11az_alloc_vreg_index(wlan_rtt_ctxt *rtt, uint8_t *out);
void wlan_rtt_11az_vreg_index(wlan_rtt_ctxt *rtt, uint32_t index);
/* 0 with the RSID, or 1 when none is free. */
uint32_t rtt_11az_alloc_rsid(wlan_rtt_ctxt *rtt, uint16_t *out);
void wlan_rtt_11az_free_rsid(wlan_rtt_ctxt *rtt, uint32_t rsid);
/* The pdev parameters: pdev ids 1 and 2 name the radio's MACs; any other
 * id is refused with RTT_11AZ_BAD_PDEV after an error trace. */
uint32_t wlan_rtt_11az_set_rsid_range(uint32_t pdev_id, uint32_t value);
uint32_t wlan_rtt_11az_set_ranging_setting(uint32_t pdev_id, uint32_t value, uint32_t one_shot);

/* One-shot 11az timers; a start of 0 ms runs the handler at once. */
void wlan_rtt_11az_init_timer(cmnos_timer *timer, void (*fn)(cmnos_timer *, uint32_t), uint32_t arg);
void wlan_rtt_11az_start_timer(cmnos_timer *timer, uint32_t ms);
/* RTT bandwidth index 0-4 to rate-control node 0, 0, 1, 2, 3 (an error
 * trace and 0 above 4). */
uint32_t wlan_rtt_11az_bw_to_rate_node(uint32_t bw_idx);
/* The host's management transmit of an authentication frame: counts
 * transaction 1-3 in the vdev's responder statistics when done is set. */
void wlan_rtt_11az_host_auth_tx(wlan_vdev *vdev, const uint8_t *frame, uint32_t len, uint32_t done);
/* Logs the vdev's PASN authentication counters (received and host-sent,
 * transactions 1 to 3). */
void wlan_rtt_11az_log_pasn_auth(const wlan_vdev *vdev, const rtt_11az_vdev *vr);

/* Contexts by peer address (in use only), or null. */
init_ctxt *wlan_rtt_11az_find_init(wlan_rtt_ctxt *rtt, const uint8_t mac[6]);
resp_ctxt *wlan_rtt_11az_find_resp(wlan_rtt_ctxt *rtt, const uint8_t mac[6]);

/* The initiator's TSF-sync registration: the source whose beacons, probe
 * responses or FILS discovery frames give the TSF, and its context. */
struct rtt_11az_tsf_sync {
    uint32_t registered;
    uint8_t src[6];
    init_ctxt *owner;
};
rtt_11az_tsf_sync &rtt_11az_tsf_sync_rec();
uint32_t wlan_rtt_11az_negotiate_tb_ranging(init_ctxt *ic);

/* The role handlers of the initiator and responder sessions. */
/* frame: from the MAC header, len bytes; iv_len bytes of IV follow the
 * header of a protected frame. */
uint32_t wlan_rtt_11az_recv_ftm(init_ctxt *ic, wlan_peer *peer, const uint8_t *frame, uint32_t len,
                                uint32_t is_protected, uint32_t iv_len);
uint32_t wlan_rtt_11az_recv_lmr(wlan_rtt_ctxt *rtt, wlan_peer *peer, const uint8_t *frame, uint32_t len,
                                uint32_t iv_len);
uint32_t wlan_rtt_11az_recv_ftmr(wlan_rtt_ctxt *rtt, wlan_peer *peer, wlan_vdev *vdev, const uint8_t *frame,
                                 uint32_t len, uint32_t is_protected, uint32_t iv_len);
/* The end of an initiator's NTB sequence (status 1 failed). */
uint32_t wlan_rtt_11az_process_ntb_sequence_completion(wlan_rtt_ctxt *rtt, uint32_t status);
/* The responder's next ranging after a sequence. */
uint32_t rtt_11az_rsta_process_new_ranging(wlan_rtt_ctxt *rtt, resp_ctxt *rc, const rtt_11az_seq_ind *rec);
