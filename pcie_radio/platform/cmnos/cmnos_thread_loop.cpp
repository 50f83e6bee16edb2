/*
 * The platform thread's loop of the PCIe-radio image (see cmnos_thread.h):
 * the thread "wlan_platform" waits on its 32-bit signal object for the
 * bits of its rows and serves the pending rows in the order they were
 * added.  A handler's result steers the walk as in the WLAN threads' loop:
 * 1 and 3 end it, 2 keeps the bit pending and goes on, 4 keeps the bit and
 * ends it; anything else goes on.  A walk waits only when nothing is
 * carried from the one before.  The loop keeps no history and checks no
 * stack marker: the platform thread's block is checked by nobody here.
 *
 * Only the platform thread walks; raisers only set bits.
 */
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"

namespace {

cmnos_plat_thread_ctx *volatile g_plat_ctx;

uint32_t wait_mask(const cmnos_sig_tbl *t)
{
    uint32_t mask = 0;
    for (uint32_t i = 0; i < t->count; i++)
        mask |= 1u << t->rows[i].signal;
    return mask;
}

}  // namespace

void cmnos_thread_sig_tbl_add(cmnos_sig_tbl *tbl, uint32_t signal, cmnos_sig_handler_t handler, void *arg)
{
    if (tbl == nullptr || tbl->rows == nullptr || tbl->count >= CMNOS_PLAT_SIG_ROWS || signal > 31 ||
        handler == nullptr)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_sig_tbl_add", __LINE__);
    tbl->rows[tbl->count++] = {signal, handler, arg};
}

void cmnos_thread_plat_signal_init(cmnos_plat_thread_ctx *ctx)
{
    kora_signal_init(&ctx->sig);
    __atomic_store_n(&g_plat_ctx, ctx, __ATOMIC_RELEASE);
}

void cmnos_thread_signal_raise32(uint32_t bit)
{
    cmnos_plat_thread_ctx *ctx = __atomic_load_n(&g_plat_ctx, __ATOMIC_ACQUIRE);
    if (ctx == nullptr || bit > 31)
        return;
    kora_signal_set(&ctx->sig, 1u << bit);
}

uint32_t cmnos_thread_loop_once(cmnos_plat_thread_ctx *ctx)
{
    const cmnos_sig_tbl *t = ctx->sig_tbl;
    uint32_t mask = wait_mask(t);
    uint32_t got = ctx->pending != 0 ? kora_signal_get(&ctx->sig) : kora_signal_wait(&ctx->sig, mask);
    got &= mask;
    if (got != 0)
        kora_signal_clear(&ctx->sig, got);
    uint32_t pending = ctx->pending | got;
    for (uint32_t i = 0; i < t->count; i++) {
        const cmnos_sig_row &r = t->rows[i];
        uint32_t bit = 1u << r.signal;
        if ((pending & bit) == 0)
            continue;
        pending &= ~bit;
        uint32_t res = r.handler(r.arg) & 0xFFu;
        ctx->handled |= bit;
        if (res == CMNOS_SIG_RES_AGAIN)
            pending |= bit;
        if (res == CMNOS_SIG_RES_HOLD)
            pending |= bit;
        if (res == CMNOS_SIG_RES_END || res == CMNOS_SIG_RES_END3 || res == CMNOS_SIG_RES_HOLD)
            break;
    }
    ctx->pending = pending;
    return pending;
}

void cmnos_thread_loop(cmnos_plat_thread_ctx *ctx)
{
    for (;;)
        cmnos_thread_loop_once(ctx);
}
