/*
 * The transmit completion's status ring and DSR (see wal_tx_send.h).
 */
#include "pcie_radio/wal/wal_tx_send.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "chips/pcie/mac_timing.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/wal/wal_dev_attach.h"
#include "pcie_radio/wal/wal_mac_intr.h"
#include "pcie_radio/wal/wal_thread_hdlrs.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "pcie_radio/whal/whal_dev.h"
#include "pcie_radio/whal/whal_hwsch.h"

tx_send_pdev_ctx tx_send_ctx;
uint32_t tx_send_cfg_word = 25u << 8 | 40u;
uint32_t tx_send_dbg;
uint32_t tx_send_owed_override;

namespace {

constexpr uint32_t k_log_module = 3u;
constexpr uint32_t k_log_dbg = 5u;
constexpr uint32_t k_arena = 3u;
constexpr uint32_t k_marker_reap = 8u;
constexpr uint32_t k_reason_resume = 6u;
/* The MAC's transmit-status controls a FES-status hold changes. */
constexpr uint32_t k_hold_ctrl0_keep = 0xF703FFFFu;
constexpr uint32_t k_hold_ctrl1_clear = 0xFC000000u; /* bits 26-31 */
constexpr uint32_t k_hold_ctrl1_set = 1u << 6;

/* The area the attach took, handed to the ring's creation. */
void *area_of(uint32_t arg, uint32_t, uint32_t) { return reinterpret_cast<void *>(static_cast<uintptr_t>(arg)); }

uint32_t state(const tx_send_pdev_ctx *c) { return __atomic_load_n(&c->state, __ATOMIC_ACQUIRE); }
bool halted(const tx_send_pdev_ctx *c) { return (state(c) & TX_SEND_ST_HALT_MASK) == TX_SEND_ST_SUSPENDED; }

uint32_t release_index(const isr_status *e)
{
    const uint32_t *b = e->type == TX_ISR_USER ? e->user_body : e->body;
    return b == nullptr ? TX_ISR_NO_RELEASE : b[TX_ISR_USER_WORD] >> 16;
}

whal_dev *mac_dev(void)
{
    whal_dev *d = whal_default_dev();
    return d != nullptr && d->base != 0 ? d : nullptr;
}

void *pdev0(void)
{
    wal_dev_rec *d = wal_dev_get();
    return d != nullptr ? d->pdev[0] : nullptr;
}

/* Message 29 with word to the pdev's owner thread: false when there is
 * none or its queue is full. */
bool owner_send(uint64_t word)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(TX_SEND_OWNER_THREAD_ID);
    return t != nullptr && cmnos_thread_msg_send(t, TX_SEND_MSG_COMPL, word, 0, 0) != 0;
}

/* Step 3 of a run: a queue waits for status-ring room and there is room
 * for a burst again. */
void ring_room(tx_send_pdev_ctx *c)
{
    if ((state(c) & TX_SEND_ST_RING_WAIT) == 0)
        return;
    const uint32_t size = c->status_ring->size_wm & 0xFFFFu;
    const double pct = static_cast<double>(tx_send_cfg_word & 0xFFu);
    const double threshold = 0.01 * pct * (static_cast<double>(size) - 5.0) + 4.0;
    if (static_cast<double>(ring_if_num_free(c->status_ring)) < threshold)
        return;
    c->stats.ring_resumes++;
    __atomic_fetch_and(&c->state, ~TX_SEND_ST_RING_WAIT, __ATOMIC_ACQ_REL);
}

/* Type 1: an end of a resume lifts a FES-status hold of the WHAL. */
void resume_end(tx_send_pdev_ctx *c, const isr_status *e)
{
    tx_send_reclaim_isr_status(c, c->status_ring, e);
    if ((__atomic_load_n(&whal_hwsch_panic_trace_cfg, __ATOMIC_ACQUIRE) & 1u) == 0)
        return;
    __atomic_fetch_and(&whal_hwsch_panic_trace_cfg, ~1u, __ATOMIC_ACQ_REL);
    whal_dev *d = mac_dev();
    if (d == nullptr)
        return;
    hwio_write(d->base + MAC_TIM_2C2E4, hwio_read(d->base + MAC_TIM_2C2E4) & k_hold_ctrl0_keep);
    hwio_write(d->base + MAC_TX_STATUS_CTRL1,
               (hwio_read(d->base + MAC_TX_STATUS_CTRL1) & ~k_hold_ctrl1_clear) | k_hold_ctrl1_set);
}

/* Type 4: the FES ring's space up to the release index goes back. */
void reaped(tx_send_pdev_ctx *c, const isr_status *e)
{
    __atomic_fetch_sub(&c->in_flight, 1u, __ATOMIC_ACQ_REL);
    const uint32_t idx = release_index(e);
    whal_dev *d = mac_dev();
    if (d != nullptr && whal_hwsch_fes() != nullptr) {
        whal_hwsch_fes_status_set_tail_idx(d, idx);
        whal_debug_marker_write(d, k_marker_reap, idx);
    }
    tx_send_reclaim_isr_status(c, c->status_ring, e);
    c->stats.reaped++;
}

void dispatch(tx_send_pdev_ctx *c, const isr_status *e, uint32_t *resume_ends)
{
    switch (e->type) {
    case TX_ISR_RESUME_END:
        (*resume_ends)++;
        c->stats.resume_ends++;
        resume_end(c, e);
        return;
    case TX_ISR_USER: c->stats.users++; break;
    case TX_ISR_PPDU:
        if ((e->flags & TX_ISR_F_FLUSHED) == 0)
            c->stats.ppdus++;
        if (e->seq == nullptr) {
            c->stats.no_seq++;
            cmnos_error_trace_record();
        }
        tx_send_update_hwsch_status(c, e);
        break;
    case TX_ISR_REAP: reaped(c, e); return;
    case TX_ISR_FES_NOTICE:
    case TX_ISR_HWSCH_UPDATE: tx_send_update_hwsch_status(c, e); break;
    case TX_ISR_ABANDON:
        tx_send_reclaim_isr_status(c, c->status_ring, e);
        if (c->reset_disable == 0) {
            c->stats.abandoned++;
            wal_dev_reset_capture(pdev0(), TX_SEND_RESET_ABANDONED);
        }
        return;
    case TX_ISR_UNPAUSE:
        c->stats.unpaused++;
        tx_send_pause_rings_finished(c, e->hwq, (e->flags & TX_ISR_F_RESET) != 0);
        break;
    default: c->stats.untyped++; break;
    }
    tx_send_reclaim_isr_status(c, c->status_ring, e);
}

}  // namespace

int tx_send_attach(void)
{
    tx_send_forget();
    const uint32_t count = TX_SEND_STATUS_RING_ENTRIES;
    /* The ring's area: its header, the entries and their alignment. */
    const uint32_t bytes = (count + 1) * TX_ISR_STATUS_BYTES + 122u;
    void *area = cmnos_allocram_base_with_alignment_recurse(k_arena | CMNOS_ALLOCRAM_MAY_REFUSE, bytes, 8);
    if (area == nullptr)
        return -1;
    ring_if_params p{};
    p.entry_size = TX_ISR_STATUS_BYTES;
    p.count = count;
    p.arena = k_arena;
    p.ext_alloc = area_of;
    p.ext_arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(area));
    p.flags = RING_IF_F_NO_AUX;
    ring_if_hdr *r = ring_if_create(&p);
    ring_if_set_notify(r, 1, WAL_TX_DSR_THREAD_ID, WAL_TX_DSR_SIGNAL, RING_IF_NTF_NONE, RING_IF_THRESH_NONE);
    (void)kora_sem_init(&tx_send_ctx.dsr_done, 0);
    (void)kora_sem_init(&tx_send_ctx.last_owed, 0);
    (void)kora_sem_init(&tx_send_ctx.owed_updated, 0);
    __atomic_store_n(&tx_send_ctx.status_ring, r, __ATOMIC_RELEASE);
    return 0;
}

void tx_send_forget(void)
{
    memset(&tx_send_ctx, 0, sizeof tx_send_ctx);
    tx_send_cfg_word = 25u << 8 | 40u;
    tx_send_dbg = 0;
    tx_send_owed_override = 0;
}

isr_status *tx_send_get_isr_status_head(ring_if_hdr *ring, uint32_t type)
{
    uint32_t n = 1;
    auto *e = ring != nullptr ? static_cast<isr_status *>(ring_if_reserve(ring, &n)) : nullptr;
    if (e == nullptr)
        cmnos_assert_fail("wal_tx_send_isr", "tx_send_get_isr_status_head", 344);
    memset(e, 0, sizeof *e);
    const uintptr_t first = static_cast<uintptr_t>(ring->data);
    e->ring_idx = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(e) - first) / ring->entry_size);
    e->type = static_cast<uint8_t>(type);
    if (type == TX_ISR_USER)
        e->user_body = e->words;
    else
        e->body = e->words;
    return e;
}

isr_status *tx_send_isr_add_reap_status(tx_send_pdev_ctx *c, uint32_t hwq, uint32_t release_index, bool closing,
                                        bool reap)
{
    isr_status *e = tx_send_get_isr_status_head(c->status_ring, TX_ISR_REAP);
    e->flags = (closing ? TX_ISR_F_CLOSE : 0u) | (reap ? TX_ISR_F_REAP : 0u);
    e->hwq = static_cast<uint8_t>(hwq);
    e->words[TX_ISR_USER_WORD] = (release_index & 0xFFFFu) << 16;
    c->reserved++;
    __atomic_fetch_add(&c->in_flight, 1u, __ATOMIC_ACQ_REL);
    return e;
}

void tx_send_update_isr_status_head_and_trigger_tac(tx_send_pdev_ctx *c)
{
    PCIE_LOG(k_log_module, 5, "tx_send_update_isr_status_head_and_trigger_tac: num_elem %d", c->reserved);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    (void)ring_if_write_commit(c->status_ring, c->reserved, 1);
    c->reserved = 0;
}

void tx_send_reclaim_isr_status(tx_send_pdev_ctx *, ring_if_hdr *ring, const isr_status *)
{
    (void)ring_if_read_release(ring, 1, 0);
}

void tx_send_update_hwsch_status(tx_send_pdev_ctx *c, const isr_status *e)
{
    const uint32_t idx = release_index(e);
    if ((e->flags & TX_ISR_F_MARKER) != 0 && idx != TX_ISR_NO_RELEASE && (e->flags & TX_ISR_F_NO_RELEASE) == 0) {
        __atomic_fetch_sub(&c->in_flight, 1u, __ATOMIC_ACQ_REL);
        whal_dev *d = mac_dev();
        if (d != nullptr && whal_hwsch_fes() != nullptr)
            whal_hwsch_fes_status_set_tail_idx(d, idx);
    }
    if ((e->flags & (TX_ISR_F_MARKER | TX_ISR_F_NO_RELEASE)) == 0 && idx != TX_ISR_NO_RELEASE)
        cmnos_assert_fail("wal_tx_send", "tx_send_update_hwsch_status", 18643);
}

void tx_send_pause_rings_finished(tx_send_pdev_ctx *, uint32_t queue, bool reset)
{
    PCIE_LOG(k_log_module, 4, "pdev:%u, RING(%x) pause finished(%x)", 0u, queue, reset ? 1u : 0u);
    if (reset)
        wal_dev_reset_capture(pdev0(), TX_SEND_RESET_PAUSED);
}

void tx_send_outstanding_ppdu_done(tx_send_pdev_ctx *c, uint32_t count, uint32_t)
{
    const uint32_t left = __atomic_sub_fetch(&c->owed, count, __ATOMIC_ACQ_REL);
    if (left == 0) {
        __atomic_fetch_and(&c->state, ~TX_SEND_ST_ABORT, __ATOMIC_ACQ_REL);
        if (c->report_switch != 0)
            (void)owner_send(TX_SEND_CODE_DSR << TX_SEND_CODE_SHIFT);
    }
    const uint32_t both = TX_SEND_ST_LAST_WAIT | TX_SEND_ST_LAST_WAIT2;
    if ((state(c) & both) == both && (left == 0 || __atomic_load_n(&tx_send_owed_override, __ATOMIC_ACQUIRE) == 0)) {
        __atomic_fetch_and(&c->state, ~TX_SEND_ST_LAST_WAIT2, __ATOMIC_ACQ_REL);
        (void)kora_sem_up(&c->last_owed);
    }
    (void)kora_sem_up(&c->owed_updated);
}

void tx_send_tac_compl_msg(uint64_t word)
{
    tx_send_pdev_ctx *c = &tx_send_ctx;
    if (__atomic_load_n(&c->status_ring, __ATOMIC_ACQUIRE) == nullptr)
        return;
    const uint64_t code = word >> TX_SEND_CODE_SHIFT;
    if (code == TX_SEND_CODE_DSR) {
        if ((state(c) & TX_SEND_ST_DSR_WAIT) != 0)
            (void)tx_send_completion_dsr_hdlr(c);
        return;
    }
    if (code != TX_SEND_CODE_OWED)
        return;
    const uint64_t count = word & ((1ull << TX_SEND_CODE_SHIFT) - 1);
    tx_send_outstanding_ppdu_done(c, count > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(count), 7);
}

int32_t tx_send_completion_dsr_hdlr(void *ctx)
{
    tx_send_pdev_ctx *c = &tx_send_ctx;
    if (ctx == nullptr || __atomic_load_n(&c->status_ring, __ATOMIC_ACQUIRE) == nullptr)
        return TX_SEND_DSR_EMPTY;
    c->stats.runs++;
    if (halted(c)) {
        c->stats.halted_runs++;
        return TX_SEND_DSR_EMPTY;
    }
    int32_t result = TX_SEND_DSR_EMPTY;
    uint32_t handled = 0, resume_ends = 0;
    const uint32_t budget = (tx_send_cfg_word >> 8) & 0x3Fu;
    for (;;) {
        ring_room(c);
        if (budget != 0 && handled > budget) {
            c->stats.budget_stops++;
            result = TX_SEND_DSR_MORE;
            break;
        }
        uint32_t n = 1;
        auto *e = static_cast<const isr_status *>(ring_if_peek(c->status_ring, &n));
        if (e == nullptr)
            break;
        c->current = e;
        c->stats.records++;
        if ((e->flags & TX_ISR_F_ABANDONED) != 0) {
            tx_send_reclaim_isr_status(c, c->status_ring, e);
        } else {
            if (tx_send_dbg != 0)
                PCIE_LOG(k_log_module,
                         k_log_dbg,
                         "tx_send_completion_dsr_hdlr: queue_id=%d, txq->txqid=%d, isr_status->type=%d",
                         static_cast<uint32_t>(e->ring_idx),
                         static_cast<uint32_t>(e->hwq),
                         static_cast<uint32_t>(e->type));
            dispatch(c, e, &resume_ends);
        }
        handled++;
        if (halted(c))
            break;
    }
    c->current = nullptr;
    /* A thread waiting for the run's end learns of it (a suspended run
     * has nobody waiting). */
    if ((state(c) & TX_SEND_ST_DSR_WAIT) != 0)
        (void)kora_sem_up(&c->dsr_done);
    if (resume_ends != 0) {
        __atomic_store_n(&c->owed_latch, 1u, __ATOMIC_RELEASE);
        /* The owner thread accounts them when the state says so; with no
         * owner thread to take the message they are accounted here. */
        if ((state(c) & TX_SEND_ST_OWED_BY_MSG) == 0 ||
            !owner_send(TX_SEND_CODE_OWED << TX_SEND_CODE_SHIFT | resume_ends))
            tx_send_outstanding_ppdu_done(c, resume_ends, k_reason_resume);
    }
    return result;
}
