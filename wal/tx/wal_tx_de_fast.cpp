/*
 * The transmit data engine's input path: the ring-2 handler, the peer
 * metadata decode, ar_wal_tx_de_input and the release poster.
 *
 * "WLAN_TX_DE" calls wal_tx_de_input_sig_handler on signal 0.  One run:
 * the ring's interrupt goes off; the room of ring 5 decides whether the
 * engine is short (bit 5) and in its slow mode (bit 2); in slow mode the
 * run only re-evaluates rings 5 and 16, holds the TCL when ring 2 itself
 * is full, and returns 2.  Otherwise it reaps entries one by one (each a
 * short access: open, take, close), at most nine, and returns 0 with the
 * interrupt on again once the ring is empty.  An entry whose settling
 * finds no room in a ring it produces into is given back and read again.
 *
 * The release poster never waits: with no room in ring 16 it returns 8,
 * the entry stays in ring 2 and the engine goes to its slow mode.
 *
 * Every counter update is skipped while the statistics-hold word is set.
 */
#include "wal/wal_tx_de.h"

#include <cstring>

#include "hostif/htt/htt_tgt.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_ast.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_peer_ps.h"
#include "wal/wal_vdev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"
#include "whal/whal_wbm.h"

#define WAL_TX_DE_LOG_MODULE 7u
#define WAL_TX_DE_LOG_ERR 1u
#define WAL_TX_DE_LOG_INFO 2u
/* Latency profile of each ar_wal_tx_de_input call. */
#define PROF_TX_DE_INPUT 10u

namespace {

wal_tx_de_state g_de;
bool g_de_init;
/* Orders the posts into ring 16: the transmit completion posts from its
 * own thread (wal_tx_de_desc_complete). */
kora_rmutex_t g_rel_lock;

#define DE_CNT(expr)                                                                                                   \
    do {                                                                                                               \
        if (g_de.stats_hold == 0)                                                                                      \
            expr;                                                                                                      \
    } while (0)

uint32_t rd16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }

/* Free entries of a ring for its producer. */
uint32_t free_entries(uint32_t ring_no)
{
    whal_sring *r = whal_ring_table_get(ring_no);
    if (r == nullptr || r->entry_size == 0)
        return 0;
    return whal_sring_free_space(ring_no) / 4u / r->entry_size;
}

uint32_t mark(uint32_t pct, uint32_t size) { return pct * size / 100u; }

/* ---- the peer-metadata decode -------------------------------------------------------------- */

struct meta {
    wal_vdev *vdev = nullptr;
    uint32_t sw_peer_id = WAL_SW_PEER_ID_NONE;
    uint32_t aux = 0;
    uint32_t svc = 0xFF;
    uint32_t flags = 0;
    uint32_t extra = 0;
};

/* The vdev at vdev_id in the first pdev whose table holds one. */
wal_vdev *vdev_by_id(uint32_t vdev_id)
{
    const uint32_t n = wal_soc_pdev_count() != 0 ? wal_soc_pdev_count() : 1u;
    for (uint32_t i = 0; i < n; i++) {
        wal_pdev *pdev = wal_soc_get_pdev(i);
        if (pdev == nullptr || pdev->vdev_table == nullptr || vdev_id >= pdev->max_vdevs)
            continue;
        auto *v = static_cast<wal_vdev *>(pdev->vdev_table[vdev_id]);
        if (v != nullptr)
            return v;
    }
    return nullptr;
}

/* The vdev at vdev_id of one pdev; both are the host's, so both are
 * checked. */
wal_vdev *vdev_in_pdev(uint32_t pdev_idx, uint32_t vdev_id)
{
    wal_pdev *pdev = wal_soc_get_pdev(pdev_idx);
    if (pdev == nullptr || pdev->vdev_table == nullptr || vdev_id >= pdev->max_vdevs)
        return nullptr;
    return static_cast<wal_vdev *>(pdev->vdev_table[vdev_id]);
}

/* A live peer's vdev; an id out of range or without a peer gives none. */
wal_vdev *peer_vdev(uint32_t sw_peer_id)
{
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return nullptr;
    return q->peer->vdev;
}

/* The address-search lookup of metadata type 2 and kind 7: false when it
 * fails. */
bool ast_lookup(const uint32_t *e, meta *m)
{
    const uint16_t idx = (uint16_t)rd16(reinterpret_cast<const uint8_t *>(e) + 58);
    wal_ast_handle *h = wal_ast_get_handle(0);
    if (h == nullptr)
        return false;
    if (!wal_ast_entry_valid(h, idx))
        return true;
    wal_peer *peer = nullptr;
    uint32_t fl = 0;
    wal_ast_get_entry_info(h, idx, &peer, &fl);
    if (peer == nullptr)
        return false;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return false;
    m->sw_peer_id = peer->sw_peer_id;
    m->vdev = q->peer->vdev;
    return true;
}

void meta_decode(const uint32_t *e, meta *m)
{
    const uint32_t md = e[2] & 0x1FFFFu;
    const uint32_t kind = (e[2] >> 23) & 0xFu;
    const uint32_t w27_vdev = (e[27] >> 10) & 0xFFu;
    m->flags = 1u << ((e[2] >> 17) & 0x3u);
    if (wal_tx_de_peer_meta_data_version() < 2) {
        if (md & 1u) {
            m->flags |= WAL_TX_DE_IF_VDEV;
            m->vdev = vdev_by_id((md >> 2) & 0xFFu);
            if (md & (1u << 12))
                m->flags |= WAL_TX_DE_IF_PEER;
            m->extra = (md >> 1) & 1u;
        } else if (kind == 7) {
            m->vdev = vdev_by_id(w27_vdev);
            m->flags |= WAL_TX_DE_IF_PEER | WAL_TX_DE_IF_VDEV;
        } else {
            const uint32_t id = (md >> 2) & 0x3FFFu;
            m->sw_peer_id = id;
            if (id != 0) {
                m->vdev = peer_vdev(id);
                if (m->vdev == nullptr)
                    m->sw_peer_id = WAL_SW_PEER_ID_NONE;
            }
            m->flags |= WAL_TX_DE_IF_PEER;
            m->extra = (md >> 1) & 1u;
        }
        return;
    }
    switch (md & 3u) {
    case 1:
        m->vdev = vdev_by_id((md >> 3) & 0xFFu);
        m->flags |= WAL_TX_DE_IF_VDEV;
        if (md & (1u << 13))
            m->flags |= WAL_TX_DE_IF_PEER;
        m->extra = (md >> 2) & 1u;
        return;
    case 3:
        if (e[27] & (1u << 17)) {
            uint32_t sel = (e[14] >> 14) & 3u;
            m->vdev = vdev_in_pdev(sel == 3 ? 0u : sel, w27_vdev ^ 0x80u);
        }
        m->aux = (md >> 3) & 0xFFFu;
        if (md & (1u << 2))
            m->flags |= WAL_TX_DE_IF_PEER;
        m->extra = (md >> 15) & 1u;
        return;
    case 2:
        if (ast_lookup(e, m)) {
            m->flags |= WAL_TX_DE_IF_PEER;
            m->extra = (md >> 2) & 1u;
        }
        return;
    default: break;
    }
    if (kind == 7) {
        if (reinterpret_cast<const uint8_t *>(e)[57] & 4u) {
            (void)ast_lookup(e, m);
        } else {
            m->vdev = vdev_by_id(w27_vdev);
            m->flags |= WAL_TX_DE_IF_PEER | WAL_TX_DE_IF_VDEV;
        }
        return;
    }
    const uint32_t id = (md >> 3) & 0x1FFFu;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
    if (q != nullptr && !(q->qpeer_flags & QPEER_F_DELETING) && q->peer != nullptr) {
        m->vdev = q->peer->vdev;
        m->sw_peer_id = id;
    }
    m->flags |= WAL_TX_DE_IF_PEER;
    m->extra = (md >> 2) & 1u;
}

/* ---- dummy frames ------------------------------------------------------------------------------ */

/* The engine's own frames carry its dummy buffer plus 64. */
bool is_dummy(const uint32_t *e)
{
    const uint64_t a = g_de.dummy_phys + 64u;
    return g_de.dummy_check && e[0] == (uint32_t)a && (e[1] & 0xFFu) == (uint32_t)((a >> 32) & 0xFFu);
}

void dummy_frame(const uint32_t *e)
{
    const uint32_t kind = e[1] >> 28;
    if (kind == 15) {
        wal_tx_de_wdog_stop();
        wal_tx_de_wdog_start(0);
        DE_CNT(g_de.cnt.dummy_probe++);
    } else if (kind == 6) {
        cmnos_error_trace_record();
        const uint32_t id = (e[1] >> 12) & 0x1FFFu;
        wal_peer *peer = nullptr;
        if (id != 0) {
            qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)id);
            peer = q != nullptr ? q->peer : nullptr;
        }
        wal_peer_queue_dummy_frame_into_tcl(peer, 6);
        DE_CNT(g_de.cnt.dummy_peer++);
    } else {
        cmnos_error_trace_record();
        DE_CNT(g_de.cnt.dummy_other++);
    }
}

/* Slow mode after an entry: the TCL is held when ring 2 is full. */
void enter_slow_mode(void)
{
    g_de.ring_flags |= WAL_TX_DE_RF_HOLD;
    if (free_entries(WAL_TX_DE_RING_TCL2FW) < mark(g_de.cfg.low_pct, WAL_TX_DE_TCL2FW_MARK_BASE))
        whal_tcl_hold(1);
}

/* The pdev id of a vdev, 255 for none. */
uint32_t vdev_pdev_id(const wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->pdev == nullptr)
        return 255;
    return vdev->pdev->mac_id;
}

}  // namespace

/* ---- state --------------------------------------------------------------------------------------- */

void wal_tx_de_reset(void)
{
    memset(static_cast<void *>(&g_de), 0, sizeof(g_de));
    g_de.cfg = {10, 30, 1024, 32};
    g_de.cc_idle_us = 100000;
    g_de.leak.threshold = WAL_TX_DE_LEAK_THRESHOLD;
    for (wal_tx_de_pdev &p : g_de.pdev)
        for (uint32_t i = 0; i < 2; i++)
            p.lat_min_ms[i] = WAL_TX_DE_LAT_MIN_START_MS;
    if (!g_de_init)
        kora_rmutex_init(&g_rel_lock);
    g_de_init = true;
}

wal_tx_de_state *wal_tx_de_get(void)
{
    if (!g_de_init)
        wal_tx_de_reset();
    return &g_de;
}

wal_tx_de_pdev *wal_tx_de_pdev_get(uint32_t pdev_id)
{
    if (!g_de_init)
        wal_tx_de_reset();
    return pdev_id < WAL_TX_DE_MAX_PDEVS ? &g_de.pdev[pdev_id] : nullptr;
}

uint8_t wal_tx_de_peer_meta_data_version(void)
{
    const uint8_t v = htt_tgt_version_value();
    return (v == 2 || v == 21) ? v : (uint8_t)1;
}

void wal_tx_de_discard_log(uint32_t pdev_id, uint32_t code)
{
    WLAN_LOG(WAL_TX_DE_LOG_MODULE, WAL_TX_DE_LOG_ERR, "WAL DBG TX DE DISCARD ERROR_CODE=%d", code);
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p != nullptr && code < 16)
        DE_CNT(p->cnt.release[code]++);
}

uint32_t wal_tx_de_desc_alloc(uint32_t pdev_id, uint32_t kind)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p == nullptr || (kind != WAL_TX_DE_QKIND_FW_PATH && kind != WAL_TX_DE_QKIND_FW))
        return WAL_TX_DE_NO_DESC;
    wal_tx_de_desc *pool = p->desc[kind - WAL_TX_DE_QKIND_FW_PATH];
    for (uint32_t i = 0; i < WAL_TX_DE_DESCS; i++) {
        if (!pool[i].in_use) {
            pool[i] = wal_tx_de_desc{};
            pool[i].in_use = 1;
            pool[i].kind = (uint8_t)kind;
            pool[i].alloc_ms = (uint32_t)cmnos_time_ms();
            DE_CNT(p->desc_taken++);
            return i;
        }
    }
    return WAL_TX_DE_NO_DESC;
}

void wal_tx_de_desc_free(uint32_t pdev_id, uint32_t kind, uint32_t idx)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p == nullptr || (kind != WAL_TX_DE_QKIND_FW_PATH && kind != WAL_TX_DE_QKIND_FW) || idx >= WAL_TX_DE_DESCS)
        return;
    const uint32_t k = kind - WAL_TX_DE_QKIND_FW_PATH;
    wal_tx_de_desc *d = &p->desc[k][idx];
    if (!d->in_use)
        return;
    if (p->cc[k] != nullptr)
        wal_cc_bin_release(p->cc[k], d->bin);
    d->in_use = 0;
}

/* ---- the release poster ------------------------------------------------------------------------- */

uint32_t wal_tx_de_fw2wbm_release_ring_enq(uint32_t pdev_id, const uint32_t *buf_addr, uint32_t *rel)
{
    (void)pdev_id;
    /* Ring 13's room matters only when ring 16 is under its low-water mark. */
    const uint32_t n16 = free_entries(WAL_TX_DE_RING_FW2WBM);
    if (n16 == 0) {
        DE_CNT(g_de.cnt.release_no_room++);
        return WAL_TX_DE_NO_ROOM;
    }
    if (n16 < mark(g_de.cfg.low_pct, g_de.cfg.fw2wbm_entries) &&
        free_entries(WAL_TX_DE_RING_WBM2FW) > mark(g_de.cfg.low_pct, g_de.cfg.wbm2fw_entries)) {
        DE_CNT(g_de.cnt.release_no_room++);
        return WAL_TX_DE_NO_ROOM;
    }
    kora_rmutex_lock(&g_rel_lock);
    auto *slot = static_cast<uint32_t *>(whal_wbm_alloc_entry());
    if (slot == nullptr) {
        kora_rmutex_unlock(&g_rel_lock);
        DE_CNT(g_de.cnt.release_no_room++);
        return WAL_TX_DE_NO_ROOM;
    }
    rel[WBM_REL_SRC_WORD] = (rel[WBM_REL_SRC_WORD] & ~WBM_REL_POST_CLEAR_MASK) | WBM_REL_SRC_FW << WBM_REL_SRC_SHIFT;
    rel[0] = buf_addr[0];
    rel[1] = buf_addr[1];
    memcpy(slot, rel, 32);
    whal_wbm_post_entry(slot);
    kora_rmutex_unlock(&g_rel_lock);
    return WAL_TX_DE_OK;
}

uint32_t wal_tx_de_msdu_free(const uint32_t *entry)
{
    const bool host_buf = ((entry[18] >> 22) & 3u) == 1u;
    if (host_buf || !(entry[27] & (1u << 23))) {
        uint32_t rel[8] = {};
        rel[WBM_REL_SRC_WORD] = WAL_TX_DE_REL_DROP;
        return wal_tx_de_fw2wbm_release_ring_enq(255, entry, rel);
    }
    DE_CNT(g_de.cnt.fw_owned_release++);
    return WAL_TX_DE_OK;
}

/* ---- ar_wal_tx_de_input ------------------------------------------------------------------------- */

namespace {

/* Hands fr on to the enqueue's discard. */
uint32_t do_discard(wal_tx_de_frame *f, fr_prm *fr)
{
    fr->disposition = WAL_TX_DE_DISP_DISCARD;
    fr->reason = (uint16_t)f->reason;
    g_de.last_fr_prm = *fr;
    const uint32_t ret = tx_q_discard(f->vdev, fr, f->flags);
    if (ret == WAL_TX_DE_NO_ROOM)
        return ret;
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(FR_PRM_PDEV(fr->pdev_tid));
    if (p != nullptr)
        DE_CNT(p->cnt.enq_discard++);
    if (f->ethertype == 0x888Eu || f->ethertype == 0x88B4u) {
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_ERR,
                 "security: WAL_DBGID_TX_EAPOL_PKT lookup failed: enq_discard ret:%d, reason %d",
                 ret,
                 f->reason);
        if (g_de.sec_debug)
            cmnos_error_trace_record();
    }
    return ret;
}

uint32_t do_exception(wal_tx_de_frame *f, fr_prm *fr)
{
    fr->disposition = WAL_TX_DE_DISP_EXCEPTION;
    fr->reason = (uint16_t)f->reason;
    g_de.last_fr_prm = *fr;
    uint32_t rel[8] = {};
    rel[WBM_REL_SRC_WORD] = WAL_TX_DE_REL_EXCEPTION;
    rel[WBM_REL_CODE_WORD] = f->reason;
    const uint32_t *e = f->entry;
    if (((e[2] >> 23) & 0xFu) == 7 && (reinterpret_cast<const uint8_t *>(e)[57] & 4u)) {
        rel[WBM_REL_CODE_WORD] = WAL_TX_DE_EXC_MLO;
        rel[WBM_REL_META_WORD] = e[23];
        rel[WBM_REL_PEER_WORD] = wbm_rel_place(f->sw_peer_id, WBM_REL_PEER_ID_SHIFT, WBM_REL_PEER_ID_WIDTH) |
                                 wbm_rel_place(f->tid, WBM_REL_PEER_TID_SHIFT, WBM_REL_PEER_TID_WIDTH);
        rel[WBM_REL_LINK_WORD] = (e[14] >> 14) & 3u;
    }
    const uint32_t ret = wal_tx_de_fw2wbm_release_ring_enq(FR_PRM_PDEV(fr->pdev_tid), e, rel);
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(FR_PRM_PDEV(fr->pdev_tid));
    if (ret == WAL_TX_DE_OK && p != nullptr)
        DE_CNT(p->cnt.exceptions++);
    return ret;
}

/* Kind 4 and 5: congestion step and firmware descriptor.  0 when the
 * frame goes on to the enqueue, else the input's result (the frame was
 * released). */
uint32_t fw_descriptor(wal_tx_de_frame *f, fr_prm *fr, uint32_t *done)
{
    const uint32_t pdev_id = FR_PRM_PDEV(fr->pdev_tid);
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    const uint32_t k = f->qkind - WAL_TX_DE_QKIND_FW_PATH;
    uint32_t bin = 0;
    *done = 1;
    if (p != nullptr && p->cc[k] != nullptr && p->cc[k]->num_bins != 0 &&
        tx_cong_ctrl(p->cc[k], f->vdev, f->flags, &bin) != 0) {
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_INFO,
                 "CONG_CTRL_%02x(01=ALLOC,02=FREE,03=DROP,04=DISC): sw_pid:%d tid_num:%d buf_id:%d desc_id:%d "
                 "bin_idx:%d cur:%d",
                 3,
                 f->sw_peer_id,
                 f->tid,
                 f->qkind,
                 WAL_TX_DE_NO_DESC,
                 bin,
                 0);
        const uint32_t r = wal_tx_de_msdu_free(f->entry);
        wal_tx_de_discard_log(pdev_id, WAL_TX_DE_ERR_CONGESTION);
        DE_CNT(f->qkind == WAL_TX_DE_QKIND_FW_PATH ? g_de.cnt.drops_kind4++ : g_de.cnt.drops_other++);
        return r;
    }
    const uint32_t idx = wal_tx_de_desc_alloc(pdev_id, f->qkind);
    if (idx == WAL_TX_DE_NO_DESC) {
        /* An empty pool drops the frame as congestion does. */
        if (p != nullptr && p->cc[k] != nullptr && p->cc[k]->num_bins != 0)
            wal_cc_bin_release(p->cc[k], bin);
        const uint32_t r = wal_tx_de_msdu_free(f->entry);
        wal_tx_de_discard_log(pdev_id, WAL_TX_DE_ERR_CONGESTION);
        DE_CNT(g_de.cnt.no_desc++);
        return r;
    }
    wal_tx_de_desc *d = &p->desc[k][idx];
    d->tid = (uint8_t)f->tid;
    d->sw_peer_id = (uint16_t)f->sw_peer_id;
    d->buf_addr[0] = fr->buf_addr[0];
    d->buf_addr[1] = fr->buf_addr[1];
    d->buf_ts = fr->buf_ts;
    d->msdu_flags = fr->msdu_flags;
    d->host_field9 = fr->host_field9;
    d->bin = bin;
    d->msdu_len = fr->msdu_len;
    fr->desc_idx = idx;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "CONG_CTRL_%02x(01=ALLOC,02=FREE,03=DROP,04=DISC): sw_pid:%d tid_num:%d buf_id:%d desc_id:%d "
             "bin_idx:%d cur:%d",
             1,
             f->sw_peer_id,
             f->tid,
             f->qkind,
             idx,
             bin,
             0);
    *done = 0;
    return 0;
}

/* The TID context of a frame: the peer's TID of the frame's TID, or TID
 * 16 for a peer without QoS (a QoS TID is never made for it), created when
 * the peer has none yet; null when it cannot be made. */
wal_tid *tid_context(const wal_tx_de_frame *f)
{
    const bool qos = f->qpeer != nullptr && (f->qpeer->type_flags & QPEER_T_QOS);
    const uint32_t tidno = !qos && WAL_IS_TID_QOS_DATA(f->tid & 0x1Fu) ? WAL_NON_QOS_TID : f->tid & 0x1Fu;
    wal_tid *tq = wal_peer_get_tid(f->peer, tidno);
    if (tq == nullptr && ar_wal_peer_alloc_tid_with_flags(f->peer, tidno, &tq, 0) != WAL_TID_ALLOC_OK)
        tq = nullptr;
    return tq;
}

/* With the debug switch on, the two statistics lines of a pdev after an
 * enqueue of a frame that asked for the firmware path: the enqueues
 * through the TQM and through firmware descriptors, the discards, and the
 * completions through the TQM, the transmit completion and reinjection. */
void enq_stats_log(uint32_t pdev_id, const wal_tx_de_pdev *p)
{
    const uint32_t enq_bypass = p->desc_taken, enq_tqm = p->cnt.enq > enq_bypass ? p->cnt.enq - enq_bypass : 0u;
    const uint32_t compl_tqm = p->compl_from_wbm, compl_bypass = p->dbg_compl_bypass, reinject = p->cnt.exceptions;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE enq from_host: pdev=%d, tot_enq=%d, tot_compl=%d, tot_wbm2sw=%d",
             pdev_id,
             enq_tqm + enq_bypass,
             compl_tqm + compl_bypass + reinject,
             p->dbg_wbm2sw);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE enq from_host: enq_tqm/bypass=%d/%d, enq_disc=%d, compl_tqm/bypass/reinject=%d/%d/%d",
             enq_tqm,
             enq_bypass,
             p->cnt.enq_discard,
             compl_tqm,
             compl_bypass,
             reinject);
}

uint32_t do_enqueue(wal_tx_de_frame *f, fr_prm *fr)
{
    fr->disposition = WAL_TX_DE_DISP_ENQ;
    const uint32_t pdev_id = FR_PRM_PDEV(fr->pdev_tid);
    fr->pdev_tid = FR_PRM_PDEV_TID(pdev_id, f->tid, f->qkind);
    fr->desc_idx = WAL_TX_DE_NO_DESC;
    if (f->qkind != WAL_TX_DE_QKIND_TQM) {
        uint32_t done = 0;
        const uint32_t r = fw_descriptor(f, fr, &done);
        if (done)
            return r;
    }
    fr->flow_q = tx_flow_q_lookup(f->peer, f->tid, fr);
    A_ASSERT(fr->flow_q != nullptr);
    A_ASSERT(fr->flow_q->sw_peer_id == f->peer->sw_peer_id);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE enq: sw_peer_id|tid=0x%08x fc|type=0x%08x msdu_flags=0x%x len=%d id=0x%x svc_class_id=%d "
             "buf_ts=0x%x svc_ts",
             f->sw_peer_id << 16 | f->tid,
             f->ethertype,
             fr->msdu_flags,
             fr->msdu_len,
             fr->desc_idx,
             0xFF,
             fr->buf_ts);
    g_de.last_fr_prm = *fr;
    const uint32_t ret = tx_q_enque(f->peer, tid_context(f), fr, f->vdev, f->host_tid);
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (ret != WAL_TX_DE_NO_ROOM && p != nullptr)
        DE_CNT(p->cnt.enq++);
    if (f->flags & 1u)
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_INFO,
                 "security: WAL_DBGID_TX_EAPOL_PKT DE enq: sw_peer_id:%d peer_flags:0x%x tid:%d tid_flags:0x%x "
                 "is_rc4:%d, fc:0x%x msdu_flags:0x%x len:%d enq_status:%d",
                 f->sw_peer_id,
                 f->qpeer != nullptr ? f->qpeer->qpeer_flags : 0u,
                 f->tid,
                 0,
                 0,
                 f->ethertype,
                 fr->msdu_flags,
                 fr->msdu_len,
                 ret);
    if (fr->msdu_flags & WAL_TX_DE_MF_TQM_WATCH) {
        const uint32_t n5 = free_entries(WAL_TX_DE_RING_FW2TQM);
        g_de.fw2tqm_free = n5;
        if (n5 < mark(g_de.cfg.low_pct, WAL_TX_DE_FW2TQM_MARK_BASE))
            g_de.ring_flags |= WAL_TX_DE_RF_TQM_SHORT;
    }
    if (p != nullptr && g_de.de_debug && f->qkind == WAL_TX_DE_QKIND_FW_PATH)
        enq_stats_log(pdev_id, p);
    return ret;
}

}  // namespace

uint32_t ar_wal_tx_de_input(wal_vdev *vdev, const uint8_t *frame, const uint32_t *buf_addr, uint32_t msdu_len,
                            uint32_t host_tid, uint32_t flags, uint32_t sw_peer_id, uint32_t aux_id,
                            const uint32_t *entry, uint32_t extra_flag, uint32_t service_class)
{
    (void)aux_id;
    fr_prm fr = {};
    fr.msdu_flags = 0x4000u;
    if (vdev == nullptr && frame == nullptr && buf_addr == nullptr && entry == nullptr) {
        g_de.last_fr_prm = fr;
        return tx_q_enque(nullptr, nullptr, &fr, nullptr, 0);
    }
    if (entry == nullptr)
        return WAL_TX_DE_OK;
    if (vdev == nullptr) {
        const uint32_t r = wal_tx_de_msdu_free(entry);
        if (r != WAL_TX_DE_NO_ROOM)
            DE_CNT(g_de.cnt.no_vdev++);
        wal_tx_de_discard_log(255, WAL_TX_DE_ERR_NO_VDEV);
        return r;
    }
    fr.msdu_flags = 0;
    fr.sw_peer_id = (uint16_t)sw_peer_id;
    fr.buf_addr[0] = entry[0];
    fr.buf_addr[1] = entry[1];
    fr.buf_ts = entry[26] & 0x7FFFFu;
    fr.msdu_len = msdu_len;
    fr.host_tid = (uint8_t)host_tid;
    fr.input_flags = (uint16_t)flags;
    fr.svc_class = (uint8_t)service_class;
    fr.override_lo = fr.override_hi = 0xFFFFFFFFu;
    fr.pdev_tid = FR_PRM_PDEV_TID(vdev_pdev_id(vdev), host_tid, WAL_TX_DE_QKIND_TQM);

    wal_tx_de_frame f = {};
    f.vdev = vdev;
    f.frame = frame;
    f.copy_len = msdu_len < WAL_TX_DE_FRAME_COPY_BYTES ? msdu_len : WAL_TX_DE_FRAME_COPY_BYTES;
    f.entry = entry;
    f.flags = flags;
    f.sw_peer_id = sw_peer_id;
    f.extra_flag = extra_flag;
    f.host_tid = host_tid;
    tx_de_input_tx_classify(&f, &fr);
    fr.input_flags = (uint16_t)f.flags;
    fr.sw_peer_id = (uint16_t)f.sw_peer_id;
    switch (f.verdict) {
    case WAL_TX_DE_V_RELEASE: {
        if (f.reason == WAL_TX_DE_ERR_LINK)
            fr.disposition = WAL_TX_DE_DISP_PEER_MISMATCH;
        g_de.last_fr_prm = fr;
        const uint32_t r = wal_tx_de_msdu_free(entry);
        wal_tx_de_discard_log(vdev_pdev_id(vdev), f.reason);
        return r;
    }
    case WAL_TX_DE_V_EXCEPTION: return do_exception(&f, &fr);
    case WAL_TX_DE_V_DISCARD: return do_discard(&f, &fr);
    default: return do_enqueue(&f, &fr);
    }
}

/* ---- the ring handler ------------------------------------------------------------------------------- */

uint32_t wal_tx_de_input_sig_handler(void *soc_ptr) { return wal_tx_de_tcl2fw_handler(soc_ptr); }

uint32_t wal_tx_de_tcl2fw_handler(void *soc)
{
    (void)soc;
    if (!g_de_init)
        wal_tx_de_reset();
    whal_sring *r2 = whal_ring_table_get(WAL_TX_DE_RING_TCL2FW);
    /* Before the ring set-up there is nothing to reap and no room to wait for. */
    if (r2 == nullptr || r2->base == 0)
        return WAL_TX_DE_OK;
    whal_sring_irq_enable(r2, 0);
    const uint32_t tqm_low = mark(g_de.cfg.low_pct, WAL_TX_DE_FW2TQM_MARK_BASE);
    const uint32_t tqm_high = mark(g_de.cfg.high_pct, WAL_TX_DE_FW2TQM_MARK_BASE);
    const uint32_t n5 = free_entries(WAL_TX_DE_RING_FW2TQM);
    g_de.fw2tqm_free = n5;
    if (!(g_de.ring_flags & WAL_TX_DE_RF_TQM_SHORT) && n5 < tqm_low) {
        g_de.ring_flags |= WAL_TX_DE_RF_TQM_SHORT | WAL_TX_DE_RF_HOLD;
    } else if ((g_de.ring_flags & WAL_TX_DE_RF_TQM_SHORT) && n5 > tqm_high) {
        g_de.ring_flags &= ~WAL_TX_DE_RF_TQM_SHORT;
        DE_CNT(g_de.cnt.tqm_room_recovered++);
    }
    if (g_de.ring_flags & WAL_TX_DE_RF_HOLD) {
        const uint32_t n16 = free_entries(WAL_TX_DE_RING_FW2WBM);
        if (n16 < mark(g_de.cfg.low_pct, g_de.cfg.fw2wbm_entries) || n5 < tqm_low) {
            if (free_entries(WAL_TX_DE_RING_TCL2FW) < mark(g_de.cfg.low_pct, WAL_TX_DE_TCL2FW_MARK_BASE))
                whal_tcl_hold(1);
            return WAL_TX_DE_MORE;
        }
        if (!(n16 > mark(g_de.cfg.high_pct, g_de.cfg.fw2wbm_entries) && n5 > tqm_high))
            return WAL_TX_DE_MORE;
        g_de.ring_flags &= ~WAL_TX_DE_RF_HOLD;
        DE_CNT(g_de.cnt.hold_released++);
        whal_tcl_hold(0);
    }
    uint32_t processed = 0;
    for (;;) {
        const auto *e = static_cast<const uint32_t *>(whal_sring_reap_next(WAL_TX_DE_RING_TCL2FW));
        if (e == nullptr) {
            whal_sring_irq_enable(r2, 1);
            return WAL_TX_DE_OK;
        }
        g_de.last_entry = e;
        g_de.last_kind = (e[2] >> 23) & 0xFu;
        DE_CNT(g_de.cnt.reaped++);
        if (is_dummy(e)) {
            dummy_frame(e);
            whal_sring_access_end(WAL_TX_DE_RING_TCL2FW, 1);
            continue;
        }
        meta m;
        meta_decode(e, &m);
        latency_profile_enter(PROF_TX_DE_INPUT);
        const uint32_t ret = ar_wal_tx_de_input(m.vdev,
                                                reinterpret_cast<const uint8_t *>(e) + WAL_TX_DE_FRAME_OFFSET,
                                                e,
                                                (e[25] >> 9) & 0xFFFFu,
                                                (e[2] >> 27) & 0xFu,
                                                m.flags | WAL_TX_DE_IF_RING,
                                                m.sw_peer_id,
                                                m.aux,
                                                e,
                                                m.extra,
                                                m.svc);
        latency_profile_exit(PROF_TX_DE_INPUT);
        if ((g_de.ring_flags & WAL_TX_DE_RF_TQM_SHORT) || ret == WAL_TX_DE_NO_ROOM) {
            enter_slow_mode();
            whal_sring_access_end(WAL_TX_DE_RING_TCL2FW, ret == WAL_TX_DE_NO_ROOM ? 0u : 1u);
            return WAL_TX_DE_MORE;
        }
        DE_CNT(g_de.cnt.processed++);
        g_de.last_kind = 0;
        whal_sring_access_end(WAL_TX_DE_RING_TCL2FW, 1);
        if (++processed == WAL_TX_DE_RUN_BUDGET)
            return WAL_TX_DE_MORE;
    }
}

/* ---- buffers the WBM hands back: ring 13 ------------------------------------------------------------ */

/*
 * "WLAN_TX_DE" runs wal_tx_de_wbm2fw_handler on signal 3 (MAC interrupt 21)
 * and from the watchdog timer.  Each entry is looked at in place and
 * consumed only once it is handled; an entry whose completion finds no
 * room in ring 16 stays, the handler holds (ring flag bit 13) and the same
 * entry is read again on a later run, so that no completion is lost or
 * made twice.  Every field of an entry is the hardware's: a kind, cookie,
 * link id, peer or TID that names nothing ends in an error trace and the
 * entry is consumed.
 */

#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_allocram.h"
#include "wal/wal_local_frames.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_send.h"

namespace {

constexpr uint32_t k_wbm_entry_bytes = 32;
constexpr uint32_t k_invalid_msdu_tries = 40;
constexpr uint32_t k_invalid_msdu_retry_us = 100;

/* The pdev of a hardware link id; null for a link id that names none. */
wal_pdev *link_pdev(uint32_t link)
{
    if (link >= WAL_TX_DE_MAX_PDEVS)
        return nullptr;
    return wal_soc_get_pdev(link);
}

void bad_entry(void)
{
    cmnos_error_trace_record();
    DE_CNT(g_de.cnt.bad_entries++);
}

/* WBM's reason in word 2 as the host's action: 0 stays none, 2 stays
 * returned, any other reason a drop. */
uint32_t host_release_reason(uint32_t w2)
{
    const uint32_t reason = wbm_rel_field(w2, WBM_REL_REASON_SHIFT, WBM_REL_REASON_WIDTH);
    const uint32_t action = reason == 0                         ? WBM_REL_ACTION_NONE
                            : reason == WBM_REL_ACTION_RETURNED ? WBM_REL_ACTION_RETURNED
                                                                : WBM_REL_ACTION_DROP;
    return (w2 & ~wbm_rel_place(~0u, WBM_REL_REASON_SHIFT, WBM_REL_REASON_WIDTH)) |
           wbm_rel_place(action, WBM_REL_ACTION_SHIFT, WBM_REL_ACTION_WIDTH);
}

/* An invalid MSDU: the TQM found a frame of a TID it no longer knows. */
uint32_t invalid_msdu(const uint32_t *e)
{
    const uint32_t sw_peer_id =
        wbm_rel_field(e[WBM_REL_SRC_PEER_WORD], WBM_REL_SRC_PEER_ID_SHIFT, WBM_REL_SRC_PEER_ID_WIDTH);
    const uint32_t tid = wbm_rel_field(e[WBM_REL_SRC_PEER_WORD], WBM_REL_SRC_TID_SHIFT, WBM_REL_SRC_TID_WIDTH);
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)sw_peer_id);
    if (q == nullptr) {
        /* No peer of that id: nothing is the firmware's to release. */
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    const uint32_t tidbit = 1u << tid;
    const bool deleting = (q->qpeer_flags & QPEER_F_DELETING) != 0;
    const bool own = (q->tid_created_tidmask & tidbit) != 0;
    const bool wal_own = q->peer != nullptr && !(q->peer->deleted_tidmask & tidbit) && wal_peer_get_tid(q->peer, tid);
    if (!deleting && !own && !wal_own) {
        DE_CNT(g_de.cnt.invalid_msdu_dropped++);
        return WAL_TX_DE_OK;
    }
    uint32_t rel[8] = {e[0], e[1], 0x6000u, 0, 0, 0, 0, 0};
    const uint64_t addr_rbm = (uint64_t)e[0] | (uint64_t)(e[1] & 0xFFu) << 32 | (uint64_t)WAL_TX_DE_WBM_RBM(e) << 40;
    if (g_de.fw_buf_pattern != 0 && addr_rbm == g_de.fw_buf_pattern) {
        WLAN_LOG(WAL_TX_DE_LOG_MODULE, WAL_TX_DE_LOG_INFO, "invalid_msdu - about to free to FW");
        /* The firmware's own buffer: completed as the kind its cookie names. */
        return wal_tx_de_wbm_complete_handler(rel) == WAL_TX_DE_NO_ROOM ? WAL_TX_DE_NO_ROOM : WAL_TX_DE_OK;
    }
    WLAN_LOG(WAL_TX_DE_LOG_MODULE, WAL_TX_DE_LOG_INFO, "invalid_msdu - about to free to host");
    kora_rmutex_lock(&g_rel_lock);
    void *slot = nullptr;
    for (uint32_t i = 0; i < k_invalid_msdu_tries && slot == nullptr; i++) {
        slot = whal_wbm_alloc_entry();
        if (slot == nullptr)
            kora_busywait_us(k_invalid_msdu_retry_us);
    }
    if (slot != nullptr) {
        memcpy(slot, rel, sizeof(rel));
        whal_wbm_post_entry(slot);
    }
    kora_rmutex_unlock(&g_rel_lock);
    /* Ring 16 stayed full: the entry stays and the handler holds. */
    if (slot == nullptr)
        return WAL_TX_DE_NO_ROOM;
    wal_pdev *pdev = q->peer != nullptr ? q->peer->pdev : nullptr;
    wal_tx_de_pdev *p = pdev != nullptr ? wal_tx_de_pdev_get(pdev->mac_id) : nullptr;
    if (p != nullptr)
        DE_CNT(p->invalid_msdu++);
    if (p != nullptr && g_de.de_debug && WAL_TX_DE_WBM_RBM(e) == 4 && (e[1] >> 29) == 2)
        DE_CNT(p->dbg_wbm2sw++);
    DE_CNT(g_de.cnt.invalid_msdu_released++);
    return WAL_TX_DE_OK;
}

void rxdma_leak(const uint32_t *e)
{
    wal_tx_de_leak_rec *l = &g_de.leak;
    l->count++;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    l->times_ms[l->count % WAL_TX_DE_LEAK_TIMES] = now;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_ERR,
             "RXDMA buffer leak :  Count : %d  current_time_stamp_in_ms : %u sw_buffer_cookie : %x",
             l->count,
             now,
             e[1] >> 12);
    if (l->threshold != 0 && l->count >= l->threshold)
        cmnos_assert_fail("Assertion g_wal_mac_core_ctrl.dbg.rxdma_buffer_leak_count < "
                          "g_wal_mac_core_ctrl.dbg.rxdma_buffer_leak_threshold failed",
                          FW_SRC_NAME,
                          __LINE__);
}

/* Kinds 6 and 7: one stage of a peer's delete came back. */
uint32_t peer_dummy_done(const uint32_t *e, uint32_t kind)
{
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)WAL_TX_DE_WBM_COOKIE(e));
    wal_peer *peer = q != nullptr ? q->peer : nullptr;
    if (peer == nullptr) {
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    const bool tcl = kind == WAL_TX_DE_BUF_PEER_TCL_DUMMY;
    wal_tx_de_pending_req_clear(tcl ? WAL_TX_DE_SLOT_PEER_TCL : WAL_TX_DE_SLOT_PEER_TQM);
    __atomic_fetch_and(&peer->life_flags, ~(tcl ? WAL_PEER_LIFE_TCL_CMD : WAL_PEER_LIFE_TX_DE), __ATOMIC_SEQ_CST);
    const uint32_t st =
        __atomic_or_fetch(&q->tx_del_state, tcl ? QPEER_TX_DEL_TCL_DONE : QPEER_TX_DEL_TQM_DONE, __ATOMIC_SEQ_CST);
    DE_CNT(g_de.cnt.peer_dummy_done[tcl ? 0 : 1]++);
    const uint32_t rec[5] = {0x1030Au, peer->life_flags, peer->sw_peer_id, st, (uint32_t)cmnos_time_ms()};
    wal_peer_trace(peer, WAL_PEER_TRACE_LIFE, rec, sizeof(rec));
    /* A stage whose dummy frame was never sent counts as done. */
    const bool tcl_done = (st & QPEER_TX_DEL_TCL_DONE) || !(peer->life_flags & WAL_PEER_LIFE_TCL_CMD);
    if (tcl_done && (st & QPEER_TX_DEL_TQM_DONE) && !(q->qpeer_flags & QPEER_F_DEL_STEP3))
        wal_tx_de_peer_tx_finish(peer, q);
    return WAL_TX_DE_OK;
}

/* Kinds 10 and 11: one stage of a vdev's delete-all-peers came back. */
uint32_t vdev_dummy_done(const uint32_t *e, uint32_t kind)
{
    wal_pdev *pdev = link_pdev(WAL_TX_DE_WBM_LINK(e));
    const uint32_t vdev_id = (e[1] >> 12) & 0xFFFu;
    wal_vdev *vdev = nullptr;
    if (pdev != nullptr && pdev->vdev_table != nullptr && vdev_id < pdev->max_vdevs)
        vdev = static_cast<wal_vdev *>(pdev->vdev_table[vdev_id]);
    if (vdev == nullptr || vdev->peer_bk == nullptr) {
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    const bool tcl = kind == WAL_TX_DE_BUF_VDEV_TCL_DUMMY;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "wal_tx_de_wbm_complete_handler vdev_id = %d, buffer_id = %d",
             vdev_id,
             kind);
    for (wal_peer *p = vdev->peer_bk->delete_head; p != nullptr; p = p->delete_next) {
        if (tcl)
            WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                     WAL_TX_DE_LOG_INFO,
                     "wal_tx_de_wbm_complete_handler WAL_BUFFERID_TX_DELETE_ALL_PEER_TCL_DUMMY_FRAME vdev_id = %d, "
                     "peer_id = %d",
                     vdev_id,
                     p->sw_peer_id);
        else
            WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                     WAL_TX_DE_LOG_INFO,
                     "wal_tx_de_wbm_complete_handler WAL_BUFFERID_TX_DELETE_ALL_PEER_TQM_DUMMY_FRAME vdev_id = %d, "
                     "peer_id = %d",
                     vdev_id,
                     p->sw_peer_id);
        __atomic_fetch_and(&p->life_flags, ~(tcl ? WAL_PEER_LIFE_TCL_CMD : WAL_PEER_LIFE_TX_DE), __ATOMIC_SEQ_CST);
        qcache_peer *q = _wal_get_qcache_peer(p->sw_peer_id);
        const uint32_t st = q != nullptr ? __atomic_or_fetch(&q->tx_del_state,
                                                             tcl ? QPEER_TX_DEL_TCL_DONE : QPEER_TX_DEL_TQM_DONE,
                                                             __ATOMIC_SEQ_CST)
                                         : 0u;
        const uint32_t rec[5] = {4, p->life_flags, p->sw_peer_id, st, (uint32_t)cmnos_time_ms()};
        wal_peer_trace(p, WAL_PEER_TRACE_LIFE, rec, sizeof(rec));
    }
    wal_tx_de_pending_req_clear(tcl ? WAL_TX_DE_SLOT_VDEV_TCL : WAL_TX_DE_SLOT_VDEV_TQM);
    DE_CNT(g_de.cnt.vdev_dummy_done[tcl ? 0 : 1]++);
    uint32_t *word = &vdev->peer_bk->delete_all_words[WAL_VDEV_DEL_ALL_W_STATE];
    const uint32_t bit = tcl ? WAL_VDEV_DEL_ALL_TCL_DONE : WAL_VDEV_DEL_ALL_TQM_DONE;
    const uint32_t before = __atomic_fetch_or(word, bit, __ATOMIC_SEQ_CST);
    if (tcl)
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_INFO,
                 "wal_tx_de_wbm_complete_handler WAL_VDEV_DEL_ALL_PEER_TCL_DUMMY_FRAME_DONE vdev_id = %d",
                 vdev_id);
    else
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_INFO,
                 "wal_tx_de_wbm_complete_handler WAL_VDEV_DEL_ALL_PEER_TQM_DUMMY_FRAME_DONE vdev_id = %d",
                 vdev_id);
    const uint32_t both = WAL_VDEV_DEL_ALL_TCL_DONE | WAL_VDEV_DEL_ALL_TQM_DONE;
    /* Only the completion that finishes the pair sends the message. */
    if ((before & bit) || ((before | bit) & both) != both)
        return WAL_TX_DE_OK;
    const uint32_t thread_id = wal_pdev_peer_thread_id(vdev->pdev, 1);
    wal_vdev_msg_send(thread_id, WAL_VDEV_DEL_ALL_PEER_MSG, vdev);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "wal_tx_de_wbm_complete_handler WAL_VDEV_DEL_ALL_PEER_TCL_DUMMY_FRAME_DONE & "
             "WAL_VDEV_DEL_ALL_PEER_TQM_DUMMY_FRAME_DONE vdev_id = %d",
             vdev_id);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "wal_tx_de_wbm_complete_handler vdev_id = %d, thread_id = %d, msg_id = %d",
             vdev_id,
             thread_id,
             WAL_VDEV_DEL_ALL_PEER_MSG);
    return WAL_TX_DE_OK;
}

/* The descriptor of a ring-13 host-frame entry, or null. */
wal_tx_de_desc *wbm_desc(const uint32_t *e, uint32_t *pdev_id, uint32_t *pool, uint32_t *idx)
{
    const uint32_t kind = WAL_TX_DE_WBM_KIND(e);
    wal_pdev *pdev = link_pdev(WAL_TX_DE_WBM_LINK(e));
    *pdev_id = pdev != nullptr ? pdev->mac_id : 255u;
    if (kind != WAL_TX_DE_QKIND_FW_PATH && kind != WAL_TX_DE_QKIND_FW)
        return nullptr;
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(*pdev_id);
    *pool = kind;
    *idx = WAL_TX_DE_WBM_COOKIE(e);
    if (p == nullptr || *idx >= WAL_TX_DE_DESCS)
        return nullptr;
    wal_tx_de_desc *d = &p->desc[kind - WAL_TX_DE_QKIND_FW_PATH][*idx];
    return d->in_use ? d : nullptr;
}

/* The descriptor's frame is done: EAPOL count, congestion credit, the
 * descriptor itself. */
void desc_done(uint32_t pdev_id, uint32_t kind, uint32_t idx, wal_tx_de_desc *d)
{
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p != nullptr && (d->msdu_flags & 1u) == 0 && d->host_field9 == 0x888Eu && p->eapol_outstanding != 0)
        p->eapol_outstanding--;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "CONG_CTRL_%02x(01=ALLOC,02=FREE,03=DROP,04=DISC): sw_pid:%d tid_num:%d buf_id:%d desc_id:%d "
             "bin_idx:%d cur:%d",
             2,
             d->sw_peer_id,
             d->tid,
             kind,
             idx,
             d->bin,
             0);
    wal_tx_de_desc_free(pdev_id, kind, idx);
}

/* Kind-5 completion latency since the descriptor was taken; path 0 the
 * transmit completion, 1 ring 13. */
void latency_note(wal_tx_de_pdev *p, const wal_tx_de_desc *d, uint32_t path)
{
    if (p == nullptr || d->kind != WAL_TX_DE_QKIND_FW || g_de.stats_hold != 0)
        return;
    const uint32_t ms = (uint32_t)cmnos_time_ms() - d->alloc_ms;
    if (ms < p->lat_min_ms[path])
        p->lat_min_ms[path] = ms;
    if (ms > p->lat_max_ms[path])
        p->lat_max_ms[path] = ms;
}

/* The debug switch's two statistics lines of a pdev. */
void debug_stats_log(uint32_t pdev_id, const wal_tx_de_pdev *p)
{
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE wbm2fw from_host: pdev=%d, tot_enq=%d, tot_compl=%d, tot_wbm2sw=%d",
             pdev_id,
             p->cnt.enq,
             p->compl_from_wbm + p->compl_bypass,
             p->dbg_wbm2sw);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE wbm2fw from_host: enq_tqm/bypass=%d/%d, enq_disc=%d, compl_tqm/bypass/reinject=%d/%d/%d",
             p->cnt.enq - p->desc_taken,
             p->desc_taken,
             p->cnt.enq_discard,
             p->compl_from_wbm,
             p->dbg_compl_bypass,
             p->cnt.exceptions);
}

}  // namespace

uint32_t wal_tx_de_msdu_complete(const uint32_t *e)
{
    const uint32_t kind = WAL_TX_DE_WBM_KIND(e);
    if (kind >= WAL_TX_DE_BUF_POOL) {
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    uint32_t pdev_id = 255, pool = 0, idx = 0;
    wal_tx_de_desc *d = wbm_desc(e, &pdev_id, &pool, &idx);
    uint32_t rel[8] = {};
    rel[WBM_REL_SRC_WORD] = host_release_reason(e[WBM_REL_SRC_WORD]);
    rel[WBM_REL_CODE_WORD] = (e[WBM_REL_CODE_WORD] & WBM_REL_CODE_PASS_MASK) | 0x19u;
    rel[WBM_REL_META_WORD] = d != nullptr ? d->msdu_flags : 0u;
    rel[WBM_REL_PEER_WORD] =
        (e[WBM_REL_SRC_PEER_WORD] & ((1u << (WBM_REL_SRC_TID_SHIFT + WBM_REL_SRC_TID_WIDTH)) - 1u)) | 1u << 28;
    if (d != nullptr && (d->msdu_flags & (1u << 11)))
        rel[WBM_REL_PEER_WORD] |= 1u << 24;
    rel[WBM_REL_LINK_WORD] = e[WBM_REL_LINK_WORD];
    /* A host buffer without a descriptor still goes back to the host. */
    const uint32_t ret = wal_tx_de_fw2wbm_release_ring_enq(pdev_id, e, rel);
    if (ret == WAL_TX_DE_NO_ROOM)
        return ret;
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p != nullptr)
        DE_CNT(p->compl_from_wbm++);
    if (g_de.stats_hold == 0)
        wal_tx_peer_stats_count(
            wbm_rel_field(e[WBM_REL_SRC_PEER_WORD], WBM_REL_SRC_PEER_ID_SHIFT, WBM_REL_SRC_PEER_ID_WIDTH),
            wbm_rel_field(e[WBM_REL_SRC_WORD], WBM_REL_REASON_SHIFT, WBM_REL_REASON_WIDTH) == 0);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE wbm2fw: cookie=0x%x sw_peer_id=%d flags=0x%x msdu_len=%d rel_md=%d,rel_reason=%d",
             e[WBM_REL_INFO_WORD] >> WBM_REL_COOKIE_SHIFT,
             wbm_rel_field(e[WBM_REL_SRC_PEER_WORD], WBM_REL_SRC_PEER_ID_SHIFT, WBM_REL_SRC_PEER_ID_WIDTH),
             rel[WBM_REL_META_WORD],
             d != nullptr ? d->msdu_len : 0u,
             wbm_rel_field(e[WBM_REL_SRC_WORD], WBM_REL_SRC_SHIFT, WBM_REL_SRC_WIDTH),
             wbm_rel_field(e[WBM_REL_SRC_WORD], WBM_REL_REASON_SHIFT, WBM_REL_REASON_WIDTH));
    if (p != nullptr && g_de.de_debug)
        debug_stats_log(pdev_id, p);
    if (d != nullptr) {
        latency_note(p, d, 1);
        desc_done(pdev_id, pool, idx, d);
    }
    return WAL_TX_DE_OK;
}

uint32_t wal_tx_de_desc_complete(uint32_t pdev_id, uint32_t kind, uint32_t idx, uint32_t status)
{
    if (status != 0 && status != 1 && status != 3) {
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    wal_tx_de_pdev *p = wal_tx_de_pdev_get(pdev_id);
    if (p == nullptr || (kind != WAL_TX_DE_QKIND_FW_PATH && kind != WAL_TX_DE_QKIND_FW) || idx >= WAL_TX_DE_DESCS ||
        !p->desc[kind - WAL_TX_DE_QKIND_FW_PATH][idx].in_use) {
        bad_entry();
        return WAL_TX_DE_BAD;
    }
    wal_tx_de_desc *d = &p->desc[kind - WAL_TX_DE_QKIND_FW_PATH][idx];
    uint32_t rel[8] = {};
    rel[WBM_REL_SRC_WORD] = status == 0 ? 0u : WAL_TX_DE_REL_DROP;
    rel[WBM_REL_CODE_WORD] = 0x39u;
    rel[WBM_REL_META_WORD] = (d->host_field9 & 0xFFFFFFu) | (uint32_t)d->kind << 24;
    rel[WBM_REL_PEER_WORD] = d->sw_peer_id | (uint32_t)(d->tid & 0x1Fu) << WBM_REL_PEER_TID_SHIFT |
                             (d->msdu_flags & (1u << 22)) | 0x10A00000u;
    rel[WBM_REL_LINK_WORD] = d->buf_ts;
    const uint32_t ret = wal_tx_de_fw2wbm_release_ring_enq(pdev_id, d->buf_addr, rel);
    if (ret == WAL_TX_DE_NO_ROOM)
        return ret;
    DE_CNT(p->compl_bypass++);
    DE_CNT(g_de.cnt.desc_completed++);
    if (g_de.de_debug &&
        (d->kind == WAL_TX_DE_QKIND_FW_PATH || d->kind == WAL_TX_DE_QKIND_FW || d->kind == WAL_TX_DE_QKIND_TQM))
        DE_CNT(p->dbg_compl_bypass++);
    latency_note(p, d, 0);
    desc_done(pdev_id, kind, idx, d);
    return WAL_TX_DE_OK;
}

uint32_t wal_tx_de_wbm_complete_handler(const uint32_t *e)
{
    /* Source 0 with reason 7: WBM's report of an invalid MSDU. */
    const uint32_t src_mask = ((1u << WBM_REL_SRC_WIDTH) - 1u) << WBM_REL_SRC_SHIFT;
    const uint32_t reason_mask = ((1u << WBM_REL_REASON_WIDTH) - 1u) << WBM_REL_REASON_SHIFT;
    if ((e[WBM_REL_SRC_WORD] & (src_mask | reason_mask)) == 7u << WBM_REL_REASON_SHIFT)
        return invalid_msdu(e);
    const uint32_t kind = WAL_TX_DE_WBM_KIND(e);
    switch (kind) {
    case WAL_TX_DE_BUF_POOL:
        DE_CNT(g_de.cnt.pool_buf_returned++);
        whal_pool_buffer_return((void *)(uintptr_t)platform_phys_to_virt(
            (uint64_t)e[WBM_REL_BUF_LO_WORD] |
            (uint64_t)((e[WBM_REL_INFO_WORD] >> WBM_REL_BUF_HI_SHIFT) & ((1u << WBM_REL_BUF_HI_WIDTH) - 1u)) << 32));
        return WAL_TX_DE_OK;
    case WAL_TX_DE_BUF_RXDMA_LEAK: rxdma_leak(e); return WAL_TX_DE_OK;
    case WAL_TX_DE_BUF_VDEV_TCL_DUMMY:
    case WAL_TX_DE_BUF_VDEV_TQM_DUMMY: return vdev_dummy_done(e, kind);
    case WAL_TX_DE_BUF_PEER_TCL_DUMMY:
    case WAL_TX_DE_BUF_PEER_TQM_DUMMY: return peer_dummy_done(e, kind);
    case WAL_TX_DE_BUF_PROBE:
        wal_tx_de_wdog_probe_done();
        wal_tx_de_pending_req_clear(WAL_TX_DE_SLOT_PROBE);
        return WAL_TX_DE_OK;
    case 0:
    case 2:
    case 3:
    case 12: {
        wal_pdev *pdev = link_pdev(WAL_TX_DE_WBM_LINK(e));
        if (pdev == nullptr) {
            bad_entry();
            return WAL_TX_DE_BAD;
        }
        return local_frame_handle_completion_tqm(pdev, e);
    }
    case WAL_TX_DE_BUF_NONE: return WAL_TX_DE_OK;
    default: return wal_tx_de_msdu_complete(e);
    }
}

uint32_t wal_tx_de_wbm2fw_handler(void *arg)
{
    (void)arg;
    if (!g_de_init)
        wal_tx_de_reset();
    whal_sring *r13 = whal_ring_table_get(WAL_TX_DE_RING_WBM2FW);
    if (r13 == nullptr || r13->base == 0)
        return WAL_TX_DE_OK;
    if (g_de.ring_flags & WAL_TX_DE_RF_WBM_HELD) {
        const uint32_t n16 = free_entries(WAL_TX_DE_RING_FW2WBM);
        const uint32_t n13 = free_entries(WAL_TX_DE_RING_WBM2FW);
        const bool room16 = n16 > mark(g_de.cfg.high_pct, g_de.cfg.fw2wbm_entries);
        const bool short13 = n16 != 0 && n13 < mark(g_de.cfg.low_pct, g_de.cfg.wbm2fw_entries);
        if (!room16 && !short13)
            return WAL_TX_DE_MORE;
        g_de.ring_flags &= ~WAL_TX_DE_RF_WBM_HELD;
        DE_CNT(g_de.cnt.wbm_held_resumed++);
        if (!room16)
            DE_CNT(g_de.cnt.wbm_held_resumed_short++);
    }
    for (;;) {
        const auto *e = static_cast<const uint32_t *>(whal_sring_reap_next(WAL_TX_DE_RING_WBM2FW));
        if (e == nullptr)
            return WAL_TX_DE_OK;
        if (r13->entry_size * 4u < k_wbm_entry_bytes) {
            whal_sring_access_end(WAL_TX_DE_RING_WBM2FW, 1);
            continue;
        }
        uint32_t copy[8];
        memcpy(copy, e, sizeof(copy));
        const uint32_t ret = wal_tx_de_wbm_complete_handler(copy);
        if (ret == WAL_TX_DE_NO_ROOM) {
            whal_sring_access_end(WAL_TX_DE_RING_WBM2FW, 0);
            g_de.ring_flags |= WAL_TX_DE_RF_WBM_HELD;
            return WAL_TX_DE_MORE;
        }
        whal_sring_access_end(WAL_TX_DE_RING_WBM2FW, 1);
    }
}
