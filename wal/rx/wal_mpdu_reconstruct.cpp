/*
 * MPDU reconstruction (see the header).
 *
 * The request and the block completion each find the peer's queue-cache
 * entry by sw_peer_id with the tolerant lookup: a peer deleted meanwhile
 * (or a completion naming an id that has none) ends the work quietly.  A
 * peer being deleted is reconstructed only when its entry still allows
 * data (qpeer_flags bit 3).
 */
#include "wal/wal_mpdu_reconstruct.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_flush.h"

#define WAL_RECON_LOG_MODULE 5u
#define WAL_RECON_LOG_INFO 2u
#define WAL_RECON_TRACE_MASK 0x3FFFFFFFu
#define WAL_RECON_TRACE_DELETED (1u << 31)
#define QPEER_F_RECON_KEEP (1u << 3)
#define WAL_RECON_TRACE_CATEGORY 3u

namespace {

uint32_t *recon_mask_word(const wal_peer *peer)
{
    if (peer->ext == nullptr)
        return nullptr;
    return (uint32_t *)((uint8_t *)peer->ext + WAL_PEER_EXT_RECON_MASK_OFF);
}

uint32_t frag_tid_mask(const wal_peer *peer)
{
    uint32_t v = 0;
    if (peer->ext != nullptr)
        memcpy(&v, (const uint8_t *)peer->ext + WAL_PEER_EXT_FRAG_TID_OFF, sizeof(v));
    return v;
}

uint32_t mac_id(const wal_peer *peer) { return peer->pdev != nullptr ? peer->pdev->mac_id : 0u; }

uint32_t deleted_bit(const wal_peer *peer) { return (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS) ? 1u : 0u; }

void trace_rec(uint32_t mac, uint32_t kind, uint32_t peer_flgs, uint32_t qflags, uint32_t sw_peer_id, uint32_t last)
{
    const uint32_t rec[5] = {kind, peer_flgs, qflags, sw_peer_id, last};
    const uint32_t code = WAL_KEY_TRACE_CODE + ((cmnos_thread_get_current_id() & 0x1Fu) << 8) + ((mac & 3u) << 28);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, WAL_RECON_TRACE_CATEGORY, rec, sizeof(rec));
}

void trace(const wal_peer *peer, uint32_t kind, uint32_t qflags, uint32_t last)
{
    trace_rec(mac_id(peer), kind, peer->peer_flgs, qflags, peer->sw_peer_id, last);
}

uint32_t now_us(void) { return (uint32_t)cmnos_time_us(); }

pool_mgr_set *tid_pool_set(void)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s == nullptr || s->pools == nullptr)
        return nullptr;
    return (pool_mgr_set *)s->pools->slot[WAL_PEER_POOL_TID];
}

uint32_t set_count(const pool_mgr_set *set)
{
    uint32_t n = 0;
    for (const pool_mgr_pool *p : set->pool)
        if (p != nullptr)
            n += p->elem_count;
    if (n == 0 && set->single != nullptr)
        n = set->single->elem_count;
    return n;
}

}  // namespace

wal_tid_recon *wal_tid_recon_get(const wal_tid *tid)
{
    wal_soc *soc = wal_soc_get();
    pool_mgr_set *set = tid_pool_set();
    if (tid == nullptr || soc == nullptr || set == nullptr || !pool_mgr_is_owned(set, (void *)tid))
        return nullptr;
    if (soc->tid_recon == nullptr) {
        const uint32_t n = set_count(set);
        soc->tid_recon = (wal_tid_recon *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, n * sizeof(wal_tid_recon), 0);
        memset(soc->tid_recon, 0, n * sizeof(wal_tid_recon));
        soc->tid_recon_count = n;
    }
    const uint32_t idx = pool_mgr_buf_to_index(set, (void *)tid);
    return idx < soc->tid_recon_count ? &soc->tid_recon[idx] : nullptr;
}

uint32_t wal_peer_recon_mask(const wal_peer *peer)
{
    const uint32_t *w = peer != nullptr ? recon_mask_word(peer) : nullptr;
    return w != nullptr ? __atomic_load_n(w, __ATOMIC_SEQ_CST) : 0u;
}

void mpdu_reconstruct(wal_peer *peer, uint32_t reason)
{
    if (peer == nullptr)
        return;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr)
        return;
    const uint32_t qflags = q->qpeer_flags;
    if ((qflags & QPEER_F_DELETING) && !(qflags & QPEER_F_RECON_KEEP))
        return;
    uint32_t *recon = recon_mask_word(peer);
    WLAN_LOG(WAL_RECON_LOG_MODULE,
             WAL_RECON_LOG_INFO,
             "mpdu_reconstruct:pdev(%d)peer %d,flags=0x%x,del=%d,recon=0x%x,frag_tid=0x%x",
             mac_id(peer),
             peer->sw_peer_id,
             qflags,
             deleted_bit(peer),
             wal_peer_recon_mask(peer),
             frag_tid_mask(peer));

    uint32_t block = 0;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t bit = 1u << WAL_TID_NO(t);
        if ((q->delete_requested_tidmask & bit) || (peer->deleted_tidmask & bit) || !(t->flag_byte6 & 1u) ||
            (wal_peer_recon_mask(peer) & bit))
            continue;
        block |= bit;
        if (recon != nullptr)
            __atomic_fetch_or(recon, bit, __ATOMIC_SEQ_CST);
        wal_tid_recon *r = wal_tid_recon_get(t);
        if (r == nullptr)
            continue;
        r->words[0] = r->words[1] = r->words[2] = 0;
        r->flags &= (uint8_t)~1u;
        if (reason < WAL_RECON_REASONS)
            r->cnt[reason]++;
        r->req_us = now_us();
    }
    kora_rmutex_unlock(&peer->lock);

    trace(peer,
          WAL_RECON_TRACE_REQ,
          qflags,
          (block & WAL_RECON_TRACE_MASK) | (deleted_bit(peer) ? WAL_RECON_TRACE_DELETED : 0u));
    if (block == 0) {
        WLAN_LOG(WAL_RECON_LOG_MODULE, WAL_RECON_LOG_INFO, "reconstruct_tqm_mpdus: no TIDs to block");
        return;
    }
    wal_tid_state_update_locked(peer, block);
    (void)wal_peer_tx_ctrl_req_send(
        peer, WAL_RECON_PAUSE_MODULE, block, 1, mpdu_reconstruct_block_cb, peer->sw_peer_id);
}

void mpdu_reconstruct_block_cb(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || rsp->cb_arg >= WAL_SW_PEER_ID_NONE)
        return;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)rsp->cb_arg);
    if (q == nullptr || q->peer == nullptr) {
        /* The peer went while its block was pending: the trace says so
         * (no MAC is known, 0 stands for it) and nothing is flushed. */
        trace_rec(0, WAL_RECON_TRACE_BLOCKED, 0, WAL_RECON_TRACE_NO_QPEER, rsp->cb_arg, rsp->u.peer.tids_on);
        return;
    }
    if ((q->qpeer_flags & QPEER_F_DELETING) || wal_tx_pause_rsp_refused(rsp))
        return;
    wal_peer *peer = q->peer;
    const uint32_t mask = rsp->u.peer.tids_on;
    WLAN_LOG(WAL_RECON_LOG_MODULE,
             WAL_RECON_LOG_INFO,
             "mpdu_reconstruct_block_cb:pdev(%d)peer %d,flags=0x%x,del=%d,block=0x%x,recon=0x%x",
             mac_id(peer),
             peer->sw_peer_id,
             q->qpeer_flags,
             deleted_bit(peer),
             mask,
             wal_peer_recon_mask(peer));
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if ((mask >> WAL_TID_NO(t)) & 1u)
            if (wal_tid_recon *r = wal_tid_recon_get(t))
                r->block_us = now_us();
    kora_rmutex_unlock(&peer->lock);
    trace(peer, WAL_RECON_TRACE_BLOCKED, q->qpeer_flags, mask);
    (void)_wal_peer_flush_tids(peer, mask, WAL_RECON_FLUSH_REASON_FIRST, WAL_RECON_FLUSH_MODE);
    (void)_wal_peer_flush_tids(peer, mask, WAL_RECON_FLUSH_REASON_SECOND, WAL_RECON_FLUSH_MODE);
}
