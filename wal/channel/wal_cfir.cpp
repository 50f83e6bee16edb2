/*
 * Channel-response capture requests.  See wal_cfir.h.
 */
#include "wal/wal_cfir.h"

#include <cstring>

#include "chips/int/phy.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/log/wlan_log.h"
#include "wal/pcss_ring_feeder.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "whal/whal_cfir.h"

#define WAL_CFIR_LOG_MODULE 5u
#define WAL_CFIR_LOG_INFO 3u

namespace {

wal_cfir_pdev g_cfir[WAL_SOC_MAX_PDEVS];

uint32_t ptr_word(const void *p) { return (uint32_t)(uintptr_t)p; }

/* The MAC's request byte: bit 3 the 11b CIR, bit 4 the RCC capture. */
uint8_t whal_request_of(uint32_t cfg)
{
    uint8_t r = (uint8_t)(cfg & (WAL_CFIR_RTT | WAL_CFIR_CFR | WAL_CFIR_CIR));
    if (cfg & WAL_CFIR_11B_CIR)
        r |= 0x08u;
    if (cfg & WAL_CFIR_RCC)
        r |= 0x10u;
    return r;
}

void program(wal_pdev *pdev, const wal_cfir_pdev *c)
{
    if (pdev->whal != nullptr)
        whal_cfir_configure(pdev->whal, whal_request_of(c->slot[c->work]));
}

}  // namespace

wal_cfir_pdev *wal_cfir_pdev_get(const wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_SOC_MAX_PDEVS)
        return nullptr;
    return &g_cfir[pdev->mac_id];
}

void wal_cfir_pdev_reset(const wal_pdev *pdev)
{
    if (wal_cfir_pdev *c = wal_cfir_pdev_get(pdev))
        memset(c, 0, sizeof(*c));
}

void wal_cfir_req_register(wal_pdev *pdev, wal_cfir_req *req)
{
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    if (c == nullptr || req == nullptr)
        return;
    req->mark = (uint8_t)(pdev->mac_id + 1u);
    req->next = c->head;
    c->head = req;
    c->resolve = wal_cfir_resolve;
    if (req->cfg != 0)
        (void)wal_cfir_recompute(pdev);
}

void wal_cfir_req_unregister(wal_cfir_req *req)
{
    if (req == nullptr)
        return;
    if (req->mark == 0) {
        WLAN_LOG(WAL_CFIR_LOG_MODULE,
                 WAL_CFIR_LOG_INFO,
                 "wal_cfir_req_unregister: req %p already unregistered",
                 ptr_word(req));
        return;
    }
    const uint32_t idx = req->mark - 1u;
    wal_soc *soc = wal_soc_get();
    wal_pdev *pdev = (soc != nullptr && idx < WAL_SOC_MAX_PDEVS) ? soc->pdevs[idx] : nullptr;
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    req->mark = 0;
    if (c == nullptr)
        return;
    for (wal_cfir_req **p = &c->head; *p != nullptr; p = &(*p)->next) {
        if (*p == req) {
            *p = req->next;
            break;
        }
    }
    req->next = nullptr;
    (void)wal_cfir_recompute(pdev);
}

int32_t wal_cfir_recompute(wal_pdev *pdev)
{
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    if (c == nullptr)
        return WAL_CFIR_NO_MODULE;
    uint32_t merged = 0;
    for (const wal_cfir_req *r = c->head; r != nullptr; r = r->next)
        if (r->mark != 0)
            merged |= r->cfg;
    c->slot[c->work] = merged;
    const int32_t res = wal_cfir_apply(pdev);
    if (res == WAL_CFIR_APPLIED_PREPARED || res == WAL_CFIR_WAITING)
        return res;
    return wal_cfir_resolve(pdev, res);
}

int32_t wal_cfir_apply(wal_pdev *pdev)
{
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    direct_dma_wmi *m = wal_cfir_get_ddma_ctx(pdev);
    if (c == nullptr || m == nullptr)
        return WAL_CFIR_NO_MODULE;
    const uint32_t w = c->slot[c->work] & 0xFFu;
    const uint32_t p = c->slot[c->work ^ 1u] & 0xFFu;
    if (w & WAL_CFIR_DMA_BITS) {
        c->dma_state |= WAL_CFIR_DMA_WANTED;
        if (w & WAL_CFIR_11B_CIR)
            c->dma_state |= WAL_CFIR_DMA_11B;
        if (c->dma_state & WAL_CFIR_DMA_PREPARED) {
            wal_cfir_apply_cb(pdev, 0);
            return WAL_CFIR_APPLIED_PREPARED;
        }
        if (direct_dma_module_start(m) != 0)
            WLAN_LOG(WAL_CFIR_LOG_MODULE, WAL_CFIR_LOG_INFO, "pdev_id = %d: DMA is not attached", pdev->mac_id);
        c->dma_state |= WAL_CFIR_DMA_PREPARED;
        dma_prepare(m->ring, wal_cfir_apply_cb, pdev);
        return WAL_CFIR_WAITING;
    }
    program(pdev, c);
    if (p & WAL_CFIR_DMA_BITS) {
        direct_dma_ring_stop(m->ring);
        direct_dma_module_arm_timer(m);
        c->dma_state &= (uint8_t) ~(WAL_CFIR_DMA_WANTED | WAL_CFIR_DMA_11B | WAL_CFIR_DMA_PREPARED);
    }
    return WAL_CFIR_APPLIED;
}

namespace {

/* The CFR ring's capture interrupt raises "WLAN RT0" bit 22 (the thread
 * table binds it) once the interrupt controller takes it: registered once
 * with each controller, by the first ring prepared for captures. */
void capture_intr_on()
{
    static const void *registered_with = nullptr;
    const void *ctrl = cmnos_intr_ctrl_handle_get();
    if (ctrl == nullptr)
        return;
    if (ctrl != registered_with && cmnos_intr_attach(PHY_PCSS_CFR_IRQ, nullptr) == 0)
        registered_with = ctrl;
    (void)cmnos_intr_enable(PHY_PCSS_CFR_IRQ);
}

}  // namespace

void wal_cfir_apply_cb(void *arg, int status)
{
    wal_pdev *pdev = static_cast<wal_pdev *>(arg);
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    if (c == nullptr)
        return;
    if (status == 0) {
        capture_intr_on();
        program(pdev, c);
    } else {
        /* the ring was not prepared: the next wish asks for it again */
        c->dma_state &= (uint8_t)~WAL_CFIR_DMA_PREPARED;
    }
    if (c->resolve != nullptr)
        (void)c->resolve(pdev, status);
}

int32_t wal_cfir_resolve(wal_pdev *pdev, int32_t status)
{
    wal_cfir_pdev *c = wal_cfir_pdev_get(pdev);
    if (c == nullptr)
        return status;
    const uint32_t old = c->slot[c->work ^ 1u];
    const uint32_t want = c->slot[c->work];
    WLAN_LOG(WAL_CFIR_LOG_MODULE,
             WAL_CFIR_LOG_INFO,
             "wal_cfir_resolve: pdev %d cfg 0x%08x => 0x%08x status %d",
             pdev->mac_id,
             old,
             want,
             (uint32_t)status);
    uint32_t applied = old;
    uint32_t changed = 0;
    if (status == 0) {
        applied = want;
        changed = old ^ applied;
        c->work ^= 1u;
    }
    int32_t res = status;
    for (wal_cfir_req *r = c->head; r != nullptr; r = r->next) {
        if ((r->cfg & (changed | ~applied) & 0xFFu) == 0 || r->notify == nullptr)
            continue;
        res = r->notify(r, applied & 0xFFu);
    }
    return res;
}

uint32_t wal_cfir_dma_ready(wal_pdev *pdev, uint32_t req_flags)
{
    if ((req_flags & (WAL_CFIR_CFR | WAL_CFIR_CIR)) == 0)
        return 1;
    direct_dma_config *ring = wal_rtt_get_cfr_ring(pdev);
    return (ring != nullptr && (ring->reader.state & HRR_CONFIGURED) != 0) ? 1u : 0u;
}

direct_dma_wmi *wal_cfir_get_ddma_ctx(wal_pdev *pdev) { return wal_spectral_get_ctx(pdev, DDMA_MODULE_CFR); }

direct_dma_config *wal_rtt_get_cfr_ring(wal_pdev *pdev)
{
    direct_dma_wmi *m = wal_cfir_get_ddma_ctx(pdev);
    return m != nullptr ? m->ring : nullptr;
}

uint32_t wal_rtt_cfir_fixed_chain(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->whal == nullptr)
        return 0;
    return whal_cfir_setup_fixed_rx_rtt_chain(pdev->whal);
}

uint32_t wal_cfir_sig_hdlr(void *arg)
{
    (void)arg;
    wal_soc *soc = wal_soc_get();
    const uint32_t n = (soc != nullptr && soc->num_pdevs != 0) ? soc->num_pdevs : 1u;
    for (uint32_t i = 0; i < n && i < WAL_SOC_MAX_PDEVS; i++) {
        wal_pdev *pdev = soc != nullptr ? soc->pdevs[i] : nullptr;
        direct_dma_wmi *m = wal_cfir_get_ddma_ctx(pdev);
        if (m != nullptr && m->ring != nullptr)
            (void)pcss_ring_feeder_handle_ipc(&m->ring->feeder);
    }
    return 0;
}
