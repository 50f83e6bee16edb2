/*
 * Anchor-link frame-queue migration.  See wal_tx_anchor.h.
 *
 * A TID whose new peer or new TID cannot be found is skipped with an
 * error trace: its frames stay where they are and no mutex of a missing
 * TID is taken.
 */
#include "wal/wal_tx_anchor.h"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo_trigger.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_vdev.h"

uint32_t g_tx_send_mlo_frameq_all;

namespace {

constexpr uint32_t k_bar_fc = 0x84u;
constexpr uint32_t k_hdr_min = 16u; /* frame control, duration, two addresses */

void trace(const wal_pdev *pdev, uint32_t kind, const wal_tid *tid, uint32_t value)
{
    const uint32_t rec[3] = {WAL_TID_NO(tid), tid->flags, value};
    tx_compl_trace(pdev, TX_COMPL_TRACE_MODULE, kind, rec, sizeof(rec));
}

/* The 802.11 header of a firmware frame: its buffer's virtual address,
 * or none when the buffer is not in the region table. */
uint8_t *frame_hdr(const wal_tid_frame *f)
{
    const uint64_t pa = (uint64_t)f->buf_addr[0] | (uint64_t)(f->buf_addr[1] & 0xFFu) << 32;
    if (pa == 0)
        return nullptr;
    const uint32_t va = platform_phys_to_virt(pa);
    if (va == PLAT_PHYS_TO_VIRT_NONE || va == 0)
        return nullptr;
    return reinterpret_cast<uint8_t *>((uintptr_t)va);
}

uint32_t frame_fc(const wal_tid_frame *f)
{
    const uint8_t *h = frame_hdr(f);
    return h != nullptr && f->bytes >= 2 ? (uint32_t)h[0] | (uint32_t)h[1] << 8 : 0xFFFFFFFFu;
}

/* The peer of the other link: the last valid link record of the
 * multi-link peer, on this chip, that is neither old nor being deleted. */
wal_peer *other_link_peer(const wal_peer *old, const qcache_peer *oe)
{
    const wal_ml_peer *ml = oe->ml_peer;
    if (ml == nullptr)
        return nullptr;
    wal_peer *found = nullptr;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        const uint32_t sw = l.peer_word & 0xFFFFu;
        if (!(l.link_word & WAL_ML_LINK_VALID) || sw == 0xFFFFu || sw == old->sw_peer_id)
            continue;
        const qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)sw);
        /* A link on a partner chip has no entry here (or another
         * peer's): only an entry of the same multi-link peer counts. */
        if (e == nullptr || e->ml_peer != ml || e->peer == nullptr)
            continue;
        if (e->qpeer_flags & QPEER_F_DELETING) {
            cmnos_error_trace_record();
            continue;
        }
        found = e->peer;
    }
    return found;
}

/* Rewrites a control frame's addresses for the new link: the receiver at
 * offset 4, the transmitter at offset 10 (the multi-link address when the
 * new peer's TID context takes it, else the new link's own). */
void rewrite_ctrl(wal_peer *old_peer, wal_peer *np, wal_tid_frame *f)
{
    uint8_t *h = frame_hdr(f);
    if (h == nullptr || f->bytes < k_hdr_min || f->pool == 3) {
        cmnos_error_trace_record();
        return;
    }
    uint8_t ra[6] = {};
    if (wal_peer_copy_mac_addr(np->pdev, np->ast_index, ra) != 0) {
        cmnos_error_trace_record();
        return;
    }
    for (uint32_t i = 0; i < 6; i++)
        h[4 + i] = ra[i];
    const uint8_t *ta = (np->ml_addr_flags & WAL_PEER_ML_ADDR_TID) ? old_peer->ml_own_mld
                        : np->vdev != nullptr                      ? np->vdev->mac_addr
                                                                   : nullptr;
    if (ta != nullptr)
        for (uint32_t i = 0; i < 6; i++)
            h[10 + i] = ta[i];
    (void)cmnos_cache_clean_range(h, k_hdr_min);
}

void counted_sub(uint32_t *w, uint32_t n) { __atomic_sub_fetch(w, n, __ATOMIC_SEQ_CST); }

/* A data TID of a multi-link frame queue: its frames go back through the
 * completion path. */
void flush_data(wal_pdev *pdev, wal_tid *tid)
{
    kora_mutex_lock(&tid->mutex);
    wal_tid_frame *list = tid->frq.head;
    uint32_t n = 0;
    for (wal_tid_frame *f = list; f != nullptr; f = f->next)
        n++;
    tid->frq.head = nullptr;
    wal_tid_frq_removed(tid, n);
    const int32_t left = tid->frq.num_mpdus;
    kora_mutex_unlock(&tid->mutex);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "Anchor_Link Empty Data Frameq tid %d num_mpdus %d",
             WAL_TID_NO(tid),
             (uint32_t)left);
    if (list != nullptr)
        _dsr_hdlr(pdev, tid, nullptr, 0, 255, list, nullptr, 1, 2, 0);
}

void hold(wal_tid *t, int32_t step)
{
    kora_mutex_lock(&t->mutex);
    t->hold_cnt = (uint8_t)(t->hold_cnt + step);
    kora_mutex_unlock(&t->mutex);
}

/* TIDs 17 and 31: the block-ack requests (17) or every frame (31) move to
 * the same TID of the new link's peer. */
void move_mgmt(wal_peer *old_peer, wal_tid *ot, uint32_t tidno)
{
    qcache_peer *oe = _wal_get_qcache_peer(old_peer->sw_peer_id);
    wal_peer *np = oe != nullptr ? other_link_peer(old_peer, oe) : nullptr;
    wal_tid *nt = np != nullptr ? wal_peer_get_tid(np, tidno) : nullptr;
    if (nt == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    hold(ot, 1);
    kora_mutex_lock(&nt->mutex);
    nt->hold_cnt++;
    trace(np->pdev, 6, nt, 0);
    /* The new queue's held frames (newest first) go onto its main list in
     * arrival order. */
    wal_tid_frq &nf = nt->frq;
    uint32_t spliced = 0, spliced_bytes = 0;
    wal_tid_frame *rev = nullptr;
    while (nf.held_head != nullptr) {
        wal_tid_frame *f = nf.held_head;
        nf.held_head = f->next;
        f->next = rev;
        rev = f;
        if (nf.held_cnt != 0)
            nf.held_cnt--;
    }
    nf.held_tail = nullptr;
    for (wal_tid_frame *f = rev; f != nullptr;) {
        wal_tid_frame *next = f->next;
        f->next = nullptr;
        if (nf.tail != nullptr)
            nf.tail->next = f;
        else
            nf.head = f;
        nf.tail = f;
        nf.last_desc = f;
        spliced++;
        spliced_bytes += f->bytes;
        f = next;
    }
    /* The old list: move what this TID moves. */
    wal_tid_frq &of = ot->frq;
    uint32_t migrated = 0, migrated_bytes = 0;
    wal_tid_frame *prev = nullptr;
    for (wal_tid_frame *f = of.head; f != nullptr;) {
        wal_tid_frame *next = f->next;
        const uint32_t fc = frame_fc(f);
        const bool bar = fc != 0xFFFFFFFFu && (fc & 0xFCu) == k_bar_fc;
        if (tidno == WAL_MGMT_TID && !bar) {
            prev = f;
            f = next;
            continue;
        }
        if (fc != 0xFFFFFFFFu && ((fc >> 2) & 3u) == 1u)
            rewrite_ctrl(old_peer, np, f);
        if (prev != nullptr)
            prev->next = next;
        else
            of.head = next;
        if (of.tail == f)
            of.tail = prev;
        if (of.last_desc == f)
            of.last_desc = prev;
        f->next = nullptr;
        if (nf.tail != nullptr)
            nf.tail->next = f;
        else
            nf.head = f;
        nf.tail = f;
        nf.last_desc = f;
        WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "Anchor_Link BAR frame");
        if (of.num_mpdus > 0) {
            of.num_mpdus--;
            wal_tid_count_changed(ot);
        }
        if (ot->num_mpdus_pending != 0)
            ot->num_mpdus_pending--;
        if (ot->sw_count != 0)
            counted_sub(&ot->sw_count, 1);
        of.bytes = of.bytes >= f->bytes ? of.bytes - f->bytes : 0;
        migrated++;
        migrated_bytes += f->bytes;
        f = next;
    }
    if (of.head == nullptr) {
        of.tail = nullptr;
        of.last_desc = nullptr;
    }
    const uint32_t total = migrated + spliced;
    if (migrated != 0) {
        if (of.held_head != nullptr || of.held_cnt != 0 || nf.held_head != nullptr || nf.held_cnt != 0)
            cmnos_error_trace_record();
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_INFO,
                 "Anchor_Link old cnt %d migrated mpdus %d total mpdus %d\n",
                 (uint32_t)(int32_t)nf.num_mpdus,
                 migrated,
                 total);
    }
    /* Spliced frames were never counted on the queue: they are counted
     * with the moved ones, also when nothing moved. */
    if (total != 0) {
        nf.num_mpdus = (int16_t)(nf.num_mpdus + (int32_t)total);
        wal_tid_count_changed(nt);
        nt->num_mpdus_pending = (uint16_t)(nt->num_mpdus_pending + total);
        __atomic_add_fetch(&nt->sw_count, total, __ATOMIC_SEQ_CST);
        nf.bytes += migrated_bytes + spliced_bytes;
    }
    if (migrated != 0) {
        __atomic_add_fetch(&np->lframe_out, (int32_t)migrated, __ATOMIC_SEQ_CST);
        __atomic_sub_fetch(&old_peer->lframe_out, (int32_t)migrated, __ATOMIC_SEQ_CST);
        if (tidno == WAL_MLO_MGMT_TID) {
            __atomic_add_fetch(&np->lframe_out_tid31, (int32_t)migrated, __ATOMIC_SEQ_CST);
            __atomic_sub_fetch(&old_peer->lframe_out_tid31, (int32_t)migrated, __ATOMIC_SEQ_CST);
        }
        if (tidno != WAL_MGMT_TID) {
            /* The old queue starts empty; its sequence number stays. */
            const uint16_t last = of.last_seq;
            const uint8_t per = of.per_frame;
            of = wal_tid_frq{};
            of.last_seq = last;
            of.per_frame = per;
        }
    }
    kora_mutex_unlock(&nt->mutex);
    trace(np->pdev, 7, nt, 0);
    trace(np->pdev, 8, nt, migrated);
    const sched_trigger_msg t = {np->sw_peer_id, (uint8_t)tidno, 0, nt, 0};
    sched_algo_send_trigger(nt, &t);
    hold(nt, -1);
    hold(ot, -1);
}

}  // namespace

void tx_send_anchor_link_migrate(wal_peer *old_peer)
{
    if (old_peer == nullptr)
        return;
    /* The TID list stays as it is for the whole walk. */
    kora_rmutex_lock(&old_peer->lock);
    for (wal_tid *t = old_peer->tid_head; t != nullptr; t = t->next) {
        const uint32_t tidno = WAL_TID_NO(t);
        const bool ml_q = g_tx_send_mlo_frameq_all != 0 || (t->byte_flags & WAL_TID_BF_ML_FRAMEQ) != 0;
        const bool data = ml_q && t->tx != nullptr && (t->tid_flags & WAL_TID_SWF_SW_QUEUE) && tidno <= 16;
        if (!data && tidno != WAL_MGMT_TID && tidno != WAL_MLO_MGMT_TID)
            continue;
        trace(old_peer->pdev, 5, t, (uint32_t)(int32_t)t->frq.num_mpdus);
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_INFO,
                 "Anchor_Link Frameq movement for tid %d num_mpdus %d",
                 tidno,
                 (uint32_t)(int32_t)t->frq.num_mpdus);
        if (t->frq.num_mpdus == 0)
            continue;
        if (data)
            flush_data(old_peer->pdev, t);
        else
            move_mgmt(old_peer, t, tidno);
    }
    kora_rmutex_unlock(&old_peer->lock);
}
