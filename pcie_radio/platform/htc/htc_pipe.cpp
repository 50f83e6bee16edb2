/*
 * HTC over pipes of the PCIe-radio image (see htc_pipe.h): instance, send
 * path, send completion, credit reports, control messages, receive
 * dispatch, connect handling and the suspend state.
 */
#include "pcie_radio/platform/htc/htc_pipe.h"

#include <cstring>

#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/trace/evt_tracer.h"

htc_pipe_inst *htc_pipe_tbl[1];
htc_pipe_hist htc_send_history[HTC_PIPE_HISTORY];
uint32_t htc_send_history_idx;
void (*htc_pipe_setup_complete_hook)(void);

namespace {

[[noreturn]] void htc_assert(const char *function, uint32_t line) { cmnos_assert_fail("htc", function, line); }

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
uint16_t get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

uint32_t *inflight_of(htc_pipe_inst *htc, uint32_t thread)
{
    return thread < HTC_PIPE_THREADS ? &htc->inflight[thread] : &htc->inflight_shared;
}

uint32_t next_seq(htc_pipe_inst *htc, uint32_t thread)
{
    if (thread < HTC_PIPE_THREADS)
        return htc->seq[thread]++;
    kora_mutex_lock(&htc->list_mutex);
    uint32_t s = htc->seq_shared++;
    kora_mutex_unlock(&htc->list_mutex);
    return s;
}

void history_write(hif_buf *first, uint32_t nbufs)
{
    uint32_t i = htc_send_history_idx;
    htc_send_history_idx = i + 1 >= HTC_PIPE_HISTORY ? 0 : i + 1;
    htc_pipe_hist &h = htc_send_history[i];
    memset(&h, 0, sizeof h);
    h.send_time = kora_timer_get_ticks();
    memcpy(h.desc, first->data, first->len < 16 ? first->len : 16);
    h.len = first->len;
    h.hdr01 = (uint32_t)first->data[0] | (uint32_t)first->data[1] << 8;
    h.nbufs = nbufs;
    first->tag = (first->tag & 0xFFFF0000u) | i;
}

uint32_t servicing_thread(uint32_t pipe) { return pipe < PLAT_CE_PIPES ? plat_ce_cfg.thread[pipe] : HTC_PIPE_THREADS; }

void ctrl_recv(void *ctx, uint32_t ep, hif_buf *buf);
void ctrl_send_done(void *ctx, uint32_t, hif_buf *run)
{
    htc_pipe_inst *htc = (htc_pipe_inst *)ctx;
    while (run != nullptr) {
        hif_buf *n = run->next;
        htc_pipe_buf_put(htc, run);
        run = n;
    }
}

/* A buffer whose data pointer may have been moved back over a header. */
void buf_reset(hif_buf *b)
{
    uint8_t *store = b->buf_end - htc_buf_capacity(b);
    b->data = store + htc_buf_offset(b);
    b->len = 0;
    b->next = nullptr;
    b->tag = 0;
    htc_buf_flags_set(b, 0);
    htc_buf_msg_flags_set(b, 0);
}

hif_buf *buf_new(uint32_t bytes, uint32_t offset)
{
    hif_buf *b = (hif_buf *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(hif_buf), 8);
    uint8_t *store = (uint8_t *)cmnos_allocram_base_with_alignment_recurse(3, bytes, 64);
    if (b == nullptr || store == nullptr)
        return nullptr;
    htc_buf_init(b, store, (uint16_t)bytes, (uint16_t)offset);
    return b;
}

void hold_push(htc_pipe_inst *htc, hif_buf *b)
{
    kora_mutex_lock(&htc->list_mutex);
    b->next = htc->hold_head;
    htc->hold_head = b;
    kora_mutex_unlock(&htc->list_mutex);
}

/* Posts n receive buffers of the hold list (made when it runs dry) on
 * the pipe; the count posted. */
uint32_t recv_post(htc_pipe_inst *htc, uint32_t pipe, uint32_t n)
{
    uint32_t posted = 0;
    for (; posted < n; posted++) {
        hif_buf *b = nullptr;
        kora_mutex_lock(&htc->list_mutex);
        if (htc->hold_head != nullptr) {
            b = htc->hold_head;
            htc->hold_head = b->next;
        }
        kora_mutex_unlock(&htc->list_mutex);
        if (b == nullptr && (b = buf_new(HTC_PIPE_RECV_BUF_BYTES, 0)) == nullptr)
            break;
        buf_reset(b);
        if (hif_ce_ops.return_recv_buf == nullptr || hif_ce_ops.return_recv_buf(htc->hif, pipe, b) != 0) {
            hold_push(htc, b);
            break;
        }
    }
    return posted;
}

void connect_reply(htc_pipe_inst *htc, uint32_t svc_id, uint32_t status, uint32_t ep, uint32_t max_msg)
{
    /* The host's request: without a buffer the answer is dropped (the host
     * asks again); it goes out whatever the suspend state. */
    hif_buf *b = htc_pipe_buf_get(htc);
    if (b == nullptr) {
        htc->dropped++;
        return;
    }
    uint8_t *p = b->data;
    memset(p, 0, 12);
    put16(p, HTC_PIPE_MSG_CONNECT_RESP);
    put16(p + 2, svc_id);
    p[4] = (uint8_t)status;
    p[5] = (uint8_t)ep;
    put16(p + 6, max_msg);
    b->len = 12;
    htc_buf_msg_flags_set(b, HTC_PIPE_MF_CTRL | HTC_PIPE_MF_WAKE);
    _HTC_PipeSendMsg(htc, 0, b);
}

void connect_msg(htc_pipe_inst *htc, const uint8_t *p, uint32_t len)
{
    if (len < 6)
        return;
    const uint32_t svc_id = get16(p + 2), conn_flags = get16(p + 4);
    htc_pipe_svc *s = htc->services;
    while (s != nullptr && s->svc_id != svc_id)
        s = s->next;
    if (s == nullptr) {
        connect_reply(htc, svc_id, HTC_PIPE_SVC_NOT_FOUND, 0, 0);
        return;
    }
    uint32_t ep = 0;
    for (uint32_t i = 1; i < htc->ep_next; i++)
        if (htc->ep[i].svc == s)
            ep = i;
    const int ul = hif_pipecfg_ops.service_pipe != nullptr ? hif_pipecfg_ops.service_pipe(svc_id, 1) : -1;
    const int dl = hif_pipecfg_ops.service_pipe != nullptr ? hif_pipecfg_ops.service_pipe(svc_id, 2) : -1;
    if (ep == 0 && (htc->ep_next >= HTC_PIPE_EPS || ul < 0 || dl < 0)) {
        connect_reply(htc, svc_id, HTC_PIPE_SVC_NO_RESOURCES, 0, 0);
        return;
    }
    if (ep == 0) {
        ep = htc->ep_next++;
        htc_pipe_ep &e = htc->ep[ep];
        e.svc = s;
        e.ul_pipe = (uint8_t)ul;
        e.dl_pipe = (uint8_t)dl;
        e.thread_id = servicing_thread((uint32_t)ul);
        e.conn_flags = (uint16_t)conn_flags;
        e.recv_bufs = (uint16_t)((conn_flags >> 8) & 0xFF);
        if (e.recv_bufs > HTC_PIPE_MAX_RECV_BUFS)
            e.recv_bufs = HTC_PIPE_MAX_RECV_BUFS;
        e.imm_thresh = 0;
        e.min_thresh = 0;
        if (hif_ce_ops.pipe_config != nullptr) {
            hif_ce_ops.pipe_config(htc->hif, (uint32_t)ul, HIF_PIPE_F_SEND);
            hif_ce_ops.pipe_config(htc->hif, (uint32_t)dl, HIF_PIPE_F_RECV);
        }
        if (e.recv_bufs != 0)
            __atomic_fetch_or(&htc->report_mask, 1u << ep, __ATOMIC_RELAXED);
        recv_post(htc, (uint32_t)dl, e.recv_bufs);
    }
    connect_reply(htc, svc_id, HTC_PIPE_SVC_OK, ep, s->max_msg);
    if (s->connected != nullptr)
        s->connected(s->ctx, ep);
}

void ctrl_recv(void *ctx, uint32_t, hif_buf *buf)
{
    htc_pipe_inst *htc = (htc_pipe_inst *)ctx;
    if (buf->len >= 2) {
        switch (get16(buf->data)) {
        case HTC_PIPE_MSG_CONNECT: connect_msg(htc, buf->data, buf->len); break;
        case HTC_PIPE_MSG_SETUP_COMPLETE:
            if (buf->len >= 5 && (buf->data[4] & HTC_PIPE_SETUP_NO_CREDIT_FLOW))
                htc->flags &= ~HTC_PIPE_F_TRAILERS;
            if (htc->setup_done == 0 && htc_pipe_setup_complete_hook != nullptr) {
                htc->setup_done = 1;
                htc_pipe_setup_complete_hook();
            }
            break;
        default: htc->dropped++; break;
        }
    } else {
        htc->dropped++;
    }
    htc_pipe_recv_return(htc, 0, buf);
}

/* Sends the report buffer on endpoint 0 here, or posts it (message 98)
 * to the control endpoint's servicing thread. */
void report_send(htc_pipe_inst *htc, hif_buf *b)
{
    const uint32_t t = htc->ctrl_send_thread;
    if (t == cmnos_thread_get_current_id()) {
        _HTC_PipeSendMsg(htc, 0, b);
        return;
    }
    cmnos_thread_blk *blk = t <= 9 ? cmnos_thread_get_by_id(t) : nullptr;
    if (blk == nullptr ||
        !cmnos_thread_msg_send(blk, HTC_PIPE_MSG_CREDIT_REPORT, (uint64_t)(uintptr_t)b, (uint64_t)(uintptr_t)htc, 0)) {
        htc_pipe_buf_put(htc, b);
        __atomic_fetch_or(&htc->flags, HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED);
    }
}

void suspend_msg(htc_pipe_inst *htc) { htc_pipe_ctrl_send(htc, HTC_PIPE_MSG_SUSPEND, 1); }

void suspend_advance(htc_pipe_inst *htc, bool carried_suspend)
{
    if (htc->suspend_state == HTC_PIPE_SUSPENDED_WOW && carried_suspend) {
        htc->suspend_state = HTC_PIPE_SUSPENDED;
        if (!(htc->suspend_flags & HTC_PIPE_SF_KEEP_HIF) && hif_ce_ops.nop12_16[0] != nullptr)
            hif_ce_ops.nop12_16[0]();
    } else if (htc->suspend_state == HTC_PIPE_SUSPEND_PENDING) {
        if (htc->suspend_flags & HTC_PIPE_SF_WAKE) {
            if (htc_pipe_idle_check(htc) == 0) {
                htc->suspend_state = HTC_PIPE_SUSPENDED_WOW;
                suspend_msg(htc);
            }
        } else {
            suspend_msg(htc);
            htc->suspend_state = HTC_PIPE_SUSPENDED;
        }
    }
}

}  // namespace

void htc_buf_init(hif_buf *b, uint8_t *store, uint16_t capacity, uint16_t offset)
{
    memset(b, 0, sizeof *b);
    b->data = store + offset;
    b->buf_end = store + capacity;
    b->w12 = offset | (uint32_t)(capacity & 0xFFF) << 20;
}

htc_pipe_inst *htc_create(uint32_t handle, uint32_t credit_count, uint32_t credit_size, uint32_t setup3)
{
    if (handle >= 1)
        return nullptr;
    htc_pipe_inst *htc = (htc_pipe_inst *)cmnos_allocram_base_with_alignment_recurse(3, sizeof(htc_pipe_inst), 8);
    memset(htc, 0, sizeof *htc);
    kora_mutex_init(&htc->list_mutex);
    kora_mutex_init(&htc->credit_mutex);
    htc->credit_count = credit_count;
    htc->credit_size = credit_size;
    htc->setup3 = setup3;
    htc->handle = handle;
    htc->flags = HTC_PIPE_F_TRAILERS | HTC_PIPE_F_EXTRA_BUF;
    htc->extra_limit = HTC_PIPE_EXTRA_LIMIT;
    htc->count4 = 4;
    htc->report_limit = HTC_PIPE_REPORT_LIMIT;
    htc->suspend_flags = 0x7;
    htc->ctrl_send_thread = 0;
    htc->ep_next = 1;
    /* The control endpoint: its service record follows the endpoints. */
    htc->ctrl_svc = {HTC_PIPE_SVC_CONTROL, HTC_PIPE_CTRL_MAX_MSG, ctrl_recv, ctrl_send_done, nullptr, htc, nullptr};
    htc->ep[0].svc = &htc->ctrl_svc;
    htc->ep[0].imm_thresh = 4;
    htc->ep[0].recv_bufs = HTC_PIPE_CTRL_RECV_BUFS;
    htc->report_mask = 1u;
    for (uint32_t i = 0; i < HTC_PIPE_CTRL_BUFS; i++) {
        hif_buf *b = buf_new(HTC_PIPE_CTRL_BUF_BYTES, HTC_PIPE_HDR);
        if (b == nullptr)
            break;
        htc_pipe_buf_put(htc, b);
    }
    for (uint32_t i = 0; i < HTC_PIPE_CTRL_RECV_BUFS; i++) {
        hif_buf *b = buf_new(HTC_PIPE_RECV_BUF_BYTES, 0);
        if (b == nullptr)
            break;
        hold_push(htc, b);
    }
    htc->hif = hif_ce_ops.get_inst != nullptr ? hif_ce_ops.get_inst() : nullptr;
    if (htc->hif != nullptr && hif_ce_ops.register_cb != nullptr) {
        const hif_cb_words cb = {htc_send_complete, htc_pipe_recv, htc};
        hif_ce_ops.register_cb(htc->hif, &cb);
    }
    htc_pipe_tbl[handle] = htc;
    return htc;
}

void htc_pipe_reset(void)
{
    htc_pipe_tbl[0] = nullptr;
    memset(htc_send_history, 0, sizeof htc_send_history);
    htc_send_history_idx = 0;
}

htc_pipe_inst *htc_pipe_get(void) { return htc_pipe_tbl[0]; }

void htc_pipe_svc_register(htc_pipe_inst *htc, htc_pipe_svc *svc)
{
    if (htc == nullptr || svc == nullptr)
        return;
    svc->next = htc->services;
    htc->services = svc;
}

hif_buf *htc_pipe_buf_get(htc_pipe_inst *htc)
{
    kora_mutex_lock(&htc->list_mutex);
    hif_buf *b = htc->pool_head;
    if (b != nullptr)
        htc->pool_head = b->next;
    kora_mutex_unlock(&htc->list_mutex);
    if (b != nullptr)
        buf_reset(b);
    return b;
}

void htc_pipe_buf_put(htc_pipe_inst *htc, hif_buf *b)
{
    if ((htc_buf_msg_flags(b) & HTC_PIPE_MF_EXTRA) && htc->extra_used > 0)
        htc->extra_used--;
    kora_mutex_lock(&htc->list_mutex);
    b->next = htc->pool_head;
    htc->pool_head = b;
    kora_mutex_unlock(&htc->list_mutex);
}

uint32_t htc_pipe_trailer_write(htc_pipe_inst *htc, uint8_t *p, uint32_t room)
{
    if (room < 8)
        return 0;
    uint32_t n = 0, left = room - 4;
    const uint32_t pending = __atomic_load_n(&htc->pending_mask, __ATOMIC_RELAXED) & htc->report_mask;
    for (uint32_t ep = 0; ep < HTC_PIPE_EPS && left >= 4; ep++) {
        if (!(pending & (1u << ep)))
            continue;
        htc_pipe_ep &e = htc->ep[ep];
        uint32_t c = __atomic_exchange_n(&e.credits, 0u, __ATOMIC_RELAXED);
        if (c > 0xFF) {
            __atomic_fetch_add(&e.credits, c - 0xFF, __ATOMIC_RELAXED);
            c = 0xFF;
        } else {
            __atomic_fetch_and(&htc->pending_mask, ~(1u << ep), __ATOMIC_RELAXED);
        }
        if (c == 0)
            continue;
        uint8_t *r = p + 4 + 4 * n;
        r[0] = (uint8_t)ep;
        r[1] = (uint8_t)c;
        r[2] = 0;
        r[3] = 0;
        n++;
        left -= 4;
    }
    if (n == 0)
        return 0;
    p[0] = HTC_PIPE_RECORD_CREDITS;
    p[1] = (uint8_t)(4 * n);
    p[2] = 0;
    p[3] = 0;
    return 4 + 4 * n;
}

void _HTC_PipeSendMsg(htc_pipe_inst *htc, uint32_t ep, hif_buf *chain)
{
    if (htc == nullptr || chain == nullptr || ep >= HTC_PIPE_EPS)
        htc_assert("_HTC_PipeSendMsg", 1470);
    htc_pipe_ep &e = htc->ep[ep];
    hif_buf *first = chain;
    first->data -= HTC_PIPE_HDR;
    first->len = (uint16_t)(first->len + HTC_PIPE_HDR);
    htc_buf_flags_set(first, (uint8_t)((htc_buf_flags(first) | HTC_PIPE_BF_HDR) & ~HTC_PIPE_BF_UNSENT));
    uint8_t *h = first->data;
    h[0] = (uint8_t)ep;
    h[1] = 0;
    h[4] = 0;
    uint32_t nbufs = 0, total = 0;
    hif_buf *last = first;
    for (hif_buf *b = first; b != nullptr; b = b->next) {
        htc_buf_ep_set(b, (uint8_t)ep);
        nbufs++;
        total += b->len;
        last = b;
    }
    total -= HTC_PIPE_HDR;
    history_write(first, nbufs);
    if (e.svc == nullptr || total > e.svc->max_msg)
        htc_assert("_HTC_PipeSendMsg", 1488);
    if ((htc->flags & HTC_PIPE_F_TRAILERS) && !(e.flags & HTC_PIPE_EF_NO_TRAILER)) {
        const uint32_t used = (uint32_t)(last->data - (last->buf_end - htc_buf_capacity(last))) + last->len;
        uint32_t room = htc_buf_capacity(last) > used ? htc_buf_capacity(last) - used : 0;
        hif_buf *tail = last;
        if (room <= 7) {
            room = 0;
            if ((htc->flags & HTC_PIPE_F_EXTRA_BUF) && __atomic_load_n(&htc->pending_mask, __ATOMIC_RELAXED) != 0 &&
                htc->extra_used < htc->extra_limit) {
                hif_buf *x = htc_pipe_buf_get(htc);
                if (x != nullptr) {
                    htc->extra_used++;
                    x->len = 0;
                    htc_buf_flags_set(x, HTC_PIPE_BF_REPORT);
                    htc_buf_msg_flags_set(x, HTC_PIPE_MF_EXTRA);
                    htc_buf_ep_set(x, (uint8_t)ep);
                    x->data -= HTC_PIPE_HDR;
                    last->next = x;
                    tail = x;
                    nbufs++;
                    room = HTC_PIPE_CTRL_MAX_MSG;
                }
            }
        }
        const uint32_t t = room != 0 ? htc_pipe_trailer_write(htc, tail->data + tail->len, room) : 0;
        if (t != 0) {
            h[4] = (uint8_t)t;
            tail->len = (uint16_t)(tail->len + t);
            h[1] |= 0x2;
            total += t;
        } else if (tail != last) {
            last->next = nullptr;
            nbufs--;
            htc_pipe_buf_put(htc, tail);
        }
    }
    put16(h + 2, total);
    h[5] = (uint8_t)(next_seq(htc, e.thread_id) % 64);
    __atomic_fetch_add(inflight_of(htc, e.thread_id), nbufs, __ATOMIC_RELAXED);
    if (htc->suspend_state != HTC_PIPE_RUNNING && (htc->suspend_flags & HTC_PIPE_SF_WAKE) &&
        !(htc_buf_msg_flags(first) & HTC_PIPE_MF_WAKE)) {
        if (ep == 0 && (htc_buf_msg_flags(first) & HTC_PIPE_MF_CTRL)) {
            if (htc->suspend_state == HTC_PIPE_SUSPENDED)
                htc_assert("_HTC_PipeSendMsg", 1552);
        } else {
            htc_buf_flags_set(first, htc_buf_flags(first) | HTC_PIPE_BF_UNSENT);
            htc_send_complete(first, htc);
            return;
        }
    }
    if (hif_ce_ops.send == nullptr ||
        hif_ce_ops.send(htc->hif, ep == 0 ? htc->ctrl_send_pipe : e.ul_pipe, first) != 0) {
        /* HIF did not take it: it completes here, marked as never sent. */
        htc_buf_flags_set(first, htc_buf_flags(first) | HTC_PIPE_BF_UNSENT);
        htc_send_complete(first, htc);
    }
}

void htc_send_complete(hif_buf *chain, void *arg)
{
    htc_pipe_inst *htc = (htc_pipe_inst *)arg;
    if (htc == nullptr || chain == nullptr)
        return;
    bool carried_suspend = false;
    for (hif_buf *b = chain; b != nullptr; b = b->next) {
        const uint32_t ep = htc_buf_ep(b) < HTC_PIPE_EPS ? htc_buf_ep(b) : 0;
        if (htc_buf_hist(b) < HTC_PIPE_HISTORY)
            htc_send_history[htc_buf_hist(b)].done_time = kora_timer_get_ticks();
        __atomic_fetch_sub(inflight_of(htc, htc->ep[ep].thread_id), 1u, __ATOMIC_RELAXED);
        if (htc_buf_flags(b) & HTC_PIPE_BF_HDR) {
            b->data += HTC_PIPE_HDR;
            b->len = (uint16_t)(b->len - HTC_PIPE_HDR);
            htc_buf_flags_set(b, htc_buf_flags(b) & ~HTC_PIPE_BF_HDR);
        }
        if (ep == 0 && b->len >= 2 && get16(b->data) == HTC_PIPE_MSG_SUSPEND)
            carried_suspend = true;
        const uint32_t reported = b->tag >> 16;
        if ((htc_buf_flags(b) & HTC_PIPE_BF_REPORT) && reported >= 1 && reported <= HTC_PIPE_EPS) {
            uint32_t *r = &htc->ep[reported - 1].reports;
            if (__atomic_load_n(r, __ATOMIC_RELAXED) != 0)
                __atomic_fetch_sub(r, 1u, __ATOMIC_RELAXED);
        }
    }
    /* The extra trailer buffers go back to the pool; the services get
     * their own buffers only. */
    for (hif_buf **pp = &chain; *pp != nullptr;) {
        hif_buf *b = *pp;
        if (htc_buf_msg_flags(b) & HTC_PIPE_MF_EXTRA) {
            *pp = b->next;
            htc_pipe_buf_put(htc, b);
        } else {
            pp = &b->next;
        }
    }
    while (chain != nullptr) {
        const uint32_t ep = htc_buf_ep(chain) < HTC_PIPE_EPS ? htc_buf_ep(chain) : 0;
        hif_buf *end = chain;
        while (end->next != nullptr && htc_buf_ep(end->next) == htc_buf_ep(chain))
            end = end->next;
        hif_buf *rest = end->next;
        end->next = nullptr;
        htc_pipe_svc *s = htc->ep[ep].svc;
        if (s != nullptr && s->send_done != nullptr)
            s->send_done(s->ctx, ep, chain);
        chain = rest;
    }
    if (__atomic_fetch_and(&htc->flags, ~HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED) & HTC_PIPE_F_REPORT_OWED)
        htc_credit_report(htc, 0xFFFFFFFFu, nullptr);
    suspend_advance(htc, carried_suspend);
}

hif_buf *_HTCPipeGetRecvBuffer(htc_pipe_inst *htc)
{
    kora_mutex_lock(&htc->list_mutex);
    hif_buf *b = htc->hold_head;
    if (b != nullptr)
        htc->hold_head = b->next;
    kora_mutex_unlock(&htc->list_mutex);
    if (b == nullptr)
        htc_assert("_HTCPipeGetRecvBuffer", 296);
    b->next = nullptr;
    return b;
}

void _HTC_SendHIFMsg(htc_pipe_inst *htc, uint32_t msg_id, uint32_t arg)
{
    hif_buf *b = htc_pipe_buf_get(htc);
    if (b == nullptr)
        htc_assert("_HTC_SendHIFMsg", 863);
    put16(b->data, msg_id);
    b->data[2] = 0;
    b->data[3] = 0;
    b->len = 4;
    htc_buf_msg_flags_set(b, (uint8_t)(arg & 0xF));
    _HTC_PipeSendMsg(htc, 0, b);
}

void htc_pipe_ctrl_send(htc_pipe_inst *htc, uint32_t msg_id, uint32_t arg)
{
    if (cmnos_thread_get_current_id() == 0) {
        _HTC_SendHIFMsg(htc, msg_id, arg);
        return;
    }
    cmnos_thread_blk *hif = cmnos_thread_get_by_id(0);
    if (hif != nullptr)
        (void)cmnos_thread_msg_send(hif, HTC_PIPE_MSG_CTRL_SEND, (uint64_t)(uintptr_t)htc, msg_id, arg);
}

void htc_credit_report(htc_pipe_inst *htc, uint32_t ep_mask, htc_pipe_ep *ep)
{
    /* A host message while the link sleeps (state 3, wake bit) must not
     * stop the image: its report waits for the resume. */
    if (htc->suspend_state == HTC_PIPE_SUSPENDED && (htc->suspend_flags & HTC_PIPE_SF_WAKE)) {
        __atomic_fetch_or(&htc->flags, HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED);
        return;
    }
    kora_mutex_lock(&htc->credit_mutex);
    const uint32_t pending = __atomic_load_n(&htc->pending_mask, __ATOMIC_RELAXED);
    bool go = false;
    if (ep != nullptr) {
        const uint32_t c = __atomic_load_n(&ep->credits, __ATOMIC_RELAXED);
        if (ep->imm_thresh != 0 && c >= ep->imm_thresh) {
            go = true;
        } else if (ep->min_thresh != 0 && c < ep->min_thresh) {
            kora_mutex_unlock(&htc->credit_mutex);
            return;
        } else if (__atomic_load_n(&ep->reports, __ATOMIC_RELAXED) >= htc->report_limit) {
            __atomic_fetch_or(&htc->flags, HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED);
            kora_mutex_unlock(&htc->credit_mutex);
            return;
        }
    }
    if (!go && !(ep_mask & htc->report_mask & pending)) {
        kora_mutex_unlock(&htc->credit_mutex);
        return;
    }
    hif_buf *b = htc_pipe_buf_get(htc);
    if (b == nullptr) {
        __atomic_fetch_or(&htc->flags, HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED);
        kora_mutex_unlock(&htc->credit_mutex);
        return;
    }
    if (ep != nullptr) {
        __atomic_fetch_add(&ep->reports, 1u, __ATOMIC_RELAXED);
        htc_buf_flags_set(b, ep->buf_flags | HTC_PIPE_BF_REPORT);
        /* The completion finds the endpoint whose report it carried. */
        b->tag = (uint32_t)(ep - htc->ep + 1) << 16;
    }
    b->len = 0;
    htc_buf_msg_flags_set(b, HTC_PIPE_MF_CTRL);
    kora_mutex_unlock(&htc->credit_mutex);
    report_send(htc, b);
}

void htc_pipe_recv_return(htc_pipe_inst *htc, uint32_t ep, hif_buf *buf)
{
    if (htc == nullptr || buf == nullptr)
        return;
    buf_reset(buf);
    const uint32_t pipe = ep == 0 ? htc->ctrl_recv_pipe : ep < HTC_PIPE_EPS ? htc->ep[ep].dl_pipe : 0xFF;
    if (pipe >= HIF_PIPES || hif_ce_ops.return_recv_buf == nullptr ||
        hif_ce_ops.return_recv_buf(htc->hif, pipe, buf) != 0) {
        hold_push(htc, buf);
        return;
    }
    if (ep >= HTC_PIPE_EPS)
        return;
    htc_pipe_ep &e = htc->ep[ep];
    __atomic_fetch_add(&e.credits, 1u, __ATOMIC_RELAXED);
    __atomic_fetch_or(&htc->pending_mask, 1u << ep, __ATOMIC_RELAXED);
    htc_credit_report(htc, 1u << ep, &e);
}

void htc_pipe_recv(uint32_t pipe, uint32_t, hif_buf *buf, void *ctx)
{
    htc_pipe_inst *htc = (htc_pipe_inst *)ctx;
    if (htc == nullptr || buf == nullptr)
        return;
    const uint32_t len = buf->len;
    const uint8_t *h = buf->data;
    const uint32_t ep = len >= HTC_PIPE_HDR ? h[0] : HTC_PIPE_EPS;
    const uint32_t plen = len >= HTC_PIPE_HDR ? get16(h + 2) : 0;
    htc_pipe_ep *e = ep < htc->ep_next ? &htc->ep[ep] : nullptr;
    const uint32_t in_pipe = e == nullptr ? 0xFF : ep == 0 ? htc->ctrl_recv_pipe : e->dl_pipe;
    if (e == nullptr || e->svc == nullptr || in_pipe != pipe || plen > len - HTC_PIPE_HDR) {
        htc->dropped++;
        buf_reset(buf);
        if (hif_ce_ops.return_recv_buf == nullptr || hif_ce_ops.return_recv_buf(htc->hif, pipe, buf) != 0)
            hold_push(htc, buf);
        return;
    }
    buf->data += HTC_PIPE_HDR;
    buf->len = (uint16_t)plen;
    htc_buf_ep_set(buf, (uint8_t)ep);
    if (e->svc->recv != nullptr)
        e->svc->recv(e->svc->ctx, ep, buf);
    else
        htc_pipe_recv_return(htc, ep, buf);
}

uint32_t htc_pipe_idle_check(htc_pipe_inst *htc)
{
    uint32_t busy = htc->inflight_shared;
    for (uint32_t i = 0; i < HTC_PIPE_THREADS; i++)
        busy += htc->inflight[i];
    return busy;
}

void htc_suspend_resume(htc_pipe_inst *htc, uint32_t suspend, uint32_t keep_hif, uint32_t wake)
{
    if (htc == nullptr)
        return;
    if (suspend == 0) {
        if ((htc->suspend_flags & HTC_PIPE_SF_WAKE) && hif_ce_ops.nop12_16[1] != nullptr)
            hif_ce_ops.nop12_16[1]();
        htc->suspend_flags &= (uint8_t) ~(HTC_PIPE_SF_KEEP_HIF | HTC_PIPE_SF_WAKE);
        htc->suspend_state = HTC_PIPE_RUNNING;
        evt_trace_suspend_set(0);
        if (__atomic_fetch_and(&htc->flags, ~HTC_PIPE_F_REPORT_OWED, __ATOMIC_RELAXED) & HTC_PIPE_F_REPORT_OWED)
            htc_credit_report(htc, 0xFFFFFFFFu, nullptr);
        return;
    }
    evt_trace_suspend_set(1);
    htc->suspend_flags = (uint8_t)((htc->suspend_flags & ~(HTC_PIPE_SF_KEEP_HIF | HTC_PIPE_SF_WAKE)) |
                                   (keep_hif ? HTC_PIPE_SF_KEEP_HIF : 0) | (wake ? HTC_PIPE_SF_WAKE : 0));
    if (htc->report_mask & __atomic_load_n(&htc->pending_mask, __ATOMIC_RELAXED)) {
        htc->suspend_state = HTC_PIPE_SUSPEND_PENDING;
        return;
    }
    if (htc_pipe_idle_check(htc) != 0) {
        htc->suspend_state = HTC_PIPE_SUSPEND_PENDING;
    } else if (wake) {
        htc->suspend_state = HTC_PIPE_SUSPENDED_WOW;
        suspend_msg(htc);
    } else {
        suspend_msg(htc);
        htc->suspend_state = HTC_PIPE_SUSPENDED;
    }
}

void htc_pipe_ready_msg(const htc_pipe_inst *htc, uint8_t out[12])
{
    memset(out, 0, 12);
    put16(out, HTC_PIPE_MSG_READY);
    put16(out + 2, htc->credit_count);
    put16(out + 4, htc->credit_size);
    out[6] = HTC_PIPE_EPS;
    out[8] = HTC_PIPE_VERSION;
}

void _HTC_PipeReady(htc_pipe_inst *htc)
{
    hif_buf *b = htc != nullptr ? htc_pipe_buf_get(htc) : nullptr;
    if (b == nullptr)
        htc_assert("_HTC_PipeReady", 1127);
    htc_pipe_ready_msg(htc, b->data);
    b->len = 12;
    htc_buf_msg_flags_set(b, HTC_PIPE_MF_CTRL);
    hif_buf *rx = _HTCPipeGetRecvBuffer(htc);
    const int dl = hif_pipecfg_ops.service_pipe != nullptr ? hif_pipecfg_ops.service_pipe(HTC_PIPE_SVC_CONTROL, 2) : -1;
    const int ul = hif_pipecfg_ops.service_pipe != nullptr ? hif_pipecfg_ops.service_pipe(HTC_PIPE_SVC_CONTROL, 1) : -1;
    htc->ctrl_recv_pipe = (uint8_t)(dl < 0 ? 0xFF : dl);
    htc->ctrl_send_pipe = (uint8_t)(ul < 0 ? 0xFF : ul);
    htc->ep[0].ul_pipe = htc->ctrl_send_pipe;
    htc->ep[0].dl_pipe = htc->ctrl_recv_pipe;
    htc->ctrl_send_thread = servicing_thread(htc->ctrl_send_pipe);
    htc->ep[0].thread_id = htc->ctrl_send_thread;
    static const uint16_t k_svcs[] = {0x100, 0x300, 0x001, 0x101, 0x102, 0x103, 0x104};
    if (hif_ce_ops.pipe_config != nullptr && hif_pipecfg_ops.service_pipe != nullptr) {
        for (uint16_t s : k_svcs) {
            const int up = hif_pipecfg_ops.service_pipe(s, 1), down = hif_pipecfg_ops.service_pipe(s, 2);
            if (up >= 0)
                hif_ce_ops.pipe_config(htc->hif, (uint32_t)up, HIF_PIPE_F_SEND);
            if (down >= 0)
                hif_ce_ops.pipe_config(htc->hif, (uint32_t)down, HIF_PIPE_F_RECV);
        }
    }
    if (hif_ce_ops.nop5 != nullptr)
        hif_ce_ops.nop5();
    buf_reset(rx);
    if (htc->ctrl_recv_pipe >= HIF_PIPES || hif_ce_ops.return_recv_buf == nullptr ||
        hif_ce_ops.return_recv_buf(htc->hif, htc->ctrl_recv_pipe, rx) != 0)
        hold_push(htc, rx);
    else
        recv_post(htc, htc->ctrl_recv_pipe, HTC_PIPE_CTRL_RECV_BUFS - 1);
    _HTC_PipeSendMsg(htc, 0, b);
}

void htc_credit_report_msg_hdlr(void *, uint64_t buf, uint64_t htc, uint64_t)
{
    _HTC_PipeSendMsg((htc_pipe_inst *)(uintptr_t)htc, 0, (hif_buf *)(uintptr_t)buf);
}

void htc_ctrl_send_msg_hdlr(void *, uint64_t htc, uint64_t msg_id, uint64_t a)
{
    _HTC_SendHIFMsg((htc_pipe_inst *)(uintptr_t)htc, (uint32_t)msg_id, (uint32_t)a);
}
