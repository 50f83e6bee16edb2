/*
 * The thread loop of the WLAN threads and their signals.
 *
 * Each WLAN thread ends its init function in cmnos_thread_loop: it waits on
 * its 64-bit signal object for the bits of its rows, serves the pending
 * bits in the order of its order array (registration order), acknowledges
 * the interrupt bound to a served bit, and acts on each handler's result.
 * Any thread raises bits; only the owner waits and clears them.  Timers A
 * and B are timer-client timers whose expiry, run on the timer client's
 * worker, raises 57 or 58 through the platform's deinit filter.
 *
 * What must never fail: a handler that wrote over the first byte of its
 * thread's stack block stops the image at its return; that check is the
 * only guard of the block.
 */
/* One module split by concern: its records name the module. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "cmnos_thread"

#include <cstring>

#include "core/timer/timer_client.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_internal.h"
#include "platform/cmnos/cmnos_timer.h"

static cmnos_thread_activity cmnos_thread_act;
static volatile cmnos_thread_filter_lock_fn_t cmnos_thread_filter_lock;
static volatile cmnos_thread_filter_fn_t cmnos_thread_filter;

/* ---- signals ------------------------------------------------------------------ */

void cmnos_thread_signal_raise(kora_signal64_t *sig, uint32_t bit)
{
    if (sig == nullptr || bit > 63)
        return;
    kora_signal64_set(sig, 1ULL << bit);
}

void cmnos_thread_signal_clear_current(uint64_t mask)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    A_ASSERT(me != nullptr && me->reserved == 0);
    kora_signal64_clear(me->sig, mask);
}

static uint32_t cmnos_thread_elapsed_ms(uint64_t start_ms)
{
    return (uint32_t)(cmnos_time_ms() - start_ms);
}

uint32_t cmnos_thread_signal_wait_timeout(uint64_t mask, uint32_t timeout_ms, uint32_t *out_bit,
                                          uint32_t *out_elapsed)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    A_ASSERT(me != nullptr && me->reserved == 0);
    const uint64_t b58 = 1ULL << CMNOS_THREAD_SIG_TIMER_B;
    uint64_t start_ms = cmnos_time_ms();
    uint64_t wait_mask = mask;
    if (timeout_ms != 0) {
        wait_mask |= b58;
        timer_set_64(&me->timer_b, timeout_ms, 0, T_MSEC);
    }
    for (;;) {
        uint64_t bits = kora_signal64_wait(me->sig, wait_mask);
        uint64_t hit = bits & mask;
        uint32_t elapsed = cmnos_thread_elapsed_ms(start_ms);
        if (out_elapsed)
            *out_elapsed = elapsed;
        if (hit != 0) {
            uint32_t bit = (uint32_t)__builtin_ctzll(hit);
            kora_signal64_clear(me->sig, 1ULL << bit);
            if (timeout_ms != 0)
                timer_clr_64(&me->timer_b, T_MSEC);
            if (out_bit)
                *out_bit = bit;
            return 1;
        }
        /* Only bit 58 can have woken us here. */
        kora_signal64_clear(me->sig, b58);
        if ((uint64_t)elapsed + 1 < timeout_ms) {
            timer_set_64(&me->timer_b, timeout_ms - elapsed, 0, T_MSEC);
            continue;
        }
        /* The loop's bit-58 row must still run the timer list. */
        kora_signal64_set(me->sig, b58);
        return 0;
    }
}

/* ---- timers A and B ---------------------------------------------------------------- */

void cmnos_thread_deinit_filter_set(cmnos_thread_filter_lock_fn_t lock_get, cmnos_thread_filter_fn_t filter)
{
    cmnos_thread_filter_lock = lock_get;
    cmnos_thread_filter = filter;
}

/* 1 when the platform swallows this expiry or arrival; also 1 while the
 * pair is not in place, as nothing may reach a thread before it. */
static bool cmnos_thread_filtered(void)
{
    cmnos_thread_filter_lock_fn_t lock_get = cmnos_thread_filter_lock;
    cmnos_thread_filter_fn_t filter = cmnos_thread_filter;
    if (lock_get == nullptr || filter == nullptr)
        return true;
    kora_mutex_t *m = lock_get();
    kora_mutex_lock(m);
    uint32_t swallow = filter(0);
    kora_mutex_unlock(m);
    return swallow != 0;
}

bool cmnos_thread_intr_filtered(void)
{
    if (cmnos_thread_filter_lock == nullptr || cmnos_thread_filter == nullptr)
        return false;
    return cmnos_thread_filtered();
}

/* The timer client's worker calls this with the timer's record. */
static void cmnos_thread_timer_expired(uint32_t data)
{
    cmnos_thread_timer_rec *rec = (cmnos_thread_timer_rec *)(uintptr_t)data;
    if (cmnos_thread_filtered())
        return;
    cmnos_thread_signal_raise(rec->sig, rec->bit);
}

static void cmnos_thread_timer_wake_at(cmnos_thread_blk *blk, uint64_t tick)
{
    uint64_t now = kora_timer_get_ticks();
    timer_set_64(&blk->timer_a, (int64_t)(tick - now) > 0 ? tick - now : 1, 0, T_TICK);
}

static void cmnos_thread_timer_stop(cmnos_thread_blk *blk)
{
    (void)blk;
}

void cmnos_thread_timers_define(cmnos_thread_blk *blk)
{
    blk->timer_a_rec.bit = CMNOS_THREAD_SIG_TIMER_A;
    blk->timer_a_rec.sig = blk->sig;
    blk->timer_b_rec.bit = CMNOS_THREAD_SIG_TIMER_B;
    blk->timer_b_rec.sig = blk->sig;
    timer_def(&blk->timer_a, nullptr, TIMER_FUNC1_CB_TYPE, (void *)cmnos_thread_timer_expired,
              (uint32_t)(uintptr_t)&blk->timer_a_rec);
    timer_def(&blk->timer_b, nullptr, TIMER_FUNC1_CB_TYPE, (void *)cmnos_thread_timer_expired,
              (uint32_t)(uintptr_t)&blk->timer_b_rec);
    blk->timers.head = nullptr;
    blk->timers.wake_at = cmnos_thread_timer_wake_at;
    blk->timers.now = kora_timer_get_ticks;
    blk->timers.stop = cmnos_thread_timer_stop;
    blk->timers.us_to_ticks = kora_us_to_ticks;
}

uint32_t cmnos_thread_timer_handler(void *blk)
{
    cmnos_timer_run((cmnos_thread_blk *)blk);
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- activity record --------------------------------------------------------------- */

cmnos_thread_activity *cmnos_thread_activity_get(void)
{
    return &cmnos_thread_act;
}

void cmnos_thread_activity_config(uint32_t reg, uint32_t expected, uint32_t mask)
{
    cmnos_thread_act.expected = expected;
    cmnos_thread_act.mask = mask;
    cmnos_thread_act.reg = reg;
}

void cmnos_thread_activity_stamp(uint32_t state)
{
    if (cmnos_thread_act.reg == 0)
        return;
    uint32_t value = *(volatile uint32_t *)(uintptr_t)cmnos_thread_act.reg;
    A_ASSERT((value & cmnos_thread_act.mask) == cmnos_thread_act.expected);
    cmnos_thread_act.state = state;
    cmnos_thread_act.tick = kora_timer_get_ticks();
}

/* ---- set-up and exit ------------------------------------------------------------------ */

void cmnos_thread_setup(const cmnos_thread_setup_cfg *cfg)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    A_ASSERT(me != nullptr && me->reserved == 0);
    me->handlers = cfg->handlers;
    me->handler_count = cfg->handler_count;
    me->max_msgs_per_drain = cfg->max_msgs_per_drain;
    cmnos_thread_msg_fifos_alloc(me, cfg);
    cmnos_thread_barrier_wait();
}

uint32_t cmnos_thread_exit_handler(void *exit_hook)
{
    if (exit_hook != nullptr)
        ((cmnos_thread_exit_hook_t)exit_hook)();
    kora_thread_exit(0);
}

/* ---- the loop ---------------------------------------------------------------------- */

static void cmnos_thread_hist_put(cmnos_thread_hist_ent *ring, uint16_t *idx, uint32_t id,
                                  uint32_t start_ms)
{
    cmnos_thread_hist_ent *e = &ring[*idx];
    e->id = id;
    e->start_ms = start_ms;
    e->end_ms = 0xFFFFFFFFu;
}

/* Ends the history entry, keeps runs of 80 ms or more, and advances. */
static void cmnos_thread_sig_hist_end(cmnos_thread_blk *me, uint32_t end_ms)
{
    cmnos_thread_hist_ent *e = &me->sig_hist[me->sig_hist_idx];
    e->end_ms = end_ms;
    if (end_ms - e->start_ms >= CMNOS_THREAD_LONG_RUN_MS) {
        me->sig_long[me->sig_long_idx] = *e;
        if (++me->sig_long_idx > CMNOS_THREAD_LONG_RUN_LEN - 1)
            me->sig_long_idx = 0;
    }
    me->sig_hist_idx = (uint16_t)((me->sig_hist_idx + 1) % CMNOS_THREAD_HIST_LEN);
}

/* The interrupt of a served bit is acknowledged when it is edge-like
 * served in the common thread, or when its row asks for it (bit 14).  A
 * bit whose row has no line needs nothing more. */
static uint16_t cmnos_thread_ack_line(const cmnos_thread_blk *me, uint32_t bit)
{
    uint32_t irq = cmnos_thread_irq_of_bit(me->thread_id, bit);
    const cmnos_intr_cfg *row = cmnos_intr_cfg_get(irq);
    if (row == nullptr || row->line == 0)
        return 0;
    uint32_t private_ist = 0;
    uint32_t trigger = cmnos_intr_trigger_get(irq, &private_ist, nullptr);
    bool ack = (!private_ist && (trigger == 2 || trigger == 3)) || (row->flags & CMNOS_INTR_CFG_EXTRA);
    return ack ? row->line : 0;
}

/* What the loop keeps between passes: the bits whose service ends with an
 * acknowledgement (derived again when cmnos_intr_ack_gen moves), and the
 * tick and millisecond of the last run's end, which is the next run's start
 * when the loop goes on without sleeping. */
struct cmnos_thread_pass {
    uint64_t ack_bits;
    uint32_t ack_gen;
    bool clock_valid;
    uint32_t end_ms;
    uint64_t end_tick;
    uint64_t ms_factor; /* the millisecond factor, fetched once and kept */
};

static void cmnos_thread_ack(cmnos_thread_blk *me, cmnos_thread_pass *p, uint32_t bit, uint64_t b)
{
    uint32_t gen = __atomic_load_n(&cmnos_intr_ack_gen, __ATOMIC_ACQUIRE);
    if (__builtin_expect(gen != p->ack_gen, 0)) {
        p->ack_bits = 0;
        for (uint32_t b = 0; b < 64; b++) {
            if (cmnos_thread_ack_line(me, b) != 0)
                p->ack_bits |= 1ULL << b;
        }
        p->ack_gen = gen;
    }
    if (!(p->ack_bits & b))
        return;
    uint16_t line = cmnos_thread_ack_line(me, bit);
    if (line != 0)
        kora_intr_ack(line);
}

static uint32_t cmnos_thread_start_pos(cmnos_thread_blk *me, const cmnos_sig_row *rows,
                                       const uint32_t *order, uint32_t count)
{
    if (!(me->pending & (1ULL << CMNOS_THREAD_SIG_EXIT)))
        return 0;
    for (uint32_t i = 0; i < count; i++) {
        if (rows[order[i]].bit == CMNOS_THREAD_SIG_EXIT)
            return i;
    }
    cmnos_error_trace_record();
    return 0;
}

static inline void cmnos_thread_activity_note(uint32_t state)
{
    if (cmnos_thread_act.reg != 0)
        cmnos_thread_activity_stamp(state);
}

/* Runs one row's handler with its bookkeeping; returns its result.  The
 * run's start tick is also the start of its history entry. */
static uint32_t cmnos_thread_run_row(cmnos_thread_blk *me, cmnos_thread_pass *p, const cmnos_sig_row *row, uint64_t b)
{
    uint32_t bit = row->bit;
    cmnos_thread_activity_note(0);
    if (!p->clock_valid) {
        p->end_tick = kora_timer_get_ticks();
        p->end_ms = (uint32_t)cmnos_time_convert(p->end_tick, p->ms_factor);
    }
    cmnos_thread_hist_put(me->sig_hist, &me->sig_hist_idx, bit, p->end_ms);
    me->running_mask = b;
    me->handler_start_tick = p->end_tick;
    uint32_t res = row->handler(row->arg);
    me->running_mask = 0;
    A_ASSERT(me->stack[0] == CMNOS_THREAD_STACK_MAGIC_PATTERN);
    p->end_tick = kora_timer_get_ticks();
    p->end_ms = (uint32_t)cmnos_time_convert(p->end_tick, p->ms_factor);
    p->clock_valid = true;
    cmnos_thread_sig_hist_end(me, p->end_ms);
    cmnos_thread_activity_note(1);
    if (res != CMNOS_SIG_RES_HOLD)
        cmnos_thread_ack(me, p, bit, b);
    me->handled |= b;
    return res;
}

/* 1 << bit for each of the 64 bits: a 64-bit shift by a variable count is
 * a dozen instructions on a 32-bit machine. */
#define CMNOS_THREAD_MASKS4_(b) 1ULL << (b), 1ULL << ((b) + 1), 1ULL << ((b) + 2), 1ULL << ((b) + 3)
#define CMNOS_THREAD_MASKS16_(b)                                                                                       \
    CMNOS_THREAD_MASKS4_(b), CMNOS_THREAD_MASKS4_((b) + 4), CMNOS_THREAD_MASKS4_((b) + 8),                             \
        CMNOS_THREAD_MASKS4_((b) + 12)
static const uint64_t cmnos_thread_bit_masks[64] = {
    CMNOS_THREAD_MASKS16_(0), CMNOS_THREAD_MASKS16_(16), CMNOS_THREAD_MASKS16_(32), CMNOS_THREAD_MASKS16_(48)};
#undef CMNOS_THREAD_MASKS16_
#undef CMNOS_THREAD_MASKS4_

/* Whether bit (a row's, any value) is up in v; tested in the 32-bit half
 * that holds it. */
static inline bool cmnos_thread_has_bit(uint64_t v, uint32_t bit)
{
    if (bit > 63)
        return false;
    uint32_t w = (bit & 32) ? (uint32_t)(v >> 32) : (uint32_t)v;
    return (w >> (bit & 31)) & 1u;
}

/* One round from the start position; returns the bits to carry. */
static uint64_t cmnos_thread_round(cmnos_thread_blk *me, cmnos_thread_pass *p, const cmnos_sig_row *rows,
                                   const uint32_t *order, uint32_t count)
{
    uint32_t pos = cmnos_thread_start_pos(me, rows, order, count);
    /* Past the last pending bit no row has anything to do. */
    for (uint32_t i = pos; i < count && me->pending != 0; i++) {
        const cmnos_sig_row *row = &rows[order[i]];
        if (!cmnos_thread_has_bit(me->pending, row->bit))
            continue;
        uint64_t b = cmnos_thread_bit_masks[row->bit];
        me->pending &= ~b;
        uint32_t res = cmnos_thread_run_row(me, p, row, b);
        if (res == CMNOS_SIG_RES_END || res == CMNOS_SIG_RES_END3)
            return me->pending;
        if (res == CMNOS_SIG_RES_AGAIN)
            me->pending |= b;
        if (res == CMNOS_SIG_RES_HOLD)
            return me->pending | b;
    }
    return me->pending;
}

void cmnos_thread_loop(cmnos_sig_row *rows, uint32_t *order, uint32_t count,
                       cmnos_thread_wait_hook_t pre_wait_hook, cmnos_thread_wait_hook_t post_wait_hook)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    A_ASSERT(me != nullptr && me->reserved == 0);
    uint64_t mask = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (rows[i].bit < 64)
            mask |= 1ULL << rows[i].bit;
    }
    me->wait_mask = mask;
    uint64_t carried = 0;
    cmnos_thread_pass pass{};
    pass.ack_gen = __atomic_load_n(&cmnos_intr_ack_gen, __ATOMIC_ACQUIRE) - 1;
    pass.ms_factor = __atomic_load_n(&cmnos_time_ms_factor, __ATOMIC_RELAXED);
    if (pass.ms_factor == 0)
        pass.ms_factor = cmnos_time_ms_factor_fetch();
    kora_signal64_t *sig = me->sig;
    for (;;) {
        uint64_t taken;
        if (carried == 0) {
            if (pre_wait_hook)
                pre_wait_hook(0);
            /* The take in line when a bit is up; only the stand-in's full
             * take sleeps, and after a sleep the clock is read afresh. */
            uint64_t old;
            if (__builtin_expect(sig != nullptr && mask != 0 && kora_signal64_try_step(sig, ~mask, 0, &old) &&
                                     (old & mask) != 0,
                                 1)) {
                taken = old & mask;
            } else {
                int waited = 0;
                taken = kora_signal64_take_slow(sig, mask, 1, &waited) & mask;
                if (waited)
                    pass.clock_valid = false;
            }
            if (post_wait_hook)
                post_wait_hook(0);
        } else {
            taken = kora_signal64_take(sig, mask, 0, nullptr) & mask;
        }
        me->cur_signals = taken;
        me->prev_pending = me->pending;
        me->pending = taken | carried;
        me->handled = 0;
        carried = cmnos_thread_round(me, &pass, rows, order, count);
    }
}
