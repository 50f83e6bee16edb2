/*
 * The transmit path's services around the completion DSR: the sequence
 * layer's operations the DSR calls, the calibration completion, the
 * excessive-retry checks.  The owner threads' drain of the tx_status rings
 * is wal_tx_compl_status.cpp's.
 *
 * They run on "WLAN TAC0" inside the DSR.
 *
 * What they do: tx_seq_completion completes (or reposts) the finished
 * sequence at the head of a queue and tx_send_seq_done hands a reaped
 * status to the sequence layer (wal_tx_seq_reap.cpp); reported and flushed schedule commands are counted per queue and
 * written to the scheduler's completion ring as kind-1 entries; the
 * calibration completion consumes its entry; the released MPDU lists of a
 * flushed TID are counted and emptied.  The excessive-retry kickout counts
 * the PPDUs handed to it without keeping the per-peer failure state.
 */
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_compl_testing.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "sched/sched_algo_cmd.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_mlo_shmem.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl_internal.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_halphy.h"
#include "wal/wal_tx_isr.h"
#include "wal/wal_tx_seq.h"
#include "wal/wal_vdev.h"
#include "whal/whal_tsf.h"

namespace {

uint32_t list_len(const wal_tid_frame *f)
{
    uint32_t n = 0;
    for (; f != nullptr; f = f->next)
        n++;
    return n;
}

}  // namespace

/* ---- the sequence layer ------------------------------------------------------------------- */

uint32_t tx_seq_completion(wal_pdev *pdev, tx_send_hwq *q, uint32_t *cmd_out)
{
    if (cmd_out != nullptr)
        *cmd_out = 0;
    sched_cmd *cmd = nullptr;
    if (q == nullptr || tx_send_seq_post_next_seq_ctrl(pdev, q, &cmd) != 0 || cmd == nullptr)
        return 1;
    if (cmd_out != nullptr)
        *cmd_out = (uint32_t)(uintptr_t)cmd;
    return 0;
}

uint32_t tx_seq_completion_drain(wal_pdev *pdev, tx_send_hwq *q)
{
    uint32_t cmd = 0;
    uint32_t r;
    while ((r = tx_seq_completion(pdev, q, &cmd)) == 0)
        tx_seq_trace_sched_complete(q, cmd, 0, nullptr);
    return r;
}

void tx_seq_trace_sched_complete(tx_send_hwq *q, uint32_t cmd, uint32_t flags, const tx_seq_compl_rec *rec)
{
    const uint32_t status = rec != nullptr ? rec->flags : flags;
    if (q == nullptr)
        return;
    q->sched_complete++;
    q->last_sched_cmd = cmd;
    q->last_sched_flags = status;
    auto *sc = rec != nullptr ? reinterpret_cast<sched_cmd *>((uintptr_t)cmd) : nullptr;
    tx_send_compl_ctx *c = q->owner != nullptr ? tx_send_compl_ctx_get(q->owner->pdev) : nullptr;
    if (c == nullptr || c->sched_compl_ring == nullptr)
        return;
    uint32_t n = 1;
    auto *e = static_cast<sched_compl_cmd_rec *>(ring_if_reserve(c->sched_compl_ring, &n));
    if (e == nullptr || n == 0)
        return;
    memset(e, 0, SCHED_COMPL_REC_BYTES);
    e->kind = SCHED_COMPL_KIND_CMD;
    e->txq_id = (uint8_t)q->txqid;
    e->cmd = reinterpret_cast<sched_cmd *>((uintptr_t)cmd);
    if (rec != nullptr) {
        e->rec = *rec;
    } else {
        e->rec.flags = flags;
        e->rec.status_word = 0xFFFFFFFFu;
        e->rec.mode_class = 3;
    }
    if (sc != nullptr) {
        e->rec.sched_id = sc->sched_id;
        sc->compl_time_us = (uint32_t)cmnos_time_us();
        sc->tac_sig_time_us = sc->compl_time_us;
    }
    if (tx_compl_dbg())
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_DBG,
                 "tx_seq_trace_sched_complete: TX_SEQ_SCHED_COMPLETE_EVENTID sched_cmd=0x%x, queue_id=0x%x, flags=0x%x",
                 sc != nullptr ? sc->sched_id : cmd,
                 q->hwq_num,
                 status);
    const uint32_t tr[5] = {cmd, q->hwq_num, status, e->rec.mode_class, (uint32_t)cmnos_time_us()};
    tx_compl_trace(q->owner->pdev, TX_COMPL_TRACE_MODULE, WAL_TX_TRACE_SCHED_COMPL, tr, sizeof(tr));
    (void)ring_if_write(c->sched_compl_ring, 1, 1);
}

/* A sequence a flush of the interrupt side ended (the resume flush of a
 * recovery, or the end of a queue's flush): its element stands for the
 * statuses of every command it posted, including those the reset
 * hardware never reports, so it is the sequence's last status with the
 * flush mark.  The sequence is reported to the scheduler (completion
 * status 5), its PPDUs completed and the element given back to its pool;
 * left on its queue, its schedule command never came back and its TIDs
 * stayed pending for good. */
void tx_send_seq_flushed(wal_pdev *pdev, tx_send_hwq *q, seq_ctrl *s)
{
    seq_state *ss = &s->state;
    ss->seq_cmds_reaped_isr = ss->seq_cmds_posted;
    ss->seq_cmds_reaped_dsr = ss->seq_cmds_posted;
    tx_seq_status_rec st{};
    st.seq = s;
    st.flags = TX_SEQ_ST_LAST | TX_SEQ_ST_FLUSH;
    st.status_word = 0xFFFFFFFFu;
    st.rec_flags = 1u << 5;
    tx_send_seq_trig_dsr_done(pdev, q, &st);
}

void tx_send_seq_done(wal_pdev *pdev, void *seq, isr_status *entry)
{
    auto *s = static_cast<seq_ctrl *>(seq);
    if (s == nullptr || entry == nullptr)
        return;
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    tx_send_hwq *q = c != nullptr ? tx_compl_hwq_of(c, entry) : nullptr;
    if (q == nullptr)
        return;
    if (entry->ppdu_id == TX_ISR_PPDU_ID_FLUSH) {
        tx_send_seq_flushed(pdev, q, s);
        return;
    }
    if (entry->ppdu == nullptr)
        return;
    tx_seq_status_rec st{};
    st.seq = s;
    st.index_word = (uint32_t)entry->cmd_idx << 16;
    st.ppdu = entry->ppdu;
    st.flags = TX_SEQ_ST_COUNT;
    st.status_word = entry->fes != nullptr ? entry->fes->compl_word : 0xFFFFFFFFu;
    if (entry->fes != nullptr)
        entry->ppdu->fes_code = (uint8_t)(FES_CODE(entry->fes) + 1u);
    /* The last status: every command the sequence posted has been reaped
     * at the interrupt and here (the interrupt side posts nothing further
     * of a sequence once its statuses are in). */
    const seq_state *ss = &s->state;
    if (ss->post_state == 0 && (uint32_t)ss->seq_cmds_reaped_dsr + 1u == ss->seq_cmds_posted &&
        ss->seq_cmds_posted == ss->seq_cmds_reaped_isr)
        st.flags |= TX_SEQ_ST_LAST;
    tx_send_seq_trig_dsr_done(pdev, q, &st);
}

void tx_send_halphy_compl(wal_pdev *pdev, isr_status *entry)
{
    tx_send_compl_ctx *c = tx_send_compl_ctx_get(pdev);
    if (c == nullptr)
        return;
    /* the DPD packet's completion, or a flush of its queue (no entry) */
    tx_halphy_dpd_compl(pdev, entry);
    if (entry == nullptr)
        return;
    tx_send_reclaim_isr_status(c, c->isr_ring, entry);
}

void tx_send_cleanup_ppdus(wal_pdev *pdev, tx_send_hwq *q, tx_send_tidq *tidq, tx_send_cleanup_rec *scratch)
{
    (void)pdev, (void)q, (void)tidq;
    if (scratch != nullptr)
        scratch->n = 0;
}

uint32_t tx_send_release_mpdu_list(tx_send_cleanup_rec *scratch, uint16_t *counter, tx_mpdu_list *list)
{
    (void)scratch, (void)counter;
    if (list == nullptr)
        return 0;
    const uint32_t n = list_len(list->head);
    tx_mpdu_list_init(list);
    return n;
}

void tx_send_tidq_seq_cleanup(tx_send_hwq *q, tx_send_tidq *tidq)
{
    (void)q;
    if (tidq != nullptr)
        tidq->flags = (uint8_t)(tidq->flags & ~TX_TIDQ_F_SEQ_PENDING);
}

void tx_send_seq_slot_done(tx_send_hwq *q, tx_send_tidq *tidq, uint32_t slot)
{
    if (q == nullptr || tidq == nullptr || slot == TX_TIDQ_NO_SLOT)
        return;
    kora_mutex_lock(&q->mutex);
    tidq->slot = TX_TIDQ_NO_SLOT;
    tidq->slot_state = 0;
    kora_mutex_unlock(&q->mutex);
}

/* ---- the excessive-retry kickout ---------------------------------------------------------- */

namespace {

tx_send_kickout_cfg g_ko_cfg;
bool g_ko_cfg_set;

constexpr tx_send_kickout_cfg k_ko_default = {0, 1, 1, 8, 50, 1, 4, 60, 0, 0, 0, 1};

/* The TID flags that keep a TID out of the kickout's accounting. */
constexpr uint16_t k_ko_excluded = (1u << 6) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12);

const tx_send_kickout_cfg &ko_cfg(void)
{
    if (!g_ko_cfg_set) {
        g_ko_cfg = k_ko_default;
        g_ko_cfg_set = true;
    }
    return g_ko_cfg;
}

uint32_t ko_now_us(wal_pdev *pdev)
{
    const tx_send_kickout_cfg &c = ko_cfg();
    if (c.time_source != 0)
        return (uint32_t)(cmnos_time_us() - c.time_base);
    return pdev != nullptr && pdev->whal != nullptr ? whal_get_global_tsf32(pdev->whal) : (uint32_t)cmnos_time_us();
}

/* This link is the master of its multi-link peer (a peer without one is
 * its own master). */
bool ko_master(const qcache_peer *e)
{
    const wal_ml_peer *ml = e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml == nullptr)
        return true;
    const wal_ml_link &l = ml->links[(e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u];
    return (l.link_word & WAL_ML_LINK_MASTER) != 0;
}

void ko_pktlog(wal_pdev *pdev, const wal_vdev *vdev, uint32_t tidno, uint32_t first, uint32_t now, uint32_t elapsed)
{
    if (!(ko_cfg().pktlog_classes & TX_KICKOUT_PKTLOG_CLASS))
        return;
    void *d = nullptr;
    if (wal_soc_pkt_info_post(&d, TX_KICKOUT_PKTLOG_TYPE, TX_KICKOUT_PKTLOG_BYTES) == 0 || d == nullptr) {
        return;
    }
    auto *b = static_cast<uint8_t *>(d);
    const uint32_t pdev_id = pdev != nullptr ? pdev->mac_id : 0u;
    const uint16_t h[4] = {(uint16_t)pdev_id, (uint16_t)vdev->vdev_id, vdev->stako.sta_kickout_thresh, (uint16_t)tidno};
    for (uint32_t i = 0; i < 4; i++)
        b[2 * i] = (uint8_t)h[i], b[2 * i + 1] = (uint8_t)(h[i] >> 8);
    const uint32_t w[3] = {first, now, elapsed};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 4; k++)
            b[8 + 4 * i + k] = (uint8_t)(w[i] >> (8 * k));
    wal_soc_pkt_info_post_ext(&d, TX_KICKOUT_PKTLOG_TYPE, TX_KICKOUT_PKTLOG_BYTES, 0, 0, pdev_id);
}

}  // namespace

tx_send_kickout_cfg *tx_send_kickout_cfg_get(void)
{
    (void)ko_cfg();
    return &g_ko_cfg;
}

void tx_send_kickout_cfg_reset(void)
{
    g_ko_cfg = k_ko_default;
    g_ko_cfg_set = true;
}

namespace {
/* The time of each peer's last excessive-failure event, by sw_peer_id. */
uint32_t g_xcess_ms[WAL_PEER_MAX_SW_PEER_ID];
}  // namespace

void wal_tx_peer_xcess_failures(wal_pdev *pdev, wal_peer *peer)
{
    if (peer == nullptr)
        return;
    uint8_t mac[6] = {};
    if (pdev != nullptr)
        (void)wal_peer_copy_mac_addr(pdev, peer->ast_index, mac);
    const uint32_t mac_lo = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    if (!ko_cfg().xcess_event_enable)
        return;
    if (peer->sw_peer_id < WAL_PEER_MAX_SW_PEER_ID)
        g_xcess_ms[peer->sw_peer_id] = (uint32_t)cmnos_time_ms();
    __atomic_fetch_or(&peer->peer_flgs, TX_PEER_FLGS_XCESS, __ATOMIC_SEQ_CST);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "WAL_DBGID_XCESS_FAILURES  %p 0x%x MAC:%x",
             (uint32_t)(uintptr_t)peer,
             peer->sw_peer_id,
             mac_lo);
    const uint32_t evt[3] = {TX_XCESS_FAILURES_EVT, 1, 0};
    wal_peer_notify_event(peer, evt, TX_XCESS_FAILURES_EVT);
}

uint32_t wal_tx_peer_xcess_time_ms(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_PEER_MAX_SW_PEER_ID ? g_xcess_ms[sw_peer_id] : 0u;
}

namespace {

wal_ml_peer *ko_ml(const tx_send_tidq *tidq)
{
    const wal_tid *tid = tidq != nullptr ? tidq->tid : nullptr;
    const qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    return e != nullptr && (e->qpeer_flags & QPEER_F_ML_LINK) && e->ml_peer != nullptr && e->ml_peer->mlo != nullptr
               ? e->ml_peer
               : nullptr;
}

uint32_t ko_link_idx(const qcache_peer *e) { return (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u; }

}  // namespace

void tx_send_mlo_link_ok_update(tx_send_tidq *tidq, isr_status *entry)
{
    (void)entry;
    wal_ml_peer *ml = ko_ml(tidq);
    if (ml == nullptr)
        return;
    /* The count is the low half; the owner link's id stays. */
    kora_mutex_lock(&ml->mutex);
    ml->mlo->consec_ppdu_fail &= ~TX_MLO_FAIL_CNT_MASK;
    kora_mutex_unlock(&ml->mutex);
}

void tx_send_mlo_link_fail_update(tx_send_tidq *tidq, isr_status *entry)
{
    (void)entry;
    wal_ml_peer *ml = ko_ml(tidq);
    if (ml == nullptr)
        return;
    const wal_ml_link &l = ml->links[ko_link_idx(tidq->tid->owner)];
    if (!(l.link_word & WAL_ML_LINK_PRIMARY))
        return;
    /* A 16-bit count: it stops at its top rather than spilling into the
     * owner link's id. */
    kora_mutex_lock(&ml->mutex);
    uint32_t w = ml->mlo->consec_ppdu_fail;
    if ((w & TX_MLO_FAIL_CNT_MASK) != TX_MLO_FAIL_CNT_MASK)
        w++;
    ml->mlo->consec_ppdu_fail = w;
    kora_mutex_unlock(&ml->mutex);
}

uint32_t tx_send_is_mlo_stako_reached(wal_ml_peer *ml, uint32_t cnt)
{
    if (ml == nullptr || ml->mlo == nullptr)
        return 0;
    (void)cnt;
    const uint32_t links = wal_ml_peer_num_links(ml) != 0 ? wal_ml_peer_num_links(ml) : 1u;
    const uint32_t fails = ml->mlo->consec_ppdu_fail & TX_MLO_FAIL_CNT_MASK;
    const uint32_t per_link = fails / links;
    if (ko_cfg().mlo_stako_enable)
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_INFO,
                 "MLO_STAKO_LOG: ml level stako tx_send_is_mlo_stako_reached - ml_peer->consec_ppdu_fail = %d cnt = "
                 "%d mlo_stako_th %d\n",
                 fails,
                 per_link,
                 TX_MLO_STAKO_TH + 1u);
    return per_link > TX_MLO_STAKO_TH ? 1u : 0u;
}

/* ---- the per-TID failure count and the xretry condition ------------------------------------ */

namespace {

tx_send_xretry_cfg g_xr_cfg = {TX_XRETRY_CONSEC_FAIL_TH, TX_XRETRY_FAIL_LIMIT, 0, 0};

/* Per-TID failure state, kept by TID in a small open-addressed table;
 * a TID that finds no slot counts nothing (traced once per miss). */
struct xr_tid {
    const wal_tid *tid;
    uint8_t fail;  /* consecutive failed PPDUs */
    uint8_t tries; /* 6-bit retry counter of the retry budget */
    uint16_t pad;
    uint32_t xretry_ms; /* time of the last master-link xretry */
};
constexpr uint32_t k_xr_slots = 256;
xr_tid g_xr_tids[k_xr_slots];

xr_tid *xr_of(const wal_tid *t)
{
    const uint32_t h = (uint32_t)((uintptr_t)t >> 4) % k_xr_slots;
    for (uint32_t i = 0; i < k_xr_slots; i++) {
        xr_tid &e = g_xr_tids[(h + i) % k_xr_slots];
        if (e.tid == t)
            return &e;
        if (e.tid == nullptr) {
            e = xr_tid{};
            e.tid = t;
            return &e;
        }
    }
    cmnos_error_trace_record();
    return nullptr;
}

/* The peer's xretry-limit bytes by access category; a peer that never
 * had them set takes the pdev's failure limit. */
struct xr_peer {
    uint8_t set;
    uint8_t limit[4];
};
xr_peer g_xr_peers[WAL_PEER_MAX_SW_PEER_ID];

uint32_t peer_limit(const wal_peer *peer, uint32_t ac)
{
    if (peer == nullptr || peer->sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID)
        return g_xr_cfg.fail_limit;
    const xr_peer &p = g_xr_peers[peer->sw_peer_id];
    return p.set ? p.limit[ac] : g_xr_cfg.fail_limit;
}

wal_peer *peer_of_tidq(const tx_send_tidq *tq)
{
    const wal_tid *tid = tq != nullptr ? tq->tid : nullptr;
    return tid != nullptr && tid->owner != nullptr ? tid->owner->peer : nullptr;
}

void xr_clear(xr_tid *r)
{
    if (r != nullptr)
        r->fail = 0;
}

/* Step 9: the retry budget of queue types 4 and 16 and TIDs 19, 20, 23. */
uint32_t retry_budget(xr_tid *r, const user_status *u, const sched_cmd *cmd)
{
    if (g_xr_cfg.dbg_trig_count && u != nullptr && u->compl_status == 2)
        return 1;
    const uint32_t limit = cmd != nullptr ? cmd->retry_limit : 0u;
    const uint32_t tries = r != nullptr ? r->tries : 0u;
    if (r != nullptr)
        r->tries = (uint8_t)((r->tries + 1u) & 0x3Fu);
    const uint32_t counted = r != nullptr ? r->tries : 0u;
    if (limit <= counted) {
        xr_clear(r);
        return 0;
    }
    if (limit > tries)
        return 1;
    xr_clear(r);
    return 0;
}

}  // namespace

tx_send_xretry_cfg *tx_send_xretry_cfg_get(void) { return &g_xr_cfg; }

void tx_send_xretry_reset(void)
{
    g_xr_cfg = tx_send_xretry_cfg{TX_XRETRY_CONSEC_FAIL_TH, TX_XRETRY_FAIL_LIMIT, 0, 0};
    for (xr_tid &e : g_xr_tids)
        e = xr_tid{};
    for (xr_peer &p : g_xr_peers)
        p = xr_peer{};
}

void tx_send_xretry_peer_limit_set(uint32_t sw_peer_id, uint32_t ac, uint32_t limit)
{
    if (sw_peer_id >= WAL_PEER_MAX_SW_PEER_ID || ac > 3)
        return;
    xr_peer &p = g_xr_peers[sw_peer_id];
    if (!p.set) {
        for (uint8_t &l : p.limit)
            l = (uint8_t)g_xr_cfg.fail_limit;
        p.set = 1;
    }
    p.limit[ac] = (uint8_t)limit;
}

uint32_t tx_send_tid_fail_count(const wal_tid *tid)
{
    const xr_tid *r = tid != nullptr ? xr_of(tid) : nullptr;
    return r != nullptr ? r->fail : 0u;
}

uint32_t tx_send_tid_xretry_ms(const wal_tid *tid)
{
    const xr_tid *r = tid != nullptr ? xr_of(tid) : nullptr;
    return r != nullptr ? r->xretry_ms : 0u;
}

uint32_t wal_tx_mlo_xretry_th(tx_send_tidq *tidq)
{
    const wal_tid *tid = tidq != nullptr ? tidq->tid : nullptr;
    if (tid == nullptr || !(tid->flags & WAL_TID_F_BIT2))
        return 0;
    const wal_peer *peer = peer_of_tidq(tidq);
    const uint32_t ac = WAL_TID_AC(tid);
    const uint32_t lim = ac > 3 ? 0u : peer_limit(peer, ac);
    if (g_xr_cfg.dbg_limit_zero && WAL_TID_NO(tid) <= 16 && peer != nullptr &&
        peer->retry_thresh5 != WAL_PEER_RETRY_THRESH_NONE && lim != 0) {
        const xr_tid *r = xr_of(tid);
        if (r != nullptr && r->fail >= peer->retry_thresh5)
            return 0;
    }
    return lim / 2;
}

uint32_t wal_tx_mlo_xretry_check(tx_send_tidq *tidq)
{
    const wal_ml_peer *ml = ko_ml(tidq);
    if (ml == nullptr)
        return 1;
    const uint32_t links = wal_ml_peer_num_links(ml) != 0 ? wal_ml_peer_num_links(ml) : 1u;
    const uint32_t per_link = (ml->mlo->consec_ppdu_fail & TX_MLO_FAIL_CNT_MASK) / links;
    const uint32_t th = wal_tx_mlo_xretry_th(tidq);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "MLO_STAKO_LOG: consec_ppdu_fail = %ld, mlo_xretry_th = %ld\n",
             per_link,
             th);
    return per_link >= th ? 1u : 0u;
}

void tx_send_xretry_set(tx_send_tidq *tidq)
{
    wal_tid *tid = tidq != nullptr ? tidq->tid : nullptr;
    if (tid == nullptr)
        return;
    xr_tid *r = xr_of(tid);
    xr_clear(r);
    if (!wal_tx_mlo_xretry_check(tidq))
        return;
    wal_tidq *tq = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const uint32_t ampdu = (tid->flags & WAL_TID_F_BIT2) ? 1u : 0u;
    const bool log = ko_cfg().mlo_stako_enable != 0;
    if (ko_master(tid->owner)) {
        if (log)
            WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "MLO_STAKO_LOG: Master link xretry - AMPDU = %x\n", ampdu);
        if (tq != nullptr)
            __atomic_fetch_or(&tq->flush_flags, WAL_TID_FL_XRETRY, __ATOMIC_SEQ_CST);
        if (r != nullptr)
            r->xretry_ms = (uint32_t)cmnos_time_ms();
    } else {
        if (log)
            WLAN_LOG(
                TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "MLO_STAKO_LOG: Non master link xretry - AMPDU = %x\n", ampdu);
        if (tq != nullptr)
            __atomic_fetch_or(&tq->flush_flags, WAL_TID_FL_XRETRY_LINK, __ATOMIC_SEQ_CST);
    }
}

uint32_t tx_send_tid_xretry_check(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, user_status *user, uint32_t zero)
{
    (void)zero;
    wal_tid *tid = tidq != nullptr ? tidq->tid : nullptr;
    if (tid == nullptr)
        return 0;
    xr_tid *r = xr_of(tid);
    if (!failed) {
        xr_clear(r);
        return 0;
    }
    const sched_cmd *cmd =
        tidq->sched_cmd != 0 ? reinterpret_cast<const sched_cmd *>((uintptr_t)tidq->sched_cmd) : nullptr;
    if (cmd != nullptr && (cmd->xretry_flags & SCHED_CMD_X_NO_REQUEUE)) {
        xr_clear(r);
        return 0;
    }
    if (g_xr_cfg.consec_fail_th == 0) {
        const uint32_t tries = r != nullptr ? r->tries : 0u;
        return cmd != nullptr && tries < cmd->retry_limit ? 1u : 0u;
    }
    if (user != nullptr && user->compl_status == 1 && user->mpdus_tried != 0 && !(user->sched_flags & (1u << 6)) &&
        r != nullptr && r->fail != 0xFFu)
        r->fail++;
    const uint32_t tidno = WAL_TID_NO(tid), kind = WAL_TID_KIND(tid);
    if (kind == 4 || kind == 16 || tidno == 19 || tidno == 20 || tidno == 23)
        return retry_budget(r, user, cmd);
    if (kind == 5) {
        xr_clear(r);
        return 0;
    }
    if (r == nullptr || r->fail < g_xr_cfg.consec_fail_th)
        return 2;
    const wal_tidq *tq = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const uint32_t ko_marks = WAL_TID_FL_XRETRY | WAL_TID_FL_XRETRY_LINK | WAL_TID_FL_SN_SYNC;
    const bool in_ko = tq != nullptr && (tq->flush_flags & ko_marks);
    if (!ko_cfg().mlo_stako_enable || in_ko || (tid->tid_flags & k_ko_excluded)) {
        xr_clear(r);
        return 0;
    }
    const bool ml = ko_ml(tidq) != nullptr;
    if ((!ml || tidno > 16) && !(cmd != nullptr && (cmd->xretry_flags & SCHED_CMD_X_KICKOUT_OK))) {
        xr_clear(r);
        return 0;
    }
    xr_clear(r);
    wal_peer *peer = peer_of_tidq(tidq);
    const uint32_t link = tid->owner != nullptr ? ko_link_idx(tid->owner) : 0u;
    const uint32_t rec[4] = {tid->flags, tid->flags2, tidno, link};
    tx_compl_trace(pdev, 10, 9, rec, sizeof(rec));
    tx_send_xretry_set(tidq);
    /* A peer that is not multi-link has no other link to fall back on:
     * its excessive failures are reported at once. */
    if (!ml && peer != nullptr)
        wal_tx_peer_xcess_failures(pdev, peer);
    return 3;
}

/* A sent PPDU: the peer's failure counts start again and the link's
 * state says it transmits. */
static void ko_success(wal_vdev_stako_cfg &vc, wal_peer *peer, uint32_t tidno, tx_send_tidq *tidq, isr_status *entry)
{
    if (!(vc.flags & 2u))
        __atomic_store_n(&peer->last_fake_sleep_ms, 0u, __ATOMIC_SEQ_CST);
    peer->consec_fail = 0;
    peer->fake_sleep_steps = 0;
    peer->tid_retry_fail[tidno] = 0;
    peer->first_fail_us = 0;
    if (WAL_VDEV_STAKO_LINK_STATE(vc.state) != WAL_VDEV_STAKO_LINK_KEEP)
        vc.state &= (uint8_t)~6u;
    tx_send_mlo_link_ok_update(tidq, entry);
}

/* Counts the failure on the peer and its TID (under the TID's lock) and
 * marks the TID's queue for the excessive-retry flush once the access
 * category's threshold, or the peer's own TID threshold, is reached. */
static void ko_count_failure(wal_pdev *pdev, const tx_send_kickout_cfg &c, const wal_vdev_stako_cfg &vc, wal_tid *tid,
                             wal_peer *peer, tx_send_tidq *tidq, bool counts, bool master)
{
    const uint32_t tidno = WAL_TID_NO(tid);
    wal_tidq *tq = tid->tx != nullptr ? tid->tx->tidq : nullptr;
    kora_mutex_lock(&tid->mutex);
    peer->consec_fail = (uint16_t)(peer->consec_fail + 1);
    const bool aggregates = (tid->flags & WAL_TID_F_BIT2) != 0;
    if (aggregates && counts)
        peer->tid_retry_fail[tidno] = (uint8_t)(peer->tid_retry_fail[tidno] + 1);
    const uint32_t ac = WAL_TID_AC(tid) > 3 ? 0u : WAL_TID_AC(tid);
    const uint32_t th = vc.ac_retry_thresh[ac];
    bool xretry = aggregates && th != 0 && peer->tid_retry_fail[tidno] >= th;
    if (!xretry && c.xretry_tid_thresh_enable && tidno <= 16 && peer->retry_thresh5 != WAL_PEER_RETRY_THRESH_NONE &&
        peer->retry_thresh5 <= peer->tid_retry_fail[tidno])
        xretry = aggregates;
    const uint32_t marks = WAL_TID_FL_XRETRY | WAL_TID_FL_XRETRY_LINK;
    if (xretry && tq != nullptr && !(tq->flush_flags & marks)) {
        if (c.mlo_stako_enable) {
            WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "MLO_STAKO_LOG: Link xretry condition reached \n");
            if (master) {
                WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "MLO_STAKO_LOG: Master link xretry\n");
                __atomic_fetch_or(&tq->flush_flags, WAL_TID_FL_XRETRY, __ATOMIC_SEQ_CST);
            } else {
                WLAN_LOG(TX_COMPL_LOG_MODULE, TX_COMPL_LOG_INFO, "MLO_STAKO_LOG: Non master link xretry\n");
                __atomic_fetch_or(&tq->flush_flags, WAL_TID_FL_XRETRY_LINK, __ATOMIC_SEQ_CST);
            }
            const uint32_t rec[6] = {9, 11, tid->type_word, tid->flags, tidno << 16 | peer->sw_peer_id, 0};
            tx_compl_trace(pdev, 10, 9, rec, sizeof(rec));
            tx_send_xretry_set(tidq);
        } else {
            __atomic_fetch_or(&tq->flush_flags, WAL_TID_FL_XRETRY, __ATOMIC_SEQ_CST);
            peer->tid_retry_fail[tidno] = 0;
        }
    }
    kora_mutex_unlock(&tid->mutex);
}

/* The fake-sleep steps of a failure: the vdev's trigger raises the
 * fake-sleep event, and every period-th consecutive failure counts a
 * fake-sleep entry, reporting excessive failures at the entry limit. */
static void ko_fake_sleep(wal_pdev *pdev, const tx_send_kickout_cfg &c, wal_vdev_stako_cfg &vc, wal_peer *peer,
                          uint32_t pv)
{
    if (vc.fake_sleep_trigger != 0 && ++peer->fake_sleep_steps == vc.fake_sleep_trigger) {
        peer->fake_sleep_total++;
        const uint32_t evt[3] = {TX_FAKE_SLEEP_EVT, peer->fake_sleep_total, 0}; /* the event's 12 bytes */
        wal_peer_notify_event(peer, evt, TX_FAKE_SLEEP_EVT);
        peer->fake_sleep_steps = 0;
    }
    /* A period of 0 turns the fake-sleep step off. */
    if ((vc.flags & 2u) || c.fake_sleep_period == 0 || peer->consec_fail % c.fake_sleep_period != 0)
        return;
    __atomic_store_n(&peer->last_fake_sleep_ms, (uint32_t)cmnos_time_ms(), __ATOMIC_SEQ_CST);
    uint32_t entries = ((peer->fake_sleep_cnt & 0xFu) + 1u) & 0xFu;
    uint32_t invoked = peer->fake_sleep_cnt >> 4;
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "pdev_vdev_id =0x%08x, peer=0x%x,fake_sleep_entry_cnt %d fake_sleep_invoked_cnt %d",
             pv,
             peer->sw_peer_id,
             entries,
             invoked);
    if (entries == c.fake_sleep_entry_limit && invoked < c.fake_sleep_invoked_limit) {
        invoked++;
        entries = 0;
        wal_tx_peer_xcess_failures(pdev, peer);
    }
    peer->fake_sleep_cnt = (uint8_t)(entries | invoked << 4);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "pdev_vdev_id =0x%08x, peer=0x%x, total consecutive failure=%d, fake_sleep_invoked_cnt = %d, "
             "spacing_delay %d, kickout thresh= %d",
             pv,
             peer->sw_peer_id,
             peer->consec_fail,
             invoked,
             c.fake_sleep_spacing,
             vc.sta_kickout_thresh);
}

/* A multi-link peer at its kickout threshold: true when the multi-link
 * peer as a whole has reached it (the station is kicked out); otherwise
 * the link alone goes to fake sleep with its TLT discard timeout and its
 * excessive failures reported. */
static bool ko_ml_stako_reached(wal_pdev *pdev, const tx_send_kickout_cfg &c, qcache_peer *e, wal_peer *peer)
{
    wal_ml_peer *mp = e->ml_peer;
    const uint32_t link = ko_link_idx(e);
    const uint32_t ml_cnt = mp->mlo != nullptr ? mp->mlo->consec_ppdu_fail : 0u;
    if (tx_send_is_mlo_stako_reached(mp, peer->consec_fail)) {
        WLAN_LOG(TX_COMPL_LOG_MODULE,
                 TX_COMPL_LOG_INFO,
                 "MLO_STAKO_LOG: ml level stako - link_idx = %d,sw peer id = %d, is ml peer = %d, consec failure "
                 "count = %d ml consecutive cnt = %d\n",
                 link,
                 peer->sw_peer_id,
                 1u,
                 peer->consec_fail,
                 ml_cnt);
        return true;
    }
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "MLO_STAKO_LOG: ml level stako not reached.. link %d going to fakeps (AP VAP ONLY) - sw peer id = "
             "%d, is ml peer = %d, consec failure count = %d ml consecutive cnt = %d\n",
             link,
             peer->sw_peer_id,
             1u,
             peer->consec_fail,
             ml_cnt);
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "tlt_dbg: wal_peer_set_tlt_discard_timeout val %d mac_id %d",
             c.tlt_discard_timeout,
             pdev != nullptr ? pdev->mac_id : 0u);
    /* The shared attribute is the flag that the link's TLT discard
     * timeout is set; partners read the timeout from the flag. */
    (void)wal_soc_peer_attr_set(mp, link, WAL_PEER_ATTR_TLT, c.tlt_discard_timeout != 0 ? 1u : 0u);
    wal_tx_peer_xcess_failures(pdev, peer);
    return false;
}

void tx_send_xretry_sta_kickout(wal_pdev *pdev, tx_send_tidq *tidq, uint32_t failed, isr_status *entry)
{
    const tx_send_kickout_cfg &c = ko_cfg();
    wal_tid *tid = tidq != nullptr ? tidq->tid : nullptr;
    qcache_peer *e = tid != nullptr ? tid->owner : nullptr;
    wal_peer *peer = e != nullptr ? e->peer : nullptr;
    wal_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    if (c.sta_kickout_disable || vdev == nullptr || (tid->tid_flags & k_ko_excluded))
        return;
    wal_vdev_stako_cfg &vc = vdev->stako;
    const uint32_t tidno = WAL_TID_NO(tid);
    if (failed == 0) {
        ko_success(vc, peer, tidno, tidq, entry);
        return;
    }
    if (vc.type_bits & (1u << 5))
        return;
    const user_status *u = entry != nullptr ? entry->user : nullptr;
    const bool counts = u == nullptr || (u->mpdus_tried != 0 && !(u->sched_flags & (1u << 6)));
    const bool master = ko_master(e);
    const bool ml = (e->qpeer_flags & QPEER_F_ML_LINK) && e->ml_peer != nullptr;
    tx_send_mlo_link_fail_update(tidq, entry);
    ko_count_failure(pdev, c, vc, tid, peer, tidq, counts, master);
    const uint32_t pv = (pdev != nullptr ? pdev->mac_id : 0u) << 8 | vdev->vdev_id;
    ko_fake_sleep(pdev, c, vc, peer, pv);
    const uint32_t now = ko_now_us(pdev);
    if (WAL_VDEV_STAKO_LINK_STATE(vc.state) != WAL_VDEV_STAKO_LINK_KEEP) {
        if (peer->consec_fail > 50)
            vc.state |= 4u;
        else
            vc.state &= (uint8_t)~6u;
    }
    if (peer->first_fail_us == 0)
        peer->first_fail_us = now;
    const uint32_t elapsed = now - peer->first_fail_us;
    const uint32_t thresh = vc.sta_kickout_thresh;
    if (thresh == 0 || peer->consec_fail < thresh || elapsed <= TX_KICKOUT_ELAPSED_MIN_US)
        return;
    if (c.mlo_stako_enable)
        WLAN_LOG(
            TX_COMPL_LOG_MODULE,
            TX_COMPL_LOG_INFO,
            "MLO_STAKO_LOG: Link stako cond reached - sw peer id = %d, is ml peer = %d, consec failure count = %d\n",
            peer->sw_peer_id,
            ml ? 1u : 0u,
            peer->consec_fail);
    if (ml && c.mlo_stako_enable && !ko_ml_stako_reached(pdev, c, e, peer))
        return;
    WLAN_LOG(TX_COMPL_LOG_MODULE,
             TX_COMPL_LOG_INFO,
             "WAL_DBGID_STA_KICKOUT  0x%x 0x%x",
             peer->sw_peer_id,
             peer->consec_fail);
    ko_pktlog(pdev, vdev, tidno, peer->first_fail_us, now, elapsed);
    const uint32_t evt[4] = {TX_KICKOUT_EVT, 0, 0, 0}; /* the event's 16 bytes */
    wal_peer_notify_event(peer, evt, TX_KICKOUT_EVT);
    if (!c.mlo_stako_enable || !ml || master) {
        peer->consec_fail = 0;
        peer->first_fail_us = 0;
        return;
    }
    /* A link that is not the master keeps its counters: the next failure
     * repeats the kickout handling until the master acts. */
    wal_tx_peer_xcess_failures(pdev, peer);
}
