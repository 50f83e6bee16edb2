/*
 * Local request routines of the device core (see the header).
 *
 * A refused request gives its record back at once: the sender keeps
 * nothing of it and no completion will.
 */
#include "wal/wal_local_req.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "wal/wal_soc.h"

// Carries a request from submit to completion and sets up transmit-side descriptors and pools. A
// submitted request lives in one pool record, which goes back exactly once: from the submit when
// the sender refuses it, or from wal_local_req_done after the callback. The descriptor set-up and
// the pool set-up share no state with that path.
#define WAL_SOC_TX_ARENA 0u
#define WAL_SOC_TX_POOL_PLACEMENT 0x100u
#define WAL_LFRAME_TMPL_FLAG_BITS 0x7Eu /* template bits 1-6 */
#define WAL_LFRAME_DESC_FLAG_LOW 0x3Fu

uint32_t wal_local_req_submit(wal_local_req_ctx *ctx, uint32_t kind, void *cb_arg, wal_local_req_cb cb, void *arg)
{
    if (ctx == nullptr || kind >= WAL_LOCAL_REQ_KINDS || ctx->senders[kind] == nullptr)
        return WAL_LOCAL_REQ_EINVAL;
    auto *rec = ctx->req_pool != nullptr ? static_cast<wal_local_req *>(_pool_alloc(ctx->req_pool)) : nullptr;
    if (rec == nullptr)
        return WAL_LOCAL_REQ_ENOMEM;
    rec->kind = kind;
    rec->cb_arg = cb_arg;
    rec->cb = cb;
    rec->ctx = ctx;
    // The completion descriptor sits inside the record, so the pointer given to the sender stays
    // valid until the record returns to the pool.
    rec->cmpl = wal_local_req_cmpl{rec, wal_local_req_done};
    // After a 0 the record belongs to the completion and may already be back in the pool, so it is
    // not touched again here.
    if (ctx->senders[kind](ctx, WAL_LOCAL_REQ_SEND_FLAGS, &rec->cmpl, arg, rec) == 0)
        return WAL_LOCAL_REQ_OK;
    pool_mgr_free_to_pool(ctx->req_pool, rec);
    return WAL_LOCAL_REQ_REFUSED;
}

void wal_local_req_done(wal_local_req *rec, void *frame, uint32_t x, uint32_t y, uint32_t z)
{
    if (rec == nullptr || rec->ctx == nullptr)
        return;
    wal_local_req_ctx *ctx = rec->ctx;
    // The callback runs before the record is freed, so a callback that submits again needs a
    // second free element; with a pool of one it gets WAL_LOCAL_REQ_ENOMEM.
    if (rec->cb != nullptr)
        rec->cb(rec->cb_arg, frame, x, y, z, ctx->frame_ctx);
    pool_mgr_free_to_pool(ctx->req_pool, rec);
}

/* ---- local-frame descriptors ------------------------------------------------------------- */

void wal_lframe_desc_base_init(wal_lframe_init_desc *desc, const wal_lframe_tmpl *tmpl, uint32_t a, uint32_t b)
{
    (void)tmpl, (void)a, (void)b;
    memset(desc, 0, sizeof(*desc));
}

uint32_t wal_lframe_desc_init(wal_lframe_init_desc *desc, const wal_lframe_tmpl *tmpl, uint32_t a, uint32_t b)
{
    if (desc == nullptr || tmpl == nullptr)
        return 0;
    // The clear has to come first, as it would wipe any field set before it.
    wal_lframe_desc_base_init(desc, tmpl, a, b);
    desc->a = a;
    desc->b = b;
    // Template bits 1-6 move down to bits 0-5: flags 0x85 & 0x7E is 0x04, which lands as 0x02.
    desc->flags = (desc->flags & ~WAL_LFRAME_DESC_FLAG_LOW) | ((tmpl->flags & WAL_LFRAME_TMPL_FLAG_BITS) >> 1);
    desc->sbyte = tmpl->sbyte;
    memcpy(desc->words, tmpl->words, sizeof(desc->words));
    desc->cleared = 0;
    return tmpl->w0;
}

/* ---- soc-level transmit pools ------------------------------------------------------------ */

wal_soc_tx_pools *wal_soc_tx_pools_init(wal_soc *soc)
{
    auto *p = static_cast<wal_soc_tx_pools *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(wal_soc_tx_pools), 0));
    p->block = cmnos_allocram(WAL_SOC_TX_ARENA, WAL_SOC_TX_BLOCK_BYTES0, 0);
    p->pool_a = pool_mgr_create(
        WAL_SOC_TX_POOL_A_BYTES, WAL_SOC_TX_POOL_A_COUNT, WAL_SOC_TX_POOL_FLAGS, 0, WAL_SOC_TX_POOL_PLACEMENT);
    p->pool_b = pool_mgr_create(
        WAL_SOC_TX_POOL_B_BYTES, WAL_SOC_TX_POOL_B_COUNT, WAL_SOC_TX_POOL_FLAGS, 0, WAL_SOC_TX_POOL_PLACEMENT);
    // Without a soc the pools are still built, and the returned pointer is the only reference to
    // them.
    if (soc != nullptr)
        soc->tx_pools = p;
    return p;
}
