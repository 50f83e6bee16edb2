/*
 * The copy engine's DMA copy service over the HIF copy pipe of engine 6
 * (see ce_dma.h for the callers).
 *
 * A copy with a completion record takes one of a fixed set of slots that
 * carry the HIF copy context ({function, argument}) of the copy; the
 * pipe's completion path calls it, which runs the record's callback and
 * frees the slot.  With every slot taken the copy is not queued.  Slots
 * are taken and freed with atomic operations: copies are queued and
 * completed on the pipe's owner thread, and the service hook may run on
 * any thread that waits for completions.
 */
#include "hostif/ce/ce_dma.h"

#include "hostif/ce/ce_api.h"
#include "hostif/hif/hif.h"
#include "hostif/hif/hif_ce.h"

#define CE_DMA_SLOTS 64u

ce_dma_copy_fn_t ce_dma_copy_fn;
ce_service_hook_t ce_service_hook;

namespace {

struct ce_dma_slot {
    hif_copy_ctx ctx;
    ce_dma_compl *rec;
    uint32_t used;
};
ce_dma_slot g_slots[CE_DMA_SLOTS];
uint32_t g_pending;

void slot_done(void *arg)
{
    ce_dma_slot *s = static_cast<ce_dma_slot *>(arg);
    ce_dma_compl *rec = s->rec;
    s->rec = nullptr;
    __atomic_store_n(&s->used, 0u, __ATOMIC_RELEASE);
    __atomic_fetch_sub(&g_pending, 1u, __ATOMIC_ACQ_REL);
    if (rec != nullptr && rec->cb != nullptr)
        rec->cb(rec);
}

ce_dma_slot *slot_take(ce_dma_compl *rec)
{
    for (ce_dma_slot &s : g_slots) {
        uint32_t free_word = 0;
        if (__atomic_compare_exchange_n(&s.used, &free_word, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
            s.ctx.fn = slot_done;
            s.ctx.arg = &s;
            s.rec = rec;
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

int ce_dma_copy_pipe(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, ce_dma_compl *rec, uint32_t ce_id)
{
    if (ce_id != CE_DMA_ENGINE_RX)
        return HIF_CE_EINVAL;
    ce_dma_slot *s = nullptr;
    if (rec != nullptr && (s = slot_take(rec)) == nullptr)
        return HIF_CE_BUSY;
    if (s != nullptr)
        __atomic_fetch_add(&g_pending, 1u, __ATOMIC_ACQ_REL);
    const int rc = hif_ce_copy(dst, src, len, flags, s != nullptr ? &s->ctx : nullptr, ce_id, nullptr);
    if (rc != HIF_CE_OK && s != nullptr) {
        s->rec = nullptr;
        __atomic_store_n(&s->used, 0u, __ATOMIC_RELEASE);
        __atomic_fetch_sub(&g_pending, 1u, __ATOMIC_ACQ_REL);
    }
    return rc;
}

/* The engine's completions are reaped here whichever thread owns the
 * pipe (the ring lock serialises this with the owner's own reaping); the
 * calling thread's completion ring is then drained, which runs the
 * callbacks of its copies. */
void ce_dma_service_pipe(uint32_t ce_id)
{
    hif_ctx *c = hif_ce_ctx_get();
    if (c == nullptr || ce_id >= HIF_CE_PIPES || c->pipes[ce_id].ce == nullptr)
        return;
    ce_dsr(c->pipes[ce_id].ce);
    (void)_HIF_CE_poll(ce_id);
}

void ce_dma_install(void)
{
    ce_dma_copy_fn = ce_dma_copy_pipe;
    ce_service_hook = ce_dma_service_pipe;
}

uint32_t ce_dma_pending(void) { return __atomic_load_n(&g_pending, __ATOMIC_ACQUIRE); }
