/*
 * HTC start of reception: pipe set-up of the control service and of every
 * registered service, and the control endpoint's receive buffers.
 *
 * htc_rx_start runs once, on the WLAN main init's thread after the WLAN
 * threads exist (pipe set-up takes their signal objects); nothing of the
 * host is read yet.  It must not run twice: the buffers it posts are never
 * taken back.  No lock: nothing else touches endpoint 0 before the host
 * can send.  It is also what ties HTC to the copy-engine HIF's pipe-owner
 * table, so that an image part without HTC's start links without the HIF.
 */
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_local.h"

#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif_ce.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

namespace {

uint32_t round64(uint32_t v) { return (v + 63u) & ~63u; }

} // namespace


/* The control receive buffers, kept across WLAN starts. */
static hif_nbuf *g_ctrl_rx_descs;
static uint8_t *g_ctrl_rx_stores;
static uint32_t g_ctrl_rx_bytes;

void htc_ctrl_rx_bufs_forget(void)
{
    g_ctrl_rx_descs = nullptr;
    g_ctrl_rx_stores = nullptr;
    g_ctrl_rx_bytes = 0;
}

void htc_service_pipes_init(uint32_t instance, uint32_t service_id)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr);
    if (g_hif_ops.pipe_setup == nullptr)
        return;
    int ul = htc_pipe_lookup(service_id, GENPIPE_DIR_UP);
    int dl = htc_pipe_lookup(service_id, GENPIPE_DIR_DOWN);
    if (ul >= 0)
        g_hif_ops.pipe_setup(inst->hif, (uint32_t)ul, HIF_CE_DIR_SEND);
    if (dl < 0)
        return;
    /* A service whose receive buffers hold less than the pipe's largest
     * message bounds the pipe to what they hold. */
    for (const htc_service *s = inst->svc_list; s != nullptr; s = s->next)
        if (s->service_id == service_id && s->rx_room != 0 && g_hif_ops.pipe_rx_limit != nullptr)
            g_hif_ops.pipe_rx_limit(inst->hif, (uint32_t)dl, s->rx_room);
    g_hif_ops.pipe_setup(inst->hif, (uint32_t)dl, HIF_CE_DIR_RECV);
}

void htc_rx_start(uint32_t instance)
{
    htc_instance *inst = htc_inst(instance);
    A_ASSERT(inst != nullptr);
    htc_service_pipes_init(instance, HTC_CTRL_SVC_ID);
    for (htc_service *s = inst->svc_list; s; s = s->next)
        htc_service_pipes_init(instance, s->service_id);

    htc_endpoint *e0 = &inst->Endpoints[HTC_EP_CONTROL];
    int ul = htc_pipe_lookup(HTC_CTRL_SVC_ID, GENPIPE_DIR_UP);
    int dl = htc_pipe_lookup(HTC_CTRL_SVC_ID, GENPIPE_DIR_DOWN);
    if (ul < 0 || dl < 0) {
        WLAN_LOG(HTC_LOG_MODULE, HTC_LOG_ERR, "HTC control service has no pipes, up:%d, down:%d", ul, dl);
        return;
    }
    e0->ul_pipe = (uint8_t)ul;
    e0->dl_pipe = (uint8_t)dl;
    inst->pipe_owner = hif_ce_pipe_owner;
    e0->thread_id = hif_ce_pipe_owner((uint32_t)ul);

    /* The HIF posts data 64-aligned and needs the pipe's largest message
     * rounded up to 64 behind it. */
    uint32_t max = inst->rx_buf_size;
    if (g_hif_ops.pipe_max_msg && g_hif_ops.pipe_max_msg((uint32_t)dl) > max)
        max = g_hif_ops.pipe_max_msg((uint32_t)dl);
    const uint32_t bytes = round64(max) + 64;
    /* Taken once for the life of the image (the arena never frees); a
     * later WLAN start posts the same buffers again. */
    hif_nbuf *&descs = g_ctrl_rx_descs;
    uint8_t *&stores = g_ctrl_rx_stores;
    uint32_t &stores_bytes = g_ctrl_rx_bytes;
    if (descs == nullptr || stores_bytes != bytes) {
        descs = static_cast<hif_nbuf *>(cmnos_allocram_soc_arena(HTC_CTRL_RX_BUFS * sizeof(hif_nbuf)));
        stores = static_cast<uint8_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, HTC_CTRL_RX_BUFS * bytes, 64));
        stores_bytes = bytes;
    }
    for (uint32_t i = 0; i < HTC_CTRL_RX_BUFS; i++) {
        hif_nbuf *b = &descs[i];
        uint8_t *store = stores + i * bytes;
        htc_nbuf_init(b, store, (uint16_t)(bytes > 0xFFFF ? 0xFFFF : bytes), 0);
        b->buf_end = store + bytes;
        b->len = inst->rx_buf_size;
        htc_recv_post(inst, (uint32_t)dl, b);
    }
}

