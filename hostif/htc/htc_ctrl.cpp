/*
 * HTC control endpoint: the host's connect requests and its set-up
 * complete, and the control messages the firmware sends.
 *
 * Runs on the owner thread of endpoint 0's downstream pipe ("WLAN_HIF").
 * Every control message is host input: an unknown id, a short connect, a
 * meta length beyond the message or above 128, or a set-up complete that
 * asks for more buffers than are held is counted, logged and survived,
 * never asserted.  The control buffer always goes back: reposted before
 * set-up completes, returned with its credit after.  Locking: the control
 * pool and the held list under mutex A.
 */
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_local.h"

#include <cstring>

#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif_ce.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"

namespace {

using le::rd16;
using le::wr16;

/* Hands n held buffers (or what there is) to each endpoint that asked for
 * receive buffers; endpoints that asked none are started. */
void release_held(htc_instance *inst)
{
    const uint32_t num = htc_inst_num(inst);
    for (uint32_t ep = 1; ep < inst->ep_count && ep < HTC_EP_COUNT; ep++) {
        htc_endpoint *e = &inst->Endpoints[ep];
        if (e->svc == nullptr)
            continue;
        uint32_t n = (e->conn_flags & HTC_CONN_FLAGS_RECV_ALLOC_MASK) >> HTC_CONN_FLAGS_RECV_ALLOC_SHIFT;
        if (n == 0) {
            if (e->svc->ep_start)
                e->svc->ep_start(ep);
            continue;
        }
        kora_mutex_lock(&inst->mutex_a);
        hif_nbuf *head = inst->held_head;
        hif_nbuf *tail = nullptr;
        uint32_t got = 0;
        for (hif_nbuf *b = head; b && got < n; b = b->next) {
            tail = b;
            got++;
        }
        if (tail) {
            inst->held_head = tail->next;
            if (inst->held_head == nullptr)
                inst->held_tail = nullptr;
            tail->next = nullptr;
        } else {
            head = nullptr;
        }
        inst->held_count -= got;
        kora_mutex_unlock(&inst->mutex_a);
        if (got < n)
            WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC ep:%d asked for %d receive buffers, %d held", ep, n, got);
        if (head)
            htc_return_buffers(num, ep, head);
    }
}

/* Set-up complete; true when the message's buffer was kept (held). */
bool setup_complete(htc_instance *inst, const hif_nbuf *buf)
{
    if (inst->state & HTC_STATE_SETUP_COMPLETE) {
        cmnos_error_trace_record();
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_INFO, "HTC set-up complete again, count:%d", inst->setup_complete_cnt);
        inst->setup_complete_cnt++;
        return false;
    }
    const uint8_t flags = buf->len > 4 ? buf->data[4] : 0;
    __atomic_fetch_or(&inst->state, HTC_STATE_SETUP_COMPLETE, __ATOMIC_RELAXED);
    inst->setup_complete_cnt++;
    release_held(inst);
    if (!(flags & HTC_SETUP_COMPLETE_FLAGS_DISABLE_TX_CREDIT_FLOW))
        __atomic_fetch_or(&inst->state, HTC_STATE_CREDIT_FLOW, __ATOMIC_RELAXED);
    for (uint32_t ep = 1; ep < inst->ep_count && ep < HTC_EP_COUNT; ep++) {
        htc_service *s = inst->Endpoints[ep].svc;
        if (s && s->setup_notify)
            s->setup_notify(ep);
    }
    if (inst->setup_cb)
        inst->setup_cb();
    if (inst->setup_cb2)
        inst->setup_cb2(inst->setup_arg);
    return true;
}

/* Answers a connect request (payload at req, req_len bytes, at least 8). */
void connect(htc_instance *inst, const uint8_t *req, uint32_t req_len)
{
    const uint16_t svc_id = rd16(req + 2);
    const uint16_t conn_flags = rd16(req + 4);
    const uint32_t meta_len = req[6];
    if (meta_len > HTC_SERVICE_META_DATA_MAX_LENGTH || meta_len > req_len - 8) {
        inst->proto_err_cnt++;
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC connect meta too long, svc:0x%x, meta:%d, msg:%d", svc_id,
                 meta_len, req_len);
        return;
    }
    hif_nbuf *rb = htc_ctrl_buf_get(inst);
    if (rb == nullptr) {
        /* The host sent more control messages than it has credits for
         * responses: it gets none for this one. */
        inst->no_ctrl_buf_cnt++;
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC no control buffer for connect, svc:0x%x", svc_id);
        return;
    }
    uint8_t *r = rb->data;
    memset(r, 0, 12);
    wr16(r, HTC_MSG_CONNECT_SERVICE_RESPONSE_ID);
    wr16(r + 2, svc_id);
    uint32_t status = HTC_SERVICE_NOT_FOUND;
    uint32_t out_meta = 0;
    htc_service *found = nullptr;
    int ul = -1, dl = -1;
    for (htc_service *s = inst->svc_list; s; s = s->next) {
        if (inst->ep_count >= HTC_EP_COUNT) {
            status = HTC_SERVICE_NO_RESOURCES;
            break;
        }
        if (s->service_id != svc_id)
            continue;
        ul = htc_pipe_lookup(svc_id, GENPIPE_DIR_UP);
        dl = htc_pipe_lookup(svc_id, GENPIPE_DIR_DOWN);
        /* A service may only send (the WMI diagnostic and debug services
         * have no downstream pipe); one without an upstream pipe cannot
         * even answer. */
        if (ul < 0) {
            WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC service has no pipes, svc:0x%x, up:%d, down:%d", svc_id, ul,
                     dl);
            break;
        }
        status = HTC_SERVICE_SUCCESS;
        if (s->connect) {
            out_meta = HTC_CONNECT_RESP_META_MAX;
            uint32_t st = s->connect(s, inst->ep_count, meta_len ? req + 8 : nullptr, meta_len, r + 12, &out_meta);
            if (st != 0)
                status = st;
        }
        found = s;
        break;
    }
    if (status != HTC_SERVICE_SUCCESS)
        out_meta = 0;
    /* The response must fit the control buffer (108 bytes of meta) and the
     * control endpoint's largest message, which the send checks. */
    uint32_t meta_cap = HTC_CONNECT_RESP_META_MAX;
    if (inst->ctrl_svc.MaxSvcMsgSize - 12u < meta_cap)
        meta_cap = inst->ctrl_svc.MaxSvcMsgSize - 12u;
    if (out_meta > meta_cap) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC connect response meta capped, svc:0x%x, meta:%d", svc_id,
                 out_meta);
        out_meta = meta_cap;
    }
    r[4] = (uint8_t)status;
    if (status == HTC_SERVICE_SUCCESS && found) {
        const uint32_t ep = inst->ep_count;
        htc_endpoint *e = &inst->Endpoints[ep];
        r[5] = (uint8_t)ep;
        wr16(r + 6, found->MaxSvcMsgSize);
        r[8] = (uint8_t)out_meta;
        e->svc = found;
        e->Eid = (uint8_t)ep;
        e->conn_flags = conn_flags;
        e->early_report = 4;
        found->flags |= HTC_SVC_F_CONNECTED;
        e->ul_pipe = (uint8_t)ul;
        e->dl_pipe = dl < 0 ? (uint8_t)0xFF : (uint8_t)dl;
        e->thread_id = inst->pipe_owner ? inst->pipe_owner((uint32_t)ul) : HIF_CE_NO_THREAD;
        inst->ep_count = ep + 1;
    }
    rb->len = (uint16_t)(12 + out_meta);
    htc_send(htc_inst_num(inst), HTC_EP_CONTROL, rb);
}

} // namespace

void htc_ctrl_recv(htc_instance *inst, hif_nbuf *buf)
{
    bool kept = false;
    const uint32_t id = buf->len >= 2 ? rd16(buf->data) : 0xFFFFu;
    if (id == HTC_MSG_SETUP_COMPLETE_ID) {
        kept = setup_complete(inst, buf);
    } else if (id == HTC_MSG_CONNECT_SERVICE_ID && buf->len >= 8) {
        connect(inst, buf->data, buf->len);
    } else {
        inst->proto_err_cnt++;
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC bad control message, id:%d, len:%d", id, buf->len);
    }
    buf->next = nullptr;
    if (kept) {
        htc_recv_buf_restore(inst, buf);
        kora_mutex_lock(&inst->mutex_a);
        htc_nbuf_flags_set(buf, (uint8_t)(htc_nbuf_flags(buf) | HTC_NBUF_F_HELD));
        if (inst->held_tail)
            inst->held_tail->next = buf;
        else
            inst->held_head = buf;
        inst->held_tail = buf;
        inst->held_count++;
        kora_mutex_unlock(&inst->mutex_a);
        return;
    }
    htc_recv_buf_restore(inst, buf);
    if (inst->state & HTC_STATE_SETUP_COMPLETE)
        htc_return_buffers(htc_inst_num(inst), HTC_EP_CONTROL, buf);
    else
        htc_recv_post(inst, inst->Endpoints[HTC_EP_CONTROL].dl_pipe, buf);
}

void htc_ctrl_send_done(htc_instance *inst, hif_nbuf *buf)
{
    if (!htc_is_ctrl_buf(inst, buf)) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC control send done of a foreign buffer");
        return;
    }
    const uint8_t f = htc_nbuf_flags(buf);
    if (f & HTC_NBUF_F_CREDIT_ONLY) {
        htc_trace(inst, HTC_TRACE_CREDIT_ONLY_DONE, f & HTC_NBUF_F_EP_MASK);
        if (buf->tag == 1) {
            /* A trailer buffer (never the head of a message). */
            inst->trailer_bufs_used--;
            buf->data += HTC_HDR_LEN;
        } else {
            uint32_t *inflight = &inst->Endpoints[f & HTC_NBUF_F_EP_MASK].credit_msgs_inflight;
            if (__atomic_load_n(inflight, __ATOMIC_RELAXED) > 0)
                __atomic_fetch_sub(inflight, 1u, __ATOMIC_RELAXED);
        }
    }
    htc_ctrl_buf_put(inst, buf);
}

int htc_ctrl_msg_send(htc_instance *inst, uint16_t id, uint16_t flags)
{
    if (!htc_on_ctrl_thread(inst)) {
        cmnos_thread_blk *t = cmnos_thread_get_by_id(inst->Endpoints[HTC_EP_CONTROL].thread_id);
        if (cmnos_thread_msg_send(t, HTC_MSG_CTRL_SEND, 0, htc_inst_num(inst), id, flags))
            return 0;
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC control message not posted, id:%d", id);
        return -1;
    }
    hif_nbuf *b = htc_ctrl_buf_get(inst);
    if (b == nullptr) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC no control buffer for message id:%d", id);
        return -1;
    }
    wr16(b->data, id);
    wr16(b->data + 2, flags);
    b->len = 4;
    if (id == HTC_MSG_SEND_SUSPEND_COMPLETE)
        htc_nbuf_send_flags_set(b, HTC_NBUF_SEND_CTRL_IN_SUSPEND);
    return htc_send(htc_inst_num(inst), HTC_EP_CONTROL, b);
}
