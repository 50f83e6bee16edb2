/*
 * The WAL's station power-save context: a fixed table of records handed
 * out at vdev create and taken back at delete, and the setters the offload
 * layer's station power save calls (wal_powersave_sta.h).  All on the vdev
 * manager's thread.
 */
#include "wal/wal_powersave_sta.h"

#include "platform/cmnos/cmnos_timer.h"

namespace {

wal_ps_sta_ctx g_ctx[WAL_PS_STA_CTX_MAX];
bool g_used[WAL_PS_STA_CTX_MAX];

}  // namespace

wal_ps_sta_ctx *wal_ps_sta_ctx_attach(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < WAL_PS_STA_CTX_MAX; i++) {
        if (g_used[i])
            continue;
        g_used[i] = true;
        g_ctx[i] = wal_ps_sta_ctx{};
        g_ctx[i].vdev = vdev;
        g_ctx[i].sched_val = 100;
        return &g_ctx[i];
    }
    return nullptr;
}

void wal_ps_sta_ctx_release(wal_ps_sta_ctx *ctx)
{
    if (ctx == nullptr || ctx < g_ctx || ctx >= g_ctx + WAL_PS_STA_CTX_MAX)
        return;
    g_used[ctx - g_ctx] = false;
    *ctx = wal_ps_sta_ctx{};
}

uint32_t wal_ps_sta_ctx_count(void)
{
    uint32_t n = 0;
    for (bool u : g_used)
        n += u ? 1u : 0u;
    return n;
}

void wal_ps_sta_set_enable(wal_ps_sta_ctx *ctx, uint32_t enable)
{
    if (ctx == nullptr)
        return;
    ctx->flags = enable ? ctx->flags | WAL_PS_STA_F_ENABLED : ctx->flags & ~WAL_PS_STA_F_ENABLED;
}

void wal_ps_sta_set_ps_state(wal_ps_sta_ctx *ctx, uint32_t on)
{
    if (ctx == nullptr)
        return;
    ctx->flags &= ~(WAL_PS_STA_F_IN_PS | WAL_PS_STA_F_LEAKY_AP);
    if (on) {
        ctx->flags |= WAL_PS_STA_F_IN_PS;
        ctx->ps_entry_ms = cmnos_time_us() / 1000u;
    }
}

void wal_ps_sta_set_mode(wal_ps_sta_ctx *ctx, uint32_t value)
{
    if (ctx == nullptr)
        return;
    ctx->flags = value == 1 ? ctx->flags | WAL_PS_STA_F_MODE : ctx->flags & ~WAL_PS_STA_F_MODE;
}

void wal_ps_sta_set_uapsd(wal_ps_sta_ctx *ctx, uint32_t ac, uint32_t delivery, uint32_t trigger)
{
    if (ctx == nullptr || ac >= WAL_PS_STA_ACS)
        return;
    ctx->uapsd_deliv[ac] = delivery ? 1 : 0;
    ctx->uapsd_trig[ac] = trigger ? 1 : 0;
}

void wal_ps_sta_set_sched_val(wal_ps_sta_ctx *ctx, uint32_t value)
{
    if (ctx != nullptr)
        ctx->sched_val = value;
}

void wal_ps_sta_rx_hook_register(wal_ps_sta_ctx *ctx, uint32_t mask)
{
    if (ctx == nullptr)
        return;
    ctx->rx_hook_mask |= mask;
    ctx->hook_changes++;
}

void wal_ps_sta_rx_hook_unregister(wal_ps_sta_ctx *ctx, uint32_t mask)
{
    if (ctx == nullptr)
        return;
    ctx->rx_hook_mask &= ~mask;
    ctx->hook_changes++;
}
