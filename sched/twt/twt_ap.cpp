/*
 * TWT on the access point: contexts, the event entry and the host's
 * commands.
 *
 * Requests reach the pdev's scheduler thread as message 103 (or, from
 * that thread, directly) and enter through twt_ap_pause_event, which
 * dispatches on the record's kind.  The contexts come from the seven pools
 * made at soc attach: one per MAC (made at pdev attach), one per AP vdev
 * (kind 3), one per TWT peer (kind 8), and the individual sessions, which
 * exist only once the setup frame that makes them was acknowledged
 * (twt_ap_nego.cpp) and which the session machine (twt_ap_sm.cpp) frees.
 * Results go to the host as message 104.
 *
 * Everything runs on the scheduler thread; the per-MAC mutex guards the
 * session lists only against the statistics walk.  A record is trusted
 * no further than its length: a record shorter than its kind's fields is
 * ignored, and every object it names is looked up in the contexts before
 * it is used.
 */
#include "sched/twt_ap.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/util/sm.h"
#include "sched/sched_algo_twt.h"
#include "sched/twt_ap_internal.h"
#include "sched/twt_ap_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "wal/wal_vdev_bcn_track.h"

// The sizes differ in scope: the slot count is per MAC, the assignment count is one total for the
// soc, and the broadcast count is per vdev. With 2 MACs and 4 vdevs, twt_ap_soc_attach asks for
// 700 slots, 250 assignments and 128 broadcast sessions.
#define TWT_AP_SLOTS_PER_MAC 350u
#define TWT_AP_SLOT_ASSIGNS 250u
#define TWT_AP_BTWT_PER_VDEV 32u
/* Peers the pools hold at most, whatever the host configures. */
#define TWT_AP_POOL_PEERS_MAX 32u
#define TWT_AP_SESSION_PRIO 9u
#define TWT_AP_POOL_PRIO 9u
#define TWT_AP_DEFAULT_SLOT_TU 10u
#define TWT_AP_TU_US 1024u

/* The event entry, twt_ap_pause_event, sits in twt_ap_event.cpp. */
static twt_ap_pools g_pools;
// Indexed by mac_id. A null entry means AP TWT is not attached on that MAC, so a walk over the
// array that follows a context has to skip null entries. Contexts are reached through
// twt_ap_pdev_of, twt_ap_vdev_of and twt_ap_peer_of.
static twt_ap_pdev *g_tpdev[WAL_SOC_MAX_PDEVS];
static twt_ap_sched_rec g_sched_rec;
/* The session machine of each MAC, made once. */
static sm_obj *g_sess_sm[WAL_SOC_MAX_PDEVS];
/* The enable machine and the broadcast machine of each MAC. */
static sm_obj *g_en_sm[WAL_SOC_MAX_PDEVS];
static sm_obj *g_btwt_sm[WAL_SOC_MAX_PDEVS];

/* ---- neighbour operations ----------------------------------------------------------- */

static uint64_t tsf_default(wal_vdev *vdev) { return wal_vdev_get_tsf64(vdev); }

/* The next target beacon time: the first multiple of the beacon interval
 * after the vdev's TSF. */
static uint64_t bcn_ref_default(wal_vdev *vdev)
{
    // The TSF is read through twt_ap_vdev_tsf, so a replaced tsf64 operation steers this default
    // as well. An unknown vdev or one without an interval gives the plain TSF, which also keeps
    // the division below from dividing by zero.
    const twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    const uint64_t tsf = twt_ap_vdev_tsf(vdev);
    const uint64_t bi = tv != nullptr ? (uint64_t)tv->bcn_intvl_tu * TWT_AP_TU_US : 0;
    if (bi == 0)
        return tsf;
    // The result lies strictly after the TSF, even when the TSF is itself a multiple. With an
    // interval of 100 TU (102400 µs), a TSF of 250000 gives (2 + 1) * 102400 = 307200, and a TSF
    // of exactly 204800 gives 307200 too.
    return (tsf / bi + 1) * bi;
}

// Copies the payload into a message reserved on the BE thread and posts it, so callers may pass a
// buffer from their own stack. The report is dropped without a trace when the thread does not
// exist or the reservation fails; callers get no sign of it.
static void host_msg_default(const void *payload, uint32_t len)
{
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
    if (be == nullptr)
        return;
    void *p = cmnos_thread_msg_reserve(be, TWT_AP_HOST_MSG_ID, len);
    if (p == nullptr)
        return;
    memcpy(p, payload, len);
    cmnos_thread_msg_post(be);
}

static void peer_mac_default(wal_peer *peer, uint8_t out[6]) { (void)wal_peer_get_mac_addr_dbg(peer, out); }

static twt_ap_ops g_ops = {
    nullptr, tsf_default, bcn_ref_default, host_msg_default, peer_mac_default, twt_ap_post_event};

// Hands out the live table, not a copy: a caller can replace single operations, and twt_ap_reset
// puts the defaults back. tsf64, bcn_ref and peer_mac are tested for null before use, but host_msg
// is called untested, so it must stay set.
twt_ap_ops *twt_ap_ops_get(void) { return &g_ops; }

uint64_t twt_ap_vdev_tsf(wal_vdev *vdev) { return g_ops.tsf64 != nullptr ? g_ops.tsf64(vdev) : 0; }
uint64_t twt_ap_vdev_bcn_ref(wal_vdev *vdev) { return g_ops.bcn_ref != nullptr ? g_ops.bcn_ref(vdev) : 0; }

/* ---- attach ------------------------------------------------------------------------- */

void twt_ap_soc_attach(uint32_t num_pdevs, uint32_t max_vdevs, uint32_t max_peers)
{
    /* A new soc starts without contexts: what an earlier one made went
     * with its memory. */
    memset(g_tpdev, 0, sizeof(g_tpdev));
    // The machines are forgotten together with the contexts, so twt_ap_pdev_attach creates new
    // ones instead of picking up pointers into the earlier memory.
    memset(g_sess_sm, 0, sizeof(g_sess_sm));
    memset(g_en_sm, 0, sizeof(g_en_sm));
    memset(g_btwt_sm, 0, sizeof(g_btwt_sm));
    // The host's peer count is capped and zero counts are handled: 100 peers become 32, while 0
    // MACs or 0 vdevs still size their pools for one. With 0 peers the peer and session pools stay
    // null, and their users test for that before they allocate.
    const uint32_t peers = max_peers < TWT_AP_POOL_PEERS_MAX ? max_peers : TWT_AP_POOL_PEERS_MAX;
    const uint32_t pdevs = num_pdevs != 0 ? num_pdevs : 1;
    const uint32_t vdevs = max_vdevs != 0 ? max_vdevs : 1;
    g_pools.pdev = pool_mgr_pool_set_create(sizeof(twt_ap_pdev), pdevs, 0, 0, 0);
    g_pools.vdev = pool_mgr_pool_set_create(sizeof(twt_ap_vdev), vdevs, 0, 0, 0);
    g_pools.peer = peers != 0 ? pool_mgr_pool_set_create(sizeof(twt_peer), peers, 0, 0, 0) : nullptr;
    /* One session per peer reserved, the other seven shared. */
    g_pools.session =
        peers != 0 ? pool_mgr_pool_set_create(sizeof(twt_ap_twt_session_t), peers, peers * TWT_AP_MAX_SESSIONS, 0, 0)
                   : nullptr;
    g_pools.btwt = pool_mgr_pool_set_create(sizeof(twt_ap_btwt_session_t), vdevs * TWT_AP_BTWT_PER_VDEV, 0, 0, 0);
    g_pools.slot = pool_mgr_pool_set_create(sizeof(twt_slot), pdevs * TWT_AP_SLOTS_PER_MAC, 0, 0, 0);
    g_pools.slot_assign = pool_mgr_pool_set_create(sizeof(twt_slot), TWT_AP_SLOT_ASSIGNS, 0, 0, 0);
}

// Adapter from the thread's message handler signature to the event entry. The payload is passed on
// with its length and not inspected here; twt_ap_event_dispatch is what compares the length with
// the record's kind.
static void twt_ap_msg103(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    twt_ap_pause_event(nullptr, (const twt_ap_event *)payload, length);
}

// Makes the context of one MAC. It needs the pools of twt_ap_soc_attach, and a second attach for
// the same mac_id is ignored, so sessions already hanging on the context are kept. When allocation
// fails the MAC stays unattached and later lookups for it return null.
void twt_ap_pdev_attach(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS || g_tpdev[pdev->mac_id] != nullptr)
        return;
    twt_ap_pdev *tp =
        g_pools.pdev != nullptr ? (twt_ap_pdev *)pool_mgr_alloc_by_prio(g_pools.pdev, TWT_AP_POOL_PRIO) : nullptr;
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT not initialized on this MAC", pdev->mac_id);
        return;
    }
    memset(tp, 0, sizeof(*tp));
    tp->pdev = pdev;
    tp->pools = &g_pools;
    cmnos_mutex_init(&tp->lock);
    // A machine is created only when the array has none for this MAC. twt_ap_reset frees the
    // context but leaves the machines, so an attach after a reset reuses them rather than creating
    // another set.
    if (g_sess_sm[pdev->mac_id] == nullptr)
        g_sess_sm[pdev->mac_id] = twt_ap_sm_create();
    tp->sess_sm = g_sess_sm[pdev->mac_id];
    if (g_en_sm[pdev->mac_id] == nullptr)
        g_en_sm[pdev->mac_id] = ap_twt_en_sm_create();
    tp->en_sm = g_en_sm[pdev->mac_id];
    sm_event_hdr_init(tp->en_sm, &tp->en_hdr);
    if (g_btwt_sm[pdev->mac_id] == nullptr)
        g_btwt_sm[pdev->mac_id] = ap_btwt_sm_create();
    tp->btwt_sm = g_btwt_sm[pdev->mac_id];
    tp->sched_mode = 1;
    // The context is published after its fields are set, and the message handler is registered
    // last, so a message handled from here on finds a complete context.
    g_tpdev[pdev->mac_id] = tp;
    cmnos_thread_msg_data_handler_set(TWT_AP_EVT_MSG_ID, twt_ap_msg103, nullptr);
}

// Queues a record for the scheduler thread and returns 0, or 1 when it was not queued. The length
// must cover at least the header and at most a whole twt_ap_event. Whether it covers the fields of
// its kind is checked on arrival, so 0 means queued and not carried out.
uint32_t twt_ap_post_event(const twt_ap_event *evt, uint32_t len)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_SCHED0);
    if (t == nullptr || evt == nullptr || len < TWT_AP_EVT_HDR_BYTES || len > sizeof(twt_ap_event))
        return 1;
    void *p = cmnos_thread_msg_reserve(t, TWT_AP_EVT_MSG_ID, len);
    if (p == nullptr)
        return 1;
    memcpy(p, evt, len);
    cmnos_thread_msg_post(t);
    return 0;
}

/* ---- lookups ------------------------------------------------------------------------ */

twt_ap_pdev *twt_ap_pdev_of(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    twt_ap_pdev *tp = g_tpdev[pdev->mac_id];
    // The index alone is not enough: the context must also belong to this very pdev. A different
    // pdev object that carries the same mac_id gets null.
    return tp != nullptr && tp->pdev == pdev ? tp : nullptr;
}

// Searches all MACs by pointer value and does not dereference the argument. A pointer taken from
// an event record can therefore be looked up before anything is read through it; callers should
// keep that order.
twt_ap_vdev *twt_ap_vdev_of(const wal_vdev *vdev)
{
    if (vdev == nullptr)
        return nullptr;
    for (twt_ap_pdev *tp : g_tpdev) {
        if (tp == nullptr)
            continue;
        for (twt_ap_vdev *tv = tp->vdev_head; tv != nullptr; tv = tv->next)
            if (tv->vdev == vdev)
                return tv;
    }
    return nullptr;
}

// Same approach as twt_ap_vdev_of, one level deeper: the peer pointer is only compared, never
// followed. The search is linear over the peers of all vdevs on all attached MACs.
twt_peer *twt_ap_peer_of(const wal_peer *peer)
{
    if (peer == nullptr)
        return nullptr;
    for (twt_ap_pdev *tp : g_tpdev) {
        if (tp == nullptr)
            continue;
        for (twt_ap_vdev *tv = tp->vdev_head; tv != nullptr; tv = tv->next)
            for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
                if (p->peer == peer)
                    return p;
    }
    return nullptr;
}

twt_ap_pdev *twt_ap_tpdev_of_peer(const twt_peer *tp)
{
    return tp != nullptr && tp->tvdev != nullptr ? tp->tvdev->tpdev : nullptr;
}

// Broadcast sessions have no counter on the MAC context, so they are counted by walking the list.
// twt_ap_session_count adds them to the individual ones, which gives the total that
// twt_ap_session_list can deliver.
static uint32_t btwt_count_of(const twt_ap_pdev *tp)
{
    uint32_t n = 0;
    for (const twt_ap_btwt_session_t *b = tp->btwt_head; b != nullptr; b = b->mac_next)
        n++;
    return n;
}

uint32_t twt_ap_session_count(const wal_pdev *pdev)
{
    const twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    return tp != nullptr ? tp->session_count + btwt_count_of(tp) : 0;
}

static void list_record(uint32_t *w, uint32_t vdev_id, const uint8_t *mac, uint32_t id_word, uint32_t dialog,
                        uint32_t dura, uint32_t intvl, uint32_t offset)
{
    w[0] = TWT_AP_LIST_W0;
    w[1] = vdev_id;
    // The address is packed with its first byte lowest. For the bytes 1, 2, 3, 4, 5, 6 word 2
    // becomes 0x04030201 and word 3 becomes 0x0605. Broadcast sessions pass no address and get
    // zeros in both words.
    w[2] = mac != nullptr ? (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24
                          : 0u;
    w[3] = mac != nullptr ? (uint32_t)mac[4] | (uint32_t)mac[5] << 8 : 0u;
    w[4] = id_word;
    w[5] = dialog;
    w[6] = dura;
    w[7] = intvl;
    w[8] = offset;
}

// Writes up to n records of TWT_AP_LIST_WORDS words each, individual sessions first and broadcast
// sessions after them, and returns how many were written. The MAC's lock is left held on return,
// so that the lists do not change between calls of one walk; twt_ap_session_list_done releases it.
uint32_t twt_ap_session_list(wal_pdev *pdev, uint32_t start, uint32_t n, uint32_t *out)
{
    twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    if (tp == nullptr)
        return 0;
    kora_mutex_lock(&tp->lock);
    if (out == nullptr)
        return 0;
    // start counts from 1, and 0 is treated like 1. The position runs on across both lists: with 5
    // individual sessions, start 7 skips all 5 and the first broadcast session, and the first
    // record written is the second broadcast session.
    const uint32_t skip = start > 0 ? start - 1 : 0u;
    uint32_t seen = 0, filled = 0;
    for (const twt_ap_twt_session_t *s = tp->sess_head; s != nullptr && filled < n; s = s->mac_next, seen++) {
        if (seen < skip)
            continue;
        // The announced bit is the inverse of the stored flag: it is set when the session is not
        // marked unannounced. The broadcast records below follow the same rule.
        const uint32_t id = s->session_id | ((s->agreement_flags & TWT_SESS_AF_TRIGGER) ? TWT_AP_LIST_F_TRIGGER : 0u) |
                            ((s->agreement_flags & TWT_SESS_AF_UNANNOUNCED) ? 0u : TWT_AP_LIST_F_ANNOUNCED);
        list_record(out + filled * TWT_AP_LIST_WORDS,
                    s->vdev != nullptr ? s->vdev->vdev_id : 0u,
                    s->tpeer->mac,
                    id,
                    s->dialog_id,
                    s->wake_dura_us,
                    s->wake_intvl_us,
                    s->twt_offset_us);
        filled++;
    }
    for (const twt_ap_btwt_session_t *b = tp->btwt_head; b != nullptr && filled < n; b = b->mac_next, seen++) {
        if (seen < skip)
            continue;
        const uint32_t id = b->btwt_id | TWT_AP_LIST_F_BROADCAST |
                            ((b->cur.flags & TWT_BP_F_TRIGGER) ? TWT_AP_LIST_F_TRIGGER : 0u) |
                            ((b->cur.flags & TWT_BP_F_UNANNOUNCED) ? 0u : TWT_AP_LIST_F_ANNOUNCED) |
                            ((b->members & TWT_AP_LIST_MEMBERS_MASK) << TWT_AP_LIST_MEMBERS_SHIFT);
        const wal_vdev *v = b->tvdev != nullptr ? b->tvdev->vdev : nullptr;
        list_record(out + filled * TWT_AP_LIST_WORDS,
                    v != nullptr ? v->vdev_id : 0u,
                    nullptr,
                    id,
                    b->btwt_id,
                    b->cur.wake_dura_us,
                    b->cur.wake_intvl_us,
                    b->cur.twt_offset_us);
        filled++;
    }
    // Fewer records than asked for means that the caller's count no longer fits the lists, for
    // instance because a session ended after it was taken. The records already written stay valid
    // and the return value tells how many there are.
    if (filled < n)
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "%d: Mismatch between reported number ofsessions %d and actual number of sessions %d",
                 pdev->mac_id,
                 n,
                 filled);
    return filled;
}

// Counterpart of twt_ap_session_list, which returns with the lock held. Both look the context up
// in the same way, so for an unattached MAC neither locks nor unlocks.
void twt_ap_session_list_done(wal_pdev *pdev)
{
    twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    if (tp != nullptr)
        kora_mutex_unlock(&tp->lock);
}

void twt_ap_peer_caps_update(wal_peer *peer, uint32_t value)
{
    twt_peer *p = twt_ap_peer_of(peer);
    if (p == nullptr) {
        WLAN_LOG(
            TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", peer != nullptr ? peer->sw_peer_id : 0u);
        return;
    }
    // Only the bits derived from value are replaced; others such as TWT_PEER_F_DEL_ALL survive, so
    // an update during a running delete-all does not lose it. Example: value 0x13 puts 3 into bits
    // 4 to 7, sets TWT_PEER_F_INFO_DIS from bit 4 and clears TWT_PEER_F_RTWT because bit 5 is 0.
    const uint16_t keep = (uint16_t) ~(0xF0u | TWT_PEER_F_INFO_DIS | TWT_PEER_F_RTWT);
    p->flags = (uint16_t)((p->flags & keep) | (value & 0xFu) << 4 | ((value & 0x10u) ? TWT_PEER_F_INFO_DIS : 0u) |
                          ((value & 0x20u) ? TWT_PEER_F_RTWT : 0u));
}

twt_ap_twt_session_t *twt_ap_find_session(twt_peer *tp, uint32_t session_id)
{
    if (tp == nullptr)
        return nullptr;
    for (twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next)
        if (s->session_id == session_id)
            return s;
    return nullptr;
}

bool twt_ap_enabled(const twt_ap_pdev *tp) { return tp != nullptr && tp->en_state == TWT_AP_EN_ENABLED; }

// Both conditions are needed: twt_ap_vdev_up marks a vdev up before it has beaconed, and such a
// vdev cannot serve as the MAC's time reference yet.
bool twt_ap_vdev_beaconing(const twt_ap_vdev *tv) { return tv != nullptr && tv->up && tv->beaconing; }

static bool is_ap(const wal_vdev *vdev) { return vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_AP; }

/* ---- session ids and dialogs -------------------------------------------------------- */

uint32_t twt_ap_first_free_session_id(const twt_peer *tp)
{
    // Ids start at 1, and bit number id in session_bitmap marks an id as taken. With bits 1 and 2
    // set (0x06) the result is 3. The id is not reserved here; twt_ap_dialog_bind sets the bit.
    for (uint32_t id = 1; id <= TWT_AP_MAX_SESSIONS; id++)
        if ((tp->session_bitmap & (1u << id)) == 0)
            return id;
    return TWT_AP_NO_SESSION_ID;
}

// Ties a host dialog id to a session id in the peer's table and marks the session id as taken. The
// free marker cannot be used as a dialog id, and a dialog that is already bound is refused. These
// cases and a full table leave the tables unchanged and only record an error trace.
void twt_ap_dialog_bind(twt_peer *tp, uint32_t dialog_id, uint32_t session_id)
{
    if (dialog_id == TWT_AP_DIALOG_FREE || twt_ap_session_of_dialog(tp, dialog_id) != TWT_AP_NO_SESSION_ID) {
        cmnos_error_trace_record();
        return;
    }
    for (twt_ap_dialog_ent &e : tp->dialogs)
        if (e.dialog_id == TWT_AP_DIALOG_FREE) {
            e.dialog_id = (uint8_t)dialog_id;
            e.session_id = (uint8_t)session_id;
            e.twt_offset_us = 0;
            tp->session_bitmap |= (uint8_t)(1u << session_id);
            return;
        }
    cmnos_error_trace_record();
}

// Undoes twt_ap_dialog_bind: the session id becomes available again and the dialog entry is marked
// free. The bit is cleared even when no entry is found, and that case leaves an error trace.
void twt_ap_dialog_release(twt_peer *tp, uint32_t session_id)
{
    tp->session_bitmap &= (uint8_t) ~(1u << (session_id & 7u));
    // A free entry keeps its old session_id, since only dialog_id is overwritten on release. Each
    // lookup by session id therefore has to test for the free marker too, or it could match a
    // leftover.
    for (twt_ap_dialog_ent &e : tp->dialogs)
        if (e.dialog_id != TWT_AP_DIALOG_FREE && e.session_id == session_id) {
            e.dialog_id = TWT_AP_DIALOG_FREE;
            e.twt_offset_us = 0;
            return;
        }
    cmnos_error_trace_record();
}

twt_ap_dialog_ent *twt_ap_dialog_ent_of(twt_peer *tp, uint32_t session_id)
{
    for (twt_ap_dialog_ent &e : tp->dialogs)
        if (e.dialog_id != TWT_AP_DIALOG_FREE && e.session_id == session_id)
            return &e;
    return nullptr;
}

uint32_t twt_ap_dialog_of_session(const twt_peer *tp, uint32_t session_id)
{
    for (const twt_ap_dialog_ent &e : tp->dialogs)
        if (e.dialog_id != TWT_AP_DIALOG_FREE && e.session_id == session_id)
            return e.dialog_id;
    return TWT_AP_DIALOG_FREE;
}

// Reverse lookup of twt_ap_dialog_of_session. Asking for the free marker itself finds nothing,
// because free entries are skipped.
uint32_t twt_ap_session_of_dialog(const twt_peer *tp, uint32_t dialog_id)
{
    for (const twt_ap_dialog_ent &e : tp->dialogs)
        if (e.dialog_id != TWT_AP_DIALOG_FREE && e.dialog_id == dialog_id)
            return e.session_id;
    return TWT_AP_NO_SESSION_ID;
}

/* ---- host reports ------------------------------------------------------------------- */

void twt_ap_msg_pdev_send(uint32_t kind, const twt_ap_pdev *tp)
{
    twt_ap_msg_pdev m = {kind, tp != nullptr && tp->pdev != nullptr ? tp->pdev->mac_id : 0u};
    g_ops.host_msg(&m, sizeof(m));
}

void twt_ap_msg_session(const twt_ap_vdev *tv, const uint8_t mac[6], uint32_t type, uint32_t dialog, uint32_t status,
                        const twt_setup_details *det)
{
    // The fixed head is built in its own structure and copied to the front, and the details follow
    // at a fixed offset. The zeroed buffer ensures that any gap between the two goes to the host
    // as zeros rather than as old stack contents.
    alignas(8) uint8_t buf[TWT_AP_MSG_SESS_DETAILS_AT + sizeof(twt_setup_details)] = {};
    twt_ap_msg_sess m = {};
    m.kind = TWT_AP_MSG_SESSION;
    m.vdev_id = tv != nullptr && tv->vdev != nullptr ? (uint8_t)tv->vdev->vdev_id : 0;
    m.type = type;
    m.dialog_id = (uint8_t)dialog;
    m.status = (uint8_t)status;
    memcpy(m.mac, mac, 6);
    memcpy(buf, &m, sizeof(m));
    uint32_t len = TWT_AP_MSG_SESS_DETAILS_AT;
    if (type == TWT_AP_SESS_ADDED && det != nullptr) {
        // The set count limits the copy, so that a larger value in the details cannot read or
        // write past the array. The message is only as long as the sets it carries, and reports
        // other than an addition end after the head.
        const uint32_t n = det->twt_ie.num_sets <= TWT_MAX_PARAM_SETS ? det->twt_ie.num_sets : TWT_MAX_PARAM_SETS;
        memcpy(buf + len, det, TWT_SETUP_DETAILS_BYTES(n));
        len += TWT_SETUP_DETAILS_BYTES(n);
    }
    g_ops.host_msg(buf, len);
}

// Tells the host that the disable is complete, which needs both the machine in its disabled state
// and no individual session left. It is called after each delete report and after the disable
// command, so that a MAC without sessions is covered as well.
void twt_ap_check_idle(twt_ap_pdev *tp)
{
    if (tp != nullptr && tp->session_count == 0 && tp->en_state == TWT_AP_EN_DISABLED)
        twt_ap_msg_pdev_send(TWT_AP_MSG_DISABLE, tp);
}

static const uint8_t k_bcast_mac[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Reports the end of a session, or folds many ends into one report. While a delete-all flag is set
// on the vdev or the peer, single ends are only logged. The last one, or a failure status,
// produces a single report and clears the flag. The session counts must already be reduced when
// this runs.
void ap_twt_send_del_event(twt_peer *tp, uint32_t dialog, uint32_t by_peer, uint32_t status)
{
    twt_ap_vdev *tv = tp->tvdev;
    twt_ap_pdev *tpd = tv->tpdev;
    const bool vflag = (tv->flags & TWT_AP_VF_DEL_ALL) != 0;
    const bool pflag = (tp->flags & TWT_PEER_F_DEL_ALL) != 0;
    // A vdev-wide delete takes precedence over a peer-wide one and clears both flags. With three
    // sessions on the vdev and no flag on the peer, the first two ends find counts 2 and 1 and are
    // only logged; the third finds 0 and sends the report with the broadcast address.
    if (vflag && (status != 0 || tv->session_count == 0)) {
        tv->flags &= (uint8_t)~TWT_AP_VF_DEL_ALL;
        tp->flags &= (uint16_t)~TWT_PEER_F_DEL_ALL;
        // An explicit status wins. Otherwise the status left by twt_ap_disable is used, so the
        // host learns that the sessions went because of a disable. It is cleared after this
        // report, so it does not colour a later delete-all.
        const uint32_t st = status != 0 ? status : (tpd != nullptr ? tpd->disable_status : 0u);
        twt_ap_msg_session(tv, k_bcast_mac, TWT_AP_SESS_DELETED, TWT_AP_DIALOG_ALL, st, nullptr);
        if (tpd != nullptr)
            tpd->disable_status = 0;
    } else if (!vflag && !pflag) {
        // The ordinary case without a delete-all: one report per session with its own dialog id. A
        // teardown by the station replaces the status given by the caller.
        twt_ap_msg_session(
            tv, tp->mac, TWT_AP_SESS_DELETED, dialog, by_peer ? TWT_AP_ST_PEER_TEARDOWN : status, nullptr);
    } else if (pflag && (status != 0 || tp->session_count == 0)) {
        tp->flags &= (uint16_t)~TWT_PEER_F_DEL_ALL;
        twt_ap_msg_session(tv, tp->mac, TWT_AP_SESS_DELETED, TWT_AP_DIALOG_ALL, status, nullptr);
    } else if (!vflag || !pflag) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_INFO,
                 "ap_twt_send_del_event Error: %d %d %d %d %d",
                 status,
                 vflag,
                 pflag,
                 tv->session_count,
                 tp->session_count);
    }
    twt_ap_check_idle(tpd);
}

/* ---- scheduler notifications -------------------------------------------------------- */

void twt_ap_sched_notify_peer(twt_peer *tp) { ap_twt_txpz_arbiter(tp); }

void twt_ap_sched_sp(twt_ap_twt_session_t *s, uint32_t in_sp)
{
    (void)in_sp;
    ap_twt_txpz_arbiter(s->tpeer);
}

const twt_ap_sched_rec *twt_ap_sched_rec_get(void) { return &g_sched_rec; }

twt_ap_sched_rec *twt_ap_sched_rec_mut(void) { return &g_sched_rec; }

/* ---- session records ---------------------------------------------------------------- */

using sess_link = twt_ap_twt_session_t *twt_ap_twt_session_t::*;

// The link to use is passed as a pointer to member, so one routine serves the peer, vdev and MAC
// lists. A session is on all three at once, each through its own next field, and changing one
// chain leaves the other two intact.
static void list_append(twt_ap_twt_session_t **head, twt_ap_twt_session_t **tail, sess_link next,
                        twt_ap_twt_session_t *s)
{
    s->*next = nullptr;
    if (*tail != nullptr)
        (*tail)->*next = s;
    else
        *head = s;
    *tail = s;
}

/* true when s was on the list. */
static bool list_unlink(twt_ap_twt_session_t **head, twt_ap_twt_session_t **tail, sess_link next,
                        twt_ap_twt_session_t *s)
{
    twt_ap_twt_session_t *prev = nullptr;
    for (twt_ap_twt_session_t *c = *head; c != nullptr; prev = c, c = c->*next) {
        if (c != s)
            continue;
        if (prev != nullptr)
            prev->*next = c->*next;
        else
            *head = c->*next;
        // When the last element goes, the tail moves back to its predecessor, or to null if the
        // list is now empty. Without this, list_append would link the next session behind a
        // removed one.
        if (*tail == s)
            *tail = prev;
        s->*next = nullptr;
        return true;
    }
    return false;
}

// Decrements a counter but holds it at 0. An unsigned counter would otherwise wrap to its maximum,
// and the tests for 0 that end a delete-all or a disable would no longer come true. The attempt is
// left in the error trace.
template <typename T>
static void count_down(T *count)
{
    if (*count == 0)
        cmnos_error_trace_record();
    else
        (*count)--;
}

// Creates the record of an individual session and links it to its peer, vdev and MAC. The dialog
// must already be bound with twt_ap_dialog_bind, because the dialog id is read from that table.
// Returns null, with nothing linked or counted, when the pool is missing or exhausted.
twt_ap_twt_session_t *twt_ap_session_new(twt_peer *tp, uint32_t session_id)
{
    twt_ap_vdev *tv = tp->tvdev;
    twt_ap_pdev *tpd = tv->tpdev;
    twt_ap_twt_session_t *s = g_pools.session != nullptr
                                  ? (twt_ap_twt_session_t *)pool_mgr_alloc_by_prio(g_pools.session, TWT_AP_SESSION_PRIO)
                                  : nullptr;
    if (s == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "POOL ALLOC FAILURE");
        return nullptr;
    }
    memset(s, 0, sizeof(*s));
    s->tpeer = tp;
    s->vdev = tv->vdev;
    s->session_id = (uint8_t)session_id;
    s->dialog_id = (uint8_t)twt_ap_dialog_of_session(tp, session_id);
    cmnos_timer_init(&s->sp_timer);
    cmnos_timer_init(&s->resume_timer);
    // The three lists and their counts change under one hold of the MAC's lock, so a statistics
    // walk does not meet a session that is only partly linked.
    kora_mutex_lock(&tpd->lock);
    list_append(&tp->sess_head, &tp->sess_tail, &twt_ap_twt_session_t::peer_next, s);
    list_append(&tv->sess_head, &tv->sess_tail, &twt_ap_twt_session_t::vdev_next, s);
    list_append(&tpd->sess_head, &tpd->sess_tail, &twt_ap_twt_session_t::mac_next, s);
    tp->session_count++;
    tv->session_count++;
    tpd->session_count++;
    kora_mutex_unlock(&tpd->lock);
    sm_event_hdr_init(tpd->sess_sm, &s->sm_hdr);
    return s;
}

uint32_t twt_ap_session_state(const twt_ap_twt_session_t *s) { return sm_hdr_cur(s->sm_hdr); }

// Takes a session out of everything that refers to it and then frees it. Timers are stopped first
// so that they cannot fire on freed memory, and the slot marks go while the session's values can
// still be read. The peer, vdev and MAC pointers are fetched up front because s is gone before the
// last step.
static void session_release(twt_ap_twt_session_t *s)
{
    twt_peer *tp = s->tpeer;
    twt_ap_vdev *tv = tp->tvdev;
    twt_ap_pdev *tpd = tv->tpdev;
    cmnos_timer_disarm(&s->sp_timer);
    cmnos_timer_disarm(&s->resume_timer);
    ap_smartwt_slot_mark(tpd, s, 0);
    twt_ap_dialog_release(tp, s->session_id);
    kora_mutex_lock(&tpd->lock);
    // Each count drops only if the session really was on that list, so list and count stay in step
    // even for a session that is missing from one of them.
    if (list_unlink(&tp->sess_head, &tp->sess_tail, &twt_ap_twt_session_t::peer_next, s))
        count_down(&tp->session_count);
    if (list_unlink(&tv->sess_head, &tv->sess_tail, &twt_ap_twt_session_t::vdev_next, s))
        count_down(&tv->session_count);
    if (list_unlink(&tpd->sess_head, &tpd->sess_tail, &twt_ap_twt_session_t::mac_next, s))
        count_down(&tpd->session_count);
    kora_mutex_unlock(&tpd->lock);
    pool_mgr_free(g_pools.session, s);
    twt_ap_sched_notify_peer(tp);
}

// Releases the session without telling the host. twt_ap_session_free is the variant that also
// sends the delete report.
void twt_ap_session_drop(twt_ap_twt_session_t *s) { session_release(s); }

void twt_ap_session_free(twt_ap_twt_session_t *s)
{
    twt_peer *tp = s->tpeer;
    // Read before the release, since s must not be touched afterwards. The report follows the
    // release so that ap_twt_send_del_event sees the reduced counts and recognises the last
    // session.
    const uint32_t dialog = s->dialog_id;
    const uint32_t by_peer = (s->state_flags & TWT_SESS_SF_PEER_TORN_DOWN) != 0;
    session_release(s);
    ap_twt_send_del_event(tp, dialog, by_peer, TWT_AP_ST_OK);
}

void twt_ap_peer_free_sessions(twt_peer *tp)
{
    // Takes the head anew each time, because freeing removes the current head and clears its link.
    // A walk over peer_next would stop after one session or read freed memory.
    while (tp->sess_head != nullptr)
        twt_ap_session_free(tp->sess_head);
    if (tp->session_count != 0)
        cmnos_error_trace_record();
    twt_ap_sched_notify_peer(tp);
}

void twt_ap_vdev_free_sessions(twt_ap_vdev *tv)
{
    // With the flag set, the frees below give the host one report with the broadcast address
    // instead of one per session. The flag is cleared afterwards because a vdev without sessions
    // sends no report that would clear it.
    tv->flags |= TWT_AP_VF_DEL_ALL;
    while (tv->sess_head != nullptr)
        twt_ap_session_free(tv->sess_head);
    tv->flags &= (uint8_t)~TWT_AP_VF_DEL_ALL;
}

/* ---- vdev migration ------------------------------------------------------------------ */

static twt_ap_vdev *first_beaconing_ap(twt_ap_pdev *tp)
{
    for (twt_ap_vdev *o = tp->vdev_head; o != nullptr; o = o->next)
        if (twt_ap_vdev_beaconing(o) && is_ap(o->vdev))
            return o;
    return nullptr;
}

// Moves a vdev with its sessions from one MAC's context to another's. A vdev already on the new
// MAC is logged and left alone; if a context is missing or the vdev is not on the old MAC, nothing
// changes. The peers leave the scheduler first and are announced again at the end, when lists,
// counts and slot plans are settled.
void twt_ap_vdev_pre_migrate(wal_vdev *vdev, wal_pdev *new_pdev, wal_pdev *old_pdev)
{
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    twt_ap_pdev *to = twt_ap_pdev_of(new_pdev), *from = twt_ap_pdev_of(old_pdev);
    if (tv != nullptr && to != nullptr && tv->tpdev == to) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "%d: DUPLICATE REQ twt_ap_vdev_pre_migrate for vdev:%x migrating from MAC%d to MAC%d",
                 vdev->vdev_id,
                 vdev->vdev_id,
                 old_pdev != nullptr ? old_pdev->mac_id : 0u,
                 new_pdev->mac_id);
        return;
    }
    if (tv == nullptr || to == nullptr || from == nullptr || tv->tpdev != from || to->pools == nullptr ||
        from->pools == nullptr)
        return;
    for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        ap_twt_peer_sched_unregister(p);
    /* The sessions: from the old MAC's list to the new one's, their timers
     * stopped until kind 26 arms them again. */
    kora_mutex_lock(&from->lock);
    // Both locks are held while sessions and the vdev change sides, so a statistics walk on either
    // MAC sees each session on exactly one list. The old MAC's lock is taken first and released
    // last.
    kora_mutex_lock(&to->lock);
    for (twt_ap_twt_session_t *s = tv->sess_head; s != nullptr; s = s->vdev_next) {
        cmnos_timer_disarm(&s->sp_timer);
        cmnos_timer_disarm(&s->resume_timer);
        s->state_flags &= (uint16_t)~TWT_SESS_SF_RESUME_TIMER;
        ap_smartwt_slot_mark(from, s, 0);
        if (list_unlink(&from->sess_head, &from->sess_tail, &twt_ap_twt_session_t::mac_next, s))
            count_down(&from->session_count);
        // The same mac_next field that linked the session on the old MAC now links it on the new
        // one, so the unlink has to come first. The surrounding loop follows vdev_next, which
        // neither step changes. The peer and vdev lists and their counts stay as they are.
        list_append(&to->sess_head, &to->sess_tail, &twt_ap_twt_session_t::mac_next, s);
        to->session_count++;
    }
    /* The vdev context. */
    twt_ap_vdev *prev = nullptr;
    for (twt_ap_vdev *c = from->vdev_head; c != nullptr; prev = c, c = c->next)
        if (c == tv) {
            (prev != nullptr ? prev->next : from->vdev_head) = c->next;
            if (from->vdev_tail == tv)
                from->vdev_tail = prev;
            break;
        }
    count_down(&from->vdev_count);
    tv->next = nullptr;
    (to->vdev_tail != nullptr ? to->vdev_tail->next : to->vdev_head) = tv;
    to->vdev_tail = tv;
    to->vdev_count++;
    tv->tpdev = to;
    kora_mutex_unlock(&to->lock);
    kora_mutex_unlock(&from->lock);
    if (tv->up) {
        // The counts follow the vdev's own state. If the old MAC had 2 active and 1 beaconing vdev
        // and this one is both, the old MAC is left with 1 and 0, and the new MAC gains one of
        // each.
        count_down(&from->active_ap_vdevs);
        to->active_ap_vdevs++;
        if (tv->beaconing) {
            count_down(&from->beaconing_ap_vdevs);
            to->beaconing_ap_vdevs++;
        }
        // An up vdev brings its timing along: the new MAC takes it as reference and adopts the old
        // MAC's scheduling parameters and beacon interval, replacing its own. The slot plan built
        // below depends on these values.
        to->ref_vdev = vdev;
        to->ref_tsf = twt_ap_vdev_bcn_ref(vdev);
        to->sched = from->sched;
        to->bcn_intvl_tu = from->bcn_intvl_tu;
    }
    // The old MAC must not keep a reference to a vdev that has left. The first remaining beaconing
    // AP vdev takes over; if there is none the reference is null and the old MAC gets no new plan
    // below.
    if (from->ref_vdev == vdev) {
        const twt_ap_vdev *o = first_beaconing_ap(from);
        from->ref_vdev = o != nullptr ? o->vdev : nullptr;
        from->ref_tsf = o != nullptr ? twt_ap_vdev_bcn_ref(o->vdev) : 0u;
    }
    // Both plans are discarded because the set of sessions changed on both sides. They are rebuilt
    // only where TWT is not disabled and an interval is known; then every session on each list is
    // marked again, including those that did not move.
    ap_smartwt_slot_plan_free(from);
    ap_smartwt_slot_plan_free(to);
    if (to->en_state != TWT_AP_EN_DISABLED && to->bcn_intvl_tu != 0)
        ap_smartwt_slot_plan_build(to, to->bcn_intvl_tu, to->sched.slot_dur_tu);
    for (const twt_ap_twt_session_t *s = to->sess_head; s != nullptr; s = s->mac_next)
        ap_smartwt_slot_mark(to, s, 1);
    if (from->en_state != TWT_AP_EN_DISABLED && from->ref_vdev != nullptr && from->bcn_intvl_tu != 0) {
        ap_smartwt_slot_plan_build(from, from->bcn_intvl_tu, from->sched.slot_dur_tu);
        for (const twt_ap_twt_session_t *s = from->sess_head; s != nullptr; s = s->mac_next)
            ap_smartwt_slot_mark(from, s, 1);
    }
    for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        twt_ap_sched_notify_peer(p);
}

void twt_ap_vdev_migrate(wal_vdev *vdev, wal_pdev *new_pdev, wal_pdev *old_pdev)
{
    if (vdev == nullptr || new_pdev == nullptr || old_pdev == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_INFO,
             "twt_ap_vdev_migrate: vdev %d migrating from MAC %d to MAC %d",
             vdev->vdev_id,
             old_pdev->mac_id,
             new_pdev->mac_id);
    twt_ap_vdev_pre_migrate(vdev, new_pdev, old_pdev);
}

/* ---- MAC enable and disable --------------------------------------------------------- */

static twt_ap_pdev *tpdev_checked(wal_pdev *pdev, uint32_t kind)
{
    twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT not initialized on this MAC", kind);
        return nullptr;
    }
    if (tp->pools == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT: disable cmd cannot find SOC handle", kind);
        return nullptr;
    }
    return tp;
}

// Values too large for the field are held at its maximum instead of being truncated: 300 becomes
// 255, where a plain cast would give 44.
static uint8_t held_u8(uint32_t v) { return v > 0xFFu ? (uint8_t)0xFFu : (uint8_t)v; }
static uint16_t held_u16(uint32_t v) { return v > 0xFFFFu ? (uint16_t)0xFFFFu : (uint16_t)v; }

/* The scheduling parameter block the command's words give. */
static twt_ap_sched_params sched_params_of(const twt_ap_enable_cmd &c)
{
    twt_ap_sched_params p{};
    uint8_t *bytes[] = {&p.slot_dur_tu,
                        &p.cong_setup_pct,
                        &p.cong_teardown_pct,
                        &p.cong_critical_pct,
                        &p.intf_teardown_pct,
                        &p.intf_setup_pct,
                        &p.min_sta_setup,
                        &p.min_sta_teardown,
                        &p.bcast_slots,
                        &p.min_twt_slots,
                        &p.max_twt_sta};
    // The order in the two arrays is the order of the command's words: the eleven byte fields take
    // words 0 to 10, the three half-word fields take words 11 to 13. Moving an entry changes which
    // word feeds it, and the assertion below checks only the number of entries.
    uint16_t *halves[] = {&p.mode_check_ms, &p.add_slot_ms, &p.remove_slot_ms};
    static_assert(sizeof(bytes) / sizeof(bytes[0]) + sizeof(halves) / sizeof(halves[0]) == TWT_AP_SCHED_PARAMS,
                  "every scheduling parameter has its word");
    uint32_t i = 0;
    for (uint8_t *b : bytes)
        *b = held_u8(c.sched[i++]);
    for (uint16_t *h : halves)
        *h = held_u16(c.sched[i++]);
    return p;
}

static void twt_ap_enable(const twt_ap_event *evt)
{
    twt_ap_enable_req r;
    memcpy(&r, evt, sizeof(r));
    const twt_ap_enable_cmd &cmd = r.cmd;
    wal_pdev *pdev = r.pdev;
    twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "%d: AP TWT not initialized on this MAC %d",
                 TWT_AP_EVT_ENABLE,
                 pdev != nullptr ? pdev->mac_id : 0u);
        // The host gets an answer to its enable even when the MAC has no context, so the message
        // is built by hand from the request's pdev.
        const twt_ap_msg_pdev m = {TWT_AP_MSG_ENABLE, pdev != nullptr ? pdev->mac_id : 0u};
        g_ops.host_msg(&m, sizeof(m));
        return;
    }
    if (tp->pools == nullptr)
        return;
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "%d: AP TWT enable on MAC %d", TWT_AP_EVT_ENABLE, pdev->mac_id);
    // Word 0 is the slot duration. When it is 0 the whole block is ignored, and the parameters of
    // an earlier enable stay in force.
    if (cmd.sched[0] != 0)
        tp->sched = sched_params_of(cmd);
    tp->ctrl_flags = (uint8_t)((tp->ctrl_flags & ~TWT_AP_CF_BTWT_NO_AUTO_TD) |
                               ((cmd.flags & 0x80u) ? TWT_AP_CF_BTWT_NO_AUTO_TD : 0u));
    tp->en_mode = cmd.flags;
    if (tp->active_ap_vdevs != 0)
        for (twt_ap_vdev *tv = tp->vdev_head; tv != nullptr; tv = tv->next)
            if (twt_ap_vdev_beaconing(tv) && is_ap(tv->vdev)) {
                tp->ref_vdev = tv->vdev;
                tp->ref_tsf = twt_ap_vdev_bcn_ref(tv->vdev);
                break;
            }
    // Posted after the parameters, the mode and the reference vdev are stored, so the enable
    // machine finds the new values when it acts on the event.
    ap_twt_en_sm_post(tp, TWT_AP_EN_EVT_ENABLE, cmd.flags, 0);
    twt_ap_msg_pdev_send(TWT_AP_MSG_ENABLE, tp);
}

static void ap_twt_del_dialog(twt_peer *tp, uint32_t dialog);

/* Every session of the MAC goes: a delete-all per vdev with sessions. */
void twt_ap_teardown_mac(twt_ap_pdev *tp)
{
    // Vdevs without sessions are skipped: their delete-all flag would have no session end to clear
    // it and would suppress the single reports of later sessions. For the others the flag joins
    // the ends on all peers into one report.
    for (twt_ap_vdev *tv = tp->vdev_head; tv != nullptr; tv = tv->next) {
        if (tv->session_count == 0)
            continue;
        tv->flags |= TWT_AP_VF_DEL_ALL;
        for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
            ap_twt_del_dialog(p, TWT_AP_DIALOG_ALL);
    }
}

static void twt_ap_disable(const twt_ap_event *evt)
{
    twt_ap_disable_req r;
    memcpy(&r, evt, sizeof(r));
    wal_pdev *pdev = r.pdev;
    twt_ap_pdev *tp = twt_ap_pdev_of(pdev);
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT not initialized on this MAC", TWT_AP_EVT_DISABLE);
        return;
    }
    if (tp->pools == nullptr)
        return;
    // The status is kept on the context for the delete report of the sessions that end through
    // this disable. It must be set before the event is posted, since the machine may start the
    // teardown at once.
    switch (r.reason) {
    case 1:
    case 2: tp->disable_status = TWT_AP_ST_DISABLE_12; break;
    case 3: tp->disable_status = TWT_AP_ST_DISABLE_3; break;
    case 4: tp->disable_status = TWT_AP_ST_DISABLE_4; break;
    default: tp->disable_status = 0; break;
    }
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "%d: AP TWT disable on MAC:%d", TWT_AP_EVT_DISABLE, pdev->mac_id);
    ap_twt_en_sm_post(tp, TWT_AP_EN_EVT_DISABLE, r.reason, 0);
    // Without sessions no delete report follows that would run this check, so the host would miss
    // the completion message if the check were not made here.
    twt_ap_check_idle(tp);
}

/* ---- vdevs -------------------------------------------------------------------------- */

static void twt_ap_vdev_config_cmd_handler(const twt_ap_event *e)
{
    wal_vdev *vdev = (wal_vdev *)e->a;
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    if (tv == nullptr || !is_ap(vdev)) {
        WLAN_LOG(
            TWT_LOG_MODULE, TWT_LOG_ERR, "twt_ap_vdev_config_cmd_handler error: beacon not supported for this vdev ");
        return;
    }
    const uint32_t v = e->u.value;
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_INFO,
             "twt_ap_vdev_config_cmd_handler: current twt value=%d,incoming twt value=%d",
             tv->twt_mode,
             v);
    // Modes 0 to 3 are accepted; a repeated or larger value changes nothing. Mode 0 ends the
    // individual sessions before the mode is stored, and ap_btwt_vdev_mode gets both the old and
    // the new value for the broadcast side.
    if (v == tv->twt_mode || v > 3)
        return;
    if (v == 0)
        twt_ap_vdev_free_sessions(tv);
    const uint32_t old = tv->twt_mode;
    tv->twt_mode = v;
    ap_btwt_vdev_mode(tv, old, v);
}

static void twt_ap_vdev_create(const twt_ap_event *e)
{
    twt_ap_pdev *tp = twt_ap_pdev_of((wal_pdev *)e->a);
    wal_vdev *vdev = (wal_vdev *)e->b;
    // An unknown MAC, a null vdev or one that already has a context is ignored without a report.
    // The duplicate test matters because twt_ap_vdev_of returns the first match, which would leave
    // a second context unreachable.
    if (tp == nullptr || vdev == nullptr || twt_ap_vdev_of(vdev) != nullptr || g_pools.vdev == nullptr)
        return;
    twt_ap_vdev *tv = (twt_ap_vdev *)pool_mgr_alloc_by_prio(g_pools.vdev, TWT_AP_POOL_PRIO);
    if (tv == nullptr)
        return;
    memset(tv, 0, sizeof(*tv));
    tv->vdev = vdev;
    tv->tpdev = tp;
    tv->twt_mode = 1;
    if (tp->vdev_tail != nullptr)
        tp->vdev_tail->next = tv;
    else
        tp->vdev_head = tv;
    tp->vdev_tail = tv;
    tp->vdev_count++;
}

static void twt_ap_peer_free(twt_peer *p);

static void twt_ap_vdev_delete(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    if (tv == nullptr)
        return;
    // Everything that points to the vdev context goes before the context does: the individual
    // sessions under one report, the broadcast sessions, then the peers, whose release still uses
    // the context and its MAC.
    twt_ap_vdev_free_sessions(tv);
    ap_btwt_delete_all(tv);
    while (tv->peer_head != nullptr)
        twt_ap_peer_free(tv->peer_head);
    twt_ap_pdev *tp = tv->tpdev;
    twt_ap_vdev *prev = nullptr;
    for (twt_ap_vdev *c = tp->vdev_head; c != nullptr; prev = c, c = c->next)
        if (c == tv) {
            if (prev != nullptr)
                prev->next = c->next;
            else
                tp->vdev_head = c->next;
            if (tp->vdev_tail == tv)
                tp->vdev_tail = prev;
            break;
        }
    count_down(&tp->vdev_count);
    if (tp->ref_vdev == tv->vdev)
        tp->ref_vdev = nullptr;
    pool_mgr_free(g_pools.vdev, tv);
}

static void twt_ap_vdev_up(const twt_ap_event *e)
{
    wal_vdev *vdev = (wal_vdev *)e->b;
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    if (tv == nullptr || !is_ap(vdev))
        return;
    twt_ap_pdev *tp = tv->tpdev;
    if (tv->up) {
        /* Counted up already (a beaconing vdev is): only its interval. */
        if (e->u.bcn_intvl_tu != 0) {
            // The MAC's interval follows the vdev that came up or changed last. The slot plan is
            // not rebuilt at this point.
            tv->bcn_intvl_tu = (uint16_t)e->u.bcn_intvl_tu;
            tp->bcn_intvl_tu = (uint16_t)e->u.bcn_intvl_tu;
        }
        return;
    }
    tp->active_ap_vdevs++;
    tv->up = 1;
    if (tp->en_state != TWT_AP_EN_DISABLED && tp->sched.slot_dur_tu == 0)
        tp->sched.slot_dur_tu = TWT_AP_DEFAULT_SLOT_TU;
    tv->bcn_intvl_tu = (uint16_t)e->u.bcn_intvl_tu;
    tp->bcn_intvl_tu = (uint16_t)e->u.bcn_intvl_tu;
}

static void twt_ap_vdev_beacon_start(const twt_ap_event *e)
{
    wal_vdev *vdev = (wal_vdev *)e->b;
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    if (tv == nullptr || !is_ap(vdev) || tv->beaconing)
        return;
    twt_ap_pdev *tp = tv->tpdev;
    /* A vdev that beacons is up: a transmit pause between its start and its
     * first beacon (kind 7 after kind 5) counted it down, and it comes back
     * up here with the beacon interval of its start. */
    if (!tv->up) {
        tp->active_ap_vdevs++;
        tv->up = 1;
        if (tp->bcn_intvl_tu == 0)
            tp->bcn_intvl_tu = tv->bcn_intvl_tu;
    }
    tp->beaconing_ap_vdevs++;
    tv->beaconing = 1;
    if (tp->sched.slot_dur_tu == 0)
        tp->sched.slot_dur_tu = TWT_AP_DEFAULT_SLOT_TU;
    // Only the first beaconing vdev becomes the MAC's reference, so a second one does not shift
    // the time base of sessions already scheduled. The plan is built when TWT is not disabled.
    if (tp->beaconing_ap_vdevs == 1 && tp->bcn_intvl_tu != 0) {
        tp->ref_vdev = vdev;
        tp->ref_tsf = twt_ap_vdev_bcn_ref(vdev);
        if (tp->en_state != TWT_AP_EN_DISABLED) {
            ap_smartwt_slot_plan_free(tp);
            ap_smartwt_slot_plan_build(tp, tp->bcn_intvl_tu, tp->sched.slot_dur_tu);
        }
    }
    if (!tv->suspended)
        return;
    // Sessions kept through a pause still hold a service period start from before it. Each start
    // is moved past the current TSF in steps of the wake interval and then handed to the session
    // machine, so that no session wakes for a period that is already over.
    const uint64_t tsf = twt_ap_vdev_tsf(vdev);
    for (twt_ap_twt_session_t *s = tv->sess_head; s != nullptr; s = s->vdev_next) {
        s->next_sp_start = twt_ap_next_sp_after(s->next_sp_start, s->wake_intvl_us, tsf);
        const twt_sm_next d = {s->next_sp_start, 3, 0};
        twt_ap_sm_post(s, TWT_SM_E_VDEV_UP, &d, sizeof(d));
    }
    tv->suspended = 0;
}

static void twt_ap_vdev_down(const twt_ap_event *e)
{
    wal_vdev *vdev = (wal_vdev *)e->b;
    twt_ap_vdev *tv = twt_ap_vdev_of(vdev);
    if (tv == nullptr || !is_ap(vdev))
        return;
    twt_ap_pdev *tp = tv->tpdev;
    // With keep set the sessions survive and are only told that the vdev is down; suspended makes
    // the next beacon start resume them. Without it the individual and broadcast sessions are
    // deleted for good.
    if (e->u.keep) {
        tv->suspended = 1;
        for (twt_ap_twt_session_t *s = tv->sess_head; s != nullptr; s = s->vdev_next)
            twt_ap_sm_post(s, TWT_SM_E_VDEV_DOWN, nullptr, 0);
    } else {
        twt_ap_vdev_free_sessions(tv);
        ap_btwt_delete_all(tv);
    }
    // The counts drop only if this vdev had been counted, so a repeated down event does not reduce
    // them twice. The slot plan goes with the last active vdev.
    if (tv->up && tp->active_ap_vdevs != 0 && --tp->active_ap_vdevs == 0)
        ap_smartwt_slot_plan_free(tp);
    if (tv->beaconing && tp->beaconing_ap_vdevs != 0)
        tp->beaconing_ap_vdevs--;
    tv->up = 0;
    tv->beaconing = 0;
    // If the MAC's reference goes down, the first other beaconing AP vdev replaces it. With no
    // such vdev the reference stays null and the time 0.
    if (tp->ref_vdev == vdev) {
        tp->ref_vdev = nullptr;
        tp->ref_tsf = 0;
        for (twt_ap_vdev *o = tp->vdev_head; o != nullptr; o = o->next)
            if (o != tv && twt_ap_vdev_beaconing(o) && is_ap(o->vdev)) {
                tp->ref_vdev = o->vdev;
                tp->ref_tsf = twt_ap_vdev_bcn_ref(o->vdev);
                break;
            }
    }
}

/* ---- peers -------------------------------------------------------------------------- */

static void twt_ap_peer_add(const twt_ap_event *e)
{
    // The vdev must already have its context, and a peer is added once. Any failure is only
    // logged, and the peer then has no TWT context, so later commands for it end in a lookup that
    // finds nothing.
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    wal_peer *peer = (wal_peer *)e->b;
    if (tv == nullptr || peer == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT not enabled on this vdev", TWT_AP_EVT_PEER_ADD);
        return;
    }
    if (twt_ap_peer_of(peer) != nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT already enabled on this peer", TWT_AP_EVT_PEER_ADD);
        return;
    }
    twt_peer *p =
        g_pools.peer != nullptr ? (twt_peer *)pool_mgr_alloc_by_prio(g_pools.peer, TWT_AP_POOL_PRIO) : nullptr;
    if (p == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT peer memory not available on this peer", TWT_AP_EVT_PEER_ADD);
        return;
    }
    memset(p, 0, sizeof(*p));
    p->peer = peer;
    p->tvdev = tv;
    p->peer_id = peer->sw_peer_id;
    if (g_ops.peer_mac != nullptr)
        g_ops.peer_mac(peer, p->mac);
    const uint32_t caps = e->u.caps;
    // The low four capability bits go to bits 4 to 7 of the flags, the place where
    // twt_ap_peer_caps_update later replaces them. Capabilities of 0x5 give 0x50 there.
    uint16_t f = (uint16_t)((caps & 0xFu) << 4);
    if (caps & TWT_PEER_CAP_INFO_DIS)
        f |= TWT_PEER_F_INFO_DIS;
    if (caps & TWT_PEER_CAP_RTWT)
        f |= TWT_PEER_F_RTWT;
    p->flags = f;
    p->caps = (uint8_t)(caps & (TWT_PEER_CAP_UAPSD | TWT_PEER_CAP_TRIG_TWT));
    p->last_token = TWT_AP_TOKEN_NONE;
    // Zeroed memory is not enough for the dialog table: the lookups recognise an unused entry by
    // TWT_AP_DIALOG_FREE, so each entry gets that marker explicitly.
    for (twt_ap_dialog_ent &d : p->dialogs)
        d.dialog_id = TWT_AP_DIALOG_FREE;
    if (tv->peer_tail != nullptr)
        tv->peer_tail->next = p;
    else
        tv->peer_head = p;
    tv->peer_tail = p;
    tv->peer_count++;
    ap_twt_en_sm_post_peer(tv->tpdev, TWT_AP_EN_EVT_PEER_ADD, p);
    twt_ap_sched_notify_peer(p);
}

static void twt_ap_peer_free(twt_peer *p)
{
    twt_ap_vdev *tv = p->tvdev;
    // The sessions go first because their release reads the peer and its vdev. Then the peer
    // leaves the broadcast sessions and the scheduler, is unlinked and counted out, and the enable
    // machine is told while the record still exists. Freeing comes last.
    twt_ap_peer_free_sessions(p);
    ap_btwt_peer_gone(p);
    ap_twt_peer_leaves(p);
    twt_peer *prev = nullptr;
    for (twt_peer *c = tv->peer_head; c != nullptr; prev = c, c = c->next)
        if (c == p) {
            if (prev != nullptr)
                prev->next = c->next;
            else
                tv->peer_head = c->next;
            if (tv->peer_tail == p)
                tv->peer_tail = prev;
            break;
        }
    count_down(&tv->peer_count);
    ap_twt_en_sm_post_peer(tv->tpdev, TWT_AP_EN_EVT_PEER_DEL, p);
    pool_mgr_free(g_pools.peer, p);
}

static void twt_ap_peer_del(const twt_ap_event *e)
{
    WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_INFO, "%d: TWT AP, del sta, ", TWT_AP_EVT_PEER_DEL);
    twt_peer *p = twt_ap_peer_of((wal_peer *)e->b);
    if (p == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", TWT_AP_EVT_PEER_DEL);
        return;
    }
    twt_ap_peer_free(p);
}

/* ---- dialogs ------------------------------------------------------------------------ */

static bool same_params(const twt_ap_twt_session_t *s, const d_param_set *n)
{
    // The element's flags and the session's agreement flags use different bits, so the new flags
    // are translated before the comparison. Only trigger, unannounced and protection count.
    const uint8_t af = (uint8_t)(((n->flags & TWT_PS_F_TRIGGER) ? TWT_SESS_AF_TRIGGER : 0u) |
                                 ((n->flags & TWT_PS_F_UNANNOUNCED) ? TWT_SESS_AF_UNANNOUNCED : 0u) |
                                 ((n->flags & TWT_PS_F_PROTECTION) ? TWT_SESS_AF_PROTECTION : 0u));
    const uint8_t mask = TWT_SESS_AF_TRIGGER | TWT_SESS_AF_UNANNOUNCED | TWT_SESS_AF_PROTECTION;
    const twt_ap_dialog_ent *d = twt_ap_dialog_ent_of(s->tpeer, s->session_id);
    // The offset compared is the one in the dialog entry, not the twt_offset_us of the session. A
    // missing entry counts as offset 0.
    const uint32_t offset = d != nullptr ? d->twt_offset_us : 0u;
    return s->wake_dura_us == n->wake_dura_us && s->wake_intvl_us == n->wake_intvl_us && offset == n->twt_offset_us &&
           (s->agreement_flags & mask) == af;
}

/* The host's parameters must be what the element can carry: a duration
 * of 1 to 255 units of 256 µs, and an interval that is the mantissa times
 * a power of two (the station reads it back from those two fields). */
static bool host_params_valid(const twt_ap_dialog_params *p)
{
    uint32_t exp;
    // Examples for the duration: 512 µs is valid (2 units), 300 is not a multiple of 256, and
    // 65536 exceeds the maximum of 65280. An interval of 102400 µs with mantissa 100 is 100 * 2^10
    // and passes. The interval must also be longer than the duration, and the dialog id that means
    // all is refused.
    return p->dialog_id != TWT_AP_DIALOG_ALL && p->wake_dura_us >= TWT_WAKE_DUR_UNIT_US &&
           p->wake_dura_us <= 0xFFu * TWT_WAKE_DUR_UNIT_US && p->wake_dura_us % TWT_WAKE_DUR_UNIT_US == 0 &&
           twt_intvl_2_exponent(p->wake_intvl_us, p->mantissa, &exp) && p->wake_intvl_us > p->wake_dura_us;
}

static void twt_ap_add_dialog(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    if (tv == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: AP TWT not enabled on this vdev", TWT_AP_EVT_ADD_DIALOG);
        return;
    }
    if (!twt_ap_enabled(tv->tpdev))
        return;
    // Broadcast requests branch off before the peer lookup, since they concern the vdev and not
    // one station.
    if (e->u.add.flags & TWT_AP_ADD_F_BROADCAST) {
        ap_btwt_host_add(tv, &e->u.add.p, e->u.add.persistence);
        return;
    }
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    if (tp == nullptr || tp->tvdev != tv) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", TWT_AP_EVT_ADD_DIALOG);
        return;
    }
    const twt_ap_dialog_params *p = &e->u.add.p;
    if (!host_params_valid(p)) {
        WLAN_LOG(TWT_LOG_MODULE,
                 TWT_LOG_ERR,
                 "%d: AP TWT add dialog: invalid parameters, dialog_id=%d",
                 TWT_AP_EVT_ADD_DIALOG,
                 p->dialog_id);
        twt_ap_msg_session(tv, tp->mac, TWT_AP_SESS_ADDED, p->dialog_id, TWT_AP_ST_INVALID, nullptr);
        return;
    }
    // The dialog decides what an add means. An unbound dialog starts a new session, and one with a
    // session is a renegotiation. A dialog that is bound but has no session record is dropped, so
    // that no second setup starts for it.
    const uint32_t sid = twt_ap_session_of_dialog(tp, p->dialog_id);
    twt_ap_twt_session_t *s = sid != TWT_AP_NO_SESSION_ID ? twt_ap_find_session(tp, sid) : nullptr;
    if (s == nullptr) {
        if (sid == TWT_AP_NO_SESSION_ID)
            ap_twt_add_i_session(tp, p);
        return;
    }
    twt_sm_params d = {};
    twt_ap_host_params_2_d_param_set(&d.set, p);
    // The renegotiation keeps the session's own id as flow id. Identical parameters end here, so
    // repeating a command does not cause another exchange with the station.
    d.set.flow_id = s->session_id;
    if (same_params(s, &d.set))
        return;
    twt_ap_sm_post(s, TWT_SM_E_RENEG_HOST, &d, sizeof(d));
}

// Deletes one dialog or all dialogs of a peer. Sessions are not freed here: each gets a delete
// event and its machine brings it to an end, after which twt_ap_session_free sends the report. An
// unknown dialog is answered at once with TWT_AP_ST_UNKNOWN.
static void ap_twt_del_dialog(twt_peer *tp, uint32_t dialog)
{
    const uint32_t sid = dialog != TWT_AP_DIALOG_ALL ? twt_ap_session_of_dialog(tp, dialog) : TWT_AP_NO_SESSION_ID;
    if (sid != TWT_AP_NO_SESSION_ID) {
        twt_ap_twt_session_t *s = twt_ap_find_session(tp, sid);
        if (s == nullptr) {
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_ap_twt_session_t == NULL, session_id=%d", sid);
            return;
        }
        twt_ap_sm_post(s, TWT_SM_E_DELETE, nullptr, 0);
        return;
    }
    if (dialog == TWT_AP_DIALOG_ALL && tp->tvdev->session_count != 0) {
        if (tp->session_count == 0)
            return;
        // The flag is set before the frame is tried, so both outcomes are reported as one
        // delete-all. If the frame cannot be sent, the non-zero status makes ap_twt_send_del_event
        // report immediately and clear the flag while the sessions stay.
        tp->flags |= TWT_PEER_F_DEL_ALL;
        tp->del_all_retries = 0;
        if (ap_twt_check_send_del_all_frame(tp)) {
            for (twt_ap_twt_session_t *s = tp->sess_head; s != nullptr; s = s->peer_next)
                twt_ap_sm_post(s, TWT_SM_E_DELETE, nullptr, 0);
        } else {
            ap_twt_send_del_event(tp, TWT_AP_DIALOG_ALL, 0, TWT_AP_ST_NOT_SENT);
        }
        return;
    }
    twt_ap_msg_session(tp->tvdev, tp->mac, TWT_AP_SESS_DELETED, dialog, TWT_AP_ST_UNKNOWN, nullptr);
    WLAN_LOG(TWT_LOG_MODULE,
             TWT_LOG_ERR,
             "ap_twt_del_dialog[unknown dialog_id]: peer=%d, dialog_id=%d",
             tp->peer_id,
             dialog);
}

static void twt_ap_del_dialog(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    if (tv == nullptr)
        return;
    if (e->u.del.all) {
        // An empty vdev is answered here, because no session end would follow to produce the
        // report and to clear the flag set below.
        if (tv->session_count == 0) {
            twt_ap_msg_session(tv, k_bcast_mac, TWT_AP_SESS_DELETED, TWT_AP_DIALOG_ALL, TWT_AP_ST_UNKNOWN, nullptr);
            return;
        }
        tv->flags |= TWT_AP_VF_DEL_ALL;
        for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
            ap_twt_del_dialog(p, TWT_AP_DIALOG_ALL);
        return;
    }
    /* Without a peer the request is for broadcast sessions. */
    if (e->b == nullptr) {
        ap_btwt_host_del(tv, e->u.del.dialog_id, e->u.del.persistence);
        return;
    }
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    // The peer must belong to the vdev named in the same record; a mismatch is treated like an
    // unknown peer.
    if (tp == nullptr || tp->tvdev != tv) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", TWT_AP_EVT_DEL_DIALOG);
        return;
    }
    ap_twt_del_dialog(tp, e->u.del.dialog_id & 0xFFu);
}

// Common lookup for pause and resume: from peer to dialog to session. A dialog that is not bound
// returns null quietly; a bound one without a session record is logged.
static twt_ap_twt_session_t *dialog_session(const twt_ap_event *e, uint32_t kind)
{
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    if (tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", kind);
        return nullptr;
    }
    const uint32_t sid = twt_ap_session_of_dialog(tp, e->u.dialog.dialog_id & 0xFFu);
    if (sid == TWT_AP_NO_SESSION_ID)
        return nullptr;
    twt_ap_twt_session_t *s = twt_ap_find_session(tp, sid);
    if (s == nullptr)
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "twt_ap_twt_session_t == NULL, session_id=%d", sid);
    return s;
}

static void twt_ap_pause_dialog(const twt_ap_event *e)
{
    twt_ap_twt_session_t *s = dialog_session(e, TWT_AP_EVT_PAUSE_DIALOG);
    if (s != nullptr)
        twt_ap_sm_post(s, TWT_SM_E_PAUSE_HOST, nullptr, 0);
}

static void twt_ap_resume_dialog(const twt_ap_event *e)
{
    twt_ap_twt_session_t *s = dialog_session(e, TWT_AP_EVT_RESUME_DIALOG);
    if (s == nullptr)
        return;
    // A resume counts only if the session is paused or already on its way there. Testing the next
    // state as well covers a resume that arrives before the pause has completed.
    if (sm_hdr_cur(s->sm_hdr) != TWT_SM_PAUSED && sm_hdr_next(s->sm_hdr) != TWT_SM_PAUSED)
        return;
    // The host gives the restart as an offset from the next beacon target. With a target of 307200
    // and an offset of 5000 the service period starts at 312200.
    const twt_sm_next d = {twt_ap_vdev_bcn_ref(s->vdev) + e->u.dialog.next_twt_offset_us, e->u.dialog.size, 0};
    twt_ap_sm_post(s, TWT_SM_E_RESUME_HOST, &d, sizeof(d));
}

static void twt_ap_all_info(const twt_ap_event *e, bool resume)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    if (tv == nullptr || tp == nullptr || tp->tvdev != tv)
        return;
    uint32_t st;
    // The dialog fields are read only in the resume branch. kind_len requires them for
    // TWT_AP_EVT_RESUME_ALL, but a pause-all record is accepted with just the header, so the other
    // branch must not touch them.
    if (resume) {
        st = twt_ap_send_info(
            tp, 0, 1, 3, twt_ap_vdev_bcn_ref(tv->vdev) + e->u.dialog.next_twt_offset_us, TWT_AP_CTX_RESUME);
        if (st != 0)
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "sending resume frame failed: status=%d", st);
    } else {
        st = twt_ap_send_info(tp, 0, 1, 0, 0, TWT_AP_CTX_PAUSE);
        if (st != 0)
            WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "sending pause frame failed: status=%d", st);
    }
}

static void twt_ap_pdev_flags(const twt_ap_event *e)
{
    twt_ap_pdev *tp = tpdev_checked((wal_pdev *)e->a, e->kind);
    if (tp == nullptr)
        return;
    if (e->kind == TWT_AP_EVT_SCHED_MODE) {
        tp->sched_mode = (uint16_t)e->u.value;
        ap_twt_sched_mode_set(tp, e->u.value);
    } else if (e->kind == TWT_AP_EVT_SLOT_LOG) {
        ap_smartwt_slot_log(tp);
    } else if (e->kind == TWT_AP_EVT_CTRL_FLAGS) {
        // The two bits exclude each other: both are cleared first, then value 1 sets 0x08 and
        // value 2 sets 0x10. Any other value leaves both clear, and the other control flags are
        // kept.
        tp->ctrl_flags &= (uint8_t)~0x18u;
        if (e->u.value == 1)
            tp->ctrl_flags |= 0x08u;
        else if (e->u.value == 2)
            tp->ctrl_flags |= 0x10u;
    }
}

static void twt_ap_rearm_vdev(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    if (tv == nullptr)
        return;
    // Starts the service period timers again after twt_ap_vdev_pre_migrate stopped them. Both
    // timers are disarmed first so that a repeated event does not arm one twice. A paused session
    // stays unarmed until it is resumed.
    for (twt_ap_twt_session_t *s = tv->sess_head; s != nullptr; s = s->vdev_next) {
        cmnos_timer_disarm(&s->sp_timer);
        cmnos_timer_disarm(&s->resume_timer);
        if ((s->state_flags & TWT_SESS_SF_PAUSED) == 0)
            twt_ap_sp_rearm(s);
    }
    for (twt_peer *p = tv->peer_head; p != nullptr; p = p->next)
        twt_ap_sched_notify_peer(p);
}

static void twt_ap_btwt_kind(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    if (tv == nullptr)
        return;
    if (e->kind == TWT_AP_EVT_BTWT_REAPPLY)
        ap_btwt_apply_pending(tv, e->u.btwt_id);
    else
        ap_btwt_delete_now(tv, e->u.btwt_id);
}

static void twt_ap_btwt_member(const twt_ap_event *e)
{
    twt_ap_vdev *tv = twt_ap_vdev_of((wal_vdev *)e->a);
    twt_peer *tp = twt_ap_peer_of((wal_peer *)e->b);
    if (tv == nullptr || tp == nullptr) {
        WLAN_LOG(TWT_LOG_MODULE, TWT_LOG_ERR, "%d: TWT not enabled on this peer", e->kind);
        return;
    }
    const auto &m = e->u.member;
    if (e->kind == TWT_AP_EVT_BTWT_INVITE)
        ap_btwt_invite_sta(tv, tp, m.btwt_id, m.dl_tids, m.ul_tids);
    else
        ap_btwt_remove_sta(tv, tp, m.btwt_id, m.dl_tids, m.ul_tids);
}

/* ---- the entry ---------------------------------------------------------------------- */

/* Bytes of each kind's fields after the header. */
static uint32_t kind_len(uint32_t kind)
{
    // These are minimum lengths: a record may be longer but not shorter. The sizeof expressions on
    // a null pointer are not evaluated and read no memory. A kind without a case needs only the
    // header, so a handler that starts to read fields of the union needs its length added here.
    switch (kind) {
    case TWT_AP_EVT_ENABLE: return (uint32_t)(sizeof(twt_ap_enable_req) - TWT_AP_EVT_HDR_BYTES);
    case TWT_AP_EVT_DISABLE: return (uint32_t)(sizeof(twt_ap_disable_req) - TWT_AP_EVT_HDR_BYTES);
    case TWT_AP_EVT_ADD_DIALOG: return sizeof(((twt_ap_event *)nullptr)->u.add);
    case TWT_AP_EVT_DEL_DIALOG: return sizeof(((twt_ap_event *)nullptr)->u.del);
    case TWT_AP_EVT_PAUSE_DIALOG: return sizeof(uint32_t);
    case TWT_AP_EVT_RESUME_DIALOG:
    case TWT_AP_EVT_RESUME_ALL: return sizeof(((twt_ap_event *)nullptr)->u.dialog);
    // Only the fixed start of a received frame is covered by this minimum. The rest varies, which
    // is why twt_ap_frame_rx is the one handler that also gets the record's length.
    case TWT_AP_EVT_FRAME_RX: return 8u;
    case TWT_AP_EVT_VDEV_CONFIG:
    case TWT_AP_EVT_VDEV_UP:
    case TWT_AP_EVT_VDEV_PAUSED:
    case TWT_AP_EVT_PEER_ADD:
    case TWT_AP_EVT_SCHED_MODE:
    case TWT_AP_EVT_CTRL_FLAGS:
    case TWT_AP_EVT_BTWT_REAPPLY:
    case TWT_AP_EVT_BTWT_DELETE:
    case TWT_AP_EVT_SP_UPDATE: return sizeof(uint32_t);
    case TWT_AP_EVT_BTWT_INVITE:
    case TWT_AP_EVT_BTWT_REMOVE: return sizeof(((twt_ap_event *)nullptr)->u.member);
    default: return 0;
    }
}

void twt_ap_event_dispatch(void *ctx, const twt_ap_event *evt, uint32_t len)
{
    (void)ctx;
    if (evt == nullptr || len < sizeof(uint32_t))
        return;
    const uint32_t kind = evt->kind;
    // The first length test only made the kind readable; this one covers the header and the fields
    // of that kind, so the handlers can read them without tests of their own. Kind 13 is dropped
    // like an unknown one.
    if (kind >= TWT_AP_EVT_KINDS || kind == 13 || len < TWT_AP_EVT_HDR_BYTES + kind_len(kind))
        return;
    switch (kind) {
    case TWT_AP_EVT_ENABLE: twt_ap_enable(evt); break;
    case TWT_AP_EVT_DISABLE: twt_ap_disable(evt); break;
    case TWT_AP_EVT_VDEV_CONFIG: twt_ap_vdev_config_cmd_handler(evt); break;
    case TWT_AP_EVT_VDEV_CREATE: twt_ap_vdev_create(evt); break;
    case TWT_AP_EVT_VDEV_DELETE: twt_ap_vdev_delete(evt); break;
    case TWT_AP_EVT_VDEV_UP: twt_ap_vdev_up(evt); break;
    case TWT_AP_EVT_VDEV_BEACONING: twt_ap_vdev_beacon_start(evt); break;
    case TWT_AP_EVT_VDEV_PAUSED: twt_ap_vdev_down(evt); break;
    case TWT_AP_EVT_PEER_ADD: twt_ap_peer_add(evt); break;
    case TWT_AP_EVT_PEER_DEL: twt_ap_peer_del(evt); break;
    case TWT_AP_EVT_ADD_DIALOG: twt_ap_add_dialog(evt); break;
    case TWT_AP_EVT_DEL_DIALOG: twt_ap_del_dialog(evt); break;
    case TWT_AP_EVT_FRAME_RX: twt_ap_frame_rx(evt, len); break;
    case TWT_AP_EVT_PAUSE_DIALOG: twt_ap_pause_dialog(evt); break;
    case TWT_AP_EVT_RESUME_DIALOG: twt_ap_resume_dialog(evt); break;
    case TWT_AP_EVT_SCHED_MODE:
    case TWT_AP_EVT_CTRL_FLAGS:
    case TWT_AP_EVT_SLOT_LOG: twt_ap_pdev_flags(evt); break;
    case TWT_AP_EVT_PAUSE_ALL: twt_ap_all_info(evt, false); break;
    case TWT_AP_EVT_RESUME_ALL: twt_ap_all_info(evt, true); break;
    case TWT_AP_EVT_REARM: twt_ap_rearm_vdev(evt); break;
    case TWT_AP_EVT_BTWT_REAPPLY:
    case TWT_AP_EVT_BTWT_DELETE: twt_ap_btwt_kind(evt); break;
    case TWT_AP_EVT_BTWT_INVITE:
    case TWT_AP_EVT_BTWT_REMOVE: twt_ap_btwt_member(evt); break;
    case TWT_AP_EVT_SP_UPDATE: sched_algo_twt_sp_info_update(evt->u.value & 0xFFFFu); break;
    default:
        /* SP updates for the scheduler's policy and the broadcast kinds
         * have nothing kept to act on. */
        break;
    }
    /* A session a step outside the machine's dispatch ended (an SP end
     * after a re-arm) goes now. */
    for (twt_ap_pdev *tp : g_tpdev)
        twt_ap_sm_reap(tp);
}

void twt_ap_reset(void)
{
    // Taken by reference so that the array entry itself is cleared after the context is freed;
    // otherwise a later attach would take the MAC as still attached and do nothing.
    for (twt_ap_pdev *&tp : g_tpdev) {
        if (tp == nullptr)
            continue;
        // Vdevs go through the normal delete handler, so their sessions and peers are released in
        // the usual order and reports still pass through the operations in force. The defaults are
        // put back only after the loop.
        while (tp->vdev_head != nullptr) {
            twt_ap_event e = {};
            e.kind = TWT_AP_EVT_VDEV_DELETE;
            e.a = tp->vdev_head->vdev;
            twt_ap_vdev_delete(&e);
        }
        tp->pdev = nullptr;
        pool_mgr_free(g_pools.pdev, tp);
        tp = nullptr;
    }
    g_ops = twt_ap_ops{nullptr, tsf_default, bcn_ref_default, host_msg_default, peer_mac_default, twt_ap_post_event};
    g_sched_rec = twt_ap_sched_rec{};
}

void twt_ap_forget(void)
{
    memset(g_tpdev, 0, sizeof(g_tpdev));
    memset(g_sess_sm, 0, sizeof(g_sess_sm));
    memset(g_en_sm, 0, sizeof(g_en_sm));
    memset(g_btwt_sm, 0, sizeof(g_btwt_sm));
    // With the pools forgotten too, twt_ap_soc_attach has to run before twt_ap_pdev_attach can
    // succeed. Nothing is freed here, unlike twt_ap_reset, which needs contexts and pools that are
    // still intact.
    g_pools = twt_ap_pools{};
    g_ops = twt_ap_ops{nullptr, tsf_default, bcn_ref_default, host_msg_default, peer_mac_default, twt_ap_post_event};
    g_sched_rec = twt_ap_sched_rec{};
}
