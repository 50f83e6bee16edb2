/*
 * The buffered-peer machine of the access point's power save.
 *
 * Every station of an access-point vdev that the power save has met (by
 * a frame with the Power Management bit, or by a host parameter) has a
 * context wal_ps_buf_peer, whose instance word runs the three states of
 * one machine object per soc on the platform's state-machine framework:
 *
 *   0 active        the station is awake: its TIDs are free, no TIM bit;
 *   1 sleep         it dozes: its TIDs are paused for module 11, its TIM
 *                   bit follows its frames, PS-Polls and triggers are
 *                   served through send-N grants;
 *   2 paused sleep  it dozes but its service is paused (a TWT service
 *                   period, event 7): with blocking every TID but 25-28
 *                   stays paused, without blocking all are released, and
 *                   polls and triggers wait.
 *
 * The events (event numbers and their data below) come from the
 * station's frames, the send-N completions of its TIDs and the TWT
 * adaptor, all on the thread that owns the pdev.  Entries and exits keep
 * the vdev's sleeping-station count, the pause of the station's TIDs,
 * its TIM bit and the registrations of its peer events; the service
 * itself (PS-Poll answers, service periods, the TIM) is wal_ps_ap.cpp's.
 */
#pragma once

#include <cstdint>

struct sm_obj;
struct wal_peer;
struct wal_vdev;

#define WAL_PS_BUF_PEER_ST_ACTIVE 0u
#define WAL_PS_BUF_PEER_ST_SLEEP 1u
#define WAL_PS_BUF_PEER_ST_PAUSED 2u

/* Events and their data. */
#define WAL_PS_BUF_PEER_EVT_PM 0u             /* u16 PM (0 awake, 1 asleep), u16 origin */
#define WAL_PS_BUF_PEER_EVT_SEND_COMPLETE 1u  /* u32 frame control, QoS control, completion ms */
#define WAL_PS_BUF_PEER_EVT_SENDN_COMPLETE 2u /* none */
#define WAL_PS_BUF_PEER_EVT_TRIGGER 4u        /* wal_ps_buf_peer_trig */
#define WAL_PS_BUF_PEER_EVT_QUIET 5u          /* none; consumed while asleep */
#define WAL_PS_BUF_PEER_EVT_SP_REQ 6u         /* wal_ps_buf_peer_trig */
#define WAL_PS_BUF_PEER_EVT_PAUSE 7u          /* byte: block the queues */
#define WAL_PS_BUF_PEER_EVT_RESUME 8u         /* byte: the resume flag */
#define WAL_PS_BUF_PEER_EVT_UNBLOCK 9u        /* none */
/* The longest event data. */
#define WAL_PS_BUF_PEER_EVT_MAX_BYTES 20u

struct wal_ps_buf_peer_pm {
    uint16_t pm;
    uint16_t origin;
};
struct wal_ps_buf_peer_trig {
    uint8_t trigger;
    uint8_t pspoll;
    uint16_t pad;
    uint32_t time_ms;
};
struct wal_ps_buf_peer_sendc {
    uint32_t fc;
    uint32_t qos;
    uint32_t comp_ms;
};

/* State flags (flags). */
#define WAL_PS_BUF_F_IN_PS (1u << 0)
#define WAL_PS_BUF_F_SEND (1u << 1)      /* a send-N of its frames is in progress */
#define WAL_PS_BUF_F_POLL_PEND (1u << 2) /* a PS-Poll waits for its answer */
#define WAL_PS_BUF_F_SP_PEND (1u << 3)   /* a service period waits to start */
#define WAL_PS_BUF_F_SP_ACTIVE (1u << 4) /* a service period runs */
#define WAL_PS_BUF_F_SP_SENT_SHIFT 5     /* bits 5-7: frames sent in the period */
#define WAL_PS_BUF_F_SP_SENT (7u << WAL_PS_BUF_F_SP_SENT_SHIFT)
#define WAL_PS_BUF_F_SERVICE 0xFEu /* bits 1-7 */

/* U-APSD configuration (uapsd): bits 0-7 trigger-enabled TIDs, 8-15
 * delivery-enabled TIDs, 16-17 and 18-19 the highest-priority delivery-
 * enabled and not delivery-enabled access categories; then: */
#define WAL_PS_BUF_CFG_PAUSE_REQ (1u << 20)
#define WAL_PS_BUF_CFG_PAUSE_BLOCKS (1u << 21)
#define WAL_PS_BUF_CFG_BLOCKED (1u << 22)
#define WAL_PS_BUF_CFG_RESUME (1u << 23)
#define WAL_PS_BUF_CFG_RETRY_PAUSE (1u << 24)

/* Peer-event registrations (evt_bits). */
#define WAL_PS_BUF_EV_ENQ (1u << 0)
#define WAL_PS_BUF_EV_RX (1u << 1)
#define WAL_PS_BUF_EV_MORE_DATA (1u << 2)
#define WAL_PS_BUF_EV_SEND_COMPLETE (1u << 4)
#define WAL_PS_BUF_EV_EXCESS_RETRY (1u << 5)

/* The TIDs the paused sleep keeps open while it blocks: 25-28. */
#define WAL_PS_BUF_PAUSED_BLOCK_TIDS 0xE1FFFFFFu

/* A station's power-save context.  The instance word comes first. */
struct wal_ps_buf_peer {
    uint64_t sm_hdr;
    wal_vdev *vdev;
    uint32_t evt_bits;
    uint16_t aid;
    wal_peer *peer;
    uint32_t flags;
    uint32_t uapsd;
    uint32_t trig_ms;   /* the last trigger */
    uint32_t poll_ms;   /* the last PS-Poll */
    uint32_t wait_ms;   /* since when buffered frames wait (0: none wait) */
    uint32_t act_ms;    /* the last activity while asleep */
    uint8_t eosp_retry; /* service periods armed again in a row */
    /* The service's own. */
    uint8_t pm_mirror; /* the PM bit of the station's last frame */
    uint8_t detaching; /* leaving with its peer: the TIDs go with the deletion */
    uint8_t trig_seen;
    uint16_t trig_seq; /* the last trigger's sequence number */
    uint8_t send_tid;  /* the TID of the send-N in progress */
    uint8_t sp_last;   /* that send is the service period's last frame */
    uint8_t sp_more;   /* more were queued than the period takes */
    uint8_t rr;        /* the round robin's next position */
    uint16_t sp_left;  /* frames the period still sends */
    uint32_t max_sp;   /* the longest service period in frames (0: no limit) */
    uint32_t grant_ms; /* when the send-N in progress was asked for */
    uint8_t twt_in_sp; /* inside one of its TWT service periods */
};

/* ---- the machine ------------------------------------------------------------------------ */

/* Makes the soc's machine object (arena 3) unless it is made. */
sm_obj *wal_ps_buf_peer_sm_create(void);
/* Forgets the object (its arena is laid afresh). */
void wal_ps_buf_peer_sm_forget(void);
/* Starts ctx in the active state. */
void wal_ps_buf_peer_sm_start(wal_ps_buf_peer *ctx);
void wal_ps_buf_peer_sm_dispatch(wal_ps_buf_peer *ctx, uint16_t event, uint16_t len, void *data);
void wal_ps_buf_peer_sm_change(wal_ps_buf_peer *ctx, uint8_t state);
uint32_t wal_ps_buf_peer_sm_state(const wal_ps_buf_peer *ctx);
/* The first word of the machine's log record of ctx:
 * vdev id << 24 | sw_peer_id (12 bits) << 12 | AID (12 bits). */
uint32_t wal_ps_buf_peer_log_word(const wal_ps_buf_peer *ctx);

/* The event handlers of the three states (the state rows'): 1 when the
 * state consumed the event. */
int wal_ps_buf_peer_state_active_event(void *arg, uint16_t event, uint16_t len, void *data);
int wal_ps_buf_peer_state_sleep_doze_event(void *arg, uint16_t event, uint16_t len, void *data);
int wal_ps_buf_peer_state_paused_event(void *arg, uint16_t event, uint16_t len, void *data);
/* Non-zero: the handlers log each change between awake and asleep
 * ("PS_STATE_CHANGE ..."). */
extern uint8_t wal_ps_buf_peer_debug;

/* ---- the service the states use (wal_ps_ap.cpp) ----------------------------------------- */

/* Registers the peer events named by bits and unregisters the others. */
void wal_ps_buf_peer_set_events(wal_ps_buf_peer *ctx, uint32_t bits);
/* The same, then holds the TIDs of tids for module 11 and, unless tids is
 * every TID, releases the others. */
void wal_ps_buf_peer_set_events_pause(wal_ps_buf_peer *ctx, uint32_t bits, uint32_t tids);
/* Sets or clears the station's TIM bit; the bit follows its frames. */
void wal_ps_buf_peer_set_tim(wal_ps_buf_peer *ctx, bool set);
void wal_ps_buf_peer_sync_tim(wal_ps_buf_peer *ctx);
/* Marks the station asleep or awake for the transmit enqueue. */
void wal_ps_buf_peer_mark(wal_ps_buf_peer *ctx, bool asleep);
/* Frames waiting on any TID of the station. */
uint32_t wal_ps_buf_peer_queued(wal_ps_buf_peer *ctx);
/* A PS-Poll or trigger (event 4), a service-period start, a frame's send
 * completion (event 1), a send-N completion (event 2). */
void wal_ps_buf_peer_trigger(wal_ps_buf_peer *ctx, const wal_ps_buf_peer_trig *t);
void wal_ps_buf_peer_sp_start(wal_ps_buf_peer *ctx, uint32_t now_ms);
void wal_ps_buf_peer_send_complete(wal_ps_buf_peer *ctx, const wal_ps_buf_peer_sendc *c);
void wal_ps_buf_peer_sendn_complete(wal_ps_buf_peer *ctx);
