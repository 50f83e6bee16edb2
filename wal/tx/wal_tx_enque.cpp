/*
 * The TID enqueue and its discard path, the MSDU descriptors of host
 * frames, and the multi-link relay of TID 31.  See wal_tx_enque.h.
 */
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "sched/sched_algo.h"
#include "sched/sched_algo_trigger.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_ml_peer_tlt.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"

#define WAL_ENQ_LOG_MODULE 7u
#define WAL_ENQ_LOG_ERR 1u
#define WAL_ENQ_LOG_INFO 3u

/* TID flags-word bits the enqueue reads (beside WAL_TID_F_*). */
#define WAL_TID_SENDN_MODE (1u << 1)
#define WAL_TID_AMPDU_OK (1u << 3)
#define WAL_TID_RAW (1u << 5)
#define WAL_TID_FW_PN (1u << 6)
#define CHK_TID_FLG(t, f) (((t)->flags & (f)) != 0)
/* Trace record of an enqueue: WLAN debug trace module 7, event 0x1F. */
#define WAL_ENQ_TRACE_EVENT 0x1Fu
#define WAL_ENQ_TRACE_BYTES 28u
/* Peer events of the first frame. */
#define WAL_ENQ_EVT_FIRST 0x10000000u
#define WAL_ENQ_EVT_PRESEND 0x20000000u

wal_tid *g_tx_q_enque_last_tid;
fr_prm *g_tx_q_enque_last_frame;

namespace {

/* Requests come in through the entries of wal_tx_enque_entry.cpp, which
 * hand each on to tx_q_enque_frame or tx_q_discard_frame below; the state
 * here is the pools, flow queues, statistics and settings they use. */
constexpr uint32_t k_pools = 3;
wal_tx_flow_q g_flows[64][32];
tx_q_enque_stats g_stats[WAL_TX_DE_MAX_PDEVS];
constexpr tx_q_enque_cfg k_cfg_default = {{0, 0, 0}, {0, 0, 0}, 0, 100};
tx_q_enque_cfg g_cfg[WAL_TX_DE_MAX_PDEVS] = {k_cfg_default, k_cfg_default, k_cfg_default};
wal_tid_frame g_desc[WAL_TX_DE_MAX_PDEVS][k_pools][WAL_ENQ_POOL_DESCS];
/* The elements of firmware frames on their TIDs' frame queues: each names
 * its local frame descriptor (pool = buffer id, index = descriptor index)
 * and the frame's bus address. */
wal_tid_frame g_local[WAL_TX_DE_MAX_PDEVS][WAL_ENQ_LOCAL_DESCS];

bool is_local_elem(const wal_tid_frame *d)
{
    const uintptr_t a = (uintptr_t)d, lo = (uintptr_t)&g_local[0][0];
    return a >= lo && a < lo + sizeof(g_local);
}

/*
 * The slot of a buffer pool in the enqueue's MSDU descriptor tables:
 *
 *   pool 4  host buffers in the data engine's fast-path descriptors;
 *           element i shadows the engine's descriptor i
 *   pool 5  host buffers in the data engine's other descriptors, alike
 *   pool 16 host buffers the TQM queues as they are; the enqueue takes a
 *           free element of its own only when it queues one
 *
 * Any other pool has no table here (-1): a local frame's element comes
 * from g_local, and a request of another pool is refused.
 */
int pool_slot(uint32_t pool)
{
    switch (pool) {
    case WAL_ENQ_POOL_HOST_PATH: return 0;
    case WAL_ENQ_POOL_HOST: return 1;
    case WAL_ENQ_POOL_RAW: return 2;
    default: return -1;
    }
}

uint32_t pdev_of(const fr_prm *fr) { return FR_PRM_PDEV(fr->pdev_tid); }

tx_q_enque_stats *stats_of(const fr_prm *fr)
{
    const uint32_t p = pdev_of(fr);
    return p < WAL_TX_DE_MAX_PDEVS && p < wal_soc_get_num_macs() ? &g_stats[p] : nullptr;
}

uint32_t ac_of(const wal_tid *tq, uint32_t tidno)
{
    if (tidno > WAL_NON_QOS_TID)
        return 4;
    const uint32_t ac = tq != nullptr ? WAL_TID_AC(tq) : 0u;
    return ac <= 3 ? ac : 0u;
}

bool has_buffer(const fr_prm *fr) { return fr->buf_addr[0] != 0 || (fr->buf_addr[1] & 0xFFu) != 0; }

/* The data engine's descriptor that a pool 4 or 5 element shadows, or null. */
wal_tx_de_desc *de_desc_of(uint32_t pdev_id, uint32_t pool, uint32_t index)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    const int slot = pool_slot(pool);
    if (p == nullptr || slot < 0 || slot > 1 || index >= WAL_TX_DE_DESCS)
        return nullptr;
    return p->desc[slot][index].in_use ? &p->desc[slot][index] : nullptr;
}

void desc_init(wal_tid_frame *d, const fr_prm *fr, uint32_t pool, uint32_t index)
{
    memset(d, 0, sizeof(*d));
    d->flags0 = WAL_TID_FRAME_F0_TAKEN;
    d->bytes = (uint16_t)fr->msdu_len;
    d->buf_addr[0] = fr->buf_addr[0];
    d->buf_addr[1] = fr->buf_addr[1];
    d->pool = (uint8_t)pool;
    d->pdev_id = (uint8_t)pdev_of(fr);
    d->index = (uint16_t)index;
}

/* The MSDU descriptor the enqueue takes for fr: the shadow of the data
 * engine's descriptor (pools 4 and 5), or a free element of pool 16 for a
 * frame that came without one; null when there is none to take. */
wal_tid_frame *desc_take(fr_prm *fr)
{
    const uint32_t pdev = pdev_of(fr), pool = WAL_ENQ_BUF_POOL(fr->pdev_tid);
    const int slot = pool_slot(pool);
    if (pdev < WAL_TX_DE_MAX_PDEVS && slot < 0 && (fr->msdu_flags & WAL_MSDU_F_LOCAL)) {
        for (wal_tid_frame &d : g_local[pdev])
            if (!(d.flags0 & WAL_TID_FRAME_F0_TAKEN)) {
                desc_init(&d, fr, pool, fr->desc_idx & WAL_MSDU_DESC_BUF_ID_MASK);
                return &d;
            }
        return nullptr;
    }
    if (pdev >= WAL_TX_DE_MAX_PDEVS || slot < 0)
        return nullptr;
    if (pool == WAL_ENQ_POOL_RAW) {
        if (fr->desc_idx != WAL_TX_DE_NO_DESC)
            return nullptr;
        for (uint32_t i = 0; i < WAL_ENQ_POOL_DESCS; i++) {
            wal_tid_frame *d = &g_desc[pdev][slot][i];
            if (d->flags0 & WAL_TID_FRAME_F0_TAKEN)
                continue;
            fr->desc_idx = i;
            desc_init(d, fr, pool, i);
            return d;
        }
        return nullptr;
    }
    const uint32_t idx = fr->desc_idx & WAL_ENQ_BUF_ID_MASK;
    wal_tid_frame *d = wal_tx_msdu_desc_get(pdev, pool, idx);
    if (d == nullptr || (d->flags0 & WAL_TID_FRAME_F0_TAKEN))
        return nullptr;
    desc_init(d, fr, pool, idx);
    return d;
}

/* The first configured enqueue-time offset for the caller's flags. */
bool time_offset(uint32_t pdev, uint32_t flags, uint32_t *ofs)
{
    const tx_q_enque_cfg *c = pdev < WAL_TX_DE_MAX_PDEVS ? &g_cfg[pdev] : nullptr;
    if (c == nullptr)
        return false;
    const uint32_t order[3] = {WAL_ENQ_OFS_GENERAL, WAL_ENQ_OFS_LOCAL, WAL_ENQ_OFS_SENDN};
    const uint32_t wants[3] = {1u, flags & WAL_ENQ_F_OFS_LOCAL, flags & WAL_ENQ_F_OFS_SENDN};
    for (uint32_t i = 0; i < 3; i++) {
        if (wants[i] != 0 && c->ofs_valid[order[i]]) {
            *ofs = c->time_ofs[order[i]];
            return true;
        }
    }
    return false;
}

uint64_t tsf_of(const wal_peer *peer) { return peer != nullptr ? wal_pdev_get_global_tsf64(peer->pdev) : 0u; }

const uint8_t *peer_data(const qcache_peer *e) { return e != nullptr ? e->data : nullptr; }

/* A firmware frame's request completed from its local frame descriptor:
 * the frame's length and the bus address of its buffer, false when the
 * descriptor names no frame the MAC can reach. */
bool local_frame_bind(const wal_peer *peer, fr_prm *fr)
{
    wal_pdev *pdev = peer != nullptr && peer->pdev != nullptr ? peer->pdev : wal_soc_get_pdev(pdev_of(fr));
    lframe_desc *d = pdev != nullptr
                         ? wal_tx_get_lframe_desc(pdev, fr->desc_idx & 0x1FFFu, WAL_ENQ_BUF_POOL(fr->pdev_tid), 0)
                         : nullptr;
    const uint8_t *frame = d != nullptr && d->buf != nullptr ? kbf_frame(d->buf) : nullptr;
    const uint32_t len = frame != nullptr ? kbf_len(d->buf) : 0u;
    uint64_t bus = 0;
    if (len == 0 || len > WAL_MSDU_DESC_LEN_MASK || !platform_virt_to_phys_ok((uint32_t)(uintptr_t)frame, &bus)) {
        cmnos_error_trace_record();
        return false;
    }
    fr->msdu_len = len;
    fr->buf_addr[0] = (uint32_t)bus;
    fr->buf_addr[1] = (uint32_t)(bus >> 32) & 0xFFu;
    return true;
}

/* The enqueue's discard, without the record a call from outside leaves. */
uint32_t discard(wal_vdev *vdev, fr_prm *fr, uint32_t flags);

/* The completion of a discarded host frame: its buffer back with 0x2000. */
uint32_t host_complete(fr_prm *fr)
{
    if (!has_buffer(fr))
        return 0;
    uint32_t rel[8] = {};
    rel[2] = WAL_TX_DE_REL_DROP;
    return wal_tx_de_fw2wbm_release_ring_enq(pdev_of(fr), fr->buf_addr, rel);
}

/* The enqueue-to-discard latency: a frame discarded at the enqueue has
 * waited for nothing but its own admission. */
void count_latency(uint32_t pdev, uint32_t lat)
{
    if (pdev >= WAL_TX_DE_MAX_PDEVS)
        return;
    tx_q_enque_stats *st = &g_stats[pdev];
    if (st->lat_hist[0] + st->lat_hist[1] + st->lat_hist[2] == 0 || lat < st->lat_min_ms)
        st->lat_min_ms = lat;
    if (lat > st->lat_max_ms)
        st->lat_max_ms = lat;
    const uint32_t t = g_cfg[pdev].discard_lat_thresh_ms;
    st->lat_hist[lat < t ? 0 : lat < 2 * t ? 1 : 2]++;
}

/* What a discarded host frame of pool 4 or 5 held: its congestion bin and
 * the data engine's descriptor.  A frame of another pool holds nothing
 * here (the enqueue takes a pool-16 descriptor only once it queues). */
void release_frame(const fr_prm *fr)
{
    const uint32_t pdev = pdev_of(fr), pool = WAL_ENQ_BUF_POOL(fr->pdev_tid);
    if (pool != WAL_ENQ_POOL_HOST && pool != WAL_ENQ_POOL_HOST_PATH)
        return;
    const uint32_t idx = fr->desc_idx & WAL_ENQ_BUF_ID_MASK;
    wal_tx_de_desc *dd = fr->desc_idx != WAL_TX_DE_NO_DESC ? de_desc_of(pdev, pool, idx) : nullptr;
    if (dd == nullptr)
        return;
    count_latency(pdev, 0);
    tx_cong_ctrl_ctx *cc = tx_cong_ctrl_bin_table(wal_tx_de_pdev_get(pdev), pool);
    tx_cong_ctrl_log(cc, TX_CC_EVT_DISCARD, dd->sw_peer_id, dd->tid, pool, idx, dd->bin);
    tx_cong_ctrl_bin_release(cc, dd->bin, pool);
    dd->bin = 15;
    wal_tx_de_desc_free(pdev, pool, idx);
}

/* Whether fr holds anything a discard gives back. */
bool holds_something(const fr_prm *fr)
{
    return has_buffer(fr) ||
           (fr->desc_idx != WAL_TX_DE_NO_DESC &&
            de_desc_of(pdev_of(fr), WAL_ENQ_BUF_POOL(fr->pdev_tid), fr->desc_idx & WAL_ENQ_BUF_ID_MASK) != nullptr);
}

uint32_t discard(wal_vdev *vdev, fr_prm *fr, uint32_t flags)
{
    (void)vdev;
    tx_q_enque_stats *st = stats_of(fr);
    const uint32_t type = WAL_ENQ_BUF_TYPE(fr->pdev_tid);
    if ((fr->disposition & WAL_TX_DE_DISP_PEER_MISMATCH) && type != 1) {
        if (st != nullptr)
            st->discard_quiet++;
        return 0;
    }
    if (fr->msdu_flags & WAL_MSDU_F_LOCAL) {
        if (st != nullptr) {
            st->discard_local++;
            st->discard_local_refused++;
        }
        WLAN_LOG(WAL_ENQ_LOG_MODULE, WAL_ENQ_LOG_ERR, "WAL_DBGID_TX_DISCARD local frame discarded error_code=%d", 1u);
        return WAL_ENQ_E_NONE;
    }
    if (st != nullptr && !(flags & WAL_ENQ_F_NO_COUNT))
        st->discard++;
    if (host_complete(fr) == WAL_ENQ_KEEP) {
        if (st != nullptr)
            st->discard_kept++;
        WLAN_LOG(WAL_ENQ_LOG_MODULE, WAL_ENQ_LOG_ERR, "WAL_DBGID_TX_DISCARD local frame discarded error_code=%d", 2u);
        /* The caller offers the frame again from its start: nothing of it
         * stays taken here. */
        release_frame(fr);
        return WAL_ENQ_KEEP;
    }
    WLAN_LOG(WAL_ENQ_LOG_MODULE,
             WAL_ENQ_LOG_ERR,
             "WAL_DBGID_TX_DISCARD id: %x, flag:%lx, flags %x, frame cntrl %x, tid %x, type %x \n",
             fr->desc_idx,
             fr->msdu_flags,
             flags,
             (uint32_t)fr->frame_control,
             FR_PRM_TID(fr->pdev_tid),
             type);
    release_frame(fr);
    return 0;
}

/* Admission: the peer in its present state may send on this TID.  An
 * ordinary peer needs the host's authorisation; the vdev's own peers (its
 * bss peer, which carries the group frames, and the self, own-address and
 * type-6 peers) are never authorised by the host and need none. */
bool admitted(const wal_peer *peer, const qcache_peer *e, const wal_tid *tq, uint32_t tidno)
{
    if (tq->tx == nullptr)
        return false;
    if (tidno == WAL_MGMT_TID || (peer->vdev != nullptr && peer->vdev->bss_peer == peer))
        return true;
    return e != nullptr && ((e->qpeer_flags & QPEER_F_ENQ_ADMIT) || (e->type_flags & QPEER_T_NOT_ORDINARY));
}

/* A discard inside tx_q_enque_tid, with its counts. */
uint32_t tid_discard(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags, uint32_t ac)
{
    fr->disposition = WAL_TX_DE_DISP_DISCARD;
    const uint32_t r = discard(peer->vdev, fr, flags);
    if (r == WAL_ENQ_KEEP)
        return r;
    tx_q_enque_stats *st = stats_of(fr);
    if (st != nullptr)
        st->discard_ac[ac]++;
    if (!tq->stats_frozen)
        tq->stat_drops++;
    return (fr->msdu_flags >> 9) & 2u;
}

/* Words 0-2 of the MSDU descriptor. */
void fill_words(wal_tid_frame *d, const fr_prm *fr, uint32_t flags)
{
    d->desc[0] = fr->msdu_flags;
    d->desc[1] = fr->msdu_len & WAL_MSDU_DESC_LEN_MASK;
    if (fr->desc_override < 0 && !(fr->msdu_flags & WAL_MSDU_F_OWN_SEQ))
        d->desc[1] |= ((uint32_t)fr->desc_override & 0x7Fu) << WAL_MSDU_DESC_OVERRIDE_SHIFT;
    d->desc[2] = (fr->desc_idx & WAL_MSDU_DESC_BUF_ID_MASK) | ((fr->pdev_tid >> 15) & 0xFu)
                                                                  << WAL_MSDU_DESC_BUF_WORD_SHIFT;
    uint32_t ofs = 0;
    if (time_offset(pdev_of(fr), flags, &ofs))
        d->desc[2] |= WAL_MSDU_DESC_TIME_VALID | ((ofs + (uint32_t)cmnos_time_ms()) & 0x7FFu)
                                                     << WAL_MSDU_DESC_TIME_SHIFT;
}

/* Word 3: the sequence value, the extension flags, buffer-word bit 21. */
void fill_word3(wal_tid_frame *d, const wal_tid *tq, const fr_prm *fr, uint32_t flags)
{
    uint32_t base = tq->seq_base;
    if (fr->msdu_flags & WAL_MSDU_FLAG_PKT_TYPE_MASK) {
        if (fr->msdu_flags & WAL_MSDU_F_OWN_SEQ)
            base = wal_tid_seq_base(tq);
        base = fr->seq_op == 1 ? base - fr->seq_delta : base + fr->seq_delta;
    } else if (CHK_TID_FLG(tq, WAL_TID_FW_PN) && !CHK_TID_FLG(tq, WAL_TID_RAW)) {
        base = 0;
    }
    (void)flags;
    d->desc[3] = (base + fr->msdu_len + 4u) & WAL_MSDU_DESC_SEQ_MASK;
    if (fr->msdu_flags & WAL_MSDU_F_PN_IDX)
        d->desc[3] |= ((uint32_t)fr->ext_flags & 0x3FFu) << WAL_MSDU_DESC_EXT_SHIFT;
    if (fr->pdev_tid & WAL_ENQ_BUF_B21)
        d->desc[3] |= WAL_MSDU_DESC_B27;
}

/* The callers' invariants of a sendn frame. */
void sendn_checks(const wal_tid *real_tq)
{
    {
        const struct {
            uint32_t tid_num;
        } view = {WAL_TID_NO(real_tq)};
        const auto *tq = &view;
        A_ASSERT(tq->tid_num >= WAL_NON_QOS_TID);
    }
    const wal_tid *tq = real_tq;
    A_ASSERT(!CHK_TID_FLG(tq, WAL_TID_AMPDU_OK));
    const wal_tid *tid_tx = tq;
    if (CHK_TID_FLG(tq, WAL_TID_SENDN_MODE))
        A_ASSERT(tid_tx->sendn_frms_allowed == 0);
}

void trace_enqueue(const wal_peer *peer, const wal_tid *tq, const fr_prm *fr, uint32_t flags)
{
    const uint32_t vdev_id = peer->vdev != nullptr ? peer->vdev->vdev_id : 0xFFu;
    const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id & 3u : 0u;
    uint32_t rec[7] = {};
    rec[0] = (uint32_t)(peer->sw_peer_id & 0xFFu) << 24 | (vdev_id & 0xFFu) << 8 | WAL_TID_NO(tq);
    rec[1] = flags;
    rec[2] = fr->msdu_flags;
    rec[3] = (uint32_t)cmnos_time_ms();
    rec[4] = tq->last_activity_us;
    rec[5] = (uint32_t)(uint16_t)tq->frq.num_mpdus | (uint32_t)tq->num_mpdus_pending << 16;
    rec[6] = fr->msdu_len;
    wlan_dbg_trace_record(WAL_ENQ_LOG_MODULE | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | mac << 28,
                          WAL_ENQ_TRACE_EVENT,
                          1,
                          rec,
                          WAL_ENQ_TRACE_BYTES);
}

void notify_first_frame(wal_peer *peer, const qcache_peer *e, uint32_t tidno)
{
    if (e == nullptr)
        return;
    /* Both records: the event value, then the TID number's byte. */
    const uint32_t tid_word = (uint8_t)tidno;
    kora_rmutex_lock(&peer->lock);
    const uint32_t mask = e->event_mask;
    if (mask & WAL_ENQ_EVT_FIRST) {
        const uint32_t ev[3] = {WAL_ENQ_EVT_FIRST, 0, tid_word};
        wal_peer_notify_event(peer, ev, WAL_ENQ_EVT_FIRST);
    }
    kora_rmutex_unlock(&peer->lock);
    if (mask & WAL_ENQ_EVT_PRESEND) {
        const uint32_t ev[3] = {WAL_ENQ_EVT_PRESEND, 0, tid_word};
        wal_peer_notify_event(peer, ev, WAL_ENQ_EVT_PRESEND);
    }
}

uint32_t ml_links_of(const qcache_peer *e)
{
    if (e == nullptr || !(e->qpeer_flags & QPEER_F_ML_LINK) || e->ml_peer == nullptr)
        return 0;
    return e->ml_peer->id_word & WAL_ML_ID_NUM_LINKS_MASK;
}

}  // namespace

/* ---- the MSDU descriptors --------------------------------------------------------------- */

wal_tid_frame *wal_tx_msdu_desc_get(uint32_t pdev_id, uint32_t pool, uint32_t index)
{
    const int slot = pool_slot(pool);
    if (pdev_id >= WAL_TX_DE_MAX_PDEVS || slot < 0 || index >= WAL_ENQ_POOL_DESCS)
        return nullptr;
    wal_tid_frame *d = &g_desc[pdev_id][slot][index];
    if (pool == WAL_ENQ_POOL_RAW)
        return (d->flags0 & WAL_TID_FRAME_F0_TAKEN) ? d : nullptr;
    return de_desc_of(pdev_id, pool, index) != nullptr ? d : nullptr;
}

void wal_tx_msdu_desc_free(wal_tid_frame *desc)
{
    if (desc == nullptr || !(desc->flags0 & WAL_TID_FRAME_F0_TAKEN))
        return;
    pn_alloc_slot_release(desc);
    desc->flags0 = 0;
    desc->next = nullptr;
    if (desc->pool != WAL_ENQ_POOL_RAW && !is_local_elem(desc))
        wal_tx_de_desc_free(desc->pdev_id, desc->pool, desc->index);
}

uint32_t wal_tx_msdu_complete(wal_tid_frame *desc, uint32_t status)
{
    if (desc == nullptr || !(desc->flags0 & WAL_TID_FRAME_F0_TAKEN) || pool_slot(desc->pool) < 0)
        return WAL_ENQ_E_NONE;
    uint32_t r;
    if (desc->pool == WAL_ENQ_POOL_RAW) {
        uint32_t rel[8] = {};
        rel[2] = status == 0 ? 0u : WAL_TX_DE_REL_DROP;
        r = (desc->buf_addr[0] | desc->buf_addr[1]) != 0
                ? wal_tx_de_fw2wbm_release_ring_enq(desc->pdev_id, desc->buf_addr, rel)
                : WAL_TX_DE_OK;
    } else {
        if (de_desc_of(desc->pdev_id, desc->pool, desc->index) == nullptr)
            return WAL_ENQ_E_NONE;
        r = wal_tx_de_desc_complete(desc->pdev_id, desc->pool, desc->index, status == 0 ? 0u : 1u);
    }
    if (r == WAL_TX_DE_NO_ROOM)
        return WAL_ENQ_KEEP;
    if (r != WAL_TX_DE_OK)
        return WAL_ENQ_E_NONE;
    /* The data engine's descriptor went with the completion. */
    desc->flags0 = 0;
    desc->next = nullptr;
    return WAL_ENQ_OK;
}

void tx_q_enque_tid_release_frames(wal_tid *tq)
{
    if (tq == nullptr)
        return;
    for (wal_tid_frame *list : {tq->frq.head, tq->frq.held_head}) {
        while (list != nullptr) {
            wal_tid_frame *next = list->next;
            wal_tx_de_desc *dd = de_desc_of(list->pdev_id, list->pool, list->index);
            if (dd != nullptr) {
                tx_cong_ctrl_bin_release(
                    tx_cong_ctrl_bin_table(wal_tx_de_pdev_get(list->pdev_id), list->pool), dd->bin, list->pool);
                dd->bin = 15;
            }
            wal_tx_msdu_desc_free(list);
            list = next;
        }
    }
    tq->frq = wal_tid_frq{};
    tq->num_mpdus_pending = 0;
    wal_tid_count_changed(tq);
}

/* ---- the enqueue -------------------------------------------------------------------------- */

wal_tx_flow_q *tx_flow_q_lookup(wal_peer *peer, uint32_t tid, fr_prm *fr)
{
    (void)fr;
    if (peer == nullptr)
        return nullptr;
    wal_tx_flow_q *q = &g_flows[peer->sw_peer_id % 64u][tid % 32u];
    q->sw_peer_id = peer->sw_peer_id;
    q->tid = (uint8_t)tid;
    q->used = 1;
    return q;
}

uint32_t tx_q_enque_frame(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num)
{
    if (fr == nullptr)
        return WAL_ENQ_E_NONE;
    /* Every request counts in its pdev's statistics. */
    tx_q_enque_stats *st = stats_of(fr);
    if (st != nullptr)
        st->calls++;
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    WLAN_LOG(WAL_ENQ_LOG_MODULE,
             WAL_ENQ_LOG_INFO,
             "tx_q_enque tid_num %d, %p, sw_peer_id=0x%x, msdu_flags=0x%x tid_flags=0x%x tid_ext_flags=0x%x, "
             "tid_ext2_flags=0x%x, tid_flush_reason=0x%x",
             tid_num,
             (uint32_t)(uintptr_t)tq,
             peer != nullptr ? peer->sw_peer_id : 0xFFFFu,
             fr->msdu_flags,
             tq != nullptr ? tq->flags : 0u,
             tq != nullptr ? tq->flags2 : 0u,
             tq != nullptr ? (uint32_t)tq->sched_flags : 0u,
             0u);
    if (fr->msdu_flags & WAL_MSDU_F_RAW) {
        if (st != nullptr) {
            st->raw++;
            if (WAL_ENQ_BUF_POOL(fr->pdev_tid) != WAL_ENQ_POOL_RAW)
                st->raw_not_pool16++;
        }
        return _tx_q_enque_tqm(peer, tq, fr, ctx);
    }
    if (peer == nullptr || tq == nullptr) {
        /* A frame with nothing to queue on goes back to its owner rather
         * than being lost; the data engine's call without a frame has no
         * buffer and only gets the answer. */
        if (holds_something(fr)) {
            fr->disposition = WAL_TX_DE_DISP_DISCARD;
            const uint32_t r = discard(peer != nullptr ? peer->vdev : nullptr, fr, 0);
            if (r == WAL_ENQ_KEEP)
                return r;
        }
        return WAL_ENQ_E_NONE;
    }
    if (st != nullptr)
        st->normal++;
    /* A frame the local-frame path hands in (its enqueue flags always
     * carry 0x400) travels with its local frame descriptor, in a buffer
     * of a pool the enqueue keeps no MSDU descriptors for.  Asked to queue
     * it (0x1000), the enqueue puts it on its TID as an element that names
     * the descriptor and the frame's bus address, and it goes to the air
     * through the scheduler like any other frame (a frame whose memory the
     * MAC cannot reach is refused); otherwise the local-frame path gives it
     * to the MAC's hand-off port itself, and it is only counted here. */
    if ((fr->msdu_flags & WAL_MSDU_F_LOCAL) && ((uintptr_t)ctx & WAL_LOCAL_ENQ_F_ALWAYS) &&
        pool_slot(WAL_ENQ_BUF_POOL(fr->pdev_tid)) < 0) {
        if (!((uintptr_t)ctx & WAL_LOCAL_ENQ_F_QUEUE)) {
            if (st != nullptr)
                st->queued++;
            return WAL_ENQ_OK;
        }
        if (!local_frame_bind(peer, fr))
            return WAL_ENQ_E_NONE;
    }
    const uint32_t flags = fr->msdu_flags & (WAL_ENQ_F_OFS_SENDN | WAL_ENQ_F_OFS_LOCAL);
    const uint8_t *data = peer_data(e);
    const bool fw_pn = data != nullptr && (data[WAL_PEER_DATA_SEC_FLAGS_OFF] & 0x40u);
    if (fw_pn && (fr->msdu_flags & WAL_MSDU_F_NEEDS_PN) && !(fr->msdu_flags & WAL_MSDU_F_OWN_SEQ)) {
        if (!CHK_TID_FLG(tq, WAL_TID_FW_PN))
            return pn_alloc(peer, tq, fr, flags);
        fr->msdu_flags |= WAL_MSDU_F_TQM_BYPASS;
        return tx_q_enque_tid(peer, tq, fr, flags);
    }
    if (WAL_TID_NO(tq) == 18 && data != nullptr && (data[WAL_PEER_DATA_MODE_OFF] & 0x40u))
        fr->msdu_flags |= WAL_MSDU_F_TQM_BYPASS;
    return tx_q_enque_tid(peer, tq, fr, flags);
}

bool wal_tx_tid_open_to_sched(const wal_peer *peer, const wal_tid *tq)
{
    if (peer == nullptr || tq == nullptr || tq->tx == nullptr || tq->pause_cnt != 0 || (tq->sched_byte & 0x20u) ||
        CHK_TID_FLG(tq, WAL_TID_SENDN_MODE) || (tq->sched_state & WAL_TID_SS_PAUSED))
        return false;
    /* The pdev's scheduler serves its TIDs once it is attached. */
    if (peer->pdev == nullptr || sched_pdev_ctxt_get(peer->pdev) == nullptr)
        return false;
    /* A vdev that is not up holds its TIDs through a request that may
     * still be on its way to the owner thread; a frame queued before the
     * hold lands would wait for good, so it takes the hand-off port. */
    if (peer->vdev == nullptr || !(peer->vdev->flags & WAL_VDEV_FLAG_UP))
        return false;
    if (wal_tid_tx_pause_is(tq, TX_PAUSE_PAUSED) || wal_tid_tx_pause_is(tq, TX_PAUSE_BLOCKED) ||
        wal_tid_tx_pause_is(tq, TX_PAUSE_SEND_N))
        return false;
    return !wal_ps_ap_peer_dozes(peer);
}

uint32_t tx_q_enque_tid(wal_peer *peer, wal_tid *tq, fr_prm *fr, uint32_t flags)
{
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    const uint32_t tidno = WAL_TID_NO(tq);
    const uint32_t ac = ac_of(tq, tidno);
    g_tx_q_enque_last_tid = tq;
    g_tx_q_enque_last_frame = fr;
    if (!admitted(peer, e, tq, tidno))
        return tid_discard(peer, tq, fr, flags, ac);
    wal_tid_frame *d = desc_take(fr);
    if (d == nullptr) {
        /* The pool id and index come from the frame's buffer word: one
         * that names no descriptor is refused, not trusted. */
        tx_q_enque_stats *st = stats_of(fr);
        if (st != nullptr)
            st->no_desc++;
        cmnos_error_trace_record();
        return tid_discard(peer, tq, fr, flags, ac);
    }
    fill_words(d, fr, flags);
    if (flags & WAL_ENQ_F_SENDN)
        sendn_checks(tq);
    fill_word3(d, tq, fr, flags);
    if (CHK_TID_FLG(tq, WAL_TID_SENDN_MODE))
        d->desc[0] |= WAL_MSDU_F_SENDN;
    const uint64_t now = tsf_of(peer);
    kora_mutex_lock(&tq->mutex);
    _tx_enq_mpdu2frq(peer, tq, &tq->frq, d, fr, flags);
    tq->last_activity_us = (uint32_t)now;
    kora_mutex_unlock(&tq->mutex);
    trace_enqueue(peer, tq, fr, flags);
    notify_first_frame(peer, e, tidno);
    if (!tq->stats_frozen) {
        tq->stat_msdus++;
        tq->stat_bytes += fr->msdu_len;
    }
    /* A multi-link link's frame goes out on its TID's transmit link. */
    if (ml_links_of(e) > 1)
        (void)wal_ml_peer_tid_tx_link(tq);
    /* A frame for a sleeping station waits for its wake or its PS-Poll:
     * the scheduler is not woken for it, whether or not the pause owner
     * has yet set the pause state of a TID this frame made. */
    const bool dozes = wal_ps_ap_peer_dozes(peer);
    if (!CHK_TID_FLG(tq, WAL_TID_SENDN_MODE) && tq->pause_cnt == 0 && !(tq->sched_byte & 0x20u) && !dozes) {
        const sched_trigger_msg t = {peer->sw_peer_id, (uint8_t)tidno, 0, tq, 0};
        sched_algo_send_trigger(tq, &t);
    }
    /* A frame for a sleeping station is announced in the beacon. */
    if (dozes)
        wal_ps_peer_enq_event(peer);
    if ((fr->notify & WAL_ENQ_NOTIFY_MARK) && e != nullptr)
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_ENQ_NOTIFIED, __ATOMIC_SEQ_CST);
    tx_q_enque_stats *st = stats_of(fr);
    if (st != nullptr)
        st->queued++;
    return WAL_ENQ_OK;
}

void _tx_enq_mpdu2frq(wal_peer *peer, wal_tid *tq, wal_tid_frq *frq, wal_tid_frame *desc, fr_prm *fr, uint32_t flags)
{
    desc->next = nullptr;
    if (tq->hold_cnt != 0) {
        desc->next = frq->held_head;
        frq->held_head = desc;
        if (frq->held_tail == nullptr)
            frq->held_tail = desc;
        frq->held_cnt++;
        tx_q_enque_stats *st = stats_of(fr);
        if (st != nullptr)
            st->held++;
        return;
    }
    const uint8_t pad = (uint8_t)(((fr->msdu_len + 3u) & ~3u) - fr->msdu_len);
    if (!(flags & WAL_ENQ_F_SENDN)) {
        if (frq->tail != nullptr)
            frq->tail->next = desc;
        else
            frq->head = desc;
        frq->tail = desc;
        frq->last_desc = desc;
        frq->pad_last = pad;
    } else {
        desc->desc[3] |= WAL_MSDU_DESC_SENDN_MARK;
        wal_tid_frame *prev = nullptr;
        for (wal_tid_frame *n = frq->head; n != nullptr && (n->desc[3] & WAL_MSDU_DESC_SENDN_MARK); n = n->next)
            prev = n;
        wal_tid_frame **link = prev != nullptr ? &prev->next : &frq->head;
        desc->next = *link;
        *link = desc;
        if (desc->next == nullptr)
            frq->tail = desc;
        if (frq->last_desc != nullptr) {
            frq->last_desc = desc;
            frq->pad_last = pad;
        }
    }
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    frq->per_frame = (uint8_t)((fr->msdu_flags & WAL_MSDU_F_NEEDS_PN) ? 1u + ml_links_of(e) : 1u);
    /* The pending count is raised before the frame queue's: the assertion
     * below, and readers on other threads, never see the queue hold more
     * than is pending.  Completions lower it on their own thread, so the
     * change is one atomic step. */
    __atomic_add_fetch(&tq->num_mpdus_pending, (uint16_t)1u, __ATOMIC_SEQ_CST);
    frq->num_mpdus++;
    wal_tid_count_changed(tq);
    frq->bytes += fr->msdu_len;
    __atomic_add_fetch(&tq->sw_count, 1u, __ATOMIC_SEQ_CST);
    if (volatile uint16_t *cf = wal_tid_tidq_flags(tq))
        __atomic_and_fetch(cf, (uint16_t)~WAL_TIDQ_CF_DRAINED, __ATOMIC_SEQ_CST);
    const wal_tid *tid_tx = tq;
    A_ASSERT(TID_NUM_MPDUS_PENDING(tid_tx) >= frq->num_mpdus);
    const uint32_t ac = ac_of(tq, WAL_TID_NO(tq));
    peer->tx_enq_ac[ac]++;
}

uint32_t _tx_q_enque_tqm(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx)
{
    const uint32_t tidno = tq != nullptr ? WAL_TID_NO(tq) : FR_PRM_TID(fr->pdev_tid);
    uint32_t aggr = tq != nullptr && tidno < WAL_NON_QOS_TID && CHK_TID_FLG(tq, WAL_TID_AMPDU_OK) &&
                    !CHK_TID_FLG(tq, WAL_TID_RAW) &&
                    (!(fr->msdu_flags & WAL_MSDU_F_NEEDS_PN) || (fr->desc_idx & (1u << 14)));
    const uint32_t encap = fr->msdu_flags & WAL_MSDU_FLAG_PKT_TYPE_MASK;
    if (tq != nullptr && CHK_TID_FLG(tq, WAL_TID_RAW)) {
        const uint32_t encap_type = encap;
        A_ASSERT(encap_type == WAL_MSDU_FLAG_PKT_TYPE_RAW);
    }
    const qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    const uint8_t *data = peer_data(e);
    uint32_t delta = fr->seq_delta, op = fr->seq_op;
    if ((fr->msdu_flags & WAL_MSDU_F_NEEDS_PN) && data != nullptr) {
        const bool corr = (data[WAL_PEER_DATA_CIPHER_OFF] & 0x80u) || (tq != nullptr && (tq->flags2 & 0x10u));
        const bool keep = (data[WAL_PEER_DATA_SEC_FLAGS_OFF] & 1u) && !(fr->pdev_tid & (1u << 20));
        if (corr && !keep)
            delta = op == 0 ? delta - 4u : delta + 4u;
    }
    if (encap == WAL_MSDU_FLAG_PKT_TYPE_RAW) {
        delta = 0;
        op = 0;
        aggr = 0;
    }
    return wal_tqm_enque_raw(fr, ctx, delta & 0xFFFFu, op, aggr, peer);
}

uint32_t tx_q_discard_frame(wal_vdev *vdev, fr_prm *fr, uint32_t flags)
{
    if (fr == nullptr)
        return 0;
    /* The frame goes back to its owner, or is dropped (see discard). */
    return discard(vdev, fr, flags);
}

/* ---- multi-link TID 31 --------------------------------------------------------------------- */

namespace {

wal_ml_peer *ml_peer_of(const qcache_peer *e)
{
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
}

uint32_t own_chip(void) { return wal_soc_get()->chip_id & 3u; }

uint32_t primary_chip(const wal_ml_peer *ml) { return (ml->id_word >> WAL_ML_ID_PRIMARY_CHIP_SHIFT) & 3u; }

/* The link index of the multi-link peer's valid link on chip, or 4. */
uint32_t link_on_chip(const wal_ml_peer *ml, uint32_t chip)
{
    for (uint32_t i = 0; i < WAL_ML_MAX_LINKS; i++) {
        const uint32_t w = ml->links[i].link_word;
        if ((w & WAL_ML_LINK_VALID) && ((w >> WAL_ML_LINK_CHIP_SHIFT) & 7u) == chip)
            return i;
    }
    return WAL_ML_MAX_LINKS;
}

uint32_t hw_link_of(const wal_ml_peer *ml, uint32_t idx)
{
    return (ml->links[idx].link_word >> WAL_ML_LINK_HW_SHIFT) & 7u;
}

tx_q_enque_stats *served_stats(void)
{
    wal_pdev *p = sched_algo_served_pdev();
    const uint32_t id = p != nullptr ? p->mac_id : 0u;
    return id < WAL_TX_DE_MAX_PDEVS ? &g_stats[id] : nullptr;
}

/* A partner's frame this chip does not enqueue goes back to the sending
 * chip with status 2: the local-frame completion (message 61) of the
 * cookie its descriptor index, chip and buffer id make. */
void ipc_complete_back(const wal_tx_enq_ipc_msg &m, uint32_t status)
{
    if (m.src_link > 5)
        return;
    const uint32_t chip = wal_soc_get()->mlo_link_chip[m.src_link];
    if (chip > 7)
        return;
    const uint32_t cookie = WAL_LOCAL_COOKIE(m.buf_id, chip, WAL_ENQ_BUF_POOL(m.buf_word));
    (void)local_frame_completion_ipc_send(wal_soc_get_pdev(0), chip, cookie, status);
}

constexpr uint32_t k_ipc_buf_word_mask = (0xFFu << 4) | (3u << 12) | (0x1Fu << 15) | (1u << 20);

}  // namespace

void wal_tx_enq_ipc_msg_pack(const wal_tx_enq_ipc_msg *m, uint8_t out[WAL_ENQ_IPC_MSG_BYTES])
{
    memset(out, 0, WAL_ENQ_IPC_MSG_BYTES);
    out[0] = m->type;
    out[1] = m->link_bit;
    out[2] = m->src_link;
    out[3] = m->link_idx;
    out[4] = (uint8_t)m->ml_peer_id;
    out[5] = (uint8_t)(m->ml_peer_id >> 8);
    const uint32_t words[10] = {m->frame[0],
                                m->frame[1],
                                m->frame[2],
                                m->buf_word,
                                m->buf_id,
                                m->paddr_lo,
                                m->paddr_hi,
                                m->len,
                                m->msdu_flags,
                                m->spare};
    for (uint32_t i = 0; i < 10; i++)
        wmi_le32_put(out + 8 + 4 * i, words[i]);
}

void wal_tx_enq_ipc_msg_unpack(const uint8_t in[WAL_ENQ_IPC_MSG_BYTES], wal_tx_enq_ipc_msg *m)
{
    memset(m, 0, sizeof(*m));
    m->type = in[0];
    m->link_bit = in[1];
    m->src_link = in[2];
    m->link_idx = in[3];
    m->ml_peer_id = (uint16_t)(in[4] | in[5] << 8);
    uint32_t *words[10] = {&m->frame[0],
                           &m->frame[1],
                           &m->frame[2],
                           &m->buf_word,
                           &m->buf_id,
                           &m->paddr_lo,
                           &m->paddr_hi,
                           &m->len,
                           &m->msdu_flags,
                           &m->spare};
    for (uint32_t i = 0; i < 10; i++)
        *words[i] = wmi_le32_get(in + 8 + 4 * i);
}

uint32_t tx_q_enque_ipc_relay(uint32_t sw_peer_id, fr_prm *fr, void *ctx)
{
    const qcache_peer *e = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    const wal_ml_peer *ml = ml_peer_of(e);
    if (ml == nullptr)
        return WAL_ENQ_E_NONE;
    const uint32_t to = link_on_chip(ml, primary_chip(ml));
    if (to == WAL_ML_MAX_LINKS)
        return WAL_ENQ_E_NONE;
    const uint32_t from = link_on_chip(ml, own_chip());
    wal_tx_enq_ipc_msg m = {};
    m.type = WAL_ENQ_IPC_MSG_TYPE;
    m.link_bit = (uint8_t)(1u << hw_link_of(ml, to));
    m.src_link = (uint8_t)(from != WAL_ML_MAX_LINKS ? hw_link_of(ml, from) : 0xFFu);
    m.link_idx = (uint8_t)to;
    m.ml_peer_id = (uint16_t)wal_ml_peer_get_ml_id(ml);
    m.frame[0] = (uint32_t)(uintptr_t)ctx;
    m.frame[1] = (uint32_t)(uintptr_t)fr->flow_q;
    m.frame[2] = (uint32_t)fr->frame_control | (uint32_t)fr->disposition << 16;
    m.buf_word = fr->pdev_tid & k_ipc_buf_word_mask;
    m.buf_id = fr->desc_idx & WAL_ENQ_BUF_ID_MASK;
    m.paddr_lo = fr->buf_addr[0];
    m.paddr_hi = fr->buf_addr[1];
    m.len = fr->msdu_len;
    m.msdu_flags = fr->msdu_flags;
    wal_mlo_ipc_msg b = {};
    static_assert(WAL_ENQ_IPC_MSG_BYTES <= sizeof(b.bytes), "message 0x3C fits a message record");
    wal_tx_enq_ipc_msg_pack(&m, b.bytes);
    wal_pdev *pdev = e->peer != nullptr && e->peer->pdev != nullptr ? e->peer->pdev : wal_soc_get_pdev(0);
    if (wal_mlo_ipc_send(wal_mlo_ipc_chan_get(pdev, 3, hw_link_of(ml, to)), &b) != WAL_MLO_IPC_OK)
        return WAL_ENQ_E_NONE;
    tx_q_enque_stats *st = stats_of(fr);
    if (st != nullptr)
        st->ipc_sent++;
    return WAL_ENQ_OK;
}

uint32_t ar_wal_tx_q_enque_ipc_send(wal_peer *peer, wal_tid *tq, fr_prm *fr, void *ctx, uint32_t tid_num)
{
    if (peer == nullptr || fr == nullptr || (peer->flags & WAL_PEER_F_DELETE_IN_PROGRESS))
        return WAL_ENQ_E_NONE;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    const wal_ml_peer *ml = ml_peer_of(e);
    if (tid_num != WAL_ENQ_ML_TID || ml == nullptr)
        return tx_q_enque(peer, tq, fr, ctx, tid_num);
    const bool owner = primary_chip(ml) == own_chip();
    if (owner && tq == nullptr) {
        kora_rmutex_lock(&peer->lock);
        (void)ar_wal_peer_alloc_tid_with_flags(peer, WAL_ENQ_ML_TID, &tq, 0);
        kora_rmutex_unlock(&peer->lock);
    }
    if (cmnos_thread_get_current_id() == WLAN_THREAD_ID_TX_DE) {
        if (owner)
            return tx_q_enque(peer, tq, fr, ctx, tid_num);
        WLAN_LOG(WAL_ENQ_LOG_MODULE,
                 WAL_ENQ_LOG_INFO,
                 "ar_wal_tx_q_enque_ipc_send tid_num %d, tq: %p, info: s%p, chip_id:%d, primary_chip_id:%d\n",
                 tid_num,
                 (uint32_t)(uintptr_t)tq,
                 (uint32_t)(uintptr_t)fr,
                 own_chip(),
                 primary_chip(ml));
        return tx_q_enque_ipc_relay(peer->sw_peer_id, fr, ctx);
    }
    cmnos_thread_blk *de = cmnos_thread_get_by_id(WLAN_THREAD_ID_TX_DE);
    auto *m = de != nullptr ? static_cast<tx_q_enque_relay_msg *>(
                                  cmnos_thread_msg_reserve(de, WAL_ENQ_RELAY_MSG_ID, sizeof(tx_q_enque_relay_msg)))
                            : nullptr;
    if (m == nullptr)
        return WAL_ENQ_E_NONE;
    m->peer = peer;
    m->tq = tq;
    m->fr = *fr;
    m->ctx = ctx;
    m->tid_num = tid_num;
    cmnos_thread_msg_post(de);
    tx_q_enque_stats *st = stats_of(fr);
    if (st != nullptr)
        st->relayed++;
    return WAL_ENQ_OK;
}

void tx_q_enque_relay_hdlr(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    if (payload == nullptr || length < sizeof(tx_q_enque_relay_msg)) {
        cmnos_error_trace_record();
        return;
    }
    tx_q_enque_relay_msg m;
    memcpy(&m, payload, sizeof(m));
    const qcache_peer *e = m.peer != nullptr ? _wal_get_qcache_peer(m.peer->sw_peer_id) : nullptr;
    const wal_ml_peer *ml = ml_peer_of(e);
    const bool owner = ml != nullptr && primary_chip(ml) == own_chip();
    const uint32_t r = owner ? tx_q_enque(m.peer, m.tq, &m.fr, m.ctx, m.tid_num)
                             : ar_wal_tx_q_enque_ipc_send(m.peer, m.tq, &m.fr, m.ctx, m.tid_num);
    if (r == WAL_ENQ_OK)
        return;
    /* The request was refused.  Its sender was told the frame is on its
     * way, so the frame is not given back through the caller: a local frame
     * to be queued on its TID (0x1000) is completed with status 2 here,
     * since nothing else sends it; a local frame the local-frame path hands
     * to the MAC itself stays with that path, whose completion frees it.
     * Anything else (a frame without the local flag, or whose descriptor
     * does not exist) is traced and counted, never completed. */
    tx_q_enque_stats *st = stats_of(&m.fr);
    if (st != nullptr)
        st->relay_refused++;
    wal_pdev *pdev = wal_soc_get_pdev(pdev_of(&m.fr));
    const bool local = (m.fr.msdu_flags & WAL_MSDU_F_LOCAL) != 0;
    const uintptr_t how = (uintptr_t)m.ctx;
    if (local && (how & WAL_LOCAL_ENQ_F_ALWAYS) && !(how & WAL_LOCAL_ENQ_F_QUEUE))
        return;
    lframe_desc *d =
        local && pdev != nullptr
            ? wal_tx_get_lframe_desc(pdev, m.fr.desc_idx & WAL_ENQ_BUF_ID_MASK, WAL_ENQ_BUF_POOL(m.fr.pdev_tid), 0)
            : nullptr;
    if (d == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    local_frame_handle_completion(pdev, nullptr, nullptr, d, 2, nullptr, nullptr, nullptr, 0);
}

void ar_wal_tx_q_enque_ipc_msg_handler(const void *ipc_msg, uint32_t len)
{
    tx_q_enque_stats *st = served_stats();
    if (st != nullptr)
        st->ipc_rx++;
    if (ipc_msg == nullptr || len < WAL_ENQ_IPC_MSG_BYTES) {
        if (st != nullptr)
            st->ipc_dropped++;
        return;
    }
    wal_tx_enq_ipc_msg m;
    wal_tx_enq_ipc_msg_unpack(static_cast<const uint8_t *>(ipc_msg), &m);
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    /* Every field is the partner's: the id and the link are checked before
     * the lookup, and only a local frame of a link on this chip is taken (a
     * raw one only with raw encapsulation, which a raw TID requires). */
    wal_ml_peer *ml = nullptr;
    const bool raw_ok = !(m.msdu_flags & WAL_MSDU_F_RAW) || (m.msdu_flags & WAL_MSDU_FLAG_PKT_TYPE_MASK) == 0;
    if (m.type == WAL_ENQ_IPC_MSG_TYPE && m.ml_peer_id != 0 && m.ml_peer_id < ps->max_ml_peer_id &&
        m.link_idx < WAL_ML_MAX_LINKS && (m.msdu_flags & WAL_MSDU_F_LOCAL) && raw_ok)
        ml = wal_get_ml_peer(m.ml_peer_id);
    const wal_ml_link *link = ml != nullptr ? &ml->links[m.link_idx] : nullptr;
    const bool ours = link != nullptr && (link->link_word & WAL_ML_LINK_VALID) &&
                      ((link->link_word >> WAL_ML_LINK_CHIP_SHIFT) & 7u) == own_chip() &&
                      primary_chip(ml) == own_chip();
    qcache_peer *e = ours ? _wal_get_qcache_peer((sw_peer_id_t)(link->peer_word & 0xFFFFu)) : nullptr;
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    if (peer == nullptr || peer->pdev == nullptr) {
        if (st != nullptr)
            st->ipc_dropped++;
        ipc_complete_back(m, 2);
        return;
    }
    fr_prm fr = {};
    fr.sw_peer_id = peer->sw_peer_id;
    fr.frame_control = (uint16_t)m.frame[2];
    fr.msdu_flags = m.msdu_flags;
    fr.pdev_tid = (m.buf_word & k_ipc_buf_word_mask) | (peer->pdev->mac_id & 0xFu);
    fr.desc_idx = m.buf_id & WAL_ENQ_BUF_ID_MASK;
    fr.buf_addr[0] = m.paddr_lo;
    fr.buf_addr[1] = m.paddr_hi;
    fr.msdu_len = m.len & 0xFFFFu;
    fr.override_lo = fr.override_hi = 0xFFFFFFFFu;
    WLAN_LOG(WAL_ENQ_LOG_MODULE,
             WAL_ENQ_LOG_INFO,
             "tx_enq ar_wal_tx_q_enque_ipc_msg_handler tq: %p, info: s%p, chip_id:%d, primary_chip_id:%d\n",
             0u,
             (uint32_t)(uintptr_t)&fr,
             own_chip(),
             primary_chip(ml));
    if (ar_wal_tx_q_enque_ipc_send(peer, nullptr, &fr, nullptr, WAL_ENQ_ML_TID) != WAL_ENQ_OK) {
        if (st != nullptr)
            st->ipc_dropped++;
        ipc_complete_back(m, 2);
    }
}

/* ---- counters, configuration and records -------------------------------------------------- */

tx_q_enque_stats *tx_q_enque_stats_get(uint32_t pdev_id)
{
    return pdev_id < WAL_TX_DE_MAX_PDEVS ? &g_stats[pdev_id] : nullptr;
}

tx_q_enque_cfg *tx_q_enque_cfg_get(uint32_t pdev_id)
{
    return pdev_id < WAL_TX_DE_MAX_PDEVS ? &g_cfg[pdev_id] : nullptr;
}

void tx_q_enque_state_reset(void)
{
    memset(g_desc, 0, sizeof(g_desc));
    memset(g_local, 0, sizeof(g_local));
    memset(g_stats, 0, sizeof(g_stats));
    for (tx_q_enque_cfg &c : g_cfg)
        c = k_cfg_default;
    g_tx_q_enque_last_tid = nullptr;
    g_tx_q_enque_last_frame = nullptr;
}
