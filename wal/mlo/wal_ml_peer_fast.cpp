/*
 * Peer fast path of multi-link peers: the link lookups and the TID
 * creation a partner link asks for (inter-chip type 23).
 *
 * The creation handler runs on the thread of the multi-link message
 * dispatch.  Its message is a partner's: the multi-link peer is looked up
 * without asserting, the TID number must fit its five bits, and a queue
 * descriptor address that no memory region holds refuses the message.
 * The queue-start steps of a TID are the TID code's; here a queue start
 * only marks the TID (ext_flags bit 4).
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "types/le_bytes.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"

#define MLF_LOG_MODULE 7u
#define MLF_LOG_INFO 2u
#define MLF_LOG_ERR 1u

/* TID flag bit 4: the partner names the TID's queue descriptor. */
#define MLF_TID_F_QDESC (1u << 4)
/* Multi-link peer flags that stop the creation: no local link, freeing. */
#define MLF_ML_STOP (WAL_ML_F_NO_LOCAL | WAL_ML_F_FREEING)

namespace {

wal_rx_ml_peer_hook_t g_rx_ml_hook;

using le::rd32;

/* Scheduling modes of TIDs 0-7 on an uplink-response vdev, by class. */
const uint8_t k_ac_mode[4] = {9, 8, 10, 11};

}  // namespace

uint32_t wal_ml_peer_link_idx_by_hw_link(const wal_ml_peer *ml, uint32_t hw_link_id)
{
    if (ml != nullptr) {
        for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
            const wal_ml_link &l = ml->links[i];
            /* A link a partner's link delete removed still answers for
             * its hardware link. */
            const bool deleted = ml->mlo != nullptr && ((ml->mlo->deleted_links >> i) & 1u);
            if (((l.link_word & WAL_ML_LINK_VALID) || deleted) && wal_ml_link_hw(&l) == hw_link_id)
                return i;
        }
    }
    cmnos_error_trace_record();
    return WAL_ML_LINK_IDX_NONE;
}

void wal_rx_ml_peer_hook_set(wal_rx_ml_peer_hook_t hook) { g_rx_ml_hook = hook; }

uint32_t wal_ast_ml_link_sw_peer_id(const wal_pdev *pdev, uint32_t ml_peer_id)
{
    const wal_ml_peer *ml = pdev != nullptr ? wal_get_ml_peer_noassert(ml_peer_id) : nullptr;
    if (ml == nullptr)
        return WAL_SW_PEER_ID_NONE;
    const uint32_t chip = platform_mlo_this_chip_id();
    for (const wal_ml_link &l : ml->links) {
        if (!(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != chip)
            continue;
        const uint32_t id = wal_ml_link_sw_peer_id(&l);
        const qcache_peer *q = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
        if (q != nullptr && q->peer != nullptr && q->peer->pdev == pdev)
            return id;
    }
    return WAL_SW_PEER_ID_NONE;
}

uint32_t wal_ml_rx_link_peer_get(const void *rx_status, const wal_pdev *pdev)
{
    if (g_rx_ml_hook == nullptr || pdev == nullptr)
        return WAL_SW_PEER_ID_NONE;
    return wal_ast_ml_link_sw_peer_id(pdev, g_rx_ml_hook(rx_status));
}

namespace {

/* The steps of one link: its TID made (or found) and started. */
void tid_create_link(wal_pdev *pdev, wal_ml_peer *ml, uint32_t link, uint32_t tidno, uint32_t qdesc, uint32_t qstart)
{
    const wal_ml_link &l = ml->links[link];
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    const qcache_peer *q = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
    if (q == nullptr || q->peer == nullptr || (q->qpeer_flags & QPEER_F_DELETING) || q->peer->pdev != pdev)
        return;
    wal_peer *peer = q->peer;
    wal_tid *tid = nullptr;
    if (ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0) != WAL_TID_ALLOC_OK || tid == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    wal_tid_pause *t = &tid->tx->pause;
    if (tid->flags & MLF_TID_F_QDESC) {
        tid->tx->tidq->partner_qdesc = (void *)(uintptr_t)qdesc;
        __atomic_fetch_and(&tid->flags, ~MLF_TID_F_QDESC, __ATOMIC_SEQ_CST);
    }
    if (t->ext_flags & WAL_TID_PAUSE_EXT_QSTART) {
        __atomic_fetch_and(&t->ext_flags, ~WAL_TID_PAUSE_EXT_ML_PENDING, __ATOMIC_SEQ_CST);
        return;
    }
    if (qstart != 0)
        __atomic_fetch_or(&t->ext_flags, WAL_TID_PAUSE_EXT_QSTART, __ATOMIC_SEQ_CST);
    __atomic_fetch_and(&t->ext_flags, ~WAL_TID_PAUSE_EXT_ML_PENDING, __ATOMIC_SEQ_CST);
    wal_ml_partner_ba *ba = ml->mlo != nullptr && tidno < 8 ? &ml->mlo->partner_ba[tidno] : nullptr;
    WLAN_LOG(MLF_LOG_MODULE,
             MLF_LOG_INFO,
             "mlo_dbg tlt_dbg: tid_create_ipc_hldr peer=%u tid=%d, ba_params_tid=%u, ba_param_set=0x%x, link_idx=%u \n",
             peer->sw_peer_id,
             tidno,
             ba != nullptr ? ba->tid : 0xFFu,
             ba != nullptr ? ba->applied : 0u,
             link);
    if (!(l.link_word & WAL_ML_LINK_MASTER) && ba != nullptr && ba->applied == WAL_ML_PARTNER_BA_PENDING) {
        (void)wal_tx_send_ba_ctrl_frame(peer, tidno, ba->seq_st, ba->win_sz, ba->state & 1u, 0);
        ba->applied = WAL_ML_PARTNER_BA_APPLIED;
    }
    if (tidno < 8 && tx_send_vdev_ul_resp_enabled(pdev, peer->vdev) != 0 && tid->tx->tidq != nullptr) {
        const uint32_t ac = WAL_TID_AC(tid);
        t->sched_mode = ac < 4 ? k_ac_mode[ac] : k_ac_mode[0];
    }
    wal_tqm_tid_first_msduq_trigger(tid);
}

}  // namespace

void tid_create_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    if (msg == nullptr || len < WAL_ML_TID_CREATE_IPC_MIN_BYTES) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t w0 = rd32(msg + 4);
    const uint32_t ml_peer_id = w0 & 0xFFFFu, tidno = (w0 >> 16) & 0xFFu, links = (w0 >> 24) & 0xFu;
    const uint64_t pa = (uint64_t)rd32(msg + 12) << 32 | rd32(msg + 8);
    const uint32_t qstart = rd32(msg + 16) & 1u;
    WLAN_LOG(MLF_LOG_MODULE,
             MLF_LOG_INFO,
             "mlo_dbg tlt_dbg: tid_create_ipc_hldr_entry ml_peer=%u tid=%d,  link_idx_bmap=0x%x \n",
             ml_peer_id,
             tidno,
             links);
    wal_ml_peer *ml = wal_get_ml_peer_noassert(ml_peer_id);
    if (tidno >= WAL_MAX_TIDS || ml == nullptr || pdev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t qdesc = platform_phys_to_virt(pa);
    if (qdesc == WAL_PHYS_TO_VIRT_NONE) {
        cmnos_error_trace_record();
        return;
    }
    const uint32_t chip = platform_mlo_this_chip_id();
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (!((links >> i) & 1u) || !(l.link_word & WAL_ML_LINK_VALID) || wal_ml_link_chip(&l) != chip)
            continue;
        if (ml->flags & MLF_ML_STOP)
            return;
        tid_create_link(pdev, ml, i, tidno, qdesc, qstart);
    }
}

/* ---- a peer's own link in its multi-link peer --------------------------------------------------- */

wal_ml_peer *wal_qcache_peer_get_ml_peer(uint32_t sw_peer_id)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    return q != nullptr ? q->ml_peer : nullptr;
}

wal_ml_link *wal_qcache_peer_get_ml_link(uint32_t sw_peer_id)
{
    const qcache_peer *q = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || q->ml_peer == nullptr)
        return nullptr;
    return &q->ml_peer->links[(q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u];
}

uint32_t wal_peer_is_ml(uint32_t sw_peer_id) { return wal_qcache_peer_get_ml_peer(sw_peer_id) != nullptr ? 1u : 0u; }

uint32_t wal_peer_link_state_get(const wal_peer *peer, uint32_t kind)
{
    if (peer == nullptr || wal_qcache_peer_get_ml_peer(peer->sw_peer_id) == nullptr)
        return 1;
    const wal_ml_link *l = wal_qcache_peer_get_ml_link(peer->sw_peer_id);
    if (l == nullptr)
        return 0;
    uint32_t bit;
    switch (kind) {
    case WAL_LINK_STATE_ANCHOR: bit = WAL_ML_LINK_ANCHOR; break;
    case WAL_LINK_STATE_ASSOC: bit = WAL_ML_LINK_ASSOC; break;
    case WAL_LINK_STATE_MASTER: bit = WAL_ML_LINK_MASTER; break;
    default: bit = WAL_ML_LINK_PRIMARY; break;
    }
    return (l->link_word & bit) != 0 ? 1u : 0u;
}

uint32_t wal_peer_link_state_get_0(const wal_peer *peer) { return wal_peer_link_state_get(peer, 0); }
uint32_t wal_peer_link_state_get_2(const wal_peer *peer) { return wal_peer_link_state_get(peer, 2); }
uint32_t wal_peer_link_state_get_3(const wal_peer *peer) { return wal_peer_link_state_get(peer, 3); }

uint32_t wal_peer_get_primary_link_id(uint32_t sw_peer_id)
{
    const wal_ml_peer *ml = wal_qcache_peer_get_ml_peer(sw_peer_id);
    if (ml == nullptr)
        return WAL_LINK_THIS_CHIP;
    for (const wal_ml_link &l : ml->links)
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY)) == (WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY))
            return wal_ml_link_hw(&l);
    return WAL_LINK_THIS_CHIP;
}

uint32_t wal_ml_peer_link_sw_peer_id(const wal_ml_peer *ml, uint32_t link_idx)
{
    if (ml == nullptr)
        return WAL_SW_PEER_ID_NONE;
    for (const wal_ml_link &l : ml->links)
        if ((l.link_word & WAL_ML_LINK_VALID) && ((l.link_word >> WAL_ML_LINK_IDX_SHIFT) & 3u) == link_idx)
            return wal_ml_link_sw_peer_id(&l);
    return WAL_SW_PEER_ID_NONE;
}

uint32_t wal_ml_peer_primary_link_field(const wal_ml_peer *ml, uint32_t which)
{
    if (ml == nullptr)
        return WAL_ML_NO_MASTER;
    for (const wal_ml_link &l : ml->links) {
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER)) != (WAL_ML_LINK_VALID | WAL_ML_LINK_MASTER))
            continue;
        if (which == 1)
            return wal_ml_link_hw(&l);
        if (which == 2)
            return (l.link_word >> WAL_ML_LINK_IDX_SHIFT) & 3u;
        return wal_ml_link_chip(&l);
    }
    return WAL_ML_NO_MASTER;
}

uint32_t wal_ml_peer_primary_hw_link_id(const wal_ml_peer *ml) { return wal_ml_peer_primary_link_field(ml, 1); }
uint32_t wal_ml_peer_primary_link_index(const wal_ml_peer *ml) { return wal_ml_peer_primary_link_field(ml, 2); }
uint32_t wal_ml_peer_primary_link_field0(const wal_ml_peer *ml) { return wal_ml_peer_primary_link_field(ml, 0); }
