/*
 * The congestion-control bin allocator: bins with a current count and
 * lower and upper limits, chained inside one congestion context.
 *
 * The context's owner creates the bins once at configuration
 * (wal_cc_bin_add); "WLAN_TX_DE" re-evaluates a bin whenever its credit
 * runs out, and the thread that completes frames releases them.  Counts
 * are clamped, never wrapped: a count that would leave its limits stays at
 * the limit and the frame is refused.
 */
#include "wal/tx_cong_ctrl.h"

namespace {

int16_t clamp16(int32_t v)
{
    if (v > 0x7FFF)
        return 0x7FFF;
    if (v < -0x8000)
        return -0x8000;
    return (int16_t)v;
}

}  // namespace

uint32_t wal_cc_bin_add(tx_cong_ctrl_ctx *ctx, int32_t lower, int32_t upper, uint32_t kind, uint32_t next)
{
    if (ctx == nullptr || ctx->num_bins >= WAL_CC_BINS)
        return WAL_CC_BIN_NONE;
    uint32_t i = ctx->num_bins++;
    wal_cc_bin *b = &ctx->bins[i];
    *b = wal_cc_bin{};
    b->lower = clamp16(lower);
    b->upper = clamp16(upper);
    b->kind = (uint8_t)kind;
    b->next = next < WAL_CC_BINS ? (uint8_t)next : (uint8_t)WAL_CC_BIN_NONE;
    return i;
}

void wal_cc_bin_limit_set(tx_cong_ctrl_ctx *ctx, int32_t limit)
{
    if (ctx != nullptr)
        ctx->limit = limit;
}

uint32_t wal_cc_bin_credit_eval(tx_cong_ctrl_ctx *ctx, uint32_t bin)
{
    if (ctx == nullptr || bin >= ctx->num_bins)
        return 0;
    wal_cc_bin *b = &ctx->bins[bin];
    b->evals++;
    int32_t cap = b->upper < ctx->limit ? b->upper : ctx->limit;
    if (b->cur >= cap)
        return 0;
    b->cur++;
    b->credit = 1;
    return 1;
}

void wal_cc_bin_release(tx_cong_ctrl_ctx *ctx, uint32_t bin)
{
    if (ctx == nullptr || bin >= ctx->num_bins)
        return;
    wal_cc_bin *b = &ctx->bins[bin];
    if (b->cur > 0)
        b->cur--;
}

void wal_cc_bin_parent_set(tx_cong_ctrl_ctx *ctx, uint32_t bin, uint32_t parent)
{
    if (ctx == nullptr || bin >= ctx->num_bins || parent >= WAL_CC_BINS)
        return;
    ctx->bins[bin].parent = (int8_t)parent;
}
