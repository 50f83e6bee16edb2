/*
 * Frame-level services of the transmit path.  See wal_tx_frame_svc.h.
 */
#include "wal/wal_tx_frame_svc.h"

#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/util/ring_if.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_vdev.h"

#define TX_SVC_LOG_MODULE 7u
#define TX_SVC_LOG_DBG 4u

namespace {

constexpr uint8_t k_id_of_bit[8] = {
    TX_ACTRL_TRS, TX_ACTRL_HLA, TX_ACTRL_UPH, TX_ACTRL_BQR, TX_ACTRL_CAS, TX_ACTRL_EHT_OM, TX_ACTRL_OM, TX_ACTRL_BSR};
constexpr uint8_t k_len_of_id[8] = {30, 16, 30, 30, 12, 14, 12, 10};

uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void put32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

}  // namespace

uint32_t tx_send_ht_ctrl_build(tx_send_actrl *st, uint32_t frame_type, uint32_t ac, uint32_t *ht, uint32_t *pos_out)
{
    uint32_t flags = 0, off = 2;
    const uint32_t bsr_bit = 1u << 7;
    for (uint32_t i = 0; i < 8; i++) {
        if (!(st->pending & (1u << i)))
            continue;
        const uint32_t id = k_id_of_bit[i];
        if ((id == TX_ACTRL_OM || id == TX_ACTRL_EHT_OM) && frame_type == 12)
            continue;
        if (id == TX_ACTRL_UPH && !(frame_type == 16 || (frame_type == 12 && !(st->pending & bsr_bit))))
            continue;
        if (id == TX_ACTRL_TRS || id == TX_ACTRL_HLA || id == TX_ACTRL_BQR || id == TX_ACTRL_CAS) {
            /* Not built here: a pending bit of these is dropped. */
            st->pending &= ~(1u << i);
            cmnos_error_trace_record();
            continue;
        }
        if (k_len_of_id[id] > 32u - off)
            break;
        switch (id) {
        case TX_ACTRL_OM:
            *ht |= (TX_ACTRL_OM | ((uint32_t)st->om_ctrl & 0xFFFu) << 4) << off;
            flags += off * 2048u;
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "ht_ctrl after OM field %x", *ht);
            break;
        case TX_ACTRL_EHT_OM:
            *ht |= (TX_ACTRL_EHT_OM | ((uint32_t)st->eht_om & 7u) << 4) << off;
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "ht_ctrl after EHT OM field %x", *ht);
            break;
        case TX_ACTRL_UPH:
            *ht |= TX_ACTRL_UPH << off;
            *ht &= ~(3u << (off + 10));
            flags += 0x400u + off * 1024u;
            break;
        default: /* BSR */ flags += (ac + 1u) * 16384u; break;
        }
        off += k_len_of_id[id];
    }
    if (pos_out != nullptr)
        *pos_out = off;
    return flags;
}

void tx_send_ppdu_stats_tlv_fill(const tx_ppdu_stats_rec *rec, uint8_t tlv[28])
{
    const uint32_t p = rec->ppdu_word;
    uint32_t w1 = (p & 0xFu) | ((p >> 4) & 7u) << 6 | ((uint32_t)rec->user & 0x3Fu) << 9;
    if (rec->rate != nullptr) {
        const uint32_t r = *rec->rate;
        w1 |= (r & 0x3FFu) << 15 | ((r >> 10) & 1u) << 25 | ((r >> 11) & 1u) << 26 | ((r >> 12) & 1u) << 27;
    }
    put32(tlv + 4, w1);
    put32(tlv + 8, (uint32_t)rec->cnt[4] | (uint32_t)rec->cnt[5] << 16);
    put32(tlv + 12, (uint32_t)rec->cnt[2] | (uint32_t)rec->cnt[3] << 16);
    const uint32_t w4 = (get32(tlv + 16) & ~0x1FFFFFu) | ((p >> 7) & 0xFFFFu) | ((p >> 23) & 0x1Fu) << 16;
    put32(tlv + 16, w4);
    put32(tlv + 20, rec->field32);
    put32(tlv + 24, (uint32_t)rec->cnt[0] | (uint32_t)rec->cnt[1] << 16);
}

uint32_t tx_send_tid_peek_head(wal_pdev *pdev, wal_tid *tid, tx_send_head *out)
{
    if (tid == nullptr || out == nullptr || (tid->flags & TX_TID_F_TQM_QUEUE))
        return 0;
    kora_mutex_lock(&tid->mutex);
    wal_tid_frame *f = tid->frq.head;
    if (f == nullptr) {
        kora_mutex_unlock(&tid->mutex);
        return 0;
    }
    f->desc[3] |= WAL_MSDU_DESC_SENDN_MARK;
    const uint32_t w = f->desc[0];
    uint32_t fl = ((w >> 11) & 1u) | ((w >> 13) & 1u) << 1 | ((w >> 10) & 1u) << 2 | ((w >> 14) & 1u) << 3;
    if (tid->byte_flags & (1u << 6))
        fl |= ((w >> 12) & 1u) << 4;
    const uint32_t pool = f->pool, index = f->index;
    const void *desc = f->desc;
    kora_mutex_unlock(&tid->mutex);
    out->flags = fl;
    out->desc = desc;
    out->fc = 0;
    if (fl & TX_HEAD_F_LOCAL) {
        /* A firmware frame is described by its local-frame descriptor. */
        const lframe_desc *ld = wal_tx_get_lframe_desc(pdev, index, pool, 0);
        if (ld == nullptr) {
            cmnos_error_trace_record();
        } else {
            out->desc = ld;
            out->fc = ld->fc;
        }
    }
    return 1;
}

uint32_t tx_send_classify_bank(uint32_t value, uint32_t *flag)
{
    if (flag != nullptr)
        *flag = value & 1u;
    /* Bits 3 to 8 would name a bank beyond the table. */
    const uint32_t bank_id = (value >> 1) & 0xFFu;
    A_ASSERT(bank_id < MAX_NUM_CLASSIFY_BANKS);
    return bank_id;
}

/* ---- MU EDCA timers ---------------------------------------------------------------------------- */

namespace {

constexpr uint32_t k_edca_macs = 4;
tx_send_mu_edca_state g_edca[k_edca_macs];

cmnos_thread_blk *mac_thread(const wal_pdev *pdev)
{
    return pdev->hw_cfg != nullptr && pdev->hw_cfg->compl_thread != nullptr
               ? cmnos_thread_find_by_name(pdev->hw_cfg->compl_thread)
               : nullptr;
}

uint32_t post_to_mac(wal_pdev *pdev, uint32_t msg_id, uint32_t word)
{
    cmnos_thread_blk *t = mac_thread(pdev);
    return t != nullptr ? cmnos_thread_msg_send(t, msg_id, 0, word, (uint32_t)(uintptr_t)pdev, 0) : 0u;
}

bool on_mac_thread(const wal_pdev *pdev)
{
    cmnos_thread_blk *t = mac_thread(pdev);
    return t != nullptr && cmnos_thread_get_current() == t;
}

/* Disarms the category's timer when armed and arms it for the category's
 * timer value; on the MAC thread. */
void restart(wal_pdev *pdev, wal_tx_pdev_ctx *t, uint32_t ac)
{
    wal_wmm_param_block *wb = &t->wmm;
    cmnos_thread_blk *blk = mac_thread(pdev);
    if (blk == nullptr || !cmnos_thread_has_timers(blk))
        return;
    if (wb->timer_running[ac])
        (void)cmnos_timer_disarm_on(blk, &t->mu_edca_timer[ac]);
    cmnos_timer_arm_on(blk, &t->mu_edca_timer[ac], (uint64_t)wb->mu_edca_timer[ac] * TX_SEND_MU_EDCA_UNIT_US, 0);
    tx_send_mu_edca_state_get(pdev)->armed_ms[ac] = (uint32_t)cmnos_time_ms();
    wb->timer_running[ac] = 1;
}

bool mu_edca_on(const wal_vdev *vdev, uint32_t ac)
{
    const wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(vdev);
    return me != nullptr && (me->mu_flags & WAL_MU_EDCA_ENABLE) && ac < WAL_TX_ACS && me->edca_mode[ac] == 1;
}

}  // namespace

uint32_t (*g_tx_send_mu_edca_post)(wal_pdev *pdev, uint32_t msg_id, uint32_t word) = post_to_mac;

tx_send_mu_edca_state *tx_send_mu_edca_state_get(const wal_pdev *pdev)
{
    return pdev != nullptr ? &g_edca[pdev->mac_id % k_edca_macs] : nullptr;
}

void tx_send_mu_edca_trigger(wal_vdev *vdev, uint32_t ac)
{
    wal_pdev *pdev = vdev != nullptr ? vdev->pdev : nullptr;
    wal_tx_pdev_ctx *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr || !mu_edca_on(vdev, ac))
        return;
    if (on_mac_thread(pdev)) {
        restart(pdev, t, ac);
        return;
    }
    /* Count up to 31; the first two of a run tell the MAC thread. */
    uint8_t old = __atomic_load_n(&t->wmm.mu_edca_count[ac], __ATOMIC_SEQ_CST);
    while (old < TX_SEND_MU_EDCA_COUNT_MAX &&
           !__atomic_compare_exchange_n(
               &t->wmm.mu_edca_count[ac], &old, (uint8_t)(old + 1u), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (old <= 1)
        (void)g_tx_send_mu_edca_post(pdev, TX_SEND_MU_EDCA_START_MSG_ID, ac);
}

void tx_send_mu_edca_start_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    wal_tx_pdev_ctx *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    const uint32_t ac = (uint32_t)p1;
    if (t == nullptr || ac >= WAL_TX_ACS)
        return;
    kora_mutex_lock(&t->wmm.lock);
    __atomic_store_n(&t->wmm.mu_edca_count[ac], (uint8_t)0, __ATOMIC_SEQ_CST);
    wal_vdev *cur = wal_tx_ul_resp_vdev_get(pdev);
    if (cur != nullptr && mu_edca_on(cur, ac))
        restart(pdev, t, ac);
    kora_mutex_unlock(&t->wmm.lock);
}

void tx_send_mu_edca_stop(wal_pdev *pdev, uint32_t mask)
{
    if (pdev == nullptr || (mask & 0xFu) == 0 || on_mac_thread(pdev))
        return;
    (void)g_tx_send_mu_edca_post(pdev, TX_SEND_MU_EDCA_STOP_MSG_ID, mask & 0xFu);
}

void tx_send_mu_edca_stop_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p3;
    static const uint8_t k_ac_of_bit[4] = {1, 0, 2, 3};
    auto *pdev = reinterpret_cast<wal_pdev *>((uintptr_t)p2);
    wal_tx_pdev_ctx *t = pdev != nullptr ? static_cast<wal_tx_pdev_ctx *>(pdev->tx_ctx) : nullptr;
    if (t == nullptr)
        return;
    wal_wmm_param_block *wb = &t->wmm;
    cmnos_thread_blk *blk = mac_thread(pdev);
    tx_send_mu_edca_state *st = tx_send_mu_edca_state_get(pdev);
    wal_vdev *cur = wal_tx_ul_resp_vdev_get(pdev);
    kora_mutex_lock(&wb->lock);
    for (uint32_t b = 0; b < 4; b++) {
        const uint32_t ac = k_ac_of_bit[b];
        if (!((uint32_t)p1 & (1u << b)) || !wb->timer_running[ac])
            continue;
        if (blk != nullptr && cmnos_thread_has_timers(blk))
            (void)cmnos_timer_disarm_on(blk, &t->mu_edca_timer[ac]);
        wb->timer_running[ac] = 0;
        if (wal_vdev_mu_edca *me = wal_vdev_mu_edca_get(cur))
            me->edca_mode[ac] = 0;
        /* The legacy parameters apply at once on an active MAC, else when
         * it becomes active. */
        if (cur != nullptr && pdev->mac_active)
            (void)update_wmm_param_core(cur, ac);
        else
            wb->update_wmm_param_ac_bmap |= (uint8_t)(1u << ac);
        st->stopped_ms[ac] = (uint32_t)cmnos_time_ms();
        st->state[ac] = 2;
    }
    kora_mutex_unlock(&wb->lock);
}

/* ---- PPDU statistics export ------------------------------------------------------------------- */

namespace {

ring_if *g_ppdu_stats_ring;

}  // namespace

uint32_t tx_send_ppdu_stats_ring_set(wal_pdev *pdev, ring_if *ring)
{
    if (pdev == nullptr || pdev->mac_id != 0)
        return 0;
    g_ppdu_stats_ring = ring;
    cmnos_thread_signal_handler_set(WLAN_THREAD_ID_TAC0, TX_PPDU_STATS_SIG, ring != nullptr ? pdev : nullptr);
    return 1;
}

uint32_t tx_send_ppdu_stats_send(wal_pdev *pdev)
{
    ring_if *r = g_ppdu_stats_ring;
    if (pdev == nullptr || pdev->mac_id != 0 || r == nullptr)
        return 0;
    uint32_t n = 0;
    for (;;) {
        uint32_t cnt = 1;
        auto *e = static_cast<tx_ppdu_stats_req *>(ring_if_peek(r, &cnt));
        if (e == nullptr || cnt == 0)
            break;
        n++;
        if (e->kind != TX_PPDU_STATS_KIND || e->rec == nullptr)
            continue;
        if (htt_ppdu_stats_ring_full(pdev->mac_id)) {
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "Dropped ppdu stats due to full HTT RING");
        } else if (uint8_t *tlv = wal_htt_stats_tlv_alloc(
                       pdev, TX_PPDU_STATS_TLV_BYTES, TX_PPDU_STATS_TLV_TAG, WAL_HTT_PPDU_STATS_CHAN)) {
            tx_send_ppdu_stats_tlv_fill(e->rec, tlv);
            wal_htt_stats_chan_buf_commit(pdev, WAL_HTT_PPDU_STATS_CHAN);
        } else {
            WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "Dropped ppdu stats due to full QHEAP");
        }
        __atomic_store_n(&e->rec->in_use, 0u, __ATOMIC_SEQ_CST);
    }
    /* The peeks moved past n entries; the read index follows. */
    if (n != 0)
        ring_if_advance(r, n, 0);
    return 0;
}

void tx_send_ppdu_stats_send_reset(void) { g_ppdu_stats_ring = nullptr; }

/* ---- self-generated frame counters and the scheduler's debug byte --------------------------- */

void wal_tx_hwselfgen_stats_dump(const tx_hwselfgen_stats *c)
{
    if (c == nullptr)
        return;
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: SELFGEN_RESP_STATS_DISPLAY");
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: HW Flush Count = %d", c->flush);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: HW Underflow Count = %d", c->underflow);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: HW PHY Abort Count = %d", c->phy_abort);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: SELFGEN_RESP_REASON_STATS_DISPLAY");
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: CTS Count = %d", c->cts);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: ACK Count = %d", c->ack);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: BA Count = %d", c->ba);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: QBoost Count = %d", c->qboost);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: PSPoll Count = %d", c->pspoll);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: UAPSD Count = %d", c->uapsd);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: CBF Count = %d", c->cbf);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: AX SU Trigger Count = %d", c->ax_su_trig);
    WLAN_LOG(TX_SVC_LOG_MODULE, TX_SVC_LOG_DBG, "HWSelfgen_debug: AX Wildcard Trigger Count = %d", c->ax_wildcard_trig);
    WLAN_LOG(TX_SVC_LOG_MODULE,
             TX_SVC_LOG_DBG,
             "HWSelfgen_debug: AX Unassoc Wildcard Trigger Count = %d",
             c->ax_unassoc_wildcard_trig);
    WLAN_LOG(TX_SVC_LOG_MODULE,
             TX_SVC_LOG_DBG,
             "HWSelfgen_debug: MU UL Response To Response Count = %d",
             c->mu_ul_resp_to_resp);
}

namespace {
uint8_t g_sched_dbg;
}  // namespace

void tx_send_sched_dbg_set(uint32_t value) { g_sched_dbg = (uint8_t)value; }

uint8_t tx_send_sched_dbg_get(void) { return g_sched_dbg; }
