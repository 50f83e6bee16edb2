/*
 * The platform's DMA copy service: one copy of len bytes from a source bus
 * address to a destination bus address, whose end is told through a
 * completion record.  The service is a function slot: the layer that owns
 * a DMA engine installs the copy at start-up; without one every copy is
 * refused (PLATFORM_DMA_ENODEV) and no completion follows.
 *
 * Contract of an installed copy: result 0 means the copy was started and
 * its completion will run later, never before the call returns; any other
 * result is a status and no completion follows.
 */
#pragma once

#include <cstdint>

#define PLATFORM_DMA_ENODEV 19

struct platform_dma_compl {
    void (*cb)(void *arg, uint32_t status);
    void *arg;
};

typedef int (*platform_dma_copy_fn_t)(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags,
                                      platform_dma_compl *rec);

/* Installs the copy (null: none); returns the one installed before. */
platform_dma_copy_fn_t platform_dma_copy_install(platform_dma_copy_fn_t fn);
int platform_dma_copy(uint64_t dst, uint64_t src, uint32_t len, uint32_t flags, platform_dma_compl *rec);

/* Whether [addr, addr + len) lies whole in the host memory the image
 * reaches, or in one host-memory row of the memory-region table (len 0 is
 * never inside). */
bool platform_host_mem_contains(uint64_t addr, uint64_t len);
