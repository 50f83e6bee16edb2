/*
 * TID-to-link mapping of multi-link peers (see wal_ml_peer_tlt.h).
 *
 * Who drives it:
 *  - a TID's creation (or the partner parameters' arrival) posts message
 *    167; tid_init_hdlr activates the TID and runs its first selection;
 *  - tuple_update_per_tid chooses the next bitmap on the master link; a
 *    link that leaves the bitmap is blocked: the master's own link at
 *    once (its confirmation waits for the TID's commands to drain, message
 *    169), another link by type 17, which it confirms by type 18;
 *  - with no confirmation pending, tuple_select hands the first and second
 *    hardware links to the scheduler, whose message 168 makes the next
 *    bitmap current; the master writes it into the TID's queue descriptor,
 *    tells every other link (type 16) and lets the TID run again where the
 *    bitmap holds the link;
 *  - the host (process_wmi_tlt_update), the vdev's link disabling
 *    (wal_vdev_trigger_tlt_udpate), a partner (type 20) and a link's
 *    deletion (type 36) ask for new selections through messages 170/171.
 *
 * All selection work runs on the scheduler thread of the peer's pdev
 * ("WLAN_SCHED0"), which alone changes the TID state words; the block bit
 * of a TID changes atomically; per-TID link masks change under the
 * multi-link peer's mutex; the per-peer update walks the TID list under
 * the peer's lock.
 *
 * Partner messages are checked field by field before use: a sw_peer_id
 * that names no multi-link link, a link index whose record is not valid or
 * does not sit on the sending hardware link, a TID or hardware link out of
 * range is dropped with an error trace.  Entries being deleted and
 * multi-link peers being freed are skipped without one.
 */
#include "wal/wal_ml_peer_tlt.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_mlo.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_tlt.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt_testing.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_mlo_tx.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_ps.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define WAL_ML_TLT_LOG_MODULE 5u
#define WAL_ML_TLT_LOG_ERR 1u
#define WAL_ML_TLT_LOG_INFO 3u
/* A link's peer is in power save in this state. */
#define WAL_TLT_PS_STATE_PS 1u
/* qpeer_flags bit 3: the assoc link keeps its ordinary weight. */
#define WAL_TLT_QPEER_NO_ASSOC_WEIGHT (1u << 3)
/* The multi-link peer is going: its last local link is being deleted, or
 * it is being freed. */
#define WAL_TLT_ML_GOING (WAL_ML_F_NO_LOCAL | WAL_ML_F_FREEING)
/* Type 16 carries two payload words, types 17, 18, 20 and 36 one. */
#define WAL_TLT_MSG_BYTES 12u
#define WAL_TLT_SHORT_MSG_BYTES 8u

namespace {

wal_ml_peer_tlt_counts g_counts;
uint32_t g_cfg_word = WAL_TLT_CFG_DEFAULT;

uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void wr32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

uint32_t bits(uint32_t v) { return (uint32_t)__builtin_popcount(v); }

wal_ml_peer *ml_of(const qcache_peer *e)
{
    wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    return ml != nullptr && ml->mlo != nullptr ? ml : nullptr;
}

uint32_t own_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 0x3u; }

uint32_t ml_id(const wal_ml_peer *ml) { return ml != nullptr ? wal_ml_peer_id_of(ml) : 0xFFFFu; }

bool going(const qcache_peer *e, const wal_ml_peer *ml)
{
    return (__atomic_load_n(&e->qpeer_flags, __ATOMIC_RELAXED) & QPEER_F_DELETING) ||
           (__atomic_load_n(&ml->flags, __ATOMIC_RELAXED) & WAL_TLT_ML_GOING);
}

bool link_valid(const wal_ml_peer *ml, uint32_t i)
{
    return i < WAL_ML_MAX_LINKS && (ml->links[i].link_word & WAL_ML_LINK_VALID) != 0;
}

bool is_master(const wal_ml_peer *ml, uint32_t i)
{
    return link_valid(ml, i) && (ml->links[i].link_word & WAL_ML_LINK_MASTER) != 0;
}

uint32_t master_idx(const wal_ml_peer *ml)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
        if (is_master(ml, i))
            return i;
    return WAL_ML_LINK_IDX_NONE;
}

uint32_t &state_of(wal_ml_peer *ml, uint32_t tidno) { return ml->mlo->tlt_state[wal_tlt_state_idx(tidno)]; }

/* The entry of a sw_peer_id a partner named, when it is a link of a
 * multi-link peer; an id that names none is traced. */
qcache_peer *partner_entry(uint32_t sw_peer_id, wal_ml_peer **ml_out)
{
    qcache_peer *e = sw_peer_id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || e->peer == nullptr) {
        g_counts.bad++;
        cmnos_error_trace_record();
        return nullptr;
    }
    *ml_out = ml;
    return e;
}

void bad_msg(void)
{
    g_counts.bad++;
    cmnos_error_trace_record();
}

/* The TID object of a message's TID: TIDs above 7 are the peer's TID 31. */
wal_tid *msg_tid_of(wal_peer *peer, uint32_t tidno)
{
    return wal_peer_get_tid(peer, tidno < 8 ? tidno : WAL_TLT_SPECIAL_TID);
}

/* A kind-0 message to hardware link dest from the peer's pdev. */
bool send_kind0(wal_peer *peer, uint32_t dest, wal_mlo_ipc_msg *m)
{
    wal_mlo_ipc_desc *c = wal_mlo_ipc_chan_get(peer->pdev, WAL_ML_TLT_IPC_KIND, dest);
    if (wal_mlo_ipc_send(c, m) == WAL_MLO_IPC_OK) {
        g_counts.sent++;
        return true;
    }
    g_counts.send_failed++;
    cmnos_error_trace_record();
    return false;
}

void msg_init(wal_mlo_ipc_msg *m, uint32_t type, uint32_t src, uint32_t dest)
{
    memset(m, 0, sizeof(*m));
    m->hdr.type = (uint8_t)type;
    m->hdr.dest_bmap = (uint8_t)(1u << (dest & 7u));
    m->hdr.src = (uint8_t)(src & 7u);
}

/* The TQM queue descriptor of a TID, or null. */
wal_tqm_queue_desc *qdesc_of(const wal_tid *tid)
{
    const wal_tidq *tq = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    return tq != nullptr ? static_cast<wal_tqm_queue_desc *>(tq->tqm_desc) : nullptr;
}

/* The current bitmap goes to the hardware's queue descriptor and to the
 * record's per-TID bitmap that the TID creation reads. */
void bitmap_publish(wal_ml_peer *ml, wal_tid *tid, uint32_t tidno, uint32_t bitmap)
{
    if (wal_tqm_queue_desc *q = qdesc_of(tid); q != nullptr)
        q->w[0] = (q->w[0] & ~(WAL_TLT_CUR_MASK << WAL_TQM_QDESC_W0_TLT_SHIFT)) | (bitmap & WAL_TLT_CUR_MASK)
                                                                                      << WAL_TQM_QDESC_W0_TLT_SHIFT;
    if (tidno < 8) {
        ml->tlt_link_bitmap[tidno] = (uint8_t)bitmap;
        return;
    }
    for (uint32_t t = 8; t < sizeof(ml->tlt_link_bitmap); t++)
        ml->tlt_link_bitmap[t] = (uint8_t)bitmap;
}

/* Lets a blocked TID run again on this link when the bitmap holds it. */
void unblock_if_in(wal_tid *tid, uint32_t bitmap, uint32_t idx)
{
    if (tid == nullptr || !(bitmap & (1u << idx)))
        return;
    const uint32_t old = wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_TLT_BLOCK);
    if (!(old & WAL_TID_SS_TLT_BLOCK))
        return;
    g_counts.unblocked++;
    if (!(old & WAL_TID_SS_DELETE))
        sched_algo_tid_register(tid);
}

/* Sets the block bit; true when the TID still has schedule commands out,
 * whose drain then confirms the block (message 169). */
bool block_tid(wal_tid *tid)
{
    wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_TLT_BLOCK);
    g_counts.blocked++;
    if (__atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) == 0)
        return false;
    wal_tid_word_or(tid, &tid->sched_state, WAL_TID_SS_TLT_CONF_OWED);
    /* The last command may have completed in between. */
    if (__atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0)
        return true;
    wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_TLT_CONF_OWED);
    return false;
}

/* The TID of a thread message when its peer still owns it and is not
 * going away. */
wal_tid *msg_tid(uint64_t p1, uint32_t sw_peer_id)
{
    auto *tid = (wal_tid *)(uintptr_t)(uint32_t)p1;
    const qcache_peer *q =
        tid != nullptr && sw_peer_id < WAL_SW_PEER_ID_NONE ? wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || tid->owner != q || (q->qpeer_flags & QPEER_F_DELETING)) {
        g_counts.dropped++;
        return nullptr;
    }
    return tid;
}

/* The peer of a thread message {peer, sw_peer_id}, or null. */
wal_peer *msg_peer(uint64_t p1, uint32_t sw_peer_id)
{
    auto *peer = (wal_peer *)(uintptr_t)(uint32_t)p1;
    const qcache_peer *q =
        peer != nullptr && sw_peer_id < WAL_SW_PEER_ID_NONE ? wal_get_qcache_peer((sw_peer_id_t)sw_peer_id) : nullptr;
    if (q == nullptr || q->peer != peer || (q->qpeer_flags & QPEER_F_DELETING)) {
        g_counts.dropped++;
        return nullptr;
    }
    return peer;
}

cmnos_thread_blk *sched_thread_of(const wal_pdev *pdev)
{
    return cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pdev, 1));
}

/* This pdev's own hardware link. */
uint32_t pdev_hw_link(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->whal != nullptr ? pdev->whal->hw_link_id : WAL_TLT_HW_NONE;
}

}  // namespace

const wal_ml_peer_tlt_counts *wal_ml_peer_tlt_counts_get(void) { return &g_counts; }

void wal_ml_peer_tlt_reset(void)
{
    g_counts = wal_ml_peer_tlt_counts{};
    g_cfg_word = WAL_TLT_CFG_DEFAULT;
}

uint32_t wal_ml_peer_tlt_cfg_word(void) { return g_cfg_word; }

void wal_ml_peer_tlt_cfg_word_set(uint32_t word) { g_cfg_word = word & 0xFFFFu; }

/* ---- thread messages --------------------------------------------------------------------------- */

bool wal_ml_peer_tlt_post(uint32_t msg_id, wal_tid *tid)
{
    const qcache_peer *q = tid != nullptr ? tid->owner : nullptr;
    if (q == nullptr || q->peer == nullptr)
        return false;
    cmnos_thread_blk *t = sched_thread_of(q->peer->pdev);
    if (t == nullptr)
        return false;
    return cmnos_thread_msg_send(t, msg_id, 0, (uint64_t)(uintptr_t)tid, q->sw_peer_id, ml_id(ml_of(q))) != 0;
}

bool wal_ml_peer_post_tlt_update(wal_peer *peer)
{
    cmnos_thread_blk *t = peer != nullptr ? sched_thread_of(peer->pdev) : nullptr;
    if (t == nullptr || cmnos_thread_msg_send(
                            t, WAL_ML_TLT_PEER_UPDATE_MSG_ID, 0, (uint64_t)(uintptr_t)peer, peer->sw_peer_id, 0) == 0) {
        cmnos_error_trace_record();
        return false;
    }
    g_counts.peer_updates_posted++;
    return true;
}

void tid_init_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_tid *tid = msg_tid(p1, p2);
    wal_ml_peer *ml = tid != nullptr ? ml_of(tid->owner) : nullptr;
    if (ml == nullptr)
        return;
    qcache_peer *e = tid->owner;
    /* The master link selects for every link: another link's TID gets its
     * bitmap from the master (type 16). */
    if (!is_master(ml, own_idx(e)))
        return;
    if (!(ml->mlo->prio_word & WAL_TLT_PRIO_VALID))
        compute_link_priority(e);
    const uint32_t tidno = WAL_TID_NO(tid);
    /* TIDs above 7 share one state word: each activates once, the word
     * with the first of them. */
    const uint32_t bit = 1u << tidno;
    if (ml->mlo->tlt_active_tids & bit) {
        g_counts.double_init++;
        cmnos_error_trace_record();
        return;
    }
    ml->mlo->tlt_active_tids |= bit;
    uint32_t &st = state_of(ml, tidno);
    if (!(st & WAL_TLT_ACTIVE))
        st = (st & ~((7u << WAL_TLT_HW0_SHIFT) | (7u << WAL_TLT_HW1_SHIFT))) | WAL_TLT_ACTIVE |
             WAL_TLT_HW_NONE << WAL_TLT_HW0_SHIFT | WAL_TLT_HW_NONE << WAL_TLT_HW1_SHIFT;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg tid_init_hdlr ml_peer_id:%d, tid_num:%d",
             ml_id(ml),
             tidno);
    tuple_update_per_tid(tid);
}

void wal_ml_peer_tlt_peer_update_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_peer *peer = msg_peer(p1, p2);
    if (peer != nullptr)
        wal_ml_peer_tlt_update_all_tids(peer);
}

void wal_ml_peer_tlt_vdev_update_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *vdev = (wal_vdev *)(uintptr_t)(uint32_t)p1;
    /* The vdev must still be the one its pdev keeps under that id. */
    if (vdev == nullptr || vdev->pdev == nullptr || wal_vdev_get(vdev->pdev, p2) != vdev) {
        g_counts.dropped++;
        return;
    }
    vdev_tqm_tx_link_tuple_update(vdev);
}

/* ---- link priority ------------------------------------------------------------------------------ */

void compute_link_priority(qcache_peer *e)
{
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    wal_ml_peer_mlo *mlo = ml->mlo;
    wal_pdev *pdev = e->peer != nullptr ? e->peer->pdev : nullptr;
    const uint32_t cfg = g_cfg_word;
    /* Step 1: the bandwidth factors, until one link's is not known. */
    uint32_t factor[WAL_ML_MAX_LINKS] = {}, bw[WAL_ML_MAX_LINKS] = {};
    bool pending = false;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS && !pending; i++) {
        if (!link_valid(ml, i) || (ml->links[i].link_word & WAL_ML_LINK_DISABLED))
            continue;
        uint32_t code = WAL_TLT_BW_UNKNOWN;
        (void)wal_soc_peer_attr_query(ml, i, WAL_TLT_ATTR_BW, &code);
        if (code >= WAL_TLT_BW_UNKNOWN) {
            pending = true;
            break;
        }
        bw[i] = code;
        factor[i] = 1u << code;
    }
    if (!pending && (cfg & WAL_TLT_CFG_LOAD) && sched_tlt_lb_reselect_get(pdev))
        return;
    /* Step 2: the weights. */
    const uint32_t next0 = wal_tlt_next(mlo->tlt_state[0]);
    uint32_t weight[WAL_ML_MAX_LINKS] = {};
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (!link_valid(ml, i))
            continue;
        const uint32_t hw = wal_ml_link_hw(&ml->links[i]);
        if (pending) {
            weight[i] = hw;
        } else {
            weight[i] = factor[i];
            const sched_tlt_link_load *ld = (cfg & WAL_TLT_CFG_LOAD) ? sched_tlt_link_load_get(pdev, hw) : nullptr;
            if (ld != nullptr) {
                weight[i] = factor[i] * ((next0 >> i) & 1u ? ld->load_in_next : ld->load_other);
                if ((cfg & WAL_TLT_CFG_IDLE) && ld->activity[0] <= 9 && ld->activity[1] <= 9 && ld->activity[2] <= 9)
                    weight[i] = 0;
            }
        }
        uint32_t discard = 0;
        if (wal_soc_peer_attr_query(ml, i, WAL_TLT_ATTR_DISCARD, &discard) == WAL_SOC_ACC_OK && discard != 0) {
            weight[i] = 0;
            WLAN_LOG(
                WAL_ML_TLT_LOG_MODULE, WAL_ML_TLT_LOG_INFO, "tlt_dbg: tlt_discard_timeouts_pending for ll_id %d", i);
        }
        if ((ml->links[i].link_word & WAL_ML_LINK_ASSOC) && !(e->qpeer_flags & WAL_TLT_QPEER_NO_ASSOC_WEIGHT))
            weight[i] = WAL_TLT_ASSOC_WEIGHT;
    }
    if (pending)
        mlo->prio_word |= WAL_TLT_PRIO_BW_PENDING;
    else
        mlo->prio_word &= ~WAL_TLT_PRIO_BW_PENDING;
    /* Step 3: ascending weight, ties the smaller hw_link_id first; the
     * order is that list from its end. */
    uint32_t list[WAL_ML_MAX_LINKS], n = 0;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (!link_valid(ml, i))
            continue;
        uint32_t at = n;
        const uint32_t hw = wal_ml_link_hw(&ml->links[i]);
        while (at > 0) {
            const uint32_t j = list[at - 1];
            const uint32_t hj = wal_ml_link_hw(&ml->links[j]);
            if (weight[j] < weight[i] || (weight[j] == weight[i] && hj < hw))
                break;
            list[at] = list[at - 1];
            at--;
        }
        list[at] = i;
        n++;
    }
    for (uint32_t k = 0; k < sizeof(mlo->prio_order); k++)
        mlo->prio_order[k] = (uint8_t)(k < n ? list[n - 1 - k] : WAL_ML_LINK_IDX_NONE);
    mlo->prio_word |= WAL_TLT_PRIO_VALID;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: compute_link_priority  ml_peer_id:%d, bw_update_pending=%u, bw_max_arr=%u, %u, %u, "
             "order=%u:%u:%u",
             ml_id(ml),
             pending ? 1u : 0u,
             bw[0],
             bw[1],
             bw[2],
             mlo->prio_order[0],
             mlo->prio_order[1],
             mlo->prio_order[2]);
    /* Step 4: the load balance of TID 0. */
    if (!(cfg & WAL_TLT_CFG_LOAD) || pdev == nullptr || pdev->sched_ctx == nullptr || next0 == 0)
        return;
    uint32_t usable = 0;
    (void)wal_ml_peer_tlt_prep(ml, 0, &usable);
    if (usable != 3)
        return;
    uint32_t expected = 0;
    for (uint32_t k = 0; k < 2; k++)
        if (mlo->prio_order[k] < WAL_TLT_LINKS)
            expected |= 1u << mlo->prio_order[k];
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: compute_link_priority_load_balance  ml_peer_id:%d, curr_bitmap=%x, expected:%x",
             ml_id(ml),
             next0,
             expected);
    if (next0 != expected)
        sched_tlt_lb_reselect_set(pdev, true);
}

/* ---- selection ------------------------------------------------------------------------------------ */

namespace {

/* The transmit path reports a link peer of this chip blocked when every
 * one of its TIDs is; a partner chip's link is never reported so. */
bool link_peer_blocked(const wal_ml_link &l)
{
    if (wal_ml_link_chip(&l) != platform_mlo_this_chip_id())
        return false;
    const uint32_t id = wal_ml_link_sw_peer_id(&l);
    const qcache_peer *e = id < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)id) : nullptr;
    return e != nullptr && e->peer != nullptr && (e->peer->pause.summary & WAL_PEER_PAUSE_ALL_BLOCKED);
}

}  // namespace

uint32_t wal_ml_peer_tlt_prep(const wal_ml_peer *ml, uint32_t tidno, uint32_t *count)
{
    uint32_t bitmap = 0, n = 0;
    for (uint32_t i = 0; ml != nullptr && ml->mlo != nullptr && i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        const uint32_t id = wal_ml_link_sw_peer_id(&l);
        if (id == WAL_SW_PEER_ID_NONE)
            continue;
        uint32_t pm = 0;
        const uint32_t known = wal_ml_ps_link_state(ml, &l, &pm);
        const uint32_t allowed = tidno > 7 || ((ml->mlo->tid_link_mask[tidno] >> i) & 1u);
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg: tuple_select prep: ml_peer_id:%d, tid_num:%d, hw_link_id=%u, sw_peer=%u, ret_val=%u, "
                 "pm=%u, link_t2lm_state =%u",
                 ml_id(ml),
                 tidno,
                 wal_ml_link_hw(&l),
                 id,
                 known,
                 pm,
                 allowed);
        if (known == 0 || !allowed || pm == WAL_TLT_PS_STATE_PS || link_peer_blocked(l) ||
            (l.link_word & WAL_ML_LINK_DISABLED))
            continue;
        bitmap |= 1u << i;
        n++;
    }
    if (count != nullptr)
        *count = n;
    return bitmap;
}

uint32_t wal_ml_peer_tlt_shortlist(wal_peer *peer, const wal_ml_peer *ml, uint32_t tidno)
{
    (void)peer;
    const wal_ml_peer_mlo *mlo = ml->mlo;
    uint32_t result = 0;
    bool fw_valid = false;
    uint32_t usable_n = 0;
    const uint32_t usable = wal_ml_peer_tlt_prep(ml, tidno, &usable_n);
    if (mlo->host_tx_link_bitmap != 0) {
        result = mlo->host_tx_link_bitmap;
    } else if (usable_n <= WAL_TLT_LINKS) {
        result = usable;
    } else {
        /* The vdev keeps no tuple size of its own: the largest, 3. */
        const uint32_t most = WAL_TLT_LINKS;
        fw_valid = (mlo->prio_word & WAL_TLT_PRIO_VALID) != 0;
        if (fw_valid || mlo->host_prio_valid) {
            const uint32_t walk = wal_ml_peer_num_links(ml) != 0 ? wal_ml_peer_num_links(ml) : WAL_ML_MAX_LINKS;
            for (uint32_t k = 0; k < walk && bits(result) < most; k++) {
                uint32_t idx = WAL_ML_LINK_IDX_NONE;
                if (fw_valid)
                    idx = k < sizeof(mlo->prio_order) ? mlo->prio_order[k] : WAL_ML_LINK_IDX_NONE;
                else if (k < sizeof(mlo->host_prio))
                    idx = wal_ml_peer_active_link_idx_by_hw_link(ml, mlo->host_prio[k]);
                if (idx < WAL_ML_MAX_LINKS && (usable & (1u << idx)))
                    result |= 1u << idx;
            }
        } else {
            const uint32_t pri = wal_ml_peer_primary_idx(ml);
            if (pri < WAL_ML_MAX_LINKS && (usable & (1u << pri)))
                result |= 1u << pri;
            for (uint32_t hw = WAL_ML_HW_LINK_MAX + 1; hw-- > 0 && bits(result) < most;)
                for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++)
                    if ((usable & ~result & (1u << i)) && wal_ml_link_hw(&ml->links[i]) == hw && bits(result) < most)
                        result |= 1u << i;
        }
    }
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: shortlisted_tuple ml_peer_id:%d, tid_num:%d, active_link_bmap=0x%x, tlt_link_bitmap=0x%x, "
             "fw_valid=%u, order=%u:%u:%u",
             ml_id(ml),
             tidno,
             usable,
             result,
             fw_valid ? 1u : 0u,
             mlo->prio_order[0],
             mlo->prio_order[1],
             mlo->prio_order[2]);
    return result;
}

namespace {

/* Blocks a TID on the link at idx before it leaves the TID's bitmap: the
 * master's own link at once, another link by type 17.  A link whose block
 * must be confirmed gets its pending bit. */
void send_block_sched_ipc_to_non_master(wal_tid *tid, uint32_t idx)
{
    qcache_peer *e = tid->owner;
    wal_ml_peer *ml = ml_of(e);
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t &st = state_of(ml, tidno);
    const uint32_t own = own_idx(e);
    if (idx == own) {
        if (block_tid(tid))
            st |= 1u << (WAL_TLT_PEND_SHIFT + idx);
        return;
    }
    const wal_ml_link &l = ml->links[idx];
    const uint32_t sw = wal_ml_link_sw_peer_id(&l);
    /* A link that never named its peer cannot be asked: nothing of the
     * TID runs there, so nothing waits for it. */
    if (sw == WAL_SW_PEER_ID_NONE) {
        g_counts.no_partner_peer++;
        cmnos_error_trace_record();
        return;
    }
    /* TIDs above 7 share one state word and are the link's TID 31 there:
     * the block names TID 31, so that its confirmation (which the master
     * takes for TIDs 0-7 and 31 alone) comes back for the shared word. */
    const uint32_t wire_tid = tidno < 8 ? tidno : WAL_TLT_SPECIAL_TID;
    wal_mlo_ipc_msg m;
    msg_init(&m, WAL_ML_TLT_BLOCK_TYPE, wal_ml_link_hw(&ml->links[own]), wal_ml_link_hw(&l));
    wr32(&m.bytes[4], (own & 3u) | (idx & 3u) << 2 | (wire_tid & 0x1Fu) << 4 | (sw & 0xFFFFu) << 9);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg send_block_sched_ipc_to_non_master  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, dest_idx=%u",
             ml_id(ml),
             sw,
             wire_tid,
             idx);
    if (send_kind0(e->peer, wal_ml_link_hw(&l), &m))
        st |= 1u << (WAL_TLT_PEND_SHIFT + idx);
}

/* Type 18 from a link that blocked the TID to the master link. */
void send_block_sched_conf_ipc_to_master(qcache_peer *e, wal_ml_peer *ml, uint32_t tidno)
{
    const uint32_t own = own_idx(e), master = master_idx(ml);
    if (master >= WAL_ML_MAX_LINKS || master == own) {
        bad_msg();
        return;
    }
    const uint32_t msw = wal_ml_link_sw_peer_id(&ml->links[master]);
    wal_mlo_ipc_msg m;
    msg_init(&m, WAL_ML_TLT_BLOCK_CONF_TYPE, wal_ml_link_hw(&ml->links[own]), wal_ml_link_hw(&ml->links[master]));
    wr32(&m.bytes[4], (own & 3u) | (master & 3u) << 2 | (tidno & 0x1Fu) << 4 | (msw & 0xFFFFu) << 9);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg send_block_sched_conf_ipc_to_master  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
             "initiator_link_idx=%u",
             ml_id(ml),
             e->sw_peer_id,
             tidno,
             master);
    (void)send_kind0(e->peer, wal_ml_link_hw(&ml->links[master]), &m);
}

/* A link's confirmation reached the master: the selection goes on once
 * none is left. */
void conf_clear(wal_tid *tid, wal_ml_peer *ml, uint32_t tidno, uint32_t idx)
{
    uint32_t &st = state_of(ml, tidno);
    st &= ~(1u << (WAL_TLT_PEND_SHIFT + idx));
    if (wal_tlt_pend(st) == 0)
        tuple_select(tid);
}

/* The link indexes of a TLT bitmap the TID may use: those of its link
 * mask (TIDs above 7: all) whose record is not disabled; an index without
 * a valid record stays in (the hardware skips it). */
uint32_t tid_allowed_links(const wal_ml_peer *ml, uint32_t tidno)
{
    uint32_t m = tidno > 7 ? WAL_TLT_CUR_MASK : ml->mlo->tid_link_mask[tidno] & WAL_TLT_CUR_MASK;
    for (uint32_t i = 0; i < WAL_TLT_LINKS; i++)
        if (link_valid(ml, i) && (ml->links[i].link_word & WAL_ML_LINK_DISABLED))
            m &= ~(1u << i);
    return m;
}

}  // namespace

void tuple_update_per_tid(wal_tid *tid)
{
    qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || e->peer == nullptr || going(e, ml) || !wal_ml_peer_partner_assoc_done(e->peer, ml))
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t &st = state_of(ml, tidno);
    if (!(st & WAL_TLT_ACTIVE))
        return;
    if (st & WAL_TLT_SEL) {
        st |= WAL_TLT_AGAIN;
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg: returning in tuple_update_per_tid ml_peer_id :%d tid_num:%d",
                 ml_id(ml),
                 tidno);
        return;
    }
    st |= WAL_TLT_SEL;
    g_counts.selections++;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: setting in tuple_update tlt_selection_in_progress ml_peer_id :%d tid_num:%d",
             ml_id(ml),
             tidno);
    const uint32_t cur = wal_tlt_cur(st);
    /* Link index 3 has no bit in a TLT bitmap. */
    uint32_t next = wal_ml_peer_tlt_shortlist(e->peer, ml, tidno) & WAL_TLT_CUR_MASK;
    /* The host's transmit bitmap is taken as it is: keeping the current
     * bitmap around it, or filling it up to three links, would put the
     * links the host left out back in. */
    if (ml->mlo->host_tx_link_bitmap == 0 || next == 0) {
        /* A link the TID may no longer use (outside its mask, or
         * disabled) is neither kept nor filled in. */
        const uint32_t allowed = tid_allowed_links(ml, tidno);
        const uint32_t keep = cur & allowed;
        if ((next & ~keep) == 0)
            next = keep;
        const uint32_t from = keep != 0 ? keep : allowed;
        for (uint32_t i = 0; i < WAL_TLT_LINKS && bits(next) <= 2; i++)
            if (from & (1u << i))
                next |= 1u << i;
    }
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: final_tuple_select ml_peer_id:%d, tid_num:%d, curr_tlt_link_bitmap=0x%x, "
             "next_tlt_link_bitmap=0x%x, time_ms=%u, pending_conf=0x%x, hw_link_ids:%u:%u",
             ml_id(ml),
             tidno,
             cur,
             next,
             (uint32_t)cmnos_time_ms(),
             wal_tlt_pend(st),
             wal_tlt_hw0(st),
             wal_tlt_hw1(st));
    st = (st & ~(7u << WAL_TLT_NEXT_SHIFT)) | next << WAL_TLT_NEXT_SHIFT;
    if (next == cur) {
        st &= ~WAL_TLT_SEL;
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg: Unsetting in tuple update tlt_selection_in_progress ml_peer_id :%d tid_num:%d",
                 ml_id(ml),
                 tidno);
        /* The host's ranking of three links follows TID 0's bitmap. */
        if (tidno == 0 && ml->mlo->host_prio_cnt != 0 && wal_ml_peer_num_links(ml) == 3)
            wal_ml_peer_pref_link_update(tid, cur);
        return;
    }
    for (uint32_t i = 0; i < WAL_TLT_LINKS; i++) {
        if (!link_valid(ml, i))
            st &= ~(1u << (WAL_TLT_PEND_SHIFT + i));
        else if ((cur & (1u << i)) && !(next & (1u << i)))
            send_block_sched_ipc_to_non_master(tid, i);
    }
    if (wal_tlt_pend(st) == 0)
        tuple_select(tid);
}

void tuple_select(wal_tid *tid)
{
    qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    uint32_t &st = state_of(ml, tidno);
    if (wal_tlt_pend(st) != 0 || (st & WAL_TLT_POSTED))
        return;
    const uint32_t next = wal_tlt_next(st), cur = wal_tlt_cur(st);
    uint32_t added = 0;
    for (uint32_t i = 0; i < WAL_TLT_LINKS; i++)
        if ((next & ~cur & (1u << i)) && link_valid(ml, i))
            added |= 1u << i;
    auto lowest = [](uint32_t m) { return m != 0 ? (uint32_t)__builtin_ctz(m) : WAL_ML_LINK_IDX_NONE; };
    auto in_next = [&](uint32_t hw) {
        const uint32_t i = wal_ml_peer_active_link_idx_by_hw_link(ml, hw);
        return i < WAL_TLT_LINKS && (next & (1u << i));
    };
    uint32_t hw0 = wal_tlt_hw0(st), hw1 = wal_tlt_hw1(st);
    if (!in_next(hw0)) {
        /* A first link that left the bitmap is replaced: by an added link,
         * else by the second link when it stays (the tuple never names a
         * link outside the bitmap while one inside is left). */
        const uint32_t pick = lowest(added);
        if (pick < WAL_ML_MAX_LINKS) {
            hw0 = wal_ml_link_hw(&ml->links[pick]);
            added &= ~(1u << pick);
        } else if (in_next(hw1)) {
            hw0 = hw1;
            hw1 = WAL_TLT_HW_NONE;
        } else {
            hw0 = WAL_TLT_HW_NONE;
        }
    }
    if (!in_next(hw1)) {
        /* A second link outside the bitmap never stays in the tuple. */
        const uint32_t pick = lowest(added);
        hw1 = pick < WAL_ML_MAX_LINKS ? wal_ml_link_hw(&ml->links[pick]) : WAL_TLT_HW_NONE;
    }
    st = (st & ~((7u << WAL_TLT_HW0_SHIFT) | (7u << WAL_TLT_HW1_SHIFT))) | hw0 << WAL_TLT_HW0_SHIFT |
         hw1 << WAL_TLT_HW1_SHIFT | WAL_TLT_POSTED;
    const uint32_t v0 = hw0 != WAL_TLT_HW_NONE ? 1u : 0u, v1 = hw1 != WAL_TLT_HW_NONE ? 1u : 0u;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: tuple_select ml_peer_id:%d, tid_num:%d, new_tlt_link_bitmap=0x%x,hw_link_id_0=0x%x, "
             "valid=%u, hw_link_id_1=0x%x, valid=%u",
             ml_id(ml),
             tidno,
             next,
             hw0,
             v0,
             hw1,
             v1);
    const wal_pdev *pdev = e->peer != nullptr ? e->peer->pdev : nullptr;
    if (sched_tlt_tuple_apply(pdev != nullptr ? pdev->sched_ctx : nullptr, tid, v0, hw0, v1, hw1))
        return;
    /* No status will come: the selection ends here, and the next request
     * chooses again. */
    st &= ~(WAL_TLT_POSTED | WAL_TLT_SEL | WAL_TLT_AGAIN);
    g_counts.tuple_unposted++;
    cmnos_error_trace_record();
}

void wal_ml_peer_tlt_update_status_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    wal_tid *tid = msg_tid(p1, p2);
    if (tid == nullptr)
        return;
    g_counts.update_status++;
    qcache_peer *e = tid->owner;
    wal_ml_peer *ml = ml_of(e);
    const uint32_t tidno = WAL_TID_NO(tid);
    /* Only the status of a tuple this selection handed over applies it:
     * the TQM's other ownership updates of the TID report here too. */
    if (ml == nullptr || e->peer == nullptr || !(state_of(ml, tidno) & WAL_TLT_POSTED))
        return;
    uint32_t &st = state_of(ml, tidno);
    st &= ~WAL_TLT_POSTED;
    const uint32_t cur = wal_tlt_next(st);
    st = (st & ~WAL_TLT_CUR_MASK) | cur;
    g_counts.applied++;
    bitmap_publish(ml, tid, tidno, cur);
    const uint32_t own = own_idx(e);
    const uint32_t rcvd = ml->mlo->assoc_ipc & WAL_ML_IPC_RCVD_MASK;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        if (i == own || !link_valid(ml, i) || !((rcvd >> i) & 1u))
            continue;
        const wal_ml_link &l = ml->links[i];
        const uint32_t sw = wal_ml_link_sw_peer_id(&l);
        /* Its parameters came with its sw_peer_id; a link without one
         * cannot be addressed and is left out. */
        if (sw == WAL_SW_PEER_ID_NONE) {
            g_counts.no_partner_peer++;
            WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                     WAL_ML_TLT_LOG_ERR,
                     "tlt_dbg tlt_update_status: ml_peer_id:%d link_idx:%u has no sw_peer_id",
                     ml_id(ml),
                     i);
            cmnos_error_trace_record();
            continue;
        }
        wal_mlo_ipc_msg m;
        msg_init(&m, WAL_ML_TLT_STATUS_TYPE, wal_ml_link_hw(&ml->links[own]), wal_ml_link_hw(&l));
        wr32(&m.bytes[4], (own & 3u) | (tidno & 0x1Fu) << 2 | (sw & 0xFFFFu) << 7 | (cur & 7u) << 23);
        wr32(&m.bytes[8], wal_tlt_hw0(st) | wal_tlt_hw1(st) << 3);
        (void)send_kind0(e->peer, wal_ml_link_hw(&l), &m);
    }
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg tlt_update_status (SA thread - master) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
             "tlt_master_link=0x%x",
             ml_id(ml),
             e->sw_peer_id,
             tidno,
             cur);
    if ((tid->sched_state & WAL_TID_SS_TLT_BLOCK) && (cur & (1u << own))) {
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg activating link for scheduling (master link) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
                 "tlt_master_link=0x%x",
                 ml_id(ml),
                 e->sw_peer_id,
                 tidno,
                 cur);
        unblock_if_in(tid, cur, own);
    }
    st &= ~WAL_TLT_SEL;
    const uint32_t again = st & WAL_TLT_AGAIN;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: Unsetting in update donetlt_selection_in_progress ml_peer_id :%d tid_num:%d "
             "tlt_selection_pending %d",
             ml_id(ml),
             tidno,
             again ? 1u : 0u);
    if (again) {
        st &= ~WAL_TLT_AGAIN;
        tuple_update_per_tid(tid);
    }
}

void ownership_clear_handler(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    wal_tid *tid = msg_tid(p1, p2);
    if (tid == nullptr)
        return;
    g_counts.ownership_clear++;
    /* The TQM removed the MPDUs of a link-ownership clear: it is over. */
    wal_mlo_link_ownership_done(tid);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg ownership_clear_handler (SA thread) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d",
             p3,
             p2,
             WAL_TID_NO(tid));
    /* A block's confirmation is owed only once the TID's last command is
     * back. */
    if (__atomic_load_n(&tid->sched_cmds, __ATOMIC_SEQ_CST) != 0 ||
        !(wal_tid_word_and(tid, &tid->sched_state, ~WAL_TID_SS_TLT_CONF_OWED) & WAL_TID_SS_TLT_CONF_OWED))
        return;
    qcache_peer *e = tid->owner;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || e->peer == nullptr || going(e, ml))
        return;
    const uint32_t own = own_idx(e), tidno = WAL_TID_NO(tid);
    if (!is_master(ml, own)) {
        send_block_sched_conf_ipc_to_master(e, ml, tidno);
        return;
    }
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg ownership_clear_handler (SA thread-master link) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d",
             ml_id(ml),
             e->sw_peer_id,
             tidno);
    if (own < WAL_TLT_LINKS && (wal_tlt_pend(state_of(ml, tidno)) & (1u << own)))
        conf_clear(tid, ml, tidno, own);
}

/* ---- inter-chip handlers ---------------------------------------------------------------------------- */

void tlt_update_status(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_TLT_MSG_BYTES) {
        bad_msg();
        return;
    }
    const uint32_t w1 = rd32(msg + 4), w2 = rd32(msg + 8);
    const uint32_t sender = w1 & 3u, tidno = (w1 >> 2) & 0x1Fu, sw = (w1 >> 7) & 0xFFFFu, bitmap = (w1 >> 23) & 7u;
    const uint32_t hw0 = w2 & 7u, hw1 = (w2 >> 3) & 7u;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = partner_entry(sw, &ml);
    if (e == nullptr)
        return;
    if (going(e, ml))
        return;
    const uint32_t own = own_idx(e);
    /* The master link sends it, from its own hardware link. */
    if (!is_master(ml, sender) || sender == own || wal_ml_link_hw(&ml->links[sender]) != WAL_MLO_MSG_SRC_LINK(msg[2]) ||
        (hw0 >= WAL_ML_HW_LINK_MAX && hw0 != WAL_TLT_HW_NONE) ||
        (hw1 >= WAL_ML_HW_LINK_MAX && hw1 != WAL_TLT_HW_NONE)) {
        bad_msg();
        return;
    }
    g_counts.status_rx++;
    const uint32_t chip = wal_ml_link_chip(&ml->links[own]);
    uint32_t &st = state_of(ml, tidno);
    if (wal_ml_link_chip(&ml->links[sender]) == chip) {
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg: tlt_update_status (non master) not updating as primary on same chip - ml_peer_id:%d, "
                 "chip:%d sw_peer_id=%u, tid_num:%d, tlt_link_bitmap=0x%x",
                 ml_id(ml),
                 chip,
                 sw,
                 tidno,
                 bitmap);
    } else {
        st = (st & ~(WAL_TLT_CUR_MASK | (7u << WAL_TLT_HW0_SHIFT) | (7u << WAL_TLT_HW1_SHIFT))) | bitmap |
             hw0 << WAL_TLT_HW0_SHIFT | hw1 << WAL_TLT_HW1_SHIFT;
    }
    wal_tid *tid = msg_tid_of(e->peer, tidno);
    bitmap_publish(ml, tid, tidno, bitmap);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg tlt_update_status (SA thread - non master) ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, "
             "tlt_link_bitmap=0x%x link:%d chip:%d pri_chip:%d",
             ml_id(ml),
             sw,
             tidno,
             bitmap,
             own,
             chip,
             (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u);
    if (tid != nullptr && (tid->sched_state & WAL_TID_SS_TLT_BLOCK) && (bitmap & (1u << own))) {
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg activating link for scheduling (non master link) ml_peer_id:%d, sw_peer_id=%u, "
                 "tid_num:%d, tlt_link_bitmap=0x%x",
                 ml_id(ml),
                 sw,
                 tidno,
                 bitmap);
        unblock_if_in(tid, bitmap, own);
    }
}

void block_sched_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_TLT_SHORT_MSG_BYTES) {
        bad_msg();
        return;
    }
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t master = w1 & 3u, recv = (w1 >> 2) & 3u, tidno = (w1 >> 4) & 0x1Fu, sw = (w1 >> 9) & 0xFFFFu;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = partner_entry(sw, &ml);
    if (e == nullptr)
        return;
    if (going(e, ml))
        return;
    if (recv != own_idx(e) || recv == master || !is_master(ml, master) ||
        wal_ml_link_hw(&ml->links[master]) != WAL_MLO_MSG_SRC_LINK(msg[2])) {
        bad_msg();
        return;
    }
    g_counts.block_rx++;
    /* TIDs 8-30 have no TID of their own to block here. */
    wal_tid *tid = tidno > 7 && tidno < WAL_TLT_SPECIAL_TID ? nullptr : msg_tid_of(e->peer, tidno);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg block_sched_ipc_hldr  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d",
             ml_id(ml),
             sw,
             tidno);
    /* A TID this link does not have runs nothing here: confirmed at once. */
    if (tid != nullptr && block_tid(tid))
        return;
    send_block_sched_conf_ipc_to_master(e, ml, tidno);
}

void block_sched_conf_ipc_hldr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_TLT_SHORT_MSG_BYTES) {
        bad_msg();
        return;
    }
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t sender = w1 & 3u, master = (w1 >> 2) & 3u, tidno = (w1 >> 4) & 0x1Fu, sw = (w1 >> 9) & 0xFFFFu;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = partner_entry(sw, &ml);
    if (e == nullptr)
        return;
    if (going(e, ml))
        return;
    if (tidno > 7 && tidno < WAL_TLT_SPECIAL_TID) {
        bad_msg();
        return;
    }
    if (master != own_idx(e) || !is_master(ml, master) || sender == master || sender >= WAL_TLT_LINKS ||
        !link_valid(ml, sender) || wal_ml_link_hw(&ml->links[sender]) != WAL_MLO_MSG_SRC_LINK(msg[2])) {
        bad_msg();
        return;
    }
    wal_tid *tid = msg_tid_of(e->peer, tidno);
    if (tid == nullptr) {
        bad_msg();
        return;
    }
    /* A confirmation nobody waits for changes nothing. */
    if (!(wal_tlt_pend(state_of(ml, tidno)) & (1u << sender))) {
        bad_msg();
        return;
    }
    g_counts.conf_rx++;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg block_sched_conf_ipc_hldr  ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, sender_link_idx=%u",
             ml_id(ml),
             sw,
             tidno,
             sender);
    conf_clear(tid, ml, tidno, sender);
}

void trigger_master_tlt_selection(wal_peer *peer)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    const uint32_t own = own_idx(e), master = master_idx(ml);
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg trigger_master_tlt_selection ml_peer_id:%d, sw_peer_id=%u, peer_link_idx=%u",
             ml_id(ml),
             peer->sw_peer_id,
             own);
    if (master == own) {
        wal_ml_peer_tlt_update_all_tids(peer);
        return;
    }
    if (master >= WAL_ML_MAX_LINKS)
        return;
    const uint32_t msw = wal_ml_link_sw_peer_id(&ml->links[master]);
    if (msw == WAL_SW_PEER_ID_NONE) {
        g_counts.no_partner_peer++;
        cmnos_error_trace_record();
        return;
    }
    wal_mlo_ipc_msg m;
    msg_init(&m, WAL_ML_TLT_TRIGGER_TYPE, wal_ml_link_hw(&ml->links[own]), wal_ml_link_hw(&ml->links[master]));
    wr32(&m.bytes[4], (own & 3u) | (master & 3u) << 2 | (msw & 0xFFFFu) << 4);
    (void)send_kind0(peer, wal_ml_link_hw(&ml->links[master]), &m);
}

void trigger_master_tlt_selection_hdlr(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_TLT_SHORT_MSG_BYTES) {
        bad_msg();
        return;
    }
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t sender = w1 & 3u, master = (w1 >> 2) & 3u, sw = (w1 >> 4) & 0xFFFFu;
    wal_ml_peer *ml = nullptr;
    qcache_peer *e = partner_entry(sw, &ml);
    if (e == nullptr)
        return;
    if (going(e, ml))
        return;
    if (master != own_idx(e) || !is_master(ml, master) || sender == master || !link_valid(ml, sender)) {
        bad_msg();
        return;
    }
    g_counts.trigger_rx++;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg trigger_master_tlt_selection_hdlr ml_peer_id:%d, sw_peer_id=%u",
             ml_id(ml),
             sw);
    wal_ml_peer_tlt_update_all_tids(e->peer);
}

void wal_ml_peer_tlt_update_all_tids(wal_peer *peer)
{
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || going(e, ml))
        return;
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next) {
        const uint32_t tidno = WAL_TID_NO(tid);
        if (!(ml->mlo->tlt_active_tids & (1u << tidno)))
            continue;
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_dbg update sw_peer_id:%d, tid_num:%d",
                 peer->sw_peer_id,
                 tidno);
        tuple_update_per_tid(tid);
    }
    kora_rmutex_unlock(&peer->lock);
}

/* ---- host configuration ---------------------------------------------------------------------------- */

namespace {

/* The master link of a station whose links span chips. */
bool spanning_master(const qcache_peer *e, const wal_ml_peer *ml)
{
    return ml != nullptr && wal_ml_peer_link_valid(ml->id_word) && is_master(ml, own_idx(e));
}

}  // namespace

uint32_t wal_ml_peer_tlt_cfg(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t enable)
{
    const qcache_peer *e = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || hw_link_ids == nullptr)
        return WAL_ML_TLT_E_NO_PEER;
    wal_ml_peer_mlo *mlo = ml->mlo;
    if (enable) {
        for (uint32_t i = 0; i < 4; i++)
            mlo->host_prio[i] = hw_link_ids[i];
        mlo->host_prio_valid = 1;
    } else {
        mlo->host_prio_valid = 0;
    }
    return 0;
}

uint32_t process_wmi_tlt_update(wal_peer *peer, const uint8_t hw_link_ids[4], uint32_t selection)
{
    const qcache_peer *e = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || hw_link_ids == nullptr || !spanning_master(e, ml))
        return WAL_ML_TLT_E_NO_PEER;
    /* The link indexes of the selected hardware links; a hardware link the
     * station does not have selects nothing. */
    uint32_t bitmap = 0;
    for (uint32_t i = 0; i < 4; i++) {
        if (!(selection & (1u << i)))
            continue;
        for (uint32_t l = 0; l < WAL_TLT_LINKS; l++)
            if (link_valid(ml, l) && wal_ml_link_hw(&ml->links[l]) == hw_link_ids[i])
                bitmap |= 1u << l;
    }
    ml->mlo->host_tx_link_bitmap = bitmap;
    if (bitmap == wal_tlt_cur(ml->mlo->tlt_state[0]))
        return 0;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: process_wmi_tlt_update: ml_peer_id:%d, sw_peer_id=%u, tx_link_bitmap=0x%x, "
             "link_prio_order_hw_link_id=%u:%u:%u",
             ml_id(ml),
             peer->sw_peer_id,
             bitmap,
             hw_link_ids[0],
             hw_link_ids[1],
             hw_link_ids[2]);
    (void)wal_ml_peer_post_tlt_update(peer);
    return 0;
}

void wal_ml_peer_tlt_trigger(wal_peer *peer)
{
    const qcache_peer *e = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (spanning_master(e, ml) && wal_ml_peer_partner_assoc_done(peer, ml))
        (void)wal_ml_peer_post_tlt_update(peer);
}

/* ---- the preferred link ---------------------------------------------------------------------------- */

void wal_ml_peer_link_prio_set(wal_peer *peer, uint32_t count, const uint8_t hw_link_ids[4], const uint16_t vals[4],
                               uint32_t own_hw_link_id)
{
    if (peer == nullptr)
        return;
    peer->pref_next_hw_link = WAL_ML_PREF_NONE;
    const qcache_peer *e = wal_get_qcache_peer(peer->sw_peer_id);
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr)
        return;
    wal_ml_peer_mlo *mlo = ml->mlo;
    if (count == 0 || hw_link_ids == nullptr) {
        peer->pref_flag = 0;
        peer->pref_flag2 = 0;
        mlo->prio_ranked_above = 0;
        mlo->host_prio_cnt = 0;
        return;
    }
    if (count > sizeof(mlo->host_prio))
        count = sizeof(mlo->host_prio);
    uint32_t above = 0, own_at = count;
    for (uint32_t i = 0; i < count; i++) {
        mlo->host_prio[i] = hw_link_ids[i];
        if (hw_link_ids[i] == own_hw_link_id) {
            own_at = i;
            if (i + 1 < count)
                peer->pref_next_hw_link = hw_link_ids[i + 1];
            break;
        }
        const uint32_t idx = wal_ml_peer_link_idx_by_hw_link(ml, hw_link_ids[i]);
        if (idx < WAL_ML_MAX_LINKS)
            above |= 1u << idx;
    }
    mlo->prio_ranked_above = (uint8_t)above;
    if (vals != nullptr)
        memcpy(mlo->host_prio_vals, vals, sizeof(mlo->host_prio_vals));
    peer->pref_flag2 = WAL_ML_PREF_NONE;
    peer->pref_flag = own_at == 0 ? 0u : WAL_ML_PREF_NONE;
    mlo->host_prio_cnt = (uint8_t)count;
    if (peer->ml_tx_link_bitmap != 0 && wal_ml_peer_num_links(ml) == 3)
        peer->pref_flag = (uint8_t)wal_ml_peer_pref_link_check(peer, ml, own_hw_link_id);
}

void wal_ml_peer_pref_link_update(wal_tid *tid, uint32_t bitmap)
{
    qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_ml_peer *ml = ml_of(e);
    wal_peer *peer = ml != nullptr ? e->peer : nullptr;
    if (peer == nullptr || peer->pdev == nullptr || peer->pdev->whal == nullptr)
        return;
    const uint32_t own_hw = peer->pdev->whal->hw_link_id;
    if (wal_ml_peer_link_idx_by_hw_link(ml, own_hw) >= WAL_ML_MAX_LINKS)
        return;
    const uint32_t tidno = WAL_TID_NO(tid);
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if ((l.link_word & (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE)) != (WAL_ML_LINK_VALID | WAL_ML_LINK_ACTIVE))
            continue;
        const uint32_t hw = wal_ml_link_hw(&l);
        if (hw == own_hw) {
            peer->ml_tx_link_bitmap = (uint8_t)bitmap;
            peer->pref_flag = (uint8_t)wal_ml_peer_pref_link_check(peer, ml, own_hw);
            continue;
        }
        const uint32_t sw = wal_ml_link_sw_peer_id(&l);
        if (sw >= WAL_SW_PEER_ID_NONE) {
            g_counts.bad++;
            cmnos_error_trace_record();
            continue;
        }
        wal_mlo_ipc_msg m;
        msg_init(&m, WAL_ML_TLT_PREF_LINK_TYPE, own_hw, hw);
        wr32(&m.bytes[4], sw);
        m.bytes[8] = (uint8_t)bitmap;
        (void)send_kind0(peer, hw, &m);
    }
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg ML_SCH_TLT_PREF_LINK_UPDATE ml_peer_id:%d, sw_peer_id=%u, tid_num:%d, next_tx_link_bitmap=%d",
             ml_id(ml),
             e->sw_peer_id,
             tidno,
             bitmap);
}

/* ---- vdev-wide link changes ------------------------------------------------------------------------ */

void wal_ml_peer_set_tid_link_mask(wal_peer *peer, uint32_t tidno, uint32_t mask)
{
    const qcache_peer *e = peer != nullptr ? wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr || tidno >= sizeof(ml->mlo->tid_link_mask))
        return;
    kora_mutex_lock(&ml->mutex);
    ml->mlo->tid_link_mask[tidno] = (uint8_t)(mask & 0xFu);
    kora_mutex_unlock(&ml->mutex);
}

void wal_mlo_vdev_update_peer_tid_link_map(wal_vdev *vdev, uint32_t mask)
{
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE, WAL_ML_TLT_LOG_INFO, "tlt_bcast_t2lm: :wal_mlo_vdev_update_peer_tid_link_map");
    if (vdev == nullptr)
        return;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        const qcache_peer *e = wal_get_qcache_peer(p->sw_peer_id);
        wal_ml_peer *ml = ml_of(e);
        if (ml == nullptr || !wal_ml_peer_link_valid(ml->id_word) || !wal_ml_peer_partner_assoc_done(p, ml))
            continue;
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_bcast_t2lm: wal_mlo_vdev_update_peer_tid_link_map ml_peer_id:%d, sw_peer_id=%u "
                 "link_map_mask:0x%x",
                 ml_id(ml),
                 p->sw_peer_id,
                 mask);
        for (uint32_t t = 0; t < 8; t++)
            wal_ml_peer_set_tid_link_mask(p, t, mask);
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
}

uint32_t wal_vdev_trigger_tlt_udpate(wal_vdev *vdev, uint32_t disabled_link_mask)
{
    if (vdev == nullptr)
        return WAL_ML_TLT_E_NO_VDEV;
    const uint32_t mask = ~disabled_link_mask & 0xFu;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_bcast_t2lm: wal_vdev_trigger_tlt_udpate disabled_link_mask:0x%x link_map:0x%x",
             disabled_link_mask,
             mask);
    wal_mlo_vdev_update_peer_tid_link_map(vdev, mask);
    cmnos_thread_blk *t = sched_thread_of(vdev->pdev);
    if (t == nullptr ||
        cmnos_thread_msg_send(t, WAL_ML_TLT_VDEV_UPDATE_MSG_ID, 0, (uint64_t)(uintptr_t)vdev, vdev->vdev_id, 0) == 0)
        cmnos_error_trace_record();
    else
        g_counts.vdev_updates_posted++;
    return 0;
}

void vdev_tqm_tx_link_tuple_update(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    kora_mutex_lock(&vdev->peer_list_lock);
    for (wal_peer *p = vdev->peer_head; p != nullptr; p = p->next) {
        const qcache_peer *e = wal_get_qcache_peer(p->sw_peer_id);
        wal_ml_peer *ml = ml_of(e);
        if (ml == nullptr)
            continue;
        WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                 WAL_ML_TLT_LOG_INFO,
                 "tlt_bcast_t2lm: vdev_tqm_tx_link_tuple_update ml_peer_id:%d, sw_peer_id=%u",
                 ml_id(ml),
                 p->sw_peer_id);
        const bool master = is_master(ml, own_idx(e));
        if (master && wal_ml_peer_link_valid(ml->id_word) && wal_ml_peer_partner_assoc_done(p, ml))
            wal_ml_peer_tlt_update_all_tids(p);
        else
            WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
                     WAL_ML_TLT_LOG_INFO,
                     "tlt_bcast_t2lm: skip sw_peer_id:%d is_master:%d",
                     p->sw_peer_id,
                     master ? 1u : 0u);
    }
    kora_mutex_unlock(&vdev->peer_list_lock);
}

/* ---- the transmit link of a TID ------------------------------------------------------------------- */

uint32_t wal_ml_peer_tid_tx_link(wal_tid *tid)
{
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    const wal_ml_peer *ml = ml_of(e);
    if (ml == nullptr) {
        if (tid != nullptr)
            sched_tlt_tx_link_set(tid, WAL_TLT_HW_NONE);
        return WAL_TLT_HW_NONE;
    }
    const uint32_t tidno = WAL_TID_NO(tid);
    wal_tqm_queue_desc *q = qdesc_of(tid);
    /* Set up: activated by the master here, or given a bitmap by it. */
    const bool set_up =
        (ml->mlo->tlt_active_tids & (1u << tidno)) || wal_tlt_cur(ml->mlo->tlt_state[wal_tlt_state_idx(tidno)]) != 0;
    if (!set_up) {
        sched_tlt_tx_link_set(tid, WAL_TLT_HW_NONE);
        const wal_soc *soc = wal_soc_get();
        if (q != nullptr && soc != nullptr && soc->mlo_tqm_local_delivery)
            q->w[0] |= WAL_TQM_QDESC_W0_LOCAL;
        return WAL_TLT_HW_NONE;
    }
    uint32_t hw = WAL_TLT_HW_NONE;
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const wal_ml_link &l = ml->links[i];
        if (!((l.link_state >> tidno) & 1u))
            continue;
        hw = wal_ml_link_hw(&l);
        if (hw >= WAL_TLT_HW_NONE)
            hw = WAL_TLT_HW_NONE;
        else if (wal_ml_link_chip(&l) == platform_mlo_this_chip_id() && e->peer != nullptr)
            hw = pdev_hw_link(e->peer->pdev) & 7u;
        break;
    }
    sched_tlt_tx_link_set(tid, hw);
    if (q != nullptr && (q->w[0] & WAL_TQM_QDESC_W0_LOCAL))
        q->w[0] &= ~WAL_TQM_QDESC_W0_LOCAL;
    return hw;
}

/* ---- link deletion ------------------------------------------------------------------------------------ */

void link_delete_trigger(wal_pdev *pdev, const uint8_t *msg, uint32_t len)
{
    (void)pdev;
    if (msg == nullptr || len < WAL_TLT_SHORT_MSG_BYTES) {
        bad_msg();
        return;
    }
    const uint32_t id = (uint32_t)(msg[4] | msg[5] << 8);
    const uint32_t w1 = rd32(msg + 4);
    const uint32_t deleted = (w1 >> 16) & 3u, react = (w1 >> 18) & 3u;
    wal_ml_peer *ml = wal_get_ml_peer_noassert(id);
    if (ml == nullptr || ml->mlo == nullptr) {
        g_counts.dropped++;
        return;
    }
    wal_ml_peer_mlo *mlo = ml->mlo;
    kora_mutex_lock(&ml->mutex);
    ml->links[deleted].link_word &= ~WAL_ML_LINK_VALID;
    ml->flags_byte = (uint8_t)((ml->flags_byte & ~WAL_ML_FB_BOTH_TYPES) |
                               (wal_ml_peer_spans_chip_types(ml) ? WAL_ML_FB_BOTH_TYPES : 0u));
    kora_mutex_unlock(&ml->mutex);
    const uint32_t dmap = __atomic_or_fetch(&mlo->deleted_links, 1u << deleted, __ATOMIC_SEQ_CST);
    g_counts.link_deletes++;
    const wal_ml_link &r = ml->links[react];
    const uint32_t rsw = wal_ml_link_sw_peer_id(&r);
    qcache_peer *e = rsw < WAL_SW_PEER_ID_NONE ? _wal_get_qcache_peer((sw_peer_id_t)rsw) : nullptr;
    if (e == nullptr || e->peer == nullptr || e->ml_peer != ml || own_idx(e) != react)
        return;
    /* The reacting link is the primary one: once every other link's
     * deletion is in and its own delete steps are done, its deletion
     * goes on (message 10, posted once whoever comes last). */
    if (wal_ml_peer_primary_idx(ml) == react) {
        const uint32_t acked = bits((mlo->assoc_ipc >> WAL_ML_IPC_DEL_ACK_SHIFT) & 0xFFu);
        const bool others_gone = bits(dmap) + acked + 1u >= wal_ml_peer_num_links(ml);
        const uint32_t qf = __atomic_load_n(&e->qpeer_flags, __ATOMIC_SEQ_CST);
        const bool steps = (qf & (QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP3 | QPEER_F_DEL_STEP2)) ==
                           (QPEER_F_DEL_STEP1 | QPEER_F_DEL_STEP3 | QPEER_F_DEL_STEP2);
        const bool monitor = e->peer->vdev != nullptr && e->peer->vdev->vdev_type == WAL_VDEV_TYPE_MONITOR;
        if (others_gone && steps && ((qf & QPEER_F_DEL_STEP0) || monitor) && wal_peer_delete_conf_post(e->peer) != 0)
            g_counts.delete_confirms++;
    }
    if ((e->qpeer_flags & QPEER_F_DELETING) || !is_master(ml, react) || !wal_ml_peer_link_valid(ml->id_word))
        return;
    WLAN_LOG(WAL_ML_TLT_LOG_MODULE,
             WAL_ML_TLT_LOG_INFO,
             "tlt_dbg: link_delete_trigger master link: ml_peer_id:%d, sw_peer_id=%u",
             ml_id(ml),
             rsw);
    (void)wal_ml_peer_post_tlt_update(e->peer);
}
