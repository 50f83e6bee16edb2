/*
 * The host interface's top level: the mode word, the operation table, its
 * start, the stop when the WLAN mode goes off, and the device's suspend
 * and resume notice.
 *
 * platform_init sets the mode word to 9 on the platform thread; the MAC
 * core's work-loop init then calls htc_hif_start, which fills the
 * operation table that HTC calls through from then on.  platform_deinit
 * calls hif_stop(0) on the platform thread once the WLAN threads are
 * deleted: every pipe's copy engine is torn down there, so no copy-engine
 * interrupt stays bound to a thread that no longer exists.  It must return;
 * its result is not used.
 *
 * hif_pm_notify runs on the thread of the host's suspend and resume
 * commands ("WLAN RT0"); HTC posts its control message to its own thread.
 *
 * Locking rule: the table and the mode word are written on the platform
 * thread before any WLAN thread runs and only read afterwards.
 */
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_testing.h"

#include <cstring>

#include "hostif/hif/genpipe.h"
#include "hostif/hif/hif_ce.h"
#include "hostif/htc/htc.h"
#include "platform/mem/platform_allocram.h"

hif_ops g_hif_ops;

void htc_hif_start(void)
{
    if (plat_hif_mode != PLAT_HIF_MODE_CE)
        return;
    hif_ce_ops_fill(&g_hif_ops);
    genpipe_register();
}

void hif_stop(uint32_t arg)
{
    (void)arg;
    hif_ctx *ctx = hif_ce_ctx_get();
    if (ctx == nullptr)
        return;
    hif_ce_shutdown(ctx);
    genpipe_clear();
}

void hif_pm_notify(void *ctx, uint32_t direction, uint32_t flag)
{
    const htc_instance *inst = htc_instance_get(0);
    if (ctx == nullptr || inst == nullptr || inst->hif != ctx)
        return;
    htc_send_suspend(0, direction == 1 ? 1u : 0u, flag);
}

/* ---- DMA copy ------------------------------------------------------------------- */

static hif_dma_copy_log g_hif_dma_copy_log;

/* A virtual address for the whole bus range, or 0: a range of the
 * memory-region table, or host memory the image reaches. */
static uint8_t *dma_range(uint64_t bus, uint32_t len)
{
    const uint32_t host = platform_host_mem_to_virt(bus, len);
    if (host != PLAT_PHYS_TO_VIRT_NONE)
        return reinterpret_cast<uint8_t *>((uintptr_t)host);
    uint32_t first = platform_phys_to_virt(bus);
    uint32_t last = platform_phys_to_virt(bus + len - 1);
    if (first == PLAT_PHYS_TO_VIRT_NONE || last == PLAT_PHYS_TO_VIRT_NONE || last - first != len - 1)
        return nullptr;
    return reinterpret_cast<uint8_t *>((uintptr_t)first);
}

/* A synchronous copy between bus addresses of the memory-region table and
 * host memory, recorded; no copy-engine transfer is used. */
int hif_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t mode, uint32_t flags)
{
    g_hif_dma_copy_log = {g_hif_dma_copy_log.count + 1, dst, src, len, mode, flags};
    if (len == 0)
        return 0;
    uint8_t *d = dma_range(dst, len);
    uint8_t *s = dma_range(src, len);
    if (d == nullptr || s == nullptr)
        return -1;
    memmove(d, s, len);
    return 0;
}

const hif_dma_copy_log *hif_dma_copy_log_get(void)
{
    return &g_hif_dma_copy_log;
}

void hif_dma_copy_log_reset(void)
{
    g_hif_dma_copy_log = {};
}
