/*
 * The copy engine's DMA copy service: one copy of a number of bytes from
 * a source bus address to a destination bus address on a copy engine,
 * with a completion record whose callback runs when the copy is done.
 *
 * The copy-engine layer installs the operation (ce_dma_copy_fn) and the
 * service hook (ce_service_hook) when it sets up its copy pipes; until
 * then both are null and callers treat a copy as not queued.  The receive
 * path uses engine 6 for its ring-pointer and refill copies, on "WLAN BE",
 * the owner of pipe 6: the callbacks run there, from the pipe's
 * completion path (its signal row, or ce_service_hook).
 */
#pragma once

#include <cstdint>

#define CE_DMA_ENGINE_RX 6u

/* A completion record: the callback gets the record back.  Records that
 * callers embed start with this header. */
struct ce_dma_compl {
    void *owner;
    void (*cb)(ce_dma_compl *rec);
};

/* (destination, source, bytes, flags 0, record or null, engine): 0 when
 * the copy is queued, non-zero when not (no callback follows then). */
typedef int (*ce_dma_copy_fn_t)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, ce_dma_compl *rec,
                                uint32_t ce_id);
/* Services the engine's completions at once, on the calling thread. */
typedef void (*ce_service_hook_t)(uint32_t ce_id);

extern ce_dma_copy_fn_t ce_dma_copy_fn;
extern ce_service_hook_t ce_service_hook;

/* The forms the copy-engine layer installs: a copy on the engine's HIF
 * copy pipe (engine 6 only) and the pipe's poll. */
int ce_dma_copy_pipe(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, ce_dma_compl *rec, uint32_t ce_id);
void ce_dma_service_pipe(uint32_t ce_id);
/* Installs them (the copy pipes are set up). */
void ce_dma_install(void);
/* Copies whose completion has not run yet (of those ce_dma_copy_pipe queued). */
uint32_t ce_dma_pending(void);
