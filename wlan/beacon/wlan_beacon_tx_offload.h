/*
 * Beacon offload context of an access-point vdev (bcn_ctxt): the host's
 * beacon templates (one, or a rotating EMA set), the probe-response
 * template, the channel-switch countdown state, the beacon buffer and the
 * bookkeeping of beacons in flight.  The template commands
 * (wlan_beacon_tx_offload_wmi) create and fill it; vdev down frees it
 * (wlan_bcn_ctxt_free), or marks it released while a beacon or probe
 * response is still in flight.
 *
 * The template commands and the vdev commands run on "WLAN RT0"; the
 * beacon path reads the same records at the beacon alert, and the
 * completions of beacons and probe responses come on the threads the
 * transmit path completes on.  The context's flags change by atomic
 * read-modify-write (bcn_ctxt_flags_set / _clear); its count of frames in
 * flight and its release change only under the module's in-flight lock
 * (wlan_bcn_ctxt_hold, wlan_bcn_ctxt_unhold, wlan_bcn_ctxt_free), so that
 * a context is freed exactly once, by the vdev down that finds nothing in
 * flight or by the completion of its last frame.  Other updates are single
 * byte or halfword stores.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wlan/wlan_vdev.h"

struct wlan_ctx;
struct kbf;
struct pool_mgr_pool;
struct wlan_scan_sch;
struct wlan_scan_event;
struct wlan_peer;
struct wlan_mgmt_local_tx_params;

/* bcn_ctxt.flags */
#define BCN_CTXT_F_BUF_FREE (1u << 0)    /* the previous beacon completed */
#define BCN_CTXT_F_SWBA_EVT (1u << 1)    /* the host wants the SWBA event for this vdev */
#define BCN_CTXT_F_DO_NOT_SEND (1u << 2) /* do_not_send_bcn */
#define BCN_CTXT_F_CSA (1u << 3)         /* csa_in_progress */
#define BCN_CTXT_F_RELEASED (1u << 4)    /* freed at the last completion */
#define BCN_CTXT_F_PRB_STATUS (1u << 6)  /* report the next probe response's status */
#define BCN_CTXT_F_RNR_TBTT (1u << 7)
#define BCN_CTXT_F_CSA_STEPPED (1u << 10)
#define BCN_CTXT_F_RNR_MLD (1u << 11)

/* bcn_ctxt.prb_flags[1], the probe-response flag word */
#define WLAN_PRB_F_OFFLOAD (1u << 1) /* the firmware answers probe requests */
#define WLAN_PRB_F_PARTNER (1u << 2) /* cleared at every response */

/* bcn_tmpl_slot.flags */
#define BCN_SLOT_F_REPORT (1u << 0)
#define BCN_SLOT_F_STAGED (1u << 1)
#define BCN_SLOT_F_RNR_TBTT (1u << 2)
#define BCN_SLOT_F_RNR_MLD (1u << 3)

/* Template limits: what the commands accept and what a buffer holds. */
#define BCN_TMPL_MAX_LEN 3452u
#define BCN_TMPL_SANITY_MAX_LEN 3500u
#define BCN_TMPL_BUF_BYTES 3456u
#define BCN_FILS_MAX_LEN 256u
/* The beacon buffer's management-buffer flags. */
#define BCN_BUF_FLAGS 0x8018000u
/* The MGMT buffers a beacon buffer beyond the beacon reserve leaves to
 * the other management frames. */
#define BCN_MGMT_KEEP 8u
/* Byte where the beacon's elements start (24-byte header, 12 bytes of
 * fixed fields). */
#define BCN_IE_START 36u

struct bcn_tmpl_slot {
    uint8_t flags;        /* BCN_SLOT_F_* */
    uint8_t target;       /* slot that receives a staged template; 0xFF none */
    uint16_t csa_offset;  /* switch-count byte, 0 none */
    uint16_t ecsa_offset; /* extended switch-count byte, 0 none */
    uint16_t len;
    uint16_t third_offset; /* kept with the slot, not read by the beacon path */
    uint8_t large;         /* the buffer came from the large-buffer pool */
    uint8_t pad;
    uint8_t *buf;
    uint64_t nontx_map;
    uint32_t no_buf_cnt;
    uint32_t invalid_cnt;
};

/* Template bytes in the beacon buffer's frame: [from, from + n) of the
 * template stand at at. */
struct bcn_frame_seg {
    uint16_t from;
    uint16_t at;
    uint16_t n;
};
#define BCN_FRAME_SEGS 8u

/* What the beacon buffer holds from the last beacon built from a whole
 * template (wlan_beacon_build_frame): the slot, the buffer's room and the
 * settings it was built with, and where the parts that change from beacon
 * to beacon stand in it.  The next beacon from the same template rewrites
 * only those parts in place.  buf null: the buffer holds nothing to reuse. */
struct bcn_frame_rec {
    kbf *buf;
    uint8_t slot;
    uint8_t typed;
    uint8_t nseg; /* segments of seg in use */
    uint8_t pad;
    uint16_t cap;   /* the buffer's room */
    uint16_t limit; /* the beacon limit */
    uint16_t len;
    uint16_t tim_at, tim_n;
    uint16_t quiet_at, quiet_n;
    uint16_t omn_at, omn_n;
    uint16_t twt_at, twt_n;
    uint16_t moved_from; /* the post-edits moved the frame's bytes from here on */
    bcn_frame_seg seg[BCN_FRAME_SEGS];
    uint32_t pdev_cfg[8]; /* the MAC's rewrite settings (wlan_bcn_pdev_cfg) */
    uint32_t esp_reports; /* the MAC's ESP reports the frame carries */
};

/* One completion callback record {next, callback, argument}. */
struct bcn_cmpl_cb {
    bcn_cmpl_cb *next;
    void (*cb)(void *wal_vdev, uint32_t code, void *arg);
    void *arg;
};

struct bcn_ctxt {
    uint8_t vdev_id;
    uint8_t slot_count;
    uint8_t pp; /* profile periodicity in force, 0 none stored */
    uint8_t pending_pp;
    uint8_t pp_countdown;
    uint8_t cur_idx; /* 0xFF after creation */
    uint16_t flags;  /* BCN_CTXT_F_* */
    uint16_t tim_offset;
    uint16_t prb_len;
    bcn_cmpl_cb *cb_head;
    bcn_cmpl_cb *cb_tail;
    kbf *bcn_buf;
    uint8_t *prb_buf;
    /* The probe-response offload words: [0] the completion word (1 once a
     * response completed), [1] the flag word (WLAN_PRB_F_*). */
    uint32_t prb_flags[2];
    uint32_t last_send_ms;
    uint8_t current_csa_count;
    uint8_t stuck_cnt;
    uint8_t bcn_pending_count;
    uint8_t last_cmpl;
    uint16_t prb_csa_off;  /* probe response: CSA count byte, 0 none */
    uint16_t prb_ecsa_off; /* probe response: ECSA count byte, 0 none */
    uint32_t csa_event_bitmap;
    uint64_t nontx_map[2];
    uint64_t partner_map;
    bcn_tmpl_slot *slots;
    uint8_t sent_dtim; /* the DTIM indication of the beacon in flight (WLAN_PS_AP_BCN_*) */
    uint8_t cu_kinds;  /* multi-link: the critical-update kinds of the stored template (MLOMGR_CU_*) */
    bcn_frame_rec frame;
};

/* The FILS discovery context of a vdev. */
struct bcn_fils_ctxt {
    uint8_t vdev_id;
    uint8_t pad;
    uint16_t len;
    uint8_t *buf;
};

/* The WLAN layer's per-MAC beacon state. */
struct wlan_pmac {
    uint8_t csa_owner; /* bit 0 owned; bits 1-7 the owner's vdev id */
    uint8_t csa_cur_sw_count;
    uint8_t mesh_started;
    uint8_t mesh_armed;
    uint32_t mesh_unit_us;
    uint64_t mesh_start_us;
    cmnos_timer mesh_timer;
};
#define WLAN_PMAC_COUNT 2u
/* The MAC's record, null for a MAC id out of range. */
wlan_pmac *wlan_pmac_get(uint32_t mac_id);

/* The vdev's context (null when none). */
inline bcn_ctxt *wlan_bcn_ctxt(const wlan_vdev *vdev)
{
    return vdev != nullptr ? static_cast<bcn_ctxt *>(vdev->bcn_ctxt) : nullptr;
}

/* The context's flags, changed atomically (other threads change other
 * bits of the same word). */
inline void bcn_ctxt_flags_set(bcn_ctxt *c, uint32_t bits)
{
    __atomic_fetch_or(&c->flags, (uint16_t)bits, __ATOMIC_SEQ_CST);
}
inline void bcn_ctxt_flags_clear(bcn_ctxt *c, uint32_t bits)
{
    __atomic_fetch_and(&c->flags, (uint16_t)~bits, __ATOMIC_SEQ_CST);
}

/* The vdev's template-buffer flags (bits 8-11: templates arrived before
 * the vdev was active; 0xF000: large template buffers). */
uint16_t wlan_bcn_tmpl_buf_flags(const wlan_vdev *vdev);
void wlan_bcn_tmpl_buf_flags_set(const wlan_vdev *vdev, uint32_t bits);
/* The vdev's SWBA-event request bits (bit 0 the host's TIM request of
 * command 0x700B, bit 1 the access-point quiet period); null outside the
 * table. */
uint8_t *wlan_bcn_swba_req(const wlan_vdev *vdev);

/* ---- pools ------------------------------------------------------------------------- */

/* The pools the contexts come from (wlan_beacon_offload_init creates
 * them once; tests read the free counts). */
struct bcn_offld_pools {
    pool_mgr_pool *ctxt;       /* contexts */
    pool_mgr_pool *slot1;      /* one-slot arrays */
    pool_mgr_pool *cb_rec;     /* completion-callback records */
    pool_mgr_pool *ema_slots;  /* EMA slot arrays (2 x maxpp - 1 slots) */
    pool_mgr_pool *tmpl;       /* standard template buffers */
    pool_mgr_pool *tmpl_large; /* large template buffers (EMA, maximum beacon size above 1500) */
    pool_mgr_pool *prb;        /* probe-response buffers */
    pool_mgr_pool *fils_ctxt;
    pool_mgr_pool *fils_buf;
};
bcn_offld_pools *wlan_bcn_offld_pools(void);
/* Creates the pools beyond the three of wlan_beacon_offload_init (which
 * passes them in) for num_vdevs vdevs, sizing the EMA ones from the device
 * options. */
void wlan_bcn_offld_pools_init(pool_mgr_pool *ctxt, pool_mgr_pool *slot1, pool_mgr_pool *cb_rec, uint32_t num_vdevs);

/* ---- the context --------------------------------------------------------------------- */

/* 1 for an EMA transmitting vdev (vdev flags 0x2 and 0x8). */
uint32_t wlan_bcn_is_ema_tx(const wlan_vdev *vdev);
/* Creates the context when missing: 1 when created now, 0 when it was
 * there, -1 when a pool is exhausted (nothing kept). */
int32_t wlan_bcn_ctxt_alloc(wlan_vdev *vdev);
/* Vdev down: the TSF slot, the context and the FILS context.  With a
 * beacon or probe response in flight the context stays, marked released. */
void wlan_bcn_ctxt_free(wlan_vdev *vdev);
/* Counts one more frame in flight through the vdev's context c, before
 * the frame is built from it and handed to the MAC (its completion may
 * come on another thread before the hand-over returns); false, counting
 * nothing, for a released context, which sends nothing more, and for a c
 * that is no longer the vdev's (a vdev down freed it after the caller
 * read it). */
bool wlan_bcn_ctxt_hold(const wlan_vdev *vdev, bcn_ctxt *c);
/* One frame of the vdev's context fewer in flight (its completion, or a
 * hand-over that failed).  The last of a released context frees it (as
 * wlan_bcn_ctxt_free) and answers true: the context is gone, and the
 * caller completes a vdev delete that waited for it. */
bool wlan_bcn_ctxt_unhold(wlan_vdev *vdev, bcn_ctxt *c);
/* Clears the released mark of a context the host gave a template again. */
void wlan_bcn_ctxt_unrelease(bcn_ctxt *c);
/* Gives the probe-response buffer to a context that has none; 0 or -1. */
int32_t wlan_bcn_prb_buf_alloc(bcn_ctxt *c);
/* The vdev's FILS discovery context (null when none). */
bcn_fils_ctxt *wlan_bcn_fils_ctxt(const wlan_vdev *vdev);
bcn_fils_ctxt *wlan_bcn_fils_ctxt_alloc(wlan_vdev *vdev);

/* The slot's non-transmitted vdev map; 0 without context or slot. */
uint64_t wlan_beacon_tmpl_nontx_map(const wlan_vdev *vdev, uint32_t slot);
/* Bit 1 of the probe-response flags; 0 without context. */
uint32_t wlan_beacon_probe_offload_enabled(const wlan_vdev *vdev);
/* The coexistence policy's completion callback in the vdev's list. */
void wlan_beacon_completion_cb_register(wlan_vdev *vdev, void (*cb)(void *, uint32_t, void *));
void wlan_beacon_completion_cb_unregister(wlan_vdev *vdev, void (*cb)(void *, uint32_t, void *));

/* ---- the beacon frame ------------------------------------------------------------------ */

/* What one build of the beacon reports. */
struct bcn_build_result {
    uint32_t len;         /* frame length left in the buffer */
    uint32_t group;       /* 1: the TIM carried group-addressed traffic */
    uint64_t nontx_group; /* non-transmitted vdevs of the set that had group traffic */
    uint8_t member_group; /* 1: a non-transmitted member had group traffic */
    uint8_t has_tim;      /* 1: the beacon carries a TIM element */
    uint8_t dtim_count;   /* the DTIM count its TIM carries */
    uint8_t cut;          /* 1: the frame was cut to its limit */
};
/* Builds the vdev's beacon from template slot `slot` into the context's
 * beacon buffer: 0 built (out, when given, says what), -1 nothing built
 * (no beacon buffer: the slot's no-buffer count grows; no slot or
 * template). */
int32_t wlan_beacon_build_frame(wlan_vdev *vdev, bcn_ctxt *c, uint32_t slot, bcn_build_result *out);
/* The beacon buffer's frame is not reused: the next beacon is built from
 * the whole template (a template written, a buffer changed). */
void wlan_bcn_frame_forget(bcn_ctxt *c);
/* Byte off of slot's template took value: the frame the buffer holds from
 * that template takes it too, or is forgotten when the byte is not one of
 * its copied ones or the buffer is with the MAC. */
void wlan_bcn_frame_mirror(bcn_ctxt *c, uint32_t slot, uint32_t off, uint8_t value);

/* ---- events --------------------------------------------------------------------------- */

#define WLAN_BCN_EVT_CSA_SWITCH_COUNT 0x4016u
#define WLAN_BCN_EVT_TX_STATUS 0x7004u
#define WLAN_BCN_EVT_PRB_TX_STATUS 0x7005u
#define WLAN_BCN_EVT_LINK_REMOVAL 0x48004u
#define WLAN_BCN_TAG_CSA_SWITCH_COUNT 0x271u
#define WLAN_BCN_TAG_TX_STATUS 0xDEu
#define WLAN_BCN_TAG_PRB_TX_STATUS 0x10Fu
#define WLAN_BCN_TAG_LINK_REMOVAL 0x463u
#define WLAN_BCN_TAG_LINK_REMOVAL_TBTT 0x462u
/* At most 32 vdev ids per switch-count event. */
#define WLAN_BCN_CSA_EVT_MAX_VDEVS 32u

/* Event 0x4016 {pdev id mac_id + 1, switch count, n}, then the ids. */
void wlan_beacon_send_switch_count_event(uint32_t mac_id, uint32_t n, const uint32_t *vdev_ids, uint32_t count);
/* Event 0x7004 (0x7005 for a probe response) {vdev, code above 3 as 3};
 * 0, or -1 without an event buffer. */
int32_t wlan_beacon_send_tx_status_event(const wlan_vdev *vdev, uint32_t code, uint32_t is_probe_response);
/* Event 0x48004 {vdev}, {TBTT count, local µs, TSF}: the multi-link link
 * removal report.  The vdev keeps no removal countdown here, so the count
 * is 0 and the WAL is not asked to pause. */
void wlan_beacon_send_link_removal_event(const wlan_vdev *vdev);

/* The mesh countdown: starts the MAC's countdown for count (bit 7 the
 * unit), arming its timer when it is not armed. */
void wlan_beacon_mesh_countdown_start(wlan_vdev *vdev, uint32_t count);
/* The MAC's mesh countdown timer (arg: the MAC id). */
void wlan_beacon_mesh_switch_timeout(cmnos_timer *timer, uint32_t arg);

/* ---- scan and pdev events -------------------------------------------------------------- */

/* The scan requester id under which wlan_beacon_tmpl_check is registered. */
#define WLAN_BCN_SCAN_REQUESTER 17u

/* Scan event (arg: the device): for an existing access-point vdev of
 * sub-type 1 that is not being deleted, on an event whose active word is
 * 0, the device's probe-response mode becomes 1 for a foreign-channel
 * event and 0 for any other. */
void wlan_beacon_tmpl_check(wlan_scan_sch *sch, const wlan_scan_event *evt, void *arg);
/* WAL pdev event 0x8000000 (arg: the device): the event record's third
 * word goes to the WLAN pdev record of that WAL pdev. */
void wlan_beacon_pdev_event_cb(void *pdev, void *evt, void *arg);
/* Module init: registers wlan_beacon_tmpl_check with the scan scheduler
 * and wlan_beacon_pdev_event_cb on every WAL pdev of the soc. */
void wlan_beacon_tx_offload_events_register(wlan_ctx *dev);

/* ---- transmission at the beacon alert (wlan_beacon_tx_offload_swba.cpp) ------------- */

struct wal_vdev;

/* Module-wide words of the beacon path. */
struct wlan_bcn_tx_state {
    uint32_t rate_6g;     /* the 6 GHz rate override, copied at every alert */
    uint32_t consec_fail; /* consecutive refused hand-overs */
    uint32_t health;      /* the beacon health counter */
};
wlan_bcn_tx_state *wlan_bcn_tx_state_get(void);

/* The send the beacon path hands its frames to (wlan_mgmt_local_send);
 * tests put their own in its place, null restores it. */
typedef int32_t (*wlan_bcn_send_fn)(wlan_vdev *vdev, wlan_peer *peer, uint32_t kind, kbf *buf, int32_t rate,
                                    int32_t rate_flags, const struct wlan_mgmt_local_tx_params *tx);
void wlan_bcn_send_fn_set(wlan_bcn_send_fn fn);
/* The send in use. */
wlan_bcn_send_fn wlan_bcn_send_fn_get(void);
/* The rate override of a frame the vdev sends to everyone on a 6 GHz
 * channel while the 6 GHz rate override is on (the beacon's rate code and
 * the BSS's transmit mode): *rate and *rate_flags set and 1, else 0 with
 * both left as they are. */
uint32_t wlan_bcn_rate_6g(wlan_vdev *vdev, int32_t *rate, int32_t *rate_flags);

/* Builds and sends the beacons of the vdevs set in vdev_bitmap (32 ids a
 * word, the device's vdev words) at MAC mac_id's beacon alert; a non-zero
 * swba_delay means the alert came too late to send: nothing is sent, the
 * countdowns still step. */
void wlan_beacon_tx_offload_swba(wlan_ctx *dev, uint32_t mac_id, const uint32_t *vdev_bitmap, uint32_t swba_delay);
/* Steps the MAC's shared switch count without building beacons (while the
 * WAL pdev's beacon suspension is set) and reports it to the host. */
void wlan_beacon_tx_offload_swba_countdown(wlan_ctx *dev, uint32_t mac_id);
/* 1 when the host must also receive the alert's SWBA event. */
uint32_t wlan_beacon_swba_host_needed(wlan_ctx *dev, const uint32_t *vdev_bitmap);
/* A multi-link vdev whose context has the change-count-increment flag
 * (0x40): its BSS parameters change count + 1, the flag cleared. */
#define WLAN_BCN_MLO_UPD_BPCC_INC 0x40u
void wlan_beacon_apply_pending_bpcc(wlan_vdev *vdev);
/* The BSS parameters change count the beacon module keeps for the vdev. */
uint8_t wlan_beacon_bpcc(const wlan_vdev *vdev);
/* The per-beacon multi-link step of a multi-link vdev (see the file). */
void wlan_mlo_csa_bcn_update(wlan_vdev *vdev);
/* Marks the slots of the vdev's transmitting vdev that carry the vdev (all
 * slots for the transmitting vdev itself): what 0 slot flag bit 3 = value;
 * 1 bit 4 = value; 2 bit 6 = value and bit 5 set. */
void wlan_beacon_tmpl_mark_update(wlan_vdev *vdev, uint32_t what, uint32_t value);
/* A Basic Multi-Link element (id, length, ...): with length at least 2 and
 * presence bit 0x20 in byte 3, value goes to byte 12, or to byte 13 with
 * presence bit 0x10 as well, when the element is that long. */
void wlan_ml_set_bpcc(uint8_t *element, uint32_t value);

/* ---- completion and diagnostics (wlan_beacon_tx_offload_compl.cpp) ------------------- */

/* Transmit status of a completed frame as the transmit path reports it. */
struct wlan_bcn_tx_status {
    uint64_t tsf;      /* completion TSF */
    uint32_t err;      /* error status, 0 success */
    uint32_t attempts; /* bits 1 to 6 of the attempt word */
    uint32_t flush;    /* flush code */
};

/* Completion codes kept in last_cmpl and reported in event 0x7004. */
#define WLAN_BCN_CMPL_OK 1u
#define WLAN_BCN_CMPL_FAIL 2u
#define WLAN_BCN_CMPL_STATUS3 3u

/* The beacon buffer's completion: code 1 for status 0, 3 for 3, else 2. */
void wlan_beacon_tx_completion_handler(wlan_vdev *vdev, kbf *frame, uint32_t status, const wlan_bcn_tx_status *ts);
/* Calls cb(WAL vdev, status) for every active vdev of the 64-bit map,
 * lowest id first. */
void wlan_beacon_notify_nontx_vdevs(uint64_t map, uint32_t status, void (*cb)(wal_vdev *, uint32_t));

#define WLAN_BCN_DIAG_RING 8u
struct wlan_bcn_diag_ent {
    uint64_t time_ms;
    uint16_t seq;
    uint8_t code;
    uint8_t pending;
    uint8_t released;
    uint8_t vdev_id;
    uint8_t pad[2];
};
/* The ring and its next write index. */
const wlan_bcn_diag_ent *wlan_bcn_diag_ring(uint32_t *next_idx);

/* The WAL vdev's beacon diagnostics the completion keeps. */
#define WLAN_BCN_DIAG_F_AFTER_FAIL 0x1u /* log successes after failures */
#define WLAN_BCN_DIAG_F_EVERY 0x2u      /* log every beacon */
struct wlan_bcn_vdev_diag {
    uint8_t mode;
    uint8_t last_err;
    uint8_t last_flush;
    uint8_t pad;
    uint16_t last_ok_seq;
    uint16_t consec_fail;
    uint64_t last_ok_tsf;
    uint64_t last_ok_ms;
};
/* The vdev's diagnostics (null outside the table). */
wlan_bcn_vdev_diag *wlan_bcn_vdev_diag_get(const wlan_vdev *vdev);

/* ---- probe responses (wlan_beacon_tx_offload_prb.cpp) --------------------------------- */

struct offldmgr_rxbuf;

/* The offload manager's non-data name id of the probe-request offload. */
#define WLAN_PRB_OFFLD_NAME_ID 7u
/* Results of wlan_probe_req_offload. */
#define WLAN_PRB_REQ_NOT_PROBE 0u
#define WLAN_PRB_REQ_DONE 1u
#define WLAN_PRB_REQ_TO_HOST 2u

/* The probe-request offload, the offload manager's non-data handler (arg:
 * the device) for a received frame: 0 not a probe request (or the
 * probe-response stop switch is set), 1 answered or nothing to answer, 2
 * the host must answer. */
uint32_t wlan_probe_req_offload(void *dev, wlan_peer *peer, offldmgr_rxbuf *buf);
/* One probe response from the context's template to dest (a discovery
 * response goes as kind 18): 0 handed to the MAC (pending count + 1), -1
 * nothing sent. */
int32_t wlan_wow_probe_resp_send(bcn_ctxt *c, const uint8_t dest[6], uint32_t is_discovery);
/* The completion of a probe response: the counts, the status event 0x7005
 * the template asked for, the release of a context that waited, and the
 * buffer freed. */
void wlan_wow_probe_resp_tx_comp(wlan_vdev *vdev, kbf *frame, uint32_t status);

/* ---- RNR refresh (wlan_beacon_tx_offload_rnr.cpp) ------------------------------------- */

/* Refreshes the Reduced Neighbor Report elements of template slot `slot`
 * in place: the TBTT offsets (slot flag bit 2) and the MLD parameters
 * (slot flag bit 3). */
void wlan_beacon_rnr_refresh(wlan_vdev *vdev, uint32_t slot);
/* What the refresh hands wlan_rnr_parse as its context. */
struct rnr_walk {
    wlan_vdev *vdev;
    bcn_ctxt *c;
    bool unsettled; /* an offset could not be settled: try again before the next beacon */
};
struct wlan_rnr_record;
/* wlan_rnr_parse's callback of the refresh (ctx: the rnr_walk): writes the
 * TBTT offset of a field whose BSSID is an active access point of this
 * device on the field's channel; always 1 (the walk goes on). */
uint32_t wlan_beacon_rnr_tbtt_cb(void *ctx, const uint8_t *neighbor_info, uint32_t index,
                                 const wlan_rnr_record *record);
/* Sets slot flag bit 2 in every slot of every active vdev: the TBTT
 * offsets are computed again before each one's next beacon. */
void wlan_beacon_rnr_mark_all(wlan_ctx *dev);
