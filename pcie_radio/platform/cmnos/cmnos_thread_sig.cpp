/*
 * The signal loop of the WLAN threads of the PCIe-radio image (see
 * cmnos_thread.h).
 *
 * Every thread body ends in cmnos_thread_proc_sig_hdlr with its rows, the
 * order in which they are served and its wait callbacks.  The loop waits
 * on the thread's signal object only when nothing is pending, serves the
 * pending rows in order, records each handler in the 8-entry history,
 * counts it in the block's runs (but the message drain's, whose messages
 * count one by one), checks the stack marker after it and re-arms the
 * interrupt bound to the signal.  An exit request (signal 54) is served first.  A handler that
 * leaves through the thread-exit exception lands at the loop's return
 * point: the loop logs where it was left, takes the image's restart mask
 * as the pending set and resumes at the row that was left.  The loop does
 * not run a memory watch and writes no trace records.
 *
 * Only the owning thread runs its loop and touches the block's pending
 * sets, histories and row marker.
 */
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"

cmnos_thread_hdlr_hook_t cmnos_thread_pre_hdlr_hook;
cmnos_thread_hdlr_hook_t cmnos_thread_post_hdlr_hook;
uint64_t cmnos_thread_restart_mask;

namespace {

/* A row's signal as the signed 7-bit number it is; -1 for none. */
int32_t row_signal(const cmnos_sig_row &r)
{
    int32_t s = static_cast<int32_t>(r.signal & 0x7Fu);
    if (s & 0x40)
        s -= 0x80;
    return s >= 0 && s < 64 ? s : -1;
}

uint32_t position_of(const cmnos_sig_row *rows, const uint32_t *order, uint32_t count, int32_t signal, uint32_t row)
{
    for (uint32_t i = 0; i < count; i++) {
        if (signal >= 0 ? row_signal(rows[order[i]]) == signal : order[i] == row)
            return i;
    }
    cmnos_error_trace_record();
    return 0;
}

void run_row(cmnos_thread_blk *me, const cmnos_sig_row &r, uint32_t row, uint32_t s, uint32_t *res)
{
    if (cmnos_thread_pre_hdlr_hook != nullptr)
        cmnos_thread_pre_hdlr_hook(me->thread_id, s);
    me->sig_hist[me->sig_hist_idx] = {s, static_cast<uint32_t>(kora_timer_get_ticks()), 0xFFFFFFFFu};
    me->cur_row = static_cast<uint8_t>(row);
    me->current_signal = static_cast<uint8_t>(s);
    *res = r.handler(r.arg);
    me->cur_row = CMNOS_THREAD_NO_ROW;
    if (s != CMNOS_THREAD_SIG_MSG)
        __atomic_store_n(&me->runs, me->runs + 1, __ATOMIC_RELEASE);
    cmnos_thread_hist_ent &e = me->sig_hist[me->sig_hist_idx];
    e.end = static_cast<uint32_t>(kora_timer_get_ticks());
    me->sig_hist_idx = static_cast<uint8_t>((me->sig_hist_idx + 1) % CMNOS_THREAD_HIST_LEN);
    if (cmnos_thread_stack_check(me) != 0)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_proc_sig_hdlr", 2943);
    if (e.end - e.start > CMNOS_THREAD_SLOW_TICKS) {
        me->sig_slow[me->sig_slow_idx] = e;
        me->sig_slow_idx = static_cast<uint8_t>((me->sig_slow_idx + 1) % CMNOS_THREAD_SLOW_LEN);
    }
    if (cmnos_thread_post_hdlr_hook != nullptr)
        cmnos_thread_post_hdlr_hook(me->thread_id, s);
    cmnos_intr_rearm(me->thread_id, s, *res);
}

/* One walk over the rows from the start position, until a result ends it
 * or nothing is pending. */
void walk(cmnos_thread_blk *me, const cmnos_sig_row *rows, const uint32_t *order, uint32_t count)
{
    uint32_t pos = 0;
    if (me->pending & (1ull << CMNOS_THREAD_SIG_EXIT))
        pos = position_of(rows, order, count, CMNOS_THREAD_SIG_EXIT, 0);
    if (me->cur_row != CMNOS_THREAD_NO_ROW) {
        pos = position_of(rows, order, count, -1, me->cur_row);
        me->cur_row = CMNOS_THREAD_NO_ROW;
    }
    for (uint32_t i = pos; i < count && me->pending != 0; i++) {
        const cmnos_sig_row &r = rows[order[i]];
        int32_t s = row_signal(r);
        if (s < 0 || !(me->pending & (1ull << s)))
            continue;
        uint64_t bit = 1ull << s;
        me->pending &= ~bit;
        uint32_t res = CMNOS_SIG_RES_CONTINUE;
        run_row(me, r, order[i], static_cast<uint32_t>(s), &res);
        me->handled |= bit;
        if (res == CMNOS_SIG_RES_END || res == CMNOS_SIG_RES_END3)
            return;
        if (res == CMNOS_SIG_RES_AGAIN)
            me->pending |= bit;
        if (res == CMNOS_SIG_RES_HOLD) {
            me->pending |= bit;
            return;
        }
    }
}

}  // namespace

void cmnos_thread_exit_exception(void)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_exit_exception", __LINE__);
    me->exc_ret[0] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    /* The second address: the saved return address one frame further up,
     * read from the frame chain the build keeps. */
    void *const *frame = static_cast<void *const *>(__builtin_frame_address(0));
    void *const *up = frame != nullptr ? static_cast<void *const *>(frame[0]) : nullptr;
    me->exc_ret[1] = up != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(up[1])) : 0u;
    longjmp(me->exit_point, 1);
}

/* The thread's loop: waits for its signals and walks its rows.  A frame
 * of its own, so that nothing the loop changes lives in the frame that
 * the exit point returns to. */
[[noreturn, gnu::noinline]] static void serve(cmnos_thread_blk *me, uint64_t mask, const cmnos_sig_row *rows,
                                              const uint32_t *order, uint32_t count, cmnos_thread_wait_cb_t pre_wait,
                                              cmnos_thread_wait_cb_t post_wait)
{
    for (;;) {
        uint64_t got;
        if (me->pending == 0) {
            if (pre_wait != nullptr)
                pre_wait(0);
            got = kora_signal64_take(&me->sig, mask, 1, nullptr);
            if (post_wait != nullptr)
                post_wait(0);
        } else {
            got = kora_signal64_take(&me->sig, mask, 0, nullptr);
        }
        me->prev_pending = me->pending;
        me->pending |= got & mask;
        me->handled = 0;
        walk(me, rows, order, count);
    }
}

void cmnos_thread_proc_sig_hdlr(const cmnos_sig_row *rows, const uint32_t *order, uint32_t count,
                                cmnos_thread_wait_cb_t pre_wait, cmnos_thread_wait_cb_t post_wait)
{
    cmnos_thread_blk *me = cmnos_thread_get_current();
    if (me == nullptr || rows == nullptr || order == nullptr)
        cmnos_assert_fail("cmnos_thread", "cmnos_thread_proc_sig_hdlr", __LINE__);
    uint64_t mask = 0;
    for (uint32_t i = 0; i < count; i++) {
        int32_t s = row_signal(rows[order[i]]);
        if (s >= 0)
            mask |= 1ull << s;
    }
    me->wait_mask = mask;
    me->cur_row = CMNOS_THREAD_NO_ROW;
    if (setjmp(me->exit_point) != 0) {
        PCIE_LOG(1, 5, "thread exit exception:r0=0x%x, r1=0x%x, line:0x%x\n", me->exc_ret[0], me->exc_ret[1], 0u);
        cmnos_intr_rearm(me->thread_id, me->current_signal, CMNOS_SIG_RES_END);
        me->handled |= 1ull << me->current_signal;
        me->pending = cmnos_thread_restart_mask;
    }
    serve(me, mask, rows, order, count, pre_wait, post_wait);
}
