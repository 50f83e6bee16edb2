/*
 * The pipe service map.
 *
 * The WLAN main init applies the platform's service map once, before HTC
 * connects its services; HTC then asks which pipe carries a service up
 * (direction 1) and down (direction 2), and the HIF asks for each pipe's
 * configuration record when it sets the pipe up.  Associations live in a
 * list, newest first, so a later association for the same service and
 * direction hides an earlier one.  Nodes come ten at a time from 160-byte
 * blocks of the soc arena, which never frees: a cleared map keeps its
 * nodes on the free list for the next WLAN start.
 *
 * Locking rule: the map is written on the platform thread at start-up and
 * only read afterwards, so no lock is taken.
 */
#include "hostif/hif/genpipe.h"
#include "hostif/hif/genpipe_testing.h"

#include "hostif/hif/hif.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"

/* The assertion names the bound as the copy-engine layer does. */
#define CE_COUNT GENPIPE_CE_COUNT

namespace {

genpipe_assoc *g_assoc_head;
genpipe_assoc *g_assoc_free;
uint32_t g_block_count;

void genpipe_refill(void)
{
    auto *blk = static_cast<genpipe_assoc *>(cmnos_allocram_soc_arena(GENPIPE_BLOCK_BYTES));
    for (uint32_t i = 0; i < GENPIPE_NODES_PER_BLOCK; i++) {
        blk[i].next = g_assoc_free;
        g_assoc_free = &blk[i];
    }
    g_block_count++;
}

void genpipe_nop(void) {}

int genpipe_zero(void)
{
    return 0;
}

}  // namespace

void _pipe_service_assoc(uint32_t service_id, uint32_t pipe, uint32_t dir)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtype-limits"
    A_ASSERT(0 <= pipe && pipe < CE_COUNT);
#pragma GCC diagnostic pop
    if (g_assoc_free == nullptr)
        genpipe_refill();
    genpipe_assoc *n = g_assoc_free;
    g_assoc_free = n->next;
    n->service_id = service_id;
    n->pipe = pipe;
    n->dir = dir;
    n->next = g_assoc_head;
    g_assoc_head = n;
}

int genpipe_lookup(uint32_t service_id, uint32_t dir)
{
    for (const genpipe_assoc *n = g_assoc_head; n != nullptr; n = n->next)
        if (n->service_id == service_id && (n->dir & dir) != 0)
            return (int)n->pipe;
    return -1;
}

void genpipe_apply_service_map(void)
{
    for (uint32_t i = 0; i < PLAT_CE_SVC_MAP_CNT; i++) {
        const plat_ce_svc_map *m = plat_ce_svc_map_get(i);
        if (m == nullptr || m->service_id == 0)
            return;
        _pipe_service_assoc(m->service_id, m->pipe, m->dir);
    }
}

const plat_ce_pipe_cfg *genpipe_pipe_cfg(uint32_t pipe)
{
    return plat_ce_pipe_cfg_get(pipe);
}

uint32_t genpipe_pipe_max_msg(uint32_t pipe)
{
    const plat_ce_pipe_cfg *c = plat_ce_pipe_cfg_get(pipe);
    return c != nullptr ? (c->nbytes_max & 0xFFFFu) : 0;
}

void genpipe_register(void)
{
    if (plat_hif_mode != PLAT_HIF_MODE_CE)
        return;
    g_hif_ops.nop31 = genpipe_nop;
    g_hif_ops.apply_service_map = genpipe_apply_service_map;
    g_hif_ops.pipe_cfg = genpipe_pipe_cfg;
    g_hif_ops.pipe_max_msg = genpipe_pipe_max_msg;
    g_hif_ops.assoc = _pipe_service_assoc;
    g_hif_ops.lookup = genpipe_lookup;
    g_hif_ops.zero37 = genpipe_zero;
}

uint32_t genpipe_block_count(void)
{
    return g_block_count;
}

void genpipe_reset(void)
{
    g_assoc_head = nullptr;
    g_assoc_free = nullptr;
    g_block_count = 0;
}

void genpipe_clear(void)
{
    while (g_assoc_head != nullptr) {
        genpipe_assoc *n = g_assoc_head;
        g_assoc_head = n->next;
        n->next = g_assoc_free;
        g_assoc_free = n;
    }
}
