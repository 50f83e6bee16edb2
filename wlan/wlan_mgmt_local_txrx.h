/*
 * Frames the firmware sends for itself.
 *
 * The channel manager hands its CTS-to-self and release frames here by
 * kind, TID and rate (wlan_mgmt_local_send_ctrl); the frame builders
 * (wlan/frames/wlan_framegen.h) build it, it is queued on the WAL
 * management transmit of the vdev's MAC, and the caller's completion runs
 * when the WAL reports the frame done.  Runs on the caller's thread
 * ("WLAN RT0").
 *
 * The local management frames go through wlan_mgmt_txrx_send_from_local:
 * the frame is built in a management buffer (wal/wlan_buf_internal.h) and
 * handed to the WAL's local send, which puts it in the air; the buffer is
 * the WAL's from a successful send on and is freed after the completion.
 * Senders here: null and QoS-null frames with an HT control field (the OMI
 * sender), the SM power-save action frame and the block-ack action frames
 * (ADDBA request and response, DELBA), each built by the frame builders;
 * and, built here, PS-Poll, block-ack request, deauthentication and
 * disassociation and action frames of any category with a caller's body.
 * The wifi-radar action frame is not built, and the block-ack action
 * frames are not kept on the WAL peer.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct wlan_peer;

/* Completion of a locally sent frame: (context, status 0 sent, else failed). */
typedef void (*wlan_mgmt_local_cmpl_fn)(void *ctx, int32_t status);

/* Frame-generator kinds built here. */
#define WLAN_FRMGEN_CTS2SELF 0xB00400u      /* CTS to the vdev's own address */
#define WLAN_FRMGEN_CTS2SELF_REL 0xB04000u  /* CF-End: releases the NAV */

/* Longest duration a frame's duration field carries (µs). */
#define WLAN_FRM_DURATION_MAX 32767u

/* Builds a frame of kind (duration in µs, capped) from vdev's address and
 * queues it on tid at rate on the vdev's MAC.  0: queued, cmpl(ctx, status)
 * follows exactly once; -1: refused (no, or a free, vdev; unknown kind; no
 * buffer; the WAL did not take it) and no completion follows. */
int32_t wlan_mgmt_local_send_ctrl(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, uint32_t duration_us,
                                  uint32_t tid, uint32_t rate, wlan_mgmt_local_cmpl_fn cmpl, void *ctx);

/* The CTS-to-self of the coex policy: kind WLAN_CTS2SELF_KIND (any other
 * is refused), the NAV duration in µs (capped as above), queued on TID
 * tx_flags at the WAL's default rate; cmpl->fn(cmpl->ctx, status) follows
 * exactly once when 0 is returned, never otherwise. */
#define WLAN_CTS2SELF_KIND 0x400u
#define WLAN_CTS2SELF_TX_FLAGS 19u
struct wlan_cts2self_cmpl {
    void *ctx;
    wlan_mgmt_local_cmpl_fn fn;
};
int32_t wlan_send_cts_to_self(wlan_vdev *vdev, uint32_t kind, uint32_t duration_us, uint32_t tx_flags,
                              const wlan_cts2self_cmpl *cmpl);

/* ---- local management frames ------------------------------------------------------- */

struct kbf;
struct wal_pdev;
struct wal_peer;

/* TIDs of local frames. */
#define WLAN_MGMT_TID_DEFAULT 17u    /* management frames */
#define WLAN_MGMT_TID_INTERNAL 19u   /* peers of type 0x81 */
#define WLAN_MGMT_TID_THREADSAFE 23u /* sent from "WLAN BE" or "WLAN_SCHED0" */
#define WLAN_MGMT_TID_DATA_END 16u   /* TIDs below are data TIDs */
/* Both rate words all ones: the WAL's default management rate. */
#define WLAN_MGMT_RATE_DEFAULT 0xFFFFFFFFu

/* Completion of a frame sent through wlan_mgmt_txrx_send_from_local:
 * (context, status: 0 acknowledged, else the transmit status). */
typedef void (*wlan_mgmt_txrx_cmpl_fn)(void *ctx, uint32_t status);
struct wlan_mgmt_txrx_cmpl {
    wlan_mgmt_txrx_cmpl_fn fn;
    void *ctx;
};

/* Hands buf (its frame already built) to the WAL's local send for vdev:
 * the peer given, else the vdev's BSS peer (station, access point, IBSS),
 * else for an access point its own entry (the peer of its address);
 * both rate words all ones take the WAL's default rate.  TID 23 and the
 * data TIDs 0 to 15 go by the data path, others by the management path.  0: sent, cmpl (may be
 * null) follows once on the pdev's thread and the buffer is freed after
 * it; -1: refused (no or a free vdev, no peer, no MAC, a TID or frame the
 * WAL refuses), and the buffer is freed unless its KBF_F_KEEP_ON_FAIL
 * flag keeps it.  flags is the request's flag word (WAL_LOCAL_REQ_*).
 * The scan radio's DFS refusal and the beacon parameters' rate override
 * are not applied. */
/* A zeroed locally built frame of len bytes (*frame: its first byte) in a
 * small buffer when it fits one, else a large one; null when none is free
 * or len fits neither. */
kbf *wlan_mgmt_frame_buf(uint32_t len, uint8_t **frame);
int32_t wlan_mgmt_txrx_send_from_local(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t rate1,
                                       uint32_t rate2, uint32_t flags, const wlan_mgmt_txrx_cmpl *cmpl, wal_pdev *pdev);
/* A frame the firmware built that is the caller's own buffer (a beacon, a
 * probe response): kind 18 (beacon, discovery response; TID 18) or 19
 * (probe response; TID 19), through peer (null: as
 * wlan_mgmt_txrx_send_from_local picks it), at rate | rate_flags << 32
 * (both -1: the WAL's default).  0 sent: tx->cmpl (when given) follows
 * once with the buffer and the transmit status, and the buffer is the
 * caller's again from then on; -1 refused, and the buffer stays with the
 * caller. */
#define WLAN_MGMT_KIND_DISC 18u
#define WLAN_MGMT_KIND_PRB 19u
typedef void (*wlan_mgmt_local_tx_cmpl_fn)(void *ctx, kbf *buf, uint32_t status, const void *tx_status);
struct wlan_mgmt_local_tx_params {
    wlan_mgmt_local_tx_cmpl_fn cmpl;
    void *ctx;
};
/* As wlan_mgmt_txrx_send_from_local, with the completion
 * tx->cmpl(ctx, buffer, status, the WAL's transmit record of the frame: a
 * wal_local_tx_rec, or null without one); the buffer is the WAL's from a
 * successful send on, as there. */
int32_t wlan_mgmt_txrx_send_from_local_rec(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t rate1,
                                           uint32_t rate2, uint32_t flags, const wlan_mgmt_local_tx_params *tx,
                                           wal_pdev *pdev);
int32_t wlan_mgmt_local_send(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, kbf *buf, int32_t rate,
                             int32_t rate_flags, const wlan_mgmt_local_tx_params *tx);
int32_t wlan_mgmt_local_send_default_rate(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, kbf *buf, uint32_t flags);
int32_t wlan_mgmt_local_send_tid17(wlan_vdev *vdev, wlan_peer *peer, kbf *buf, const wlan_mgmt_txrx_cmpl *cmpl);

/* The TID of a null frame for peer: 19 for peers of type 0x81, 23 on
 * threads 2 and 8, else 17. */
uint32_t wlan_mgmt_null_frame_tid(const wlan_peer *peer);

/* A null (qos 0) or QoS-null frame (TID 0 in its QoS control) to peer,
 * with ht_ctrl in an HT control field (the order bit set) when the peer is
 * a QoS peer and ht_ctrl is not 0, sent on tid; 0 sent, -1 refused or no
 * buffer. */
int32_t wlan_mgmt_send_null_ht_ctrl(wlan_vdev *vdev, wlan_peer *peer, uint32_t qos, uint32_t ht_ctrl,
                                    const wlan_mgmt_txrx_cmpl *cmpl, uint32_t tid);
/* The same at the rate words rate1 and rate2 (both all ones: the WAL's
 * default rate). */
int32_t wlan_mgmt_send_null_rate(wlan_vdev *vdev, wlan_peer *peer, uint32_t qos, uint32_t ht_ctrl, uint32_t tid,
                                 uint32_t rate1, uint32_t rate2, const wlan_mgmt_txrx_cmpl *cmpl);
/* A null frame to peer on wlan_mgmt_null_frame_tid(peer). */
int32_t wlan_mgmt_send_null_frame(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_txrx_cmpl *cmpl);

/* The operating-mode indication to peer in a QoS-null frame.  Values out
 * of range (Rx NSS or Tx NSTS > 7, UL MU disable or UL MU data disable > 1,
 * width > 4) are logged and nothing is sent (-1). */
int32_t _wlan_local_send_peer_change_omi(wlan_peer *peer, uint32_t ulmu_dis, uint32_t ulmu_data_dis, uint32_t bw,
                                         uint32_t rx_nss, uint32_t tx_nsts, uint32_t ersu_dis,
                                         const wlan_mgmt_txrx_cmpl *cmpl, uint32_t ext);
/* The HT control word of an OMI (see the sender). */
uint32_t wlan_mgmt_omi_ht_ctrl(uint32_t ulmu_dis, uint32_t ulmu_data_dis, uint32_t bw, uint32_t rx_nss,
                               uint32_t tx_nsts, uint32_t ersu_dis, uint32_t ext);
/* wlan_peer.ext_flags: the peer supports the extended OMI form. */
#define WLAN_PEER_EXT_F_EXT_OMI (1u << 9)
/* The OMI completion: ctx is the peer's WAL pdev; sets its parameter 0x34
 * to 1 when status is 0, else to 0. */
void wlan_mgmt_txrx_omi_req_completion(void *ctx, uint32_t status);
#define WLAN_PDEV_PARAM_MU 0x34u

/* A 16-byte PS-Poll to the vdev's BSS peer (AID from the BSS peer) on TID
 * 17; kind 5 uses the rate words 0x40000003 (0x40000044 with vdev_state
 * bit 11), others the default rate.  0 sent, -1 refused. */
int32_t wlan_mgmt_send_ps_poll(wlan_vdev *vdev, uint32_t kind);
#define WLAN_PS_POLL_KIND_FIXED_RATE 5u
#define WLAN_VDEV_STATE_PS_POLL_RATE2 (1u << 11)

/* A 20-byte block-ack request for tid from start sequence ssn to peer on
 * TID 17.  0 sent, -1 refused. */
int32_t wlan_mgmt_send_bar(wlan_vdev *vdev, wlan_peer *peer, uint32_t tid, uint32_t ssn,
                           const wlan_mgmt_txrx_cmpl *cmpl);

/* The receive drop check: -1 drop, 0 keep, by the receive descriptor's
 * error flags (bits 0, 1, 2, 6 drop; bit 7 drops an unfragmented MPDU
 * that is not an A-MSDU).  A frame shorter than its header under bit 7
 * is dropped. */
int32_t wlan_mgmt_rx_drop_check(const uint8_t *frame, uint32_t len, uint16_t err_flags);

/* The peer unit-test command: args[0] selects (1 OMI); 0 done, -1 ignored
 * (unknown vdev, argument count, selector). */
int32_t wlan_peer_unit_test_cmd(uint32_t nargs, const uint32_t *args, uint32_t vdev_id);

/* An HT SM power-save action frame (category 7, action 1, control: bit 0
 * enabled, bit 1 dynamic) from vdev to peer (null: the BSS peer), BSSID
 * the peer's address on a station vdev, else the vdev's, carrying the
 * vdev's next 12-bit sequence number, on TID 17 at the default rate.
 * 0 sent, -1 refused (no or a free vdev, no peer, dynamic without enabled,
 * no buffer). */
int32_t wlan_mgmt_send_smps_action(wlan_vdev *vdev, wlan_peer *peer, uint32_t enabled, uint32_t dynamic,
                                   const wlan_mgmt_txrx_cmpl *cmpl);
#define WLAN_ACTION_CAT_HT 7u
#define WLAN_HT_ACTION_SMPS 1u

/* An action frame (category, action code, then body_len bytes of body)
 * from vdev to peer (null: the BSS peer), addressed and numbered as the
 * SM power-save frame, on tid at the default rate; flags is the request's
 * flag word.  Its kind is WLAN_FRMGEN_ACTION(category << 8 | action).
 * 0 sent, -1 refused (no or a free vdev, no peer, a body longer than
 * WLAN_ACTION_BODY_MAX, no buffer). */
int32_t wlan_mgmt_send_action(wlan_vdev *vdev, wlan_peer *peer, uint32_t category, uint32_t action, const uint8_t *body,
                              uint32_t body_len, uint32_t tid, uint32_t flags, const wlan_mgmt_txrx_cmpl *cmpl);
#define WLAN_FRMGEN_ACTION(s) (0xB00000u | (s))
#define WLAN_ACTION_BODY_MAX 256u

/* Block-ack action frames (category 3). */
#define WLAN_ACTION_CAT_BA 3u
#define WLAN_BA_ACTION_ADDBA_REQ 0u
#define WLAN_BA_ACTION_ADDBA_RESP 1u
#define WLAN_BA_ACTION_DELBA 2u
struct wlan_mgmt_ba_params {
    uint32_t action;    /* WLAN_BA_ACTION_* */
    uint32_t tid;       /* 0-15 */
    uint32_t dialog;    /* dialog token (ADDBA) */
    uint32_t buf_size;  /* reorder buffer size, 0-1023 (ADDBA) */
    uint32_t amsdu;     /* A-MSDU in the block ack supported (ADDBA) */
    uint32_t ssn;       /* starting sequence number (ADDBA request) */
    uint32_t status;    /* status code (ADDBA response) */
    uint32_t initiator; /* DELBA sent by the originator */
    uint32_t reason;    /* reason code (DELBA) */
    uint32_t ext_caps;  /* ADDBA: bit 8 adds the ADDBA Extension element with capabilities bits 0-7 */
};
/* A block-ack action frame to peer on TID 17, or TID 31 when the peer's
 * multi-link link record carries flag bit 0; immediate policy, block-ack
 * timeout 0, protected when the peer's management frames are.  0 sent,
 * -1 refused (no peer; action, TID or buffer size out of range; as the
 * send). */
int32_t wlan_mgmt_send_ba_action(wlan_vdev *vdev, wlan_peer *peer, const wlan_mgmt_ba_params *p,
                                 const wlan_mgmt_txrx_cmpl *cmpl);
/* The soc's block-ack action-frame sender (registered with the WAL at the
 * module init): builds the frame from the WAL's parameter words, sends it
 * with wlan_mgmt_send_ba_action, adds it to the peer's outstanding frames
 * and hands its completion to the WAL's completion.  Non-zero when
 * queued; 0 without a WLAN peer or vdev, with no completion record left
 * (32 in flight), or when the send refuses. */
struct wal_ba_tx_cmpl;
uint32_t wlan_mgmt_send_ba_action_cb(wal_peer *wp, uint32_t zero, uint32_t action, uint32_t token,
                                     const uint16_t *params, const wal_ba_tx_cmpl *cmpl);

/* ---- the WAL's callback forms: the frame for a WAL peer's WLAN peer on
 * its vdev, 1 when sent, 0 without WLAN peer or vdev or when the send
 * refuses ---------------------------------------------------------------------------- */

/* A block-ack request for tid from ssn (wlan_mgmt_send_bar). */
uint32_t wlan_mgmt_send_bar_cb(wal_peer *wp, uint32_t tid, uint32_t ssn);
/* An action frame of subtype (category << 8 | action code) whose body is
 * the one byte, on TID 17. */
uint32_t wlan_mgmt_send_action_cb(uint32_t subtype, wal_peer *wp, uint8_t byte);
/* A frame-generator frame of kind with subtype: the action kind
 * (WLAN_FRMGEN_ACTION(0)) makes the action frame of subtype whose body is
 * the argument's byte, on TID 17; other kinds are not built here (0). */
uint32_t wlan_mgmt_send_frmgen_cb(uint32_t kind, uint32_t subtype, wal_peer *wp, uint32_t arg);
/* The wifi-radar action frame (subtype as above, body the byte) at the
 * rate words {word bits 13-31 | 0x40, word << 19}; logs
 * "WIFI_RADAR_DBG vdev_id:%d, peer_id:%d, kbf:%x". */
uint32_t wlan_mgmt_send_wifi_radar_action_cb(uint32_t subtype, wal_peer *wp, uint8_t byte, uint32_t word);
#define WLAN_WIFI_RADAR_RATE_FLAG 0x40u

/* A frame-generator frame of an action kind from vdev to peer (null: the
 * BSS peer) on TID 17: 0 sent, -1 refused (a kind that is not an action
 * kind among them). */
int32_t wlan_mgmt_local_send_frmgen(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, const uint8_t *body,
                                    uint32_t body_len, const wlan_mgmt_txrx_cmpl *cmpl);
/* 0 when the two 6-byte addresses are equal, else non-zero. */
int32_t wlan_mgmt_local_mac_cmp(const uint8_t *a, const uint8_t *b);
/* The completion of a deauthentication or disassociation sent for the
 * peer (ctx): logs "LOCAL MGMT DEAUTH-DISASSOC tx compl. status 0x%x";
 * when the peer's vdev holds a power-management client, one pending
 * deauthentication fewer, and at 0 the client votes 0. */
void wlan_mgmt_deauth_disassoc_tx_compl(void *ctx, uint32_t status);
#define WLAN_MGMT_TID_ML_BA 31u

/* A disassociation (reason) from vdev to ra, carrying the vdev's next
 * 12-bit sequence number, on TID 17.  0 sent, -1 refused. */
int32_t wlan_mgmt_send_disassoc(wlan_vdev *vdev, const uint8_t ra[6], uint32_t reason);

/* A deauthentication (reason) from vdev to ra, carrying the vdev's next
 * 12-bit sequence number, on TID 17.  0 sent, -1 refused. */
int32_t wlan_mgmt_send_deauth(wlan_vdev *vdev, const uint8_t ra[6], uint32_t reason);
#define WLAN_REASON_CLASS3_FROM_NONASSOC 7u
