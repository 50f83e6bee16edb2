/*
 * The receive duplicate and packet-number replay check (see the header
 * for who calls it and on which thread).
 *
 * Window arithmetic: sequence numbers are 12 bits; a TID's window start
 * is the last number released, so the expected frame is start + 1 and a
 * held frame at offset i from the expected one sits in bit i of its
 * context's bitmap.  Held records stay in sequence order, so the k-th
 * record belongs to the k-th set bit.
 *
 * Pools: two contexts shared by every peer and four held records per
 * pdev.  An exhausted pool first flushes every context (reason 5).  A
 * context that a flush of all contexts freed is never touched again: the
 * frame that needed it is handled at once.
 */
#include "wal/data_rx_reorder.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_pn.h"
#include "wal/wal_vdev.h"

#define DATA_RX_LOG_MODULE 5u
#define DATA_RX_LOG_INFO 2u
#define DATA_RX_LOG_WARN 3u
#define DATA_RX_TRACE_MODULE 0xAu
#define DATA_RX_TRACE_EVT 0x21u
#define DATA_RX_PEER_ID_NONE 0xFFFFu
#define DATA_RX_VDEV_ID_NONE 255u

/* Drop reasons of the peer's drop-reason mask. */
#define DATA_RX_DROP_ERR 0u
#define DATA_RX_DROP_PN 1u
#define DATA_RX_DROP_DUP 2u
#define DATA_RX_DROP_STALE 3u
#define DATA_RX_DROP_TID 4u
#define DATA_RX_DROP_WIN 5u

namespace {

struct data_rx_tlist {
    data_rx_reorder_ctx *head;
    data_rx_reorder_ctx **tail;
    cmnos_timer timer;
    void (*cb)(uint32_t, data_rx_reorder_ctx *);
    uint16_t timeout_ms;
    uint16_t cfg_ms;
};

data_rx_reorder_ctx g_ctx[DATA_RX_CTX_POOL];
uint8_t g_ctx_used[DATA_RX_CTX_POOL];
data_rx_buf_rec g_rec[DATA_RX_MAX_PDEVS][DATA_RX_REC_POOL];
data_rx_tlist g_lists[DATA_RX_TIMER_LISTS];
data_rx_stats g_stats[DATA_RX_MAX_PDEVS][DATA_RX_STATS_IDX];
data_rx_glob_stats g_glob;
/* The last unknown transmitter reported. */
uint8_t g_last_ta[6];
uint32_t g_last_ta_ms;
bool g_ta_reported;

const uint8_t k_tid_list[8] = {0, 1, 1, 0, 2, 2, 3, 3};

uint32_t now_ms(void) { return (uint32_t)cmnos_time_ms(); }

uint32_t pdev_idx(const wal_pdev *pdev)
{
    return pdev != nullptr && pdev->mac_id < DATA_RX_MAX_PDEVS ? pdev->mac_id : 0u;
}

uint32_t list_of(uint32_t tid) { return tid < 8 ? k_tid_list[tid] : 0u; }
/* Statistics index of the duplicate check, of the store and flush, of the timeout. */
uint32_t idx_check(uint32_t tid) { return tid < 8 ? k_tid_list[tid] : (tid <= 16 ? 0u : 4u); }
uint32_t idx_store(uint32_t tid) { return tid < 8 ? k_tid_list[tid] : 4u; }
uint32_t idx_timeout(uint32_t tid) { return tid < 8 ? k_tid_list[tid] : 0u; }

data_rx_stats *stats_of(const data_rx_peer_state *st, uint32_t idx)
{
    return &g_stats[pdev_idx(st != nullptr ? st->pdev : nullptr)][idx];
}

using le::rd32;
using le::rd64;

void set_pn_valid(data_rx_peer_state *st, uint32_t tid) { st->word0 |= 1u << (DATA_RX_PN_VALID_SHIFT + tid); }

/* ---- pools ------------------------------------------------------------------------ */

data_rx_reorder_ctx *ctx_take(void)
{
    for (uint32_t i = 0; i < DATA_RX_CTX_POOL; i++)
        if (!g_ctx_used[i]) {
            g_ctx_used[i] = 1;
            memset(&g_ctx[i], 0, sizeof(g_ctx[i]));
            return &g_ctx[i];
        }
    return nullptr;
}

/* A context or record is given back once: a second give would hand it
 * to two owners. */
void ctx_give(data_rx_reorder_ctx *ctx)
{
    A_ASSERT(g_ctx_used[ctx - g_ctx] != 0);
    g_ctx_used[ctx - g_ctx] = 0;
}

data_rx_buf_rec *rec_take(uint32_t pool)
{
    for (data_rx_buf_rec &r : g_rec[pool])
        if (!r.in_use) {
            memset(&r, 0, sizeof(r));
            r.in_use = 1;
            r.pool = (uint8_t)pool;
            return &r;
        }
    return nullptr;
}

void rec_give(data_rx_buf_rec *rec)
{
    A_ASSERT(rec->in_use != 0);
    rec->in_use = 0;
}

/* ---- timer lists ------------------------------------------------------------------ */

void tlist_remove(data_rx_reorder_ctx *ctx)
{
    if (ctx->tprev == nullptr)
        return;
    data_rx_tlist *l = &g_lists[list_of(ctx->tid)];
    *ctx->tprev = ctx->tnext;
    if (ctx->tnext != nullptr)
        ctx->tnext->tprev = ctx->tprev;
    else
        l->tail = ctx->tprev;
    ctx->tnext = nullptr;
    ctx->tprev = nullptr;
    /* an empty list keeps no timer: the next context arms it afresh */
    if (l->head == nullptr)
        (void)cmnos_timer_disarm(&l->timer);
}

void tlist_add(data_rx_reorder_ctx *ctx)
{
    data_rx_tlist *l = &g_lists[list_of(ctx->tid)];
    const bool was_empty = l->head == nullptr;
    ctx->expiry_ms = now_ms() + l->timeout_ms;
    ctx->tnext = nullptr;
    ctx->tprev = l->tail;
    *l->tail = ctx;
    l->tail = &ctx->tnext;
    if (was_empty)
        cmnos_timer_arm(&l->timer, (uint64_t)l->timeout_ms * 1000u, 0);
}

void timer_fn(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    data_rx_pn_timer_hdlr(arg);
}

void peer_unlink(data_rx_peer_state *st, data_rx_reorder_ctx *ctx)
{
    for (data_rx_reorder_ctx **pp = &st->ctx_list; *pp != nullptr; pp = &(*pp)->pnext)
        if (*pp == ctx) {
            *pp = ctx->pnext;
            break;
        }
    ctx->pnext = nullptr;
}

/* Unlinks the context from its timer list and its peer and frees it. */
void ctx_release(data_rx_peer_state *st, data_rx_reorder_ctx *ctx)
{
    tlist_remove(ctx);
    peer_unlink(st, ctx);
    ctx_give(ctx);
}

/* ---- delivery and drops -------------------------------------------------------------- */

void note_drop(data_rx_peer_state *st, uint32_t reason)
{
    st->drops++;
    st->drop_reasons = (uint16_t)(st->drop_reasons | (1u << reason));
}

void drop(data_rx_peer_state *st, data_rx_status *status, uint32_t reason)
{
    note_drop(st, reason);
    uint16_t v = DATA_RX_VERDICT_DROP;
    if (reason == DATA_RX_DROP_DUP || reason == DATA_RX_DROP_STALE)
        v = DATA_RX_VERDICT_REPEAT;
    else if (reason == DATA_RX_DROP_PN)
        v = DATA_RX_VERDICT_REPLAY;
    status->verdict = v;
    wal_rx_stats_from_de(status);
}

void notify(data_rx_peer_state *st, uint32_t cls, data_rx_status *status)
{
    (void)wal_rx_local_notify(st->pdev, st->vdev_id, st->peer_id, cls, status);
}

/* Delivery of a frame that is neither held nor for direct delivery. */
void deliver_other(data_rx_peer_state *st, const data_rx_desc *desc, data_rx_status *status)
{
    const uint32_t mw = desc->mpdu_word;
    const bool group = desc->has_mpdu ? (mw & DATA_RX_MPDU_DA_MCBC) != 0 : desc->kind == 1;
    const uint32_t da_valid = (mw & DATA_RX_MPDU_DA_VALID) != 0 ? 1u : 0u;
    uint32_t cls = group ? DATA_RX_CLASS_MCAST : (desc->kind == 2 ? DATA_RX_CLASS_RELEASED : DATA_RX_CLASS_UCAST);
    if (da_valid)
        cls += DATA_RX_CLASS_DA_VALID;
    WLAN_LOG(DATA_RX_LOG_MODULE,
             DATA_RX_LOG_INFO,
             "DATA_TXRX_DBGID_DUP_CHECK da_is_mcbc=%x, da_is_valid=%x",
             (mw & DATA_RX_MPDU_DA_MCBC) != 0 ? 1u : 0u,
             da_valid);
    notify(st, cls, status);
}

/* The PN step, then delivery (pass) or a drop (fail). */
void pn_step_deliver(data_rx_peer_state *st, uint32_t tid, data_rx_desc *desc, data_rx_status *status)
{
    if (wal_rx_pn_step(st, tid, desc) != 0) {
        deliver_other(st, desc, status);
        return;
    }
    stats_of(st, idx_check(tid))->pn_fail++;
    drop(st, status, DATA_RX_DROP_PN);
}

/* ---- the release of an in-order window ---------------------------------------------- */

void release(data_rx_peer_state *st, data_rx_reorder_ctx *ctx, uint32_t tid)
{
    data_rx_tid_state *ts = &st->tid[tid];
    data_rx_stats *s = stats_of(st, idx_store(tid));
    tlist_remove(ctx);
    while (ctx->head != nullptr && (ctx->bitmap & 1u) != 0) {
        data_rx_buf_rec *rec = ctx->head;
        ctx->head = rec->next;
        uint32_t reject = 0;
        if ((ctx->flags & 1u) != 0 && (st->peer_flags & DATA_RX_PEER_NO_REPLAY_CHK) == 0)
            reject = data_rx_replay_check(rec->pn,
                                          ts->last_pn,
                                          st->cipher,
                                          rec->key_idx,
                                          st->vdev_type == DATA_RX_VDEV_TYPE_DIR ? 1u : 0u,
                                          1,
                                          st,
                                          tid);
        if (reject != 0) {
            s->pn_fail++;
            drop(st, &rec->status, DATA_RX_DROP_PN);
        } else {
            s->in_order++;
            memcpy(ts->last_pn, rec->pn, DATA_RX_PN_LEN);
            set_pn_valid(st, tid);
            notify(st, DATA_RX_CLASS_RELEASED, &rec->status);
        }
        rec_give(rec);
        ts->win_start = (uint16_t)((ts->win_start + 1u) % DATA_RX_SEQ_MOD);
        ctx->bitmap >>= 1;
    }
    if (ctx->head == nullptr)
        ctx_release(st, ctx);
    else
        tlist_add(ctx);
}

/* ---- replay comparison ----------------------------------------------------------------- */

/* 1 when the stored PN is greater than or equal to the new one (replay). */
uint32_t pn_replay(const uint8_t *nw, const uint8_t *old, uint32_t cipher, uint32_t parity, uint32_t direction)
{
    switch (cipher) {
    case 1:
    case 2:
    case 3: return (rd32(old) & 0xFFFFFFu) >= (rd32(nw) & 0xFFFFFFu) ? 1u : 0u;
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10: return (rd64(old) & 0xFFFFFFFFFFFFull) >= (rd64(nw) & 0xFFFFFFFFFFFFull) ? 1u : 0u;
    case 7:
    case 11: {
        const uint64_t oh = rd64(old + 8), nh = rd64(nw + 8), ol = rd64(old), nl = rd64(nw);
        uint32_t replay = (oh > nh || (oh == nh && ol >= nl)) ? 1u : 0u;
        if (parity != 0 && (((nl & 1u) != 0 && direction != 0) || ((nl & 1u) == 0 && direction == 0)))
            replay = 1;
        return replay;
    }
    default: return 1;
    }
}

void log_replay(const data_rx_peer_state *st, uint32_t key_id, const uint8_t *old, const uint8_t *nw)
{
    WLAN_LOG(DATA_RX_LOG_MODULE,
             DATA_RX_LOG_WARN,
             "DATA_TXRX_DBGID_REPLAY_CHECK 0x%x KeyId=0x%x oldPN=0x%x newPN=0x%x",
             0xFFu,
             (uint32_t)st->cur_key_id << 16 | key_id,
             rd32(old),
             rd32(nw));
}

/* ---- unknown transmitters ----------------------------------------------------------------- */

void report_unknown(const data_rx_desc *desc, const data_rx_status *status)
{
    if (status->hdr == nullptr)
        return;
    const bool no_window = (desc->mpdu_word & DATA_RX_MPDU_NO_WINDOW) != 0;
    g_glob.unknown_ta[no_window ? 1 : 0]++;
    const uint8_t *ta = status->hdr + 10;
    /* the transmitter address is header bytes 10-15 */
    if (no_window || status->hdr_len < 16 || (ta[0] & 1u) != 0)
        return;
    const uint32_t now = now_ms();
    if (g_ta_reported && memcmp(ta, g_last_ta, 6) == 0 && now - g_last_ta_ms < DATA_RX_UNKNOWN_REPORT_MS)
        return;
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(DATA_RX_UNKNOWN_TA_THREAD);
    if (rt == nullptr)
        return;
    uint8_t *pl = (uint8_t *)cmnos_thread_msg_reserve(rt, DATA_RX_UNKNOWN_TA_MSG_ID, DATA_RX_HDR_REPORT_LEN);
    if (pl == nullptr)
        return;
    const uint32_t n = status->hdr_len < DATA_RX_HDR_REPORT_LEN ? status->hdr_len : DATA_RX_HDR_REPORT_LEN;
    memset(pl, 0, DATA_RX_HDR_REPORT_LEN);
    memcpy(pl, status->hdr, n);
    cmnos_thread_msg_post(rt);
    g_glob.unknown_posts++;
    memcpy(g_last_ta, ta, 6);
    g_last_ta_ms = now;
    g_ta_reported = true;
}

void trace_frame(const wal_pdev *pdev, const data_rx_desc *desc, uint32_t tid)
{
    uint32_t rec[6] = {now_ms(), desc->seq & 0xFFFu, tid, desc->flag_word, desc->desc_w[0], desc->desc_w[1]};
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    wlan_dbg_trace_record(
        DATA_RX_TRACE_MODULE | thread << 8, DATA_RX_TRACE_EVT | pdev_idx(pdev) << 12, 1, rec, sizeof(rec));
}

/* The frame at the expected position (or any frame of a window of 1). */
void handle_expected(data_rx_peer_state *st, uint32_t tid, data_rx_desc *desc, data_rx_status *status)
{
    data_rx_reorder_ctx *ctx = data_rx_reorder_ctx_find(st, tid);
    if (ctx == nullptr) {
        pn_step_deliver(st, tid, desc, status);
        return;
    }
    switch (data_rx_reorder_store(st, ctx, tid, desc, status)) {
    case DATA_RX_STORE_HELD: release(st, ctx, tid); return;
    case DATA_RX_STORE_DUP: drop(st, status, DATA_RX_DROP_DUP); return;
    case DATA_RX_STORE_NO_CTX: pn_step_deliver(st, tid, desc, status); return;
    default: return; /* handled at once by the store */
    }
}

}  // namespace

/* ---- set-up ------------------------------------------------------------------------------ */

void data_rx_peer_state_init(data_rx_peer_state *st, uint16_t peer_id, uint8_t cipher, uint32_t vdev_type)
{
    memset(st, 0, sizeof(*st));
    st->peer_id = peer_id;
    st->cipher = cipher;
    st->pend_key_id = DATA_RX_KEY_ID_NONE;
    st->vdev_id = DATA_RX_VDEV_ID_NONE;
    st->vdev_type = vdev_type;
    for (data_rx_tid_state &t : st->tid)
        t.win_start = DATA_RX_WIN_START_NONE;
}

void data_rx_peer_key_set(data_rx_peer_state *st, uint32_t cipher, uint32_t key_id)
{
    if (st == nullptr || cipher > DATA_RX_CIPHER_MAX)
        return;
    st->cipher = (uint8_t)cipher;
    st->cur_key_id = (uint8_t)(key_id & 3u);
    st->pend_key_id = DATA_RX_KEY_ID_NONE;
    st->word0 &= ~(((1u << DATA_RX_TIDS) - 1u) << DATA_RX_PN_VALID_SHIFT);
    for (data_rx_tid_state &t : st->tid)
        memset(t.last_pn, 0, DATA_RX_PN_LEN);
}

void data_rx_reorder_attach(const uint16_t timeouts_ms[4])
{
    /* contexts still held keep their lists' timers armed */
    for (data_rx_tlist &l : g_lists)
        if (l.head != nullptr)
            (void)cmnos_timer_disarm(&l.timer);
    memset(g_ctx, 0, sizeof(g_ctx));
    memset(g_ctx_used, 0, sizeof(g_ctx_used));
    memset(g_rec, 0, sizeof(g_rec));
    memset(g_stats, 0, sizeof(g_stats));
    g_glob = data_rx_glob_stats{};
    g_ta_reported = false;
    for (uint32_t i = 0; i < DATA_RX_TIMER_LISTS; i++) {
        data_rx_tlist *l = &g_lists[i];
        l->head = nullptr;
        l->tail = &l->head;
        cmnos_timer_init(&l->timer);
        cmnos_timer_setfn(&l->timer, timer_fn, i);
        l->cb = i < 4 ? data_rx_reorder_timeout : nullptr;
        l->cfg_ms = i < 4 ? (timeouts_ms != nullptr ? timeouts_ms[i] : 0) : (uint16_t)DATA_RX_LIST4_TIMEOUT_MS;
        l->timeout_ms = l->cfg_ms;
    }
}

void data_rx_reorder_timeout_set(uint32_t use_defaults, uint16_t value_ms)
{
    for (uint32_t i = 0; i < 4; i++)
        g_lists[i].timeout_ms = use_defaults != 0 ? g_lists[i].cfg_ms : value_ms;
}

uint16_t data_rx_list_timeout(uint32_t list) { return list < DATA_RX_TIMER_LISTS ? g_lists[list].timeout_ms : 0; }

/* ---- the check ----------------------------------------------------------------------------- */

void data_rx_dup_check(wal_pdev *pdev, wal_vdev *vdev, wal_peer *peer, data_rx_desc *desc, uint32_t tid,
                       data_rx_status *status)
{
    if (desc == nullptr || status == nullptr)
        return;
    uint32_t v = 0;
    data_rx_peer_state *st = nullptr;
    if (peer != nullptr && wal_peer_lookup_tid_info(peer, WAL_PEER_INFO_RX_STATE, &v) == WAL_KEY_OK)
        st = (data_rx_peer_state *)(uintptr_t)v;
    trace_frame(pdev, desc, tid);
    if (st == nullptr) {
        report_unknown(desc, status);
        status->verdict = DATA_RX_VERDICT_DROP;
        wal_rx_stats_from_de(status);
        g_stats[pdev_idx(pdev)][idx_check(tid)].no_peer++;
        return;
    }
    st->pdev = pdev;
    st->vdev_id = vdev != nullptr ? (uint8_t)vdev->vdev_id : (uint8_t)DATA_RX_VDEV_ID_NONE;

    const uint32_t mw = desc->mpdu_word;
    if ((mw & (DATA_RX_MPDU_DIRECT_MASK | DATA_RX_MPDU_ERR_BITS)) == 0 &&
        (desc->mpdu_status & DATA_RX_MPDU_STATUS_DIRECT) != 0) {
        notify(st, DATA_RX_CLASS_DIRECT, status);
        return;
    }
    if ((mw & DATA_RX_MPDU_DROP_BITS) != 0) {
        stats_of(st, idx_check(tid))->dropped++;
        drop(st, status, DATA_RX_DROP_ERR);
        return;
    }
    if ((mw & DATA_RX_MPDU_NO_WINDOW) != 0) {
        pn_step_deliver(st, tid, desc, status);
        return;
    }
    if (tid >= DATA_RX_TIDS) {
        g_glob.tid_drops++;
        drop(st, status, DATA_RX_DROP_TID);
        return;
    }

    data_rx_tid_state *ts = &st->tid[tid];
    data_rx_stats *s = stats_of(st, idx_check(tid));
    const uint32_t seq = desc->seq & 0xFFFu;
    if (ts->win_start == DATA_RX_WIN_START_NONE)
        ts->win_start = (uint16_t)((seq + DATA_RX_SEQ_MOD - 1u) % DATA_RX_SEQ_MOD);
    const uint32_t win = ts->win_sz;
    if (win == 1) {
        if (seq == ts->win_start) {
            s->dup++;
            drop(st, status, DATA_RX_DROP_DUP);
            return;
        }
        handle_expected(st, tid, desc, status);
        return;
    }
    const uint32_t expected = (ts->win_start + 1u) % DATA_RX_SEQ_MOD;
    const uint32_t off = (seq + DATA_RX_SEQ_MOD - expected) % DATA_RX_SEQ_MOD;
    if (off == 0) {
        handle_expected(st, tid, desc, status);
        return;
    }
    if (off < win && off >= DATA_RX_WIN_MAX) {
        s->dropped++;
        drop(st, status, DATA_RX_DROP_WIN);
        return;
    }
    if (off < win) {
        switch (data_rx_reorder_store(st, data_rx_reorder_ctx_find(st, tid), tid, desc, status)) {
        case DATA_RX_STORE_HELD: return;
        case DATA_RX_STORE_DUP: drop(st, status, DATA_RX_DROP_DUP); return;
        case DATA_RX_STORE_NO_CTX: pn_step_deliver(st, tid, desc, status); return;
        default: return; /* handled at once by the store */
        }
    }
    if (off > 2046) {
        s->stale++;
        if (win > 1 && off <= 4095u - win) {
            const uint32_t tcp_info = 0xBABA0000u | ((desc->proto >> 12) & 1u) | (((desc->proto >> 15) & 1u) << 4);
            WLAN_LOG(DATA_RX_LOG_MODULE,
                     DATA_RX_LOG_INFO,
                     "DATA_TXRX_DBGID_DUP_CHECK vdev_id = %d tcp_info=0x%x SN=0x%x last_pn_valid=0x%x "
                     "offset_winsize=0x%x",
                     (uint32_t)st->vdev_id,
                     tcp_info,
                     (uint32_t)ts->win_start | seq << 16,
                     st->word0 >> 21,
                     win | off << 16);
        }
        drop(st, status, DATA_RX_DROP_STALE);
        return;
    }
    data_rx_reorder_ctx *ctx = data_rx_reorder_ctx_find(st, tid);
    if (ctx != nullptr)
        data_rx_reorder_flush(st, ctx, tid, DATA_RX_FLUSH_AHEAD);
    pn_step_deliver(st, tid, desc, status);
}

data_rx_reorder_ctx *data_rx_reorder_ctx_find(const data_rx_peer_state *st, uint32_t tid)
{
    if (st == nullptr)
        return nullptr;
    for (data_rx_reorder_ctx *c = st->ctx_list; c != nullptr; c = c->pnext)
        if (c->tid == tid)
            return c;
    return nullptr;
}

uint32_t data_rx_reorder_store(data_rx_peer_state *st, data_rx_reorder_ctx *ctx, uint32_t tid, data_rx_desc *desc,
                               data_rx_status *status)
{
    if (st == nullptr || desc == nullptr || status == nullptr || tid >= DATA_RX_TIDS)
        return DATA_RX_STORE_NO_CTX;
    data_rx_stats *s = stats_of(st, idx_store(tid));
    bool at_once = false;
    if (ctx == nullptr) {
        ctx = ctx_take();
        if (ctx == nullptr) {
            data_rx_reorder_flush_all();
            ctx = ctx_take();
            if (ctx == nullptr)
                return DATA_RX_STORE_NO_CTX;
            at_once = true;
        }
        ctx->tid = (uint16_t)tid;
        ctx->flags = (desc->mpdu_word & DATA_RX_MPDU_PROTECTED) != 0 ? 1u : 0u;
        ctx->owner = st;
        tlist_add(ctx);
        data_rx_reorder_ctx **pp = &st->ctx_list;
        while (*pp != nullptr)
            pp = &(*pp)->pnext;
        *pp = ctx;
    }
    const data_rx_tid_state *ts = &st->tid[tid];
    const uint32_t p = ((desc->seq & 0xFFFu) + DATA_RX_SEQ_MOD - ts->win_start) % DATA_RX_SEQ_MOD;
    const uint32_t i = p != 0 ? p - 1u : 0u;
    if (i >= DATA_RX_WIN_MAX)
        at_once = true;
    else if ((ctx->bitmap >> i) & 1u) {
        s->dup++;
        return DATA_RX_STORE_DUP;
    }
    if (!at_once) {
        data_rx_buf_rec *rec = rec_take(pdev_idx(st->pdev));
        if (rec != nullptr) {
            memcpy(rec->pn, desc->pn, DATA_RX_PN_LEN);
            rec->key_idx = desc->key_id;
            rec->status = *status;
            /* after the records of the set bits below i */
            const uint64_t below = i == 0 ? 0 : (ctx->bitmap & ((1ull << i) - 1u));
            uint32_t n = (uint32_t)__builtin_popcountll(below);
            data_rx_buf_rec **pp = &ctx->head;
            while (n-- > 0 && *pp != nullptr)
                pp = &(*pp)->next;
            rec->next = *pp;
            *pp = rec;
            ctx->bitmap |= 1ull << i;
            return DATA_RX_STORE_HELD;
        }
        /* the flush of all contexts frees this one too */
        data_rx_reorder_flush_all();
        ctx = nullptr;
    }
    if (wal_rx_pn_step(st, tid, desc) != 0) {
        notify(st, DATA_RX_CLASS_RELEASED, status);
    } else {
        s->dropped++;
        drop(st, status, DATA_RX_DROP_PN);
    }
    if (ctx != nullptr && ctx->head == nullptr)
        ctx_release(st, ctx);
    return DATA_RX_STORE_AT_ONCE;
}

void data_rx_reorder_flush(data_rx_peer_state *st, data_rx_reorder_ctx *ctx, uint32_t tid, uint32_t reason)
{
    if (st == nullptr || ctx == nullptr || tid >= DATA_RX_TIDS)
        return;
    data_rx_tid_state *ts = &st->tid[tid];
    data_rx_stats *s = stats_of(st, idx_store(tid));
    tlist_remove(ctx);
    const uint32_t lim = ts->win_sz < DATA_RX_WIN_MAX ? ts->win_sz : DATA_RX_WIN_MAX;
    while (ctx->head != nullptr) {
        data_rx_buf_rec *rec = ctx->head;
        uint32_t i = 0;
        while (i < lim && ((ctx->bitmap >> i) & 1u) == 0)
            i++;
        if (i >= lim)
            i = ts->win_sz;
        const uint32_t shift = i + 1u;
        ctx->bitmap = shift >= DATA_RX_WIN_MAX ? 0 : ctx->bitmap >> shift;
        ts->win_start = (uint16_t)((ts->win_start + shift) % DATA_RX_SEQ_MOD);
        memcpy(ts->last_pn, rec->pn, DATA_RX_PN_LEN);
        set_pn_valid(st, tid);
        ctx->head = rec->next;
        notify(st, DATA_RX_CLASS_RELEASED, &rec->status);
        rec_give(rec);
        if (reason < DATA_RX_FLUSH_REASONS)
            s->flushed[reason]++;
    }
    ctx_release(st, ctx);
}

void data_rx_reorder_flush_all(void)
{
    for (uint32_t i = 0; i < DATA_RX_CTX_POOL; i++)
        if (g_ctx_used[i])
            data_rx_reorder_flush(g_ctx[i].owner, &g_ctx[i], g_ctx[i].tid, DATA_RX_FLUSH_POOL);
}

void data_rx_pn_timer_hdlr(uint32_t list)
{
    if (list >= DATA_RX_TIMER_LISTS)
        return;
    data_rx_tlist *l = &g_lists[list];
    const uint32_t now = now_ms();
    /* expiries compare as a 32-bit difference */
    while (l->head != nullptr && (int32_t)(l->head->expiry_ms - now) <= 0) {
        data_rx_reorder_ctx *ctx = l->head;
        tlist_remove(ctx);
        g_glob.list_expiry[list]++;
        if (l->cb != nullptr)
            l->cb(list, ctx);
    }
    if (l->head != nullptr) {
        /* a handler run before its expiry finds the timer still listed */
        (void)cmnos_timer_disarm(&l->timer);
        cmnos_timer_arm(&l->timer, (uint64_t)(l->head->expiry_ms - now) * 1000u, 0);
    }
}

void data_rx_reorder_timeout(uint32_t list_arg, data_rx_reorder_ctx *ctx)
{
    (void)list_arg;
    if (ctx == nullptr || ctx->owner == nullptr)
        return;
    stats_of(ctx->owner, idx_timeout(ctx->tid))->timeouts++;
    data_rx_reorder_flush(ctx->owner, ctx, ctx->tid, DATA_RX_FLUSH_TIMEOUT);
}

uint32_t data_rx_replay_check(const uint8_t *new_pn, const uint8_t *stored_pn, uint32_t cipher, uint32_t key_id,
                              uint32_t direction, uint32_t window_flag, data_rx_peer_state *st, uint32_t tid)
{
    if (cipher == 0 || new_pn == nullptr || stored_pn == nullptr || st == nullptr || tid >= DATA_RX_TIDS)
        return 1;
    const bool valid = ((st->word0 >> (DATA_RX_PN_VALID_SHIFT + tid)) & 1u) != 0;
    if (window_flag != 0) {
        if (!valid || pn_replay(new_pn, stored_pn, cipher, 1, direction) == 0)
            return 0;
        if (st->vdev_type == DATA_RX_VDEV_TYPE_NO_REPLAY)
            return 0;
        log_replay(st, key_id, stored_pn, new_pn);
        return 1;
    }
    const uint8_t *ref = stored_pn;
    bool switched = false;
    const uint32_t old_key = st->cur_key_id;
    if (st->pend_key_id != DATA_RX_KEY_ID_NONE && key_id == st->pend_key_id) {
        st->cur_key_id = (uint8_t)key_id;
        memcpy(st->switch_pn, st->pend_pn, DATA_RX_PN_LEN);
        st->pend_key_id = DATA_RX_KEY_ID_NONE;
        st->word0 |= DATA_RX_STATE_KEY_SWITCHED;
        ref = st->switch_pn;
        switched = true;
    } else if (!valid || key_id != st->cur_key_id) {
        if (!valid && key_id == st->cur_key_id)
            return 0;
        log_replay(st, key_id, stored_pn, new_pn);
        return 1;
    }
    if (pn_replay(new_pn, ref, cipher, 0, direction) == 0)
        return 0;
    if (switched && (st->vdev_sec & DATA_RX_SEC_KEY_SWITCH_WAR) != 0) {
        WLAN_LOG(DATA_RX_LOG_MODULE,
                 DATA_RX_LOG_WARN,
                 "DATA_TXRX_DBGID_REPLAY_CHECK_WAR KeyId=0x%x oldPN=0x%llx newPN=0x%llx",
                 old_key << 16 | (uint32_t)key_id << 8 | key_id,
                 rd32(st->switch_pn),
                 rd32(new_pn));
        memcpy(st->switch_pn, new_pn, DATA_RX_PN_LEN);
        return 0;
    }
    log_replay(st, key_id, ref, new_pn);
    return 1;
}

/* ---- counters ------------------------------------------------------------------------------- */

const data_rx_stats *data_rx_stats_get(uint32_t pdev, uint32_t idx)
{
    return pdev < DATA_RX_MAX_PDEVS && idx < DATA_RX_STATS_IDX ? &g_stats[pdev][idx] : nullptr;
}

const data_rx_glob_stats *data_rx_glob_stats_get(void) { return &g_glob; }

uint32_t data_rx_ctx_free_count(void)
{
    uint32_t n = 0;
    for (uint8_t u : g_ctx_used)
        n += u == 0 ? 1u : 0u;
    return n;
}

uint32_t data_rx_rec_free_count(uint32_t pdev)
{
    uint32_t n = 0;
    if (pdev < DATA_RX_MAX_PDEVS)
        for (const data_rx_buf_rec &r : g_rec[pdev])
            n += r.in_use == 0 ? 1u : 0u;
    return n;
}

/* ---- the pool of peer receive states --------------------------------------------------------- */

static data_rx_peer_state g_peer_states[DATA_RX_PEER_STATES];
static wal_peer *g_peer_state_owner[DATA_RX_PEER_STATES];

data_rx_peer_state *data_rx_peer_state_alloc(wal_peer *peer, uint16_t peer_id, uint32_t vdev_type)
{
    if (peer == nullptr)
        return nullptr;
    uint32_t slot = DATA_RX_PEER_STATES;
    for (uint32_t i = 0; i < DATA_RX_PEER_STATES; i++) {
        if (g_peer_state_owner[i] == peer) {
            slot = i;
            break;
        }
        if (g_peer_state_owner[i] == nullptr && slot == DATA_RX_PEER_STATES)
            slot = i;
    }
    if (slot == DATA_RX_PEER_STATES) {
        cmnos_error_trace_record();
        return nullptr;
    }
    g_peer_state_owner[slot] = peer;
    data_rx_peer_state_init(&g_peer_states[slot], peer_id, 0, vdev_type);
    return &g_peer_states[slot];
}

void data_rx_peer_state_free(wal_peer *peer)
{
    if (peer == nullptr)
        return;
    for (uint32_t i = 0; i < DATA_RX_PEER_STATES; i++) {
        if (g_peer_state_owner[i] != peer)
            continue;
        data_rx_peer_state *st = &g_peer_states[i];
        while (st->ctx_list != nullptr) {
            data_rx_reorder_ctx *ctx = st->ctx_list;
            data_rx_reorder_flush(st, ctx, ctx->tid, DATA_RX_FLUSH_PEER_GONE);
            if (st->ctx_list == ctx) /* a context the flush could not take */
                st->ctx_list = ctx->pnext;
        }
        g_peer_state_owner[i] = nullptr;
        if (peer->rx_dup_state == st)
            peer->rx_dup_state = nullptr;
        return;
    }
}

uint32_t data_rx_peer_states_used(void)
{
    uint32_t n = 0;
    for (wal_peer *p : g_peer_state_owner)
        n += p != nullptr ? 1u : 0u;
    return n;
}
