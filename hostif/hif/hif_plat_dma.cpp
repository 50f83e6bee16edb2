/*
 * The platform's DMA copy service as the HIF gives it (installed by the
 * WLAN start-up when the host interface runs over copy engines): the bytes move with the HIF's copy between bus
 * addresses of the memory-region table and host memory, and the copy's
 * completion runs afterwards from the timer list of the WLAN thread that
 * started it, never before platform_dma_copy returns.
 *
 * So a caller gets its completions on its own thread (the direct-DMA rings
 * on "WLAN RT0"), in the order it started the copies.  A copy of a range
 * that no region translates is refused with the HIF's status; with every
 * slot in flight a copy is refused (HIF_PLAT_DMA_BUSY) and the caller
 * retries on its own schedule.  Slots are taken and freed on the starting
 * thread only.
 */
#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/mem/platform_dma.h"

#define HIF_PLAT_DMA_SLOTS 32u
#define HIF_PLAT_DMA_BUSY 16

namespace {

struct plat_dma_slot {
    cmnos_timer timer;
    platform_dma_compl *rec;
    uint32_t used;
};
plat_dma_slot g_slots[HIF_PLAT_DMA_SLOTS];

void slot_done(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    auto *s = reinterpret_cast<plat_dma_slot *>((uintptr_t)arg);
    platform_dma_compl *rec = s->rec;
    s->rec = nullptr;
    __atomic_store_n(&s->used, 0u, __ATOMIC_RELEASE);
    if (rec != nullptr && rec->cb != nullptr)
        rec->cb(rec->arg, 0);
}

plat_dma_slot *slot_take(void)
{
    for (plat_dma_slot &s : g_slots) {
        uint32_t free_word = 0;
        if (__atomic_compare_exchange_n(&s.used, &free_word, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return &s;
    }
    return nullptr;
}

int hif_platform_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, platform_dma_compl *rec)
{
    plat_dma_slot *s = slot_take();
    if (s == nullptr)
        return HIF_PLAT_DMA_BUSY;
    const int rc = hif_dma_copy(dst, src, len, 0, flags);
    if (rc != 0) {
        __atomic_store_n(&s->used, 0u, __ATOMIC_RELEASE);
        return rc;
    }
    s->rec = rec;
    cmnos_timer_init(&s->timer);
    cmnos_timer_setfn(&s->timer, slot_done, (uint32_t)(uintptr_t)s);
    cmnos_timer_arm(&s->timer, 0, 0);
    return 0;
}

}  // namespace

void hif_platform_dma_install(void) { (void)platform_dma_copy_install(hif_platform_dma_copy); }
