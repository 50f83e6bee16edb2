/*
 * Peer TIDs: creation of a peer's TID records and of the MSDU flow queues
 * of the transmit classifier (TCL), and the freeing of those flows.
 *
 * A TID (traffic identifier 0-31: 0-15 QoS data, the rest the firmware's
 * own queues for non-QoS data, management, multicast, uplink and special
 * traffic) is created on demand by ar_wal_peer_alloc_tid_with_flags: at
 * peer creation, when the transmit path first queues a frame for it, when
 * the scheduler or the multi-link code needs it.  Each TID gets its record,
 * a transmit state, a queue state, a receive reorder record, a
 * packet-number record and, for the data TIDs of a TQM peer, a TQM queue
 * descriptor with its MSDU queue descriptor.  What happens to a TID later
 * (walks, counts, freeing) belongs to the TID list code.
 *
 * Locking: creation runs under the peer's lock, which wal_peer_get_tid and
 * the TID list walks also take, so a TID is either absent or complete for
 * them; the created-TID mask is set with an atomic OR before the lock is
 * released.  TID flags change by atomic OR/AND only.
 *
 * What never fails silently: a pool that runs empty gives back everything
 * taken and returns 2 with the TID list unchanged.  A TID number above 31
 * is refused before any mask is touched (1 << tidno would be undefined).
 * A QoS data TID for a peer without QoS, a TID created twice and a flow
 * owned by another peer are broken promises of the callers: they stop the
 * image.
 */
#include <cstddef>
#include <cstring>

#include "chips/int/peer_rec.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_algo.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast_tid.h"

#define WAL_TID_LOG_MODULE 5u
#define WAL_TID_LOG_ERR 1u
#define WAL_TID_LOG_INFO 3u

/* Thread ids the TID code names. */
#define WAL_TID_THREAD_BE 2u        /* "WLAN BE": the pdev's peer thread in this image */
#define WAL_TID_THREAD_TX_DE 3u     /* "WLAN_TX_DE" */
#define WAL_TID_THREAD_TQM 4u       /* "WLAN_TQM" */
#define WAL_TID_THREAD_TLT 8u       /* "WLAN_SCHED0": TID-to-link work */
/* Thread message that starts TID-to-link work for a new TID. */
#define WAL_TID_MSG_TLT_INIT 167u

/* TIDs of pool priority 1 (0-16 and 25-28). */
#define WAL_TID_PRIO1_MASK 0x1E01FFFFu
/* Debug-trace record kind of a TID creation. */
#define WAL_TID_TRACE_CREATE 1u

/* The peer whose TID allocation was refused last because it was being
 * deleted (crash analysis). */
volatile uint32_t g_wal_tid_chg[WAL_TID_CHG_SLOTS];
volatile uint32_t g_wal_tid_count_chg[WAL_TID_CHG_SLOTS];

static wal_peer *wal_tid_deleting_peer_dbg;

/* ---- pools ------------------------------------------------------------------------- */

static pool_mgr_set *wal_tid_pool(uint32_t slot)
{
    const wal_soc_peer_state *s = wal_soc_peer_state_get();
    if (s->pools == nullptr || slot >= WAL_PEER_POOL_SLOTS)
        return nullptr;
    return (pool_mgr_set *)s->pools->slot[slot];
}

static void *wal_tid_take(uint32_t slot, uint32_t prio)
{
    pool_mgr_set *set = wal_tid_pool(slot);
    return set == nullptr ? nullptr : pool_mgr_alloc_by_prio(set, prio);
}

/* Element 0 of a set is never handed on: index 0 means "none" to the
 * hardware and the host.  When the pool gives it, it stays taken for good
 * and the next element is used. */
static void *wal_tid_take_nonzero(uint32_t slot, uint32_t prio)
{
    pool_mgr_set *set = wal_tid_pool(slot);
    if (set == nullptr)
        return nullptr;
    void *e = pool_mgr_alloc_by_prio(set, prio);
    if (e != nullptr && pool_mgr_buf_to_index(set, e) == 0)
        e = pool_mgr_alloc_by_prio(set, prio);
    return e;
}

static void wal_tid_give(uint32_t slot, void *e)
{
    pool_mgr_set *set = wal_tid_pool(slot);
    if (e != nullptr && set != nullptr)
        pool_mgr_free(set, e);
}

void *wal_peer_tid_alloc_prio1(pool_mgr_set *pool)
{
    return pool == nullptr ? nullptr : pool_mgr_alloc_by_prio(pool, 1);
}

uint32_t wal_peer_tid_pool_prio(uint32_t tidno)
{
    return tidno < WAL_MAX_TIDS && ((WAL_TID_PRIO1_MASK >> tidno) & 1u) ? 1u : 4u;
}

/* ---- kinds, threads and access categories ------------------------------------------------ */

static const uint8_t wal_tid_ac_of_up[8] = {0, 1, 1, 0, 2, 2, 3, 3};
static const uint8_t wal_tid_ul_ac[4] = {1, 0, 2, 3};            /* TIDs 25-28 */
static const uint16_t wal_tid_ul_timeout_ms[4] = {500, 1000, 100, 40};  /* by access category */
static const uint8_t wal_tid_kind_of_ac[4] = {1, 0, 2, 3};
static const uint8_t wal_tid_kind_of_ac_txq[4] = {9, 8, 10, 11};

uint32_t wal_peer_tid_ac(uint32_t tidno)
{
    if (tidno < 8)
        return wal_tid_ac_of_up[tidno];
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        return wal_tid_ul_ac[tidno - WAL_TID_UL_FIRST];
    return 0;
}

uint32_t wal_peer_ul_tid_of_ac(uint32_t ac)
{
    if (ac > 3)
        ac = 3;
    for (uint32_t k = 0; k < 4; k++)
        if (wal_tid_ul_ac[k] == ac)
            return WAL_TID_UL_FIRST + k;
    return WAL_TID_UL_LAST;
}

void wal_tid_ul_manual_mark(wal_tid *tid, uint32_t on)
{
    if (tid == nullptr)
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (tidno < WAL_TID_UL_FIRST || tidno > WAL_TID_UL_LAST)
        return;
    const uint32_t kind = on ? WAL_TID_KIND_MANUAL_UL : tidno - WAL_TID_UL_FIRST;
    wal_tid_word_set(tid, &tid->type_word, (tid->type_word & ~(0x1Fu << 1)) | (kind << 1));
}

uint32_t wal_peer_tid_special_kind(wal_peer *peer)
{
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    const bool own = (e->type_flags & QPEER_T_TYPE1) != 0;
    const bool mask = wal_txctl_mask_bit_get(peer->pdev) != 0;
    /* The handle's vdev is the soc table's vdev of the entry while the
     * peer exists. */
    const wal_vdev *vdev = peer->vdev;
    if (vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA && own)
        return mask ? 4u : 16u;
    return (own || mask) ? 4u : 16u;
}

struct wal_tid_class {
    uint32_t kind;
    uint32_t thread;
    uint32_t flags;       /* TID flags the class adds */
};

static wal_tid_class wal_tid_classify(wal_peer *peer, const qcache_peer *e, const wal_tidq *tidq, uint32_t tidno)
{
    const wal_vdev *vdev = peer->vdev;
    const uint32_t vtype = vdev != nullptr ? vdev->vdev_type : 0xFFu;
    const bool own = (e->type_flags & QPEER_T_TYPE1) != 0;
    wal_tid_class c = {1, WAL_TID_THREAD_TX_DE, 0};
    if (tidno < 8) {
        const uint32_t ac = wal_tid_ac_of_up[tidno];
        const bool txq = wal_tx_pdev_txq_check(peer->pdev) != 0 && tidq->queue_word != 0;
        c.kind = txq ? wal_tid_kind_of_ac_txq[ac] : wal_tid_kind_of_ac[ac];
        if (vtype == WAL_VDEV_TYPE_AP && own && (vdev->flags & 0x2u))
            c.flags |= WAL_TID_F_OWN_ADDR;
        return c;
    }
    switch (tidno) {
    case 16:
        if (own && (vtype == WAL_VDEV_TYPE_AP || vtype == WAL_VDEV_TYPE_IBSS || vtype == 6))
            c.flags |= WAL_TID_F_OWN_ADDR;
        return c;
    case 21:
    case 22:
        c.thread = WAL_TID_THREAD_BE;
        return c;
    case 17:
    case 19:
    case 30:
    case 31:
        c.kind = wal_peer_tid_special_kind(peer);
        c.thread = WAL_TID_THREAD_BE;
        return c;
    case 23:
        c.kind = wal_peer_tid_special_kind(peer);
        return c;
    case 18:
        c.kind = 5;
        c.thread = WAL_TID_THREAD_BE;
        return c;
    case 20:
    case 29:
        c.kind = 12;
        c.thread = WAL_TID_THREAD_BE;
        return c;
    case 25:
    case 26:
    case 27:
    case 28:
        c.kind = tidno - WAL_TID_UL_FIRST;
        c.thread = WAL_TID_THREAD_BE;
        c.flags |= WAL_TID_F_UPLINK;
        return c;
    default: /* 8-15 and 24 */
        return c;
    }
}

/* ---- header length --------------------------------------------------------------------------- */

/* Security header bytes by hardware cipher code (7: no cipher). */
static const uint8_t wal_tid_sec_hdr_len[12] = {4, 4, 8, 4, 8, 18, 8, 0, 8, 8, 8, 18};

uint32_t wal_tid_hdr_len(const qcache_peer *e, uint32_t tidno, uint32_t tid_flags)
{
    uint32_t len = (tidno == WAL_NON_QOS_TID || tidno == 24) ? 24u : 26u;
    if (tidno < 16 && (tid_flags & WAL_TID_F_QOS_NULL_EXTRA))
        len += 4;
    if (e->type_flags & QPEER_T_4ADDR_MASK)
        len += 6;
    return len;
}

static uint32_t wal_data_word(const qcache_peer *e, uint32_t off)
{
    if (e->data == nullptr)
        return 0;
    uint32_t w;
    memcpy(&w, e->data + off, 4);
    return w;
}

static uint8_t wal_data_byte(const qcache_peer *e, uint32_t off)
{
    return e->data == nullptr ? 0 : e->data[off];
}

/* TIDs 17 and up but 24 carry no MPDU header of the TID: their header
 * length is always 0, whatever the peer's key. */
static bool wal_tid_carries_hdr(uint32_t tidno) { return tidno < 17 || tidno == 24; }

static void wal_tid_set_hdr_len(wal_peer *peer, const qcache_peer *e, wal_tid *tid, uint32_t tidno)
{
    const uint32_t len = wal_tid_hdr_len(e, tidno, tid->flags);
    uint32_t out = 0;
    if (!wal_tid_carries_hdr(tidno)) {
        out = 0;
    } else if (peer->vdev != nullptr && peer->vdev->qos != 0 && tidno != 23) {
        out = len;
        if (wal_data_word(e, WAL_PEER_DATA_SEC_FLAGS_OFF) & (1u << 6)) {
            const uint8_t cipher = wal_data_byte(e, WAL_PEER_DATA_CIPHER_OFF);
            out += cipher < sizeof(wal_tid_sec_hdr_len) ? wal_tid_sec_hdr_len[cipher] : 0;
        }
    } else if (peer->peer_flgs & WAL_PEER_FLGS_DEL_PARAM30) {
        out = len;
    }
    tid->hdr_len = (uint16_t)out;
    if (out == 0)
        __atomic_fetch_or(&tid->flags, WAL_TID_F_NO_HDR, __ATOMIC_SEQ_CST);
}

/* ---- TQM queue set-up -------------------------------------------------------------------------- */

uint32_t wal_peer_msdu_desc_word0(uint32_t pool_index)
{
    return 0x22u | ((pool_index & 0xFFFFFu) << 8);
}

uint32_t wal_peer_msdu_desc_word0_ml(uint32_t tidno, uint32_t ml_peer_id)
{
    const uint32_t t = tidno == 31 ? 0xFu : (tidno & 0xFu);
    return 0x8000522u | (t << 12) | ((ml_peer_id & 0x7FFu) << 16);
}

static wal_ml_peer *wal_tid_ml_peer(const qcache_peer *e)
{
    return (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}

static uint32_t wal_tid_link_idx(const qcache_peer *e)
{
    return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u;
}

int32_t wal_peer_tid_tqm_setup(wal_peer *peer, wal_tid *tid)
{
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t prio = (e->type_flags & QPEER_T_HI_PRIO_MASK) ? 1u : 10u;
    const uint32_t tidno = WAL_TID_NO(tid);
    auto *q = (wal_tqm_queue_desc *)wal_tid_take(WAL_PEER_POOL_TQM_DESC, prio);
    if (q == nullptr)
        return -1;
    memset(q, 0, sizeof(*q));
    wal_tqm_tid_gen_state_reset(tid);
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->tqm_flush_bypass == 0)
        __atomic_fetch_or(&tid->flags, WAL_TID_F_TQM_FLUSH, __ATOMIC_SEQ_CST);
    const wal_ml_peer *ml = wal_tid_ml_peer(e);
    if (ml != nullptr && (ml->tlt_link_bitmap[tidno] >> wal_tid_link_idx(e)) & 1u) {
        __atomic_fetch_or(&tid->flags, WAL_TID_F_TLT, __ATOMIC_SEQ_CST);
        for (uint32_t l = 0; l < 3; l++)
            if (wal_ml_peer_valid_links(ml) & (1u << l))
                q->w[0] |= 1u << (26 + l);
    }
    pool_mgr_set *mset = wal_tid_pool(WAL_PEER_POOL_MSDU_DESC);
    auto *m = (uint32_t *)wal_tid_take(WAL_PEER_POOL_MSDU_DESC, prio);
    if (m == nullptr) {
        wal_tid_give(WAL_PEER_POOL_TQM_DESC, q);
        return -1;
    }
    memset(m + 1, 0, 124);
    m[0] = ml != nullptr ? wal_peer_msdu_desc_word0_ml(tidno, wal_ml_peer_id_of(ml))
                         : wal_peer_msdu_desc_word0(pool_mgr_buf_to_index(mset, m));
    tid->tx->msdu_desc = m;
    tid->tx->tidq->tqm_desc = q;
    q->msdu_desc = m;
    q->ready = 1;
    tid->flag_byte7 |= 1u;
    return 0;
}

/* ---- allocation -------------------------------------------------------------------------------- */

/* The records of a TID under construction, given back together on failure. */
struct wal_tid_parts {
    wal_tid *tid;
    wal_tid_tx *tx;
    wal_tidq *tidq;
    void *rx;
    void *pn;
};

static void wal_tid_parts_give(wal_tid_parts *p)
{
    if (p->tidq != nullptr) {
        if (p->tidq->tqm_desc != nullptr) {
            auto *q = (wal_tqm_queue_desc *)p->tidq->tqm_desc;
            wal_tid_give(WAL_PEER_POOL_MSDU_DESC, q->msdu_desc);
            wal_tid_give(WAL_PEER_POOL_TQM_DESC, q);
        }
        wal_tid_give(WAL_PEER_POOL_TID_THREAD, p->tidq->thread_rec);
        wal_tid_give(WAL_PEER_POOL_TID_THREAD, p->tidq->sched_rec);
    }
    wal_tid_give(WAL_PEER_POOL_TID_PN, p->pn);
    wal_tid_give(WAL_PEER_POOL_TID_RX, p->rx);
    wal_tid_give(WAL_PEER_POOL_TIDQ, p->tidq);
    wal_tid_give(WAL_PEER_POOL_TID_TX, p->tx);
    if (p->tid != nullptr) {
        kora_mutex_destroy(&p->tid->mutex);
        wal_tid_changed(p->tid);
        wal_tid_count_changed(p->tid);
        wal_tid_give(WAL_PEER_POOL_TID, p->tid);
    }
}

static bool wal_tid_parts_take(wal_tid_parts *p, uint32_t tidno)
{
    const uint32_t prio = wal_peer_tid_pool_prio(tidno);
    p->tid = (wal_tid *)wal_tid_take_nonzero(WAL_PEER_POOL_TID, prio);
    p->tx = (wal_tid_tx *)wal_tid_take(WAL_PEER_POOL_TID_TX, prio);
    p->tidq = (wal_tidq *)wal_tid_take(WAL_PEER_POOL_TIDQ, 4);
    p->rx = wal_tid_take(WAL_PEER_POOL_TID_RX, prio);
    p->pn = wal_tid_take(WAL_PEER_POOL_TID_PN, prio);
    if (p->tidq != nullptr)
        memset(p->tidq, 0, sizeof(*p->tidq));
    if (p->tid == nullptr || p->tx == nullptr || p->tidq == nullptr || p->rx == nullptr || p->pn == nullptr) {
        /* The TID's mutex is not initialised yet: give the record back here. */
        wal_tid_give(WAL_PEER_POOL_TID, p->tid);
        p->tid = nullptr;
        return false;
    }
    memset(p->tid, 0, sizeof(*p->tid));
    memset(p->tx, 0, sizeof(*p->tx));
    memset(p->pn, 0, 16);
    return true;
}

/* Steps under the lock that may still fail: the TQM queue, or the
 * records of the peer thread and of the scheduler. */
static bool wal_tid_queues_setup(wal_peer *peer, wal_tid_parts *p, uint32_t tidno)
{
    const bool tqm_tid = tidno <= 16 || tidno == 31;
    if (tqm_tid && !(peer->peer_flgs & WAL_PEER_FLGS_NO_TQM)) {
        if (wal_peer_tid_tqm_setup(peer, p->tid) != 0)
            return false;
    } else if (tidno < WAL_TID_UL_FIRST || tidno > WAL_TID_UL_LAST) {
        p->tidq->thread_rec = wal_tid_take(WAL_PEER_POOL_TID_THREAD, 1);
        if (p->tidq->thread_rec == nullptr)
            return false;
    }
    if (tidno == 18 || tidno == 21) {
        p->tidq->sched_rec = wal_tid_take(WAL_PEER_POOL_TID_THREAD, 1);
        if (p->tidq->sched_rec == nullptr)
            return false;
    }
    return true;
}

static void wal_tid_trace_create(wal_peer *peer, const wal_tid *tid, uint32_t tidno, uint32_t caller)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id : 0;
    const uint32_t rec[4] = {(uint32_t)(uintptr_t)tid, tid->flags, peer->sw_peer_id | (tidno << 16), caller};
    wlan_dbg_trace_record(0xAu | (thread << 8), WAL_TID_TRACE_CREATE | (mac << 12), 1, rec, sizeof(rec));
}

/* The existing TID tidno of a peer being deleted (wal_peer_get_tid sees
 * none for such a peer); the peer's lock is held. */
static wal_tid *wal_tid_find_locked(wal_peer *peer, const qcache_peer *e, uint32_t tidno)
{
    if (!(e->tid_created_tidmask & (1u << tidno)))
        return nullptr;
    for (wal_tid *t = peer->tid_head; t != nullptr; t = t->next)
        if (WAL_TID_NO(t) == tidno)
            return t;
    return nullptr;
}

static wal_tid_created_fn wal_tid_created_hook;

void wal_peer_tid_created_hook_set(wal_tid_created_fn fn)
{
    wal_tid_created_hook = fn;
}

/* A TID of a multi-link link with partners on this image: the TID-to-link
 * thread decides which links carry it. */
static void wal_tid_tlt_notify(wal_peer *peer, const qcache_peer *e, wal_tid *tid, uint32_t tidno)
{
    const wal_ml_peer *ml = wal_tid_ml_peer(e);
    if (ml == nullptr || wal_ml_peer_local_links(ml) <= 1)
        return;
    tid->tx->tx_flags |= WAL_TID_TX_F_TLT_NOTIFIED;
    WLAN_LOG(WAL_TID_LOG_MODULE,
             WAL_TID_LOG_INFO,
             "tlt_dbg: tid_create notify to SA thread, ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, thread_id=%u",
             wal_ml_peer_id_of(ml),
             peer->sw_peer_id,
             tidno,
             WAL_TID_THREAD_TLT);
    cmnos_thread_blk *thread = cmnos_thread_get_by_id(WAL_TID_THREAD_TLT);
    if (thread != nullptr)
        cmnos_thread_msg_send(thread, WAL_TID_MSG_TLT_INIT, 0, (uint64_t)(uintptr_t)tid, peer->sw_peer_id, 0);
    const uint32_t bitmap = ml->tlt_link_bitmap[tidno];
    if ((tid->flags & WAL_TID_F_ML_LINK_WAIT) && ((bitmap >> wal_tid_link_idx(e)) & 1u)) {
        WLAN_LOG(WAL_TID_LOG_MODULE,
                 WAL_TID_LOG_INFO,
                 "tlt_dbg activating link for scheduling (from tid_create path) ml_peer_id:%d, sw_peer_id=%u, "
                 "tid_num:%d, tlt_link_bitmap=0x%x",
                 wal_ml_peer_id_of(ml),
                 peer->sw_peer_id,
                 tidno,
                 bitmap);
        __atomic_fetch_and(&tid->flags, ~WAL_TID_F_ML_LINK_WAIT, __ATOMIC_SEQ_CST);
    }
}

/* Steps that cannot fail: the TID's number, owner, category and
 * records, the scheduler's set-up, the windows and the TID's mutex. */
static void wal_tid_init(qcache_peer *e, wal_tid_parts *p, uint32_t tidno)
{
    wal_tid *tid = p->tid;
    tid->tid_info = (uint16_t)(tidno << 5);
    tid->owner = e;
    tid->type_word = wal_peer_tid_ac(tidno) << 22;
    tid->tx = p->tx;
    tid->rx = p->rx;
    p->tx->tidq = p->tidq;
    p->tidq->pn = p->pn;
    sched_algo_tid_init(tid);
    p->tx->win[0] = 0x100;
    p->tx->win[1] = 0x100;
    kora_mutex_init(&tid->mutex);
    __atomic_fetch_and(&tid->flags, ~WAL_TID_F_EVT4, __ATOMIC_SEQ_CST);
    tx_settle_forget(tid);
    /* A record taken again at an address a container still names reads
     * as changed. */
    wal_tid_changed(tid);
    wal_tid_count_changed(tid);
}

/* Kind, thread and the flags of the TID's class; the uplink timeout; the
 * QoS-null extra bytes of a station's own QoS peer. */
static void wal_tid_apply_class(wal_peer *peer, const qcache_peer *e, wal_tid *tid, uint32_t tidno)
{
    const wal_tid_class c = wal_tid_classify(peer, e, tid->tx->tidq, tidno);
    wal_tid_word_set(tid, &tid->type_word, (tid->type_word & ~(0x1Fu << 1)) | ((c.kind & 0x1Fu) << 1));
    tid->tid_info = (uint16_t)((tid->tid_info & ~0x1Fu) | (c.thread & 0x1Fu));
    if (c.flags)
        __atomic_fetch_or(&tid->flags, c.flags, __ATOMIC_SEQ_CST);
    if (tidno >= WAL_TID_UL_FIRST && tidno <= WAL_TID_UL_LAST)
        tid->ul_timeout_ms = wal_tid_ul_timeout_ms[wal_peer_tid_ac(tidno)];
    const wal_vdev *vdev = peer->vdev;
    const uint32_t qos_own = QPEER_T_QOS | QPEER_T_TYPE1;
    if (vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA && (e->type_flags & qos_own) == qos_own &&
        wal_txctl_mask_bit_get(peer->pdev) && (wal_data_word(e, WAL_PEER_DATA_OPT_OFF) & 1u))
        __atomic_fetch_or(&tid->flags, WAL_TID_F_QOS_NULL_EXTRA, __ATOMIC_SEQ_CST);
}

uint32_t ar_wal_peer_alloc_tid_with_flags(wal_peer *peer, uint32_t tidno, wal_tid **out, uint32_t flags)
{
    const uint32_t caller = (uint32_t)(uintptr_t)__builtin_return_address(0);
    if (out != nullptr)
        *out = nullptr;
    if (peer == nullptr)
        return WAL_TID_ALLOC_NO_PEER;
    if (tidno >= WAL_MAX_TIDS) {
        WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_ERR, "ar_wal_peer_alloc_tid_with_flags: bad tidno:%d sw_peer_id:%d",
                 tidno, peer->sw_peer_id);
        return WAL_TID_ALLOC_BAD_TID;
    }
    qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    kora_rmutex_lock(&peer->lock);

    wal_tid *tid = wal_peer_get_tid(peer, tidno);
    if (tid == nullptr && (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS) && (flags & WAL_TID_ALLOC_F_DELETING_OK))
        tid = wal_tid_find_locked(peer, e, tidno);
    if (tid != nullptr) {
        kora_rmutex_unlock(&peer->lock);
        if (out != nullptr)
            *out = tid;
        return WAL_TID_ALLOC_OK;
    }
    if ((peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS) && !(flags & WAL_TID_ALLOC_F_DELETING_OK)) {
        kora_rmutex_unlock(&peer->lock);
        wal_tid_deleting_peer_dbg = peer;
        return WAL_TID_ALLOC_DELETING;
    }
    if (!(e->type_flags & QPEER_T_QOS))
        A_ASSERT(!WAL_IS_TID_QOS_DATA(tidno));

    wal_tid_parts p = {};
    if (!wal_tid_parts_take(&p, tidno)) {
        wal_tid_parts_give(&p);
        kora_rmutex_unlock(&peer->lock);
        return WAL_TID_ALLOC_NO_MEM;
    }
    tid = p.tid;
    wal_tid_init(e, &p, tidno);
    if (!wal_tid_queues_setup(peer, &p, tidno)) {
        wal_tid_parts_give(&p);
        kora_rmutex_unlock(&peer->lock);
        return WAL_TID_ALLOC_NO_MEM;
    }
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO,
             "ar_wal_peer_alloc_tid_with_flags: tidno:%d sw_peer_id:%d bmask:0x%08x\n", tidno, peer->sw_peer_id,
             (uint32_t)(uintptr_t)&tid->flags);
    wal_tid_apply_class(peer, e, tid, tidno);
    wal_tid_set_hdr_len(peer, e, tid, tidno);
    if (wal_tx_tid_queue_init(tid) != WAL_TX_OK) {
        /* No queue buffer: the TQM must not be handed address 0. */
        wal_tx_tid_queue_release(tid);
        wal_tid_parts_give(&p);
        kora_rmutex_unlock(&peer->lock);
        return WAL_TID_ALLOC_NO_MEM;
    }

    tid->byte_flags |= WAL_TID_BF_ENABLED;
    tid->next = peer->tid_head;
    peer->tid_head = tid;
    if (peer->tid_tail == nullptr)
        peer->tid_tail = tid;

    const wal_vdev *vdev = peer->vdev;
    const uint32_t thread = cmnos_thread_get_current_id();
    /* A TID made while a block of its peer covers it (a key's block, say)
     * takes the block from the connection pause whatever the thread: the
     * key's header update then finds nothing of it scheduled. */
    if (!(thread == WAL_TID_THREAD_TQM ||
          (thread == WAL_TID_THREAD_TX_DE && (tid->tid_flags & WAL_TID_SWF_SW_QUEUE))) ||
        wal_tx_pause_tid_born_blocked(tid))
        wal_tx_pause_tid_create_post(tid);

    const uint32_t evts = (e->event_mask | (vdev != nullptr ? vdev->peer_evt_mask : 0)) & 0x4Cu;
    if (evts != 0)
        wal_peer_tids_set_event_flags(peer, tid, evts, 1);

    tid->rate_factor = 1.0f;
    tid->create_time_ms = (uint32_t)cmnos_time_ms();
    wal_tid_trace_create(peer, tid, tidno, caller);

    const uint32_t bit = 1u << tidno;
    if (e->tid_created_tidmask & bit)
        A_ASSERT_AT(0, 13139);
    __atomic_fetch_or(&e->tid_created_tidmask, bit, __ATOMIC_SEQ_CST);
    kora_rmutex_unlock(&peer->lock);

    if (vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_AP && (e->type_flags & QPEER_T_QOS) &&
        (wal_data_byte(e, WAL_PEER_DATA_MODE_OFF) & 1u))
        cmnos_error_trace_record();

    if (tidno != WAL_MGMT_TID && wal_tid_created_hook != nullptr)
        wal_tid_created_hook(peer, tid);

    if (tidno < 8)
        peer->tid_slot[tidno] = tid;
    else if (tidno == 31)
        peer->tid31_slot = tid;

    wal_tid_tlt_notify(peer, e, tid, tidno);
    /* The new TID's transmit link (7 for a peer that is no multi-link
     * link; a multi-link TID not yet set up has its local bit). */
    (void)wal_ml_peer_tid_tx_link(tid);

    if (out != nullptr)
        *out = tid;
    return WAL_TID_ALLOC_OK;
}

/* ---- TID-info defaults ------------------------------------------------------------------------ */

void wal_peer_tid_info_defaults(sw_peer_id_t sw_peer_id)
{
    qcache_peer *e = _wal_get_qcache_peer(sw_peer_id);
    if (e == nullptr)
        return;
    auto *info = (uint8_t *)e->tid_info;
    if (info == nullptr)
        return;
    const uint32_t w0 = 0x633117u, w1 = 0;
    const uint16_t h = 0x110;
    memcpy(info, &w0, 4);
    memcpy(info + 4, &w1, 4);
    memcpy(info + 8, &h, 2);
}

/* ---- MSDU flow queues -------------------------------------------------------------------------- */

/* Owners of the flow numbers the hardware holds, per pdev: the sw_peer_id
 * plus one (0: free).  Flow numbers past the table are not tracked. */
#define WAL_FLOW_TBL 4096u
static uint16_t wal_flow_owner[WAL_PEER_MAX_PDEVS][WAL_FLOW_TBL];

void wal_peer_tid_state_reset(void)
{
    memset(wal_flow_owner, 0, sizeof(wal_flow_owner));
    wal_tid_deleting_peer_dbg = nullptr;
}

static uint16_t *wal_flow_owner_slot(const wal_pdev *pdev, uint32_t idx)
{
    const uint32_t mac = pdev != nullptr ? pdev->mac_id : 0;
    if (mac >= WAL_PEER_MAX_PDEVS || idx >= WAL_FLOW_TBL)
        return nullptr;
    return &wal_flow_owner[mac][idx];
}

/* Whether elem is the start of an element of one of the set's pools. */
static bool wal_tid_set_has(const pool_mgr_set *set, const void *elem)
{
    const uintptr_t a = (uintptr_t)elem;
    for (const pool_mgr_pool *p : set->pool) {
        if (p == nullptr || p->elem_size == 0)
            continue;
        const uintptr_t first = (uintptr_t)p->first, last = (uintptr_t)p->last;
        if (a >= first && a <= last && (a - first) % p->elem_size == 0)
            return true;
    }
    return false;
}

static uint32_t wal_flow_index(wal_tcl_flow *flow)
{
    pool_mgr_set *set = wal_tid_pool(WAL_PEER_POOL_TCL_FLOW);
    if (flow == nullptr || set == nullptr || !wal_tid_set_has(set, flow))
        return POOL_MGR_NO_INDEX;
    return pool_mgr_buf_to_index(set, flow);
}

wal_tcl_flow *wal_tcl_flow_by_index(uint32_t idx)
{
    pool_mgr_set *set = wal_tid_pool(WAL_PEER_POOL_TCL_FLOW);
    if (idx == 0 || set == nullptr)
        return nullptr;
    return (wal_tcl_flow *)pool_mgr_elem_by_index(set, idx);
}

wal_tcl_flow_rec *wal_tcl_flow_rec_get(wal_tcl_flow *flow)
{
    const uint32_t idx = wal_flow_index(flow);
    pool_mgr_set *rset = wal_tid_pool(WAL_PEER_POOL_TCL_FLOW_REC);
    if (idx == POOL_MGR_NO_INDEX || rset == nullptr)
        return nullptr;
    return (wal_tcl_flow_rec *)pool_mgr_find_pool_for_size(rset, idx);
}

/* The peer id a flow of this peer carries: its sw_peer_id, or for a
 * multi-link link the multi-link peer's id. */
static uint32_t wal_flow_peer_id(const wal_peer *peer, const qcache_peer *e)
{
    const wal_ml_peer *ml = e != nullptr ? wal_tid_ml_peer(e) : nullptr;
    if (ml != nullptr)
        return wal_ml_peer_id_of(ml) & WAL_FLOW_PEER_ID_MASK;
    return peer != nullptr ? peer->sw_peer_id & WAL_FLOW_PEER_ID_MASK : WAL_FLOW_PEER_ID_MASK;
}

wal_tcl_flow *wal_peer_alloc_msduq(wal_pdev *pdev, wal_peer *peer, uint32_t tidno, uint32_t qtype)
{
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "alloc msduq for tid_num = %u, wal_msdu_qtype = %u", tidno,
             qtype);
    if (tidno >= WAL_MAX_TIDS)
        return nullptr;
    const qcache_peer *e = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = e != nullptr ? wal_tid_ml_peer(e) : nullptr;
    if (ml != nullptr && !wal_ml_peer_is_primary_link(ml, wal_tid_link_idx(e)))
        return nullptr;
    const uint32_t prio = (e != nullptr && (e->type_flags & QPEER_T_HI_PRIO_MASK)) ? 1u : 10u;
    pool_mgr_set *set = wal_tid_pool(WAL_PEER_POOL_TCL_FLOW);
    wal_tcl_flow *flow = wal_tx_alloc_flow(set, prio);
    /* Flow index 0 is no flow for the hardware: it stays taken. */
    if (flow != nullptr && pool_mgr_buf_to_index(set, flow) == 0)
        flow = wal_tx_alloc_flow(set, prio);
    if (flow == nullptr)
        return nullptr;
    wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(flow);
    if (rec == nullptr) {
        pool_mgr_free(set, flow);
        return nullptr;
    }
    const uint32_t idx = pool_mgr_buf_to_index(set, flow);
    memset(flow, 0, sizeof(*flow));
    memset(rec, 0, sizeof(*rec));
    rec->hw_flow_no = 0xFFFF;
    const uint32_t id = wal_flow_peer_id(peer, e);
    rec->peer_word = id | (ml != nullptr ? WAL_FLOW_PEER_ML : 0) | WAL_FLOW_PEER_F23 | WAL_FLOW_PEER_DEFAULT;

    uint16_t *owner = wal_flow_owner_slot(pdev, idx);
    if (owner != nullptr) {
        if (*owner != 0) {
            rec->overwritten++;
            WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_ERR,
                     "HW overwritten tx_flow_number:%d and corressponding sw_peer_id:%d", idx, *owner - 1u);
        }
        *owner = (uint16_t)(id + 1);
    }
    rec->next_index = (uint16_t)idx;

    rec->q_word = (qtype & 0xFu) << WAL_FLOW_Q_TYPE_SHIFT;
    if (tidno != WAL_NON_QOS_TID)
        rec->q_word |= ((tidno & 0x1Fu) << WAL_FLOW_Q_TID_SHIFT) | WAL_FLOW_Q_TID_VALID;
    if (peer != nullptr && tidno < 8 && (qtype == 3 || qtype == 4))
        peer->tid_queue_byte[tidno] |= (uint8_t)(1u << qtype);
    wal_tx_flow_list_add(pdev, flow);
    return flow;
}

void ar_wal_peer_clean_up_flow(wal_pdev *pdev, wal_tcl_flow *flow, wal_peer *peer)
{
    const uint32_t idx = wal_flow_index(flow);
    wal_tcl_flow_rec *rec = wal_tcl_flow_rec_get(flow);
    if (rec == nullptr || peer == nullptr) {
        /* Not a flow of the pool: nothing of ours to give back. */
        cmnos_error_trace_record();
        return;
    }
    /* A flow carries the id its peer had when the flow was made: the
     * multi-link peer's id (with the multi-link bit) for a flow the station
     * shares, else the link peer's own sw_peer_id.  A peer that joins a
     * multi-link peer keeps the flows it made alone; those are its own and
     * are freed on any link.  Shared flows are freed only for the primary
     * link. */
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    const bool shared = (rec->peer_word & WAL_FLOW_PEER_ML) != 0;
    const wal_ml_peer *ml = shared ? wal_tid_ml_peer(e) : nullptr;
    if (ml != nullptr && !wal_ml_peer_is_primary_link(ml, wal_tid_link_idx(e))) {
        cmnos_error_trace_record();
        return;
    }
    struct {
        uint32_t sw_peer_id;
    } const flow_view = {rec->peer_word & WAL_FLOW_PEER_ID_MASK};
    const auto *msdu_flow_ptr = &flow_view;
    const uint32_t sw_peer_id_in_msdu_flow_ptr =
        shared ? wal_flow_peer_id(peer, e) : peer->sw_peer_id & WAL_FLOW_PEER_ID_MASK;
    A_ASSERT(msdu_flow_ptr->sw_peer_id == sw_peer_id_in_msdu_flow_ptr);
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "pdev_id: %d ar_wal_peer_clean_up_flow:%x,%x,%x,%x,%x,",
             pdev != nullptr ? pdev->mac_id : 0, idx, (uint32_t)(uintptr_t)flow, rec->peer_word, rec->q_word,
             peer->sw_peer_id);
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "ar_wal_peer_clean_up_flow:%x,%x,%x", rec->hw_flow_no,
             rec->next_index, rec->overwritten);
    const int32_t ret = wal_tx_flow_flush(pdev, flow);
    A_ASSERT(ret == 0);
    wal_tx_flow_list_remove(pdev, flow);
    uint16_t *owner = wal_flow_owner_slot(pdev, idx);
    if (owner != nullptr)
        *owner = 0;
    memset(rec, 0, sizeof(*rec));
    pool_mgr_free(wal_tid_pool(WAL_PEER_POOL_TCL_FLOW), flow);
}

/* ---- flow slots of hardware peer records ------------------------------------------------------------ */

static uint64_t wal_flow_slot_addr(const wal_flow_slot *slot, uint32_t i)
{
    const uint32_t shift = i == 0 ? WAL_FLOW_SLOT_HI0_SHIFT : WAL_FLOW_SLOT_HI1_SHIFT;
    return slot->addr_lo[i] | ((uint64_t)((slot->ctrl >> shift) & 0xFFu) << 32);
}

static void wal_flow_slot_clear(wal_flow_slot *slot, uint32_t i)
{
    const uint32_t shift = i == 0 ? WAL_FLOW_SLOT_HI0_SHIFT : WAL_FLOW_SLOT_HI1_SHIFT;
    slot->addr_lo[i] = 0;
    slot->ctrl &= ~(0xFFu << shift);
}

static void wal_flow_slot_set(wal_flow_slot *slot, uint32_t i, uint64_t pa)
{
    const uint32_t shift = i == 0 ? WAL_FLOW_SLOT_HI0_SHIFT : WAL_FLOW_SLOT_HI1_SHIFT;
    slot->addr_lo[i] = (uint32_t)pa;
    slot->ctrl = (slot->ctrl & ~(0xFFu << shift)) | ((uint32_t)(pa >> 32) & 0xFFu) << shift;
}

/* The flow a bus address names: only an element of the flow pool counts,
 * since the slot lies in memory the hardware and the host can reach. */
static wal_tcl_flow *wal_flow_from_bus(uint64_t pa)
{
    const uint32_t va = platform_phys_to_virt(pa);
    if (va == PLAT_PHYS_TO_VIRT_NONE || va == 0)
        return nullptr;
    auto *flow = (wal_tcl_flow *)(uintptr_t)va;
    return wal_flow_index(flow) == POOL_MGR_NO_INDEX ? nullptr : flow;
}

static void wal_flow_slot_free_one(wal_pdev *pdev, wal_flow_slot *slot, uint32_t i, wal_peer *peer)
{
    wal_tcl_flow *flow = wal_flow_from_bus(wal_flow_slot_addr(slot, i));
    if (flow != nullptr)
        ar_wal_peer_clean_up_flow(pdev, flow, peer);
    else
        cmnos_error_trace_record();
}

void wal_tx_msdu_flowq_ptr_free(wal_pdev *pdev, wal_flow_slot *slot, wal_peer *peer)
{
    if (slot == nullptr)
        return;
    const uint64_t a0 = wal_flow_slot_addr(slot, 0);
    if (a0 != 0) {
        wal_flow_slot_free_one(pdev, slot, 0, peer);
        if (wal_flow_slot_addr(slot, 1) == a0)
            wal_flow_slot_clear(slot, 1);
        wal_flow_slot_clear(slot, 0);
    }
    if (wal_flow_slot_addr(slot, 1) != 0) {
        wal_flow_slot_free_one(pdev, slot, 1, peer);
        wal_flow_slot_clear(slot, 1);
    }
}

void wal_peer_key_empty_slots_unready(void *sw_peer_key)
{
    if (sw_peer_key == nullptr)
        return;
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++)
        for (uint32_t i = 0; i < WAL_FLOW_SLOT_GROUP_BYTES / sizeof(wal_flow_slot); i++) {
            auto *slot = (wal_flow_slot *)((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS +
                                           g * WAL_FLOW_SLOT_GROUP_BYTES + i * sizeof(wal_flow_slot));
            if (wal_flow_slot_addr(slot, 0) == 0 && wal_flow_slot_addr(slot, 1) == 0)
                slot->ctrl &= ~WAL_FLOW_SLOT_ENABLE;
        }
}

static wal_flow_slot *wal_key_flow_slot(void *sw_peer_key, uint32_t group, uint32_t tidno)
{
    if (sw_peer_key == nullptr || group >= WAL_FLOW_SLOT_GROUPS || (tidno >= 8 && tidno != WAL_NON_QOS_TID))
        return nullptr;
    const uint32_t pos = tidno == WAL_NON_QOS_TID ? 0 : tidno + 1;
    return (wal_flow_slot *)((uint8_t *)sw_peer_key + WAL_SW_PEER_KEY_QBLOCKS + group * WAL_FLOW_SLOT_GROUP_BYTES +
                             pos * sizeof(wal_flow_slot));
}

/* Whether the pdev's queue table lets queue type qt have flows. */
static bool wal_tid_msduq_type_allowed(const wal_pdev *pdev, uint32_t qt)
{
    if (pdev == nullptr || qt >= 8)
        return false;
    const uint32_t t = pdev->msduq_idx_to_flowq_type[qt];
    return t != 5 && t != 0xFF;
}

void wal_peer_setup_msduqs(wal_pdev *pdev, wal_peer *peer, void *sw_peer_key, uint32_t tidno, uint32_t options,
                           uint32_t qtype_mask)
{
    if (!(options & (WAL_MSDUQ_OPT_OWNER_ONLY | WAL_MSDUQ_OPT_ALLOC)))
        return;
    if ((qtype_mask & ((1u << WAL_FLOW_SLOT_GROUPS) - 1)) == 0) {
        cmnos_error_trace_record();
        qtype_mask = 1u << 2;
    }
    const uint32_t owner = peer != nullptr ? peer->sw_peer_id & 0xFFu : 0xFFu;
    wal_flow_slot *last = nullptr;
    for (uint32_t qt = 0; qt < WAL_FLOW_SLOT_GROUPS; qt++) {
        if (!(qtype_mask & (1u << qt)) || !wal_tid_msduq_type_allowed(pdev, qt))
            continue;
        wal_flow_slot *slot = wal_key_flow_slot(sw_peer_key, qt, tidno);
        if (slot == nullptr)
            return;
        last = slot;
        if (!(options & WAL_MSDUQ_OPT_ALLOC)) {
            slot->ctrl = (slot->ctrl & ~(0xFFu << WAL_FLOW_SLOT_OWNER_SHIFT)) | owner << WAL_FLOW_SLOT_OWNER_SHIFT;
            continue;
        }
        if (wal_flow_slot_addr(slot, 0) != 0)
            continue;
        wal_tcl_flow *flow = wal_peer_alloc_msduq(pdev, peer, tidno, qt);
        if (flow != nullptr)
            wal_flow_slot_set(slot, 0, platform_virt_to_phys((uint32_t)(uintptr_t)flow));
    }
    if (last != nullptr)
        last->ctrl = (last->ctrl & ~(0xFFu << WAL_FLOW_SLOT_OWNER_SHIFT)) | owner << WAL_FLOW_SLOT_OWNER_SHIFT |
                     WAL_FLOW_SLOT_ENABLE;
}

/* Options of a new hardware peer record by the vdev type and alloc flag. */
static uint32_t wal_key_msduq_options(const wal_vdev *vdev, const wal_peer *peer, const qcache_peer *e,
                                      uint32_t alloc_flag)
{
    const uint32_t ap = (alloc_flag & 0xBu) ? 0u : ((peer->peer_flgs & WAL_PEER_FLGS_NO_TQM) ? 0u : 2u);
    switch (vdev->vdev_type) {
    case WAL_VDEV_TYPE_AP:
    case 6:
        return ap;
    case WAL_VDEV_TYPE_STA:
        if ((alloc_flag & 0xAu) || !(alloc_flag & 0x15u))
            return 0;
        if (e->type_flags & QPEER_T_TYPE80)
            return 0;
        return ap;
    case WAL_VDEV_TYPE_IBSS:
        return (e->type_flags & QPEER_T_TYPE1) ? 1u : ap;
    default:
        return 0;
    }
}

void wal_peer_key_setup_msduqs(wal_vdev *vdev, wal_peer *peer, void *sw_peer_key, uint32_t alloc_flag)
{
    if (vdev == nullptr || peer == nullptr || sw_peer_key == nullptr)
        return;
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t opt = wal_key_msduq_options(vdev, peer, e, alloc_flag);
    auto *key = (uint8_t *)sw_peer_key;
    const uint32_t qmask = key[WAL_SW_PEER_KEY_QBYTE];
    wal_peer_setup_msduqs(vdev->pdev, peer, sw_peer_key, WAL_NON_QOS_TID, opt, qmask);
    for (uint32_t t = 0; t < 8; t++)
        wal_peer_setup_msduqs(vdev->pdev, peer, sw_peer_key, t, opt, qmask);
    if (opt & (WAL_MSDUQ_OPT_OWNER_ONLY | WAL_MSDUQ_OPT_ALLOC))
        key[WAL_SW_PEER_KEY_ALLOC_FLAGS] |= 1u;
}

static_assert(WAL_SW_PEER_KEY_QBLOCKS == PEER_REC_QBLOCKS && WAL_FLOW_SLOT_GROUP_BYTES == PEER_REC_QBLOCK_BYTES &&
                  WAL_FLOW_SLOT_GROUPS == PEER_REC_QBLOCK_COUNT && sizeof(wal_flow_slot) == PEER_REC_QENTRY_BYTES &&
                  offsetof(wal_flow_slot, ctrl) == PEER_REC_QENTRY_CTRL &&
                  WAL_FLOW_SLOT_HI0_SHIFT == PEER_REC_QENTRY_HI0_SHIFT,
              "the queue record is the layout the hardware reads");

bool wal_flow_slot_shares_default(const wal_flow_slot *block, uint32_t pos)
{
    if (block == nullptr || pos == 0 || pos >= WHAL_AST_TID_ENTRIES)
        return false;
    const uint64_t d0 = wal_flow_slot_addr(&block[0], 0);
    return d0 != 0 && wal_flow_slot_addr(&block[pos], 0) == d0;
}

void wal_peer_key_tid_slots_qos(wal_pdev *pdev, wal_peer *peer, void *sw_peer_key, uint32_t qos)
{
    if (peer == nullptr || sw_peer_key == nullptr)
        return;
    WLAN_LOG(WAL_TID_LOG_MODULE,
             WAL_TID_LOG_INFO,
             "wal_tqm_peer_qos_update_helper() sw_peer_id:%d qos:%d",
             peer->sw_peer_id,
             qos != 0);
    /* A station vdev's access point is laid without flows of its own; left
     * so without QoS, the hardware would queue its host data by TID while
     * its one non-QoS TID drains one queue, and data of a second TID
     * would wait for ever.  It gets the non-QoS TID's flows here, which its
     * TID places then share (its delete frees them with its record).  The
     * vdev's own-address peers and a peer kept off the TQM get none. */
    const wal_vdev *vdev = peer->vdev;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (qos == 0 && vdev != nullptr && vdev->vdev_type == WAL_VDEV_TYPE_STA && e != nullptr &&
        !(e->type_flags & (QPEER_T_TYPE80 | QPEER_T_SELF)) && !(peer->peer_flgs & WAL_PEER_FLGS_NO_TQM)) {
        bool any = false;
        for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS && !any; g++) {
            const wal_flow_slot *block = wal_key_flow_slot(sw_peer_key, g, WAL_NON_QOS_TID);
            any = block != nullptr && wal_flow_slot_addr(block, 0) != 0;
        }
        if (!any)
            wal_peer_setup_msduqs(pdev,
                                  peer,
                                  sw_peer_key,
                                  WAL_NON_QOS_TID,
                                  WAL_MSDUQ_OPT_ALLOC,
                                  ((const uint8_t *)sw_peer_key)[WAL_SW_PEER_KEY_QBYTE]);
    }
    uint32_t regrow = 0;
    for (uint32_t g = 0; g < WAL_FLOW_SLOT_GROUPS; g++) {
        wal_flow_slot *block = wal_key_flow_slot(sw_peer_key, g, WAL_NON_QOS_TID);
        if (block == nullptr || wal_flow_slot_addr(block, 0) == 0)
            continue;
        for (uint32_t t = 0; t < 8; t++) {
            wal_flow_slot *s = wal_key_flow_slot(sw_peer_key, g, t);
            const bool shared = wal_flow_slot_shares_default(block, t + 1);
            if (qos != 0 && shared) {
                *s = wal_flow_slot{};
                regrow |= 1u << g;
            } else if (qos == 0 && !shared) {
                wal_tx_msdu_flowq_ptr_free(pdev, s, peer);
                *s = *block;
            }
        }
    }
    if (regrow != 0)
        for (uint32_t t = 0; t < 8; t++)
            wal_peer_setup_msduqs(pdev, peer, sw_peer_key, t, WAL_MSDUQ_OPT_ALLOC, regrow);
}

void wal_tx_alloc_hol_flow_ptr(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    if (peer->hol_flow == nullptr)
        peer->hol_flow = wal_peer_alloc_msduq(peer->pdev, peer, WAL_NON_QOS_TID, 0);
    if (peer->hol_flow == nullptr)
        return;
    const uint64_t pa = platform_virt_to_phys((uint32_t)(uintptr_t)peer->hol_flow);
    wal_flow_slot slot = {};
    memcpy(&slot, peer->hol_flow_slot, sizeof(slot));
    slot.addr_lo[0] = (uint32_t)pa;
    slot.ctrl = ((uint32_t)(pa >> 32) & 0xFFu) << WAL_FLOW_SLOT_HI0_SHIFT | WAL_FLOW_SLOT_HOL_FLAG |
                (peer->sw_peer_id & 0xFFu) << WAL_FLOW_SLOT_OWNER_SHIFT;
    memcpy(peer->hol_flow_slot, &slot, sizeof(slot));
    WLAN_LOG(WAL_TID_LOG_MODULE, WAL_TID_LOG_INFO, "wal_tx_alloc_hol_flow_ptr: TCL Special rate flow NON_UDP 0x%X%X",
             (uint32_t)(pa >> 32), (uint32_t)pa);
}

wal_tcl_flow *wal_peer_alloc_classify_flow(wal_pdev *pdev, wal_peer *peer, uint32_t idx)
{
    static const uint8_t qos_tid_of_idx[4] = {0, 1, 5, 6};
    if (peer == nullptr || idx > 3)
        return nullptr;
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    uint32_t tidno = WAL_NON_QOS_TID;
    if (e->type_flags & QPEER_T_QOS)
        tidno = qos_tid_of_idx[idx];
    else
        idx = 0;
    if (peer->classify_flow[idx] == nullptr)
        peer->classify_flow[idx] = wal_peer_alloc_msduq(pdev, peer, tidno, 0);
    return peer->classify_flow[idx];
}

/* ---- four-address headers -------------------------------------------------------------------- */

void wal_peer_tids_hdr_4addr(wal_peer *peer)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        if (tidno > WAL_NON_QOS_TID)
            continue;
        tid->hdr_len = (uint16_t)wal_tid_hdr_len(e, tidno, tid->flags);
        __atomic_fetch_or(&tid->flags, WAL_TID_F_NO_HDR, __ATOMIC_SEQ_CST);
    }
    kora_rmutex_unlock(&peer->lock);
}

void wal_peer_tids_hdr_restore(wal_peer *peer)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        if (tidno > WAL_NON_QOS_TID)
            continue;
        __atomic_fetch_and(&tid->flags, ~WAL_TID_F_NO_HDR, __ATOMIC_SEQ_CST);
        wal_tid_set_hdr_len(peer, e, tid, tidno);
    }
    kora_rmutex_unlock(&peer->lock);
}

void wal_peer_tids_hdr_update(wal_peer *peer)
{
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr)
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        /* A TID whose header the key sets is held by the key's block, and
         * no command of it may be in flight.  The others (the management
         * TID, the uplink TIDs) keep their header length of 0 and may
         * carry a frame meanwhile. */
        if (wal_tid_carries_hdr(tidno))
            A_ASSERT_CHECK_(__atomic_load_n(&tid->sched_cmds, __ATOMIC_RELAXED) == 0,
                            "Assertion TID_NUM_SCHED_CMDS_PENDING_ALL(tid) == 0 failed",
                            FW_SRC_NAME,
                            __LINE__);
        const uint32_t orig = tid->hdr_len;
        wal_tid_set_hdr_len(peer, e, tid, tidno);
        WLAN_LOG(WAL_TID_LOG_MODULE,
                 WAL_TID_LOG_INFO,
                 "update MPDUq hdrlen, peer=%x,tid_num=%x,tid_flg=%x %x,orig=%x,new=%x,wow=%x",
                 peer->sw_peer_id,
                 tidno,
                 tid->flags,
                 tid->byte_flags,
                 orig,
                 tid->hdr_len,
                 0u);
    }
    kora_rmutex_unlock(&peer->lock);
}
