/*
 * HTC send: header, credit trailer, credit-only reports, send completion
 * and the send-suspend handshake.
 *
 * htc_send runs on the sending service's thread; htc_send_done on the
 * owner thread of the upstream pipe (where the HIF completes).  Control
 * and credit-only messages are sent on endpoint 0's thread only: other
 * threads post thread message 97 (credit-only) or 99 (control message) to
 * it.  A send larger than the service's largest message is a firmware bug
 * and asserts; nothing here reads host input.  Locking: credit reports
 * under mutex B, the control pool under mutex A, credit counters and the
 * endpoint masks by atomic read-modify-write.
 */
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_local.h"
#include "platform/debug/wlan_dbg_trace.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

namespace {

using le::wr16;

/*
 * Bytes a buffer owns after its data: storage size less data offset and
 * length.  Only the descriptor's own halfwords count: a message that sits
 * right after its descriptor (HTT) has just had HTC's header written over
 * the descriptor's tail, and a WMI event keeps its completion there.  The
 * data offset is where the data began before HTC put its header in front.
 */
uint32_t tail_room(const hif_nbuf *b)
{
    uint32_t used = (uint32_t)htc_nbuf_offset(b) + b->len;
    if (htc_nbuf_flags(b) & HTC_NBUF_F_HDR)
        used = used > HTC_HDR_LEN ? used - HTC_HDR_LEN : 0;
    return htc_nbuf_storage(b) > used ? htc_nbuf_storage(b) - used : 0;
}

/*
 * Writes the credit trailer at p (room bytes): a record header and one
 * entry per endpoint with credits to report, as many as fit.  Credits
 * above 255 stay to be reported by a later trailer.  Its length, or 0.
 */
uint32_t build_trailer(htc_instance *inst, uint8_t *p, uint32_t room)
{
    if (room < 8 || __atomic_load_n(&inst->report_mask, __ATOMIC_RELAXED) == 0)
        return 0;
    uint32_t n = 0;
    uint32_t left = room - 4;
    for (uint32_t ep = 0; ep < HTC_EP_COUNT && left >= 4; ep++) {
        if (!(__atomic_load_n(&inst->report_mask, __ATOMIC_RELAXED) & (1u << ep)))
            continue;
        htc_endpoint *e = &inst->Endpoints[ep];
        uint32_t credits = __atomic_exchange_n(&e->credits_to_report, 0u, __ATOMIC_RELAXED);
        if (credits > 0xFF) {
            __atomic_fetch_add(&e->credits_to_report, credits - 0xFF, __ATOMIC_RELAXED);
            credits = 0xFF;
        } else {
            __atomic_fetch_and(&inst->report_mask, ~(1u << ep), __ATOMIC_RELAXED);
        }
        uint8_t *ent = p + 4 + 4 * n;
        ent[0] = (uint8_t)ep;
        ent[1] = (uint8_t)credits;
        n++;
        left -= 4;
        htc_trace(inst, HTC_TRACE_CREDIT_REPORTED, ep);
        if (e->conn_flags & HTC_CONN_FLAGS_REDUCE_CREDIT_DRIBBLE)
            e->defer_thresh = e->rx_outstanding;
        if (credits >= e->credits_enough)
            __atomic_fetch_and(&inst->need_credit_mask, ~(1u << ep), __ATOMIC_RELAXED);
    }
    if (n == 0)
        return 0;
    p[0] = HTC_RECORD_CREDITS;
    p[1] = (uint8_t)(4 * n);
    return 4 + 4 * n;
}

/* Sends or posts (message 97) a credit-only buffer on endpoint 0. */
void credit_only_send(htc_instance *inst, hif_nbuf *buf)
{
    uint32_t num = htc_inst_num(inst);
    if (htc_on_ctrl_thread(inst)) {
        htc_send(num, HTC_EP_CONTROL, buf);
        return;
    }
    cmnos_thread_blk *t = cmnos_thread_get_by_id(inst->Endpoints[HTC_EP_CONTROL].thread_id);
    if (cmnos_thread_msg_send(t, HTC_MSG_CREDIT_ONLY, 0, num, (uint32_t)(uintptr_t)buf, 0) == 0) {
        /* The thread's queue is full: the report waits for the next one. */
        uint32_t ep = htc_nbuf_flags(buf) & HTC_NBUF_F_EP_MASK;
        __atomic_fetch_sub(&inst->Endpoints[ep].credit_msgs_inflight, 1u, __ATOMIC_RELAXED);
        htc_ctrl_buf_put(inst, buf);
        __atomic_fetch_or(&inst->state, HTC_STATE_CREDIT_REPORT_PENDING, __ATOMIC_RELAXED);
    }
}

} // namespace

int htc_send(uint32_t instance, uint32_t ep, hif_nbuf *buf)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr && buf != nullptr);
    if (ep >= inst->ep_count || ep >= HTC_EP_COUNT) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC send on unconnected ep:%d", ep);
        return -1;
    }
    htc_endpoint *e = &inst->Endpoints[ep];

    buf->data -= HTC_HDR_LEN;
    buf->len = (uint16_t)(buf->len + HTC_HDR_LEN);
    htc_nbuf_flags_set(buf, (uint8_t)(htc_nbuf_flags(buf) | HTC_NBUF_F_HDR));
    htc_nbuf_ep_set(buf, (uint8_t)ep);
    uint32_t total = buf->len - HTC_HDR_LEN;
    uint32_t nbufs = 1;
    hif_nbuf *last = buf;
    for (hif_nbuf *b = buf->next; b; b = b->next) {
        htc_nbuf_ep_set(b, (uint8_t)ep);
        total += b->len;
        nbufs++;
        last = b;
    }
    A_ASSERT(total <= e->svc->MaxSvcMsgSize);

    uint8_t *h = buf->data;
    h[0] = (uint8_t)ep;
    h[1] = 0;
    h[4] = 0;
    h[6] = 0;
    h[7] = 0;
    uint32_t trailer = 0;
    if ((inst->state & HTC_STATE_CREDIT_FLOW) && !(e->conn_flags & HTC_CONN_FLAGS_DISABLE_CREDIT_FLOW)) {
        uint32_t room = tail_room(last);
        kora_mutex_lock(&inst->mutex_b);
        if (room > 7) {
            trailer = build_trailer(inst, last->data + last->len, room);
            last->len = (uint16_t)(last->len + trailer);
        } else if ((inst->state & HTC_STATE_TRAILER_BUFS) && inst->report_mask &&
                   inst->trailer_bufs_used < inst->trailer_bufs_limit) {
            hif_nbuf *tb = htc_ctrl_buf_get(inst);
            if (tb) {
                inst->trailer_bufs_used++;
                tb->tag = 1; /* trailer buffer: no header of its own */
                tb->data -= HTC_HDR_LEN;
                tb->len = 0;
                htc_nbuf_flags_set(tb, HTC_NBUF_F_CREDIT_ONLY);
                htc_nbuf_ep_set(tb, (uint8_t)ep);
                last->next = tb;
                nbufs++;
                trailer = build_trailer(inst, tb->data, tail_room(tb));
                tb->len = (uint16_t)trailer;
            }
        }
        kora_mutex_unlock(&inst->mutex_b);
    }
    if (trailer) {
        h[4] = (uint8_t)trailer;
        total += trailer;
        h[1] |= HTC_FLAGS_RECV_TRAILER;
    }
    wr16(h + 2, total);
    htc_thread_rec *tr = htc_thread_rec_of(inst, e->thread_id);
    h[5] = (uint8_t)(__atomic_fetch_add(&tr->seq, 1u, __ATOMIC_RELAXED) & 0x3F);
    __atomic_fetch_add(&tr->pending, nbufs, __ATOMIC_RELAXED);

    int r = g_hif_ops.send ? g_hif_ops.send(inst->hif, e->ul_pipe, buf) : -1;
    if (r != 0) {
        /* Not taken: the caller keeps its buffer as it gave it. */
        __atomic_fetch_sub(&tr->pending, nbufs, __ATOMIC_RELAXED);
        buf->data += HTC_HDR_LEN;
        buf->len = (uint16_t)(buf->len - HTC_HDR_LEN - (buf == last ? trailer : 0));
        htc_nbuf_flags_set(buf, (uint8_t)(htc_nbuf_flags(buf) & ~HTC_NBUF_F_HDR));
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC send refused, ep:%d, pipe:%d, status:%d", ep, e->ul_pipe, r);
    }
    return r;
}

void htc_credit_report_send(htc_instance *inst, uint32_t ep)
{
    A_ASSERT(inst != nullptr && ep <= HTC_EP_COUNT);
    kora_mutex_lock(&inst->mutex_b);
    bool due = false;
    uint32_t report_ep = ep;
    if (ep < HTC_EP_COUNT) {
        htc_endpoint *e = &inst->Endpoints[ep];
        uint32_t credits = __atomic_load_n(&e->credits_to_report, __ATOMIC_RELAXED);
        if (e->early_report && credits >= e->early_report) {
            due = true;
        } else if (e->defer_thresh && e->defer_thresh > credits) {
            due = false;
        } else if (__atomic_load_n(&e->credit_msgs_inflight, __ATOMIC_RELAXED) < inst->credit_msgs_limit) {
            due = true;
        } else {
            __atomic_fetch_or(&inst->state, HTC_STATE_CREDIT_REPORT_PENDING, __ATOMIC_RELAXED);
        }
    } else {
        uint32_t both = __atomic_load_n(&inst->need_credit_mask, __ATOMIC_RELAXED) &
                        __atomic_load_n(&inst->report_mask, __ATOMIC_RELAXED);
        if (both) {
            due = true;
            report_ep = (uint32_t)__builtin_ctz(both);
        }
    }
    hif_nbuf *buf = nullptr;
    if (due) {
        buf = htc_ctrl_buf_get(inst);
        if (buf == nullptr) {
            __atomic_fetch_or(&inst->state, HTC_STATE_CREDIT_REPORT_PENDING, __ATOMIC_RELAXED);
        } else {
            __atomic_fetch_add(&inst->Endpoints[report_ep].credit_msgs_inflight, 1u, __ATOMIC_RELAXED);
            htc_nbuf_flags_set(buf, (uint8_t)(HTC_NBUF_F_CREDIT_ONLY | report_ep));
            buf->len = 0;
            htc_nbuf_send_flags_set(buf, HTC_NBUF_SEND_CTRL_IN_SUSPEND);
        }
    }
    kora_mutex_unlock(&inst->mutex_b);
    if (buf)
        credit_only_send(inst, buf);
}

void htc_send_done(hif_nbuf *list, void *instance)
{
    auto *inst = static_cast<htc_instance *>(instance);
    if (inst == nullptr)
        return;
    bool suspend_done = false;
    while (list) {
        /* Detach one run of buffers of the same endpoint. */
        uint32_t ep = htc_nbuf_ep(list);
        hif_nbuf *run = list;
        hif_nbuf *tail = list;
        while (tail->next && htc_nbuf_ep(tail->next) == ep)
            tail = tail->next;
        list = tail->next;
        tail->next = nullptr;
        if (ep >= HTC_EP_COUNT || ep >= inst->ep_count) {
            WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC send done for unknown ep:%d", ep);
            continue;
        }
        htc_endpoint *e = &inst->Endpoints[ep];
        htc_thread_rec *tr = htc_thread_rec_of(inst, e->thread_id);
        for (hif_nbuf *b = run; b; b = b->next) {
            __atomic_fetch_sub(&tr->pending, 1u, __ATOMIC_RELAXED);
            uint8_t f = htc_nbuf_flags(b);
            if (f & HTC_NBUF_F_HDR) {
                uint32_t hdr = HTC_HDR_LEN + b->data[4];
                b->len = (uint16_t)(b->len > hdr ? b->len - hdr : 0);
                b->data += HTC_HDR_LEN;
                htc_nbuf_flags_set(b, (uint8_t)(f & ~HTC_NBUF_F_HDR));
                if (ep == HTC_EP_CONTROL && !(f & HTC_NBUF_F_CREDIT_ONLY) && b->len >= 2 &&
                    (b->data[0] | b->data[1] << 8) == HTC_MSG_SEND_SUSPEND_COMPLETE)
                    suspend_done = true;
            }
        }
        if (ep == HTC_EP_CONTROL) {
            inst->ctrl_svc.send_done(ep, run);
        } else {
            htc_service *s = e->svc;
            if (s->context && s->send_done_ctx)
                s->send_done_ctx(s, ep, run);
            else if (!s->context && s->send_done)
                s->send_done(ep, run);
        }
    }
    if (suspend_done)
        inst->suspend_flags |= 0x4u;
    if (__atomic_fetch_and(&inst->state, ~HTC_STATE_CREDIT_REPORT_PENDING, __ATOMIC_RELAXED) &
        HTC_STATE_CREDIT_REPORT_PENDING)
        htc_credit_report_send(inst, HTC_EP_COUNT);
    if (inst->send_suspend_state == HTC_SUSPEND_STATE_REQUESTED) {
        inst->send_suspend_state = HTC_SUSPEND_STATE_SUSPENDED;
        htc_ctrl_msg_send(inst, HTC_MSG_SEND_SUSPEND_COMPLETE, 1);
    }
}

void htc_send_suspend(uint32_t instance, uint32_t enable, uint32_t flag)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr);
    /* Trace records carry the suspend generation. */
    wlan_dbg_trace_suspend(enable);
    if (enable) {
        if (flag)
            inst->suspend_flags |= 0x2u;
        else
            inst->suspend_flags &= ~0x2u;
        if (__atomic_load_n(&inst->need_credit_mask, __ATOMIC_RELAXED) == 0 && htc_pending_total(instance) == 0) {
            inst->send_suspend_state = HTC_SUSPEND_STATE_SUSPENDED;
            htc_ctrl_msg_send(inst, HTC_MSG_SEND_SUSPEND_COMPLETE, 1);
        } else {
            inst->send_suspend_state = HTC_SUSPEND_STATE_REQUESTED;
        }
    } else {
        inst->send_suspend_state = HTC_SUSPEND_STATE_RUNNING;
        inst->suspend_flags &= ~0x6u;
    }
}

void htc_credit_only_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    (void)p3;
    auto *buf = reinterpret_cast<hif_nbuf *>((uintptr_t)p2);
    htc_instance *inst = htc_inst((uint32_t)p1);
    if (inst == nullptr || buf == nullptr)
        return;
    htc_send((uint32_t)p1, HTC_EP_CONTROL, buf);
}

void htc_ctrl_send_msg(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    htc_instance *inst = htc_inst((uint32_t)p1);
    if (inst == nullptr)
        return;
    htc_ctrl_msg_send(inst, (uint16_t)p2, (uint16_t)p3);
}
