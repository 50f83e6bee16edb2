/*
 * The platform thread's signal object and its signal dispatcher.
 *
 * cmnos_thread_signal_raise32 raises a bit of "wlan_platform" from any
 * thread (the ZEPH framework raises 0, the park rendezvous 14 and 15);
 * raisers before the thread made its object do nothing.
 *
 * The dispatcher runs only on the platform thread.  Its context points at
 * three tables of 25 rows: the order (row indices in serving order), the
 * rows {bit, row dispatcher, handler index} and the handlers {handler,
 * argument, bit}.  Rows are registered before the loop starts and never
 * change afterwards, so the tables need no lock.  One pass takes the
 * raised bits of the wait mask, adds the bits carried from the previous
 * pass and serves the pending rows in order; a handler's result decides
 * whether its bit stays pending and whether the pass ends early.  A pass
 * waits only when nothing is carried.
 *
 * Registration must never overrun a table: a full table or a context
 * without its dispatcher state stops the image.
 */
#include "platform/platform_thread.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/platform_ctx.h"

plat_sig_hist_ent plat_sig_history[PLAT_SIG_HISTORY_LEN];
uint16_t plat_sig_history_idx;

namespace {
/* Set once the object is initialised; raisers before that do nothing. */
volatile uint32_t plat_thread_signal_ready;
}

/* ---- the signal object ---------------------------------------------------------- */

void plat_thread_signal_init(void)
{
    kora_signal_init(&plat_ctx.thread_signal);
    __atomic_store_n(&plat_thread_signal_ready, 1u, __ATOMIC_RELEASE);
}

kora_signal_t *plat_thread_signal_obj(void)
{
    if (!__atomic_load_n(&plat_thread_signal_ready, __ATOMIC_ACQUIRE))
        return nullptr;
    return &plat_ctx.thread_signal;
}

void cmnos_thread_signal_raise32(uint32_t bit)
{
    kora_signal_t *sig = plat_thread_signal_obj();
    if (sig == nullptr || bit > 31)
        return;
    kora_signal_set(sig, 1u << bit);
}

/* ---- tables and registration ------------------------------------------------------ */

static uint32_t plat_sig_row_dispatch(plat_thread_ctx *ctx, uint32_t handler_idx)
{
    A_ASSERT(handler_idx < ctx->handler_count);
    const plat_sig_handler_ent *h = &ctx->handlers[handler_idx];
    return h->handler(h->arg);
}

void plat_thread_ctx_init(plat_thread_ctx *ctx, uint32_t *order, plat_sig_row *rows,
                          plat_sig_handler_ent *handlers, plat_sig_disp_state *disp,
                          kora_signal_t *sig)
{
    ctx->row_count = 0;
    ctx->order = order;
    ctx->rows = rows;
    ctx->handler_count = 0;
    ctx->handlers = handlers;
    ctx->disp = disp;
    ctx->priority = 50;
    for (uint32_t i = 0; i < PLAT_SIG_TBL_ROWS; i++)
        order[i] = i;
    if (disp == nullptr)
        return;
    memset(disp, 0, sizeof(*disp));
    disp->resume_row = PLAT_SIG_RESUME_NONE;
    disp->sig = sig;
}

void plat_thread_sig_register(plat_thread_ctx *ctx, uint32_t bit, plat_sig_handler_t handler,
                              void *arg)
{
    A_ASSERT(ctx != nullptr && ctx->disp != nullptr);
    A_ASSERT(ctx->row_count < PLAT_SIG_TBL_ROWS && ctx->handler_count < PLAT_SIG_TBL_ROWS);
    A_ASSERT(bit < 32);
    A_ASSERT(handler != nullptr);

    uint32_t n = ctx->row_count;
    uint32_t m = ctx->handler_count;
    ctx->rows[n] = plat_sig_row{bit, plat_sig_row_dispatch, m};
    ctx->order[n] = n;
    ctx->handlers[m] = plat_sig_handler_ent{handler, arg, bit};
    ctx->row_count = n + 1;
    ctx->handler_count = m + 1;
}

void plat_thread_sig_prepare(plat_thread_ctx *ctx)
{
    A_ASSERT(ctx->disp != nullptr);
    uint32_t mask = 0;
    for (uint32_t i = 0; i < ctx->row_count; i++)
        mask |= 1u << ctx->rows[i].bit;
    ctx->disp->mask = mask;
}

/* ---- passes ---------------------------------------------------------------------- */

/* The micro-timer, read only when the platform holds a "SystemTimer"
 * handle: without one the history keeps zeros rather than another clock. */
static uint64_t plat_sig_time_us(void)
{
    if (plat_ctx.system_timer == nullptr)
        return 0;
    return kora_ticks_to_us(kora_timer_get_ticks());
}

static void plat_sig_history_note(uint32_t bit, uint64_t start, uint64_t duration)
{
    uint16_t i = plat_sig_history_idx;
    plat_sig_history[i].bit = (uint8_t)bit;
    plat_sig_history[i].start = start;
    plat_sig_history[i].duration = duration;
    plat_sig_history_idx = (uint16_t)((uint32_t)i + 1 >= PLAT_SIG_HISTORY_LEN ? 0u : (uint32_t)i + 1);
}

/* Serves the rows of one pass; st->serving holds what is still pending so
 * that an exception return finds it. */
static void plat_sig_serve(plat_thread_ctx *ctx, plat_sig_disp_state *st)
{
    for (uint32_t i = 0; i < ctx->row_count; i++) {
        const plat_sig_row *row = &ctx->rows[ctx->order[i]];
        uint32_t bit = 1u << row->bit;
        if ((st->serving & bit) == 0)
            continue;

        st->running_mask = bit;
        st->handler_start = plat_sig_time_us();
        uint32_t res = row->dispatch(ctx, row->handler_idx) & 0xFFu;
        plat_sig_history_note(row->bit, st->handler_start, plat_sig_time_us() - st->handler_start);
        st->running_mask = 0;
        st->handled |= bit;

        switch (res) {
        case PLAT_SIG_RES_AGAIN:
            break;
        case PLAT_SIG_RES_END:
        case PLAT_SIG_RES_END3:
            st->serving &= ~bit;
            return;
        case PLAT_SIG_RES_HOLD:
            return;
        default:
            st->serving &= ~bit;
            break;
        }
    }
}

uint32_t plat_thread_sig_pass(plat_thread_ctx *ctx)
{
    plat_sig_disp_state *st = ctx->disp;
    A_ASSERT(st != nullptr && st->sig != nullptr);

    uint32_t carried = st->prev_bits & st->mask;
    uint32_t got;
    if (carried == 0)
        got = kora_signal_wait(st->sig, st->mask);
    else
        got = kora_signal_get(st->sig);
    got &= st->mask;
    if (got != 0)
        kora_signal_clear(st->sig, got);
    st->last_bits = got;
    st->serving = got | carried;
    st->handled = 0;

    if (setjmp(st->exc) != 0) {
        /* A handler left through the exception return context: from now
         * on only the service stop is served. */
        uint32_t left = st->running_mask;
        st->exc_armed = 0;
        st->running_mask = 0;
        st->exc_count++;
        st->mask = 1u << PLAT_SIG_SVC_STOP;
        st->serving &= ~left;
        st->prev_bits = st->serving & st->mask;
        return st->prev_bits;
    }
    st->exc_armed = 1;
    plat_sig_serve(ctx, st);
    st->exc_armed = 0;

    st->prev_bits = st->serving;
    return st->prev_bits;
}

void plat_thread_sig_loop(plat_thread_ctx *ctx)
{
    plat_thread_sig_prepare(ctx);
    for (;;)
        plat_thread_sig_pass(ctx);
}

void plat_thread_sig_exception_return(plat_thread_ctx *ctx)
{
    if (ctx == nullptr || ctx->disp == nullptr || !ctx->disp->exc_armed)
        return;
    longjmp(ctx->disp->exc, 1);
}
