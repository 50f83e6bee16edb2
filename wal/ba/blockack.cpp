/*
 * Block-ack sessions: originator and recipient state machines, the Block
 * Ack action-frame parser and completions, and the host's requests.  See
 * blockack.h for who calls what on which thread.
 *
 * Locking: the originator state of a record (tx_st_bmap, retry counts,
 * the negotiation list, addba_req_pend) is written on the scheduler thread
 * only; rx_st_bmap and addba_rsp_pend by the recipient machine in the
 * thread of the completion or host request; the window code and reorder
 * queue on "WLAN RT0".  The soc's BA-allowed word is a plain word.
 */
#include "wal/blockack.h"
#include "wal/blockack_internal.h"
#include "wal/blockack_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_req.h"
#include "types/le_bytes.h"
#include "wal/mlo_blockack.h"
#include "wal/wal_ast.h"
#include "wal/wal_ba.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"

#define BA_LOG_MOD 7u
#define BA_LOG_INFO 3u
#define BA_LOG_ERR 1u

namespace {

/* ---- module state --------------------------------------------------------------------------- */

ba_peer_handle *g_pool;
// Stays 0 when the pool was not allocated, so the loops over g_pool end at once and
// wal_ba_peer_attach finds no record to hand out.
uint32_t g_pool_n;
// Index from sw_peer_id to pool record. An id can pass to another peer, so readers go through
// wal_ba_peer_handle, which also compares the peer pointer.
ba_peer_handle *g_by_id[WAL_PEER_MAX_SW_PEER_ID];
tx_sm_ctxt g_ctxts[WAL_BA_SOC_CTXTS];
uint8_t g_ctxt_used[WAL_BA_SOC_CTXTS];
// Gate for new originator setups on the whole soc. send_addba_req clears it when a request cannot
// be queued; a frame completion, a peer's retry timeout, a soc attach or a state reset opens it
// again.
volatile uint32_t g_ba_allowed = 1;
wal_ba_sender_t g_sender;
wal_ba_bar_sender_t g_bar_sender;
wal_ba_vdev_cfg g_vdev_cfg[WAL_BA_VDEVS];
// The values are positional, so their order must follow the fields of wal_ba_global_cfg.
// wal_ba_soc_attach does not touch this record, so settings outlive a new attach.
wal_ba_global_cfg g_global = {0x08, 1, 0, 0, 1024, 0, 0, 0};
wal_ba_stats g_stats;
uint32_t g_no_handle_per_mac[WAL_SOC_MAX_PDEVS];
// TIDs, one mask per MAC, that wal_ba_start may mark for A-MSDU while the peer is in manual mode
// and no session is negotiated.
uint32_t g_manual_tids[WAL_SOC_MAX_PDEVS];

uint32_t mfp(const qcache_peer *q) { return q != nullptr && (q->type_flags & QPEER_T_MFP) ? 1u : 0u; }

// Each TID owns four bits of the 64-bit word: TID 3 is bits 12 to 15, so a word of 0x5000 gives
// state 5 for it.
uint32_t tx_state(const ba_peer_handle *ba, uint32_t tid) { return (uint32_t)(ba->tx_st_bmap >> (4 * tid)) & 0xFu; }
void set_tx_state(ba_peer_handle *ba, uint32_t tid, uint32_t st)
{
    // The mask is a 64-bit constant because TID 8 and above shift by 32 or more. Clearing the
    // field before the OR keeps old state bits from mixing with the new ones.
    ba->tx_st_bmap = (ba->tx_st_bmap & ~(0xFull << (4 * tid))) | (uint64_t)(st & 0xFu) << (4 * tid);
}
// Two bits per TID, so a count runs from 0 to 3. Whoever adds one checks for less than 3 first,
// since 3 + 1 would be stored as 0 and the peer would get a fresh set of attempts.
uint32_t retries(const ba_peer_handle *ba, uint32_t tid) { return (ba->retry_cnt >> (2 * tid)) & 3u; }
void set_retries(ba_peer_handle *ba, uint32_t tid, uint32_t n)
{
    ba->retry_cnt = (ba->retry_cnt & ~(3u << (2 * tid))) | (n & 3u) << (2 * tid);
}

// Null for a null peer, a peer without vdev or a vdev id beyond the table; callers then fall back
// to fixed defaults such as 3 attempts or 100 ms.
wal_ba_vdev_cfg *vcfg(const wal_peer *peer) { return peer != nullptr ? wal_ba_vdev_cfg_get(peer->vdev) : nullptr; }

// The one thread on which a peer's originator machine runs. wal_ba_tx_sm_event compares the
// current thread with it and posts the event when they differ. Without a pdev the first scheduler
// thread stands in.
uint32_t sched_thread_id(const wal_peer *peer)
{
    return peer != nullptr && peer->pdev != nullptr ? wal_pdev_peer_thread_id(peer->pdev, 1) : WLAN_THREAD_ID_SCHED0;
}

/* Timers of the machine live on the scheduler thread's list. */
void arm_ms(cmnos_timer *t, uint32_t ms)
{
    (void)cmnos_timer_disarm(t);
    // The product is formed in 64 bits, so a long delay does not overflow: 3000 ms becomes
    // 3000000. The disarm before it makes a second call replace the earlier deadline.
    cmnos_timer_arm(t, (uint64_t)ms * 1000u, 0);
}

// Null means that the TID has no negotiation in progress, or that its context was already given
// back; ctxt_free accepts that null.
tx_sm_ctxt *ctxt_find(ba_peer_handle *ba, uint32_t tid)
{
    for (tx_sm_ctxt *c = ba->neg_head; c != nullptr; c = c->next)
        if (c->tid == tid)
            return c;
    return nullptr;
}

void rsp_timeout(cmnos_timer *timer, uint32_t arg);
void unblock_timeout(cmnos_timer *timer, uint32_t arg);

// Takes the first free slot of the pool that all peers of the soc share and appends it to this
// peer's list. Null when the pool is used up; start_negotiation then leaves the TID IDLE, so a
// later START tries again.
tx_sm_ctxt *ctxt_alloc(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    for (uint32_t i = 0; i < WAL_BA_SOC_CTXTS; i++) {
        if (g_ctxt_used[i])
            continue;
        g_ctxt_used[i] = 1;
        tx_sm_ctxt *c = &g_ctxts[i];
        // The zeroed next pointer ends the list once this context is linked in at the tail, and
        // the zeroed flags say that no request was sent yet.
        memset(c, 0, sizeof(*c));
        c->tid = (uint8_t)tid;
        c->peer = peer;
        // Both timers carry the context's address as a 32-bit word. Their handlers cast it back
        // and ask ctxt_live before reading the context.
        plat_timer_init(&c->rsp_timer, rsp_timeout, ba_w(c));
        plat_timer_init(&c->unblock_timer, unblock_timeout, ba_w(c));
        *ba->neg_tail = c;
        ba->neg_tail = &c->next;
        return c;
    }
    return nullptr;
}

// Unlinks a context, stops its timers and returns its slot. Walking by the address of the link
// lets the head be removed like any other entry.
void ctxt_free(ba_peer_handle *ba, tx_sm_ctxt *c)
{
    if (c == nullptr)
        return;
    tx_sm_ctxt **pp = &ba->neg_head;
    while (*pp != nullptr && *pp != c)
        pp = &(*pp)->next;
    if (*pp == c) {
        *pp = c->next;
        // When the last entry goes, the tail must fall back to the link that pointed to it;
        // otherwise the next ctxt_alloc would write through a context that is no longer on the
        // list.
        if (ba->neg_tail == &c->next)
            ba->neg_tail = pp;
    }
    (void)cmnos_timer_disarm(&c->rsp_timer);
    (void)cmnos_timer_disarm(&c->unblock_timer);
    const uint32_t i = (uint32_t)(c - g_ctxts);
    if (i < WAL_BA_SOC_CTXTS)
        g_ctxt_used[i] = 0;
}

// Checks that the pointer lies inside the pool and that its slot is taken, without reading the
// context itself. A timer that fires after the release is turned away here.
bool ctxt_live(const tx_sm_ctxt *c)
{
    const uint32_t i = (uint32_t)(c - g_ctxts);
    return c >= g_ctxts && i < WAL_BA_SOC_CTXTS && g_ctxt_used[i] != 0;
}

void pause_cb(const wal_tx_pause_rsp *rsp);
void frame_complete(ba_peer_handle *ba, qcache_peer *q, wal_peer *peer, wal_ba_frame *frame, uint32_t status);

// Stops transmission on one TID. The answer comes through pause_cb, with the peer's address as
// argument, and turns into a PAUSED event; the state that waits for it has to be set before this
// call.
void block_tid(wal_peer *peer, uint32_t tid)
{
    (void)wal_ml_peer_tx_block(peer, WAL_BA_MODULE_ID, 1u << tid, 0, pause_cb, ba_w(peer));
}

void unblock_tid(wal_peer *peer, uint32_t tid)
{
    (void)wal_ml_peer_tx_unblock(peer, WAL_BA_MODULE_ID, 1u << tid, nullptr, 0);
}

/* End a probe: the BA link monitor's session is not kept. */
void end_probe(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    // Acts only on a type 1 peer and on the TID being probed, so the ordinary teardown and give-up
    // paths can call it for any TID.
    const qcache_peer *q = ba_qp(peer);
    if (q == nullptr || !(q->type_flags & QPEER_T_TYPE1) || ba->probe_tid != tid)
        return;
    wal_tid *t = wal_peer_get_tid(peer, tid);
    // A TID that still holds queued MPDUs is left in place. The probe mark is dropped in both
    // cases, which lets the link monitor start another probe.
    if (t != nullptr && t->frq.num_mpdus == 0)
        (void)_ar_wal_peer_free_tid(peer, tid);
    ba->probe_tid = WAL_BA_PROBE_NONE;
}

void count_no_ba(ba_peer_handle *ba)
{
    // Counts setups put off since the last retry timeout, in four bits.
    ba->active_tid_no_ba_setup = (uint8_t)((ba->active_tid_no_ba_setup + 1u) & 0xFu);
    // Only the step from 0 to 1 arms the timer, so further TIDs deferred meanwhile share the
    // running one and do not push its deadline back.
    if (ba->active_tid_no_ba_setup == 1)
        arm_ms(&ba->retry_timer, 1000);
}

/* ---- window and parameters -------------------------------------------------------------------- */

/* The peer's block-ack restriction (TID information 22), 0 without one. */
uint32_t ba_restrict_get(const wal_peer *peer)
{
    uint32_t v = 0;
    // The value is reset on a failed lookup, so whatever the call may have left in it is not taken
    // for a restriction.
    if (wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_BA_RESTRICT, &v) != WAL_KEY_OK)
        v = 0;
    return v;
}

uint32_t pdev_mhz(const wal_peer *peer)
{
    return peer->vdev != nullptr && peer->vdev->pdev != nullptr ? peer->vdev->pdev->cur_chan.mhz : 0u;
}

// The caller only asks whether the result is above 1, so 0 (no such access category) and 1 both
// mean that no A-MSDU is offered.
uint32_t amsdu_count(const wal_peer *peer, const wal_ba_vdev_cfg *v, uint32_t tid)
{
    const uint32_t ac = ba_tid_ac(tid);
    uint32_t n = ac < 4 ? v->amsdu_ac[ac] : 0u;
    if ((g_global.flags & WAL_BA_GF_PEER_AMSDU) && (peer->flags & 0x60u) == 0)
        n = 1;
    return n;
}

}  // namespace

// Works out the window to offer in steps: a start value from the channel, an override for some
// multi-link peers, then a limit by the peer's generation. An EHT peer on 5180 MHz with the 512
// flag set gets min(512, 1024) = 512, and on 2437 MHz min(512, 256) = 256. Without peer cache or
// vdev settings the answer is 64.
uint32_t wal_get_configured_ba_size(wal_peer *peer, uint32_t q22)
{
    const qcache_peer *q = ba_qp(peer);
    const wal_ba_vdev_cfg *v = vcfg(peer);
    if (q == nullptr || v == nullptr)
        return 64;
    // An unknown channel reads as 0 MHz and therefore starts from 256.
    uint32_t win = pdev_mhz(peer) > 2999 ? 1024u : 256u;
    if (ba_is_ml(q) && (q->ml_peer->flags & (1u << 1)))
        win = g_global.override_win;
    // A non-zero he_switch lets he_value decide for all vdevs; otherwise the vdev's own 256 flag
    // does. wal_ba_vdev_attach clears that flag, so it has to be set after the attach.
    const uint32_t he_on = g_global.he_switch != 0 ? g_global.he_value : ((v->flags & WAL_BA_VF_WIN256) != 0);
    if (q->type_flags & QPEER_T_EHT) {
        // The flags are tested from the largest window down, so with several set the largest
        // counts. With none set the limit equals the start value and nothing is cut.
        const uint32_t cap = (v->flags & WAL_BA_VF_WIN1024)  ? 1024u
                             : (v->flags & WAL_BA_VF_WIN512) ? 512u
                             : (v->flags & WAL_BA_VF_WIN256) ? 256u
                             : (v->flags & WAL_BA_VF_WIN64)  ? 64u
                                                             : win;
        win = cap < win ? cap : win;
    } else if ((q->type_flags & QPEER_T_HE) && he_on) {
        win = 256;
    } else {
        // This branch also takes HE peers for which HE windows are off. The attach default of 1024
        // comes out as 64 here, or 32 when the peer has a restriction.
        const uint32_t cap = q22 != 0 ? 32u : 64u;
        win = v->window < cap ? v->window : cap;
    }
    // Only override_win can exceed 1024 at this point; the other values are limited above.
    if (win > 1024)
        win = 1024;
    if (g_global.log_on)
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "send_addba_req: after wal_get_configured_ba_size %d", win);
    return win;
}

// Hands an action frame to the registered sender with wal_ba_action_tx_complete as its completion.
// A result of 0 means that nothing was queued and no completion will follow, so the caller has to
// undo its own state. The peer must not be null.
uint32_t wal_ba_send(wal_peer *peer, uint32_t action, uint32_t token, const uint16_t *params)
{
    qcache_peer *q = ba_qp(peer);
    if (g_sender == nullptr || peer->vdev == nullptr || q == nullptr)
        return 0;
    wal_ba_tx_cmpl c = {q, wal_ba_action_tx_complete, {0, 0, 0}};
    return g_sender(peer, 0, action, token, params, &c);
}

namespace {

/* ---- originator machine steps ------------------------------------------------------------------ */

void give_up(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, uint32_t ev, uint32_t status);

// Parks the TID after a refusal or too many failures, and lets its traffic go on without block
// ack. Status 1 waits 3000 ms and status 0 waits 1000 ms before wal_ba_event_retry_timeout tries
// again; higher values arm no timer.
void hold_off(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, uint32_t status)
{
    set_tx_state(ba, tid, WAL_BA_TX_HELD_OFF);
    const qcache_peer *q = ba_qp(peer);
    if (status <= 1 && !(q != nullptr && (q->qpeer_flags & QPEER_F_MIGRATING))) {
        // The peer has a single retry timer, so arming it here moves the deadline for every TID of
        // the peer that is waiting on it.
        arm_ms(&ba->retry_timer, status == 1 ? 3000u : 1000u);
    } else if (status <= 1) {
        // A migrating peer gets no timer; the TID goes back to IDLE, where the next START is
        // accepted.
        set_tx_state(ba, tid, WAL_BA_TX_IDLE);
    }
    unblock_tid(peer, tid);
}

// Ends a negotiation that did not lead to a session. A refusal (FAILURE with status 1) is held off
// at once, whatever the count. With a limit of 3, the first two timeouts return the TID to IDLE
// and the third, with the count at 3, holds it off for 1000 ms.
void give_up(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, uint32_t ev, uint32_t status)
{
    // Freeing the context first also stops its response timer, so no late timeout reaches the
    // TID's next negotiation.
    ctxt_free(ba, ctxt_find(ba, tid));
    end_probe(ba, peer, tid);
    const wal_ba_vdev_cfg *v = vcfg(peer);
    const uint32_t max = v != nullptr ? v->max_attempts : 3u;
    if (ev == WAL_BA_TX_EV_FAILURE && status == 1) {
        hold_off(ba, peer, tid, 1);
    } else if (retries(ba, tid) >= max) {
        hold_off(ba, peer, tid, status);
    } else {
        set_tx_state(ba, tid, WAL_BA_TX_IDLE);
        unblock_tid(peer, tid);
    }
}

// Opens a negotiation by pausing the TID; the request itself goes out on the PAUSED event. The
// early returns leave the TID IDLE, except for the closed soc gate, which defers it until the
// retry timer.
void start_negotiation(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    const qcache_peer *q = ba_qp(peer);
    if (!ba_aggr(peer) || !ba_qos_en(q) || ba_conn_st(q) != 2) {
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: return from EV_START: peer 0x%x, mac %x, tid %d, aggr %d, qos_en %d, conn_st %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 ba_aggr(peer),
                 ba_qos_en(q),
                 ba_conn_st(q));
        return;
    }
    if (g_ba_allowed == 0) {
        // Once DEFERRED, the TID's events are dropped by wal_ba_tx_sm_event; only the retry
        // timeout moves it on.
        set_tx_state(ba, tid, WAL_BA_TX_DEFERRED);
        count_no_ba(ba);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: defer BA setup: peer 0x%x, mac %x, tid %d, ba->tx_st_bmap 0x%x, active_tid_no_ba_setup %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 (uint32_t)ba->tx_st_bmap,
                 ba->active_tid_no_ba_setup);
        return;
    }
    // An earlier request can still be waiting for its completion although the TID is IDLE again.
    // Completions are matched by TID alone, so a second request now could not be told from the
    // first.
    if (ba->addba_req_pend & (1u << tid)) {
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: ADDBA request pending in frameQ: tid=%d bmap=0x%x",
                 tid,
                 ba->addba_req_pend);
        return;
    }
    if (ctxt_alloc(ba, peer, tid) == nullptr) {
        g_stats.no_ctxt++;
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_ERR,
                 "TX_BA_LOG: alloc context when BA neg in prog: peer 0x%x, mac %x, tid %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid);
        return;
    }
    // Set ahead of block_tid, because PAUSED is accepted only in this state and the answer may be
    // delivered from within the call.
    set_tx_state(ba, tid, WAL_BA_TX_PAUSING);
    wal_tid *t = wal_peer_get_tid(peer, tid);
    // Read before block_tid, as this machine's own block would show up in the same mask.
    const bool blocked = t != nullptr && (wal_peer_tids_blocked_mask(peer->tid_head, 1u << tid) & (1u << tid)) != 0;
    const bool now = blocked && wal_peer_tid_ba_check(peer, tid) == 0 && !ba_is_ml(q);
    block_tid(peer, tid);
    // A TID that was already blocked and idle counts as paused right away. The state is checked
    // again so that a pause answer which already moved the machine on is not followed by a second
    // PAUSED.
    if (now && tx_state(ba, tid) == WAL_BA_TX_PAUSING) {
        wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_PAUSED, 0};
        wal_ba_tx_sm_event(peer, tid, &e);
    }
}

// Builds and queues the ADDBA request while the TID is blocked. If the frame is queued the TID
// waits in REQ_QUEUED; otherwise the context is freed, the TID is deferred and the soc gate
// closes.
void send_addba_req(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    tx_sm_ctxt *c = ctxt_find(ba, tid);
    if (c == nullptr) {
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_ERR,
                 "TX_BA_LOG: tx_sm_ctxt NULL: peer 0x%x, mac %x, tid %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid);
        return;
    }
    // Kept in the context because session_up must set up the session with the same starting number
    // that the request announced.
    c->ssn = (uint16_t)(wal_tx_tid_ba_ssn_get(wal_peer_get_tid(peer, tid)) & WAL_TID_SN_MASK);
    const wal_ba_vdev_cfg *v = vcfg(peer);
    const qcache_peer *q = ba_qp(peer);
    uint32_t queued = 0;
    if (v != nullptr && q != nullptr && g_sender != nullptr) {
        const uint32_t q22 = ba_restrict_get(peer);
        // A-MSDU is offered only if the access category allows more than one, the vdev supports
        // it, the global permission is set and the peer has no restriction.
        uint32_t amsdu =
            amsdu_count(peer, v, tid) > 1 && (v->amsdu_supported & 1u) && g_global.amsdu_perm != 0 && q22 == 0 ? 1u
                                                                                                               : 0u;
        if ((g_global.flags & WAL_BA_GF_ML_NO_AMSDU) && ba_is_ml(q) &&
            ((q->type_flags >> QPEER_T_ML_MODE_SHIFT) & 3u) == 2)
            amsdu = 0;
        const uint32_t win = wal_get_configured_ba_size(peer, q22);
        // Parameter set: bit 0 A-MSDU, bit 1 immediate policy, bits 2 to 5 TID, bits 6 to 15
        // window. TID 5 with window 256 and A-MSDU gives 1 + 2 + 20 + 16384 = 0x4017.
        const uint16_t param = (uint16_t)(amsdu | 1u << 1 | tid << 2 | (win & 0x3FFu) << 6);
        uint16_t ext = 0;
        if (q->type_flags & QPEER_T_HE)
            ext = 0x0101;
        // 1024 does not fit the ten-bit field, which then reads 0; bit 10 of the window travels in
        // bits 5 to 7 of the extension instead. The word becomes 0x0121, and 1 << 10 restores
        // 1024.
        if (win >= 1024)
            ext = (uint16_t)(0x0100u | 0x01u | ((win >> 10) & 1u) << 5);
        // Remembers the offer for session_up: bit 0 A-MSDU, bits 1 to 10 the low part of the
        // window, bits 12 to 14 the part above 1023. A window of 1024 is stored as 0x1000.
        c->flags = (uint16_t)((c->flags & WAL_BA_CTX_F_SENT) | amsdu | (win & 0x3FFu) << 1 | ((win >> 10) & 7u) << 12);
        // The starting sequence number sits above a four-bit fragment number, so 100 is sent as
        // 0x0640.
        const uint16_t params[3] = {param, (uint16_t)(c->ssn << 4), ext};
        queued = wal_ba_send(peer, WAL_BA_ACTION_ADDBA_REQ, 1, params);
    }
    if (queued != 0) {
        // Cleared by frame_complete or a migration; until then start_negotiation refuses another
        // request for this TID.
        ba->addba_req_pend |= (uint16_t)(1u << tid);
        if (ba->active_tid_no_ba_setup != 0)
            ba->active_tid_no_ba_setup--;
        set_tx_state(ba, tid, WAL_BA_TX_REQ_QUEUED);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: addba_req queued: peer 0x%x, mac %x, tid %d, ssn %d, win_sz %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 c->ssn,
                 v != nullptr ? v->window : 0u);
        return;
    }
    // The state is set before the unblock, so that a START caused by traffic that flows again is
    // dropped instead of opening another negotiation at once.
    ctxt_free(ba, c);
    set_tx_state(ba, tid, WAL_BA_TX_DEFERRED);
    unblock_tid(peer, tid);
    ba->active_tid_no_ba_setup = (uint8_t)((ba->active_tid_no_ba_setup + 1u) & 0xFu);
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_ERR,
             "TX_BA_LOG: send_addba_req ERR: peer 0x%x, mac %x, tid %d, ba->tx_st_bmap 0x%x, actv_tid_no_ba %d, "
             "wal_soc %d",
             ba_w(peer),
             ba_mac_word(peer),
             tid,
             (uint32_t)ba->tx_st_bmap,
             ba->active_tid_no_ba_setup,
             g_ba_allowed);
    // Closes the gate after the log line, which therefore shows the value from before. From here
    // on, setups of all peers are deferred until a completion or a retry timeout opens it.
    g_ba_allowed = 0;
    if (ba->active_tid_no_ba_setup == 1)
        arm_ms(&ba->retry_timer, 1000);
}

// Last step of a setup, reached directly from session_up or later from the delay timer: lets
// traffic go, settles a probe and gives the context back.
void finish_setup(tx_sm_ctxt *c)
{
    wal_peer *peer = c->peer;
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    const uint32_t tid = c->tid;
    unblock_tid(peer, tid);
    if (ba != nullptr && ba->probe_tid == tid) {
        wal_ba_vdev_cfg *v = vcfg(peer);
        if (v != nullptr)
            v->probe_done = 1;
        wal_tid *t = wal_peer_get_tid(peer, tid);
        // A probe that met no traffic has done its work and is taken down again; the probe mark
        // then stays until the teardown ends. With MPDUs waiting, the session is kept as an
        // ordinary one.
        if (t != nullptr && t->frq.num_mpdus == 0)
            wal_ba_tx_teardown(peer, tid);
        else
            ba->probe_tid = WAL_BA_PROBE_NONE;
    }
    if (ba != nullptr)
        ctxt_free(ba, c);
}

// Turns the peer's acceptance into a session. The window is the smaller of offer and answer: 256
// offered and 64 accepted gives 64. Without a context there is no offer to compare with, and
// nothing changes.
void session_up(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *e)
{
    tx_sm_ctxt *c = ctxt_find(ba, tid);
    if (c == nullptr)
        return;
    // Reverses the packing of send_addba_req: stored flags of 0x1000 give 0 + 1024 * 1 = 1024.
    const uint32_t offered = ((c->flags >> 1) & 0x3FFu) + 1024u * ((c->flags >> 12) & 7u);
    // A-MSDU is used only when both the request and the response carried it.
    const uint32_t amsdu = (c->flags & WAL_BA_CTX_F_AMSDU) ? (e->w1 & 0xFFu) & 1u : 0u;
    const uint32_t theirs = e->w0;
    const uint32_t win = theirs < offered ? theirs : offered;
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_INFO,
             "TX_BA_LOG send WAL_BA_TX_SM_EV_SUCCESS buffersize %d ext_buffersize %d",
             theirs & 0x3FFu,
             theirs >> 10);
    wal_ml_ba_tx_send_setup_block_ack(peer, tid, c->ssn, win, 1, amsdu);
    set_tx_state(ba, tid, WAL_BA_TX_ESTABLISHED);
    // Bit 0 switches the delay on and the other bits are milliseconds: a setting of 101 means on
    // with 50 ms.
    const uint32_t delayed = g_global.delayed_unblock & 1u;
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_INFO,
             "TX_BA_LOG: Tx BA setup complete: peer 0x%x, mac %x, tid %d, win_sz %d, amsdu_sup %d, delayed unblock %d",
             ba_w(peer),
             ba_mac_word(peer),
             tid,
             win,
             amsdu,
             delayed);
    if (delayed) {
        const uint32_t ms = g_global.delayed_unblock >> 1;
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG:delay post BA timer started: peer 0x%x tid %d thread_id %d unblock delay %dms",
                 ba_w(peer),
                 tid,
                 cmnos_thread_get_current_id(),
                 ms);
        // The context stays allocated and the TID blocked until this timer fires. A response timer
        // still running may fire meanwhile; its FAILURE event is ignored in ESTABLISHED.
        arm_ms(&c->unblock_timer, ms);
        return;
    }
    finish_setup(c);
}

void unblock_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    tx_sm_ctxt *c = (tx_sm_ctxt *)(uintptr_t)arg;
    if (!ctxt_live(c))
        return;
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_INFO,
             "TX_BA_LOG: delay post BA timer complete peer 0x%x tid %d thread %d",
             ba_w(c->peer),
             c->tid,
             cmnos_thread_get_current_id());
    finish_setup(c);
}

// No response arrived in time. Also called directly by wal_ba_peer_migrate, to fail a negotiation
// without waiting for the timer.
void rsp_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    tx_sm_ctxt *c = (tx_sm_ctxt *)(uintptr_t)arg;
    if (!ctxt_live(c))
        return;
    // Without the flag, a migration that follows does not fail the same wait a second time.
    c->flags = (uint16_t)(c->flags & ~WAL_BA_CTX_F_SENT);
    // The 0 in w0 marks a timeout, which counts as an attempt; 1 would be a refusal and 2 a
    // response with the wrong protection.
    wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_FAILURE, 0};
    wal_ba_tx_sm_event(c->peer, c->tid, &e);
}

// Removes an established originator session. With nothing outstanding on a peer that is not
// multi-link, this happens at once and no block is needed. Otherwise the TID is paused first, and
// the PAUSED event in TEARING_DOWN does the rest.
void tear_down(ba_peer_handle *ba, wal_peer *peer, uint32_t tid)
{
    // Set before block_tid for the same reason as in start_negotiation: the pause answer is only
    // of use in this state.
    set_tx_state(ba, tid, WAL_BA_TX_TEARING_DOWN);
    const qcache_peer *q = ba_qp(peer);
    if (!ba_is_ml(q) && wal_peer_tid_ba_check(peer, tid) == 0) {
        wal_ml_ba_tx_send_setup_block_ack(peer, tid, 0, 2, 0, 0);
        end_probe(ba, peer, tid);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: BA_NOT_SETUP state: peer 0x%x, mac %x, tid %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid);
        set_tx_state(ba, tid, WAL_BA_TX_IDLE);
        return;
    }
    wal_tid_state_update_locked(peer, 1u << tid);
    block_tid(peer, tid);
}

void reset_tid(ba_peer_handle *ba, uint32_t tid)
{
    set_tx_state(ba, tid, WAL_BA_TX_IDLE);
    set_retries(ba, tid, 0);
}

// The originator machine proper. Runs on the peer's scheduler thread; an event that the current
// state does not name is dropped without effect.
void tx_sm_run(ba_peer_handle *ba, wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *e)
{
    const uint32_t st = tx_state(ba, tid);
    const uint32_t ev = e->id;
    // The low byte means something different for each event: the reason for FAILURE, the kind of
    // frame for SENT (bit 0 request, bit 1 DELBA), and for TEARDOWN whether this side asked (bit 0
    // set) or the peer did.
    const uint32_t b0 = e->w0 & 0xFFu;
    if (g_global.log_on)
        WLAN_LOG(
            BA_LOG_MOD, BA_LOG_INFO, "BA_TX_SM: peerid=%d tid_num=%d state=%d event=%d", peer->sw_peer_id, tid, st, ev);
    switch (st) {
    case WAL_BA_TX_IDLE:
        if (ev == WAL_BA_TX_EV_START)
            start_negotiation(ba, peer, tid);
        return;
    case WAL_BA_TX_PAUSING:
        if (ev == WAL_BA_TX_EV_PAUSED)
            send_addba_req(ba, peer, tid);
        return;
    case WAL_BA_TX_REQ_QUEUED:
        if (ev == WAL_BA_TX_EV_REQ_NOT_SENT || ev == WAL_BA_TX_EV_TEARDOWN) {
            /* A request the peer never acknowledged (its completion's
             * status in w1; a migration's is not the peer's doing) is a
             * failed attempt: a peer that does not answer is held off
             * after the limit instead of being asked at every frame. */
            if (ev == WAL_BA_TX_EV_REQ_NOT_SENT && e->w1 != 0 && e->w1 != WAL_BA_TX_STATUS_MIGRATED &&
                retries(ba, tid) < 3)
                set_retries(ba, tid, retries(ba, tid) + 1);
            give_up(ba, peer, tid, ev, 0);
        } else if (ev == WAL_BA_TX_EV_SUCCESS) {
            session_up(ba, peer, tid, e);
        } else if (ev == WAL_BA_TX_EV_FAILURE) {
            // A refusal leaves the retry count alone, since give_up holds the TID off for 3000 ms
            // whatever the count is.
            if (b0 == 1) {
                give_up(ba, peer, tid, ev, 1);
                return;
            }
            if (retries(ba, tid) < 3)
                set_retries(ba, tid, retries(ba, tid) + 1);
            // The DELBA tells the peer to drop the session it believes it has. The TID stays in
            // REQ_QUEUED with its context, so a running response timer still closes the
            // negotiation.
            if (b0 == 2)
                wal_ba_send_delba(peer, tid, 1, WAL_BA_STATUS_DECLINED);
            else
                give_up(ba, peer, tid, ev, b0);
        } else if (ev == WAL_BA_TX_EV_SENT && (b0 & 1u)) {
            // The wait for the response starts when the request was acknowledged, not when it was
            // queued, so time spent in the queue does not use up the timeout.
            tx_sm_ctxt *c = ctxt_find(ba, tid);
            const wal_ba_vdev_cfg *v = vcfg(peer);
            if (c == nullptr)
                return;
            const uint32_t ms = v != nullptr ? v->resp_timeout_ms : 100u;
            arm_ms(&c->rsp_timer, ms);
            c->flags |= WAL_BA_CTX_F_SENT;
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "TX_BA_LOG: addba_req Tx success: peer 0x%x, mac %x, tid %d, resp timeout %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid,
                     ms);
        }
        return;
    // START is ignored here, which is what keeps traffic from asking the peer again. Besides the
    // retry timeout, a migration or a DELBA from the peer releases the TID and clears its count; a
    // local teardown does not.
    case WAL_BA_TX_HELD_OFF: {
        const qcache_peer *q = ba_qp(peer);
        if (ev == WAL_BA_TX_EV_REQ_NOT_SENT && q != nullptr && (q->qpeer_flags & QPEER_F_MIGRATING))
            reset_tid(ba, tid);
        else if (ev == WAL_BA_TX_EV_TEARDOWN && !(b0 & 1u))
            reset_tid(ba, tid);
        return;
    }
    case WAL_BA_TX_ESTABLISHED:
        if (ev == WAL_BA_TX_EV_TEARDOWN) {
            // A local teardown first sends the DELBA and remains ESTABLISHED; the session goes
            // when that frame is reported sent. A DELBA from the peer needs no answer, so the
            // session is removed directly.
            if (b0 & 1u)
                wal_ba_send_delba(peer, tid, 1, e->w1);
            else
                tear_down(ba, peer, tid);
        } else if (ev == WAL_BA_TX_EV_SENT && (b0 & 2u)) {
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "TX_BA_LOG: delba sent. tearing down session: peer 0x%x, mac %x, tid %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid);
            tear_down(ba, peer, tid);
        }
        return;
    case WAL_BA_TX_TEARING_DOWN:
        if (ev == WAL_BA_TX_EV_PAUSED) {
            // The session is removed while the TID is paused and traffic is released afterwards,
            // so no frame goes out under a session that is half gone.
            wal_ml_ba_tx_send_setup_block_ack(peer, tid, 0, 2, 0, 0);
            set_tx_state(ba, tid, WAL_BA_TX_IDLE);
            unblock_tid(peer, tid);
            end_probe(ba, peer, tid);
        }
        return;
    default: return;
    }
}

/* The block completion of module 12: PAUSED for each TID it blocked. */
void pause_cb(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr)
        return;
    wal_peer *peer = (wal_peer *)(uintptr_t)rsp->cb_arg;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)rsp->u.peer.sw_peer_id);
    // The peer may have gone, or its id may belong to another one, since the block was asked for;
    // such an answer is dropped.
    if (q == nullptr || q->peer != peer || peer == nullptr)
        return;
    // For a multi-link peer the answer can arrive on another thread. The whole record is copied
    // into a message, and wal_ba_ml_pause_msg calls this function again on the scheduler thread.
    // If no message can be reserved, the answer is lost.
    if (ba_is_ml(q) && cmnos_thread_get_current_id() != sched_thread_id(peer)) {
        cmnos_thread_blk *t = cmnos_thread_get_by_id(sched_thread_id(peer));
        void *m = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_BA_ML_PAUSE_MSG_ID, sizeof(*rsp)) : nullptr;
        if (m != nullptr) {
            memcpy(m, rsp, sizeof(*rsp));
            cmnos_thread_msg_post(t);
        }
        return;
    }
    if (rsp->rsp_id != WAL_TX_PAUSE_RSP_PEER_BLOCK || rsp->u.peer.tids_on == 0)
        return;
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        // The TID number is held in bits 5 to 9 of tid_info.
        const uint32_t tid = (t->tid_info >> 5) & 0x1Fu;
        if (tid < WAL_BA_MAX_TIDS && (rsp->u.peer.tids_on & (1u << tid))) {
            wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_PAUSED, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
        }
    }
}

}  // namespace

/* ---- registry -------------------------------------------------------------------------------------- */

ba_peer_handle *wal_ba_peer_handle(const wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return nullptr;
    ba_peer_handle *ba = g_by_id[peer->sw_peer_id];
    // The comparison turns away a peer object whose id now belongs to another peer's record.
    return ba != nullptr && ba->peer == peer ? ba : nullptr;
}

wal_ba_vdev_cfg *wal_ba_vdev_cfg_get(const wal_vdev *vdev)
{
    return vdev != nullptr && vdev->vdev_id < WAL_BA_VDEVS ? &g_vdev_cfg[vdev->vdev_id] : nullptr;
}

wal_ba_global_cfg *wal_ba_global_cfg_get(void) { return &g_global; }
wal_ba_stats *wal_ba_stats_get(void) { return &g_stats; }
// With no sender registered, send_addba_req takes its failure path: the TID is deferred and the
// soc gate closes.
void wal_ba_sender_register(wal_ba_sender_t sender) { g_sender = sender; }
uint32_t wal_ba_sender_registered(void) { return g_sender != nullptr ? 1u : 0u; }
void wal_ba_bar_sender_register(wal_ba_bar_sender_t sender) { g_bar_sender = sender; }
void wal_ba_manual_tids_set(uint32_t mac_id, uint32_t tid_mask)
{
    if (mac_id < WAL_SOC_MAX_PDEVS)
        g_manual_tids[mac_id] = tid_mask;
}
uint32_t wal_ba_allowed(void) { return g_ba_allowed; }

// Starts with empty tables and a pool for the given number of peers. Zero peers or a failed
// allocation leaves the pool empty, and wal_ba_peer_attach then returns null for each peer.
void wal_ba_soc_attach(wal_soc *soc, uint32_t peers, uint32_t reserved)
{
    (void)soc, (void)reserved;
    memset(g_by_id, 0, sizeof(g_by_id));
    memset(g_ctxt_used, 0, sizeof(g_ctxt_used));
    memset(g_vdev_cfg, 0, sizeof(g_vdev_cfg));
    g_pool_n = 0;
    g_pool = peers != 0 ? (ba_peer_handle *)wal_alloc_soc_mem(peers * (uint32_t)sizeof(ba_peer_handle)) : nullptr;
    if (g_pool != nullptr) {
        memset(g_pool, 0, peers * sizeof(ba_peer_handle));
        g_pool_n = peers;
    }
    g_ba_allowed = 1;
}

// Returns to the state after an attach but keeps the pool and the vdev settings. Peers are
// detached first, as that needs their contexts and index entries intact.
void wal_ba_soc_state_reset(void)
{
    for (uint32_t i = 0; i < g_pool_n; i++)
        if (g_pool[i].in_use && g_pool[i].peer != nullptr)
            wal_ba_peer_detach(g_pool[i].peer);
    memset(g_ctxt_used, 0, sizeof(g_ctxt_used));
    g_ba_allowed = 1;
}

// Sets a vdev's defaults and subscribes its pdev to peer events. Of the flags only the 256 and 512
// bits are cleared; others set beforehand, such as manual mode, survive.
void wal_ba_vdev_attach(wal_vdev *vdev)
{
    wal_ba_vdev_cfg *v = wal_ba_vdev_cfg_get(vdev);
    if (v == nullptr)
        return;
    v->flags = (uint16_t)(v->flags & ~(WAL_BA_VF_WIN256 | WAL_BA_VF_WIN512));
    v->resp_timeout_ms = 100;
    v->spare = 64;
    v->amsdu_supported = 1;
    v->max_attempts = 3;
    v->window = 1024;
    v->probe_done = 0;
    v->attached = 1;
    v->pdev = vdev->pdev;
    if (vdev->pdev != nullptr)
        (void)wal_pdev_register_event_handler(vdev->pdev, wal_ba_peer_event_hdlr, nullptr, WAL_BA_PEER_EVENTS);
}

void wal_ba_vdev_detach(wal_vdev *vdev)
{
    wal_ba_vdev_cfg *v = wal_ba_vdev_cfg_get(vdev);
    if (v == nullptr)
        return;
    // Wiped before the scan below, so that this vdev does not count itself among the others still
    // using the pdev. The pdev is taken from the vdev, as the copy in the settings is gone.
    memset(v, 0, sizeof(*v));
    wal_pdev *pdev = vdev->pdev;
    if (pdev == nullptr)
        return;
    /* The registration stays (mask 6) while another vdev of the pdev has
     * its settings; the last one returns the record. */
    bool others = false;
    for (uint32_t i = 0; i < WAL_BA_VDEVS; i++)
        if (g_vdev_cfg[i].attached && g_vdev_cfg[i].pdev == pdev)
            others = true;
    if (others)
        (void)wal_pdev_register_event_handler(pdev, wal_ba_peer_event_hdlr, nullptr, 6u);
    else
        (void)wal_pdev_unregister_event_handler(pdev, wal_ba_peer_event_hdlr, nullptr);
}

// Gives the peer a record from the pool, or the one it already has, so a second call does no harm
// to running sessions. Null when the pool is full or the id is out of range.
ba_peer_handle *wal_ba_peer_attach(wal_peer *peer)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return nullptr;
    ba_peer_handle *have = wal_ba_peer_handle(peer);
    if (have != nullptr)
        return have;
    ba_peer_handle *ba = nullptr;
    for (uint32_t i = 0; i < g_pool_n && ba == nullptr; i++)
        if (!g_pool[i].in_use)
            ba = &g_pool[i];
    if (ba == nullptr)
        return nullptr;
    memset(ba, 0, sizeof(*ba));
    ba->in_use = 1;
    ba->peer = peer;
    ba->sw_peer_id = peer->sw_peer_id;
    // An empty list has its tail pointing at its own head; appending writes through the tail, so
    // both must be set before first use.
    ba->neg_tail = &ba->neg_head;
    ba->kbf_tail = &ba->kbf_head;
    ba->probe_tid = WAL_BA_PROBE_NONE;
    const wal_ba_vdev_cfg *v = vcfg(peer);
    // Copied once at attach. After that the peer's own flag counts, which host requests and the
    // link monitor change.
    if (v != nullptr && (v->flags & WAL_BA_VF_MANUAL))
        ba->flags |= WAL_BA_F_MANUAL;
    plat_timer_init(&ba->retry_timer, wal_ba_event_retry_timeout, ba_w(peer));
    // Published last, when the record is complete, because lookups succeed from here on.
    g_by_id[peer->sw_peer_id] = ba;
    return ba;
}

// Silences the peer's originator side ahead of its removal. Takes effect only on the scheduler
// thread, where the timers live; on any other thread it returns without change. The contexts stay
// allocated until wal_ba_peer_detach.
void wal_ba_peer_timers_stop(wal_peer *peer)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || cmnos_thread_get_current_id() != sched_thread_id(peer))
        return;
    // Makes wal_ba_tx_sm_event drop whatever arrives later, so the machine cannot arm a timer
    // again after the stop.
    ba->flags |= WAL_BA_F_LEAVING;
    (void)cmnos_timer_disarm(&ba->retry_timer);
    for (tx_sm_ctxt *c = ba->neg_head; c != nullptr; c = c->next) {
        (void)cmnos_timer_disarm(&c->rsp_timer);
        (void)cmnos_timer_disarm(&c->unblock_timer);
    }
}

void wal_ba_peer_detach(wal_peer *peer)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr)
        return;
    /* Every recipient session of the peer ends with it, an established
     * one or one whose ADDBA response is still on its way: the pdev gets
     * its count back, and a later peer of the same id starts without
     * reorder state. */
    for (uint32_t tid = 0; tid < WAL_BA_MAX_TIDS; tid++) {
        ctxt_free(ba, ctxt_find(ba, tid));
        wal_ba_rx_teardown(peer, tid);
    }
    (void)cmnos_timer_disarm(&ba->retry_timer);
    kora_rmutex_lock(&peer->lock);
    // The frames are only taken off the list, without completion. A completion that comes later
    // finds no handle and returns.
    ba->kbf_head = nullptr;
    ba->kbf_tail = &ba->kbf_head;
    ba->kbf_count = 0;
    kora_rmutex_unlock(&peer->lock);
    g_by_id[peer->sw_peer_id] = nullptr;
    ba->in_use = 0;
    ba->peer = nullptr;
}

void wal_ba_peer_caps_set(wal_peer *peer, uint32_t aggr_on, uint32_t he, uint32_t eht)
{
    qcache_peer *q = ba_qp(peer);
    if (q == nullptr)
        return;
    // The flag byte is changed atomically because other bits in it belong to other code. Switching
    // on sets one bit, switching off clears the whole aggregation mask.
    if (aggr_on)
        __atomic_fetch_or(&peer->flags, (uint8_t)WAL_PEER_F_AGGR, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&peer->flags, (uint8_t)~WAL_PEER_F_AGGR_MASK, __ATOMIC_SEQ_CST);
    qpeer_type_update(q, QPEER_T_HE | QPEER_T_EHT, (he ? QPEER_T_HE : 0u) | (eht ? QPEER_T_EHT : 0u));
    if (q->data != nullptr) {
        // Only the generation bits are replaced; the read, mask and OR below keep the rest of the
        // capability byte.
        const uint8_t gen = (uint8_t)((he ? 0x20u : 0u) | (eht ? WAL_PEER_CAP_EHT : 0u));
        q->data[WAL_PEER_DATA_CAP_OFF] =
            (uint8_t)((q->data[WAL_PEER_DATA_CAP_OFF] & ~(0x20u | WAL_PEER_CAP_EHT)) | gen);
        /* An HE station answers HE Triggers and an EHT station EHT ones:
         * the generation makes the peer a trigger-capable uplink user. */
        const uint8_t trig = (uint8_t)((he ? WAL_PEER_TRIG_CAP_HE : 0u) | (eht ? WAL_PEER_TRIG_CAP_EHT : 0u));
        q->data[WAL_PEER_DATA_TRIG_CAP_OFF] =
            (uint8_t)((q->data[WAL_PEER_DATA_TRIG_CAP_OFF] & ~(WAL_PEER_TRIG_CAP_HE | WAL_PEER_TRIG_CAP_EHT)) | trig);
    }
}

/* ---- originator interface ---------------------------------------------------------------------------- */

void wal_ba_start(wal_peer *peer, uint32_t tid)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr) {
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_ERR,
                 "BA_LOG: ba_peer_handle NULL: peer 0x%x, mac %x, tid %d",
                 ba_w(peer),
                 peer != nullptr ? ba_mac_word(peer) : 0u,
                 tid);
        return;
    }
    const uint32_t manual = ba->flags & WAL_BA_F_MANUAL;
    if (tid <= 16 && !manual) {
        wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_START, 0};
        wal_ba_tx_sm_event(peer, tid, &e);
        return;
    }
    WLAN_LOG(BA_LOG_MOD,
             BA_LOG_INFO,
             "BA_LOG: skipped wal_ba_tx_sm: peer 0x%x, mac %x, tid %d, is data tid %d, addba mode %d",
             ba_w(peer),
             ba_mac_word(peer),
             tid,
             tid <= 16 ? 1u : 0u,
             manual);
    if (!manual)
        return;
    const qcache_peer *q = ba_qp(peer);
    wal_tid *t = wal_peer_get_tid(peer, tid);
    const uint32_t mask =
        peer->pdev != nullptr && peer->pdev->mac_id < WAL_SOC_MAX_PDEVS ? g_manual_tids[peer->pdev->mac_id] : 0u;
    // The check for less than 32 guards the shift. A TID with a session keeps its flags, because
    // A-MSDU was settled there by the negotiation.
    if (tid < 32 && (mask & (1u << tid)) && t != nullptr && ba_aggr(peer) && ba_qos_en(q) && ba_conn_st(q) == 2 &&
        !(t->flags & WAL_TID_F_BA_SESSION))
        __atomic_fetch_or(&t->flags, WAL_TID_F_AMSDU, __ATOMIC_SEQ_CST);
}

// Carries an event to the scheduler thread. The event is copied into the message, so the caller's
// may live on its stack. Without a thread or a free message the event is lost and the state stays
// as it was.
void wal_ba_tx_sm_post(wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *evt)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(sched_thread_id(peer));
    wal_ml_ba_sm_msg m = {peer->sw_peer_id, (uint8_t)tid, 0, *evt};
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_BA_TX_SM_MSG_ID, sizeof(m)) : nullptr;
    if (p == nullptr)
        return;
    memcpy(p, &m, sizeof(m));
    cmnos_thread_msg_post(t);
}

// The single way into the originator machine. Running everything on one thread is what lets the
// state words be updated without a lock.
void wal_ba_tx_sm_event(wal_peer *peer, uint32_t tid, const wal_ba_tx_evt *evt)
{
    if (peer == nullptr || evt == nullptr || tid >= WAL_BA_MAX_TIDS)
        return;
    if (cmnos_thread_get_current_id() != sched_thread_id(peer)) {
        wal_ba_tx_sm_post(peer, tid, evt);
        return;
    }
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr) {
        g_stats.no_handle++;
        const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id : 0u;
        if (mac < WAL_SOC_MAX_PDEVS)
            g_no_handle_per_mac[mac]++;
        WLAN_LOG(BA_LOG_MOD, BA_LOG_ERR, "Error: ba_handle is NULL for wal_peer_id = %d", peer->sw_peer_id);
        return;
    }
    // A deferred TID is waiting for the retry timeout, and a leaving peer must not start anything
    // new.
    if (tx_state(ba, tid) == WAL_BA_TX_DEFERRED || (ba->flags & WAL_BA_F_LEAVING))
        return;
    tx_sm_run(ba, peer, tid, evt);
}

// Ends a session at this side's wish. What follows depends on the state: ESTABLISHED sends a
// DELBA, REQ_QUEUED gives the negotiation up, and PAUSING and HELD_OFF ignore it.
void wal_ba_tx_teardown(wal_peer *peer, uint32_t tid)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || tid >= WAL_BA_MAX_TIDS || tx_state(ba, tid) == WAL_BA_TX_IDLE)
        return;
    wal_ba_tx_evt e = {1, WAL_BA_STATUS_DECLINED, WAL_BA_TX_EV_TEARDOWN, 0};
    wal_ba_tx_sm_event(peer, tid, &e);
}

// A peer without a record, or a TID out of range, counts as idle.
uint32_t wal_ba_tx_idle(const wal_peer *peer, uint32_t tid)
{
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    return ba == nullptr || tid >= WAL_BA_MAX_TIDS || tx_state(ba, tid) == WAL_BA_TX_IDLE ? 1u : 0u;
}

uint32_t wal_ba_tx_state(const wal_peer *peer, uint32_t tid)
{
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    return ba != nullptr && tid < WAL_BA_MAX_TIDS ? tx_state(ba, tid) : 0u;
}

uint32_t wal_ba_retry_count(const wal_peer *peer, uint32_t tid)
{
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    return ba != nullptr && tid < WAL_BA_MAX_TIDS ? retries(ba, tid) : 0u;
}

void wal_ba_send_delba(wal_peer *peer, uint32_t tid, uint32_t initiator, uint32_t reason)
{
    if (peer == nullptr || peer->vdev == nullptr || g_sender == nullptr)
        return;
    // Bit 11 tells whether the sender is the originator and bits 12 to 15 hold the TID: originator
    // with TID 5 gives 0x5800. frame_complete reads the same bits back to pick the machine.
    const uint16_t params[2] = {(uint16_t)((initiator & 1u) << 11 | (tid & 0xFu) << 12), (uint16_t)reason};
    (void)wal_ba_send(peer, WAL_BA_ACTION_DELBA, 0, params);
}

// Gives every held-off or deferred TID of the peer another chance and opens the soc gate. Clearing
// the counter first lets the next deferral arm the timer again.
void wal_ba_event_retry_timeout(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_peer *peer = (wal_peer *)(uintptr_t)arg;
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr)
        return;
    ba->active_tid_no_ba_setup = 0;
    if (g_ba_allowed == 0)
        WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "wal_ba_event_retry_timeout peer:%x", ba_w(peer));
    g_ba_allowed = 1;
    const qcache_peer *q = ba_qp(peer);
    bool start = true;
    // For a multi-link peer, START is raised only if it has a valid anchor link. Otherwise the
    // TIDs just return to IDLE and wait for a later request.
    if (ba_is_ml(q)) {
        start = false;
        for (const wal_ml_link &l : q->ml_peer->links)
            if ((l.link_word & WAL_ML_LINK_VALID) && (l.link_word & WAL_ML_LINK_ANCHOR))
                start = true;
    }
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t tid = (t->tid_info >> 5) & 0x1Fu;
        if (tid >= WAL_BA_MAX_TIDS)
            continue;
        const uint32_t st = tx_state(ba, tid);
        if (st != WAL_BA_TX_HELD_OFF && st != WAL_BA_TX_DEFERRED)
            continue;
        // A held-off TID has used up its attempts and starts counting anew. A deferred one never
        // got its request out, so its count is kept.
        if (st == WAL_BA_TX_HELD_OFF)
            set_retries(ba, tid, 0);
        // Written directly, since an event would be dropped while the TID is still DEFERRED.
        set_tx_state(ba, tid, WAL_BA_TX_IDLE);
        if (start) {
            wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_START, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
        }
    }
}

// Settles all that is in flight when the peer moves: waiting negotiations fail at once, pending
// marks are cleared, and the listed frames are completed here with the migrated status.
void wal_ba_peer_migrate(wal_peer *peer)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr)
        return;
    (void)cmnos_timer_disarm(&ba->retry_timer);
    plat_timer_init(&ba->retry_timer, wal_ba_event_retry_timeout, ba_w(peer));
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA peer 0x%p migrate %x buffer", ba_w(peer), ba->kbf_count);
    kora_rmutex_lock(&peer->lock);
    for (uint32_t tid = 0; tid < WAL_BA_MAX_TIDS; tid++) {
        tx_sm_ctxt *c = ctxt_find(ba, tid);
        // Only a request that was acknowledged is waiting for a response. One still queued is
        // dealt with by its frame's completion below.
        if (c != nullptr && (c->flags & WAL_BA_CTX_F_SENT))
            rsp_timeout(&c->rsp_timer, ba_w(c));
    }
    ba->addba_req_pend = 0;
    ba->addba_rsp_pend = 0;
    // The list is detached under the lock and walked after it is released, so frames queued in the
    // meantime are not mixed in with the old ones.
    wal_ba_frame *list = ba->kbf_head;
    ba->kbf_head = nullptr;
    ba->kbf_tail = &ba->kbf_head;
    ba->kbf_count = 0;
    kora_rmutex_unlock(&peer->lock);
    qcache_peer *q = ba_qp(peer);
    while (list != nullptr) {
        wal_ba_frame *f = list;
        list = f->next;
        f->next = nullptr;
        // The sender may still complete the frame later; the mark makes wal_ba_action_tx_complete
        // ignore that, so the effects do not happen twice.
        f->flags |= WAL_BA_FRAME_F_MIGRATED;
        frame_complete(ba, q, peer, f, WAL_BA_TX_STATUS_MIGRATED);
    }
}

void wal_ba_link_monitor_start(wal_vdev *vdev)
{
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "BA-Link-Monitor implementation Start");
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(wal_pdev_peer_thread_id(vdev->pdev, 1));
    // The work is moved to the scheduler thread because it reads and changes originator state. The
    // vdev travels as a 32-bit word.
    if (t != nullptr)
        (void)cmnos_thread_msg_send(t, WAL_BA_LINK_MON_MSG_ID, 0, ba_w(vdev), 0, 0);
}

// Tries a session with the vdev's BSS peer on the first idle TID from 0 to 7. Does nothing while
// another probe runs or when all eight are in use. finish_setup records the success.
void wal_ba_link_monitor_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_vdev *vdev = (wal_vdev *)(uintptr_t)(uint32_t)p1;
    wal_peer *peer = vdev != nullptr ? vdev->bss_peer : nullptr;
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || ba->probe_tid != WAL_BA_PROBE_NONE || !ba_qos_en(ba_qp(peer)))
        return;
    uint32_t tid = 0;
    while (tid < 8 && tx_state(ba, tid) != WAL_BA_TX_IDLE)
        tid++;
    if (tid == 8)
        return;
    if (wal_peer_get_tid(peer, tid) == nullptr) {
        wal_tid *t = nullptr;
        if (ar_wal_peer_alloc_tid_with_flags(peer, tid, &t, 0) != WAL_TID_ALLOC_OK)
            return;
    }
    // Manual mode would make wal_ba_start skip the negotiation, so the probe switches it off.
    ba->flags &= ~WAL_BA_F_MANUAL;
    ba->probe_tid = tid;
    wal_ba_vdev_cfg *v = vcfg(peer);
    if (v != nullptr)
        v->probe_done = 0;
    wal_ml_ba_start(peer, tid);
}

// Refreshes for each peer in the list the mask of TIDs that are not IDLE, which includes held-off
// and deferred ones. TIDs 0 and 5 give 0x21.
void wal_ba_active_tid_update(wal_peer *list)
{
    for (wal_peer *p = list; p != nullptr; p = p->next) {
        ba_peer_handle *ba = wal_ba_peer_handle(p);
        if (ba == nullptr)
            continue;
        uint32_t m = 0;
        for (uint32_t tid = 0; tid < WAL_BA_MAX_TIDS; tid++)
            if (tx_state(ba, tid) != WAL_BA_TX_IDLE)
                m |= 1u << tid;
        ba->active_tids = m;
    }
}

void wal_ba_active_tid_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p2, (void)p3;
    wal_ba_active_tid_update((wal_peer *)(uintptr_t)(uint32_t)p1);
}

void wal_ba_ml_pause_msg(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < sizeof(wal_tx_pause_rsp))
        return;
    wal_tx_pause_rsp r;
    memcpy(&r, payload, sizeof(r));
    pause_cb(&r);
}

/* ---- frames ---------------------------------------------------------------------------------------- */

void wal_ba_kbf_list_add(wal_peer *peer, wal_ba_frame *frame)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || frame == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    bool listed = false;
    for (const wal_ba_frame *f = ba->kbf_head; f != nullptr && !listed; f = f->next)
        listed = f == frame;
    if (!listed) {
        frame->next = nullptr;
        // A record that went through an earlier migration must lose the mark, or its next
        // completion would be ignored.
        frame->flags = (uint8_t)(frame->flags & ~WAL_BA_FRAME_F_MIGRATED);
        *ba->kbf_tail = frame;
        ba->kbf_tail = &frame->next;
        ba->kbf_count++;
    }
    kora_rmutex_unlock(&peer->lock);
    WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "add 0x%p  ba_kbf_list to peer 0x%p", ba_w(frame), ba_w(peer));
}

uint32_t wal_ba_kbf_count(const wal_peer *peer)
{
    const ba_peer_handle *ba = wal_ba_peer_handle(peer);
    return ba != nullptr ? ba->kbf_count : 0u;
}

// Completion of an action frame: takes it off the peer's list and lets frame_complete apply its
// effects. Ignored for a peer being deleted or one that no longer matches its cache entry.
void wal_ba_action_tx_complete(qcache_peer *q, wal_peer *peer, wal_ba_frame *frame, uint32_t status)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || q == nullptr || frame == nullptr || q->peer != peer || (q->qpeer_flags & QPEER_F_DELETING) ||
        (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    if (g_global.log_on)
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "peer:%x BA tx %p complete status %x, %x bufs",
                 ba_w(peer),
                 ba_w(frame),
                 status,
                 ba->kbf_count);
    // KEEP leaves the frame on the list for a later completion. A migrated frame had its effects
    // applied by wal_ba_peer_migrate.
    if (status == WAL_BA_TX_STATUS_KEEP || (frame->flags & WAL_BA_FRAME_F_MIGRATED))
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_ba_frame **pp = &ba->kbf_head; *pp != nullptr; pp = &(*pp)->next) {
        if (*pp != frame)
            continue;
        *pp = frame->next;
        // As with the contexts, removing the last frame has to move the tail back.
        if (ba->kbf_tail == &frame->next)
            ba->kbf_tail = pp;
        frame->next = nullptr;
        ba->kbf_count--;
        break;
    }
    kora_rmutex_unlock(&peer->lock);
    // Outside the lock, since this raises events in both machines. It also runs when the frame was
    // not found on the list.
    frame_complete(ba, q, peer, frame, status);
}

namespace {

/* A completed frame's effects by its action (it is off the list). */
void frame_complete(ba_peer_handle *ba, qcache_peer *q, wal_peer *peer, wal_ba_frame *frame, uint32_t status)
{
    (void)q;
    // Any completion opens the soc gate, even a failed one. TIDs already deferred still wait for
    // their peer's retry timer.
    g_ba_allowed = 1;
    const uint32_t ps = frame->param_set;
    if (frame->action == WAL_BA_ACTION_ADDBA_REQ) {
        const uint32_t tid = (ps >> 2) & 0xFu;
        // Cleared before the event, so that a new START after a failed attempt is not refused
        // because of this very frame.
        ba->addba_req_pend = (uint16_t)(ba->addba_req_pend & ~(1u << tid));
        wal_ba_tx_evt e = {(uint16_t)(status == 0 ? 1u : 0u),
                           (uint16_t)status,
                           (uint8_t)(status == 0 ? WAL_BA_TX_EV_SENT : WAL_BA_TX_EV_REQ_NOT_SENT),
                           0};
        wal_ba_tx_sm_event(peer, tid, &e);
    } else if (frame->action == WAL_BA_ACTION_ADDBA_RSP) {
        const uint32_t tid = (ps >> 2) & 0xFu;
        ba->addba_rsp_pend = (uint16_t)(ba->addba_rsp_pend & ~(1u << tid));
        wal_ba_rx_evt e = {1, 0, 0, WAL_BA_RX_EV_SEND_FAIL, 0};
        if (status == 0) {
            // The shift leaves the TID in the low four bits and the window above: 0x4017 becomes
            // 0x1005, TID 5 with window 256.
            wal_ba_htt_post(peer, WAL_BA_HTT_ADD, (uint16_t)(ps >> 2));
            (void)wal_peer_tid_sched_check(peer, tid);
            e.id = WAL_BA_RX_EV_SEND_COMPLETE;
        }
        wal_ba_rx_sm_event(peer, tid, &e);
    } else if (frame->action == WAL_BA_ACTION_DELBA) {
        const uint32_t tid = (ps >> 12) & 0xFu;
        // Bit 11 set means this side was the originator, so the originator machine takes the
        // result; otherwise the recipient machine does. A DELBA that failed raises no event.
        if ((ps >> 11) & 1u) {
            if (status == 0) {
                wal_ba_tx_evt e = {2, 0, WAL_BA_TX_EV_SENT, 0};
                wal_ba_tx_sm_event(peer, tid, &e);
            }
        } else if (status == 0) {
            wal_ba_rx_evt e = {2, 0, 0, WAL_BA_RX_EV_SEND_COMPLETE, 0};
            wal_ba_rx_sm_event(peer, tid, &e);
        }
    }
}

using le::rd16;
using le::rd32;

/* The duplicate filter: true when the frame is a retried repeat. */
bool dup_drop(ba_peer_handle *ba, wal_peer *peer, const uint8_t *frame, uint32_t action)
{
    const uint32_t seq = (uint32_t)(rd16(frame + 22) >> 4) & 0xFFFu;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    const uint32_t last_seq = (uint32_t)(ba->dup_filter >> 8) & 0xFFFu;
    const uint32_t last_t = (uint32_t)(ba->dup_filter >> 20);
    // All three must hold: the retry bit, the same sequence number and at most 9 ms since the
    // first copy. The unsigned difference stays right when the clock wraps. A drop does not renew
    // the time, so a repeat after 12 ms passes even if another came at 6 ms.
    if ((frame[1] & 0x08u) && seq == last_seq && now - last_t <= 9u) {
        // Masked so that 255 goes to 0 and does not carry into the sequence number.
        const uint32_t n = ((uint32_t)ba->dup_filter + 1u) & 0xFFu;
        ba->dup_filter = (ba->dup_filter & ~0xFFull) | n;
        g_stats.dup_drop++;
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "RX_BA_LOG drop dup frame: type %d peer %d dropped %d",
                 action,
                 peer->sw_peer_id,
                 n);
        return true;
    }
    ba->dup_filter = (uint64_t)now << 20 | (uint64_t)seq << 8;
    return false;
}

}  // namespace

// Parses a received Block Ack action frame and turns it into an event: requests and an
// originator's DELBA go to the recipient machine, responses and a recipient's DELBA to the
// originator machine.
void wal_ba_rx_frame(wal_peer *peer, const uint8_t *frame, uint32_t len)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    qcache_peer *q = ba_qp(peer);
    // 0xD0 is a management frame of subtype action; the mask leaves out the two version bits. 24
    // bytes is the plain management header.
    if (ba == nullptr || q == nullptr || frame == nullptr || len < 24 || (frame[0] & 0xFCu) != 0xD0u)
        return;
    const uint32_t prot = (frame[1] & 0x40u) ? 1u : 0u;
    // The body starts after the header, plus 4 bytes when the order bit announces an HT control
    // field, plus the security header of a protected frame.
    uint32_t off = 24;
    if (frame[1] & 0x80u)
        off += 4;
    if (prot)
        off += WAL_BA_SEC_HDR_BYTES;
    // Category 3 is Block Ack. Two bytes, category and action, must be there before either is
    // read.
    if (len < off + 2 || frame[off] != 3)
        return;
    const uint8_t *b = frame + off;
    const uint32_t blen = len - off;
    const uint32_t action = b[1];
    const uint32_t need = action == WAL_BA_ACTION_DELBA ? WAL_BA_DELBA_MIN_BODY : WAL_BA_ADDBA_MIN_BODY;
    if (action > WAL_BA_ACTION_DELBA)
        return;
    if (blen < need) {
        g_stats.short_body++;
        return;
    }
    // The frame must be protected exactly when the peer uses management frame protection. An
    // unprotected response from such a peer also fails the attempt with reason 2, which sends a
    // DELBA.
    if (prot != mfp(q)) {
        g_stats.prot_mismatch++;
        if (mfp(q) && action == WAL_BA_ACTION_ADDBA_RSP) {
            wal_ba_tx_evt e = {2, 0, WAL_BA_TX_EV_FAILURE, 0};
            wal_ba_tx_sm_event(peer, (rd16(b + 5) >> 2) & 0xFu, &e);
        }
        return;
    }
    // Comes after the length and protection checks, so a rejected frame does not take the place of
    // the last accepted one in the filter.
    if (dup_drop(ba, peer, frame, action))
        return;
    /* The ADDBA Extension element right after the fixed fields. */
    uint32_t ext = 0;
    // Requests and responses both have nine bytes of fixed fields, so the element starts at the
    // same place.
    const uint32_t eoff = action == WAL_BA_ACTION_ADDBA_REQ ? 9u : 9u;
    // Element 159 carries the upper window bits in bits 5 to 7 of its first byte: 0x21 gives 1,
    // which adds 1024 to the ten-bit size.
    if (action != WAL_BA_ACTION_DELBA && len >= 40 && blen >= eoff + 3 && b[eoff] == 159 && b[eoff + 1] >= 1)
        ext = (uint32_t)(b[eoff + 2] >> 5) & 7u;
    if (action == WAL_BA_ACTION_ADDBA_REQ) {
        const uint32_t token = b[2];
        const uint32_t ps = rd16(b + 3);
        const uint32_t ssn = (uint32_t)(rd16(b + 7) >> 4) & 0xFFFu;
        const uint32_t tid = (ps >> 2) & 0xFu;
        const uint32_t bufsz = ((ps >> 6) & 0x3FFu) | ext << 10;
        // Kept for a request that is stored until the peer is connected; wal_ba_event_peer_rx
        // compares it with the peer's protection at that time.
        ba->flags = (ba->flags & ~WAL_BA_F_STORED_PROT) | (prot ? WAL_BA_F_STORED_PROT : 0u);
        // One response per TID at a time, as its completion is matched by TID alone.
        if (ba->addba_rsp_pend & (1u << tid)) {
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "RX_BA_LOG ADDBA RESP for this tid is already queued: resp bmap 0x%x tid %d",
                     ba->addba_rsp_pend,
                     tid);
            return;
        }
        WLAN_LOG(
            BA_LOG_MOD, BA_LOG_INFO, "wal_ba_event_peer_rx IEEE80211_ACTION_BA_ADDBA_REQUEST: buffersize=%d", bufsz);
        // Window and policy share a word. The window has at most 13 bits, so bit 15 is free for
        // the policy: 64 with immediate policy is 0x8040.
        wal_ba_rx_evt e = {
            (uint16_t)(bufsz | ((ps >> 1) & 1u) << 15), (uint16_t)token, (uint16_t)ssn, WAL_BA_RX_EV_START, 0};
        wal_ba_rx_evt_post(peer, tid, &e);
        wal_ba_rx_sm_event(peer, tid, &e);
        return;
    }
    if (action == WAL_BA_ACTION_ADDBA_RSP) {
        const uint32_t status = rd16(b + 3);
        const uint32_t ps = rd16(b + 5);
        const uint32_t amsdu = ps & 1u;
        const uint32_t tid = (ps >> 2) & 0xFu;
        const uint32_t bufsz = ((ps >> 6) & 0x3FFu) | ext << 10;
        const uint32_t fseq = (uint32_t)(rd16(frame + 22) >> 4);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "wal_ba_event_peer_rx IEEE80211_ACTION_BA_ADDBA_RESPONSE: amsdusupported=%d,buffersize=%d",
                 amsdu,
                 bufsz);
        // A success status with a window of 0 or 1 is handled like a refusal, since no useful
        // aggregate fits in it.
        if (status == 0 && bufsz > 1) {
            wal_ba_tx_evt e = {(uint16_t)bufsz, (uint16_t)amsdu, WAL_BA_TX_EV_SUCCESS, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
            (void)wal_peer_tid_sched_check(peer, tid);
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "TX_BA_LOG addba response recieved: peer 0x%x, mac %x, tid %d, frm seq %d, buffersize %d, "
                     "amsdusupport %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid,
                     fseq,
                     bufsz,
                     amsdu);
        } else {
            wal_ba_tx_evt e = {1, 0, WAL_BA_TX_EV_FAILURE, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
            WLAN_LOG(BA_LOG_MOD,
                     BA_LOG_INFO,
                     "TX_BA_LOG addba response recieve failure: peer 0x%x, mac %x, tid %d, frm seq %d, buffersize %d, "
                     "amsdusupport %d",
                     ba_w(peer),
                     ba_mac_word(peer),
                     tid,
                     fseq,
                     bufsz,
                     amsdu);
        }
        return;
    }
    const uint32_t ps = rd16(b + 2);
    const uint32_t reason = rd16(b + 4);
    const uint32_t tid = (ps >> 12) & 0xFu;
    if (((ps >> 11) & 1u) == 0) {
        // Sent by the recipient, so it ends this side's originator session. The 0 in w0 says that
        // the peer asked, and no DELBA is sent back.
        wal_ba_tx_evt e = {0, (uint16_t)reason, WAL_BA_TX_EV_TEARDOWN, 0};
        wal_ba_tx_sm_event(peer, tid, &e);
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG delba RX success: peer 0x%x, mac %x, tid %d, frm seq %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 (uint32_t)(rd16(frame + 22) >> 4));
    } else {
        wal_ba_rx_evt e = {0, (uint16_t)reason, 0, WAL_BA_RX_EV_TEARDOWN, 0};
        wal_ba_rx_evt_post(peer, tid, &e);
        wal_ba_rx_sm_event(peer, tid, &e);
    }
}

// Takes peer events from the pdev. A connection event replays an ADDBA request stored earlier; a
// management event passes the frame on to wal_ba_rx_frame.
void wal_ba_event_peer_rx(wal_peer *peer, wal_peer_event *evt)
{
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || evt == nullptr)
        return;
    if (evt->event == WAL_BA_PEER_EVT_CONN) {
        const qcache_peer *q = ba_qp(peer);
        // While the connection state is still 0 the stored request is kept for a later event.
        if (!(ba->flags & WAL_BA_F_REQ_STORED) || ba_conn_st(q) == 0)
            return;
        const uint32_t stored_prot = (ba->flags & WAL_BA_F_STORED_PROT) ? 1u : 0u;
        const uint32_t tid = (ba->flags >> WAL_BA_F_STORED_TID_SHIFT) & 0xFFu;
        // Cleared before the protection check, so the request is used once at most, even when it
        // is then dropped.
        ba->flags &= ~WAL_BA_F_REQ_STORED;
        if (stored_prot != mfp(q)) {
            WLAN_LOG(BA_LOG_MOD, BA_LOG_INFO, "ADDBA Req dropped WEP:%d MFP_SUPPORT:%d", stored_prot, mfp(q));
            return;
        }
        wal_ba_rx_evt e = {ba->stored_req[0], ba->stored_req[1], ba->stored_req[2], WAL_BA_RX_EV_START, 0};
        wal_ba_rx_evt_post(peer, tid, &e);
        wal_ba_rx_sm_event(peer, tid, &e);
        return;
    }
    if (evt->event == WAL_BA_PEER_EVT_MGMT) {
        /* The received management frame's record: the first MSDU's
         * length, 4 reserved bytes, the receive time and duration, then
         * the frame's first bytes (at most WAL_PEER_EVT_MGMT_FRAME). */
        const uint32_t len = rd32(evt->payload);
        // The length given is that of the received MSDU, which can exceed the bytes held in the
        // event; the parser is told the smaller of the two.
        wal_ba_rx_frame(peer,
                        evt->payload + WAL_PEER_EVT_MGMT_FRAME_OFF,
                        len < WAL_PEER_EVT_MGMT_FRAME ? len : WAL_PEER_EVT_MGMT_FRAME);
    }
}

// Unpacks a host request on the scheduler thread. The peer is looked up by id and its address
// compared, so a request for a peer that has left meanwhile is dropped.
void wal_ba_host_req_sched(const uint32_t p[WAL_BA_HOST_REQ_PARAMS])
{
    if (p == nullptr || p[3] > 0xFFFFu)
        return;
    const qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)p[3]);
    if (q == nullptr || q->peer == nullptr || (uintptr_t)q->peer != (uintptr_t)p[0] ||
        (q->qpeer_flags & QPEER_F_DELETING) || (q->peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return;
    const wal_ba_host_req_t r = {
        q->peer, p[1], (uint8_t)p[2], (uint8_t)(p[2] >> 8), (uint8_t)(p[2] >> 16), (uint8_t)(p[2] >> 24)};
    if (r.type > 4)
        return;
    wal_ba_host_req(&r);
}

uint32_t wal_ba_host_req_post(wal_peer *peer, uint32_t type, uint32_t tid, uint32_t value, uint32_t initiator,
                              uint32_t status)
{
    if (peer == nullptr)
        return 0;
    // One byte each for TID, value, initiator and status, from the low end up. TID 5, value 37,
    // initiator 1 and status 0 give 0x00012505, which wal_ba_host_req_sched splits again.
    const uint32_t bytes = (tid & 0xFFu) | (value & 0xFFu) << 8 | (initiator & 0xFFu) << 16 | (status & 0xFFu) << 24;
    // The post returns 0 when it was accepted, so the result is turned round: 1 tells the caller
    // that the request is on its way.
    return sched_algo_req_post(sched_thread_id(peer),
                               cmnos_thread_get_current_id(),
                               SCHED_REQ_BA,
                               nullptr,
                               nullptr,
                               (uint32_t)(uintptr_t)peer,
                               type,
                               bytes,
                               peer->sw_peer_id) == 0
               ? 1u
               : 0u;
}

/* ---- host requests -------------------------------------------------------------------------------- */

namespace {

/* The host's Block Ack Request: the TID's oldest sequence number it may
 * still send goes to the registered sender. */
void send_bar(wal_peer *peer, uint32_t tid)
{
    const uint32_t ssn = wal_tx_tid_ba_ssn_get(wal_peer_get_tid(peer, tid)) & WAL_TID_SN_MASK;
    const uint32_t queued = g_bar_sender != nullptr && peer->vdev != nullptr ? g_bar_sender(peer, tid, ssn) : 0u;
    if (queued != 0)
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_INFO,
                 "TX_BA_LOG: host BAR queued: peer 0x%x, mac %x, tid %d, ssn %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid,
                 ssn);
    else
        WLAN_LOG(BA_LOG_MOD,
                 BA_LOG_ERR,
                 "TX_BA_LOG: host BAR not sent: peer 0x%x, mac %x, tid %d",
                 ba_w(peer),
                 ba_mac_word(peer),
                 tid);
}

}  // namespace

// Carries out a host request. Unknown types, a peer without a record and a TID out of range are
// ignored.
void wal_ba_host_req(const wal_ba_host_req_t *req)
{
    if (req == nullptr)
        return;
    wal_peer *peer = req->peer;
    ba_peer_handle *ba = wal_ba_peer_handle(peer);
    if (ba == nullptr || req->tid >= WAL_BA_MAX_TIDS)
        return;
    const uint32_t tid = req->tid;
    switch (req->type) {
    case 0: ba->flags |= WAL_BA_F_MANUAL; return;
    // A TID that is blocked and has nothing outstanding is started directly, even in manual mode.
    // Otherwise manual mode is ended, and the next wal_ba_start for the peer negotiates.
    case 1: {
        const bool blocked = (wal_peer_tids_blocked_mask(peer->tid_head, 1u << tid) & (1u << tid)) != 0;
        if (blocked && wal_peer_tid_ba_check(peer, tid) == 0) {
            wal_ba_tx_evt e = {0, 0, WAL_BA_TX_EV_START, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
        } else {
            ba->flags &= ~WAL_BA_F_MANUAL;
        }
        return;
    }
    case 2:
        // The initiator byte picks the machine: set for this side's own session, clear for the one
        // in which the peer sends. The 1 in w0 marks the teardown as local.
        if (req->initiator) {
            wal_ba_tx_evt e = {1, req->value, WAL_BA_TX_EV_TEARDOWN, 0};
            wal_ba_tx_sm_event(peer, tid, &e);
        } else {
            wal_ba_rx_evt e = {1, req->value, 0, WAL_BA_RX_EV_TEARDOWN, 0};
            wal_ba_rx_sm_event(peer, tid, &e);
        }
        return;
    // Keeps the low 16 flag bits and replaces all above them, so the code from an earlier request
    // does not mix with the new one.
    case 3: ba->flags = (ba->flags & 0xFFFFu) | (uint32_t)req->status << WAL_BA_F_RSP_CODE_SHIFT; return;
    case 4:
        // The BAR goes to the registered sender only if the control frame call returns 0.
        if (wal_tx_send_ba_ctrl_frame(peer, tid, 0, 2, 0, 1) == 0)
            send_bar(peer, tid);
        return;
    default: return;
    }
}
