/*
 * Connection pause: the TID state machine, the completion of pending
 * requests with their responses, and the data-stall watch.
 *
 * One machine per pdev (six states, eight events), made at pdev attach
 * with the state-machine framework; each TID carries its own instance in
 * its pause state.  The holds of wal_connection_pause.cpp send PAUSE,
 * UNPAUSE, BLOCK and UNBLOCK (filtered or not) when a TID's map goes from
 * empty to non-empty or back; the drain sends HWQ_EMPTY and request 6
 * SEND_N.  "Pending" is a schedule command of the TID still in flight
 * (the scheduler's count, from its dispatch to its completion) or a PPDU
 * of it still in the hardware (tx_send_get_num_frames(TID, 1)); the
 * drain ends when the later of the two reports the TID, and a report that
 * finds either still there ends nothing.  A hold is thus never settled
 * while a command of its TID is in flight.  Entering ACTIVE gives the TID
 * back to the scheduler, leaving it takes the TID away.
 *
 * After a TID or peer change the completion checks walk only the lists
 * of the peer, its vdev and its pdev; a complete request is unlinked, its
 * response (if it has a callback) goes to the requester's thread as
 * message 17, and its element is freed.  Everything here runs on the
 * pdev's owner thread; the response handler runs on the requester's.
 */
#include <cstring>

#include "core/diag/diag_msg.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/sm.h"
#include "sched/sched_algo.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"

#define CP_LOG_MODULE 7u
#define CP_LOG_INFO 2u
#define CP_LOG_ERR 1u

#define CP_ASSERT(cond, text) A_ASSERT_CHECK_(cond, "Assertion " text " failed", FW_SRC_NAME, __LINE__)

/* TIDs the summary bits ignore: 18, 19, 21, 22 and 29 (and 30 for bit 1). */
#define CP_SUMMARY_IGNORE (WAL_TX_PAUSE_TIDS_NEVER | WAL_TX_PAUSE_TID_29)
#define CP_SUMMARY_IGNORE_BLOCKED (CP_SUMMARY_IGNORE | (1u << 30))
#define CP_TID_29 29u
#define CP_MGMT_TID 17u
#define CP_STALL_MS 9999u
#define CP_VDEV_ACTIVE WAL_VDEV_FLAG_STARTED

namespace {

uint32_t w(const void *p) { return (uint32_t)(uintptr_t)p; }

wal_tid_pause *tp(wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? &tid->tx->pause : nullptr; }
const wal_tid_pause *tp(const wal_tid *tid) { return tid != nullptr && tid->tx != nullptr ? &tid->tx->pause : nullptr; }

wal_peer *tid_peer(const wal_tid *tid) { return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr; }

sm_obj *sm_of_tid(const wal_tid *tid)
{
    const wal_peer *peer = tid_peer(tid);
    return peer != nullptr && peer->pdev != nullptr && peer->pdev->pause != nullptr ? peer->pdev->pause->sm : nullptr;
}

/* A command stays in flight after its PPDUs left the hardware until the
 * scheduler took its completion, and before its first PPDU is built: a
 * TID held in that window would let a holder (a key's header update)
 * change the TID under the command. */
bool pending(wal_tid *tid)
{
    return tx_send_get_num_frames(tid, 1) != 0 || __atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0;
}

void change(wal_tid *tid, uint8_t state)
{
    sm_obj *sm = sm_of_tid(tid);
    if (sm != nullptr)
        sm_state_change(sm, &tp(tid)->sm_hdr, tid, state);
}

uint32_t twt_pending(const wal_tid_pause *t)
{
    return (uint32_t)t->twt_pending[0] + t->twt_pending[1] + t->twt_pending[2];
}

void sendn_clear(wal_tid_pause *t, bool count_too)
{
    t->sendn_flags = 0;
    t->sched_flags &= (uint8_t)~WAL_TID_PAUSE_SF_SENDN;
    if (count_too)
        t->sendn_left = 0;
}

/* Every TID of the peer outside ignore in one of the states. */
bool all_tids(wal_peer *peer, uint32_t ignore, bool blocked_only)
{
    bool all = true;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr && all; tid = tid->next) {
        if ((ignore >> WAL_TID_NO(tid)) & 1u)
            continue;
        const bool blocked = wal_tid_tx_pause_is(tid, TX_PAUSE_BLOCKED);
        all = blocked || (!blocked_only && wal_tid_tx_pause_is(tid, TX_PAUSE_PAUSED));
    }
    kora_rmutex_unlock(&peer->lock);
    return all;
}

bool peer_all_held(wal_peer *peer) { return all_tids(peer, CP_SUMMARY_IGNORE, false); }
bool peer_all_blocked(wal_peer *peer) { return all_tids(peer, CP_SUMMARY_IGNORE_BLOCKED, true); }

/* A send-N for a TID a block holds (block-ack set-up, a category's
 * admission) cannot go now: the grant is kept for the peer (the newest
 * wins) until the TID is paused again. */
void sendn_defer(wal_tid *tid, uint16_t length, const void *data)
{
    wal_peer *peer = tid_peer(tid);
    wal_tx_pause_sendn_data d = {};
    if (peer == nullptr || data == nullptr || length < sizeof(d))
        return;
    memcpy(&d, data, sizeof(d));
    wal_peer_pause *pp = &peer->pause;
    pp->deferred_sendn_tid = (uint8_t)WAL_TID_NO(tid);
    pp->deferred_sendn_frames = d.num_frames;
    pp->deferred_sendn_flags = d.flags;
    pp->deferred_sendn_set = 1;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: send-N deferred while blocked: peer:0x%x, tid_num:%d, num_frames:%d, flags:0x%x",
             w(peer),
             WAL_TID_NO(tid),
             (uint32_t)d.num_frames,
             d.flags);
}

/* The deferred grant of a TID that is paused again: its send-N event is
 * raised (queued by the framework behind the running handler, so it
 * meets the TID in PAUSED). */
void sendn_resume(wal_tid *tid)
{
    wal_peer *peer = tid_peer(tid);
    if (peer == nullptr || !peer->pause.deferred_sendn_set || peer->pause.deferred_sendn_tid != WAL_TID_NO(tid))
        return;
    wal_tx_pause_sendn_data d = {};
    d.num_frames = peer->pause.deferred_sendn_frames;
    d.flags = peer->pause.deferred_sendn_flags;
    peer->pause.deferred_sendn_set = 0;
    wal_tid_tx_pause_event(tid, TX_PAUSE_EV_SEND_N, sizeof(d), &d);
}

/* A TID given back to the scheduler needs no grant. */
void sendn_forget(wal_tid *tid)
{
    wal_peer *peer = tid_peer(tid);
    if (peer != nullptr && peer->pause.deferred_sendn_tid == WAL_TID_NO(tid))
        peer->pause.deferred_sendn_set = 0;
}

/* ---- state actions ----------------------------------------------------------------------- */

void active_entry(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    sched_algo_tid_register(tid);
    tp(tid)->sched_flags &= (uint8_t)~WAL_TID_PAUSE_SF_PAUSED;
    tp(tid)->sendn_left = 0;
    sendn_forget(tid);
    wal_peer *peer = tid_peer(tid);
    peer->pause.summary = 0;
    wal_tx_pause_check_all(peer);
}

void active_exit(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    /* Marked paused in the scheduler too: a frame queued while the TID is
     * held never registers it again. */
    sched_algo_tid_unregister(tid, SCHED_UNREG_PAUSE);
    tp(tid)->sched_flags |= WAL_TID_PAUSE_SF_PAUSED;
    if (WAL_TID_NO(tid) <= WAL_NON_QOS_TID)
        wal_mlo_link_ownership_clear_req(tid);
}

void paused_entry(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    wal_peer *peer = tid_peer(tid);
    peer->pause.summary &= (uint8_t)~WAL_PEER_PAUSE_ALL_BLOCKED;
    if (peer_all_held(peer))
        peer->pause.summary |= WAL_PEER_PAUSE_ALL_HELD;
    wal_tx_pause_check_all(peer);
}

void blocked_entry(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    wal_peer *peer = tid_peer(tid);
    if (peer_all_held(peer))
        peer->pause.summary |= WAL_PEER_PAUSE_ALL_HELD;
    if (peer_all_blocked(peer))
        peer->pause.summary |= WAL_PEER_PAUSE_ALL_HELD | WAL_PEER_PAUSE_ALL_BLOCKED;
    wal_tx_pause_check_all(peer);
}

void sendn_entry(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    wal_tid_pause *t = tp(tid);
    if (t->sched_flags & WAL_TID_PAUSE_SF_SENDN) {
        if (tid->sched_state & WAL_TID_SS_REGISTERED)
            sched_algo_tid_unregister(tid, 0);
        (void)tx_send_get_num_frames(tid, 1);
        t->sched_mode = 6;
    }
    tid_peer(tid)->pause.sendn_active = 1;
}

void sendn_exit(void *arg)
{
    wal_tid *tid = (wal_tid *)arg;
    wal_tid_pause *t = tp(tid);
    wal_peer *peer = tid_peer(tid);
    if (t->sched_flags & WAL_TID_PAUSE_SF_SENDN) {
        /* Held again once its frames went: paused for the scheduler. */
        sched_algo_tid_unregister(tid, SCHED_UNREG_PAUSE);
        if (!pending(tid))
            t->sched_mode = WAL_TID_NO(tid) == CP_MGMT_TID ? 4 : 1;
    }
    t->sched_flags &= (uint8_t)~WAL_TID_PAUSE_SF_SENDN;
    tid->sendn_frms_allowed = 0;
    wal_tid_tx_pause_sendn_done(tid);
    (void)peer;
}

/* ---- event handlers ----------------------------------------------------------------------- */

bool maps_empty(const wal_tid_pause *t) { return t->pause_module_id_map == 0 && t->block_module_id_map == 0; }

int ev_active(void *arg, uint16_t ev, uint16_t length, void *data)
{
    (void)length, (void)data;
    wal_tid *tid = (wal_tid *)arg;
    switch (ev) {
    case TX_PAUSE_EV_PAUSE: change(tid, pending(tid) ? TX_PAUSE_DRAINING : TX_PAUSE_PAUSED); return 1;
    case TX_PAUSE_EV_PAUSE_FILTERED: change(tid, pending(tid) ? TX_PAUSE_DRAINING_FILTERED : TX_PAUSE_PAUSED); return 1;
    case TX_PAUSE_EV_BLOCK: change(tid, pending(tid) ? TX_PAUSE_DRAINING : TX_PAUSE_BLOCKED); return 1;
    case TX_PAUSE_EV_BLOCK_FILTERED:
        change(tid, pending(tid) ? TX_PAUSE_DRAINING_FILTERED : TX_PAUSE_BLOCKED);
        return 1;
    case TX_PAUSE_EV_UNPAUSE:
    case TX_PAUSE_EV_UNBLOCK:
    case TX_PAUSE_EV_SEND_N: return 1;
    default: return 0;
    }
}

int ev_draining(wal_tid *tid, uint16_t ev, bool filtered, uint16_t length, const void *data)
{
    wal_tid_pause *t = tp(tid);
    switch (ev) {
    case TX_PAUSE_EV_PAUSE_FILTERED:
    case TX_PAUSE_EV_BLOCK_FILTERED:
        if (!filtered)
            change(tid, TX_PAUSE_DRAINING_FILTERED);
        return 1;
    case TX_PAUSE_EV_UNPAUSE:
    case TX_PAUSE_EV_UNBLOCK:
        if (maps_empty(t))
            change(tid, TX_PAUSE_ACTIVE);
        return 1;
    case TX_PAUSE_EV_HWQ_EMPTY:
        /* A report posted before the TID went active again and took a new
         * command ends nothing: the hold waits for that command, whose
         * completion reports the TID again. */
        if (pending(tid)) {
            WLAN_LOG(CP_LOG_MODULE,
                     CP_LOG_INFO,
                     "Tx_Pause: drain report while pending: tid_num:%d, sched_cmds:%d, ppdus:%d",
                     WAL_TID_NO(tid),
                     (uint32_t)__atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST),
                     tx_send_get_num_frames(tid, 1));
            return 1;
        }
        if (t->block_module_id_map == 0) {
            change(tid, TX_PAUSE_PAUSED);
            sendn_resume(tid);
        } else {
            change(tid, TX_PAUSE_BLOCKED);
        }
        return 1;
    case TX_PAUSE_EV_SEND_N:
        /* A block waits for the drain: its grant waits with it. */
        if (t->block_module_id_map != 0)
            sendn_defer(tid, length, data);
        return 1;
    default: return ev <= TX_PAUSE_EV_SEND_N ? 1 : 0;
    }
}

int ev_drain(void *arg, uint16_t ev, uint16_t length, void *data)
{
    return ev_draining((wal_tid *)arg, ev, false, length, data);
}

int ev_drain_filtered(void *arg, uint16_t ev, uint16_t length, void *data)
{
    return ev_draining((wal_tid *)arg, ev, true, length, data);
}

int ev_paused(void *arg, uint16_t ev, uint16_t length, void *data)
{
    wal_tid *tid = (wal_tid *)arg;
    wal_tid_pause *t = tp(tid);
    switch (ev) {
    case TX_PAUSE_EV_UNPAUSE:
        if (t->pause_module_id_map == 0)
            change(tid, TX_PAUSE_ACTIVE);
        return 1;
    case TX_PAUSE_EV_BLOCK:
    case TX_PAUSE_EV_BLOCK_FILTERED: {
        if (!pending(tid) || WAL_TID_NO(tid) == CP_TID_29) {
            t->sendn_left = 0;
            change(tid, TX_PAUSE_BLOCKED);
            return 1;
        }
        /* What is in the hardware is what the TWT slots hold, and the
         * send-N frames the TID left there: the block waits for them. */
        const uint32_t in_hw = tx_send_get_num_frames(tid, 1);
        const uint32_t sendn_in_hw = in_hw < t->sendn_left ? in_hw : t->sendn_left;
        CP_ASSERT(in_hw - sendn_in_hw == twt_pending(t),
                  "tx_send_get_num_frames(tidq, TRUE) == TID_NUM_SCHED_CMDS_PENDING_IN_TWT(tidq)");
        t->sendn_left = 0;
        change(tid, TX_PAUSE_DRAINING);
        return 1;
    }
    case TX_PAUSE_EV_SEND_N: {
        wal_tx_pause_sendn_data d = {};
        if (data != nullptr && length >= sizeof(d))
            memcpy(&d, data, sizeof(d));
        /* The scheduler serves the grant in place: the TID carries it
         * before the scheduler is asked. */
        t->sendn_left = d.num_frames;
        t->sendn_flags = d.flags;
        t->sched_flags |= WAL_TID_PAUSE_SF_SENDN;
        if (sched_algo_tid_send_n(tid, d.num_frames, d.flags) != 0) {
            sendn_clear(t, true);
            return 0;
        }
        wal_peer *peer = tid_peer(tid);
        peer->pause.sendn_pending = (uint8_t)(peer->pause.sendn_pending + 1);
        change(tid, TX_PAUSE_SEND_N);
        return 1;
    }
    case TX_PAUSE_EV_PAUSE:
    case TX_PAUSE_EV_PAUSE_FILTERED:
    case TX_PAUSE_EV_UNBLOCK: return 1;
    default: return 0;
    }
}

int ev_sendn(void *arg, uint16_t ev, uint16_t length, void *data)
{
    (void)length, (void)data;
    wal_tid *tid = (wal_tid *)arg;
    wal_tid_pause *t = tp(tid);
    switch (ev) {
    case TX_PAUSE_EV_UNPAUSE:
        /* Frames in flight or a block keep the TID here; without either the
         * last unpause makes it active. */
        if (pending(tid) || t->block_module_id_map != 0) {
            sendn_clear(t, true);
            return 1;
        }
        if (t->pause_module_id_map == 0) {
            sendn_clear(t, true);
            change(tid, TX_PAUSE_ACTIVE);
        }
        return 1;
    case TX_PAUSE_EV_BLOCK:
    case TX_PAUSE_EV_BLOCK_FILTERED: {
        const bool busy = pending(tid);
        t->sendn_flags = 0;
        if (!busy) {
            t->sendn_left = 0;
            change(tid, TX_PAUSE_BLOCKED);
        }
        return 1;
    }
    case TX_PAUSE_EV_HWQ_EMPTY: {
        /* The scheduler's commands are done before the hardware queue is
         * reported; PPDUs of the send-N may still be in it. */
        const uint32_t cmds = tid->sched_cmds, ppdus = tx_send_get_num_frames(tid, 1);
        CP_ASSERT((cmds == 0) || (ppdus == 0),
                  "(TID_NUM_SCHED_CMDS_PENDING(tidq, tidq->wal_txq_id) == 0) || "
                  "(TIDQ_NUM_PPDUS_IN_HWQ(tidq, tidq->wal_txq_id) == 0)");
        /* Frames left to send: what the grant and the TID's allowance
         * both still let through. */
        if (tid->sendn_frms_allowed < t->sendn_left)
            t->sendn_left = tid->sendn_frms_allowed;
        if (t->sendn_left != 0)
            return 1;
        /* The send-N frames still in the hardware are counted: a block
         * of the held TID waits for their completion. */
        t->sendn_left = (uint16_t)(ppdus < 0xFFFFu ? ppdus : 0xFFFFu);
        /* A block waits for a command still in flight (its PPDUs gone,
         * its completion not yet taken): it drains until that completion. */
        if (t->block_module_id_map != 0 && cmds != 0)
            change(tid, TX_PAUSE_DRAINING);
        else if (t->block_module_id_map != 0)
            change(tid, TX_PAUSE_BLOCKED);
        else if (t->pause_module_id_map != 0)
            change(tid, TX_PAUSE_PAUSED);
        else
            change(tid, TX_PAUSE_ACTIVE);
        return 1;
    }
    case TX_PAUSE_EV_PAUSE:
    case TX_PAUSE_EV_PAUSE_FILTERED:
    case TX_PAUSE_EV_UNBLOCK: return 1;
    default: return 0;
    }
}

int ev_blocked(void *arg, uint16_t ev, uint16_t length, void *data)
{
    (void)length, (void)data;
    wal_tid *tid = (wal_tid *)arg;
    wal_tid_pause *t = tp(tid);
    if (ev == TX_PAUSE_EV_UNBLOCK) {
        if (t->block_module_id_map == 0) {
            change(tid, t->pause_module_id_map == 0 ? TX_PAUSE_ACTIVE : TX_PAUSE_PAUSED);
            if (t->pause_module_id_map != 0)
                sendn_resume(tid);
        }
        return 1;
    }
    if (ev == TX_PAUSE_EV_SEND_N) {
        sendn_defer(tid, length, data);
        return 1;
    }
    return ev <= TX_PAUSE_EV_BLOCK_FILTERED ? 1 : 0;
}

const sm_state_row k_rows[TX_PAUSE_STATES] = {
    {TX_PAUSE_ACTIVE, active_entry, active_exit, ev_active},
    {TX_PAUSE_DRAINING, nullptr, nullptr, ev_drain},
    {TX_PAUSE_DRAINING_FILTERED, nullptr, nullptr, ev_drain_filtered},
    {TX_PAUSE_PAUSED, paused_entry, nullptr, ev_paused},
    {TX_PAUSE_SEND_N, sendn_entry, sendn_exit, ev_sendn},
    {TX_PAUSE_BLOCKED, blocked_entry, nullptr, ev_blocked},
};
const sm_desc k_desc = {TX_PAUSE_ACTIVE, TX_PAUSE_STATES, k_rows};

/* The log context: the peer, the TID number and the TID's two maps. */
void sm_trace_info(void *arg, sm_trace_rec *rec)
{
    wal_tid *tid = (wal_tid *)arg;
    const wal_tid_pause *t = tp(tid);
    rec->extra = w(tid_peer(tid));
    rec->extra2 = tid != nullptr ? WAL_TID_NO(tid) : 0xFFu;
    rec->extra3 = t != nullptr ? t->pause_module_id_map : 0;
    rec->vdev_id = t != nullptr ? (int32_t)t->block_module_id_map : -1;
}

}  // namespace

sm_obj *wal_tx_pause_sm_create(uint32_t n_before)
{
    return sm_create(8,
                     sizeof(wal_tx_pause_sendn_data),
                     (uint16_t)(WAL_TX_PAUSE_SM_MODULE | (n_before << 8)),
                     &k_desc,
                     nullptr,
                     sm_trace_info);
}

void wal_tid_tx_pause_event(wal_tid *tid, uint16_t event, uint16_t length, void *data)
{
    wal_tid_pause *t = tp(tid);
    sm_obj *sm = sm_of_tid(tid);
    if (t == nullptr || sm == nullptr)
        return;
    /* Events reach only TIDs whose pause state is set up. */
    A_ASSERT(t->ext_flags & WAL_TID_PAUSE_EXT_INIT);
    sm_dispatch(sm, &t->sm_hdr, tid, event, length, data);
}

uint8_t wal_tid_tx_pause_state(const wal_tid *tid)
{
    const wal_tid_pause *t = tp(tid);
    return t != nullptr ? sm_hdr_cur(t->sm_hdr) : (uint8_t)TX_PAUSE_ACTIVE;
}

bool wal_tid_tx_pause_is(const wal_tid *tid, uint8_t state)
{
    const wal_tid_pause *t = tp(tid);
    return t != nullptr && (sm_hdr_cur(t->sm_hdr) == state || sm_hdr_next(t->sm_hdr) == state);
}

void wal_tid_tx_pause_hwq_empty(wal_tid *tid)
{
    wal_tid_tx_pause_init(tid);
    wal_tid_tx_pause_event(tid, TX_PAUSE_EV_HWQ_EMPTY, 0, nullptr);
}

void wal_tid_tx_pause_sendn_done(wal_tid *tid)
{
    wal_peer *peer = tid_peer(tid);
    if (peer == nullptr)
        return;
    if (peer_all_held(peer))
        peer->pause.sendn_active = 0;
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_EVENT_SEND_N_COMPLETE sent: peer:0x%x, tid_num:%d",
             w(peer),
             WAL_TID_NO(tid));
    if (peer->pause.sendn_pending != 0)
        peer->pause.sendn_pending--;
    else
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "sendn_pending is not valid: qpeer->sendn_pending = %d ", 0u);
    const uint32_t ev[3] = {WAL_PEER_EVT_SENDN_DONE, 0, WAL_TID_NO(tid)};
    wal_peer_notify_event(peer, ev, WAL_PEER_EVT_SENDN_DONE);
}

void wal_peer_tx_pause_summary_update(wal_peer *peer, uint32_t which)
{
    if (peer == nullptr)
        return;
    if (which & WAL_PEER_PAUSE_ALL_BLOCKED) {
        if (peer_all_blocked(peer))
            peer->pause.summary |= WAL_PEER_PAUSE_ALL_BLOCKED;
        else
            peer->pause.summary &= (uint8_t)~WAL_PEER_PAUSE_ALL_BLOCKED;
    }
    if (which & WAL_PEER_PAUSE_ALL_HELD) {
        if (peer_all_held(peer))
            peer->pause.summary |= WAL_PEER_PAUSE_ALL_HELD;
        else
            peer->pause.summary &= (uint8_t)~WAL_PEER_PAUSE_ALL_HELD;
    }
}

/* ---- pending requests -------------------------------------------------------------------- */

void wal_tx_pause_record(wal_tx_pause_handle *h, const wal_tx_pause_req *req)
{
    if (h == nullptr)
        return;
    wal_tx_pause_ctxt *c = wal_tx_pause_ctxt_get();
    wal_tx_pause_elem *e = c != nullptr ? (wal_tx_pause_elem *)_pool_alloc(c->elems) : nullptr;
    if (e == nullptr) {
        WLAN_LOG(CP_LOG_MODULE, CP_LOG_ERR, "POOL ALLOC FAILURE");
        return;
    }
    e->next = nullptr;
    e->req = *req;
    e->active = 1;
    *h->last = e;
    h->last = &e->next;
}

namespace {

void elem_free(wal_tx_pause_elem *e)
{
    e->active = 0;
    wal_tx_pause_ctxt *c = wal_tx_pause_ctxt_get();
    if (c != nullptr)
        pool_mgr_free_to_pool(c->elems, e);
}

}  // namespace

void wal_tx_pause_discard(wal_tx_pause_handle *h)
{
    if (h == nullptr)
        return;
    wal_tx_pause_elem *e = h->first;
    h->first = nullptr;
    h->last = &h->first;
    while (e != nullptr) {
        wal_tx_pause_elem *next = e->next;
        elem_free(e);
        e = next;
    }
}

uint32_t wal_tx_pause_pending_count(const wal_tx_pause_handle *h)
{
    uint32_t n = 0;
    for (const wal_tx_pause_elem *e = h != nullptr ? h->first : nullptr; e != nullptr; e = e->next)
        n++;
    return n;
}

/* ---- responses ----------------------------------------------------------------------------- */

namespace {

void rsp_send(const wal_tx_pause_req *req, const wal_tx_pause_rsp *rsp)
{
    if (wal_tx_pause_msg_post(req->thread_id, WAL_TX_PAUSE_RSP_MSG_ID, rsp, wal_tx_pause_rsp_bytes(rsp->rsp_id)) !=
        WAL_TX_PAUSE_POSTED)
        cmnos_error_trace_record();
}

/* The answer to a peer request: its ids, and its TID masks unless it is
 * refused (a refused answer carries none). */
wal_tx_pause_rsp peer_rsp_of(const wal_tx_pause_req *req, uint8_t status)
{
    wal_tx_pause_rsp rsp = {};
    rsp.rsp_id = req->req_id;
    rsp.cb = req->cb;
    rsp.cb_arg = req->cb_arg;
    rsp.u.peer.cookie = req->u.peer.cookie;
    rsp.u.peer.requester_logical_link_id = req->u.peer.requester_logical_link_id;
    rsp.u.peer.status = status;
    rsp.u.peer.sw_peer_id = req->u.peer.sw_peer_id;
    rsp.u.peer.module_id = req->u.peer.module_id;
    if (status == WAL_TX_PAUSE_RSP_OK) {
        rsp.u.peer.tids_on = req->u.peer.tids_on;
        rsp.u.peer.tids_off = req->u.peer.tids_off;
    }
    return rsp;
}

/* The answer to a vdev or pdev request; a vdev's carries its TID mask
 * unless it is refused. */
wal_tx_pause_rsp dev_rsp_of(const wal_tx_pause_req *req, uint8_t status)
{
    wal_tx_pause_rsp rsp = {};
    rsp.rsp_id = req->req_id;
    rsp.cb = req->cb;
    rsp.cb_arg = req->cb_arg;
    if (req->req_id == WAL_VDEV_TX_PAUSE_REQ || req->req_id == WAL_VDEV_TX_UNPAUSE_REQ) {
        rsp.u.vdev.cookie = req->u.dev.cookie;
        rsp.u.vdev.vdev_id = (uint8_t)req->u.dev.vdev_id;
        rsp.u.vdev.status = status;
        rsp.u.vdev.vdev = (wal_vdev *)req->u.dev.obj;
        rsp.u.vdev.module_id = req->u.dev.module_id;
        rsp.u.vdev.block = req->u.dev.block;
        if (status == WAL_TX_PAUSE_RSP_OK)
            rsp.u.vdev.tid_mask = req->u.dev.tid_mask;
    } else {
        rsp.u.pdev.cookie = req->u.dev.cookie;
        rsp.u.pdev.status = status;
        rsp.u.pdev.pdev = (wal_pdev *)req->u.dev.obj;
        rsp.u.pdev.module_id = req->u.dev.module_id;
        rsp.u.pdev.block = req->u.dev.block;
    }
    return rsp;
}

void respond_peer(const wal_tx_pause_req *req)
{
    const bool block = req->req_id == WAL_PEER_TX_BLOCK_UNBLOCK_REQ;
    const qcache_peer *q = _wal_get_qcache_peer(req->u.peer.sw_peer_id);
    const wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (req->cb == nullptr) {
        if (block)
            WLAN_LOG(CP_LOG_MODULE,
                     CP_LOG_INFO,
                     "Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_REQ comp: peer:0x%x, mod_id:%d, tids_to_block:0x%x, "
                     "tids_to_unblock:0x%x, requester_logical_link_id:%d",
                     w(peer),
                     req->u.peer.module_id,
                     req->u.peer.tids_on,
                     req->u.peer.tids_off,
                     req->u.peer.requester_logical_link_id);
        else
            WLAN_LOG(CP_LOG_MODULE,
                     CP_LOG_INFO,
                     "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ comp: peer:0x%x, mod_id:%d, tids_to_pause:0x%x, "
                     "tids_to_unpause:0x%x, requester_logical_link_id:%d",
                     w(peer),
                     req->u.peer.module_id,
                     req->u.peer.tids_on,
                     req->u.peer.tids_off,
                     req->u.peer.requester_logical_link_id);
        return;
    }
    wal_tx_pause_rsp rsp = peer_rsp_of(req, WAL_TX_PAUSE_RSP_OK);
    if (block)
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_COMPLETE sent: peer:0x%p, module_id:%d, tids_to_block:0x%x, "
                 "tids_to_unblock:0x%x",
                 w(peer),
                 req->u.peer.module_id,
                 req->u.peer.tids_on,
                 req->u.peer.tids_off);
    else
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_COMPLETE sent: peer:0x%p, module_id:%d, tids_to_pause:0x%x, "
                 "tids_to_unpause:0x%x",
                 w(peer),
                 req->u.peer.module_id,
                 req->u.peer.tids_on,
                 req->u.peer.tids_off);
    rsp_send(req, &rsp);
}

}  // namespace

namespace {

/* The refusal of a vdev or pdev request (2 to 5): its log line and, with
 * a callback, its response naming the object the request named. */
void refuse_dev(const wal_tx_pause_req *req)
{
    const uint32_t obj = w(req->u.dev.obj), m = req->u.dev.module_id, cb = w((const void *)req->cb);
    switch (req->req_id) {
    case WAL_VDEV_TX_PAUSE_REQ:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ refused: vdev:0x%x, module_id:%d, cb:0x%x",
                 obj,
                 m,
                 cb);
        break;
    case WAL_VDEV_TX_UNPAUSE_REQ:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_UNPAUSE_REQ refused: vdev:0x%x, module_id:%d, cb:0x%x",
                 obj,
                 m,
                 cb);
        break;
    case WAL_PDEV_TX_PAUSE_REQ:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_PAUSE_REQ refused: pdev:0x%x, module_id:%d, cb:0x%x",
                 obj,
                 m,
                 cb);
        break;
    default:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_UNPAUSE_REQ refused: pdev:0x%x, module_id:%d, cb:0x%x",
                 obj,
                 m,
                 cb);
        break;
    }
    if (req->cb == nullptr)
        return;
    wal_tx_pause_rsp rsp = dev_rsp_of(req, WAL_TX_PAUSE_E_INVAL);
    rsp_send(req, &rsp);
}

}  // namespace

void wal_tx_pause_refuse(const wal_tx_pause_req *req)
{
    if (req == nullptr)
        return;
    if (req->req_id >= WAL_VDEV_TX_PAUSE_REQ && req->req_id <= WAL_PDEV_TX_UNPAUSE_REQ) {
        refuse_dev(req);
        return;
    }
    if (req->req_id != WAL_PEER_TX_PAUSE_UNPAUSE_REQ && req->req_id != WAL_PEER_TX_BLOCK_UNBLOCK_REQ)
        return;
    if (req->req_id == WAL_PEER_TX_BLOCK_UNBLOCK_REQ)
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PEER_TX_BLOCK_UNBLOCK_REQ refused: sw_peer_id:%d, mod_id:%d, cb:0x%x",
                 req->u.peer.sw_peer_id,
                 req->u.peer.module_id,
                 w((const void *)req->cb));
    else
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_REQ refused: sw_peer_id:%d, mod_id:%d, cb:0x%x",
                 req->u.peer.sw_peer_id,
                 req->u.peer.module_id,
                 w((const void *)req->cb));
    if (req->cb == nullptr)
        return;
    wal_tx_pause_rsp rsp = peer_rsp_of(req, WAL_TX_PAUSE_E_INVAL);
    rsp_send(req, &rsp);
}

namespace {

/* The log line of a vdev or pdev request's completion: "comp" without a
 * callback, "COMPLETE sent" with one. */
void dev_done_log(const wal_tx_pause_req *req, uint32_t id, bool sent)
{
    const uint32_t m = req->u.dev.module_id, b = req->u.dev.block;
    switch (req->req_id * 2 + (sent ? 1 : 0)) {
    case WAL_VDEV_TX_PAUSE_REQ * 2:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_PAUSE_REQ comp: vdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_VDEV_TX_UNPAUSE_REQ * 2:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_UNPAUSE_REQ comp: vdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_VDEV_TX_PAUSE_REQ * 2 + 1:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_PAUSE_COMPLETE sent: vdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_VDEV_TX_UNPAUSE_REQ * 2 + 1:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_VDEV_TX_UNPAUSE_COMPLETE sent: vdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_PDEV_TX_PAUSE_REQ * 2:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_PAUSE_REQ comp: pdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_PDEV_TX_UNPAUSE_REQ * 2:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_UNPAUSE_REQ comp: pdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    case WAL_PDEV_TX_PAUSE_REQ * 2 + 1:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_PAUSE_COMPLETE sent: pdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    default:
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PDEV_TX_UNPAUSE_COMPLETE sent: pdev_id:%d, module_id:%d, block:%d",
                 id,
                 m,
                 b);
        return;
    }
}

/* Requests 2 to 5: the vdev's id or the pdev's MAC id in the log; the
 * pdev's response is the vdev's without the TID mask. */
void respond_dev(const wal_tx_pause_req *req)
{
    const bool is_vdev = req->req_id == WAL_VDEV_TX_PAUSE_REQ || req->req_id == WAL_VDEV_TX_UNPAUSE_REQ;
    const void *obj = req->u.dev.obj;
    uint32_t id = 0xFFu;
    if (obj != nullptr)
        id = is_vdev ? ((const wal_vdev *)obj)->vdev_id : ((const wal_pdev *)obj)->mac_id;
    dev_done_log(req, id, req->cb != nullptr);
    if (req->cb == nullptr)
        return;
    wal_tx_pause_rsp rsp = dev_rsp_of(req, WAL_TX_PAUSE_RSP_OK);
    rsp_send(req, &rsp);
}

void respond_ext(const wal_tx_pause_req *req)
{
    const uint32_t first = req->u.ext.num_peers != 0 ? req->u.ext.sw_peer_ids[0] : 0xFFFFu;
    if (req->cb == nullptr) {
        WLAN_LOG(CP_LOG_MODULE,
                 CP_LOG_INFO,
                 "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ comp: 1st_peer:%u, module_id:%d, tids_to_pause:0x%x, "
                 "tids_to_unpause:0x%x",
                 first,
                 req->u.ext.module_id,
                 req->u.ext.tids_to_pause,
                 req->u.ext.tids_to_unpause);
        return;
    }
    wal_tx_pause_rsp rsp = {};
    rsp.rsp_id = WAL_TX_PAUSE_RSP_PEER_EXT;
    rsp.cb = req->cb;
    rsp.cb_arg = req->cb_arg;
    rsp.u.ext.module_id = req->u.ext.module_id;
    rsp.u.ext.tids_to_pause = req->u.ext.tids_to_pause;
    rsp.u.ext.tids_to_unpause = req->u.ext.tids_to_unpause;
    rsp.u.ext.pdev = req->u.ext.pdev;
    rsp.u.ext.num_peers = req->u.ext.num_peers;
    memcpy(rsp.u.ext.sw_peer_ids, req->u.ext.sw_peer_ids, sizeof(rsp.u.ext.sw_peer_ids));
    WLAN_LOG(CP_LOG_MODULE,
             CP_LOG_INFO,
             "Tx_Pause: WAL_PEER_TX_PAUSE_UNPAUSE_EXT_COMPLETE sent: 1st_peer:0x%x, module_id:%d, tids_to_pause:0x%x, "
             "tids_to_unpause:0x%x",
             first,
             req->u.ext.module_id,
             req->u.ext.tids_to_pause,
             req->u.ext.tids_to_unpause);
    rsp_send(req, &rsp);
}

void respond(const wal_tx_pause_req *req)
{
    switch (req->req_id) {
    case WAL_PEER_TX_PAUSE_UNPAUSE_REQ:
    case WAL_PEER_TX_BLOCK_UNBLOCK_REQ: respond_peer(req); return;
    case WAL_VDEV_TX_PAUSE_REQ:
    case WAL_VDEV_TX_UNPAUSE_REQ:
    case WAL_PDEV_TX_PAUSE_REQ:
    case WAL_PDEV_TX_UNPAUSE_REQ: respond_dev(req); return;
    case WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ: respond_ext(req); return;
    default: return;
    }
}

/* ---- completion rules ---------------------------------------------------------------------- */

bool peer_pause_done(wal_peer *peer, uint32_t bit, uint32_t tids)
{
    bool done = true;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr && done; tid = tid->next) {
        const wal_tid_pause *t = tp(tid);
        if (!((tids >> WAL_TID_NO(tid)) & 1u) || t == nullptr)
            continue;
        const bool settled = wal_tid_tx_pause_is(tid, TX_PAUSE_PAUSED) || wal_tid_tx_pause_is(tid, TX_PAUSE_BLOCKED);
        done = settled || !(t->pause_module_id_map & bit);
    }
    kora_rmutex_unlock(&peer->lock);
    return done;
}

bool peer_block_done(wal_peer *peer, uint32_t bit, uint32_t tids)
{
    if (tids == 0)
        return true;
    bool done = true;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr && done; tid = tid->next) {
        const wal_tid_pause *t = tp(tid);
        if (!((tids >> WAL_TID_NO(tid)) & 1u) || t == nullptr)
            continue;
        if (wal_tid_tx_pause_is(tid, TX_PAUSE_BLOCKED)) {
            CP_ASSERT(tx_send_get_num_frames(tid, 1) == 0, "TID_NUM_SCHED_CMDS_PENDING(tidq, tidq->wal_txq_id) == 0");
            continue;
        }
        done = !(t->block_module_id_map & bit);
    }
    kora_rmutex_unlock(&peer->lock);
    return done;
}

bool peer_req_done(wal_peer *peer, const wal_tx_pause_req *r)
{
    const uint32_t bit = wal_tx_pause_module_bit(r->u.peer.module_id);
    if (r->req_id == WAL_PEER_TX_PAUSE_UNPAUSE_REQ)
        return peer_pause_done(peer, bit, r->u.peer.tids_on);
    if (r->req_id == WAL_PEER_TX_BLOCK_UNBLOCK_REQ)
        return peer_block_done(peer, bit, r->u.peer.tids_on);
    return true;
}

/* Every peer of the vdev (with a queue-cache entry) has the summary bits;
 * *none set when the vdev has no such peer. */
bool vdev_peers_have(const wal_vdev *vdev, uint8_t bits, bool *none)
{
    bool all = true;
    *none = true;
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        if (_wal_get_qcache_peer(p->sw_peer_id) == nullptr)
            continue;
        *none = false;
        if ((p->pause.summary & bits) != bits)
            all = false;
    }
    return all;
}

bool vdev_req_done(const wal_vdev *vdev, const wal_tx_pause_req *r)
{
    const uint32_t bit = wal_tx_pause_module_bit(r->u.dev.module_id);
    bool none;
    const bool blocked = vdev_peers_have(vdev, WAL_PEER_PAUSE_ALL_BLOCKED, &none);
    /* A vdev without peers holds nothing: both requests end at once. */
    if (none)
        return true;
    if (r->req_id == WAL_VDEV_TX_PAUSE_REQ) {
        if (blocked)
            return true;
        if (r->u.dev.block != 0)
            return !(vdev->block_module_bitmap & bit);
        return vdev_peers_have(vdev, WAL_PEER_PAUSE_ALL_HELD, &none) || !(vdev->pause_module_bitmap & bit);
    }
    if (r->req_id == WAL_VDEV_TX_UNPAUSE_REQ) {
        const uint32_t map = r->u.dev.block != 0 ? vdev->block_module_bitmap : vdev->pause_module_bitmap;
        if (map & bit)
            return true;
        if (r->u.dev.block != 0)
            return !blocked;
        return !blocked && !vdev_peers_have(vdev, WAL_PEER_PAUSE_ALL_HELD, &none);
    }
    return true;
}

bool pdev_req_done(wal_pdev *pdev, const wal_tx_pause_req *r)
{
    if (r->req_id == WAL_PEER_TX_PAUSE_UNPAUSE_EXT_REQ) {
        const uint32_t bit = wal_tx_pause_module_bit(r->u.ext.module_id);
        const uint32_t n = r->u.ext.num_peers <= WAL_TX_PAUSE_EXT_MAX_PEERS ? r->u.ext.num_peers : 0u;
        for (uint32_t i = 0; i < n; i++) {
            qcache_peer *q = _wal_get_qcache_peer(r->u.ext.sw_peer_ids[i]);
            if (q == nullptr || q->peer == nullptr) {
                WLAN_LOG(CP_LOG_MODULE,
                         CP_LOG_ERR,
                         "Tx_Pause: ar_wal_tx_pause_check_pending_pdev_cmd_completions: (qpeer == NULL)");
                continue;
            }
            if (!peer_pause_done(q->peer, bit, r->u.ext.tids_to_pause))
                return false;
        }
        return true;
    }
    if (r->req_id != WAL_PDEV_TX_PAUSE_REQ)
        return true;
    const uint32_t bit = wal_tx_pause_module_bit(r->u.dev.module_id);
    const wal_pdev_pause *pp = pdev->pause;
    const uint32_t map = r->u.dev.block != 0 ? pp->block_module_bitmap : pp->pause_module_bitmap;
    if (!(map & bit))
        return true;
    const uint8_t bits = r->u.dev.block != 0 ? WAL_PEER_PAUSE_ALL_BLOCKED : WAL_PEER_PAUSE_ALL_HELD;
    bool all = true;
    if (pdev->vdev_table == nullptr)
        return true;
    for (uint32_t i = 0; i < pdev->max_vdevs && all; i++) {
        const wal_vdev *v = (const wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || !(v->flags & CP_VDEV_ACTIVE))
            continue;
        bool none;
        all = vdev_peers_have(v, bits, &none);
    }
    return all;
}

/* Walks the list; complete elements are unlinked, answered and freed. */
template <typename F>
void check_list(wal_tx_pause_handle *h, F done)
{
    if (h == nullptr)
        return;
restart:
    wal_tx_pause_elem **link = &h->first;
    while (*link != nullptr) {
        wal_tx_pause_elem *e = *link;
        if (!done(&e->req)) {
            link = &e->next;
            continue;
        }
        wal_tx_pause_elem *next = e->next;
        *link = next;
        if (next == nullptr)
            h->last = link;
        const wal_tx_pause_req req = e->req;
        elem_free(e);
        respond(&req);
        if (next != nullptr && !next->active)
            goto restart;
    }
}

bool on_owner(const wal_pdev *pdev) { return cmnos_thread_get_current_id() == wal_tx_pause_owner_thread(pdev); }

}  // namespace

void wal_tx_pause_check_peer(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    check_list(peer->pause.pending_cmds, [&](const wal_tx_pause_req *r) { return peer_req_done(peer, r); });
}

void wal_tx_pause_check_vdev(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    check_list(vdev->pending_cmds, [&](const wal_tx_pause_req *r) { return vdev_req_done(vdev, r); });
}

void wal_tx_pause_check_pdev(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->pause == nullptr)
        return;
    check_list(pdev->pause->pending_cmds, [&](const wal_tx_pause_req *r) { return pdev_req_done(pdev, r); });
}

void wal_tx_pause_check_all(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    wal_tx_pause_check_peer(peer);
    wal_vdev *vdev = peer->vdev;
    wal_pdev *pdev = peer->pdev;
    if (vdev != nullptr) {
        if (pdev == nullptr || on_owner(pdev))
            wal_tx_pause_check_vdev(vdev);
        else
            wal_tx_pause_ind_post(
                pdev, WAL_CHECK_PENDING_CMDS_VDEV, vdev, WAL_SW_PEER_ID_NONE, (uint16_t)vdev->vdev_id);
    }
    if (pdev != nullptr) {
        if (on_owner(pdev))
            wal_tx_pause_check_pdev(pdev);
        else
            wal_tx_pause_ind_post(pdev, WAL_CHECK_PENDING_CMDS_PDEV, pdev, WAL_SW_PEER_ID_NONE, 0);
    }
}

/* ---- the response on the requester's thread ------------------------------------------------- */

static const char k_rsp_handler_name[] = "wal_tx_pause_rsp_handler";
static const msg_const k_rsp_diag = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "%s: cmd_id:%d, cb:0x%x"};

void wal_tx_pause_rsp_handler(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < offsetof(wal_tx_pause_rsp, u))
        return;
    wal_tx_pause_rsp rsp = {};
    memcpy(&rsp, payload, length < sizeof(rsp) ? length : sizeof(rsp));
    diag_msg_send3(&k_rsp_diag, w(k_rsp_handler_name), rsp.rsp_id, w((const void *)rsp.cb));
    if (rsp.cb != nullptr)
        rsp.cb(&rsp);
}

/* ---- the data-stall watch ------------------------------------------------------------------- */

uint32_t wal_tx_pause_data_stall_check(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->pause == nullptr || pdev->vdev_table == nullptr)
        return 0;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v == nullptr || v->vdev_type != WAL_VDEV_TYPE_STA || !(v->flags & WAL_VDEV_FLAG_UP))
            continue;
        for (wal_peer *p = v->peer_head; p != nullptr; p = p->next) {
            for (wal_tid *tid = p->tid_head; tid != nullptr; tid = tid->next) {
                wal_tid_pause *t = tp(tid);
                if (t == nullptr)
                    continue;
                const bool held =
                    wal_tid_tx_pause_is(tid, TX_PAUSE_PAUSED) || wal_tid_tx_pause_is(tid, TX_PAUSE_BLOCKED);
                if (!held)
                    continue;
                if (tx_send_get_num_frames(tid, 0) == 0) {
                    t->pause_ts_ms = now;
                    continue;
                }
                if (t->pause_ts_ms == 0 || now - t->pause_ts_ms <= CP_STALL_MS)
                    continue;
                WLAN_LOG(CP_LOG_MODULE,
                         CP_LOG_ERR,
                         "tid_pause_data_stall tid_num:%d pause_module_id_map:%d block_module_id_map:%d peer:0x%x",
                         WAL_TID_NO(tid),
                         t->pause_module_id_map,
                         t->block_module_id_map,
                         w(p));
                pdev->pause->data_stall_cnt++;
                return 0;
            }
        }
    }
    return 0;
}
