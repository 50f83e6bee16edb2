/*
 * The WAL's station power-save context of a vdev: what the offload
 * layer's station power save tells the WAL about a station vdev (enabled,
 * in power save or not, the mode flag, the U-APSD settings per access
 * category) and which receive hooks it wants (a mask of hook bits).
 *
 * The station power-save handle makes one context per station vdev at
 * vdev create (wal_ps_sta_ctx_attach), and one per TDLS peer
 * (wal_ps_sta_ctx_attach_tdls), and releases it at delete; the setters
 * come from the vdev manager's thread.
 *
 * The receive side (wal_ps_sta_rx_event_handler, a peer event handler the
 * offload layer registers) looks at each frame of the vdev's access point
 * or TDLS peer and tells the offload layer (power-save message 10) about
 * the ones it must hear of: outside power save the first frame counted
 * after sleeping, and in power save an access point that keeps sending
 * unicast data longer than the leaky-AP threshold after the station said
 * it sleeps ("leaky AP": told once, until power save is entered again).
 * The receive thread is the only one that changes the frame counts and
 * the leaky-AP flag; the setters change them only while the vdev's
 * receive is quiet (power save being entered or left).
 */
#pragma once

#include <cstdint>

#include "wal/wal_rx_user.h"

struct wal_vdev;

/* flags */
#define WAL_PS_STA_F_ENABLED (1u << 0)
#define WAL_PS_STA_F_FIRST_RX_COUNT (1u << 3) /* count the first frame after sleeping */
#define WAL_PS_STA_F_QOS_NULL_EVT (1u << 4)   /* the frame filter tells of QoS Null frames */
#define WAL_PS_STA_F_DELIV_SHIFT 8            /* bits 8-15: delivery-enabled TIDs */
#define WAL_PS_STA_F_DELIV_MASK (0xFFu << WAL_PS_STA_F_DELIV_SHIFT)
#define WAL_PS_STA_F_IN_PS (1u << 17)
#define WAL_PS_STA_F_LEAKY_AP (1u << 18)
#define WAL_PS_STA_F_MODE (1u << 22)
#define WAL_PS_STA_CTX_MAX 32u
#define WAL_PS_STA_ACS 4u

struct wal_peer;
struct wal_peer_event;

struct wal_ps_sta_ctx {
    wal_vdev *vdev;
    wal_peer *tdls_peer; /* the TDLS peer of a TDLS context, else none */
    uint32_t flags;
    uint32_t rx_hook_mask;
    uint32_t hook_changes;
    uint64_t ps_entry_ms; /* when power save was last entered */
    uint32_t sched_val;   /* a scheduled-PM value, 100 when reset */
    uint8_t uapsd_deliv[WAL_PS_STA_ACS];
    uint8_t uapsd_trig[WAL_PS_STA_ACS];
    uint32_t first_rx;        /* frames counted since power save was left */
    uint32_t last_uc_ms;      /* the last unicast data frame in power save */
    uint32_t uc_count;        /* unicast data frames in power save */
    uint32_t leaky_thresh_ms; /* unicast data this long after entering is leaky */
    uint8_t pm_req_pending;   /* a power-management request waits for its frame */
    uint8_t pm_req_state;     /* what that frame said: WAL_PS_STA_PM_REQ_* (0 none yet) */
};
#define WAL_PS_STA_PM_REQ_SLEEP 1u
#define WAL_PS_STA_PM_REQ_AWAKE 2u

/* A context for vdev from the WAL's table (null when the table is full
 * or vdev is null). */
wal_ps_sta_ctx *wal_ps_sta_ctx_attach(wal_vdev *vdev);
/* A context for the TDLS peer of vdev (null when the table is full or
 * either is null). */
wal_ps_sta_ctx *wal_ps_sta_ctx_attach_tdls(wal_vdev *vdev, wal_peer *peer);
/* Gives the context back (null ignored). */
void wal_ps_sta_ctx_release(wal_ps_sta_ctx *ctx);
/* Every setter ignores a null context. */
void wal_ps_sta_set_enable(wal_ps_sta_ctx *ctx, uint32_t enable);
/* Clears the frame counts and times, sets or clears the in-power-save
 * flag, clears the leaky-AP flag and, when on, stamps the entry time
 * (ms). */
void wal_ps_sta_set_ps_state(wal_ps_sta_ctx *ctx, uint32_t on);
/* Mode flag: set for value 1, clear otherwise. */
void wal_ps_sta_set_mode(wal_ps_sta_ctx *ctx, uint32_t value);
/* An access category's (0 BE, 1 BK, 2 VI, 3 VO) U-APSD delivery and
 * trigger; its two TIDs follow in the delivery-enabled TIDs.  An ac above
 * 3 changes nothing. */
void wal_ps_sta_set_uapsd(wal_ps_sta_ctx *ctx, uint32_t ac, uint32_t delivery, uint32_t trigger);
/* First-frame counting on or off; the leaky-AP threshold (ms). */
void wal_ps_sta_set_first_rx_count(wal_ps_sta_ctx *ctx, uint32_t on);
void wal_ps_sta_set_leaky_thresh(wal_ps_sta_ctx *ctx, uint32_t ms);
void wal_ps_sta_set_sched_val(wal_ps_sta_ctx *ctx, uint32_t value);
/* Adds or removes the bits of mask from the receive-hook mask. */
void wal_ps_sta_rx_hook_register(wal_ps_sta_ctx *ctx, uint32_t mask);
void wal_ps_sta_rx_hook_unregister(wal_ps_sta_ctx *ctx, uint32_t mask);

/* ---- the receive side ---------------------------------------------------------------- */

/* The context of the station vdev of peer, or of the TDLS peer itself;
 * null when there is none. */
wal_ps_sta_ctx *wal_ps_sta_ctx_of_peer(const wal_peer *peer, bool tdls);
/* With first-frame counting on: 1 for the first frame counted since the
 * counts were cleared, 0 for later ones; with it off: 1. */
uint32_t wal_ps_first_rx(wal_ps_sta_ctx *ctx);
/* 1 when the offload layer must hear of a frame of peer (frame control
 * fc, QoS control qos, receive time time_ms, multicast mc):
 *  - a peer without a queue-cache entry: 0; a TDLS peer without its own
 *    context: 1 (logged);
 *  - outside power save: multicast 0; QoS Data or QoS Null on a
 *    delivery-enabled TID without End Of Service Period 0; non-QoS data
 *    when every TID delivers 0; otherwise wal_ps_first_rx;
 *  - in power save: anything but unicast data (Null frames carry none)
 *    0; unicast data is counted,
 *    and gives 1 only for the first one at least the leaky-AP threshold
 *    after power save was entered (the access point is then marked leaky,
 *    logged). */
uint32_t _wal_ps_sta_process_rx_event(wal_peer *peer, uint32_t fc, uint32_t qos, uint32_t time_ms, uint32_t mc);

/* Where the handlers read the data-PPDU event (the receive status's
 * record, wal_rx_user.h) in its payload: the flags (u8), frame control
 * (u16), QoS control (u16) and the PPDU's timestamp (u32, us). */
#define WAL_PS_STA_RXD_FLAGS (WAL_RX_PEER_EVT_DATA_FLAGS - 8u)
#define WAL_PS_STA_RXD_FC (WAL_RX_PEER_EVT_DATA_FC - 8u)
#define WAL_PS_STA_RXD_QOS (WAL_RX_PEER_EVT_DATA_QOS - 8u)
#define WAL_PS_STA_RXD_TIME (WAL_RX_PEER_EVT_DATA_TIME - 8u)
/* What the handlers read of an event: frame control, QoS control (a QoS
 * data frame's, 0 for others or a frame too short for it), the time it
 * is handled (ms, the clock of the power-save entry time), the multicast
 * flag (a received frame's group bit; 0 for a data-PPDU event, raised per
 * user of a unicast PPDU), the frame flags (a data-PPDU event's flags
 * byte, 0 for a frame) and the PPDU's timestamp (us; 0 for a frame); 0
 * for an event they ignore or a frame shorter than its frame control,
 * duration and receiver. */
struct wal_ps_sta_rx_note {
    uint32_t fc, qos, time_ms, mc, flags, ppdu_us;
};
uint32_t wal_ps_sta_rx_fields(const wal_peer_event *evt, wal_ps_sta_rx_note *out);
/* The peer event handler: a data-PPDU event (WAL_PEER_EVT_RX_DATA) gives
 * its record's fields; a received-frame event (WAL_PEER_EVT_MGMT_RX) the
 * frame's own, with the time it is handled; other events and short
 * frames are ignored.  A frame the offload layer must hear of is logged
 * and posted as power-save message 10 with the event record.  On a peer
 * that also carries the frame filter for the event it does nothing: the
 * filter's handler decides for both. */
void wal_ps_sta_rx_event_handler(wal_peer *peer, wal_peer_event *evt);

/* The frame filter tells of QoS Null frames (on) or not. */
void wal_ps_sta_set_qos_null_evt(wal_ps_sta_ctx *ctx, uint32_t on);
/* A power-management request of the handle waits (pending) or not; the
 * frame filter's answer is cleared either way. */
void wal_ps_sta_pm_req_set(wal_ps_sta_ctx *ctx, uint32_t pending);
/* The frame filter of a station vdev or TDLS peer (a peer event handler
 * the offload layer registers; its events as wal_ps_sta_rx_event_handler
 * reads them): with a power-management request pending, the frame's PM
 * bit is taken as the request's state first (1 asleep, 2 awake); then 1
 * for a PS-Poll (frame-control byte 0xA4), a QoS Null (0xC8) when the
 * handle asks for them (WAL_PS_STA_F_QOS_NULL_EVT), a data frame (0x08)
 * while no TID of the peer is paused and a QoS Data frame (0x88) on a
 * delivery-enabled TID; 0 for every other frame, event or a peer without
 * a handle. */
uint32_t wal_ps_sta_frame_event_filter(wal_peer *peer, const wal_peer_event *evt);
/* The filter's handler: a frame it lets through goes to the radio's
 * power-save thread as power-save message 9 with the event record.  On a
 * peer that also carries the receive handler for the event, a frame that
 * handler tells of goes as its message 10 instead, so that each frame is
 * told once. */
void wal_ps_sta_frame_event(wal_peer *peer, wal_peer_event *evt);
