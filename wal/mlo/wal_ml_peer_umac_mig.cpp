/*
 * The primary UMAC migration's state machine: the host's command on the
 * current primary, the partner messages that step each link, the host's
 * HTT answer on the new primary and the WMI event that ends the run on
 * the old primary (see the header for the order of one run).
 *
 * Everything a partner or the host sends is checked before it is used:
 * an ml_peer_id that names no station here, a link index outside the
 * station's valid links or a hardware link that is none of them is
 * dropped with an error trace.
 */
#include "wal/wal_ml_peer_umac_mig.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "types/wmi_ids.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_mcast.h"
#include "wal/wal_ml_peer_setup.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_services.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"

#define WAL_MIG_LOG_MODULE 9u
#define WAL_MIG_LOG_INFO 3u
#define WAL_MIG_LOG_ERR 1u
#define WAL_MIG_E_REFUSED 3u
/* The transmit classifier's commands of the migration. */
#define WAL_PRI_MIG_TCL_STOP 6u
#define WAL_PRI_MIG_TCL_RESUME 7u
/* The mlo context's counts: receive releases in assoc-IPC bits 15-16,
 * finished links in bits 17-18. */
#define WAL_ML_IPC_RX_REL_SHIFT 15
#define WAL_ML_IPC_MIG_CNT_SHIFT 17
#define WAL_ML_IPC_CNT_MASK 3u
/* The WMI event's buffer class. */
#define WAL_PRI_MIG_EVT_CLASS 2u

namespace {

wal_pri_umac_mig_ctx g_ctx[WAL_PRI_MIG_CTX_MAX];

/* The peer's context, taken from the table when it has none; none when
 * the table is full. */
wal_pri_umac_mig_ctx *ctx_of(const wal_peer *peer)
{
    const uint32_t slot = peer->pri_mig_slot;
    if (slot == 0 || slot > WAL_PRI_MIG_CTX_MAX || g_ctx[slot - 1].owner != peer)
        return nullptr;
    return &g_ctx[slot - 1];
}

wal_pri_umac_mig_ctx *ctx_take(wal_peer *peer)
{
    if (ctx_of(peer) != nullptr)
        return ctx_of(peer);
    for (uint32_t i = 0; i < WAL_PRI_MIG_CTX_MAX; i++) {
        wal_pri_umac_mig_ctx &c = g_ctx[i];
        wal_peer *none = nullptr;
        if (__atomic_compare_exchange_n(&c.owner, &none, peer, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED)) {
            c.next_state = WAL_PRI_MIG_STATE_NONE;
            peer->pri_mig_slot = (uint8_t)(i + 1u);
            return &c;
        }
    }
    return nullptr;
}

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void wr32(uint8_t *p, uint32_t v)
{
    for (uint32_t b = 0; b < 4; b++)
        p[b] = (uint8_t)(v >> (8 * b));
}

qcache_peer *entry_of(const wal_peer *peer)
{
    return peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
}

wal_ml_peer *ml_of(const wal_peer *peer)
{
    const qcache_peer *e = entry_of(peer);
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}

uint32_t own_idx(const wal_peer *peer)
{
    const qcache_peer *e = entry_of(peer);
    return e != nullptr ? (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u : WAL_ML_LINK_IDX_NONE;
}

bool valid(const wal_ml_peer *ml, uint32_t idx)
{
    return idx < WAL_ML_MAX_LINKS && (ml->links[idx].link_word & WAL_ML_LINK_VALID) != 0;
}

/* The index of the valid link on hardware link hw, or none. */
uint32_t idx_of_hw(const wal_ml_peer *ml, uint32_t hw)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if (valid(ml, i) && wal_ml_link_hw(&ml->links[i]) == hw)
            return i;
    return WAL_ML_LINK_IDX_NONE;
}

uint32_t primary_idx(const wal_ml_peer *ml)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if (valid(ml, i) && (ml->links[i].link_word & WAL_ML_LINK_PRIMARY))
            return i;
    return WAL_ML_LINK_IDX_NONE;
}

/* The live link peer of link idx on this chip, or none. */
wal_peer *local_peer(const wal_ml_peer *ml, uint32_t idx)
{
    if (!valid(ml, idx) || wal_ml_link_chip(&ml->links[idx]) != platform_mlo_this_chip_id())
        return nullptr;
    const uint32_t id = wal_ml_link_sw_peer_id(&ml->links[idx]);
    if (id >= WAL_SW_PEER_ID_NONE)
        return nullptr;
    qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)id);
    if (e == nullptr || e->peer == nullptr || e->ml_peer != ml || !(e->qpeer_flags & QPEER_F_ML_LINK) ||
        ((e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u) != idx)
        return nullptr;
    return e->peer;
}

bool is_primary(const wal_peer *peer)
{
    const wal_ml_peer *ml = ml_of(peer);
    const uint32_t own = own_idx(peer);
    return ml != nullptr && valid(ml, own) && (ml->links[own].link_word & WAL_ML_LINK_PRIMARY) != 0;
}

bool migrating(const wal_peer *peer) { return ctx_of(peer) != nullptr && (ctx_of(peer)->mark & WAL_PRI_MIG_MARK) != 0; }

bool aborted(wal_peer *peer)
{
    kora_rmutex_lock(&peer->lock);
    const bool a = (ctx_of(peer)->sync_word & WAL_PRI_MIG_SYNC_ABORTED) != 0;
    kora_rmutex_unlock(&peer->lock);
    return a;
}

void ctx_clear(wal_peer *peer)
{
    wal_pri_umac_mig_ctx *c = ctx_of(peer);
    /* A peer that holds no context has nothing to clear. */
    if (c == nullptr)
        return;
    /* The receive delivery point record is the peer's, not the run's. */
    uint32_t rxpt[4];
    memcpy(rxpt, c->rxpt, sizeof(rxpt));
    memset(c, 0, sizeof(*c));
    memcpy(c->rxpt, rxpt, sizeof(rxpt));
    c->owner = peer;
    c->next_state = 0;
    c->old_pri_idx = c->new_pri_idx = WAL_ML_LINK_IDX_NONE;
    c->old_pri_hw = c->new_pri_hw = WAL_ML_HW_LINK_NONE;
}

/* Records the thread message the step hands the run on with. */
void hand_on(wal_pri_umac_mig_ctx &c, uint32_t thread_id, uint32_t msg_id)
{
    c.post_thread = (uint8_t)thread_id;
    c.post_msg = (uint8_t)msg_id;
}

bool claim_step4(wal_pri_umac_mig_ctx &c)
{
    return !(__atomic_fetch_or(&c.flags, WAL_PRI_MIG_F_STEP4_CLAIMED, __ATOMIC_SEQ_CST) & WAL_PRI_MIG_F_STEP4_CLAIMED);
}

void flag(wal_peer *peer, uint32_t f) { __atomic_fetch_or(&ctx_of(peer)->flags, f, __ATOMIC_SEQ_CST); }

void mark(wal_peer *peer, bool on)
{
    if (on)
        __atomic_fetch_or(&ctx_of(peer)->mark, WAL_PRI_MIG_MARK, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&ctx_of(peer)->mark, ~WAL_PRI_MIG_MARK, __ATOMIC_SEQ_CST);
}

uint32_t now_us(void) { return (uint32_t)cmnos_time_us(); }

/* Payload word 1 of a message of the peer's station towards link dest. */
uint32_t word1(const wal_ml_peer *ml, uint32_t src_idx, uint32_t dest_idx)
{
    return wal_ml_peer_id_of(ml) | (src_idx & 3u) << 16 | (dest_idx & 0xFu) << 20;
}

bool post_call(uint32_t thread_id, uint32_t msg_id, wal_peer *peer)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr || cmnos_thread_msg_send(t, msg_id, 0, (uint64_t)(uintptr_t)peer, peer->sw_peer_id, 0) == 0) {
        cmnos_error_trace_record();
        return false;
    }
    return true;
}

/* The run is aborted on every link, once, from message 191 on
 * "WLAN RT0". */
void post_abort(wal_peer *peer)
{
    if (ctx_of(peer) == nullptr ||
        (__atomic_fetch_or(&ctx_of(peer)->flags, WAL_PRI_MIG_F_ABORT_POSTED, __ATOMIC_SEQ_CST) &
         WAL_PRI_MIG_F_ABORT_POSTED))
        return;
    (void)post_call(WLAN_THREAD_ID_RT0, WAL_PRI_MIG_ABORT_MSG_ID, peer);
}

/* A step of the run that did not leave this chip would leave the other
 * links waiting for it, with the station's TIDs held: the run aborts. */
void lost_step(wal_peer *peer)
{
    cmnos_error_trace_record();
    post_abort(peer);
}

/* Link idx went down with its chip (the multi-link recovery marked it). */
bool link_lost(const wal_ml_peer *ml, uint32_t idx)
{
    return valid(ml, idx) && (ml->links[idx].link_word & WAL_ML_LINK_LOST) != 0;
}

/* Sends a message of the run; a step that cannot be sent aborts the run
 * (the abort itself is sent as far as it goes).  A link that went down
 * is sent nothing: the recovery aborts the run instead. */
bool send_kind1(wal_peer *peer, uint32_t dest_hw, wal_mlo_ipc_msg *m)
{
    const wal_ml_peer *ml = ml_of(peer);
    if (ml != nullptr && link_lost(ml, idx_of_hw(ml, dest_hw))) {
        if (m->hdr.type != WAL_PRI_MIG_T_ABORT)
            post_abort(peer);
        return false;
    }
    if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(peer->pdev, WAL_PRI_MIG_KIND, dest_hw), m) == WAL_MLO_IPC_OK)
        return true;
    if (m->hdr.type != WAL_PRI_MIG_T_ABORT)
        lost_step(peer);
    return false;
}

/* ---- the TIDs ------------------------------------------------------------------------------- */

void pause_tids(wal_peer *peer)
{
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t n = WAL_TID_NO(t);
        if (!(t->byte_flags & WAL_TID_BF_ENABLED) || n >= 32)
            continue;
        __atomic_fetch_or(&t->flags, WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST);
        ctx_of(peer)->tid_bitmap |= 1u << n;
    }
}

void resume_tids(wal_peer *peer)
{
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (WAL_TID_NO(t) < 32 && (ctx_of(peer)->tid_bitmap >> WAL_TID_NO(t)) & 1u)
            __atomic_fetch_and(&t->flags, ~WAL_TID_F_PRI_MIG_PAUSE, __ATOMIC_SEQ_CST);
}

void flush_tids(wal_peer *peer)
{
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (WAL_TID_NO(t) < 32 && (ctx_of(peer)->tid_bitmap >> WAL_TID_NO(t)) & 1u)
            (void)wal_peer_tid_flush_req(peer->pdev, t, WAL_TID_FLUSH_R_UMAC_MIGRATION, 0);
}

/* ---- roles ---------------------------------------------------------------------------------- */

void cleanup_release(wal_peer *peer, wal_ml_peer *ml)
{
    wal_ml_peer_mlo *mlo = ml->mlo;
    if (mlo == nullptr)
        return;
    if (mlo->mld_ast_index != 0xFFFFu && mlo->mld_ast_index != peer->ast_index) {
        const wal_peer *vpeer = peer->vdev != nullptr ? peer->vdev->bss_peer : nullptr;
        if (vpeer == nullptr || vpeer->ast_index != mlo->mld_ast_index)
            wal_peer_free_ast_entry(peer->pdev, peer, mlo->mld_mac, 0, 1);
    }
    mlo->mld_ast_index = 0xFFFFu;
    kora_mutex_lock(&ml->mutex);
    uint32_t n = ((mlo->assoc_ipc >> WAL_ML_IPC_RX_REL_SHIFT) & WAL_ML_IPC_CNT_MASK) + 1u;
    const bool all = n >= wal_ml_peer_local_links(ml);
    if (all)
        n = 0;
    mlo->assoc_ipc = (mlo->assoc_ipc & ~(WAL_ML_IPC_CNT_MASK << WAL_ML_IPC_RX_REL_SHIFT)) |
                     (n & WAL_ML_IPC_CNT_MASK) << WAL_ML_IPC_RX_REL_SHIFT;
    kora_mutex_unlock(&ml->mutex);
    if (all)
        wal_ml_peer_release_queue_entries(entry_of(peer));
}

void apply_new_primary(wal_peer *peer, wal_ml_peer *ml)
{
    const uint32_t new_idx = ctx_of(peer)->new_pri_idx;
    if (!valid(ml, new_idx))
        return;
    kora_mutex_lock(&ml->mutex);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        wal_ml_link &l = ml->links[i];
        if (!(l.link_word & WAL_ML_LINK_VALID))
            continue;
        l.link_word &= ~(WAL_ML_LINK_PRIMARY | WAL_ML_LINK_MASTER);
        if (i == new_idx) {
            l.link_word |= WAL_ML_LINK_PRIMARY | WAL_ML_LINK_MASTER;
            l.link_state = WAL_ML_LINK_STATE_PRIMARY;
        } else {
            l.link_state = WAL_ML_LINK_STATE_OTHER;
        }
    }
    const uint32_t chip = wal_ml_link_chip(&ml->links[new_idx]) & 3u;
    ml->id_word = (ml->id_word & ~(7u << WAL_ML_ID_PRIMARY_IDX_SHIFT | 3u << WAL_ML_ID_PRIMARY_CHIP_SHIFT)) |
                  new_idx << WAL_ML_ID_PRIMARY_IDX_SHIFT | chip << WAL_ML_ID_PRIMARY_CHIP_SHIFT;
    ml->primary_hw_link[chip] = (uint8_t)wal_ml_link_hw(&ml->links[new_idx]);
    kora_mutex_unlock(&ml->mutex);
    const bool am_new = own_idx(peer) == new_idx;
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        if (!(t->byte_flags & WAL_TID_BF_ENABLED))
            continue;
        __atomic_fetch_and(&t->flags, ~WAL_TID_F_ML_CREATED, __ATOMIC_SEQ_CST);
        if (am_new)
            wal_tid_word_or(t, &t->sched_word, WAL_TID_SW_REREGISTER);
    }
    wal_ml_peer_partner_chip_mask(ml);
}

void drop(const char *why, uint32_t a, uint32_t b);
void notify_host(wal_peer *peer, wal_ml_peer *ml);

/* The new primary's ppe_src_info goes into the peer's receive point. */
void take_rx_point(wal_peer *peer, wal_pri_umac_mig_ctx &c)
{
    (void)peer;
    c.rxpt[0] = (c.rxpt[0] & ~0xFFFu) | (c.ppe_src_info & 0xFFFu);
}

/* The old primary's record of the new-primary information, as type 50
 * lays it out and an abort that carries the switch repeats it: word 2
 * bits 17-22 and 23-28 the two link bitmaps of the mlo context, words 3-6
 * the receive delivery point record. */
void put_notice_record(const wal_ml_peer *ml, const wal_pri_umac_mig_ctx &c, wal_mlo_ipc_msg &m, uint32_t w2)
{
    const uint32_t a = ml->mlo != nullptr ? ml->mlo->assoc_ipc & 0x3Fu : 0u;
    const uint32_t b = ml->mlo != nullptr ? ml->mlo->deleted_links & 0x3Fu : 0u;
    wr32(&m.bytes[8], w2 | a << 17 | b << 23);
    for (uint32_t w = 0; w < 4; w++)
        wr32(&m.bytes[12 + 4 * w], c.rxpt[w]);
}

/* The new primary takes the old primary's record (msg: a type 50, or an
 * abort that carries it). */
void take_notice_record(wal_ml_peer *ml, wal_pri_umac_mig_ctx &c, const uint8_t *msg)
{
    const uint32_t w2 = rd32(msg + 8);
    for (uint32_t w = 0; w < 4; w++)
        c.rxpt[w] = rd32(msg + 12 + 4 * w);
    if (ml->mlo != nullptr) {
        ml->mlo->assoc_ipc |= (w2 >> 17) & 0x3Fu;
        __atomic_fetch_or(&ml->mlo->deleted_links, (w2 >> 23) & 0x3Fu, __ATOMIC_SEQ_CST);
    }
}

/* A link whose own link is not the primary points its AST receive mode at
 * the new primary's chip, or clears it when that chip is its own. */
void rx_mode_towards_primary(wal_peer *peer, const wal_ml_peer *ml, uint32_t new_idx)
{
    const uint32_t own = own_idx(peer);
    if (!valid(ml, own) || !valid(ml, new_idx) || (ml->links[own].link_word & WAL_ML_LINK_PRIMARY))
        return;
    const uint32_t pchip = wal_ml_link_chip(&ml->links[new_idx]);
    const uint32_t own_chip = wal_ml_link_chip(&ml->links[own]);
    if (pchip != own_chip)
        wal_ast_set_rx_mode(peer, own_chip, pchip);
    else
        wal_ast_clear_rx_mode(peer);
}

/* The roles on this chip already name the run's new primary: the
 * switch of step 5 ran here. */
bool switched(const wal_peer *peer)
{
    const wal_ml_peer *ml = ml_of(peer);
    const wal_pri_umac_mig_ctx *c = ctx_of(peer);
    return ml != nullptr && c != nullptr && valid(ml, c->new_pri_idx) && primary_idx(ml) == c->new_pri_idx;
}

/* An abort from a link whose roles switched: the switch stands on every
 * link, so a link that stands ready for it (its ready sent, the notice
 * not yet in) takes it now, as step 5 would have, and the new primary
 * takes the old primary's record when the abort carries it (record: the
 * message, or none).  The new primary named must be the one this run
 * started for; anything else is dropped and the roles stay. */
void take_switch(wal_peer *peer, wal_ml_peer *ml, uint32_t new_idx, uint32_t new_hw, const uint8_t *record)
{
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    if (switched(peer))
        return;
    if (new_idx != c.new_pri_idx || new_hw != c.new_pri_hw || !valid(ml, new_idx) ||
        wal_ml_link_hw(&ml->links[new_idx]) != new_hw || c.next_state != 5 || is_primary(peer)) {
        drop("switch with the abort", new_idx, new_hw);
        return;
    }
    if (own_idx(peer) == new_idx && record != nullptr)
        take_notice_record(ml, c, record);
    apply_new_primary(peer, ml);
    c.cur_state = 5;
    /* The new primary's host learns of the move from its own image, as
     * step 5 would have told it; its answer then goes into the receive
     * point alone (the run has stopped). */
    if (own_idx(peer) == new_idx) {
        flag(peer, WAL_PRI_MIG_F_HOST_NOTIFIED);
        notify_host(peer, ml);
    }
}

/* ---- the host ------------------------------------------------------------------------------- */

void notify_host(wal_peer *peer, wal_ml_peer *ml)
{
    const int32_t thread_idx = wal_get_thread_id(ctx_of(peer)->new_pri_hw);
    const uint32_t vdev_id = peer->vdev != nullptr ? peer->vdev->vdev_id : 0u;
    const uint32_t rec[2] = {WAL_PRI_MIG_HOST_IND_TYPE | ((uint32_t)thread_idx & 0xFu) << 8 |
                                 (peer->pdev->mac_id & 0xFu) << 12 | (vdev_id & 0xFFu) << 16,
                             (uint32_t)peer->sw_peer_id | wal_ml_peer_id_of(ml) << 16};
    cmnos_thread_blk *t = cmnos_thread_get_by_id(WLAN_THREAD_ID_HIF);
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, WAL_PRI_MIG_HOST_MSG_ID, sizeof(rec)) : nullptr;
    if (p == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    memcpy(p, rec, sizeof(rec));
    cmnos_thread_msg_post(t);
}

void resume_delete(wal_peer *peer, const char *text)
{
    if (!(ctx_of(peer)->del & WAL_PRI_MIG_DEL_DEFERRED))
        return;
    ctx_of(peer)->del &= (uint8_t)~WAL_PRI_MIG_DEL_DEFERRED;
    (void)text;
    wal_peer_delete_resume(peer);
}

void finish(wal_peer *peer, wal_ml_peer *ml)
{
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    c.start_time = now_us() - c.start_time;
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : hw_link_id %d Duration_us %d",
             wal_ml_link_hw(&ml->links[own_idx(peer)]),
             c.start_time);
    if (ml->mlo != nullptr) {
        kora_mutex_lock(&ml->mutex);
        uint32_t n = ((ml->mlo->assoc_ipc >> WAL_ML_IPC_MIG_CNT_SHIFT) & WAL_ML_IPC_CNT_MASK) + 1u;
        if (n >= wal_ml_peer_local_links(ml)) {
            __atomic_fetch_and(&ml->flags, ~WAL_ML_F_MIGRATING, __ATOMIC_SEQ_CST);
            n = 0;
        }
        ml->mlo->assoc_ipc = (ml->mlo->assoc_ipc & ~(WAL_ML_IPC_CNT_MASK << WAL_ML_IPC_MIG_CNT_SHIFT)) |
                             (n & WAL_ML_IPC_CNT_MASK) << WAL_ML_IPC_MIG_CNT_SHIFT;
        kora_mutex_unlock(&ml->mutex);
    }
    mark(peer, false);
    resume_tids(peer);
    if (c.sync_word & WAL_PRI_MIG_SYNC_HOST)
        wal_pri_umac_mig_wmi_event(peer, WAL_PRI_MIG_ST_OK);
    if ((ml->flags_byte & WAL_ML_FB_PARTNER_CHIP) && wal_ml_peer_spans_chip_types(ml))
        (void)wal_ml_peer_post_tlt_update(peer);
    if (peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_STA)
        (void)wal_ml_peer_mcast_link_update(wal_ml_link_hw(&ml->links[own_idx(peer)]), c.new_pri_hw, peer);
    if (ctx_of(peer)->del & WAL_PRI_MIG_DEL_DEFERRED) {
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : wal_pri_umac_mig_sm pending peer delete resumed sw_peer_id %d",
                 peer->sw_peer_id);
        resume_delete(peer, nullptr);
    }
}

/* ---- one step ------------------------------------------------------------------------------- */

void run_primary(wal_peer *peer, wal_ml_peer *ml, uint32_t st)
{
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    const uint32_t own = own_idx(peer);
    switch (st) {
    case 0:
        c.start_time = now_us();
        c.old_pri_idx = (uint8_t)own;
        c.old_pri_hw = (uint8_t)wal_ml_link_hw(&ml->links[own]);
        __atomic_fetch_or(&ml->flags, WAL_ML_F_MIGRATING, __ATOMIC_SEQ_CST);
        mark(peer, true);
        c.next_state = 1;
        flag(peer, WAL_PRI_MIG_F_START_NOTIFIED);
        (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_START);
        return;
    case 1:
        pause_tids(peer);
        wal_ast_peer_reo_reset(peer);
        (void)wal_peer_tcl_cmd(peer, WAL_PRI_MIG_TCL_STOP);
        flag(peer, WAL_PRI_MIG_F_TX_STOP_REQ);
        c.next_state = 2;
        hand_on(c, WLAN_THREAD_ID_TX_DE, WAL_PRI_MIG_TXDE_MSG_ID);
        (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_PREPARE);
        flag(peer, WAL_PRI_MIG_F_PREPARE_SENT);
        return;
    case 2:
        (void)wal_peer_tcl_cmd(peer, WAL_PRI_MIG_TCL_RESUME);
        flag(peer, WAL_PRI_MIG_F_TX_STOPPED);
        c.next_state = 3;
        hand_on(c, WLAN_THREAD_ID_SCHED0, WAL_PRI_MIG_SCHED_MSG_ID);
        return;
    case 3:
        flush_tids(peer);
        flag(peer, WAL_PRI_MIG_F_TIDS_FLUSHED);
        c.next_state = 4;
        /* The last partner's TQM sync may come on "WLAN RT0" at any time:
         * the wait starts once this step has ended (the machine arms it),
         * so that step 4 never runs beside it. */
        c.tqm_wait_after = 1;
        return;
    case 4:
        /* Each step is in place before the message its answer follows. */
        c.next_state = 5;
        flag(peer, WAL_PRI_MIG_F_FLUSH_DONE_SENT);
        (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_FLUSHED);
        return;
    case 5:
        if (own == c.old_pri_idx) {
            cleanup_release(peer, ml);
            apply_new_primary(peer, ml);
            WLAN_LOG(WAL_MIG_LOG_MODULE,
                     WAL_MIG_LOG_INFO,
                     "PRI_UMAC_MIG : SM : old primary prev RxPt Info fp_uc_mc_1000 %x, src_ring %d dest_ring %d "
                     "reo_dest %d",
                     ctx_of(peer)->rxpt[0],
                     ctx_of(peer)->rxpt[1],
                     ctx_of(peer)->rxpt[2],
                     ctx_of(peer)->rxpt[3]);
            c.next_state = 6;
            flag(peer, WAL_PRI_MIG_F_NEW_PRI_SENT);
            (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_NEW_PRI);
            /* The key handshake this link gathered as the master follows
             * the notice to the new master.  A notice that did not go
             * aborts the run: the keys then follow the abort, which
             * carries the switch (message 191). */
            if (!(c.flags & WAL_PRI_MIG_F_ABORT_POSTED))
                wal_ml_peer_key_handover(entry_of(peer));
        }
        c.next_state = 6;
        return;
    case 6:
        take_rx_point(peer, c);
        (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_PPE);
        flag(peer, WAL_PRI_MIG_F_DONE);
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : New primary Prev RxPt Info fp_uc_mc_1000 %x, src_ring %d dest_ring %d "
                 "reo_dest %d",
                 c.rxpt[0],
                 c.rxpt[1],
                 c.rxpt[2],
                 c.rxpt[3]);
        wal_ast_clear_rx_mode(peer);
        finish(peer, ml);
        c.next_state = 0;
        return;
    default: return;
    }
}

void run_partner(wal_peer *peer, wal_ml_peer *ml, uint32_t st)
{
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    const uint32_t own = own_idx(peer);
    const uint32_t pri = c.old_pri_idx;
    switch (st) {
    case 0:
        if (entry_of(peer) == nullptr || (entry_of(peer)->qpeer_flags & QPEER_F_DELETING)) {
            (void)wal_pri_umac_mig_send_to_primary(peer, WAL_PRI_MIG_T_START_ACK, pri, WAL_PRI_MIG_ACK_NOPEER);
            return;
        }
        __atomic_fetch_or(&ml->flags, WAL_ML_F_MIGRATING, __ATOMIC_SEQ_CST);
        mark(peer, true);
        flag(peer, WAL_PRI_MIG_F_START_SENT);
        c.next_state = 1;
        (void)wal_pri_umac_mig_send_to_primary(peer, WAL_PRI_MIG_T_START_ACK, pri, 0);
        return;
    case 1:
        pause_tids(peer);
        c.next_state = 3;
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : curr_state %d next_state %d flags %x cur_primary_link %d",
                 st,
                 c.next_state,
                 c.flags,
                 primary_idx(ml));
        c.cur_state = 3;
        run_partner(peer, ml, 3);
        return;
    case 3: {
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_PRI_MIG_T_TQM_SYNC;
        const uint32_t dest_hw = c.old_pri_hw;
        m.hdr.dest_bmap = (uint8_t)(1u << (dest_hw & 7u));
        m.hdr.src = (uint8_t)(wal_ml_link_hw(&ml->links[own]) & 7u);
        wr32(&m.bytes[4], word1(ml, own, pri));
        wr32(&m.bytes[8], wal_ml_link_sw_peer_id(&ml->links[pri]));
        /* The step is in place before the message its answer follows. */
        flag(peer, WAL_PRI_MIG_F_TQM_SYNC_SENT);
        c.next_state = 4;
        if (link_lost(ml, pri)) {
            post_abort(peer);
            return;
        }
        const bool tqm_ok = wal_mlo_tqm_ipc_send(wal_ml_link_chip(&ml->links[pri]), &m, 0) == WAL_MLO_IPC_OK;
        /* The TQM path ends in this chip's TQM: a primary on another chip
         * hears of the sync through the inter-chip ring as well (a copy
         * that cannot go aborts the run).  It counts each link once,
         * whichever copy comes first. */
        if (wal_ml_link_chip(&ml->links[pri]) != platform_mlo_this_chip_id()) {
            if (!tqm_ok)
                cmnos_error_trace_record();
            (void)send_kind1(peer, dest_hw, &m);
        } else if (!tqm_ok) {
            lost_step(peer);
        }
        return;
    }
    case 4:
        flag(peer, WAL_PRI_MIG_F_READY_SENT);
        c.next_state = 5;
        (void)wal_pri_umac_mig_send_to_primary(peer, WAL_PRI_MIG_T_READY, pri, 0);
        return;
    case 5:
        apply_new_primary(peer, ml);
        c.next_state = 6;
        if (own == c.new_pri_idx) {
            flag(peer, WAL_PRI_MIG_F_HOST_NOTIFIED);
            notify_host(peer, ml);
        }
        return;
    case 6:
        take_rx_point(peer, c);
        rx_mode_towards_primary(peer, ml, c.new_pri_idx);
        finish(peer, ml);
        c.next_state = 0;
        return;
    default: return;
    }
}

/* The link peer a partner message is for: the station's local link named
 * by the destination index, or its only local link. */
wal_peer *msg_peer(wal_ml_peer *ml, uint32_t w1)
{
    const uint32_t dest = (w1 >> 20) & 0xFu;
    wal_peer *p = local_peer(ml, dest);
    if (p != nullptr)
        return p;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if ((p = local_peer(ml, i)) != nullptr)
            return p;
    return nullptr;
}

void drop(const char *why, uint32_t a, uint32_t b)
{
    (void)why, (void)a, (void)b;
    cmnos_error_trace_record();
}

}  // namespace

/* ---- the host's command ---------------------------------------------------------------------- */

uint32_t wal_ml_peer_pri_umac_mig_cmd(uint32_t hw_link_id, const uint8_t *entry)
{
    if (entry == nullptr)
        return WAL_MIG_E_REFUSED;
    const uint32_t id = (uint32_t)entry[0] | (uint32_t)entry[1] << 8;
    const uint32_t new_hw = (uint32_t)entry[2] | (uint32_t)entry[3] << 8;
    wal_ml_peer *ml = id < 0x1000u ? wal_get_ml_peer_noassert(id) : nullptr;
    if (ml == nullptr) {
        WLAN_LOG(
            WAL_MIG_LOG_MODULE, WAL_MIG_LOG_ERR, "PRI_UMAC_MIG : WMI_CMD : There is no ml_peer with ml_peer_id %d", id);
        return WAL_MIG_E_REFUSED;
    }
    const uint32_t link = idx_of_hw(ml, hw_link_id);
    if (link == WAL_ML_LINK_IDX_NONE) {
        WLAN_LOG(WAL_MIG_LOG_MODULE, WAL_MIG_LOG_ERR, "PRI_UMAC_MIG : WMI_CMD : Invalid link id:  %d", hw_link_id);
        return WAL_MIG_E_REFUSED;
    }
    wal_peer *peer = local_peer(ml, link);
    const qcache_peer *e = entry_of(peer);
    if (peer == nullptr || e == nullptr || (e->qpeer_flags & QPEER_F_DELETING)) {
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_ERR,
                 "PRI_UMAC_MIG : WMI_CMD : There is no link peer in ml_peer %d with sw_peer_id %d",
                 id,
                 wal_ml_link_sw_peer_id(&ml->links[link]));
        /* No peer to name the vdev: the event goes out without one. */
        wal_pri_umac_mig_wmi_event(nullptr, WAL_PRI_MIG_ST_REFUSED | id << 8);
        return WAL_PRI_MIG_ST_REFUSED;
    }
    if (!wal_ml_peer_partner_assoc_done(peer, ml)) {
        WLAN_LOG(WAL_MIG_LOG_MODULE, WAL_MIG_LOG_ERR, "PRI_UMAC_MIG : WMI_CMD : All Links are not initialized");
        wal_pri_umac_mig_wmi_event(peer, WAL_PRI_MIG_ST_REFUSED);
        return WAL_PRI_MIG_ST_REFUSED;
    }
    if (migrating(peer)) {
        wal_pri_umac_mig_wmi_event(peer, WAL_PRI_MIG_ST_RUNNING);
        return WAL_PRI_MIG_ST_RUNNING;
    }
    const uint32_t cur_pri = primary_idx(ml);
    const uint32_t cur_hw = cur_pri != WAL_ML_LINK_IDX_NONE ? wal_ml_link_hw(&ml->links[cur_pri]) : WAL_ML_HW_LINK_NONE;
    if (new_hw == cur_hw || !is_primary(peer)) {
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_ERR,
                 "PRI_UMAC_MIG : WMI_CMD : Invalid config : ml_peer %d with sw_peer_id %d cur_pri %d, new_pri %d",
                 id,
                 peer->sw_peer_id,
                 cur_hw,
                 new_hw);
        wal_pri_umac_mig_wmi_event(peer, WAL_PRI_MIG_ST_REFUSED);
        return WAL_PRI_MIG_ST_REFUSED;
    }
    if (ctx_take(peer) == nullptr) {
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_ERR,
                 "PRI_UMAC_MIG : WMI_CMD : no migration context for sw_peer_id %d",
                 peer->sw_peer_id);
        wal_pri_umac_mig_wmi_event(peer, WAL_PRI_MIG_ST_REFUSED);
        return WAL_PRI_MIG_ST_REFUSED;
    }
    ctx_clear(peer);
    const uint32_t byte6 = entry[6];
    const uint32_t new_idx = idx_of_hw(ml, byte6);
    if (new_idx == WAL_ML_LINK_IDX_NONE) {
        WLAN_LOG(WAL_MIG_LOG_MODULE, WAL_MIG_LOG_ERR, "PRI_UMAC_MIG : WMI_CMD : Invalid link id:  %d", byte6);
        ctx_of(peer)->next_state = WAL_PRI_MIG_STATE_NONE;
        return WAL_MIG_E_REFUSED;
    }
    ctx_of(peer)->new_pri_idx = (uint8_t)new_idx;
    ctx_of(peer)->new_pri_hw = (uint8_t)byte6;
    ctx_of(peer)->sync_word |= WAL_PRI_MIG_SYNC_HOST;
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : WMI_CMD : New primary hw_link_id for ml_peer %d is %d",
             id,
             byte6);
    wal_pri_umac_mig_sm(peer);
    return 0;
}

/* ---- the state machine ---------------------------------------------------------------------- */

void wal_pri_umac_mig_sm(wal_peer *peer)
{
    if (peer == nullptr || ctx_of(peer) == nullptr || aborted(peer))
        return;
    wal_ml_peer *ml = ml_of(peer);
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    if (ml == nullptr || c.next_state == WAL_PRI_MIG_STATE_NONE)
        return;
    const uint32_t st = c.next_state;
    c.post_msg = 0;
    c.tqm_wait_after = 0;
    if (st <= WAL_PRI_MIG_STATE_LAST) {
        c.cur_state = (uint8_t)st;
        if (is_primary(peer))
            run_primary(peer, ml, st);
        else
            run_partner(peer, ml, st);
    }
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : curr_state %d next_state %d flags %x cur_primary_link %d",
             c.cur_state,
             c.next_state,
             c.flags,
             primary_idx(ml));
    /* The next step runs on another thread: it is handed on only now, so
     * that this step has ended before that one starts. */
    if (c.post_msg != 0) {
        const uint32_t t = c.post_thread, m = c.post_msg;
        c.post_msg = 0;
        (void)post_call(t, m, peer);
    }
    /* Whichever of this and the last partner's TQM sync is second runs
     * step 4, once, on "WLAN RT0", where the partners' answers to it
     * arrive. */
    if (c.tqm_wait_after != 0) {
        c.tqm_wait_after = 0;
        if ((__atomic_or_fetch(&c.flags, WAL_PRI_MIG_F_TQM_WAIT, __ATOMIC_SEQ_CST) & WAL_PRI_MIG_F_TQM_SYNC_DONE) &&
            claim_step4(c))
            (void)post_call(WLAN_THREAD_ID_RT0, WAL_PRI_MIG_RT_MSG_ID, peer);
    }
}

namespace {

/* The hardware links of the partners taking part in the run: the valid
 * links other than the primary that did not answer no-peer.  Only their
 * ready and TQM sync bits count; a link number beyond the sync word's six
 * bits never does. */
uint32_t run_partner_hws(const wal_peer *peer)
{
    const wal_ml_peer *ml = ml_of(peer);
    if (ml == nullptr || ctx_of(peer) == nullptr)
        return 0;
    const uint32_t nopeer = (ctx_of(peer)->handshake >> WAL_PRI_MIG_HS_NOPEER_SHIFT) & 0x3Fu;
    uint32_t hws = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (valid(ml, i) && !(l.link_word & WAL_ML_LINK_PRIMARY))
            hws |= 1u << wal_ml_link_hw(&l);
    }
    return hws & ~nopeer & WAL_PRI_MIG_SYNC_TQM_MASK;
}

}  // namespace

uint32_t wal_pri_umac_mig_num_partners(const wal_peer *peer)
{
    const wal_ml_peer *ml = ml_of(peer);
    if (ml == nullptr || ctx_of(peer) == nullptr)
        return 0;
    const uint32_t nopeer = (ctx_of(peer)->handshake >> WAL_PRI_MIG_HS_NOPEER_SHIFT) & 0x3Fu;
    uint32_t n = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (valid(ml, i) && !(l.link_word & WAL_ML_LINK_PRIMARY) && !((nopeer >> wal_ml_link_hw(&l)) & 1u))
            n++;
    }
    return n;
}

uint32_t wal_ml_peer_pri_umac_mig_notify_partner_links(wal_peer *peer, uint32_t type)
{
    wal_ml_peer *ml = ml_of(peer);
    if (ml == nullptr || ctx_of(peer) == nullptr)
        return 0;
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    const uint32_t own = own_idx(peer);
    const uint32_t own_hw = wal_ml_link_hw(&ml->links[own]);
    const uint32_t nopeer = (c.handshake >> WAL_PRI_MIG_HS_NOPEER_SHIFT) & 0x3Fu;
    uint32_t sent = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !valid(ml, i) || link_lost(ml, i))
            continue;
        const uint32_t hw = wal_ml_link_hw(&ml->links[i]);
        if ((nopeer >> hw) & 1u)
            continue;
        if (c.cur_state == 0 && type == WAL_PRI_MIG_T_START) {
            const uint32_t cnt = ((c.handshake >> WAL_PRI_MIG_HS_COUNT_SHIFT) + 1u) & 0xFu;
            c.handshake = (uint16_t)((c.handshake & 0x0FFFu) | cnt << WAL_PRI_MIG_HS_COUNT_SHIFT);
        }
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = (uint8_t)type;
        m.hdr.dest_bmap = (uint8_t)(1u << hw);
        m.hdr.src = (uint8_t)(own_hw & 7u);
        uint32_t w1 = word1(ml, own, i);
        if (type == WAL_PRI_MIG_T_START || type == WAL_PRI_MIG_T_NEW_PRI)
            w1 |= (uint32_t)(c.new_pri_idx & 0xFu) << 24 | (uint32_t)(c.new_pri_hw & 0xFu) << 28;
        wr32(&m.bytes[4], w1);
        if (type == WAL_PRI_MIG_T_NEW_PRI)
            put_notice_record(ml, c, m, 0);
        if (type == WAL_PRI_MIG_T_ABORT && switched(peer)) {
            w1 |= (uint32_t)(c.new_pri_idx & 0xFu) << 24 | (uint32_t)(c.new_pri_hw & 0xFu) << 28;
            wr32(&m.bytes[4], w1);
            /* The old primary's abort repeats its notice's record, which
             * the new primary may not have had. */
            if (own == c.old_pri_idx)
                put_notice_record(ml, c, m, WAL_PRI_MIG_ABORT_SWITCHED | WAL_PRI_MIG_ABORT_RECORD);
            else
                wr32(&m.bytes[8], WAL_PRI_MIG_ABORT_SWITCHED);
        }
        if (type == WAL_PRI_MIG_T_PPE)
            wr32(&m.bytes[4], (uint32_t)c.ppe_src_info);
        if (type == WAL_PRI_MIG_T_PPE)
            wr32(&m.bytes[8], word1(ml, own, i));
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_links link_idx_src %d link_idx_dest %d "
                 "msg %d",
                 own,
                 i,
                 type);
        if (send_kind1(peer, hw, &m))
            sent++;
    }
    return sent;
}

bool wal_pri_umac_mig_send_to_primary(wal_peer *peer, uint32_t type, uint32_t link_idx, uint32_t word2)
{
    wal_ml_peer *ml = ml_of(peer);
    if (ml == nullptr || !valid(ml, link_idx))
        return false;
    const uint32_t own = own_idx(peer);
    wal_mlo_ipc_msg m;
    memset(&m, 0, sizeof(m));
    m.hdr.type = (uint8_t)type;
    const uint32_t hw = wal_ml_link_hw(&ml->links[link_idx]);
    m.hdr.dest_bmap = (uint8_t)(1u << hw);
    m.hdr.src = (uint8_t)(wal_ml_link_hw(&ml->links[own]) & 7u);
    wr32(&m.bytes[4], word1(ml, own, link_idx));
    wr32(&m.bytes[8], word2);
    return send_kind1(peer, hw, &m);
}

void wal_pri_umac_mig_abort_migration(wal_peer *peer)
{
    if (peer == nullptr || ctx_of(peer) == nullptr)
        return;
    wal_ml_peer *ml = ml_of(peer);
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    kora_rmutex_lock(&peer->lock);
    const bool again = (c.sync_word & WAL_PRI_MIG_SYNC_ABORTED) != 0;
    c.sync_word |= WAL_PRI_MIG_SYNC_ABORTED;
    kora_rmutex_unlock(&peer->lock);
    if (again || ml == nullptr)
        return;
    c.start_time = now_us() - c.start_time;
    if (ml->mlo != nullptr) {
        kora_mutex_lock(&ml->mutex);
        uint32_t n = ((ml->mlo->assoc_ipc >> WAL_ML_IPC_MIG_CNT_SHIFT) & WAL_ML_IPC_CNT_MASK) + 1u;
        if (n >= wal_ml_peer_local_links(ml)) {
            __atomic_fetch_and(&ml->flags, ~WAL_ML_F_MIGRATING, __ATOMIC_SEQ_CST);
            n = 0;
        }
        ml->mlo->assoc_ipc = (ml->mlo->assoc_ipc & ~(WAL_ML_IPC_CNT_MASK << WAL_ML_IPC_MIG_CNT_SHIFT)) |
                             (n & WAL_ML_IPC_CNT_MASK) << WAL_ML_IPC_MIG_CNT_SHIFT;
        kora_mutex_unlock(&ml->mutex);
    }
    uint32_t status = WAL_PRI_MIG_ST_ABORT_LATE;
    if (c.cur_state == 0)
        status = valid(ml, c.new_pri_idx) ? WAL_PRI_MIG_ST_ABORT_START_NEW : WAL_PRI_MIG_ST_ABORT_START;
    else if (c.cur_state <= 4)
        status = WAL_PRI_MIG_ST_ABORT_MID;
    const bool old_primary = c.old_pri_idx == own_idx(peer) && (c.sync_word & WAL_PRI_MIG_SYNC_HOST);
    if (old_primary)
        wal_pri_umac_mig_wmi_event(peer, status);
    /* A link on the side of a switch that is not the new primary receives
     * towards the new primary from now on, as its step 6 would have set. */
    if (switched(peer))
        rx_mode_towards_primary(peer, ml, c.new_pri_idx);
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration sw_peer_id %d, abort_status %d",
             peer->sw_peer_id,
             status);
    mark(peer, false);
    resume_tids(peer);
    if (ctx_of(peer)->del & WAL_PRI_MIG_DEL_DEFERRED) {
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : wal_pri_umac_mig_abort_migration pending peer delete resumed sw_peer_id %d",
                 peer->sw_peer_id);
        resume_delete(peer, nullptr);
    }
    c.next_state = 0;
}

void wal_pri_umac_mig_wmi_event(wal_peer *peer, uint32_t status)
{
    uint8_t b[WAL_PRI_MIG_EVT_BYTES];
    const wal_ml_peer *ml = ml_of(peer);
    /* Without a peer (a refusal that found none), status carries the
     * ml_peer_id in bits 8-19. */
    const uint32_t id = ml != nullptr ? wal_ml_peer_id_of(ml) : (status >> 8) & 0xFFFu;
    const uint32_t vdev_id = peer != nullptr && peer->vdev != nullptr ? peer->vdev->vdev_id : 0u;
    wr32(b, WMI_TLV_TAG_MLO_UMAC_MIG_EVT << 16 | WAL_PRI_MIG_TLV_FIXED_LEN);
    wr32(b + 4, vdev_id);
    wr32(b + 8, WMI_TLV_TAG_ARRAY_STRUC << 16 | WAL_PRI_MIG_TLV_ARRAY_LEN);
    wr32(b + 12, WMI_TLV_TAG_MLO_UMAC_MIG_ENTRY << 16 | WAL_PRI_MIG_TLV_ENTRY_LEN);
    wr32(b + 16, (id & 0xFFFFu) | (status & 0xFFu) << 16);
    if (!wmi_event_send_bytes(WAL_PRI_MIG_EVT_CLASS, WMI_MLO_PRIMARY_UMAC_MIGRATION_EVENTID, b, sizeof(b))) {
        cmnos_error_trace_record();
        return;
    }
    WLAN_LOG(WAL_MIG_LOG_MODULE, WAL_MIG_LOG_INFO, "PRI_UMAC_MIG : WMI_EVT : WMI event for ml_peer_id %d", id);
}

bool wal_pri_umac_mig_defer_delete(wal_peer *peer)
{
    if (peer == nullptr || !migrating(peer))
        return false;
    ctx_of(peer)->del |= WAL_PRI_MIG_DEL_DEFERRED;
    return true;
}

/* ---- partner messages ----------------------------------------------------------------------- */

void wal_ml_peer_pri_umac_mig_notify_partner_link_handler(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < 28u) {
        drop("short", len, 0);
        return;
    }
    const uint32_t type = msg[0];
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t w2 = rd32(msg + 8);
    const uint32_t src_hw = WAL_MLO_MSG_SRC_LINK(msg[2]);
    const uint32_t id = (type == WAL_PRI_MIG_T_PPE ? rd32(msg + 8) : w1) & 0xFFFu;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(id);
    wal_peer *peer = ml != nullptr ? msg_peer(ml, type == WAL_PRI_MIG_T_PPE ? w2 : w1) : nullptr;
    if (type == WAL_PRI_MIG_T_START && (peer == nullptr || ml == nullptr)) {
        /* No station here: answer no-peer to the sender alone. */
        wal_mlo_ipc_msg m;
        memset(&m, 0, sizeof(m));
        m.hdr.type = WAL_PRI_MIG_T_START_ACK;
        m.hdr.dest_bmap = (uint8_t)(1u << src_hw);
        const uint32_t own_hw = wal_mlo_own_link();
        m.hdr.src = (uint8_t)(own_hw & 7u);
        const uint32_t src_idx = (w1 >> 16) & 3u, dst_idx = (w1 >> 20) & 0xFu;
        wr32(&m.bytes[4], (w1 & 0xFFFu) | (dst_idx & 3u) << 16 | (src_idx & 0xFu) << 20);
        wr32(&m.bytes[8], 0xFFFFFFFFu);
        if (pdev == nullptr ||
            wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, WAL_PRI_MIG_KIND, src_hw), &m) != WAL_MLO_IPC_OK)
            cmnos_error_trace_record();
        return;
    }
    if (peer == nullptr || ml == nullptr) {
        drop("no peer", type, id);
        return;
    }
    if (type == WAL_PRI_MIG_T_START && ctx_take(peer) == nullptr) {
        drop("no context", type, id);
        return;
    }
    if (ctx_of(peer) == nullptr) {
        drop("no migration", type, id);
        return;
    }
    const uint32_t src_idx = idx_of_hw(ml, src_hw);
    if (src_idx == WAL_ML_LINK_IDX_NONE) {
        drop("sender", src_hw, id);
        return;
    }
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_link_handler link_idx %d sw_peer_id %d "
             "peer_ptr %x msg %d",
             own_idx(peer),
             peer->sw_peer_id,
             (uint32_t)(uintptr_t)peer,
             type);
    switch (type) {
    case WAL_PRI_MIG_T_START: {
        const uint32_t new_idx = (w1 >> 24) & 0xFu, new_hw = (w1 >> 28) & 0xFu;
        if (!valid(ml, new_idx) || wal_ml_link_hw(&ml->links[new_idx]) != new_hw) {
            drop("new primary", new_idx, new_hw);
            return;
        }
        /* Only the station's primary starts a run, and never on itself. */
        if (is_primary(peer) || src_idx != primary_idx(ml) || migrating(peer)) {
            drop("start", src_hw, id);
            return;
        }
        ctx_clear(peer);
        c.start_time = now_us();
        c.old_pri_idx = (uint8_t)src_idx;
        c.old_pri_hw = (uint8_t)src_hw;
        c.new_pri_idx = (uint8_t)new_idx;
        c.new_pri_hw = (uint8_t)new_hw;
        wal_pri_umac_mig_sm(peer);
        return;
    }
    case WAL_PRI_MIG_T_START_ACK: {
        if (c.next_state != 1 || !is_primary(peer) || !((run_partner_hws(peer) >> src_hw) & 1u))
            return drop("unexpected ack", src_hw, id);
        c.handshake |= (uint16_t)(1u << src_hw);
        if (w2 & WAL_PRI_MIG_ACK_NOPEER)
            c.handshake |= (uint16_t)(1u << (src_hw + WAL_PRI_MIG_HS_NOPEER_SHIFT));
        const uint32_t answers = (uint32_t)__builtin_popcount(c.handshake & WAL_PRI_MIG_HS_ANSWER_MASK);
        if (answers != ((uint32_t)c.handshake >> WAL_PRI_MIG_HS_COUNT_SHIFT))
            return;
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_link_handler - HANDSHAKE completed");
        const uint32_t nopeer = (c.handshake >> WAL_PRI_MIG_HS_NOPEER_SHIFT) & 0x3Fu;
        if (((nopeer >> c.new_pri_hw) & 1u) || wal_pri_umac_mig_num_partners(peer) == 0) {
            /* The abort reaches the partners that did answer, then this
             * link; no link is left waiting for a step that never comes. */
            (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_ABORT);
            c.cur_state = 0;
            wal_pri_umac_mig_abort_migration(peer);
            return;
        }
        wal_pri_umac_mig_sm(peer);
        return;
    }
    case WAL_PRI_MIG_T_READY: {
        const uint32_t partners = run_partner_hws(peer);
        if (c.next_state != 5 || !is_primary(peer) || !((partners >> src_hw) & 1u))
            return drop("unexpected ready", src_hw, id);
        c.sync_word |= (uint16_t)(1u << (src_hw + WAL_PRI_MIG_SYNC_READY_SHIFT));
        const uint32_t ready = (c.sync_word >> WAL_PRI_MIG_SYNC_READY_SHIFT) & WAL_PRI_MIG_SYNC_TQM_MASK;
        if ((ready & partners) != partners)
            return;
        flag(peer, WAL_PRI_MIG_F_ALL_READY);
        wal_pri_umac_mig_sm(peer);
        return;
    }
    case WAL_PRI_MIG_T_NEW_PRI: {
        const uint32_t new_idx = (w1 >> 24) & 0xFu, new_hw = (w1 >> 28) & 0xFu;
        if (c.next_state != 5 || !valid(ml, new_idx) || wal_ml_link_hw(&ml->links[new_idx]) != new_hw)
            return drop("new primary info", new_idx, new_hw);
        c.new_pri_idx = (uint8_t)new_idx;
        c.new_pri_hw = (uint8_t)new_hw;
        if (own_idx(peer) == new_idx)
            take_notice_record(ml, c, msg);
        wal_pri_umac_mig_sm(peer);
        return;
    }
    case WAL_PRI_MIG_T_PPE: {
        /* A run aborted after the switch: the new primary's ppe_src_info
         * still goes into this link's receive point, once, and steps
         * nothing of the stopped run. */
        const bool after_abort = aborted(peer) && switched(peer) && !is_primary(peer) && src_idx == c.new_pri_idx &&
                                 !(c.flags & WAL_PRI_MIG_F_DONE);
        if (c.next_state != 6 && !after_abort)
            return drop("unexpected ppe", src_hw, id);
        c.ppe_src_info = (uint16_t)(w1 & 0xFFFFu);
        WLAN_LOG(WAL_MIG_LOG_MODULE,
                 WAL_MIG_LOG_INFO,
                 "PRI_UMAC_MIG : SM : wal_ml_peer_pri_umac_mig_notify_partner_link_handler ppe_src_info %d",
                 c.ppe_src_info);
        if (!after_abort) {
            wal_pri_umac_mig_sm(peer);
            return;
        }
        take_rx_point(peer, c);
        flag(peer, WAL_PRI_MIG_F_DONE);
        return;
    }
    case WAL_PRI_MIG_T_ABORT:
        if (c.next_state == WAL_PRI_MIG_STATE_NONE || !migrating(peer))
            return drop("abort without migration", src_hw, id);
        /* Only the run's old primary holds the record its notice carries. */
        if (w2 & WAL_PRI_MIG_ABORT_SWITCHED)
            take_switch(peer,
                        ml,
                        (w1 >> 24) & 0xFu,
                        (w1 >> 28) & 0xFu,
                        (w2 & WAL_PRI_MIG_ABORT_RECORD) && src_idx == c.old_pri_idx ? msg : nullptr);
        wal_pri_umac_mig_abort_migration(peer);
        return;
    case WAL_PRI_MIG_T_PREPARE:
        if (c.next_state != 1 || is_primary(peer))
            return drop("unexpected prepare", src_hw, id);
        wal_pri_umac_mig_sm(peer);
        return;
    case WAL_PRI_MIG_T_FLUSHED:
        if (c.next_state != 4 || is_primary(peer))
            return drop("unexpected flushed", src_hw, id);
        wal_pri_umac_mig_sm(peer);
        return;
    default: drop("type", type, id); return;
    }
}

void wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < 12u)
        return drop("short", len, 0);
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t src_hw = WAL_MLO_MSG_SRC_LINK(msg[2]);
    wal_ml_peer *ml = wal_get_ml_peer_noassert(w1 & 0xFFFu);
    wal_peer *peer = ml != nullptr ? msg_peer(ml, w1) : nullptr;
    if (peer == nullptr || !is_primary(peer) || idx_of_hw(ml, src_hw) == WAL_ML_LINK_IDX_NONE || !migrating(peer))
        return drop("tqm sync", src_hw, w1 & 0xFFFu);
    const uint32_t partners = run_partner_hws(peer);
    if (!((partners >> src_hw) & 1u))
        return drop("tqm sync sender", src_hw, w1 & 0xFFFu);
    wal_pri_umac_mig_ctx &c = *ctx_of(peer);
    c.sync_word |= (uint16_t)(1u << src_hw);
    const uint32_t n = (uint32_t)__builtin_popcount(c.sync_word & WAL_PRI_MIG_SYNC_TQM_MASK);
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : wal_mlo_pri_umac_mig_tqm_sync_ipc_hdlr src_link_id %d num_links_rcvd %d",
             src_hw,
             n);
    if ((c.sync_word & partners) != partners)
        return;
    if ((__atomic_or_fetch(&c.flags, WAL_PRI_MIG_F_TQM_SYNC_DONE, __ATOMIC_SEQ_CST) & WAL_PRI_MIG_F_TQM_WAIT) &&
        claim_step4(c))
        (void)post_call(WLAN_THREAD_ID_RT0, WAL_PRI_MIG_RT_MSG_ID, peer);
}

void wal_rx_primary_peer_migrate_msg_hdlr(void *arg, void *msg, uint16_t len)
{
    (void)arg;
    if (msg == nullptr || len < 12u)
        return drop("short", len, 0);
    const auto *b = static_cast<const uint8_t *>(msg);
    /* The HTT record: word 0, the two peer ids, the answer word. */
    const uint32_t sw_peer_id = (uint32_t)b[4] | (uint32_t)b[5] << 8;
    const uint32_t resp = rd32(b + 8);
    wal_peer *peer = sw_peer_id < WAL_SW_PEER_ID_NONE ? wal_peer_handle_by_sw_id((sw_peer_id_t)sw_peer_id) : nullptr;
    wal_pri_umac_mig_ctx *c = peer != nullptr && ml_of(peer) != nullptr ? ctx_of(peer) : nullptr;
    if (c == nullptr || !(c->flags & WAL_PRI_MIG_F_HOST_NOTIFIED) || (c->flags & WAL_PRI_MIG_F_DONE))
        return drop("host answer", sw_peer_id, 0);
    /* A run aborted after this link took the primary role: the switch
     * stands, so the answer to the host's notice still sets the receive
     * point and goes on to the other links (51) for theirs; nothing else
     * of the stopped run follows. */
    const bool after_abort = aborted(peer) && is_primary(peer);
    if (c->next_state != 6 && !after_abort)
        return drop("host answer", sw_peer_id, 0);
    c->ppe_src_info = (uint16_t)((resp >> 8) & 0xFFFFu);
    WLAN_LOG(WAL_MIG_LOG_MODULE,
             WAL_MIG_LOG_INFO,
             "PRI_UMAC_MIG : SM : wal_rx_primary_peer_migrate_msg_hdlr ppe_src_info %d",
             c->ppe_src_info);
    if (!after_abort) {
        wal_pri_umac_mig_sm(peer);
        return;
    }
    take_rx_point(peer, *c);
    flag(peer, WAL_PRI_MIG_F_DONE);
    wal_ast_clear_rx_mode(peer);
    (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_PPE);
}

/* p1 carries the peer and p2 its sw_peer_id: a peer gone since the post
 * (its id names another handle now) is not stepped. */
void wal_pri_umac_mig_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *peer = (wal_peer *)(uintptr_t)p1;
    if (peer == nullptr || p2 >= WAL_SW_PEER_ID_NONE || wal_peer_handle_by_sw_id((sw_peer_id_t)p2) != peer)
        return drop("stale", p2, 0);
    wal_pri_umac_mig_sm(peer);
}

void wal_pri_umac_mig_abort_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *peer = (wal_peer *)(uintptr_t)p1;
    if (peer == nullptr || p2 >= WAL_SW_PEER_ID_NONE || wal_peer_handle_by_sw_id((sw_peer_id_t)p2) != peer)
        return drop("stale", p2, 0);
    wal_pri_umac_mig_ctx *c = ctx_of(peer);
    if (c == nullptr || (c->sync_word & WAL_PRI_MIG_SYNC_ABORTED))
        return;
    /* Every other link of the run takes the abort; this link aborts
     * unless its part already ended. */
    (void)wal_ml_peer_pri_umac_mig_notify_partner_links(peer, WAL_PRI_MIG_T_ABORT);
    if (migrating(peer))
        wal_pri_umac_mig_abort_migration(peer);
    /* An old primary whose notice of the switch did not go still holds the
     * key handshake it gathered as the master: it goes to the new master
     * behind the abort that told it of its role (nothing when it handed
     * it over already, or when the new master went down). */
    const wal_ml_peer *ml = ml_of(peer);
    if (c->old_pri_idx == own_idx(peer) && switched(peer) && ml != nullptr && !link_lost(ml, c->new_pri_idx))
        wal_ml_peer_key_handover(entry_of(peer));
}

void wal_pri_umac_mig_links_lost(wal_peer *peer)
{
    const wal_ml_peer *ml = peer != nullptr ? ml_of(peer) : nullptr;
    wal_pri_umac_mig_ctx *c = peer != nullptr ? ctx_of(peer) : nullptr;
    if (ml == nullptr || c == nullptr || !migrating(peer) || aborted(peer))
        return;
    /* The run's partners: the other valid links that did not answer
     * no-peer.  Any of them lost leaves this side waiting for a message
     * that never comes. */
    const uint32_t own = own_idx(peer);
    const uint32_t nopeer = (c->handshake >> WAL_PRI_MIG_HS_NOPEER_SHIFT) & 0x3Fu;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !link_lost(ml, i) || ((nopeer >> wal_ml_link_hw(&ml->links[i])) & 1u))
            continue;
        post_abort(peer);
        return;
    }
}

wal_pri_umac_mig_ctx *wal_pri_umac_mig_ctx_get(const wal_peer *peer)
{
    return peer != nullptr ? ctx_of(peer) : nullptr;
}

void wal_pri_umac_mig_ctx_release(wal_peer *peer)
{
    if (peer == nullptr || ctx_of(peer) == nullptr)
        return;
    wal_pri_umac_mig_ctx *c = ctx_of(peer);
    peer->pri_mig_slot = 0;
    memset(c, 0, sizeof(*c));
    __atomic_store_n(&c->owner, (wal_peer *)nullptr, __ATOMIC_SEQ_CST);
}
