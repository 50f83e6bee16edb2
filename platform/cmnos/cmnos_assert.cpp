/*
 * Assertions, fatal messages and the error trace of the WLAN code.
 *
 * Three ways to report an impossible state, all cheap at the call site:
 *  - A_ASSERT / cmnos_assert_fail: builds the 10-byte fatal descriptor
 *    {line, "Assertion <expr> failed", source name} on this stack, runs the
 *    assertion hooks and stops through err_fatal.
 *  - cmnos_fatal_msg: keeps a short text (the first caller's, cut to 31
 *    characters) and the first four callers' texts, ticks and thread ids,
 *    runs the hooks and stops through err_fatal_record with one constant
 *    descriptor whose message is that text.
 *  - cmnos_error_trace_record: no arguments; keeps the last ten call sites
 *    of error branches (return addresses, cmnos thread id, ms) for the
 *    crash dump.  It returns; the other two never do.
 *
 * The assertion hooks (up to three, registered by the platform's exit
 * handler and the host interface at their start-up) run on the failing
 * thread before the stop, so the crash dump is taken where the failure
 * happened.  The one-shot hook table is separate: the platform thread and
 * the WAL call it during a park sequence, at most once per sequence.
 *
 * Any thread may fail at any time, several at once.  Locking rule: none.
 * The fatal-message counter and once-flag and the hook registration
 * counter are atomic, so the first message is the one kept and two
 * registrations never share a slot.  The trace ring is written without a
 * lock: two racing writers may overwrite one entry, the index stays 0..9.
 * A hook that fails itself re-enters here and runs the hooks again; the
 * error-fatal path detects the nested stop.
 */
#include "platform/cmnos/cmnos_assert.h"

#include <cstdio>

#include "core/err/cmnos_callers.h"
#include "core/err/err.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"

/* The system's own line for the fatal-message descriptor. */
#define CMNOS_FATAL_MSG_LINE 246

static cmnos_error_trace_ring cmnos_error_trace;
static cmnos_fatal_msg_rec cmnos_fatal_msg_state;
static const err_fatal_desc cmnos_fatal_msg_desc = {
    CMNOS_FATAL_MSG_LINE, cmnos_fatal_msg_state.text, FW_SRC_NAME};
static cmnos_assert_hook_tbl cmnos_assert_hooks;
static cmnos_assert_oneshot_fn cmnos_assert_oneshot[CMNOS_ASSERT_ONESHOT_HOOKS];

/* ---- assertion hooks ---------------------------------------------------- */

void cmnos_dbg_ring_push(void (*hook)(void))
{
    /* The code below the platform stops through the core's assertion path:
     * it runs these hooks as well. */
    err_assert_hooks_register(cmnos_assert_hook_run);
    uint32_t n = __atomic_add_fetch(&cmnos_assert_hooks.count, 1, __ATOMIC_SEQ_CST);
    if (n == 0 || n >= CMNOS_ASSERT_HOOKS)
        return;  /* a fourth and later registration is counted and dropped */
    __atomic_store_n(&cmnos_assert_hooks.hook[n], hook, __ATOMIC_RELEASE);
}

void cmnos_assert_hook_run(void)
{
    for (uint32_t i = 0; i < CMNOS_ASSERT_HOOKS; i++) {
        cmnos_assert_hook_fn hook = __atomic_load_n(&cmnos_assert_hooks.hook[i], __ATOMIC_ACQUIRE);
        if (hook != nullptr)
            hook();
    }
}

/* ---- the two stops -------------------------------------------------------- */

void cmnos_assert_fail(const char *expression_text, const char *file, uint32_t line)
{
    err_fatal_desc desc;
    desc.line = (uint16_t)line;
    desc.msg = expression_text;
    desc.file = file;
    cmnos_assert_hook_run();
    err_fatal(&desc);
}

static void cmnos_fatal_msg_copy(char *dst, const char *text)
{
    snprintf(dst, CMNOS_FATAL_MSG_TEXT, "%s", text != nullptr ? text : "");
}

void cmnos_fatal_msg(const char *text)
{
    cmnos_fatal_msg_rec *rec = &cmnos_fatal_msg_state;
    uint32_t n = __atomic_fetch_add(&rec->count, 1, __ATOMIC_SEQ_CST);
    uint32_t unset = 0;
    if (__atomic_compare_exchange_n(&rec->once, &unset, 1, false, __ATOMIC_SEQ_CST,
                                    __ATOMIC_SEQ_CST))
        cmnos_fatal_msg_copy(rec->text, text);
    if (n < CMNOS_FATAL_MSG_SLOTS) {
        cmnos_fatal_msg_slot *slot = &rec->slot[n];
        slot->tick = kora_timer_get_ticks();
        slot->rtos_tid = (uint32_t)kora_thread_get_id();
        cmnos_fatal_msg_copy(slot->text, text);
    }
    cmnos_assert_hook_run();
    err_fatal_record(&cmnos_fatal_msg_desc, 0, 0, 0);
}

/* ---- error trace ------------------------------------------------------------ */

/* Kept out of line: the two return addresses are read from its own frame. */
__attribute__((noinline)) void cmnos_error_trace_record(void)
{
    int8_t i = __atomic_load_n(&cmnos_error_trace.index, __ATOMIC_RELAXED);
    if (i >= 0 && i < CMNOS_ERROR_TRACE_ENTRIES) {
        uint32_t callers[2];
        cmnos_callers_get(__builtin_frame_address(0), callers, 2);
        cmnos_error_trace_entry *e = &cmnos_error_trace.entry[i];
        e->ret_addr = callers[0];
        e->caller_ret = callers[1];
        e->thread_id = cmnos_thread_get_current_id();
        e->time_ms = (uint32_t)cmnos_time_ms();
        i++;
    }
    /* Anything outside 0..9 after the write (a wrap, or an index found
     * broken, negative ones too) restarts the ring at 0. */
    if (i < 0 || i >= CMNOS_ERROR_TRACE_ENTRIES)
        i = 0;
    __atomic_store_n(&cmnos_error_trace.index, i, __ATOMIC_RELAXED);
}

/* ---- one-shot hooks of the park sequence ------------------------------------ */

void cmnos_assert_hook_call(uint32_t a, uint32_t b)
{
    cmnos_thread_park_rec *park = cmnos_thread_park_record();
    uint8_t mode = park->mode;
    if (mode >= CMNOS_ASSERT_ONESHOT_HOOKS)
        return;
    cmnos_assert_oneshot_fn hook = __atomic_load_n(&cmnos_assert_oneshot[mode], __ATOMIC_ACQUIRE);
    if (hook == nullptr || park->hook_called != 0)
        return;
    hook(a, b);
    park->hook_called = 1;
}

void cmnos_assert_oneshot_set(uint32_t slot, cmnos_assert_oneshot_fn hook)
{
    if (slot >= CMNOS_ASSERT_ONESHOT_HOOKS)
        return;
    __atomic_store_n(&cmnos_assert_oneshot[slot], hook, __ATOMIC_RELEASE);
}

cmnos_assert_oneshot_fn cmnos_assert_oneshot_get(uint32_t slot)
{
    if (slot >= CMNOS_ASSERT_ONESHOT_HOOKS)
        return nullptr;
    return __atomic_load_n(&cmnos_assert_oneshot[slot], __ATOMIC_ACQUIRE);
}

/* ---- read access for the crash dump and tests -------------------------------- */

cmnos_error_trace_ring *cmnos_error_trace_get(void)
{
    return &cmnos_error_trace;
}

const cmnos_fatal_msg_rec *cmnos_fatal_msg_get(void)
{
    return &cmnos_fatal_msg_state;
}

const err_fatal_desc *cmnos_fatal_msg_desc_get(void)
{
    return &cmnos_fatal_msg_desc;
}

const cmnos_assert_hook_tbl *cmnos_assert_hooks_get(void)
{
    return &cmnos_assert_hooks;
}
