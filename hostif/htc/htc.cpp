/*
 * HTC instance: creation, the instance table, the service list, the
 * control buffer pool and the trace ring.
 *
 * The WLAN main init calls htc_init once; services register their records
 * before the host connects them (htc_start.cpp starts reception).  The HIF
 * is reached through g_hif_ops only.  Nothing here reads host input.  The
 * instance table is written at init and reset only, on one thread, so it
 * takes no lock; the pool and the trace ring are under mutex A.
 */
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_local.h"
#include "hostif/htc/htc_testing.h"

#include <cstring>

#include "hostif/hif/hif_ce.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_recv_recovery.h"

namespace {

htc_instance *g_htc_instances[HTC_MAX_INSTANCES];
/* The HIF keeps a pointer to the callbacks record it is given. */
hif_callbacks g_htc_hif_cb[HTC_MAX_INSTANCES];

/* The control service's handlers take the endpoint id only; the instance
 * is the one instance this system has. */
void htc_ctrl_svc_recv(uint32_t ep, hif_nbuf *buf)
{
    (void)ep;
    htc_ctrl_recv(g_htc_instances[0], buf);
}

void htc_ctrl_svc_send_done(uint32_t ep, hif_nbuf *list)
{
    (void)ep;
    while (list) {
        hif_nbuf *next = list->next;
        list->next = nullptr;
        htc_ctrl_send_done(g_htc_instances[0], list);
        list = next;
    }
}

} // namespace

void htc_nbuf_init(hif_nbuf *b, uint8_t *store, uint16_t size, uint16_t offset)
{
    b->next = nullptr;
    b->data = store + offset;
    b->len = 0;
    b->rsvd0 = 0;
    b->w12 = offset;
    /* The descriptor keeps 12 bits of size; buf_end bounds larger ones. */
    b->w14 = (uint16_t)((size > 0xFFF ? 0xFFF : size) << 4);
    b->tag = 0;
    b->buf_end = store + size;
    b->rsvd1 = 0;
}

htc_instance *htc_inst(uint32_t instance)
{
    return instance < HTC_MAX_INSTANCES ? g_htc_instances[instance] : nullptr;
}

uint32_t htc_inst_num(const htc_instance *inst)
{
    for (uint32_t i = 0; i < HTC_MAX_INSTANCES; i++)
        if (g_htc_instances[i] == inst)
            return i;
    return 0;
}

htc_instance *htc_instance_get(uint32_t instance) { return htc_inst(instance); }

htc_thread_rec *htc_thread_rec_of(htc_instance *inst, uint32_t thread_id)
{
    return thread_id < HTC_THREAD_RECS ? &inst->threads[thread_id] : &inst->other_threads;
}

bool htc_on_ctrl_thread(const htc_instance *inst)
{
    uint32_t t = inst->Endpoints[HTC_EP_CONTROL].thread_id;
    if (t >= HIF_CE_NO_THREAD || cmnos_thread_get_current_id() == t)
        return true;
    /* A pipe owner that was never started has nobody to post to. */
    return cmnos_thread_get_by_id(t) == nullptr;
}

hif_nbuf *htc_ctrl_buf_get(htc_instance *inst)
{
    kora_mutex_lock(&inst->mutex_a);
    hif_nbuf *b = inst->ctrl_free;
    if (b) {
        inst->ctrl_free = b->next;
        b->next = nullptr;
    }
    kora_mutex_unlock(&inst->mutex_a);
    if (b) {
        uint32_t i = (uint32_t)(b - inst->ctrl_bufs);
        htc_nbuf_init(b, inst->ctrl_store + i * HTC_CTRL_BUF_BYTES, HTC_CTRL_BUF_BYTES, HTC_CTRL_HEADROOM);
    }
    return b;
}

bool htc_is_ctrl_buf(const htc_instance *inst, const hif_nbuf *buf)
{
    return buf >= inst->ctrl_bufs && buf < inst->ctrl_bufs + HTC_CTRL_BUF_COUNT;
}

void htc_ctrl_buf_put(htc_instance *inst, hif_nbuf *buf)
{
    A_ASSERT(htc_is_ctrl_buf(inst, buf));
    htc_nbuf_flags_set(buf, 0);
    htc_nbuf_send_flags_set(buf, 0);
    kora_mutex_lock(&inst->mutex_a);
    buf->next = inst->ctrl_free;
    inst->ctrl_free = buf;
    kora_mutex_unlock(&inst->mutex_a);
}

void htc_trace(htc_instance *inst, uint32_t kind, uint32_t ep)
{
    kora_mutex_lock(&inst->mutex_a);
    htc_trace_rec *r = &inst->trace[inst->trace_idx];
    inst->trace_idx = (inst->trace_idx + 1) % HTC_TRACE_RECS;
    r->time = cmnos_time_us();
    r->kind = (uint8_t)kind;
    r->ep = (uint8_t)ep;
    r->outstanding = (uint8_t)inst->Endpoints[ep].rx_outstanding;
    r->credits = (uint8_t)__atomic_load_n(&inst->Endpoints[ep].credits_to_report, __ATOMIC_RELAXED);
    r->pad = 0;
    kora_mutex_unlock(&inst->mutex_a);
}

int htc_pipe_lookup(uint32_t service_id, uint32_t dir)
{
    return g_hif_ops.lookup ? g_hif_ops.lookup(service_id, dir) : -1;
}

int htc_init(uint32_t instance, htc_setup_cb_fn setup_cb, uint32_t rx_buf_size, htc_setup_cb2_fn setup_cb2,
             void *arg)
{
    A_ASSERT(instance < HTC_MAX_INSTANCES);
    /* A later WLAN start begins the instance anew in the same memory: the
     * arena never frees, and nothing of the last start is still in flight
     * (its engines were torn down).  Services register again. */
    auto *inst = g_htc_instances[instance];
    uint8_t *ctrl_store = inst != nullptr ? inst->ctrl_store : nullptr;
    if (inst == nullptr)
        inst = static_cast<htc_instance *>(cmnos_allocram_soc_arena(sizeof(htc_instance)));
    memset(inst, 0, sizeof(*inst));
    kora_mutex_init(&inst->mutex_a);
    kora_mutex_init(&inst->mutex_b);

    htc_service *cs = &inst->ctrl_svc;
    cs->service_id = HTC_CTRL_SVC_ID;
    cs->MaxSvcMsgSize = HTC_CTRL_MAX_MSG;
    cs->recv = htc_ctrl_svc_recv;
    cs->send_done = htc_ctrl_svc_send_done;
    cs->flags = HTC_SVC_F_CONNECTED;
    htc_endpoint *e0 = &inst->Endpoints[HTC_EP_CONTROL];
    e0->svc = cs;
    e0->Eid = HTC_EP_CONTROL;
    e0->early_report = 4;
    e0->ul_pipe = e0->dl_pipe = 0xFF;
    e0->thread_id = HIF_CE_NO_THREAD;
    inst->ep_count = 1;
    inst->setup_cb = setup_cb;
    inst->setup_cb2 = setup_cb2;
    inst->setup_arg = arg;
    inst->rx_buf_size = (uint16_t)rx_buf_size;
    inst->trailer_bufs_limit = 3;
    inst->credit_msgs_limit = 3;

    /* Control buffers go to DMA: they come from the soc arena. */
    if (ctrl_store == nullptr)
        ctrl_store = static_cast<uint8_t *>(
            cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, HTC_CTRL_BUF_COUNT * HTC_CTRL_BUF_BYTES, 64));
    inst->ctrl_store = ctrl_store;
    inst->ctrl_free = nullptr;
    for (uint32_t i = HTC_CTRL_BUF_COUNT; i-- > 0;) {
        htc_nbuf_init(&inst->ctrl_bufs[i], inst->ctrl_store + i * HTC_CTRL_BUF_BYTES, HTC_CTRL_BUF_BYTES,
                      HTC_CTRL_HEADROOM);
        inst->ctrl_bufs[i].next = inst->ctrl_free;
        inst->ctrl_free = &inst->ctrl_bufs[i];
    }

    inst->suspend_flags &= ~7u;
    g_htc_instances[instance] = inst;
    /* The MAC's receive recovery reports the messages still waiting. */
    whal_recv_wmi_pending_fn_set(htc_pending_total);
    /* Without the copy-engine host interface (another platform mode) the
     * instance exists but nothing reaches the host. */
    if (g_hif_ops.init == nullptr || g_hif_ops.callbacks_register == nullptr) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC without a host interface, instance:%d", instance);
        return -1;
    }
    inst->hif = g_hif_ops.init();
    g_htc_hif_cb[instance] = {htc_send_done, HifLayerRecvCallback, inst};
    g_hif_ops.callbacks_register(inst->hif, &g_htc_hif_cb[instance]);
    return 0;
}

void htc_service_register(uint32_t instance, htc_service *svc)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr && svc != nullptr);
    /* Kept in registration order: set-up notifications follow it. */
    htc_service **pp = &inst->svc_list;
    while (*pp) {
        if (*pp == svc)
            return;
        pp = &(*pp)->next;
    }
    svc->next = nullptr;
    svc->flags &= (uint16_t)~HTC_SVC_F_CONNECTED;
    *pp = svc;
}

uint32_t htc_pending_total(uint32_t instance)
{
    htc_instance *inst = htc_inst(instance);
    if (inst == nullptr)
        return 0;
    uint32_t n = __atomic_load_n(&inst->other_threads.pending, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < HTC_THREAD_RECS; i++)
        n += __atomic_load_n(&inst->threads[i].pending, __ATOMIC_RELAXED);
    return n;
}

int htc_service_ep(uint32_t instance, uint32_t service_id)
{
    htc_instance *inst = htc_inst(instance);
    if (inst == nullptr)
        return -1;
    for (uint32_t ep = 1; ep < inst->ep_count && ep < HTC_EP_COUNT; ep++)
        if (inst->Endpoints[ep].svc && inst->Endpoints[ep].svc->service_id == service_id)
            return (int)ep;
    return -1;
}

void htc_reset(void)
{
    for (uint32_t i = 0; i < HTC_MAX_INSTANCES; i++)
        g_htc_instances[i] = nullptr;
    htc_ctrl_rx_bufs_forget();
}
