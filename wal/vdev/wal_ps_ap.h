/*
 * The WAL's access-point power save: the commands of the WLAN layer's
 * access-point power save (thread message 5 on the MAC's thread), the
 * sleep state of the stations of access-point vdevs and the association-ID
 * bits of the beacon's traffic-indication bitmap.
 *
 * The WLAN layer posts its commands {command, reserved, WAL vdev or peer,
 * parameter or value, value} as message 5 to the thread that owns the pdev
 * (wal_ps_ap_sa_msg_handler keeps the last one of each command per vdev and peer
 * and counts them; command 4 sets the peer's U-APSD configuration and
 * service-period length, commands 20 and 5 suspend and resume the vdev's
 * service while its group frames go after a DTIM beacon).  The receive
 * side hands each frame a station of an access-point vdev sends to
 * wal_ps_buf_peer_rx_event_handler, which tells the owner (messages 18
 * and 12) of a change of its Power Management bit (wal_ps_ap_peer_pm_update:
 * set puts the station to sleep, clear wakes it) and of its polls and
 * triggers.  Each station met has a context whose machine
 * (wal_ps_buf_peer_sm.h) is awake, asleep or asleep with its service
 * paused for a TWT service period.  While a station sleeps all its TIDs are
 * paused for module 11, and while any station of a vdev sleeps so are the
 * vdev's multicast queues 16 and 17 (TIDs of its BSS peer).  A sleeping
 * station is served through send-N grants of its paused TIDs, one at a
 * time: a PS-Poll (wal_ps_ap_pspoll) gets one frame of its legacy TIDs, a
 * trigger on a trigger-enabled TID (wal_ps_ap_rx_qos) starts a service
 * period that sends what one delivery-enabled TID holds, up to the
 * period's length, with End Of Service Period on its last frame.  A poll
 * or trigger that comes while a grant is in progress waits for the grant's
 * send-N completion (peer event 0x10).  Each vdev
 * keeps the traffic-indication bits of its sleeping stations with frames
 * waiting ("WAL_ML_AP_PS: WAL_AP_PS_DBGID_UPDATE_TIM..." logs each
 * change): they follow the station's falling asleep, each frame the
 * transmit enqueue queues for a sleeping station (wal_ps_peer_enq_event,
 * posted to the owner as message 5), the beacon's wal_ps_ap_tim_update and the
 * station's waking.  Each vdev also counts its sleeping stations
 * (wal_ps_ap_sleep_sta_inc and _dec, vdev event 0x8000000), and each
 * sleeping station keeps since when its buffered frames wait, from which
 * the offload layer finds stations out of sync
 * (wal_ps_ap_is_out_of_sync_sta).  Everything runs on the MAC's thread;
 * nothing from the host or the air is trusted (unknown handles and peers
 * of other vdevs change nothing, AIDs above 2007 are never written, a
 * flood of PS-Polls from another thread loses and counts what finds the
 * queue full).
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_vdev;
struct wal_peer;
struct wal_peer_event;

/* Thread message ids: commands to the WAL, events back to the WLAN layer. */
#define WAL_PS_AP_MSG_ID 5u
#define WLAN_PS_AP_MSG_ID 6u

/* Commands of message 5. */
#define WAL_PS_AP_CMD_PEER_STATE 2u
#define WAL_PS_AP_CMD_VDEV_VALUE 3u
#define WAL_PS_AP_CMD_PEER_PARAM 4u
#define WAL_PS_AP_CMD_CAB_DONE 5u
#define WAL_PS_AP_CMD_CAB_START 20u
/* The WAL's own: a frame was queued for the sleeping peer. */
#define WAL_PS_AP_CMD_PEER_ENQ 0x80u
/* The power-save messages of the station's frames, on the same thread
 * (the message is {type, 0, peer, param, value}, as long as the type's
 * wal_ps_msg_size): 12 a frame that may poll or trigger (param: frame
 * control | sequence control << 16, value: QoS control | the PS-Poll's
 * AID << 16), 13 a service-period request (param: its time, ms), 17
 * unblock the queues, 18 the station's Power Management bit changed
 * (param: the bit), 19 the offload layer found the station out of sync
 * (it is taken awake). */
#define WAL_PS_AP_MSG_RX_FRAME 12u
#define WAL_PS_AP_MSG_SP_REQ 13u
#define WAL_PS_AP_MSG_EXCESS_RETRY 15u
#define WAL_PS_AP_MSG_UNBLOCK 17u
#define WAL_PS_AP_MSG_PM_CHANGE 18u
#define WAL_PS_AP_MSG_OUT_OF_SYNC 19u

/* Messages 0 to 3 of the same thread ({type, 0, vdev or peer, AID}):
 * 0 makes the vdev's power-save context, 1 frees it with its stations'
 * contexts, 2 makes the station's context with the AID (only under a
 * vdev with a context; an AID above 2007 is refused), 3 frees it. */
#define WAL_PS_AP_MSG_VDEV_ATTACH 0u
#define WAL_PS_AP_MSG_VDEV_DETACH 1u
#define WAL_PS_AP_MSG_PEER_ATTACH 2u
#define WAL_PS_AP_MSG_PEER_DETACH 3u

/* The module that pauses a sleeping station's TIDs. */
#define WAL_PS_AP_PAUSE_MODULE 11u
/* The vdev's multicast queues: TIDs of its BSS peer. */
#define WAL_PS_AP_MCAST_TID_A 16u
#define WAL_PS_AP_MCAST_TID_B 17u
/* The largest AID the bitmap carries. */
#define WAL_PS_AP_AID_MAX 2007u
#define WAL_PS_AP_TIM_BYTES 256u

struct wal_ps_ap_cmd {
    uint32_t command;
    uint32_t reserved;
    void *handle; /* WAL vdev or peer */
    uint32_t param;
    uint32_t value;
};
static_assert(sizeof(void *) != 4 || (sizeof(wal_ps_ap_cmd) == 20 && offsetof(wal_ps_ap_cmd, param) == 12),
              "command message is five words");

/* The soc's part of the power save: the stations' machine object. */
struct wal_soc;
void wal_ps_soc_attach(wal_soc *soc);
/* The pdev's: its pools of station contexts (one per peer its
 * configuration supports, 64 without a count, at most 4096) and of vdev
 * contexts (one per vdev, by vdev id), from arena 3 with 256-byte
 * alignment, and wal_ps_ap_sa_msg_handler as the handler of message 5. */
struct wal_pdev;
void wal_ps_pdev_attach(wal_pdev *pdev);
/* Returns a context to its pool (a row of that pool, else nothing):
 * the row reads free (zero) again. */
struct wal_ps_pool;
void wal_ps_ctx_free(wal_ps_pool *pool, void *ctx, wal_peer *peer);
/* The rows of the pdev's pool of vdev contexts (vdevs) or station contexts. */
uint32_t wal_ps_pool_count(const wal_pdev *pdev, uint32_t vdevs);
/* Handler of message 5 (a data handler). */
void wal_ps_ap_sa_msg_handler(void *arg, void *payload, uint16_t length);

/* A frame of peer (AID aid) with the Power Management bit pm, on the
 * pdev's owner: the station's machine hears event 0 (PM 1 asleep, PM 0
 * awake); 1 when its sleep state changed.  A station met for the first
 * time gets a context; none (and nothing changes) for peers of other vdev
 * types, the BSS peer, peers being deleted, an AID above 2007 (it would
 * have no bit in the bitmap) or a full table. */
uint32_t wal_ps_ap_peer_pm_update(wal_peer *peer, uint32_t aid, uint32_t pm);
/* A PS-Poll of peer carrying aid: a sleeping station whose AID it is gets
 * one frame of the first of its legacy TIDs (those not delivery-enabled,
 * with 17 and 23, and 16 following TID 0; all of them when it delivers on
 * every category) with frames in the order 17, 23, 7, 6, 5, 4, 16, 3, 0,
 * 2, 1 (a round robin from after the last one served), granted with
 * send-N flags 50 when more wait on that TID (its More Data stays), else
 * 48; with none waiting the TID of its highest-priority legacy category is
 * asked with flags 1072.  While a grant is in progress, or the vdev's
 * service is suspended, the answer waits.  1 when the poll was the
 * station's. */
uint32_t wal_ps_ap_pspoll(wal_peer *peer, uint32_t aid);
/* A QoS Data or QoS Null frame (frame control fc, QoS control qos,
 * sequence control seq) of peer: for a sleeping station with
 * trigger-enabled TIDs, a frame on one of them is a trigger (a retry
 * repeating the last trigger's sequence number is a duplicate and
 * ignored) that starts a service period when the station has
 * delivery-enabled TIDs; a station without trigger-enabled TIDs polls with
 * it as with a PS-Poll.  1 when it was a trigger or a poll. */
uint32_t wal_ps_ap_rx_qos(wal_peer *peer, uint32_t fc, uint32_t qos, uint32_t seq);

/* The receive events of a station of an access-point vdev (a received
 * frame, WAL_PEER_EVT_MGMT_RX's record, or a data PPDU,
 * WAL_PEER_EVT_RX_DATA's, the receive status's record of wal_rx_user.h):
 * the Power Management bit of a data frame, or of a management frame that
 * carries it and that the station itself sent, becomes message 18 when it
 * differs from the last one; then a PS-Poll, QoS Data or QoS Null frame
 * becomes message 12.  Both go to the pdev's owner thread (handled in
 * place there); a full queue loses them and counts the drop.  Frames of
 * type/subtype 0xE0 and records too short for their frame are ignored. */
void wal_ps_buf_peer_rx_event_handler(wal_peer *peer, wal_peer_event *evt);
/* What the handler reads of a receive event whose station's address is
 * ta: 0 for an event it ignores, else 1 with the frame's fields, whether
 * the frame gives the station's power state (and which), and whether it
 * may poll or trigger (a PS-Poll, QoS Data or QoS Null frame). */
struct wal_ps_ap_rx_note {
    uint8_t pm_known;
    uint8_t pm;
    uint8_t poll;
    uint32_t fc, seq, qos, aid, time;
};
uint32_t wal_ps_ap_rx_parse(const wal_peer_event *evt, const uint8_t ta[6], wal_ps_ap_rx_note *out);
/* Builds the received-frame record of frame (len bytes, its first 52
 * kept) for the handler above. */
void wal_ps_ap_rx_frame_event(wal_peer_event *evt, const uint8_t *frame, uint32_t len);

/* Parameters of command 4 that the WAL interprets. */
#define WAL_PS_AP_PARAM_UAPSD 0u  /* access-category bits: 2k delivery, 2k+1 trigger */
#define WAL_PS_AP_PARAM_MAX_SP 1u /* 1, 2, 3: 2, 4, 6 frames; others: no limit */
/* Sets a peer's parameter (logged); parameters other than the two above
 * change nothing. */
void wal_ps_ap_set_param(wal_peer *peer, uint32_t param, uint32_t value);
/* The U-APSD configuration old with access-category bits value: bits 0-7
 * the trigger-enabled TIDs, 8-15 the delivery-enabled TIDs, 16-17 the
 * highest-priority delivery-enabled category, 18-19 the highest-priority
 * category that is not (VO, VI, BE, BK; 0 when none); bits above 19 of
 * old stay. */
uint32_t wal_ps_ap_uapsd_cfg(uint32_t old, uint32_t value);
/* The peer's U-APSD configuration and service-period length (0 without). */
uint32_t wal_ps_ap_peer_uapsd(const wal_peer *peer);
uint32_t wal_ps_ap_peer_max_sp(const wal_peer *peer);
/* 1 when the peer has a trigger- or delivery-enabled TID. */
uint32_t wal_ps_ap_is_uapsd(const wal_peer *peer);
/* Non-zero while the peer sleeps. */
uint32_t wal_ps_ap_peer_is_asleep(const wal_peer *peer);
/* Forgets the sleep state and parameters of a deleting peer (its TIDs go
 * with the deletion; the vdev's multicast queues are released when no other station
 * sleeps). */
void wal_ps_ap_peer_detach(wal_peer *peer);
/* Whether peer is a sleeping station, on any thread (the owner's sleep
 * state as the last atomic store left it). */
bool wal_ps_ap_peer_dozes(const wal_peer *peer);
/* The transmit enqueue queued a frame for peer (any thread): for a
 * sleeping station, posts the news to the pdev's owner, which brings the
 * station's traffic-indication bit up to date.  Nothing for peers that do
 * not sleep or when no message is free. */
void wal_ps_peer_enq_event(wal_peer *peer);
/* On the pdev's owner thread: 1 when the sleeping station of peer, which
 * does not take every category in service periods (delivery byte not
 * 0xFF), has had buffered frames waiting for at least thresh_ms (logged);
 * with its queues empty its waiting time is cleared and the answer is 0.
 * 0 for a peer that does not sleep. */
uint32_t wal_ps_ap_is_out_of_sync_sta(wal_peer *peer, uint32_t thresh_ms);

/* Whether a frame with frame control fc carries its transmitter's power
 * state in its Power Management bit: every data frame, and the management
 * frames of subtypes 0, 2, 8, 10, 11 and 12 (association and
 * reassociation requests, beacons, disassociation, authentication,
 * deauthentication); no control frame. */
#define WAL_PS_AP_FC_TYPE_MGMT 0u
#define WAL_PS_AP_FC_TYPE_DATA 2u
#define WAL_PS_AP_PM_MGMT_SUBTYPES 0x1D05u
uint32_t wal_ps_ap_frame_has_pm(uint32_t fc);

/* The count of a vdev's sleeping stations, changed on the pdev's owner
 * thread as a station falls asleep or wakes (or goes while asleep): each
 * change delivers vdev event 0x8000000 {count, the vdev's BSS peer} to
 * the vdev's handlers and is logged ("WAL_AP_PS_DBGID_SLEEP_STA_INC ...",
 * "..._DEC ..."); the first sleeping station pauses the BSS peer's TIDs
 * 16 and 17 for module 11, the last one to wake releases them.  The
 * count stays within 0 and 65535. */
#define WAL_PS_AP_VDEV_EVT_SLEEP_STA 0x8000000u
void wal_ps_ap_sleep_sta_inc(wal_vdev *vdev);
void wal_ps_ap_sleep_sta_dec(wal_vdev *vdev);
uint32_t wal_ps_ap_sleep_sta_count(const wal_vdev *vdev);
/* The end of the sleeping station's service period, completed at comp_ms
 * (the owner thread; its send-N completion calls it): the period ends,
 * and when a trigger newer than the completion came meanwhile the period
 * is armed again ("... retried %d"), at most twice in a row, the third
 * time giving up.  1 when armed again; 0 otherwise or for a peer that
 * does not sleep. */
uint32_t wal_ps_buf_peer_eosp_done(wal_peer *peer, uint32_t comp_ms);
/* On the pdev's owner thread: for a station of an access-point vdev, 1
 * while it sleeps; for the vdev's BSS peer, 1 while any station of the
 * vdev sleeps; 0 for every other peer. */
uint32_t wal_ps_ap_peer_in_ps(const wal_peer *peer);
/* Messages 5 lost to a full queue (the stations' frame messages and enqueue news). */
uint32_t wal_ps_ap_msg_drops(void);
/* Non-zero while a station of the vdev sleeps. */
uint32_t wal_ps_ap_vdev_any_asleep(const wal_vdev *vdev);

/* Re-synchronises the bit of every sleeping station of vdev with the
 * frames queued on its TIDs and ORs the vdev's bits (bit AID mod 8 of byte
 * AID / 8) into bitmap (len bytes, at most 256 used): 1 when a bit changed
 * since the last call, else 0. */
uint32_t wal_ps_ap_tim_update(wal_vdev *vdev, uint8_t *bitmap, uint32_t len);

/* Frames queued on multicast queue tid (16 or 17) of the vdev. */
uint32_t wal_ps_ap_mcast_queued(const wal_vdev *vdev, uint32_t tid);
/* Grants nframes frames of multicast queue tid to the scheduler with flags
 * (bit 1: more data follows); nothing without a BSS peer or that TID. */
void wal_ps_ap_mcast_deliver(wal_vdev *vdev, uint32_t tid, uint32_t nframes, uint32_t flags);

/* The WLAN layer's peer null-frame callback, installed at module start:
 * sends a null frame to peer with flags and access category; 0 sent, 3 no
 * power-save context or a failed send. */
typedef uint32_t (*wal_ps_ap_null_cb_t)(wal_peer *peer, uint32_t flags, uint32_t ac);
void wal_ps_ap_null_cb_set(wal_ps_ap_null_cb_t cb);
/* 3 when no callback is installed. */
uint32_t wal_ps_ap_send_null(wal_peer *peer, uint32_t flags, uint32_t ac);

/* TWT service periods of a station (the TWT adaptor, on the scheduler
 * thread): event 7 starts one (data word 0: announced), event 8 ends one
 * (data word 0: the agreement's own early-end bit).  The station's
 * power-save machine pauses its service for the period (blocking when it
 * is announced) and resumes it at the end; its sleep state stays.  The
 * adaptor's entry, ap_ps_peer_sm_post, sits in a file of its own
 * (wal/vdev/wal_ps_ap_twt_entry.cpp) and hands each event on to
 * wal_ps_ap_twt_sp_event, so that a test can link its own entry ahead of
 * the WAL's library and see every event. */
#define AP_PS_EVT_TWT_SP_START 7u
#define AP_PS_EVT_TWT_SP_END 8u
#define AP_PS_EVT_DATA_BYTES 20u
void ap_ps_peer_sm_post(wal_peer *peer, uint32_t event, uint32_t len, const void *data);
void wal_ps_ap_twt_sp_event(wal_peer *peer, uint32_t event, uint32_t len, const void *data);

/* A vdev's power-save context (the traffic-indication bitmap, its count
 * of sleeping stations), made with its first use or message 0: 1 when
 * the vdev, an access-point vdev, has one now.  The pdev's record counts
 * the vdevs with a context. */
uint32_t wal_ps_ap_vdev_attach(wal_vdev *vdev);
/* Frees the vdev's context and the contexts of its stations (each wakes
 * first). */
void wal_ps_ap_vdev_detach(wal_vdev *vdev);
uint32_t wal_ps_ap_vdev_has_ctx(const wal_vdev *vdev);
uint32_t wal_ps_ap_pdev_use(const wal_pdev *pdev);
/* The pdev's record keeps a bit (1 << vdev id, none past 31) for each of
 * its vdevs with station contexts: the vdev's first station context adds
 * it, its last one (or the vdev's detach) removes it, and each change is
 * posted to the offload layer as power-save message 6 {set, the bit}.
 * The vdev's bits of the pdev's record. */
void wal_ps_ap_vdev_tid_update(wal_vdev *vdev, uint32_t add);
uint32_t wal_ps_ap_pdev_tid_bitmap(const wal_pdev *pdev);
/* Pdev event 0x10000 (registered by the first vdev context of the pdev,
 * unregistered with its last), payload byte 0 the sub-type: 1 holds the
 * record's vdevs, posting message 6 {1, the bits not yet held}; 2 lets go
 * of the held ones whose service is not suspended, posting message 6 {0,
 * those bits}.  Other sub-types change nothing.  The bits held now and
 * (*state) the last sub-type taken (0 none). */
#define WAL_PS_AP_HOLD_SET 1u
#define WAL_PS_AP_HOLD_RELEASE 2u
void wal_ps_ap_pdev_event(void *pdev, void *evt, void *arg);
uint32_t wal_ps_ap_pdev_held(const wal_pdev *pdev, uint32_t *state);
/* Makes the context of a station of a vdev with a context, with its AID:
 * 1 made or already there (an awake station takes the AID); 0 refused
 * for the BSS peer, a peer being deleted or excluded, an AID above 2007
 * (it has no bit in the bitmap) or a full table.  A new context of a
 * station the connection pause knows in power save starts asleep, unless
 * the station is migrating or its deletion is confirmed. */
uint32_t wal_ps_ap_peer_attach(wal_peer *peer, uint32_t aid);

/* The vdev's power-save service suspended (while its group frames go
 * after a DTIM beacon: PS-Poll answers and service periods wait) and
 * resumed (what waited is served); on the pdev's owner thread.  With
 * count, each change is counted.  A vdev already in that state changes
 * nothing; the table holds 16 suspended vdevs, a 17th is not suspended. */
void wal_ps_ap_pause(const wal_vdev *vdev, uint32_t count);
void wal_ps_ap_resume(const wal_vdev *vdev, uint32_t count);
uint32_t wal_ps_ap_is_paused(const wal_vdev *vdev);
struct wal_ps_ap_pause_stats {
    uint32_t pauses;
    uint32_t resumes;
};
const wal_ps_ap_pause_stats *wal_ps_ap_pause_stats_get(void);

/* Peer event handlers of a station with a context, on the pdev's owner:
 * the end of a send-N of its TIDs (an event of another id is logged as an
 * error and changes nothing), and its excess retries (the transmit
 * completion's no-response event, payload word 0 the pause value): a new
 * value is kept as the station's PM mirror and posted as message 15,
 * which takes the station asleep (1) until a frame of its own says it is
 * awake, or awake (0). */
void wal_ps_ap_send_complete_event(wal_peer *peer, wal_peer_event *evt);
void wal_ps_ap_excess_retries(wal_peer *peer, wal_peer_event *evt);

/* Peer event 0x20000, one frame of the peer completed: its payload as
 * the transmit completion publishes it (wal_tx_compl_mpdu.cpp): the
 * completion time (µs, 64 bits), the caller's value, the TID number, then
 * frame control and QoS control in one word. */
struct wal_ps_ap_tx_frame {
    uint32_t ts_lo;
    uint32_t ts_hi;
    uint32_t value;
    uint32_t tid;
    uint16_t fc;
    uint16_t qos;
};
static_assert(sizeof(wal_ps_ap_tx_frame) == 20, "the frame's completion is five words");
/* The handler of that event, registered with a sleeping station's
 * send-N completions: the frame is its machine's event 1 {frame control,
 * QoS control, the time (ms) the owner takes it}: outside a service
 * period it answers a pending PS-Poll that came before the frame was
 * granted, inside one a QoS Data frame of a delivery-enabled TID with End
 * Of Service Period ends the period.  A station that does not sleep or is
 * not registered changes nothing; a null peer is logged. */
void wal_ps_ap_tx_done(wal_peer *peer, wal_peer_event *evt);

/* 1 (counted) when a station with a context may be sent to now although
 * it may sleep: it is inside one of its TWT service periods (between the
 * TWT adaptor's events 7 and 8), or one of its non-empty queues is being
 * served by a send-N; else 0. */
uint32_t wal_ps_ap_in_tx_window(const wal_peer *peer);
uint32_t wal_ps_ap_in_tx_window_count(void);

/* Forces the power state of an EMLSR station of an access-point vdev
 * (any thread; logged): message 18 with pm goes to the pdev's owner (in
 * place there), as a change of the station's PM bit would.  1 told; 0
 * for other peers or when the owner's queue is full (counted). */
uint32_t wal_ps_ap_emlsr_peer_force_pm_state(wal_peer *peer, uint32_t pm);

/* ---- multi-link stations ----------------------------------------------------------------
 * A station of several links has a context on each link's access point;
 * its multi-link record keeps its power state per link (wal_ml_peer_mlo's
 * ps_link_pm), which the link selection reads (wal_ml_ps_link_state).
 * Each link's machine records its own link's state as it falls asleep or
 * wakes, and forwards each Power Management change it hears to the
 * primary link.  A sleeping link's traffic-indication bit follows the
 * station: set when frames wait on the TIDs its PS-Polls serve on any
 * link of this chip and no link of the station is known awake. */
struct wal_ml_peer;
/* The multi-link record of a link peer (with its context), and the
 * peer's own link index; null for any other peer. */
wal_ml_peer *wal_ps_ap_ml_of(const wal_peer *peer, uint32_t *own);
/* 1 when a valid, active link of the station is known awake (logged). */
uint32_t wal_ps_ap_ml_sta_awake(const wal_peer *peer);
/* 1 when frames wait on a link peer of this chip on the TIDs of the
 * U-APSD configuration cfg that are not delivery-enabled (with 17 and
 * 23, and 16 following TID 0; the delivery-enabled ones when all are). */
uint32_t wal_ps_ap_ml_tids_pending(const wal_peer *peer, uint32_t cfg);
/* Records pm (1 power save) for the peer's own link in its multi-link
 * record and in the shared table; when that link carries the station's
 * traffic (it is in TID 0's transmit links) or no awake link does, the
 * change is logged ("tlt_dbg: update_ps_state: ..."), and when no awake
 * link carries the traffic but another awake link could, the transmit
 * links are selected again.  1 recorded; 0 for a peer that is no link. */
uint32_t wal_ps_ap_ml_update_ps_state(wal_peer *peer, uint32_t pm);
/* A Power Management change of a link that is not the station's primary
 * link goes as power-save message 11 {peer, pm (u16), origin (u16)} to the
 * primary link's pdev when that link lives on this chip: 1 posted; 0
 * otherwise, a full queue counting a drop in the sending pdev's record. */
struct wal_ps_ap_ml_fwd {
    uint16_t pm;
    uint16_t origin;
};
uint32_t wal_ps_ap_ml_pm_forward(wal_peer *peer, uint32_t pm, uint32_t origin);
uint32_t wal_ps_ap_ml_fwd_drops(const wal_pdev *pdev);
