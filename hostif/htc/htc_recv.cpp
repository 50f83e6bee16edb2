/*
 * HTC receive: frames the HIF hands up, held buffers, and the return of
 * receive buffers with their credits.
 *
 * HifLayerRecvCallback runs on the owner thread of the pipe that received
 * (its copy-engine signal handler); htc_return_buffers on whichever thread
 * a service finishes with a buffer.  Every byte of a received frame comes
 * from the host and is checked before it is used: a short frame, a length
 * beyond what arrived, an unknown or unconnected endpoint, a frame on the
 * wrong pipe or a payload above the service's largest message is counted
 * as a protocol violation, logged, and its buffer goes back to the pipe.
 * Nothing here asserts on host input.  Locking: held lists under mutex A;
 * credit counters and masks by atomic read-modify-write.
 */
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_local.h"
#include "hostif/htc/htc_testing.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

namespace {

using le::rd16;

void proto_err(htc_instance *inst, uint32_t pipe, uint32_t what, uint32_t val)
{
    inst->proto_err_cnt++;
    WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC protocol violation, pipe:%d, kind:%d, value:%d", pipe, what, val);
}

/* Violation kinds, for the log. */
enum : uint32_t {
    HTC_ERR_SHORT = 1,
    HTC_ERR_EP = 2,
    HTC_ERR_LEN = 3,
    HTC_ERR_PIPE = 4,
    HTC_ERR_MAXMSG = 5,
    HTC_ERR_BUNDLE = 6,
};

/* Delivery of up to HTC_RECV_DELIVER_MAX buffers of one endpoint. */
struct deliver_batch {
    uint32_t ep;
    uint32_t n;
    hif_nbuf *bufs[HTC_RECV_DELIVER_MAX];
};

void deliver_flush(htc_instance *inst, deliver_batch *d)
{
    if (d->n == 0)
        return;
    htc_service *s = inst->Endpoints[d->ep].svc;
    if (d->ep == HTC_EP_CONTROL) {
        for (uint32_t i = 0; i < d->n; i++)
            htc_ctrl_recv(inst, d->bufs[i]);
    } else if (s->context && s->recv_array_ctx) {
        s->recv_array_ctx(s, d->ep, d->bufs, d->n);
    } else if (s->context && s->recv_ctx) {
        for (uint32_t i = 0; i < d->n; i++)
            s->recv_ctx(s, d->ep, d->bufs[i]);
    } else if (!s->context && s->recv_array) {
        s->recv_array(d->ep, d->bufs, d->n);
    } else if (!s->context && s->recv) {
        for (uint32_t i = 0; i < d->n; i++)
            s->recv(d->ep, d->bufs[i]);
    } else {
        /* A service without a receive handler: its buffers go back. */
        for (uint32_t i = 0; i < d->n; i++) {
            d->bufs[i]->next = nullptr;
            htc_recv_buf_restore(inst, d->bufs[i]);
            htc_return_buffers(htc_inst_num(inst), d->ep, d->bufs[i]);
        }
    }
    d->n = 0;
}

void deliver_add(htc_instance *inst, deliver_batch *d, uint32_t ep, hif_nbuf *buf)
{
    if (d->n && (d->ep != ep || d->n == HTC_RECV_DELIVER_MAX))
        deliver_flush(inst, d);
    d->ep = ep;
    d->bufs[d->n++] = buf;
}

/*
 * Checks a frame's header against what arrived on the pipe; the endpoint
 * id, or -1 when the frame was dropped (buffer given back).  avail is the
 * received byte count that the message may use.
 */
int recv_check(htc_instance *inst, uint32_t pipe, hif_nbuf *buf, uint32_t avail, bool bundle)
{
    if (avail < HTC_HDR_LEN) {
        proto_err(inst, pipe, HTC_ERR_SHORT, avail);
        htc_recv_drop(inst, pipe, -1, buf);
        return -1;
    }
    const uint8_t *h = buf->data;
    uint32_t ep = h[0];
    if (ep >= HTC_EP_COUNT || ep >= inst->ep_count || inst->Endpoints[ep].svc == nullptr) {
        proto_err(inst, pipe, HTC_ERR_EP, ep);
        htc_recv_drop(inst, pipe, -1, buf);
        return -1;
    }
    htc_endpoint *e = &inst->Endpoints[ep];
    if (e->dl_pipe != pipe) {
        /* The buffer belongs to this pipe's pool: never hand it to another. */
        proto_err(inst, pipe, HTC_ERR_PIPE, ep);
        htc_recv_drop(inst, pipe, -1, buf);
        return -1;
    }
    uint32_t payload = rd16(h + 2);
    if (payload + HTC_HDR_LEN > avail) {
        proto_err(inst, pipe, HTC_ERR_LEN, payload);
        htc_recv_drop(inst, pipe, (int)ep, buf);
        return -1;
    }
    if (payload > e->svc->MaxSvcMsgSize) {
        proto_err(inst, pipe, HTC_ERR_MAXMSG, payload);
        htc_recv_drop(inst, pipe, (int)ep, buf);
        return -1;
    }
    if (bundle && !(h[1] & HTC_FLAGS_SEND_BUNDLE)) {
        proto_err(inst, pipe, HTC_ERR_BUNDLE, ep);
        htc_recv_drop(inst, pipe, (int)ep, buf);
        return -1;
    }
    return (int)ep;
}

/* One checked message in one buffer: credit accounting, header strip,
 * then hold or deliver. */
void process_message(htc_instance *inst, uint32_t ep, hif_nbuf *buf, deliver_batch *d)
{
    htc_endpoint *e = &inst->Endpoints[ep];
    const uint8_t flags = buf->data[1];
    const uint16_t payload = rd16(buf->data + 2);
    const bool credit_flow =
        (inst->state & HTC_STATE_CREDIT_FLOW) && !(e->conn_flags & HTC_CONN_FLAGS_DISABLE_CREDIT_FLOW);
    if (credit_flow)
        e->rx_outstanding++;
    if (flags & HTC_FLAGS_NEED_CREDIT_UPDATE) {
        __atomic_fetch_or(&inst->need_credit_mask, 1u << ep, __ATOMIC_RELAXED);
        if (credit_flow && (e->conn_flags & 0x000Cu) == HTC_CONN_FLAGS_REDUCE_CREDIT_DRIBBLE)
            e->defer_thresh = 0;
        htc_trace(inst, HTC_TRACE_RX_CREDIT_REQ, ep);
    } else {
        __atomic_fetch_and(&inst->need_credit_mask, ~(1u << ep), __ATOMIC_RELAXED);
        e->defer_thresh = 0;
    }
    buf->data += HTC_HDR_LEN;
    buf->len = payload;
    htc_nbuf_flags_set(buf, (uint8_t)(htc_nbuf_flags(buf) | HTC_NBUF_F_HDR));
    htc_nbuf_ep_set(buf, (uint8_t)ep);
    buf->next = nullptr;
    if (inst->hold_mask & (1u << ep)) {
        htc_nbuf_flags_set(buf, (uint8_t)(htc_nbuf_flags(buf) | HTC_NBUF_F_HELD));
        kora_mutex_lock(&inst->mutex_a);
        if (e->held_tail)
            e->held_tail->next = buf;
        else
            e->held_head = buf;
        e->held_tail = buf;
        kora_mutex_unlock(&inst->mutex_a);
        return;
    }
    deliver_add(inst, d, ep, buf);
}

/*
 * A bundle: several messages of one endpoint, each starting in its own
 * buffer of the list and taking payload + padding + 8 bytes.  Only the
 * first buffer of each message carries data this path delivers; a message
 * that would need more buffers than the list holds ends the bundle.
 */
void process_bundle(htc_instance *inst, uint32_t pipe, hif_nbuf *list, deliver_batch *d)
{
    int bundle_ep = -1;
    while (list) {
        hif_nbuf *buf = list;
        list = list->next;
        buf->next = nullptr;
        int ep = recv_check(inst, pipe, buf, buf->len, true);
        if (ep < 0)
            continue;
        if (bundle_ep >= 0 && ep != bundle_ep) {
            proto_err(inst, pipe, HTC_ERR_BUNDLE, (uint32_t)ep);
            htc_recv_drop(inst, pipe, ep, buf);
            continue;
        }
        bundle_ep = ep;
        uint32_t size = rd16(buf->data + 2) + rd16(buf->data + 6) + HTC_HDR_LEN;
        uint32_t nbufs = inst->rx_buf_size ? (size + inst->rx_buf_size - 1) / inst->rx_buf_size : 1;
        /* Further buffers of a message that spans several are given back:
         * the payload was checked to lie in the first. */
        for (uint32_t i = 1; i < nbufs && list; i++) {
            hif_nbuf *extra = list;
            list = list->next;
            extra->next = nullptr;
            htc_recv_drop(inst, pipe, ep, extra);
        }
        process_message(inst, (uint32_t)ep, buf, d);
    }
}

} // namespace

void htc_recv_post(htc_instance *inst, uint32_t pipe, hif_nbuf *buf)
{
    buf->next = nullptr;
    if (g_hif_ops.recv_post == nullptr || g_hif_ops.recv_post(inst->hif, pipe, buf) != 0)
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC receive post refused, pipe:%d", pipe);
}

void htc_recv_buf_restore(htc_instance *inst, hif_nbuf *buf)
{
    uint8_t f = htc_nbuf_flags(buf);
    if (f & HTC_NBUF_F_HDR)
        buf->data -= HTC_HDR_LEN;
    htc_nbuf_flags_set(buf, (uint8_t)(f & ~(HTC_NBUF_F_HDR | HTC_NBUF_F_HELD)));
    buf->len = inst->rx_buf_size;
}

void htc_recv_drop(htc_instance *inst, uint32_t pipe, int ep, hif_nbuf *buf)
{
    buf->next = nullptr;
    htc_recv_buf_restore(inst, buf);
    if (ep > 0) {
        /* The host spent a credit on it: the endpoint gets it back. */
        htc_return_buffers(htc_inst_num(inst), (uint32_t)ep, buf);
        return;
    }
    if (ep == 0 && (inst->state & HTC_STATE_SETUP_COMPLETE)) {
        htc_return_buffers(htc_inst_num(inst), HTC_EP_CONTROL, buf);
        return;
    }
    htc_recv_post(inst, pipe, buf);
}

void HifLayerRecvCallback(uint32_t pipe, uint32_t zero, hif_nbuf *buf, void *instance, uint32_t len,
                          hif_pipe *rec, uint32_t zero2)
{
    (void)zero;
    (void)len;
    (void)rec;
    (void)zero2;
    auto *inst = static_cast<htc_instance *>(instance);
    if (inst == nullptr || buf == nullptr)
        return;
    if (buf->len == 0) {
        buf->len = inst->rx_buf_size;
        htc_recv_post(inst, pipe, buf);
        return;
    }
    deliver_batch d;
    d.n = 0;
    d.ep = 0;
    if (inst->bundle_enabled && buf->len >= 2 && (buf->data[1] & HTC_FLAGS_SEND_BUNDLE)) {
        process_bundle(inst, pipe, buf, &d);
    } else {
        while (buf) {
            hif_nbuf *next = buf->next;
            buf->next = nullptr;
            int ep = recv_check(inst, pipe, buf, buf->len, false);
            if (ep >= 0)
                process_message(inst, (uint32_t)ep, buf, &d);
            buf = next;
        }
    }
    deliver_flush(inst, &d);
}

void htc_return_buffers(uint32_t instance, uint32_t ep, hif_nbuf *list)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr);
    if (list == nullptr)
        return;
    uint32_t count = 0;
    hif_nbuf *tail = nullptr;
    for (hif_nbuf *b = list; b; b = b->next) {
        /* The service has moved data back over the header space itself. */
        htc_nbuf_flags_set(b, (uint8_t)(htc_nbuf_flags(b) & ~(HTC_NBUF_F_HDR | HTC_NBUF_F_HELD)));
        b->len = inst->rx_buf_size;
        count++;
        tail = b;
    }
    const bool usable = ep < inst->ep_count && ep < HTC_EP_COUNT && inst->Endpoints[ep].dl_pipe != 0xFF;
    if (!(inst->state & HTC_STATE_SETUP_COMPLETE) || !usable) {
        if (inst->state & HTC_STATE_SETUP_COMPLETE)
            WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC buffers returned to unconnected endpoint:%d, count:%d", ep,
                     count);
        kora_mutex_lock(&inst->mutex_a);
        for (hif_nbuf *b = list; b; b = b->next)
            htc_nbuf_flags_set(b, (uint8_t)(htc_nbuf_flags(b) | HTC_NBUF_F_HELD));
        if (inst->held_tail)
            inst->held_tail->next = list;
        else
            inst->held_head = list;
        inst->held_tail = tail;
        inst->held_count += count;
        kora_mutex_unlock(&inst->mutex_a);
        return;
    }
    htc_endpoint *e = &inst->Endpoints[ep];
    for (hif_nbuf *b = list; b;) {
        hif_nbuf *next = b->next;
        htc_recv_post(inst, e->dl_pipe, b);
        b = next;
    }
    if (e->svc->service_id != 0x100) {
        kora_mutex_lock(&inst->mutex_a);
        htc_ret_trace_rec *r = &inst->ret_trace[inst->ret_trace_idx];
        inst->ret_trace_idx = (inst->ret_trace_idx + 1) % HTC_RET_TRACE_RECS;
        r->time = (uint32_t)cmnos_time_us();
        r->word = (uint16_t)((ep & 0xF) | (1u << 4) | ((e->rx_outstanding & 0xF) << 8) |
                             ((e->credits_to_report & 0xF) << 12));
        r->report_mask = (uint8_t)inst->report_mask;
        r->pad = 0;
        kora_mutex_unlock(&inst->mutex_a);
    }
    if ((inst->state & HTC_STATE_CREDIT_FLOW) && !(e->conn_flags & HTC_CONN_FLAGS_DISABLE_CREDIT_FLOW)) {
        __atomic_fetch_add(&e->credits_to_report, count, __ATOMIC_RELAXED);
        e->rx_outstanding = (uint16_t)(e->rx_outstanding > count ? e->rx_outstanding - count : 0);
        __atomic_fetch_or(&inst->report_mask, 1u << ep, __ATOMIC_RELAXED);
        htc_credit_report_send(inst, ep);
    }
}

/* ---- management-layer receive buffers ------------------------------------------------ */

#include "types/wlan_buf.h"

namespace {

htc_recv_dispatch_rec g_recv_dispatch;
kora_mutex_t g_recv_dispatch_lock;

}  // namespace

void htc_recv_dispatch(htc_instance *inst, uint32_t ep_class, kbf *chain)
{
    uint32_t n = 0;
    for (kbf *b = chain; b != nullptr && n < KBF_LIST_MAX; b = b->chain_next)
        n++;
    kora_mutex_lock(&g_recv_dispatch_lock);
    g_recv_dispatch.calls++;
    g_recv_dispatch.bufs += n;
    g_recv_dispatch.last_class = ep_class;
    g_recv_dispatch.last_count = n;
    g_recv_dispatch.last_chain = chain;
    g_recv_dispatch.last_inst = inst;
    kora_mutex_unlock(&g_recv_dispatch_lock);
}

const htc_recv_dispatch_rec *htc_recv_dispatch_rec_get(void) { return &g_recv_dispatch; }

void htc_recv_dispatch_rec_reset(void)
{
    kora_mutex_lock(&g_recv_dispatch_lock);
    g_recv_dispatch = htc_recv_dispatch_rec{};
    kora_mutex_unlock(&g_recv_dispatch_lock);
}
